// Graph tables: piecewise linear curves over values spread evenly from a first to a last x.
//
//   Util::CGraphTable2d t;
//   t.Set(values, 0.0f, float(values.GetCount() - 1));   // values at x = 0, 1, ..., n-1
//   float y = t.GetValue(1.5f);                           // interpolated, clamped at both ends
//
// CGraphTableWithAreaCache also keeps the cumulative area under the curve, sampled every
// "area step" from the first x, so that the area up to any x is a cheap look-up.
#pragma once

#include "base/Stack.h"

namespace Util
{

class CGraphTable2d
{
public:
    CGraphTable2d() = default;
    virtual ~CGraphTable2d() = default;

    // Recomputes the range and the x-to-index scale from the values and the x interval; an empty
    // table gets one value 0.0 first, so that every look-up has a value to answer.
    virtual void OnSetCommon()
    {
        if (m_afValues.GetCount() == 0)
            m_afValues.Add(0.0f);
        m_fRange = m_fEndX - m_fStartX;
        m_fScale = (m_fRange == 0.0f) ? 0.0f : float(m_afValues.GetCount() - 1) / m_fRange;
    }

    // Takes a copy of the values, placed evenly from fFirstX to fLastX.
    void Set(const Base::TStack<float>& afValues, float fFirstX, float fLastX);

    // The curve at x: linear between neighbouring values, the first or last value outside them.
    float GetValue(float x) const;

    int GetCount() const { return m_afValues.GetCount(); }
    float GetValueAt(int i) const { return m_afValues[i]; }
    float GetStartX() const { return m_fStartX; }
    float GetEndX() const { return m_fEndX; }
    float GetRange() const { return m_fRange; }
    float GetScale() const { return m_fScale; }

protected:
    Base::TStack<float> m_afValues;
    float m_fStartX = 0.0f;
    float m_fEndX = 0.0f;
    float m_fRange = 0.0f;
    float m_fScale = 0.0f;
};

// The table kind the game keeps for curves it evaluates by level or round number.
class CGraphTable2dEx : public CGraphTable2d
{
public:
    // The value at x rounded to the nearest integer (halves up), for curves given in whole ticks.
    int GetValueRounded(float x) const;
};

class CGraphTableWithAreaCache : public CGraphTable2d
{
public:
    // Sets the curve like Set and samples the cumulative area under it every fAreaStep from fFirstX
    // up to fLastX (the last sample taken at fLastX itself). A step that is not positive or not
    // finite caches the area at the two ends only.
    void Set_AreaCache(const Base::TStack<float>& afValues, float fFirstX, float fLastX, float fAreaStep);

    // The area under the curve from the first x up to x (0 before it, the whole area after the last x).
    float GetArea_ForUserDataPart(float x) const;

    // The area under the whole curve: the last cumulative sample, 0 while nothing is cached.
    float GetTotalArea() const;

private:
    Base::TStack<float> m_afCumulativeArea;
    float m_fAreaStep = 0.0f;
};

} // namespace Util

// Graph tables (header only): piecewise linear curves over values spread evenly from a first to a last x.
//
//   Util::CGraphTable2d t;
//   t.Set(values, 0.0f, float(values.GetCount() - 1));   // values at x = 0, 1, ..., n-1
//   float y = t.GetValue(1.5f);                           // interpolated, clamped at both ends
//
// CGraphTableWithAreaCache also keeps the cumulative area under the curve, sampled every
// "area step" from the first x, so that the area up to any x is a cheap look-up.
#pragma once

#include "base/Stack.h"

#include <cmath>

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

    // One draw from the curve taken as a distribution (one uniform draw from rng): the x up to
    // which the area is that share of the whole; the first x for a curve without area.
    template <class TRng> float GetRandom(TRng& rng) const;

private:
    Base::TStack<float> m_afCumulativeArea;
    float m_fAreaStep = 0.0f;
};

// Out-of-line members, inline so that every library carries them.
inline void CGraphTable2d::Set(const Base::TStack<float>& afValues, float fFirstX, float fLastX)
{
    m_afValues = afValues;
    m_fStartX = fFirstX;
    m_fEndX = fLastX;
    OnSetCommon();
}

inline float CGraphTable2d::GetValue(float x) const
{
    const int cValues = m_afValues.GetCount();
    if (cValues == 0)
        return 0.0f;
    const float fIndex = (x - m_fStartX) * m_fScale;
    // The negated comparison also sends a NaN position to the first value.
    if (!(fIndex > 0.0f))
        return m_afValues[0];
    if (fIndex >= float(cValues - 1))
        return m_afValues[cValues - 1];
    const int i = int(fIndex);
    const float fFraction = fIndex - float(i);
    return m_afValues[i] + (m_afValues[i + 1] - m_afValues[i]) * fFraction;
}

inline int CGraphTable2dEx::GetValueRounded(float x) const
{
    return int(std::floor(GetValue(x) + 0.5f));
}

inline void CGraphTableWithAreaCache::Set_AreaCache(const Base::TStack<float>& afValues, float fFirstX,
                                                    float fLastX, float fAreaStep)
{
    Set(afValues, fFirstX, fLastX);
    m_afCumulativeArea.RemoveAll();
    const float fSpan = fLastX - fFirstX;
    const bool bUsableStep = fAreaStep > 0.0f && std::isfinite(fAreaStep) && std::isfinite(fSpan);
    m_fAreaStep = bUsableStep ? fAreaStep : std::fabs(fSpan);
    // Bounded sample count: a tiny step over a wide span (values from a balance file) must cost
    // neither memory nor time, so a span of more than c_cMaxAreaSteps steps is sampled coarser;
    // an endless span (infinity over infinity) gives no samples.
    constexpr int c_cMaxAreaSteps = 4096;
    const float fSamples = (m_fAreaStep > 0.0f) ? std::ceil(std::fabs(fSpan) / m_fAreaStep) : 0.0f;
    const int cSteps = std::isnan(fSamples)                     ? 0
                       : (fSamples > float(c_cMaxAreaSteps)) ? c_cMaxAreaSteps
                                                               : int(fSamples);
    if (cSteps > 0 && m_fAreaStep * float(cSteps) != std::fabs(fSpan))
        m_fAreaStep = std::fabs(fSpan) / float(cSteps);

    float fArea = 0.0f;
    m_afCumulativeArea.Add(fArea);
    float fPrevX = fFirstX;
    float fPrevY = GetValue(fPrevX);
    const float fDirection = (fSpan < 0.0f) ? -1.0f : 1.0f;
    for (int i = 1; i <= cSteps; ++i)
    {
        const float fX = (i == cSteps) ? fLastX : fFirstX + fDirection * m_fAreaStep * float(i);
        const float fY = GetValue(fX);
        fArea += 0.5f * (fPrevY + fY) * std::fabs(fX - fPrevX);
        m_afCumulativeArea.Add(fArea);
        fPrevX = fX;
        fPrevY = fY;
    }
}

inline float CGraphTableWithAreaCache::GetArea_ForUserDataPart(float x) const
{
    const int cSamples = m_afCumulativeArea.GetCount();
    if (cSamples == 0)
        return 0.0f;
    if (cSamples == 1 || m_fAreaStep <= 0.0f)
        return m_afCumulativeArea[0];
    const float fPos = std::fabs(x - m_fStartX) / m_fAreaStep;
    const bool bBefore = (m_fEndX >= m_fStartX) ? !(x > m_fStartX) : !(x < m_fStartX);
    if (bBefore)
        return 0.0f;
    if (fPos >= float(cSamples - 1))
        return m_afCumulativeArea[cSamples - 1];
    const int i = int(fPos);
    const float fFraction = fPos - float(i);
    return m_afCumulativeArea[i] + (m_afCumulativeArea[i + 1] - m_afCumulativeArea[i]) * fFraction;
}

inline float CGraphTableWithAreaCache::GetTotalArea() const
{
    const int cSamples = m_afCumulativeArea.GetCount();
    return cSamples ? m_afCumulativeArea[cSamples - 1] : 0.0f;
}

template <class TRng> float CGraphTableWithAreaCache::GetRandom(TRng& rng) const
{
    const float u = rng.RandomUniform() * GetTotalArea();
    const int cSamples = m_afCumulativeArea.GetCount();
    if (cSamples < 2 || !(GetTotalArea() > 0.0f))
        return m_fStartX;
    int lo = 0, hi = cSamples - 1; // the first sample at or above u lies in (lo, hi]
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (m_afCumulativeArea[mid] < u)
            lo = mid;
        else
            hi = mid;
    }
    const float fLow = m_afCumulativeArea[lo], fHigh = m_afCumulativeArea[hi];
    const float fFraction = fHigh > fLow ? (u - fLow) / (fHigh - fLow) : 0.0f;
    const float fDirection = (m_fEndX < m_fStartX) ? -1.0f : 1.0f;
    return m_fStartX + fDirection * m_fAreaStep * (float(lo) + fFraction);
}

} // namespace Util

/*
 * Looks up piecewise linear curves and the area beneath them. Set stores the values and lets
 * OnSetCommon derive the scale that turns an x into a fractional index, which GetValue
 * interpolates. Set_AreaCache must run before the area look-ups: it integrates the curve through
 * GetValue into evenly spaced running totals, which are then interpolated the same way.
 */
#include "outside/Util/GraphTable.h"

#include <cmath>

namespace Util
{

void CGraphTable2d::Set(const Base::TStack<float>& afValues, float fFirstX, float fLastX)
{
    m_afValues = afValues;
    m_fStartX = fFirstX;
    m_fEndX = fLastX;
    OnSetCommon();
}

float CGraphTable2d::GetValue(float x) const
{
    const int cValues = m_afValues.GetCount();
    if (cValues == 0)
        return 0.0f;
    // With values 10, 20, 40 over x 0 to 4 the scale is 0.5, so x = 3 gives index 1.5 and value
    // 30. A falling interval has a negative scale, which keeps the index positive.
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

int CGraphTable2dEx::GetValueRounded(float x) const
{
    return int(std::floor(GetValue(x) + 0.5f));
}

void CGraphTableWithAreaCache::Set_AreaCache(const Base::TStack<float>& afValues, float fFirstX, float fLastX,
                                             float fAreaStep)
{
    Set(afValues, fFirstX, fLastX);
    m_afCumulativeArea.RemoveAll();
    const float fSpan = fLastX - fFirstX;
    const bool bUsableStep = fAreaStep > 0.0f && std::isfinite(fAreaStep) && std::isfinite(fSpan);
    m_fAreaStep = bUsableStep ? fAreaStep : std::fabs(fSpan);
    // Bounded sample count: a tiny step over a wide span must not exhaust memory.
    const float fSamples = (m_fAreaStep > 0.0f) ? std::ceil(std::fabs(fSpan) / m_fAreaStep) : 0.0f;
    const int cSteps = (fSamples > 1.0e6f) ? 1000000 : int(fSamples);
    // Look-ups divide by a single step, so it is adjusted to fit the span evenly: span 10 with
    // step 3 takes 4 steps of 2.5.
    if (cSteps > 0 && m_fAreaStep * float(cSteps) != std::fabs(fSpan))
        m_fAreaStep = std::fabs(fSpan) / float(cSteps);

    float fArea = 0.0f;
    m_afCumulativeArea.Add(fArea);
    float fPrevX = fFirstX;
    float fPrevY = GetValue(fPrevX);
    const float fDirection = (fSpan < 0.0f) ? -1.0f : 1.0f;
    for (int i = 1; i <= cSteps; ++i)
    {
        // The last sample uses the end itself, free of accumulated rounding.
        const float fX = (i == cSteps) ? fLastX : fFirstX + fDirection * m_fAreaStep * float(i);
        const float fY = GetValue(fX);
        // Trapezoid rule; the absolute width keeps a falling interval from flipping the sign of
        // the area.
        fArea += 0.5f * (fPrevY + fY) * std::fabs(fX - fPrevX);
        m_afCumulativeArea.Add(fArea);
        fPrevX = fX;
        fPrevY = fY;
    }
}

float CGraphTableWithAreaCache::GetArea_ForUserDataPart(float x) const
{
    const int cSamples = m_afCumulativeArea.GetCount();
    if (cSamples == 0)
        return 0.0f;
    if (cSamples == 1 || m_fAreaStep <= 0.0f)
        return m_afCumulativeArea[0];
    // With step 2.5 from 0, x = 6 gives 2.4, four tenths of the way from sample 2 to sample 3.
    const float fPos = std::fabs(x - m_fStartX) / m_fAreaStep;
    // The distance has lost its sign, so the side of the first x is tested separately, following
    // the interval's direction.
    const bool bBefore = (m_fEndX >= m_fStartX) ? !(x > m_fStartX) : !(x < m_fStartX);
    if (bBefore)
        return 0.0f;
    if (fPos >= float(cSamples - 1))
        return m_afCumulativeArea[cSamples - 1];
    const int i = int(fPos);
    const float fFraction = fPos - float(i);
    return m_afCumulativeArea[i] + (m_afCumulativeArea[i + 1] - m_afCumulativeArea[i]) * fFraction;
}

float CGraphTableWithAreaCache::GetTotalArea() const
{
    const int cSamples = m_afCumulativeArea.GetCount();
    return cSamples ? m_afCumulativeArea[cSamples - 1] : 0.0f;
}

} // namespace Util

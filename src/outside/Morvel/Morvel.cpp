/*
 * Holds the terrain as one float height a tile and reshapes it in place with stamps, plateaus,
 * ramps, box means and a final lift onto a plateau. CMorvel hands out CHeightmap objects, which
 * the caller keeps until Release. Operations clip to the map before they index the samples. Each
 * one works on the heights the earlier ones left, and noise advances the caller's generator, so
 * the order of calls is part of the result. Stamps run one, four or eight samples at a time with
 * the same arithmetic, so the processor does not change the map.
 */
#include "outside/Morvel/Morvel.h"

#include "outside/Base/Processor.h"
#include "outside/Base/Random.h"
#include "outside/Imagra/Imagra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <immintrin.h>
#include <vector>

namespace Morvel
{

namespace
{

class CHeightmap final : public IHeightmap
{
public:
    // A negative size becomes 0, which gives an empty map: reads return 0 and writes do nothing.
    CHeightmap(int cx, int cy)
        : m_cx(cx > 0 ? cx : 0), m_cy(cy > 0 ? cy : 0),
          m_afHeights(std::size_t(m_cx) * std::size_t(m_cy), 0.0f)
    {
    }
    int GetWidth() const override { return m_cx; }
    int GetHeight() const override { return m_cy; }
    void InitHeights(float fHeight, Base::CRandomNumberGenerator&) override
    {
        for (float& f : m_afHeights)
            f = fHeight;
    }
    float GetHeightAt(int x, int y) const override { return IsOnMap(x, y) ? m_afHeights[Index(x, y)] : 0.0f; }
    const float* GetRow(int y) const override
    {
        // The pointer is good for GetWidth() samples of this row; a row off the map or an empty
        // map gives null.
        return y >= 0 && y < m_cy && m_cx > 0 ? m_afHeights.data() + Index(0, y) : nullptr;
    }
    void SetHeightAt(int x, int y, float fHeight) override
    {
        if (IsOnMap(x, y))
            m_afHeights[Index(x, y)] = fHeight;
    }
    float GetRectHeight(const SSampleRect& rect) const override
    {
        // The samples on the map in row order, as a walk over the whole rectangle meets them.
        const int x0 = std::max(rect.x0, 0);
        const int x1 = std::min(rect.x1, m_cx - 1);
        const int y0 = std::max(rect.y0, 0);
        const int y1 = std::min(rect.y1, m_cy - 1);
        // Summed in double and rounded to float once, at the end.
        double dSum = 0.0;
        int cSamples = 0;
        for (int y = y0; y <= y1; ++y)
        {
            const float* pfRow = m_afHeights.data() + Index(0, y);
            for (int x = x0; x <= x1; ++x)
                dSum += pfRow[x];
            // A rectangle beside the map would otherwise count below zero: x 10..12 on a map 8
            // wide gives x0 = 10 and x1 = 7, so 7 - 10 + 1 = -2.
            cSamples += std::max(0, x1 - x0 + 1);
        }
        return cSamples ? float(dSum / cSamples) : 0.0f;
    }
    void StampPicture(int x, int y, const Imagra::CPixmap& picture, int nMode, float fStrength) override;
    void StampLifts(int x, int y, const CStampLifts& lifts, int nMode) override;
    void RaisePlateau(int x, int y, float fInnerRadius, float fOuterRadius, float fHeight, float fNoise,
                      Base::CRandomNumberGenerator& rng) override;
    void BuildRamp(int x0, int y0, int x1, int y1, float fStartWidth, float fEndWidth,
                   Base::CRandomNumberGenerator& rng) override;
    void FilterRect(const SSampleRect& rect, float fRadius, int nPasses, float fWeight, float fNoise) override;
    void AdjustHeights(float fPlateauHeight) override;
    // The interface's destructor is protected, so its holders free the map here. The object must
    // come from new, as in CreateHeightmap, and the pointer is dead afterwards.
    void Release() override { delete this; }

private:
    // Leaves a sample that is already as high. The index is not checked, so the caller tests
    // IsOnMap first.
    void RaiseTo(int x, int y, float fHeight)
    {
        float& f = m_afHeights[Index(x, y)];
        if (f < fHeight)
            f = fHeight;
    }

    // As unsigned, -1 becomes the largest value, so one comparison an axis catches both edges.
    bool IsOnMap(int x, int y) const { return unsigned(x) < unsigned(m_cx) && unsigned(y) < unsigned(m_cy); }
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(m_cx) + std::size_t(x); }

    // The constructor sizes m_afHeights from these two, so they must stay declared before it:
    // members are initialised in the order of declaration.
    int m_cx;
    int m_cy;
    std::vector<float> m_afHeights;
};

// The grey of a pixel, the mean of its red, green and blue: float(r + g + b) / 3.0f.
float GreyOf(uint32_t nPixel)
{
    // The top byte is left out, so alpha does not affect a lift: 0xFFFF8000 gives (255 + 128 + 0)
    // / 3, about 127.67.
    const uint32_t r = (nPixel >> 16) & 0xFF;
    const uint32_t g = (nPixel >> 8) & 0xFF;
    const uint32_t b = nPixel & 0xFF;
    return float(int(r + g + b)) / 3.0f;
}

// The lifts of four pixels, each exactly GreyOf(pixel) * fScale: the same single operations in
// four lanes.
__m128 GreyLifts(const uint32_t* pnPixels, __m128 vScale)
{
    const __m128i vByte = _mm_set1_epi32(0xFF);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pnPixels));
    const __m128i vSum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(v, 16), vByte),
                                                     _mm_and_si128(_mm_srli_epi32(v, 8), vByte)),
                                       _mm_and_si128(v, vByte));
    // The sum is at most 765, so its conversion to float is exact. Multiplying by a rounded third
    // instead of dividing could differ from GreyOf in the last bit.
    return _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(vSum), _mm_set1_ps(3.0f)), vScale);
}

float StampScale(float fStrength)
{
    // A strength of 0 counts as 1 and gives 6, while 0.5 gives 3; at strength 1 a white pixel
    // lifts by 255 * 6 = 1530.
    return c_fStampScale * (fStrength == 0.0f ? 1.0f : fStrength);
}

// Four samples stamped with their lifts: mode 1 adds each lift; mode 2 raises each sample to at
// least its lift (max(lift, h) is lift where h < lift, else h).
template <int nMode> __m128 StampLanes(__m128 vLift, __m128 vHeight)
{
    // Anything but mode 1 acts as mode 2 here, so callers turn other modes away beforehand.
    return nMode == 1 ? _mm_add_ps(vHeight, vLift) : _mm_max_ps(vLift, vHeight);
}

// Mode 1 adds each lift; mode 2 raises each sample to at least its lift.
template <int nMode> void StampLiftRow(const float* pfLifts, float* pfHeights, int cSamples)
{
    // With fewer than four samples iLast would be negative and the loads would start before the
    // row.
    if (cSamples < 4)
    {
        for (int i = 0; i < cSamples; ++i)
        {
            float& f = pfHeights[i];
            if (nMode == 1)
                f += pfLifts[i];
            else if (f < pfLifts[i])
                f = pfLifts[i];
        }
        return;
    }
    // The last four samples are stamped from the heights as they were and stored last: where they
    // overlap the fours before them, both give the same stamped values.
    const int iLast = cSamples - 4;
    // This load must come before the loop. With 10 samples the loop stores 0..3 and 4..7 and the
    // last four are 6..9, so loading afterwards would add the lifts of 6 and 7 twice in mode 1.
    const __m128 vLast = StampLanes<nMode>(_mm_loadu_ps(pfLifts + iLast), _mm_loadu_ps(pfHeights + iLast));
    for (int i = 0; i < iLast; i += 4)
        _mm_storeu_ps(pfHeights + i, StampLanes<nMode>(_mm_loadu_ps(pfLifts + i), _mm_loadu_ps(pfHeights + i)));
    _mm_storeu_ps(pfHeights + iLast, vLast);
}

// The rows of a stamp, each the same count of samples; the strides are in floats. The strides and
// the count are held apart from the objects they came from, which the row stores could alias.
template <int nMode>
void StampLiftRows(const float* pfLifts, int cLiftStride, float* pfHeights, int cHeightStride, int cSamples,
                   int cRows)
{
    for (int i = 0; i < cRows; ++i)
        StampLiftRow<nMode>(pfLifts + std::size_t(i) * std::size_t(cLiftStride),
                            pfHeights + std::size_t(i) * std::size_t(cHeightStride), cSamples);
}

// The same eight samples at a time where the processor has the 256-bit steps (each lane the same
// single operation); rows shorter than eight take the four-lane form.
template <int nMode> [[gnu::target("avx2")]] __m256 StampLanesWide(__m256 vLift, __m256 vHeight)
{
    return nMode == 1 ? _mm256_add_ps(vHeight, vLift) : _mm256_max_ps(vLift, vHeight);
}

// Call this only when s_bWideStamps is true: its AVX2 instructions fault on a processor without
// them.
template <int nMode>
[[gnu::target("avx2"), gnu::noinline]] void StampLiftRowsWide(const float* pfLifts, int cLiftStride,
                                                              float* pfHeights, int cHeightStride,
                                                              int cSamples, int cRows)
{
    if (cSamples < 8)
    {
        StampLiftRows<nMode>(pfLifts, cLiftStride, pfHeights, cHeightStride, cSamples, cRows);
        return;
    }
    // With 19 samples iLast is 11: the loop stores 0..7 and 8..15, then the last eight cover
    // 11..18.
    const int iLast = cSamples - 8;
    for (int r = 0; r < cRows; ++r)
    {
        const float* pfL = pfLifts + std::size_t(r) * std::size_t(cLiftStride);
        float* pfH = pfHeights + std::size_t(r) * std::size_t(cHeightStride);
        // As the four-lane form: the last eight from the heights as they were, stored last.
        const __m256 vLast =
            StampLanesWide<nMode>(_mm256_loadu_ps(pfL + iLast), _mm256_loadu_ps(pfH + iLast));
        for (int i = 0; i < iLast; i += 8)
            _mm256_storeu_ps(pfH + i,
                             StampLanesWide<nMode>(_mm256_loadu_ps(pfL + i), _mm256_loadu_ps(pfH + i)));
        _mm256_storeu_ps(pfH + iLast, vLast);
    }
}

// Asked once, at start-up. A stamp made before that by another static initialiser reads false and
// takes the four-lane form.
const bool s_bWideStamps = Base::HasAvx2();

// Mode 1 adds each lift; mode 2 raises each sample to at least its lift.
template <int nMode> void StampRow(const uint32_t* pnPixels, float* pfHeights, int cPixels, float fScale)
{
    const __m128 vScale = _mm_set1_ps(fScale);
    int i = 0;
    // Whole fours first, then the loop below takes the rest singly: 10 pixels are two fours and
    // two single ones.
    for (; i + 4 <= cPixels; i += 4)
    {
        const __m128 vLift = GreyLifts(pnPixels + i, vScale);
        const __m128 vHeight = _mm_loadu_ps(pfHeights + i);
        // max(lift, h) is lift where h < lift, else h: as the scalar form below.
        _mm_storeu_ps(pfHeights + i, nMode == 1 ? _mm_add_ps(vHeight, vLift) : _mm_max_ps(vLift, vHeight));
    }
    for (; i < cPixels; ++i)
    {
        const float fLift = GreyOf(pnPixels[i]) * fScale;
        float& f = pfHeights[i];
        if (nMode == 1)
            f += fLift;
        else if (f < fLift)
            f = fLift;
    }
}

void CHeightmap::StampPicture(int x, int y, const Imagra::CPixmap& picture, int nMode, float fStrength)
{
    if (nMode != 1 && nMode != 2)
        return;
    const float fScale = StampScale(fStrength);
    // Only the part of the picture that lies on the map, row by row.
    const int pxBegin = std::max(0, -x);
    // At x = -3 a picture 8 wide uses its columns 3..7 on samples 0..4; at x = 125 on a map 128
    // wide it uses columns 0..2.
    const int pxEnd = std::min(picture.GetWidth(), m_cx - x);
    const int pyBegin = std::max(0, -y);
    const int pyEnd = std::min(picture.GetHeight(), m_cy - y);
    // Without this test the row loop would form pointers beyond a row. An empty range of rows
    // needs no test, since the loop then does not run.
    if (pxBegin >= pxEnd)
        return;
    for (int py = pyBegin; py < pyEnd; ++py)
    {
        const uint32_t* pnRow = picture.GetRow(py) + pxBegin;
        float* pfRow = m_afHeights.data() + Index(x + pxBegin, y + py);
        if (nMode == 1)
            StampRow<1>(pnRow, pfRow, pxEnd - pxBegin, fScale);
        else
            StampRow<2>(pnRow, pfRow, pxEnd - pxBegin, fScale);
    }
}

void CHeightmap::StampLifts(int x, int y, const CStampLifts& lifts, int nMode)
{
    if (nMode != 1 && nMode != 2)
        return;
    const int pxBegin = std::max(0, -x);
    const int pxEnd = std::min(lifts.GetWidth(), m_cx - x);
    const int pyBegin = std::max(0, -y);
    const int pyEnd = std::min(lifts.GetHeight(), m_cy - y);
    // Rows are tested too, because the pointers below are formed before any loop. Default-made
    // lifts have width 0 and end here.
    if (pxBegin >= pxEnd || pyBegin >= pyEnd)
        return;
    const float* pfLifts = lifts.GetRow(pyBegin) + pxBegin;
    float* pfHeights = m_afHeights.data() + Index(x + pxBegin, y + pyBegin);
    // The count is the clipped width, while the strides passed below stay the full widths of the
    // picture and the map.
    const int cSamples = pxEnd - pxBegin;
    const int cRows = pyEnd - pyBegin;
    if (s_bWideStamps)
    {
        if (nMode == 1)
            StampLiftRowsWide<1>(pfLifts, lifts.GetWidth(), pfHeights, m_cx, cSamples, cRows);
        else
            StampLiftRowsWide<2>(pfLifts, lifts.GetWidth(), pfHeights, m_cx, cSamples, cRows);
    }
    else if (nMode == 1)
        StampLiftRows<1>(pfLifts, lifts.GetWidth(), pfHeights, m_cx, cSamples, cRows);
    else
        StampLiftRows<2>(pfLifts, lifts.GetWidth(), pfHeights, m_cx, cSamples, cRows);
}

void CHeightmap::RaisePlateau(int x, int y, float fInnerRadius, float fOuterRadius, float fHeight, float fNoise,
                              Base::CRandomNumberGenerator& rng)
{
    // An outer radius below the inner one is raised to it, leaving a plateau without a slope.
    const float fOuter = std::max(fOuterRadius, fInnerRadius);
    const int nReach = int(std::ceil(fOuter));
    for (int sy = y - nReach; sy <= y + nReach; ++sy)
        for (int sx = x - nReach; sx <= x + nReach; ++sx)
        {
            if (!IsOnMap(sx, sy))
                continue;
            const float dx = float(sx - x);
            const float dy = float(sy - y);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > fOuter)
                continue;
            float fTarget = fHeight;
            // Here fInnerRadius < d <= fOuter, so the divisor is above 0. With radii 2 and 6 and a
            // height of 1000, a sample at distance 3 gets (6 - 3) / (6 - 2) = 0.75, a target of
            // 750.
            if (d > fInnerRadius)
                fTarget *= (fOuter - d) / (fOuter - fInnerRadius);
            // The draw comes before RaiseTo compares heights, so even a sample that stays as it is
            // uses one. Samples off the map or beyond the outer radius use none; moving this line
            // would shift all later draws.
            if (fNoise > 0.0f)
                fTarget *= 1.0f - fNoise + rng.Random(2.0f * fNoise);
            RaiseTo(sx, sy, fTarget);
        }
}

void CHeightmap::BuildRamp(int x0, int y0, int x1, int y1, float fStartWidth, float fEndWidth,
                           Base::CRandomNumberGenerator&)
{
    // Both end heights are read before the loop, which may overwrite those samples. An end off the
    // map counts as height 0.
    const float h0 = GetHeightAt(x0, y0);
    const float h1 = GetHeightAt(x1, y1);
    const float vx = float(x1 - x0);
    const float vy = float(y1 - y0);
    const float fLengthSq = vx * vx + vy * vy;
    const int nReach = int(std::ceil(std::max(fStartWidth, fEndWidth) / 2.0f));
    const int xMin = std::min(x0, x1) - nReach, xMax = std::max(x0, x1) + nReach;
    const int yMin = std::min(y0, y1) - nReach, yMax = std::max(y0, y1) + nReach;
    for (int sy = yMin; sy <= yMax; ++sy)
        for (int sx = xMin; sx <= xMax; ++sx)
        {
            if (!IsOnMap(sx, sy))
                continue;
            // t is how far along the segment the sample's nearest point lies. From (0, 0) to (10,
            // 0), sample (5, 2) gives 50 / 100 = 0.5. The clamp rounds off the ends, and a segment
            // of no length becomes a disc at the start's height.
            float t = fLengthSq > 0.0f ? (float(sx - x0) * vx + float(sy - y0) * vy) / fLengthSq : 0.0f;
            t = std::clamp(t, 0.0f, 1.0f);
            const float dx = float(sx) - (float(x0) + t * vx);
            const float dy = float(sy) - (float(y0) + t * vy);
            const float fHalfWidth = (fStartWidth + (fEndWidth - fStartWidth) * t) / 2.0f;
            // For that sample, widths 4 and 8 give a half width of 3; its squared distance 4 is
            // within 9, so it takes the height midway between the ends. Unlike a plateau, a ramp
            // also lowers ground.
            if (dx * dx + dy * dy <= fHalfWidth * fHalfWidth)
                m_afHeights[Index(sx, sy)] = h0 + (h1 - h0) * t;
        }
}

void CHeightmap::FilterRect(const SSampleRect& rect, float fRadius, int nPasses, float fWeight, float)
{
    const int r = int(fRadius);
    const int x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int x1 = std::min(rect.x1, m_cx - 1), y1 = std::min(rect.y1, m_cy - 1);
    if (x0 > x1 || y0 > y1 || r < 1)
        return;
    // A pass works out all its means before it moves any sample, so no mean mixes old and new
    // heights. The next pass starts from the moved ones.
    std::vector<float> afMeans(size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1));
    for (int pass = 0; pass < nPasses; ++pass)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                // The box may reach past rect, so samples around it count towards the means though
                // they stay unchanged; GetRectHeight leaves out those off the map.
                SSampleRect box{x - r, y - r, x + r, y + r};
                afMeans[size_t(y - y0) * size_t(x1 - x0 + 1) + size_t(x - x0)] = GetRectHeight(box);
            }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                float& f = m_afHeights[Index(x, y)];
                // A height of 100 with a mean of 60 and a weight of 0.5 becomes 80; a weight of 0
                // changes nothing.
                f += (afMeans[size_t(y - y0) * size_t(x1 - x0 + 1) + size_t(x - x0)] - f) * fWeight;
            }
    }
}

void CHeightmap::AdjustHeights(float fPlateauHeight)
{
    // For a plateau of 1000 the foot is 200: 199 stays, 200 becomes 1000 and 600 becomes 1100. A
    // second call would lift again, taking 1100 to 1225.
    const float fFoot = fPlateauHeight / 5.0f;
    for (float& f : m_afHeights)
        if (f >= fFoot)
            f = fPlateauHeight + (f - fFoot) / 4.0f;
}

} // namespace

// The strength is kept as given, 0 included, because the interface's default StampLifts hands it
// to StampPicture, which applies the rule for 0 itself. Later changes to the picture do not reach
// the lifts worked out here.
CStampLifts::CStampLifts(const Imagra::CPixmap& picture, float fStrength)
    : m_pPicture(&picture), m_fStrength(fStrength), m_cx(picture.GetWidth()), m_cy(picture.GetHeight())
{
    // Each lift as the picture's stamp works it out: GreyOf(pixel) * scale.
    const float fScale = StampScale(fStrength);
    m_afLifts.reserve(size_t(m_cx) * size_t(m_cy));
    for (int y = 0; y < m_cy; ++y)
    {
        const uint32_t* pnRow = picture.GetRow(y);
        for (int x = 0; x < m_cx; ++x)
            m_afLifts.push_back(GreyOf(pnRow[x]) * fScale);
    }
}

namespace
{

// Holds no state: Init ignores its argument and succeeds, and the heightmaps do not refer back to
// this object.
class CMorvel final : public IMorvel
{
public:
    bool Init(Vidra::IG3D*) override { return true; }
    IHeightmap* CreateHeightmap(int cx, int cy) override { return new CHeightmap(cx, cy); }
};

} // namespace

// The caller owns the result and ends it with delete, which the interface's virtual destructor
// allows; heightmaps end through Release instead.
IMorvel* CreateMorvel()
{
    return new CMorvel();
}

} // namespace Morvel

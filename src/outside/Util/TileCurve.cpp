#include "outside/Util/TileCurve.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <vector>

namespace Util
{

namespace
{

// Whether the processor measures route lengths eight samples at a step; asked once, as the
// library loads.
const bool s_bWideSteps = Base::HasAvx2();

bool IsNeighbour(const STilePos& a, const STilePos& b)
{
    const int dx = std::abs(a.x - b.x);
    const int dy = std::abs(a.y - b.y);
    return dx <= 1 && dy <= 1 && (dx | dy) != 0;
}

// Eighth turns between two tile directions, 0 to 4.
int EighthTurns(Base::CTileDir a, Base::CTileDir b)
{
    if (!a.IsDirection() || !b.IsDirection())
        return 0;
    const int d = std::abs(a.ToInt() - b.ToInt()) % 8;
    return d > 4 ? 8 - d : d;
}

class CTileCurves final : public ITileCurves
{
public:
    CTileCurves(float fTileSize, int cSamples, float fRoundness)
        : m_fTileSize(fTileSize > 0.0f ? fTileSize : 1.0f), m_cSamples(std::max(cSamples, 2)),
          m_fRoundness(std::clamp(fRoundness, 0.0f, 1.0f))
    {
        InitCurveWeights();
    }

    void Release() override { delete this; }

    void GetRoutePos(const STilePos& tposCur, const STileRouteConfig& config, const SKinematicProperties& kin,
                     float fTime, float fDuration, Base::CVector2D& posOut, Base::SDir2D& dirOut,
                     float& fSpeedOut) override
    {
        STileRouteConfig cfg = config;
        cfg.tposCur = tposCur;
        const SPoints pts = GetPoints(cfg);
        float s = fDuration > 0.0f ? fTime / fDuration : 1.0f;
        s = std::clamp(s, 0.0f, 1.0f);
        posOut = PointAt(pts, s);
        const Base::CVector2D tangent = TangentAt(pts, s);
        if (tangent.LengthSquared() > 0.0f)
            dirOut = Base::SDir2D(tangent);
        else
            dirOut = cfg.dirStart.IsDirection() ? cfg.dirStart.Opposite().GetDir2D() : Base::SDir2D(0.0f);
        float fEntry = 0.0f, fExit = 0.0f;
        GetRouteSpeeds(cfg, kin, fEntry, fExit);
        fSpeedOut = fEntry + (fExit - fEntry) * s;
    }

    int GetTurnSharpness(const STileRouteConfig& config) override
    {
        if (!IsNeighbour(config.tposPrev, config.tposCur) || !IsNeighbour(config.tposCur, config.tposNext))
            return 0;
        return EighthTurns(Base::CTileDir(config.tposCur - config.tposPrev),
                           Base::CTileDir(config.tposNext - config.tposCur));
    }

    // The length is measured from a hundred samples and asked for every tile a mover enters:
    // each answer is kept by what decides the way through the tile (the tile and which of its
    // neighbours the way enters from and leaves to), so the same tile crossed the same way is
    // measured once. The answer kept is the very value measured. The table is kept small enough
    // to stay in the cache: a larger one keeps more answers but misses the cache at nearly every
    // look, which costs more than measuring.
    float GetRouteLength(const STileRouteConfig& config) override
    {
        const SLengthKey key = LengthKeyOf(config);
        SKeptLength& kept = m_aKeptLengths[KeptLengthSlot(key)];
        if (!(kept.key == key))
        {
            kept.key = key;
            kept.fLength = MeasureRouteLength(config, key);
        }
        return kept.fLength;
    }

    void GetRouteSpeeds(const STileRouteConfig& config, const SKinematicProperties& kin, float& fEntry,
                        float& fExit) override
    {
        const float fTop = std::max(kin.fTopSpeed, 0.0f);
        fEntry = config.bMovingAtStart && !config.bStanding ? fTop : 0.0f;
        fExit = config.bStanding || config.tposNext == config.tposCur ? 0.0f : fTop;
        if (config.bSpecialClass)
        {
            static const float s_afTurnSpeed[5] = {1.0f, 0.8f, 0.5f, 0.3f, 0.3f};
            fExit *= s_afTurnSpeed[GetTurnSharpness(config)];
        }
    }

    void OnKinematicsReleased(const SKinematicProperties&, bool) override {}

private:
    // What GetPoints reads of a route: the tile, and the neighbour the way enters from and leaves
    // to (c_nNoNeighbour for the centre).
    static constexpr uint8_t c_nNoNeighbour = 9;
    struct SLengthKey
    {
        int x = 0;
        int y = 0;
        uint8_t nEntry = c_nNoNeighbour;
        uint8_t nExit = c_nNoNeighbour;
        bool operator==(const SLengthKey&) const = default;
    };
    // A slot that keeps no length holds a key no way has (c_nNothingKept, never a neighbour code).
    static constexpr uint8_t c_nNothingKept = 0xff;
    struct SKeptLength
    {
        SLengthKey key{0, 0, c_nNothingKept, c_nNothingKept};
        float fLength = 0.0f;
    };
    static constexpr int c_cKeptLengths = 4096;

    static uint8_t NeighbourCode(const STilePos& tposFrom, const STilePos& tposTo)
    {
        if (!IsNeighbour(tposFrom, tposTo))
            return c_nNoNeighbour;
        return uint8_t((tposTo.y - tposFrom.y + 1) * 3 + (tposTo.x - tposFrom.x + 1));
    }
    static SLengthKey LengthKeyOf(const STileRouteConfig& config)
    {
        SLengthKey key;
        key.x = config.tposCur.x;
        key.y = config.tposCur.y;
        if (!config.bStanding)
        {
            key.nEntry = NeighbourCode(config.tposCur, config.tposPrev);
            key.nExit = NeighbourCode(config.tposCur, config.tposNext);
        }
        return key;
    }
    static int KeptLengthSlot(const SLengthKey& key)
    {
        const uint32_t nHash = (uint32_t(key.x) * 73856093u) ^ (uint32_t(key.y) * 19349663u) ^
                               (uint32_t(key.nEntry) * 83492791u) ^ (uint32_t(key.nExit) * 2654435761u);
        return int((nHash ^ (nHash >> 15)) % uint32_t(c_cKeptLengths));
    }

    struct SPoints
    {
        Base::CVector2D entry;
        Base::CVector2D centre;
        Base::CVector2D exit;
    };

    Base::CVector2D Centre(const STilePos& tpos) const
    {
        return Base::CVector2D((float(tpos.x) + 0.5f) * m_fTileSize, (float(tpos.y) + 0.5f) * m_fTileSize);
    }

    // Entry and exit lie halfway to the neighbouring centres; a jump (warp gate) or no
    // neighbour starts or ends at the centre.
    SPoints GetPoints(const STileRouteConfig& config) const
    {
        SPoints pts;
        pts.centre = Centre(config.tposCur);
        pts.entry = pts.centre;
        pts.exit = pts.centre;
        if (config.bStanding)
            return pts;
        if (IsNeighbour(config.tposPrev, config.tposCur))
            pts.entry = (Centre(config.tposPrev) + pts.centre) * 0.5f;
        if (IsNeighbour(config.tposCur, config.tposNext))
            pts.exit = (Centre(config.tposNext) + pts.centre) * 0.5f;
        return pts;
    }

    // The lengths of the two straight legs, the same at every point of the way.
    struct SLegs
    {
        float l1;
        float l2;
        float total;
    };
    static SLegs LegsOf(const SPoints& pts)
    {
        const float l1 = pts.centre.Distance(pts.entry);
        const float l2 = pts.exit.Distance(pts.centre);
        return SLegs{l1, l2, l1 + l2};
    }

    static Base::CVector2D PolylineAt(const SPoints& pts, const SLegs& legs, float s)
    {
        const float l1 = legs.l1;
        const float l2 = legs.l2;
        const float total = legs.total;
        if (total <= 0.0f)
            return pts.centre;
        const float d = s * total;
        if (d <= l1 && l1 > 0.0f)
            return pts.entry + (pts.centre - pts.entry) * (d / l1);
        if (l2 <= 0.0f)
            return pts.centre;
        return pts.centre + (pts.exit - pts.centre) * ((d - l1) / l2);
    }

    static Base::CVector2D CurveAt(const SPoints& pts, float s)
    {
        const float u = 1.0f - s;
        return pts.entry * (u * u) + pts.centre * (2.0f * s * u) + pts.exit * (s * s);
    }

    // What the samples of a way through a tile share wherever the tile lies, worked out once for
    // each way in and out: the steps from the entry to the centre and from the centre to the exit
    // (the lanes hold for these steps alone, compared bit for bit), the legs' lengths that follow
    // from them, and for each sample whether it lies on the first leg and how far along each leg.
    struct SWayLanes
    {
        bool bBuilt = false;
        // Centre minus entry, exit minus centre (x, y).
        float afSteps[4] = {};
        // Whether the way has length, and whether its second leg has.
        bool bPolyline = false;
        bool bSecondLeg = false;
        // c_cLaneKinds arrays of a lane each: the first leg's mask, then the offsets along the
        // first leg (x, y) and along the second (x, y).
        std::vector<float> afLanes;
    };
    enum LANE_KIND
    {
        LK_FIRST_LEG,
        LK_FIRST_X,
        LK_FIRST_Y,
        LK_SECOND_X,
        LK_SECOND_Y,
        c_cLaneKinds
    };
    // Whole groups of eight lanes, so that both the four-wide and the eight-wide loops read lanes
    // that exist.
    int LaneCount() const { return (m_cSamples / 8 + 1) * 8; }

    // The sample fractions of the four samples from iFirst on, as PointAt is given them.
    __m128 SampleFractions(int iFirst) const
    {
        return _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(iFirst, iFirst + 1, iFirst + 2, iFirst + 3)),
                          _mm_set1_ps(float(m_cSamples)));
    }

    // The curve's weights of every sample (the same for every way).
    void InitCurveWeights()
    {
        const int cLanes = LaneCount();
        m_afCurveWeights.assign(size_t(3 * cLanes), 0.0f);
        for (int i = 0; i < cLanes; i += 4)
        {
            const __m128 s = SampleFractions(i);
            const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), s);
            _mm_storeu_ps(&m_afCurveWeights[size_t(i)], _mm_mul_ps(u, u));
            _mm_storeu_ps(&m_afCurveWeights[size_t(cLanes + i)], _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), s), u));
            _mm_storeu_ps(&m_afCurveWeights[size_t(2 * cLanes + i)], _mm_mul_ps(s, s));
        }
    }

    // The lanes of the way the key names, built from these points' steps when they are not those
    // the lanes were built for.
    const SWayLanes& WayLanesOf(const SLengthKey& key, const SPoints& pts)
    {
        SWayLanes& way = m_aWays[size_t(key.nEntry) * (c_nNoNeighbour + 1) + key.nExit];
        const float afSteps[4] = {pts.centre.x - pts.entry.x, pts.centre.y - pts.entry.y, pts.exit.x - pts.centre.x,
                                  pts.exit.y - pts.centre.y};
        if (!way.bBuilt || std::memcmp(way.afSteps, afSteps, sizeof afSteps) != 0)
            BuildWayLanes(way, afSteps, LegsOf(pts));
        return way;
    }

    // PolylineAt's divisions and choice of leg, lane by lane, as StorePointsAt once did them.
    void BuildWayLanes(SWayLanes& way, const float (&afSteps)[4], const SLegs& legs) const
    {
        const int cLanes = LaneCount();
        std::memcpy(way.afSteps, afSteps, sizeof afSteps);
        way.bPolyline = legs.total > 0.0f;
        way.bSecondLeg = legs.l2 > 0.0f;
        way.afLanes.assign(size_t(c_cLaneKinds * cLanes), 0.0f);
        const __m128 l1 = _mm_set1_ps(legs.l1);
        const __m128 l2 = _mm_set1_ps(legs.l2);
        for (int i = 0; i < cLanes; i += 4)
        {
            const __m128 d = _mm_mul_ps(SampleFractions(i), _mm_set1_ps(legs.total));
            const __m128 tFirst = _mm_div_ps(d, l1);
            const __m128 tSecond = _mm_div_ps(_mm_sub_ps(d, l1), l2);
            const __m128 aLanes[c_cLaneKinds] = {
                legs.l1 > 0.0f ? _mm_cmple_ps(d, l1) : _mm_setzero_ps(),
                _mm_mul_ps(_mm_set1_ps(afSteps[0]), tFirst), _mm_mul_ps(_mm_set1_ps(afSteps[1]), tFirst),
                _mm_mul_ps(_mm_set1_ps(afSteps[2]), tSecond), _mm_mul_ps(_mm_set1_ps(afSteps[3]), tSecond)};
            for (int k = 0; k < c_cLaneKinds; ++k)
                _mm_storeu_ps(&way.afLanes[size_t(k * cLanes + i)], aLanes[k]);
        }
        way.bBuilt = true;
    }

    // PointAt of every sample (s = i / m_cSamples), four at a time, as PolylineAt and CurveAt give
    // them: the polyline's branches become a choice between lanes, and which legs the way has is
    // known for the whole loop. Only the additions to the points and the curve's products depend
    // on where the tile lies. What the loop reads is taken into locals first: the stores of the
    // points could alias the members, which would be read again after each.
    template <bool bPolyline, bool bSecondLeg>
    void StorePoints(const SPoints& pts, const SWayLanes& way, float* afX, float* afY) const
    {
        const int cSamples = m_cSamples;
        const size_t cLanes = size_t(LaneCount());
        const float* const afLanes = way.afLanes.data();
        const float* const afWeights = m_afCurveWeights.data();
        const __m128 rPolyline = _mm_set1_ps(1.0f - m_fRoundness);
        const __m128 rCurve = _mm_set1_ps(m_fRoundness);
        const __m128 entryX = _mm_set1_ps(pts.entry.x), entryY = _mm_set1_ps(pts.entry.y);
        const __m128 centreX = _mm_set1_ps(pts.centre.x), centreY = _mm_set1_ps(pts.centre.y);
        const __m128 exitX = _mm_set1_ps(pts.exit.x), exitY = _mm_set1_ps(pts.exit.y);
        for (int i = 0; i <= cSamples; i += 4)
        {
            const float* const afAt = afLanes + i;
            const __m128 bFirst = _mm_loadu_ps(afAt + LK_FIRST_LEG * cLanes);
            const __m128 wEntry = _mm_loadu_ps(afWeights + i);
            const __m128 wCentre = _mm_loadu_ps(afWeights + cLanes + i);
            const __m128 wExit = _mm_loadu_ps(afWeights + 2 * cLanes + i);
            auto axis = [&](__m128 entry, __m128 centre, __m128 exit, int kFirst, int kSecond)
            {
                __m128 poly = centre;
                if (bPolyline)
                {
                    const __m128 first = _mm_add_ps(entry, _mm_loadu_ps(afAt + size_t(kFirst) * cLanes));
                    const __m128 second =
                        bSecondLeg ? _mm_add_ps(centre, _mm_loadu_ps(afAt + size_t(kSecond) * cLanes)) : centre;
                    poly = _mm_or_ps(_mm_and_ps(bFirst, first), _mm_andnot_ps(bFirst, second));
                }
                const __m128 curve = _mm_add_ps(_mm_add_ps(_mm_mul_ps(entry, wEntry), _mm_mul_ps(centre, wCentre)),
                                                _mm_mul_ps(exit, wExit));
                return _mm_add_ps(_mm_mul_ps(poly, rPolyline), _mm_mul_ps(curve, rCurve));
            };
            _mm_storeu_ps(afX + i, axis(entryX, centreX, exitX, LK_FIRST_X, LK_SECOND_X));
            _mm_storeu_ps(afY + i, axis(entryY, centreY, exitY, LK_FIRST_Y, LK_SECOND_Y));
        }
    }

    // StorePoints and the distances between the points, eight samples at a step: each lane does
    // the very float operations of the four-wide loops (no fused multiply-add), so the distances
    // are those of the four-wide loops, bit for bit.
    template <bool bPolyline, bool bSecondLeg>
    [[gnu::target("avx2")]] void StoreStepLengthsWide(const SPoints& pts, const SWayLanes& way, float* afX,
                                                      float* afY) const
    {
        const int cSamples = m_cSamples;
        const size_t cLanes = size_t(LaneCount());
        const float* const afLanes = way.afLanes.data();
        const float* const afWeights = m_afCurveWeights.data();
        const __m256 rPolyline = _mm256_set1_ps(1.0f - m_fRoundness);
        const __m256 rCurve = _mm256_set1_ps(m_fRoundness);
        const __m256 aEntry[2] = {_mm256_set1_ps(pts.entry.x), _mm256_set1_ps(pts.entry.y)};
        const __m256 aCentre[2] = {_mm256_set1_ps(pts.centre.x), _mm256_set1_ps(pts.centre.y)};
        const __m256 aExit[2] = {_mm256_set1_ps(pts.exit.x), _mm256_set1_ps(pts.exit.y)};
        float* const aafOut[2] = {afX, afY};
        for (int i = 0; i <= cSamples; i += 8)
        {
            const float* const afAt = afLanes + i;
            const __m256 bFirst = _mm256_loadu_ps(afAt + LK_FIRST_LEG * cLanes);
            const __m256 wEntry = _mm256_loadu_ps(afWeights + i);
            const __m256 wCentre = _mm256_loadu_ps(afWeights + cLanes + i);
            const __m256 wExit = _mm256_loadu_ps(afWeights + 2 * cLanes + i);
            for (int a = 0; a < 2; ++a)
            {
                __m256 poly = aCentre[a];
                if (bPolyline)
                {
                    const __m256 first =
                        _mm256_add_ps(aEntry[a], _mm256_loadu_ps(afAt + size_t(LK_FIRST_X + a) * cLanes));
                    const __m256 second =
                        bSecondLeg ? _mm256_add_ps(aCentre[a], _mm256_loadu_ps(afAt + size_t(LK_SECOND_X + a) * cLanes))
                                   : aCentre[a];
                    poly = _mm256_blendv_ps(second, first, bFirst);
                }
                const __m256 curve =
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(aEntry[a], wEntry), _mm256_mul_ps(aCentre[a], wCentre)),
                                  _mm256_mul_ps(aExit[a], wExit));
                _mm256_storeu_ps(aafOut[a] + i,
                                 _mm256_add_ps(_mm256_mul_ps(poly, rPolyline), _mm256_mul_ps(curve, rCurve)));
            }
        }
        // The distance from point i - 1 to point i goes to afX[i - 1].
        for (int i = 1; i <= cSamples; i += 8)
        {
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(afX + i), _mm256_loadu_ps(afX + i - 1));
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(afY + i), _mm256_loadu_ps(afY + i - 1));
            _mm256_storeu_ps(afX + i - 1, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy))));
        }
    }

    Base::CVector2D PointAt(const SPoints& pts, const SLegs& legs, float s) const
    {
        return PolylineAt(pts, legs, s) * (1.0f - m_fRoundness) + CurveAt(pts, s) * m_fRoundness;
    }
    Base::CVector2D PointAt(const SPoints& pts, float s) const { return PointAt(pts, LegsOf(pts), s); }

    Base::CVector2D TangentAt(const SPoints& pts, float s) const
    {
        const float h = 0.01f;
        const float s0 = std::max(0.0f, s - h);
        const float s1 = std::min(1.0f, s + h);
        return PointAt(pts, s1) - PointAt(pts, s0);
    }

    // The samples' points are worked out four at a time, each lane with the very float operations
    // of PointAt in the same order (an SSE lane rounds as the scalar operation does), and the
    // distances between them are summed one by one in order: the sum of the plain loop, bit for bit.
    float MeasureRouteLength(const STileRouteConfig& config, const SLengthKey& key)
    {
        const SPoints pts = GetPoints(config);
        const SWayLanes& way = WayLanesOf(key, pts);
        if (!s_bWideSteps)
        {
            StoreStepLengths(pts, way);
            return SumStepLengths();
        }
        if (!way.bPolyline)
            StoreStepLengthsWide<false, false>(pts, way, m_afSampleX.data(), m_afSampleY.data());
        else if (way.bSecondLeg)
            StoreStepLengthsWide<true, true>(pts, way, m_afSampleX.data(), m_afSampleY.data());
        else
            StoreStepLengthsWide<true, false>(pts, way, m_afSampleX.data(), m_afSampleY.data());
        const float fLength = SumStepLengths();
#ifndef NDEBUG
        StoreStepLengths(pts, way);
        const float fNarrow = SumStepLengths();
        BASE_ASSERT(std::memcmp(&fLength, &fNarrow, sizeof fLength) == 0);
#endif
        return fLength;
    }

    // The distances between the samples' points, four samples at a step, in afX (see below).
    void StoreStepLengths(const SPoints& pts, const SWayLanes& way)
    {
        const int cSamples = m_cSamples;
        float* const afX = m_afSampleX.data();
        float* const afY = m_afSampleY.data();
        if (!way.bPolyline)
            StorePoints<false, false>(pts, way, afX, afY);
        else if (way.bSecondLeg)
            StorePoints<true, true>(pts, way, afX, afY);
        else
            StorePoints<true, false>(pts, way, afX, afY);
        // The distance from point i - 1 to point i goes to afX[i - 1].
        for (int i = 1; i <= cSamples; i += 4)
        {
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(afX + i), _mm_loadu_ps(afX + i - 1));
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(afY + i), _mm_loadu_ps(afY + i - 1));
            _mm_storeu_ps(afX + i - 1, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy))));
        }
    }

    // The length of the way from the distances StoreStepLengths left.
    float SumStepLengths() const
    {
        const int cSamples = m_cSamples;
        const float* const afX = m_afSampleX.data();
        // Summed one by one in order. Twenty a pass (a hundred samples make five passes): at four a
        // pass the loop's own steps cost more than its additions.
        float fLength = 0.0f;
        int i = 0;
        for (; i + 20 <= cSamples; i += 20)
        {
#pragma GCC unroll 20
            for (int k = 0; k < 20; ++k)
                fLength += afX[i + k];
        }
        for (; i < cSamples; ++i)
            fLength += afX[i];
        return fLength / m_fTileSize;
    }

    float m_fTileSize;
    int m_cSamples;
    float m_fRoundness;
    std::vector<SKeptLength> m_aKeptLengths = std::vector<SKeptLength>(c_cKeptLengths);
    // The samples' points of the length being measured, in whole groups of eight, and room for
    // the loads of the distances past the last point.
    std::vector<float> m_afSampleX = std::vector<float>(size_t(LaneCount() + 8));
    std::vector<float> m_afSampleY = std::vector<float>(size_t(LaneCount() + 8));
    // The curve's weights of the samples: of the entry, of the centre, of the exit.
    std::vector<float> m_afCurveWeights;
    // By the codes of the way in and the way out.
    std::vector<SWayLanes> m_aWays = std::vector<SWayLanes>(size_t((c_nNoNeighbour + 1) * (c_nNoNeighbour + 1)));
};

} // namespace

ITileCurves* CreateTileCurves(float fTileSize, int cSamples, float fRoundness)
{
    return new CTileCurves(fTileSize, cSamples, fRoundness);
}

} // namespace Util

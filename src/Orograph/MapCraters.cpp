// The crater generator, and what it shares with the volcano generator (MapVolcanos.cpp): the
// spots and crater sites, the guarded stamp, the plotter callback and the border stamps.
#include "Orograph/MapCraters.h"

#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Base/Vector2D.h"
#include "outside/Morvel/Morvel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace Orograph
{

using Game::IGameOrograph;
using Game::SPos;
using Game::STileIndex;
using Game::STilePos;

namespace
{

constexpr int c_cSiteTries = 2000;

bool IsNearerThan(const STilePos& a, const STilePos& b, float fDist)
{
    return STilePos::DistSquared(a, b) < fDist * fDist;
}

bool IsNearAny(const STilePos& c, const Base::TBlob<STilePos>& aPos, float fDist)
{
    for (int i = 0; i < aPos.Size(); ++i)
        if (aPos[i].IsOnMap() && IsNearerThan(c, aPos[i], fDist))
            return true;
    return false;
}

bool IsNearAny(const STilePos& c, const Base::TStack<STilePos>& aPos, float fDist)
{
    for (int i = 0; i < aPos.Count(); ++i)
        if (IsNearerThan(c, aPos[i], fDist))
            return true;
    return false;
}

// A tile drawn over the whole map, the row first.
STilePos DrawTile()
{
    const float y = Rng().Random(float(Game::g_pMap->GetTileHeight()));
    const float x = Rng().Random(float(Game::g_pMap->GetTileWidth()));
    STilePos c{int(x), int(y)};
    c.ClipFromBorder(Base::TRect<int>(0, 0, 0, 0));
    return c;
}

// A start's ring of spot tries, up to 850,000 of them: each a drawn unit direction times a
// radius that grows in floats from 33 by 0.00002 a try until it passes 50, cut to whole tiles.
// The spots stay the same until one is taken, so the verdict of each offset from the start is
// worked out once: 0 unknown, 1 good, 2 not. A try's offset lies no farther from the start than
// its radius, so the tries whose radius is short of every good offset only make their draws.
class CStartRing
{
public:
    CStartRing(const CCraterGenerator& generator, IGameOrograph& orograph, const STilePos& start)
        : m_generator(generator), m_orograph(orograph), m_start(start),
          m_anVerdicts(size_t(c_nSide) * size_t(c_nSide), uint8_t(0))
    {
        MarkVerdicts();
    }

    // The tries as they draw from rng: the first good spot, or false once the radius passes 50.
    bool Walk(Base::CRandomNumberGenerator& rng, STilePos& spot)
    {
        const int cShort = CountShortTries();
        const float r = RadiusOfTry(cShort);
#ifndef NDEBUG
        float rStepped = c_fFirstRadius;
        int cStepped = 0;
        for (float rNext = rStepped + c_fRadiusStep; rNext <= c_fLastRadius && rNext < m_fShortOfGood;
             rNext = rStepped + c_fRadiusStep)
        {
            rStepped = rNext;
            ++cStepped;
        }
        BASE_ASSERT(cStepped == cShort && rStepped == r);
#endif
        Base::CVector2D::SkipRandomDirections(cShort, rng);
        return WalkFrom(r, rng, spot);
    }

    // The same walk, every try looked at.
    bool WalkEveryTry(Base::CRandomNumberGenerator& rng, STilePos& spot)
    {
        return WalkFrom(c_fFirstRadius, rng, spot);
    }

private:
    static constexpr float c_fFirstRadius = 33.0f;
    static constexpr float c_fRadiusStep = 0.00002f;
    static constexpr float c_fLastRadius = 50.0f;
    static constexpr int c_nReach = 51;
    static constexpr int c_nSide = 2 * c_nReach + 1;
    // A unit vector's rounding lengthens a try's offset by far less than this.
    static constexpr float c_fRoundingMargin = 0.01f;
    // Between 32 and 64 a float's step is 2^-18, and the radius step rounds to 5 of them: the
    // radius after n tries is exactly 33 + n * 5 * 2^-18, which a double holds.
    static constexpr double c_dStepInFloats = 5.0 / 262144.0;

    static float RadiusOfTry(int n) { return float(double(c_fFirstRadius) + double(n) * c_dStepInFloats); }

    // How many tries in a row from the first have a radius within the last and short of every good
    // offset: those only make their draws.
    int CountShortTries() const
    {
        const auto isShort = [&](int n) {
            const double r = double(c_fFirstRadius) + double(n) * c_dStepInFloats;
            return r <= double(c_fLastRadius) && r < double(m_fShortOfGood);
        };
        const double dShort = std::min(double(c_fLastRadius) + c_dStepInFloats, double(m_fShortOfGood));
        int n = std::max(0, int((dShort - double(c_fFirstRadius)) / c_dStepInFloats));
        while (n > 0 && !isShort(n))
            --n;
        while (isShort(n + 1))
            ++n;
        return n;
    }

    // Works out the verdict of every offset a try can reach (the radius times a unit vector stays
    // within c_nReach tiles), and the radius short of which no try can land on a good one.
    void MarkVerdicts()
    {
        int nLeastGoodSquared = -1;
        for (int dy = -c_nReach; dy <= c_nReach; ++dy)
            for (int dx = -c_nReach; dx <= c_nReach; ++dx)
            {
                const int nSquared = dx * dx + dy * dy;
                if (nSquared <= c_nReach * c_nReach && IsGoodAt(dx, dy) &&
                    (nLeastGoodSquared < 0 || nSquared < nLeastGoodSquared))
                    nLeastGoodSquared = nSquared;
            }
        m_fShortOfGood = nLeastGoodSquared < 0 ? c_fLastRadius + 1.0f
                                               : std::sqrt(float(nLeastGoodSquared)) - c_fRoundingMargin;
    }

    // The tries after the one of radius r.
    bool WalkFrom(float r, Base::CRandomNumberGenerator& rng, STilePos& spot)
    {
        for (;;)
        {
            r += c_fRadiusStep;
            if (r > c_fLastRadius)
                return false;
            const Base::CVector2D d = Base::CVector2D::RandomDirection(rng);
            const int dx = int(d.x * r);
            const int dy = int(d.y * r);
            if (IsGoodAt(dx, dy))
            {
                spot = SpotAt(dx, dy);
                return true;
            }
        }
    }

    STilePos SpotAt(int dx, int dy) const
    {
        STilePos c(m_start.x + dx, m_start.y + dy);
        c.ClipFromBorder(Base::TRect<int>(6, 6, 6, 6));
        return c;
    }

    bool IsGoodAt(int dx, int dy)
    {
        if (unsigned(dx + c_nReach) >= unsigned(c_nSide) || unsigned(dy + c_nReach) >= unsigned(c_nSide))
            return m_generator.IsGoodSpot(SpotAt(dx, dy), m_orograph);
        uint8_t& n = m_anVerdicts[size_t(dy + c_nReach) * size_t(c_nSide) + size_t(dx + c_nReach)];
        if (n == 0)
            n = m_generator.IsGoodSpot(SpotAt(dx, dy), m_orograph) ? 1 : 2;
        return n == 1;
    }

    const CCraterGenerator& m_generator;
    IGameOrograph& m_orograph;
    const STilePos m_start;
    std::vector<uint8_t> m_anVerdicts;
    float m_fShortOfGood = 0.0f;
};

} // namespace

CCraterGenerator::CCraterGenerator(bool bVolcano) : m_bVolcano(bVolcano) {}

void CCraterGenerator::SetStampTarget(Morvel::IHeightmap* pHeightmap, IGameOrograph* pOrograph)
{
    m_pWritableHeightmap = pHeightmap;
    m_pHeightmap = pHeightmap;
    m_pOrograph = pOrograph;
    StoreExtent();
    if (!m_bVolcano && pHeightmap)
    {
        m_fSampleWidth = float(pHeightmap->GetWidth());
        m_fSampleHeight = float(pHeightmap->GetHeight());
    }
    CollectObjectPositions();
}

void CCraterGenerator::StoreExtent()
{
    m_posExtent = SPos(Game::g_pMap->GetWidth(), Game::g_pMap->GetHeight());
    if (m_bVolcano)
    {
        m_fSampleWidth = float(Game::g_pMap->GetTileWidth());
        m_fSampleHeight = float(Game::g_pMap->GetTileHeight());
    }
}

// ---- the layout ----

bool CCraterGenerator::IsGoodSpot(const STilePos& c, IGameOrograph& orograph) const
{
    return !IsNearAny(c, orograph.GetPlayerPositions(), 38.0f) && !IsNearAny(c, orograph.GetExpansionPositions(), 36.0f);
}

bool CCraterGenerator::IsGoodCrater(const STilePos& c, IGameOrograph& orograph) const
{
    return !IsNearAny(c, orograph.GetPlayerPositions(), 30.0f) &&
           !IsNearAny(c, orograph.GetExpansionPositions(), 22.0f) && !IsNearAny(c, m_aCraters, 22.0f);
}

void CCraterGenerator::PickCraterSites(IGameOrograph& orograph)
{
    const int k = Game::g_pMap->GetTileWidth() / 64;
    // A copy: recording a spot must not move the list being walked.
    const Base::TBlob<STilePos> aPlayers(orograph.GetPlayerPositions());
    for (int i = 0; i < aPlayers.Size(); ++i)
    {
        if (!aPlayers[i].IsOnMap())
            continue;
        CStartRing ring(*this, orograph, aPlayers[i]);
#ifndef NDEBUG
        Base::CRandomNumberGenerator rngEveryTry(Rng());
        STilePos spotEveryTry;
        const bool bFoundEveryTry = ring.WalkEveryTry(rngEveryTry, spotEveryTry);
#endif
        STilePos spot;
        const bool bFound = ring.Walk(Rng(), spot);
#ifndef NDEBUG
        BASE_ASSERT(bFound == bFoundEveryTry && rngEveryTry == Rng());
        BASE_ASSERT(!bFound || (spot.x == spotEveryTry.x && spot.y == spotEveryTry.y));
#endif
        if (bFound)
            orograph.AddCallerExpansion(spot);
    }
    const int cFurther = (1 << k) - 1;
    for (int s = 0; s < cFurther; ++s)
        for (int t = 0; t < c_cSiteTries; ++t)
        {
            const STilePos c = DrawTile();
            if (IsGoodSpot(c, orograph))
            {
                orograph.AddCallerExpansion(c);
                break;
            }
        }
    const int cCraters = 1 << k;
    for (int s = 0; s < cCraters; ++s)
        for (int t = 0; t < c_cSiteTries; ++t)
        {
            const STilePos c = DrawTile();
            if (IsGoodCrater(c, orograph))
            {
                m_aCraters.Add(c);
                break;
            }
        }
}

void CCraterGenerator::PlaceObjsPreTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings&,
                                               IGameOrograph& orograph)
{
    m_pOrograph = &orograph;
    if (m_bVolcano)
    {
        StoreExtent();
        m_posCentre = SPos(m_posExtent.x / 2.0f, m_posExtent.y / 2.0f);
        m_fConeRadius = 0.3f * float(Game::g_pMap->GetTileWidth());
        m_dirChannel = Base::SDir2D(float(Rng().Random(4)) * Base::c_fPi / 2.0f);
    }
    orograph.SetStartPileDistance(7.0f);
    orograph.PlacePlayerStarts(42.0f, 0.125f, -0.4f, 0.25f, -0.05f, 0.2f, Base::SRect(20.0f, 20.0f, 20.0f, 20.0f));
    orograph.CreateStartingObjects();
    PickCraterSites(orograph);
    if (!m_bVolcano)
        SetPlot(0, 1, m_nPlotChance, m_pPlotBrush, 0.0f);
}

// ---- stamping ----

void CCraterGenerator::CollectObjectPositions()
{
    Base::TStack<SPos> aPositions;
    CollectMapObjPositions(aPositions);
    m_objectPositions.Collect(aPositions);
}

void CCraterGenerator::StampGuarded(STileIndex ti, const Morvel::CStampLifts& brush, float fObjectClearance,
                                    float fSpotClearance)
{
    Morvel::IHeightmap* pHeights = m_pWritableHeightmap;
    if (!pHeights || !ti.IsOnMap())
        return;
    const STilePos tpos(ti);
    const SPos pos = tpos.ToPos();
    const int hx = int(pos.x * m_fSampleWidth / m_posExtent.x);
    const int hy = int(pos.y * m_fSampleHeight / m_posExtent.y);
    const float h = float(brush.GetWidth()) / 2.0f;
    const float g = GetGuard();
    const int x0 = int(float(hx) - h);
    const int y0 = int(float(hy) - h);
    if (pHeights->GetHeightAt(x0, y0) >= g)
        return;
    if (fObjectClearance >= 0.0f)
    {
        if (fSpotClearance > 0.0f && m_pOrograph &&
            IsNearAny(tpos, m_pOrograph->GetExpansionPositions(), fSpotClearance + h))
            return;
        if (m_objectPositions.IsAnyWithin(pos, fObjectClearance + h))
            return;
    }
    pHeights->StampLifts(x0, y0, brush, 1);
    if (pHeights->GetHeightAt(x0, y0) >= g || pHeights->GetHeightAt(hx, hy) >= g ||
        pHeights->GetHeightAt(int(float(hx) - 2.0f * h), int(float(hy) - 2.0f * h)) >= g ||
        pHeights->GetHeightAt(int(float(hx) + h), int(float(hy) + h)) >= g)
        pHeights->StampLifts(x0, y0, brush, 2);
}

void CCraterGenerator::JitterTile(Base::TVector2D<int>& pt, float fRadius)
{
    const Base::CVector2D o = Base::CVector2D::RandomPosition(fRadius, Rng());
    pt.x += int(o.x);
    pt.y += int(o.y);
    if (m_bVolcano)
    {
        STilePos t(pt.x, pt.y);
        t.ClipFromBorder();
        pt = Base::TVector2D<int>(t.x, t.y);
    }
}

bool CCraterGenerator::PlotPoint(const Base::TVector2D<int>& ptIn)
{
    ++m_cPlotted;
    if (m_nPlotEvery > 1 && m_cPlotted % m_nPlotEvery != 0)
        return true;
    if (m_nPlotChance > 1 && Rng().Random(m_nPlotChance) != 0)
        return true;
    Base::TVector2D<int> pt = ptIn;
    if (m_fPlotJitter > 0.0f)
        JitterTile(pt, m_fPlotJitter);
    const STilePos tpos(pt.x, pt.y);
    if (!tpos.IsOnMap())
        return true;
    if (m_nPlotMode == 1 && m_pPlotBrush)
        StampGuarded(STileIndex(tpos), *m_pPlotBrush, -1.0f, -1.0f);
    return true;
}

void CCraterGenerator::StampBorders()
{
    const float X = m_posExtent.x;
    const float Y = m_posExtent.y;
    auto stampNear = [&](const SPos& at) {
        const Base::CVector2D o = Base::CVector2D::RandomNormalPosition(m_fSampleWidth / 5.0f, Rng());
        const SPos c(at.x + o.x, at.y + o.y);
        if (c.IsOnMap())
            StampGuarded(c.TileIndex(), m_liftsHill, 4.0f, -1.0f);
    };
    const int n = Game::g_cMapTileCount / 128;
    for (const SPos& corner : {SPos(0.0f, 0.0f), SPos(X, 0.0f), SPos(0.0f, Y), SPos(X, Y)})
        for (int i = 0; i < n; ++i)
            stampNear(corner);
    for (float t = 0.0f; t < X; t += 1.0f)
        for (const SPos& at : {SPos(0.0f, t), SPos(t, 0.0f), SPos(X, t), SPos(t, Y)})
            stampNear(at);
}

void CCraterGenerator::LoadBrushes()
{
    LoadBrush(m_brushRim, u"valleys06.jpg");
    LoadBrush(m_brushHill, u"valleys0.bmp");
    LoadBrush(m_brushSmall, u"valleys0smaller.jpg");
    m_liftsRim = Morvel::CStampLifts(m_brushRim, 0.0f);
    m_liftsHill = Morvel::CStampLifts(m_brushHill, 0.0f);
    m_liftsSmall = Morvel::CStampLifts(m_brushSmall, 0.0f);
}

void CCraterGenerator::ClearBrushes()
{
    m_brushRim.Clear();
    m_brushHill.Clear();
    m_brushSmall.Clear();
    m_liftsRim = Morvel::CStampLifts();
    m_liftsHill = Morvel::CStampLifts();
    m_liftsSmall = Morvel::CStampLifts();
    m_pPlotBrush = nullptr;
}

void CCraterGenerator::DrawCrater(const STilePos& c, int nSize)
{
    // Per size: the first and last i, the inner and outer radii and the chances' offsets.
    struct SCraterRow
    {
        int iFirst, iLast, nInner, nOuter, nInnerChance, nOuterChance;
    };
    static const SCraterRow c_aRows[3] = {
        {-3, 2, int(10 * 1.6f), int(10 * 1.4f), 4, 2},
        {-4, 2, int(10 * 1.6f), int(10 * 1.6f), 4, 2},
        {-5, 4, int(10 * 2.2f), int(10 * 2.4f), 3, 1},
    };
    const SCraterRow& row = c_aRows[nSize];
    const Base::TVector2D<int> pt(c.x, c.y);
    for (int i = row.iFirst; i <= row.iLast; ++i)
    {
        const bool bEven = i % 2 == 0;
        if (i == -1 || i == 0)
        {
            m_nPlotChance = std::abs(i) + row.nInnerChance;
            const bool bRim = i == 0 && nSize != 0;
            m_pPlotBrush = bRim ? &m_liftsRim : &m_liftsHill;
            m_fPlotJitter = bRim ? 0.0f : 1.0f;
            BreshCircle(pt, row.nInner + i, bEven);
        }
        m_nPlotChance = std::abs(i) + row.nOuterChance;
        m_pPlotBrush = &m_liftsSmall;
        BreshCircle(pt, row.nOuter + i, bEven);
    }
}

void CCraterGenerator::GenerateCraterTerrain(Morvel::IHeightmap& heightmap)
{
    const int cTiles = Game::g_cMapTileCount;
    for (int i = 0; i < cTiles; ++i)
    {
        if (i % 2 == 1)
            StampGuarded(STileIndex(i), m_liftsHill, -1.0f, -1.0f);
        else
            StampGuarded(STileIndex(i), m_liftsHill, 6.0f, i % 4 == 0 ? -1.0f : 3.0f);
        StampGuarded(STileIndex(i), m_liftsSmall, -1.0f, 3.0f);
    }
    StampBorders();
    m_nPlotMode = 1;
    const Base::TBlob<STilePos> aPlayers(m_pOrograph->GetPlayerPositions());
    for (int i = 0; i < aPlayers.Size(); ++i)
        if (aPlayers[i].IsOnMap())
            DrawCrater(aPlayers[i], 2);
    const Base::TStack<STilePos> aSpots(m_pOrograph->GetExpansionPositions());
    for (int j = 0; j < aSpots.Count(); ++j)
        DrawCrater(aSpots[j], j % 2);
    OpenStarts(heightmap);
}

// The stamps are steep each on its own and the fill, the craters and the border cover nearly
// the whole map, so they close the starts in. Every start gets level ground, and a level lane
// joins it to the next start round the map's centre, all at the starts' mean height; the volcano's
// lanes go round the cone. Draws nothing.
void CCraterGenerator::OpenStarts(Morvel::IHeightmap& heightmap)
{
    struct SStart
    {
        float fAngle;
        int x, y;
    };
    const float cx = float(heightmap.GetWidth() / 2);
    const float cy = float(heightmap.GetHeight() / 2);
    std::vector<SStart> aStarts;
    float fLevel = 0.0f;
    const Base::TBlob<STilePos>& aPlayers = m_pOrograph->GetPlayerPositions();
    for (int i = 0; i < aPlayers.Size(); ++i)
    {
        if (!aPlayers[i].IsOnMap())
            continue;
        const SPos pos = aPlayers[i].ToPos();
        const int x = int(pos.x * m_fSampleWidth / m_posExtent.x);
        const int y = int(pos.y * m_fSampleHeight / m_posExtent.y);
        aStarts.push_back({std::atan2(float(y) - cy, float(x) - cx), x, y});
        fLevel += heightmap.GetHeightAt(x, y);
    }
    if (aStarts.empty())
        return;
    fLevel /= float(aStarts.size());
    std::stable_sort(aStarts.begin(), aStarts.end(),
                     [](const SStart& a, const SStart& b) { return a.fAngle < b.fAngle; });

    constexpr float c_fLaneInner = 3.0f;
    constexpr float c_fLaneOuter = 6.0f;
    // Room for the start's huts, sites and piles: the floor inside a start's crater.
    constexpr float c_fStartInner = 14.0f;
    constexpr float c_fStartOuter = 18.0f;
    // The volcano's lanes: round the cone, clear of its stamps, and on the map.
    const float fRing = std::min(1.15f * m_fConeRadius + 10.0f, std::min(cx, cy) - 6.0f);
    const size_t cLanes = aStarts.size() == 2 ? 1 : aStarts.size() == 1 ? 0 : aStarts.size();
    for (size_t i = 0; i < cLanes; ++i)
    {
        const SStart& a = aStarts[i];
        const SStart& b = aStarts[(i + 1) % aStarts.size()];
        std::vector<std::pair<int, int>> aPoints = {{a.x, a.y}};
        if (m_bVolcano)
        {
            float fEnd = b.fAngle;
            while (fEnd <= a.fAngle)
                fEnd += 2.0f * Base::c_fPi;
            const int cSteps = std::max(1, int((fEnd - a.fAngle) * fRing / 6.0f));
            for (int k = 0; k <= cSteps; ++k)
            {
                const float t = a.fAngle + (fEnd - a.fAngle) * float(k) / float(cSteps);
                aPoints.push_back({int(cx + std::cos(t) * fRing), int(cy + std::sin(t) * fRing)});
            }
        }
        aPoints.push_back({b.x, b.y});
        for (size_t k = 0; k + 1 < aPoints.size(); ++k)
            LevelStroke(heightmap, aPoints[k].first, aPoints[k].second, aPoints[k + 1].first, aPoints[k + 1].second,
                        c_fLaneInner, c_fLaneOuter, fLevel);
    }
    for (const SStart& start : aStarts)
        LevelDisc(heightmap, start.x, start.y, c_fStartInner, c_fStartOuter, fLevel);
}

void CCraterGenerator::GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings&,
                                           const IGameOrograph&)
{
    LoadBrushes();
    StoreExtent();
    if (!m_bVolcano)
    {
        m_fSampleWidth = float(pHeightmap->GetWidth());
        m_fSampleHeight = float(pHeightmap->GetHeight());
    }
    CollectObjectPositions();
    if (m_bVolcano)
        GenerateVolcanoTerrain(*pHeightmap);
    else
        GenerateCraterTerrain(*pHeightmap);
    ClearBrushes();
    DestroyTempMapObjs();
}

// ---- after the terrain ----

void CCraterGenerator::PlaceCraterResources(IGameOrograph& orograph)
{
    Game::SStartResourceParams start;
    start.fSiteDistance = 7.0f;
    start.fHutMinDistance = 7.0f;
    start.fHutFactor = 1.0f;
    start.bPathCheck = true;
    orograph.PlaceStartResources(start);
    for (int i = 0; i < m_aCraters.Count(); ++i)
        orograph.AddCallerExpansion(m_aCraters[i]);
    Game::SExpansionParams fields;
    fields.fSiteMinDistance = 12.0f;
    fields.fHutMinDistance = 10.0f;
    fields.fSiteCountFactor = 0.55f;
    fields.fPileCountFactor = 0.4f;
    fields.bPathCheck = true;
    fields.fSpread = 0.65f;
    fields.cHutGroups = 3;
    orograph.PlaceCallerExpansions(fields);
    orograph.MultiplyPiles(8);
    orograph.FinishPlacement();
}

void CCraterGenerator::PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const Game::SGameSettings& gs,
                                                IGameOrograph& orograph)
{
    if (m_bVolcano)
        PlaceVolcanoHuts(gs, orograph);
    else
        PlaceCraterResources(orograph);
}

IOrographerator* CreateCratersTypeTerrainGenerator()
{
    return new CGenMapCratersImpl();
}

} // namespace Orograph

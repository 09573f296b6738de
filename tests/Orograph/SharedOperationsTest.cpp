// The operations every generator shares: the super-toxic search, the flatness pass and the
// players' placement order.
#include "OrographTestSupport.h"

#include "Orograph/GeneratorHelpers.h"
#include "Orograph/Orographerator.h"
#include "outside/Base/Random.h"
#include "outside/GFX/MapGeneration.h"
#include "outside/Morvel/Morvel.h"
#include "outside/Util/RegionMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Game;
using OrographTest::CTestGame;
using OrographTest::SGameSpec;

namespace
{

// Every tile of the map open; path distances as the test says (straight by default).
class CFakePaths final : public Util::IShortestPathManager
{
public:
    void CarveUpMapIntoRegions() override {}
    int GetRegion(const Util::STilePos& t) const override
    {
        return t.x >= 0 && t.y >= 0 && t.x < g_nMapTileWidth && t.y < g_nMapTileHeight ? 0 : -1;
    }
    int GetRegionCount() const override { return 1; }
    bool IsReachable(const Util::STilePos&, const Util::STilePos&) const override { return true; }
    bool IsHighLevelRecommended(const Util::STilePos&, Util::STilePos&, float) const override { return false; }
    bool GetWaypoints(const Util::STilePos&, const Util::STilePos&, Base::TStack<Base::TVector2D<int>>&) const override
    {
        return true;
    }
    float GetApproxPathDistance(const Util::STilePos& a, const Util::STilePos& b) const override
    {
        ++m_cQueries;
        const float fStraight = std::sqrt(float((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
        return m_pfnPath ? m_pfnPath(a, fStraight) : fStraight;
    }
    void Release() override {}
    void SetReferenceUnit(void*) override {}
    void PrepareCarving() override {}
    void FinishCarving() override {}
    void LinkWarpGates() override {}

    std::function<float(const Util::STilePos& from, float fStraight)> m_pfnPath;
    mutable int m_cQueries = 0;
};

CFakePaths* s_pPaths = nullptr;

// A generator whose stage the test sets.
class CStagedGenerator final : public Orograph::IOrographerator
{
public:
    void SetStage(int nStage) { m_stage = nStage; }

protected:
    void GenerateTerrainImpl(Morvel::IHeightmap*, const SGameSettings&, const IGameOrograph&) override {}
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap*, const SGameSettings&, IGameOrograph&) override {}
};

// Two players on a 128 map, starts at (40, 64) and (88, 64), paths from the fake.
class SuperToxicSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pGame = std::make_unique<CTestGame>(SGameSpec{}, nullptr);
        s_pPaths = &m_paths;
        OrographHooks().pfnCreateShortestPathManager = [] { return static_cast<Util::IShortestPathManager*>(s_pPaths); };
        CTestGame::Player(0)->SetStartTile(STileIndex(STilePos(40, 64)));
        CTestGame::Player(1)->SetStartTile(STileIndex(STilePos(88, 64)));
    }
    void TearDown() override
    {
        m_pGame.reset();
        s_pPaths = nullptr;
    }
    float Score(const SPos& pos, const Base::TStack<SPos>& aSites, bool bBias = false)
    {
        return m_gen.ScoreSuperToxicCandidate(pos, aSites, TheOrograph(), bBias);
    }

    CFakePaths m_paths;
    std::unique_ptr<CTestGame> m_pGame;
    CStagedGenerator m_gen;
    Base::TStack<SPos> m_aNoSites;
};

TEST_F(SuperToxicSearch, ScoresAndRejections)
{
    // 24 from each start: 3 + 3, teams in balance.
    const SPos c(64.5f, 64.5f);
    EXPECT_FLOAT_EQ(Score(c, m_aNoSites), 6.0f);

    Base::TStack<SPos> aSites;
    aSites.Add(SPos(c.x, c.y - 20.0f));
    EXPECT_EQ(Score(c, aSites), -1.0f);
    aSites[0] = SPos(c.x, c.y - 20.5f);
    EXPECT_FLOAT_EQ(Score(c, aSites), 36.0f);

    // 11 from a start, or no path from one start: rejected whatever the other start says.
    EXPECT_EQ(Score(SPos(51.5f, 64.5f), m_aNoSites), -1.0f);
    m_paths.m_pfnPath = [](const Util::STilePos& from, float f) { return from.x == 88 ? -1.0f : f; };
    EXPECT_EQ(Score(c, m_aNoSites), -1.0f);
    // The second team has nobody within 80 (the path and the straight distance averaged): weight 0.
    m_paths.m_pfnPath = [](const Util::STilePos& from, float f) { return from.x == 88 ? 200.0f : f; };
    EXPECT_EQ(Score(c, m_aNoSites), -1.0f);
    m_paths.m_pfnPath = nullptr;

    // Centre bias at 7 from the centre: 5 x 7 / 64 - 5 added, never below 0.
    const SPos nearCentre(71.0f, 64.0f);
    const float fPlain = Score(nearCentre, m_aNoSites);
    ASSERT_GT(fPlain, 0.0f);
    EXPECT_FLOAT_EQ(Score(nearCentre, m_aNoSites, true), std::max(fPlain + 5.0f * 7.0f / 64.0f - 5.0f, 0.0f));
    EXPECT_GE(Score(SPos(64.0f, 64.0f), m_aNoSites, true), 0.0f);
}

TEST_F(SuperToxicSearch, PicksTheEarliestOfEqualScoresAndStopsWhenNothingQualifies)
{
    Base::TStack<SPos> aCandidates;
    aCandidates.Add(SPos(64.5f, 60.5f));
    aCandidates.Add(SPos(64.5f, 68.5f));
    Base::TStack<SPos> aSites;
    m_gen.FindGoodPlacesForSuperToxicSites(aSites, TheOrograph(), aCandidates, 0, true);
    EXPECT_EQ(aSites.Count(), 0);
    EXPECT_EQ(m_paths.m_cQueries, 0);

    // The two are mirror images: equal scores, the first wins; the second is within 20 of it.
    m_gen.FindGoodPlacesForSuperToxicSites(aSites, TheOrograph(), aCandidates, 2, false);
    ASSERT_EQ(aSites.Count(), 1);
    EXPECT_EQ(aSites[0], aCandidates[0]);

    // Everything rejected in the first pick: nothing appended, no second pick.
    Base::TStack<SPos> aNear;
    aNear.Add(SPos(41.5f, 64.5f));
    aSites.RemoveAll();
    m_paths.m_cQueries = 0;
    m_gen.FindGoodPlacesForSuperToxicSites(aSites, TheOrograph(), aNear, 3, true);
    EXPECT_EQ(aSites.Count(), 0);
    EXPECT_EQ(m_paths.m_cQueries, 1);
}

// The cells tell whether a position lies within a distance exactly as the closest distance does:
// near and far, at a cell's edges, on the map's border and for positions off the map.
TEST(PositionCells, AnswerAsTheClosestDistance)
{
    CTestGame game(SGameSpec{}, nullptr);
    Base::TStack<SPos> aPositions;
    for (const SPos& pos : {SPos(7.99f, 8.0f), SPos(8.0f, 7.5f), SPos(40.25f, 3.5f), SPos(-3.0f, 60.0f),
                            SPos(127.9f, 127.9f), SPos(135.0f, -2.0f), SPos(64.5f, 64.5f)})
        aPositions.Add(pos);
    Orograph::CPositionCells cells;
    cells.Collect(aPositions);
    Orograph::CPositionCells none;
    none.Collect(Base::TStack<SPos>());
    Base::CRandomNumberGenerator rng(5);
    for (int i = 0; i < 4000; ++i)
    {
        const SPos pos(rng.Random(128.0f), rng.Random(128.0f));
        const float fDist = rng.Random(20.0f);
        EXPECT_EQ(cells.IsAnyWithin(pos, fDist), Orograph::DistToClosest(pos, aPositions) <= fDist)
            << pos.x << ", " << pos.y << " within " << fDist;
        EXPECT_FALSE(none.IsAnyWithin(pos, fDist));
    }
    // A distance reached exactly counts.
    EXPECT_TRUE(cells.IsAnyWithin(SPos(64.5f, 70.5f), 6.0f));
    EXPECT_FALSE(cells.IsAnyWithin(SPos(64.5f, 70.5f), 5.99f));
}

// The collected distances answer exactly as the map's circle walk over a generated map (bases,
// huts, sites and piles, some lying off their tiles): at every reach, near the border and off it;
// asked to look no farther than a distance (as far as the reach less a little, too), as the walk
// for the objects nearer than that.
TEST(MapObjDistances, AnswerAsTheMapsCircleWalk)
{
    CTestGame game(SGameSpec{SGameSettings::MT_TWISTED_VALLEYS, 128, 2, 4, 4, false, 7, {}},
                   [](const SGameSettings& gs, IGameOrograph& orograph)
                   { GFX::GenerateMap(*Orograph_GetExports(), gs, orograph)->Release(); });
    const Orograph::CMapObjDistances distances;
    Base::CRandomNumberGenerator rng(11);
    int cFound = 0, cCutOff = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const SPos pos(rng.Random(140.0f) - 6.0f, rng.Random(140.0f) - 6.0f);
        const int nReach = 1 + int(rng.Random(60.0f));
        const float d = Orograph::DistToClosestMapObj(pos, nReach);
        EXPECT_EQ(distances.DistToClosest(pos, nReach), d) << pos.x << ", " << pos.y << " reach " << nReach;
        const float fFarEnough = rng.Random(40.0f);
        EXPECT_EQ(distances.DistToClosest(pos, nReach, fFarEnough), d < fFarEnough ? d : 1e12f)
            << pos.x << ", " << pos.y << " reach " << nReach << " looking to " << fFarEnough;
        // Looking nearly as far as the reach: the objects the square or the circle leave out lie
        // beyond what counts, so the square's and circle's tests are left out.
        const float fNearlyReach = float(nReach) - 2.0f;
        if (fNearlyReach > 0.0f)
        {
            EXPECT_EQ(distances.DistToClosest(pos, nReach, fNearlyReach), d < fNearlyReach ? d : 1e12f)
                << pos.x << ", " << pos.y << " reach " << nReach << " looking to " << fNearlyReach;
        }
        cFound += d < 1e12f ? 1 : 0;
        cCutOff += d < 1e12f && d >= fFarEnough ? 1 : 0;
    }
    // Every answer occurs: objects in reach, none, and objects in reach but too far to count.
    EXPECT_GT(cFound, 300);
    EXPECT_LT(cFound, 2900);
    EXPECT_GT(cCutOff, 100);
}

// The nearest tiles are every tile's least square distance to a tile holding an object's
// position, and the rounded-up answers are DistToClosest's rounded up to the edges, whether the
// nearest tile tells them or the objects are looked up: at edges of every spacing, looking near and
// far, at tile centres (as the terrain stamps ask) and anywhere.
TEST(MapObjDistances, RoundedUpAnswersAsTheWalkRoundedUp)
{
    CTestGame game(SGameSpec{SGameSettings::MT_TWISTED_VALLEYS, 128, 2, 4, 4, false, 7, {}},
                   [](const SGameSettings& gs, IGameOrograph& orograph)
                   { GFX::GenerateMap(*Orograph_GetExports(), gs, orograph)->Release(); });
    const Orograph::CMapObjDistances distances(true);
    const Orograph::CMapObjDistances plain;
    Base::TStack<SPos> aPositions;
    Orograph::CollectMapObjPositions(aPositions);
    ASSERT_GT(aPositions.Count(), 50);
    for (int y = 0; y < g_nMapTileHeight; ++y)
        for (int x = 0; x < g_nMapTileWidth; ++x)
        {
            int nLeast = 1 << 30;
            for (int i = 0; i < aPositions.Count(); ++i)
            {
                const int dx = int(std::floor(aPositions[i].x)) - x;
                const int dy = int(std::floor(aPositions[i].y)) - y;
                nLeast = std::min(nLeast, dx * dx + dy * dy);
            }
            // Exact as far as asked; beyond, only known to be farther.
            for (const int nWithin : {Orograph::CMapObjDistances::c_nMostTilesAway, 1 + (x * 7 + y) % 20})
            {
                const int nFound = distances.NearestTileSquared(x, y, nWithin);
                if (nLeast <= nWithin * nWithin)
                    ASSERT_EQ(nFound, nLeast) << x << ", " << y << " within " << nWithin;
                else
                    ASSERT_GT(nFound, nWithin * nWithin) << x << ", " << y << " within " << nWithin;
            }
        }
    EXPECT_EQ(plain.NearestTileSquared(3, 4, 10), -1);
    EXPECT_EQ(distances.NearestTileSquared(-1, 4, 10), -1);

    Base::CRandomNumberGenerator rng(17);
    int cEdgeAnswers = 0;
    for (int i = 0; i < 6000; ++i)
    {
        const bool bCentre = i % 2 == 0;
        const SPos pos = bCentre ? SPos(float(rng.Random(128)) + 0.5f, float(rng.Random(128)) + 0.5f)
                                 : SPos(rng.Random(140.0f) - 6.0f, rng.Random(140.0f) - 6.0f);
        const float fRadius = 1.0f + rng.Random(9.0f);
        const float afEdges[3] = {fRadius, fRadius * 2.0f, fRadius * 4.0f};
        const int nReach = int(std::floor(fRadius * 4.0f)) + 1 + rng.Random(12);
        const float fFarEnough = i % 3 == 0 ? 1e12f : 1.0f + rng.Random(fRadius * 5.0f);
        const float fWanted = Orograph::CMapObjDistances::RoundUpToEdge(
            distances.DistToClosest(pos, nReach, fFarEnough), afEdges, 3);
        EXPECT_EQ(distances.DistToClosestRoundedUp(pos, nReach, fFarEnough, afEdges, 3), fWanted)
            << pos.x << ", " << pos.y << " reach " << nReach << " radius " << fRadius << " to " << fFarEnough;
        EXPECT_EQ(plain.DistToClosestRoundedUp(pos, nReach, fFarEnough, afEdges, 3), fWanted);
        cEdgeAnswers += fWanted < 1e12f ? 1 : 0;
    }
    // Both kinds of answer occur often: an edge, and none.
    EXPECT_GT(cEdgeAnswers, 1000);
    EXPECT_LT(cEdgeAnswers, 5000);
}

// A map without objects: every tile far from any, every answer none.
TEST(MapObjDistances, RoundedUpOnAnEmptyMapIsNone)
{
    CTestGame game(SGameSpec{}, nullptr);
    const Orograph::CMapObjDistances distances(true);
    EXPECT_GT(distances.NearestTileSquared(0, 0, 30), 30 * 30);
    const float afEdges[2] = {2.0f, 5.0f};
    EXPECT_EQ(distances.DistToClosestRoundedUp(SPos(10.5f, 10.5f), 20, 1e12f, afEdges, 2), 1e12f);
    EXPECT_EQ(Orograph::CMapObjDistances::RoundUpToEdge(2.0f, afEdges, 2), 2.0f);
    EXPECT_EQ(Orograph::CMapObjDistances::RoundUpToEdge(2.01f, afEdges, 2), 5.0f);
    EXPECT_EQ(Orograph::CMapObjDistances::RoundUpToEdge(5.01f, afEdges, 2), 1e12f);
}

TEST(FlatnessPass, EvenTilesOnlySteepInTheBandEasedBelowTheStraight)
{
    CTestGame game(SGameSpec{}, nullptr);
    struct SCase
    {
        int iTile;
        float fAltitude;
        float fFlatness;
        float fAfter;
    };
    const SCase aCases[] = {
        {0, 2.5f, 1.0f, 0.8f},   // in the band: steep
        {2, 2.0f, 0.7f, 0.7f},   // in the band, already steeper: written unchanged
        {4, 0.0f, 0.94f, 0.94f * 0.95f},
        {6, 0.0f, 0.95f, 0.95f}, // outside 0.89 .. 0.95: left
        {8, 3.5f, 0.89f, 0.89f * 0.95f},
        {1, 2.5f, 1.0f, 1.0f},   // odd: never touched
        {3, 0.0f, 0.94f, 0.94f},
    };
    for (const SCase& c : aCases)
    {
        CGameTile* pTile = g_pMap->GetGameTile(STileIndex(c.iTile));
        pTile->SetAltitude(c.fAltitude);
        pTile->SetFlatness(c.fFlatness);
    }
    CStagedGenerator gen;
    {
        OrographTest::CAsserts asserts;
        gen.SetStage(Orograph::GS_PRE_TERRAIN);
        gen.AdjustTileFlatness(10.0f, 11.0f);
        ASSERT_EQ(asserts.Failures().size(), 1u);
        EXPECT_EQ(asserts.Failures()[0], "m_stage >= GS_TERRAIN_GEN");
        // The pass still ran: undo the easing it did.
        for (const SCase& c : aCases)
            g_pMap->GetGameTile(STileIndex(c.iTile))->SetFlatness(c.fFlatness);
    }
    gen.SetStage(Orograph::GS_POST_TERRAIN);
    const float fSumBefore = CGameTile::GetSlopeSum();
    gen.AdjustTileFlatness(2.0f, 3.0f);
    for (const SCase& c : aCases)
        EXPECT_FLOAT_EQ(g_pMap->GetGameTile(STileIndex(c.iTile))->GetFlatness(), c.fAfter) << "tile " << c.iTile;
    // Written through the setter, which sums what it stores.
    EXPECT_GT(CGameTile::GetSlopeSum(), fSumBefore);
}

std::vector<int> Ids(const Base::TList<IGamePlayer>& a)
{
    std::vector<int> an;
    for (int i = 0; i < a.Count(); ++i)
        an.push_back(a[i]->GetId());
    return an;
}

TEST(PlacementOrder, BiggerTeamsFirstEachByRatingThenInterleaved)
{
    // Teams of 3, 3 and 2: players 1 4 7, 2 5 8, 3 6.
    SGameSpec spec;
    spec.cPlayers = 8;
    spec.cTeams = 3;
    spec.afRatings = {0.1f, 0.2f, 0.3f, 0.9f, 0.8f, 0.7f, 0.5f, 0.5f};
    CTestGame game(spec, nullptr);
    CStagedGenerator gen;
    Base::TList<IGamePlayer> aOrder;
    gen.GetPlayersInPlacementOrder(aOrder, false);
    // Equal ratings (5 and 8 do not tie; 7 and 8 are on different teams) keep the team's order.
    EXPECT_EQ(Ids(aOrder), (std::vector<int>{4, 7, 1, 5, 8, 2, 6, 3}));

    // Mixing draws one seed; every team is interleaved with a generator of that seed.
    Base::CRandomNumberGenerator copy = CGame::RandNumGen();
    aOrder.RemoveAll();
    gen.GetPlayersInPlacementOrder(aOrder, true);
    copy.Random(10000);
    EXPECT_EQ(copy, CGame::RandNumGen());
    // Three a team: alternate, best, worst, middle.
    EXPECT_EQ(Ids(aOrder), (std::vector<int>{4, 1, 7, 5, 2, 8, 6, 3}));

    // Five: first, last, a random one of the middle three, then first and last of the rest.
    Base::TList<IGamePlayer> aFive;
    for (int i = 0; i < 5; ++i)
        aFive.Add(CTestGame::Player(i));
    Base::CRandomNumberGenerator rng(42);
    Base::CRandomNumberGenerator expect(42);
    const int iMiddle = 1 + expect.Random(3);
    Orograph::IOrographerator::InterleavePlayersByRating(aFive, rng);
    std::vector<int> anRest;
    for (int i = 1; i <= 3; ++i)
        if (i != iMiddle)
            anRest.push_back(i + 1);
    EXPECT_EQ(Ids(aFive), (std::vector<int>{1, 5, iMiddle + 1, anRest[0], anRest[1]}));
    EXPECT_EQ(rng, expect);
}

} // namespace

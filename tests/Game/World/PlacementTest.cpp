/*
 * Tests how sites, huts, piles and expansions are placed on a small map through the global
 * orograph, and how the tile list that links a new structure to a pipe is built. The tests share
 * global state: the game settings, the balance tables, the orograph and the game's random number
 * generator. The fixture saves or resets these before a test and puts the settings and tables back
 * afterwards. The placement tests set two player starts, run an operation and then count or locate
 * the resulting objects. Three of them copy the generator first and repeat its draws by hand, so a
 * changed order of draws shows up as a wrong tile.
 */
#include "Game/World/Placement.h"
#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/SceneryStructure.h"
#include "Game/Structures/SitePlanTiles.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "WorldTestSupport.h"

#include <cstring>
#include <set>
#include <utility>

using namespace Game;

namespace
{

// Gathers the objects into a fresh list on each call, so the count reflects the map at that moment
// and can be compared before and after an operation.
int CountOfType(MO_TYPE type)
{
    Base::TList<CMapObj> a;
    CollectMapObjsOfType(type, a);
    return a.Count();
}

class PlacementTest : public WorldTest::CWorldFixture
{
protected:
    // The tests rely on this side: starts such as (58, 58) must lie on the map, and the gas site
    // test draws its coordinates from 64.
    int MapSide() const override { return 64; }

    // The order matters. The old settings are copied before they are changed, the two player
    // records exist before the base fixture runs, and the tables are saved before a test can
    // overwrite them. The seed comes last, so each test body starts from the same generator state.
    void SetUp() override
    {
        // The settings hold one record per player before the players attach to them.
        m_savedSettings = g_gsGameSettings;
        g_gsGameSettings.aPlayers.RemoveAll();
        g_gsGameSettings.aPlayers.AddMultiple(2, SGameSettings::SPlayer());
        g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
        CWorldFixture::SetUp();
        ResetTileAvailabilityHooks();
        ResetOrographHooks();
        CopyTables(false);
        TheOrograph().Clear();
        TheOrograph().OnGameCreated();
        // The zero weight goes in first and the City weight second, so that City's weight of 1 is
        // the one left standing.
        IGameGrunk::SetRandomAreaGrunkTypeWeight(-1, 0.0f);
        IGameGrunk::SetRandomAreaGrunkTypeWeight(IGameGrunk::TT_CITY, 1.0f);
        IGameGrunk::SetLargeCountForGrunkArea(-1, 0, 0, 0);
        CGame::RandNumGen().SetSeed(1234);
    }

    // Undoes SetUp roughly in reverse. The settings are restored only after the base fixture is
    // torn down, because its players are attached to the records in them.
    void TearDown() override
    {
        TheOrograph().Clear();
        ResetOrographHooks();
        g_pfnFindNearestStartPlayer = nullptr;
        ResetTileAvailabilityHooks();
        PileHooks() = SPileHooks();
        CopyTables(true);
        CWorldFixture::TearDown();
        g_gsGameSettings = m_savedSettings;
    }

    // Player starts at the two given tiles, recorded as the start-tile setter would.
    void SetStarts(const STilePos& a, const STilePos& b)
    {
        // The start is held twice, by the player as a tile index and by the orograph as a
        // position. Both must be set, or the two would disagree about where the player begins.
        m_pPlayer1->SetStartTile(STileIndex(a));
        TheOrograph().SetPlayerPos(m_pPlayer1, a);
        m_pPlayer2->SetStartTile(STileIndex(b));
        TheOrograph().SetPlayerPos(m_pPlayer2, b);
    }

    // Walls on every tile but the given ones: nothing else may be placed there.
    void WallOffAllBut(const std::set<std::pair<int, int>>& aOpen)
    {
        // Must run after older objects are destroyed and before the placement under test. With two
        // open 3 by 3 squares it builds 64 * 64 - 18 = 4078 walls.
        for (int x = 0; x < MapSide(); ++x)
            for (int y = 0; y < MapSide(); ++y)
                if (!aOpen.count({x, y}))
                    WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(x, y), m_pNeutralPlayer);
    }

    // Saves the start-resource tables of the balance, or restores them.
    void CopyTables(bool bRestore)
    {
        // Each entry points to the first row of a table of 2 rows by 3 columns. The copy size
        // below is therefore taken from the saved array, since sizeof on an entry here would give
        // only the size of a pointer.
        int(*aapTables[5])[3] = {g_balance.m_aaBaseSitesGas, g_balance.m_aaBaseSitesMetal,
                                 g_balance.m_aaBaseSitesToxic, g_balance.m_aaBaseHutCount,
                                 g_balance.m_aaBaseGrunkCount};
        for (int i = 0; i < 5; ++i)
            if (bRestore)
                std::memcpy(aapTables[i], m_aaSavedTables[i], sizeof(m_aaSavedTables[i]));
            else
                std::memcpy(m_aaSavedTables[i], aapTables[i], sizeof(m_aaSavedTables[i]));
    }
    // The first index follows the order of the table list in CopyTables; saving and restoring both
    // go through that list, so they cannot get out of step.
    int m_aaSavedTables[5][2][3] = {};
    SGameSettings m_savedSettings;
};

TEST_F(PlacementTest, OperationsPlaceTheCountsAsked)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    COrograph& o = TheOrograph();
    // Couples an operation with its return value and with the number of objects of one type it
    // leaves. The two differ when an operation places several types: two metal sites and one other
    // site return 3 but count 2. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    struct SCase
    {
        const char* pszName;
        int (*pfnRun)(COrograph&);
        int nResult;
        MO_TYPE type;
        int cObjects;
    };
    const SCase aCases[] = {
        {"sites", [](COrograph& g) { return g.PlaceSites(2, 1, 32, 32, 0.0f, false, false); }, 3,
         MO_PRECIOUS_METAL_SITE, 2},
        {"site counts", [](COrograph& g) { return g.PlaceSiteCounts(2, 0, 1, 32, 32, 0.0f, false, true); }, 3,
         MO_GAS_SITE, 2},
        {"each kind", [](COrograph& g) { return g.PlaceSiteOfEachKind(32, 32, 0.0f, false, false); }, 4,
         MO_SUPER_TOXIC_SITE, 1},
        {"random sites",
         [](COrograph& g) { return g.PlaceRandomSites(3, 32, 32, 0.0f, false, false, false); }, 3, MO_UNKNOWN,
         0},
        {"huts", [](COrograph& g) { return g.PlaceHuts(4, 32, 32, 0.0f, false, false, true); }, 4, MO_HUT, 4},
        {"no huts", [](COrograph& g) { return g.PlaceHuts(0, 32, 32, 0.0f, false, false, false); }, 0, MO_HUT,
         0},
        {"pile cluster", [](COrograph& g) { return g.PlacePileCluster(6, 32, 32, false, 3.0f, -1); }, 6,
         MO_GRUNK_RESOURCE, 6},
        {"no piles", [](COrograph& g) { return g.PlacePileCluster(0, 32, 32, false, 3.0f, -1); }, 0,
         MO_GRUNK_RESOURCE, 0},
        // Gas sites count positions, placed or not.
        {"gas sites", [](COrograph& g) { return g.PlaceRandomGasSites(3, 0.0f); }, 3, MO_UNKNOWN, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        // Empties the map so that counts do not add up across cases. The orograph is not cleared,
        // so the starts set above stay valid.
        DestroyAllMapObjs();
        EXPECT_EQ(c.pfnRun(o), c.nResult);
        // MO_UNKNOWN marks cases where only the return value is checked, because the kind of site
        // is random or the count does not tell what was placed.
        if (c.type != MO_UNKNOWN)
        {
            EXPECT_EQ(CountOfType(c.type), c.cObjects);
        }
    }

    DestroyAllMapObjs();
    // Each group brings one hut and one gas site, so two groups give two of both.
    o.PlaceHutGroups(2, 32, 32, 0.0f, false, false, false);
    EXPECT_EQ(CountOfType(MO_HUT), 2);
    EXPECT_EQ(CountOfType(MO_GAS_SITE), 2);

    DestroyAllMapObjs();
    o.PlacePileCluster(5, 32, 32, false, 3.0f, IGameGrunk::TT_CAR);
    // Multiplying by 3 turns 5 piles into 15. The loop below checks that the added piles keep the
    // kind of the cluster they grew from.
    o.MultiplyPiles(3);
    EXPECT_EQ(CountOfType(MO_GRUNK_RESOURCE), 15);
    Base::TList<CMapObj> aPiles;
    CollectMapObjsOfType(MO_GRUNK_RESOURCE, aPiles);
    for (int i = 0; i < aPiles.Count(); ++i)
        EXPECT_EQ(GetGrunk(aPiles[i])->GetGrunkType(), IGameGrunk::TT_CAR);
}

TEST_F(PlacementTest, PileClusterDrawsRowThenColumnForEveryAttempt)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    // This is a copy, taken before the placement, so that the replay starts from the same state
    // without advancing the game's own generator.
    Base::CRandomNumberGenerator rng = CGame::RandNumGen();
    ASSERT_EQ(TheOrograph().PlacePileCluster(4, 30, 20, false, 2.0f, IGameGrunk::TT_MILITARY), 4);

    // Replays the draws: a candidate already holding a pile is refused and drawn again.
    std::set<std::pair<int, int>> aExpected;
    // The set drops duplicates, so a repeated tile uses up two draws without bringing the loop
    // nearer its end, just as a refused candidate does.
    while (aExpected.size() < 4)
    {
        // The row must be drawn before the column, or the expected tiles would be mirrored. The
        // range 5 is 2 * 2 + 1 for radius 2, and subtracting 2 centres it: draws of 2 and 2 give
        // the cluster centre (30, 20).
        const int dy = rng.RandomNormal(5) - 2;
        const int dx = rng.RandomNormal(5) - 2;
        aExpected.insert({30 + dx, 20 + dy});
    }
    std::set<std::pair<int, int>> aPlaced;
    Base::TList<CMapObj> aPiles;
    CollectMapObjsOfType(MO_GRUNK_RESOURCE, aPiles);
    for (int i = 0; i < aPiles.Count(); ++i)
        aPlaced.insert({aPiles[i]->GetTilePos().x, aPiles[i]->GetTilePos().y});
    EXPECT_EQ(aPlaced, aExpected);
    // Equal generators show that the placement took no draws beyond the replayed ones, which
    // matching positions alone would not prove.
    EXPECT_TRUE(rng == CGame::RandNumGen());

    const COrograph& o = TheOrograph();
    // The cluster is recorded once by its centre, not once per pile, both in the list for its kind
    // and in the common list.
    ASSERT_EQ(o.GetClusterList(IGameGrunk::TT_MILITARY).Count(), 1);
    EXPECT_EQ(o.GetClusterList(IGameGrunk::TT_MILITARY)[0], STileIndex(STilePos(30, 20)));
    EXPECT_EQ(o.GetGrunkClusterPos().Count(), 1);
}

TEST_F(PlacementTest, HutDrawsRowThenColumnAroundTheClippedCentre)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    Base::CRandomNumberGenerator rng = CGame::RandNumGen();
    // The centre (1, 40) is clipped to (5, 40) before the draws.
    ASSERT_EQ(TheOrograph().PlaceHuts(1, 1, 40, 0.0f, false, false, false), 1);
    // The range 41 is 2 * 20 + 1, so the hut may land up to 20 tiles from the centre on either
    // axis.
    const int dy = rng.RandomNormal(41) - 20;
    const int dx = rng.RandomNormal(41) - 20;
    STilePos expected(5 + dx, 40 + dy);
    // The hut's tile is clipped as well, with a margin of 4. From the centre (5, 40) a dx of -10
    // would give x = -5, which is off the map.
    expected.ClipFromBorder(Base::TRect<int>(4, 4, 4, 4));
    Base::TList<CMapObj> aHuts;
    CollectMapObjsOfType(MO_HUT, aHuts);
    ASSERT_EQ(aHuts.Count(), 1);
    EXPECT_EQ(aHuts[0]->GetTilePos(), expected);
    // The recorded position is the clipped centre, not the tile where the hut ended up.
    EXPECT_EQ(TheOrograph().GetHutClusterPos()[0], STileIndex(STilePos(5, 40)));
}

TEST_F(PlacementTest, PlacementStopsAtTheFirstObjectItCannotPlace)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    COrograph& o = TheOrograph();

    // A cluster of radius below 1 lands every attempt on its centre: the second pile finds no tile.
    EXPECT_EQ(o.PlacePileCluster(3, 32, 32, false, 0.9f, IGameGrunk::TT_CITY), 1);
    DestroyAllMapObjs();

    // Two open squares, whose centres alone are clear of obstructions: the gas site and one
    // precious-metal site; the toxic site is never tried.
    std::set<std::pair<int, int>> aOpen;
    for (int d = 0; d < 9; ++d)
    {
        // The remainder gives the column and the quotient the row, so nine steps fill a 3 by 3
        // square. At d = 4 they yield the centres (30, 30) and (40, 30).
        aOpen.insert({29 + d % 3, 29 + d / 3});
        aOpen.insert({39 + d % 3, 29 + d / 3});
    }
    WallOffAllBut(aOpen);
    // Asks for one gas, two metal and one toxic site, four in total. The result of 2 counts only
    // what was placed before the first failure.
    EXPECT_EQ(o.PlaceSiteCounts(1, 2, 1, 30, 30, 0.0f, false, false), 2);
    EXPECT_EQ(CountOfType(MO_GAS_SITE), 1);
    EXPECT_EQ(CountOfType(MO_PRECIOUS_METAL_SITE), 1);
    EXPECT_EQ(CountOfType(MO_TOXIC_WASTE_SITE), 0);
    DestroyAllMapObjs();

    // No hut can keep the distance to the starts: the group places neither hut nor gas site.
    o.PlaceHutGroups(3, 32, 32, 500.0f, false, false, false);
    EXPECT_EQ(CountOfType(MO_HUT), 0);
    EXPECT_EQ(CountOfType(MO_GAS_SITE), 0);
}

TEST_F(PlacementTest, StartResourcesFollowTheRaceColumns)
{
    SetStarts(STilePos(16, 32), STilePos(48, 32));
    m_pPlayer1->SetStartDirection(0.0f);
    m_pPlayer2->SetStartDirection(0.0f);
    // Piles may lie next to the start.
    TheOrograph().SetStartPileDistance(1.0f);
    // The second index is the race column. Making metal, huts and piles differ between the columns
    // lets the totals reveal a mix-up: metal is 1 and 2, huts 2 and 3, piles 4 and 6.
    for (int race = 0; race < 2; ++race)
    {
        g_balance.m_aaBaseSitesGas[0][race] = 1;
        g_balance.m_aaBaseSitesMetal[0][race] = 1 + race;
        g_balance.m_aaBaseSitesToxic[0][race] = 1;
        g_balance.m_aaBaseHutCount[0][race] = 2 + race;
        g_balance.m_aaBaseGrunkCount[0][race] = 4 + 2 * race;
    }
    SStartResourceParams params;
    params.fPileRadius = 3.0f;
    params.cExtraToxicSites = 1;
    struct SCase
    {
        int nGameType;
        int cHuts;
        int cPiles;
    };
    // Player one is human (2 huts, 4 piles), player two mutant (3 huts, 6 piles); capture the
    // flag and football place sites only.
    const SCase aCases[] = {{SGameSettings::GT_NORMAL, 5, 10},
                            {SGameSettings::GT_CAPTURE_THE_FLAG, 0, 0},
                            {SGameSettings::GT_FOOTBALL, 0, 0}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nGameType);
        DestroyAllMapObjs();
        // The tables and parameters stay the same between cases, so only the game type can explain
        // the missing huts and piles. TearDown puts the old settings back.
        g_gsGameSettings.core.nGameType = c.nGameType;
        TheOrograph().PlaceStartResources(params);
        EXPECT_EQ(CountOfType(MO_HUT), c.cHuts);
        EXPECT_EQ(CountOfType(MO_GRUNK_RESOURCE), c.cPiles);
        EXPECT_EQ(CountOfType(MO_GAS_SITE), 2);
        EXPECT_EQ(CountOfType(MO_PRECIOUS_METAL_SITE), 1 + 2);
        // Each player gets one toxic site from the table and one from cExtraToxicSites, so 2 + 2 =
        // 4.
        EXPECT_EQ(CountOfType(MO_TOXIC_WASTE_SITE), 2 + 2);
    }
}

TEST_F(PlacementTest, FinishPlacementMarksPilesNearHutsAndRaisesLargePiles)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    COrograph& o = TheOrograph();
    WorldTest::MakeObj<WorldTest::CTestObj>(MO_HUT, Ti(20, 20), m_pNeutralPlayer);
    // The two piles bracket the limit. This one is 2 and 3 tiles away from the hut, about 3.6 in a
    // straight line, and is marked; the other is 4 tiles away along one axis and keeps its kind.
    CGrunkImpl* pNear = CreateGrunkPile(Ti(22, 23), -1, IGameGrunk::TT_CAR);
    CGrunkImpl* pFar = CreateGrunkPile(Ti(24, 20), -1, IGameGrunk::TT_CAR);
    o.FinishPlacement();
    EXPECT_EQ(pNear->GetGrunkType(), IGameGrunk::TT_NEAR_HUT);
    EXPECT_EQ(pFar->GetGrunkType(), IGameGrunk::TT_CAR);
    DestroyAllMapObjs();

    // Kind City gives one small large pile per cluster; kind Car allows none.
    const int nSavedAmount = g_balance.nGrunkPileAmount;
    // Set before the cluster is placed, because the total checked at the end assumes 30 per pile:
    // a structure that takes in 2 piles must hold 60.
    g_balance.nGrunkPileAmount = 30;
    IGameGrunk::SetLargeCountForGrunkArea(IGameGrunk::TT_CITY, 1, 0, 0);
    IGameGrunk::SetLargeCountForGrunkArea(IGameGrunk::TT_CAR, -1, -1, -1);
    o.PlacePileCluster(4, 40, 40, false, 2.0f, IGameGrunk::TT_CITY);
    EXPECT_FALSE(
        o.PlaceLargePilesAround(IGameGrunk::TT_CAR, o.GetClusterList(IGameGrunk::TT_CITY), -1, -1, -1));
    // Counted before the large pile is raised, since the piles it replaces can only be found as a
    // difference.
    const int cPilesBefore = CountOfType(MO_GRUNK_RESOURCE);
    EXPECT_TRUE(o.PlaceLargePilesAround(IGameGrunk::TT_CITY, o.GetClusterList(IGameGrunk::TT_CITY), 1, 0, 0));
    Base::TList<CMapObj> aLarge;
    CollectMapObjsOfType(MO_GFX_GRUNK_STRUCTURE_SMALL, aLarge);
    ASSERT_EQ(aLarge.Count(), 1);
    // The structure took in the amounts of the piles under it.
    const int cAbsorbed = cPilesBefore - CountOfType(MO_GRUNK_RESOURCE);
    EXPECT_GE(cAbsorbed, 1);
    EXPECT_EQ(dynamic_cast<CGFXGrunkStructure*>(aLarge[0])->GetInitialAmount(), cAbsorbed * 30);
    g_balance.nGrunkPileAmount = nSavedAmount;
}

TEST_F(PlacementTest, ForcedSuperToxicSiteMakesRoomAndPutsObjectsBack)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    // Piles on every tile within 2 of the spot leave no site tile within 1.
    for (int x = 28; x <= 32; ++x)
        for (int y = 28; y <= 32; ++y)
            CreateGrunkPile(Ti(x, y), -1, IGameGrunk::TT_CITY);
    // Without force a site is still returned, but its position is left unchecked, because the
    // piles keep it from the tiles next to the spot.
    EXPECT_EQ(TheOrograph().PlaceSuperToxicSite(30, 30, false)->GetType(), MO_SUPER_TOXIC_SITE);
    DestroyAllMapObjs();
    for (int x = 28; x <= 32; ++x)
        for (int y = 28; y <= 32; ++y)
            CreateGrunkPile(Ti(x, y), -1, IGameGrunk::TT_CITY);
    // The map is rebuilt first so that the earlier site cannot interfere. With force the site must
    // stand exactly on the requested tile, in spite of the piles there.
    IGameMapObj* pSite = TheOrograph().PlaceSuperToxicSite(30, 30, true);
    ASSERT_TRUE(pSite);
    EXPECT_EQ(pSite->GetTilePos(), STilePos(30, 30));
    // Every pile went back on the map.
    Base::TList<CMapObj> aPiles;
    CollectMapObjsOfType(MO_GRUNK_RESOURCE, aPiles);
    // The count of 5 * 5 = 25 shows that no pile was destroyed; the loop then checks that none was
    // left off the map after making room.
    EXPECT_EQ(aPiles.Count(), 25);
    for (int i = 0; i < aPiles.Count(); ++i)
        EXPECT_TRUE(aPiles[i]->IsOnMap());
}

TEST_F(PlacementTest, PipeBuildListJoinsTheStructureToTheNearestPipe)
{
    // Gives the first team a vision count of 1 on every tile, so unseen ground plays no part in
    // the result.
    uint16_t* an = GetTeamVisionCounts(m_pTeam1);
    for (int i = 0; i < g_cMapTileCount; ++i)
        an[i] = 1;
    CMapObj* pBuilder = WorldTest::MakeObj<WorldTest::CTestObj>(MO_UNIT, STileIndex(-1), m_pPlayer1);
    Base::TStack<STileIndex> a;
    // The leftover entry makes the next check meaningful: the list can be empty only if the call
    // clears what it was given.
    a.Add(Ti(1, 1));
    MakePipeSitePlanBuildList(*Tile(20, 20), MO_REFINERY, pBuilder, a);
    EXPECT_TRUE(a.IsEmpty()); // no pipe within reach

    WorldTest::MakeObj<WorldTest::CTestObj>(MO_PIPE, Ti(10, 20), m_pPlayer1);
    MakePipeSitePlanBuildList(*Tile(20, 20), MO_GRUNK_RESOURCE, pBuilder, a);
    EXPECT_TRUE(a.IsEmpty()); // a pile needs no pipe

    MakePipeSitePlanBuildList(*Tile(20, 20), MO_REFINERY, pBuilder, a);
    const Base::TStack<SExtensionLayout>& aLayout = g_balance.GetStructure(MO_REFINERY).m_aExtensionLayout;
    // The line runs along row 20 from x = 20 to x = 10 with both ends included, which makes 11
    // tiles: index 0 is the structure's own tile and index 10 the pipe.
    ASSERT_GE(a.Count(), 11);
    EXPECT_EQ(a[0], Ti(20, 20));
    EXPECT_EQ(a[10], Ti(10, 20));
    // Then the footprint tiles that the line does not cross already.
    for (int i = 11; i < a.Count(); ++i)
    {
        const STilePos t(a[i]);
        bool bFootprint = false;
        for (int k = 0; k < aLayout.Count(); ++k)
            bFootprint |= t == STilePos(20 + aLayout[k].dx, 20 + aLayout[k].dy);
        EXPECT_TRUE(bFootprint);
        // The line already covers row 20, so a later tile on that row is treated as a repeat.
        EXPECT_NE(t.y, 20);
    }
}

TEST_F(PlacementTest, ScatterAndExpansionsPlaceTheirClusterCounts)
{
    SetStarts(STilePos(8, 8), STilePos(56, 56));
    COrograph& o = TheOrograph();
    // 64 x 64 tiles: m = 64, e = 3, so three pile clusters and three hut clusters at density 1.
    SScatterParams scatter;
    scatter.fPileClusterMinDistance = 10.0f;
    scatter.fHutMinDistance = 5.0f;
    scatter.fSiteMinDistance = 5.0f;
    o.ScatterNeutralResources(scatter);
    EXPECT_EQ(o.GetGrunkClusterPos().Count(), 3);
    EXPECT_EQ(o.GetHutClusterPos().Count(), 3);
    EXPECT_GT(CountOfType(MO_PRECIOUS_METAL_SITE) + CountOfType(MO_TOXIC_WASTE_SITE), 0);

    // Clearing drops the clusters recorded by the scatter, so the hut cluster count below is 2 and
    // not 3 + 2. The starts are set again before anything is placed.
    o.Clear();
    DestroyAllMapObjs();
    SetStarts(STilePos(8, 8), STilePos(56, 56));
    // An own expansion with two hut groups, two metal sites at the centre, no random sites and
    // four piles; the reserved one is never placed.
    SExpansionParams q;
    q.cHutGroups = 2;
    q.cMetalSites = 2;
    q.fSiteCountFactor = 0.0f;
    q.fPileCountFactor = 0.5f;
    q.bPathCheck = false;
    o.AddExpansion(STilePos(32, 32), q);
    o.AddReservedExpansion(STilePos(50, 20));
    o.PlaceOwnExpansions();
    EXPECT_EQ(CountOfType(MO_PRECIOUS_METAL_SITE), 2);
    EXPECT_EQ(CountOfType(MO_HUT), 2);
    EXPECT_EQ(CountOfType(MO_GAS_SITE), 2);
    EXPECT_EQ(CountOfType(MO_GRUNK_RESOURCE), 4);
    EXPECT_EQ(o.GetHutClusterPos().Count(), 2);

    // Capture the flag places no expansions outside missions.
    DestroyAllMapObjs();
    g_gsGameSettings.core.nGameType = SGameSettings::GT_CAPTURE_THE_FLAG;
    // Uses the same parameters that gave two metal sites above, so the game type alone accounts
    // for the empty map.
    o.PlaceExpansion(STilePos(32, 32), q);
    EXPECT_EQ(CountOfType(MO_PRECIOUS_METAL_SITE), 0);
}

TEST_F(PlacementTest, RandomGasSiteDrawsRowThenColumn)
{
    SetStarts(STilePos(5, 5), STilePos(58, 58));
    Base::CRandomNumberGenerator rng = CGame::RandNumGen();
    ASSERT_EQ(TheOrograph().PlaceRandomGasSites(1, 0.0f), 1);
    STilePos expected;
    // The row is drawn first here too, but over the whole map instead of around a centre. The clip
    // then applies a margin of 10, so a drawn 3 is moved inwards.
    expected.y = rng.Random(64);
    expected.x = rng.Random(64);
    expected.ClipFromBorder(Base::TRect<int>(10, 10, 10, 10));
    Base::TList<CMapObj> aSites;
    CollectMapObjsOfType(MO_GAS_SITE, aSites);
    ASSERT_EQ(aSites.Count(), 1);
    EXPECT_EQ(aSites[0]->GetTilePos(), expected);
    EXPECT_TRUE(rng == CGame::RandNumGen()); // an open tile takes no further draws
}

} // namespace

#include "Game/Combat/AbilityShots.h"
#include "Game/Combat/FireStarter.h"
#include "Game/GameHooks.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/World/Marker.h"
#include "Game/World/TilePathSummary.h"
#include "MoveTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

// The extension tile of a structure: it stands for the structure it names.
class CExtensionObj : public CTestObj
{
public:
    CMapObj* m_pStructure = nullptr;
    IGameMapObj* GetCarrierObj() const override { return m_pStructure; }
};

// A wall stone: blocks every mover, in path searches too.
class CWallStone : public MoveTest::CBlocker
{
public:
    bool IsBlockingForPathing(const SGamePathingParams*) const override { return true; }
};

bool IsMarkedTile(CGameTile* pTile, void* pData)
{
    return pTile == static_cast<CGameTile*>(pData);
}

bool IsType3(CMapObj* pObj, void*)
{
    return pObj->GetType() == MO_TYPE(3) || pObj->GetType() == MO_TYPE(9);
}

void* MatchType3(CMapObj* pObj, void*)
{
    return pObj->GetType() == MO_TYPE(3) ? pObj : nullptr;
}

void* MatchNothing(CMapObj*, void*)
{
    return nullptr;
}

// A 16 x 16 map (the border ring is never entered) with a wall across column 6 from row 1 to
// row 11, so that a mover at (3, 6) reaches the right half only round the wall's lower end.
class MapPathCostTest : public MoveTest::CMoveFixture
{
protected:
    int MapSide() const override { return 16; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        m_pMover = MakeUnit(3, 6);
        for (int y = 1; y <= 11; ++y)
            MakeObj<CWallStone>(MO_WALL, Ti(6, y), m_pNeutralPlayer);
        m_gp.tiStart = Ti(3, 6);
        m_gp.pMover = m_pMover;
        m_gp.nFlags = GPF_UNITS_DO_NOT_BLOCK;
    }
    CUnit* m_pMover = nullptr;
    SGamePathingParams m_gp;
};

TEST_F(MapPathCostTest, ClosestTileByPathGoesRoundTheWall)
{
    // (8, 6) lies nearer as the crow flies, but behind the wall; (3, 13) is open ground.
    CGameTile* pBehindWall = Tile(8, 6);
    EXPECT_EQ(pBehindWall, g_pMap->FindClosestTileByPath(&IsMarkedTile, pBehindWall, m_gp));
    // A tile inside the wall is never reached.
    EXPECT_EQ(nullptr, g_pMap->FindClosestTileByPath(&IsMarkedTile, Tile(6, 4), m_gp));
    // The border ring is never entered either.
    EXPECT_EQ(nullptr, g_pMap->FindClosestTileByPath(&IsMarkedTile, Tile(0, 6), m_gp));
}

// Placement's reachability test counts only a path that reaches the tile, not one to the nearest
// tile reached.
TEST_F(MapPathCostTest, PlacementsPathTestFailsWhenTheWallIsClosed)
{
    ASSERT_NE(nullptr, g_pfnPathExists);
    EXPECT_TRUE(g_pfnPathExists(Ti(3, 6), Ti(10, 6), 4.0f, 500));
    for (int y = 12; y <= 14; ++y)
        MakeObj<CWallStone>(MO_WALL, Ti(6, y), m_pNeutralPlayer);
    EXPECT_FALSE(g_pfnPathExists(Ti(3, 6), Ti(10, 6), 4.0f, 500));
    EXPECT_TRUE(g_pfnPathExists(Ti(3, 6), Ti(3, 13), 4.0f, 500));
}

// A tile walled in on every side is known out of reach before the search has looked far, within a
// tolerance that takes in only the walls round it; a wider one takes in open tiles, which are reached.
TEST_F(MapPathCostTest, PlacementsPathTestFailsForAWalledInTileAndNotForOneNearIt)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                MakeObj<CWallStone>(MO_WALL, Ti(3 + dx, 11 + dy), m_pNeutralPlayer);
    EXPECT_FALSE(g_pfnPathExists(Ti(3, 6), Ti(3, 11), 0.0f, 500));
    EXPECT_FALSE(g_pfnPathExists(Ti(3, 6), Ti(3, 11), 1.5f, 500));
    EXPECT_TRUE(g_pfnPathExists(Ti(3, 6), Ti(3, 11), 2.0f, 500));
}

TEST_F(MapPathCostTest, CollectedObjectsComeInPathCostOrderWithPinnedCosts)
{
    // Three objects: just left of the wall, behind it, and far below the mover.
    MakeObj<CTestObj>(MO_TYPE(3), Ti(5, 6), m_pNeutralPlayer);
    MakeObj<CTestObj>(MO_TYPE(3), Ti(7, 6), m_pNeutralPlayer);
    MakeObj<CTestObj>(MO_TYPE(3), Ti(3, 13), m_pNeutralPlayer);
    Base::TStack<float> aCosts;
    EXPECT_EQ(3, g_pMap->CollectMapObjsByPath(&IsType3, nullptr, m_gp, -1, &aCosts));
    ASSERT_EQ(3, aCosts.Count());
    // A new unit faces north, and setting off costs 0.25 per eighth turn: two steps east after a
    // quarter turn, seven straight down after a half turn, and round the wall's lower end: twelve
    // straight steps and two diagonal ones, the first of them three eighth turns away.
    const float afExpected[3] = {2.5f, 8.0f, 12.0f + 2.0f * 1.41421356f + 0.75f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(afExpected[i], aCosts[i]) << i;

    // A limit stops the flood at the limit.
    aCosts.RemoveAll();
    EXPECT_EQ(2, g_pMap->CollectMapObjsByPath(&IsType3, nullptr, m_gp, 2, &aCosts));
    EXPECT_EQ(2, aCosts.Count());
}

TEST_F(MapPathCostTest, AStructureOnSeveralTilesIsCollectedOnce)
{
    // The flood meets the extension tiles (3, 9) and (4, 9) before the structure's own tile.
    CTestObj* pStructure = MakeObj<CTestObj>(MO_TYPE(9), Ti(4, 10), m_pNeutralPlayer);
    for (const STilePos& tpos : {STilePos(3, 9), STilePos(4, 9), STilePos(3, 10)})
    {
        CExtensionObj* pExt = MakeObj<CExtensionObj>(MO_STRUCTURE_EXT, STileIndex(tpos), m_pNeutralPlayer);
        pExt->m_pStructure = pStructure;
    }
    Base::TStack<float> aCosts;
    EXPECT_EQ(1, g_pMap->CollectMapObjsByPath(&IsType3, nullptr, m_gp, -1, &aCosts));
    // The structure counts at the cost of the first of its tiles the flood reached: (3, 9), three
    // steps down after a half turn.
    ASSERT_EQ(1, aCosts.Count());
    EXPECT_FLOAT_EQ(4.0f, aCosts[0]);
}

TEST_F(MapPathCostTest, ClosestObjectByPathAnswersTheCallbacksValue)
{
    CTestObj* pBehindWall = MakeObj<CTestObj>(MO_TYPE(3), Ti(7, 6), m_pNeutralPlayer);
    CTestObj* pBelow = MakeObj<CTestObj>(MO_TYPE(3), Ti(3, 12), m_pNeutralPlayer);
    EXPECT_EQ(static_cast<CMapObj*>(pBelow), g_pMap->FindClosestMapObjByPath(&MatchType3, nullptr, m_gp));
    EXPECT_EQ(nullptr, g_pMap->FindClosestMapObjByPath(&MatchNothing, nullptr, m_gp));
    // Each search starts afresh: with the lower object gone the other one is found.
    pBelow->Destroy();
    EXPECT_EQ(static_cast<CMapObj*>(pBehindWall),
              g_pMap->FindClosestMapObjByPath(&MatchType3, nullptr, m_gp));
}

// Matches an object of the type pData points to, or of type 3 or 4 where it points to -1.
void* MatchWantedType(CMapObj* pObj, void* pData)
{
    const int nWanted = *static_cast<int*>(pData);
    const int nType = int(pObj->GetType());
    return (nWanted == -1 ? nType == 3 || nType == 4 : nType == nWanted) ? pObj : nullptr;
}

// The same closest-object search asked again, from the same tile by the same mover, answers as a
// fresh search after each change of what the flood reads: the mover's facing (the first step's
// turn costs), the callback's data, a blocker placed on the way and gone again (a leaving object
// leaves the tile's path summary as it was).
TEST_F(MapPathCostTest, AClosestObjectSearchAskedAgainAnswersAfterEachChange)
{
    // Two steps up or two steps down; a new unit faces north, so up is nearer by its turn costs.
    CMapObj* pUp = MakeObj<CTestObj>(MO_TYPE(3), Ti(3, 4), m_pNeutralPlayer);
    CMapObj* pDown = MakeObj<CTestObj>(MO_TYPE(4), Ti(3, 8), m_pNeutralPlayer);
    CMoveEngine* pEngine = m_pMover->GetPropeller()->AsMoveEngine();
    ASSERT_NE(nullptr, pEngine);
    const float fNorth = pEngine->GetFacingValue();
    int nWanted = -1;
    const auto Closest = [&] { return g_pMap->FindClosestMapObjByPath(&MatchWantedType, &nWanted, m_gp); };
    EXPECT_EQ(pUp, Closest());
    EXPECT_EQ(pUp, Closest()) << "asked again";
    pEngine->SetFacing(fNorth + 3.14159265f);
    EXPECT_EQ(pDown, Closest()) << "facing south";
    pEngine->SetFacing(fNorth);
    EXPECT_EQ(pUp, Closest()) << "facing north again";
    nWanted = 4;
    EXPECT_EQ(pDown, Closest()) << "the callback's data changed";
    nWanted = 3;
    EXPECT_EQ(pUp, Closest()) << "and changed back";
    nWanted = -1;
    CWallStone* pStone = MakeObj<CWallStone>(MO_WALL, Ti(3, 5), m_pNeutralPlayer);
    EXPECT_EQ(pDown, Closest()) << "a stone on the way up";
    EXPECT_EQ(pDown, Closest()) << "a stone on the way up, asked again";
    pStone->SetTile(nullptr);
    EXPECT_EQ(pUp, Closest()) << "the stone gone";
    pUp->Destroy();
    EXPECT_EQ(pDown, Closest()) << "the upper object gone";
}

// Next to the map's blocked outer ring the flood's tiles have neighbours on the ring, and from the
// corner itself neighbours off the map, which are never asked: the kept flood still answers as a
// fresh one after a change there.
TEST_F(MapPathCostTest, AClosestObjectSearchByTheMapsEdgeAskedAgainSeesEachChange)
{
    CUnit* pMover = MakeUnit(1, 1);
    m_gp.tiStart = Ti(1, 1);
    m_gp.pMover = pMover;
    CMapObj* pAlongTop = MakeObj<CTestObj>(MO_TYPE(3), Ti(4, 1), m_pNeutralPlayer);
    CMapObj* pAlongSide = MakeObj<CTestObj>(MO_TYPE(4), Ti(1, 5), m_pNeutralPlayer);
    int nWanted = -1;
    const auto Closest = [&] { return g_pMap->FindClosestMapObjByPath(&MatchWantedType, &nWanted, m_gp); };
    EXPECT_EQ(pAlongTop, Closest());
    EXPECT_EQ(pAlongTop, Closest()) << "asked again";
    CWallStone* apStones[] = {MakeObj<CWallStone>(MO_WALL, Ti(2, 1), m_pNeutralPlayer),
                              MakeObj<CWallStone>(MO_WALL, Ti(2, 2), m_pNeutralPlayer)};
    EXPECT_EQ(pAlongSide, Closest()) << "the way along the top walled off";
    EXPECT_EQ(pAlongSide, Closest()) << "walled off, asked again";
    for (CWallStone* pStone : apStones)
        pStone->SetTile(nullptr);
    EXPECT_EQ(pAlongTop, Closest()) << "the wall gone";

    // From the corner, on the ring, every way out is blocked.
    pMover->SetTile(Tile(0, 0));
    m_gp.tiStart = Ti(0, 0);
    EXPECT_EQ(nullptr, Closest()) << "from the corner";
    EXPECT_EQ(nullptr, Closest()) << "from the corner, asked again";
}

TEST_F(MapPathCostTest, OutsideASearchTheMapSinkLeavesTheGoalToTheRequest)
{
    // A search recorded its best tile and ended: the sink no longer answers for it.
    ASSERT_NE(nullptr, g_pMap->FindClosestTileByPath(&IsMarkedTile, Tile(3, 8), m_gp));
    bool bDecided = true;
    EXPECT_FALSE(IsPathCostSearchGoal(Tile(3, 8), 0.0f, bDecided));
    EXPECT_FALSE(bDecided);
    EXPECT_FALSE(GetMapPathingSink()->IsGoalReached(Util::STilePos(3, 8), 0.0f));
    // The sink's answers work for plain path requests after a search as before it.
    TTilePath aPath;
    SGamePathingParams gp = m_gp;
    FindPath(aPath, gp, STilePos(8, 6), 0.0f);
    ASSERT_GT(aPath.Count(), 0);
    EXPECT_EQ(8, aPath[0].x);
    EXPECT_EQ(6, aPath[0].y);
}

// A tile's summary, learnt afresh, holds each bit its steepness, road, fields, reservations,
// planned paths and objects give it, alone and together.
TEST_F(MapPathCostTest, ATilesLearntSummaryHoldsWhatTheTileHolds)
{
    enum EObj
    {
        NONE,
        INERT,
        BLOCKER
    };
    struct SCase
    {
        int x, y;
        bool bSteep, bRoad, bFire, bSlowness, bReserved;
        int cPlanned;
        EObj obj;
        uint8_t nExpected;
    };
    constexpr uint8_t c_nEmpty = TPS_KNOWN | TPS_NO_OBJECTS | TPS_NO_BLOCKERS;
    const SCase aCases[] = {
        {8, 1, false, false, false, false, false, 0, NONE, c_nEmpty | TPS_NO_FIELDS | TPS_NO_EXTRA_COSTS},
        {9, 1, true, false, false, false, false, 0, NONE,
         c_nEmpty | TPS_STEEP | TPS_NO_FIELDS | TPS_NO_EXTRA_COSTS},
        {10, 1, true, true, false, false, false, 0, NONE,
         c_nEmpty | TPS_ROAD | TPS_NO_FIELDS | TPS_NO_EXTRA_COSTS},
        {11, 1, false, false, true, false, false, 0, NONE, c_nEmpty},
        {12, 1, false, false, false, true, false, 0, NONE, c_nEmpty},
        {13, 1, false, true, true, true, false, 0, NONE, c_nEmpty | TPS_ROAD},
        {8, 3, false, false, false, false, true, 0, NONE, TPS_KNOWN | TPS_NO_FIELDS},
        {9, 3, true, false, true, false, true, 0, NONE, TPS_KNOWN | TPS_STEEP},
        {10, 3, false, false, false, false, false, 2, NONE, c_nEmpty | TPS_NO_FIELDS},
        {11, 3, false, false, true, false, false, 2, NONE, c_nEmpty},
        {12, 3, false, false, false, false, false, 0, INERT, TPS_KNOWN | TPS_NO_FIELDS | TPS_NO_BLOCKERS},
        {13, 3, false, true, false, true, false, 0, INERT, TPS_KNOWN | TPS_ROAD | TPS_NO_BLOCKERS},
        {8, 5, false, false, false, false, false, 0, BLOCKER, TPS_KNOWN | TPS_NO_FIELDS},
        {9, 5, true, false, false, true, false, 1, BLOCKER, TPS_KNOWN | TPS_STEEP},
    };
    std::vector<std::unique_ptr<CMarker>> apMarkers;
    const auto Mark = [&](int nKind, CGameTile* pTile)
    {
        apMarkers.push_back(std::make_unique<CMarker>());
        apMarkers.back()->AddToTile(nKind, pTile);
    };
    for (const SCase& c : aCases)
    {
        CGameTile* pTile = Tile(c.x, c.y);
        if (c.bSteep)
            pTile->SetFlatness(0.5f);
        if (c.bRoad)
            pTile->SetTileFlag(TF_ROAD);
        if (c.bFire)
            Mark(c_nFireStarterMarkerKind, pTile);
        if (c.bSlowness)
            Mark(c_nSlownessMarkerKind, pTile);
        if (c.bReserved)
            Mark(c_nTrajectoryMarkerKind, pTile);
        if (c.cPlanned)
            pTile->AdjustPlannedPathCount(c.cPlanned);
        if (c.obj == INERT)
            MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(c.x, c.y), m_pNeutralPlayer);
        else if (c.obj == BLOCKER)
            MakeObj<MoveTest::CBlocker>(MO_TYPE(3), Ti(c.x, c.y), m_pNeutralPlayer);
    }
    for (const SCase& c : aCases)
    {
        ForgetTilePathSummary(Ti(c.x, c.y));
        EXPECT_EQ(int(c.nExpected), int(LearnTilePathSummary(Ti(c.x, c.y).i))) << c.x << "," << c.y;
    }
    for (const SCase& c : aCases)
        if (c.cPlanned)
            Tile(c.x, c.y)->AdjustPlannedPathCount(-c.cPlanned);
}

// The map sink answers every tile as the request's own tile test does, whichever test the flags
// choose and whoever moves: flat and steep tiles, a steep road, a wall on steep ground, a unit;
// a test of the caller's own is asked even on an empty tile; outside a search a tile blocks as
// for a request without a mover (steep or holding anything but units).
TEST_F(MapPathCostTest, TheMapSinkBlocksAsTheRequestsTileTest)
{
    for (const STilePos& t : {STilePos(2, 2), STilePos(2, 3), STilePos(6, 1), STilePos(9, 9)})
        Tile(t.x, t.y)->SetFlatness(0.5f);
    Tile(2, 3)->SetTileFlag(TF_ROAD);
    MakeUnit(4, 6, m_pPlayer2);
    CUnit* pFlyer = CUnit::Create(&m_design, SCreateParams(MO_UNIT, Ti(3, 12), m_pPlayer1), 2, true);
    ASSERT_TRUE(pFlyer->IsAirborne());
    Util::IPathingSink* pSink = GetMapPathingSink();
    {
        SGamePathingParams gp = m_gp;
        gp.pMover = pFlyer;
        gp.InitPrivateVars();
        gp.pfnTileTest = [](CGameTile* pTile, const SGamePathingParams&)
        { return pTile->GetTilePos() == STilePos(8, 8); };
        pSink->BeginPathing(&gp);
        EXPECT_TRUE(pSink->IsTileBlocked(Util::STilePos(8, 8)));
        EXPECT_FALSE(pSink->IsTileBlocked(Util::STilePos(9, 9)));
        pSink->EndPathing();
    }
    int cBlocked = 0;
    int cOpen = 0;
    for (const uint32_t nFlags : {0u, uint32_t(GPF_STEEP_DOES_NOT_BLOCK), uint32_t(GPF_UNITS_DO_NOT_BLOCK),
                                  uint32_t(GPF_STEEP_DOES_NOT_BLOCK | GPF_UNITS_DO_NOT_BLOCK)})
        for (CUnit* pMover : {static_cast<CUnit*>(m_pMover), pFlyer})
        {
            SGamePathingParams gp = m_gp;
            gp.pMover = pMover;
            gp.nFlags = nFlags;
            gp.InitPrivateVars();
            pSink->BeginPathing(&gp);
            for (int y = 1; y < 15; ++y)
                for (int x = 1; x < 15; ++x)
                {
                    const bool bBlocked = gp.IsTileBlocked(Tile(x, y));
                    EXPECT_EQ(bBlocked, pSink->IsTileBlocked(Util::STilePos(x, y)))
                        << x << "," << y << " flags " << nFlags << (pMover == pFlyer ? " flyer" : " ground");
                    ++(bBlocked ? cBlocked : cOpen);
                }
            pSink->EndPathing();
        }
    EXPECT_GT(cBlocked, 0);
    EXPECT_GT(cOpen, 0);
    // The last search was a flyer's that steepness never blocks.
    EXPECT_TRUE(pSink->IsTileBlocked(Util::STilePos(9, 9)));
    EXPECT_FALSE(pSink->IsTileBlocked(Util::STilePos(2, 3)));
    EXPECT_TRUE(pSink->IsTileBlocked(Util::STilePos(6, 4)));
    EXPECT_FALSE(pSink->IsTileBlocked(Util::STilePos(4, 6)));
}

// What the map sink answers while a search runs is what the tile and the request say, after each
// change to a tile that earlier searches read: a unit arriving and leaving, steepness, a road,
// planned paths (asked again once learnt), an object that never blocks, and a blocker joining it
// and leaving. Every tile's blocking and cost parts are compared with the answers asked one by
// one, which read the tile itself; and a region map carved then leaves out exactly the tiles the
// tile itself says block its reference unit.
TEST_F(MapPathCostTest, AfterEachChangeOfATileTheSinkAnswersAsTheTileSays)
{
    CUnit* pOther = MakeUnit(10, 3, m_pPlayer2);
    Util::IPathingSink* pSink = GetMapPathingSink();
    const auto ExpectAnswersOfTheTiles = [&](const char* pszAfter)
    {
        for (const uint32_t nFlags : {uint32_t(GPF_PATH_COSTS), uint32_t(GPF_UNITS_DO_NOT_BLOCK)})
        {
            SGamePathingParams gp = m_gp;
            gp.nFlags = nFlags;
            gp.InitPrivateVars();
            pSink->BeginPathing(&gp);
            for (int y = 1; y < 15; ++y)
                for (int x = 1; x < 15; ++x)
                {
                    const Util::STilePos t(x, y);
                    EXPECT_EQ(gp.IsTileBlocked(Tile(x, y)), pSink->IsTileBlocked(t)) << x << "," << y << " " << pszAfter;
                    float fAdd = -1.0f, fMultiplier = -1.0f, fExtra = -1.0f, fInfluence = -1.0f;
                    pSink->GetTileCostParts(t, fAdd, fMultiplier, fExtra, fInfluence);
                    float fAddAlone = -1.0f, fMultiplierAlone = -1.0f;
                    pSink->GetTileCostFactors(t, fAddAlone, fMultiplierAlone);
                    EXPECT_EQ(fAddAlone, fAdd) << x << "," << y << " " << pszAfter;
                    EXPECT_EQ(fMultiplierAlone, fMultiplier) << x << "," << y << " " << pszAfter;
                    EXPECT_EQ(pSink->GetTileExtraCost(t), fExtra) << x << "," << y << " " << pszAfter;
                    EXPECT_EQ(pSink->GetTileInfluenceCost(t), fInfluence) << x << "," << y << " " << pszAfter;
                }
            pSink->EndPathing();
        }
        Util::IShortestPathManager* pRegions = MakeCarvedManager(m_pMover);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(Tile(x, y)->IsSteep() || Tile(x, y)->IsBlockedByStructures(m_pMover),
                          pRegions->GetRegion(Util::STilePos(x, y)) == Util::INVALID_REGION)
                    << x << "," << y << " " << pszAfter;
        pRegions->Release();
    };
    ExpectAnswersOfTheTiles("at the start");
    pOther->SetTile(Tile(10, 4));
    ExpectAnswersOfTheTiles("a unit moved on");
    pOther->SetTile(Tile(11, 4));
    ExpectAnswersOfTheTiles("the unit moved again");
    Tile(8, 8)->SetFlatness(0.5f);
    ExpectAnswersOfTheTiles("a tile made steep");
    Tile(8, 8)->SetTileFlag(TF_ROAD);
    ExpectAnswersOfTheTiles("a road laid on it");
    Tile(8, 8)->ClearTileFlag(TF_ROAD);
    ExpectAnswersOfTheTiles("the road taken off");
    Tile(9, 9)->AdjustPlannedPathCount(3);
    ExpectAnswersOfTheTiles("planned paths added");
    // Now known to hold nothing but planned paths, the tile is answered from its summary.
    ExpectAnswersOfTheTiles("planned paths added, asked again");
    Tile(9, 9)->AdjustPlannedPathCount(-3);
    ExpectAnswersOfTheTiles("planned paths taken off");
    MakeObj<CTestObj>(MO_GRUNK_RESOURCE, Ti(9, 9), m_pNeutralPlayer);
    ExpectAnswersOfTheTiles("an object that never blocks placed");
    ExpectAnswersOfTheTiles("an object that never blocks placed, asked again");
    MoveTest::CBlocker* pBlocker = MakeObj<MoveTest::CBlocker>(MO_TYPE(3), Ti(9, 9), m_pNeutralPlayer);
    ExpectAnswersOfTheTiles("a blocker joining it");
    pBlocker->SetTile(nullptr);
    ExpectAnswersOfTheTiles("the blocker gone");
}

// A fire field of the other team costs a ground path 100 more on its tiles, with path costs only;
// the mover's own team's field costs nothing, and a flyer pays nothing.
TEST_F(MapPathCostTest, AnEnemyFireFieldCostsAGroundPathAHundredMoreWithPathCosts)
{
    CFireStarterImpl* apStarters[2] = {};
    const STilePos atCentre[2] = {STilePos(9, 12), STilePos(13, 4)};
    CPlayer* apOwners[2] = {m_pPlayer2, m_pPlayer1};
    for (int i = 0; i < 2; ++i)
    {
        CTestObj* pOwner = MakeObj<CTestObj>(MO_TYPE(3), Ti(14, 14 - i), apOwners[i]);
        apStarters[i] = CFireStarterImpl::Create(pOwner, apOwners[i]->GetTeam(), 1);
        apStarters[i]->SetCentreTile(atCentre[i].GetGameTile());
    }
    Util::IPathingSink* pSink = GetMapPathingSink();
    CUnit* pFlyer = CUnit::Create(&m_design, SCreateParams(MO_UNIT, Ti(3, 12), m_pPlayer1), 2, true);
    const auto CostAt = [&](int nFlags, const STilePos& tpos, CUnit* pMover = nullptr) {
        SGamePathingParams gp = m_gp;
        gp.nFlags = nFlags;
        if (pMover)
            gp.pMover = pMover;
        gp.InitPrivateVars();
        pSink->BeginPathing(&gp);
        const float f = pSink->GetTileExtraCost(Util::STilePos(tpos.x, tpos.y));
        pSink->EndPathing();
        return f;
    };
    EXPECT_FLOAT_EQ(100.0f, CostAt(GPF_PATH_COSTS, STilePos(9, 12)));
    EXPECT_FLOAT_EQ(100.0f, CostAt(GPF_PATH_COSTS, STilePos(10, 13)));
    EXPECT_FLOAT_EQ(0.0f, CostAt(GPF_PATH_COSTS, STilePos(13, 4)));
    EXPECT_FLOAT_EQ(0.0f, CostAt(GPF_PATH_COSTS, STilePos(9, 9)));
    EXPECT_FLOAT_EQ(0.0f, CostAt(GPF_UNITS_DO_NOT_BLOCK, STilePos(9, 12)));
    EXPECT_FLOAT_EQ(0.0f, CostAt(GPF_PATH_COSTS, STilePos(9, 12), pFlyer)); // flyers pass over fire
    for (CFireStarterImpl* p : apStarters)
        p->Destroy();
}

} // namespace

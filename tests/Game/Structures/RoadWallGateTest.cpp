// Roads, walls and gates: the roads a road yard's completion lays and counts, the road flag that
// makes a steep tile passable, the path table of walls and gates, the gate's open test and
// corners, and the caches every wall change empties.
#include "Game/Combat/Trajectory.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/Wall.h"
#include "PeonDouble.h"
#include "StructureTestSupport.h"

using namespace Game;
using namespace StructureTest;

namespace
{

// A unit inside a transporter: it stands on the transporter's tile but does not walk.
class CCarriedUnit final : public CUnit
{
public:
    // Makes a unit that reports the given transporter. Unlike the peon double's Make, it does not
    // initialise orders.
    static CCarriedUnit* Make(CDesign* pDesign, STileIndex ti, CPlayer* pPlayer, IGameMapObj* pTransporter)
    {
        auto* p = new CCarriedUnit();
        // Set before the initialisation, so GetTransporter gives the right answer from the first
        // call on.
        p->m_pCarrier = pTransporter;
        SCreateParams params(MO_UNIT, ti, pPlayer);
        params.pDesign = pDesign;
        p->InitUnit(params);
        p->OnFinishMapObjInit(SFinishInitParams{&params, false});
        pPlayer->AddUnit(p);
        return p;
    }
    IGameMapObj* GetTransporter() const override { return m_pCarrier; }

private:
    IGameMapObj* m_pCarrier = nullptr;
};

// Fixture for roads, walls and gates. Units come from MakeUnit with the shared test design, while
// road laying uses a bare peon double that has no unit and only supplies the Steep Roads level.
class RoadWallGateTest : public CStructureFixture
{
protected:
    // Counts tiles that hold a road, not road objects, over tiles 0 to 31 on both axes. Two roads
    // on one tile would count once.
    static int CountRoads()
    {
        int c = 0;
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 32; ++y)
                c += Tile(x, y)->FindMapObjInList(MO_ROAD, false) != nullptr;
        return c;
    }
    CPeonUnitDouble* MakeUnit(int x, int y, CPlayer* pPlayer)
    {
        return CPeonUnitDouble::Make(m_design.p, Ti(x, y), pPlayer);
    }
    // Asks an object the path finder's question for one mover and one set of flags. The mover may
    // be null.
    static bool Blocks(const CMapObj* pObj, CUnit* pMover, uint32_t nFlags)
    {
        SGamePathingParams gp;
        gp.pMoverUnit = pMover;
        gp.nFlags = nFlags;
        return pObj->IsBlockingForPathing(&gp);
    }

    GameTest::STestDesign m_design;
    CPeonDouble m_builder;
};

// A road yard covers the 3 by 3 patch around its tile. Tiles off the map, tiles with a road and
// steep tiles without the upgrade are left out.
TEST_F(RoadWallGateTest, RoadsCoverThePatchOnceAndSkipSteepTilesWithoutSteepRoads)
{
    struct SCase
    {
        int x, y, cExpected;
    };
    // Inside the map all 9 tiles count. At (0, 0) only x and y of 0 and 1 exist, and at (31, 31)
    // only 30 and 31, which gives 2 * 2 = 4.
    const SCase aCases[] = {{10, 10, 9}, {0, 0, 4}, {31, 31, 4}};
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(CountRoadTiles(Ti(c.x, c.y), &m_builder), c.cExpected) << c.x << "," << c.y;
        // Without a builder no tile counts, even on free ground.
        EXPECT_EQ(CountRoadTiles(Ti(c.x, c.y), nullptr), 0);
    }
    // Later counts are taken against this one, so roads already on the map don't matter.
    const int cBefore = CountRoads();
    CRoad* pCentre = LayRoads(Ti(10, 10), &m_builder);
    ASSERT_NE(pCentre, nullptr);
    EXPECT_EQ(pCentre->GetTileIndex().i, Ti(10, 10).i);
    EXPECT_EQ(pCentre->GetGamePlayer(), m_pNeutralPlayer);
    EXPECT_EQ(CountRoads() - cBefore, 9);
    // Laying again finds no free tile: the result is null and the number of roads stays the same.
    EXPECT_EQ(LayRoads(Ti(10, 10), &m_builder), nullptr);
    EXPECT_EQ(CountRoads() - cBefore, 9);
    EXPECT_EQ(CountRoadTiles(Ti(10, 10), &m_builder), 0);

    // A steep neighbour takes a road only with Steep Roads.
    Tile(21, 20)->SetFlatness(0.5f);
    // At level 0 the steep tile drops out of the patch: 9 - 1 = 8.
    m_builder.m_nSteepRoads = 0;
    EXPECT_EQ(CountRoadTiles(Ti(20, 20), &m_builder), 8);
    m_builder.m_nSteepRoads = 1;
    EXPECT_EQ(CountRoadTiles(Ti(20, 20), &m_builder), 9);
    LayRoads(Ti(20, 20), &m_builder);
    // The flatness is unchanged; it is the road flag that stops the tile from counting as steep.
    // Destroying the road clears the flag and the tile is steep again.
    EXPECT_FALSE(Tile(21, 20)->IsSteep());
    EXPECT_TRUE(Tile(21, 20)->CheckTileFlag(TF_ROAD));
    Tile(21, 20)->FindMapObjInList(MO_ROAD, false)->Destroy();
    EXPECT_FALSE(Tile(21, 20)->CheckTileFlag(TF_ROAD));
    EXPECT_TRUE(Tile(21, 20)->IsSteep());
    // The first failure is read only when the expectation fails, so the list is not empty then.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// Checks walls and gates against movers of both players, with and without the flag that passes
// walls.
TEST_F(RoadWallGateTest, WallsBlockEveryoneGatesLetTheirOwnerThroughAndTheWallFlagPassesBoth)
{
    CWall* pWall = CWall::Create(SCreateParams(MO_WALL, Ti(10, 10), m_pNeutralPlayer));
    CGate* pGate = CGate::Create(SCreateParams(MO_GATE, Ti(12, 10), m_pPlayer1));
    CUnit* pOwn = MakeUnit(5, 5, m_pPlayer1);
    CUnit* pEnemy = MakeUnit(6, 5, m_pPlayer2);
    struct SCase
    {
        const CMapObj* pObj;
        CUnit* pMover;
        uint32_t nFlags;
        bool bBlocks;
    };
    // A wall stops every mover without the flag. A gate lets its owner's unit through but stops
    // the enemy and a null mover, which has no owner to match.
    const SCase aCases[] = {
        {pWall, pOwn, 0, true},   {pWall, pEnemy, 0, true},   {pWall, pEnemy, c_nPathPassesWalls, false},
        {pGate, pOwn, 0, false},  {pGate, pEnemy, 0, true},   {pGate, pEnemy, c_nPathPassesWalls, false},
        {pWall, nullptr, 0, true}, {pGate, nullptr, 0, true},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Blocks(c.pObj, c.pMover, c.nFlags), c.bBlocks)
            << int(c.pObj->GetType()) << " " << (c.pMover ? c.pMover->GetGamePlayer()->GetId() : -1) << " " << c.nFlags;
    // Outside path finding the answer is the same: the gate opens to its owner only, the wall to
    // neither.
    EXPECT_FALSE(pGate->IsBlockingFor(pOwn));
    EXPECT_TRUE(pGate->IsBlockingFor(pEnemy));
    EXPECT_TRUE(pWall->IsBlockingFor(pOwn));
    // Wall and gate block sight equally high, but only the wall raises what stands on it.
    EXPECT_FLOAT_EQ(pWall->GetAltitudeBonus(), 1.75f);
    EXPECT_FLOAT_EQ(pWall->GetSightBlockHeight(), 1.75f);
    EXPECT_FLOAT_EQ(pGate->GetAltitudeBonus(), 0.0f);
    EXPECT_FLOAT_EQ(pGate->GetSightBlockHeight(), 1.75f);
    ASSERT_NE(pGate->CastToViewer(), nullptr);
    EXPECT_FLOAT_EQ(pGate->CastToViewer()->GetEyeHeight(), 4.0f);
}

// The gate's state follows the units on its tiles, and a carried unit does not count.
TEST_F(RoadWallGateTest, AGateOpensForAUnitOnItOrSteppingIntoItAndKnowsItsCorners)
{
    CGate* pGate = CGate::Create(SCreateParams(MO_GATE, Ti(10, 10), m_pPlayer1));
    EXPECT_FALSE(pGate->IsMoving());
    CUnit* pFar = MakeUnit(20, 20, m_pPlayer2);
    EXPECT_FALSE(pGate->IsMoving());
    // The unit belongs to the other player, so the open test looks at presence and not at
    // ownership.
    pFar->SetTile(Tile(10, 10));
    EXPECT_TRUE(pGate->IsMoving());
    pFar->SetTile(Tile(13, 10));
    EXPECT_FALSE(pGate->IsMoving());
    // A unit carried over the gate does not open it (its transporter stands elsewhere here).
    CUnit* pTransporter = MakeUnit(25, 25, m_pPlayer1); // outside the square the gate watches
    // The carried unit is on the gate's tile and belongs to the gate's owner, so only its
    // transporter can be the reason the gate stays shut.
    CCarriedUnit::Make(m_design.p, Ti(10, 10), m_pPlayer1, pTransporter);
    EXPECT_FALSE(pGate->IsMoving());

    struct SCase
    {
        int x, y;
        bool bCorner;
    };
    // The corners lie one tile before and two tiles after the gate's position on both axes: for
    // (10, 10) that is 9 and 12. A tile with only one matching coordinate, such as (10, 9), is no
    // corner.
    const SCase aCases[] = {{9, 9, true},   {12, 12, true},  {9, 12, true},  {12, 9, true},
                            {10, 9, false}, {13, 13, false}, {9, 10, false}, {10, 10, false}};
    for (const SCase& c : aCases)
        EXPECT_EQ(pGate->IsGateCorner(STilePos(c.x, c.y)), c.bCorner) << c.x << "," << c.y;
}

// Each player lists just its own gates, in the order they were created.
TEST_F(RoadWallGateTest, AGatesOwnerKnowsItFromItsCreationToItsDestruction)
{
    CGate* pFirst = CGate::Create(SCreateParams(MO_GATE, Ti(10, 10), m_pPlayer1));
    CGate* pSecond = CGate::Create(SCreateParams(MO_GATE, Ti(14, 10), m_pPlayer1));
    CGate* pTheirs = CGate::Create(SCreateParams(MO_GATE, Ti(18, 10), m_pPlayer2));
    ASSERT_EQ(m_pPlayer1->GetGates().Count(), 2);
    EXPECT_EQ(m_pPlayer1->GetGates()[0], pFirst);
    EXPECT_EQ(m_pPlayer1->GetGates()[1], pSecond);
    ASSERT_EQ(m_pPlayer2->GetGates().Count(), 1);
    EXPECT_EQ(m_pPlayer2->GetGates()[0], pTheirs);
    pFirst->Destroy();
    ASSERT_EQ(m_pPlayer1->GetGates().Count(), 1);
    // The remaining gate moves up to index 0, so an index into this list does not outlast a
    // removal.
    EXPECT_EQ(m_pPlayer1->GetGates()[0], pSecond);
}

// Cached lines of fire may cross the tile of a wall that comes or goes, so both creation and
// destruction must drop them. The team's wall count follows the same two events.
TEST_F(RoadWallGateTest, EveryWallChangeEmptiesTheTrajectoryCachesAndCountsForItsTeam)
{
    STileIndex tiBlock;
    // One search with the flag off and one with it on, so that each of the two caches is used.
    auto Fill = [&]
    {
        g_pTrajectory->FindLineOfFireObstruction(tiBlock, false, Ti(2, 2), Ti(20, 20));
        g_pTrajectory->FindLineOfFireObstruction(tiBlock, true, Ti(2, 2), Ti(20, 25));
    };
    Fill();
    // Proves that there is something to lose; otherwise the zero after the wall is built would
    // mean nothing.
    ASSERT_GT(g_pTrajectory->GetCachedCount(false), 0);
    const int cWalls = m_pTeam1->GetWallCount();
    CWall* pWall = CWall::Create(SCreateParams(MO_WALL, Ti(10, 10), m_pPlayer1));
    EXPECT_EQ(g_pTrajectory->GetCachedCount(false), 0);
    EXPECT_EQ(g_pTrajectory->GetCachedCount(true), 0);
    EXPECT_EQ(m_pTeam1->GetWallCount(), cWalls + 1);
    // Filled again, because the caches were just emptied and the destruction needs entries to
    // drop.
    Fill();
    pWall->Destroy();
    EXPECT_EQ(g_pTrajectory->GetCachedCount(false), 0);
    EXPECT_EQ(m_pTeam1->GetWallCount(), cWalls);
}

} // namespace

// Roads over steep ground and the region maps in a real two-player game with the shipped balance:
// a ring of steep ground shuts a Thrall in; roads paved across the ring open it to the player's
// and the neutral player's maps at once (no carving by the maps' timer comes between), the Thrall
// walks out over them to a tile far beyond (not round through a gap on the far side, where there
// is one), and taking one column of the roads away shuts the ring again at once. Two runs agree on
// every tick's checksum.
#include "Game/Game.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Road.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "RealGameSupport.h"
#include "RegionReachSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Game;
using GameTest::ReachOf;
using GameTest::RegionManager;
using GameTest::SReach;

namespace
{

// The ring's steep tiles lie this far from its centre (in the larger of the two axes; its west
// side lies farther off when it has a gap).
constexpr int c_nRingInner = 6;
constexpr int c_nRingOuter = 10;
// How far east of the centre the Thrall is sent: far enough for a long (waypointed) move.
constexpr int c_nGoalAhead = 30;
constexpr int c_cTicks = 2400;
constexpr int c_tickPave = 100;

struct SRoadRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bSetUp = false;
    SReach open, ringed, paved, cut;
    // The maps' timer carved them again while the Thrall walked (their change weight fell).
    bool bTimerCarved = false;
    bool bArrived = false;
    // How far west of the centre the Thrall went on its way.
    int nWestmost = 0;
};

// How far the ring reaches west of the centre: with a gap on its west side the ring is drawn out
// westwards, so that the way round begins farther off than a long move's first waypoint.
int RingWest(bool bWestGap)
{
    return bWestGap ? c_nRingOuter + 16 : c_nRingOuter;
}

// Flat, empty ground: every tile of the rectangle, in tiles from the centre.
bool IsOpenGround(const STilePos& tposCentre, int dxFrom, int dxTo, int nHalfHeight)
{
    for (int dy = -nHalfHeight; dy <= nHalfHeight; ++dy)
        for (int dx = dxFrom; dx <= dxTo; ++dx)
        {
            const STilePos t(tposCentre.x + dx, tposCentre.y + dy);
            if (!t.IsOnMap() || t.GetGameTile()->GetFlatness() < 0.95f || !t.GetGameTile()->IsEmpty())
                return false;
        }
    return true;
}

// Open ground for the ring and for the goal east of it, the road rows and their neighbours in
// one row of the maps' 16-tile sectors (a road that joins two regions weighs enough to have the
// timer carve the maps soon).
bool IsRingPlace(const STilePos& t, bool bWestGap)
{
    return t.y % 16 >= 3 && t.y % 16 <= 12 &&
           IsOpenGround(t, -RingWest(bWestGap) - 1, c_nRingOuter + 1, c_nRingOuter + 1) &&
           IsOpenGround(t, c_nGoalAhead - 1, c_nGoalAhead + 1, 1);
}

// Steep ground round the centre; with a gap on its west side (three rows wide) when asked.
void RaiseRing(const STilePos& tposCentre, bool bWestGap)
{
    const int nWest = RingWest(bWestGap);
    for (int dy = -c_nRingOuter; dy <= c_nRingOuter; ++dy)
        for (int dx = -nWest; dx <= c_nRingOuter; ++dx)
        {
            const bool bInside =
                dx > -nWest + c_nRingOuter - c_nRingInner && dx < c_nRingInner && std::abs(dy) < c_nRingInner;
            const bool bGap = bWestGap && dx < 0 && std::abs(dy) <= 1;
            if (!bInside && !bGap)
                STilePos(tposCentre.x + dx, tposCentre.y + dy).GetGameTile()->SetFlatness(0.3f);
        }
}

// The roads across the ring's east side, three rows wide.
void PaveRing(const STilePos& tposCentre)
{
    for (int dx = c_nRingInner; dx <= c_nRingOuter; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            CRoad::Create(SCreateParams(MO_ROAD, STileIndex(STilePos(tposCentre.x + dx, tposCentre.y + dy)),
                                        g_pNeutralPlayer));
}

// One column of those roads taken away.
void CutRoads(const STilePos& tposCentre, int dx)
{
    for (int dy = -1; dy <= 1; ++dy)
        if (CMapObj* pRoad = STilePos(tposCentre.x + dx, tposCentre.y + dy)
                                 .GetGameTile()
                                 ->FindMapObjInList(MO_ROAD, false))
            pRoad->Destroy();
}

// A Thrall in the ring; at tick 100 the roads are paved and it is sent to the goal; once it is
// there one column of the roads is taken away.
SRoadRun RunRoadGame(bool bWestGap)
{
    SRoadRun run;
    GameTest::SetTwoPlayerSettings(4242, RT_MUTANT, RT_HUMAN);
    GameTest::CRealGame game;
    if (!RegionManager())
        return run;
    const STilePos tposMid(g_nMapTileWidth / 2, g_nMapTileHeight / 2);
    CGameTile* pCentre =
        g_pMap->FindNearestTile([](CGameTile* pTile, void* pGap)
                                { return IsRingPlace(pTile->GetTilePos(), *static_cast<bool*>(pGap)); },
                                &bWestGap, STileIndex(tposMid), 60);
    if (!pCentre)
        return run;
    const STilePos tposCentre = pCentre->GetTilePos();
    const STilePos tposGoal(tposCentre.x + c_nGoalAhead, tposCentre.y);
    run.open = ReachOf(tposCentre, tposGoal);
    RaiseRing(tposCentre, bWestGap);
    RegionManager()->RebuildTables(nullptr);
    run.ringed = ReachOf(tposCentre, tposGoal);
    CUnit* pThrall = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, STileIndex(tposCentre));
    if (!pThrall)
        return run;
    const int idThrall = pThrall->GetId();
    run.bSetUp = true;
    CGame::OnEndGameLoop();

    int nWeight = 0;
    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        if (tick == c_tickPave)
        {
            PaveRing(tposCentre);
            run.paved = ReachOf(tposCentre, tposGoal);
            GameTest::LookUpUnit(idThrall)->OrderMoveTo(SMoveParams(STileIndex(tposGoal), 0.0f), true);
        }
        const bool bWalking = tick >= c_tickPave && !run.bArrived;
        run.bTimerCarved = run.bTimerCarved || (bWalking && RegionManager()->GetChangeWeight() < nWeight);
        nWeight = RegionManager()->GetChangeWeight();
        const CUnit* pUnit = GameTest::LookUpUnit(idThrall);
        if (bWalking && pUnit)
        {

            run.nWestmost = std::max(run.nWestmost, tposCentre.x - pUnit->GetTilePos().x);
            if (STilePos::DistSquared(pUnit->GetTilePos(), tposGoal) <= 2)
            {
                run.bArrived = true;
                CutRoads(tposCentre, c_nRingInner + 1);
                run.cut = ReachOf(tposCentre, tposGoal);
            }
        }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    return run;
}

TEST(SteepRoadScenarioTest, RoadsPavedOverARingOfSteepGroundOpenItToTheMapsAtOnceAndTakenAwayShutItAgain)
{
    const SRoadRun run = RunRoadGame(false);
    ASSERT_TRUE(run.bSetUp);
    EXPECT_EQ(run.open, (SReach{true, true}));
    EXPECT_EQ(run.ringed, (SReach{false, false}));
    EXPECT_EQ(run.paved, (SReach{true, true}));
    EXPECT_TRUE(run.bArrived);
    EXPECT_FALSE(run.bTimerCarved);
    EXPECT_EQ(run.cut, (SReach{false, false}));

    const SRoadRun again = RunRoadGame(false);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

// With a way round through a gap on the far side, the long move follows the roads just paved.
TEST(SteepRoadScenarioTest, AThrallSentAcrossRoadsJustPavedOverSteepGroundTakesThemRatherThanTheWayRound)
{
    const SRoadRun run = RunRoadGame(true);
    ASSERT_TRUE(run.bSetUp);
    EXPECT_EQ(run.ringed, (SReach{true, true}));
    EXPECT_TRUE(run.bArrived);
    EXPECT_FALSE(run.bTimerCarved);
    EXPECT_LE(run.nWestmost, 1);
}

} // namespace

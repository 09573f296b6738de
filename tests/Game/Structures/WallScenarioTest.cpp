// Walls and the region maps in a real two-player game with the shipped balance: a ring of walls
// round an open tile closes it at once for the player's map and the neutral player's (default)
// map, and destroying one wall of the ring opens it at once. Two runs agree on every tick's
// checksum.
#include "Game/Game.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Wall.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/TimeLine.h"
#include "RealGameSupport.h"
#include "RegionReachSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using GameTest::ReachOf;
using GameTest::RegionManager;
using GameTest::SReach;

namespace
{

constexpr int c_cTicks = 400;
constexpr int c_tickRing = 100;
constexpr int c_tickBreach = 250;

struct SWallRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bSetUp = false;
    bool bOwnTeamMap = false;
    SReach before, ringed, breached;
};

// Flat, empty and off the steep ground: the ring's tiles and the tile inside.
bool IsOpenSquare(const STilePos& tposCentre, int nHalf)
{
    for (int dy = -nHalf; dy <= nHalf; ++dy)
        for (int dx = -nHalf; dx <= nHalf; ++dx)
        {
            const STilePos t(tposCentre.x + dx, tposCentre.y + dy);
            if (!t.IsOnMap() || t.GetGameTile()->IsSteep() || !t.GetGameTile()->IsEmpty())
                return false;
        }
    return true;
}

SWallRun RunWallGame()
{
    SWallRun run;
    GameTest::SetTwoPlayerSettings(4242, 0, 1);
    GameTest::CRealGame game;
    if (!RegionManager())
        return run;
    // Every team gets its own map, so the player's map is not the neutral player's.
    RegionManager()->RebuildTables(nullptr);
    run.bOwnTeamMap = RegionManager()->GetShortestPathManagerForPlayer(g_aPlayers[0]) !=
                      RegionManager()->GetShortestPathManagerForPlayer(g_pNeutralPlayer);
    const STilePos tposMid(g_nMapTileWidth / 2, g_nMapTileHeight / 2);
    CGameTile* pInside = g_pMap->FindNearestTile(
        [](CGameTile* pTile, void*) { return IsOpenSquare(pTile->GetTilePos(), 2); }, nullptr, STileIndex(tposMid),
        40);
    if (!pInside)
        return run;
    const STilePos tposInside = pInside->GetTilePos();
    CGameTile* pFrom = g_pMap->FindNearestTile(
        [](CGameTile* pTile, void*) { return IsOpenSquare(pTile->GetTilePos(), 0); }, nullptr,
        STileIndex(STilePos(tposInside.x + 12, tposInside.y)), 10);
    if (!pFrom)
        return run;
    const STilePos tposFrom = pFrom->GetTilePos();
    run.before = ReachOf(tposFrom, tposInside);
    run.bSetUp = true;
    CGame::OnEndGameLoop();

    int idBreach = 0;
    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        if (ITimeLine::s_ticksNow == c_tickRing)
        {
            // The whole ring in one tick: the maps are carved again once, at the next query.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                    {
                        const STileIndex ti(STilePos(tposInside.x + dx, tposInside.y + dy));
                        CWall* pWall = CWall::Create(SCreateParams(MO_WALL, ti, g_pNeutralPlayer));
                        if (dx == 1 && dy == 0)
                            idBreach = pWall->GetId();
                    }
            run.ringed = ReachOf(tposFrom, tposInside);
        }
        if (ITimeLine::s_ticksNow == c_tickBreach)
        {
            if (CMapObj* pWall = CMapObj::LookUpMapObj(idBreach))
                pWall->Destroy();
            run.breached = ReachOf(tposFrom, tposInside);
        }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    return run;
}

TEST(WallScenarioTest, ARingOfWallsClosesATileAtOnceForThePlayersAndTheNeutralMapAndABreachOpensIt)
{
    const SWallRun run = RunWallGame();
    ASSERT_TRUE(run.bSetUp);
    EXPECT_TRUE(run.bOwnTeamMap);
    EXPECT_EQ(run.before, (SReach{true, true}));
    EXPECT_EQ(run.ringed, (SReach{false, false}));
    EXPECT_EQ(run.breached, (SReach{true, true}));

    const SWallRun again = RunWallGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

// What the region maps of a real game say of a way: the first player's map and the neutral
// player's, which the scenario tests of walls and roads compare before and after their changes.
#pragma once

#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/World/Coordinates.h"

namespace GameTest
{

struct SReach
{
    bool bPlayer = false;
    bool bNeutral = false;
    bool operator==(const SReach&) const = default;
};

inline Game::CHighLevelMovetoManager* RegionManager()
{
    return dynamic_cast<Game::CHighLevelMovetoManager*>(Game::CMoveEngine::HighLevelMovetoManager());
}

inline SReach ReachOf(const Game::STilePos& tposFrom, const Game::STilePos& tposTo)
{
    const Util::STilePos from(tposFrom.x, tposFrom.y), to(tposTo.x, tposTo.y);
    SReach reach;
    reach.bPlayer = RegionManager()->GetShortestPathManagerForPlayer(Game::g_aPlayers[0])->IsReachable(from, to);
    reach.bNeutral = RegionManager()->GetShortestPathManagerForPlayer(Game::g_pNeutralPlayer)->IsReachable(from, to);
    return reach;
}

} // namespace GameTest

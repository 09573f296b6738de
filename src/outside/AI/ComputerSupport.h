// Small helpers of the computer players: liveness, tiles and distances, and the identifiers of a
// list of game objects in ascending order, the order in which every decision walks them.
#pragma once

#include "Game/Players/Player.h"
#include "Game/World/Coordinates.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/MapObj.h"
#include "base/List.h"

#include <algorithm>
#include <vector>

namespace Ai
{

template <class T> bool IsLive(const T* pObj)
{
    return pObj && !pObj->IsDestroyed() && pObj->IsOnMap();
}

template <class T> Game::STileIndex ObjTile(const T* pObj)
{
    return pObj->GetTileIndex();
}

// Squared distance in tiles; both tiles must be on the map.
inline int TileDistance2(Game::STileIndex a, Game::STileIndex b)
{
    const Game::STilePos pa(a), pb(b);
    const int dx = pa.x - pb.x, dy = pa.y - pb.y;
    return dx * dx + dy * dy;
}

// Another player still in the game on another team.
inline bool IsEnemyPlayer(const Game::CPlayer& player, const Game::CPlayer& other)
{
    return &other != &player && !other.IsEliminated() && other.GetTeam() != player.GetTeam();
}

template <class T> std::vector<int> SortedIds(const Base::TList<T>& aObjs)
{
    std::vector<int> aIds;
    for (int i = 0; i < aObjs.Count(); ++i)
        if (aObjs[i] && !aObjs[i]->IsDestroyed())
            aIds.push_back(aObjs[i]->GetId());
    std::sort(aIds.begin(), aIds.end());
    return aIds;
}

// The map object with the id while it lives; null once it is gone or going, and for an id that
// was never issued (-1 stands for none).
inline Game::CMapObj* LookUpLive(int id)
{
    if (!Game::IGameMapObj::IsValidGameMapObjID(id))
        return nullptr;
    Game::CMapObj* pObj = Game::CMapObj::LookUpMapObj(id);
    return pObj && !pObj->IsDestroyed() ? pObj : nullptr;
}

} // namespace Ai

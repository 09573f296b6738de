// What lies on the map around a tile once something dropped the primary resource there: drops
// spread to the neighbours and move off occupied tiles, so tests count piles over a square.
#pragma once

#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

namespace GameTest
{

// The primary resource in the plain piles within r tiles (Chebyshev) of the tile.
inline int PilesWithin(Game::STileIndex ti, int r)
{
    const Game::STilePos c(ti);
    int n = 0;
    for (int y = c.y - r; y <= c.y + r; ++y)
        for (int x = c.x - r; x <= c.x + r; ++x)
        {
            const Game::STilePos t(x, y);
            if (!t.IsOnMap())
                continue;
            Game::CMapObj* pPile = t.GetGameTile()->FindMapObjInList(Game::MO_GRUNK_RESOURCE, false);
            Game::IGameGrunk* pGrunk = pPile ? Game::GetGrunk(pPile) : nullptr;
            n += pGrunk ? pGrunk->GetAmount() : 0;
        }
    return n;
}

// The sites (types 10 and 11) within r tiles of the tile: a unit's drop may leave one instead.
inline int SitesWithin(Game::STileIndex ti, int r)
{
    const Game::STilePos c(ti);
    int n = 0;
    for (int y = c.y - r; y <= c.y + r; ++y)
        for (int x = c.x - r; x <= c.x + r; ++x)
        {
            const Game::STilePos t(x, y);
            if (!t.IsOnMap())
                continue;
            Game::CGameTile* pTile = t.GetGameTile();
            if (pTile->FindMapObjInList(Game::MO_TOXIC_WASTE_SITE, false) ||
                pTile->FindMapObjInList(Game::MO_PRECIOUS_METAL_SITE, false))
                ++n;
        }
    return n;
}

} // namespace GameTest

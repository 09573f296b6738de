// The real-game tests' support: the nearest tile around a place that the tile test accepts for a
// player's type, with the vision cheat: where those tests put the buildings they make.
#pragma once

#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"

namespace GameTest
{

// pfnAlso, when given, must accept the tile as well.
inline Game::CGameTile* NearestTileFor(Game::MO_TYPE type, Game::IGamePlayer* pPlayer, const Game::STilePos& tpos,
                                       int nRadius = 20, bool (*pfnAlso)(Game::CGameTile*) = nullptr)
{
    struct SQuery
    {
        Game::MO_TYPE type;
        Game::IGamePlayer* pPlayer;
        bool (*pfnAlso)(Game::CGameTile*);
    };
    SQuery query{type, pPlayer, pfnAlso};
    auto IsFree = [](Game::CGameTile* pTile, void* pData) {
        const auto* p = static_cast<const SQuery*>(pData);
        return Game::IsAvailableForType_UseVisionCheat(*pTile, Game::SMapTypeAndPlayer{p->type, p->pPlayer}) &&
               (!p->pfnAlso || p->pfnAlso(pTile));
    };
    return Game::g_pMap->FindNearestTile(IsFree, &query, Game::STileIndex(tpos), nRadius);
}

} // namespace GameTest

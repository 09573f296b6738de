// The real-game tests' support: a game of two players made through CGame, and the nearest tile
// around a place that the tile test accepts for a player's type, with the vision cheat: where
// those tests put the buildings they make.
#pragma once

#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"

namespace GameTest
{

// Players "Me" (team 0, human) and the second (team 1, mutant unless bOneRace), inside a game
// loop left open for the caller.
inline void CreateTwoPlayerGame(int nSeed, const char16_t* pszSecond = u"Two", bool bOneRace = false)
{
    using namespace Game;
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = nSeed;
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : pszSecond;
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(bOneRace ? 0 : i);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    CGame::InitGameModule(nullptr);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
}

inline Game::CGameTile* NearestTileFor(Game::MO_TYPE type, Game::IGamePlayer* pPlayer, const Game::STilePos& tpos,
                                       int nRadius = 20)
{
    struct SQuery
    {
        Game::MO_TYPE type;
        Game::IGamePlayer* pPlayer;
    };
    SQuery query{type, pPlayer};
    auto IsFree = [](Game::CGameTile* pTile, void* pData) {
        const auto* p = static_cast<const SQuery*>(pData);
        return Game::IsAvailableForType_UseVisionCheat(*pTile, Game::SMapTypeAndPlayer{p->type, p->pPlayer});
    };
    return Game::g_pMap->FindNearestTile(IsFree, &query, Game::STileIndex(tpos), nRadius);
}

} // namespace GameTest

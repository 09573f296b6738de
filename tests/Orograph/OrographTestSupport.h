// A whole game for the map generator's tests: the settings' players, teams, map type and side,
// created through CGame with the shipped balance. Its front end runs what the test hands it at
// the game-starting notification (the generation, or nothing).
#pragma once

#include "../Game/GameTestSupport.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Assert.h"
#include "outside/Imagra/Imagra.h"

#include <functional>
#include <string>
#include <vector>

namespace OrographTest
{

struct SGameSpec
{
    int nMapType = Game::SGameSettings::MT_TWISTED_VALLEYS;
    int nSide = 128; // 0: the settings' side for the map size and the players
    int nMapSize = 2;
    int cPlayers = 2;
    int cTeams = 2;
    bool bTogether = false;
    uint16_t nSeed = 7;
    std::vector<float> afRatings; // per player; none: unrated
};

using PFN_ON_STARTING = std::function<void(const Game::SGameSettings&, Game::IGameOrograph&)>;

class CStartingSink final : public Game::IGFXGameSink
{
public:
    void OnGameStarting(const Game::SGameSettings& gs, bool bLoaded, Game::IGameOrograph* pOrograph) override
    {
        if (!bLoaded && pOrograph && m_pfnOnStarting)
            m_pfnOnStarting(gs, *pOrograph);
    }
    PFN_ON_STARTING m_pfnOnStarting;
};

// The game's assertions report and go on; the tests collect them.
using CAsserts = GameTest::CAssertRecorder;

class CTestGame
{
public:
    CTestGame(const SGameSpec& spec, PFN_ON_STARTING pfnOnStarting)
    {
        using namespace Game;
        Imagra::SetPrimaryArtPath(Base::CString(u"" GRUNK_BRUSH_FOLDER), false);
        g_gsGameSettings = SGameSettings();
        g_gsGameSettings.core.nSeed = spec.nSeed;
        g_gsGameSettings.core.nMapType = spec.nMapType;
        g_gsGameSettings.core.mapInfo.nFixedMapSize = spec.nSide;
        g_gsGameSettings.core.nMapSize = spec.nMapSize;
        g_gsGameSettings.core.bTeammatesTogether = spec.bTogether;
        g_gsGameSettings.core.cMaxTeams = uint8_t(spec.cTeams);
        for (int i = 0; i < spec.cPlayers; ++i)
        {
            SGameSettings::SPlayer slot;
            slot.strName = Base::CString(10, u"P%d", i + 1);
            slot.iTeam = uint8_t(i % spec.cTeams);
            slot.idPlayer = uint8_t(i + 1);
            slot.iRace = int8_t(i % 2);
            if (size_t(i) < spec.afRatings.size())
                slot.afRating[PRT_OVERALL] = spec.afRatings[size_t(i)];
            g_gsGameSettings.aPlayers.Add(slot);
        }
        m_sink.m_pfnOnStarting = std::move(pfnOnStarting);
        // The service's lists live as long as the library; each game of a test begins afresh.
        TheOrograph().Clear();
        CGame::InitGameModule(nullptr);
        CGame::SetGFXSink(&m_sink);
        CGame::OnBeginGameLoop();
        CGame::CreateGame(g_gsGameSettings, u"P1", true, false);
        CGame::OnEndGameLoop();
    }
    ~CTestGame()
    {
        Game::TheOrograph().ReleaseShortestPathManager();
        Game::CGame::SetGFXSink(nullptr);
        Game::CGame::DestroyGame(u"test over", true);
        Game::CGame::DeInitGameModule();
        Game::ResetOrographHooks();
    }
    CTestGame(const CTestGame&) = delete;
    CTestGame& operator=(const CTestGame&) = delete;

    static Game::IGamePlayer* Player(int i) { return Game::CGame::Players()[i]; }

private:
    CStartingSink m_sink;
};

} // namespace OrographTest

// A real game of a game mode with the shipped balance: players on the teams given, a flat map
// without generated content, inside the game loop while it lives. Flags, bomb sites, bombs and
// units are placed by the tests.
#pragma once

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/Coordinates.h"
#include "GameBase/UnitType.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Trace.h"

#include <string>
#include <vector>

namespace GameModeTest
{

// The front end's game-mode notices, as text.
class CModeSink final : public Game::IGFXGameSink
{
public:
    void OnFlagCaptured(const Game::IGamePlayer* pPlayer, const Game::IGameMapObj*) override
    {
        Note("captured " + Name(pPlayer));
    }
    void OnFootballEvent(int n, const Game::IGameMapObj*, const Game::IGamePlayer* pPlayer) override
    {
        Note("event " + std::to_string(n) + " " + Name(pPlayer));
    }
    void OnFootballPlanted(const Game::IGameMapObj*, const Game::IGameMapObj*) override { Note("planted"); }
    void OnFootballRoundStarted(float fSeconds) override { Note("round " + std::to_string(int(fSeconds))); }
    void OnFootballRoundTimedOut() override { Note("timed out"); }
    void SetFootballClock(int n) override { Note("clock " + std::to_string(n)); }
    void OnGameOver(const Game::SGameSettings&, const Game::TTeamList& aWinners, const Game::TTeamList&) override
    {
        Note("over " + std::to_string(aWinners.Count()));
    }
    bool Saw(const std::string& str) const
    {
        for (const auto& s : aNotes)
            if (s.second == str)
                return true;
        return false;
    }
    int Count(const std::string& str) const
    {
        int c = 0;
        for (const auto& s : aNotes)
            c += s.second == str ? 1 : 0;
        return c;
    }
    std::vector<std::pair<int, std::string>> aNotes; // tick, notice

private:
    static std::string Name(const Game::IGamePlayer* pPlayer)
    {
        return pPlayer ? std::string(pPlayer->GetName().ToUTF8().c_str()) : std::string("none");
    }
    void Note(const std::string& str) { aNotes.emplace_back(Game::CGame::GetGameTime(), str); }
};

class CModeGame
{
public:
    // One player per entry of aTeams, on that team; nTarget flags or goals win.
    CModeGame(int nGameType, const std::vector<int>& aTeams, int nTarget = 2, int nSeed = 4711)
    {
        m_pfnOldTrace = Base::SetTraceOutput(nullptr);
        Game::SGameSettings& gs = Game::g_gsGameSettings;
        gs = Game::SGameSettings();
        gs.core.nSeed = uint16_t(nSeed);
        gs.core.nGameType = nGameType;
        gs.core.mapInfo.nFixedMapSize = 64;
        gs.SetFlagsToCaptureCount(nTarget);
        for (size_t i = 0; i < aTeams.size(); ++i)
        {
            Game::SGameSettings::SPlayer slot;
            slot.strName = Base::CString(20, u"P%d", int(i + 1));
            slot.iTeam = uint8_t(aTeams[i]);
            slot.idPlayer = uint8_t(i + 1);
            slot.iRace = 0;
            gs.aPlayers.Add(slot);
        }
        Game::CGame::InitGameModule(nullptr);
        Game::CGame::SetGFXSink(&m_sink);
        Game::CGame::OnBeginGameLoop();
        Game::CGame::CreateGame(gs, u"P1", true, false);
    }
    ~CModeGame()
    {
        Game::CGame::OnEndGameLoop();
        Game::CGame::DestroyGame(u"over", true);
        Game::CGame::SetGFXSink(nullptr);
        Game::CGame::DeInitGameModule();
        Game::g_gsGameSettings = Game::SGameSettings();
        Base::SetTraceOutput(m_pfnOldTrace);
    }
    CModeGame(const CModeGame&) = delete;
    CModeGame& operator=(const CModeGame&) = delete;

    static Game::STileIndex Ti(int x, int y) { return Game::STileIndex(Game::STilePos(x, y)); }
    Game::CPlayer* Player(int i) const { return Game::g_aPlayers[i]; }
    // A unit of the player standing on the tile (whatever else stands there).
    Game::CUnit* Unit(int iPlayer, int x, int y)
    {
        Game::CUnit* pUnit = Player(iPlayer)->CreateUnit(Game::g_pdesignGatCar, nullptr, Ti(x, y));
        if (pUnit)
            Place(pUnit, x, y);
        return pUnit;
    }
    // An airborne unit of the player on the tile.
    Game::CUnit* Flyer(int iPlayer, int x, int y)
    {
        const Game::SCreateParams params(Game::MO_UNIT, Ti(x, y), Player(iPlayer));
        Game::CUnit* pUnit = Game::CUnit::Create(Game::g_pdesignGunship, params, 0, true);
        Place(pUnit, x, y);
        return pUnit;
    }
    // Puts the unit on the tile at once.
    static void Place(Game::CUnit* pUnit, int x, int y) { pUnit->SetTile(Ti(x, y).GetGameTile()); }
    // Runs that many ticks: the events due at the current tick up to the one before the last.
    void Run(int cTicks)
    {
        for (int i = 0; i < cTicks; ++i)
            Game::CGame::UpdateGame(1);
    }
    CModeSink& Sink() { return m_sink; }

private:
    CModeSink m_sink;
    Base::PFN_TRACE_OUTPUT m_pfnOldTrace;
};

} // namespace GameModeTest

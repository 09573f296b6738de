// A real game for the scenario tests: made through CGame with the shipped balance for players on
// teams of their own ("Me", the interactive player, first), with the trace channels at the
// program's levels and their output swallowed while it lives.
//
//   GameTest::SetTwoPlayerSettings(2727, 0, 1);   // "Me" of race 0 and "Two" of race 1
//   GameTest::CRealGame game;                     // inside the game loop from here
//   ... lay out the scenario ...
//   Game::CGame::OnEndGameLoop();
//   for (int tick = 0; tick < 800; ++tick)
//       aCrcs.push_back(GameTest::TickAndChecksum(tick));
//   // the game and its module go with `game`
#pragma once

#include "Game/Game.h"
#include "Game/GameCRC.h"
#include "Game/Units/Unit.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace GameTest
{

// A player of the settings. Race -1 is the lobby's random race, which the settings rules resolve
// before any game is created: a game made from these settings needs a race given.
struct SPlayerSlot
{
    const char16_t* pszName;
    int iTeam;
    int iRace = -1;
};

// The game settings of the seed for the players in order, numbered from 1.
inline void SetGameSettings(int nSeed, const std::vector<SPlayerSlot>& aSlots)
{
    Game::g_gsGameSettings = Game::SGameSettings();
    Game::g_gsGameSettings.core.nSeed = nSeed;
    int i = 0;
    for (const SPlayerSlot& s : aSlots)
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = s.pszName;
        slot.iTeam = uint8_t(s.iTeam);
        slot.idPlayer = uint8_t(++i);
        slot.iRace = int8_t(s.iRace);
        Game::g_gsGameSettings.aPlayers.Add(slot);
    }
}

// "Me" on team 0 and the second player on team 1.
inline void SetTwoPlayerSettings(int nSeed, int iRaceMe, int iRaceTwo, const char16_t* pszTwo = u"Two")
{
    SetGameSettings(nSeed, {{u"Me", 0, iRaceMe}, {pszTwo, 1, iRaceTwo}});
}

// The game module up and "Me"'s game created for the settings; inside the game loop on return.
inline void CreateRealGame()
{
    Game::CGame::InitGameModule(nullptr);
    Game::CGame::OnBeginGameLoop();
    Game::CGame::CreateGame(Game::g_gsGameSettings, u"Me", true, false);
}

// The game destroyed and the module down; the game-loop bracket must be left (a bracket left
// open outlives the game and changes what the next game in the process asserts).
inline void DestroyRealGame(const char16_t* pszReason = u"over")
{
    EXPECT_EQ(Game::g_bInGameLoop, 0) << "the game-loop bracket is still open as the game goes";
    Game::CGame::DestroyGame(pszReason, true);
    Game::CGame::DeInitGameModule();
}

// The trace channels at the levels the program sets, their output swallowed while it lives.
class CProgramTraces
{
public:
    CProgramTraces()
    {
        Base::g_trace.SetAll(3);
        m_pfnOld = Base::SetTraceOutput(nullptr);
    }
    ~CProgramTraces()
    {
        Base::SetTraceOutput(m_pfnOld);
        Base::TurnOffAllTrace();
    }
    CProgramTraces(const CProgramTraces&) = delete;
    CProgramTraces& operator=(const CProgramTraces&) = delete;

private:
    Base::PFN_TRACE_OUTPUT m_pfnOld = nullptr;
};

// The game of the settings, made at once (inside the game loop on return) and destroyed with its
// module at the end, once the game-loop bracket is left.
class CRealGame
{
public:
    CRealGame() { CreateRealGame(); }
    ~CRealGame() { DestroyRealGame(); }
    CRealGame(const CRealGame&) = delete;
    CRealGame& operator=(const CRealGame&) = delete;

private:
    CProgramTraces m_traces;
};

// Declared after the game, it leaves a game-loop bracket still open (a test that stopped half-way)
// before the game goes.
class CLoopCloser
{
public:
    CLoopCloser() = default;
    ~CLoopCloser()
    {
        if (Game::g_bInGameLoop)
            Game::CGame::OnEndGameLoop();
    }
    CLoopCloser(const CLoopCloser&) = delete;
    CLoopCloser& operator=(const CLoopCloser&) = delete;
};

// The game runs the ticks inside one game-loop bracket.
inline void UpdateInLoop(int ticks)
{
    Game::CGame::OnBeginGameLoop();
    Game::CGame::UpdateGame(ticks);
    Game::CGame::OnEndGameLoop();
}

// The checksum pair after tick iTick (from 0): workers triggered and the trace sum, the whole
// checksum every 200th tick.
inline std::pair<int, int> Checksum(int iTick)
{
    const Game::SGameCRC crc = Game::CGame::CalcGameStateCRC((iTick + 1) % 200 != 0);
    return {crc.cWorkersTriggered, crc.nTraceCRC};
}

// One tick in its own game-loop bracket, then its checksum pair.
inline std::pair<int, int> TickAndChecksum(int iTick)
{
    UpdateInLoop(1);
    return Checksum(iTick);
}

// A tile of the map by its column and row.
inline Game::STileIndex Ti(int x, int y)
{
    return Game::STileIndex(Game::STilePos(x, y));
}

// The unit of an identifier while it lives, else null.
inline Game::CUnit* LookUpUnit(int id)
{
    Game::CMapObj* pObj = Game::CMapObj::LookUpMapObj(id);
    return pObj ? pObj->CastToUnit() : nullptr;
}

} // namespace GameTest

// The benchmarks' game world: an empty map of a side inside the game loop with the neutral player,
// objects of a bench's own classes on its tiles, and a repeatable number stream; or a real game.
//
//   BeginBenchWorld(256);
//   Game::CPlayer* pOne = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, u"One", false, 1);
//   CBenchArmed* p = MakeOnTile<CBenchArmed>(10, 10, pOne);
#pragma once

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/TimeLine.h"
#include "RatioReporter.h"
#include "outside/Base/Module.h"
#include "outside/Base/Trace.h"

#include <cstdint>
#include <filesystem>

// A fresh time line, the game loop entered, a map of the side and the neutral player.
inline void BeginBenchWorld(int nSide)
{
    Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    ++Game::g_bInGameLoop;
    Game::CreateMap(Base::TVector2D<int>(nSide, nSide));
    Game::CMapObj::ResetMapObjRegistry();
    Game::CTeam::Create(-1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Neutral"), false, 0);
}

// A real two-player game ("P1" of the first race, "P2" of the second, on two teams) on a map of the
// side; a game created without an application object reads its balance file from the working folder.
inline void CreateBenchGame(int nSeed, int nSide, Game::RACE_TYPE raceOne, Game::RACE_TYPE raceTwo)
{
    using namespace Game;
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = nSeed;
    g_gsGameSettings.core.mapInfo.nFixedMapSize = nSide;
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"P1" : u"P2";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(i == 0 ? raceOne : raceTwo);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    CGame::InitGameModule(nullptr);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"P1", true, false);
    CGame::OnEndGameLoop();
}

inline void DestroyBenchGame()
{
    Game::CGame::DestroyGame(u"benchmark over", true);
    Game::CGame::DeInitGameModule();
}

// The main of a benchmark of real games: run in the folder that holds the balance file, without
// trace, then Base shut down, as the program does (the static pools check it at exit).
inline int RunGameBenchmarksIn(const char* pszFolder, int argc, char** argv)
{
    std::filesystem::current_path(pszFolder);
    Base::TurnOffAllTrace();
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    Base::DeInitBaseModule();
    return nResult;
}

// A unit-typed object of the bench's class T on the tile, initialised as the game does.
template <class T> T* MakeOnTile(int x, int y, Game::IGamePlayer* pPlayer)
{
    T* p = new T();
    const Game::SCreateParams params(Game::MO_UNIT, Game::STileIndex(Game::STilePos(x, y)), pPlayer);
    p->Init(params, 0.0f, -1.0f);
    p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
    return p;
}

// The next number (0 .. 65535) of a linear congruential stream: the same layout every run.
inline uint32_t NextRand(uint32_t& n)
{
    n = n * 1103515245u + 12345u;
    return n >> 16;
}

// The benchmarks' game world: an empty map of a side inside the game loop with the neutral player,
// objects of a bench's own classes on its tiles, and a repeatable number stream.
//
//   BeginBenchWorld(256);
//   Game::CPlayer* pOne = Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, u"One", false, 1);
//   CBenchArmed* p = MakeOnTile<CBenchArmed>(10, 10, pOne);
#pragma once

#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/TimeLine.h"

#include <cstdint>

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

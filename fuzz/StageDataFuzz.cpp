// Reads outside bytes as stage data (a dual buffer: byte part, then bit part) on a small map with
// no players; pipes read their hit points as attackees, other world objects their own bytes, and
// every player block is kept.
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"

#include <cstddef>
#include <cstdint>

namespace
{

using FuzzWorld::CFuzzObj;

Game::CMapObj* CreateObject(const Game::SStageLoadParams& params)
{
    // Pipes are attackees: they read their hit points through the frame.
    if (params.type == Game::MO_TYPE(18))
    {
        FuzzWorld::CFuzzAttackee* pPipe = new FuzzWorld::CFuzzAttackee();
        Game::SCreateParams create(params.type, params.ti, params.pPlayer);
        create.pLoadParams = params.pIn;
        pPipe->Init(create, 0.0f, -1.0f);
        pPipe->OnFinishMapObjInit(Game::SFinishInitParams{&create, false});
        return pPipe;
    }
    CFuzzObj* pObj = new CFuzzObj();
    const Game::SCreateParams create(params.type, params.ti, params.pPlayer);
    pObj->InitFromCreateParams(create);
    pObj->OnFinishMapObjInit(Game::SFinishInitParams{&create, false});
    const int cb = params.pIn->GetUChar() % 8;
    params.pIn->Skip(cb);
    params.pIn->GetBits().GetBits(cb);
    return pObj;
}

bool LoadPlayer(Game::IGamePlayer*, Base::CDualInBuffer& in)
{
    in.Skip(in.GetUChar() % 16);
    return !in.HasError();
}

Game::IGamePlayer* MissionPlayer(int i)
{
    return i == 0 ? Game::CPlayer::LookUpPlayer(1) : nullptr;
}

void MakeWorld()
{
    if (!Game::g_pTimeLine)
        Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    ++Game::g_bInGameLoop;
    Game::CMapObj::ResetMapObjRegistry();
    Game::CreateMap(Base::TVector2D<int>(16, 16));
    Game::SStageDataHooks& hooks = Game::CSerializer::Hooks();
    hooks.pfnCreateObject = &CreateObject;
    hooks.pfnLoadPlayer = &LoadPlayer;
    hooks.pfnGetMissionPlayer = &MissionPlayer;
}

void DestroyWorld()
{
    Game::CMapObj::DestroyRegisteredMapObjs();
    Game::CGameObj::FlushGarbage();
    Game::DestroyMap();
    Game::g_pTimeLine->Clear();
    --Game::g_bInGameLoop;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    MakeWorld();
    Base::CInBuffer raw(pData, int(cb));
    try
    {
        Base::CDualInBuffer in;
        in.Load(raw);
        Game::CSerializer::TheSerializer().Load(in);
    }
    catch (const Base::CError&)
    {
        // A dual buffer whose sizes do not fit the input is refused before the stage is read.
    }
    DestroyWorld();
    return 0;
}

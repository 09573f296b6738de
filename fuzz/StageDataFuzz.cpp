// Reads outside bytes as stage data (a dual buffer: byte part, then bit part) on a small map with
// one player; pipes read their hit points as attackees, other world objects their own bytes. The
// player's block lists real units (a count, then for each a design index, its tile and the unit's
// record, as the unit tests write them); every other player's block is kept.
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/TeleportTask.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "GameBase/Worker.h"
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

// A plain car, a Super Tank (engine trails) and a design that teleports; made for each input.
Game::CDesign* s_apDesigns[3] = {nullptr, nullptr, nullptr};

void MakeUnitDesigns()
{
    const Game::U_TYPE autypes[3] = {Game::U_GATLING_CAR, Game::U_SUPER_TANK, Game::U_GATLING_CAR};
    for (int j = 0; j < 3; ++j)
    {
        Game::CDesign* pDesign = new Game::CDesign();
        pDesign->SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        pDesign->m_utype = autypes[j];
        pDesign->m_fHitPoints = 100.0f;
        pDesign->m_distRadius = 0.4f;
        pDesign->m_distRadius_Moving = 0.6f;
        s_apDesigns[j] = pDesign;
    }
    s_apDesigns[2]->AddOrder(2);
}

void DestroyUnitDesigns()
{
    for (Game::CDesign*& pDesign : s_apDesigns)
    {
        pDesign->FlagForDeletion();
        pDesign = nullptr;
    }
}

Game::CDesign* UnitDesign(int i)
{
    return i >= 0 && i < 3 ? s_apDesigns[i] : nullptr;
}

bool LoadPlayer(Game::IGamePlayer* pPlayer, Base::CDualInBuffer& in)
{
    const int cUnits = in.GetUChar() % 8;
    for (int i = 0; i < cUnits && !in.HasError(); ++i)
    {
        Game::CDesign* pDesign = UnitDesign(in.GetUChar());
        const Game::STileIndex ti(in);
        if (!pDesign || !ti.IsOnMap() || in.HasError())
            return false;
        pPlayer->CastToPlayer()->CreateUnit(pDesign, nullptr, ti, false, nullptr, &in);
    }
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
    Game::CWorker::RegisterTaskLoaders();
    Game::RegisterTeleportTaskLoader();
    MakeUnitDesigns();
    Game::CMoveEngine::OnGameCreated();
    Game::CTeam::Create(-1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"Neutral"), false, 0);
    Game::CTeam::Create(1)->CreatePlayer(Game::RT_HUMAN, Base::CString(u"One"), false, 1);
    Game::SStageDataHooks& hooks = Game::CSerializer::Hooks();
    hooks.pfnCreateObject = &CreateObject;
    hooks.pfnLoadPlayer = &LoadPlayer;
    hooks.pfnGetMissionPlayer = &MissionPlayer;
}

void DestroyWorld()
{
    Game::CWorker::DiscardLoadedWorkers();
    Game::CMapObj::DestroyRegisteredMapObjs();
    Game::CGameObj::FlushGarbage();
    Game::CMoveEngine::OnGameDestroyed(true);
    Game::CPlayer::DestroyRemaining();
    while (!Game::g_aTeams_IncludeNeutral.IsEmpty())
        Game::g_aTeams_IncludeNeutral[Game::g_aTeams_IncludeNeutral.Count() - 1]->Destroy();
    DestroyUnitDesigns();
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

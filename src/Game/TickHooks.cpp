#include "Game/TickHooks.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/FireStarter.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/World/MapObj.h"
#include "Game/World/Vision.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"

#include <cstddef>
#include <utility>

namespace Game
{

namespace
{

void TethraPreTick()
{
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPreTick(ITimeLine::s_ticksNow);
}

void AiTick()
{
    if (g_psinkAi)
        g_psinkAi->OnTick(ITimeLine::s_ticksNow);
}

void TethraPostTick()
{
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPostTick(ITimeLine::s_ticksNow);
}

void AutomaticRevealCheck()
{
    if (ITimeLine::s_ticksNow % 100 == 0)
        CGame::CheckAutomaticReveal();
}

void RunService(const TickHooks::STickService& service)
{
    if (service.pfn)
        service.pfn();
}

// The tables' sizes are fixed, so a tick runs straight through each: no loop to count. Each place is
// read when its turn comes, as a loop reads it, so a service may still set a later one.
template <size_t... i> void RunServicesAt(const TickHooks::STickService* aServices, std::index_sequence<i...>)
{
    (RunService(aServices[i]), ...);
}

template <size_t cServices> void RunServices(const TickHooks::STickService (&aServices)[cServices])
{
    RunServicesAt(aServices, std::make_index_sequence<cServices>{});
}

} // namespace

namespace TickHooks
{

// The services of combat, vision, the economy and the move engine join their places here.
STickService g_aPreTick[c_cPreTickServices] = {
    {"TethraPreTick", TethraPreTick},
    {"AttackeeUpdate", CAttackee::OnPreTick},           // burns on every 100th tick
    {"FireStarterUpdate", CFireStarterImpl::OnPreTick}, // acts every 100 ticks
    {"AttackScans", nullptr},                           // a budget of 300 scan units per tick
    {"Reserved", nullptr},
    {"LOSScheduler", UpdateLOSScheduler},
    {"AssetNetworks", CAssetNetwork::OnPreTick},
    {"WorkerIdle", CWorker::ProcessIdleWorkers},
    {"MoveBudget", CMoveTask::BeginTickBudget},
    {"AiTick", AiTick},
};

STickService g_aPostTrigger[c_cPostTriggerServices] = {
    {"PendingCourses", CMoveTask::ProcessPendingCoursesAndEndedMoves},
    {"KilledAttackees", CAttackee::ProcessKilled},
    // After the killed are gone: a player left without buildings leaves the game.
    {"PlayersWithoutBuildings", CPlayer::DestroyPlayersWithoutBuildings},
};

STickService g_aEndOfTick[c_cEndOfTickServices] = {
    {"TethraPostTick", TethraPostTick},
    {"Reserved", nullptr},
    {"AutomaticReveal", AutomaticRevealCheck},
};

void InitTeamVisibility(bool bPlace)
{
    Base::TList<CViewer> aViewers;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** ppObj = it.Current(); it.Next())
        if (CViewer* pViewer = (*ppObj)->CastToViewer())
            aViewers.Add(pViewer);
    for (int i = 0; i < aViewers.Count(); ++i)
        if (bPlace)
            aViewers[i]->PlaceVision();
        else
            aViewers[i]->RemoveVision(false);
    if (bPlace)
        return;
    // What map making saw stays explored.
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        Base::TStack<uint16_t>& anVision = g_aTeams[i]->GetVisionCounts();
        for (int j = 0; j < anVision.Count(); ++j)
            if (anVision[j] > 1)
                anVision[j] = 1;
    }
}

} // namespace TickHooks

void RunPreTickHook()
{
    RunServices(TickHooks::g_aPreTick);
}

void RunPostTriggerHook()
{
    RunServices(TickHooks::g_aPostTrigger);
}

void RunEndOfTickHook()
{
    RunServices(TickHooks::g_aEndOfTick);
}

} // namespace Game

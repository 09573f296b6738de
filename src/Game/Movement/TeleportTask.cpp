/*
 * Carries one teleport through the unit's worker as a chain of timed steps. OnBegin and OnExecute
 * do a step's work and return the ticks until the next one, or a step code that ends or suspends
 * the task. The teleporter supplies the times, the ready tick and the phase hold, which EnterPhase
 * takes and OnRelease gives back. A loaded task knows just its state and destination until it
 * looks up the teleporter through its unit.
 */
#include "Game/Movement/TeleportTask.h"

#include "Game/Movement/EnterTunnelTask.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/Movement/Teleporter.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// How far from the destination a free tile to land on is looked for.
constexpr int c_nLandingRings = 35;

CGameTile* FindLandingTile(CUnit* pUnit, STileIndex tiDest)
{
    // The predicate is passed by address and lives on the stack, so it is valid just for the
    // length of this search.
    STilePredicateWithArg<bool, const CMapObj*> test{&CGameTile::IsTileNotOccupiedFor, pUnit};
    return g_pMap->FindNearestTile(&InvokeTilePredicateWithArg<bool, const CMapObj*>, &test, tiDest,
                                   c_nLandingRings);
}

} // namespace

CTeleportTask::CTeleportTask(CTeleporter* pTeleporter, STileIndex tiDest)
    : ITask(TK_TELEPORT), m_pTeleporter(pTeleporter), m_tiDest(tiDest)
{
}

CTeleportTask::CTeleportTask(Base::CDualInBuffer& in) : ITask(TK_TELEPORT)
{
    m_nState = in.GetInt();
    int32_t iDest = -1;
    // A short stream leaves m_tiDest at its default. The index is taken unchecked, which is why
    // OnExecute tests that it is on the map before landing.
    if (in.GetBytes(&iDest, int(sizeof(iDest))))
        m_tiDest = STileIndex::Unchecked(iDest);
}

CUnit* CTeleportTask::GetUnit() const
{
    return GetTaskUnit(this);
}

float CTeleportTask::DistanceToDestination(const CUnit* pUnit) const
{
    return std::sqrt(STilePos::DistSquared(pUnit->GetTilePos(), STilePos(m_tiDest)));
}

void CTeleportTask::EnterPhase()
{
    // The flag keeps enter and leave paired: a second call would raise the teleporter's phase
    // count twice, while OnRelease lowers it once.
    if (m_bInPhase || !m_pTeleporter)
        return;
    m_pTeleporter->EnterTeleportPhase();
    m_bInPhase = true;
}

int CTeleportTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer&)
{
    CUnit* pUnit = GetUnit();
    BASE_ASSERT_TEXT(pUnit, "dynamicResult == staticResult");
    m_pTeleporter = pUnit ? CTeleporter::Find(pUnit) : nullptr;
    // The teleporter comes with the unit's Teleportation tech; a unit loaded without it has
    // nothing to teleport with, and its next step ends the task.
    if (!m_pTeleporter)
        return 0;
    // The flag is not part of the saved data, so the hold is taken anew; the remaining ticks go
    // back unchanged.
    EnterPhase();
    return ticks;
}

int CTeleportTask::OnBegin()
{
    CUnit* pUnit = GetUnit();
    // A task loaded behind others meets its teleporter when its turn comes.
    if (pUnit && !m_pTeleporter)
        m_pTeleporter = CTeleporter::Find(pUnit);
    if (!pUnit || !m_pTeleporter)
        return c_nStepAborted;
    // With ready tick 1200 and now 1150 the task waits 50 ticks. OnExecute then comes back here,
    // so a ready tick that has moved on meanwhile is respected.
    const int ticksWait = m_pTeleporter->GetReadyTick() - ITimeLine::Now();
    if (ticksWait > 0)
    {
        m_nState = TS_WAITING;
        return ticksWait;
    }
    if (m_tiDest == pUnit->GetTileIndex())
        return c_nStepDone;
    m_nState = TS_FADING_OUT;
    EnterPhase();
    m_tickPhase = ITimeLine::Now();
    // With a phase-in ratio of 0.25 and a teleport time of 40, fading out takes 30 ticks and
    // fading in 10.
    const float t =
        m_pTeleporter->TeleportTime(DistanceToDestination(pUnit), m_pTeleporter->GetTeleportLevel());
    return Base::RoundToInt((1.0f - g_balance.fTeleportTimePhaseInRatio) * t);
}

int CTeleportTask::OnExecute()
{
    m_tickPhase = ITimeLine::Now();
    switch (m_nState)
    {
    case TS_WAITING:
        return OnBegin();
    case TS_ARRIVED:
        return c_nStepDone;
    case TS_FADING_OUT:
        break;
    default:
        BASE_ASSERT_TEXT(false, "0");
        BASE_TRACE(c_nChannel, 3, u"ABORT: default case\n");
        return c_nStepAborted;
    }
    CUnit* pUnit = GetUnit();
    // A destination off the map (a damaged save) has nowhere to land.
    if (!pUnit || !m_pTeleporter || !m_tiDest.IsOnMap())
        return c_nStepAborted;
    // Set before the unit is moved: from here on OnInterrupt refuses.
    m_nState = TS_ARRIVED;
    CGameTile* pTile = FindLandingTile(pUnit, m_tiDest);
    // With no free tile in reach the unit lands on the destination itself.
    if (!pTile)
        pTile = m_tiDest.GetGameTile();
    // The facing comes from the old position, so it must be set before SetTile; landing on the
    // same tile would give no direction.
    if (pTile->GetTileIndex() != pUnit->GetTileIndex() && pUnit->IsOnMap())
    {
        const SPos posTile = pTile->GetPos();
        const SPos posUnit = pUnit->GetPos();
        const Base::SDir2D dir(Base::TVector2D<float>(posTile.x - posUnit.x, posTile.y - posUnit.y));
        m_pTeleporter->SetFacing(dir.m_fAngle);
    }
    m_tiDest = pTile->GetTileIndex();
    pUnit->SetTile(pTile);
    // SetTile may change the worker's tasks; when this one is no longer current, it schedules no
    // fade-in.
    if (GetWorker()->GetCurrentTask() != this)
        return c_nStepWait;
    const float t =
        m_pTeleporter->TeleportTime(DistanceToDestination(pUnit), m_pTeleporter->GetTeleportLevel());
    // A step after this one always comes at least a tick later.
    const int ticks = Base::RoundToInt(g_balance.fTeleportTimePhaseInRatio * t);
    return ticks < 1 ? 1 : ticks;
}

void CTeleportTask::OnDone()
{
    // The cooldown counts from the end of the fade-in, not from the jump.
    if (m_pTeleporter)
        m_pTeleporter->SetReadyTick(ITimeLine::Now() + g_balance.ticksTeleportCooldown);
}

bool CTeleportTask::OnInterrupt(int, bool)
{
    return m_nState != TS_ARRIVED;
}

bool CTeleportTask::OnRelease()
{
    if (m_bInPhase && m_pTeleporter)
        m_pTeleporter->LeaveTeleportPhase();
    m_bInPhase = false;
    return true;
}

void CTeleportTask::SaveTask(Base::CDualOutBuffer& out)
{
    // The order must match the loading constructor: state first, then tile.
    out.PutInt(m_nState);
    out.PutInt(m_tiDest.i);
}

ITask* LoadTeleportTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    CMapObj* pObj = pWorker ? CMapObj::LookUpMapObj(pWorker->GetMapObjId()) : nullptr;
    BASE_ASSERT_TEXT(pObj && pObj->CastToUnit(), "dynamicResult == staticResult");
    // The task starts without a teleporter; OnReloadCurrentTask or OnBegin finds it.
    return new CTeleportTask(in);
}

void RegisterTeleportTaskLoader()
{
    CWorker::RegisterTaskLoader(TK_TELEPORT, &LoadTeleportTask);
}

} // namespace Game

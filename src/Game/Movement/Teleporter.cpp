#include "Game/Movement/Teleporter.h"

#include "Game/Movement/TeleportTask.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/Worker.h"
#include "outside/Base/Assert.h"

#include <cmath>
#include <map>

namespace Game
{

namespace
{

// The teleporters by their unit; only looked up, never walked.
std::map<const CUnit*, CTeleporter*>& Teleporters()
{
    static std::map<const CUnit*, CTeleporter*> s_teleporters;
    return s_teleporters;
}

} // namespace

CTeleporter::CTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker)
    : CMoveEngine(pUnit, pDesign, pWorker), m_pDesign(pDesign)
{
    CTeleporter*& pSlot = Teleporters()[pUnit];
    BASE_ASSERT_TEXT(!pSlot, "!pTeleporter");
    pSlot = this;
}

CTeleporter::~CTeleporter()
{
    auto it = Teleporters().find(GetOwner());
    if (it != Teleporters().end() && it->second == this)
        Teleporters().erase(it);
}

CTeleporter* CTeleporter::Find(const CUnit* pUnit)
{
    auto it = Teleporters().find(pUnit);
    return it == Teleporters().end() ? nullptr : it->second;
}

float CTeleporter::TeleportTime(float, float fLevel) const
{
    float t = g_balance.fTeleportTimeBasis /
              (std::pow(fLevel, g_balance.fTeleportTimeExponent) + g_balance.fTeleportTimeDivisorConstant);
    const U_TYPE utype = m_pDesign ? m_pDesign->GetUnitType() : U_UNKNOWN;
    if (utype == U_GATE_TWIN)
        t *= g_balance.fGateTwinTeleportPenalty;
    return t < g_balance.fTeleportTimeMin ? g_balance.fTeleportTimeMin : t;
}

void CTeleporter::EnterTeleportPhase()
{
    ++m_cPhase;
    GetOwner()->SetDisabled(true);
}

void CTeleporter::LeaveTeleportPhase()
{
    BASE_ASSERT_TEXT(m_cPhase > 0, "m_cPhase > 0");
    if (m_cPhase <= 0)
        return;
    --m_cPhase;
    GetOwner()->SetDisabled(false);
}

void CTeleporter::MoveTo(const SMoveParams& params, bool bClearTasks)
{
    if (bClearTasks)
        GetWorker()->ClearTasks(false);
    GetWorker()->ExecuteLater(new CTeleportTask(this, params.tiDest));
}

int CTeleporter::InsertMoveAt(int iPosition, const SMoveParams& params)
{
    if (iPosition == 0)
        return !MoveToNow(params);
    GetWorker()->InsertTask(new CTeleportTask(this, params.tiDest), iPosition);
    return iPosition;
}

bool CTeleporter::MoveToNow(const SMoveParams& params)
{
    if (const CTeleportTask* pTask = GetCurrentTeleport())
        if (pTask->GetDestination() == params.tiDest)
            return true;
    if (!GetWorker()->GetCurrentTask() && params.tiDest == GetOwner()->GetTileIndex())
        return false;
    return GetWorker()->InsertTask(new CTeleportTask(this, params.tiDest), false);
}

STileIndex CTeleporter::GetDestination() const
{
    const CTeleportTask* pTask = GetCurrentTeleport();
    return pTask ? pTask->GetDestination() : STileIndex();
}

STileIndex CTeleporter::GetNextTileIndex() const
{
    return IsMoving() ? GetDestination() : STileIndex();
}

STileIndex CTeleporter::GetPathTileIndex(int) const
{
    return GetOwner()->GetTileIndex();
}

STilePos CTeleporter::GetPathTilePos(int) const
{
    return GetOwner()->GetTilePos();
}

void CTeleporter::CalcPosAndFacing(SPos& pos, float& fFacing) const
{
    pos = GetOwner()->IsOnMap() ? GetOwner()->GetPos() : SPos();
    fFacing = GetFacingValue();
}

bool CTeleporter::IsIdle() const
{
    return !GetWorker()->GetCurrentTask();
}

bool CTeleporter::Stop()
{
    return IsMoving() && GetWorker()->ClearTasks(false);
}

void CTeleporter::InsertDelay(int ticks)
{
    if (IsMoving())
        GetWorker()->InsertTask(new CDelayTask(ticks), false);
}

CTeleportTask* CTeleporter::GetCurrentTeleport() const
{
    ITask* pTask = GetWorker()->GetCurrentTask();
    return pTask && pTask->GetKind() == TK_TELEPORT ? static_cast<CTeleportTask*>(pTask) : nullptr;
}

CTeleporter* CreateTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker)
{
    return new CTeleporter(pUnit, pDesign, pWorker);
}

} // namespace Game

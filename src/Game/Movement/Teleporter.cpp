/*
 * Moves a unit by teleporting: a move engine that turns each move request into a teleport task on
 * the unit's worker. Queries about the movement mostly read the worker's current task, since there
 * is no path to follow. The tasks call back for the teleport time, the ready tick and the phase
 * count, and find their teleporter through a table keyed by unit. The technology level drives both
 * the teleport time and the range.
 */
#include "Game/Movement/Teleporter.h"

#include "Game/Movement/OrderParams.h"
#include "Game/Movement/TeleportTask.h"
#include "GameBase/TimeLine.h"
#include "base/MathUtil.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/Worker.h"
#include "Game/World/GameTile.h"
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
    // Keys sort by address, which can differ from run to run, so walking the table would bring a
    // varying order into the game.
    static std::map<const CUnit*, CTeleporter*> s_teleporters;
    return s_teleporters;
}

} // namespace

// The ready tick starts one cooldown before tick 0, so the first teleport need not wait for one.
CTeleporter::CTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker)
    : CMoveEngine(pUnit, pDesign, pWorker), m_pDesign(pDesign), m_tickReady(-g_balance.ticksTeleportCooldown)
{
    // Looking up a new unit creates an empty slot; a filled one means that the unit already has a
    // teleporter.
    CTeleporter*& pSlot = Teleporters()[pUnit];
    BASE_ASSERT_TEXT(!pSlot, "!pTeleporter");
    pSlot = this;
}

CTeleporter::~CTeleporter()
{
    auto it = Teleporters().find(GetOwner());
    // The entry goes only if it still points here, so a teleporter registered later for the same
    // unit stays findable.
    if (it != Teleporters().end() && it->second == this)
        Teleporters().erase(it);
}

CTeleporter* CTeleporter::Find(const CUnit* pUnit)
{
    auto it = Teleporters().find(pUnit);
    return it == Teleporters().end() ? nullptr : it->second;
}

// The distance is ignored: a higher level shortens the time when the exponent is positive. With
// basis 100, exponent 1 and constant 1, level 1 takes 50 ticks and level 3 takes 25, or 30 if that
// is the minimum.
float CTeleporter::TeleportTime(float, float fLevel) const
{
    // A divisor of 0 or less (or a result that is no number) would reach the tick counts as an
    // infinity: the minimum time stands in.
    const float fDivisor = std::pow(fLevel, g_balance.fTeleportTimeExponent) + g_balance.fTeleportTimeDivisorConstant;
    // The negated test also catches a NaN divisor, which pow yields for a negative level with a
    // fractional exponent.
    if (!(fDivisor > 0.0f))
        return g_balance.fTeleportTimeMin;
    float t = g_balance.fTeleportTimeBasis / fDivisor;
    const U_TYPE utype = m_pDesign ? m_pDesign->GetUnitType() : U_UNKNOWN;
    // The penalty comes before the minimum is applied, so the floor holds for this unit type too.
    if (utype == U_GATE_TWIN)
        t *= g_balance.fGateTwinTeleportPenalty;
    if (!std::isfinite(t))
        return g_balance.fTeleportTimeMin;
    return t < g_balance.fTeleportTimeMin ? g_balance.fTeleportTimeMin : t;
}

int CTeleporter::PhaseOutTicks(float fLevel) const
{
    // Uses the same split as CTeleportTask::OnBegin; change both together, or the reported length
    // drifts from the real one.
    return Base::RoundToInt((1.0f - g_balance.fTeleportTimePhaseInRatio) * TeleportTime(0.0f, fLevel));
}

int CTeleporter::PhaseInTicks(float fLevel) const
{
    return Base::RoundToInt(g_balance.fTeleportTimePhaseInRatio * TeleportTime(0.0f, fLevel));
}

float CTeleporter::GetSpeed() const
{
    // A speed of 0 would read as standing, so a small fixed value stands for a teleport.
    return IsTeleportTaskFirst() ? 0.1f : CMoveEngine::GetSpeed();
}

bool CTeleporter::IsPhasingOut() const
{
    const CTeleportTask* pTask = GetCurrentTeleport();
    // A teleport still waiting for the cooldown counts as neither phasing out nor phasing in.
    return pTask && pTask->GetState() == CTeleportTask::TS_FADING_OUT;
}

bool CTeleporter::IsPhasingIn() const
{
    const CTeleportTask* pTask = GetCurrentTeleport();
    return pTask && pTask->GetState() == CTeleportTask::TS_ARRIVED;
}

bool CTeleporter::IsTeleportBusy() const
{
    int tick = 0;
    // Only the answer of GetTriggerTime matters here; the tick it fills in is dropped.
    return IsTeleportTaskFirst() && (GetWorker()->GetCurrentTask() || GetWorker()->GetTriggerTime(&tick));
}

void CTeleporter::StopIfBusy()
{
    if (IsTeleportBusy())
        GetWorker()->ClearTasks(false);
}

bool CTeleporter::GetPhaseTimes(int& tickStart, int& tickTrigger) const
{
    const CTeleportTask* pTask = GetCurrentTeleport();
    int tick = 0;
    // While waiting, the trigger marks the end of the cooldown and not of a phase, so no times are
    // given. For a phase from 100 to 130, tick 115 is halfway. On false the outputs stay
    // untouched.
    if (!pTask || pTask->GetState() == CTeleportTask::TS_WAITING || !GetWorker()->GetTriggerTime(&tick))
        return false;
    tickStart = pTask->GetPhaseStart();
    tickTrigger = tick;
    return true;
}

bool CTeleporter::GetCooldown(int& ticksLeft, int& ticksTotal) const
{
    const int tickNow = ITimeLine::Now();
    if (tickNow >= m_tickReady)
        return false;
    ticksLeft = m_tickReady - tickNow;
    ticksTotal = g_balance.ticksTeleportCooldown;
    return true;
}

bool CTeleporter::CheckTarget(SOrderParams& params) const
{
    // A target off the map is not judged here and passes.
    if (!params.ti.IsOnMap())
        return true;
    const SPos posTarget = params.ti.GetGameTile()->GetPos();
    const SPos posUnit = GetOwner()->GetPos();
    const float dx = posTarget.x - posUnit.x;
    const float dy = posTarget.y - posUnit.y;
    // At 10 per level, level 2 reaches 20: an offset of 12 and 16 is exactly 20 and still passes.
    // MoveTo does not test the range, so a caller that wants the limit has to ask here first.
    if (std::sqrt(dx * dx + dy * dy) <= g_balance.fTeleportRangePerLevel * m_fLevel)
        return true;
    params.strText = u"Too far";
    return false;
}

void CTeleporter::AddTechInfo(Base::TStack<Base::CString>& aCurrent, Base::TStack<Base::CString>& aNext) const
{
    const float fLevel = m_fLevel;
    if (fLevel < 1.0f)
        return;
    // The speed measure: how many teleports fit in 20 ticks of teleport time.
    auto speed = [this](float f) { return 20.0f / TeleportTime(0.0f, f); };
    const float fRange = g_balance.fTeleportRangePerLevel;
    // Percentages are measured against level 1, not the level before. Times of 40 at level 1 and
    // 25 at level 2 give speeds 0.5 and 0.8, so 60%.
    const float s1 = speed(1.0f);
    aCurrent.Add(Base::CString(96, u"Current teleport range is %0.0f", double(fRange * fLevel)));
    if (fLevel > 1.0f)
    {
        aCurrent.Add(Base::CString(128, u"Having extra upgrades has increased your teleport speed by about %0.0f%%",
                                   double(100.0f * (speed(fLevel) - s1) / s1)));
        aNext.Add(Base::CString(128, u"Another upgrade would bring the total increase to %0.0f%%",
                                double(100.0f * (speed(fLevel + 1.0f) - s1) / s1)));
    }
    else
        aNext.Add(Base::CString(128, u"With another upgrade level, this unit will be able to teleport about %0.0f%% faster",
                                double(100.0f * (speed(2.0f) - s1) / s1)));
    // Continues the sentence begun by the line added just before, so it must come after it.
    aNext.Add(Base::CString(96, u"and teleport range would be %0.0f", double(fRange * (fLevel + 1.0f))));
}

void CTeleporter::EnterTeleportPhase()
{
    ++m_cPhase;
    GetOwner()->SetDisabled(true);
}

void CTeleporter::LeaveTeleportPhase()
{
    BASE_ASSERT_TEXT(m_cPhase > 0, "m_cPhase > 0");
    // An unmatched leave stops here; otherwise it would push the count below zero and enable a
    // unit that this teleporter had not disabled.
    if (m_cPhase <= 0)
        return;
    --m_cPhase;
    GetOwner()->SetDisabled(false);
}

void CTeleporter::MoveTo(const SMoveParams& params, bool bClearTasks)
{
    if (bClearTasks)
        GetWorker()->ClearTasks(false);
    // Only the tile of the request is used; the tracked object, tolerance and linger are not read.
    GetWorker()->ExecuteLater(new CTeleportTask(this, params.tiDest));
}

int CTeleporter::InsertMoveAt(int iPosition, const SMoveParams& params)
{
    // The bool turns into 0 when the unit is on its way and 1 when it is not.
    if (iPosition == 0)
        return !MoveToNow(params);
    GetWorker()->InsertTask(new CTeleportTask(this, params.tiDest), iPosition);
    return iPosition;
}

bool CTeleporter::MoveToNow(const SMoveParams& params)
{
    // A teleport already heading for that tile is kept, even while it waits, instead of being
    // started over.
    if (const CTeleportTask* pTask = GetCurrentTeleport())
        if (pTask->GetDestination() == params.tiDest)
            return true;
    // An idle unit already on the tile needs no task. A busy one still gets the teleport, which
    // OnBegin ends at once if the tile is unchanged.
    if (!GetWorker()->GetCurrentTask() && params.tiDest == GetOwner()->GetTileIndex())
        return false;
    return GetWorker()->InsertTask(new CTeleportTask(this, params.tiDest), false);
}

STileIndex CTeleporter::GetDestination() const
{
    const CTeleportTask* pTask = GetCurrentTeleport();
    // After landing this is the tile actually reached, which may differ from the one requested.
    return pTask ? pTask->GetDestination() : STileIndex();
}

STileIndex CTeleporter::GetNextTileIndex() const
{
    // There are no tiles in between, so the next tile is the destination itself.
    return IsMoving() ? GetDestination() : STileIndex();
}

STileIndex CTeleporter::GetPathTileIndex(int) const
{
    // With no path to look along, any number of steps answers the tile the unit stands on.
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
    // Any current task counts, not just a teleport.
    return !GetWorker()->GetCurrentTask();
}

bool CTeleporter::Stop()
{
    // A unit that is not moving answers false and keeps its tasks.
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
    // The kind is what makes the cast valid, so TK_TELEPORT must stay reserved for CTeleportTask.
    // A teleport queued behind another task is not seen.
    return pTask && pTask->GetKind() == TK_TELEPORT ? static_cast<CTeleportTask*>(pTask) : nullptr;
}

CTeleporter* CreateTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker)
{
    return new CTeleporter(pUnit, pDesign, pWorker);
}

} // namespace Game

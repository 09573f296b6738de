// CUnit's status effects: madness and disruption (timed states that end through simple events
// of kinds 9 and 10, only at their stored end tick), freeze and halt (tasks that hold the worker)
// and the plain disable requests.
#include "Game/Units/Unit.h"
#include "Game/GameHooks.h"

#include "Game/Mission/CarriedEntity.h"
#include "Game/Mission/Filter.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/Units/FreezeTask.h"
#include "GameBase/TimeLine.h"
#include "base/MathUtil.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

// Each of these numbers is used twice, as the slot in g_apfnSimpleEventHandlers and as the kind
// passed to ScheduleEnd, and the two uses must agree.
constexpr int c_nMadnessEndEvent = 9;
constexpr int c_nDisruptEndEvent = 10;
constexpr float c_fMadWanderRadius = 5.0f;
constexpr int c_nFreezeDiminishFloor = 1500;
constexpr int c_ticksMaxHalt = 100000;

void OnMadnessEndEvent(void* pTarget, int)
{
    static_cast<CUnit*>(pTarget)->OnMadnessEvent();
}

void OnDisruptEndEvent(void* pTarget, int)
{
    static_cast<CUnit*>(pTarget)->OnDisruptEvent();
}

// Turns an absolute end tick into the delay that ScheduleKind takes, with a tick already past
// becoming a delay of 0. The event carries the unit's id and not its end tick. Nothing here
// withdraws an event scheduled earlier, so the handlers compare the stored end tick with the
// current one to find out whether an event still counts.
void ScheduleEnd(int nKind, CUnit* pUnit, int tickEnd)
{
    BASE_ASSERT(pUnit->GetId() != 0 && pUnit->GetId() != -1);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleKind(nKind, pUnit->GetId(), std::max(tickEnd - ITimeLine::Now(), 0));
}

// The ticks left on a worker scheduled for its current task, or -1 when it is not scheduled.
int TicksLeftOf(const CWorker& worker)
{
    int tick = 0;
    // A worker in the middle of its work has no trigger time but is still busy, so it counts as 0
    // ticks left and not as -1.
    if (!worker.GetTriggerTime(&tick))
        return worker.IsWorking() ? 0 : -1;
    return tick - ITimeLine::Now();
}

// The task must be current and also scheduled or being worked on. A task of the right kind that
// merely sits on the worker without a trigger time does not hold the unit.
bool IsHeldBy(const CWorker& worker, int nKind)
{
    const ITask* pTask = worker.GetCurrentTask();
    if (!pTask || pTask->GetKind() != nKind)
        return false;
    int tick = 0;
    return worker.GetTriggerTime(&tick) || worker.IsWorking();
}

} // namespace

namespace
{

// The nets of the combat shots freeze units through the unit's own Freeze.
bool FreezeUnit(CMapObj* pObj, int ticks, bool bFlag, bool bDiminish)
{
    CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
    if (!pUnit)
        return false;
    // The result says only that the object was a unit. It is true even when Freeze turns the
    // request down because the unit is destroyed.
    pUnit->Freeze(ticks, bFlag ? 1 : 0, bDiminish);
    return true;
}

} // namespace

// Has to run before the first madness or disruption event fires and before a saved freeze or halt
// task is loaded. Both task kinds share CFreezeTask and so share its loader.
void CUnit::InitEffectsModule()
{
    g_pfnFreezeUnit = &FreezeUnit;
    g_apfnSimpleEventHandlers[c_nMadnessEndEvent] = &OnMadnessEndEvent;
    g_apfnSimpleEventHandlers[c_nDisruptEndEvent] = &OnDisruptEndEvent;
    CWorker::RegisterTaskLoader(TK_FREEZE, &CFreezeTask::Load);
    CWorker::RegisterTaskLoader(TK_HALT, &CFreezeTask::Load);
}

// ---- disable requests ----

void CUnit::SetDisabled(bool bDisabled)
{
    if (bDisabled)
    {
        // Requests are counted, so each true needs its own false. OnDisabledChanged runs only when
        // the count goes from 0 to 1 and from 1 to 0, while the attacker's Disable and Enable are
        // called every time. With two requests open, the first release brings the count to 1 and
        // the unit stays disabled.
        CAttacker::Disable();
        if (++m_cDisableRequests == 1)
            OnDisabledChanged(true);
        return;
    }
    if (--m_cDisableRequests == 0)
        OnDisabledChanged(false);
    CAttacker::Enable();
}

// ---- madness ----

void CUnit::MakeMad(int ticks)
{
    // A unit already mad only has its end moved and takes no second disable request, because
    // OnMadnessEvent gives back just one. With an end at 1000 and 300 more ticks the end becomes
    // 1300: the event at 1000 no longer matches and is ignored, and the one at 1300 ends the
    // madness.
    if (IsMad())
        m_tickMadnessEnd += ticks;
    else
    {
        CAttacker::Disable();
        if (++m_cDisableRequests == 1)
            OnDisabledChanged(true);
        LockOrderQueue();
        m_bStopped = false;
        Wander(c_fMadWanderRadius);
        m_tickMadnessEnd = ITimeLine::Now() + ticks;
    }
    // OnMadnessEvent stores -1 for a unit that is not mad, so an end that happens to come out as
    // -1 is moved to 0.
    if (m_tickMadnessEnd == -1)
        m_tickMadnessEnd = 0;
    ScheduleEnd(c_nMadnessEndEvent, this, m_tickMadnessEnd);
}

void CUnit::OnMadnessEvent()
{
    // An event left over from before an extension arrives at a tick other than the stored end and
    // must not release anything, or the disable request and the order lock would be given back too
    // early.
    if (m_tickMadnessEnd != ITimeLine::Now())
        return;
    m_tickMadnessEnd = -1;
    UnlockOrderQueue();
    CAttacker::Enable();
    if (--m_cDisableRequests == 0)
        OnDisabledChanged(false);
}

// ---- disruption ----

void CUnit::Disrupt(int ticks, bool bExtend)
{
    const int now = ITimeLine::Now();
    if (IsDisrupted())
    {
        // With now at 1000 and the end at 1500, a further 300 ticks with bExtend move the end to
        // 1800. Without bExtend the 500 ticks left outlast the 300, so nothing changes and the
        // event already scheduled stays good, while 800 ticks would replace the end with 1800. The
        // longer disruption wins and the two are not added.
        if (bExtend)
            m_tickDisruptEnd += ticks;
        else if (m_tickDisruptEnd - now > ticks)
            return;
        else
            m_tickDisruptEnd = now + ticks;
    }
    else
    {
        // Only the attacker is disabled. Unlike madness, disruption leaves m_cDisableRequests
        // alone, so OnDisabledChanged is not called. This is done once per disruption, to match
        // the single Enable at its end.
        CAttacker::Disable();
        m_tickDisruptEnd = now + ticks;
    }
    if (m_tickDisruptEnd == -1)
        m_tickDisruptEnd = 0;
    ScheduleEnd(c_nDisruptEndEvent, this, m_tickDisruptEnd);
}

void CUnit::OnDisruptEvent()
{
    if (m_tickDisruptEnd != ITimeLine::Now())
        return;
    CAttacker::Enable();
    m_tickDisruptEnd = -1;
}

// The end event stays scheduled. When it fires it finds -1 in place of its own tick and does
// nothing, so the attacker is not enabled twice.
void CUnit::EndDisruptNow()
{
    if (!IsDisrupted())
        return;
    CAttacker::Enable();
    m_tickDisruptEnd = -1;
}

// ---- freeze and halt ----

void CUnit::Freeze(int ticks, uint8_t bfFlags, bool bDiminish)
{
    // The freeze task holds its unit; a destroyed unit's worker never clears it again, so the
    // unit would outlive its game.
    if (IsDestroyed())
        return;
    // Flags are added before the test for a running freeze, so a later freeze with flags 0 does
    // not take away those set by an earlier one.
    m_bfFrozen |= bfFlags;
    if (IsFrozen())
    {
        const int left = TicksLeftOf(m_worker);
        int ticksNew = left + ticks;
        if (bDiminish)
        {
            // Makes a repeated freeze add less the longer the unit is still held. With 1000 ticks
            // left and 500 asked for, d is 2000 and 500 * 1000 / 2000 = 250 are added, giving
            // 1250. With 4000 left, d is 5000 and only 100 are added. The floor matters for short
            // freezes: with 100 left and 100 asked for, d is 1500 and about 93 are added, not 67.
            const int d = std::max(left + 2 * ticks, c_nFreezeDiminishFloor);
            const float fAdded = float(ticks) * float(d - left) / float(d);
            ticksNew = left + Base::RoundToInt(fAdded);
        }
        m_worker.RescheduleCurrentTask(ticksNew, false);
        return;
    }
    m_worker.InsertTask(new CFreezeTask(TK_FREEZE, ticks, this), true);
}

bool CUnit::IsFrozen() const
{
    return IsHeldBy(m_worker, TK_FREEZE);
}

void CUnit::EndFreezeNow()
{
    if (IsFrozen())
        m_worker.AbortCurrentTask(true);
}

void CUnit::Halt(int ticks)
{
    if (IsDestroyed())
        return;
    if (IsHalted())
    {
        const int left = TicksLeftOf(m_worker);
        // The extended halt is capped: with 99500 ticks left, 1000 more give 100000 and not
        // 100500.
        m_worker.RescheduleCurrentTask(std::min(left + ticks, c_ticksMaxHalt), false);
        return;
    }
    m_worker.InsertTask(new CFreezeTask(TK_HALT, ticks, this), false);
}

bool CUnit::IsHalted() const
{
    return IsHeldBy(m_worker, TK_HALT);
}

int CUnit::GetHaltTicksLeft() const
{
    // -1 means not halted. 0 is still a halt, one whose task is being worked on at this moment.
    return IsHalted() ? TicksLeftOf(m_worker) : -1;
}

// ---- carried mission objects ----

namespace
{

CMisEntity* CarriedEntity(const CUnit* pUnit, const char16_t* pszName)
{
    // FindVariable is called on a non-const unit, hence the cast; the variable is only read here.
    // A variable of this name that holds something other than an entity counts as nothing carried.
    SMissionVariable* pVar = const_cast<CUnit*>(pUnit)->FindVariable(Base::CString(pszName));
    return pVar && pVar->nKind == MV_ENTITY ? pVar->pEntity : nullptr;
}

constexpr int c_nTypeRelic = 6;
constexpr int c_nTypeBomb = 123;
constexpr int c_nDropRings = 3;
// In map distance; PutDownCarried compares its square, 2.25, with a squared distance.
constexpr float c_fKeepOwnTileReach = 1.5f;

// Handed to IsDropTile through the void pointer of FindNearestTile, so it must live until that
// search returns.
struct SDropSearch
{
    STilePos tposCentre;
    CMapObj* pEntity;
};

// A free tile for the dropped object, outside the 3 x 3 block round the unit.
bool IsDropTile(CGameTile* pTile, void* pData)
{
    const SDropSearch* pSearch = static_cast<const SDropSearch*>(pData);
    const STilePos tpos(pTile->GetTileIndex());
    // For a unit at (10, 10) the tiles from (9, 9) to (11, 11) are refused, and (12, 10) is the
    // nearest along the row that can qualify.
    if (std::abs(tpos.x - pSearch->tposCentre.x) <= 1 && std::abs(tpos.y - pSearch->tposCentre.y) <= 1)
        return false;
    return pTile->IsTileNotOccupiedFor(pSearch->pEntity);
}

// A null entity clears the slot by writing a variable of kind MV_NONE under the same name.
// Clearing a slot that holds no entity writes nothing, so it sets off no variable change.
void SetCarried(CUnit* pUnit, const char16_t* pszName, CMisEntity* pEntity)
{
    if (pEntity)
        pUnit->SetVariable(SMissionVariable(pEntity, Base::CString(pszName), pUnit));
    else if (CarriedEntity(pUnit, pszName))
    {
        SMissionVariable var(Base::CString(pszName), 0.0, pUnit);
        var.SetKind(MV_NONE);
        pUnit->SetVariable(var);
    }
}

} // namespace

CMisEntity* CUnit::GetFlagEntity() const
{
    return CarriedEntity(this, u"flag");
}

CMisEntity* CUnit::GetBombEntity() const
{
    return CarriedEntity(this, u"bomb");
}

CMisEntity* CUnit::GetRelicEntity() const
{
    return IsMissionRegistered() ? CarriedEntity(this, u"relic") : nullptr;
}

void CUnit::SetCarriedFlag(CMisEntity* pEntity)
{
    SetCarried(this, u"flag", pEntity);
}

void CUnit::SetCarriedBomb(CMisEntity* pEntity)
{
    SetCarried(this, u"bomb", pEntity);
}

void CUnit::SetCarriedRelic(CMisEntity* pEntity)
{
    SetCarried(this, u"relic", pEntity);
}

void CUnit::DropSpecialObj(MO_TYPE type)
{
    // The entity is read before its variable is cleared, because afterwards the unit no longer
    // leads to it. A type that is neither relic nor bomb, or one the unit does not carry, leaves
    // this null and ends the call.
    CMisEntity* pEntity = nullptr;
    if (int(type) == c_nTypeRelic && (pEntity = GetRelicEntity()) != nullptr)
        SetCarriedRelic(nullptr);
    else if (int(type) == c_nTypeBomb && (pEntity = GetBombEntity()) != nullptr)
        SetCarriedBomb(nullptr);
    if (!pEntity || !IsOnMap() || !g_pMap)
        return;
    SDropSearch search{GetTilePos(), pEntity};
    // When no tile in reach qualifies, the entity stays wherever clearing the variable left it.
    if (CGameTile* pTile = g_pMap->FindNearestTile(&IsDropTile, &search, GetTileIndex(), c_nDropRings))
        pEntity->SetTile(pTile);
}

void CUnit::OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld)
{
    // The carried entities take and lose their carrier ("relic", "bomb"); the filters follow.
    const bool bBomb = varNew.strName == Base::CString(u"bomb");
    // "flag" is not handled here, so a flag goes the ordinary way through CMisEntity.
    if (!bBomb && varNew.strName != Base::CString(u"relic"))
    {
        CMisEntity::OnVariableChanged(varNew, pvarOld);
        return;
    }
    // The old entity is put down before the new one takes the unit as its carrier. Each step is
    // skipped when its variable holds no entity, so the same path serves picking up, swapping and
    // dropping.
    if (pvarOld && pvarOld->nKind == MV_ENTITY && pvarOld->pEntity)
        PutDownCarried(pvarOld->pEntity);
    if (varNew.nKind == MV_ENTITY && varNew.pEntity)
        // The entity takes the unit as its carrier (a carrier before it lets go) and leaves its tile.
        CCarriedEntity::OnCarrierVariableChanged(this, varNew, nullptr);
    // Runs for taking and for losing a bomb alike, so the engine's figures follow the load both
    // ways.
    if (bBomb && !IsDestroyed())
        if (CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngine() : nullptr)
            pEngine->RecomputeKinematics();
    if (IsMissionRegistered() && g_pMission)
        CRegion::ReevaluateFilters(FDC_VARIABLE, this);
}

// The entity loses its carrier and is put down: near the unit on the map, else on the unit's
// last tile, else where it lay, else at the centre of the map.
void CUnit::PutDownCarried(CMisEntity* pEntity)
{
    // Holds a reference for the whole function, so the entity outlasts whatever references go when
    // its carrier is cleared.
    Base::TRef<CMisEntity> rEntity = pEntity;
    // The carrier is cleared only if it is still this unit. An entity that another unit has taken
    // in the meantime keeps its new carrier.
    if (CCarriedEntity* pCarried = dynamic_cast<CCarriedEntity*>(pEntity))
        if (pCarried->GetCarrier() == this)
            pCarried->SetCarrier(nullptr);
    CGameTile* pTile = nullptr;
    if (IsOnMap())
    {
        // An entity already lying within 1.5 of the unit keeps its own tile. One farther away, or
        // off the map, is moved to the unit's tile.
        const bool bNear = pEntity->IsOnMap() &&
                           pEntity->GetPos().DistSquared(GetPos()) <= c_fKeepOwnTileReach * c_fKeepOwnTileReach;
        pTile = bNear ? pEntity->GetTile() : GetTile();
    }
    else if (m_tiLast.IsOnMap())
        pTile = m_tiLast.GetGameTile();
    else if (pEntity->IsOnMap())
        pTile = pEntity->GetTile();
    else
        pTile = STilePos(g_nMapTileWidth / 2, g_nMapTileHeight / 2).GetGameTile();
    // SetTile is skipped when the entity already stands on the chosen tile, and for a destroyed
    // entity, which must not return to the map.
    if (pTile && pTile != pEntity->GetTile() && !pEntity->IsDestroyed())
        pEntity->SetTile(pTile);
}

} // namespace Game

// CUnit's orders: what it builds for each order call, which order types it lists and accepts,
// the immediate orders, the cooldowns the front end shows, keeping after the weapon's target,
// the idle behaviour and the reaction to damage and attacks.
#include "Game/Units/Unit.h"

#include "Game/Combat/Launcher.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/Movement/Teleporter.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Transporter.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;

// The numbers are order type values compared with those in designs and orders. The grenade types
// 26 to 30 must stay consecutive, because GetOrdersSupported loops from the first to the last.
enum UNIT_ORDER_TYPE
{
    UOT_TELEPORT = 2,
    UOT_DISASSEMBLE = 12,
    UOT_ENTER_TRANSPORT = 15,
    UOT_EXIT_TRANSPORT = 16,
    UOT_UNLOAD_TRANSPORT = 18,
    UOT_EMP_GRENADE = 26,
    UOT_FORCED_DESCENT = 27,
    UOT_STICKY_BOMB = 28,
    UOT_SLOWNESS_GRENADE = 29,
    UOT_MADNESS_GRENADE = 30,
    UOT_SPRINT = 32,
    UOT_ATTACK_GROUND = 33,
    UOT_ATTACK_GRAYED = 34,
    UOT_STOP_ACTION = 36,
    UOT_LEVITATION_AURA_ON = 45,
    UOT_LEVITATION_AURA_OFF = 46,
    UOT_SET_FLEE_POINT = 48,
    UOT_FLEE_UNITS = 49,
    UOT_GRAB_TECH = 50,
    UOT_ASCEND = 55,
    UOT_DESCEND = 56,
    UOT_SUPER_SHOT = 57,
};

constexpr int c_cMaxSupportedOrders = 16;
// An index from 0, so Sprint goes to the seventh place once the list holds more than seven orders.
constexpr int c_iSprintSwap = 6;
constexpr int c_cSprintSwapAbove = 7;
constexpr float c_fAttackMoveReach = 8.0f;
constexpr int c_ticksPursuitAge = 400;
constexpr int c_ticksMinPursuitDelay = 50;
constexpr float c_fMoveAndEngageSlack = 4.0f;
constexpr int c_ticksReactionPause = 300;
constexpr int c_ticksReactionOrderAge = 1000;
constexpr float c_fFriendlyHitDistance = 1.5f;
constexpr float c_fHitDistance = 3.0f;
constexpr float c_fTooCloseRange = 2.0f;

float Dist(const SPos& a, const SPos& b)
{
    return std::sqrt(a.DistSquared(b));
}

void RemoveType(Base::TStack<COrderType>& aTypes, int nType)
{
    // Goes backwards so that removing an entry does not make the loop skip the one that moves into
    // its place.
    for (int i = aTypes.Count() - 1; i >= 0; --i)
        if (int(aTypes[i]) == nType)
            aTypes.RemoveAt(i);
}

// The kind-5 event: an idle unit moves into attack range of the attacker it was rallied against.
void OnMoveIntoAttackRangeEvent(void* pTarget, int idTarget)
{
    CUnit* pUnit = static_cast<CUnit*>(pTarget);
    // The event carries the attacker's id rather than a pointer, as the attacker may be gone by
    // the time it fires. A unit that has found something to do in the meantime is left alone.
    CMapObj* pObj = CMapObj::LookUpMapObj(idTarget);
    CAttackee* pAttackee = pObj ? pObj->CastToAttackee() : nullptr;
    if (pUnit->IsDestroyed() || !pAttackee || pObj->IsDestroyed() || !pUnit->IsIdle())
        return;
    pUnit->GetPropeller()->MoveIntoAttackRange(pAttackee, true);
}

} // namespace

// ---- the order calls ----

void CUnit::OrderMoveTo(const SMoveParams& params, bool bReplace)
{
    // A further Move behind a running Move is a waypoint of the same walk.
    if (!bReplace && GetNextOrderType() == COrderType(OT_MOVE) && m_pPropeller)
    {
        // The waypoint goes straight to the propeller and no order object is made for it, so the
        // walk remains a single Move in the queue.
        m_pPropeller->MoveTo(params, false);
        return;
    }
    QueueOrder(new CMoveToOrder(this, params), bReplace);
}

void CUnit::OrderFlee(bool bReplace)
{
    SubmitPlainOrder(COrderType(UOT_FLEE_UNITS), bReplace);
}

void CUnit::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    const bool bReplace = !bQueue;
    switch (int(type))
    {
    case OT_MOVE:
    case OT_MOVE_AND_ENGAGE:
        // Moves come through their own calls; a submitted one walks to the tile.
        BASE_ASSERT_TEXT(false, "0");
        // The spread of 0 asks for the tile itself.
        OrderMoveTo(SMoveParams(params.ti, 0.0f), bReplace);
        return;
    case OT_STAND_GROUND:
        QueueOrder(new CStandGroundOrder(this), bReplace);
        return;
    case UOT_SPRINT:
        // An immediate Sprint does not touch the queue: the unit speeds up while it carries on
        // with its present order. A queued one becomes an order, and BeginOrder starts the sprint
        // when its turn comes.
        if (bReplace)
        {
            if (CMoveEngine* pEngine = m_pPropeller->AsMoveEngine())
                pEngine->StartSprint();
            return;
        }
        SubmitPlainOrder(type, false);
        return;
    default:
        COrderable::SubmitOrder(type, params, bQueue);
        return;
    }
}

void CUnit::ReportOrderNotSupported(COrderType type) const
{
    BASE_TRACE(c_nChannel, 3, u"%s not supported by %s\n", type.GetOrderName(false).c_str(),
               GetName(false).c_str());
}

// ---- which orders ----

void CUnit::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    // The list is built in steps whose order matters: the design's orders, then those that depend
    // on equipment and techs, and at the end the trimming to 16. A unit off the map lists nothing.
    if (!IsOnMap())
        return;
    if (m_pDesign)
    {
        const Base::TStack<SOrderDef>& aDefs = m_pDesign->GetOrders();
        for (int i = 0; i < aDefs.Count(); ++i)
            aTypes.Add(aDefs[i].type);
    }
    AddSupportedOrders(aTypes);
    const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
    if (pEngine && pEngine->GetSpeedLevel() >= 1.0f)
    {
        aTypes.Add(COrderType(UOT_SPRINT));
        // With seven orders before it, Sprint is added at index 7 and changes places with index 6,
        // so the former seventh order becomes the last. With six before it, it already stands at
        // index 6 and nothing is swapped.
        if (aTypes.Count() > c_cSprintSwapAbove)
            std::swap(aTypes[c_iSprintSwap], aTypes[aTypes.Count() - 1]);
    }
    if (m_pTeleporter)
        aTypes.Add(COrderType(UOT_TELEPORT));
    if (!HasWeapon())
    {
        // The design may list attacks that this unit cannot make without a weapon, so they are
        // taken out after all the design's orders are in.
        RemoveType(aTypes, OT_ATTACK);
        RemoveType(aTypes, UOT_ATTACK_GROUND);
        RemoveType(aTypes, UOT_ATTACK_GRAYED);
    }
    // A launcher's order is listed while its tech is held.
    if (m_bHasGrenades)
        for (int nOrder = UOT_EMP_GRENADE; nOrder <= UOT_MADNESS_GRENADE; ++nOrder)
        {
            SOrderParams params(COrderType(nOrder), 0, STileIndex(), nullptr);
            // FindLast keeps out a second entry for a grenade that the design or
            // AddSupportedOrders has already listed.
            if (FindSpecialLauncher(LauncherOfOrder(COrderType(nOrder))) && IsOrderValid(params) &&
                aTypes.FindLast(COrderType(nOrder)) < 0)
                aTypes.Add(COrderType(nOrder));
        }
    if (m_levLevitation >= 1.0f)
    {
        aTypes.Add(COrderType(UOT_ASCEND));
        aTypes.Add(COrderType(UOT_DESCEND));
    }
    // Move is the first to give way when the list is too long. Of 18 entries with one Move, 17
    // remain, and the loop below then drops the last one that is not valid now.
    if (aTypes.Count() > c_cMaxSupportedOrders)
        RemoveType(aTypes, OT_MOVE);
    // Only orders that fail the check are removed, so a list of valid orders can stay longer than
    // 16.
    for (int i = aTypes.Count() - 1; i >= 0 && aTypes.Count() > c_cMaxSupportedOrders; --i)
    {
        SOrderParams params(aTypes[i], 0, STileIndex(), nullptr);
        if (!IsOrderValid(params))
            aTypes.RemoveAt(i);
    }
}

bool CUnit::IsOrderValid(const IOrder* pOrder) const
{
    if (!pOrder)
        return false;
    // Only the type is passed on, so this asks whether the unit can give such an order at all, not
    // whether the order's own target is allowed.
    SOrderParams params(pOrder->GetOrderType(), 0, STileIndex(), nullptr);
    return IsOrderValid(params);
}

bool CUnit::IsOrderValid(SOrderParams& params) const
{
    CUnit* pThis = const_cast<CUnit*>(this);
    // Without a target most cases check just the unit's ability; the front end can ask that before
    // the player has picked a target.
    const CMapObj* pTarget = params.pTarget ? const_cast<IGameMapObjBase*>(params.pTarget)->CastToMapObj() : nullptr;
    switch (int(params.type))
    {
    case UOT_TELEPORT:
        return m_pTeleporter != nullptr && m_pTeleporter->CheckTarget(params);
    case OT_ATTACK:
    {
        const CWeapon* pWeapon = GetWeapon();
        if (!pWeapon)
            return false;
        if (!pTarget)
            return true;
        // Airborne targets are settled completely in this block. The text is set only where the
        // refusal can be explained to the player, which is why the parameters are not const.
        if (pTarget->IsAirborne())
        {
            if (pWeapon->CanHitAir())
                return true;
            if (pWeapon->NeedsRangeForAir())
                params.strText = Base::CString(128, u"Can't attack airborne targets -- need a range or %0.0f or more.",
                                               double(g_balance.fRangeToAttackAir));
            else
                params.strText = u"Can't attack airborne targets.";
            return false;
        }
        if (pWeapon->GetDesign() && !pWeapon->GetDesign()->m_bHitGround)
        {
            params.strText = u"Can't attack ground targets.";
            return false;
        }
        return true;
    }
    case UOT_DISASSEMBLE:
        return !pTarget || (pTarget->CastToAttackee() && const_cast<CMapObj*>(pTarget)->CastToAttackee()->IsDamageable());
    case UOT_EMP_GRENADE:
        return pThis->GetTechLevel(GAME_TECH(27)) >= 1.0f;
    case UOT_FORCED_DESCENT:
        return pThis->GetTechLevel(GAME_TECH(28)) >= 1.0f;
    case UOT_STICKY_BOMB:
    {
        if (pThis->GetTechLevel(GAME_TECH(29)) < 1.0f)
            return false;
        if (!pTarget)
            return true;
        // A sticky bomb needs a target that can be attacked and is at the unit's own height: both
        // in the air or both on the ground.
        if (!const_cast<CMapObj*>(pTarget)->CastToAttackee() || pTarget->IsAirborne() != IsAirborne())
            return false;
        if (pTarget->GetGameTeam() != GetGameTeam())
            return true;
        return GetWeapon() && !GetWeapon()->IsFriendlyFireOn();
    }
    case UOT_SLOWNESS_GRENADE:
        return pThis->GetTechLevel(GAME_TECH(31)) >= 1.0f;
    case UOT_MADNESS_GRENADE:
        if (pThis->GetTechLevel(GAME_TECH(4)) < 1.0f)
            return false;
        // Madness works on units of other teams; other objects and teammates are refused.
        return !pTarget || (const_cast<CMapObj*>(pTarget)->CastToUnit() && pTarget->GetGameTeam() != GetGameTeam());
    case UOT_SPRINT:
    {
        const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
        int ticksLeft = 0, ticksTotal = 0;
        // The two counters are needed for the call alone; what matters is whether a cooldown is
        // running.
        return pEngine && pEngine->GetSpeedLevel() >= 1.0f && !pEngine->GetSprintCooldown(ticksLeft, ticksTotal);
    }
    case UOT_LEVITATION_AURA_ON:
    // These types are refused by this check whatever the unit's state.
    case UOT_LEVITATION_AURA_OFF:
    case OT_DROP_TECH:
        return false;
    case UOT_ASCEND:
        // The unit must not be under a forced landing, must be past the cooldown of its last
        // levitation, must hold the tech and must not be asked up already. After a Descend the
        // request is -1, so it can ascend again while the levitation is still running.
        return m_tickAirborneStart == -1 && ITimeLine::Now() >= m_tickNextAscend && m_levLevitation != 0.0f &&
               m_nAltitudeRequest != 1;
    case UOT_DESCEND:
        return m_nAltitudeRequest == 1;
    default:
        return true;
    }
}

// The counters have a meaning only when the result is true; the paths without a cooldown leave
// them unset.
bool CUnit::GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const
{
    switch (int(type))
    {
    case OT_ATTACK:
    case UOT_ATTACK_GROUND:
    case UOT_ATTACK_GRAYED:
    {
        // The front end shows the reload of the kinds whose shots come slowly.
        const int utype = GetUnitType();
        const CLauncher* pLauncher = dynamic_cast<const CLauncher*>(GetWeapon());
        if (!pLauncher || (utype != U_TANK_CAR && utype != U_SUPER_TANK && utype != U_FIRE_TRUCK))
            return false;
        return pLauncher->GetReloadStatus(ticksLeft, ticksTotal);
    }
    case UOT_TELEPORT:
        return m_pTeleporter && m_pTeleporter->GetCooldown(ticksLeft, ticksTotal);
    case UOT_SPRINT:
    {
        const CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngineConst() : nullptr;
        return pEngine && pEngine->GetSprintCooldown(ticksLeft, ticksTotal);
    }
    case UOT_ASCEND:
    {
        // With the next ascent allowed at tick 5000 and the time at 4400, 600 ticks are left.
        const int ticks = m_tickNextAscend - ITimeLine::Now();
        if (ticks <= 0)
            return false;
        ticksLeft = ticks;
        ticksTotal = g_balance.ticksLevitationCooldown;
        return true;
    }
    default:
        return false;
    }
}

// ---- the order part's hooks ----

void CUnit::OnOrderStarting(IOrder* pOrder)
{
    // A null order counts as -1 and goes through the full reset below. Dropping a tech or setting
    // the flee point does not interrupt what the unit is doing, so these two leave its tasks and
    // flags alone.
    const int nType = pOrder ? int(pOrder->GetOrderType()) : -1;
    if (nType == OT_DROP_TECH || nType == UOT_SET_FLEE_POINT)
        return;
    // The peon hears the order with the peon-carrying units.
    m_worker.ClearTasks(false);
    // Lifts the stop set by StopMoving. Without this MayMove would refuse the walks of the new
    // order.
    m_bStopped = false;
    m_bMovePending = 0;
    m_bFleeing = 0;
    // A throw still waiting to get in range belongs to the order that went before.
    if (m_bHasGrenades)
        for (int i = 0; i < m_aSpecialLaunchers.Count(); ++i)
            m_aSpecialLaunchers[i]->ClearTasks(false);
}

// The result says whether the order still has work under way. Orders that act at once return false
// and are finished with that; the others end later, when the worker falls idle.
bool CUnit::BeginOrder(COrderType type)
{
    switch (int(type))
    {
    case UOT_SPRINT:
        if (CMoveEngine* pEngine = m_pPropeller->AsMoveEngine())
            pEngine->StartSprint();
        return false;
    case UOT_STOP_ACTION:
        if (HasWeapon())
        {
            // The target goes first, then the weapon's running task, and the scan is requested
            // last so that the weapon looks for a target afresh.
            ClearTarget(false);
            GetWeapon()->AbortCurrentTask(true);
            RequestScan(false);
        }
        m_nAltitudeRequest = 0;
        m_worker.AbortCurrentTask(false);
        return false;
    case UOT_FLEE_UNITS:
        FleeToFleePoint();
        // The order lasts only as long as there is a walk. Without a flee point, or when the unit
        // is already fleeing with no task left, it ends at once.
        return IsWorkerTriggered() || m_worker.GetCurrentTask() != nullptr;
    case UOT_GRAB_TECH:
        // Ends at once with no drop of value in reach.
        return GrabTech();
    case UOT_ASCEND:
        Levitate(false);
        // The levitation runs on its own timer, so the order need not wait for it.
        return false;
    case UOT_DESCEND:
        m_nAltitudeRequest = -1;
        UpdateLanding();
        return false;
    default:
        return COrderable::BeginOrder(type);
    }
}

// Launchers are looked up by the type of shot they fire, which comes from the balance data; -1
// means that the order has no launcher.
int CUnit::LauncherOfOrder(COrderType type)
{
    switch (int(type))
    {
    case UOT_EMP_GRENADE:
        return int(g_balance.m_emp.moShot);
    case UOT_FORCED_DESCENT:
        return int(g_balance.m_forcedDescent.moShot);
    case UOT_STICKY_BOMB:
        return int(g_balance.m_stickyBomb.moShot);
    case UOT_SLOWNESS_GRENADE:
        return int(g_balance.m_slowness.moShot);
    case UOT_MADNESS_GRENADE:
        return int(g_balance.m_madness.moShot);
    default:
        return -1;
    }
}

bool CUnit::BeginOrderAtTile(COrderType type, STileIndex ti)
{
    switch (int(type))
    {
    case UOT_TELEPORT:
        if (!m_pTeleporter)
            return false;
        m_pTeleporter->MoveTo(SMoveParams(ti, 0.0f), true);
        return true;
    case UOT_SET_FLEE_POINT:
        // Only stores the tile. FleeToFleePoint uses it later, on a flee order or when the
        // listener decides that the unit should run.
        m_tiFleePoint = ti;
        return false;
    case UOT_EMP_GRENADE:
    case UOT_FORCED_DESCENT:
    case UOT_SLOWNESS_GRENADE:
        // These three are thrown at a tile; the sticky bomb and the madness grenade need an object
        // and begin in BeginOrderOnMapObj.
        return FireSpecialLauncher(LauncherOfOrder(type), nullptr, ti);
    default:
        return CAttacker::BeginOrderAtTile(type, ti);
    }
}

bool CUnit::BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget)
{
    // The transporter's loading comes with its kind.
    if (int(type) == UOT_ENTER_TRANSPORT || int(type) == UOT_EXIT_TRANSPORT)
    {
        CMapObj* pObj = pTarget ? pTarget->CastToMapObj() : nullptr;
        CUnit* pOwner = pObj ? pObj->CastToUnit() : nullptr;
        // The transporter belongs to the target of the order, while this unit is the passenger
        // that gets in or out.
        CTransporterImpl* pTransporter = pOwner ? pOwner->GetOwnTransporter() : nullptr;
        if (!pTransporter)
            return false;
        if (int(type) == UOT_ENTER_TRANSPORT)
            pTransporter->EnterTransport(this, false);
        else
            pTransporter->UnloadUnit(this);
        return true;
    }
    if (int(type) == UOT_STICKY_BOMB || int(type) == UOT_MADNESS_GRENADE)
        return FireSpecialLauncher(LauncherOfOrder(type), pTarget ? pTarget->CastToMapObj() : nullptr, STileIndex());
    return CAttacker::BeginOrderOnMapObj(type, pTarget);
}

void CUnit::OnOrdersFinished(ITask*, bool)
{
    if (IGameUnitListener* pListener = m_pListener.Get())
        pListener->OnOrdersDone(this, 0, 0);
}

// ---- idle behaviour ----

void CUnit::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    // The steps below first ask whether the current order still has work and return if so.
    // Otherwise the order is ended, the next occupation is sought, and only then do the listener
    // and the mission hear of an idle unit.
    if (!IsOnMap())
        return;
    // A mad unit wanders instead of carrying on, so its current order is neither continued nor
    // ended here.
    if (IsMad())
    {
        Wander(5.0f);
        return;
    }
    if (pLastTask && pLastTask->GetKind() == TK_MOVETO && WalkOffOccupiedTile())
        return;
    // Every launcher hears the idle owner; a busy one holds the orders that throw at an object.
    bool bLauncherBusy = false;
    // The call stands on the left of the || on purpose: the other way round, one busy launcher
    // would keep the later ones from being called.
    for (int i = 0; i < m_aSpecialLaunchers.Count(); ++i)
        bLauncherBusy = m_aSpecialLaunchers[i]->OnOwnerIdle() || bLauncherBusy;
    switch (int(GetCurrentOrderType()))
    {
    case OT_MOVE_AND_ENGAGE:
        if (ContinueMoveAndEngage())
            return;
        break;
    case OT_ATTACK:
    case UOT_ATTACK_GROUND:
    case UOT_ATTACK_GRAYED:
    case UOT_SUPER_SHOT:
    {
        CAttackee* pTarget = GetPrimaryTargetAttackee();
        const CAttackOrder* pAttack = dynamic_cast<const CAttackOrder*>(GetCurrentOrder());
        // An attack on a given object goes on only while the primary target is that object; any
        // other kind of attack order accepts the present primary target.
        const bool bOrderTarget = pTarget && (!pAttack || pAttack->GetTargetId() == pTarget->GetId());
        if (pTarget && bOrderTarget && GetWeapon())
        {
            // The weapon is already on the target, so the idle worker is no reason to end the
            // order. Otherwise the unit tries to walk into range, and the order ends if that
            // fails.
            if (GetWeapon()->GetTargetAttackee() == pTarget)
                return;
            if (m_pPropeller->MoveIntoAttackRange(pTarget, false))
                return;
        }
        break;
    }
    case OT_FOLLOW:
        // The propeller's motion: kinds answer the activity query with their own activity.
        if (CUnit::IsMoving())
            return;
        break;
    case UOT_EXIT_TRANSPORT:
    case UOT_UNLOAD_TRANSPORT:
        if (const CTransporterImpl* pTransporter = GetOwnTransporter())
            if (!pTransporter->GetCargo().IsEmpty())
                return;
        break;
    case UOT_STICKY_BOMB:
    case UOT_MADNESS_GRENADE:
        if (bLauncherBusy)
            return;
        break;
    case UOT_GRAB_TECH:
        // The grab goes on while the last walk got the unit somewhere.
        if (GetTileIndex() != m_tiGrabFrom && GrabTech())
            return;
        break;
    default:
        break;
    }
    // The current order is done. The flag must be cleared before PursueTarget below, which refuses
    // to do anything for a fleeing unit.
    m_bFleeing = 0;
    if (GetCurrentOrder())
        OnCurrentOrderDone();
    // Asked again after OnCurrentOrderDone, which can change the queue.
    if (GetOrders().IsEmpty())
        OnOrdersFinished(pLastTask, bAborted);
    // The next order may already have given the worker something to do. If not, the unit goes
    // after its target first, and looks for a tech drop only when there is neither a pursuit nor
    // an order.
    if (!IsWorkerTriggered() && !m_worker.GetCurrentTask() && !PursueTarget() && GetOrders().IsEmpty())
        SeekTechDrop();
    // Checked once more, because the pursuit or the search may just have started a walk.
    if (IGameUnitListener* pListener = m_pListener.Get())
        if (!IsWorkerTriggered() && !m_worker.GetCurrentTask() && (!GetWeapon() || !GetWeapon()->GetCurrentTask()))
            pListener->OnUnitIdle(this);
    if (IsMissionRegistered() && g_pMission && IsIdle())
        CRegion::FireTrigger(RT_IDLE, this);
}

bool CUnit::SeekTechDrop()
{
    return Hooks().pfnSeekTechDrop && Hooks().pfnSeekTechDrop(this);
}

bool CUnit::GrabTech()
{
    // Remembers where this attempt starts. When OnWorkerIdle finds the unit still on this tile,
    // the last walk led nowhere and the order ends instead of trying the same thing forever.
    m_tiGrabFrom = GetTileIndex();
    return SeekTechDrop();
}

void CUnit::OnWorkerIdleEnded()
{
    // The counterpart to the idle trigger in OnWorkerIdle. IsIdle is asked again, since it looks
    // at more than the worker's state.
    if (IsMissionRegistered() && g_pMission && !IsIdle())
        CRegion::FireTrigger(RT_NO_LONGER_IDLE, this);
}

// ---- targeting ----

void CUnit::ResumeAttack()
{
    const CAttackee* pPrimary = GetPrimaryTargetAttackee();
    if (!GetWeapon() || !pPrimary || pPrimary->IsDestroyed() || !IsOnMap())
        return;
    // If the pursuit has nothing to do, for example because the target is in range without the
    // weapon being on it, the attacker picks its target again.
    if (!PursueTarget())
        Reacquire();
}

// True means that the target is being dealt with: the weapon is on it, a walk has begun, or a
// later one is planned. False leaves the caller free to find other work.
bool CUnit::PursueTarget()
{
    CWeapon* pWeapon = GetWeapon();
    if (!pWeapon || !IsOnMap() || m_bFleeing)
        return false;
    CAttackee* pPrimary = GetPrimaryTargetAttackee();
    CAttackee* pTarget = nullptr;
    // The primary target counts only while the team can see it; otherwise the tracked target takes
    // its place.
    if (pPrimary && !pPrimary->IsDestroyed() && pPrimary->IsVisibleToTeam(GetGameTeam()))
        pTarget = pPrimary;
    else if (CAttackee* pTracked = GetTrackedTarget())
        pTarget = pTracked->IsDestroyed() ? nullptr : pTracked;
    if (!pTarget)
        return false;
    const int nOrder = int(GetCurrentOrderType());
    if (pWeapon->GetTargetAttackee() == pTarget)
    {
        // A Move and Engage stops to shoot when the weapon cannot fire on the move. The order
        // stays, and ContinueMoveAndEngage resumes the walk once the target is gone.
        if (nOrder == OT_MOVE_AND_ENGAGE && CUnit::IsMoving() && !pWeapon->CanFireOnTheMove())
            m_pPropeller->Stop();
        return true;
    }
    if (!pTarget->IsOnMap())
        return false;
    const float d = Dist(GetPos(), pTarget->GetPos());
    // The target is already in range, so walking would not help, and taking aim is left to the
    // weapon.
    if (InRange(d))
        return false;
    if (pTarget == pPrimary)
    {
        AttackStep(pTarget);
        return true;
    }
    // Computer units and units whose order is to fight go after a tracked target at once. For the
    // rest, being under attack is required below.
    if (IsOwnerComputer() || nOrder == OT_MOVE_AND_ENGAGE || nOrder == OT_ATTACK)
        return m_pPropeller->MoveIntoAttackRange(pTarget, true);
    if (!IsAttackedByWeapons())
        return false;
    const int nAge = GetOrderAge();
    if (nAge >= c_ticksPursuitAge)
        return m_pPropeller->MoveIntoAttackRange(pTarget, true);
    // A player's fresh order is not overruled at once. At an age of 100 ticks the move is planned
    // 301 ticks ahead; at 390 the difference would be 11, so the minimum of 50 applies.
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMoveIntoAttackRange(GetId(), pTarget->GetId(),
                                                     std::max(c_ticksPursuitAge + 1 - nAge, c_ticksMinPursuitDelay));
    return true;
}

void CUnit::AttackStep(CAttackee* pTarget)
{
    // A listener that returns true takes over the attack, and the unit does nothing of its own.
    if (IGameUnitListener* pListener = m_pListener.Get())
        if (pListener->OnUnitAttackOrder(this, pTarget))
            return;
    if (!m_pPropeller->MoveIntoAttackRange(pTarget, false))
        return;
    const float fMinRange = GetMinRange();
    // The message is for the local player's units alone, and only for a real minimum range of at
    // least 2 tiles that the target has come inside.
    if (g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer && fMinRange >= c_fTooCloseRange &&
        fMinRange < CAttacker::c_fNoMinRange && Dist(GetPos(), pTarget->GetPos()) < fMinRange && g_psinkGFX)
        g_psinkGFX->ShowMapObjMessage(this, Base::CString(u"Too close"));
}

void CUnit::ApproachTarget(CAttackee* pTarget)
{
    if (m_pPropeller && pTarget)
        AttackStep(pTarget);
}

void CUnit::OnBestTargetChosen(CAttackee* pTarget, bool)
{
    const int nOrder = int(GetCurrentOrderType());
    // A unit with another order is not drawn away by a target its scan has found; -1 stands for no
    // order.
    if (pTarget && (nOrder == -1 || nOrder == OT_MOVE_AND_ENGAGE))
        PursueTarget();
}

void CUnit::OnBestTargetKept(CAttackee* pTarget)
{
    OnBestTargetChosen(pTarget, false);
}

void CUnit::OnFirstAttackingWeapon(CWeapon* pWeapon)
{
    // A unit busy with a task does not turn on its attacker. Otherwise the listener is asked
    // first, and the unit pursues only if the listener leaves the attack to it.
    if (IsWorkerTriggered() && m_worker.GetCurrentTask())
        return;
    CAttacker* pAttacker = pWeapon ? pWeapon->GetOwnerAttacker() : nullptr;
    if (IGameUnitListener* pListener = m_pListener.Get())
        if (pListener->OnUnitAttacked(this, pAttacker))
            return;
    PursueTarget();
}

void CUnit::OnPrimaryTargetLost(CAttackee* pAttackee)
{
    CAttacker::OnPrimaryTargetLost(pAttackee);
}

// True keeps the order alive, false lets OnWorkerIdle end it.
bool CUnit::ContinueMoveAndEngage()
{
    if (GetNextOrderType() != COrderType(OT_MOVE_AND_ENGAGE))
        return false;
    // The unit is still walking or fighting, so there is nothing to restart yet.
    if (IsWorkerTriggered() || m_worker.GetCurrentTask() || (GetWeapon() && GetWeapon()->HasTarget()))
        return true;
    if (!IsOnMap())
        return false;
    const CMoveToOrder* pOrder = dynamic_cast<const CMoveToOrder*>(GetFirstOrder());
    if (!pOrder)
        return false;
    const SMoveParams& params = pOrder->GetMoveParams();
    SPos posGoal;
    // A tracked object sets the goal where it stands now, so the walk follows it when it moves;
    // the order's tile counts only without one.
    if (CMapObj* pTracked = params.pObjTracking.Get())
    {
        if (pTracked->IsDestroyed())
            return false;
        posGoal = pTracked->GetPos();
    }
    else
    {
        if (!params.tiDest.IsOnMap())
        {
            if (g_psinkGFX)
                g_psinkGFX->OnUnitTargetLost(this);
            return false;
        }
        posGoal = STilePos(params.tiDest).ToPos();
    }
    // With a spread of 0 the unit must be more than 4 tiles short of the goal to go on. The age
    // test keeps an order that has only just begun from being begun again straight away.
    if (Dist(GetPos(), posGoal) > params.fSpread + c_fMoveAndEngageSlack && GetOrderAge() > 1)
    {
        IOrder* pCurrent = GetFirstOrder();
        if (pCurrent->Begin())
            return true;
    }
    return false;
}

// ---- reaction to damage and attacks ----

void CUnit::OnDamageRecord(SDamageRecord& rec)
{
    // The damage is scaled in the record itself, so the base's handling after this hook works with
    // the changed value.
    if (m_pTeleporter && m_pTeleporter->IsInTeleportPhase())
        rec.fDamage *= g_balance.fTeleportDamageFactor;
    CAttacker* pAttacker = rec.pSource ? rec.pSource->CastToAttacker() : nullptr;
    // The reaction comes before the flee check, so an attack can start a pursuit or a retreat that
    // the flight to the flee point then replaces.
    if (pAttacker)
        OnAttacked(pAttacker);
    if (IsOwnerComputer())
    {
        IGameUnitListener* pListener = m_pListener.Get();
        if (!m_bFleeing && pListener)
        {
            float fDamage = 0.0f;
            const Base::TList<CWeapon>& aWeapons = GetAttackingWeapons();
            // Adds up the damage of all weapons now on this unit, so the listener can weigh the
            // whole attack against the remaining hit points rather than this one hit.
            for (int i = 0; i < aWeapons.Count(); ++i)
                fDamage += aWeapons[i]->GetCurrentDamage();
            if (pListener->ShouldFlee(this, GetHitPointsRatio(), fDamage))
                FleeToFleePoint();
        }
        return;
    }
    if (g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer && !IsMad() && g_psinkGFX)
        g_psinkGFX->OnInteractiveUnitAttacked(this);
}

void CUnit::OnAttacked(CAttacker* pAttacker)
{
    if (!IsOnMap() || !pAttacker || !pAttacker->IsOnMap() || m_bStopped)
        return;
    const int now = ITimeLine::Now();
    if (now < m_tickNextReaction)
        return;
    // The pause is used up even if the unit decides below to do nothing: after a hit at tick 1000,
    // further hits are ignored until 1300.
    m_tickNextReaction = now + c_ticksReactionPause;
    // Others are called to help before the checks on this unit's own state, so a busy unit still
    // rallies them.
    RallyIdleDefenders(pAttacker);
    // A peon skips the checks for being busy, so it can run from its work. Other units keep to
    // their task or target.
    const bool bPeon = const_cast<CUnit*>(this)->GetPeon() != nullptr;
    if (!bPeon)
    {
        if (IsWorkerTriggered() || m_worker.GetCurrentTask())
            return;
        if (GetWeapon() && GetWeapon()->HasTarget())
            return;
        if (m_bPursuit)
        {
            PursueTarget();
            if (!IsIdle())
                return;
        }
    }
    const bool bCpu = IsOwnerComputer();
    if (!bCpu)
    {
        // A player's unit reacts on its own only once its pursuit of the attacker has stalled.
        if (!bPeon && !(IsAttackMoveDone(pAttacker) && IsIdle()))
            return;
    }
    else if (!GetOrders().IsEmpty())
        return;
    // A recent order has priority: the unit does not move away by itself until the order is 1000
    // ticks old.
    if (GetOrderAge() < c_ticksReactionOrderAge)
        return;
    const bool bFriend = pAttacker->GetGameTeam() == GetGameTeam();
    if (bFriend && g_psinkGFX)
        g_psinkGFX->ShowMapObjMessage(this, Base::CString(u"Ouch"));
    const SUnitHooks& hooks = Hooks();
    if (hooks.pfnFindFountainTracker && hooks.pfnFindFountainTracker(GetTile(), GetGamePlayer()))
        return;
    float d = 0.0f;
    if (bFriend)
        d = pAttacker->GetAttackRange() + c_fFriendlyHitDistance;
    else
    {
        d = pAttacker->GetRange() + c_fHitDistance;
        // An armed unit fights an enemy rather than running from it. If the pursuit finds nothing
        // to do, a player's unit stays where it is and only a computer's unit goes on to flee.
        if (HasWeapon() && (PursueTarget() || !bCpu))
            return;
    }
    // For an enemy with a range of 6, d is 9, so the flee target lies 23 tiles from it. Only a
    // computer's unit weighs the danger scores of its team.
    FleeFrom(pAttacker->GetPos(), d, bCpu);
}

void CUnit::InitOrdersModule()
{
    // Index 5 is the event kind, so this has to run before the first planned move into attack
    // range falls due.
    g_apfnSimpleEventHandlers[5] = &OnMoveIntoAttackRangeEvent;
}

} // namespace Game

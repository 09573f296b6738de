// CUnit's movement: the requests it hands its engine (refused while stopped), placement on
// tiles, altitude (levitation, landing, forced landing), following, running away, wandering and
// the engine trail objects of the large vehicles.
#include "Game/Units/Unit.h"

#include "Game/Combat/AbilityShots.h"
#include "Game/Combat/FireStarter.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Filter.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nPositionChannel = 12;
constexpr float c_fAirAltitude = 3.0f;
constexpr float c_fFollowReach = 2.5f;
// The leader search and the follow test share these distances: FollowOrMoveTo looks for leaders up
// to 40 tiles away, and within 8 tiles of the goal counts as heading there for a leader and as
// having arrived for a follower.
constexpr float c_fFollowSearchRadius = 40.0f;
constexpr float c_fFollowGoalRadius = 8.0f;
// The gap between slack and catch-up keeps a follower from asking for a new walk at each step of
// its leader: beyond 3.5 tiles it walks until it is within 1.5, then waits for the distance to
// grow again.
constexpr float c_fFollowSlack = 3.5f;
constexpr float c_fFollowCatchUp = 1.5f;
constexpr int c_ticksMoveAndEngageFollow = 800;
constexpr float c_fFleePointReach = 4.5f;
constexpr float c_fFleeDangerReach = 6.0f;
constexpr float c_fFleeMaxReach = 8.0f;
// FleeFrom samples a grid of 7 by 7 points, 8 tiles apart, so it looks up to 24 tiles from the
// first flee target along each axis.
constexpr int c_nDangerStep = 8;
constexpr int c_nDangerSteps = 3;
// The Flame Wall field a unit carries where its owner's fountain casts one, in tiles.
constexpr int c_nFireFieldRadius = 3;

float Dist(const SPos& a, const SPos& b)
{
    return std::sqrt(a.DistSquared(b));
}

} // namespace

// A one-shot end of a timed unit state; the generation tells the latest schedule from older ones.
class CUnitTimedEvent : public ISimpleEventHandler
{
public:
    using PFN = void (CUnit::*)(int);
    CUnitTimedEvent(CUnit* pUnit, PFN pfn, int nGeneration) : m_pUnit(pUnit), m_pfn(pfn), m_nGeneration(nGeneration) {}

    int Fire(void*) override
    {
        // The unit may have been destroyed between the schedule and this call, and then its state
        // must not be touched. The generation goes to the handler, which decides whether this end
        // is still the latest.
        if (!m_pUnit->IsDestroyed())
            (m_pUnit->*m_pfn)(m_nGeneration);
        return c_nStepDone;
    }

    // A negative delay becomes 0. Without the event service nothing is scheduled, and the timed
    // state then lasts until some other call ends it.
    static void Schedule(CUnit* pUnit, PFN pfn, int nGeneration, int ticks)
    {
        if (g_pSimpleEvents)
            g_pSimpleEvents->ScheduleSafeEvent(new CUnitTimedEvent(pUnit, pfn, nGeneration), pUnit,
                                               std::max(ticks, 0));
    }

private:
    CUnit* m_pUnit;
    PFN m_pfn;
    int m_nGeneration;
};

// ---- requests ----

bool CUnit::MayMove(bool bForce) const
{
    if (IsDestroyed() || !m_pPropeller)
        return false;
    // Force overrides the stop alone: a destroyed unit or one without a propeller is refused above
    // in either case.
    return bForce || !m_bStopped;
}

// There is no force here, so a stopped unit drops the request without telling the caller. Callers
// that must know use MoveNow, which returns whether the move was taken.
void CUnit::MoveToPos(const SMoveParams& params, bool bReplace)
{
    if (MayMove(false))
        m_pPropeller->MoveTo(params, bReplace);
}

bool CUnit::MoveNow(const SMoveParams& params, bool bForce)
{
    return MayMove(bForce) && m_pPropeller->MoveToNow(params);
}

// Returns -1 when the unit may not move, otherwise what the propeller answers.
int CUnit::InsertMove(int iIndex, const SMoveParams& params, bool bForce)
{
    return MayMove(bForce) ? m_pPropeller->InsertMoveAt(iIndex, params) : -1;
}

void CUnit::StopMoving()
{
    // The flag makes MayMove refuse unforced requests from here on, including those the steps
    // below might lead to. It holds until OnOrderStarting clears it for a new order.
    m_bStopped = true;
    m_bMovePending = 0;
    m_bPursuit = false;
    StopFollowing();
    m_pPropeller->Stop();
}

STileIndex CUnit::GetDestinationTile(bool bIgnoreTeleport, bool bFromEngine) const
{
    BASE_ASSERT_TEXT(bIgnoreTeleport, "bIgnoreTeleport");
    // There are two sources: the propeller's present destination, whatever set it, or the tile of
    // the current Move or Move and Engage order. They can differ, for example while the unit walks
    // into attack range under its order. Either way a default index stands for no destination.
    if (bFromEngine)
        return m_pPropeller ? m_pPropeller->GetDestination() : STileIndex();
    const int nType = int(GetCurrentOrderType());
    if (nType == OT_MOVE || nType == OT_MOVE_AND_ENGAGE)
        if (const CMoveToOrder* pMove = dynamic_cast<const CMoveToOrder*>(GetCurrentOrder()))
            return pMove->GetMoveParams().tiDest;
    return STileIndex();
}

bool CUnit::IsIdleAssaultUnit() const
{
    const CWeapon* pWeapon = GetWeapon();
    // This needs a weapon without a target, so an unarmed unit fails here while it passes
    // IsIdleAttacker and IsIdle.
    return !m_worker.IsWorking() && !m_worker.GetCurrentTask() && pWeapon && !pWeapon->HasTarget();
}

bool CUnit::IsIdleAttacker() const
{
    const CWeapon* pWeapon = GetWeapon();
    // A looser test than IsIdle: a worker that is working or waiting in the timeline without a
    // current task still passes.
    return (!pWeapon || !pWeapon->HasTarget()) && !m_worker.GetCurrentTask();
}

bool CUnit::IsWorkerTriggered() const
{
    return m_worker.IsInTimeLine() || m_worker.IsWorking();
}

bool CUnit::IsIdle() const
{
    const CWeapon* pWeapon = GetWeapon();
    if ((pWeapon && pWeapon->HasTarget()) || IsWorkerTriggered())
        return false;
    return m_worker.GetCurrentTask() == nullptr;
}

// ---- position ----

SPos CUnit::CalcPos() const
{
    BASE_ASSERT_TEXT(m_pPropeller, "m_pPropeller");
    // This start value is what the caller gets when there is no propeller to fill it in.
    SPos pos(-1.0f, 0.0f);
    float fFacing = 0.0f;
    if (m_pPropeller)
        m_pPropeller->CalcPosAndFacing(pos, fFacing);
    return pos;
}

void CUnit::CalcPosAndDirection(SPos& pos, float& fDirection) const
{
    if (g_bInGameLoop)
        BASE_TRACE(c_nPositionChannel, 2, u"CUnit::CalcPosAndDirection() called in game loop!\n");
    if (m_pPropeller)
        m_pPropeller->CalcPosAndFacing(pos, fDirection);
    else
        CMapObj::CalcPosAndDirection(pos, fDirection);
}

float CUnit::CalcDirection() const
{
    BASE_ASSERT_TEXT(m_pPropeller, "m_pPropeller");
    const int utype = GetUnitType();
    const CAttackee* pTarget = GetPrimaryTargetAttackee();
    // Two unit types face their target whenever they have a weapon; movement class 3 does so only
    // while ready to fire. The others keep the facing they move with.
    const bool bTurnsToTarget =
        HasWeapon() && (utype == 14 || utype == 24 || (m_nMovementClass == 3 && IsReadyToFire()));
    if (bTurnsToTarget && pTarget && pTarget->IsOnMap())
    {
        const SPos posOwn = GetPos();
        const SPos posTarget = pTarget->GetPos();
        // The angle is in radians from the x axis: a target 3 tiles away straight along +y gives
        // atan2(3, 0), about 1.57.
        return std::atan2(posTarget.y - posOwn.y, posTarget.x - posOwn.x);
    }
    return GetFacing();
}

float CUnit::CalcAltitude() const
{
    return CMapObj::CalcAltitude() + (IsAir() ? c_fAirAltitude : 0.0f);
}

void CUnit::SetTile(CGameTile* pTile)
{
    // Both are read before the base call replaces the tile; the change test and the listener below
    // need the old values.
    CGameTile* pTileOld = GetTile();
    const STileIndex tiOld = GetTileIndex();
    BASE_TRACE_PARTS(c_nChannel, 3, u"SetTile(", pTile ? pTile->GetTileIndex().i : -1, u"): ", *this, u"\n");
    CAttackee::SetTile(pTile);
    const SUnitHooks& hooks = Hooks();
    if (pTile)
    {
        if (hooks.pfnGiveTechDrops)
            hooks.pfnGiveTechDrops(this, pTile);
    }
    else if (pTileOld)
    {
        // The sinks are told here only when the unit leaves the map, not on a step from tile to
        // tile.
        if (g_psinkGFX)
            g_psinkGFX->OnUnitTileChanged(this, 1);
        if (g_psinkTethraClient)
            g_psinkTethraClient->OnUnitTileChanged(this, 1);
    }
    if (pTile && m_pFireStarter)
    {
        // A Flame Wall field the unit already carries moves along before SetFireStarter below
        // decides whether it may keep it on the new tile.
        if (hooks.pfnMoveFireStarter)
            hooks.pfnMoveFireStarter(m_pFireStarter, pTile);
        else
            m_pFireStarter->SetCentreTile(pTile);
    }
    // Left alone when the unit goes off the map, so it still names the last tile the unit stood
    // on.
    if (pTile)
        m_tiLast = pTile->GetTileIndex();
    // Compares the tile that the base call really set, so placing the unit again on its own tile
    // does not count as a move.
    if (GetTile() != pTileOld)
        OnMoved();
    if (pTile && m_pPropeller)
        if (CMoveEngine* pEngine = m_pPropeller->AsMoveEngine())
            pEngine->OnLeaderStep();
    // The unit carries a Flame Wall field while it stands where a fountain of its owner casts one.
    SetFireStarter(pTile && hooks.pfnFindFlameWallFountain && hooks.pfnFindFlameWallFountain(pTile, GetGamePlayer()));
    // A grenade waiting for the unit to come into range looks again.
    if (pTile)
        for (int i = 0; i < m_aSpecialLaunchers.Count(); ++i)
            m_aSpecialLaunchers[i]->OnOwnerTileChanged();
    // The listener comes last, so it sees the unit with its tile, its field and its launchers
    // already brought up to date.
    if (IGameUnitListener* pListener = m_pListener.Get())
        pListener->OnUnitMoved(this, tiOld);
}

// Safe to repeat with the same value: a field is made only when there is none and removed only
// when there is one, so SetTile can call it on each placement.
void CUnit::SetFireStarter(bool bOn)
{
    const SUnitHooks& hooks = Hooks();
    if (bOn && !m_pFireStarter)
    {
        if (hooks.pfnCreateFireStarter)
            m_pFireStarter = hooks.pfnCreateFireStarter(this);
        else
        {
            // A field made here still needs its centre tile; one made through the hook is taken as
            // it comes.
            m_pFireStarter = CFireStarterImpl::Create(this, GetGameTeam(), c_nFireFieldRadius);
            m_pFireStarter->SetCentreTile(GetTile());
        }
    }
    else if (!bOn && m_pFireStarter)
    {
        // The member is cleared before the field is destroyed, so nothing called from the
        // destruction finds a dying field through the unit.
        CFireStarterImpl* pFireStarter = std::exchange(m_pFireStarter, nullptr);
        if (hooks.pfnDestroyFireStarter)
            hooks.pfnDestroyFireStarter(pFireStarter);
        else
            pFireStarter->Destroy();
    }
}

bool CUnit::IsSlowed() const
{
    CGameTile* pTile = GetTile();
    // The marker list is asked first, so the search for an enemy's slowness runs only on tiles
    // that carry such a marker. A unit in the air is not slowed.
    if (!pTile || IsAir() || pTile->GetMarkers(c_nSlownessMarkerKind).IsEmpty())
        return false;
    const SUnitHooks& hooks = Hooks();
    return hooks.pfnIsSlowedByEnemy ? hooks.pfnIsSlowedByEnemy(pTile, this) : CSlownessShot::IsSlowedByEnemy(pTile, this);
}

// ---- altitude ----

void CUnit::UpdateLanding()
{
    // A request of 1 (up) beats an action in place, and an action beats a request of 0. So request
    // 0 with an action means down, request 1 with an action means up, and request 0 without one
    // also means up.
    const bool bWantDown = (m_nAltitudeRequest == -1 || m_bPerformingAction) && m_nAltitudeRequest != 1;
    if (bWantDown == (m_bLanded != 0))
        return;
    // Levitation has been lost with its level while it was running. The landed flag stays clear,
    // and EndLevitation brings the unit down by clearing the levitation start instead.
    if (m_tickLevitationStart != -1 && !m_bLanded && m_levLevitation == 0.0f)
        return;
    if (bWantDown)
    {
        // The height must be read before the flag changes; OnLanded is due only if the unit really
        // was in the air.
        const bool bWasAir = IsAir();
        m_bLanded = 1;
        if (bWasAir)
        {
            OnLanded();
        }
        return;
    }
    m_bLanded = 0;
    // Clearing the flag does not by itself mean flight: a unit with nothing to keep it up stays on
    // the ground, and no take-off is reported.
    if (IsAir())
    {
        OnTookOff();
    }
}

// The eye height changed: the sight is taken off and placed again.
void CUnit::ReplotVision()
{
    if (IsOnMap() && !IsDestroyed())
    {
        RemoveVision(false);
        PlaceVision();
    }
}

void CUnit::OnLanded()
{
    BASE_ASSERT_TEXT(!IsAir(), "!IsAir()");
    OnAltitudeChanged();
}

void CUnit::OnTookOff()
{
    BASE_ASSERT_TEXT(IsAir(), "IsAir()");
    OnAltitudeChanged();
}

// Sight, the scans that see the unit and its own scan change with its height, and so do the
// regions whose filters ask whether it is in the air.
void CUnit::OnAltitudeChanged()
{
    ReplotVision();
    if (CGameTile* pTile = GetTile())
        CAttacker::RescanAttackersOnTile(pTile);
    NotifyAttackersOfWeapons(false);
    RequestScan(false);
    if (IsMissionRegistered() && g_pMission)
        CRegion::ReevaluateFilters(FDC_AIRBORNE, this);
}

void CUnit::Levitate(bool bDown)
{
    if (bDown)
    {
        // This lowers the unit without ending the levitation: its start and its timed end stay,
        // and no cooldown begins. The unit can therefore rise again within the same levitation.
        m_nAltitudeRequest = -1;
        UpdateLanding();
        return;
    }
    // The balance table is indexed from 0, so level 1 reads entry 0. A duration of 0 or less
    // leaves everything as it was.
    const int ticks = g_balance.m_levitationDuration.GetValueRounded(m_levLevitation - 1.0f);
    if (ticks <= 0)
        return;
    const bool bWasAir = IsAir();
    // UpdateLanding reports the take-off of a unit that was held down. Remembering the flag lets
    // the last test report only the other case, so OnTookOff is not called twice.
    const bool bWasLanded = m_bLanded != 0;
    m_cLevitationTicks = ticks;
    // Rising again during a levitation keeps the first start tick but schedules a new end. The
    // raised generation makes the earlier end stale.
    if (m_tickLevitationStart == -1)
        m_tickLevitationStart = ITimeLine::Now();
    CUnitTimedEvent::Schedule(this, &CUnit::OnLevitationEvent, ++m_nLevitationGeneration, ticks);
    m_nAltitudeRequest = 1;
    UpdateLanding();
    // A unit that was not held down rises without a landing change.
    if (!bWasAir && !bWasLanded && IsAir())
        OnTookOff();
}

void CUnit::OnLevitationEvent(int nGeneration)
{
    // Say a rise at tick 1000 lasts 500 and another follows at 1200. The event at 1500 carries the
    // older generation and does nothing; the one at 1700 ends the levitation.
    if (nGeneration == m_nLevitationGeneration)
        EndLevitation();
}

void CUnit::EndLevitation()
{
    if (m_tickLevitationStart == -1)
        return;
    const bool bWasAir = IsAir();
    // UpdateLanding has to run while the levitation start is still set, because its test for a
    // lost level reads it. If it lands the unit it also calls OnLanded, and the test on the landed
    // flag below then prevents a second call.
    m_nAltitudeRequest = -1;
    UpdateLanding();
    m_tickLevitationStart = -1;
    if (bWasAir && !m_bLanded)
    {
        // Not held down: the unit comes down with the end of its levitation.
        OnLanded();
    }
    // The cooldown counts from the end of the levitation, not from the order to ascend;
    // IsOrderValid and GetOrderCooldown read this tick.
    m_tickNextAscend = ITimeLine::Now() + g_balance.ticksLevitationCooldown;
}

void CUnit::SetLevitationLevel(float fLevel)
{
    // Levels below 1 count as none. The new level must be stored before EndLevitation, since
    // UpdateLanding reads it to choose how the unit comes down.
    m_levLevitation = fLevel < 1.0f ? 0.0f : fLevel;
    if (m_levLevitation == 0.0f)
        EndLevitation();
}

void CUnit::SetPerformingAction(bool bPerforming)
{
    // The action brings the unit down through UpdateLanding, so a unit with a standing request to
    // be up stays up.
    m_bPerformingAction = bPerforming ? 1 : 0;
    UpdateLanding();
}

void CUnit::ForceDown(int ticks, bool bExtend)
{
    const int now = ITimeLine::Now();
    // Here the airborne fields hold the start and length of a forced landing, and -1 means none.
    // Say one began at 1000 for 200 ticks and it is now 1100. Extending by 50 makes the length 250
    // and the end 1250; 50 without extending changes nothing, as 1200 is later than 1150; 300
    // without extending restarts the period and ends it at 1400.
    if (m_tickAirborneStart != -1)
    {
        if (bExtend)
            m_cAirborneTicks += ticks;
        else if (m_tickAirborneStart + m_cAirborneTicks > now + ticks)
            return;
        else
        {
            m_tickAirborneStart = now;
            m_cAirborneTicks = ticks;
        }
    }
    else
    {
        const bool bWasAir = IsAir();
        // The flag is set directly rather than through UpdateLanding, because the landing must
        // also beat a request to be up.
        m_bLanded = 1;
        if (bWasAir)
        {
            OnLanded();
        }
        m_tickAirborneStart = now;
        m_cAirborneTicks = ticks;
    }
    CUnitTimedEvent::Schedule(this, &CUnit::OnForcedLandingEvent, ++m_nForcedLandingGeneration,
                              m_tickAirborneStart + m_cAirborneTicks - now);
}

// Only the end scheduled last ends the landing, once its period is over: stale ends do nothing.
void CUnit::OnForcedLandingEvent(int nGeneration)
{
    if (nGeneration != m_nForcedLandingGeneration || m_tickAirborneStart == -1)
        return;
    if (m_tickAirborneStart + m_cAirborneTicks > ITimeLine::Now())
        return;
    // The hold is lifted completely first, then UpdateLanding puts the unit down again if its own
    // request or an action asks for it.
    m_bLanded = 0;
    m_tickAirborneStart = -1;
    if (IsAir())
    {
        OnTookOff();
    }
    // The request of the unit itself may hold it down still (descend, an action in place).
    UpdateLanding();
}

// ---- following ----

void CUnit::StartFollowing(CMoveEngine* pLeader, STileIndex tiFollow, bool bNoMove)
{
    // A unit follows one leader at a time, so it must be taken off the old leader's list before
    // the new one is stored.
    StopFollowing();
    m_tiToFollow = tiFollow;
    m_pToFollow = pLeader;
    pLeader->SetFollower(this, true);
    // With bNoMove the link is made but no walk starts; later steps of the leader can still set
    // the unit moving through OnFollowedMoved.
    if (bNoMove || !MayMove(false))
        return;
    const CUnit* pLeaderUnit = pLeader->GetOwner();
    if (pLeaderUnit->IsOnMap() && IsOnMap() &&
        Dist(pLeaderUnit->GetPos(), GetPos()) > c_fFollowReach)
        MoveToPos(SMoveParams(pLeaderUnit->GetTileIndex(), c_fFollowReach), true);
}

void CUnit::StopFollowing()
{
    // Without a leader there is nothing to undo, so callers such as StopMoving need not ask first.
    if (!m_pToFollow)
        return;
    m_tiToFollow = STileIndex();
    m_pToFollow->SetFollower(this, false);
    m_pToFollow = nullptr;
    // A Follow order has nothing left to do without a leader, so the worker is flagged idle to let
    // the order come to its end.
    if (GetNextOrderType() == COrderType(OT_FOLLOW))
        m_worker.FlagAsIdle(nullptr, false);
}

// Looks through the units of the whole team for an armed one bound for the same place and follows
// the first match, not the nearest. True means following; false is also the answer when the unit
// walks there by itself.
bool CUnit::FollowOrMoveTo(STileIndex ti, bool bMoveIfNone)
{
    if (!ti.IsOnMap())
        return false;
    const SPos posGoal = STilePos(ti).ToPos();
    if (IsOnMap())
        if (IGameTeam* pTeam = GetGameTeam())
        {
            const Base::TList<IGamePlayer>& aPlayers = pTeam->GetGamePlayers();
            for (int iPlayer = 0; iPlayer < aPlayers.Count(); ++iPlayer)
            {
                const Base::TList<CUnit>& aUnits = aPlayers[iPlayer]->GetUnits();
                for (int i = 0; i < aUnits.Count(); ++i)
                {
                    CUnit* pLeader = aUnits[i];
                    if (pLeader == this || pLeader->IsDestroyed() || !pLeader->IsOnMap() ||
                        !pLeader->HasWeapon() || !pLeader->GetPropeller()->AsMoveEngine())
                        continue;
                    if (Dist(pLeader->GetPos(), GetPos()) > c_fFollowSearchRadius)
                        continue;
                    const STileIndex tiDest = pLeader->GetDestinationTile(true, true);
                    const CAttackee* pTarget = pLeader->GetPrimaryTargetAttackee();
                    // Either the leader's destination or its primary target may match. With the
                    // goal at (50, 50), a destination at (54, 53) is 5 tiles off and counts.
                    const bool bHeadsThere =
                        (tiDest.IsOnMap() && Dist(STilePos(tiDest).ToPos(), posGoal) <= c_fFollowGoalRadius) ||
                        (pTarget && pTarget->IsOnMap() && Dist(pTarget->GetPos(), posGoal) <= c_fFollowGoalRadius);
                    if (!bHeadsThere)
                        continue;
                    StartFollowing(pLeader->GetPropeller()->AsMoveEngine(), ti, false);
                    return true;
                }
            }
        }
    if (bMoveIfNone && IsOnMap() && Dist(GetPos(), posGoal) > c_fFollowReach)
        MoveToPos(SMoveParams(ti, c_fFollowReach), true);
    return false;
}

void CUnit::OnFollowStep()
{
    OnFollowedMoved();
}

void CUnit::OnFollowedMoved()
{
    if (!m_pToFollow || !IsOnMap())
        return;
    CMoveEngine* pLeaderEngine = m_pToFollow;
    const CUnit* pLeader = pLeaderEngine->GetOwner();
    // Without a goal tile the unit just keeps up with its leader; with one, following is only a
    // means to get there, so arrival and the leader's course are checked first.
    if (m_tiToFollow.IsOnMap())
    {
        const SPos posGoal = STilePos(m_tiToFollow).ToPos();
        if (Dist(GetPos(), posGoal) <= c_fFollowGoalRadius)
        {
            StopFollowing();
            return;
        }
        const STileIndex tiLeaderDest = pLeaderEngine->GetDestination();
        const bool bLeaderHeadsThere =
            tiLeaderDest.IsOnMap() && Dist(STilePos(tiLeaderDest).ToPos(), posGoal) <= c_fFollowGoalRadius;
        if (!bLeaderHeadsThere)
        {
            // StopFollowing clears the goal, so it has to be copied before the call to be used for
            // the new search.
            const STileIndex tiGoal = m_tiToFollow;
            StopFollowing();
            // A Move and Engage order of 800 ticks or more no longer looks for another leader or
            // walks on from here; the unit simply stops following.
            const bool bOldEngage =
                GetCurrentOrderType() == COrderType(OT_MOVE_AND_ENGAGE) && GetOrderAge() >= c_ticksMoveAndEngageFollow;
            if (!bOldEngage)
                FollowOrMoveTo(tiGoal, true);
            return;
        }
    }
    if (pLeader->IsOnMap() && std::sqrt(STilePos::DistSquared(GetTilePos(), pLeader->GetTilePos())) > c_fFollowSlack)
        MoveToPos(SMoveParams(pLeader->GetTileIndex(), c_fFollowCatchUp), true);
}

// ---- running away and wandering ----

void CUnit::FleeToFleePoint()
{
    if (m_bFleeing || !m_tiFleePoint.IsValid() || m_tiFleePoint.i < 0)
        return;
    // The flag keeps a second call from restarting the walk, and PursueTarget refuses while it is
    // set. It is cleared when a new order starts or when OnWorkerIdle finds no work left in the
    // current one.
    m_bFleeing = 1;
    MoveToPos(SMoveParams(m_tiFleePoint, c_fFleePointReach), true);
}

void CUnit::FleeFrom(const SPos& posThreat, float d, bool bUseDanger)
{
    if (!IsOnMap())
        return;
    const SPos posOwn = GetPos();
    Base::CVector2D dir(posOwn.x - posThreat.x, posOwn.y - posThreat.y);
    // A unit exactly on the threat has no direction away from it. The vector stays zero, and the
    // target is then the threat's own position.
    if (dir.x != 0.0f || dir.y != 0.0f)
        dir.SafeNormalize();
    // The distance counts from the threat, not from the unit: with d = 4 the target lies 13 tiles
    // from the threat, on the unit's side of it.
    const float fScale = 2.0f * d + 5.0f;
    SPos posTarget(posThreat.x + dir.x * fScale, posThreat.y + dir.y * fScale);
    posTarget.ClipFromBorder();
    STilePos tposTarget = posTarget.TilePos();
    float fReach = std::min(d, c_fFleeMaxReach);
    if (bUseDanger)
    {
        fReach = c_fFleeDangerReach;
        CTeam* pTeam = GetGameTeam() ? dynamic_cast<CTeam*>(GetGameTeam()) : nullptr;
        if (pTeam)
        {
            // The grid needs a fixed centre, because tposTarget moves to each better point found
            // in the loop.
            const STilePos tposCentre = tposTarget;
            float fBest = pTeam->GetDangerScore(tposCentre);
            for (int dx = -c_nDangerSteps; dx <= c_nDangerSteps; ++dx)
                for (int dy = -c_nDangerSteps; dy <= c_nDangerSteps; ++dy)
                {
                    if (dx == 0 && dy == 0)
                        continue;
                    STilePos tpos(tposCentre.x + dx * c_nDangerStep, tposCentre.y + dy * c_nDangerStep);
                    tpos.ClipFromBorder();
                    const float fDanger = pTeam->GetDangerScore(tpos);
                    // Strictly less, so on equal danger the earlier point stays, and the straight
                    // way out wins over the grid points it ties with.
                    if (fDanger < fBest)
                    {
                        fBest = fDanger;
                        tposTarget = tpos;
                    }
                }
        }
    }
    // A unit already within reach of the chosen point stays where it is.
    if (Dist(tposTarget.ToPos(), posOwn) <= fReach)
        return;
    if (IsStartingOrder() || IsDestroyed())
        return;
    MoveToPos(SMoveParams(STileIndex(tposTarget), fReach), true);
}

void CUnit::Wander(float r)
{
    if (!IsOnMap())
        return;
    const Base::CVector2D dir = Base::CVector2D::RandomDirection(CGame::RandNumGen());
    const SPos posOwn = GetPos();
    SPos pos(posOwn.x + dir.x * r, posOwn.y + dir.y * r);
    pos.ClipFromBorder();
    // The spread grows with the radius: 5 tiles give 1.5. The move is not forced, so a stopped
    // unit does not wander.
    MoveNow(SMoveParams(pos.TileIndex(), r / 10.0f + 1.0f), false);
}

// ---- engine trails ----

bool CUnit::HasEngineTrailObjects() const
{
    if (!m_pEngineTrails)
        return false;
    for (int i = 0; i < 3; ++i)
        if (m_pEngineTrails[i])
            return true;
    return false;
}

void CUnit::RemoveEngineTrails()
{
    if (!m_pEngineTrails)
        return;
    for (int i = 0; i < 3; ++i)
    {
        // The unit owns these objects. The slots are cleared but the array stays, so
        // PlaceEngineTrails can fill it again.
        delete m_pEngineTrails[i];
        m_pEngineTrails[i] = nullptr;
    }
}

STilePos CUnit::GetFacingStep() const
{
    const float fFacing = GetFacing();
    // Rounding gives one of the eight neighbours: a facing of 0.3 gives (1, 0), and 0.79 gives (1,
    // 1). One of sine and cosine is at least 0.7 in size at any angle, so the step is never (0,
    // 0).
    return STilePos(int(std::lround(std::cos(fFacing))), int(std::lround(std::sin(fFacing))));
}

void CUnit::PlaceEngineTrails()
{
    if (!m_pEngineTrails)
        return;
    // The old objects go before the checks below, so a unit that is destroyed or off the map ends
    // up with none.
    RemoveEngineTrails();
    CGameTile* pTile = IsDestroyed() ? nullptr : GetTile();
    CMoveEngine* pEngine = m_pPropeller ? m_pPropeller->AsMoveEngine() : nullptr;
    if (!pTile || !pEngine)
        return;
    const STilePos step = GetFacingStep();
    const STilePos tpos = GetTilePos();
    // Slot 0 is the tile ahead, slot 1 the tile behind and slot 2 the unit's own. At (10, 10)
    // facing along +x these are (11, 10), (9, 10) and (10, 10). A neighbour off the map leaves its
    // slot null.
    const STilePos atpos[2] = {STilePos(tpos.x + step.x, tpos.y + step.y),
                               STilePos(tpos.x - step.x, tpos.y - step.y)};
    for (int i = 0; i < 2; ++i)
        if (atpos[i].IsOnMap() && atpos[i] != tpos)
            m_pEngineTrails[i] = new CEngineTrajectory(atpos[i].GetGameTile(), pEngine, this);
    m_pEngineTrails[2] = new CEngineTrajectory(pTile, pEngine, this);
}

} // namespace Game

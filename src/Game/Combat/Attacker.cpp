/*
 * Runs the fighting side of a map object that may carry a weapon: it holds the primary target,
 * aims the weapon or starts an approach, and reacts to movement, disabling, techs and auras. A
 * primary target is linked from both ends, here and in the target's list of primary attackers, and
 * the weapon keeps its own aim, which may differ. SetPrimaryTarget, ClearTarget and
 * SwapPrimaryTarget therefore undo the old links before they finish. Aura notices feed one shared
 * provider list, from which the strongest provider of a kind is cached for the weapon's stats.
 */
#include "Game/Combat/Attacker.h"

#include "Game/Combat/AttackerMarks.h"

#include "Game/Combat/AttackGroundFlag.h"
#include "Game/Combat/AuraProvider.h"
#include "Game/Combat/Weapon.h"
#include "Game/DebugShapes.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Orders.h"
#include "Game/Mission/Filter.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "GameBase/Balance.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

namespace
{

// Trace channel for the targeting and disabling messages below.
constexpr int c_nChannel = 4;

} // namespace

CAttacker::CAttacker() = default;

CAttacker::~CAttacker()
{
    // The primary target has to be cleared before destruction. The assert stands ahead of
    // DestroyWeapon, which would drop a leftover target and hide the mistake.
    BASE_ASSERT_TEXT(m_pPrimaryTarget == nullptr, "m_pPrimaryTarget==NULL");
    if (m_pWeapon)
        DestroyWeapon();
    m_scanner.SetCentreTile(nullptr);
    CAttackerMarks::ReleaseHandle(m_hMarks);
    RemoveAllCandidateEntries();
}

float CAttacker::DistanceTo(const CMapObj* pObj) const
{
    return GetPos().Dist(pObj->GetPos());
}

// ---- weapon ----

void CAttacker::SetWeaponDesign(const CWeaponDesign* pDesign)
{
    const IGamePlayer* pPlayer = GetGamePlayer();
    BASE_ASSERT_TEXT(pPlayer, "pPlayer");
    // The owner flag is refreshed even when the design is null and no weapon gets created.
    m_bComputerOwner = pPlayer && pPlayer->IsCpu() ? 1 : 0;
    if (!pDesign)
        return;
    BASE_ASSERT_TEXT(pDesign->GetId() != -1, "pDesign->GetId() != INVALID_WEAPON_DESIGN_ID");
    CreateWeapon(this, pDesign);
}

void CAttacker::OnWeaponSet(CWeapon* pWeapon)
{
    // Stats are computed first, so the AI, the scan filter and the mission filters that follow see
    // the new weapon's numbers.
    pWeapon->RecalcStats();
    if (!IsOnMap())
        return;
    if (g_psinkAi)
        g_psinkAi->OnAttackerEvent(this);
    if (m_pScanFilter)
        m_pScanFilter->OnWeaponSet(this);
    // Keep this last: the scripts it can run may destroy this object, so no member may be touched
    // afterwards.
    ReevaluateWeaponFilters();
}

// A script the re-test runs may disarm or destroy the attacker: callers look it up again after.
void CAttacker::ReevaluateWeaponFilters()
{
    if (IsMissionRegistered() && IsOnMap())
        CRegion::ReevaluateFilters(FDC_WEAPON, this);
}

// Reach is range plus area, so range 6 with area 1.5 reaches 7.5. Without a weapon the scanner
// radius stays as it is, but a new scan is requested either way.
void CAttacker::SetRangeAndArea(float fRange, float fArea)
{
    m_fMaxRange = fRange;
    m_fReach = fRange + fArea;
    if (m_pWeapon)
        SetScannerRadius(CalcScanRadius());
    RequestScan(false);
}

// Caches whether the weapon has work to do on a step. Code that writes the weapon's m_pTarget
// directly must call this afterwards, as UnaimFrom and SwapPrimaryTarget do. A call for a weapon
// other than the current one is ignored.
void CAttacker::NoteWeaponStepState(const CWeapon* pWeapon)
{
    if (pWeapon == m_pWeapon)
        m_bWeaponActsOnStep = pWeapon && (pWeapon->HasTarget() || pWeapon->CanFireOnTheMove()) ? 1 : 0;
}

#ifndef NDEBUG
void CAttacker::AssertWeaponStepState() const
{
    BASE_ASSERT_TEXT((m_bWeaponActsOnStep != 0) ==
                         (m_pWeapon && (m_pWeapon->HasTarget() || m_pWeapon->CanFireOnTheMove())),
                     "the weapon's step flag follows its target and run-and-gun");
}
#endif

// The attacker leaves its tile while the weapon is torn down and then returns to the same one. The
// filters come last, because ReevaluateWeaponFilters does nothing for an attacker off the map.
void CAttacker::RemoveWeapon()
{
    CGameTile* pTile = GetTile();
    SetTile(nullptr);
    DestroyWeapon();
    SetTile(pTile);
    ReevaluateWeaponFilters();
}

void CAttacker::DestroyWeapon()
{
    if (!m_pWeapon)
        return;
    // The target and the aim are released while m_pWeapon is still set, since ClearTarget needs
    // the weapon to compare and drop its aim.
    DropPrimaryForClear();
    m_pWeapon->SetTarget(nullptr);
    SetScannerRadius(0);
    m_fMaxRange = m_fReach = 0.0f;
    m_fMinRange = c_fNoMinRange;
    m_pTrackedTarget = nullptr;
    // Just the cached strongest providers are forgotten. m_aAuraProviders keeps its entries, so a
    // later weapon can have its slots filled from the list on the next aura notice.
    m_pDamageAura = m_pRangeAura = m_pAreaAura = nullptr;
    // The member is nulled before Destroy, so whatever that call triggers finds an attacker
    // without a weapon.
    CWeapon* pWeapon = m_pWeapon;
    m_pWeapon = nullptr;
    m_bWeaponActsOnStep = 0;
    pWeapon->Destroy();
}

float CAttacker::GetDamageFactor() const
{
    return m_pWeapon ? m_pWeapon->GetDamageFactor() : 0.0f;
}

bool CAttacker::IsMelee() const
{
    return m_pWeapon && m_pWeapon->IsMelee();
}

bool CAttacker::CanFireOnTheMove() const
{
    return m_pWeapon && m_pWeapon->CanFireOnTheMove();
}

bool CAttacker::CanTarget(const CAttackee* pAttackee) const
{
    return m_pWeapon && pAttackee && m_pWeapon->CanTarget(pAttackee);
}

// Without a target this is the weapon's nominal area; with one, the area is worked out for the
// target's position and for whether it is airborne.
float CAttacker::GetEffectiveAttackArea() const
{
    if (!m_pWeapon)
        return 0.0f;
    CAttackee* pTarget = m_pWeapon->GetTargetAttackee();
    if (!pTarget)
        return m_pWeapon->GetArea(nullptr);
    const SDamagePoint pt(pTarget->GetPos().x, pTarget->GetPos().y, pTarget->IsAirborne());
    return m_pWeapon->GetEffectiveArea(&pt);
}

void CAttacker::GetWeaponStats(float& fDps, float& fRange, float& fArea) const
{
    fDps = fRange = fArea = 0.0f;
    if (!m_pWeapon)
        return;
    // A design that fires every 0 ticks has no rate: 0, never infinity.
    const int ticks = m_pWeapon->GetDesign()->m_nRateOfFireContinue;
    // Damage per tick times 100 gives damage per second, at 100 ticks a second: 30 damage every 60
    // ticks makes 50.
    fDps = ticks > 0 ? m_pWeapon->GetDamage(nullptr) * 100.0f / float(ticks) : 0.0f;
    fRange = m_pWeapon->GetRange();
    fArea = m_pWeapon->GetArea(nullptr);
}

// Artillery picks its own fights just for a computer owner; other weapon types do so for any
// owner.
bool CAttacker::CanAutoEngage() const
{
    return m_pWeapon && (IsOwnerComputer() || m_pWeapon->GetWeaponType() != W_ARTILLERY);
}

// Compares cost scores scaled by remaining hit points. A unit worth 200 at half health counts 100;
// against a full-health attacker worth 300 the result is -200. Null or an attackee that is no
// attacker subtracts nothing, and without a weapon the result is 0.
float CAttacker::GetStrengthBalance(const CAttackee* pOther) const
{
    if (!m_pWeapon)
        return 0.0f;
    auto strength = [](const CAttackee* p)
    {
        const float fMax = p->GetMaxHitPoints();
        return fMax > 0.0f ? p->GetCostScore() * p->GetHitPoints() / fMax : 0.0f;
    };
    float f = strength(this);
    if (pOther && pOther->CastToAttacker())
        f -= strength(pOther);
    return f;
}

// ---- primary target ----

void CAttacker::AimAt(CAttackee* pTarget)
{
    // Aims without a range test and leaves the primary target alone, unlike SetPrimaryTarget.
    if (m_pWeapon)
        m_pWeapon->SetTarget(pTarget);
}

// On false the weapon keeps the aim it had, so callers can try this without clearing anything
// first.
bool CAttacker::AimIfInRange(CAttackee* pTarget)
{
    if (!m_pWeapon || !pTarget || !pTarget->IsOnMap() || !IsOnMap())
        return false;
    if (!InRange(DistanceTo(pTarget)))
        return false;
    m_pWeapon->SetTarget(pTarget);
    return true;
}

// Makes the target primary, then either aims at once or moves closer, depending on range. Without
// a weapon, or when the target is null or untargetable, the call changes nothing and the old
// primary target stays.
void CAttacker::SetPrimaryTarget(CAttackee* pPrimaryTarget)
{
    if (!m_pWeapon)
        return;
    BASE_ASSERT_TEXT(pPrimaryTarget, "pPrimaryTarget");
    if (!pPrimaryTarget)
        return;
    if (!pPrimaryTarget->IsTargetable())
    {
        BASE_TRACE(c_nChannel, 3, u"Cannot target %s because it is untouchable\n",
                   pPrimaryTarget->GetName(false).c_str());
        return;
    }
    // The old target is unlinked from both ends before the new one is stored. Setting the same
    // target again also passes through here and is linked afresh.
    if (CAttackee* pOld = m_pPrimaryTarget)
    {
        pOld->RemovePrimaryAttacker(this);
        ReleasePrimaryTarget();
        if (m_pWeapon->GetTargetAttackee() == pOld)
            m_pWeapon->SetTarget(nullptr);
    }
    m_pPrimaryTarget = pPrimaryTarget;
    pPrimaryTarget->AddPrimaryAttacker(this);
    // The hint is for the local player's own flyer that was ordered to ascend and whose weapon
    // needs it to land for a ground target. It is a message only; targeting goes on.
    if (g_psinkGFX && g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer && IsAscendOrdered() &&
        IsAirborne() && !pPrimaryTarget->IsAirborne() && m_pWeapon->NeedsLandingForGroundTarget())
        g_psinkGFX->ShowMapObjMessage(this, Base::CString(u"I need to descend first."));
    // The returned distance decides between aiming and approaching; -1 means there is none to act
    // on, so the primary target stays set but the weapon and the movement are left alone.
    const float d = AddPrimaryCandidates(pPrimaryTarget);
    if (d == -1.0f)
        return;
    if (InRange(d))
        m_pWeapon->SetTarget(pPrimaryTarget);
    else
        ApproachTarget(pPrimaryTarget);
}

void CAttacker::SetPrimaryTargetFromMapObj(IGameMapObj* pObj)
{
    CMapObj* p = pObj ? pObj->CastToMapObj() : nullptr;
    if (CAttackee* pAttackee = p ? p->CastToAttackee() : nullptr)
        SetPrimaryTarget(pAttackee);
}

IGameAttackee* CAttacker::GetPrimaryTarget() const
{
    return m_pPrimaryTarget ? m_pPrimaryTarget->CastToGameAttackee() : nullptr;
}

void CAttacker::OrderAttackMapObj(int idTarget, uint8_t bFlags, bool bClearQueue)
{
    // The order gets the target by id rather than by pointer, and the flags shrink to yes or no,
    // so 1 and 2 mean the same.
    QueueOrder(new CAttackOrder(this, idTarget, bFlags != 0), bClearQueue);
}

void CAttacker::AttackMapObj(IGameMapObj* pObj)
{
    if (!pObj)
        return;
    const IGameTeam* pTeam = GetGameTeam();
    // A target the team cannot see is attacked through its last-seen record, wrapped in a grayed
    // target. If the team has no such record, the call does nothing.
    if (!pObj->IsVisibleTo(pTeam))
    {
        if (CLastSeenObj* pRecord = IGameLastSeenObj::LookUpGameLastSeenObj(pObj->GetId(), pObj->GetTileIndex(), pTeam))
            SetPrimaryTarget(CGrayedTarget::Create(pRecord, this, 0));
        return;
    }
    // The object handed in may stand for another one, so the real object behind it becomes the
    // target.
    IGameMapObj* pReal = pObj->GetRealGameMapObj();
    CMapObj* p = pReal ? pReal->CastToMapObj() : nullptr;
    if (CAttackee* pAttackee = p ? p->CastToAttackee() : nullptr)
        SetPrimaryTarget(pAttackee);
}

// Drops the primary target. The weapon loses its aim just when it pointed at that target; an aim
// at something else survives. With bRetarget the weapon then turns to the tracked target if that
// is in range.
void CAttacker::ClearTarget(bool bRetarget)
{
    if (CAttackee* pOld = m_pPrimaryTarget)
    {
        pOld->RemovePrimaryAttacker(this);
        ReleasePrimaryTarget();
        if (m_pWeapon && m_pWeapon->GetTargetAttackee() == pOld)
            m_pWeapon->SetTarget(nullptr);
    }
    if (bRetarget && m_pWeapon && m_pTrackedTarget && m_pWeapon->GetTargetAttackee() != m_pTrackedTarget)
        AimIfInRange(m_pTrackedTarget);
}

void CAttacker::DropPrimaryForClear()
{
    // No retargeting here: DestroyWeapon calls this for a weapon that is about to go, and a new
    // aim would have to be undone at once.
    ClearTarget(false);
}

void CAttacker::OnPrimaryTargetLost(CAttackee* pAttackee)
{
    BASE_ASSERT_TEXT(pAttackee == m_pPrimaryTarget, "pAttackee == m_pPrimaryTarget");
    // Falls back to the tracked target, so losing the primary one need not leave the weapon idle.
    ClearTarget(true);
    BASE_ASSERT_TEXT(m_pPrimaryTarget != pAttackee, "m_pPrimaryTarget!=pAttackee");
}

// Replaces one primary target with another while the weapon stays in action, without going through
// SetTarget. Lacking a weapon, it drops the old target and does not take the new one.
void CAttacker::SwapPrimaryTarget(CAttackee* pPrimaryTarget)
{
    if (!m_pWeapon)
    {
        if (m_pPrimaryTarget)
        {
            m_pPrimaryTarget->RemovePrimaryAttacker(this);
            ReleasePrimaryTarget();
        }
        return;
    }
    BASE_ASSERT_TEXT(m_pPrimaryTarget && pPrimaryTarget, "m_pPrimaryTarget && pPrimaryTarget");
    if (!m_pPrimaryTarget || !pPrimaryTarget)
        return;
    CAttackee* pOld = m_pPrimaryTarget;
    // Remembered now because UnaimFrom erases the answer, which decides at the end whether the new
    // target inherits the aim.
    bool bAimed = m_pWeapon->GetTargetAttackee() == pOld;
    if (bAimed)
        UnaimFrom(pOld);
    pOld->RemovePrimaryAttacker(this);
    // A flag's notice sends the attacker after it, its primary target still; a unit whose new move
    // stops the old one aims at it again. That aim goes too, or the flag would keep the weapon.
    if (m_pWeapon->GetTargetAttackee() == pOld)
    {
        UnaimFrom(pOld);
        bAimed = true;
    }
    ReleasePrimaryTarget();
    m_pPrimaryTarget = pPrimaryTarget;
    AddPrimaryCandidates(pPrimaryTarget);
    pPrimaryTarget->AddPrimaryAttacker(this);
    // A weapon that the notices aimed elsewhere keeps that aim, which it took the ordinary way.
    if (bAimed && !m_pWeapon->GetTargetAttackee())
    {
        // Writing m_pTarget directly bypasses SetTarget, so the step flag, the target's list of
        // attacking weapons and the weapon's shots are brought up to date by hand here.
        m_pWeapon->m_pTarget = pPrimaryTarget;
        NoteWeaponStepState(m_pWeapon);
        pPrimaryTarget->AddAttackingWeapon(m_pWeapon);
        m_pWeapon->RetargetShots();
    }
}

// Needs a weapon that is aimed at pOld. Primary target links are not touched; the caller handles
// those.
void CAttacker::UnaimFrom(CAttackee* pOld)
{
    pOld->RemoveAttackingWeapon(m_pWeapon);
    // The old target's notices (a flag forgets its attacker) must not find it aimed at still.
    m_pWeapon->m_pTarget = nullptr;
    NoteWeaponStepState(m_pWeapon);
}

// Clears this side of the link; callers remove the attacker from the old target's list themselves.
// If the old target was a forced candidate, the forced ones are judged again as ordinary
// candidates.
void CAttacker::ReleasePrimaryTarget()
{
    CAttackee* pOld = m_pPrimaryTarget;
    m_pPrimaryTarget = nullptr;
    if (!pOld || !m_aForcedCandidates.Contains(pOld))
        return;
    // The loop runs over a copy and the member is emptied first, so UpdateCandidate finds no
    // forced entries left over and may change the list without upsetting the loop.
    Base::TList<CAttackee> aForced(m_aForcedCandidates);
    m_aForcedCandidates.RemoveAll();
    for (int i = 0; i < aForced.Count(); ++i)
        if (m_aAttackees.Find(aForced[i]))
            UpdateCandidate(aForced[i], false);
}

void CAttacker::Reacquire()
{
    if (!IsOnMap())
        return;
    // Requested ahead of the weapon test, so an unarmed attacker on the map gets its scan too.
    RequestScan(false);
    if (!m_pWeapon)
        return;
    if (m_pPrimaryTarget && m_pWeapon->GetTargetAttackee() != m_pPrimaryTarget && m_pPrimaryTarget->IsOnMap() &&
        InRange(DistanceTo(m_pPrimaryTarget)))
        m_pWeapon->SetTarget(m_pPrimaryTarget);
    else if (m_pTrackedTarget && m_pWeapon->GetTargetAttackee() != m_pTrackedTarget)
        AimIfInRange(m_pTrackedTarget);
}

// ---- readiness and disabling ----

bool CAttacker::IsReadyToFire() const
{
    // Asks with the current moving flag; IsAttackingWhileMoving takes the flag as a parameter, so
    // the same test can be put for a state the unit is not in.
    return IsAttackingWhileMoving(IsMovingFlag());
}

bool CAttacker::IsAttackingWhileMoving(bool bMoving) const
{
    return m_pWeapon && m_pWeapon->HasTarget() && !IsDisabled() && (!bMoving || m_pWeapon->CanFireOnTheMove());
}

// An unarmed attacker counts as idle here but not in IsIdleArmed, so the two differ exactly when
// there is no weapon.
bool CAttacker::IsIdle() const
{
    return !m_pWeapon || !m_pWeapon->HasTarget();
}

bool CAttacker::IsIdleArmed() const
{
    return m_pWeapon && !m_pWeapon->HasTarget();
}

bool CAttacker::IsTaunted() const
{
    // The taunter may have gone or be marked destroyed while it is still referenced; in both cases
    // the taunt is over.
    CAttackee* p = m_pTaunt.Get();
    return p && !p->IsDestroyed();
}

bool CAttacker::HasAnyAura() const
{
    return m_pWeapon && (m_pDamageAura || m_pRangeAura || m_pAreaAura);
}

// Calls nest through m_cDisable: after two calls, two calls of Enable are needed before the weapon
// resumes. The first one alone stops the weapon and alerts those aiming at this unit.
void CAttacker::Disable()
{
    ++m_cDisable;
    BASE_TRACE(c_nChannel, 3, u"Disabling Attacker: %d %s\n", m_cDisable, GetName(false).c_str());
    if (m_cDisable != 1)
        return;
    if (m_pWeapon)
        m_pWeapon->StopFiring();
    // The event carries the id instead of a pointer, so it does not tie the event to this object's
    // lifetime.
    if (IsAttackedByWeapons() && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleKind(c_nRescanWeaponOwnersEvent, GetId(), 1);
}

// Must be paired with an earlier Disable, or the count drops below 0 and the next Disable no
// longer reaches 1 and stops nothing.
void CAttacker::Enable()
{
    --m_cDisable;
    BASE_TRACE(c_nChannel, 3, u"Enabling Attacker: %d %s\n", m_cDisable, GetName(false).c_str());
    if (m_cDisable == 0 && m_pWeapon)
        m_pWeapon->Resume();
}

void CAttacker::SetMoving(bool bMoving)
{
    // Repeated calls with the same state end here, so the weapon is not stopped, resumed or
    // retimed twice.
    if (uint8_t(bMoving) == m_bMoving)
        return;
    m_bMoving = bMoving ? 1 : 0;
    if (!m_pWeapon)
        return;
    // A weapon that can fire on the move just has its timing adjusted. Others stop when the move
    // begins; when it ends they resume and Reacquire looks for a target at the new position.
    if (m_pWeapon->CanFireOnTheMove())
        m_pWeapon->RetimeFireForMoving(bMoving);
    else if (bMoving)
        m_pWeapon->StopFiring();
    else
    {
        m_pWeapon->Resume();
        Reacquire();
    }
}

// ---- chase record ----

void CAttacker::StartChaseRecord()
{
    // -1 stands for no record. The first call starts the clock and zeroes the damage; later calls
    // move the last tick alone, so the damage keeps adding up over the whole chase.
    if (m_tickChaseStart == -1)
    {
        m_tickChaseStart = ITimeLine::s_ticksNow;
        m_fChaseDamage = 0.0f;
    }
    m_tickChaseLast = ITimeLine::s_ticksNow;
}

void CAttacker::AddChaseDamage(float hp)
{
    BASE_ASSERT_TEXT(hp >= 0.0f, "hp >= 0");
    m_fChaseDamage += hp;
}

// Tells whether a candidate is not worth chasing. It also changes state: a record with enough
// damage per tick, or one not renewed for too long, is discarded, and the next StartChaseRecord
// begins a fresh one.
bool CAttacker::IsChaseFutile(const CAttackee* pCandidate)
{
    const int now = ITimeLine::s_ticksNow;
    // Young records are never futile. This return also keeps the elapsed time used as divisor
    // below larger than c_ticksChaseGrace.
    if (m_tickChaseStart == -1 || now - m_tickChaseStart <= c_ticksChaseGrace)
        return false;
    if (m_fChaseDamage / float(now - m_tickChaseStart) > c_fChaseDamagePerTick ||
        now - m_tickChaseLast > c_ticksChaseStale)
    {
        m_tickChaseStart = -1;
        return false;
    }
    // The primary target is exempt, and so is a candidate standing still.
    return pCandidate != m_pPrimaryTarget && pCandidate->GetCurrentSpeed() != 0.0f;
}

// ---- techs ----

void CAttacker::FillTechSummary(CMiniTechSummary& summary)
{
    CGameTechUser::FillMiniTechSummary(&summary);
    CAttackee::FillTechSummary(summary);
    if (m_pWeapon)
        m_pWeapon->FillTechSummary(summary);
}

bool CAttacker::IsTechRelevant(GAME_TECH tech) const
{
    return m_pWeapon && m_pWeapon->IsTechRelevant(tech);
}

void CAttacker::OnTechApplied(const STechChange& change)
{
    // Reasons 1 to 3 show the tech's name over the unit; the change itself is applied for any
    // reason, to the attackee part and then to the weapon.
    if (change.nReason >= 1 && change.nReason <= 3 && g_psinkGFX)
        if (const CTechDesign* pDesign = CTechDesign::LookUpTechDesign(change.tech))
            g_psinkGFX->ShowMapObjMessage(this, pDesign->GetName(true));
    CAttackee::ApplyTechChange(change);
    if (m_pWeapon)
        m_pWeapon->ApplyTech(change);
}

// ---- auras ----

CAuraProvider*& CAttacker::AuraSlot(int nKind)
{
    // Anything but 4 and 5 lands in the area slot, so pass just kinds 4 to 6. GetAuraLevel is
    // stricter and gives 0 for other kinds.
    return nKind == 4 ? m_pDamageAura : nKind == 5 ? m_pRangeAura : m_pAreaAura;
}

float CAttacker::GetAuraLevel(int nKind) const
{
    const CAuraProvider* p = nKind == 4 ? m_pDamageAura : nKind == 5 ? m_pRangeAura : nKind == 6 ? m_pAreaAura : nullptr;
    return m_pWeapon && p ? p->GetLevel() : 0.0f;
}

// Auras of a kind do not add up: levels 1 and 3 give 3. On a tie the provider earlier in the list
// stays, and with none left the slot becomes null.
void CAttacker::StoreStrongestAura(int nKind)
{
    CAuraProvider* pBest = nullptr;
    for (int i = 0; i < m_aAuraProviders.Count(); ++i)
    {
        CAuraProvider* p = m_aAuraProviders[i];
        if (p->GetAuraKind() == nKind && (!pBest || p->GetLevel() > pBest->GetLevel()))
            pBest = p;
    }
    AuraSlot(nKind) = pBest;
}

namespace
{

// 0 adds the provider, 1 removes it; 2 (a refresh of its level) keeps the list as it is.
void UpdateProviderList(Base::TList<CAuraProvider>& aList, CAuraProvider* pProvider, int nCode)
{
    if (nCode == 0)
    {
        if (!aList.Contains(pProvider))
            aList.Add(pProvider);
    }
    else if (nCode == 1)
        aList.Remove(pProvider);
}

} // namespace

void CAttacker::OnDamageAura(CAuraProvider* pProvider, int nCode)
{
    // The list is kept even without a weapon, so it stays complete for one that arrives later.
    UpdateProviderList(m_aAuraProviders, pProvider, nCode);
    if (!m_pWeapon)
        return;
    StoreStrongestAura(4);
    const CWeaponDesign* pDesign = m_pWeapon->GetDesign();
    const float fLevel = m_pWeapon->GetEffectiveLevel();
    // Compares what the design gives at the present level, for both damage values, with what the
    // weapon holds, and recalculates just on a difference. A weaker second aura therefore costs no
    // recalculation.
    if (pDesign->GetDamage(fLevel, false, false) != m_pWeapon->GetDamage(nullptr) ||
        pDesign->GetDamage(fLevel, true, false) != m_pWeapon->GetCurrentDamage())
        m_pWeapon->RecalcStats();
}

void CAttacker::OnRangeAura(CAuraProvider* pProvider, int nCode)
{
    UpdateProviderList(m_aAuraProviders, pProvider, nCode);
    if (!m_pWeapon)
        return;
    StoreStrongestAura(5);
    if (m_pWeapon->GetDesign()->GetRange(m_pWeapon->GetRangeLevel()) != m_pWeapon->GetRange())
        m_pWeapon->RecalcStats();
}

void CAttacker::OnAreaAura(CAuraProvider* pProvider, int nCode)
{
    UpdateProviderList(m_aAuraProviders, pProvider, nCode);
    if (!m_pWeapon)
        return;
    StoreStrongestAura(6);
    if (m_pWeapon->GetDesign()->GetArea(m_pWeapon->GetAreaLevel(), false) != m_pWeapon->GetArea(nullptr))
        m_pWeapon->RecalcStats();
}

// Resistance protects the unit itself, so unlike the three methods above this one works without a
// weapon.
void CAttacker::OnResistanceAura(CAuraProvider* pProvider, int nCode)
{
    UpdateProviderList(m_aAuraProviders, pProvider, nCode);
    // Per damage class the highest level of the resistance providers that reach this attacker.
    for (int nClass = 0; nClass < 3; ++nClass)
    {
        // Starting from 0 means that removing the last provider sets the class back to 0.
        float fBest = 0.0f;
        for (int i = 0; i < m_aAuraProviders.Count(); ++i)
            if (m_aAuraProviders[i]->GetAuraKind() == 7)
                fBest = std::max(fBest, m_aAuraProviders[i]->GetResistanceAuraLevel(unsigned(nClass)));
        SetAuraResistance(nClass, fBest);
    }
}

bool CAttacker::HasPreciousMetalDetection() const
{
    // One provider of kind 7 is enough, the same kind that OnResistanceAura takes its levels from.
    for (int i = 0; i < m_aAuraProviders.Count(); ++i)
        if (m_aAuraProviders[i]->GetAuraKind() == 7)
            return true;
    return false;
}

// Leaves out pProvider itself, so 0 means no other provider of its kind reaches this attacker.
int CAttacker::CountProvidersOfKind(const CAuraProvider* pProvider) const
{
    int c = 0;
    for (int i = 0; i < m_aAuraProviders.Count(); ++i)
        if (m_aAuraProviders[i] != pProvider && m_aAuraProviders[i]->GetAuraKind() == pProvider->GetAuraKind())
            ++c;
    return c;
}

// ---- blocked shots ----

bool CAttacker::OnShotObstructed()
{
    BASE_ASSERT_TEXT(m_pWeapon, "m_pWeapon");
    m_tickLastObstruction = ITimeLine::s_ticksNow;
    // Units that stand and hold a target look for a firing position with the unit behaviour.
    return true;
}

// ---- debug keys ----

bool CAttacker::OnDebugKey(int nKey)
{
    // Returns true when the key was handled, which without a weapon is never the case. Handled
    // keys leave the switch by break and share the RecalcStats at the end.
    if (!m_pWeapon)
        return false;
    switch (nKey)
    {
    case 83:
    case 87:
    {
        // Ticks are hundredths of a second, so 250 ticks since the last scan show as 2.5s. The
        // loop below writes each candidate's rating over it.
        Text(GetPos(), Base::CString(64, u"Scan %0.1fs", double(ITimeLine::s_ticksNow - m_tickLastScan) / 100.0), 100);
        Base::TList<CAttackee> aCandidates;
        m_aAttackees.CopyToList(aCandidates);
        for (int i = 0; i < aCandidates.Count(); ++i)
            if (aCandidates[i]->IsOnMap() && IsOnMap())
                Text(aCandidates[i]->GetPos(),
                     Base::CString(32, u"%f", double(RateTarget(aCandidates[i], DistanceTo(aCandidates[i])))), 100);
        break;
    }
    case 187:
    case 189:
        // The three key pairs work alike: the first key of a pair raises a level by 1, the second
        // lowers it, for classes 0, 1 and 2 in turn.
        m_pWeapon->AddClassLevel(0, 0, nKey == 187 ? 1.0f : -1.0f);
        break;
    case 221:
    case 219:
        m_pWeapon->AddClassLevel(1, 0, nKey == 221 ? 1.0f : -1.0f);
        break;
    case 222:
    case 186:
        m_pWeapon->AddClassLevel(2, 0, nKey == 222 ? 1.0f : -1.0f);
        break;
    case 191:
    {
        // Read before the level is raised. If it was below 1 on a moving unit, SetMoving may have
        // stopped the weapon, so it has to be resumed here rather than at the next halt.
        const bool bWasOff = m_pWeapon->GetRunAndGunLevel() < 1.0f;
        m_pWeapon->SetRunAndGunLevel(m_pWeapon->GetRunAndGunLevel() + 1.0f);
        if (bWasOff && IsMovingFlag())
            m_pWeapon->Resume();
        break;
    }
    default:
        return false;
    }
    m_pWeapon->RecalcStats();
    return true;
}

// ---- map object ----

void CAttacker::Activate()
{
    // The AI hears of the attacker before the base class activates it.
    if (g_psinkAi)
        g_psinkAi->OnAttackerCreated(this);
    CAttackee::Activate();
}

} // namespace Game

/*
 * Builds weapons by type and runs what all kinds share: taking and dropping targets, stopping and
 * resuming fire, aiming the turret, and working out range, damage and area. InitWeapon binds a
 * weapon to its carrier; later ApplyTech stores upgrade levels and RecalcStats turns them into
 * stats. SetTarget clears the old tasks, relinks both targets and ends in the kind's
 * OnTargetChanged. Weapon and target point at each other, so both links must change together.
 * Region triggers can run scripts that delete the weapon, so code after one must test a back
 * pointer before touching a member.
 */
#include "Game/Combat/Weapon.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/RotateWeaponTask.h"
#include "Game/Combat/SprayGun.h"
#include "Game/Combat/Trajectory.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr float c_f2Pi = 6.2831853f;
constexpr int c_nRaceMutant = 1;
// A building's upgrade tech is its building number plus this: building 3 answers to tech 60.
// Numbers up to 56 are handled one by one.
constexpr int c_nFirstBuildingTech = 57;
constexpr int c_nTechTargetTracking = 11;
constexpr int c_nTechSelectiveFire = 30;
constexpr int c_nTechTurretRotation = 34;
constexpr int c_nTechRunAndGun = 119;
constexpr float c_fReloadFactorTop = 1.2f;
constexpr float c_fReloadFactorSpread = 0.4f;

// Row numbers of m_aafClassLevels and of the sums in RecalcStats. GetUpgradeLevel uses the same 0,
// 1 and 2 as literals, so the two must be changed together.
enum
{
    LV_DAMAGE = 0,
    LV_RANGE = 1,
    LV_AREA = 2,
};

} // namespace

// The launcher and spray-gun kinds by W_TYPE.
PFN_CREATE_WEAPON g_apfnCreateWeapon[W_TOTAL] = {
    &CreateGatling,               // W_GATLING
    &CreateCannonLauncher,        // W_CANNON
    &CreateStingerLauncher,       // W_STINGER
    &CreateArtilleryLauncher,     // W_ARTILLERY
    &CreateCruiseMissileLauncher, // W_MISSILE
    &CreateMindBlasterLauncher,   // W_MINDBLASTER: only a Mind Blaster carries it
    &CreateAcidSpitLauncher,      // W_ACID_BOMB
    &CreateHurlLauncher,          // W_AMPLICON
    &CreateExtenderSprayGun,      // W_EXTENDER: no weapon
    &CreateFireRainLauncher,      // W_FEAR
    &CreateLaser,                 // W_LASER
    nullptr,                      // W_NET: the fire truck makes its own
    &CreatePipeTorpedoLauncher,   // W_PIPE_TORPEDO
    &CreateSuperGunLauncher,      // W_SUPER_GUN
    &CreateFlameThrower,          // W_FLAME
    &CreateClawWeapon,            // W_BRAWLER
    &CreateRoachWeapon,           // W_ROACH
    &CreateShotgun,               // W_SHOTGUN
    &CreateDrillWeapon,           // W_DRILL
};

// With base 100 and a draw of 0.1 the result is 100 × (1.2 − 0.1) = 110 ticks. Each call takes one
// number from the shared game generator, so adding or dropping a call shifts every later draw.
int DrawScatteredTicks(int base)
{
    const double r = double(g_rng.Random(c_fReloadFactorSpread));
    return int(double(base) * (double(c_fReloadFactorTop) - r));
}

CWeapon* CreateWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    const W_TYPE type = pDesign->GetType();
    // The type indexes g_apfnCreateWeapon below, so a value outside the table must be turned away
    // first.
    if (type < 0 || type >= W_TOTAL)
    {
        BASE_ASSERT_TEXT(false, "0");
        return nullptr;
    }
    // The Mind Blaster's weapon only arms a Mind Blaster.
    const CUnit* pUnit = pOwner->CastToUnit();
    // CastToUnit answers null for a carrier that is not a unit, and a unit may have no design;
    // both count as not being a Mind Blaster.
    if (type == W_MINDBLASTER && (!pUnit || !pUnit->GetDesign() || pUnit->GetDesign()->GetUnitType() != U_MIND_BLASTER))
        return nullptr;
    // The fire truck makes its own net.
    if (type == W_NET)
        return nullptr;
    // A kind not built into this library leaves the attacker unarmed.
    return g_apfnCreateWeapon[type] ? g_apfnCreateWeapon[type](pOwner, pDesign) : nullptr;
}

// ---- set-up and end ----

void CWeapon::InitWeapon(const CWeaponDesign* pDesign, CAttacker* pOwner)
{
    pOwner->AttachWeapon(this);
    IDamageSource::Init(pDesign, pOwner);
    m_pOwner = pOwner;
    // No real range yet. The first RecalcStats therefore sees a changed range and passes range and
    // area on to the carrier.
    m_fRange = -1.0f;
    m_pDesign = pDesign;
    m_pOwnerUnit = pOwner->CastToUnit();
    m_nOwnerRace = pOwner->GetRace();
    m_fRunAndGunLevel = 0.0f;
    m_pTarget = nullptr;
    // Told only after the target and the run-and-gun level are cleared, since those are the two
    // things the carrier keeps from this call.
    pOwner->NoteWeaponStepState(this);
    m_bSelectiveFire = m_bTargetTracking = 0;
    m_fMinRange = pDesign->m_fAttackMinRange;
    pOwner->SetMinRange(m_fMinRange);
    m_fDamage = m_fDamageMoving = m_fArea = m_direction = 0.0f;
    for (auto& af : m_aafClassLevels)
        for (float& f : af)
            f = 0.0f;
    m_fDamageLevel = m_fRangeLevel = m_fAreaLevel = m_fRotationLevel = 0.0f;
    // A carrier that is both moving and disabled adds two stops, one for each reason, and each
    // needs its own Resume.
    if (pOwner->IsMovingFlag())
        StopFiring();
    if (pOwner->IsDisabled())
        StopFiring();
    // Comes last: the stats are computed from here, so the design, race and cleared levels must
    // already be in place.
    pOwner->OnWeaponSet(this);
}

// The flag goes up before the teardown, so any IsLive check reached through the teardown's
// callbacks already answers false. Nothing may touch the weapon after this call.
void CWeapon::Destroy()
{
    m_bDestroyed = true;
    TearDown();
    delete this;
}

void CWeapon::TearDown()
{
    ReleaseOwner();
    BASE_TRACE(c_nChannel, 3, u"OnDestroy Weapon %s\n", GetName().c_str());
    // Done while the object is still whole, so the virtual OnTargetChanged reaches the kind's own
    // version; from the base destructor it no longer would. Without a target this returns at once.
    SetTarget(nullptr);
    OnDestroy();
}

// Works before InitWeapon too: with no design the name is that of W_UNKNOWN.
Base::CString CWeapon::GetName() const
{
    Base::CString str;
    str.SetFromAnsi(GetWeaponName(m_pDesign ? m_pDesign->GetType() : W_UNKNOWN), false);
    return str;
}

std::u16string_view CWeapon::GetNameText() const
{
    return GetWeaponNameText(m_pDesign ? m_pDesign->GetType() : W_UNKNOWN);
}

void CWeapon::AppendBusyDescription(Base::CTextBuffer& text, std::u16string_view strKindOn, const ITask& task) const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    Base::CTextBuffer::CLimit piece(text, 100);
    text.AppendRun(strKindOn.data(), int(strKindOn.size())); // a literal's length, known where it is written
    // A weapon without an owner is written as id 0 here, whereas GetMapObjId answers -1 for it.
    text.AppendHex(unsigned(pOwner ? pOwner->GetId() : 0));
    text.AppendLiteral(u"; Task = ");
    task.AppendDescription(text);
}

int CWeapon::GetMapObjId() const
{
    return m_pOwner ? m_pOwner->GetId() : -1;
}

bool CWeapon::IsCarrierTracked() const
{
    return m_pOwner && g_pMission && m_pOwner->IsMissionRegistered() && !m_pOwner->IsDestroyed();
}

bool CWeapon::OnCarrierIdle()
{
    if (m_pOwnerUnit)
        m_pOwner->SetPerformingAction(false);
    // No trigger is fired for an untracked or busy carrier, so no script can have changed anything
    // and the kind may go on.
    if (!IsCarrierTracked() || !m_pOwner->IsIdle())
        return true;
    // The script may delete this weapon or give it another target. The guard is tested before
    // m_pTarget is read, and a new target also stops the kind's idle steps, which were meant for
    // the old state.
    const Base::TBackPtr<CWeapon> guard(this);
    CAttackee* pTarget = m_pTarget;
    CRegion::FireTrigger(RT_IDLE, m_pOwner);
    return IsLive(guard) && m_pTarget == pTarget;
}

// ---- damage source ----

float CWeapon::GetCurrentDamage() const
{
    return m_pOwner && m_pOwner->IsMovingFlag() ? m_fDamageMoving : m_fDamage;
}

// The damage depends on whether the carrier is moving at this moment, so the same target can give
// different answers from one call to the next.
float CWeapon::GetDamage(const CAttackee* pTarget) const
{
    return GetCurrentDamage() * GetAverageMultiplier(pTarget);
}

IGamePlayer* CWeapon::GetOwnerPlayer() const
{
    return m_pOwner ? m_pOwner->GetGamePlayer() : nullptr;
}

IGameAttackee* CWeapon::GetTarget() const
{
    return m_pTarget ? m_pTarget->CastToGameAttackee() : nullptr;
}

CScoreCreditsUser* CWeapon::GetCreditRecord() const
{
    return m_pOwner ? m_pOwner->GetCreditRecord() : nullptr;
}

void CWeapon::DealDamage(SDamageRecord& rec)
{
    IDamageSource::DealDamage(rec);
    BASE_TRACE_PARTS(c_nChannel, 3, SNamePart{m_pOwner}, u" hit ", SNamePart{m_pTarget}, u"\n");
}

float CWeapon::GetDamageRate(const CAttackee* pTarget) const
{
    // A design without a fire interval has no rate: 0, never infinity.
    const int ticks = m_pDesign ? m_pDesign->m_nRateOfFireContinue : 0;
    return ticks > 0 ? GetDamage(pTarget) / float(ticks) : 0.0f;
}

// Only the design's first class is reported, even when it has several; -1 means no design.
int CWeapon::GetWeaponClass() const
{
    return m_pDesign ? int(m_pDesign->GetWeaponClass(0)) : -1;
}

// Compares the current damage with the smaller of the two unupgraded damages, standing and moving.
// With 10 standing, 8 moving and a current damage of 12 the factor is 12 / 8 = 1.5. A base of 0
// gives 1 rather than a division by zero.
float CWeapon::GetDamageFactor() const
{
    const float b = std::min(m_pDesign->GetDamage(0.0f, false, false), m_pDesign->GetDamage(0.0f, true, false));
    return b == 0.0f ? 1.0f : GetCurrentDamage() / b;
}

bool CWeapon::AvoidsFriendlySplash() const
{
    if (!IsFriendlyFireOn())
        return false;
    const W_TYPE type = m_pDesign->GetType();
    return type == W_ARTILLERY || (type == W_AMPLICON && !m_bTargetTracking);
}

// ---- targeting ----

void CWeapon::TellOwnerStepState()
{
    if (m_pOwner)
        m_pOwner->NoteWeaponStepState(this);
}

// False does not always mean that the old target stayed: after the new one is set, a trigger
// script or the kind's OnTargetChanged can still make the answer false. The early refusals change
// nothing, so a running task goes on undisturbed.
bool CWeapon::SetTarget(CAttackee* pTarget)
{
    if (pTarget == m_pTarget)
        return false;
    if (pTarget && !CanTarget(pTarget))
        return false;
    // The tasks were started for the old target, so they go before the pointer changes.
    ClearTasks(false);
    if (pTarget && m_pTarget)
        BASE_TRACE_PARTS(c_nChannel, 3, GetNameText(), u" has a new target: ", SNamePart{pTarget}, u" (was ",
                         SNamePart{m_pTarget}, u")\n");
    else if (pTarget)
        BASE_TRACE_PARTS(c_nChannel, 3, GetNameText(), u" has a new target: ", SNamePart{pTarget},
                         u" (was nothing)\n");
    else
    {
        BASE_ASSERT_TEXT(m_pTarget, "m_pTarget");
        BASE_TRACE_PARTS(c_nChannel, 3, GetNameText(), u" is no longer targeting : ", SNamePart{m_pTarget},
                         u" (new target is nothing)\n");
    }
    if (m_pTarget)
        m_pTarget->RemoveAttackingWeapon(this);
    m_pTarget = pTarget;
    // The carrier notes whether the weapon has a target, so the pointer must be set before it is
    // told.
    TellOwnerStepState();
    if (pTarget)
    {
        pTarget->AddAttackingWeapon(this);
        // On false the weapon may already be deleted, so return without touching a member.
        if (!FireNoLongerIdleTrigger(pTarget))
            return false;
    }
    return OnTargetChanged();
}

bool CWeapon::FireNoLongerIdleTrigger(CAttackee* pTarget)
{
    if (!IsCarrierTracked() || m_pOwner->IsIdle())
        return true;
    const Base::TBackPtr<CWeapon> guard(this);
    CRegion::FireTrigger(RT_NO_LONGER_IDLE, m_pOwner);
    // The order of the tests matters: the guard protects the read of m_pTarget, and pTarget is
    // asked only while it is still the weapon's target.
    return IsLive(guard) && m_pTarget == pTarget && !pTarget->IsDestroyed();
}

bool CWeapon::CanHitAir() const
{
    switch (m_pDesign->m_nHitAirMode)
    {
    case CWeaponDesign::HAM_NORMAL:
        return true;
    case CWeaponDesign::HAM_NEVER:
        return false;
    case CWeaponDesign::HAM_OFF:
        return m_pOwnerUnit && m_pOwner->IsAirborne();
    // The answer follows the current range, so a range upgrade can open air targets and a lost
    // aura can close them again.
    case CWeaponDesign::HAM_NEED_RANGE:
        return m_fRange >= g_balance.fRangeToAttackAir;
    default:
        return true;
    }
}

// Tests whether a target is allowed at all, not whether it is in reach; distance is judged in
// OnTargetMoved. Visibility is waived for a carrier that targets unseen things.
bool CWeapon::CanTarget(const CAttackee* pAttackee) const
{
    if (!pAttackee || pAttackee->IsDestroyed() || !m_pOwner)
        return false;
    if (!pAttackee->IsVisibleTo(m_pOwner->GetGameTeam()) && !m_pOwner->IsTargetingUnseen())
        return false;
    const bool bAir = pAttackee->IsAirborne();
    if (bAir ? !CanHitAir() : !m_pDesign->m_bHitGround)
        return false;
    if (!pAttackee->IsTargetable())
        return false;
    // The landing rule below concerns ground targets only.
    if (bAir)
        return true;
    // A flying carrier that must come down to hit the ground does so only for its primary target
    // or while engaging on the move. Other ground targets are refused, and all of them are while
    // it is ordered to ascend.
    if (NeedsLandingForGroundTarget() && IsOwnerFlying())
    {
        if (m_pOwner->IsAscendOrdered())
            return false;
        return m_pOwner->IsEngagingWhileMoving() || m_pOwner->GetPrimaryTargetAttackee() == pAttackee;
    }
    return true;
}

bool CWeapon::IsOwnerFlying() const
{
    return m_pOwnerUnit && m_pOwner->IsFlying();
}

bool CWeapon::IsOwnerAirborne() const
{
    return m_pOwner && m_pOwner->IsAirborne();
}

bool CWeapon::IsOwnerVisibleTo(const IGameTeam* pTeam) const
{
    return m_pOwner && m_pOwner->IsVisibleTo(pTeam);
}

void CWeapon::OnTargetMoved(bool /*bRadius*/)
{
    BASE_ASSERT_TEXT(m_pTarget, "m_pTarget");
    if (!m_pTarget || !m_pOwner)
        return;
    // If either side is off the map the distance becomes huge, so the target counts as out of
    // range and is given up below.
    const float d = m_pOwner->IsOnMap() && m_pTarget->IsOnMap() ? m_pOwner->GetPos().Dist(m_pTarget->GetPos()) : 1.0e9f;
    // Too near is treated like too far: with a range of 7 and a minimum of 2, distances of 8 and
    // of 1.5 both lose the target, while exactly 2 or 7 keeps it.
    if (d > m_fRange || d < m_fMinRange)
    {
        OnTargetLeftRange();
        return;
    }
    if (!IsRotator())
        return;
    ITask* pTask = GetCurrentTask();
    // A turn already under way was planned for the old position, so it is restarted. Otherwise a
    // new turn begins only when the error exceeds the pointing tolerance.
    if (pTask && pTask->GetKind() == TK_ROTATE_WEAPON)
        RestartCurrentTask(false);
    else if (!IsPointingAtTarget())
        StartRotation();
}

// Needs both an owner and a target, as OnTargetMoved has checked. The target is copied first
// because TargetLeft is expected to replace or clear m_pTarget, which the assertion then compares.
void CWeapon::OnTargetLeftRange()
{
    CAttackee* pAttackee = m_pTarget;
    BASE_TRACE(c_nChannel, 3,
               u"Target left range of %s on %s. Target was %s. Going to look for another target to attack in the "
               u"meantime.\n",
               GetName().c_str(), m_pOwner->GetName(false).c_str(), pAttackee->GetName(false).c_str());
    m_pOwner->TargetLeft(pAttackee, true);
    BASE_ASSERT_TEXT(pAttackee != m_pTarget, "pAttackee != m_pTarget");
}

void CWeapon::OnTargetLost(CAttackee* pAttackee)
{
    BASE_ASSERT_TEXT(m_pTarget == pAttackee, "m_pTarget == pAttackee");
    // The old target is let go before the scan is asked for, so the weapon is free to take what
    // the scan finds.
    SetTarget(nullptr);
    RequestOwnerScan(true);
}

void CWeapon::RequestOwnerScan(bool bUrgent)
{
    if (m_pOwner)
        m_pOwner->RequestScan(bUrgent);
}

// Suspends the task instead of clearing it, so the target is kept and Resume can restart the same
// task. Every call adds to the count, even when the weapon is already stopped.
void CWeapon::StopFiring()
{
    SuspendCurrentTask(false);
    DisableAutoStart();
    ++m_cStops;
}

void CWeapon::Resume()
{
    EnableAutoStart();
    // A Resume without a matching stop leaves the count at 0, so it cannot cancel a later stop in
    // advance.
    if (m_cStops > 0)
        --m_cStops;
    // A task that is running or already waiting in the time line is left alone; restarting it
    // would throw away its progress.
    if (!IsWorking() && GetCurrentTask() && !IsInTimeLine())
        RestartCurrentTask(false);
}

// Moves a pending shot by the difference between the two fire intervals when the carrier starts or
// stops moving. Nothing happens without a scheduled trigger, or when the current task is not a
// fire task, such as a turret turn.
void CWeapon::RetimeFireForMoving(bool bNowMoving)
{
    int tick = 0;
    if (!GetTriggerTime(&tick))
        return;
    const int delta = m_pDesign->m_nRateOfFireContinueMoving - m_pDesign->m_nRateOfFireContinue;
    ITask* pTask = GetCurrentTask();
    if (delta == 0 || !pTask || (pTask->GetKind() != TK_SPRAYGUN_FIRE && pTask->GetKind() != TK_LAUNCH_SHOT))
        return;
    const int remaining = tick - ITimeLine::s_ticksNow;
    // With intervals of 20 standing and 30 moving and 5 ticks left, starting to move gives 15
    // ticks. Stopping with 5 left gives 5 − 10, which is held at 0, so the shot is due now.
    RescheduleCurrentTask(std::max(0, remaining + (bNowMoving ? delta : -delta)), false);
}

int CWeapon::GetReloadTicks() const
{
    return m_pOwner->IsMovingFlag() ? m_pDesign->m_nRateOfFireContinueMoving : m_pDesign->m_nRateOfFireContinue;
}

int CWeapon::GetFireStartDelay() const
{
    return m_pOwner->IsMovingFlag() ? m_pDesign->m_nRateOfFireStartMoving : m_pDesign->m_nRateOfFireStart;
}

// More than a query: for a unit that must land to hit its ground target it also marks the carrier
// as performing an action, a mark OnCarrierIdle takes back. It then answers false for as long as
// the carrier is airborne.
bool CWeapon::IsOwnerReadyToFire()
{
    if (!m_pOwnerUnit || !m_pTarget || m_pTarget->IsAirborne() || !NeedsLandingForGroundTarget())
        return true;
    m_pOwner->SetPerformingAction(true);
    return !m_pOwner->IsAirborne();
}

void CWeapon::NotifyFrontEnd(int nCode)
{
    if (g_psinkGFX)
        g_psinkGFX->OnLauncherEvent(m_pOwner, nCode);
}

// ---- directions ----

bool CWeapon::IsRotating() const
{
    ITask* pTask = GetCurrentTask();
    // A turn halted by a stop still counts as rotating, although it is out of the time line.
    return pTask && pTask->GetKind() == TK_ROTATE_WEAPON && (IsInTimeLine() || m_cStops > 0);
}

float CWeapon::CalcRelativeDirection() const
{
    ITask* pTask = GetCurrentTask();
    // Only a scheduled turn has a progress to interpolate. A halted one falls back to the stored
    // direction, unlike in IsRotating, which still reports it.
    if (pTask && pTask->GetKind() == TK_ROTATE_WEAPON && IsInTimeLine())
        return static_cast<const CRotateWeaponTask*>(pTask)->CalcInterpolatedDirection();
    return m_direction;
}

float CWeapon::CalcAbsoluteDirection() const
{
    return (m_pOwner ? m_pOwner->CalcDirection() : 0.0f) + CalcRelativeDirection();
}

float CWeapon::CalcFiringDirection() const
{
    // Uses the stored turret direction, not the interpolated one that CalcAbsoluteDirection adds,
    // so a shot does not depend on how far a turn has got.
    return m_pOwner->GetFacing() + m_direction;
}

bool CWeapon::IsPointingAtTarget() const
{
    BASE_ASSERT_TEXT(m_pTarget, "m_pTarget");
    if (!m_pTarget)
        return false;
    const SPos a = m_pOwner->GetPos(), b = m_pTarget->GetPos();
    const float dirToTarget = std::atan2(b.y - a.y, b.x - a.x);
    const float fCurrentDir = m_pOwner->GetFacing() + m_direction;
    // The difference can be close to a full circle for two nearly equal directions. With 3.12 to
    // the target and -3.12 current it is 6.24, above 6.283 − 0.087 = 6.196, so the turret counts
    // as pointing; the true error is only 0.043. That is why both ends of the range are tested.
    const float fDeg = std::fmod(std::fabs(dirToTarget - fCurrentDir), c_f2Pi);
    BASE_ASSERT_TEXT(!std::isnan(double(fDeg)), "!_isnan((double)fDeg)");
    const bool bRet = fDeg <= c_fPointingTolerance || fDeg >= c_f2Pi - c_fPointingTolerance;
    BASE_TRACE_PARTS(c_nChannel, 3, u"IsPointingAtTarget(): bRet = ", int(bRet), u"  fDiff=", Base::SFixedPart{double(fDeg)},
                     u"  dirToTarget=", Base::SFixedPart{double(dirToTarget)}, u"  fCurrentDir=",
                     Base::SFixedPart{double(fCurrentDir)}, u"\n");
    return bRet;
}

float CWeapon::GetRotationSpeed() const
{
    // Level 0 gives the design's speed, since 2 × 0.5 is 1, and each level adds half of it: level
    // 2 turns twice as fast.
    return (m_fRotationLevel + 2.0f) * m_pDesign->m_fTurretRotation * 0.5f;
}

void CWeapon::StartRotation()
{
    Execute(new CRotateWeaponTask(this), false);
}

// The tile passed in is the end of the line and is overwritten only when something blocks it. An
// airborne carrier uses the high arc, whose line starts 3.5 above its tile instead of 0.8.
bool CWeapon::FindBlockingTile(STileIndex& ti) const
{
    BASE_ASSERT_TEXT(m_pOwner->IsOnMap(), "IsOnMap()");
    if (!m_pOwner->IsOnMap())
        return false;
    // A separate variable is needed because the plotter sets its output to -1 on a clear line,
    // which would wipe out the caller's tile.
    STileIndex tiBlock;
    if (!g_pTrajectory->FindLineOfFireObstruction(tiBlock, IsOwnerAirborne(), m_pOwner->GetTileIndex(), ti))
        return false;
    ti = tiBlock;
    return true;
}

// ---- stats ----

float CWeapon::GetRangeLevel() const
{
    // The race factor scales the researched level only; the aura is added in full. A mutant with
    // level 2, a benefit of 0.5 and an aura worth 1 gets 2 × 0.5 + 1 = 2. Damage and area levels
    // follow the same pattern with their own factors and auras.
    const float fRace = m_nOwnerRace == c_nRaceMutant ? g_balance.fMutantRangeBenefitFromHumans : 1.0f;
    return m_fRangeLevel * fRace + m_pOwner->GetAuraLevel(5) * g_balance.fExtenderAuraLevelModifier;
}

float CWeapon::GetEffectiveLevel() const
{
    const float fRace = m_nOwnerRace == c_nRaceMutant ? g_balance.fMutantDamageBenefitFromHumans : 1.0f;
    return m_fDamageLevel * fRace + m_pOwner->GetAuraLevel(4) * g_balance.fAmpliconAuraLevelModifier;
}

float CWeapon::GetAreaLevel() const
{
    const float fRace = m_nOwnerRace == c_nRaceMutant ? g_balance.fMutantAreaBenefitFromHumans : 1.0f;
    return m_fAreaLevel * fRace + m_pOwner->GetAuraLevel(6) * g_balance.fKarkinoAuraLevelModifier;
}

// Changes only the stored level; the stats stay as they were until RecalcStats runs. A level of 1
// with a change of -3 ends at 0, not -2.
void CWeapon::AddClassLevel(int iKind, int iClass, float fDelta)
{
    float& f = m_aafClassLevels[iKind][iClass];
    if (fDelta < 0.0f && f <= 0.0f)
        return;
    f = std::max(0.0f, f + fDelta);
}

// Must run after any change to a class level or an aura, since the stats are stored and not worked
// out on reading.
void CWeapon::RecalcStats()
{
    const float fOldRange = m_fRange;
    float afSum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < m_pDesign->GetWeaponClassCount() && i < WC_TOTAL; ++i)
            afSum[k] += m_aafClassLevels[k][i];
    // The summed levels are weighted by the design's share per class: levels 3 and 1 with a share
    // of 0.5 give 2.
    const float fStep = m_pDesign->GetClassShare();
    m_fDamageLevel = afSum[LV_DAMAGE] * fStep;
    m_fRangeLevel = afSum[LV_RANGE] * fStep;
    m_fAreaLevel = afSum[LV_AREA] * fStep;
    // GetRangeLevel reads m_fRangeLevel, so the levels above must be stored first; the same holds
    // for damage and area below.
    m_fRange = m_pDesign->GetRange(GetRangeLevel());
    const float fDamageLevel = GetEffectiveLevel();
    m_fDamage = m_pDesign->GetDamage(fDamageLevel, false, false);
    m_fDamageMoving = m_pDesign->GetDamage(fDamageLevel, true, false);
    m_fArea = m_pDesign->GetArea(GetAreaLevel(), false);
    // An upgrade that leaves the range alone stops here, so the weapon keeps its target and its
    // running fire task.
    if (m_fRange == fOldRange)
        return;
    if (m_pTarget)
        DropTargetForRangeChange();
    m_pOwner->SetRangeAndArea(m_fRange, m_fArea);
}

// Takes the same steps as SetTarget(nullptr), but the caller must have made sure that there is a
// target, since it is used here without a test.
void CWeapon::DropTargetForRangeChange()
{
    ClearTasks(false);
    BASE_TRACE(c_nChannel, 3, u"%s is no longer targeting : %s (new target is nothing)\n", GetName().c_str(),
               m_pTarget->GetName(false).c_str());
    m_pTarget->RemoveAttackingWeapon(this);
    m_pTarget = nullptr;
    TellOwnerStepState();
    OnTargetChanged();
}

// ---- techs ----

bool CWeapon::IsTechRelevant(GAME_TECH tech) const
{
    const int n = int(tech);
    if (n > 56)
    {
        // Tested before the building techs because 119 is above 56 too and would otherwise be read
        // as building 62.
        if (n == c_nTechRunAndGun)
            return m_pDesign->m_bRunAndGun;
        for (int i = 0; i < m_pDesign->GetWeaponClassCount(); ++i)
            if (n == int(m_pDesign->GetDamageUpgradeBuilding(i)) + c_nFirstBuildingTech ||
                n == int(m_pDesign->GetRangeUpgradeBuilding(i)) + c_nFirstBuildingTech ||
                n == int(m_pDesign->GetAreaUpgradeBuilding(i)) + c_nFirstBuildingTech)
                return true;
        return false;
    }
    switch (n)
    {
    case c_nTechTargetTracking:
        return CanUseTargetTracking();
    case c_nTechTurretRotation:
        return IsRotator();
    case c_nTechSelectiveFire:
        return IsFriendlyFireOn();
    default:
        return false;
    }
}

// The change carries the new level itself, not a difference, so applying the same change twice
// stores the same value.
void CWeapon::ApplyTech(const STechChange& change)
{
    const int n = int(change.tech);
    const float fLevel = change.fNewLevel;
    switch (n)
    {
    case c_nTechTargetTracking:
        m_bTargetTracking = fLevel >= 1.0f ? 1 : 0;
        return;
    case c_nTechTurretRotation:
        m_fRotationLevel = fLevel;
        return;
    case c_nTechSelectiveFire:
        m_bSelectiveFire = fLevel >= 1.0f ? 1 : 0;
        return;
    case c_nTechRunAndGun:
    {
        // Read before the new level is stored, so that only a real crossing of level 1 stops or
        // resumes a moving weapon. Going from 1 to 2 must do nothing, or the stop count would no
        // longer match the stops made.
        const bool bWas = CanFireOnTheMove();
        m_fRunAndGunLevel = fLevel;
        TellOwnerStepState();
        if (m_pOwner->IsMovingFlag() && bWas && !CanFireOnTheMove())
            StopFiring();
        else if (m_pOwner->IsMovingFlag() && !bWas && CanFireOnTheMove())
            Resume();
        return;
    }
    default:
        break;
    }
    if (n <= 56)
        return;
    bool bAny = false;
    // The loop does not end at the first match: one building may upgrade several stats or classes.
    // The stats are then recalculated once, and not at all when nothing matched.
    for (int i = 0; i < m_pDesign->GetWeaponClassCount() && i < WC_TOTAL; ++i)
    {
        if (n == int(m_pDesign->GetDamageUpgradeBuilding(i)) + c_nFirstBuildingTech)
            m_aafClassLevels[LV_DAMAGE][i] = fLevel, bAny = true;
        if (n == int(m_pDesign->GetRangeUpgradeBuilding(i)) + c_nFirstBuildingTech)
            m_aafClassLevels[LV_RANGE][i] = fLevel, bAny = true;
        if (n == int(m_pDesign->GetAreaUpgradeBuilding(i)) + c_nFirstBuildingTech)
            m_aafClassLevels[LV_AREA][i] = fLevel, bAny = true;
    }
    if (bAny)
        RecalcStats();
}

// Reports auras as if they were upgrades of the units that give them, leaving out levels of 0 and
// designs that are not loaded.
void CWeapon::FillTechSummary(CMiniTechSummary& summary) const
{
    auto raise = [&summary](const CDesign* pDesign, float fLevel)
    {
        if (pDesign && fLevel > 0.0f)
            summary.SetMinUnitUpgradesCount(pDesign, fLevel);
    };
    raise(g_pdesignAmplicon, m_pOwner->GetAuraLevel(4));
    raise(g_pdesignExtender, m_pOwner->GetAuraLevel(5));
    // A carrier whose area aura comes from itself is not credited with help from another unit.
    if (!m_pOwner->GetAreaAuraProvider() || m_pOwner->GetAreaAuraProvider() != m_pOwner->GetOwnAuraProvider())
        raise(g_pdesignKarkino, m_pOwner->GetAuraLevel(6));
}

} // namespace Game

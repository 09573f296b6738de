/*
 * Drives weapons that hit in a steady stream instead of firing projectiles, among them gatlings,
 * lasers, flamethrowers, melee bites and shotguns. A new target starts a spray task, which picks
 * an aim, waits out a start delay, then deals damage at short intervals and chooses its aim afresh
 * after a run of sprays. The kinds change this by overriding steps such as damage, delay and what
 * follows a spray. Gun and task share the ticks of the last spray and the last stop, from which
 * the next delay is computed. A spray can replace the task that issued it, so the task marks
 * itself as interrupted and checks that mark afterwards.
 */
#include "Game/Combat/SprayGun.h"

#include "Game/Combat/Attacker.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Tower.h"
#include "Game/Units/Roach.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjLink.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "base/KnownCast.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>

namespace Game
{

using namespace std::string_view_literals;

namespace
{

constexpr int c_nChannel = 4;
// One aim serves four sprays before PrepareSpray checks the turret and the line of fire again.
constexpr int c_cSpraysPerAim = 4;
// Upper limit of the pause after which a gun may resume without its full start delay; see
// GetSprayDelay.
constexpr int c_ticksQuickResumeLimit = 50;
constexpr int c_ticksFlameWindUp = 25;
constexpr float c_fGroundLinkRange = 5.0f;
constexpr float c_fSelfHitDistance = 1.5f;
constexpr float c_fMaxFlameDamageRatio = 2.5f;
// Pi / 2 in radians.
constexpr float c_fGunshipTurret = 1.5707963f;
constexpr int c_nShotgunEffect = 17;
constexpr int c_nUnitTypeFlameBike = 0;
constexpr int c_nUnitTypeFlameCar = 2;
constexpr int c_nUnitTypeFlameTank = 6;
constexpr int c_nUnitTypeGatlingCar = 3;
constexpr int c_nUnitTypeGunship = 14;
constexpr int c_nUnitTypeExtender = 24;

// Units whose gun is fixed to the body: they turn to face the target to shoot.
bool TurnsBodyToShoot(int utype)
{
    // StartSpraying turns the whole body of these units towards the target and sets the gun's own
    // direction to 0.
    return utype == c_nUnitTypeGunship || utype == c_nUnitTypeExtender || utype == c_nUnitTypeGatlingCar;
}
// The afterburn records of the balance by burner.
constexpr int c_iAfterburnFlameBike = 0;
constexpr int c_iAfterburnFlameTank = 2;
constexpr int c_iAfterburnFlameTower = 4;

int UnitTypeOf(const CAttacker* pOwner)
{
    const CUnit* pUnit = pOwner ? pOwner->CastToUnit() : nullptr;
    // Owners that are not units get -1, not 0, because 0 is a real unit type here.
    return pUnit ? pUnit->GetUnitType() : -1;
}

// Builds a weapon of one kind. Kinds that offer InitOwnerInfo get it called first, so what they
// remember about their owner is in place when the general set-up runs. Those versions read the
// owner without a check, so it must not be null for them.
template <class TKind> TKind* MakeKind(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    TKind* p = new TKind();
    if constexpr (requires { p->InitOwnerInfo(pOwner); })
        p->InitOwnerInfo(pOwner);
    p->InitFromDesign(pDesign, pOwner);
    return p;
}

} // namespace

CWeapon* CreateGatling(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CGatling>(pOwner, pDesign);
}

CWeapon* CreateLaser(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CLaser>(pOwner, pDesign);
}

CWeapon* CreateFlameThrower(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CFlameThrower>(pOwner, pDesign);
}

CWeapon* CreateClawWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CClawWeapon>(pOwner, pDesign);
}

CWeapon* CreateRoachWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CRoachWeapon>(pOwner, pDesign);
}

CWeapon* CreateShotgun(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CShotgun>(pOwner, pDesign);
}

CWeapon* CreateDrillWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return MakeKind<CDrillWeapon>(pOwner, pDesign);
}

CWeapon* CreateExtenderSprayGun(CAttacker*, const CWeaponDesign*)
{
    BASE_ASSERT_TEXT(false, "0");
    return nullptr;
}

// ---- set-up and end ----

void CSprayGun::InitFromDesign(const CWeaponDesign* pDesign, CAttacker* pOwner)
{
    // A fresh gun has no link and tick values of 0, so once the game has run for a while its last
    // spray and last stop count as long past.
    m_pGroundLink = nullptr;
    m_tickLastSpray = m_tickSprayStart = m_tickSprayStop = 0;
    InitWeapon(pDesign, pOwner);
}

namespace
{

// A spraying gun is described at every step of its fire, by its owner's id alone: its spraying task
// says only its kind's name. The last text of each slot of owner ids is kept with the id, and a gun
// of a matching owner copies it without writing it again.
class CSprayingTexts
{
public:
    template <class TWrite> static void Append(Base::CTextBuffer& text, unsigned nOwnerId, TWrite&& write)
    {
        // The low six bits of the owner's id choose the slot, so ids 5 and 69 share slot 5. The id
        // kept with the text tells them apart, and the slot is rewritten when they alternate.
        s_aTexts[nOwnerId & (c_cTexts - 1)].Append(text, nOwnerId, write);
    }

private:
    // Must stay a power of two, because Append uses this number less one as a bit mask.
    static constexpr int c_cTexts = 64;
    // "SprayGun on ", eight hex digits, "; Task = " and the kind's name.
    static constexpr int c_cchTextMax = 48;
    // The slots are shared by all spray guns, so the text may depend on nothing but the owner's
    // id. The fixed parts and the id take 12 + 8 + 9 = 29 characters, leaving 19 of the 48 for the
    // name.
    static Base::TKeptText<unsigned, c_cchTextMax> s_aTexts[c_cTexts];
};

Base::TKeptText<unsigned, CSprayingTexts::c_cchTextMax> CSprayingTexts::s_aTexts[c_cTexts];

} // namespace

void CSprayGun::AppendDescription(Base::CTextBuffer& text) const
{
    const ITask* pTask = GetCurrentTask();
    if (!pTask)
    {
        text.AppendLiteral(u"spraygun");
        return;
    }
    const auto write = [this, pTask](Base::CTextBuffer& out)
    { AppendBusyDescription(out, u"SprayGun on "sv, *pTask); }; // a view of a known length: no scan
    // Other tasks may describe themselves with details that change, so their text is written anew
    // and kept out of the shared slots.
    if (pTask->GetKind() != TK_SPRAYGUN_FIRE)
    {
        write(text);
        return;
    }
    const CAttacker* pOwner = GetOwnerAttacker();
    CSprayingTexts::Append(text, unsigned(pOwner ? pOwner->GetId() : 0), write);
}

void CSprayGun::Destroy()
{
    // The link goes first, while the gun can still reach it. UpdateGroundLink makes no new one for
    // a destroyed gun.
    RemoveGroundLink();
    CWeapon::Destroy();
}

CSprayGun::CSprayTask* CSprayGun::GetSprayTask() const
{
    ITask* pTask = GetCurrentTask();
    // The kind is what makes the static cast valid. While the gun does something else, such as
    // turning, the result is null, and callers have to check for it.
    return pTask && pTask->GetKind() == TK_SPRAYGUN_FIRE ? static_cast<CSprayTask*>(pTask) : nullptr;
}

// ---- target and idle ----

bool CSprayGun::OnTargetChanged()
{
    // A new target replaces the running spray task instead of queuing behind it; losing the target
    // clears the tasks. The link is brought up to date afterwards, so it follows the new target or
    // disappears.
    if (HasTarget())
        Execute(new CSprayTask(this), false);
    else
        ClearTasks(false);
    UpdateGroundLink();
    return true;
}

void CSprayGun::OnIdle(ITask* pLastTask, bool /*bAborted*/)
{
    if (!OnCarrierIdle())
        return;
    // A gun that still has a target starts over, for instance after its turret has finished
    // turning. Without one the stop tick is set only if spraying was the last thing done, so that
    // the end of another task does not lengthen the quick-resume window.
    if (HasTarget())
        Execute(new CSprayTask(this), false);
    else if (!pLastTask || pLastTask->GetKind() == TK_SPRAYGUN_FIRE)
        m_tickSprayStop = ITimeLine::s_ticksNow;
}

// Keeps a link to the owner on the target's tile while both are on the map. Guns with a range
// under 5 have none. When the target changes tile the existing link moves along instead of being
// replaced.
void CSprayGun::UpdateGroundLink()
{
    CAttackee* pTarget = GetTargetAttackee();
    const CAttacker* pOwner = GetOwnerAttacker();
    if (!IsDestroyed() && GetRange() >= c_fGroundLinkRange && pTarget && pTarget->IsOnMap() && pOwner &&
        pOwner->IsOnMap())
    {
        if (!m_pGroundLink)
            m_pGroundLink = CreateMapObjLink(pTarget->GetTileIndex(), GetOwnerAttacker());
        else if (m_pGroundLink->GetTile() != pTarget->GetTile())
            m_pGroundLink->SetTile(pTarget->GetTile());
        return;
    }
    RemoveGroundLink();
}

void CSprayGun::RemoveGroundLink()
{
    // The member is cleared before the link is destroyed, so a call that comes back here meanwhile
    // finds nothing left to remove.
    CMapObjLink* pLink = m_pGroundLink;
    m_pGroundLink = nullptr;
    if (!pLink || pLink->IsDestroyed())
        return;
    // The link goes through a simple event, outside whatever walk of the tile is running now.
    if (!g_pSimpleEvents || !g_pSimpleEvents->ScheduleDestroy(pLink->GetId(), 0))
        pLink->Destroy();
}

bool CSprayGun::IsSprayingGround() const
{
    const CSprayTask* pTask = GetSprayTask();
    return pTask && IsInTimeLine() && pTask->m_bGroundAim;
}

bool CSprayGun::IsOwnerVisibleTo(const IGameTeam* pTeam) const
{
    // A team that sees the link on the target's tile sees the shooter too, even when the base rule
    // would hide it.
    return CWeapon::IsOwnerVisibleTo(pTeam) || (m_pGroundLink && m_pGroundLink->IsSeenBy(pTeam));
}

// ---- front end ----

bool CSprayGun::GetSprayInfo(SPos3D& posAim, float& fArea, bool& bWindingUp) const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    const CSprayTask* pTask = GetSprayTask();
    const CAttackee* pTarget = GetTargetAttackee();
    // Nothing is reported while the task is parked, or while the owner moves with a gun that
    // cannot fire on the move.
    if ((pOwner->IsMovingFlag() && !CanFireOnTheMove()) || !pTask || !IsInTimeLine() || !pTarget)
        return false;
    const CUnit* pTargetUnit = pTarget->CastToUnit();
    const int now = ITimeLine::s_ticksNow;
    // During the first 25 ticks a flame is not reported against a unit that is on its way
    // somewhere.
    if (GetWeaponType() == W_FLAME && now - pTask->m_tickBegun < c_ticksFlameWindUp && pTargetUnit &&
        pTargetUnit->IsMovingToDestination())
        return false;
    posAim = pTarget->GetPos3D();
    // The aim is kept as an offset from the target, so the reported point follows a moving target
    // between sprays.
    posAim.x += pTask->m_vecAim.x;
    posAim.y += pTask->m_vecAim.y;
    posAim.ClipFromBorder();
    // An aim at the ground may lie on another tile than the target, so the height is taken from
    // the tile under the aim.
    if (pTask->m_bGroundAim)
        if (const CGameTile* pTile = posAim.Pos().GetGameTile())
            posAim.z = pTile->GetAltitude();
    const SDamagePoint pt(posAim.x, posAim.y, pTarget->IsAirborne());
    fArea = GetEffectiveArea(&pt);
    bool bQuick = false;
    // The wind-up is reported as over 5 ticks before the delay ends: with a steady delay of 25 it
    // covers the first 20 ticks.
    bWindingUp = now - pTask->m_tickBegun < const_cast<CSprayGun*>(this)->GetSprayDelay(bQuick) - 5;
    return true;
}

bool CSprayGun::GetSprayWindow(int& tickStart, int& tickEnd) const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    if ((pOwner->IsMovingFlag() && !CanFireOnTheMove()) || !GetSprayTask() || !IsInTimeLine())
        return false;
    // The window runs from the latest StartSpraying to the tick at which the task is due next.
    tickStart = m_tickSprayStart;
    tickEnd = GetDestinedTick();
    return true;
}

// ---- the spray task ----

bool CSprayGun::PrepareSpray(CSprayTask* pTask)
{
    CAttackee* pTarget = GetTargetAttackee();
    // The turret has to point at the target before an aim is chosen; StartRotation takes over
    // until then.
    if (IsRotator() && !IsPointingAtTarget())
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"Postponing SprayGun fire from ", *this,
                         u" because turret is not aiming its target.\n");
        StartRotation();
        return false;
    }
    pTask->m_bGroundAim = false;
    if (IsDirectFire() && !pTarget->IsAirborne())
    {
        SPos posAim(pTarget->GetPos().x + pTask->m_vecAim.x, pTarget->GetPos().y + pTask->m_vecAim.y);
        posAim.ClipFromBorder();
        STileIndex ti = posAim.TileIndex();
        // When something blocks the line, ti holds the blocking tile after the call. Airborne
        // targets and guns without direct fire skip this test.
        if (FindBlockingTile(ti))
        {
            // The owner decides what an obstructed shot means: false gives up this aim, true lets
            // the gun fire at the obstacle.
            if (!GetOwnerAttacker()->OnShotObstructed())
                return false;
            pTask->m_bGroundAim = true;
            const SPos posBlock = ti.ToPos();
            // Stored relative to the target like any other aim: a target at 10, 10 and an obstacle
            // at 8.5, 9.5 give -1.5, -0.5.
            pTask->m_vecAim = Base::CVector2D(posBlock.x - pTarget->GetPos().x, posBlock.y - pTarget->GetPos().y);
        }
    }
    pTask->m_cSpraysLeft = c_cSpraysPerAim;
    OnAimChosen();
    return true;
}

int CSprayGun::BeginSpray(CSprayTask* pTask)
{
    // A target taken off the map (a yard that became its building) is told to its weapons only
    // after its tile is gone; a weapon resumed in between has nothing to aim at.
    if (!GetTargetAttackee() || !GetTargetAttackee()->IsOnMap() || !IsOwnerReadyToFire())
        return c_nStepAborted;
    if (!PrepareSpray(pTask))
        return c_nStepWait;
    BASE_TRACE_PARTS(c_nChannel, 3, *this, u" beginning to SprayGun fire at ", SNamePart{GetTargetAttackee()}, u"\n");
    // Called before the delay is worked out, so a unit with a fixed gun already turns to its
    // target during the wind-up.
    StartSpraying();
    bool bQuickResume = false;
    const int delay = GetSprayDelay(bQuickResume);
    // Only a full start stamps this tick, from which GetSprayInfo measures the wind-up.
    if (!bQuickResume)
        pTask->m_tickBegun = ITimeLine::s_ticksNow;
    return delay;
}

int CSprayGun::ExecuteSpray(CSprayTask* pTask)
{
    // A negative count is the mark left by CSprayTask::OnInterrupt: this task has been replaced
    // and must not spray again.
    if (pTask->m_cSpraysLeft < 0)
    {
        BASE_TRACE(c_nChannel, 3, u"quiting early out of CSprayTask::OnExecute()  %d\n", pTask->m_cSpraysLeft);
        return c_nStepWait;
    }
    CAttackee* pTarget = GetTargetAttackee();
    CAttacker* pOwner = GetOwnerAttacker();
    if (!pTarget || !pTarget->IsOnMap() || !pOwner->IsOnMap())
        return c_nStepDone;
    // The run of four is used up, so the turret and the line of fire are checked again before
    // spraying goes on.
    if (pTask->m_cSpraysLeft == 0 && !PrepareSpray(pTask))
        return c_nStepWait;
    const float d = pOwner->GetPos().Dist(pTarget->GetPos());
    const Base::CVector2D dir = Base::CVector2D::RandomDirection(g_rng);
    // The spread comes from the distance to the target and is applied in a random direction, which
    // replaces the offset of the previous spray.
    const float fScatter = GetSplashRadius(d, false);
    pTask->m_vecAim = Base::CVector2D(dir.x * fScatter, dir.y * fScatter);
    SPos pos(pTarget->GetPos().x + pTask->m_vecAim.x, pTarget->GetPos().y + pTask->m_vecAim.y);
    BASE_ASSERT_TEXT(!std::isnan(pos.x), "!_isnan(pos.x)");
    BASE_ASSERT_TEXT(!std::isnan(pos.y), "!_isnan(pos.y)");
    // Only the point of damage is clipped here. The stored offset stays as drawn, and GetSprayInfo
    // clips it for itself.
    pos.ClipFromBorder();
    SDamagePoint pt(pos.x, pos.y, pTarget->IsAirborne());
    // Set before OnSpray, so that a spray task begun from within it already counts the cooldown of
    // this spray. It is also set when a moving owner keeps the spray from happening.
    m_tickLastSpray = ITimeLine::s_ticksNow;
    if (CanFireOnTheMove() || !pOwner->IsMovingFlag())
        OnSpray(pt);
    // The damage may have destroyed or changed the target and so interrupted this very task. The
    // test must come before the decrement and before StartSpraying, which belong to a task still
    // in charge.
    if (pTask->m_cSpraysLeft < 0)
    {
        BASE_TRACE(c_nChannel, 3, u"The current task was changed in OnSpray()\n");
        return c_nStepWait;
    }
    --pTask->m_cSpraysLeft;
    StartSpraying();
    // An interval of 0 still waits a tick between sprays.
    return std::max(1, GetSprayInterval());
}

bool CSprayGun::CSprayTask::OnInterrupt(int nKind, bool bForce)
{
    // The stop tick lets a following task resume quickly, and the -1 tells an ExecuteSpray still
    // running further up the call chain that its task is over.
    m_pGun->m_tickSprayStop = ITimeLine::s_ticksNow;
    m_cSpraysLeft = -1;
    return ITask::OnInterrupt(nKind, bForce);
}

// ---- the kinds' steps ----

void CSprayGun::OnSpray(const SDamagePoint& pt)
{
    IssueDamage(this, pt);
}

void CSprayGun::OnAimChosen()
{
    // Refreshed with each new aim, since the target may have moved to another tile during the last
    // run of sprays.
    UpdateGroundLink();
}

void CSprayGun::StartSpraying()
{
    m_tickSprayStart = ITimeLine::s_ticksNow;
    CUnit* pUnit = GetOwnerAttacker()->CastToUnit();
    const int utype = UnitTypeOf(GetOwnerAttacker());
    if (!pUnit || !TurnsBodyToShoot(utype))
        return;
    // A unit under a move order keeps the facing its movement gives it; turning it here would work
    // against that.
    const ITask* pTask = pUnit->GetWorker().GetCurrentTask();
    if (pTask && pTask->GetKind() == TK_MOVETO)
        return;
    CMoveEngine* pEngine = pUnit->GetPropeller() ? pUnit->GetPropeller()->AsMoveEngine() : nullptr;
    const CAttackee* pTarget = GetTargetAttackee();
    if (pEngine && pTarget)
    {
        const SPos a = pUnit->GetPos(), b = pTarget->GetPos();
        // The facing is an angle in radians from the x axis: a target 3 further in both x and y
        // gives pi / 4.
        pEngine->SetFacing(std::atan2(b.y - a.y, b.x - a.x));
    }
    SetDirection(0.0f);
}

int CSprayGun::GetBaseInterval() const
{
    return GetReloadTicks();
}

int CSprayGun::GetBaseStartDelay() const
{
    return GetFireStartDelay();
}

int CSprayGun::DrawShotgunTicks(int base)
{
    return DrawScatteredTicks(base);
}

// Ticks until the first spray of a task: the rest of the interval since the last spray, and
// normally at least the start delay. bQuickResume is only ever set to true here, so the caller has
// to pass it in as false.
int CSprayGun::GetSprayDelay(bool& bQuickResume)
{
    const int now = ITimeLine::s_ticksNow;
    // With an interval of 10 and the last spray 4 ticks ago, 6 ticks remain. A longer pause leaves
    // 0, not a negative number.
    const int cooldown = std::max(0, GetBaseInterval() - (now - m_tickLastSpray));
    const int start = GetBaseStartDelay();
    // A turning gun that neither tracks its target nor fires on the move gets no quick resume and
    // waits its start delay each time.
    if (!HasTargetTracking() && IsRotator() && !CanFireOnTheMove())
        return std::max(cooldown, start);
    // With a start delay of 80 the window is 50 ticks: a gun that stopped 30 ticks ago waits for
    // its cooldown alone, one that stopped 60 ticks ago waits the full 80. A start delay of 20
    // narrows the window to 20.
    if (now - m_tickSprayStop < std::min(start, c_ticksQuickResumeLimit))
    {
        bQuickResume = true;
        return cooldown;
    }
    return std::max(cooldown, start);
}

int CSprayGun::GetSprayInterval()
{
    return GetBaseInterval();
}

// ---- gatling ----

void CGatling::InitOwnerInfo(CAttacker* pOwner)
{
    // Read once at creation; the tower pointer is null when the owner is no tower.
    m_pTower = pOwner->CastToTower();
    const int utype = UnitTypeOf(pOwner);
    m_bOnGunship = utype == c_nUnitTypeGunship;
    m_bOnExtender = utype == c_nUnitTypeExtender;
}

float CGatling::GetDamage(const CAttackee* pTarget) const
{
    // The area of a spray can reach its own shooter, who takes no damage from it.
    if (pTarget && pTarget == GetOwnerAttacker())
        return 0.0f;
    return CSprayGun::GetDamage(pTarget);
}

bool CGatling::NeedsLandingForGroundTarget() const
{
    // A gunship may fire at the ground from the air, so it need not land first whatever the base
    // rule says.
    return m_bOnGunship ? false : CSprayGun::NeedsLandingForGroundTarget();
}

float CGatling::CalcRelativeDirection() const
{
    // While it has a target, a gunship's gun reports a fixed angle instead of the base's
    // direction.
    return m_bOnGunship && HasTarget() ? c_fGunshipTurret : CSprayGun::CalcRelativeDirection();
}

// ---- flamethrower ----

void CFlameThrower::InitOwnerInfo(CAttacker* pOwner)
{
    m_pTower = pOwner->CastToTower();
    m_nOwnerType = UnitTypeOf(pOwner);
}

void CFlameThrower::OnAimChosen()
{
    CSprayGun::OnAimChosen();
    // This step runs once per aim, so fire fighters are told once per run of sprays, not at each
    // spray. The owner is announced as well if it has a fire-fighting priority of its own.
    if (CAttackee* pTarget = GetTargetAttackee())
        NotifyFireFighters(pTarget, false, false);
    CAttacker* pOwner = GetOwnerAttacker();
    if (pOwner->GetFireFightingPriority() > 0.0f)
        NotifyFireFighters(pOwner, false, false);
}

float CFlameThrower::GetAfterburnFraction(bool bStructure) const
{
    // Structures and units have separate fractions within the same balance record.
    auto pick = [bStructure](int i) {
        const SAfterburn& a = g_balance.m_aAfterburn[i];
        return bStructure ? a.fStructures : a.fUnits;
    };
    if (m_nOwnerType == c_nUnitTypeFlameBike)
        return pick(c_iAfterburnFlameBike);
    if (m_nOwnerType == c_nUnitTypeFlameCar)
        return 0.0f;
    if (m_pTower)
        return pick(c_iAfterburnFlameTower);
    if (m_nOwnerType == c_nUnitTypeFlameTank)
        return pick(c_iAfterburnFlameTank);
    // Owners without a record of their own cause no afterburn, so their whole damage lands with
    // the hit.
    return 0.0f;
}

void CFlameThrower::DealDamage(SDamageRecord& rec)
{
    CAttackee* pVictim = dynamic_cast<CAttackee*>(rec.pTarget);
    if (!pVictim)
        return;
    CAttacker* pOwner = GetOwnerAttacker();
    float fAmount = rec.fDamage;
    // Flames can catch their own shooter, under separate rules. An area of 1.5 or less spares it,
    // as does standing at or beyond the edge of the area.
    if (pVictim == pOwner)
    {
        const SPos posOwner = pOwner->GetPos();
        const float d = std::hypot(rec.x - posOwner.x, rec.y - posOwner.y);
        const float fArea = GetArea(nullptr);
        if (fArea <= std::max(d, c_fSelfHitDistance))
            return;
        // Close in, the damage is computed as if the owner stood 1.5 away. With an area of 2 and a
        // damage of 40 that is a quarter, 10, which the halving below turns into 5.
        if (d <= c_fSelfHitDistance)
            fAmount = (1.0f - c_fSelfHitDistance / fArea) * GetDamageAgainst(pOwner);
        fAmount *= 0.5f;
    }
    // A balance without a burn damage per step gives no afterburn: the whole amount lands now.
    const float e = g_balance.fFireBurnDamage > 0.0f ? GetAfterburnFraction(pVictim->CastToStructure() != nullptr) : 0.0f;
    // An afterburn above the whole amount (the balance allows 1.5) defers all of it: the hit
    // itself never heals.
    rec.fDamage = std::max(0.0f, (1.0f - e) * fAmount);
    CSprayGun::DealDamage(rec);
    // The deferred share is handed over in burn steps: an amount of 10 with a fraction of 0.3
    // deals 7 now, and a burn damage of 0.5 per step turns the other 3 into 6 steps. A victim
    // destroyed by the hit gets no burn.
    if (e > 0.0f && fAmount > 0.0f && !pVictim->IsDestroyed())
        pVictim->AddBurn(e * fAmount / g_balance.fFireBurnDamage, pOwner);
}

float CFlameThrower::GetDamageFactor() const
{
    // Limits how far the base's damage factor can raise a flame: a factor of 3 counts as 2.5,
    // lower ones pass unchanged.
    return std::min(CSprayGun::GetDamageFactor(), c_fMaxFlameDamageRatio);
}

// ---- melee kinds ----

void CBasicMeleeWeapon::OnSpray(const SDamagePoint& pt)
{
    // The damage is dealt first, so OnSprayHit sees its results.
    CSprayGun::OnSpray(pt);
    OnSprayHit(pt);
}

bool CClawWeapon::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    // The graphics sink may be absent, so the effect is optional while the base's handling goes
    // ahead regardless.
    if (g_psinkGFX)
        g_psinkGFX->OnClawWeaponHit(GetOwnerAttacker(), Base::KnownCast<const IGameMapObj>(rec.pTarget));
    return CBasicMeleeWeapon::OnHit(bHitAnything, rec, pt, fArea);
}

void CRoachWeapon::InitOwnerInfo(CAttacker* pOwner)
{
    // Null for an owner that is no unit; DealDamage then finds no roach and deals plain damage.
    m_pRoach = pOwner->CastToUnit();
}

float CRoachWeapon::GetDamage(const CAttackee* pTarget) const
{
    if (pTarget && pTarget == GetOwnerAttacker())
        return 0.0f;
    return CBasicMeleeWeapon::GetDamage(pTarget);
}

void CRoachWeapon::DealDamage(SDamageRecord& rec)
{
    // The side effects of the bite come before the damage, while the victim has not yet suffered
    // this hit. The biter itself is exempt from them.
    const IRoach* pRoach = dynamic_cast<const IRoach*>(m_pRoach);
    CAttackee* pVictim = dynamic_cast<CAttackee*>(rec.pTarget);
    if (pRoach && pVictim && pVictim != GetOwnerAttacker())
    {
        CUnit* pBitten = pVictim->CastToUnit();
        const int ticksHold = GetDesign()->m_nRateOfFireContinue;
        if (pRoach->HasClench() && pBitten)
        {
            // The halt is topped up to last until the next bite; a longer one stays.
            const int ticksLeft = pBitten->GetHaltTicksLeft();
            // With a hold of 20 and 5 ticks left the halt gets 15 more; with 25 left nothing is
            // added. A negative remainder counts as 0, so no more than the full hold is given.
            if (ticksLeft < ticksHold)
                pBitten->Halt(ticksHold - std::max(ticksLeft, 0));
        }
        // Poison applies to victims of other sorts too, whereas the halt needs a unit.
        if (pRoach->HasToxicBite())
            pVictim->AddPoison(m_pRoach);
    }
    CBasicMeleeWeapon::DealDamage(rec);
}

bool CRoachWeapon::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    if (g_psinkGFX)
        g_psinkGFX->OnRoachWeaponHit(GetOwnerAttacker(), dynamic_cast<const IGameMapObj*>(rec.pTarget));
    return CBasicMeleeWeapon::OnHit(bHitAnything, rec, pt, fArea);
}

void CDrillWeapon::DealDamage(SDamageRecord& rec)
{
    const CAttackee* pVictim = dynamic_cast<CAttackee*>(rec.pTarget);
    // The record is changed before the base deals it, so a hit of 10 enters the base's handling as
    // 20 when the victim is a structure.
    if (pVictim && pVictim->CastToStructure())
        rec.fDamage *= 2.0f;
    CBasicMeleeWeapon::DealDamage(rec);
}

// ---- shotgun ----

void CShotgun::OnSpray(const SDamagePoint& pt)
{
    CSprayGun::OnSpray(pt);
    if (g_psinkGFX)
        g_psinkGFX->PlayShotEffect(c_nShotgunEffect, GetOwnerAttacker()->GetPos3D());
}

int CShotgun::GetSprayDelay(bool& bQuickResume)
{
    // The random spread is applied to the finished delay, so cooldown, start delay and quick
    // resume are decided by the base's rules first.
    return DrawShotgunTicks(CSprayGun::GetSprayDelay(bQuickResume));
}

int CShotgun::GetSprayInterval()
{
    // Drawn anew for each interval, so the shots of one run do not fall in an even rhythm.
    return DrawShotgunTicks(GetBaseInterval());
}

float CShotgun::GetDamage(const CAttackee* pTarget) const
{
    // As with the gatling, a shooter caught in its own area takes no damage.
    if (pTarget && pTarget == GetOwnerAttacker())
        return 0.0f;
    return CSprayGun::GetDamage(pTarget);
}

} // namespace Game

/*
 * Times and fires a launcher's shots and tracks those still in flight. A new target starts the
 * fire task: BeginFire returns the wait, ExecuteFire launches a shot and returns the delay to the
 * next, and OnIdle either starts a fresh task or gives up the target. m_tickLastFire and
 * m_ticksReload outlive each task, so restarting it does not skip the reload. Destruction flags
 * the launcher at once, while its memory lasts until the last reference is released.
 */
#include "Game/Combat/Launcher.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Shot.h"
#include "Game/Game.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

using namespace std::string_view_literals;

namespace
{

constexpr int c_nChannel = 4;
// The upper end of the reload's random factor, as the single-precision constant it is.

} // namespace

// ---- CLauncher ----

CLauncher::~CLauncher()
{
    BASE_ASSERT_TEXT(m_aShots.IsEmpty(), "m_aShots.IsEmpty()");
}

void CLauncher::Destroy()
{
    // A repeated call must stop here, or the owner's single reference would be released twice.
    if (IsDestroyed())
        return;
    FlagDestroyed();
    TearDown();
    // The owner's reference; live shots keep the launcher until they are gone.
    Release();
}

void CLauncher::OnDestroyWeapon(bool bDestroyShots)
{
    if (bDestroyShots && !m_aShots.IsEmpty())
    {
        // Destroyed shots take themselves out of m_aShots, so the loop walks a copy; walking the
        // live list would skip entries.
        const Base::TList<CShot> aShots(m_aShots);
        for (int i = 0; i < aShots.Count(); ++i)
            if (!aShots[i]->IsDestroyed())
                aShots[i]->Destroy();
        BASE_ASSERT_TEXT(m_aShots.IsEmpty(), "m_aShots.IsEmpty()");
    }
    Destroy();
}

SPos CLauncher::GetOwnerPos() const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    BASE_ASSERT_TEXT(pOwner && pOwner->IsOnMap(), "m_pTile");
    // Without an owner the position is (-1, 0), which callers must not take for a real place.
    return pOwner ? pOwner->GetPos() : SPos(-1.0f, 0.0f);
}

float CLauncher::GetTurretDirection() const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    return (pOwner ? pOwner->GetFacing() : 0.0f) + GetDirection();
}

void CLauncher::AddShot(CShot* pShot)
{
    m_aShots.Add(pShot);
}

void CLauncher::RemoveShot(CShot* pShot)
{
    const bool b = m_aShots.Remove(pShot);
    BASE_ASSERT_TEXT(b, "b");
}

// Without a target the shots are given null, so they lose their old one too.
void CLauncher::RetargetShots()
{
    CAttackee* pTarget = GetTargetAttackee();
    for (int i = 0; i < m_aShots.Count(); ++i)
        m_aShots[i]->SetTarget(pTarget);
}

// ---- CLauncherImpl: set-up ----

void CLauncherImpl::InitLauncher(const CWeaponDesign* pDesign, CAttacker* pOwner)
{
    AddRef(); // the owner's reference, given back by Destroy
    const Base::TBackPtr<CWeapon> guard(this);
    InitWeapon(pDesign, pOwner);
    // The mission's re-test of the armed owner may have destroyed it and its weapon.
    if (!IsLive(guard))
        return;
    m_tickLastFire = 0;
    m_ticksReload = CalcReloadTicks();
    m_bWindingUp = false;
}

void CLauncherImpl::AppendDescription(Base::CTextBuffer& text) const
{
    if (const ITask* pTask = GetCurrentTask())
        AppendBusyDescription(text, u"Launcher on "sv, *pTask); // a view of a known length: no scan
    else
        text.AppendLiteral(u"Launcher (idle)");
}

void CLauncherImpl::SaveWeaponState(Base::COutStream& out) const
{
    out.PutInt(m_tickLastFire);
}

// ---- starting and stopping ----

void CLauncherImpl::StartFireTask()
{
    Execute(new CFireLauncherTask(this), false);
}

bool CLauncherImpl::OnTargetChanged()
{
    if (HasTarget())
        StartFireTask();
    else
        ClearTasks(false);
    return true;
}

void CLauncherImpl::OnIdle(ITask* pLastTask, bool bAborted)
{
    if (!OnCarrierIdle() || !HasTarget())
        return;
    // An aborted fire task gives the target up; the attacker looks for another one.
    if (pLastTask && pLastTask->GetKind() == TK_LAUNCH_SHOT && bAborted)
        SetTarget(nullptr);
    else
        StartFireTask();
}

bool CLauncherImpl::CFireLauncherTask::OnInterrupt(int nKind, bool bForce)
{
    // An interrupted wind-up never reaches ExecuteFire, so the flag is cleared here; left set, it
    // would make GetReloadStatus keep answering false.
    m_pLauncher->m_bWindingUp = false;
    return ITask::OnInterrupt(nKind, bForce);
}

// ---- the fire task ----

int CLauncherImpl::BeginFire()
{
    if (!IsOwnerReadyToFire() || !PrepareToFire())
        return c_nStepAborted;
    CAttackee* pTarget = GetTargetAttackee();
    if (IsRotator() && pTarget && !IsPointingAtTarget())
    {
        BASE_TRACE(c_nChannel, 3,
                   u"Postponing Launcher fire from %s because turret is not aiming its target.\n",
                   GetDescription().c_str());
        // The rotation replaces this task; when it ends, OnIdle starts a fresh one.
        StartRotation();
        return c_nStepWait;
    }
    BASE_TRACE(c_nChannel, 3, u"%s beginning to Launch fire at %s\n", GetDescription().c_str(),
               pTarget ? pTarget->GetName(false).c_str() : u"nothing");
    const int now = ITimeLine::s_ticksNow;
    int remaining = 0;
    // If the last shot was at tick 1000 with a reload of 60, then at tick 1040 there are 20 ticks
    // remaining. A start delay of 5 gives a wait of 20, while one of 30 gives 30 and counts as
    // winding up: the two overlap and the longer one decides.
    if (now - m_tickLastFire < m_ticksReload && m_tickLastFire + m_ticksReload - now >= 0)
        remaining = m_tickLastFire + m_ticksReload - now;
    const int start = GetStartTicks();
    if (remaining >= start)
        return remaining;
    m_bWindingUp = true;
    return start;
}

int CLauncherImpl::ExecuteFire()
{
    m_bWindingUp = false;
    CAttackee* pTarget = GetTargetAttackee();
    if (!pTarget || !pTarget->IsOnMap())
        return c_nStepDone;
    CAttacker* pOwner = GetOwnerAttacker();
    BASE_ASSERT_TEXT(pOwner->IsOnMap(), "m_pTile");
    if (!pOwner->IsOnMap())
        return c_nStepAborted;
    const float d = pOwner->GetPos().Dist(pTarget->GetPos());
    if (pOwner->RateTarget(pTarget, d) == -1.0f)
    {
        // A refused target clears the last fire tick, so the shot that was not fired does not hold
        // up the next target.
        m_tickLastFire = 0;
        return c_nStepAborted;
    }
    CShot* pShot = CreateShot();
    m_tickLastFire = pShot ? ITimeLine::s_ticksNow : 0;
    // A null shot still goes through OnShotFired, whose abort result makes OnIdle drop the target.
    const int r = OnShotFired(pShot);
    if (!KeepFiring())
        return c_nStepDone;
    // A design without a fire interval still waits a tick between shots: 0 is not a delay.
    return r == 0 ? 1 : r;
}

int CLauncherImpl::OnShotFired(CShot* pShot)
{
    if (!pShot)
        return c_nStepAborted;
    // The reload is drawn anew after each real shot, and the same value is stored for BeginFire
    // and returned as the task's delay.
    m_ticksReload = CalcReloadTicks();
    return m_ticksReload;
}

// A launcher with target tracking has no start delay, so only the reload can hold back its first
// shot.
int CLauncherImpl::GetStartTicks() const
{
    return HasTargetTracking() ? 0 : GetFireStartDelay();
}

int CLauncherImpl::GetBaseReloadTicks() const
{
    return GetReloadTicks();
}

int CLauncherImpl::CalcRandomReloadTicks() const
{
    return DrawScatteredTicks(GetBaseReloadTicks());
}

int CLauncherImpl::CalcReloadTicks()
{
    return CalcRandomReloadTicks();
}

bool CLauncherImpl::GetReloadStatus(int& ticksLeft, int& ticksCycle) const
{
    if (m_bWindingUp)
        return false;
    const int now = ITimeLine::s_ticksNow;
    const ITask* pTask = GetCurrentTask();
    int tick = 0;
    // While the fire task is scheduled, the cycle runs from the last shot to the task's trigger
    // tick; otherwise it is worked out from the reload and start delay.
    if (pTask && pTask->GetKind() == TK_LAUNCH_SHOT && GetTriggerTime(&tick))
    {
        ticksCycle = tick - m_tickLastFire;
        ticksLeft = tick - now;
    }
    else
    {
        ticksCycle = HasTargetTracking() ? m_ticksReload : std::max(GetStartTicks(), int(m_ticksReload));
        ticksLeft = 0;
    }
    // With the last shot at 1000, a cycle of 60 and the present tick 1045, 15 ticks are left even
    // when no task is waiting. From tick 1060 on the result is false.
    ticksLeft = std::max(ticksLeft, ticksCycle + m_tickLastFire - now);
    return ticksLeft > 0;
}

} // namespace Game

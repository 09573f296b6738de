/*
 * Turns one use of an ability into a delayed effect at its target. The launcher runs a task per
 * use; the task creates a shot, holds it back while range or cooldown forbids the launch, then
 * starts it and lets go of it. The shot stands on the target's tile for a flight time worked out
 * from distance and speed, then has its impact. Launcher, task and shot share one parameter
 * record, so a target replaced during the range check is also the one the shot flies to. A wait
 * for range has no timer: it ends through the owner's tile-change and idle events.
 */
#include "Game/Combat/SimpleShot.h"

#include "Game/Combat/Attackee.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Structure.h"
#include "Game/Structures/StructureExtension.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjLink.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Vector3D.h"

#include <cmath>

namespace Game
{

namespace
{

// How far beyond its range a thrower still aims at a structure's extension.
constexpr float c_fExtensionReach = 3.0f;

float Dist(const SPos& a, const SPos& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// ---- parameters ----

SSimpleShotParams::SSimpleShotParams(CSimpleLauncher* pLauncherIn, CMapObj* pTargetIn, STileIndex tiTargetIn)
    : rLauncher(pLauncherIn), pLauncher(pLauncherIn), rTarget(pTargetIn), tiTarget(pTargetIn ? STileIndex() : tiTargetIn)
{
}

SSimpleShotParams::~SSimpleShotParams() = default;

// ---- launcher ----

CSimpleLauncher* CSimpleLauncher::Create(const SAbilityShotBalance* pAbility, CAttackee* pOwner,
                                         ISimpleLauncherSink* pSink)
{
    // Ability and sink are kept as plain pointers, so both must stay valid for as long as the
    // launcher uses them. The sink may be null: a use that is out of range then aborts instead of
    // waiting.
    CSimpleLauncher* p = new CSimpleLauncher();
    p->m_pAbility = pAbility;
    p->m_rOwner = pOwner;
    p->m_pSink = pSink;
    return p;
}

void CSimpleLauncher::Launch(SSimpleShotParams* pParams, bool bNow)
{
    CSimpleShotTask* pTask = new CSimpleShotTask(this, pParams);
    if (bNow)
        Execute(pTask, false);
    else
        ExecuteLater(pTask);
}

// The deletion flag goes up before the tasks are cleared, so a nested call made during the
// clean-up returns at the first check. The owner reference is dropped last, after the tasks are
// gone.
void CSimpleLauncher::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    ClearTasks(true);
    OnDestroy();
    m_rOwner = nullptr;
}

void CSimpleLauncher::OnIdle(ITask* pLastTask, bool bAborted)
{
    if (m_pSink)
        m_pSink->OnLauncherIdle(this, pLastTask, bAborted);
}

bool CSimpleLauncher::IsCoolingDown() const
{
    return m_pAbility->ticksCooldown >= ITimeLine::s_ticksNow - m_tickLastLaunch;
}

bool CSimpleLauncher::GetCooldownStatus(int& ticksLeft, int& ticksCooldown) const
{
    ticksCooldown = m_pAbility->ticksCooldown;
    // With a cooldown of 100, a last launch at tick 1000 and the time at 1040, 60 ticks are left.
    // Once the cooldown is long over the value turns negative, so callers should go by the
    // returned flag.
    ticksLeft = ticksCooldown + m_tickLastLaunch - ITimeLine::s_ticksNow;
    return IsCoolingDown();
}

// Besides answering, this may change the parameters: a structure slightly too far away is replaced
// by one of its extensions. posTarget is left unset when the call aborts, so it must not be read
// then.
bool CSimpleLauncher::IsInRange(SSimpleShotParams* pParams, bool& bAbort, SPos& posTarget)
{
    bAbort = false;
    CAttackee* pOwner = m_rOwner.Get();
    if (!pOwner || pOwner->IsDestroyed() || !pOwner->IsOnMap())
    {
        bAbort = true;
        return false;
    }
    CMapObj* pTarget = pParams->rTarget.Get();
    if (pTarget)
    {
        if (pTarget->IsDestroyed() || !pTarget->IsOnMap())
        {
            bAbort = true;
            return false;
        }
        posTarget = pTarget->GetPos();
    }
    else
        posTarget = pParams->tiTarget.ToPos();
    const float fRange = m_pAbility->fRange;
    // A negative range means no limit. The owner and target checks above still apply here, whereas
    // CheckRange skips them for such an ability.
    if (fRange < 0.0f)
        return true;
    // From here d is the distance beyond the range, not the distance itself. With a range of 5 and
    // a structure 7 away d is 2, within the reach of 3, so its extensions are tried.
    const float d = Dist(pOwner->GetPos(), posTarget) - fRange;
    if (d <= 0.0f)
        return true;
    if (d > c_fExtensionReach || !pTarget || !pTarget->CastToStructure())
        return false;
    // A structure just beyond range: one of its extensions within range takes its place.
    Base::TList<IGameStructureExtension> aExtensions;
    pTarget->CastToStructure()->GetExtensions(aExtensions);
    for (int i = 0; i < aExtensions.Count(); ++i)
    {
        CMapObj* pExtension = dynamic_cast<CMapObj*>(aExtensions[i]);
        if (pExtension && pExtension->IsOnMap() && Dist(pOwner->GetPos(), pExtension->GetPos()) <= fRange)
        {
            // The replacement is stored in the shared record, so later checks and the shot itself
            // work with the extension. The first one found in range wins, not the nearest.
            pParams->rTarget = pExtension;
            posTarget = pExtension->GetPos();
            return true;
        }
    }
    return false;
}

int CSimpleLauncher::CheckRange(SSimpleShotParams* pParams)
{
    if (m_pAbility->fRange < 0.0f)
        return 0;
    bool bAbort = false;
    SPos pos;
    if (IsInRange(pParams, bAbort, pos))
        return 0;
    if (bAbort)
        return c_nStepAborted;
    // Asking the sink has a side effect, as it sets the owner moving. Without a sink, or when the
    // owner cannot move there, the use is given up.
    return m_pSink && m_pSink->MoveIntoRange(this, pParams) ? c_nStepWait : c_nStepAborted;
}

int CSimpleLauncher::CheckLaunch(SSimpleShotParams* pParams)
{
    const int rc = CheckRange(pParams);
    if (rc == c_nStepWait || rc == c_nStepAborted)
        return rc;
    const int now = ITimeLine::s_ticksNow;
    // The strict comparison makes the returned wait at least 1 tick, so it cannot be mistaken for
    // one of the negative step codes.
    if (now - m_tickLastLaunch < m_pAbility->ticksCooldown)
        return m_pAbility->ticksCooldown + m_tickLastLaunch - now;
    return c_nStepDone;
}

void CSimpleLauncher::OnOwnerTileChanged()
{
    CSimpleShotTask* pTask = dynamic_cast<CSimpleShotTask*>(GetCurrentTask());
    // Acts only on a use that is parked waiting for range. A task being worked on, or one already
    // in the time line counting down its cooldown, goes on undisturbed.
    if (IsWorking() || !pTask || IsInTimeLine())
        return;
    BASE_ASSERT_TEXT(GetCurrentTask() == pTask, "m_pLauncher->GetCurrentTask() == this");
    bool bAbort = false;
    SPos pos;
    if (IsInRange(pTask->GetParams(), bAbort, pos))
        RestartCurrentTask(true);
    else if (bAbort)
        AbortCurrentTask(true);
}

bool CSimpleLauncher::OnOwnerIdle()
{
    CSimpleShotTask* pTask = dynamic_cast<CSimpleShotTask*>(GetCurrentTask());
    if (IsWorking() || !pTask || IsInTimeLine())
        return false;
    // The owner stopped without the launch having happened, so the range is checked anew, which
    // may send it on its way again. Only that case returns true; a use now in range is restarted,
    // and an impossible one is aborted.
    const int rc = CheckRange(pTask->GetParams());
    if (rc == c_nStepAborted)
    {
        AbortCurrentTask(true);
        return false;
    }
    if (rc == c_nStepWait)
        return true;
    RestartCurrentTask(true);
    return false;
}

// ---- the task ----

CSimpleLauncher::CSimpleShotTask::CSimpleShotTask(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams)
    : ITask(TK_SIMPLE_SHOT), m_pLauncher(pLauncher), m_rParams(pParams)
{
}

CSimpleLauncher::CSimpleShotTask::~CSimpleShotTask()
{
    DropUnlaunchedShot();
}

int CSimpleLauncher::CSimpleShotTask::OnExecute()
{
    // This step runs again after each wait for range or cooldown, so the shot is created once and
    // kept in m_rShot between the runs.
    if (!m_rShot.Get())
    {
        auto pfnCreate = reinterpret_cast<PFN_CREATE_SIMPLE_SHOT>(m_pLauncher->GetAbility()->pfnCreateShot);
        BASE_ASSERT_TEXT(pfnCreate, "pfnCreateShot");
        if (!pfnCreate)
            return c_nStepAborted;
        m_rShot = pfnCreate(m_rParams.Get(), false);
        if (!m_rShot.Get())
            return c_nStepAborted;
    }
    // Anything but c_nStepDone goes straight back as this task's own result: a wait, an abort, or
    // the number of ticks until the cooldown ends.
    const int rc = m_rShot->CheckLaunch(m_pLauncher->GetTickLastLaunch());
    if (rc != c_nStepDone)
        return rc;
    m_rShot->Start();
    // The cooldown counts from the launch, not from the impact. The reference is then cleared
    // because the started shot lives on by itself and must outlast this task.
    m_pLauncher->SetTickLastLaunch(ITimeLine::s_ticksNow);
    m_rShot = nullptr;
    return c_nStepDone;
}

void CSimpleLauncher::CSimpleShotTask::DropUnlaunchedShot()
{
    CSimpleShot* pShot = m_rShot.Get();
    // Reached from release, interruption and the destructor alike; clearing m_rShot makes the
    // repeated calls harmless. A shot that has started or launched is left to finish its flight.
    if (pShot && !pShot->IsLaunched() && !pShot->IsStarted() && !pShot->IsDestroyed())
        pShot->Destroy();
    m_rShot = nullptr;
}

bool CSimpleLauncher::CSimpleShotTask::OnRelease()
{
    DropUnlaunchedShot();
    return true;
}

bool CSimpleLauncher::CSimpleShotTask::OnInterrupt(int, bool)
{
    DropUnlaunchedShot();
    return true;
}

// ---- shot ----

void CSimpleShot::Init(SSimpleShotParams* pParams, bool bCreation)
{
    // The shot gets no tile here, since OnBegin puts it on the map. A target object's tile is
    // copied into the record when none was given, so the record names a place as well as an
    // object.
    m_rParams = pParams;
    m_bLaunched = false;
    m_posLaunch = SPos3D(-1.0f, -1.0f, -1.0f);
    m_tickLaunch = m_ticksFlight = -1;
    m_pAbility = pParams->pLauncher->GetAbility();
    if (CMapObj* pTarget = pParams->rTarget.Get(); pTarget && pParams->tiTarget.i == -1)
        pParams->tiTarget = pTarget->GetTileIndex();
    SCreateParams params(m_pAbility->moShot, STileIndex(), g_pNeutralPlayer);
    params.bScripted = bCreation;
    InitFromCreateParams(params);
    OnFinishMapObjInit(SFinishInitParams{&params, false});
}

CAttackee* CSimpleShot::GetLiveOwner() const
{
    // The shot reaches its owner through the launcher, so the parameter record has to keep a valid
    // launcher pointer during the flight.
    CAttackee* pOwner = m_rParams.Get() ? m_rParams->pLauncher->GetOwner() : nullptr;
    return pOwner && !pOwner->IsDestroyed() ? pOwner : nullptr;
}

CMapObj* CSimpleShot::GetLiveTarget() const
{
    CMapObj* pTarget = m_rParams.Get() ? m_rParams->rTarget.Get() : nullptr;
    return pTarget && !pTarget->IsDestroyed() ? pTarget : nullptr;
}

float CSimpleShot::GetAttackRange() const
{
    return m_pAbility ? m_pAbility->fArea : 0.0f;
}

void CSimpleShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    pos = CalcPos3D();
    vDirection = Base::CVector3D(1.0f, 0.0f, 0.0f);
}

SPos3D CSimpleShot::GetTargetPos3D() const
{
    const CGameTile* pTile = GetTile();
    // Without a tile the launch point stands in, which is -1, -1, -1 before the launch. On tile
    // 10, 4 the result is 10.5, 4.5 at the tile's altitude.
    if (!pTile)
        return m_posLaunch;
    const STilePos tpos = GetTilePos();
    return SPos3D(float(tpos.x) + 0.5f, float(tpos.y) + 0.5f, pTile->GetAltitude());
}

// ---- tracking shot ----

SPos3D CTrackingShot::CalcPos3D() const
{
    const CAttackee* pOwner = GetLiveOwner();
    return pOwner && pOwner->IsOnMap() ? pOwner->CalcPos3D() : CSimpleShot::CalcPos3D();
}

void CTrackingShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    const CAttackee* pOwner = GetLiveOwner();
    if (pOwner && pOwner->IsOnMap())
        pOwner->CalcPosAndDirection3D(pos, vDirection);
    else
        CSimpleShot::CalcPosAndDirection3D(pos, vDirection);
}

SPos3D CTrackingShot::GetTargetPos3D() const
{
    const CMapObj* pTarget = GetLiveTarget();
    return pTarget && pTarget->IsOnMap() ? pTarget->GetPos3D() : CSimpleShot::GetTargetPos3D();
}

int CSimpleShot::CheckLaunch(int tickLastLaunch)
{
    CSimpleLauncher* pLauncher = m_rParams->pLauncher;
    const int rc = pLauncher->CheckRange(m_rParams.Get());
    if (rc == c_nStepWait || rc == c_nStepAborted)
        return rc;
    const int now = ITimeLine::s_ticksNow;
    if (now - tickLastLaunch < m_pAbility->ticksCooldown)
        return m_pAbility->ticksCooldown + tickLastLaunch - now;
    return c_nStepDone;
}

int CSimpleShot::OnBegin()
{
    // Range and cooldown have passed by now, but owner and target are looked at again, because an
    // ability with a negative range gets here without CheckRange having done so.
    CAttackee* pOwner = GetLiveOwner();
    if (!pOwner || !pOwner->IsOnMap())
        return c_nStepAborted;
    m_posLaunch = pOwner->GetPos3D();
    m_tickLaunch = ITimeLine::s_ticksNow;
    CMapObj* pTarget = m_rParams->rTarget.Get();
    if (pTarget && !pTarget->IsOnMap())
        return c_nStepAborted;
    CGameTile* pTile = pTarget ? pTarget->GetTile() : m_rParams->tiTarget.GetGameTile();
    if (!pTile)
        return c_nStepAborted;
    SetTile(pTile);
    const SPos posTarget = pTarget ? pTarget->GetPos() : pTile->GetPos();
    const float d = std::hypot(posTarget.x - m_posLaunch.x, posTarget.y - m_posLaunch.y);
    // A speed of 0 would be an endless flight: such an ability lands at once.
    const float fSpeed = m_pAbility->fShotSpeed;
    // The flight is cut down to whole ticks: a distance of 7.9 at speed 0.5 gives 15.8, so 15. The
    // upper limit of 1000000000 keeps the conversion to int within its range for tiny speeds.
    const double ticks = fSpeed > 0.0f ? std::trunc(double(d) / double(fSpeed)) : 0.0;
    m_ticksFlight = ticks > 0.0 ? (ticks < 1.0e9 ? int(ticks) : 1000000000) : 0;
    m_bLaunched = true;
    // The shot itself stands on the target's tile; this link ties it to the tile it was launched
    // from. Destroy removes it.
    m_pLaunchLink = CreateMapObjLink(pOwner->GetTileIndex(), this);
    return m_ticksFlight;
}

int CSimpleShot::OnExecute()
{
    OnImpact();
    return c_nStepDone;
}

void CSimpleShot::OnImpact()
{
    // A kind that overrides this has to see to the shot's end itself, for instance by calling this
    // version after its effect.
    Destroy();
}

void CSimpleShot::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    // The shot is both a worker and a map object, so both bases have to be told. The flag set
    // above stops a second pass if either of them leads back here.
    CSimpleWorker::OnDestroy();
    CMapObj::OnDestroy();
    if (m_pLaunchLink && !m_pLaunchLink->IsDestroyed())
        m_pLaunchLink->Destroy();
    m_pLaunchLink = nullptr;
}

} // namespace Game

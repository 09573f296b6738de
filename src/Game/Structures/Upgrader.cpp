/*
 * Shares the service of a building's patients between a healing worker and an upgrading one.
 * Rescan is the entry: it lets StartService put service tasks on the workers, then gives those
 * still free a delay task. StartService takes its patient from FindBestPatient and its upgrade
 * from FindUpgradeCandidate. No flags record what is going on: the busy, free and subject queries
 * read the workers' current tasks, so there is no second record to keep in step.
 */
#include "Game/Structures/Upgrader.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/World/MapObj.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

namespace
{

// Busy with a kind: the first task is of that kind and the worker is active (on the time line,
// running a step, or held by a disable request).
bool IsBusyWith(const CWorker& worker, int nKind)
{
    const ITask* pTask = worker.GetCurrentTask();
    return pTask && pTask->GetKind() == nKind &&
           (worker.IsInTimeLine() || worker.IsWorking() || worker.IsAutoStartDisabled());
}

// Not the opposite of busy: a worker waiting on a delay task is neither free nor busy with a
// service.
bool IsFree(const CWorker& worker)
{
    return !worker.IsAutoStartDisabled() && !worker.GetCurrentTask();
}

void AbortRunning(CWorker& worker, int nKind)
{
    const ITask* pTask = worker.GetCurrentTask();
    if (pTask && pTask->GetKind() == nKind)
        worker.AbortCurrentTask(true);
}

// Traced with its task count, cleared, and off the idle list for good.
void TearDown(CWorker& worker)
{
    worker.OnDestroy();
    BASE_ASSERT_TEXT(!worker.IsOnIdleList(), "!IsOnIdleList()");
}

} // namespace

CUpgrader::CUpgrader(CMapObj* pOwner) : CHealer(pOwner), m_workerUpgrade(this) {}

// The idle list must drop the upgrade worker before its memory goes with this object.
CUpgrader::~CUpgrader()
{
    m_workerUpgrade.ClearTasks(true);
    m_workerUpgrade.RemoveFromIdleList();
}

bool CUpgrader::IsHealWorkerBusy() const
{
    return IsBusyWith(GetWorker(), TK_HEAL_UNIT);
}

bool CUpgrader::IsUpgradeWorkerBusy() const
{
    return IsBusyWith(m_workerUpgrade, TK_UPGRADE_UNIT);
}

bool CUpgrader::IsHealWorkerFree() const
{
    return IsFree(GetWorker());
}

bool CUpgrader::IsUpgradeWorkerFree() const
{
    return IsFree(m_workerUpgrade);
}

// A serial upgrader is judged by its heal worker alone, since that is the one Rescan gives its
// delay to.
bool CUpgrader::IsIdle() const
{
    return IsHealWorkerFree() || (IsUpgradeWorkerFree() && IsParallel());
}

// A delay task leaves room here, whereas IsIdle counts the waiting worker as taken.
bool CUpgrader::HasRoom() const
{
    const bool bHeal = IsHealWorkerBusy(), bUpgrade = IsUpgradeWorkerBusy();
    return IsParallel() ? !(bHeal && bUpgrade) : !(bHeal || bUpgrade);
}

void CUpgrader::Rescan()
{
    // Off the map (still being placed, or gone) there is no one to serve; the delays poll again.
    if (!m_pOwner || m_pOwner->IsDestroyed() || !m_pOwner->IsOnMap())
        return;
    if (!IsIdle() || StartService())
        return;
    const int ticks = GetRescanDelay();
    if (ticks == -1)
        return;
    // Asked again because StartService may just have given this worker a task.
    if (IsHealWorkerFree())
        GetWorker().Execute(new CDelayTask(ticks), false);
    if (IsParallel() && IsUpgradeWorkerFree())
        m_workerUpgrade.Execute(new CDelayTask(ticks), false);
}

// Answering false sends Rescan on to the delays, so false can also come back after a service was
// started: when a parallel upgrader starts a heal but finds no upgrade, its upgrade worker still
// needs a wait.
bool CUpgrader::StartService()
{
    const bool bHealBusy = IsHealWorkerBusy();
    bool bUpgradeBusy = IsUpgradeWorkerBusy();
    const bool bCanHeal = GetHealAmount() != 0.0f;
    const bool bParallel = IsParallel();

    if (!bParallel)
    {
        if (bHealBusy || bUpgradeBusy)
            return true;
        if (bCanHeal)
            if (CAttackee* pPatient = FindBestPatient(nullptr))
            {
                GetWorker().Execute(new CTaskService(true, false, pPatient, this), false);
                return true;
            }
    }
    // A serial upgrader gets here only with neither worker serving and no patient it can heal,
    // which is how healing comes first.
    if (!bParallel || !bUpgradeBusy)
    {
        GAME_TECH tech = GT_UNKNOWN;
        CTechSource* pSource = nullptr;
        if (CAttackee* pCandidate = FindUpgradeCandidate(tech, pSource))
        {
            m_workerUpgrade.Execute(new CTaskService(false, pCandidate, this, pSource, tech), false);
            if (bHealBusy)
                return true;
            bUpgradeBusy = true;
        }
    }
    CAttackee* pCurrent = nullptr;
    if (bHealBusy)
    {
        const CTaskService* pHeal = GetCurrentService();
        pCurrent = pHeal ? pHeal->GetSubject() : nullptr;
        // A patient that is gone or no longer valid counts as none, so the comparison below starts
        // a new heal for whichever patient is best now.
        if (pCurrent && (pCurrent->IsDestroyed() || !IsPatientValid(pCurrent)))
            pCurrent = nullptr;
        // A fixed service keeps its subject, even when a better patient waits.
        if (pHeal && pHeal->IsFixed())
            return bUpgradeBusy;
    }
    if (!bCanHeal)
        return false;
    CAttackee* pPatient = FindBestPatient(nullptr);
    if (!pPatient)
        return false;
    if (pPatient != pCurrent)
        GetWorker().Execute(new CTaskService(true, false, pPatient, this), false);
    return bUpgradeBusy;
}

CAttackee* CUpgrader::FindUpgradeCandidate(GAME_TECH& tech, CTechSource*& pSource) const
{
    tech = GT_UNKNOWN;
    pSource = nullptr;
    CTechSummary* pTable = GetTechTable();
    CAttackee* pBest = nullptr;
    float fBest = c_fNoUpgradeScore;
    // The walk holds the list's iteration guard: nothing may leave the list meanwhile.
    Base::TList<CAttackee>::Itr it(GetPatients());
    for (CAttackee* p = it.Current(); p; p = it.Next())
    {
        // A patient failing the service test (a moving unit) waits.
        if (!IsPatientValid(p))
            continue;
        GAME_TECH techFor = GT_UNKNOWN;
        CTechSource* pSourceFor = nullptr;
        const float f = p->GetUpgradeScore(pTable, GetUpgradeSource(), pSourceFor, techFor);
        // A score of -1 excludes the patient. The strict comparison keeps the earlier of two
        // equals: scores 5, -1, 3, 3 choose the third patient. Tech and source are taken over
        // together with the patient, so the three match.
        if (f != -1.0f && f < fBest)
        {
            fBest = f;
            pBest = p;
            tech = techFor;
            pSource = pSourceFor;
        }
    }
    return pBest;
}

// The score itself is ignored; the source reported with it decides which task is built. The
// subject must not be null, and the new task goes to the caller without being put on a worker.
CTaskService* CUpgrader::MakeForcedUpgrade(CAttackee* pSubject)
{
    GAME_TECH tech = GT_UNKNOWN;
    CTechSource* pSource = nullptr;
    pSubject->GetUpgradeScore(GetTechTable(), GetUpgradeSource(), pSource, tech);
    if (pSource)
        return new CTaskService(true, pSubject, this, pSource, tech);
    return new CTaskService(false, true, pSubject, this);
}

CTaskService* CUpgrader::GetCurrentUpgrade() const
{
    ITask* pTask = m_workerUpgrade.GetCurrentTask();
    if (!pTask || pTask->GetKind() != TK_UPGRADE_UNIT)
        return nullptr;
    CTaskService* pService = static_cast<CTaskService*>(pTask);
    return pService->IsHealing() ? nullptr : pService;
}

CAttackee* CUpgrader::GetUpgradeSubject() const
{
    const CTaskService* pUpgrade = GetCurrentUpgrade();
    CAttackee* pSubject = pUpgrade ? pUpgrade->GetSubject() : nullptr;
    return pSubject && pSubject->IsOnMap() ? pSubject : nullptr;
}

bool CUpgrader::IsUpgrading() const
{
    if (IsDisabled())
        return false;
    const CAttackee* pSubject = GetUpgradeSubject();
    if (!pSubject || pSubject->IsDestroyed() || !m_pOwner || !m_pOwner->IsOnMap())
        return false;
    const SPos a = pSubject->GetTileIndex().ToPos(), b = m_pOwner->GetTileIndex().ToPos();
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float r = GetUpgradeScanRange();
    // Comparing squares needs no root, and the edge counts: offsets of 3 and 4 with a range of 5
    // give 25 <= 25, which is active.
    return dx * dx + dy * dy <= r * r;
}

void CUpgrader::CollectUpgradeSubjects(Base::TList<CMapObj>& aObjs) const
{
    aObjs.RemoveAll();
    if (CAttackee* pSubject = GetUpgradeSubject())
        aObjs.Add(pSubject);
}

bool CUpgrader::GetSlotInfo(int& tickStart, int& tickEnd) const
{
    const CTaskService* pUpgrade = GetCurrentUpgrade();
    int tickNext = 0;
    if (!pUpgrade || !GetUpgradeSubject() || !m_workerUpgrade.GetTriggerTime(&tickNext))
        return false;
    tickStart = pUpgrade->GetStartTick();
    // With a start at 200 and the trigger at 300 the end is 200 + int(150.0) = 350; a fraction is
    // cut off.
    tickEnd = tickStart + int(1.5f * float(tickNext - tickStart));
    return true;
}

void CUpgrader::AbortServices()
{
    AbortRunning(GetWorker(), TK_HEAL_UNIT);
    AbortRunning(m_workerUpgrade, TK_UPGRADE_UNIT);
}

void CUpgrader::AbortDelays()
{
    AbortRunning(GetWorker(), TK_DELAY);
    AbortRunning(m_workerUpgrade, TK_DELAY);
}

void CUpgrader::DestroyWorkers()
{
    TearDown(m_workerUpgrade);
    TearDown(GetWorker());
}

} // namespace Game

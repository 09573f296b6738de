#include "Game/Economy/ResearchBuilding.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/SimpleEvents.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nBuildUnitOrder = 24;
constexpr int c_cMaxCancelledTogether = 5;
constexpr int c_ticksMaxSpent = 65535;

CTimedPurchaseTask* AsPurchase(ITask* pTask)
{
    return dynamic_cast<CTimedPurchaseTask*>(pTask);
}

} // namespace

// ---- CResearchWorker ----

void CResearchWorker::OnIdle(ITask* pLastTask, bool bAborted)
{
    m_pBuilding->OnWorkerIdle(pLastTask, bAborted);
}

int CResearchWorker::GetMapObjId() const
{
    return m_pBuilding->GetId();
}

Base::CString CResearchWorker::GetDescription() const
{
    return m_pBuilding->GetDescription();
}

// ---- CResearchBuilding ----

void CResearchBuilding::InitResearchBuilding(const SCreateParams& params)
{
    (void)params;
    m_tiRunStart = -1;
    m_worker.InitWorker(nullptr);
}

CTimedPurchaseTask* CResearchBuilding::GetCurrentPurchase() const
{
    return AsPurchase(m_worker.GetCurrentTask());
}

void CResearchBuilding::PostWakeUp(int ticksDelay)
{
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nWakeUpEvent, ticksDelay);
}

CDesign* CResearchBuilding::GetTaskDesign(const ITask* pTask, float* pProgress) const
{
    const auto* pPurchase = dynamic_cast<const CTimedPurchaseTask*>(pTask);
    if (!pPurchase || pTask->GetKind() != TK_CONSTRUCT_UNIT)
        return nullptr;
    if (pProgress)
        *pProgress = pPurchase->GetProgress();
    return pPurchase->GetDesign();
}

bool CResearchBuilding::GetTaskStatus(STaskStatus& status, float* pProgress, const ITask* pTask) const
{
    if (CDesign* pDesign = GetTaskDesign(pTask, pProgress))
    {
        status.type = COrderType(c_nBuildUnitOrder);
        status.nParam = 0;
        status.pDesign = pDesign;
        return true;
    }
    // Stand-in: a research item (Economy II) answers its order and its progress.
    return false;
}

bool CResearchBuilding::GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const
{
    const ITask* pCurrent = m_worker.GetCurrentTask();
    return pCurrent && GetTaskStatus(status, pProgress, pCurrent);
}

float CResearchBuilding::GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const
{
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    for (int i = bIncludeCurrent ? 0 : 1; i < aTasks.Count(); ++i)
    {
        STaskStatus status;
        if (aTasks[i] && GetTaskStatus(status, nullptr, aTasks[i]))
            aStatus.Add(status);
    }
    return -1.0f;
}

bool CResearchBuilding::GetResourcesNeeded(SResources* pNeeded) const
{
    CTimedPurchaseTask* pPurchase = GetCurrentPurchase();
    if (!pPurchase || !pPurchase->AddWantedResources(nullptr))
        return false;
    if (!pNeeded)
        return true;
    const SResources cost = pPurchase->GetCost();
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    auto Missing = [&](RES_TYPE type)
    {
        const int nHeld = pNetwork ? pNetwork->GetStore().GetAmount(type) : 0;
        return std::max(0, cost.GetAmount(type) - nHeld);
    };
    *pNeeded = SResources(Missing(RES_GRUNK), Missing(RES_GAS), Missing(RES_PEOPLE));
    return true;
}

void CResearchBuilding::CancelQueuedItem(int iItem, bool bFive)
{
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    int iFound = -1;
    for (int i = 0, n = 0; i < aTasks.Count(); ++i)
    {
        if (!GetTaskDesign(aTasks[i], nullptr) && aTasks[i]->GetKind() != TK_RESEARCH_TECH)
            continue;
        if (n++ == iItem)
        {
            iFound = i;
            break;
        }
    }
    if (iFound < 0)
        return;
    const CDesign* pDesign = GetTaskDesign(aTasks[iFound], nullptr);
    int iLast = iFound;
    if (bFive && pDesign)
        while (iLast + 1 < aTasks.Count() && iLast + 1 - iFound < c_cMaxCancelledTogether &&
               GetTaskDesign(aTasks[iLast + 1], nullptr) == pDesign)
            ++iLast;
    // The last first, so the indices before it stay where they are.
    for (int i = iLast; i >= iFound; --i)
        m_worker.AbortTask(i);
}

void CResearchBuilding::SetAssetNetwork(CAssetNetwork* pNetwork)
{
    if (m_worker.GetCurrentTask() && m_worker.IsInTimeLine())
        PostWakeUp(0);
    CBuilding::SetAssetNetwork(pNetwork);
}

void CResearchBuilding::OnPowerOn()
{
    if (GetCurrentPurchase())
        PostWakeUp(1);
    CBuilding::OnPowerOn();
}

void CResearchBuilding::OnPowerOff()
{
    if (CTimedPurchaseTask* pPurchase = GetCurrentPurchase())
    {
        m_worker.SuspendCurrentTask(true);
        pPurchase->StopListening();
    }
    CBuilding::OnPowerOff();
}

void CResearchBuilding::OnGameEvent(int nCode)
{
    if (nCode != c_nWakeUpEvent)
    {
        CBuilding::OnGameEvent(nCode);
        return;
    }
    if (m_worker.GetCurrentTask() && !m_worker.IsInTimeLine() && !m_worker.IsWorking() && IsPowered() &&
        !IsDestroyed())
        m_worker.RestartCurrentTask(false);
}

bool CResearchBuilding::IsWorkQueued() const
{
    return m_worker.GetCurrentTask() && m_worker.IsInTimeLine();
}

void CResearchBuilding::OnDestroy()
{
    OnDestroyBuilding();
    m_worker.OnDestroy();
}

void CResearchBuilding::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnDestroy();
    CMapObj::OnDestroy();
}

// ---- CTimedPurchaseTask ----

CTimedPurchaseTask::CTimedPurchaseTask(int nKind, CBuilding* pBuilding) : ITask(nKind), m_pBuilding(pBuilding) {}

CTimedPurchaseTask::CTimedPurchaseTask(int nKind, CBuilding* pBuilding, Base::CDualInBuffer& in)
    : ITask(nKind), m_pBuilding(pBuilding)
{
    m_bPaid = in.GetBits().GetBit() != 0;
    m_cTicksSpent = in.GetBytesLeft() >= 2 ? int(in.GetUShort()) : 0;
}

CTimedPurchaseTask::~CTimedPurchaseTask()
{
    StopListening();
}

CResearchBuilding* CTimedPurchaseTask::GetResearchBuilding() const
{
    return m_pBuilding ? m_pBuilding->CastToResearchBuilding() : nullptr;
}

bool CTimedPurchaseTask::CanRunNow() const
{
    return m_pBuilding && m_pBuilding->IsPowered();
}

int CTimedPurchaseTask::OnBegin()
{
    if (!CanRunNow())
    {
        BASE_TRACE(c_nChannel, 3, u"Building has no power for %s.\n", GetDescription().c_str());
        return c_nStepWait;
    }
    if (!m_bPaid)
    {
        if (!m_pBuilding->SpendFromAssetNetwork(GetCost()))
        {
            BASE_TRACE(c_nChannel, 3, u"Not enough resources for %s.  Suspending until resources are added.\n",
                       GetDescription().c_str());
            StartListening(m_pBuilding->GetAssetNetwork());
            return c_nStepWait;
        }
        m_bPaid = true;
        StopListening();
    }
    m_tiStarted = ITimeLine::s_ticksNow;
    int nResult = c_nStepAborted;
    if (!OnStartRun(m_cTicksSpent == 0, nResult))
        return nResult;
    BASE_TRACE(c_nChannel, 3, u"Beginning %s\n", GetDescription().c_str());
    return std::max(0, GetTotalTicks() - m_cTicksSpent);
}

bool CTimedPurchaseTask::OnInterrupt(int nKind, bool bForce)
{
    (void)bForce;
    StopListening();
    if (m_bPaid)
    {
        if (m_tiStarted != -1)
        {
            m_cTicksSpent += ITimeLine::s_ticksNow - m_tiStarted;
            m_tiStarted = -1;
        }
        if (nKind == IK_ABORT)
        {
            m_bPaid = false;
            m_pBuilding->AddToAssetNetwork(GetCost());
        }
    }
    return true;
}

int CTimedPurchaseTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted)
{
    (void)diverted;
    m_tiStarted = ITimeLine::s_ticksNow;
    return ticks == c_nStepWait ? OnBegin() : ticks;
}

int CTimedPurchaseTask::ClampTicksSpent(int ticks)
{
    return std::clamp(ticks, 0, c_ticksMaxSpent);
}

void CTimedPurchaseTask::SaveTask(Base::CDualOutBuffer& out)
{
    out.GetBits().PutBit(m_bPaid);
    // A run longer than the record can say keeps its format: it is saved as the most it holds.
    out.PutUShort(uint16_t(ClampTicksSpent(m_cTicksSpent)));
}

float CTimedPurchaseTask::GetProgress() const
{
    const int total = GetTotalTicks();
    if (total <= 0)
        return m_bPaid ? 1.0f : 0.0f;
    int ticks = m_cTicksSpent;
    if (m_tiStarted != -1)
        ticks += ITimeLine::s_ticksNow - m_tiStarted;
    return std::clamp(float(ticks) / float(total), 0.0f, 1.0f);
}

void CTimedPurchaseTask::StartListening(CAssetNetwork* pNetwork)
{
    if (m_pWGListening || !pNetwork)
        return;
    BASE_TRACE(c_nChannel, 3, u"m_pWGListening set; wgroup=%d\n",
               pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetNumber() : -1);
    pNetwork->AddResourceListener(this, false);
    pNetwork->AddRef();
    m_pWGListening = pNetwork;
}

void CTimedPurchaseTask::StopListening()
{
    if (!m_pWGListening)
        return;
    CAssetNetwork* pNetwork = m_pWGListening;
    BASE_TRACE(c_nChannel, 3, u"m_pWGListening = NULL; wgroup=%d\n",
               pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetNumber() : -1);
    pNetwork->RemoveResourceListener(this);
    m_pWGListening = nullptr;
    pNetwork->Release();
}

void CTimedPurchaseTask::OnNetworkDestroyed(CAssetNetwork* pNetwork)
{
    if (pNetwork == m_pWGListening)
        StopListening();
}

void CTimedPurchaseTask::OnResourcesAdded(CAssetNetwork* pNetwork)
{
    (void)pNetwork;
    CWorker* pWorker = GetWorker();
    CResearchBuilding* pBuilding = GetResearchBuilding();
    if (m_pWGListening && pWorker && pBuilding && pWorker->GetCurrentTask() && !pWorker->IsInTimeLine())
        pBuilding->PostWakeUp(1);
}

void CTimedPurchaseTask::OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew)
{
    if (pOld != m_pWGListening)
        return;
    StopListening();
    StartListening(pNew);
}

bool CTimedPurchaseTask::AddWantedResources(SResources* pTotal)
{
    if (!m_pWGListening)
        return false;
    if (pTotal)
        GetCost().AddTo(*pTotal);
    return true;
}

} // namespace Game

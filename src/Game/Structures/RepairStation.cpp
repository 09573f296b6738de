/*
 * Joins a research building and a healer in one object, with a separate worker for each. The heal
 * worker polls for patients and runs repairs, while the research worker's state decides through
 * IsIdle whether the healer may take work. Power switches the healer on and off through its range,
 * and tile changes are passed to both bases. Service orders become repair tasks on the heal
 * worker, and orders also go on to research.
 */
#include "Game/Structures/RepairStation.h"

#include "Game/Combat/Attacker.h"
#include "Game/Movement/OrderParams.h"
#include "GameBase/Balance.h"

namespace Game
{

namespace
{

// Drawn a third of a tile off its stored position.
constexpr float c_fDrawOffset = 0.33333334f;

} // namespace

CBuilding* CRepairStation::Create(const SCreateParams& params)
{
    CRepairStation* p = new CRepairStation();
    p->InitResearchBuilding(params);
    p->InitBuilding(params);
    // The healer's range comes from the balance here, and again in OnPowerOn after a power loss
    // has set it to 0.
    p->CHealer::SetRange(g_balance.nRepairStationHealRange);
    return p;
}

// ---- healer ----

float CRepairStation::GetPatientPriority(const CAttackee* pPatient) const
{
    // IsPatientValid refuses the same moving units, so the two tests must stay in step.
    return IsMovingPatient(pPatient) ? -1.0f : CHealer::GetPatientPriority(pPatient);
}

bool CRepairStation::IsPatientValid(const CAttackee* pPatient) const
{
    return !IsMovingPatient(pPatient);
}

bool CRepairStation::IsIdle() const
{
    const CWorker& heal = CHealer::GetWorker();
    const CWorker& research = CResearchBuilding::GetWorker();
    // The research worker must be neither waiting in the time line nor working, so research holds
    // back the search for patients.
    return !heal.IsAutoStartDisabled() && !heal.GetCurrentTask() && IsInAssetNetwork() &&
           !research.IsInTimeLine() && !research.IsWorking();
}

void CRepairStation::OnServiceStarted(CAttackee* pSubject)
{
    m_link.Show(pSubject);
}

void CRepairStation::OnTaskEnded(ITask* pTask)
{
    m_link.Clear();
    CHealer::OnTaskEnded(pTask);
}

float CRepairStation::GetHealAmount() const
{
    return g_balance.fRepairStationHealRate;
}

bool CRepairStation::IsRepairing() const
{
    const CTaskService* pService = GetCurrentService();
    return pService && pService->IsHealing();
}

// ---- research building ----

void CRepairStation::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    CResearchBuilding::OnWorkerIdle(pLastTask, bAborted);
    // The base handler runs first, and a destroyed station must not start looking for patients
    // again.
    if (!IsDestroyed())
        Rescan();
}

// ---- building ----

void CRepairStation::OnPowerOn()
{
    // OnPowerOff left the range at 0, so it has to be restored before Rescan looks for patients.
    CHealer::SetRange(g_balance.nRepairStationHealRange);
    CResearchBuilding::OnPowerOn();
    Rescan();
}

void CRepairStation::OnPowerOff()
{
    CResearchBuilding::OnPowerOff();
    // Aborts a healing service only; another current task of the heal worker is left alone.
    if (IsRepairing())
        CHealer::GetWorker().AbortCurrentTask(true);
    CHealer::SetRange(0);
}

void CRepairStation::SetTile(CGameTile* pTile)
{
    CResearchBuilding::SetTile(pTile);
    // The healer keeps its own centre tile, which would go stale if a move reached the building
    // alone.
    CHealer::SetCentreTile(pTile);
}

// ---- orders ----

void CRepairStation::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(COrderType::OT_SERVICE_UNIT));
    CResearchBuilding::GetOrdersSupported(aTypes);
}

bool CRepairStation::IsOrderValid(const IOrder* pOrder) const
{
    return IsServiceOrder(pOrder) || CResearchBuilding::IsOrderValid(pOrder);
}

void CRepairStation::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    CWorker& heal = CHealer::GetWorker();
    // A delay on the heal worker is ended first, whatever the order type, so that a repair ordered
    // here need not wait for it.
    if (heal.GetCurrentTask() && heal.GetCurrentTask()->GetKind() == TK_DELAY)
        heal.AbortCurrentTask(true);
    if (CAttackee* pTarget = ServiceOrderUnit(type, params))
    {
        ITask* pRepair = new CTaskService(true, true, pTarget, this);
        if (bQueue)
            heal.ExecuteLater(pRepair);
        else
            heal.Execute(pRepair, false);
    }
    // Reached for service orders too, after their repair task has been handed over.
    CResearchBuilding::SubmitOrder(type, params, bQueue);
}

// ---- map object ----

Base::CString CRepairStation::GetStatusText() const
{
    return IsRepairing() ? Base::CString(u"Repairing Unit") : CResearchBuilding::GetStatusText();
}

SPos CRepairStation::CalcPos() const
{
    const SPos pos = CResearchBuilding::CalcPos();
    // A base position of (10, 20) becomes about (10.33, 19.67).
    return SPos(pos.x + c_fDrawOffset, pos.y - c_fDrawOffset);
}

void CRepairStation::GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const
{
    // The list is emptied before the checks, so a caller gets no stale entries when nothing is
    // served.
    aObjs.RemoveAll();
    if (nKind != 0 || !IsServicingPatient())
        return;
    Base::TList<CMapObj> aServed;
    CollectPatients(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aObjs.Add(aServed[i]);
}

void CRepairStation::GetServicedPositions(Base::TStack<SPos>& aPositions) const
{
    aPositions.RemoveAll();
    if (!IsServicingPatient())
        return;
    Base::TList<CMapObj> aServed;
    CollectPatients(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aPositions.Add(aServed[i]->GetPos());
}

void CRepairStation::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    m_link.Clear();
    CResearchBuilding::OnDestroy();
    CWorker& heal = CHealer::GetWorker();
    // The heal worker is shut down by hand here, since it is separate from the research worker:
    // its tasks go first, then its idle-list entry, then the worker itself.
    heal.ClearTasks(true);
    heal.RemoveFromIdleList();
    heal.OnDestroy();
    CHealer::SetCentreTile(nullptr);
    CMapObj::OnDestroy();
}

} // namespace Game

/*
 * Keeps an idle recycler ticking by chaining delay tasks on its worker: when one ends,
 * OnWorkerIdle starts the next. The chain lapses outside an asset network, and OnPowerOn can start
 * it again.
 */
#include "Game/Structures/Recycler.h"

namespace Game
{

CBuilding* CreateRecycler(const SCreateParams& params)
{
    return CRecyclerImpl::Create(params);
}

CBuilding* CRecyclerImpl::Create(const SCreateParams& params)
{
    auto* p = new CRecyclerImpl();
    p->InitResearchBuilding(params);
    p->InitGrunkWarehouse(params);
    p->InitFactory(params);
    return p;
}

bool CRecyclerImpl::IsWorkerFree() const
{
    return !GetWorker().IsWorking() && GetWorker().GetTasks().IsEmpty();
}

void CRecyclerImpl::StartHeartbeat()
{
    // Both checks matter: a delay must not be put on a worker that has work running or queued.
    if (IsWorkerFree() && IsInAssetNetwork())
        GetWorker().Execute(new CDelayTask(c_ticksIdleHeartbeat), false);
}

void CRecyclerImpl::OnPowerOn()
{
    CGrunkWarehouseFactory::OnPowerOn();
    StartHeartbeat();
}

void CRecyclerImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    (void)pLastTask;
    (void)bAborted;
    StartHeartbeat();
}

} // namespace Game

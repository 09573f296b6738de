// CRecyclerImpl: the Recycler (type 29), a grunk warehouse that is also a factory. While its
// factory worker has nothing to do and the building is in an asset network it keeps a 400-tick
// delay running, so an idle recycler looks again every 400 ticks; it starts that heartbeat when
// power comes on as well. Unlike the factory it queues no default design when idle.
//
//   CBuilding* p = pPlayer->CreateRecycler(SCreateParams(MO_TYPE(29), ti, pPlayer));
//
// Saved form: the factory's.
#pragma once

#include "Game/Structures/GrunkWarehouse.h"

namespace Game
{

class CRecyclerImpl final : public CGrunkWarehouseFactory
{
public:
    static constexpr int c_ticksIdleHeartbeat = 400;

    static CBuilding* Create(const SCreateParams& params);

    void OnPowerOn() override;
    // The heartbeat in place of the factory's idle step.
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;

private:
    CRecyclerImpl() = default;
    ~CRecyclerImpl() override = default;

    bool IsWorkerFree() const;
    void StartHeartbeat();
};

} // namespace Game

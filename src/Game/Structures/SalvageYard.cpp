#include "Game/Structures/SalvageYard.h"

#include "Game/Game.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "base/Stream.h"
#include "outside/Base/Random.h"

namespace Game
{

namespace
{

constexpr float c_fTwoPi = 6.2831853f;

} // namespace

CBuilding* CreateSalvageYard(const SCreateParams& params)
{
    return CSalvageYardImpl::Create(params);
}

CBuilding* CSalvageYardImpl::Create(const SCreateParams& params)
{
    // A loaded yard takes its facing from its record.
    const float fFacing = params.pLoadParams ? 0.0f : CGame::RandNumGen().Random(c_fTwoPi);
    auto* p = new CSalvageYardImpl(fFacing);
    p->InitResearchBuilding(params);
    p->InitGrunkWarehouse(params);
    p->InitFactory(params);
    return p;
}

bool CSalvageYardImpl::IsIdle() const
{
    return !GetWorker().IsWorking() && !GetWorker().GetCurrentTask();
}

void CSalvageYardImpl::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(COrderType::OT_SERVICE_UNIT));
    CGrunkWarehouseFactory::GetOrdersSupported(aTypes);
}

bool CSalvageYardImpl::IsOrderValid(const IOrder* pOrder) const
{
    // An order object carries no target: it is judged as one without.
    if (pOrder && pOrder->GetOrderType() == COrderType::OT_SERVICE_UNIT)
        return true;
    return CGrunkWarehouseFactory::IsOrderValid(pOrder);
}

bool CSalvageYardImpl::IsServiceTargetValid(const IGameMapObjBase* pTarget)
{
    const CMapObj* pObj = pTarget ? const_cast<IGameMapObjBase*>(pTarget)->CastToMapObj() : nullptr;
    return !pTarget || (pObj && pObj->CastToAttackee());
}

void CSalvageYardImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    // Only an attackee can be serviced: an order on anything else ends here.
    if (type == COrderType::OT_SERVICE_UNIT && params.pTarget && !IsServiceTargetValid(params.pTarget))
        return;
    CGrunkWarehouseFactory::SubmitOrder(type, params, bQueue);
}

void CSalvageYardImpl::Save(Base::COutStream& out)
{
    out.PutFloat(m_fFacing);
    CGrunkWarehouseFactory::Save(out);
}

void CSalvageYardImpl::Load(Base::CInStream& in)
{
    m_fFacing = in.GetFloat();
    CGrunkWarehouseFactory::Load(in);
}

} // namespace Game

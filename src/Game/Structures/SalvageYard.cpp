/*
 * Adds unit upgrades to a grunk warehouse and factory. Create sets the yard up, and from then on
 * orders, power changes, tile changes and destruction reach both the base factory and the
 * upgrader. The upgrade worker's current task is the state they share: IsUpgradeUnderWay reads it,
 * and the status text and the power-off step depend on the answer.
 */
#include "Game/Structures/SalvageYard.h"

#include "Game/Game.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Structures/ServiceBuilding.h"
#include "GameBase/Balance.h"
#include "base/MathUtil.h"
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
    // The balance gives the range as a float, while the upgrader is set with a whole number, so it
    // is rounded once here.
    p->GetUpgrader().SetRange(Base::RoundToInt(p->GetUpgradeRange()));
    return p;
}

// ---- upgrader values ----

float CSalvageYardImpl::GetUpgradeRange() const
{
    return g_balance.fSalvageUpgradeRange;
}

int CSalvageYardImpl::GetUpgradeDuration() const
{
    return g_balance.ticksSalvageUpgradeDuration;
}

int CSalvageYardImpl::GetUpgradeScanDelay() const
{
    // Zero or less in the balance selects the default: 0 gives 200 ticks, 50 gives 50.
    return g_balance.nSalvageUpgradeFixed > 0 ? g_balance.nSalvageUpgradeFixed : c_ticksDefaultScanDelay;
}

bool CSalvageYardImpl::AcceptsUpgradePatient(const CAttackee* pPatient) const
{
    return pPatient->GetType() == MO_UNIT;
}

bool CSalvageYardImpl::IsUpgradeUnderWay() const
{
    const CWorker& worker = GetUpgrader().GetUpgradeWorker();
    const ITask* pTask = worker.GetCurrentTask();
    // Having an upgrade as current task is not enough: one that is neither in the time line nor
    // working does not count as under way.
    return pTask && pTask->GetKind() == TK_UPGRADE_UNIT && (worker.IsInTimeLine() || worker.IsWorking());
}

bool CSalvageYardImpl::IsIdle() const
{
    return !GetWorker().IsWorking() && !GetWorker().GetCurrentTask() && GetUpgrader().HasRoom();
}

void CSalvageYardImpl::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(COrderType::OT_SERVICE_UNIT));
    CGrunkWarehouseFactory::GetOrdersSupported(aTypes);
}

bool CSalvageYardImpl::IsOrderValid(const IOrder* pOrder) const
{
    return IsServiceOrder(pOrder) || CGrunkWarehouseFactory::IsOrderValid(pOrder);
}

void CSalvageYardImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    CUpgrader& upgrader = GetUpgrader();
    // Runs for whatever order comes in, including those that end below or go to the factory alone.
    upgrader.AbortDelays();
    // Only an attackee can be serviced: an order on anything else ends here.
    if (type == COrderType::OT_SERVICE_UNIT && params.pTarget && !IsServiceTargetValid(params.pTarget))
        return;
    // Null for other order types, for no target and for a structure; such an order goes straight
    // to the factory.
    if (CAttackee* pTarget = ServiceOrderUnit(type, params))
    {
        CTaskService* pUpgrade = upgrader.MakeForcedUpgrade(pTarget);
        if (bQueue)
            upgrader.GetUpgradeWorker().ExecuteLater(pUpgrade);
        else
            upgrader.GetUpgradeWorker().Execute(pUpgrade, false);
    }
    CGrunkWarehouseFactory::SubmitOrder(type, params, bQueue);
}

// ---- building ----

void CSalvageYardImpl::OnPowerOn()
{
    CGrunkWarehouseFactory::OnPowerOn();
    GetUpgrader().Rescan();
}

void CSalvageYardImpl::OnPowerOff()
{
    // The running upgrade is aborted before the base loses power; other tasks of the worker are
    // left alone.
    if (IsUpgradeUnderWay())
        GetUpgrader().GetUpgradeWorker().AbortCurrentTask(false);
    CGrunkWarehouseFactory::OnPowerOff();
}

// ---- map object ----

Base::CString CSalvageYardImpl::GetStatusText() const
{
    return IsUpgradeUnderWay() ? Base::CString(u"Upgrading Unit") : CGrunkWarehouseFactory::GetStatusText();
}

void CSalvageYardImpl::SetTile(CGameTile* pTile)
{
    CGrunkWarehouseFactory::SetTile(pTile);
    GetUpgrader().SetCentreTile(pTile);
}

void CSalvageYardImpl::Destroy()
{
    // A second call ends here, so the workers are destroyed once.
    if (IsFlaggedForDeletion())
        return;
    CGrunkWarehouseFactory::Destroy();
    GetUpgrader().DestroyWorkers();
    GetUpgrader().SetCentreTile(nullptr);
}

void CSalvageYardImpl::Save(Base::COutStream& out)
{
    // The facing comes before the factory's record; Load must read in the same order.
    out.PutFloat(m_fFacing);
    CGrunkWarehouseFactory::Save(out);
}

void CSalvageYardImpl::Load(Base::CInStream& in)
{
    m_fFacing = in.GetFloat();
    CGrunkWarehouseFactory::Load(in);
}

} // namespace Game

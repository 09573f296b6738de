#include "Game/Structures/Warehouse.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"

#include <algorithm>

namespace Game
{

namespace
{

// DropGrunk leaves at most this much at a time.
constexpr int c_nMaxDropAtOnce = 1000;

} // namespace

SResources CWarehouse::LeaveStore()
{
    CBuilding* pBuilding = GetWarehouseBuilding();
    SResources taken;
    CAssetNetwork* pNetwork = pBuilding->GetAssetNetwork();
    if (!pBuilding->IsOnMap() || !pNetwork || !pNetwork->GetWarehouses().Contains(pBuilding))
        return taken;
    // A warehouse mostly taken apart leaves its share to the network, unless it holds all the
    // capacity (the store then goes with it).
    const bool bTakeShare = !pBuilding->HasLostMostHitPoints();
    pNetwork->RemoveWarehouse(pBuilding, c_nStorageCapacity, bTakeShare, &taken);
    return taken;
}

void CWarehouse::SpillOnLeavingMap(STileIndex tiOld, const SResources& taken)
{
    // Only a destroyed warehouse leaves its primary share behind; gas and people are lost. The
    // whole share goes down, a drop at a time, so none is lost to the cap of a single drop.
    if (GetWarehouseBuilding()->GetHitPoints() > 0.0f)
        return;
    for (int nLeft = taken.nGrunk; nLeft > 0;)
    {
        const int n = std::min(nLeft, c_nMaxDropAtOnce);
        DropGrunk(tiOld, n);
        nLeft -= n;
    }
}

void CWarehouse::JoinStore(const SResources& carried)
{
    CAssetNetwork* pNetwork = GetWarehouseBuilding()->GetAssetNetwork();
    m_pPipeNetwork = pNetwork ? pNetwork->GetPipeNetwork() : nullptr;
    if (pNetwork)
        pNetwork->AddWarehouse(GetWarehouseBuilding(), c_nStorageCapacity, &carried);
}

SResources CWarehouse::LeaveNetworkForMove()
{
    SResources share;
    CAssetNetwork* pOld = GetWarehouseBuilding()->GetAssetNetwork();
    if (!pOld || !pOld->GetWarehouses().Contains(GetWarehouseBuilding()))
        return share;
    pOld->GetStore().GetShareOf(c_nStorageCapacity, share);
    pOld->RemoveWarehouse(GetWarehouseBuilding(), c_nStorageCapacity, true, nullptr);
    return share;
}

void CWarehouse::JoinNetworkForMove(CAssetNetwork* pNetwork)
{
    if (pNetwork && GetWarehouseBuilding()->IsOnMap())
        pNetwork->AddWarehouse(GetWarehouseBuilding(), c_nStorageCapacity, nullptr);
}

void CWarehouse::AddShareAfterMove(const SResources& share)
{
    CAssetNetwork* pNetwork = GetWarehouseBuilding()->GetAssetNetwork();
    if (!pNetwork)
        return;
    if (!share.IsEmpty())
        pNetwork->AddResources(share);
    m_pPipeNetwork = pNetwork->GetPipeNetwork();
}

} // namespace Game

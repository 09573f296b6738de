#include "Game/Structures/GrunkWarehouse.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Peon.h"
#include "Game/Economy/PipeNetwork.h"
#include "outside/Base/Assert.h"

#include <algorithm>

namespace Game
{

namespace
{

// The network the player has on the warehouse's pipe network, or null.
CAssetNetwork* NetworkOfPlayerAt(const CWarehouse& warehouse, const IGamePlayer* pPlayer)
{
    const CPipeNetwork* pPipes = warehouse.GetPipeNetwork();
    return pPipes && pPlayer ? pPipes->GetAssetNetwork(pPlayer) : nullptr;
}

} // namespace

bool IsTakenByGrunkWarehouse(RES_TYPE type)
{
    return type == RES_GRUNK || type == RES_PEOPLE;
}

bool DepositAtGrunkWarehouse(CWarehouse& warehouse, RES_TYPE type, int& nAmount, const IPeon* pPeon)
{
    BASE_ASSERT_TEXT(IsTakenByGrunkWarehouse(type), "type == RES_GRUNK || type == RES_PEOPLE");
    CAssetNetwork* pNetwork = NetworkOfPlayerAt(warehouse, pPeon ? pPeon->GetPlayer() : nullptr);
    if (!pNetwork)
        pNetwork = warehouse.GetWarehouseBuilding()->GetAssetNetwork();
    // The peon keeps what is refused: cargo of another kind, or nowhere to put it.
    if (!IsTakenByGrunkWarehouse(type) || !pNetwork)
    {
        nAmount = 0;
        return false;
    }
    // A peon's unload was gathered: the owner's statistics count it.
    nAmount = pNetwork->AddGatheredResource(type, std::max(0, nAmount));
    return !pNetwork->GetStore().IsFullFor(type);
}

int GetRoomAtGrunkWarehouse(const CWarehouse& warehouse, RES_TYPE type, const IGamePlayer* pPlayer)
{
    BASE_ASSERT_TEXT(IsTakenByGrunkWarehouse(type), "type == RES_GRUNK || type == RES_PEOPLE");
    const CAssetNetwork* pNetwork = IsTakenByGrunkWarehouse(type) ? NetworkOfPlayerAt(warehouse, pPlayer) : nullptr;
    // A store left above its capacity has no room until enough is spent.
    return pNetwork ? std::max(0, pNetwork->GetStore().GetSpaceLeftForResource(type)) : 0;
}

} // namespace Game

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

bool DepositGrunkAt(CWarehouse& warehouse, RES_TYPE type, int& nAmount, const IPeon* pPeon)
{
    BASE_ASSERT_TEXT(type == RES_GRUNK, "type == RES_GRUNK");
    CAssetNetwork* pNetwork = NetworkOfPlayerAt(warehouse, pPeon ? pPeon->GetPlayer() : nullptr);
    if (!pNetwork)
        pNetwork = warehouse.GetWarehouseBuilding()->GetAssetNetwork();
    // The peon keeps what is refused: cargo of another kind, or nowhere to put it.
    if (type != RES_GRUNK || !pNetwork)
    {
        nAmount = 0;
        return false;
    }
    // A peon's unload is gathered grunk: the owner's statistics count it.
    nAmount = pNetwork->AddGatheredResource(RES_GRUNK, std::max(0, nAmount));
    return !pNetwork->GetStore().IsFullFor(RES_GRUNK);
}

int GetGrunkRoomAt(const CWarehouse& warehouse, RES_TYPE type, const IGamePlayer* pPlayer)
{
    BASE_ASSERT_TEXT(type == RES_GRUNK, "type == RES_GRUNK");
    const CAssetNetwork* pNetwork = type == RES_GRUNK ? NetworkOfPlayerAt(warehouse, pPlayer) : nullptr;
    // A store left above its capacity has no room until enough is spent.
    return pNetwork ? std::max(0, pNetwork->GetStore().GetSpaceLeftForGrunk()) : 0;
}

} // namespace Game

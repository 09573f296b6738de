// CWarehouse and TWarehouse: the storage part of a building. Every warehouse gives its asset
// network's store 1,000,000 units of storage space while it stands on the map, and carries its
// proportional share of the stored resources along when it moves to another network. Leaving the
// map it takes its share out of the store, unless peons have mostly taken it apart (then the
// resources stay with the network) or it holds the network's whole capacity (then it takes
// everything); a warehouse at 0 hit points spills the primary resource it took as piles on its
// tile, and whatever else it took is lost.
//
//   class CDisposalImpl : public TGrunkWarehouse<CBuilding> { ... };   // a building with storage
//   pObj->CastToWarehouse()->GetPipeNetwork();                          // null until placed
//
// TWarehouse joins the storage part to a building class (CBuilding, CFactory) by overriding its
// SetTile and SetAssetNetwork. No save record: the store saves with the asset network.
#pragma once

#include "Game/Economy/ResourceStore.h"
#include "Game/Structures/Building.h"

namespace Game
{

class CAssetNetwork;
class CPipeNetwork;
class IGameTeam;

// What a map search asks of a dock: somewhere a team unloads a resource.
struct SDockRequest
{
    const IGameTeam* pTeam = nullptr;
    RES_TYPE type = RES_UNKNOWN;
};

class CWarehouse
{
public:
    static constexpr int c_nStorageCapacity = 1000000;
    static int GetStorageCapacity() { return c_nStorageCapacity; }

    // ---- own slots ----
    // Whether peons of the request's team unload its resource here: never at a plain warehouse.
    virtual bool IsDockFor(const SDockRequest& request) const
    {
        (void)request;
        return false;
    }
    virtual CBuilding* GetWarehouseBuilding() = 0;
    virtual const CBuilding* GetWarehouseBuilding() const = 0;

    // The pipe network of the warehouse's asset network when it last joined one; null before it
    // was first placed.
    CPipeNetwork* GetPipeNetwork() const { return m_pPipeNetwork; }

protected:
    ~CWarehouse() = default;

    // The first half of a move: the capacity leaves the current network with what
    // the warehouse takes (its share, unless it was mostly taken apart and others remain).
    SResources LeaveStore();
    // Off the map: a destroyed warehouse spills the primary part of what it took as piles on its
    // old tile, once the building no longer stands there (while it does, a large spill finds too
    // few free tiles and part of it is lost); the rest is lost.
    void SpillOnLeavingMap(STileIndex tiOld, const SResources& taken);
    // The second half, once the building stands on its new tile: the capacity and what the
    // warehouse carried join the network there.
    void JoinStore(const SResources& carried);
    // Moving between networks: the share computed from the old store leaves it with the
    // capacity; the capacity joins the new network first, the resources once the building is in.
    SResources LeaveNetworkForMove();
    void JoinNetworkForMove(CAssetNetwork* pNetwork);
    void AddShareAfterMove(const SResources& share);

private:
    CPipeNetwork* m_pPipeNetwork = nullptr;
};

// A building class with the storage part.
template <class TBuilding> class TWarehouse : public TBuilding, public CWarehouse
{
public:
    void SetTile(CGameTile* pTile) override
    {
        if (pTile == this->GetTile())
            return;
        const STileIndex tiOld = this->GetTileIndex();
        const SResources carried = LeaveStore();
        TBuilding::SetTile(pTile);
        if (pTile)
            JoinStore(carried);
        else
            SpillOnLeavingMap(tiOld, carried);
    }

    void SetAssetNetwork(CAssetNetwork* pNetwork) override
    {
        const SResources share = LeaveNetworkForMove();
        JoinNetworkForMove(pNetwork);
        StoreAssetNetwork(pNetwork);
        AddShareAfterMove(share);
    }

    CBuilding* GetWarehouseBuilding() override { return this; }
    const CBuilding* GetWarehouseBuilding() const override { return this; }
    CWarehouse* CastToWarehouse() override { return this; }
    const CWarehouse* CastToWarehouse() const override { return this; }

protected:
    TWarehouse() = default;
    ~TWarehouse() override = default;

    // The building's own change of network, without the storage; kinds that also react as
    // research buildings replace it.
    virtual void StoreAssetNetwork(CAssetNetwork* pNetwork) { CBuilding::SetAssetNetwork(pNetwork); }
};

} // namespace Game

// TGrunkWarehouse: a warehouse that is also the dock where peons unload the primary resource, and
// the people they recruited at huts, into the asset network, one peon per docking station at a
// time. CGrunkWarehouse is the plain building of that kind (the disposal),
// CGrunkWarehouseFactory the one that also produces (the recycler and the salvage yard).
//
//   int n = 40;
//   bool bRoom = pYard->Deposit(RES_GRUNK, n, pPeon);   // n: what was taken; bRoom: more fits
//
// The dock names grunk as its resource (peons carrying grunk are woken for it, deliveries are
// asked of it for grunk) and takes people as well. A deposit goes into the network that the peon's owner has on the warehouse's pipe network, or
// into the warehouse's own network when the owner has none there (an ally's peon). The dock has
// no stations while the building is unpowered and its type's "ConcurrentUnloaders" while
// powered; the dock tile is the building's own tile. No save record of its own.
#pragma once

#include "Game/Structures/Dock.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/Warehouse.h"

namespace Game
{

// The types a peon may unload at a grunk warehouse: grunk and people.
bool IsTakenByGrunkWarehouse(RES_TYPE type);
// The grunk or people a peon unloads at the warehouse; false (nothing taken) for another type.
bool DepositAtGrunkWarehouse(CWarehouse& warehouse, RES_TYPE type, int& nAmount, const IPeon* pPeon);
// The room for grunk or people, in units, in the network the player has on the warehouse's pipe
// network; 0 without one (also before the warehouse was first placed) and for another type.
int GetRoomAtGrunkWarehouse(const CWarehouse& warehouse, RES_TYPE type, const IGamePlayer* pPlayer);

template <class TBuilding> class TGrunkWarehouse : public TWarehouse<TBuilding>, public CDock
{
public:
    using CBuilding::IsTransferring;
    using CDock::IsTransferring;

    // ---- dock ----
    bool IsUnloadingDock() const override { return true; }
    RES_TYPE GetResourceType() const override { return RES_GRUNK; }
    bool IsDockForResource(RES_TYPE type) const override { return IsTakenByGrunkWarehouse(type); }
    bool Deposit(RES_TYPE type, int& nAmount, IPeon* pPeon) override
    {
        return DepositAtGrunkWarehouse(*this, type, nAmount, pPeon);
    }
    int GetAvailable(RES_TYPE type, const IGamePlayer* pPlayer) const override
    {
        return GetRoomAtGrunkWarehouse(*this, type, pPlayer);
    }
    STileIndex GetDockTile() const override { return this->GetTileIndex(); }

    // ---- warehouse ----
    bool IsDockFor(const SDockRequest& request) const override
    {
        return request.type == GetResourceType() && request.pTeam == this->GetGameTeam() && IsUnloadingDock();
    }

    // ---- building ----
    void OnPowerOn() override
    {
        SetStationCountForType(this->GetType());
        TBuilding::OnPowerOn();
    }
    void OnPowerOff() override
    {
        // Peons docked now are sent away; those waiting stay in line for the power's return.
        SetStationCount(0);
        TBuilding::OnPowerOff();
    }

    // ---- map object ----
    void SetTile(CGameTile* pTile) override
    {
        if (pTile == this->GetTile())
            return;
        TWarehouse<TBuilding>::SetTile(pTile);
        OnDockTileChanged(pTile);
    }
    // The line closes first, so peons that were heading here are refused, then the building's
    // destruction.
    void Destroy() override
    {
        if (this->IsFlaggedForDeletion())
            return;
        CloseLine();
        TBuilding::Destroy();
    }

protected:
    TGrunkWarehouse() = default;
    ~TGrunkWarehouse() override = default;

    // The dock closed until power comes, then the building's parts from the record.
    void InitGrunkWarehouse(const SCreateParams& params)
    {
        InitDock(params);
        SetStationCount(0);
        this->InitBuilding(params);
    }
};

using CGrunkWarehouse = TGrunkWarehouse<CBuilding>;
using CGrunkWarehouseFactory = TGrunkWarehouse<CFactory>;

// The three grunk-warehouse kinds' creators, for types 28, 29 and 27, 86, 87.
CBuilding* CreateDisposal(const SCreateParams& params);
CBuilding* CreateRecycler(const SCreateParams& params);
CBuilding* CreateSalvageYard(const SCreateParams& params);

} // namespace Game

// CSalvageYardImpl: the Salvage Yard (type 27) and the Mutant and Human Tech Centers (86, 87): a
// grunk warehouse and factory with a facing of its own, drawn from the game's generator when the
// yard is made and kept in its record. Peons unload the primary resource within 2.9 tiles; when a
// station of a Salvage Yard frees up, peons from afar are called back (the tech centres call no
// one). It takes the "Service" order (38) before the factory's orders.
//
//   CBuilding* p = pPlayer->CreateSalvageYard(SCreateParams(MO_SALVAGE_YARD, ti, pPlayer));
//
// Saved form: the facing as 4 raw bytes (an IEEE single float, little-endian), then the
// factory's record; a record too short for the facing reads it as 0.0.
// Stand-in: the upgrader part (the service of units near the yard or ordered to it, its two
// workers, "Upgrading Unit", its scanner) comes with the service buildings.
#pragma once

#include "Game/Structures/GrunkWarehouse.h"

namespace Game
{

class CSalvageYardImpl final : public CGrunkWarehouseFactory
{
public:
    static constexpr float c_fDockingDistance = 2.9f;

    static CBuilding* Create(const SCreateParams& params);

    // Not executing a step and nothing queued.
    bool IsIdle() const override;
    float GetFacing() const override { return m_fFacing; }
    float GetDockingDistance() const override { return c_fDockingDistance; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // A "Service" order is valid without a target or on an attackee.
    static bool IsServiceTargetValid(const IGameMapObjBase* pTarget);
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- map object ----
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

private:
    explicit CSalvageYardImpl(float fFacing) : m_fFacing(fFacing) {}
    ~CSalvageYardImpl() override = default;

    float m_fFacing;
};

} // namespace Game

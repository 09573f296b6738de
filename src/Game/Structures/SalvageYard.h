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
#pragma once

#include "Game/Structures/GrunkWarehouse.h"
#include "Game/Structures/UnitUpgraderBuilding.h"

namespace Game
{

class ISalvageYard : public CGrunkWarehouseFactory
{
protected:
    ISalvageYard() = default;
    ~ISalvageYard() override = default;
};

class CSalvageYardImpl final : public TUnitUpgraderBuilding<ISalvageYard>
{
public:
    static constexpr float c_fDockingDistance = 2.9f;
    // The delay between scans when the balance gives none.
    static constexpr int c_ticksDefaultScanDelay = 200;

    static CBuilding* Create(const SCreateParams& params);

    // ---- upgrader values ----
    float GetUpgradeRange() const override;
    int GetUpgradeDuration() const override;
    int GetUpgradeScanDelay() const override;
    // Units only.
    bool AcceptsUpgradePatient(const CAttackee* pPatient) const override;
    // The upgrade worker's current upgrade is scheduled or running a step.
    bool IsUpgradeUnderWay() const;

    // Not executing a step, nothing queued, and the upgrader has room.
    bool IsIdle() const override;
    float GetFacing() const override { return m_fFacing; }
    float GetDockingDistance() const override { return c_fDockingDistance; }

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    // "Service" on a unit forces an upgrade of it; on anything but an attackee nothing follows.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;

    // ---- map object ----
    // "Upgrading Unit" while an upgrade is under way.
    Base::CString GetStatusText() const override;
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;

private:
    explicit CSalvageYardImpl(float fFacing) : m_fFacing(fFacing) {}
    ~CSalvageYardImpl() override = default;

    float m_fFacing;
};

} // namespace Game

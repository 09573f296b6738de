// TUnitUpgraderBuilding: a building class joined with an upgrader part that serves the units
// near it. The part is a member of its own, so the building keeps its own idle test, range and
// orders; the building supplies the upgrader's values through the slots below:
//
//   class CYard : public TUnitUpgraderBuilding<CGrunkWarehouseFactory> { ... GetUpgradeRange() ... };
//   GetUpgrader().Rescan();                  // poll now (power on)
//
// The casts to a healer and to an upgrader answer the part.
#pragma once

#include "Game/Economy/AssetNetwork.h"
#include "Game/Structures/Upgrader.h"

namespace Game
{

template <class TBuilding> class TUnitUpgraderBuilding : public TBuilding
{
public:
    // ---- the values the kind gives its upgrader ----
    // The scanner's radius in tiles; the service and scan ranges are one tile more.
    virtual float GetUpgradeRange() const = 0;
    virtual int GetUpgradeDuration() const = 0;
    virtual int GetUpgradeScanDelay() const = 0;
    // Only these enter the patient list.
    virtual bool AcceptsUpgradePatient(const CAttackee* pPatient) const = 0;

    CUpgrader& GetUpgrader() { return m_upgrader; }
    const CUpgrader& GetUpgrader() const { return m_upgrader; }

    const IGameHealer* CastToGameHealer() const override { return &m_upgrader; }
    IGameHealer* CastToGameHealer() override { return &m_upgrader; }
    const CHealer* CastToHealer() const override { return &m_upgrader; }
    CHealer* CastToHealer() override { return &m_upgrader; }
    const CUpgrader* CastToUpgrader() const override { return &m_upgrader; }
    CUpgrader* CastToUpgrader() override { return &m_upgrader; }

protected:
    TUnitUpgraderBuilding() : m_upgrader(this) {}
    ~TUnitUpgraderBuilding() override = default;

private:
    class CPart final : public CUpgrader
    {
    public:
        explicit CPart(TUnitUpgraderBuilding* pBuilding) : CUpgrader(pBuilding), m_pBuilding(pBuilding) {}

        float GetHealRange() const override { return m_pBuilding->GetUpgradeRange() + 1.0f; }
        float GetHealAmount() const override { return 0.0f; }
        bool AcceptsPatient(CAttackee* pPatient) const override
        {
            return m_pBuilding->AcceptsUpgradePatient(pPatient);
        }
        int GetUpgradeDuration() const override { return m_pBuilding->GetUpgradeDuration(); }
        bool IsIdle() const override { return CUpgrader::IsIdle() && m_pBuilding->IsInAssetNetwork(); }
        int GetRescanDelay() const override { return m_pBuilding->GetUpgradeScanDelay(); }
        float GetUpgradeScanRange() const override { return GetHealRange(); }
        CTechSummary* GetTechTable() const override
        {
            const CAssetNetwork* pNetwork = m_pBuilding->GetAssetNetwork();
            return pNetwork ? pNetwork->GetTechSummary() : nullptr;
        }
        CTechSource* GetUpgradeSource() const override { return m_pBuilding; }

    private:
        TUnitUpgraderBuilding* m_pBuilding;
    };

    CPart m_upgrader;
};

} // namespace Game

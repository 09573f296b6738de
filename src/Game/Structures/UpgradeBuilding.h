// CUpgradeBuilding: the research buildings of types 50 to 62 (the Kinetic Damage Upgrade to the
// Run-And-Gun Research). Each holds credit of one technology, its own building tech (type + 57):
// an initial amount when it is placed, then one unit every period while it is in an asset
// network, every late period once the grants reach the initial amount. The credit counts for the
// owner's units while the building is powered in its network.
//
//   CBuilding* p = CUpgradeBuilding::Create(SCreateParams(MO_TYPE(50), ti, pPlayer));
//
// Saved form: the research building's; the credit, the grants and the schedule are not saved.
#pragma once

#include "Game/Economy/ResearchBuilding.h"
#include "GameBase/TechSource.h"

namespace Game
{

class CUpgradeBuilding final : public CResearchBuilding
{
public:
    static CUpgradeBuilding* Create(const SCreateParams& params);

    GAME_TECH GetTech() const { return GAME_TECH(int(GetType()) + 57); }
    const CTechSource& GetTechSource() const { return m_techSource; }
    float GetCredit() const;
    int GetGrants() const { return m_cGrants; }
    int GetNextGrantTick() const { return m_tickNextGrant; }
    // The tech source counts in the asset network's tech summary.
    bool IsCreditAttached() const { return m_bInNetwork; }
    // The periodic grant; answers the ticks until the next one.
    int Grant();

    // ---- building ----
    void OnSetTile(CGameTile* pTile, CAssetNetwork* pNetwork, CResearchSite* pSite) override;
    void BeginTransfer() override;
    void EndTransfer() override;
    void OnPowerOn() override;
    void OnPowerOff() override;

    // ---- texts ----
    // "Level:" with the powered buildings of the type on the pipe network.
    void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const override;

    void Destroy() override;
    const CUpgradeBuilding* CastToUpgradeBuilding() const override { return this; }
    CUpgradeBuilding* CastToUpgradeBuilding() override { return this; }

private:
    class CSource final : public CTechSource
    {
    public:
        explicit CSource(CGameObj& owner) : m_owner(owner) {}
        bool GivesFreely(const CTechUser&) const override { return false; }
        CGameObj* GetGameObj() override { return &m_owner; }

    private:
        CGameObj& m_owner;
    };

    CUpgradeBuilding() = default;
    ~CUpgradeBuilding() override = default;
    void AttachCredit();
    void DetachCredit();

    bool m_bInNetwork = false;
    int m_tickNextGrant = -1;
    int m_cGrants = 0;
    CSource m_techSource{*this};
};

} // namespace Game

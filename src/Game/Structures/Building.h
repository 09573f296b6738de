// IGameBuilding, IGameBuildingSink and CBuilding: the base of every building (types 26 to 99). A
// placed building takes over the pipe on each tile it covers (laying it when missing) and shields
// it, joins its owner's asset network on those pipes, binds the research site it stands on and
// is a power consumer of the network. It reports power gained and lost to its owner and its sink,
// can be blacked out by EMP grenades, moves between asset networks when pipe networks join, and on
// destruction releases its site and leaves its cost as resource piles.
//
//   CBuilding* p = CBuilding::Create(SCreateParams(MO_TRACTION_PLANT, ti, pPlayer));
//   p->OnEMPBeginsToInfluenceMe(600);             // unpowered for 600 ticks
//
// A building sees from every tile it covers, its eyes at half its sight height.
// The power, EMP and network changes reach the sink one tick later (simple events 20 and 21).
// Saved form: the structure's; network, power, blackout and site are rebuilt on placement.
#pragma once

#include "Game/Economy/PowerConsumer.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Structures/Structure.h"
#include "Game/World/Vision.h"
#include "base/Smart.h"

namespace Game
{

class CAssetNetwork;
class CBuilding;
class CResearchSite;
class IGameBuilding;

class IGameBuildingSink : public Base::CBackPtrObj
{
public:
    virtual void OnBuildingDestroyed(IGameBuilding*) {}
    virtual void OnBuildingPowerOn(IGameBuilding*) {}
    virtual void OnBuildingPowerOff(IGameBuilding*) {}
    virtual void OnStillUnpowered(IGameBuilding*) {}
    virtual void OnAssetNetworkChanged(IGameBuilding*) {}

protected:
    ~IGameBuildingSink() = default;
};

class IGameBuilding : public virtual IGameStructure
{
public:
    virtual CAssetNetwork* GetAssetNetworkInterface() const = 0;
    virtual bool IsInAssetNetwork() const = 0;
    // In an asset network and powered by it.
    virtual bool IsPoweredInNetwork() const = 0;
    // Null clears it.
    virtual void SetBuildingSink(IGameBuildingSink* pSink) = 0;
    virtual IGameBuildingSink* GetBuildingSink() = 0;
    virtual const IGameBuildingSink* GetBuildingSinkConst() const = 0;

protected:
    ~IGameBuilding() = default;
};

// A mouse-over line: label, explanation, warning flag.
struct SMouseOverLine
{
    Base::CString strLabel;
    Base::CString strText;
    bool bWarning = false;
};

class CBuilding : public CStructure, public CViewer, public virtual IGameBuilding, public CPowerConsumer
{
public:
    // A plain building of the record's type, placed and activated; null for a type outside 26..99.
    // Types with a class of their own (warehouses, factories, towers ...) come from the owner's
    // CreateBuilding: a plain building of such a type lacks their parts (a yard's dock).
    static CBuilding* Create(const SCreateParams& params);
    // The simple-event handlers of the EMP end and the power and network notices (game creation).
    static void InstallEventHandlers();

    // ---- own slots ----
    virtual void SetAssetNetwork(CAssetNetwork* pNetwork);
    virtual void BeginTransfer();
    virtual void EndTransfer();
    virtual void NotifySinkStillUnpowered();
    virtual void NotifySinkNetworkChanged();
    // All three amounts from the asset network, or nothing.
    virtual bool SpendFromAssetNetwork(const SResources& cost);
    virtual void AddToAssetNetwork(const SResources& res);
    virtual void OnPowerOn();
    virtual void OnPowerOff();
    virtual void OnSetTile(CGameTile* pTile, CAssetNetwork* pNetwork, CResearchSite* pSite)
    {
        (void)pTile;
        (void)pNetwork;
        (void)pSite;
    }
    virtual void OnTileChanged(CGameTile* pTileOld) { (void)pTileOld; }

    // ---- life ----
    // Transfer flags cleared, structure initialised, no blackout, then placed and activated.
    void InitBuilding(const SCreateParams& params);
    CAssetNetwork* GetAssetNetwork() const { return m_pAssetNetwork; }
    bool IsTransferring() const { return m_bTransferring; }

    // ---- EMP ----
    // Blacks the building out for the ticks; a running blackout is extended by less than that.
    void OnEMPBeginsToInfluenceMe(int ticks);
    // The scheduled end: acts only at the stored tick (an extended blackout ends later).
    void OnEMPBlackoutOver();
    // 0 without a blackout, the end tick during one, -1 once destroyed.
    int GetEMPBlackoutOver() const { return m_ticksWhenEMPBlackoutOver; }

    // ---- site ----
    STileIndex GetResearchSiteTile() const { return m_tiResearchSite; }
    // The site bound to this building within 5 tiles of the site tile, or null.
    CResearchSite* FindResearchSite() const;

    // ---- texts and scores ----
    void GetPowerStatusLine(SMouseOverLine& line) const;
    float GetCostScore() const override;
    // At least 0.8 of the balance hit points lost for good.
    bool HasLostMostHitPoints() const;

    // ---- IGameBuilding ----
    CAssetNetwork* GetAssetNetworkInterface() const override { return m_pAssetNetwork; }
    bool IsInAssetNetwork() const override { return IsAttachedToPowerSystem(); }
    bool IsPoweredInNetwork() const override { return m_pAssetNetwork && IsPowered(); }
    void SetBuildingSink(IGameBuildingSink* pSink) override
    {
        m_pSink.Clear();
        if (pSink)
            m_pSink.Set(pSink);
    }
    IGameBuildingSink* GetBuildingSink() override { return m_pSink.Get(); }
    const IGameBuildingSink* GetBuildingSinkConst() const override { return m_pSink.Get(); }

    // ---- CPowerConsumer ----
    Base::CString GetPowerConsumerName() const override;
    int GetPowerRequirement() const override;
    int GetPowerPriority() const override;
    bool CanBePowered() const override { return m_ticksWhenEMPBlackoutOver == 0; }
    void OnTurnOnPower() override;
    void OnTurnOffPower() override;

    // ---- viewer ----
    float GetEyeHeight() const override { return 0.5f * GetSightBlockHeight(); }
    void OnVisionPlaced() override;
    bool ReleasesVision(bool bLeaveGhost, STileIndex ti) override;

    // ---- map object ----
    void SetTile(CGameTile* pTile) override;
    void OnIdAssigned() override;
    void Activate() override;
    // Flags, then the building's destruction, then the map object's.
    void Destroy() override;

    const CBuilding* CastToBuilding() const override { return this; }
    CBuilding* CastToBuilding() override { return this; }
    const IGameBuilding* CastToGameBuilding() const override { return this; }
    IGameBuilding* CastToGameBuilding() override { return this; }

protected:
    CBuilding() = default;
    ~CBuilding() override = default;

    // Site released or destroyed, sink told, vision gone, piles left, owner told; once.
    void OnDestroyBuilding();

private:
    void PlaceOnTile(CGameTile* pTile);
    void LeaveTile();
    void ReplotOverOwnHeight(CGameTile* pTile);
    void BindSiteFound(CResearchSite* pSite);
    void OnPowerRestored();
    void OnPowerLost();
    // The layout tiles around the tile (not the tile itself), on the map.
    void GetExtensionTilesAround(STileIndex ti, Base::TStack<STileIndex>& aTiles) const;

    CAssetNetwork* m_pAssetNetwork = nullptr;
    bool m_bTransferring = false;
    bool m_bPoweredBeforeTransfer = false;
    int m_ticksWhenEMPBlackoutOver = 0;
    STileIndex m_tiResearchSite;
    Base::TBackPtr<IGameBuildingSink> m_pSink;
};

} // namespace Game

// CAssetNetwork: one player's share of one pipe network. The player's buildings on those pipes
// pool their resources in one store (its capacity from the network's storage buildings) and
// their power in one power system fed by the player's plants there; a surplus goes to the team's
// pool on the pipe network. The pipe network makes it on first use for the player and destroys,
// merges and splits it as pipes are laid and removed; the player lists it while it lives.
//
//   CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
//   if (pNet->SpendResources(SResources(20, 0, 0))) ...      // all or nothing
//
// Resources added in a tick fire the network's resource listeners on the next tick (OnPreTick,
// in the order the networks first received resources). Ids count from 1 in every game; the
// traces of creation, adds, merges and destruction are game state.
//
// Stage data (SaveAll / LoadAll), after the last player block: per network a bit 1, the store's
// amounts (SResources stream form), then up to four tiles of member buildings (storage buildings
// first), each a bit 1 and the tile index, ended by a bit 0; a bit 0 ends the block. A load gives
// the amounts to the network of the first saved tile that holds a building in a network.
#pragma once

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/PowerSystem.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Players/PlayerAssetNetwork.h"
#include "Game/World/MapObjType.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameTech.h"
#include "base/List.h"
#include "base/Stack.h"

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

class CBuilding;
class CPipeNetwork;
class CResearchBuilding;
class CTechSummary;
class CTechUser;
class IGamePlayer;

class CAssetNetwork final : public CGameObj, public IPlayerAssetNetwork, public CPowerSystemSink
{
public:
    // Registers with the pipe network and the owner; the AI sink hears of it.
    static CAssetNetwork* Create(IGamePlayer* pOwner, CPipeNetwork* pPipeNetwork);
    // Game creation: no network may be left; ids start again at 1.
    static void OnGameCreated();
    // The per-tick service: fires the networks that received resources since the last tick.
    static void OnPreTick();
    static void SaveAll(Base::CDualOutBuffer& out);
    // False when the block is broken (its bits or bytes run out).
    static bool LoadAll(Base::CDualInBuffer& in);
    // Every live network, in creation order.
    static const Base::TList<CAssetNetwork>& GetAll();

    int GetId() const { return m_id; }
    IGamePlayer* GetOwner() const { return m_pOwner; }
    IGamePlayer* GetPlayer() const { return m_pOwner; }
    CPipeNetwork* GetPipeNetwork() const { return m_pPipeNetwork; }
    CPowerSystem& GetPowerSystem() { return m_power; }
    const CPowerSystem& GetPowerSystem() const { return m_power; }
    // "AssetNetwork %d".
    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    // Flags the network for deletion and runs OnDestroy.
    void Destroy() override;

    // ---- power (what the owner's statistics read) ----
    int GetPowerMax() const override { return m_power.GetPowerMax(); }
    int GetPowerAvail() const { return m_power.GetPowerAvail(); }
    int GetPowerRequested() const override { return m_power.GetPowerRequested(); }
    // What the owner's team pool takes from this network's surplus, and what the owner's waiting
    // buildings draw from teammates.
    int GetPowerShared() const override;
    int GetPowerLeeched() const override;
    int GetLastReportedPowerAvail() const { return m_powerLastReported; }
    void AddPowerMax(int n) { m_power.AddPowerMax(n); }
    void RemovePowerMax(int n) { m_power.RemovePowerMax(n); }

    // ---- buildings ----
    void AddBuilding(CBuilding* pBuilding);
    void RemoveBuilding(CBuilding* pBuilding);
    // The building joins the network's power (add, when it may be powered now) or leaves it.
    void UpdateBuildingPower(CBuilding* pBuilding, bool bAdd);
    void SetBuildingPowered(CBuilding* pBuilding, bool bPowered) { UpdateBuildingPower(pBuilding, bPowered); }
    const Base::TList<CBuilding>& GetBuildings() const { return m_aBuildings; }
    const Base::TList<CBuilding>& GetWarehouses() const { return m_aWarehouses; }
    // The powered count of the type (26 .. 99) goes up or down.
    void AddPoweredBuildingOfType(MO_TYPE type);
    void RemovePoweredBuildingOfType(MO_TYPE type);
    // The buildings of a building type here; with bTeammates also those of the networks the
    // owner's teammates have on the same pipe network (never the owner's other networks).
    int CountPoweredBuildingsOfType(MO_TYPE type, bool bTeammates) const;
    int CountBuildingsOfType(MO_TYPE type, bool bTeammates) const;
    // The buildings, resources and listeners of the owner's other network move here (pipe
    // networks joining); the other keeps nothing.
    void MergeFrom(CAssetNetwork* pOld);

    // ---- resources ----
    CResourceStore& GetStore() { return m_store; }
    const CResourceStore& GetStore() const { return m_store; }
    CResourceStore& GetResources() { return m_store; }
    int GetResourceAmount(RES_TYPE type) const { return m_store.GetAmount(type); }
    int GetCapacity() const { return m_store.nCapacity; }
    int GetSpaceLeft() const { return m_store.nSpaceLeft; }
    // The amount taken (0 .. 100000 asked; anything else is traced and taken as 0).
    int AddResource(RES_TYPE type, int nAmount);
    int AddGrunk(int n) { return AddResource(RES_GRUNK, n); }
    int AddGas(int n) { return AddResource(RES_GAS, n); }
    int AddPeople(int n) { return AddResource(RES_PEOPLE, n); }
    // Gas, people, then grunk.
    void AddResources(const SResources& res);
    // Counted as gathered in the owner's statistics once the game has started.
    int AddGatheredResource(RES_TYPE type, int nAmount);
    void AddGatheredResources(const SResources& res);
    // Taken off the owner's spent statistics.
    int RefundResource(RES_TYPE type, int nAmount);
    void RefundResources(const SResources& res);
    void AddCapacity(int n) { m_store.AddCapacity(n); }
    // Moves what the other network takes; true when the whole amount moved.
    bool TransferResource(CAssetNetwork* pOther, RES_TYPE type, int& nAmount);
    // All or nothing (each amount 0 .. 99999); a shortfall goes to the owner's listeners.
    bool SpendResources(const SResources& res);
    bool SpendGrunk(int n);
    bool SpendPeople(int n);
    bool SpendGas(int n);
    bool SpendGrunkAndPeople(int nGrunk, int nPeople);
    bool SpendGrunkAndGas(int nGrunk, int nGas);
    // Up to the amounts into a carrier's store; only what it took is spent. True when the stored
    // amounts covered both requests and the carrier took them all.
    bool TakeGrunkAndPeople(CResourceStore& dest, int nGrunk, int nPeople);
    // A storage building's capacity joins the store, with its initial amounts when given.
    void AddWarehouse(CBuilding* pBuilding, int nCapacity, const SResources* pInitial);
    // Its capacity leaves; with bForce, or when no capacity would remain, its share is lost.
    void RemoveWarehouse(CBuilding* pBuilding, int nCapacity, bool bForce, SResources* pLost);

    // ---- techs: the owner's team summary on the pipe network ----
    bool HasTechSummary() const;
    // Made on demand.
    CTechSummary* GetTechSummary() const;
    // The summary, or a shared empty one when none was made; null off a pipe network.
    const CTechSummary* GetTechSummaryOrEmpty() const;
    float GetHighestTechLevelAvailable(GAME_TECH tech) const;
    // Member buildings that use techs, in the order they joined.
    const Base::TList<CTechUser>& GetTechUsers() const { return m_aTechUsers; }
    // A research building's credits join the team's summary when it has a specialty (always in
    // football), and the team's techs here are refreshed.
    void RegisterResearchTech(CResearchBuilding* pBuilding);
    void UnregisterResearchTech(CResearchBuilding* pBuilding);
    // The same without the specialty test.
    void RegisterTechSource(CResearchBuilding* pBuilding);
    void UnregisterTechSource(CResearchBuilding* pBuilding);

    // ---- listeners: purchases, site plans and yards ----
    // A yard (bPipe: a pipe yard) or a timed purchase waiting for resources; false when it
    // listens already. Resources added fire every listener that is not going, on the next tick.
    bool AddResourceListener(CAssetNetworkSink* pSink, bool bPipe);
    bool RemoveResourceListener(CAssetNetworkSink* pSink);
    bool HasResourceListener(const CAssetNetworkSink* pSink) const;
    // A site plan waiting for a building.
    bool AddSitePlanListener(CAssetNetworkSink* pSink);
    bool RemoveSitePlanListener(CAssetNetworkSink* pSink);
    // Storage-full and storage-nearly-full listeners, and low-power listeners. A merge carries
    // them into the network merged into; a network that goes lets them go.
    void AddLowStorageListener(CAssetNetworkSink* pSink) { m_aLowStorageListeners.Add(pSink); }
    bool RemoveLowStorageListener(CAssetNetworkSink* pSink);
    void AddLowPowerListener(CAssetNetworkSink* pSink) { m_aLowPowerListeners.Add(pSink); }
    bool RemoveLowPowerListener(CAssetNetworkSink* pSink);
    // Whether anything gives the store capacity.
    bool HasStorageProviders() const { return m_store.nCapacity > 0; }
    // The primary resource the listeners here still need.
    int GetResourceDemand() const;
    // The network is merged into another: the listeners move there.
    void MoveListenersTo(CAssetNetwork* pInto);
    // A network that goes lets its listeners go first.
    void FlagForDeletion() override;

    // ---- CPowerSystemSink ----
    void OnPowerConsumerPowered(CPowerConsumer* pConsumer) override;
    void OnPowerConsumerUnpowered(CPowerConsumer* pConsumer, bool bMoved) override;
    void OnPowerChanged() override;

    // Whether the network received resources since the last tick.
    bool IsChangedThisTick() const;

private:
    CAssetNetwork(IGamePlayer* pOwner, CPipeNetwork* pPipeNetwork);
    ~CAssetNetwork() override;
    void OnDestroy();
    int OwnPoweredCount(MO_TYPE type) const;
    int OwnCount(MO_TYPE type) const;
    bool SpendChecked(const SResources& res);
    void FireAddResources();
    void FireStorageFull();
    void FireStorageNearlyFull();
    void FireLowPower();
    void FireBuildingAdded(CBuilding* pBuilding);
    void NotifyDocksSpaceAvailable();
    void NoteChanged();
    void ReleaseListeners();

    IGamePlayer* m_pOwner;
    CPipeNetwork* m_pPipeNetwork;
    Base::TList<CBuilding> m_aWarehouses;
    CResourceStore m_store;
    Base::TList<CBuilding> m_aBuildings;
    Base::TList<CTechUser> m_aTechUsers;
    int m_acBuildings[MO_BUILDING_END - MO_BUILDING_START + 1] = {};
    int m_acPowered[MO_BUILDING_END - MO_BUILDING_START + 1] = {};
    int m_id = 0;
    CPowerSystem m_power;
    int m_powerLastReported = 0;
    bool m_bDestroyed = false;
    struct SResourceListener
    {
        CAssetNetworkSink* pSink;
        bool bPipe;
        // For traces: the listener's description and the tick it registered.
        Base::CString strName;
    };
    Base::TStack<SResourceListener> m_aResourceListeners;
    Base::TStack<CAssetNetworkSink*> m_aSitePlanListeners;
    Base::TStack<CAssetNetworkSink*> m_aLowStorageListeners;
    Base::TStack<CAssetNetworkSink*> m_aLowPowerListeners;
};

} // namespace Game

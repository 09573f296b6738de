// CAssetNetwork: a player's pooled resources and buildings over one pipe network, with the power
// system of those buildings. The pipe network makes it on first use for the player
// (IGamePipeNetwork::GetOrCreateAssetNetwork) and the player lists it among its networks.
//
//   CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
//   if (pNet->SpendResources(SResources(20, 0, 0))) ...      // all or nothing
//
// Stand-in: storage (warehouses adding capacity) and the tech summary arrive with Economy II;
// until then the store has no capacity of its own.
#pragma once

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/PowerSystem.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Players/PlayerAssetNetwork.h"
#include "Game/World/MapObjType.h"
#include "GameBase/GameObj.h"
#include "base/List.h"
#include "base/Stack.h"

namespace Game
{

class CBuilding;
class CPipeNetwork;
class IGamePlayer;

class CAssetNetwork final : public CGameObj, public IPlayerAssetNetwork
{
public:
    CAssetNetwork(CPipeNetwork* pPipeNetwork, IGamePlayer* pOwner);

    IGamePlayer* GetOwner() const { return m_pOwner; }
    CPipeNetwork* GetPipeNetwork() const { return m_pPipeNetwork; }
    void SetPipeNetwork(CPipeNetwork* pPipeNetwork) { m_pPipeNetwork = pPipeNetwork; }
    CPowerSystem& GetPowerSystem() { return m_power; }
    // ---- what the owner's statistics read ----
    int GetPowerMax() const override { return m_power.GetPowerMax(); }
    int GetPowerRequested() const override { return m_power.GetPowerRequested(); }
    int GetPowerLeeched() const override { return m_power.GetPowerLeeched(); }
    int GetPowerShared() const override { return m_power.GetPowerShared(); }
    CResourceStore& GetStore() { return m_store; }
    const CResourceStore& GetStore() const { return m_store; }
    Base::CString GetDescription() const override { return m_power.GetName(); }

    // ---- buildings ----
    // Joins the building and its power consumer.
    void AddBuilding(CBuilding* pBuilding);
    void RemoveBuilding(CBuilding* pBuilding);
    void SetBuildingPowered(CBuilding* pBuilding, bool bPowered);
    const Base::TList<CBuilding>& GetBuildings() const { return m_aBuildings; }
    void AddPoweredBuildingOfType(MO_TYPE type);
    void RemovePoweredBuildingOfType(MO_TYPE type);
    // The buildings of a building type here; with bTeammates also those of the teammates' networks
    // on the same pipe network.
    int CountPoweredBuildingsOfType(MO_TYPE type, bool bTeammates) const;
    int CountBuildingsOfType(MO_TYPE type, bool bTeammates) const;

    // ---- resources ----
    // All three amounts (each 0 .. 99999) or nothing.
    bool SpendResources(const SResources& res);
    bool SpendGrunk(int nAmount);
    void AddResources(const SResources& res);
    // The amount added, at most the space left.
    int AddResource(RES_TYPE type, int nAmount);

    // The pipe network went: the network keeps its buildings but belongs to no pipes.
    void OnPipeNetworkGone();

    // ---- what site plans and yards call ----
    // Moves into the store what the network has, up to the primary resource and people asked
    // for; true when it had both in full.
    bool TakeResourcesInto(CResourceStore& store, int nGrunk, int nPeople);
    // A yard (bPipe: a pipe yard) or a timed purchase waiting for resources; false when it
    // listens already. Resources added tell every listener that is not going.
    bool AddResourceListener(CAssetNetworkSink* pSink, bool bPipe);
    bool RemoveResourceListener(CAssetNetworkSink* pSink);
    bool HasResourceListener(const CAssetNetworkSink* pSink) const;
    // A site plan waiting for a building.
    bool AddSitePlanListener(CAssetNetworkSink* pSink);
    bool RemoveSitePlanListener(CAssetNetworkSink* pSink);
    // The first building type the type requires that this network (with its teammates' on the
    // same pipes) lacks; MO_UNKNOWN when none is missing.
    // Stand-in: the player's availability (Economy II) asks for powered buildings and techs too.
    MO_TYPE GetMissingRequirement(MO_TYPE type) const;
    // The storage providers: nothing adds capacity to the store until the warehouses exist.
    // Stand-in: Economy II keeps the table of warehouses; until then the store's capacity tells.
    bool HasStorageProviders() const { return m_store.nCapacity > 0; }
    // The primary resource the listeners here still need.
    int GetResourceDemand() const;
    // Pipe networks merged: the listeners move to the network this one is merged into.
    void MoveListenersTo(CAssetNetwork* pInto);
    // A network that goes lets its listeners go first.
    void FlagForDeletion() override;

private:
    ~CAssetNetwork() override;
    int OwnPoweredCount(MO_TYPE type) const;
    int OwnCount(MO_TYPE type) const;

    CPipeNetwork* m_pPipeNetwork;
    IGamePlayer* m_pOwner;
    CPowerSystem m_power;
    CResourceStore m_store;
    Base::TList<CBuilding> m_aBuildings;
    // ---- what site plans and yards call ----
    void NotifyBuildingAdded(CBuilding* pBuilding);
    void NotifyResourcesAdded();
    void ReleaseListeners();
    struct SResourceListener
    {
        CAssetNetworkSink* pSink;
        bool bPipe;
    };
    Base::TStack<SResourceListener> m_aResourceListeners;
    Base::TStack<CAssetNetworkSink*> m_aSitePlanListeners;
    int m_acPowered[MO_STRUCTURE_END - MO_BUILDING_START + 1] = {};
};

} // namespace Game

// CAssetNetwork: a player's pooled resources and buildings over one pipe network, with the power
// system of those buildings. The pipe network makes it on first use for the player
// (IGamePipeNetwork::GetOrCreateAssetNetwork) and the player lists it among its networks.
//
//   CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
//   if (pNet->SpendResources(SResources(20, 0, 0))) ...      // all or nothing
//
// Stand-in: storage (warehouses adding capacity), the resource and site-plan listeners and the
// tech summary arrive with Economy II; until then the store has no capacity of its own.
#pragma once

#include "Game/Economy/PowerSystem.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Players/PlayerAssetNetwork.h"
#include "Game/World/MapObjType.h"
#include "GameBase/GameObj.h"
#include "base/List.h"

#include <vector>

namespace Game
{

class CAssetNetworkSink;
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

    // ---- sinks: the timed purchases that wait for resources ----
    // Each sink is held once; resources added tell every sink that is not going.
    void AddSink(CAssetNetworkSink* pSink);
    void RemoveSink(CAssetNetworkSink* pSink);
    bool HasSink(const CAssetNetworkSink* pSink) const;

private:
    ~CAssetNetwork() override;
    int OwnPoweredCount(MO_TYPE type) const;
    int OwnCount(MO_TYPE type) const;

    CPipeNetwork* m_pPipeNetwork;
    IGamePlayer* m_pOwner;
    CPowerSystem m_power;
    CResourceStore m_store;
    Base::TList<CBuilding> m_aBuildings;
    int m_acPowered[MO_STRUCTURE_END - MO_BUILDING_START + 1] = {};

    // ---- sinks ----
    void NotifyResourcesAdded();
    std::vector<CAssetNetworkSink*> m_apSinks;
};

} // namespace Game

// IGamePipeNetwork and CPipeNetwork: the pipes linked tile to tile (eight neighbours, and the two
// ends of a warp-gate pair or a tunnel), with one asset network per player and, per team, a power
// pool through which one player's surplus reaches the waiting buildings of teammates.
//
//   CAssetNetwork* pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
//
// A pipe laid beside pipes of several networks merges them into the first neighbour's network
// (its pipes walked in identifier order, its asset networks merged per player in id order). A
// removed pipe splits its network: each part is flood-filled from one of the removed pipe's
// neighbours, the first keeping the network, the others moving with their buildings into new
// networks. The network keeps no list of its pipes.
//
// Per team it keeps a tech summary that pools the techs of the team's research buildings here,
// and listeners hear when the network is merged into another.
#pragma once

#include "Game/Players/TableByPlayer.h"
#include "GameBase/GameObj.h"
#include "base/List.h"
#include "outside/Base/Plotter.h"

#include <map>
#include <vector>

namespace Game
{

class CAssetNetwork;
class CBuilding;
class CPipe;
class CPipeNetwork;
class CPowerSystem;
class CTechSummary;
class IGamePlayer;
class IGameTeam;

// Told when the network it listens to is merged into another.
class IPipeNetworkListener
{
public:
    virtual void OnPipeNetworkMerged(CPipeNetwork* pOld, CPipeNetwork* pNew) = 0;

protected:
    ~IPipeNetworkListener() = default;
};

class IGamePipeNetwork
{
public:
    // The player's asset network here, made on first use.
    virtual CAssetNetwork* GetOrCreateAssetNetwork(IGamePlayer* pPlayer) = 0;
    // The player's asset network here, or null.
    virtual CAssetNetwork* GetAssetNetwork(const IGamePlayer* pPlayer) const = 0;
    // The player has an asset network here, with a storage building and with power when asked.
    virtual bool HasAssetNetwork(const IGamePlayer* pPlayer, bool bWithStorage, bool bWithPower) const = 0;

protected:
    ~IGamePipeNetwork() = default;
};

class CPipeNetwork final : public CGameObj, public IGamePipeNetwork, public Base::IPlotter
{
public:
    static CPipeNetwork* Create();
    // Game creation: numbering starts again at 1.
    static void ResetNumbering();
    // The simple-event handler of the tech refresh (kind 19).
    static void InstallEventHandlers();

    int GetNumber() const { return m_nNumber; }
    int GetId() const { return m_nNumber; }
    Base::CString GetDescription() const override;
    // Flags the network for deletion and runs OnDestroy: its asset networks and pools go.
    void Destroy() override;

    // ---- asset networks ----
    CAssetNetwork* GetOrCreateAssetNetwork(IGamePlayer* pPlayer) override;
    CAssetNetwork* GetAssetNetwork(const IGamePlayer* pPlayer) const override;
    bool HasAssetNetwork(const IGamePlayer* pPlayer, bool bWithStorage, bool bWithPower) const override;
    void AddAssetNetwork(CAssetNetwork* pNetwork);
    void RemoveAssetNetwork(CAssetNetwork* pNetwork);
    // The table by player id; empty cells are null.
    int GetAssetNetworkSlots() const { return m_apAssetNetworks.Slots(); }
    CAssetNetwork* GetAssetNetworkAt(int i) const { return m_apAssetNetworks.At(i); }

    // ---- pipes ----
    // The old network's pipes and asset networks join this one; the old one is destroyed.
    void MergeNetwork(CPipeNetwork* pOld);
    // The pipe at the tile has left the map: the network splits into its parts, or goes.
    void OnPipeRemoved(int x, int y);

    // ---- team technologies ----
    // The team's technologies here are refreshed one tick later (once however often asked).
    void AddTeam(IGameTeam* pTeam);
    // The team's research buildings here give their specialties to themselves, then the team's
    // summary offers its techs to every tech user of the team's asset networks here.
    void RebuildTechSummary(int idTeam);
    bool HasTechSummary(const IGameTeam* pTeam) const;
    // The team's summary, made on demand.
    CTechSummary* GetTechSummary(const IGameTeam* pTeam);
    // The team's summary, or one shared empty summary when it has none.
    const CTechSummary* GetTechSummaryOrEmpty(const IGameTeam* pTeam) const;

    // ---- listeners ----
    // The cell the listener takes: the first free one after the last handed out, wrapping.
    int AddPipeNetworkListener(IPipeNetworkListener* pListener);
    bool RemovePipeNetworkListener(IPipeNetworkListener* pListener);

    // ---- team pools ----
    void AdjustTeamPower(IGameTeam* pTeam, int nAmount);
    void AddToTeamPool(CBuilding* pBuilding);
    void RemoveFromTeamPool(CBuilding* pBuilding);
    // The part of the team pool's use that a contribution covers: the smaller of the two.
    int GetSharedPowerInUse(const IGameTeam* pTeam, int nContribution) const;
    // What the pool powers of the player's buildings.
    int GetLeechedPower(const IGamePlayer* pPlayer) const;
    CPowerSystem* GetTeamPowerSystem(const IGameTeam* pTeam) const;

    // ---- the flood fill's client ----
    bool PlotPoint(const Base::TVector2D<int>& pt) override;
    bool IsBlocked(const Base::TVector2D<int>& pt) override;

private:
    // Tiles marked during one operation. Only the tiles marked are unmarked after it, so a split
    // that floods a few pipes does not clear a mark for every tile of the map.
    class CTileMarks
    {
    public:
        // Every tile of the map unmarked; the last operation should have cleared its marks.
        void Begin(int cTiles);
        bool IsMarked(int iTile) const { return m_abMarked[size_t(iTile)]; }
        void Mark(int iTile)
        {
            m_abMarked[size_t(iTile)] = true;
            m_aiMarked.push_back(iTile);
        }
        void ClearMarks();

    private:
        std::vector<bool> m_abMarked;
        std::vector<int> m_aiMarked;
    };

    CPipeNetwork() = default;
    ~CPipeNetwork() override = default;
    void OnDestroy();
    CPowerSystem* GetOrCreateTeamPowerSystem(int idTeam);
    void Rebuild(CPipe* pPipe);
    void FillFrom(CPipe* pPipe);
    void MoveBuildingOn(CPipe* pPipe);
    void AddTouched(CPipeNetwork* pNetwork);
    void AddTeamsToTouchedNetworks();

    int m_nNumber = 0;
    // A destroyed player's asset network here goes with it.
    static void DropAssetNetwork(CAssetNetwork* pNetwork);
    TTableByPlayer<CAssetNetwork> m_apAssetNetworks{&DropAssetNetwork};
    std::map<int, CPowerSystem*> m_mapTeamPools;
    std::map<int, CTechSummary*> m_mapTechSummaries; // by team id
    // The summary asked for last and its team: the questions come in runs about one team.
    int m_idLastSummaryTeam = 0;
    CTechSummary* m_pLastSummary = nullptr;
    std::vector<IPipeNetworkListener*> m_apListeners;
    int m_iLastListenerCell = -1;
    Base::TList<IGameTeam> m_aTeamsPending;
    // The state of one split, empty between operations.
    CTileMarks m_visited;
    CPipeNetwork* m_pSplitTarget = nullptr;
    Base::TList<CPipe> m_aPending;
    Base::TList<CBuilding> m_aMoved;
    Base::TList<CPipeNetwork> m_aTouched;
};

} // namespace Game

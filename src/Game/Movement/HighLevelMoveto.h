// The high-level move-to manager: region maps (Util shortest-path managers) that long moves
// follow as waypoints, one per kind of mover: the neutral slave's default map, the airborne map,
// the map that ignores walls, one per team and one per player that some warp gate excludes.
//
// Region maps are rebuilt whole. A gate rebuilds at once, as do warp-gate links; roads, walls and
// scenery add a change weight that a trigger every 1000 ticks compares with a threshold by map
// size (150, 200, 250), raising a weight below it by a tenth so that any change rebuilds in time.
// A wall also marks the maps that walls block (default, team, player) stale: they are carved
// again, in place, before the next path query asks for one, so a wall line finished in one tick
// costs one carving, and every client carves at the same point of the simulation. A road laid on
// steep ground (or taken off it) changes whether ground movers pass the tile, so it marks the same
// maps stale, and the map without walls too.
#pragma once

#include "Game/Players/TableByPlayer.h"
#include "GameBase/TimeLine.h"
#include "outside/Util/RegionMap.h"

#include <map>

namespace Game
{

class CMapObj;
class CUnit;
class IGamePlayer;
class IGameTeam;

class IHighLevelMovetoManager
{
public:
    virtual void Destroy() = 0;
    virtual void OnStructureAdded(CMapObj* pObj) = 0;
    virtual void OnStructureRemoved(CMapObj* pObj, bool bIgnored) = 0;
    virtual void OnWarpGatesLinked(CMapObj* pGateA, CMapObj* pGateB) = 0;
    virtual void OnWarpGateOrdered(CMapObj* pGate, IGamePlayer* pPlayer) = 0;
    // A tile became steep for ground movers or stopped being so (a road on steep ground).
    virtual void OnSteepnessChanged() = 0;
    virtual Util::IShortestPathManager* GetShortestPathManager(const CUnit* pUnit) = 0;
    virtual Util::IShortestPathManager* GetShortestPathManagerForPlayer(const IGamePlayer* pPlayer) = 0;

protected:
    ~IHighLevelMovetoManager() = default;
};

// Between game creation and game start: does nothing and answers null.
IHighLevelMovetoManager* CreateStandByMovetoManager();

class CHighLevelMovetoManager final : public IHighLevelMovetoManager, public ITriggerable
{
public:
    // Carves the default map and runs the first trigger at once.
    static CHighLevelMovetoManager* Create();

    void Destroy() override;
    void OnStructureAdded(CMapObj* pObj) override;
    void OnStructureRemoved(CMapObj* pObj, bool bIgnored) override;
    void OnWarpGatesLinked(CMapObj* pGateA, CMapObj* pGateB) override;
    void OnWarpGateOrdered(CMapObj* pGate, IGamePlayer* pPlayer) override;
    // The ground maps (the walls' maps and the one without walls) are carved again before their
    // next use.
    void OnSteepnessChanged() override
    {
        m_bWallMapsStale = true;
        m_bSansWallsStale = true;
    }
    Util::IShortestPathManager* GetShortestPathManager(const CUnit* pUnit) override;
    Util::IShortestPathManager* GetShortestPathManagerForPlayer(const IGamePlayer* pPlayer) override;

    void OnTriggered() override;
    // The wall-change hook: the maps walls block are carved again before their next use.
    void OnWallsChanged() { m_bWallMapsStale = true; }
    bool AreWallMapsStale() const { return m_bWallMapsStale; }

    void OnTimeLineDestroyed() override {}
    void OnSaveTimeLine(Base::COutStream&) override {}
    Base::CString GetDescription() const override { return Base::CString(u"High Level Pathing System"); }

    // Rebuilds every map but the given team's (all of them for null).
    void RebuildTables(const IGameTeam* pTeam);
    int GetChangeWeight() const { return m_nChangeWeight; }
    Util::IShortestPathManager* GetDefaultManager() const { return m_pDefault; }
    Util::IShortestPathManager* GetSansWallsManager();
    // The weight a placed or removed object adds (the gate rule aside).
    int CalcChangeWeight(const CMapObj* pObj, bool bAdded) const;
    static int GetRebuildThreshold();

private:
    CHighLevelMovetoManager() = default;
    ~CHighLevelMovetoManager();
    void AddChange(CMapObj* pObj, bool bAdded);
    void ResetDefaultHighLevelMoveTo();
    void RecarveWallMaps();

    int m_nChangeWeight = 0;
    bool m_bWallMapsStale = false;
    bool m_bSansWallsStale = false;
    Util::IShortestPathManager* m_pDefault = nullptr;
    Util::IShortestPathManager* m_pAirborne = nullptr;
    Util::IShortestPathManager* m_pSansWalls = nullptr;
    // Keyed by identifier; ordered maps so that rebuilds run in the same order on every client.
    std::map<int, Util::IShortestPathManager*> m_aTeams;
    // By player id; a destroyed player's map is released with it.
    static void ReleasePlayerManager(Util::IShortestPathManager* pManager);
    TTableByPlayer<Util::IShortestPathManager> m_aPlayers{&ReleasePlayerManager};
};

// Makes a region map for the reference mover (null: the neutral slave) with the map's sink and
// carves it.
Util::IShortestPathManager* MakeCarvedManager(CMapObj* pReference);
// The map carved without walls and structures, made on first use.
Util::IShortestPathManager* GetShortestPathManager_SansWalls();

} // namespace Game

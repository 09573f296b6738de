// CPeonImpl: the worker part of a unit that gathers and builds (the Dump Truck, the Thrall). The
// peon owns the unit's cargo, the yards and site plans it was asked to build, a cached unload dock
// and an idle timer. The unit's orders arrive as calls on it and become tasks on the unit's
// worker: the transfer tasks (harvest 17, unload 18, PeonTransferTasks.h) and the building tasks
// (19 to 23, PeonBuildTasks.h). Its searches (PeonSearch.cpp) weigh route length against danger.
//
//   CPeonImpl* pPeon = pUnitEx->GetPeonImpl();
//   pPeon->HarvestAt(ti, true);          // the nearest pile around the tile, then unload, again
//   pPeon->SetIdleTimer(3000);           // only the latest setting fires
//
// Save record: with a cargo store, the grunk and then the people carried, each a compact
// integer; gas and everything else is rebuilt (the tasks save themselves with the worker).
// Texts for the player go to the interactive player only; traces go to channel 4 at level 3 and
// enter the game-state checksum.
#pragma once

#include "Game/Economy/Peon.h"
#include "Game/Economy/ResourceStore.h"
#include "GameBase/GameObj.h"
#include "GameBase/Worker.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Util
{
class IShortestPathManager;
}

namespace Game
{

class CConvertHutTask;

class CAttacker;
class CConstructionYard;
class CDock;
class CStructure;
class CUnitEx;
class IOrder;

// What the front end shows for a working peon.
struct SPeonStatus
{
    float fProgress = 0.0f;
    Base::CString strText;
    int nSubjectType = 0;
};

// The order a peon-carrying unit last began, as the peon needs it once the orders are done.
struct SPeonOrderInfo
{
    int nType = -1;
    STileIndex ti;   // the harvest or recruit order's tile
    int idTarget = 0; // the unload dock, the yard or the plan
};

class CPeonImpl final : public CGameObj, public IPeon
{
public:
    // The unit's cargo is made from its design's cargo space (none for 0); the idle timer is
    // armed with 3000 ticks unless the game runs in debug mode.
    explicit CPeonImpl(CUnitEx* pUnit);

    // Fixed figures of the peon's rules.
    static constexpr int c_ticksFleeWindow = 1080000;
    static constexpr int c_ticksIdleAfterOrders = 3500;
    static constexpr int c_ticksIdleAtStart = 3000;
    static constexpr int c_ticksIdleAutoWork = 1000;
    static constexpr int c_ticksKeepCachedDock = 6000;

    // ---- IGamePeon: the unit's order builders ----
    void OrderHarvest(STileIndex ti, bool bReplace) override;
    void OrderRecruit(STileIndex ti, bool bReplace) override;
    void OrderUnload(IGameMapObj* pObj, int nResType, bool bReplace) override;
    void OrderBuildSitePlan(IGameMapObj* pSitePlan, bool bReplace) override;
    void OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bOption, bool bReplace) override;
    void OrderBuildYard(IGameMapObj* pYard, bool bReplace) override;

    // ---- IPeon: the notices of docks, plans and yards (see Peon.h) ----
    CUnit* GetUnit() const override;
    IGamePlayer* GetPlayer() const override;
    // The resource of the transfer the peon waits for, RES_UNKNOWN when it waits for none.
    RES_TYPE GetCarriedResourceType() const override;
    void OnDockingStationAvailable(CDock* pDock) override { OnDockAvailable(pDock); }
    void OnDockRemoved(CDock* pDock) override;
    bool AcceptSitePlan(CSitePlan* pPlan) override { return AddSitePlan(pPlan); }
    void OnSitePlanLost(CSitePlan* pPlan) override { RemoveSitePlan(pPlan); }
    void OnSitePlanPlaced(CSitePlan*) override {}
    void OnSitePlanDestroyed(CSitePlan* pPlan) override { RemoveSitePlan(pPlan); }
    void OnYardCreated(CConstructionYard* pYard) override { AddYard(pYard); }
    bool OnYardResourcesReady(CConstructionYard* pYard) override { return OnYardChanged(pYard); }
    void OnYardGone(CConstructionYard* pYard, bool, CStructure*) override { RemoveYard(pYard); }
    void OnYardLost(CConstructionYard* pYard) override { RemoveYard(pYard); }
    float GetBuildProgress(const CConstructionYard* pYard) const override;
    CMapObj* GetBuildTarget() const override;
    int GetSteepRoadsLevel() const override { return m_nSteepRoads; }

    // ---- the unit ----
    CUnitEx* GetUnitEx() const { return m_pUnit; }
    CWorker& GetWorker() const;
    int GetUnitId() const;
    bool IsLocal() const;
    // The unit says the text, for the interactive player only.
    void Say(const Base::CString& str) const;
    CResourceStore* GetResourceStore() const { return m_pCargo; }
    IPeonListener* GetListener() const { return m_listener.Get(); }
    void SetListener(IPeonListener* pListener);
    bool IsAlive() const { return m_bAlive != 0; }
    // The worker runs no task and has no current task.
    bool IsIdle() const;
    STileIndex GetWorkTile() const { return m_tiWork; }
    void SetWorkTile(STileIndex ti) { m_tiWork = ti; }
    int GetIdleTimerTick() const { return m_tickIdleTimer; }
    int GetFleeTick() const { return m_tickFlee; }
    bool IsFleeArmed() const { return m_bFleeArmed != 0; }
    void SetFleeArmed(bool b) { m_bFleeArmed = b ? 1 : 0; }
    bool MayFortify() const { return m_bMayFortify != 0; }
    MO_TYPE GetLastBuiltType() const { return m_typeLastBuilt; }
    void SetLastBuiltType(MO_TYPE type) { m_typeLastBuilt = type; }
    CDock* GetCachedDock() const { return m_cachedDock.Get(); }
    CDock* GetHomeDock() const { return m_homeDock.Get(); }
    void ClearCachedDock() { m_cachedDock.Clear(); }
    const Base::TStack<int>& GetYards() const { return m_aYards; }
    const Base::TList<CSitePlan>& GetSitePlans() const { return m_aSitePlans; }

    // ---- orders and idleness ----
    void OnNewOrder(const SPeonOrderInfo& order);
    // The unit's orders ran out; false leaves the peon idle.
    bool OnOrdersDone(const SPeonOrderInfo& order, ITask* pLastTask, bool bAborted);
    void SetIdleTimer(int ticks);
    // The idle timer's simple event: the latest setting looks for work by itself.
    void OnIdleTimer();
    void OnIdle();
    // Drops every yard and plan but the one with the id (0: all) and clears the worker.
    bool ClearWork(int idOmit);
    // The unit flees to the home dock from the first enemy among the threats, once per arming.
    void OnDanger(const Base::TList<CAttacker>& aThreats);
    // The unit leaves the game: the grunk carried is dropped on the tile (one drop: at most 1000).
    void Destroy(STileIndex ti);
    using CGameObj::Destroy;
    void OnTechEffect(int nTech, float fLevel);
    bool IsTechApplicable(int nTech) const;

    // ---- gathering ----
    bool HarvestAt(STileIndex ti, bool bReport);
    bool RecruitAt(STileIndex ti, bool bReport);
    void UnloadAt(int idTarget, bool bSetWorkTile);
    void HarvestPile(CDock* pPile);
    void RecruitAtHut(CDock* pHut);
    void UnloadGrunkAt(CDock* pDock);
    void UnloadPeopleAt(CDock* pDock);
    void ReleaseWorkAndUnload();
    // Unloads what is carried without clearing the tasks; true when anything was ordered.
    bool UnloadCargo();
    // A station of the dock is free: a peon that waits in its line goes on.
    void OnDockAvailable(CDock* pDock);

    // ---- searches (PeonSearch.cpp) ----
    CDock* FindGrunkPile(STileIndex ti) { return FindWork(true, ti); }
    CDock* FindHut(STileIndex ti) { return FindWork(false, ti); }
    // The dock of a pile (bGrunk) or a hut with people to gather from near the tile, or null.
    CDock* FindWork(bool bGrunk, STileIndex tiNear);
    // The dock to unload the resource at; a choice younger than 6000 ticks is kept unless forced.
    CDock* FindUnloadDock(RES_TYPE type, bool bForce);
    // The route length from one tile to the other weighed by danger, or -1 when too long or
    // too dangerous; fDanger receives the danger met.
    float EstimateRoute(STileIndex tiFrom, STileIndex tiTo, float& fDanger, float distMinDanger, float distMax,
                        float fDangerLimit) const;
    bool FindReachableTile(STileIndex& ti) const;
    void AdjustWorkTile(STileIndex& ti, MO_TYPE typeWanted) const;
    // The closest pile (limit 100) or hut with people (limit 150) by path from the tile, or null.
    CDock* FindClosestWork(bool bGrunk, STileIndex tiFrom) const;

    // ---- transfer queries ----
    // The current task when it is a harvest (or an unload) task, else null.
    ITask* GetTransferTask(int nKind) const;
    CDock* GetTransferDock() const;
    int GetHarvestResourceType() const;
    // A waiting unload (with bHarvests also a harvest): its type and dock.
    bool GetWaitingTransfer(RES_TYPE& type, CDock*& pDock, bool bHarvests) const;

    // ---- building (PeonBuildTasks.cpp) ----
    bool AddYard(CConstructionYard* pYard);
    void RemoveYard(CConstructionYard* pYard, bool bClear = false);
    bool AddSitePlan(CSitePlan* pPlan);
    void RemoveSitePlan(CSitePlan* pPlan);
    bool OnYardChanged(CConstructionYard* pYard);
    bool IsYardListed(const CConstructionYard* pYard) const;
    void BuildSitePlan(int idPlan);
    void BuildYard(int idYard);
    void AddYardAndBuild(CConstructionYard* pYard);
    void StartSitePlan(CSitePlan* pPlan);
    void StartYard(CConstructionYard* pYard);
    bool IsYardQueued(const CConstructionYard* pYard) const;
    // Human peons only: a road yard or plan at or next to the tile; true when a yard was started.
    bool BuildNearestRoadWork(STileIndex ti);
    // Picks the next build job; false when there is none.
    bool ReviewBuildPriorities(bool bPipePlans = true);
    // A free yard of the player within 3 tiles is taken up again (a loaded stage's build work).
    bool ResumeYardAround();
    // A conversion of the hut into the type (0: a Flame Tower), a fortification of an armed hut,
    // a conversion into a Generator.
    void ConvertHut(CMapObj* pHut, MO_TYPE type);
    void FortifyHut(CMapObj* pArmedHut);
    void MakeGenerator(CMapObj* pHut);
    // While the worker converts a hut: the task's fortify flag, progress, hut and target type.
    bool GetConvertHutInfo(bool& bFortify, float& fProgress, CMapObj*& pHut, MO_TYPE& type) const;
    void Disassemble(CStructure* pStructure);
    void RepairStructure(CStructure* pStructure);
    // The yard of the current build task (scheduled worker); with bPastHalts also behind a
    // freeze, halt or fear task.
    CConstructionYard* GetBuildTarget(float* pProgress, bool bPastHalts) const;
    bool IsBuilding() const;
    bool IsWorking() const;

    // ---- status ----
    bool GetStatus(SPeonStatus& status) const;

    // ---- save record ----
    void SavePeon(Base::CDualOutBuffer& out) const;
    void LoadPeon(Base::CDualInBuffer& in);

    Base::CString GetDescription() const override;
    // The unit's description, written in place (a peon's build lines trace it at every step).
    void AppendDescription(Base::CTextBuffer& text) const override;

private:
    ~CPeonImpl() override;

    int IndexOfYard(int idYard) const;
    CDock* ClosestWorkFrom(bool bGrunk, STileIndex tiFrom, int cLimit) const;
    void ReleaseYardsExcept(int idOmit);
    void ReleasePlansExcept(int idOmit);
    bool CanTakeWork() const;
    // Step two of the orders' end for the gathering orders; false when OnOrdersDone is to
    // answer false at once (an aborted unload after an unload).
    bool ContinueGathering(const SPeonOrderInfo& order, ITask* pLastTask, bool bAborted);
    // An aborted conversion leaves no pipe plans behind (their grunk stays reserved otherwise).
    void DestroyConversionPipePlans(const CConvertHutTask& convert);
    void MoveOffBlockedTile();
    bool ReviewYards();
    void CollectFreeYardsAround(Base::TList<CConstructionYard>& aYards) const;
    bool ReviewPlans(bool& bStartOver, bool bPipePlans);

    CUnitEx* m_pUnit;
    Base::TStack<int> m_aYards;
    Base::TList<CSitePlan> m_aSitePlans;
    int m_tickIdleTimer = -1;
    MO_TYPE m_typeLastBuilt = MO_UNKNOWN;
    CResourceStore* m_pCargo = nullptr;
    uint8_t m_bAlive = 1;
    uint8_t m_bFleeArmed = 0;
    // Never set here: what grants fortification is the research's business.
    uint8_t m_bMayFortify = 0;
    int m_nSteepRoads = 0;
    Base::TBackPtr<CDock> m_cachedDock;
    Base::TBackPtr<CDock> m_homeDock;
    int m_tickCachedDock = -1;
    int m_tickFlee = -1;
    STileIndex m_tiWork;
    Base::TBackPtr<IPeonListener> m_listener;
};

// The unit stands on or next to a tile the object covers (or the object's own tile).
bool IsNextToObj(const CMapObj* pUnit, CMapObj* pObj);
// The peon converting the hut (a unit within 3 tiles whose conversion task works on it), or null.
CPeonImpl* FindPeonNear(CMapObj* pHut);
// The region map the peon's player moves by; null before the game starts.
Util::IShortestPathManager* GetPeonRegionMap(const CPeonImpl* pPeon);
// The region route's length between the tiles; -1 without a route or a region map.
float GetRegionRouteLength(const CPeonImpl* pPeon, STileIndex tiFrom, STileIndex tiTo);
// The unit's tile and the tile lie in one connected part of the region map (true without one).
bool IsReachableFor(CUnitEx* pUnit, STileIndex ti);
// Registers the loaders of the peon's tasks and the idle timer's simple event (game creation).
void InitPeonModule();

} // namespace Game

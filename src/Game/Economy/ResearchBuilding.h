// IGameResearchBuilding and CResearchBuilding: a building with a queue of paid, timed items run by
// its own worker: the production of a factory's units and the research of technologies.
// CTimedPurchaseTask is the queue's item: it pays its price out of the building's asset network
// (waiting and listening to the network while it is short), waits for power, runs its time and
// refunds the price when it is aborted. CResearchTechTask (order 58) researches one tech.
//
//   CResearchBuilding* p = ...;                 // a kind: InitResearchBuilding, InitBuilding, ...
//   SOrderParams order(COrderType(58), GT_ADVMAT_RESIST_PIERCE, STileIndex(), nullptr);
//   if (p->IsOrderValid(order)) p->SubmitOrder(order.type, order, false);
//   p->CancelQueuedItem(0, false);              // aborts the current item, refunding its price
//
// A completed research makes the tech the building's specialty: the building's tech source holds
// its credits (the initial ones, then one more each production delay while powered) and offers
// them, while the building is powered, to the team's tech summary on its pipe network.
//
// The worker's queue is not saved with the building; a worker that saves its tasks writes a
// timed purchase as its paid bit, then the ticks it has run as an unsigned 16-bit number. The
// building's own record, ahead of the attackee's: the specialty (compressed), a bit for a paid
// current purchase and then its price. A load keeps the specialty and gives the price back.
#pragma once

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Structures/Building.h"
#include "GameBase/OrderType.h"
#include "GameBase/TechSource.h"
#include "GameBase/Worker.h"

namespace Game
{

class CDesign;
class CMiniTechSummary;
class CResearchBuilding;
class CTimedPurchaseTask;
class IGameResearchBuilding;
struct SOrderParams;

// One row of a building's tech production in its mouse-over: "name:", the credit, a help text
// and the progress to the next credit (-1 for none).
struct STechProductionLine
{
    Base::CString strLabel;
    Base::CString strValue;
    Base::CString strHelp;
    float fProgress = -1.0f;
};

// The tech information of one tech: its title and description lines.
struct STechMouseOver
{
    GAME_TECH tech = GT_UNKNOWN;
    Base::TStack<Base::CString> aTitle;
    Base::TStack<Base::CString> aLines;
};

// A front-end or computer-player object that follows one research building.
class IResearchBuildingListener : public Base::CBackPtrObj
{
public:
    virtual void OnResearchBuildingDestroyed(IGameResearchBuilding* pBuilding) = 0;
    // The last argument is always 0.
    virtual void OnResearchComplete(IGameResearchBuilding* pBuilding, GAME_TECH tech, int nUnused) = 0;

protected:
    ~IResearchBuildingListener() = default;
};

// One queued item as the front end sees it: "Build Unit" (24) with its design, or a research
// order with its technology.
struct STaskStatus
{
    COrderType type = COrderType(-1);
    int nParam = 0;
    CDesign* pDesign = nullptr;
};

class IGameResearchBuilding
{
public:
    virtual GAME_TECH GetSpecialty() const = 0;
    // The tech summary of the building's network reports the tech researched.
    virtual bool IsTechResearched(GAME_TECH tech) const = 0;
    // The current item researches the tech (any tech for GT_UNKNOWN).
    virtual bool IsResearching(GAME_TECH tech) const = 0;
    // True while the current item waits for resources; the amounts still missing go to pNeeded.
    virtual bool GetResourcesNeeded(SResources* pNeeded) const = 0;
    virtual int GetTaskCount() const = 0;
    // The items that have a status, in queue order (the current one only with the flag); -1.0.
    virtual float GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const = 0;
    virtual bool GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const = 0;
    // Aborts the n-th cancellable item (from 0); with bFive up to five items of the same design.
    virtual void CancelQueuedItem(int iItem, bool bFive) = 0;
    virtual CResearchBuilding* GetResearchBuilding() = 0;
    // Null clears it.
    virtual void SetListener(IResearchBuildingListener* pListener) = 0;
    virtual IResearchBuildingListener* GetListener() const = 0;

protected:
    ~IGameResearchBuilding() = default;
};

// The worker of a research building: its idle notices and its description are the building's.
class CResearchWorker final : public CWorker
{
public:
    explicit CResearchWorker(CResearchBuilding* pBuilding) : m_pBuilding(pBuilding) {}
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    void OnIdleEnded(ITask* pTask) override;
    int GetMapObjId() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    CResearchBuilding* GetBuilding() const { return m_pBuilding; }

private:
    CResearchBuilding* m_pBuilding;
};

class CResearchBuilding : public CBuilding, public CTechSource, public virtual IGameResearchBuilding
{
public:
    // The map-object event that asks a waiting item to try again.
    static constexpr int c_nWakeUpEvent = 3;

    // A plain research building of the record's type, placed and activated.
    static CResearchBuilding* CreatePlain(const SCreateParams& params);

    // ---- life ----
    // No run started, no specialty, nothing produced, tech not offered, an empty worker; the kind
    // initialises the building after it.
    void InitResearchBuilding(const SCreateParams& params);
    CResearchWorker& GetWorker() { return m_worker; }
    const CResearchWorker& GetWorker() const { return m_worker; }
    // The current item when it is a timed purchase, else null.
    CTimedPurchaseTask* GetCurrentPurchase() const;
    // The tick at which the current purchase began its run; -1 when none did.
    int GetResearchStartTick() const { return m_tiRunStart; }
    void SetResearchStartTick(int tick) { m_tiRunStart = tick; }
    // Posts the wake-up event after the delay.
    void PostWakeUp(int ticksDelay);

    // ---- research ----
    // {58, tech} for each tech of the type's balance list "Research", in list order.
    void GetResearchOrders(Base::TStack<SOrderDef>& aOrders) const;
    // True when the order can be carried out now; each reason against it is appended to the
    // order's text, a line each.
    bool IsOrderValid(SOrderParams& params) const;
    using CBuilding::IsOrderValid;
    // The research is done: the specialty is set, the team's techs refreshed and the listeners told.
    void OnResearchComplete(GAME_TECH tech);
    // The tech of the current research and the part of its run done (-1 while it is not running).
    bool GetCurrentResearch(GAME_TECH& tech, float& fProgress) const;
    int GetNextTechTick() const { return m_tiNextTech; }
    int GetTechsProduced() const { return m_cTechsProduced; }
    bool IsTechOffered() const { return m_bInAssetNetwork_ResearchBuildingTech; }
    // The specialty's next credit: now plus the delay returned. Credits only while powered.
    int ProduceTech();
    // The delay of the next production of the tech: the slower one once the initial credits are
    // all produced.
    int GetProductionDelay(GAME_TECH tech) const;
    // "Researching %s" while a research runs, else empty.
    Base::CString GetResearchingText() const;
    // "Needs " with each positive amount: "%d grunk", "%d gas", "%d people", joined by ", ".
    static Base::CString GetNeedsText(const SResources& needed);
    // The power line, else, while a research waits for resources, what it needs.
    void GetStatusLine(SMouseOverLine& line) const;
    // The researched techs among the building's research orders.
    void FillMiniTechSummary(CMiniTechSummary& summary) const;
    // A row for each credit of a tech produced over time.
    void AppendTechProductionText(Base::TStack<STechProductionLine>& aLines) const;
    // The tech's title and description, where it was researched, then the resistance lines.
    void GetTechMouseOver(STechMouseOver& info) const;

    // ---- own slots ----
    virtual void WithdrawTech();
    virtual void OfferTech();
    // The design of a unit-production item (with its progress, 0..1, when asked), else null.
    virtual CDesign* GetTaskDesign(const ITask* pTask, float* pProgress) const;
    virtual void OnRunStarted() { m_tiRunStart = ITimeLine::s_ticksNow; }
    virtual bool GetTaskStatus(STaskStatus& status, float* pProgress, const ITask* pTask) const;
    // The worker ran out of items, or has one again: the missions' idle triggers.
    virtual void OnWorkerIdle(ITask* pLastTask, bool bAborted);
    void OnWorkerIdleEnded();

    // ---- IGameResearchBuilding ----
    GAME_TECH GetSpecialty() const override { return m_rfSpecialty; }
    bool IsTechResearched(GAME_TECH tech) const override;
    // The summary IsTechResearched reads (null: nothing researched), for a caller asking of many techs.
    const CTechSummary* GetResearchedTechs() const;
    bool IsResearching(GAME_TECH tech) const override;
    bool GetResourcesNeeded(SResources* pNeeded) const override;
    int GetTaskCount() const override { return m_worker.GetTasks().Count(); }
    float GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const override;
    bool GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const override;
    void CancelQueuedItem(int iItem, bool bFive) override;
    CResearchBuilding* GetResearchBuilding() override { return this; }
    void SetListener(IResearchBuildingListener* pListener) override;
    IResearchBuildingListener* GetListener() const override { return m_pListener.Get(); }

    // ---- CTechSource ----
    // The owner's own users take the credits freely.
    bool GivesFreely(const CTechUser& user) const override;
    CGameObj* GetGameObj() override { return this; }

    // ---- building ----
    void SetAssetNetwork(CAssetNetwork* pNetwork) override;
    void BeginTransfer() override;
    void EndTransfer() override;
    void OnPowerOn() override;
    void OnPowerOff() override;
    // Leaving the tile aborts every item while the building still belongs to its network, so
    // paid prices go back there, and takes the credits out of the network's summary.
    void OnSetTile(CGameTile* pTile, CAssetNetwork* pNetwork, CResearchSite* pSite) override;

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool CanSubmitOrder(COrderType type) const override;
    // Order 58 queues a research of its tech; every other order is ignored.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- map object ----
    // The wake-up event restarts a waiting item while the building is powered; other codes are
    // the attackee's.
    void OnGameEvent(int nCode) override;
    bool IsWorkQueued() const override;
    // The missions' idle query: the worker is enabled and has nothing to do.
    bool IsIdle() const override;
    Base::CString GetStatusText() const override { return GetResearchingText(); }
    // The research record, then the attackee's.
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;
    // The research record alone, for kinds that put their own fields between it and the attackee's.
    void SaveResearchState(Base::COutStream& out);
    void LoadResearchState(Base::CInStream& in);
    // Flags, then OnDestroy, then the map object's teardown.
    void Destroy() override;

    const CResearchBuilding* CastToResearchBuilding() const override { return this; }
    CResearchBuilding* CastToResearchBuilding() override { return this; }
    const IGameResearchBuilding* CastToGameResearchBuilding() const override { return this; }
    IGameResearchBuilding* CastToGameResearchBuilding() override { return this; }

protected:
    CResearchBuilding() : m_worker(this) {}
    ~CResearchBuilding() override = default;

    // The research building's part of destruction: the listener told, the building's part, the
    // queue cleared (refunding paid prices) and the credits taken out of the summary.
    void OnDestroy();

private:
    void SetSpecialty(GAME_TECH tech);
    bool IsResearchQueued() const;
    void ScheduleProduction(int ticksDelay);
    void RefreshTeamTechs();
    bool IsFootball() const;

    CResearchWorker m_worker;
    int m_tiRunStart = -1;
    GAME_TECH m_rfSpecialty = GT_UNKNOWN;
    int m_tiNextTech = 0;
    int m_cTechsProduced = 0;
    bool m_bInAssetNetwork_ResearchBuildingTech = false;
    Base::TBackPtr<IResearchBuildingListener> m_pListener;
};

// A paid, timed item of a research building's queue.
class CTimedPurchaseTask : public ITask, public CAssetNetworkSink
{
public:
    CTimedPurchaseTask(int nKind, CBuilding* pBuilding);
    // A saved item: the paid bit and the ticks run (0 when the stream has no 2 bytes left); it
    // runs again from its begin and listens to nothing.
    CTimedPurchaseTask(int nKind, CBuilding* pBuilding, Base::CDualInBuffer& in);

    // ---- own slots ----
    virtual CDesign* GetDesign() const { return nullptr; }
    virtual SResources GetCost() const = 0;
    // Called at each run's start; false stops the begin with nResult (preset to aborted).
    virtual bool OnStartRun(bool bFirst, int& nResult)
    {
        (void)bFirst;
        (void)nResult;
        return true;
    }
    virtual int GetTotalTicks() const = 0;
    // Whether the building can run the item now: powered by default.
    virtual bool CanRunNow() const;

    // ---- ITask ----
    int OnBegin() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;

    // ---- CAssetNetworkSink ----
    void OnNetworkDestroyed(CAssetNetwork* pNetwork) override;
    bool IsSinkDestroyed() const override { return IsFlaggedForDeletion(); }
    void OnResourcesAdded(CAssetNetwork* pNetwork) override;
    void OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew) override;
    bool AddWantedResources(SResources* pTotal) override;
    Base::CString GetDescription() const override { return ITask::GetDescription(); }

    // ---- state ----
    CBuilding* GetBuilding() const { return m_pBuilding; }
    bool IsPaid() const { return m_bPaid; }
    int GetTicksSpent() const { return m_cTicksSpent; }
    bool IsListening() const { return m_pWGListening != nullptr; }
    // The part of the total time run so far, 0..1.
    float GetProgress() const;
    void StartListening(CAssetNetwork* pNetwork);
    void StopListening();

protected:
    ~CTimedPurchaseTask() override;

    // The ticks spent as the record holds them: at most 65535.
    static int ClampTicksSpent(int ticks);

private:
    CResearchBuilding* GetResearchBuilding() const;

    CBuilding* m_pBuilding;
    CAssetNetwork* m_pWGListening = nullptr;
    bool m_bPaid = false;
    int m_tiStarted = -1;
    int m_cTicksSpent = 0;
};

// Order 58: researches one tech at its building.
class CResearchTechTask final : public CTimedPurchaseTask
{
public:
    CResearchTechTask(CResearchBuilding* pBuilding, GAME_TECH tech);

    GAME_TECH GetTech() const { return m_order.tech; }
    // "Research %s at %d": the order's name and the worker's serial number.
    Base::CString GetDescription() const override;
    // "Research %s at %d" with the order's name and the worker's serial (-1 without one), cut at 100.
    void AppendDescription(Base::CTextBuffer& text) const override;
    void OnDone() override;
    SResources GetCost() const override;
    // The research time at the level the network's summary offers now: a resumed research runs
    // the time valid at resumption less the ticks already spent.
    bool OnStartRun(bool bFirst, int& nResult) override;
    int GetTotalTicks() const override { return m_ticksToResearch; }

private:
    CResearchBuilding* m_pResearchBuilding;
    SOrderDef m_order;
    int m_ticksToResearch = -1;
};

} // namespace Game

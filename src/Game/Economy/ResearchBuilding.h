// IGameResearchBuilding and CResearchBuilding: a building with a queue of paid, timed items run by
// its own worker: the production of a factory's units and, once research comes, the research
// of technologies. CTimedPurchaseTask is the queue's item: it pays its price out of the building's
// asset network (waiting and listening to the network while it is short), waits for power, runs
// its time and refunds the price when it is aborted.
//
//   CResearchBuilding* p = ...;                 // a kind: InitResearchBuilding, InitBuilding, ...
//   p->GetWorker().ExecuteLater(pTask);         // starts at once when the queue was empty
//   p->CancelQueuedItem(0, false);              // aborts the current item, refunding its price
//
// The worker's queue is not saved with the building; a worker that saves its tasks writes a
// timed purchase as its paid bit, then the ticks it has run as an unsigned 16-bit number.
// Stand-in: research (the research orders, the tech source and the specialty), the research
// building's own record and its texts of research come with Economy II; until then a research
// building queues only what its kind appends.
#pragma once

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Structures/Building.h"
#include "GameBase/OrderType.h"
#include "GameBase/Worker.h"

namespace Game
{

class CDesign;
class CResearchBuilding;
class CTimedPurchaseTask;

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
    // True while the current item waits for resources; the amounts still missing go to pNeeded.
    virtual bool GetResourcesNeeded(SResources* pNeeded) const = 0;
    virtual int GetTaskCount() const = 0;
    // The items that have a status, in queue order (the current one only with the flag); -1.0.
    virtual float GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const = 0;
    virtual bool GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const = 0;
    // Aborts the n-th cancellable item (from 0); with bFive up to five items of the same design.
    virtual void CancelQueuedItem(int iItem, bool bFive) = 0;
    virtual CResearchBuilding* GetResearchBuilding() = 0;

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
    int GetMapObjId() const override;
    Base::CString GetDescription() const override;
    CResearchBuilding* GetBuilding() const { return m_pBuilding; }

private:
    CResearchBuilding* m_pBuilding;
};

class CResearchBuilding : public CBuilding, public virtual IGameResearchBuilding
{
public:
    // The map-object event that asks a waiting item to try again.
    static constexpr int c_nWakeUpEvent = 3;

    // ---- life ----
    // No run started, an empty worker; the kind initialises the building after it.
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

    // ---- own slots ----
    // The design of a unit-production item (with its progress, 0..1, when asked), else null.
    virtual CDesign* GetTaskDesign(const ITask* pTask, float* pProgress) const;
    virtual bool GetTaskStatus(STaskStatus& status, float* pProgress, const ITask* pTask) const;
    // The worker ran out of items. Stand-in: the missions fire the building's idle trigger (13).
    virtual void OnWorkerIdle(ITask* pLastTask, bool bAborted)
    {
        (void)pLastTask;
        (void)bAborted;
    }

    // ---- IGameResearchBuilding ----
    bool GetResourcesNeeded(SResources* pNeeded) const override;
    int GetTaskCount() const override { return m_worker.GetTasks().Count(); }
    float GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const override;
    bool GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const override;
    void CancelQueuedItem(int iItem, bool bFive) override;
    CResearchBuilding* GetResearchBuilding() override { return this; }

    // ---- building ----
    void SetAssetNetwork(CAssetNetwork* pNetwork) override;
    void OnPowerOn() override;
    void OnPowerOff() override;

    // ---- map object ----
    // The wake-up event restarts a waiting item while the building is powered; other codes are
    // the attackee's.
    void OnGameEvent(int nCode) override;
    bool IsWorkQueued() const override;
    // Flags, then OnDestroy, then the map object's teardown.
    void Destroy() override;

    const CResearchBuilding* CastToResearchBuilding() const override { return this; }
    CResearchBuilding* CastToResearchBuilding() override { return this; }
    const IGameResearchBuilding* CastToGameResearchBuilding() const override { return this; }
    IGameResearchBuilding* CastToGameResearchBuilding() override { return this; }

protected:
    CResearchBuilding() : m_worker(this) {}
    ~CResearchBuilding() override = default;

    // The research building's part of destruction: the building's, then the queue cleared (which
    // refunds paid prices while the building still belongs to its network).
    void OnDestroy();

private:
    CResearchWorker m_worker;
    int m_tiRunStart = -1;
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

} // namespace Game

// IGameFactory and CFactory: the research building that turns designs into units. Queueing a
// design checks that it can be built here and appends one production task (CBuildUnitTask) to
// the factory's worker; each task pays the design's cost, waits for the team's population limit,
// runs the build time and makes the design's units at the exit tile, which then walk to the rally
// tile. A design that costs nothing here becomes the default design, queued again whenever the
// queue runs empty, so free units come continuously.
//
//   CBuilding* p = pPlayer->CreateBuilding(SCreateParams(MO_GARAGE, ti, pPlayer));
//   Base::CString strWhy;
//   if (!p->CastToGameFactory()->QueueUnit(pDesign, &strWhy)) ...   // strWhy says why not
//
// A new factory rallies and flees to the tile 3 rows above it; practice (1.0 on a site with a
// value, else 0.0) grows by 1 / units-to-practise with each unit, and from 1.0 on a design's
// practised build time applies. Saved form: the building's, then the rally order kind as a
// compact integer (-1 as the byte 255), the rally tile and the flee tile, then the attackee's
// record; the queue, the default design and the practice are not saved. A rally order kind
// outside -1..59 is a bad record: the stream is failed with a trace, so the load stops there.
//
// The production task's record (after the kind byte the worker writes): int32 design id, the
// paid bit, uint16 ticks run; a design id that names no design throws "save file invalid FDF7IU".
// Every trace goes to channel 4 at level 3, so it enters the game-state checksum.
#pragma once

#include "Game/Economy/ResearchBuilding.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Game
{

class CDesign;
class CFactory;
class CTechSummary;
class CTeam;
class CUnit;
class IGameFactory;
class IGameUnit;

// The outside object (front end, computer player) that hears one factory's events.
class IGameFactoryListener : public Base::CBackPtrObj
{
public:
    virtual void OnFactoryDestroyed(IGameFactory* /*pFactory*/) {}
    virtual void OnUnitCreated(IGameFactory* /*pFactory*/, IGameUnit* /*pUnit*/) {}
    virtual void OnFactoryIdle(IGameFactory* /*pFactory*/) {}
    virtual void OnUnitQueued(IGameFactory* /*pFactory*/, const CDesign* /*pDesign*/) {}

protected:
    ~IGameFactoryListener() = default;
};

class IGameFactory
{
public:
    // Each reason may be null: then no text is written.
    virtual bool QueueUnit(const CDesign* pDesign, Base::CString* pReason) = 0;
    // The factory type's designs, all of them or those that can be built now.
    virtual void GetBuildableDesigns(Base::TList<CDesign>& aDesigns, bool bAll) = 0;
    virtual bool IsDesignBuildable(const CDesign* pDesign, Base::CString* pReason) const = 0;
    virtual void SetRallyTile(STileIndex ti) = 0;
    virtual void SetFleeTile(STileIndex ti) = 0;
    virtual STileIndex GetRallyTile() const = 0;
    virtual int& GetRallyOrderType() = 0;
    virtual bool IsBuildingUnit() const = 0;
    virtual bool CanBuild(const CDesign* pDesign, Base::CString* pReason) const = 0;
    // The current build and its progress in percent (-1.0 while it waits); false when none.
    virtual bool GetCurrentBuild(CDesign*& pDesign, float& fProgress) const = 0;
    // Replaces the listener; null removes it.
    virtual void SetFactoryListener(IGameFactoryListener* pListener) = 0;
    virtual IGameFactoryListener* GetFactoryListener() = 0;
    virtual const IGameFactoryListener* GetFactoryListener_2() const = 0;

protected:
    ~IGameFactory() = default;
};

class CFactory : public CResearchBuilding, public IGameFactory
{
public:
    // The creator of the plain factory types: research building, building, factory.
    static CBuilding* Create(const SCreateParams& params);
    // Registers the production task's loader (task kind 3).
    static void InitFactoryModule();

    // ---- the team's production slot ----
    // True while the owner's team is below its population limit; otherwise the factory waits on
    // the team's list.
    bool ReserveProduction();
    // The factory leaves its team's waiting list; the team wakes the next waiting factories.
    void ReleaseProduction();
    // The team has room again: a waiting production task begins again.
    void RestartWaitingProduction();

    // ---- life ----
    // Practice, the rally and flee tiles of a new factory (a loaded one keeps its record), and the
    // first design free at the record's type becomes the default and is queued.
    void InitFactory(const SCreateParams& params);

    // ---- own slots ----
    virtual STileIndex GetExitTile() const;
    virtual STileIndex GetFleeTile() const { return m_tiFlee; }
    virtual CUnit* CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, bool& bSendToRally);
    virtual void OnUnitCreated(CUnit* pUnit);
    virtual const char16_t* GetBuildVerbFormat(const CDesign* pDesign) const;

    // ---- state ----
    float GetPractice() const { return m_fPractice; }
    void AddPractice(float f) { m_fPractice += f; }
    const CDesign* GetDefaultDesign() const { return m_pDefaultDesign; }
    int GetStartTime() const { return GetResearchStartTick(); }
    // The tech summary of the factory's asset network, or null.
    const CTechSummary* GetTechSummary() const;
    // The tick the worker triggers next; -1 while it is not scheduled.
    int GetFinishTime() const;
    // The design of the current task when it is a production task, else null.
    const CDesign* GetDesign() const;
    // Queues the default design again unless the factory is going or its owner has lost.
    void RequeueDefaultDesign();
    // The mouse-over line of a waiting build (pop limits, resources needed), then the research
    // building's.
    void GetMouseOverLine(SMouseOverLine& line) const;

    // ---- IGameFactory ----
    bool QueueUnit(const CDesign* pDesign, Base::CString* pReason) override;
    void GetBuildableDesigns(Base::TList<CDesign>& aDesigns, bool bAll) override;
    bool IsDesignBuildable(const CDesign* pDesign, Base::CString* pReason) const override
    {
        return CanBuild(pDesign, pReason);
    }
    void SetRallyTile(STileIndex ti) override;
    void SetFleeTile(STileIndex ti) override;
    STileIndex GetRallyTile() const override { return m_tiRally; }
    int& GetRallyOrderType() override { return m_nRallyOrder; }
    bool IsBuildingUnit() const override;
    bool CanBuild(const CDesign* pDesign, Base::CString* pReason) const override;
    bool GetCurrentBuild(CDesign*& pDesign, float& fProgress) const override;
    void SetFactoryListener(IGameFactoryListener* pListener) override;
    IGameFactoryListener* GetFactoryListener() override { return m_pListener.Get(); }
    const IGameFactoryListener* GetFactoryListener_2() const override { return m_pListener.Get(); }

    // ---- research building ----
    void OnWorkerIdle(ITask* pLastTask, bool bAborted) override;
    void CancelQueuedItem(int iItem, bool bFive) override;

    // ---- orders: "Set Rally Point" (47) and "Set Flee Point" (48) ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;

    // ---- map object ----
    // "%s at %s", with what it produces or waits to produce; written straight into traced lines.
    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    Base::CString GetStatusText() const override;
    void Activate() override;
    void Save(Base::COutStream& out) override;
    void Load(Base::CInStream& in) override;
    // Flags, then OnDestroy, then the map object's teardown.
    void Destroy() override;

    const CFactory* CastToFactory() const override { return this; }
    CFactory* CastToFactory() override { return this; }
    const IGameFactory* CastToGameFactory() const override { return this; }
    IGameFactory* CastToGameFactory() override { return this; }

protected:
    CFactory() = default;
    ~CFactory() override = default;

    // The tech summary CanBuild reads, looked up at the first design that reaches the techs (the
    // look-up makes the team's summary where it is missing).
    struct SBuildTechs
    {
        bool bKnown = false;
        const CTechSummary* pTechs = nullptr;
    };
    // CanBuild, with the summary shared by the designs of one walk (GetBuildableDesigns); a kind
    // of factory with rules of its own gives them here.
    virtual bool CanBuildWith(const CDesign* pDesign, Base::CString* pReason, SBuildTechs& techs) const;

    // The factory's part of destruction: traced, the listener told, the research building's.
    void OnDestroy();

private:
    // Why the current build waits: the population limits or the resources still needed.
    void GetWaitingLine(SMouseOverLine& line) const;
    // The owner's team, or null.
    CTeam* GetCTeam() const;

    STileIndex m_tiRally;
    STileIndex m_tiFlee;
    int m_nRallyOrder = -1;
    const CDesign* m_pDefaultDesign = nullptr;
    Base::TBackPtr<IGameFactoryListener> m_pListener;
    float m_fPractice = 0.0f;
};

} // namespace Game

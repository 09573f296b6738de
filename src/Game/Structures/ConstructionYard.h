// CConstructionYard: where a structure is being built (MO type 25, "Construction Yard"). It covers
// the tiles of the type it becomes, lays pipes under them, gathers the type's cost from the
// asset networks of its pipes (or from peons unloading into it: it is a dock), grows in hit
// points as its builder works (the builder's task drives the work; the yard keeps no timer) and
// on completion gives way to the finished structure with the hit points it reached. Destroyed
// early, it gives back the share of what it gathered that its hit points keep and drops the rest.
//
//   CConstructionYard* pYard = pPlayer->CreateConstructionYard(ti, MO_TYPE(44), pPipe, pPeonUnit);
//   pYard->SetWorkDone(pYard->GetWorkDone() + 10);     // the builder's step
//   pYard->Complete(pPeonUnit);                         // the structure stands; the yard goes
//
// Saved in its owner's structure list: the attackee record, then the type to be, the work done,
// the damage taken and the two flags (needs resources, received resources); the gathered
// resources follow the list in the owner's block.
#pragma once

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResourceStore.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Structure.h"
#include "Game/World/MouseOverRecords.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Game
{

class CConstructionYard;
class CPipe;
class CPlayer;
class IPeon;
struct SStageLoadParams;

// Hears that a yard went: with the finished structure, or null when it did not complete.
class IGameYardSink : public Base::CBackPtrObj
{
public:
    virtual void OnYardGone(CConstructionYard* pYard, CStructure* pStructure) = 0;

protected:
    ~IGameYardSink() = default;
};

class IGameYard
{
public:
    virtual MO_TYPE GetTypeToBe() const = 0;
    virtual int GetWorkDone() const = 0;
    virtual int GetTotalBuildTime() const = 0;

protected:
    ~IGameYard() = default;
};

class CConstructionYard : public CStructure, public CDock, public IGameYard
{
public:
    // A yard of the owner for the type on the tile; null when the tile holds a yard already.
    static CConstructionYard* Create(CPlayer* pOwner, STileIndex ti, MO_TYPE typeToBe, CPipe* pPipe,
                                     IPeon* pBuilder);
    // Rebuilds a yard of the record's player from its stage-data record.
    static CMapObj* CreateFromStage(const SStageLoadParams& params);

    // ---- own slots ----
    virtual CMapObj* GetMapObj() { return this; }
    virtual void SetWorkDone(int ticks) = 0;
    virtual bool IsFreeFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsFreeNonPipeFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsFreeRoadFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsRoadOf(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsFreePipeAt(STileIndex ti) const = 0;
    virtual bool IsPipeAt(STileIndex ti) const = 0;
    virtual bool HasStructure() const = 0;
    virtual IPeon* GetBuilder() const = 0;
    virtual void SetBuilder(IPeon* pPeon) = 0;
    virtual void ReleaseBuilder(bool bDestroyIfIdle) = 0;
    virtual void ReleaseBuilderAndDestroy() = 0;
    // The finished structure, or null when the tile holds the type already or it has no creator.
    virtual CStructure* Complete(CMapObj* pBuilder) = 0;
    // Resources handed over (not by a peon): into the network, else into the yard's store.
    virtual void OnResourcesAdded(const SResources& res) = 0;
    virtual bool NeedsResources() const = 0;
    virtual int GetResourcesStillNeeded(RES_TYPE type) const = 0;
    // "Needs %d grunk", empty when none is needed.
    virtual Base::CString GetNeedsText() const = 0;
    virtual CResourceStore& GetResourceStore() = 0;
    virtual bool HasPipe(const CPipe* pPipe) const = 0;
    virtual void AddPipe(CPipe* pPipe) = 0;
    virtual bool NeedsPipeNetworkResources() const = 0;
    // The yard still gathers its cost from pipe networks: a pipe connected beside it may pay.
    virtual bool IsWaitingForPipe() const = 0;
    // A pipe on the tiles around joined its network: the yard takes it and tries to gather.
    virtual void OnPipeConnected(CPipe* pPipe) = 0;
    // The pipe is being removed: the yard lets it go.
    virtual void OnPipeGoing(const CPipe* pPipe) = 0;
    // The network of the first pipe, for the owner; null without pipes.
    virtual CAssetNetwork* GetAssetNetwork() const = 0;
    virtual void AddBuildingCompleteListener(IGameYardSink* pSink) = 0;
    virtual void RemoveBuildingCompleteListener(IGameYardSink* pSink) = 0;
    virtual void SetYardListener(IGameYardSink* pSink) = 0;
    virtual CPlayer* GetOwnerPlayer() const = 0;
    virtual float GetDamageTaken() const = 0;
    // Stage data: the resources the yard had collected.
    virtual void RestoreResources(const SResources& res) = 0;
    virtual bool HasReceivedResources() const = 0;

    // ---- texts ----
    // While resources are needed, what is missing; otherwise the attackee's status.
    void GetMouseOverLabel(SMouseOverLabel& label) const;
    // The progress of the work on the type to be.
    bool GetMouseOverStatus(SProgressStatus& status) const;

    // ---- casts ----
    CConstructionYard* GetConstructionYard() override { return this; }
    const CConstructionYard* GetConstructionYard() const override { return this; }
    using CStructure::CastToMapObj;

protected:
    CConstructionYard() = default;
    ~CConstructionYard() override = default;
};

} // namespace Game

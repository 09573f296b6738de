// CSitePlan: a player's placeholder on a tile (MO type 2, "SitePlan") for a structure to be.
// A plan for a structure that needs pipes plans pipes under every tile it covers and, with a peon,
// a chain of pipe plans back to the owner's pipes. Once it stands on a pipe whose asset network
// holds what the type requires, the plan turns into a construction yard and goes.
//
//   CSitePlan* p = CreateSitePlan(MO_TYPE(44), false, ti, pPlayer, true, pPeonUnit);
//   if (p) p->TryConvert(pPipe, pPeonUnit);      // peons retry plans that wait
//
// The owner reserves the type's cost while the plan stands (CPlayer::AddStructureCost). A plan is
// saved in its owner's block (tile, type to be, build-now) and made again through CreateSitePlan.
// Refusals are shown to the interactive player only.
#pragma once

#include "Game/Economy/AssetNetwork.h"
#include "Game/World/MapObj.h"
#include "base/Hash.h"
#include "base/Smart.h"

namespace Game
{

class CConstructionYard;
class CPipe;
class CPlayer;
class CSitePlan;
class IGamePeon;
class IGameSitePlan;
class IGameUnit;
class IPeon;

// The outside object that hears what becomes of a plan.
class IGameSitePlanListener : public Base::CBackPtrObj
{
public:
    virtual void OnSitePlanConverted(IGameSitePlan* pPlan, IGameMapObj* pYard) = 0;
    virtual void OnSitePlanDestroyed(IGameSitePlan* pPlan) = 0;

protected:
    ~IGameSitePlanListener() = default;
};

class IGameSitePlan
{
public:
    virtual MO_TYPE GetTypeToBe() const = 0;
    // Drops the old listener, then links the new one (null: none).
    virtual void SetListener(IGameSitePlanListener* pListener) = 0;
    virtual IGameSitePlanListener* GetListener() = 0;
    virtual const IGameSitePlanListener* GetListener() const = 0;

    // The object on the tile that is, or is planned or being built as, the type; null for none.
    static IGameMapObj* IsGameMapObjPlannedOrExisting(MO_TYPE type, STileIndex ti, IGamePlayer* pPlayer,
                                                      IGamePeon* pPeon);

protected:
    ~IGameSitePlan() = default;
};

// Every live site plan.
extern Base::THash<CSitePlan*> g_aSitePlans;

class CSitePlan : public virtual CMapObj, public IGameSitePlan
{
public:
    // The object on the tile that is the type, a yard building it, or a plan for it (roads, walls
    // and pipes of anyone; other types of the player's team or of the peon); null for none.
    static CMapObj* IsPlannedOrExisting(MO_TYPE type, STileIndex ti, IPeon* pPeon, IGamePlayer* pPlayer);
    // False for the types 4, 14, 15, 16, 19, 20, 21 and 25: they stand without pipes.
    static bool NeedsPipeNetwork(MO_TYPE type);
    // False for the types 4, 14 to 16 and 18 to 25: the finished structure stands on no pipes.
    static bool StandsOnPipes(MO_TYPE type);

    // ---- own slots ----
    virtual void Destroy(const char16_t* pszReason) = 0;
    // The yard the plan became, or null while it waits or when it was refused. Without a builder
    // (a pipe joined beside the plan) the plan's own peon builds the yard.
    virtual CConstructionYard* TryConvert(CPipe* pPipe, CMapObj* pBuilder) = 0;
    virtual bool NeedsPipeNetwork() const = 0;
    virtual bool StandsOnPipes() const = 0;
    virtual bool HasPipesOnAllTiles() const = 0;
    virtual bool IsBuildNow() const = 0;
    virtual void SetBuildNow(bool bOn) = 0;
    virtual void SetPeon(IPeon* pPeon) = 0;
    virtual void ReleasePeon(bool bDestroy) = 0;
    virtual IPeon* GetPeon() const = 0;
    virtual void ReleasePipe() = 0;
    virtual CPipe* GetPipe() const = 0;
    // The plan needs a pipe connection, holds no pipe yet and has a peon laying one; pipes laid
    // near it tell it to start (TryConvert without a pipe, with the peon's unit).
    virtual bool IsWaitingForConnection() const = 0;
    // The pipe is being removed: a plan that holds it lets it go.
    virtual void OnPipeGoing(const CPipe* pPipe) = 0;
    // The building type the owner lacks on the plan's pipe network; 0 for none.
    virtual MO_TYPE GetMissingRequirement() const = 0;
    virtual CAssetNetwork* GetListenedNetwork() const = 0;
    virtual bool IsOfType(MO_TYPE type) const = 0;
    virtual bool IsFreePlanFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsFreeRoadPlanFor(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsRoadPlanOfPeon(const IPeon* pPeon) const = 0;
    virtual bool IsRoadPlanOf(const IGamePlayer* pPlayer) const = 0;
    virtual bool IsPipePlanOf(const IGamePlayer* pPlayer) const = 0;

    // ---- map object ----
    void Destroy() override { Destroy(u""); }
    CSitePlan* CastToSitePlan() override { return this; }
    const CSitePlan* CastToSitePlan() const override { return this; }
    IGameSitePlan* CastToGameSitePlan() override { return this; }
    const IGameSitePlan* CastToGameSitePlan() const override { return this; }

protected:
    ~CSitePlan() override = default;
};

// A plan of the owner for the type on the tile, with the peon of the unit when it has one; null
// when a road, wall or pipe is planned or present there already, or when the plan went at once.
CSitePlan* CreateSitePlan(MO_TYPE typeToBe, bool bBuildNow, STileIndex ti, CPlayer* pOwner, bool bConnectPipes,
                          IGameUnit* pPeonUnit);

// Game creation: the plan table empties, plans stop obstructing placement and the pipe plans find
// the owner's pipes by path.
void InstallConstructionHooks();

} // namespace Game

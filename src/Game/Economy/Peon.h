// IGamePeon: the peon a unit carries, and its work orders, each with a replace flag.
#pragma once

#include "Game/Economy/ResourceStore.h"
#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "base/Smart.h"

namespace Game
{

class IGameMapObj;
class CConstructionYard;
class CDock;
class CMapObj;
class CSitePlan;
class CStructure;
class CUnit;
class IGamePlayer;

class IGamePeon
{
public:
    virtual void OrderHarvest(STileIndex ti, bool bReplace) = 0;
    virtual void OrderRecruit(STileIndex ti, bool bReplace) = 0;
    virtual void OrderUnload(IGameMapObj* pObj, int nResType, bool bReplace) = 0;
    virtual void OrderBuildSitePlan(IGameMapObj* pSitePlan, bool bReplace) = 0;
    // tiEnd is -1 for a single site plan.
    virtual void OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bOption, bool bReplace) = 0;
    virtual void OrderBuildYard(IGameMapObj* pYard, bool bReplace) = 0;

protected:
    ~IGamePeon() = default;
};

// IPeon: the peon part of a peon-carrying unit as docks, site plans and yards call it. The unit's
// GetPeon answers it; the dock, the plan and the yard only keep bookkeeping and tell the peon.
// CPeonImpl (PeonImpl.h) is the one implementation; what the unit's own orders ask of the peon
// lives there. The notices below reach the peon's own operations:
//
//   OnDockingStationAvailable -> OnDockAvailable     AcceptSitePlan       -> AddSitePlan
//   OnDockRemoved             -> OnDockRemoved       OnSitePlanLost       -> RemoveSitePlan
//   OnYardCreated             -> AddYard             OnSitePlanDestroyed  -> RemoveSitePlan
//   OnYardResourcesReady      -> OnYardChanged       OnSitePlanPlaced     -> (nothing: the order reviews)
//   OnYardGone, OnYardLost    -> RemoveYard (the yard alone, no clearing)
class IPeon : public IGamePeon
{
public:
    virtual CUnit* GetUnit() const = 0;
    virtual IGamePlayer* GetPlayer() const = 0;
    // The resource the peon carries, RES_UNKNOWN for none.
    virtual RES_TYPE GetCarriedResourceType() const = 0;

    // ---- docks ----
    // A station of the dock is free for the peon: it calls StartTransferring through its task.
    virtual void OnDockingStationAvailable(CDock* pDock) = 0;
    // The dock leaves the map: the peon aborts its transfer there.
    virtual void OnDockRemoved(CDock* pDock) = 0;

    // ---- site plans ----
    // False when the peon refuses the plan.
    virtual bool AcceptSitePlan(CSitePlan* pPlan) = 0;
    virtual void OnSitePlanLost(CSitePlan* pPlan) = 0;
    virtual void OnSitePlanPlaced(CSitePlan* pPlan) = 0;
    virtual void OnSitePlanDestroyed(CSitePlan* pPlan) = 0;

    // ---- yards ----
    virtual void OnYardCreated(CConstructionYard* pYard) = 0;
    // False when the peon does not take the yard as ready to build.
    virtual bool OnYardResourcesReady(CConstructionYard* pYard) = 0;
    virtual void OnYardGone(CConstructionYard* pYard, bool bAborted, CStructure* pStructure) = 0;
    virtual void OnYardLost(CConstructionYard* pYard) = 0;
    // The peon's own progress figure (0 .. 1) while it builds the yard, else -1.
    virtual float GetBuildProgress(const CConstructionYard* pYard) const = 0;
    // What the peon builds now, or null.
    virtual CMapObj* GetBuildTarget() const = 0;
    // The peon's level of Steep Roads (technology 10), at least 1.
    virtual int GetSteepRoadsLevel() const = 0;

protected:
    ~IPeon() = default;
};

class CPeonImpl;

// The outside object (as a rule a computer player) that hears one peon's events. The peon holds
// it by a back pointer, so a listener that goes is forgotten.
class IPeonListener : public Base::CBackPtrObj
{
public:
    virtual void OnPeonDestroyed(CPeonImpl* /*pPeon*/) {}
    virtual void OnPeonIdle(CPeonImpl* /*pPeon*/) {}
    virtual void OnNoWorkFound(CPeonImpl* /*pPeon*/) {}
    virtual void OnLongUnloadTrip(CPeonImpl* /*pPeon*/, CDock* /*pDock*/) {}
    // True stops the peon's automatic continuation after an order.
    virtual bool ShouldStopAutoWork(CPeonImpl* /*pPeon*/, bool /*bPeople*/) { return false; }
    virtual void OnObject(CPeonImpl* /*pPeon*/, CMapObj* /*pObj*/) {}

protected:
    ~IPeonListener() = default;
};

} // namespace Game

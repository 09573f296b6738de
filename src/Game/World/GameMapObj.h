// The wide interface of everything on the map, IGameMapObj, and the order face IGameOrderable.
// IGameMapObj continues the read-only face IGameMapObjBase with the operations that only a live
// object answers. CMapObj (MapObj.h) gives every operation its base answer.
#pragma once

#include "Game/World/GameMapObjBase.h"
#include "GameBase/OrderType.h"
#include "base/List.h"
#include "base/Stack.h"

namespace Game
{

class IOrder;
struct SOrderParams;
struct SMapObjInfo;

class IGameMapObj : public virtual IGameMapObjBase
{
public:
    // The object that carries this one (a link's linked object), or null.
    virtual IGameMapObj* GetCarrierObj() const = 0;
    virtual bool IsAirborne() const = 0;
    virtual bool IsOffMap() const = 0;
    // Off the map and the team is neither the neutral team nor the object's own.
    virtual bool IsHiddenFrom(const IGameTeam* pTeam) const = 0;
    virtual bool IsUnderConstruction() const = 0;
    virtual bool IsInSameBase(const IGameTeam* pTeam) const = 0;
    virtual IGameMapObj* GetAttachedObj() const = 0;
    virtual bool IsSeenBy(const IGameTeam* pTeam) const = 0;
    // The positions of the objects this one serves now; the base empties the stack.
    virtual void GetServicedPositions(Base::TStack<SPos>& aPositions) const = 0;
    virtual SPos3D GetPosition3D() const = 0;
    virtual void GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const = 0;
    virtual float GetSightRange() const = 0;
    // -1.0 when there is no progress to show.
    virtual float GetProgress() const = 0;
    virtual bool IsMoving() const = 0;
    virtual MO_TYPE GetBuildType() const = 0;
    virtual bool GetSlotInfo(int iSlot, int& nType, int& nCount) const = 0;
    virtual void GetInfo(SMapObjInfo& info) const = 0;

    // The object with that identifier, or null.
    static IGameMapObj* LookUpGameMapObj(int id);
    // True when id, as an unsigned number, is at most the last identifier issued, or once the
    // identifiers have wrapped. So 0 counts as valid and negative numbers do not until the wrap.
    static bool IsValidGameMapObjID(int id);
};

class IGameOrderable
{
public:
    virtual void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const = 0;
    virtual bool IsOrderValid(const IOrder* pOrder) const = 0;
    virtual void ReportOrderNotSupported(COrderType type) const = 0;
    virtual void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) = 0;
    virtual bool CanSubmitOrder(COrderType type) const = 0;
    virtual COrderType GetCurrentOrderType() const = 0;
    virtual COrderType GetNextOrderType() const = 0;
    virtual bool IsOrderQueueLocked() const = 0;
    virtual void LockOrderQueue() = 0;
    virtual void UnlockOrderQueue() = 0;

protected:
    ~IGameOrderable() = default;
};

} // namespace Game

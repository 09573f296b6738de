// Orders: IOrder, the base of every order an orderable object queues, COrderWithEvents for
// orders a mission may wait on, and the three generic orders that carry only an order type, a
// tile or a target object.
//
// An order is a game object: it is cancelled at most once (the cancelled flag is never cleared)
// and deleted late, after a later order has become current or it was cleared from the queue.
#pragma once

#include "Game/World/Coordinates.h"
#include "GameBase/GameObj.h"
#include "GameBase/OrderType.h"

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

class COrderable;
class COrderWithEvents;
class IGameMapObjBase;

class IOrder : public CGameObj
{
public:
    explicit IOrder(COrderable* pOwner) : m_pOwner(pOwner) {}

    Base::CString GetDescription() const override { return GetOrderType().GetOrderName(false); }

    virtual COrderWithEvents* GetOrderWithEvents() { return nullptr; }
    virtual COrderType GetOrderType() const { return COrderType(-1); }
    // The order stops; pNext is the order about to start, null when none.
    virtual void Cancel(IOrder* /*pNext*/) {}
    // The order starts; false when it could not.
    virtual bool Begin() { return false; }
    virtual void SaveOrderData(Base::CDualOutBuffer& out) = 0;

    COrderable* GetOwner() const { return m_pOwner; }
    bool IsCancelled() const { return m_bCancelled; }
    // Marks the order cancelled and cancels it, unless that happened before.
    void CancelOnce(IOrder* pNext);

protected:
    COrderable* m_pOwner;
    bool m_bCancelled = false;
};

// A mission action that waits on an order hears when it ends.
class IOrderSink
{
public:
    virtual void OnOrderEnded(IOrder* pOrder) = 0;

protected:
    ~IOrderSink() = default;
};

class COrderWithEvents : public IOrder
{
public:
    explicit COrderWithEvents(COrderable* pOwner) : IOrder(pOwner) {}
    // Loading: the cancelled bit comes first. Orders with mission events do not load their sink.
    COrderWithEvents(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderWithEvents* GetOrderWithEvents() override { return this; }
    // Ends the mission's watch and tells the sink; every override ends with this step.
    void Cancel(IOrder* pNext) override;

    void SetSink(IOrderSink* pSink) { m_pSink = pSink; }
    void SetWatched(bool bWatched) { m_bWatched = bWatched; }
    bool IsWatched() const { return m_bWatched; }

protected:
    IOrderSink* m_pSink = nullptr;
    bool m_bWatched = false;
};

class CGenericOrder : public COrderWithEvents
{
public:
    CGenericOrder(COrderable* pOwner, COrderType type) : COrderWithEvents(pOwner), m_type(type) {}
    CGenericOrder(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return m_type; }
    bool Begin() override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    COrderType m_type;
};

class CGenericOrderWithPos : public COrderWithEvents
{
public:
    CGenericOrderWithPos(COrderable* pOwner, COrderType type, STileIndex ti)
        : COrderWithEvents(pOwner), m_type(type), m_ti(ti)
    {
    }
    CGenericOrderWithPos(COrderable* pOwner, Base::CDualInBuffer& in);

    STileIndex GetTile() const { return m_ti; }
    COrderType GetOrderType() const override { return m_type; }
    bool Begin() override;
    void Cancel(IOrder* pNext) override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    COrderType m_type;
    STileIndex m_ti;
};

class CGenericOrderWithMapObj : public COrderWithEvents
{
public:
    // Keeps the target's identifier and tile, not the target.
    CGenericOrderWithMapObj(COrderable* pOwner, COrderType type, const IGameMapObjBase* pTarget);
    CGenericOrderWithMapObj(COrderable* pOwner, Base::CDualInBuffer& in);

    COrderType GetOrderType() const override { return m_type; }
    // Begins on the live target, else on its last-seen image at the stored tile.
    bool Begin() override;
    void Cancel(IOrder* pNext) override;
    void SaveOrderData(Base::CDualOutBuffer& out) override;

private:
    COrderType m_type;
    int m_idTarget = 0;
    STileIndex m_tiTarget;
};

// Attack Ground and Attack Grayed Target keep the attacker's target only when an attack or the
// same kind of order follows.
bool KeepsSpecialAttackTarget(COrderType type, const IOrder* pNext);

} // namespace Game

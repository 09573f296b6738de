// COrderable: the order queue of a map object that carries out orders (units, towers and other
// armed objects), with the current order and the rules for starting, replacing, cancelling and
// locking orders.
//
//   pUnit->SubmitPlainOrder(COrderType(14), true);   // replaces what is queued
//   ...                                               // the owner's worker runs out of tasks
//   pUnit->OnCurrentOrderDone();                      // the next queued order begins
//
// While an order runs it is both the current order and the front of the queue. An order whose
// Begin refuses is dropped at once and the one behind it begins in the same call. A locked queue
// still cancels the running order, but the next order begins only at the unlock that brings the
// lock count back to 0. Orders submitted from inside Begin or Cancel wait for the running start.
// What is traced here goes to channel 4 at level 3 and so enters the game-state checksum.
#pragma once

#include "Game/World/MapObj.h"
#include "Game/Movement/Order.h"
#include "base/List.h"

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

class ITask;

class COrderable : public virtual CMapObj
{
public:
    COrderable() = default;

    COrderable* CastToOrderable() override { return this; }
    const COrderable* CastToOrderable() const override { return this; }

    // ---- the owner's own operations ----
    virtual void OnOrderStarting(IOrder* /*pOrder*/) {}
    virtual bool BeginOrder(COrderType /*type*/) { return false; }
    // Attack Ground (33) is taken; every other type is refused.
    virtual bool BeginOrderAtTile(COrderType type, STileIndex ti);
    // Attack Grayed Target (34) is taken by attackers; every other type is refused.
    virtual bool BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget);
    virtual void OnOrdersFinished(ITask* /*pLastTask*/, bool /*b*/) {}

    // ---- IGameOrderable ----
    // bQueue false clears the queue first.
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    COrderType GetCurrentOrderType() const override;
    COrderType GetNextOrderType() const override;
    bool IsOrderQueueLocked() const override { return m_cLocks > 0; }
    void LockOrderQueue() override { ++m_cLocks; }
    // A count that would go below 0 is reported and stays at 0.
    void UnlockOrderQueue() override;

    // ---- queue ----
    const Base::TList<IOrder>& GetOrders() const { return m_aOrders; }
    IOrder* GetFirstOrder() const { return m_aOrders.IsEmpty() ? nullptr : m_aOrders[0]; }
    IOrder* GetCurrentOrder() const { return m_pOrderCurrent; }
    int GetOrderAge() const;
    int GetLockCount() const { return m_cLocks; }
    // An order is being started (its Begin or the cancel of the one before runs).
    bool IsStartingOrder() const { return m_cStartDepth > 0; }

    void QueueOrder(IOrder* pOrder, bool bClearQueue);
    void SubmitPlainOrder(COrderType type, bool bClearQueue);
    void SubmitOrderWithPos(COrderType type, STileIndex ti, bool bClearQueue);
    void SubmitOrderWithMapObj(COrderType type, IGameMapObjBase* pTarget, bool bClearQueue);

    void StartNextOrder();
    void OnCurrentOrderDone();
    void ClearOrders();
    // Used when the object goes: nothing starts from then on.
    void CancelCurrentOrder();
    IOrder* CreateGenericOrder();

    void BeginOrderWatch();
    void EndOrderWatch();
    int GetWatchCount() const { return m_cWatches; }

    // One byte count (255 at most), then per order its type, its cancelled bit and its data.
    void SaveOrders(Base::CDualOutBuffer& out) const;

protected:
    ~COrderable() override = default;

private:
    bool SetCurrentOrder(IOrder* pOrder);

    IOrder* m_pOrderCurrent = nullptr;
    Base::TList<IOrder> m_aOrders;
    int m_cLocks = 0;
    int m_cStartDepth = 0;
    int m_cWatches = 0;
    int m_tickStart = 0;
};

// Rebuilds one order that SaveOrders wrote: the concrete order of its type (Orders.h), else the
// generic order the type calls for. Types outside -1 to 59 are refused: the answer is null and the
// refusal is traced.
IOrder* LoadOrder(COrderable* pOwner, Base::CDualInBuffer& in);

} // namespace Game

/*
 * Keeps an object's orders in m_aOrders and moves m_pOrderCurrent along them. The Submit calls
 * wrap a type in a generic order and pass it to QueueOrder; StartNextOrder cancels the current
 * order, makes the front one current and calls its Begin, and OnCurrentOrderDone takes the
 * finished one out and goes on. CreateGenericOrder has to come first, since StartNextOrder does
 * nothing without a current order. SaveOrders and LoadOrder carry orders through a saved game.
 */
#include "Game/Movement/Orderable.h"

#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nAttackGround = 33;
constexpr int c_nAttackGrayedTarget = 34;
constexpr int c_cMaxSavedOrders = 255;

} // namespace

bool COrderable::BeginOrderAtTile(COrderType type, STileIndex)
{
    return type == c_nAttackGround;
}

bool COrderable::BeginOrderOnMapObj(COrderType type, IGameMapObjBase*)
{
    return type == c_nAttackGrayedTarget && CastToGameAttacker() != nullptr;
}

void COrderable::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    const bool bClearQueue = !bQueue;
    // A tile wins over a target: with tile 120 and a target both set, only the tile is used.
    if (params.ti.i != -1)
        SubmitOrderWithPos(type, params.ti, bClearQueue);
    else if (params.pTarget)
        SubmitOrderWithMapObj(type, params.pTarget, bClearQueue);
    else
        SubmitPlainOrder(type, bClearQueue);
}

COrderType COrderable::GetCurrentOrderType() const
{
    return m_pOrderCurrent ? m_pOrderCurrent->GetOrderType() : COrderType(-1);
}

COrderType COrderable::GetNextOrderType() const
{
    const IOrder* pFirst = GetFirstOrder();
    return pFirst ? pFirst->GetOrderType() : COrderType(-1);
}

void COrderable::UnlockOrderQueue()
{
    BASE_ASSERT(m_cLocks > 0);
    if (m_cLocks <= 0)
    {
        m_cLocks = 0;
        return;
    }
    --m_cLocks;
    // With two locks, the first unlock goes from 2 to 1 and starts nothing; the second reaches 0
    // and starts the front order that was held back.
    if (m_cLocks == 0 && GetFirstOrder() != m_pOrderCurrent)
        StartNextOrder();
}

int COrderable::GetOrderAge() const
{
    return ITimeLine::Now() - m_tickStart;
}

void COrderable::QueueOrder(IOrder* pOrder, bool bClearQueue)
{
    if (bClearQueue)
        ClearOrders();
    m_aOrders.Add(pOrder);
    // Inside a start the order is only stored; starting it here would nest it in the Begin or
    // Cancel that is still running.
    if (m_cStartDepth > 0)
        return;
    if (GetFirstOrder() == pOrder)
        StartNextOrder();
}

void COrderable::SubmitPlainOrder(COrderType type, bool bClearQueue)
{
    QueueOrder(new CGenericOrder(this, type), bClearQueue);
}

void COrderable::SubmitOrderWithPos(COrderType type, STileIndex ti, bool bClearQueue)
{
    QueueOrder(new CGenericOrderWithPos(this, type, ti), bClearQueue);
}

void COrderable::SubmitOrderWithMapObj(COrderType type, IGameMapObjBase* pTarget, bool bClearQueue)
{
    QueueOrder(new CGenericOrderWithMapObj(this, type, pTarget), bClearQueue);
}

bool COrderable::SetCurrentOrder(IOrder* pOrder)
{
    if (IsOrderQueueLocked())
        return false;
    // Runs before the switch, so an override still finds the previous order through
    // GetCurrentOrder.
    OnOrderStarting(pOrder);
    BASE_ASSERT_TEXT(m_pOrderCurrent != pOrder, "m_pOrderLast != pOrder");
    if (m_pOrderCurrent && !m_pOrderCurrent->IsFlaggedForDeletion())
        m_pOrderCurrent->FlagForDeletion();
    m_pOrderCurrent = pOrder;
    m_tickStart = ITimeLine::Now();
    return true;
}

void COrderable::StartNextOrder()
{
    if (!m_pOrderCurrent)
        return;
    // A depth, not a flag: the recursion below raises it to 2, and its return must not end the
    // outer start.
    ++m_cStartDepth;
    IOrder* pNext = GetFirstOrder();
    // With an empty queue the last order is cancelled with null but stays current, so a later
    // submission has something to replace.
    if (pNext != m_pOrderCurrent)
        m_pOrderCurrent->CancelOnce(pNext);
    else
        pNext = nullptr;
    if (pNext)
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"Starting next order (", pNext->GetDescription(), u") for ", *this, u" \n");
        // A locked queue skips Begin and leaves the order at the front for the unlock. If B
        // refuses with C behind it, B is removed, and the nested call cancels B with C as its
        // successor and begins C.
        if (SetCurrentOrder(pNext) && !pNext->Begin())
        {
            m_aOrders.Remove(pNext);
            StartNextOrder();
        }
    }
    --m_cStartDepth;
}

void COrderable::OnCurrentOrderDone()
{
    // Removed first: while the finished order is still at the front, StartNextOrder would find
    // nothing to do.
    if (m_pOrderCurrent)
        m_aOrders.Remove(m_pOrderCurrent);
    StartNextOrder();
}

void COrderable::ClearOrders()
{
    while (!m_aOrders.IsEmpty())
    {
        IOrder* pOrder = m_aOrders[0];
        m_aOrders.RemoveAt(0);
        // The running order stays current: the next start cancels it with its successor.
        if (pOrder == m_pOrderCurrent)
            continue;
        pOrder->CancelOnce(nullptr);
        if (!pOrder->IsFlaggedForDeletion())
            pOrder->FlagForDeletion();
    }
}

void COrderable::CancelCurrentOrder()
{
    ClearOrders();
    if (!m_pOrderCurrent)
        return;
    m_pOrderCurrent->CancelOnce(nullptr);
    if (!m_pOrderCurrent->IsFlaggedForDeletion())
        m_pOrderCurrent->FlagForDeletion();
    // With no current order, StartNextOrder returns at once.
    m_pOrderCurrent = nullptr;
}

IOrder* COrderable::CreateGenericOrder()
{
    if (m_pOrderCurrent)
        return nullptr;
    // The placeholder is not added to m_aOrders, so the first queued order differs from it and
    // replaces it.
    m_pOrderCurrent = new CGenericOrder(this, COrderType(-1));
    m_tickStart = ITimeLine::Now();
    return m_pOrderCurrent;
}

void COrderable::BeginOrderWatch()
{
    if (!CastToGameAttackee())
        return;
    ++m_cWatches;
}

void COrderable::EndOrderWatch()
{
    if (!CastToGameAttackee() || m_cWatches <= 0)
        return;
    --m_cWatches;
}

void COrderable::SaveOrders(Base::CDualOutBuffer& out) const
{
    const int cOrders = m_aOrders.Count() < c_cMaxSavedOrders ? m_aOrders.Count() : c_cMaxSavedOrders;
    out.PutUChar(unsigned(cOrders));
    for (int i = 0; i < cOrders; ++i)
    {
        IOrder* pOrder = m_aOrders[i];
        out.PutInt(int(pOrder->GetOrderType()));
        out.GetBits().PutBit(pOrder->IsCancelled());
        pOrder->SaveOrderData(out);
    }
}

IOrder* LoadOrder(COrderable* pOwner, Base::CDualInBuffer& in)
{
    const COrderType type(in.GetInt());
    if (!type.IsValid())
    {
        BASE_TRACE(c_nChannel, 1, u"LoadOrder(): order type %d is not valid\n", int(type));
        return nullptr;
    }
    if (IOrder* pOrder = LoadConcreteOrder(pOwner, type, in))
        return pOrder;
    if (type.IsPosUsingOrder())
        return new CGenericOrderWithPos(pOwner, in);
    if (type.IsMapObjUsingOrder())
        return new CGenericOrderWithMapObj(pOwner, in);
    return new CGenericOrder(pOwner, in);
}

} // namespace Game

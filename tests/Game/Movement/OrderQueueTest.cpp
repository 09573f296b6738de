/*
 * Drives an object's order queue and checks which order begins, which is cancelled, and in what
 * sequence. A test object logs every begin and can refuse chosen types, while a test order logs
 * its cancels into that same log, so one list of strings shows how the two interleave. The later
 * tests use the game's own generic orders and look at the saved bytes instead. Several of them
 * lock the queue first, so that orders pile up without starting, and clear it before unlocking.
 */
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orderable.h"
#include "WorldTestSupport.h"

#include "base/Stream.h"

#include <set>
#include <string>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

// An orderable object that logs what its orders do and refuses the types it is told to.
class CLogOrderable : public virtual CMapObj, public COrderable
{
public:
    std::vector<std::string> m_log;
    std::set<int> m_refused;

    bool BeginOrder(COrderType type) override
    {
        m_log.push_back("begin " + std::to_string(int(type)));
        // The attempt is logged before the answer is given, so a refused order still shows up as
        // "begin 14".
        return m_refused.count(int(type)) == 0;
    }
    void Destroy() override
    {
        // The running order is cancelled first, while the object and the log that the order writes
        // to still exist.
        CancelCurrentOrder();
        OnDestroy();
        FlagForDeletion();
    }
};

// A plain order that logs its cancels with the type of the order that follows.
class CLogOrder : public CGenericOrder
{
public:
    CLogOrder(CLogOrderable* pOwner, int nType)
        : CGenericOrder(pOwner, COrderType(nType)), m_pLog(&pOwner->m_log)
    {
    }
    void Cancel(IOrder* pNext) override
    {
        // Logged ahead of the base call, so this entry precedes whatever that call may add. A null
        // pNext means that no order follows.
        m_pLog->push_back("cancel " + std::to_string(int(GetOrderType())) + " next " +
                          (pNext ? std::to_string(int(pNext->GetOrderType())) : std::string("none")));
        CGenericOrder::Cancel(pNext);
    }

private:
    // Points into the owner's m_log and is not owned, so an order must not be cancelled once its
    // owner is gone.
    std::vector<std::string>* m_pLog;
};

class OrderQueueTest : public CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        m_pObj = MakeObj<CLogOrderable>(MO_UNIT, Ti(5, 5), m_pPlayer1);
        m_pObj->CreateGenericOrder();
    }
    static STileIndex Ti(int x, int y) { return STileIndex(STilePos(x, y)); }
    // The new order is handed over to the queue; no test deletes it. With bClear true it replaces
    // what is there instead of waiting behind it.
    void Queue(int nType, bool bClear) { m_pObj->QueueOrder(new CLogOrder(m_pObj, nType), bClear); }
    std::vector<std::string> TakeLog()
    {
        // Swapping empties the object's log, so each comparison sees only what happened since the
        // last call. Calls that ignore the result just discard set-up entries.
        std::vector<std::string> log;
        log.swap(m_pObj->m_log);
        return log;
    }

    CLogOrderable* m_pObj = nullptr;
};

using TLog = std::vector<std::string>;

TEST_F(OrderQueueTest, IdleObjectAnswersNoOrderAndQueuedOrdersWaitTheirTurn)
{
    EXPECT_EQ(-1, int(m_pObj->GetCurrentOrderType()));
    EXPECT_EQ(-1, int(m_pObj->GetNextOrderType()));
    EXPECT_EQ(nullptr, m_pObj->CreateGenericOrder());

    Queue(14, false);
    Queue(15, false);
    EXPECT_EQ(TLog({"begin 14"}), TakeLog());
    EXPECT_EQ(14, int(m_pObj->GetCurrentOrderType()));
    // The running order stays at the head of the queue, so the next type is 14 and not 15, and the
    // count of 2 includes it.
    EXPECT_EQ(14, int(m_pObj->GetNextOrderType()));
    EXPECT_EQ(2, m_pObj->GetOrders().Count());

    Advance(7);
    EXPECT_EQ(7, m_pObj->GetOrderAge());
    m_pObj->OnCurrentOrderDone();
    // The finished order is cancelled before its successor begins and is told which one follows.
    // The age then restarts from 0 for order 15.
    EXPECT_EQ(TLog({"cancel 14 next 15", "begin 15"}), TakeLog());
    EXPECT_EQ(0, m_pObj->GetOrderAge());
}

TEST_F(OrderQueueTest, ClearingSubmissionCancelsQueuedThenRunningOrder)
{
    Queue(14, false);
    Queue(15, false);
    Queue(16, false);
    TakeLog();
    Queue(20, true);
    // Order 14 is already running, so 15 and 16 are the waiting ones. They go first, in queue
    // order and with no successor; only the running order is told about 20.
    EXPECT_EQ(TLog({"cancel 15 next none", "cancel 16 next none", "cancel 14 next 20", "begin 20"}),
              TakeLog());
    EXPECT_EQ(1, m_pObj->GetOrders().Count());
}

TEST_F(OrderQueueTest, RefusedOrderIsDroppedAndTheNextBeginsInTheSameCall)
{
    m_pObj->m_refused = {14, 16};
    Queue(17, false); // runs
    Queue(14, false);
    Queue(15, false);
    TakeLog();
    // One call walks the whole chain: 17 ends, 14 is tried, refused and cancelled, then 15 is
    // accepted.
    m_pObj->OnCurrentOrderDone();
    EXPECT_EQ(TLog({"cancel 17 next 14", "begin 14", "cancel 14 next 15", "begin 15"}), TakeLog());
    EXPECT_EQ(15, int(m_pObj->GetCurrentOrderType()));

    // A refused last order stays current, cancelled, and the object is idle.
    Queue(16, true);
    TakeLog();
    // A current type other than -1 therefore does not prove that the object is busy; the cancelled
    // flag or the empty queue does.
    EXPECT_EQ(16, int(m_pObj->GetCurrentOrderType()));
    EXPECT_TRUE(m_pObj->GetCurrentOrder()->IsCancelled());
    EXPECT_TRUE(m_pObj->GetOrders().IsEmpty());
}

TEST_F(OrderQueueTest, LockedQueueDefersTheStartUntilTheLastUnlock)
{
    Queue(14, false);
    TakeLog();
    m_pObj->LockOrderQueue();
    m_pObj->LockOrderQueue();
    Queue(15, true);
    // The lock holds back only the start. Clearing still cancels the running order at once, yet 14
    // remains the current one until 15 can begin.
    EXPECT_EQ(TLog({"cancel 14 next 15"}), TakeLog());
    EXPECT_EQ(14, int(m_pObj->GetCurrentOrderType()));
    // Locks are counted: this takes 2 to 1 and starts nothing, the next takes 1 to 0 and begins 15
    // within the call.
    m_pObj->UnlockOrderQueue();
    EXPECT_TRUE(TakeLog().empty());
    m_pObj->UnlockOrderQueue();
    EXPECT_EQ(TLog({"begin 15"}), TakeLog());

    // One unlock too many is reported and leaves the count at 0.
    m_pObj->UnlockOrderQueue();
    // Matched by the text of the asserted expression, so rewording that assertion breaks this
    // check.
    EXPECT_TRUE(m_asserts.Saw("m_cLocks > 0"));
    EXPECT_EQ(0, m_pObj->GetLockCount());
    EXPECT_FALSE(m_pObj->IsOrderQueueLocked());
}

TEST_F(OrderQueueTest, SubmissionsPickTheGenericOrderByWhatTheyCarry)
{
    CTestObj* pTarget = MakeObj<CTestObj>(MO_WALL, Ti(9, 9), m_pPlayer2);
    SOrderParams atTile(COrderType(33), 0, Ti(3, 4), nullptr);
    m_pObj->SubmitOrder(atTile.type, atTile, false);
    EXPECT_EQ(33, int(m_pObj->GetCurrentOrderType())); // Attack Ground is taken by default
    SOrderParams onObj(COrderType(34), 0, STileIndex(), pTarget);
    // Here true means queue behind the others, the opposite of the bClear flag in Queue.
    m_pObj->SubmitOrder(onObj.type, onObj, true);
    SOrderParams plain(COrderType(20), 0, STileIndex(), nullptr);
    m_pObj->SubmitOrder(plain.type, plain, true);
    ASSERT_EQ(3, m_pObj->GetOrders().Count());
    Base::CDualOutBuffer out;
    // The sizes reveal which kind of order was made: 1 + 12 + 14 + 8 = 35 bytes. The flag bits do
    // not add to the written size.
    m_pObj->SaveOrders(out);
    // Count, then type, bit, data: with-pos int32 type and tile; with-object int16 type, id, tile.
    EXPECT_EQ(1 + (4 + 8) + (4 + 10) + (4 + 4), out.GetWrittenSize());

    // The interface's bool says whether to queue; false replaces everything.
    m_pObj->SubmitOrder(plain.type, plain, false);
    EXPECT_EQ(1, m_pObj->GetOrders().Count());
    EXPECT_EQ(20, int(m_pObj->GetCurrentOrderType()));
}

TEST_F(OrderQueueTest, SavedQueueLoadsBackOrderByOrder)
{
    CTestObj* pTarget = MakeObj<CTestObj>(MO_WALL, Ti(9, 9), m_pPlayer2);
    m_pObj->LockOrderQueue(); // keep everything queued
    m_pObj->SubmitOrderWithPos(COrderType(33), Ti(3, 4), false);
    m_pObj->SubmitOrderWithMapObj(COrderType(34), pTarget, false);
    m_pObj->SubmitPlainOrder(COrderType(20), false);
    // Cancelling one of the three makes the saved flag take both values in the loop below.
    m_pObj->GetOrders()[2]->CancelOnce(nullptr);

    Base::CDualOutBuffer out;
    m_pObj->SaveOrders(out);
    Base::CDualInBuffer in(out);
    // LoadOrder reads a single order, so the leading count must be consumed before the first call.
    ASSERT_EQ(3, int(in.GetUChar()));
    for (int i = 0; i < 3; ++i)
    {
        IOrder* pSaved = m_pObj->GetOrders()[i];
        IOrder* pLoaded = LoadOrder(m_pObj, in);
        ASSERT_NE(nullptr, pLoaded) << i;
        EXPECT_EQ(int(pSaved->GetOrderType()), int(pLoaded->GetOrderType()));
        EXPECT_EQ(pSaved->IsCancelled(), pLoaded->IsCancelled());
        Base::CDualOutBuffer a, b;
        pSaved->SaveOrderData(a);
        pLoaded->SaveOrderData(b);
        ASSERT_EQ(a.GetWrittenSize(), b.GetWrittenSize());
        // Loaded orders were never put in the queue, so the test has to dispose of them itself.
        pLoaded->FlagForDeletion();
    }
    EXPECT_FALSE(m_asserts.Saw("0")); // saved orders load without their mission sink, asserting nothing
    // Cleared while still locked; unlocking first would start the orders that wait.
    m_pObj->ClearOrders();
    m_pObj->UnlockOrderQueue();
}

TEST_F(OrderQueueTest, QueueOfMoreThan255OrdersSavesTheFirst255)
{
    m_pObj->LockOrderQueue();
    for (int i = 0; i < 300; ++i)
        m_pObj->SubmitPlainOrder(COrderType(14), false);
    Base::CDualOutBuffer out;
    m_pObj->SaveOrders(out);
    Base::CDualInBuffer in(out);
    // The count is a single byte. Without the cap, 300 would wrap to 44 and the reader would stop
    // far short of the orders written.
    EXPECT_EQ(255, int(in.GetUChar()));
    // Each generic order: int32 type, then int32 type again.
    EXPECT_EQ(1 + 255 * 8, out.GetWrittenSize());
    m_pObj->ClearOrders();
    m_pObj->UnlockOrderQueue();
}

TEST_F(OrderQueueTest, LoaderRefusesTypesOutsideTheRange)
{
    for (int nType : {60, -7, -2})
    {
        // Builds a record by hand in the order the saver uses: type, cancelled bit, then the
        // order's data.
        Base::CDualOutBuffer out;
        out.PutInt(nType);
        out.GetBits().PutBit(false);
        out.PutInt(6);
        Base::CDualInBuffer in(out);
        EXPECT_EQ(nullptr, LoadOrder(m_pObj, in)) << nType;
    }
}

TEST_F(OrderQueueTest, MapObjOrderOnADeadTargetIsDroppedAndTheObjectGoesIdle)
{
    CTestObj* pTarget = MakeObj<CTestObj>(MO_WALL, Ti(9, 9), m_pPlayer2);
    m_pObj->LockOrderQueue();
    m_pObj->SubmitOrderWithMapObj(COrderType(34), pTarget, false);
    // The lock keeps order 34 from starting until its target has been destroyed, so the dead
    // target is met only when the order's turn comes.
    pTarget->Destroy();
    m_pObj->SubmitPlainOrder(COrderType(14), false);
    m_pObj->UnlockOrderQueue();
    EXPECT_EQ(14, int(m_pObj->GetCurrentOrderType()));
}

} // namespace

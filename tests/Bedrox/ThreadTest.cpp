/*
 * Tests worker threads, the thread pool and the mutex with tasks that write down when they run and
 * when they are released. Each task shares an SJournal with its test: a gated task blocks its
 * worker until the test opens the gate, which lets the test fill the queue in a known state
 * without sleeping. Tasks are made with new and delete themselves in Release, so the release count
 * shows whether each was given back exactly once. A worker must not be used after its
 * SignalDestroy has let it end.
 */
#include "Bedrox/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using Bedrox::CThreadTask;
using Bedrox::CWorkerThread;
using Bedrox::CWorkerThreadPool;

namespace
{

// What the tasks of one test share: the order they ran in, how many were released, and a gate
// that holds a running task until the test opens it.
struct SJournal
{
    std::mutex mutex;
    // One condition serves the gate, the arrivals and the releases, so each change wakes all
    // waiters and each waiter checks its own condition again.
    std::condition_variable changed;
    std::string strOrder;
    int cReleased = 0;
    bool bGateOpen = false;
    // Counts arrivals and is not lowered when a task goes on, so tests wait for a total.
    int cAtGate = 0;

    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        bGateOpen = true;
        changed.notify_all();
    }
    // Reports the arrival before it blocks, so that the test knows the worker is busy. Once the
    // gate is open, later calls pass straight through.
    void WaitAtGate()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++cAtGate;
        changed.notify_all();
        changed.wait(lock, [this] { return bGateOpen; });
    }
    void WaitUntilAtGate(int c)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return cAtGate >= c; });
    }
    void WaitUntilReleased(int c)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return cReleased >= c; });
    }
    std::string Order()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return strOrder;
    }
};

class CTask : public CThreadTask
{
public:
    CTask(std::shared_ptr<SJournal> pJournal, char chName, bool bGate = false, int cSteps = 1)
        : m_pJournal(std::move(pJournal)), m_chName(chName), m_bGate(bGate), m_cSteps(cSteps)
    {
    }

    bool Run() override
    {
        // Must come before the lock below: WaitAtGate takes the same mutex, which cannot be locked
        // twice by one thread.
        if (m_bGate)
            m_pJournal->WaitAtGate();
        std::lock_guard<std::mutex> lock(m_pJournal->mutex);
        m_pJournal->strOrder += m_chName;
        // True asks for another step: with cSteps 3 the task runs three times and writes its
        // letter each time.
        return --m_cSteps > 0;
    }
    void Release() override
    {
        // Keeps the journal alive past "delete this", after which the member is gone.
        std::shared_ptr<SJournal> pJournal = m_pJournal;
        delete this;
        std::lock_guard<std::mutex> lock(pJournal->mutex);
        // Counted after the deletion, so a test that sees the number knows that the task no longer
        // exists.
        ++pJournal->cReleased;
        pJournal->changed.notify_all();
    }

private:
    std::shared_ptr<SJournal> m_pJournal;
    char m_chName;
    bool m_bGate;
    int m_cSteps;
};

// A worker that counts its own deletion, which happens on its thread as it ends.
std::atomic<int> s_cWorkersDeleted{0};

class CCountedWorker : public CWorkerThread
{
public:
    explicit CCountedWorker(int cMaxTasks) : CWorkerThread(cMaxTasks) {}

protected:
    ~CCountedWorker() override { ++s_cWorkersDeleted; }
};

struct CCountingSink : Bedrox::IThreadPoolSink
{
    // Makes the pool use the counting worker, so that a test can tell how many threads have really
    // ended.
    CWorkerThread* CreateWorker(int cTasks, void*) override { return new CCountedWorker(cTasks); }
};

} // namespace

TEST(Thread, UrgentTaskRunsRightBehindTheNextWaitingOne)
{
    struct SCase
    {
        const char* pszWaiting;
        const char* pszOrder;
    } aCases[] = {{"ABC", "gAUBC"}, {"A", "gAU"}, {"", "gU"}};
    for (const SCase& c : aCases)
    {
        auto pJournal = std::make_shared<SJournal>();
        CWorkerThread* pWorker = CWorkerThread::CreateWorkerThread(8);
        pWorker->AddTask(new CTask(pJournal, 'g', true), false);
        pJournal->WaitUntilAtGate(1); // the worker is busy: the rest waits in the queue
        for (const char* p = c.pszWaiting; *p; ++p)
            EXPECT_TRUE(pWorker->AddTask(new CTask(pJournal, *p), false));
        EXPECT_TRUE(pWorker->AddTask(new CTask(pJournal, 'U'), true));
        // The running task counts too: 2 stands for g and U.
        EXPECT_EQ(pWorker->CountTasks(), int(std::strlen(c.pszWaiting)) + 2);
        pJournal->OpenGate();
        EXPECT_TRUE(pWorker->WaitUntilIdle());
        EXPECT_EQ(pJournal->Order(), c.pszOrder);
        EXPECT_EQ(pWorker->CountTasks(), 0);
        pWorker->SignalDestroy(true);
    }
}

TEST(Thread, TaskStepsRepeatUntilDone)
{
    auto pJournal = std::make_shared<SJournal>();
    CWorkerThread* pWorker = CWorkerThread::CreateWorkerThread(4);
    pWorker->AddTask(new CTask(pJournal, 's', false, 3), false);
    pWorker->WaitUntilIdle();
    pWorker->SignalDestroy(true);
    EXPECT_EQ(pJournal->Order(), "sss");
    // Repeated steps belong to one task, which is released once after the last of them.
    EXPECT_EQ(pJournal->cReleased, 1);
}

TEST(Thread, DestroyDropsWaitingTasksAndRefusesNewOnes)
{
    auto pJournal = std::make_shared<SJournal>();
    CWorkerThread* pWorker = CWorkerThread::CreateWorkerThread(4);
    pWorker->AddTask(new CTask(pJournal, 'g', true), false);
    pJournal->WaitUntilAtGate(1);
    pWorker->AddTask(new CTask(pJournal, 'w'), false);
    // False means not to wait for the thread. Waiting would hang here, since the running task is
    // held until the gate opens further down.
    pWorker->SignalDestroy(false);
    EXPECT_EQ(pJournal->cReleased, 1); // the waiting task, released at once
    // The running task holds the worker alive until the gate opens.
    EXPECT_FALSE(pWorker->AddTask(new CTask(pJournal, 'x'), false));
    EXPECT_EQ(pJournal->cReleased, 2);
    pJournal->OpenGate();
    // The third release is that of the running task; the waiting one never ran, so only g is in
    // the order.
    pJournal->WaitUntilReleased(3);
    EXPECT_EQ(pJournal->Order(), "g");
}

TEST(Thread, PoolHandsOutIdleThreadsAndGrowsUntilFull)
{
    // A pool without room for a thread returns null instead of starting one.
    CWorkerThreadPool empty(0, 4, nullptr);
    EXPECT_EQ(empty.RequestThread(nullptr), nullptr);
    EXPECT_EQ(empty.GetMaxThreads(), 0);

    auto pJournal = std::make_shared<SJournal>();
    CWorkerThreadPool pool(2, 4, nullptr);
    CWorkerThread* p1 = pool.RequestThread(nullptr);
    ASSERT_NE(p1, nullptr);
    p1->WaitUntilIdle();
    // An idle thread is preferred to a new one, although the pool has room for a second.
    EXPECT_EQ(pool.RequestThread(nullptr), p1); // idle: handed out again
    p1->AddTask(new CTask(pJournal, 'a', true), false);
    p1->AddTask(new CTask(pJournal, 'b'), false);
    CWorkerThread* p2 = pool.RequestThread(nullptr); // p1 is busy and there is room
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p2, p1);
    p2->AddTask(new CTask(pJournal, 'c', true), false);
    // Wait for a and c to reach the gate, so that the loads are fixed: two tasks on p1, one on p2.
    pJournal->WaitUntilAtGate(2);
    EXPECT_EQ(pool.RequestThread(nullptr), p2); // full: the least loaded one
    pJournal->OpenGate();
    pool.WaitUntilIdle();
    pool.ReleaseThreads(true, true);
    EXPECT_EQ(pJournal->cReleased, 3);
}

TEST(Thread, ReleasingThePoolWaitsUntilEveryThreadEnded)
{
    // The counter is shared by the whole process, so it starts from zero here.
    s_cWorkersDeleted = 0;
    CCountingSink sink;
    auto pJournal = std::make_shared<SJournal>();
    CWorkerThreadPool pool(3, 4, &sink);
    for (int i = 0; i < 3; ++i)
    {
        CWorkerThread* p = pool.RequestThread(nullptr);
        ASSERT_NE(p, nullptr);
        // Held at the gate, so the worker stays busy and the next request gets a thread of its own;
        // once open, the long task may be cut short by the destroy.
        p->AddTask(new CTask(pJournal, char('a' + i), true, 1000), false);
        p->AddTask(new CTask(pJournal, 'z'), false);
    }
    // All three threads are busy and the pool is full, but a request still gets one of them.
    EXPECT_EQ(pool.RequestThread(nullptr) != nullptr, true);
    pJournal->OpenGate();
    pool.ReleaseThreads(true, true);
    // Read right after ReleaseThreads returns, so the workers must have been deleted by then and
    // not just told to stop.
    EXPECT_EQ(s_cWorkersDeleted, 3);
    // Three long tasks and three z tasks; each is released whether it ran to its end, was cut
    // short or never started.
    EXPECT_EQ(pJournal->cReleased, 6);
}

TEST(Thread, MutexIsReentrantAndCopiesAreIndependent)
{
    Bedrox::CMutex mutex;
    mutex.Request();
    mutex.Request();
    // Copied while the original is held twice. The copy starts out free; had it taken over the
    // lock, the other thread would block and join would never return.
    Bedrox::CMutex copy(mutex);
    std::atomic<bool> bTaken{false};
    std::thread other([&] {
        copy.Request(); // not the same lock
        bTaken = true;
        copy.Release();
    });
    other.join();
    EXPECT_TRUE(bTaken);
    // Each Request needs its own Release, so two are due.
    mutex.Release();
    mutex.Release();
}

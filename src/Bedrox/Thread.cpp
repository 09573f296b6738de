/*
 * Runs queued tasks on worker threads and hands out workers from a pool with a thread limit.
 * AddTask queues a task, ThreadMain takes it through TakeNextTask and calls Run, and an event
 * wakes the thread when an empty queue gets a task. Queue changes and the idle mark are made under
 * the worker's queue lock. SignalDestroy asks a worker to end and the worker's thread then deletes
 * the object, so callers must not use it after that call. RequestThread chooses among the pool's
 * workers by the load the sink reports.
 */
#include "Bedrox/Thread.h"

#include "outside/Base/Assert.h"

#include <new>
#include <thread>

namespace Bedrox
{

// ---------------------------------------------------------------------------------------------
// CMutex

CMutex::CMutex() : m_pCriticalSection(new std::recursive_mutex)
{
}

// A copy gets a mutex of its own, unlocked, so holding the source does not exclude users of the
// copy.
CMutex::CMutex(const CMutex&) : m_pCriticalSection(new std::recursive_mutex)
{
}

CMutex::~CMutex()
{
    delete m_pCriticalSection;
}

// The mutex is recursive: a thread that holds it may request it again, and must release it once
// for each request.
void CMutex::Request()
{
    m_pCriticalSection->lock();
}

void CMutex::Release()
{
    m_pCriticalSection->unlock();
}

// ---------------------------------------------------------------------------------------------
// CWorkerThread

// The system thread and whether it has ended. A caller of SignalDestroy keeps its own reference,
// so it can wait here after the worker object has deleted itself.
struct CWorkerThread::SThreadEnd
{
    std::thread thread;
    std::mutex mutex;

    // The lock lets several callers wait: the first joins, the others block here and then find the
    // thread no longer joinable. Must not run on the worker's own thread.
    void Join()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable())
            thread.join();
    }

    ~SThreadEnd()
    {
        // The last holder may be the worker itself, which cannot join its own thread.
        if (thread.joinable())
        {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
};

// The object belongs to its own thread, which deletes it in EndThread; end it with SignalDestroy,
// not with delete.
CWorkerThread* CWorkerThread::CreateWorkerThread(int cMaxTasks)
{
    return new (std::nothrow) CWorkerThread(cMaxTasks);
}

CWorkerThread::CWorkerThread(int cMaxTasks)
    : m_eventIdle(true), m_pEventResume(new CEvent(false)), m_bDestroyWhenIdle(false), m_aTasks(cMaxTasks)
{
    BASE_ASSERT(m_pEventResume != INVALID_HANDLE_VALUE);
    m_pThreadEnd = std::make_shared<SThreadEnd>();
    // Started last, because the new thread uses the queue, the events and m_pThreadEnd.
    m_pThreadEnd->thread = std::thread([this] { ThreadMain(); });
    BASE_ASSERT(m_pThreadEnd != nullptr);
}

CWorkerThread::~CWorkerThread()
{
    delete m_pEventResume;
    BASE_ASSERT(m_pThreadEnd == nullptr);
}

// Takes over the caller's reference whatever the result: the worker releases the task after
// running or dropping it, and a refused task is released here.
bool CWorkerThread::AddTask(CThreadTask* pTask, bool bUrgent)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        if (!m_bDestroyWhenIdle)
        {
            pTask->m_pWorkerThread = this;
            // With A, B, C waiting, an urgent U gives A, U, B, C. With fewer than two waiting,
            // appending already puts it there.
            if (bUrgent && m_aTasks.Count() >= 2)
                m_aTasks.InsertAt(pTask, 1); // right behind the next waiting task
            else
                m_aTasks.Add(pTask);
            // A count of 1 means the queue was empty, so the worker may be asleep. With more, it
            // is still working through the queue and needs no wake-up.
            if (m_aTasks.Count() == 1)
            {
                m_eventIdle.Reset();
                m_pEventResume->Set();
            }
            return true;
        }
    }
    pTask->Release();
    return false;
}

void CWorkerThread::ReleaseQueuedTasksLocked()
{
    for (int i = 0; i < m_aTasks.Count(); ++i)
        m_aTasks[i]->Release();
    m_aTasks.RemoveAll();
}

void CWorkerThread::ClearNonStartedTasks()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    ReleaseQueuedTasksLocked();
}

// Queued tasks plus one while the worker is not idle. A task added to an idle worker counts as 2
// until it is taken, then as 1 while it runs.
int CWorkerThread::CountTasks()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_aTasks.Count() + (m_eventIdle.IsSet() ? 0 : 1);
}

int CWorkerThread::GetMaxTasks()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    return m_aTasks.Capacity();
}

bool CWorkerThread::IsIdle()
{
    return m_eventIdle.IsSet();
}

bool CWorkerThread::WaitUntilIdle()
{
    return m_eventIdle.Wait(INFINITE);
}

void CWorkerThread::SignalDestroy(bool bWait)
{
    std::shared_ptr<SThreadEnd> pThreadEnd;
    {
        // The worker's ending path takes this lock before it deletes itself, so everything done
        // here happens while the object is still alive.
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        BASE_ASSERT(!m_bDestroyWhenIdle);
        pThreadEnd = m_pThreadEnd;
        m_bDestroyWhenIdle = true;
        ReleaseQueuedTasksLocked();
        m_pEventResume->Set();
    }
    // Joined outside the lock, since the worker needs that lock in EndThread before it can finish.
    if (bWait && pThreadEnd)
        pThreadEnd->Join();
}

CThreadTask* CWorkerThread::TakeNextTask()
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    if (m_aTasks.Count() == 0)
    {
        // Set under the lock, so that a task queued meanwhile cannot be followed by a stale idle mark.
        m_eventIdle.Set();
        return nullptr;
    }
    CThreadTask* pTask = m_aTasks[0];
    m_aTasks.RemoveAt(0);
    return pTask;
}

void CWorkerThread::ThreadMain()
{
    while (!m_bDestroyWhenIdle)
    {
        CThreadTask* pTask = TakeNextTask();
        if (pTask)
        {
            // A task whose Run returns true is run again at once, ahead of the queue; a destroy
            // request stops this after the current Run.
            while (pTask->Run() && !m_bDestroyWhenIdle)
            {
            }
            pTask->Release();
        }
        else
        {
            // A wake-up that finds no task does no harm: the next pass marks the worker idle and
            // waits again.
            m_pEventResume->Wait(INFINITE);
        }
    }
    EndThread();
}

void CWorkerThread::EndThread()
{
    std::shared_ptr<SThreadEnd> pThreadEnd;
    {
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        pThreadEnd = std::move(m_pThreadEnd);
        ReleaseQueuedTasksLocked();
    }
    delete this;
    // pThreadEnd goes last: a waiter's Join returns once this function has returned.
}

// ---------------------------------------------------------------------------------------------
// Thread pool

namespace
{
IThreadPoolSink& DefaultPoolSink()
{
    struct CDefaultSink : IThreadPoolSink
    {
    };
    static CDefaultSink s_sink;
    return s_sink;
}
} // namespace

CWorkerThread* IThreadPoolSink::CreateWorker(int cTasksPerThread, void*)
{
    return CWorkerThread::CreateWorkerThread(cTasksPerThread);
}

double IThreadPoolSink::RateThread(CWorkerThread* pThread, void*)
{
    return pThread->CountTasks();
}

// RequestThread returns a worker of load 0 before asking, so by default the pool grows to its
// limit before busy workers are shared.
bool IThreadPoolSink::ShouldAddThread(CWorkerThread*, float flLoad, void*)
{
    return flLoad > 0;
}

CWorkerThreadPool::CWorkerThreadPool(int cMaxThreads, int cTasksPerThread, IThreadPoolSink* pSink)
    : m_aThreads(cMaxThreads), m_cTasksPerThread(cTasksPerThread), m_pSink(pSink ? pSink : &DefaultPoolSink())
{
}

CWorkerThreadPool::~CWorkerThreadPool()
{
    BASE_ASSERT(m_aThreads.Count() == 0);
}

void CWorkerThreadPool::InitWorkerThreadPool(int cMaxThreads, int cTasksPerThread, IThreadPoolSink* pSink)
{
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    m_aThreads.SetSize(cMaxThreads);
    m_cTasksPerThread = cTasksPerThread;
    m_pSink = pSink ? pSink : &DefaultPoolSink();
}

// Returns the first worker with load 0, else a new one if there is room and the sink agrees, else
// the least loaded. With loads 3, 1, 2 and a full pool, the second is returned. The result is null
// when the pool is empty and no worker could be added.
CWorkerThread* CWorkerThreadPool::RequestThread(void* pContext)
{
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    CWorkerThread* pBest = nullptr;
    float flBest = 1e13f;
    for (int i = 0; i < m_aThreads.Count(); ++i)
    {
        CWorkerThread* pThread = m_aThreads[i];
        float flLoad = float(m_pSink->RateThread(pThread, pContext));
        if (flLoad == 0)
            return pThread;
        if (flLoad < flBest)
        {
            flBest = flLoad;
            pBest = pThread;
        }
    }
    if (m_aThreads.Count() < m_aThreads.Capacity() && m_pSink->ShouldAddThread(pBest, flBest, pContext))
    {
        CWorkerThread* pNew = m_pSink->CreateWorker(m_cTasksPerThread, pContext);
        if (pNew)
        {
            m_aThreads.Add(pNew);
            return pNew;
        }
    }
    return pBest;
}

// Holds the pool lock while waiting, so tasks still running must not call into the pool.
void CWorkerThreadPool::WaitUntilIdle()
{
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    for (int i = 0; i < m_aThreads.Count(); ++i)
        m_aThreads[i]->WaitUntilIdle();
}

// Without bSignalDestroy the pool only forgets its workers, which keep running and must be ended
// by someone else.
void CWorkerThreadPool::ReleaseThreads(bool bSignalDestroy, bool bWait)
{
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    if (bSignalDestroy)
        for (int i = 0; i < m_aThreads.Count(); ++i)
            m_aThreads[i]->SignalDestroy(bWait);
    m_aThreads.RemoveAll();
}

void CWorkerThreadPool::ReleaseThread(CWorkerThread* pThread, bool bSignalDestroy, bool bWait)
{
    if (bSignalDestroy)
        pThread->SignalDestroy(bWait);
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    m_aThreads.Remove(pThread);
}

int CWorkerThreadPool::GetMaxThreads()
{
    std::lock_guard<std::recursive_mutex> lock(m_poolLock);
    return m_aThreads.Capacity();
}

} // namespace Bedrox

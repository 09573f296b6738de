#pragma once
// Locks, worker threads and the thread pool of the platform layer.
//
//   CMutex: a re-entrant lock (Request / Release), the lock Base takes through the platform sink.
//   CWorkerThread: one system thread running queued CThreadTask objects one after the other.
//       CWorkerThread* p = CWorkerThread::CreateWorkerThread(8);
//       p->AddTask(pTask, false);      // the worker calls pTask->Run() until it answers false,
//       p->SignalDestroy(true);        // then pTask->Release(); the worker deletes itself.
//   CWorkerThreadPool: hands out the least busy worker or starts a new one, steered by a sink.
#include "Bedrox/Event.h"
#include "base/List.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Bedrox
{

class CMutex
{
public:
    CMutex();
    CMutex(const CMutex&); // a new, independent lock
    CMutex& operator=(const CMutex&) = delete;
    ~CMutex();

    void Request();
    void Release();

private:
    std::recursive_mutex* m_pCriticalSection;
};

// Scoped hold of a CMutex.
class CMutexLock
{
public:
    explicit CMutexLock(CMutex& mutex) : m_mutex(mutex) { m_mutex.Request(); }
    ~CMutexLock() { m_mutex.Release(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    CMutex& m_mutex;
};

class CWorkerThread;

// A unit of work for a worker thread, implemented by the users.
class CThreadTask
{
public:
    // Called exactly once, when the task has run or is dropped.
    virtual void Release() = 0;
    // One step of the work; true asks to be called again.
    virtual bool Run() = 0;

    CWorkerThread* GetWorkerThread() const { return m_pWorkerThread; }

protected:
    virtual ~CThreadTask() = default;

private:
    friend class CWorkerThread;
    CWorkerThread* m_pWorkerThread = nullptr;
};

class CWorkerThread
{
public:
    static CWorkerThread* CreateWorkerThread(int cMaxTasks);

    // False (and the task released) once the worker is being destroyed.
    bool AddTask(CThreadTask* pTask, bool bUrgent);
    void ClearNonStartedTasks();
    int CountTasks();
    int GetMaxTasks();
    bool IsIdle();
    bool WaitUntilIdle();

    // Drops the queue and ends the thread, which deletes this object: do not touch it afterwards.
    // With bWait, returns once the thread has ended.
    void SignalDestroy(bool bWait);

protected:
    explicit CWorkerThread(int cMaxTasks);
    virtual ~CWorkerThread();

private:
    // What both the worker and a waiting caller of SignalDestroy hold; outlives the worker object.
    struct SThreadEnd;

    void ThreadMain();
    CThreadTask* TakeNextTask();
    void ReleaseQueuedTasksLocked();
    void EndThread();

    std::shared_ptr<SThreadEnd> m_pThreadEnd; // null before creation and once the thread is ending
    CEvent m_eventIdle;
    CEvent* m_pEventResume;
    std::atomic<bool> m_bDestroyWhenIdle;
    std::recursive_mutex m_queueLock;
    Base::TList<CThreadTask> m_aTasks;
};

// Steers a pool; its own implementations are the defaults.
class IThreadPoolSink
{
public:
    virtual CWorkerThread* CreateWorker(int cTasksPerThread, void* pContext);
    // The load of a thread: queued tasks plus one when a task is running.
    virtual double RateThread(CWorkerThread* pThread, void* pContext);
    virtual bool ShouldAddThread(CWorkerThread* pBest, float flLoad, void* pContext);

protected:
    virtual ~IThreadPoolSink() = default;
};

class CWorkerThreadPool
{
public:
    CWorkerThreadPool(int cMaxThreads, int cTasksPerThread, IThreadPoolSink* pSink);
    ~CWorkerThreadPool();
    CWorkerThreadPool(const CWorkerThreadPool&) = delete;
    CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

    void InitWorkerThreadPool(int cMaxThreads, int cTasksPerThread, IThreadPoolSink* pSink);
    CWorkerThread* RequestThread(void* pContext);
    void WaitUntilIdle();
    void ReleaseThreads(bool bSignalDestroy, bool bWait);
    void ReleaseThread(CWorkerThread* pThread, bool bSignalDestroy, bool bWait);
    int GetMaxThreads();

private:
    std::recursive_mutex m_poolLock;
    Base::TList<CWorkerThread> m_aThreads;
    int m_cTasksPerThread;
    IThreadPoolSink* m_pSink;
};

} // namespace Bedrox

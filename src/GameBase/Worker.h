// Workers and tasks. A CWorker is a triggerable that runs a queue of ITask objects; the front
// task is the current one. A task runs in steps: OnBegin once, then OnExecute each time the
// worker fires. A step answers when the next one comes:
//
//   > 0  ticks until the next OnExecute        -1  wait: something else resumes the worker
//     0  from OnBegin only: execute at once    -2  done        -3  aborted
//
//   pUnit->GetWorker().Execute(new CDelayTask(50), true);   // clear the queue, run a 50-tick delay
//
// CSimpleWorker is the light variant with one begin/execute/done cycle and no queue.
// Workers save and load with their queues; CWorker::RegisterTaskLoader maps task kinds to loaders.
#pragma once

#include "GameBase/GameObj.h"
#include "GameBase/TimeLine.h"
#include "base/List.h"

#include <string_view>

namespace Base
{
class CDualOutBuffer;
class CDualInBuffer;
} // namespace Base

namespace Game
{

class CWorker;

// Step results.
constexpr int c_nStepWait = -1;
constexpr int c_nStepDone = -2;
constexpr int c_nStepAborted = -3;

// Why a task is asked to stop (OnInterrupt); a task may refuse unless forced.
enum INTERRUPT_KIND
{
    IK_ABORT = 0,
    IK_RESTART = 1,
    IK_YIELD = 2,
    IK_SUSPEND = 3,
    IK_RESCHEDULE = 4,
};

enum TASK_KIND
{
    TK_UNKNOWN_TASK = -1,
    TK_GOAL = 0,
    TK_DELAY = 1,
    TK_SUSPEND = 2,
    TK_CONSTRUCT_UNIT = 3,
    TK_FREEZE = 4,
    TK_HALT = 5,
    TK_FEAR = 6,
    TK_HEAL_UNIT = 7,
    TK_UPGRADE_UNIT = 8,
    TK_ENTER_TUNNEL = 9,
    TK_SIMPLE_SHOT = 10,
    TK_MOVETO = 11,
    TK_MOVETO_WAYPOINT = 12,
    TK_MOVETO_GROUPMARKER = 13,
    TK_TELEPORT = 14,
    TK_ACTIVATE_LEVITATION = 15,
    TK_LEVITATING = 16,
    TK_HARVEST_RESOURCE = 17,
    TK_UNLOAD_RESOURCE = 18,
    TK_BUILD_YARD = 19,
    TK_BUILD_STRUCTURE = 20,
    TK_REPAIR_STRUCTURE = 21,
    TK_DISASSEMBLE = 22,
    TK_ARM_HUT = 23,
    TK_ENTER_TRANSPORT = 24,
    TK_TRANSPORT_LOAD_UNIT = 25,
    TK_TRANSPORT_UNLOAD_UNIT = 26,
    TK_TRANSPORT_UNLOAD_ALL_UNITS = 27,
    TK_REFINE_GAS = 28,
    TK_MAKE_STRUCTURE = 29,
    TK_ROTATE_WEAPON = 30,
    TK_SPRAYGUN_FIRE = 31,
    TK_LAUNCH_SHOT = 32,
    TK_CALL_FOR_ROACHES = 33,
    TK_RESEARCH_TECH = 34,
    TK_SET_REMOTE_VIEW = 35,
    TK_BUILDER_BEEN_IDLE = 36,
    TK_END_OF_GAME_TASKS = 37,
};

class ITask : public CGameObj
{
public:
    explicit ITask(int nKind) : m_nKind(nKind) {}

    Base::CString GetDescription() const override;

    virtual void OnRemovedFromWorker();
    virtual int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted);
    virtual void OnReloadTask(Base::CDualInBuffer& diverted) { LoadTaskData(diverted); }
    virtual void LoadTaskData(Base::CDualInBuffer&) {}
    virtual int OnBegin() { return 0; }
    virtual int OnExecute() { return c_nStepDone; }
    virtual void OnDone() {}
    // Returns whether the task agrees to stop; a forced interrupt stops it either way.
    virtual bool OnInterrupt(int nKind, bool bForce);
    virtual bool OnRelease() { return true; }
    virtual void SaveTask(Base::CDualOutBuffer& out);

    bool IsDestroyed() const { return IsFlaggedForDeletion(); }
    int GetKind() const { return m_nKind; }
    CWorker* GetWorker() const { return m_pWorker; }
    void SetWorker(CWorker* pWorker) { m_pWorker = pWorker; }

    // The name of a task kind ("EXTERNAL" for the kinds of other libraries).
    static const char16_t* GetKindName(int nKind);
    static std::u16string_view GetKindNameView(int nKind);
    // Appends the name as Append of GetKindName would, without measuring it.
    static void AppendKindName(Base::CTextBuffer& text, int nKind);

private:
    CWorker* m_pWorker = nullptr;
    int m_nKind;
};

class CDelayTask : public ITask
{
public:
    explicit CDelayTask(int delay) : ITask(TK_DELAY), m_nDelay(delay) {}
    Base::CString GetDescription() const final { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    int OnBegin() override { return m_nDelay; }
    int OnExecute() override { return c_nStepDone; }
    void SaveTask(Base::CDualOutBuffer&) override {}
    int GetDelay() const { return m_nDelay; }

private:
    int m_nDelay;
};

// Waits until the worker is restarted or the task removed.
class CSuspendTask : public ITask
{
public:
    CSuspendTask() : ITask(TK_SUSPEND) {}
    int OnBegin() override { return c_nStepWait; }
    int OnExecute() override { return c_nStepDone; }
    void SaveTask(Base::CDualOutBuffer&) override {}
};

// What a loader asks to be moved from the save into the worker's diverted buffer.
struct SDivert
{
    int cBytes = 0;
    int cBits = 0;
};

using PFN_TASK_LOADER = ITask* (*)(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

// A worker read from a save whose tasks are restored when the game starts.
struct SLoadedWorkerData
{
    explicit SLoadedWorkerData(CWorker* pWorkerIn, int cTasks);
    ~SLoadedWorkerData();

    CWorker* pWorker;
    Base::TList<ITask> aTasks;
    int ticks = 0;
    Base::CDualOutBuffer* pDiverted;
};

class CWorker : public ITriggerable
{
public:
    CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;
    virtual ~CWorker();

    bool IsDestroyed() const override { return false; }
    void OnTriggered() override;
    void OnTimeLineDestroyed() override;
    void OnSaveTimeLine(Base::COutStream&) override {}
    // "Worker, <count> tasks: task[0]=..." with the first three tasks, or "Idle Worker". Kinds that
    // describe themselves otherwise write their text in AppendDescription, which GetDescription
    // gives; only a kind that is a CGameObj besides overrides both.
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    virtual void Destroy();
    virtual bool IsIdleEventListener() const { return false; }
    virtual void OnIdle(ITask* /*pLastTask*/, bool /*bAborted*/) {}
    virtual void OnIdleEnded(ITask* /*pTask*/) {}
    virtual int GetMaxRecentTriggers() const { return 20; }
    virtual int GetRecentTriggerWindow() const { return 10; }
    // The delay put in front of a worker that stepped too often; -3 refuses the step, 0 allows it.
    virtual int GetLimitedDelay(int /*cRecentTriggers*/) const { return 100; }
    virtual int GetMapObjId() const { return -1; }

    bool Execute(ITask* pTask, bool bForce);
    void ExecuteLater(ITask* pTask);
    bool InsertTask(ITask* pTask, bool bForce);
    void InsertTask(ITask* pTask, int iIndex);
    bool ReplaceCurrentTask(ITask* pTask, bool bForce);
    void ReplaceTask(ITask* pTask, int iIndex);
    bool AbortCurrentTask(bool bForce);
    void AbortTask(int iIndex);
    bool ClearTasks(bool bForce);
    void ClearTasksAfter(int iIndex);
    bool SuspendCurrentTask(bool bForce);
    bool RestartCurrentTask(bool bForce);
    bool RescheduleCurrentTask(int ticks, bool bForce);
    void Resume(int ticks);
    void ResumeNow();
    void DisableAutoStart() { ++m_cDisableRequests; }
    bool IsAutoStartDisabled() const { return m_cDisableRequests != 0; }
    void EnableAutoStart();
    int GetDisableRequestCount() const { return m_cDisableRequests; }

    const Base::TList<ITask>& GetTasks() const { return m_tasks; }
    ITask* GetCurrentTask() const { return m_tasks.IsEmpty() ? nullptr : m_tasks[0]; }
    bool GetTriggerTime(int* pTick) const;
    bool IsIdle() const { return m_bIdle; }
    bool IsWorking() const { return m_cRefIsWorking > 0; }
    int GetSerial() const { return m_nSerial; }

    void FlagAsIdle(ITask* pTask, bool bAborted);
    bool IsOnIdleList() const;
    bool RemoveFromIdleList();

    void SaveWorker(Base::CDualOutBuffer& out) const;
    void InitWorker(Base::CDualInBuffer* pIn);
    void FinishLoad(SLoadedWorkerData& data);

    void OnDestroy();

    static void RegisterTaskLoader(int nKind, PFN_TASK_LOADER pfnLoader);
    static void RegisterTaskLoaders();
    // Runs the idle notices of workers that went idle; called once per tick.
    static void ProcessIdleWorkers();
    static bool AreIdleTablesEmpty();
    // Empties both idle tables and restarts the serial numbers (game creation).
    static void ResetModule();
    // Workers whose loaded tasks wait for the game's start.
    static int CountLoadedWorkers();
    static void FinishLoadedWorkers();
    // Lets go of the loaded tasks that wait (a load that failed, or a game destroyed before it
    // started); their workers are left idle.
    static void DiscardLoadedWorkers();

    // Worker triggers since the game was created; its low byte enters the game-state checksum.
    static int s_cTriggered;

private:
    bool StartTask(ITask* pTask);
    void HandleBeginResult(ITask* pTask, int r);
    void FinishTask(ITask* pTask, bool bAborted, bool bChanged);
    bool IsStepAllowed();
    void GoIdle(ITask* pLastTask, bool bAborted);
    void TakeOffTimeLine();
    bool FrontIsNot(ITask* pTask, const char16_t* pszWhere) const;
    // Lets go of the tasks a load parked for this worker (the worker is going away).
    void DropLoadedTasks();

    int m_cDisableRequests = 0;
    bool m_bStartHeldBack = false;
    int m_cRefIsWorking = 0;
    int m_nSerial;
    bool m_bIdle = true;
    int m_cRecentTrigger = 0;
    int m_tickLastCleared = -1;
    Base::TList<ITask> m_tasks;
};

class CSimpleWorker : public ITriggerable
{
public:
    void OnTriggered() override;

    virtual int OnBegin() { return 0; }
    virtual int OnExecute() { return c_nStepDone; }
    // Told that the cycle ended (aborted or not); true asks for the object to be destroyed.
    virtual bool OnDone(bool /*bAborted*/) { return true; }
    virtual void Destroy() = 0;

    void Start();
    void Start(int ticks);
    void Resume(int ticks);
    void Abort();
    void OnDestroy();
    bool IsStarted() const { return m_bStarted; }

protected:
    ~CSimpleWorker() = default;

private:
    void FinishCycle(int r);
    bool m_bStarted = false;
};

} // namespace Game

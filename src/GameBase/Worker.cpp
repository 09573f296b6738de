/*
 * Runs queues of tasks in game time: the front task is begun, then executed again whenever its
 * worker comes due in the time line, and its step result decides whether it is scheduled, left
 * waiting or finished. Finishing or aborting releases the task and starts the next one, and
 * callbacks may change the queue meanwhile, so the code compares the front task before and after
 * them. Workers that run dry and listen for it are noted in a shared pair of idle tables, which
 * ProcessIdleWorkers empties later. Loading goes in two stages: InitWorker reads and parks the
 * tasks with the worker disabled, and FinishLoad queues and resumes them. Task loaders must be
 * registered before the first InitWorker that reads tasks. CSimpleWorker goes through the same
 * step results without a queue.
 */
#include "GameBase/Worker.h"

#include "base/Buffer.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <vector>

namespace Game
{

int CWorker::s_cTriggered = 0;

namespace
{

constexpr int c_nChannel = 9;
// SaveWorker writes the task count as one byte, so 255 is the largest count a record can hold.
constexpr int c_cMaxSavedTasks = 255;
constexpr int c_cbDivertedBuffer = 128;

// The names with their lengths, so that a traced line appends one without looking for its end.
constexpr std::u16string_view s_aTaskKindNames[] = {
    u"UNKNOWN_TASK", u"GOAL", u"DELAY", u"SUSPEND", u"CONSTRUCT_UNIT", u"FREEZE", u"HALT", u"FEAR",
    u"HEAL_UNIT", u"UPGRADE_UNIT", u"ENTER_TUNNEL", u"SIMPLE_SHOT", u"MOVETO", u"MOVETO_WAYPOINT",
    u"MOVETO_GROUPMARKER", u"TELEPORT", u"ACTIVATE_LEVITATION", u"LEVITATING", u"HARVEST_RESOURCE",
    u"UNLOAD_RESOURCE", u"BUILD_YARD", u"BUILD_STRUCTURE", u"REPAIR_STRUCTURE", u"DISASSEMBLE", u"ARM_HUT",
    u"ENTER_TRANSPORT", u"TRANSPORT_LOAD_UNIT", u"TRANSPORT_UNLOAD_UNIT", u"TRANSPORT_UNLOAD_ALL_UNITS",
    u"REFINE_GAS", u"MAKE_STRUCTURE", u"ROTATE_WEAPON", u"SPRAYGUN_FIRE", u"LAUNCH_SHOT", u"CALL_FOR_ROACHES",
    u"RESEARCH_TECH", u"SET_REMOTE_VIEW",
};
// The index of the last name, not the number of names: there are 37 entries, so this is 36.
constexpr int c_cNamedKinds = int(std::size(s_aTaskKindNames)) - 1;
constexpr std::u16string_view c_strExternalKind = u"EXTERNAL";

// A pending OnIdle call. The last task has left the queue by the time it is reported and may be
// flagged for deletion; it is null when ClearTasks emptied the queue.
struct SIdleEntry
{
    int nSerial;
    CWorker* pWorker;
    ITask* pLastTask;
    bool bAborted;
};

// The idle workers by serial, one entry a serial. Kept in falling order so that the smallest
// serial, the next to be handled, comes off the back; a table seldom holds more than a handful,
// and its storage is kept from one tick to the next.
class CIdleTable
{
public:
    constexpr CIdleTable() = default;

    bool IsEmpty() const { return m_aEntries.empty(); }
    void Clear() { m_aEntries.clear(); }

    // The pointer goes straight into the vector, so it holds only until the next Add, Remove or
    // TakeSmallest.
    SIdleEntry* Find(int nSerial)
    {
        auto it = LowerBound(nSerial);
        return it != m_aEntries.end() && it->nSerial == nSerial ? &*it : nullptr;
    }

    // The caller has made sure that the serial is not in the table.
    void Add(const SIdleEntry& entry) { m_aEntries.insert(LowerBound(entry.nSerial), entry); }

    // The entry must come from Find on this same table, because its index is computed from its
    // distance to the start of the storage.
    void Remove(SIdleEntry* pEntry) { m_aEntries.erase(m_aEntries.begin() + (pEntry - m_aEntries.data())); }

    // The table must not be empty. The entry is returned by value, so the caller may change the
    // table while it uses the entry.
    SIdleEntry TakeSmallest()
    {
        SIdleEntry entry = m_aEntries.back();
        m_aEntries.pop_back();
        return entry;
    }

private:
    // Finds the first entry whose serial is not greater than the one asked for, as the order is
    // falling. With serials 9, 5, 2, asking for 5 gives the second entry; asking for 4 gives the
    // third, which is also where 4 would be inserted.
    std::vector<SIdleEntry>::iterator LowerBound(int nSerial)
    {
        return std::lower_bound(m_aEntries.begin(), m_aEntries.end(), nSerial,
                                [](const SIdleEntry& e, int n) { return e.nSerial > n; });
    }

    std::vector<SIdleEntry> m_aEntries;
};

// Two idle tables: one collects while the other is processed.
struct SIdleTables
{
    CIdleTable aTables[2];
    int iCurrent = 0;
    // iCurrent is 0 or 1, so 1 - iCurrent is the other table, and flipping the index swaps the two
    // roles without moving entries.
    CIdleTable& Current() { return aTables[iCurrent]; }
    CIdleTable& Processed() { return aTables[1 - iCurrent]; }
};

// Constant-initialised, so no first-use check on every call and destroyed after every object
// initialised at run time.
constinit SIdleTables s_idleTables;

SIdleTables& IdleTables()
{
    return s_idleTables;
}

// The serial the next worker gets. InitWorker raises it past the serials it loads, and ResetModule
// sets it back to 0.
int s_nNextSerial = 0;

// Indexed by task kind; a null slot is a kind without a loader. A local static is built at its
// first use, so registration may come from the initialisation of another source file.
std::vector<PFN_TASK_LOADER>& TaskLoaders()
{
    static std::vector<PFN_TASK_LOADER> s_apfnLoaders;
    return s_apfnLoaders;
}

// Workers between InitWorker and FinishLoad. An entry points to its worker without owning it, so a
// worker that goes away has to take its entries out through DropLoadedTasks.
Base::TList<SLoadedWorkerData>& LoadedWorkers()
{
    static Base::TList<SLoadedWorkerData> s_aLoaded;
    return s_aLoaded;
}

// A traced line's part: the task's description, or "none".
struct STaskOrNone
{
    const ITask* pTask;
    void AppendDescription(Base::CTextBuffer& text) const
    {
        if (pTask)
            pTask->AppendDescription(text);
        else
            text.AppendLiteral(u"none");
    }
};

// Moves what a loader set aside (bytes and bits) into the worker's diverted buffer, which the
// tasks read back when the game starts.
void Divert(Base::CDualInBuffer& in, Base::CDualOutBuffer& out, const SDivert& divert)
{
    // Bytes go before bits, and the counts have to match what the loader left unread, or the
    // records after this one would be read from the wrong place.
    if (divert.cBytes > 0)
    {
        std::vector<char> abBytes(size_t(divert.cBytes), 0);
        in.GetBytes(abBytes.data(), divert.cBytes);
        out.PutBytes(abBytes.data(), divert.cBytes);
    }
    for (int i = 0; i < divert.cBits; ++i)
        out.GetBits().PutBit(in.GetBits().GetBit());
}

// Reads nothing, because CSuspendTask::SaveTask writes nothing; the two must stay in step.
ITask* LoadSuspendTask(CWorker*, Base::CDualInBuffer&, SDivert&)
{
    return new CSuspendTask();
}

// CDelayTask saves no delay of its own. When it is the front task, the time still to wait comes
// from the ticks stored with the worker, which OnReloadCurrentTask hands back as the step result.
ITask* LoadDelayTask(CWorker*, Base::CDualInBuffer&, SDivert&)
{
    return new CDelayTask(0);
}

} // namespace

// ---- ITask ----

std::u16string_view ITask::GetKindNameView(int nKind)
{
    // The names start at kind -1, hence the shift by one: kind 1 reads entry 2, DELAY, and kind 35
    // reads the last entry, 36. Kind 36 gives 37 and falls through to EXTERNAL.
    int i = nKind + 1;
    BASE_ASSERT(i >= 0);
    if (i < 0)
        return s_aTaskKindNames[0];
    if (i > c_cNamedKinds)
        return c_strExternalKind;
    return s_aTaskKindNames[i];
}

const char16_t* ITask::GetKindName(int nKind)
{
    return GetKindNameView(nKind).data(); // each name is a literal: it ends in a zero
}

void ITask::AppendKindName(Base::CTextBuffer& text, int nKind)
{
    const std::u16string_view strName = GetKindNameView(nKind);
    text.AppendRun(strName.data(), int(strName.size()));
}

Base::CString ITask::GetDescription() const
{
    return Base::CString(GetKindName(m_nKind));
}

// The task is flagged rather than deleted because callers still use the pointer afterwards:
// FinishTask passes it on as the last task, and ClearTasks tests the flag to skip tasks already
// released. An OnRelease that returns false keeps the task alive for another holder.
void ITask::OnRemovedFromWorker()
{
    if (OnRelease())
        FlagForDeletion();
}

// The return value is treated like that of OnBegin, which is not called for a resumed task: 30
// schedules the next OnExecute in 30 ticks, and -1 leaves the task waiting as it was when saved.
int ITask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted)
{
    LoadTaskData(diverted);
    return ticks;
}

bool ITask::OnInterrupt(int, bool)
{
    return true;
}

void ITask::SaveTask(Base::CDualOutBuffer&)
{
    BASE_ASSERT(0); // every task kind that is saved writes its own record
}

void CDelayTask::AppendDescription(Base::CTextBuffer& text) const
{
    // "DELAY for %d" as a string of at most 30 characters holds it (a number never needs more).
    text.AppendLiteral(u"DELAY for ");
    text.AppendDecimal(m_nDelay);
}

// ---- SLoadedWorkerData ----

SLoadedWorkerData::SLoadedWorkerData(CWorker* pWorkerIn, int cTasks)
    : pWorker(pWorkerIn), aTasks(cTasks), pDiverted(new Base::CDualOutBuffer(c_cbDivertedBuffer))
{
}

// Frees the buffer alone. By then the tasks have either gone into the worker's queue or been
// flagged for deletion by whoever removed the entry.
SLoadedWorkerData::~SLoadedWorkerData()
{
    delete pDiverted;
}

// ---- CWorker ----

// Serials from saved data can stand anywhere: the count wraps as 32-bit arithmetic does.
CWorker::CWorker() : m_nSerial(s_nNextSerial)
{
    // The sum is done unsigned because signed overflow is undefined in C++: after 2147483647 comes
    // -2147483648.
    s_nNextSerial = int(unsigned(s_nNextSerial) + 1u);
}

CWorker::~CWorker()
{
    BASE_ASSERT(!IsOnIdleList());
    BASE_ASSERT(!IsInTimeLine());
    BASE_ASSERT(m_tasks.IsEmpty());
    // A worker freed while still scheduled or listed would leave dangling entries behind.
    RemoveFromIdleList();
    Remove();
    // A parked entry holds a plain pointer to this worker, and FinishLoadedWorkers would follow
    // it.
    DropLoadedTasks();
}

// Written straight into the caller's text: a worker's description is traced at every step of its
// tasks. Each piece is cut where a string of its own would cut it.
void CWorker::AppendDescription(Base::CTextBuffer& text) const
{
    if (m_tasks.IsEmpty())
    {
        text.AppendLiteral(u"Idle Worker");
        return;
    }
    {
        Base::CTextBuffer::CLimit piece(text, 100);
        text.AppendLiteral(u"Worker, ");
        text.AppendDecimal(m_tasks.Count());
        text.AppendLiteral(u" tasks: task[0]=");
        m_tasks[0]->AppendDescription(text);
    }
    for (int i = 1; i < 3 && i < m_tasks.Count(); ++i)
    {
        text.AppendLiteral(u"  task[");
        text.AppendDecimal(i);
        text.AppendLiteral(u"]=");
        m_tasks[i]->AppendDescription(text);
    }
}

void CWorker::Destroy()
{
    // Cleaning up before the delete lets virtual calls such as IsIdleEventListener still reach the
    // derived class; inside ~CWorker they would end at the base version. The worker must not be
    // touched after this method.
    OnDestroy();
    delete this;
}

void CWorker::OnDestroy()
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"CWorker::OnDestroy() ", *this, u";  count of tasks=", m_tasks.Count(), u"\n");
    // Left raised on purpose of the steps below: a task queued by a callback during the clearing
    // is held back by StartTask instead of starting on a worker that is going away.
    ++m_cDisableRequests;
    ClearTasks(true);
    // Must follow ClearTasks, which puts an idle listener into the table once its queue is empty.
    RemoveFromIdleList();
    // Tasks still parked from a load would otherwise start on this worker once the game starts.
    DropLoadedTasks();
}

void CWorker::OnTimeLineDestroyed()
{
    // The count stays raised afterwards, so StartTask holds back later tasks until a matching
    // EnableAutoStart.
    ++m_cDisableRequests;
    ClearTasks(true);
    RemoveFromIdleList();
}

void CWorker::TakeOffTimeLine()
{
    if (IsInTimeLine())
        RemoveFromTimeLine();
}

// Tells whether a callback has put another task in front, or emptied the queue, while pTask was
// running. The pointer is also described in the trace, so the task must still exist.
bool CWorker::FrontIsNot(ITask* pTask, const char16_t* pszWhere) const
{
    ITask* pFront = GetCurrentTask();
    if (pFront == pTask)
        return false;
    BASE_TRACE_PARTS(c_nChannel, 3, u"Current Task was changed in ", pszWhere, u". Was = ", STaskOrNone{pTask},
                     u"; Now = ", STaskOrNone{pFront}, u"\n");
    return true;
}

// Limits how often a worker may step. With the default window of 10 and maximum of 20, a count
// begun at tick 50 covers steps up to tick 60, and a step at 61 begins a new count. The 21st step
// inside the window is limited: by default a 100-tick delay task is put in front and the step is
// refused.
bool CWorker::IsStepAllowed()
{
    int now = ITimeLine::s_ticksNow;
    if (now > m_tickLastCleared + GetRecentTriggerWindow())
    {
        m_tickLastCleared = now;
        // The step being asked about is the first of the new window, so the count starts at 1.
        m_cRecentTrigger = 1;
        return true;
    }
    if (m_cRecentTrigger < GetMaxRecentTriggers())
    {
        ++m_cRecentTrigger;
        return true;
    }
    BASE_TRACE(c_nChannel, 2, u"Limiting worker; m_cRecentTrigger = %d; last cleared = %d\n", m_cRecentTrigger,
               m_tickLastCleared);
    m_tickLastCleared = now;
    int delay = GetLimitedDelay(m_cRecentTrigger);
    // Has to be zeroed before InsertTask below, which comes back into this method through
    // StartTask for the delay task. With the old count the delay itself would be limited, and
    // another delay inserted, without end.
    m_cRecentTrigger = 0;
    if (delay == c_nStepAborted)
        return false;
    if (delay == 0)
        return true;
    // The interrupted task stays queued behind the delay and starts again with OnBegin when the
    // delay is done.
    InsertTask(new CDelayTask(delay), true);
    return false;
}

// Returns false when the start was held back or refused by the step limit. True means that OnBegin
// ran, not that the task is still queued: it may have finished within this call.
bool CWorker::StartTask(ITask* pTask)
{
    if (m_cDisableRequests > 0)
    {
        // Remembers that a start is owed, so that the EnableAutoStart that brings the count back
        // to 0 makes up for it.
        m_bStartHeldBack = true;
        BASE_TRACE_PARTS(c_nChannel, 3, u"Delaying start of ", *pTask, u" since ", *this, u" is disabled\n");
        return false;
    }
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnBegin() in StartTask() : ", *this, u"  Task: ", *pTask, u"\n");
    if (!IsStepAllowed())
        return false;
    // A counter rather than a flag, because OnBegin may queue another task, whose own steps then
    // run nested inside this one.
    ++m_cRefIsWorking;
    if (m_bIdle)
    {
        // Cleared before the notice, so that a task started from within OnIdleEnded does not cause
        // a second one.
        m_bIdle = false;
        OnIdleEnded(pTask);
    }
    int r = pTask->OnBegin();
    --m_cRefIsWorking;
    HandleBeginResult(pTask, r);
    return true;
}

// Acts on a first step result, from OnBegin or from OnReloadCurrentTask after a load. Done and
// aborted finish the task, -1 leaves it queued but unscheduled, 0 executes at once, and a positive
// value becomes the time line delay.
void CWorker::HandleBeginResult(ITask* pTask, int r)
{
    bool bChangedInBegin = FrontIsNot(pTask, u"OnBegin() in OnStarted()");
    if (r == c_nStepDone || r == c_nStepAborted)
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"OnTaskDone() in OnStarted() : ", *this, u"  Task: ", *pTask, u"  (",
                         r == c_nStepAborted ? u"Aborted" : u"Completed", u")\n");
        FinishTask(pTask, r == c_nStepAborted, bChangedInBegin);
        return;
    }
    if (r == c_nStepWait)
        return;
    if (r == 0)
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"OnExecute() in OnStarted() : ", *this, u"  Task: ", *pTask,
                         u"  (Completed)\n");
        // The immediate OnExecute counts as a step of its own, so a task whose OnBegin returns 0
        // uses two of the allowed steps in one start.
        if (!IsStepAllowed())
            return;
        ++m_cRefIsWorking;
        BASE_ASSERT(m_cRefIsWorking < 200);
        r = pTask->OnExecute();
        --m_cRefIsWorking;
        bool bChangedInExecute = FrontIsNot(pTask, u"OnExecute() in OnStarted()");
        if (r == c_nStepDone || r == c_nStepAborted)
        {
            FinishTask(pTask, r == c_nStepAborted, bChangedInExecute);
            return;
        }
        if (r == c_nStepWait)
            return;
    }
    // The worker's time line place serves the front task, so a task that put another in front of
    // itself in OnBegin cannot also ask for ticks and is aborted. Had it answered -1, it would
    // have stayed queued behind the new one.
    if (bChangedInBegin)
    {
        BASE_TRACE(c_nChannel, 3,
                   u"Current task was changed when an existing task was not done!  Forcing abort on previous task.\n");
        FinishTask(pTask, true, true);
        return;
    }
    AddToTimeLine(r);
}

void CWorker::OnTriggered()
{
    // Counted ahead of the checks, so a trigger refused by the step limit counts too, as do direct
    // calls from Resume and ResumeNow.
    ++s_cTriggered;
    BASE_ASSERT(GetContainer() == NULL);
    ITask* pTask = GetCurrentTask();
    BASE_ASSERT(pTask);
    if (!pTask)
        return;
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnTriggered(): ", *this, u"  Task: ", *pTask, u"\n");
    if (!IsStepAllowed())
        return;
    ++m_cRefIsWorking;
    int ticks = pTask->OnExecute();
    --m_cRefIsWorking;
    // OnExecute may not answer 0; that value is kept for OnBegin.
    BASE_ASSERT(ticks != 0);
    // If the task put another in front of itself, its ticks are dropped below, since the new front
    // task has arranged its own schedule. The displaced task begins anew with OnBegin when it
    // reaches the front again.
    bool bChanged = FrontIsNot(pTask, u"OnExecute() in OnTriggered()");
    if (ticks == c_nStepDone || ticks == c_nStepAborted)
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"OnTaskDone() in OnTriggered(): ", *this, u"  Task: ", *pTask, u"  (",
                         ticks == c_nStepAborted ? u"Aborted" : u"Completed", u")\n");
        FinishTask(pTask, ticks == c_nStepAborted, bChanged);
    }
    else if (ticks != c_nStepWait && !bChanged)
        AddToTimeLine(ticks);
}

// Takes a finished task out, tells it so, and starts the next one unless a callback already did.
// For a queue of A and B where A is done, B is the front before and after the callbacks and gets
// started. If A's OnDone calls Execute with C, the front is now C, which that call has started, so
// nothing more is started here.
void CWorker::FinishTask(ITask* pTask, bool bAborted, bool bChanged)
{
    ITask* pBefore;
    ITask* pAfter;
    if (pTask->IsFlaggedForDeletion())
    {
        // A flagged task was already taken out and released by a call made during its step, so it
        // must not get its closing callbacks twice.
        pBefore = pAfter = GetCurrentTask();
    }
    else
    {
        // Removed by pointer, as another task may have been put in front of it. It leaves the
        // queue before its callbacks, so these see the next task as the current one.
        bool bRemoved = m_tasks.Remove(pTask);
        BASE_ASSERT(bRemoved);
        pBefore = GetCurrentTask();
        if (bAborted)
            pTask->OnInterrupt(IK_ABORT, true);
        else
            pTask->OnDone();
        pTask->OnRemovedFromWorker();
        pAfter = GetCurrentTask();
    }
    // Whoever changed the queue meanwhile has started its own task.
    if (pAfter && !bChanged && pAfter == pBefore)
        StartTask(pAfter);
    if (m_tasks.IsEmpty() && IsIdleEventListener())
        GoIdle(pTask, bAborted);
}

// Replaces the whole queue. The worker takes the task over and flags it for deletion when it is
// removed, provided OnRelease agrees.
bool CWorker::Execute(ITask* pTask, bool bForce)
{
    ClearTasks(bForce);
    pTask->SetWorker(this);
    m_tasks.Add(pTask);
    // Without force the old front task may refuse to stop. The new task then waits right behind
    // whatever remained, and false tells the caller that it has not been started.
    if (GetCurrentTask() != pTask)
        return false;
    StartTask(pTask);
    return true;
}

void CWorker::ExecuteLater(ITask* pTask)
{
    pTask->SetWorker(this);
    m_tasks.Add(pTask);
    // The new task is at the front only if the queue was empty; otherwise FinishTask starts it
    // when its turn comes.
    if (GetCurrentTask() == pTask)
        StartTask(pTask);
}

// Puts a task in front of the current one. If the current one refuses to yield, the new task takes
// the second place and runs next, and the result is false.
bool CWorker::InsertTask(ITask* pTask, bool bForce)
{
    pTask->SetWorker(this);
    ITask* pCurrent = GetCurrentTask();
    if (!pCurrent)
    {
        m_tasks.Add(pTask);
        StartTask(pTask);
        return true;
    }
    BASE_TRACE_PARTS(c_nChannel, 3, u"InsertTask(): Interrupting task ", *pCurrent, u" on ", *this, u"; new task=",
                     *pTask, u"\n");
    // The interrupt is sent even when forced, so that the task can put its affairs in order; force
    // merely overrides the answer.
    bool bAgreed = pCurrent->OnInterrupt(IK_YIELD, bForce) || bForce;
    m_tasks.InsertAt(pTask, bAgreed ? 0 : 1);
    if (!bAgreed)
        return false;
    // The pending time line entry was the interrupted task's. Left in place, it would fire the new
    // task early.
    TakeOffTimeLine();
    StartTask(pTask);
    return true;
}

// The overloads differ by the type of the second argument: true or false picks the one above, an
// integer such as 0 picks this one. An index past the end appends: index 5 in a queue of two puts
// the task third.
void CWorker::InsertTask(ITask* pTask, int iIndex)
{
    if (iIndex == 0)
    {
        InsertTask(pTask, true);
        return;
    }
    pTask->SetWorker(this);
    if (iIndex < m_tasks.Count())
    {
        m_tasks.InsertAt(pTask, iIndex);
        return;
    }
    m_tasks.Add(pTask);
    if (GetCurrentTask() == pTask)
        StartTask(pTask);
}

bool CWorker::ReplaceCurrentTask(ITask* pTask, bool bForce)
{
    if (m_tasks.IsEmpty())
        return Execute(pTask, true);
    pTask->SetWorker(this);
    // Placed second so that AbortCurrentTask finds it as the next task and starts it. The queue
    // does not run empty on the way, so no idle notice arises.
    m_tasks.InsertAt(pTask, 1);
    TakeOffTimeLine();
    return AbortCurrentTask(bForce);
}

void CWorker::ReplaceTask(ITask* pTask, int iIndex)
{
    if (iIndex == 0)
    {
        ReplaceCurrentTask(pTask, true);
        return;
    }
    BASE_ASSERT(iIndex > 0 && iIndex < m_tasks.Count());
    // Out of range, nothing is changed and the worker does not take the task over.
    if (iIndex <= 0 || iIndex >= m_tasks.Count())
        return;
    ITask* pOld = m_tasks[iIndex];
    pOld->OnInterrupt(IK_ABORT, true);
    pOld->OnRemovedFromWorker();
    pTask->SetWorker(this);
    // A waiting task has no time line entry and has not been started by its place in the queue, so
    // the slot can be filled without starting anything.
    m_tasks[iIndex] = pTask;
}

bool CWorker::AbortCurrentTask(bool bForce)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"AbortCurrentTask(): ", *this, u"\n");
    ITask* pCurrent = GetCurrentTask();
    // An empty queue counts as success, since nothing is left to abort.
    if (!pCurrent)
        return true;
    if (!pCurrent->OnInterrupt(IK_ABORT, bForce) && !bForce)
        return false;
    m_tasks.Remove(pCurrent);
    ITask* pNext = GetCurrentTask();
    pCurrent->OnRemovedFromWorker();
    TakeOffTimeLine();
    // If releasing the task changed the front, the code that changed it has dealt with its start.
    // Otherwise the next task starts here, or an empty queue is reported as idle after an abort.
    if (GetCurrentTask() == pNext)
    {
        if (pNext)
            StartTask(pNext);
        else if (IsIdleEventListener())
            GoIdle(pCurrent, true);
    }
    return true;
}

void CWorker::AbortTask(int iIndex)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"Aborting (", *this, u") task at ", iIndex, u"\n");
    if (iIndex == 0)
    {
        AbortCurrentTask(true);
        return;
    }
    BASE_ASSERT(iIndex > 0 && iIndex < m_tasks.Count());
    if (iIndex <= 0 || iIndex >= m_tasks.Count())
        return;
    ITask* pTask = m_tasks[iIndex];
    pTask->OnInterrupt(IK_ABORT, true);
    pTask->OnRemovedFromWorker();
    m_tasks.Remove(pTask);
}

// Empties the queue, going round again for tasks that callbacks add. Unforced, the front task may
// refuse: it then stays with whatever it queued during the interrupt, the tasks that waited behind
// it are released, and the result is false.
bool CWorker::ClearTasks(bool bForce)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"ClearTasks(): ", *this, u" (count=", m_tasks.Count(), u", task[0]=",
                     STaskOrNone{GetCurrentTask()}, u")\n");
    if (m_tasks.IsEmpty())
        return true;
    // While the count is raised, tasks queued by the callbacks are held back, so the loop can
    // collect them before they begin.
    if (bForce)
        ++m_cDisableRequests;
    while (ITask* pFront = GetCurrentTask())
    {
        // The callbacks below may change m_tasks, so the loops go over a copy while the real list
        // is emptied first.
        Base::TList<ITask> aSnapshot(m_tasks);
        m_tasks.RemoveAll();
        // An unforced front task may stay, so it has to find itself still the current task while
        // it is being asked.
        if (!bForce)
            m_tasks.Add(pFront);
        bool bAgreed = pFront->OnInterrupt(IK_ABORT, bForce);
        if (!bForce && !bAgreed)
        {
            for (int i = 0; i < aSnapshot.Count(); ++i)
            {
                ITask* pTask = aSnapshot[i];
                // The front task has had its interrupt. A flagged one was already released by an
                // earlier callback and must not be told again.
                if (pTask == pFront || pTask->IsFlaggedForDeletion())
                    continue;
                pTask->OnInterrupt(IK_ABORT, true);
                pTask->OnRemovedFromWorker();
            }
            return false;
        }
        m_tasks.Remove(pFront);
        // Tasks queued during the interrupt go with the rest.
        aSnapshot.Append(m_tasks);
        m_tasks.RemoveAll();
        TakeOffTimeLine();
        if (!pFront->IsFlaggedForDeletion())
            pFront->OnRemovedFromWorker();
        for (int i = 0; i < aSnapshot.Count(); ++i)
        {
            ITask* pTask = aSnapshot[i];
            if (pTask == pFront || pTask->IsFlaggedForDeletion())
                continue;
            pTask->OnInterrupt(IK_ABORT, true);
            pTask->OnRemovedFromWorker();
        }
    }
    if (bForce)
    {
        --m_cDisableRequests;
        bool bEmpty = m_tasks.IsEmpty();
        BASE_ASSERT(bEmpty);
    }
    // No single task was the last one here, hence the null that OnIdle receives.
    if (m_tasks.IsEmpty() && IsIdleEventListener())
        GoIdle(nullptr, true);
    return m_tasks.IsEmpty();
}

void CWorker::ClearTasksAfter(int nIndex)
{
    BASE_ASSERT(nIndex >= 0);
    while (m_tasks.Count() > 1)
    {
        ITask* pTask = m_tasks[m_tasks.Count() - 1];
        m_tasks.RemoveLast(1);
        pTask->OnInterrupt(IK_ABORT, true);
        pTask->OnRemovedFromWorker();
    }
}

// Stops the schedule but keeps the task in front, to be taken up by Resume or RestartCurrentTask.
// A task that is neither scheduled nor inside a step is already waiting, and the result is false.
bool CWorker::SuspendCurrentTask(bool bForce)
{
    ITask* pCurrent = GetCurrentTask();
    if (!pCurrent || (!IsInTimeLine() && m_cRefIsWorking == 0))
        return false;
    if (!pCurrent->OnInterrupt(IK_SUSPEND, bForce) && !bForce)
        return false;
    TakeOffTimeLine();
    // Called from within a step, this cannot promise a halt: the step's own result still decides
    // whether the worker is scheduled again.
    return m_cRefIsWorking == 0;
}

bool CWorker::RestartCurrentTask(bool bForce)
{
    ITask* pCurrent = GetCurrentTask();
    if (!pCurrent)
        return false;
    // A waiting task has nothing to interrupt, so it is begun again without being asked. A
    // scheduled or running one has to agree, or be forced.
    if (!IsInTimeLine() && m_cRefIsWorking == 0)
    {
        StartTask(pCurrent);
        return true;
    }
    if (!pCurrent->OnInterrupt(IK_RESTART, bForce) && !bForce)
        return false;
    TakeOffTimeLine();
    StartTask(pCurrent);
    return true;
}

bool CWorker::RescheduleCurrentTask(int ticks, bool bForce)
{
    BASE_ASSERT(IsInTimeLine());
    ITask* pTask = GetCurrentTask();
    BASE_ASSERT(pTask);
    if (!pTask)
        return false;
    if (!pTask->OnInterrupt(IK_RESCHEDULE, bForce) && !bForce)
        return false;
    // Comes before OnTriggered, which expects the worker to be off the time line, and before
    // AddToTimeLine, which gives it a new place.
    TakeOffTimeLine();
    if (ticks == 0)
        OnTriggered();
    else
        AddToTimeLine(ticks);
    return true;
}

// Carries on a waiting task with OnExecute, either now or after the given ticks.
// RestartCurrentTask differs in that it goes back to OnBegin.
void CWorker::Resume(int ticks)
{
    BASE_ASSERT(!IsInTimeLine());
    if (ticks == 0)
        OnTriggered();
    else
        AddToTimeLine(ticks);
}

void CWorker::ResumeNow()
{
    BASE_ASSERT(!IsInTimeLine());
    OnTriggered();
}

// Undoes one DisableAutoStart. Requests add up, so two disables need two enables before a
// held-back task starts.
void CWorker::EnableAutoStart()
{
    --m_cDisableRequests;
    BASE_ASSERT(m_cDisableRequests >= 0);
    if (m_cDisableRequests == 0 && m_bStartHeldBack)
    {
        // Cleared before the start, because StartTask may set it again if the worker gets disabled
        // meanwhile.
        m_bStartHeldBack = false;
        if (ITask* pTask = GetCurrentTask())
            StartTask(pTask);
    }
}

bool CWorker::GetTriggerTime(int* pTick) const
{
    // When the result is false, *pTick is left as it was.
    if (!IsInTimeLine())
        return false;
    *pTick = GetDestinedTick();
    return true;
}

// ---- idle tables ----

void CWorker::GoIdle(ITask* pLastTask, bool bAborted)
{
    FlagAsIdle(pLastTask, bAborted);
}

// Notes the worker for a later OnIdle instead of calling it here, in the midst of queue changes.
// Going idle twice before the tables are processed gives one notice, with the latest task and
// result.
void CWorker::FlagAsIdle(ITask* pTask, bool bAborted)
{
    BASE_ASSERT_TEXT(IsIdleEventListener(), "pWorker->IsIdleEventListener()");
    CIdleTable& table = IdleTables().Current();
    if (SIdleEntry* pEntry = table.Find(m_nSerial))
    {
        BASE_ASSERT_TEXT(pEntry->pWorker == this, "pdata->pWorker == pWorker");
        pEntry->pLastTask = pTask;
        pEntry->bAborted = bAborted;
        return;
    }
    table.Add(SIdleEntry{m_nSerial, this, pTask, bAborted});
}

bool CWorker::IsOnIdleList() const
{
    const SIdleEntry* pEntry = IdleTables().Current().Find(m_nSerial);
    // The pointer is compared too, since an equal serial alone does not show that the entry
    // belongs to this worker.
    return pEntry && pEntry->pWorker == this;
}

bool CWorker::RemoveFromIdleList()
{
    SIdleTables& tables = IdleTables();
    bool bRemoved = false;
    for (CIdleTable& table : tables.aTables)
    {
        // The table being processed is searched too, so that no entry outlives its worker.
        SIdleEntry* pEntry = table.Find(m_nSerial);
        if (pEntry && pEntry->pWorker == this)
        {
            // The result speaks of the collecting table alone, the same one IsOnIdleList looks at;
            // an entry taken from the other table is not reported.
            if (&table == &tables.Current())
                bRemoved = true;
            table.Remove(pEntry);
        }
    }
    BASE_ASSERT(!IsOnIdleList());
    return bRemoved;
}

// Swaps the tables and handles the filled one in rising order of serial, while workers that go
// idle during OnIdle collect in the other. It repeats until nothing new has collected, so a
// listener whose OnIdle starts a task that ends at once is called again within the same call.
void CWorker::ProcessIdleWorkers()
{
    SIdleTables& tables = IdleTables();
    while (!tables.Current().IsEmpty())
    {
        tables.iCurrent = 1 - tables.iCurrent;
        CIdleTable& processed = tables.Processed();
        while (!processed.IsEmpty())
        {
            // Taken out before the call, so OnIdle may destroy its worker, or others, without
            // leaving this loop with an entry that refers to them.
            SIdleEntry entry = processed.TakeSmallest();
            // The worker got a new task after it was noted, possibly from another worker's OnIdle,
            // so the notice is out of date.
            if (!entry.pWorker->m_tasks.IsEmpty())
                continue;
            // Set before OnIdle, so that a task started in there is reported through OnIdleEnded.
            entry.pWorker->m_bIdle = true;
            entry.pWorker->OnIdle(entry.pLastTask, entry.bAborted);
        }
    }
}

bool CWorker::AreIdleTablesEmpty()
{
    SIdleTables& tables = IdleTables();
    return tables.aTables[0].IsEmpty() && tables.aTables[1].IsEmpty();
}

void CWorker::ResetModule()
{
    SIdleTables& tables = IdleTables();
    tables.aTables[0].Clear();
    tables.aTables[1].Clear();
    // Serials start over, so the tables must be empty by now: an old entry could otherwise share
    // its serial with a new worker.
    s_nNextSerial = 0;
}

// ---- saving and loading ----

void CWorker::SaveWorker(Base::CDualOutBuffer& out) const
{
    // The record is the serial, a count byte, then for each task its kind byte and own data, and
    // last the ticks to the next trigger. InitWorker reads the same order, so both must change
    // together.
    out.PutInt(m_nSerial);
    int cTasks = m_tasks.Count();
    if (cTasks > c_cMaxSavedTasks)
    {
        // A count byte cannot say more; the tasks furthest back are left out so the record stays readable.
        BASE_TRACE(c_nChannel, 1, u"SaveWorker(): %s has %d tasks; saving the first %d\n", GetDescription().c_str(),
                   cTasks, c_cMaxSavedTasks);
        cTasks = c_cMaxSavedTasks;
    }
    out.PutUChar(unsigned(cTasks));
    if (cTasks == 0)
        return; // the reader stops at a count of 0
    // Written from the back to the front, which leaves the front task next to the ticks that
    // belong to it.
    for (int i = cTasks - 1; i >= 0; --i)
    {
        out.PutUChar(uint8_t(m_tasks[i]->GetKind()));
        m_tasks[i]->SaveTask(out);
    }
    // Stored relative to now, so it still holds if the clock differs after loading: due at tick
    // 130 and saved at 100 gives 30. The -1 of an unscheduled worker equals c_nStepWait, so such a
    // task resumes as waiting.
    out.PutInt(IsInTimeLine() ? GetDestinedTick() - ITimeLine::s_ticksNow : -1);
}

void CWorker::InitWorker(Base::CDualInBuffer* pIn)
{
    if (!pIn)
        return;
    Base::CDualInBuffer& in = *pIn;
    int nSerial = in.GetInt();
    // Keeps later workers clear of loaded serials: with the count at 12, loading serial 40 moves
    // it to 41, while loading serial 5 leaves it at 12.
    s_nNextSerial = std::max(s_nNextSerial, int(unsigned(nSerial) + 1u));
    // An idle entry is filed under the present serial. Changing the serial now would make that
    // entry impossible to find and remove.
    if (!IsOnIdleList())
        m_nSerial = nSerial;
    BASE_ASSERT(m_tasks.IsEmpty());
    int cTasks = in.GetUChar();
    if (cTasks == 0)
        return;

    // Starts as null pointers, so that after a failure the handler can tell which tasks had been
    // read.
    std::vector<ITask*> apTasks(size_t(cTasks), nullptr);
    int ticks = 0;
    // Keeps the worker from starting tasks until the load is settled; FinishLoad or
    // DiscardLoadedWorkers takes this request back, as does the handler below.
    ++m_cDisableRequests;
    Base::CDualOutBuffer* pDiverted = new Base::CDualOutBuffer(c_cbDivertedBuffer);
    try
    {
        const std::vector<PFN_TASK_LOADER>& apfnLoaders = TaskLoaders();
        for (int i = cTasks - 1; i >= 0; --i)
        {
            int nKind = in.GetUChar();
            // A kind beyond the table and a gap within it are treated alike: without a loader the
            // length of the task's data is unknown, so reading cannot go on.
            if (nKind >= int(apfnLoaders.size()) || !apfnLoaders[size_t(nKind)])
                BASE_THROW(c_nChannel, Base::CError(u"invalid save file GDU72"));
            SDivert divert;
            ITask* pTask = apfnLoaders[size_t(nKind)](this, in, divert);
            bool bLoaded = pTask != nullptr;
            // A loader may decline a task by returning null. The zero delay takes its place in the
            // queue, so the other tasks keep their positions.
            if (!pTask)
                pTask = new CDelayTask(0);
            pTask->SetWorker(this);
            apTasks[size_t(i)] = pTask;
            // Done right after the loader, while the input stands at the data it left unread.
            if (divert.cBytes > 0 || divert.cBits > 0)
                Divert(in, *pDiverted, divert);
            if (i == 0)
            {
                // Ticks until the worker fires, or -1 for a worker that was not scheduled. The
                // save writes them whatever the front task is, so they are read even when its
                // loader refused it; the stand-in delay then runs at the next tick.
                ticks = int(in.GetInt());
                if (ticks < -1)
                    BASE_THROW(c_nChannel, Base::CError(u"invalid save file GDU72"));
                if (!bLoaded)
                    ticks = 1;
            }
        }
    }
    catch (...)
    {
        // The load ends here; nothing half-read stays attached to the worker.
        for (ITask* pTask : apTasks)
            if (pTask)
                pTask->FlagForDeletion();
        delete pDiverted;
        --m_cDisableRequests;
        throw;
    }
    BASE_ASSERT(m_tasks.IsEmpty());
    SLoadedWorkerData* pData = new SLoadedWorkerData(this, cTasks);
    for (ITask* pTask : apTasks)
        pData->aTasks.Add(pTask);
    pData->ticks = ticks;
    // The constructor made an empty buffer of its own; it is freed before the filled one takes its
    // place, which the entry then owns.
    delete pData->pDiverted;
    pData->pDiverted = pDiverted;
    LoadedWorkers().Add(pData);
}

// Moves the parked tasks into the queue, lets them read their diverted data, and resumes the front
// task.
void CWorker::FinishLoad(SLoadedWorkerData& data)
{
    BASE_ASSERT(data.pWorker == this);
    if (!m_tasks.IsEmpty())
    {
        BASE_TRACE(c_nChannel, 3, u"Tasks existing during load: %s\n", GetDescription().c_str());
        // Tasks given to the worker between load and start give way to the saved ones. They were
        // held back by the disable request and so had not begun.
        ClearTasks(true);
    }
    m_tasks.Append(data.aTasks);
    Base::CDualInBuffer diverted(*data.pDiverted);
    // The diverted data was written from the back task to the front one, so it is read in that
    // order; the front task reads last, in OnReloadCurrentTask.
    for (int i = m_tasks.Count() - 1; i >= 1; --i)
        m_tasks[i]->OnReloadTask(diverted);
    ITask* pCurrent = GetCurrentTask();
    // Takes back the request made by InitWorker. If others remain, the start is left to
    // EnableAutoStart.
    --m_cDisableRequests;
    if (m_cDisableRequests == 0)
    {
        BASE_TRACE(c_nChannel, 3, u"OnReloadCurrentTask() in StartTaskFromLoad() : %s  Task: %s\n",
                   GetDescription().c_str(), pCurrent->GetDescription().c_str());
        ++m_cRefIsWorking;
        int r = pCurrent->OnReloadCurrentTask(data.ticks, diverted);
        --m_cRefIsWorking;
        HandleBeginResult(pCurrent, r);
    }
    else
    {
        m_bStartHeldBack = true;
        BASE_TRACE(c_nChannel, 3, u"StartTaskFromLoad(): Delaying start of %s since %s is disabled\n",
                   pCurrent->GetDescription().c_str(), GetDescription().c_str());
    }
}

void CWorker::FinishLoadedWorkers()
{
    Base::TList<SLoadedWorkerData>& aLoaded = LoadedWorkers();
    // Each entry leaves the list before its tasks start: a worker destroyed by a task that starts
    // drops only the entries still waiting.
    while (!aLoaded.IsEmpty())
    {
        SLoadedWorkerData* pData = aLoaded[0];
        aLoaded.RemoveAt(0);
        pData->pWorker->FinishLoad(*pData);
        delete pData;
    }
}

int CWorker::CountLoadedWorkers()
{
    return LoadedWorkers().Count();
}

void CWorker::DiscardLoadedWorkers()
{
    Base::TList<SLoadedWorkerData>& aLoaded = LoadedWorkers();
    while (!aLoaded.IsEmpty())
    {
        SLoadedWorkerData* pData = aLoaded[0];
        aLoaded.RemoveAt(0);
        for (int j = 0; j < pData->aTasks.Count(); ++j)
            pData->aTasks[j]->FlagForDeletion();
        // Takes back the disable request from InitWorker. The entry is already off the list, so a
        // task that starts here does not meet it.
        pData->pWorker->EnableAutoStart();
        delete pData;
    }
}

void CWorker::DropLoadedTasks()
{
    Base::TList<SLoadedWorkerData>& aLoaded = LoadedWorkers();
    // Goes from the back, so that RemoveAt does not shift entries still to be visited.
    for (int i = aLoaded.Count() - 1; i >= 0; --i)
    {
        SLoadedWorkerData* pData = aLoaded[i];
        if (pData->pWorker != this)
            continue;
        aLoaded.RemoveAt(i);
        for (int j = 0; j < pData->aTasks.Count(); ++j)
            pData->aTasks[j]->FlagForDeletion();
        delete pData;
    }
}

void CWorker::RegisterTaskLoader(int nKind, PFN_TASK_LOADER pfnLoader)
{
    BASE_ASSERT(nKind >= 0);
    if (nKind < 0)
        return;
    std::vector<PFN_TASK_LOADER>& apfnLoaders = TaskLoaders();
    // Grows the table up to the kind: registering kind 5 in an empty table makes six slots, with 0
    // to 4 null until they get loaders. Registering a kind again replaces its loader.
    if (size_t(nKind) >= apfnLoaders.size())
        apfnLoaders.resize(size_t(nKind) + 1, nullptr);
    apfnLoaders[size_t(nKind)] = pfnLoader;
}

void CWorker::RegisterTaskLoaders()
{
    RegisterTaskLoader(TK_SUSPEND, LoadSuspendTask);
    RegisterTaskLoader(TK_DELAY, LoadDelayTask);
}

// ---- CSimpleWorker ----

void CSimpleWorker::Start()
{
    // Set before OnBegin, so that a later trigger goes to OnExecute and does not begin the cycle
    // again.
    m_bStarted = true;
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnBegin() in Start() for CSimpleWorker: ", *this, u"\n");
    int r = OnBegin();
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnExecute() in Start() for CSimpleWorker: ", *this, u"\n");
    if (r == 0)
        r = OnExecute();
    FinishCycle(r);
}

void CSimpleWorker::Start(int ticks)
{
    // Clearing the flag makes the trigger, now or in the given ticks, run the whole cycle from
    // OnBegin. Zero and negative values run it at once.
    m_bStarted = false;
    if (ticks > 0)
    {
        AddToTimeLine(ticks);
        return;
    }
    BASE_ASSERT(!IsInTimeLine());
    OnTriggered();
}

// Leaves m_bStarted alone, so a cycle that was waiting carries on with OnExecute instead of
// beginning anew.
void CSimpleWorker::Resume(int ticks)
{
    if (ticks > 0)
    {
        AddToTimeLine(ticks);
        return;
    }
    BASE_ASSERT(!IsInTimeLine());
    OnTriggered();
}

void CSimpleWorker::OnTriggered()
{
    if (!m_bStarted)
    {
        Start();
        return;
    }
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnExecute() in OnTriggered() for CSimpleWorker: ", *this, u"\n");
    int ticks = OnExecute();
    BASE_ASSERT(ticks != 0);
    FinishCycle(ticks);
}

void CSimpleWorker::FinishCycle(int r)
{
    // The step may have destroyed the object itself; it must then be neither scheduled nor told
    // that it is done.
    if (IsDestroyed())
        return;
    if (r == c_nStepDone || r == c_nStepAborted)
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"OnDone() in FinishRound() for CSimpleWorker: ", *this, u"\n");
        // OnDone returns true to have the object destroyed, but may already have done so itself,
        // hence the second test.
        if (OnDone(r == c_nStepAborted) && !IsDestroyed())
            Destroy();
        return;
    }
    if (r == c_nStepWait)
        return;
    AddToTimeLine(r);
}

void CSimpleWorker::Abort()
{
    if (!IsInTimeLine())
        return;
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnDone() in Abort() for CSimpleWorker: ", *this, u"\n");
    // Off the time line before OnDone, so that OnDone may schedule a new cycle and return false to
    // keep the object.
    RemoveFromTimeLine();
    if (OnDone(true) && !IsDestroyed())
        Destroy();
}

void CSimpleWorker::OnDestroy()
{
    if (!IsInTimeLine())
        return;
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnDone() in OnDestroy() for CSimpleWorker: ", *this, u"\n");
    RemoveFromTimeLine();
    // The answer is ignored, because the destruction it could ask for is already under way. OnDone
    // must not schedule the object again, as the check below demands.
    OnDone(true);
    BASE_ASSERT(!IsInTimeLine());
}

} // namespace Game

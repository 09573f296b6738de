/*
 * Runs an action list with a position, locals and counters of its own. Begin or the time line
 * calls OnTriggered, and Step then executes actions until one asks for a pause or the list ends. A
 * result of 0 goes on, n > 0 waits n ticks on the time line, -1 stays suspended until a resume and
 * -2 ends the thread. The thread holds a reference to itself, which OnTriggered or Abandon drops
 * at the end.
 */
#include "Game/Mission/ActionListThread.h"

#include "Game/Mission/ActionList.h"
#include "Game/Mission/MissionMessage.h"
#include "outside/Base/Assert.h"

#include <utility>

namespace Game
{

CActionListThread::CActionListThread(CActionListThread* pParent, CActionList* pList,
                                     const Base::TStack<SMissionVariable>* paVariables, CWaitableAction* pWaiting)
    : m_pList(pList), m_rParent(pParent), m_pWaiting(pWaiting)
{
    m_cRef = 2; // its hold on itself until it ends, and the starter's reference
    if (paVariables)
        m_aLocals = *paVariables;
    BASE_ASSERT_TEXT(!pWaiting || pParent, "pParamsWaitableAction == NULL || m_pThreadParent == pParamsWaitableAction->b");
    // Joins the parent's wait entry, which End reports to later. Without a parent there is nothing
    // to resume, so the pointer is dropped.
    if (pWaiting && pParent)
        pWaiting->AddToWaitEntry(pWaiting->OpenWaitEntry(pParent), this);
    else
        m_pWaiting = nullptr;
}

CActionListThread::~CActionListThread()
{
    // Keeps the time line from triggering a destroyed thread.
    if (IsInTimeLine())
        RemoveFromTimeLine();
}

const Base::CString& CActionListThread::GetListName() const
{
    static const Base::CString s_strNone;
    return m_pList ? m_pList->GetName() : s_strNone;
}

void CActionListThread::Begin(int nDelay)
{
    if (nDelay != 0)
        AddToTimeLine(nDelay);
    else
        OnTriggered();
}

// An ended thread has no list to step: resuming it does nothing.
void CActionListThread::ResumeIn(int cTicks)
{
    // The m_bStepping test keeps an action from re-entering Step on the thread that is executing
    // it.
    if (HasEnded() || IsInTimeLine() || m_bStepping)
        return;
    if (cTicks < 1)
        OnTriggered();
    else
        AddToTimeLine(cTicks);
}

void CActionListThread::ResumeBySchedule()
{
    if (HasEnded() || IsInTimeLine())
        return;
    // Goes through the time line even without delay, so the caller does not run the actions inside
    // its own call.
    AddToTimeLine(0);
}

void CActionListThread::OnTriggered()
{
    if (HasEnded())
        return;
    Base::TRef<CActionListThread> rHold(this); // an action may drop the last other reference
    m_bStepping = true;
    int r = Step();
    m_bStepping = false;
    if (r == -2)
    {
        // Abandon may already have detached the thread during the step; its own hold must be
        // dropped just once.
        if (m_pList)
        {
            DetachFromList();
            Release(); // the thread's hold on itself
        }
        return;
    }
    if (r == -1 || IsInTimeLine())
        return;
    AddToTimeLine(r);
}

bool CActionListThread::StepNest(CNestAction* pNest, int cActions)
{
    // A "Goto" at 4 leading back to a loop at 0 leaves m_iPrevious at 4, so this is false and
    // tells another round from a fresh entry.
    bool bFromAbove = m_iPrevious < m_iCurrent;
    if (!pNest->ShouldEnterNest(bFromAbove, this))
    {
        m_iPrevious = m_iCurrent;
        m_iCurrent = pNest->GetNestEnd();
        if (!m_aOpenForEach.IsEmpty() && m_aOpenForEach[m_aOpenForEach.Count() - 1] == pNest)
        {
            m_aOpenForEach.RemoveAt(m_aOpenForEach.Count() - 1);
            pNest->OnLeaveNest(this);
        }
        // False when the nest ends the list, which makes Step finish.
        return m_iCurrent < cActions;
    }
    // A loop that a "Break" left stays open once, however often it is entered again.
    if (bFromAbove && pNest->GetType() == AT_FOR_EACH)
        m_aOpenForEach.AddUnique(pNest);
    m_iPrevious = m_iCurrent++;
    return true;
}

int CActionListThread::Step()
{
    int cActions = m_pList->Count();
    // cSteps starts at 0 in each call, so a loop that pauses now and then does not run into the
    // limit by its total number of rounds.
    for (int cSteps = 0; m_iCurrent < cActions; ++cSteps)
    {
        if (cSteps > c_cMaxSteps)
        {
            ShowMissionMessage(MM_RUNNING, u"Possible infinite loop detected in action list containing %s",
                               m_pList->Describe().c_str());
            break;
        }
        BASE_ASSERT(m_iCurrent >= 0);
        CAction* pAction = (*m_pList)[m_iCurrent];
        if (CNestAction* pNest = pAction->CastToNestAction())
        {
            if (!StepNest(pNest, cActions))
                break;
            continue;
        }
        // Advanced before Execute, so a paused thread resumes behind this action.
        m_iPrevious = m_iCurrent++;
        int r = pAction->Execute(this);
        if (r == 0)
            continue;
        if (r == -2)
            break;
        return r;
    }
    return End();
}

int CActionListThread::End()
{
    while (!m_aOpenForEach.IsEmpty())
    {
        CNestAction* pNest = m_aOpenForEach[m_aOpenForEach.Count() - 1];
        m_aOpenForEach.RemoveAt(m_aOpenForEach.Count() - 1);
        pNest->OnLeaveNest(this);
    }
    // The member is cleared before the call, so the end is reported once even if End runs again.
    if (CWaitableAction* pWaiting = std::exchange(m_pWaiting, nullptr))
        pWaiting->OnWaitedThreadEnded(this);
    m_rParent = nullptr;
    return -2;
}

void CActionListThread::Abandon()
{
    if (HasEnded())
        return;
    if (IsInTimeLine())
        RemoveFromTimeLine();
    m_pWaiting = nullptr; // the mission goes: nothing waiting is resumed
    End();
    DetachFromList();
    // Comes last, since it may delete the thread.
    Release();
}

void CActionListThread::DetachFromList()
{
    CActionList* pList = m_pList;
    // Cleared first, so the thread has no list any more when OnThreadEnded runs.
    m_pList = nullptr;
    if (pList)
        pList->OnThreadEnded(this);
}

bool CActionListThread::DecrementCounter()
{
    // A counter of 2 answers true twice and then false at 0, where PopCounterIfZero can remove it.
    if (m_aCounters.IsEmpty() || m_aCounters.GetLast() < 1)
        return false;
    --m_aCounters.GetLast();
    return true;
}

bool CActionListThread::PopCounterIfZero()
{
    if (m_aCounters.IsEmpty() || m_aCounters.GetLast() != 0)
        return false;
    m_aCounters.RemoveAt(m_aCounters.Count() - 1);
    return true;
}

SMissionVariable* CActionListThread::FindLocal(const Base::CString& strName, int nKind)
{
    // The nearest thread wins, this one before its parents. A name of the wrong kind is passed
    // over and the search goes on; a negative nKind accepts any kind.
    for (CActionListThread* p = this; p; p = p->m_rParent.Get())
        for (int i = 0; i < p->m_aLocals.Count(); ++i)
            if (p->m_aLocals[i].strName == strName && (nKind < 0 || p->m_aLocals[i].nKind == nKind))
                return &p->m_aLocals[i];
    return nullptr;
}

SMissionVariable* CActionListThread::FindLocal(const Base::CString& strName) { return FindLocal(strName, -1); }

void CActionListThread::RemoveLastLocal()
{
    if (!m_aLocals.IsEmpty())
        m_aLocals.RemoveAt(m_aLocals.Count() - 1);
}

void CActionListThread::SetLocal(const SMissionVariable& var)
{
    for (int i = 0; i < m_aLocals.Count(); ++i)
        if (m_aLocals[i].strName == var.strName)
        {
            // Replaces value and kind in place, in this thread alone; a parent's variable of that
            // name stays as it is.
            m_aLocals[i] = var;
            return;
        }
    m_aLocals.Add(var);
}

SMissionVariable& CActionListThread::GetLocal(int i)
{
    BASE_ASSERT(i >= 0 && i < m_aLocals.Count());
    return m_aLocals[i];
}

} // namespace Game

/*
 * Reads a script's actions from XML, turns their nest depths into explicit jumps and starts the
 * threads that run them. The constructor reads the actions and then registers the list with the
 * mission. Link later inserts the jumps and, where the list has such actions, connects "Else" and
 * "Wait For Actions". StartThread creates a run and keeps it in m_aThreads until it ends. Nest
 * ends and "Goto" links are indices into the list, so its order must not change after linking.
 */
#include "Game/Mission/ActionList.h"

#include "Bedrox/XmlRead.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/MissionMessage.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"

namespace Game
{

CActionList::CActionList(Bedrox::IXmlRead& reader, const Base::CString& strName) : m_strName(strName)
{
    // Registered only once read: a reading error that throws leaves no list behind in the mission.
    try
    {
        ReadActions(reader);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the actions read
        // so far are deleted here.
        DeleteAll();
        throw;
    }
    Register();
}

CActionList::CActionList(const Base::CString& strName) : m_strName(strName) { Register(); }

CActionList::~CActionList()
{
    // A thread still running goes with its list: off the time line, its own hold dropped.
    Base::TList<CActionListThread> aThreads(m_aThreads);
    // Abandon leads back to OnThreadEnded, which removes the thread from m_aThreads. Walking a
    // copy keeps the loop from skipping entries.
    for (int i = 0; i < aThreads.Count(); ++i)
        aThreads[i]->Abandon();
    if (m_pMission)
        m_pMission->RegisterActionList(this, false);
    // Comes after the threads are abandoned, because ending a thread still calls OnLeaveNest on
    // its open "For Each" actions.
    DeleteAll();
}

// The lists of a loaded mission go with it; a list made without a mission is its maker's.
void CActionList::Register()
{
    // Remembered so that the list signs off from the mission it signed on to, even if g_pMission
    // has changed by then.
    m_pMission = g_pMission;
    if (m_pMission)
        m_pMission->RegisterActionList(this, true);
}

void CActionList::LeaveMission()
{
    if (m_pMission)
        m_pMission->RegisterActionList(this, false);
    // Cleared so that the destructor does not sign off a second time.
    m_pMission = nullptr;
}

void CActionList::ReadActions(Bedrox::IXmlRead& reader)
{
    // -1 in both coordinates is the mark for "no position" that IsOnMap tests.
    m_xPos = m_yPos = -1.0f;
    if (!reader.Begin("actions"))
        return;
    while (reader.Begin("action"))
    {
        // An element for which CreateAction yields null adds nothing, but its End must still be
        // reached to match the Begin.
        if (CAction* pAction = CreateAction(reader))
            Add(pAction);
        reader.End("action");
    }
    reader.End("actions");
}

// To be run once: a second run would insert another set of jumps.
void CActionList::Link()
{
    bool bWaitForActions = false;
    bool bElse = false;
    for (int i = 0; i < Count(); ++i)
    {
        (*this)[i]->LinkAction(*this);
        bWaitForActions |= (*this)[i]->GetType() == AT_WAIT_FOR_ACTIONS;
        bElse |= (*this)[i]->GetType() == AT_ELSE;
    }
    InsertNestEnds();
    if (bElse)
        LinkElse();
    if (bWaitForActions)
        LinkWaitForActions();
}

Base::TRef<CActionListThread> CActionList::StartThread(CActionListThread* pParent, int nDelay,
                                                       const Base::TStack<SMissionVariable>* paVariables,
                                                       CWaitableAction* pWaiting)
{
    if (nDelay == 0)
    {
        // Begin(0) steps the list before it returns. An action in it that starts this same list
        // without delay gets null here; otherwise the calls could nest without end. Delayed starts
        // are not held back.
        if (m_bStarting)
            return Base::TRef<CActionListThread>();
        m_bStarting = true;
    }
    CActionListThread* pThread = new CActionListThread(pParent, this, paVariables, pWaiting);
    // Entered before Begin, because a short list may run to its end inside that call and
    // OnThreadEnded must then find the thread to remove.
    m_aThreads.Add(pThread);
    Base::TRef<CActionListThread> rThread(pThread);
    pThread->Release(); // the starter's reference now lives in rThread
    // Set after the constructor has copied paVariables, so the list's own variable replaces a
    // passed one of the same name.
    if (m_listVariable.nKind != MV_NONE)
        pThread->SetLocal(m_listVariable);
    pThread->Begin(nDelay);
    if (nDelay == 0)
        m_bStarting = false;
    return rThread;
}

Base::CString CActionList::Describe() const
{
    Base::CString strText;
    for (int i = 0; i < Count() && i < 5; ++i)
    {
        if ((*this)[i]->GetType() == AT_GOTO)
            continue;
        if (!strText.IsEmpty())
            strText += u", ";
        strText += (*this)[i]->GetName();
    }
    return strText;
}

// Closes cClose nests at i, inserting their jumps there; i moves past the jumps. False when the
// depths close more nests than are open (the list is reported malformed once, the surplus ignored).
bool CActionList::CloseNests(int& i, int cClose, int nDepth, Base::TStack<int>& aNestStart)
{
    // Jumps go in innermost nest first. Take loops at 0 and 1, a body at 2 and the next action at
    // 3, with both loops closing: a "Goto" to 1 goes in at 3 and the inner loop ends at 4, a
    // "Goto" to 0 goes in at 4 and the outer loop ends at 5, where i continues. Leaving the inner
    // loop thus leads to the outer loop's jump back.
    int j = i;
    bool bSound = true;
    for (; cClose > 0; --cClose)
    {
        if (aNestStart.IsEmpty())
        {
            if (!m_bReportedMalformed)
                ShowMissionMessage(MM_READING, u"action list (%s) is malformed: its nest depths rise by more than one",
                                   m_strName.c_str());
            m_bReportedMalformed = true;
            bSound = false;
            break;
        }
        int k = aNestStart.GetLast();
        aNestStart.RemoveAt(aNestStart.Count() - 1);
        CNestAction* pNest = (*this)[k]->CastToNestAction();
        BASE_ASSERT(pNest);
        if (pNest->IsLoopStart())
            InsertAt(CreateGotoAction(k, nDepth), j++);
        else if (pNest->GetType() == AT_WAIT_FOR_ACTIONS)
            InsertAt(CreateEndOfNestAction(static_cast<CWaitForActionsAction*>(pNest), nDepth), j++);
        // Set after the insertion, so the end lies behind the nest's own jump. A nest that needs
        // no jump ends at j as it stands.
        pNest->SetNestEnd(j);
    }
    i = j;
    return bSound;
}

// An empty nest is skipped when reached: it ends at the next action.
void CActionList::ReportEmptyNest(CNestAction* pNest, int i)
{
    if (IsOnMap() && g_psinkGFX)
        g_psinkGFX->MoveCameraTo(m_xPos, m_yPos, false);
    // Only an empty "For Each" is an error; any other empty nest is a warning.
    ShowMissionMessage(pNest->GetType() == AT_FOR_EACH ? MM_READING : MM_RUNNING,
                       u"%s is empty (it has no sub actions) (in %s)", pNest->GetName().c_str(), m_strName.c_str());
    pNest->SetNestEnd(i + 1);
}

// Walks one step past the last action, where DepthAt answers 1 and so closes the nests still open.
// Insertions happen at i or behind it, so the lower indices in aNestStart and aBreakGotos stay
// right.
void CActionList::InsertNestEnds()
{
    Base::TStack<int> aNestStart;
    Base::TStack<int> aBreakGotos;
    int nPrev = 1;
    for (int i = 0; i <= Count(); ++i)
    {
        int nCur = DepthAt(i);
        if (nCur < nPrev)
            CloseNests(i, nPrev - nCur, nCur, aNestStart);
        if (i >= Count())
            break; // the virtual end has closed everything
        CAction* pAction = (*this)[i];
        int nDepth = pAction->GetDepth();
        if (CNestAction* pNest = pAction->CastToNestAction())
        {
            // A nest opens only if the next action is exactly one level deeper. Depth 1 followed
            // by 3 counts as empty, and the later drop to 1 then finds too few open nests.
            if (i + 1 < Count() && DepthAt(i + 1) == nDepth + 1)
                aNestStart.Add(i);
            else
                ReportEmptyNest(pNest, i);
        }
        if (pAction->GetType() == AT_BREAK)
        {
            // Searches outward from the innermost open nest and passes over those that are not
            // loops. Without a loop around it the "Break" gets no jump.
            for (int s = aNestStart.Count() - 1; s >= 0; --s)
            {
                int k = aNestStart[s];
                if (!(*this)[k]->CastToNestAction()->IsLoopStart())
                    continue;
                // The end of the loop is not known yet, so the jump carries the loop's start for
                // now. With a loop at 0, another nest at 1 and "Break" at 2, the "Goto" lands at 2
                // and the "Break" moves to 3.
                InsertAt(CreateGotoAction(k, nDepth), i);
                aBreakGotos.Add(i);
                ++i; // on to the "Break" itself
                break;
            }
        }
        nPrev = nDepth;
    }
    // By now each loop knows its end. In the example above the loop's jump back sits at 4, so the
    // "Goto" at 2 is relinked from 0 to 5.
    for (int g = 0; g < aBreakGotos.Count(); ++g)
    {
        CAction* pGoto = (*this)[aBreakGotos[g]];
        BASE_ASSERT(pGoto->GetDef().nType == AT_GOTO);
        CNestAction* pLoop = (*this)[int(pGoto->GetLink())]->CastToNestAction();
        BASE_ASSERT(pLoop && pLoop->IsLoopStart());
        pGoto->SetLink(pLoop->GetNestEnd());
    }
    BASE_ASSERT_TEXT(aNestStart.IsEmpty(), "aNestStart.IsEmpty()");
}

void CActionList::LinkElse()
{
    Base::TStack<CAction*> aIfs;
    Base::CString strDescription = Describe();
    for (int a = 0; a < Count(); ++a)
    {
        CAction* pAction = (*this)[a];
        int nDepth = pAction->GetDepth();
        int nType = pAction->GetType();
        if (aIfs.IsEmpty())
        {
            if (nType == AT_ELSE)
                ShowMissionMessage(MM_READING,
                                   u"'Else' is not following an 'If Condition'.  See line %d.  Error found in action "
                                   u"list (%s) containing %s",
                                   a + 1, m_strName.c_str(), strDescription.c_str());
            else if (nType == AT_IF)
                aIfs.Add(pAction);
            continue;
        }
        // How many levels this action lies above the innermost open "If Condition"; a negative
        // value means it is nested inside.
        int c = aIfs.GetLast()->GetDepth() - nDepth;
        if (c >= 0)
        {
            // Drops one entry per level. With "If Condition" at depths 1 and 2, an "Else" at depth
            // 1 has c = 1, drops the inner one and links to the outer.
            for (int p = c < aIfs.Count() ? c : aIfs.Count(); p > 0; --p)
                aIfs.RemoveAt(aIfs.Count() - 1);
            if (nType == AT_ELSE)
            {
                if (!aIfs.IsEmpty())
                    pAction->SetLink(reinterpret_cast<intptr_t>(aIfs.GetLast()));
                else
                    c = -1;
            }
            if (!aIfs.IsEmpty())
                aIfs.RemoveAt(aIfs.Count() - 1); // the "If Condition" this action closes
        }
        // An "Else" that found no entry left had c set to -1 above, which sends it on to the
        // message below.
        if (c >= 0)
        {
            if (nType == AT_IF)
                aIfs.Add(pAction);
            continue;
        }
        if (nType != AT_ELSE)
        {
            if (nType == AT_IF)
                aIfs.Add(pAction);
        }
        else
            ShowMissionMessage(MM_READING,
                               u"'Else' is not at the same nest depth as 'If Condition'.  See line %d.  Error found "
                               u"in action list (%s) containing %s",
                               a + 1, m_strName.c_str(), strDescription.c_str());
    }
}

void CActionList::LinkWaitForActions()
{
    Base::TStack<CWaitForActionsAction*> aWaits;
    for (int i = 0; i < Count(); ++i)
    {
        CAction* pAction = (*this)[i];
        if (pAction->GetType() == AT_WAIT_FOR_ACTIONS)
        {
            aWaits.Add(static_cast<CWaitForActionsAction*>(pAction));
            continue;
        }
        // Drops the waits that this action is no longer inside. With waits at depths 1 and 2, an
        // action at depth 2 drops the second and belongs to the first.
        while (!aWaits.IsEmpty() && aWaits.GetLast()->GetDepth() >= pAction->GetDepth())
            aWaits.RemoveAt(aWaits.Count() - 1);
        if (CWaitableAction* pWaitable = pAction->CastToWaitableAction(); pWaitable && !aWaits.IsEmpty())
            pWaitable->SetWaitForActions(aWaits.GetLast());
    }
}

} // namespace Game

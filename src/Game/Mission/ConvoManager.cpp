/*
 * Runs conversation dialogs one at a time from a queue. AddDialog appends an entry and shows it at
 * once if it is alone; when its time is up, OnTriggered tells the waiting action, removes the
 * entry and shows the next. The entry at index 0 is the one on display, and m_tickEnd is when it
 * ends. Starting a list or resuming a thread can empty the queue, so it is tested again after such
 * calls.
 */
#include "Game/Mission/ConvoManager.h"

#include "Game/GameSinks.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "outside/Base/Assert.h"

#include <cmath>

namespace Game
{

CConvoManager* TheConvoManager()
{
    static CConvoManager s_manager;
    return &s_manager;
}

// A clip of 2.341 seconds lasts 235 ticks; a text of 10 characters without a clip lasts 10 * 15 +
// 300 = 450.
int CConvoManager::DurationOf(const Base::CString& strText, const Base::CString& strAudio)
{
    const double dSeconds = g_psinkGFX ? g_psinkGFX->GetSoundDuration(strAudio) : 0.0;
    if (dSeconds > 0.0)
        return int(std::ceil(dSeconds * 100.0));
    return strText.Length() * 15 + 300;
}

int CConvoManager::AddDialog(const CDesign* pDesign, int nMapObjType, IGamePlayer* pPlayer,
                             const Base::CString& strText, const Base::CString& strAudio, CActionList* pList,
                             CActionListThread* pThread, CWaitableAction* pWaiting)
{
    SConvoDialogEntry entry;
    entry.pDesign = pDesign;
    entry.nMapObjType = nMapObjType;
    entry.pPlayer = pPlayer;
    entry.strText = strText;
    entry.strAudio = strAudio;
    entry.ticksDuration = DurationOf(strText, strAudio);
    entry.rThread = pThread;
    entry.pList = pList;
    entry.id = m_idNext++;
    entry.pWaiting = pWaiting;
    // Registered before ShowFront, which may start the dialog's list at once.
    if (pWaiting && pThread)
        pWaiting->AddDialogWait(entry.id, pThread);
    m_aQueue.Add(entry);
    if (m_aQueue.Count() == 1)
        ShowFront();
    return GetQueueDuration();
}

// The front entry counts by its end tick, the others by their full length: at tick 1000, an end of
// 1200 and two more dialogs of 300 give 800.
int CConvoManager::GetQueueDuration() const
{
    if (m_aQueue.IsEmpty())
        return 0;
    int ticks = m_tickEnd;
    for (int i = 1; i < m_aQueue.Count(); ++i)
        ticks += m_aQueue[i].ticksDuration;
    return ticks - ITimeLine::Now();
}

void CConvoManager::ShowFront()
{
    if (m_aQueue.IsEmpty())
        return;
    const SConvoDialogEntry& entry = m_aQueue[0];
    // Set before the list starts, since its thread steps at once and may ask for the queue's
    // duration.
    m_tickEnd = ITimeLine::Now() + entry.ticksDuration;
    if (entry.pList)
        entry.pList->StartThread(entry.rThread.Get(), 0);
    // The list's start may have ended the mission and emptied the queue.
    if (m_aQueue.IsEmpty())
        return;
    // Looked up again because the list may have added dialogs, and a grown queue can leave the
    // earlier reference dangling.
    const SConvoDialogEntry& shown = m_aQueue[0];
    if (g_psinkGFX)
        g_psinkGFX->ShowConvoDialog(shown.pDesign, shown.nMapObjType, shown.pPlayer, shown.strText,
                                    shown.strAudio, shown.ticksDuration);
    if (g_pTimeLine && !IsInTimeLine())
        AddToTimeLine(shown.ticksDuration > 0 ? shown.ticksDuration : 1);
}

void CConvoManager::OnTriggered()
{
    BASE_ASSERT(!m_aQueue.IsEmpty());
    if (m_aQueue.IsEmpty())
        return;
    // The finished entry stays queued during this call, so a dialog added by the resumed thread
    // waits behind it instead of being shown twice.
    if (CWaitableAction* pWaiting = m_aQueue[0].pWaiting)
        pWaiting->OnDialogEnded(m_aQueue[0].id);
    if (m_aQueue.IsEmpty())
        return; // the thread it resumed ended the mission
    m_aQueue.RemoveAt(0);
    ShowFront();
}

void CConvoManager::Clear()
{
    if (IsInTimeLine())
        RemoveFromTimeLine();
    m_aQueue.RemoveAll();
    m_tickEnd = 0;
}

} // namespace Game

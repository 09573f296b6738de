/*
 * Reads a mission's events, fires them and keeps the game's single countdown. ReadEvents builds
 * the events from the mission data, and Fire wakes the threads waiting for an event before it
 * starts a thread on the event's action list. ScheduleTimedFire stores the tick and the event in
 * two file statics and books a simple event, which comes back through OnGameEvent to OnTimedFire.
 * The statics hold no reference, so an event destroyed while pending resets them.
 */
#include "Game/Mission/MisEvent.h"

#include "Bedrox/XmlRead.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "GameBase/TimeLine.h"

namespace Game
{

namespace
{

constexpr int c_nMissionTimerCode = 6;

// The one countdown of the game: its tick (-1 none) and the event it fires.
int s_tickPending = -1;
CMisEvent* s_pPendingEvent = nullptr;

// The index is the type number, so the order of the words must match EMisEventType: "gamestart"
// gives 2, which is ET_GAME_START. The words are lower case, hence the caller lowers the text
// first.
int TypeOf(const Base::CString& strType)
{
    static const char16_t* const s_apszTypes[] = {u"custom", u"gameinitialize", u"gamestart",
                                                  u"playereliminated"};
    for (int i = 0; i < 4; ++i)
        if (strType == s_apszTypes[i])
            return i;
    return -1;
}

} // namespace

void CMisEvent::ReadEvents(Bedrox::IXmlRead& reader, Base::TList<CMisEvent>& aEvents)
{
    if (!reader.Begin("events"))
        return;
    while (reader.Begin("event"))
    {
        const int nType = TypeOf(LowerCaseText(reader.ReadString("type")));
        if (nType < 0)
            ShowMissionMessage(MM_READING, u"unknown event type");
        else
            aEvents.Add(new CMisEvent(nType, reader));
        reader.End("event");
    }
    reader.End("events");
}

CMisEvent::CMisEvent(int nType, Bedrox::IXmlRead& reader)
    : m_strName(LowerCaseText(reader.ReadString("name"))), m_nType(nType)
{
    m_pActionList = new CActionList(reader, m_strName);
}

CMisEvent::~CMisEvent()
{
    if (s_pPendingEvent == this)
        ResetCountdown();
    m_aWaiters.RemoveAll();
    delete m_pActionList;
}

void CMisEvent::Fire(CActionListThread* pParent, int nDelay,
                     const Base::TStack<SMissionVariable>* paVariables, CWaitableAction* pWaiting)
{
    if (!m_aWaiters.IsEmpty())
    {
        // The waiters move to a local list of counted references and the member is emptied first:
        // a thread that waits again while being resumed joins the next fire, not this loop, and
        // stays alive meanwhile.
        Base::TStack<Base::TRef<CActionListThread>> aWaiters;
        for (int i = 0; i < m_aWaiters.Count(); ++i)
            aWaiters.Add(m_aWaiters[i]);
        m_aWaiters.RemoveAll();
        for (int i = 0; i < aWaiters.Count(); ++i)
            aWaiters[i]->ResumeIn(nDelay);
    }
    m_pActionList->StartThread(pParent, nDelay > 0 ? nDelay : 0, paVariables, pWaiting);
}

void CMisEvent::ScheduleTimedFire(int tick, const CMissionString* pText, CActionListThread* pThread)
{
    s_tickPending = tick;
    s_pPendingEvent = this;
    // An event booked earlier isn't taken back. If the pending tick moves from 500 to 800, the one
    // arriving at 500 finds no match in OnTimedFire and does nothing.
    const int ticksDelay = tick - ITimeLine::Now();
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleGameEvent(0, c_nMissionTimerCode, ticksDelay > 0 ? ticksDelay : 0);
    if (g_pMission)
        g_pMission->SetDisplayedText(pText, pThread);
}

void CMisEvent::CancelTimedFire()
{
    ResetCountdown();
    if (g_pMission)
        g_pMission->ClearDisplayedText();
}

int CMisEvent::OnTimedFire()
{
    const int tickPending = s_tickPending;
    if (tickPending != -1 && tickPending == ITimeLine::Now() && s_pPendingEvent)
    {
        CMisEvent* pEvent = s_pPendingEvent;
        // Reset before the fire, so that a countdown set during it stays pending.
        ResetCountdown();
        pEvent->Fire(nullptr, 0, nullptr);
        if (g_pMission)
            g_pMission->ClearDisplayedText();
    }
    return tickPending;
}

int CMisEvent::GetPendingTick()
{
    return s_tickPending;
}

void CMisEvent::OnGameEvent(void*, int nCode)
{
    if (nCode == c_nMissionTimerCode && g_pMission)
        OnTimedFire();
}

void CMisEvent::ResetCountdown()
{
    s_tickPending = -1;
    s_pPendingEvent = nullptr;
}

void CMisEvent::OnPlayerEliminated(IGamePlayer* pPlayer)
{
    if (!g_pMission || !pPlayer || !pPlayer->IsEliminated())
        return;
    CPlayer* pCPlayer = pPlayer->CastToPlayer();
    const Base::TList<CMisEvent>& aEvents = g_pMission->GetEventList();
    // The matches are collected before the first one fires, so the firing loop doesn't depend on
    // the mission's list staying unchanged.
    Base::TList<CMisEvent> aFire;
    for (int i = 0; i < aEvents.Count(); ++i)
        if (aEvents[i]->GetType() == ET_PLAYER_ELIMINATED)
            aFire.Add(aEvents[i]);
    for (int i = 0; i < aFire.Count(); ++i)
    {
        Base::TStack<SMissionVariable> aLocals;
        aLocals.Add(SMissionVariable(pCPlayer, Base::CString(u"eliminated"), nullptr));
        aFire[i]->Fire(nullptr, 0, &aLocals);
    }
}

} // namespace Game

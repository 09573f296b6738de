// CMisEvent: a named action list of a mission that something fires: the script ("custom"), the
// mission's start ("gameinitialize", "gamestart") or a player's elimination ("playereliminated").
// Firing resumes every thread waiting for the event, then starts a thread on its list.
//
//   CMisEvent::ReadEvents(reader, aEvents);        // the loader, inside the played stage
//   pEvent->Fire(nullptr, 0, nullptr);
//   pEvent->ScheduleTimedFire(tick, pText, pThread); // the one countdown of the game
#pragma once

#include "Game/Mission/ActionList.h"
#include "Game/Mission/ActionListThread.h"
#include "base/List.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Bedrox
{
class IXmlRead;
}

namespace Game
{

class CMissionString;
class CWaitableAction;
class IGamePlayer;

enum EMisEventType
{
    ET_CUSTOM = 0,
    ET_GAME_INITIALIZE = 1,
    ET_GAME_START = 2,
    ET_PLAYER_ELIMINATED = 3,
};

class CMisEvent
{
public:
    // The "event" children of "events", in file order; an unknown type adds none.
    static void ReadEvents(Bedrox::IXmlRead& reader, Base::TList<CMisEvent>& aEvents);
    CMisEvent(int nType, Bedrox::IXmlRead& reader);
    CMisEvent(const CMisEvent&) = delete;
    CMisEvent& operator=(const CMisEvent&) = delete;
    ~CMisEvent();

    void Link() { m_pActionList->Link(); }
    int GetType() const { return m_nType; }
    const Base::CString& GetName() const { return m_strName; }
    CActionList* GetActionList() const { return m_pActionList; }
    void AddWaiter(CActionListThread* pThread) { m_aWaiters.Add(Base::TRef<CActionListThread>(pThread)); }
    int CountWaiters() const { return m_aWaiters.Count(); }

    // Resumes the waiters (after nDelay ticks, at once below 1), then starts a thread on the list;
    // with a waiting action that thread is one of its waits for the parent.
    void Fire(CActionListThread* pParent, int nDelay, const Base::TStack<SMissionVariable>* paVariables,
              CWaitableAction* pWaiting = nullptr);
    // The countdown: this event fires at tick unless replaced or cancelled meanwhile; the text shows.
    void ScheduleTimedFire(int tick, const CMissionString* pText, CActionListThread* pThread);
    static void CancelTimedFire();
    // The countdown's simple event: fires the event when the pending tick is now; the pending tick.
    static int OnTimedFire();
    static int GetPendingTick();
    // Simple event kind 2's handler for the mission timer (code 6).
    static void OnGameEvent(void* pTarget, int nCode);
    // Every playereliminated event, with "eliminated"; nothing while the player is alive.
    static void OnPlayerEliminated(IGamePlayer* pPlayer);
    // A new game (or none): no countdown pending.
    static void ResetCountdown();

private:
    Base::CString m_strName;
    int m_nType;
    CActionList* m_pActionList;
    Base::TStack<Base::TRef<CActionListThread>> m_aWaiters;
};

} // namespace Game

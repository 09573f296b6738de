/*
 * Puts delayed calls on the game's time line and carries them out when they fall due.
 * CSimpleEventsImpl turns requests into one of three self-deleting records: CSimpleEvent holds
 * plain numbers and finds its object again by identifier, CHandlerEvent holds a counted handler
 * with an optional guard or payload, and CGameObjEvent holds a reference to a game object. Once
 * scheduled, a record belongs to the time line and ends in its trigger or destroy callback. Kinds
 * without a built-in action go through g_apfnSimpleEventHandlers. Only CSimpleEvent overrides the
 * save callback, and the time line must exist before the service is created.
 */
#include "Game/SimpleEvents.h"

#include <cstdint>

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Memory.h"

#include <new>

namespace Game
{

// Set by CreateSimpleEvents and cleared by DestroySimpleEvents. The periodic statistics event
// reads it to decide whether to go on.
CSimpleEvents* g_pSimpleEvents = nullptr;
// Indexed by kind and read when an event fires, so a handler may be installed after the event was
// scheduled. An empty entry lets the event pass without effect. Slot 2 gets the game event codes
// that have no built-in case, with a null target.
PFN_SIMPLE_EVENT_HANDLER g_apfnSimpleEventHandlers[c_cSimpleEventKinds] = {};

namespace
{

// Role numbers handed to LookUpMapObjAs. RoleOf picks the one for a kind, so a handler must expect
// its target in that role.
constexpr int c_nCastMapObj = 26;
constexpr int c_nCastAttackee = 28;
constexpr int c_nCastAttacker = 29;
constexpr int c_nCastBuilding = 34;
constexpr int c_nCastUnit = 40;
constexpr int c_nCastCustomUnit = 41;

// The cast role in which each plain kind looks its object up; -1 for kinds without an object.
int RoleOf(int nKind)
{
    // Fire drops an event whose kind ends in the default branch, so a new kind with a target needs
    // its role here as well as a handler.
    switch (nKind)
    {
    case 1:
    case 3:
    case 8:
        return c_nCastMapObj;
    case 4:
    case 16:
        return c_nCastAttacker;
    case 11:
        return c_nCastAttackee;
    case 13:
        return c_nCastBuilding;
    case 12:
        return c_nCastCustomUnit;
    case 5:
    case 9:
    case 10:
    case 15:
    case 17:
        return c_nCastUnit;
    default:
        return -1;
    }
}

// How many values a kind saves after its due tick; -1 for kinds that are not saved.
int SavedValueCount(int nKind)
{
    // Saving and loading both take the value count from here, and the saved form carries no
    // lengths, so a change here alters how existing saves are read. Kind 5 gives 2, kind 12 gives
    // 1 and kind 23 gives -1.
    switch (nKind)
    {
    case 1:
    case 4:
    case 5:
    case 8:
        return 2;
    case 3:
        return 1;
    default:
        return nKind >= 9 && nKind <= 17 ? 1 : -1;
    }
}

// Up only during the walk in SaveEvents. OnSaveTimeLine writes nothing while it is false, so a
// time line save started elsewhere gets no event records from here.
bool s_bSavingEvents = false;

// A plain event made of three numbers, so it can be saved and does not keep its object alive. It
// lives on the heap and deletes itself; the private destructor keeps it off the stack.
class CSimpleEvent final : public ITriggerable
{
public:
    CSimpleEvent(int nKind, int id, int nValue) : m_nKind(nKind), m_id(id), m_nValue(nValue) {}

    void OnTriggered() override
    {
        // Fire may schedule a fresh record, as the statistics kind does, but it never reuses this
        // one, so the record can be deleted in every case.
        Fire();
        delete this;
    }

    void OnTimeLineDestroyed() override { delete this; }

    void OnSaveTimeLine(Base::COutStream& out) override
    {
        // The statistics event stays out of the save because the service's constructor schedules a
        // new one, and LoadEvents would refuse its kind.
        if (!s_bSavingEvents || m_nKind == c_nStatisticsEventKind)
            return;
        out.PutInt(m_nKind);
        // The absolute due tick is stored, not the remaining delay; LoadEvents subtracts the
        // current tick to get the delay back.
        out.PutInt(GetDestinedTick());
        const int cValues = SavedValueCount(m_nKind);
        BASE_ASSERT(cValues >= 0);
        if (cValues >= 1)
            out.PutInt(m_id);
        if (cValues >= 2)
            out.PutInt(m_nValue);
    }

    Base::CString GetDescription() const override { return Base::CString(u"SSimpleEvent"); }
    // Traced each time the event is scheduled and fired: written without a string.
    void AppendDescription(Base::CTextBuffer& text) const override { text.AppendLiteral(u"SSimpleEvent"); }

private:
    ~CSimpleEvent() = default;

    void Fire()
    {
        // Kinds 2 and 23 are dealt with first because they have no object to look up: RoleOf would
        // give -1 and they would be dropped.
        switch (m_nKind)
        {
        case 2:
            FireGameEvent();
            return;
        case c_nStatisticsEventKind:
            if (g_apfnSimpleEventHandlers[m_nKind])
                g_apfnSimpleEventHandlers[m_nKind](nullptr, c_ticksStatisticsPeriod);
            // A new record carries the next period, since this one is deleted when Fire returns.
            // Without a service the chain stops here.
            if (g_pSimpleEvents)
                Schedule(c_nStatisticsEventKind, 0, 0, c_ticksStatisticsPeriod);
            return;
        default:
            break;
        }
        const int nRole = RoleOf(m_nKind);
        if (nRole < 0)
            return;
        // The cases below rely on this test and do not check pObj again. Installed handlers get
        // this role pointer, while the built-in cases use the CMapObj found next.
        void* pTarget = LookUpMapObjAs(nRole, m_id);
        if (!pTarget)
            return;
        CMapObj* pObj = CMapObj::LookUpMapObj(m_id);
        switch (m_nKind)
        {
        case 1:
            pObj->OnGameEvent(m_nValue);
            return;
        case 3:
            pObj->Destroy();
            return;
        case 8:
            // The stored number is tested through Unchecked before a real STileIndex is built from
            // it; an invalid tile leaves the object where it is.
            if (STileIndex::Unchecked(m_nValue).IsValid())
                pObj->SetTileIndex(STileIndex(m_nValue));
            return;
        default:
            if (g_apfnSimpleEventHandlers[m_nKind])
                g_apfnSimpleEventHandlers[m_nKind](pTarget, m_nValue);
            return;
        }
    }

    // For kind 2 the fields change their usual sense: m_nValue is the game event code and m_id its
    // argument. Scheduling code 9 with value 3 arrives here as m_nValue 9 and m_id 3, and sets the
    // game age to 3.
    void FireGameEvent()
    {
        switch (m_nValue)
        {
        case 9:
            CGame::SetGameAge(m_id);
            if (g_psinkGFX)
                g_psinkGFX->OnGameAgeChanged(m_id);
            return;
        case 10:
            // The game ends only for an interactive player other than the neutral one. That
            // player's team is the sole winner, and the list of losers is passed empty.
            if (g_pInteractivePlayer && g_pInteractivePlayer != g_pNeutralPlayer)
            {
                Base::TList<const IGameTeam> aWinners, aLosers;
                aWinners.Add(g_pInteractivePlayer->GetTeam());
                CGame::EndGame(aWinners, aLosers);
            }
            return;
        default:
            if (g_apfnSimpleEventHandlers[2])
                g_apfnSimpleEventHandlers[2](nullptr, m_nValue);
            return;
        }
    }

public:
    // A record that cannot be made is not scheduled.
    static bool Schedule(int nKind, int id, int nValue, int ticksDelay)
    {
        // With nothrow a lack of memory comes back as false instead of an exception. On success
        // the time line holds the record until a callback deletes it.
        CSimpleEvent* pEvent = new (std::nothrow) CSimpleEvent(nKind, id, nValue);
        if (!pEvent)
            return false;
        g_pTimeLine->Schedule(ticksDelay, pEvent);
        return true;
    }

private:
    // Doubles as the index into g_apfnSimpleEventHandlers, so it must stay within 0 to 23;
    // LoadEvents checks this for kinds read from a stream.
    int m_nKind;
    int m_id;
    int m_nValue;
};

// The handler events: a counted handler, and what the kind adds to it.
class CHandlerEvent final : public ITriggerable
{
public:
    // The first two kinds fire regardless, the HE_SAFE kinds need their guarded object.
    // OnTriggered tests for the first two by name, so an added kind counts as guarded unless it is
    // listed there.
    enum KIND
    {
        HE_EVENT,
        HE_EVENT_TREF,
        HE_SAFE,
        HE_SAFE_REPEATING,
        HE_SAFE_BLOB,
        HE_SAFE_POINTER,
    };

    CHandlerEvent(KIND kind, ISimpleEventHandler* pHandler) : m_kind(kind), m_rHandler(pHandler) {}

    // Only held, never read: the reference keeps the object alive until the record is deleted.
    Base::TRef<Base::CRefCounted> m_rHeld;
    // Tested before firing and, for repeating events, again afterwards. Null means that the
    // guarded object is gone or was never given.
    Base::TBackPtr<Base::CBackPtrObj> m_bpGuarded;
    Base::TBlob<char> m_blob;
    void* m_pData = nullptr;

    void OnTriggered() override
    {
        const bool bGuarded = m_kind != HE_EVENT && m_kind != HE_EVENT_TREF;
        // A guarded event that has lost its object ends without calling the handler, but its data
        // is still freed.
        if (bGuarded && !m_bpGuarded)
        {
            Release();
            return;
        }
        void* pParam = m_kind == HE_SAFE_BLOB      ? m_blob.GetData()
                       : m_kind == HE_SAFE_POINTER ? m_pData
                                                   : nullptr;
        const int ticksNext = m_rHandler->Fire(pParam);
        // The handler may have destroyed the guarded object, so the pointer is tested again before
        // the same record goes back on the time line. An answer of 50 fires it again 50 ticks
        // later; -2 falls through to Release. The other kinds ignore the answer.
        if (m_kind == HE_SAFE_REPEATING && ticksNext != -2 && m_bpGuarded)
        {
            AddToTimeLine(ticksNext);
            return;
        }
        Release();
    }

    void OnTimeLineDestroyed() override { Release(); }

    Base::CString GetDescription() const override
    {
        switch (m_kind)
        {
        case HE_EVENT:
            return Base::CString(u"SSimpleEvent_Event");
        case HE_EVENT_TREF:
            return Base::CString(u"SSimpleEvent_SafeEvent_TRef");
        case HE_SAFE:
            return Base::CString(u"SSimpleEvent_SafeEvent");
        case HE_SAFE_REPEATING:
            return Base::CString(u"SSimpleEvent_SafeEvent_Repeating");
        case HE_SAFE_BLOB:
            return Base::CString(u"SSimpleEvent_SafeEvent_BlobParameter");
        default:
            return Base::CString(u"SSimpleEvent_SafeEvent_VoidPtrParameter");
        }
    }

    static bool Schedule(CHandlerEvent* pEvent, int ticksDelay)
    {
        if (!pEvent)
            return false;
        g_pTimeLine->Schedule(ticksDelay, pEvent);
        return true;
    }

private:
    ~CHandlerEvent() = default;

    // Drops the references and the data, and frees the record.
    void Release()
    {
        // The record ends here whether it fired, lost its guard, stopped repeating or went down
        // with the time line. m_pData is a raw pointer that the destructor would not free.
        m_bpGuarded.Clear();
        if (m_pData)
            FreePrivate(m_pData);
        m_pData = nullptr;
        delete this;
    }

    KIND m_kind;
    Base::TRef<ISimpleEventHandler> m_rHandler;
};

// Kinds 19 .. 22: a game object held by a reference; each fires once.
class CGameObjEvent final : public ITriggerable
{
public:
    CGameObjEvent(CGameObj* pObj, int nKind, int nValue) : m_rObj(pObj), m_nKind(nKind), m_nValue(nValue) {}

    void OnTriggered() override
    {
        // The reference keeps the object in memory but not in the game, so the deletion flag
        // decides whether the handler still gets it.
        if (!m_rObj->IsFlaggedForDeletion() && g_apfnSimpleEventHandlers[m_nKind])
            g_apfnSimpleEventHandlers[m_nKind](m_rObj.Get(), m_nValue);
        delete this;
    }

    void OnTimeLineDestroyed() override { delete this; }
    Base::CString GetDescription() const override { return Base::CString(u"SSimpleEvent_GameObj_Repeating"); }
    void AppendDescription(Base::CTextBuffer& text) const override
    {
        text.AppendLiteral(u"SSimpleEvent_GameObj_Repeating");
    }

    static bool Schedule(CGameObj* pObj, int nKind, int nValue, int ticksDelay)
    {
        if (!pObj)
            return false;
        CGameObjEvent* pEvent = new (std::nothrow) CGameObjEvent(pObj, nKind, nValue);
        if (!pEvent)
            return false;
        g_pTimeLine->Schedule(ticksDelay, pEvent);
        return true;
    }

private:
    ~CGameObjEvent() = default;
    Base::TRef<CGameObj> m_rObj;
    int m_nKind;
    int m_nValue;
};

// Builds the record without scheduling it, so that the caller can first add a held reference, a
// blob or a data pointer. Null means that no handler was given or memory ran out;
// CHandlerEvent::Schedule turns that into false.
CHandlerEvent* MakeHandlerEvent(CHandlerEvent::KIND kind, ISimpleEventHandler* pHandler,
                                Base::CBackPtrObj* pGuarded)
{
    if (!pHandler)
        return nullptr;
    CHandlerEvent* pEvent = new (std::nothrow) CHandlerEvent(kind, pHandler);
    // Without a guard an HE_SAFE event is later discarded by OnTriggered and does not fire.
    if (pEvent && pGuarded)
        pEvent->m_bpGuarded.Set(pGuarded);
    return pEvent;
}

// Holds no state of its own: pending events live on the time line and are not removed when this
// object is deleted.
class CSimpleEventsImpl final : public CSimpleEvents
{
public:
    CSimpleEventsImpl() { CSimpleEvent::Schedule(c_nStatisticsEventKind, 0, 0, c_ticksStatisticsPeriod); }

    // Kind 2 stores the code as its value and the game event's value as its identifier.
    bool ScheduleGameEvent(int nValue, int nCode, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(2, nValue, nCode, ticksDelay);
    }
    bool ScheduleMapObjEvent(int idObj, int nCode, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(1, idObj, nCode, ticksDelay);
    }
    bool ScheduleDestroy(int idObj, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(3, idObj, 0, ticksDelay);
    }
    bool ScheduleAttack(int idAttacker, int idTarget, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(4, idAttacker, idTarget, ticksDelay);
    }
    bool ScheduleMoveIntoAttackRange(int idUnit, int idTarget, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(5, idUnit, idTarget, ticksDelay);
    }
    bool ScheduleSetTile(int idObj, int ti, int ticksDelay) override
    {
        return CSimpleEvent::Schedule(8, idObj, ti, ticksDelay);
    }
    bool ScheduleKind(int nKind, int id, int ticksDelay) override
    {
        // The range is tested again in case the assert does not stop the call. Kinds with a second
        // value, such as 4, do not belong here because 0 is stored for it.
        BASE_ASSERT(nKind >= 9 && nKind <= 17);
        if (nKind < 9 || nKind > 17)
            return false;
        return CSimpleEvent::Schedule(nKind, id, 0, ticksDelay);
    }

    bool ScheduleEvent(ISimpleEventHandler* pHandler, int ticksDelay) override
    {
        return CHandlerEvent::Schedule(MakeHandlerEvent(CHandlerEvent::HE_EVENT, pHandler, nullptr),
                                       ticksDelay);
    }
    bool ScheduleEventWithRef(ISimpleEventHandler* pHandler, Base::CRefCounted* pHeld,
                              int ticksDelay) override
    {
        CHandlerEvent* pEvent = MakeHandlerEvent(CHandlerEvent::HE_EVENT_TREF, pHandler, nullptr);
        if (pEvent)
            pEvent->m_rHeld = pHeld;
        return CHandlerEvent::Schedule(pEvent, ticksDelay);
    }
    bool ScheduleSafeEvent(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                           int ticksDelay) override
    {
        return CHandlerEvent::Schedule(MakeHandlerEvent(CHandlerEvent::HE_SAFE, pHandler, pGuarded),
                                       ticksDelay);
    }
    bool ScheduleSafeEventRepeating(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                    int ticksFirstDelay) override
    {
        return CHandlerEvent::Schedule(MakeHandlerEvent(CHandlerEvent::HE_SAFE_REPEATING, pHandler, pGuarded),
                                       ticksFirstDelay);
    }
    bool ScheduleSafeEventWithBlob(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                   const Base::TBlob<char>& blob, int ticksDelay) override
    {
        CHandlerEvent* pEvent = MakeHandlerEvent(CHandlerEvent::HE_SAFE_BLOB, pHandler, pGuarded);
        if (pEvent)
            pEvent->m_blob = blob;
        return CHandlerEvent::Schedule(pEvent, ticksDelay);
    }
    bool ScheduleSafeEventWithPointer(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded, void* pData,
                                      int ticksDelay) override
    {
        CHandlerEvent* pEvent = MakeHandlerEvent(CHandlerEvent::HE_SAFE_POINTER, pHandler, pGuarded);
        // The caller gave up the data with the call, so a failure must free it here: there is no
        // record whose Release could do it.
        if (!pEvent)
        {
            FreePrivate(pData);
            return false;
        }
        pEvent->m_pData = pData;
        return CHandlerEvent::Schedule(pEvent, ticksDelay);
    }
    bool ScheduleGameObjEvent(CGameObj* pObj, int nValue) override
    {
        // Runs one tick after the request, unlike the region trigger below, which is scheduled
        // with no delay.
        return CGameObjEvent::Schedule(pObj, 19, nValue, 1);
    }
    bool ScheduleBuildingUpdateA(CGameObj* pObj) override { return CGameObjEvent::Schedule(pObj, 20, 0, 1); }
    bool ScheduleBuildingUpdateB(CGameObj* pObj) override { return CGameObjEvent::Schedule(pObj, 21, 0, 1); }
    bool ScheduleRegionCreatedTrigger(CGameObj* pObj) override
    {
        return CGameObjEvent::Schedule(pObj, 22, 0, 0);
    }

    bool LoadEvents(Base::CInStream& in) override
    {
        for (;;)
        {
            const int nKind = in.GetInt();
            // Zero is the end mark written by SaveEvents, which is why no event may have kind 0.
            if (nKind == 0)
                return true;
            const int tickDue = in.GetInt();
            const int cValues = (nKind > 0 && nKind < c_cSimpleEventKinds) ? SavedValueCount(nKind) : -1;
            if (cValues < 0)
                return false; // the values that follow cannot be told apart from the next event
            const int id = cValues >= 1 ? in.GetInt() : 0;
            const int nValue = cValues >= 2 ? in.GetInt() : 0;
            // A due tick already past fires at once rather than before now.
            // The difference is taken in 64 bits: a due tick read from a file can be anything.
            const int64_t ticksLate = int64_t(tickDue) - int64_t(ITimeLine::s_ticksNow);
            // The difference is positive while the event is still to come. With the clock at 1000,
            // a due tick of 1250 gives a delay of 250 and one of 900 gives 0.
            const int ticksDelay = ticksLate < 0 ? 0 : ticksLate > INT32_MAX ? INT32_MAX : int(ticksLate);
            // The event is passed over only after both values have been read, so the next read
            // starts at the next event's kind.
            if (nKind == 8 && !STileIndex::Unchecked(nValue).IsValid())
                continue;
            CSimpleEvent::Schedule(nKind, id, nValue, ticksDelay);
        }
    }

    void SaveEvents(Base::COutStream& out) override
    {
        s_bSavingEvents = true;
        g_pTimeLine->SaveTriggerables(out);
        s_bSavingEvents = false;
        out.PutInt(0);
    }
};

} // namespace

CSimpleEvents* CreateSimpleEvents()
{
    // An earlier service is deleted first, so that two do not exist side by side. The global is
    // set only after the constructor has run.
    DestroySimpleEvents();
    g_pSimpleEvents = new CSimpleEventsImpl();
    return g_pSimpleEvents;
}

void DestroySimpleEvents()
{
    // Scheduled records are left alone: the time line still owns them, and they can fire without
    // the service. Deleting a null pointer does nothing, so the call may be repeated.
    delete g_pSimpleEvents;
    g_pSimpleEvents = nullptr;
}

} // namespace Game

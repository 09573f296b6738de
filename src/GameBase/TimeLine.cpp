/*
 * Triggers objects at set ticks by means of a wheel of lists: an event due in less than one turn
 * lies in the slot of its tick modulo the slot count, a later one in a distant list. Advancing
 * works the current slot until it is empty, steps the clock and, at the start of each turn, moves
 * distant events that have come near into the wheel. Clock and timeline are global. Reset starts
 * the clock at 0, Clear empties the lists and stops it, and Destroy expects that to have been
 * done.
 */
#include "GameBase/TimeLine.h"

#include "Game/TickHooks.h"
#include "GameBase/GameObj.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cstdint>

namespace Game
{

int ITimeLine::s_ticksNow = INFINITE_TICKS;
ITimeLine* g_pTimeLine = nullptr;

namespace
{

// This channel enters the game-state checksum, so text traced here has to be the same on all
// peers.
constexpr int c_nChannel = 9;

} // namespace

void ITriggerable::OnTimeLineDestroyed()
{
    BASE_TRACE(c_nChannel, 2, u"OnTimeLineDestroyed(): %s\n is still in the timeline while timeline is being destroyed.\n",
               GetDescription().c_str());
}

void ITriggerable::OnSaveTimeLine(Base::COutStream&)
{
}

void ITriggerable::AppendDescription(Base::CTextBuffer& text) const
{
    text.Append(GetDescription().c_str());
}

void ITriggerable::AddToTimeLine(int ticks)
{
    g_pTimeLine->Schedule(ticks, this);
}

void ITriggerable::RemoveFromTimeLine()
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"RemoveFromTimeLine(): ", *this, u"\n");
    Remove();
}

// Returns 0 for an event due in the current tick, so -1 is left to mean that the object is not
// scheduled.
int ITriggerable::GetTicksUntilTriggered() const
{
    return IsInTimeLine() ? m_tickDestined - ITimeLine::s_ticksNow : -1;
}

class CTimeLineImpl final : public ITimeLine
{
public:
    CTimeLineImpl()
    {
        BASE_ASSERT(g_pTimeLine == NULL);
        g_pTimeLine = this;
        s_ticksNow = INFINITE_TICKS;
    }

    void Destroy() override
    {
        // Clear has to come first: it unlinks and notifies the events and sets the clock back to
        // INFINITE_TICKS. The RemoveAll calls below notify nobody.
        BASE_ASSERT(m_aDistantEvents.IsEmpty());
        BASE_ASSERT(s_ticksNow == INFINITE_TICKS);
        g_pTimeLine = nullptr;
        m_aDistantEvents.RemoveAll();
        for (int i = c_cTimeLineSlots - 1; i >= 0; --i)
            m_listEvents[i].RemoveAll();
        delete this;
    }

    // Only the clock is stored here; the scheduled objects write themselves through
    // SaveTriggerables.
    void Save(Base::COutStream& out) override { out.PutCompressedInt(uint32_t(s_ticksNow)); }
    void Load(Base::CInStream& in) override { s_ticksNow = int(in.GetCompressedInt()); }

    void Schedule(int ticks, ITriggerable* pTriggerable) override
    {
        BASE_ASSERT(pTriggerable && ((uintptr_t)pTriggerable) > 50);
        if (!pTriggerable)
            return;
        BASE_TRACE_PARTS(c_nChannel, 3, u"Scheduling ", *pTriggerable, u" to TimeLine; destined at ", s_ticksNow + ticks,
                         u"\n");
        // Addresses differ between peers, so they go to the channel the checksum does not read.
        BASE_TRACE_PARTS(12, 3, u"pTriggerable=", Base::SHexPart{unsigned(uintptr_t(pTriggerable))}, u"\n");
        BASE_ASSERT_TEXT(ticks >= 0, "(int)time >= 0");
        BASE_ASSERT(Game::g_bInGameLoop || g_bDebugMode);
        BASE_ASSERT(!pTriggerable->IsDestroyed());
        if (pTriggerable->IsInTimeLine())
        {
            BASE_TRACE(c_nChannel, 1, u"Triggerable already in the timeline!\n");
            BASE_TRACE(c_nChannel, 1, u"Triggerable %s was already destined at %d\n",
                       pTriggerable->GetDescription().c_str(), pTriggerable->m_tickDestined);
            BASE_ASSERT(pTriggerable->GetContainer() == NULL);
            // The insertion below refuses the linked object with the list's error.
        }
        // Delays from saved data can be anything: the tick wraps as 32-bit arithmetic does.
        int tickDestined = int(unsigned(s_ticksNow) + unsigned(ticks));
        // With N slots, a delay of N - 1 still fits the wheel, while a delay of N would fall into
        // the current slot one turn early and so goes to the distant list. A delay of 0 joins the
        // current slot.
        Base::TLinkedList<ITriggerable>& list =
            ticks < c_cTimeLineSlots ? m_listEvents[SlotOf(tickDestined)] : m_aDistantEvents;
        list.Add(pTriggerable);
        pTriggerable->m_tickScheduledAt = s_ticksNow;
        pTriggerable->m_tickDestined = tickDestined;
    }

    void SaveTriggerables(Base::COutStream& out) override
    {
        // Starting at the current slot writes the wheel's events in the order in which they fall
        // due.
        unsigned iStart = SlotOf(s_ticksNow);
        for (unsigned i = 0; i < unsigned(c_cTimeLineSlots); ++i)
            SaveList(m_listEvents[(iStart + i) % c_cTimeLineSlots], out);
        SaveList(m_aDistantEvents, out);
    }

    void Advance(int ticks) override
    {
        for (int i = 0; i < ticks; ++i)
            AdvanceOneTick();
    }

    void Reset() override { s_ticksNow = 0; }

    void Clear() override
    {
        Base::TList<ITriggerable> aCollected;
        unsigned iStart = SlotOf(s_ticksNow);
        for (unsigned i = 0; i < unsigned(c_cTimeLineSlots); ++i)
            TakeAll(m_listEvents[(iStart + i) % c_cTimeLineSlots], aCollected);
        TakeAll(m_aDistantEvents, aCollected);
        // All events are unlinked before the first is notified, so a handler cannot disturb a list
        // being emptied. The second IsDestroyed test covers an object destroyed by an earlier
        // handler.
        for (int i = 0; i < aCollected.Count(); ++i)
            if (!aCollected[i]->IsDestroyed())
                aCollected[i]->OnTimeLineDestroyed();
        BASE_ASSERT(m_aDistantEvents.IsEmpty());
        s_ticksNow = INFINITE_TICKS;
    }

private:
    // The unsigned cast keeps the index from going negative when the tick has wrapped below zero.
    static unsigned SlotOf(int tick) { return unsigned(tick) % unsigned(c_cTimeLineSlots); }

    void AdvanceOneTick()
    {
        RunPreTickHook();
        if (CWorker::AreIdleTablesEmpty())
            CGameObj::FlushGarbage();

        unsigned iSlot = SlotOf(s_ticksNow);
        Base::TLinkedList<ITriggerable>& slot = m_listEvents[iSlot];
        // Triggers and the post-trigger hook may schedule with delay 0 into this same slot, so
        // both run again until it stays empty. An object that does so on every trigger would keep
        // the tick from ending.
        do
        {
            while (ITriggerable* p = slot.GetFirst())
            {
                BASE_TRACE_PARTS(c_nChannel, 3, u"RemoveFromTimeLine(): ", *p, u"\n");
                // Unlinking first lets OnTriggered schedule the same object again.
                p->Remove();
                p->OnTriggered();
            }
            RunPostTriggerHook();
        } while (!slot.IsEmpty());

        RunEndOfTickHook();
        BASE_ASSERT(m_listEvents[iSlot].IsEmpty());

        // Tick -1 means "no clock", so the count steps over it.
        s_ticksNow = int(unsigned(s_ticksNow) + 1u);
        if (s_ticksNow == INFINITE_TICKS)
            s_ticksNow = 0;
        if (SlotOf(s_ticksNow) == 0)
            MoveDistantEventsIntoWheel();
    }

    void MoveDistantEventsIntoWheel()
    {
        Base::TList<ITriggerable> aDue;
        {
            Base::TLinkedList<ITriggerable>::Itr it(m_aDistantEvents);
            // Checking once per turn is enough. With N slots, an event set at tick 5 with delay N
            // is due at N + 5; at tick N it lies below 2N and moves into slot 5 in time.
            for (ITriggerable* p = it.Current(); p; p = it.Next())
                if (p->m_tickDestined < s_ticksNow + c_cTimeLineSlots)
                    aDue.Add(p);
        }
        // Unlinked after the walk, then each put at the head of its slot in walk order.
        for (int i = 0; i < aDue.Count(); ++i)
        {
            ITriggerable* p = aDue[i];
            p->Remove();
            m_listEvents[SlotOf(p->m_tickDestined)].Add(p);
        }
    }

    static void TakeAll(Base::TLinkedList<ITriggerable>& list, Base::TList<ITriggerable>& aCollected)
    {
        while (ITriggerable* p = list.GetFirst())
        {
            p->Remove();
            // Destroyed objects are unlinked too, but not collected, so they get no notice.
            if (!p->IsDestroyed())
                aCollected.Add(p);
        }
    }

    static void SaveList(Base::TLinkedList<ITriggerable>& list, Base::COutStream& out)
    {
        Base::TLinkedList<ITriggerable>::Itr it(list);
        for (ITriggerable* p = it.Current(); p; p = it.Next())
            p->OnSaveTimeLine(out);
    }

    Base::TLinkedList<ITriggerable> m_listEvents[c_cTimeLineSlots];
    Base::TLinkedList<ITriggerable> m_aDistantEvents;
};

ITimeLine* ITimeLine::Create()
{
    return new CTimeLineImpl();
}

} // namespace Game

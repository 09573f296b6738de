/*
 * Checks when and in what order a time line triggers the objects scheduled on it, and what
 * clearing and saving do to them. Probes write each callback into the shared g_log, and the tests
 * compare that log with the expected sequence. Advance(n) runs n ticks beginning with the current
 * one, so an event due at tick t needs the clock to move on to t + 1 before it shows in the log.
 * Near events sit in a wheel of 4000 slots, one per tick, and later ones wait in a distant list
 * until the round of their tick begins.
 */
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<std::string> g_log;

// Logs "<name>@<tick>" when triggered; may reschedule itself a number of times.
class CProbe : public ITriggerable
{
public:
    explicit CProbe(const char* pszName, int cReschedules = 0, int ticksReschedule = 0)
        : m_strName(pszName), m_cReschedules(cReschedules), m_ticksReschedule(ticksReschedule)
    {
    }
    // Some tests end with probes still scheduled; unlinking here keeps the time line from holding
    // a destroyed object.
    ~CProbe() { Remove(); }
    void OnTriggered() override
    {
        g_log.push_back(m_strName + "@" + std::to_string(ITimeLine::Now()));
        // With m_cReschedules = 1 the first trigger schedules again and the second finds 0 and
        // stops. Scheduling from here works because the probe has already left its list when it is
        // called.
        if (m_cReschedules-- > 0)
            AddToTimeLine(m_ticksReschedule);
    }
    void OnTimeLineDestroyed() override { g_log.push_back(m_strName + " cleared"); }
    void OnSaveTimeLine(Base::COutStream& out) override { out.PutAnsiString(Base::CAnsiString(m_strName.c_str())); }

private:
    std::string m_strName;
    int m_cReschedules;
    int m_ticksReschedule;
};

class TimeLineTest : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        g_log.clear();
    }
};

} // namespace

// New entries go to the head of a slot. C, added last, fires first, puts itself back at the head
// with a delay of 0 and fires again before B and A.
TEST_F(TimeLineTest, SameTickFiresLastScheduledFirstAndZeroTickRescheduleRunsBeforeOlderEntries)
{
    CProbe a("A"), b("B"), c("C", 1, 0);
    a.AddToTimeLine(2);
    b.AddToTimeLine(2);
    c.AddToTimeLine(2);
    Advance(3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"C@2", "C@2", "B@2", "A@2"}));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(TimeLineTest, WheelAndDistantListBoundaries)
{
    struct SCase
    {
        int ticksNowAtSchedule;
        int ticks;
    };
    // 3999 stays in the wheel, 4000 goes to the distant list; 10000 from tick 100 enters the
    // wheel at tick 8000.
    for (SCase c : {SCase{0, 3999}, SCase{0, 4000}, SCase{100, 10000}, SCase{3999, 4001}})
    {
        // The cases due at ticks 4000 and 8000 fall on the first tick of a round, so the event has
        // to move into the wheel and fire within that same tick.
        Advance(c.ticksNowAtSchedule);
        CProbe p("P");
        p.AddToTimeLine(c.ticks);
        EXPECT_EQ(p.GetTicksUntilTriggered(), c.ticks);
        int tickDue = c.ticksNowAtSchedule + c.ticks;
        Advance(tickDue - Now());
        EXPECT_TRUE(g_log.empty()) << c.ticks;
        EXPECT_EQ(p.GetTicksUntilTriggered(), 0);
        Advance(1);
        EXPECT_EQ(g_log, (std::vector<std::string>{"P@" + std::to_string(tickDue)})) << c.ticks;
        // p is still in scope here but has fired, so the old time line goes away without it.
        TearDown(); // a fresh time line for the next case
        SetUp();
    }
}

TEST_F(TimeLineTest, FarEventMovesIntoTheWheelAtTheStartOfItsLastRound)
{
    CProbe far("Far"), near("Near");
    Advance(100);
    far.AddToTimeLine(10000);
    Advance(7999 - Now());
    // 2101 ticks ahead is less than 4000, so Near goes straight into slot 10100 - 2 * 4000 = 2100.
    near.AddToTimeLine(10100 - Now()); // lands in the wheel slot of tick 10100
    Base::TLinkedList<ITriggerable>* pDistant = far.GetContainer();
    EXPECT_NE(pDistant, near.GetContainer());
    Advance(1); // tick 8000 begins a round: the far event joins its slot
    EXPECT_EQ(far.GetContainer(), near.GetContainer());
    Advance(10101 - Now());
    // Moved in after Near was scheduled, so it sits at the head and fires first.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Far@10100", "Near@10100"}));
}

TEST_F(TimeLineTest, TickMinusOneIsSkipped)
{
    ITimeLine::s_ticksNow = -2;
    Advance(1);
    EXPECT_EQ(Now(), 0);
}

TEST_F(TimeLineTest, TicksUntilTriggered)
{
    CProbe p("P");
    // -1 means not scheduled, while 0 means due in the current tick.
    EXPECT_EQ(p.GetTicksUntilTriggered(), -1);
    p.AddToTimeLine(0);
    EXPECT_EQ(p.GetTicksUntilTriggered(), 0);
    p.RemoveFromTimeLine();
    EXPECT_EQ(p.GetTicksUntilTriggered(), -1);
    EXPECT_FALSE(p.IsInTimeLine());
}

TEST_F(TimeLineTest, SchedulingTwiceAssertsAndThrowsTheListError)
{
    CProbe p("P");
    p.AddToTimeLine(5);
    try
    {
        p.AddToTimeLine(6);
        FAIL() << "no error";
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(Base::CString(e.GetMessage()), Base::CString(u"TLinkedList Add failed, see code comments for details."));
    }
    EXPECT_TRUE(m_asserts.Saw("pTriggerable->GetContainer() == NULL"));
    EXPECT_EQ(p.GetTicksUntilTriggered(), 5); // the first schedule stands
}

TEST_F(TimeLineTest, SchedulingOutsideTheGameLoopAssertsUnlessDebugMode)
{
    CProbe p("P"), q("Q");
    // The flag is lowered and raised like a counter, which returns it to the fixture's value for
    // the tests that follow.
    --g_bInGameLoop;
    p.AddToTimeLine(1);
    EXPECT_TRUE(m_asserts.Saw("Game::g_bInGameLoop || g_bDebugMode"));
    m_asserts.Clear();
    g_bDebugMode = true;
    q.AddToTimeLine(1);
    g_bDebugMode = false;
    ++g_bInGameLoop;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(TimeLineTest, ClearTellsEveryScheduledObjectAndStopsTheClock)
{
    CProbe a("A"), b("B"), far("Far");
    a.AddToTimeLine(1);
    b.AddToTimeLine(3998);
    far.AddToTimeLine(50000);
    g_pTimeLine->Clear();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A cleared", "B cleared", "Far cleared"}));
    EXPECT_FALSE(a.IsInTimeLine() || b.IsInTimeLine() || far.IsInTimeLine());
    EXPECT_EQ(Now(), INFINITE_TICKS);
    // Clear leaves the clock at INFINITE_TICKS, so it is started again before the fixture's
    // TearDown.
    g_pTimeLine->Reset();
}

// The probes are scheduled in the reverse of the expected order, so the saved order has to come
// from the walk: slot 3995, round to slot 10, then the distant list.
TEST_F(TimeLineTest, SaveTriggerablesWalksFromTheCurrentSlotRoundTheWheelThenTheDistantList)
{
    Advance(3990);
    CProbe early("Early"), late("Late"), far("Far");
    far.AddToTimeLine(5000);
    late.AddToTimeLine(20);  // slot 10, after wrapping
    early.AddToTimeLine(5);  // slot 3995
    Base::COutBuffer out;
    g_pTimeLine->SaveTriggerables(out);
    Base::CInBuffer in(out);
    EXPECT_EQ(in.GetAnsiString(), Base::CAnsiString("Early"));
    EXPECT_EQ(in.GetAnsiString(), Base::CAnsiString("Late"));
    EXPECT_EQ(in.GetAnsiString(), Base::CAnsiString("Far"));
}

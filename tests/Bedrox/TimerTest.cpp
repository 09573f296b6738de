/*
 * Checks CTimer's name rules, its place in the global timer table, its sample arithmetic and its
 * integrity check. Failed assertions are diverted into one shared list of expression texts, which
 * the tests compare exactly. SRecordAssertions clears that list and swaps the global handler for
 * its lifetime, so it has to be alive before the code expected to assert runs.
 */
#include "Bedrox/Timer.h"

#include "base/Hash.h"
#include "outside/Base/Assert.h"
#include "outside/Base/BedroxSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bedrox::CTimer;

namespace
{

std::vector<std::string> s_aAssertions;

bool RecordAssertion(const char* pszExpression, const char*, int)
{
    s_aAssertions.push_back(pszExpression);
    return false;
}

struct SRecordAssertions
{
    // Initialised before the constructor body runs, so the previous handler is saved before it is
    // replaced.
    Base::PFN_ASSERT_HANDLER pfnOld = Base::g_pAssertHandler;
    SRecordAssertions()
    {
        s_aAssertions.clear();
        Base::g_pAssertHandler = &RecordAssertion;
    }
    ~SRecordAssertions() { Base::g_pAssertHandler = pfnOld; }
};

bool InTable(CTimer& timer)
{
    return CTimer::GetAllTimers().Find(&timer);
}

} // namespace

TEST(Timer, NamesAreCheckedAndCut)
{
    SRecordAssertions record;
    CTimer shortName(u"ab");
    EXPECT_EQ(s_aAssertions, std::vector<std::string>{"wcslen(m_szName) >= 3"});
    // 70 characters are cut to 63 silently: the assertion count stays at the one from "ab".
    std::u16string strLong(70, u'x');
    CTimer longName(strLong.c_str());
    EXPECT_EQ(std::u16string(longName.GetName()), std::u16string(63, u'x'));
    EXPECT_EQ(s_aAssertions.size(), 1u);
}

TEST(Timer, JoinsTheTableAtItsFirstStartAndLeavesItWhenDestroyed)
{
    // Counts are compared with this value, since the table is global and may already hold other
    // timers.
    int cBefore = CTimer::GetAllTimers().Count();
    {
        CTimer never(u"Never Started");
        EXPECT_EQ(never.CountSamples(), -1);
        EXPECT_FALSE(InTable(never));
    }
    EXPECT_EQ(CTimer::GetAllTimers().Count(), cBefore);
    {
        CTimer timer(u"Network Module");
        timer.Start();
        EXPECT_TRUE(InTable(timer));
        EXPECT_EQ(timer.CountSamples(), 0);
        // A sample is counted at Stop: one Start gives 0, two finished pairs give 2.
        timer.Stop();
        timer.Start();
        timer.Stop();
        EXPECT_EQ(timer.CountSamples(), 2);
        EXPECT_EQ(CTimer::GetAllTimers().Count(), cBefore + 1);
    }
    EXPECT_EQ(CTimer::GetAllTimers().Count(), cBefore);
}

TEST(Timer, AverageIsTheTotalOverTheSamples)
{
    CTimer timer(u"GFX Module");
    timer.Start();
    // No samples yet: minus one second means no data.
    EXPECT_EQ(timer.GetAverage().GetCount(), int64_t(-Base::CPerfTime::GetFrequency()));
    timer.Stop();
    for (int i = 0; i < 2; ++i)
    {
        timer.Start();
        timer.Stop();
    }
    EXPECT_EQ(timer.CountSamples(), 3);
    EXPECT_EQ(timer.GetAverage().GetCount(), timer.GetTotalTime().GetCount() / 3);
    timer.Reset();
    EXPECT_EQ(timer.CountSamples(), 0);
    EXPECT_EQ(timer.GetTotalTime().GetCount(), 0);
}

TEST(Timer, CorruptedTimerIsReportedThreeTimes)
{
    CTimer timer(u"Corrupted");
    timer.Start();
    // Overwriting the first character empties the name, which is the damage VerifyTimers has to
    // notice.
    const_cast<char16_t*>(timer.GetName())[0] = 0;
    SRecordAssertions record;
    Base::g_psinkBedrox->VerifyTimers(u"check"); // Base reaches the check through the sink
    EXPECT_EQ(s_aAssertions, std::vector<std::string>(3, "!\"VerifyIntegrity()\""));
}

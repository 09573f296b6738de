#include "outside/Base/PerfTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <sched.h>

namespace
{

using TClock = std::chrono::steady_clock;

// The thread is moved to each processor it may run on in turn, and the count read on each.
TEST(PerfTime, CountsOnlyGrowAsTheThreadMovesAcrossProcessors)
{
    cpu_set_t setAllowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(setAllowed), &setAllowed), 0);
    int64_t nLast = Base::CPerfTime::Now().GetCount();
    for (int nRound = 0; nRound < 3; ++nRound)
        for (int iCpu = 0; iCpu < CPU_SETSIZE; ++iCpu)
        {
            if (!CPU_ISSET(iCpu, &setAllowed))
                continue;
            cpu_set_t setOne;
            CPU_ZERO(&setOne);
            CPU_SET(iCpu, &setOne);
            if (sched_setaffinity(0, sizeof(setOne), &setOne) != 0)
                continue;
            const int64_t nNow = Base::CPerfTime::Now().GetCount();
            EXPECT_GE(nNow, nLast) << "on processor " << iCpu;
            nLast = nNow;
        }
    sched_setaffinity(0, sizeof(setAllowed), &setAllowed);
}

// A span timed by the counter and its frequency is the span the steady clock sees. A busy host may
// stop the thread between the two clocks' readings, so a few tries are allowed.
TEST(PerfTime, ASpanInCountsOverTheFrequencyIsTheSteadyClocksSpan)
{
    double fWorstRatio = 0.0;
    for (int nTry = 0; nTry < 5; ++nTry)
    {
        const TClock::time_point start = TClock::now();
        const Base::CPerfTime t0 = Base::CPerfTime::Now();
        while (TClock::now() - start < std::chrono::milliseconds(30))
        {
        }
        const Base::CPerfTime t1 = Base::CPerfTime::Now();
        const double fSteady = std::chrono::duration<double>(TClock::now() - start).count();
        const double fRatio = (t1 - t0).ToSeconds() / fSteady;
        if (std::fabs(fRatio - 1.0) < 0.01)
            return;
        fWorstRatio = fRatio;
    }
    ADD_FAILURE() << "the counter's span over the steady clock's: " << fWorstRatio;
}

} // namespace

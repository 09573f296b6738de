#include "Main/Main.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct SPass
{
    uint32_t msElapsed;
    int nSpeed;
    bool bGameOver;
    int cTicksExpected;
};

struct SLoopCase
{
    const char* pszName;
    uint32_t msStepLimit;
    std::vector<SPass> aPasses;
};

const SLoopCase c_aCases[] = {
    {"fractions carry over",
     c_msStepLimit,
     {{15, 100, false, 1}, {5, 100, false, 1}, {4, 100, false, 0}, {6, 100, false, 1}}},
    {"speed factor scales",
     c_msStepLimit,
     {{1000, 10, false, 10}, {1000, 250, false, 250}, {7, 1000, false, 7}}},
    {"the limit still counts", c_msStepLimit, {{4000, 100, false, 400}}},
    {"past the limit counts nothing", c_msStepLimit, {{4001, 100, false, 0}, {10, 100, false, 1}}},
    {"debug limit", c_msStepLimitDebug, {{2000, 100, false, 200}, {2001, 100, false, 0}}},
    {"no ticks while the game is over, and none saved",
     c_msStepLimit,
     {{1000, 100, true, 0}, {1000, 100, true, 0}, {10, 100, false, 1}}},
    {"part of a tick during game over is kept", c_msStepLimit, {{5, 100, true, 0}, {5, 100, false, 1}}},
};

} // namespace

TEST(TickAccumulatorTest, PassesYieldTheirTicks)
{
    for (const SLoopCase& test : c_aCases)
    {
        CTickAccumulator accumulator(test.msStepLimit);
        for (size_t i = 0; i < test.aPasses.size(); ++i)
        {
            const SPass& pass = test.aPasses[i];
            EXPECT_EQ(accumulator.Advance(pass.msElapsed, pass.nSpeed, pass.bGameOver), pass.cTicksExpected)
                << test.pszName << ", pass " << i;
        }
    }
}

// A long game at top speed: the sum would pass 2^32 after about 12 hours; the ticks stay exact.
TEST(TickAccumulatorTest, DaysOfPlayKeepEveryTick)
{
    CTickAccumulator accumulator(c_msStepLimit);
    int64_t cTicks = 0;
    const int cPasses = 3 * 24 * 3600 * 1000 / 17; // three days of 17 ms passes
    for (int i = 0; i < cPasses; ++i)
        cTicks += accumulator.Advance(17, 100, false);
    EXPECT_EQ(cTicks, int64_t(cPasses) * 17 * 100 / 1000);
}

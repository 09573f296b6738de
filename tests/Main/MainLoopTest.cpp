#include "Main/Main.h"
#include "outside/GFX/GFX.h"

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

namespace
{

struct SFrame
{
    uint32_t msElapsed;
    int cTicksExpected;
    uint32_t msWaitExpected;
};

struct SPlanCase
{
    const char* pszName;
    int nSpeed;
    bool bRunning;
    std::vector<SFrame> aFrames;
};

const SPlanCase c_aPlanCases[] = {
    // Normal speed: a tick every 10 ms, and the loop sleeps until the next one is due.
    {"normal speed waits for the next tick", 100, true, {{0, 0, 10}, {10, 1, 10}, {4, 0, 6}, {6, 1, 10}, {25, 2, 5}}},
    {"a slow game still serves the window", 1, true, {{0, 0, 10}, {990, 0, 10}, {10, 1, 10}}},
    {"a fast game waits at least a millisecond", 1000, true, {{0, 0, 1}, {3, 3, 1}}},
    {"the fastest finite speed", 100000, true, {{1, 100, 1}, {2, 200, 1}}},
    {"unlimited runs a frame of ticks back to back", GFX::c_nUnlimitedGameSpeed, true, {{0, 100, 0}, {500, 100, 0}}},
    {"unlimited before the launch hands out ticks and waits", GFX::c_nUnlimitedGameSpeed, false, {{0, 100, 10}}},
};

} // namespace

TEST(FramePlanTest, EachFrameRunsTheDueTicksAndWaitsForTheNext)
{
    for (const SPlanCase& test : c_aPlanCases)
    {
        CTickAccumulator accumulator(c_msStepLimit);
        for (size_t i = 0; i < test.aFrames.size(); ++i)
        {
            const SFrame& frame = test.aFrames[i];
            SFramePlan plan = PlanFrame(accumulator, frame.msElapsed, test.nSpeed, test.bRunning, false);
            EXPECT_EQ(plan.cTicks, frame.cTicksExpected) << test.pszName << ", frame " << i;
            EXPECT_EQ(plan.msWait, frame.msWaitExpected) << test.pszName << ", frame " << i;
        }
    }
}

// The frame that launches a game at an unlimited speed goes on to the next at once; a game that
// does not run after the frame (not launched, over, held) keeps the planned wait.
TEST(FramePlanTest, AGameLaunchedAtUnlimitedSpeedRunsOnWithoutAWait)
{
    CTickAccumulator accumulator(c_msStepLimit);
    const SFramePlan before = PlanFrame(accumulator, 0, GFX::c_nUnlimitedGameSpeed, false, false);
    ASSERT_GT(before.msWait, 0u);
    EXPECT_EQ(WaitAfterFrame(before, GFX::c_nUnlimitedGameSpeed, true), 0u);
    EXPECT_EQ(WaitAfterFrame(before, GFX::c_nUnlimitedGameSpeed, false), before.msWait);
    // At a finite speed the wait is the time to the next tick, whether or not the game runs.
    const SFramePlan normal = PlanFrame(accumulator, 0, 100, false, false);
    EXPECT_EQ(WaitAfterFrame(normal, 100, true), normal.msWait);
}

// After the game is over no ticks run, and the loop still sleeps between frames.
TEST(FramePlanTest, AGameOverRunsNoTicksAndDoesNotSpin)
{
    CTickAccumulator accumulator(c_msStepLimit);
    SFramePlan plan = PlanFrame(accumulator, 1000, 100, false, true);
    EXPECT_EQ(plan.cTicks, 0);
    EXPECT_GT(plan.msWait, 0u);
    plan = PlanFrame(accumulator, 1000, GFX::c_nUnlimitedGameSpeed, false, true);
    EXPECT_EQ(plan.cTicks, 0);
    EXPECT_GT(plan.msWait, 0u);
}

/*
 * Pins the float-to-int conversions and Max at their awkward inputs: halves, values just past a
 * whole number, NaN, numbers beyond int, and signed zeros.
 */
#include "base/MathUtil.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

TEST(MathUtil, Rounding)
{
    struct SCase
    {
        float x;
        int nRound;
        int nCeil;
    };
    // Halves round up, towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. 0.49999997f
    // gives 1 because adding 0.5 in float already yields 1.0.
    const SCase cases[] = {
        {0.49999997f, 1, 1}, {-0.5f, 0, 0},   {2.5f, 3, 3}, {-2.5f, -2, -2},
        {2.000001f, 2, 3},   {-1.4f, -1, -1}, {0.0f, 0, 0}, {1e9f, 1000000000, 1000000000},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(Base::RoundToInt(c.x), c.nRound) << c.x;
        EXPECT_EQ(Base::CeilToInt(c.x), c.nCeil) << c.x;
    }
    // The sum rounds up in double arithmetic too.
    EXPECT_EQ(Base::RoundToInt_Double(0.49999999999999994), 1);
    EXPECT_EQ(Base::RoundToInt_Double(-2.5), -2);
    EXPECT_EQ(Base::CeilToInt(2.0000001), 3);
    EXPECT_EQ(Base::Ceil(1.25f), 2.0f);
}

TEST(MathUtil, NanAssertsAndConvertsAsTheProcessor)
{
    CAssertRecorder recorder;
    float fNan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Base::RoundToInt(fNan), INT_MIN);
    EXPECT_EQ(Base::CeilToInt(double(fNan)), INT_MIN);
    EXPECT_EQ(Base::CeilToInt(3e9f), INT_MIN);
    // Three conversions leave two asserts: 3e9f is a number, merely too large for int, so it
    // yields INT_MIN silently.
    EXPECT_EQ(recorder.Expressions(), (std::vector<std::string>{"!_isnan((double)x)", "!_isnan(x)"}));
    EXPECT_EQ(recorder.All()[0].strFile, "src/base/MathUtil.h");
}

TEST(MathUtil, MaxKeepsFirstUnlessSecondIsGreater)
{
    EXPECT_EQ(Base::Max(1, 2), 2);
    EXPECT_EQ(Base::Max(3, 2), 3);
    float fNan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Base::Max(fNan, 1.0f)));
    // Comparisons with NaN are false, so the first argument stays, whichever side NaN is on.
    EXPECT_EQ(Base::Max(1.0f, fNan), 1.0f);
    EXPECT_TRUE(std::signbit(Base::Max(-0.0f, 0.0f)));
}

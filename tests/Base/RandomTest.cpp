/*
 * Pins the random number generator to exact outputs and then checks its ranges, its statistics and
 * its state handling. One group compares results bit for bit with raw 32-bit draws, because
 * generators with equal seeds must stay in step. The other runs many draws from fixed seeds, so
 * its loose bounds give the same verdict on each run. The order of calls matters throughout, since
 * a draw moves the state on.
 */
#include "outside/Base/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Base::CRandomNumberGenerator;

// The published PCG32 reference sequence for seed 42, stream 54: proves the engine is PCG32
// exactly, which replays and generated maps depend on.
TEST(Random, MatchesPcg32ReferenceSequence)
{
    CRandomNumberGenerator rng;
    rng.SetSeed(42, 54);
    const uint32_t aExpected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t nExpected : aExpected)
        EXPECT_EQ(rng.Next(), nExpected);
}

// The derived forms pinned to the first raw outputs of seed 1, so a change of any formula shows.
TEST(Random, DerivedFormsFollowTheirFormulas)
{
    // Records the raw outputs that a second generator with the same seed will use up. The indices
    // into aRaw below therefore follow the order of the calls on rng; moving one call shifts the
    // rest.
    CRandomNumberGenerator raw(1);
    std::vector<uint32_t> aRaw;
    for (int i = 0; i < 40; ++i)
        aRaw.push_back(raw.Next());

    CRandomNumberGenerator rng(1);
    // Multiplying by the bound and keeping the high 32 bits scales the draw into 0 to 999: a raw
    // value of 0x80000000 gives 500.
    EXPECT_EQ(rng.Random(1000), int((uint64_t(aRaw[0]) * 1000) >> 32));
    // The top 24 bits fit a float exactly, so the fraction stays below 1 without rounding up.
    EXPECT_EQ(rng.Random(7.5f), float(aRaw[1] >> 8) * (1.0f / 16777216.0f) * 7.5f);
    EXPECT_EQ(rng.RandomUniform(), float(aRaw[2] >> 8) * (1.0f / 16777216.0f));

    // Six outputs give twelve 16-bit halves. Their scaled sum averages close to 6 with a variance
    // of about 1, so taking off 6 centres it on zero.
    uint64_t nSum = 0;
    for (int i = 3; i < 9; ++i)
        nSum += (aRaw[i] & 0xFFFF) + (aRaw[i] >> 16);
    EXPECT_EQ(rng.RandomNormal(), float(double(nSum) / 65536.0 - 6.0));

    // Three 24-bit draws add up to less than 3 * 2^24, which keeps the result below 41. A sum in
    // the middle, 1.5 * 2^24, gives 20.
    const uint64_t nThree = (aRaw[9] >> 8) + (aRaw[10] >> 8) + (aRaw[11] >> 8);
    EXPECT_EQ(rng.RandomNormal(41), int(nThree * 41 / (3ULL << 24)));
    const double t = double((aRaw[12] >> 8) + (aRaw[13] >> 8) + (aRaw[14] >> 8)) / double(3ULL << 24);
    // Swaps the halves of the bell, so its middle lands at the ends: t = 0.49 gives 0.98, while t
    // = 0.5 gives -1.
    EXPECT_EQ(rng.RandomNormal_Inverted(), float(t < 0.5 ? 2 * t : 2 * t - 2));
    // Proves that the calls above used exactly fifteen outputs, 0 to 14.
    EXPECT_EQ(rng.Next(), aRaw[15]);
}

TEST(Random, NonPositiveBoundsGiveZeroWithoutDrawing)
{
    CRandomNumberGenerator rng(5), reference(5);
    EXPECT_EQ(rng.Random(0), 0);
    EXPECT_EQ(rng.Random(-3), 0);
    EXPECT_EQ(rng.RandomNormal(0), 0);
    // The reference has not drawn anything, so equality shows that the refused bounds left the
    // state alone.
    EXPECT_TRUE(rng == reference);
}

TEST(Random, DrawsStayInTheirRanges)
{
    CRandomNumberGenerator rng(12345);
    for (int i = 0; i < 20000; ++i)
    {
        const int n = rng.Random(3);
        ASSERT_TRUE(n >= 0 && n < 3);
        const float f = rng.Random(0.4f);
        ASSERT_TRUE(f >= 0.0f && f < 0.4f);
        // Unlike the int form, the float form scales by a negative bound, which gives a range from
        // above -2 up to 0.
        const float fNeg = rng.Random(-2.0f);
        ASSERT_TRUE(fNeg <= 0.0f && fNeg > -2.0f);
        const int nBell = rng.RandomNormal(41);
        ASSERT_TRUE(nBell >= 0 && nBell < 41);
        const float fInv = rng.RandomNormal_Inverted();
        ASSERT_TRUE(fInv >= -1.0f && fInv < 1.0f);
        const float fNormal = rng.RandomNormal();
        ASSERT_TRUE(fNormal >= -6.0f && fNormal < 6.0f);
    }
    // The largest bound reaches its top value without passing it.
    CRandomNumberGenerator top(0);
    int nMax = 0;
    for (int i = 0; i < 1000; ++i)
        nMax = std::max(nMax, top.Random(2));
    EXPECT_EQ(nMax, 1);
}

TEST(Random, DistributionsHaveTheirShape)
{
    CRandomNumberGenerator rng(777);
    const int c = 100000;
    double fSum = 0, fSumSquares = 0, fInvertedAbs = 0;
    int aBuckets[41] = {};
    for (int i = 0; i < c; ++i)
    {
        const double f = rng.RandomNormal();
        fSum += f;
        fSumSquares += f * f;
        fInvertedAbs += std::fabs(rng.RandomNormal_Inverted());
        ++aBuckets[rng.RandomNormal(41)];
    }
    // With 100000 samples the standard error of the mean is about 0.003, so 0.02 leaves ample
    // room.
    EXPECT_NEAR(fSum / c, 0.0, 0.02);
    EXPECT_NEAR(fSumSquares / c, 1.0, 0.03);
    EXPECT_GT(fInvertedAbs / c, 0.6); // mass lies toward the ends, unlike a uniform draw (0.5)
    // Bucket 20 is the middle of 41, and 5 and 35 lie 15 to either side, so both tails are
    // checked.
    EXPECT_GT(aBuckets[20], 4 * aBuckets[5]);
    EXPECT_GT(aBuckets[20], 4 * aBuckets[35]);
}

TEST(Random, StateRestoreResumesTheSequence)
{
    CRandomNumberGenerator rng(99);
    rng.Random(10);
    // Taken after one draw, so the state is not that of a fresh seed, and before Next(), whose
    // result the restored generator must repeat.
    const CRandomNumberGenerator::SState state = rng.GetState();
    const uint32_t nNext = rng.Next();

    CRandomNumberGenerator other(3);
    other.SetState(state);
    EXPECT_EQ(other.Next(), nNext);

    CRandomNumberGenerator a(7), b(7), c(8);
    EXPECT_EQ(a.Next(), b.Next());
    EXPECT_NE(CRandomNumberGenerator(7).Next(), c.Next());
}

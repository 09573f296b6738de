/*
 * Checks the plane vectors, the angles in SDir2D and the tile directions, and that the three agree
 * when one is turned into another. Angles are in radians and y grows towards the south, so the
 * angle pi/2, the step (0, 1) and TD_SOUTH mean the same. Results that come from trigonometry are
 * mostly compared with a small tolerance, steps and direction numbers exactly.
 */
#include "outside/Base/Direction.h"
#include "outside/Base/Random.h"
#include "outside/Base/Vector2D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Base;

TEST(Vector2D, DefaultsToOriginAndComputes)
{
    constexpr TVector2D<int> p;
    static_assert(p.x == 0 && p.y == 0);
    EXPECT_EQ(TVector2D<int>(3, -2) + TVector2D<int>(1, 5), TVector2D<int>(4, 3));
    EXPECT_EQ(TVector2D<int>(3, -2).LengthSquared(), 13);
    EXPECT_FLOAT_EQ(CVector2D(3.0f, 4.0f).Length(), 5.0f);
}

TEST(Vector2D, SafeNormalizeLeavesZeroVectorsAtZero)
{
    CVector2D v(3.0f, 4.0f);
    EXPECT_TRUE(v.SafeNormalize());
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    // NaN and infinite parts are refused like the zero vector, and the vector is set to zero, so a
    // failed call leaves no unusable numbers.
    for (CVector2D bad : {CVector2D(0.0f, 0.0f), CVector2D(NAN, 1.0f), CVector2D(INFINITY, 0.0f)})
    {
        EXPECT_FALSE(bad.SafeNormalize());
        EXPECT_EQ(bad, CVector2D(0.0f, 0.0f));
    }
}

TEST(Vector2D, RandomFormsAreBoundedAndReproducible)
{
    CRandomNumberGenerator rng(4), again(4);
    for (int i = 0; i < 2000; ++i)
    {
        const CVector2D d = CVector2D::RandomDirection(rng);
        ASSERT_NEAR(d.Length(), 1.0f, 1e-6f);
        const CVector2D p = CVector2D::RandomPosition(3.5f, rng);
        ASSERT_LE(p.Length(), 3.5f + 1e-5f);
        const CVector2D n = CVector2D::RandomNormalPosition(2.0f, rng);
        // The limit is 6 times the argument, 2.0 here, and holds for each axis on its own, not for
        // the length.
        ASSERT_TRUE(std::fabs(n.x) <= 12.0f && std::fabs(n.y) <= 12.0f);

        // Each draw moves its generator on, so the second one must make the same calls in the same
        // order to match.
        ASSERT_EQ(CVector2D::RandomDirection(again), d);
        ASSERT_EQ(CVector2D::RandomPosition(3.5f, again), p);
        ASSERT_EQ(CVector2D::RandomNormalPosition(2.0f, again), n);
    }
}

TEST(Dir2D, LimitsWrapAngles)
{
    struct SCase
    {
        float fIn, f2Pi, fPi;
    } aCases[] = {
        {0.0f, 0.0f, 0.0f},     {-c_fPi / 2, 1.5f * c_fPi, -c_fPi / 2},         {3.0f * c_fPi, c_fPi, c_fPi},
        {c_fTwoPi, 0.0f, 0.0f}, {-c_fTwoPi * 5 - 1.0f, c_fTwoPi - 1.0f, -1.0f},
    };
    for (const SCase& c : aCases)
    {
        SDir2D a(c.fIn), b(c.fIn);
        EXPECT_NEAR(float(a.Ensure2PiLimit()), c.f2Pi, 1e-5f) << c.fIn;
        EXPECT_GE(float(a), 0.0f);
        EXPECT_LT(float(a), c_fTwoPi);
        EXPECT_NEAR(float(b.EnsurePiLimit()), c.fPi, 1e-5f) << c.fIn;
    }
    // A tiny negative angle must not round up to 2pi itself.
    SDir2D tiny(-1e-9f);
    // Floats near 2pi lie about 5e-7 apart, so plainly adding 2pi to -1e-9 would give 2pi and
    // break the strict bound.
    EXPECT_LT(float(tiny.Ensure2PiLimit()), c_fTwoPi);
}

TEST(Dir2D, NearnessWrapsAroundAndVectorsMatch)
{
    // The two angles are 0.2 apart across zero, although their plain difference is about 6.08.
    EXPECT_TRUE(SDir2D(0.1f).IsNear(SDir2D(c_fTwoPi - 0.1f), 0.25f));
    EXPECT_FALSE(SDir2D(0.0f).IsNear(SDir2D(c_fPi / 2), c_fPi / 8));
    EXPECT_TRUE(SDir2D(-c_fPi / 2).IsNear(SDir2D(1.5f * c_fPi), 1e-5f));

    const CVector2D v = SDir2D(c_fPi / 2).Vector2D();
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(float(SDir2D(CVector2D(-1.0f, 0.0f))), c_fPi, 1e-6f);
    EXPECT_EQ(float(SDir2D(CVector2D(0.0f, 0.0f))), 0.0f);
}

TEST(TileDir, StepsAnglesAndOffsetsAgree)
{
    for (int n = 0; n < CTileDir::TD_COUNT; ++n)
    {
        const CTileDir td = CTileDir::FromInt(n);
        ASSERT_TRUE(td.IsDirection());
        EXPECT_EQ(CTileDir(td.GetStep()).ToInt(), n);
        EXPECT_EQ(CTileDir(td.GetDir2D()).ToInt(), n);
        EXPECT_EQ(CTileDir(td.GetDir2D() + c_fPi).ToInt(), td.Opposite().ToInt());
        EXPECT_EQ(td.GetStep() + td.Opposite().GetStep(), TVector2D<int>(0, 0));
    }
    EXPECT_EQ(CTileDir(TVector2D<int>(0, 1)).ToInt(), CTileDir::TD_SOUTH);
    // This step is about 11 degrees off east, so it rounds to east; the next is about 34 degrees
    // off west, past the halfway mark of 22.5, and becomes northwest.
    EXPECT_EQ(CTileDir(TVector2D<int>(5, -1)).ToInt(), CTileDir::TD_EAST);
    EXPECT_EQ(CTileDir(TVector2D<int>(-3, -2)).ToInt(), CTileDir::TD_NORTHWEST);
    EXPECT_EQ(CTileDir(SDir2D(-c_fPi / 2)).ToInt(), CTileDir::TD_NORTH);
    EXPECT_EQ(CTileDir(SDir2D(-0.1f)).ToInt(), CTileDir::TD_EAST);
}

TEST(TileDir, CentreAndInvalidValues)
{
    const CTileDir centre(TVector2D<int>(0, 0));
    EXPECT_FALSE(centre.IsDirection());
    EXPECT_TRUE(centre.IsDirectionOrCenter());
    EXPECT_EQ(centre.GetStep(), TVector2D<int>(0, 0));

    for (int n : {-1, 9, 100})
        EXPECT_FALSE(CTileDir::FromInt(n).IsDirectionOrCenter()) << n;
    EXPECT_FALSE(CTileDir().IsDirectionOrCenter());
    // NaN must end as an invalid value, not as some direction or the centre.
    EXPECT_FALSE(CTileDir(SDir2D(NAN)).IsDirectionOrCenter());
}

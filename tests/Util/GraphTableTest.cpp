#include "outside/Util/GraphTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{

Base::TStack<float> Values(std::initializer_list<float> values)
{
    Base::TStack<float> stack;
    for (float f : values)
        stack.Add(f);
    return stack;
}

TEST(GraphTable, CommonSetUpOfAnEmptyTableLeavesOneZeroValue)
{
    Util::CGraphTable2d table;
    table.Set(Values({}), 2.0f, 2.0f);
    ASSERT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.GetValueAt(0), 0.0f);
    EXPECT_EQ(table.GetRange(), 0.0f);
    EXPECT_EQ(table.GetScale(), 0.0f);
    EXPECT_EQ(table.GetValue(5.0f), 0.0f);
}

TEST(GraphTable, InterpolatesBetweenValuesAndClampsAtTheEnds)
{
    Util::CGraphTable2d table;
    table.Set(Values({10.0f, 20.0f, 40.0f}), 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(table.GetScale(), 1.0f);
    struct
    {
        float x;
        float y;
    } const cases[] = {{-3.0f, 10.0f}, {0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f},
                       {1.25f, 25.0f}, {2.0f, 40.0f}, {9.0f, 40.0f}, {NAN, 10.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(table.GetValue(c.x), c.y) << "x = " << c.x;
}

TEST(GraphTable, RangeShorterThanTheValuesStretchesTheScale)
{
    // Three values over 0..1 (as the loader's common set-up over 0..n-2 does): x = 1 is the last value.
    Util::CGraphTable2dEx table;
    table.Set(Values({0.0f, 1.0f, 3.0f}), 0.0f, 1.0f);
    table.OnSetCommon();
    EXPECT_FLOAT_EQ(table.GetScale(), 2.0f);
    EXPECT_FLOAT_EQ(table.GetValue(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(table.GetValue(1.0f), 3.0f);
    EXPECT_EQ(table.GetValueRounded(0.75f), 2);
}

TEST(GraphTable, AreaCacheAccumulatesTheAreaUnderTheCurve)
{
    Util::CGraphTableWithAreaCache table;
    // A constant curve 2.0 over 0..1: the area grows linearly to 2.0.
    table.Set_AreaCache(Values({2.0f, 2.0f}), 0.0f, 1.0f, 0.05f);
    EXPECT_NEAR(table.GetTotalArea(), 2.0f, 1e-5f);
    EXPECT_NEAR(table.GetArea_ForUserDataPart(0.5f), 1.0f, 1e-5f);
    EXPECT_EQ(table.GetArea_ForUserDataPart(-1.0f), 0.0f);
    EXPECT_NEAR(table.GetArea_ForUserDataPart(7.0f), 2.0f, 1e-5f);

    // A ramp 0..1 over 0..1: the area up to x is x^2 / 2 (exact at the samples).
    table.Set_AreaCache(Values({0.0f, 1.0f}), 0.0f, 1.0f, 0.1f);
    EXPECT_NEAR(table.GetTotalArea(), 0.5f, 1e-5f);
    EXPECT_NEAR(table.GetArea_ForUserDataPart(0.5f), 0.125f, 1e-5f);
}

TEST(GraphTable, AreaCacheSurvivesUnusableSteps)
{
    Util::CGraphTableWithAreaCache table;
    for (float fStep : {0.0f, -1.0f, NAN, 1e-30f})
    {
        table.Set_AreaCache(Values({1.0f, 1.0f}), 0.0f, 4.0f, fStep);
        EXPECT_NEAR(table.GetTotalArea(), 4.0f, 1e-3f) << "step " << fStep;
    }
    // An endless or undefined span (a balance copy may carry either) leaves only the first sample.
    for (float fLast : {INFINITY, NAN})
    {
        table.Set_AreaCache(Values({1.0f, 1.0f}), 0.0f, fLast, 0.5f);
        EXPECT_EQ(table.GetArea_ForUserDataPart(1.0f), 0.0f) << "last " << fLast;
    }
}

} // namespace

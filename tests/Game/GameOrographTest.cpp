/*
 * Pins two pieces of map geometry: the split of a map into equal start sections, and the choice of
 * the nearest position when several are equally far away.
 */
#include "Game/GameOrograph.h"

#include <gtest/gtest.h>

using namespace Game;

TEST(GameOrographTest, StartSectionGeometry)
{
    struct SCase
    {
        float fSide;
        int cPlayers;
        float fMinSide;
        int cPerSide;
        float fSize;
    };
    const SCase aCases[] = {
        {256.0f, 4, 42.0f, 2, 128.0f},
        {128.0f, 8, 42.0f, 3, 128.0f / 3.0f},
        // Eight players on 64 tiles with a side of at least 42 would share 4 sections: refined.
        {64.0f, 8, 42.0f, 3, 64.0f / 3.0f},
        {96.0f, 1, 42.0f, 1, 96.0f},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.fSide * 100 + float(c.cPlayers));
        const SStartSections s = CalcStartSections(c.fSide, c.fSide, c.cPlayers, c.fMinSide);
        EXPECT_EQ(s.cPerSide, c.cPerSide);
        EXPECT_FLOAT_EQ(s.fSize, c.fSize);
        EXPECT_GE(s.Count(), c.cPlayers);
    }
    // Sections are numbered along x first: with two 128-wide sections per side, number 1 is the
    // right one of the first row, centred at 192, 64.
    const SStartSections s = CalcStartSections(256.0f, 256.0f, 4, 42.0f);
    EXPECT_EQ(s.GetCentre(1), SPos(192.0f, 64.0f));
    EXPECT_EQ(s.GetCentre(2), SPos(64.0f, 192.0f));
}

TEST(GameOrographTest, NearestPositionTies)
{
    Base::TStack<STilePos> a;
    EXPECT_EQ(FindNearestPosition(a, STilePos(0, 0)), -1);
    a.Add(STilePos(10, 0));
    a.Add(STilePos(0, 10));
    // Both positions lie exactly 10 from the origin, and that distance still counts as near.
    EXPECT_EQ(FindNearestPosition(a, STilePos(0, 0)), 0);
    EXPECT_EQ(FindNearestPositionLastOfEquals(a, STilePos(0, 0)), 1);
    EXPECT_TRUE(IsNearAnyPosition(a, 0, 0, 10.0f));
    EXPECT_FALSE(IsNearAnyPosition(a, 0, 0, 9.9f));
}

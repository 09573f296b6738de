// The trajectory plotter: neighbours, a ridge at and above the line, the two arcs and the caches.
#include "WorldTestSupport.h"

#include "Game/Combat/Trajectory.h"
#include "Game/World/GameTile.h"

#include <gtest/gtest.h>

using namespace Game;

namespace
{

class TrajectoryTest : public WorldTest::CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        m_plotter.ClearTrajectoryCaches();
    }
    // The blocker between two tiles of row 5, or -1.
    int Block(int x0, int x1, bool bHigh = false)
    {
        STileIndex ti;
        m_plotter.FindLineOfFireObstruction(ti, bHigh, Ti(x0, 5), Ti(x1, 5));
        return ti.i;
    }
    CTrajectoryImpl m_plotter;
};

TEST_F(TrajectoryTest, NeighboursNeverBlockWhateverTheirHeights)
{
    Tile(6, 5)->SetAltitude(50.0f);
    Tile(6, 6)->SetAltitude(50.0f);
    STileIndex ti;
    EXPECT_FALSE(m_plotter.FindLineOfFireObstruction(ti, false, Ti(5, 5), Ti(6, 5)));
    EXPECT_FALSE(m_plotter.FindLineOfFireObstruction(ti, false, Ti(5, 5), Ti(6, 6)));
    EXPECT_FALSE(m_plotter.FindLineOfFireObstruction(ti, false, Ti(5, 5), Ti(5, 5)));
    EXPECT_EQ(ti.i, -1);
    EXPECT_EQ(m_plotter.GetCachedCount(false), 0); // answered without a walk
}

TEST_F(TrajectoryTest, ARidgeAtTheLineDoesNotBlockAndAHundredthAboveDoes)
{
    // Flat ground: the low line runs at 0.8 from end to end.
    Tile(7, 5)->SetAltitude(0.8f);
    EXPECT_EQ(Block(5, 9), -1);
    m_plotter.ClearTrajectoryCaches();
    Tile(7, 5)->SetAltitude(0.81f);
    EXPECT_EQ(Block(5, 9), Ti(7, 5).i);
}

TEST_F(TrajectoryTest, TheHighArcClearsWhatTheLowOneCannot)
{
    // The high line starts at 3.5 and falls by (3.5 - 0.8) / 4 a step: 2.15 over x = 7.
    Tile(7, 5)->SetAltitude(2.0f);
    EXPECT_EQ(Block(5, 9, false), Ti(7, 5).i);
    EXPECT_EQ(Block(5, 9, true), -1);
    // A diagonal step counts twice: from (5, 5) to (8, 8) the high line reaches 0.8 in 6 steps.
    Tile(6, 6)->SetAltitude(2.59f);
    STileIndex ti;
    EXPECT_FALSE(m_plotter.FindLineOfFireObstruction(ti, true, Ti(5, 5), Ti(8, 8)));
    Tile(7, 7)->SetAltitude(1.71f);
    m_plotter.ClearTrajectoryCaches();
    EXPECT_TRUE(m_plotter.FindLineOfFireObstruction(ti, true, Ti(5, 5), Ti(8, 8)));
    EXPECT_EQ(ti.i, Ti(7, 7).i);
}

TEST_F(TrajectoryTest, ACachedAnswerStaysUntilTheCachesAreCleared)
{
    EXPECT_EQ(Block(5, 9), -1);
    Tile(7, 5)->SetAltitude(10.0f); // a wall rises
    EXPECT_EQ(Block(5, 9), -1);     // the cache still answers
    EXPECT_EQ(Block(9, 5), Ti(7, 5).i); // the other direction is its own entry
    m_plotter.ClearTrajectoryCaches();
    EXPECT_EQ(Block(5, 9), Ti(7, 5).i);
}

TEST_F(TrajectoryTest, AFullCacheIsEmptiedBeforeTheNextAnswer)
{
    int c = 0;
    for (int y = 0; y < 30 && c < CTrajectoryImpl::c_cCacheEntries; ++y)
        for (int x = 3; x < 30 && c < CTrajectoryImpl::c_cCacheEntries; ++x, ++c)
        {
            STileIndex ti;
            m_plotter.FindLineOfFireObstruction(ti, false, Ti(0, y), Ti(x, y));
        }
    EXPECT_EQ(m_plotter.GetCachedCount(false), CTrajectoryImpl::c_cCacheEntries);
    STileIndex ti;
    m_plotter.FindLineOfFireObstruction(ti, false, Ti(0, 31), Ti(9, 31));
    EXPECT_EQ(m_plotter.GetCachedCount(false), 1);
    EXPECT_EQ(m_plotter.GetCachedCount(true), 0);
}

} // namespace

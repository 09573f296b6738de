#include "../support/PathingGrid.h"

#include "outside/Util/Pathing.h"
#include "outside/Util/TileCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace
{

using Util::STilePos;
using TPath = Base::TStack<Base::TVector2D<int>>;

struct SReleaser
{
    template <class T> void operator()(T* p) const { p->Release(); }
};

class PathingTest : public ::testing::Test
{
protected:
    PathingTest()
        : m_grid(20, 20), m_pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f)),
          m_pPathing(Util::CreatePathing(20 * 20 + 9, m_pCurves.get(), STilePos(20, 20), true))
    {
    }

    Util::SPathingParams Params(STilePos from, STilePos to, float fTolerance = -1.0f, int cLimit = 1792)
    {
        Util::SPathingParams p = SearchParams(m_grid, m_path, from, to);
        p.cSearchLimit = cLimit;
        p.fTolerance = fTolerance;
        return p;
    }

    // Every step of the path joins neighbours (or crosses a warp gate) and avoids blocked tiles.
    void ExpectWalkable(bool bAllowJumps = false)
    {
        for (int i = 0; i < m_path.Count(); ++i)
        {
            EXPECT_FALSE(m_grid.Blocked(m_path[i].x, m_path[i].y)) << i;
            if (i == 0)
                continue;
            const int dx = std::abs(m_path[i].x - m_path[i - 1].x);
            const int dy = std::abs(m_path[i].y - m_path[i - 1].y);
            if (!bAllowJumps)
            {
                EXPECT_TRUE(dx <= 1 && dy <= 1) << i;
            }
        }
    }

    CGridSink m_grid;
    std::unique_ptr<Util::ITileCurves, SReleaser> m_pCurves;
    std::unique_ptr<Util::IPathing, SReleaser> m_pPathing;
    TPath m_path;
};

TEST_F(PathingTest, OpenGroundGivesStraightPathFromDestinationToStart)
{
    Util::SPathingParams p = Params({2, 5}, {9, 5});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bSuccess);
    EXPECT_TRUE(p.bIdealDest);
    ASSERT_EQ(m_path.Count(), 8);
    EXPECT_EQ(m_path[0], STilePos(9, 5));
    EXPECT_EQ(m_path.GetLast(), STilePos(2, 5));
    for (int i = 0; i < m_path.Count(); ++i)
        EXPECT_EQ(m_path[i].y, 5);
    EXPECT_GT(p.nSearchCost, 0);
    EXPECT_EQ(m_grid.m_cBegin, 1);
    EXPECT_EQ(m_grid.m_cEnd, 1);
}

TEST_F(PathingTest, WallIsPassedThroughItsGapWithoutCuttingCorners)
{
    for (int y = 0; y < 20; ++y)
        if (y != 15)
            m_grid.Block(10, y);
    Util::SPathingParams p = Params({5, 5}, {15, 5});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    ExpectWalkable();
    bool bGap = false;
    for (int i = 0; i < m_path.Count(); ++i)
        bGap |= m_path[i] == STilePos(10, 15);
    EXPECT_TRUE(bGap);
    // No diagonal squeezes between two blocked orthogonal tiles.
    for (int i = 1; i < m_path.Count(); ++i)
    {
        const STilePos a = m_path[i - 1], b = m_path[i];
        if (a.x != b.x && a.y != b.y)
        {
            EXPECT_FALSE(m_grid.Blocked(a.x, b.y));
            EXPECT_FALSE(m_grid.Blocked(b.x, a.y));
        }
    }
}

TEST_F(PathingTest, UnreachableDestinationLeadsToNearestTileWithinTheLimit)
{
    for (int x = 8; x <= 12; ++x)
        for (int y = 8; y <= 12; ++y)
            if (x == 8 || x == 12 || y == 8 || y == 12)
                m_grid.Block(x, y);
    Util::SPathingParams p = Params({2, 10}, {10, 10});
    m_pPathing->FindPath(p);
    EXPECT_TRUE(p.bSuccess);
    EXPECT_FALSE(p.bIdealDest);
    ASSERT_GT(m_path.Count(), 0);
    EXPECT_EQ(m_path[0], STilePos(7, 10));
    ExpectWalkable();

    // A destination that may be blocked is entered, though no other blocked tile is.
    Util::SPathingParams into = Params({2, 10}, {8, 10});
    into.bDestMayBeBlocked = true;
    m_pPathing->FindPath(into);
    EXPECT_TRUE(into.bIdealDest);
    EXPECT_EQ(m_path[0], STilePos(8, 10));
    EXPECT_EQ(m_path[1], STilePos(7, 10));

    Util::SPathingParams limited = Params({2, 10}, {10, 10}, -1.0f, 10);
    m_pPathing->FindPath(limited);
    EXPECT_EQ(limited.nSearchCost, 10);
    EXPECT_FALSE(limited.bIdealDest);
}

TEST_F(PathingTest, ToleranceEndsTheSearchNearTheDestination)
{
    Util::SPathingParams p = Params({2, 5}, {12, 5}, 3.0f);
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    EXPECT_EQ(m_path[0], STilePos(9, 5));
}

TEST_F(PathingTest, CostMultipliersSteerThePathOntoCheapTiles)
{
    // A slow strip across the direct line and a cheap road around it.
    for (int y = 1; y < 19; ++y)
        m_grid.SetMultiplier(10, y, 20.0f);
    Util::SPathingParams p = Params({5, 5}, {15, 5});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    bool bCrossedSlow = false;
    for (int i = 0; i < m_path.Count(); ++i)
        bCrossedSlow |= m_path[i].x == 10 && m_path[i].y >= 1 && m_path[i].y < 19;
    EXPECT_FALSE(bCrossedSlow);
}

TEST_F(PathingTest, WarpGateShortensThePathWithAJump)
{
    for (int y = 0; y < 20; ++y)
        m_grid.Block(10, y);
    m_grid.LinkWarpGates({8, 5}, {12, 5});
    Util::SPathingParams p = Params({3, 5}, {16, 5});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    ExpectWalkable(true);
    int iJump = -1;
    for (int i = 1; i < m_path.Count(); ++i)
        if (std::abs(m_path[i].x - m_path[i - 1].x) > 1)
            iJump = i;
    ASSERT_NE(iJump, -1);
    EXPECT_EQ(m_path[iJump - 1], STilePos(12, 5));
}

// Two gates beside the start lead to the same far tile: the second, cheaper step takes over the
// entry the first gave it, before any pop.
TEST_F(PathingTest, CheaperGateToAnOpenTileTakesOverItsEntry)
{
    m_grid.LinkWarpGates({4, 5}, {15, 5});
    m_grid.LinkWarpGates({3, 6}, {15, 5});
    m_grid.SetMultiplier(4, 5, 5.0f);
    Util::SPathingParams p = Params({3, 5}, {17, 5});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    const std::vector<STilePos> expected = {{17, 5}, {16, 5}, {15, 5}, {3, 5}};
    ASSERT_EQ(size_t(m_path.Count()), expected.size());
    for (int i = 0; i < m_path.Count(); ++i)
        EXPECT_EQ(m_path[i], expected[size_t(i)]) << i;
}

TEST_F(PathingTest, FloodFindsTheNearestGoalByPathCost)
{
    m_grid.m_goal = [](const STilePos& t, float) { return t == STilePos(4, 4) || t == STilePos(15, 15); };
    Util::SPathingParams p = Params({12, 12}, {-1, -1});
    m_pPathing->FindPath(p);
    ASSERT_TRUE(p.bIdealDest);
    EXPECT_EQ(m_path[0], STilePos(15, 15));

    m_grid.m_goal = [](const STilePos&, float) { return false; };
    Util::SPathingParams none = Params({12, 12}, {-1, -1});
    m_pPathing->FindPath(none);
    EXPECT_FALSE(none.bSuccess);
    EXPECT_EQ(m_path.Count(), 0);
}

// The start direction points back from the start (the facing plus pi): a mover facing east sets
// off east for free and pays four eighth turns to set off west.
TEST_F(PathingTest, FirstStepPaysForTurningAwayFromTheFacing)
{
    std::map<std::pair<int, int>, float> costs;
    m_grid.m_goal = [&](const STilePos& t, float fCost)
    {
        costs.emplace(std::make_pair(t.x, t.y), fCost);
        return false;
    };
    Util::SPathingParams p = Params({10, 10}, {-1, -1});
    p.dirStart = Base::CTileDir(Base::CTileDir::TD_WEST);
    m_pPathing->FindPath(p);
    EXPECT_FLOAT_EQ(1.0f, (costs[{11, 10}]));
    EXPECT_FLOAT_EQ(1.5f, (costs[{10, 11}]));
    EXPECT_FLOAT_EQ(1.5f, (costs[{10, 9}]));
    EXPECT_FLOAT_EQ(2.0f, (costs[{9, 10}]));
}

TEST_F(PathingTest, EdgeCasesOfStartAndMover)
{
    Util::SPathingParams here = Params({4, 4}, {4, 4});
    m_pPathing->FindPath(here);
    EXPECT_TRUE(here.bSuccess);
    EXPECT_TRUE(here.bIdealDest);
    EXPECT_EQ(m_path.Count(), 0);

    Util::SPathingParams still = Params({4, 4}, {8, 4});
    still.kinematics.fTopSpeed = 0.0f;
    m_pPathing->FindPath(still);
    EXPECT_FALSE(still.bSuccess);

    Util::SPathingParams off = Params({-3, 4}, {8, 4});
    m_pPathing->FindPath(off);
    EXPECT_FALSE(off.bSuccess);
    EXPECT_EQ(m_path.Count(), 0);
}

TEST_F(PathingTest, SameSearchGivesSamePathAndCost)
{
    AddObstacles(m_grid, 7);
    Util::SPathingParams a = Params({2, 2}, {17, 17});
    m_pPathing->FindPath(a);
    TPath first = m_path;
    Util::SPathingParams b = Params({2, 2}, {17, 17});
    m_pPathing->FindPath(b);
    EXPECT_EQ(a.nSearchCost, b.nSearchCost);
    ASSERT_EQ(first.Count(), m_path.Count());
    for (int i = 0; i < first.Count(); ++i)
        EXPECT_EQ(first[i], m_path[i]);
}

// The search finds a tile's position from its index by the map's width: on maps of every shape
// (one to three tiles across, where no tile lies two off the edge, far wider than tall, widths
// that no power of two divides) the path from one corner to the other runs tile by tile on the
// map, as short as the octile distance, destination first.
TEST(Pathing, PathsOnMapsOfManyShapesRunTileByTileBetweenTheCorners)
{
    const STilePos aSizes[] = {{1, 40}, {40, 1}, {2, 9}, {3, 7}, {3, 3}, {20, 20}, {37, 11}, {255, 3}, {1000, 2}, {2, 1500}};
    for (const STilePos& size : aSizes)
    {
        CGridSink grid(size.x, size.y);
        std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
        std::unique_ptr<Util::IPathing, SReleaser> pPathing(
            Util::CreatePathing(size.x * size.y + 9, pCurves.get(), size, true));
        TPath path;
        const STilePos from(0, 0), to(size.x - 1, size.y - 1);
        Util::SPathingParams p = SearchParams(grid, path, from, to);
        pPathing->FindPath(p);
        ASSERT_TRUE(p.bIdealDest) << size.x << " x " << size.y;
        ASSERT_EQ(path.Count(), std::max(size.x, size.y)) << size.x << " x " << size.y;
        EXPECT_EQ(path[0], to);
        EXPECT_EQ(path.GetLast(), from);
        for (int i = 1; i < path.Count(); ++i)
        {
            const STilePos step = path[i - 1] - path[i];
            EXPECT_TRUE(std::abs(step.x) <= 1 && std::abs(step.y) <= 1 && path[i].x >= 0 && path[i].y >= 0 &&
                        path[i].x < size.x && path[i].y < size.y)
                << size.x << " x " << size.y << " at " << i;
        }
    }
}

// The expansions of the benchmark's searches are pinned: a change meant to leave the search
// alone must not move them.
TEST(PathingPinned, ExpansionsOnTheBenchmarkMap)
{
    CGridSink grid(256, 256);
    AddObstacles(grid, 12345);
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    TPath path;
    const struct
    {
        STilePos from, to;
        int cExpected;
    } aCases[] = {
        {{2, 2}, {253, 253}, 17546},
        {{253, 2}, {2, 253}, 23506},
        {{128, 3}, {130, 250}, 19232},
    };
    for (const auto& c : aCases)
    {
        Util::SPathingParams p = SearchParams(grid, path, c.from, c.to);
        pPathing->FindPath(p);
        EXPECT_TRUE(p.bIdealDest);
        EXPECT_EQ(p.nSearchCost, c.cExpected) << c.from.x << "," << c.from.y;
    }
}

// A search told that the destination is its only goal ends early when that destination is
// blocked, and still gives the path, the success and the ideal mark of the whole search.
TEST(PathingPinned, BlockedDestinationEndsBesideItWithTheWholeSearchsPath)
{
    CGridSink grid(256, 256);
    AddObstacles(grid, 12345);
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    auto search = [&](STilePos from, STilePos to, bool bOnlyGoal, TPath& path)
    {
        Util::SPathingParams p = SearchParams(grid, path, from, to);
        p.kinematics = {1.0f, 1.0f};
        p.cSearchLimit = 9000;
        p.bDestIsOnlyGoal = bOnlyGoal;
        pPathing->FindPath(p);
        return p;
    };
    // Structures' footprints: destinations whose whole neighbourhood is blocked.
    const STilePos aEnclosed[] = {{100, 60}, {180, 150}};
    for (int r = 0; r < 2; ++r)
        for (int dy = -1 - r; dy <= 1 + r; ++dy)
            for (int dx = -1 - r; dx <= 1 + r; ++dx)
                grid.Block(aEnclosed[r].x + dx, aEnclosed[r].y + dy);
    int cCompared = 0;
    int cEndedEarly = 0;
    for (const bool bWarpGate : {false, true})
    {
        if (bWarpGate)
            grid.LinkWarpGates({60, 60}, {200, 200});
        // Blocked destinations of every kind (in a wall, at its end, in the border) from starts
        // near and far, and one open destination; with a gate, a few of them.
        std::vector<STilePos> aDest = {{70, 72}, {0, 100}, aEnclosed[0], aEnclosed[1]};
        for (int i = 0, cBlocked = 0; i < 256 * 256 && !bWarpGate; ++i)
            if (grid.Blocked(i % 256, i / 256) && i % 256 != 0 && i % 256 != 255 && i / 256 != 0 &&
                i / 256 != 255 && cBlocked++ % 701 == 0)
                aDest.push_back({i % 256, i / 256});
        for (const STilePos to : aDest)
            for (const STilePos from :
                 {STilePos(std::max(2, to.x - 3), std::max(2, to.y - 2)), STilePos(128, 128)})
            {
                if (grid.Blocked(from.x, from.y))
                    continue;
                TPath whole, early;
                const Util::SPathingParams pWhole = search(from, to, false, whole);
                const Util::SPathingParams pEarly = search(from, to, true, early);
                ++cCompared;
                EXPECT_EQ(pEarly.bSuccess, pWhole.bSuccess);
                EXPECT_EQ(pEarly.bIdealDest, pWhole.bIdealDest);
                EXPECT_LE(pEarly.nSearchCost, pWhole.nSearchCost);
                if (bWarpGate)
                {
                    EXPECT_EQ(pEarly.nSearchCost, pWhole.nSearchCost) << "a gate may land on the destination";
                }
                cEndedEarly += pEarly.nSearchCost < pWhole.nSearchCost;
                if (!bWarpGate && (to == aEnclosed[0] || to == aEnclosed[1]))
                {
                    EXPECT_LT(pEarly.nSearchCost, pWhole.nSearchCost) << to.x << "," << to.y;
                }
                ASSERT_EQ(early.Count(), whole.Count())
                    << to.x << "," << to.y << " from " << from.x << "," << from.y;
                for (int i = 0; i < whole.Count(); ++i)
                    EXPECT_EQ(early[i], whole[i]);
            }
    }
    EXPECT_GT(cCompared, 20);
    EXPECT_GT(cEndedEarly, cCompared / 4);
}

// A blocked destination inside a walled yard: the open tiles of the yard, which no step from
// outside can reach, are left out of the nearest tiles the search must come as near as. A search
// told that the destination is its only goal then ends early with the whole search's path; with
// a gap in the wall, or a yard too large to be a pocket, it reports what the whole search does.
TEST(PathingPinned, UnreachableYardAroundABlockedDestinationIsLeftOutOfTheNearestTiles)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    const STilePos to(120, 90);
    const struct
    {
        int nRadius; // of the yard's wall around the destination
        bool bGap;
        bool bEndsEarly;
    } aCases[] = {{2, false, true}, {3, false, true}, {3, true, false}, {20, false, false}};
    for (const auto& c : aCases)
    {
        CGridSink grid(256, 256);
        AddObstacles(grid, 12345);
        for (int dy = -c.nRadius; dy <= c.nRadius; ++dy)
            for (int dx = -c.nRadius; dx <= c.nRadius; ++dx)
            {
                const bool bWall = std::max(std::abs(dx), std::abs(dy)) == c.nRadius;
                grid.Block(to.x + dx, to.y + dy, bWall && !(c.bGap && dx == c.nRadius && dy == 0));
            }
        grid.Block(to.x, to.y);
        for (const STilePos from : {STilePos(to.x - 30, to.y + 7), STilePos(40, 200)})
        {
            if (grid.Blocked(from.x, from.y))
                continue;
            TPath whole, early;
            Util::SPathingParams pWhole = SearchParams(grid, whole, from, to);
            pWhole.kinematics = {1.0f, 1.0f};
            pWhole.cSearchLimit = 9000;
            Util::SPathingParams pEarly = pWhole;
            pEarly.pResult = &early;
            pEarly.bDestIsOnlyGoal = true;
            pPathing->FindPath(pWhole);
            pPathing->FindPath(pEarly);
            const std::string where = std::to_string(c.nRadius) + (c.bGap ? " gap" : "") + " from " +
                                      std::to_string(from.x) + "," + std::to_string(from.y);
            EXPECT_EQ(pEarly.bSuccess, pWhole.bSuccess) << where;
            EXPECT_EQ(pEarly.bIdealDest, pWhole.bIdealDest) << where;
            if (c.bEndsEarly)
            {
                EXPECT_EQ(pWhole.nSearchCost, 9000) << where;
                EXPECT_LT(pEarly.nSearchCost, 9000) << where;
            }
            ASSERT_EQ(early.Count(), whole.Count()) << where;
            for (int i = 0; i < whole.Count(); ++i)
                EXPECT_EQ(early[i], whole[i]) << where;
        }
    }
}

// A sink that accepts no goal of its own is not asked for one, and the search reports what it
// reports when the sink is asked (and refuses): the same path, search cost, success and ideal mark,
// towards destinations blocked, costly (a dock with units waiting on it) and ordinary. Where no
// step can reach the goal (inside the dock) the search stops early, asking fewer tiles' costs,
// and still reports the whole search's cost, also from a closed room smaller than the limit.
TEST(PathingPinned, SinkWithoutGoalsIsNotAskedAndGivesTheSameResult)
{
    CGridSink grid(256, 256);
    AddObstacles(grid, 777);
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    // Costly tiles about the map, and a road of cheap ones, so that the costs vary.
    for (int i = 0; i < 256 * 256; i += 37)
        grid.SetExtraCost(i % 256, i / 256, i % 3 == 0 ? 1000.0f : 100.0f);
    for (int x = 20; x < 236; ++x)
        grid.SetMultiplier(x, 128, 0.5f);
    // A dock: a blocked square whose middle holds waiting units.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            grid.Block(90 + dx, 90 + dy);
    grid.SetExtraCost(90, 89, 1000.0f);
    grid.SetExtraCost(140, 140, 1100.0f);
    grid.Block(140, 140, false);
    // A closed room around one of the starts.
    for (int d = -3; d <= 3; ++d)
        for (const STilePos t :
             {STilePos(30 + d, 217), STilePos(30 + d, 223), STilePos(27, 220 + d), STilePos(33, 220 + d)})
            grid.Block(t.x, t.y);
    struct SCase
    {
        STilePos dest;
        bool bDestMayBeBlocked;
        float fTolerance;
        int cLimit;
        bool bOutOfReach;
    };
    const SCase aCases[] = {
        {{90, 89}, true, -1.0f, 1792, false},   // blocked, entered at a high cost
        {{90, 90}, true, -1.0f, 1792, true},    // blocked, inside the dock
        {{90, 90}, false, -1.0f, 1792, true},   // never entered
        {{90, 90}, false, 1.0f, 1792, true},    // within the dock with its tolerance
        {{90, 90}, true, -1.0f, 60000, true},   // inside the dock, a limit above the map's tiles
        {{140, 140}, false, 0.5f, 1792, false}, // open but costly
        {{140, 140}, false, 1.5f, 1792, false}, // a tolerance taking in neighbours
        {{200, 60}, false, -1.0f, 1792, false}, // an ordinary destination
        {{27, 220}, false, -1.0f, 1792, true},  // in the wall of the closed room
        {{90, 89}, true, -1.0f, 60000, false},  // a limit above the tiles of the map
        {{-1, -1}, false, -1.0f, 500, false},   // a flood: no goal at all
    };
    int cCompared = 0;
    int cOutOfReachAsked = 0;
    int cOutOfReachUnasked = 0;
    for (const SCase& c : aCases)
        for (const STilePos from :
             {STilePos(93, 92), STilePos(91, 87), STilePos(128, 128), STilePos(30, 220)})
        {
            if (grid.Blocked(from.x, from.y))
                continue;
            auto search = [&](bool bMayAcceptGoals, TPath& path)
            {
                Util::SPathingParams p;
                p.pSink = &grid;
                p.xStart = from.x;
                p.yStart = from.y;
                p.xDest = c.dest.x;
                p.yDest = c.dest.y;
                p.dirStart = Base::CTileDir::FromInt(3);
                p.kinematics = {1.0f, 1.0f};
                p.cSearchLimit = c.cLimit;
                p.fTolerance = c.fTolerance;
                p.bDestMayBeBlocked = c.bDestMayBeBlocked;
                p.pResult = &path;
                grid.m_bMayAcceptGoals = bMayAcceptGoals;
                pPathing->FindPath(p);
                return p;
            };
            TPath asked, unasked;
            const int cCostAsksBefore = grid.m_cCostAsks;
            const Util::SPathingParams pAsked = search(true, asked);
            const int cGoalAsks = grid.m_cGoalAsks;
            const int cCostAsksAsked = grid.m_cCostAsks - cCostAsksBefore;
            const Util::SPathingParams pUnasked = search(false, unasked);
            const int cCostAsksUnasked = grid.m_cCostAsks - cCostAsksBefore - cCostAsksAsked;
            const std::string where = std::to_string(c.dest.x) + "," + std::to_string(c.dest.y) + " from " +
                                      std::to_string(from.x) + "," + std::to_string(from.y);
            ++cCompared;
#ifdef NDEBUG
            // (Debug builds run each search that stopped early again in whole, to check it.)
            EXPECT_LE(cCostAsksUnasked, cCostAsksAsked) << where;
#endif
            if (c.bOutOfReach)
            {
                cOutOfReachAsked += cCostAsksAsked;
                cOutOfReachUnasked += cCostAsksUnasked;
            }
            EXPECT_EQ(grid.m_cGoalAsks, cGoalAsks) << where;
            EXPECT_EQ(pUnasked.nSearchCost, pAsked.nSearchCost) << where;
            EXPECT_EQ(pUnasked.bSuccess, pAsked.bSuccess) << where;
            EXPECT_EQ(pUnasked.bIdealDest, pAsked.bIdealDest) << where;
            ASSERT_EQ(unasked.Count(), asked.Count()) << where;
            for (int i = 0; i < asked.Count(); ++i)
                EXPECT_EQ(unasked[i], asked[i]) << where << " step " << i;
        }
    EXPECT_GT(cCompared, 20);
    EXPECT_GT(grid.m_cGoalAsks, 0);
#ifdef NDEBUG
    EXPECT_LT(cOutOfReachUnasked, cOutOfReachAsked / 2);
#endif
}

// A destination on a round plateau that no step can climb: the open tiles within the tolerance,
// up to tolerances beyond the rings the nearest tile is looked for in, are ringed by blocked
// ones, so the goal is out of reach. A search whose sink accepts no goal leaves the goal tiles out
// of the tiles it must come as near as, stops early asking fewer tiles' costs, and reports what
// the whole search does; with a ramp onto the plateau, it reaches the goal as the whole search does.
TEST(Pathing, OutOfReachGoalTilesAreLeftOutOfTheNearestTilesUpToWideTolerances)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    const STilePos to(120, 90);
    const struct
    {
        float fTolerance;
        bool bRamp;
    } aCases[] = {{2.5f, false}, {5.0f, false}, {8.0f, false}, {11.5f, false}, {8.0f, true}};
    for (const auto& c : aCases)
    {
        CGridSink grid(256, 256);
        AddObstacles(grid, 2024);
        // Costly tiles about, so that the whole search floods widely before it gives up.
        for (int i = 0; i < 256 * 256; i += 29)
            grid.SetExtraCost(i % 256, i / 256, 3.0f);
        const int r = int(c.fTolerance) + 1;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const bool bRim = float(dx * dx + dy * dy) > c.fTolerance * c.fTolerance;
                grid.Block(to.x + dx, to.y + dy, bRim && !(c.bRamp && dy == 0 && dx < 0));
            }
        for (int dx = r + 1; dx <= r + 3 && c.bRamp; ++dx)
            grid.Block(to.x - dx, to.y, false);
        // Starts near enough for the whole search to come beside the plateau within its limit.
        for (const STilePos from : {STilePos(to.x - 30, to.y + 7), STilePos(to.x + 8, to.y + 28)})
        {
            if (grid.Blocked(from.x, from.y))
                continue;
            auto search = [&](bool bMayAcceptGoals, TPath& path)
            {
                Util::SPathingParams p = SearchParams(grid, path, from, to);
                p.kinematics = {1.0f, 1.0f};
                p.cSearchLimit = 1792;
                p.fTolerance = c.fTolerance;
                grid.m_bMayAcceptGoals = bMayAcceptGoals;
                pPathing->FindPath(p);
                return p;
            };
            TPath whole, early;
            const int cAsksBefore = grid.m_cCostAsks;
            const Util::SPathingParams pWhole = search(true, whole);
            const int cAsksWhole = grid.m_cCostAsks - cAsksBefore;
            const Util::SPathingParams pEarly = search(false, early);
            const int cAsksEarly = grid.m_cCostAsks - cAsksBefore - cAsksWhole;
            const std::string where = std::to_string(c.fTolerance) + (c.bRamp ? " ramp" : "") + " from " +
                                      std::to_string(from.x) + "," + std::to_string(from.y);
            EXPECT_EQ(pWhole.bIdealDest, c.bRamp) << where;
            EXPECT_EQ(pEarly.nSearchCost, pWhole.nSearchCost) << where;
            EXPECT_EQ(pEarly.bSuccess, pWhole.bSuccess) << where;
            EXPECT_EQ(pEarly.bIdealDest, pWhole.bIdealDest) << where;
            ASSERT_EQ(early.Count(), whole.Count()) << where;
            for (int i = 0; i < whole.Count(); ++i)
                EXPECT_EQ(early[i], whole[i]) << where << " step " << i;
#ifdef NDEBUG
            // (Debug builds run each search that stopped early again in whole, to check it.)
            if (!c.bRamp)
            {
                EXPECT_LT(cAsksEarly, cAsksWhole / 2) << where;
            }
#endif
        }
    }
}

// A destination that costs more to enter than the tiles up to the limit are reached at (a tile
// where units wait) ends a search at its limit beside it: the search stops once it has counted
// the tiles it would pop first, and reports the whole search's cost, path, success and ideal
// mark. The same holds where the count falls short (a closed room smaller than the limit, a
// cheaper destination) and where the destination is entered only diagonally past blocked corners.
TEST(PathingPinned, CostlyDestinationEndsAtTheLimitWithTheWholeSearchsResult)
{
    CGridSink grid(256, 256);
    AddObstacles(grid, 4711);
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(256 * 256 + 9, pCurves.get(), STilePos(256, 256), true));
    // Roads cheaper than the estimate assumes and costly tiles about the map, so that the sums of
    // the entries popped do not grow in order.
    for (int i = 0; i < 256 * 256; i += 29)
        grid.SetExtraCost(i % 256, i / 256, i % 3 == 0 ? 200.0f : 20.0f);
    for (int x = 20; x < 236; ++x)
        grid.SetMultiplier(x, 100, 0.3f);
    auto clear = [&](STilePos c, int r)
    {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                grid.Block(c.x + dx, c.y + dy, false);
                grid.SetExtraCost(c.x + dx, c.y + dy, 0.0f);
            }
    };
    // Waiting units on open ground and on the road.
    clear({60, 60}, 3);
    grid.SetExtraCost(60, 60, 1000.0f);
    clear({120, 100}, 3);
    grid.SetExtraCost(120, 100, 1100.0f);
    // A closed room holding a costly tile.
    clear({200, 200}, 4);
    for (int d = -4; d <= 4; ++d)
        for (const STilePos t :
             {STilePos(200 + d, 196), STilePos(200 + d, 204), STilePos(196, 200 + d), STilePos(204, 200 + d)})
            grid.Block(t.x, t.y);
    grid.SetExtraCost(201, 201, 1000.0f);
    // A tile costly enough that a search reaches it before its limit.
    clear({150, 40}, 3);
    grid.SetExtraCost(150, 40, 12.0f);
    // A tile whose straight neighbours are blocked: only a diagonal step, past them, enters it.
    clear({80, 180}, 3);
    for (const STilePos t : {STilePos(79, 180), STilePos(81, 180), STilePos(80, 179), STilePos(80, 181)})
        grid.Block(t.x, t.y);
    grid.Block(80, 180);
    struct SCase
    {
        STilePos dest;
        STilePos from;
        bool bDestMayBeBlocked;
        bool bAirborne;
        float fTolerance;
        int cLimit;
        bool bEndsEarly;
    };
    const SCase aCases[] = {
        {{60, 60}, {61, 60}, false, false, -1.0f, 1792, true},   // beside the start
        {{60, 60}, {58, 62}, false, false, 0.0f, 1792, true},    // two steps off
        {{60, 60}, {61, 61}, false, false, 0.5f, 500, true},     // a lower limit
        {{60, 60}, {128, 128}, false, false, -1.0f, 1792, true}, // far: the limit comes first
        {{120, 100}, {118, 100}, false, false, -1.0f, 1792, true},
        {{120, 100}, {119, 100}, false, false, -1.0f, 60000, false}, // no limit short of the map
        {{201, 201}, {199, 199}, false, false, -1.0f, 1792, false},  // the room is smaller than the limit
        {{150, 40}, {149, 41}, false, false, -1.0f, 1792, false},    // reached
        {{60, 60}, {61, 60}, false, false, 1.0f, 1792, false},       // its neighbours are goals too
        {{80, 180}, {79, 179}, true, false, -1.0f, 1792, true},      // corners blocked: never entered
        {{80, 180}, {79, 179}, true, true, -1.0f, 1792, false},      // an airborne mover enters it
    };
    for (const SCase& c : aCases)
    {
        auto search = [&](bool bMayAcceptGoals, TPath& path)
        {
            Util::SPathingParams p;
            p.pSink = &grid;
            p.xStart = c.from.x;
            p.yStart = c.from.y;
            p.xDest = c.dest.x;
            p.yDest = c.dest.y;
            p.kinematics = {1.0f, 1.0f};
            p.cSearchLimit = c.cLimit;
            p.fTolerance = c.fTolerance;
            p.bDestMayBeBlocked = c.bDestMayBeBlocked;
            p.bAirborne = c.bAirborne;
            p.pResult = &path;
            grid.m_bMayAcceptGoals = bMayAcceptGoals;
            pPathing->FindPath(p);
            return p;
        };
        TPath whole, bounded;
        const Util::SPathingParams pWhole = search(true, whole);
        const Util::SPathingParams pBounded = search(false, bounded);
        const std::string where = std::to_string(c.dest.x) + "," + std::to_string(c.dest.y) + " from " +
                                  std::to_string(c.from.x) + "," + std::to_string(c.from.y);
        EXPECT_EQ(pBounded.nSearchCost, pWhole.nSearchCost) << where;
        EXPECT_EQ(pBounded.bSuccess, pWhole.bSuccess) << where;
        EXPECT_EQ(pBounded.bIdealDest, pWhole.bIdealDest) << where;
        EXPECT_EQ(pWhole.nSearchCost == c.cLimit && !pWhole.bIdealDest, c.bEndsEarly) << where;
        ASSERT_EQ(bounded.Count(), whole.Count()) << where;
        for (int i = 0; i < whole.Count(); ++i)
            EXPECT_EQ(bounded[i], whole[i]) << where << " step " << i;
    }
}

// A grid whose answers bytes give, where it sets them: blocking (open or blocked) and costs (a
// road's multiplier or none, a pull towards the tile, and an extra cost by a count of the tile's).
class CByteAnswersGrid : public CGridSink
{
public:
    static constexpr uint8_t c_nDecidesBlocking = 1, c_nBlocked = 2, c_nDecidesCost = 4, c_nRoad = 8;
    // Both bits: the extra cost follows from the count.
    static constexpr uint8_t c_nCounted = 16 | 32;
    static constexpr float c_fRoadMultiplier = 0.5f;
    static constexpr int c_cCountedExtras = 64;
    static float ExtraOfCount(int c) { return 1.5f * float(c); }

    CByteAnswersGrid(int cx, int cy)
        : CGridSink(cx, cy), m_anBytes(size_t(cx * cy), 0), m_afPull(size_t(cx * cy), 0.0f),
          m_acCount(size_t(cx * cy), 0)
    {
        for (int c = 0; c < c_cCountedExtras; ++c)
            m_afExtraOfCount.push_back(ExtraOfCount(c));
    }

    bool m_bOffer = true;
    // Off: no tile pulls.
    bool m_bPull = true;
    int m_cBlockingAsks = 0;

    uint8_t& Byte(int x, int y) { return m_anBytes[size_t(y * Width() + x)]; }
    void SetPull(int x, int y, float f) { m_afPull[size_t(y * Width() + x)] = f; }
    // A count, with the extra cost it gives (asked of the sink past the counts the bytes cover).
    void SetCount(int x, int y, int c)
    {
        m_acCount[size_t(y * Width() + x)] = c;
        SetExtraCost(x, y, ExtraOfCount(c));
    }

    bool IsTileBlocked(const Util::STilePos& t) override
    {
        ++m_cBlockingAsks;
        return CGridSink::IsTileBlocked(t);
    }
    float GetTileInfluenceCost(const Util::STilePos& t) override
    {
        return m_bPull ? -m_afPull[size_t(t.y * Width() + t.x)] : 0.0f;
    }
    void GetTileAnswerBytes(Util::STileAnswerBytes& answers) override
    {
        if (!m_bOffer)
            return;
        answers.anBytes = m_anBytes.data();
        answers.cx = Width();
        answers.cy = Height();
        answers.nBlockingDecides = c_nDecidesBlocking;
        answers.nBlocked = c_nBlocked;
        answers.nCostDecides = c_nDecidesCost;
        answers.nCostRoad = c_nRoad;
        answers.afMultiplier[1] = c_fRoadMultiplier;
        answers.afInfluencePull = m_bPull ? m_afPull.data() : nullptr;
        answers.nCountedDecides = c_nCounted;
        answers.acCount = m_acCount.data();
        answers.afExtraOfCount = m_afExtraOfCount.data();
        answers.cExtraOfCount = c_cCountedExtras;
    }

private:
    std::vector<uint8_t> m_anBytes;
    std::vector<float> m_afPull;
    std::vector<int> m_acCount;
    std::vector<float> m_afExtraOfCount;
};

// Answers read from bytes give the searches the sink's own answers give: the same expansions, path
// and marks, with the sink asked less. The map's outer ring is always asked, whatever its bytes say.
TEST(PathingPinned, AnswersFromBytesGiveTheSinksOwnSearch)
{
    constexpr int c_cx = 96;
    CByteAnswersGrid grid(c_cx, c_cx);
    AddObstacles(grid, 4242);
    uint32_t nSeed = 99;
    auto next = [&nSeed]()
    {
        nSeed = nSeed * 1664525u + 1013904223u;
        return nSeed >> 8;
    };
    for (int y = 0; y < c_cx; ++y)
        for (int x = 0; x < c_cx; ++x)
        {
            const uint32_t n = next();
            uint8_t& nByte = grid.Byte(x, y);
            // The ring's bytes claim open ground: the search must not trust them.
            const bool bRing = x == 0 || y == 0 || x == c_cx - 1 || y == c_cx - 1;
            if (bRing || n % 4 != 0)
                nByte |= bRing || !grid.Blocked(x, y)
                             ? CByteAnswersGrid::c_nDecidesBlocking
                             : CByteAnswersGrid::c_nDecidesBlocking | CByteAnswersGrid::c_nBlocked;
            if (n % 10 == 0)
                grid.SetExtraCost(x, y, float(n % 7) * 10.0f); // costs only the sink knows
            else if (n % 10 == 7)
            {
                // One bit of two decides nothing: the sink's own extra cost holds.
                nByte |= CByteAnswersGrid::c_nCounted & 16;
                grid.SetCount(x, y, 3);
                grid.SetExtraCost(x, y, 40.0f);
            }
            else
            {
                if (n % 10 == 5)
                {
                    nByte |= CByteAnswersGrid::c_nCounted;
                    grid.SetCount(x, y, int(n % 80)); // some past the counts the bytes cover
                }
                else
                    nByte |= CByteAnswersGrid::c_nDecidesCost;
                if (n % 3 == 0)
                {
                    nByte |= CByteAnswersGrid::c_nRoad;
                    grid.SetMultiplier(x, y, CByteAnswersGrid::c_fRoadMultiplier);
                }
            }
            if (n % 11 == 0)
                grid.SetPull(x, y, 0.3f);
        }
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(c_cx * c_cx + 9, pCurves.get(), STilePos(c_cx, c_cx), true));
    const struct
    {
        STilePos from, to;
        int cLimit;
        bool bAirborne;
        bool bPull;
    } aCases[] = {
        {{2, 2}, {93, 93}, 0, false, true},   // across the map
        {{2, 2}, {93, 93}, 0, false, false},  // the same without pulls
        {{93, 2}, {2, 93}, 400, false, true}, // stopped by the limit
        {{1, 1}, {1, 94}, 0, true, false},    // along the ring, corners cut
        {{48, 48}, {0, 48}, 0, false, true},  // to a ring tile, never entered
        {{10, 80}, {-1, -1}, 300, false, false},
    };
    for (const auto& c : aCases)
    {
        if (grid.Blocked(c.from.x, c.from.y))
            continue;
        auto search = [&](bool bOffer, TPath& path)
        {
            Util::SPathingParams p;
            p.pSink = &grid;
            p.xStart = c.from.x;
            p.yStart = c.from.y;
            p.xDest = c.to.x;
            p.yDest = c.to.y;
            p.kinematics = {1.0f, 1.0f};
            p.cSearchLimit = c.cLimit;
            p.bAirborne = c.bAirborne;
            p.pResult = &path;
            grid.m_bOffer = bOffer;
            grid.m_bPull = c.bPull;
            grid.m_cBlockingAsks = 0;
            grid.m_cCostAsks = 0;
            pPathing->FindPath(p);
            return p;
        };
        TPath asked, read;
        const Util::SPathingParams pAsked = search(false, asked);
        const int cBlockingAsks = grid.m_cBlockingAsks, cCostAsks = grid.m_cCostAsks;
        const Util::SPathingParams pRead = search(true, read);
        const std::string where = std::to_string(c.to.x) + "," + std::to_string(c.to.y);
        EXPECT_EQ(pRead.nSearchCost, pAsked.nSearchCost) << where;
        EXPECT_EQ(pRead.bSuccess, pAsked.bSuccess) << where;
        EXPECT_EQ(pRead.bIdealDest, pAsked.bIdealDest) << where;
        ASSERT_EQ(read.Count(), asked.Count()) << where;
        for (int i = 0; i < asked.Count(); ++i)
            EXPECT_EQ(read[i], asked[i]) << where << " step " << i;
#ifdef NDEBUG
        // (Debug builds ask the sink besides, to check each answer a byte gives.)
        EXPECT_LT(grid.m_cBlockingAsks, cBlockingAsks / 2) << where;
        EXPECT_LT(grid.m_cCostAsks, cCostAsks / 2) << where;
#else
        (void)cBlockingAsks;
        (void)cCostAsks;
#endif
    }
}

// A plain A* that follows the search's rules to the letter: the neighbours in their order, the
// corner rule, the step costs, the octile estimate, and pops by lowest cost plus estimate, then
// highest cost, then earliest pushed. It keeps every entry it pushes and passes over the ones
// that are not their tile's newest; cOutdatedFirst counts those that came up while their tile
// was still open (a newer entry of the same sum, rounded, and a lower cost was behind them).
struct SReferenceResult
{
    std::vector<STilePos> path;
    int cExpanded = 0;
    bool bReached = false;
};
SReferenceResult ReferenceSearch(CGridSink& grid, STilePos from, STilePos to, int& cOutdatedFirst)
{
    const int cx = grid.Width();
    const int cy = grid.Height();
    const size_t cTiles = size_t(cx * cy);
    std::vector<float> afG(cTiles, 0.0f), afH(cTiles, 0.0f);
    std::vector<int> aiParent(cTiles, -1);
    std::vector<char> abVisited(cTiles, 0), abClosed(cTiles, 0);
    struct SEntry
    {
        float f, g;
        uint32_t nSerial;
        int iTile;
        // The priority queue's top is its greatest: the entry that comes last orders first.
        bool operator<(const SEntry& o) const
        {
            if (f != o.f)
                return f > o.f;
            if (g != o.g)
                return g < o.g;
            return nSerial > o.nSerial;
        }
    };
    std::priority_queue<SEntry> open;
    uint32_t nSerial = 0;
    auto estimate = [&](int x, int y)
    {
        const int dx = std::abs(x - to.x), dy = std::abs(y - to.y);
        const int lo = std::min(dx, dy), hi = std::max(dx, dy);
        return float(hi - lo) + float(lo) * 1.41421356f;
    };
    const int iStart = from.y * cx + from.x;
    afH[size_t(iStart)] = estimate(from.x, from.y);
    abVisited[size_t(iStart)] = 1;
    open.push({afH[size_t(iStart)], 0.0f, nSerial++, iStart});
    SReferenceResult result;
    int iEnd = -1;
    while (!open.empty())
    {
        const SEntry e = open.top();
        open.pop();
        const size_t i = size_t(e.iTile);
        if (abClosed[i] || e.g != afG[i])
        {
            cOutdatedFirst += abClosed[i] ? 0 : 1;
            continue;
        }
        abClosed[i] = 1;
        const STilePos t(e.iTile % cx, e.iTile / cx);
        if (t == to)
        {
            iEnd = e.iTile;
            result.bReached = true;
            break;
        }
        ++result.cExpanded;
        for (int d = 0; d < 8; ++d)
        {
            const STilePos step = Base::CTileDir::FromInt(d).GetStep();
            const STilePos n = t + step;
            if (n.x < 0 || n.y < 0 || n.x >= cx || n.y >= cy || grid.Blocked(n.x, n.y))
                continue;
            const bool bDiagonal = step.x != 0 && step.y != 0;
            if (bDiagonal && (grid.Blocked(t.x + step.x, t.y) || grid.Blocked(t.x, t.y + step.y)))
                continue;
            const size_t iN = size_t(n.y * cx + n.x);
            if (abClosed[iN])
                continue;
            float fAdd = 0.0f, fMul = 1.0f;
            grid.GetTileCostFactors(n, fAdd, fMul);
            const float fExtra = grid.GetTileExtraCost(n);
            const float fLength = bDiagonal ? 1.41421356f : 1.0f;
            const float fCost = std::max(((fLength * fMul + fAdd) + fExtra) + 0.0f, fLength * 0.05f);
            const float fG = e.g + fCost;
            if (abVisited[iN] && afG[iN] <= fG)
                continue;
            if (!abVisited[iN])
                afH[iN] = estimate(n.x, n.y);
            abVisited[iN] = 1;
            afG[iN] = fG;
            aiParent[iN] = e.iTile;
            open.push({fG + afH[iN], fG, nSerial++, int(iN)});
        }
    }
    for (int i = iEnd; i != -1; i = aiParent[size_t(i)])
        result.path.push_back(STilePos(i % cx, i / cx));
    return result;
}

// Where many ways reach an open tile again more cheaply, and sums tie after rounding, the search
// pops as the rules say: its expansions and paths are those of the plain A* above, on ground of
// finely varied costs (with and without extra costs) among obstacles.
TEST(PathingPinned, CheaperWaysToOpenTilesPopInTheOrderOfTheRules)
{
    constexpr int c_nSide = 96;
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(c_nSide * c_nSide + 9, pCurves.get(), STilePos(c_nSide, c_nSide), true));
    const struct
    {
        uint32_t nSeed;
        bool bExtra;
        STilePos from, to;
    } aCases[] = {
        {11, false, {3, 3}, {90, 88}},   {12, false, {90, 4}, {5, 91}},  {13, true, {48, 2}, {47, 93}},
        {14, true, {2, 47}, {93, 50}},   {15, false, {40, 40}, {52, 57}}, {16, true, {10, 80}, {80, 12}},
    };
    int cOutdatedFirst = 0;
    for (const auto& c : aCases)
    {
        CGridSink grid(c_nSide, c_nSide);
        AddObstacles(grid, c.nSeed);
        uint32_t n = c.nSeed;
        for (int y = 0; y < c_nSide; ++y)
            for (int x = 0; x < c_nSide; ++x)
            {
                n = n * 1664525u + 1013904223u;
                grid.SetMultiplier(x, y, 1.0f + float((n >> 8) % 1024u) * 1e-6f);
                if (c.bExtra)
                    grid.SetExtraCost(x, y, float((n >> 20) % 4u) * 0.25f);
            }
        grid.Block(c.from.x, c.from.y, false);
        grid.Block(c.to.x, c.to.y, false);
        const SReferenceResult ref = ReferenceSearch(grid, c.from, c.to, cOutdatedFirst);
        TPath path;
        Util::SPathingParams p = SearchParams(grid, path, c.from, c.to);
        pPathing->FindPath(p);
        const std::string where = std::to_string(c.nSeed);
        ASSERT_TRUE(ref.bReached) << where;
        EXPECT_TRUE(p.bIdealDest) << where;
        EXPECT_EQ(p.nSearchCost, ref.cExpanded) << where;
        ASSERT_EQ(size_t(path.Count()), ref.path.size()) << where;
        for (int i = 0; i < path.Count(); ++i)
            EXPECT_EQ(path[i], ref.path[size_t(i)]) << where << " step " << i;
    }
    // The ground gives rounded ties, so that an outdated entry comes up before its tile's newest.
    EXPECT_GT(cOutdatedFirst, 0);
}

TEST(TileCurves, PositionFacingAndSpeedAlongAStep)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    const Util::SKinematicProperties kin{0.01f, 0.1f};
    Util::ITileCurves::STileRouteConfig straight({4, 5}, {5, 5}, {6, 5}, Base::CTileDir::TD_EAST, true, false,
                                                 false);
    Base::CVector2D pos;
    Base::SDir2D dir;
    float fSpeed = 0.0f;
    pCurves->GetRoutePos({5, 5}, straight, kin, 0.0f, 10.0f, pos, dir, fSpeed);
    EXPECT_NEAR(pos.x, 5.0f, 1e-5f);
    EXPECT_NEAR(pos.y, 5.5f, 1e-5f);
    EXPECT_NEAR(float(dir), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(fSpeed, 0.1f);
    pCurves->GetRoutePos({5, 5}, straight, kin, 10.0f, 10.0f, pos, dir, fSpeed);
    EXPECT_NEAR(pos.x, 6.0f, 1e-5f);
    EXPECT_NEAR(pCurves->GetRouteLength(straight), 1.0f, 1e-4f);
    EXPECT_EQ(pCurves->GetTurnSharpness(straight), 0);

    // A right-angle turn ends facing south, stays inside the tile and is shorter than the corner.
    Util::ITileCurves::STileRouteConfig turn({4, 5}, {5, 5}, {5, 6}, Base::CTileDir::TD_EAST, true, false,
                                             true);
    EXPECT_EQ(pCurves->GetTurnSharpness(turn), 2);
    EXPECT_LT(pCurves->GetRouteLength(turn), 1.0f);
    pCurves->GetRoutePos({5, 5}, turn, kin, 10.0f, 10.0f, pos, dir, fSpeed);
    EXPECT_NEAR(pos.x, 5.5f, 1e-5f);
    EXPECT_NEAR(pos.y, 6.0f, 1e-5f);
    EXPECT_NEAR(float(dir), Base::c_fPi / 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(fSpeed, 0.05f); // long vehicles slow to half speed in a right angle

    // The last tile of a route ends at rest in the centre.
    Util::ITileCurves::STileRouteConfig last({4, 5}, {5, 5}, {5, 5}, Base::CTileDir::TD_EAST, true, false,
                                             false);
    pCurves->GetRoutePos({5, 5}, last, kin, 10.0f, 10.0f, pos, dir, fSpeed);
    EXPECT_NEAR(pos.x, 5.5f, 1e-5f);
    EXPECT_FLOAT_EQ(fSpeed, 0.0f);
}

// Every way through a tile keeps its own length: asked again, in another order, or of curves that
// have measured nothing yet, it is the same value.
TEST(TileCurves, EachWayThroughATileHasItsOwnLength)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pAsked(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::vector<Util::ITileCurves::STileRouteConfig> aWays;
    for (const Util::STilePos& cur : {Util::STilePos(5, 5), Util::STilePos(200, 17)})
        for (int dPrev = 0; dPrev < 9; ++dPrev)
            for (int dNext : {1, 2, 5, 8})
                for (bool bStanding : {false, true})
                    aWays.emplace_back(Util::STilePos(cur.x + dPrev % 3 - 1, cur.y + dPrev / 3 - 1), cur,
                                       Util::STilePos(cur.x + dNext % 3 - 1, cur.y + dNext / 3 - 1),
                                       Base::CTileDir::TD_EAST, true, bStanding, false);
    std::vector<float> afFirst;
    for (const auto& way : aWays)
        afFirst.push_back(pAsked->GetRouteLength(way));
    for (size_t i = aWays.size(); i-- > 0;)
    {
        std::unique_ptr<Util::ITileCurves, SReleaser> pFresh(Util::CreateTileCurves(1.0f, 100, 0.8f));
        EXPECT_EQ(pAsked->GetRouteLength(aWays[i]), afFirst[i]) << i;
        EXPECT_EQ(pFresh->GetRouteLength(aWays[i]), afFirst[i]) << i;
    }
    // From the west: straight on to the east is longer than turning north; standing is no way at all.
    const auto Way = [](int iPrev, int iNext, bool bStanding)
    { return size_t(2 * (4 * iPrev + iNext) + bStanding); };
    EXPECT_GT(afFirst[Way(3, 2, false)], afFirst[Way(3, 0, false)]);
    EXPECT_NEAR(afFirst[Way(3, 2, true)], 0.0f, 1e-3f);
}

// The length of a way through a tile, as the header describes it, in plain floats: the distances
// between cSamples + 1 evenly spaced points of the blend of polyline and curve, summed in order.
float SampledLength(const Util::ITileCurves::STileRouteConfig& way, float fTileSize, int cSamples, float fRound)
{
    using Base::CVector2D;
    const auto Centre = [&](const STilePos& t)
    { return CVector2D((float(t.x) + 0.5f) * fTileSize, (float(t.y) + 0.5f) * fTileSize); };
    const auto IsNeighbour = [](const STilePos& a, const STilePos& b)
    { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && !(a == b); };
    const CVector2D c = Centre(way.tposCur);
    const CVector2D a = IsNeighbour(way.tposPrev, way.tposCur) ? CVector2D((Centre(way.tposPrev) + c) * 0.5f) : c;
    const CVector2D b = IsNeighbour(way.tposCur, way.tposNext) ? CVector2D((Centre(way.tposNext) + c) * 0.5f) : c;
    const float l1 = c.Distance(a), l2 = b.Distance(c), total = l1 + l2;
    const auto At = [&](float s)
    {
        CVector2D poly = c;
        const float d = s * total;
        if (total > 0.0f && d <= l1 && l1 > 0.0f)
            poly = a + (c - a) * (d / l1);
        else if (total > 0.0f && l2 > 0.0f)
            poly = c + (b - c) * ((d - l1) / l2);
        const float u = 1.0f - s;
        const CVector2D curve = a * (u * u) + c * (2.0f * s * u) + b * (s * s);
        return CVector2D(poly * (1.0f - fRound) + curve * fRound);
    };
    float fLength = 0.0f;
    for (int i = 1; i <= cSamples; ++i)
        fLength += At(float(i) / float(cSamples)).Distance(At(float(i - 1) / float(cSamples)));
    return fLength / fTileSize;
}

// The measured length is that sum to the last bit, wherever the tile lies (the rounding of the
// points depends on how far out they are), whichever way it is crossed (jumps included), and for
// any number of samples and roundness.
TEST(TileCurves, ALengthIsTheSumOfItsSampledStepsToTheLastBit)
{
    struct SCurves
    {
        float fTileSize;
        int cSamples;
        float fRound;
    };
    // Sample counts below, at and past whole groups of four and eight lanes.
    for (const SCurves& k : {SCurves{1.0f, 100, 0.8f}, SCurves{1.0f, 7, 0.0f}, SCurves{0.5f, 2, 1.0f},
                             SCurves{3.0f, 13, 0.35f}, SCurves{2.0f, 16, 0.6f}, SCurves{1.0f, 8, 0.8f}})
    {
        std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(
            Util::CreateTileCurves(k.fTileSize, k.cSamples, k.fRound));
        for (const STilePos& cur : {STilePos(0, 0), STilePos(5, 200), STilePos(255, 127), STilePos(4093, 70001)})
            for (int iPrev = 0; iPrev < 10; ++iPrev)
                for (int iNext = 0; iNext < 10; ++iNext)
                {
                    // Codes 0 to 8: the neighbours and the tile itself; 9: a jump from afar.
                    const auto Near = [&](int i)
                    { return i == 9 ? STilePos(cur.x + 7, cur.y - 3) : STilePos(cur.x + i % 3 - 1, cur.y + i / 3 - 1); };
                    const Util::ITileCurves::STileRouteConfig way(Near(iPrev), cur, Near(iNext),
                                                                  Base::CTileDir::TD_EAST, true, false, false);
                    EXPECT_EQ(pCurves->GetRouteLength(way), SampledLength(way, k.fTileSize, k.cSamples, k.fRound))
                        << k.cSamples << " samples at " << cur.x << "," << cur.y << " from " << iPrev << " to "
                        << iNext;
                }
    }
}

// Crossing a map's worth of tiles in every way fills the kept lengths many times over: each
// length stays the plain sum, whatever was kept or evicted before it.
TEST(TileCurves, LengthsHoldAcrossAMapOfTilesCrossedEveryWay)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    int cWrong = 0;
    for (int iWay = 0; iWay < 81; iWay += 5)
        for (int y = 1; y < 48; ++y)
            for (int x = 1; x < 48; ++x)
            {
                const auto Near = [&](int i) { return STilePos(x + i % 3 - 1, y + i / 3 - 1); };
                const Util::ITileCurves::STileRouteConfig way(Near(iWay / 9), STilePos(x, y), Near(iWay % 9),
                                                              Base::CTileDir::TD_EAST, true, false, false);
                cWrong += pCurves->GetRouteLength(way) != SampledLength(way, 1.0f, 100, 0.8f);
            }
    EXPECT_EQ(cWrong, 0);
}

// Tiles that share a row or a column share the steps on that axis, which are kept: crossed
// again in another order, after other tiles and ways have been asked (and, where the tile size
// rounds the steps differently far out, the lanes of a way rebuilt), each length stays the sum.
TEST(TileCurves, LengthsHoldForTilesSharingRowsAndColumnsInAnyOrder)
{
    for (const float fTileSize : {1.0f, 0.3f, 3.0f})
    {
        std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(fTileSize, 100, 0.8f));
        std::vector<Util::ITileCurves::STileRouteConfig> aWays;
        for (const int x : {3, 4093, 70001})
            for (const int y : {5, 200, 65537})
                for (int iWay = 0; iWay < 100; iWay += 3)
                {
                    const STilePos cur(x, y);
                    const auto Near = [&](int i)
                    { return i == 9 ? STilePos(x + 7, y - 3) : STilePos(x + i % 3 - 1, y + i / 3 - 1); };
                    aWays.emplace_back(Near(iWay / 10), cur, Near(iWay % 10), Base::CTileDir::TD_EAST, true, false,
                                       false);
                }
        int cWrong = 0;
        for (int iPass = 0; iPass < 2; ++iPass)
            for (size_t k = 0; k < aWays.size(); ++k)
            {
                const auto& way = aWays[iPass == 0 ? k : aWays.size() - 1 - k];
                cWrong += pCurves->GetRouteLength(way) != SampledLength(way, fTileSize, 100, 0.8f);
            }
        EXPECT_EQ(cWrong, 0) << "tile size " << fTileSize;
    }
}

TEST(TileCurves, CrossingTimesFollowTheKinematics)
{
    std::unique_ptr<Util::ITileCurves, SReleaser> pCurves(Util::CreateTileCurves(1.0f, 100, 0.8f));
    std::unique_ptr<Util::IPathing, SReleaser> pPathing(
        Util::CreatePathing(109, pCurves.get(), STilePos(10, 10), true));
    const Util::SKinematicProperties kin{0.01f, 0.1f};
    Util::ITileCurves::STileRouteConfig cruise({4, 5}, {5, 5}, {6, 5}, Base::CTileDir::TD_EAST, true, false,
                                               false);
    EXPECT_NEAR(pPathing->GetTileCrossingTime(cruise, kin), 10.0f, 1e-3f);
    Util::ITileCurves::STileRouteConfig fromRest({4, 5}, {5, 5}, {6, 5}, Base::CTileDir::TD_EAST, false,
                                                 false, false);
    EXPECT_GT(pPathing->GetTileCrossingTime(fromRest, kin), 10.0f);
    Util::ITileCurves::STileRouteConfig standing({5, 5}, {5, 5}, {5, 5}, Base::CTileDir::TD_CENTER, false,
                                                 true, false);
    EXPECT_EQ(pPathing->GetTileCrossingTime(standing, kin), 0.0f);
    // A mover that cannot move still gets a non-negative time.
    EXPECT_GE(pPathing->GetTileCrossingTime(cruise, {0.0f, 0.0f}), 0.0f);
}

} // namespace

#include "outside/Base/Plotter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using Base::IPlotter;
using Base::TStack;
using Point = Base::TVector2D<int>;

namespace
{

// Records what it is given; answers from a set of blocked points, an optional area and a stop count.
class CRecordingPlotter : public IPlotter
{
public:
    std::vector<Point> m_aPlotted;
    std::set<std::pair<int, int>> m_setBlocked;
    int m_cStopAfter = -1;
    int m_nMaxX = 1 << 30;

    bool PlotPoint(const Point& pt) override
    {
        m_aPlotted.push_back(pt);
        return m_cStopAfter < 0 || int(m_aPlotted.size()) < m_cStopAfter;
    }
    bool IsBlocked(const Point& pt) override { return m_setBlocked.count({pt.x, pt.y}) != 0; }
    bool IsOnPlotArea(const Point& pt) override { return pt.x <= m_nMaxX; }
};

std::vector<Point> ToVector(const TStack<Point>& a)
{
    return std::vector<Point>(a.GetData(), a.GetData() + a.Count());
}

bool IsRowOrdered(const std::vector<Point>& a)
{
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i - 1].y > a[i].y || (a[i - 1].y == a[i].y && a[i - 1].x >= a[i].x))
            return false;
    return true;
}

int CountNeighbours(const std::vector<Point>& a, const Point& p, bool bDiagonals)
{
    int c = 0;
    for (const Point& q : a)
    {
        const int dx = std::abs(q.x - p.x), dy = std::abs(q.y - p.y);
        if (dx + dy == 1 || (bDiagonals && dx == 1 && dy == 1))
            ++c;
    }
    return c;
}

} // namespace

TEST(Plotter, LinesRunFromFirstToSecondPoint)
{
    struct SCase
    {
        Point from, to;
        std::vector<Point> expected;
    } aCases[] = {
        {{0, 0}, {0, 0}, {{0, 0}}},
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{2, 5}, {2, 2}, {{2, 5}, {2, 4}, {2, 3}, {2, 2}}},
        {{0, 0}, {-2, 2}, {{0, 0}, {-1, 1}, {-2, 2}}},
    };
    TStack<Point> a;
    for (const SCase& c : aCases)
    {
        IPlotter::MakeBreshLine(c.from, c.to, a);
        EXPECT_EQ(ToVector(a), c.expected);
    }
    // A steep long line: one point per step along the longer axis, neighbours 8-adjacent.
    IPlotter::MakeBreshLine({-4, 7}, {3, -20}, a);
    const std::vector<Point> v = ToVector(a);
    ASSERT_EQ(v.size(), 28u);
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_EQ(std::max(std::abs(v[i].x - v[i - 1].x), std::abs(v[i].y - v[i - 1].y)), 1);
}

TEST(Plotter, SmallCirclesAreExact)
{
    TStack<Point> a;
    IPlotter::MakeBreshCircle({5, 5}, 0, false, a);
    EXPECT_EQ(ToVector(a), std::vector<Point>({{5, 5}}));
    IPlotter::MakeBreshCircle({0, 0}, 1, false, a);
    EXPECT_EQ(ToVector(a), std::vector<Point>({{0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
    IPlotter::MakeBreshCircle({0, 0}, 1, true, a);
    EXPECT_EQ(a.Count(), 8); // the whole ring of neighbours
    IPlotter::MakeBreshCircle({0, 0}, -1, true, a);
    EXPECT_EQ(a.Count(), 0);

    IPlotter::MakeBreshFilledCircle({0, 0}, 1, a);
    EXPECT_EQ(ToVector(a), std::vector<Point>({{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}));
    IPlotter::MakeBreshFilledCircle({-3, 4}, 2, a);
    EXPECT_EQ(a.Count(), 21);
    EXPECT_EQ(a[0], Point(-4, 2));
    EXPECT_EQ(a[20], Point(-2, 6));
}

TEST(Plotter, CirclesAreClosedRingsInRowOrder)
{
    for (int r : {2, 5, 10, 37})
    {
        for (bool bFour : {false, true})
        {
            TStack<Point> a;
            IPlotter::MakeBreshCircle({0, 0}, r, bFour, a);
            const std::vector<Point> v = ToVector(a);
            EXPECT_TRUE(IsRowOrdered(v)) << r; // also proves every point appears once
            for (const Point& p : v)
            {
                const double d = std::sqrt(double(p.LengthSquared()));
                EXPECT_LT(std::fabs(d - r), bFour ? 1.0 : 0.75) << r << " " << p.x << "," << p.y;
                // Closed ring: each point continues to two others, along rows and columns when asked.
                EXPECT_GE(CountNeighbours(v, p, !bFour), 2) << r << " " << p.x << "," << p.y;
            }
        }

        TStack<Point> aOutline, aDisc;
        IPlotter::MakeBreshCircle({0, 0}, r, false, aOutline);
        IPlotter::MakeBreshFilledCircle({0, 0}, r, aDisc);
        const std::vector<Point> vDisc = ToVector(aDisc);
        EXPECT_TRUE(IsRowOrdered(vDisc));
        for (const Point& p : ToVector(aOutline))
            EXPECT_TRUE(std::find(vDisc.begin(), vDisc.end(), p) != vDisc.end());
        // Everything well inside is covered; nothing lies beyond the outline's reach.
        for (int y = -r; y <= r; ++y)
        {
            for (int x = -r; x <= r; ++x)
            {
                if (x * x + y * y <= (r - 1) * (r - 1))
                {
                    EXPECT_TRUE(std::find(vDisc.begin(), vDisc.end(), Point(x, y)) != vDisc.end());
                }
            }
        }
        for (const Point& p : vDisc)
            EXPECT_LT(std::sqrt(double(p.LengthSquared())), r + 0.75);
    }
}

TEST(Plotter, PlotsGoThroughTheClientAndStopWhenAsked)
{
    CRecordingPlotter plotter;
    plotter.m_cStopAfter = 3;
    EXPECT_FALSE(plotter.BreshLine({0, 0}, {10, 0}));
    EXPECT_EQ(plotter.m_aPlotted, std::vector<Point>({{0, 0}, {1, 0}, {2, 0}}));

    // Points off the area are skipped; the line walks on past them.
    CRecordingPlotter clipped;
    clipped.m_nMaxX = 1;
    EXPECT_TRUE(clipped.BreshLine({3, 0}, {0, 0}));
    EXPECT_EQ(clipped.m_aPlotted, std::vector<Point>({{1, 0}, {0, 0}}));

    // The filled circle skips blocked points, the outline does not.
    CRecordingPlotter shapes;
    shapes.m_setBlocked = {{0, 0}};
    EXPECT_TRUE(shapes.BreshFilledCircle({0, 0}, 1));
    EXPECT_EQ(shapes.m_aPlotted, std::vector<Point>({{0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
    shapes.m_aPlotted.clear();
    shapes.m_setBlocked = {{0, 1}};
    EXPECT_TRUE(shapes.BreshCircle({0, 0}, 1, false));
    EXPECT_EQ(shapes.m_aPlotted.size(), 4u);
}

TEST(Plotter, FloodFillStaysInsideWallsAndRectangle)
{
    // A 5 x 5 room split by a wall at x = 2 whose only opening, (2, 2), leads on to the right
    // side through diagonal steps alone (its east neighbour (3, 2) is blocked).
    CRecordingPlotter four, eight;
    for (CRecordingPlotter* p : {&four, &eight})
        p->m_setBlocked = {{2, 0}, {2, 1}, {3, 2}, {2, 3}, {2, 4}};
    // Four neighbours: x 0..1 and the opening; eight: every open point.
    const Base::TRect<int> rc(0, 0, 5, 5);
    EXPECT_EQ(four.FloodFill({0, 0}, rc, false, -1), 11);
    EXPECT_EQ(eight.FloodFill({0, 0}, rc, true, -1), 20);
    EXPECT_EQ(four.m_aPlotted[0], Point(0, 0));
    EXPECT_EQ(four.m_aPlotted[1], Point(1, 0)); // east first
    EXPECT_EQ(four.m_aPlotted[2], Point(0, 1)); // then south
    for (const Point& p : eight.m_aPlotted)
        EXPECT_TRUE(rc.Contains(p) && !eight.IsBlocked(p));

    CRecordingPlotter limited;
    EXPECT_EQ(limited.FloodFill({2, 2}, rc, false, 7), 7);
    EXPECT_EQ(limited.FloodFill({2, 2}, rc, false, 0), 0);

    CRecordingPlotter blockedStart;
    blockedStart.m_setBlocked = {{1, 1}};
    EXPECT_EQ(blockedStart.FloodFill({1, 1}, rc, true, -1), 0);
    EXPECT_EQ(blockedStart.FloodFill({5, 1}, rc, true, -1), 0); // right edge is exclusive
    EXPECT_EQ(blockedStart.FloodFill({0, 0}, Base::TRect<int>(0, 0, 0, 5), true, -1), 0);
    EXPECT_TRUE(blockedStart.m_aPlotted.empty());
}

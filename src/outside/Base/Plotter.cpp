/*
 * Turns lines, circles, discs and flood fills into ordered tile points and feeds them to a
 * client's callbacks. Lines, circles and discs are first collected whole into a stack by the
 * static builders; PlotAll then walks that stack, dropping points the client rules out and ending
 * when it asks to stop. The flood fill instead calls the client while it searches, so the answers
 * steer which points come next. It borrows per-thread scratch storage, which must go back with its
 * marks cleared for the next fill.
 */
#include "outside/Base/Plotter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Base
{

namespace
{

using SPoint = TVector2D<int>;

bool IsRowOrderLess(const SPoint& a, const SPoint& b)
{
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// The outline of a circle around the origin in row order, each point once: the midpoint
// algorithm over one octant (x from 0 while x <= y), mirrored into all eight.
std::vector<SPoint> CircleOutline(int nRadius, bool bFourConnected)
{
    std::vector<SPoint> aOctant;
    // The sign of d picks the next step: negative keeps y, otherwise y drops by one. Radius 2
    // starts at d = -1 and yields (0,2) and (1,2); the 4-connected form adds the corner (2,2).
    int x = 0, y = nRadius, d = 1 - nRadius;
    while (x <= y)
    {
        aOctant.push_back({x, y});
        if (d < 0)
            d += 2 * x + 3;
        else
        {
            d += 2 * (x - y) + 5;
            if (bFourConnected && x + 1 <= y)
                aOctant.push_back({x + 1, y}); // outer corner of the diagonal step
            --y;
        }
        ++x;
    }

    std::vector<SPoint> aPoints;
    aPoints.reserve(aOctant.size() * 8);
    for (const SPoint& p : aOctant)
    {
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
            {
                aPoints.push_back({sx * p.x, sy * p.y});
                aPoints.push_back({sx * p.y, sy * p.x});
            }
    }
    // Mirroring repeats points on the axes and diagonals; radius 0 gives the origin eight times.
    // Sorting brings equal points together, which std::unique needs.
    std::sort(aPoints.begin(), aPoints.end(), IsRowOrderLess);
    aPoints.erase(std::unique(aPoints.begin(), aPoints.end()), aPoints.end());
    return aPoints;
}

void StoreMoved(const std::vector<SPoint>& aOffsets, const SPoint& ptCentre, TStack<SPoint>& aPoints)
{
    aPoints.RemoveAll();
    for (const SPoint& p : aOffsets)
        aPoints.Add(p + ptCentre);
}

} // namespace

void IPlotter::MakeBreshLine(const TVector2D<int>& ptFrom, const TVector2D<int>& ptTo,
                             TStack<TVector2D<int>>& aPoints)
{
    aPoints.RemoveAll();
    const int dx = std::abs(ptTo.x - ptFrom.x), sx = ptFrom.x < ptTo.x ? 1 : -1;
    const int dy = -std::abs(ptTo.y - ptFrom.y), sy = ptFrom.y < ptTo.y ? 1 : -1;
    // dy is held negative, so one error term serves both axes. From (0,0) to (3,1) it starts at 3
    // - 1 = 2 and the points are (0,0), (1,0), (2,1), (3,1).
    int nError = dx + dy;
    SPoint p = ptFrom;
    for (;;)
    {
        aPoints.Add(p);
        if (p == ptTo)
            break;
        // Taken once before either axis moves, so both tests judge the same error and a diagonal
        // step can pass both.
        const int nTwice = 2 * nError;
        if (nTwice >= dy)
        {
            nError += dy;
            p.x += sx;
        }
        if (nTwice <= dx)
        {
            nError += dx;
            p.y += sy;
        }
    }
}

void IPlotter::MakeBreshCircle(const TVector2D<int>& ptCentre, int nRadius, bool bFourConnected,
                               TStack<TVector2D<int>>& aPoints)
{
    if (nRadius < 0)
    {
        aPoints.RemoveAll();
        return;
    }
    StoreMoved(CircleOutline(nRadius, bFourConnected), ptCentre, aPoints);
}

void IPlotter::MakeBreshFilledCircle(const TVector2D<int>& ptCentre, int nRadius,
                                     TStack<TVector2D<int>>& aPoints)
{
    aPoints.RemoveAll();
    if (nRadius < 0)
        return;
    // Each row spans between the outline's outermost points in that row, so the disc and its
    // outline always agree.
    std::vector<int> aRowReach(size_t(2 * nRadius + 1), 0);
    // Adding nRadius maps rows -nRadius to nRadius onto indexes from 0. The right side is enough
    // because the outline is symmetric: radius 2 gives reaches 1, 2, 2, 2, 1 and so 21 points.
    for (const SPoint& p : CircleOutline(nRadius, false))
        aRowReach[size_t(p.y + nRadius)] = std::max(aRowReach[size_t(p.y + nRadius)], p.x);
    for (int y = -nRadius; y <= nRadius; ++y)
    {
        const int nReach = aRowReach[size_t(y + nRadius)];
        for (int x = -nReach; x <= nReach; ++x)
            aPoints.Add(SPoint(x, y) + ptCentre);
    }
}

bool IPlotter::PlotAll(const TStack<TVector2D<int>>& aPoints, bool bSkipBlocked)
{
    for (int i = 0; i < aPoints.Count(); ++i)
    {
        const SPoint& p = aPoints[i];
        if (!IsOnPlotArea(p) || (bSkipBlocked && IsBlocked(p)))
            continue;
        // A stop asked for after the last point still answers false, although every point was
        // visited.
        if (!PlotPoint(p) || ShouldStop())
            return false;
    }
    return true;
}

bool IPlotter::BreshLine(const TVector2D<int>& ptFrom, const TVector2D<int>& ptTo)
{
    TStack<SPoint> aPoints;
    MakeBreshLine(ptFrom, ptTo, aPoints);
    // Blocked points are still plotted on lines and outlines; only the filled circle passes true
    // here.
    return PlotAll(aPoints, false);
}

bool IPlotter::BreshCircle(const TVector2D<int>& ptCentre, int nRadius, bool bFourConnected)
{
    TStack<SPoint> aPoints;
    MakeBreshCircle(ptCentre, nRadius, bFourConnected, aPoints);
    return PlotAll(aPoints, false);
}

bool IPlotter::BreshFilledCircle(const TVector2D<int>& ptCentre, int nRadius)
{
    TStack<SPoint> aPoints;
    MakeBreshFilledCircle(ptCentre, nRadius, aPoints);
    return PlotAll(aPoints, true);
}

namespace
{

// The flood fill's seen points and queue, kept between fills so that a fill of a few points over a
// large area neither allocates nor clears a mark for every point of it: only the points marked are
// unmarked after the fill. A fill started from inside another's client takes fresh ones.
struct SFloodScratch
{
    std::vector<bool> abSeen;
    std::vector<size_t> aiSeen;
    std::vector<SPoint> aQueue;
};
thread_local SFloodScratch s_floodScratch;

} // namespace

int IPlotter::FloodFill(const TVector2D<int>& ptStart, const TRect<int>& rc, bool bEightNeighbours,
                        int cMaxPoints)
{
    static constexpr SPoint c_aNeighbours[8] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                                                {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const int cNeighbours = bEightNeighbours ? 8 : 4;

    // A limit of 0 has to be caught here, since the loop tests the limit only after plotting a
    // point.
    if (cMaxPoints == 0 || rc.right <= rc.left || rc.bottom <= rc.top || !rc.Contains(ptStart))
        return 0;
    // Widened before subtracting, so a rectangle reaching across most of the int range does not
    // overflow.
    const int64_t nWidth = int64_t(rc.right) - rc.left;
    const int64_t nHeight = int64_t(rc.bottom) - rc.top;
    auto IsEnterable = [&](const SPoint& p) { return IsOnPlotArea(p) && !IsBlocked(p); };
    if (!IsEnterable(ptStart))
        return 0;

    // The move leaves this thread's scratch empty for a nested fill; the move back at the end
    // replaces whatever that fill stored.
    SFloodScratch scratch = std::move(s_floodScratch);
    // Old marks are all false, so an equal point count is enough for reuse: a 4 by 6 area can
    // follow an 8 by 3 one.
    if (scratch.abSeen.size() != size_t(nWidth * nHeight))
        scratch.abSeen.assign(size_t(nWidth * nHeight), false);
    auto Mark = [&](const SPoint& p)
    {
        // Row by row from the top left corner: with left 10, top 5 and width 4, point (12,6) gets
        // 1 * 4 + 2 = 6.
        const size_t i = size_t((int64_t(p.y) - rc.top) * nWidth + (int64_t(p.x) - rc.left));
        if (scratch.abSeen[i])
            return false;
        scratch.abSeen[i] = true;
        scratch.aiSeen.push_back(i);
        return true;
    };

    std::vector<SPoint>& aQueue = scratch.aQueue;
    aQueue.assign(1, ptStart);
    Mark(ptStart);
    int cPlotted = 0;
    for (size_t iNext = 0; iNext < aQueue.size(); ++iNext)
    {
        // A copy, because push_back below may reallocate the queue.
        const SPoint p = aQueue[iNext];
        ++cPlotted;
        // The point counts even when the client refuses it. Leaving by break rather than return
        // lets the marks be cleared below.
        if (!PlotPoint(p) || ShouldStop() || cPlotted == cMaxPoints)
            break;
        for (int i = 0; i < cNeighbours; ++i)
        {
            const SPoint q = p + c_aNeighbours[i];
            // The order matters: Mark's index is valid only inside rc, and marking before asking
            // means the client is asked about a blocked point just once per fill.
            if (rc.Contains(q) && Mark(q) && IsEnterable(q))
                aQueue.push_back(q);
        }
    }
    for (size_t i : scratch.aiSeen)
        scratch.abSeen[i] = false;
    scratch.aiSeen.clear();
    s_floodScratch = std::move(scratch);
    return cPlotted;
}

} // namespace Base

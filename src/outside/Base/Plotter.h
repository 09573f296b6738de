// Bresenham lines and circles and a flood fill over tile points.
//
// A client derives from IPlotter and receives every point through PlotPoint; the static Make forms
// collect the same points into a stack instead. Order, which later code walks:
//   lines   from the first point to the second, both included, one point per step (8-connected);
//   circles rows from top to bottom, x ascending within a row, each point once.
// A circle's flag makes it 4-connected: every diagonal step of the outline gets the outer corner
// point beside it, so a walker that moves only along rows and columns cannot slip through.
// Radius 0 is the centre alone; a negative radius plots nothing.
#pragma once

#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

namespace Base
{

class IPlotter
{
public:
    virtual ~IPlotter() = default;

    // One plotted point; false stops the plot.
    virtual bool PlotPoint(const TVector2D<int>& pt) = 0;
    // A blocked point is skipped by the filled shapes and never entered by the flood fill.
    virtual bool IsBlocked(const TVector2D<int>& pt)
    {
        (void)pt;
        return false;
    }
    // Asked after every plotted point; true stops the plot.
    virtual bool ShouldStop() { return false; }
    // A point off the client's area is skipped by every plot; lines walk on past it.
    virtual bool IsOnPlotArea(const TVector2D<int>& pt)
    {
        (void)pt;
        return true;
    }

    // Each answers false when the client stopped it early.
    bool BreshLine(const TVector2D<int>& ptFrom, const TVector2D<int>& ptTo);
    bool BreshCircle(const TVector2D<int>& ptCentre, int nRadius, bool bFourConnected);
    bool BreshFilledCircle(const TVector2D<int>& ptCentre, int nRadius);

    // Plots the points reachable from ptStart inside rc (right and bottom exclusive) without
    // crossing a blocked point, in breadth-first order (neighbours east, south, west, north, then
    // with bEightNeighbours south-east, south-west, north-west, north-east). Stops after
    // cMaxPoints points unless that is negative. Answers the number of points plotted.
    int FloodFill(const TVector2D<int>& ptStart, const TRect<int>& rc, bool bEightNeighbours, int cMaxPoints);

    // The points of the shapes above, replacing what the stack held.
    static void MakeBreshLine(const TVector2D<int>& ptFrom, const TVector2D<int>& ptTo,
                              TStack<TVector2D<int>>& aPoints);
    static void MakeBreshCircle(const TVector2D<int>& ptCentre, int nRadius, bool bFourConnected,
                                TStack<TVector2D<int>>& aPoints);
    static void MakeBreshFilledCircle(const TVector2D<int>& ptCentre, int nRadius,
                                      TStack<TVector2D<int>>& aPoints);

private:
    bool PlotAll(const TStack<TVector2D<int>>& aPoints, bool bSkipBlocked);
};

} // namespace Base

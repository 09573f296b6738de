/*
 * Records debug shapes in global stacks, one for each kind, until their time is up. A shape call
 * turns its duration into an expiry tick and stores the shape through Record, which merges equal
 * ones; Text does its own merging. Nothing is recorded while g_bMarkers is off, but shapes stored
 * earlier stay until ExpireDebugShapes removes them, so that has to run as the clock advances or
 * the stacks only grow.
 */
#include "Game/DebugShapes.h"

#include "GameBase/TimeLine.h"

#include <algorithm>

namespace Game
{

bool g_bMarkers = false;
Base::TStack<SDot> g_aDots;
Base::TStack<SLine> g_aLines;
Base::TStack<SDebugCircle> g_aCircles;
Base::TStack<SBox> g_aBoxes;
Base::TStack<STextBlurb> g_aSTextBlurbs;

namespace
{

// The expiry tick is part of equality, here and in the other overloads: the same dot with the same
// duration one tick later is a new entry.
bool Equal(const SDot& a, const SDot& b)
{
    return a.x == b.x && a.y == b.y && a.ticksExpiry == b.ticksExpiry;
}
bool Equal(const SLine& a, const SLine& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.ticksExpiry == b.ticksExpiry;
}
bool Equal(const SDebugCircle& a, const SDebugCircle& b)
{
    return a.x == b.x && a.y == b.y && a.r == b.r && a.ticksExpiry == b.ticksExpiry;
}
bool Equal(const SBox& a, const SBox& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.ticksExpiry == b.ticksExpiry;
}

// An equal shape already stored is kept once.
template <class T> void Record(Base::TStack<T>& a, const T& shape)
{
    for (int i = a.Count() - 1; i >= 0; --i)
        if (Equal(a[i], shape))
        {
            a[i].ticksExpiry = shape.ticksExpiry;
            return;
        }
    a.Add(shape);
}

// Runs from the end, so a removal does not shift elements still to be visited. A shape made at
// tick 100 for 200 ticks goes once the clock reads 300.
template <class T> void Expire(Base::TStack<T>& a, int ticksNow)
{
    for (int i = a.Count() - 1; i >= 0; --i)
        if (a[i].ticksExpiry <= ticksNow)
            a.RemoveAt(i);
}

int Expiry(int ticks)
{
    return ITimeLine::s_ticksNow + ticks;
}

} // namespace

void Dot(SPos pos, int ticks)
{
    if (g_bMarkers)
        Record(g_aDots, SDot{pos.x, pos.y, Expiry(ticks)});
}

void Line(SPos from, SPos to, int ticks)
{
    if (g_bMarkers)
        Record(g_aLines, SLine{from.x, from.y, to.x, to.y, Expiry(ticks)});
}

void Circle(const SCircle& c, int ticks)
{
    if (g_bMarkers)
        Record(g_aCircles, SDebugCircle{c.x, c.y, c.r, Expiry(ticks)});
}

void Circle(SPos centre, float fRadius, int ticks)
{
    Circle(SCircle{centre.x, centre.y, fRadius}, ticks);
}

void Box(const Base::SRect& rc, int ticks)
{
    if (g_bMarkers)
        Record(g_aBoxes, SBox{rc.left, rc.top, rc.right, rc.bottom, Expiry(ticks)});
}

void Box(SPos a, SPos b, int ticks)
{
    Box(Base::SRect(a.x, a.y, b.x, b.y), ticks);
}

void Box(const STileRect& rc, int ticks)
{
    if (!g_bMarkers)
        return;
    // Right and bottom are inclusive tiles, so they are limited to the size less one.
    SPos a = STilePos(std::max(rc.left, 0), std::max(rc.top, 0)).ToPos();
    SPos b =
        STilePos(std::min(rc.right, g_nMapTileWidth - 1), std::min(rc.bottom, g_nMapTileHeight - 1)).ToPos();
    // Widening by 0.4 on each side gives a single tile a box 0.8 across instead of a point.
    a.x -= 0.4f;
    a.y -= 0.4f;
    b.x += 0.4f;
    b.y += 0.4f;
    Box(a, b, ticks);
}

void Text(SPos pos, const Base::CString& str, int ticks)
{
    if (!g_bMarkers)
        return;
    const STextBlurb blurb{pos.x, pos.y, Expiry(ticks), str};
    // The search for an equal text is made only up to 99 stored texts; beyond that a text is added
    // unchecked.
    if (g_aSTextBlurbs.Count() <= 99)
        for (int i = g_aSTextBlurbs.Count() - 1; i >= 0; --i)
        {
            const STextBlurb& o = g_aSTextBlurbs[i];
            if (o.x == blurb.x && o.y == blurb.y && o.ticksExpiry == blurb.ticksExpiry && o.str == blurb.str)
                return;
        }
    g_aSTextBlurbs.Add(blurb);
}

void ExpireDebugShapes()
{
    const int ticksNow = ITimeLine::s_ticksNow;
    Expire(g_aLines, ticksNow);
    Expire(g_aDots, ticksNow);
    Expire(g_aCircles, ticksNow);
    Expire(g_aBoxes, ticksNow);
    Expire(g_aSTextBlurbs, ticksNow);
}

} // namespace Game

// Debug shapes: dots, lines, circles, boxes and texts that any code may drop on the map for a
// number of ticks; the front end draws them while g_bMarkers is on. Shapes persist across games
// and leave only when the clock reaches their expiry tick.
//
//   Game::Dot(pos, 200);   // shown for 200 ticks; a second equal call in the same tick is merged
#pragma once

#include "Game/World/Coordinates.h"
#include "base/CString.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

namespace Game
{

struct SDot
{
    float x, y;
    int ticksExpiry;
};
struct SLine
{
    float x1, y1, x2, y2;
    int ticksExpiry;
};
struct SCircle
{
    float x, y, r;
};
struct SDebugCircle
{
    float x, y, r;
    int ticksExpiry;
};
struct SBox
{
    float left, top, right, bottom;
    int ticksExpiry;
};
struct STextBlurb
{
    float x, y;
    int ticksExpiry;
    Base::CString str;
};

extern bool g_bMarkers;
extern Base::TStack<SDot> g_aDots;
extern Base::TStack<SLine> g_aLines;
extern Base::TStack<SDebugCircle> g_aCircles;
extern Base::TStack<SBox> g_aBoxes;
extern Base::TStack<STextBlurb> g_aSTextBlurbs;

void Dot(SPos pos, int ticks);
void Line(SPos from, SPos to, int ticks);
void Circle(const SCircle& circle, int ticks);
void Circle(SPos centre, float fRadius, int ticks);
void Box(const Base::SRect& rc, int ticks);
void Box(SPos a, SPos b, int ticks);
// Encloses the whole tiles of the rectangle.
void Box(const STileRect& rc, int ticks);
void Text(SPos pos, const Base::CString& str, int ticks);

// Removes every shape whose expiry tick has come; run after the time line advances.
void ExpireDebugShapes();

} // namespace Game

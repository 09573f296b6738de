// The tiles' sight altitudes side by side, for the line-of-sight walks that read a disc of them
// for every viewer placed: the tiles themselves lie far apart in memory. The map keeps the copy
// with its tiles, and a tile's change of sight altitude writes it through.
//
//   const float* afSight = SightAltitudes();   // by tile index; null without a map
//
// Every change is counted: a cell of 8 x 8 tiles keeps the count of its last change, so that what
// was worked out from the altitudes of an area can be known to hold still.
#pragma once

#include "Game/World/Coordinates.h"

#include <cstdint>

namespace Game
{

const float* SightAltitudes();
// A tile's sight altitude became fSight.
void NoteSightAltitude(STileIndex ti, float fSight);
// The count of changes so far (it never goes back, not even with a new map).
uint64_t SightAltitudeChanges();
// The count at the last change of a tile in the rectangle, clipped to the map; a new map counts as
// a change of every tile.
uint64_t LastSightAltitudeChangeIn(int xMin, int yMin, int xMax, int yMax);
// Whether a tile of the rectangle, clipped to the map, changed after the count nSince: as
// LastSightAltitudeChangeIn(...) > nSince, mostly from a few blocks of cells.
bool SightAltitudeChangedIn(int xMin, int yMin, int xMax, int yMax, uint64_t nSince);
// The tiles of the changes after the count nSince, oldest first: their number, or -1 when there
// are more than cMax, the recent changes no longer reach back so far or a new map came since.
int SightAltitudeChangesSince(uint64_t nSince, STileIndex* ati, int cMax);
// The tiles of those changes that lie no farther than nReach from (x, y) along either axis, oldest
// first: their number, -2 when more than cMax lie there, or -1 when the recent changes no longer
// reach back so far or a new map came since.
int SightAltitudeChangesNear(uint64_t nSince, int x, int y, int nReach, STileIndex* ati, int cMax);

} // namespace Game

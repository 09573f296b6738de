// Which tiles may hold map objects, for the map's walks over a rectangle or a circle: a bit per
// tile, set when an object is put on the tile and cleared by a walk that finds the tile empty, so
// a set bit may be stale but a clear one is always an empty tile. The bits run down the columns
// (bit x * height + y), the order the walks visit, so a walk skips 64 empty tiles a word.
//
//   MarkTileOccupied(tpos);   // wherever an object goes onto a tile's list
#pragma once

#include "Game/World/Coordinates.h"

namespace Game
{

void MarkTileOccupied(const STilePos& tpos);

} // namespace Game

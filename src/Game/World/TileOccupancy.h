// Which tiles may hold map objects, for the map's walks over a rectangle or a circle: a bit per
// tile, set when an object is put on the tile and cleared by a walk that finds the tile empty, so
// a set bit may be stale but a clear one is always an empty tile. The bits run down the columns
// (bit x * height + y), the order the walks visit, so a walk skips 64 empty tiles a word.
//
//   MarkTileOccupied(tpos);   // wherever an object goes onto a tile's list
//   if (HoldsObjects(pTile)) ...walk pTile->GetObjs()...
#pragma once

#include "Game/World/Coordinates.h"

namespace Game
{

class CGameTile;

void MarkTileOccupied(const STilePos& tpos);
// Whether the tile of the map's array holds an object: a tile whose bit is clear is not read, so
// that a pass over many tiles touches only those that may hold one. A tile found empty has its
// bit cleared.
bool HoldsObjects(const CGameTile* pTile);
// False only for a tile that holds no object (its bit is clear); reads no tile.
bool MayHoldObjects(const CGameTile* pTile);

} // namespace Game

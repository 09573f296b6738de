// Which tiles may hold map objects, for the map's walks over a rectangle or a circle: a bit per
// tile, set when an object is put on the tile and cleared by a walk that finds the tile empty, so
// a set bit may be stale but a clear one is always an empty tile. The bits run down the columns
// (bit x * height + y), the order the walks visit, so a walk skips 64 empty tiles a word.
//
//   MarkTileOccupied(tpos);   // wherever an object goes onto a tile's list
//   if (TileHoldsObjects(pTile)) ...walk its objects...
//
// The same place notes whether a warp gate has ever gone onto a tile of the map: until one has,
// no tile holds one, and the tile rules skip their walk for a gate nearby.
#pragma once

#include "Game/World/Coordinates.h"

#include <cstddef>
#include <cstdint>

namespace Game
{

class CGameTile;

void MarkTileOccupied(const STilePos& tpos);
// False when the tile's list is empty, from its bit alone (a true may be stale); the bit is found
// from the tile's place in the map's array, the record is not read.
bool MayHoldObjects(const CGameTile* pTile);
// The same for each tile of a batch: abMay[i] answers for apTiles[i].
void MayHoldObjects(CGameTile* const* apTiles, int cTiles, bool* abMay);
// Whether the tile's list holds an object: the tile's record is read only when its bit is set,
// and a tile found empty has its bit cleared.
bool TileHoldsObjects(CGameTile* pTile);
// The bits themselves, for walks that work out a tile's bit from where it lies (bit
// x * cColumnBits + y of the cWords words); null with no map.
const uint64_t* OccupancyBits(int& cColumnBits, size_t& cWords);
// The same bits by tile index (bit ti of the cWords words, set and cleared with the column bits),
// for walks along a row; null with no map.
const uint64_t* OccupancyBitsByIndex(size_t& cWords);
void MarkWarpGatePlaced();
// False until a warp gate has gone onto a tile of the map made last; a true may be stale.
bool MayHoldWarpGates();

} // namespace Game

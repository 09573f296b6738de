// Which tiles may hold map objects, for the map's walks over a rectangle or a circle: a bit per
// tile, set when an object is put on the tile and cleared by a walk that finds the tile empty, so
// a set bit may be stale but a clear one is always an empty tile. The bits run down the columns
// (bit x * height + y), the order the walks visit, so a walk skips 64 empty tiles a word.
//
//   MarkTileOccupied(tpos);   // wherever an object goes onto a tile's list
//   if (HoldsObjects(pTile, OccupancyBitAt(x, y))) ...walk pTile->GetObjs()...
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"

#include <cstdint>
#include <vector>

namespace Game
{

void MarkTileOccupied(const STilePos& tpos);

extern std::vector<uint64_t> g_anTileOccupied;
extern int g_cOccupancyColumnBits;

// The bit of tile (x, y).
inline uint32_t OccupancyBitAt(int x, int y)
{
    return uint32_t(x * g_cOccupancyColumnBits + y);
}

// False only for a tile that holds no object (its bit is clear); reads no tile.
inline bool MayHoldObjects(uint32_t iBit)
{
    return (iBit >> 6) >= g_anTileOccupied.size() || (g_anTileOccupied[iBit >> 6] >> (iBit & 63) & 1) != 0;
}

// Whether the tile of bit iBit holds an object, read from the tile only when its bit is set, so
// that a pass over many tiles touches only those that may hold one; a tile found empty has its
// bit cleared.
inline bool HoldsObjects(const CGameTile* pTile, uint32_t iBit)
{
    if (!MayHoldObjects(iBit))
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(pTile->IsEmpty(), "a tile with objects is marked empty");
#endif
        return false;
    }
    if (!pTile->IsEmpty())
        return true;
    if ((iBit >> 6) < g_anTileOccupied.size())
        g_anTileOccupied[iBit >> 6] &= ~(uint64_t(1) << (iBit & 63));
    return false;
}

} // namespace Game

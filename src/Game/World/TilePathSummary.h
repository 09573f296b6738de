// One byte a tile, side by side, of what the map's path searches read of a tile most often: the
// tile records lie 264 bytes apart, so a search over thousands of tiles would miss the cache at
// nearly every one. The searches write what they learn of a tile (GamePathing.cpp); every change
// to what they read (an object arriving, a marker laid, a planned path added or taken off, the
// flatness or a tile flag set) forgets it, and the next search learns it again from the record.
// An object or marker leaving forgets nothing: a search then reads the record and learns it again.
//
//   uint8_t* anSummary = TilePathSummaries();   // by tile index; null without a map
//   ForgetTilePathSummary(ti);                   // after changing what the searches read
#pragma once

#include "Game/World/Coordinates.h"

#include <cstdint>
#include <vector>

namespace Game
{

// The summaries, 0 (nothing known) for every tile of a new map; empty without a map.
extern std::vector<uint8_t> g_anTilePathSummary;

inline uint8_t* TilePathSummaries()
{
    return g_anTilePathSummary.empty() ? nullptr : g_anTilePathSummary.data();
}

inline void ForgetTilePathSummary(STileIndex ti)
{
    if (unsigned(ti.i) < g_anTilePathSummary.size())
        g_anTilePathSummary[size_t(ti.i)] = 0;
}

} // namespace Game

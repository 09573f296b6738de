// One byte a tile, side by side, of what the map's path searches read of a tile most often: the
// tile records lie 264 bytes apart, so a search over thousands of tiles would miss the cache at
// nearly every one. The searches write what they learn of a tile (GamePathing.cpp); every change
// to what they read (an object arriving, a marker laid, the flatness or a tile flag set) forgets
// it, and the next search learns it again from the record. An object or marker leaving forgets
// nothing: a search then reads the record and learns it again. A planned path added or taken off
// forgets nothing either: the count is the record's only field behind TPS_NO_EXTRA_COSTS, so the
// change sets or clears that bit in place.
//
//   uint8_t* anSummary = TilePathSummaries();   // by tile index; null without a map
//   ForgetTilePathSummary(ti);                   // after changing what the searches read
//   NotePlannedPathCount(ti, cPlanned);          // after changing the tile's planned paths
#pragma once

#include "Game/World/Coordinates.h"

#include <cstdint>
#include <vector>

namespace Game
{

// What a tile's summary holds once a search has learnt it. A bit that says something is absent
// may be clear although it is absent (a leaving object forgets nothing); a set one holds.
enum TILE_PATH_SUMMARY : uint8_t
{
    TPS_KNOWN = 0x01,
    // IsSteep.
    TPS_STEEP = 0x02,
    TPS_ROAD = 0x04,
    // No object and no movement reservation: only steepness can block the tile.
    TPS_NO_OBJECTS = 0x08,
    // As TPS_NO_OBJECTS, and no fire field, slowness field or planned path: entering the tile
    // costs its road factor alone (and, for air movers, its flatness).
    TPS_NO_EXTRA_COSTS = 0x10,
    // No fire field and no slowness field: with TPS_NO_OBJECTS, entering the tile costs its road
    // factor and its planned paths.
    TPS_NO_FIELDS = 0x20,
};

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

inline void NotePlannedPathCount(STileIndex ti, int cPlanned)
{
    if (unsigned(ti.i) >= g_anTilePathSummary.size())
        return;
    uint8_t& n = g_anTilePathSummary[size_t(ti.i)];
    constexpr uint8_t c_nFree = TPS_NO_OBJECTS | TPS_NO_FIELDS;
    n = cPlanned == 0 && (n & c_nFree) == c_nFree ? uint8_t(n | TPS_NO_EXTRA_COSTS) : uint8_t(n & ~TPS_NO_EXTRA_COSTS);
}

} // namespace Game

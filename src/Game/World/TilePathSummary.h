// One byte a tile, side by side, of what the map's path searches read of a tile most often: the
// tile records lie 256 bytes apart, so a search over thousands of tiles would miss the cache at
// nearly every one. The searches write what they learn of a tile (GamePathing.cpp); every change
// to what they read (an object arriving, a marker laid, the flatness or a tile flag set) forgets
// it, and the next search learns it again from the record. An object or marker leaving forgets
// nothing: a search then reads the record and learns it again. A planned path added or taken off
// forgets nothing either: the tiles' planned-path counts are kept here, beside the summaries
// (the move tasks change them for every tile they reserve, the searches read them for every tile
// they cost, and neither need read the record), and a change sets or clears TPS_NO_EXTRA_COSTS in
// place.
//
//   uint8_t* anSummary = TilePathSummaries();   // by tile index; null without a map
//   ForgetTilePathSummary(ti);                   // after changing what the searches read
//   AdjustTilePlannedPathCount(i, +1);           // CTile::AdjustPlannedPathCount
#pragma once

#include "Game/World/Coordinates.h"
#include "outside/Base/Assert.h"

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
    // No fire field and no slowness field: with TPS_NO_BLOCKERS, entering the tile costs its
    // road factor and its planned paths.
    TPS_NO_FIELDS = 0x20,
    // No movement reservation, and no object but those that never block (CMapObj::MayBlockMovers):
    // for a search with a mover only steepness can block the tile, and its objects add no cost.
    TPS_NO_BLOCKERS = 0x40,
};

// The summaries, 0 (nothing known) for every tile of a new map; empty without a map.
extern std::vector<uint8_t> g_anTilePathSummary;
// The planned paths through each tile, 0 for every tile of a new map; empty without a map.
extern std::vector<int> g_acTilePlannedPaths;

inline uint8_t* TilePathSummaries()
{
    return g_anTilePathSummary.empty() ? nullptr : g_anTilePathSummary.data();
}

inline void ForgetTilePathSummary(STileIndex ti)
{
    if (unsigned(ti.i) < g_anTilePathSummary.size())
        g_anTilePathSummary[size_t(ti.i)] = 0;
}

inline int TilePlannedPathCount(int iTile)
{
    return unsigned(iTile) < g_acTilePlannedPaths.size() ? g_acTilePlannedPaths[size_t(iTile)] : 0;
}

// The count and summary of a tile on the map, in the tables given.
inline void AdjustPlannedPathCountIn(int* acPlanned, uint8_t* anSummary, size_t iTile, int nDelta)
{
    const int cPlanned = acPlanned[iTile] += nDelta;
    uint8_t& n = anSummary[iTile];
    constexpr uint8_t c_nFree = TPS_NO_OBJECTS | TPS_NO_FIELDS;
    n = cPlanned == 0 && (n & c_nFree) == c_nFree ? uint8_t(n | TPS_NO_EXTRA_COSTS)
                                                  : uint8_t(n & ~TPS_NO_EXTRA_COSTS);
}

inline void AdjustTilePlannedPathCount(int iTile, int nDelta)
{
    if (unsigned(iTile) >= g_acTilePlannedPaths.size())
        return;
    AdjustPlannedPathCountIn(g_acTilePlannedPaths.data(), g_anTilePathSummary.data(), size_t(iTile), nDelta);
}

// What AdjustTilePlannedPathCounts does with a sign fixed (+1 or -1). A count left above or below 0
// clears TPS_NO_EXTRA_COSTS whatever else the summary says, so only a count that reaches 0 asks
// AdjustPlannedPathCountIn's full test.
template <int nSign, class TEntry>
void AdjustTilePlannedPathCountsBy(int* acPlanned, uint8_t* anSummary, size_t cTiles, const TEntry* aEntries,
                                   int cEntries)
{
    for (const TEntry *pEntry = aEntries, *pEnd = aEntries + cEntries; pEntry != pEnd; ++pEntry)
    {
        const int cShares = pEntry->cShares;
        const size_t iTile = size_t(unsigned(pEntry->iTile));
        if (cShares <= 0 || iTile >= cTiles)
            continue;
#ifndef NDEBUG
        int acCheck[1] = {acPlanned[iTile]};
        uint8_t anCheck[1] = {anSummary[iTile]};
        AdjustPlannedPathCountIn(acCheck, anCheck, 0, nSign * cShares);
#endif
        const int cPlanned = acPlanned[iTile] += nSign > 0 ? cShares : -cShares;
        if (cPlanned != 0)
            anSummary[iTile] &= uint8_t(~TPS_NO_EXTRA_COSTS);
        else
            AdjustPlannedPathCountIn(acPlanned, anSummary, iTile, 0);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(acCheck[0] == cPlanned && anCheck[0] == anSummary[iTile],
                         "a planned-path share's count");
#endif
    }
}

// AdjustTilePlannedPathCount(entry.iTile, nSign * entry.cShares) for each entry that holds
// shares, in order, the tables read once: each byte a summary's store writes could be any of
// theirs, so a loop of single adjustments reads them again at every entry. nSign is +1 or -1.
template <class TEntry> void AdjustTilePlannedPathCounts(const TEntry* aEntries, int cEntries, int nSign)
{
    BASE_ASSERT(nSign == 1 || nSign == -1);
    int* const acPlanned = g_acTilePlannedPaths.data();
    uint8_t* const anSummary = g_anTilePathSummary.data();
    const size_t cTiles = g_acTilePlannedPaths.size();
    if (nSign > 0)
        AdjustTilePlannedPathCountsBy<+1>(acPlanned, anSummary, cTiles, aEntries, cEntries);
    else
        AdjustTilePlannedPathCountsBy<-1>(acPlanned, anSummary, cTiles, aEntries, cEntries);
}

} // namespace Game

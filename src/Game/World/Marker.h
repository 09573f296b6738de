// Tile markers: what scanners, movers and regions leave on the tiles they watch, so that a tile
// knows who watches it. A marker is linked into one of the tile's marker lists, one per kind:
//   0 movement reservations, 1 attacker scan ranges, 2 fire fighters, 3 fire starters,
//   8 slowness fields, 9 trackers, 10 mission regions; 4-7, 11 and 12 other scanner kinds.
#pragma once

#include "base/FastList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Game
{

class CGameTile;

constexpr int c_cMarkerKinds = 13;

class CMarker : public Base::TLinkedListNode<CMarker>
{
public:
    CMarker() = default;
    CMarker(const CMarker&) = delete;
    CMarker& operator=(const CMarker&) = delete;
    virtual ~CMarker() = default;

    // The kind of list the marker belongs in; -1 for markers that do not say.
    virtual int GetKind() const { return -1; }

    // Links the marker into the list of that kind on the tile.
    void AddToTile(int nKind, CGameTile* pTile);
    // The tile whose list of that kind holds the marker; null while it is not linked.
    CGameTile* GetTile(int nKind) const;
};

// Whether the tile's list of that kind may hold a marker, from a bit per kind and tile kept in
// one flat array beside the tiles: set whenever a marker is laid and cleared by TileHoldsMarkers
// finding the list empty, so a set bit may be stale but a clear one is an empty list. The walks
// made on every step of a unit (who tracks the tile, which fire fields and auras cover it) so
// read no list where no such marker lies.
inline bool TileMayHoldMarkers(const CGameTile* pTile, int nKind);
// Whether the list holds a marker: the list is read only when the bit is set.
inline bool TileHoldsMarkers(CGameTile* pTile, int nKind);
// The same, out of line: reads the list where the bit is set (a debug build checks a clear bit).
bool TileListHoldsMarkers(CGameTile* pTile, int nKind);

// By tile (its place in the map's array), a bit for each kind whose list may hold a marker, sized
// and cleared for the map as it is made; the inline functions above are defined after CGameTile
// (GameTile.h).
extern std::vector<uint16_t> g_amaskMarkerKinds;

// A marker that carries one value for its owner to recognise it by.
class CMarkerWithContext : public CMarker
{
public:
    explicit CMarkerWithContext(intptr_t context) : m_context(context) {}
    intptr_t GetContext() const { return m_context; }

private:
    intptr_t m_context;
};

} // namespace Game

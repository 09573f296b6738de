// CMarkerTeamCounts: how many attacker markers each team has on each tile, so that an object
// entering a tile walks the tile's markers only when a team hostile to it watches there. Each
// marker is counted under the team its attacker had when it was laid (the marker keeps the
// slot), and an attacker whose team changed counts its markers anew before it moves.
//
//   const int iSlot = CMarkerTeamCounts::SlotOf(pTeam);
//   CMarkerTeamCounts::Add(iSlot, pTile);         // with each marker laid, Remove with each dropped
//   if (CMarkerTeamCounts::MayHoldEnemyOf(pOwnTeam, pTile)) ...walk the markers...
#pragma once

#include "Game/World/GameTile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Game
{

class IGameTeam;

class CMarkerTeamCounts
{
public:
    // The slot the team's markers are counted in; teams past the table share the last slot,
    // which every team takes for hostile.
    static int SlotOf(const IGameTeam* pTeam);
    // The team table in use: its slots stay valid while the number stays (never 0).
    static uint32_t GetTableNumber() { return s_nTable; }
    static bool IsCurrent(uint32_t nTable) { return nTable == s_nTable; }
    static void Add(int iSlot, const CGameTile* pTile)
    {
        uint16_t* pc = CountOf(iSlot, pTile);
        if (pc && *pc < UINT16_MAX && s_cCounted != 0)
        {
            ++*pc;
            ++s_cCounted;
        }
        else
            AddRarely(iSlot, pTile);
    }
    static void Remove(int iSlot, const CGameTile* pTile)
    {
        --s_cCounted;
        uint16_t* pc = CountOf(iSlot, pTile);
        if (pc && *pc > 0)
            --*pc;
        else
            s_bExact = false;
    }
    static void Prefetch(const CGameTile* pTile)
    {
        if (const uint16_t* pc = CountOf(0, pTile))
            __builtin_prefetch(pc, 1);
    }
    // False only when no marker of a team hostile to pTeam lies on the tile.
    static bool MayHoldEnemyOf(const IGameTeam* pTeam, const CGameTile* pTile);
    // A new game starts the table afresh once no marker is counted.
    static void OnGameCreated();

private:
    static constexpr int c_cSlots = 16;
    static constexpr int c_iOverflowSlot = c_cSlots - 1;

    // The count of the slot on the tile; null for a tile outside the table.
    static uint16_t* CountOf(int iSlot, const CGameTile* pTile);
    // Add's other cases: the first marker (the table is laid out for the map), a tile outside
    // the table, a full count.
    static void AddRarely(int iSlot, const CGameTile* pTile);

    static std::vector<uint16_t> s_acMarkers;
    static size_t s_cTiles;
    static const IGameTeam* s_apTeams[c_cSlots];
    static int s_cTeams;
    static int64_t s_cCounted;
    // Cleared when a count could not be kept (a tile outside the table, a count past its
    // width): every tile is then taken to hold enemies until no marker is counted.
    static bool s_bExact;
    static uint32_t s_nTable;
};

inline uint16_t* CMarkerTeamCounts::CountOf(int iSlot, const CGameTile* pTile)
{
    const size_t ti = size_t(int(pTile->GetTileIndex()));
    return ti < s_cTiles ? &s_acMarkers[ti * c_cSlots + size_t(iSlot)] : nullptr;
}

} // namespace Game

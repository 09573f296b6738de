// CTileAttackeeTeams: which teams' attackees may stand on each tile, a bit per marker team slot
// (CMarkerTeamSlots) in one flat array, so that a scanner stepping onto tiles walks the objects
// only of those that may hold an attackee of a team hostile to it: the tiles' records and their
// objects are not read for tiles of friends alone. A bit is set whenever an attackee goes onto
// the tile or takes a team on it, and the bits are set anew from the objects whenever a walk
// reads them all, so a set bit may be stale but a clear one is a team no attackee of the tile has.
//
//   CTileAttackeeTeams::Note(pTile, pTeam);            // an attackee of pTeam is on the tile
//   if (CTileAttackeeTeams::MaskOf(pTile) & maskHostile) ...walk the tile's objects...
#pragma once

#include "Game/World/GameTile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Game
{

class IGameTeam;

class CTileAttackeeTeams
{
public:
    // Every slot: the answer for a tile nothing is known of.
    static constexpr uint32_t c_maskAll = 0xFFFF;

    // An attackee of the team stands on the tile (none: no team, no bit).
    static void Note(const CGameTile* pTile, const IGameTeam* pTeam);
    // The slots of the teams whose attackees may stand on the tile.
    static uint32_t MaskOf(const CGameTile* pTile)
    {
        const size_t ti = size_t(pTile - g_pFirstTile);
        return ti < s_aMasks.size() && IsTableCurrent() ? s_aMasks[ti] : c_maskAll;
    }
    // Clears abMay[i] for each tile apTiles[i] whose mask misses maskSlots, as a test of MaskOf
    // would: the table is asked once for the batch, not once a tile.
    static void KeepTilesOfSlots(uint32_t maskSlots, CGameTile* const* apTiles, int cTiles, bool* abMay);
    // The slots of the teams of the attackees that a walk of all the tile's objects found.
    static void SetFound(const CGameTile* pTile, uint32_t maskFound);

private:
    static bool IsTableCurrent();
    // Makes the masks fit the map and the team table in use.
    static void Refresh();

    static std::vector<uint16_t> s_aMasks;
    // The team table the slots of the masks are of.
    static uint32_t s_nTable;
};

} // namespace Game

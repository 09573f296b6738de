#include "Game/Combat/TileAttackeeTeams.h"

#include "Game/Combat/MarkerTeamSlots.h"

#include <algorithm>

namespace Game
{

static_assert(CMarkerTeamSlots::c_cSlots <= 16, "every team slot has a bit of a tile's mask");

std::vector<uint16_t> CTileAttackeeTeams::s_aMasks;
uint32_t CTileAttackeeTeams::s_nTable = 0;

bool CTileAttackeeTeams::IsTableCurrent()
{
    return CMarkerTeamSlots::IsCurrent(s_nTable);
}

void CTileAttackeeTeams::Refresh()
{
    // A new table numbers the teams afresh: what the masks said is lost, so every tile may hold
    // every team until a walk finds out; so too the tiles of a larger map.
    if (!IsTableCurrent())
    {
        std::fill(s_aMasks.begin(), s_aMasks.end(), uint16_t(c_maskAll));
        s_nTable = CMarkerTeamSlots::GetTableNumber();
    }
    if (s_aMasks.size() < size_t(std::max(g_cMapTileCount, 0)))
        s_aMasks.resize(size_t(g_cMapTileCount), uint16_t(c_maskAll));
}

void CTileAttackeeTeams::Note(const CGameTile* pTile, const IGameTeam* pTeam)
{
    if (!pTeam)
        return;
    const size_t ti = size_t(pTile - g_pFirstTile);
    if (ti >= s_aMasks.size() || !IsTableCurrent()) [[unlikely]]
        Refresh();
    if (ti < s_aMasks.size())
        s_aMasks[ti] = uint16_t(s_aMasks[ti] | 1u << CMarkerTeamSlots::SlotOf(pTeam));
}

void CTileAttackeeTeams::KeepTilesOfSlots(uint32_t maskSlots, CGameTile* const* apTiles, int cTiles, bool* abMay)
{
    // A table out of date, or a tile past it, answers every slot.
    const bool bCurrent = IsTableCurrent();
    const uint16_t* const pMasks = s_aMasks.data();
    const size_t cMasks = bCurrent ? s_aMasks.size() : 0;
    const CGameTile* const pFirst = g_pFirstTile;
    for (int i = 0; i < cTiles; ++i)
    {
        if (!abMay[i])
            continue;
        const size_t ti = size_t(apTiles[i] - pFirst);
        if (((ti < cMasks ? uint32_t(pMasks[ti]) : c_maskAll) & maskSlots) == 0)
            abMay[i] = false;
    }
}

void CTileAttackeeTeams::SetFound(const CGameTile* pTile, uint32_t maskFound)
{
    const size_t ti = size_t(pTile - g_pFirstTile);
    if (ti < s_aMasks.size() && IsTableCurrent())
        s_aMasks[ti] = uint16_t(maskFound);
}

} // namespace Game

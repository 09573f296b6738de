// The per-tile, per-team counts of attacker markers.
#include "Game/Combat/MarkerTeamCounts.h"

#include "Game/Players/Team.h"

#include <algorithm>

namespace Game
{

std::vector<uint16_t> CMarkerTeamCounts::s_acMarkers;
size_t CMarkerTeamCounts::s_cTiles = 0;
const IGameTeam* CMarkerTeamCounts::s_apTeams[c_cSlots] = {};
int CMarkerTeamCounts::s_cTeams = 0;
int64_t CMarkerTeamCounts::s_cCounted = 0;
bool CMarkerTeamCounts::s_bExact = true;
uint32_t CMarkerTeamCounts::s_nTable = 1;

// Looks a team up and registers it on first sight. Once the named slots are used up, later teams
// share the overflow slot and their identity is not kept.
int CMarkerTeamCounts::SlotOf(const IGameTeam* pTeam)
{
    for (int i = 0; i < s_cTeams; ++i)
        if (s_apTeams[i] == pTeam)
            return i;
    if (s_cTeams == c_iOverflowSlot)
        return c_iOverflowSlot;
    s_apTeams[s_cTeams] = pTeam;
    return s_cTeams++;
}

void CMarkerTeamCounts::AddRarely(int iSlot, const CGameTile* pTile)
{
    // The table is resized only while nothing is counted, since assign wipes it. A count that is
    // missing or already at 65535 is not raised, and the table is marked inexact.
    if (s_cCounted == 0 && (s_cTiles != size_t(g_cMapTileCount) || !s_bExact))
    {
        s_cTiles = size_t(std::max(g_cMapTileCount, 0));
        s_acMarkers.assign(s_cTiles * c_cSlots, 0);
        s_bExact = true;
    }
    ++s_cCounted;
    uint16_t* pc = CountOf(iSlot, pTile);
    if (pc && *pc < UINT16_MAX)
        ++*pc;
    else
        s_bExact = false;
}

// Errs towards true: inexact counts or markers in the overflow slot cannot rule out an enemy.
bool CMarkerTeamCounts::MayHoldEnemyOf(const IGameTeam* pTeam, const CGameTile* pTile)
{
    if (!s_bExact)
        return true;
    const uint16_t* pc = CountOf(0, pTile);
    if (!pc)
        return s_cCounted != 0;
    if (pc[c_iOverflowSlot])
        return true;
    for (int iSlot = 0; iSlot < s_cTeams; ++iSlot)
        if (pc[iSlot] && pTeam && s_apTeams[iSlot] && s_apTeams[iSlot]->IsEnemy(pTeam))
            return true;
    return false;
}

void CMarkerTeamCounts::OnGameCreated()
{
    // Resetting with markers still counted would lose them. Slot numbers handed out earlier lose
    // their meaning here, and s_nTable changes with them.
    if (s_cCounted != 0)
        return;
    s_cTeams = 0;
    ++s_nTable;
    s_acMarkers.assign(s_acMarkers.size(), 0);
    s_bExact = true;
}

} // namespace Game

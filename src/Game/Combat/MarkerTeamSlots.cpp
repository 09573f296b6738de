// The team slots of the attacker marks.
#include "Game/Combat/MarkerTeamSlots.h"

#include "Game/Players/Team.h"

namespace Game
{

const IGameTeam* CMarkerTeamSlots::s_apTeams[c_cSlots] = {};
int CMarkerTeamSlots::s_cTeams = 0;
uint32_t CMarkerTeamSlots::s_nTable = 1;

int CMarkerTeamSlots::SlotOf(const IGameTeam* pTeam)
{
    for (int i = 0; i < s_cTeams; ++i)
        if (s_apTeams[i] == pTeam)
            return i;
    // Slots 0 to 14 go to the first fifteen teams that ask. After that s_cTeams stays at 15 and a
    // later team gets slot 15 without being recorded, so FindSlot answers -1 for it.
    if (s_cTeams == c_iOverflowSlot)
        return c_iOverflowSlot;
    s_apTeams[s_cTeams] = pTeam;
    return s_cTeams++;
}

int CMarkerTeamSlots::FindSlot(const IGameTeam* pTeam)
{
    for (int i = 0; i < s_cTeams; ++i)
        if (s_apTeams[i] == pTeam)
            return i;
    return -1;
}

bool CMarkerTeamSlots::AnyHostileTo(const IGameTeam* pTeam, uint32_t maskSlots)
{
    // Tested before pTeam, so that marks in the shared slot count as hostile even to an object
    // without a team.
    if (maskSlots & 1u << c_iOverflowSlot)
        return true;
    if (!pTeam)
        return false;
    for (int iSlot = 0; iSlot < s_cTeams; ++iSlot)
        if ((maskSlots >> iSlot & 1) != 0 && s_apTeams[iSlot] && s_apTeams[iSlot]->IsEnemy(pTeam))
            return true;
    return false;
}

uint32_t CMarkerTeamSlots::HostileSlotsOf(const IGameTeam* pTeam)
{
    uint32_t mask = 1u << c_iOverflowSlot;
    if (!pTeam)
        return mask;
    for (int iSlot = 0; iSlot < s_cTeams; ++iSlot)
        if (s_apTeams[iSlot] && pTeam->IsEnemy(s_apTeams[iSlot]))
            mask |= 1u << iSlot;
    return mask;
}

void CMarkerTeamSlots::OnTeamGone(const IGameTeam* pTeam)
{
    for (int i = 0; i < s_cTeams; ++i)
        if (s_apTeams[i] == pTeam)
            s_apTeams[i] = nullptr;
}

void CMarkerTeamSlots::OnGameCreated(bool bMarksLeft)
{
    if (bMarksLeft)
        return;
    // The old pointers may stay in the array, since the searches stop at s_cTeams. The new number
    // makes IsCurrent false for slots handed out before.
    s_cTeams = 0;
    ++s_nTable;
}

} // namespace Game

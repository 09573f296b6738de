// CMarkerTeamSlots: the small numbers that the attacker marks carry for their teams, so that an
// object entering a tile asks the tile's watchers only when a team hostile to it watches there,
// from the marks alone. A mark keeps the slot of the team its attacker had when it was laid, and
// an attacker whose team changed files its marks anew before it moves.
//
//   const int iSlot = CMarkerTeamSlots::SlotOf(pTeam);   // carried by each mark laid
//   if (CMarkerTeamSlots::AnyHostileTo(pOwnTeam, maskSlotsOnTile)) ...a hostile watcher...
#pragma once

#include <cstdint>

namespace Game
{

class IGameTeam;

class CMarkerTeamSlots
{
public:
    static constexpr int c_cSlots = 16;

    // The slot of the team; teams past the table share the last slot, which every team takes
    // for hostile.
    static int SlotOf(const IGameTeam* pTeam);
    // The slot the team has, or -1 while it has none or shares the last one; takes no slot.
    static int FindSlot(const IGameTeam* pTeam);
    // The team table in use: its slots stay valid while the number stays (never 0).
    static uint32_t GetTableNumber() { return s_nTable; }
    static bool IsCurrent(uint32_t nTable) { return nTable == s_nTable; }
    // Whether the marks of any of the slots (bit i for slot i) are hostile to pTeam. Only the
    // teams of those slots are asked: a slot no mark carries may name a team already gone.
    static bool AnyHostileTo(const IGameTeam* pTeam, uint32_t maskSlots);
    // The slots (bit i for slot i) whose teams pTeam takes for enemies (pTeam->IsEnemy), the
    // shared last slot always among them.
    static uint32_t HostileSlotsOf(const IGameTeam* pTeam);
    // A new game starts the table afresh, when no mark is left.
    static void OnGameCreated(bool bMarksLeft);
    // A team going away leaves its slot empty (never taken again in this table), so that no
    // question about hostile slots reaches it.
    static void OnTeamGone(const IGameTeam* pTeam);

private:
    static constexpr int c_iOverflowSlot = c_cSlots - 1;

    static const IGameTeam* s_apTeams[c_cSlots];
    static int s_cTeams;
    static uint32_t s_nTable;
};

} // namespace Game

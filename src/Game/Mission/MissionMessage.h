// Messages of mission scripts for the player's error display: kind 1 while a mission is read,
// kind 0 while its scripts run. The format is always the game's own; names and texts from the
// mission file go in as arguments only. They never reach the checksummed trace channels.
#pragma once

namespace Game
{

enum EMissionMessageKind
{
    MM_RUNNING = 0,
    MM_READING = 1,
};

void ShowMissionMessage(int nKind, const char16_t* pszFormat, ...);

} // namespace Game

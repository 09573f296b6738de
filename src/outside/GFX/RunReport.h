// The lines a headless run prints about its game: the progress line every c_ticksProgress ticks
// and the summary line at the end. The text is made from tallies, so it can be built and checked
// without a game; CollectPlayerTallies reads them from the running game.
//
//   std::puts(FormatProgressLine(tick, CollectPlayerTallies()).c_str());
//   // grunk: tick 10000; Player: units 12, structures 4, grunk 300, people 20, gas 0; CPU1: ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Game
{
class IGameAttackee;
}

namespace GFX
{

struct SPlayerTally
{
    std::string strName;
    int nTeam = 0; // the team's number, as the summary names it
    int cUnits = 0;
    int cStructures = 0;
    int anResources[3] = {}; // grunk, people, gas
    int cUnitsBuilt = 0;
    int cUnitsLost = 0;
};

struct SRunSummary
{
    std::string strOutcome; // "game over", "tick limit" ...
    bool bReplay = false;
    int tickLast = 0;
    int cChecksumsSent = 0;
    int cChecksumsCompared = 0;
    int tickOutOfSync = -1;
    bool bGameOver = false;          // the game ended, so aWinningTeams is its result
    std::vector<int> aWinningTeams;  // team numbers; empty when no team won
    std::vector<SPlayerTally> aPlayers;
    int cTicksPlayed = 0;            // the game ticks the loop ran in msPlayed real milliseconds
    uint64_t msPlayed = 0;
};

// Game ticks a second at normal speed: the "x real time" of the summary.
constexpr int c_nRealTimeTicksPerSecond = 100;

std::string FormatProgressLine(int tick, const std::vector<SPlayerTally>& aPlayers);
std::string FormatSummaryLine(const SRunSummary& summary);

// The game's players in the order of the settings' slots (the neutral player left out); a player
// already gone keeps its statistics and counts no units, structures or resources.
std::vector<SPlayerTally> CollectPlayerTallies();

// Counts a killed unit as its owner's loss, whether combat or a command killed it; once a unit.
void CountKilledAttackee(const Game::IGameAttackee* pAttackee);
// A new game counts its losses from none.
void ResetLossCounts();

} // namespace GFX

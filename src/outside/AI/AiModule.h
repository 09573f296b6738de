// The computer players' module. Its sink, installed as Game::g_psinkAi, makes a computer player
// (CComputerPlayer) for every player the game creates and lets each think on every tick; a player
// that a person controls is left alone, so the same module runs on every machine of a game and
// computes the same decisions there. A mission's tuning of a player (level, retreating and
// base-attack thresholds, production rate) goes to that player's computer player.
//
//   Ai::InitAIModule();     // installs the module's sink as Game::g_psinkAi
//   ... games ...
//   Ai::DeinitAIModule();   // puts the game's stand-by back
//
// The build plans the players follow come from the balance (BuildPlan.h).
#pragma once

#include "outside/AI/ComputerPlayer.h"
#include "base/CString.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Game
{
class IAiModuleSink;
}

namespace Ai
{

void InitAIModule();
void DeinitAIModule();
bool IsAIModuleUp();
Game::IAiModuleSink* GetAIModuleSink();

// Idle computer players keep their places but take no turns: a game of them is the baseline the
// benchmark of the computer players' cost measures against. Off at start.
void SetComputerPlayersIdle(bool bIdle);

// Wall time spent in the computer players' turns (the sink's tick calls) since the last reset, for
// the benchmark of their share of tick time; it never reaches the game.
long long GetThinkingNanoseconds();
void ResetThinkingTime();

struct SComputerPlayerReport
{
    int idPlayer = -1;
    int iDifficulty = 2;
    int race = -1;           // of its player, while the player is there
    bool bPlayed = false;    // it acted for its player (a person's player is left alone)
    bool bOut = false;       // its player is out of the game
    bool bDisabled = false;  // a mission stopped it (its level set to 0)
    int cAttackSize = 0;     // army units it gathers before an attack
    int cUnitsBuilt = 0;     // from the player's statistics
    int cStructuresBuilt = 0;
    int cFlagsCaptured = 0;  // in a capture-the-flag game
    int cGoalsScored = 0;    // in a football game: bombs its units planted that went off
    SComputerPlayerStats stats;
    // The kinds the game confirmed for the player, by their names: units made, buildings built,
    // techs researched, and special orders used and offered by its units.
    std::map<std::string, int> mapUnitsMade, mapBuildingsBuilt, mapTechsResearched, mapOrdersUsed, mapOrdersOffered;
    // The kinds of site that lay free near its start when it began.
    std::map<std::string, int> mapSitesNearStart;
};

// What a race can have by the balance: the buildings its build-site block lets it build, the
// units their "Units" make and the techs their "Research" lists, by name.
struct SRaceOffer
{
    std::set<std::string> setUnits, setBuildings, setTechs;
    // Kinds that only come from buildings bound to a site: the name of that site (by the first
    // such building).
    std::map<std::string, std::string> mapSiteBound;
};
// By race (0 human, 1 mutant), from the balance loaded now.
std::vector<SRaceOffer> GetRaceOffers();
// The offers kept when the last game was destroyed (empty before a game).
std::vector<SRaceOffer> GetLastRaceOffers();

// The computer players of the current game, or of the last one once it is destroyed, by player id.
std::vector<SComputerPlayerReport> GetComputerPlayerReports();

} // namespace Ai

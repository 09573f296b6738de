// Build plans: what a computer player of one race builds, in which order and how many of each,
// what it produces and researches, and when it attacks. A plan is a section of the balance file,
// "BUILD_PLAN_1" for the human race and "BUILD_PLAN_2" for the mutant race (BUILD_PLAN_<race + 1>),
// carried with the balance wherever it comes from (the game's data, a map, a mission, a replay).
//
//   BUILD_PLAN_1
//   {
//       Structures   = Windmill 2, Garage 1, Repair Station 1   // name and how many to keep, in order
//       Units        = Gatling Car 3, Flame Bike 1              // army designs and their shares
//       Workers      = 5        // peons kept at work (1 .. 30)
//       Research     = Capture  // research techs, in order, each once its building stands
//       ResearchFrom = 4        // army units built before research starts (0 .. 100)
//       AttackSize   = 8        // army units gathered before an attack (1 .. 100)
//       PowerReserve = 20       // spare power kept ahead of the next structure (0 .. 1000)
//       StorageReserve = 100    // free storage kept before another warehouse is planned (0 .. 10000)
//       Then         = 3        // optional: the plan whose structures follow once these stand
//       MetalSite    = Flame Tower  // optional: what goes on a precious-metal site near the start
//       MetalSiteRange = 24     // tiles from the start within which a metal site counts (1 .. 64)
//       SiteStructures = Human Chamber, Flak Tower   // optional: structures bound to a site
//   }
//
// A precious-metal site shows only to a team that has detected it. When the plan names a
// MetalSite structure and such a site lies within MetalSiteRange of the start, the player, its
// plan's structures standing, builds the structure that researches Detection, researches it (its
// peons then reveal the sites they pass), and puts one MetalSite structure on the nearest site its
// team has detected. The MetalSite structure must be one built on precious-metal sites.
//
// SiteStructures names structures that stand on a kind of site (a hut, a precious-metal or a
// super-toxic site). The player keeps one of each, trying them from a place set per game (from
// the player's id and the map's seed), so that players with few such sites build different ones,
// and only where a free site of the kind it knows of lies near; once its army stands they come
// between the Structures (one for every two of those standing), and once the Structures stand
// (and the MetalSite is seen to) one after another. Their requirements are planned among the
// Structures.
//
// A name without a count means 1. Structures a named one requires (balance requirements) are planned
// before it. A plan that names something unknown, gives a count outside its range, or whose "Then"
// chain or requirements come back to themselves is refused with a trace naming the fault, and the
// built-in plan of the race is used instead; a balance without a plan for the race also gets the
// built-in plan, traced once per game.
//
//   SBuildPlan plan = Ai::ChooseBuildPlan(Game::RT_HUMAN);
#pragma once

#include "GameBase/GameTech.h"
#include "Game/World/MapObjType.h"
#include "base/CString.h"

#include <vector>

namespace Base
{
class CSettingsBlock;
}

namespace Ai
{

struct SPlanStructure
{
    Game::MO_TYPE type = Game::MO_UNKNOWN;
    int cWanted = 1;
};

struct SPlanUnit
{
    Base::CString strDesign; // as the balance names the design
    int nShare = 1;
};

struct SBuildPlan
{
    std::vector<SPlanStructure> aStructures; // requirements first, then in the plan's order
    std::vector<Game::MO_TYPE> aSiteStructures; // bound to a site: one each, after the others
    std::vector<SPlanUnit> aUnits;
    std::vector<Game::GAME_TECH> aResearch;
    int cWorkers = 5;
    int cResearchFrom = 4;
    int cAttackSize = 8;
    int nPowerReserve = 20;
    int nStorageReserve = 100;
    Game::MO_TYPE typeMetalSite = Game::MO_UNKNOWN; // none: metal sites are left alone
    int nMetalSiteRange = 24;
};

// Trace channel of the computer players; it stays out of the game-state checksum.
constexpr int c_nAiChannel = 14;

// The built-in plan of the race (0 human, 1 mutant; other races get the human one).
SBuildPlan DefaultBuildPlan(int race);

// Reads the plan of the race from the balance's plans (plan n is aPlans[n - 1]). False, with the
// fault in strWhy, when the plan is refused; a missing plan is refused with strWhy empty.
bool ReadBuildPlan(const std::vector<const Base::CSettingsBlock*>& aPlans, int race, SBuildPlan& plan,
                   Base::CString& strWhy);

// The plan the race plays in this game: the balance's when it is sound, else the built-in one,
// with the refusal or the absence traced.
SBuildPlan ChooseBuildPlan(int race);

} // namespace Ai

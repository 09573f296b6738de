// The table of whole computer-player games, run from the release tree (`make ai-table`, which CI
// runs beside `make test`; `make ai-table AI_TABLE=full` plays the whole table). Each game runs in
// a child process of this binary, three at a time (GRUNK_AI_TABLE_JOBS sets how many); the parent gathers what each child's
// computer players report and prints the table: the games that hit the cap (with the reason known
// for them), the attacks launched and how they ended, difficulty against difficulty, and for each
// race how often every unit kind, building, tech and special order it can have occurred as the
// game confirmed it (kinds left out are listed with their reason). It fails
// on a crash, on fewer than 97 % of the games ending with a winner before the cap, on an attack
// that changed targets more often than the bound while they lost no hit points, and on a higher
// difficulty winning less than two thirds of its games against a lower one, and (over the full
// table) on a kind that never occurred and is not left out. Outside that run
// (GRUNK_AI_TABLE unset) the tests skip. To iterate on a few rows, GRUNK_AI_TABLE_ROWS plays only
// the rows whose switches (with "-difficulties" and its value) contain it (the coverage check is
// then left out), and
// GRUNK_AI_TABLE_KEEP names a folder that keeps each game's result, log and computer-player trace.
#include "ComputerGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

namespace
{

constexpr int c_cTickCap = 100000;
constexpr int c_cParallelGamesDefault = 3;
// Target changes in a row, each away from a target that lost no hit points, that an attack may
// make: the computer players end an attack at the third.
constexpr int c_cIdleTargetChangesBound = 3;

bool IsTableRun()
{
    return std::getenv("GRUNK_AI_TABLE") != nullptr;
}

bool IsFullTable()
{
    const char* psz = std::getenv("GRUNK_AI_TABLE");
    return psz && std::string(psz) == "full";
}

// Games played at once: GRUNK_AI_TABLE_JOBS, else the default.
int ParallelGames()
{
    const char* psz = std::getenv("GRUNK_AI_TABLE_JOBS");
    const int n = psz ? std::atoi(psz) : 0;
    return n > 0 ? n : c_cParallelGamesDefault;
}

// The text a row's switches must contain to be played; empty: every row.
std::string RowFilter()
{
    const char* psz = std::getenv("GRUNK_AI_TABLE_ROWS");
    return psz ? psz : "";
}

// One game of the table: its switches after "-debug -launch -autoplay", and the difficulties of
// the computer slots (the autoplayed slot of the launching player plays at 2, or at what its
// "-autoplaydifficulty" among the switches gives).
struct STableGame
{
    std::string strSwitches;
    std::string strDifficulties; // empty: the command line's 3
    // Why the game is known to reach the cap, or null; such a game is played (it must not crash)
    // and listed, but does not count towards the games that must end.
    const char* pszKnownCap = nullptr;
    // The "GameAges" of the balance the game plays, when it is not the shipped one's: the game
    // reads the shipped balance with that line changed from the user's balance file, and the
    // table checks that its ages open at those minutes.
    const char* pszGameAges = nullptr;
};

// A game the table does not play, and why.
struct SNotPlayed
{
    const char* pszSwitches;
    const char* pszWhy;
};
// None at present: every map type is played.
const std::vector<SNotPlayed> c_aNotPlayed;

// Trenches lanes never join: only flyers and transports reach an enemy there, paid for by the few
// piles of a player's own lane (some 10 grunk per 1,000 ticks once they are spent).
const char* const c_apszMaps[] = {"-barren", "-mesa",    "-wheel",   "-kpass", "-gorge",       "-valleys",
                                  "-canyon", "-craters", "-volcano", "-laby",  "-evenvalleys", "-trenches"};

// The 4-player Khyber Pass game at side 512: each lane joins the next by one passage, so the way
// between the teams' bases runs back and forth across the map, about 2,400 tiles by route (450
// straight). Walkers cover some 65 tiles in 2,500 ticks: the first attackers reach an enemy base
// near tick 45,000 and the rest come one after another, so no team's buildings all fall by the cap.
const char* const c_pszLongPassCap = "the lanes join by one passage each, so the way between the teams runs about "
                                     "2,400 tiles back and forth across the map: the first walkers reach an enemy "
                                     "base near tick 45,000 and the rest arrive one after another";

// Games of the full table that still reach the cap, each with why. The other Trenches games end:
// mutant players pipe their captured huts' people to their Temples, save their grunk for
// Karkinos and levitate over the ridges a lane at a time, human players land full Zeppelin loads
// together and make Gunships.
const std::map<std::string, const char*> c_mapKnownCaps = {
    {"-players 4 -seed 3 -mapsize 512 -kpass", c_pszLongPassCap},
    {"-players 8 -seed 3 -mapsize 256 -trenches",
     "eight players in lanes walled apart by steep ridges, 9 attacks in the whole game: five still stand at "
     "the cap, each with 11 to 27 units, 12 to 17 buildings and a store of 0 to 131 grunk; it ended at "
     "tick 99,799, 300 ticks before the cap, "
     "until the region maps learnt of roads over steep ground as they are laid: a human player then lays "
     "more road lines and the game plays otherwise from tick 50,000"},
    {"-players 2 -seed 3 -trenches",
     "two mutant players whose lanes lie two ridges apart, with a lane between: their units fetch "
     "Levitation at their upgraders (from ticks 10,000 and 30,000) but only one to three of those at home hold "
     "it at a time while up to 10 wait for it (an upgrader serves one unit in 1,500 ticks), so they rise "
     "in ones and twos (64 of the game's 75 risings carry a single unit, 8 two, 3 three), come down on the "
     "ridges and rise again together after the cooldown of 3,000 ticks, arrive in ones to threes and fall "
     "to the other's home army of 7 to 16; both still stand at the cap with 14 and 16 buildings"},
};

// Games whose ages open early: "GameAges = 0, 1, 2, 3" (minutes) in place of the shipped "0, 8,
// 16, 24", so that the third and fourth ages' kinds open at ticks 12,000 and 18,000 of games that
// end near 30,000. The game takes the user's balance file over the one beside the program; the
// table's copy is the shipped balance with that line alone changed.
const char* const c_pszEarlyGameAges = "0, 1, 2, 3";

void AddEarlyAgesGames(std::vector<STableGame>& a, const std::vector<std::string>& aSwitches)
{
    for (const std::string& strSwitches : aSwitches)
        a.push_back({strSwitches, "", nullptr, c_pszEarlyGameAges});
}

// Games with early ages whose players start rich ("-rich": 20 times the balance's start
// resources in a debug game with one person, 6,000 grunk): late income is a trickle of some 25
// grunk a player in 2,500 ticks, so the dear kinds of the later ages come only with grunk saved
// from the start. The kinds only these games bring are the third age's factories and their
// units, the Flame Tank and Semi, Teleportation and Teleport, the human Pipe Torpedo and Super
// Gun, the Amplicon Upgrade and the techs of further Barracks (Forced Descent), Temples (Slowness,
// Clench) and Fire Domes (Flame Wall). These ten, picked from 56 rich games played, bring each
// of them in two games at least (Clench and the Super Tank Factory's kinds in three), so that a
// change of play rarely drops one; only the human Super Gun, built in one of the 56 (the
// 4-player Barren game at side 256), comes from one.
void AddRichGames(std::vector<STableGame>& a, const std::vector<std::string>& aSwitches)
{
    for (const std::string& strSwitches : aSwitches)
        a.push_back({strSwitches + " -rich", "", nullptr, c_pszEarlyGameAges});
}

// The difficulty pairings of one map and seed: 2 against 1 and 3 against 2, each difficulty once
// in the launching player's seat and once in the computer's, so that neither start favours one.
void AddPairings(std::vector<STableGame>& a, const std::string& strGame)
{
    for (const auto& [pszLow, pszHigh] : {std::pair{"1", "2"}, std::pair{"2", "3"}})
    {
        a.push_back({strGame + " -autoplaydifficulty " + pszLow, pszHigh});
        a.push_back({strGame + " -autoplaydifficulty " + pszHigh, pszLow});
    }
}

// One game per map type and mode, one with structures built at their own pace, and the
// difficulty pairings on one map: the subset CI plays.
std::vector<STableGame> SubsetGames()
{
    std::vector<STableGame> a;
    for (const char* pszMap : c_apszMaps)
    {
        const std::string strMap = pszMap;
        // The Trenches game of seed 4 is short and carries units over in transports (seed 7,
        // won by flyers and units that levitate, has its scenario test).
        const char* pszSeed = strMap == "-trenches" ? "4" : "7";
        a.push_back({std::string("-players 2 -seed ") + pszSeed + " " + strMap, ""});
    }
    a.push_back({"-players 2 -seed 3 -valleys -ctf 2", ""});
    a.push_back({"-players 2 -seed 3 -valleys -football 2", ""});
    a.push_back({"-players 2 -seed 5 -barren -buildslow", ""});
    for (int nSeed : {1, 2, 3})
        AddPairings(a, "-players 2 -seed " + std::to_string(nSeed) + " -valleys");
    AddEarlyAgesGames(a, {"-players 2 -seed 1 -valleys"});
    return a;
}

// Every map type with 2, 4 and 8 players on several seeds and sides, the game modes with 2 and 4
// players, slow building, and the difficulty pairings on several maps and seeds.
std::vector<STableGame> FullGames()
{
    std::vector<STableGame> a;
    for (const char* pszMap : c_apszMaps)
    {
        auto add = [&](const std::string& strSwitches)
        {
            const auto it = c_mapKnownCaps.find(strSwitches);
            a.push_back({strSwitches, "", it != c_mapKnownCaps.end() ? it->second : nullptr});
        };
        for (int nSeed : {1, 2, 3})
            add("-players 2 -seed " + std::to_string(nSeed) + " " + pszMap);
        add(std::string("-players 2 -seed 4 -mapsize 256 ") + pszMap);
        for (int nSeed : {1, 2})
            add("-players 4 -seed " + std::to_string(nSeed) + " " + pszMap);
        add(std::string("-players 4 -seed 3 -mapsize 512 ") + pszMap);
        add(std::string("-players 8 -seed 1 ") + pszMap);
        add(std::string("-players 8 -seed 3 -mapsize 256 ") + pszMap);
        add(std::string("-players 2 -seed 5 -buildslow ") + pszMap);
    }
    for (const char* pszMode : {"-ctf 2", "-football 2"})
        for (const char* pszPlayers : {"-players 2", "-players 4"})
            for (int nSeed : {1, 3})
            {
                a.push_back({std::string(pszPlayers) + " -seed " + std::to_string(nSeed) + " -valleys " + pszMode, ""});
            }
    for (const char* pszMap : {"-valleys", "-barren", "-craters"})
        for (int nSeed : {1, 2, 3, 4})
            AddPairings(a, "-players 2 -seed " + std::to_string(nSeed) + " " + pszMap);
    AddEarlyAgesGames(a, {"-players 2 -seed 1 -valleys", "-players 2 -seed 2 -barren", "-players 2 -seed 3 -craters",
                          "-players 2 -seed 4 -mapsize 256 -mesa", "-players 2 -seed 5 -gorge", "-players 4 -seed 1 -valleys",
                          "-players 4 -seed 2 -canyon", "-players 8 -seed 1 -barren", "-players 4 -seed 1 -mapsize 512 -canyon",
                          "-players 2 -seed 7 -trenches", "-players 2 -seed 5 -trenches"});
    AddRichGames(a, {"-players 2 -seed 1 -valleys", "-players 2 -seed 5 -laby", "-players 2 -seed 3 -mapsize 256 -wheel",
                     "-players 2 -seed 6 -mapsize 256 -laby", "-players 4 -seed 3 -gorge", "-players 4 -seed 5 -gorge",
                     "-players 4 -seed 4 -mapsize 256 -barren", "-players 8 -seed 1 -mapsize 256 -canyon",
                     "-players 8 -seed 3 -mapsize 256 -gorge", "-players 8 -seed 6 -mapsize 256 -craters"});
    return a;
}

// A kind that the table's games do not bring about, and why; printed with the coverage report.
// Race -1 stands for both races.
struct SLeftOut
{
    int race;
    const char* pszCategory; // "unit", "building", "tech" or "order"
    const char* pszName;
    const char* pszWhy;
};
// The structures on a super-toxic site that require the Engineering Research, which only the
// human build-site block names.
const char* const c_pszEngineeringWhy = "stands on a super-toxic site and requires the Engineering Research, which only "
                                        "the human build-site block names: a mutant player would need a human one captured";
// A research building holds the one tech it researched for good, so a kind's later techs need a
// further building of that kind (a further site for one bound to a site), which the players below
// the hard difficulty plan only after their plan's structures, once their army stands and they
// have the grunk, or a hard player's free building, which takes a tech of its kind's list by the
// game's place once its army stands at home, its base is calm and the store holds the cost (EMP
// Grenade in 3 games and Passive Repair in 1 come so). Planning a further building once the army stands, the base
// is calm and the store holds its cost and its tech's was tried: the store never held both (0
// plans in 187 games); saving up for it for 15,000 ticks, about 100 players waited, their army
// held back, and held at most 80 grunk when the wait ended, against the 119 to 191 needed: not kept.
// The rich games (6,000 grunk at the start) bring the further Barracks, Temples and Metabolic
// Research, whose techs occur; a further building is planned one at a time, only once the plan's
// structures and its structures bound to a site stand, the kinds in the balance's order. The
// kinds left below stand on a hut, and the plan's own hut buildings (nine kinds for humans, ten
// for mutants) take the huts near the start first.
const char* const c_pszFurtherHutLabWhy = "a research building holds one tech for good, and this one needs a further "
                                          "building of its kind on a hut: in the ten rich games, where the players hold "
                                          "the grunk, each player stands one at most, its first tech taken by the "
                                          "balance's order, and the further one, tried once the plan's structures and "
                                          "those bound to a site stand, found no free hut near its start (the plan's "
                                          "own hut buildings took them) or came after the further Barracks, Temples "
                                          "and Metabolic Research in the kinds' order";
const SLeftOut c_aLeftOut[] = {
    {0, "tech", "Concussive Resistance", c_pszFurtherHutLabWhy},
    {0, "tech", "Flame Resistance", c_pszFurtherHutLabWhy},
    {0, "tech", "Selective Fire", c_pszFurtherHutLabWhy},
    {0, "tech", "Target Tracking", c_pszFurtherHutLabWhy},
    {0, "tech", "Turret Rotation Speed", c_pszFurtherHutLabWhy},
    {1, "tech", "Protec Concussive Resistance", c_pszFurtherHutLabWhy},
    {1, "tech", "Protec Flame Resistance", c_pszFurtherHutLabWhy},
    // The Temple's list reads "Madness, Slowness, Clench, Roach Shell": the rich games' mutant
    // players stand three Temples at most, all but one, and the three before it occur.
    {1, "tech", "Roach Shell", "a research building holds one tech for good, and this one, the last of the Temple's "
                               "four, needs a fourth Temple: the ten rich games' mutant players stand three at most "
                               "(which took Madness, Slowness and Clench), all but one in the 8-player Canyon game "
                               "at side 256, which ordered it at its fourth Temple while its base was under attack; "
                               "the game confirmed no research of it"},
    // The Human Chamber stands on a hut and gives the Mind Blaster its turn late in the plan's
    // shares; the one game that makes it is not one a play change is bound to keep.
    {0, "unit", "Mind Blaster", "comes only from the Human Chamber, a human building on a hut, and its turn in the "
                                "plan's shares comes late: made in a single game of the table"},
    {1, "building", "Pipe Torpedo", c_pszEngineeringWhy},
    {1, "building", "Super Gun", c_pszEngineeringWhy},
    // It costs 400 grunk and opens in the fourth age (tick 18,000 of the table's early ages).
    {0, "building", "Super Gun", "stands on a super-toxic site, opens in the fourth age and costs 400 grunk: of 56 "
                                 "rich games played to pick the table's, only the 4-player Barren game at side 256 "
                                 "built it (once); in the ordinary games the Engineering Research it requires stands "
                                 "in 3 games, where no player has a super-toxic site near"},
    // Only a Brawler that holds Taunt offers it, and only the mutant Chamber researches Taunt.
    {0, "order", "Invoke Taunt", "offered only by a Brawler holding Taunt, which only the mutant Chamber researches: "
                                 "a human Brawler (the Human Chamber's, a handful in the table) holds it only from "
                                 "mutants"},
    // Only the mutant Metabolic Research researches Levitation: a human unit holds it only as
    // a tech captured from mutants.
    {0, "order", "Ascend", "offered only by a unit holding Levitation, which only the mutant Metabolic Research "
                           "researches: a human unit (a handful in the table) holds it only as a tech captured from "
                           "mutants"},
    {0, "order", "Descend", "offered only by a unit holding Levitation, which only the mutant Metabolic Research "
                            "researches: a human unit (a handful in the table) holds it only as a tech captured from "
                            "mutants"},
    // The Mutant Garage lists it, but its design requires an Advanced Garage.
    {1, "unit", "Tank Car", "its design requires an Advanced Garage, which the mutant build-site block does not "
                            "name"},
};

// Why a kind that comes only from a building bound to a site (a hut, a precious-metal or a
// super-toxic site) may never occur: no site of that kind lay free near the start of any player
// of the race in the table's games, so no player could build it. A kind whose site lay near some
// start must occur, or be left out above with its reason.
const char* const c_pszSiteBoundWhy = "comes only from a building bound to a kind of site that lay near no start of a "
                                      "player of the race in the table's games";

const char* RaceName(int race)
{
    return race == 0 ? "human" : race == 1 ? "mutant" : "other";
}

// What a child reports of its game.
struct SPlayerResult
{
    int idPlayer = 0, iDifficulty = 0;
    bool bOut = false, bPlayed = false;
    int cAttacks = 0, cTargetChanges = 0, cMostIdleTargetChanges = 0;
    int acEnds[Ai::AE_COUNT] = {};
};
// Counts of the kinds of one race by category ("unit", "building", "tech", "order", "offered")
// and name, and what the race can have by the balance ("can unit", "can building", "can tech").
using TCoverage = std::map<int, std::map<std::string, std::map<std::string, int>>>;
struct SGameResult
{
    int nExitCode = -1;
    int nLastTick = -1;
    std::vector<SPlayerResult> aPlayers;
    TCoverage coverage;
    // By race: the kinds that only come from buildings bound to a site, and the site's name.
    std::map<int, std::map<std::string, std::string>> mapSiteOf;
    // Each game age as the checksum ticks first saw it: (tick, age).
    std::vector<std::pair<int, int>> aAgesSeen;
    bool EndedBeforeTheCap() const { return nExitCode == 0 && nLastTick >= 0 && nLastTick < c_cTickCap - 200; }
};

// The difficulty the switches give the launching player's autoplayed slot: 2 unless set.
int AutoplayDifficulty(const std::string& strSwitches)
{
    const std::string strSwitch = "-autoplaydifficulty ";
    const size_t i = strSwitches.find(strSwitch);
    return i == std::string::npos ? 2 : std::atoi(strSwitches.c_str() + i + strSwitch.size());
}

// Games and wins of the higher difficulty in a pairing, by the seat it played in.
struct SPairingTally
{
    int acWins[2] = {}, acGames[2] = {}; // [0]: the launching player's seat, [1]: the computer's
    int Wins() const { return acWins[0] + acWins[1]; }
    int Games() const { return acGames[0] + acGames[1]; }
};

// A game's switches as the table prints them, and as GRUNK_AI_TABLE_ROWS is matched against.
std::string CaseOf(const STableGame& game)
{
    return game.strSwitches + (game.strDifficulties.empty() ? "" : " -difficulties " + game.strDifficulties) +
           (game.pszGameAges ? std::string(" (GameAges = ") + game.pszGameAges + ")" : "");
}

std::vector<std::u16string> ArgsOf(const STableGame& game)
{
    std::vector<std::u16string> a = {u"-debug", u"-launch", u"-autoplay", u"-speed", u"max", u"-ticks",
                                     AiTest::Wide(std::to_string(c_cTickCap))};
    std::istringstream in(game.strSwitches);
    for (std::string str; in >> str;)
        a.push_back(AiTest::Wide(str));
    if (!game.strDifficulties.empty())
        a.insert(a.end(), {u"-difficulties", AiTest::Wide(game.strDifficulties)});
    return a;
}

int LastChecksumTick(const std::vector<std::string>& aChecksums)
{
    int tick = -1;
    for (const std::string& str : aChecksums)
        if (const size_t i = str.find("Checksum for tick "); i != std::string::npos)
            tick = std::atoi(str.c_str() + i + 18);
    return tick;
}

void WriteResult(const std::string& strPath, const AiTest::SComputerGame& game)
{
    std::ofstream out(strPath);
    out << game.nExitCode << " " << LastChecksumTick(game.aChecksums) << "\n";
    for (const Ai::SComputerPlayerReport& r : game.aReports)
    {
        out << r.idPlayer << " " << r.iDifficulty << " " << r.bOut << " " << r.bPlayed << " "
            << r.stats.cAttacksLaunched << " " << r.stats.cTargetChanges << " " << r.stats.cMostIdleTargetChanges;
        for (int n : r.stats.acAttackEnds)
            out << " " << n;
        out << "\n";
    }
    // The kinds, one a line: category, race, name and count, tab-separated.
    for (const Ai::SComputerPlayerReport& r : game.aReports)
        for (const auto& [pszCategory, map] :
             {std::pair<const char*, const std::map<std::string, int>*>{"unit", &r.mapUnitsMade},
              {"building", &r.mapBuildingsBuilt},
              {"tech", &r.mapTechsResearched},
              {"order", &r.mapOrdersUsed},
              {"offered", &r.mapOrdersOffered},
              {"site near", &r.mapSitesNearStart}})
            for (const auto& [strName, n] : *map)
                out << "=" << pszCategory << "\t" << r.race << "\t" << strName << "\t" << n << "\n";
    const std::vector<Ai::SRaceOffer> aOffers = Ai::GetLastRaceOffers();
    for (size_t race = 0; race < aOffers.size(); ++race)
        for (const auto& [pszCategory, set] :
             {std::pair<const char*, const std::set<std::string>*>{"can unit", &aOffers[race].setUnits},
              {"can building", &aOffers[race].setBuildings},
              {"can tech", &aOffers[race].setTechs}})
            for (const std::string& strName : *set)
                out << "=" << pszCategory << "\t" << race << "\t" << strName << "\t1\n";
    for (size_t race = 0; race < aOffers.size(); ++race)
        for (const auto& [strName, strSite] : aOffers[race].mapSiteBound)
            out << "=site of\t" << race << "\t" << strName << "\t" << strSite << "\n";
    for (const auto& [tick, nAge] : game.aAgesSeen)
        out << "=age seen\t-1\t" << tick << "\t" << nAge << "\n";
}

SGameResult ReadResult(const std::string& strPath)
{
    SGameResult result;
    std::ifstream in(strPath);
    if (!(in >> result.nExitCode >> result.nLastTick))
        return SGameResult();
    for (std::string strLine; std::getline(in, strLine);)
    {
        if (strLine.empty())
            continue;
        if (strLine[0] == '=')
        {
            std::istringstream line(strLine.substr(1));
            std::string strCategory, strRace, strName, strCount;
            if (!std::getline(line, strCategory, '\t') || !std::getline(line, strRace, '\t') ||
                !std::getline(line, strName, '\t') || !std::getline(line, strCount))
                continue;
            if (strCategory == "site of")
                result.mapSiteOf[std::atoi(strRace.c_str())][strName] = strCount;
            else if (strCategory == "age seen")
                result.aAgesSeen.push_back({std::atoi(strName.c_str()), std::atoi(strCount.c_str())});
            else
                result.coverage[std::atoi(strRace.c_str())][strCategory][strName] += std::atoi(strCount.c_str());
            continue;
        }
        std::istringstream line(strLine);
        SPlayerResult p;
        if (!(line >> p.idPlayer >> p.iDifficulty >> p.bOut >> p.bPlayed >> p.cAttacks >> p.cTargetChanges >>
              p.cMostIdleTargetChanges))
            continue;
        for (int& n : p.acEnds)
            line >> n;
        result.aPlayers.push_back(p);
    }
    return result;
}

// Starts this binary on one game; its output goes to strLog, its result to strResult.
pid_t SpawnGame(const STableGame& game, const std::string& strResult, const std::string& strLog)
{
    std::vector<std::string> aEnv;
    for (char** pp = environ; *pp; ++pp)
        if (std::string(*pp).rfind("GRUNK_AI_TABLE=", 0) != 0)
            aEnv.push_back(*pp);
    aEnv.push_back("GRUNK_AI_GAME=" + game.strSwitches);
    aEnv.push_back("GRUNK_AI_DIFFICULTIES=" + game.strDifficulties);
    aEnv.push_back(std::string("GRUNK_AI_GAME_AGES=") + (game.pszGameAges ? game.pszGameAges : ""));
    aEnv.push_back("GRUNK_AI_RESULT=" + strResult);
    std::vector<char*> apszEnv;
    for (std::string& str : aEnv)
        apszEnv.push_back(str.data());
    apszEnv.push_back(nullptr);
    std::string strFilter = "--gtest_filter=ComputerGameTable.PlaysOneGame";
    char szExe[] = "/proc/self/exe";
    char* apszArgs[] = {szExe, strFilter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int nError = posix_spawn(&pid, szExe, &actions, nullptr, apszArgs, apszEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    return nError == 0 ? pid : 0;
}

// Plays the games, at most ParallelGames() at once, and reads their results in the table's order.
std::vector<SGameResult> PlayGames(const std::vector<STableGame>& aGames, const std::string& strFolder)
{
    std::vector<SGameResult> aResults(aGames.size());
    std::map<pid_t, size_t> mapRunning;
    size_t iNext = 0;
    const int cParallel = ParallelGames();
    auto result = [&](size_t i) { return strFolder + "/game" + std::to_string(i) + ".txt"; };
    while (iNext < aGames.size() || !mapRunning.empty())
    {
        while (iNext < aGames.size() && int(mapRunning.size()) < cParallel)
        {
            const pid_t pid = SpawnGame(aGames[iNext], result(iNext), result(iNext) + ".log");
            if (pid > 0)
                mapRunning[pid] = iNext;
            ++iNext;
        }
        int nStatus = 0;
        const pid_t pid = wait(&nStatus);
        if (pid <= 0)
            break;
        const auto it = mapRunning.find(pid);
        if (it == mapRunning.end())
            continue;
        aResults[it->second] = ReadResult(result(it->second));
        if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
            aResults[it->second].nExitCode = WIFSIGNALED(nStatus) ? 128 + WTERMSIG(nStatus) : WEXITSTATUS(nStatus);
        mapRunning.erase(it);
    }
    return aResults;
}

// A capped game's players, to say what held it up.
std::string DescribeCapped(const SGameResult& r)
{
    std::string str;
    for (const SPlayerResult& p : r.aPlayers)
    {
        str += " player " + std::to_string(p.idPlayer) + (p.bOut ? " out" : "") + ": " + std::to_string(p.cAttacks) +
               " attacks, ends";
        for (int e = 0; e < Ai::AE_COUNT; ++e)
            if (p.acEnds[e] > 0)
                str += " " + AiTest::Narrowed(Ai::AttackEndName(Ai::EAttackEnd(e))) + " " + std::to_string(p.acEnds[e]);
        str += ";";
    }
    return str;
}

const SLeftOut* FindLeftOut(int race, const std::string& strCategory, const std::string& strName)
{
    for (const SLeftOut& l : c_aLeftOut)
        if ((l.race == -1 || l.race == race) && strCategory == l.pszCategory && strName == l.pszName)
            return &l;
    return nullptr;
}

// Prints, for each race, how often each kind it can have occurred over the games, as the game
// confirmed it, and checks that every one occurred (or is left out with its reason).
void ReportCoverage(const std::vector<SGameResult>& aResults, bool bCheck)
{
    TCoverage total;
    for (const SGameResult& r : aResults)
        for (const auto& [race, categories] : r.coverage)
            for (const auto& [strCategory, names] : categories)
                for (const auto& [strName, n] : names)
                    total[race][strCategory][strName] += strCategory.rfind("can ", 0) == 0 ? 0 : n;
    // What a race can have comes from any game's balance: the same shipped balance in each.
    for (const SGameResult& r : aResults)
        for (const auto& [race, categories] : r.coverage)
            for (const char* pszCan : {"can unit", "can building", "can tech"})
                if (auto it = categories.find(pszCan); it != categories.end())
                    for (const auto& [strName, n] : it->second)
                        total[race][pszCan][strName] = 1;
    std::map<int, std::map<std::string, std::string>> siteOf;
    for (const SGameResult& r : aResults)
        for (const auto& [race, names] : r.mapSiteOf)
            for (const auto& [strName, strSite] : names)
                siteOf[race][strName] = strSite;
    std::printf("Coverage: how often the game confirmed each kind (units made, buildings built, techs researched by "
                "a player, special orders used), by race; a kind left out bound to a site %s\n",
                c_pszSiteBoundWhy);
    for (auto& [race, categories] : total)
    {
        if (race < 0 || race > 1)
            continue;
        const struct
        {
            const char* pszCan;
            const char* pszCategory;
        } aKinds[] = {{"can unit", "unit"}, {"can building", "building"}, {"can tech", "tech"}, {"offered", "order"}};
        for (const auto& kind : aKinds)
        {
            std::map<std::string, int>& occurred = categories[kind.pszCategory];
            std::string strLine, strMissing, strSiteBound;
            for (const auto& [strName, n] : categories[kind.pszCan])
            {
                const int c = occurred.count(strName) ? occurred[strName] : 0;
                strLine += " " + strName + " " + std::to_string(c) + ",";
                if (c > 0)
                    continue;
                const auto itSite = siteOf[race].find(strName);
                const bool bSiteNowhereNear =
                    itSite != siteOf[race].end() && !categories["site near"].count(itSite->second);
                if (const SLeftOut* pLeft = FindLeftOut(race, kind.pszCategory, strName))
                    strMissing += "    left out: " + strName + ": " + pLeft->pszWhy + "\n";
                else if (bSiteNowhereNear)
                    strSiteBound += " " + strName + " (" + itSite->second + "),";
                else
                {
                    strMissing += "    never: " + strName + "\n";
                    if (bCheck)
                        ADD_FAILURE() << RaceName(race) << " " << kind.pszCategory << " " << strName << " never occurred";
                }
            }
            if (!strSiteBound.empty())
                strMissing += "    left out, bound to a site:" + strSiteBound + "\n";
            std::printf("  %s %ss:%s\n%s", RaceName(race), kind.pszCategory, strLine.c_str(), strMissing.c_str());
        }
        std::string strSites;
        for (const auto& [strSite, n] : categories["site near"])
            strSites += " " + strSite + " " + std::to_string(n) + ",";
        std::printf("  %s players with a free site near the start, by kind:%s\n", RaceName(race), strSites.c_str());
    }
}

// A game whose ages the table checks: at each checksum tick the age in force is the number of
// ages opened by then, and an age is first seen at the first checksum tick from its opening on.
void ExpectAgesOpenWhenTheBalanceSays(const STableGame& game, const SGameResult& r, const std::string& strCase)
{
    if (!game.pszGameAges)
        return;
    constexpr int c_ticksChecksumInterval = 200;
    std::vector<int> aticksAges;
    std::istringstream in(game.pszGameAges);
    for (std::string strMinutes; std::getline(in, strMinutes, ',');)
        aticksAges.push_back(std::atoi(strMinutes.c_str()) * 6000);
    EXPECT_FALSE(r.aAgesSeen.empty()) << strCase;
    for (const auto& [tick, nAge] : r.aAgesSeen)
    {
        const int nExpected = int(std::count_if(aticksAges.begin(), aticksAges.end(),
                                                [tick](int tickStart) { return tickStart <= tick; }));
        EXPECT_EQ(nAge, nExpected) << strCase << " at tick " << tick;
        if (nAge >= 1 && nAge <= int(aticksAges.size()))
        {
            EXPECT_LT(tick, aticksAges[size_t(nAge - 1)] + c_ticksChecksumInterval) << strCase << " age " << nAge;
        }
    }
}

TEST(ComputerGameTable, PlaysItsGamesToAWinnerWithAttacksThatEndForAReason)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    std::vector<STableGame> aGames = IsFullTable() ? FullGames() : SubsetGames();
    const std::string strRows = RowFilter();
    std::erase_if(aGames, [&](const STableGame& game)
                  { return CaseOf(game).find(strRows) == std::string::npos; });
    const char* pszKeep = std::getenv("GRUNK_AI_TABLE_KEEP");
    if (pszKeep)
        std::filesystem::create_directories(pszKeep);
    const std::string strFolder = pszKeep ? pszKeep : scratch.Path();
    const std::vector<SGameResult> aResults = PlayGames(aGames, strFolder);

    int cWon = 0, cCounted = 0, cAttacks = 0, cTargetChanges = 0;
    int acEnds[Ai::AE_COUNT] = {};
    // Wins and games of difficulty a against difficulty b, a above b.
    std::map<std::pair<int, int>, SPairingTally> mapPairings;
    std::printf("Computer games: %zu played\n", aGames.size());
    for (const SNotPlayed& n : c_aNotPlayed)
        std::printf("  not played: %s: %s\n", n.pszSwitches, n.pszWhy);
    for (size_t i = 0; i < aGames.size(); ++i)
    {
        const STableGame& game = aGames[i];
        const SGameResult& r = aResults[i];
        const std::string strCase = CaseOf(game);
        EXPECT_EQ(r.nExitCode, 0) << strCase << " (see its log beside the result in " << strFolder << ")";
        cCounted += game.pszKnownCap ? 0 : 1;
        if (r.EndedBeforeTheCap())
            cWon += game.pszKnownCap ? 0 : 1;
        else if (game.pszKnownCap)
            std::printf("  capped, as known: %s: %s\n", strCase.c_str(), game.pszKnownCap);
        else
            std::printf("  capped: %s (game%zu, exit %d, last tick %d):%s\n", strCase.c_str(), i, r.nExitCode,
                        r.nLastTick, DescribeCapped(r).c_str());
        ExpectAgesOpenWhenTheBalanceSays(game, r, strCase);
        for (const SPlayerResult& p : r.aPlayers)
        {
            cAttacks += p.cAttacks;
            cTargetChanges += p.cTargetChanges;
            for (int e = 0; e < Ai::AE_COUNT; ++e)
                acEnds[e] += p.acEnds[e];
            EXPECT_LT(p.cMostIdleTargetChanges, c_cIdleTargetChangesBound + 1) << strCase << " player " << p.idPlayer;
        }
        // A pairing of the table (2 players, difficulties set on the same maps and seeds): the
        // players played at the difficulties asked, and the higher one won when the lower one is out.
        if (!game.strDifficulties.empty() && r.aPlayers.size() == 2)
        {
            const int iLaunching = AutoplayDifficulty(game.strSwitches), iComputer = std::atoi(game.strDifficulties.c_str());
            const int i0 = r.aPlayers[0].iDifficulty, i1 = r.aPlayers[1].iDifficulty;
            EXPECT_EQ(std::make_pair(std::min(i0, i1), std::max(i0, i1)),
                      std::make_pair(std::min(iLaunching, iComputer), std::max(iLaunching, iComputer)))
                << strCase;
            if (i0 != i1 && r.EndedBeforeTheCap())
            {
                const SPlayerResult& hi = i0 > i1 ? r.aPlayers[0] : r.aPlayers[1];
                const SPlayerResult& lo = &hi == &r.aPlayers[0] ? r.aPlayers[1] : r.aPlayers[0];
                SPairingTally& tally = mapPairings[{hi.iDifficulty, lo.iDifficulty}];
                const int iSeat = hi.iDifficulty == iLaunching ? 0 : 1;
                tally.acWins[iSeat] += lo.bOut && !hi.bOut ? 1 : 0;
                ++tally.acGames[iSeat];
            }
        }
    }
    std::printf("Ended with a winner before tick %d: %d of the %d games not known to reach it\n", c_cTickCap, cWon,
                cCounted);
    std::printf("Attacks launched: %d; target changes: %d; ended:", cAttacks, cTargetChanges);
    for (int e = 0; e < Ai::AE_COUNT; ++e)
        std::printf(" %s %d%s", AiTest::Narrowed(Ai::AttackEndName(Ai::EAttackEnd(e))).c_str(), acEnds[e],
                    e + 1 < Ai::AE_COUNT ? "," : "\n");
    std::printf("Difficulty against difficulty (wins of the higher / games ended):\n");
    for (const auto& [pair, tally] : mapPairings)
    {
        std::printf("  %d against %d: %d / %d (the higher in the launching player's seat %d / %d, in the "
                    "computer's %d / %d)\n",
                    pair.first, pair.second, tally.Wins(), tally.Games(), tally.acWins[0], tally.acGames[0],
                    tally.acWins[1], tally.acGames[1]);
        // The subset's six games a pairing swing by a sixth with one game (each pairing wins 5 of
        // 6 there now): printed there, checked over the full table's 24.
        if (IsFullTable())
        {
            EXPECT_GE(3 * tally.Wins(), 2 * tally.Games()) << "difficulty " << pair.first << " against " << pair.second;
        }
    }
    EXPECT_GE(100 * cWon, 97 * cCounted);
    // The subset's few 2-player games end before most of the later ages' kinds open: printed
    // there, checked over the full table.
    ReportCoverage(aResults, IsFullTable() && strRows.empty());
}

// The user's balance file in the folder given: the shipped balance with its one "GameAges" line
// set to the value given.
void WriteUserBalance(const std::string& strFolder, const std::string& strAges)
{
    std::ifstream in(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", std::ios::binary);
    std::ostringstream text;
    int cChanged = 0;
    for (std::string strLine; std::getline(in, strLine);)
    {
        const size_t iKey = strLine.find_first_not_of(" \t");
        if (iKey != std::string::npos && strLine.compare(iKey, 9, "GameAges ") == 0)
        {
            strLine = strLine.substr(0, iKey) + "GameAges = " + strAges + (strLine.back() == '\r' ? "\r" : "");
            ++cChanged;
        }
        text << strLine << "\n";
    }
    ASSERT_EQ(cChanged, 1) << "the shipped balance has one GameAges line";
    std::filesystem::create_directories(strFolder);
    std::ofstream(strFolder + "balance.txt", std::ios::binary) << text.str();
}

// The child of the test above: one game, its result into the file GRUNK_AI_RESULT names.
TEST(ComputerGameTable, PlaysOneGame)
{
    const char* pszGame = std::getenv("GRUNK_AI_GAME");
    const char* pszResult = std::getenv("GRUNK_AI_RESULT");
    if (!pszGame || !pszResult)
        GTEST_SKIP() << "the child process of PlaysItsGamesToAWinnerWithAttacksThatEndForAReason";
    const char* pszDifficulties = std::getenv("GRUNK_AI_DIFFICULTIES");
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const STableGame game{pszGame, pszDifficulties ? pszDifficulties : ""};
    if (const char* pszAges = std::getenv("GRUNK_AI_GAME_AGES"); pszAges && *pszAges)
        WriteUserBalance(scratch.Path() + "/docs/Grunk/", pszAges);
    const AiTest::SComputerGame played = AiTest::RunComputerGame(strArt, ArgsOf(game));
    WriteResult(pszResult, played);
    // The computer players' traces, for a reader of a game that went wrong.
    std::ofstream out(std::string(pszResult) + ".ai");
    for (const std::string& str : played.aAiLines)
        out << str;
}

void ExpectNoStall(const AiTest::SComputerGame& game, const std::string& strCase)
{
    for (const Ai::SComputerPlayerReport& r : game.aReports)
    {
        EXPECT_TRUE(r.bPlayed) << strCase << " player " << r.idPlayer;
        EXPECT_GE(r.stats.cStructuresPlanned, 1) << strCase << " player " << r.idPlayer;
        EXPECT_GE(r.stats.cUnitsQueued, 10) << strCase << " player " << r.idPlayer;
    }
}

TEST(ComputerGameTable, TwoPlayerGamesEndWithAWinnerBeforeTheCap)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    // Seeds on the 2-player map, and one on a larger map (0: the player count's size).
    const struct
    {
        int nSeed, nMapSide;
        const char* pszKnownCap = nullptr;
    } aCases[] = {{7, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 160}};
    for (const auto& c : aCases)
    {
        const std::string strCase = "seed " + std::to_string(c.nSeed) + ", map side " + std::to_string(c.nMapSide);
        const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, c.nSeed, 2, c_cTickCap, c.nMapSide);
        EXPECT_EQ(game.nExitCode, 0) << strCase;
        ASSERT_EQ(game.aReports.size(), 2u) << strCase;
        ExpectNoStall(game, strCase);
        if (c.pszKnownCap)
        {
            std::printf("capped, as known: %s: %s\n", strCase.c_str(), c.pszKnownCap);
            continue;
        }
        EXPECT_EQ(AiTest::CountOut(game), 1) << strCase;
        // The game ended before the cap: its last checksum came before the cap's.
        EXPECT_LT(game.aChecksums.size(), size_t(c_cTickCap / 200)) << strCase;
    }
}

TEST(ComputerGameTable, FourPlayerGamesOnTheirLargerMapsDoNotStall)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    for (int nSeed : {7, 11, 12})
    {
        const std::string strCase = "4 players, seed " + std::to_string(nSeed);
        const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, nSeed, 4, 30000);
        EXPECT_EQ(game.nExitCode, 0) << strCase;
        ASSERT_EQ(game.aReports.size(), 4u) << strCase;
        EXPECT_LE(AiTest::CountOut(game), 3) << strCase;
        ExpectNoStall(game, strCase);
    }
}

// Every player of seed 2 on a 256-side map starts building early (its mutant start once left a
// Thrall beyond a ridge, where it could not reach its base).
TEST(ComputerGameTable, EveryPlayerOfALargeFourPlayerMapBuildsEarly)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunComputerGame(
        strArt, {u"-debug", u"-launch", u"-autoplay", u"-players", u"4", u"-seed", u"2", u"-valleys", u"-mapsize",
                 u"256", u"-speed", u"max", u"-ticks", u"6000"});
    EXPECT_EQ(game.nExitCode, 0);
    ASSERT_EQ(game.aReports.size(), 4u);
    for (const Ai::SComputerPlayerReport& r : game.aReports)
    {
        EXPECT_GE(r.cStructuresBuilt, 4) << "player " << r.idPlayer;
        EXPECT_GE(r.cUnitsBuilt, 3) << "player " << r.idPlayer;
    }
}

// The checksum lines of the seed's game as another process of the binary computes them.
std::vector<std::string> ChecksumsFromProcess(const std::string& strBinary, int nSeed, const std::string& strOut)
{
    const std::string strFilter = "--gtest_filter=ComputerGameTable.WritesChecksumsOfOneGame";
    const std::string strEnvOut = "GRUNK_AI_CHECKSUMS=" + strOut, strEnvSeed = "GRUNK_AI_SEED=" + std::to_string(nSeed);
    std::vector<std::string> aEnv;
    for (char** pp = environ; *pp; ++pp)
        if (std::string(*pp).rfind("GRUNK_AI_TABLE=", 0) != 0)
            aEnv.push_back(*pp);
    aEnv.push_back(strEnvOut);
    aEnv.push_back(strEnvSeed);
    std::vector<char*> apszEnv;
    for (std::string& str : aEnv)
        apszEnv.push_back(str.data());
    apszEnv.push_back(nullptr);
    std::vector<char*> apszArgs = {const_cast<char*>(strBinary.c_str()), const_cast<char*>(strFilter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, strBinary.c_str(), nullptr, nullptr, apszArgs.data(), apszEnv.data()) != 0)
        return {};
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    std::vector<std::string> aLines;
    std::ifstream in(strOut);
    for (std::string str; std::getline(in, str);)
        aLines.push_back(str);
    return aLines;
}

TEST(ComputerGameTable, ChecksumsAgreeInAnotherProcessAndInTheDebugBuild)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, 7, 2, 20000);
    ASSERT_FALSE(game.aChecksums.empty());
    const std::string strSelf = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ChecksumsFromProcess(strSelf, 7, scratch.Path() + "/release.txt"), game.aChecksums);
    const std::string strDebug = std::string(GRUNK_SOURCE_DIR) + "/build/test/tests/AI/test_AI";
    if (!std::filesystem::exists(strDebug))
        GTEST_SKIP() << "no debug build at " << strDebug;
    EXPECT_EQ(ChecksumsFromProcess(strDebug, 7, scratch.Path() + "/debug.txt"), game.aChecksums);
}

// A volcano map carries no start resources and few huts: no pile lies in reach of its builders,
// yet each player builds a factory from its store and makes an army, and the game ends with a
// winner, the same game twice.
TEST(ComputerGameTable, AVolcanoGameEndsWithAWinnerAndPlaysAlikeTwice)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const STableGame volcano{"-players 2 -seed 7 -volcano", ""};
    const AiTest::SComputerGame first = AiTest::RunComputerGame(strArt, ArgsOf(volcano));
    const AiTest::SComputerGame second = AiTest::RunComputerGame(strArt, ArgsOf(volcano));
    EXPECT_EQ(first.nExitCode, 0);
    EXPECT_EQ(AiTest::CountOut(first), 1);
    EXPECT_LT(LastChecksumTick(first.aChecksums), c_cTickCap - 200);
    ExpectNoStall(first, volcano.strSwitches);
    ASSERT_FALSE(first.aChecksums.empty());
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

// Trenches games, whose lanes never join: the players' walkers cannot reach each other, so they
// make flyers and levitate over the ridges a lane at a time (the mutant seed-7 game, whose
// enemy lies two lanes away) or carry their units over in transports (the human seed-4 game),
// and each game ends with a winner before the cap, the same game twice.
TEST(ComputerGameTable, TrenchesGamesEndWithAWinnerByWaysOtherThanWalkingAndPlayAlikeTwice)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const struct
    {
        const char* pszSwitches;
        const char* pszCategory; // of the report: "unit" made or "order" used
        const char* pszKind;
        bool bLevitates; // units levitated across
    } aCases[] = {{"-players 2 -seed 7 -trenches", "unit", "Karkino", true},
                  {"-players 2 -seed 4 -trenches", "order", "Unload Transport", false}};
    for (const auto& c : aCases)
    {
        const STableGame trenches{c.pszSwitches, ""};
        const AiTest::SComputerGame first = AiTest::RunComputerGame(strArt, ArgsOf(trenches));
        const AiTest::SComputerGame second = AiTest::RunComputerGame(strArt, ArgsOf(trenches));
        EXPECT_EQ(first.nExitCode, 0) << c.pszSwitches;
        EXPECT_EQ(AiTest::CountOut(first), 1) << c.pszSwitches;
        EXPECT_LT(LastChecksumTick(first.aChecksums), c_cTickCap - 200) << c.pszSwitches;
        int cKind = 0, cLevitated = 0;
        for (const Ai::SComputerPlayerReport& r : first.aReports)
        {
            cLevitated += r.stats.cUnitsLevitated;
            const std::map<std::string, int>& map =
                std::string(c.pszCategory) == "unit" ? r.mapUnitsMade : r.mapOrdersUsed;
            if (const auto it = map.find(c.pszKind); it != map.end())
                cKind += it->second;
        }
        EXPECT_GE(cKind, 1) << c.pszSwitches << ": " << c.pszKind;
        if (c.bLevitates)
        {
            EXPECT_GE(cLevitated, 1) << c.pszSwitches;
        }
        ASSERT_FALSE(first.aChecksums.empty()) << c.pszSwitches;
        EXPECT_EQ(first.aChecksums, second.aChecksums) << c.pszSwitches;
    }
}

// Capture the flag to two: the computer players run for each other's flags and bring them home,
// return their own, and the game ends on the captures, the same game twice.
TEST(ComputerGameTable, ACaptureTheFlagGameEndsOnFlagsTheComputerPlayersTookHome)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const STableGame ctf{"-players 2 -seed 3 -valleys -ctf 2", ""};
    const AiTest::SComputerGame first = AiTest::RunComputerGame(strArt, ArgsOf(ctf));
    const AiTest::SComputerGame second = AiTest::RunComputerGame(strArt, ArgsOf(ctf));
    EXPECT_EQ(first.nExitCode, 0);
    EXPECT_LT(LastChecksumTick(first.aChecksums), c_cTickCap - 200);
    int cMostCaptured = 0;
    for (const Ai::SComputerPlayerReport& r : first.aReports)
        cMostCaptured = std::max(cMostCaptured, r.cFlagsCaptured);
    EXPECT_EQ(cMostCaptured, 2);
    // A team also returned its own flag that an enemy had dropped away from home.
    EXPECT_GE(std::count_if(first.aAiLines.begin(), first.aAiLines.end(),
                            [](const std::string& str) { return str.find("has its flag home again") != std::string::npos; }),
              1);
    ASSERT_FALSE(first.aChecksums.empty());
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

// Football to two: the computer players carry bombs to each other's sites, where they go off,
// and play every round anew, the same game twice.
TEST(ComputerGameTable, AFootballGameSeesBombsTheComputerPlayersScored)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const STableGame football{"-players 2 -seed 3 -valleys -football 2", ""};
    const AiTest::SComputerGame first = AiTest::RunComputerGame(strArt, ArgsOf(football));
    const AiTest::SComputerGame second = AiTest::RunComputerGame(strArt, ArgsOf(football));
    EXPECT_EQ(first.nExitCode, 0);
    int cGoals = 0;
    for (const Ai::SComputerPlayerReport& r : first.aReports)
        cGoals += r.cGoalsScored;
    EXPECT_GE(cGoals, 1);
    // Every round is played anew: in each, each player sends a runner for the bomb or runs on
    // with the unit that picked it up.
    std::map<std::string, int> mapRounds, mapRunsInRound;
    for (const std::string& str : first.aAiLines)
    {
        const std::string strPlayer = str.substr(0, str.find_first_of(" :"));
        if (str.find(" plays a new round") != std::string::npos)
        {
            EXPECT_EQ(mapRunsInRound[strPlayer], mapRounds[strPlayer]) << strPlayer << " round " << mapRounds[strPlayer];
            ++mapRounds[strPlayer];
        }
        else if ((str.find(" for Bomb") != std::string::npos || str.find(" runs on with") != std::string::npos) &&
                 mapRunsInRound[strPlayer] < mapRounds[strPlayer])
            ++mapRunsInRound[strPlayer];
    }
    EXPECT_EQ(mapRounds.size(), 2u);
    for (const auto& [strPlayer, cRounds] : mapRounds)
        EXPECT_GE(cRounds, 2) << strPlayer;
    ASSERT_FALSE(first.aChecksums.empty());
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

TEST(ComputerGameTable, AComputerPlayerBeatsAPersonWhoDoesNothing)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    const AiTest::SComputerGame game = AiTest::RunComputerGame(
        strArt, {u"-debug", u"-launch", u"-players", u"2", u"-seed", u"1", u"-valleys", u"-speed", u"max", u"-ticks",
                 u"40000"});
    EXPECT_EQ(game.nExitCode, 0);
    ASSERT_EQ(game.aReports.size(), 2u);
    // The person's player is left alone and loses; the computer player wins.
    const Ai::SComputerPlayerReport& person = game.aReports[0].bPlayed ? game.aReports[1] : game.aReports[0];
    const Ai::SComputerPlayerReport& cpu = game.aReports[0].bPlayed ? game.aReports[0] : game.aReports[1];
    EXPECT_FALSE(person.bPlayed);
    EXPECT_TRUE(cpu.bPlayed);
    EXPECT_TRUE(person.bOut);
    EXPECT_FALSE(cpu.bOut);
}

// The child of the checksum test: one game, its checksum lines into the file GRUNK_AI_CHECKSUMS names.
TEST(ComputerGameTable, WritesChecksumsOfOneGame)
{
    const char* pszOut = std::getenv("GRUNK_AI_CHECKSUMS");
    const char* pszSeed = std::getenv("GRUNK_AI_SEED");
    if (!pszOut || !pszSeed)
        GTEST_SKIP() << "the child process of ChecksumsAgreeInAnotherProcessAndInTheDebugBuild";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, std::atoi(pszSeed), 2, 20000);
    std::ofstream out(pszOut);
    for (const std::string& str : game.aChecksums)
        out << str << "\n";
}

} // namespace

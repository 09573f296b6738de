#include "outside/GFX/RunReport.h"

#include <gtest/gtest.h>

namespace
{

GFX::SPlayerTally MakeTally(const char* pszName, int nTeam, int cBuilt, int cLost)
{
    GFX::SPlayerTally tally;
    tally.strName = pszName;
    tally.nTeam = nTeam;
    tally.cUnitsBuilt = cBuilt;
    tally.cUnitsLost = cLost;
    return tally;
}

GFX::SRunSummary MakeGameOver()
{
    GFX::SRunSummary summary;
    summary.strOutcome = "game over";
    summary.tickLast = 41230;
    summary.cChecksumsSent = 207;
    summary.cChecksumsCompared = 206;
    summary.bGameOver = true;
    summary.aWinningTeams = {2};
    summary.aPlayers = {MakeTally("Player", 1, 14, 14), MakeTally("CPU1", 2, 22, 9)};
    summary.cTicksPlayed = 40000;
    summary.msPlayed = 2000;
    return summary;
}

} // namespace

TEST(RunReportTest, ProgressLineNamesEachPlayersUnitsStructuresAndResources)
{
    GFX::SPlayerTally human = MakeTally("Player", 1, 0, 0);
    human.cUnits = 12;
    human.cStructures = 4;
    human.anResources[0] = 300;
    human.anResources[1] = 20;
    GFX::SPlayerTally computer = MakeTally("CPU1", 2, 0, 0);
    computer.anResources[2] = 7;
    EXPECT_EQ(GFX::FormatProgressLine(10000, {human, computer}),
              "grunk: tick 10000; Player: units 12, structures 4, grunk 300, people 20, gas 0; "
              "CPU1: units 0, structures 0, grunk 0, people 0, gas 7");
    EXPECT_EQ(GFX::FormatProgressLine(20000, {}), "grunk: tick 20000");
}

TEST(RunReportTest, SummaryLineNamesTheWinnerTheChecksumsTheUnitsAndTheRate)
{
    struct SCase
    {
        const char* pszName;
        void (*pfnChange)(GFX::SRunSummary&);
        const char* pszExpected;
    };
    const SCase aCases[] = {
        {"one team won", [](GFX::SRunSummary&) {},
         "grunk: game over; last tick 41230; winner: team 2 (CPU1); checksums sent 207, compared 206; out of sync: "
         "none; units built/lost: Player 14/14, CPU1 22/9; 20000 ticks a second, 200.0x real time"},
        {"allies won together",
         [](GFX::SRunSummary& s)
         {
             s.aPlayers.push_back(MakeTally("CPU2", 3, 1, 0));
             s.aWinningTeams = {2, 3};
         },
         "grunk: game over; last tick 41230; winners: team 2 (CPU1), team 3 (CPU2); checksums sent 207, compared "
         "206; out of sync: none; units built/lost: Player 14/14, CPU1 22/9, CPU2 1/0; 20000 ticks a second, "
         "200.0x real time"},
        {"the tick limit came first",
         [](GFX::SRunSummary& s)
         {
             s.strOutcome = "tick limit";
             s.bGameOver = false;
             s.aWinningTeams.clear();
         },
         "grunk: tick limit; last tick 41230; winner: none; checksums sent 207, compared 206; out of sync: none; "
         "units built/lost: Player 14/14, CPU1 22/9; 20000 ticks a second, 200.0x real time"},
        {"out of sync, in a replay, no real time measured",
         [](GFX::SRunSummary& s)
         {
             s.strOutcome = "out of sync";
             s.bReplay = true;
             s.bGameOver = false;
             s.tickOutOfSync = 600;
             s.msPlayed = 0;
         },
         "grunk: out of sync (replay); last tick 41230; winner: none; checksums sent 207, compared 206; out of "
         "sync: at tick 600; units built/lost: Player 14/14, CPU1 22/9; 40000 ticks in under a millisecond"},
        {"no game",
         [](GFX::SRunSummary& s)
         {
             s = GFX::SRunSummary();
             s.strOutcome = "no game";
         },
         "grunk: no game; last tick 0; winner: none; checksums sent 0, compared 0; out of sync: none; 0 ticks in "
         "under a millisecond"},
    };
    for (const SCase& c : aCases)
    {
        GFX::SRunSummary summary = MakeGameOver();
        c.pfnChange(summary);
        EXPECT_EQ(GFX::FormatSummaryLine(summary), c.pszExpected) << c.pszName;
    }
}

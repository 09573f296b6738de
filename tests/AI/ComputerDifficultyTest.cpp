// What sets the difficulties apart where one setting decides it: when attackers fire together in
// each game mode, and how many workers each keeps. Whole games of difficulty against difficulty
// are the game table's pairings.
#include "outside/AI/BuildPlan.h"
#include "outside/AI/ComputerPlayer.h"
#include "GameBase/GameSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Game::SGameSettings;

// A middling player's attackers fire together at an enemy base, but in capture the flag and
// football its units are left to the mode's own play (firing together there stalled a 4-player
// flag game to the cap); a hard player always does, an easy one never.
TEST(ComputerDifficulty, AttackersFireTogetherByDifficultyAndGameMode)
{
    struct SCase
    {
        int iDifficulty;
        int nGameType;
        bool bFocuses;
    };
    const SCase aCases[] = {
        {1, SGameSettings::GT_NORMAL, false},   {2, SGameSettings::GT_NORMAL, true},
        {3, SGameSettings::GT_NORMAL, true},    {1, SGameSettings::GT_CAPTURE_THE_FLAG, false},
        {2, SGameSettings::GT_CAPTURE_THE_FLAG, false}, {2, SGameSettings::GT_FOOTBALL, false},
        {3, SGameSettings::GT_CAPTURE_THE_FLAG, true},  {3, SGameSettings::GT_FOOTBALL, true},
    };
    const int nGameTypeWas = Game::g_gsGameSettings.core.nGameType;
    for (const SCase& c : aCases)
    {
        Game::g_gsGameSettings.core.nGameType = c.nGameType;
        const Ai::CComputerPlayer cpu(2, c.iDifficulty, 0);
        EXPECT_EQ(cpu.FocusesFire(), c.bFocuses) << "difficulty " << c.iDifficulty << ", game type " << c.nGameType;
    }
    Game::g_gsGameSettings.core.nGameType = nGameTypeWas;
}

// Grunk is scarce once the piles near a start are spent, and workers beyond what they can gather
// for cost the army: the harder the player, the fewer it keeps, never below two.
TEST(ComputerDifficulty, HarderPlayersKeepFewerWorkers)
{
    for (int cPlanWorkers : {5, 2})
    {
        Ai::SBuildPlan plan;
        plan.cWorkers = cPlanWorkers;
        int aWorkers[3] = {};
        for (int iDifficulty = 1; iDifficulty <= 3; ++iDifficulty)
        {
            Ai::CComputerPlayer cpu(2, iDifficulty, 0);
            cpu.SetPlan(plan);
            aWorkers[iDifficulty - 1] = cpu.GetWorkersWanted();
            EXPECT_GE(aWorkers[iDifficulty - 1], 2) << cPlanWorkers << " in the plan";
        }
        EXPECT_GT(aWorkers[0], aWorkers[1]) << cPlanWorkers << " in the plan";
        EXPECT_EQ(aWorkers[1], cPlanWorkers);
        EXPECT_LE(aWorkers[2], aWorkers[1]) << cPlanWorkers << " in the plan";
    }
}

// A player's turns come on the ticks where (tick + 7 * its order) is a multiple of its difficulty's
// reaction time, spreading the players over it. The ticks asked come one after another in a game,
// but a game loaded or a player disabled a while asks after a gap: every sequence gives the turns
// the rule gives, whatever was asked before. The next turn after a tick, which lets the module pass
// over the ticks before the players' next turns, is the rule's too, for the tick asked and the one
// before it alike.
TEST(ComputerDifficulty, TurnsComeOnTheirTicksOfTheReactionTime)
{
    std::vector<int> aTicks;
    for (int tick = 0; tick < 300; ++tick)
        aTicks.push_back(tick);
    // A gap landing on a turn and one just past it, a step back, a tick asked twice, a long jump.
    for (int tick : {331, 357, 358, 358, 340, 341, 342, 1000, 1001, 999, 5003, 5004, 5005})
        aTicks.push_back(tick);
    for (int iDifficulty = 1; iDifficulty <= 3; ++iDifficulty)
        for (int iOrder : {0, 1, 3, 7})
        {
            Ai::CComputerPlayer cpu(2, iDifficulty, iOrder);
            const int ticksReaction = cpu.GetReactionTicks();
            ASSERT_GT(ticksReaction, 0);
            const auto isTurn = [&](int tick) { return (tick + 7 * iOrder) % ticksReaction == 0; };
            const auto turnAfter = [&](int tick)
            {
                int tickTurn = tick + 1;
                while (!isTurn(tickTurn))
                    ++tickTurn;
                return tickTurn;
            };
            int cTurns = 0;
            for (int tick : aTicks)
            {
                const bool bTurn = isTurn(tick);
                EXPECT_EQ(cpu.IsTurnTick(tick), bTurn)
                    << "tick " << tick << ", difficulty " << iDifficulty << ", order " << iOrder;
                for (int tickAfter : {tick - 1, tick})
                    EXPECT_EQ(cpu.NextTurnAfter(tickAfter), turnAfter(tickAfter))
                        << "after tick " << tickAfter << " (tick " << tick << " asked), difficulty "
                        << iDifficulty << ", order " << iOrder;
                cTurns += bTurn ? 1 : 0;
            }
            EXPECT_GE(cTurns, 300 / ticksReaction) << "difficulty " << iDifficulty << ", order " << iOrder;
        }
}

} // namespace

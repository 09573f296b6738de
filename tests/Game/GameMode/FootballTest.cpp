// The football game in a real game of that type: bomb sites plant carried bombs, bombs count
// down and score, the round manager ends rounds by the last bomb, by elimination or by time, and
// the players' payouts follow their curves.
#include "GameMode/GameModeTestSupport.h"

#include "Game/GameMode/Football.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/GameMode/Goal.h"
#include "GameBase/Balance.h"

#include <gtest/gtest.h>

using namespace Game;
using GameModeTest::CModeGame;

namespace
{

constexpr int c_ticksCountdown = 200;

class FootballGame : public ::testing::Test
{
protected:
    // P1 (team 0) starts at (20, 30) with its site at (20, 20); P2 (team 1) at (44, 30) and (44, 20).
    explicit FootballGame(int nGoals = 2) : m_game(SGameSettings::GT_FOOTBALL, {0, 1}, nGoals)
    {
        g_balance.ticksCountdownPlantedBomb = c_ticksCountdown;
        m_game.Player(0)->SetStartTile(CModeGame::Ti(20, 30).i);
        m_game.Player(1)->SetStartTile(CModeGame::Ti(44, 30).i);
        m_apSites[0] = CGoalImpl::Create(CModeGame::Ti(20, 20), 0, m_game.Player(0));
        m_apSites[1] = CGoalImpl::Create(CModeGame::Ti(44, 20), 0, m_game.Player(1));
        m_pBomb = CFootball::Create(m_game.Player(0));
        // The sites plant from their first step on.
        m_game.Run(CGoalImpl::c_ticksFirstStep + 1);
    }
    CFootballManager* Manager() const { return CFootballManager::TheFootballManager(); }
    // A new unit of the player, carrying the bomb, put next to the site owner's site.
    CUnit* PlantAtSiteOf(int iPlayer, int iSiteOwner)
    {
        CUnit* pUnit = m_game.Unit(iPlayer, 30, 40);
        pUnit->SetCarriedBomb(m_pBomb);
        CModeGame::Place(pUnit, iSiteOwner == 0 ? 20 : 44, 21);
        m_game.Run(CGoalImpl::c_ticksStepPeriod + 1);
        return pUnit;
    }

    CModeGame m_game;
    CGoalImpl* m_apSites[2] = {};
    CFootball* m_pBomb = nullptr;
};

TEST_F(FootballGame, TheManagerChangesTheRulesAndKicksOffAtTheHomeSide)
{
    ASSERT_TRUE(Manager());
    EXPECT_GE(g_balance.fSalvageUpgradeRange, 20.0f);
    EXPECT_EQ(g_balance.nSalvageUpgradeFixed, 50);
    for (const auto& entry : g_balance.m_mapResearchTechSettings)
        EXPECT_EQ(entry.second.ticksResearchTime, 0) << entry.first;
    EXPECT_TRUE(m_game.Sink().Saw("round 20"));
    ASSERT_TRUE(m_pBomb->IsOnMap());
    // One left and four down from P1's start, or the nearest free tile to it.
    const STilePos tpos = m_pBomb->GetTilePos();
    EXPECT_LE(std::abs(tpos.x - 19) + std::abs(tpos.y - 34), 2);
    EXPECT_EQ(m_game.Player(0)->GetAssetNetworks().Count(), 1);
}

TEST_F(FootballGame, AnEnemyCarrierPlantsAndTheExplosionScores)
{
    m_game.Run(1);
    CUnit* pOwn = PlantAtSiteOf(1, 1);
    EXPECT_FALSE(m_pBomb->IsPlanted());
    EXPECT_EQ(pOwn->GetBombEntity(), m_pBomb);
    CModeGame::Place(pOwn, 20, 21);
    m_game.Run(CGoalImpl::c_ticksStepPeriod + 1);
    ASSERT_TRUE(m_pBomb->IsPlanted());
    EXPECT_EQ(m_pBomb->GetTargetSite(), m_apSites[0]);
    EXPECT_EQ(m_pBomb->GetScoringPlayer(), m_game.Player(1));
    EXPECT_TRUE(m_pBomb->IsOnMap());
    EXPECT_TRUE(m_game.Sink().Saw("planted"));

    m_game.Run(c_ticksCountdown);
    EXPECT_EQ(m_game.Player(1)->GetGoalsScored(), 1);
    EXPECT_FALSE(m_pBomb->IsOnMap());
    EXPECT_TRUE(Manager()->IsRoundOver());
    EXPECT_TRUE(Manager()->GetLiveFootballs().IsEmpty());
    EXPECT_EQ(m_pBomb->GetHomePlayer(), m_game.Player(0));
    EXPECT_TRUE(m_game.Sink().Saw("clock 10"));

    // Both players' resets come in one tick and start one round; the bomb is kicked off again.
    m_game.Run(g_balance.ticksRoundRespawn + 1);
    EXPECT_EQ(m_game.Sink().Count("round 20"), 2);
    EXPECT_FALSE(Manager()->IsRoundOver());
    EXPECT_TRUE(m_pBomb->IsOnMap());
    // The planter's share was 1: its win position moved on, the loser's loss position.
    EXPECT_EQ(m_game.Player(1)->GetRoundWinPosition(), 1.0f);
    EXPECT_EQ(m_game.Player(0)->GetRoundLossPosition(), 1.0f);
}

TEST_F(FootballGame, APickUpBeforeTheEndDefusesAndAreaZeroStillScores)
{
    m_game.Run(1);
    PlantAtSiteOf(1, 0);
    ASSERT_TRUE(m_pBomb->IsPlanted());
    m_game.Run(c_ticksCountdown - CGoalImpl::c_ticksStepPeriod - 3);
    CUnit* pDefender = m_game.Unit(0, 30, 44);
    pDefender->SetCarriedBomb(m_pBomb);
    EXPECT_FALSE(m_pBomb->IsPlanted());
    m_game.Run(10);
    EXPECT_EQ(m_game.Player(1)->GetGoalsScored(), 0);
    EXPECT_FALSE(Manager()->IsRoundOver());

    // The defender plants it at the other site; without an area it scores, and nothing is hurt.
    g_balance.fExplosionArea = 0.0f;
    CModeGame::Place(pDefender, 44, 21);
    m_game.Run(CGoalImpl::c_ticksStepPeriod + 1);
    ASSERT_TRUE(m_pBomb->IsPlanted());
    m_game.Run(c_ticksCountdown);
    EXPECT_EQ(m_game.Player(0)->GetGoalsScored(), 1);
    EXPECT_FALSE(pDefender->IsDestroyed());
}

TEST_F(FootballGame, APlantedBombHoldsTheRoundPastItsTime)
{
    g_balance.ticksUnitBuyPeriod = 0;
    g_balance.ticksMaxRoundTime = 50;
    Manager()->StartRound();
    PlantAtSiteOf(1, 0);
    ASSERT_TRUE(m_pBomb->IsPlanted());
    m_game.Run(100);
    EXPECT_FALSE(m_game.Sink().Saw("timed out"));
    CUnit* pDefender = m_game.Unit(0, 30, 44);
    pDefender->SetCarriedBomb(m_pBomb);
    m_game.Run(CFootballManager::c_ticksStepPeriod);
    EXPECT_TRUE(m_game.Sink().Saw("timed out"));
    // Nobody scored: every share is 0, so both move their loss positions.
    m_game.Run(g_balance.ticksRoundRespawn + 1);
    EXPECT_EQ(m_game.Player(0)->GetRoundLossPosition(), 1.0f);
    EXPECT_EQ(m_game.Player(1)->GetRoundLossPosition(), 1.0f);
}

TEST_F(FootballGame, EliminationWaitsTwoThousandTicksAndALateBombScoresNothing)
{
    // P1 has no units; P2's unit plants shortly before the grace ends.
    m_game.Run(CFootballManager::c_ticksEliminationGrace - 100 - CGame::GetGameTime());
    PlantAtSiteOf(1, 0);
    ASSERT_TRUE(m_pBomb->IsPlanted());
    EXPECT_FALSE(Manager()->IsRoundOver());
    m_game.Run(100);
    // P2 alone has units: the bomb counts for P2's unit nearest to it.
    EXPECT_TRUE(Manager()->IsRoundOver());
    EXPECT_EQ(m_game.Player(1)->GetGoalsScored(), 1);
    // The countdown ends after the round: no goal, but the bomb leaves the map and the round.
    m_game.Run(c_ticksCountdown);
    EXPECT_EQ(m_game.Player(1)->GetGoalsScored(), 1);
    EXPECT_FALSE(m_pBomb->IsOnMap());
    EXPECT_TRUE(Manager()->GetLiveFootballs().IsEmpty());
}

class FootballMatchPoint : public FootballGame
{
protected:
    FootballMatchPoint() : FootballGame(1) {}
};

TEST_F(FootballMatchPoint, TheWinningGoalEndsTheMatchAndTheClockShowsMinusOne)
{
    m_game.Run(1);
    PlantAtSiteOf(1, 0);
    m_game.Run(c_ticksCountdown);
    EXPECT_TRUE(CGame::IsGameOver());
    EXPECT_TRUE(m_game.Sink().Saw("clock -1"));
}

// The payout of a share at the positions before it, and the positions after it, with the shipped
// curves (human grunk 100/150/200 won, 150/200/250 lost; gas 40/60/80 and 60/80/100; mutant
// people 10/15/20 won).
TEST_F(FootballGame, RoundPayoutsFollowTheCurves)
{
    struct SCase
    {
        int race;
        float fShare, fWins, fLosses;
        int nGrunk, nOther;
        float fWinsAfter, fLossesAfter;
    };
    const SCase aCases[] = {
        {RT_HUMAN, 1.0f, 0.0f, 0.0f, 100, 40, 1.0f, 0.0f},
        {RT_HUMAN, 0.0f, 0.0f, 0.0f, 150, 60, 0.0f, 1.0f},
        // A draw halves both positions first and moves neither.
        {RT_HUMAN, 0.5f, 2.0f, 2.0f, 175, 70, 1.0f, 1.0f},
        // Products round half up: 37.5 and 112.5 of grunk, 15 and 45 of gas.
        {RT_HUMAN, 0.25f, 1.0f, 0.0f, 38 + 113, 15 + 45, 0.5f, 0.75f},
        {RT_MUTANT, 1.0f, 0.0f, 2.0f, 100, 10, 1.0f, 1.0f},
    };
    for (const SCase& c : aCases)
    {
        float fWins = c.fWins, fLosses = c.fLosses;
        const SResources res = CPlayer::CalcRoundPayout(c.race, c.fShare, fWins, fLosses);
        EXPECT_EQ(res.nGrunk, c.nGrunk) << c.race << " " << c.fShare;
        EXPECT_EQ(c.race == RT_HUMAN ? res.nGas : res.nPeople, c.nOther) << c.race << " " << c.fShare;
        EXPECT_EQ(fWins, c.fWinsAfter) << c.race << " " << c.fShare;
        EXPECT_EQ(fLosses, c.fLossesAfter) << c.race << " " << c.fShare;
    }
}

} // namespace

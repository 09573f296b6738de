// A mission's tuning of a computer player, in a real game: the AI sink hands the four operations
// to the player's computer player; level 0 stops
// it and another level starts it again; the base-attack threshold sets the army an attack waits
// for; the retreating threshold calls an attack home once it has lost its strength; the
// production rate holds army units back.
#include "../Game/Mission/MissionGameSupport.h"
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Combat/Attackee.h"
#include "Game/GameSinks.h"
#include "Game/Structures/Building.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/UnitType.h"
#include "outside/AI/AiModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The game's own computer players, made by the module as the game creates its players.
class ComputerMissionModuleTest : public AiTest::CComputerRealGameTest
{
protected:
    void SetUp() override
    {
        Ai::InitAIModule();
        StartGame();
    }
    void TearDown() override
    {
        m_pGame.reset();
        Ai::DeinitAIModule();
    }
    void Run(int cTicks)
    {
        for (int t = 0; t < cTicks; ++t)
            GameTest::UpdateInLoop(1);
    }
    static Ai::SComputerPlayerReport ReportOf(int idPlayer)
    {
        for (const Ai::SComputerPlayerReport& r : Ai::GetComputerPlayerReports())
            if (r.idPlayer == idPlayer)
                return r;
        return {};
    }
};

TEST_F(ComputerMissionModuleTest, LevelZeroStopsTheComputerPlayerAndAnotherStartsItAgain)
{
    Game::IAiModuleSink* pSink = Game::g_psinkAi;
    ASSERT_EQ(pSink, Ai::GetAIModuleSink());
    pSink->SetAiLevel(m_pTwo, 0);
    Run(300);
    EXPECT_TRUE(ReportOf(2).bDisabled);
    EXPECT_FALSE(ReportOf(2).bPlayed);
    EXPECT_EQ(ReportOf(2).stats.cStructuresPlanned, 0);

    pSink->SetAiLevel(m_pTwo, 1);
    Run(300);
    EXPECT_FALSE(ReportOf(2).bDisabled);
    EXPECT_TRUE(ReportOf(2).bPlayed);
    EXPECT_EQ(ReportOf(2).iDifficulty, 1);
    EXPECT_GE(ReportOf(2).stats.cStructuresPlanned, 1);
}

TEST_F(ComputerMissionModuleTest, TheBaseAttackThresholdReplacesThePlansArmySize)
{
    struct SCase
    {
        float fThreshold;
        int cAttackSize;
    };
    const int cPlanned = ReportOf(2).cAttackSize;
    ASSERT_GT(cPlanned, 0);
    for (const SCase& c :
         {SCase{3.0f, 3}, SCase{2.4f, 2}, SCase{250.0f, 100}, SCase{0.0f, 0}, SCase{-5.0f, 0}})
    {
        Game::g_psinkAi->SetBaseAttacksThreshold(m_pTwo, c.fThreshold);
        EXPECT_EQ(ReportOf(2).cAttackSize, c.cAttackSize) << c.fThreshold;
    }
}

// A mission's script tunes the computer player the module attached to its player: the four
// actions reach it through the player, and the player lets go of it when it is destroyed.
class ComputerMissionScriptTest : public MissionTest::CMissionGameFixture
{
protected:
    void SetUp() override
    {
        Ai::InitAIModule();
        StartGame("<objectives/>");
    }
    void TearDown() override
    {
        MissionTest::CMissionGameFixture::TearDown();
        Ai::DeinitAIModule();
    }
};

TEST_F(ComputerMissionScriptTest, TheFourTuningActionsReachTheComputerPlayerOfTheirPlayer)
{
    auto* pCpu = dynamic_cast<Ai::CComputerPlayer*>(m_pComputer->GetAiPlayer());
    ASSERT_TRUE(pCpu);
    EXPECT_EQ(pCpu->GetPlayerId(), m_pComputer->GetId());
    RunList("<action name=\"Set Base Attacks Threshold\" depth=\"1\" Player=\"player.2\" Threshold=\"5\"/>"
            "<action name=\"Set Production Rate\" depth=\"1\" Player=\"player.2\" Rate=\"0.25\"/>"
            "<action name=\"Set Retreating Threshold\" depth=\"1\" Player=\"player.2\" Threshold=\"40\" "
            "Check_On_Kill=\"true\" Check_On_Attack=\"false\"/>"
            "<action name=\"Set AI Level\" depth=\"1\" Player=\"player.2\" AI_Type=\"Easy Ai\"/>");
    EXPECT_EQ(pCpu->GetAttackSize(), 5);
    EXPECT_FLOAT_EQ(pCpu->GetProductionRate(), 0.25f);
    EXPECT_FLOAT_EQ(pCpu->GetRetreatThreshold(), 0.4f);
    EXPECT_EQ(pCpu->GetDifficulty(), 1);
    RunList("<action name=\"Set AI Level\" depth=\"1\" Player=\"player.2\" AI_Type=\"Disable Ai\"/>");
    EXPECT_TRUE(pCpu->IsDisabled());

    Game::CGame::OnEndGameLoop();
    m_pComputer->Destroy();
    Game::CGame::OnBeginGameLoop();
    EXPECT_TRUE(pCpu->IsPlayerGone());
}

// The fixture's own computer player, with army units given to it beside its start.
using ComputerMissionTest = AiTest::CComputerRealGameTest;

TEST_F(ComputerMissionTest, AnAttackWaitsForTheThresholdAndNoneComesAtZero)
{
    const std::vector<Game::CUnit*> aArmy = GiveArmy(3);
    ASSERT_EQ(aArmy.size(), 3u);
    m_cpu.SetBaseAttacksThreshold(0.0f);
    Turns(3);
    EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, 0);
    m_cpu.SetBaseAttacksThreshold(4.0f);
    Turns(3);
    EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, 0);
    m_cpu.SetBaseAttacksThreshold(3.0f);
    Turns(2);
    EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, 1);
}

TEST_F(ComputerMissionTest, AnAttackThatLostItsStrengthFallsBackWhenTheMissionChecksOnAttack)
{
    struct SCase
    {
        float fThreshold;
        bool bCheckOnAttack;
        int cRetreats;
    };
    const SCase aCases[] = {
        {0.6f, true, 1}, {60.0f, true, 1}, {0.6f, false, 0}, {0.3f, true, 0}, {0.0f, true, 0}};
    for (const SCase& c : aCases)
    {
        StartGame();
        const std::vector<Game::CUnit*> aArmy = GiveArmy(3);
        ASSERT_EQ(aArmy.size(), 3u);
        m_cpu.SetBaseAttacksThreshold(3.0f);
        m_cpu.SetRetreatingThreshold(c.fThreshold, false, c.bCheckOnAttack);
        Turns(2);
        ASSERT_EQ(m_cpu.GetStats().cAttacksLaunched, 1);
        // Every attacker loses half of its hit points: the attack keeps half its strength.
        Game::CGame::OnBeginGameLoop();
        for (Game::CUnit* pUnit : aArmy)
        {
            Game::SDamageRecord rec;
            rec.pTarget = pUnit;
            rec.fDamage = pUnit->GetMaxHitPoints() / 2.0f;
            pUnit->TakeDamage(rec);
        }
        Game::CGame::OnEndGameLoop();
        Turns(2);
        EXPECT_EQ(m_cpu.GetStats().cRetreats, c.cRetreats) << c.fThreshold << " " << c.bCheckOnAttack;
    }
}

TEST_F(ComputerMissionTest, ProductionRateHoldsArmyUnitsBack)
{
    // A plan that keeps the two starting peons, so that factories make army units only.
    Ai::SBuildPlan plan = m_cpu.GetPlan();
    plan.cWorkers = 1;
    struct SCase
    {
        float fRate;
        bool bQueued;
    };
    for (const SCase& c : {SCase{0.0f, false}, SCase{1.0f, true}})
    {
        StartGame();
        m_cpu.SetPlan(plan);
        m_cpu.SetProductionRate(c.fRate);
        Game::CGame::OnBeginGameLoop();
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGameTile* pTile =
            GameTest::NearestTileFor(Game::MO_GARAGE, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + 6));
        ASSERT_TRUE(pTile);
        Game::CBuilding* pGarage =
            m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_GARAGE, pTile->GetTileIndex(), m_pTwo));
        ASSERT_TRUE(pGarage);
        pGarage->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
        Game::CGame::OnEndGameLoop();
        Turns(10);
        EXPECT_EQ(m_cpu.GetStats().cUnitsQueued > 0, c.bQueued) << c.fRate;
    }
}

} // namespace

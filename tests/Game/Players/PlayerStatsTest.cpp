/*
 * Checks how a player's statistics record gains and loses score, in a real three-player game. A
 * CScoreCreditsUser stands for one object and carries its worth, its damagers and its helpers;
 * OnObjectLost on the owner's record turns these into kills, assists and penalties on the records
 * of the players involved. Other tests feed in heals, techs and resources, save and reload a
 * record, and run the periodic sampling. Worth depends on the global clock and penalties on the
 * global balance, so the fixture sets both before a test and puts them back after it.
 */
#include "Game/Players/PlayerStats.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Structures/Building.h"
#include "Game/World/GameTile.h"
#include "EconomyTestSupport.h"
#include "Game/Players/CreditRecord.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "GameBase/DefaultDesigns.h"
#include "Game/Units/Unit.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "base/Smart.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"
#include "RealGameSupport.h"

#include <string>

using namespace Game;

namespace
{

// Me and Mate on team 1, Foe on team 2; the clock at the tick from which worth counts plainly.
class PlayerStatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameTest::SetGameSettings(99, {{u"Me", 0, 0}, {u"Mate", 0, 1}, {u"Foe", 1, 0}});
        GameTest::CreateRealGame();
        CGame::OnEndGameLoop();
        m_pMe = g_aPlayers[0];
        m_pMate = g_aPlayers[1];
        m_pFoe = g_aPlayers[2];
        m_fPenaltyBefore = g_balance.fFriendlyFirePenalty;
        g_balance.fFriendlyFirePenalty = 2.0f;
        m_tickBefore = ITimeLine::s_ticksNow;
        ITimeLine::s_ticksNow = 120000;
    }
    void TearDown() override
    {
        ITimeLine::s_ticksNow = m_tickBefore;
        g_balance.fFriendlyFirePenalty = m_fPenaltyBefore;
        GameTest::DestroyRealGame(u"test over");
    }
    // The record is counted by reference: callers put it straight into a TRef, and nobody deletes
    // it by hand.
    static CScoreCreditsUser* Record(CPlayer* pPlayer, int id, float fWorth, int kind = ATTACKEE_UNIT)
    {
        return new CScoreCreditsUser(pPlayer, id, kind, fWorth);
    }
    static IPlayerStats* Stats(CPlayer* pPlayer) { return pPlayer->GetPlayerStats(); }

    CPlayer* m_pMe = nullptr;
    CPlayer* m_pMate = nullptr;
    CPlayer* m_pFoe = nullptr;
    float m_fPenaltyBefore = 0.0f;
    int m_tickBefore = 0;
    GameTest::CAssertRecorder m_asserts;
};

} // namespace

TEST_F(PlayerStatsTest, TwoAttackersShareAKillByTheirDamage)
{
    Base::TRef<CScoreCreditsUser> rMeGun = Record(m_pMe, 11, 5.0f);
    Base::TRef<CScoreCreditsUser> rMateGun = Record(m_pMate, 12, 5.0f);
    Base::TRef<CScoreCreditsUser> rVictim = Record(m_pFoe, 20, 30.0f);
    // Shares go by the recorded damage, not by full health: Me has 0.1 + 0.2 = 0.3 and Mate 0.6 of
    // a total of 0.9. So Me gets 0.3 / 0.9 = 1/3 of the kill and 10 of the worth of 30, Mate the
    // other 20.
    rVictim->AddDamager(rMeGun.Get(), 0.1f);
    rVictim->AddDamager(rMateGun.Get(), 0.6f);
    rVictim->AddDamager(rMeGun.Get(), 0.2f); // the same damager again: one entry of 0.3
    rVictim->AddDamager(rMateGun.Get(), 0.0f);
    EXPECT_FLOAT_EQ(rVictim->GetDamagerTotal(), 0.9f);

    // The loss is reported to the record of the victim's owner, which then credits the attackers'
    // records. The guns' own worth of 5 plays no part.
    Stats(m_pFoe)->OnObjectLost(rVictim.Get(), m_pMe);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetKills(ATTACKEE_UNIT, false, false), 1.0f / 3.0f);
    // The last argument picks the measure: false counts objects, true sums their worth. The middle
    // one asks for kills within the own team.
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetKills(ATTACKEE_UNIT, false, true), 10.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetKills(ATTACKEE_UNIT, false, false), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetScore(0), 20.0f);
    EXPECT_FLOAT_EQ(Stats(m_pFoe)->GetLosses(ATTACKEE_UNIT, false, false), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pFoe)->GetLosses(ATTACKEE_UNIT, true, false), 0.0f); // killed by an enemy
    EXPECT_FLOAT_EQ(g_aTeams[0]->GetTotalScore(true), 30.0f);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(PlayerStatsTest, HelpersTakeTheirShareAndFriendlyKillsCostScore)
{
    // Foe helped Me's gun as much as the share constant: each keeps half.
    Base::TRef<CScoreCreditsUser> rMeGun = Record(m_pMe, 11, 5.0f);
    rMeGun->AddHelper(Stats(m_pFoe), 1.25f);
    rMeGun->AddHelper(Stats(m_pMe), 0.0f); // nothing
    EXPECT_FLOAT_EQ(rMeGun->GetOwnShare(), 0.5f);

    // Me's gun is the only damager, so the whole 10 is split by its own share of 0.5: Me keeps
    // half a kill, and Foe gets 5 as assist although the lost unit was its own.
    Base::TRef<CScoreCreditsUser> rEnemy = Record(m_pFoe, 20, 10.0f);
    rEnemy->AddDamager(rMeGun.Get(), 1.0f);
    Stats(m_pFoe)->OnObjectLost(rEnemy.Get(), m_pMe);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetKills(ATTACKEE_UNIT, false, false), 0.5f);
    EXPECT_FLOAT_EQ(Stats(m_pFoe)->GetScore(2), 5.0f); // assist
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetScore(3), 5.0f);  // credit given

    // Me's gun destroys Mate's building: an own-team kill, which helpers pay for too.
    Base::TRef<CScoreCreditsUser> rOwn = Record(m_pMate, 21, 4.0f, ATTACKEE_BUILDING);
    // A single damager is charged with the whole object, however small the damage. Half of the
    // worth of 4 is 2, the penalty factor doubles it to 4, and both Me and the helper Foe drop
    // from 5 to 1.
    rOwn->AddDamager(rMeGun.Get(), 0.5f);
    Stats(m_pMate)->OnObjectLost(rOwn.Get(), m_pMe);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetKills(ATTACKEE_BUILDING, true, true), 2.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetScore(1), 5.0f - 2.0f * 2.0f);
    EXPECT_FLOAT_EQ(Stats(m_pFoe)->GetScore(2), 5.0f - 2.0f * 2.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetLosses(ATTACKEE_BUILDING, true, false), 1.0f); // to an ally

    // Nobody damaged it: only the owner's losses grow.
    Base::TRef<CScoreCreditsUser> rLonely = Record(m_pMe, 22, 3.0f);
    Stats(m_pMe)->OnObjectLost(rLonely.Get(), nullptr);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetLosses(ATTACKEE_UNIT, false, true), 3.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetLosses(ATTACKEE_UNIT, true, false), 0.0f);

    // Neutral objects count nowhere.
    Base::TRef<CScoreCreditsUser> rNeutral = Record(m_pFoe, 23, 3.0f, ATTACKEE_NONE);
    Stats(m_pFoe)->OnObjectLost(rNeutral.Get(), nullptr);
    EXPECT_FLOAT_EQ(Stats(m_pFoe)->GetLosses(ATTACKEE_UNIT, false, false), 1.0f);
}

TEST_F(PlayerStatsTest, WorthCountsMoreEarlyAndLittleForAnEliminatedOwner)
{
    Base::TRef<CScoreCreditsUser> rRecord = Record(m_pFoe, 20, 10.0f);
    struct SCase
    {
        int tick;
        float fValue;
    };
    // The early cases fit a factor of 5 * (1 - tick / 120000) on the worth of 10: 5 at tick 0, 2.5
    // at 60000 and 1 at 96000. From 120000 on the factor is 1, which is why SetUp puts the clock
    // there.
    const SCase aCases[] = {{0, 50.0f}, {60000, 25.0f}, {96000, 10.0f}, {120000, 10.0f}, {200000, 10.0f}};
    for (const SCase& c : aCases)
    {
        ITimeLine::s_ticksNow = c.tick;
        EXPECT_NEAR(rRecord->GetCurrentValue(true), c.fValue, 1e-5f) << c.tick;
    }
    // One tick before the change the factor is 5 / 120000, so the 10 counts as about 0.0004,
    // between the two bounds. Passing false leaves the clock out and gives the bare 10.
    ITimeLine::s_ticksNow = 119999;
    EXPECT_GT(rRecord->GetCurrentValue(true), 0.0f);
    EXPECT_LT(rRecord->GetCurrentValue(true), 0.001f);
    EXPECT_FLOAT_EQ(rRecord->GetCurrentValue(false), 10.0f);
    // Elimination overrides the clock: at the same tick 119999 the value is a tenth of the full
    // 10, not of the tiny early value.
    m_pFoe->SetEliminated(true);
    EXPECT_FLOAT_EQ(rRecord->GetCurrentValue(true), 1.0f);
}

TEST_F(PlayerStatsTest, HealsCreationsTechsAndResources)
{
    Base::TRef<CScoreCreditsUser> rHealer = Record(m_pMe, 11, 5.0f);
    rHealer->AddHelper(Stats(m_pFoe), 1.25f);
    Base::TRef<CScoreCreditsUser> rPatient = Record(m_pMate, 12, 20.0f);
    // Healing 20 of 100 is 0.2 of an object. The healer's own share is 0.5, so Me gets 0.1 of a
    // heal, or 0.1 * 20 = 2 by worth.
    Stats(m_pMe)->OnObjectHealed(rHealer.Get(), rPatient.Get(), 20.0f, 100.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetHealed(ATTACKEE_UNIT, false), 0.1f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetHealed(ATTACKEE_UNIT, true), 2.0f);
    // The healer's helpers pass on to the patient: Foe's 1.25 scaled by the healed 0.2 gives 0.25.
    // Me gets no entry for the heal, so the list holds one.
    ASSERT_EQ(rPatient->GetHelpers().Count(), 1);
    EXPECT_EQ(rPatient->GetHelpers()[0].pHelper, Stats(m_pFoe));
    EXPECT_FLOAT_EQ(rPatient->GetHelpers()[0].fAmount, 0.25f);                // the raw amount, not its share
    Stats(m_pMe)->OnObjectHealed(rHealer.Get(), rPatient.Get(), 20.0f, 0.0f); // no maximum: nothing
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetHealed(ATTACKEE_UNIT, false), 0.1f);

    Stats(m_pMate)->OnObjectCreated(rPatient.Get());
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetCreated(ATTACKEE_UNIT, true), 20.0f);

    // A tech Me's research gave to Mate's unit: the unit's holder received, Me gave.
    Stats(m_pMe)->OnTechUsed(rPatient.Get(), GAME_TECH(11), 15.0f);
    Stats(m_pMe)->OnTechUsed(rHealer.Get(), GAME_TECH(60), 0.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetResearchTechUses(IM_RECEIVED), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetResearchTechUses(IM_GIVEN), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetBuildingTechUses(IM_OWN), 1.0f);
    EXPECT_FLOAT_EQ(rPatient->GetHelpers()[1].fAmount, 15.0f);

    IPlayerStats* pStats = Stats(m_pMe);
    pStats->AddGathered(RES_PEOPLE, 40);
    pStats->AddGathered(RES_GAS, 10);
    pStats->AddSpent(RES_GRUNK, 30);
    pStats->RemoveSpent(RES_GRUNK, 10);
    pStats->AddGiven(RES_GAS, 3);
    pStats->AddReceived(RES_GRUNK, 7);
    EXPECT_FLOAT_EQ(pStats->GetGathered(RES_PEOPLE, true), 15.0f);
    EXPECT_FLOAT_EQ(pStats->GetGathered(RES_GAS, true), 1.0f);
    // The middle argument picks the flow: 0 is spent, here 30 - 10 = 20, 1 is received and 2 is
    // given. An unknown one such as 5 yields 0 and raises no assert.
    EXPECT_FLOAT_EQ(pStats->GetResourceFlow(RES_GRUNK, 0, false), 20.0f);
    EXPECT_FLOAT_EQ(pStats->GetResourceFlow(RES_GRUNK, 1, false), 7.0f);
    EXPECT_FLOAT_EQ(pStats->GetResourceFlow(RES_GAS, 2, false), 3.0f);
    EXPECT_FLOAT_EQ(pStats->GetResourceFlow(RES_GAS, 5, false), 0.0f);
    // This check has to stay ahead of the bad calls: the recorder keeps adding up, and the list
    // compared at the end must hold just their four failures.
    EXPECT_TRUE(m_asserts.Failures().empty());

    // Out-of-range kinds, types and modes are reported and touch nothing.
    pStats->RemoveSpent(RES_GRUNK, 50);
    pStats->AddGathered(RES_TOTAL, 5);
    EXPECT_EQ(pStats->GetKills(2, false, false), 0.0f);
    EXPECT_EQ(pStats->GetPowerUse(3), 0.0f);
    // The recorder keeps the text of each failed condition, so rewording one of these asserts or
    // reordering the calls above breaks the comparison.
    EXPECT_EQ(m_asserts.Failures(),
              (std::vector<std::string>{
                  "m_aResourceSpentStats[restype] >= 0", "restype < RES_TOTAL && restype > RES_UNKNOWN",
                  "ast >= 0 && ast < SizeOfArray(m_aAttackeeStat)", "mode >= 0 && mode < IM_TOTAL"}));
}

// A tech a source gives to a unit counts as a use on the record of the unit's owner, research and
// building techs apart; a tech the unit brings back from a saved game counts nothing.
TEST_F(PlayerStatsTest, ATechGivenToAUnitCountsOnItsOwnersRecord)
{
    CUnit* pCar = m_pMe->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(20, 20)));
    ASSERT_TRUE(pCar);
    GAME_TECH research = GT_UNKNOWN, building = GT_UNKNOWN;
    // The techs are found by asking the car, so no fixed number is needed. Without a match the
    // value stays GT_UNKNOWN and ASSERT_NE ends the test.
    for (int t = 1; t <= GT_RESEARCH_LAST && research == GT_UNKNOWN; ++t)
        if (pCar->AcceptsTech(GAME_TECH(t)))
            research = GAME_TECH(t);
    for (int type = 50; type <= 62 && building == GT_UNKNOWN; ++type)
        if (pCar->AcceptsTech(GAME_TECH(GT_MO_OFFSET + type)))
            building = GAME_TECH(GT_MO_OFFSET + type);
    ASSERT_NE(research, GT_UNKNOWN);
    ASSERT_NE(building, GT_UNKNOWN);

    CDummyTechSource* pSource = CDummyTechSource::Create();
    pSource->AddTech(research, 5.0f);
    pSource->AddTech(building, 5.0f);
    ASSERT_TRUE(pSource->GiveTech(*pCar, research, false, 1));
    ASSERT_TRUE(pSource->GiveTech(*pCar, building, false, 2));
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetResearchTechUses(IM_OWN), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetBuildingTechUses(IM_OWN), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMate)->GetResearchTechUses(IM_OWN), 0.0f);

    Base::COutBuffer out;
    pCar->SaveTechs(out);
    CUnit* pCopy = m_pMe->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(22, 20)));
    ASSERT_TRUE(pCopy);
    Base::CInBuffer in(out.GetData(), out.GetWrittenSize());
    ASSERT_TRUE(pCopy->LoadTechs(in));
    // The level shows that the techs did arrive in the copy; without it the unchanged counts below
    // would prove nothing.
    EXPECT_FLOAT_EQ(pCopy->GetTechLevel(research), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetResearchTechUses(IM_OWN), 1.0f);
    EXPECT_FLOAT_EQ(Stats(m_pMe)->GetBuildingTechUses(IM_OWN), 1.0f);
    pSource->Destroy();
}

TEST_F(PlayerStatsTest, GameScoresCountTheModeOfTheGame)
{
    IPlayerStats* pStats = Stats(m_pMe);
    pStats->AddFlagCaptured();
    pStats->AddGoalScored();
    pStats->AddGoalScored();
    // The counters grow in any of these modes, and the game type is consulted when a score is
    // read. So switching it between reads is enough: 6 shows the flag in one mode, 8 the two goals
    // in the other.
    EXPECT_EQ(pStats->GetGameScore(6), 0.0f); // a normal game: the plain score
    g_gsGameSettings.core.nGameType = SGameSettings::GT_CAPTURE_THE_FLAG;
    EXPECT_EQ(pStats->GetGameScore(6), 1.0f);
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    EXPECT_EQ(pStats->GetGameScore(8), 2.0f);
    EXPECT_EQ(pStats->GetGameScore(6), 0.0f);
    EXPECT_EQ(m_pMe->GetGoalsScored(), 2);
}

TEST_F(PlayerStatsTest, SavedRecordReadsBackAndABadTagIsRefused)
{
    IPlayerStats* pStats = Stats(m_pMate);
    Base::TRef<CScoreCreditsUser> rGun = Record(m_pMate, 11, 5.0f);
    Base::TRef<CScoreCreditsUser> rVictim = Record(m_pFoe, 20, 8.0f, ATTACKEE_BUILDING);
    rVictim->AddDamager(rGun.Get(), 1.0f);
    Stats(m_pFoe)->OnObjectLost(rVictim.Get(), m_pMate);
    pStats->AddGathered(RES_GAS, 12);
    pStats->AddAssistScore(1.5f);
    pStats->AddFlagCaptured();
    pStats->Sample(500);

    Base::COutBuffer out(64);
    pStats->Save(out);
    EXPECT_EQ(out.GetFrontConst()[0], 'u');
    // The fields before the 4-byte values take 1 + 5 + 1 + 2 + 1 = 10 bytes, the rest 96 + 84 + 12
    // + 4 = 196, so 206 in all. The size changes with the length of the player's name.
    EXPECT_EQ(out.GetWrittenSize(), 1 + 5 + 1 + 2 + 1 + 24 * 4 + 21 * 4 + 3 * 4 + 4);

    Base::CInBuffer in(out);
    CPlayerStats* pLoaded = CPlayerStats::Create(nullptr, &in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(std::string(pLoaded->GetPlayerName().ToUTF8().c_str()), "Mate");
    EXPECT_EQ(pLoaded->GetRace(), RT_MUTANT);
    EXPECT_EQ(pLoaded->GetPlayerId(), 2);
    EXPECT_EQ(pLoaded->GetTeam(), g_aTeams[0]);
    EXPECT_FLOAT_EQ(pLoaded->GetKills(ATTACKEE_BUILDING, false, true), 8.0f);
    EXPECT_FLOAT_EQ(pLoaded->GetGathered(RES_GAS, false), 12.0f);
    EXPECT_FLOAT_EQ(pLoaded->GetScore(0), 9.5f);
    EXPECT_EQ(pLoaded->GetFlagsCaptured(), 0);                      // game-mode counters are not saved
    EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(2), pLoaded); // the newest record of the id
    Base::COutBuffer again(64);
    pLoaded->Save(again);
    EXPECT_EQ(again.GetWrittenSize(), out.GetWrittenSize());
    EXPECT_EQ(0, memcmp(again.GetFrontConst(), out.GetFrontConst(), size_t(out.GetWrittenSize())));
    // The loaded record hides the live one under id 2 until it is deleted, so it has to go before
    // the next lookup.
    pLoaded->Delete();
    EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(2), pStats); // a deleted record is never found

    Base::COutBuffer bad(8);
    bad.PutUChar('v');
    Base::CInBuffer inBad(bad);
    try
    {
        CPlayerStats::Create(nullptr, &inBad);
        FAIL() << "no error";
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(std::string(e.GetMessage().ToUTF8().c_str()), "failed to load PS117");
    }
    // The failed Create must leave no half-made record behind: id 2 still finds the live one.
    EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(2), pStats);

    // A record cut short reads the missing fields as 0.
    Base::COutBuffer cut(8);
    // 12 bytes hold the first 10 and only half of the first 4-byte value, so the id is read but no
    // score is.
    cut.PutBytes(out.GetFrontConst(), 12);
    Base::CInBuffer inCut(cut);
    CPlayerStats* pCut = CPlayerStats::Create(nullptr, &inCut);
    EXPECT_EQ(pCut->GetPlayerId(), 2);
    EXPECT_EQ(pCut->GetScore(0), 0.0f);
    pCut->Delete();
}

TEST_F(PlayerStatsTest, ThePeriodicStatisticsEventSamplesEveryPlayer)
{
    // Power is summed over the player's networks on every second sample: its own the smaller of
    // what the plants give and what is asked for, what teammates draw from its surplus as given,
    // and what its buildings draw from the team pool as received.
    CGame::OnBeginGameLoop();
    for (int x = 20; x <= 26; ++x)
        CPipe::CreateAt(STilePos(x, 20).GetGameTile(), nullptr);
    CPipeNetwork* pPipes = CPipe::CreateAt(STilePos(20, 20).GetGameTile(), nullptr)->GetPipeNetwork();
    CAssetNetwork* pA = pPipes->GetOrCreateAssetNetwork(m_pMe);
    GameTest::CTestConsumer consumerA("A", 200, 5);
    // A has 300 for a demand of 200, which leaves 100 for teammates.
    pA->AddPowerMax(300);
    pA->GetPowerSystem().AddPowerConsumer(&consumerA);
    // B sits on a pipe network of its own, so A's surplus does not reach it: it has 100 for a
    // demand of 400.
    CAssetNetwork* pB = CPipeNetwork::Create()->GetOrCreateAssetNetwork(m_pMe);
    GameTest::CTestConsumer consumerB("B", 400, 5);
    pB->AddPowerMax(100);
    pB->GetPowerSystem().AddPowerConsumer(&consumerB);
    // The mate's building on the same pipes has no plant of its own: the pool powers it.
    CStructure* pMates = m_pMate->CreateStructure(SCreateParams(MO_TRACTION_PLANT, STileIndex(STilePos(23, 20)), m_pMate));
    ASSERT_NE(pMates, nullptr);
    const int nDrawn = pMates->CastToBuilding()->GetPowerRequirement();
    ASSERT_GT(nDrawn, 0);
    // The mate's need must fit into A's surplus of 300 - 200 = 100, or the pool could not power
    // it.
    ASSERT_LE(nDrawn, 100);
    EXPECT_TRUE(pMates->CastToBuilding()->IsPowered());
    CGame::OnEndGameLoop();

    ASSERT_NE(g_apfnSimpleEventHandlers[c_nStatisticsEventKind], nullptr);
    // The handler is called directly, so no clock has to run through a period. The first sample
    // books no power, the second one does.
    g_apfnSimpleEventHandlers[c_nStatisticsEventKind](nullptr, c_ticksStatisticsPeriod);
    EXPECT_EQ(m_pMe->GetPlayerStats()->GetPowerUse(IM_OWN), 0.0f);
    g_apfnSimpleEventHandlers[c_nStatisticsEventKind](nullptr, c_ticksStatisticsPeriod);
    for (CPlayer* pPlayer : {m_pMe, m_pMate, m_pFoe})
    {
        Base::COutBuffer out(64);
        pPlayer->GetPlayerStats()->Save(out);
        int cSamples = 0;
        memcpy(&cSamples, out.GetFrontConst() + out.GetWrittenSize() - 4, 4); // the last field
        EXPECT_EQ(cSamples, 2);
    }
    // Counted per network and in hundreds: min(300, 200) + min(100, 400) = 300, so 3. Adding up
    // supply and demand first would give min(400, 600) = 400, so 4 would show that the networks
    // were mixed.
    EXPECT_FLOAT_EQ(m_pMe->GetPlayerStats()->GetPowerUse(IM_OWN), 3.0f);
    EXPECT_FLOAT_EQ(m_pMe->GetPlayerStats()->GetPowerUse(IM_GIVEN), float(nDrawn) / 100.0f);
    EXPECT_FLOAT_EQ(m_pMe->GetPlayerStats()->GetPowerUse(IM_RECEIVED), 0.0f);
    EXPECT_FLOAT_EQ(m_pMate->GetPlayerStats()->GetPowerUse(IM_RECEIVED), float(nDrawn) / 100.0f);
    EXPECT_EQ(m_pFoe->GetPlayerStats()->GetPowerUse(IM_OWN), 0.0f); // no networks

    // The consumers are locals whose addresses the power systems were given, so they must be taken
    // out before the test returns. Each AddPowerMax is taken back with the same amount.
    CGame::OnBeginGameLoop();
    pMates->Destroy();
    pA->GetPowerSystem().RemovePowerConsumer(&consumerA);
    pA->RemovePowerMax(300);
    pB->GetPowerSystem().RemovePowerConsumer(&consumerB);
    pB->RemovePowerMax(100);
    pB->GetPipeNetwork()->Destroy();
    CGame::OnEndGameLoop();
}

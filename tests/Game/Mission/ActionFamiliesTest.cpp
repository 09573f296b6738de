// The action families in a real game of a mission: unit orders and their waits, players and the
// economy, damage and healing, presentation and vision, map set-up.
#include "Game/Combat/Attackee.h"
#include "Game/Economy/Pipe.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/ConvoManager.h"
#include "Game/Mission/MisEvent.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/Orderable.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "Mission/MissionGameSupport.h"

#include <gtest/gtest.h>

using namespace Game;
using namespace MissionTest;

namespace
{

// Builds the mission text that each test's game starts from. Rectangles include both corners, so
// "five" covers x 30 to 34 on row 30. The tests name events by position: "0" is ring, which sets
// rung to 1, and "1" is slow, which waits 0.5 s. Reordering the events or moving a region changes
// what the tests expect.
std::string Regions()
{
    return "<objectives/><regions>" + Region("goal", Rect(40, 40, 42, 42), "", 96) + Region("far", Rect(60, 60, 61, 61), "", 96) +
           Region("five", Rect(30, 30, 34, 30), "", 96) + Region("west", Rect(10, 70, 10, 70), "", 96) +
           Region("east", Rect(20, 70, 20, 70), "", 96) + Region("corner", Rect(1, 1, 2, 2), "", 96) + "</regions>" +
           "<events><event type=\"custom\" name=\"ring\"><actions><action name=\"Set Number Var\" depth=\"1\" "
           "Variable=\"rung\" Value=\"1\" Scope=\"global\"/></actions></event>"
           "<event type=\"custom\" name=\"slow\"><actions><action name=\"Wait\" depth=\"1\" Seconds=\"0.5\"/>"
           "</actions></event></events>";
}

// Gives each test its own game through SetUp. A test names its objects with SetEntity, runs action
// text through RunList and lets ticks pass, since RunList can return while the thread is still
// waiting. Number gives -1.0 for a variable no action has set, which is how the tests show that an
// action did not run.
class ActionFamilies : public CMissionGameFixture
{
protected:
    void SetUp() override { StartGame(Regions()); }

    // A failed creation is recorded as a test failure, but EXPECT does not stop the test, so the
    // null still reaches the caller.
    CUnit* MakeUnit(CPlayer* pPlayer, int x, int y)
    {
        CUnit* pUnit = pPlayer->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(x, y)));
        EXPECT_TRUE(pUnit);
        return pUnit;
    }

    CUnit* MakeZeppelin(CPlayer* pPlayer, int x, int y)
    {
        CUnit* pUnit = pPlayer->CreateUnit(g_pdesignZeppelin, nullptr, STileIndex(STilePos(x, y)));
        EXPECT_TRUE(pUnit && pUnit->GetOwnTransporter());
        return pUnit;
    }

    // Ticks until the condition holds or the budget runs out.
    template <class TPred> void TickUntil(TPred pred, int cSteps = 300)
    {
        // The condition is tested before each step, so nothing ticks if it already holds. A step
        // is 10 ticks, and the default budget of 300 steps makes 3000 ticks, or 30 s of game time
        // at 100 ticks a second. Running out is silent, so callers check the condition again
        // afterwards.
        for (int i = 0; i < cSteps && !pred(); ++i)
            Tick(10);
    }

    // Gives null for an unknown name. The tests use the result directly, so the name must be one
    // of those made in Regions(), with the prefix "region.".
    static IRegion* RegionNamed(const char16_t* pszName)
    {
        SMissionVariable* p = FindGlobal(Base::CString(pszName), MV_REGION, false);
        return p ? p->pRegion : nullptr;
    }
};

// Turns the calls into text in the order they come, so a test can compare one list. std::to_string
// writes six decimals, which makes a rate of 0.5 "rate 0.500000".
class CRecordingAiSink final : public IAiModuleSink
{
public:
    void SetAiLevel(const IGamePlayer* pPlayer, int nLevel) override
    {
        aCalls.push_back("level " + std::string(pPlayer->GetName().ToUTF8().c_str()) + " " + std::to_string(nLevel));
    }
    void SetProductionRate(const IGamePlayer*, float fRate) override { aCalls.push_back("rate " + std::to_string(fRate)); }
    std::vector<std::string> aCalls;
};

class CRecordingClientSink final : public ITethraGameSink
{
public:
    void AddToMissionCounter(int cTicks) override { aTicks.push_back(cTicks); }
    std::vector<int> aTicks;
};

} // namespace

TEST_F(ActionFamilies, AMoveWithWaitHoldsTheThreadAndTheComputerControlUntilItEnds)
{
    // The unit starts ten columns left of the region, so the move needs ticks and the thread is
    // still held when RunList returns.
    CUnit* pUnit = MakeUnit(m_pHuman, 30, 41);
    SetEntity(u"tank", pUnit);
    auto rThread = RunList("<action name=\"Move To Location\" depth=\"1\" Wait=\"true\" Entity=\"tank\" "
                           "Destination=\"region.goal\" Tolerance=\"0\"/>"
                           "<action name=\"Set Number Var\" depth=\"1\" Variable=\"arrived\" Value=\"1\" Scope=\"global\"/>");
    EXPECT_FALSE(rThread->HasEnded());
    // The running mission order holds the unit away from computer control, counted as one; the
    // hold is released when the move ends.
    EXPECT_EQ(pUnit->GetWatchCount(), 1);
    for (int i = 0; i < 300 && !rThread->HasEnded(); ++i)
        Tick(10);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Number(u"arrived"), 1.0);
    EXPECT_EQ(pUnit->GetWatchCount(), 0);
    EXPECT_TRUE(RegionNamed(u"region.goal")->ContainsTile(pUnit->GetTile()));

    // Off the map, "Wait" goes on at once and leaves no wait entry.
    pUnit->SetTile(nullptr);
    auto rOff = RunList("<action name=\"Move To Location\" depth=\"1\" Wait=\"true\" Entity=\"tank\" "
                        "Destination=\"region.far\" Tolerance=\"0\"/>");
    EXPECT_TRUE(rOff->HasEnded());
    // The list run last is at the back of m_aLists and its first action is the move; zero entries
    // means that this move left no wait behind.
    EXPECT_EQ(m_aLists.back()->operator[](0)->CastToWaitableAction()->CountWaitEntries(), 0);
}

TEST_F(ActionFamilies, OverlappingMissionOrdersKeepTheControlOffUntilBothEnd)
{
    CUnit* pUnit = MakeUnit(m_pHuman, 30, 41);
    SetEntity(u"tank", pUnit);
    RunList("<action name=\"Move To Location\" depth=\"1\" Wait=\"false\" Entity=\"tank\" Destination=\"region.far\" "
            "Tolerance=\"0\"/>");
    RunList("<action name=\"Disable Ai For Unit\" depth=\"1\" Unit=\"tank\" Disable=\"true\"/>");
    Tick(1);
    // The watch count is a counter, not a flag: one for the move and one for the script's
    // suspension. Ending either takes away its own share only, so control stays off until the
    // count is back at 0.
    EXPECT_EQ(pUnit->GetWatchCount(), 2);
    for (int i = 0; i < 300 && pUnit->GetWatchCount() > 1; ++i)
        Tick(10);
    EXPECT_EQ(pUnit->GetWatchCount(), 1); // the move ended; the script's suspension stays
    RunList("<action name=\"Disable Ai For Unit\" depth=\"1\" Unit=\"tank\" Disable=\"false\"/>");
    Tick(1);
    EXPECT_EQ(pUnit->GetWatchCount(), 0);
    // Lowering a count of 0 changes nothing.
    RunList("<action name=\"Disable Ai For Unit\" depth=\"1\" Unit=\"tank\" Disable=\"false\"/>");
    Tick(1);
    EXPECT_EQ(pUnit->GetWatchCount(), 0);
}

TEST_F(ActionFamilies, WaitForActionsCollectsTheOrdersOfItsNest)
{
    CUnit* pA = MakeUnit(m_pHuman, 30, 41);
    CUnit* pB = MakeUnit(m_pHuman, 30, 45);
    SetEntity(u"a", pA);
    SetEntity(u"b", pB);
    // Depth puts both moves inside the nest of "Wait For Actions". Neither waits by itself, so it
    // is the nest that holds the thread, and the variable at depth 1 is set only after both orders
    // end. The second unit has the longer way, 30 columns against 10, so the first arrival must
    // not be enough.
    auto rThread = RunList(
        "<action name=\"Wait For Actions\" depth=\"1\"/>"
        "<action name=\"Move To Location\" depth=\"2\" Wait=\"false\" Entity=\"a\" Destination=\"region.goal\" Tolerance=\"0\"/>"
        "<action name=\"Move To Location\" depth=\"2\" Wait=\"false\" Entity=\"b\" Destination=\"region.far\" Tolerance=\"0\"/>"
        "<action name=\"Set Number Var\" depth=\"1\" Variable=\"both\" Value=\"1\" Scope=\"global\"/>");
    EXPECT_FALSE(rThread->HasEnded());
    for (int i = 0; i < 400 && !rThread->HasEnded(); ++i)
        Tick(10);
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Number(u"both"), 1.0);
    EXPECT_FALSE(pA->IsMoving());
    EXPECT_FALSE(pB->IsMoving());
}

TEST_F(ActionFamilies, EnterTransportWithWaitHoldsTheThreadUntilThePassengerIsAboard)
{
    CUnit* pZeppelin = MakeZeppelin(m_pHuman, 40, 41);
    CUnit* pUnit = MakeUnit(m_pHuman, 34, 41);
    SetEntity(u"zep", pZeppelin);
    SetEntity(u"tank", pUnit);
    auto rThread = RunList("<action name=\"Enter Transport\" depth=\"1\" Wait=\"true\" Passenger=\"tank\" "
                           "Transport=\"zep\"/>"
                           "<action name=\"Set Number Var\" depth=\"1\" Variable=\"aboard\" Value=\"1\" Scope=\"global\"/>");
    EXPECT_FALSE(rThread->HasEnded());
    EXPECT_EQ(pUnit->GetWatchCount(), 1);
    TickUntil([&] { return rThread->HasEnded() && pUnit->GetTransporterImpl(); });
    EXPECT_EQ(pUnit->GetTransporterImpl(), pZeppelin->GetOwnTransporter());
    EXPECT_FALSE(pUnit->IsOnMap());
    EXPECT_TRUE(rThread->HasEnded());
    EXPECT_EQ(Number(u"aboard"), 1.0);
}

TEST_F(ActionFamilies, UnloadTransportPutsEveryPassengerOutWhereTheTransporterStands)
{
    CUnit* pZeppelin = MakeZeppelin(m_pHuman, 40, 41);
    CUnit* pA = MakeUnit(m_pHuman, 41, 41);
    CUnit* pB = MakeUnit(m_pHuman, 39, 41);
    CTransporterImpl* pTransporter = pZeppelin->GetOwnTransporter();
    // Loads the units directly, without an order or a tick, so both are aboard before the unload
    // action starts.
    pTransporter->LoadUnit(pA, true);
    pTransporter->LoadUnit(pB, true);
    ASSERT_EQ(pTransporter->GetCargo().Count(), 2);
    SetEntity(u"zep", pZeppelin);
    auto rThread = RunList("<action name=\"Unload Transport\" depth=\"1\" Wait=\"true\" Transport=\"zep\"/>");
    EXPECT_FALSE(rThread->HasEnded());
    TickUntil([&] { return rThread->HasEnded() && pTransporter->GetCargo().IsEmpty(); });
    EXPECT_TRUE(pTransporter->GetCargo().IsEmpty());
    ASSERT_TRUE(pA->IsOnMap() && pB->IsOnMap());
    EXPECT_LE(pA->GetPos().Dist(pZeppelin->GetPos()), 7.0f);
    EXPECT_TRUE(rThread->HasEnded());
}

TEST_F(ActionFamilies, OrderTextsAndTeleports)
{
    CHut* pHut = CHut::CreateNeutralHut(STileIndex(STilePos(50, 50)), 0);
    SetEntity(u"hut", pHut);
    CUnit* pUnit = MakeUnit(m_pHuman, 30, 41);
    SetEntity(u"tank", pUnit);
    // A hut is no factory, so the first two actions each report a text naming the action and its
    // list, main. Neither stops the list: the teleport after them still runs, and it moves the
    // unit without a tick.
    RunList("<action name=\"Build Unit\" depth=\"1\" Unit_type=\"gatling car\" Factory=\"hut\"/>"
            "<action name=\"Queue Nothing\" depth=\"1\" Factory=\"hut\"/>"
            "<action name=\"Teleport Units\" depth=\"1\" Entity=\"tank\" Destination=\"region.far\"/>");
    EXPECT_EQ(m_frontEnd.Texts(), (std::vector<std::string>{
                                      "Entity specified in action Build Unit in main is not a factory type",
                                      "Entity specified in action Queue Nothing in main is not a factory type"}));
    EXPECT_TRUE(RegionNamed(u"region.far")->ContainsTile(pUnit->GetTile()));
}

TEST_F(ActionFamilies, PlayersAndTheGame)
{
    // Build-time factors replace each other from the base values.
    RunList("<action name=\"Unit Build Time Factor\" depth=\"1\" Factor=\"0.5\"/>"
            "<action name=\"Unit Build Time Factor\" depth=\"1\" Factor=\"2.0\"/>"
            "<action name=\"Structure Build Time Factor\" depth=\"1\" Factor=\"-1\"/>");
    // Applied one on top of the other, 0.5 and 2.0 would give the base time again; the expected
    // doubling shows that the second factor starts from m_ticksBuildTime. The factor -1 is refused
    // with a text.
    EXPECT_EQ(g_pdesignGatCar->m_ticksBuildTimeCurrent, 2 * g_pdesignGatCar->m_ticksBuildTime);
    EXPECT_EQ(m_frontEnd.Texts(),
              std::vector<std::string>{"The Factor has unacceptable value set in Structure Build Time Factor in main"});

    // Fast forward asks the client for the rounded ticks; 0.004 s is none.
    CRecordingClientSink client;
    // The sink is a local object behind a global pointer, so the old pointer has to go back before
    // the sink is gone. The AI sink below is handled the same way.
    ITethraGameSink* pOldClient = std::exchange(g_psinkTethraClient, &client);
    RunList("<action name=\"Fast Forward\" depth=\"1\" Seconds=\"0.004\"/>"
            "<action name=\"Fast Forward\" depth=\"1\" Seconds=\"1.5\"/>");
    g_psinkTethraClient = pOldClient;
    // At 100 ticks a second, 0.004 s is 0.4 ticks and rounds to 0, which is not passed on; 1.5 s
    // is 150.
    EXPECT_EQ(client.aTicks, std::vector<int>{150});

    // The computer players: only a player with a computer-player object that no person controls.
    CRecordingAiSink ai;
    IAiModuleSink* pOldAi = std::exchange(g_psinkAi, &ai);
    struct : IAiPlayer
    {
        void OnPlayerDestroyed() override {}
    } aiObject;
    // With the stub attached, the second player passes for a computer player; the same order to
    // player.1, the human, leaves no record. The stub is detached again before it goes out of
    // scope.
    m_pComputer->SetAiPlayer(&aiObject);
    RunList("<action name=\"Set AI Level\" depth=\"1\" Player=\"player.1\" AI_Type=\"Hard Ai\"/>"
            "<action name=\"Set AI Level\" depth=\"1\" Player=\"player.2\" AI_Type=\"Hard Ai\"/>"
            "<action name=\"Set Production Rate\" depth=\"1\" Player=\"player.2\" Rate=\"0.5\"/>");
    m_pComputer->SetAiPlayer(nullptr);
    g_psinkAi = pOldAi;
    EXPECT_EQ(ai.aCalls, (std::vector<std::string>{"level Two 3", "rate 0.500000"}));

    // The neutral player is never eliminated; a named one is.
    m_frontEnd.m_aMessages.clear();
    RunList("<action name=\"Eliminate Player\" depth=\"1\" Destroy_Buildings=\"false\"/>");
    EXPECT_EQ(m_frontEnd.Texts(),
              std::vector<std::string>{"The neutral player cannot be eliminated (action Eliminate Player in main)"});
    EXPECT_FALSE(g_pNeutralPlayer->IsEliminated());

    // "Mission End": the automatic game end comes back on and the human's team wins.
    RunList("<action name=\"Auto Mission End\" depth=\"1\" Enable=\"false\"/>");
    EXPECT_FALSE(CGame::AreVictoryChecksArmed());
    // The checks were switched off first so that arming them again can be seen. With two teams,
    // one is counted as winner and one as loser.
    RunList("<action name=\"Mission End\" depth=\"1\" Player=\"player.1\" Success=\"true\"/>");
    EXPECT_TRUE(CGame::AreVictoryChecksArmed());
    EXPECT_TRUE(m_frontEnd.m_bGameOver);
    EXPECT_EQ(m_frontEnd.m_cWinners, 1);
    EXPECT_EQ(m_frontEnd.m_cLosers, 1);
}

// A player the mission destroyed (its record deleted by the next garbage flush) stays readable
// through the mission's names: an expression sees it eliminated and "Eliminate Player" on it does
// nothing.
TEST_F(ActionFamilies, ADestroyedPlayerNamedAgainIsSeenGoneAndNothingIsDone)
{
    // With only two players, the elimination could end the game; the victory checks are off so
    // that it goes on and the name can be used again.
    RunList("<action name=\"Auto Mission End\" depth=\"1\" Enable=\"false\"/>");
    // The id is read while the player exists; after the ticks m_pComputer may point to a deleted
    // record, so only the id is used.
    const int idTwo = m_pComputer->GetId();
    RunList("<action name=\"Eliminate Player\" depth=\"1\" Player=\"player.2\" Destroy_Buildings=\"true\"/>");
    Tick(3);
    EXPECT_EQ(CPlayer::LookUpPlayer(idTwo), nullptr) << "the player left the game";
    m_frontEnd.m_aMessages.clear();
    // Both lookups go through the mission's names, once as player.2 and once as player.two. The
    // first must give 1 for is_eliminated, and the second must do nothing, without even an error
    // text.
    RunList("<action name=\"Set Number Var\" depth=\"1\" Variable=\"gone\" Value=\"player.2.is_eliminated\" "
            "Scope=\"global\"/>"
            "<action name=\"Eliminate Player\" depth=\"1\" Player=\"player.two\" Destroy_Buildings=\"true\"/>");
    Tick(3);
    EXPECT_EQ(Number(u"gone"), 1.0);
    // The text behind << is evaluated only when the check fails, that is when there is a first
    // element to read.
    EXPECT_TRUE(m_frontEnd.Texts().empty()) << m_frontEnd.Texts()[0];
    EXPECT_FALSE(m_pHuman->IsEliminated());
    EXPECT_FALSE(CGame::IsGameOver());
}

TEST_F(ActionFamilies, DamageFireHealingAndRemoval)
{
    CUnit* pUnit = MakeUnit(m_pHuman, 30, 41);
    SetEntity(u"tank", pUnit);
    const float fMax = pUnit->GetMaxHitPoints();

    // 40 % left, healed by half the maximum: 90 %.
    SDamageRecord rec;
    rec.pTarget = pUnit;
    rec.fDamage = 0.6f * fMax;
    pUnit->TakeDamage(rec);
    // Hit_Points is 0 here, so the amount comes from Ratio alone, a share of the maximum: 0.4 +
    // 0.5 = 0.9.
    RunList("<action name=\"Heal Entity\" depth=\"1\" Entity=\"tank\" Hit_Points=\"0\" Ratio=\"0.5\"/>");
    EXPECT_FLOAT_EQ(pUnit->GetHitPoints(), 0.9f * fMax);
    RunList("<action name=\"Damage Entity\" depth=\"1\" Entity=\"tank\" Hit_Points=\"0\" Ratio=\"0.1\"/>");
    EXPECT_LT(pUnit->GetHitPoints(), 0.9f * fMax);

    // Five seconds on a fire with eight left add nothing, unless always added.
    pUnit->AddBurn(8.0f, nullptr);
    // The level is read back and compared with itself, so the test does not depend on how AddBurn
    // turns its 8 into a level.
    const float fBurn = pUnit->GetBurnLevel();
    RunList("<action name=\"Ignite Entity\" depth=\"1\" Entity=\"tank\" Seconds=\"5\" Always_Add=\"false\"/>");
    EXPECT_FLOAT_EQ(pUnit->GetBurnLevel(), fBurn);
    RunList("<action name=\"Ignite Entity\" depth=\"1\" Entity=\"tank\" Seconds=\"5\" Always_Add=\"true\"/>");
    EXPECT_GT(pUnit->GetBurnLevel(), fBurn);

    // A removal takes an entity off the map at once and destroys it by an event, even off the map.
    CUnit* pOff = MakeUnit(m_pHuman, 33, 41);
    SetEntity(u"off", pOff);
    pOff->SetTile(nullptr);
    RunList("<action name=\"Remove Entity\" depth=\"1\" Entity=\"off\"/>"
            "<action name=\"Remove Entity\" depth=\"1\" Entity=\"tank\"/>");
    // pOff has no tile to leave, so it simply lives on until the event runs in the next tick;
    // pUnit has already lost its tile.
    EXPECT_FALSE(pOff->IsDestroyed());
    EXPECT_FALSE(pUnit->IsOnMap());
    Tick(1);
    EXPECT_TRUE(pOff->IsDestroyed());
    EXPECT_TRUE(pUnit->IsDestroyed());

    // "Explosion" without a region: with an entity text that names nothing only the name's own
    // report; with no text at all the message that an entity or region is missing.
    m_frontEnd.m_aMessages.clear();
    RunList("<action name=\"Explosion\" depth=\"1\" Entity=\"nobody\" Damage=\"10\" Area=\"1\"/>"
            "<action name=\"Explosion\" depth=\"1\" Damage=\"10\" Area=\"1\"/>");
    EXPECT_EQ(m_frontEnd.Texts(),
              (std::vector<std::string>{"unknown: nobody (in main)",
                                        "action Explosion in main is missing either an entity or region specification"}));
}

TEST_F(ActionFamilies, AnExplosionWithARegionAndAnEntityExplodesTwice)
{
    CUnit* pInRegion = MakeUnit(m_pComputer, 60, 60);
    CUnit* pAtEntity = MakeUnit(m_pComputer, 20, 20);
    SetEntity(u"target", pAtEntity);
    // The units stand 40 tiles apart in x and in y, far beyond the area of 3, so each can be hurt
    // only by the explosion at its own place.
    const float fA = pInRegion->GetHitPoints(), fB = pAtEntity->GetHitPoints();
    RunList("<action name=\"Explosion\" depth=\"1\" Region=\"region.far\" Entity=\"target\" Damage=\"30\" Area=\"3\" "
            "Damage_Ground=\"true\" Damage_Air=\"true\"/>");
    EXPECT_LT(pInRegion->GetHitPoints(), fA);
    EXPECT_LT(pAtEntity->GetHitPoints(), fB);
}

TEST_F(ActionFamilies, PresentationAndVision)
{
    RunList("<action name=\"Chat Message\" depth=\"1\"><Text text=\"Hello %.0f\"><var value=\"2 + 1\"/></Text></action>"
            "<action name=\"Show Arrow\" depth=\"1\" Duration=\"2\" Basic_Tab=\"gas\"/>"
            "<action name=\"Show Arrow\" depth=\"1\" Duration=\"2\" Basic_Tab=\"none\"/>"
            "<action name=\"Flare\" depth=\"1\" Cancel_Others=\"true\"/>");
    // The expression 2 + 1 fills %.0f and gives "Hello 3". The arrow's 2 s become 200 ticks, the
    // tab "none" shows no arrow, and a flare that only cancels others is recorded as a stop.
    EXPECT_EQ(m_frontEnd.m_aChat, std::vector<std::string>{"Hello 3"});
    EXPECT_EQ(m_frontEnd.m_aArrows, std::vector<std::string>{"tab 2 200"});
    EXPECT_EQ(m_frontEnd.m_aCamera, std::vector<std::string>{"stop"});
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>());

    // Region vision: added, removed, and a second removal refused with its text.
    RunList("<action name=\"Visibility in Region\" depth=\"1\" Player=\"player.1\" Region=\"region.far\" Add-Subtract=\"true\"/>");
    const STileIndex tiFar(STilePos(60, 60));
    EXPECT_TRUE(tiFar.GetGameTile()->IsViz(m_pHuman->GetTeam()));
    // Only the first removal has something to take away, so exactly one text is expected from the
    // two.
    RunList("<action name=\"Visibility in Region\" depth=\"1\" Player=\"player.1\" Region=\"region.far\" Add-Subtract=\"false\"/>"
            "<action name=\"Visibility in Region\" depth=\"1\" Player=\"player.1\" Region=\"region.far\" Add-Subtract=\"false\"/>");
    EXPECT_FALSE(tiFar.GetGameTile()->IsViz(m_pHuman->GetTeam()));
    EXPECT_EQ(m_frontEnd.Texts(), std::vector<std::string>{"You cannot subtract region without adding it to "
                                                           "visibility in Visibility in Region action type in main"});

    // Entity vision: radius 2.9 is 2, for one second; -1 s keeps it.
    CUnit* pUnit = MakeUnit(m_pComputer, 80, 20);
    SetEntity(u"enemy", pUnit);
    const IGameTeam* pTeam = m_pHuman->GetTeam();
    auto IsViz = [&](int x, int y) { return STileIndex(STilePos(x, y)).GetGameTile()->IsViz(pTeam); };
    RunList("<action name=\"Visibility at Entity\" depth=\"1\" Player=\"player.1\" Entity=\"enemy\" Radius=\"2.9\" "
            "Seconds=\"1\"/>");
    // The fraction is cut off, not rounded: column 82 is 2 away from the unit and seen, column 83
    // is 3 away and not seen.
    EXPECT_TRUE(IsViz(82, 20));
    EXPECT_FALSE(IsViz(83, 20));
    Tick(101);
    EXPECT_FALSE(IsViz(82, 20));
    RunList("<action name=\"Visibility at Entity\" depth=\"1\" Player=\"player.1\" Entity=\"enemy\" Radius=\"2\" "
            "Seconds=\"-1\"/>");
    Tick(500);
    EXPECT_TRUE(IsViz(82, 20));

    // A countdown of 0 s cancels the pending one and hides the timer.
    RunList("<action name=\"Countdown Timer\" depth=\"1\" Seconds=\"5\" Event=\"0\"/>"
            "<action name=\"Countdown Timer\" depth=\"1\" Seconds=\"0\" Event=\"0\"/>");
    EXPECT_EQ(m_frontEnd.m_aCountdown, (std::vector<int>{5, 0}));
    EXPECT_EQ(CMisEvent::GetPendingTick(), -1);
    // 600 ticks go past the 5 s of the cancelled countdown, so an event still pending would have
    // set rung by now.
    Tick(600);
    EXPECT_EQ(Number(u"rung"), -1.0);
    RunList("<action name=\"Countdown Timer\" depth=\"1\" Seconds=\"0.5\" Event=\"0\"/>");
    Tick(60);
    EXPECT_EQ(Number(u"rung"), 1.0);
}

TEST_F(ActionFamilies, MapSetUp)
{
    const int cUnits = m_pHuman->GetUnits().Count();
    RunList("<action name=\"Unit\" depth=\"1\" Type=\"9999\" Region=\"region.goal\" Player=\"player.1\">"
            "<Actions><actions><action name=\"Set Number Var\" depth=\"1\" Variable=\"started\" Value=\"1\" "
            "Scope=\"global\"/></actions></Actions></action>");
    // Type 9999 makes no unit, and without one the nested actions do not start either; type 0
    // below does both.
    EXPECT_EQ(m_pHuman->GetUnits().Count(), cUnits);
    EXPECT_EQ(Number(u"started"), -1.0);
    RunList("<action name=\"Unit\" depth=\"1\" Type=\"0\" Region=\"region.goal\" Player=\"player.1\">"
            "<Actions><actions><action name=\"Set Number Var\" depth=\"1\" Variable=\"started\" Value=\"1\" "
            "Scope=\"global\"/></actions></Actions></action>");
    EXPECT_EQ(m_pHuman->GetUnits().Count(), cUnits + 1);
    EXPECT_EQ(Number(u"started"), 1.0);

    // Piles of the default amount on every tile, added to a pile already there; no pile structures
    // for "gamestart".
    CreateGrunkPile(STileIndex(STilePos(30, 30)), 5, IGameGrunk::TT_DROPPED);
    RunList("<action name=\"Grunk\" depth=\"1\" Region=\"region.five\" Tile_Amount=\"0\" Type=\"gamestart\" "
            "Large_Structures=\"24\"/>");
    for (int x = 30; x <= 34; ++x)
        EXPECT_TRUE(STileIndex(STilePos(x, 30)).GetGameTile()->HasGrunkPile()) << x;

    // "Road Line" is three tiles wide.
    RunList("<action name=\"Road Line\" depth=\"1\" Start=\"region.west\" End=\"region.east\"/>");
    // The line runs along row 70 from x 10 to 20, so at x 15 it covers rows 69 to 71 and row 72
    // stays bare.
    for (int y = 69; y <= 71; ++y)
        EXPECT_TRUE(STileIndex(STilePos(15, y)).GetGameTile()->CheckTileFlag(TF_ROAD)) << y;
    EXPECT_FALSE(STileIndex(STilePos(15, 72)).GetGameTile()->CheckTileFlag(TF_ROAD));
}

TEST_F(ActionFamilies, WarpGateLinksAPairInItsRegionsOrShowsWhyNotInDebugMode)
{
    // A corner region has no warp-gate site (too near the edge): nothing is made, and only
    // the mission's debug mode says so.
    RunList("<action name=\"Warp Gate\" depth=\"1\" Start=\"region.corner\" End=\"region.goal\"/>");
    EXPECT_TRUE(CWarpGate::GetAllWarpGates().IsEmpty());
    EXPECT_TRUE(m_frontEnd.Texts().empty());
    // The debug flag alone, without the debug game's fast building.
    g_bDebugMode = true;
    RunList("<action name=\"Warp Gate\" depth=\"1\" Start=\"region.corner\" End=\"region.goal\"/>");
    // The flag is global, so it is cleared at once; otherwise the following warp gate and later
    // tests would run in debug mode.
    g_bDebugMode = false;
    EXPECT_TRUE(CWarpGate::GetAllWarpGates().IsEmpty());
    ASSERT_EQ(m_frontEnd.Texts().size(), 1u);
    // rfind with position 0 finds a match only at the very start, which makes this a prefix test;
    // the rest of the text is left open.
    EXPECT_EQ(m_frontEnd.Texts()[0].rfind("Failed to make Warp Gate (in ", 0), 0u) << m_frontEnd.Texts()[0];

    RunList("<action name=\"Warp Gate\" depth=\"1\" Start=\"region.goal\" End=\"region.far\"/>");
    const Base::TList<CWarpGate>& aGates = CWarpGate::GetAllWarpGates();
    ASSERT_EQ(aGates.Count(), 2);
    EXPECT_EQ(aGates[0]->GetLinkedWarpGate(), aGates[1]);
    EXPECT_EQ(aGates[1]->GetLinkedWarpGate(), aGates[0]);
    EXPECT_TRUE(RegionNamed(u"region.goal")->ContainsTile(aGates[0]->GetTile()));
    EXPECT_TRUE(RegionNamed(u"region.far")->ContainsTile(aGates[1]->GetTile()));
    // Linked whole: the gates' distances are known and one pipe network runs through the pair.
    EXPECT_FLOAT_EQ(CWarpGate::GetTileGateDistance(aGates[1]->GetTileIndex()), 0.0f);
    // The pipes are looked up on the gates' own tiles. Those lie about 20 columns apart and the
    // test lays no pipe between them, so a shared network has to come from the link.
    auto* pPipeA = static_cast<CPipe*>(aGates[0]->GetTile()->FindObjectWithCast(47, false));
    auto* pPipeB = static_cast<CPipe*>(aGates[1]->GetTile()->FindObjectWithCast(47, false));
    ASSERT_TRUE(pPipeA && pPipeB);
    EXPECT_EQ(pPipeA->GetPipeNetwork(), pPipeB->GetPipeNetwork());
}

// A wall line follows the site-plan path around the tiles where no wall may stand (the straight line
// of the other lines is "Road Line"'s case above).
TEST_F(ActionFamilies, AWallLineGoesAroundWhatBlocksIt)
{
    auto WallAt = [](int x, int y) {
        return STileIndex(STilePos(x, y)).GetGameTile()->FindMapObjInList(MO_WALL, false) != nullptr;
    };
    // The hut stands on row 70 halfway between the two ends, right in the straight line's way.
    ASSERT_NE(CHut::CreateNeutralHut(STileIndex(STilePos(15, 70)), 0), nullptr);
    RunList("<action name=\"Wall Line\" depth=\"1\" Start=\"region.west\" End=\"region.east\"/>");
    EXPECT_TRUE(WallAt(10, 70));
    EXPECT_TRUE(WallAt(20, 70));
    // The straight line would have kept to row 70; the path leaves it around the hut.
    int cOnRow = 0, cInColumn = 0;
    // Counts walls on row 70 from x 10 to 20 and in column 15 from y 65 to 75. Two on the row
    // means the path leaves it right after one end and comes back only at the other; one in the
    // column means it passes the hut once, at most 5 rows away.
    for (int i = 0; i <= 10; ++i)
    {
        cOnRow += WallAt(10 + i, 70) ? 1 : 0;
        cInColumn += WallAt(15, 65 + i) ? 1 : 0;
    }
    EXPECT_EQ(cOnRow, 2) << "only the two ends";
    EXPECT_EQ(cInColumn, 1) << "one wall passes the hut's column";
}

TEST_F(ActionFamilies, DefaultLayoutsReadTheirTableCellAndTheRegion)
{
    // The computer (race 1, two teams apart) reads row 0, column 1 of each table; each game loads
    // the balance anew.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // The whole table is filled first and the one expected cell changed afterwards, so a
            // read from a wrong cell shows: it would give 0 gas sites instead of 2.
            g_balance.m_aaBaseSitesGas[r][c] = 0;
            g_balance.m_aaBaseSitesMetal[r][c] = 0;
            g_balance.m_aaBaseSitesToxic[r][c] = 0;
            g_balance.m_aaBaseGrunkCount[r][c] = 5;
        }
    g_balance.m_aaBaseSitesGas[0][1] = 2;
    g_balance.m_aaBaseGrunkCount[0][1] = 1;
    // Counts tiles that hold at least one such object, both corners included, so two objects on
    // one tile count once.
    auto CountIn = [](MO_TYPE type, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += STileIndex(STilePos(x, y)).GetGameTile()->FindMapObjInList(type, false) ? 1 : 0;
        return n;
    };
    RunList("<action name=\"Default Sites\" depth=\"1\" Region=\"region.far\" Player=\"player.2\"/>");
    // The square is wider than the region, which is only 2 by 2 tiles, so sites placed around it
    // are counted too.
    EXPECT_EQ(CountIn(MO_GAS_SITE, 50, 50, 70, 70), 2);
    EXPECT_EQ(CountIn(MO_TOXIC_WASTE_SITE, 50, 50, 70, 70), 0);

    // Eight piles asked for, five tiles to try: at most five.
    RunList("<action name=\"Default Grunk\" depth=\"1\" Region=\"region.five\" Player=\"player.2\"/>");
    const int cPiles = CountIn(MO_GRUNK_RESOURCE, 30, 30, 34, 30);
    EXPECT_GE(cPiles, 1);
    EXPECT_LE(cPiles, 5);
}

TEST_F(ActionFamilies, EventsTriggersAndDialogsWait)
{
    // "Wait For Event" waits for a firing; "Trigger Event" with "Wait" for the threads it started
    // that go on waiting.
    auto rWaiter = RunList("<action name=\"Wait For Event\" depth=\"1\" Event=\"0\"/>"
                           "<action name=\"Set Number Var\" depth=\"1\" Variable=\"woke\" Value=\"1\" Scope=\"global\"/>");
    // The waiter has to be waiting before the trigger below, because it is that firing that
    // resumes it.
    EXPECT_FALSE(rWaiter->HasEnded());
    auto rQuick = RunList("<action name=\"Trigger Event\" depth=\"1\" Wait=\"true\" Event=\"0\"/>");
    EXPECT_EQ(Number(u"woke"), 1.0); // the firing resumed the waiter at once
    EXPECT_EQ(Number(u"rung"), 1.0);
    EXPECT_TRUE(rQuick->HasEnded()) << "the started thread ended within the firing";
    auto rSlow = RunList("<action name=\"Trigger Event\" depth=\"1\" Wait=\"true\" Event=\"1\"/>");
    // Event 1 waits 0.5 s, or 50 ticks: after 45 the trigger still waits, after 55 it is done.
    Tick(45);
    EXPECT_FALSE(rSlow->HasEnded());
    Tick(10);
    EXPECT_TRUE(rSlow->HasEnded());

    // A dialog with "Wait" waits for everything queued before it and itself.
    const int ticksAll = CConvoManager::DurationOf(u"one", Base::CString()) +
                         CConvoManager::DurationOf(u"two", Base::CString()) +
                         CConvoManager::DurationOf(u"three", Base::CString());
    RunList("<action name=\"Convo Dialog\" depth=\"1\"><Text text=\"one\"/></action>"
            "<action name=\"Convo Dialog\" depth=\"1\"><Text text=\"two\"/></action>");
    // Only this dialog waits, but it stands third in the queue, so its thread is held for the sum
    // of all three durations.
    auto rDialog = RunList("<action name=\"Convo Dialog\" depth=\"1\" Wait=\"true\"><Text text=\"three\"/></action>");
    EXPECT_EQ(TheConvoManager()->CountQueued(), 3);
    // Stops 2 ticks short of the sum, where the thread must still be held; 3 more ticks end 1 tick
    // past it.
    Tick(ticksAll - 2);
    EXPECT_FALSE(rDialog->HasEnded());
    Tick(3);
    EXPECT_TRUE(rDialog->HasEnded());
    EXPECT_EQ(m_aLists.back()->operator[](0)->CastToWaitableAction()->CountWaitEntries(), 0);
}

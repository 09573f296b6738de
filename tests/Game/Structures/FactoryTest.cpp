// The factory and its production task: what can be built where, the default design, payment,
// waiting for resources, power and the population limit, refunds, the units made and rallied,
// practice, and the factory's and the task's records.
#include "FactoryTestSupport.h"
#include "Game/Economy/Peon.h"
#include "Game/Game.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechDesign.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <cmath>
#include <functional>

using namespace Game;
using namespace FactoryTest;

namespace
{

// Fixture for the factory tests. The requirements of U_GATLING_CAR and the age start ticks live in
// the global g_balance, so each test starts with no requirements and whatever it changes is put
// back afterwards. A test that alters any other global state has to restore it itself.
class FactoryTest : public CFactoryFixture
{
protected:
    // The base fixture is set up first. The saved copies are taken before the requirements are
    // cleared, otherwise TearDown would write back an empty set.
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        m_savedRequirements = g_balance.m_aUnitRequirements[U_GATLING_CAR];
        m_aSavedAges = g_balance.m_aGameAgeStartTicks;
        g_balance.m_aUnitRequirements[U_GATLING_CAR] = SRequirements();
    }
    void TearDown() override
    {
        g_balance.m_aUnitRequirements[U_GATLING_CAR] = m_savedRequirements;
        g_balance.m_aGameAgeStartTicks = m_aSavedAges;
        // The case table of the CanBuild test ends with game type 3, which skips the age check.
        // Left in place, it would change what later tests are allowed to build.
        CGame::GameSettings()->core.nGameType = 0;
        CFactoryFixture::TearDown();
    }

    // Returns a reference into g_balance, so a write through it takes effect at the next check by
    // any factory, including for designs made earlier in the test.
    SRequirements& Requirements() { return g_balance.m_aUnitRequirements[U_GATLING_CAR]; }

    // Fills the network the factory belongs to at this moment. Factories joined by pipes share one
    // network, so a single call can supply several of them. Pipes therefore have to be laid before
    // the call.
    CAssetNetwork* FilledNetwork(CFactory* pFactory, const SResources& res = SResources(1000, 1000, 1000))
    {
        StoreInNetwork(pFactory->GetAssetNetwork(), res);
        return pFactory->GetAssetNetwork();
    }

    // Copies, not references: the tests clear and refill the originals in place.
    SRequirements m_savedRequirements;
    Base::TStack<int> m_aSavedAges;
};

// The cases run in table order against one factory, and some lean on earlier ones: the missing
// structure must be tried before the next case builds it, and the powered case reuses the building
// that the unpowered case made.
TEST_F(FactoryTest, CanBuildChecksTypeFlagAgeStructuresAndTechsInThatOrder)
{
    // The pipes join the factory and the structure it may need into one network.
    for (int x = 10; x <= 16; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    ASSERT_NE(pFactory, nullptr);
    // The cost of 10 keeps this design from being the factory's free default, so no production
    // starts on its own while the checks run.
    CDesign* pDesign = MakeDesign(MO_GARAGE, 10);
    CDesign* pElsewhere = MakeDesign(MO_BIKE_SHOP, 10);
    const Base::CString strTypeName = IGameMapObjBase::GetMapObjName(MO_TRACTION_PLANT, true);
    const GAME_TECH tech = GAME_TECH(3);
    const Base::CString strTech = CGameTechDesign::GetGameTechName(tech, true);

    struct SCase
    {
        const char* pszName;
        std::function<void()> setUp;
        bool bExpected;
        std::u16string strReason; // u"untouched": the reason keeps its text
    };
    // Declared ahead of the table because a case captures it by reference and fills it in. The
    // check after the loop confirms that the building was really made.
    CBuilding* pRequired = nullptr;
    const SCase aCases[] = {
        {"plain", [] {}, true, u"untouched"},
        {"not buildable", [&] { Requirements().m_bFlag = 1; }, false, u"not buildable"},
        {"age 6150 ticks ahead",
         [&]
         {
             // The list is cut down to one start tick, which is the one age 1 goes by. 6150 ticks
             // at 100 to the second are 61.5 seconds, and the text drops the fraction: 1:01.
             Requirements().m_nGameAge = 1;
             g_balance.m_aGameAgeStartTicks.RemoveAll();
             g_balance.m_aGameAgeStartTicks.Add(Now() + 6150);
         },
         false, u"Requires Second Age in 1:01"},
        {"age started 99 ticks ago",
         [&]
         {
             // The age does not open on its start tick but 100 ticks later. At 99 ticks past the
             // start the design is still refused, with the remaining time shown as 0:00 and not as
             // a negative number. The next case is the first tick that passes.
             Requirements().m_nGameAge = 1;
             g_balance.m_aGameAgeStartTicks.RemoveAll();
             g_balance.m_aGameAgeStartTicks.Add(Now() - 99);
         },
         false, u"Requires Second Age in 0:00"},
        {"age started 100 ticks ago",
         [&]
         {
             Requirements().m_nGameAge = 1;
             g_balance.m_aGameAgeStartTicks.RemoveAll();
             g_balance.m_aGameAgeStartTicks.Add(Now() - 100);
         },
         true, u"untouched"},
        {"missing structure", [&] { Requirements().m_aBuildings.Add(MO_TRACTION_PLANT); }, false,
         std::u16string(u"Requires ") + strTypeName.c_str()},
        {"unpowered structure",
         [&]
         {
             Requirements().m_aBuildings.Add(MO_TRACTION_PLANT);
             pRequired = Make(MO_TRACTION_PLANT, 16, 10, m_pPlayer1);
             // The building stands in the same network but is cut off by the EMP, which gives a
             // different reason from a missing one. The two ticks let the loss of power take
             // effect before the check.
             pRequired->OnEMPBeginsToInfluenceMe(600);
             Step(2);
         },
         false, std::u16string(u"Requires Powered ") + strTypeName.c_str()},
        {"powered structure",
         [&]
         {
             Requirements().m_aBuildings.Add(MO_TRACTION_PLANT);
             // The EMP of 600 ticks from the previous case is still running, so time has to pass
             // until the same building has power again.
             Step(1600);
         },
         true, u"untouched"},
        {"missing tech", [&] { Requirements().m_aTechs.Add(tech); }, false,
         std::u16string(u"Requires ") + strTech.c_str()},
        {"game type 2 skips the rest",
         [&]
         {
             // The same missing tech was refused one case earlier, so only the game type can
             // account for the different answer.
             Requirements().m_aTechs.Add(tech);
             CGame::GameSettings()->core.nGameType = 2;
         },
         true, u"untouched"},
        {"game type 3 skips the rest",
         [&]
         {
             Requirements().m_nGameAge = 1;
             g_balance.m_aGameAgeStartTicks.RemoveAll();
             g_balance.m_aGameAgeStartTicks.Add(Now() + 6150);
             CGame::GameSettings()->core.nGameType = 3;
         },
         true, u"untouched"},
    };
    for (const SCase& c : aCases)
    {
        // Both are reset for each case, since the set-up functions add to the requirement lists
        // instead of replacing them. Buildings and elapsed time do carry over from one case to the
        // next.
        Requirements() = SRequirements();
        CGame::GameSettings()->core.nGameType = 0;
        c.setUp();
        // A marker text shows whether CanBuild wrote to the reason at all. On success it must
        // leave the caller's string alone.
        Base::CString strReason(u"untouched");
        EXPECT_EQ(pFactory->CanBuild(pDesign, &strReason), c.bExpected) << c.pszName;
        EXPECT_EQ(std::u16string(strReason.c_str()), c.strReason) << c.pszName;
        // The reason is optional: null is passed here and the answer must stay the same.
        EXPECT_EQ(pFactory->IsDesignBuildable(pDesign, nullptr), c.bExpected) << c.pszName;
        // The walk of the buildable designs answers as CanBuild of each.
        Base::TList<CDesign> aDesigns;
        pFactory->GetBuildableDesigns(aDesigns, false);
        EXPECT_EQ(aDesigns.Contains(pDesign), c.bExpected) << c.pszName;
    }
    ASSERT_NE(pRequired, nullptr);

    // Not made at this type: false, and the reason keeps its text even when a flag would refuse it.
    Requirements().m_bFlag = 1;
    Base::CString strReason(u"untouched");
    EXPECT_FALSE(pFactory->CanBuild(pElsewhere, &strReason));
    EXPECT_EQ(strReason, Base::CString(u"untouched"));
    // A design of another building type is turned away before a task exists, so nothing is left in
    // the worker's queue to cancel or refund.
    EXPECT_FALSE(pFactory->QueueUnit(pElsewhere, &strReason));
    EXPECT_TRUE(pFactory->GetWorker().GetTasks().IsEmpty());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// Covers the whole life of the repetition: it begins with the factory, survives a paid order
// queued behind it, and ends when the running free task is cancelled.
TEST_F(FactoryTest, AFreeDesignIsQueuedAtCreationAndAfterEachUnitUntilItIsCancelled)
{
    // Made before the factory, because the free design is looked up and queued while the factory
    // is being created.
    CDesign* pFree = MakeDesign(MO_GARAGE, 0, 0, 0, 50);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    EXPECT_EQ(pFactory->GetDefaultDesign(), pFree);
    ASSERT_NE(CurrentTask(pFactory), nullptr);
    EXPECT_EQ(CurrentTask(pFactory)->GetDesign(), pFree);
    ASSERT_EQ(m_sink.aQueued.size(), 1u);
    // A new factory rallies and flees three rows up.
    EXPECT_EQ(pFactory->GetRallyTile(), Ti(10, 7));
    EXPECT_EQ(pFactory->GetFleeTile(), Ti(10, 7));
    EXPECT_EQ(pFactory->GetRallyOrderType(), -1);

    // The build takes 50 ticks, and the two extra ones leave room for the start and for the next
    // task to be queued.
    Step(52);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    EXPECT_EQ(CurrentTask(pFactory) ? CurrentTask(pFactory)->GetDesign() : nullptr, pFree);
    Step(52);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 2);

    // A paid design leaves the free default in place: the factory goes back to it.
    CDesign* pPaid = MakeDesign(MO_GARAGE, 10, 0, 0, 20);
    FilledNetwork(pFactory);
    ASSERT_TRUE(pFactory->QueueUnit(pPaid, nullptr));
    EXPECT_EQ(pFactory->GetDefaultDesign(), pFree);

    // Cancelling the current task of the default design stops the repetition.
    pFactory->CancelQueuedItem(0, false);
    // Clearing the default is what ends the loop. If only the task were removed, the factory would
    // queue the free design again once the paid one was done.
    EXPECT_EQ(pFactory->GetDefaultDesign(), nullptr);
    ASSERT_NE(CurrentTask(pFactory), nullptr);
    EXPECT_EQ(CurrentTask(pFactory)->GetDesign(), pPaid);
    // Far longer than the 20 ticks of the paid design. Had the repetition gone on, several more
    // units would exist by now; the count of 3 is the two free ones and the paid one.
    Step(300);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 3);
    EXPECT_TRUE(pFactory->GetWorker().GetTasks().IsEmpty());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// An order is accepted even when the network cannot pay for it. The task stays current, unpaid,
// and listens to the network until enough has been added.
TEST_F(FactoryTest, AShortNetworkMakesTheTaskWaitAndListenUntilResourcesAreAdded)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 30, 5, 0, 40);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    CAssetNetwork* pNetwork = pFactory->GetAssetNetwork();
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    CBuildUnitTask* pTask = CurrentTask(pFactory);
    ASSERT_NE(pTask, nullptr);
    EXPECT_FALSE(pTask->IsPaid());
    EXPECT_TRUE(pTask->IsListening());
    EXPECT_EQ(CountLines(u"Suspending until resources are added."), 1);
    CDesign* pBuilding = nullptr;
    float fProgress = 0.0f;
    ASSERT_TRUE(pFactory->GetCurrentBuild(pBuilding, fProgress));
    // A progress of -1 stands for waiting, as does a finish time of -1. Callers have to test for
    // it before showing a percentage.
    EXPECT_EQ(fProgress, -1.0f);
    EXPECT_EQ(pFactory->GetFinishTime(), -1);
    SResources needed;
    EXPECT_TRUE(pFactory->GetResourcesNeeded(&needed));
    EXPECT_EQ(needed, SResources(30, 5, 0));
    SMouseOverLine line;
    pFactory->GetMouseOverLine(line);
    EXPECT_EQ(line.strLabel, Base::CString(u"Needs 30 grunk, 5 gas"));
    EXPECT_EQ(line.strText, Base::CString(u"More resources are required to build unit."));
    EXPECT_NE(std::u16string(pFactory->GetDescription().c_str()).find(u"waiting to produce Test Car"),
              std::u16string::npos);

    // Too little still waits; enough wakes it one tick later.
    StoreInNetwork(pNetwork, SResources(20, 5, 0));
    Step(2);
    EXPECT_FALSE(pTask->IsPaid());
    // The store now holds 20 + 15 = 35 grunk and 5 gas against a price of 30 and 5, so paying
    // leaves 5 and 0. The whole price is taken at once; the 20 grunk stored before were not drawn
    // as a part payment.
    pNetwork->AddResources(SResources(15, 0, 0));
    Step(2);
    EXPECT_TRUE(pTask->IsPaid());
    EXPECT_FALSE(pTask->IsListening());
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 5);
    EXPECT_EQ(pNetwork->GetStore().nGas, 0);
    ASSERT_TRUE(pFactory->GetCurrentBuild(pBuilding, fProgress));
    EXPECT_GE(fProgress, 0.0f);
    EXPECT_EQ(pFactory->GetDescription(), Base::CString(150, u"%s at (10, 10) producing Test Car (%1.0f%% done)",
                                                        pFactory->GetName(false).c_str(), double(fProgress)));
    EXPECT_GT(pFactory->GetFinishTime(), Now());
    EXPECT_EQ(pFactory->GetStatusText(), Base::CString(u"Building Test Car"));
    Step(40);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// A cancelled task and a suspended one are treated differently: the first gives its payment back,
// the second keeps both the payment and the time already worked.
TEST_F(FactoryTest, AnAbortRefundsTheWholeCostAndASuspensionKeepsPaymentAndTicks)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 30, 5, 2, 200);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    CAssetNetwork* pNetwork = FilledNetwork(pFactory, SResources(100, 10, 10));
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    // Two orders are queued but only 30 of the 100 grunk are gone, since a task pays when it
    // begins and not when it is queued.
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 70);
    Step(50);
    // Cancelling the paid current task gives everything back; the next one pays and begins.
    pFactory->CancelQueuedItem(0, false);
    // The sum looks unchanged because two steps cancel out: the refund brings 70 up to 100, then
    // the next task takes its 30. Gas goes 5, 10, 5 and people 8, 10, 8 in the same way.
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 70);
    EXPECT_EQ(pNetwork->GetStore().nGas, 5);
    EXPECT_EQ(pNetwork->GetStore().nPeople, 8);
    CBuildUnitTask* pTask = CurrentTask(pFactory);
    ASSERT_NE(pTask, nullptr);
    EXPECT_TRUE(pTask->IsPaid());

    // Power lost: the run stops with its payment and the ticks it ran.
    Step(60);
    pFactory->OnEMPBeginsToInfluenceMe(500);
    Step(5);
    EXPECT_TRUE(pTask->IsPaid());
    // The task ran for 60 ticks before the EMP and may have had a few more before it stopped. The
    // upper bound shows that suspended time is not counted as work.
    EXPECT_GE(pTask->GetTicksSpent(), 60);
    EXPECT_LT(pTask->GetTicksSpent(), 70);
    EXPECT_FALSE(pFactory->GetWorker().IsInTimeLine());
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 70);
    // Power back: the rest of the time runs and the unit is made.
    Step(1600);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 70);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// The requirements are checked again when a task begins, not just when it is queued. An order that
// was valid at first can therefore still be refused later.
TEST_F(FactoryTest, ARefusalAtTheBeginAbortsRefundsAndTellsTheInteractivePlayer)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 30, 0, 0, 40);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    CAssetNetwork* pNetwork = FilledNetwork(pFactory, SResources(100, 0, 0));
    const CPlayer* pOldInteractive = g_pInteractivePlayer;
    // The refusal message and error sound expected below are meant for the interactive player, so
    // player 1 has to hold that role while the second task begins. The old value is put back right
    // after the steps.
    g_pInteractivePlayer = m_pPlayer1;
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    // The second begins after the first, once its requirement can no longer be met.
    Requirements().m_bFlag = 1;
    Step(45);
    g_pInteractivePlayer = pOldInteractive;
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    EXPECT_TRUE(pFactory->GetWorker().GetTasks().IsEmpty());
    // 100 less the 30 for the one unit made: the refused task must not cost anything.
    EXPECT_EQ(pNetwork->GetStore().nGrunk, 70);
    ASSERT_EQ(m_sink.aMessages.size(), 1u);
    EXPECT_EQ(m_sink.aMessages[0], std::u16string(IGameMapObjBase::GetMapObjName(MO_GARAGE, false).c_str()) +
                                       u" cannot make Test Car because not buildable.");
    EXPECT_EQ(m_sink.nLastMessageTile, int(Ti(10, 10)));
    EXPECT_EQ(m_sink.cErrorSounds, 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// The limit is tested when production begins, not when the unit appears. A factory that is held
// back has already paid, and it waits on a list kept by its team.
TEST_F(FactoryTest, AtTheTeamsPopulationLimitFactoriesWaitAndStartFirstComeFirstServed)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 0, 0, 1, 10);
    // One unit counts 60, which is below the limit of 108, so a second may begin. Two count 120,
    // and from then on the factories wait.
    pDesign->SetPopLimitScore(60.0f);
    // One player on two teams: a team limit of 108, reached by the second unit.
    SGameSettings gs;
    gs.aPlayers.Add(SGameSettings::SPlayer());
    CTeam::ResetStatics(gs);
    ASSERT_EQ(m_pTeam1->GetPopLimit(), 108);
    // The pipes join the two factories into one network.
    for (int x = 10; x <= 20; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CFactory* pFirst = MakeFactory(MO_GARAGE, 10, 10);
    CFactory* pSecond = MakeFactory(MO_GARAGE, 20, 10);
    // Filling the first factory's network supplies the second as well, because the pipes join
    // them. The price of one person also keeps the design from being a free default that would
    // queue itself.
    FilledNetwork(pFirst, SResources(0, 0, 100));
    CPlayer* pPlayer = m_pPlayer1;
    ASSERT_TRUE(pFirst->QueueUnit(pDesign, nullptr));
    Step(12);
    ASSERT_TRUE(pFirst->QueueUnit(pDesign, nullptr));
    Step(12);
    EXPECT_EQ(pPlayer->GetUnits().Count(), 2);
    ASSERT_TRUE(m_pTeam1->IsAtPopLimit());

    // Both wait on the team's list, paid, the first to ask in front.
    ASSERT_TRUE(pSecond->QueueUnit(pDesign, nullptr));
    ASSERT_TRUE(pFirst->QueueUnit(pDesign, nullptr));
    Step(20);
    EXPECT_EQ(pPlayer->GetUnits().Count(), 2);
    EXPECT_TRUE(CurrentTask(pFirst)->IsPaid());
    EXPECT_TRUE(CurrentTask(pSecond)->IsPaid());
    const Base::TList<CFactory>& aWaiting = m_pTeam1->GetWaitingFactories();
    ASSERT_EQ(aWaiting.Count(), 2);
    EXPECT_EQ(aWaiting[0], pSecond);
    EXPECT_EQ(aWaiting[1], pFirst);
    SMouseOverLine line;
    pFirst->GetMouseOverLine(line);
    EXPECT_EQ(line.strLabel, Base::CString(u"Team Pop Limit"));

    // Room again: the team restarts the waiting factories as the unit goes, in the order they
    // came, the second one first.
    s_aLines.clear();
    // The unit is destroyed inside a game loop of its own without a game update, so the begin
    // lines traced here come from the unit's going and not from a later tick.
    CGame::OnBeginGameLoop();
    pPlayer->GetUnits()[0]->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_TRUE(m_pTeam1->GetWaitingFactories().IsEmpty());
    std::vector<int> aBegun;
    // The trace names the tile of the factory, which gives the order of the two starts: (20, 10)
    // is the second factory, the other one the first.
    for (const std::u16string& s : s_aLines)
        if (s.rfind(u"Beginning Build Test Car at ", 0) == 0)
            aBegun.push_back(s.find(u"(20, 10)") != std::u16string::npos ? 2 : 1);
    EXPECT_EQ(aBegun, (std::vector<int>{2, 1}));
    Step(12);
    // Both factories began while the team stood at 60, so both finish: the one unit left plus two
    // new ones. That takes the team to 180, past its limit of 108, since a build already begun is
    // not held back.
    EXPECT_EQ(pPlayer->GetUnits().Count(), 3);
    SGameSettings gsMany;
    for (int i = 0; i < 8; ++i)
        gsMany.aPlayers.Add(SGameSettings::SPlayer());
    // The team limit comes from static data that outlives the test, so the single-player value is
    // replaced with that of eight players before leaving.
    CTeam::ResetStatics(gsMany);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// A mission's build-time factor sets the build time in force; the base stays for the next factor.
TEST_F(FactoryTest, ProductionTakesTheBuildTimeInForceNotTheBase)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 1, 0, 0, 40);
    // The two times differ so that the test can tell them apart: after 60 ticks the base time of
    // 40 would have given a unit, the time in force of 80 has not. After 85 ticks the unit is
    // there.
    pDesign->m_ticksBuildTimeCurrent = 80;
    CFactory* pFactory = MakeFactory(MO_GARAGE, 20, 20);
    FilledNetwork(pFactory);
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    Step(60);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 0) << "the base 40 ticks are long past";
    Step(25);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// One order yields several units, and each unit made adds to the factory's practice. Which build
// time an order gets is settled when it begins, from the practice reached by then.
TEST_F(FactoryTest, UnitsPerOrderAreMadeTracedAndRalliedAndPracticeShortensLaterOrders)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 1, 0, 0, 100);
    pDesign->m_nCountProduced = 3;
    pDesign->m_nProductionDropAfter = 4;
    pDesign->m_ticksBuildTime2 = 30;
    CFactory* pFactory = MakeFactory(MO_GARAGE, 20, 20);
    FilledNetwork(pFactory);
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    Step(101);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 3);
    EXPECT_EQ(CountLines(u"Unit Constructed: "), 3);
    // Three units made out of the four needed: 3 / 4 = 0.75. The second order begins at this
    // value, below 1.0, and so still takes the full 100 ticks.
    EXPECT_FLOAT_EQ(pFactory->GetPractice(), 0.75f);
    // The rally tile lies 3.0 from the factory: each unit is sent 2.5 further, to (20, 15).
    for (CUnit* pUnit : UnitsOf(m_pPlayer1))
        EXPECT_EQ(pUnit->GetPropeller()->GetDestination(), Ti(20, 15));

    // The fourth unit brings the practice past 1.0 (the order began before it): the build time.
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    Step(101);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 6);
    EXPECT_GE(pFactory->GetPractice(), 1.0f);
    // The next order takes the practised time.
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    // The practised time is 30 ticks: nothing at 29, all three units at 31. With the full time of
    // 100 there would still be six units.
    Step(29);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 6);
    Step(2);
    EXPECT_EQ(m_pPlayer1->GetUnits().Count(), 9);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryTest, ARallyPointNearTheFactoryIsPushedFurtherOutAndOneOnItTwoRowsUp)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 0, 0, 0, 10);
    // Emptied before the factory is created, so that the free design is not picked up as its
    // default. The only unit is then the one queued by hand, and the factory offers no orders at
    // the end.
    g_balance.GetStructure(MO_GARAGE).m_aDesigns.RemoveAll();
    CFactory* pFactory = MakeFactory(MO_GARAGE, 20, 20);
    pFactory->SetRallyTile(Ti(20, 18));
    // Setting the tile also sets the kind of order: 0 for plain ground here, 3 for a grunk pile in
    // the peon test, and -1 as long as no rally point was ever chosen.
    EXPECT_EQ(pFactory->GetRallyOrderType(), 0);
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    Step(11);
    ASSERT_EQ(m_pPlayer1->GetUnits().Count(), 1);
    // From (20.5, 20.5) to the centre (20.5, 18.5), then 2.5 further: 4.5 from the factory.
    EXPECT_EQ(m_pPlayer1->GetUnits()[0]->GetPropeller()->GetDestination(), Ti(20, 16));
    // Its flee point is the rally tile of the factory that made it.
    EXPECT_EQ(m_pPlayer1->GetUnits()[0]->GetFleePoint(), Ti(20, 18));

    // The factory's own tile: two rows above it.
    pFactory->SetRallyTile(Ti(20, 20));
    EXPECT_EQ(pFactory->GetRallyTile(), Ti(20, 18));
    // The order does the same; the flee order sets the flee tile.
    pFactory->SubmitOrder(COrderType(47), SOrderParams(COrderType(47), 0, Ti(5, 5), nullptr), false);
    pFactory->SubmitOrder(COrderType(48), SOrderParams(COrderType(48), 0, Ti(6, 6), nullptr), false);
    EXPECT_EQ(pFactory->GetRallyTile(), Ti(5, 5));
    EXPECT_EQ(pFactory->GetFleeTile(), Ti(6, 6));
    Base::TStack<COrderType> aOrders;
    pFactory->GetOrdersSupported(aOrders);
    ASSERT_EQ(aOrders.Count(), 0); // the type lists no designs now
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// A unit that carries a peon, which records the orders it is given.
class CPeonUnit final : public CUnit, public IGamePeon
{
public:
    // Takes the place of the design's own creation function. The parameters are copied so that the
    // design can be filled in without touching the caller's, and InitUnit has to run before
    // OnFinishMapObjInit.
    static IGameMapObj* Create(CDesign* pDesign, void* pParams)
    {
        SCreateParams params = *static_cast<const SCreateParams*>(pParams);
        params.pDesign = pDesign;
        auto* pUnit = new CPeonUnit();
        pUnit->InitUnit(params);
        pUnit->OnFinishMapObjInit(SFinishInitParams{&params, false});
        return pUnit;
    }
    // The unit is its own peon, which lets the factory hand it peon orders when it comes out.
    IGamePeon* GetPeon() override { return this; }
    // The replace flag is kept with the tile, so that the test can tell an order that takes over
    // from one that is added to the queue.
    void OrderHarvest(STileIndex ti, bool bReplace) override { aHarvests.push_back({int(ti), bReplace}); }
    void OrderRecruit(STileIndex ti, bool) override { aRecruits.push_back(int(ti)); }
    void OrderUnload(IGameMapObj*, int, bool) override {}
    void OrderBuildSitePlan(IGameMapObj*, bool) override {}
    void OrderPlaceSitePlan(MO_TYPE, STileIndex, STileIndex, uint8_t, bool) override {}
    void OrderBuildYard(IGameMapObj*, bool) override {}

    std::vector<std::pair<int, bool>> aHarvests;
    std::vector<int> aRecruits;
};

TEST_F(FactoryTest, APeonDesignRalliedOnAPileGetsAHarvestOrderThereAndStays)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 0, 0, 0, 10);
    pDesign->m_bBuilder = true;
    // Must be set before the factory exists: the design is free, so its production begins at
    // creation. The rally tile below only has to be in place before the 10 ticks are over.
    pDesign->m_pfnCreate = &CPeonUnit::Create;
    CFactory* pFactory = MakeFactory(MO_GARAGE, 20, 20);
    // The free design is the default; cancel its repetition once the pile is the rally point.
    CreateGrunkPile(Ti(26, 20), -1, IGameGrunk::TT_GAMESTART);
    pFactory->SetRallyTile(Ti(26, 20));
    EXPECT_EQ(pFactory->GetRallyOrderType(), 3);
    Step(11);
    ASSERT_GE(m_pPlayer1->GetUnits().Count(), 1);
    auto* pUnit = dynamic_cast<CPeonUnit*>(m_pPlayer1->GetUnits()[0]);
    ASSERT_NE(pUnit, nullptr);
    ASSERT_EQ(pUnit->aHarvests.size(), 1u);
    EXPECT_EQ(pUnit->aHarvests[0].first, int(Ti(26, 20)));
    EXPECT_TRUE(pUnit->aHarvests[0].second);
    // The harvest order takes the place of the usual walk to the rally point, so the unit is given
    // no destination and still stands on the exit tile.
    EXPECT_TRUE(pUnit->GetPropeller()->IsIdle());
    EXPECT_EQ(pUnit->GetTileIndex(), pFactory->GetExitTile());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryTest, TheFactoryRecordKeepsItsRallyAndFleeTilesAndRefusesABadOrderKind)
{
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    pFactory->SetRallyTile(Ti(3, 4));
    // The accessor returns a reference, so this overwrites the 0 that SetRallyTile stored. It puts
    // the lowest permitted value into the record.
    pFactory->GetRallyOrderType() = -1;
    pFactory->SetFleeTile(Ti(5, 6));
    Base::CDualOutBuffer out(4096);
    pFactory->Save(out);
    {
        Base::CDualInBuffer in(out);
        // The copy is created on another tile. Its own defaults would lie around (20, 20), so the
        // tiles compared below can only come from the record.
        SCreateParams params(MO_GARAGE, Ti(20, 20), m_pPlayer1);
        params.pLoadParams = &in;
        CFactory* pLoaded = m_pPlayer1->CreateBuilding(params)->CastToFactory();
        ASSERT_NE(pLoaded, nullptr);
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(pLoaded->GetRallyTile(), Ti(3, 4));
        EXPECT_EQ(pLoaded->GetFleeTile(), Ti(5, 6));
        EXPECT_EQ(pLoaded->GetRallyOrderType(), -1);
    }
    // After the research record (no specialty, nothing paid), -1 is the one byte 255.
    Base::CDualInBuffer in(out);
    // A second reader starts again at the front of the same buffer and checks the bytes
    // themselves: a change of this layout would break stages that are already saved.
    EXPECT_EQ(in.GetCompressedInt(), 0);
    EXPECT_FALSE(in.GetBits().GetBit());
    EXPECT_EQ(in.GetUChar(), 255);

    // An order kind outside -1..59 fails the stream with a trace; the factory keeps its defaults.
    Base::CDualOutBuffer bad(4096);
    // Written by hand in the order the factory reads it: specialty, paid bit, order kind, rally
    // tile, flee tile. Only the 77 is out of range.
    bad.PutCompressedInt(0);
    bad.GetBits().PutBit(false);
    bad.PutCompressedInt(77);
    Ti(3, 4).Save(bad);
    Ti(5, 6).Save(bad);
    Base::CDualInBuffer inBad(bad);
    SCreateParams params(MO_GARAGE, Ti(25, 25), m_pPlayer1);
    params.pLoadParams = &inBad;
    s_aLines.clear();
    CBuilding* pBad = m_pPlayer1->CreateBuilding(params);
    ASSERT_NE(pBad, nullptr);
    EXPECT_TRUE(inBad.HasError());
    EXPECT_EQ(CountLines(u"rally order 77, which is no order type"), 1);
    // The building is still created, but its rally tile is the empty index: neither the (3, 4) of
    // the record nor the usual place three rows up.
    EXPECT_EQ(pBad->CastToFactory()->GetRallyTile(), STileIndex());
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(FactoryTest, TheProductionTaskRecordRoundTripsAndAnUnknownDesignIsAnInvalidSave)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 10, 0, 0, 300);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    FilledNetwork(pFactory);
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    ASSERT_TRUE(pFactory->QueueUnit(pDesign, nullptr));
    Step(50);
    // The EMP suspends the running task, so the ticks it has worked stand still and can be
    // compared exactly after loading.
    pFactory->OnEMPBeginsToInfluenceMe(600);
    Step(2);
    const int ticksSpent = CurrentTask(pFactory)->GetTicksSpent();
    Base::CDualOutBuffer out(4096);
    pFactory->GetWorker().SaveWorker(out);
    // The loaded worker takes the saved serial: the saved one goes first.
    pFactory->Destroy();

    CFactory* pOther = MakeFactory(MO_GARAGE, 25, 25);
    Base::CDualInBuffer in(out);
    pOther->GetWorker().InitWorker(&in);
    // Reading the record is only the first half of loading a worker; this call completes it for
    // the loaded workers and has to come before the tasks are inspected.
    CWorker::FinishLoadedWorkers();
    ASSERT_EQ(pOther->GetWorker().GetTasks().Count(), 2);
    auto* pLoaded = dynamic_cast<CBuildUnitTask*>(pOther->GetWorker().GetTasks()[0]);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetDesign(), pDesign);
    // The task belongs to the factory whose worker loaded it, not to the one that saved it.
    EXPECT_EQ(pLoaded->GetFactory(), pOther);
    EXPECT_TRUE(pLoaded->IsPaid());
    EXPECT_EQ(pLoaded->GetTicksSpent(), ticksSpent);
    // The second task had not begun when the worker was saved. Its unpaid state has to survive,
    // otherwise its unit would be made for nothing.
    EXPECT_FALSE(dynamic_cast<CBuildUnitTask*>(pOther->GetWorker().GetTasks()[1])->IsPaid());

    // An id that names no design.
    Base::CDualOutBuffer bad(64);
    bad.PutInt(12345);
    bad.PutUChar(1);
    bad.PutUChar(TK_CONSTRUCT_UNIT);
    // From here on the task's own fields follow its kind byte, in the order SaveTask writes them:
    // design id, paid bit, ticks spent.
    bad.PutInt(99999);
    bad.GetBits().PutBit(true);
    bad.PutUShort(5);
    bad.PutInt(-1);
    CFactory* pThird = MakeFactory(MO_GARAGE, 5, 25);
    Base::CDualInBuffer inBad(bad);
    m_asserts.Clear();
    try
    {
        pThird->GetWorker().InitWorker(&inBad);
        ADD_FAILURE() << "no error";
    }
    catch (const Base::CError& error)
    {
        EXPECT_EQ(Base::CString(error.GetMessage()), Base::CString(u"save file invalid FDF7IU"));
    }
    // The load is meant to fail, so whatever it recorded is dropped. The failed task must not
    // remain in the queue half read.
    m_asserts.Clear();
    EXPECT_TRUE(pThird->GetWorker().GetTasks().IsEmpty());
}

// The record holds the ticks in 16 bits, so larger values are capped at 65535. Simply cutting off
// the upper bits would turn 70000 into 4464 and lose most of the work done.
TEST_F(FactoryTest, TicksRunPastTheRecordsRangeAreSavedAsTheMostItHolds)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 0, 0, 0, 200000);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    // The design is free and queues itself at creation, so neither a network nor an order is
    // needed. Its build time of 200000 keeps the task running throughout.
    Step(70000);
    pFactory->OnEMPBeginsToInfluenceMe(600);
    Step(2);
    ASSERT_NE(CurrentTask(pFactory), nullptr);
    EXPECT_GT(CurrentTask(pFactory)->GetTicksSpent(), 65535);
    Base::CDualOutBuffer out(64);
    CurrentTask(pFactory)->SaveTask(out);
    Base::CDualInBuffer in(out);
    EXPECT_EQ(in.GetInt(), pDesign->GetId());
    EXPECT_TRUE(in.GetBits().GetBit());
    EXPECT_EQ(in.GetUShort(), 65535);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

} // namespace

// Research buildings: the research orders and their validity texts, the paid and timed research
// (waiting for resources, power lost mid-run, cancelling), the specialty's credits and production,
// the research record of a save, cancelling runs of queued purchases, and power plants whose
// balance lists research.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/PowerPlant.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Movement/OrderParams.h"
#include "GameBase/Balance.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "StageCorpus.h"
#include "Structures/FactoryTestSupport.h"
#include "base/Stream.h"

using namespace Game;

namespace
{

constexpr GAME_TECH c_techPierce = GT_ADVMAT_RESIST_PIERCE;

// Keeps what a lab reports: the completed techs in order and a count of destructions. The lab is
// given a bare pointer to it, so a listener that lives on the test's stack must be detached, or
// the lab destroyed, before the test returns.
class CCompletionListener final : public IResearchBuildingListener
{
public:
    void OnResearchBuildingDestroyed(IGameResearchBuilding*) override { ++cDestroyed; }
    void OnResearchComplete(IGameResearchBuilding*, GAME_TECH tech, int) override { aCompleted.push_back(tech); }
    std::vector<GAME_TECH> aCompleted;
    int cDestroyed = 0;
};

// Price and duration of the one tech most tests research come from the balance, so the
// expectations follow the balance data instead of fixed numbers.
class ResearchBuildingTest : public FactoryTest::CFactoryFixture
{
protected:
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        CPipeNetwork::InstallEventHandlers();
        // Read once, before the test body runs: a test that edits this setting later still has the
        // price and time that were in force here.
        const SBalance::SResearchTechSetting* pSetting = g_balance.GetResearchTechSetting(c_techPierce);
        ASSERT_NE(pSetting, nullptr);
        m_ticksResearch = pSetting->ticksResearchTime;
        m_price = SResources(pSetting->nGrunkCost, pSetting->nGasCost, pSetting->nPeopleCost);
        // The game type is global. It is kept here and put back in TearDown, so a test that
        // switches to football does not change the ones run after it.
        m_nGameTypeBefore = g_gsGameSettings.core.nGameType;
    }
    void TearDown() override
    {
        g_gsGameSettings.core.nGameType = m_nGameTypeBefore;
        CFactoryFixture::TearDown();
    }

    // Gives null when the building could not be made, so callers assert on the result before using
    // it. Labs placed apart with no pipes between them have networks of their own.
    CResearchBuilding* MakeLab(int x = 10, int y = 10)
    {
        CBuilding* p = Make(MO_ADVANCED_MATERIALS_LAB, x, y, m_pPlayer1);
        return p ? p->CastToResearchBuilding() : nullptr;
    }
    // The result is passed to IsOrderValid as a named variable, because that call writes the
    // reason for a refusal into strText. A fresh one for each check keeps an earlier reason from
    // being read again.
    static SOrderParams ResearchOrder(GAME_TECH tech)
    {
        return SOrderParams(COrderType(COrderType::OT_RESEARCH_TECH), tech, STileIndex(), nullptr);
    }
    // Submits without asking IsOrderValid first, so a test can also send an order the lab would
    // refuse.
    static void Order(CResearchBuilding* pLab, GAME_TECH tech)
    {
        const SOrderParams order = ResearchOrder(tech);
        pLab->SubmitOrder(order.type, order, false);
    }
    // Ask again after each Step instead of keeping the pointer: a research that completes or is
    // cancelled leaves the queue.
    static CTimedPurchaseTask* Current(CResearchBuilding* pLab) { return pLab->GetCurrentPurchase(); }

    int m_ticksResearch = 0;
    SResources m_price;
    int m_nGameTypeBefore = 0;
};

TEST_F(ResearchBuildingTest, OrdersComeFromTheTypesResearchListAndOnlyOneResearchIsValidAtATime)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    Base::TStack<SOrderDef> aOrders;
    pLab->GetResearchOrders(aOrders);
    const Base::TStack<GAME_TECH>& aListed = g_balance.GetStructure(MO_ADVANCED_MATERIALS_LAB).m_aResearch;
    ASSERT_EQ(aOrders.Count(), aListed.Count());
    for (int i = 0; i < aOrders.Count(); ++i)
        EXPECT_EQ(int(aOrders[i].type), 58) << i;

    SOrderParams valid = ResearchOrder(c_techPierce);
    // Nothing has been stored in the lab's network, yet the order is valid: being able to pay is
    // no part of the check. The purchase waits for its price in the queue instead.
    EXPECT_TRUE(pLab->IsOrderValid(valid));
    SOrderParams notListed = ResearchOrder(GT_PROTEC_RESIST_PIERCE);
    EXPECT_FALSE(pLab->IsOrderValid(notListed));
    // A tech that is not on the list is refused without a reason, unlike a tech whose age or
    // required tech is missing, which fills strText.
    EXPECT_TRUE(notListed.strText.IsEmpty());

    // Another order type is ignored; the research order queues one research.
    pLab->SubmitOrder(COrderType(24), ResearchOrder(c_techPierce), false);
    EXPECT_EQ(pLab->GetTaskCount(), 0);
    Order(pLab, c_techPierce);
    EXPECT_EQ(pLab->GetTaskCount(), 1);
    EXPECT_TRUE(pLab->IsResearching(c_techPierce));
    // GT_UNKNOWN asks whether the lab is researching anything at all.
    EXPECT_TRUE(pLab->IsResearching(GT_UNKNOWN));
    SOrderParams second = ResearchOrder(aListed[aListed.Count() - 1]);
    EXPECT_FALSE(pLab->IsOrderValid(second));
    EXPECT_TRUE(second.strText.IsEmpty());
    // Submitted anyway (a peer's order), it queues nothing; nor does a tech that is no research.
    pLab->SubmitOrder(second.type, second, false);
    Order(pLab, GAME_TECH(500));
    EXPECT_EQ(pLab->GetTaskCount(), 1);
}

TEST_F(ResearchBuildingTest, ATechOfALaterAgeTellsWhenThatAgeBegins)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    auto* pSetting = g_balance.GetOrCreateResearchTechSetting(c_techPierce);
    // Ages count from 0, so 1 is the Second Age, and its start is the first entry of
    // m_aGameAgeStartTicks.
    pSetting->m_requirements.m_nGameAge = 1;
    // Emptied first so that 9000 becomes entry 0, whatever ages the balance data had.
    g_balance.m_aGameAgeStartTicks.RemoveAll();
    g_balance.m_aGameAgeStartTicks.Add(9000);

    SOrderParams order = ResearchOrder(c_techPierce);
    EXPECT_FALSE(pLab->IsOrderValid(order));
    // The clock stands at 0 and runs 100 ticks a second: 9000 ticks are 90 seconds, shown as 1:30.
    EXPECT_EQ(order.strText, Base::CString(u"Second Age in 1:30"));

    // 50 ticks after the age began the line still shows, at 0:00.
    Step(9050);
    SOrderParams later = ResearchOrder(c_techPierce);
    EXPECT_FALSE(pLab->IsOrderValid(later));
    // 9000 - 9050 leaves -50 ticks; the text stops at zero instead of showing a negative time.
    EXPECT_EQ(later.strText, Base::CString(u"Second Age in 0:00"));
}

TEST_F(ResearchBuildingTest, AResearchThatCannotPayWaitsAndStartsATickAfterResourcesArrive)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    CCompletionListener listener;
    pLab->SetListener(&listener);
    CAssetNetwork* pNetwork = pLab->GetAssetNetwork();
    // Adds room but no resources, so the order below is queued unpaid and the price still fits
    // when it arrives later.
    pNetwork->GetStore().AddCapacity(100000);
    Order(pLab, c_techPierce);
    ASSERT_NE(Current(pLab), nullptr);
    EXPECT_FALSE(Current(pLab)->IsPaid());
    EXPECT_TRUE(Current(pLab)->IsListening());
    SResources needed;
    ASSERT_TRUE(pLab->GetResourcesNeeded(&needed));
    EXPECT_EQ(needed, m_price);

    // Waiting uses up none of the research time: the start tick checked below is counted from the
    // payment, not from the order.
    Step(500);
    EXPECT_FALSE(Current(pLab)->IsPaid());
    pNetwork->AddResources(m_price);
    // With the resources added at tick 500, the first Step leaves 500 and the purchase is still
    // unpaid at 501. The second leaves 501, where it pays, so the start tick is 501 although the
    // clock already shows 502.
    const int tickAdded = ITimeLine::s_ticksNow;
    Step(1);
    EXPECT_FALSE(Current(pLab)->IsPaid());
    Step(1);
    ASSERT_TRUE(Current(pLab)->IsPaid());
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 0);
    EXPECT_EQ(pLab->GetResearchStartTick(), tickAdded + 1);
    EXPECT_EQ(pLab->GetResearchingText(), Base::CString(u"Researching ") +
                                               CGameTechDesign::GetGameTechName(c_techPierce, true));

    // The time line fires a tick's events as it leaves the tick.
    Step(pLab->GetResearchStartTick() + m_ticksResearch - ITimeLine::s_ticksNow);
    // The clock now stands on the very tick the research is due, but that tick's events have not
    // fired yet. One more Step completes it.
    EXPECT_EQ(pLab->GetSpecialty(), GT_UNKNOWN);
    EXPECT_FALSE(pLab->IsTechResearched(c_techPierce));
    Step(1);
    EXPECT_EQ(pLab->GetSpecialty(), c_techPierce);
    EXPECT_EQ(listener.aCompleted, std::vector<GAME_TECH>{c_techPierce});
    EXPECT_TRUE(pLab->IsTechOffered());
    // The team's summary on the pipe network reports the tech.
    EXPECT_TRUE(pLab->IsTechResearched(c_techPierce));
    SOrderParams again = ResearchOrder(c_techPierce);
    // Having a specialty closes the lab to further research; football, tested below, is the
    // exception.
    EXPECT_FALSE(pLab->IsOrderValid(again));

    // The specialty produces one more credit each production delay while powered.
    const int ticksDelay = pLab->GetProductionDelay(c_techPierce);
    ASSERT_GT(ticksDelay, 0);
    Step(pLab->GetNextTechTick() - ITimeLine::s_ticksNow + 1);
    EXPECT_EQ(pLab->GetTechsProduced(), 1);
    ASSERT_EQ(pLab->GetCredits().Count(), 1);
    // One credit came with the finished research and one from the first production, 1 + 1 = 2.
    // GetTechsProduced counts just the second, hence 1 above.
    EXPECT_FLOAT_EQ(pLab->GetCredits()[0].fCredit, 2.0f);
    // The mouse-over row of the credits.
    Base::TStack<STechProductionLine> aLines;
    pLab->AppendTechProductionText(aLines);
    ASSERT_EQ(aLines.Count(), 1);
    const Base::CString strName = CGameTechDesign::GetGameTechName(c_techPierce, true);
    EXPECT_EQ(aLines[0].strValue, Base::CString(u"2"));
    EXPECT_EQ(aLines[0].strHelp, Base::CString(u"This building is producing ") + strName + Base::CString(u" Techs."));
    // The slower delay now applies, measured against the base one: no progress shows yet.
    EXPECT_EQ(aLines[0].fProgress, 0.0f);
    // The listener is a local, while the lab stands until the fixture is torn down.
    pLab->SetListener(nullptr);
}

TEST_F(ResearchBuildingTest, PowerLostMidRunKeepsTimeAndPriceAndACancelRefundsAll)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    CAssetNetwork* pNetwork = pLab->GetAssetNetwork();
    // With the price stored beforehand, the order pays as it is submitted, without a Step, so the
    // run starts at the current tick.
    FactoryTest::StoreInNetwork(pNetwork, m_price);
    Order(pLab, c_techPierce);
    ASSERT_TRUE(Current(pLab)->IsPaid());
    const int tickStart = ITimeLine::s_ticksNow;

    Step(1000);
    // Losing power suspends the run instead of cancelling it: the purchase stays paid and
    // remembers its 1000 ticks, but no work is queued and the researching text is empty.
    pLab->OnEMPBeginsToInfluenceMe(600);
    ASSERT_FALSE(pLab->IsPowered());
    EXPECT_TRUE(Current(pLab)->IsPaid());
    EXPECT_EQ(Current(pLab)->GetTicksSpent(), 1000);
    EXPECT_FALSE(pLab->IsWorkQueued());
    EXPECT_EQ(pLab->GetResearchingText(), Base::CString());
    // The suspended, paid purchase as a worker record (worker records refuse research tasks).
    Base::CDualOutBuffer record;
    pLab->GetWorker().SaveWorker(record);
    GameTest::WriteWorkerCorpusFile(record, "research_purchase_paid_suspended");

    // Power back: the rest of the run, recomputed total less the ticks spent.
    Step(pLab->GetEMPBlackoutOver() - ITimeLine::s_ticksNow + 2);
    ASSERT_TRUE(pLab->IsPowered());
    ASSERT_TRUE(pLab->IsWorkQueued());
    int tickDone = 0;
    ASSERT_TRUE(pLab->GetWorker().GetTriggerTime(&tickDone));
    // The start tick is now that of the resumed run. If a research of 6000 ticks had 1000 behind
    // it and resumed at tick 1602, it would end at 1602 + 6000 - 1000 = 6602.
    EXPECT_EQ(tickDone, pLab->GetResearchStartTick() + m_ticksResearch - 1000);
    // The blackout is added to the run, so it ends later than it would have without the loss of
    // power.
    EXPECT_GT(tickDone, tickStart + m_ticksResearch);

    // Cancelling a paid research gives back the whole price.
    pLab->CancelQueuedItem(0, false);
    EXPECT_EQ(pLab->GetTaskCount(), 0);
    // The payment had emptied the store, so what is there now is the refund, with nothing held
    // back for the 1000 ticks already spent.
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), m_price.nGrunk);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS), m_price.nGas);
    EXPECT_EQ(pLab->GetSpecialty(), GT_UNKNOWN);
}

TEST_F(ResearchBuildingTest, AProductionDelayOfZeroFallsDueOnceATick)
{
    // Once the initial credits are produced the slower delay applies; balance data giving it as
    // 0 must not make the production fall due again in the same tick for ever.
    g_balance.GetOrCreateResearchTechSetting(c_techPierce)->ticksDelayPerTechProducedIfOld = 0;
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    FactoryTest::StoreInNetwork(pLab->GetAssetNetwork(), m_price);
    Order(pLab, c_techPierce);
    // Paid at once, the research falls due m_ticksResearch from now; the extra tick lets that
    // tick's events fire.
    Step(m_ticksResearch + 1);
    ASSERT_EQ(pLab->GetSpecialty(), c_techPierce);
    Step(pLab->GetNextTechTick() - ITimeLine::s_ticksNow + 1);
    ASSERT_EQ(pLab->GetTechsProduced(), 1);
    Step(3);
    // A delay of 0 acts as one tick: 1 produced before, plus one for each of the 3 ticks stepped,
    // makes 4.
    EXPECT_EQ(pLab->GetTechsProduced(), 4);
}

TEST_F(ResearchBuildingTest, DestroyingALabMidResearchRefundsTheNetworkAndTellsTheListener)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    CCompletionListener listener;
    pLab->SetListener(&listener);
    CAssetNetwork* pNetwork = pLab->GetAssetNetwork();
    // The lab is the one building on this network, so the test holds a reference of its own to
    // read the store after Destroy. The Release at the end balances it.
    pNetwork->AddRef();
    FactoryTest::StoreInNetwork(pNetwork, m_price);
    Order(pLab, c_techPierce);
    Step(100);
    // Shows that the price really was taken, so the amounts found after Destroy can come from the
    // refund alone.
    ASSERT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), 0);
    pLab->Destroy();
    EXPECT_EQ(listener.cDestroyed, 1);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GRUNK), m_price.nGrunk);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS), m_price.nGas);
    pNetwork->Release();
}

TEST_F(ResearchBuildingTest, APlayerTimingOutLeavesItsLabStandingWithItsResearchRefunded)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    FactoryTest::StoreInNetwork(pLab->GetAssetNetwork(), m_price);
    Order(pLab, c_techPierce);
    Step(10);
    m_pPlayer1->OnTimeoutOccurs();
    EXPECT_FALSE(pLab->IsDestroyed());
    // The timeout clears the queue but leaves the lab on its network, so the refund can still be
    // read through the lab.
    EXPECT_EQ(pLab->GetTaskCount(), 0);
    EXPECT_EQ(pLab->GetAssetNetwork()->GetResourceAmount(RES_GRUNK), m_price.nGrunk);
}

TEST_F(ResearchBuildingTest, InFootballEachResearchAddsOneCreditAndTheLabCanResearchAgain)
{
    // This GT_ name is a game type from SGameSettings, not one of the GAME_TECH values that share
    // the prefix.
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    // Enough for both rounds, so each research is paid as soon as it is ordered.
    FactoryTest::StoreInNetwork(pLab->GetAssetNetwork(), SResources(2 * m_price.nGrunk, 2 * m_price.nGas,
                                                                    2 * m_price.nPeople));
    // The research time is asked for with the credits already held: 0 in the first round, 1 in the
    // second. A fixed m_ticksResearch could be too short for the second.
    for (int n = 1; n <= 2; ++n)
    {
        SOrderParams order = ResearchOrder(c_techPierce);
        ASSERT_TRUE(pLab->IsOrderValid(order)) << n;
        Order(pLab, c_techPierce);
        // A tech the network offers already may take longer to research again.
        Step(g_balance.GetResearchTime(c_techPierce, float(n - 1)) + 1);
        // The lab takes no specialty in football, which is what leaves the order valid in the next
        // round. The credits add up in a single entry instead, 1 and then 2.
        EXPECT_EQ(pLab->GetSpecialty(), GT_UNKNOWN);
        ASSERT_EQ(pLab->GetCredits().Count(), 1);
        EXPECT_FLOAT_EQ(pLab->GetCredits()[0].fCredit, float(n));
    }
}

TEST_F(ResearchBuildingTest, ALoadKeepsTheSpecialtyAndGivesAPaidPriceBack)
{
    CResearchBuilding* pDone = MakeLab(10, 10);
    CResearchBuilding* pBusy = MakeLab(20, 20);
    ASSERT_TRUE(pDone && pBusy);
    FactoryTest::StoreInNetwork(pDone->GetAssetNetwork(), m_price);
    FactoryTest::StoreInNetwork(pBusy->GetAssetNetwork(), m_price);
    Order(pDone, c_techPierce);
    Step(m_ticksResearch + 1);
    ASSERT_EQ(pDone->GetSpecialty(), c_techPierce);
    ASSERT_FALSE(pDone->GetCredits().IsEmpty());
    // Ordered after the other lab has finished, so that this one is saved paid and in the middle
    // of its run.
    Order(pBusy, c_techPierce);
    ASSERT_TRUE(Current(pBusy)->IsPaid());

    Base::CDualOutBuffer outDone(256), outBusy(256);
    pDone->Save(outDone);
    pBusy->Save(outBusy);

    CResearchBuilding* pLoadedDone = MakeLab(30, 10);
    CResearchBuilding* pLoadedBusy = MakeLab(30, 20);
    ASSERT_TRUE(pLoadedDone && pLoadedBusy);
    // The refund goes to the network of the lab that loads the record, not the one that paid, so
    // that network needs room for it.
    pLoadedBusy->GetAssetNetwork()->GetStore().AddCapacity(100000);
    Base::CDualInBuffer inDone(outDone), inBusy(outBusy);
    pLoadedDone->Load(inDone);
    pLoadedBusy->Load(inBusy);
    ASSERT_FALSE(inDone.HasError());
    ASSERT_FALSE(inBusy.HasError());
    EXPECT_EQ(pLoadedDone->GetSpecialty(), c_techPierce);
    EXPECT_TRUE(pLoadedDone->HasTech(c_techPierce));
    EXPECT_EQ(pLoadedBusy->GetSpecialty(), GT_UNKNOWN);
    // The research itself does not survive the load: no task is queued, and the price is looked
    // for in the store one tick later.
    EXPECT_EQ(pLoadedBusy->GetTaskCount(), 0);
    Step(1);
    EXPECT_EQ(pLoadedBusy->GetAssetNetwork()->GetResourceAmount(RES_GRUNK), m_price.nGrunk);
    EXPECT_EQ(pLoadedBusy->GetAssetNetwork()->GetResourceAmount(RES_GAS), m_price.nGas);
}

TEST_F(ResearchBuildingTest, ATechRequiredIsMetOnceALabOnTheSamePipesHasResearchedIt)
{
    const Base::TStack<GAME_TECH>& aListed = g_balance.GetStructure(MO_ADVANCED_MATERIALS_LAB).m_aResearch;
    ASSERT_GE(aListed.Count(), 2);
    // Must be a tech other than c_techPierce, or the line below would make it require itself.
    const GAME_TECH techLater = aListed[1];
    g_balance.GetOrCreateResearchTechSetting(techLater)->m_requirements.m_aTechs.Add(c_techPierce);
    CResearchBuilding* pFirst = MakeLab(10, 10);
    CResearchBuilding* pSecond = MakeLab(20, 10);
    ASSERT_TRUE(pFirst && pSecond);
    // Laid after the labs were built, the row from 10 to 20 joins their two networks into one.
    for (int x = 10; x <= 20; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    ASSERT_EQ(pFirst->GetAssetNetwork(), pSecond->GetAssetNetwork());

    SOrderParams before = ResearchOrder(techLater);
    EXPECT_FALSE(pSecond->IsOrderValid(before));
    // The reason given is simply the name of the missing tech.
    EXPECT_EQ(before.strText, CGameTechDesign::GetGameTechName(c_techPierce, true));

    FactoryTest::StoreInNetwork(pFirst->GetAssetNetwork(), m_price);
    Order(pFirst, c_techPierce);
    Step(m_ticksResearch + 2);
    ASSERT_EQ(pFirst->GetSpecialty(), c_techPierce);
    SOrderParams after = ResearchOrder(techLater);
    // The second lab has researched nothing itself; the requirement is met through the network it
    // shares with the first.
    EXPECT_TRUE(pSecond->IsOrderValid(after));
    EXPECT_TRUE(after.strText.IsEmpty());
}

TEST_F(ResearchBuildingTest, ASavedRecordWithAnUnknownSpecialtyIsRefused)
{
    CResearchBuilding* pLab = MakeLab();
    ASSERT_NE(pLab, nullptr);
    Base::CDualOutBuffer out(64);
    // A record written by hand: the specialty comes first, here a number Load does not accept as a
    // tech. Load must flag the error on the buffer and leave the lab without a specialty.
    out.PutCompressedInt(uint32_t(GT_BUILDING_START) + 500);
    out.GetBits().PutBit(false);
    Base::CDualInBuffer in(out);
    pLab->Load(in);
    EXPECT_TRUE(in.HasError());
    EXPECT_EQ(pLab->GetSpecialty(), GT_UNKNOWN);
}

TEST_F(ResearchBuildingTest, CancellingTheFirstOfSevenPurchasesOfOneDesignAbortsFive)
{
    CDesign* pDesign = MakeDesign(MO_GARAGE, 10);
    CFactory* pFactory = MakeFactory(MO_GARAGE, 10, 10);
    ASSERT_NE(pFactory, nullptr);
    for (int i = 0; i < 7; ++i)
        pFactory->GetWorker().ExecuteLater(new CBuildUnitTask(pFactory, pDesign));
    ASSERT_EQ(pFactory->GetTaskCount(), 7);
    // Naming the class calls CResearchBuilding's own version, even where the factory overrides it.
    // With true as the second argument one call takes five of the seven equal purchases, leaving
    // 2.
    pFactory->CResearchBuilding::CancelQueuedItem(0, true);
    EXPECT_EQ(pFactory->GetTaskCount(), 2);
}

} // namespace

namespace
{

// A plant type whose balance lists research is a research building and factory that still
// produces its output, carries it along when a split moves it, and researches like a lab.
TEST_F(ResearchBuildingTest, APlantWhoseBalanceListsResearchProducesPowerAndResearches)
{
    // A reference into the global balance, so the change reaches each plant made from here on. It
    // has to come before Make for the plant to be built as a research building.
    SStructureBalance& record = g_balance.GetStructure(MO_POWER_PLANT);
    record.m_aResearch.Add(c_techPierce);
    for (int x = 2; x <= 28; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CBuilding* pPlant = Make(MO_POWER_PLANT, 20, 10, m_pPlayer1);
    ASSERT_NE(pPlant, nullptr);
    CResearchBuilding* pResearch = pPlant->CastToResearchBuilding();
    ASSERT_NE(pResearch, nullptr);
    EXPECT_NE(pPlant->CastToGameFactory(), nullptr);
    CAssetNetwork* pNetwork = pPlant->GetAssetNetwork();
    EXPECT_EQ(pNetwork->GetPowerMax(), g_balance.nPowerPlantOutput);

    // Cut off from the pipes it shared, its output moves with it and is counted once.
    CBuilding* pOther = Make(MO_ADVANCED_MATERIALS_LAB, 4, 10, m_pPlayer1);
    ASSERT_NE(pOther, nullptr);
    ASSERT_EQ(pOther->GetAssetNetwork(), pNetwork);
    PipeAt(12, 10)->RemovePipe(false);
    ASSERT_NE(pPlant->GetAssetNetwork(), pOther->GetAssetNetwork());
    // One output, not two, on the plant's side and none on the other: the split took it off one
    // network and added it once to the other.
    EXPECT_EQ(pPlant->GetAssetNetwork()->GetPowerMax(), g_balance.nPowerPlantOutput);
    EXPECT_EQ(pOther->GetAssetNetwork()->GetPowerMax(), 0);

    // Stored after the split, in the network the plant ended up on; the earlier pNetwork may now
    // belong to the other part.
    FactoryTest::StoreInNetwork(pPlant->GetAssetNetwork(), m_price);
    SOrderParams order = ResearchOrder(c_techPierce);
    ASSERT_TRUE(pResearch->IsOrderValid(order));
    Order(pResearch, c_techPierce);
    ASSERT_NE(Current(pResearch), nullptr);
    EXPECT_TRUE(Current(pResearch)->IsPaid());
    Step(pResearch->GetResearchStartTick() + m_ticksResearch - ITimeLine::s_ticksNow + 1);
    EXPECT_EQ(pResearch->GetSpecialty(), c_techPierce);

    // Destroyed, it takes its output back and leaves no tech offered.
    GameTest::CAssertRecorder asserts;
    CAssetNetwork* pLast = pPlant->GetAssetNetwork();
    // Read before Destroy, while the plant still feeds this network; it is compared at the very
    // end.
    const int nMaxBefore = pLast->GetPowerMax();
    pPlant->Destroy();
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
    EXPECT_FALSE(pResearch->IsTechOffered());
    // The list is global and outlives the plant, so it is emptied for the plants that later tests
    // build.
    record.m_aResearch.RemoveAll();
    EXPECT_EQ(nMaxBefore, g_balance.nPowerPlantOutput);
}

} // namespace

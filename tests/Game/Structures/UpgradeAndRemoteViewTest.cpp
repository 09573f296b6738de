// Upgrade buildings (the initial credit, the periodic and late grants, the valued-site start, the
// credit through power loss and in the pipes' tech summary, the "Level:" line) and remote viewing
// (the delayed move of the view, shared view counts, power hiding and showing it, the record and
// the set-region task's loader).
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Players/Team.h"
#include "Game/Structures/RemoteViewing.h"
#include "Game/Structures/UpgradeBuilding.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "StructureTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

using namespace Game;

namespace
{

// The building type under test. Its tech is the type number plus 57, so 50 gives tech 107.
constexpr MO_TYPE c_typeKinetic = MO_TYPE(50);

// A fixture for upgrade buildings and remote viewing without power needs. It points at the live
// balance entry of the tested tech, which the tests change through SetGrants and TearDown
// restores.
class UpgradeAndRemoteViewTest : public StructureTest::CStructureFixture
{
protected:
    void SetUp() override
    {
        CStructureFixture::SetUp();
        for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
            if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
        // The entry is created if the balance has none, so m_pSetting can be written without a
        // null check. It is copied before a test changes it.
        m_pSetting = g_balance.GetOrCreateResearchTechSetting(GAME_TECH(int(c_typeKinetic) + 57));
        m_saved = *m_pSetting;
    }
    // g_balance is global and outlives the test, so the entry gets its old values back before the
    // base fixture is torn down.
    void TearDown() override
    {
        *m_pSetting = m_saved;
        CStructureFixture::TearDown();
    }
    // Sets the credit a new building starts with, the ticks between grants until their number
    // reaches that amount, and the ticks between later ones. A period of 0 gives no grants. Call
    // it before MakeUpgrade when the starting credit matters.
    void SetGrants(float fInitial, int ticksPeriod, int ticksLate)
    {
        m_pSetting->fTechsInitial = fInitial;
        m_pSetting->ticksDelayPerTechProduced = ticksPeriod;
        m_pSetting->ticksDelayPerTechProducedIfOld = ticksLate;
    }
    CUpgradeBuilding* MakeUpgrade(int x, int y, CPlayer* pPlayer = nullptr)
    {
        CBuilding* p = Make(c_typeKinetic, x, y, pPlayer ? pPlayer : m_pPlayer1);
        return p ? p->CastToUpgradeBuilding() : nullptr;
    }
    CRemoteViewing* MakeViewing(int x, int y)
    {
        CBuilding* p = Make(MO_REMOTE_VIEWING, x, y, m_pPlayer1);
        return p ? p->CastToRemoteViewing() : nullptr;
    }
    // The grant ticks seen over the ticks from now.
    static std::vector<int> GrantTicks(CUpgradeBuilding* p, int ticks)
    {
        std::vector<int> a;
        const int tickStart = Now();
        for (int i = 0; i < ticks; ++i)
        {
            const int cBefore = p->GetGrants();
            Advance(1);
            // Advance(1) has already moved the clock past the tick that granted, hence the minus
            // 1. To see a grant at tick 8000 a caller must therefore run 8001 ticks.
            if (p->GetGrants() != cBefore)
                a.push_back(Now() - 1 - tickStart);
        }
        return a;
    }

    // Points into g_balance, so a write here changes the rules for buildings that already stand,
    // too.
    SBalance::SResearchTechSetting* m_pSetting = nullptr;
    SBalance::SResearchTechSetting m_saved;
};

TEST_F(UpgradeAndRemoteViewTest, GrantsFollowThePeriodUntilTheInitialAmountThenTheLatePeriod)
{
    // With both periods 0 the building has its full credit at once and gains nothing more.
    SetGrants(2.0f, 0, 0);
    CUpgradeBuilding* pOnce = MakeUpgrade(5, 5);
    ASSERT_NE(pOnce, nullptr);
    EXPECT_EQ(pOnce->GetTech(), GAME_TECH(107));
    EXPECT_FLOAT_EQ(pOnce->GetCredit(), 2.0f);
    EXPECT_TRUE(GrantTicks(pOnce, 3000).empty());
    EXPECT_FLOAT_EQ(pOnce->GetCredit(), 2.0f);

    SetGrants(2.0f, 1000, 3000);
    CUpgradeBuilding* p = MakeUpgrade(10, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->GetCredit(), 2.0f);
    // Two grants at the period of 1000 match the initial amount of 2, then the late period of 3000
    // applies: 2000 + 3000 = 5000 and 5000 + 3000 = 8000. Four grants on top of the initial 2 make
    // a credit of 6.
    EXPECT_EQ(GrantTicks(p, 8001), (std::vector<int>{1000, 2000, 5000, 8000}));
    EXPECT_FLOAT_EQ(p->GetCredit(), 6.0f);
}

TEST_F(UpgradeAndRemoteViewTest, AValuedSiteStartsWithTheGrantsDoneAndNoCredit)
{
    // The building is made with no grants and no credit, so what is seen later comes from the
    // OnSetTile call with the site.
    SetGrants(0.0f, 0, 0);
    CUpgradeBuilding* p = MakeUpgrade(10, 10);
    ASSERT_NE(p, nullptr);
    CMapObj* pSiteObj = CreateSiteMapObj(MO_TOXIC_WASTE_SITE, SCreateParams(MO_TOXIC_WASTE_SITE, Ti(20, 20), m_pNeutralPlayer));
    ASSERT_NE(pSiteObj, nullptr);
    CResearchSite* pSite = pSiteObj->CastToResearchSite();
    pSite->SetSiteValue(1);
    // An initial amount of 2.5 counts as 3 grants done, rounded up. The next grant still comes
    // after 1000 ticks, and the one after it follows the late period, at 1000 + 3000 = 4000.
    SetGrants(2.5f, 1000, 3000);
    p->OnSetTile(p->GetTile(), p->GetAssetNetwork(), pSite);
    EXPECT_EQ(p->GetGrants(), 3);
    EXPECT_FLOAT_EQ(p->GetCredit(), 0.0f);
    EXPECT_EQ(GrantTicks(p, 4001), (std::vector<int>{1000, 4000}));
}

TEST_F(UpgradeAndRemoteViewTest, PowerLossDetachesTheCreditWithoutLosingIt)
{
    SetGrants(2.0f, 1000, 3000);
    CUpgradeBuilding* p = MakeUpgrade(10, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsCreditAttached());
    p->OnEMPBeginsToInfluenceMe(300);
    EXPECT_FALSE(p->IsCreditAttached());
    // Detaching takes the credit out of use, while the building itself keeps the amount for when
    // power returns.
    EXPECT_FLOAT_EQ(p->GetCredit(), 2.0f);
    Advance(400);
    EXPECT_TRUE(p->IsCreditAttached());
    EXPECT_FLOAT_EQ(p->GetCredit(), 2.0f);
}

// The attached credit is listed in the team's tech summary on the pipes and follows the building
// into the network a split moves it to; the summary it left lists it no more.
TEST_F(UpgradeAndRemoteViewTest, TheCreditCountsInTheTeamsSummaryOnItsPipesAndFollowsASplit)
{
    SetGrants(2.0f, 0, 0);
    // The row is laid before the buildings, so that both of them start on one network.
    for (int x = 2; x <= 20; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    // Stands on the left part of the row, so that after the cut this side also has a network of
    // the team to query.
    CBuilding* pAnchor = Make(MO_ADVANCED_MATERIALS_LAB, 3, 10, m_pPlayer1);
    CUpgradeBuilding* p = MakeUpgrade(18, 10);
    ASSERT_NE(pAnchor, nullptr);
    ASSERT_NE(p, nullptr);
    const GAME_TECH tech = p->GetTech();
    CTechSummary* pBefore = p->GetAssetNetwork()->GetTechSummary();
    ASSERT_NE(pBefore, nullptr);
    EXPECT_EQ(p->GetTechSource().GetTechSummary(), pBefore);
    EXPECT_FLOAT_EQ(pBefore->GetTechUnitsAvailable(tech), 2.0f);

    // Leaves pipes 2 to 9 and 11 to 20. Which part keeps the old network is not assumed: both are
    // looked up again through their buildings.
    PipeAt(10, 10)->RemovePipe(false);
    ASSERT_NE(p->GetAssetNetwork(), pAnchor->GetAssetNetwork());
    CTechSummary* pAfter = p->GetAssetNetwork()->GetTechSummary();
    EXPECT_TRUE(p->IsCreditAttached());
    EXPECT_EQ(p->GetTechSource().GetTechSummary(), pAfter);
    EXPECT_FLOAT_EQ(pAfter->GetTechUnitsAvailable(tech), 2.0f);
    // The credit must have moved, not been copied: the anchor's side lists none.
    EXPECT_FLOAT_EQ(pAnchor->GetAssetNetwork()->GetTechSummary()->GetTechUnitsAvailable(tech), 0.0f);
    p->Destroy();
    EXPECT_FLOAT_EQ(pAfter->GetTechUnitsAvailable(tech), 0.0f);
}

TEST_F(UpgradeAndRemoteViewTest, TheLevelLineCountsThePoweredBuildingsOfTheTypeOnThePipeNetwork)
{
    SetGrants(1.0f, 0, 0);
    // A second player on the same team, whose building has to count on the shared pipes.
    CPlayer* pMate = m_pTeam1->CreatePlayer(RT_HUMAN, Base::CString(u"Mate"), false, 3);
    for (int x = 8; x <= 16; ++x)
        CPipe::CreateAt(Tile(x, 10), nullptr);
    CUpgradeBuilding* p = MakeUpgrade(8, 10);
    ASSERT_NE(p, nullptr);
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. An
    // empty list therefore gives a default line instead of an access out of range.
    auto Level = [&]
    {
        Base::TStack<SStatusLine> aLines;
        p->GetMouseOverInfo(aLines);
        EXPECT_EQ(aLines.Count(), 1);
        return aLines.IsEmpty() ? SStatusLine() : aLines[0];
    };
    const Base::CString strName = p->GetDisplayName();
    EXPECT_EQ(Level().strHelp, Base::CString(200, u"There is one powered %s building on pipe network.", strName.c_str()));
    MakeUpgrade(12, 10);
    MakeUpgrade(16, 10, pMate);
    const SStatusLine line = Level();
    EXPECT_EQ(line.strLabel, Base::CString(u"Level:"));
    // The number shown is the count of buildings, own and mate's together: those at x = 8, 12 and
    // 16.
    EXPECT_FLOAT_EQ(line.fNumber, 3.0f);
    EXPECT_EQ(line.nInt, 0);
    EXPECT_EQ(line.strHelp, Base::CString(200, u"There are three powered %s buildings on pipe network.", strName.c_str()));
}

TEST_F(UpgradeAndRemoteViewTest, ANewViewReplacesTheOldOnlyOnceEstablished)
{
    const IGameTeam* pTeam = m_pPlayer1->GetTeam();
    CRemoteViewing* p = MakeViewing(1, 1);
    ASSERT_NE(p, nullptr);
    const int ticksDelay = g_balance.nRemoteViewMoveRemove;
    // Half of the delay is used further down as a moment before the move is done, so it must not
    // come to 0.
    ASSERT_GT(ticksDelay, 1);
    // This only starts the move: the new place is pending, and no tile is seen until the delay has
    // passed.
    p->SetRemoteView(Ti(16, 16));
    STileIndex ti;
    p->GetPendingRemoteView(ti);
    EXPECT_EQ(ti.i, Ti(16, 16).i);
    SProgressStatus status;
    EXPECT_TRUE(p->GetMouseOverStatus(status));
    EXPECT_EQ(status.strText, Base::CString(u"Establishing Remote View"));
    EXPECT_EQ(Count(pTeam, 16, 16), 0);
    Advance(ticksDelay + 1);
    // A count of 0 means never seen, 1 seen earlier but not now, and each present viewer adds one,
    // so 2 is one viewer. The circle reaches 12 tiles: x = 28 is inside and x = 29 is not.
    EXPECT_EQ(Count(pTeam, 16, 16), 2);
    EXPECT_EQ(Count(pTeam, 28, 16), 2);
    EXPECT_EQ(Count(pTeam, 29, 16), 0);

    // A unit's sight on a tile of the old circle keeps it seen when the view moves.
    AddTileVision(pTeam, Ti(20, 16));
    p->SetRemoteView(Ti(4, 28));
    // Halfway through the delay the old circle must still be shown. The full delay that follows
    // takes the clock well past the move.
    Advance(ticksDelay / 2);
    EXPECT_EQ(Count(pTeam, 16, 16), 2);
    Advance(ticksDelay);
    EXPECT_EQ(Count(pTeam, 16, 16), 1);
    // This tile lies 16 and 12 tiles from the new centre, a distance of 20 and so outside its
    // circle. The unit's sight alone keeps the count at 2.
    EXPECT_EQ(Count(pTeam, 20, 16), 2);
    EXPECT_EQ(Count(pTeam, 4, 28), 2);

    // Power goes: hidden at once; back: shown without a delay.
    p->OnEMPBeginsToInfluenceMe(200);
    EXPECT_EQ(Count(pTeam, 4, 28), 1);
    Advance(300);
    EXPECT_EQ(Count(pTeam, 4, 28), 2);
}

TEST_F(UpgradeAndRemoteViewTest, TheRecordKeepsNoViewAsNoViewAndALoadedViewIsShown)
{
    const IGameTeam* pTeam = m_pPlayer1->GetTeam();
    CRemoteViewing* pNone = MakeViewing(1, 1);
    ASSERT_NE(pNone, nullptr);
    // Losing and regaining power must not bring up a view where none was set.
    pNone->OnEMPBeginsToInfluenceMe(100);
    Advance(200);
    EXPECT_EQ(Count(pTeam, 16, 16), 0);
    for (bool bOffset : {false, true})
    {
        // The offset shifts tile indexes as they are saved. The mark for no view must come out the
        // same with and without it, or loading would take it for a real tile.
        SetTileIndexStageOffset(bOffset, 3, 4);
        Base::COutBuffer out;
        pNone->Save(out);
        // The offset is global state, so it is switched off again before anything else is saved or
        // loaded.
        SetTileIndexStageOffset(false);
        // The cast is needed because char may be signed, and the byte would then compare as -1.
        EXPECT_EQ(uint8_t(out.GetFrontConst()[0]), 255) << bOffset;
        EXPECT_EQ(uint8_t(out.GetFrontConst()[1]), 0) << bOffset;
    }

    CRemoteViewing* p = MakeViewing(5, 1);
    p->SetRemoteView(Ti(16, 16));
    Advance(g_balance.nRemoteViewMoveRemove + 1);
    // The research part of the record keeps its flags in the stage's bit stream.
    Base::CDualOutBuffer out;
    p->Save(out);
    // The first building's view has to go before the load; otherwise it would account for the
    // count of 2 at the end.
    p->Destroy();
    EXPECT_EQ(Count(pTeam, 16, 16), 1);
    Base::CDualInBuffer in(out);
    SCreateParams params(MO_REMOTE_VIEWING, Ti(9, 1), m_pPlayer1);
    // With pLoadParams set, the building is filled from the record. It stands on another tile than
    // the saved one, but the view's place comes from the record.
    params.pLoadParams = &in;
    CBuilding* pLoaded = m_pPlayer1->CreateBuilding(params);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_FALSE(in.HasError());
    STileIndex ti;
    pLoaded->CastToRemoteViewing()->GetRemoteView(ti);
    EXPECT_EQ(ti.i, Ti(16, 16).i);
    // No tick has passed since the load, so a loaded view is shown without the delay of a new one.
    EXPECT_EQ(Count(pTeam, 16, 16), 2);
}

TEST_F(UpgradeAndRemoteViewTest, AWorkerSavedWithASetRegionTaskLoadsWithADelayInItsPlace)
{
    CRemoteViewing* p = MakeViewing(1, 1);
    ASSERT_NE(p, nullptr);
    // Starts the delayed move and leaves it unfinished, so the worker is saved with that task
    // still pending.
    p->SetRemoteView(Ti(16, 16));
    Base::CDualOutBuffer out;
    p->GetWorker().SaveWorker(out);
    Base::CDualInBuffer in(out);
    CWorker worker;
    // What is checked is that the task's record is read without an exception and without a stream
    // error.
    EXPECT_NO_THROW(worker.InitWorker(&in));
    EXPECT_FALSE(in.HasError());
    // A static call, so it clears state that all workers share, while the local worker still
    // exists.
    CWorker::DiscardLoadedWorkers();
}

} // namespace

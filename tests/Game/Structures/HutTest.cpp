// Huts: the people they start with, what withdrawals give, the same-tick removal of an emptied
// hut, conversion into a building and the kept work of an interrupted one, the piles a destroyed
// hut leaves, rendering under a yard, and the record.
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/Tower.h"
#include "Game/World/MapObjFinder.h"
#include "PeonDouble.h"
#include "PileTestSupport.h"
#include "StructureTestSupport.h"
#include "base/Stream.h"

using namespace Game;
using namespace StructureTest;

namespace
{

// Fixture for the hut tests. It remembers the hut's people count from the global balance, since a
// test overwrites that entry, and writes it back afterwards. It also clears every building type's
// power requirement, so buildings made here need no power plant.
class HutTest : public CStructureFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the count read next is the one it leaves in the balance.
        CStructureFixture::SetUp();
        m_nPeopleAtStart = g_balance.GetStructure(MO_HUT).nPeople;
        // FindStructure gives null for a type without a balance entry, so gaps in the range are
        // skipped.
        for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
            if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
                pBalance->m_aPowerRequirement = 0;
    }
    void TearDown() override
    {
        g_balance.GetStructure(MO_HUT).nPeople = m_nPeopleAtStart;
        CStructureFixture::TearDown();
    }
    // Looks the hut up through the tile's object list, so null means that no hut is listed on the
    // tile.
    static CHut* HutAt(int x, int y)
    {
        CMapObj* p = Tile(x, y)->FindMapObjInList(MO_HUT, false);
        return p ? p->CastToHut() : nullptr;
    }

    int m_nPeopleAtStart = 0;
    GameTest::STestDesign m_design;
};

// An asked count above zero wins over the balance. With zero asked, the balance decides, and a
// balance of -1 gives the inexhaustible count.
TEST_F(HutTest, PeopleComeFromTheRecordOrTheBalanceAndAnAbsentKeyMakesTheHutInexhaustible)
{
    ASSERT_GT(m_nPeopleAtStart, 0);
    struct SCase
    {
        int nBalance, cAsked, cExpected;
    };
    const SCase aCases[] = {{m_nPeopleAtStart, 0, m_nPeopleAtStart}, {m_nPeopleAtStart, 7, 7},
                            {-1, 0, CHut::c_cInexhaustible}, {-1, 3, 3}};
    int x = 4;
    // Each case gets a hut of its own, four tiles apart, at x = 4, 8, 12 and 16. The huts stay, so
    // a later check can come back to one.
    for (const SCase& c : aCases)
    {
        // Set before the hut is created, because creation with zero asked takes its people from
        // this entry.
        g_balance.GetStructure(MO_HUT).nPeople = c.nBalance;
        EXPECT_EQ(CHut::CreateNeutralHut(Ti(x, 4), c.cAsked)->GetPeople(), c.cExpected) << c.nBalance << " " << c.cAsked;
        x += 4;
    }

    // The hut of the third case (-1 in the balance, none asked): x = 4 + 2 * 4 = 12.
    CHut* pEndless = HutAt(12, 4);
    ASSERT_NE(pEndless, nullptr);
    int n = 8;
    // The amount goes in as the request and comes back as what was given. An endless hut gives all
    // 8 and its count does not fall.
    EXPECT_TRUE(pEndless->Withdraw(RES_PEOPLE, n));
    EXPECT_EQ(n, 8);
    EXPECT_EQ(pEndless->GetPeople(), CHut::c_cInexhaustible);
    Base::TStack<SStatusLine> aLines;
    pEndless->GetMouseOverInfo(aLines);
    // An endless hut shows no people line, while a counted one shows its number.
    EXPECT_EQ(aLines.Count(), 0);
    EXPECT_EQ(pEndless->GetGamePlayer(), m_pNeutralPlayer);
    EXPECT_EQ(pEndless->GetDescription(), Base::CString(u"Hut (holding 100000) at (12, 4)"));
}

// Follows a hut of 5 people from a request for 8 to its removal. Emptying it is not enough: it
// stands until the peon has left the line and a tick has passed.
TEST_F(HutTest, AnEmptiedHutGoesTheSameTickItsPeonLeavesAndLeavesPilesOnItsTiles)
{
    CHut* pHut = CHut::CreateNeutralHut(Ti(10, 10), 5);
    CPeonUnitDouble* pPeon = CPeonUnitDouble::Make(m_design.p, Ti(11, 10), m_pPlayer1);
    pHut->AddToLine(&pPeon->Peon(), 10);
    // With a peon in the line the hut reports that it can't give people, although all 5 are still
    // inside.
    EXPECT_FALSE(pHut->CanGivePeople());
    Base::TStack<SStatusLine> aLines;
    pHut->GetMouseOverInfo(aLines);
    ASSERT_EQ(aLines.Count(), 1);
    EXPECT_EQ(aLines[0].strLabel, Base::CString(u"People:"));
    EXPECT_EQ(aLines[0].strValue, Base::CString(u"5"));

    int n = 8;
    // A request above the stock still succeeds and is cut to what is there: 8 asked, 5 given, 0
    // left.
    EXPECT_TRUE(pHut->Withdraw(RES_PEOPLE, n));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(pHut->GetPeople(), 0);
    // The empty hut must outlive the withdrawal, because the peon is still in its line.
    EXPECT_FALSE(pHut->IsDestroyed());
    EXPECT_TRUE(pHut->RemoveFromLine(&pPeon->Peon()));
    Advance(1);
    EXPECT_TRUE(pHut->IsDestroyed());
    EXPECT_EQ(HutAt(10, 10), nullptr);
    // Each covered tile drops the balance's pile amount (a drop is at most 1000, spread around).
    Base::TList<CGameTile> aTiles;
    // The tiles are worked out from the type and the position, as the hut itself is already gone.
    IGameStructure::GetTilesCovered(MO_HUT, Tile(10, 10), aTiles);
    // The expected drop per tile is capped: a balance amount of 1500 would count as 1000, one of
    // 600 as 600.
    const int nDrop = g_balance.nGrunkPileAmount < 1000 ? g_balance.nGrunkPileAmount : 1000;
    EXPECT_GE(GameTest::PilesWithin(Ti(10, 10), 4), aTiles.Count() * nDrop);
}

// Covers both ends of a conversion: broken off, it leaves progress on the hut; finished, it puts
// the building in the hut's place.
TEST_F(HutTest, AnInterruptedConversionKeepsThreeQuartersAndAConversionReplacesTheHut)
{
    CHut* pHut = CHut::CreateNeutralHut(Ti(10, 10), 5);
    SProgressStatus status;
    // Without kept progress there is no status to show, so the call returns false.
    EXPECT_FALSE(pHut->GetMouseOverStatus(status));
    pHut->SetConversionType(MO_FLAME_TOWER);
    // Three quarters of the 400 ticks are kept: 400 * 3 / 4 = 300.
    pHut->KeepInterruptedConversion(400);
    EXPECT_EQ(pHut->GetConversionProgressTicks(), 300);
    ASSERT_TRUE(pHut->GetMouseOverStatus(status));
    EXPECT_EQ(status.strText, Base::CString(u"Partially Converted"));
    EXPECT_GT(status.fProgress, 0.0f);
    EXPECT_EQ(status.nKind, 0);

    // The tower stands on the hut's own tile but belongs to the converting player, not to the
    // neutral one.
    CBuilding* pTower = pHut->ConvertHut(m_pPlayer1, MO_FLAME_TOWER);
    ASSERT_NE(pTower, nullptr);
    EXPECT_NE(pTower->CastToTower(), nullptr);
    EXPECT_EQ(pTower->GetTileIndex().i, Ti(10, 10).i);
    EXPECT_EQ(pTower->GetGamePlayer(), m_pPlayer1);
    EXPECT_TRUE(pHut->IsDestroyed());
}

TEST_F(HutTest, AHutUnderTheYardOfAHutSiteTypeIsNotRendered)
{
    MO_TYPE typeOnHut = MO_UNKNOWN;
    // Takes the first type whose balance names the hut as its site, so the test is not tied to one
    // building. The loop ends as soon as a type is found.
    for (int t = MO_BUILDING_START; t <= MO_BUILDING_END && typeOnHut == MO_UNKNOWN; ++t)
        if (const SStructureBalance* p = g_balance.FindStructure(MO_TYPE(t)); p && p->moSiteNeeded == MO_HUT)
            typeOnHut = MO_TYPE(t);
    ASSERT_NE(typeOnHut, MO_UNKNOWN);
    CHut* pHut = CHut::CreateNeutralHut(Ti(10, 10), 5);
    // Checked before the yard exists, so the later false can only come from the yard.
    EXPECT_TRUE(pHut->IsRenderable());
    CConstructionYard* pYard = CConstructionYard::Create(m_pPlayer1, Ti(10, 10), typeOnHut, nullptr, nullptr);
    ASSERT_NE(pYard, nullptr);
    EXPECT_FALSE(pHut->IsRenderable());
}

// Saves a hut, destroys it and loads the record at another tile. People and progress survive,
// while the conversion type falls back to unknown.
TEST_F(HutTest, TheRecordKeepsPeopleAndProgressButNotTheConversionType)
{
    CHut* pHut = CHut::CreateNeutralHut(Ti(10, 10), 42);
    pHut->SetConversionType(MO_FLAME_TOWER);
    pHut->AddConversionProgress(130);
    Base::COutBuffer out;
    pHut->Save(out);
    // People are the first byte of the record and progress the second. The cast matters for 130,
    // which would read as -126 from a signed byte.
    EXPECT_EQ(uint8_t(out.GetFrontConst()[0]), 42);
    EXPECT_EQ(uint8_t(out.GetFrontConst()[1]), 130);
    pHut->Destroy();

    Base::CInBuffer in(out);
    SCreateParams params(MO_HUT, Ti(20, 20), m_pNeutralPlayer);
    params.pLoadParams = &in;
    CHut* pLoaded = CHut::CreateFromRecord(params);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(pLoaded->GetPeople(), 42);
    EXPECT_EQ(pLoaded->GetConversionProgressTicks(), 130);
    EXPECT_EQ(pLoaded->GetConversionType(), MO_UNKNOWN);
    // The loaded hut starts with full hit points.
    EXPECT_FLOAT_EQ(pLoaded->GetHitPoints(), pLoaded->GetMaxHitPoints());
}

} // namespace

namespace
{

// The finder is asked before a hut exists, while one stands and after it is destroyed, so both
// arrival and removal must reach it.
TEST_F(HutTest, TheHutFinderSeesHutsArriveAndGo)
{
    CreateGameMapObjFinders();
    ASSERT_EQ(CHut::TheHutFinder(), GetHutFinder());
    SPos posFound;
    CHut::TheHutFinder()->FindNearest(posFound, SPos(1.0f, 1.0f));
    // An x of -1 is the finder's answer when there is nothing to find.
    EXPECT_EQ(posFound.x, -1.0f);
    CHut* pHut = CHut::CreateNeutralHut(Ti(20, 20), 5);
    CHut::TheHutFinder()->FindNearest(posFound, SPos(1.0f, 1.0f));
    // Compared by blocks of 8 tiles, not by exact tile: 20 / 8 = 2, so an x from 16 to 23 passes.
    EXPECT_EQ(STilePos(int(posFound.x), int(posFound.y)).x / 8, 20 / 8);
    EXPECT_EQ(STilePos(int(posFound.x), int(posFound.y)).y / 8, 20 / 8);
    pHut->Destroy();
    CHut::TheHutFinder()->FindNearest(posFound, SPos(1.0f, 1.0f));
    EXPECT_EQ(posFound.x, -1.0f);
    DestroyGameMapObjFinders();
}

} // namespace

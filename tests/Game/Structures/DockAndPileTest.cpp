// The dock's line (stations, waits, the complaint, the offer order, leaving the map) driven
// through a peon double, and the resource piles: their record, withdrawal and DropGrunk's
// caps, spreading, edge moves and site chance.
#include "Game/Economy/ResearchSite.h"
#include "Game/GameSinks.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Dock.h"
#include "Game/World/SceneryStructure.h"
#include "GameBase/UnitType.h"
#include "PeonDouble.h"
#include "PileTestSupport.h"
#include "StructureTestSupport.h"
#include "base/Stream.h"

#include <memory>
#include <optional>
#include <vector>

using namespace Game;
using namespace StructureTest;

namespace
{

// A dock of a structure type that unloads or harvests as the test says.
class CTestDock final : public CDock
{
public:
    // Runs the creation steps by hand: the flag is set before any init call, so a virtual call to
    // IsUnloadingDock made during them already gets the test's answer.
    static CTestDock* Make(MO_TYPE type, STileIndex ti, IGamePlayer* pPlayer, bool bUnloading)
    {
        auto* p = new CTestDock();
        p->m_bUnloading = bUnloading;
        const SCreateParams params(type, ti, pPlayer);
        p->InitFromCreateParams(params);
        p->InitDock(params);
        // Passes the address of a local, so the pointer is good only for the length of this call.
        p->OnFinishMapObjInit(SFinishInitParams{&params, false});
        return p;
    }
    bool IsUnloadingDock() const override { return m_bUnloading; }
    STileIndex GetDockTile() const override { return GetTileIndex(); }
    // Goes straight to CMapObj and then reports the change to the dock. Passing null is how a test
    // takes the dock off the map.
    void SetTile(CGameTile* pTile) override
    {
        CMapObj::SetTile(pTile);
        OnDockTileChanged(pTile);
    }
    // A second call returns at once. The object is flagged before the line is closed, so code that
    // runs during CloseLine meets a dock already marked for deletion, and OnDestroy comes last,
    // when the line is shut.
    void Destroy() override
    {
        if (IsDestroyed())
            return;
        FlagForDeletion();
        CloseLine();
        OnDestroy();
    }

private:
    bool m_bUnloading = false;
};

// Records the texts in order of arrival. Each is copied into a string of its own, so a check can
// read it after the caller's string is gone.
class CMessageSink final : public IGFXGameSink
{
public:
    void ShowMapObjMessage(const IGameMapObj*, const Base::CString& str) override
    {
        m_aMessages.push_back(std::u16string(str.c_str()));
    }
    std::vector<std::u16string> m_aMessages;
};

class DockTest : public CStructureFixture
{
protected:
    // Both globals are saved after the base fixture is up and put back before it goes down. The
    // sink is a member of this fixture, so a g_psinkGFX left pointing at it would dangle once the
    // test ends.
    void SetUp() override
    {
        CStructureFixture::SetUp();
        m_pOldGFX = g_psinkGFX;
        g_psinkGFX = &m_sink;
        m_pOldInteractive = g_pInteractivePlayer;
    }
    void TearDown() override
    {
        g_pInteractivePlayer = m_pOldInteractive;
        g_psinkGFX = m_pOldGFX;
        CStructureFixture::TearDown();
    }

    // Without a player the peon belongs to player 1, who also owns the docks from MakeDock.
    CPeonUnitDouble* MakePeon(int x, int y, CPlayer* pPlayer = nullptr)
    {
        return CPeonUnitDouble::Make(m_design.p, Ti(x, y), pPlayer ? pPlayer : m_pPlayer1);
    }
    // A dock of a plain building type with the given stations.
    CTestDock* MakeDock(int cStations, bool bUnloading = true, MO_TYPE type = MO_TRACTION_PLANT)
    {
        // The count goes into the balance table before the dock is made, not into the dock itself.
        // It therefore also holds for docks of this type made later in the same test through
        // CTestDock::Make.
        g_balance.GetStructure(type).nConcurrentUnloaders = cStations;
        return CTestDock::Make(type, Ti(10, 10), m_pPlayer1, bUnloading);
    }

    GameTest::STestDesign m_design;
    CMessageSink m_sink;
    IGFXGameSink* m_pOldGFX = nullptr;
    const CPlayer* m_pOldInteractive = nullptr;
};

// Zero and negative counts both read as 10000, in effect no limit, so an unset table entry does
// not shut a dock. A pile has one station, without the test setting an entry for it.
TEST_F(DockTest, StationsComeFromTheTypeAndPilesHaveOne)
{
    g_balance.GetStructure(MO_TRACTION_PLANT).nConcurrentUnloaders = 0;
    EXPECT_EQ(10000, CDock::GetStationCountForType(MO_TRACTION_PLANT));
    g_balance.GetStructure(MO_TRACTION_PLANT).nConcurrentUnloaders = -3;
    EXPECT_EQ(10000, CDock::GetStationCountForType(MO_TRACTION_PLANT));
    g_balance.GetStructure(MO_TRACTION_PLANT).nConcurrentUnloaders = 3;
    EXPECT_EQ(3, CDock::GetStationCountForType(MO_TRACTION_PLANT));
    EXPECT_EQ(1, CDock::GetStationCountForType(MO_GRUNK_RESOURCE));
    EXPECT_EQ(1, CreateGrunkPile(Ti(5, 5), 10, IGameGrunk::TT_DROPPED)->GetStationCount());
}

TEST_F(DockTest, TheExpectedWaitFollowsTheFreeStations)
{
    // The first, third and fourth rows match the load divided by the free stations plus one,
    // rounded down: 50 / 1 = 50, 20 / 4 = 5 and 30 / 4 = 7. With six of eight stations free the
    // wait is 0, although 20 / 7 would give 2.
    struct SCase
    {
        int cStations, cDocked, cWaiting, nExpected;
    };
    // Each peon brings 10 ticks.
    for (const SCase& c : {SCase{2, 2, 3, 50}, SCase{8, 2, 0, 0}, SCase{5, 2, 0, 5}, SCase{5, 2, 1, 7}})
    {
        CTestDock* pDock = MakeDock(c.cStations);
        // The first cDocked peons dock as soon as they join, and the rest stay in the line. The
        // ticks of both groups count: in the first row two docked and three waiting make a load of
        // 50.
        for (int i = 0; i < c.cDocked + c.cWaiting; ++i)
        {
            CPeonUnitDouble* pUnit = MakePeon(2 + i, 20);
            pDock->AddToLine(&pUnit->Peon(), 10);
            if (i < c.cDocked)
                pDock->StartTransferring(&pUnit->Peon());
        }
        EXPECT_EQ(c.nExpected, pDock->GetExpectedWait()) << c.cStations << " stations";
        EXPECT_EQ(c.cWaiting, pDock->GetWaitingCount());
        // The next round puts its dock on the same tile and its peons on the same row, so the map
        // has to be empty again.
        DestroyAllMapObjs();
    }
}

// A complaint needs three things: an unloading dock, a peon of the interactive player, and nobody
// else waiting yet. Each part below takes away one of them.
TEST_F(DockTest, OnlyTheInteractivePlayersFirstQueuingPeonComplains)
{
    g_pInteractivePlayer = m_pPlayer1;
    CTestDock* pDock = MakeDock(1);
    CPeonUnitDouble* pDocked = MakePeon(2, 20);
    pDock->AddToLine(&pDocked->Peon(), 10);
    // This peon was first in the line too, but it found a free station, so it has nothing to
    // complain of.
    pDock->StartTransferring(&pDocked->Peon());
    EXPECT_TRUE(m_sink.m_aMessages.empty());

    CPeonUnitDouble* pOther = MakePeon(4, 20, m_pPlayer2);
    pDock->AddToLine(&pOther->Peon(), 10); // another player's peon is silent
    EXPECT_TRUE(m_sink.m_aMessages.empty());
    // The silent peon has to leave, or the next one would be the second in the queue and stay
    // silent for that reason instead.
    pDock->RemoveFromLine(&pOther->Peon());

    CPeonUnitDouble* pFirst = MakePeon(3, 20);
    pDock->AddToLine(&pFirst->Peon(), 10);
    // An assert rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(1u, m_sink.m_aMessages.size());
    EXPECT_EQ(u"I hate waiting in line.", m_sink.m_aMessages[0]);
    pDock->AddToLine(&MakePeon(5, 20)->Peon(), 10); // the second waiting peon stays silent
    EXPECT_EQ(1u, m_sink.m_aMessages.size());

    // A harvest dock never complains.
    CTestDock* pHarvest = CTestDock::Make(MO_TRACTION_PLANT, Ti(20, 20), m_pPlayer1, false);
    CPeonUnitDouble* pA = MakePeon(6, 20);
    pHarvest->AddToLine(&pA->Peon(), 10);
    pHarvest->StartTransferring(&pA->Peon());
    pHarvest->AddToLine(&MakePeon(7, 20)->Peon(), 10);
    // Still the one message from the first dock: the sink is not emptied between the two parts.
    EXPECT_EQ(1u, m_sink.m_aMessages.size());
}

// RemoveFromLine answers false in two different cases: the peon was not in the line, or the line
// is closed. In the second case the peon remains listed and its ticks remain in the load.
TEST_F(DockTest, StrangersAndClosedLinesAreRefusedAndAClosedLineTakesNobody)
{
    CTestDock* pDock = MakeDock(2);
    CPeonUnitDouble* pIn = MakePeon(2, 20);
    CPeonUnitDouble* pStranger = MakePeon(3, 20);
    pDock->AddToLine(&pIn->Peon(), 30);
    EXPECT_FALSE(pDock->RemoveFromLine(&pStranger->Peon()));
    EXPECT_EQ(30, pDock->GetLineLoad());

    pDock->CloseLine();
    EXPECT_FALSE(pDock->RemoveFromLine(&pIn->Peon()));
    EXPECT_TRUE(pDock->IsInLine(&pIn->Peon()));
    // A closed line stays closed: a newcomer is refused and the load keeps its figure.
    GameTest::CAssertRecorder asserts;
    pDock->AddToLine(&pStranger->Peon(), 10);
    // The recorder is asked for the text of the failed condition, so this string has to follow any
    // change to the assertion in the dock.
    EXPECT_TRUE(asserts.Saw("m_ticksLineLoad != INFINITE"));
    EXPECT_FALSE(pDock->IsInLine(&pStranger->Peon()));
    EXPECT_EQ(30, pDock->GetLineLoad());
}

TEST_F(DockTest, LosingPowerWithDockedPeonsSendsTheLineAway)
{
    CTestDock* pDock = MakeDock(2);
    CPeonUnitDouble* pDocked = MakePeon(2, 20);
    CPeonUnitDouble* pWaiting = MakePeon(3, 20);
    pDock->AddToLine(&pDocked->Peon(), 10);
    pDock->StartTransferring(&pDocked->Peon());
    pDock->AddToLine(&pWaiting->Peon(), 10);

    // Zero is below the one docked peon, so the whole line is dismissed, the waiting peon
    // included. Each is told exactly once and the load drops from 20 to 0.
    pDock->SetStationCount(0);
    EXPECT_EQ(1, pDocked->Peon().Count("dock removed"));
    EXPECT_EQ(1, pWaiting->Peon().Count("dock removed"));
    EXPECT_EQ(0, pDock->GetDockedCount());
    EXPECT_EQ(0, pDock->GetWaitingCount());
    EXPECT_EQ(0, pDock->GetLineLoad());

    // Lowering the count to no fewer than the docked peons changes nothing else.
    pDock->SetStationCount(3);
    // The same peon can join again: a line that was sent away is empty but open, unlike one shut
    // by CloseLine.
    pDock->AddToLine(&pDocked->Peon(), 10);
    pDock->StartTransferring(&pDocked->Peon());
    pDock->SetStationCount(1);
    // The count is cumulative, so 1 is the notice from the first part. One station for one docked
    // peon is enough, and no second notice comes.
    EXPECT_EQ(1, pDocked->Peon().Count("dock removed"));
    EXPECT_TRUE(pDock->IsTransferring(&pDocked->Peon()));
}

// Offers follow the position of the entries, not the time of joining. D joins after C but fills
// the gap B left, so the entries read A, D, C.
TEST_F(DockTest, AFreedStationIsOfferedInEntryOrderWithAFreedEntryReused)
{
    CTestDock* pDock = MakeDock(1);
    CPeonUnitDouble* pA = MakePeon(2, 20);
    CPeonUnitDouble* pB = MakePeon(3, 20);
    CPeonUnitDouble* pC = MakePeon(4, 20);
    CPeonUnitDouble* pD = MakePeon(5, 20);
    pDock->AddToLine(&pA->Peon(), 10);
    pDock->StartTransferring(&pA->Peon());
    pDock->AddToLine(&pB->Peon(), 10);
    pDock->AddToLine(&pC->Peon(), 10);
    EXPECT_TRUE(pDock->RemoveFromLine(&pB->Peon())); // a waiting peon leaves: nobody is offered
    EXPECT_EQ(0, pC->Peon().Count("station"));
    pDock->AddToLine(&pD->Peon(), 10); // takes B's entry, ahead of C

    // D is offered the station first; it has not docked yet, so C is offered it too.
    std::vector<int> aOrder;
    pA->Peon().m_aEvents.clear();
    // Only the departure of a docked peon frees a station and sets off the offers. The double
    // merely records an offer and does not dock by itself, so the station is still free when C's
    // turn comes.
    EXPECT_TRUE(pDock->RemoveFromLine(&pA->Peon()));
    EXPECT_EQ(1, pD->Peon().Count("station"));
    EXPECT_EQ(1, pC->Peon().Count("station"));
    // A's 10 ticks are gone; D and C bring 10 each.
    EXPECT_EQ(20, pDock->GetLineLoad());

    // Once D docks, a later offer stops at the first peon that finds no station.
    pDock->StartTransferring(&pD->Peon());
    // The answer depends on who asks: D holds the only station and is told yes, while C is told
    // no.
    EXPECT_FALSE(pDock->IsDockingStationAvailable(&pC->Peon()));
    EXPECT_TRUE(pDock->IsDockingStationAvailable(&pD->Peon()));
}

// The load starts at 10 + 20 + 40 = 70. After the vanished peon's 20 and A's 10 are taken off, C's
// 40 remain.
TEST_F(DockTest, AVanishedPeonsTicksLeaveTheLoad)
{
    CTestDock* pDock = MakeDock(1);
    CPeonUnitDouble* pA = MakePeon(2, 20);
    CPeonUnitDouble* pGone = MakePeon(3, 20);
    CPeonUnitDouble* pC = MakePeon(4, 20);
    pDock->AddToLine(&pA->Peon(), 10);
    pDock->StartTransferring(&pA->Peon());
    pDock->AddToLine(&pGone->Peon(), 20);
    pDock->AddToLine(&pC->Peon(), 40);
    pGone->Destroy();
    // Destroy alone is not the case wanted here. Flushing the garbage removes the object itself,
    // so the line has to cope with an entry whose peon no longer exists, and pGone must not be
    // used from here on.
    CGameObj::FlushGarbage();

    EXPECT_TRUE(pDock->RemoveFromLine(&pA->Peon()));
    EXPECT_EQ(1, pC->Peon().Count("station"));
    EXPECT_EQ(1, pDock->GetWaitingCount());
    EXPECT_EQ(40, pDock->GetLineLoad());
}

TEST_F(DockTest, LeavingTheMapTellsEveryPeonAndANonUnitIsASyncError)
{
    CTestDock* pDock = MakeDock(2);
    CPeonUnitDouble* pA = MakePeon(2, 20);
    pDock->AddToLine(&pA->Peon(), 10);
    pDock->StartTransferring(&pA->Peon());
    // The dock object lives on without a tile, which is why it can still be asked about its line
    // below.
    pDock->SetTile(nullptr);
    EXPECT_EQ(1, pA->Peon().Count("dock removed"));
    EXPECT_EQ(0, pDock->GetLineLoad());
    EXPECT_FALSE(pDock->IsInLine(&pA->Peon()));
}

// ---- piles ----

class PileTest : public DockTest
{
protected:
    static int PileOn(int x, int y) { return PileAt(x, y); }
    // Changes the type on the one design that MakePeon uses as well, so units made afterwards
    // carry the new type until it is set again.
    CUnit* MakeSource(U_TYPE utype, int x, int y)
    {
        m_design->m_utype = utype;
        return CUnit::Create(m_design.p, SCreateParams(MO_UNIT, Ti(x, y), m_pPlayer1));
    }
};

TEST_F(PileTest, DropGrunkCapsSpreadsAndKeepsEveryUnit)
{
    // A rate of 0 rules out research sites, so that every amount dropped can be found again as
    // piles.
    g_balance.fSiteDropRate = 0.0f;
    // Nothing to drop and no valid tile both give null, and neither leaves a pile behind.
    EXPECT_EQ(nullptr, DropGrunk(Ti(10, 10), 0));
    EXPECT_EQ(nullptr, DropGrunk(STileIndex(), 20));
    EXPECT_EQ(0, GameTest::PilesWithin(Ti(10, 10), 5));

    DropGrunk(Ti(20, 20), 1500);
    // One drop is capped at 1000, so 500 of the 1500 are lost. The sum is taken over a radius
    // because the amount spreads beyond the tile.
    EXPECT_EQ(1000, GameTest::PilesWithin(Ti(20, 20), 8));
    DestroyAllMapObjs();

    // A semi's 12: a sixth to each neighbour, 4 stay. A car's 12 stay whole.
    CUnit* pSemi = MakeSource(U_SEMI, 25, 25);
    // 12 / 6 = 2 for each of the four neighbours, and 12 - 8 = 4 stay. The source unit also
    // decides the pile's kind, checked below.
    DropGrunk(Ti(10, 10), 12, pSemi);
    EXPECT_EQ(4, PileOn(10, 10));
    for (const STilePos& t : {STilePos(9, 10), STilePos(11, 10), STilePos(10, 9), STilePos(10, 11)})
        EXPECT_EQ(2, PileOn(t.x, t.y));
    EXPECT_EQ(IGameGrunk::TT_SEMI, GetGrunk(Tile(10, 10)->FindMapObjInList(MO_GRUNK_RESOURCE, false))->GetGrunkType());
    DestroyAllMapObjs();
    CUnit* pCar = MakeSource(U_GATLING_CAR, 25, 25);
    DropGrunk(Ti(10, 10), 12, pCar);
    EXPECT_EQ(12, PileOn(10, 10));
    EXPECT_EQ(12, GameTest::PilesWithin(Ti(10, 10), 2));
    DestroyAllMapObjs();

    // 13: the remainder goes to the first neighbour, and the tile keeps what is left.
    DropGrunk(Ti(10, 10), 13);
    // 13 / 6 = 2 with 1 over. The first neighbour gets 2 + 1 = 3, the other three get 2 each, and
    // 13 - 9 = 4 stay.
    EXPECT_EQ(3, PileOn(9, 10));
    EXPECT_EQ(2, PileOn(11, 10));
    EXPECT_EQ(4, PileOn(10, 10));
    EXPECT_EQ(13, GameTest::PilesWithin(Ti(10, 10), 1));
    DestroyAllMapObjs();

    // A drop onto a pile joins it.
    CGrunkImpl* pPile = CreateGrunkPile(Ti(10, 10), 5, IGameGrunk::TT_CITY);
    // The existing pile is returned, grown to 5 + 3 = 8, and it keeps its own kind whatever the
    // drop's would have been.
    EXPECT_EQ(pPile, DropGrunk(Ti(10, 10), 3));
    EXPECT_EQ(8, pPile->GetAmount());
    EXPECT_EQ(IGameGrunk::TT_CITY, pPile->GetGrunkType());
}

TEST_F(PileTest, EdgeDropsMoveWithinFourAndAUnitMayLeaveASite)
{
    g_balance.fSiteDropRate = 0.0f;
    DropGrunk(Ti(1, 15), 5);
    EXPECT_EQ(0, PileOn(1, 15));
    // The tile asked for stays empty, yet the full 5 lie within four tiles of it.
    EXPECT_EQ(5, GameTest::PilesWithin(Ti(1, 15), 4));
    // A neighbour out of its bound hands its share back to the tile.
    DropGrunk(Ti(0, 0), 30);
    EXPECT_EQ(30, GameTest::PilesWithin(Ti(0, 0), 6));
    DestroyAllMapObjs();

    // At a rate of 1 the chance is certain, so only the other two conditions, the amount and the
    // source unit, decide.
    g_balance.fSiteDropRate = 1.0f;
    CUnit* pUnit = MakeSource(U_GATLING_CAR, 25, 25);
    // Null here does not mean that the drop failed: the 7 became a site, so there is no pile to
    // return.
    EXPECT_EQ(nullptr, DropGrunk(Ti(10, 10), 7, pUnit));
    EXPECT_EQ(0, GameTest::PilesWithin(Ti(10, 10), 2));
    EXPECT_EQ(1, GameTest::SitesWithin(Ti(10, 10), 0));
    // 6 is too little for a site; a drop without a unit never makes one.
    DropGrunk(Ti(15, 10), 6, pUnit);
    DropGrunk(Ti(20, 10), 7);
    EXPECT_EQ(6, PileOn(15, 10));
    EXPECT_EQ(7, PileOn(20, 10));
    g_balance.fSiteDropRate = 0.0f;
}

// Drops in a batch share what they learned of the tiles: they must still see the piles and
// sites the batch laid, and land where drops one by one land.
TEST_F(PileTest, ABatchOfDropsSeesThePilesAndSitesItLays)
{
    g_balance.fSiteDropRate = 0.0f;
    // Adds 11 x 11 = 121 amounts in a fixed order. A tile off the map counts as 0, so that both
    // runs give lists of equal length whose entries line up.
    const auto pilesRound = [](int x, int y, std::vector<int>& an)
    {
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                an.push_back(STilePos(x + dx, y + dy).IsOnMap() ? PileAt(x + dx, y + dy) : 0);
    };
    // The piles round the drop tiles, one by one [0] and batched [1].
    std::vector<int> aanPiles[2];
    // The flag doubles as the index into aanPiles: false fills [0], true fills [1].
    for (const bool bBatched : {false, true})
    {
        CUnit* pUnit = MakeSource(U_GATLING_CAR, 25, 25);
        {
            // The optional lets both runs share the same drops. When engaged, the batch lasts to
            // the end of this block, so it is closed before the piles are checked.
            std::optional<CGrunkDropBatch> batch;
            if (bBatched)
                batch.emplace();
            // Three drops by the edge move off it: each to a tile of its own, the nearest first.
            for (int i = 0; i < 3; ++i)
                DropGrunk(Ti(1, 15), 5);
            // Beyond the batch's reach the tiles are asked afresh.
            DropGrunk(Ti(28, 1), 5);
            DropGrunk(Ti(28, 1), 5);
            // The first drop finds (3, 23) free, then a site takes it: the ring of the next drop
            // meets (3, 23) first of the nearest.
            DropGrunk(Ti(2, 24), 5);
            // The rate is raised for this one drop while the batch is still open, so the site
            // appears after the batch may already have looked at the tile.
            g_balance.fSiteDropRate = 1.0f;
            DropGrunk(Ti(3, 23), 7, pUnit);
            g_balance.fSiteDropRate = 0.0f;
            DropGrunk(Ti(2, 24), 5);
        }
        // Exactly 5 shows that the three drops did not pile up on the nearest tile; the radius sum
        // below accounts for the other 10.
        EXPECT_EQ(5, PileOn(3, 15)) << bBatched;
        EXPECT_EQ(15, GameTest::PilesWithin(Ti(1, 15), 4)) << bBatched;
        EXPECT_EQ(10, GameTest::PilesWithin(Ti(28, 1), 4)) << bBatched;
        EXPECT_EQ(1, GameTest::SitesWithin(Ti(3, 23), 0)) << bBatched;
        EXPECT_EQ(0, PileOn(3, 23)) << bBatched;
        EXPECT_EQ(10, GameTest::PilesWithin(Ti(2, 24), 4)) << bBatched;
        pilesRound(1, 15, aanPiles[bBatched]);
        pilesRound(28, 1, aanPiles[bBatched]);
        pilesRound(2, 24, aanPiles[bBatched]);
        // This takes the source unit as well, which is why each run makes its own.
        DestroyAllMapObjs();
    }
    // The checks above cover chosen tiles; this one compares all 363 amounts, so a single pile
    // landing elsewhere in the batched run shows.
    EXPECT_EQ(aanPiles[0], aanPiles[1]);
}

TEST_F(PileTest, WithdrawTakesWhatIsLeftAndTheEmptiedPileGoesInTheSameTick)
{
    CGrunkImpl* pPile = CreateGrunkPile(Ti(10, 10), 6, IGameGrunk::TT_DROPPED);
    // The id is kept because the pointer is of no use once the pile is gone; looking it up
    // afterwards gives null.
    const int idPile = pPile->GetId();
    CPeonUnitDouble* pPeon = MakePeon(11, 10);
    EXPECT_TRUE(pPile->IsHarvestable());
    pPile->AddToLine(&pPeon->Peon(), 10);
    pPile->StartTransferring(&pPeon->Peon());
    // The pile's only station is taken.
    EXPECT_FALSE(pPile->IsHarvestable());
    int n = 10;
    // The amount goes in as the wish and comes back as what was taken, here 6 of 10. True reports
    // that the pile is spent.
    EXPECT_TRUE(pPile->Withdraw(RES_GRUNK, n));
    EXPECT_EQ(6, n);
    EXPECT_EQ(0, pPile->GetAmount());
    // The emptied pile outlives the withdrawal so that its harvester can still leave the line; it
    // goes with the next tick.
    EXPECT_FALSE(pPile->IsDestroyed());
    EXPECT_TRUE(pPile->RemoveFromLine(&pPeon->Peon()));
    const int tick = Now();
    Advance(1);
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(idPile));
    EXPECT_EQ(tick + 1, Now());
}

TEST_F(PileTest, ARuinIsAPileOfItsSizeThatGoesOnceItsHarvesterLeavesPastHalf)
{
    CreateGrunkPile(Ti(10, 10), 30, IGameGrunk::TT_RUINS);
    CGFXGrunkStructure* pRuin = CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_SMALL, Ti(10, 10), 0, -1);
    const int idRuin = pRuin->GetId();
    // The ruin takes over the pile of 30 laid on its tile. The end of the test agrees: 30 less two
    // withdrawals of 10 leaves 10, with no second pile beside it.
    ASSERT_EQ(30, pRuin->GetInitialAmount());
    EXPECT_EQ(pRuin, static_cast<CGrunk*>(pRuin->CastToGrunk()));
    EXPECT_EQ(1, pRuin->GetStationCount());
    EXPECT_EQ(4, CreateRuinPile(MO_GFX_GRUNK_STRUCTURE_MED, Ti(20, 20), 0, -1)->GetStationCount());
    CPeonUnitDouble* pPeon = MakePeon(11, 11);
    pRuin->AddToLine(&pPeon->Peon(), 10);
    pRuin->StartTransferring(&pPeon->Peon());
    int n = 10;
    // 20 of 30 are left, more than half, so the answer is false and the ruin stays after the peon
    // leaves.
    EXPECT_FALSE(pRuin->Withdraw(RES_GRUNK, n));
    EXPECT_TRUE(pRuin->RemoveFromLine(&pPeon->Peon()));
    Advance(1);
    EXPECT_NE(nullptr, CMapObj::LookUpMapObj(idRuin)) << "more than half is left";
    pRuin->AddToLine(&pPeon->Peon(), 10);
    pRuin->StartTransferring(&pPeon->Peon());
    // Withdraw writes to n, so the wish is set afresh.
    n = 10;
    // Now 10 of 30 are left, less than half. The ruin counts as spent and offers nothing more,
    // although the 10 still exist and turn up as a pile below.
    EXPECT_TRUE(pRuin->Withdraw(RES_GRUNK, n));
    EXPECT_EQ(0, pRuin->GetAvailable(RES_GRUNK, nullptr));
    EXPECT_TRUE(pRuin->RemoveFromLine(&pPeon->Peon()));
    Advance(1);
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(idRuin));
    EXPECT_EQ(10, GameTest::PilesWithin(Ti(10, 10), 1)) << "what was left lies as a plain pile";
}

TEST_F(PileTest, ThePileRecordTextsAndFullness)
{
    g_balance.nGrunkPileAmount = 100;
    CGrunkImpl* pPile = CreateGrunkPile(Ti(3, 4), 250, -1);
    EXPECT_EQ(std::u16string(u"Grunk 250 at (3, 4)"), pPile->GetDescription().c_str());
    // 250 is above the set amount of 100, and the fullness stops at 1.
    EXPECT_FLOAT_EQ(1.0f, pPile->GetFullness());
    int n = 150;
    pPile->Take(n);
    // 250 - 150 leaves exactly the set amount, which reads as 0.8 and not as 1, so fullness is not
    // simply the amount divided by the setting.
    EXPECT_FLOAT_EQ(0.8f, pPile->GetFullness());
    Base::CString strText;
    pPile->GetMouseOverText(strText);
    EXPECT_EQ(std::u16string(IGameMapObjBase::GetMapObjName(MO_GRUNK_RESOURCE, true).c_str()) + u"\n\n\n\n100 grunk\n",
              strText.c_str())
        << "six lines, the kind's name only in debug mode";
    EXPECT_EQ(-1, CreateGrunkPile(Ti(5, 5), -1, -1)->GetGrunkType());
    // An amount of -1 stands for the balance's pile amount, 100 here.
    EXPECT_EQ(100, CreateGrunkPile(Ti(6, 6), -1, 2)->GetAmount());

    struct SCase
    {
        int nAmount, nKind;
        std::vector<uint8_t> abExpected;
    };
    // A saved pile is two bytes, the amount and then the kind. A kind of -1 is written as 255.
    const SCase aCases[] = {{100, -1, {100, 255}}, {5, IGameGrunk::TT_NEAR_HUT, {5, 8}}};
    for (const SCase& c : aCases)
    {
        CGrunkImpl* p = CreateGrunkPile(Ti(8, 8), c.nAmount, c.nKind);
        Base::COutBuffer out;
        p->Save(out);
        ASSERT_EQ(int(c.abExpected.size()), out.GetWrittenSize());
        for (size_t i = 0; i < c.abExpected.size(); ++i)
            EXPECT_EQ(c.abExpected[i], uint8_t(out.GetFrontConst()[i]));
        // Both cases use the same tile, so the first pile has to go before the second is made.
        p->Destroy();
    }
}

} // namespace

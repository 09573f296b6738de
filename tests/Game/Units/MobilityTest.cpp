/*
 * Drives warp gates, tunnel gates and a transporter directly on a small map and reads back who is
 * linked, who is aboard and what is left after a destroy. Each test places its objects through the
 * fixture, changes them by single calls and checks the state between calls. Warp gates also sit in
 * one static list that every test here shares, so teardown has to empty it. A warp gate link is
 * set from both sides by two calls, and tile distances are read after an explicit update.
 */
#include "Game/Structures/Tunnel.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/Transporter.h"
#include "GameBase/Balance.h"
#include "MoveTestSupport.h"

#include "base/Stream.h"

using namespace Game;
using namespace MoveTest;

namespace
{

class MobilityTest : public CMoveFixture
{
protected:
    int MapSide() const override { return 40; }
    // The map objects go first, then the static gate list, and the base fixture last. A gate left
    // in the list would break the exact counts, such as the 2 gates expected at the start of the
    // next test's run.
    void TearDown() override
    {
        DestroyAllMapObjs();
        CWarpGate::ClearAllWarpGates();
        CMoveFixture::TearDown();
    }
};

// Follows one pair through unlinked, linked, avoided by one player and half destroyed. Avoiding is
// kept per player on the gate, while the link belongs to the pair.
TEST_F(MobilityTest, WarpGatesOfferUseAndAvoidOnlyWhileLinkedAndKeepEachPlayerOnce)
{
    CWarpGate* pA = CWarpGate::CreateNeutral(Ti(8, 8));
    CWarpGate* pB = CWarpGate::CreateNeutral(Ti(30, 30));
    ASSERT_EQ(2, CWarpGate::GetAllWarpGates().Count());
    EXPECT_EQ(pA, CWarpGate::GetAllWarpGates()[0]);
    // The same array is passed again after linking without being cleared. That works because the
    // unlinked gate adds nothing to it, so the later count of 2 comes from the second call alone.
    Base::TStack<COrderType> aTypes;
    pA->GetOrdersSupported(aTypes);
    EXPECT_EQ(0, aTypes.Count());
    EXPECT_EQ(Base::CString(u"This warp gate has not yet been linked."), pA->GetStatusText());
    // No link: every tile is as far from a gate as can be.
    CWarpGate::UpdateTileGateDistances();
    EXPECT_FLOAT_EQ(CWarpGate::c_fNoGateDistance, CWarpGate::GetTileGateDistance(Ti(8, 8)));
    EXPECT_FLOAT_EQ(CWarpGate::c_fNoGateDistance, CWarpGate::GetTileGateDistance(Ti(20, 3)));

    pB->SetLinkedWarpGate(pA);
    pA->SetLinkedWarpGate(pB);
    CWarpGate::UpdateTileGateDistances();
    EXPECT_FLOAT_EQ(0.0f, CWarpGate::GetTileGateDistance(Ti(8, 8)));
    // (8, 11) lies 11 - 8 = 3 tiles straight down from the first gate; the one at (30, 30) is much
    // farther off, so the nearest gate decides the value.
    EXPECT_FLOAT_EQ(3.0f, CWarpGate::GetTileGateDistance(Ti(8, 11)));
    pA->GetOrdersSupported(aTypes);
    ASSERT_EQ(2, aTypes.Count());
    EXPECT_EQ(43, int(aTypes[0]));
    EXPECT_EQ(44, int(aTypes[1]));
    EXPECT_EQ(Base::CString(u"This portal links two points on map.  Allows instant travel between these points."),
              pA->GetStatusText());

    EXPECT_TRUE(pA->IsUsedBy(m_pPlayer1));
    // Order 44 puts the player on the gate's avoiding list and order 43 takes the player off.
    // Sending 44 twice must leave one entry, or a single 43 would not be enough to undo it.
    pA->SubmitUseOrder(44, m_pPlayer1);
    pA->SubmitUseOrder(44, m_pPlayer1);
    EXPECT_EQ(1, pA->GetAvoidingPlayers().Count());
    EXPECT_FALSE(pA->IsUsedBy(m_pPlayer1));
    EXPECT_EQ(nullptr, pA->GetLinkedWarpGateFor(m_pPlayer1));
    EXPECT_EQ(pB, pA->GetLinkedWarpGateFor(m_pPlayer2));
    // Player 2 is not on the list, so this order must leave player 1's entry alone.
    pA->SubmitUseOrder(43, m_pPlayer2);
    EXPECT_EQ(1, pA->GetAvoidingPlayers().Count());
    pA->SubmitUseOrder(43, m_pPlayer1);
    EXPECT_TRUE(pA->IsUsedBy(m_pPlayer1));
    EXPECT_EQ(0, pA->GetAvoidingPlayers().Count());
    // Unknown order types change nothing.
    pA->SubmitUseOrder(12, m_pPlayer1);
    EXPECT_TRUE(pA->IsUsedBy(m_pPlayer1));

    // A destroyed gate leaves its partner in place, unlinked.
    pA->Destroy();
    EXPECT_FALSE(pB->IsLinked());
    EXPECT_EQ(1, CWarpGate::GetAllWarpGates().Count());
    EXPECT_EQ(Base::CString(u"This warp gate has not yet been linked."), pB->GetStatusText());
}

// The expected bytes are built by hand: the creation tick as a compressed integer, then the tile
// of the partner, not the gate's own tile. For the gate at (8, 8) that is (30, 30).
TEST_F(MobilityTest, AWarpGateRecordKeepsTheTickAndThePartnerTileInStreamForm)
{
    CWarpGate* pA = CWarpGate::CreateNeutral(Ti(8, 8));
    CWarpGate* pB = CWarpGate::CreateNeutral(Ti(30, 30));
    pB->SetLinkedWarpGate(pA);
    pA->SetLinkedWarpGate(pB);
    Base::CDualOutBuffer linked, single;
    pA->Save(linked);
    CWarpGate* pC = CWarpGate::CreateNeutral(Ti(20, 8));
    pC->Save(single);
    Base::CDualOutBuffer expected;
    expected.PutCompressedInt(uint32_t(pA->GetCreationTick()));
    Ti(30, 30).Save(expected);
    EXPECT_EQ(std::string(expected.GetFrontConst(), size_t(expected.GetWrittenSize())),
              std::string(linked.GetFrontConst(), size_t(linked.GetWrittenSize())));
    // Unlinked: -1 stays -1, as the single byte 255 and a 0.
    Base::CDualOutBuffer none;
    none.PutCompressedInt(uint32_t(pC->GetCreationTick()));
    STileIndex().Save(none);
    EXPECT_EQ(std::string(none.GetFrontConst(), size_t(none.GetWrittenSize())),
              std::string(single.GetFrontConst(), size_t(single.GetWrittenSize())));
}

// A 3 by 4 offset gives exactly 5, while 1 by 1 gives about 1.41 and rounds up to 2. Equal tiles
// give 0 steps, so there is no minimum of one.
TEST_F(MobilityTest, DigStepsAreTheCeilingOfTheDistance)
{
    struct SCase
    {
        int dx, dy, cSteps;
    };
    for (const SCase& c : {SCase{3, 4, 5}, SCase{1, 1, 2}, SCase{0, 7, 7}, SCase{0, 0, 0}})
        EXPECT_EQ(c.cSteps, CTunnelStubImpl::CountDigSteps(Ti(10, 10), Ti(10 + c.dx, 10 + c.dy))) << c.dx << "," << c.dy;
}

TEST_F(MobilityTest, DestroyingATunnelGateDestroysItsPartnerAndThePassengersInEntryOrder)
{
    CTunnelGateImpl* pIn = CTunnelGateImpl::Create(Ti(5, 5), nullptr);
    CTunnelGateImpl* pOut = CTunnelGateImpl::Create(Ti(25, 25), pIn);
    EXPECT_FALSE(pIn->IsLinked());
    EXPECT_EQ(pOut, pIn->GetLinkedTunnelGate());
    EXPECT_LT(pOut->GetOpeningProgress(), 1.0f);
    // Creating the second gate makes it known to the first at once, but neither counts as linked
    // until the opening time has run; one extra tick puts the check past that moment.
    Advance(g_balance.ticksTunnelTime + 1);
    EXPECT_TRUE(pIn->IsLinked());
    EXPECT_TRUE(pOut->IsLinked());

    std::vector<CUnit*> aUnits = {MakeUnit(7, 7), MakeUnit(8, 7), MakeUnit(9, 7)};
    std::vector<int> aIds;
    // Boarding in the order 2, 0, 1 differs from the order of creation, so finding unit 2 first in
    // the list shows that entry order is kept. Each unit is taken off its tile before it boards.
    for (int i : {2, 0, 1})
    {
        aUnits[size_t(i)]->SetTile(nullptr);
        pIn->OnPassenger(aUnits[size_t(i)], true);
        aIds.push_back(aUnits[size_t(i)]->GetId());
    }
    EXPECT_EQ(Base::CString(u"Tunnel Gat at (5, 5) (cUnits=3)"), pIn->GetDescription());
    ASSERT_EQ(3, pIn->GetPassengers().Count());
    EXPECT_EQ(aUnits[2], pIn->GetPassengers()[0]->CastToMapObj());
    // The id is read before the destroy, since the partner is later looked up by id instead of
    // through its pointer. The passengers are checked right away, the partner after one more tick.
    const int idOut = pOut->GetId();
    pIn->Destroy();
    for (int id : aIds)
        EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(id));
    Advance(1);
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(idOut));
}

TEST_F(MobilityTest, ATransporterStoresAUnitOnceTakesAnExactFitAndKeepsAUnitWithNowhereToGo)
{
    CUnit* pOwner = MakeUnit(20, 20);
    m_design.m_distRadius = 0.5f;
    m_design.m_fHitPoints = 100.0f;
    CUnit* pA = MakeUnit(21, 20);
    CUnit* pB = MakeUnit(22, 20);
    CUnit* pC = MakeUnit(23, 20);
    // The capacity is 1.0 and each unit takes 0.5. The counted reference keeps the transporter
    // alive for the whole test, apart from any list of cargo.
    Base::TRef<CTransporterImpl> rTransporter = new CTransporterImpl(pOwner, 1.0f);
    CTransporterImpl* pTransporter = rTransporter.Get();
    pTransporter->LoadUnit(pA, true);
    // Loading a unit that is already aboard must add neither an entry nor space, which the count
    // of 1 and the 0.5 used confirm.
    pTransporter->LoadUnit(pA, true);
    EXPECT_EQ(1, pTransporter->GetCargo().Count());
    EXPECT_FLOAT_EQ(0.5f, pTransporter->GetSpaceUsed());
    EXPECT_FALSE(pA->IsOnMap());
    EXPECT_EQ(pTransporter, pA->GetTransporterImpl());
    // 0.5 + 0.5 fills the capacity exactly: loaded; a third does not fit.
    pTransporter->LoadUnit(pB, true);
    pTransporter->LoadUnit(pC, true);
    EXPECT_EQ(2, pTransporter->GetCargo().Count());
    EXPECT_TRUE(pC->IsOnMap());
    EXPECT_TRUE(pTransporter->SupportsOrder(18));

    // Every tile within 6 of the owner taken: the unit stays aboard, a later unload puts it out.
    std::vector<CMapObj*> aBlockers;
    // The owner stands at (20, 20), so 14 to 26 covers 6 tiles to each side, 13 by 13. Tiles
    // already taken are skipped.
    for (int y = 14; y <= 26; ++y)
        for (int x = 14; x <= 26; ++x)
            if (Tile(x, y)->IsEmpty())
                aBlockers.push_back(WorldTest::MakeObj<CBlocker>(MO_WALL, Ti(x, y), m_pNeutralPlayer));
    EXPECT_FALSE(pTransporter->UnloadUnit(pA));
    EXPECT_EQ(2, pTransporter->GetCargo().Count());
    EXPECT_FALSE(pA->IsOnMap());
    // The first blocker stands at (14, 14), 6 tiles off on both axes, so the search for room has
    // to reach the corners of the square.
    aBlockers[0]->Destroy();
    EXPECT_TRUE(pTransporter->UnloadUnit(pA));
    EXPECT_TRUE(pA->IsOnMap());
    EXPECT_EQ(nullptr, pA->GetTransporterImpl());
    EXPECT_FLOAT_EQ(0.5f, pTransporter->GetSpaceUsed());

    // A carried unit that is destroyed leaves the cargo.
    pB->Destroy();
    // Order 18 goes away with the last unit aboard, while order 17 is still offered by an empty
    // transporter.
    EXPECT_EQ(0, pTransporter->GetCargo().Count());
    EXPECT_FALSE(pTransporter->SupportsOrder(18));
    EXPECT_TRUE(pTransporter->SupportsOrder(17));
    pTransporter->Destroy();
}

} // namespace

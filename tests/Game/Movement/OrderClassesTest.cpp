/*
 * Exercises orders in two settings. On a plain orderable object they are written to a dual buffer,
 * rebuilt with LoadOrder and written again, so that two saves can be compared, and they are queued
 * on dead or mismatched targets to see them dropped. On a real unit walking a small map they are
 * queued, and the game is advanced tick by tick while position, log lines and queue are checked.
 * In both, several orders that must be judged together are queued between LockOrderQueue and
 * UnlockOrderQueue, and nothing in that batch begins before the unlock.
 */
#include "Game/Movement/EnterTunnelTask.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Orderable.h"
#include "Game/Movement/Orders.h"
#include "Game/Structures/TunnelGate.h"
#include "WorldTestSupport.h"

#include "base/Stream.h"

#include <functional>
#include <string>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

// An orderable object that is no unit; it takes every plain order.
class COrderableObj : public virtual CMapObj, public COrderable
{
public:
    // True keeps the order at the head of the queue as the current one. The test on dropped orders
    // relies on this: its order of type 20 has to stay in place to be counted.
    bool BeginOrder(COrderType) override { return true; }
    void Destroy() override
    {
        CancelCurrentOrder();
        OnDestroy();
        FlagForDeletion();
    }
};

// Counts the reports instead of acting on them, so a test can tell an order dropped silently (0)
// from one dropped as a disagreement between peers (1).
class CSyncErrorSink : public ITethraGameSink
{
public:
    int m_cSyncErrors = 0;
    void OnInternalSyncError() override { ++m_cSyncErrors; }
};

// The record SaveOrders writes for one order, bytes and bits.
struct SSavedOrder
{
    std::string strBytes;
    std::vector<bool> abBits;
};

// Unpacks the record into plain values that EXPECT_EQ can compare. The buffer itself is not handed
// out, so a caller that also wants to load the record has to write it once more.
SSavedOrder Save(IOrder& order)
{
    Base::CDualOutBuffer out;
    // Type, cancelled bit, then the order's own data: LoadOrder takes the record in this sequence,
    // so each test that builds a record by hand repeats it.
    out.PutInt(int(order.GetOrderType()));
    out.GetBits().PutBit(order.IsCancelled());
    order.SaveOrderData(out);
    SSavedOrder saved;
    saved.strBytes.assign(out.GetFrontConst(), size_t(out.GetWrittenSize()));
    Base::CDualInBuffer in(out);
    // The bits travel apart from the bytes. Their number comes from the writer, and reading them
    // one by one shows a changed flag that the byte string alone would miss.
    for (int i = 0; i < out.GetBits().GetBitCount(); ++i)
        saved.abBits.push_back(in.GetBits().GetBit());
    return saved;
}

class OrderClassesTest : public CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        m_pOwner = MakeObj<COrderableObj>(MO_UNIT, Ti(5, 5), m_pPlayer1);
        m_pOwner->CreateGenericOrder();
        // The sink is a global pointer, while m_sink is a member of the test object and dies with
        // it. The old pointer is therefore kept and put back in TearDown, ahead of the base class
        // teardown.
        m_psinkOld = g_psinkTethraClient;
        g_psinkTethraClient = &m_sink;
    }
    void TearDown() override
    {
        g_psinkTethraClient = m_psinkOld;
        CWorldFixture::TearDown();
    }

    COrderableObj* m_pOwner = nullptr;
    CSyncErrorSink m_sink;
    ITethraGameSink* m_psinkOld = nullptr;
};

TEST_F(OrderClassesTest, EveryOrderClassSavesAndLoadsBackEqual)
{
    COrderable* p = m_pOwner;
    // Factories rather than finished orders, because each entry is built twice, once left alone
    // and once cancelled. Fields of one order mostly hold different values (12, -3 and a tile for
    // the yard), so a loader that mixed them up would change the second save. CPlaceSitePlanOrder
    // appears with and without its second tile.
    const std::vector<std::function<IOrder*()>> aMakers = {
        [&] { return new CMoveToOrder(p, SMoveParams(Ti(7, 3), 1.5f)); },
        [&] { return new CMoveAndEngage(p, SMoveParams(Ti(2, 9), 2.5f), false); },
        [&] { return new CHarvestGrunkOrder(p, Ti(4, 4)); },
        [&] { return new CRecruitPeopleOrder(p, Ti(6, 1)); },
        [&] { return new CUnloadOrder(p, 77, true); },
        [&] { return new CBuildYardOrder(p, 12, -3, Ti(8, 8)); },
        [&] { return new CBuildSitePlanOrder(p, 13, 250); },
        [&] { return new CPlaceSitePlanOrder(p, MO_PIPE, Ti(3, 3), Ti(9, 3), true); },
        [&] { return new CPlaceSitePlanOrder(p, MO_HUT, Ti(3, 3), STileIndex(), false); },
        [&] { return new CAttackOrder(p, 400000, false); },
        [&] { return new CFollowOrder(p, 31); },
        [&] { return new CStandGroundOrder(p); },
        [&] { return new CAttendToOrder(p, 32); },
        [&] { return new CEnterTunnelOrder(p, 33); },
        [&] { return new CDropTechOrder(p, 15000); },
        [&] { return new CDropSpecialObjOrder(p, MO_BOMB); },
    };
    for (size_t i = 0; i < aMakers.size(); ++i)
    {
        for (bool bCancelled : {false, true})
        {
            IOrder* pOrder = aMakers[i]();
            if (bCancelled)
                pOrder->CancelOnce(nullptr);
            const SSavedOrder saved = Save(*pOrder);

            Base::CDualOutBuffer out;
            out.PutInt(int(pOrder->GetOrderType()));
            out.GetBits().PutBit(pOrder->IsCancelled());
            pOrder->SaveOrderData(out);
            Base::CDualInBuffer in(out);
            IOrder* pLoaded = LoadOrder(m_pOwner, in);
            ASSERT_NE(nullptr, pLoaded) << i;
            // LoadOrder returns the base class pointer; typeid on the dereferenced object compares
            // the real classes, which equal bytes alone would not prove.
            EXPECT_EQ(typeid(*pOrder), typeid(*pLoaded)) << i;
            EXPECT_EQ(bCancelled, pLoaded->IsCancelled()) << i;
            const SSavedOrder reloaded = Save(*pLoaded);
            EXPECT_EQ(saved.strBytes, reloaded.strBytes) << i;
            EXPECT_EQ(saved.abBits, reloaded.abBits) << i;
            // The loader read the record to its end and no further.
            EXPECT_EQ(0, in.GetUChar()) << i;
            pOrder->FlagForDeletion();
            pLoaded->FlagForDeletion();
        }
    }
}

TEST_F(OrderClassesTest, FlagsThatAreNotSavedLoadFalse)
{
    // Writes the record, gives up the source order and returns the loaded one, which the caller
    // must flag for deletion. The cancelled bit is written as a plain false, since these orders
    // are never cancelled.
    const auto RoundTrip = [&](IOrder* pOrder)
    {
        Base::CDualOutBuffer out;
        out.PutInt(int(pOrder->GetOrderType()));
        out.GetBits().PutBit(false);
        pOrder->SaveOrderData(out);
        pOrder->FlagForDeletion();
        Base::CDualInBuffer in(out);
        return LoadOrder(m_pOwner, in);
    };
    // Built with the last argument true, which has to come back false, while destination and
    // spread must survive. The cast gives null for another class, so the assert below it also
    // checks the type.
    auto* pEngage = dynamic_cast<CMoveAndEngage*>(
        RoundTrip(new CMoveAndEngage(m_pOwner, SMoveParams(Ti(3, 3), 1.0f), true)));
    ASSERT_NE(nullptr, pEngage);
    EXPECT_FALSE(pEngage->AttacksUnseen());
    EXPECT_EQ(Ti(3, 3), pEngage->GetMoveParams().tiDest);
    EXPECT_EQ(1.0f, pEngage->GetMoveParams().fSpread);
    auto* pAttack = dynamic_cast<CAttackOrder*>(RoundTrip(new CAttackOrder(m_pOwner, 9, true)));
    ASSERT_NE(nullptr, pAttack);
    EXPECT_FALSE(pAttack->AttacksUnseen());
    EXPECT_EQ(9, pAttack->GetTargetId());
    pEngage->FlagForDeletion();
    pAttack->FlagForDeletion();
}

// Saved orders come from files: missing fields read as 0, tiles off the map and types out of
// range load as none.
TEST_F(OrderClassesTest, ShortOrCorruptRecordsLoadSafeValues)
{
    struct SCase
    {
        // The first number of aIn is the order type and the rest are its data. aSavedBack holds
        // data only, because SaveOrderData does not write the type.
        const char* pszName;
        std::vector<int> aIn;
        std::vector<int> aSavedBack;
    };
    // The yard record carries just the 5, so its two missing numbers read as 0 and 5, 0, 0 is
    // saved back. In the site plan, type 500 becomes 0, tile 3 is kept and tile 99999 becomes -1,
    // the same value that 1024 and -5 turn into for the harvest order.
    const std::vector<SCase> aCases = {
        {"yard id only", {OT_BUILD_YARD, 5}, {5, 0, 0}},
        {"harvest off the map", {OT_HARVEST, 32 * 32}, {-1}},
        {"harvest below the map", {OT_HARVEST, -5}, {-1}},
        {"site plan of no type", {OT_PLACE_SITE_PLAN, 500, 3, 99999}, {0, 3, -1}},
    };
    for (const SCase& c : aCases)
    {
        Base::CDualOutBuffer out;
        out.PutInt(c.aIn[0]);
        out.GetBits().PutBit(false);
        // Starts at 1 because entry 0 already went out as the type, ahead of the cancelled bit.
        for (size_t i = 1; i < c.aIn.size(); ++i)
            out.PutInt(c.aIn[i]);
        Base::CDualInBuffer in(out);
        IOrder* pOrder = LoadOrder(m_pOwner, in);
        ASSERT_NE(nullptr, pOrder) << c.pszName;
        Base::CDualOutBuffer again;
        pOrder->SaveOrderData(again);
        Base::CDualInBuffer check(again);
        for (int nExpected : c.aSavedBack)
            EXPECT_EQ(nExpected, check.GetInt()) << c.pszName;
        pOrder->FlagForDeletion();
    }
}

// Orders whose target is gone or of the wrong kind are dropped when they come up; a wrong kind
// means the peers disagree, which the multiplayer sink hears of.
TEST_F(OrderClassesTest, OrdersOnMissingOrWrongTargetsAreDropped)
{
    CTestObj* pWall = MakeObj<CTestObj>(MO_WALL, Ti(9, 9), m_pPlayer2);
    CTestObj* pDead = MakeObj<CTestObj>(MO_UNIT, Ti(9, 8), m_pPlayer2);
    // Taken before Destroy, so that the orders below carry the number of an object that did exist
    // and is now gone.
    const int idDead = pDead->GetId();
    pDead->Destroy();
    struct SCase
    {
        const char* pszName;
        std::function<IOrder*()> make;
        int cSyncErrors;
    };
    // A target that is gone is normal in play and reports nothing; a live wall where a unit or a
    // gate is needed counts as one sync error. The last case fails on the owner instead of the
    // target: it is no unit that could harvest.
    const std::vector<SCase> aCases = {
        {"follow a dead leader", [&] { return new CFollowOrder(m_pOwner, idDead); }, 0},
        {"follow a wall", [&] { return new CFollowOrder(m_pOwner, pWall->GetId()); }, 1},
        {"tunnel through a dead gate", [&] { return new CEnterTunnelOrder(m_pOwner, idDead); }, 0},
        {"tunnel through a wall", [&] { return new CEnterTunnelOrder(m_pOwner, pWall->GetId()); }, 1},
        {"attack a dead target", [&] { return new CAttackOrder(m_pOwner, idDead, false); }, 0},
        {"service a dead target", [&] { return new CAttendToOrder(m_pOwner, idDead); }, 0},
        {"harvest without a peon", [&] { return new CHarvestGrunkOrder(m_pOwner, Ti(2, 2)); }, 0},
    };
    for (const SCase& c : aCases)
    {
        m_sink.m_cSyncErrors = 0;
        m_asserts.Clear();
        // With the queue locked, both orders are waiting before the first is tried, so its refusal
        // has a successor to pass on to. The true on the first replaces the type 20 order left by
        // the previous case, the false appends; without the replacement the count below would grow
        // with each case.
        m_pOwner->LockOrderQueue();
        m_pOwner->QueueOrder(c.make(), true);
        m_pOwner->QueueOrder(new CGenericOrder(m_pOwner, COrderType(20)), false);
        m_pOwner->UnlockOrderQueue();
        // The refused order went at once and the one behind it began in the same call.
        EXPECT_EQ(20, int(m_pOwner->GetCurrentOrderType())) << c.pszName;
        EXPECT_EQ(1, m_pOwner->GetOrders().Count()) << c.pszName;
        EXPECT_EQ(c.cSyncErrors, m_sink.m_cSyncErrors) << c.pszName;
    }
}

} // namespace

#include "MoveTestSupport.h"

namespace
{

// A tunnel gate that only keeps its passengers and its partner.
class CTestGate : public CTestObj, public IGameTunnelGate
{
public:
    // Set by the tests on each gate separately; nothing here keeps the two sides in step or clears
    // the pointer when the partner is destroyed.
    IGameTunnelGate* m_pLinked = nullptr;
    std::vector<IGameMapObj*> m_aPassengers;

    IGameTunnelGate* CastToGameTunnelGate() override { return this; }
    const IGameTunnelGate* CastToGameTunnelGate() const override { return this; }
    // Leaving removes each entry of that unit, so an empty list means that nobody is inside.
    void OnPassenger(IGameMapObj* pUnit, bool bEnter) override
    {
        if (bEnter)
            m_aPassengers.push_back(pUnit);
        else
            std::erase(m_aPassengers, pUnit);
    }
    IGameTunnelGate* GetLinkedTunnelGate() const override { return m_pLinked; }
    bool IsLinked() const override { return m_pLinked != nullptr; }
    int GetOpeningTick() const override { return -1; }
    float GetOpeningProgress() const override { return 1.0f; }
};

class UnitOrderTest : public MoveTest::CMoveFixture
{
protected:
    // Has to hold the farthest tile used below, (30, 30), as well as both gates.
    int MapSide() const override { return 40; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        m_pUnit = MakeUnit(5, 5);
        m_pGateIn = MakeObj<CTestGate>(MO_TUNNEL_ENTRANCE, Ti(12, 5), m_pPlayer1);
        m_pGateOut = MakeObj<CTestGate>(MO_TUNNEL_EXIT, Ti(28, 20), m_pPlayer1);
    }
    // Links both directions. The gates start out unlinked, which the test of the aborted walk
    // depends on.
    void Link()
    {
        m_pGateIn->m_pLinked = m_pGateOut;
        m_pGateOut->m_pLinked = m_pGateIn;
    }
    void OrderTunnel() { m_pUnit->QueueOrder(new CEnterTunnelOrder(m_pUnit, m_pGateIn->GetId()), true); }
    // Ticks until the unit has left the map, or -1.
    int RunUntilOffMap(int cMaxTicks)
    {
        // The map is checked after each tick and the count starts at 0, so a unit gone after the
        // first tick gives 0. Callers therefore test for at least 0, not for more than 0.
        for (int t = 0; t < cMaxTicks; ++t)
        {
            Advance(1);
            if (!m_pUnit->IsOnMap())
                return t;
        }
        return -1;
    }
    // Measured between whole tiles and left squared, so limits must be squared too: a straight
    // neighbour gives 1, a diagonal one 2.
    static float TileDistSquared(const CMapObj* a, const CMapObj* b)
    {
        return STilePos::DistSquared(a->GetTilePos(), b->GetTilePos());
    }

    CUnit* m_pUnit = nullptr;
    CTestGate* m_pGateIn = nullptr;
    CTestGate* m_pGateOut = nullptr;
};

TEST_F(UnitOrderTest, WalkToAnUnlinkedGateAbortsAtTheGate)
{
    OrderTunnel();
    EXPECT_EQ(OT_ENTER_TUNNEL, int(m_pUnit->GetCurrentOrderType()));
    RunUntilIdle({m_pUnit}, 3000);
    EXPECT_TRUE(SawLine(u"ABORT: !pTunnel->IsLinked()\n"));
    // 1.5 admits the gate's own tile and its four straight neighbours, but not a diagonal one,
    // which is at 2.
    EXPECT_LE(TileDistSquared(m_pUnit, m_pGateIn), 1.5f);
    EXPECT_TRUE(m_pUnit->IsOnMap());
    EXPECT_TRUE(m_pGateIn->m_aPassengers.empty());
    // The order is done: it leaves the queue.
    CWorker::ProcessIdleWorkers();
    EXPECT_TRUE(m_pUnit->GetOrders().IsEmpty());
}

TEST_F(UnitOrderTest, UnitTravelsToTheLinkedGateAndWalksAwayFromIt)
{
    Link();
    OrderTunnel();
    ASSERT_GE(RunUntilOffMap(3000), 0);
    EXPECT_EQ(std::vector<IGameMapObj*>{m_pUnit}, m_pGateIn->m_aPassengers);
    // Off the map for the distance between the gates over the top speed of 0.03 tiles a tick.
    const int ticksTravel = Base::RoundToInt(m_pGateIn->GetPos().Dist(m_pGateOut->GetPos()) / 0.03f);
    int cOffMap = 0;
    while (!m_pUnit->IsOnMap() && cOffMap < 5000)
    {
        Advance(1);
        ++cOffMap;
    }
    // The gates lie 16 tiles apart in x and 15 in y, about 21.93 tiles, which makes roughly 731
    // ticks. Counting begins right after the tick in which the unit vanished, hence the tolerance
    // of one.
    EXPECT_NEAR(ticksTravel, cOffMap, 1);
    EXPECT_TRUE(m_pGateIn->m_aPassengers.empty());
    EXPECT_EQ(m_pGateOut->GetTileIndex(), m_pUnit->GetTileIndex());
    RunUntilIdle({m_pUnit}, 3000);
    // Six tiles off in some direction, done within three tiles of that point.
    const float fDist = std::sqrt(TileDistSquared(m_pUnit, m_pGateOut));
    // Six tiles give or take three would be 3 to 9; the limits are a little wider because the
    // distance is taken between whole tiles.
    EXPECT_GE(fDist, 2.0f);
    EXPECT_LE(fDist, 9.5f);
}

TEST_F(UnitOrderTest, UnitInterruptedInsideTheTunnelComesBackBesideItsGate)
{
    Link();
    OrderTunnel();
    ASSERT_GE(RunUntilOffMap(3000), 0);
    // A new move clears the unit's tasks, which interrupts the walk through the tunnel.
    m_pUnit->QueueOrder(new CMoveToOrder(m_pUnit, SMoveParams(Ti(5, 12), 0.0f)), true);
    // No tick has passed since the move was queued: putting the unit back on the map and off the
    // gate's list happens inside QueueOrder.
    EXPECT_TRUE(m_pUnit->IsOnMap());
    EXPECT_TRUE(m_pGateIn->m_aPassengers.empty());
    // Back at the gate it went in by (this gate blocks nobody, so on its very tile), not out.
    EXPECT_LE(TileDistSquared(m_pUnit, m_pGateIn), 2.0f);
    EXPECT_EQ(OT_MOVE, int(m_pUnit->GetCurrentOrderType()));
}

TEST_F(UnitOrderTest, HoldPositionStopsTheUnitAndTheNextOrderBeginsAtOnce)
{
    m_pUnit->MoveToPos(SMoveParams(Ti(30, 30), 0.0f), true);
    Advance(20);
    // The hold order finishes as soon as it begins, so after the unlock the move is already
    // current and the only one left. Its true also ends the walk to (30, 30) started above.
    m_pUnit->LockOrderQueue();
    m_pUnit->QueueOrder(new CStandGroundOrder(m_pUnit), true);
    m_pUnit->QueueOrder(new CMoveToOrder(m_pUnit, SMoveParams(Ti(5, 12), 0.0f)), false);
    m_pUnit->UnlockOrderQueue();
    EXPECT_EQ(OT_MOVE, int(m_pUnit->GetCurrentOrderType()));
    EXPECT_EQ(1, m_pUnit->GetOrders().Count());
    RunUntilIdle({m_pUnit}, 3000);
    EXPECT_EQ(Ti(5, 12), m_pUnit->GetTileIndex());
}

} // namespace

namespace
{

TEST_F(UnitOrderTest, FollowerWalksAfterItsLeaderUntilAnotherOrderComes)
{
    CUnit* pLeader = MakeUnit(25, 5);
    m_pUnit->QueueOrder(new CFollowOrder(m_pUnit, pLeader->GetId()), true);
    ASSERT_EQ(OT_FOLLOW, int(m_pUnit->GetCurrentOrderType()));
    // The leader is recorded as a move engine, not as a unit, so the comparison goes through the
    // propeller.
    EXPECT_EQ(pLeader->GetPropeller()->AsMoveEngine(), m_pUnit->GetLeader());
    RunUntilIdle({m_pUnit}, 3000);
    EXPECT_LE(TileDistSquared(m_pUnit, pLeader), 2.5f * 2.5f);

    m_pUnit->QueueOrder(new CMoveToOrder(m_pUnit, SMoveParams(Ti(5, 12), 0.0f)), true);
    // Replacing the follow order clears the leader at once, without a tick in between.
    EXPECT_EQ(nullptr, m_pUnit->GetLeader());
    EXPECT_EQ(OT_MOVE, int(m_pUnit->GetCurrentOrderType()));

    // Nobody follows itself.
    m_pUnit->QueueOrder(new CFollowOrder(m_pUnit, m_pUnit->GetId()), true);
    // The order names the unit's own number and is queued like the others, yet no leader may be
    // set from it.
    EXPECT_EQ(nullptr, m_pUnit->GetLeader());
}

} // namespace

namespace
{

TEST_F(UnitOrderTest, UnarmedMoveAndEngageHeadsForItsTileUnlessItsObjectIsGone)
{
    CTestObj* pTarget = MakeObj<CTestObj>(MO_WALL, Ti(20, 5), m_pPlayer2);
    m_pUnit->QueueOrder(new CMoveAndEngage(m_pUnit, SMoveParams(pTarget, 0.0f, false), false), true);
    EXPECT_EQ(OT_MOVE_AND_ENGAGE, int(m_pUnit->GetCurrentOrderType()));
    RunUntilIdle({m_pUnit}, 3000);
    EXPECT_LE(TileDistSquared(m_pUnit, pTarget), 2.5f * 2.5f);

    pTarget->Destroy();
    // All three are queued before one begins, so the unlock has to pass over two orders in a row,
    // the engage order for its missing object and the hold order because it is done at once.
    m_pUnit->LockOrderQueue();
    m_pUnit->QueueOrder(new CMoveAndEngage(m_pUnit, SMoveParams(pTarget, 0.0f, false), false), true);
    m_pUnit->QueueOrder(new CStandGroundOrder(m_pUnit), false);
    m_pUnit->QueueOrder(new CMoveToOrder(m_pUnit, SMoveParams(Ti(5, 12), 0.0f)), false);
    m_pUnit->UnlockOrderQueue();
    // The engage order and the hold order both went at once; the move behind them runs.
    EXPECT_EQ(OT_MOVE, int(m_pUnit->GetCurrentOrderType()));
    EXPECT_EQ(1, m_pUnit->GetOrders().Count());
}

} // namespace

namespace
{

TEST_F(UnitOrderTest, UnitInsideATunnelWhoseEntryGateGoesStillComesOutAtTheOther)
{
    Link();
    OrderTunnel();
    ASSERT_GE(RunUntilOffMap(3000), 0);
    m_pGateIn->Destroy();
    // The gate's link is a bare pointer, so the test cuts it by hand; otherwise the exit would
    // still point to the destroyed entrance. The fixture's own pointer is cleared for the same
    // reason.
    m_pGateOut->m_pLinked = nullptr;
    m_pGateIn = nullptr;
    // The trip takes about 731 ticks, so 3000 leaves ample room and still ends the loop if the
    // unit never appears.
    for (int t = 0; t < 3000 && !m_pUnit->IsOnMap(); ++t)
        Advance(1);
    EXPECT_EQ(m_pGateOut->GetTileIndex(), m_pUnit->GetTileIndex());
    // The vanished entrance does raise an assert naming pTunnel. It is expected here, and the unit
    // must come out in spite of it.
    EXPECT_TRUE(m_asserts.Saw("pTunnel"));
}

} // namespace

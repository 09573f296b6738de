/*
 * Checks a unit's order queue: how orders join it, replace it, run and are cancelled when the unit
 * is destroyed. The running order stands at index 0 and waiting ones follow, so the tests give
 * orders through the unit's own calls and read back the count, the current type and the order at
 * index 1. The last test covers the neutral slave, a unit kept off the map that path finding uses
 * when no mover is given.
 */
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/Orders.h"
#include "Game/Movement/Teleporter.h"
#include "GameBase/UnitType.h"
#include "MoveTestSupport.h"

#include <functional>

using namespace Game;
using namespace MoveTest;

namespace
{

class UnitTest : public CMoveFixture
{
protected:
    int MapSide() const override { return 40; }

    // Advances until the unit has no orders left; the worker reports its idle state a tick late.
    void RunUntilOrdersDone(CUnit* pUnit, int cMaxTicks)
    {
        // The tick limit ends the loop for a unit that never finishes; the caller then sees the
        // orders still left.
        for (int t = 0; t < cMaxTicks && pUnit->GetOrders().Count() > 0; ++t)
            Advance(1);
    }
};

TEST_F(UnitTest, ANewUnitHasTheNoOrderAndItsMovesWalkItInTurn)
{
    CUnit* pUnit = MakeUnit(5, 5);
    // An idle unit still has a current order, of type -1, although its queue counts 0.
    ASSERT_NE(nullptr, pUnit->GetCurrentOrder());
    EXPECT_EQ(-1, int(pUnit->GetCurrentOrderType()));

    pUnit->OrderMoveTo(SMoveParams(Ti(15, 5), 0.0f), true);
    // A Move behind the running Move is a waypoint of the same walk.
    pUnit->OrderMoveTo(SMoveParams(Ti(15, 15), 0.0f), false);
    EXPECT_EQ(OT_MOVE, int(pUnit->GetCurrentOrderType()));
    ASSERT_EQ(1, pUnit->GetOrders().Count());

    RunUntilOrdersDone(pUnit, 3000);
    // The walk ends at the waypoint, not at the first target (15, 5), which shows that the second
    // Move was kept.
    EXPECT_EQ(Ti(15, 15).i, pUnit->GetTileIndex().i);
    EXPECT_EQ(0, pUnit->GetOrders().Count());
}

TEST_F(UnitTest, EachOrderCallQueuesItsOrderBehindTheRunningOne)
{
    CUnit* pUnit = MakeUnit(5, 5);
    CUnit* pOther = MakeUnit(20, 20);
    struct SCase
    {
        const char* pszName;
        std::function<void()> order;
        int nExpectedType;
    };
    const SCase aCases[] = {
        {"move and engage", [&] { pUnit->OrderMoveAndEngage(SMoveParams(Ti(8, 8), 0.0f), false); },
         OT_MOVE_AND_ENGAGE},
        {"follow", [&] { pUnit->OrderFollow(pOther->GetId(), false); }, OT_FOLLOW},
        {"attend to", [&] { pUnit->OrderAttendTo(pOther->GetId(), false); }, OT_SERVICE},
        {"enter tunnel", [&] { pUnit->OrderEnterTunnel(pOther->GetId(), false); }, OT_ENTER_TUNNEL},
        {"exit transport", [&] { pUnit->OrderExitTransport(pOther, false); }, 16},
        {"drop tech", [&] { pUnit->OrderDropTech(3, false); }, OT_DROP_TECH},
        {"drop special", [&] { pUnit->OrderDropSpecialObj(6, false); }, OT_DROP_SPECIAL_OBJ},
        // An unarmed unit moves and engages towards the target.
        {"attack", [&] { pUnit->Attack(pOther->GetId(), false); }, OT_MOVE_AND_ENGAGE},
    };
    for (const SCase& c : aCases)
    {
        // The replacing Move clears what the case before left queued, so each case starts from a
        // count of 1. No tick passes in this loop, so the Move is still running when the case's
        // order arrives.
        pUnit->OrderMoveTo(SMoveParams(Ti(30, 5), 0.0f), true);
        c.order();
        ASSERT_EQ(2, pUnit->GetOrders().Count()) << c.pszName;
        EXPECT_EQ(OT_MOVE, int(pUnit->GetCurrentOrderType())) << c.pszName;
        EXPECT_EQ(c.nExpectedType, int(pUnit->GetOrders()[1]->GetOrderType())) << c.pszName;
    }

    // A replacing order clears the queue and begins at once.
    pUnit->OrderFollow(pOther->GetId(), true);
    EXPECT_EQ(1, pUnit->GetOrders().Count());
    EXPECT_EQ(OT_FOLLOW, int(pUnit->GetCurrentOrderType()));
    // The leader is set although no tick has passed, so the order began within the call itself.
    EXPECT_EQ(pOther->GetPropeller()->AsMoveEngine(), pUnit->GetLeader());

    // Attacking an unknown object queues nothing.
    pUnit->Attack(-12345, false);
    EXPECT_EQ(1, pUnit->GetOrders().Count());
}

TEST_F(UnitTest, DestroyCancelsTheCurrentAndTheQueuedOrders)
{
    CUnit* pUnit = MakeUnit(5, 5);
    CUnit* pLeader = MakeUnit(20, 5);
    pUnit->OrderFollow(pLeader->GetId(), true);
    pUnit->OrderMoveTo(SMoveParams(Ti(8, 8), 0.0f), false);
    // Both pointers are taken before Destroy, since the unit gives up its orders there and they
    // could not be reached through it afterwards.
    IOrder* pCurrent = pUnit->GetCurrentOrder();
    IOrder* pQueued = pUnit->GetOrders()[1];

    pUnit->Destroy();
    // A destroyed unit has no current order at all, unlike an idle one, which has the order of
    // type -1.
    EXPECT_EQ(nullptr, pUnit->GetCurrentOrder());
    EXPECT_TRUE(pCurrent->IsCancelled());
    EXPECT_TRUE(pCurrent->IsFlaggedForDeletion());
    EXPECT_TRUE(pQueued->IsFlaggedForDeletion());
    EXPECT_EQ(0, pUnit->GetOrders().Count());
    // Flagged objects stay readable until the garbage is flushed, so this must come after the last
    // look at the two orders.
    CGameObj::FlushGarbage();
}

TEST_F(UnitTest, TheNeutralSlaveIsMadeOffTheMapAndStandsInForAMissingMover)
{
    CDesign* pOldThrall = g_pdesignThrall;
    // The slave is made from this global design, so the fixture's design stands in for the call
    // and the old pointer is put back right after it.
    g_pdesignThrall = &m_design;
    CUnit::CreateNeutralUnits();
    g_pdesignThrall = pOldThrall;
    CUnit* pSlave = CUnit::GetNeutralSlave();
    ASSERT_NE(nullptr, pSlave);
    EXPECT_EQ(static_cast<IGamePlayer*>(m_pNeutralPlayer), pSlave->GetGamePlayer());
    EXPECT_EQ(nullptr, pSlave->GetTile());

    SGamePathingParams gp;
    gp.tiStart = Ti(5, 5);
    // No mover was set in gp, and this call is what fills in the slave.
    gp.InitPrivateVars();
    EXPECT_EQ(pSlave, gp.pMoverUnit);

    // A second call keeps the one slave; game destruction destroys it and empties the slot.
    CUnit::CreateNeutralUnits();
    EXPECT_EQ(pSlave, CUnit::GetNeutralSlave());
    CMoveEngine::OnGameDestroyed(false);
    EXPECT_EQ(nullptr, CUnit::GetNeutralSlave());
    // The slot is already empty, but the slave is only flagged, so the pointer can still be read.
    EXPECT_TRUE(pSlave->IsFlaggedForDeletion());
}

} // namespace

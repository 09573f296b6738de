// A unit's behaviour between birth and death: stopping and moving, altitude, fleeing, the
// supported orders and their validity, the status effects with the freeze task, and the texts.
#include "Game/GameSinks.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/Units/FreezeTask.h"
#include "GameBase/Balance.h"
#include "GameBase/Requirements.h"
#include "GameBase/TimeLine.h"
#include "ArmedTestSupport.h"
#include "Game/Combat/Launcher.h"
#include "Game/World/Marker.h"
#include "GameBase/UnitType.h"
#include "MoveTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

using namespace Game;
using namespace MoveTest;

namespace
{

// A task that waits and refuses every interrupt that is not forced.
class CStubbornTask : public ITask
{
public:
    // It poses as a plain delay task. SaveTask writes nothing, which is enough here because the
    // tests that use it do not save the worker holding it.
    CStubbornTask() : ITask(TK_DELAY) {}
    // The wait must outlast the few ticks the stubborn-task test runs. If the task ended on its
    // own, the halt behind it would begin and the test would prove nothing.
    int OnBegin() override { return 1000; }
    bool OnInterrupt(int, bool bForce) override { return bForce; }
    void SaveTask(Base::CDualOutBuffer&) override {}
};

// A unit whose damage multipliers and resistance levels a test sets.
class CArmouredUnit : public CUnit
{
public:
    // Indexed by damage class: 0 is pierce, 1 is concussive and 2 is flame, as the armour line
    // test reads them. The getters below index straight into the arrays, so a class must lie in
    // 0..2. The defaults stand for a unit with no armour: full damage, no resistance.
    float afMultiplier[3] = {1.0f, 1.0f, 1.0f};
    float afLevel[3] = {0.0f, 0.0f, 0.0f};
    // The multiplier is the share of damage that gets through, so 0.8 shows up as a 20% reduction.
    // The player and the third argument are ignored, which keeps the answer entirely in the test's
    // hands.
    float GetDamageMultiplier(IGamePlayer*, int nClass, float) const override { return afMultiplier[nClass]; }
    float GetBaseResistance(int nClass) const override { return afLevel[nClass]; }
};

// Fixture for the unit tests. Balance values and unit hooks are globals shared by the whole
// process, so it copies those the tests change often and puts them back afterwards. Two others,
// the levitation duration table and the unit requirements, are not covered; a test that changes
// them has to restore them itself.
class UnitBehaviourTest : public CMoveFixture
{
protected:
    // Border tests depend on this side: a unit at 55 is near the far edge, and the walking friend
    // in the Ouch test needs column 60 to exist.
    int MapSide() const override { return 64; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        CUnit::InitUnitModule();
        // These copies are taken after the base set-up and InitUnitModule, so TearDown goes back
        // to the state those two leave behind. A new balance value changed by a test needs a line
        // here, a line in TearDown and a field in m_balanceSaved.
        m_balanceSaved.fPassiveHealInitial = g_balance.fPassiveHealInitial;
        m_balanceSaved.fPassiveHealDecay = g_balance.fPassiveHealDecay;
        m_balanceSaved.ticksLevitationCooldown = g_balance.ticksLevitationCooldown;
        m_hooksSaved = CUnit::Hooks();
    }

    void TearDown() override
    {
        g_balance.fPassiveHealInitial = m_balanceSaved.fPassiveHealInitial;
        g_balance.fPassiveHealDecay = m_balanceSaved.fPassiveHealDecay;
        g_balance.ticksLevitationCooldown = m_balanceSaved.ticksLevitationCooldown;
        // Tests install lambdas that rely on their own static data and players. Putting the old
        // hooks back before the base tear-down keeps those lambdas from being called while the
        // rest of the game is taken apart.
        CUnit::Hooks() = m_hooksSaved;
        g_pInteractivePlayer = nullptr;
        // Armed units leave scans queued: the queues hold them until the game would end.
        CAttacker::OnGameDestroyed();
        CMoveFixture::TearDown();
    }

    // Ticks until the worker's next trigger, or -1 if it has none. While a freeze runs, this is
    // the time the freeze has left, which is how the freeze tests measure it.
    static int TicksLeft(const CUnit* pUnit)
    {
        int tick = 0;
        return pUnit->GetWorker().GetTriggerTime(&tick) ? tick - ITimeLine::Now() : -1;
    }

    // Builds the unit by hand, since CUnit::Create has no way to yield the test's subclass. The
    // two steps must stay in this order and share one params object, which must hold the design
    // before InitUnit reads it.
    CArmouredUnit* MakeArmoured(int x, int y)
    {
        SCreateParams params(MO_UNIT, Ti(x, y), nullptr);
        params.pDesign = &m_design;
        CArmouredUnit* pUnit = new CArmouredUnit();
        pUnit->InitUnit(params);
        pUnit->OnFinishMapObjInit(SFinishInitParams{&params, false});
        return pUnit;
    }

    struct
    {
        float fPassiveHealInitial = 0.0f;
        float fPassiveHealDecay = 0.0f;
        int ticksLevitationCooldown = 0;
    } m_balanceSaved;
    SUnitHooks m_hooksSaved;
};

// Counts the messages the front end shows above map objects.
class CMessageSink : public IGFXGameSink
{
public:
    // The exchange installs this sink and keeps the previous one in a single step; the destructor
    // reinstates it. Sinks must therefore end in the reverse order of their creation, which a
    // local variable in a block guarantees.
    CMessageSink() : m_pOld(std::exchange(g_psinkGFX, this)) {}
    ~CMessageSink() { g_psinkGFX = m_pOld; }
    void ShowMapObjMessage(const IGameMapObj*, const Base::CString& str) override
    {
        m_aMessages.emplace_back(str.c_str());
    }
    // Compares whole texts, so a message that merely contains the text is not counted, while
    // repeats of the same message each count.
    int Count(const std::u16string& str) const { return int(std::count(m_aMessages.begin(), m_aMessages.end(), str)); }

private:
    IGFXGameSink* m_pOld;
    std::vector<std::u16string> m_aMessages;
};

// A weapon design for m_design: a cannon (a launcher) of the range with the reload.
void ArmDesign(CDesign& design, U_TYPE utype, float fRange, int ticksReload)
{
    // Changes the design it is given, so it has to run before the unit is made from that design.
    // The unit type is set too, because the tests that call it depend on how the type affects
    // messages and cooldowns.
    CWeaponDesign weapon;
    ArmedTest::MakeWeaponDesign(weapon, W_CANNON, fRange, 10.0f, ticksReload);
    design.m_utype = utype;
    design.SetWeaponDesign(weapon);
}

// ---- movement ----

TEST_F(UnitBehaviourTest, AStoppedUnitIgnoresMovesUntilAnOrderBegins)
{
    CUnit* pUnit = MakeUnit(10, 10);
    pUnit->StopMoving();
    EXPECT_TRUE(pUnit->IsStopped());
    // MoveToPos reports no result here, so its refusal shows only in the tile check after 200
    // ticks. The other two requests tell at once: MoveNow with false, InsertMove with the index
    // -1.
    pUnit->MoveToPos(SMoveParams(Ti(20, 10), 0.0f), true);
    EXPECT_FALSE(pUnit->MoveNow(SMoveParams(Ti(20, 10), 0.0f), false));
    EXPECT_EQ(-1, pUnit->InsertMove(0, SMoveParams(Ti(20, 10), 0.0f), false));
    Advance(200);
    EXPECT_EQ(Ti(10, 10).i, pUnit->GetTileIndex().i);

    // Force lifts the stop for one request; the order that begins lifts it for good.
    EXPECT_TRUE(pUnit->MayMove(true));
    pUnit->OrderMoveTo(SMoveParams(Ti(20, 10), 0.0f), true);
    EXPECT_FALSE(pUnit->IsStopped());
    // Polls tick by tick instead of assuming a travel time. The 3000 ticks are just a limit that
    // keeps a unit that does not arrive from hanging the test; the check below then fails.
    for (int t = 0; t < 3000 && pUnit->GetTileIndex().i != Ti(20, 10).i; ++t)
        Advance(1);
    EXPECT_EQ(Ti(20, 10).i, pUnit->GetTileIndex().i);
}

TEST_F(UnitBehaviourTest, AMoveBehindAHeadMoveIsAWaypointAndNotASecondOrder)
{
    CUnit* pUnit = MakeUnit(5, 5);
    pUnit->OrderMoveTo(SMoveParams(Ti(15, 5), 0.0f), true);
    // The false queues this move behind the first instead of replacing it. The worker then has two
    // move tasks but still one order, and the destination asked for is the first leg (15, 5), not
    // the final (15, 15).
    pUnit->OrderMoveTo(SMoveParams(Ti(15, 15), 0.0f), false);
    EXPECT_EQ(1, pUnit->GetOrders().Count());
    EXPECT_EQ(2, pUnit->GetWorker().GetTasks().Count());
    EXPECT_EQ(Ti(15, 5).i, pUnit->GetDestinationTile(true, false).i);
}

TEST_F(UnitBehaviourTest, AFleeingUnitDoesNotFleeAgainUntilAnotherOrderBegins)
{
    CUnit* pUnit = MakeUnit(30, 30);
    pUnit->SetFleePoint(Ti(5, 5));
    pUnit->FleeToFleePoint();
    EXPECT_TRUE(pUnit->IsFleeing());
    const int cTasks = pUnit->GetWorker().GetTasks().Count();
    // Emptying the worker by force removes the flight's tasks but not the fleeing state. A second
    // flight would have to add a task, so a count of 0 afterwards shows that the state alone
    // turned it down. The earlier count is kept just for the failure message.
    pUnit->GetWorker().ClearTasks(true);
    pUnit->FleeToFleePoint();
    EXPECT_EQ(0, pUnit->GetWorker().GetTasks().Count()) << cTasks;

    // Set Flee Point leaves the flight alone; any other order ends it.
    pUnit->SubmitOrderWithPos(COrderType(48), Ti(6, 6), true);
    EXPECT_TRUE(pUnit->IsFleeing());
    // The move order clears the fleeing state, so the next call to FleeToFleePoint is accepted
    // again and gives the worker something to do.
    pUnit->OrderMoveTo(SMoveParams(Ti(31, 31), 0.0f), true);
    EXPECT_FALSE(pUnit->IsFleeing());
    pUnit->FleeToFleePoint();
    EXPECT_TRUE(pUnit->IsFleeing());
    EXPECT_GT(pUnit->GetWorker().GetTasks().Count(), 0);
}

TEST_F(UnitBehaviourTest, FleeFromNeverLeavesTheMap)
{
    struct SCase
    {
        int x, y;
        float fThreatX, fThreatY;
        bool bDanger;
    };
    // Threats that push each unit against a border; with and without the danger samples.
    const SCase aCases[] = {
        {8, 8, 10.5f, 10.5f, false}, {55, 55, 52.5f, 52.5f, true}, {8, 40, 10.5f, 40.5f, true}, {40, 10, 40.5f, 12.5f, false}};
    std::vector<CUnit*> apUnits;
    for (const SCase& c : aCases)
    {
        CUnit* pUnit = MakeUnit(c.x, c.y);
        pUnit->FleeFrom(SPos(c.fThreatX, c.fThreatY), 10.0f, c.bDanger);
        EXPECT_GT(pUnit->GetWorker().GetTasks().Count(), 0) << c.x << "," << c.y;
        apUnits.push_back(pUnit);
    }
    Advance(600);
    // Units were stored in the order of the cases, so one index serves both. The on-map check is
    // an ASSERT because the position read after it makes sense only for a unit still on the map.
    // Squared distances are enough, as only their order matters: the unit must end farther from
    // the threat than it began.
    for (size_t i = 0; i < apUnits.size(); ++i)
    {
        const SCase& c = aCases[i];
        ASSERT_TRUE(apUnits[i]->IsOnMap()) << c.x << "," << c.y;
        const SPos posThreat(c.fThreatX, c.fThreatY);
        EXPECT_GT(apUnits[i]->GetPos().DistSquared(posThreat), STilePos(c.x, c.y).ToPos().DistSquared(posThreat))
            << c.x << "," << c.y;
    }
}

TEST_F(UnitBehaviourTest, AscendIsRefusedForEachReason)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // Order 55 is Ascend and 56 is Descend. The same params are asked again after each change to
    // the unit, so a different answer can come only from the unit's own state or the time.
    SOrderParams params(COrderType(55), 0, STileIndex(), nullptr);
    EXPECT_FALSE(pUnit->IsOrderValid(params)) << "no levitation upgrades";
    pUnit->SetLevitationLevel(1.0f);
    EXPECT_TRUE(pUnit->IsOrderValid(params));

    pUnit->ForceDown(100, false);
    EXPECT_FALSE(pUnit->IsOrderValid(params)) << "forced landing";
    // One tick more than the 100 of the forced landing, so that its end event has run.
    Advance(101);
    EXPECT_FALSE(pUnit->IsForcedDown());
    EXPECT_TRUE(pUnit->IsOrderValid(params));

    // A levitation that ends starts the cooldown.
    g_balance.ticksLevitationCooldown = 300;
    // Both upgrade steps get the same 200 ticks, which the texts below give as 2.0 seconds, so a
    // second is 100 ticks. The table needs an entry for the next upgrade as well, because the
    // tooltip describes that one too.
    Base::TStack<float> afDurations;
    afDurations.Add(200.0f);
    afDurations.Add(200.0f);
    g_balance.m_levitationDuration.Set(afDurations, 0.0f, 1.0f);
    pUnit->Levitate(false);
    EXPECT_TRUE(pUnit->IsAir());
    EXPECT_FALSE(pUnit->IsOrderValid(params)) << "already ordered up";
    SOrderParams descend(COrderType(56), 0, STileIndex(), nullptr);
    EXPECT_TRUE(pUnit->IsOrderValid(descend));
    // The levitation ends 200 ticks after it began, so after 201 the unit is down and its cooldown
    // has just started. Of the 300 ticks nearly all must remain; the bound of 290 leaves room for
    // a few ticks of delay in the landing.
    Advance(201);
    EXPECT_FALSE(pUnit->IsAir());
    EXPECT_FALSE(pUnit->IsOrderValid(params)) << "cooldown";
    int ticksLeft = 0, ticksTotal = 0;
    ASSERT_TRUE(pUnit->GetOrderCooldown(COrderType(55), ticksLeft, ticksTotal));
    EXPECT_EQ(300, ticksTotal);
    EXPECT_GT(ticksLeft, 290);

    // The tooltip reads the same table: one upgrade levitates for D(0), the next for D(1).
    CUnit::STechInfoRequest info;
    info.tech = GAME_TECH(12);
    info.fLevel = 1.0f;
    pUnit->GetInfo(info);
    ASSERT_EQ(1, info.aEffect.Count());
    EXPECT_EQ(u"Having one upgrade allows your unit to levitate for 2.0 seconds.", std::u16string(info.aEffect[0].c_str()));
    EXPECT_EQ(u"Another upgrade would allow your unit to levitate for 2.0 seconds.", std::u16string(info.aNext[0].c_str()));
    Advance(300);
    EXPECT_TRUE(pUnit->IsOrderValid(params));
    // The fixture does not save this table, so the test empties it itself. Otherwise later tests
    // would find units that levitate for 200 ticks.
    g_balance.m_levitationDuration.Set(Base::TStack<float>(), 0.0f, 0.0f);
}

TEST_F(UnitBehaviourTest, AForcedLandingEndsOnceAtItsLatestEnd)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // All three calls fall on the same tick. The first sets the end at 100, the second would end
    // at 50 and is dropped, and the third adds 100 to the current end, giving 200. At 150 the end
    // event for 100 has already passed and must not have landed the matter early; at 201 the
    // landing is over.
    pUnit->ForceDown(100, false);
    pUnit->ForceDown(50, false);  // ends earlier: nothing changes
    pUnit->ForceDown(100, true);  // extended to 200
    Advance(150);
    EXPECT_TRUE(pUnit->IsForcedDown());
    Advance(51);
    EXPECT_FALSE(pUnit->IsForcedDown());
}

TEST_F(UnitBehaviourTest, AFollowerWithinThreeAndAHalfTilesOfItsStoppedLeaderStays)
{
    // The leader starts within 2.5 tiles, so following begins without a move.
    CUnit* pFollower = MakeUnit(10, 10);
    CUnit* pLeader = MakeUnit(12, 10);
    pFollower->OrderFollow(pLeader->GetId(), true);
    EXPECT_EQ(pLeader->GetPropeller()->AsMoveEngine(), pFollower->GetLeader());
    // The leader stops at (12, 12), which is sqrt(2*2 + 2*2), about 2.83 tiles, from the follower.
    // That is beyond the 2.5 tiles for starting but within the 3.5 for staying, so the test tells
    // the two limits apart. The follower must keep its leader even though it does not move.
    pLeader->OrderMoveTo(SMoveParams(Ti(12, 12), 0.0f), true);
    for (int t = 0; t < 600; ++t)
        Advance(1);
    EXPECT_EQ(Ti(12, 12).i, pLeader->GetTileIndex().i);
    EXPECT_EQ(Ti(10, 10).i, pFollower->GetTileIndex().i);
    EXPECT_EQ(pLeader->GetPropeller()->AsMoveEngine(), pFollower->GetLeader());
}

TEST_F(UnitBehaviourTest, OnlyTheLargeVehiclesLayEngineTrailsWhereTheirMovesEnd)
{
    struct SCase
    {
        U_TYPE utype;
        bool bTrails;
    };
    // The last entry is the counter-example: an ordinary type that makes the same trip and must
    // leave nothing.
    const SCase aCases[] = {{U_SUPER_TANK, true}, {U_SEMI, true}, {U_ZEPPELIN, true}, {U_TYPE(0), false}};
    int y = 10;
    for (const SCase& c : aCases)
    {
        CDesign design;
        design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        design.m_utype = c.utype;
        CUnit* pUnit = CUnit::Create(&design, SCreateParams(MO_UNIT, Ti(10, y), nullptr));
        EXPECT_EQ(c.bTrails, pUnit->HasEngineTrails()) << int(c.utype);
        pUnit->OrderMoveTo(SMoveParams(Ti(16, y), 0.0f), true);
        // An engine may still be idle in the first ticks, before the order has set it going.
        // Without the t < 5 part the loop could stop there and take the start for the arrival.
        for (int t = 0; t < 2000 && (t < 5 || !pUnit->GetPropeller()->IsIdle()); ++t)
            Advance(1);
        EXPECT_EQ(Ti(16, y).i, pUnit->GetTileIndex().i) << int(c.utype);
        EXPECT_EQ(c.bTrails, pUnit->HasEngineTrailObjects()) << int(c.utype);
        // The design is local to the loop body, so its unit is destroyed and flushed before the
        // design goes out of scope. The next unit uses a row 5 tiles on, clear of anything left on
        // this one.
        pUnit->Destroy();
        CGameObj::FlushGarbage();
        y += 5;
    }
}

TEST_F(UnitBehaviourTest, AMadIdleUnitWandersWithinFiveTiles)
{
    CUnit* pUnit = MakeUnit(30, 30);
    // The madness outlasts the 2500 ticks of the loop, so the unit is mad throughout and its end
    // cannot explain a unit that stands still.
    pUnit->MakeMad(3000);
    // Each wander heads at most 5 tiles from where the unit stands when it falls idle.
    std::set<int> aTiles;
    STilePos tposIdle = pUnit->GetTilePos();
    bool bWasIdle = false;
    for (int t = 0; t < 2500; ++t)
    {
        Advance(1);
        aTiles.insert(pUnit->GetTileIndex().i);
        const bool bIdle = pUnit->GetPropeller()->IsIdle();
        // The reference tile moves only on the step from moving to idle, so during a wander it
        // stays at the point where that wander began. It is updated before the distance check,
        // which therefore compares against the current wander and not the previous one.
        if (bIdle && !bWasIdle)
            tposIdle = pUnit->GetTilePos();
        bWasIdle = bIdle;
        // Two tiles of slack over the five allow for a path that is not straight. An offset of (5,
        // 2) gives 29 and passes the limit of 49; (5, 5) gives 50 and fails.
        EXPECT_LE(STilePos::DistSquared(pUnit->GetTilePos(), tposIdle), 7.0f * 7.0f);
    }
    EXPECT_GT(aTiles.size(), 3u) << "it wanders again each time it falls idle";
}

// ---- orders ----

TEST_F(UnitBehaviourTest, TheSupportedListSwapsSprintAndCapsAtSixteen)
{
    struct SCase
    {
        int cDesignOrders;
        int nExpectedCount;
        int iSprintAt;
        bool bMoveKept;
    };
    // Design orders 0 (Move), 11, 12, ... ; the engine's sprint level adds Sprint (32), which
    // swaps with index 6 past 7 entries; past 16, Move goes first (and the rest move up).
    const SCase aCases[] = {{5, 6, 5, true}, {8, 9, 6, true}, {16, 16, 5, false}};
    for (const SCase& c : aCases)
    {
        CDesign design;
        design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
        // The generated types run from 11 up to 25, so none of them is 32. A Sprint found in the
        // list must come from the speed tech applied below.
        for (int i = 0; i < c.cDesignOrders; ++i)
            design.AddOrder(i == 0 ? 0 : i + 10);
        CUnit* pUnit = CUnit::Create(&design, SCreateParams(MO_UNIT, Ti(10, 10), nullptr));
        pUnit->GetPropeller()->ApplySpeedTech(SSpeedTech{GT_ENHANCED_SPEED, 1.0f});
        Base::TStack<COrderType> aTypes;
        pUnit->GetOrdersSupported(aTypes);
        EXPECT_EQ(c.nExpectedCount, aTypes.Count()) << c.cDesignOrders;
        int iSprint = -1, iMove = -1;
        for (int i = 0; i < aTypes.Count(); ++i)
        {
            if (int(aTypes[i]) == 32)
                iSprint = i;
            if (int(aTypes[i]) == 0)
                iMove = i;
        }
        EXPECT_EQ(c.iSprintAt, iSprint) << c.cDesignOrders;
        EXPECT_EQ(c.bMoveKept, iMove >= 0) << c.cDesignOrders;
        pUnit->Destroy();
        CGameObj::FlushGarbage();
    }
}

TEST_F(UnitBehaviourTest, TheValidityTableAnswersByOrderType)
{
    CUnit* pUnit = MakeUnit(10, 10);
    struct SCase
    {
        int nType;
        bool bValid;
    };
    // An unarmed unit without techs, teleporter, sprint or levitation.
    const SCase aCases[] = {{2, false},  {9, false},  {12, true},  {26, false}, {27, false}, {28, false},
                            {29, false}, {30, false}, {32, false}, {45, false}, {46, false}, {53, false},
                            {55, false}, {56, false}, {14, true},  {0, true}};
    // No target or tile is given, so each answer rests on the order type and what the unit can do.
    for (const SCase& c : aCases)
    {
        SOrderParams params(COrderType(c.nType), 0, STileIndex(), nullptr);
        EXPECT_EQ(c.bValid, pUnit->IsOrderValid(params)) << c.nType;
    }
    Base::TStack<COrderType> aTypes;
    pUnit->GetOrdersSupported(aTypes);
    // Order 9 is not merely invalid for this unit: it must not be offered in the list at all.
    for (int i = 0; i < aTypes.Count(); ++i)
        EXPECT_NE(9, int(aTypes[i]));
}

TEST_F(UnitBehaviourTest, OuchComesOncePerPauseOnlyForOldOrdersAndOnlyOnceThePursuitOfTheHitterStalled)
{
    struct CSink : IGFXGameSink
    {
        int cOuch = 0;
        void ShowMapObjMessage(const IGameMapObj*, const Base::CString& str) override
        {
            if (str == Base::CString(u"Ouch"))
                ++cOuch;
        }
    } sink;
    // This sink is put back by hand at the end of the test. The ASSERT inside the hit lambda
    // returns from the lambda alone, so a failure there skips one hit but still reaches that line.
    IGFXGameSink* pOld = g_psinkGFX;
    g_psinkGFX = &sink;
    CUnit* pUnit = MakeUnit(10, 10);
    CUnit* pFriend = MakeUnit(12, 10);
    // The friend hits on the move, walking to and fro across the map.
    auto hit = [&]()
    {
        // The attacker has to have speed at the moment of the hit. If it has arrived, it is sent
        // to the far side, to 60 from the left part and to 5 otherwise, and gets 3 ticks to pick
        // up speed.
        if (!pFriend->IsMoving())
        {
            Move(pFriend, pFriend->GetTilePos().x < 30 ? 60 : 5, 10);
            Advance(3);
        }
        ASSERT_GT(pFriend->GetCurrentSpeed(), 0.0f);
        pUnit->OnAttacked(pFriend);
    };
    hit();
    EXPECT_EQ(0, sink.cOuch) << "the no-order is younger than 1000 ticks";
    Advance(1000);
    hit();
    EXPECT_EQ(0, sink.cOuch) << "a player's idle unit that pursues nothing stays put";
    // A pursuit of the friend that has dealt nothing for more than 400 ticks has stalled.
    pUnit->StartChaseRecord();
    Advance(401);
    hit();
    EXPECT_EQ(1, sink.cOuch);
    // Removes whatever tasks the last hit gave the unit, so the next hit finds it idle again. The
    // silence after 100 ticks is then due to the pause of 300, and the further 300 ticks take the
    // wait past it.
    pUnit->GetWorker().ClearTasks(true);
    Advance(100);
    hit();
    EXPECT_EQ(1, sink.cOuch) << "within 300 ticks";
    pUnit->GetWorker().ClearTasks(true);
    Advance(300);
    hit();
    EXPECT_EQ(2, sink.cOuch);
    g_psinkGFX = pOld;
}

TEST_F(UnitBehaviourTest, TooCloseShowsOnlyForTheInteractivePlayersUnitWithAMinimumRangeOfTwoOrMore)
{
    ArmDesign(m_design, U_GATLING_CAR, 10.0f, 100);
    struct SCase
    {
        bool bInteractive;
        float fMinRange;
        int cExpected;
    };
    const SCase aCases[] = {{true, 3.0f, 1}, {true, 2.0f, 1}, {true, 1.5f, 0}, {false, 3.0f, 0}};
    for (const SCase& c : aCases)
    {
        // A fresh sink for each case starts the count at zero and is removed again at the end of
        // the loop body.
        CMessageSink sink;
        // A standing unit does not go for a target out of its range: this one is under way.
        CUnit* pUnit = MakeUnit(10, 10);
        Move(pUnit, 40, 10);
        Advance(40);
        ASSERT_GT(pUnit->GetCurrentSpeed(), 0.0f);
        const STilePos tpos = pUnit->GetTilePos();
        // The target appears on the diagonal neighbour of the tile the unit has reached, about 1.4
        // tiles away. That is inside every minimum range in the table, even 1.5, so the case that
        // stays silent does so because its range is below 2 and not because the target is far
        // enough off.
        CUnit* pTarget = MakeUnit(tpos.x + 1, tpos.y + 1, m_pPlayer2);
        ASSERT_TRUE(pUnit->HasWeapon());
        pUnit->SetTargetUnseen(true); // this map keeps no sight
        g_pInteractivePlayer = c.bInteractive ? m_pPlayer1 : m_pPlayer2;
        pUnit->SetMinRange(c.fMinRange);
        pUnit->AttackStep(pTarget);
        EXPECT_EQ(c.cExpected, sink.Count(u"Too close")) << c.bInteractive << " " << c.fMinRange;
        // The next case places its unit on (10, 10) again, so the map has to be empty by then.
        DestroyAllMapObjs();
    }
}

TEST_F(UnitBehaviourTest, AttackOrdersShowTheLauncherReloadOnlyForTheSlowFiringTypes)
{
    for (U_TYPE utype : {U_TANK_CAR, U_SUPER_TANK, U_FIRE_TRUCK, U_GATLING_CAR})
    {
        ArmDesign(m_design, utype, 8.0f, 200);
        CUnit* pUnit = MakeUnit(10, 10);
        auto* pLauncher = dynamic_cast<CLauncherImpl*>(pUnit->GetWeapon());
        ASSERT_NE(nullptr, pLauncher);
        // Marks a shot as fired now, which starts the reload without needing a target. After 50
        // ticks exactly 50 must be gone from it.
        pLauncher->SetTickLastFire(Now());
        Advance(50);
        int ticksLeft = -1, ticksTotal = -1;
        const bool bShown = pUnit->GetOrderCooldown(COrderType(OT_ATTACK), ticksLeft, ticksTotal);
        if (utype == U_GATLING_CAR)
            EXPECT_FALSE(bShown);
        else
        {
            EXPECT_TRUE(bShown) << int(utype);
            // The total is compared with the launcher's own reload and not with the 200 of the
            // design, so the test holds even if the launcher adjusts that value.
            EXPECT_EQ(pLauncher->GetTicksReload(), ticksTotal);
            EXPECT_EQ(ticksTotal - 50, ticksLeft);
        }
        DestroyAllMapObjs();
    }
}

// ---- status effects ----

TEST_F(UnitBehaviourTest, DisruptionWithoutExtendOnlyEverLengthens)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // The four calls fall on one tick, so their ends can be compared with this value. 300 sets the
    // end, 200 would end sooner and is ignored, 400 replaces it and does not add up to 700, and
    // the extending 100 moves it to 500.
    const int now = ITimeLine::Now();
    pUnit->Disrupt(300, false);
    EXPECT_EQ(now + 300, pUnit->GetDisruptEnd());
    EXPECT_TRUE(pUnit->IsDisabled());
    pUnit->Disrupt(200, false);
    EXPECT_EQ(now + 300, pUnit->GetDisruptEnd());
    pUnit->Disrupt(400, false);
    EXPECT_EQ(now + 400, pUnit->GetDisruptEnd());
    pUnit->Disrupt(100, true);
    EXPECT_EQ(now + 500, pUnit->GetDisruptEnd());
    Advance(400);
    EXPECT_TRUE(pUnit->IsDisrupted()) << "the earlier events do nothing";
    Advance(101);
    EXPECT_FALSE(pUnit->IsDisrupted());
    EXPECT_FALSE(pUnit->IsDisabled());
}

TEST_F(UnitBehaviourTest, MadnessExtendsAndTheWeaponWorksOnlyWhenMadnessAndDisruptionEnd)
{
    CUnit* pUnit = MakeUnit(30, 30);
    pUnit->MakeMad(100);
    EXPECT_TRUE(pUnit->IsMad());
    EXPECT_TRUE(pUnit->IsOrderQueueLocked());
    EXPECT_EQ(1, pUnit->GetDisableRequests());
    // A second madness adds to the first: the ends are 200 for madness and 300 for the disruption.
    // The checks fall at 101, 201 and 301, one tick after each event.
    pUnit->MakeMad(100);
    pUnit->Disrupt(300, false);
    Advance(101);
    EXPECT_TRUE(pUnit->IsMad()) << "the first end event does not end it";
    Advance(100);
    EXPECT_FALSE(pUnit->IsMad());
    EXPECT_FALSE(pUnit->IsOrderQueueLocked());
    // Back at 0 although MakeMad was called twice, so the extension left no request behind. The
    // unit is still disabled, which shows that disruption is not counted among these requests.
    EXPECT_EQ(0, pUnit->GetDisableRequests());
    EXPECT_TRUE(pUnit->IsDisabled()) << "still disrupted";
    Advance(100);
    EXPECT_FALSE(pUnit->IsDisabled());
}

TEST_F(UnitBehaviourTest, FreezesDiminishAndHaltsCap)
{
    CUnit* pUnit = MakeUnit(10, 10);
    pUnit->Freeze(500, 0, true);
    Advance(1);
    EXPECT_TRUE(pUnit->IsFrozen());
    const int left = TicksLeft(pUnit);
    pUnit->Freeze(500, 1, true);
    // The more freeze is left, the less a new one adds. With 499 ticks left, d is max(1499, 1500)
    // = 1500 and the addition is 500 * 1001 / 1500 = 333.67, rounded to 334, for a total of 833.
    // Adding 0.5 before the floor does the rounding.
    const int d = std::max(left + 1000, 1500);
    EXPECT_EQ(left + int(std::floor(500.0f * float(d - left) / float(d) + 0.5f)), TicksLeft(pUnit));
    // The first freeze had no flags, so the 1 came with the second: a freeze that extends another
    // still brings its flags.
    EXPECT_EQ(1, pUnit->GetFreezeFlags());
    pUnit->EndFreezeNow();
    EXPECT_FALSE(pUnit->IsFrozen());
    EXPECT_EQ(0, pUnit->GetFreezeFlags());

    CUnit* pHeld = MakeUnit(20, 20);
    pHeld->Halt(99900);
    Advance(1);
    ASSERT_TRUE(pHeld->IsHalted());
    // About 99899 ticks are left, and 500 more would make over 100000, so the result is exactly
    // the cap.
    pHeld->Halt(500);
    EXPECT_EQ(100000, pHeld->GetHaltTicksLeft());
}

TEST_F(UnitBehaviourTest, AFreezeOf500Then500MoreAtOnceLeaves833)
{
    CUnit* pUnit = MakeUnit(10, 10);
    pUnit->Freeze(500, 0, true);
    ASSERT_TRUE(pUnit->IsFrozen());
    ASSERT_EQ(500, TicksLeft(pUnit));
    // No tick passes between the two calls, so the full 500 remain. Then d is 1500 and the
    // addition 500 * 1000 / 1500 = 333.33, rounded to 333.
    pUnit->Freeze(500, 0, true);
    EXPECT_EQ(833, TicksLeft(pUnit));
}

TEST_F(UnitBehaviourTest, AHaltWaitsBehindAStubbornTaskAndAFreezeDoesNot)
{
    CUnit* pHalted = MakeUnit(10, 10);
    pHalted->GetWorker().Execute(new CStubbornTask(), true);
    // Lets the stubborn task begin, so that the halt meets a running task and has to ask it to
    // give way.
    Advance(1);
    pHalted->Halt(200);
    Advance(1);
    EXPECT_FALSE(pHalted->IsHalted());

    CUnit* pFrozen = MakeUnit(20, 20);
    pFrozen->GetWorker().Execute(new CStubbornTask(), true);
    Advance(1);
    // The stubborn task yields to force alone, so a unit frozen one tick later shows that a freeze
    // does not wait for consent as a halt does.
    pFrozen->Freeze(200, 0, false);
    Advance(1);
    EXPECT_TRUE(pFrozen->IsFrozen());
}

TEST_F(UnitBehaviourTest, AForcedInterruptOfAFreezeLeavesTheUnitAlive)
{
    CUnit* pUnit = MakeUnit(10, 10);
    pUnit->Freeze(300, 1, true);
    Advance(1);
    // Cuts the freeze short by force instead of letting it run out. The flush, the tick advance
    // and the second flush give a unit released once too often the chance to disappear, which the
    // lookup below would reveal.
    pUnit->GetWorker().ClearTasks(true);
    CGameObj::FlushGarbage();
    Advance(2);
    CGameObj::FlushGarbage();
    // Still the same live unit: its reference was dropped once.
    EXPECT_EQ(pUnit, CMapObj::LookUpMapObj(pUnit->GetId()));
    EXPECT_EQ(0, pUnit->GetFreezeFlags());
    EXPECT_FALSE(pUnit->IsDestroyed());
}

// The held unit is the worker's own, whatever number the record saved (a stage load numbers
// every object anew); a worker of no unit or a record of another kind fails the load.
TEST_F(UnitBehaviourTest, TheFreezeRecordRoundTripsOntoTheWorkersUnitAndABadOneFailsTheLoad)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // Halts and freezes share this task class, so the kind must be part of the record and survive
    // the round trip along with the ticks.
    CFreezeTask task(TK_HALT, 750, pUnit);
    Base::CDualOutBuffer out;
    task.SaveTask(out);
    EXPECT_EQ(u"HALT for 750", std::u16string(task.GetDescription().c_str()));

    Base::CDualInBuffer in(out);
    SDivert divert;
    ITask* pLoaded = CFreezeTask::Load(&pUnit->GetWorker(), in, divert);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(TK_HALT, pLoaded->GetKind());
    EXPECT_EQ(750, static_cast<CFreezeTask*>(pLoaded)->GetTicks());
    EXPECT_EQ(pUnit, static_cast<CFreezeTask*>(pLoaded)->GetUnit());
    // The loaded task was not handed to the worker, so the test flags it for deletion itself; the
    // flush at the end of the test follows up on this.
    pLoaded->FlagForDeletion();

    // A record written by hand, in the order kind, ticks, unit number. The number matches no unit
    // of this test, yet the load must succeed and yield the worker's unit.
    Base::CDualOutBuffer other;
    other.PutInt(TK_FREEZE);
    other.PutInt(10);
    other.PutInt(0x7ffffff0);
    Base::CDualInBuffer inOther(other);
    ITask* pOther = CFreezeTask::Load(&pUnit->GetWorker(), inOther, divert);
    ASSERT_NE(nullptr, pOther);
    EXPECT_EQ(pUnit, static_cast<CFreezeTask*>(pOther)->GetUnit());
    pOther->FlagForDeletion();

    CWorker plain;
    // Each record has a single fault, so each check is tested alone: a valid kind on a worker
    // without a unit, then kind 99 on a worker that has one. Both must fail with the same error
    // text.
    for (const int nKind : {int(TK_FREEZE), 99})
    {
        Base::CDualOutBuffer bad;
        bad.PutInt(nKind);
        bad.PutInt(10);
        bad.PutInt(pUnit->GetId());
        Base::CDualInBuffer inBad(bad);
        try
        {
            CFreezeTask::Load(nKind == 99 ? &pUnit->GetWorker() : &plain, inBad, divert);
            ADD_FAILURE() << "no throw for kind " << nKind;
        }
        catch (const Base::CError& e)
        {
            EXPECT_EQ(u"invalid save file FRZ23", std::u16string(e.GetMessage().c_str()));
        }
    }
    CGameObj::FlushGarbage();
}

// ---- texts ----

TEST_F(UnitBehaviourTest, TheLabelFollowsItsPriorities)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // Asks with a fresh line each time, so a label left from the previous question cannot pass for
    // the new answer.
    auto label = [pUnit]
    {
        CUnit::SMouseOverLine line;
        pUnit->GetMouseOverText(line);
        return std::u16string(line.strLabel.c_str());
    };
    pUnit->Freeze(300, 0, true);
    Advance(1);
    EXPECT_EQ(u"Stunned", label());
    // From here on states are piled up and none is removed, so every new label must outrank those
    // before it: Stunned, Captured, Madness and finally the note. The 10 ticks hardly matter; it
    // is the flag 1 that turns a stun into a capture.
    pUnit->Freeze(10, 1, true);
    EXPECT_EQ(u"Captured", label());
    pUnit->MakeMad(200);
    EXPECT_EQ(u"Madness", label());
    pUnit->SetNote(Base::CString(u"Busy"));
    EXPECT_EQ(u"Busy", label());
}

TEST_F(UnitBehaviourTest, AnEnemySlownessFieldSlowsAGroundUnitAndShowsUnderANet)
{
    // The hook looks at the unit's player and ignores the tile. The lambda captures nothing, so it
    // finds the player through the global array, and the ASSERT below makes sure that entry 1 is
    // the player meant.
    CUnit::Hooks().pfnIsSlowedByEnemy = [](CGameTile*, const CUnit* pUnit)
    { return pUnit->GetGamePlayer() == g_aPlayers_IncludeNeutral[1]; };
    ASSERT_EQ(m_pPlayer1, g_aPlayers_IncludeNeutral[1]);
    CUnit* pUnit = MakeUnit(10, 10);
    CUnit* pClear = MakeUnit(12, 10);
    CUnit* pFriendOfTheField = MakeUnit(14, 10, m_pPlayer2);
    CMarker aFields[2];
    aFields[0].AddToTile(8, Tile(10, 10));
    aFields[1].AddToTile(8, Tile(14, 10));
    auto label = [](CUnit* p)
    {
        CUnit::SMouseOverLine line;
        p->GetMouseOverText(line);
        return std::u16string(line.strLabel.c_str());
    };
    EXPECT_TRUE(pUnit->IsSlowed());
    EXPECT_FLOAT_EQ(0.05f, pUnit->GetCurrentSpeed());
    EXPECT_EQ(u"Slowness", label(pUnit));
    // This unit belongs to player 1, for whom the hook would say yes. That it is not slowed shows
    // that a tile without a marker is ruled out regardless of the hook.
    EXPECT_FALSE(pClear->IsSlowed()) << "no field on its tile";
    EXPECT_FALSE(pFriendOfTheField->IsSlowed()) << "the field's answer for its team";
    pUnit->Freeze(100, 1, true);
    Advance(1);
    EXPECT_EQ(u"Captured", label(pUnit));
}

TEST_F(UnitBehaviourTest, AUnitCarriesAFireFieldOnlyWhereAFountainOfItsOwnerCastsOne)
{
    struct SField
    {
        CUnit* pUnit;
        CGameTile* pCentre;
    };
    // Static because the hook lambdas capture nothing and can reach no locals. The values outlive
    // the test, so they are cleared here on entry.
    static std::vector<SField> s_aFields;
    static int s_cDestroyed;
    s_aFields.clear();
    // The hooks hand out addresses of elements, and a vector that grows would move them. The test
    // creates two fields, so room for four keeps those addresses valid.
    s_aFields.reserve(4);
    s_cDestroyed = 0;
    SUnitHooks& hooks = CUnit::Hooks();
    // The fountain reaches every tile from column 20 on, but for player 1 alone. Crossing between
    // columns 19 and 20 is what starts and ends a field below.
    hooks.pfnFindFlameWallFountain = [](CGameTile* pTile, IGamePlayer* pOwner)
    { return STilePos(pTile->GetTileIndex()).x >= 20 && pOwner == g_aPlayers_IncludeNeutral[1]; };
    hooks.pfnCreateFireStarter = [](CUnit* pUnit)
    {
        s_aFields.push_back({pUnit, pUnit->GetTile()});
        // The test's own record stands in for the fire starter. The cast works as long as the unit
        // merely keeps the pointer and gives it back to the move and destroy hooks, which cast it
        // back.
        return reinterpret_cast<CFireStarterImpl*>(&s_aFields.back());
    };
    hooks.pfnMoveFireStarter = [](CFireStarterImpl* p, CGameTile* pTile)
    { reinterpret_cast<SField*>(p)->pCentre = pTile; };
    hooks.pfnDestroyFireStarter = [](CFireStarterImpl*) { ++s_cDestroyed; };

    CUnit* pUnit = MakeUnit(18, 10);
    CUnit* pEnemy = MakeUnit(20, 12, m_pPlayer2);
    EXPECT_FALSE(pUnit->HasFireStarter());
    EXPECT_FALSE(pEnemy->HasFireStarter()) << "the fountain is not its owner's";
    pUnit->SetTile(Tile(20, 10));
    ASSERT_EQ(1u, s_aFields.size());
    EXPECT_TRUE(pUnit->HasFireStarter());
    pUnit->SetTile(Tile(21, 10));
    EXPECT_EQ(1u, s_aFields.size()) << "one field, moved along";
    EXPECT_EQ(Tile(21, 10), s_aFields[0].pCentre);
    pUnit->SetTile(Tile(19, 10));
    EXPECT_FALSE(pUnit->HasFireStarter());
    EXPECT_EQ(1, s_cDestroyed);
    // Entering again creates a second field, so that one is active when the unit is destroyed; the
    // count of 2 shows that it was released then.
    pUnit->SetTile(Tile(20, 10));
    pUnit->Destroy();
    EXPECT_EQ(2u, s_aFields.size());
    EXPECT_EQ(2, s_cDestroyed) << "the field goes with the unit";
}

TEST_F(UnitBehaviourTest, AnUnarmedUnitLackingItsBuildingsTechNeedsTech)
{
    // Unit type 3 requires the structure type 40; neither its building tech nor a research tech
    // of that structure is held.
    SRequirements& req = g_balance.m_aUnitRequirements[3];
    const SRequirements saved = req;
    req.m_aBuildings.Add(MO_TYPE(40));
    CDesign design;
    design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
    design.m_utype = U_TYPE(3);
    design.m_strName = u"Scout";
    CUnit* pUnit = CUnit::Create(&design, SCreateParams(MO_UNIT, Ti(10, 10), nullptr));
    CUnit::SMouseOverLine line;
    pUnit->GetMouseOverText(line);
    EXPECT_EQ(u"Needs Tech", std::u16string(line.strLabel.c_str()));
    EXPECT_TRUE(line.bWarning);
    const std::u16string strHelp = line.strHelp.c_str();
    // Position 0 means that the text starts this way. What stands between the two checked parts is
    // left open, so the test does not depend on the building's name.
    EXPECT_EQ(0u, strHelp.find(u"Scout requires tech from ")) << std::string(strHelp.begin(), strHelp.end());
    EXPECT_NE(std::u16string::npos, strHelp.find(u" in order to function correctly."));

    // Holding the building tech satisfies the need.
    pUnit->AddEntry(GAME_TECH(40 + 57))->fLevel = 1.0f;
    CUnit::SMouseOverLine none;
    pUnit->GetMouseOverText(none);
    EXPECT_TRUE(none.strLabel.IsEmpty());
    pUnit->Destroy();
    CGameObj::FlushGarbage();
    req = saved;
}

TEST_F(UnitBehaviourTest, ArmourLinesShowTheReductionOrTheAcidAndSkipClassesWithoutResistance)
{
    CArmouredUnit* pUnit = MakeArmoured(10, 10);
    // Class 0 lets 0.8 of the damage through and shows 1 - 0.8 = 20%. Class 1 has resistance but
    // keeps the multiplier 1.0, so with an acid hit the line says None and names the acid. Class 2
    // stays at level 0 and gets no line.
    pUnit->afLevel[0] = 1.0f;
    pUnit->afMultiplier[0] = 0.8f;
    pUnit->afLevel[1] = 1.0f;
    pUnit->AddAcidHit();
    Base::TStack<CUnit::SStatusLine> aLines;
    pUnit->GetMouseOverInfo(aLines);
    ASSERT_EQ(2, aLines.Count()) << "no flame line at level 0";
    EXPECT_EQ(u"Pierce Armor:", std::u16string(aLines[0].strLabel.c_str()));
    EXPECT_EQ(u"20%", std::u16string(aLines[0].strValue.c_str()));
    EXPECT_EQ(u"Piercing damage to this unit is reduced by 20%", std::u16string(aLines[0].strHelp.c_str()));
    EXPECT_EQ(-1.0f, aLines[0].fProgress);
    EXPECT_EQ(-1, aLines[0].nInt);
    EXPECT_EQ(u"Concussive Armor:", std::u16string(aLines[1].strLabel.c_str()));
    EXPECT_EQ(u"None", std::u16string(aLines[1].strValue.c_str()));
    EXPECT_EQ(u"Acid Damage has negated this unit's concussive armor.", std::u16string(aLines[1].strHelp.c_str()));
}

TEST_F(UnitBehaviourTest, TheProgressBarShowsANetsShareAndAForcedLanding)
{
    CUnit* pUnit = MakeUnit(10, 10);
    CUnit::SProgressStatus status;
    EXPECT_FALSE(pUnit->GetMouseOverStatus(status));
    pUnit->Freeze(400, 0, true);
    Advance(1);
    EXPECT_FALSE(pUnit->GetMouseOverStatus(status)) << "a stun without flags shows no bar";
    pUnit->EndFreezeNow();
    pUnit->Freeze(400, 1, true);
    // 101 of 400 ticks are 0.2525, within the tolerance around 0.25: the bar shows the share that
    // has passed, not the share left.
    Advance(101);
    ASSERT_TRUE(pUnit->GetMouseOverStatus(status));
    EXPECT_NEAR(0.25f, status.fProgress, 0.01f);
    pUnit->EndFreezeNow();

    pUnit->ForceDown(200, false);
    // 50 of 200 ticks again make 0.25. The freeze was ended first, so this bar can come only from
    // the forced landing.
    Advance(50);
    CUnit::SProgressStatus landing;
    ASSERT_TRUE(pUnit->GetMouseOverStatus(landing));
    EXPECT_EQ(28, landing.nKind);
    EXPECT_NEAR(0.25f, landing.fProgress, 0.01f);
}

TEST_F(UnitBehaviourTest, PassiveRepairLinesUseTheCountAndADecayOfZeroMeansNone)
{
    CUnit* pUnit = MakeUnit(10, 10);
    // The expected times fit initial / (1 + decay * upgrades): 6 / 2 = 3.0 for one, 6 / 3 = 2.0
    // for two and 6 / 4 = 1.5 for the next. TearDown restores both values.
    g_balance.fPassiveHealInitial = 6.0f;
    g_balance.fPassiveHealDecay = 1.0f;
    CUnit::STechInfoRequest one;
    one.tech = GAME_TECH(17);
    one.fLevel = 1.0f;
    pUnit->GetInfo(one);
    ASSERT_EQ(1, one.aEffect.Count());
    EXPECT_EQ(u"With one upgrade, unit full-heals in 3.0 minutes.", std::u16string(one.aEffect[0].c_str()));

    CUnit::STechInfoRequest two;
    two.tech = GAME_TECH(17);
    two.fLevel = 2.0f;
    pUnit->GetInfo(two);
    EXPECT_EQ(u"With 2 upgrades, unit full-heals in 2.0 minutes.", std::u16string(two.aEffect[0].c_str()));
    EXPECT_EQ(u"Another upgrade would reduce full-heal time to 1.5 minutes.", std::u16string(two.aNext[0].c_str()));

    // Without decay the divisor stays 1, so two upgrades still take the initial 6.0 minutes.
    g_balance.fPassiveHealDecay = 0.0f;
    CUnit::STechInfoRequest none;
    none.tech = GAME_TECH(17);
    none.fLevel = 2.0f;
    pUnit->GetInfo(none);
    EXPECT_EQ(u"With 2 upgrades, unit full-heals in 6.0 minutes.", std::u16string(none.aEffect[0].c_str()));
}

} // namespace

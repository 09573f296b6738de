// Fire starters and fire fighters on a small map: ignition on service ticks only, layers and
// teams, the active array's slots, and the fighter's choice of what to douse with its hoses.
#include "CombatTestSupport.h"

#include "Game/Combat/FireFighter.h"
#include "Game/Combat/FireStarter.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

class FireFieldTest : public CombatTest::CCombatFixture
{
protected:
    // Starters and fighters go before the base fixture's own tear-down, because their owners were
    // made through it. Whatever is in the two lists is destroyed here, so a test must not destroy
    // it as well.
    void TearDown() override
    {
        for (IFireStarter* p : m_apStarters)
            p->Destroy();
        for (CFireFighterImpl* p : m_apFighters)
            p->Destroy();
        CombatTest::CCombatFixture::TearDown();
    }

    // A starter owned by an object of the player, centred on (x, y).
    CFireStarterImpl* MakeStarter(int x, int y, CPlayer* pPlayer, int nRadius, bool bAirOwner = false)
    {
        CTestAttackee* pOwner = MakeAttackee(x, y, pPlayer);
        // Set before the starter is created and placed, so the owner is already in the air when
        // the field is laid.
        pOwner->m_bAirborne = bAirOwner;
        CFireStarterImpl* p = CFireStarterImpl::Create(pOwner, pPlayer->GetTeam(), nRadius);
        // Placing the centre lays the field's markers on the tiles around it; a later call moves
        // the whole circle.
        p->SetCentreTile(Tile(x, y));
        m_apStarters.push_back(p);
        return p;
    }

    // The service as the tick hook runs it, at the tick (the clock is put back after).
    static void ServiceAt(int tick)
    {
        // The clock is a global, so it is changed only around the service call. A test can
        // therefore ask for ticks in any order without advancing the game.
        const int tickNow = ITimeLine::s_ticksNow;
        ITimeLine::s_ticksNow = tick;
        CFireStarterImpl::OnPreTick();
        ITimeLine::s_ticksNow = tickNow;
    }

    // A fighter for a truck of the player at (x, y) with the Fire Station at the level.
    CFireFighterImpl* MakeFighter(int x, int y, CPlayer* pPlayer, int nLevel)
    {
        CTestAttackee* pTruck = MakeAttackee(x, y, pPlayer);
        CFireFighterImpl* p = CFireFighterImpl::Create(pTruck);
        STechChange change;
        change.tech = GAME_TECH(c_nTechFireStation);
        change.fNewLevel = float(nLevel);
        // The level is applied before the fighter gets its tile, so its range is known when its
        // circle is laid. Level 0 is not the same as never applying the tech: it already gives one
        // hose and a range of 6.
        p->OnTechApplied(change);
        p->SetCentreTile(Tile(x, y));
        m_apFighters.push_back(p);
        return p;
    }

    std::vector<IFireStarter*> m_apStarters;
    std::vector<CFireFighterImpl*> m_apFighters;
};

TEST_F(FireFieldTest, EnemiesOnTheFieldIgniteOnServiceTicksOnlyAndAgainOnceTheirBurnIsOut)
{
    MakeStarter(10, 10, m_pPlayer1, 2);
    CTestAttackee* pEnemy = MakeAttackee(11, 10, m_pPlayer2);
    CTestAttackee* pFriend = MakeAttackee(11, 11, m_pPlayer1);
    CTestAttackee* pNeutral = MakeAttackee(10, 11, m_pNeutralPlayer);
    // Tick 50 is not a service tick; 0, 100 and 200 are. The enemy already stands in the field, so
    // only the tick keeps it from burning.
    ServiceAt(50);
    EXPECT_FALSE(pEnemy->HasBurnLevel());
    ServiceAt(0);
    EXPECT_EQ(pEnemy->GetBurnLevel(), 1.0f);
    EXPECT_FALSE(pFriend->HasBurnLevel());
    EXPECT_FALSE(pNeutral->HasBurnLevel());
    // Still burning: left alone; burnt out: 1.0 again on the next service tick.
    ServiceAt(100);
    EXPECT_EQ(pEnemy->GetBurnLevel(), 1.0f);
    // Takes the level from 1.0 to 0, which makes the enemy eligible for ignition again.
    pEnemy->ReduceBurn(1.0f);
    ServiceAt(200);
    EXPECT_EQ(pEnemy->GetBurnLevel(), 1.0f);
}

TEST_F(FireFieldTest, AGroundFieldSparesAircraftAndAnAirborneOwnerIgnitesOnlyFlyers)
{
    MakeStarter(5, 5, m_pPlayer1, 1);
    MakeStarter(20, 20, m_pPlayer1, 1, true);
    CTestAttackee* pPlaneOverGround = MakeAttackee(5, 6, m_pPlayer2);
    // The plane enters the field as a ground object and takes off before the service, so the
    // service itself has to look at the layer.
    pPlaneOverGround->m_bAirborne = true;
    CTestAttackee* pCarUnderAir = MakeAttackee(20, 21, m_pPlayer2);
    CTestAttackee* pPlaneUnderAir = MakeAttackee(21, 20, m_pPlayer2);
    pPlaneUnderAir->m_bAirborne = true;
    ServiceAt(0);
    EXPECT_FALSE(pPlaneOverGround->HasBurnLevel());
    EXPECT_FALSE(pCarUnderAir->HasBurnLevel());
    EXPECT_TRUE(pPlaneUnderAir->HasBurnLevel());
}

TEST_F(FireFieldTest, AnUntargetableEnemyRaisesTheCountButTheNextUpdateDropsTheMarker)
{
    // Radius 0 makes the field a single tile, so there is just one marker to follow.
    MakeStarter(10, 10, m_pPlayer1, 0);
    CTestAttackee* pEnemy = MakeAttackee(12, 12, m_pPlayer2);
    // Made untargetable outside the field and only then moved in, so the marker sees it enter in
    // that state.
    pEnemy->SetTargetable(false, true);
    pEnemy->SetTile(Tile(10, 10));
    // The cast relies on marker list 3 holding fire starter markers.
    CFireStarterMarker* pMarker = static_cast<CFireStarterMarker*>(Tile(10, 10)->GetMarkers(3).GetFirst());
    ASSERT_NE(pMarker, nullptr);
    // Entry counts the enemy without asking whether it can be targeted, and that count is enough
    // to give the marker a slot in the active array.
    EXPECT_EQ(pMarker->GetBurningCount(), 1);
    EXPECT_NE(pMarker->GetContainerSlot(), -1);
    // The service finds nobody it may ignite and takes the marker out of the array. It was the
    // only one, so the last index falls back to -1.
    ServiceAt(100);
    EXPECT_FALSE(pEnemy->HasBurnLevel());
    EXPECT_EQ(pMarker->GetContainerSlot(), -1);
    EXPECT_EQ(CFireStarterMarker::s_apActive.m_iLast, -1);
}

TEST_F(FireFieldTest, ARemovedTileFreesItsActiveSlotForTheNextMarker)
{
    // The enemies come first, so the markers laid under them are active from the start.
    CTestAttackee* pEnemyA = MakeAttackee(10, 10, m_pPlayer2);
    CTestAttackee* pEnemyB = MakeAttackee(20, 20, m_pPlayer2);
    (void)pEnemyA;
    (void)pEnemyB;
    CFireStarterImpl* pA = MakeStarter(10, 11, m_pPlayer1, 1);
    CFireStarterImpl* pB = MakeStarter(20, 21, m_pPlayer1, 1);
    // Finds the starter's own marker on a tile, since several fields may mark the same one; null
    // if it has none there.
    auto markerOf = [](CFireStarterImpl* p, CGameTile* pTile) {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(3));
        for (CMarker* m = it.Current(); m; m = it.Next())
            if (static_cast<CFireStarterMarker*>(m)->GetStarter() == p)
                return static_cast<CFireStarterMarker*>(m);
        return static_cast<CFireStarterMarker*>(nullptr);
    };
    const int iSlotA = markerOf(pA, Tile(10, 10))->GetContainerSlot();
    ASSERT_GE(iSlotA, 0);
    // The second field keeps its own slot in use, so the array is not empty while the first
    // field's slot is free.
    ASSERT_GE(markerOf(pB, Tile(20, 20))->GetContainerSlot(), 0);
    pA->SetCentreTile(Tile(3, 3)); // (10, 10) leaves the circle
    // The freed slot is set to null and the other entries are not shifted, since markers remember
    // their slot by index.
    EXPECT_EQ(CFireStarterMarker::s_apActive.GetAt(iSlotA), nullptr);
    pA->SetCentreTile(Tile(10, 11));
    // The marker laid anew fills the hole instead of extending the array.
    EXPECT_EQ(markerOf(pA, Tile(10, 10))->GetContainerSlot(), iSlotA);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(FireFieldTest, EnemyFireFieldAnswersForTheObjectsTeam)
{
    MakeStarter(10, 10, m_pPlayer1, 1);
    MakeStarter(10, 10, m_pPlayer2, 1);
    CTestAttackee* pOne = MakeAttackee(5, 5, m_pPlayer1);
    CTestAttackee* pNeutral = MakeAttackee(5, 6, m_pNeutralPlayer);
    // The question is about the given tile, not where the object stands: it is at (5, 5), outside
    // both fields. Tile (10, 13) is three tiles from the centre, beyond the radius of 1.
    EXPECT_TRUE(CFireStarterImpl::IsInEnemyFireField(pOne, Tile(10, 11)));
    EXPECT_FALSE(CFireStarterImpl::IsInEnemyFireField(pOne, Tile(10, 13)));
    // Both teams' fields cover this tile, yet a neutral object has no enemy field.
    EXPECT_FALSE(CFireStarterImpl::IsInEnemyFireField(pNeutral, Tile(10, 11)));
}

TEST_F(FireFieldTest, ADousedEnemyIsGivenTheBurnButTheFightersHearNothing)
{
    MakeStarter(10, 10, m_pPlayer2, 1);
    CTestAttackee* pVictim = MakeAttackee(10, 11, m_pPlayer1);
    CFireFighterImpl* pFighter = MakeFighter(12, 12, m_pPlayer1, 1);
    pVictim->SetDoused(true);
    ServiceAt(0);
    EXPECT_FALSE(pFighter->IsKnownFire(pVictim));
    pVictim->SetDoused(false);
    // The burn given at tick 0 must be cleared first: a target still burning is left alone by the
    // service, and no new ignition would mean no report.
    pVictim->ReduceBurn(100.0f);
    ServiceAt(100);
    EXPECT_TRUE(pFighter->IsKnownFire(pVictim));
}

TEST_F(FireFieldTest, OneHoseDousesTheLowestPriorityAndTheStepRunsEvery100TicksWhileFiresRemain)
{
    CFireFighterImpl* pFighter = MakeFighter(10, 10, m_pPlayer1, 0);
    EXPECT_EQ(pFighter->GetHoseCount(), 1);
    EXPECT_EQ(pFighter->GetRange(), 6);
    // The lowest value is served first, so the order is the second fire (0.2), the third (0.5),
    // then the first (0.9).
    const float afAttention[] = {0.9f, 0.2f, 0.5f};
    std::vector<CTestAttackee*> apFires;
    for (int i = 0; i < 3; ++i)
    {
        CTestAttackee* p = MakeAttackee(11 + i, 10, m_pPlayer1);
        p->AddFireAttention(afAttention[i]);
        apFires.push_back(p);
    }
    // The first report starts the step at once; the others wait for the next step.
    for (CTestAttackee* p : apFires)
        NotifyFireFighters(p, false, false);
    // Only the first fire was known when the step ran, so it holds the single hose despite having
    // the highest value.
    ASSERT_EQ(pFighter->GetDousing().Count(), 1);
    EXPECT_EQ(pFighter->GetDousing()[0], apFires[0]);
    // Steps are 100 ticks apart, so 101 ticks are sure to include the next one. It compares all
    // three fires and moves the hose from 0.9 to 0.2.
    Advance(101);
    ASSERT_EQ(pFighter->GetDousing().Count(), 1);
    EXPECT_EQ(pFighter->GetDousing()[0], apFires[1]);
    EXPECT_TRUE(apFires[1]->IsDoused());
    EXPECT_FALSE(apFires[0]->IsDoused());
    EXPECT_TRUE(pFighter->IsInTimeLine());
    // A report about the truck itself, or an object of another team, changes nothing.
    NotifyFireFighters(static_cast<CAttackee*>(pFighter->GetTruck()->CastToAttackee()), false, false);
    CTestAttackee* pEnemy = MakeAttackee(10, 11, m_pPlayer2);
    NotifyFireFighters(pEnemy, true, false);
    EXPECT_FALSE(pFighter->IsKnownFire(pEnemy));
    EXPECT_EQ(pEnemy->GetFireAttention(), 0.0f);
}

TEST_F(FireFieldTest, WithoutTheFireStationNothingIsSprayedAndDisablingStopsAtOnce)
{
    CTestAttackee* pTruck = MakeAttackee(10, 10, m_pPlayer1);
    // This fighter never has the tech applied, hence no hose and no range.
    CFireFighterImpl* pBare = CFireFighterImpl::Create(pTruck);
    m_apFighters.push_back(pBare);
    EXPECT_EQ(pBare->GetHoseCount(), 0);
    EXPECT_EQ(pBare->GetRange(), 0);

    CFireFighterImpl* pFighter = MakeFighter(20, 20, m_pPlayer1, 1);
    CTestAttackee* pFire = MakeAttackee(21, 20, m_pPlayer1);
    pFire->AddFireAttention(1.0f);
    NotifyFireFighters(pFire, false, false);
    EXPECT_TRUE(pFire->IsDoused());
    // Disabling lets go of the fire within the call, without waiting for a step, and shrinks the
    // scan range to 0.
    pFighter->SetDisabled(true);
    EXPECT_FALSE(pFire->IsDoused());
    EXPECT_EQ(pFighter->GetScanRange(), 0);
    pFighter->SetDisabled(false);
    // Enabling finds the fire again by itself; no new report is sent.
    EXPECT_TRUE(pFire->IsDoused());
    // Moving away forgets the fire; the next step finds nothing and the worker stops.
    pFighter->SetCentreTile(Tile(5, 5));
    EXPECT_FALSE(pFighter->IsKnownFire(pFire));
    // The worker is not stopped by the move itself but by the next step that finds no fire left.
    Advance(101);
    EXPECT_FALSE(pFighter->IsInTimeLine());
    EXPECT_FALSE(pFire->IsDoused());
}

} // namespace

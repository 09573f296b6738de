// The attacker and its weapon: arming by W_TYPE, primary targets, disabling, the chase record,
// auras, the scan queues and the target score, the turret and the tile danger.
#include "ArmedTestSupport.h"
#include "CombatTestSupport.h"

#include "Game/Combat/AttackGroundFlag.h"
#include "Game/Combat/AttackerMarks.h"
#include "Game/Combat/AuraProvider.h"
#include "Game/Combat/MarkerTeamSlots.h"
#include "Game/Players/Team.h"
#include "Game/Combat/RotateWeaponTask.h"
#include "Game/SimpleEvents.h"
#include "Game/TickHooks.h"
#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Plotter.h"
#include "outside/Base/Random.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace Game;
using ArmedTest::CTestArmed;
using CombatTest::CTestAttackee;

namespace
{

// The attackers that watch the tile, in the order the tile's marks list them.
std::vector<CAttacker*> WatchersOf(CGameTile* pTile)
{
    Base::TList<CAttacker> aAttackers;
    CAttackerMarks::CollectAttackers(pTile, aAttackers);
    std::vector<CAttacker*> a;
    for (int i = 0; i < aAttackers.Count(); ++i)
        a.push_back(aAttackers[i]);
    return a;
}

constexpr float c_fPi = 3.14159265f;

class AttackerTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        CAttacker::OnGameCreated();
        // The simple-event handlers and hooks, without the per-tick scan: the tests scan by hand.
        CAttacker::InitAttackerModule();
        TickHooks::g_aPreTick[3].pfn = nullptr;
        ArmedTest::MakeWeaponDesign(m_gun, W_CANNON, 5.0f, 10.0f, 10);
    }
    void TearDown() override
    {
        DestroyAllMapObjs();
        CAttacker::OnGameDestroyed();
        g_pfnTileDangerScore = nullptr;
        g_pfnRescanAttackersOnTile = nullptr;
        g_apfnSimpleEventHandlers[c_nRescanWeaponOwnersEvent] = nullptr;
        g_apfnSimpleEventHandlers[c_nAttackerScanEvent] = nullptr;
        CCombatFixture::TearDown();
    }
    CTestArmed* Armed(int x, int y, IGamePlayer* pPlayer, const CWeaponDesign* pDesign = nullptr)
    {
        return ArmedTest::MakeArmed(Ti(x, y), pPlayer, pDesign ? pDesign : &m_gun);
    }

    CWeaponDesign m_gun;
    ArmedTest::CInstallGun m_install{W_CANNON, false};
};

// A team that leaves the game while the marks' table still lists it (a player gone mid-game, or a
// game after one whose marks outlived it) is asked nothing afterwards: its slot is emptied.
TEST_F(AttackerTest, ATeamGoneLeavesItsMarkerSlotEmptySoThatNoHostileQuestionReachesIt)
{
    CTeam* pGone = CTeam::Create(7);
    const int iSlot = CMarkerTeamSlots::SlotOf(pGone);
    ASSERT_EQ(CMarkerTeamSlots::FindSlot(pGone), iSlot);
    ASSERT_NE(CMarkerTeamSlots::HostileSlotsOf(m_pTeam1) & 1u << iSlot, 0u);
    pGone->Destroy();
    EXPECT_EQ(CMarkerTeamSlots::FindSlot(pGone), -1);
    EXPECT_EQ(CMarkerTeamSlots::HostileSlotsOf(m_pTeam1) & 1u << iSlot, 0u);
    EXPECT_FALSE(CMarkerTeamSlots::AnyHostileTo(m_pTeam1, 1u << iSlot));
}

TEST_F(AttackerTest, TypesWithoutAKindLeaveTheAttackerUnarmed)
{
    struct SCase
    {
        W_TYPE type;
        bool bArmed;
        bool bAsserts;
    };
    const SCase aCases[] = {
        {W_CANNON, true, false},
        {W_MINDBLASTER, false, false}, // only a Mind Blaster carries it
        {W_EXTENDER, false, true},
        {W_NET, false, false},
        {W_LASER, true, false}, // a spray gun
    };
    ArmedTest::CInstallGun mind(W_MINDBLASTER, false);
    static CWeaponDesign aDesigns[5]; // designs outlive the attackers that go at the fixture's end
    for (const SCase& c : aCases)
    {
        m_asserts.Clear();
        CWeaponDesign& d = aDesigns[&c - aCases];
        ArmedTest::MakeWeaponDesign(d, c.type, 5.0f, 10.0f, 10);
        CTestArmed* p = Armed(4, 4, m_pPlayer1, &d);
        EXPECT_EQ(p->HasWeapon(), c.bArmed) << c.type;
        EXPECT_EQ(p->GetMaxRange(), c.bArmed ? 5.0f : 0.0f) << c.type;
        EXPECT_EQ(p->GetMinRange(), c.bArmed ? 0.9f : 1.0e18f) << c.type;
        EXPECT_EQ(!m_asserts.Failures().empty(), c.bAsserts) << c.type;
        // ceil(5) + 4 = 9 is raised to 10, then held at 9 by an attacker that may hold its place.
        EXPECT_EQ(p->GetScannerRadius(), c.bArmed ? 9 : 0) << c.type;
        p->Destroy();
    }
}

TEST_F(AttackerTest, APrimaryTargetOutOfRangeIsApproachedAndInRangeIsAimedAt)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pNear = MakeAttackee(7, 4, m_pPlayer2);
    CTestAttackee* pFar = MakeAttackee(20, 4, m_pPlayer2);
    p->GetWeapon()->SetTarget(pNear);
    p->SetPrimaryTarget(pFar);
    EXPECT_EQ(p->m_cApproaches, 1);
    EXPECT_EQ(p->m_pApproached, pFar);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pNear);
    EXPECT_EQ(p->GetPrimaryTargetAttackee(), pFar);
    p->SetPrimaryTarget(pNear);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pNear);
    EXPECT_EQ(p->m_cApproaches, 1);
    p->ClearTarget(false);
    EXPECT_EQ(p->GetPrimaryTargetAttackee(), nullptr);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), nullptr);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Sent after a target, it takes its aim up again at once, as a unit does whose new move stops the old one.
class CReacquiringArmed final : public CTestArmed
{
public:
    void ApproachTarget(CAttackee* pTarget) override
    {
        CTestArmed::ApproachTarget(pTarget);
        Reacquire();
    }
};

// A flag that loses its attacker makes it forget the flag and go after its primary target, which is
// still the flag while the attacker switches; the weapon aimed at the flag again in between must end
// on the new target alone, so that the flag going later finds no weapon on it.
TEST_F(AttackerTest, ASwitchFromAFlagThatReaimsMeanwhileLeavesTheWeaponOnTheNewTargetAlone)
{
    CReacquiringArmed* p = new CReacquiringArmed();
    const SCreateParams params(MO_UNIT, Ti(4, 4), m_pPlayer1);
    p->Init(params, 0.0f, -1.0f);
    p->OnFinishMapObjInit(SFinishInitParams{&params, false});
    p->SetTargetUnseen(true);
    p->SetWeaponDesign(&m_gun);
    CAttackGroundFlagImpl* pFlag = CAttackGroundFlagImpl::Create(Ti(6, 4), 0);
    CTestAttackee* pReal = MakeAttackee(7, 4, m_pPlayer2);
    p->SetPrimaryTarget(pFlag);
    ASSERT_EQ(p->GetWeapon()->GetTargetAttackee(), pFlag);

    p->SwapPrimaryTarget(pReal);
    EXPECT_EQ(p->m_pApproached, pFlag);
    EXPECT_EQ(p->GetPrimaryTargetAttackee(), pReal);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pReal);
    EXPECT_TRUE(pReal->IsAttackedByWeapons());
    EXPECT_FALSE(pFlag->IsAttackedByWeapons());
    pFlag->Destroy();
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pReal);
    EXPECT_EQ(m_asserts.Failures(), std::vector<std::string>{});
}

TEST_F(AttackerTest, DisableTwiceEnableOnceStaysStopped)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    p->Disable();
    p->Disable();
    p->Enable();
    EXPECT_TRUE(p->IsDisabled());
    EXPECT_EQ(p->GetWeapon()->GetStopCount(), 1);
    p->Enable();
    EXPECT_FALSE(p->IsDisabled());
    EXPECT_EQ(p->GetWeapon()->GetStopCount(), 0);
}

TEST_F(AttackerTest, TheChaseIsFutileOnlyAfterItsGraceWithoutDamage)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestArmed* pRunner = Armed(8, 8, m_pPlayer2);
    pRunner->m_fSpeed = 1.0f;
    p->StartChaseRecord();
    Advance(400);
    EXPECT_FALSE(p->IsChaseFutile(pRunner)); // 400 ticks: still the grace
    Advance(1);
    EXPECT_TRUE(p->IsChaseFutile(pRunner));
    pRunner->m_fSpeed = 0.0f;
    EXPECT_FALSE(p->IsChaseFutile(pRunner)); // a standing candidate is worth it
    pRunner->m_fSpeed = 1.0f;
    p->AddChaseDamage(4.02f); // more than 0.01 a tick over 401 ticks: the record ends
    EXPECT_FALSE(p->IsChaseFutile(pRunner));
    EXPECT_EQ(p->GetChaseStartTick(), -1);

    p->StartChaseRecord();
    Advance(2001);
    EXPECT_FALSE(p->IsChaseFutile(pRunner)); // stale: nothing chased for 2000 ticks
    EXPECT_EQ(p->GetChaseStartTick(), -1);
}

TEST_F(AttackerTest, APursuitNotedAgainKeepsItsStartAndStaysFreshWhileNoted)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestArmed* pRunner = Armed(8, 8, m_pPlayer2);
    pRunner->m_fSpeed = 1.0f;
    p->NotePursuit();
    const int tickStart = p->GetChaseStartTick();
    Advance(300);
    p->NotePursuit(); // a later step of the same pursuit
    EXPECT_EQ(p->GetChaseStartTick(), tickStart);
    Advance(101);
    EXPECT_TRUE(p->IsAttackMoveDone(pRunner)); // 401 ticks since the first step
    for (int i = 0; i < 8; ++i)
    {
        Advance(300);
        p->NotePursuit();
    }
    EXPECT_TRUE(p->IsAttackMoveDone(pRunner)); // 2801 ticks old, yet refreshed 0 ticks ago
    p->SetPrimaryTarget(pRunner);
    EXPECT_FALSE(p->IsAttackMoveDone(pRunner)); // the primary target is pursued however long
}

TEST_F(AttackerTest, AnAuraThatLeavesTheDamageAloneRecomputesNothing)
{
    const float fOld = g_balance.fAmpliconAuraLevelModifier;
    g_balance.fAmpliconAuraLevelModifier = 1.0f;
    m_gun.m_afDamage.RemoveAll();
    for (float f : {10.0f, 20.0f, 30.0f})
        m_gun.m_afDamage.Add(f);
    m_gun.m_afDamageMoving = m_gun.m_afDamage;
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    EXPECT_EQ(p->GetWeapon()->GetCurrentDamage(), 10.0f);
    // A class level that waits for the next recomputation shows whether one ran.
    p->GetWeapon()->AddClassLevel(0, 0, 1.0f);
    CAuraProvider none(4, 0.0f);
    p->OnDamageAura(&none, 0);
    EXPECT_EQ(p->GetWeapon()->GetCurrentDamage(), 10.0f);
    CAuraProvider strong(4, 1.0f);
    p->OnDamageAura(&strong, 0);
    EXPECT_EQ(p->GetDamageAuraProvider(), &strong);
    EXPECT_EQ(p->GetWeapon()->GetCurrentDamage(), 30.0f); // the class level and the aura
    p->OnDamageAura(&strong, 1);
    p->OnDamageAura(&none, 1);
    g_balance.fAmpliconAuraLevelModifier = fOld;
}

TEST_F(AttackerTest, TwoRequestsWhileATargetIsHeldScheduleOneWait)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(6, 4, m_pPlayer2);
    CAttacker::ScanPendingAttackers();
    ASSERT_EQ(p->GetWeapon()->GetTargetAttackee(), pTarget);
    EXPECT_FALSE(p->IsScanQueued());
    Advance(10);
    const int now = Now();
    const int ticksWait = p->IsOwnerComputer() ? 400 : 300;
    p->RequestScan(false);
    EXPECT_EQ(p->GetNextScanTick(), now + ticksWait);
    Advance(5);
    p->RequestScan(false);
    EXPECT_EQ(p->GetNextScanTick(), now + ticksWait);
    EXPECT_FALSE(p->IsScanQueued());
    Advance(ticksWait - 5);
    EXPECT_FALSE(p->IsScanQueued());
    Advance(1); // the tick of the one event
    EXPECT_TRUE(p->IsScanQueued());
    EXPECT_EQ(p->GetNextScanTick(), 0);
}

TEST_F(AttackerTest, AnUrgentRequestRaisesThePriorityToAtMostFour)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetScanPriority(), 3);
    p->RequestScan(true);
    EXPECT_EQ(CAttacker::GetQueuedCount(4), 1);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(CAttacker::GetQueuedCount(4), 0);
}

TEST_F(AttackerTest, ABudgetSpentExactlyScansTheNextQueuesFirstAttackerAndLeavesIt)
{
    CTestArmed* pShort = Armed(4, 4, m_pPlayer1);
    static CWeaponDesign longGun;
    ArmedTest::MakeWeaponDesign(longGun, W_CANNON, 12.0f, 10.0f, 10);
    CTestArmed* pLong = Armed(4, 6, m_pPlayer1, &longGun);
    CAttacker::ScanPendingAttackers();
    for (int i = 0; i < 300; ++i)
        MakeAttackee(1, 1, m_pPlayer2, 1000.0f);
    ASSERT_EQ(pShort->GetCandidateCount(), 300);
    ASSERT_EQ(pShort->GetScanPriority(), 3);
    ASSERT_EQ(pLong->GetScanPriority(), 2);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(pShort->GetLastScanTick(), Now());
    EXPECT_EQ(pLong->GetLastScanTick(), Now());
    EXPECT_FALSE(pLong->IsScanQueued());
    // Each walk stopped at the budget: its last scanned entry stays, its flag clear.
    EXPECT_EQ(CAttacker::GetQueuedCount(3), 1);
    EXPECT_EQ(CAttacker::GetQueuedCount(2), 1);
    EXPECT_FALSE(pShort->IsScanQueued());
    CAttacker::ScanPendingAttackers(); // the next walks pass over them and remove them
    EXPECT_EQ(CAttacker::GetQueuedCount(3), 0);
    EXPECT_EQ(CAttacker::GetQueuedCount(2), 0);
}

TEST_F(AttackerTest, TheBestOutOfRangeIsTrackedWhileTheWeaponAimsAtTheBestInRange)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    p->m_fSpeed = 1.0f; // a mover may chase
    CTestAttackee* pWeakFar = MakeAttackee(11, 4, m_pPlayer2, 1.0f);
    CTestAttackee* pStrongNear = MakeAttackee(6, 4, m_pPlayer2, 1000.0f);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetTrackedTarget(), pWeakFar);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pStrongNear);
}

// A scan asks the carrier's speed once for all its candidates, and only that scan: a carrier that
// stood at one scan and moves at the next chases out of range at the next, and a score asked
// between scans follows the speed of the moment.
TEST_F(AttackerTest, EachScanScoresItsCandidatesByTheCarriersSpeedAtThatScan)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pWeakFar = MakeAttackee(11, 4, m_pPlayer2, 1.0f);
    CTestAttackee* pStrongNear = MakeAttackee(6, 4, m_pPlayer2, 1000.0f);
    const float dFar = p->GetPos().Dist(pWeakFar->GetPos());
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetTrackedTarget(), pStrongNear); // standing: no chase
    EXPECT_EQ(p->RateTarget(pWeakFar, dFar), -1.0f);
    p->m_fSpeed = 1.0f;
    EXPECT_GT(p->RateTarget(pWeakFar, dFar), 0.0f);
    p->RequestScan(true);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetTrackedTarget(), pWeakFar);
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pStrongNear);
    p->m_fSpeed = 0.0f;
    EXPECT_EQ(p->RateTarget(pWeakFar, dFar), -1.0f);
}

TEST_F(AttackerTest, TheTauntBeatsThePrimaryTarget)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pPrimary = MakeAttackee(6, 4, m_pPlayer2);
    CTestAttackee* pTaunter = MakeAttackee(4, 6, m_pPlayer2, 1000.0f);
    p->SetPrimaryTarget(pPrimary);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pPrimary);
    EXPECT_EQ(p->RateTarget(pPrimary, 2.0f), 1.0e6f);
    p->SetTauntTarget(pTaunter, true);
    EXPECT_EQ(p->RateTarget(pTaunter, 2.0f), 1.0e8f);
    CAttacker::ScanPendingAttackers();
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pTaunter);
    p->ClearTarget(false);
}

TEST_F(AttackerTest, AnObjectLeavingTheCircleIsForgottenAndItsTargetDropped)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(6, 4, m_pPlayer2);
    CAttacker::ScanPendingAttackers();
    ASSERT_EQ(p->GetWeapon()->GetTargetAttackee(), pTarget);
    pTarget->SetTile(Tile(7, 4)); // still in range
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), pTarget);
    pTarget->SetTile(Tile(12, 4)); // out of range, still scanned
    EXPECT_EQ(p->GetWeapon()->GetTargetAttackee(), nullptr);
    EXPECT_TRUE(p->IsCandidate(pTarget));
    pTarget->SetTile(Tile(30, 30));
    EXPECT_FALSE(p->IsCandidate(pTarget));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AttackerTest, TheTurretPointsWithinFiveDegreesAndTurnsInRoundedTicks)
{
    ArmedTest::CInstallGun rotating(W_CANNON, true);
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2); // due east: direction 0
    CWeapon* pWeapon = p->GetWeapon();
    ASSERT_TRUE(pWeapon->SetTarget(pTarget));
    p->m_fFacing = 0.0f;
    const float fTol = CWeapon::c_fPointingTolerance; // 5 degrees
    for (float fDir : {fTol, 2.0f * c_fPi - fTol, -fTol})
    {
        pWeapon->SetDirection(fDir);
        EXPECT_TRUE(pWeapon->IsPointingAtTarget()) << fDir;
    }
    pWeapon->SetDirection(6.0f * c_fPi / 180.0f);
    EXPECT_FALSE(pWeapon->IsPointingAtTarget());
    const float fFacing = p->GetFacing();

    // A quarter turn at 0.1 x (0 + 2) x 0.5 = 0.1 radians a tick: 16 ticks.
    pWeapon->SetDirection(-fFacing + c_fPi / 2.0f);
    pWeapon->StartRotation();
    ASSERT_TRUE(pWeapon->IsRotating());
    auto* pTask = static_cast<CRotateWeaponTask*>(pWeapon->GetCurrentTask());
    EXPECT_EQ(pTask->GetDuration(), 16);
    Advance(15);
    EXPECT_TRUE(pWeapon->IsRotating());
    Advance(2);
    EXPECT_FALSE(pWeapon->IsRotating());
    EXPECT_TRUE(pWeapon->IsPointingAtTarget());
}

TEST_F(AttackerTest, AWeaponWithoutRotationSpeedTurnsInOneTick)
{
    ArmedTest::CInstallGun rotating(W_CANNON, true);
    m_gun.m_fTurretRotation = 0.0f;
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(4, 8, m_pPlayer2);
    p->GetWeapon()->SetDirection(3.0f);
    p->GetWeapon()->SetTarget(pTarget);
    ASSERT_EQ(p->GetWeapon()->GetTargetAttackee(), pTarget);
    ASSERT_NE(p->GetWeapon()->GetCurrentTask(), nullptr);
    ASSERT_TRUE(p->GetWeapon()->IsRotating());
    EXPECT_EQ(static_cast<CRotateWeaponTask*>(p->GetWeapon()->GetCurrentTask())->GetDuration(), 1);
    Advance(2); // this tick, and the next one in which the turn ends
    EXPECT_TRUE(p->GetWeapon()->IsPointingAtTarget());
}

TEST_F(AttackerTest, ARangeChangeDropsTheTargetEvenWhenItStillCovers)
{
    m_gun.m_afRange.RemoveAll();
    for (float f : {5.0f, 6.0f, 7.0f})
        m_gun.m_afRange.Add(f);
    m_gun.m_aUpgradeBuildings[1][0] = MO_TYPE(70);
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(6, 4, m_pPlayer2);
    CWeapon* pWeapon = p->GetWeapon();
    ASSERT_TRUE(pWeapon->SetTarget(pTarget));
    EXPECT_FALSE(pWeapon->SetTarget(pTarget)); // the same target changes nothing
    STechChange change;
    change.tech = GAME_TECH(70 + 57);
    change.fNewLevel = 1.0f;
    ASSERT_TRUE(pWeapon->IsTechRelevant(change.tech));
    pWeapon->ApplyTech(change);
    EXPECT_EQ(pWeapon->GetRange(), 6.0f);
    EXPECT_EQ(pWeapon->GetTargetAttackee(), nullptr);
    EXPECT_FALSE(p->IsWeaponActingOnStep()) << "the drop is told to the step's flag";
    EXPECT_EQ(p->GetScannerRadius(), 10);
}

// A step reads the weapon only while the attacker's flag says it has a target or fires on the
// move: the flag follows both through every way they change, and a new weapon starts with neither.
TEST_F(AttackerTest, TheWeaponsStepFlagFollowsItsTargetAndRunAndGunEveryWayTheyChange)
{
    m_gun.m_bRunAndGun = true;
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pNear = MakeAttackee(7, 4, m_pPlayer2);
    CTestAttackee* pOther = MakeAttackee(6, 5, m_pPlayer2);
    const auto expectFlag = [p](bool bActs, const char* szWhen)
    {
        const CWeapon* pWeapon = p->GetWeapon();
        EXPECT_EQ(p->IsWeaponActingOnStep(), bActs) << szWhen;
        EXPECT_EQ(p->IsWeaponActingOnStep(), pWeapon && (pWeapon->HasTarget() || pWeapon->CanFireOnTheMove()))
            << szWhen;
    };
    expectFlag(false, "armed");
    ASSERT_TRUE(p->GetWeapon()->SetTarget(pNear));
    expectFlag(true, "target set");
    p->GetWeapon()->SetTarget(nullptr);
    expectFlag(false, "target cleared");
    p->GetWeapon()->SetRunAndGunLevel(1.0f);
    expectFlag(true, "run-and-gun set");
    p->GetWeapon()->SetRunAndGunLevel(0.0f);
    expectFlag(false, "run-and-gun cleared");
    STechChange change;
    change.tech = GAME_TECH(119);
    change.fNewLevel = 1.0f;
    ASSERT_TRUE(p->GetWeapon()->IsTechRelevant(change.tech));
    p->GetWeapon()->ApplyTech(change);
    expectFlag(true, "run-and-gun researched");
    change.fNewLevel = 0.0f;
    p->GetWeapon()->ApplyTech(change);
    expectFlag(false, "run-and-gun lost");
    // The primary target handed to the weapon directly, and taken away with the order.
    p->SetPrimaryTarget(pNear);
    expectFlag(true, "primary target aimed at");
    p->SwapPrimaryTarget(pOther);
    ASSERT_EQ(p->GetWeapon()->GetTargetAttackee(), pOther);
    expectFlag(true, "primary target swapped");
    p->OnMoved();
    p->ClearTarget(false);
    expectFlag(false, "order cleared");
    // A weapon taken away leaves the flag clear; one made anew starts without either.
    ASSERT_TRUE(p->GetWeapon()->SetTarget(pNear));
    p->RemoveWeapon();
    expectFlag(false, "weapon removed");
    p->OnMoved();
    p->SetWeaponDesign(&m_gun);
    ASSERT_NE(p->GetWeapon(), nullptr);
    expectFlag(false, "weapon made anew");
    ASSERT_TRUE(p->GetWeapon()->SetTarget(pNear));
    expectFlag(true, "new weapon's target set");
    EXPECT_EQ(m_asserts.Failures(), std::vector<std::string>{});
}

TEST_F(AttackerTest, AMutantOwnerGetsItsBenefitBeforeTheAura)
{
    const float fOld = g_balance.fMutantRangeBenefitFromHumans;
    g_balance.fMutantRangeBenefitFromHumans = 0.5f;
    m_gun.m_aUpgradeBuildings[1][0] = MO_TYPE(70);
    CTestArmed* pHuman = Armed(4, 4, m_pPlayer1);
    struct CMutant : CTestArmed
    {
        int GetRace() const override { return 1; }
    };
    CMutant* pMutant = new CMutant();
    const SCreateParams params(MO_UNIT, Ti(8, 8), m_pPlayer2);
    pMutant->Init(params, 0.0f, -1.0f);
    pMutant->OnFinishMapObjInit(SFinishInitParams{&params, false});
    pMutant->SetWeaponDesign(&m_gun);
    STechChange change;
    change.tech = GAME_TECH(70 + 57);
    change.fNewLevel = 2.0f;
    pHuman->GetWeapon()->ApplyTech(change);
    pMutant->GetWeapon()->ApplyTech(change);
    EXPECT_EQ(pHuman->GetWeapon()->GetRangeLevel(), 2.0f);
    EXPECT_EQ(pMutant->GetWeapon()->GetRangeLevel(), 1.0f);
    g_balance.fMutantRangeBenefitFromHumans = fOld;
}

TEST_F(AttackerTest, ADesignWithoutFireIntervalOrRangeGivesZerosNotInfinities)
{
    static CWeaponDesign d;
    ArmedTest::MakeWeaponDesign(d, W_CANNON, 0.0f, 10.0f, 0);
    CTestArmed* p = Armed(4, 4, m_pPlayer1, &d);
    CTestAttackee* pTarget = MakeAttackee(4, 4, m_pPlayer2);
    ASSERT_TRUE(p->HasWeapon());
    float fDps = -1.0f, fRange = -1.0f, fArea = -1.0f;
    p->GetWeaponStats(fDps, fRange, fArea);
    EXPECT_EQ(fDps, 0.0f);
    EXPECT_EQ(p->GetWeapon()->GetDamageRate(pTarget), 0.0f);
    EXPECT_TRUE(std::isfinite(p->GetWeapon()->GetSpread(0.0f, pTarget)));
    EXPECT_TRUE(std::isfinite(p->GetWeapon()->ChanceToHit(false, pTarget, 0.0f)));
    EXPECT_EQ(p->GetTargetScore(pTarget, 0.0f), -1.0f); // no rate: no target
}

TEST_F(AttackerTest, TheSpreadRunsFromTheCloseRangeValueToOneAtFullRange)
{
    m_gun.m_fAccuracyBonusCloseRange = 0.5f;
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CTestAttackee* pTarget = MakeAttackee(6, 4, m_pPlayer2);
    CWeapon* pWeapon = p->GetWeapon();
    EXPECT_FLOAT_EQ(pWeapon->GetSpread(0.0f, pTarget), 0.5f);
    EXPECT_FLOAT_EQ(pWeapon->GetSpread(5.0f, pTarget), 1.0f);
    // An altitude difference beyond half the range counts as half the range.
    Tile(4, 4)->SetAltitude(100.0f);
    p->RefreshPosition();
    const float fAtHalf = 0.5f + (5.0f - 0.5f * 2.5f) * 0.5f / 5.0f;
    EXPECT_FLOAT_EQ(pWeapon->GetSpread(5.0f, pTarget), fAtHalf);
    // A curve without area hits always.
    EXPECT_EQ(pWeapon->ChanceToHit(false, pTarget, 3.0f), 1.0f);
}

TEST_F(AttackerTest, EqualSeedsGiveEqualMissVectorsAndNoTargetIsARawDraw)
{
    Base::TStack<float> aCurve;
    for (float f : {1.0f, 0.5f, 0.25f})
        aCurve.Add(f);
    m_gun.m_accuracyGround.Set_AreaCache(aCurve, 0.0f, 2.0f, 0.1f);
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    CWeapon* pWeapon = p->GetWeapon();
    Base::CRandomNumberGenerator a(77), b(77), c(77);
    EXPECT_EQ(pWeapon->CalcMissDistance(3.0f, a), m_gun.m_accuracyGround.GetRandom(c));
    a.SetSeed(5);
    b.SetSeed(5);
    const Base::CVector2D va = pWeapon->CalcMissVector(4.0f, a);
    const Base::CVector2D vb = pWeapon->CalcMissVector(4.0f, b);
    EXPECT_EQ(va.x, vb.x);
    EXPECT_EQ(va.y, vb.y);
    // Half the area of the curve lies below its median draw.
    const float fHalf = m_gun.m_accuracyGround.GetTotalArea() / 2.0f;
    struct SFixed
    {
        float RandomUniform() { return 0.5f; }
    } fixed;
    EXPECT_NEAR(m_gun.m_accuracyGround.GetArea_ForUserDataPart(m_gun.m_accuracyGround.GetRandom(fixed)), fHalf, 1e-3f);
}

TEST_F(AttackerTest, TheTileDangerSumsTheEnemyDamagePerSecondInReach)
{
    Armed(4, 4, m_pPlayer1); // 10 damage every 10 ticks: 100 a second
    EXPECT_FLOAT_EQ(Tile(6, 4)->GetDangerScore(m_pTeam2), 100.0f);
    EXPECT_EQ(Tile(6, 4)->GetDangerScore(m_pTeam1), 0.0f);  // its own team
    EXPECT_EQ(Tile(12, 4)->GetDangerScore(m_pTeam2), 0.0f); // scanned, out of reach
    for (int i = 0; i < 12; ++i)
        Armed(5, 5, m_pPlayer1);
    EXPECT_EQ(Tile(6, 4)->GetDangerScore(m_pTeam2), 1000.0f);
    EXPECT_EQ(g_pfnTileDangerScore(STilePos(6, 4), m_pTeam2), 1000.0f);
}

TEST_F(AttackerTest, TheLineOfFireTitleShowsAnObstructionFor150Ticks)
{
    CTestArmed* p = Armed(4, 4, m_pPlayer1);
    Advance(200);
    p->OnShotObstructed();
    CAttacker::SMouseOverText text;
    Advance(150);
    EXPECT_TRUE(p->GetAttackerMouseOverText(text));
    EXPECT_EQ(text.strTitle, u"Line-Of-Fire Obstructed");
    Advance(1);
    CAttacker::SMouseOverText later;
    EXPECT_FALSE(p->GetAttackerMouseOverText(later));
    EXPECT_TRUE(later.strTitle.IsEmpty());
}

TEST_F(AttackerTest, AreasShowWithTheDecimalsTheyNeed)
{
    const std::pair<float, int> aCases[] = {{1.25f, 3}, {2.25f, 1}, {1.5f, 1}, {3.0f, 0}};
    for (const auto& c : aCases)
        EXPECT_EQ(CAttacker::AreaDisplayMode(c.first), c.second) << c.first;
}

// The tiles the attacker watches are those of its scanner's circle, while the attacker walks,
// jumps and its circle grows and shrinks.
TEST_F(AttackerTest, TheWatchedTilesAreThoseCarryingTheAttackersMarker)
{
    CTestArmed* p = Armed(4, 16, m_pPlayer1);
    int cMismatches = 0;
    auto check = [&]()
    {
        const STilePos centre = p->GetTilePos();
        Base::TStack<Base::TVector2D<int>> aCircle;
        Base::IPlotter::MakeBreshFilledCircle(Base::TVector2D<int>(centre.x, centre.y), p->GetScannerRadius(), aCircle);
        std::vector<bool> abInCircle(size_t(MapSide() * MapSide()), false);
        for (int i = 0; i < aCircle.Count(); ++i)
            if (aCircle[i].x >= 0 && aCircle[i].x < MapSide() && aCircle[i].y >= 0 && aCircle[i].y < MapSide())
                abInCircle[size_t(aCircle[i].y * MapSide() + aCircle[i].x)] = true;
        for (int y = 0; y < MapSide(); ++y)
            for (int x = 0; x < MapSide(); ++x)
                cMismatches += p->IsScanningTile(Tile(x, y)) != abInCircle[size_t(y * MapSide() + x)];
    };
    auto walk = [&](int dx, int dy, int cSteps)
    {
        for (int i = 0; i < cSteps; ++i)
        {
            const STilePos t = p->GetTilePos();
            p->SetTile(Tile(t.x + dx, t.y + dy));
            p->OnMoved();
            check();
        }
    };
    check();
    walk(1, 0, 20);
    walk(-1, 1, 8);
    p->SetRangeAndArea(16.0f, 0.0f); // the widest circle, laid over the old one's slots
    check();
    walk(0, -1, 12);
    p->SetTile(Tile(5, 5)); // a jump re-registers the circle
    p->OnMoved();
    check();
    p->SetRangeAndArea(3.0f, 0.0f);
    check();
    walk(1, 1, 10);
    EXPECT_EQ(cMismatches, 0);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A tile lists its watchers newest first while watchers leave from the middle of its marks (so
// that the later marks move down) and come back; each moved mark is still found and dropped.
TEST_F(AttackerTest, ATilesWatchersStayNewestFirstAsTheyLeaveAndReturn)
{
    CGameTile* pWatched = Tile(15, 16);
    std::vector<CTestArmed*> ap;
    for (int i = 0; i < 6; ++i)
        ap.push_back(Armed(6, 16, m_pPlayer1));
    auto step = [](CTestArmed* p, int dx)
    {
        const STilePos t = p->GetTilePos();
        p->SetTile(Tile(t.x + dx, t.y));
        p->OnMoved();
    };
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{ap[5], ap[4], ap[3], ap[2], ap[1], ap[0]}));
    for (int i : {1, 3, 0, 2})
    {
        step(ap[size_t(i)], -1);
        step(ap[size_t(i)], -1);
    }
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{ap[5], ap[4]}));
    step(ap[0], 1);
    step(ap[0], 1);
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{ap[0], ap[5], ap[4]}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ap[size_t(i)]->IsScanningTile(pWatched), i == 0 || i >= 4) << i;
    step(ap[4], -1);
    step(ap[4], -1);
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{ap[0], ap[5]}));
    EXPECT_FALSE(ap[4]->IsScanningTile(pWatched));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A rescan of a tile where something stands queues each attacker watching it and no other; a
// tile where nothing stands queues none.
TEST_F(AttackerTest, ARescanOfAnOccupiedTileQueuesItsWatchersAndNoOther)
{
    CTestArmed* pNear = Armed(4, 4, m_pPlayer1);
    CTestArmed* pOther = Armed(8, 6, m_pPlayer1);
    CTestArmed* pFar = Armed(28, 28, m_pPlayer1);
    MakeAttackee(5, 5, m_pPlayer1);
    CAttacker::ScanPendingAttackers();
    for (CTestArmed* p : {pNear, pOther, pFar})
        ASSERT_FALSE(p->IsScanQueued());
    ASSERT_TRUE(pNear->IsScanningTile(Tile(5, 5)) && pOther->IsScanningTile(Tile(5, 5)));
    ASSERT_FALSE(pFar->IsScanningTile(Tile(5, 5)));
    CAttacker::RescanAttackersOnTile(Tile(6, 5));
    for (CTestArmed* p : {pNear, pOther, pFar})
        EXPECT_FALSE(p->IsScanQueued());
    CAttacker::RescanAttackersOnTile(Tile(5, 5));
    EXPECT_TRUE(pNear->IsScanQueued());
    EXPECT_TRUE(pOther->IsScanQueued());
    EXPECT_FALSE(pFar->IsScanQueued());
    CAttacker::ScanPendingAttackers();
    EXPECT_FALSE(pNear->IsScanQueued());
}

// Nine watchers of a tile leave it one by one, so that the leaver's mark lies at every place of
// the tile's array (first, last, inside a run of four, in the tail); each remaining watcher
// still finds its own mark. A gone watcher's marks go with it: one made after
// it is listed alone.
TEST_F(AttackerTest, EachWatcherFindsItsOwnMarkWhereverItLiesAmongTheTilesMarks)
{
    CGameTile* pWatched = Tile(15, 16);
    std::vector<CTestArmed*> ap;
    for (int i = 0; i < 9; ++i)
        ap.push_back(Armed(6, 16, m_pPlayer1));
    auto leave = [](CTestArmed* p)
    {
        for (int i = 0; i < 2; ++i)
        {
            const STilePos t = p->GetTilePos();
            p->SetTile(Tile(t.x - 1, t.y));
            p->OnMoved();
        }
    };
    std::vector<bool> abLeft(ap.size(), false);
    for (int iLeaver : {4, 8, 0, 5, 2, 7, 1, 6, 3})
    {
        leave(ap[size_t(iLeaver)]);
        abLeft[size_t(iLeaver)] = true;
        std::vector<CAttacker*> aExpected;
        for (size_t i = ap.size(); i-- > 0;)
            if (!abLeft[i])
                aExpected.push_back(ap[i]);
        EXPECT_EQ(WatchersOf(pWatched), aExpected) << iLeaver;
        for (size_t i = 0; i < ap.size(); ++i)
            EXPECT_EQ(ap[i]->IsScanningTile(pWatched), !abLeft[i]) << iLeaver << " " << i;
    }
    CTestArmed* pBack = Armed(6, 16, m_pPlayer1);
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{pBack}));
    pBack->Destroy();
    CGameObj::FlushGarbage();
    CTestArmed* pNext = Armed(6, 16, m_pPlayer1);
    EXPECT_EQ(WatchersOf(pWatched), (std::vector<CAttacker*>{pNext}));
    EXPECT_TRUE(pNext->IsScanningTile(pWatched));
    EXPECT_FALSE(ap[0]->IsScanningTile(pWatched));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// An owner's mark is found from either end of a tile's marks, among a few, around the eight a
// head compares at once and across lines, and a mark taken off is not found again from either
// end, though the places past the last mark still hold copies of marks that moved down.
TEST_F(AttackerTest, AMarkIsFoundFromEitherEndAndNotAfterItLeft)
{
    CGameTile* pTile = Tile(20, 20);
    for (int cMarks : {3, 5, 8, 9, 16, 17, 28, 29, 40, 75})
        for (bool bOldestFirst : {false, true})
            for (int iLeaving : {0, cMarks / 2, cMarks - 2, cMarks - 1})
            {
                std::vector<uint32_t> ah;
                for (int i = 0; i < cMarks; ++i)
                {
                    ah.push_back(CAttackerMarks::AcquireHandle(nullptr));
                    CAttackerMarks::Add(pTile, SAttackerMark(ah.back(), 0));
                }
                auto removeOwn = [&](uint32_t h) {
                    return bOldestFirst ? CAttackerMarks::RemoveOwn<true>(h, pTile) : CAttackerMarks::RemoveOwn<false>(h, pTile);
                };
                const uint32_t hLeaving = ah[size_t(iLeaving)];
                const uint32_t hNewest = ah.back();
                EXPECT_TRUE(removeOwn(hLeaving)) << cMarks << " " << bOldestFirst << " " << iLeaving;
                EXPECT_FALSE(removeOwn(hLeaving)) << cMarks << " " << bOldestFirst << " " << iLeaving;
                if (hNewest != hLeaving)
                {
                    // The newest moved down one place; its old place is past the count now.
                    EXPECT_TRUE(removeOwn(hNewest)) << cMarks << " " << bOldestFirst << " " << iLeaving;
                    EXPECT_FALSE(removeOwn(hNewest)) << cMarks << " " << bOldestFirst << " " << iLeaving;
                }
                std::vector<uint32_t> ahLeft;
                CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) { ahLeft.insert(ahLeft.begin(), mark.GetOwnerHandle()); });
                std::vector<uint32_t> ahExpected;
                for (uint32_t h : ah)
                    if (h != hLeaving && h != hNewest)
                        ahExpected.push_back(h);
                EXPECT_EQ(ahExpected, ahLeft) << cMarks << " " << bOldestFirst << " " << iLeaving;
                for (uint32_t h : ahExpected)
                    EXPECT_TRUE(removeOwn(h)) << cMarks << " " << bOldestFirst << " " << iLeaving;
                for (uint32_t h : ah)
                    CAttackerMarks::ReleaseHandle(h);
            }
    EXPECT_FALSE(CAttackerMarks::AnyMarks());
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Marks of owners whose handles are too large for a tile's head are laid among the others (a
// head moved to the block before each): the tile keeps the order laid, and each mark is found
// and taken off from either end, at its index, and not found again.
TEST_F(AttackerTest, MarksOfLargeHandlesKeepTheTilesOrderAmongTheOthers)
{
    CGameTile* pTile = Tile(20, 20);
    std::vector<uint32_t> ahAll;
    for (int i = 0; i < 4200; ++i)
        ahAll.push_back(CAttackerMarks::AcquireHandle(nullptr));
    ASSERT_GE(ahAll[4100], 4096u);
    std::vector<uint32_t> ahLaid;
    for (int k = 0; k < 60; ++k)
    {
        const uint32_t h = k % 7 == 3 || k > 55 ? ahAll[size_t(4100 + k)] : ahAll[size_t(k)];
        CAttackerMarks::Add(pTile, SAttackerMark(h, k % 3));
        ahLaid.push_back(h);
    }
    auto check = [&](int iStep) {
        std::vector<uint32_t> ahListed;
        CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t i) {
            ahListed.insert(ahListed.begin(), mark.GetOwnerHandle());
            EXPECT_EQ(CAttackerMarks::At(pTile, i).nWord, mark.nWord) << iStep;
        });
        EXPECT_EQ(ahListed, ahLaid) << iStep;
        for (uint32_t h : ahLaid)
        {
            const int iMark = CAttackerMarks::IndexOf(h, pTile);
            ASSERT_GE(iMark, 0) << iStep;
            EXPECT_EQ(CAttackerMarks::At(pTile, uint32_t(iMark)).GetOwnerHandle(), h) << iStep;
        }
    };
    check(-1);
    for (int j = 0; !ahLaid.empty(); ++j)
    {
        const size_t iLeaving = size_t(j * 17) % ahLaid.size();
        const uint32_t h = ahLaid[iLeaving];
        const bool bOldestFirst = j % 2 == 0;
        EXPECT_TRUE(bOldestFirst ? CAttackerMarks::RemoveOwn<true>(h, pTile) : CAttackerMarks::RemoveOwn<false>(h, pTile)) << j;
        EXPECT_FALSE(CAttackerMarks::RemoveOwn<true>(h, pTile)) << j;
        EXPECT_FALSE(CAttackerMarks::RemoveOwn<false>(h, pTile)) << j;
        ahLaid.erase(ahLaid.begin() + std::ptrdiff_t(iLeaving));
        if (j % 9 == 4)
        {
            // A large one and a small one come back as the newest.
            for (uint32_t hBack : {ahAll[size_t(4160 + j / 9)], ahAll[size_t(100 + j)]})
            {
                CAttackerMarks::Add(pTile, SAttackerMark(hBack, 1));
                ahLaid.push_back(hBack);
            }
        }
        check(j);
        if (j > 200)
            break;
    }
    for (uint32_t h : ahLaid)
        EXPECT_TRUE(CAttackerMarks::RemoveOwn<false>(h, pTile));
    for (uint32_t h : ahAll)
        CAttackerMarks::ReleaseHandle(h);
    EXPECT_FALSE(CAttackerMarks::AnyMarks());
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A step lays its mark on a run of tiles up to and including the first that may hold objects,
// whatever their heads hold (none, a few, a full head that spills, a mark too wide for a head),
// and goes on from there: each tile lists its marks in the order laid, the step's the newest,
// and the marks are counted (none is left once all are taken off).
TEST_F(AttackerTest, AStepsMarksGoOnEachTileUpToTheFirstThatMayHoldObjects)
{
    std::vector<uint32_t> ahAll;
    for (int i = 0; i < 4200; ++i)
        ahAll.push_back(CAttackerMarks::AcquireHandle(nullptr));
    CGameTile* const apTiles[] = {Tile(3, 3), Tile(4, 3), Tile(5, 3), Tile(6, 3), Tile(7, 3), Tile(8, 3)};
    const int aFill[] = {0, 3, 28, 0, 28, 40};
    std::vector<std::vector<uint32_t>> aahLaid(std::size(apTiles));
    for (size_t iTile = 0; iTile < std::size(apTiles); ++iTile)
        for (int k = 0; k < aFill[iTile]; ++k)
        {
            CAttackerMarks::Add(apTiles[iTile], SAttackerMark(ahAll[size_t(k)], k % 3));
            aahLaid[iTile].push_back(ahAll[size_t(k)]);
        }
    const bool abStop[] = {false, false, true, false, false, false};
    for (uint32_t hStep : {ahAll[100], ahAll[4150]})
    {
        const SAttackerMark mark(hStep, 2);
        EXPECT_EQ(CAttackerMarks::AddToEachUntil(apTiles, abStop, 6, mark), 3);
        for (size_t iTile = 0; iTile < std::size(apTiles); ++iTile)
            EXPECT_EQ(CAttackerMarks::IndexOf(hStep, apTiles[iTile]) >= 0, iTile < 3)
                << hStep << " " << iTile;
        EXPECT_EQ(CAttackerMarks::AddToEachUntil(apTiles + 3, abStop + 3, 3, mark), 3);
        for (std::vector<uint32_t>& ahLaid : aahLaid)
            ahLaid.push_back(hStep);
    }
    for (size_t iTile = 0; iTile < std::size(apTiles); ++iTile)
    {
        std::vector<uint32_t> ahListed;
        CAttackerMarks::ForEachNewestFirst(apTiles[iTile], [&](SAttackerMark mark, uint32_t) {
            ahListed.insert(ahListed.begin(), mark.GetOwnerHandle());
        });
        EXPECT_EQ(ahListed, aahLaid[iTile]) << iTile;
        for (uint32_t h : aahLaid[iTile])
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(h, apTiles[iTile])) << iTile;
    }
    EXPECT_FALSE(CAttackerMarks::AnyMarks());
    for (uint32_t h : ahAll)
        CAttackerMarks::ReleaseHandle(h);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Scanners passing over a tile one after another take their marks off oldest first while new
// ones are laid: the marks after each that leaves move down, the head filling only with marks,
// and at every step the tile lists its marks in the order laid, each found once from either end.
TEST_F(AttackerTest, MarksLeavingOldestFirstAsNewOnesComeKeepTheOrder)
{
    CGameTile* pTile = Tile(20, 20);
    for (int cLive : {2, 5, 15, 24, 27, 40})
    {
        std::vector<uint32_t> ahAll, ahLaid;
        for (int i = 0; i < cLive + 90; ++i)
            ahAll.push_back(CAttackerMarks::AcquireHandle(nullptr));
        for (size_t i = 0; i < ahAll.size(); ++i)
        {
            CAttackerMarks::Add(pTile, SAttackerMark(ahAll[i], int(i % 3)));
            ahLaid.push_back(ahAll[i]);
            if (int(ahLaid.size()) > cLive)
            {
                // The oldest leaves; now and then the one after it too, found from the newest end.
                EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(ahLaid.front(), pTile)) << cLive << " " << i;
                ahLaid.erase(ahLaid.begin());
                if (i % 11 == 5)
                {
                    EXPECT_TRUE(CAttackerMarks::RemoveOwn<false>(ahLaid.front(), pTile)) << cLive << " " << i;
                    ahLaid.erase(ahLaid.begin());
                }
            }
            std::vector<uint32_t> ahListed;
            CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t iMark) {
                ahListed.insert(ahListed.begin(), mark.GetOwnerHandle());
                EXPECT_EQ(CAttackerMarks::At(pTile, iMark).nWord, mark.nWord) << cLive << " " << i;
            });
            ASSERT_EQ(ahListed, ahLaid) << cLive << " " << i;
        }
        for (uint32_t h : ahLaid)
        {
            EXPECT_GE(CAttackerMarks::IndexOf(h, pTile), 0) << cLive;
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(h, pTile)) << cLive;
            EXPECT_FALSE(CAttackerMarks::RemoveOwn<false>(h, pTile)) << cLive;
        }
        EXPECT_FALSE(CAttackerMarks::AnyMarks());
        for (uint32_t h : ahAll)
            CAttackerMarks::ReleaseHandle(h);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A mark leaving any place of a head of any fill (the marks after it moved one by one or as
// runs of every length): the tile lists the rest in the order laid, each at its place, and the
// heads of the tiles beside it, laid in the same lines' neighbourhood, keep their marks.
TEST_F(AttackerTest, AMarkLeavingAnyPlaceOfAHeadLeavesTheRestInOrder)
{
    CGameTile* pTile = Tile(20, 20);
    CGameTile* apBeside[] = {Tile(19, 20), Tile(21, 20)};
    std::vector<uint32_t> ah;
    for (int i = 0; i < 30; ++i)
        ah.push_back(CAttackerMarks::AcquireHandle(nullptr));
    // The neighbours' heads are full, so that a write past the tile's head would change a mark.
    for (CGameTile* p : apBeside)
        for (int i = 0; i < 28; ++i)
            CAttackerMarks::Add(p, SAttackerMark(ah[size_t(i)], 1));
    auto listed = [](CGameTile* p) {
        std::vector<uint32_t> ahListed;
        CAttackerMarks::ForEachNewestFirst(p, [&](SAttackerMark mark, uint32_t) { ahListed.insert(ahListed.begin(), mark.nWord); });
        return ahListed;
    };
    const std::vector<uint32_t> aBeside = listed(apBeside[0]);
    for (int cMarks = 1; cMarks <= 28; ++cMarks)
        for (int iLeaving = 0; iLeaving < cMarks; ++iLeaving)
        {
            std::vector<uint32_t> aExpected;
            for (int i = 0; i < cMarks; ++i)
            {
                const SAttackerMark mark(ah[size_t(i)], i % 3);
                CAttackerMarks::Add(pTile, mark);
                if (i != iLeaving)
                    aExpected.push_back(mark.nWord);
            }
            const bool bOldestFirst = (cMarks + iLeaving) % 2 == 0;
            const uint32_t hLeaving = ah[size_t(iLeaving)];
            EXPECT_TRUE(bOldestFirst ? CAttackerMarks::RemoveOwn<true>(hLeaving, pTile) : CAttackerMarks::RemoveOwn<false>(hLeaving, pTile))
                << cMarks << " " << iLeaving;
            EXPECT_EQ(listed(pTile), aExpected) << cMarks << " " << iLeaving;
            for (size_t i = 0; i < aExpected.size(); ++i)
                EXPECT_EQ(CAttackerMarks::IndexOf(SAttackerMark::FromWord(aExpected[i]).GetOwnerHandle(), pTile), int(i))
                    << cMarks << " " << iLeaving;
            for (CGameTile* p : apBeside)
                EXPECT_EQ(listed(p), aBeside) << cMarks << " " << iLeaving;
            for (uint32_t nWord : aExpected)
                EXPECT_TRUE(CAttackerMarks::RemoveOwn<false>(SAttackerMark::FromWord(nWord).GetOwnerHandle(), pTile));
        }
    for (CGameTile* p : apBeside)
        for (int i = 0; i < 28; ++i)
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(ah[size_t(i)], p));
    EXPECT_FALSE(CAttackerMarks::AnyMarks());
    for (uint32_t h : ah)
        CAttackerMarks::ReleaseHandle(h);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Marks leaving from the middle of a tile's head move the marks after them down: the first
// left keeps its index and those after it follow at once; when those leave too, newest first,
// the next marks are laid right after the first.
TEST_F(AttackerTest, MarksLeavingTheMiddleOfAHeadMoveTheLaterOnesDown)
{
    CGameTile* pTile = Tile(20, 20);
    std::vector<uint32_t> ah;
    for (int i = 0; i < 14; ++i)
        ah.push_back(CAttackerMarks::AcquireHandle(nullptr));
    for (int i = 0; i < 12; ++i)
        CAttackerMarks::Add(pTile, SAttackerMark(ah[size_t(i)], 0));
    // Marks 1 to 7 each have more than three after them: those move down as runs.
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(ah[size_t(i)], pTile)) << i;
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(CAttackerMarks::IndexOf(ah[size_t(i)], pTile), i - 7) << i;
    for (int i = 11; i >= 8; --i)
        EXPECT_TRUE(CAttackerMarks::RemoveOwn<false>(ah[size_t(i)], pTile)) << i;
    CAttackerMarks::Add(pTile, SAttackerMark(ah[12], 1));
    CAttackerMarks::Add(pTile, SAttackerMark(ah[13], 2));
    std::vector<uint32_t> ahListed;
    CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) { ahListed.push_back(mark.GetOwnerHandle()); });
    EXPECT_EQ(ahListed, (std::vector<uint32_t>{ah[13], ah[12], ah[0]}));
    EXPECT_EQ(CAttackerMarks::IndexOf(ah[0], pTile), 0);
    EXPECT_EQ(CAttackerMarks::IndexOf(ah[12], pTile), 1);
    EXPECT_EQ(CAttackerMarks::IndexOf(ah[13], pTile), 2);
    for (uint32_t h : {ah[0], ah[12], ah[13]})
        EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(h, pTile));
    EXPECT_FALSE(CAttackerMarks::AnyMarks());
    for (uint32_t h : ah)
        CAttackerMarks::ReleaseHandle(h);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A full head whose marks leave from its front only (the marks that left first), its middle,
// both, or none (the head full: its oldest half moves to the block) is given one more mark: the
// tile lists what is left and the new mark in the order laid, each at its index, and each mark
// is taken off once.
TEST_F(AttackerTest, AFullHeadGivenOneMoreKeepsTheOrderWhereverMarksLeft)
{
    CGameTile* pTile = Tile(20, 20);
    const std::vector<std::vector<int>> aaiLeaving = {{0, 1, 2, 3}, {0}, {6, 11, 17}, {0, 1, 9}, {}, {2, 3, 4, 5, 6, 7}};
    for (const std::vector<int>& aiLeaving : aaiLeaving)
    {
        std::vector<uint32_t> ah;
        for (int i = 0; i < 29; ++i)
            ah.push_back(CAttackerMarks::AcquireHandle(nullptr));
        // 28 marks fill the head (of small handles, as a test alone gets); those leaving have more
        // than three after them: those move down as runs.
        for (int i = 0; i < 28; ++i)
            CAttackerMarks::Add(pTile, SAttackerMark(ah[size_t(i)], i % 3));
        std::vector<uint32_t> ahExpected;
        for (int i = 0; i < 29; ++i)
            if (std::find(aiLeaving.begin(), aiLeaving.end(), i) == aiLeaving.end())
                ahExpected.push_back(ah[size_t(i)]);
        for (int i : aiLeaving)
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(ah[size_t(i)], pTile)) << i;
        CAttackerMarks::Add(pTile, SAttackerMark(ah[28], 1));
        std::vector<uint32_t> ahListed;
        CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t iMark) {
            ahListed.insert(ahListed.begin(), mark.GetOwnerHandle());
            EXPECT_EQ(CAttackerMarks::At(pTile, iMark).nWord, mark.nWord) << aiLeaving.size();
        });
        EXPECT_EQ(ahListed, ahExpected) << aiLeaving.size();
        for (uint32_t h : ahExpected)
        {
            const int iMark = CAttackerMarks::IndexOf(h, pTile);
            ASSERT_GE(iMark, 0) << aiLeaving.size();
            EXPECT_EQ(CAttackerMarks::At(pTile, uint32_t(iMark)).GetOwnerHandle(), h) << aiLeaving.size();
        }
        for (uint32_t h : ahExpected)
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<true>(h, pTile)) << aiLeaving.size();
        EXPECT_FALSE(CAttackerMarks::AnyMarks());
        for (uint32_t h : ah)
            CAttackerMarks::ReleaseHandle(h);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// A tile's marks come and go from places among the newest, of a full head and of one whose
// oldest marks moved on to the block: for each mix the tile lists what is left in the order
// laid, and each mark is found and taken off once.
TEST_F(AttackerTest, MarksLeavingAmongTheNewestLeaveTheRestInOrder)
{
    CGameTile* pTile = Tile(20, 20);
    struct SCase
    {
        int cFirst;   // marks laid first
        int iEvery;   // then every iEvery-th of them, newest first, leaves
        int cMore;    // marks laid after
    };
    for (const SCase& c : {SCase{28, 3, 4}, SCase{28, 2, 20}, SCase{27, 5, 1}, SCase{40, 4, 30}, SCase{6, 2, 60}})
    {
        std::vector<uint32_t> ahAll, ahLaid;
        for (int i = 0; i < c.cFirst + c.cMore; ++i)
            ahAll.push_back(CAttackerMarks::AcquireHandle(nullptr));
        for (int i = 0; i < c.cFirst; ++i)
        {
            CAttackerMarks::Add(pTile, SAttackerMark(ahAll[size_t(i)], 0));
            ahLaid.push_back(ahAll[size_t(i)]);
        }
        for (int i = c.cFirst - 1; i >= 0; i -= c.iEvery)
        {
            EXPECT_TRUE(CAttackerMarks::RemoveOwn<false>(ahAll[size_t(i)], pTile)) << c.cFirst << " " << i;
            ahLaid.erase(std::find(ahLaid.begin(), ahLaid.end(), ahAll[size_t(i)]));
        }
        for (int i = c.cFirst; i < c.cFirst + c.cMore; ++i)
        {
            CAttackerMarks::Add(pTile, SAttackerMark(ahAll[size_t(i)], 0));
            ahLaid.push_back(ahAll[size_t(i)]);
        }
        std::vector<uint32_t> ahListed;
        CAttackerMarks::ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) { ahListed.insert(ahListed.begin(), mark.GetOwnerHandle()); });
        EXPECT_EQ(ahListed, ahLaid) << c.cFirst << " " << c.iEvery << " " << c.cMore;
        for (size_t i = 0; i < ahLaid.size(); ++i)
        {
            const bool bOldestFirst = i % 2 == 0;
            const uint32_t h = ahLaid[bOldestFirst ? i / 2 : ahLaid.size() - 1 - i / 2];
            EXPECT_TRUE(bOldestFirst ? CAttackerMarks::RemoveOwn<true>(h, pTile) : CAttackerMarks::RemoveOwn<false>(h, pTile))
                << c.cFirst << " " << i;
            EXPECT_EQ(CAttackerMarks::IndexOf(h, pTile), -1) << c.cFirst << " " << i;
        }
        EXPECT_FALSE(CAttackerMarks::AnyMarks());
        for (uint32_t h : ahAll)
            CAttackerMarks::ReleaseHandle(h);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Seventy watchers of a tile (several cache lines of marks, the store regrown on the way) leave
// in a scattered order and some come back: the list stays newest first and each watcher finds
// its own mark, wherever it lies, while the others have none there.
TEST_F(AttackerTest, ManyWatchersOfATileStayNewestFirstAsTheyLeaveAndComeBack)
{
    CGameTile* pWatched = Tile(15, 16);
    std::vector<CTestArmed*> ap;
    for (int i = 0; i < 70; ++i)
        ap.push_back(Armed(6, 16, m_pPlayer1));
    auto step = [](CTestArmed* p, int dx)
    {
        for (int i = 0; i < 2; ++i)
        {
            const STilePos t = p->GetTilePos();
            p->SetTile(Tile(t.x + dx, t.y));
            p->OnMoved();
        }
    };
    std::vector<CTestArmed*> aExpected(ap.rbegin(), ap.rend()); // newest first
    auto check = [&](int iStep)
    {
        EXPECT_EQ(WatchersOf(pWatched), std::vector<CAttacker*>(aExpected.begin(), aExpected.end())) << iStep;
        for (size_t i = 0; i < ap.size(); ++i)
            EXPECT_EQ(ap[i]->IsScanningTile(pWatched), std::find(aExpected.begin(), aExpected.end(), ap[i]) != aExpected.end())
                << iStep << " " << i;
    };
    check(-1);
    for (int k = 0; k < 50; ++k)
    {
        CTestArmed* pLeaver = ap[size_t(k * 37 % 70)];
        step(pLeaver, -1);
        aExpected.erase(std::find(aExpected.begin(), aExpected.end(), pLeaver));
        if (k % 5 == 4)
        {
            // One that left earlier comes back as the newest.
            CTestArmed* pBack = ap[size_t((k - 4) * 37 % 70)];
            step(pBack, 1);
            aExpected.insert(aExpected.begin(), pBack);
        }
        check(k);
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// Whether a tile may hold an enemy's watcher follows the marks as watchers of two teams come and
// go, answered from the tile's own-team-only record or from its marks alike.
TEST_F(AttackerTest, ATileHoldsAnEnemyWatcherExactlyWhileOneWatchesIt)
{
    CGameTile* pWatched = Tile(15, 16);
    auto leave = [](CTestArmed* p)
    {
        for (int i = 0; i < 2; ++i)
        {
            const STilePos t = p->GetTilePos();
            p->SetTile(Tile(t.x - 1, t.y));
            p->OnMoved();
        }
    };
    auto enemyOf = [&](const IGameTeam* pTeam) { return CAttackerMarks::MayHoldEnemyOf(pTeam, pWatched); };
    CTestArmed* pFriend = Armed(6, 16, m_pPlayer1);
    EXPECT_FALSE(enemyOf(m_pTeam1));
    EXPECT_TRUE(enemyOf(m_pTeam2));
    CTestArmed* pEnemy = Armed(6, 16, m_pPlayer2);
    EXPECT_TRUE(enemyOf(m_pTeam1));
    CTestArmed* pSecondFriend = Armed(6, 16, m_pPlayer1);
    leave(pEnemy);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(enemyOf(m_pTeam1)) << i;
    EXPECT_TRUE(enemyOf(m_pTeam2));
    leave(pFriend);
    leave(pSecondFriend);
    EXPECT_FALSE(enemyOf(m_pTeam2));
    EXPECT_FALSE(enemyOf(m_pTeam1));
    Armed(6, 16, m_pPlayer2);
    EXPECT_TRUE(enemyOf(m_pTeam1));
    EXPECT_FALSE(enemyOf(m_pTeam2));
    // An object of the first team walking onto the tile is told to the enemy watcher alone.
    CTestAttackee* pWalker = MakeAttackee(30, 16, m_pPlayer1);
    pWalker->SetTile(pWatched);
    EXPECT_FALSE(pFriend->IsCandidate(pWalker));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AttackerTest, AWatcherThatChangedHandsTellsFriendFromFoeByItsNewTeam)
{
    CTestArmed* p = Armed(10, 10, m_pPlayer1);
    CTestAttackee* pFormerFriend = MakeAttackee(30, 10, m_pPlayer1);
    CTestAttackee* pNewFriend = MakeAttackee(30, 12, m_pPlayer2);
    // Given to another player where it stands: off the map and back, its circle left in place.
    CGameTile* pTile = p->GetTile();
    p->SetTile(nullptr);
    p->SetOwnerPlayer(m_pPlayer2);
    p->SetTile(pTile);
    pFormerFriend->SetTile(Tile(12, 10));
    pNewFriend->SetTile(Tile(12, 12));
    EXPECT_TRUE(p->IsCandidate(pFormerFriend));
    EXPECT_FALSE(p->IsCandidate(pNewFriend));
    pFormerFriend->SetTile(Tile(30, 30));
    EXPECT_FALSE(p->IsCandidate(pFormerFriend));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AttackerTest, AnAttackeeTakenOverWhereItStandsIsACandidateOfTheScannersReachingItsTile)
{
    CTestArmed* p = Armed(4, 10, m_pPlayer1);
    // Stepping from x = 5 to x = 6 adds the tile that the circle reaches on the right.
    const int xTurned = 6 + p->GetScannerRadius();
    ASSERT_LT(xTurned, MapSide());
    CTestAttackee* pTurned = MakeAttackee(xTurned, 10, m_pPlayer1);
    auto stepTo = [&](int x) {
        p->SetTile(Tile(x, 10));
        p->OnMoved();
    };
    // The tile is added while it holds a friend only, and left again.
    stepTo(5);
    stepTo(6);
    ASSERT_TRUE(p->IsScanningTile(pTurned->GetTile()));
    EXPECT_FALSE(p->IsCandidate(pTurned));
    stepTo(5);
    stepTo(4);
    // Taken over where it stands, then added again.
    pTurned->SetOwnerPlayer(m_pPlayer2);
    stepTo(5);
    stepTo(6);
    EXPECT_TRUE(p->IsCandidate(pTurned));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace

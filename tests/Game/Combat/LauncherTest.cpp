// Launchers and shots on a small world: the fire task's reloads, reload wait and wind-up, the
// shot's flight, its removal in flight and an owner killed in flight, the artillery's fixed wait,
// the acid bomb following its target, the super gun's recent targets, scatter and grunk.
#include "ArmedTestSupport.h"
#include "CombatTestSupport.h"

#include "Game/Combat/CurvedShots.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/TickHooks.h"
#include "GameBase/TimeLine.h"

using namespace Game;
using ArmedTest::CTestArmed;
using CombatTest::CTestAttackee;

namespace
{

class LauncherTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        CAttacker::OnGameCreated();
        CAttacker::InitAttackerModule();
        TickHooks::g_aPreTick[3].pfn = nullptr; // no per-tick scan: targets are given by hand
        m_fOldStingerSpeed = g_balance.fStingerShotSpeed;
        g_balance.fStingerShotSpeed = 0.04f; // 4 tiles in 100 ticks
        ArmedTest::MakeWeaponDesign(m_stinger, W_STINGER, 8.0f, 10.0f, 100);
        m_stinger.m_nRateOfFireStart = m_stinger.m_nRateOfFireStartMoving = 40;
        // Reloads draw from the game's generator: each test starts from its own seed, not from
        // where the tests before it left the draws.
        CGame::RandNumGen().SetSeed(2024);
    }
    void TearDown() override
    {
        DestroyAllMapObjs();
        CAttacker::OnGameDestroyed();
        g_balance.fStingerShotSpeed = m_fOldStingerSpeed;
        g_pfnTileDangerScore = nullptr;
        g_pfnRescanAttackersOnTile = nullptr;
        g_apfnSimpleEventHandlers[c_nRescanWeaponOwnersEvent] = nullptr;
        g_apfnSimpleEventHandlers[c_nAttackerScanEvent] = nullptr;
        CCombatFixture::TearDown();
    }
    CLauncherImpl* Launcher(CAttacker* p) { return dynamic_cast<CLauncherImpl*>(p->GetWeapon()); }
    // Runs until the launcher has a live shot (at most the ticks); its launch tick, or -1.
    int RunToFirstShot(CLauncherImpl* pLauncher, int ticksMax)
    {
        for (int i = 0; i < ticksMax && pLauncher->GetShots().IsEmpty(); ++i)
            Advance(1);
        return pLauncher->GetShots().IsEmpty() ? -1 : pLauncher->GetShots()[0]->GetLaunchTick();
    }

    CWeaponDesign m_stinger, m_artillery;
    float m_fOldStingerSpeed = 0.0f;
};

TEST_F(LauncherTest, ReloadsLieWithinTheirBandAndTwoInARowDiffer)
{
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
    CLauncherImpl* pLauncher = Launcher(p);
    ASSERT_NE(pLauncher, nullptr);
    int nPrev = pLauncher->GetTicksReload(), cSame = 0;
    for (int i = 0; i < 200; ++i)
    {
        const int n = pLauncher->CalcReloadTicks();
        // base × (1.2 − r) lies in (80, 120]; truncated to whole ticks, 80 itself occurs.
        EXPECT_GE(n, 80);
        EXPECT_LE(n, 120);
        cSame += n == nPrev ? 1 : 0;
        nPrev = n;
    }
    EXPECT_LT(cSame, 20); // 41 possible values: repeats are rare
    EXPECT_NE(pLauncher->CalcReloadTicks(), pLauncher->CalcReloadTicks());
}

TEST_F(LauncherTest, APendingReloadIsWaitedOutAndALongerStartDelayWindsUp)
{
    struct SCase
    {
        int ticksStart;
        bool bWindsUp;
    };
    for (const SCase c : {SCase{40, false}, SCase{300, true}})
    {
        m_stinger.m_nRateOfFireStart = m_stinger.m_nRateOfFireStartMoving = c.ticksStart;
        CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
        CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2, 1000.0f);
        CLauncherImpl* pLauncher = Launcher(p);
        const int tickFired = Now();
        pLauncher->SetTickLastFire(tickFired);
        const int ticksReload = pLauncher->GetTicksReload();
        Advance(30);
        ASSERT_TRUE(pLauncher->SetTarget(pTarget));
        EXPECT_EQ(pLauncher->IsWindingUp(), c.bWindsUp);
        int ticksLeft = 0, ticksCycle = 0;
        EXPECT_EQ(pLauncher->GetReloadStatus(ticksLeft, ticksCycle), !c.bWindsUp);
        if (!c.bWindsUp)
        {
            EXPECT_EQ(ticksLeft, ticksReload - 30);
        }
        const int tickExpected = c.bWindsUp ? Now() + c.ticksStart : tickFired + ticksReload;
        EXPECT_EQ(RunToFirstShot(pLauncher, 400), tickExpected) << c.ticksStart;
        EXPECT_FALSE(pLauncher->IsWindingUp());
        EXPECT_EQ(pLauncher->GetTickLastFire(), tickExpected);
        DestroyAllMapObjs();
    }
}

TEST_F(LauncherTest, AMindBlasterReloadsAtAConstantInterval)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_MINDBLASTER, 8.0f, 10.0f, 100);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    EXPECT_EQ(p->GetWeapon(), nullptr); // only a Mind Blaster unit carries it through the table
    auto* pLauncher = dynamic_cast<CMindBlasterLauncher*>(CreateMindBlasterLauncher(p, &m_artillery));
    ASSERT_NE(pLauncher, nullptr);
    EXPECT_EQ(pLauncher->GetTicksReload(), 100);
    EXPECT_EQ(pLauncher->CalcReloadTicks(), 100);
    EXPECT_EQ(pLauncher->CalcReloadTicks(), 100);
}

TEST_F(LauncherTest, NetFreezesAndFireRainBurnsStayFinite)
{
    const float fOld = g_balance.fCaptureBasisTime;
    g_balance.fCaptureBasisTime = 300.0f;
    EXPECT_EQ(CalcNetFreezeTicks(1, 0.5f), 1200);
    EXPECT_GE(CalcNetFreezeTicks(1, 0.0f), 1); // a radius of 0 gives no infinity
    g_balance.fCaptureBasisTime = 0.0f;
    EXPECT_EQ(CalcNetFreezeTicks(3, 0.5f), 1);
    g_balance.fCaptureBasisTime = fOld;
    EXPECT_EQ(CalcFireRainBurn(2, 9.0f), 5);
    EXPECT_EQ(CalcFireRainBurn(0, 0.0f), 0); // without a launcher
    EXPECT_EQ(CalcFireRainBurn(1, 1.5f), 2);
}

TEST_F(LauncherTest, TargetTrackingStartsAtOnce)
{
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
    CLauncherImpl* pLauncher = Launcher(p);
    EXPECT_EQ(pLauncher->GetStartTicks(), 40);
    pLauncher->SetTargetTracking(true);
    EXPECT_EQ(pLauncher->GetStartTicks(), 0);
}

TEST_F(LauncherTest, FlightTicksAreAtLeastOneAndNeverInfinite)
{
    EXPECT_EQ(CShot::CalcFlightTicks(0.0f, 0.12f), 1);
    EXPECT_EQ(CShot::CalcFlightTicks(4.0f, 0.12f), 33);
    EXPECT_EQ(CShot::CalcFlightTicks(4.0f, 0.0f), 1); // a ShotSpeed of 0 in the balance
}

TEST_F(LauncherTest, AShotDestroyedInFlightDealsNothingAndLeavesTheList)
{
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
    CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2, 100.0f);
    CLauncherImpl* pLauncher = Launcher(p);
    pLauncher->SetTarget(pTarget);
    ASSERT_GE(RunToFirstShot(pLauncher, 200), 0);
    CShot* pShot = pLauncher->GetShots()[0];
    EXPECT_EQ(pShot->GetFlightTicks(), 100);
    pShot->Destroy();
    EXPECT_TRUE(pLauncher->GetShots().IsEmpty());
    pLauncher->SetTarget(nullptr);
    Advance(150);
    EXPECT_EQ(pTarget->GetHitPoints(), 100.0f);
}

TEST_F(LauncherTest, AnOwnerKilledInFlightDoesNotStopItsShot)
{
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
    CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2, 100.0f);
    CLauncherImpl* pLauncher = Launcher(p);
    pLauncher->SetTarget(pTarget);
    const int tickLaunch = RunToFirstShot(pLauncher, 200);
    ASSERT_GE(tickLaunch, 0);
    p->Destroy(); // its weapon goes; the shot keeps the launcher and the owner's record
    Advance(tickLaunch + 100 - Now() + 1);
    EXPECT_EQ(pTarget->GetHitPoints(), 90.0f);
}

TEST_F(LauncherTest, ArtilleryAtDistanceZeroLandsAfter150Ticks)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_ARTILLERY, 8.0f, 10.0f, 100);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    CTestAttackee* pTarget = MakeAttackee(4, 4, m_pPlayer2, 100.0f);
    CLauncherImpl* pLauncher = Launcher(p);
    ASSERT_NE(dynamic_cast<CArtilleryLauncher*>(pLauncher), nullptr);
    pLauncher->SetTarget(pTarget);
    pLauncher->StopFiring(); // the shell is fired by hand
    CShot* pShot = CArtilleryShot::Create(pLauncher);
    EXPECT_EQ(pShot->GetFlightTicks(), 150);
    EXPECT_EQ(pShot->GetDestinedTick(), Now() + 150);
}

TEST_F(LauncherTest, AnAcidBombFollowsItsTargetWhileItLivesElseLandsWhereItWasFired)
{
    for (const bool bTargetDies : {false, true})
    {
        CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_stinger);
        CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2, 100.0f);
        CTestAttackee* pBystander = MakeAttackee(8, 4, m_pPlayer2, 100.0f);
        CLauncherImpl* pLauncher = Launcher(p);
        pLauncher->SetTarget(pTarget);
        pLauncher->StopFiring(); // the bomb is fired by hand
        CShot* pShot = CAcidBombShot::Create(pLauncher, 0);
        const int tickLanding = static_cast<CAcidBombShot*>(pShot)->GetLandingTick();
        EXPECT_EQ(tickLanding, Now() + 4 * 35 + 150);
        pTarget->SetPos(SPos(12.5f, 4.5f)); // it moved away from the bystander
        if (bTargetDies)
            pTarget->Destroy();
        Advance(tickLanding - Now() + 1);
        EXPECT_EQ(pBystander->GetHitPoints(), bTargetDies ? 90.0f : 100.0f) << bTargetDies;
        if (!bTargetDies)
        {
            EXPECT_EQ(pTarget->GetHitPoints(), 90.0f);
        }
        DestroyAllMapObjs();
    }
}

TEST_F(LauncherTest, AFireRainCloudRainsTenTimesAndKeepsRainingWhenItsTargetDies)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_FEAR, 8.0f, 10.0f, 1000);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    CTestAttackee* pTarget = MakeAttackee(8, 4, m_pPlayer2, 1000.0f, 0.9f);
    CTestAttackee* pBystander = MakeAttackee(8, 4, m_pPlayer2, 1000.0f, 0.9f);
    auto* pLauncher = dynamic_cast<CFireRainLauncher*>(p->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    pLauncher->SetTarget(pTarget);
    pLauncher->StopFiring(); // the cloud is made by hand
    auto* pCloud = static_cast<CFireRainCloud*>(CFireRainCloud::Create(pLauncher, 0));
    const int tickLaunch = Now();
    EXPECT_EQ(pCloud->GetFlightTicks(), 500);
    Advance(101);
    EXPECT_EQ(pCloud->GetHitsLeft(), 8);
    pTarget->Destroy();
    const float fBefore = pBystander->GetHitPoints();
    Advance(tickLaunch + 450 - Now() + 1);
    EXPECT_EQ(pCloud->GetHitsLeft(), 1);
    EXPECT_LT(pBystander->GetHitPoints(), fBefore); // still raining on the same point
    Advance(50);
    EXPECT_TRUE(pLauncher->GetShots().IsEmpty());
}

// A fire-rain launcher that outlives its owner, kept by a reference (as its clouds keep it): its
// description, which a cloud's traced description includes, names no owner once the owner is gone.
// Appended in place, the launcher's and the cloud's read as those strings.
TEST_F(LauncherTest, AFireRainLauncherKeptAfterItsOwnerIsGoneDescribesItselfWithoutIt)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_FEAR, 8.0f, 10.0f, 1000);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    auto* pLauncher = dynamic_cast<CFireRainLauncher*>(p->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    pLauncher->SetTarget(MakeAttackee(8, 4, m_pPlayer2, 1000.0f, 0.9f));
    pLauncher->StopFiring(); // the cloud is made by hand
    auto* pCloud = static_cast<CFireRainCloud*>(CFireRainCloud::Create(pLauncher, 0));
    const auto AppendedText = [](const auto& obj)
    {
        Base::CTextBuffer text;
        obj.AppendDescription(text);
        return Base::CString(text.c_str());
    };
    const Base::CString strOn = u"FireRainCloud Launcher on " + p->GetDescription();
    EXPECT_EQ(pLauncher->GetDescription(), strOn);
    EXPECT_EQ(AppendedText(*pLauncher), strOn);
    EXPECT_EQ(AppendedText(*pCloud), Base::CString(100, u"FireRain Shot from %s", strOn.c_str()));
    const Base::TRef<CLauncher> rKept(pLauncher);
    p->Destroy();
    CGameObj::FlushGarbage();
    EXPECT_EQ(rKept->GetDescription(), Base::CString(u"FireRainCloud Launcher on "));
    EXPECT_EQ(AppendedText(*rKept), Base::CString(u"FireRainCloud Launcher on "));
}

TEST_F(LauncherTest, ASuperGunsRateOfFireOverridesItsDrawnIntervalUnlessItIsZeroOrLess)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_SUPER_GUN, 30.0f, 10.0f, 100);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    auto* pLauncher = dynamic_cast<CSuperGunLauncher*>(p->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    pLauncher->SetRateOfFire(500);
    EXPECT_EQ(pLauncher->GetTicksReload(), 500);
    EXPECT_EQ(pLauncher->CalcReloadTicks(), 500);
    pLauncher->SetRateOfFire(-5); // stored as 0: the design's interval, drawn
    EXPECT_GE(pLauncher->GetTicksReload(), 80);
    EXPECT_LE(pLauncher->GetTicksReload(), 120);
}

TEST_F(LauncherTest, ASuperGunShellHitsAHillOnItsWayBeforeItsLandingTick)
{
    ArmedTest::MakeWeaponDesign(m_artillery, W_SUPER_GUN, 30.0f, 10.0f, 100);
    CTestArmed* p = ArmedTest::MakeArmed(Ti(4, 4), m_pPlayer1, &m_artillery);
    CTestAttackee* pTarget = MakeAttackee(24, 4, m_pPlayer2, 100.0f);
    CTestAttackee* pOnTheHill = MakeAttackee(12, 4, m_pPlayer2, 100.0f, 0.9f);
    for (int x = 12; x <= 14; ++x)
        Tile(x, 4)->SetAltitude(50.0f);
    auto* pLauncher = dynamic_cast<CSuperGunLauncher*>(p->GetWeapon());
    ASSERT_NE(pLauncher, nullptr);
    pLauncher->SetTarget(pTarget);
    pLauncher->StopFiring(); // the shell is fired by hand
    auto* pShell = static_cast<CSuperGunShot*>(CSuperGunShot::Create(pLauncher));
    const int tickLanding = pShell->GetLandingTick();
    EXPECT_EQ(tickLanding, Now() + int(20.0f / 0.03f));
    Advance(tickLanding - Now() - 100);
    EXPECT_TRUE(pLauncher->GetShots().IsEmpty()); // it came down on the hill
    EXPECT_EQ(pTarget->GetHitPoints(), 100.0f);
    EXPECT_LT(pOnTheHill->GetHitPoints(), 100.0f);
}

} // namespace

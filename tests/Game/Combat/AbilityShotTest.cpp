// Simple launchers with a test owner and sink: flight times, the wait for range, the grenades'
// effects, slowness fields and sticky bombs.
#include "CombatTestSupport.h"

#include "Game/Combat/AbilityShots.h"
#include "Game/Combat/StickyBomb.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Vector3D.h"

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

// The owner's side: counts the requests to move and the idle notices.
class CTestLauncherSink final : public ISimpleLauncherSink
{
public:
    // Returning true accepts the request but moves nothing. A test plays the walking owner itself,
    // with SetTile followed by OnOwnerTileChanged.
    bool MoveIntoRange(CSimpleLauncher*, SSimpleShotParams*) override
    {
        ++m_cMoves;
        return true;
    }
    void OnLauncherIdle(CSimpleLauncher*, ITask*, bool bAborted) override { m_cAborted += bAborted ? 1 : 0; }
    int m_cMoves = 0;
    int m_cAborted = 0;
};

// Stands in for the front end and counts the effects it is told about, so a test can tell how
// often something landed or blew up without looking at the shot, which may be gone by then.
class CGrenadeSink final : public IGFXGameSink
{
public:
    void OnGrenadeImpact(const SDamagePoint&, float, float) override { ++m_cGrenades; }
    void OnGenericExplosion(const SDamagePoint&, float, int, int) override { ++m_cExplosions; }
    int m_cGrenades = 0;
    int m_cExplosions = 0;
};

// Each test gets a fresh fixture, so the counters, the ability slots and the launcher list start
// empty. The changed settings live in the global g_balance, which outlasts the test and has to be
// put back by hand.
class AbilityShotTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        // These three values are saved before a test body can overwrite them; TearDown writes them
        // back.
        m_savedSlowness = g_balance.m_slowness.ticksDuration;
        m_savedBomb = g_balance.m_stickyBomb.ticksTimer;
        m_fSavedDamage = g_balance.m_stickyBomb.fDamage;
        g_psinkGFX = &m_sink;
    }
    void TearDown() override
    {
        // The launchers were created with the addresses of m_launcherSink and of entries in
        // m_aAbilities. Both are members of this fixture, so the launchers are ended while those
        // members still exist.
        for (CSimpleLauncher* p : m_apLaunchers)
            p->Destroy();
        g_balance.m_slowness.ticksDuration = m_savedSlowness;
        g_balance.m_stickyBomb.ticksTimer = m_savedBomb;
        g_balance.m_stickyBomb.fDamage = m_fSavedDamage;
        CCombatFixture::TearDown();
    }

    // An ability of the kind with the range, area and speed in tiles per tick.
    SAbilityShotBalance& Ability(MO_TYPE type, PFN_CREATE_SIMPLE_SHOT pfn, float fRange, float fArea, float fSpeed)
    {
        // The slots are handed out in order with no bounds check, so a test may ask for at most
        // six abilities. The returned reference points into the fixture and stays valid for the
        // whole test.
        SAbilityShotBalance& a = m_aAbilities[m_cAbilities++];
        a.moShot = type;
        a.fRange = fRange;
        a.fArea = fArea;
        a.fShotSpeed = fSpeed;
        // The balance record holds the factory as a plain void*, so the typed function pointer has
        // to be cast to fit.
        a.pfnCreateShot = reinterpret_cast<void*>(pfn);
        return a;
    }
    CSimpleLauncher* Launcher(const SAbilityShotBalance& a, CAttackee* pOwner)
    {
        CSimpleLauncher* p = CSimpleLauncher::Create(&a, pOwner, &m_launcherSink);
        // Remembering the launcher lets TearDown destroy it and lets a test reach the newest one
        // through back().
        m_apLaunchers.push_back(p);
        return p;
    }
    static CSimpleShot* ShotOn(int x, int y, MO_TYPE type)
    {
        // A shot is listed on the tile it is aimed at from the moment of launch, not on the
        // thrower's tile, so the target's coordinates find it while it is still in flight. The
        // result is null when no such object is there or when it is not a CSimpleShot.
        CMapObj* p = Tile(x, y)->FindMapObjInList(type, false);
        return p ? dynamic_cast<CSimpleShot*>(p) : nullptr;
    }

    CGrenadeSink m_sink;
    CTestLauncherSink m_launcherSink;
    SAbilityShotBalance m_aAbilities[6];
    int m_cAbilities = 0;
    std::vector<CSimpleLauncher*> m_apLaunchers;
    int m_savedSlowness = 0, m_savedBomb = 0;
    float m_fSavedDamage = 0.0f;
};

TEST_F(AbilityShotTest, AFlightLastsTheDistanceOverTheSpeedTruncated)
{
    struct SCase
    {
        float fSpeed;
        int ticks;
    };
    // The flight is 10 tiles, from x 5 to x 15: 10 / 0.5 gives 20 ticks, and 10 / 3 = 3.33 is cut
    // to 3.
    const SCase aCases[] = {{0.5f, 20}, {3.0f, 3}};
    Advance(10);
    int y = 4;
    for (const SCase& c : aCases)
    {
        CTestAttackee* pOwner = MakeAttackee(5, y, m_pPlayer1);
        // With a range of -1 the throw goes off at once from ten tiles away, without a request to
        // move.
        SAbilityShotBalance& a = Ability(MO_EMP_GRENADE, &CEMPGrenade::Create, -1.0f, 1.0f, c.fSpeed);
        // C++17 evaluates the part left of the call before its arguments, so back() is already the
        // launcher made in this same statement.
        Launcher(a, pOwner)->Launch(new SSimpleShotParams(m_apLaunchers.back(), nullptr, Ti(15, y)), true);
        CSimpleShot* pShot = ShotOn(15, y, MO_EMP_GRENADE);
        ASSERT_NE(pShot, nullptr) << c.fSpeed;
        EXPECT_EQ(pShot->GetFlightTicks(), c.ticks) << c.fSpeed;
        EXPECT_EQ(pShot->GetLaunchTick(), 10);
        // Four rows apart, the two throws end on different tiles and ShotOn cannot mix them up.
        y += 4;
    }
    // Each lands and notifies once, and is gone.
    Advance(21);
    // The 21 ticks outlast the longer flight of 20, so both grenades have landed.
    EXPECT_EQ(m_sink.m_cGrenades, 2);
    EXPECT_EQ(ShotOn(15, 4, MO_EMP_GRENADE), nullptr);
}

// The front end draws a flight from the launch point towards the centre of the target tile, one
// tile above the ground; a tracking shot follows its live owner and target instead.
TEST_F(AbilityShotTest, AShotShowsItsFlightFromTheLaunchPointAndATrackingShotFollowsItsEnds)
{
    Advance(10);
    CTestAttackee* pOwner = MakeAttackee(5, 5, m_pPlayer1);
    SAbilityShotBalance& a = Ability(MO_EMP_GRENADE, &CEMPGrenade::Create, -1.0f, 1.0f, 0.5f);
    Launcher(a, pOwner)->Launch(new SSimpleShotParams(m_apLaunchers.back(), nullptr, Ti(15, 5)), true);
    CSimpleShot* pShot = ShotOn(15, 5, MO_EMP_GRENADE);
    ASSERT_NE(pShot, nullptr);
    const SPos3D posLaunch = pShot->GetLaunchPos();
    EXPECT_EQ(posLaunch.x, pOwner->GetPos3D().x);
    EXPECT_EQ(posLaunch.y, pOwner->GetPos3D().y);
    SPos3D pos;
    Base::CVector3D v;
    // No tick has passed since the launch, so the shot must still be exactly at its launch point.
    pShot->CalcPosAndDirection3D(pos, v);
    EXPECT_EQ(pos.x, posLaunch.x);
    EXPECT_EQ(pos.y, posLaunch.y);
    EXPECT_EQ(pos.z, posLaunch.z);
    // Thrower and target share row 5, so the direction is purely along x. Its length is 1, not the
    // 10 tiles of the flight.
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    const SPos3D posEnd = pShot->GetTargetPos3D();
    EXPECT_EQ(posEnd.x, 15.5f);
    EXPECT_EQ(posEnd.y, 5.5f);
    EXPECT_EQ(posEnd.z, Tile(15, 5)->GetAltitude());
    EXPECT_EQ(pShot->GetHeightAboveGround(), 1.0f);

    CTestAttackee* pTarget = MakeAttackee(12, 9, m_pPlayer2);
    SAbilityShotBalance& madness = Ability(MO_MADNESS_SHOT, &CMadnessShot::Create, -1.0f, 1.0f, 0.5f);
    CSimpleLauncher* pMad = Launcher(madness, pOwner);
    // The target is given as an object and the tile index is left at its default; the shot is then
    // found on the target's tile.
    pMad->Launch(new SSimpleShotParams(pMad, pTarget, STileIndex()), true);
    CSimpleShot* pTracking = ShotOn(12, 9, MO_MADNESS_SHOT);
    ASSERT_NE(pTracking, nullptr);
    // Both ends move after the launch. A shot that kept the positions it was launched with would
    // fail the four checks that follow.
    pOwner->SetTile(Tile(6, 6));
    pTarget->SetTile(Tile(13, 9));
    EXPECT_EQ(pTracking->CalcPos3D().x, pOwner->GetPos3D().x);
    EXPECT_EQ(pTracking->CalcPos3D().y, pOwner->GetPos3D().y);
    EXPECT_EQ(pTracking->GetTargetPos3D().x, pTarget->GetPos3D().x);
    EXPECT_EQ(pTracking->GetTargetPos3D().y, pTarget->GetPos3D().y);
    // Off the map, the ends are the shot's own again.
    pTarget->SetTile(nullptr);
    // With the target off the map there is no position to follow, so the end falls back to the
    // centre of the shot's own tile.
    EXPECT_EQ(pTracking->GetTargetPos3D().x, float(pTracking->GetTilePos().x) + 0.5f);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AbilityShotTest, AThrowerOutOfRangeMovesAndThrowsOnTheFirstTileInRange)
{
    Advance(10);
    CTestAttackee* pOwner = MakeAttackee(5, 5, m_pPlayer1);
    // The target is at x 12 and the range is 5. The owner is 7 tiles away at x 5, 6 away at x 6
    // and exactly 5 away at x 7, which already counts as in range.
    SAbilityShotBalance& a = Ability(MO_EMP_GRENADE, &CEMPGrenade::Create, 5.0f, 1.0f, 1.0f);
    CSimpleLauncher* pLauncher = Launcher(a, pOwner);
    pLauncher->Launch(new SSimpleShotParams(pLauncher, nullptr, Ti(12, 5)), true);
    EXPECT_EQ(m_launcherSink.m_cMoves, 1);
    EXPECT_EQ(ShotOn(12, 5, MO_EMP_GRENADE), nullptr);
    pOwner->SetTile(Tile(6, 5));
    // The waiting launcher checks the distance again on this call, so it has to follow each
    // SetTile.
    pLauncher->OnOwnerTileChanged();
    EXPECT_EQ(ShotOn(12, 5, MO_EMP_GRENADE), nullptr);
    pOwner->SetTile(Tile(7, 5));
    pLauncher->OnOwnerTileChanged();
    EXPECT_NE(ShotOn(12, 5, MO_EMP_GRENADE), nullptr);
    // The clock has stood at 10 throughout, so the late throw still carries that tick.
    EXPECT_EQ(pLauncher->GetTickLastLaunch(), 10);
}

TEST_F(AbilityShotTest, MadnessShrinksWithDistanceAndSizeAndLastsAtLeast150Ticks)
{
    struct SCase
    {
        float d, v, fArea;
        float fFactor;
    };
    // An area of 2 is not a hard limit at distance 2: at 2.3 a factor of 0.05 is left, and at 3.0
    // it is 0.
    const SCase aCases[] = {
        {0.0f, 0.4f, 2.0f, 1.0f},   // at the point, the duration's own radius
        {0.0f, 0.8f, 2.0f, 0.5f},   // twice the size, half the time
        {2.3f, 0.4f, 2.0f, 0.05f},  // near the edge: a small factor
        {3.0f, 0.4f, 2.0f, 0.0f},   // beyond the edge: passed over
        {0.0f, 0.0f, 2.0f, 1.0f},   // a radius of 0 gives no infinity
        {0.1f, 0.4f, 0.0f, 1.0f},   // nor an area of 0
    };
    for (const SCase& c : aCases)
        EXPECT_NEAR(CMadnessShot::CalcFactor(c.d, c.v, c.fArea), c.fFactor, 1e-5f) << c.d << " " << c.v;
    g_balance.fMadnessDuration = 1000.0f;
    EXPECT_EQ(CMadnessShot::CalcTicks(1.0f), 1000);
    // 0.05 of 1000 would be 50 ticks, which is raised to the minimum of 150.
    EXPECT_EQ(CMadnessShot::CalcTicks(0.05f), 150);
}

TEST_F(AbilityShotTest, SlownessFieldsCoverTheRoundedAreaAndSlowOnlyOtherTeamsOnTheGround)
{
    // The area is rounded to the nearest whole tile, with a half going up.
    EXPECT_EQ(CSlownessShot::CalcRadius(2.4f), 2);
    EXPECT_EQ(CSlownessShot::CalcRadius(2.5f), 3);
    g_balance.m_slowness.ticksDuration = 500;
    Advance(1000);
    CTestAttackee* pOne = MakeAttackee(5, 5, m_pPlayer1);
    CTestAttackee* pTwo = MakeAttackee(5, 6, m_pPlayer2);
    // At speed 100 the flight of about 14 tiles is cut to 0 ticks, so each field starts on the
    // tick of its launch.
    SAbilityShotBalance& a = Ability(MO_SLOWNESS_SHOT, &CSlownessShot::Create, -1.0f, 2.0f, 100.0f);
    CSimpleLauncher* pOnes = Launcher(a, pOne);
    pOnes->Launch(new SSimpleShotParams(pOnes, nullptr, Ti(15, 15)), true);
    Advance(300);
    CSimpleLauncher* pTwos = Launcher(a, pTwo);
    pTwos->Launch(new SSimpleShotParams(pTwos, nullptr, Ti(16, 15)), true);
    int first = 0, last = 0;
    ASSERT_TRUE(Tile(15, 15)->IsSlowestHere_AnyTeam(first, last));
    // The first field runs from 1000 to 1500 and the second from 1300 to 1800. The tile lies in
    // both, so the answer spans from the earliest start to the latest end.
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(last, 1800);
    EXPECT_FALSE(Tile(3, 3)->IsSlowestHere_AnyTeam(first, last));

    // Tile (13, 15) is 2 tiles from the first field's centre but 3 from the second's, so it lies
    // in player 1's field alone.
    CTestAttackee* pOwnOnlyField = MakeAttackee(13, 15, m_pPlayer1);
    CTestAttackee* pEnemy = MakeAttackee(15, 14, m_pPlayer2);
    CTestAttackee* pFlyer = MakeAttackee(15, 15, m_pPlayer2);
    pFlyer->m_bAirborne = true;
    EXPECT_FALSE(CSlownessShot::IsSlowedByEnemy(Tile(13, 15), pOwnOnlyField));
    EXPECT_TRUE(CSlownessShot::IsSlowedByEnemy(Tile(15, 14), pEnemy));
    EXPECT_FALSE(CSlownessShot::IsSlowedByEnemy(Tile(15, 15), pFlyer));
    // Both teams are slowed where the fields overlap.
    EXPECT_TRUE(CSlownessShot::IsSlowedByEnemy(Tile(15, 15), pOwnOnlyField));
    // The first field goes after its Duration and takes its markers with it.
    Advance(201);
    // The clock is now at 1501, one tick past the first field's end. The enemy is asked about a
    // tile it does not stand on, because the call takes the tile separately, and this one was
    // covered by the first field alone.
    EXPECT_FALSE(CSlownessShot::IsSlowedByEnemy(Tile(13, 15), pEnemy));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AbilityShotTest, ABombThrownAtATileExplodesThereAfterTheTimer)
{
    g_balance.m_stickyBomb.ticksTimer = 50;
    g_balance.m_stickyBomb.fDamage = 30.0f;
    CTestAttackee* pOwner = MakeAttackee(5, 5, m_pPlayer1);
    CTestAttackee* pVictim = MakeAttackee(10, 5, m_pPlayer2, 100.0f);
    SAbilityShotBalance& a = Ability(MO_STICKY_BOMB, &CStickyBombShot::Create, -1.0f, 1.0f, 5.0f);
    CSimpleLauncher* p = Launcher(a, pOwner);
    // The null target makes this a throw at the tile, although a victim is standing on it.
    p->Launch(new SSimpleShotParams(p, nullptr, Ti(10, 5)), true);
    Advance(2); // the flight of one tick, then the impact
    // The impact alone sets nothing off; the blast waits for the timer of 50 ticks.
    EXPECT_EQ(m_sink.m_cExplosions, 0);
    Advance(50);
    EXPECT_EQ(m_sink.m_cExplosions, 1);
    EXPECT_LT(pVictim->GetHitPoints(), 100.0f);
    EXPECT_EQ(Tile(10, 5)->FindMapObjInList(MO_STICKY_BOMB_ON_GROUND, false), nullptr);
}

TEST_F(AbilityShotTest, AMissLeavesALyingBombThatExplodesOnItsTickUnlessShotFirst)
{
    g_balance.m_stickyBomb.ticksTimer = 50;
    g_balance.m_stickyBomb.fDamage = 30.0f;
    // An empty curve: every throw misses.
    g_balance.m_stickyBomb.m_accuracyGround = Util::CGraphTableWithAreaCache();
    CTestAttackee* pOwner = MakeAttackee(5, 5, m_pPlayer1);
    SAbilityShotBalance& a = Ability(MO_STICKY_BOMB, &CStickyBombShot::Create, -1.0f, 1.0f, 5.0f);
    CTestAttackee* apTargets[2] = {MakeAttackee(10, 5, m_pPlayer2, 100.0f), MakeAttackee(10, 9, m_pPlayer2, 100.0f)};
    for (CTestAttackee* pTarget : apTargets)
    {
        CSimpleLauncher* p = Launcher(a, pOwner);
        // The targets are 5 and about 6.4 tiles away. At speed 5 both flights are cut to 1 tick,
        // so both bombs are down after the same two ticks.
        p->Launch(new SSimpleShotParams(p, pTarget, STileIndex()), true);
    }
    Advance(2);
    CMapObj* pEarly = Tile(10, 5)->FindMapObjInList(MO_STICKY_BOMB_ON_GROUND, false);
    CMapObj* pLate = Tile(10, 9)->FindMapObjInList(MO_STICKY_BOMB_ON_GROUND, false);
    ASSERT_NE(pEarly, nullptr);
    ASSERT_NE(pLate, nullptr);
    // One is shot before its tick; the other's blast, spared by no friendly fire, still ends it.
    pEarly->Destroy();
    dynamic_cast<CStickyBombOnGround*>(pLate)->m_bFriendlyFire = false;
    // The bomb may be deleted while the clock runs, so its id is taken first and the pointer is
    // not used again after Advance.
    const int idLate = pLate->GetId();
    Advance(51);
    // One explosion for two bombs shows that the destroyed one never went off; its target keeps
    // all 100 hit points.
    EXPECT_EQ(m_sink.m_cExplosions, 1);
    const CMapObj* pStill = CMapObj::LookUpMapObj(idLate);
    // Either state counts as ended: already deleted, or marked destroyed and waiting for deletion.
    EXPECT_TRUE(!pStill || pStill->IsDestroyed());
    EXPECT_EQ(apTargets[0]->GetHitPoints(), 100.0f);
}

} // namespace

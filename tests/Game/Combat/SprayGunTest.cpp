// Spray guns: the delays of a resumed spray, the aim checks before every fifth spray, the ground
// link of long-range guns and the flamethrower's own flames.
#include "ArmedTestSupport.h"
#include "CombatTestSupport.h"

#include "Game/Combat/SprayGun.h"
#include "Game/World/MapObjLink.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Printf.h"

#include <vector>

using namespace Game;
using ArmedTest::CTestArmed;
using CombatTest::CTestAttackee;

namespace
{

class SprayGunTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        CAttacker::OnGameCreated();
        CAttacker::InitAttackerModule();
    }
    void TearDown() override
    {
        DestroyAllMapObjs();
        CAttacker::OnGameDestroyed();
        CCombatFixture::TearDown();
    }

    CSprayGun* Gun(CTestArmed* p) { return dynamic_cast<CSprayGun*>(p->GetWeapon()); }

    // A spray gun of the type with an interval of 30 ticks and a start delay of 80.
    CTestArmed* MakeSprayer(W_TYPE type, int x, int y, float fRange = 3.0f, float fArea = 0.0f)
    {
        CWeaponDesign& d = m_aDesigns[m_cDesigns++];
        ArmedTest::MakeWeaponDesign(d, type, fRange, 10.0f, 30, fArea);
        d.m_nRateOfFireStart = d.m_nRateOfFireStartMoving = 80;
        return ArmedTest::MakeArmed(Ti(x, y), m_pPlayer1, &d);
    }

    CWeaponDesign m_aDesigns[8];
    int m_cDesigns = 0;
};

TEST_F(SprayGunTest, AQuickResumeWaitsOnlyTheCooldownAndATurretWithoutTrackingAlwaysTheStart)
{
    struct SCase
    {
        W_TYPE type; // the drill turns no turret, the laser does
        int ticksSinceStop;
        int ticksSinceSpray;
        bool bQuick;
        int delay;
    };
    const SCase aCases[] = {
        {W_DRILL, 49, 10, true, 20},    // stopped within min(80, 50): the cooldown's rest
        {W_DRILL, 50, 10, false, 80},   // a longer pause: the start delay
        {W_DRILL, 10, 40, true, 0},     // the cooldown is over
        {W_LASER, 10, 10, false, 80},   // a turret without tracking or run-and-gun
    };
    Advance(1000);
    for (const SCase& c : aCases)
    {
        CSprayGun* pGun = Gun(MakeSprayer(c.type, 4 + 2 * m_cDesigns, 4));
        ASSERT_NE(pGun, nullptr);
        pGun->SetTickSprayStop(Now() - c.ticksSinceStop);
        pGun->SetTickLastSpray(Now() - c.ticksSinceSpray);
        bool bQuick = false;
        EXPECT_EQ(pGun->GetSprayDelay(bQuick), c.delay) << c.type << " " << c.ticksSinceStop;
        EXPECT_EQ(bQuick, c.bQuick) << c.type << " " << c.ticksSinceStop;
    }
}

TEST_F(SprayGunTest, SpraysEveryIntervalAndReAimsBeforeEveryFifthSpray)
{
    Advance(1000);
    CTestArmed* pOwner = MakeSprayer(W_DRILL, 10, 10);
    CTestAttackee* pTarget = MakeAttackee(11, 10, m_pPlayer2, 1000.0f);
    CSprayGun* pGun = Gun(pOwner);
    ASSERT_TRUE(pGun->SetTarget(pTarget));
    CSprayGun::CSprayTask* pTask = pGun->GetSprayTask();
    ASSERT_NE(pTask, nullptr);
    EXPECT_EQ(pTask->m_cSpraysLeft, 4);
    // Long after tick 0 the cooldown is over: the start delay of 80 from now.
    Advance(81);
    EXPECT_EQ(pGun->GetTickLastSpray(), 1080);
    EXPECT_EQ(pTask->m_cSpraysLeft, 3);
    EXPECT_LT(pTarget->GetHitPoints(), 1000.0f);
    Advance(30 * 3);
    EXPECT_EQ(pTask->m_cSpraysLeft, 0);
    Advance(30);
    EXPECT_EQ(pTask->m_cSpraysLeft, 3); // aimed again (4), then sprayed
    // An owner that starts moving without run-and-gun interrupts the spray: nothing more lands.
    pOwner->SetMoving(true);
    EXPECT_EQ(pTask->m_cSpraysLeft, -1);
    EXPECT_EQ(pGun->GetTickSprayStop(), Now());
    const float fBefore = pTarget->GetHitPoints();
    Advance(60);
    EXPECT_EQ(pTarget->GetHitPoints(), fBefore);
}

// A target leaves the map (a yard's tile goes before its weapons are told) while the owner
// stops moving: the resumed spray aborts instead of aiming at a target with no tile.
TEST_F(SprayGunTest, ASprayResumedOnATargetWhoseTileWentAborts)
{
    Advance(1000);
    CTestArmed* pOwner = MakeSprayer(W_DRILL, 10, 10);
    CTestAttackee* pTarget = MakeAttackee(11, 10, m_pPlayer2, 1000.0f);
    CSprayGun* pGun = Gun(pOwner);
    ASSERT_TRUE(pGun->SetTarget(pTarget));
    Advance(81);
    pOwner->SetMoving(true);
    const float fHitPoints = pTarget->GetHitPoints();
    pTarget->CMapObj::SetTile(nullptr);
    GameTest::CAssertRecorder asserts;
    pOwner->SetMoving(false);
    Advance(200);
    EXPECT_TRUE(asserts.Failures().empty());
    EXPECT_EQ(pTarget->GetHitPoints(), fHitPoints);
}

TEST_F(SprayGunTest, OnlyAGunOfRangeFiveOrMoreKeepsALinkOnItsTargetsTile)
{
    CTestAttackee* pTarget = MakeAttackee(12, 10, m_pPlayer2, 1000.0f);
    CSprayGun* pShort = Gun(MakeSprayer(W_DRILL, 10, 10, 4.0f));
    CSprayGun* pLong = Gun(MakeSprayer(W_DRILL, 10, 11, 5.0f));
    pShort->SetTarget(pTarget);
    pLong->SetTarget(pTarget);
    EXPECT_EQ(pShort->GetGroundLink(), nullptr);
    ASSERT_NE(pLong->GetGroundLink(), nullptr);
    EXPECT_EQ(pLong->GetGroundLink()->GetTile(), pTarget->GetTile());
    pTarget->SetTile(Tile(13, 10));
    Advance(200);
    EXPECT_EQ(pLong->GetGroundLink()->GetTile(), pTarget->GetTile());
    pLong->SetTarget(nullptr);
    EXPECT_EQ(pLong->GetGroundLink(), nullptr);
}

// A spraying gun names its owner's id, whether its text is written anew or copied from the one kept
// for the owner's slot of ids: more owners than slots take turns, each described twice a round, so
// that texts are kept, copied and written over by an owner of the same slot. An idle gun says
// "spraygun".
TEST_F(SprayGunTest, ASprayingGunIsDescribedByItsOwnersIdWhetherItsTextIsKeptOrNot)
{
    CWeaponDesign& d = m_aDesigns[m_cDesigns++];
    ArmedTest::MakeWeaponDesign(d, W_DRILL, 3.0f, 10.0f, 30);
    CTestAttackee* pTarget = MakeAttackee(20, 20, m_pPlayer2, 1.0e6f);
    std::vector<CTestArmed*> apOwners;
    for (int i = 0; i < 70; ++i)
    {
        apOwners.push_back(ArmedTest::MakeArmed(Ti(18 + i % 5, 18 + (i / 5) % 5), m_pPlayer1, &d));
        ASSERT_TRUE(Gun(apOwners.back())->SetTarget(pTarget)) << i;
    }
    for (int iRound = 0; iRound < 2; ++iRound)
        for (CTestArmed* pOwner : apOwners)
        {
            char16_t sz[64];
            Base::SNWidePrintf(sz, 63, u"SprayGun on %x; Task = SPRAYGUN_FIRE", unsigned(pOwner->GetId()));
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(Gun(pOwner)->GetDescription(), Base::CString(sz)) << pOwner->GetId();
        }
    Gun(apOwners[0])->SetTarget(nullptr);
    EXPECT_EQ(Gun(apOwners[0])->GetDescription(), Base::CString(u"spraygun"));
}

TEST_F(SprayGunTest, TheFlamesThatReachTheOwnerAreRecomputedAndHalved)
{
    CTestArmed* pOwner = MakeSprayer(W_FLAME, 10, 10, 3.0f, 3.0f);
    CSprayGun* pGun = Gun(pOwner);
    const float fOwnDamage = pGun->GetDamageAgainst(pOwner);
    struct SCase
    {
        float d;
        float fArea;
        float fExpected;
    };
    const SCase aCases[] = {
        {0.5f, 3.0f, (1.0f - 1.5f / 3.0f) * fOwnDamage / 2.0f},
        {2.0f, 3.0f, 8.0f / 2.0f}, // beyond 1.5: the amount given, halved
        {2.0f, 1.5f, 0.0f},        // the area does not reach past max(d, 1.5)
    };
    for (const SCase& c : aCases)
    {
        pOwner->m_fMax = 1000.0f;
        CWeaponDesign& d = m_aDesigns[0];
        d.m_afArea.RemoveAll();
        d.m_afArea.Add(c.fArea); // two points make a flat curve of the design's own
        d.m_afArea.Add(c.fArea);
        pGun->RecalcStats();
        const float fBefore = pOwner->GetHitPoints();
        SDamageRecord rec = Hit(pOwner, 8.0f);
        rec.x = pOwner->GetPos().x + c.d;
        rec.y = pOwner->GetPos().y;
        pGun->DealDamage(rec);
        EXPECT_FLOAT_EQ(fBefore - pOwner->GetHitPoints(), c.fExpected) << c.d << " " << c.fArea;
    }
}

} // namespace

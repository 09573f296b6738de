// Weapon designs: the level curves of damage, area and range, and the weapon keys of a section.
#include "BalanceTestUtil.h"
#include "GameTestSupport.h"

#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "GameBase/WeaponDesign.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace Game;

namespace GameTest
{
namespace
{

Base::TStack<float> List(std::initializer_list<float> values)
{
    Base::TStack<float> a;
    for (float f : values)
        a.Add(f);
    return a;
}

// Keeps the balance's curve factors of a test apart from the others.
struct SCurveFactors
{
    // g_balance is global. The destructor sets the three factors to 0 rather than to their earlier
    // values, so two of these must not be nested; it also runs when an assertion leaves the test
    // early.
    SCurveFactors(float fDamageFactor, float fDamageExponent, float fExtraLevel)
    {
        g_balance.fDamageFactor = fDamageFactor;
        g_balance.fDamageExponent = fDamageExponent;
        g_balance.fRangeExtraLevel = fExtraLevel;
    }
    ~SCurveFactors()
    {
        g_balance.fDamageFactor = g_balance.fDamageExponent = g_balance.fRangeExtraLevel = 0.0f;
    }
};

} // namespace

TEST(WeaponDesign, LevelCurves)
{
    SCurveFactors factors(0.5f, 1.0f, 1.0f);
    CWeaponDesign weapon(W_GATLING, WS_SMALL);
    weapon.m_afDamage = List({10, 20, 40});
    weapon.m_afRange = List({5, 6});
    // Damage is interpolated between entries (0.5 gives 15) and goes on past the end of the list:
    // 50 at level 2.5, 60 at level 3. Range moves in whole steps: 0.5 already takes the second
    // entry, while 2.5 counts one whole level past the list, 6 + 1 = 7. A negative level gives 0
    // for both.
    struct
    {
        float fLevel;
        float fDamage;
        float fRange;
    } const aCases[] = {
        {0.0f, 10.0f, 5.0f}, {0.5f, 15.0f, 6.0f}, {1.0f, 20.0f, 6.0f}, {2.0f, 40.0f, 7.0f},
        {3.0f, 60.0f, 8.0f}, {2.5f, 50.0f, 7.0f}, {-1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(weapon.GetDamage(c.fLevel, false, false), c.fDamage) << c.fLevel;
        EXPECT_EQ(weapon.GetRange(c.fLevel), c.fRange) << c.fLevel;
    }

    // One value: the base curve, in steps of 0.5.
    CWeaponDesign single(W_GATLING, WS_SMALL);
    single.m_afDamage = List({10});
    // 10 * (1 + 0.5 * 1) = 15, and at level 0.5 it is 10 * (1 + 0.5 * 0.5) = 12.5.
    EXPECT_EQ(single.GetDamage(1.0f, false, false), 15.0f);
    EXPECT_EQ(single.GetDamage(0.5f, false, false), 12.5f);
    EXPECT_EQ(single.GetDamage(0.0f, true, false), 10.0f); // no moving list: the standing one
    single.m_afDamageMoving = List({4});
    // Once a moving list exists it replaces the standing one: 4 * 1.5 = 6.
    EXPECT_EQ(single.GetDamage(1.0f, true, false), 6.0f);
}

TEST(WeaponDesign, AreaTakesAWholeTileFromHalfALevel)
{
    g_balance.fAreaFactor = 1.0f;
    g_balance.fAreaExponent = 1.0f;
    CWeaponDesign weapon(W_FLAME, WS_SMALL);
    weapon.m_fBaseArea = 0.5f;
    EXPECT_EQ(weapon.GetArea(0.0f, false), 0.5f);
    EXPECT_EQ(weapon.GetArea(0.5f, false), 1.0f);
    EXPECT_EQ(weapon.GetArea(1.5f, false), 2.0f);
    weapon.m_afArea = List({1, 2});
    // The list covers levels 0 and 1, so level 3 lies two levels past its end.
    EXPECT_EQ(weapon.GetArea(3.0f, false), 4.0f);
    // Reset by hand: an ASSERT added above would return early and leave the factors set for later
    // tests.
    g_balance.fAreaFactor = g_balance.fAreaExponent = 0.0f;
}

TEST(WeaponDesign, LevelFromTheOwnersUpgrades)
{
    // With the curve factors at 0, the damage below comes from the list alone.
    SCurveFactors factors(0.0f, 0.0f, 0.0f);
    g_balance.m_aWeaponClassUpgrade_Dmg[WC_PIERCING] = MO_KINETIC_DAMAGE_UPGRADE;
    g_balance.m_aWeaponClassUpgrade_Dmg[WC_FLAME] = MO_COMBUSTIVE_DAMAGE_UPGRADE;
    const GAME_TECH kinetic = CGameTechDesign::ToGameTech(MO_KINETIC_DAMAGE_UPGRADE);
    CTechDesign::RegisterTechDesign(kinetic, CTechDesign::CM_LINEAR, 10000.0f, 1.0f, false, false, 0.0f,
                                    Base::CString(u"k"), Base::CString(u"k"));
    CWeaponDesign weapon(W_FLAME, WS_SMALL);
    weapon.AddWeaponClass(WC_PIERCING);
    weapon.AddWeaponClass(WC_FLAME);
    EXPECT_EQ(weapon.GetDamageUpgradeBuilding(0), MO_KINETIC_DAMAGE_UPGRADE);
    EXPECT_EQ(weapon.GetDamageUpgradeBuilding(1), MO_COMBUSTIVE_DAMAGE_UPGRADE);
    EXPECT_EQ(weapon.GetDamageUpgradeBuilding(2), MO_UNKNOWN);
    weapon.m_afDamage = List({10, 20, 30});

    CTechSummary summary;
    CDummyTechSource* pSource = CDummyTechSource::Create(2.0f, &summary);
    // The credit of 5 is limited by the source's level of 2. The flame class has no source and
    // adds 0, so the level is (2 + 0) * 0.5 = 1, the second entry of the damage list.
    pSource->AddTech(kinetic, 5.0f);
    // Two levels of one of two classes: level 1 at the share 0.5.
    EXPECT_EQ(weapon.GetDamage(&summary, false), 20.0f);
    // Destroyed while the summary still exists, since the source is attached to it.
    pSource->Destroy();
    CGameObj::FlushGarbage();
    for (int wc = 0; wc < c_cWeaponClasses; ++wc)
        g_balance.m_aWeaponClassUpgrade_Dmg[wc] = MO_UNKNOWN;
    CTechDesign::ClearRegistry();
}

// Setting the next id makes the result predictable. The unregistered design keeps -1 and uses up
// no id, which is why the next one allocated is 41 and not 42.
TEST(WeaponDesign, RegisteredDesignsDrawDesignIds)
{
    CDesign::SetNextDesignId(40);
    CWeaponDesign registered(W_LASER, WS_MEDIUM, true);
    CWeaponDesign plain(W_LASER, WS_MEDIUM, false);
    EXPECT_EQ(registered.GetId(), 40);
    EXPECT_EQ(plain.GetId(), -1);
    EXPECT_EQ(CDesign::AllocateDesignId(), 41);
    EXPECT_EQ(LookUpRegisteredWeaponDesign(40), &registered);
    // The registry holds the address of a local object, so it is emptied before that object goes
    // out of scope.
    ClearRegisteredWeaponDesigns();
}

TEST(WeaponDesign, WeaponKeysOfASection)
{
    CAssertRecorder asserts;
    auto p = NewBalance();
    // These tables must be filled before the section is read. Two attack classes pick the second
    // factor, 0.6, and "medium" picks the range list at index 2 with its three entries.
    p->m_afAttackClassCountFactor = List({1.0f, 0.6f, 0.45f, 0.35f});
    p->m_aRangeClasses[2] = List({5, 6, 7});
    STestDesign design;
    design->SetWeaponDesign(CWeaponDesign(W_FLAME, WS_SMALL));
    Base::CSettingsBlock block = Block("FLAME_BIKE", "AttackDamage = 10, 12\nAttackArea = 0.5\n"
                                                     "RateOfFireStart = 20\nRateOfFireContinue = 15\n"
                                                     "AccuracyGround = 1, 0.5\nHitAir = never\n"
                                                     "AttackRange = medium\nAttackClass = Piercing, Flame\n"
                                                     "TurretRotation = 180\n");
    p->ReadWeaponSection(block, *design);
    const CWeaponDesign& weapon = design->GetWeapon();
    EXPECT_EQ(weapon.m_afDamage.GetCount(), 2);
    EXPECT_EQ(weapon.m_fBaseArea, 0.5f);
    // The block has no keys for the moving or super shot rates; they take over the plain start and
    // continue values.
    EXPECT_EQ(weapon.m_nRateOfFireStartMoving, 20);
    EXPECT_EQ(weapon.m_nSuperShotRateOfFireContinue, 15);
    // "never" hits no air, so the weapon descends to hit the ground and needs no air curve.
    EXPECT_EQ(weapon.m_nHitAirMode, CWeaponDesign::HAM_NEVER);
    EXPECT_TRUE(weapon.m_bMustDescendToHitGround);
    EXPECT_EQ(weapon.m_afRange.GetCount(), 3);
    EXPECT_EQ(weapon.m_fAttackMinRange, 0.9f);
    // The key is in degrees and the field in radians: 180 becomes pi.
    EXPECT_NEAR(weapon.m_fTurretRotation, 3.14159265f, 1e-5f);
    ASSERT_EQ(weapon.GetWeaponClassCount(), 2);
    EXPECT_EQ(weapon.GetWeaponClass(1), WC_FLAME);
    EXPECT_EQ(weapon.GetClassShare(), 0.6f);
    // Reading a section also writes to the balance's binary output.
    EXPECT_TRUE(p->m_binaryOut.GetWrittenSize() > 0);
    EXPECT_TRUE(asserts.Failures().empty());
}

// EXPECT_EXIT runs its statement in a child process, so the first failure leaves p and design here
// unchanged and the second block can use them again. Each block gives the keys it needs,
// AccuracyAir included, so that the message matched comes from the one wrong value.
TEST(WeaponDesignDeathTest, FiveAttackClassesEndTheProcess)
{
    auto p = NewBalance();
    STestDesign design;
    design->SetWeaponDesign(CWeaponDesign(W_FLAME, WS_SMALL));
    Base::CSettingsBlock block =
        Block("FLAME_BIKE", "AttackDamage = 10\nAttackArea = 0.5\nRateOfFireStart = 20\n"
                            "RateOfFireContinue = 15\nAccuracyGround = 1\nAccuracyAir = 1\n"
                            "AttackRange = 5\n"
                            "AttackClass = Flame, Flame, Flame, Flame, Flame\n");
    EXPECT_EXIT(p->ReadWeaponSection(block, *design), ::testing::ExitedWithCode(255),
                "Too many weapon classes");
    // "far" is neither a number, like the 5 in the block above, nor the name of a range class.
    Base::CSettingsBlock unknown =
        Block("FLAME_BIKE", "AttackDamage = 10\nAttackArea = 0.5\nRateOfFireStart = 20\n"
                            "RateOfFireContinue = 15\nAccuracyGround = 1\n"
                            "AccuracyAir = 1\nAttackRange = far\n");
    EXPECT_EXIT(p->ReadWeaponSection(unknown, *design), ::testing::ExitedWithCode(255),
                "far is an unknown range class");
}

} // namespace GameTest

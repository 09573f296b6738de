// The attacker's mouse-over texts on shipped designs in a real game: a flame weapon aimed at a
// hosed Brawler names the Water Hose, not the Brawler's skin; the information lines give the
// damage per second, the range and the hit chance.
#include "ArmedTestSupport.h"

#include "Game/Combat/Weapon.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "GameBase/WeaponDesign.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Game;

namespace
{

// Builds real units in a two-player game, puts them in a known state and compares the texts
// composed for the player with exact strings. Each test passes a struct to a getter on the unit:
// an empty one for mouse-over texts, or a request naming a tech, a building or an aura design,
// whose title, effect and next lines come back filled. Levels applied to a weapon with ApplyTech
// show up in the texts, so they are applied before the matching request. Counts are checked with
// ASSERT because the following lines index into the stacks.
TEST(AttackerTextsTest, AFlameWeaponOnAHosedBrawlerNamesTheWaterHose)
{
    ArmedTest::CRealGame game(2, 31);
    ArmedTest::CInstallGun gun(W_FLAME, false);
    CUnit* pFlame = CUnit::Create(g_pdesignFlameTank, SCreateParams(MO_UNIT, STileIndex(STilePos(30, 30)), g_aPlayers[0]));
    CUnit* pBrawler = CUnit::Create(g_pdesignBrawler, SCreateParams(MO_UNIT, STileIndex(STilePos(31, 30)), g_aPlayers[1]));
    ASSERT_TRUE(pFlame->GetWeapon());
    pFlame->SetTargetUnseen(true);
    ASSERT_TRUE(pFlame->GetWeapon()->SetTarget(pBrawler));

    CAttacker::SMouseOverText text;
    // Both calls return false, although the second one fills in title, description and highlight.
    // The fields, not the return value, show whether there is a text.
    EXPECT_FALSE(pFlame->GetAttackerMouseOverText(text));
    pBrawler->SetDoused(true);
    // A fresh struct, so nothing left over from the first call can satisfy the checks.
    CAttacker::SMouseOverText hosed;
    EXPECT_FALSE(pFlame->GetAttackerMouseOverText(hosed));
    // Only this part of the title is compared. On failure the length is printed, which tells an
    // empty title from a differently worded one.
    EXPECT_NE(std::u16string(hosed.strTitle.c_str()).find(u"dmg vs Water Hose"), std::u16string::npos)
        << std::u16string(hosed.strTitle.c_str()).size();
    EXPECT_EQ(hosed.strDescription, u"The target has resistance against combustive weapons");
    EXPECT_EQ(hosed.bHighlight, 1);

    Base::TStack<CAttacker::SInfoLine> aLines;
    pFlame->GetAttackerMouseOverInfo(aLines);
    // With two lines or more, the first and the last are different entries; lines in between are
    // left open.
    ASSERT_GE(aLines.Count(), 2);
    EXPECT_EQ(aLines[0].strLabel, u"Damage:");
    EXPECT_EQ(aLines[aLines.Count() - 1].strLabel, u"Hit Chance:");
    EXPECT_FALSE(aLines[aLines.Count() - 1].strValueText.IsEmpty());
}

} // namespace

// The explanations of Detection (with the Dump Truck's own wording), Target Tracking, Turret
// Rotation Speed on a turning weapon and the Run-And-Gun building.
TEST(AttackerTextsTest, TechExplanationsNameTheUnitAndTheTurretGain)
{
    ArmedTest::CRealGame game(2, 32);
    ArmedTest::CInstallGun gun(g_pdesignBasicTank->GetWeapon().GetType(), true);
    CUnit* pTank = CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(30, 30)), g_aPlayers[0]));
    ASSERT_TRUE(pTank->GetWeapon());

    // Unit type 11 has its own wording, which replaces the description.
    Base::TList<CDesign> aDesigns;
    g_aDesigns.CopyToList(aDesigns);
    const CDesign* pDesign11 = nullptr;
    // The second half of the condition ends the search at the first match.
    for (int i = 0; i < aDesigns.Count() && !pDesign11; ++i)
        if (aDesigns[i]->GetUnitType() == U_TYPE(11))
            pDesign11 = aDesigns[i];
    ASSERT_NE(pDesign11, nullptr);
    CUnit* p11 = CUnit::Create(const_cast<CDesign*>(pDesign11), SCreateParams(MO_UNIT, STileIndex(STilePos(34, 30)), g_aPlayers[0]));
    CAttacker::STechInfo own;
    own.nResearchTech = 7;
    // A line put in beforehand: one entry after the call proves that the list was emptied first,
    // since appending would leave two.
    own.aDescription.Add(Base::CString(u"replaced"));
    p11->GetTechInfo(own);
    ASSERT_EQ(own.aDescription.Count(), 1);
    EXPECT_EQ(std::u16string(own.aDescription[0].c_str()), u"Allows Dump Trucks and Thralls to discover precious metal sites.");

    CAttacker::STechInfo detection;
    detection.nResearchTech = 7;
    pTank->GetTechInfo(detection);
    ASSERT_EQ(detection.aDescription.Count(), 1);
    const std::u16string strDetection(detection.aDescription[0].c_str());
    // rfind with position 0 can match only at the start, so this is a prefix test. The name is
    // looked up from the tank's own type, and whatever follows "Some building types" is not
    // compared.
    EXPECT_EQ(strDetection.rfind(u"Allows " + std::u16string(GetUnitName(U_TYPE(pTank->GetUnitType()), true).c_str()) +
                                     u" to discover precious metal sites. Some building types",
                                 0),
              0u)
        << strDetection.size();

    CAttacker::STechInfo tracking;
    // Here 11 is a tech number and has nothing to do with unit type 11 above.
    tracking.nResearchTech = 11;
    pTank->GetTechInfo(tracking);
    ASSERT_EQ(tracking.aDescription.Count(), 1);
    EXPECT_EQ(std::u16string(tracking.aDescription[0].c_str()), u"Helps this unit hit moving targets.");

    STechChange change;
    change.tech = GAME_TECH(34);
    // Level 2 reads as an increase of 100% and the next upgrade as 150%, so one upgrade adds 50
    // points here.
    change.fNewLevel = 2.0f;
    pTank->GetWeapon()->ApplyTech(change);
    CAttacker::STechInfo turret;
    turret.nResearchTech = 34;
    pTank->GetTechInfo(turret);
    ASSERT_EQ(turret.aEffect.Count(), 1);
    ASSERT_EQ(turret.aNext.Count(), 1);
    EXPECT_EQ(std::u16string(turret.aEffect[0].c_str()), u"Turret rotation speed is being increased by 100%");
    EXPECT_EQ(std::u16string(turret.aNext[0].c_str()), u"Another upgrade would bring the total increase to 150%");

    CAttacker::STechInfo runAndGun;
    // Buildings are asked for through their own field; nResearchTech is not set in this request.
    runAndGun.nUpgradeBuilding = 62;
    pTank->GetTechInfo(runAndGun);
    ASSERT_EQ(runAndGun.aDescription.Count(), 1);
    EXPECT_EQ(std::u16string(runAndGun.aDescription[0].c_str()), u"Run-And-Gun Research allows this unit to attack while moving.");
}

namespace
{

std::u16string Str(const Base::CString& s)
{
    return std::u16string(s.c_str());
}

// Damage per second as the texts print it: damage at the level times 100, divided by
// m_nRateOfFireContinue and rounded to a whole number. Damage 30 with a rate of 50 gives 60. The
// rate must not be zero, which the caller asserts first.
Base::CString Dps(const CWeaponDesign& design, float fLevel)
{
    return Base::CString(64, u"%d", int(std::lround(design.GetDamage(fLevel, false, false) * 100.0f /
                                                    float(design.m_nRateOfFireContinue))));
}

} // namespace

// An upgrade building's explanation counts its levels in words and gives the damage per second
// before and after, and after one more; a range building gives the range; auras name their giver.
TEST(AttackerTextsTest, UpgradeBuildingsAndAurasExplainWhatTheyDoToTheWeapon)
{
    ArmedTest::CRealGame game(2, 33);
    ArmedTest::CInstallGun gun(g_pdesignBasicTank->GetWeapon().GetType(), true);
    CUnit* pTank = CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(30, 30)), g_aPlayers[0]));
    ASSERT_TRUE(pTank->GetWeapon());
    CWeapon* pWeapon = pTank->GetWeapon();
    const CWeaponDesign& design = *pWeapon->GetDesign();
    ASSERT_GT(design.m_nRateOfFireContinue, 0);
    const MO_TYPE damageBuilding = design.GetDamageUpgradeBuilding(0);
    ASSERT_NE(int(damageBuilding), 0);
    const float fStep = design.GetClassShare();

    STechChange change;
    // The tech that carries a building's upgrade is the building's number plus 57, so building 62
    // would give tech 119. The range building below follows the same rule.
    change.tech = GAME_TECH(int(damageBuilding) + 57);
    change.fNewLevel = 2.0f;
    pWeapon->ApplyTech(change);
    CAttacker::STechInfo twice;
    twice.nUpgradeBuilding = int(damageBuilding);
    // This count supplies the words "two upgrade levels", while the figures come from the weapon's
    // own level. Keep it equal to the level applied above.
    twice.cUpgrades = 2.0f;
    pTank->GetTechInfo(twice);
    EXPECT_FALSE(twice.strTitle.IsEmpty());
    ASSERT_EQ(twice.aEffect.Count(), 2);
    EXPECT_EQ(Str(twice.aEffect[0]), u"two upgrade levels has increased");
    // Read after ApplyTech, so it includes the upgrade; the "from" figure uses level 0, and one
    // further upgrade adds fStep.
    const float fNow = pWeapon->GetEffectiveLevel();
    EXPECT_EQ(Str(twice.aEffect[1]), u"from " + Str(Dps(design, 0.0f)) + u" HP per second to " + Str(Dps(design, fNow)));
    ASSERT_EQ(twice.aNext.Count(), 1);
    EXPECT_EQ(Str(twice.aNext[0]), u"Another upgrade of this type would raise to " + Str(Dps(design, fNow + fStep)));

    const MO_TYPE rangeBuilding = design.GetRangeUpgradeBuilding(0);
    ASSERT_NE(int(rangeBuilding), 0);
    // Were both the same building, the range request could not be told apart from the damage
    // request.
    ASSERT_NE(rangeBuilding, damageBuilding);
    {
        change.tech = GAME_TECH(int(rangeBuilding) + 57);
        change.fNewLevel = 1.0f;
        pWeapon->ApplyTech(change);
        CAttacker::STechInfo once;
        once.nUpgradeBuilding = int(rangeBuilding);
        // A single upgrade is worded "This upgrade has" instead of being counted.
        once.cUpgrades = 1.0f;
        pTank->GetTechInfo(once);
        ASSERT_EQ(once.aEffect.Count(), 2);
        EXPECT_EQ(Str(once.aEffect[0]), u"This upgrade has increased attack range");
        // Range has its own level, separate from the effective level used for damage.
        EXPECT_EQ(Str(once.aEffect[1]),
                  Str(Base::CString(64, u"from %0.0f to %0.0f", double(design.GetRange(0.0f)),
                                    double(design.GetRange(pWeapon->GetRangeLevel())))));
    }

    CAttacker::STechInfo amplified;
    // The design alone selects the aura text; no Amplicon is created in this test.
    amplified.pAuraDesign = g_pdesignAmplicon;
    pTank->GetTechInfo(amplified);
    EXPECT_EQ(Str(amplified.strTitle), u"Amplicon Aura");
    ASSERT_EQ(amplified.aEffect.Count(), 2);
    EXPECT_EQ(Str(amplified.aEffect[0]), u"A nearby Amplicon is increasing attack damage");

    // The cannon has an area: a Karkino's aura adds to it. The Gatling Car's stands below a quarter
    // tile: the aura gives it one outright, and the value closes the sentence.
    CAttacker::STechInfo wider;
    wider.pAuraDesign = g_pdesignKarkino;
    pTank->GetTechInfo(wider);
    EXPECT_EQ(Str(wider.strTitle), u"Karkino Aura");
    ASSERT_EQ(wider.aEffect.Count(), 2);
    EXPECT_EQ(Str(wider.aEffect[0]), u"A nearby Karkino is increasing attack area of effect");
    EXPECT_EQ(Str(wider.aEffect[1]), Str(Base::CString(64, u"from %0.1f to %0.1f", double(design.GetArea(0.0f, false)),
                                                       double(design.GetArea(pWeapon->GetAreaLevel(), false)))));

    CUnit* pCar = CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, STileIndex(STilePos(34, 30)), g_aPlayers[0]));
    ASSERT_TRUE(pCar->GetWeapon());
    const CWeaponDesign& gatling = *pCar->GetWeapon()->GetDesign();
    // Pins the case below a quarter tile. At or above it, this check stops the test before the
    // wording is compared.
    ASSERT_LT(gatling.GetArea(0.0f, false), 0.25f);
    CAttacker::STechInfo given;
    given.pAuraDesign = g_pdesignKarkino;
    pCar->GetTechInfo(given);
    // One entry instead of two, because there is no "from" and "to" pair; the resulting area ends
    // the sentence.
    ASSERT_EQ(given.aEffect.Count(), 1);
    EXPECT_EQ(Str(given.aEffect[0]),
              u"A nearby Karkino has temporarily given this unit an attack area-of-effect of " +
                  Str(Base::CString(16, u"%0.1f", double(gatling.GetArea(pCar->GetWeapon()->GetAreaLevel(), false)))));
}

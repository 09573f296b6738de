// The attacker's mouse-over texts on shipped designs in a real game: a flame weapon aimed at a
// hosed Brawler names the Water Hose, not the Brawler's skin; the information lines give the
// damage per second, the range and the hit chance.
#include "ArmedTestSupport.h"

#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/UnitType.h"

#include <gtest/gtest.h>

using namespace Game;

namespace
{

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
    EXPECT_FALSE(pFlame->GetAttackerMouseOverText(text));
    pBrawler->SetDoused(true);
    CAttacker::SMouseOverText hosed;
    EXPECT_FALSE(pFlame->GetAttackerMouseOverText(hosed));
    EXPECT_NE(std::u16string(hosed.strTitle.c_str()).find(u"dmg vs Water Hose"), std::u16string::npos)
        << std::u16string(hosed.strTitle.c_str()).size();
    EXPECT_EQ(hosed.strDescription, u"The target has resistance against combustive weapons");
    EXPECT_EQ(hosed.bHighlight, 1);

    Base::TStack<CAttacker::SInfoLine> aLines;
    pFlame->GetAttackerMouseOverInfo(aLines);
    ASSERT_GE(aLines.Count(), 2);
    EXPECT_EQ(aLines[0].strLabel, u"Damage:");
    EXPECT_EQ(aLines[aLines.Count() - 1].strLabel, u"Hit Chance:");
    EXPECT_FALSE(aLines[aLines.Count() - 1].strValueText.IsEmpty());
}

} // namespace

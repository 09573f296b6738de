// The whole balance load over the default balance file: every required key is there, a binary
// reload of the copy reproduces every member, and a copy is only good under its own game type.
#include "BalanceDump.h"
#include "GameTestSupport.h"

#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechDesign.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace Game;

namespace GameTest
{

// The default file is found the way a program without an application object finds it: in the
// working folder, which is the program's data folder here.
class CDefaultBalanceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szOld[4096] = {};
        ASSERT_NE(getcwd(szOld, sizeof(szOld)), nullptr);
        m_strOldDir = szOld;
        ASSERT_EQ(chdir(GRUNK_SOURCE_DIR "/data"), 0);
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    }
    void TearDown() override
    {
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
        EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    }

    static std::vector<char> CopyBytes()
    {
        Base::COutBuffer out;
        g_balance.WriteBinaryCopy(out);
        return std::vector<char>(out.GetData(), out.GetData() + out.GetWrittenSize());
    }

    // The next game's load takes its values from the copy.
    static void ReloadFromCopy(const std::vector<char>& bytes)
    {
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        g_balance.m_binaryIn.SetData(bytes.data(), int(bytes.size()));
        g_balance.Load();
    }

    static std::string DumpDefaultDesigns()
    {
        std::string str;
        for (int id = 1; id <= c_cDefaultDesigns; ++id)
        {
            const CDesign* p = CDesign::LookUpDesign(id);
            str += p ? DumpDesign(*p) : std::string("missing");
            str += '\n';
        }
        return str;
    }

    std::string m_strOldDir;
    CAssertRecorder m_asserts;
};

TEST_F(CDefaultBalanceFixture, DefaultFileLoadsInTextMode)
{
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures().front();

    // Derived values: minutes to ticks, cooldown plus duration, the copy's parts.
    ASSERT_EQ(g_balance.m_aGameAgeStartTicks.GetCount(), 4);
    EXPECT_EQ(g_balance.m_aGameAgeStartTicks[1], 48000);
    EXPECT_EQ(g_balance.ticksEnhancedSpeedCooldown, 3000);
    EXPECT_EQ(g_balance.ticksTechDropExpire, 12000);
    EXPECT_FLOAT_EQ(g_balance.fPipeTorpedoTopSpeed, 0.06f);
    EXPECT_EQ(g_balance.m_afAttackClassCountFactor.GetCount(), 4);

    // The unit sections filled the default designs; the factories name them.
    const CDesign* pTank = GetUnitDesign(U_TANK_CAR);
    ASSERT_EQ(pTank, g_pdesignBasicTank);
    EXPECT_EQ(pTank->m_fHitPoints, 900.0f);
    EXPECT_EQ(pTank->m_nPrimaryCost, 80);
    EXPECT_EQ(pTank->m_ticksBuildTimeCurrent, 900);
    ASSERT_EQ(pTank->GetFactories().GetCount(), 2);
    EXPECT_EQ(pTank->GetFactories()[0], MO_ADVANCED_GARAGE);
    EXPECT_EQ(pTank->GetFactories()[1], MO_MUTANT_GARAGE);
    EXPECT_EQ(pTank->GetWeapon().GetWeaponClass(0), WC_CONCUSSIVE);
    EXPECT_EQ(pTank->GetWeapon().GetDamageUpgradeBuilding(0), MO_KINETIC_DAMAGE_UPGRADE);
    // A range class name takes that class's list.
    EXPECT_EQ(pTank->GetWeapon().GetRange(0.0f), 7.0f);
    EXPECT_EQ(g_pdesignFireDome->GetWeapon().m_afDamage[0], 10.0f);
    EXPECT_EQ(g_balance.m_apWeaponDesigns[W_CANNON][WS_MEDIUM], &pTank->GetWeapon());
    EXPECT_EQ(g_balance.GetUnitRequirements(U_TANK_CAR).m_aBuildings.GetCount(), 1);
    // Research links run from the buildings to the techs.
    const SBalance::SResearchTechSetting* pTeleport = g_balance.FindResearchTechSetting(GT_TELEPORT);
    ASSERT_NE(pTeleport, nullptr);
    ASSERT_EQ(pTeleport->m_aResearchBuildings.GetCount(), 1);
    EXPECT_EQ(pTeleport->m_aResearchBuildings[0], MO_WARP_RESEARCH);
    EXPECT_EQ(g_pdesignBasicTank->GetPreferredFactoryType(), MO_ADVANCED_GARAGE);
}

TEST_F(CDefaultBalanceFixture, BinaryCopyReloadsEveryMember)
{
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    const std::string strText = DumpBalance(g_balance);
    const std::string strDesigns = DumpDefaultDesigns();
    const std::vector<char> bytes = CopyBytes();
    ASSERT_GT(bytes.size(), 1000u);

    ReloadFromCopy(bytes);
    ASSERT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(DumpBalance(g_balance), strText);
    EXPECT_EQ(DumpDefaultDesigns(), strDesigns);
    // A replay recorded from the reloaded game carries the same copy.
    EXPECT_EQ(CopyBytes(), bytes);
}

TEST_F(CDefaultBalanceFixture, FootballCopyIsRefusedUnderAnotherGameType)
{
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(g_balance.nPlayerPopLimit, 60);
    EXPECT_EQ(g_balance.ticksMaxRoundTime, 30000);
    EXPECT_EQ(GetUnitDesign(U_TANK_CAR)->m_ticksBuildTime, 1);
    const std::vector<char> bytes = CopyBytes();

    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    ReloadFromCopy(bytes);
    EXPECT_FALSE(g_balance.m_bInitialized);

    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    ReloadFromCopy(bytes);
    EXPECT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(g_balance.nPlayerPopLimit, 60);
}

TEST_F(CDefaultBalanceFixture, EveryGameRebuildsTheDefaultDesigns)
{
    g_balance.Load();
    const std::string strDesigns = DumpDefaultDesigns();
    const float fFirstGameHp = g_pdesignGatCar->m_fHitPoints;

    ResetBalanceForNewGame();
    CGameObj::FlushGarbage();
    EXPECT_EQ(CDesign::LookUpDesign(1), nullptr);
    EXPECT_EQ(g_pdesignGatCar, nullptr);
    EXPECT_FALSE(g_balance.m_bInitialized);

    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    ASSERT_NE(g_pdesignGatCar, nullptr);
    EXPECT_EQ(CDesign::LookUpDesign(1), g_pdesignGatCar);
    EXPECT_EQ(g_pdesignGatCar->m_fHitPoints, fFirstGameHp);
    EXPECT_EQ(DumpDefaultDesigns(), strDesigns);
    EXPECT_EQ(CDesign::PeekNextDesignId(), c_cDefaultDesigns + 1);
}

} // namespace GameTest

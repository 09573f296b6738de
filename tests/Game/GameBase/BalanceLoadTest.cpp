// The whole balance load over the default balance file: every required key is there, a binary
// reload of the copy reproduces every member, and a copy is only good under its own game type.
#include "BalanceDump.h"
#include "BalanceTestUtil.h"
#include "GameTestSupport.h"

#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/MissionBalanceSink.h"
#include "GameBase/TechDesign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Game;

namespace GameTest
{
namespace
{

// A mission that sets single keys, named "SECTION/Key", over the balance file.
class CKeyOverrides : public IMissionBalanceSink
{
public:
    explicit CKeyOverrides(std::map<std::string, std::string> mapValues) : m_mapValues(std::move(mapValues))
    {
    }

    // The mission brings no file of its own, so the load still reads balance.txt and asks this
    // object about single keys.
    bool HasBalanceFile() override { return false; }
    Base::CInBuffer& GetBalanceFileBuffer() override { return m_empty; }
    bool GetBalanceInt(int& n, const Base::CSettingsBlock& block, const char* pszKey) override
    {
        // When the key is not overridden, n is left alone and false tells the reader to use the
        // file's value.
        const std::string* p = Find(block, pszKey);
        if (p)
            n = std::stoi(*p);
        return p != nullptr;
    }
    // The minimum is ignored, so a test can push a value below the limit that the file would have
    // to respect.
    bool GetBalanceIntMin(int& n, const Base::CSettingsBlock& block, const char* pszKey, int) override
    {
        return GetBalanceInt(n, block, pszKey);
    }
    bool GetBalanceFloat(float& f, const Base::CSettingsBlock& block, const char* pszKey) override
    {
        const std::string* p = Find(block, pszKey);
        if (p)
            f = std::stof(*p);
        return p != nullptr;
    }
    bool GetBalanceFloatMin(float& f, const Base::CSettingsBlock& block, const char* pszKey, float) override
    {
        return GetBalanceFloat(f, block, pszKey);
    }
    bool GetBalanceString(Base::CAnsiString& str, const Base::CSettingsBlock& block,
                          const char* pszKey) override
    {
        const std::string* p = Find(block, pszKey);
        if (p)
            str = Base::CAnsiString(p->c_str());
        return p != nullptr;
    }
    bool GetBalanceBlock(Base::CSettingsBlock&, const Base::CAnsiString&) override { return false; }

private:
    const std::string* Find(const Base::CSettingsBlock& block, const char* pszKey) const
    {
        // The lookup key is the section name, a slash and the key, for example TELEPORT/Cooldown.
        // Case and spelling must match exactly.
        const auto it = m_mapValues.find(std::string(block.GetName().c_str()) + "/" + pszKey);
        // The pointer leads into the map, which is not changed after construction, so it stays
        // good as long as this object lives.
        return it == m_mapValues.end() ? nullptr : &it->second;
    }

    std::map<std::string, std::string> m_mapValues;
    Base::CInBuffer m_empty;
};

} // namespace

// The default file is found the way a program without an application object finds it: in the
// working folder, which is the program's data folder here.
class CDefaultBalanceFixture : public ::testing::Test
{
protected:
    // Puts the global balance into its unloaded state before each test, whatever ran earlier in
    // the process. The old folder is saved first because TearDown has to return to it.
    void SetUp() override
    {
        char szOld[4096] = {};
        ASSERT_NE(getcwd(szOld, sizeof(szOld)), nullptr);
        m_strOldDir = szOld;
        ASSERT_EQ(chdir(GRUNK_SOURCE_DIR "/data"), 0);
        // The reset lets go of the default designs and FlushGarbage then clears them away; after
        // both, looking up design 1 finds nothing.
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        // The game type must be settled before a load, because the load picks values by it.
        g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    }
    void TearDown() override
    {
        // This also drops a m_psinkMission that points to a local of the finished test body.
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
        EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    }

    // Returns the bare copy without the length prefix that SaveGameBalanceData puts in front,
    // which is the form ReloadFromCopy hands to m_binaryIn.
    static std::vector<char> CopyBytes()
    {
        Base::COutBuffer out;
        g_balance.WriteBinaryCopy(out);
        return std::vector<char>(out.GetData(), out.GetData() + out.GetWrittenSize());
    }

    // The next game's load takes its values from the copy.
    static void ReloadFromCopy(const std::vector<char>& bytes)
    {
        // The reset has to come before the load, so that no value of the previous game can survive
        // and pass for one read from the copy.
        ResetBalanceForNewGame();
        CGameObj::FlushGarbage();
        g_balance.m_binaryIn.SetData(bytes.data(), int(bytes.size()));
        g_balance.Load();
    }

    static std::string DumpDefaultDesigns()
    {
        std::string str;
        // Design ids start at 1. An id without a design still gets its own line, so two dumps stay
        // aligned and a lost design shows up as a difference.
        for (int id = 1; id <= c_cDefaultDesigns; ++id)
        {
            const CDesign* p = CDesign::LookUpDesign(id);
            str += p ? DumpDesign(*p) : std::string("missing");
            str += '\n';
        }
        return str;
    }

    std::string m_strOldDir;
    // Being a member, the recorder is in place from before SetUp until after TearDown, so it also
    // covers what happens there.
    CAssertRecorder m_asserts;
};

TEST_F(CDefaultBalanceFixture, DefaultFileLoadsInTextMode)
{
    // No copy has been set, so this load takes its values from the text file.
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    // The streamed part is evaluated on failure only, so front() is not called on an empty list.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures().front();

    // Derived values: minutes to ticks, cooldown plus duration, the copy's parts.
    ASSERT_EQ(g_balance.m_aGameAgeStartTicks.GetCount(), 4);
    // One minute is 6000 ticks, so the second age starts after 8 minutes.
    EXPECT_EQ(g_balance.m_aGameAgeStartTicks[1], 48000);
    EXPECT_EQ(g_balance.ticksEnhancedSpeedCooldown, 3000);
    EXPECT_EQ(g_balance.ticksTechDropExpire, 12000);
    EXPECT_FLOAT_EQ(g_balance.fPipeTorpedoTopSpeed, 0.06f);
    EXPECT_EQ(g_balance.m_afAttackClassCountFactor.GetCount(), 4);

    // The unit sections filled the default designs; the factories name them.
    const CDesign* pTank = GetUnitDesign(U_TANK_CAR);
    // The lookup by unit type and the global pointer must give the same object, not two equal
    // ones.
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
    // The table entry for a type and size points at the weapon inside the design itself, so a
    // change to that weapon is seen through both.
    EXPECT_EQ(g_balance.m_apWeaponDesigns[W_CANNON][WS_MEDIUM], &pTank->GetWeapon());
    EXPECT_EQ(g_balance.GetUnitRequirements(U_TANK_CAR).m_aBuildings.GetCount(), 1);
    // Research links run from the buildings to the techs.
    const SBalance::SResearchTechSetting* pTeleport = g_balance.FindResearchTechSetting(GT_TELEPORT);
    ASSERT_NE(pTeleport, nullptr);
    ASSERT_EQ(pTeleport->m_aResearchBuildings.GetCount(), 1);
    EXPECT_EQ(pTeleport->m_aResearchBuildings[0], MO_WARP_RESEARCH);
    EXPECT_EQ(g_pdesignBasicTank->GetPreferredFactoryType(), MO_ADVANCED_GARAGE);
    // Pop-limit scores from the costs, relative to the Gatling Car; the Roach at three quarters.
    EXPECT_EQ(g_pdesignGatCar->GetPopLimitScore(), 1.0f);
    EXPECT_FLOAT_EQ(g_pdesignRoach->GetPopLimitScore(), 0.75f);
    EXPECT_EQ(g_pdesignThrall->GetEffectiveCargoSpace(), 10);
    // The Gatling Car's cargo space is the general dump truck size, while the Thrall above has a
    // value of 10.
    EXPECT_EQ(g_pdesignGatCar->GetEffectiveCargoSpace(), g_balance.nDumpTruckCargoSize);
    Base::TStack<Base::CString> aLines;
    g_pdesignGatCar->AppendDescriptionLines(aLines);
    ASSERT_EQ(aLines.GetCount(), 2);
    EXPECT_EQ(aLines[1], Base::CString(u"Weak against structures and armor."));
}

// The Gatling Bike and the Flame Car have no section: their weapons are the ones configured for
// their type and size (the Gatling Car's and the Flame Bike's), under their own design ids, so
// that their damage curves can be read.
TEST_F(CDefaultBalanceFixture, UnitTypesWithoutASectionTakeTheWeaponOfTheirTypeAndSize)
{
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    // Each pair holds the design without a section first and the one whose weapon it takes second.
    const std::pair<CDesign*, CDesign*> aCases[] = {{g_pdesignGatBike, g_pdesignGatCar},
                                                    {g_pdesignFlameCar, g_pdesignFlameBike}};
    for (const auto& [pDesign, pConfigured] : aCases)
    {
        SCOPED_TRACE(pDesign->GetName().ToUTF8().c_str());
        const CWeaponDesign& weapon = pDesign->GetWeapon();
        ASSERT_TRUE(pDesign->HasWeapon());
        ASSERT_FALSE(weapon.m_afDamage.IsEmpty());
        EXPECT_EQ(weapon.GetDamage(1.5f, false, false), pConfigured->GetWeapon().GetDamage(1.5f, false, false));
        EXPECT_EQ(weapon.GetRange(0.0f), pConfigured->GetWeapon().GetRange(0.0f));
        EXPECT_EQ(weapon.GetWeaponClass(0), pConfigured->GetWeapon().GetWeaponClass(0));
        // The id differs from that of the configured weapon although the values agree, so the
        // design holds its own weapon and does not share the other's.
        EXPECT_EQ(weapon.m_id, pDesign->GetId());
        // The section's own weapon stays the one recorded for the pair.
        EXPECT_EQ(g_balance.m_apWeaponDesigns[weapon.m_type][weapon.m_size], &pConfigured->GetWeapon());
    }
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(CDefaultBalanceFixture, BinaryCopyReloadsEveryMember)
{
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    // Both dumps are plain text taken before the reload, because the reload resets g_balance and
    // destroys the designs they describe.
    const std::string strText = DumpBalance(g_balance);
    const std::string strDesigns = DumpDefaultDesigns();
    const std::vector<char> bytes = CopyBytes();
    // A copy with hardly any content would make the comparisons below worth little.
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
    // Set before the load, since football has its own values: a limit of 60, a round of 30000
    // ticks and a build time of 1 tick.
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(g_balance.nPlayerPopLimit, 60);
    EXPECT_EQ(g_balance.ticksMaxRoundTime, 30000);
    EXPECT_EQ(GetUnitDesign(U_TANK_CAR)->m_ticksBuildTime, 1);
    const std::vector<char> bytes = CopyBytes();

    // The bytes are unchanged; the different game type alone makes the load refuse them.
    g_gsGameSettings.core.nGameType = SGameSettings::GT_NORMAL;
    ReloadFromCopy(bytes);
    EXPECT_FALSE(g_balance.m_bInitialized);

    // The same bytes load again under football, which also shows that an earlier refusal does not
    // outlast the reset.
    g_gsGameSettings.core.nGameType = SGameSettings::GT_FOOTBALL;
    ReloadFromCopy(bytes);
    EXPECT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(g_balance.nPlayerPopLimit, 60);
}

TEST_F(CDefaultBalanceFixture, EveryGameRebuildsTheDefaultDesigns)
{
    g_balance.Load();
    const std::string strDesigns = DumpDefaultDesigns();
    // The number is kept, not the pointer, because the reset destroys the design and sets
    // g_pdesignGatCar to null.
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
    // Ids start over with each game instead of counting on, so the first design made after the
    // load gets the next id behind the default ones.
    EXPECT_EQ(CDesign::PeekNextDesignId(), c_cDefaultDesigns + 1);
}

TEST_F(CDefaultBalanceFixture, MissionValuesAreTheOnesRecorded)
{
    // The odd values test the conversions that follow the override: a negative age, a zero time, a
    // negative time and a rate that is rescaled.
    CKeyOverrides mission({{"TELEPORT/Cooldown", "1234"},
                           {"MISC/GameAges", "-1, 0, 10"},
                           {"TECH/TechDropExpireTime", "0"},
                           {"GATE_TWIN/TimeToMakeGate", "-5"},
                           {"FOUNTAIN/HealRate", "3"}});
    g_balance.m_psinkMission = &mission;
    g_balance.Load();
    ASSERT_TRUE(g_balance.m_bInitialized);
    EXPECT_EQ(g_balance.ticksTeleportCooldown, 1234);
    // A negative age is dropped after the conversion; the list is only checked for its order.
    ASSERT_EQ(g_balance.m_aGameAgeStartTicks.GetCount(), 2);
    EXPECT_EQ(g_balance.m_aGameAgeStartTicks[1], 60000);
    EXPECT_EQ(g_balance.ticksTechDropExpire, 0);
    // The -5 ends up as 1 tick, the least this time can be, whereas the tech drop time above may
    // be 0.
    EXPECT_EQ(g_balance.ticksGateTwinMakeGate, 1);
    // The rate is stored as half of the configured number, so 3 becomes 1.5.
    EXPECT_EQ(g_balance.fFountainHealRate, 1.5f);

    // The argument is built before the function resets the balance, and the temporary lives until
    // the call returns, so the bytes are there during the whole load.
    ReloadFromCopy(CopyBytes());
    ASSERT_TRUE(g_balance.m_bInitialized);
    // With the mission gone, the overridden numbers below can come from the copy alone.
    EXPECT_EQ(g_balance.m_psinkMission, nullptr);
    EXPECT_EQ(g_balance.ticksTeleportCooldown, 1234);
    EXPECT_EQ(g_balance.m_aGameAgeStartTicks.GetCount(), 2);
    EXPECT_EQ(g_balance.ticksGateTwinMakeGate, 1);
}

TEST_F(CDefaultBalanceFixture, ValueChecksEndTheProcessWithTheirBox)
{
    // Each case overrides a single key of a file that otherwise loads. Both 0 and 1 are tried for
    // the phase-in ratio because the limits themselves are excluded, and lists of 3 and 5 entries
    // surround the required 4.
    const struct
    {
        const char* pszKey;
        const char* pszValue;
        const char* pszMessage;
    } aCases[] = {
        {"TELEPORT/TimePhaseInRatio", "0", "PhaseInRatio must be between 0 and 1"},
        {"TELEPORT/TimePhaseInRatio", "1", "PhaseInRatio must be between 0 and 1"},
        {"UPGRADE_IMPROVEMENT/AttackClassCountFactor", "1, 0.5, 0.3",
         "AttackClassCountFactor must have 4 entries"},
        {"UPGRADE_IMPROVEMENT/AttackClassCountFactor", "1, 0.5, 0.3, 0.2, 0.1",
         "AttackClassCountFactor must have 4 entries"},
        {"MISC/GameAges", "0, 10, 5", "GameAges cannot be smaller than the value before it"},
        {"TANK/Acceleration", "1", "Acceleration is too low for the top speed"},
        {"TANK/Radius", "150", "Radius is too large.  Cannot be higher than 100.0"},
        {"TANK/AttackClass", "Piercing, Laser", "Unknown attack class: laser"},
        {"GARAGE/Units", "Gatling Car, Hovercraft", "Hovercraft is not a valid name for a unit"},
        // A requirement that comes back to itself would loop every availability question.
        {"GARAGE/Requires", "Garage", "Cyclic requirements are not allowed.  Error found with Garage"},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszKey);
        // The load runs in a child process, so neither the mission pointer nor a half-loaded
        // balance reaches the next case. If the load came back without exiting, the check would
        // fail.
        EXPECT_EXIT(
            {
                CKeyOverrides mission(std::map<std::string, std::string>{{c.pszKey, c.pszValue}});
                g_balance.m_psinkMission = &mission;
                g_balance.Load();
            },
            ::testing::ExitedWithCode(255), c.pszMessage);
    }
}

// Broken balance files: each is refused with its box, naming the section and the key, and the
// process ends non-zero.
TEST_F(CDefaultBalanceFixture, BrokenFilesAreRefusedByName)
{
    std::stringstream shipped;
    // The whole shipped file is read once by its full path, and each case then damages its own
    // copy of the text in one place.
    shipped << std::ifstream(GRUNK_SOURCE_DIR "/data/balance.txt").rdbuf();
    // The cases are a number below its minimum, a section that lost its closing brace, and an
    // empty list item, once between two commas and once after the last one.
    const struct
    {
        const char* pszFind;
        const char* pszReplace;
        const char* pszMessage;
    } aCases[] = {
        {"    PlayerPopLimit = 200\n", "    PlayerPopLimit = -5\n", "PlayerPopLimit.*below the minimum of 0"},
        {"    RepairStructureCost = 0.25\n}\n", "    RepairStructureCost = 0.25\n",
         "section RESOURCE_GATHERING has no closing"},
        {"UpgradeTypesDamage = Piercing, Concussive", "UpgradeTypesDamage = Piercing,, Concussive",
         "UpgradeTypesDamage has an empty item"},
        {"UpgradeTypesDamage = Piercing, Concussive", "UpgradeTypesDamage = Piercing, Concussive,",
         "UpgradeTypesDamage has an empty item"},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszReplace);
        std::string strText = shipped.str();
        const size_t i = strText.find(c.pszFind);
        // If the shipped file no longer contains the searched text, the test stops here; replace
        // would throw for this position.
        ASSERT_NE(i, std::string::npos);
        strText.replace(i, std::strlen(c.pszFind), c.pszReplace);
        // Folder change and file both belong to the child process, and its process id in the
        // folder name keeps parallel runs apart. Both exits with 0 count as failures, since 255 is
        // expected: one for a folder that cannot be entered, one for a broken file that loads.
        EXPECT_EXIT(
            {
                const std::string strFolder = ::testing::TempDir() + "/broken-balance-" + std::to_string(getpid());
                std::filesystem::create_directories(strFolder);
                std::ofstream(strFolder + "/balance.txt", std::ios::trunc) << strText;
                if (chdir(strFolder.c_str()) != 0)
                    std::exit(0);
                g_balance.Load();
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), c.pszMessage);
    }
}

TEST(BalanceLoad, AValueCheckFailedByACopyRefusesItWithoutEndingTheProcess)
{
    auto p = NewBalance();
    // The bytes are correct part tags, so the failed check at the end is due to the reported
    // error. In text mode the same error would end the process.
    StartBinary(*p, {134, 134});
    p->ReportLoadError(Base::CString(u"PhaseInRatio must be between 0 and 1"));
    EXPECT_TRUE(p->m_bBinaryCopyRefused);
    EXPECT_FALSE(p->CheckPartTag());
}

} // namespace GameTest

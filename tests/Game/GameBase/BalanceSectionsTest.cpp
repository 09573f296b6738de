/*
 * Checks how a balance record takes in its text: single sections parsed from a string, a whole
 * balance.txt loaded from disk, and the binary copy that reading leaves behind. A test makes a new
 * record, sets what the parser depends on, such as pipe cost, extensions and modifiers, then reads
 * a section and compares fields. For the copy, the recorded bytes feed a second record, which must
 * reach the same values without the text. Input that the reader refuses ends the process, so those
 * cases run as death tests.
 */
#include "BalanceTestUtil.h"

#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Game;
using GameTest::Block;
using GameTest::NewBalance;
using GameTest::Recorded;
using GameTest::StartBinary;

namespace
{

const char* const c_pszStructure =
    "GrunkCost = 30\nBuildTime = 500\nHitPoints = 1000\nPowerUsage = 7\nGameAge = 9\n"
    "Requires = Refinery\nDestroySite = non-gas\nFlameResistance = 0.5\n"
    "Research = Detection";

TEST(BalanceSections, StructureSectionFillsTheRecord)
{
    auto p = NewBalance();
    // Two ages are entered, so the section's GameAge = 9 lies beyond the last one and is expected
    // as 1, the index of the second.
    p->m_aGameAgeStartTicks.Add(0);
    p->m_aGameAgeStartTicks.Add(6000);
    p->fGlobalHitPointModifierStructures = 2.0f;
    // The section names only the flame resistance, index 2, so this default must survive at index
    // 0.
    p->m_structureDefaults.m_afResistance[0] = 0.25f;
    // The cost is stored without the pipes under the building. Three extensions and the building's
    // own tile make four pipes at 5 each, so 30 - 4 * 5 leaves 10. Pipe cost and layout are
    // therefore set before the section is read.
    p->FindStructure(MO_PIPE)->nGrunkCost = 5;
    for (int i = 0; i < 3; ++i)
        p->AddStructureExtension(MO_GARAGE, SExtensionLayout{i, 1, 0.5f});
    Base::CSettingsBlock block = Block("GARAGE", c_pszStructure);
    p->ReadStructureSection(block, MO_GARAGE);

    const SStructureBalance& s = *p->FindStructure(MO_GARAGE);
    EXPECT_EQ(s.nGrunkCost, 10);
    EXPECT_EQ(s.ticksBuildTime, 500);
    EXPECT_EQ(s.fHitPoints, 2000.0f);
    EXPECT_EQ(s.m_aPowerRequirement, 7);
    EXPECT_EQ(s.m_requirements.m_nGameAge, 1);
    ASSERT_EQ(s.m_requirements.m_aBuildings.GetCount(), 1);
    EXPECT_EQ(s.m_requirements.m_aBuildings[0], MO_REFINERY);
    EXPECT_FALSE(s.bDestroySite);
    EXPECT_TRUE(s.bDestroySiteNonGas);
    EXPECT_EQ(s.m_afResistance[0], 0.25f);
    EXPECT_EQ(s.m_afResistance[2], 0.5f);
    ASSERT_EQ(s.m_aResearch.GetCount(), 1);

    // The same section played back from its copy fills an identical record.
    auto pBinary = NewBalance();
    // The second record gets the same ages, modifier, pipe cost and layout, so a difference in the
    // fields checked below points to the copy.
    pBinary->m_aGameAgeStartTicks = p->m_aGameAgeStartTicks;
    pBinary->fGlobalHitPointModifierStructures = 2.0f;
    pBinary->FindStructure(MO_PIPE)->nGrunkCost = 5;
    for (int i = 0; i < 3; ++i)
        pBinary->AddStructureExtension(MO_GARAGE, SExtensionLayout{i, 1, 0.5f});
    StartBinary(*pBinary, Recorded(*p));
    // This block holds no keys, so the section's values can only come from the recorded bytes.
    Base::CSettingsBlock empty;
    pBinary->ReadStructureSection(empty, MO_GARAGE);
    const SStructureBalance& b = *pBinary->FindStructure(MO_GARAGE);
    EXPECT_EQ(b.nGrunkCost, 10);
    EXPECT_EQ(b.fHitPoints, 2000.0f);
    EXPECT_EQ(b.m_afResistance[2], 0.5f);
    EXPECT_TRUE(b.bDestroySiteNonGas);
}

TEST(BalanceSectionsDeathTest, CostBelowThePipesEndsTheProcess)
{
    auto p = NewBalance();
    p->FindStructure(MO_PIPE)->nGrunkCost = 5;
    for (int i = 0; i < 3; ++i)
        p->AddStructureExtension(MO_GARAGE, SExtensionLayout{i, 1, 0.5f});
    // Four pipes at 5 cost 20, more than the 15 asked, so the net cost would be -5 and the section
    // is refused. EXPECT_EXIT makes the call in a child process, which leaves the record here as
    // it was.
    Base::CSettingsBlock block = Block("GARAGE", "GrunkCost = 15\nBuildTime = 5\nHitPoints = 10");
    EXPECT_EXIT(p->ReadStructureSection(block, MO_GARAGE), ::testing::ExitedWithCode(255),
                "Error in GARAGE.*must be more than the cost of the pipe");
}

TEST(BalanceSections, ResearchTechSectionAndProductionTime)
{
    auto p = NewBalance();
    // The section's 3 times 100 gives 300 ticks per tech, and the factor 0.5 makes 150 of that for
    // the old case.
    p->fTechProductionGlobalModifier = 100.0f;
    p->fTechProductionModifierIfOld = 0.5f;
    Base::CSettingsBlock block =
        Block("DETECTION", "ResearchTime = 900\nGrunkCost = 12\nTechProductionTime = 3\n"
                           "TechDrop = ON\nRequires = Garage");
    p->ReadResearchTechSection(block, GT_DETECTION);
    const SBalance::SResearchTechSetting& s = *p->FindResearchTechSetting(GT_DETECTION);
    EXPECT_EQ(s.ticksResearchTime, 900);
    EXPECT_EQ(s.ticksDelayPerTechProduced, 300);
    EXPECT_EQ(s.ticksDelayPerTechProducedIfOld, 150);
    EXPECT_TRUE(s.bTechDrop);
    int nPrimary = 0, nGas = 0, nPeople = 0;
    p->GetResearchTechCost(GT_DETECTION, nPrimary, nGas, nPeople, RT_MUTANT, MO_UNKNOWN);
    EXPECT_EQ(nPrimary, 12);
    EXPECT_EQ(nGas, 0);
    EXPECT_EQ(nPeople, 0);
}

TEST(BalanceSectionsDeathTest, UpgradeTypesNameOneUpgradeBuildingPerClass)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("KINETIC_DAMAGE_UPGRADE", "UpgradeTypesDamage = piercing, Flame");
    // The names select classes 0 and 2. Case does not matter: "Flame" here and "flame" below mean
    // the same class.
    p->ReadUpgradeBuildingTechs(block, MO_KINETIC_DAMAGE_UPGRADE);
    EXPECT_EQ(p->GetWeaponClassUpgradeBuilding_Dmg(0), MO_KINETIC_DAMAGE_UPGRADE);
    EXPECT_EQ(p->GetWeaponClassUpgradeBuilding_Dmg(2), MO_KINETIC_DAMAGE_UPGRADE);
    EXPECT_EQ(p->GetWeaponClassUpgradeBuilding_Dmg(1), MO_UNKNOWN);
    EXPECT_EQ(p->GetWeaponClassUpgradeBuilding_Range(0), MO_UNKNOWN);
    EXPECT_NE(p->FindResearchTechSetting(GAME_TECH(107)), nullptr);

    // Flame already belongs to the first building, and a second claim ends the process instead of
    // replacing it.
    Base::CSettingsBlock second = Block("COMBUSTIVE_DAMAGE_UPGRADE", "UpgradeTypesDamage = flame");
    EXPECT_EXIT(p->ReadUpgradeBuildingTechs(second, MO_COMBUSTIVE_DAMAGE_UPGRADE),
                ::testing::ExitedWithCode(255),
                "weapon class Flame already has a building for damage upgrades");
}

// A whole load from "balance.txt" in the working folder, then the load of its recorded copy.
TEST(BalanceSections, TextLoadAndItsCopyGiveTheSameRecord)
{
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "grunk_balance_load";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        // The default file (with its two build plans) and a second section of the first plan's
        // name, which is not read: the first section of a name is the one.
        std::ifstream source(GRUNK_SOURCE_DIR "/data/balance.txt", std::ios::binary);
        std::ofstream file("balance.txt", std::ios::binary);
        file << source.rdbuf() << "\nBUILD_PLAN_1\n{\nStep = Garage\n}\n";
    }
    // Both streams closed with the block above, so the file is complete on disk when its CRC is
    // taken.
    const uint32_t nCrcBefore = GetBalanceFileCrc();
    EXPECT_NE(nCrcBefore, 0xFFFFFFFFu);

    auto pText = NewBalance();
    pText->Load();
    ASSERT_TRUE(pText->m_bInitialized);
    EXPECT_EQ(g_nBalanceFileCrc, nCrcBefore);
    // Leave the folder before deleting it, as some platforms refuse to remove the working folder
    // of a running process.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
    // The CRC of the text used stays, even without the file.
    EXPECT_EQ(GetBalanceFileCrc(), nCrcBefore);

    Base::COutBuffer replay;
    replay.PutUInt(uint32_t(pText->m_binaryOut.GetWrittenSize()));
    pText->WriteBinaryCopy(replay);
    Base::CInBuffer in(replay);
    // Cleared so that the check below proves the CRC came back with the copy.
    g_nBalanceFileCrc = 0;
    auto pBinary = NewBalance();
    pBinary->LoadBinaryCopy(in);
    pBinary->Load();
    ASSERT_TRUE(pBinary->m_bInitialized);
    EXPECT_EQ(g_nBalanceFileCrc, nCrcBefore);
    // The copy received is kept for a replay recorded from this game.
    EXPECT_EQ(pBinary->m_binaryOut.GetWrittenSize(), pText->m_binaryOut.GetWrittenSize());
    EXPECT_EQ(pBinary->ticksSteepRoadSegment, 60);
    EXPECT_EQ(pBinary->FindStructure(MO_HUT)->nPeople, 20);
    EXPECT_EQ(pBinary->FindStructure(MO_SUPER_TOXIC_SITE)->fHitPoints, 4000.0f);
    EXPECT_EQ(pBinary->FindStructure(MO_RECYCLER)->ticksBuildTimeCurrent, 1000);
    ASSERT_EQ(pBinary->m_aBuildPlans.GetCount(), 2);
    ResetBalanceForNewGame();
    CGameObj::FlushGarbage();
}

} // namespace

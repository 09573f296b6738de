/*
 * Checks how list-valued balance settings are parsed from text, recorded into the binary copy and
 * rebuilt from it. A test makes a balance with NewBalance, hands it a Block of settings text, and
 * may pass what Recorded returns to StartBinary on a second balance. That second balance gets
 * empty input, so its values must come from the copy. Bad text ends the process with exit code 255
 * and needs a death test, while a bad copy just marks the balance as refused, which the next
 * CheckPartTag reports.
 */
#include "BalanceTestUtil.h"

#include <gtest/gtest.h>

using namespace Game;
using GameTest::Block;
using GameTest::NewBalance;
using GameTest::Recorded;
using GameTest::StartBinary;

namespace
{

TEST(BalanceLists, RequiresNamesBuildingsAndTechs)
{
    auto p = NewBalance();
    // Names match in spite of the extra blanks and the capitals, and each one is sorted into the
    // building or the tech list.
    Base::CSettingsBlock block = Block("GARAGE", "Requires =  Garage ,DETECTION");
    SRequirements req;
    p->ReadRequires(block, req);
    ASSERT_EQ(req.m_aBuildings.GetCount(), 1);
    EXPECT_EQ(req.m_aBuildings[0], MO_GARAGE);
    ASSERT_EQ(req.m_aTechs.GetCount(), 1);
    EXPECT_EQ(req.m_aTechs[0], GT_DETECTION);

    // The word none and a missing key both leave the requirements empty.
    for (const char* pszBody : {"Requires = none", "Other = 1"})
    {
        SRequirements none;
        Base::CSettingsBlock noneBlock = Block("GARAGE", pszBody);
        p->ReadRequires(noneBlock, none);
        EXPECT_TRUE(none.IsEmpty()) << pszBody;
    }

    // The list is recorded as its text and rebuilt from it in binary mode.
    auto pBinary = NewBalance();
    StartBinary(*pBinary, Recorded(*p));
    SRequirements again;
    Base::CSettingsBlock empty;
    pBinary->ReadRequires(empty, again);
    ASSERT_EQ(again.m_aBuildings.GetCount(), 1);
    EXPECT_EQ(again.m_aTechs[0], GT_DETECTION);
}

TEST(BalanceListsDeathTest, UnknownRequirementEndsTheProcessWithTheSectionBox)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("GARAGE", "Requires = Garage, Warp Drive");
    SRequirements req;
    // The exit happens in a child process, so the test itself carries on. The message gives the
    // unknown name in lower case but quotes the setting as written.
    EXPECT_EXIT(p->ReadRequires(block, req), ::testing::ExitedWithCode(255),
                "Error in GARAGE.*warp drive is not a valid name for a building or research tech.*"
                "Requires = Garage, Warp Drive");
}

TEST(BalanceLists, UnknownRequirementInACopyRefusesTheCopy)
{
    auto p = NewBalance();
    const char szText[] = "warp drive";
    // sizeof counts the terminating zero, which ends the string in the copy. The 134 behind it is
    // a correct part tag, so the failed check below comes from the refusal and not from a wrong
    // tag.
    std::vector<uint8_t> copy(szText, szText + sizeof(szText));
    copy.push_back(134);
    StartBinary(*p, copy);
    SRequirements req;
    Base::CSettingsBlock empty;
    p->ReadRequires(empty, req);
    EXPECT_TRUE(req.IsEmpty());
    EXPECT_FALSE(p->CheckPartTag());
}

// A copy that comes with a map, mission or replay and whose requirements come back to themselves
// is refused like any bad copy; the process goes on.
TEST(BalanceLists, ACyclicRequirementInACopyRefusesTheCopy)
{
    auto p = NewBalance();
    StartBinary(*p, {134});
    // Each garage now requires the other, so following the requirements from either one leads back
    // to it. In text mode such a loop ends the process instead.
    p->GetStructure(MO_GARAGE).m_requirements.m_aBuildings.Add(MO_ADVANCED_GARAGE);
    p->GetStructure(MO_ADVANCED_GARAGE).m_requirements.m_aBuildings.Add(MO_GARAGE);
    p->CheckRequirementCycles();
    EXPECT_TRUE(p->m_bBinaryCopyRefused);
    EXPECT_FALSE(p->CheckPartTag());
}

TEST(BalanceLists, FloatListsSkipNonNumbersAndRound)
{
    struct
    {
        const char* pszValue;
        bool bRound;
        std::vector<float> expected;
    } const cases[] = {
        {"0, 1.5, 3", false, {0.0f, 1.5f, 3.0f}},
        {"1, x, 2", false, {1.0f, 2.0f}},
        {"1.5, 2.49", true, {2.0f, 2.0f}},
        {"", false, {}},
    };
    for (const auto& c : cases)
    {
        auto p = NewBalance();
        Base::CSettingsBlock block = Block("MISC", std::string("List = ") + c.pszValue);
        Base::TStack<float> aValues;
        // This leftover entry shows that the read replaces the list instead of adding to it.
        aValues.Add(99.0f);
        // The last flag rounds to whole numbers: 1.5 and 2.49 both become 2. Without it the
        // fractions stay.
        p->ReadFloatList(block, "List", aValues, true, true, true, c.bRound);
        std::vector<float> got(aValues.GetData(), aValues.GetData() + aValues.GetCount());
        EXPECT_EQ(got, c.expected) << c.pszValue;
    }
}

TEST(BalanceListsDeathTest, DecreasingOrNegativeListEndsTheProcess)
{
    auto p = NewBalance();
    Base::TStack<float> aValues;
    Base::CSettingsBlock decreasing = Block("MISC", "GameAges = 2, 1");
    // The second flag turns on the order check, which refuses 1 after 2.
    EXPECT_EXIT(p->ReadFloatList(decreasing, "GameAges", aValues, false, true, false, false),
                ::testing::ExitedWithCode(255), "GameAges cannot be smaller than the value before it");
    // This list decreases too, but the order flag is off here, so the message must come from the
    // third flag's check for negative values.
    Base::CSettingsBlock negative = Block("MISC", "GameAges = 1, -1");
    EXPECT_EXIT(p->ReadFloatList(negative, "GameAges", aValues, false, false, true, false),
                ::testing::ExitedWithCode(255), "GameAges cannot be negative");
}

TEST(BalanceLists, ResearchOverridesCostByRace)
{
    auto p = NewBalance();
    SBalance::SResearchTechSetting* pSetting = p->GetOrCreateResearchTechSetting(GT_DETECTION);
    pSetting->nGrunkCost = 10;
    pSetting->nGasCost = 4;
    pSetting->nPeopleCost = 6;
    SStructureBalance& lab = *p->FindStructure(MO_TRACTION_PLANT);
    // The bracketed numbers replace the tech's own cost at this building: 50 primary, then 20 in
    // gas or people, depending on the race. A name without brackets just adds its tech to the
    // list.
    Base::CSettingsBlock block = Block("LAB", "Research = Detection(50 20), Karkino Upgrade");
    p->ReadResearchList("Research", block, lab.m_aResearch, lab.m_mapResearchCost);
    ASSERT_EQ(lab.m_aResearch.GetCount(), 2);
    EXPECT_EQ(lab.m_aResearch[0], GT_DETECTION);
    EXPECT_EQ(lab.m_aResearch[1], GAME_TECH(114));

    int nPrimary = 0, nGas = 0, nPeople = 0;
    p->GetResearchTechCost(GT_DETECTION, nPrimary, nGas, nPeople, RT_HUMAN, MO_TRACTION_PLANT);
    EXPECT_EQ(nPrimary, 50);
    EXPECT_EQ(nGas, 20);
    EXPECT_EQ(nPeople, 0);
    // For mutants the same 20 is charged as people, and gas comes back as 0.
    p->GetResearchTechCost(GT_DETECTION, nPrimary, nGas, nPeople, RT_MUTANT, MO_TRACTION_PLANT);
    EXPECT_EQ(nPrimary, 50);
    EXPECT_EQ(nGas, 0);
    EXPECT_EQ(nPeople, 20);
    // Elsewhere the tech's own cost holds, still by race.
    p->GetResearchTechCost(GT_DETECTION, nPrimary, nGas, nPeople, RT_HUMAN, MO_GARAGE);
    EXPECT_EQ(nPrimary, 10);
    EXPECT_EQ(nGas, 4);
    EXPECT_EQ(nPeople, 0);
}

TEST(BalanceLists, BuildPlansStopAtTheFirstGapAndTravelInTheCopy)
{
    auto p = NewBalance();
    // Number 3 is absent, so reading ends after BUILD_PLAN_2 and the fourth block is not picked
    // up.
    const Base::CAnsiString strFile("BUILD_PLAN_1\n{\nA = 1\n}\nBUILD_PLAN_2\n{\nB = 2\n}\n"
                                    "BUILD_PLAN_4\n{\nD = 4\n}\n");
    p->ReadBuildPlans(strFile, Base::CString(u"balance.txt"));
    ASSERT_EQ(p->m_aBuildPlans.GetCount(), 2);
    EXPECT_TRUE(p->m_aBuildPlans[1].GetName() == "BUILD_PLAN_2");

    auto pBinary = NewBalance();
    StartBinary(*pBinary, Recorded(*p));
    pBinary->ReadBuildPlans(Base::CAnsiString(), Base::CString());
    ASSERT_EQ(pBinary->m_aBuildPlans.GetCount(), 2);
    EXPECT_EQ(pBinary->m_aBuildPlans[1].GetSettingAsInt("B", 0), 2);
}

TEST(BalanceLists, BuildPlanCountBeyondTheCopyIsRefused)
{
    auto p = NewBalance();
    // 253 leads a two-byte count, here 65535 + 13512 = 79047 plans, although a single byte follows
    // it.
    StartBinary(*p, {253, 0xFF, 0xFF, 134});
    p->ReadBuildPlans(Base::CAnsiString(), Base::CString());
    EXPECT_EQ(p->m_aBuildPlans.GetCount(), 0);
    EXPECT_FALSE(p->CheckPartTag());
}

TEST(BalanceLists, SiteBuildingsAndBuildSiteFlags)
{
    auto p = NewBalance();
    Base::CSettingsBlock block = Block("HUMAN_BUILD_SITES", "Gas0 = Refinery\nHut1 = Hut\nBasic0 = Garage");
    // The building named by the key gets the given site type as its moSiteNeeded. A key that is
    // not in the block, such as Gas1 below, returns false.
    EXPECT_TRUE(p->ReadSiteBuilding(block, "Gas0", MO_GAS_SITE, true));
    EXPECT_EQ(p->FindStructure(MO_REFINERY)->moSiteNeeded, MO_GAS_SITE);
    EXPECT_FALSE(p->ReadSiteBuilding(block, "Gas1", MO_GAS_SITE, true));
    EXPECT_FALSE(p->ReadSiteBuilding(block, "Hut1", MO_HUT, true));
    // The first argument is the index into m_abBuildSite, so the flag at index 1 stays false.
    p->SetBuildSiteFlag(0, block, "Basic0");
    EXPECT_TRUE(p->FindStructure(MO_GARAGE)->m_abBuildSite[0]);
    EXPECT_FALSE(p->FindStructure(MO_GARAGE)->m_abBuildSite[1]);
}

} // namespace

// Build plans read from balance sections: what a sound plan becomes, every refusal with the fault
// it names, and the built-in plan for a balance without plans.
#include "../Game/RealGameSupport.h"
#include "outside/AI/BuildPlan.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "Game/World/GameMapObj.h"
#include "outside/Base/SettingsBlock.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Game;

namespace
{

// Builds a settings block holding one section, with the body between braces: Plan(1, "Workers =
// 4") parses "BUILD_PLAN_1", "{", "Workers = 4", "}" on lines of their own. The name goes in
// twice, as the section's heading in the text and as the section the block looks for, so the two
// have to match.
Base::CSettingsBlock Plan(int n, const std::string& strBody)
{
    const std::string strName = "BUILD_PLAN_" + std::to_string(n);
    const std::string strText = strName + "\n{\n" + strBody + "\n}\n";
    return Base::CSettingsBlock(strName.c_str(), Base::CAnsiString(strText.c_str()), Base::CString(u"test"));
}

// The result is a std::string of its own, so it outlives the temporary that ToUTF8 returns.
std::string Narrow(const Base::CString& str)
{
    return str.ToUTF8().c_str();
}

class BuildPlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameTest::SetTwoPlayerSettings(1234, RT_HUMAN, RT_MUTANT);
        m_pGame = std::make_unique<GameTest::CRealGame>();
        CGame::OnEndGameLoop();
    }
    void TearDown() override { m_pGame.reset(); }

    // Reads the human plan from the sections given as plans 1, 2, ...
    bool Read(const std::vector<std::string>& aBodies, Ai::SBuildPlan& plan, std::string& strWhy, int race = RT_HUMAN)
    {
        std::vector<Base::CSettingsBlock> aBlocks;
        // The position in aBodies gives the plan its number: aBodies[2] becomes BUILD_PLAN_3,
        // which is what "Then = 3" refers to.
        for (size_t i = 0; i < aBodies.size(); ++i)
            aBlocks.push_back(Plan(int(i) + 1, aBodies[i]));
        // Pointers are taken only once aBlocks is complete, since a push_back that reallocates
        // would leave earlier pointers dangling.
        std::vector<const Base::CSettingsBlock*> apBlocks;
        for (const Base::CSettingsBlock& block : aBlocks)
            apBlocks.push_back(&block);
        Base::CString strWide;
        const bool b = Ai::ReadBuildPlan(apBlocks, race, plan, strWide);
        // The reason is written on success as well, so whatever the caller had in strWhy is
        // replaced.
        strWhy = Narrow(strWide);
        return b;
    }

    std::unique_ptr<GameTest::CRealGame> m_pGame;
};

TEST_F(BuildPlanTest, SoundPlanPutsRequirementsFirstAndKeepsItsNumbers)
{
    Ai::SBuildPlan plan;
    std::string strWhy;
    ASSERT_TRUE(Read({"Structures = Windmill 2, Advanced Garage\n"
                      "Units = Gatling Car 3, Flame Bike\n"
                      "Workers = 4\nAttackSize = 12\nPowerReserve = 0\nResearchFrom = 2\n"
                      "MetalSite = Flame Tower\nMetalSiteRange = 30"},
                     plan, strWhy))
        << strWhy;
    // Two names give three entries, because a requirement is added. The check is an ASSERT since
    // the entries are indexed below.
    ASSERT_EQ(plan.aStructures.size(), 3u);
    EXPECT_EQ(plan.aStructures[0].type, MO_WINDMILL);
    EXPECT_EQ(plan.aStructures[0].cWanted, 2);
    // The Advanced Garage needs a Garage: the Garage comes first, once.
    EXPECT_EQ(plan.aStructures[1].type, MO_GARAGE);
    EXPECT_EQ(plan.aStructures[1].cWanted, 1);
    // The Advanced Garage, written by its type number, follows the Garage it needs.
    EXPECT_EQ(plan.aStructures[2].type, MO_TYPE(67));
    ASSERT_EQ(plan.aUnits.size(), 2u);
    EXPECT_EQ(Narrow(plan.aUnits[0].strDesign), "Gatling Car");
    EXPECT_EQ(plan.aUnits[0].nShare, 3);
    // A unit named without a number gets a share of 1.
    EXPECT_EQ(plan.aUnits[1].nShare, 1);
    EXPECT_EQ(plan.cWorkers, 4);
    EXPECT_EQ(plan.cAttackSize, 12);
    // Zero is a sound PowerReserve, unlike a MetalSiteRange of 0, which the table of faults below
    // refuses.
    EXPECT_EQ(plan.nPowerReserve, 0);
    EXPECT_EQ(plan.cResearchFrom, 2);
    EXPECT_EQ(plan.typeMetalSite, MO_FLAME_TOWER);
    EXPECT_EQ(plan.nMetalSiteRange, 30);
}

TEST_F(BuildPlanTest, ThenChainAddsTheNextPlansStructures)
{
    Ai::SBuildPlan plan;
    std::string strWhy;
    // Plan 1 goes on to plan 3 and passes over plan 2, so no Chamber turns up. Garage is asked for
    // once by plan 1 and twice by plan 3, which makes one entry wanting 2, not two entries and not
    // a sum of 3. Plan 3 names no units, which is no fault in a plan reached through Then.
    ASSERT_TRUE(Read({"Structures = Garage\nUnits = Gatling Car\nThen = 3", "Structures = Chamber\nUnits = Brawler",
                      "Structures = Garage 2, Repair Station"},
                     plan, strWhy))
        << strWhy;
    ASSERT_EQ(plan.aStructures.size(), 2u);
    EXPECT_EQ(plan.aStructures[0].cWanted, 2);
    EXPECT_EQ(plan.aStructures[1].type, MO_REPAIR_STATION);
}

TEST_F(BuildPlanTest, FaultyPlansAreRefusedNamingTheFault)
{
    struct SCase
    {
        std::vector<std::string> aBodies;
        // The whole text is compared, so any change to a message's wording has to be made here
        // too. Structure, unit and tech names come back in lower case, while settings such as
        // "Workers = 100000" keep their spelling.
        const char* pszWhy;
    };
    // The upper limit for Then is the number of plans given: with one body, 9 is refused as not
    // "from 1 to 1". A number within the limit can still be refused for closing a loop, either
    // directly (plan 1 naming itself) or by way of plan 2.
    const SCase aCases[] = {
        {{"Structures = Castle\nUnits = Gatling Car"}, "castle is not a structure"},
        {{"Structures = Gatling Car\nUnits = Gatling Car"}, "gatling car is not a structure"},
        {{"Structures = Garage\nUnits = Dragon"}, "dragon is not a unit"},
        {{"Structures = Garage\nUnits = Gatling Car\nResearch = Telepathy"}, "telepathy is not a research tech"},
        {{"Structures = Garage 500\nUnits = Gatling Car"}, "the count of garage is not from 1 to 20"},
        {{"Structures = Garage -1\nUnits = Gatling Car"}, "the count of garage is not from 1 to 20"},
        {{"Structures = Garage 0\nUnits = Gatling Car"}, "the count of garage is not from 1 to 20"},
        {{"Structures = Garage\nUnits = Gatling Car 1000"}, "the share of gatling car is not from 1 to 100"},
        {{"Structures = Garage\nUnits = Gatling Car\nWorkers = 100000"}, "Workers = 100000 is not a number from 1 to 30"},
        {{"Structures = Garage\nUnits = Gatling Car\nAttackSize = lots"}, "AttackSize = lots is not a number from 1 to 100"},
        {{"Structures = Garage\nUnits = Gatling Car\nThen = 9"}, "Then = 9 is not a number from 1 to 1"},
        {{"Structures = Garage\nUnits = Gatling Car\nThen = 2", "Structures = Windmill\nThen = 1"},
         "its Then chain comes back to BUILD_PLAN_1"},
        {{"Structures = Garage\nUnits = Gatling Car\nThen = 1"}, "its Then chain comes back to BUILD_PLAN_1"},
        {{"Units = Gatling Car"}, "it names no structures or no units"},
        {{"Structures = Garage\nUnits = Gatling Car\nMetalSite = Garage"},
         "garage is not a structure built on a precious-metal site"},
        {{"Structures = Garage\nUnits = Gatling Car\nMetalSite = Flame Tower\nMetalSiteRange = 0"},
         "MetalSiteRange = 0 is not a number from 1 to 64"},
        {{"Structures = Garage\nUnits = Gatling Car\nSiteStructures = Barracks"}, "barracks is not a structure built on a site"},
        {{"Structures = Garage\nUnits = Gatling Car\nSiteStructures = Castle"}, "castle is not a structure built on a site"},
        {{"Structures = Garage\nUnits = Gatling Car\nSiteStructures = Flame Tower 2"}, "the count of flame tower is not 1"},
    };
    for (const SCase& c : aCases)
    {
        Ai::SBuildPlan plan;
        // A marker no sound plan could set, as Workers may be at most 30. Finding it afterwards
        // shows that the refused read did not touch the caller's plan.
        plan.cWorkers = 77;
        std::string strWhy;
        // EXPECT lets the remaining cases run after a failure, and the first body in the message
        // tells which case failed.
        EXPECT_FALSE(Read(c.aBodies, plan, strWhy)) << c.aBodies[0];
        EXPECT_EQ(strWhy, c.pszWhy) << c.aBodies[0];
        // A refused plan leaves what the caller had.
        EXPECT_EQ(plan.cWorkers, 77) << c.aBodies[0];
    }
}

TEST_F(BuildPlanTest, RequirementsThatComeBackToThemselvesAreRefused)
{
    SStructureBalance& garage = g_balance.GetStructure(MO_GARAGE);
    // g_balance is shared by the whole process, so the old requirements are kept here and put back
    // at the end of the test.
    const Base::TStack<MO_TYPE> aOld = garage.m_requirements.m_aBuildings;
    garage.m_requirements.m_aBuildings.Add(MO_TYPE(67)); // the Advanced Garage, which needs a Garage
    Ai::SBuildPlan plan;
    std::string strWhy;
    // With the added requirement the Advanced Garage needs a Garage, which needs an Advanced
    // Garage. EXPECT is used because an ASSERT that failed would leave the test before the balance
    // is restored.
    EXPECT_FALSE(Read({"Structures = Advanced Garage\nUnits = Gatling Car"}, plan, strWhy));
    EXPECT_EQ(strWhy, "the requirements of Advanced Garage come back to it");
    garage.m_requirements.m_aBuildings = aOld;
}

TEST_F(BuildPlanTest, ARaceWithoutPlanIsRefusedWithoutFault)
{
    Ai::SBuildPlan plan;
    std::string strWhy = "x";
    // The mutant race reads BUILD_PLAN_2 and only BUILD_PLAN_1 is given. The empty reason is how a
    // caller tells a missing plan from a faulty one; starting from "x" shows that it really was
    // cleared.
    EXPECT_FALSE(Read({"Structures = Garage\nUnits = Gatling Car"}, plan, strWhy, RT_MUTANT));
    EXPECT_EQ(strWhy, "");
}

// The trace handler is a plain function with no argument for the caller's own data, so it finds
// its list through this pointer. It points at a local of the test below and is good only while
// that test runs.
std::vector<std::string>* s_paAiLines = nullptr;

bool RecordAiLine(char16_t* pszText, int&)
{
    s_paAiLines->push_back(Base::CString(pszText).ToUTF8().c_str());
    return false;
}

TEST_F(BuildPlanTest, ShippedPlansAreSoundAndAMissingOrRefusedPlanFallsBackWithATrace)
{
    for (int race : {RT_HUMAN, RT_MUTANT})
    {
        // These point into g_balance's own array, so they must not be used once the array is
        // changed further down.
        std::vector<const Base::CSettingsBlock*> apPlans;
        for (int i = 0; i < g_balance.m_aBuildPlans.Count(); ++i)
            apPlans.push_back(&g_balance.m_aBuildPlans[i]);
        Ai::SBuildPlan plan;
        Base::CString strWhy;
        EXPECT_TRUE(Ai::ReadBuildPlan(apPlans, race, plan, strWhy)) << Narrow(strWhy);
        // Its metal sites get a structure of its own race.
        ASSERT_NE(plan.typeMetalSite, MO_UNKNOWN) << race;
        EXPECT_TRUE(g_balance.FindStructure(plan.typeMetalSite)->m_abBuildSite[race]) << race;
        // It names every structure its race's build sites allow, and every armed or serving unit
        // their factories make (the workers come as the plan's Workers).
        std::set<int> setPlanned = {int(plan.typeMetalSite)};
        // A plan names structures in three places: the metal site's type, the ordered list and the
        // site structures. All three are gathered before the check.
        for (const Ai::SPlanStructure& entry : plan.aStructures)
            setPlanned.insert(int(entry.type));
        for (MO_TYPE type : plan.aSiteStructures)
            setPlanned.insert(int(type));
        for (int t = MO_BUILDING_START; t <= MO_BUILDING_END; ++t)
        {
            const SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(t));
            // Type numbers without a balance entry, and structures this race may not build, are
            // passed over.
            if (!pBalance || !pBalance->m_abBuildSite[race])
                continue;
            EXPECT_TRUE(setPlanned.count(t)) << "race " << race << " does not plan structure type " << t;
            for (int i = 0; i < pBalance->m_aDesigns.Count(); ++i)
            {
                const CDesign* pDesign = pBalance->m_aDesigns[i];
                // A plan holds its units by design name, so the match is by name.
                const bool bNamed = std::any_of(plan.aUnits.begin(), plan.aUnits.end(), [&](const Ai::SPlanUnit& unit) {
                    return unit.strDesign == pDesign->GetName();
                });
                EXPECT_TRUE(bNamed || pDesign->m_bBuilder) << "race " << race << " does not make " << Narrow(pDesign->GetName());
            }
        }
    }

    std::vector<std::string> aLines;
    s_paAiLines = &aLines;
    Base::PFN_PRE_TRACE_HANDLER pfnOld = Base::SetPreTraceHandler(Ai::c_nAiChannel, &RecordAiLine);
    // The shipped plans give way to a single faulty human plan. The human race then meets a
    // refused plan and the mutant race a missing one, so both ways to the built-in plan are taken.
    const Base::TStack<Base::CSettingsBlock> aShipped = g_balance.m_aBuildPlans;
    g_balance.m_aBuildPlans.RemoveAll();
    g_balance.m_aBuildPlans.Add(Plan(1, "Structures = Castle\nUnits = Gatling Car"));
    const Ai::SBuildPlan human = Ai::ChooseBuildPlan(RT_HUMAN);
    const Ai::SBuildPlan mutant = Ai::ChooseBuildPlan(RT_MUTANT);
    // The plans and the old handler are put back before any check, so a failing ASSERT cannot
    // leave them changed for later tests.
    g_balance.m_aBuildPlans = aShipped;
    Base::SetPreTraceHandler(Ai::c_nAiChannel, pfnOld);

    EXPECT_EQ(human.aStructures.size(), Ai::DefaultBuildPlan(RT_HUMAN).aStructures.size());
    EXPECT_EQ(mutant.aStructures[0].type, Ai::DefaultBuildPlan(RT_MUTANT).aStructures[0].type);
    ASSERT_EQ(aLines.size(), 2u);
    // The lines stand in the order of the two ChooseBuildPlan calls, one for each.
    EXPECT_EQ(aLines[0], "BUILD_PLAN_1 is refused because castle is not a structure: race 0 plays the built-in plan.\n");
    EXPECT_EQ(aLines[1], "The balance has no BUILD_PLAN_2: race 1 plays the built-in plan.\n");
}


// A race's basic structures go anywhere: the site a structure needs is one for every race, so a
// basic structure of either race named in a site list could not be built (or start) off a site.
TEST_F(BuildPlanTest, ShippedBasicStructuresNeedNoSite)
{
    std::ifstream in(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty text and is caught here.
    ASSERT_FALSE(strText.empty());
    for (const char* pszBlock : {"HUMAN_BUILD_SITES", "MUTANT_BUILD_SITES"})
    {
        const Base::CSettingsBlock block(pszBlock, Base::CAnsiString(strText.c_str()), Base::CString(u"balance.txt"));
        for (int n = 0; n < 10; ++n)
        {
            Base::CAnsiString strName;
            // The keys run from Basic0 to Basic9, and each has to be there in both sections.
            ASSERT_TRUE(block.GetSettingAsString(strName, ("Basic" + std::to_string(n)).c_str())) << pszBlock << n;
            std::string strLower = strName.c_str();
            // The cast matters because tolower is undefined for a negative char.
            for (char& c : strLower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const MO_TYPE type = IGameMapObjBase::FindTypeByName(Base::CAnsiString(strLower.c_str()));
            const SStructureBalance* pBalance = g_balance.FindStructure(type);
            // An ASSERT, as the pointer is dereferenced next; a name that matches no structure
            // stops the test here.
            ASSERT_TRUE(pBalance) << strName.c_str();
            EXPECT_EQ(pBalance->moSiteNeeded, MO_UNKNOWN) << pszBlock << ": " << strName.c_str();
        }
    }
}

} // namespace

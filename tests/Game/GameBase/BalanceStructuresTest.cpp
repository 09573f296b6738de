/*
 * Pins down the structure part of the balance record: how a type maps to its slot, the values and
 * footprints of the built-in table, and how costs, file keys and research settings are stored.
 * Each test makes its own record with NewBalance. Tests of the table call
 * WriteBuiltInStructureValues first, since a new record has only general defaults. That call can
 * take a callback, through which sections of the balance text are read while the table is being
 * written.
 */
#include "BalanceTestUtil.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Game;
using GameTest::NewBalance;

namespace
{

// Returns the extension offsets in stored order, so a comparison also catches a changed order. On
// the way it checks that each extension has f at 0.5; a mismatch fails the test but does not stop
// it.
std::vector<std::pair<int, int>> Layout(const SStructureBalance& s)
{
    std::vector<std::pair<int, int>> offsets;
    for (int i = 0; i < s.m_aExtensionLayout.GetCount(); ++i)
    {
        offsets.emplace_back(s.m_aExtensionLayout[i].dx, s.m_aExtensionLayout[i].dy);
        EXPECT_EQ(s.m_aExtensionLayout[i].f, 0.5f);
    }
    return offsets;
}

TEST(BalanceStructures, FindStructureCoversTypes9To99)
{
    auto p = NewBalance();
    EXPECT_EQ(p->FindStructure(MO_TYPE(8)), nullptr);
    // The slot is the type less 9: type 9 is slot 0 and type 99 is slot 90. The types just
    // outside, 8 and 100, give null, so callers with an arbitrary type have to check the result.
    EXPECT_EQ(p->FindStructure(MO_TYPE(9)), &p->m_aStructures[0]);
    EXPECT_EQ(p->FindStructure(MO_TYPE(99)), &p->m_aStructures[90]);
    EXPECT_EQ(p->FindStructure(MO_TYPE(100)), nullptr);
    const SStructureBalance& s = p->m_aStructures[40];
    EXPECT_EQ(s.nPowerPriority, 10);
    EXPECT_EQ(s.nConcurrentUnloaders, 1);
    EXPECT_EQ(s.fRebuildCostFactor, 1.0f);
    EXPECT_EQ(s.moSiteNeeded, MO_UNKNOWN);
}

TEST(BalanceStructures, BuiltInValuesOfATableOfTypes)
{
    auto p = NewBalance();
    p->WriteBuiltInStructureValues();
    // The extension count leaves out the structure's own tile: 3 stands for a 2 x 2 footprint, 8
    // for 3 x 3 and 15 for 4 x 4. The last row, type 17, shows a type whose priority is still the
    // 10 of a new record and whose other listed values are zero.
    struct
    {
        MO_TYPE type;
        int nCost;
        float fHitPoints;
        int ticksBuild;
        float fAttackee;
        int nPriority;
        int nPower;
        int cExtensions;
    } const cases[] = {
        {MO_HUT, 0, 0.0f, 100, 1.0f, 1, 0, 3},
        {MO_GATE, 10, 12000.0f, 2500, 2.0f, 1, 0, 15},
        {MO_PIPE, 1, 750.0f, 75, 1.0f, 1, 0, 0},
        {MO_GFX_STRUCTURE_MED, 0, 0.0f, 0, 0.0f, 0, 0, 3},
        {MO_YARD, 0, 500.0f, 0, 0.00001f, 0, 0, 0},
        {MO_RECYCLER, 39, 3000.0f, 1000, 1.0f, 10, 10, 0},
        {MO_REFINERY, 99, 3000.0f, 2500, 1.0f, 11, 10, 3},
        {MO_TOWER, 34, 5000.0f, 6000, 1.0f, 12, 20, 0},
        {MO_REPAIR_STATION, 3, 2500.0f, 3000, 1.0f, 15, 25, 3},
        {MO_FLAME_TOWER, 0, 5000.0f, 0, 50.0f, 35, 45, 3},
        {MO_FLAK_TOWER, 0, 5000.0f, 0, 50.0f, 35, 45, 0},
        {MO_SUPER_TANK_FACTORY, 0, 0.0f, 0, 0.0f, 10, 0, 7},
        {MO_TUNNEL_ENTRANCE, 29, 1500.0f, 3500, 1.0f, 5, 90, 8},
        {MO_GENERATOR, 3, 3000.0f, 2000, 3.0f, 0, 0, 3},
        {MO_TYPE(17), 0, 0.0f, 0, 0.0f, 10, 0, 0},
    };
    for (const auto& c : cases)
    {
        const SStructureBalance& s = *p->FindStructure(c.type);
        EXPECT_EQ(s.nGrunkCost, c.nCost) << "type " << c.type;
        EXPECT_EQ(s.fHitPoints, c.fHitPoints) << "type " << c.type;
        EXPECT_EQ(s.ticksBuildTime, c.ticksBuild) << "type " << c.type;
        EXPECT_EQ(s.fAttackeeParam, c.fAttackee) << "type " << c.type;
        EXPECT_EQ(s.nPowerPriority, c.nPriority) << "type " << c.type;
        EXPECT_EQ(s.m_aPowerRequirement, c.nPower) << "type " << c.type;
        EXPECT_EQ(s.m_aExtensionLayout.GetCount(), c.cExtensions) << "type " << c.type;
    }
}

TEST(BalanceStructures, FootprintsKeepTheirOrder)
{
    auto p = NewBalance();
    p->WriteBuiltInStructureValues();
    // With the origin, these offsets fill the square from -1 to 2 both ways. The first eight
    // surround the origin, and the other seven add the column at 2 and the row at 2.
    const std::vector<std::pair<int, int>> gate = {{1, 0},   {-1, 0}, {0, 1}, {0, -1}, {-1, 1},
                                                   {-1, -1}, {1, -1}, {1, 1}, {2, -1}, {2, 0},
                                                   {2, 1},   {2, 2},  {1, 2}, {0, 2},  {-1, 2}};
    EXPECT_EQ(Layout(*p->FindStructure(MO_GATE)), gate);
    // The 3 x 3 block column by column, dx from -1 to 1 and dy rising within each, with the centre
    // left out.
    const std::vector<std::pair<int, int>> gridRing = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                                       {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    for (MO_TYPE type :
         {MO_TUNNEL_ENTRANCE, MO_TUNNEL_EXIT, MO_GFX_STRUCTURE_LARGE, MO_GFX_GRUNK_STRUCTURE_LARGE})
        EXPECT_EQ(Layout(*p->FindStructure(type)), gridRing) << "type " << type;
    const std::vector<std::pair<int, int>> corner = {{0, -1}, {1, -1}, {1, 0}};
    EXPECT_EQ(Layout(*p->FindStructure(MO_GFX_GRUNK_STRUCTURE_MED)), corner);
    EXPECT_TRUE(Layout(*p->FindStructure(MO_GFX_STRUCTURE_SMALL)).empty());
    EXPECT_TRUE(Layout(*p->FindStructure(MO_GFX_GRUNK_STRUCTURE_SMALL)).empty());
}

TEST(BalanceStructures, CostIsStoredNetOfThePipesUnderTheStructure)
{
    auto p = NewBalance();
    p->FindStructure(MO_PIPE)->nGrunkCost = 5;
    for (int i = 0; i < 3; ++i)
        p->AddStructureExtension(MO_GARAGE, SExtensionLayout{i, 1, 0.5f});
    // The building covers four tiles, its own and three extensions, so 30 less four pipes at 5 is
    // stored as 10. With 15 the rest would be -5, and the call reports failure.
    EXPECT_TRUE(p->SetStructureCost(MO_GARAGE, 30));
    EXPECT_EQ(p->FindStructure(MO_GARAGE)->nGrunkCost, 10);
    EXPECT_FALSE(p->SetStructureCost(MO_GARAGE, 15));
    // Walls are not built through a yard: no pipes are counted.
    EXPECT_TRUE(p->SetStructureCost(MO_WALL, 2));
    EXPECT_EQ(p->FindStructure(MO_WALL)->nGrunkCost, 2);
}

TEST(BalanceStructures, BuiltInTableReadsItsKeysAtTheirPlaces)
{
    auto p = NewBalance();
    // The modifier applies to hit points read from the text: 300 becomes 600 for the hut and 6
    // becomes 12 for the super toxic site. The tower, which has no section, stays at 5000 and is
    // not doubled.
    p->fGlobalHitPointModifierStructures = 2.0f;
    const std::string strText = "STEEP_ROADS\n{\nTimePerSegment = 40\n}\n"
                                "HUT\n{\nPeopleAtStart = -1\nHitPoints = 300\n}\n"
                                "GAS_SITE\n{\nHitPoints = 100\n}\nMETAL_SITE\n{\nHitPoints = 1\n}\n"
                                "TOXIC_SITE\n{\nHitPoints = 5\n}\nSUPER_TOXIC_SITE\n{\nHitPoints = 6\n}\n";
    const Base::CAnsiString strFile(strText.c_str());
    // The table writer calls back with a step, and the reader handles the keys that belong to that
    // step. The text is captured by reference and has to live until the call returns.
    p->WriteBuiltInStructureValues([&](SBalance::BUILT_IN_READ step)
                                   { p->ReadBuiltInStructureKeys(step, strFile, Base::CString(u"balance.txt")); });
    EXPECT_EQ(p->ticksSteepRoadSegment, 40);
    EXPECT_EQ(p->FindStructure(MO_HUT)->nPeople, -1);
    EXPECT_EQ(p->FindStructure(MO_HUT)->fHitPoints, 600.0f);
    EXPECT_EQ(p->FindStructure(MO_GAS_SITE)->fHitPoints, 200.0f);
    EXPECT_EQ(p->FindStructure(MO_SUPER_TOXIC_SITE)->fHitPoints, 12.0f);
    // A structure without a section keeps its built-in hit points.
    EXPECT_EQ(p->FindStructure(MO_TOWER)->fHitPoints, 5000.0f);
}

TEST(BalanceStructures, ResearchTechSettingIsCreatedOnce)
{
    auto p = NewBalance();
    SBalance::SResearchTechSetting* pFirst = p->GetOrCreateResearchTechSetting(GT_BRAWLER_TAUNT);
    // A second request must hand back the same object and add no second entry to the order list.
    EXPECT_EQ(p->GetOrCreateResearchTechSetting(GT_BRAWLER_TAUNT), pFirst);
    EXPECT_EQ(p->m_aResearchTechOrder.GetCount(), 1);
    EXPECT_EQ(pFirst->ticksDelayPerTechProduced, -1);
    EXPECT_TRUE(pFirst->bTechUsageScaled);
    EXPECT_EQ(pFirst->fRebuildCostFactor, 1.0f);
}

} // namespace

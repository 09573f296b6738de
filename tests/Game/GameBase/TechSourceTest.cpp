// Tech sources, users and summaries: the bookkeeping of credits, reserves and level caps, and the
// stream form of a user's techs.
#include "GameTestSupport.h"

#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Game;

namespace GameTest
{
namespace
{

// Accepts every tech, so what a give moves depends on the source and the tech's design. Changes
// are kept in the order they arrive.
class CTestUser : public CTechUser
{
public:
    bool AcceptsTech(GAME_TECH) override { return true; }
    void OnTechChanged(const STechChange& change) override { m_aChanges.push_back(change); }
    std::vector<STechChange> m_aChanges;
};

class CTestSource : public CTechSource
{
public:
    explicit CTestSource(bool bFreely, float fLevel = 1.0f) : m_bFreely(bFreely) { m_fLevel = fLevel; }
    // Tests declare the summary before its sources, so this runs while the summary still exists
    // and leaves no entry in it for a dead source.
    ~CTestSource() override { DetachTechSummary(); }
    bool GivesFreely(const CTechUser&) const override { return m_bFreely; }
    bool m_bFreely;
};

// A stackable tech (maximum 10000) and a plain one (maximum 1), with a reserve of 1.
class CTechFixture : public ::testing::Test
{
protected:
    static constexpr GAME_TECH c_stackable = GT_ADVMAT_RESIST_PIERCE;
    static constexpr GAME_TECH c_plain = GT_TELEPORT;

    void SetUp() override
    {
        // The design registry outlives a test, so each test registers its designs afresh and
        // TearDown empties it again.
        CTechDesign::RegisterTechDesign(c_stackable, CTechDesign::CM_LINEAR, 10000.0f, 1.0f, false, false,
                                        1.0f, Base::CString(u"stack"), Base::CString(u"Stack"));
        CTechDesign::RegisterTechDesign(c_plain, CTechDesign::CM_DIMINISHING, 1.0f, 1.0f, false, true, 1.0f,
                                        Base::CString(u"plain"), Base::CString(u"Plain"));
    }
    void TearDown() override { CTechDesign::ClearRegistry(); }

    // Without an entry the result is -1, which can't be confused with an entry whose credit has
    // run down to 0.
    static float CreditOf(const CTechSource& source, GAME_TECH tech)
    {
        for (int i = 0; i < source.GetCredits().GetCount(); ++i)
            if (source.GetCredits()[i].tech == tech)
                return source.GetCredits()[i].fCredit;
        return -1.0f;
    }

    CAssertRecorder m_asserts;
};

} // namespace

// 2.5 of credit less one level leaves 1.5, and the source and its summary must agree on it.
// GiveTech's last argument comes back as nReason in the change the user is told of.
TEST_F(CTechFixture, GivingMovesCreditToLevels)
{
    CTechSummary summary;
    CTestSource source(true);
    source.AttachTechSummary(&summary);
    source.AddTech(c_plain, 2.5f);
    CTestUser user;
    EXPECT_TRUE(source.GiveTech(user, c_plain, false, 1));
    EXPECT_EQ(user.GetTechLevel(c_plain), 1.0f);
    EXPECT_EQ(CreditOf(source, c_plain), 1.5f);
    EXPECT_EQ(summary.GetTechUnitsAvailable(c_plain), 1.5f);
    ASSERT_EQ(user.m_aChanges.size(), 1u);
    EXPECT_EQ(user.m_aChanges[0].nReason, 1);
    EXPECT_EQ(user.m_aChanges[0].fNewLevel, 1.0f);
    EXPECT_NE(user.m_aChanges[0].pCredit, nullptr);
    // At the tech's maximum the user is above no cap but has nothing more to gain.
    user.m_aChanges.clear();
    summary.OfferTechsTo(user, false, 2);
    EXPECT_TRUE(user.m_aChanges.empty());
    EXPECT_EQ(CreditOf(source, c_plain), 1.5f);
}

// The reserve is a floor that a give may reach but not cross: after 0.5 more the credit is 2.0,
// and giving one level leaves exactly 1.0.
TEST_F(CTechFixture, TheReserveHoldsBackASourceThatDoesNotGiveFreely)
{
    CTestSource source(false);
    source.AddTech(c_plain, 1.5f);
    CTestUser user;
    // 1.5 - 1 = 0.5 is below the reserve of 1.0.
    EXPECT_FALSE(source.GiveTech(user, c_plain, false, 1));
    EXPECT_EQ(source.ValueOfGiving(user, c_plain, 0.0f, 1.0f, false), 0.0f);
    EXPECT_EQ(user.GetTechLevel(c_plain), 0.0f);
    source.AddTech(c_plain, 0.5f);
    EXPECT_TRUE(source.GiveTech(user, c_plain, false, 1));
    EXPECT_EQ(CreditOf(source, c_plain), 1.0f);
}

// With full levels one call gives the smaller of the room below the source's cap and the credit:
// min(3 - 0, 10) = 3, leaving 7.
TEST_F(CTechFixture, FullLevelsGiveUpToTheCapAtOnce)
{
    CTechSummary summary;
    CTestSource source(true, 3.0f);
    source.AttachTechSummary(&summary);
    source.AddTech(c_stackable, 10.0f);
    CTestUser user;
    EXPECT_TRUE(source.GiveTech(user, c_stackable, true, 1));
    EXPECT_EQ(user.GetTechLevel(c_stackable), 3.0f);
    EXPECT_EQ(CreditOf(source, c_stackable), 7.0f);
    // A user above the cap receives nothing from the entry.
    user.FindEntry(c_stackable)->fLevel = 4.0f;
    EXPECT_FALSE(source.GiveTech(user, c_stackable, true, 1));
    EXPECT_EQ(CreditOf(source, c_stackable), 7.0f);
}

// The credit is the limit here, not the cap of 5. The first give takes 1.0 of the 1.5; with full
// levels the last one takes min(5 - 1, 0.5) = 0.5.
TEST_F(CTechFixture, OneLevelAtATimeStopsAtTheCreditLeft)
{
    CTechSummary summary;
    CTestSource source(true, 5.0f);
    source.AttachTechSummary(&summary);
    source.AddTech(c_stackable, 1.5f);
    CTestUser user;
    EXPECT_TRUE(source.GiveTech(user, c_stackable, false, 3));
    EXPECT_EQ(user.GetTechLevel(c_stackable), 1.0f);
    // 0.5 left is less than one level: a free source without full levels keeps it.
    EXPECT_FALSE(source.GiveTech(user, c_stackable, false, 3));
    // With full levels the rest goes as half a level.
    EXPECT_TRUE(source.GiveTech(user, c_stackable, true, 3));
    EXPECT_EQ(user.GetTechLevel(c_stackable), 1.5f);
    EXPECT_TRUE(source.IsSpent());
}

// A row's cap is the sum of its sources' levels, and the highest level available is that sum
// limited by the design's maximum. Three sources give the plain tech a cap of 3, but its maximum
// of 1 holds the level to 1.
TEST_F(CTechFixture, SummaryCapsAddTheSourcesLevels)
{
    CTechSummary summary;
    CTestSource first(true), second(true), third(true);
    for (CTestSource* p : {&first, &second})
    {
        p->AddTech(c_stackable, 1.0f);
        p->AttachTechSummary(&summary);
    }
    EXPECT_EQ(summary.GetHighestLevelAvailable(c_stackable), 2.0f);
    // first and second are attached by now and pass the new credit on to the summary; third brings
    // its own when it attaches below.
    for (CTestSource* p : {&first, &second, &third})
        p->AddTech(c_plain, 1.0f);
    third.AttachTechSummary(&summary);
    EXPECT_EQ(summary.GetLevelCap(c_plain), 3.0f);
    EXPECT_EQ(summary.GetHighestLevelAvailable(c_plain), 1.0f);
    EXPECT_TRUE(summary.IsResearched(c_plain));
    EXPECT_FALSE(summary.IsResearched(GT_MADNESS));

    second.DetachTechSummary();
    EXPECT_EQ(summary.GetHighestLevelAvailable(c_stackable), 1.0f);
    EXPECT_EQ(summary.GetTechUnitsAvailable(c_stackable), 1.0f);

    // Two credits of a tech the summary did not hold make one row, in the order added.
    CTestSource fourth(true, 0.5f);
    summary.AddSourceEntry(&fourth, GT_MADNESS, 2.0f, 0.5f);
    summary.AddSourceEntry(&fourth, GT_MADNESS, 3.0f, 0.25f);
    const CTechSummary::SRow* pRow = summary.FindRow(GT_MADNESS);
    ASSERT_NE(pRow, nullptr);
    ASSERT_EQ(pRow->stack.GetCount(), 2);
    EXPECT_EQ(pRow->stack[1].fCredit, 3.0f);
    EXPECT_EQ(pRow->fLevelCap, 0.75f);
    // Takes out both entries of the source in one call. pRow is read again afterwards, so the
    // emptied row has to stay where it was.
    summary.RemoveSourceFromRow(&fourth, GT_MADNESS);
    EXPECT_EQ(pRow->fLevelCap, 0.0f);
}

// The reserved source attaches first, so it would win if order came before value. free1 and free2
// then tie and the earlier one is kept: a later source must be strictly better to replace it.
TEST_F(CTechFixture, BestSourceIsTheFirstOfTheHighestValue)
{
    CTechSummary summary;
    CTestSource reserved(false), free1(true), free2(true);
    for (CTestSource* p : {&reserved, &free1, &free2})
    {
        p->AddTech(c_plain, 5.0f);
        p->AttachTechSummary(&summary);
    }
    CTestUser user;
    CTechSource* pBest = nullptr;
    GAME_TECH tech = GT_UNKNOWN;
    float fValue = 0.0f;
    ASSERT_TRUE(summary.FindBestTechSource(user, false, pBest, tech, fValue));
    // The free sources give the full value; the reserved one three quarters of it.
    EXPECT_EQ(pBest, &free1);
    EXPECT_EQ(tech, c_plain);
    EXPECT_EQ(fValue, CTechDesign::LookUpTechDesign(c_plain)->GetValueAtLevel(0.0f, true));
}

// The source is created already attached, so its credit of 4 shows in the summary, limited to its
// level of 2. Destroy has to detach it at once: the summary is checked before FlushGarbage runs,
// and pSource isn't touched after that.
TEST_F(CTechFixture, FixedSourceDetachesWhenDestroyed)
{
    CTechSummary summary;
    CDummyTechSource* pSource = CDummyTechSource::Create(2.0f, &summary);
    pSource->AddTech(c_stackable, 4.0f);
    EXPECT_EQ(summary.GetHighestLevelAvailable(c_stackable), 2.0f);
    EXPECT_EQ(pSource->GetGameObj(), pSource);
    pSource->Destroy();
    EXPECT_EQ(summary.GetHighestLevelAvailable(c_stackable), 0.0f);
    CGameObj::FlushGarbage();
}

TEST_F(CTechFixture, UserTechsSaveAndLoad)
{
    CTestUser user;
    user.AddEntry(c_plain)->fLevel = 1.0f;
    CTechUser::SEntry* pBuilding = user.AddEntry(CGameTechDesign::ToGameTech(MO_KINETIC_DAMAGE_UPGRADE));
    pBuilding->fLevel = 2.0f;
    pBuilding->fUnits = 3.0f;
    EXPECT_EQ(user.GetBuildingTechLevel(MO_KINETIC_DAMAGE_UPGRADE), 2.0f);
    EXPECT_TRUE(user.HasDroppableTech());
    Base::COutBuffer out;
    user.SaveTechs(out);

    CTestUser loaded;
    Base::CInBuffer in(out);
    ASSERT_TRUE(loaded.LoadTechs(in));
    EXPECT_EQ(loaded.GetBuildingTechLevel(MO_KINETIC_DAMAGE_UPGRADE), 2.0f);
    // 107 is the id ToGameTech yields for this building, written out as a number. The id is part
    // of the stream, so a changed mapping would change what saved data means.
    EXPECT_EQ(loaded.FindEntry(GAME_TECH(107))->fUnits, 3.0f);
    ASSERT_EQ(loaded.m_aChanges.size(), 2u);
    EXPECT_EQ(loaded.m_aChanges[0].nReason, STechChange::TR_LOADED);

    CMiniTechSummary mini;
    loaded.FillMiniTechSummary(&mini);
    // The building count comes from the entry's level of 2, not from its 3 units.
    EXPECT_EQ(mini.GetBuildingCount(MO_KINETIC_DAMAGE_UPGRADE), 2.0f);
    EXPECT_EQ(mini.GetResearchFlagUpgrades(c_plain), 1.0f);

    EXPECT_TRUE(loaded.RemoveTechCredit(c_plain, 5));
    EXPECT_EQ(loaded.m_aChanges.back().fNewLevel, 0.0f);
    EXPECT_FALSE(loaded.RemoveTechCredit(c_plain, 5));
    loaded.RemoveAllTechs(5);
    EXPECT_TRUE(loaded.GetTechs().IsEmpty());
}

TEST_F(CTechFixture, CorruptTechRecordsAreRefused)
{
    // Each row is written as one complete record, so its content is what the load must refuse. The
    // rows for tech 1 vary the numbers instead of the id. NaN is a case of its own: "x < 0" is
    // false for it, so a plain test for negative values would let it through.
    struct
    {
        int tech;
        float fLevel;
        float fUnits;
    } const aCases[] = {
        {42, 1.0f, 0.0f}, // neither a research tech nor an upgrade building's
        {0, 1.0f, 0.0f},  {120, 1.0f, 0.0f}, {1, -1.0f, 0.0f}, {1, 1.0f, -0.5f}, {1, std::nanf(""), 0.0f},
    };
    for (const auto& c : aCases)
    {
        Base::COutBuffer out;
        out.PutCompressedInt(1);
        out.PutCompressedInt(uint32_t(c.tech));
        out.PutFloat(c.fLevel);
        out.PutFloat(c.fUnits);
        Base::CInBuffer in(out);
        CTestUser user;
        EXPECT_FALSE(user.LoadTechs(in)) << c.tech << " " << c.fLevel << " " << c.fUnits;
    }
    // A count beyond the data.
    Base::COutBuffer out;
    // Announces two techs but holds one whole record, so the data runs out at the second and the
    // load must fail.
    out.PutCompressedInt(2);
    out.PutCompressedInt(1);
    out.PutFloat(1.0f);
    out.PutFloat(1.0f);
    Base::CInBuffer in(out);
    CTestUser user;
    EXPECT_FALSE(user.LoadTechs(in));
}

TEST(MiniTechSummary, FreshAndRaisedValues)
{
    CMiniTechSummary mini;
    for (int tech = GT_ROACH_SHELL; tech <= GT_RESEARCH_LAST; ++tech)
        EXPECT_FALSE(mini.IsResearched(GAME_TECH(tech)));
    for (int type = MO_UPGRADE_START; type <= MO_UPGRADE_END; ++type)
        EXPECT_EQ(mini.GetBuildingCount(MO_TYPE(type)), 0.0f);
    // The setter raises a count and doesn't lower it: max(2, 1) = 2.
    mini.SetMinBuildingCount(MO_NITRO_LAB, 2.0f);
    mini.SetMinBuildingCount(MO_NITRO_LAB, 1.0f);
    EXPECT_EQ(mini.GetBuildingCount(MO_NITRO_LAB), 2.0f);
    mini.SetResearchFlag(GT_ENHANCED_SPEED);
    EXPECT_TRUE(mini.IsResearched(GT_ENHANCED_SPEED));
    EXPECT_EQ(mini.GetResearchFlagUpgrades(GT_ENHANCED_SPEED), 0.0f);
    mini.ClearResearchFlag(GT_ENHANCED_SPEED);
    EXPECT_FALSE(mini.IsResearched(GT_ENHANCED_SPEED));
    // A null argument gives -1, which stays distinct from a count of 0.
    EXPECT_EQ(mini.GetUnitUpgradesCount(nullptr), -1.0f);
}

} // namespace GameTest

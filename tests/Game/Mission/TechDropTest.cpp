// Tech drops in a real game: the saved record and its bounds, expiry (also after a restore),
// taking from a neighbouring tile, the value that recent visits lower, the drop-tile search, the
// drops units leave behind, the mouse-over rows and the game start of the game modes.
#include "ArmedTestSupport.h"
#include "GameMode/GameModeTestSupport.h"
#include "StageCorpus.h"

#include "Game/Mission/TechDrop.h"
#include "Game/StageData.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using GameModeTest::CModeGame;

namespace
{

// Exercises tech drops inside a running game that the fixture builds anew for each test. A drop
// comes into being through Create and AddTech, or through Restore, which feeds bytes to the record
// reader; Entries then turns its contents into values that can be compared. Tests that need a unit
// to take or leave something first call TechsFor, which finds techs the unit accepts and makes
// them droppable, and then place or destroy the unit. Game time is moved on by m_game.Run, so the
// expiry tests can name exact ticks.
class TechDropGame : public ::testing::Test
{
protected:
    // The gat cars carry a test gun: what techs a unit takes is its weapon's to say.
    TechDropGame() : m_game(SGameSettings::GT_NORMAL, {0, 1}), m_gun(g_pdesignGatCar->GetWeapon().GetType(), false) {}

    // Copies the entries into tuples of tech, level and amount, in the drop's order, because
    // std::vector and std::tuple bring the comparison that EXPECT_EQ needs. The result holds plain
    // values, so it stays usable after the drop is destroyed.
    static std::vector<std::tuple<int, float, float>> Entries(const CTechDrop* pDrop)
    {
        Base::TStack<CTechDrop::SEntry> a;
        pDrop->GetEntries(a);
        std::vector<std::tuple<int, float, float>> v;
        for (int i = 0; i < a.Count(); ++i)
            v.emplace_back(int(a[i].tech), a[i].fLevel, a[i].fAmount);
        return v;
    }
    // A drop restored from a record written by hand.
    static CTechDrop* Restore(const Base::COutBuffer& out, int x, int y)
    {
        Base::CInBuffer in(out.GetFrontConst(), out.GetWrittenSize());
        // The tile comes from the caller and not from the record, so one record can be restored
        // anywhere on the map.
        SCreateParams params(MO_TECH_DROP, CModeGame::Ti(x, y), nullptr);
        params.pLoadParams = &in;
        return CTechDrop::CreateFromRecord(params);
    }
    // The techs the unit takes, made droppable.
    static std::vector<GAME_TECH> TechsFor(CUnit* pUnit)
    {
        std::vector<GAME_TECH> a;
        // The range runs past GT_MO_OFFSET by MO_TOTAL so that building techs are tried as well as
        // the plain ones. Numbers without a design are skipped below.
        for (int n = 1; n < int(GT_MO_OFFSET) + int(MO_TOTAL); ++n)
        {
            const GAME_TECH tech = GAME_TECH(n);
            const CTechDesign* p = CTechDesign::LookUpTechDesign(tech);
            if (!p || !pUnit->AcceptsTech(tech))
                continue;
            // Registers the design again with its own values, and only the sixth argument is
            // forced to true. The tests rely on this staying in effect after the helper returns.
            CTechDesign::RegisterTechDesign(tech, p->GetCurveMode(), p->GetMaxLevel(), p->GetFactor(),
                                            p->IsScaledByUser(), true, p->GetReserve(), p->GetName(false),
                                            p->GetName(true));
            a.push_back(tech);
        }
        return a;
    }

    // Members are built in the order of declaration and destroyed in reverse, so the gun is
    // installed after the game exists and goes before the game does. Keep these two in this order.
    CModeGame m_game;
    ArmedTest::CInstallGun m_gun;
};

TEST_F(TechDropGame, TheRecordRoundTripsAndStopsAtTheFirstInvalidEntry)
{
    CTechDrop* pDrop = CTechDrop::Create(CModeGame::Ti(10, 10), false);
    pDrop->AddTech(GT_ENHANCED_SPEED, 2.0f, 1.5f);
    pDrop->AddBuildingTech(MO_TYPE(62), 2.0f, 2.0f);
    Base::COutBuffer out(64);
    pDrop->Save(out);
    CTechDrop* pCopy = Restore(out, 20, 20);
    EXPECT_EQ(Entries(pCopy), Entries(pDrop));
    EXPECT_EQ(pCopy->GetExpiryTick(), -1);
    // Computer players read the drop's techs as least counts.
    CMiniTechSummary summary;
    pCopy->FillTechSummary(summary);
    // The 1.5 is the amount given to AddTech, not the level of 2.0. For the building tech both are
    // 2.0, so that line cannot tell them apart.
    EXPECT_EQ(summary.GetResearchFlagUpgrades(GT_ENHANCED_SPEED), 1.5f);
    EXPECT_EQ(summary.GetBuildingCount(MO_TYPE(62)), 2.0f);
    EXPECT_TRUE(CModeGame::Ti(20, 20).GetGameTile()->CheckTileFlag(TF_TECH_DROP));

    struct SCase
    {
        const char* pszWhat;
        std::vector<CTechDrop::SEntry> aEntries;
        // The count written into the record, kept apart from the number of entries so that a case
        // can claim more than it holds.
        int cClaimed;
        size_t cKept;
    };
    // Reading ends at the first bad entry instead of skipping it: in the first case the valid
    // GT_TELEPORT after the unknown tech is lost too, so 1 of 3 remains. In the last case even the
    // one well-formed entry is not kept.
    const SCase aCases[] = {
        {"unknown tech", {{GT_ENHANCED_SPEED, 1.0f, 1.0f}, {GAME_TECH(45), 1.0f, 1.0f}, {GT_TELEPORT, 1, 1}}, 3, 1},
        {"level 0", {{GT_TELEPORT, 0.0f, 1.0f}}, 1, 0},
        {"negative amount", {{GT_ENHANCED_SPEED, 1.0f, 1.0f}, {GT_TELEPORT, 1.0f, -2.0f}}, 2, 1},
        {"building tech", {{GAME_TECH(57 + 62), 1.0f, 1.0f}}, 1, 1},
        // A count the bytes left cannot hold makes nothing.
        {"count beyond the data", {{GT_ENHANCED_SPEED, 1.0f, 1.0f}}, 1000000, 0},
    };
    int x = 30;
    for (const SCase& c : aCases)
    {
        Base::COutBuffer record(64);
        // The record is the expiry tick, the entry count, then tech, level and amount for each
        // entry. The tick -1 stands for a drop that never expires.
        record.PutCompressedInt(uint32_t(-1));
        record.PutCompressedInt(uint32_t(c.cClaimed));
        for (const CTechDrop::SEntry& e : c.aEntries)
        {
            record.PutCompressedInt(uint32_t(e.tech));
            record.PutFloat(e.fLevel);
            record.PutFloat(e.fAmount);
        }
        // Each case gets a tile of its own, from x = 30 on, since the drops of the earlier cases
        // are still lying there.
        CTechDrop* pRead = Restore(record, x++, 30);
        EXPECT_EQ(Entries(pRead).size(), c.cKept) << c.pszWhat;
    }
}

TEST_F(TechDropGame, ExpiryCountsFromCreationAndARestoredDropKeepsItsTick)
{
    // The expectations here and in later tests use 12000 as a literal; 2 minutes come to that at
    // 100 ticks a second. A changed balance value stops the test here.
    ASSERT_EQ(g_balance.ticksTechDropExpire, 12000); // "TechDropExpireTime" 2 minutes
    CTechDrop* pExpiring = CTechDrop::Create(CModeGame::Ti(10, 10), true);
    CTechDrop* pForever = CTechDrop::Create(CModeGame::Ti(14, 10), false);
    EXPECT_EQ(pExpiring->GetExpiryTick(), CGame::GetGameTime() + 12000);
    EXPECT_EQ(pForever->GetExpiryTick(), -1);

    // Restored drops: one whose tick lies ahead goes then, one whose tick has passed goes at once.
    auto restoreWithExpiry = [](int tickExpiry, int x) {
        Base::COutBuffer record(16);
        record.PutCompressedInt(uint32_t(tickExpiry));
        // No entries: an empty drop is enough, as it also lies there until its tick comes.
        record.PutCompressedInt(0);
        return Restore(record, x, 20);
    };
    // Puts the clock between the two expiry ticks, so that 50 has passed and 600 is still ahead.
    m_game.Run(100);
    CTechDrop* pAhead = restoreWithExpiry(600, 10);
    CTechDrop* pPast = restoreWithExpiry(50, 14);
    m_game.Run(1);
    EXPECT_TRUE(pPast->IsDestroyed());
    // The events of tick 600 run in the tick that follows it.
    m_game.Run(600 - CGame::GetGameTime());
    EXPECT_FALSE(pAhead->IsDestroyed());
    m_game.Run(1);
    EXPECT_TRUE(pAhead->IsDestroyed());
    EXPECT_FALSE(CModeGame::Ti(10, 20).GetGameTile()->CheckTileFlag(TF_TECH_DROP));
}

TEST_F(TechDropGame, ANeighbourTakesTwoTilesAwayDoesNot)
{
    // The unit starts well away from the drop, so it cannot take anything before it is placed on
    // purpose.
    CUnit* pFar = m_game.Unit(0, 40, 40);
    const std::vector<GAME_TECH> aTechs = TechsFor(pFar);
    ASSERT_FALSE(aTechs.empty());
    CTechDrop* pDrop = CTechDrop::Create(CModeGame::Ti(30, 30), false);
    pDrop->AddTech(aTechs[0], 1.0f, 1.0f);
    CModeGame::Place(pFar, 32, 30);
    EXPECT_EQ(pFar->GetTechLevel(aTechs[0]), 0.0f);
    EXPECT_FALSE(pDrop->IsDestroyed());
    // One tile off on both axes: a diagonal neighbour counts as adjacent, while two tiles along
    // one axis, as above, do not.
    CModeGame::Place(pFar, 31, 31);
    EXPECT_GT(pFar->GetTechLevel(aTechs[0]), 0.0f);
    // The whole amount went: the spent drop is gone.
    EXPECT_TRUE(pDrop->IsDestroyed());
}

TEST_F(TechDropGame, ThreeRecentVisitsLeaveASixthOfTheValue)
{
    CUnit* pUnit = m_game.Unit(0, 36, 30);
    const std::vector<GAME_TECH> aTechs = TechsFor(pUnit);
    ASSERT_FALSE(aTechs.empty());
    CTechDrop* pDrop = CTechDrop::Create(CModeGame::Ti(30, 30), false);
    pDrop->AddTech(aTechs[0], 1.0f, 1.0f);
    const float fFull = pDrop->GetValueFor(*pUnit);
    // With a full value of 0 the comparison with a sixth of it would hold without proving
    // anything.
    ASSERT_GT(fFull, 0.0f);
    for (int i = 0; i < 3; ++i)
        pDrop->RecordVisit();
    EXPECT_FLOAT_EQ(pDrop->GetValueFor(*pUnit), fFull / 6.0f);
    // Visits older than 1000 ticks no longer count.
    m_game.Run(CTechDrop::c_ticksVisitMemory + 1);
    EXPECT_FLOAT_EQ(pDrop->GetValueFor(*pUnit), fFull);
    // An idle unit in range walks to it.
    EXPECT_TRUE(CTechDrop::SeekTechDrop(pUnit));
}

TEST_F(TechDropGame, TheDropTileIsTheCheapestFreeTileAndAvoidsDropsAndEdges)
{
    // On open ground the nearest free tile wins: the centre, or a corner block without it.
    EXPECT_EQ(CTechDrop::FindDropTile(CModeGame::Ti(30, 30), false), CModeGame::Ti(30, 30).GetGameTile());
    CTechDrop::Create(CModeGame::Ti(30, 30), false);
    CGameTile* pNext = CTechDrop::FindDropTile(CModeGame::Ti(30, 30), false);
    ASSERT_TRUE(pNext);
    EXPECT_NE(pNext, CModeGame::Ti(30, 30).GetGameTile());
    const STilePos tposCorner = CTechDrop::FindDropTile(CModeGame::Ti(30, 30), true)->GetTilePos();
    // Both axes must differ by at least 2, so a tile straight along the row or column, such as
    // (33, 30), would fail.
    EXPECT_GE(std::abs(tposCorner.x - 30), 2);
    EXPECT_GE(std::abs(tposCorner.y - 30), 2);
    // Tiles two or fewer inside the edge never hold a drop.
    const STilePos tposEdge = CTechDrop::FindDropTile(CModeGame::Ti(1, 1), false)->GetTilePos();
    EXPECT_GE(tposEdge.x, 3);
    EXPECT_GE(tposEdge.y, 3);
}

TEST_F(TechDropGame, ADyingUnitLeavesItsTechsInOneExpiringDrop)
{
    CUnit* pUnit = m_game.Unit(0, 30, 30);
    std::vector<GAME_TECH> aTechs = TechsFor(pUnit);
    ASSERT_GE(aTechs.size(), 2u);
    // Cut to two techs so that the number of entries in the drop is known.
    aTechs.resize(2);
    for (GAME_TECH tech : aTechs)
    {
        CTechUser::SEntry* pEntry = pUnit->AddEntry(tech);
        pEntry->fLevel = 1.0f;
        pEntry->fUnits = 2.0f;
    }
    pUnit->Destroy();
    std::vector<CTechDrop*> aDrops;
    // The drop's tile is chosen by a search, so the test looks through the 7 x 7 tiles around the
    // unit. Finding exactly one drop shows that both techs went into the same one.
    for (int y = 27; y <= 33; ++y)
        for (int x = 27; x <= 33; ++x)
            if (CTechDrop* p = CTechDrop::FindOnTile(CModeGame::Ti(x, y).GetGameTile()))
                aDrops.push_back(p);
    ASSERT_EQ(aDrops.size(), 1u);
    CTechDrop* pDrop = aDrops[0];
    EXPECT_EQ(Entries(pDrop).size(), 2u);
    // No tick has run since the unit died, so the current time is still the drop's creation time.
    EXPECT_EQ(pDrop->GetExpiryTick(), CGame::GetGameTime() + 12000);
}

TEST_F(TechDropGame, MouseOverRowsForOneTechSeveralAndMany)
{
    CTechDrop* pOne = CTechDrop::Create(CModeGame::Ti(10, 10), false);
    pOne->AddTech(GT_ENHANCED_SPEED, 2.0f, 0.05f);
    Base::TStack<CTechDrop::SMouseOverRow> aRows;
    pOne->GetMouseOverRows(aRows);
    // At least one row, because a drop with a single tech may list more below the amount; only the
    // first row is checked.
    ASSERT_GE(aRows.Count(), 1);
    EXPECT_EQ(aRows[0].strName, Base::CString(u"Amount:"));
    EXPECT_EQ(aRows[0].strValue, Base::CString(u"0.05"));
    EXPECT_EQ(pOne->GetDisplayName(), CGameTechDesign::GetGameTechName(GT_ENHANCED_SPEED, true));

    CTechDrop* pMany = CTechDrop::Create(CModeGame::Ti(20, 10), false);
    for (int n = 1; n <= 4; ++n)
        pMany->AddTech(GAME_TECH(n), 1.0f, 1.0f);
    // Emptied so that the count of 1 below speaks for the second drop alone: its four techs
    // collapse into one row with their number.
    aRows.RemoveAll();
    pMany->GetMouseOverRows(aRows);
    ASSERT_EQ(aRows.Count(), 1);
    EXPECT_EQ(aRows[0].strName, Base::CString(u"Techs Here:"));
    EXPECT_EQ(aRows[0].strValue, Base::CString(u"4"));
}

TEST_F(TechDropGame, AStageRoundTripKeepsTheDrops)
{
    CTechDrop* pDrop = CTechDrop::Create(CModeGame::Ti(12, 14), false);
    pDrop->AddTech(GT_ENHANCED_SPEED, 2.0f, 2.0f);
    pDrop->AddBuildingTech(MO_TYPE(50), 1.5f, 0.25f);
    CTechDrop* pExpiring = CTechDrop::Create(CModeGame::Ti(16, 14), true);
    pExpiring->AddTech(GT_TELEPORT, 1.0f, 3.0f);
    const auto aBefore = Entries(pDrop);
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    GameTest::WriteCorpusFile(out, "tech_drops");
    // Both drops go before loading, so whatever lies on their tiles afterwards came from the saved
    // stage. The old pointers must not be used from here on; aBefore keeps the values to compare.
    pDrop->Destroy();
    pExpiring->Destroy();
    EXPECT_EQ(CTechDrop::FindOnTile(CModeGame::Ti(12, 14).GetGameTile()), nullptr);
    Base::CDualInBuffer in(out);
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));
    CTechDrop* pLoaded = CTechDrop::FindOnTile(CModeGame::Ti(12, 14).GetGameTile());
    ASSERT_TRUE(pLoaded);
    EXPECT_EQ(Entries(pLoaded), aBefore);
    CTechDrop* pLoadedExpiring = CTechDrop::FindOnTile(CModeGame::Ti(16, 14).GetGameTile());
    ASSERT_TRUE(pLoadedExpiring);
    // The drop was made at tick 0, and the stage keeps the absolute tick, not the time left.
    EXPECT_EQ(pLoadedExpiring->GetExpiryTick(), 12000);
}

TEST_F(TechDropGame, AStageDropKeepsTheEntriesBeforeAnInvalidOne)
{
    // An entry of level 0 is written as it is and refused when read.
    CTechDrop* pDrop = CTechDrop::Create(CModeGame::Ti(12, 14), false);
    pDrop->AddTech(GT_ENHANCED_SPEED, 2.0f, 2.0f);
    pDrop->AddTech(GT_TELEPORT, 0.0f, 1.0f);
    // A valid entry behind the bad one: it must be missing after loading, which shows that the
    // reader stops there and does not merely leave out the bad entry.
    pDrop->AddTech(GT_LEVITATION, 1.0f, 1.0f);
    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    GameTest::WriteCorpusFile(out, "tech_drop_bad_entry");
    pDrop->Destroy();
    Base::CDualInBuffer in(out);
    // The load as a whole still succeeds; a bad entry costs the drop its remaining techs, not the
    // stage.
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));
    CTechDrop* pLoaded = CTechDrop::FindOnTile(CModeGame::Ti(12, 14).GetGameTile());
    ASSERT_TRUE(pLoaded);
    EXPECT_EQ(Entries(pLoaded), (std::vector<std::tuple<int, float, float>>{{int(GT_ENHANCED_SPEED), 2.0f, 2.0f}}));
}

} // namespace

/*
 * Checks how player starts, expansions, pile clusters and neutral objects are placed on the map,
 * and how that state is saved and loaded. The geometry and nearest-position helpers are tested
 * without a world; the rest runs on a world of 128 tiles a side with two players. The placement
 * tests copy the seeded random generator before the call and repeat its draws, so they depend on
 * the number and order of draws. The fixture saves the global settings, clears the shared orograph
 * and resets the hooks around each test, because these outlive a single test.
 */
#include "Game/World/GameOrograph.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/World/SceneryStructure.h"
#include "Game/World/TileAvailability.h"
#include "WorldTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Direction.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Game;

// The map is cut into a square grid with at least one section for each player. Four players on 256
// tiles get 2 a side, 128 tiles each; eight need 3 a side, as 2 * 2 = 4 is too few, and one
// section of the 9 stays free.
TEST(GameOrographTest, StartSectionGeometry)
{
    struct SCase
    {
        float fSide;
        int cPlayers;
        float fMinSide;
        int cPerSide;
        float fSize;
    };
    const SCase aCases[] = {
        {256.0f, 4, 42.0f, 2, 128.0f},
        {128.0f, 8, 42.0f, 3, 128.0f / 3.0f},
        // Eight players on 64 tiles with a side of at least 42 would share 4 sections: refined.
        {64.0f, 8, 42.0f, 3, 64.0f / 3.0f},
        {96.0f, 1, 42.0f, 1, 96.0f},
    };
    for (const SCase& c : aCases)
    {
        // Packs the case into one number for the failure message: side 256 with 4 players shows as
        // 25604.
        SCOPED_TRACE(c.fSide * 100 + float(c.cPlayers));
        const SStartSections s = CalcStartSections(c.fSide, c.fSide, c.cPlayers, c.fMinSide);
        EXPECT_EQ(s.cPerSide, c.cPerSide);
        EXPECT_FLOAT_EQ(s.fSize, c.fSize);
        EXPECT_GE(s.Count(), c.cPlayers);
    }
    const SStartSections s = CalcStartSections(256.0f, 256.0f, 4, 42.0f);
    // Sections are numbered row by row, so 1 lies to the right of 0 and 2 lies below it. The start
    // tests further down rely on this.
    EXPECT_EQ(s.GetCentre(1), SPos(192.0f, 64.0f));
    EXPECT_EQ(s.GetCentre(2), SPos(64.0f, 192.0f));
}

// Both positions are 10 tiles from the origin, so the two searches differ only in which of the
// equals they return. An empty list gives -1, and a position exactly at the given distance counts
// as near.
TEST(GameOrographTest, NearestPositionTies)
{
    Base::TStack<STilePos> a;
    EXPECT_EQ(FindNearestPosition(a, STilePos(0, 0)), -1);
    a.Add(STilePos(10, 0));
    a.Add(STilePos(0, 10));
    EXPECT_EQ(FindNearestPosition(a, STilePos(0, 0)), 0);
    EXPECT_EQ(FindNearestPositionLastOfEquals(a, STilePos(0, 0)), 1);
    EXPECT_TRUE(IsNearAnyPosition(a, 0, 0, 10.0f));
    EXPECT_FALSE(IsNearAnyPosition(a, 0, 0, 9.9f));
}

namespace
{

class OrographWorldTest : public WorldTest::CWorldFixture
{
protected:
    int MapSide() const override { return 128; }

    void SetUp() override
    {
        // The settings are global, so they are kept here and put back in TearDown. They are
        // changed before the base fixture's SetUp runs, so that it already finds two players and
        // teammates apart.
        m_savedSettings = g_gsGameSettings;
        g_gsGameSettings.aPlayers.RemoveAll();
        g_gsGameSettings.aPlayers.AddMultiple(2, SGameSettings::SPlayer());
        g_gsGameSettings.core.bTeammatesTogether = false;
        CWorldFixture::SetUp();
        ResetTileAvailabilityHooks();
        ResetOrographHooks();
        TheOrograph().Clear();
        TheOrograph().OnGameCreated();
        // Seeded last, so that draws made during the set-up do not shift the ones the tests
        // repeat. The pinned start tiles below hold for this seed.
        CGame::RandNumGen().SetSeed(7);
    }

    void TearDown() override
    {
        TheOrograph().Clear();
        ResetOrographHooks();
        g_pfnFindNearestStartPlayer = nullptr;
        ResetTileAvailabilityHooks();
        CWorldFixture::TearDown();
        g_gsGameSettings = m_savedSettings;
    }

    SGameSettings m_savedSettings;
};

float Dist(const SPos& a, const SPos& b)
{
    return a.Dist(b);
}

TEST_F(OrographWorldTest, PlayerStartsTakeTheLowestScoringSectionsInDrawOrder)
{
    // Two sections a side of 64 tiles; without teammates together and with no weights the score
    // of a section is its draw alone.
    Base::CRandomNumberGenerator rng = CGame::RandNumGen();
    // The copy of the generator above was taken before this call, so it can replay the same draws
    // afterwards.
    TheOrograph().PlacePlayerStarts(42.0f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f, Base::SRect(20, 20, 20, 20));

    // The first draw turns the team anchors. It is made even when teammates are not placed
    // together, so it has to be skipped here for the later draws to line up.
    rng.Random(4);
    bool abTaken[4] = {};
    int aiSection[2];
    for (int p = 0; p < 2; ++p)
    {
        float fBest = 10000000.0f;
        aiSection[p] = -1;
        // The column is the outer loop, so the sections draw in the order 0, 2, 1, 3. Swapping the
        // loops would hand the draws to other sections.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
            {
                const int iSection = i * 2 + j;
                // A taken section is passed over before the draw, so the second player uses up
                // three draws and not four.
                if (abTaken[iSection])
                    continue;
                const float f = rng.Random(10.0f);
                if (f < fBest)
                {
                    fBest = f;
                    aiSection[p] = iSection;
                }
            }
        abTaken[aiSection[p]] = true;
    }
    const SStartSections sections = CalcStartSections(128.0f, 128.0f, 2, 42.0f);
    const CPlayer* apPlayers[2] = {m_pPlayer1, m_pPlayer2};
    for (int p = 0; p < 2; ++p)
    {
        SCOPED_TRACE(p);
        const STileIndex ti = STileIndex::Unchecked(apPlayers[p]->GetStartTile());
        ASSERT_TRUE(ti.IsOnMap());
        // Jittered by at most the section size around the centre, clear of the border.
        EXPECT_LE(Dist(ti.ToPos(), sections.GetCentre(aiSection[p])), 64.0f + 1.5f);
        const STilePos tpos(ti);
        // The border margin is 20 tiles and the last tile is 127, so x must lie from 20 to 107.
        EXPECT_GE(tpos.x, 20);
        EXPECT_LE(tpos.x, 127 - 20);
        // Slots count from 1, while the list of positions counts from 0.
        EXPECT_EQ(TheOrograph().GetPlayerPositions()[apPlayers[p]->GetSlot() - 1], tpos);
    }
    // The starts are pinned on the seed: a change in the order of the draws moves them.
    EXPECT_EQ(STilePos(STileIndex::Unchecked(m_pPlayer1->GetStartTile())), STilePos(77, 37));
    EXPECT_EQ(STilePos(STileIndex::Unchecked(m_pPlayer2->GetStartTile())), STilePos(47, 107));
}

TEST_F(OrographWorldTest, TeammatesTogetherStartTowardsTheirTeamsAnchors)
{
    g_gsGameSettings.core.bTeammatesTogether = true;
    Base::CRandomNumberGenerator rng = CGame::RandNumGen();
    TheOrograph().PlacePlayerStarts(42.0f, 0.125f, -0.4f, 0.0f, -0.05f, 0.0f, Base::SRect(20, 20, 20, 20));
    // The anchors lie a third of the map away from the centre on diagonals turned by the first
    // draw, one per team, so each team's player takes the section its anchor points at.
    const float fAngle0 = float(rng.Random(4)) * Base::c_fPi / 2.0f + Base::c_fPi / 4.0f;
    const SStartSections sections = CalcStartSections(128.0f, 128.0f, 2, 42.0f);
    const CPlayer* apPlayers[2] = {m_pPlayer1, m_pPlayer2};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        // The second team's anchor is half a turn from the first one's. At 45 degrees the first
        // lies at about 64 + 42.7 * 0.71 = 94 in x and y, next to the section centre at 96.
        const Base::CVector2D v = Base::SDir2D(fAngle0 + float(k) * Base::c_fPi).Vector2D();
        const SPos anchor(64.0f + 128.0f / 3.0f * v.x, 64.0f + 128.0f / 3.0f * v.y);
        int iNearest = 0;
        for (int i = 1; i < sections.Count(); ++i)
            if (Dist(sections.GetCentre(i), anchor) < Dist(sections.GetCentre(iNearest), anchor))
                iNearest = i;
        const SPos start = STileIndex::Unchecked(apPlayers[k]->GetStartTile()).ToPos();
        // The section size bounds the jitter; the extra 1.5 leaves room for the start being read
        // back as the centre of its tile.
        EXPECT_LE(Dist(start, sections.GetCentre(iNearest)), 64.0f + 1.5f);
        // In a grid of 2 by 2, section 3 - i lies diagonally opposite section i, which is where
        // the other team's anchor points.
        EXPECT_LT(Dist(start, sections.GetCentre(iNearest)), Dist(start, sections.GetCentre(3 - iNearest)));
    }
}

TEST_F(OrographWorldTest, StartThatCannotBeJitteredStaysAtItsSectionCentre)
{
    // A direction set beforehand shows whether the placement touches it; it must still be 1.0 at
    // the end.
    m_pPlayer1->SetStartDirection(1.0f);
    m_pPlayer2->SetStartDirection(1.0f);
    // Every position lies within 400 tiles of the other start.
    TheOrograph().PlacePlayerStarts(400.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, Base::SRect(20, 20, 20, 20));
    // The minimum side must match the 400 given to the placement, so that both work with the same
    // grid.
    const SStartSections sections = CalcStartSections(128.0f, 128.0f, 2, 400.0f);
    for (const CPlayer* pPlayer : {m_pPlayer1, m_pPlayer2})
    {
        const STilePos tpos(STileIndex::Unchecked(pPlayer->GetStartTile()));
        bool bAtACentre = false;
        for (int i = 0; i < sections.Count(); ++i)
            bAtACentre |= sections.GetCentre(i).TilePos() == tpos;
        EXPECT_TRUE(bAtACentre);
        EXPECT_EQ(pPlayer->GetStartDirection(), 1.0f);
    }
}

TEST_F(OrographWorldTest, CreateObjectAtMakesTheNeutralKinds)
{
    struct SCase
    {
        MO_TYPE type;
        int nSubKind;
        MO_TYPE typeMade; // MO_UNKNOWN: nothing is made
        bool bAsserts;
    };
    const SCase aCases[] = {
        {MO_GAS_SITE, 0, MO_GAS_SITE, false},
        {MO_PRECIOUS_METAL_SITE, 0, MO_PRECIOUS_METAL_SITE, false},
        {MO_TOXIC_WASTE_SITE, 0, MO_TOXIC_WASTE_SITE, false},
        {MO_SUPER_TOXIC_SITE, 0, MO_SUPER_TOXIC_SITE, false},
        {MO_GRUNK_RESOURCE, 0, MO_GRUNK_RESOURCE, false},
        {MO_HUT, 0, MO_HUT, false},
        {MO_PIPE, 0, MO_PIPE, false},
        {MO_WALL, 0, MO_WALL, false},
        {MO_GFX_STRUCTURE_SMALL, GFX_DEAD_TREE, MO_GFX_STRUCTURE_SMALL, false},
        {MO_GFX_STRUCTURE_SMALL, GFX_ROCK, MO_GFX_STRUCTURE_SMALL, false},
        {MO_GFX_STRUCTURE_SMALL, GFX_GRUNK_RUIN_SMALL, MO_UNKNOWN, true},
        {MO_GATE, 0, MO_UNKNOWN, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(int(c.type) * 10 + c.nSubKind);
        // Each case uses the tile (40, 40), so the object of the case before has to go first; the
        // recorded assertions are cleared for the same reason.
        DestroyAllMapObjs();
        m_asserts.Clear();
        IGameMapObj* pObj =
            TheOrograph().CreateObjectAt(SCreateObjectParams{c.type, 40, 40, nullptr, c.nSubKind});
        EXPECT_EQ(pObj ? pObj->GetType() : MO_UNKNOWN, c.typeMade);
        if (pObj)
        {
            // No player is given in these cases, and the object then belongs to the neutral
            // player.
            EXPECT_EQ(pObj->GetGamePlayer(), m_pNeutralPlayer);
            EXPECT_EQ(pObj->GetTilePos(), STilePos(40, 40));
        }
        EXPECT_EQ(m_asserts.Saw("0"), c.bAsserts);
    }

    // A tile that refuses the type gives nothing.
    DestroyAllMapObjs();
    // The wall takes the tile, so the hut asked for there is refused.
    WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(50, 50), m_pNeutralPlayer);
    EXPECT_EQ(TheOrograph().CreateObjectAt(SCreateObjectParams{MO_HUT, 50, 50, nullptr, 0}), nullptr);
    // With an owner the player's building creation answers.
    IGameMapObj* pBuilding =
        TheOrograph().CreateObjectAt(SCreateObjectParams{MO_REFINERY, 60, 60, m_pPlayer1, 0});
    ASSERT_TRUE(pBuilding);
    EXPECT_EQ(pBuilding->GetGamePlayer(), m_pPlayer1);
}

TEST_F(OrographWorldTest, ExpansionsAndStartQueries)
{
    COrograph& o = TheOrograph();
    // The three ways of adding an expansion all end up in the one list of positions.
    o.AddExpansion(STilePos(30, 30), SExpansionParams());
    o.AddCallerExpansion(STilePos(50, 30));
    o.AddReservedExpansion(STilePos(70, 30));
    EXPECT_EQ(o.GetExpansionPositions().Count(), 3);
    // (30, 30) and (50, 30) are both 10 tiles away, and the one added later wins.
    EXPECT_EQ(o.FindNearestExpansion(STilePos(40, 30)), STilePos(50, 30));
    EXPECT_TRUE(o.IsNearExpansion(70, 40, 10.0f));

    // Neither player has a start tile yet, so there is nobody to find.
    EXPECT_EQ(o.FindNearestPlayer(STilePos(0, 0)), nullptr);
    m_pPlayer1->SetStartTile(Ti(10, 10));
    m_pPlayer2->SetStartTile(Ti(30, 10));
    // Both starts are 10 tiles away. Here the first player wins the tie, unlike the later entry
    // among the expansions.
    EXPECT_EQ(o.FindNearestPlayer(STilePos(20, 10)), m_pPlayer1);
    EXPECT_TRUE(o.IsNearPlayerStart(10, 15, 5.0f));
    EXPECT_FALSE(o.IsNearPlayerStart(10, 16, 5.0f));
    // The tile rules ask about starts within the start-pile distance.
    EXPECT_TRUE(TileAvailabilityHooks().pfnIsTooCloseToStart(STilePos(13, 14)));
    EXPECT_FALSE(TileAvailabilityHooks().pfnIsTooCloseToStart(STilePos(13, 15)));
}

TEST_F(OrographWorldTest, StateStreamsBackAlikeAndKeepsItselfOnBadInput)
{
    COrograph& o = TheOrograph();
    m_pPlayer1->SetStartTile(Ti(10, 10));
    o.SetPlayerPos(m_pPlayer1, STilePos(10, 10));
    o.AddExpansion(STilePos(30, 30), SExpansionParams());
    o.AddReservedExpansion(STilePos(50, 40));
    o.SetStartPileDistance(7.0f);
    o.PlacePileCluster(2, 60, 60, false, 2.0f, 3);

    Base::COutBuffer out(64);
    o.Save(out);
    // Lists: none reserved, two player positions, two expansions of 48 bytes, two positions, the
    // distance, and eleven cluster lists of which two hold the cluster.
    EXPECT_EQ(out.GetWrittenSize(), 1 + (1 + 16) + (1 + 96) + (1 + 16) + 4 + 11 + 2 * 4);

    // Cleared first, so that whatever the second save writes must have come from the stream.
    o.Clear();
    Base::CInBuffer in(out);
    ASSERT_TRUE(o.Load(in));
    Base::COutBuffer out2(64);
    o.Save(out2);
    // The sizes have to agree before the bytes are compared, as the comparison reads that many
    // from both buffers.
    ASSERT_EQ(out2.GetWrittenSize(), out.GetWrittenSize());
    EXPECT_EQ(std::memcmp(out.GetFrontConst(), out2.GetFrontConst(), size_t(out.GetWrittenSize())), 0);
    EXPECT_FLOAT_EQ(o.GetStartPileDistance(), 7.0f);
    EXPECT_EQ(o.FindNearestExpansion(STilePos(49, 40)), STilePos(50, 40));

    // A stream cut short changes nothing.
    Base::CInBuffer inShort(out.GetFrontConst(), out.GetWrittenSize() - 3);
    // The stream holds 7.0, and the distance stands before the cluster lists, where the cut falls.
    // A load that stored values as it read them would leave 7.0 here.
    o.SetStartPileDistance(2.0f);
    EXPECT_FALSE(o.Load(inShort));
    EXPECT_FLOAT_EQ(o.GetStartPileDistance(), 2.0f);
    EXPECT_EQ(o.GetExpansionPositions().Count(), 2);

    // Lists longer than the cap keep their first entries.
    Base::COutBuffer big(64);
    // The count promises five more pairs than the cap. The entries beyond it still have to be read
    // past, or the lists and the distance that follow would be taken from the wrong bytes.
    big.PutCompressedInt(COrograph::c_cMaxStreamEntries + 5);
    for (int i = 0; i < COrograph::c_cMaxStreamEntries + 5; ++i)
    {
        big.PutInt(i % 100);
        big.PutInt(1);
    }
    // The player positions, the expansions and the expansion positions, each written as an empty
    // list.
    for (int i = 0; i < 3; ++i)
        big.PutCompressedInt(0);
    big.PutFloat(5.0f);
    for (int i = 0; i < COrograph::c_cClusterLists; ++i)
        big.PutCompressedInt(0);
    Base::CInBuffer inBig(big);
    ASSERT_TRUE(o.Load(inBig));
    EXPECT_EQ(o.GetReservedPositions().Size(), COrograph::c_cMaxStreamEntries);
    EXPECT_TRUE(m_asserts.Saw("0")); // the reserved positions are not meant to be asked for
    EXPECT_EQ(o.GetExpansionPositions().Count(), 0);
    EXPECT_EQ(o.GetClusterList(3).Count(), 0);

    // A new game's clearing keeps nothing of the loaded state: it streams as an empty one.
    o.Clear();
    Base::COutBuffer cleared(64);
    o.Save(cleared);
    // Four empty lists of one byte each, four bytes for the distance and one byte for each of the
    // eleven cluster lists: 19 in all.
    EXPECT_EQ(cleared.GetWrittenSize(), 1 + 1 + 1 + 1 + 4 + 11);
}

// A front end that runs a small generation when the game starts.
class CGeneratingSink : public IGFXGameSink
{
public:
    IGameOrograph* m_pOrograph = nullptr;
    float fDistanceSeen = 0.0f;
    void OnGameStarting(const SGameSettings&, bool, IGameOrograph* pOrograph) override
    {
        m_pOrograph = pOrograph;
        // Read before the cluster is placed, so the test sees the distance as the front end
        // receives it.
        fDistanceSeen = pOrograph->GetStartPileDistance();
        pOrograph->PlacePileCluster(3, 40, 40, false, 2.0f, 0);
    }
};

TEST_F(OrographWorldTest, GameStartHandsTheServiceToTheFrontEnd)
{
    IGFXGameSink* psinkOld = g_psinkGFX;
    CGeneratingSink sink;
    g_psinkGFX = &sink;
    // A leftover distance and a missing hook: the generation must set the distance back to 5.0
    // before it calls the sink, and must install the hook itself.
    TheOrograph().SetStartPileDistance(9.0f);
    TileAvailabilityHooks().pfnIsTooCloseToStart = nullptr;
    RunMapGeneration(g_gsGameSettings, false);
    // The sink is a local object, so the global pointer has to be put back before the test ends.
    g_psinkGFX = psinkOld;
    EXPECT_EQ(sink.m_pOrograph, &TheOrograph());
    EXPECT_FLOAT_EQ(sink.fDistanceSeen, 5.0f);
    EXPECT_EQ(TheOrograph().GetGrunkClusterPos().Count(), 1);
    EXPECT_NE(TileAvailabilityHooks().pfnIsTooCloseToStart, nullptr);
}

} // namespace

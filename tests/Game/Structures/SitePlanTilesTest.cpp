#include "Game/Structures/SitePlanTiles.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "WorldTestSupport.h"

using namespace Game;

namespace
{

class SitePlanTilesTest : public WorldTest::CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        ResetTileAvailabilityHooks();
        m_pBuilder = WorldTest::MakeObj<WorldTest::CTestObj>(MO_UNIT, STileIndex(-1), m_pPlayer1);
        uint16_t* an = GetTeamVisionCounts(m_pTeam1);
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = 1;
    }
    CMapObj* m_pBuilder = nullptr;
};

TEST_F(SitePlanTilesTest, RoadFollowsThePathFromStartToEnd)
{
    g_balance.m_afRoadFactor[16] = 0.25f;
    Base::TStack<STileIndex> a;
    MakeSitePlanTileList(MO_ROAD, m_pBuilder, Ti(2, 5), Ti(12, 5), a, false);
    ASSERT_EQ(a.Count(), 11);
    EXPECT_EQ(a[0].i, Ti(2, 5).i);
    EXPECT_EQ(a[10].i, Ti(12, 5).i);
    // The foot road factor is only changed during the search.
    EXPECT_FLOAT_EQ(g_balance.m_afRoadFactor[16], 0.25f);
    g_balance.m_afRoadFactor[16] = 0.0f;

    MakeSitePlanTileList(MO_ROAD, nullptr, Ti(2, 5), Ti(12, 5), a, false);
    EXPECT_EQ(a.Count(), 11); // without a builder the list is left alone
}

TEST_F(SitePlanTilesTest, PipeStopsAfterTenUnexploredTiles)
{
    uint16_t* an = GetTeamVisionCounts(m_pTeam1);
    for (int x = 4; x <= 14; ++x)
        an[Ti(x, 5).i] = 0;
    Base::TStack<STileIndex> a;
    MakeSitePlanTileList(MO_PIPE, m_pBuilder, Ti(2, 5), Ti(20, 5), a, false);
    ASSERT_EQ(a.Count(), 12); // (2, 5), (3, 5) and ten unexplored tiles
    EXPECT_EQ(a[11].i, Ti(13, 5).i);
}

// A wall across x = 7 (rows 0 to 12) with a pipe laid over it at (7, 5): a line type crosses a
// tile where its own type lies, whatever else stands there; any other object blocks it.
TEST_F(SitePlanTilesTest, LineCrossesItsOwnTypeAndGoesRoundOtherObjects)
{
    struct SCase
    {
        MO_TYPE type;
        bool bPipeLaid;
        bool bStraight;
    };
    const SCase aCases[] = {
        {MO_PIPE, false, false},
        {MO_PIPE, true, true},
        {MO_ROAD, true, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", pipe laid " << c.bPipeLaid);
        // The pipe is laid first, so that the tile's walk meets the wall before it.
        if (c.bPipeLaid)
            WorldTest::MakeObj<WorldTest::CTestObj>(MO_PIPE, Ti(7, 5), m_pPlayer1);
        for (int y = 0; y <= 12; ++y)
            WorldTest::MakeObj<WorldTest::CTestObj>(MO_WALL, Ti(7, y), m_pNeutralPlayer);
        Base::TStack<STileIndex> a;
        MakeSitePlanTileList(c.type, m_pBuilder, Ti(2, 5), Ti(12, 5), a, false);
        ASSERT_GE(a.Count(), 11);
        EXPECT_EQ(a[0].i, Ti(2, 5).i);
        EXPECT_EQ(a[a.Count() - 1].i, Ti(12, 5).i);
        bool bThroughWall = false;
        for (int i = 0; i < a.Count(); ++i)
        {
            const STilePos t(a[i]);
            bThroughWall = bThroughWall || (t.x == 7 && t.y <= 12);
        }
        EXPECT_EQ(bThroughWall, c.bStraight);
        if (c.bStraight)
        {
            EXPECT_EQ(a.Count(), 11);
        }
        DestroyAllMapObjs();
        m_pBuilder = WorldTest::MakeObj<WorldTest::CTestObj>(MO_UNIT, STileIndex(-1), m_pPlayer1);
    }
}

} // namespace

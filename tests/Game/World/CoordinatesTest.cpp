/*
 * Checks how tile indices, tile coordinates and world positions turn into one another on a map 96
 * tiles a side, and how they are clipped, streamed and compared with the ground. The fixture makes
 * a map before a test and destroys it afterwards, as the expected numbers depend on its width. An
 * assertion recorder lets a test tell quiet handling of odd input from a reported error. The tile
 * stream also depends on a global stage offset, which the stream test switches off again when it
 * is done.
 */
#include "Game/World/Coordinates.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameTestSupport.h"
#include "base/Stream.h"
#include "outside/Util/RegionMap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

class CoordinatesTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateMap(Base::TVector2D<int>(96, 96)); }
    void TearDown() override { DestroyMap(); }
    GameTest::CAssertRecorder m_asserts;
};

TEST_F(CoordinatesTest, ConversionsBetweenIndexTileAndWorld)
{
    // Indices run row by row, so tile (5, 3) is 3 * 96 + 5 = 293.
    EXPECT_EQ(293, STileIndex(STilePos(5, 3)).i);
    EXPECT_EQ(STilePos(5, 3), STilePos(STileIndex(293)));
    EXPECT_EQ(STilePos(-1, 0), STilePos(STileIndex(-1)));
    EXPECT_EQ(SPos(5.5f, 3.5f), STilePos(5, 3).ToPos());
    EXPECT_EQ(SPos(5.5f, 2.5f), STileIndex(2 * 96 + 5).ToPos());
    // Going back to a tile drops the fraction, so 5.99 is still column 5, while ToPos answers with
    // the tile's centre.
    EXPECT_EQ(STilePos(5, 3), SPos(5.99f, 3.0f).TilePos());
    // This has to stand before the out-of-range index below, which does trip an assertion.
    EXPECT_TRUE(m_asserts.Failures().empty());

    EXPECT_FALSE(SPos(96.0f, 0.0f).IsOnMap());
    EXPECT_TRUE(SPos(95.999f, 0.0f).IsOnMap());
    EXPECT_TRUE(STileIndex(-1).IsValid());
    EXPECT_FALSE(STileIndex(-1).IsOnMap());

    // The last index is 96 * 96 - 1 = 9215, so this one is just past the end; -1 above is accepted
    // as valid although it is off the map.
    STileIndex tiBad(96 * 96);
    EXPECT_TRUE(m_asserts.Saw("IsValid()"));
    EXPECT_EQ(nullptr, tiBad.GetGameTile()); // no tile is handed out past the array
}

TEST_F(CoordinatesTest, ClipRules)
{
    struct SCase
    {
        STilePos tpos;
        Base::TRect<int> rcMargin;
        bool bMargin;
        STilePos tposExpected;
    };
    // The highest tile is 95, so margins of 15 leave 15 to 80. Margins of 60 would leave 60 to 35,
    // and the result is 35.
    const SCase aCases[] = {
        {{-4, 200}, {}, false, {0, 95}},
        {{-4, 200}, {15, 15, 15, 15}, true, {15, 80}},
        // Margins that leave no room: the upper bound wins.
        {{10, 10}, {60, 60, 60, 60}, true, {35, 35}},
    };
    for (const SCase& c : aCases)
    {
        STilePos tpos = c.tpos;
        if (c.bMargin)
            tpos.ClipFromBorder(c.rcMargin);
        else
            tpos.ClipFromBorder();
        EXPECT_EQ(c.tposExpected, tpos) << c.tpos.x << "," << c.tpos.y;
    }

    struct SFloatCase
    {
        SPos pos;
        Base::SRect rcMargin;
        bool bMargin;
        SPos posExpected;
    };
    // Positions too are clipped to 95, not 96. The third margin is the right one: x = 90 with 10
    // kept free becomes 95 - 10 = 85.
    const SFloatCase aFloatCases[] = {
        {{-0.5f, 2.0f}, {}, false, {0.0f, 2.0f}},
        {{99.0f, 2.0f}, {}, false, {95.0f, 2.0f}},
        // Margins that leave no room: the lower bound wins.
        {{1.0f, 1.0f}, {60.0f, 60.0f, 60.0f, 60.0f}, true, {60.0f, 60.0f}},
        {{90.0f, 2.0f}, {1.0f, 1.0f, 10.0f, 1.0f}, true, {85.0f, 2.0f}},
    };
    for (const SFloatCase& c : aFloatCases)
    {
        SPos pos = c.pos;
        if (c.bMargin)
            pos.ClipFromBorder(c.rcMargin);
        else
            pos.ClipFromBorder();
        EXPECT_EQ(c.posExpected, pos) << c.pos.x << "," << c.pos.y;
    }

    // The right and bottom edges are inclusive: 200 becomes 95, the last column, and 50 stays as
    // it is.
    STileRect rc(-3, -3, 200, 50);
    rc.ClipFromBorder();
    EXPECT_EQ(STileRect(0, 0, 95, 50), rc);
}

TEST_F(CoordinatesTest, TileIndexStreams)
{
    struct SCase
    {
        int ti;
        bool bStage;
        int nLeft, nTop;
        std::vector<uint8_t> abExpected;
    };
    // A tile takes one byte for x, then one for y. With the stage offset on, 293 is written as 5 +
    // 100 = 105 and 3 + 40 = 43.
    const SCase aCases[] = {
        {293, false, 0, 0, {5, 3}},
        {-1, false, 0, 0, {255, 0}},
        {0, false, 0, 0, {0, 0}},
        {95 * 96 + 95, false, 0, 0, {95, 95}},
        // Stage data names tiles in the whole mission map; -1 is never shifted.
        {293, true, 100, 40, {105, 43}},
        {-1, true, 100, 40, {255, 0}},
    };
    for (const SCase& c : aCases)
    {
        // The offset holds for both the saving and the reading below, so the index must come back
        // unshifted.
        SetTileIndexStageOffset(c.bStage, c.nLeft, c.nTop);
        Base::COutBuffer out;
        STileIndex::Unchecked(c.ti).Save(out);
        ASSERT_EQ(int(c.abExpected.size()), out.GetWrittenSize()) << c.ti;
        for (size_t i = 0; i < c.abExpected.size(); ++i)
            EXPECT_EQ(c.abExpected[i], uint8_t(out.GetData()[i])) << c.ti;
        Base::CInBuffer in(out);
        EXPECT_EQ(c.ti, STileIndex(in).i) << c.ti;
    }
    SetTileIndexStageOffset(false);

    // Reading from a stream with nothing in it gives zeros and leaves the error flag set.
    Base::CInBuffer empty;
    SPos pos(empty);
    EXPECT_EQ(SPos(0.0f, 0.0f), pos);
    EXPECT_TRUE(empty.HasError());
}

TEST_F(CoordinatesTest, PosAirComparesWithTheTileAltitude)
{
    // Only a height strictly above the tile's counts as air, and a position off the map does not
    // count, however high.
    STilePos(4, 4).GetGameTile()->SetAltitude(2.0f);
    EXPECT_FALSE(SPos3D(4.5f, 4.5f, 2.0f).PosAir().bAir);
    EXPECT_TRUE(SPos3D(4.5f, 4.5f, 2.01f).PosAir().bAir);
    EXPECT_FALSE(SPos3D(-1.0f, 4.5f, 50.0f).PosAir().bAir);
    EXPECT_EQ(Base::CString(u"(1.0, 2.5, -3.0)"), SPos3D(1.0f, 2.5f, -3.0f).GetDescription());
}

// Regions on the rows from 50 down.
class CLowerHalfRegions : public Util::IShortestPathManager
{
public:
    void CarveUpMapIntoRegions() override {}
    int GetRegion(const Util::STilePos& tpos) const override { return tpos.y >= 50 ? 0 : -1; }
    int GetRegionCount() const override { return 1; }
    bool IsReachable(const Util::STilePos&, const Util::STilePos&) const override { return true; }
    bool IsHighLevelRecommended(const Util::STilePos&, Util::STilePos&, float) const override
    {
        return false;
    }
    bool GetWaypoints(const Util::STilePos&, const Util::STilePos&,
                      Base::TStack<Base::TVector2D<int>>&) const override
    {
        return false;
    }
    float GetApproxPathDistance(const Util::STilePos&, const Util::STilePos&) const override { return -1.0f; }
    void Release() override {}
    void SetReferenceUnit(void*) override {}
    void PrepareCarving() override {}
    void FinishCarving() override {}
    void LinkWarpGates() override {}
};

TEST_F(CoordinatesTest, AdjustToOpenTileLooksUpToTwelveRowsDown)
{
    CLowerHalfRegions regions;
    STilePos tpos(5, 60);
    EXPECT_TRUE(STilePos::AdjustToOpenTile(tpos, &regions, nullptr));
    EXPECT_EQ(STilePos(5, 60), tpos);
    tpos = STilePos(5, 45);
    EXPECT_TRUE(STilePos::AdjustToOpenTile(tpos, &regions, nullptr));
    EXPECT_EQ(STilePos(5, 50), tpos);
    // Twelve rows below 10 is 22, still short of row 50: the search fails, yet the tile passed in
    // has been moved.
    tpos = STilePos(5, 10);
    EXPECT_FALSE(STilePos::AdjustToOpenTile(tpos, &regions, nullptr));
    EXPECT_EQ(STilePos(5, 22), tpos);
}

} // namespace

/*
 * Checks that precipitation objects are laid on a regular grid over the map, linked to smaller
 * objects, and taken away and brought back as game time advances. Each test starts the system with
 * a spacing, a duration, a pause and a last value of 0, then reads the global object list.
 */
#include "Game/World/Precipitation.h"
#include "WorldTestSupport.h"

using namespace Game;

namespace
{

class PrecipitationTest : public WorldTest::CWorldFixture
{
protected:
    int MapSide() const override { return 96; }
    void TearDown() override
    {
        // Runs before the fixture takes the map down, and also after tests that removed the system
        // themselves or never got one.
        RemovePrecipitationSystem();
        CWorldFixture::TearDown();
    }
    static int CountOfType(MO_TYPE type)
    {
        int c = 0;
        // Destroyed objects can still be in the table, so they are left out.
        for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
            c += (*pp)->GetType() == type && !(*pp)->IsDestroyed() ? 1 : 0;
        return c;
    }
};

TEST_F(PrecipitationTest, GridOfObjectsAndLinks)
{
    InitializePrecipitationSystem(16, 100, 0, 0.0f);
    const Base::TList<CPrecipitationImpl>& a = *GetPrecipitationObjects();
    // Spacing 16 on side 96 gives 6 columns by 6 rows, from 8 to 88.
    ASSERT_EQ(a.Count(), 36);
    EXPECT_EQ(a[0]->GetTilePos(), STilePos(8, 8));
    EXPECT_EQ(a[1]->GetTilePos(), STilePos(8, 24)); // columns outer, rows inner
    EXPECT_EQ(a[35]->GetTilePos(), STilePos(88, 88));
    EXPECT_EQ(a[0]->GetLinks().Count(), 15);
    // At (88, 88) only offsets 0 and 4 stay on the map.
    EXPECT_EQ(a[35]->GetLinks().Count(), 3);
    EXPECT_EQ(a[0]->GetLinks()[0]->GetType(), MO_TYPE(120));

    // Without a pause the grid stays.
    Advance(10000);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 36);
    RemovePrecipitationSystem();
    EXPECT_EQ(CountOfType(MO_TYPE(121)), 0);
    EXPECT_EQ(CountOfType(MO_TYPE(120)), 0);
}

TEST_F(PrecipitationTest, ComesAndGoesOnTheTimeLine)
{
    InitializePrecipitationSystem(32, 100, 50, 0.0f);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 9);
    // With duration 100 and pause 50 the checks fall at 98, 102, 142 and 162, either side of the
    // changes at 100 and 150.
    Advance(98);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 9);
    Advance(4);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 0);
    EXPECT_EQ(CountOfType(MO_TYPE(120)), 0);
    Advance(40);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 0);
    Advance(20);
    EXPECT_EQ(GetPrecipitationObjects()->Count(), 9);
}

TEST_F(PrecipitationTest, NoSystemWithoutDurationOrSpacing)
{
    InitializePrecipitationSystem(16, 0, 10, 0.0f);
    EXPECT_EQ(GetPrecipitationObjects(), nullptr);
    InitializePrecipitationSystem(0, 100, 10, 0.0f);
    EXPECT_EQ(GetPrecipitationObjects(), nullptr);
}

} // namespace

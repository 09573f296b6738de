#include "Game/SimpleEvents.h"
#include "WorldTestSupport.h"
#include "base/Stream.h"

using namespace Game;
using namespace WorldTest;

namespace
{

class SimpleEventsTest : public CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        CreateSimpleEvents();
    }
    void TearDown() override
    {
        DestroySimpleEvents();
        CWorldFixture::TearDown();
    }
};

TEST_F(SimpleEventsTest, PlainEventsFindTheirObjectAgainWhenTheyFire)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_UNIT, Ti(2, 2), m_pPlayer1);
    const int id = pObj->GetId();
    g_pSimpleEvents->ScheduleMapObjEvent(id, 42, 5);
    g_pSimpleEvents->ScheduleSetTile(id, Ti(3, 2), 6);
    g_pSimpleEvents->ScheduleDestroy(id, 8);
    g_pSimpleEvents->ScheduleDestroy(id, 9); // the object is gone by then: nothing happens
    Advance(6);
    EXPECT_EQ(42, pObj->m_nLastEvent);
    EXPECT_EQ(Ti(2, 2), pObj->GetTileIndex());
    Advance(1);
    EXPECT_EQ(Ti(3, 2), pObj->GetTileIndex());
    Advance(3);
    EXPECT_EQ(nullptr, IGameMapObj::LookUpGameMapObj(id));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(SimpleEventsTest, SavedEventsAreLoadedAndRescheduled)
{
    CTestObj* pObj = MakeObj<CTestObj>(MO_UNIT, Ti(2, 2), m_pPlayer1);
    Advance(1000);
    Base::COutBuffer out;
    out.PutInt(1); // map-object event due at 1060
    out.PutInt(1060);
    out.PutInt(pObj->GetId());
    out.PutInt(7);
    out.PutInt(8); // set tile, due before now: at once
    out.PutInt(900);
    out.PutInt(pObj->GetId());
    out.PutInt(Ti(5, 5).i);
    out.PutInt(3); // destroy of an identifier never issued: checked quietly
    out.PutInt(1001);
    out.PutInt(999999);
    out.PutInt(0);
    Base::CInBuffer in(out);
    EXPECT_TRUE(g_pSimpleEvents->LoadEvents(in));
    Advance(1);
    EXPECT_EQ(Ti(5, 5), pObj->GetTileIndex());
    Advance(59);
    EXPECT_EQ(-1, pObj->m_nLastEvent);
    Advance(1);
    EXPECT_EQ(7, pObj->m_nLastEvent);
    EXPECT_TRUE(m_asserts.Failures().empty());

    // Saving writes the plain events with their due ticks, and the end mark.
    g_pSimpleEvents->ScheduleDestroy(pObj->GetId(), 40);
    Base::COutBuffer saved;
    g_pSimpleEvents->SaveEvents(saved);
    Base::CInBuffer check(saved);
    EXPECT_EQ(3, check.GetInt());
    EXPECT_EQ(1101, check.GetInt());
    EXPECT_EQ(pObj->GetId(), check.GetInt());
    EXPECT_EQ(0, check.GetInt());
    EXPECT_EQ(0, check.GetBytesLeft());
}

TEST_F(SimpleEventsTest, LoadingStopsAtAKindWithoutSavedForm)
{
    Base::COutBuffer out;
    out.PutInt(23);
    out.PutInt(10);
    out.PutInt(0);
    Base::CInBuffer in(out);
    EXPECT_FALSE(g_pSimpleEvents->LoadEvents(in));
}

} // namespace

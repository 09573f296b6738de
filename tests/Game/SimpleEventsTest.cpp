/*
 * Tests the timed events of g_pSimpleEvents: plain ones that name a map object by its identifier,
 * ones that call a handler while a guard object lives, and ones that go through a handler table.
 * The fixture makes the event system for each test, and the tests schedule or load events, step
 * the clock with Advance and check the effect on an object, a counter or a buffer. Tests that also
 * read m_asserts require that the events ran without a failed assert.
 */
#include "Game/SimpleEvents.h"
#include "WorldTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Memory.h"

#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class SimpleEventsTest : public CWorldFixture
{
protected:
    // The world comes up before the event system and goes down after it, so the events have a
    // world for their whole life.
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
    // An event with delay n has fired after n + 1 ticks: six ticks bring the delay of 5 but not
    // the tile change of 6, which needs the seventh.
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
    // A record is its kind, its absolute due tick, the object's identifier and, for kinds 1 and 8,
    // one value more; a kind of 0 ends the list.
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
    // This makes 1060 ticks in all, and the event due at 1060 still waits for the next one.
    Advance(59);
    EXPECT_EQ(-1, pObj->m_nLastEvent);
    Advance(1);
    EXPECT_EQ(7, pObj->m_nLastEvent);
    EXPECT_TRUE(m_asserts.Failures().empty());

    // Saving writes the plain events with their due ticks, and the end mark.
    g_pSimpleEvents->ScheduleDestroy(pObj->GetId(), 40);
    // The clock stands at 1061, so the delay of 40 is saved as tick 1101.
    Base::COutBuffer saved;
    g_pSimpleEvents->SaveEvents(saved);
    Base::CInBuffer check(saved);
    EXPECT_EQ(3, check.GetInt());
    EXPECT_EQ(1101, check.GetInt());
    EXPECT_EQ(pObj->GetId(), check.GetInt());
    EXPECT_EQ(0, check.GetInt());
    EXPECT_EQ(0, check.GetBytesLeft());
}

// Counts its firings and tells when its last reference goes.
class CTestHandler : public ISimpleEventHandler
{
public:
    CTestHandler(int* pcFired, bool* pbReleased, std::vector<int> aticksNext = {})
        : m_pcFired(pcFired), m_pbReleased(pbReleased), m_aticksNext(std::move(aticksNext))
    {
    }
    // The flag and the counter belong to the test and must outlive the handler.
    ~CTestHandler() override { *m_pbReleased = true; }
    int Fire(void* pParam) override
    {
        m_pLastParam = pParam;
        const int i = (*m_pcFired)++;
        // The answer is the delay to the next firing; past the end of the list it is -2, which
        // ends a repeating event.
        return i < int(m_aticksNext.size()) ? m_aticksNext[size_t(i)] : -2;
    }
    void* m_pLastParam = nullptr;

private:
    int* m_pcFired;
    bool* m_pbReleased;
    std::vector<int> m_aticksNext;
};

TEST_F(SimpleEventsTest, HandlerEventsFireWhileTheirGuardLives)
{
    int cFired = 0;
    bool bReleased = false;
    {
        Base::CBackPtrObj guarded;
        g_pSimpleEvents->ScheduleSafeEvent(new CTestHandler(&cFired, &bReleased), &guarded, 5);
    } // the guarded object goes before the event is due
    Advance(10);
    EXPECT_EQ(0, cFired);
    EXPECT_TRUE(bReleased);

    cFired = 0;
    bReleased = false;
    Base::CBackPtrObj guarded;
    // Fires at the delay of 2, then 3 and 4 ticks later as the list answers.
    g_pSimpleEvents->ScheduleSafeEventRepeating(new CTestHandler(&cFired, &bReleased, {3, 4}), &guarded, 2);
    Advance(3);
    EXPECT_EQ(1, cFired);
    Advance(3);
    EXPECT_EQ(2, cFired);
    EXPECT_FALSE(bReleased);
    Advance(4);
    EXPECT_EQ(3, cFired); // the third answer, -2, ends it
    EXPECT_TRUE(bReleased);

    cFired = 0;
    bReleased = false;
    void* pData = AllocPrivate(16);
    CTestHandler* pHandler = new CTestHandler(&cFired, &bReleased);
    pHandler->AddRef(); // kept to look at the parameter afterwards
    g_pSimpleEvents->ScheduleSafeEventWithPointer(pHandler, &guarded, pData, 1);
    Advance(2);
    EXPECT_EQ(pData, pHandler->m_pLastParam);
    // The event has dropped its reference, so only the one added above keeps the handler alive.
    EXPECT_FALSE(bReleased);
    pHandler->Release();
    EXPECT_TRUE(bReleased);
}

TEST_F(SimpleEventsTest, GameObjectEventsSkipObjectsFlaggedMeanwhile)
{
    // Static because a lambda without captures, as the plain function table needs, cannot reach a
    // local; it is reset for repeated runs.
    static int s_cCalls = 0;
    s_cCalls = 0;
    g_apfnSimpleEventHandlers[19] = [](void*, int nValue) { s_cCalls += nValue; };
    CTestObj* pKept = MakeObj<CTestObj>(MO_UNIT, Ti(2, 2), m_pPlayer1);
    CTestObj* pGone = MakeObj<CTestObj>(MO_UNIT, Ti(3, 2), m_pPlayer1);
    g_pSimpleEvents->ScheduleGameObjEvent(pKept, 5);
    g_pSimpleEvents->ScheduleGameObjEvent(pGone, 100);
    pGone->Destroy();
    Advance(2);
    // The sum tells which events ran: 5 for the kept object alone, 105 had the destroyed one fired
    // too.
    EXPECT_EQ(5, s_cCalls);
    g_apfnSimpleEventHandlers[19] = nullptr;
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

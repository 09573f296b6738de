/*
 * Exercises how a CGameObj dies: flagging queues it, a flush releases it, and the last release
 * deletes it. Probe objects write deletions, and the notices they hear, into one shared log that
 * the tests compare with an expected order. The fixture empties that log first; afterwards it
 * flushes and compares the live count with the one taken at the start, so a test may leave flagged
 * objects behind but not unflagged ones.
 */
#include "GameBase/GameObj.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"

#include <string>
#include <vector>

using namespace Game;

namespace
{

std::vector<std::string> g_log;

class CProbeObj : public CGameObj
{
public:
    explicit CProbeObj(std::string strName, CGameObj* pFlagOnDelete = nullptr)
        : m_strName(std::move(strName)), m_pFlagOnDelete(pFlagOnDelete)
    {
    }
    void OnGameObjDeleted(CGameObj* pObj) override
    {
        // The downcast holds because the tests attach probes only to other probes; another kind of
        // target would break it.
        g_log.push_back(m_strName + " heard " + static_cast<CProbeObj*>(pObj)->m_strName);
    }

protected:
    ~CProbeObj() override
    {
        g_log.push_back(m_strName + " deleted");
        // This runs inside a flush, so the flush has to cope with its queue growing while it
        // works.
        if (m_pFlagOnDelete)
            m_pFlagOnDelete->FlagForDeletion();
    }

private:
    std::string m_strName;
    CGameObj* m_pFlagOnDelete;
};

// A scheduled game object, as shots and simple workers are.
class CScheduledObj : public CGameObj, public ITriggerable
{
public:
    void OnTriggered() override {}
    bool IsDestroyed() const override { return IsFlaggedForDeletion(); }
    Base::CString GetDescription() const override { return Base::CString(u"CScheduledObj"); }
};

class GameObjTest : public GameTest::CTimeLineFixture
{
protected:
    void SetUp() override
    {
        CTimeLineFixture::SetUp();
        g_log.clear();
        m_cLiveBefore = CGameObj::GetLiveCount();
    }
    void TearDown() override
    {
        // Must precede the count, because objects that were only flagged are still alive until a
        // flush.
        CGameObj::FlushGarbage();
        EXPECT_EQ(CGameObj::GetLiveCount(), m_cLiveBefore);
        CTimeLineFixture::TearDown();
    }
    int m_cLiveBefore = 0;
};

} // namespace

TEST_F(GameObjTest, FlushReleasesInPassesAndKeepsReferencedObjects)
{
    auto* pLater = new CProbeObj("later");
    auto* pFirst = new CProbeObj("first", pLater); // its destructor flags "later"
    auto* pHeld = new CProbeObj("held");
    // The flush gives up one reference, so this extra one keeps the object alive, flagged and out
    // of the queue.
    pHeld->AddRef();
    pFirst->FlagForDeletion();
    pHeld->FlagForDeletion();
    EXPECT_TRUE(pHeld->IsFlaggedForDeletion());
    CGameObj::FlushGarbage();
    EXPECT_EQ(g_log, (std::vector<std::string>{"first deleted", "later deleted"}));
    EXPECT_TRUE(CGameObj::IsGarbageEmpty());
    g_log.clear();
    pHeld->Release(); // the last reference
    EXPECT_EQ(g_log, (std::vector<std::string>{"held deleted"}));
}

TEST_F(GameObjTest, FlaggingClearsBackPointersAndTellsListenersAtOnce)
{
    auto* pTarget = new CProbeObj("target");
    auto* pListenerA = new CProbeObj("A");
    auto* pListenerB = new CProbeObj("B");
    pTarget->SetAttached(true, pListenerA);
    pTarget->SetAttached(true, pListenerB);
    Base::TBackPtr<CGameObj> ptr(pTarget);
    ASSERT_EQ(ptr.Get(), pTarget);
    pTarget->FlagForDeletion();
    EXPECT_EQ(ptr.Get(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"B heard target", "A heard target"})); // last registered first
    // The listeners outlive their target and need flagging themselves, or the teardown count would
    // be too high.
    pListenerA->FlagForDeletion();
    pListenerB->FlagForDeletion();
}

TEST_F(GameObjTest, FlaggingTwiceAssertsAndQueuesOnce)
{
    auto* p = new CProbeObj("twice");
    p->FlagForDeletion();
    // A second queue entry would release the object twice; the log must show one deletion.
    p->FlagForDeletion();
    EXPECT_TRUE(m_asserts.Saw("!m_bIsFlaggedForDeletion"));
    CGameObj::FlushGarbage();
    EXPECT_EQ(g_log, (std::vector<std::string>{"twice deleted"}));
}

TEST_F(GameObjTest, FlushTakesAScheduledObjectOffTheTimeLineBeforeReleasingIt)
{
    auto* p = new CScheduledObj();
    p->AddToTimeLine(5);
    p->FlagForDeletion();
    CGameObj::FlushGarbage();
    EXPECT_TRUE(m_asserts.Saw("!pTriggerable->IsInTimeLine()"));
    Advance(10); // the slot that held it fires without touching freed memory
}

TEST_F(GameObjTest, CastToType)
{
    auto* p = new CProbeObj("cast");
    EXPECT_EQ(p->CastToType(0), p);
    // These types yield null silently, while those in the next loop yield null and also assert.
    for (int nType : {1, 17, 33, 40, 60})
        EXPECT_EQ(p->CastToType(nType), nullptr) << nType;
    EXPECT_TRUE(m_asserts.Failures().empty());
    for (int nType : {9, 43, 61, -1})
    {
        m_asserts.Clear();
        EXPECT_EQ(p->CastToType(nType), nullptr) << nType;
        EXPECT_TRUE(m_asserts.Saw("0")) << nType;
    }
    p->FlagForDeletion();
}

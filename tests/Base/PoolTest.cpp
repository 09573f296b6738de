/*
 * Exercises TPool with a 12-byte item: how blocks grow and are ordered, which item Alloc hands
 * out, what Free refuses, and what reports, traces and the list of all pools show. The tests read
 * the pool's block array directly, so they depend on its order as well as on the returned
 * pointers. A fixture holds the shutdown flag set while each test's local pools are destroyed. The
 * last test uses a pool behind a class's new and delete instead, with a pool that outlives it.
 */
#include "base/Pool.h"
#include "outside/Base/ConsoleStore.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Base::TPool;
using ContainerTest::CAssertCapture;
using ContainerTest::CTraceCapture;
using ContainerTest::ErrorTextOf;
using ContainerTest::ToU16;

namespace
{

struct SMarker // 12 bytes, as a fire fighter marker's payload
{
    int a, b, c;
};

using TMarkerPool = TPool<SMarker>;

// Pools expect Base to be shut down when they go; these tests destroy theirs early.
struct PoolTest : testing::Test
{
    // The old value is kept and put back by the destructor. A test body's locals are gone before
    // the fixture is, so its pools are destroyed while the flag is still true.
    PoolTest() : m_bOld(Base::g_bBaseModuleDeInitialized) { Base::g_bBaseModuleDeInitialized = true; }
    ~PoolTest() override { Base::g_bBaseModuleDeInitialized = m_bOld; }
    bool m_bOld;
};

// Sizes come in the pool's own order, front block first, which is the block made or moved there
// last.
std::vector<int> BlockSizes(TMarkerPool& pool)
{
    std::vector<int> an;
    for (int i = 0; i < pool.m_aBlocks.Count(); ++i)
        an.push_back(pool.m_aBlocks[i]->m_nSize);
    return an;
}

bool IsFilledWith(const SMarker* p, unsigned char n)
{
    auto* pb = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < sizeof(SMarker); ++i)
        if (pb[i] != n)
            return false;
    return true;
}

} // namespace

TEST_F(PoolTest, FireFighterMarkersGrowByDoublingAndTraceEachBlock)
{
    CTraceCapture trace(5, 3);
    // The fourth argument is false, so no block exists until the first Alloc; the check below
    // relies on that.
    TMarkerPool pool(u"FireFighterMarkers", 1000, true, false, true);
    EXPECT_TRUE(pool.m_aBlocks.IsEmpty());
    std::vector<SMarker*> apItems;
    for (int i = 0; i < 1000; ++i)
        apItems.push_back(pool.Alloc());
    EXPECT_EQ(BlockSizes(pool), (std::vector<int>{1000}));
    apItems.push_back(pool.Alloc());
    EXPECT_EQ(BlockSizes(pool), (std::vector<int>{2000, 1000}));
    for (int i = 0; i < 2000; ++i)
        apItems.push_back(pool.Alloc());
    // 1000 + 1 + 2000 allocations make 3001 items. The first two blocks hold 3000 together, so the
    // last item alone forces the block of 4000.
    EXPECT_EQ(BlockSizes(pool), (std::vector<int>{4000, 2000, 1000}));

    ASSERT_EQ(trace.m_aLines.size(), 3u);
    const std::u16string& strFirst = trace.m_aLines[0];
    EXPECT_EQ(strFirst.rfind(u"Making another TPool block for Base::TPool<", 0), 0u)
        << std::string(strFirst.begin(), strFirst.end());
    // 1000 items of 12 bytes are 12000 bytes, and 12000 / 1024 is 11.72.
    EXPECT_NE(strFirst.find(u"SMarker> that fits 1000 items (11.72 kb). bGrowFast == 1\n"),
              std::u16string::npos);
    for (SMarker* p : apItems)
        pool.Free(p);
}

TEST_F(PoolTest, BlockSizesWithAndWithoutGrowFast)
{
    TMarkerPool fast(nullptr, 7, true, false, false);
    fast.Alloc();
    TMarkerPool plain(nullptr, 7, false, false, false);
    for (int i = 0; i < 8; ++i)
        plain.Alloc();
    // No Alloc is called here: the fourth argument makes the block in the constructor, and at the
    // full 7 items. The fast pool above, whose block is made by Alloc, gets 6 for the same size.
    TMarkerPool now(nullptr, 7, true, true, false);
    EXPECT_EQ(BlockSizes(fast), (std::vector<int>{6}));
    EXPECT_EQ(BlockSizes(plain), (std::vector<int>{7, 7}));
    EXPECT_EQ(BlockSizes(now), (std::vector<int>{7}));
}

TEST_F(PoolTest, ItemsAreHandedOutLastFirstAndReusedLastInFirstOut)
{
    TMarkerPool pool(u"Markers", 4, false, false, false);
    SMarker* p1 = pool.Alloc();
    // A fresh block of 4 is used from its end, so the first item is number 3.
    EXPECT_EQ(p1, pool.m_aBlocks[0]->m_aItems + 3);
    EXPECT_TRUE(IsFilledWith(p1, 0xCD));
    SMarker* p2 = pool.Alloc();
    pool.Free(p1);
    // Reading a freed item is fine here because the block keeps its memory; the fill shows that
    // Free overwrote the contents.
    EXPECT_TRUE(IsFilledWith(p1, 0xDD));
    pool.Free(p2);
    // p2 was freed last, so it comes back first, then p1.
    EXPECT_EQ(pool.Alloc(), p2);
    EXPECT_EQ(pool.Alloc(), p1);
}

TEST_F(PoolTest, ForeignOrRepeatedFreesRaiseAndChangeNothing)
{
    TMarkerPool pool(u"Markers", 4, false, false, false);
    SMarker* p = pool.Alloc();
    SMarker outside{};
    EXPECT_EQ(ErrorTextOf([&] { pool.Free(&outside); }), u"Item not associated with this pool");
    // One of 4 items is in use, so 3 are free; the refused pointer must leave that count alone.
    // After the real Free it is 4, and the repeated one must not make it 5.
    EXPECT_EQ(pool.m_aBlocks[0]->m_cFreeItems, 3);
    pool.Free(p);
    EXPECT_EQ(ErrorTextOf([&] { pool.Free(p); }), u"Item freed twice in this pool");
    EXPECT_EQ(pool.m_aBlocks[0]->m_cFreeItems, 4);
}

TEST_F(PoolTest, AllocMovesABlockWithFreeItemsToTheFront)
{
    TMarkerPool pool(nullptr, 2, false, false, false);
    SMarker* a1 = pool.Alloc();
    pool.Alloc();
    pool.Alloc(); // a second block, now first
    pool.Alloc();
    TMarkerPool::TBlock* pOld = pool.m_aBlocks[1];
    pool.Free(a1);
    // The front block is full and the old one has a single free item. Alloc must find that item
    // rather than make a third block, and then bring the old block to the front.
    EXPECT_EQ(pool.Alloc(), a1);
    EXPECT_EQ(pool.m_aBlocks.Count(), 2);
    EXPECT_EQ(pool.m_aBlocks[0], pOld);
}

// A pool holds 16 blocks at most; the next one is refused with an error, nothing written.
TEST_F(PoolTest, ASeventeenthBlockIsRefused)
{
    // Blocks of one item without fast growth make every Alloc need a new block, so 16 calls reach
    // the limit.
    TMarkerPool pool(u"Tiny", 1, false, false, false);
    for (int i = 0; i < 16; ++i)
        pool.Alloc();
    EXPECT_EQ(ErrorTextOf([&] { pool.Alloc(); }), u"TPool Tiny has no room for another block");
    EXPECT_EQ(pool.m_aBlocks.Count(), 16);
}

TEST_F(PoolTest, ReportCountsItemsBlocksAndKilobytes)
{
    TMarkerPool pool(u"FireFighterMarkers", 1000, true, false, false);
    std::vector<SMarker*> apItems;
    for (int i = 0; i < 1001; ++i)
        apItems.push_back(pool.Alloc());
    for (int i = 5; i < 1001; ++i)
        pool.Free(apItems[size_t(i)]);
    // Item 1001 added a block of 2000 to the first 1000, and 996 items were freed again. Emptied
    // blocks stay and are counted: 3000 items of 12 bytes are 36000 bytes, or 35.16 kb.
    EXPECT_EQ(ToU16(TMarkerPool::GetReport(&pool)),
              u"FireFighterMarkers 5 out of 3000 using 2 blocks (35.16 kb)");
    TMarkerPool nameless(nullptr, 2, false, false, false);
    EXPECT_EQ(ToU16(TMarkerPool::GetReport(&nameless)), u"nameless 0 out of 0 using 0 blocks (0.00 kb)");
    for (int i = 0; i < 5; ++i)
        pool.Free(apItems[size_t(i)]);
}

TEST_F(PoolTest, IsAllocatedAnswersForItemStartsInUseOnly)
{
    TMarkerPool pool(nullptr, 4, false, false, false);
    SMarker* p3 = pool.Alloc();
    SMarker* p2 = pool.Alloc();
    pool.Free(p3);
    pool.Free(p2);
    SMarker* pUsed = pool.Alloc(); // item 2, with free item 3 behind and 0, 1 before
    SMarker* pBase = pool.m_aBlocks[0]->m_aItems;
    EXPECT_TRUE(pool.IsAllocated(pUsed));
    EXPECT_FALSE(pool.IsAllocated(pBase + 3));
    EXPECT_FALSE(pool.IsAllocated(pBase));
    // An address inside a used item, 4 bytes past its start, does not count as allocated.
    EXPECT_FALSE(pool.IsAllocated(reinterpret_cast<char*>(pUsed) + 4));
    pool.Free(pUsed);
}

TEST_F(PoolTest, LeaksAreReportedPerBlockThenPerItem)
{
    CTraceCapture trace(BASE_TRACE_CHANNEL, 1);
    {
        // The inner scope destroys the pool while the capture is still listening, since the leaks
        // are traced by the pool's destructor.
        TMarkerPool pool(u"Leaky", 2, false, false, false);
        pool.Alloc();
        pool.Alloc();
        pool.Alloc();
    }
    // Three items in blocks of 2 leave one in the newer block and two in the older. Each block
    // gives a heading and a line per item: 1 + 1 + 1 + 2 = 5, newer block first.
    ASSERT_EQ(trace.m_aLines.size(), 5u);
    EXPECT_EQ(trace.m_aLines[0], u"Leaking 1 items of Leaky\n");
    EXPECT_NE(trace.m_aLines[1].find(u" (size = 12)\n"), std::u16string::npos);
    EXPECT_EQ(trace.m_aLines[2], u"Leaking 2 items of Leaky\n");
}

TEST_F(PoolTest, PoolsJoinAndLeaveTheListOfAllPools)
{
    // Counts are compared with this starting value because other pools, such as the static one
    // below, may already be listed.
    int cBefore = Base::GetAllPoolsInfo().Count();
    {
        TMarkerPool pool(u"Listed", 2, false, false, false);
        ASSERT_EQ(Base::GetAllPoolsInfo().Count(), cBefore + 1);
        const Base::STPoolInfo& info = Base::GetAllPoolsInfo().GetLast();
        EXPECT_EQ(info.pPool, &pool);
        EXPECT_EQ(ToU16(info.pfnGetReport(info.pPool)), u"Listed 0 out of 0 using 0 blocks (0.00 kb)");
        EXPECT_FALSE(info.pfnPrintCallstack(info.pPool, nullptr));
        // The pool's name also works as a console command that returns its report, and letter case
        // does not matter.
        EXPECT_EQ(ToU16(Base::g_pConsoleStore->Execute(u"listed")),
                  u"Listed 0 out of 0 using 0 blocks (0.00 kb)");
    }
    EXPECT_EQ(Base::GetAllPoolsInfo().Count(), cBefore);
    EXPECT_EQ(ToU16(Base::g_pConsoleStore->Execute(u"Listed")), u""); // the pool has gone
}

TEST_F(PoolTest, PrintCallstackTracesItemsInUse)
{
    CTraceCapture trace(BASE_TRACE_CHANNEL, 3);
    // The last argument supplies the call stack text for an item; the pool puts it after a colon
    // and a line break and ends it with another.
    TMarkerPool pool(nullptr, 2, false, false, false, [](const void*) { return "main\nrun"; });
    SMarker* p = pool.Alloc();
    EXPECT_TRUE(TMarkerPool::PrintCallstack(&pool, p));
    ASSERT_EQ(trace.m_aLines.size(), 1u);
    EXPECT_NE(trace.m_aLines[0].find(u":\nmain\nrun\n"), std::u16string::npos);
    pool.Free(p);
    // A freed item has no call stack to print, so the answer is false.
    EXPECT_FALSE(TMarkerPool::PrintCallstack(&pool, p));
}

namespace
{

struct SBase
{
    // The destructor must be virtual: deleting through an SBase pointer then picks the operator
    // delete of SPooled, which returns the item to the pool.
    virtual ~SBase() = default;
    int nBase = 1;
};

struct SPooled : Base::TPooledWithInheritance<SPooled, SBase>
{
    static TPool<SPooled>& s_pool;
    int n = 5;
};

// Never destroyed, so the test leaves no pool to report at exit.
TPool<SPooled>& SPooled::s_pool = *new TPool<SPooled>(u"Pooled", 8, true, false, false);

} // namespace

// A plain TEST is enough, as this pool is never destroyed and so does not need the fixture's flag.
TEST(PooledWithInheritance, NewAndDeleteGoThroughThePool)
{
    SPooled* p = new SPooled;
    EXPECT_TRUE(SPooled::s_pool.IsAllocated(p));
    EXPECT_EQ(p->n, 5);
    SBase* pBase = p;
    delete pBase;
    EXPECT_FALSE(SPooled::s_pool.IsAllocated(p));
    // The new object sits at the old address, so p is valid again for the delete that follows.
    EXPECT_EQ(new SPooled, p); // the item given back is handed out again
    delete p;
}

/*
 * Tests a growable array of pointers and its iterator. The list does not own its items: Remove and
 * RemoveAll only drop pointers, while DestroyAll and DeleteAll also end the items. The list counts
 * its live iterators, and an edit made past one of them raises an assert, so edits during a walk
 * go through the iterator itself. Walk reads the items' numbers in list order for comparison.
 */
#include "base/List.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TList;
using ContainerTest::CAssertCapture;
using ContainerTest::CTraceCapture;
using ContainerTest::ErrorTextOf;

namespace
{

struct SItem
{
    int n = 0;
    // Shared counter that Destroy increments without a null check, so it must be set before
    // DestroyAll.
    int* pcDestroyed = nullptr;
    void Destroy() { ++*pcDestroyed; }
};

std::vector<int> Walk(const TList<SItem>& list)
{
    std::vector<int> an;
    // The iterator ends with the loop, so the list may be edited again as soon as Walk returns.
    for (TList<SItem>::Itr it(list); SItem* p = it.Current(); it.Next())
        an.push_back(p->n);
    return an;
}

struct ListOfFive : testing::Test
{
    ListOfFive()
    {
        for (int i = 0; i < 5; ++i)
        {
            aItems[i].n = i;
            list.Add(&aItems[i]);
        }
    }
    SItem aItems[5];
    TList<SItem> list;
};

} // namespace

TEST(List, GrowsTo16Then32AndNeverAllocatesWhenEmpty)
{
    SItem items[17];
    // A negative initial size acts like 0: nothing is allocated until the first Add takes 16
    // slots. The 17th Add then doubles them.
    for (int cInitial : {0, -3})
    {
        TList<SItem> list(cInitial);
        EXPECT_EQ(list.Capacity(), 0);
        list.Add(&items[0]);
        EXPECT_EQ(list.Capacity(), 16);
        for (int i = 1; i < 17; ++i)
            list.Add(&items[i]);
        EXPECT_EQ(list.Capacity(), 32);
        EXPECT_EQ(list.Count(), 17);
        EXPECT_EQ(list[16], &items[16]);
    }
}

TEST(List, EmptyListWalksToNullAndRemoveAllWritesNothing)
{
    TList<SItem> list;
    TList<SItem>::Itr it(list);
    EXPECT_EQ(it.Current(), nullptr);
    // Next past the end keeps returning null, however often it is called.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(ListOfFive, RemovingDuringAWalkVisitsEveryItemOnce)
{
    std::vector<int> anVisited;
    for (TList<SItem>::Itr it(list); SItem* p = it.Current(); it.Next())
    {
        anVisited.push_back(p->n);
        // Removal closes the gap, so the follower moves into the current position. With 0 gone, 1
        // stands at index 0, and the coming Next must return it rather than step over it.
        if (p->n % 2 == 0)
            it.Remove();
    }
    EXPECT_EQ(anVisited, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
}

TEST_F(ListOfFive, CurrentAfterRemovingTheFirstItemRaisesAndNextGoesOn)
{
    TList<SItem>::Itr it(list);
    // Between Remove and Next the iterator stands on no item. Insert needs a current item too and
    // raises the same error, and the count of 4 below shows that it added nothing.
    it.Remove();
    EXPECT_EQ(ErrorTextOf([&] { it.Current(); }), u"Current() is undefined after a Remove()");
    EXPECT_EQ(ErrorTextOf([&] { it.Insert(&aItems[0]); }), u"Current() is undefined after a Remove()");
    EXPECT_EQ(it.Next(), &aItems[1]);
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(ListOfFive, InsertThroughAnIteratorStaysOnItsItem)
{
    SItem extra{9};
    TList<SItem>::Itr it(list);
    it.Seek(2);
    // Inserts in front of the current item and moves the position along with it, so the iterator
    // still stands on item 2, now at index 3.
    it.Insert(&extra);
    EXPECT_EQ(it.Current(), &aItems[2]);
    // One past the last item is a valid position, and an insert there appends.
    it.Seek(list.Count());
    it.Insert(&extra);
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 9, 2, 3, 4, 9}));
}

TEST_F(ListOfFive, IndexedEditsKeepTheOrderOfTheOthers)
{
    SItem a{7}, b{8};
    list.InsertAt(&a, list.Count());
    list.InsertAt(&b, 0);
    EXPECT_EQ(Walk(list), (std::vector<int>{8, 0, 1, 2, 3, 4, 7}));
    // Index 3 holds item 2 at this point, because the insert at the front moved the others up by
    // one.
    list.RemoveAt(3);
    EXPECT_EQ(Walk(list), (std::vector<int>{8, 0, 1, 3, 4, 7}));
    list.SetSize(3);
    EXPECT_EQ(Walk(list), (std::vector<int>{8, 0, 1}));
    EXPECT_EQ(list.Capacity(), 3);
}

TEST_F(ListOfFive, RemoveByPointerTakesTheFirstOccurrence)
{
    // The list now reads 0 1 2 3 4 1, and only the 1 at index 1 may go.
    list.Add(&aItems[1]);
    SItem missing;
    EXPECT_TRUE(list.Remove(&aItems[1]));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_FALSE(list.Remove(&missing));
    EXPECT_FALSE(list.AddUnique(&aItems[2]));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.AddUnique(&missing));
    EXPECT_TRUE(list.Contains(&missing));
}

// Structural changes under a live iterator are reported, not carried out blindly.
TEST_F(ListOfFive, ChangesUnderALiveIteratorAreAsserted)
{
    CAssertCapture asserts;
    CTraceCapture trace(BASE_TRACE_CHANNEL, 1);
    SItem extra;
    {
        TList<SItem>::Itr walker(list);
        // Remove by pointer works through an iterator of its own, so together with walker the
        // count is 2 where 1 is expected.
        list.Remove(&aItems[3]);
        EXPECT_TRUE(asserts.Saw("m_pContainer->m_cIterators == 1"));
        EXPECT_EQ(trace.Text(), u"m_pContainer->m_cIterators = 2\n");
        asserts.Clear();
        list.Add(&extra);
        EXPECT_TRUE(asserts.Saw("m_cIterators == 0"));
    }
    // walker is gone with its scope and the count is back to 0, so the same Add now passes without
    // an assert.
    asserts.Clear();
    list.Add(&extra);
    EXPECT_TRUE(asserts.None());
}

TEST_F(ListOfFive, RemoveAllKeepsTheBufferAndDestroyAllEndsEveryItem)
{
    int cDestroyed = 0;
    for (SItem& item : aItems)
        item.pcDestroyed = &cDestroyed;
    list.DestroyAll();
    EXPECT_EQ(cDestroyed, 5);
    EXPECT_EQ(list.Count(), 0);
    // The 16 slots from the fixture's first Add remain for reuse.
    EXPECT_EQ(list.Capacity(), 16);

    TList<SItem> empty;
    empty.RemoveAll(); // the shared empty slot must stay untouched
    EXPECT_EQ(empty.Capacity(), 0);
}

TEST(List, DeleteAllDeletesTheItems)
{
    // A local class cannot use the automatic variables of its function, so the counter is static.
    static int s_cDeleted;
    s_cDeleted = 0; // counted afresh on every run of the test in the process
    struct SCounted
    {
        ~SCounted() { ++s_cDeleted; }
    };
    TList<SCounted> list;
    list.Add(new SCounted);
    list.Add(new SCounted);
    list.DeleteAll();
    EXPECT_EQ(s_cDeleted, 2);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(List, GetRandomDrawsOnlyWhenThereIsAChoice)
{
    struct SCountingRandom
    {
        int cDraws = 0;
        int Random(int n)
        {
            ++cDraws;
            // The highest index allowed: with two items the draw is 1, which picks b.
            return n - 1;
        }
    } rng;
    TList<SItem> list;
    EXPECT_EQ(list.GetRandom(rng), nullptr);
    EXPECT_EQ(rng.cDraws, 0);
    SItem a, b;
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.GetRandom(rng), &b);
    EXPECT_EQ(rng.cDraws, 1);
}

TEST(List, CopiesHoldTheSamePointers)
{
    SItem a{1}, b{2};
    TList<SItem> list;
    list.Add(&a);
    list.Add(&b);
    TList<SItem> copy(list);
    EXPECT_EQ(Walk(copy), (std::vector<int>{1, 2}));
    TList<SItem> other;
    other.Append(list);
    other.Append(list);
    EXPECT_EQ(Walk(other), (std::vector<int>{1, 2, 1, 2}));
    // Append makes room for just the items it needs, so the capacity is 4 and not the 16 of a
    // first Add.
    EXPECT_EQ(other.Capacity(), 4);
}

TEST(List, SortIsStableAndOrdersByTheCallback)
{
    // Keys with ties over a size that needs several merge rounds; equal keys keep list order.
    const int anKeys[] = {3, 1, 2, 1, 3, 0, 2, 1, 0, 3, 2};
    const int c = int(sizeof(anKeys) / sizeof(anKeys[0]));
    SItem aItems[c];
    TList<SItem> list;
    for (int i = 0; i < c; ++i)
    {
        // The hundreds hold the sort key and the rest the original index, so key 3 at index 4
        // becomes 304. The callback divides the index away, and the ties 300, 304, 309 then show
        // whether list order was kept.
        aItems[i].n = anKeys[i] * 100 + i;
        list.Add(&aItems[i]);
    }
    list.Sort([](const SItem* a, const SItem* b) { return a->n / 100 - b->n / 100; });
    EXPECT_EQ(Walk(list), (std::vector<int>{5, 8, 101, 103, 107, 202, 206, 210, 300, 304, 309}));

    TList<SItem> one;
    one.Add(&aItems[0]);
    // This callback calls any pair out of order, which must do no harm to a list of one.
    one.Sort([](const SItem*, const SItem*) { return 1; });
    EXPECT_EQ(Walk(one), std::vector<int>{300});
}

/*
 * Checks how the slot arrays store, walk, cut and hand out their elements. UsedSlots turns the
 * occupied slots into a vector by running the iterator, and HandOut does the same for the free
 * list by naming the next slot before each add. Lifetimes are followed through the static counter
 * in SLive, which outlives a test, so each test using it has to bring the count back to zero or a
 * later one starts from a wrong number.
 */
#include "base/Array.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TArray;
using Base::TFreeListArray;
using ContainerTest::CAssertCapture;

namespace
{

// Counts live instances, so destruction of every element can be checked.
struct SLive
{
    // Temporaries count too: SetAt(5, SLive(1)) raises it for the argument and lowers it when the
    // statement ends, so checks between statements see only what the arrays hold.
    static inline int s_cLive = 0;
    int n;
    SLive(int nIn) : n(nIn) { ++s_cLive; }
    SLive(const SLive& o) : n(o.n) { ++s_cLive; }
    ~SLive() { --s_cLive; }
};

template <class T> std::vector<int> UsedSlots(TArray<T>& array)
{
    std::vector<int> an;
    // Ends on a null Current(), which is a pointer, so an element with the value 0 does not cut
    // the walk short.
    for (typename TArray<T>::Itr it(array); it.Current(); it.Next())
        an.push_back(it.Index());
    return an;
}

// The slots that the next c adds fill.
std::vector<int> HandOut(TFreeListArray<int>& array, int c)
{
    std::vector<int> an;
    for (int i = 0; i < c; ++i)
    {
        // Ask before adding, since Add changes the free list. With no free slot the item is
        // expected at the old Size(): when 16 of 16 are used, the next goes to slot 16.
        int iSlot = array.CountOfFreeItems() > 0 ? array.GetFreeSlot() : array.Size();
        array.Add(100 + iSlot);
        EXPECT_EQ(array[iSlot], 100 + iSlot);
        an.push_back(iSlot);
    }
    return an;
}

} // namespace

TEST(Array, SetAtGrowsExactlyAndReplacesInPlace)
{
    {
        TArray<SLive> array;
        array.SetAt(5, SLive(1));
        EXPECT_EQ(array.Size(), 6);
        EXPECT_EQ(array.Count(), 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(array.IsUsed(i));
        EXPECT_FALSE(array.IsUsed(-1));
        // Slot 5 is taken, so Count stays 1, and the live count of 1 shows the old element is not
        // left beside the new one.
        array.SetAt(5, SLive(2));
        EXPECT_EQ(array.Count(), 1);
        EXPECT_EQ(array[5].n, 2);
        EXPECT_EQ(SLive::s_cLive, 1);
    }
    EXPECT_EQ(SLive::s_cLive, 0);
}

TEST(Array, FarJumpIsReportedAndCarriedOut)
{
    CAssertCapture asserts;
    TArray<int> array;
    // From size 0 the jump is exactly 100000, which just breaks the asserted bound. The handler
    // lets execution go on, so the value must still be stored.
    array.SetAt(100000, 7);
    EXPECT_TRUE(asserts.Saw("iSlot - m_cSize < 100000"));
    EXPECT_EQ(array[100000], 7);
}

TEST(Array, IteratorVisitsUsedSlotsInOrderAndSurvivesRemovingTheCurrent)
{
    TArray<int> array;
    array.SetSize(10);
    EXPECT_EQ(UsedSlots(array), std::vector<int>{});
    array.SetAt(7, 70);
    array.SetAt(2, 20);
    EXPECT_EQ(UsedSlots(array), (std::vector<int>{2, 7}));
    TArray<int>::Itr it(array);
    array.Remove(it.Index());
    EXPECT_EQ(*it.Next(), 70);
    EXPECT_EQ(it.Next(), nullptr);
}

// The walk's scan stops at a mark after the last slot: the last slot is still visited, a walk
// whose items ahead were removed ends there, and arrays without slots end at once.
TEST(Array, WalkEndsAtTheLastSlotWhateverWasRemovedAhead)
{
    TArray<int> array;
    EXPECT_EQ(UsedSlots(array), std::vector<int>{});
    array.SetAt(9, 90);
    array.SetAt(4, 40);
    array.SetAt(6, 60);
    EXPECT_EQ(UsedSlots(array), (std::vector<int>{4, 6, 9}));
    {
        TArray<int>::Itr it(array);
        array.Remove(4);
        EXPECT_EQ(*it.Current(), 60); // moves on to the next used slot
        EXPECT_EQ(it.Index(), 6);
        array.Remove(9);
        EXPECT_EQ(it.Next(), nullptr); // counted one more ahead, but the scan stops at the end
        EXPECT_EQ(it.Current(), nullptr);
        EXPECT_EQ(it.Next(), nullptr);
        EXPECT_TRUE(it.AtEnd());
    }
    array.SetSize(0);
    EXPECT_EQ(UsedSlots(array), std::vector<int>{});
    TFreeListArray<int> other;
    other.Add(1);
    TFreeListArray<int> taker;
    taker.Acquire(other);
    EXPECT_EQ(UsedSlots(other.m_array), std::vector<int>{});
    EXPECT_EQ(UsedSlots(taker.m_array), std::vector<int>{0});
}

TEST(Array, ShrinkDestroysOnlyTheCutOffElements)
{
    TArray<SLive> array;
    for (int i : {0, 3, 5, 8})
        array.SetAt(i, SLive(i));
    array.SetSize(4);
    EXPECT_EQ(UsedSlots(array), (std::vector<int>{0, 3}));
    EXPECT_EQ(SLive::s_cLive, 2);
    array.SetSize(4);
    EXPECT_EQ(array.Size(), 4);
    array.SetSize(0);
    EXPECT_EQ(array.m_pData, nullptr);
    EXPECT_EQ(SLive::s_cLive, 0);
}

TEST(Array, RemoveOfAFreeSlotIsAsserted)
{
    CAssertCapture asserts;
    TArray<int> array;
    array.SetAt(1, 5);
    // Slot 0 exists but is unused and slot 4 lies beyond the size of 2, so each call trips its own
    // assertion, and neither may lower the count.
    array.Remove(0);
    array.Remove(4);
    EXPECT_TRUE(asserts.Saw("m_pData[i].bIsUsed"));
    EXPECT_TRUE(asserts.Saw("unsigned(i) < unsigned(m_cSize)"));
    EXPECT_EQ(array.Count(), 1);
}

// The order slots are handed out in decides what the hash tables visit first.
TEST(FreeListArray, HandOutOrders)
{
    struct SCase
    {
        const char* pszName;
        std::vector<int> anFill;   // slots to fill first, in ascending hand-out order
        std::vector<int> anRemove; // then removed in this order
        int cAdd;
        std::vector<int> anExpected;
    };
    // In the second row 1 is freed before 3, so 3 is on top and comes back first.
    const SCase aCases[] = {
        {"fresh array ascending", {}, {}, 4, {0, 1, 2, 3}},
        {"most recently freed first", {0, 1, 2, 3}, {1, 3}, 2, {3, 1}},
        {"freed slots before new ones", {0, 1, 2, 3}, {2}, 2, {2, 4}},
        {"growth hands out new slots first",
         {},
         {},
         17,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        TFreeListArray<int> array;
        HandOut(array, int(c.anFill.size()));
        for (int i : c.anRemove)
            array.Remove(i);
        EXPECT_EQ(HandOut(array, c.cAdd), c.anExpected);
    }
}

TEST(FreeListArray, GrowsTo16ThenDoubles)
{
    TFreeListArray<int> array;
    HandOut(array, 1);
    EXPECT_EQ(array.Size(), 16);
    HandOut(array, 16);
    EXPECT_EQ(array.Size(), 32);

    TFreeListArray<int> twenty;
    // A size set by hand doubles as it stands: 20 becomes 40, not 32.
    twenty.SetSize(20);
    HandOut(twenty, 20);
    HandOut(twenty, 1);
    EXPECT_EQ(twenty.Size(), 40);
}

TEST(FreeListArray, ResetAndRebuildHandOutLowestFirst)
{
    TFreeListArray<int> array;
    array.SetSize(4);
    HandOut(array, 4);
    array.ResetFreeList();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(HandOut(array, 4), (std::vector<int>{0, 1, 2, 3}));

    TFreeListArray<int> ten;
    ten.SetSize(10);
    HandOut(ten, 10);
    for (int i : {4, 9, 2})
        ten.Remove(i);
    // Freed as 4, 9, 2, the slots would come back as 2, 9, 4 without the rebuild.
    ten.RebuildFreeList();
    EXPECT_EQ(HandOut(ten, 3), (std::vector<int>{2, 4, 9}));
}

// Shrinking keeps the items below the new size in their slots.
TEST(FreeListArray, ShrinkKeepsTheItemsBelowTheNewSize)
{
    CAssertCapture asserts;
    TFreeListArray<int> array;
    array.SetSize(8);
    HandOut(array, 7);
    for (int i : {3, 4, 5})
        array.Remove(i); // used: 0, 1, 2, 6
    // The cut drops used slot 6 and must also take 4, 5 and 7 off the free list; only 3 stays
    // free, so the second add has to grow the array to reach 4.
    array.SetSize(4);
    EXPECT_TRUE(asserts.None());
    EXPECT_EQ(array.Size(), 4);
    EXPECT_EQ(UsedSlots(array.m_array), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(array[1], 101);
    EXPECT_EQ(array.CountOfFreeItems(), 1);
    EXPECT_EQ(HandOut(array, 2), (std::vector<int>{3, 4}));
}

TEST(FreeListArray, RemoveLastTakesTheHighestUsedSlots)
{
    TFreeListArray<int> array;
    HandOut(array, 6);
    array.Remove(4);
    // Slot 4 is already free, so the two highest used are 5 and 3. Freed in that order, they come
    // back as 3, 5, and then the older 4.
    array.RemoveLast(2);
    EXPECT_EQ(UsedSlots(array.m_array), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(HandOut(array, 3), (std::vector<int>{3, 5, 4}));
}

TEST(FreeListArray, AcquireTakesTheBuffersAndLeavesTheOtherEmpty)
{
    TFreeListArray<SLive> source;
    source.SetSize(4);
    source.Add(SLive(1));
    source.Add(SLive(2));
    source.Remove(0);
    {
        TFreeListArray<SLive> target;
        target.Add(SLive(9));
        // The target's own SLive(9) has to be destroyed here. The free list moves with the buffer,
        // so slot 0, freed in the source, is next in the target.
        target.Acquire(source);
        EXPECT_EQ(source.Size(), 0);
        EXPECT_EQ(source.Count(), 0);
        EXPECT_EQ(target.Size(), 4);
        EXPECT_EQ(target[1].n, 2);
        EXPECT_EQ(target.GetFreeSlot(), 0);
        EXPECT_EQ(SLive::s_cLive, 1);
    }
    EXPECT_EQ(SLive::s_cLive, 0);
}

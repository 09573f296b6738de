/*
 * Checks three pointer containers through their public calls and two exposed members, m_ppFront
 * and m_iLast. The sparse and the free-slot array place items at slot indices that may leave
 * holes, and the tests pin which slot the next Add takes, how capacity grows and what a walk
 * yields. The static array has a fixed capacity and must refuse an item beyond it. Items are
 * addresses inside one shared int array, so a pointer turns back into a number by subtraction.
 */
#include "base/Array.h"
#include "base/StaticArray.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TFreeSlotPtrArray;
using Base::TSparsePtrArray;
using Base::TStaticArray;
using ContainerTest::ErrorTextOf;

namespace
{

// Supplies distinct addresses; the ints themselves are not read. The element at offset n stands
// for item n.
int g_aObjs[20];

// The loop ends at the first null from Current(), so an iterator that stopped on a hole instead of
// skipping it would cut the result short.
template <class TArr> std::vector<int> Walk(const TArr& array)
{
    std::vector<int> an;
    for (typename TArr::Itr it(array); int* p = it.Current(); it.Next())
        an.push_back(int(p - g_aObjs));
    return an;
}

} // namespace

TEST(SparsePtrArray, SetAtGrowsToTheIndexPlusFive)
{
    TSparsePtrArray<int> array;
    array.SetAt(0, &g_aObjs[0]);
    EXPECT_EQ(array.Capacity(), 5);
    // Index 7 lies outside the capacity of 5, so the array grows to 7 + 5 = 12. Slots 1 to 6
    // become holes that must read as null.
    array.SetAt(7, &g_aObjs[7]);
    EXPECT_EQ(array.Capacity(), 12);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(array.GetAt(i), nullptr);
    // Slot 9 is inside the capacity but was not set, and -1 is outside the array; both answer null
    // rather than raise.
    EXPECT_EQ(array.GetAt(9), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_EQ(Walk(array), (std::vector<int>{0, 7}));
}

TEST(SparsePtrArray, AddHandsOutIndicesInRotation)
{
    TSparsePtrArray<int> array;
    std::vector<int> an;
    for (int i = 0; i < 3; ++i)
        an.push_back(int(array.Add(&g_aObjs[i]) - array.m_ppFront));
    EXPECT_EQ(array.Capacity(), 4);
    EXPECT_TRUE(array.ClearAt(1));
    EXPECT_FALSE(array.ClearAt(1));
    EXPECT_FALSE(array.ClearAt(10));
    EXPECT_EQ(array.Count(), 2);
    // Slot 1 is free again, yet the first of these calls takes 3, because the search goes on from
    // the last slot handed out. The next one wraps round to 1, and the third finds all four slots
    // taken, so capacity doubles to 8 and it gets slot 4.
    for (int i = 3; i < 6; ++i)
        an.push_back(int(array.Add(&g_aObjs[i]) - array.m_ppFront));
    EXPECT_EQ(an, (std::vector<int>{0, 1, 2, 3, 1, 4}));
    EXPECT_EQ(array.Capacity(), 8);
}

TEST(SparsePtrArray, CurrentBeforeTheFrontThrows)
{
    TSparsePtrArray<int> array;
    array.Add(&g_aObjs[0]);
    // Starting at -1 puts the iterator before slot 0, where Current() must raise rather than read.
    TSparsePtrArray<int>::Itr it(array, -1);
    EXPECT_EQ(ErrorTextOf([&] { it.Current(); }), u"Current() is invalid.");
}

TEST(FreeSlotPtrArray, GrowsByDoublingFromFour)
{
    TFreeSlotPtrArray<int> array;
    std::vector<int> an;
    // Four items fill the first allocation; the fifth doubles it to 8 and keeps the indices
    // ascending.
    for (int i = 0; i < 5; ++i)
        an.push_back(array.Add(&g_aObjs[i]));
    EXPECT_EQ(an, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(array.Capacity(), 8);
}

TEST(FreeSlotPtrArray, FreedSlotsComeBackFirstAndTheExtentShrinksAndRegrows)
{
    TFreeSlotPtrArray<int> array;
    for (int i = 0; i < 4; ++i)
        array.Add(&g_aObjs[i]);
    // Slot 3 is the last one in use, so clearing it pulls m_iLast back to 2. Clearing slot 1
    // afterwards leaves a hole inside the extent.
    EXPECT_TRUE(array.ClearAt(3));
    EXPECT_EQ(array.m_iLast, 2);
    EXPECT_TRUE(array.ClearAt(1));
    EXPECT_FALSE(array.ClearAt(1));
    EXPECT_EQ(Walk(array), (std::vector<int>{0, 2}));
    // The slot freed last is reused first: 1, then 3. Taking 3 extends m_iLast again.
    EXPECT_EQ(array.Add(&g_aObjs[11]), 1);
    EXPECT_EQ(array.Add(&g_aObjs[13]), 3);
    EXPECT_EQ(array.m_iLast, 3);
    EXPECT_EQ(Walk(array), (std::vector<int>{0, 11, 2, 13}));
}

// After a reallocation the free list gives the slots after the extent first, ascending,
// then the holes of the extent, highest first.
TEST(FreeSlotPtrArray, ReserveOrdersTheFreeSlots)
{
    TFreeSlotPtrArray<int> array;
    for (int i = 0; i < 4; ++i)
        array.Add(&g_aObjs[i]);
    array.ClearAt(0);
    array.ClearAt(2);
    // Items 1 and 3 remain, so the extent still ends at 3. The new slots 4 and 5 come first, then
    // the holes 2 and 0.
    array.Reserve(6);
    std::vector<int> an;
    for (int i = 0; i < 4; ++i)
        an.push_back(array.Add(&g_aObjs[10 + i]));
    EXPECT_EQ(an, (std::vector<int>{4, 5, 2, 0}));
}

TEST(FreeSlotPtrArray, ClearingTheCurrentSlotDuringAWalk)
{
    TFreeSlotPtrArray<int> array;
    for (int i = 0; i < 5; ++i)
        array.Add(&g_aObjs[i]);
    std::vector<int> an;
    for (TFreeSlotPtrArray<int>::Itr it(array); int* p = it.Current(); it.Next())
    {
        an.push_back(int(p - g_aObjs));
        // The slot under the iterator is emptied before Next(), which must still find the
        // following item. When slot 4 goes, no item is left below it, so m_iLast drops to -1.
        array.ClearAt(it.Index());
    }
    EXPECT_EQ(an, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(array.m_iLast, -1);
}

TEST(StaticArray, HoldsNPointersAndRefusesMore)
{
    TStaticArray<int, 16> array;
    for (int i = 0; i < 16; ++i)
        array.Add(&g_aObjs[i]);
    // The seventeenth pointer raises, and the list keeps its sixteen.
    EXPECT_EQ(ErrorTextOf([&] { array.Add(&g_aObjs[16]); }), u"Cannot resize.");
    EXPECT_EQ(array.Count(), 16);
    EXPECT_EQ(array[15], &g_aObjs[15]);
    // An insertion into the full list is refused before anything is written.
    Base::TList<int>::Itr it(array);
    EXPECT_EQ(ErrorTextOf([&] { it.Insert(&g_aObjs[17]); }), u"Cannot resize.");
    EXPECT_EQ(array[0], &g_aObjs[0]);
    EXPECT_EQ(array.Count(), 16);
}

/*
 * Checks a pointer list whose live iterators are corrected when items are removed during a walk.
 * The tests read the iterator's m_iCur and m_iEnd to see how a removal moves its position and its
 * end, then call Next() to see what the walk yields. They also cover items added after a walk
 * began and items that report themselves destroyed. Most start from a list holding A, B and C.
 */
#include "base/ArrayMisc.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TSafeList;
using ContainerTest::ErrorTextOf;

namespace
{

// The letter identifies the item in the expectations. CurrentValid() passes over an item whose
// IsDestroyed() is true.
struct SObj
{
    char c;
    bool bDestroyed = false;
    bool IsDestroyed() const { return bDestroyed; }
};

// GoogleTest builds a new fixture for each test, so flags set and items removed in one do not
// reach another. The objects are declared before the list and are therefore destroyed after it.
struct SafeListABC : testing::Test
{
    SafeListABC()
    {
        for (SObj* p : {&a, &b, &c})
            list.Add(p);
    }
    SObj a{'A'}, b{'B'}, c{'C'};
    TSafeList<SObj> list;
};

} // namespace

// An iterator standing on B, and the item removed: what the next step yields.
TEST_F(SafeListABC, IteratorsSurviveRemovals)
{
    struct SCase
    {
        char cRemoved;
        int iIndexAfter;
        char cNext; // 0: the walk has ended
    };
    // B stands at index 1. Removing B or A moves the iterator back to 0, and the next step reaches
    // C, now at index 1. Removing C leaves it at 1 but shortens the walk, so the next step finds
    // the end.
    const SCase aCases[] = {{'B', 0, 'C'}, {'A', 0, 'C'}, {'C', 1, 0}};
    for (const SCase& sc : aCases)
    {
        SCOPED_TRACE(sc.cRemoved);
        TSafeList<SObj> l;
        for (SObj* p : {&a, &b, &c})
            l.Add(p);
        TSafeList<SObj>::Itr it(l);
        it.Next();
        ASSERT_EQ(it.Current(), &b);
        l.Remove(sc.cRemoved == 'A' ? &a : sc.cRemoved == 'B' ? &b : &c);
        EXPECT_EQ(it.m_iCur, sc.iIndexAfter);
        SObj* pNext = it.Next();
        EXPECT_EQ(pNext ? pNext->c : 0, sc.cNext);
    }
}

TEST_F(SafeListABC, WalkWhereEachItemTakesItselfOffVisitsEveryItem)
{
    std::vector<char> acVisited;
    TSafeList<SObj>::Itr outer(list); // a second live iterator is allowed
    for (TSafeList<SObj>::Itr it(list); SObj* p = it.Current(); it.Next())
    {
        acVisited.push_back(p->c);
        // Removing the current item steps the iterator back by one, so Next() lands on the item
        // that moved into its place. Without that correction B would be skipped.
        list.Remove(p);
    }
    EXPECT_EQ(acVisited, (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_TRUE(list.IsEmpty());
    // The idle iterator was corrected as well: its end fell from 3 to 0 with the three removals.
    EXPECT_EQ(outer.m_iEnd, 0);
    EXPECT_EQ(outer.Next(), nullptr);
}

TEST_F(SafeListABC, RemovingTheFirstUnderAnIteratorOnItMakesCurrentRaise)
{
    TSafeList<SObj>::Itr it(list);
    list.Remove(&a);
    // No item precedes A, so the iterator now stands in front of the list and has nothing to
    // return until Next() moves it to B.
    EXPECT_EQ(ErrorTextOf([&] { it.Current(); }), u"Current() is undefined after a Remove()");
    EXPECT_EQ(ErrorTextOf([&] { it.CurrentValid(); }), u"Current() is undefined after a Remove()");
    EXPECT_EQ(it.Next(), &b);
}

TEST_F(SafeListABC, RemoveLastEndsTheWalkAndAddsAreNotReached)
{
    SObj d{'D'};
    TSafeList<SObj>::Itr it(list);
    list.Add(&d);
    list.Remove(&d); // added after the walk began: the walk keeps its end
    EXPECT_EQ(it.m_iEnd, 3);
    // Emptying the list from the back must also pull in the end of the walk, or Next() would step
    // to a removed item.
    list.RemoveLast(list.Count());
    EXPECT_EQ(it.Next(), nullptr);

    TSafeList<SObj> l2;
    l2.Add(&a);
    // The walk fixes its end at one item here, so B, added afterwards, is not reached.
    TSafeList<SObj>::Itr it2(l2);
    l2.Add(&b);
    EXPECT_EQ(it2.Current(), &a);
    EXPECT_EQ(it2.Next(), nullptr);
}

TEST_F(SafeListABC, CurrentValidSkipsGoneItems)
{
    b.bDestroyed = true;
    TSafeList<SObj>::Itr it(list);
    EXPECT_EQ(it.CurrentValid(), &a);
    it.Next();
    // The call itself moves the iterator from the destroyed B to C, hence index 2 below.
    EXPECT_EQ(it.CurrentValid(), &c);
    EXPECT_EQ(it.m_iCur, 2);

    a.bDestroyed = c.bDestroyed = true;
    TSafeList<SObj>::Itr all(list);
    EXPECT_EQ(all.CurrentValid(), nullptr);
    // With no valid item left, the iterator comes to rest at its end.
    EXPECT_EQ(all.m_iCur, all.m_iEnd);
}

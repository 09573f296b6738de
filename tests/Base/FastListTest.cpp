/*
 * Tests an intrusive linked list: the links and the pointer to the owning list sit in the element,
 * so an element can be in one list at a time. Elements join at the front, so a walk meets the
 * newest first. The fixture links four numbered elements, and Walk turns a list into its numbers,
 * so a test can compare the whole order after a change.
 */
#include "base/FastList.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TLinkedList;
using Base::TLinkedListNode;
using ContainerTest::ErrorTextOf;

namespace
{

struct SElem : TLinkedListNode<SElem>
{
    int n = 0;
    // Destroy writes through this without a check, so it must be set on each element before
    // DestroyAll.
    std::vector<int>* pDestroyed = nullptr;
    void Destroy() { pDestroyed->push_back(n); }
};

std::vector<int> Walk(TLinkedList<SElem>& list)
{
    std::vector<int> an;
    for (TLinkedList<SElem>::Itr it(list); SElem* p = it.Current(); p = it.Next())
        an.push_back(p->n);
    return an;
}

struct LinkedListOfFour : testing::Test
{
    LinkedListOfFour()
    {
        for (int i = 0; i < 4; ++i)
        {
            elems[i].n = i;
            list.Add(&elems[i]); // walked newest first: 3 2 1 0
        }
    }
    SElem elems[4];
    // Declared after elems and so destroyed before them, while the elements still exist.
    TLinkedList<SElem> list;
};

} // namespace

TEST(LinkedList, AddLinksAtTheFront)
{
    SElem a, b;
    TLinkedList<SElem> list;
    list.Add(&a);
    EXPECT_EQ(a.m_pNext, nullptr);
    EXPECT_EQ(a.m_pPrev, nullptr);
    EXPECT_EQ(a.m_pFastList, &list);
    list.Add(&b);
    EXPECT_EQ(list.GetFirst(), &b);
    EXPECT_EQ(a.m_pPrev, &b);
    EXPECT_EQ(b.m_pNext, &a);
}

TEST_F(LinkedListOfFour, AddOfAnElementOfAnotherListThrowsAndChangesNeither)
{
    TLinkedList<SElem> other;
    // elems[2] still belongs to list, so the throw has to come before any link is written.
    EXPECT_EQ(ErrorTextOf([&] { other.Add(&elems[2]); }),
              u"TLinkedList Add failed, see code comments for details.");
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(Walk(list), (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(LinkedListOfFour, UnlinkingElementsAnywhere)
{
    SElem loose;
    loose.Remove();    // not in a list: nothing happens
    elems[3].Remove(); // the first
    elems[1].Remove(); // a middle one
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 0}));
    EXPECT_EQ(elems[1].m_pFastList, nullptr);
    EXPECT_EQ(elems[1].m_pNext, nullptr);
    elems[0].Remove();
    elems[2].Remove();
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(LinkedListOfFour, IteratorRemoveGoesOnWithTheFollower)
{
    std::vector<int> anVisited;
    for (TLinkedList<SElem>::Itr it(list); SElem* p = it.Current(); p = it.Next())
    {
        anVisited.push_back(p->n);
        if (p->n == 3 || p->n == 1)
            it.Remove();
    }
    EXPECT_EQ(anVisited, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 0}));
}

TEST_F(LinkedListOfFour, DestroyAllUnlinksThenDestroysInListOrder)
{
    std::vector<int> anDestroyed;
    for (SElem& e : elems)
        e.pDestroyed = &anDestroyed;
    // Destroy only records a number here, so the unlinked state checked below is DestroyAll's own
    // work.
    list.DestroyAll();
    EXPECT_EQ(anDestroyed, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_TRUE(list.IsEmpty());
    for (SElem& e : elems)
        EXPECT_FALSE(e.IsLinked());
}

TEST(LinkedList, AnElementThatDiesLeavesItsList)
{
    TLinkedList<SElem> list;
    SElem a;
    list.Add(&a);
    {
        // b is the first element when its scope ends, and its destructor has to unlink it or the
        // list would point at a dead object.
        SElem b;
        list.Add(&b);
    }
    EXPECT_EQ(list.GetFirst(), &a);
    EXPECT_EQ(a.m_pPrev, nullptr);
}

/*
 * Checks a list that links nodes through their own pNext field: adding at the front, removing
 * through the list or an iterator, and refusing nodes already in use. The nodes are locals of each
 * test and the list keeps their addresses, so they are declared before it. Walk turns a list into
 * its values, front to back, so that one comparison covers both order and content.
 */
#include "base/SingleList.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::TSingleList;
using ContainerTest::CAssertCapture;
using ContainerTest::ErrorTextOf;

namespace
{

struct SNode
{
    SNode* pNext = nullptr;
    int n = 0;
};

using TNodeList = TSingleList<SNode>;

std::vector<int> Walk(TNodeList& list)
{
    std::vector<int> an;
    for (TNodeList::Itr it(list); SNode* p = it.Current(); p = it.Next())
        an.push_back(p->n);
    return an;
}

} // namespace

TEST(SingleList, AddPushesAtTheFront)
{
    SNode a{nullptr, 1}, b{nullptr, 2};
    TNodeList list;
    list.Add(&a);
    EXPECT_EQ(list.m_pFirst, &a);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(a.pNext, nullptr);
    list.Add(&b);
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 1}));
}

TEST(SingleList, AddOfALinkedNodeThrowsAndChangesNothing)
{
    SNode a{nullptr, 1}, b{nullptr, 2};
    TNodeList list, other;
    list.Add(&a);
    list.Add(&b); // b links to a
    // The refusal rests on the node's own link: b points to a, so other can tell that b is taken
    // without knowing the list that holds it.
    EXPECT_EQ(ErrorTextOf([&] { other.Add(&b); }), u"TSingleList Add failed, see code comments for details.");
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 1}));

    CAssertCapture asserts;
    SNode c{nullptr, 3};
    // A lone node has a null pNext, so the link check cannot see that c is in use; the comparison
    // with the first node has to.
    other.Add(&c);
    other.Add(&c); // the first node again: it must not end up linked to itself
    EXPECT_TRUE(asserts.Saw("p != m_pFirst"));
    EXPECT_EQ(Walk(other), (std::vector<int>{3}));
}

TEST(SingleList, IteratorRemoveStandsOnThePredecessor)
{
    SNode nodes[4];
    TNodeList list;
    for (int i = 0; i < 4; ++i)
    {
        nodes[i].n = i;
        list.Add(&nodes[i]); // 3 2 1 0
    }
    TNodeList::Itr it(list);
    it.Remove(); // the first node: the iterator stands before the front
    EXPECT_EQ(it.Current(), nullptr);
    EXPECT_EQ(it.Next(), &nodes[2]);
    // The list is now 2 1 0. Removing 1 falls back to its predecessor 2, and removing 2, which is
    // first, falls back to before the front, so Next gives 0.
    EXPECT_TRUE(it.Find(&nodes[1]));
    it.Remove();
    EXPECT_EQ(it.Current(), &nodes[2]);
    EXPECT_EQ(nodes[1].pNext, nullptr);
    it.Remove(); // twice in a row: the lost predecessor is found again
    EXPECT_EQ(it.Next(), &nodes[0]);
    EXPECT_EQ(Walk(list), (std::vector<int>{0}));
    EXPECT_EQ(list.Count(), 1);
}

TEST(SingleList, RemoveAllUnlinksEveryNode)
{
    SNode nodes[3];
    TNodeList list;
    for (SNode& node : nodes)
        list.Add(&node);
    SNode missing;
    list.Remove(&missing);
    EXPECT_EQ(list.Count(), 3);
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.m_pFirst, nullptr);
    // Null links matter because Add refuses a node that still points to another.
    for (SNode& node : nodes)
        EXPECT_EQ(node.pNext, nullptr);
}

#include "base/Heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using Base::TSimpleHeap;
using Base::TSimpleHeapMap;

namespace
{

using TMap = TSimpleHeapMap<int, float>;

std::vector<float> PopAll(TMap& heap)
{
    std::vector<float> af;
    TMap::SEntry e{};
    while (heap.Pop(&e))
        af.push_back(e.value);
    return af;
}

bool Greater(const int& a, const int& b)
{
    return a > b;
}

// The sift rules one comparison at a time, as a reference for the heap's layout: an added
// value climbs past parents it is above; a value sifting down moves below every child that is
// not below it.
struct SReferenceHeap
{
    std::vector<int> an;

    void SiftUp(size_t k)
    {
        while (k > 0 && an[k] > an[(k - 1) / 2])
        {
            std::swap(an[k], an[(k - 1) / 2]);
            k = (k - 1) / 2;
        }
    }
    void SiftDown(size_t k)
    {
        for (size_t c = 2 * k + 1; c < an.size(); c = 2 * k + 1)
        {
            if (c + 1 < an.size() && an[c + 1] > an[c])
                ++c;
            if (an[k] > an[c])
                break;
            std::swap(an[k], an[c]);
            k = c;
        }
    }
    void Add(int n)
    {
        an.push_back(n);
        SiftUp(an.size() - 1);
    }
    void RemoveAt(size_t k)
    {
        int nHeld = an.back();
        an.pop_back();
        if (k == an.size())
            return;
        an[k] = nHeld;
        size_t kBefore = k;
        SiftUp(k);
        if (an[kBefore] == nHeld)
            SiftDown(kBefore);
    }
};

} // namespace

TEST(Heap, MapPopsTheSmallestValueFirst)
{
    TMap heap(0);
    for (float f : {5.0f, 1.0f, 3.0f, 1.0f})
        heap.Add(int(f * 10), f);
    EXPECT_EQ(PopAll(heap), (std::vector<float>{1.0f, 1.0f, 3.0f, 5.0f}));
    TMap::SEntry untouched{7, 7.0f};
    EXPECT_FALSE(heap.Pop(&untouched));
    EXPECT_EQ(untouched.key, 7);
}

// Equal values keep the order the sift rules give: an added tie stays below its parent, and
// a value sifting down moves below an equal child.
TEST(Heap, TiesFollowTheSiftRules)
{
    TMap heap;
    heap.Add(1, 2.0f);
    EXPECT_FALSE(heap.Add(2, 2.0f)); // equal to its parent: stays below
    EXPECT_TRUE(heap.Add(3, 1.0f));
    heap.Add(4, 2.0f);
    std::vector<int> anKeys;
    TMap::SEntry e{};
    while (heap.Pop(&e))
        anKeys.push_back(e.key);
    EXPECT_EQ(anKeys, (std::vector<int>{3, 2, 4, 1}));
}

TEST(Heap, StorageGrowsTo16ThenDoubles)
{
    TSimpleHeap<int> fresh(0, &Greater);
    fresh.Add(1);
    EXPECT_EQ(fresh.Capacity(), 16);
    TSimpleHeap<int> heap(16, &Greater);
    for (int i = 0; i < 17; ++i)
        heap.Add(i);
    EXPECT_EQ(heap.Capacity(), 32);
    EXPECT_EQ(heap.Top(), 16);
}

TEST(Heap, RemoveAndFindKeepTheHeapOrder)
{
    TSimpleHeap<int> heap(0, &Greater);
    for (int n : {4, 9, 2, 7, 5, 8})
        heap.Add(n);
    EXPECT_EQ(heap.Find(9), 0);
    EXPECT_EQ(heap.Find(3), -1);
    EXPECT_FALSE(heap.Remove(3));
    EXPECT_EQ(heap.Count(), 6);
    EXPECT_EQ(heap[heap.Count() - 1], 2);
    EXPECT_TRUE(heap.Remove(2)); // the last entry: only shortens
    EXPECT_EQ(heap.Count(), 5);
    EXPECT_TRUE(heap.Remove(9));
    EXPECT_EQ(heap.Top(), 8);
    std::vector<int> an;
    int n = 0;
    while (heap.Pop(&n))
        an.push_back(n);
    EXPECT_EQ(an, (std::vector<int>{8, 7, 5, 4})); // 2 was the last entry
}

// Many equal values, added, popped and removed in a long mixed run: after every step the
// heap's entries lie exactly as the one-comparison-at-a-time sifts place them.
TEST(Heap, LayoutMatchesTheStepwiseSiftsWithManyTies)
{
    TSimpleHeap<int> heap(0, &Greater);
    SReferenceHeap reference;
    uint32_t nSeed = 99;
    auto next = [&nSeed](uint32_t nRange)
    {
        nSeed = nSeed * 1664525u + 1013904223u;
        return (nSeed >> 8) % nRange;
    };
    for (int iStep = 0; iStep < 20000; ++iStep)
    {
        uint32_t nAction = next(10);
        if (nAction < 5 || reference.an.empty())
        {
            int n = int(next(6));
            heap.Add(n);
            reference.Add(n);
        }
        else if (nAction < 8)
        {
            int nTop = 0;
            ASSERT_TRUE(heap.Pop(&nTop));
            EXPECT_EQ(nTop, reference.an[0]);
            reference.RemoveAt(0);
        }
        else
        {
            int n = int(next(6));
            int i = heap.Find(n);
            ASSERT_EQ(heap.Remove(n), i >= 0);
            if (i >= 0)
                reference.RemoveAt(size_t(i));
        }
        ASSERT_EQ(heap.Count(), int(reference.an.size()));
        for (int i = 0; i < heap.Count(); ++i)
            ASSERT_EQ(heap[i], reference.an[size_t(i)]) << "step " << iStep << ", entry " << i;
    }
}

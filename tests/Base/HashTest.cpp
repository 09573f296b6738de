/*
 * Tests the hash containers, in which entries live in numbered slots and are chained into buckets
 * by key. Two orders matter and are checked apart: a walk goes by slot number, while a lookup
 * among equal keys goes by position in the chain. Adding takes a slot from a stack of free ones,
 * so earlier removals decide where a new entry appears in a walk. Walk and Keys record that order,
 * and some tests also read the entries and the hash function directly.
 */
#include "base/Hash.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Base::CString;
using Base::THash;
using Base::THashList;
using Base::THashMap;
using ContainerTest::CAssertCapture;

namespace
{

using TIntMap = THashMap<int, int>;

// (value, key) pairs in walk order.
std::vector<std::pair<int, int>> Walk(TIntMap& map)
{
    std::vector<std::pair<int, int>> a;
    for (TIntMap::Itr it(map); int* p = it.Current(); it.Next())
        a.push_back({*p, *it.CurrentKey()});
    return a;
}

std::vector<int> Keys(THash<int>& hash)
{
    std::vector<int> a;
    for (THash<int>::Itr it(hash); const int* p = it.Current(); it.Next())
        a.push_back(*p);
    return a;
}

// A map object as the tables see one: hashed by its id, never by its address.
struct SMapObj
{
    int id;
    virtual ~SMapObj() = default;
    virtual int GetId() { return id; } // not const, as the game's interface may declare it
};

} // namespace

TEST(Hash, BucketCountsFollowTheDensity)
{
    // The bucket counts equal the item count divided by 0.75 and rounded up: 16 / 0.75 is 21.33,
    // which gives 22, and 200 / 0.75 is 266.67, which gives 267.
    const std::pair<int, uint32_t> aCases[] = {{0, 0},   {2, 3},     {16, 22},   {32, 43},
                                               {64, 86}, {128, 171}, {200, 267}, {4096, 5462}};
    for (auto [cItems, cBuckets] : aCases)
    {
        THash<int> hash(cItems);
        EXPECT_EQ(hash.BucketCount(), cBuckets) << cItems;
        EXPECT_EQ(hash.Capacity(), cItems);
    }
}

TEST(Hash, FirstAddBuildsSixteenEntriesInTwentyTwoBuckets)
{
    THash<int> hash;
    // Until the first Add there is no bucket array, so Find, Remove and the iterator must each
    // cope with a table of zero buckets.
    EXPECT_EQ(hash.m_pBuckets, nullptr);
    EXPECT_FALSE(hash.Find(3));
    EXPECT_FALSE(hash.Remove(3));
    THash<int>::Itr it(hash);
    EXPECT_EQ(it.Current(), nullptr);

    EXPECT_EQ(*hash.Add(3), 3);
    EXPECT_EQ(hash.Capacity(), 16);
    EXPECT_EQ(hash.BucketCount(), 22u);
    EXPECT_TRUE(hash.Find(3));
}

// Growth rebuilds the table but keeps the walk order, which need not be the order of adds.
TEST(Hash, GrowthToThirtyTwoKeepsTheWalkOrder)
{
    TIntMap map;
    for (int i = 0; i < 16; ++i)
        map.Add(i * 10, i);
    // The slot freed last is handed out first, so key 99 gets slot 9 and key 33 slot 3. The table
    // is then full again with 16 entries, and the next Add has to grow it.
    map.Remove(3);
    map.Remove(9);
    map.Add(90, 99); // slot 9
    map.Add(30, 33); // slot 3
    auto before = Walk(map);
    map.Add(160, 16);
    EXPECT_EQ(map.Capacity(), 32);
    EXPECT_EQ(map.BucketCount(), 43u);
    auto after = Walk(map);
    // The new entry takes slot 16, the lowest of the added ones, and therefore comes last in the
    // walk.
    before.push_back({160, 16});
    EXPECT_EQ(after, before);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(map.m_entries[i].iSlot, i);
}

TEST(Hash, EqualKeysMakeTwoEntriesAndTheLaterIsFoundFirst)
{
    TIntMap map;
    map.Add(1, 7);
    map.Add(2, 7);
    EXPECT_EQ(*map.Find(7), 2);
    EXPECT_EQ(Walk(map), (std::vector<std::pair<int, int>>{{1, 7}, {2, 7}}));
    int nRemoved = 0;
    // Remove takes the entry that Find would return, here the later one with value 2, and hands
    // its value out.
    EXPECT_TRUE(map.Remove(7, &nRemoved));
    EXPECT_EQ(nRemoved, 2);
    EXPECT_EQ(Walk(map), (std::vector<std::pair<int, int>>{{1, 7}}));

    // After a rebuild the entry in the higher slot stands first in its chain.
    TIntMap rebuilt;
    rebuilt.Add(1, 7); // slot 0
    rebuilt.Add(2, 8); // slot 1
    rebuilt.Add(3, 7); // slot 2
    rebuilt.Remove(8);
    rebuilt.Add(4, 7); // slot 1, added last
    EXPECT_EQ(*rebuilt.Find(7), 4);
    // The capacity is already 16, but Resize still relinks the entries in ascending slot order.
    // Slot 2 is linked last, so its value 3 now hides the value 4 in slot 1.
    rebuilt.Resize(16);
    EXPECT_EQ(*rebuilt.Find(7), 3);
}

TEST(Hash, AFreedSlotIsReusedWhereTheRemovedEntryStood)
{
    THash<int> hash;
    for (int k : {10, 11, 12, 13})
        hash.Add(k);
    hash.Remove(11);
    hash.Add(99);
    EXPECT_EQ(Keys(hash), (std::vector<int>{10, 99, 12, 13}));
    EXPECT_EQ(*hash.GetFirst(), 10);
}

TEST(Hash, ResizeDownDropsTheHighestSlots)
{
    TIntMap map;
    for (int i = 0; i < 6; ++i)
        map.Add(i, 100 + i);
    map.Remove(101);
    // Five entries remain in slots 0, 2, 3, 4 and 5. The three lowest are kept and packed into
    // slots 0 to 2, so key 102 moves from slot 2 to slot 1, and keys 104 and 105 are dropped.
    map.Resize(3);
    EXPECT_EQ(map.Capacity(), 3);
    EXPECT_EQ(map.BucketCount(), 4u);
    EXPECT_EQ(Walk(map), (std::vector<std::pair<int, int>>{{0, 100}, {2, 102}, {3, 103}}));
    EXPECT_EQ(map.m_entries[1].key, 102);
    EXPECT_EQ(*map.Find(103), 3);
    EXPECT_EQ(map.Find(104), nullptr);
}

TEST(Hash, RemovalDuringAWalkTakesExactlyTheCurrentEntry)
{
    TIntMap map;
    for (int i = 0; i < 8; ++i)
        map.Add(i, i);
    std::vector<int> anVisited;
    for (TIntMap::Itr it(map); int* p = it.Current(); it.Next())
    {
        anVisited.push_back(*p);
        // Values 0, 3 and 6 go, which leaves 5 of the 8 entries. The freed slots must not make the
        // walk skip or repeat a neighbour.
        if (*p % 3 == 0)
            it.Remove();
    }
    EXPECT_EQ(anVisited, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_NE(map.Find(4), nullptr);
}

TEST(Hash, AcquireLeavesTheSourceEmptyAndUsable)
{
    THash<int> source;
    source.Add(1);
    source.Add(2);
    THash<int> target;
    target.Add(9);
    // The target's own entry 9 is dropped rather than merged, and the source gives up its table,
    // which is why its capacity falls to 0.
    target.Acquire(source);
    EXPECT_EQ(Keys(target), (std::vector<int>{1, 2}));
    EXPECT_TRUE(target.Find(2));
    EXPECT_FALSE(target.Find(9));
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(source.Capacity(), 0);
    EXPECT_FALSE(source.Find(1));
    source.Add(5); // usable again
    EXPECT_TRUE(source.Find(5));
}

TEST(Hash, MapRemovePairAndSet)
{
    TIntMap map;
    map.Add(1, 5);
    map.Add(2, 6);
    // Both value and key have to match: key 5 exists but holds 1, so nothing is removed.
    EXPECT_FALSE(map.RemovePair(9, 5));
    EXPECT_TRUE(map.RemovePair(1, 5));
    EXPECT_EQ(map.Find(5), nullptr);

    // Set returns true when it adds a key and false when it replaces a value. Key 7 takes slot 0,
    // freed by RemovePair, and so walks ahead of key 6.
    EXPECT_TRUE(map.Set(3, 7));
    EXPECT_FALSE(map.Set(4, 6)); // replaced in place: its slot and walk position stay
    EXPECT_EQ(Walk(map), (std::vector<std::pair<int, int>>{{3, 7}, {4, 6}}));
}

TEST(Hash, RemoveAllEmptiesAndHandsOutSlotZeroFirst)
{
    THash<int> hash;
    for (int k = 0; k < 5; ++k)
        hash.Add(k);
    // The free slots are restacked with the lowest on top, so the next key lands in slot 0
    // whatever was removed before.
    hash.RemoveAll();
    EXPECT_EQ(hash.Count(), 0);
    EXPECT_FALSE(hash.Find(2));
    hash.Add(42);
    EXPECT_EQ(hash.m_entries[0].key, 42);
}

TEST(Hash, GetRandomPicksTheDrawnUsedSlot)
{
    struct SFixedRandom
    {
        int n;
        int cDraws = 0;
        // Returns the preset n whatever range is asked for, and counts the calls so that the empty
        // table can be shown to draw nothing.
        int Random(int) { return ++cDraws, n; }
    } rng{2};
    THash<int> hash;
    EXPECT_EQ(hash.GetRandom(rng), nullptr);
    EXPECT_EQ(rng.cDraws, 0);
    for (int k : {10, 11, 12, 13})
        hash.Add(k);
    hash.Remove(11);
    EXPECT_EQ(*hash.GetRandom(rng), 13); // used slots 0, 2, 3: the third is slot 3
}

TEST(Hash, MapObjectKeysHashByIdAndCopyToListKeepsSlotOrder)
{
    SMapObj a, b, c;
    a.id = 7;
    b.id = 300;
    // With the 22 buckets of a first Add, ids 7 and 29 both leave remainder 7 and share a chain,
    // while 300 leaves 14.
    c.id = 7 + 22;
    THash<SMapObj*> hash;
    for (SMapObj* p : {&a, &b, &c})
        hash.Add(p);
    SMapObj* pa = &a;
    // The hash function takes the address of a key, and the key is itself a pointer, hence the
    // pointer to a pointer.
    EXPECT_EQ(hash.m_pfnHash(&pa), 7u);
    EXPECT_TRUE(hash.Find(&c));
    hash.Remove(&a); // a and c share a bucket: only a goes
    EXPECT_TRUE(hash.Find(&c));
    Base::TList<SMapObj> list;
    hash.CopyToList(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &c);
}

TEST(Hash, StringKeysMatchByText)
{
    THashMap<int, CString> map;
    map.Add(1, CString(u"alpha"));
    map.Add(2, CString(u"beta"));
    // The key here is a new string object, so only a comparison of the text can match it.
    EXPECT_EQ(*map.Find(CString(u"beta")), 2);
    EXPECT_EQ(map.Find(CString(u"gamma")), nullptr);
}

TEST(Hash, BadDensityIsReportedAndTheTableStillWorks)
{
    // Has to exist before the table, because the density is checked in the constructor.
    CAssertCapture asserts;
    THash<int> hash(4, nullptr, 0.0f);
    EXPECT_TRUE(asserts.Saw("fResizeDensity <= 100.0f && fResizeDensity > 0"));
    hash.Add(1);
    EXPECT_TRUE(hash.Find(1));
}

TEST(HashList, EmptiesAgainAndSpreadsNeighbouringAddresses)
{
    struct SObj
    {
        int n;
    } aObjs[16];
    THashList<SObj> set;
    for (SObj& obj : aObjs)
        set.Add(&obj);
    // Each index appears once, in a scattered order, so entries leave from different places in the
    // table.
    for (int i : {5, 0, 15, 3, 8, 1, 14, 2, 9, 4, 13, 6, 12, 7, 11, 10})
        set.Remove(&aObjs[i]);
    THashList<SObj>::Itr it(set);
    EXPECT_EQ(it.Current(), nullptr);
    EXPECT_EQ(set.Count(), 0);

    set.Add(&aObjs[0]);
    SObj* p0 = &aObjs[0];
    SObj* p1 = &aObjs[1]; // 4 bytes further on
    // The key is hashed by its address. A hash that dropped too many low bits would put such close
    // neighbours in one bucket.
    EXPECT_NE(set.m_pfnHash(&p0) % set.BucketCount(), set.m_pfnHash(&p1) % set.BucketCount());
}

/*
 * Checks how CResourceStore fills, spends and loses its contents within a limited capacity, and
 * how the three-amount record SResources adds, reads and streams. The store tests share a fixture
 * that fixes the space each resource takes, so expected numbers can be worked out by hand. An
 * assertion recorder lets a test demand either silence or one particular failed condition. The
 * record tests run without the fixture, as their results do not depend on space.
 */
#include "Game/Economy/ResourceStore.h"
#include "GameBase/Balance.h"
#include "GameTestSupport.h"
#include "base/Stream.h"

#include <vector>

using namespace Game;

namespace
{

// Grunk takes 2 storage units, people 3, gas 1.
class ResourceStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order grunk, gas, people must match the indexes used in TearDown.
        m_saved = {g_balance.nSpaceUsedPerGrunk, g_balance.nSpaceUsedPerGas, g_balance.nSpaceUsedPerPeople};
        g_balance.nSpaceUsedPerGrunk = 2;
        g_balance.nSpaceUsedPerGas = 1;
        g_balance.nSpaceUsedPerPeople = 3;
    }
    void TearDown() override
    {
        // The balance is global, so values left changed here would reach later tests. This also
        // undoes the extra change made in PeopleMustTakeTheMostSpace.
        g_balance.nSpaceUsedPerGrunk = m_saved[0];
        g_balance.nSpaceUsedPerGas = m_saved[1];
        g_balance.nSpaceUsedPerPeople = m_saved[2];
    }
    // Goes through the normal adds, so amounts beyond the capacity are cut, with grunk served
    // first and people last. Callers pass amounts that fit.
    static CResourceStore Store(int capacity, int grunk, int gas, int people)
    {
        CResourceStore store;
        store.Init(capacity);
        store.AddGrunk(grunk);
        store.AddGas(gas);
        store.AddPeople(people);
        return store;
    }

    // Lives as long as the fixture object, which is new for each test, so failures from one test
    // are not counted in another.
    GameTest::CAssertRecorder m_asserts;
    std::vector<int> m_saved;
};

} // namespace

TEST_F(ResourceStoreTest, AddsTakeWhatFitsAndSpendsAreAllOrNothing)
{
    struct SCase
    {
        const char* pszName;
        void (*pfn)(CResourceStore&, int&);
        int nResult; // what the call answered (units taken, or 1/0 for a spend)
        SResources after;
        int nSpaceLeft;
    };
    // Each case starts from an empty store of 5 units. The amounts in the expected record are in
    // the order grunk, gas, people.
    const SCase aCases[] = {
        // 5 units free: 3 grunk need 6, 2 fit and 1 unit stays free, which then takes 1 gas.
        {"add grunk", [](CResourceStore& s, int& r) { r = s.AddGrunk(3); }, 2, {2, 0, 0}, 1},
        {"add grunk then gas",
         [](CResourceStore& s, int& r)
         {
             s.AddGrunk(3);
             r = s.AddGas(4);
         },
         1,
         {2, 1, 0},
         0},
        {"add to a full store",
         [](CResourceStore& s, int& r)
         {
             s.AddGas(5);
             r = s.AddPeople(1);
         },
         0,
         {0, 5, 0},
         0},
        {"negative add", [](CResourceStore& s, int& r) { r = s.AddGrunk(-4); }, 0, {0, 0, 0}, 5},
        {"add by type", [](CResourceStore& s, int& r) { r = s.Add(RES_PEOPLE, 9); }, 1, {0, 0, 1}, 2},
        {"add a record",
         [](CResourceStore& s, int& r)
         {
             // People are served before gas: 1 grunk takes 2 units, 1 person the other 3, and none
             // of the 9 gas fits.
             s.AddResources(SResources(1, 9, 1));
             r = 0;
         },
         0,
         {1, 0, 1},
         0},
        {"spend too much",
         [](CResourceStore& s, int& r)
         {
             s.AddGas(2);
             r = s.SpendGas(3);
         },
         0,
         {0, 2, 0},
         3},
        {"spend",
         [](CResourceStore& s, int& r)
         {
             s.AddGrunk(2);
             r = s.SpendGrunk(1);
         },
         1,
         {1, 0, 0},
         3},
        {"spend grunk and gas short of gas",
         [](CResourceStore& s, int& r)
         {
             s.AddGrunk(2);
             // The grunk alone could be paid, but a combined spend must leave both amounts alone
             // when either is short.
             r = s.SpendGrunkAndGas(1, 1);
         },
         0,
         {2, 0, 0},
         1},
        {"spend grunk and people",
         [](CResourceStore& s, int& r)
         {
             s.AddGrunk(1);
             s.AddPeople(1);
             // One grunk and one person fill the store exactly (2 + 3), so paying both brings all
             // 5 units back.
             r = s.SpendGrunkAndPeople(1, 1);
         },
         1,
         {0, 0, 0},
         5},
    };
    for (const SCase& c : aCases)
    {
        CResourceStore store;
        store.Init(5);
        // No case expects -1, so a lambda that forgets to set its result fails.
        int nResult = -1;
        c.pfn(store, nResult);
        EXPECT_EQ(nResult, c.nResult) << c.pszName;
        EXPECT_EQ(SResources(store.nGrunk, store.nGas, store.nPeople), c.after) << c.pszName;
        EXPECT_EQ(store.nSpaceLeft, c.nSpaceLeft) << c.pszName;
    }
    // Cut adds, a negative add and refused spends are ordinary outcomes and must not raise an
    // assertion.
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(ResourceStoreTest, RecordSpendAndSpendWhatFits)
{
    CResourceStore store = Store(100, 10, 10, 1);
    const SResources cost(5, 5, 2); // enough grunk and gas, too few people
    EXPECT_FALSE(store.Spend(cost));
    EXPECT_EQ(SResources(store.nGrunk, store.nGas, store.nPeople), SResources(10, 10, 1));
    // Each resource is paid in full or not at all: 5 grunk and 5 gas go, but the single person
    // stays because 2 were asked for.
    store.SpendWhatFits(cost);
    EXPECT_EQ(SResources(store.nGrunk, store.nGas, store.nPeople), SResources(5, 5, 1));
    EXPECT_EQ(store.nSpaceLeft, 100 - 5 * 2 - 5 - 3);
    EXPECT_TRUE(store.Spend(SResources(5, 5, 1)));
    EXPECT_TRUE(store.IsStoreEmpty());
}

TEST_F(ResourceStoreTest, TakeAllFreesTheWholeCapacity)
{
    CResourceStore store = Store(50, 4, 0, 3);
    EXPECT_EQ(store.TakeAllPeople(), 3);
    EXPECT_EQ(store.nPeople, 0);
    EXPECT_EQ(store.nGrunk, 4);
    EXPECT_EQ(store.nSpaceLeft, 50);
}

TEST_F(ResourceStoreTest, RemovingCapacity)
{
    struct SCase
    {
        int capacity, grunk, gas, people;
        int nRemove;
        bool bForce;
        SResources lost;
    };
    const SCase aCases[] = {
        {100, 3, 0, 0, 50, true, {2, 0, 0}},   // 1.5 grunk rounded up
        {100, 3, 0, 0, 50, false, {0, 0, 0}},  // capacity stays: nothing lost
        {100, 3, 4, 5, 100, false, {3, 4, 5}}, // the whole capacity: everything
        {100, 50, 0, 0, 30, true, {15, 0, 0}}, // 15 exactly, not 16
        {100, 0, 7, 0, 1, true, {0, 1, 0}},
    };
    for (const SCase& c : aCases)
    {
        CResourceStore store = Store(c.capacity, c.grunk, c.gas, c.people);
        // Preset to -1 so that RemoveCapacity has to write the record even when nothing is lost.
        SResources lost(-1, -1, -1);
        store.RemoveCapacity(c.nRemove, c.bForce, &lost);
        EXPECT_EQ(lost, c.lost) << c.nRemove << " " << c.bForce;
        // The capacity shrinks by the full amount in every case, whether or not contents are lost.
        EXPECT_EQ(store.nCapacity, c.capacity - c.nRemove);
        EXPECT_EQ(store.nGrunk, c.grunk - c.lost.nGrunk);
    }
    CResourceStore empty;
    empty.Init(0);
    // Set directly, because AddGrunk takes nothing when there is no space.
    empty.nGrunk = 6;
    SResources share;
    empty.GetShareOf(10, share);
    EXPECT_EQ(share.nGrunk, 6); // a store without capacity gives all it holds
}

TEST_F(ResourceStoreTest, StoreOverItsCapacityTakesNothingUntilSpaceReturns)
{
    CResourceStore store = Store(20, 8, 0, 0); // 16 of 20 used
    store.RemoveCapacity(10, false, nullptr);  // 10 left, 16 held
    EXPECT_EQ(store.nSpaceLeft, -6);
    // The recorder is searched by the text of the condition, so rewording that assertion or
    // renaming its fields breaks this line.
    EXPECT_TRUE(m_asserts.Saw("nSpaceLeft >= 0 && nSpaceLeft <= nCapacity"));
    // With -6 units free the add must answer 0, not a negative count.
    EXPECT_EQ(store.AddGas(3), 0);
    EXPECT_EQ(store.nGas, 0);
    EXPECT_TRUE(store.SpendGrunk(4)); // 8 units back: 2 free again
    EXPECT_EQ(store.nSpaceLeft, 2);
    EXPECT_EQ(store.AddGas(3), 2);
}

TEST_F(ResourceStoreTest, ThresholdsAndQueries)
{
    CResourceStore store = Store(100, 0, 26, 0); // 74 free
    EXPECT_TRUE(store.IsNearlyFull());
    EXPECT_FALSE(store.IsAlmostFull());
    store.AddGas(50); // 24 free
    EXPECT_TRUE(store.IsAlmostFull());
    // 24 free units at 3 per person.
    EXPECT_EQ(store.GetSpaceLeftForPeople(), 8);
    // Counts the whole capacity, not the free part: 100 units at 2 per grunk.
    EXPECT_EQ(store.GetCapacityForResource(RES_GRUNK), 50);
    store.AddPeople(8); // 0 free
    EXPECT_TRUE(store.IsFull());
    EXPECT_TRUE(store.IsFullForPeople());
    EXPECT_TRUE(store.IsFullFor(RES_GAS));
    // Has to come before the calls below, which raise assertions on purpose.
    EXPECT_TRUE(m_asserts.Failures().empty());

    // Types other than the three stored ones are reported and change nothing.
    EXPECT_EQ(store.Add(RES_ANY, 3), 0);
    EXPECT_FALSE(store.Spend(RES_UNKNOWN, 1));
    EXPECT_TRUE(store.IsFullFor(RES_TOTAL));
    EXPECT_EQ(store.GetSpaceLeftForResource(RES_TOTAL), 0);
    EXPECT_TRUE(m_asserts.Saw("0"));
}

TEST_F(ResourceStoreTest, PeopleMustTakeTheMostSpace)
{
    g_balance.nSpaceUsedPerPeople = 2; // not above grunk
    CResourceStore store = Store(10, 0, 0, 0);
    EXPECT_FALSE(store.IsFullForPeople());
    // The equal sizes are reported by exactly one assertion, and the query still answers from the
    // free space.
    EXPECT_EQ(m_asserts.Failures().size(), 1u);
}

TEST(ResourcesTest, AmountsByType)
{
    GameTest::CAssertRecorder asserts;
    SResources res(4, 5, 6);
    EXPECT_EQ(res.GetAmount(RES_GRUNK), 4);
    EXPECT_EQ(res.GetAmount(RES_GAS), 5);
    EXPECT_EQ(res.GetAmount(RES_PEOPLE), 6);
    // RES_ANY is valid for reading and gives the sum, 4 + 5 + 6.
    EXPECT_EQ(res.GetAmount(RES_ANY), 15);
    EXPECT_TRUE(asserts.Failures().empty());
    EXPECT_EQ(res.GetAmount(RES_UNKNOWN), 0);
    res.AddAmount(RES_TOTAL, 3);
    res.SetAmount(RES_UNKNOWN, 3);
    EXPECT_EQ(res, SResources(4, 5, 6));
    // One failure each from the read of RES_UNKNOWN, the add to RES_TOTAL and the set of
    // RES_UNKNOWN.
    EXPECT_EQ(asserts.Failures(), (std::vector<std::string>{"0", "0", "0"}));
    // A negative amount is allowed here and takes the people to 0. With the gas cleared next, only
    // 4 grunk remain to be added to the total.
    res.AddAmount(RES_PEOPLE, -6);
    res.SetAmount(RES_GAS, 0);
    SResources total(1, 1, 1);
    res.AddTo(total);
    EXPECT_EQ(total, SResources(5, 1, 1));
    EXPECT_FALSE(res.IsEmpty());
    EXPECT_TRUE(SResources().IsEmpty());
}

TEST(ResourcesTest, StreamFormIsPresenceBitsThenCompactAmounts)
{
    struct SCase
    {
        SResources res;
        std::vector<bool> abBits;
        std::vector<uint8_t> abBytes;
    };
    // Bits and amounts both run grunk, people, gas, unlike the field order grunk, gas, people. An
    // amount of zero has a cleared bit and no bytes.
    const SCase aCases[] = {
        {{0, 0, 7}, {false, true, false}, {7}},
        {{0, 9, 0}, {false, false, true}, {9}},
        {{300, 0, 0}, {true, false, false}, {201, 99}},
        {{1, 2, 3}, {true, true, true}, {1, 3, 2}}, // grunk, people, gas
        {{0, 0, 0}, {false, false, false}, {}},
    };
    for (const SCase& c : aCases)
    {
        Base::CDualOutBuffer out;
        c.res.Save(out);
        ASSERT_EQ(out.GetBits().GetBitCount(), 3);
        Base::CDualInBuffer in(out);
        for (bool b : c.abBits)
            EXPECT_EQ(in.GetBits().GetBit(), b);
        // Fatal on a mismatch, so the loop below cannot read past the bytes written.
        ASSERT_EQ(out.GetWrittenSize(), int(c.abBytes.size()));
        for (size_t i = 0; i < c.abBytes.size(); ++i)
            EXPECT_EQ(uint8_t(out.GetFrontConst()[i]), c.abBytes[i]);
        // A second reader is needed because the first has already consumed the presence bits.
        Base::CDualInBuffer again(out);
        EXPECT_EQ(SResources(again), c.res);
    }
}

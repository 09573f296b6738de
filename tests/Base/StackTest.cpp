/*
 * Checks the growable array TStack and the plain block TBlob: capacity, item order, destruction
 * order, refusals and loading from a stream. Capacity and count are separate throughout: SetSize,
 * SetNoResize and GetAllocSize deal with the buffer, Count with the items in it. SLogged makes
 * destruction visible, and Items and MessageOf turn contents and errors into comparable values.
 * Broken preconditions are seen through an assertion recorder, while refused resizes and bad
 * stream data arrive as CError.
 */
#include "base/Stack.h"
#include "base/Stream.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Base::CError;
using Base::TBlob;
using Base::TStack;

namespace
{

// Logs its destruction, so tests see which items die and in what order.
struct SLogged
{
    // Shared by all SLogged objects; null turns logging off. Tests point it at a local vector and
    // must reset it before that vector goes, or a later destructor would write to a dead one.
    static inline std::vector<int>* s_pLog = nullptr;
    int n;
    SLogged(int v = 0) : n(v) {}
    SLogged(const SLogged& o) : n(o.n) {}
    // Temporaries log as well, such as the argument of Add(SLogged(i)), which is why tests clear
    // the log after filling a stack.
    ~SLogged()
    {
        if (s_pLog != nullptr)
            s_pLog->push_back(n);
    }
    bool operator==(const SLogged& o) const { return n == o.n; }
};

std::vector<int> Items(const TStack<int>& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(a[i]);
    return v;
}

// Narrows each UTF-16 unit to one char, which keeps the text intact only for ASCII messages.
std::string MessageOf(const CError& e)
{
    std::string s;
    for (const char16_t* p = e.GetMessage().c_str(); *p; ++p)
        s += char(*p);
    return s;
}

} // namespace

TEST(Stack, GrowthDoublesFromEight)
{
    TStack<int> a;
    std::vector<int> capacities;
    // Growth happens on the add that finds the stack full: the 9th, 17th and 33rd adds take the
    // capacity to 16, 32 and 64.
    for (int i = 0; i < 33; ++i)
    {
        a.Add(i);
        capacities.push_back(a.GetAllocSize());
    }
    EXPECT_EQ(capacities[0], 8);
    EXPECT_EQ(capacities[7], 8);
    EXPECT_EQ(capacities[8], 16);
    EXPECT_EQ(capacities[16], 32);
    EXPECT_EQ(capacities[32], 64);

    // A given starting capacity is doubled, not rounded to the default steps: the 6th add takes 5
    // to 10 and the 11th takes 10 to 20.
    TStack<int> b(5);
    for (int i = 0; i < 6; ++i)
        b.Add(i);
    EXPECT_EQ(b.GetAllocSize(), 10);
    for (int i = 0; i < 5; ++i)
        b.Add(i);
    EXPECT_EQ(b.GetAllocSize(), 20);
}

TEST(Stack, AddOfOwnItemSurvivesGrowth)
{
    TStack<std::string> a;
    // Forty characters exceed the in-object storage of the common standard libraries, so each text
    // has its own heap block and a stale reference would not go unnoticed.
    for (int i = 0; i < 8; ++i)
        a.Add(std::string(40, char('a' + i)));
    a.Add(a[0]); // the ninth add replaces the buffer that holds the argument
    EXPECT_EQ(a.Count(), 9);
    EXPECT_EQ(a[8], std::string(40, 'a'));
    // No growth this time, as 9 items fit in 16, but the items shift up by one. Slot 8 then holds
    // the old item 7, all 'h', so the value has to be taken before the shift.
    a.InsertAt(a[8], 0);
    EXPECT_EQ(a[0], std::string(40, 'a'));
}

TEST(Stack, SetSizeKeepsAndDestroysInOrder)
{
    std::vector<int> log;
    SLogged::s_pLog = &log;
    {
        TStack<SLogged> a;
        for (int i = 0; i < 5; ++i)
            a.Add(SLogged(i));
        log.clear();
        a.SetSize(3); // destroys items 3 and 4, first removed first
        EXPECT_EQ(log, (std::vector<int>{3, 4}));
        ASSERT_EQ(a.Count(), 3);
        EXPECT_EQ(a[2].n, 2);
        log.clear();
        // A size of zero gives the buffer back as well as the items. The stack stays usable, and
        // the adds below allocate again.
        a.SetSize(0);
        EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(a.GetData(), nullptr);
        EXPECT_EQ(a.GetAllocSize(), 0);
        EXPECT_FALSE(a.IsNoResize());
        for (int i = 0; i < 3; ++i)
            a.Add(SLogged(i));
        log.clear();
    }
    // The destructor goes from the last item to the first.
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    SLogged::s_pLog = nullptr;
}

TEST(Stack, NoResizeFlag)
{
    // The argument is capacity, not count: the stack has room for 4 items and holds none.
    TStack<int> a(4);
    a.Add(1);
    a.SetNoResize(true);
    a.SetSize(4); // same capacity: allowed even with the flag
    try
    {
        a.SetSize(16);
        FAIL() << "no throw";
    }
    catch (const CError& e)
    {
        EXPECT_EQ(MessageOf(e), "Cannot resize container.");
    }
    EXPECT_EQ(a.GetAllocSize(), 4);
    EXPECT_EQ(Items(a), std::vector<int>{1});

    // Copy construction carries the no-resize flag over, while assignment brings the items only
    // and leaves the target free to grow.
    TStack<int> copy(a);
    EXPECT_TRUE(copy.IsNoResize());
    TStack<int> assigned;
    assigned = a;
    EXPECT_FALSE(assigned.IsNoResize());
    EXPECT_EQ(Items(assigned), std::vector<int>{1});
}

// Every way of adding grows a full stack the same way, so each one refuses when the stack may not
// be resized, and leaves the items and capacity as they were.
TEST(Stack, FullNoResizeStackRefusesEveryAdd)
{
    const std::vector<void (*)(TStack<int>&)> adds = {
        [](TStack<int>& a) { a.Add(9); },
        [](TStack<int>& a) { a.AddNew(); },
        [](TStack<int>& a) { a.InsertAt(9, 0); },
    };
    for (size_t i = 0; i < adds.size(); ++i)
    {
        // A new stack for each case, filled to its capacity of 2, so that whichever add is tried
        // needs a larger buffer.
        TStack<int> a(2);
        a.Add(1);
        a.Add(2);
        a.SetNoResize(true);
        try
        {
            adds[i](a);
            ADD_FAILURE() << "add " << i << ": no throw";
        }
        catch (const CError& e)
        {
            EXPECT_EQ(MessageOf(e), "Cannot resize container.") << "add " << i;
        }
        EXPECT_EQ(a.GetAllocSize(), 2) << "add " << i;
        EXPECT_EQ(Items(a), (std::vector<int>{1, 2})) << "add " << i;
    }
}

TEST(Stack, InsertAndRemoveKeepOrder)
{
    TStack<int> a;
    for (int i = 0; i < 6; ++i)
        a.Add(i);
    a.RemoveAt(2);
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 3, 4, 5}));
    // An index equal to the count is valid for inserting and means append.
    a.InsertAt(9, a.Count());
    a.InsertAt(7, 0);
    EXPECT_EQ(Items(a), (std::vector<int>{7, 0, 1, 3, 4, 5, 9}));
    // The second argument is a number of items, not an end index: from position 1 it takes out 0,
    // 1 and 3.
    a.RemoveRange(1, 3);
    EXPECT_EQ(Items(a), (std::vector<int>{7, 4, 5, 9}));
    a.RemoveRange(1, 0);
    a.RemoveLast(0);
    EXPECT_EQ(Items(a), (std::vector<int>{7, 4, 5, 9}));
    a.RemoveLast(2);
    EXPECT_EQ(Items(a), (std::vector<int>{7, 4}));
    // Seven items were the most held at once, so the first buffer of 8 was enough, and removals do
    // not shrink it.
    EXPECT_EQ(a.GetAllocSize(), 8);
}

TEST(Stack, RemoveRangeDestroysDescending)
{
    std::vector<int> log;
    SLogged::s_pLog = &log;
    TStack<SLogged> a;
    for (int i = 0; i < 5; ++i)
        a.Add(SLogged(i));
    log.clear();
    a.RemoveRange(1, 3);
    // Removal runs from the highest index down, the opposite of the order in which SetSize
    // destroys the items it cuts off.
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    log.clear();
    a.RemoveAll();
    EXPECT_EQ(log, (std::vector<int>{4, 0}));
    SLogged::s_pLog = nullptr;
}

TEST(Stack, FindLastRemoveAndAddUnique)
{
    TStack<int> a;
    for (int n : {5, 7, 8, 7})
        a.Add(n);
    EXPECT_EQ(a.FindLast(7), 3);
    EXPECT_EQ(a.FindLast(6), -1);
    // Takes out the last match, the 7 at index 3, not the one at index 1; just one item goes.
    EXPECT_TRUE(a.Remove(7));
    EXPECT_EQ(Items(a), (std::vector<int>{5, 7, 8}));
    EXPECT_FALSE(a.AddUnique(8));
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.GetAllocSize(), 8);

    TStack<int> empty;
    EXPECT_EQ(empty.FindLast(1), -1);
    EXPECT_TRUE(empty.AddUnique(1));
    EXPECT_EQ(empty.GetAllocSize(), 8);
}

TEST(Stack, IteratorStopsAtEnd)
{
    TStack<int> a;
    for (int i = 0; i < 3; ++i)
        a.Add(i * 10);
    TStack<int>::Itr it(a);
    std::vector<int> seen;
    for (int* p = it.Current(); p != nullptr; p = it.Next())
        seen.push_back(*p);
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 20}));
    // Stepping past the end is harmless and repeatable: the iterator goes on returning null.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);

    TStack<int> empty;
    TStack<int>::Itr itEmpty(empty);
    EXPECT_EQ(itEmpty.Current(), nullptr);
    EXPECT_EQ(itEmpty.Next(), nullptr);
}

TEST(Stack, AssertionTexts)
{
    CAssertRecorder recorder;
    TStack<int> a;
    a.Add(1);
    (void)a[1];
    a.RemoveAt(1);
    a.RemoveRange(0, 2);
    // A negative count fails two checks. After "cItems >= 0", 0 + -1 becomes a huge unsigned
    // number and fails the range check too, so these seven calls record eight expressions.
    a.RemoveRange(0, -1);
    a.RemoveLast(2);
    a.InsertAt(0, 5);
    TBlob<int> blob(2);
    (void)blob[2];
    EXPECT_EQ(recorder.Expressions(),
              (std::vector<std::string>{
                  "unsigned(iItem) < unsigned(m_cItems)", "unsigned(i) < unsigned(m_cItems)",
                  "unsigned(i+cItems) <= unsigned(m_cItems)", "cItems >= 0",
                  "unsigned(i+cItems) <= unsigned(m_cItems)", "cItems <= m_cItems",
                  "iIndex >= 0 && iIndex <= m_cItems", "unsigned(iItem) < unsigned(m_cSize)"}));
    EXPECT_EQ(recorder.All()[0].strFile, "src/base/Stack.h");
    // The failed calls changed nothing.
    EXPECT_EQ(Items(a), std::vector<int>{1});
}

TEST(Stack, NestedStacksRelocate)
{
    TStack<TStack<int>> a;
    for (int i = 0; i < 20; ++i)
    {
        a.AddNew();
        a.GetLast().Add(i);
    }
    // Each inner stack now holds its index plus one, so a[5] holds 6. Inserting that at the front
    // brings the count back to 20 and leaves 19 last.
    a.RemoveAt(0);
    a.InsertAt(a[5], 0);
    ASSERT_EQ(a.Count(), 20);
    EXPECT_EQ(a[0][0], 6);
    EXPECT_EQ(a[19][0], 19);
    TStack<TStack<int>> copy(a);
    // The copy owns its inner stacks, so adding to one of them must not show in the original.
    copy[0].Add(1);
    EXPECT_EQ(a[0].Count(), 1);
}

namespace
{

Base::CInBuffer StreamOf(const std::vector<uint32_t>& counts, int cExtraBytes)
{
    Base::COutBuffer out;
    for (uint32_t n : counts)
        out.PutCompressedInt(n);
    // The mask keeps each filler value within 0 to 255, because PutUChar asserts on anything
    // larger.
    for (int i = 0; i < cExtraBytes; ++i)
        out.PutUChar(unsigned(i & 0xFF));
    return Base::CInBuffer(out);
}

} // namespace

TEST(Stack, LoadLimits)
{
    struct SCase
    {
        uint32_t nStored;
        int cLimit;
        int cBytesAfter;
        bool bThrows;
        int cItems;
    };
    // Each failing row isolates one reason. 10001 ints need exactly the 40004 bytes supplied, so
    // only the limit can refuse them; 1000 ints need 4000 bytes and 3999 are there.
    const SCase cases[] = {
        {10001, 10000, 40004, true, 0},  // above the caller's limit
        {0xFFFFFFFF, 10000, 0, true, 0}, // the reserved form reads -1
        {0x80000000, 10000, 0, true, 0}, // negative as a signed count
        {1000, 10000, 3999, true, 0},    // more items than the stream holds
        {0, 10000, 0, false, 0},         {3, 10000, 12, false, 3},
    };
    for (const SCase& c : cases)
    {
        Base::CInBuffer in = StreamOf({c.nStored}, c.cBytesAfter);
        TStack<int> a;
        // An item already present shows that Load replaces the contents, and that a failed load
        // leaves the stack empty rather than as it was.
        a.Add(42);
        bool bThrew = false;
        try
        {
            a.Load(in, c.cLimit);
        }
        catch (const CError& e)
        {
            bThrew = true;
            EXPECT_EQ(MessageOf(e), "invalid data");
        }
        EXPECT_EQ(bThrew, c.bThrows) << c.nStored;
        EXPECT_EQ(a.Count(), c.cItems) << c.nStored;
        if (c.nStored == 0)
        {
            EXPECT_EQ(a.GetAllocSize(), 8); // the buffer stays
        }
    }
    Base::COutBuffer out;
    out.PutCompressedInt(2);
    out.PutInt(-5);
    out.PutInt(77);
    Base::CInBuffer in2(out);
    TStack<int> a;
    a.Load(in2, 10);
    EXPECT_EQ(Items(a), (std::vector<int>{-5, 77}));
    EXPECT_FALSE(in2.HasError());
}

TEST(Blob, SetSizeKeepsFront)
{
    TBlob<int> b(3);
    for (int i = 0; i < 3; ++i)
        b[i] = i + 1;
    b.SetSize(5);
    EXPECT_EQ(b.Size(), 5);
    EXPECT_EQ(b[2], 3);
    b.SetSize(2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    b.SetSize(0);
    EXPECT_EQ(b.GetData(), nullptr);

    TBlob<char> five(5);
    std::memcpy(five.GetData(), "abcde", 5);
    TBlob<char> copy(five);
    EXPECT_EQ(copy.Size(), 5);
    EXPECT_NE(copy.GetData(), five.GetData());
    EXPECT_EQ(std::memcmp(copy.GetData(), "abcde", 5), 0);
}

TEST(Blob, LoadOverwritesFrontOrReplaces)
{
    TBlob<int> b(4);
    for (int i = 0; i < 4; ++i)
        b[i] = 100 + i;
    Base::COutBuffer out;
    out.PutCompressedInt(2);
    out.PutInt(1);
    out.PutInt(2);
    out.PutCompressedInt(6);
    for (int i = 0; i < 6; ++i)
        out.PutInt(i);
    Base::CInBuffer in(out);
    // Two stored items fit in the blob of 4, so they overwrite the front and the size stays 4,
    // with 102 still at index 2. The 6 items of the next load do not fit, so the blob is replaced.
    b.Load(in);
    EXPECT_EQ(b.Size(), 4);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[2], 102);
    b.Load(in);
    EXPECT_EQ(b.Size(), 6);
    EXPECT_EQ(b[5], 5);

    // The first count reads as -1; the second asks for 7 ints, 28 bytes, where 8 are left. Either
    // way the blob ends up empty.
    for (uint32_t nBad : {0xFFFFFFFFu, 7u})
    {
        Base::CInBuffer bad = StreamOf({nBad}, 8);
        EXPECT_THROW(b.Load(bad), CError);
        EXPECT_EQ(b.Size(), 0);
    }
}

TEST(Stack, ErrorPathTracesAndHalts)
{
    CAssertRecorder recorder;
    TStack<int> a;
    a.SetNoResize(true);
    // The switch is static and outlasts the test, so it is turned off again right after the throw.
    // While on, a CError also reports an assertion, whose expression is "false".
    Base::CError::SetHaltOnThrow(true);
    EXPECT_THROW(a.SetSize(3), CError);
    Base::CError::SetHaltOnThrow(false);
    ASSERT_EQ(recorder.All().size(), 1u);
    EXPECT_EQ(recorder.All()[0].strExpression, "false");
    EXPECT_EQ(recorder.All()[0].strFile, "src/base/Stack.h");
}

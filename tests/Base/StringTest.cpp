/*
 * Checks the reference-counted strings CString and CAnsiString by their text and by the block
 * behind it. BlockOf reaches that block, so tests can see whether two strings share it and how
 * many hold it, while Text copies the characters out for comparison. The sharing tests follow one
 * cycle: copies raise the count, a change or reset moves one string to another block, and scope
 * ends bring the count back. The remaining tests cover hashing, formatting, conversions,
 * searching, editing and a keyed round trip.
 */
#include "base/CString.h"
#include "base/Stack.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>

using Base::CAnsiString;
using Base::CString;

namespace
{

// The pointer is borrowed and adds nothing to cRef, so counts read through it are exact. Fetch it
// again after changing the string, which may have moved to another block.
const Base::SStringData<char16_t>* BlockOf(const CString& s)
{
    // The string is one pointer to its block.
    return *reinterpret_cast<Base::SStringData<char16_t>* const*>(&s);
}

std::u16string Text(const CString& s)
{
    return std::u16string(s.c_str());
}

} // namespace

TEST(String, BlankBlockIsShared)
{
    const auto* pBlank = Base::SStringData<char16_t>::TheBlankStringData();
    // Other strings in the process may hold the blank block too, so the count is compared with
    // this starting value, not with a fixed number.
    uint16_t cRef = pBlank->cRef;
    {
        CString a;
        CString b(a);
        CString c(u"");
        CString d(static_cast<const char16_t*>(nullptr));
        EXPECT_EQ(BlockOf(b), pBlank);
        EXPECT_EQ(BlockOf(c), pBlank);
        EXPECT_EQ(BlockOf(d), pBlank);
        b = a;
    }
    EXPECT_EQ(pBlank->cRef, cRef);
    EXPECT_NE(pBlank->cRef, 1);
}

TEST(String, CopyOnWrite)
{
    CString a(u"abc");
    CString b(a);
    CString c = b;
    EXPECT_EQ(BlockOf(a), BlockOf(c));
    EXPECT_EQ(BlockOf(a)->cRef, 3);
    c += u"def";
    EXPECT_EQ(Text(a), u"abc");
    EXPECT_EQ(Text(b), u"abc");
    EXPECT_EQ(Text(c), u"abcdef");
    // Appending moved c to a block of its own, so the count of 3 drops to 2 for a and b.
    EXPECT_EQ(BlockOf(a)->cRef, 2);
    // Capacity 3 + 3 characters: the block grows to twice the sum.
    EXPECT_EQ(c.Size(), 12);
    EXPECT_EQ(c.Length(), 6);

    CString self(u"xy");
    // The source is the very block being extended, so its characters must survive until they are
    // copied, even if the block is replaced.
    self += self;
    EXPECT_EQ(Text(self), u"xyxy");
    self += self;
    EXPECT_EQ(Text(self), u"xyxyxyxy");

    c = c; // self-assignment keeps the block
    EXPECT_EQ(Text(c), u"abcdef");
}

TEST(String, SetAllocSizeZeroOnSharedString)
{
    CString a(u"shared");
    CString b(a);
    // b lets go of the shared block instead of emptying it: a keeps its text and the count falls
    // from 2 to 1.
    b.SetAllocSize(0);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(BlockOf(b), Base::SStringData<char16_t>::TheBlankStringData());
    EXPECT_EQ(Text(a), u"shared");
    EXPECT_EQ(BlockOf(a)->cRef, 1);
}

TEST(String, EqualityComparesCharactersAfterChecksums)
{
    // Two different texts with the same CRC-32.
    CString a(u"gibpxcld");
    CString b(u"wvfjhoar");
    // If the hashes differed, the inequality below would prove nothing about comparing characters,
    // so the test stops here.
    ASSERT_EQ(a.GetHash(), b.GetHash());
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == CString(u"gibpxcld"));
    EXPECT_TRUE(a == CString(a));

    CAnsiString c("ujvyxydb");
    CAnsiString d("gpnhaxna");
    ASSERT_EQ(c.GetHash(), d.GetHash());
    EXPECT_FALSE(c == d);
}

TEST(String, NarrowHashCoversItsCharacters)
{
    CAnsiString s("123456789");
    EXPECT_EQ(s.GetHash(), 0xCBF43926u);
    CString w(u"ab");
    const char16_t chars[] = u"ab";
    // Two char16_t units make 4 bytes; the terminator is not hashed.
    EXPECT_EQ(w.GetHash(), Base::MemoryCRC(chars, 4));
}

TEST(String, CountNeverWrapsPast65535)
{
    CAssertRecorder recorder;
    CString a(u"many");
    {
        Base::TStack<CString> sharers;
        // With a itself as the first holder, 65534 copies bring the count to 65535, the most 16
        // bits can hold.
        for (int i = 0; i < 65534; ++i)
            sharers.Add(a);
        EXPECT_EQ(BlockOf(a)->cRef, 65535);
        EXPECT_TRUE(recorder.All().empty());
        CString extra(a);
        CString assigned;
        assigned = a;
        // One entry comes from the copy construction and one from the assignment; each then gets
        // its own block with the same text.
        EXPECT_EQ(recorder.Expressions(),
                  (std::vector<std::string>{"m_pData->cRef != 65535", "m_pData->cRef != 65535"}));
        EXPECT_EQ(BlockOf(a)->cRef, 65535);
        EXPECT_NE(BlockOf(extra), BlockOf(a));
        EXPECT_EQ(Text(extra), u"many");
        EXPECT_EQ(Text(assigned), u"many");
    }
    EXPECT_EQ(BlockOf(a)->cRef, 1);
}

TEST(String, FormattingAndConversions)
{
    CString s(20, u"%d-%s-%S", 42, u"wide", "narrow");
    EXPECT_EQ(Text(s), u"42-wide-narrow");
    // The first argument caps the length: 5 keeps "trunc" of "truncated".
    CString cut(5, u"%s", u"truncated");
    EXPECT_EQ(Text(cut), u"trunc");
    CAnsiString n(10, "%05d", 7);
    EXPECT_STREQ(n.c_str(), "00007");
    CString empty(10, u"%s", u"");
    EXPECT_EQ(BlockOf(empty), Base::SStringData<char16_t>::TheBlankStringData());

    CString wide;
    // With true the bytes C3 A9 are read as UTF-8 and give one character; with false the single
    // byte E9 gives the same one.
    wide.SetFromAnsi("h\xC3\xA9!", true);
    EXPECT_EQ(Text(wide), u"h\u00e9!");
    wide.SetFromAnsi("h\xE9!", false);
    EXPECT_EQ(Text(wide), u"h\u00e9!");
    EXPECT_STREQ(wide.ToUTF8().c_str(), "h\xC3\xA9!");
    CString appended(u"a");
    appended += "bc";
    EXPECT_EQ(Text(appended), u"abc");
    CAnsiString narrow("x");
    narrow += 'y';
    EXPECT_STREQ(narrow.c_str(), "xy");
}

TEST(String, Members)
{
    struct SIntCase
    {
        const char16_t* psz;
        int n;
    };
    // Too large a number keeps its low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
    for (const SIntCase& c :
         {SIntCase{u"  42", 42}, SIntCase{u"-17abc", -17}, SIntCase{u"+5", 5}, SIntCase{u"0x1F", 31},
          SIntCase{u"abc", 0}, SIntCase{u"", 0}, SIntCase{u"99999999999", int(99999999999LL & 0xFFFFFFFF)}})
        EXPECT_EQ(CString(c.psz).CastToInt(), c.n) << std::string(CString(c.psz).ToUTF8().c_str());
    EXPECT_DOUBLE_EQ(CString(u"2.5e2").CastToDouble(), 250.0);
    EXPECT_FLOAT_EQ(CString(u" -0.125").CastToFloat(), -0.125f);
    EXPECT_EQ(CString(u"nan").CastToDouble(), 0.0);
    EXPECT_EQ(Text(CString::IntToStr(-2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(CString::StrToInt(u"12"), 12);

    CString s(u"  hello world \t");
    s.TrimBoth();
    EXPECT_EQ(Text(s), u"hello world");
    EXPECT_EQ(s.IndexOf(u'o'), 4);
    // The search starts at index 5, past the "o" at 4, yet the result still counts from the start
    // of the string.
    EXPECT_EQ(s.IndexOf(u'o', 5), 7);
    EXPECT_EQ(s.IndexOf(u"world"), 6);
    EXPECT_EQ(s.IndexOf(u"x"), -1);
    EXPECT_EQ(Text(s.Substring(6)), u"world");
    EXPECT_EQ(Text(s.Substring(0, 5)), u"hello");
    EXPECT_EQ(Text(s.Substring(20)), u"");
    EXPECT_EQ(s.SearchAndReplace(u"o", u"00"), 2);
    EXPECT_EQ(Text(s), u"hell00 w00rld");
    EXPECT_EQ(s.SearchAndReplace(u"q", u"z"), 0);
    s.Truncate(4);
    EXPECT_EQ(Text(s), u"hell");
    EXPECT_EQ(s.Compare(u"hell"), 0);
    EXPECT_LT(s.Compare(u"help"), 0);
    // Only four characters are compared, without regard to case, so the "O" of "HELLO" does not
    // matter.
    EXPECT_EQ(s.CompareNI(u"HELLO", 4), 0);
    EXPECT_EQ(s.CharacterSum(), 'h' + 'e' + 'l' + 'l');

    CString path(u"C:\\Games\\App/app.exe");
    EXPECT_EQ(Text(path.GetFileNamePart()), u"app.exe");
    EXPECT_EQ(Text(path.GetPathPart()), u"C:\\Games\\App/");
    EXPECT_EQ(Text(CString(u"name").GetFileNamePart()), u"name");

    CString url(u"http://a/b c");
    url.URLCanonicalize();
    EXPECT_EQ(Text(url), u"http://a/b%20c");
}

TEST(String, PrepResultRoundTrip)
{
    CAnsiString s("C:/reports/ErrorReport.zip;Grunk user;4711");
    CAnsiString prepared(s);
    prepared.PrepResult("42");
    EXPECT_FALSE(prepared == s);
    // The failed attempt runs on a copy, so prepared is still as PrepResult left it for the
    // matching key.
    CAnsiString wrongKey(prepared);
    EXPECT_FALSE(wrongKey.ShowResult("43"));
    EXPECT_TRUE(prepared.ShowResult("42"));
    EXPECT_TRUE(prepared == s);
    CAnsiString garbage("not prepared");
    EXPECT_FALSE(garbage.ShowResult("42"));
    EXPECT_STREQ(garbage.c_str(), "not prepared");
}

/*
 * Checks the byte streams: what COutBuffer writes CInBuffer must read back, including compact
 * integers, strings, text lines and the paired byte and bit buffers. Failure is mostly a state,
 * not an exception: a bad read or write puts the stream in error, and later calls then fail even
 * if they would fit. Exceptions come from unsupported calls and from loading malformed dual
 * buffers. The ring buffer tests cover text that wraps and gives up its oldest part.
 */
#include "base/Stream.h"
#include "base/Buffer.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Base::CInBuffer;
using Base::COutBuffer;

namespace
{

std::vector<uint8_t> Written(const Base::COutBufferBase& out)
{
    // Read as unsigned, so that bytes from 0x80 up compare equal to the expected values where char
    // is signed.
    const auto* p = reinterpret_cast<const uint8_t*>(out.GetFrontConst());
    return std::vector<uint8_t>(p, p + out.GetWrittenSize());
}

CInBuffer InputOf(const std::vector<uint8_t>& bytes)
{
    return CInBuffer(bytes.data(), int(bytes.size()));
}

} // namespace

TEST(Stream, CompactIntegerBytes)
{
    struct SCase
    {
        uint32_t n;
        std::vector<uint8_t> bytes;
    };
    // The cases sit on both sides of each change in length: two bytes from 201, three from 13513,
    // five from 79048. The largest value is the exception and takes a single byte.
    const SCase cases[] = {
        {0, {0x00}},
        {200, {0xC8}},
        {201, {0xC9, 0x00}},
        {13512, {0xFC, 0xFF}},
        {13513, {0xFD, 0x01, 0x00}},
        {79047, {0xFD, 0xFF, 0xFF}},
        {79048, {0xFE, 0xC8, 0x34, 0x01, 0x00}},
        {0x7FFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFE, {0xFE, 0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF}},
    };
    for (const SCase& c : cases)
    {
        COutBuffer out;
        out.PutCompressedInt(c.n);
        EXPECT_EQ(Written(out), c.bytes) << c.n;
        CInBuffer in(out);
        // The reader returns a signed int, so values from 0x80000000 up come back negative, and
        // 0xFFFFFFFF as -1; the cast restores them for comparison.
        EXPECT_EQ(uint32_t(in.GetCompressedInt()), c.n);
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(in.GetBytesLeft(), 0);
    }
}

TEST(Stream, CompactIntegerRoundTripsEveryBoundary)
{
    COutBuffer out;
    std::vector<uint32_t> values;
    // Steps of 7 up to 80000 pass through every length below the five-byte form and just into it;
    // the list that follows adds the exact edges and the largest values.
    for (uint32_t n = 0; n < 80000; n += 7)
        values.push_back(n);
    for (uint32_t n : {199u, 200u, 201u, 202u, 456u, 457u, 13511u, 13512u, 13513u, 79046u, 79047u, 79048u,
                       0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        values.push_back(n);
    for (uint32_t n : values)
        out.PutCompressedInt(n);
    CInBuffer in(out);
    // All values share one stream, so a wrong length in one would spoil those after it; ASSERT
    // stops at the first mismatch.
    for (uint32_t n : values)
        ASSERT_EQ(uint32_t(in.GetCompressedInt()), n);
    EXPECT_FALSE(in.HasError());
}

TEST(Stream, TruncatedInputSetsErrorByte)
{
    struct SCase
    {
        std::vector<uint8_t> bytes;
        int32_t nRead;
    };
    // Missing parts count as zero but the form's base remains: 13513 is written with 1 in its 16
    // bits, so the same form with none of them gives 13512.
    const SCase cases[] = {
        {{}, 0},
        {{0xC9}, 201},         // second byte missing reads as 0
        {{0xFD}, 13512},       // a truncated 253 form
        {{0xFD, 0x05}, 13512}, // half of the 16 bits: nothing is taken
        {{0xFE, 1, 2, 3}, 0},
    };
    for (const SCase& c : cases)
    {
        CInBuffer in = InputOf(c.bytes);
        EXPECT_EQ(in.GetCompressedInt(), c.nRead);
        EXPECT_TRUE(in.HasError());
        // Once set, every read fails even where bytes remain.
        EXPECT_EQ(in.GetUChar(), 0);
    }
    CInBuffer in = InputOf({1, 2, 3});
    // An int needs 4 bytes and 3 are left: the result is 0 and nothing is consumed.
    EXPECT_EQ(in.GetInt(), 0);
    EXPECT_TRUE(in.HasError());
    EXPECT_EQ(in.GetBytesLeft(), 3);
}

TEST(Stream, TypedValuesAndStrings)
{
    // Starts with 4 bytes, fewer than the values need, so the buffer has to grow between writes
    // without losing the earlier ones.
    COutBuffer out(4);
    out.PutByte(-3);
    out.PutUShort(65535);
    out.PutInt(-123456);
    out.PutFloat(1.5f);
    out.PutAnsiString(Base::CAnsiString("text"));
    // Writes the characters without a terminator, so the reader has to be told the length, here 3.
    out.PutAnsiStringChars(Base::CAnsiString("abc"));
    CInBuffer in(out);
    EXPECT_EQ(in.GetByte(), -3);
    EXPECT_EQ(in.GetUShort(), 65535);
    EXPECT_EQ(in.GetInt(), -123456);
    EXPECT_EQ(in.GetFloat(), 1.5f);
    EXPECT_STREQ(in.GetAnsiString().c_str(), "text");
    Base::CAnsiString exact = in.GetAnsiString(3);
    EXPECT_STREQ(exact.c_str(), "abc");
    EXPECT_EQ(exact.Size(), 3);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(in.GetAnsiString(1).IsEmpty());
    EXPECT_TRUE(in.HasError());

    // Without a terminator before the end of the data no partial text is returned.
    CInBuffer unterminated("abc", 3);
    EXPECT_TRUE(unterminated.GetAnsiString().IsEmpty());
}

TEST(Stream, AnsiStringCapacityDoubles)
{
    std::string text(60, 'x');
    // The 61st byte is the terminator. Size is the room allocated, 100 here, and not the length of
    // 60, because the length is not known until the terminator is found.
    CInBuffer in(text.c_str(), 61);
    Base::CAnsiString s = in.GetAnsiString();
    EXPECT_EQ(s.Length(), 60);
    EXPECT_EQ(s.Size(), 100);
}

TEST(Stream, AssertsOnValuesThatDoNotFit)
{
    CAssertRecorder recorder;
    COutBuffer out;
    // Each assertion compares the narrowed value with the argument: 256 becomes 0, 200 becomes -56
    // and 70000 becomes 4464.
    out.PutUChar(256);
    out.PutByte(200);
    out.PutUShort(70000);
    EXPECT_EQ(recorder.Expressions(), (std::vector<std::string>{"c == n", "c == n", "u == n"}));
}

TEST(Stream, BufferGrowth)
{
    COutBuffer empty(0);
    empty.PutBytes("0123456789", 10);
    // The new size is more than the write needs: 74 is 0 + 10 + 64, and 264 below is 100 + 100 +
    // 64.
    EXPECT_EQ(empty.GetBufferSize(), 74);

    COutBuffer hundred(100);
    std::vector<char> bytes(90, 'a');
    hundred.PutBytes(bytes.data(), 90);
    EXPECT_EQ(hundred.GetBufferSize(), 100);
    std::vector<char> more(20, 'b');
    hundred.PutBytes(more.data(), 20);
    EXPECT_EQ(hundred.GetBufferSize(), 264);
    EXPECT_EQ(hundred.GetWrittenSize(), 110);
    EXPECT_EQ(hundred.GetFrontConst()[89], 'a');
    EXPECT_EQ(hundred.GetFrontConst()[90], 'b');
}

// Room that is there is granted at once, but not to a stream in error nor for a negative count,
// which puts the stream in error; a fixed ring that cannot hold a write stays in error after it.
TEST(Stream, EnsureSpaceRefusesInErrorEvenWithRoom)
{
    COutBuffer out(16);
    EXPECT_TRUE(out.EnsureSpace(16));
    EXPECT_EQ(out.GetBufferSize(), 16);
    EXPECT_FALSE(out.EnsureSpace(-1));
    EXPECT_TRUE(out.HasError());
    EXPECT_FALSE(out.EnsureSpace(0));
    EXPECT_FALSE(out.PutBytes("ab", 2));
    EXPECT_EQ(out.GetWrittenSize(), 0);

    Base::CRecycleBuffer fixed(8, false);
    EXPECT_FALSE(fixed.PutBytes("0123456789", 10));
    // Two bytes would fit in the ring of 8, so this refusal comes from the error that the first
    // write left behind.
    EXPECT_FALSE(fixed.PutBytes("ab", 2));
    int cb = 0;
    fixed.GetNewerPart(&cb);
    EXPECT_EQ(cb, 0);
}

TEST(Stream, BackUpAndReset)
{
    CAssertRecorder recorder;
    COutBuffer out;
    out.PutInt(1);
    // Only 4 bytes were written, so backing up 5 is asserted and refused as a whole, not cut down
    // to 4.
    EXPECT_FALSE(out.BackUp(5));
    EXPECT_EQ(out.GetWrittenSize(), 4);
    EXPECT_EQ(recorder.Expressions(), std::vector<std::string>{"0"});
    EXPECT_TRUE(out.BackUp(4));
    EXPECT_EQ(out.GetWrittenSize(), 0);

    // Counts 10 bytes as already written and makes room for 100 more after them, hence at least
    // 110.
    out.Reset(10, 100);
    EXPECT_EQ(out.GetWrittenSize(), 10);
    EXPECT_GE(out.GetBufferSize(), 110);

    COutBuffer copy;
    copy = out;
    EXPECT_EQ(copy.GetWrittenSize(), 10);
    EXPECT_EQ(copy.GetBufferSize(), out.GetBufferSize());
}

TEST(Stream, PutStreamMovesBytes)
{
    CInBuffer in("abcdef", 6);
    COutBuffer out;
    EXPECT_TRUE(out.PutStream(in, 4));
    EXPECT_EQ(in.GetBytesLeft(), 2);
    // Only 2 bytes are left, so a request for 3 moves none of them: the output keeps "abcd" and
    // the input goes into error.
    EXPECT_FALSE(out.PutStream(in, 3));
    EXPECT_TRUE(in.HasError());
    EXPECT_EQ(Written(out), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

TEST(Stream, InBufferFrontThrows)
{
    CInBuffer in("x", 1);
    EXPECT_THROW(in.GetFront(), Base::CError);
    EXPECT_TRUE(in.GetStreamName().IsEmpty());
}

TEST(Stream, TextLines)
{
    // The 15 bytes include the closing zero. Both kinds of line break are accepted, two breaks in
    // a row give an empty line, and the last line needs no break.
    CInBuffer in("one\r\ntwo\n\nlast", 15);
    Base::CString line;
    std::vector<std::u16string> lines;
    while (in.GetAnsiStringAsTextLine(line, true))
        lines.push_back(line.c_str());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"two", u"", u"last"}));

    const char16_t wide[] = u"a\r\nbc";
    // The length is in bytes: five characters of two bytes each, without the terminator.
    CInBuffer inWide(wide, 10);
    lines.clear();
    while (inWide.GetWideStrAsUnicodeTextLine(line))
        lines.push_back(line.c_str());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"bc"}));
}

TEST(Stream, DualBuffersCarryBytesAndBits)
{
    Base::CDualOutBuffer out;
    out.PutInt(99);
    out.GetBits().PutBits(5, 3);
    out.GetBits().PutBit(true);
    Base::CDualInBuffer direct(out);
    EXPECT_EQ(direct.GetInt(), 99);
    EXPECT_EQ(direct.GetBits().GetBits(3), 5u);

    COutBuffer saved;
    out.Save(saved);
    CInBuffer savedIn(saved);
    Base::CDualInBuffer loaded;
    loaded.Load(savedIn);
    EXPECT_EQ(loaded.GetInt(), 99);
    EXPECT_EQ(loaded.GetBits().GetBits(3), 5u);
    EXPECT_TRUE(loaded.GetBits().GetBit());
    EXPECT_FALSE(savedIn.HasError());

    // Copying takes over the bytes only; the bit part of the copy starts empty.
    Base::CDualOutBuffer copy(out);
    EXPECT_EQ(copy.GetWrittenSize(), 4);
    EXPECT_EQ(copy.GetBits().GetBitCount(), 0);

    // As compact counts, the first input reads -1 and the second announces 16 bytes with only two
    // behind it.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0x10, 1, 2}})
    {
        CInBuffer badIn = InputOf(bad);
        Base::CDualInBuffer target;
        EXPECT_THROW(target.Load(badIn), Base::CError);
        EXPECT_EQ(target.GetBytesLeft(), 0);
    }
}

TEST(RecycleBuffer, WrapKeepsNewestText)
{
    Base::CRecycleBuffer ring(16);
    ring.PutBytes("ABCDEFGHIJKLMNOP", 16);
    // The ring is full, so QRST overwrites ABCD. The older part, E to P, followed by the newer
    // part gives the text in order.
    ring.PutBytes("QRST", 4);
    int cbOld = 0, cbNew = 0;
    const char* pOld = ring.GetOlderPart(&cbOld);
    const char* pNew = ring.GetNewerPart(&cbNew);
    EXPECT_EQ(std::string(pOld, size_t(cbOld)) + std::string(pNew, size_t(cbNew)), "EFGHIJKLMNOPQRST");
    EXPECT_EQ(ring.GetLength(), 16);
    EXPECT_FALSE(ring.HasError());

    // The next write past the wrap end gives the rest of the older text up.
    ring.PutBytes("0123456789AB", 12);
    pOld = ring.GetOlderPart(&cbOld);
    pNew = ring.GetNewerPart(&cbNew);
    EXPECT_EQ(std::string(pOld, size_t(cbOld)) + std::string(pNew, size_t(cbNew)), "QRST0123456789AB");
}

TEST(RecycleBuffer, OversizedWrite)
{
    Base::CRecycleBuffer fixed(8, false);
    EXPECT_FALSE(fixed.PutBytes("0123456789", 10));
    EXPECT_TRUE(fixed.HasError());

    Base::CRecycleBuffer growing(8, true);
    // The second argument allows growth: 3 + 10 bytes exceed 8, so the block grows to 82 instead
    // of the write being refused.
    growing.PutBytes("abc", 3);
    EXPECT_TRUE(growing.PutBytes("0123456789", 10));
    EXPECT_EQ(growing.GetBlock().Size(), 8 + 10 + 64);
    int cb = 0;
    const char* p = growing.GetNewerPart(&cb);
    // The grown block then wraps: text shorter than the write is given up.
    EXPECT_EQ(std::string(p, size_t(cb)), "0123456789");
    EXPECT_THROW(growing.BackUp(1), Base::CError);
}

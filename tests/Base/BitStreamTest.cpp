/*
 * Checks the bit stream's packing, its read position and its two saved forms. Most tests put bits
 * into a stream and read them back, either directly or through COutBuffer and CInBuffer; the
 * packing test instead compares the raw bytes, which pins down the stored format itself. Writing
 * appends at the end while reading keeps a position of its own, so a stream can be read as soon as
 * it is filled, and ResetRead goes back to the first bit.
 */
#include "outside/Base/BitStream.h"

#include "base/Stream.h"

#include <gtest/gtest.h>

#include <vector>

using Base::CBitStream;

namespace
{

std::vector<uint8_t> Written(const Base::COutBuffer& out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(out.GetData());
    return std::vector<uint8_t>(p, p + out.GetWrittenSize());
}

} // namespace

// The packing is part of saves and of the wire: least significant bit first, bytes in order.
TEST(BitStream, PacksLeastSignificantBitFirst)
{
    CBitStream bits;
    bits.PutBit(true);       // bit 0
    bits.PutBits(0x5, 3);    // bits 1..3: 1, 0, 1
    bits.PutBits(0x3FF, 10); // bits 4..13
    bits.PutBit(false);
    // A width of 0 adds nothing, whatever the value, so the count stays at 15.
    bits.PutBits(0xFFFFFFFF, 0);
    ASSERT_EQ(bits.GetBitCount(), 15);
    ASSERT_EQ(bits.GetByteCount(), 2);
    // From the low end: 1, then 1, 0, 1, then four of the ten ones give 1111 1011, or 0xFB. The
    // other six ones make 0x3F.
    EXPECT_EQ(bits.GetData()[0], 0xFB);
    EXPECT_EQ(bits.GetData()[1], 0x3F);

    Base::COutBuffer out;
    bits.SaveWithoutCount(out);
    EXPECT_EQ(Written(out), std::vector<uint8_t>({0xFB, 0x3F}));
    Base::COutBuffer counted;
    bits.Save(counted);
    EXPECT_EQ(Written(counted), std::vector<uint8_t>({15, 0xFB, 0x3F}));
}

TEST(BitStream, ReadsBackWhatWasWrittenAcrossBytes)
{
    struct SField
    {
        uint32_t nValue;
        int cBits;
    } aFields[] = {{1, 1},           {0, 1},  {6, 3},  {0x1234, 13},
                   {0xDEADBEEF, 32}, {0, 32}, {77, 7}, {0xFFFFFFFF, 32}};
    CBitStream bits;
    for (const SField& f : aFields)
        bits.PutBits(f.nValue, f.cBits);
    for (const SField& f : aFields)
        EXPECT_EQ(bits.GetBits(f.cBits), f.nValue) << f.cBits;
    EXPECT_FALSE(bits.IsOverRead());
    EXPECT_EQ(bits.GetBitsLeft(), 0);

    bits.ResetRead();
    // The first three fields take 1 + 1 + 3 = 5 bits, so the next read starts at the 13-bit one.
    bits.SkipBits(5);
    EXPECT_EQ(bits.GetBits(13), 0x1234u);

    // Copies carry bits and read position.
    CBitStream copy(bits);
    EXPECT_TRUE(copy == bits);
    EXPECT_EQ(copy.GetBits(32), 0xDEADBEEFu);
}

TEST(BitStream, OverReadGivesZeroAndSticks)
{
    CBitStream bits;
    bits.PutBits(0x7, 3);
    // Three bits are there and four are asked for: the result is 0, not the three ones at hand.
    EXPECT_EQ(bits.GetBits(4), 0u);
    EXPECT_TRUE(bits.IsOverRead());
    EXPECT_FALSE(bits.GetBit());
    bits.ResetRead();
    EXPECT_FALSE(bits.IsOverRead());
    bits.SkipBits(4);
    EXPECT_TRUE(bits.IsOverRead());

    bits.Clear();
    EXPECT_EQ(bits.GetBitCount(), 0);
    bits.PutBit(false);
    EXPECT_EQ(bits.GetData()[0], 0); // cleared bytes do not leak old bits
}

TEST(BitStream, SaveAndLoadRoundTrip)
{
    CBitStream bits;
    for (int i = 0; i < 53; ++i)
        bits.PutBit(i % 3 == 0);

    Base::COutBuffer out;
    bits.Save(out);
    bits.SaveWithoutCount(out);
    // This marker reads back right only if both loads took exactly their own bytes: 53 bits fill 7
    // bytes, the last one partly.
    out.PutUChar(0xAB);

    Base::CInBuffer in(out);
    CBitStream counted, bare;
    EXPECT_TRUE(counted.Load(in));
    EXPECT_TRUE(bare.LoadWithoutCount(in, 53));
    EXPECT_EQ(in.GetUChar(), 0xAB);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(counted == bits);
    EXPECT_TRUE(bare == bits);
    for (int i = 0; i < 53; ++i)
        ASSERT_EQ(bare.GetBit(), i % 3 == 0);
}

TEST(BitStream, LoadRefusesCountsBeyondTheData)
{
    struct SCase
    {
        std::vector<uint8_t> bytes;
        const char* pszWhat;
    } aCases[] = {
        {{}, "no count"},
        {{17, 0xFF, 0xFF}, "17 bits need three bytes"},
        {{255}, "the reserved count -1"},
        {{254, 0xFF, 0xFF, 0xFF, 0x7F}, "a huge count"},
        {{254, 0x00, 0x00, 0x00, 0x80}, "a negative count"},
    };
    for (const SCase& c : aCases)
    {
        CBitStream bits;
        // Old bits go in first, so a count of 0 afterwards shows that a failed load empties the
        // stream.
        bits.PutBits(5, 3);
        Base::CInBuffer in(c.bytes.data(), int(c.bytes.size()));
        EXPECT_FALSE(bits.Load(in)) << c.pszWhat;
        EXPECT_TRUE(in.HasError()) << c.pszWhat;
        EXPECT_EQ(bits.GetBitCount(), 0) << c.pszWhat;
    }

    // Padding bits of a loaded last byte read as 0.
    const uint8_t abPadded[] = {3, 0xFF};
    Base::CInBuffer in(abPadded, 2);
    CBitStream bits;
    ASSERT_TRUE(bits.Load(in));
    EXPECT_EQ(bits.GetData()[0], 0x07);
    CBitStream negative;
    Base::CInBuffer empty(abPadded, 0);
    EXPECT_FALSE(negative.LoadWithoutCount(empty, -1));
}

/*
 * Checks MemoryCRC against fixed results for known texts, and MemoryCRC_Continue by requiring that
 * a checksum carried on from any split point equals the one over the whole buffer.
 */
#include "outside/Base/Crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Crc, KnownVectors)
{
    struct SCase
    {
        std::string text;
        uint32_t nCrc;
    };
    const SCase cases[] = {
        {"", 0x00000000},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
        {"a", 0xE8B7BE43},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Base::MemoryCRC(c.text.data(), int(c.text.size())), c.nCrc) << c.text;
}

TEST(Crc, ContinueEqualsWholeAtEverySplit)
{
    std::vector<unsigned char> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 37 + 11);
    uint32_t nWhole = Base::MemoryCRC(data.data(), int(data.size()));
    // Both ends are included: split 0 continues from the checksum of nothing, split 100 continues
    // with zero bytes.
    for (int cSplit = 0; cSplit <= int(data.size()); ++cSplit)
    {
        uint32_t nFirst = Base::MemoryCRC(data.data(), cSplit);
        EXPECT_EQ(Base::MemoryCRC_Continue(nFirst, data.data() + cSplit, int(data.size()) - cSplit), nWhole)
            << cSplit;
    }
}

/*
 * Tests the allocator for large zero-filled blocks. Each block is checked for alignment and zero
 * bytes, overwritten, and given back together with its size, which the caller has to remember.
 * Blocks of at least 2 MiB must also start on a 2 MiB boundary.
 */
#include "outside/Base/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

constexpr size_t c_cbHugePage = size_t(2) << 20;

// Sizes below, at and off the huge page size, as map-sized arrays of tile records come out.
TEST(LargeArray, EveryByteIsZeroWritableAndTheBlockStartsOnAPage)
{
    // The last size is 16 MiB, exactly eight huge pages.
    const size_t acb[] = {1, 4096, c_cbHugePage - 1, c_cbHugePage, c_cbHugePage + 1, 256 * 256 * 256};
    for (const size_t cb : acb)
    {
        SCOPED_TRACE(cb);
        auto* pb = static_cast<unsigned char*>(Base::AllocLargeZeroed(cb));
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % 4096, 0u);
        if (cb >= c_cbHugePage)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % c_cbHugePage, 0u) << "huge pages need an aligned start";
        }
        size_t cNonZero = 0;
        for (size_t i = 0; i < cb; ++i)
            cNonZero += pb[i] != 0;
        EXPECT_EQ(cNonZero, 0u);
        // Writing the whole block shows that it is backed up to its last byte, also when the size
        // is no multiple of a page.
        std::memset(pb, 0xA5, cb);
        EXPECT_EQ(pb[0], 0xA5);
        EXPECT_EQ(pb[cb - 1], 0xA5);
        Base::FreeLargeZeroed(pb, cb);
    }
}

TEST(LargeArray, EmptyAndImpossibleRequestsGiveNullAndNullIsFreed)
{
    EXPECT_EQ(Base::AllocLargeZeroed(0), nullptr);
    EXPECT_EQ(Base::AllocLargeZeroed(~size_t(0)), nullptr);
    EXPECT_EQ(Base::AllocLargeZeroed(~size_t(0) - c_cbHugePage), nullptr) << "a size that rounds past the top";
    Base::FreeLargeZeroed(nullptr, 0);
    Base::FreeLargeZeroed(nullptr, c_cbHugePage);
}

// Blocks handed back are unmapped whole: a new block of the same size is again all zero.
TEST(LargeArray, AFreedBlockLeavesNothingInTheNextOne)
{
    const size_t cb = 3 * c_cbHugePage + 12345;
    for (int i = 0; i < 3; ++i)
    {
        auto* pb = static_cast<unsigned char*>(Base::AllocLargeZeroed(cb));
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pb[0], 0);
        EXPECT_EQ(pb[cb / 2], 0);
        EXPECT_EQ(pb[cb - 1], 0);
        // Leaves the block dirty, so old contents would show if the next round got the same memory
        // without clearing.
        std::memset(pb, 0xFF, cb);
        Base::FreeLargeZeroed(pb, cb);
    }
}

} // namespace

#include "outside/Base/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

constexpr uintptr_t c_cbHuge = uintptr_t(2) << 20;

// The flags line ("VmFlags: rd wr ...") of the mapping in /proc/self/smaps that holds p, with its
// first line (range, permissions, name) in front; empty when no mapping holds it.
std::string MappingOf(const void* p)
{
    const auto n = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string strLine;
    std::string strHeader;
    bool bHolds = false;
    while (std::getline(smaps, strLine))
    {
        uintptr_t nStart = 0;
        uintptr_t nEnd = 0;
        char chDash = 0;
        std::istringstream range(strLine);
        if (range >> std::hex >> nStart >> chDash >> nEnd && chDash == '-')
        {
            bHolds = n >= nStart && n < nEnd;
            strHeader = strLine;
        }
        else if (bHolds && strLine.rfind("VmFlags:", 0) == 0)
            return strHeader + "\n" + strLine;
    }
    return {};
}

TEST(MemoryTest, HugePagesOffOnlyWhenNeverIsSelected)
{
    const struct
    {
        const char* pszEnabled;
        bool bOff;
    } acCases[] = {
        {"always [madvise] never\n", false}, {"[always] madvise never\n", false},
        {"always madvise [never]\n", true},  {"", true},
        {"no such setting\n", true},
    };
    for (const auto& c : acCases)
        EXPECT_EQ(Base::AreHugePagesOff(c.pszEnabled), c.bOff) << c.pszEnabled;
}

TEST(MemoryTest, HugePiecesAreTheWholeAlignedPiecesOfARange)
{
    const struct
    {
        uintptr_t nStart;
        uintptr_t nEnd;
        uintptr_t nFirst;
        uintptr_t nLast;
    } acCases[] = {
        {4 * c_cbHuge, 8 * c_cbHuge, 4 * c_cbHuge, 8 * c_cbHuge},            // aligned both ends
        {4 * c_cbHuge + 4096, 8 * c_cbHuge - 1, 5 * c_cbHuge, 7 * c_cbHuge}, // both ends cut
        {4 * c_cbHuge + 1, 5 * c_cbHuge + 5, 5 * c_cbHuge, 5 * c_cbHuge},    // no whole piece
        {4 * c_cbHuge, 4 * c_cbHuge, 4 * c_cbHuge, 4 * c_cbHuge},            // empty
    };
    for (const auto& c : acCases)
    {
        const Base::SAddressRange range = Base::HugePiecesWithin(c.nStart, c.nEnd);
        EXPECT_EQ(range.nStart, c.nFirst) << std::hex << c.nStart << "-" << c.nEnd;
        EXPECT_EQ(range.nEnd, c.nLast) << std::hex << c.nStart << "-" << c.nEnd;
    }
}

// A large block after the placement comes from the heap, inside the part advised for huge pages,
// and a second placement changes nothing.
TEST(MemoryTest, LargeBlocksLieInTheAdvisedHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitiser's allocator owns the memory";
#endif
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string strEnabled;
    if (!std::getline(enabled, strEnabled) || Base::AreHugePagesOff(strEnabled))
        GTEST_SKIP() << "huge pages are off on this system";
    Base::PlaceHeapInHugePages();
    Base::PlaceHeapInHugePages();
    constexpr size_t c_cb = size_t(8) << 20;
    auto* pb = static_cast<unsigned char*>(AllocPrivate(c_cb));
    ASSERT_NE(pb, nullptr);
    std::memset(pb, 0x5A, c_cb);
    const std::string strMapping = MappingOf(pb + c_cb / 2);
    EXPECT_NE(strMapping.find("[heap]"), std::string::npos) << strMapping;
    EXPECT_NE(strMapping.find(" hg"), std::string::npos) << strMapping;
    EXPECT_EQ(pb[0], 0x5A);
    EXPECT_EQ(pb[c_cb - 1], 0x5A);
    FreePrivate(pb);
}

} // namespace

#include "outside/Base/Memory.h"

#include "outside/Base/BedroxSink.h"
#include "outside/Base/Trace.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Requests above this are refused at once: no container of the game needs a terabyte, and a
// size computed from a negative count must not reach the system allocator.
constexpr size_t c_cbLargestRequest = size_t(1) << 40;

// The pool blocks, kept in a singly linked list of headers placed before each block.
struct SPoolBlock
{
    SPoolBlock* pNext;
    size_t cb;
    uint32_t nGuard;
};
constexpr uint32_t c_nPoolGuard = 0x504F4F4C;

SPoolBlock* s_pPoolBlocks = nullptr;

constexpr uintptr_t c_cbHugePage = uintptr_t(2) << 20;
// The heap advised for huge pages: more than twice what a four-player game on a 256 map holds
// (about 50 MB). Only the pages the game touches take memory; the heap grows past the reserve in
// ordinary pages.
constexpr size_t c_cbHugeReserve = size_t(128) << 20;
// The largest block glibc lets come from the heap on a 64-bit system.
constexpr int c_cbLargestHeapBlock = 32 << 20;
// A block larger than any room left at the heap's top at start-up: the heap grows by it and the
// top pad, the reserve.
constexpr size_t c_cbGrowthProbe = c_cbLargestHeapBlock / 2;
// glibc's own top pad, restored once the reserve is there.
constexpr int c_cbDefaultTopPad = 128 << 10;

bool AreHugePagesOffOnThisSystem()
{
    std::FILE* pFile = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (pFile == nullptr)
        return true;
    char szEnabled[128] = {};
    const bool bRead = std::fgets(szEnabled, sizeof(szEnabled), pFile) != nullptr;
    std::fclose(pFile);
    return !bRead || Base::AreHugePagesOff(szEnabled);
}

// Grows the heap by the reserve and advises its whole 2 MB pieces. The allocator must keep the
// reserve: large blocks come from the heap and freed memory at its top is never trimmed.
void GrowHeapInHugePages()
{
    mallopt(M_MMAP_THRESHOLD, c_cbLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_TOP_PAD, int(c_cbHugeReserve - c_cbGrowthProbe));
    const auto nBefore = reinterpret_cast<uintptr_t>(sbrk(0));
    // Kept in a volatile so that the compiler, which knows malloc and free, keeps the pair.
    void* volatile pProbe = std::malloc(c_cbGrowthProbe);
    std::free(pProbe);
    const auto nAfter = reinterpret_cast<uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, c_cbDefaultTopPad);
    // sbrk answers -1 where the heap cannot grow (another allocator, or a refused break).
    if (nBefore == uintptr_t(-1) || nAfter == uintptr_t(-1) || nAfter <= nBefore)
        return;
    const Base::SAddressRange range = Base::HugePiecesWithin(nBefore, nAfter);
    if (range.nEnd > range.nStart)
        madvise(reinterpret_cast<void*>(range.nStart), range.nEnd - range.nStart, MADV_HUGEPAGE);
}

std::mutex& PoolMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

void* AllocAsking(size_t cb)
{
    if (cb > c_cbLargestRequest)
        return nullptr;
    for (;;)
    {
        void* p = std::malloc(cb != 0 ? cb : 1);
        if (p != nullptr)
            return p;
        if (!Base::g_psinkBedrox->AskOutOfMemory())
            return nullptr;
    }
}

} // namespace

void* AllocPrivate(size_t cb)
{
    return AllocAsking(cb);
}

void FreePrivate(void* p)
{
    std::free(p);
}

bool IsPooledMemory(const void* p, size_t cb)
{
    auto nStart = reinterpret_cast<uintptr_t>(p);
    std::lock_guard<std::mutex> lock(PoolMutex());
    for (const SPoolBlock* pBlock = s_pPoolBlocks; pBlock != nullptr; pBlock = pBlock->pNext)
    {
        auto nBlock = reinterpret_cast<uintptr_t>(pBlock + 1);
        if (nStart >= nBlock && nStart - nBlock <= pBlock->cb && cb <= pBlock->cb - (nStart - nBlock))
            return true;
    }
    return false;
}

namespace Base
{

bool g_bEnableVerifyPrivate = false;

void* AllocMemoryPrivate(size_t cb)
{
    if (cb > c_cbLargestRequest)
        return nullptr;
    auto* pBlock = static_cast<SPoolBlock*>(AllocAsking(sizeof(SPoolBlock) + cb));
    if (pBlock == nullptr)
        return nullptr;
    pBlock->cb = cb;
    pBlock->nGuard = c_nPoolGuard;
    std::lock_guard<std::mutex> lock(PoolMutex());
    pBlock->pNext = s_pPoolBlocks;
    s_pPoolBlocks = pBlock;
    return pBlock + 1;
}

void PlaceHeapInHugePages()
{
    [[maybe_unused]] static const bool s_bPlaced = []
    {
        if (!AreHugePagesOffOnThisSystem())
            GrowHeapInHugePages();
        return true;
    }();
}

bool AreHugePagesOff(std::string_view strEnabled)
{
    return strEnabled.find('[') == std::string_view::npos ||
           strEnabled.find("[never]") != std::string_view::npos;
}

SAddressRange HugePiecesWithin(uintptr_t nStart, uintptr_t nEnd)
{
    const uintptr_t nFirst = (nStart + c_cbHugePage - 1) & ~(c_cbHugePage - 1);
    const uintptr_t nLast = nEnd & ~(c_cbHugePage - 1);
    return {nFirst, nLast > nFirst ? nLast : nFirst};
}

void VerifyPoolPrivate(const char16_t* pszText)
{
    if (!g_bEnableVerifyPrivate)
        return;
    int cBroken = 0;
    {
        std::lock_guard<std::mutex> lock(PoolMutex());
        for (const SPoolBlock* pBlock = s_pPoolBlocks; pBlock != nullptr; pBlock = pBlock->pNext)
            if (pBlock->nGuard != c_nPoolGuard)
                ++cBroken;
    }
    if (cBroken != 0)
        BASE_TRACE(0, 1, u"VerifyPool(%s): %d pool blocks damaged\n", pszText != nullptr ? pszText : u"",
                   cBroken);
}

} // namespace Base

#include "outside/Base/Memory.h"

#include "outside/Base/BedroxSink.h"
#include "outside/Base/Trace.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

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

// Memory of every container, string and stream buffer.
//
//   void* p = AllocPrivate(cb);   // null when the memory is not there: callers test it
//   FreePrivate(p);               // null is allowed
//   Base::AllocMemoryPrivate(cb)  // pool blocks, never freed until the process ends
//   Base::PlaceHeapInHugePages(); // once at start-up (InitBaseModule): the heap in 2 MB pages
//
// AllocPrivate asks the platform sink whether to retry before it gives up (out of memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

void* AllocPrivate(size_t cb);
void FreePrivate(void* p);

// True when the cb bytes at p lie inside one block handed out by Base::AllocMemoryPrivate.
bool IsPooledMemory(const void* p, size_t cb);

namespace Base
{

// A block that lives until the process ends; null only when the memory is not there.
void* AllocMemoryPrivate(size_t cb);

// Walks the pool blocks and traces a line naming pszText when the book-keeping is broken;
// does nothing unless g_bEnableVerifyPrivate is set.
void VerifyPoolPrivate(const char16_t* pszText);
extern bool g_bEnableVerifyPrivate;

// Sets the allocator up so that the game's memory lies in 2 MB pages, which spare the processor
// most of its address translation misses: blocks up to 32 MB come from the heap rather than from
// mappings of their own, the heap is never handed back, and a reserve at its top is advised for
// huge pages. Only the first call acts. Where the kernel has huge pages off or refuses the advice,
// memory works as before; what the game computes never depends on where its memory lies.
void PlaceHeapInHugePages();

// True when the text of the kernel's transparent_hugepage/enabled file selects "never" (or is
// not that file's text): then no advice can take effect.
bool AreHugePagesOff(std::string_view strEnabled);

// The whole 2 MB pieces inside [nStart, nEnd): the only part of a range the kernel can back with
// huge pages. Empty (nStart == nEnd) when the range holds no whole piece.
struct SAddressRange
{
    uintptr_t nStart;
    uintptr_t nEnd;
};
SAddressRange HugePiecesWithin(uintptr_t nStart, uintptr_t nEnd);

} // namespace Base

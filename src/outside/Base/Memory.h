// Memory of every container, string and stream buffer.
//
//   void* p = AllocPrivate(cb);   // null when the memory is not there: callers test it
//   FreePrivate(p);               // null is allowed
//   Base::AllocMemoryPrivate(cb)  // pool blocks, never freed until the process ends
//
// AllocPrivate asks the platform sink whether to retry before it gives up (out of memory).
#pragma once

#include <cstddef>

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

} // namespace Base

// Start and stop of the Base library: the host hands it the sizes of its memory pools first.
//
//   static const int32_t c_acPools[] = {50, 50, 100, ...};
//   Base::InitBaseModule(c_acPools, 21);
//   ...
//   Base::DeInitBaseModule();
#pragma once

#include <cstdint>

namespace Base
{

constexpr int c_cPoolSizes = 21;

// Records the pool sizes (the host's table of c_cPoolSizes counts), places the heap in huge pages
// (PlaceHeapInHugePages, once a process) and marks Base as up.
void InitBaseModule(const int32_t* pacPoolSizes, int cPools);
void DeInitBaseModule();
bool IsBaseModuleUp();
// The pool size the host gave for a pool, or 0 before start-up.
int32_t GetPoolSizeHint(int iPool);

} // namespace Base

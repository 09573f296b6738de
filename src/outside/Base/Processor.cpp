/*
 * Asks the running x86-64 processor about AVX2.
 */
#include "outside/Base/Processor.h"

namespace Base
{

bool HasAvx2()
{
#if defined(__x86_64__)
    // Fills the data queried below, even before static constructors run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

} // namespace Base

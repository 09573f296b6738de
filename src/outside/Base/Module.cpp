/*
 * Keeps the host's pool sizes and an up flag in file-wide state that start-up fills and later
 * queries read.
 */
#include "outside/Base/Module.h"

#include "outside/Base/Assert.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Memory.h"

namespace Base
{

namespace
{

int32_t s_acPoolSizes[c_cPoolSizes] = {};
bool s_bUp = false;

} // namespace

void InitBaseModule(const int32_t* pacPoolSizes, int cPools)
{
    BASE_ASSERT(cPools == c_cPoolSizes);
    // A null or short table leaves zeros in the remaining entries; extra entries are ignored.
    for (int i = 0; i < c_cPoolSizes; ++i)
        s_acPoolSizes[i] = pacPoolSizes != nullptr && i < cPools ? pacPoolSizes[i] : 0;
    s_bUp = true;
    g_bBaseModuleDeInitialized = false;
    PlaceHeapInHugePages();
}

void DeInitBaseModule()
{
    s_bUp = false;
    // Static pools are destroyed after this, at process exit.
    g_bBaseModuleDeInitialized = true;
}

bool IsBaseModuleUp()
{
    return s_bUp;
}

int32_t GetPoolSizeHint(int iPool)
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends.
    return unsigned(iPool) < unsigned(c_cPoolSizes) ? s_acPoolSizes[iPool] : 0;
}

} // namespace Base

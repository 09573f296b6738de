#include "outside/Base/Crc.h"

#include <zlib.h>

namespace Base
{

// zlib's CRC-32 is the same checksum (the zip polynomial, reflected, inverted at both ends);
// its loop is faster than a table of our own.
uint32_t MemoryCRC_Continue(uint32_t nCrc, const void* pData, int cb)
{
    if (cb <= 0 || pData == nullptr)
        return nCrc;
    return uint32_t(crc32(uLong(nCrc), static_cast<const Bytef*>(pData), uInt(cb)));
}

uint32_t MemoryCRC(const void* pData, int cb)
{
    return MemoryCRC_Continue(0, pData, cb);
}

} // namespace Base

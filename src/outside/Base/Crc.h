// CRC-32 (the zip polynomial): MemoryCRC("123456789", 9) == 0xCBF43926.
// MemoryCRC_Continue carries a running checksum over several pieces:
//   MemoryCRC_Continue(MemoryCRC(a, na), b, nb) == MemoryCRC of a followed by b.
#pragma once

#include <cstdint>

namespace Base
{

uint32_t MemoryCRC(const void* pData, int cb);
uint32_t MemoryCRC_Continue(uint32_t nCrc, const void* pData, int cb);

} // namespace Base

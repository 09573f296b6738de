#include "outside/Base/Crc.h"

#include <array>

namespace Base
{

namespace
{

// Eight tables, so the loop folds eight bytes a step (slicing by eight).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables s_tables = MakeTables();

} // namespace

uint32_t MemoryCRC_Continue(uint32_t nCrc, const void* pData, int cb)
{
    const auto* p = static_cast<const unsigned char*>(pData);
    uint32_t c = ~nCrc;
    while (cb >= 8)
    {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = s_tables[7][lo & 0xFF] ^ s_tables[6][(lo >> 8) & 0xFF] ^ s_tables[5][(lo >> 16) & 0xFF] ^
            s_tables[4][lo >> 24] ^ s_tables[3][hi & 0xFF] ^ s_tables[2][(hi >> 8) & 0xFF] ^
            s_tables[1][(hi >> 16) & 0xFF] ^ s_tables[0][hi >> 24];
        p += 8;
        cb -= 8;
    }
    while (cb-- > 0)
        c = s_tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t MemoryCRC(const void* pData, int cb)
{
    return MemoryCRC_Continue(0, pData, cb);
}

} // namespace Base

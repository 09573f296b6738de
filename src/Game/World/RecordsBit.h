#pragma once

#include <cstdint>

namespace Game
{

// The bit where the vision keeps whether a team's tile may hold records (null where none is kept).
struct SRecordsBit
{
    uint64_t* pnWord = nullptr;
    uint64_t nBit = 0;
    bool IsSet() const { return (*pnWord & nBit) != 0; }
};

} // namespace Game

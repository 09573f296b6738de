// The races of players and unit types.
#pragma once

#include <cstdint>

namespace Game
{

enum RACE_TYPE : int32_t
{
    RT_UNKNOWN = -1,
    RT_HUMAN = 0,
    RT_MUTANT = 1,
    RT_MACHINE = 2,
    RT_TOTAL = 3,
};

} // namespace Game

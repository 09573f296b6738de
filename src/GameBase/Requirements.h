// What must exist before a design, a building or a research tech can be built or researched.
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "base/Stack.h"

#include <cstdint>

namespace Game
{

struct SRequirements
{
    uint8_t m_bFlag = 0;
    int32_t m_nGameAge = 0;             // 0-based game age from which it is available
    Base::TStack<GAME_TECH> m_aTechs;   // research techs that must be researched
    Base::TStack<MO_TYPE> m_aBuildings; // building types (26..99) that must exist

    bool IsEmpty() const { return m_aTechs.IsEmpty() && m_aBuildings.IsEmpty(); }

    // The requirements that answer every question outside the balance's ranges: none.
    static const SRequirements& Empty();
};

} // namespace Game

// The map side a debug game launched from the command line fixes for a generated map. The map
// record travels only with a custom map, so the side rides in the low seven bits of the core's
// nExtraByte, which every copy of the settings carries (a peer's, a recording's), in units of
// c_nDebugSideUnit tiles: all of them make the same map. Only a debug game reads it. The byte's
// top bit is the weakling switch's (DebugWeakling.h).
//
//   SetDebugMapSide(gs, 256);   ...   DebugMapSide(gs.core)  // 256; 0 when none is fixed
#pragma once

#include "GameBase/GameSettings.h"

#include <cstdint>

namespace Game
{

constexpr int c_nDebugSideUnit = 8;
constexpr uint8_t c_nDebugSideUnitsMask = 0x7F;

// Fixes the side (rounded down to a whole unit, at most 127 units) in the core and its map record.
inline void SetDebugMapSide(SGameSettings& gs, int nSide)
{
    int cUnits = nSide / c_nDebugSideUnit;
    cUnits = cUnits < 1 ? 1 : (cUnits > c_nDebugSideUnitsMask ? c_nDebugSideUnitsMask : cUnits);
    gs.core.nExtraByte = int8_t((uint8_t(gs.core.nExtraByte) & ~c_nDebugSideUnitsMask) | cUnits);
    gs.core.mapInfo.nFixedMapSize = cUnits * c_nDebugSideUnit;
}

// The side a debug game's core carries, or 0.
inline int DebugMapSide(const SGameSettings::SCore& core)
{
    const int cUnits = uint8_t(core.nExtraByte) & c_nDebugSideUnitsMask;
    return core.bDebugMode && core.nMapType != SGameSettings::MT_CUSTOM ? cUnits * c_nDebugSideUnit : 0;
}

} // namespace Game

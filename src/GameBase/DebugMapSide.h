// The map side a debug game launched from the command line fixes for a generated map. The map
// record travels only with a custom map, so the side rides in the core's nExtraByte, which every
// copy of the settings carries (a peer's, a recording's), in units of c_nDebugSideUnit tiles:
// all of them make the same map. Only a debug game reads it.
//
//   SetDebugMapSide(gs, 256);   ...   DebugMapSide(gs.core)  // 256; 0 when none is fixed
#pragma once

#include "GameBase/GameSettings.h"

#include <cstdint>

namespace Game
{

constexpr int c_nDebugSideUnit = 8;

// Fixes the side (rounded down to a whole unit, at most 127 units) in the core and its map record.
inline void SetDebugMapSide(SGameSettings& gs, int nSide)
{
    int cUnits = nSide / c_nDebugSideUnit;
    cUnits = cUnits < 1 ? 1 : (cUnits > INT8_MAX ? INT8_MAX : cUnits);
    gs.core.nExtraByte = int8_t(cUnits);
    gs.core.mapInfo.nFixedMapSize = cUnits * c_nDebugSideUnit;
}

// The side a debug game's core carries, or 0.
inline int DebugMapSide(const SGameSettings::SCore& core)
{
    return core.bDebugMode && core.nMapType != SGameSettings::MT_CUSTOM && core.nExtraByte > 0
               ? core.nExtraByte * c_nDebugSideUnit
               : 0;
}

} // namespace Game

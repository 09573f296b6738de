// Whether a debug game's structures start and stay at one hit point ("-weakling"). The choice
// changes what the game computes, so it rides in the top bit of the core's nExtraByte (whose low
// bits carry the map side, DebugMapSide.h), which every copy of the settings carries (a peer's, a
// recording's): all of them play alike, whatever their own command line says. Recordings made
// before the switch travelled have the bit clear. Only a debug game reads it.
//
//   SetDebugWeakling(gs, true);   ...   DebugWeakling(gs.core)  // true
#pragma once

#include "GameBase/GameSettings.h"

#include <cstdint>

namespace Game
{

constexpr uint8_t c_nDebugWeaklingBit = 0x80;

inline void SetDebugWeakling(SGameSettings& gs, bool bWeakling)
{
    const uint8_t nByte = uint8_t(gs.core.nExtraByte);
    gs.core.nExtraByte = int8_t(bWeakling ? nByte | c_nDebugWeaklingBit : nByte & ~c_nDebugWeaklingBit);
}

inline bool DebugWeakling(const SGameSettings::SCore& core)
{
    return core.bDebugMode && (uint8_t(core.nExtraByte) & c_nDebugWeaklingBit) != 0;
}

} // namespace Game

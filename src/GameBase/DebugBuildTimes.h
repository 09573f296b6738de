// Whether a debug game's structures build at their balance times ("-buildslow") rather than in
// a few ticks. The choice changes what the game computes, so it rides in the core's bExtraFlag,
// which every copy of the settings carries (a peer's, a recording's): all of them build alike,
// whatever their own command line says. Only a debug game reads it.
//
//   SetDebugBuildsSlow(gs, true);   ...   DebugBuildsSlow(gs.core)  // true
#pragma once

#include "GameBase/GameSettings.h"

namespace Game
{

inline void SetDebugBuildsSlow(SGameSettings& gs, bool bSlow)
{
    gs.core.bExtraFlag = bSlow;
}

inline bool DebugBuildsSlow(const SGameSettings::SCore& core)
{
    return core.bDebugMode && core.bExtraFlag;
}

} // namespace Game

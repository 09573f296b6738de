// The tiles' sight altitudes side by side, for the line-of-sight walks that read a disc of them
// for every viewer placed: the tiles themselves lie far apart in memory. The map keeps the copy
// with its tiles, and a tile's change of sight altitude writes it through.
//
//   const float* afSight = SightAltitudes();   // by tile index; null without a map
#pragma once

#include "Game/World/Coordinates.h"

namespace Game
{

const float* SightAltitudes();
// A tile's sight altitude became fSight.
void NoteSightAltitude(STileIndex ti, float fSight);

} // namespace Game

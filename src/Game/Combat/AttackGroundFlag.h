// The attack-ground flag: a marker object (map-object type 124) standing on the tile a unit was
// ordered to attack. The map generator borrows it to occupy tiles while it lays out a map.
//
//   IGameMapObj* pFlag = CreateTempMapObj_ForOrograph(STilePos(10, 12));
//   ... pFlag->Destroy();   // the caller owns it
#pragma once

#include "Game/World/Coordinates.h"

namespace Game
{

class IGameMapObj;

// A neutral flag on the tile, which must be on the map ("IsOnMap()"); null when it is not.
IGameMapObj* CreateTempMapObj_ForOrograph(const STilePos& tpos);

} // namespace Game

// The tile list of a road, wall or pipe site plan from one tile to another: a path search over
// the tiles where the type may stand for the builder's player.
#pragma once

#include "Game/Coordinates.h"
#include "Game/MapObjType.h"
#include "base/Stack.h"

namespace Game
{

class CMapObj;

// Fills aTiles from the path's last point to its first; nothing without a builder or when no path
// is found for a type other than roads, walls and pipes. bStructureTest chooses the occupancy
// test: structures only for the player's reference mover, else everything but units.
void MakeSitePlanTileList(MO_TYPE type, CMapObj* pBuilder, STileIndex tiStart, STileIndex tiEnd,
                          Base::TStack<STileIndex>& aTiles, bool bStructureTest);

} // namespace Game

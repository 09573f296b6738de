// The tile list of a road, wall or pipe site plan from one tile to another: a path search over
// the tiles where the type may stand for the builder's player.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "base/Stack.h"

namespace Game
{

class CGameTile;
class CMapObj;

// Fills aTiles from the path's last point to its first; nothing without a builder or when no path
// is found for a type other than roads, walls and pipes. bStructureTest chooses the occupancy
// test: structures only for the player's reference mover, else everything but units.
void MakeSitePlanTileList(MO_TYPE type, CMapObj* pBuilder, STileIndex tiStart, STileIndex tiEnd,
                          Base::TStack<STileIndex>& aTiles, bool bStructureTest);

// The pipe tiles that would join a structure of the type placed on the tile to the nearest pipe
// of the builder's player, from the tile back to the pipe, followed by the footprint tiles of a
// type built through a yard. Nothing for types that need no pipe or a player that lays none.
void MakePipeSitePlanBuildList(CGameTile& tile, MO_TYPE type, CMapObj* pBuilder,
                               Base::TStack<STileIndex>& aTiles);


} // namespace Game

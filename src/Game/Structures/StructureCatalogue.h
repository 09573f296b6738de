// The routing of structure creation by type, behind the player's CreateStructure and
// CreateBuilding: each building type goes to the creator of its kind. A kind that has no class of
// its own yet is made as a plain CBuilding; its own class replaces that row.
//
//   CBuilding* p = CreateBuildingOfType(SCreateParams(MO_GARAGE, ti, pPlayer));
//
// Refusals trace on channel 4: "Failed to create building: %d is not a valid building type id"
// (outside 26..99 and the types without a building), "Failed to create structure: %d is not a
// supported structure type id\n"; types 34 and 43 assert. Type 26 makes nothing, silently.
#pragma once

#include "Game/World/MapObj.h"

namespace Game
{

class CBuilding;
class CStructure;

struct SStageLoadParams;

CBuilding* CreateBuildingOfType(const SCreateParams& params);
// Buildings as CreateBuildingOfType; type 14 a gate; every other type is refused.
CStructure* CreateStructureOfType(const SCreateParams& params);
// A structure of stage data (buildings, pipes, sites, gates), reading its own record from the
// stream; null for the other types and for a footprint that leaves the map ("Failed to create
// structure: type %d does not fit on tile %d\n"). Without a player the neutral player owns it.
CStructure* CreateStructureFromStage(const SStageLoadParams& params);
// Game creation: the structure table, the pipe-network numbering and the available sites start
// empty, and the buildings' event handlers are installed.
void InitStructureModule();

} // namespace Game

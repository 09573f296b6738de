// Placement of neutral objects on a generated map; the operations are COrograph's
// (GameOrograph.h). What they share with other parts of the game is here.
#pragma once

#include "Game/World/MapObjType.h"
#include "base/List.h"

namespace Game
{

class CMapObj;

// Every live map object of the type, by identifier (creation order), so that every client walks
// them in the same order.
void CollectMapObjsOfType(MO_TYPE type, Base::TList<CMapObj>& aObjs);

} // namespace Game

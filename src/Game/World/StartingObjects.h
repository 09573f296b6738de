// Starting objects of the players: COrograph::CreateStartingObjects gives every qualifying
// player its base, units and resources once the start positions are known, and adds the objects
// of capture the flag, football and super guns (GameOrograph.h).
#pragma once

#include "Game/World/GameOrograph.h"

// The game's developer console commands: structure placement, map reveal, player listings, stage
// save and load, and a few probes. Registered once per process by the game module.
//
// Commands that change the game for any player (placement, stage save and load) need cheats or
// debug mode; the stage file lives in the user's data folder.
#pragma once

#include "Game/World/MapObjType.h"
#include "base/CString.h"

namespace Base
{
class CConsoleStore;
}

namespace Game
{

class IGamePlayer;

struct SConsoleHooks
{
    // Asks the player to place a construction yard of the type on the tile.
    void (*pfnPlaceYard)(IGamePlayer* pPlayer, MO_TYPE type, int x, int y) = nullptr;
    // The full path of the stage file; the default is "savetest.bin" in the user's data folder.
    Base::CString (*pfnStageFilePath)() = nullptr;
};
SConsoleHooks& ConsoleHooks();

void RegisterGameConsoleCommands(Base::CConsoleStore& store);
// "UnitsMoving": the number of units whose move goes on.
void RegisterUnitConsoleCommands(Base::CConsoleStore& store);

} // namespace Game

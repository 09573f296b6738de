// The game modes' answers to the units: tech drops taken on entering a tile and left at death,
// and the flag a dying carrier puts down.
#pragma once

namespace Game
{

void InstallGameModeHooks();

} // namespace Game

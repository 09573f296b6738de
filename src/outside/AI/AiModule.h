// The computer players' module. Until the computer player exists its sink takes every
// notification of the game and does nothing with it.
//
//   Ai::InitAIModule();     // installs the module's sink as Game::g_psinkAi
//   Ai::DeinitAIModule();   // puts the game's stand-by back
#pragma once

namespace Game
{
class IAiModuleSink;
}

namespace Ai
{

void InitAIModule();
void DeinitAIModule();
bool IsAIModuleUp();
Game::IAiModuleSink* GetAIModuleSink();

} // namespace Ai

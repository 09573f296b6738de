/*
 * Fills the unit class's hook table with the tech drop and flag functions, so that units reach
 * them through pointers once this has run.
 */
#include "Game/GameMode/GameModeHooks.h"

#include "Game/GameMode/Flag.h"
#include "Game/Mission/TechDrop.h"
#include "Game/Units/Unit.h"

namespace Game
{

void InstallGameModeHooks()
{
    SUnitHooks& hooks = CUnit::Hooks();
    hooks.pfnDropTechs = &CTechDrop::DropAllTechs;
    hooks.pfnDropTech = &CTechDrop::DropTech;
    hooks.pfnGiveTechDrops = &CTechDrop::TakeTechs;
    hooks.pfnSeekTechDrop = &CTechDrop::SeekTechDrop;
    hooks.pfnDropFlag = &CFlagImpl::DropCarriedFlag;
}

} // namespace Game

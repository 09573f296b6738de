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
    hooks.pfnGiveTechDrops = &CTechDrop::TakeTechs;
    hooks.pfnSeekTechDrop = &CTechDrop::SeekTechDrop;
    hooks.pfnDropTech = &CTechDrop::DropTech;
    hooks.pfnDropFlag = &CFlagImpl::DropCarriedFlag;
}

} // namespace Game

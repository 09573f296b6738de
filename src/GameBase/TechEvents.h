// The hooks that tell of every tech given to a unit or a building (reasons 1 to 3 of a change),
// before the holder applies it: first the mission's, which the mission installs while it lives,
// then the statistics', which the game module installs; null while none is installed.
//
//   g_pfnOnTechGiven = &CRegion::OnTechGiven;   // the mission's tech-user region triggers
//   g_pfnOnTechUsed = &RecordTechUse;           // the holder's statistics count the use
#pragma once

namespace Game
{

class CGameTechUser;
struct STechChange;

extern void (*g_pfnOnTechGiven)(CGameTechUser& user, const STechChange& change);
extern void (*g_pfnOnTechUsed)(CGameTechUser& user, const STechChange& change);

} // namespace Game

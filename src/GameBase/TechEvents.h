// The hook that tells of every tech given to a unit or a building (reasons 1 to 3 of a change),
// before the holder applies it. The mission installs it while it lives; null otherwise.
//
//   g_pfnOnTechGiven = &CRegion::OnTechGiven;   // the mission's tech-user region triggers
#pragma once

namespace Game
{

class CGameTechUser;
struct STechChange;

extern void (*g_pfnOnTechGiven)(CGameTechUser& user, const STechChange& change);

} // namespace Game

/*
 * Remembers in one program-wide set which names were already reported, so that repeated calls add
 * nothing to the trace.
 */
#include "Game/StandIn.h"

#include "Game/GameCRC.h"
#include "outside/Base/Trace.h"

#include <set>
#include <string>

namespace Game
{

void TraceStandInUse(const char16_t* pszName)
{
    static std::set<std::u16string> s_aUsed;
    if (!s_aUsed.insert(pszName).second)
        return;
    BASE_TRACE(GameCRC::c_nAsyncChannel, 3, u"Stand-in used: %s\n", pszName);
}

} // namespace Game

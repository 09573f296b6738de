/*
 * Formats a printf-style message into a fixed buffer and hands it to the graphics sink; without a
 * sink the message is dropped.
 */
#include "Game/Mission/MissionMessage.h"

#include "Game/GameSinks.h"
#include "outside/Base/Printf.h"

#include <cstdarg>

namespace Game
{

void ShowMissionMessage(int nKind, const char16_t* pszFormat, ...)
{
    char16_t szText[1024];
    va_list args;
    va_start(args, pszFormat);
    Base::VSNWidePrintf(szText, 1023, pszFormat, args);
    va_end(args);
    if (g_psinkGFX)
        g_psinkGFX->ShowErrorMessage(nKind, Base::CString(szText));
}

} // namespace Game

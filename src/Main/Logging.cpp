// The in-memory trace that the log file ends with.
#include "Bedrox/Application.h"
#include "Main/Main.h"
#include "outside/Base/Trace.h"

namespace
{

constexpr int c_cbMemoryLog = 5242880;
constexpr int c_cbBigMemoryLog = 52428800;

} // namespace

void SetupLogging()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (!pApp->HasArg(u"-nolog"))
        Base::EnableLoggingToMemory(pApp->HasArg(u"-biglog") ? c_cbBigMemoryLog : c_cbMemoryLog);
}

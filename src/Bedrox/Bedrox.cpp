#include "Bedrox/Bedrox.h"

#include "Bedrox/ApplicationImpl.h"
#include "Bedrox/NativePath.h"
#include "Bedrox/StackDump.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Trace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Bedrox
{

char16_t g_szModulePath[c_cchModulePath + 1] = u"/";

namespace
{

// The debugger output: visible only when a debugger traces the process.
void TraceToDebugger(int, int, const char16_t* pszText)
{
    std::string strText = Utf16ToUtf8String(pszText);
    std::fputs(strText.c_str(), stderr);
}

// Installed only where a debugger would see it, asked once as the platform starts or stops: a
// line that nothing shows costs no call, and a trace line never costs a read of /proc.
void InstallDebuggerTraceOutput()
{
    Base::SetTraceOutput(IsDebuggerPresent() ? &TraceToDebugger : nullptr);
}

// The folder of the running executable, cut after its last '/'; false when it cannot be read.
bool ReadModuleFolder(char16_t* pszOut)
{
    char szPath[4096];
    ssize_t cb = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (cb <= 0)
        return false;
    std::u16string strPath = FromNativePath(std::string_view(szPath, size_t(cb)));
    size_t iSlash = strPath.rfind(u'/');
    if (iSlash == std::u16string::npos || iSlash + 1 > size_t(c_cchModulePath))
        return false; // a cut path would name another folder
    strPath.resize(iSlash + 1);
    std::memcpy(pszOut, strPath.c_str(), (strPath.size() + 1) * sizeof(char16_t));
    return true;
}

uint64_t MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

} // namespace

void InitBedrox(SInitBedroxParams& params)
{
    Base::g_pGetCallStack = &CaptureCallStack;
    Base::g_pGetCallStackText = &FormatCallStackAddresses;
    BASE_TRACE(1, 3, u"COM start-up: nothing to do on this platform\n");
    if (!ReadModuleFolder(g_szModulePath))
    {
        MsgBox(u"Could not determine exe path.", u"Error");
        g_szModulePath[0] = u'/';
        g_szModulePath[1] = 0;
    }
    InstallDebuggerTraceOutput();
    CreateApplication(params);
    Base::OnBedroxModuleInitialized();
}

void DeInitBedrox()
{
    if (g_pApp)
        g_pApp->OnShutdownBegin();
    Base::DisableLoggingToMemory();
    InstallDebuggerTraceOutput();
    Base::OnBedroxModuleDeInitialized();
    delete g_pApp;
}

uint32_t GetSystemTime()
{
    return uint32_t(MonotonicMs());
}

uint32_t GetTime()
{
    static const uint32_t s_msOrigin = GetSystemTime();
    return GetSystemTime() - s_msOrigin;
}

void Sleep(uint32_t ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

void DebugBreak()
{
    std::raise(SIGTRAP);
}

void MsgBox(const Base::CString& strText, const Base::CString& strTitle)
{
    if (g_pApp)
        g_pApp->MsgBox(strText, strTitle);
    else
        ShowSystemMessageBox(strText, strTitle, false);
}

Base::CString GetWin32LastError()
{
    return IApplication::GetSystemErrorMessage(uint32_t(errno));
}

bool IsDebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("TracerPid:", 0) == 0)
            return std::atoi(strLine.c_str() + 10) != 0;
    return false;
}

} // namespace Bedrox

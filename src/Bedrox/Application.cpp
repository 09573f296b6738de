// The application object: construction and teardown, the command line, shutdown and exit,
// the crash hooks and the small queries.
#include "Bedrox/ApplicationImpl.h"

#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace Bedrox
{

// Holds the process's application object and the process-wide state around it. The constructor
// publishes g_pApp, fills the argument list and then applies the start-up switches from it; the
// list is kept as strings plus a parallel stack of raw pointers, which must change together.
// Leaving has two stages: Shutdown asks the sink and posts a quit for a loop to collect with
// TakePostedQuit, while Exit ends the process on the spot without running destructors. A SIGTERM
// sent to a service is merely recorded, to be polled through GetServiceStopRequest.
IApplication* g_pApp = nullptr;
char16_t CApplicationImpl::s_szAppName[256] = {};

namespace
{

bool s_bWin9xForced = false;
// Written from a signal handler, hence the type. 0 means no request, 1 a stop without telling the
// sink, 2 a stop that the sink is to hear of.
volatile sig_atomic_t s_nServiceStopRequest = 0;
std::atomic<bool> s_bQuitPosted{false};
std::atomic<int> s_nQuitExitCode{0};
SWindowHooks s_windowHooks;
Base::PFN_ASSERT_HANDLER s_pfnEarlierAssertHandler = nullptr;

// Case-insensitive whole-string match, as the system's _wcsicmp does for the game's switches.
bool EqualsNoCase(const char16_t* a, const char16_t* b)
{
    // Folds A to Z alone, by adding 32: 'W' (87) matches 'w' (119). The terminators are compared
    // as well, so "-win" does not match "-win98".
    for (;; ++a, ++b)
    {
        char16_t ca = *a >= u'A' && *a <= u'Z' ? char16_t(*a + 32) : *a;
        char16_t cb = *b >= u'A' && *b <= u'Z' ? char16_t(*b + 32) : *b;
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

template <class T> void GrowForOneMore(Base::TStack<T>& stack)
{
    // Doubles a full stack, with 8 as the smallest size: 0 grows to 8, 8 to 16, 16 to 32.
    if (stack.Count() == stack.GetAllocSize())
        stack.SetSize(stack.GetAllocSize() * 2 > 8 ? stack.GetAllocSize() * 2 : 8);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Statics

bool IApplication::IsWin9xStatic()
{
    return s_bWin9xForced;
}

Base::CString IApplication::GetSystemErrorMessage(uint32_t nError)
{
    char szBuffer[256];
    // This strerror_r may return a fixed string and leave szBuffer untouched, so the text must be
    // read through the returned pointer.
    const char* psz = strerror_r(int(nError), szBuffer, sizeof(szBuffer));
    if (!psz || std::strncmp(psz, "Unknown error", 13) == 0)
        return Base::CString();
    return Base::CString(FromNativePath(psz).c_str());
}

void IApplication::OnServiceStoppedPrivate(bool bNotifySink)
{
    s_nServiceStopRequest = bNotifySink ? 2 : 1;
}

int GetServiceStopRequest()
{
    return s_nServiceStopRequest;
}

void SetWindowHooks(const SWindowHooks& hooks)
{
    s_windowHooks = hooks;
}

const SWindowHooks& GetWindowHooks()
{
    return s_windowHooks;
}

void PostQuitMessage(int nExitCode)
{
    // The code is stored before the flag, so whoever sees the flag set finds this code or that of
    // a later post.
    s_nQuitExitCode = nExitCode;
    s_bQuitPosted = true;
}

bool TakePostedQuit(int* pnExitCode)
{
    // The exchange lets a single caller take a posted quit. Two posts before a take count as one,
    // with the later exit code.
    if (!s_bQuitPosted.exchange(false))
        return false;
    if (pnExitCode)
        *pnExitCode = s_nQuitExitCode;
    return true;
}

void CreateApplication(const SInitBedroxParams& params)
{
    BASE_ASSERT(g_pApp == NULL);
    CApplicationImpl* p = new CApplicationImpl(params);
    BASE_ASSERT(g_pApp && p == g_pApp);
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

CApplicationImpl::CApplicationImpl(const SInitBedroxParams& params)
    : m_params(params), m_strAppName(params.szAppName), m_aArgPointers(0)
{
    m_params.szAppName = nullptr;
    BASE_ASSERT_TEXT(m_strAppName.Length() < int(sizeof(s_szAppName) / sizeof(s_szAppName[0])),
                     "m_strAppName.Length() < SizeOfArray(s_szAppName)");
    int cchName = m_strAppName.Length() < 255 ? m_strAppName.Length() : 255;
    std::memcpy(s_szAppName, m_strAppName.c_str(), size_t(cchName) * sizeof(char16_t));
    s_szAppName[cchName] = 0;

    m_hWakeEvent = new CEvent(false);
    m_aWaitHandles.Add(m_hWakeEvent);
    // Set before the arguments and switches are handled, so code called from the rest of the
    // constructor can already reach the object through g_pApp.
    g_pApp = this;

    for (int i = 0; i < params.argc; ++i)
        AddArg(Base::CString(params.argv ? params.argv[i] : nullptr));

    m_strVersion = u"B010000"; // the built-in build tag until the host sets its version
    m_bSimDebuggerOff = m_bSimDebuggerOn = false;
    m_bWin9x = IsWin9xStatic();
    m_bWinNT = !m_bWin9x;

    if (params.bInstallCrashHooks)
    {
        s_pfnEarlierAssertHandler = Base::g_pAssertHandler;
        Base::g_pAssertHandler = &PlatformAssertHandler;
        SetExceptionCallback(&DefaultExceptionCallback);
    }
    if (!params.bDeferStartupOptions)
        ApplyStartupOptions();

    Base::CString strSleep = GetArgString(u"-sleepatstart");
    if (!strSleep.IsEmpty())
    {
        // Removes the switch together with its one value, so that the wait is not inherited by the
        // next restart, where RestartApp adds the pair only if the switch is absent.
        RemoveArg(u"-sleepatstart", 1);
        int ms = strSleep.CastToInt();
        Bedrox::Sleep(ms > 0 ? uint32_t(ms) : 0);
    }
}

CApplicationImpl::~CApplicationImpl()
{
    // Every update callback is asked to finish; teardown waits until all have removed themselves.
    while (!m_aUpdateCallbacks.IsEmpty())
    {
        // A callback that does not remove itself keeps the destructor in this loop for good, so
        // every callback must be able to finish when run from here.
        RunUpdateCallbacks(100);
        if (!m_aUpdateCallbacks.IsEmpty())
            Bedrox::Sleep(30);
    }
    CloseWaitEvent(m_hWakeEvent);
    // The event has just been deleted; with the invalid value in its place, SignalEvent can tell
    // that there is nothing left to signal.
    m_hWakeEvent = INVALID_HANDLE_VALUE;
    DestroyTaskbarWindow();
    if (m_pfnExceptionCallback)
        SetExceptionCallback(nullptr);
    if (m_bService)
        SetIsService(false);
    // Restored only while this object's handler is still the current one, so a handler installed
    // later by someone else stays in place.
    if (Base::g_pAssertHandler == &PlatformAssertHandler)
        Base::g_pAssertHandler = s_pfnEarlierAssertHandler;
    TakePostedQuit(nullptr); // a quit nobody took ends with the object it was posted to
    g_pApp = nullptr;
}

void CApplicationImpl::ApplyStartupOptions()
{
    if (HasArg(u"-pauseatstart"))
        MsgBox(u"Pause", m_strAppName);
    m_bSimDebuggerOff = HasArg(u"-simdebuggeroff");
    m_bSimDebuggerOn = HasArg(u"-simdebuggeron");
    if (m_params.bLogToMemory)
    {
        RotateLog();
        if (!HasArg(u"-nolog"))
            Base::EnableLoggingToMemory(131072);
    }
    if (HasArg(u"-win98"))
    {
        IsWin9xStatic();
        s_bWin9xForced = true;
    }
    // The constructor set both flags before the switches were read, so they are worked out again
    // now that -win98 may have changed the answer.
    m_bWin9x = IsWin9xStatic();
    m_bWinNT = !m_bWin9x;
}

void CApplicationImpl::RotateLog()
{
    // A log.txt that this run has already written is not moved aside; otherwise the file is left
    // from before and becomes the one old log kept.
    if (m_bLogWritten || !FileExists(u"log.txt"))
        return;
    DeleteFileTry(u"log_old.txt");
    RenameFileTry(u"log.txt", u"log_old.txt");
}

// ---------------------------------------------------------------------------------------------
// The command line

int CApplicationImpl::FindArg(const char16_t* szSwitch, int cSearch) const
{
    // Finds the first match among the first cSearch arguments. Callers that need values after the
    // switch pass m_cArgs less their number: with 5 arguments and 2 values the search covers
    // indexes 0 to 2, so the values at i + 1 and i + 2 exist.
    for (int i = 0; i < cSearch && i < m_cArgs; ++i)
        if (EqualsNoCase(m_aArgs[i].c_str(), szSwitch))
            return i;
    return -1;
}

void CApplicationImpl::GetCommandLine(int* pArgc, const char16_t* const** pArgv)
{
    *pArgc = m_cArgs;
    *pArgv = m_aArgPointers.m_ppFront;
}

bool CApplicationImpl::HasArg(const char16_t* szSwitch)
{
    return FindArg(szSwitch, m_cArgs) >= 0;
}

void CApplicationImpl::AddArg(const Base::CString& strArg)
{
    GrowForOneMore(m_aArgs);
    m_aArgs.Add(strArg);
    if (m_aArgPointers.Count() == m_aArgPointers.Capacity())
        m_aArgPointers.SetSize(2 * m_aArgPointers.Count() > 16 ? 2 * m_aArgPointers.Count() : 16);
    // The strings are shared blocks: their characters stay where they are while the stack moves.
    m_aArgPointers.Add(m_aArgs.GetLast().c_str());
    ++m_cArgs;
}

bool CApplicationImpl::RemoveArg(const Base::CString& strSwitch, int cValues)
{
    int i = FindArg(strSwitch.c_str(), m_cArgs);
    if (i < 0)
        return false;
    // A count of -1 turns the call into a mere test for the switch: nothing is removed.
    if (cValues == -1)
        return true;
    // The index stays at i because later arguments move down. With "game -sleepatstart 500 -nolog"
    // and one value, index 1 is removed twice, leaving "game -nolog". The bound on m_cArgs covers
    // a switch with fewer values than asked for.
    for (int cRemove = cValues + 1; cRemove > 0 && i < m_cArgs; --cRemove)
    {
        m_aArgs.RemoveAt(i);
        m_aArgPointers.RemoveAt(i);
        --m_cArgs;
    }
    return true;
}

const char16_t* CApplicationImpl::GetArgValue(const char16_t* szSwitch)
{
    // The last argument is not searched, as nothing follows it. What follows a match is returned
    // unchecked, even if it is another switch.
    int i = FindArg(szSwitch, m_cArgs - 1);
    return i < 0 ? nullptr : m_aArgPointers[i + 1];
}

Base::CString CApplicationImpl::GetArgString(const char16_t* szSwitch)
{
    int i = FindArg(szSwitch, m_cArgs - 1);
    return i < 0 ? Base::CString() : m_aArgs[i + 1];
}

bool CApplicationImpl::GetArgValues(const char16_t* szSwitch, int* pValues, int cValues)
{
    if (m_cArgs - cValues < 1)
        return false;
    int i = FindArg(szSwitch, m_cArgs - cValues);
    if (i < 0)
        return false;
    // Reached only when all the values are there; on the failing paths above, pValues is left
    // untouched.
    for (int j = 0; j < cValues; ++j)
        pValues[j] = Base::CString::StrToInt(m_aArgs[i + 1 + j].c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shutdown and exit

void CApplicationImpl::BeginShutdown()
{
    if (m_bShuttingDown)
        return;
    // Set before the sink is called, so that a shutdown started again from inside OnShutdown
    // returns at once instead of calling it a second time.
    m_bShuttingDown = true;
    DestroyTaskbarWindow();
    if (m_psink)
        m_psink->OnShutdown();
}

bool CApplicationImpl::Shutdown(int nExitCode)
{
    if (m_bShuttingDown)
        return false;
    if (m_psink && !m_psink->CanShutdown())
    {
        BASE_TRACE(1, 3, u"IApplication::Shutdown() was aborted.\n");
        return false;
    }
    BASE_TRACE(1, 3, u"IApplication::Shutdown()\n");
    BeginShutdown();
    // Only posts the quit: the process runs on after this returns true, until a loop takes the
    // quit and acts on it.
    PostQuitMessage(nExitCode);
    return true;
}

void CApplicationImpl::Exit(int nExitCode)
{
    // The sink's code replaces the argument, so the -1 from MinimizeAndExit counts only when no
    // sink is set.
    if (m_psink)
        nExitCode = m_psink->GetExitCode();
    if (m_params.bWriteLogAtExit)
        WriteLogFile();
    Base::TurnOffAllTrace();
    // _exit does not flush the stdio buffers, so output still held in them would be lost without
    // this call.
    std::fflush(nullptr);
    _exit(nExitCode);
}

void CApplicationImpl::MinimizeAndExit(const Base::CString& strText, const Base::CString& strCaption)
{
    if (s_windowHooks.pfnMinimizeAllWindows)
        s_windowHooks.pfnMinimizeAllWindows();
    Bedrox::Sleep(10);
    MsgBox(strText, strCaption);
    Exit(-1);
    __builtin_unreachable(); // Exit ends the process
}

void CApplicationImpl::OnShutdownBegin()
{
    if (m_params.bWriteLogAtExit)
        WriteLogFile();
}

// ---------------------------------------------------------------------------------------------
// Queries

uint32_t CApplicationImpl::GetMemorySize()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes, so the product is formed in 64 bits. 2097152 units
    // of 4096 bytes are 8589934592 bytes, reported as 4294967295.
    unsigned long long cb = (unsigned long long)info.totalram * info.mem_unit;
    return cb > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(cb); // as the 32-bit query reports it
}

Base::CString CApplicationImpl::GetMachineName()
{
    char szName[260] = {};
    if (gethostname(szName, sizeof(szName) - 1) != 0)
        return Base::CString(u"");
    return Base::CString(FromNativePath(szName).c_str());
}

// Development mode, which moves the program's folders and skips the error report, comes from
// the switch alone: a debugger or strace attached to a player's run changes nothing of it.
bool CApplicationImpl::IsDebuggerAttached()
{
    return m_bSimDebuggerOn && !m_bSimDebuggerOff;
}

Base::CString CApplicationImpl::GetClipboardText()
{
    return s_windowHooks.pfnGetClipboardText ? s_windowHooks.pfnGetClipboardText() : Base::CString();
}

bool CApplicationImpl::ClearClipboard()
{
    BASE_ASSERT(0); // not meant to be called
    return false;
}

IConsoleWindow* CApplicationImpl::CreateConsoleWindow(bool bDeferOpen)
{
    return s_windowHooks.pfnCreateConsoleWindow ? s_windowHooks.pfnCreateConsoleWindow(bDeferOpen) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Wait events

bool CApplicationImpl::SignalEvent(HANDLE hEvent)
{
    BASE_ASSERT(hEvent != INVALID_HANDLE_VALUE);
    if (hEvent == INVALID_HANDLE_VALUE)
        return false;
    hEvent->Set();
    return true;
}

bool CApplicationImpl::SignalWakeEvent()
{
    return SignalEvent(m_hWakeEvent);
}

HANDLE CApplicationImpl::CreateWaitEvent(bool bManualReset)
{
    HANDLE h = new CEvent(bManualReset);
    m_aWaitHandles.Add(h);
    return h;
}

void CApplicationImpl::CloseWaitEvent(HANDLE hEvent)
{
    if (hEvent == INVALID_HANDLE_VALUE)
        return;
    // The wait list holds raw pointers, so the entry has to go before the event is deleted.
    WatchEvent(hEvent, false);
    delete hEvent;
}

void CApplicationImpl::WatchEvent(HANDLE hEvent, bool bWatch)
{
    if (hEvent == INVALID_HANDLE_VALUE)
        return;
    // A handle added twice is listed twice, and unwatching takes out one entry, the last.
    // Unwatching a handle that is not listed does nothing.
    if (bWatch)
        m_aWaitHandles.Add(hEvent);
    else if (int i = m_aWaitHandles.FindLast(hEvent); i >= 0)
        m_aWaitHandles.RemoveAt(i);
}

// ---------------------------------------------------------------------------------------------
// Taskbar: this platform has no tray icon.

bool CApplicationImpl::CreateTaskbarWindow(const Base::CString&, const Base::CString&)
{
    if (m_bTaskbarIcon || m_bService || HasArg(u"-notaskbaricons"))
        return false;
    BASE_TRACE(1, 3, u"Taskbar icon: nothing to do on this platform\n");
    return false;
}

void CApplicationImpl::DestroyTaskbarWindow()
{
    m_bTaskbarIcon = false;
}

intptr_t CApplicationImpl::OnTaskbarIconMessage(uintptr_t, intptr_t nMouseMessage)
{
    constexpr intptr_t c_nLeftButtonDown = 513, c_nLeftButtonDoubleClick = 515;
    if (m_psink && nMouseMessage == c_nLeftButtonDown)
        return m_psink->OnTaskbarIconClick();
    if (m_psink && nMouseMessage == c_nLeftButtonDoubleClick)
        return m_psink->OnTaskbarIconDoubleClick();
    return nMouseMessage;
}

// ---------------------------------------------------------------------------------------------
// Service: a stop request arrives as SIGTERM.

namespace
{
void OnTerminateSignal(int)
{
    // Little may be done inside a signal handler, so this stores the request and leaves the actual
    // stopping to whoever polls it.
    IApplication::OnServiceStoppedPrivate(true);
}
} // namespace

void CApplicationImpl::SetIsService(bool bService)
{
    m_bService = bService;
    struct sigaction action = {};
    // Leaving service mode puts back the default action, under which SIGTERM ends the process at
    // once.
    action.sa_handler = bService ? &OnTerminateSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace Bedrox

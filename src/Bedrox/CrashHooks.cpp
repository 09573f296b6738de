// Crash hooks: the fault signals in place of the unhandled-exception filter, the default crash
// callback that writes the log, and the platform assertion handler.
#include "Bedrox/ApplicationImpl.h"

#include "Bedrox/Bedrox.h"
#include "Bedrox/NativePath.h"
#include "outside/Base/BedroxSink.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <unistd.h>

namespace Bedrox
{

namespace
{

const int c_anFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The error is made in static storage: the faulting thread's stack may be exhausted.
alignas(Base::CError) unsigned char s_abCrashError[sizeof(Base::CError)];
bool s_bInDefaultCallback = false;
bool s_bInAssertHandler = false;

// Where the main thread's stack ends, to tell a stack overflow from another access violation.
char* s_pStackLimit = nullptr;
// The handler runs on a stack of its own, so that it can still run after a stack overflow. The
// report needs room: minizip alone keeps a 64 KiB buffer on the stack while it opens an archive.
alignas(16) char s_abSignalStack[1024 * 1024];

struct SFaultKind
{
    int nCode;
    const char16_t* pszText;
};

bool IsStackOverflow(const siginfo_t* pInfo)
{
    char* pFault = static_cast<char*>(pInfo->si_addr);
    return s_pStackLimit && pFault < s_pStackLimit + 65536 && pFault >= s_pStackLimit - 65536;
}

// The error number and text of a fault; false for the faults the game does not report.
bool ClassifyFault(int nSignal, const siginfo_t* pInfo, SFaultKind& kind)
{
    switch (nSignal)
    {
    case SIGSEGV:
        kind = IsStackOverflow(pInfo) ? SFaultKind{1005, u"Stack Overflow"} : SFaultKind{1001, u"Access Violation"};
        return true;
    case SIGBUS:
        kind = pInfo->si_code == BUS_ADRALN ? SFaultKind{1002, u"Datatype Misalignment"}
                                            : SFaultKind{1006, u"In Page Error"};
        return true;
    case SIGFPE:
        if (pInfo->si_code == FPE_INTDIV)
            kind = {1003, u"Integer Divide By Zero"};
        else if (pInfo->si_code == FPE_FLTDIV)
            kind = {1004, u"Float Divide By Zero"};
        else
            return false;
        return true;
    case SIGILL:
        if (pInfo->si_code != ILL_PRVOPC && pInfo->si_code != ILL_PRVREG)
            return false;
        kind = {1007, u"Privileged Instruction"};
        return true;
    default:
        return false;
    }
}

void RestoreDefaultFaultHandling()
{
    for (int nSignal : c_anFaultSignals)
        signal(nSignal, SIG_DFL);
}

void OnFaultSignal(int nSignal, siginfo_t* pInfo, void* pContext)
{
    SFaultKind kind;
    CApplicationImpl* pApp = static_cast<CApplicationImpl*>(g_pApp);
    ExceptionCallback pfnCallback = pApp ? pApp->GetExceptionCallback() : nullptr;
    if (!pfnCallback || !ClassifyFault(nSignal, pInfo, kind))
    {
        // Not ours to report: the fault happens again with the system's handling.
        RestoreDefaultFaultHandling();
        return;
    }
    Base::CError* pError = new (s_abCrashError) Base::CError(kind.nCode, kind.pszText);
    SExceptionInfo info{nSignal, pInfo, pContext};
    pfnCallback(*pError, &info);
    // The callback came back (a debugger is attached): the fault goes to the system.
    RestoreDefaultFaultHandling();
}

void FindStackLimit()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* pStack = nullptr;
    size_t cbStack = 0;
    if (pthread_attr_getstack(&attr, &pStack, &cbStack) == 0)
        s_pStackLimit = static_cast<char*>(pStack);
    pthread_attr_destroy(&attr);
}

void InstallFaultHandlers()
{
    stack_t stack = {};
    stack.ss_sp = s_abSignalStack;
    stack.ss_size = sizeof(s_abSignalStack);
    sigaltstack(&stack, nullptr);
    FindStackLimit();
    struct sigaction action = {};
    action.sa_sigaction = &OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int nSignal : c_anFaultSignals)
        sigaction(nSignal, &action, nullptr);
}

} // namespace

void CApplicationImpl::SetExceptionCallback(ExceptionCallback pfnCallback)
{
    m_pfnExceptionCallback = pfnCallback;
    if (pfnCallback)
        InstallFaultHandlers();
    else
        RestoreDefaultFaultHandling();
}

void CApplicationImpl::SetDefaultExceptionCallback()
{
    SetExceptionCallback(&DefaultExceptionCallback);
}

void CApplicationImpl::DefaultExceptionCallback(const Base::CError& error, SExceptionInfo* pInfo)
{
    if (s_bInDefaultCallback)
        return;
    s_bInDefaultCallback = true;
    CApplicationImpl* pApp = static_cast<CApplicationImpl*>(g_pApp);
    if (!pApp)
        _exit(255);
    pApp->SetExceptionCallback(nullptr); // a fault inside the report goes to the system
    if (!pApp->IsDebuggerAttached())
    {
        // The error goes into the log and to the terminal the program was started from.
        BASE_TRACE(1, 1, u"Error %d: %s\n", error.GetCode(), error.GetMessage().c_str());
        std::string strText = Utf16ToUtf8String(error.GetMessage().c_str());
        std::fprintf(stderr, "%s: Error %d: %s\n", Utf16ToUtf8String(s_szAppName).c_str(), error.GetCode(),
                     strText.c_str());
        if (pApp->m_psink)
            pApp->m_psink->OnCrash(error);
        pApp->WriteLogFile();
        pApp->AddErrorReportFile(u"log.txt", u"Trace Log");
        pApp->WriteMiniDump(u"ErrorReport.zip", pInfo);
        pApp->SendErrorReport(error, s_szAppName, Base::CString());
        pApp->Exit(-1);
    }
    pApp->SetExceptionCallback(&DefaultExceptionCallback);
    s_bInDefaultCallback = false;
}

bool CApplicationImpl::PlatformAssertHandler(const char* pszExpression, const char* pszFile, int nLine)
{
    (void)nLine;
    if (s_bInAssertHandler)
        return false;
    s_bInAssertHandler = true;
    Base::CString strExpression, strFile;
    strExpression.SetFromAnsi(pszExpression ? pszExpression : "", false);
    strFile.SetFromAnsi(pszFile ? pszFile : "", false);
    Base::CError error(Base::CString(1023, u"assertion failed: %s in %s", strExpression.c_str(), strFile.c_str()));
    DefaultExceptionCallback(error, nullptr);
    CApplicationImpl* pApp = static_cast<CApplicationImpl*>(g_pApp);
    bool bBreak = pApp && pApp->IsDebuggerAttached();
    if (!bBreak && pApp)
        pApp->Exit(-1);
    s_bInAssertHandler = false;
    return bBreak;
}

// ---------------------------------------------------------------------------------------------
// The error report: BeginErrorReport starts the list of files; the rest lives in ErrorReport.cpp.

void CApplicationImpl::BeginErrorReport()
{
    m_aErrorReportFiles.RemoveAll();
}

void CApplicationImpl::GetCallStackText(char16_t* pBuffer, int cchBuffer, bool bLong, int nSkipFrames)
{
    if (cchBuffer <= 0)
        return;
    pBuffer[0] = 0;
    if (Base::g_pGetCallStack)
        Base::g_pGetCallStack(pBuffer, cchBuffer, bLong, nSkipFrames, false);
}

Base::CString CApplicationImpl::GetCallStackTextShort(bool bLong, int nSkipFrames)
{
    char16_t szBuffer[4096];
    GetCallStackText(szBuffer, 4096, bLong, nSkipFrames);
    return Base::CString(szBuffer);
}

} // namespace Bedrox

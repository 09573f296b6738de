#pragma once
// The application object: the one process-wide object of the platform layer.
//
//   Bedrox::SInitBedroxParams params{u"Grunk", argc, argv, true, true, true, false};
//   Bedrox::InitBedrox(params);                  // creates Bedrox::g_pApp
//   if (Bedrox::g_pApp->HasArg(u"-windowed")) ...
//   const char16_t* pszPort = Bedrox::g_pApp->GetArgValue(u"-port");   // next argument, or null
//   while (Bedrox::g_pApp->RunFrame(0)) { ... }  // false once shutdown has begun
//   Bedrox::DeInitBedrox();
//
// Switches match a whole argument without regard to case; a value is the next argument; the
// first occurrence wins. The options file's switches come after the process's own arguments.
#include "Bedrox/Event.h"
#include "base/CString.h"

#include <csignal>
#include <cstdint>

namespace Base
{
class CError;
}

namespace Bedrox
{

class COutFile;
class IConsoleWindow;

struct SInitBedroxParams
{
    const char16_t* szAppName = nullptr;
    int argc = 0;
    const char16_t* const* argv = nullptr; // argument 0 is the program path
    bool bInstallCrashHooks = false;        // platform assertion handler and default crash callback
    bool bLogToMemory = false;              // rotate log.txt and keep the trace in memory (unless -nolog)
    bool bWriteLogAtExit = false;           // Exit and OnShutdownBegin write the log file first
    bool bDeferStartupOptions = false;      // the host calls ApplyStartupOptions itself
};

// What the crash hooks know of a fault: the signal and its details (null for assertions).
struct SExceptionInfo
{
    int nSignal = 0;
    const siginfo_t* pSigInfo = nullptr;
    const void* pContext = nullptr; // the ucontext_t of the fault
};

using ExceptionCallback = void (*)(const Base::CError& error, SExceptionInfo* pInfo);
using PFN_UPDATE_CALLBACK = bool (*)(void* pData, bool bShuttingDown); // false asks to be removed

struct SUpdateCallback
{
    PFN_UPDATE_CALLBACK pfnUpdate;
    void* pData;
};

// Implemented by the host program.
class IApplicationSink
{
public:
    virtual intptr_t OnTaskbarIconClick() { return 0; }
    virtual intptr_t OnTaskbarIconDoubleClick() { return 0; }
    virtual void ReservedSlot() {}
    virtual void OnShutdown() {}           // shutdown has begun; the host destroys its windows here
    virtual void OnCrash(const Base::CError&) {}
    virtual void OnWriteLog(COutFile&) {}  // adds lines to the log file being written
    virtual int GetExitCode() = 0;         // the exit code to use in place of the one given
    virtual bool CanShutdown() { return true; }
    virtual void OnServiceStopped() {}

protected:
    virtual ~IApplicationSink() = default;
};

class IApplication
{
public:
    // True on the Windows 9x family, which this platform never is unless -win98 forces it.
    static bool IsWin9xStatic();
    // The system's text for an error number (errno here); blank when there is none.
    static Base::CString GetSystemErrorMessage(uint32_t nError);
    // Records a service stop request (2: tell the sink first); the message loop acts on it.
    // Safe from a signal handler or another thread.
    static void OnServiceStoppedPrivate(bool bNotifySink);

    virtual ~IApplication() = default;
    virtual void SetSink(IApplicationSink* pSink) = 0;
    virtual IApplicationSink* GetSink() = 0;
    virtual void ApplyStartupOptions() = 0;
    // The current arguments: exactly *pArgc entries, valid until the list next changes.
    virtual void GetCommandLine(int* pArgc, const char16_t* const** pArgv) = 0;
    virtual SInitBedroxParams* GetInitParams() = 0;
    virtual bool HasArg(const char16_t* szSwitch) = 0;
    virtual void AddArg(const Base::CString& strArg) = 0;
    // Removes the first matching switch and up to cValues arguments after it.
    virtual bool RemoveArg(const Base::CString& strSwitch, int cValues) = 0;
    virtual bool LoadOptionsFile(Base::CString strPath, char chComment, bool bAddDash) = 0;
    virtual const char16_t* GetArgValue(const char16_t* szSwitch) = 0;
    virtual bool GetArgValues(const char16_t* szSwitch, int* pValues, int cValues) = 0;
    virtual Base::CString GetArgString(const char16_t* szSwitch) = 0;
    virtual Base::CString GetAppName() = 0;
    virtual Base::CString GetExeFileName(bool bWithPath) = 0;
    virtual Base::CString GetExeFolder() = 0;
    virtual Base::CString GetSystemFolder() = 0;
    virtual Base::CString GetAppDataFolder(bool bCreate) = 0;
    virtual Base::CString GetUserDataFolder(bool bCreate) = 0;
    virtual bool SetWorkingFolder(const Base::CString& strFolder) = 0;
    virtual bool Shutdown(int nExitCode) = 0;
    [[noreturn]] virtual void Exit(int nExitCode) = 0;
    [[noreturn]] virtual void MinimizeAndExit(const Base::CString& strText, const Base::CString& strCaption) = 0;
    virtual void OnShutdownBegin() = 0;
    virtual Base::CString GetVersionString() = 0;
    virtual void SetVersionString(const Base::CString& strVersion) = 0;
    virtual void SetMinimizeOnMsgBox(bool bMinimize) = 0;
    virtual bool IsDebuggerAttached() = 0;
    // One turn of the message loop; false once shutting down.
    virtual bool RunFrame(uint32_t msMaxWait) = 0;
    virtual void MsgBox(const Base::CString& strText, const Base::CString& strCaption) = 0;
    virtual bool OkCancelBox(const Base::CString& strText, const Base::CString& strCaption) = 0;
    virtual double CalcCPUPower() = 0;
    virtual uint32_t GetMemorySize() = 0;
    virtual Base::CString GetMachineName() = 0;
    virtual bool IsShuttingDown() = 0;
    virtual bool IsService() = 0;
    virtual bool JumpToWebsite(const Base::CString& strUrl, Base::CString* pstrError, bool bMinimize) = 0;
    // Starts a program with argv[1..argc-1] as its arguments, each passed whole.
    virtual bool LaunchApp(const Base::CString& strProgram, int argc, const char16_t* const* argv,
                           Base::CString* pstrError) = 0;
    virtual bool RestartApp(int msSleep) = 0;
    virtual Base::CString GetClipboardText() = 0;
    virtual bool ClearClipboard() = 0;
    virtual bool SignalEvent(HANDLE hEvent) = 0;
    virtual bool SignalWakeEvent() = 0;
    virtual HANDLE GetWakeEvent() = 0;
    virtual HANDLE CreateWaitEvent(bool bManualReset) = 0;
    virtual void CloseWaitEvent(HANDLE hEvent) = 0;
    virtual void WatchEvent(HANDLE hEvent, bool bWatch) = 0;
    virtual int ReservedQuery() = 0;
    virtual bool IsWin9x() = 0;
    virtual bool IsWinNT() = 0;
    virtual bool CreateTaskbarWindow(const Base::CString& strTip, const Base::CString& strIconFile) = 0;
    virtual void DestroyTaskbarWindow() = 0;
    virtual void GetCallStackText(char16_t* pBuffer, int cchBuffer, bool bLong, int nSkipFrames) = 0;
    virtual Base::CString GetCallStackTextShort(bool bLong, int nSkipFrames) = 0;
    virtual bool WriteLogFile() = 0;
    virtual void SetExceptionCallback(ExceptionCallback pfnCallback) = 0;
    virtual void SetDefaultExceptionCallback() = 0;
    virtual void BeginErrorReport() = 0;
    virtual bool AddErrorReportFile(const Base::CString& strFile, const Base::CString& strDescription) = 0;
    virtual bool WriteMiniDump(const Base::CString& strZipName, SExceptionInfo* pInfo) = 0;
    virtual void SendErrorReport(const Base::CError& error, const Base::CString& strAppName,
                                 const Base::CString& strZipName) = 0;
    virtual IConsoleWindow* CreateConsoleWindow(bool bDeferOpen) = 0;
    virtual intptr_t OnTaskbarIconMessage(uintptr_t wParam, intptr_t nMouseMessage) = 0;
    virtual bool HasUpdateCallbackData(void* pData) = 0;
    virtual SUpdateCallback* SetUpdateCallbackFunction(PFN_UPDATE_CALLBACK pfnUpdate, void* pData) = 0;
    virtual bool RemoveUpdateCallbacksByData(void* pData) = 0;
    virtual bool RemoveUpdateCallback(PFN_UPDATE_CALLBACK pfnUpdate, void* pData) = 0;
    virtual bool RemoveUpdateCallbacksByFunction(PFN_UPDATE_CALLBACK pfnUpdate) = 0;
    virtual void SetIsService(bool bService) = 0;
};

extern IApplication* g_pApp;

// The window side of the message loop, installed by the window layer. Each hook may be null:
// without a pump only posted quits are seen; without a message box the text goes to standard
// error and the box takes its default answer: OK, and Cancel for an OK/Cancel box, so that a
// headless run never goes on with something nobody agreed to.
struct SWindowHooks
{
    void (*pfnPumpMessages)() = nullptr; // handles pending window events; never blocks
    bool (*pfnMessageBox)(const Base::CString& strText, const Base::CString& strCaption, bool bOkCancel) = nullptr;
    void (*pfnMinimizeAllWindows)() = nullptr;
    Base::CString (*pfnGetClipboardText)() = nullptr;
    IConsoleWindow* (*pfnCreateConsoleWindow)(bool bDeferOpen) = nullptr;
};
void SetWindowHooks(const SWindowHooks& hooks);
const SWindowHooks& GetWindowHooks();

// Posts the quit message: the next RunFrame begins shutdown (as a WM_QUIT would) and returns false.
void PostQuitMessage(int nExitCode);

} // namespace Bedrox

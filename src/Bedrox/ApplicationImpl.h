#pragma once
// CApplicationImpl: the implementation of Bedrox::IApplication, split over Application.cpp
// (command line, life cycle, crash hooks), AppOptions.cpp (options file, folders, launching),
// MessageLoop.cpp (RunFrame, update callbacks, boxes) and Log.cpp (log file).
#include "Bedrox/Application.h"
#include "base/List.h"
#include "base/Stack.h"

namespace Bedrox
{

class CApplicationImpl : public IApplication
{
public:
    explicit CApplicationImpl(const SInitBedroxParams& params);
    ~CApplicationImpl() override;

    void SetSink(IApplicationSink* pSink) override { m_psink = pSink; }
    IApplicationSink* GetSink() override { return m_psink; }
    void ApplyStartupOptions() override;
    void GetCommandLine(int* pArgc, const char16_t* const** pArgv) override;
    SInitBedroxParams* GetInitParams() override { return &m_params; }
    bool HasArg(const char16_t* szSwitch) override;
    void AddArg(const Base::CString& strArg) override;
    bool RemoveArg(const Base::CString& strSwitch, int cValues) override;
    bool LoadOptionsFile(Base::CString strPath, char chComment, bool bAddDash) override;
    const char16_t* GetArgValue(const char16_t* szSwitch) override;
    bool GetArgValues(const char16_t* szSwitch, int* pValues, int cValues) override;
    Base::CString GetArgString(const char16_t* szSwitch) override;
    Base::CString GetAppName() override { return m_strAppName; }
    Base::CString GetExeFileName(bool bWithPath) override;
    Base::CString GetExeFolder() override;
    Base::CString GetSystemFolder() override;
    Base::CString GetAppDataFolder(bool bCreate) override;
    Base::CString GetUserDataFolder(bool bCreate) override;
    bool SetWorkingFolder(const Base::CString& strFolder) override;
    bool Shutdown(int nExitCode) override;
    [[noreturn]] void Exit(int nExitCode) override;
    [[noreturn]] void MinimizeAndExit(const Base::CString& strText, const Base::CString& strCaption) override;
    void OnShutdownBegin() override;
    Base::CString GetVersionString() override { return m_strVersion; }
    void SetVersionString(const Base::CString& strVersion) override { m_strVersion = strVersion; }
    void SetMinimizeOnMsgBox(bool bMinimize) override { m_bMinimizeOnMsgBox = bMinimize; }
    bool IsDebuggerAttached() override;
    bool RunFrame(uint32_t msMaxWait) override;
    void MsgBox(const Base::CString& strText, const Base::CString& strCaption) override;
    bool OkCancelBox(const Base::CString& strText, const Base::CString& strCaption) override;
    double CalcCPUPower() override;
    uint32_t GetMemorySize() override;
    Base::CString GetMachineName() override;
    bool IsShuttingDown() override { return m_bShuttingDown; }
    bool IsService() override { return m_bService; }
    bool JumpToWebsite(const Base::CString& strUrl, Base::CString* pstrError, bool bMinimize) override;
    bool LaunchApp(const Base::CString& strProgram, int argc, const char16_t* const* argv,
                   Base::CString* pstrError) override;
    bool RestartApp(int msSleep) override;
    Base::CString GetClipboardText() override;
    bool ClearClipboard() override;
    bool SignalEvent(HANDLE hEvent) override;
    bool SignalWakeEvent() override;
    HANDLE GetWakeEvent() override { return m_hWakeEvent; }
    HANDLE CreateWaitEvent(bool bManualReset) override;
    void CloseWaitEvent(HANDLE hEvent) override;
    void WatchEvent(HANDLE hEvent, bool bWatch) override;
    int ReservedQuery() override { return -1; }
    bool IsWin9x() override { return m_bWin9x; }
    bool IsWinNT() override { return m_bWinNT; }
    bool CreateTaskbarWindow(const Base::CString& strTip, const Base::CString& strIconFile) override;
    void DestroyTaskbarWindow() override;
    void GetCallStackText(char16_t* pBuffer, int cchBuffer, bool bLong, int nSkipFrames) override;
    Base::CString GetCallStackTextShort(bool bLong, int nSkipFrames) override;
    bool WriteLogFile() override;
    void SetExceptionCallback(ExceptionCallback pfnCallback) override;
    void SetDefaultExceptionCallback() override;
    void BeginErrorReport() override;
    bool AddErrorReportFile(const Base::CString& strFile, const Base::CString& strDescription) override;
    bool WriteMiniDump(const Base::CString& strZipName, SExceptionInfo* pInfo) override;
    void SendErrorReport(const Base::CError& error, const Base::CString& strAppName,
                         const Base::CString& strZipName) override;
    IConsoleWindow* CreateConsoleWindow(bool bDeferOpen) override;
    intptr_t OnTaskbarIconMessage(uintptr_t wParam, intptr_t nMouseMessage) override;
    bool HasUpdateCallbackData(void* pData) override;
    SUpdateCallback* SetUpdateCallbackFunction(PFN_UPDATE_CALLBACK pfnUpdate, void* pData) override;
    bool RemoveUpdateCallbacksByData(void* pData) override;
    bool RemoveUpdateCallback(PFN_UPDATE_CALLBACK pfnUpdate, void* pData) override;
    bool RemoveUpdateCallbacksByFunction(PFN_UPDATE_CALLBACK pfnUpdate) override;
    void SetIsService(bool bService) override;

    virtual bool ReservedCheck(void*) { return false; }
    virtual SUpdateCallback* AddUpdateCallback(PFN_UPDATE_CALLBACK pfnUpdate, void* pData);

    // Runs the update callbacks on a copy of the list, at most nMax of them when nMax > 0.
    void RunUpdateCallbacks(int nMax);
    // The crash path's entry: the callback installed by SetExceptionCallback, if any.
    ExceptionCallback GetExceptionCallback() const { return m_pfnExceptionCallback; }
    // Marks shutdown, removes the taskbar icon and tells the sink; once.
    void BeginShutdown();
    // The log rotation at start-up and before the first log is written.
    void RotateLog();

    static void DefaultExceptionCallback(const Base::CError& error, SExceptionInfo* pInfo);
    static bool PlatformAssertHandler(const char* pszExpression, const char* pszFile, int nLine);
    static const char16_t* GetStaticAppName() { return s_szAppName; }

private:
    // Index of the first argument among 0 .. cSearch-1 matching the switch, or -1.
    int FindArg(const char16_t* szSwitch, int cSearch) const;
    Base::CString GetSpecialFolder(const char* pszXdgVariable, const char* pszHomeFallback, bool bCreate);

    static char16_t s_szAppName[256];

    SInitBedroxParams m_params;
    Base::CString m_strAppName;
    Base::TList<const char16_t> m_aArgPointers;
    int m_cArgs = 0;
    Base::TStack<Base::CString> m_aArgs;
    Base::CString m_strVersion;
    bool m_bMinimizeOnMsgBox = false;
    HANDLE m_hWakeEvent = INVALID_HANDLE_VALUE;
    bool m_bShuttingDown = false;
    bool m_bLogWritten = false;
    bool m_bService = false;
    bool m_bTaskbarIcon = false;
    bool m_bSimDebuggerOff = false;
    bool m_bSimDebuggerOn = false;
    bool m_bWin9x = false;
    bool m_bWinNT = true;
    bool m_bServiceStopTold = false;
    IApplicationSink* m_psink = nullptr;
    ExceptionCallback m_pfnExceptionCallback = nullptr;
    Base::TStack<SUpdateCallback> m_aUpdateCallbacks;
    Base::TStack<Base::CString> m_aErrorReportFiles;
    Base::TStack<HANDLE> m_aWaitHandles;
};

// Creates the application object (InitBedrox).
void CreateApplication(const SInitBedroxParams& params);

// A message box of the window layer, or the text on standard error with the default answer.
bool ShowSystemMessageBox(const Base::CString& strText, const Base::CString& strCaption, bool bOkCancel);

// The service stop request: 0 none, 1 stop, 2 stop and tell the sink.
int GetServiceStopRequest();

// Whether a posted quit is waiting, and its exit code.
bool TakePostedQuit(int* pnExitCode);

} // namespace Bedrox

// The program's safety net: the log file with its rotation, the in-memory trace it ends with, the
// assertion handler, the crash callback and the error report a user sends when something failed.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/ErrorReport.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Game/Game.h"
#include "Main/Main.h"
#include "Tethra/Client.h"
#include "Tethra/Replay.h"
#include "Tethra/Tethra.h"
#include "base/Buffer.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/PoolInfo.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"
#include "outside/Vidra/Vidra.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/random.h>

namespace
{

// Turns a failed assertion or a crash into a log on disk and, when no debugger is attached, a
// packed report offered to the user. SetupLogging hooks both events; they meet in
// SubmitErrorReport, which writes the log, closes the replay, packs the files and shuts the
// application down. File names are relative, so nothing is rotated or written between SetupLogging
// and OnWorkingFolderReady. Flags shared by all threads keep the report to one per process and the
// log to one writer at a time.
constexpr int c_cbMemoryLog = 5242880;
constexpr int c_cbBigMemoryLog = 52428800;
constexpr unsigned c_cbLogBuffer = 32768;
constexpr const char16_t* c_pszLog = u"log.txt";
constexpr const char16_t* c_pszOldLog = u"log_old.txt";
constexpr const char16_t* c_pszDump = u"grunk.dmp";
constexpr const char16_t* c_pszOldDump = u"grunk_old.dmp";
constexpr const char16_t* c_pszReportZip = u"ErrorReport.zip";
constexpr const char16_t* c_pszNoticeCaption = u"Grunk Error Notice";
constexpr const char16_t* c_pszMakerSite = u"https://www.quellmoorgames.com/";

// Crashes and assertions may arrive on any thread: the once-only flags are atomic.
std::atomic<bool> s_bRotationDone{false};
// Stays set once the first report begins; AppMain compares it before and after a run to turn exit
// code 0 into 1.
std::atomic<bool> s_bReportDone{false};
bool s_bLogFilesAllowed = true;
std::atomic<bool> s_bAssertionSeen{false};
// Counts writers over all threads, so a second thread arriving during a write is treated like a
// nested call and turned away.
std::atomic<int> s_cWriteLogDepth{0};
// Filled while the log is written and shown later in the custom map notice, so WriteLogFile has to
// run before OfferReport.
Base::CString s_strLastTwoLines;

bool IsDevelopmentMode()
{
    return Bedrox::g_pApp && Bedrox::g_pApp->IsDebuggerAttached();
}

// Without a current file the old one is kept. Otherwise the old one is deleted first to free its
// name for the rename.
void RotateOne(const char16_t* pszName, const char16_t* pszOld)
{
    if (!Bedrox::FileExists(pszName))
        return;
    Bedrox::DeleteFileTry(pszOld);
    Bedrox::RenameFileTry(pszName, pszOld);
}

void WriteUtf8(Bedrox::COutFile& file, Base::CString& strText)
{
    file.PutAnsiStringChars(strText.ToUTF8());
    strText.Empty();
}

// The collectors append to the caller's string instead of returning one, so lines gathered before
// an exception still reach the log.
void CollectHeader(Base::CString& strText)
{
    strText += u"Grunk Log  ";
    if (Bedrox::g_pApp)
        strText += Bedrox::g_pApp->GetVersionString();
    strText += u"\r\n";
    if (g_pIGFX)
        strText += g_pIGFX->GetLogHeader();
}

void CollectSystem(Base::CString& strText)
{
    strText += Bedrox::IApplication::IsWin9xStatic() ? u"OS: Win9x\r\n" : u"OS: WinNT+\r\n";
    if (g_pIG2D)
        strText += Base::CString(u"\r\nVideo Card Info:\r\n") + g_pIG2D->GetInfoText();
    if (g_pIG3D)
    {
        strText += g_pIG3D->HasHardwareTnL() ? u"Has Hardware TnL.\r\n" : u"Does not have Hardware TnL.\r\n";
        strText += u"\r\n";
    }
}

void CollectGameAndPools(Base::CString& strText)
{
    strText += u"\r\n";
    strText += FormatGameDuration(Game::CGame::GetGameTime());
    strText += u"\r\n";
    Base::TStack<Base::STPoolInfo>& aPools = Base::GetAllPoolsInfo();
    for (int i = 0; i < aPools.Count(); ++i)
        strText += aPools[i].pfnGetReport(aPools[i].pPool) + u"\r\n";
    if (g_pIGFX)
        strText += g_pIGFX->GetLogText();
}

// A fault inside one group of log lines costs only the rest of that group.
template <class F> void Guarded(F&& fnCollect)
{
    try
    {
        fnCollect();
    }
    catch (...)
    {
    }
}

// The whole ring of traced text, oldest part first; false when no room could be had.
bool CopyTraceRing(const Base::CRecycleBuffer& ring, std::u16string& strOut)
{
    int cbOlder = 0, cbNewer = 0;
    const char* pOlder = ring.GetOlderPart(&cbOlder);
    const char* pNewer = ring.GetNewerPart(&cbNewer);
    try
    {
        // Lengths in the ring are bytes, the string counts 16-bit units, hence the halving.
        // Reserving up front lets a lack of memory show here as false, before anything is copied.
        strOut.reserve(size_t(ring.GetLength() / 2) + 2000);
    }
    catch (...)
    {
        return false;
    }
    auto append = [&strOut](const char* p, int cb)
    {
        // An odd last byte is dropped: 5 bytes give 2 units.
        size_t cch = size_t(cb) / 2;
        size_t iAt = strOut.size();
        strOut.resize(iAt + cch);
        if (cch)
            std::memcpy(strOut.data() + iAt, p, cch * 2);
    };
    append(pOlder, cbOlder);
    append(pNewer, cbNewer);
    return true;
}

// strOld must not be empty, as an empty string matches at every position and the loop would not
// end.
void ReplaceAll(std::u16string& str, const std::u16string& strOld, const std::u16string& strNew)
{
    size_t i = 0;
    while ((i = str.find(strOld, i)) != std::u16string::npos)
    {
        str.replace(i, strOld.size(), strNew);
        // Steps past the inserted text; otherwise replacing a feed by "\r\n" would find its own
        // new feed again and never finish.
        i += strNew.size();
    }
}

Base::CString MakeTraceTail()
{
    Base::CRecycleBuffer* pRing = Base::GetMemoryLogData();
    if (!pRing)
        return Base::CString(u"\r\nThere is no trace log. Are you using -nolog?\r\n");
    std::u16string strTrace;
    if (!CopyTraceRing(*pRing, strTrace))
        return Base::CString(u"Internal Log File Error\r\n");
    s_strLastTwoLines = Base::CString(LastTwoLines(strTrace).c_str());
    ReplaceAll(strTrace, u"\n", u"\r\n");
    // The pass before also hits feeds that already had a return: "a\nb\r\n" becomes
    // "a\r\nb\r\r\n", and this one brings it to "a\r\nb\r\n".
    ReplaceAll(strTrace, u"\r\r\n", u"\r\n");
    return Base::CString(strTrace.c_str());
}

// Undoes the writer's count and restores the crash callback on every way out.
class CLogWriteScope
{
public:
    // The increment and the test use one atomic result, so of several overlapping writers just one
    // sees 1. That one takes the crash callback away, so that a crash during the write does not
    // lead back into OnCrash.
    CLogWriteScope() : m_bOutermost(++s_cWriteLogDepth == 1)
    {
        if (m_bOutermost && Bedrox::g_pApp)
        {
            Bedrox::g_pApp->SetExceptionCallback(nullptr);
            m_bRestoreCallback = true;
        }
    }
    ~CLogWriteScope()
    {
        if (m_bRestoreCallback && Bedrox::g_pApp)
            Bedrox::g_pApp->SetExceptionCallback(&OnCrash);
        // Comes after the callback is restored: were the count dropped first, a new outermost
        // writer could clear the callback and this one would put it back in the middle of that
        // write.
        --s_cWriteLogDepth;
    }
    bool IsOutermost() const { return m_bOutermost; }

private:
    bool m_bOutermost;
    bool m_bRestoreCallback = false;
};

Base::CString ReportKey()
{
    Base::CString strKey =
        Bedrox::g_pApp ? Bedrox::g_pApp->GetArgString(u"-errorreportkey") : Base::CString();
    if (strKey.IsEmpty())
        strKey.SetFromAnsi(Bedrox::c_szDefaultErrorReportKey, false);
    return strKey;
}

// The page ends in "i=" so that the report id can be appended directly, both for the browser and
// for the address shown to the user.
Base::CString MakeBugPage()
{
    Base::CString strHost =
        Bedrox::g_pApp ? Bedrox::g_pApp->GetArgString(u"-errorreporthost") : Base::CString();
    if (strHost.IsEmpty())
        strHost = Bedrox::c_szDefaultErrorReportHost;
    Base::CString strPage = Base::CString(u"https://") + strHost + u"/bugs/Submit.aspx?i=";
    strPage.URLCanonicalize();
    return strPage;
}

// Needs a live application object; SubmitErrorReport packs only when there is one.
void AttachIfExists(const Base::CString& strPath, const char16_t* pszCaption)
{
    if (Bedrox::FileExists(strPath.c_str()))
        Bedrox::g_pApp->AddErrorReportFile(strPath, pszCaption);
}

// The custom map a launched game was playing: its mission file, or its campaign's progress file.
void AttachMissionFiles()
{
    if (!Game::CGame::IsGameLaunched())
        return;
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    const Game::SGameSettings::SMapInfo& map = gs.core.mapInfo;
    if (gs.core.nMapType != Game::SGameSettings::MT_CUSTOM || map.strName.IsEmpty())
        return;
    if (!map.strCampaign.IsEmpty() || map.bOfficial)
        return; // the front end owns campaign progress; official maps ship with the game
    // The name comes from the settings, which a peer sends: plain file names only.
    if (!IsPlainFileName(map.strName))
        return;
    Base::CString strFolder = Bedrox::g_pApp->IsDebuggerAttached()
                                  ? Base::CString(u"Missions\\")
                                  : Bedrox::g_pApp->GetUserDataFolder(true) + u"Missions\\";
    AttachIfExists(strFolder + map.strName + u".grumap", u"Mission");
}

bool IsCustomMapPreview()
{
    return Bedrox::g_pApp->GetArgValue(u"-mission") && Game::CGame::IsPreviewMode();
}

// A custom map preview gets a notice with the last trace lines and no browser. Otherwise the user
// may cancel, and if the browser cannot be started the full address is shown for typing in.
void OfferReport(const Base::CString& strBugPage, const Base::CString& strReportId)
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    if (IsCustomMapPreview())
    {
        pApp->MsgBox(
            Base::CString(u"A serious error occured.  Since you are using a custom map, the error could be "
                          u"related to a map file having invalid settings.\r\n\r\n\r\n") +
                s_strLastTwoLines,
            c_pszNoticeCaption);
        Base::TurnOffAllTrace();
        return;
    }
    if (!pApp->OkCancelBox(
            u"A serious error occured while you were playing Grunk.  Your game cannot be continued."
            u"\r\n\r\nAn error report file has been automatically been created and is ready to be "
            u"sent to Quellmoor Games.  Make sure you are connected to the Internet, then press OK "
            u"to start the process.",
            c_pszNoticeCaption))
        return;
    Base::CString strError;
    if (pApp->JumpToWebsite(strBugPage + strReportId, &strError, true))
    {
        Base::TurnOffAllTrace();
        return;
    }
    Bedrox::MsgBox(
        Base::CString(u"Error occurred but could not launch browser to error report submission:\r\n") +
            strError + u"\r\n\r\n\r\nPlease manually enter this into a browser:\r\n" + strBugPage +
            strReportId,
        u"error");
}

void PackAndOfferReport(bool bLogWritten, bool bReplayAvailable, Bedrox::SExceptionInfo* pContext)
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    pApp->BeginErrorReport();
    if (bLogWritten)
        pApp->AddErrorReportFile(c_pszLog, u"Game Log");
    Base::CString strBugPage = MakeBugPage();
    Base::CString strFolder = pApp->GetAppDataFolder(true);
    if (bReplayAvailable)
        AttachIfExists(Tethra::GetReplayFilesPath() + u"lastgame.replay", u"Replay");
    // Reading the game's settings may fail after a crash; the guard then costs the mission file
    // and not the whole report.
    Guarded(AttachMissionFiles);
    // One notice says what there is: a report to send, or none (a full or read-only disk).
    if (!pApp->WriteMiniDump(strFolder + c_pszReportZip, pContext) ||
        !Bedrox::FileExists((strFolder + c_pszReportZip).c_str()))
    {
        // The log has been written by now, so this line does not appear in the packed log.txt.
        BASE_TRACE(10, 1, u"The error report could not be written.\n");
        pApp->MsgBox(
            Base::CString(u"A critical error occurred.  The error report files could not be generated.  "
                          u"Please look for updates at ") +
                c_pszMakerSite + u".",
            u"Error Detected");
        return;
    }
    Base::CString strReportId = MakeReportId(Bedrox::MakeRandomReportNumber(), ReportKey());
    OfferReport(strBugPage, strReportId);
}

} // namespace

// Game time runs at 100 ticks a second and is rounded to the nearest second: 366150 ticks are
// 3661.5 s, rounded to 3662, which prints as 1:01:02.
Base::CString FormatGameDuration(int ticks)
{
    int s = int(std::lround(double(float(ticks) / 100.0f)));
    return Base::CString(128, u"Game Duration (assuming normal speed): %d:%02d:%02d\r\n", s / 3600,
                         s / 60 % 60, s % 60);
}

// The search starts at the last but one character, so a closing feed is not counted. For
// "a\nb\nc\n" it meets the feed after b, then the one after a, and returns "b\nc\n". With fewer
// feeds the whole text comes back.
std::u16string LastTwoLines(const std::u16string& strTrace)
{
    if (strTrace.size() < 2)
        return strTrace;
    size_t i = strTrace.size() - 2;
    int cFeeds = 0;
    while (true)
    {
        if (strTrace[i] == u'\n' && ++cFeeds == 2)
            return strTrace.substr(i + 1);
        // Tested before the decrement, because the index is unsigned and would wrap below zero.
        if (i == 0)
            return strTrace;
        --i;
    }
}

// Dots within a name are allowed: with separators and colons refused, only the whole names "." and
// ".." could point at a folder.
bool IsPlainFileName(const Base::CString& strName)
{
    if (strName.IsEmpty() || strName == u"." || strName == u"..")
        return false;
    return strName.IndexOf(u'\\') < 0 && strName.IndexOf(u'/') < 0 && strName.IndexOf(u':') < 0;
}

// The order is part of the format: the sum covers the random part alone, the key is applied to
// both, and percent encoding comes last because the result becomes a query value.
Base::CString MakeReportId(const Base::CString& strRandom, const Base::CString& strKey)
{
    Base::CString strId = strRandom;
    strId += Base::CString(32, u";%d", strId.CharacterSum());
    Base::CAnsiString strUtf8 = strId.ToUTF8();
    strUtf8.PrepResult(strKey.ToUTF8().c_str());
    return Bedrox::PercentEncode(strUtf8);
}

// The done flag is set at the end of SubmitErrorReport, not here. Until then each new log moves
// the previous one to log_old.txt; afterwards the old files are left alone.
void RotateLogFiles()
{
    if (s_bRotationDone || !s_bLogFilesAllowed)
        return;
    RotateOne(c_pszLog, c_pszOldLog);
    RotateOne(c_pszDump, c_pszOldDump);
}

// Returns true only for a complete log that closed without error. A nested or simultaneous call
// returns false and leaves the file to the outermost writer.
bool WriteLogFile()
{
    CLogWriteScope scope;
    if (!scope.IsOutermost() || !s_bLogFilesAllowed)
        return false;
    s_strLastTwoLines.Empty();
    // A recording replay is flushed so that the report can carry it; nothing when none records.
    Guarded([] { Tethra::ArchiveReplay(false); });
    RotateLogFiles();
    bool bOpened = false;
    bool bWritten = false;
    try
    {
        Bedrox::COutFile file;
        // Returns before bOpened is set, so a log that could not be opened is not deleted either.
        if (file.OpenTry(c_pszLog, nullptr, c_cbLogBuffer, false) != Bedrox::FE_OK)
            return false;
        bOpened = true;
        file.PutUtf8Marker();
        Base::CString strText;
        // Each group has its own guard, so a fault in the video text, for example, still leaves
        // the pools and the trace in the log.
        Guarded([&strText] { CollectHeader(strText); });
        Guarded([&strText] { CollectSystem(strText); });
        Guarded([&strText] { CollectGameAndPools(strText); });
        WriteUtf8(file, strText);
        Base::CString strTail = MakeTraceTail();
        WriteUtf8(file, strTail);
        // Output is buffered, so a write error may show only at the close; success is therefore
        // taken from here alone.
        bWritten = file.CloseTry() == Bedrox::FE_OK;
    }
    catch (...)
    {
        bWritten = false;
    }
    // A log cut short (a full disk) would pass for the whole trace: it goes.
    if (bOpened && !bWritten)
        Bedrox::DeleteFileTry(c_pszLog);
    return bWritten;
}

bool OnAssertionFailed(const char* pszExpression, const char* pszFile, int nLine)
{
    bool bDevelopment = IsDevelopmentMode();
    // Outside development only the first assertion goes on; later ones, including those raised
    // while reporting, return at once. In development the flag is not even touched.
    if (!bDevelopment && s_bAssertionSeen.exchange(true))
        return false;
    Base::CString strExpression, strFile;
    strExpression.SetFromAnsi(pszExpression ? pszExpression : "", false);
    strFile.SetFromAnsi(pszFile ? pszFile : "", false);
    BASE_TRACE(10, 1, u"assertion failed: %s in %s %d\n", strExpression.c_str(), strFile.c_str(), nLine);
    // SubmitErrorReport works once per process, so this call is what gives later assertions in a
    // development session a fresh log.
    if (bDevelopment)
        WriteLogFile();
    SubmitErrorReport(nullptr);
    if (bDevelopment)
        return true;
    // A session that went out of sync is already closed: the front end ends the run and tells
    // how, with a failed exit code.
    if (Tethra::GetSyncReport().tickOutOfSync >= 0)
        return false;
    Base::TurnOffAllTrace();
    // With no application object to exit through, the process ends at once with code 255, running
    // no destructors.
    if (!Bedrox::g_pApp)
        std::_Exit(-1 & 0xff);
    Bedrox::g_pApp->Exit(-1);
    return false;
}

void OnCrash(const Base::CError& error, Bedrox::SExceptionInfo* pContext)
{
    // Traced before the report starts, so that the message is in the memory trace when the log is
    // made from it.
    BASE_TRACE(10, 1, u"\r\nEXCEPTION: %s\r\n", error.GetMessage().c_str());
    SubmitErrorReport(pContext);
}

// With a debugger attached the log is still written and the replay closed, but nothing is packed
// and the application is not shut down.
void SubmitErrorReport(Bedrox::SExceptionInfo* pContext)
{
    // Once per process, and never re-entered: a second failing thread leaves at once.
    if (s_bReportDone.exchange(true))
        return;
    bool bLogWritten = WriteLogFile();
    bool bReplayAvailable = false;
    Guarded([&bReplayAvailable] { bReplayAvailable = Tethra::CloseReplayCut(); });
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    bool bPack = pApp && !pApp->IsDebuggerAttached();
    if (bPack)
    {
        // The guard makes sure that a fault while packing still reaches the shutdown below.
        Guarded([&] { PackAndOfferReport(bLogWritten, bReplayAvailable, pContext); });
        pApp->Shutdown(0);
    }
    s_bRotationDone = true;
    // AppMain reads this after the run and then prepares no restart.
    g_bNoRestart = true;
}

bool WasErrorReported()
{
    return s_bReportDone;
}

// Call it only after the working folder has been set, since the log names are resolved against it.
// InitApplication skips it when the folder change fails, and then no log file is written.
void OnWorkingFolderReady()
{
    s_bLogFilesAllowed = true;
    RotateLogFiles();
}

// Needs Bedrox up, as the application object is used unchecked, and must precede
// OnWorkingFolderReady, whose permission it would otherwise take back.
void SetupLogging()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    // The folder the program was started in is the user's: log files wait for the program's own.
    s_bLogFilesAllowed = false;
    // -nolog wins over -biglog. The assertion and crash hooks below are set in either case.
    if (!pApp->HasArg(u"-nolog"))
        Base::EnableLoggingToMemory(pApp->HasArg(u"-biglog") ? c_cbBigMemoryLog : c_cbMemoryLog);
    Base::g_pAssertHandler = &OnAssertionFailed;
    pApp->SetExceptionCallback(&OnCrash);
}

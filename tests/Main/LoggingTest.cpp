/*
 * Tests the log file, its rotation and the report that a crash leaves behind. The simpler tests
 * call the logging functions directly in a scratch folder. The others run the whole program
 * through AppMain and use the g_pfnOnModuleStep hook to act at a named step, either writing the
 * log or causing a fault. Crashes happen in a child process started by EXPECT_EXIT, so the test
 * itself survives and can then look through the files the child left.
 */
#include "Bedrox/Zip.h"
#include "GameBase/GameSettings.h"
#include "Main/Main.h"
#include "MainTestSupport.h"
#include "Tethra/Client.h"
#include "Tethra/Replay.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

int RunAppMainWith(const std::vector<std::string>& aArgs)
{
    // All the strings are in place before their addresses are taken below, because a growing
    // vector moves its strings and would leave the pointers dangling.
    std::vector<std::u16string> aWide{u"/proc/self/exe"};
    for (const std::string& str : aArgs)
        aWide.push_back(U16(str));
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aWide)
        apsz.push_back(str.c_str());
    return AppMain(int(apsz.size()), apsz.data());
}

// Every file of that name below the folder.
std::vector<std::string> FindFiles(const std::string& strFolder, const std::string& strName)
{
    std::vector<std::string> a;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(strFolder))
        if (entry.path().filename() == strName)
            a.push_back(entry.path().string());
    return a;
}

// An archive that cannot be opened or listed gives an empty list. The names are sorted so that
// tests can refer to them by position.
std::vector<std::string> ZipEntries(const std::string& strZip)
{
    Bedrox::CZipArchiveReader reader;
    std::vector<std::string> a;
    Base::TStack<Base::CString> aNames;
    if (reader.Open(Wide(strZip)) && reader.GetFileList(aNames))
        for (int i = 0; i < aNames.Count(); ++i)
            a.push_back(Narrow(aNames[i]));
    std::sort(a.begin(), a.end());
    return a;
}

bool EndsWith(const std::string& str, const std::string& strEnd)
{
    // The size is checked first, since the subtraction would wrap around for a text shorter than
    // the ending.
    return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

// Filled by the hook below and read after the run has ended. The test clears it first, so text
// from an earlier run cannot pass for a new log.
std::string s_strLogAtStep;

// Called with the name of each module step and acts at "Language" alone. The log is read back at
// once, so whatever the rest of the run does to the file has no effect on the test.
void WriteLogAtLanguageStep(const char* pszStep)
{
    if (std::string(pszStep) == "Language")
    {
        WriteLogFile();
        s_strLogAtStep = ReadBytes("log.txt");
    }
}

// A replay being recorded once the game is launched.
void StartRecording()
{
    // The recording begins with the balance copy, loaded from the working folder.
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", "balance.txt",
                               std::filesystem::copy_options::overwrite_existing);
    // Static, because its address is handed over as the active recorder and must stay valid after
    // this function returns, up to the crash.
    static Tethra::CReplayRecorder s_recorder;
    s_recorder.Open(Tethra::GetReplayFilesPath(), Base::CString(u"1.0.0.1"), Game::SGameSettings());
    Tethra::SetActiveReplayRecorder(
        &s_recorder, [] { return 0; }, [] { return Base::CString(); });
}

// Address 16 lies in the first page, which is normally not mapped, so the write raises a
// segmentation fault. The volatile keeps the compiler from dropping a write whose result is never
// read.
void Fault()
{
    *reinterpret_cast<volatile int*>(uintptr_t(16)) = 1;
}

// A real fault once the game is launched, with a replay being recorded.
void CrashAtLaunch(const char* pszStep)
{
    if (std::string(pszStep) != "Launch")
        return;
    // The recording has to be under way before the fault, since the crash test expects a replay in
    // the report.
    StartRecording();
    Fault();
}

// The same fault with the disk full from then on: no file grows by a byte. The fault happens in
// a copy of this process whose messages come through a pipe, since the captured standard error
// is a file too; this process passes them on and ends as the copy ended.
void CrashAtLaunchOnFullDisk(const char* pszStep)
{
    if (std::string(pszStep) != "Launch")
        return;
    StartRecording();
    int afd[2];
    // The pipe is made before the fork so that both processes hold its ends.
    if (pipe(afd) != 0)
        std::_Exit(90);
    const pid_t pid = fork();
    if (pid != 0)
    {
        // The parent must close its own writing end. Otherwise the read below would never see the
        // end of the pipe and the loop would wait for ever.
        close(afd[1]);
        char ach[4096];
        ssize_t cb = 0;
        // Runs until the copy has ended and its end of the pipe is closed, passing each piece on
        // to the standard error that the test captures.
        while ((cb = read(afd[0], ach, sizeof(ach))) > 0)
            if (write(2, ach, size_t(cb)) != cb)
                break;
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        // Ends with the copy's own exit code, or 91 if a signal killed it. Leaving through _Exit
        // keeps this process from going on with the game.
        std::_Exit(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 91);
    }
    close(afd[0]);
    // From here the copy's standard error is the pipe. The spare descriptor is closed next,
    // leaving descriptor 2 as the writing end.
    dup2(afd[1], 2);
    close(afd[1]);
    // Going over the file size limit normally kills the process with this signal. With it ignored,
    // the write just fails, and the crash handling can notice that and carry on.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    // Set after StartRecording, which still has to copy the balance file. The limit applies to
    // regular files and not to the pipe, so messages still get out.
    setrlimit(RLIMIT_FSIZE, &limit);
    Fault();
}

} // namespace

TEST(LoggingTest, GameDurationRoundsToTheNearestSecond)
{
    // A second is 100 ticks, and half a second rounds up: 49 gives 0 and 50 gives 1. 360050 ticks
    // are 3600.5 seconds, which become 1:00:01, while 359949 are 3599.49 and stay at 0:59:59.
    const std::pair<int, const char*> aCases[] = {
        {0, "0:00:00"},    {49, "0:00:00"},     {50, "0:00:01"},
        {6000, "0:01:00"}, {360050, "1:00:01"}, {359949, "0:59:59"},
    };
    for (const auto& [ticks, pszText] : aCases)
        EXPECT_EQ(Narrow(FormatGameDuration(ticks)),
                  std::string("Game Duration (assuming normal speed): ") + pszText + "\r\n")
            << ticks;
}

TEST(LoggingTest, LastTwoLinesOfTheTrace)
{
    // The newline at the end closes the last line and does not begin an empty third one. Text with
    // fewer than two lines comes back whole.
    EXPECT_EQ(LastTwoLines(u"one\ntwo\nthree\n"), u"two\nthree\n");
    EXPECT_EQ(LastTwoLines(u"two\nthree\n"), u"two\nthree\n");
    EXPECT_EQ(LastTwoLines(u"x"), u"x");
    EXPECT_EQ(LastTwoLines(u""), u"");
}

TEST(LoggingTest, RotationKeepsOneOldLogAndDump)
{
    CScratchFolder scratch;
    WriteBytes("log.txt", "first");
    WriteBytes("grunk.dmp", "dump one");
    RotateLogFiles();
    EXPECT_EQ(ReadBytes("log_old.txt"), "first");
    EXPECT_EQ(ReadBytes("grunk_old.dmp"), "dump one");
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    // There is now a new log but no new dump, so the second rotation must treat the two files
    // separately.
    WriteBytes("log.txt", "second");
    RotateLogFiles();
    EXPECT_EQ(ReadBytes("log_old.txt"), "second") << "the oldest is dropped";
    EXPECT_EQ(ReadBytes("grunk_old.dmp"), "dump one") << "no new dump: the old one stays";
}

TEST(LoggingTest, LogHoldsHeaderDurationAndTheTraceTail)
{
    CScratchFolder scratch;
    Base::EnableLoggingToMemory(1 << 16);
    // The trace level is global, so it is saved here and put back once the three lines are traced.
    // At 3 it lets messages of level 1 through.
    int nOld = Base::g_trace[10];
    Base::g_trace[10] = 3;
    BASE_TRACE(10, 1, u"first line\n");
    BASE_TRACE(10, 1, u"second line\n");
    BASE_TRACE(10, 1, u"third line\n");
    Base::g_trace[10] = nOld;
    // Written while logging to memory is still on, because the tail of the log comes from there.
    ASSERT_TRUE(WriteLogFile());
    Base::DisableLoggingToMemory();
    std::string strLog = ReadBytes("log.txt");
    // The file starts with the three bytes of the UTF-8 byte order mark, so its text begins at
    // offset 3.
    EXPECT_EQ(strLog.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(strLog.substr(3, 11), "Grunk Log  ");
    EXPECT_NE(strLog.find("OS: WinNT+\r\n"), std::string::npos);
    EXPECT_NE(strLog.find("\r\nGame Duration (assuming normal speed): 0:00:00\r\n\r\n"), std::string::npos);
    // The lines were traced with a bare newline, and the log ends them with a carriage return as
    // well.
    EXPECT_TRUE(EndsWith(strLog, "first line\r\nsecond line\r\nthird line\r\n")) << strLog;
}

TEST(LoggingTest, WithNoLogTheLogSaysSo)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    s_strLogAtStep.clear();
    g_pfnOnModuleStep = &WriteLogAtLanguageStep;
    RunAppMainWith({"-art", strArt, "-nolog", "-launch", "-seed", "5", "-speed", "max", "-ticks", "10"});
    // The hook is a global pointer, so it is cleared before another test runs the program.
    g_pfnOnModuleStep = nullptr;
    EXPECT_TRUE(EndsWith(s_strLogAtStep, "\r\nThere is no trace log. Are you using -nolog?\r\n"))
        << s_strLogAtStep;
}

TEST(LoggingTest, ReportIdNamesNoLocalPath)
{
    Base::CString strId =
        MakeReportId(Base::CString(u"00112233445566778899aabbccddeeff"), Base::CString(u"73"));
    std::string str = Narrow(strId);
    EXPECT_FALSE(str.empty());
    EXPECT_EQ(str.find('/'), std::string::npos);
    EXPECT_EQ(str.find(' '), std::string::npos);
    // A plain name has no folder separator of either kind and is not "..", but it may contain
    // spaces.
    EXPECT_FALSE(IsPlainFileName(Base::CString(u"../other")));
    EXPECT_FALSE(IsPlainFileName(Base::CString(u"a\\b")));
    EXPECT_FALSE(IsPlainFileName(Base::CString(u"..")));
    EXPECT_TRUE(IsPlainFileName(Base::CString(u"My Map")));
}

// An assertion ends the program once the report is done; after an out-of-sync report the session
// is already closed and the front end ends the run itself, with its summary.
TEST(LoggingTest, AssertionEndsTheProgramUnlessTheSessionWentOutOfSync)
{
    CProgramScratch scratch;
    for (int tickOutOfSync : {-1, 400})
    {
        SCOPED_TRACE(tickOutOfSync);
        // Runs in a child process, so the changed sync report is gone afterwards. Code 3 can only
        // be reached if OnAssertionFailed returns, as it must for tick 400. With -1, meaning in
        // sync, it has to end the process itself with 255.
        EXPECT_EXIT(
            {
                Tethra::GetSyncReportForUpdate().tickOutOfSync = tickOutOfSync;
                OnAssertionFailed("!\"out-of-sync\"", "src/Tethra/Client.cpp", 1);
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(tickOutOfSync >= 0 ? 3 : 255), "");
    }
}

// The notice box takes its headless default (Cancel), so no browser is started.
TEST(LoggingTest, CrashLeavesTheLogTheDumpAndTheReportWithTheReplay)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    // If the run got through without crashing, the child would end with 0 and the check on the
    // status would fail. That check takes the raw status, so an end by signal counts as well as a
    // non-zero exit code.
    EXPECT_EXIT(
        {
            g_pfnOnModuleStep = &CrashAtLaunch;
            RunAppMainWith({"-art", strArt, "-launch", "-seed", "5", "-speed", "max", "-ticks", "400",
                            "-simdebuggeroff"});
            std::_Exit(0);
        },
        [](int nStatus) { return nStatus != 0; }, "Grunk Error Notice");
    std::vector<std::string> aLogs = FindFiles(scratch.Path(), "log.txt");
    ASSERT_EQ(aLogs.size(), 1u);
    std::string strLog = ReadBytes(aLogs[0]);
    EXPECT_NE(strLog.find("EXCEPTION: "), std::string::npos);
    std::vector<std::string> aZips = FindFiles(scratch.Path(), "ErrorReport.zip");
    ASSERT_EQ(aZips.size(), 1u);
    std::vector<std::string> aEntries = ZipEntries(aZips[0]);
    ASSERT_EQ(aEntries.size(), 3u) << ::testing::PrintToString(aEntries);
    // The names are sorted, which puts the dump first. It is checked by its ending alone.
    EXPECT_TRUE(EndsWith(aEntries[0], ".dmp"));
    EXPECT_EQ(aEntries[1], "lastgame.replay");
    EXPECT_EQ(aEntries[2], "log.txt");
}

// On a full disk the crash says once that there is no report, and offers none.
TEST(LoggingTest, CrashOnAFullDiskSaysThatNoReportWasMade)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    EXPECT_EXIT(
        {
            g_pfnOnModuleStep = &CrashAtLaunchOnFullDisk;
            RunAppMainWith({"-art", strArt, "-launch", "-seed", "5", "-speed", "max", "-ticks", "400",
                            "-simdebuggeroff"});
            std::_Exit(0);
        },
        [](int nStatus) { return nStatus != 0; },
        ::testing::AllOf(::testing::HasSubstr("report files could not be generated"),
                         ::testing::Not(::testing::HasSubstr("has been automatically"))));
    // Files that could not be written must not be left behind empty either.
    EXPECT_TRUE(FindFiles(scratch.Path(), "ErrorReport.zip").empty());
    EXPECT_TRUE(FindFiles(scratch.Path(), "log.txt").empty());
}

/*
 * Drives the crash dump, the report archive and the report page through a test application, and
 * checks the files and the browser call that result. The fixture redirects what the whole process
 * shares: the data folder and the PATH through the environment, the message box through the window
 * hooks, and TearDown puts them back. The opener is a shell script that writes down its arguments,
 * which a test reads once its log appears. The two crash tests fault inside a child process and
 * then read the dump and archive it left in the scratch folder.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/ErrorReport.h"
#include "Bedrox/Zip.h"
#include "outside/Base/Error.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace
{

// The answers and texts of the message boxes shown while a test runs.
struct SBoxes
{
    // Matters only for a box that offers Cancel; RecordBox answers true for the others.
    bool bAnswer = false;
    std::vector<std::string> aTexts;
};
// The hook is a plain function without an object, so it reaches the running test's record through
// this pointer. It is set only between SetUp and TearDown.
SBoxes* s_pBoxes = nullptr;

// The text is recorded before the answer is chosen, so a box that is cancelled still counts in
// aTexts.
bool RecordBox(const Base::CString& strText, const Base::CString&, bool bOkCancel)
{
    s_pBoxes->aTexts.push_back(Narrow(strText));
    return bOkCancel ? s_pBoxes->bAnswer : true;
}

std::string GetEnv(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return psz ? psz : "";
}

// Names keep the order in which the reader lists them, because callers compare whole lists. An
// archive that cannot be opened or listed gives an empty list, so it shows up as a mismatch.
std::vector<std::string> ZipEntries(const std::string& strZip)
{
    Bedrox::CZipArchiveReader reader;
    std::vector<std::string> a;
    Base::TStack<Base::CString> aNames;
    if (reader.Open(Wide(strZip)) && reader.GetFileList(aNames))
        for (int i = 0; i < aNames.Count(); ++i)
            a.push_back(Narrow(aNames[i]));
    return a;
}

// A scratch folder as the data folder, a stand-in for the browser opener first on the PATH, and
// message boxes answered by the test.
class ErrorReport : public testing::Test
{
protected:
    void SetUp() override
    {
        m_strOldData = GetEnv("XDG_DATA_HOME");
        m_strOldPath = GetEnv("PATH");
        setenv("XDG_DATA_HOME", (m_folder.Path() + "/data").c_str(), 1);
        // The relative name lands in the scratch folder, which is the current folder here; the
        // PATH below needs the absolute name of the same place.
        mkdir("bin", 0755);
        m_strOpenerLog = m_folder.Path() + "/opened.txt";
        // Written aside and renamed, so a reader never sees the log half written.
        WriteBytes("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + m_strOpenerLog +
                                       ".part' && mv '" + m_strOpenerLog + ".part' '" + m_strOpenerLog + "'\n");
        chmod("bin/xdg-open", 0755);
        // The script's folder comes first so that it hides an installed xdg-open. The old PATH
        // stays behind it because the script itself needs mv.
        setenv("PATH", (m_folder.Path() + "/bin:" + m_strOldPath).c_str(), 1);
        m_oldHooks = Bedrox::GetWindowHooks();
        // Starting from a copy of the old hooks leaves the other hooks as they were.
        Bedrox::SWindowHooks hooks = m_oldHooks;
        hooks.pfnMessageBox = &RecordBox;
        Bedrox::SetWindowHooks(hooks);
        s_pBoxes = &m_boxes;
    }
    void TearDown() override
    {
        // The old hooks return before the pointer is cleared, as RecordBox uses the pointer
        // without a check.
        Bedrox::SetWindowHooks(m_oldHooks);
        s_pBoxes = nullptr;
        setenv("XDG_DATA_HOME", m_strOldData.c_str(), 1);
        setenv("PATH", m_strOldPath.c_str(), 1);
    }

    std::string DataFolder() const { return m_folder.Path() + "/data/GrunkTest/"; }

    // The opener's arguments once it has run (it is started without waiting for it).
    std::vector<std::string> OpenedArguments() const
    {
        // Waits at most 100 times 50 ms, about five seconds, then goes on whether the log is there
        // or not.
        for (int i = 0; i < 100 && !std::filesystem::exists(m_strOpenerLog); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string strLog = ReadBytes(m_strOpenerLog);
        std::vector<std::string> a;
        size_t iStart = 0;
        for (size_t i = 0; i < strLog.size(); ++i)
            if (strLog[i] == '\n')
            {
                a.push_back(strLog.substr(iStart, i - iStart));
                iStart = i + 1;
            }
        return a;
    }

    // As a member it outlives the test body, so an application created there is gone before the
    // folder is.
    CScratchFolder m_folder;
    std::string m_strOldData;
    std::string m_strOldPath;
    std::string m_strOpenerLog;
    Bedrox::SWindowHooks m_oldHooks;
    SBoxes m_boxes;
};

} // namespace

TEST_F(ErrorReport, ArchiveHoldsTheDumpThenEachAttachmentOnce)
{
    CTestApp app({u"grunk"});
    WriteBytes("log.txt", "the log");
    WriteBytes("extra.txt", "more");
    app->BeginErrorReport();
    EXPECT_TRUE(app->AddErrorReportFile(u"log.txt", u"Trace Log"));
    // A name already on the list is refused, which keeps log.txt single in the archive.
    EXPECT_FALSE(app->AddErrorReportFile(u"log.txt", u"Trace Log"));
    // A file that does not exist is accepted here; it is simply absent from the archive later, and
    // writing the archive still succeeds.
    EXPECT_TRUE(app->AddErrorReportFile(u"missing.txt", u""));
    EXPECT_TRUE(app->AddErrorReportFile(u"extra.txt", u""));

    // No fault: the dump is taken where the report is made.
    EXPECT_TRUE(app->WriteMiniDump(u"ErrorReport.zip", nullptr));
    std::string strZip = DataFolder() + "ErrorReport.zip";
    EXPECT_EQ(ZipEntries(strZip), (std::vector<std::string>{"GrunkTest.dmp", "log.txt", "extra.txt"}));
    EXPECT_NE(ReadBytes("GrunkTest.dmp").find("signal: none"), std::string::npos);

    // A name with a folder is the archive's path; what stood there before is replaced.
    WriteBytes("Report.zip", "not an archive");
    EXPECT_TRUE(app->WriteMiniDump(Wide(m_folder.Path() + "/Report.zip"), nullptr));
    // The dump and the two existing attachments again: writing the first archive did not use up
    // the list.
    EXPECT_EQ(ZipEntries("Report.zip").size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(strZip)); // the data folder's archive is not touched
}

TEST_F(ErrorReport, ReportPageGetsAnEncodedIdentifierAndNoPath)
{
    CTestApp app({u"grunk", u"-errorreporthost", u"reports.example.org"});
    Base::CError error(1001, u"Access Violation");
    app->SendErrorReport(error, u"GrunkTest", u"");
    EXPECT_TRUE(m_boxes.aTexts.empty()); // no archive: nothing to report

    ASSERT_TRUE(app->WriteMiniDump(u"ErrorReport.zip", nullptr));
    m_boxes.bAnswer = false;
    app->SendErrorReport(error, u"GrunkTest", u"");
    ASSERT_EQ(m_boxes.aTexts.size(), 1u);
    EXPECT_NE(m_boxes.aTexts[0].find("GrunkTest experienced a serious error.\r\n\r\nError: Access Violation"),
              std::string::npos);
    // The opener is started without waiting for it, so its absence means something only after it
    // has had time to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m_strOpenerLog)); // Cancel starts no browser

    m_boxes.bAnswer = true;
    app->SendErrorReport(error, u"GrunkTest", u"");
    std::vector<std::string> aArgs = OpenedArguments();
    ASSERT_EQ(aArgs.size(), 2u);
    EXPECT_EQ(aArgs[0], "1"); // the address is one argument
    const std::string strPage = "https://reports.example.org/bugs/Submit.aspx?i=";
    // A search backwards from position 0 can match only at 0, so this tests for a prefix.
    ASSERT_EQ(aArgs[1].rfind(strPage, 0), 0u) << aArgs[1];

    Base::CAnsiString strEncoded(aArgs[1].substr(strPage.size()).c_str());
    // Decodes in place: afterwards strEncoded holds the identifier itself.
    ASSERT_TRUE(strEncoded.ShowResult(Bedrox::c_szDefaultErrorReportKey));
    std::string strIdentifier = strEncoded.c_str();
    EXPECT_EQ(strIdentifier.find('/'), std::string::npos) << strIdentifier;
    // The identifier is a head, a semicolon and a decimal character sum. The head has a semicolon
    // of its own, so the last one must be taken.
    size_t iSum = strIdentifier.rfind(';');
    ASSERT_NE(iSum, std::string::npos);
    std::string strHead = strIdentifier.substr(0, iSum);
    EXPECT_EQ(strHead.substr(32), ";GrunkTest user");
    // The first character that is no lower-case hex digit stands at 32, so the head starts with
    // exactly 32 digits, followed by ";GrunkTest user".
    EXPECT_EQ(strHead.find_first_not_of("0123456789abcdef"), 32u);
    // The sum covers the head without the semicolon that follows it.
    EXPECT_EQ(strIdentifier.substr(iSum + 1), std::to_string(Wide(strHead).CharacterSum()));
}

TEST_F(ErrorReport, ServiceWritesTheAddressToATextFile)
{
    CTestApp app({u"grunk"});
    app->SetIsService(true);
    ASSERT_TRUE(app->WriteMiniDump(u"ErrorReport.zip", nullptr));
    app->SendErrorReport(Base::CError(u"boom"), u"GrunkTest", u"");
    EXPECT_TRUE(m_boxes.aTexts.empty());
    std::string strAddress = ReadBytes(DataFolder() + "Send Error Report.txt");
    // No host was given on the command line, so the built-in page is used. A service shows no box,
    // and the address goes to the file instead.
    EXPECT_EQ(strAddress.rfind("https://www.quellmoorgames.com/bugs/Submit.aspx?i=", 0), 0u) << strAddress;
    EXPECT_EQ(strAddress.back(), '\n');
}

TEST_F(ErrorReport, BrowserOpensWebAddressesOnly)
{
    CTestApp app({u"grunk"});
    Base::CString strError;
    for (const char16_t* pszUrl :
         {u"file:///etc/passwd", u"--help", u"/usr/bin/xterm", u"javascript:alert(1)"})
    {
        EXPECT_FALSE(app->JumpToWebsite(pszUrl, &strError, false)) << Narrow(pszUrl);
        EXPECT_NE(Narrow(strError).find("not a web address"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(m_strOpenerLog));

    // The blank and the quotes arrive unchanged and in a single argument, which shows that no
    // shell splits the address.
    EXPECT_TRUE(app->JumpToWebsite(u"https://example.org/a b?c=\"d\"", &strError, false));
    EXPECT_EQ(OpenedArguments(), (std::vector<std::string>{"1", "https://example.org/a b?c=\"d\""}));

    // The old PATH is dropped as well, so neither the script nor an installed opener can be found
    // and the start has to fail.
    setenv("PATH", (m_folder.Path() + "/nothing").c_str(), 1);
    EXPECT_FALSE(app->JumpToWebsite(u"http://example.org/", &strError, false));
    EXPECT_NE(Narrow(strError).find(" for http://example.org/"), std::string::npos) << Narrow(strError);
}

namespace
{

// Called inside EXPECT_EXIT, so the application and its crash hooks exist in the child process and
// not in the test runner.
void StartCrashReportingApp()
{
    SInitFlags flags;
    flags.bInstallCrashHooks = true;
    flags.bLogToMemory = true;
    static CTestApp* s_pApp = new CTestApp({u"grunk"}, flags); // never ends: the crash exits
    (void)s_pApp;
}

int Recurse(int nDepth, volatile char* pSink)
{
    // Each call takes at least 4096 bytes, so an 8 MB stack is used up in fewer than 2048 calls.
    // Being volatile, the array cannot be optimised away.
    volatile char achPad[4096];
    achPad[0] = char(nDepth);
    *pSink = achPad[0];
    if (nDepth < 0) // never: the stack runs out first
        return 0;
    // The addition after the call needs this frame's array, so the recursion cannot be turned into
    // a loop that uses no stack.
    return Recurse(nDepth + 1, pSink) + achPad[0];
}

// The value of a "name 0x..." line of the dump.
std::string DumpField(const std::string& strDump, const std::string& strPrefix)
{
    // The value is "0x" and 16 hex digits, 18 characters, taken after the first place the prefix
    // occurs. A missing prefix gives empty text.
    size_t i = strDump.find(strPrefix);
    return i == std::string::npos ? std::string() : strDump.substr(i + strPrefix.size(), 18);
}

} // namespace

TEST_F(ErrorReport, CrashLeavesTheDumpAndTheArchive)
{
    // Address 16 lies in the first page, which is not mapped, so the write raises SIGSEGV and the
    // dump shows 0x10 as the fault address. The pattern is matched against what the child writes
    // to stderr.
    EXPECT_EXIT(
        {
            StartCrashReportingApp();
            *reinterpret_cast<volatile int*>(uintptr_t(16)) = 1;
        },
        testing::ExitedWithCode(255), "Error 1001: Access Violation");
    // The test neither writes nor attaches log.txt; it comes from the application.
    EXPECT_EQ(ZipEntries(DataFolder() + "ErrorReport.zip"),
              (std::vector<std::string>{"GrunkTest.dmp", "log.txt"}));
    std::string strDump = ReadBytes("GrunkTest.dmp");
    EXPECT_NE(strDump.find("signal: 11 SIGSEGV code 1\nfault address: 0x0000000000000010\n"),
              std::string::npos)
        << strDump;
    // The stack starts at the faulting instruction.
    std::string strRip = DumpField(strDump, "  rip ");
    // Without this check two missing fields would compare equal as empty texts below.
    ASSERT_FALSE(strRip.empty());
    EXPECT_EQ(DumpField(strDump, "call stack:\n  "), strRip) << strDump;
    EXPECT_NE(strDump.find("/test_Bedrox\n"), std::string::npos); // among the modules
}

TEST_F(ErrorReport, StackOverflowStillLeavesADump)
{
    // A signal handler cannot run on a stack that is used up, so the dump appears only if the
    // handler has a stack of its own. Either error text is accepted.
    EXPECT_EXIT(
        {
            StartCrashReportingApp();
            volatile char chSink = 0;
            Recurse(0, &chSink);
        },
        testing::ExitedWithCode(255), "Stack Overflow|Access Violation");
    std::string strDump = ReadBytes("GrunkTest.dmp");
    EXPECT_NE(strDump.find("signal: 11 SIGSEGV"), std::string::npos) << strDump;
    EXPECT_NE(strDump.find("modules:\n"), std::string::npos);
    EXPECT_EQ(ZipEntries(DataFolder() + "ErrorReport.zip").size(), 2u);
}

/*
 * Checks what the application leaves in log.txt and log_old.txt after start-up and after
 * WriteLogFile. The tests work in a scratch folder holding older logs, switch the in-memory trace
 * on or off, and compare both files afterwards. The memory log belongs to the process and not to
 * an application object, so the tests that call WriteLogFile first set it to the state they need.
 */
#include "BedroxTestSupport.h"

#include "Bedrox/File.h"
#include "outside/Base/Trace.h"

namespace
{

// Adds a line of its own while the log is being written; the prefix check below expects it
// straight after the header.
class CLogSink : public Bedrox::IApplicationSink
{
public:
    int GetExitCode() override { return 0; }
    // The length must match the text: 9 characters plus the two of the line break make 11.
    void OnWriteLog(Bedrox::COutFile& file) override { file.PutAnsiStringChars("sink line\r\n", 11); }
};

// Traces one line on the platform's channel into the in-memory log.
void TraceLine(const char16_t* pszText)
{
    Base::g_trace[1] = 3;
    // The text goes in as an argument of "%s", so a percent sign in it is not taken as a format.
    BASE_TRACE(1, 1, u"%s", pszText);
}

} // namespace

TEST(Log, WithoutTraceNothingIsWritten)
{
    CScratchFolder folder;
    WriteBytes("log.txt", "previous");
    CTestApp app({u"grunk"});
    // An earlier test in the same process may have left the memory log on.
    Base::DisableLoggingToMemory();
    EXPECT_FALSE(app->WriteLogFile());
    EXPECT_EQ(ReadBytes("log.txt"), "previous");
}

TEST(Log, HeaderSinkLinesAndTraceInUtf8RotatedOnceARun)
{
    CScratchFolder folder;
    WriteBytes("log.txt", "run 1");
    WriteBytes("log_old.txt", "run 0");
    CTestApp app({u"grunk"});
    CLogSink sink;
    app->SetSink(&sink);
    Base::EnableLoggingToMemory(4096);
    TraceLine(u"Gr\u00FCn ready\n");

    ASSERT_TRUE(app->WriteLogFile());
    std::string strLog = ReadBytes("log.txt");
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(strLog.rfind("GrunkTest Debug Trace Log, version B010000\r\nsink line\r\n", 0), 0u) << strLog;
    EXPECT_NE(strLog.find("Gr\xC3\xBCn ready\n"), std::string::npos); // UTF-8, no mark
    EXPECT_NE(strLog.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(ReadBytes("log_old.txt"), "run 1");

    TraceLine(u"second\n");
    ASSERT_TRUE(app->WriteLogFile());
    EXPECT_NE(ReadBytes("log.txt").find("second"), std::string::npos);
    EXPECT_EQ(ReadBytes("log_old.txt"), "run 1"); // rotated only once a run
    // The sink is declared after the app and dies before it, so it must be detached before the
    // app's teardown.
    app->SetSink(nullptr);
}

TEST(Log, FailedWriteKeepsTheOldLogs)
{
    CScratchFolder folder;
    WriteBytes("log.txt", "run 1");
    WriteBytes("log_old.txt", "run 0");
    mkdir("log.txt.new", 0777); // the new log cannot be created
    CTestApp app({u"grunk"});
    Base::EnableLoggingToMemory(4096);
    TraceLine(u"lost\n");
    EXPECT_FALSE(app->WriteLogFile());
    EXPECT_EQ(ReadBytes("log.txt"), "run 1");
    EXPECT_EQ(ReadBytes("log_old.txt"), "run 0");
}

TEST(Log, StartUpRotatesAndKeepsTheTraceUnlessNoLog)
{
    CScratchFolder folder;
    WriteBytes("log.txt", "last run");
    {
        // WriteLogFile is not called in this test: start-up alone moves the old log away.
        SInitFlags flags;
        flags.bLogToMemory = true;
        CTestApp app({u"grunk"}, flags);
        EXPECT_EQ(ReadBytes("log_old.txt"), "last run");
        EXPECT_FALSE(std::filesystem::exists("log.txt"));
        EXPECT_NE(Base::GetMemoryLogData(), nullptr);
    }
    EXPECT_EQ(Base::GetMemoryLogData(), nullptr); // shutdown drops it
    SInitFlags flags;
    flags.bLogToMemory = true;
    CTestApp app({u"grunk", u"-nolog"}, flags);
    // The -nolog switch wins over the flag that asks for the memory log.
    EXPECT_EQ(Base::GetMemoryLogData(), nullptr);
}

/*
 * Crashes the program on purpose and checks both what it prints and the log it leaves. EXPECT_EXIT
 * runs each crash in a child process, where StartCrashReportingApp first sets up the crash hooks
 * and a trace kept in memory. The child must exit with code 255, and the parent then reads
 * log.txt, so the scratch folder has to outlive the child.
 */
#include "BedroxTestSupport.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cstdint>

namespace
{

// The program's start-up as far as crash handling goes: crash hooks, the trace kept in memory.
void StartCrashReportingApp()
{
    SInitFlags flags;
    flags.bInstallCrashHooks = true;
    flags.bLogToMemory = true;
    static CTestApp* s_pApp = new CTestApp({u"grunk"}, flags); // never ends: the crash exits
    (void)s_pApp;
    Base::g_trace[1] = 3;
    BASE_TRACE(1, 1, u"before the crash\n");
}

} // namespace

TEST(CrashDeathTest, AccessViolationWritesTheLogAndExits)
{
    CScratchFolder folder;
    EXPECT_EXIT(
        {
            StartCrashReportingApp();
            *reinterpret_cast<volatile int*>(uintptr_t(16)) = 1; // a real fault
        },
        testing::ExitedWithCode(255), "Error 1001: Access Violation");
    std::string strLog = ReadBytes("log.txt");
    // Searching backwards from position 0 finds the text at the very start or not at all.
    EXPECT_EQ(strLog.rfind("GrunkTest Debug Trace Log, version ", 0), 0u) << strLog;
    EXPECT_NE(strLog.find("before the crash"), std::string::npos);
    EXPECT_NE(strLog.find("Error 1001: Access Violation"), std::string::npos);
}

TEST(CrashDeathTest, FailedAssertionWritesTheLogAndExits)
{
    CScratchFolder folder;
    // The expected output is a regular expression, so its plus is escaped, unlike in the plain
    // search of the log below.
    EXPECT_EXIT(
        {
            StartCrashReportingApp();
            BASE_ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(255), "assertion failed: 1 \\+ 1 == 3 in tests/Bedrox/CrashTest.cpp");
    std::string strLog = ReadBytes("log.txt");
    EXPECT_NE(strLog.find("before the crash"), std::string::npos);
    EXPECT_NE(strLog.find("Error 0: assertion failed: 1 + 1 == 3"), std::string::npos) << strLog;
}

/*
 * Checks launching and restarting by having the application start this same test program. A test
 * puts a file path in an environment variable, the child finds it while its static objects are
 * built, writes its arguments there and exits, and the test waits for the file and compares. The
 * variable must be set before the launch so that the child inherits it.
 */
#include "BedroxTestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr const char* c_pszEchoVariable = "BEDROX_TEST_ECHO_ARGS_TO";

// When this test program is launched by a test below, it writes the arguments it received to
// the named file and ends before any test runs.
struct SEchoArguments
{
    SEchoArguments()
    {
        const char* pszOut = std::getenv(c_pszEchoVariable);
        if (!pszOut)
            return;
        // The kernel lists the arguments here with a zero byte after each, so they can be read
        // before main runs.
        std::string strArgs = ReadBytes("/proc/self/cmdline");
        std::string strTemp = std::string(pszOut) + ".part";
        WriteBytes(strTemp, strArgs);
        // The rename makes the file appear under its final name only once it is complete, so the
        // waiting test cannot read half of it.
        std::rename(strTemp.c_str(), pszOut);
        std::_Exit(0);
    }
} s_echoArguments;

// The arguments the launched program wrote, after its own path; empty when it never wrote.
std::vector<std::string> WaitForEcho(const std::string& strPath)
{
    // Waits at most 500 * 20 ms, which is 10 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(strPath); ++i)
        Bedrox::Sleep(20);
    std::string strBytes = ReadBytes(strPath);
    std::vector<std::string> aArgs;
    for (size_t i = 0; i < strBytes.size();)
    {
        // For "p\0-x\0" the zeros are at 1 and 4, giving "p" and "-x"; two zeros in a row give an
        // empty argument, which keeps its place.
        size_t iEnd = strBytes.find('\0', i);
        aArgs.push_back(strBytes.substr(i, iEnd - i));
        i = iEnd + 1;
    }
    if (!aArgs.empty())
        aArgs.erase(aArgs.begin());
    return aArgs;
}

std::u16string Self()
{
    return std::u16string(Bedrox::g_pApp->GetExeFileName(true).c_str());
}

} // namespace

TEST(Launch, EveryArgumentArrivesWhole)
{
    CScratchFolder folder;
    std::string strEcho = folder.Path() + "/echo.txt";
    setenv(c_pszEchoVariable, strEcho.c_str(), 1);
    CTestApp app({u"grunk"});
    std::u16string strSelf = Self();
    // The first entry fills the program's own slot, so a count of 4 delivers three arguments, the
    // empty one included.
    const char16_t* apszArgs[] = {u"ignored", u"a b\"c;d $(x) `y`", u"", u"-x"};
    EXPECT_TRUE(app->LaunchApp(strSelf.c_str(), 4, apszArgs, nullptr));
    unsetenv(c_pszEchoVariable);
    EXPECT_EQ(WaitForEcho(strEcho), (std::vector<std::string>{"a b\"c;d $(x) `y`", "", "-x"}));
}

TEST(Launch, FailureNamesFolderProgramArgumentsAndReason)
{
    CScratchFolder folder;
    CTestApp app({u"grunk"});
    const char16_t* apszArgs[] = {u"a.exe", u"-x"};
    Base::CString strError;
    EXPECT_FALSE(app->LaunchApp(u"no-such-program.exe", 2, apszArgs, &strError));
    EXPECT_EQ(Narrow(strError), folder.Path() + "/no-such-program.exe -x   file not found");
}

TEST(Launch, RestartPassesTheWholeCommandLineAndShutsDown)
{
    CScratchFolder folder;
    std::string strEcho = folder.Path() + "/restart.txt";
    setenv(c_pszEchoVariable, strEcho.c_str(), 1);
    CTestApp app({u"grunk", u"-map", u"two words"});
    app->AddArg(u"-fromoptions");
    EXPECT_TRUE(app->RestartApp(2500));
    unsetenv(c_pszEchoVariable);
    EXPECT_TRUE(app->IsShuttingDown());
    // The arguments from start-up come first, then the added one, then the delay; the program name
    // "grunk" is not passed on.
    EXPECT_EQ(WaitForEcho(strEcho),
              (std::vector<std::string>{"-map", "two words", "-fromoptions", "-sleepatstart", "2500"}));
}

TEST(Launch, RestartKeepsAnEarlierDelay)
{
    CScratchFolder folder;
    std::string strEcho = folder.Path() + "/again.txt";
    setenv(c_pszEchoVariable, strEcho.c_str(), 1);
    CTestApp app({u"grunk", u"-x"});
    app->AddArg(u"-sleepatstart"); // added after start-up, so still in the list
    app->AddArg(u"700");
    EXPECT_TRUE(app->RestartApp(2500));
    unsetenv(c_pszEchoVariable);
    // The delay already in the list wins: 2500 is neither put in its place nor added after it.
    EXPECT_EQ(WaitForEcho(strEcho), (std::vector<std::string>{"-x", "-sleepatstart", "700"}));
}

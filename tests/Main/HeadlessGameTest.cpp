#include "Main/Main.h"
#include "MainTestSupport.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"

#include <string>
#include <vector>

namespace
{

std::vector<std::string> s_aChecksumLines;

bool RecordChecksumLine(char16_t* pszText)
{
    std::u16string str(pszText);
    if (str.find(u"Checksum for tick") != std::u16string::npos)
        s_aChecksumLines.push_back(std::string(str.begin(), str.end()));
    return false;
}

struct SHeadlessRun
{
    int nExitCode;
    std::vector<std::string> aChecksums;
    Tethra::SSyncReport sync;
};

// The command-line game of two players, run headless in this process to its tick limit.
SHeadlessRun RunQuickGame(const std::string& strArt)
{
    std::vector<std::u16string> aArgs = {u"/proc/self/exe", u"-art",  U16(strArt), u"-debug", u"-launch",
                                         u"-players",       u"2",     u"-seed",     u"7",      u"-speed",
                                         u"max",            u"-ticks", u"6000"};
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aArgs)
        apsz.push_back(str.c_str());
    s_aChecksumLines.clear();
    Base::PFN_PRE_TRACE_HANDLER pfnOld = Base::SetPreTraceHandler(11, &RecordChecksumLine);
    SHeadlessRun run;
    run.nExitCode = AppMain(int(apsz.size()), apsz.data());
    Base::SetPreTraceHandler(11, pfnOld);
    run.aChecksums = s_aChecksumLines;
    run.sync = Tethra::GetSyncReport();
    return run;
}

} // namespace

TEST(HeadlessGameTest, RunsToItsLastTickWithAChecksumEvery200Ticks)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    SHeadlessRun first = RunQuickGame(strArt);
    EXPECT_EQ(first.nExitCode, 0);
    ASSERT_EQ(first.aChecksums.size(), 31u);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(first.aChecksums[i].rfind("Checksum for tick " + std::to_string(i * 200) + " sent", 0), 0u)
            << first.aChecksums[i];
    EXPECT_EQ(first.sync.cChecksumsSent, 31);
    EXPECT_GT(first.sync.cChecksumsCompared, 0);
    EXPECT_EQ(first.sync.tickOutOfSync, -1);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Kept in the test report, so that builds of other kinds can be compared against it.
    std::string strAll;
    for (const std::string& str : first.aChecksums)
        strAll += str.substr(0, str.find('\n')) + ";";
    RecordProperty("checksums", strAll);

    // The same game again computes the same checksums.
    SHeadlessRun second = RunQuickGame(strArt);
    EXPECT_EQ(second.nExitCode, 0);
    EXPECT_EQ(second.aChecksums, first.aChecksums);
}

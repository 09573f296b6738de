// The table of whole computer-player games, run from the release tree (`make ai-table`, which CI
// runs beside `make test`): every 2-player game ends with a winner before the cap, no computer
// player of a 4-player game stalls, and a game computes the same checksums in another process and
// in the debug build, and a computer player beats a person who does nothing. Outside that run (GRUNK_AI_TABLE unset) the tests skip.
#include "ComputerGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

namespace
{

constexpr int c_cTickCap = 60000;

bool IsTableRun()
{
    return std::getenv("GRUNK_AI_TABLE") != nullptr;
}

void ExpectNoStall(const AiTest::SComputerGame& game, const std::string& strCase)
{
    for (const Ai::SComputerPlayerReport& r : game.aReports)
    {
        EXPECT_TRUE(r.bPlayed) << strCase << " player " << r.idPlayer;
        EXPECT_GE(r.stats.cStructuresPlanned, 1) << strCase << " player " << r.idPlayer;
        EXPECT_GE(r.stats.cUnitsQueued, 10) << strCase << " player " << r.idPlayer;
    }
}

// The checksum lines of the seed's game as another process of the binary computes them.
std::vector<std::string> ChecksumsFromProcess(const std::string& strBinary, int nSeed, const std::string& strOut)
{
    const std::string strFilter = "--gtest_filter=ComputerGameTable.WritesChecksumsOfOneGame";
    const std::string strEnvOut = "GRUNK_AI_CHECKSUMS=" + strOut, strEnvSeed = "GRUNK_AI_SEED=" + std::to_string(nSeed);
    std::vector<std::string> aEnv;
    for (char** pp = environ; *pp; ++pp)
        if (std::string(*pp).rfind("GRUNK_AI_TABLE=", 0) != 0)
            aEnv.push_back(*pp);
    aEnv.push_back(strEnvOut);
    aEnv.push_back(strEnvSeed);
    std::vector<char*> apszEnv;
    for (std::string& str : aEnv)
        apszEnv.push_back(str.data());
    apszEnv.push_back(nullptr);
    std::vector<char*> apszArgs = {const_cast<char*>(strBinary.c_str()), const_cast<char*>(strFilter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, strBinary.c_str(), nullptr, nullptr, apszArgs.data(), apszEnv.data()) != 0)
        return {};
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    std::vector<std::string> aLines;
    std::ifstream in(strOut);
    for (std::string str; std::getline(in, str);)
        aLines.push_back(str);
    return aLines;
}

TEST(ComputerGameTable, TwoPlayerGamesEndWithAWinnerBeforeTheCap)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    // Seeds on the 2-player map, and one on a larger map (0: the player count's size).
    const struct
    {
        int nSeed, nMapSide;
    } aCases[] = {{7, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 160}};
    for (const auto& c : aCases)
    {
        const std::string strCase = "seed " + std::to_string(c.nSeed) + ", map side " + std::to_string(c.nMapSide);
        const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, c.nSeed, 2, c_cTickCap, c.nMapSide);
        EXPECT_EQ(game.nExitCode, 0) << strCase;
        ASSERT_EQ(game.aReports.size(), 2u) << strCase;
        EXPECT_EQ(AiTest::CountOut(game), 1) << strCase;
        // The game ended before the cap: its last checksum came before the cap's.
        EXPECT_LT(game.aChecksums.size(), size_t(c_cTickCap / 200)) << strCase;
        ExpectNoStall(game, strCase);
    }
}

TEST(ComputerGameTable, FourPlayerGamesOnTheirLargerMapsDoNotStall)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    for (int nSeed : {7, 11, 12})
    {
        const std::string strCase = "4 players, seed " + std::to_string(nSeed);
        const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, nSeed, 4, 30000);
        EXPECT_EQ(game.nExitCode, 0) << strCase;
        ASSERT_EQ(game.aReports.size(), 4u) << strCase;
        EXPECT_LE(AiTest::CountOut(game), 3) << strCase;
        ExpectNoStall(game, strCase);
    }
}

// Every player of seed 2 on a 256-side map starts building early (its mutant start once left a
// Thrall beyond a ridge, where it could not reach its base).
TEST(ComputerGameTable, EveryPlayerOfALargeFourPlayerMapBuildsEarly)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunComputerGame(
        strArt, {u"-debug", u"-launch", u"-autoplay", u"-players", u"4", u"-seed", u"2", u"-valleys", u"-mapsize",
                 u"256", u"-speed", u"max", u"-ticks", u"6000"});
    EXPECT_EQ(game.nExitCode, 0);
    ASSERT_EQ(game.aReports.size(), 4u);
    for (const Ai::SComputerPlayerReport& r : game.aReports)
    {
        EXPECT_GE(r.cStructuresBuilt, 4) << "player " << r.idPlayer;
        EXPECT_GE(r.cUnitsBuilt, 3) << "player " << r.idPlayer;
    }
}

TEST(ComputerGameTable, ChecksumsAgreeInAnotherProcessAndInTheDebugBuild)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, 7, 2, 20000);
    ASSERT_FALSE(game.aChecksums.empty());
    const std::string strSelf = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ChecksumsFromProcess(strSelf, 7, scratch.Path() + "/release.txt"), game.aChecksums);
    const std::string strDebug = std::string(GRUNK_SOURCE_DIR) + "/build/test/tests/AI/test_AI";
    if (!std::filesystem::exists(strDebug))
        GTEST_SKIP() << "no debug build at " << strDebug;
    EXPECT_EQ(ChecksumsFromProcess(strDebug, 7, scratch.Path() + "/debug.txt"), game.aChecksums);
}

TEST(ComputerGameTable, AComputerPlayerBeatsAPersonWhoDoesNothing)
{
    if (!IsTableRun())
        GTEST_SKIP() << "runs from the release tree: make ai-table";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    const AiTest::SComputerGame game = AiTest::RunComputerGame(
        strArt, {u"-debug", u"-launch", u"-players", u"2", u"-seed", u"1", u"-valleys", u"-speed", u"max", u"-ticks",
                 u"40000"});
    EXPECT_EQ(game.nExitCode, 0);
    ASSERT_EQ(game.aReports.size(), 2u);
    // The person's player is left alone and loses; the computer player wins.
    const Ai::SComputerPlayerReport& person = game.aReports[0].bPlayed ? game.aReports[1] : game.aReports[0];
    const Ai::SComputerPlayerReport& cpu = game.aReports[0].bPlayed ? game.aReports[0] : game.aReports[1];
    EXPECT_FALSE(person.bPlayed);
    EXPECT_TRUE(cpu.bPlayed);
    EXPECT_TRUE(person.bOut);
    EXPECT_FALSE(cpu.bOut);
}

// The child of the test above: one game, its checksum lines into the file GRUNK_AI_CHECKSUMS names.
TEST(ComputerGameTable, WritesChecksumsOfOneGame)
{
    const char* pszOut = std::getenv("GRUNK_AI_CHECKSUMS");
    const char* pszSeed = std::getenv("GRUNK_AI_SEED");
    if (!pszOut || !pszSeed)
        GTEST_SKIP() << "the child process of ChecksumsAgreeInAnotherProcessAndInTheDebugBuild";
    CProgramScratch scratch;
    const std::string strArt = scratch.MakeArtFolder();
    const AiTest::SComputerGame game = AiTest::RunAutoPlay(strArt, std::atoi(pszSeed), 2, 20000);
    std::ofstream out(pszOut);
    for (const std::string& str : game.aChecksums)
        out << str << "\n";
}

} // namespace

#include "GameTestSupport.h"
#include "ScriptedGame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr int c_cTicks = 2000;
constexpr const char* c_pszOutVariable = "GRUNK_CRC_SEQUENCE_OUT";

std::string ToText(const std::vector<Game::SGameCRC>& aCrcs)
{
    std::ostringstream out;
    for (const Game::SGameCRC& crc : aCrcs)
        out << int(crc.cWorkersTriggered) << ' ' << int(crc.nTraceCRC) << '\n';
    return out.str();
}

std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(DeterminismTest, SameGameTwiceInOneProcessGivesTheSameChecksums)
{
    std::vector<Game::SGameCRC> aFirst = GameTest::RunScriptedGame(c_cTicks);
    std::vector<Game::SGameCRC> aSecond = GameTest::RunScriptedGame(c_cTicks);
    ASSERT_EQ(aFirst.size(), size_t(c_cTicks));
    EXPECT_EQ(ToText(aFirst), ToText(aSecond));
    // The game does something: the checksum moves.
    EXPECT_NE(aFirst[10], aFirst[c_cTicks - 1]);
}

// Runs only as the child of the next test: writes the sequence where it is told to.
TEST(DeterminismTest, ChildProcessWritesItsSequence)
{
    const char* pszOut = std::getenv(c_pszOutVariable);
    if (!pszOut)
        GTEST_SKIP() << "run by SameGameInASecondProcessGivesTheSameChecksums";
    std::ofstream(pszOut, std::ios::binary) << ToText(GameTest::RunScriptedGame(c_cTicks));
}

TEST(DeterminismTest, SameGameInASecondProcessGivesTheSameChecksums)
{
    std::string strOut = ::testing::TempDir() + "grunk_crc_child_" + std::to_string(getpid()) + ".txt";
    std::string strFilter = "--gtest_filter=DeterminismTest.ChildProcessWritesItsSequence";
    std::string strEnv = std::string(c_pszOutVariable) + "=" + strOut;
    std::vector<char*> apszEnv;
    for (char** pp = environ; *pp; ++pp)
        apszEnv.push_back(*pp);
    apszEnv.push_back(strEnv.data());
    apszEnv.push_back(nullptr);
    char szExe[] = "/proc/self/exe";
    char* apszArgs[] = {szExe, strFilter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, szExe, nullptr, nullptr, apszArgs, apszEnv.data()), 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    std::string strChild = ReadFile(strOut);
    std::remove(strOut.c_str());
    EXPECT_EQ(strChild, ToText(GameTest::RunScriptedGame(c_cTicks)));
}

// The sequence in the fixture was written by a release build; a debug build must match it.
// Whenever the simulation's checksummed traces change on purpose, write it anew from a release
// tree: GRUNK_CRC_SEQUENCE_OUT=$PWD/tests/data/game/scripted_game_crcs.txt
//   build/release/tests/Game/test_Game --gtest_filter=DeterminismTest.ChildProcessWritesItsSequence
TEST(DeterminismTest, ChecksumsMatchTheSequenceTheOtherBuildTypeWrote)
{
    std::string strExpected = ReadFile(std::string(GRUNK_TEST_DATA_DIR) + "/game/scripted_game_crcs.txt");
    ASSERT_FALSE(strExpected.empty());
    EXPECT_EQ(ToText(GameTest::RunScriptedGame(c_cTicks)), strExpected);
}

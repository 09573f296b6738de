// Network play between processes: the host program and its clients run as children of the test,
// on loopback, each with a data folder of its own.
#include "MainTestSupport.h"
#include "Tethra/Replay.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

const std::string c_strProgram = std::string(GRUNK_BINARY_DIR) + "/src/Main/grunk";

std::string ReadText(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// One run of the program with its own data folder; its standard output and error go to a file.
class CChild
{
public:
    CChild(const std::string& strFolder, const std::vector<std::string>& aArgs) : m_strFolder(strFolder)
    {
        std::filesystem::create_directories(strFolder);
        std::vector<std::string> aEnv = {"XDG_DATA_HOME=" + strFolder, "XDG_DOCUMENTS_DIR=" + strFolder,
                                         "XDG_CONFIG_HOME=" + strFolder, "SDL_VIDEODRIVER=dummy"};
        for (char** p = environ; *p; ++p)
            if (std::string(*p).rfind("XDG_", 0) != 0)
                aEnv.push_back(*p);
        std::vector<char*> apszEnv;
        for (std::string& str : aEnv)
            apszEnv.push_back(str.data());
        apszEnv.push_back(nullptr);
        std::vector<std::string> aAll = {c_strProgram};
        aAll.insert(aAll.end(), aArgs.begin(), aArgs.end());
        std::vector<char*> apszArgs;
        for (std::string& str : aAll)
            apszArgs.push_back(str.data());
        apszArgs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string strOut = OutputPath();
        posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&m_pid, c_strProgram.c_str(), &actions, nullptr, apszArgs.data(), apszEnv.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CChild()
    {
        if (m_pid > 0 && m_nExit == -2)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::string OutputPath() const { return m_strFolder + "/output.txt"; }
    std::string Output() const { return ReadText(OutputPath()); }
    // The exit code, or -1 when the run was stopped after the time limit.
    int Wait(int secLimit = 120)
    {
        auto start = std::chrono::steady_clock::now();
        while (m_nExit == -2)
        {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid)
                m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
            else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(secLimit))
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_nExit = -1;
            }
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_nExit;
    }
    // The port the host program printed, or 0.
    int WaitForPort()
    {
        for (int i = 0; i < 1000; ++i)
        {
            std::string str = Output();
            size_t i0 = str.find(" port ");
            if (i0 != std::string::npos && str.find('\n', i0) != std::string::npos)
                return std::stoi(str.substr(i0 + 6));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    std::string ReplayPath() const { return m_strFolder + "/Grunk/Replays/lastgame.replay"; }

private:
    std::string m_strFolder;
    pid_t m_pid = -1;
    int m_nExit = -2;
};

// The checksum records of a recording, each as its tick and saved bytes.
std::vector<std::string> ReadRecordedChecksums(const std::string& strPath)
{
    std::string strBytes = ReadText(strPath);
    Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
    Tethra::SReplayContents replay;
    Base::CString strError;
    EXPECT_TRUE(Tethra::ReadReplayContents(in, uint32_t(strBytes.size()), replay, strError))
        << strPath << ": " << strError.ToUTF8().c_str();
    std::vector<std::string> aChecksums;
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
        if (rec.nType == Tethra::REPLAY_CHECKSUM)
        {
            Base::COutBuffer out(64);
            rec.crc.Save(out);
            aChecksums.push_back(std::to_string(rec.tick) + ":" + std::string(out.GetData(), out.GetWrittenSize()));
        }
    return aChecksums;
}

const std::vector<std::string> c_aGameArgs = {"-debug", "-seed", "7", "-speed", "max"};

struct SNetworkGame
{
    const char* pszName;
    int cPlayers;
    int ticks;
};

class NetworkGameTest : public ::testing::TestWithParam<SNetworkGame>
{
};

TEST_P(NetworkGameTest, PlayersInSeparateProcessesPlayOneGameInSync)
{
    const SNetworkGame& game = GetParam();
    CScratchFolder scratch;
    std::vector<std::string> aHostArgs = {"-host"};
    aHostArgs.insert(aHostArgs.end(), c_aGameArgs.begin(), c_aGameArgs.end());
    CChild host(scratch.Path() + "/host", aHostArgs);
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    std::vector<std::unique_ptr<CChild>> apPlayers;
    for (int i = 0; i < game.cPlayers; ++i)
    {
        std::string strName(1, char('A' + i));
        std::vector<std::string> aArgs = {"-join", "127.0.0.1:" + std::to_string(nPort), "-player", strName,
                                          "-ticks", std::to_string(game.ticks)};
        if (i == 0)
            aArgs.insert(aArgs.end(), {"-hostgame", "-expect", std::to_string(game.cPlayers)});
        aArgs.insert(aArgs.end(), c_aGameArgs.begin(), c_aGameArgs.end());
        apPlayers.push_back(std::make_unique<CChild>(scratch.Path() + "/" + strName, aArgs));
    }
    for (auto& pPlayer : apPlayers)
    {
        EXPECT_EQ(pPlayer->Wait(), 0) << pPlayer->Output();
        EXPECT_NE(pPlayer->Output().find("grunk: tick limit; last tick"), std::string::npos) << pPlayer->Output();
        EXPECT_NE(pPlayer->Output().find("out of sync: none"), std::string::npos) << pPlayer->Output();
    }
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    std::string strHost = host.Output();
    EXPECT_NE(strHost.find("grunk host: every player left"), std::string::npos) << strHost;
    EXPECT_NE(strHost.find("out of sync: none"), std::string::npos) << strHost;
    EXPECT_EQ(strHost.find("checksums compared 0;"), std::string::npos) << strHost;

    // Every recording holds the same checksums and plays back matching each of them.
    std::vector<std::string> aFirst = ReadRecordedChecksums(apPlayers[0]->ReplayPath());
    EXPECT_GE(aFirst.size(), size_t(game.ticks / 200));
    for (size_t i = 0; i < apPlayers.size(); ++i)
    {
        SCOPED_TRACE("player " + std::to_string(i));
        std::vector<std::string> aChecksums = ReadRecordedChecksums(apPlayers[i]->ReplayPath());
        size_t c = std::min(aChecksums.size(), aFirst.size());
        EXPECT_GE(c, size_t(game.ticks / 200));
        EXPECT_EQ(std::vector<std::string>(aChecksums.begin(), aChecksums.begin() + long(c)),
                  std::vector<std::string>(aFirst.begin(), aFirst.begin() + long(c)));
        CChild playback(scratch.Path() + "/playback" + std::to_string(i),
                        {"-replay", apPlayers[i]->ReplayPath(), "-speed", "max"});
        EXPECT_EQ(playback.Wait(), 0) << playback.Output();
        EXPECT_NE(playback.Output().find("recorded checksums matched, every one"), std::string::npos)
            << playback.Output();
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, NetworkGameTest,
                         ::testing::Values(SNetworkGame{"TwoPlayers", 2, 1000}),
                         [](const ::testing::TestParamInfo<SNetworkGame>& info) { return info.param.pszName; });

TEST(NetworkJoinTest, JoinFailuresTellWhyAndFailTheRun)
{
    CScratchFolder scratch;
    // Nobody listens on a port a closed listener had.
    int nFreePort;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        nFreePort = acceptor.local_endpoint().port();
    }
    CChild nobody(scratch.Path() + "/nobody", {"-join", "127.0.0.1:" + std::to_string(nFreePort), "-player", "A"});
    EXPECT_EQ(nobody.Wait(30), 1) << nobody.Output();
    EXPECT_NE(nobody.Output().find("There was no response from the Game Server."), std::string::npos)
        << nobody.Output();

    CChild host(scratch.Path() + "/host", {"-host"});
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    std::string strTarget = "127.0.0.1:" + std::to_string(nPort);
    CChild first(scratch.Path() + "/A", {"-join", strTarget, "-player", "A", "-ticks", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    CChild sameName(scratch.Path() + "/A2", {"-join", strTarget, "-player", "A"});
    EXPECT_EQ(sameName.Wait(30), 1) << sameName.Output();
    EXPECT_NE(sameName.Output().find("Someone with your username is already playing"), std::string::npos)
        << sameName.Output();
}

} // namespace

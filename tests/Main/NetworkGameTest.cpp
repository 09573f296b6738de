// Network play between processes: the host program and its clients run as children of the test,
// on loopback, each with a data folder of its own.
#include "MainTestSupport.h"
#include "Tethra/Client.h"
#include "Tethra/Messages.h"
#include "Tethra/Replay.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"
#include "outside/Wirra/Frame.h"
#include "outside/Wirra/NetHost.h"
#include "outside/Wirra/NetString.h"
#include "outside/Wirra/Wirra.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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
        EXPECT_EQ(
            posix_spawn(&m_pid, c_strProgram.c_str(), &actions, nullptr, apszArgs.data(), apszEnv.data()), 0);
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
    // True once the run ended (its exit code is then Wait's).
    bool HasEnded()
    {
        int nStatus = 0;
        if (m_nExit == -2 && waitpid(m_pid, &nStatus, WNOHANG) == m_pid)
            m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128;
        return m_nExit != -2;
    }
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
    // The port the host program printed, or 0 when it printed none in a minute.
    int WaitForPort()
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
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
            aChecksums.push_back(std::to_string(rec.tick) + ":" +
                                 std::string(out.GetData(), out.GetWrittenSize()));
        }
    return aChecksums;
}

// The round and checksum records of a recording up to tickLast, each as its type, tick and bytes:
// a player stops at the first frame that reaches its tick limit, and a loaded one has taken in
// rounds a few ticks further by then.
std::vector<std::string> ReadRecordedGame(const std::string& strPath, int tickLast)
{
    std::string strBytes = ReadText(strPath);
    Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
    Tethra::SReplayContents replay;
    Base::CString strError;
    EXPECT_TRUE(Tethra::ReadReplayContents(in, uint32_t(strBytes.size()), replay, strError)) << strPath;
    // Rounds are recorded as they arrive and checksums as their tick runs, so how the two
    // interleave depends on each machine's timing: the rounds come first, then the checksums.
    std::vector<std::string> aRounds, aChecksums;
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
    {
        if (rec.tick > tickLast)
            continue;
        std::string strRecord = std::to_string(rec.nType) + "@" + std::to_string(rec.tick) + ":";
        if (rec.nType == Tethra::REPLAY_ROUND)
            aRounds.push_back(strRecord + std::string(rec.abRound.begin(), rec.abRound.end()));
        else if (rec.nType == Tethra::REPLAY_CHECKSUM)
            aChecksums.push_back(strRecord + std::to_string(Game::SGameCRC::GetHashValue(rec.crc)));
    }
    aRounds.insert(aRounds.end(), aChecksums.begin(), aChecksums.end());
    return aRounds;
}

const std::vector<std::string> c_aGameArgs = {"-debug", "-seed", "7", "-speed", "max"};

struct SNetworkGame
{
    const char* pszName;
    int cPlayers;
    int ticks;
    // The first player resigns at this tick (-1: nobody resigns); the run's outcome then.
    int tickResign;
    const char* pszOutcome;
    // The -speed of every program: a client sleeps between its ticks and wakes for the host's
    // messages, at normal speed and at the server's pace alike.
    const char* pszSpeed = "max";
};

class NetworkGameTest : public ::testing::TestWithParam<SNetworkGame>
{
};

TEST_P(NetworkGameTest, PlayersInSeparateProcessesPlayOneGameInSync)
{
    const SNetworkGame& game = GetParam();
    const std::vector<std::string> aGameArgs = {"-debug", "-seed", "7", "-speed", game.pszSpeed};
    CScratchFolder scratch;
    std::vector<std::string> aHostArgs = {"-host"};
    aHostArgs.insert(aHostArgs.end(), aGameArgs.begin(), aGameArgs.end());
    CChild host(scratch.Path() + "/host", aHostArgs);
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    std::vector<std::unique_ptr<CChild>> apPlayers;
    for (int i = 0; i < game.cPlayers; ++i)
    {
        std::string strName(1, char('A' + i));
        std::vector<std::string> aArgs = {"-join",   "127.0.0.1:" + std::to_string(nPort),
                                          "-player", strName,
                                          "-ticks",  std::to_string(game.ticks)};
        if (i == 0)
            aArgs.insert(aArgs.end(), {"-hostgame", "-expect", std::to_string(game.cPlayers)});
        if (i == 0 && game.tickResign >= 0)
            aArgs.insert(aArgs.end(), {"-resignat", std::to_string(game.tickResign)});
        aArgs.insert(aArgs.end(), aGameArgs.begin(), aGameArgs.end());
        apPlayers.push_back(std::make_unique<CChild>(scratch.Path() + "/" + strName, aArgs));
    }
    for (auto& pPlayer : apPlayers)
    {
        EXPECT_EQ(pPlayer->Wait(), 0) << pPlayer->Output();
        EXPECT_NE(pPlayer->Output().find(std::string("grunk: ") + game.pszOutcome + "; last tick"),
                  std::string::npos)
            << pPlayer->Output();
        EXPECT_NE(pPlayer->Output().find("out of sync: none"), std::string::npos) << pPlayer->Output();
        if (game.tickResign >= 0) // every player hears of the resign (quit reason 2)
        {
            // When the resign ends the game, the resigner exits at once: a player whose ticks lag
            // behind hears the server's notice of the exit (reason 1) before its round with the
            // resign runs, and a player heard leaving is not announced again.
            const bool bExitMayComeFirst =
                &pPlayer != &apPlayers[0] && std::string(game.pszOutcome) == "game over";
            const bool bHeard = pPlayer->Output().find("grunk: A quit with reason 2") != std::string::npos ||
                                (bExitMayComeFirst &&
                                 pPlayer->Output().find("grunk: A quit with reason 1") != std::string::npos);
            EXPECT_TRUE(bHeard) << pPlayer->Output();
        }
    }
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    std::string strHost = host.Output();
    EXPECT_NE(strHost.find("grunk host: every player left"), std::string::npos) << strHost;
    EXPECT_NE(strHost.find("out of sync: none"), std::string::npos) << strHost;
    EXPECT_EQ(strHost.find("checksums compared 0;"), std::string::npos) << strHost;

    // Every recording holds the same checksums and plays back matching each of them.
    size_t cAtLeast =
        size_t((game.tickResign >= 0 && game.cPlayers == 2 ? game.tickResign : game.ticks) / 200);
    std::vector<std::string> aFirst = ReadRecordedChecksums(apPlayers[0]->ReplayPath());
    EXPECT_GE(aFirst.size(), cAtLeast);
    for (size_t i = 0; i < apPlayers.size(); ++i)
    {
        SCOPED_TRACE("player " + std::to_string(i));
        std::vector<std::string> aChecksums = ReadRecordedChecksums(apPlayers[i]->ReplayPath());
        size_t c = std::min(aChecksums.size(), aFirst.size());
        EXPECT_GE(c, cAtLeast);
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
                         ::testing::Values(SNetworkGame{"TwoPlayers", 2, 1000, -1, "tick limit"},
                                           // The resigning player watches on while the other three play.
                                           SNetworkGame{"FourPlayersOneResigns", 4, 1000, 300, "tick limit"},
                                           // The other player's team is the last: the game is over for both.
                                           SNetworkGame{"TwoPlayersOneResigns", 2, 3000, 500, "game over"},
                                           SNetworkGame{"TwoPlayersAtNormalSpeed", 2, 1000, -1, "tick limit",
                                                        "100"}),
                         [](const ::testing::TestParamInfo<SNetworkGame>& info)
                         { return info.param.pszName; });

// What a raw peer does wrong once the game reached its tick.
enum BAD_DEED
{
    BD_HALF_FRAME_THEN_SILENCE,
    BD_FRAME_OVER_CAP,
    BD_HOST_ONLY_MESSAGE,
    BD_ROUND_COMMAND_OF_WRONG_SIZE,
    BD_UNKNOWN_TYPE,
    // Commands whose fields do not fill their payload, or whose values no client sends.
    BD_FIELDS_SHORT,
    BD_FIELDS_BEYOND,
    BD_ORDER_OUT_OF_RANGE,
    BD_BAD_QUIT_REASON,
    BD_OVERSIZED_COMMAND,
    // A command whose bytes would read as another player's block, or a launch.
    BD_SPOOFED_BLOCK,
    BD_SMUGGLED_LAUNCH,
    BD_LAUNCH_MESSAGE,
    // Well-formed commands that once ended every honest game: tile -1, a build order on no site plan.
    BD_TILE_MINUS_ONE_AND_NO_SITE_PLAN,
    BD_CHECKSUM_OUT_OF_WINDOW,
    BD_FORGED_CHECKSUM,
    BD_FLOOD,
    // Game messages before the launch (its tick is -1): the peer is logged on, nothing more.
    BD_GAME_MESSAGES_BEFORE_LAUNCH,
    // Nothing wrong: the peer logs on, is ready and answers pings.
    BD_NONE,
};

// A player without a game client: it logs on, is ready, enters the launched game, answers pings and
// then, at its tick, sends what it should not.
class CRawPeer
{
public:
    CRawPeer(asio::io_context& io, int nPort, const std::string& strName, BAD_DEED deed, int tickDeed)
        : m_socket(io), m_deed(deed), m_tickDeed(tickDeed)
    {
        asio::error_code ec;
        m_socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), uint16_t(nPort)), ec);
        EXPECT_FALSE(ec) << ec.message();
        m_socket.non_blocking(true, ec);
        Base::COutBuffer logon(64);
        logon.PutUChar(Wirra::WM_LOGON);
        logon.PutAnsiString(Base::CAnsiString(Tethra::c_pszProtocolVersion));
        logon.PutUTF8String(Base::CString(U16(strName).c_str()));
        logon.PutUTF8String(Base::CString());
        logon.PutInt(6); // a plain join's record: int value, int16 performance
        logon.PutInt(0);
        logon.PutShort(100);
        SendMessage(logon);
        SendBytes({Tethra::MSG_PLAYER_STATE, 0}); // ready
    }

    void Pump()
    {
        char ach[4096];
        for (;;)
        {
            asio::error_code ec;
            size_t cb = m_socket.read_some(asio::buffer(ach), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again)
                break;
            if (ec)
            {
                m_bClosed = true;
                return;
            }
            m_reader.Feed(ach, cb);
        }
        std::string strMessage;
        while (m_reader.Next(strMessage) == Wirra::CFrameReader::FR_FRAME)
            OnMessage(strMessage);
    }

    // Sends a private message to that player once it entered the game.
    void SetPrivateTo(const std::string& strName) { m_strPrivateTo = strName; }
    // Sets the player id a spoofed block names.
    void SetVictim(int idVictim) { m_idVictim = idVictim; }
    const std::vector<std::string>& Privates() const { return m_aPrivates; }
    bool WasAccepted() const { return m_bAccepted; }
    bool HasDoneItsDeed() const { return m_bDeedDone; }
    bool WasClosedByHost() const { return m_bClosed; }

private:
    void OnMessage(const std::string& strMessage)
    {
        Base::CInBuffer in(strMessage.data() + 1, int(strMessage.size() - 1));
        switch (uint8_t(strMessage[0]))
        {
        case Wirra::WM_LOGON_RESULT:
            m_bAccepted = in.GetUChar() == Wirra::c_nLogonAccepted;
            if (m_bAccepted && m_tickDeed < 0 && !m_bDeedDone)
                DoDeed(0);
            break;
        case Wirra::WM_PING:
            if (!m_bSilent)
            {
                Base::COutBuffer reply(8);
                reply.PutUChar(Wirra::WM_PING_REPLY);
                reply.PutUInt(in.GetUInt());
                SendMessage(reply);
            }
            break;
        case Tethra::MSG_TICK_NOTICE:
        {
            int tick = in.GetInt();
            if (!m_bEntered)
            {
                m_bEntered = true;
                SendBytes({Tethra::MSG_ENTERED_GAME});
                if (!m_strPrivateTo.empty())
                    SendPrivate();
            }
            if (tick >= m_tickDeed && !m_bDeedDone)
                DoDeed(tick);
            break;
        }
        case Tethra::MSG_PRIVATE:
        {
            Base::CString strFrom = in.GetUTF8String();
            Base::CString strText = in.GetUTF8String();
            m_aPrivates.push_back(std::string(strFrom.ToUTF8().c_str()) + "|" + strText.ToUTF8().c_str());
            break;
        }
        default:
            break;
        }
    }

    // A private message that claims another sender: the host names the real one.
    void SendPrivate()
    {
        Base::COutBuffer out(64);
        out.PutUChar(Tethra::MSG_HOST_REQUEST);
        out.PutUChar(1);
        out.PutUTF8String(Base::CString(U16(m_strPrivateTo).c_str()));
        out.PutUTF8String(Base::CString(u"A: hello"));
        SendMessage(out);
    }

    void DoDeed(int tick)
    {
        m_bDeedDone = true;
        std::string strBytes;
        switch (m_deed)
        {
        case BD_FIELDS_SHORT:
            SendBytes({Tethra::MSG_MOVE, 3}); // the row is missing
            return;
        case BD_FIELDS_BEYOND:
            SendBytes({Tethra::MSG_MOVE, 3, 4, 0});
            return;
        case BD_ORDER_OUT_OF_RANGE:
            for (int i = 0; i < 3; ++i)
                SendBytes({Tethra::MSG_ORDER, 100});
            return;
        case BD_BAD_QUIT_REASON:
            SendBytes({Tethra::MSG_PLAYER_QUITS, 5}); // the silent reason of a server shutdown
            return;
        case BD_OVERSIZED_COMMAND:
        {
            Base::COutBuffer out(1100);
            out.PutUChar(Tethra::MSG_SELECT_UNITS);
            for (int i = 0; i < 1025; ++i)
                out.PutUChar(1);
            SendMessage(out);
            return;
        }
        case BD_SPOOFED_BLOCK:
            SendBytes(
                {Tethra::MSG_SELECT_OBJECT, 9, Tethra::MSG_ROUND_PLAYER, m_idVictim, Tethra::MSG_LEAVE_GAME});
            return;
        case BD_SMUGGLED_LAUNCH:
            SendBytes({Tethra::MSG_SELECT_OBJECT, 9, Tethra::MSG_LAUNCH_GAME, 0});
            return;
        case BD_LAUNCH_MESSAGE:
            SendBytes({Tethra::MSG_LAUNCH_GAME, 0});
            return;
        case BD_TILE_MINUS_ONE_AND_NO_SITE_PLAN:
            for (int id = 1; id < 40; ++id)
            {
                SendBytes({Tethra::MSG_SELECT_OBJECT, id});
                SendBytes({Tethra::MSG_HUT_ACTION, 255, 0});
                SendBytes({Tethra::MSG_MOVE, 255, 0});
                SendBytes({Tethra::MSG_HARVEST, 255, 0});
                SendBytes({Tethra::MSG_PLACE_SITEPLAN, 4, 255, 0});
                SendBytes({Tethra::MSG_BUILD_SITEPLAN, id});
            }
            return;
        case BD_CHECKSUM_OUT_OF_WINDOW:
            SendChecksum(tick + 200000, 0xEE);
            SendChecksum(tick + 1, 0xEE);
            return;
        case BD_FORGED_CHECKSUM:
            SendChecksum((tick / 200 + 1) * 200, 0xEE);
            return;
        case BD_FLOOD:
            for (int i = 0; i < 2100; ++i)
                strBytes += std::string("\x01\0\0\0", 4) + char(Tethra::MSG_QUEUE_ORDERS_ON);
            break;
        case BD_GAME_MESSAGES_BEFORE_LAUNCH:
            SendBytes({Tethra::MSG_ENTERED_GAME});
            SendBytes({Tethra::MSG_FLEE});
            SendChecksum(0, 0xEE);
            return;
        case BD_HALF_FRAME_THEN_SILENCE:
            strBytes = std::string("\x0a\0\0\0", 4) + std::string(3, char(Tethra::MSG_CHAT));
            m_bSilent = true;
            break;
        case BD_FRAME_OVER_CAP:
        {
            uint32_t cb = Wirra::c_cbMaxFrame + 1;
            for (int i = 0; i < 4; ++i)
                strBytes.push_back(char((cb >> (8 * i)) & 0xFF));
            strBytes.append(1000, char(Tethra::MSG_CHAT));
            break;
        }
        case BD_HOST_ONLY_MESSAGE:
            SendBytes({Tethra::MSG_BOOT, 1});
            return;
        case BD_ROUND_COMMAND_OF_WRONG_SIZE:
            SendBytes({Tethra::MSG_RECALL_GROUP, 1, 2, 3}); // takes one byte
            return;
        case BD_UNKNOWN_TYPE:
            SendBytes({99, 1});
            return;
        case BD_NONE:
            return;
        }
        Write(strBytes);
    }

    void SendChecksum(int tick, int nValue)
    {
        Base::COutBuffer out(16);
        out.PutUChar(Tethra::MSG_CLIENT_CRC);
        out.PutInt(tick);
        out.PutUChar(uint8_t(nValue));
        out.PutUChar(uint8_t(nValue));
        SendMessage(out);
    }
    void SendBytes(std::initializer_list<int> aBytes)
    {
        Base::COutBuffer out(16);
        for (int n : aBytes)
            out.PutUChar(uint8_t(n));
        SendMessage(out);
    }
    void SendMessage(Base::COutBuffer& out)
    {
        std::string strFrame;
        Wirra::AppendFrame(strFrame, out.GetData(), out.GetWrittenSize());
        Write(strFrame);
    }
    void Write(const std::string& strBytes)
    {
        // Small enough for the socket's buffer: a blocking write of it returns at once.
        m_socket.non_blocking(false);
        asio::error_code ec;
        asio::write(m_socket, asio::buffer(strBytes), ec);
        m_socket.non_blocking(true, ec);
    }

    asio::ip::tcp::socket m_socket;
    Wirra::CFrameReader m_reader;
    BAD_DEED m_deed;
    int m_tickDeed;
    int m_idVictim = 0;
    bool m_bAccepted = false;
    bool m_bEntered = false;
    bool m_bSilent = false;
    bool m_bDeedDone = false;
    bool m_bClosed = false;
    std::string m_strPrivateTo;
    std::vector<std::string> m_aPrivates;
};

// Pumps the peers until the condition holds or secLimit seconds have passed; whether it holds.
bool PumpUntil(const std::vector<CRawPeer*>& apPeers, int secLimit, const std::function<bool()>& condition)
{
    auto start = std::chrono::steady_clock::now();
    while (!condition())
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(secLimit))
            return false;
        for (CRawPeer* pPeer : apPeers)
            pPeer->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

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
    CChild nobody(scratch.Path() + "/nobody",
                  {"-join", "127.0.0.1:" + std::to_string(nFreePort), "-player", "A"});
    EXPECT_EQ(nobody.Wait(30), 1) << nobody.Output();
    EXPECT_NE(nobody.Output().find("There was no response from the Game Server."), std::string::npos)
        << nobody.Output();

    CChild host(scratch.Path() + "/host", {"-host"});
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    std::string strTarget = "127.0.0.1:" + std::to_string(nPort);
    // The first A is a peer of the test's own: the second starts once the host has taken its logon.
    asio::io_context io;
    CRawPeer first(io, nPort, "A", BD_NONE, -1);
    ASSERT_TRUE(PumpUntil({&first}, 60, [&] { return first.WasAccepted(); })) << host.Output();
    CChild sameName(scratch.Path() + "/A2", {"-join", strTarget, "-player", "A"});
    EXPECT_TRUE(PumpUntil({&first}, 60, [&] { return sameName.HasEnded(); }));
    EXPECT_EQ(sameName.Wait(0), 1) << sameName.Output();
    EXPECT_NE(sameName.Output().find("Someone with your username is already playing"), std::string::npos)
        << sameName.Output();
    EXPECT_FALSE(first.WasClosedByHost());
}

struct SRawPeerCase
{
    const char* pszName;
    BAD_DEED deed;
    int tickDeed;
    int nQuitReason; // what the host tells the others
};

// Five raw peers play along, and one after the other each sends what it should not; each is dropped
// with its reason, the players hear of it, and their game plays on to its end in sync.
TEST(NetworkBadPeerTest, EachBadPeerIsDroppedAndTheGamePlaysOn)
{
    const SRawPeerCase c_aCases[] = {
        {"R1", BD_HALF_FRAME_THEN_SILENCE, 100, 4}, // silent for the host's limit of 8 seconds
        {"R2", BD_FRAME_OVER_CAP, 200, 17},
        {"R3", BD_HOST_ONLY_MESSAGE, 300, 17},
        {"R4", BD_ROUND_COMMAND_OF_WRONG_SIZE, 400, 17},
        {"R5", BD_UNKNOWN_TYPE, 500, 17},
    };
    const int c_ticks = 1200;
    CScratchFolder scratch;
    std::vector<std::string> aHostArgs = {"-host", "-silence", "8"};
    aHostArgs.insert(aHostArgs.end(), c_aGameArgs.begin(), c_aGameArgs.end());
    CChild host(scratch.Path() + "/host", aHostArgs);
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    // The raw peers take the first slots before the players join: the slots decide the teams, and
    // only with the peers' teams the game lasts until the silent one is dropped.
    asio::io_context io;
    std::vector<std::unique_ptr<CRawPeer>> apRaw;
    for (const SRawPeerCase& rawCase : c_aCases)
        apRaw.push_back(
            std::make_unique<CRawPeer>(io, nPort, rawCase.pszName, rawCase.deed, rawCase.tickDeed));
    apRaw[4]->SetPrivateTo("r4"); // names compare without case
    auto startLogon = std::chrono::steady_clock::now();
    auto IsEveryPeerAccepted = [&apRaw]
    { return std::all_of(apRaw.begin(), apRaw.end(), [](const auto& pRaw) { return pRaw->WasAccepted(); }); };
    while (!IsEveryPeerAccepted() && std::chrono::steady_clock::now() - startLogon < std::chrono::seconds(60))
    {
        for (auto& pRaw : apRaw)
            pRaw->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(IsEveryPeerAccepted()) << host.Output();
    std::vector<std::unique_ptr<CChild>> apPlayers;
    for (const char* pszName : {"A", "B"})
    {
        std::vector<std::string> aArgs = {"-join",   "127.0.0.1:" + std::to_string(nPort),
                                          "-player", pszName,
                                          "-ticks",  std::to_string(c_ticks)};
        if (apPlayers.empty())
            aArgs.insert(aArgs.end(), {"-hostgame", "-expect", "7"});
        aArgs.insert(aArgs.end(), c_aGameArgs.begin(), c_aGameArgs.end());
        apPlayers.push_back(std::make_unique<CChild>(scratch.Path() + "/" + pszName, aArgs));
    }

    auto start = std::chrono::steady_clock::now();
    while (!(apPlayers[0]->HasEnded() && apPlayers[1]->HasEnded()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(180))
    {
        for (auto& pRaw : apRaw)
            pRaw->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = 0; i < apRaw.size(); ++i)
    {
        SCOPED_TRACE(c_aCases[i].pszName);
        EXPECT_TRUE(apRaw[i]->WasAccepted());
        EXPECT_TRUE(apRaw[i]->HasDoneItsDeed());
        EXPECT_TRUE(apRaw[i]->WasClosedByHost());
    }
    EXPECT_EQ(apRaw[3]->Privates(), std::vector<std::string>{"R5|A: hello"});
    for (auto& pPlayer : apPlayers)
    {
        std::string strOutput = pPlayer->Output();
        EXPECT_EQ(pPlayer->Wait(), 0) << strOutput;
        // The game ends at the tick limit, or earlier when the players are the one team left.
        size_t iLastTick = strOutput.find("; last tick ");
        ASSERT_NE(iLastTick, std::string::npos) << strOutput;
        EXPECT_GT(std::stoi(strOutput.substr(iLastTick + 12)), c_aCases[4].tickDeed) << strOutput;
        EXPECT_NE(strOutput.find("out of sync: none"), std::string::npos) << strOutput;
        for (const SRawPeerCase& rawCase : c_aCases)
            EXPECT_NE(strOutput.find(std::string("grunk: ") + rawCase.pszName + " quit with reason " +
                                     std::to_string(rawCase.nQuitReason)),
                      std::string::npos)
                << strOutput;
    }
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    std::string strHost = host.Output();
    EXPECT_NE(strHost.find("grunk host: every player left"), std::string::npos) << strHost;
    EXPECT_EQ(strHost.find("checksums compared 0;"), std::string::npos) << strHost;
    std::vector<std::string> aChecksumsA = ReadRecordedChecksums(apPlayers[0]->ReplayPath());
    std::vector<std::string> aChecksumsB = ReadRecordedChecksums(apPlayers[1]->ReplayPath());
    size_t c = std::min(aChecksumsA.size(), aChecksumsB.size());
    EXPECT_GE(c, size_t(c_aCases[4].tickDeed / 200));
    aChecksumsA.resize(c);
    aChecksumsB.resize(c);
    EXPECT_EQ(aChecksumsA, aChecksumsB);
}

// Count of the times the text stands in the output.
size_t CountOf(const std::string& strOutput, const std::string& strText)
{
    size_t c = 0;
    for (size_t i = strOutput.find(strText); i != std::string::npos; i = strOutput.find(strText, i + 1))
        ++c;
    return c;
}

// Misbehaving peers log on before three honest players, so their blocks come first in every
// round, and each does one deed at its tick: each is dropped with its reason, or rightly stays
// (reason 0). The honest players play to the end in sync, hear one player's resign once, and
// record the same game, which plays back matching every checksum.
TEST(NetworkBadPeerTest, MalformedSpoofedAndFloodingPeersCannotBreakTheHonestGame)
{
    const SRawPeerCase c_aCases[] = {
        {"M01", BD_GAME_MESSAGES_BEFORE_LAUNCH, -1, 0},
        {"M02", BD_FIELDS_SHORT, 50, 17},
        {"M03", BD_FIELDS_BEYOND, 75, 17},
        {"M04", BD_ORDER_OUT_OF_RANGE, 100, 17},
        {"M05", BD_BAD_QUIT_REASON, 125, 17},
        {"M06", BD_OVERSIZED_COMMAND, 150, 17},
        {"M07", BD_SPOOFED_BLOCK, 175, 17},
        {"M08", BD_SMUGGLED_LAUNCH, 200, 17},
        {"M09", BD_LAUNCH_MESSAGE, 225, 17},
        {"M10", BD_TILE_MINUS_ONE_AND_NO_SITE_PLAN, 250, 0},
        {"M11", BD_CHECKSUM_OUT_OF_WINDOW, 275, 0},
        {"M12", BD_FORGED_CHECKSUM, 100, 14}, // for tick 200, compared at the server's tick 600
        {"M13", BD_FLOOD, 300, 10},
    };
    const int c_cRaw = int(std::size(c_aCases));
    const int c_ticks = 800;
    const int c_tickResign = 350;
    // Sixteen players on the small map of a debug game, which the host's settings carry.
    std::vector<std::string> aGameArgs = c_aGameArgs;
    aGameArgs.push_back("-tinymap");
    CScratchFolder scratch;
    std::vector<std::string> aHostArgs = {"-host", "-silence", "8"};
    aHostArgs.insert(aHostArgs.end(), aGameArgs.begin(), aGameArgs.end());
    CChild host(scratch.Path() + "/host", aHostArgs);
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    asio::io_context io;
    std::vector<std::unique_ptr<CRawPeer>> apRaw;
    for (const SRawPeerCase& rawCase : c_aCases)
    {
        apRaw.push_back(
            std::make_unique<CRawPeer>(io, nPort, rawCase.pszName, rawCase.deed, rawCase.tickDeed));
        CRawPeer* pRaw = apRaw.back().get(); // logged on in this order
        ASSERT_TRUE(PumpUntil({pRaw}, 60, [pRaw] { return pRaw->WasAccepted(); })) << rawCase.pszName;
    }
    apRaw[6]->SetVictim(c_cRaw + 1); // the first honest player's id
    std::vector<std::unique_ptr<CChild>> apPlayers;
    for (const char* pszName : {"A", "B", "C"})
    {
        std::vector<std::string> aArgs = {"-join",   "127.0.0.1:" + std::to_string(nPort),
                                          "-player", pszName,
                                          "-ticks",  std::to_string(c_ticks)};
        if (apPlayers.empty())
            aArgs.insert(aArgs.end(), {"-hostgame", "-expect", std::to_string(c_cRaw + 3)});
        if (std::string(pszName) == "B")
            aArgs.insert(aArgs.end(), {"-resignat", std::to_string(c_tickResign)});
        aArgs.insert(aArgs.end(), aGameArgs.begin(), aGameArgs.end());
        apPlayers.push_back(std::make_unique<CChild>(scratch.Path() + "/" + pszName, aArgs));
    }

    auto start = std::chrono::steady_clock::now();
    auto AllEnded = [&]
    {
        for (auto& pPlayer : apPlayers)
            if (!pPlayer->HasEnded())
                return false;
        return true;
    };
    while (!AllEnded() && std::chrono::steady_clock::now() - start < std::chrono::seconds(180))
    {
        for (auto& pRaw : apRaw)
            pRaw->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = 0; i < apRaw.size(); ++i)
    {
        SCOPED_TRACE(c_aCases[i].pszName);
        EXPECT_TRUE(apRaw[i]->HasDoneItsDeed());
        EXPECT_EQ(apRaw[i]->WasClosedByHost(), c_aCases[i].nQuitReason != 0);
    }
    for (auto& pPlayer : apPlayers)
    {
        std::string strOutput = pPlayer->Output();
        EXPECT_EQ(pPlayer->Wait(), 0) << strOutput;
        EXPECT_NE(strOutput.find("grunk: tick limit; last tick"), std::string::npos) << strOutput;
        EXPECT_NE(strOutput.find("out of sync: none"), std::string::npos) << strOutput;
        EXPECT_EQ(CountOf(strOutput, "grunk: B quit with reason 2"), 1u) << strOutput;
        for (const SRawPeerCase& rawCase : c_aCases)
        {
            std::string strQuit = std::string("grunk: ") + rawCase.pszName + " quit with reason ";
            if (rawCase.nQuitReason == 0)
            {
                EXPECT_EQ(strOutput.find(strQuit), std::string::npos) << strOutput;
            }
            else
            {
                EXPECT_NE(strOutput.find(strQuit + std::to_string(rawCase.nQuitReason)), std::string::npos)
                    << strOutput;
            }
        }
    }
    apRaw.clear(); // the peers that stayed leave: the host's game is over
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
    std::string strHost = host.Output();
    EXPECT_NE(strHost.find("out of sync: none; dropped out of sync: M12"), std::string::npos) << strHost;

    // Every recording holds the same rounds and checksums up to the tick limit, byte for byte (the
    // settings record carries each machine's own pings), and plays back matching every checksum.
    EXPECT_GE(ReadRecordedChecksums(apPlayers[0]->ReplayPath()).size(), size_t(c_ticks / 200));
    for (size_t i = 0; i < apPlayers.size(); ++i)
    {
        SCOPED_TRACE("player " + std::to_string(i));
        EXPECT_EQ(ReadRecordedGame(apPlayers[i]->ReplayPath(), c_ticks),
                  ReadRecordedGame(apPlayers[0]->ReplayPath(), c_ticks));
        CChild playback(scratch.Path() + "/playback" + std::to_string(i),
                        {"-replay", apPlayers[i]->ReplayPath(), "-speed", "max"});
        EXPECT_EQ(playback.Wait(60), 0) << playback.Output();
        EXPECT_NE(playback.Output().find("recorded checksums matched, every one"), std::string::npos)
            << playback.Output();
    }
}

// A small lobby of ours on loopback: takes the logon, keeps its record, sends what the test says.
class CTestLobby final : public Wirra::INetHostSink
{
public:
    CTestLobby() : m_host(this, Settings())
    {
        std::string strError;
        EXPECT_TRUE(m_host.Listen(strError)) << strError;
    }

    int OnLogon(Wirra::IConnection*, const Base::CString& strName, Base::CInStream& record,
                Base::CString&) override
    {
        m_strName = strName.ToUTF8().c_str();
        m_strRecord.assign(record.Peek(), size_t(record.GetBytesLeft()));
        return Wirra::c_nLogonAccepted;
    }
    void OnLoggedOn(Wirra::IConnection* pConnection, const Base::CString&, Base::CInStream&) override
    {
        m_pConnection = pConnection;
    }
    void OnConnectionMessage(Wirra::IConnection*, int, Base::CInStream& in) override
    {
        in.Skip(in.GetBytesLeft());
    }
    void OnConnectionEnded(Wirra::IConnection*, Wirra::DROP_REASON) override { m_bEnded = true; }

    void SendText(int idText, const char16_t* pszParam)
    {
        Wirra::IOutbox* pOut = m_pConnection->GetOutbox();
        pOut->PutUChar(36); // a lobby text
        Wirra::CNetString ns(idText);
        ns.AppendParam(Base::CString(pszParam));
        ns.Save(*pOut);
        pOut->Send();
    }
    void SendHackedNotice()
    {
        Wirra::IOutbox* pOut = m_pConnection->GetOutbox();
        pOut->PutUChar(47);
        pOut->PutUTF8String(Base::CString(u"Bad memory."));
        pOut->Send();
    }
    // Polls until the condition holds, for at most a minute: the program may start slowly.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        auto start = std::chrono::steady_clock::now();
        while (!condition())
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                return false;
            m_host.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static Wirra::SNetHostSettings Settings()
    {
        Wirra::SNetHostSettings settings;
        settings.strProtocolVersion = "1.0.0.1"; // the program's version string
        return settings;
    }

    Wirra::CNetHost m_host;
    std::string m_strName;
    std::string m_strRecord;
    Wirra::IConnection* m_pConnection = nullptr;
    bool m_bEnded = false;
};

// The program as a lobby client (-lobby, as the lobby restart writes it): it logs on with the
// channel in its record and the password only in the logon, prints the lobby's texts, and ends
// with the session: 0 when the lobby's hacked notice ended it, 1 when the connection was lost.
TEST(NetworkLobbyTest, TheProgramLogsOnShowsTheLobbyAndEndsWithTheSession)
{
    Wirra::InitWirraModule(16);
    CScratchFolder scratch;
    std::string strPasswordFile = scratch.Path() + "/password.txt";
    std::ofstream(strPasswordFile) << "secret\n";
    for (bool bLost : {false, true})
    {
        SCOPED_TRACE(bLost ? "lost" : "hacked notice");
        auto pLobby = std::make_unique<CTestLobby>();
        std::string strFolder = scratch.Path() + (bLost ? "/lost" : "/hacked");
        CChild program(strFolder, {"-lobby", "127.0.0.1:" + std::to_string(pLobby->m_host.GetPort()),
                                   "-player", "Ann", "-passwordfile", strPasswordFile, "-channel", "7"});
        ASSERT_TRUE(pLobby->PumpUntil([&] { return pLobby->m_pConnection != nullptr; })) << program.Output();
        EXPECT_EQ(pLobby->m_strName, "Ann");
        // The record: the balance file's checksum, the channel, the front end's byte and values,
        // the flags; never the password.
        ASSERT_EQ(pLobby->m_strRecord.size(), 13u);
        EXPECT_EQ(uint8_t(pLobby->m_strRecord[4]), 7);
        pLobby->SendText(138, u"7");
        ASSERT_TRUE(pLobby->PumpUntil(
            [&] { return program.Output().find("Channel 7 is available.") != std::string::npos; }))
            << program.Output();
        if (bLost)
        {
            pLobby.reset(); // the lobby goes away without a word
            EXPECT_EQ(program.Wait(30), 1) << program.Output();
            EXPECT_NE(program.Output().find("grunk: lobby: Lost connection with Lobby"), std::string::npos)
                << program.Output();
        }
        else
        {
            pLobby->SendHackedNotice();
            ASSERT_TRUE(pLobby->PumpUntil([&] { return pLobby->m_bEnded; })) << program.Output();
            EXPECT_EQ(program.Wait(30), 0) << program.Output();
            EXPECT_NE(program.Output().find("Your client is hacked."), std::string::npos) << program.Output();
        }
        EXPECT_EQ(program.Output().find("secret"), std::string::npos) << program.Output();
    }
    Wirra::DeInitWirraModule();
}

// Beside a network game (-join), the lobby session is shown but its loss ends nothing: the
// player plays on to the game's end and the run succeeds.
TEST(NetworkLobbyTest, ALobbyLostBesideAJoinedGameLeavesTheGamePlaying)
{
    Wirra::InitWirraModule(16);
    CScratchFolder scratch;
    const std::vector<std::string> aGameArgs = {"-debug", "-seed", "7", "-speed", "100"};
    std::vector<std::string> aHostArgs = {"-host"};
    aHostArgs.insert(aHostArgs.end(), aGameArgs.begin(), aGameArgs.end());
    CChild host(scratch.Path() + "/host", aHostArgs);
    int nPort = host.WaitForPort();
    ASSERT_GT(nPort, 0) << host.Output();
    auto pLobby = std::make_unique<CTestLobby>();
    std::string strJoin = "127.0.0.1:" + std::to_string(nPort);
    std::vector<std::string> aArgsA = {"-join",
                                       strJoin,
                                       "-player",
                                       "A",
                                       "-ticks",
                                       "600",
                                       "-hostgame",
                                       "-expect",
                                       "2",
                                       "-lobby",
                                       "127.0.0.1:" + std::to_string(pLobby->m_host.GetPort())};
    std::vector<std::string> aArgsB = {"-join", strJoin, "-player", "B", "-ticks", "600"};
    aArgsA.insert(aArgsA.end(), aGameArgs.begin(), aGameArgs.end());
    aArgsB.insert(aArgsB.end(), aGameArgs.begin(), aGameArgs.end());
    CChild playerA(scratch.Path() + "/A", aArgsA);
    CChild playerB(scratch.Path() + "/B", aArgsB);
    ASSERT_TRUE(pLobby->PumpUntil([&] { return pLobby->m_pConnection != nullptr; })) << playerA.Output();
    pLobby.reset(); // the lobby goes away while the game runs
    EXPECT_EQ(playerA.Wait(), 0) << playerA.Output();
    EXPECT_EQ(playerB.Wait(), 0) << playerB.Output();
    std::string strA = playerA.Output();
    size_t iLost = strA.find("grunk: lobby: Lost connection with Lobby");
    size_t iEnd = strA.find("grunk: tick limit; last tick");
    ASSERT_NE(iLost, std::string::npos) << strA;
    ASSERT_NE(iEnd, std::string::npos) << strA;
    EXPECT_LT(iLost, iEnd) << strA;
    EXPECT_NE(strA.find("out of sync: none"), std::string::npos) << strA;
    EXPECT_EQ(host.Wait(), 0) << host.Output();
    Wirra::DeInitWirraModule();
}

} // namespace

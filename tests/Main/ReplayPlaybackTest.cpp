// The program records the command-line game and plays the recording back through its viewer.
#include "Main/Main.h"
#include "MainTestSupport.h"
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/GameObj.h"
#include "Tethra/Replay.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>


namespace
{

int RunProgram(const std::vector<std::string>& aArgs)
{
    std::vector<std::u16string> aWide = {u"/proc/self/exe"};
    for (const std::string& str : aArgs)
        aWide.push_back(U16(str));
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aWide)
        apsz.push_back(str.c_str());
    return AppMain(int(apsz.size()), apsz.data());
}

std::string ReadFileBytes(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool ReadReplay(const std::string& strPath, Tethra::SReplayContents& replay)
{
    std::string strBytes = ReadFileBytes(strPath);
    Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
    Base::CString strError;
    bool bRead = Tethra::ReadReplayContents(in, uint32_t(strBytes.size()), replay, strError);
    EXPECT_TRUE(bRead) << strError.ToUTF8().c_str();
    return bRead;
}

void WriteReplay(const std::string& strPath, const Tethra::SReplayContents& replay)
{
    Base::COutBuffer out;
    Base::CAnsiString strVersion = replay.header.strVersion.ToUTF8();
    out.PutAnsiStringChars(strVersion.c_str(), strVersion.Length());
    out.PutUChar(0);
    out.PutBytes(replay.header.abBalance.data(), int(replay.header.abBalance.size()));
    out.PutUChar(Tethra::REPLAY_SETTINGS);
    replay.settings.Save(out);
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
        Tethra::WriteReplayRecord(out, rec);
    std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
    file.write(out.GetData(), out.GetWrittenSize());
}

class CChatSink final : public Tethra::ITethraSink
{
public:
    void ShowMessage(const Base::CString& strText, int) override
    {
        aTexts.push_back(strText.ToUTF8().c_str());
    }
    std::vector<std::string> aTexts;
};

struct SPlayback
{
    int nExitCode = 0;
    std::string strOutput;
    Tethra::SReplayReport report;
    std::vector<std::string> aMessages;
};

// One game of two players recorded once for every test here: the program's own "make run" game.
class ReplayPlayback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pScratch = new CProgramScratch();
        s_strArt = s_pScratch->MakeArtFolder();
        // The recording begins with the balance copy, read from the user's data folder.
        std::filesystem::create_directories(s_pScratch->Path() + "/docs/Grunk");
        std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt",
                                   s_pScratch->Path() + "/docs/Grunk/balance.txt");
        CMessageBoxRecorder boxes;
        s_nRecordExit = RunProgram({"-art", s_strArt, "-debug", "-launch", "-players", "2", "-seed", "7",
                                    "-speed", "max", "-ticks", "6000"});
        s_cChecksumsSent = Tethra::GetSyncReport().cChecksumsSent;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(s_pScratch->Path()))
            if (entry.path().filename() == "lastgame.replay")
                s_strRecording = entry.path().string();
    }
    static void TearDownTestSuite()
    {
        delete s_pScratch;
        s_pScratch = nullptr;
    }

    static SPlayback Play(const std::string& strPath, const std::vector<std::string>& aExtra = {})
    {
        std::vector<std::string> aArgs = {"-art", s_strArt, "-replay", strPath, "-speed", "max"};
        aArgs.insert(aArgs.end(), aExtra.begin(), aExtra.end());
        CMessageBoxRecorder boxes;
        CChatSink sink;
        Tethra::SetTethraSink(&sink);
        SPlayback playback;
        testing::internal::CaptureStdout();
        playback.nExitCode = RunProgram(aArgs);
        playback.strOutput = testing::internal::GetCapturedStdout();
        Tethra::SetTethraSink(nullptr);
        playback.report = Tethra::GetReplayReport();
        playback.aMessages = sink.aTexts;
        for (const SRecordedBox& box : boxes.Boxes())
            playback.aMessages.push_back(box.strCaption + ": " + box.strText);
        return playback;
    }

    static std::string ScratchFile(const std::string& strName) { return s_pScratch->Path() + "/" + strName; }

    static inline CProgramScratch* s_pScratch = nullptr;
    static inline std::string s_strArt;
    static inline std::string s_strRecording;
    static inline int s_nRecordExit = -1;
    static inline int s_cChecksumsSent = 0;
};

bool Contains(const std::string& str, const std::string& strPart)
{
    return str.find(strPart) != std::string::npos;
}

// The user's folders of a second game beside the suite's own: the recording folder, and the
// balance file the recording copies.
class CUserFolders
{
public:
    explicit CUserFolders(const std::string& strRoot) : m_strRoot(strRoot)
    {
        std::filesystem::create_directories(m_strRoot + "/Grunk/Replays");
        std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt",
                                   m_strRoot + "/Grunk/balance.txt");
        m_strOld = std::getenv("XDG_DOCUMENTS_DIR");
        setenv("XDG_DOCUMENTS_DIR", m_strRoot.c_str(), 1);
    }
    ~CUserFolders() { setenv("XDG_DOCUMENTS_DIR", m_strOld.c_str(), 1); }
    std::string Replays() const { return m_strRoot + "/Grunk/Replays/"; }
    std::string Balance() const { return m_strRoot + "/Grunk/balance.txt"; }

private:
    std::string m_strRoot;
    std::string m_strOld;
};

std::vector<std::string> FilesIn(const std::string& strFolder)
{
    std::vector<std::string> a;
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        a.push_back(entry.path().filename().string());
    std::sort(a.begin(), a.end());
    return a;
}

} // namespace

TEST_F(ReplayPlayback, PlaysTheRecordingWithEveryChecksumMatched)
{
    ASSERT_EQ(s_nRecordExit, 0);
    ASSERT_FALSE(s_strRecording.empty()) << "the game was recorded";
    ASSERT_EQ(s_cChecksumsSent, 31);
    SPlayback playback = Play(s_strRecording);
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_EQ(playback.report.cRecordedChecksums, s_cChecksumsSent);
    EXPECT_EQ(playback.report.cCompared, s_cChecksumsSent);
    EXPECT_EQ(playback.report.cMatched, s_cChecksumsSent);
    EXPECT_EQ(playback.report.tickMismatch, -1);
    EXPECT_TRUE(playback.report.bFinished);
    EXPECT_TRUE(Contains(playback.strOutput, "replay finished (replay)")) << playback.strOutput;
    EXPECT_TRUE(Contains(playback.strOutput, "31 of 31 recorded checksums matched, every one"))
        << playback.strOutput;
}

TEST_F(ReplayPlayback, AnAlteredChecksumStopsPlaybackAtItsTick)
{
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(s_strRecording, replay));
    for (Tethra::SReplayRecord& rec : replay.aRecords)
        if (rec.nType == Tethra::REPLAY_CHECKSUM && rec.tick == 1000)
            rec.crc.nTraceCRC ^= 1;
    std::string strAltered = ScratchFile("altered.replay");
    WriteReplay(strAltered, replay);

    SPlayback playback = Play(strAltered);
    EXPECT_NE(playback.nExitCode, 0);
    EXPECT_EQ(playback.report.tickMismatch, 1000);
    EXPECT_EQ(playback.report.cMatched, 5); // ticks 0 to 800
    EXPECT_EQ(playback.report.tickFinished, 1001) << "tick 1000 is the last one run";
    EXPECT_TRUE(
        Contains(playback.strOutput,
                 "Sync Error: The recording is not compatible with your version of Grunk. (tick 1000)"))
        << playback.strOutput;
    ASSERT_FALSE(playback.aMessages.empty());
    EXPECT_EQ(playback.aMessages[0],
              "Sync Error: The recording is not compatible with your version of Grunk.");

    // -skipcrc plays the same file to its end without comparing.
    SPlayback skipped = Play(strAltered, {"-skipcrc"});
    EXPECT_EQ(skipped.nExitCode, 0) << skipped.strOutput;
    EXPECT_EQ(skipped.report.cCompared, 0);
    EXPECT_GT(skipped.report.tickFinished, 6000);
    EXPECT_TRUE(Contains(skipped.strOutput, "31 recorded checksums, not compared")) << skipped.strOutput;
}

// A recording cut short (a killed game) has no end record: its rounds and checksums say how far
// the game went, and it plays that far.
TEST_F(ReplayPlayback, WithoutAnEndRecordPlaysAsFarAsItsRecordsGo)
{
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(s_strRecording, replay));
    ASSERT_EQ(replay.aRecords.back().nType, Tethra::REPLAY_END);
    replay.aRecords.pop_back();
    std::string strCut = ScratchFile("noend.replay");
    WriteReplay(strCut, replay);
    SPlayback cut = Play(strCut);
    EXPECT_EQ(cut.nExitCode, 0) << cut.strOutput;
    EXPECT_EQ(cut.report.tickFinished, 6001) << "one past the last checksum's tick";
    EXPECT_EQ(cut.report.cMatched, 31); // ticks 0 to 6000
    EXPECT_EQ(cut.report.cRecordedChecksums, 31);

    // A round without commands past the last checksum carries the game on to it.
    int tickPrevious = 0;
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
        if (rec.nType == Tethra::REPLAY_ROUND)
            tickPrevious = rec.tick;
    Tethra::SReplayRecord round;
    round.nType = Tethra::REPLAY_ROUND;
    round.tick = 6500;
    Base::COutBuffer header;
    Tethra::PutRoundHeader(header, tickPrevious, round.tick, 0);
    round.abRound.assign(header.GetData(), header.GetData() + header.GetWrittenSize());
    replay.aRecords.push_back(round);
    WriteReplay(strCut, replay);
    SPlayback longer = Play(strCut);
    EXPECT_EQ(longer.nExitCode, 0) << longer.strOutput;
    EXPECT_EQ(longer.report.tickFinished, 6499) << "up to the tick before the last round";
    EXPECT_EQ(longer.report.cMatched, 31);
}

// Ticks that no recording can hold are bad data, refused before anything plays, never a target
// to run toward.
TEST_F(ReplayPlayback, ARecordTickFarPastTheRecordingIsRefused)
{
    struct SCase
    {
        uint8_t nType;
        int tick;
    };
    for (SCase c : {SCase{Tethra::REPLAY_END, 268000000}, SCase{Tethra::REPLAY_END, 8000},
                    SCase{Tethra::REPLAY_ROUND, 9000}, SCase{Tethra::REPLAY_CHECKSUM, 6400}})
    {
        Tethra::SReplayContents replay;
        ASSERT_TRUE(ReadReplay(s_strRecording, replay));
        Tethra::SReplayRecord* pRec = nullptr;
        for (Tethra::SReplayRecord& rec : replay.aRecords)
            if (rec.nType == c.nType)
                pRec = &rec;
        ASSERT_NE(pRec, nullptr);
        pRec->tick = c.tick;
        if (c.nType == Tethra::REPLAY_ROUND)
        {
            Base::COutBuffer header;
            Tethra::PutRoundHeader(header, 0, c.tick, 0);
            pRec->abRound.assign(header.GetData(), header.GetData() + header.GetWrittenSize());
        }
        std::string strBad = ScratchFile("badtick.replay");
        WriteReplay(strBad, replay);
        SPlayback playback = Play(strBad);
        EXPECT_NE(playback.nExitCode, 0) << int(c.nType);
        EXPECT_FALSE(playback.report.bPlaying) << int(c.nType);
        ASSERT_EQ(playback.aMessages.size(), 1u) << int(c.nType);
        EXPECT_TRUE(Contains(playback.aMessages[0], "perhaps it is corrupted")) << playback.aMessages[0];
    }
}

// Runs only as the child of the next test: a long game, which the parent ends with SIGTERM.
TEST(RecordingChild, PlaysUntilKilled)
{
    const char* pszArt = std::getenv("GRUNK_KILLED_ART");
    if (!pszArt)
        GTEST_SKIP() << "run by ReplayPlayback.AGameEndedBySigtermLeavesAPlayableRecording";
    RunProgram({"-art", pszArt, "-debug", "-launch", "-players", "2", "-seed", "7", "-speed", "3000", "-ticks",
                "1000000"});
    FAIL() << "the game was to be killed";
}

TEST_F(ReplayPlayback, AGameEndedBySigtermLeavesAPlayableRecording)
{
    CUserFolders folders(ScratchFile("killed"));
    std::filesystem::copy_file(s_strRecording, folders.Replays() + "lastgame.replay");
    const pid_t pid = SpawnSelfForTest("RecordingChild.PlaysUntilKilled", {"GRUNK_KILLED_ART=" + s_strArt});
    ASSERT_NE(pid, 0);
    // Killed once three checksum records reached the disk; until then the previous one stands.
    // The wait is long because a sanitised build on a loaded machine can take a minute to get there.
    std::string strTemp = folders.Replays() + "lastgame.replay.tmp";
    const auto HasThreeChecksums = [&]
    {
        // Before the first checksum the file holds no header, and a write may be under way.
        std::string strBytes = ReadFileBytes(strTemp);
        Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
        Tethra::SReplayContents replay;
        Base::CString strError;
        return Tethra::ReadReplayContents(in, uint32_t(strBytes.size()), replay, strError) &&
               std::count_if(replay.aRecords.begin(), replay.aRecords.end(),
                             [](const Tethra::SReplayRecord& rec)
                             { return rec.nType == Tethra::REPLAY_CHECKSUM; }) >= 3;
    };
    for (int i = 0; i < 3600 && !HasThreeChecksums(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(HasThreeChecksums()) << "the game wrote fewer than three checksum records in three minutes";
    EXPECT_EQ(ReadFileBytes(folders.Replays() + "lastgame.replay"), ReadFileBytes(s_strRecording));
    kill(pid, SIGTERM);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGTERM) << nStatus;

    EXPECT_EQ(FilesIn(folders.Replays()), std::vector<std::string>{"lastgame.replay"});
    SPlayback playback = Play(folders.Replays() + "lastgame.replay");
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_GE(playback.report.cRecordedChecksums, 3);
    EXPECT_EQ(playback.report.cMatched, playback.report.cRecordedChecksums);
    EXPECT_EQ(playback.report.tickFinished, (playback.report.cRecordedChecksums - 1) * 200 + 1);
}

// A game that cannot be recorded says so once, plays on, and fails the run; the recording
// before it stays as it was.
TEST_F(ReplayPlayback, AFullDiskKeepsThePreviousRecordingAndFailsTheRun)
{
    CUserFolders folders(ScratchFile("full"));
    std::string strLast = folders.Replays() + "lastgame.replay";
    std::filesystem::copy_file(s_strRecording, strLast);
    std::filesystem::create_symlink("/dev/full", folders.Replays() + "lastgame.replay.tmp");
    testing::internal::CaptureStderr();
    int nExit = RunProgram({"-art", s_strArt, "-debug", "-launch", "-players", "2", "-seed", "7", "-speed", "max",
                            "-ticks", "1000"});
    std::string strErrors = testing::internal::GetCapturedStderr();
    EXPECT_NE(nExit, 0);
    EXPECT_TRUE(Contains(strErrors, "replay recording stopped")) << strErrors;
    EXPECT_TRUE(Contains(strErrors, "No space left on device")) << strErrors;
    EXPECT_EQ(ReadFileBytes(strLast), ReadFileBytes(s_strRecording));
    EXPECT_EQ(FilesIn(folders.Replays()), std::vector<std::string>{"lastgame.replay"});
}

// A balance file the game refuses ends the run before a recording replaces the last one.
TEST_F(ReplayPlayback, ARefusedBalanceFileKeepsThePreviousRecording)
{
    CUserFolders folders(ScratchFile("refused"));
    std::string strLast = folders.Replays() + "lastgame.replay";
    std::filesystem::copy_file(s_strRecording, strLast);
    std::ofstream(folders.Balance(), std::ios::trunc) << "Economy\n{\nPopulation Limit = -5\n";
    int nStatus = 0;
    pid_t pid = fork();
    if (pid == 0)
    {
        CMessageBoxRecorder boxes;
        RunProgram({"-art", s_strArt, "-debug", "-launch", "-speed", "max", "-ticks", "1000"});
        _exit(0);
    }
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) != 0) << nStatus;
    EXPECT_EQ(ReadFileBytes(strLast), ReadFileBytes(s_strRecording));
}

// A second game like the first is archived beside it, and the name ends with the players.
TEST_F(ReplayPlayback, ArchiveNamesAreUniqueAndNameThePlayers)
{
    CUserFolders folders(ScratchFile("archives"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RunProgram({"-art", s_strArt, "-debug", "-launch", "-players", "2", "-seed", "7", "-speed", "max",
                              "-ticks", "200", "-player", "Ann"}),
                  0);
    EXPECT_EQ(FilesIn(folders.Replays()),
              (std::vector<std::string>{"1.0.0.1, Twisted Valleys, 7, 0m 2s, 1 v 1, Ann (2).replay",
                                        "1.0.0.1, Twisted Valleys, 7, 0m 2s, 1 v 1, Ann.replay",
                                        "lastgame.replay"}));
}

TEST_F(ReplayPlayback, RecordedChatIsShownAtItsTick)
{
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(s_strRecording, replay));
    Tethra::SReplayRecord chat;
    chat.nType = Tethra::REPLAY_CHAT;
    chat.idPlayer = 0;
    chat.strText = u"gg";
    chat.tick = 300;
    replay.aRecords.insert(replay.aRecords.begin() + 1, chat);
    chat.strText = u"never";
    chat.tick = 900000;
    replay.aRecords.insert(replay.aRecords.begin() + 1, chat);
    std::string strChat = ScratchFile("chat.replay");
    WriteReplay(strChat, replay);

    SPlayback playback = Play(strChat);
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_EQ(playback.aMessages, std::vector<std::string>{"Server: gg"});
}

// A bad file is refused before any of it runs: an error box and a failed run.
TEST_F(ReplayPlayback, RefusesAMissingOrDamagedFile)
{
    SPlayback missing = Play(ScratchFile("nothing.replay"));
    EXPECT_NE(missing.nExitCode, 0);
    ASSERT_EQ(missing.aMessages.size(), 1u);
    EXPECT_TRUE(Contains(missing.aMessages[0], "Error: Could not locate the replay file."))
        << missing.aMessages[0];

    std::string strBytes = ReadFileBytes(s_strRecording);
    std::string strDamaged = ScratchFile("damaged.replay");
    std::ofstream(strDamaged, std::ios::binary) << strBytes << '\x28'; // a new-game message after the end
    SPlayback damaged = Play(strDamaged);
    EXPECT_NE(damaged.nExitCode, 0);
    ASSERT_EQ(damaged.aMessages.size(), 1u);
    EXPECT_TRUE(Contains(damaged.aMessages[0], "perhaps it is corrupted")) << damaged.aMessages[0];
    EXPECT_FALSE(damaged.report.bPlaying) << "nothing of the file reached a viewer";
    EXPECT_FALSE(Contains(damaged.strOutput, "recorded checksums")) << damaged.strOutput;
}

// A balance copy that does not load whole (a part tag flipped, found from the copy's end, so that
// nearly the whole record was read before the refusal) makes no game: the file is refused.
TEST_F(ReplayPlayback, ARecordingWhoseBalanceCopyDoesNotLoadWholeIsRefused)
{
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(s_strRecording, replay));
    std::vector<char>& abBalance = replay.header.abBalance;
    {
        Base::CInBuffer in(abBalance.data(), int(abBalance.size()));
        ASSERT_TRUE(Game::IsGameBalanceDataWhole(in)) << "the recorded copy loads whole";
    }
    bool bDamaged = false;
    for (size_t i = abBalance.size(); i-- > 4 && !bDamaged;)
    {
        if (uint8_t(abBalance[i]) != Game::c_nBalancePartTag)
            continue;
        abBalance[i] = char(abBalance[i] ^ 0x40);
        Base::CInBuffer in(abBalance.data(), int(abBalance.size()));
        bDamaged = !Game::IsGameBalanceDataWhole(in);
        if (!bDamaged)
            abBalance[i] = char(abBalance[i] ^ 0x40);
    }
    ASSERT_TRUE(bDamaged);
    const std::string strDamaged = ScratchFile("balance-damaged.replay");
    WriteReplay(strDamaged, replay);
    SPlayback playback = Play(strDamaged);
    EXPECT_EQ(playback.nExitCode, 1) << playback.strOutput;
    ASSERT_EQ(playback.aMessages.size(), 1u);
    EXPECT_TRUE(Contains(playback.aMessages[0], "perhaps it is corrupted. (balance)")) << playback.aMessages[0];
    EXPECT_FALSE(playback.report.bPlaying) << "no game was made from the copy";
}

TEST_F(ReplayPlayback, PlayAllGoesOnPastTheEndRecord)
{
    SPlayback playback = Play(s_strRecording, {"-playall", "-ticks", "7000"});
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_FALSE(playback.report.bFinished);
    EXPECT_EQ(playback.report.cMatched, s_cChecksumsSent);
    EXPECT_TRUE(Contains(playback.strOutput, "grunk: tick limit (replay)")) << playback.strOutput;
}

// The same game recorded by a release build (RelWithDebInfo) plays back alike in this build: debug
// and release simulate the same game. When the game's checksummed traces change, record it anew
// with a release tree (`make goldens`): the quick-start game of `make run` cut to its first 6000
// ticks (`make run ARGS="-launch -debug -autoplay -players 2 -seed 7 -valleys -speed max -ticks
// 6000"`), its "lastgame.replay" kept as tests/data/replay/release_game.replay.
TEST_F(ReplayPlayback, ARecordingMadeByAReleaseBuildPlaysAlike)
{
    SPlayback playback = Play(std::string(GRUNK_SOURCE_DIR) + "/tests/data/replay/release_game.replay");
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_EQ(playback.report.cRecordedChecksums, 31);
    EXPECT_EQ(playback.report.cMatched, 31)
        << "the game computes other checksums than the fixture: record it anew (see above)\n"
        << playback.strOutput;
}

// The sample mission, named plainly, plays to its end with both objectives complete, and its
// recording plays back through the viewer, which finds the mission by the name in the settings,
// with every checksum matched. Without the file playback stops with the reason.
TEST_F(ReplayPlayback, TheSampleMissionPlaysToItsEndAndItsRecordingMatches)
{
    CUserFolders folders(ScratchFile("mission"));
    const std::string strMissions = ScratchFile("mission") + "/Grunk/Missions/";
    std::filesystem::create_directories(strMissions);
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/missions/outpost.grumap",
                               strMissions + "outpost.grumap");
    CMessageBoxRecorder boxes;
    testing::internal::CaptureStdout();
    const int nExit = RunProgram({"-art", s_strArt, "-mission", "outpost.grumap", "-speed", "max"});
    const std::string strOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nExit, 0) << strOutput;
    for (const char* psz : {"grunk: mission objective complete: The scout has reached the outpost",
                            "grunk: mission end: winning teams:", "grunk: game over;",
                            "grunk: objective Reach: complete", "grunk: objective Hold: complete"})
        EXPECT_TRUE(Contains(strOutput, psz)) << psz << "\n" << strOutput;

    const std::string strRecording = folders.Replays() + "lastgame.replay";
    SPlayback playback = Play(strRecording);
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_GE(playback.report.cRecordedChecksums, 5);
    EXPECT_EQ(playback.report.cMatched, playback.report.cRecordedChecksums);
    EXPECT_EQ(playback.report.tickMismatch, -1);

    std::filesystem::remove(strMissions + "outpost.grumap");
    SPlayback missing = Play(strRecording);
    EXPECT_NE(missing.nExitCode, 0) << missing.strOutput;
    EXPECT_EQ(missing.report.cMatched, 0);
}

// A mission whose MISC block sets its own game ages: the launched game plays them, its recording
// carries them in the balance copy (read back here as a viewer reads it), and the recording plays
// back with every checksum matched.
TEST_F(ReplayPlayback, AMissionsBalanceOverridesArePlayedAndRecorded)
{
    CUserFolders folders(ScratchFile("mission-ages"));
    const std::string strMissions = ScratchFile("mission-ages") + "/Grunk/Missions/";
    std::filesystem::create_directories(strMissions);
    std::ofstream(strMissions + "ages.grumap", std::ios::binary)
        << ReadFileBytes(std::string(GRUNK_SOURCE_DIR) + "/data/missions/outpost.grumap")
        << "MISC\n{\n    GameAges = 0, 1, 2, 3\n}\n";
    CMessageBoxRecorder boxes;
    testing::internal::CaptureStdout();
    const int nExit = RunProgram({"-art", s_strArt, "-mission", "ages.grumap", "-speed", "max"});
    const std::string strOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nExit, 0) << strOutput;
    EXPECT_TRUE(Contains(strOutput, "grunk: mission end: winning teams:")) << strOutput;

    const std::string strRecording = folders.Replays() + "lastgame.replay";
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(strRecording, replay));
    Base::CInBuffer in(replay.header.abBalance.data(), int(replay.header.abBalance.size()));
    Game::LoadGameBalanceData(in);
    Game::g_balance.Load();
    ASSERT_TRUE(Game::g_balance.IsLoaded());
    std::vector<int> aticksAges;
    for (int i = 0; i < Game::g_balance.m_aGameAgeStartTicks.Count(); ++i)
        aticksAges.push_back(Game::g_balance.m_aGameAgeStartTicks[i]);
    Game::ResetBalanceForNewGame();
    Game::CGameObj::FlushGarbage();
    EXPECT_EQ(aticksAges, (std::vector<int>{0, 6000, 12000, 18000})) << "the shipped ages are 0, 8, 16, 24 minutes";

    SPlayback playback = Play(strRecording);
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_GE(playback.report.cRecordedChecksums, 5);
    EXPECT_EQ(playback.report.cMatched, playback.report.cRecordedChecksums);
    EXPECT_EQ(playback.report.tickMismatch, -1);
}

// The capture-the-flag sample mission, copied to ~/Documents/Grunk/Missions/ under a fresh home
// (no XDG folders named), ends with the capture: the human's team wins, the script's objectives
// complete, no name is unknown, and its recording plays back with every checksum matched.
TEST_F(ReplayPlayback, TheFlagRunMissionEndsWithTheCaptureAndItsRecordingMatches)
{
    const std::string strHome = ScratchFile("flagrun-home");
    const std::string strDocs = strHome + "/Documents/Grunk/";
    std::filesystem::create_directories(strDocs + "Missions");
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/missions/flagrun.grumap",
                               strDocs + "Missions/flagrun.grumap");
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", strDocs + "balance.txt");
    std::map<std::string, std::optional<std::string>> mapOld;
    for (const char* pszName : {"HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME"})
    {
        const char* psz = std::getenv(pszName);
        mapOld[pszName] = psz ? std::optional<std::string>(psz) : std::nullopt;
        unsetenv(pszName);
    }
    setenv("HOME", strHome.c_str(), 1);

    CMessageBoxRecorder boxes;
    testing::internal::CaptureStdout();
    const int nExit = RunProgram({"-art", s_strArt, "-mission", "flagrun.grumap", "-speed", "max"});
    const std::string strOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nExit, 0) << strOutput;
    for (const char* psz : {"grunk: mission objective complete: The runner has the blue flag",
                            "grunk: mission end: winning teams: 1", "grunk: game over;",
                            "grunk: objective Muster: complete", "grunk: objective Take: complete"})
        EXPECT_TRUE(Contains(strOutput, psz)) << psz << "\n" << strOutput;
    EXPECT_FALSE(Contains(strOutput, "unknown:")) << strOutput;

    SPlayback playback = Play(strDocs + "Replays/lastgame.replay");
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_GE(playback.report.cRecordedChecksums, 5);
    EXPECT_EQ(playback.report.cMatched, playback.report.cRecordedChecksums);
    EXPECT_EQ(playback.report.tickMismatch, -1);

    for (const auto& [strName, old] : mapOld)
        if (old)
            setenv(strName.c_str(), old->c_str(), 1);
        else
            unsetenv(strName.c_str());
}

// Games of the debug switches replay alike: capture the flag, football, a map side of the command
// line, Valleys, whose type travels as the 4-bit field's 0, structures built at their own times
// and structures of one hit point (the replay is given no switch, so the side, the type, the build
// times and the hit points come with the recorded settings).
TEST_F(ReplayPlayback, DebugSwitchGamesReplayWithEveryChecksumMatched)
{
    struct SCase
    {
        std::vector<std::string> aSwitches;
        const char* pszMapLine; // a part of the map line, or nullptr
    };
    const SCase aCases[] = {
        {{"-ctf"}, nullptr},
        {{"-football"}, nullptr},
        {{"-mapsize", "256"}, ", 256x256;"},
        {{"-evenvalleys"}, "map type 16,"},
        {{"-buildslow"}, nullptr},
        {{"-weakling", "-mapsize", "96"}, ", 96x96;"},
    };
    for (const SCase& c : aCases)
    {
        const std::string strName = c.aSwitches[0];
        CUserFolders folders(ScratchFile("mode" + strName));
        CMessageBoxRecorder boxes;
        std::vector<std::string> aArgs = {"-art", s_strArt, "-debug", "-launch", "-players", "2", "-seed", "7"};
        aArgs.insert(aArgs.end(), c.aSwitches.begin(), c.aSwitches.end());
        aArgs.insert(aArgs.end(), {"-speed", "max", "-ticks", "1500"});
        testing::internal::CaptureStdout();
        const int nExit = RunProgram(aArgs);
        const std::string strOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nExit, 0) << strName << "\n" << strOutput;
        SPlayback playback = Play(folders.Replays() + "lastgame.replay");
        EXPECT_EQ(playback.nExitCode, 0) << strName << "\n" << playback.strOutput;
        EXPECT_GE(playback.report.cRecordedChecksums, 3) << strName;
        EXPECT_EQ(playback.report.cMatched, playback.report.cRecordedChecksums) << strName;
        EXPECT_EQ(playback.report.tickMismatch, -1) << strName;
        if (c.pszMapLine)
        {
            const std::string strLine = c.pszMapLine;
            EXPECT_TRUE(Contains(strOutput, strLine)) << strOutput;
            EXPECT_TRUE(Contains(playback.strOutput, strLine)) << playback.strOutput;
        }
    }
}

// The golden recordings, made by a release build (tests/data/replay/record_goldens.sh, `make
// goldens`), play back with every checksum matched: whatever is made faster, the game stays the
// same. The sanitised build is many times slower, so there the long games play only their first
// c_ticksSanitisedPrefix ticks and match every checksum up to there; the release tree's tests play
// each to its end.
#if defined(__SANITIZE_ADDRESS__)
constexpr int c_ticksSanitisedPrefix = 5000;
#else
constexpr int c_ticksSanitisedPrefix = 0;
#endif

TEST_F(ReplayPlayback, GoldenRecordingsPlayBackWithEveryChecksumMatched)
{
    CUserFolders folders(ScratchFile("goldens"));
    const std::string strMissions = ScratchFile("goldens") + "/Grunk/Missions/";
    std::filesystem::create_directories(strMissions);
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/missions/outpost.grumap",
                               strMissions + "outpost.grumap");
    for (const char* pszName : {"release_game", "four_valleys_256", "eight_wheel_192", "mission_outpost"})
    {
        const std::string strPath = std::string(GRUNK_SOURCE_DIR) + "/tests/data/replay/" + pszName + ".replay";
        Tethra::SReplayContents replay;
        ASSERT_TRUE(ReadReplay(strPath, replay)) << pszName;
        int cChecksums = 0;
        int cInPrefix = 0;
        for (const Tethra::SReplayRecord& rec : replay.aRecords)
            if (rec.nType == Tethra::REPLAY_CHECKSUM)
            {
                ++cChecksums;
                cInPrefix += rec.tick < c_ticksSanitisedPrefix ? 1 : 0;
            }
        const bool bPrefix = c_ticksSanitisedPrefix > 0 && cInPrefix < cChecksums;
        std::vector<std::string> aExtra;
        if (bPrefix)
            aExtra = {"-ticks", std::to_string(c_ticksSanitisedPrefix)};
        SPlayback playback = Play(strPath, aExtra);
        EXPECT_EQ(playback.nExitCode, bPrefix ? playback.nExitCode : 0) << pszName << "\n" << playback.strOutput;
        EXPECT_EQ(playback.report.cRecordedChecksums, cChecksums) << pszName;
        EXPECT_EQ(playback.report.tickMismatch, -1)
            << pszName << ": the game computes other checksums than the recording (when the game was "
            << "changed on purpose, record it anew with `make goldens`)\n" << playback.strOutput;
        // A playback cut at a tick limit stops in the round past it, so the checksum just before
        // the limit may be the first one not compared.
        if (bPrefix)
            EXPECT_GE(playback.report.cMatched, cInPrefix - 1) << pszName << "\n" << playback.strOutput;
        else
            EXPECT_EQ(playback.report.cMatched, cChecksums) << pszName << "\n" << playback.strOutput;
        EXPECT_GE(playback.report.cMatched, 5) << pszName;
    }
}

// The program records the command-line game and plays the recording back through its viewer.
#include "Main/Main.h"
#include "MainTestSupport.h"
#include "Tethra/Replay.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

TEST_F(ReplayPlayback, WithoutAnEndRecordPlaysToItsLastRound)
{
    Tethra::SReplayContents replay;
    ASSERT_TRUE(ReadReplay(s_strRecording, replay));
    ASSERT_EQ(replay.aRecords.back().nType, Tethra::REPLAY_END);
    replay.aRecords.pop_back();
    // The command-line game has its launch round only: a round without commands at tick 2500
    // makes it a game that goes on until then.
    int tickPrevious = 0;
    for (const Tethra::SReplayRecord& rec : replay.aRecords)
        if (rec.nType == Tethra::REPLAY_ROUND)
            tickPrevious = rec.tick;
    Tethra::SReplayRecord round;
    round.nType = Tethra::REPLAY_ROUND;
    round.tick = 2500;
    Base::COutBuffer header;
    Tethra::PutRoundHeader(header, tickPrevious, round.tick, 0);
    round.abRound.assign(header.GetData(), header.GetData() + header.GetWrittenSize());
    replay.aRecords.push_back(round);
    std::string strCut = ScratchFile("noend.replay");
    WriteReplay(strCut, replay);

    SPlayback playback = Play(strCut);
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_EQ(playback.report.tickFinished, 2499) << "up to the tick before the last round";
    EXPECT_EQ(playback.report.tickMismatch, -1);
    EXPECT_EQ(playback.report.cMatched, 13); // ticks 0 to 2400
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
// with a release tree: `grunk -launch -debug -players 2 -seed 7 -speed max -ticks 6000`, then copy
// "lastgame.replay" from the user's replay folder to tests/data/replay/release_game.replay.
TEST_F(ReplayPlayback, ARecordingMadeByAReleaseBuildPlaysAlike)
{
    SPlayback playback = Play(std::string(GRUNK_SOURCE_DIR) + "/tests/data/replay/release_game.replay");
    EXPECT_EQ(playback.nExitCode, 0) << playback.strOutput;
    EXPECT_EQ(playback.report.cRecordedChecksums, 31);
    EXPECT_EQ(playback.report.cMatched, 31)
        << "the game computes other checksums than the fixture: record it anew (see above)\n"
        << playback.strOutput;
}

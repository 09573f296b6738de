/*
 * Builds replay streams byte by byte and checks how they are read, refused, written back,
 * recorded, archived and played. The reading tests share one path: MakeHeader supplies a valid
 * start, a test appends records, and ReadAll steps over header and settings before collecting
 * records until the reader stops. The recorder tests write real files, so they move the process
 * into a scratch folder holding the balance file and move back before deleting it. The playback
 * tests use no files and pass ticks and clock values by hand. The last test drives a whole client
 * through its message entry point and reads back the recording it leaves.
 */
#include "TethraTestSupport.h"

#include "Game/Game.h"
#include "Tethra/Client.h"
#include "Tethra/Messages.h"
#include "Tethra/Replay.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"

#include "GameBase/GameSettings.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Converts to UTF-8 in a std::string, which the test macros can compare with literals and print on
// failure.
std::string Narrow(const Base::CString& str)
{
    return std::string(str.ToUTF8().c_str());
}

// A replay's bytes up to and including its settings record, with a balance copy of four bytes.
Base::COutBuffer MakeHeader()
{
    Base::COutBuffer out;
    // The version is seven characters ended by the zero byte that follows; without that byte the
    // reader would run on into the balance length.
    out.PutAnsiStringChars("1.0.0.1", 7);
    out.PutUChar(0);
    // The length 4 covers just the integer after it. Changing one without the other shifts the
    // settings record away from where the reader expects it.
    out.PutUInt(4);
    out.PutInt(0x12345678);
    out.PutUChar(Tethra::REPLAY_SETTINGS);
    Game::SGameSettings().Save(out);
    return out;
}

// Reads the header and the settings, then every record until the reader stops.
struct SReadResult
{
    std::vector<Tethra::SReplayRecord> aRecords;
    Tethra::REPLAY_READ nLast = Tethra::RR_NO_MORE;
    std::string strError;
};

SReadResult ReadAll(const Base::COutBuffer& out)
{
    SReadResult result;
    Base::CInBuffer in(out);
    Tethra::SReplayHeader header;
    Base::CString strError;
    EXPECT_TRUE(Tethra::ReadReplayHeader(in, header, strError)) << Narrow(strError);
    EXPECT_EQ(Narrow(header.strVersion), "1.0.0.1");
    // Eight bytes are four of length plus four of data: the header keeps the balance copy together
    // with its length prefix.
    EXPECT_EQ(header.abBalance.size(), 8u);
    // Reading the header leaves the settings record's type byte in the stream, so it is taken
    // here. The settings must then be loaded in full, because the record reader starts wherever
    // the stream stands.
    EXPECT_EQ(in.GetUChar(), Tethra::REPLAY_SETTINGS);
    Game::SGameSettings gs;
    gs.Load(in);
    Tethra::CReplayRecordReader reader(in);
    Tethra::SReplayRecord rec;
    // The loop ends on a clean end as well as on damage. The last result and the error text are
    // kept so that a test can tell the two apart.
    while ((result.nLast = reader.Next(rec, strError)) == Tethra::RR_RECORD)
        result.aRecords.push_back(rec);
    result.strError = Narrow(strError);
    return result;
}

// The tick is stored relative to tickPrevious, so a caller appending several rounds must pass the
// tick of the round before. The payload may be arbitrary bytes, because reading a record does not
// decode the commands inside it.
void PutRound(Base::COutBuffer& out, int tickPrevious, int tick, const std::string& strPayload)
{
    out.PutUChar(Tethra::REPLAY_ROUND);
    Tethra::PutRoundHeader(out, tickPrevious, tick, int(strPayload.size()));
    out.PutAnsiStringChars(strPayload.data(), int(strPayload.size()));
}

} // namespace

TEST(ReplayReaderTest, ReadsEveryRecordKindInOrder)
{
    Base::COutBuffer out = MakeHeader();
    // The delta is 10 - 0 = 10 and fits its byte. The next round's delta is 400 - 10 = 390, so it
    // takes the long form.
    PutRound(out, 0, 10, "ab");
    PutRound(out, 10, 400, "c"); // a delta too large for a byte carries the tick
    out.PutUChar(Tethra::REPLAY_CHECKSUM);
    out.PutInt(400);
    // Two fields are set to different values so that a checksum read back in the wrong order or
    // left at its defaults would not compare equal.
    Game::SGameCRC crc;
    crc.cWorkersTriggered = 7;
    crc.nTraceCRC = 9;
    crc.Save(out);
    // A chat record is the player id, the text up to a zero byte, and then the tick as a full
    // integer rather than a delta.
    out.PutUChar(Tethra::REPLAY_CHAT);
    out.PutUChar(2);
    out.PutAnsiStringChars("gg", 2);
    out.PutUChar(0);
    out.PutInt(450);
    out.PutUChar(Tethra::REPLAY_END);
    out.PutInt(500);

    SReadResult result = ReadAll(out);
    // The end record is itself returned as a record, the fifth; the stop is reported by the call
    // after it.
    ASSERT_EQ(result.nLast, Tethra::RR_NO_MORE);
    ASSERT_EQ(result.aRecords.size(), 5u);
    EXPECT_EQ(result.aRecords[0].tick, 10);
    EXPECT_EQ(result.aRecords[1].tick, 400);
    // The round keeps the message form as received: delta 255, the tick, the length, the payload.
    Base::CInBuffer round(result.aRecords[1].abRound.data(), int(result.aRecords[1].abRound.size()));
    EXPECT_EQ(round.GetUChar(), 255);
    EXPECT_EQ(round.GetInt(), 400);
    EXPECT_EQ(round.GetShort(), 1);
    EXPECT_EQ(round.GetUChar(), 'c');
    EXPECT_EQ(result.aRecords[2].crc, crc);
    EXPECT_EQ(result.aRecords[3].idPlayer, 2);
    EXPECT_EQ(Narrow(result.aRecords[3].strText), "gg");
    EXPECT_EQ(result.aRecords[3].tick, 450);
    EXPECT_EQ(result.aRecords[4].nType, Tethra::REPLAY_END);
    EXPECT_EQ(result.aRecords[4].tick, 500);
}

TEST(ReplayReaderTest, AFileWithoutAnEndRecordEndsAfterItsLastRound)
{
    Base::COutBuffer out = MakeHeader();
    PutRound(out, 0, 20, "x");
    SReadResult result = ReadAll(out);
    // Running out of bytes between two records is a normal end, so a recording that was broken off
    // stays playable. Running out inside a record gives RR_BAD instead.
    EXPECT_EQ(result.nLast, Tethra::RR_NO_MORE);
    ASSERT_EQ(result.aRecords.size(), 1u);
    EXPECT_EQ(result.aRecords[0].tick, 20);
}

// Only the record kinds a replay holds are taken: a server message in a downloaded replay never
// reaches the viewer's dispatcher, and a cut or inconsistent record stops playback.
TEST(ReplayReaderTest, RefusesForeignAndDamagedRecords)
{
    struct SCase
    {
        const char* pszName;
        // A plain function pointer is enough because the lambdas capture nothing; everything a
        // case needs is written into the buffer it is given.
        void (*pfnAppend)(Base::COutBuffer&);
    };
    const SCase aCases[] = {
        {"new game message", [](Base::COutBuffer& out) { out.PutUChar(40); }},
        {"second settings", [](Base::COutBuffer& out) { out.PutUChar(Tethra::REPLAY_SETTINGS); }},
        {"client message", [](Base::COutBuffer& out) { out.PutUChar(184); }},
        {"negative round length",
         [](Base::COutBuffer& out)
         {
             // The delta of 1 is valid, so the length alone is wrong. It is a signed short, and -5
             // has to be refused before it is used as a size.
             out.PutUChar(Tethra::REPLAY_ROUND);
             out.PutUChar(1);
             out.PutShort(-5);
         }},
        {"round cut short",
         [](Base::COutBuffer& out)
         {
             out.PutUChar(Tethra::REPLAY_ROUND);
             out.PutUChar(1);
             // The length promises 100 bytes and a single one follows.
             out.PutShort(100);
             out.PutUChar(0);
         }},
        {"chat without its end",
         [](Base::COutBuffer& out)
         {
             // The text has neither its closing zero nor a tick, so the search for the end of the
             // string runs into the end of the data.
             out.PutUChar(Tethra::REPLAY_CHAT);
             out.PutUChar(1);
             out.PutAnsiStringChars("abc", 3);
         }},
        {"chat too long",
         [](Base::COutBuffer& out)
         {
             out.PutUChar(Tethra::REPLAY_CHAT);
             out.PutUChar(1);
             // One character over the limit, with the closing zero and tick in place, so the
             // length is the one thing that can cause the refusal.
             std::string str(Tethra::c_cchMaxReplayChat + 1, 'a');
             out.PutAnsiStringChars(str.data(), int(str.size()));
             out.PutUChar(0);
             out.PutInt(1);
         }},
        {"checksum cut short",
         [](Base::COutBuffer& out)
         {
             // The tick is complete but no checksum bytes follow it.
             out.PutUChar(Tethra::REPLAY_CHECKSUM);
             out.PutInt(200);
         }},
    };
    for (const SCase& c : aCases)
    {
        // Each case starts from a fresh valid header, so the appended bytes alone decide the
        // outcome and no case inherits another's damage.
        Base::COutBuffer out = MakeHeader();
        c.pfnAppend(out);
        SReadResult result = ReadAll(out);
        EXPECT_EQ(result.nLast, Tethra::RR_BAD) << c.pszName;
        EXPECT_NE(result.strError.find("perhaps it is corrupted"), std::string::npos) << c.pszName;
    }
}

TEST(ReplayReaderTest, RefusesABadHeader)
{
    Base::CString strError;
    Tethra::SReplayHeader header;
    {
        Base::COutBuffer out;
        std::string str(200, 'v'); // no version is this long
        out.PutAnsiStringChars(str.data(), int(str.size()));
        out.PutUChar(0);
        Base::CInBuffer in(out);
        EXPECT_FALSE(Tethra::ReadReplayHeader(in, header, strError));
    }
    {
        Base::COutBuffer out;
        out.PutUChar(0);
        out.PutUInt(1000); // claims more balance data than there is
        out.PutInt(0);
        Base::CInBuffer in(out);
        EXPECT_FALSE(Tethra::ReadReplayHeader(in, header, strError));
    }
    {
        // An empty version and an empty balance copy leave the record type as the next byte. A
        // round there is refused while the header is being read, before any record reader exists.
        Base::COutBuffer out;
        out.PutUChar(0);
        out.PutUInt(0);
        out.PutUChar(Tethra::REPLAY_ROUND); // the settings must come first
        Base::CInBuffer in(out);
        EXPECT_FALSE(Tethra::ReadReplayHeader(in, header, strError));
        EXPECT_EQ(Narrow(strError), "Not able to show that file, perhaps it is corrupted.");
    }
}

TEST(ReplayNameTest, NamePartsFromTheNetworkKeepOnlySafeCharacters)
{
    struct SCase
    {
        const char16_t* pszIn;
        int cchMax;
        const char* pszOut;
    };
    // Separators, colons and wildcards vanish, and so do leading dots, while a dot inside the name
    // stays: "../../etc/passwd" becomes "etcpasswd" but ".hidden.name" becomes "hidden.name".
    // Letters outside ASCII are dropped rather than replaced, and the second value caps the
    // length, so "a+b_c-d" with 3 gives "a+b".
    const SCase aCases[] = {
        {u"Bob, 2 v 2", 50, "Bob, 2 v 2"},
        {u"../../etc/passwd", 50, "etcpasswd"},
        {u"..\\x:y*z?", 50, "xyz"},
        {u".hidden.name", 50, "hidden.name"},
        {u"a+b_c-d", 3, "a+b"},
        {u"\u00e9l\u00e8ve", 50, "lve"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Narrow(Tethra::SanitizeReplayNamePart(Base::CString(c.pszIn), c.cchMax)), c.pszOut)
            << Narrow(Base::CString(c.pszIn));
}

TEST(ReplayNameTest, DurationSeedTeamsAndBestPlayers)
{
    // The argument counts hundredths of a second: 6100 is 61 seconds, or 1m 1s, and 366100 is 3661
    // seconds. The hours part appears once there is an hour to show.
    EXPECT_EQ(Narrow(Tethra::FormatReplayDuration(6100)), "1m 1s, ");
    EXPECT_EQ(Narrow(Tethra::FormatReplayDuration(366100)), "1h 1m 1s, ");
    EXPECT_EQ(Narrow(Tethra::FormatReplaySeed(1234)), "1234, ");
    // The ten digits use up the whole width, so the separator seen after 1234 is what gets cut
    // off.
    EXPECT_EQ(Narrow(Tethra::FormatReplaySeed(4294967295LL)), "4294967295"); // cut to ten characters
    std::string strTag = Narrow(Tethra::FormatReplaySeed(-1));
    // A seed of -1 yields a three-character tag before the separator. Its characters are not
    // compared, just the length and the ending.
    ASSERT_EQ(strTag.size(), 5u);
    EXPECT_EQ(strTag.substr(3), ", ");

    // Four teams of one are written as a free-for-all. Otherwise the larger team comes first, so
    // sizes {1, 3} give "3 v 1", and a single team is just its size.
    EXPECT_EQ(Narrow(Tethra::FormatReplayTeams({1, 1, 1, 1}, 4, 4)), "4 ffa, ");
    EXPECT_EQ(Narrow(Tethra::FormatReplayTeams({1, 3}, 4, 2)), "3 v 1, ");
    EXPECT_EQ(Narrow(Tethra::FormatReplayTeams({2}, 2, 1)), "2, ");

    // Three names are kept. a, b and c fill the places with scores 5, 1 and 9; d with 7 takes the
    // place of b, and e with 0 beats nobody. The plus sign tells that players were left out.
    std::vector<Tethra::SReplayPlayer> aHumans = {{Base::CString(u"a"), 5},
                                                  {Base::CString(u"b"), 1},
                                                  {Base::CString(u"c"), 9},
                                                  {Base::CString(u"d"), 7},
                                                  {Base::CString(u"e"), 0}};
    // d replaces b, the lowest kept; the names stay in slot order.
    EXPECT_EQ(Narrow(Tethra::FormatBestHumanPlayers(aHumans)), "a, d, c+");
    // With two players nobody is left out, so the plus sign disappears.
    aHumans.resize(2);
    EXPECT_EQ(Narrow(Tethra::FormatBestHumanPlayers(aHumans)), "a, b");
}

TEST(ReplayRecorderTest, RecordsAndArchivesUnderTheSanitisedName)
{
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    std::string strFolder =
        std::filesystem::temp_directory_path().string() + "/replay-test-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(strFolder);
    std::filesystem::create_directories(strFolder);
    // The recording begins with the balance copy, loaded from the working folder.
    std::string strOldFolder = std::filesystem::current_path().string();
    // The working folder belongs to the whole process, so the old one is remembered above and
    // restored at the end, before the scratch folder is deleted.
    std::filesystem::current_path(strFolder);
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", "balance.txt");
    Base::CString strWideFolder;
    strWideFolder.SetFromAnsi(strFolder.c_str(), true);
    {
        Tethra::CReplayRecorder rec;
        ASSERT_TRUE(rec.Open(strWideFolder, Base::CString(u"1.0.0.1"), Game::SGameSettings()));
        Base::COutBuffer round;
        // The buffer holds the round as it follows the type byte: delta, length and a one-byte
        // payload. WriteRound is given the message without its type.
        Tethra::PutRoundHeader(round, 0, 3, 1);
        round.PutUChar('z');
        rec.WriteRound(round.GetData(), round.GetWrittenSize());
        rec.WriteChecksum(200, Game::SGameCRC());
        rec.WriteChat(0, Base::CString(u"hello"), 210);
        // The two callbacks supply the closing tick and the archive name. The name deliberately
        // carries "../", which has to be gone by the time a file is created, leaving game.replay
        // inside the folder.
        Tethra::SetActiveReplayRecorder(
            &rec, [] { return 250; }, [] { return Tethra::MakeReplayArchiveName(nullptr, 0) + u"../game"; });
        // Archiving with false leaves the recording usable, as the next call still succeeds. After
        // the call with true there is nothing left to archive, and the third call reports that.
        EXPECT_TRUE(Tethra::ArchiveReplay(false));
        EXPECT_TRUE(Tethra::ArchiveReplay(true));
        EXPECT_FALSE(Tethra::ArchiveReplay(true)) << "the file is closed";
        // The registered pointer refers to a local object, so it must be cleared before the block
        // ends and the recorder is destroyed.
        Tethra::SetActiveReplayRecorder(nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(strFolder + "game.replay")) << "archived inside the folder";
    std::ifstream file(strFolder + "lastgame.replay", std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // This must stop the test when it fails: with fewer than five bytes, the size minus 5 used
    // below would wrap around and substr would throw.
    ASSERT_GT(strBytes.size(), 20u);
    // The length is given explicitly because the text contains a zero byte, at which a plain
    // literal would be cut.
    EXPECT_EQ(strBytes.substr(0, 8), std::string("1.0.0.1\0", 8));
    EXPECT_EQ(strBytes.substr(strBytes.size() - 5), std::string("\x57\xfa\0\0\0", 5)); // 87, tick 250
    Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
    Tethra::SReplayHeader header;
    Base::CString strError;
    EXPECT_TRUE(Tethra::ReadReplayHeader(in, header, strError)) << Narrow(strError);
    std::filesystem::current_path(strOldFolder);
    std::filesystem::remove_all(strFolder);
}

// A copy the disk cannot take (files limited to 16 bytes here) is no archive: it counts as a
// recording not written, which fails the run.
TEST(ReplayRecorderTest, AnArchiveThatCannotBeWrittenCountsAsARecordingNotWritten)
{
    std::string strFolder =
        std::filesystem::temp_directory_path().string() + "/replay-full-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(strFolder);
    std::filesystem::create_directories(strFolder);
    std::string strOldFolder = std::filesystem::current_path().string();
    std::filesystem::current_path(strFolder);
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", "balance.txt");
    Base::CString strWideFolder;
    strWideFolder.SetFromAnsi(strFolder.c_str(), true);
    // The failure count is shared by the whole process and other tests may have raised it, so the
    // test compares against this starting value.
    const int cFailuresBefore = Tethra::CountReplayWriteFailures();
    {
        Tethra::CReplayRecorder rec;
        ASSERT_TRUE(rec.Open(strWideFolder, Base::CString(u"1.0.0.1"), Game::SGameSettings()));
        // The recording is closed under the normal limit, so it is complete on disk and the copy
        // made later is the one thing that can fail.
        ASSERT_TRUE(rec.Close(250));
        EXPECT_EQ(Tethra::CountReplayWriteFailures(), cFailuresBefore);
        rlimit limitOld{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limitOld), 0);
        // Exceeding the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, the signal lets the write return an error that the archiving code can see.
        void (*pfnOld)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limitSmall = limitOld;
        // Just the soft limit is lowered. The hard limit stays as it was, which is what allows an
        // unprivileged process to raise the soft one again.
        limitSmall.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitSmall), 0);
        // The result is stored rather than tested at once, so that a failure message is not itself
        // written under the 16-byte limit.
        const bool bArchived = rec.Archive(Base::CString(u"game"));
        // The limit goes back before the signal handling; in the other order a write in between
        // could end the process.
        setrlimit(RLIMIT_FSIZE, &limitOld);
        std::signal(SIGXFSZ, pfnOld);
        EXPECT_FALSE(bArchived);
        EXPECT_TRUE(rec.HasFailedWriting());
    }
    // One failed recording adds exactly one, checked after the recorder is gone so that its
    // destruction cannot add a second.
    EXPECT_EQ(Tethra::CountReplayWriteFailures(), cFailuresBefore + 1);
    // The partly written copy must not stay behind under the archive name, where it would look
    // like a usable replay.
    EXPECT_FALSE(std::filesystem::exists(strFolder + "game.replay"));
    EXPECT_TRUE(std::filesystem::exists(strFolder + "lastgame.replay")) << "the recording itself stays";
    std::filesystem::current_path(strOldFolder);
    std::filesystem::remove_all(strFolder);
}

TEST(ReplayReaderTest, ReadsAWholeFileAndRefusesOneTooLarge)
{
    Base::COutBuffer out = MakeHeader();
    PutRound(out, 0, 5, "r");
    out.PutUChar(Tethra::REPLAY_END);
    out.PutInt(9);
    Base::CString strError;
    {
        Base::CInBuffer in(out);
        Tethra::SReplayContents replay;
        ASSERT_TRUE(Tethra::ReadReplayContents(in, uint32_t(out.GetWrittenSize()), replay, strError))
            << Narrow(strError);
        // The settings are not among the records: the round and the end record make two.
        ASSERT_EQ(replay.aRecords.size(), 2u);
        // Written back, each record has the bytes it was read from.
        Base::COutBuffer again = MakeHeader();
        for (const Tethra::SReplayRecord& rec : replay.aRecords)
            Tethra::WriteReplayRecord(again, rec);
        EXPECT_EQ(std::string(again.GetData(), size_t(again.GetWrittenSize())),
                  std::string(out.GetData(), size_t(out.GetWrittenSize())));
    }
    {
        Base::CInBuffer in(out);
        Tethra::SReplayContents replay;
        // The stream is the same small valid one as above. The stated file size alone, one byte
        // over the maximum, brings the refusal, and the message has to name the size as the
        // reason.
        EXPECT_FALSE(Tethra::ReadReplayContents(in, Tethra::c_cbMaxReplayFile + 1, replay, strError));
        EXPECT_NE(Narrow(strError).find("(size)"), std::string::npos);
    }
}

TEST(ReplayPlaybackTest, EachRecordedChecksumIsComparedOnce)
{
    // The flag turns comparing on; the second playback below passes false and accepts a differing
    // checksum.
    Tethra::CReplayPlayback playback(true);
    Game::SGameCRC crc;
    crc.nTraceCRC = 4;
    Game::SGameCRC other = crc;
    other.cWorkersTriggered = 1;
    playback.AddRecordedChecksum(0, crc);
    playback.AddRecordedChecksum(200, crc);
    playback.AddRecordedChecksum(400, crc);
    // A recorded checksum is used up by its first comparison, so the differing one offered next
    // for tick 0 passes. A tick with no recorded checksum passes too and is not counted.
    EXPECT_TRUE(playback.CheckChecksum(0, crc));
    EXPECT_TRUE(playback.CheckChecksum(0, other)) << "compared already";
    EXPECT_TRUE(playback.CheckChecksum(600, other)) << "nothing recorded for the tick";
    EXPECT_FALSE(playback.CheckChecksum(200, other));
    EXPECT_FALSE(playback.CheckChecksum(400, other));
    // Three ticks were compared and one matched. The mismatch at 400 does not overwrite the 200
    // found first, which is the tick where the games parted.
    const Tethra::SReplayReport& report = Tethra::GetReplayReport();
    EXPECT_EQ(report.cRecordedChecksums, 3);
    EXPECT_EQ(report.cCompared, 3);
    EXPECT_EQ(report.cMatched, 1);
    EXPECT_EQ(report.tickMismatch, 200) << "the first that differed";

    Tethra::CReplayPlayback skipping(false);
    skipping.AddRecordedChecksum(0, crc);
    EXPECT_TRUE(skipping.CheckChecksum(0, other));
    // The report is shared between playbacks. It had three comparisons a moment ago, so creating a
    // new playback starts it again from zero.
    EXPECT_EQ(Tethra::GetReplayReport().cCompared, 0);
}

TEST(ReplayPlaybackTest, ChatLinesComeDueInArrivalOrder)
{
    Tethra::CReplayPlayback playback(true);
    // The lines arrive with ticks 50, 10 and 500, out of tick order on purpose. At tick 9 none is
    // due; at 60 the first two come out as b then a, the order in which they were added.
    playback.AddChat(1, Base::CString(u"b"), 50);
    playback.AddChat(2, Base::CString(u"a"), 10);
    playback.AddChat(3, Base::CString(u"late"), 500);
    EXPECT_TRUE(playback.TakeDueChat(9).empty());
    std::vector<Tethra::SReplayChatLine> aDue = playback.TakeDueChat(60);
    ASSERT_EQ(aDue.size(), 2u);
    EXPECT_EQ(Narrow(aDue[0].strText), "b");
    EXPECT_EQ(aDue[1].idPlayer, 2);
    EXPECT_TRUE(playback.TakeDueChat(60).empty()) << "shown once";
    // Once playback finished, real time moves the chat clock on: 5 ms a tick.
    EXPECT_EQ(playback.GetChatClock(100, 7000), 100);
    playback.OnFinished(100, 7000);
    // 2000 ms have passed since the finish at 7000, and at 5 ms a tick that is 400, so the clock
    // reads 100 + 400 = 500. The line for tick 500 is due at exactly that value.
    EXPECT_EQ(playback.GetChatClock(100, 9000), 500);
    EXPECT_EQ(playback.TakeDueChat(playback.GetChatClock(100, 9000)).size(), 1u);
}

TEST(ReplayPlaybackTest, TheTargetStopsBeforeThePlayUntilTick)
{
    struct SCase
    {
        int ticksTarget, ticksPlayUntil, ticksLaunched, ticksExpected;
    };
    // The target is capped at one below the play-until tick and then raised to at least the launch
    // tick. For {50, 3, 10} the cap gives 2 and the launch tick lifts it to 10; for {50, -1, -1}
    // the cap gives -2 and the result is -1.
    const SCase aCases[] = {
        {100, 500, 0, 100},      // far from the end
        {600, 500, 0, 499},      // the tick before the play-until tick
        {600, 1000000, 0, 600},  // -playall
        {50, -1, -1, -1},        // nothing received: nothing runs
        {50, 3, 10, 10},         // the play-until tick before the launch: the launch tick
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Tethra::LimitReplayTarget(c.ticksTarget, c.ticksPlayUntil, c.ticksLaunched), c.ticksExpected)
            << c.ticksTarget << " " << c.ticksPlayUntil << " " << c.ticksLaunched;
}

namespace
{

// Adds nothing to the interface, whose own function bodies take the client's notifications, so the
// client runs without a user interface.
class CSilentSink final : public Tethra::ITethraSink
{
};

// A client of a remote server that records its game in a scratch folder.
class RecordingClient : public TethraTest::CNetGameFixture
{
protected:
    void SetUp() override
    {
        TethraTest::CNetGameFixture::SetUp();
        m_strFolder = std::filesystem::temp_directory_path().string() + "/replay-chat-" + std::to_string(::getpid());
        std::filesystem::remove_all(m_strFolder);
        std::filesystem::create_directories(m_strFolder);
        m_strOldFolder = std::filesystem::current_path().string();
        // The folder has to change before the client exists, because the recording is later found
        // under Replays inside the working folder.
        std::filesystem::current_path(m_strFolder);
        // The recording begins with the balance copy, loaded from the working folder.
        std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/balance.txt", "balance.txt");
        // The sink is in place before the client is created, so whatever the client reports while
        // starting has somewhere to go.
        Tethra::SetTethraSink(&m_sink);
        Tethra::InitTethra();
        Tethra::CreateClient(Base::CString(u"Alice"), nullptr, nullptr);
        ASSERT_NE(Tethra::g_pClient, nullptr);
    }
    void TearDown() override
    {
        // The client goes first, while its sink and the folder with its open recording still
        // exist. The check covers a setup that failed before creating a client and a test that has
        // destroyed it already.
        if (Tethra::g_pClient)
            Tethra::g_pClient->Destroy();
        Tethra::SetTethraSink(nullptr);
        // The game settings are global, so players left in them would show up in the next test.
        Game::CGame::GameSettings()->aPlayers.RemoveAll();
        std::filesystem::current_path(m_strOldFolder);
        std::filesystem::remove_all(m_strFolder);
        TethraTest::CNetGameFixture::TearDown();
    }

    // The type is passed apart from the fields, as the client expects it to have been taken off
    // the stream already. The result tells whether the client accepted the message.
    bool Deliver(int nType, const Base::COutBuffer& fields)
    {
        Base::CInBuffer in(fields);
        return Tethra::g_pClient->OnMessageArrives(nullptr, nType, in);
    }
    // A round without commands for the tick: it opens the recording.
    bool DeliverEmptyRound(int tick)
    {
        Base::COutBuffer msg;
        // A previous tick of -1000 makes the delta too large for its byte (5 + 1000 = 1005), so
        // the tick travels in full and does not depend on the last tick the client has seen.
        Tethra::PutRoundHeader(msg, -1000, tick, 0);
        return Deliver(Tethra::REPLAY_ROUND, msg);
    }

    CSilentSink m_sink;
    std::string m_strFolder;
    std::string m_strOldFolder;
};

} // namespace

TEST_F(RecordingClient, RecordsChatAndRefusesTheRecordsOnlyAReplayHolds)
{
    ASSERT_TRUE(Deliver(Tethra::MSG_NEW_GAME, Base::COutBuffer()));
    ASSERT_TRUE(DeliverEmptyRound(5));
    Base::COutBuffer chat;
    chat.PutUChar(2);
    chat.PutAnsiString(Base::CAnsiString("gg all"));
    ASSERT_TRUE(Deliver(Tethra::MSG_CHAT, chat));
    // Read straight after the delivery, before anything can advance the game, so it equals the
    // tick the recorder should have stamped on the line.
    int tickChat = Game::CGame::GetGameTime();
    // A checksum or end record from a server is not taken.
    Base::COutBuffer record;
    record.PutInt(200);
    record.PutUChar(0);
    record.PutUChar(0);
    EXPECT_FALSE(Deliver(Tethra::REPLAY_CHECKSUM, record));
    EXPECT_FALSE(Deliver(Tethra::REPLAY_END, record));
    // Destroying the client finishes the file; the end record checked below is there because of
    // it, so the file must not be read earlier.
    Tethra::g_pClient->Destroy();

    std::ifstream file(m_strFolder + "/Replays/lastgame.replay", std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Base::CInBuffer in(strBytes.data(), int(strBytes.size()));
    Tethra::SReplayContents replay;
    Base::CString strError;
    ASSERT_TRUE(Tethra::ReadReplayContents(in, uint32_t(strBytes.size()), replay, strError)) << Narrow(strError);
    // Round, chat and end make three. The two refused messages have therefore left nothing in the
    // recording either.
    ASSERT_EQ(replay.aRecords.size(), 3u);
    EXPECT_EQ(replay.aRecords[0].nType, Tethra::REPLAY_ROUND);
    const Tethra::SReplayRecord& rec = replay.aRecords[1];
    EXPECT_EQ(rec.nType, Tethra::REPLAY_CHAT);
    EXPECT_EQ(rec.idPlayer, 2);
    EXPECT_EQ(Narrow(rec.strText), "gg all");
    EXPECT_EQ(rec.tick, tickChat);
    EXPECT_EQ(replay.aRecords[2].nType, Tethra::REPLAY_END);
}

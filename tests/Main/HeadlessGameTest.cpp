#include "Main/Main.h"
#include "MainTestSupport.h"
#include "Game/Game.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::vector<std::string> s_aChecksumLines;

bool RecordChecksumLine(char16_t* pszText, int&)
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

// A command-line game run headless in this process to its tick limit.
SHeadlessRun RunHeadless(const std::vector<std::u16string>& aArgs)
{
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

// The command-line game of two players.
SHeadlessRun RunQuickGame(const std::string& strArt)
{
    return RunHeadless({u"/proc/self/exe", u"-art", U16(strArt), u"-debug", u"-launch", u"-players", u"2", u"-seed",
                        u"7", u"-speed", u"max", u"-ticks", u"6000"});
}

// The width and height a PNG file's header gives; 0, 0 when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    unsigned char ab[24] = {};
    if (!in.read(reinterpret_cast<char*>(ab), sizeof(ab)))
        return {0, 0};
    static const unsigned char c_abSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(c_abSignature), std::end(c_abSignature), ab) || std::memcmp(ab + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto be32 = [&](int i) { return uint32_t(ab[i]) << 24 | uint32_t(ab[i + 1]) << 16 | uint32_t(ab[i + 2]) << 8 | ab[i + 3]; };
    return {be32(16), be32(20)};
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

// The quick start on each map type of its own generator: 4 players, seed 3, 2000 ticks, twice
// with the same checksums, each run writing its map picture.
TEST(HeadlessGameTest, EachMapTypeQuickStartsAlikeTwiceAndDrawsItsMap)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    const std::pair<const char16_t*, int> c_aTypes[] = {{u"-branches", 13}, {u"-gorge", 4}, {u"-trenches", 9},
                                                         {u"-kpass", 10},    {u"-wheel", 6}, {u"-mesas", 7},
                                                         {u"-volcano", 12},  {u"-craters", 14}};
    for (const auto& [pszType, nMapType] : c_aTypes)
    {
        const std::string strType(pszType, pszType + std::char_traits<char16_t>::length(pszType));
        SCOPED_TRACE(strType);
        std::vector<std::vector<std::string>> aaChecksums;
        for (int nRun = 0; nRun < 2; ++nRun)
        {
            const std::string strImage = scratch.Path() + "/map" + strType + std::to_string(nRun) + ".png";
            std::vector<std::u16string> aArgs = {u"/proc/self/exe", u"-art",      U16(strArt),    u"-debug",
                                                 u"-launch",        u"-players",  u"4",           u"-seed",
                                                 u"3",              pszType,      u"-speed",      u"max",
                                                 u"-ticks",         u"2000",      u"-mapimage",   U16(strImage)};
            if (strType == "-kpass")
                aArgs.push_back(u"-together");
            testing::internal::CaptureStdout();
            SHeadlessRun run = RunHeadless(aArgs);
            const std::string strOutput = testing::internal::GetCapturedStdout();
            EXPECT_EQ(run.nExitCode, 0) << strOutput;
            EXPECT_NE(strOutput.find("grunk: map type " + std::to_string(nMapType) + ", "), std::string::npos)
                << strOutput;
            EXPECT_EQ(run.aChecksums.size(), 11u);
            EXPECT_EQ(run.sync.tickOutOfSync, -1);
            const auto [cx, cy] = PngSize(strImage);
            EXPECT_GT(cx, 0u);
            EXPECT_EQ(cx, cy);
            aaChecksums.push_back(run.aChecksums);
        }
        EXPECT_EQ(aaChecksums[0], aaChecksums[1]);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The slots as the game had them, just before it is destroyed at shutdown.
std::vector<bool> s_abComputerPlayed;
int s_cHumanSlots = -1;

void RecordSlotsAtShutdown(const char* pszStep)
{
    if (std::string(pszStep) != "-Game")
        return;
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        s_abComputerPlayed.push_back(gs.aPlayers[i].IsComputerPlayed());
    s_cHumanSlots = gs.CountActualPlayersHuman(true);
}

// -autoplay: a computer player plays this machine's slot, so every slot of the game is played by
// a computer; the run shows each player's progress and ends with the summary.
TEST(HeadlessGameTest, AutoPlayGivesTheLocalSlotToAComputerPlayer)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    std::vector<std::u16string> aArgs = {u"/proc/self/exe", u"-art",  U16(strArt), u"-debug", u"-launch",
                                         u"-autoplay",      u"-players", u"2",     u"-seed",   u"7",
                                         u"-speed",         u"max",   u"-ticks",   u"10000"};
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aArgs)
        apsz.push_back(str.c_str());
    s_abComputerPlayed.clear();
    g_pfnOnModuleStep = &RecordSlotsAtShutdown;
    testing::internal::CaptureStdout();
    int nExitCode = AppMain(int(apsz.size()), apsz.data());
    std::string strOutput = testing::internal::GetCapturedStdout();
    g_pfnOnModuleStep = nullptr;
    EXPECT_EQ(nExitCode, 0) << strOutput;
    EXPECT_TRUE(boxes.Boxes().empty());

    EXPECT_EQ(s_abComputerPlayed, std::vector<bool>({true, true}));
    EXPECT_EQ(s_cHumanSlots, 1); // to the network the slot is still this machine's person's

    // The run stops at the first round past the limit.
    // The computer players play, so what they have is the game's; the lines name every player.
    EXPECT_NE(strOutput.find("grunk: tick 10099; CPU1: units "), std::string::npos) << strOutput;
    EXPECT_NE(strOutput.find("grunk: tick limit; last tick 10099; winner: none; checksums sent 51"), std::string::npos)
        << strOutput;
    EXPECT_NE(strOutput.find("out of sync: none; units built/lost: CPU1 "), std::string::npos) << strOutput;
    EXPECT_NE(strOutput.find(", Default "), std::string::npos) << strOutput;
}

// The sample mission ends in the middle of its last frame of 100 ticks. A tick limit that frame
// reached before the game ended is the run's outcome, with no winner, as the run would have stopped
// there had its frames been shorter; a limit at the frame's end, after the game ended, is not. (A
// loaded network player catches up in one such frame, through the round in which the other player
// left at its own limit: that departure ended the game, not the run.)
TEST(HeadlessGameTest, ATickLimitPassedBeforeTheGameEndedInTheSameFrameIsTheOutcome)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    const std::string strMissions = scratch.Path() + "/docs/Grunk/Missions/";
    std::filesystem::create_directories(strMissions);
    std::filesystem::copy_file(std::string(GRUNK_SOURCE_DIR) + "/data/missions/outpost.grumap",
                               strMissions + "outpost.grumap");
    CMessageBoxRecorder boxes;
    auto RunMission = [&](const std::vector<std::u16string>& aLimit)
    {
        std::vector<std::u16string> aArgs = {u"/proc/self/exe", u"-art",   U16(strArt), u"-mission",
                                             u"outpost.grumap", u"-speed", u"max"};
        aArgs.insert(aArgs.end(), aLimit.begin(), aLimit.end());
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunHeadless(aArgs).nExitCode, 0);
        return testing::internal::GetCapturedStdout();
    };
    const std::string strWhole = RunMission({});
    const std::string c_strOver = "grunk: game over; last tick ";
    const size_t iOver = strWhole.find(c_strOver);
    ASSERT_NE(iOver, std::string::npos) << strWhole;
    const int tickLast = std::stoi(strWhole.substr(iOver + c_strOver.size()));
    ASSERT_EQ(tickLast % 100, 99) << strWhole;
    const std::string strEnd = std::to_string(tickLast) + "; winner: ";
    EXPECT_NE(strWhole.find(c_strOver + strEnd + "team 1 (Default)"), std::string::npos) << strWhole;

    const struct
    {
        int tickLimit;
        std::string strSummary;
    } c_aCases[] = {
        {tickLast - 99, "grunk: tick limit; last tick " + strEnd + "none"}, // the last frame's first tick
        {tickLast, c_strOver + strEnd + "team 1 (Default)"},
    };
    for (const auto& limitCase : c_aCases)
    {
        SCOPED_TRACE(limitCase.tickLimit);
        const std::string strOutput = RunMission({u"-ticks", U16(std::to_string(limitCase.tickLimit))});
        EXPECT_NE(strOutput.find(limitCase.strSummary), std::string::npos) << strOutput;
        EXPECT_NE(strOutput.find("grunk: mission end: winning teams: 1"), std::string::npos) << strOutput;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

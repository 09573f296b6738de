// Player strength, rated games, names and the rank table.
#include "GameBase/PlayerRating.h"

#include "GameBase/ExtraGameInfo.h"

#include "Game/Mission/PlayerMissionDef.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Game::CPlayerRank;
using Game::SGameSettings;

namespace
{

// Keeps the low byte of each character, which is enough for the ASCII names compared here.
std::string ToString(const Base::CString& str)
{
    std::string s;
    for (int i = 0; i < str.Length(); ++i)
        s += char(str[i]);
    return s;
}

// Sets the overall rating alone, which is what a slot without an owning record is rated by.
SGameSettings::SPlayer MakeHuman(float fOverall, int iTeam = Game::c_iNoTeam)
{
    SGameSettings::SPlayer player;
    player.afRating[Game::PRT_OVERALL] = fOverall;
    player.iTeam = uint8_t(iTeam);
    return player;
}

// Adds one human of strength 0.5 for each team number, in slot order. The references are assigned
// after the last Add, so that the finished list is tied to its record.
SGameSettings MakeTeams(const std::vector<int>& aiTeams, int cMaxTeams = 2)
{
    SGameSettings gs;
    gs.core.cMaxTeams = uint8_t(cMaxTeams);
    for (int iTeam : aiTeams)
        gs.aPlayers.Add(MakeHuman(0.5f, iTeam));
    gs.AssignPlayerReferences();
    return gs;
}

} // namespace

// Unset ratings count as 0.12 for every mode, the undecided one included. The allocation strength
// is the same until the game counts are flagged as valid; from then on a short record of games
// lowers it.
TEST(PlayerRating, HumanWithoutRatingsPlaysAtTheDefaultStrength)
{
    SGameSettings::SPlayer player;
    for (int i = 0; i <= Game::PRT_UNDECIDED; ++i)
        EXPECT_FLOAT_EQ(player.GetRating(Game::PLAYER_RATING_TYPE(i)), 0.12f);
    EXPECT_FLOAT_EQ(player.GetRating(), 0.12f);
    EXPECT_FLOAT_EQ(player.GetRating_ForTeamAllocation(), 0.12f);

    // 3 + 2 / 2 = 4 games: damped to 0.7.
    player.nFlags = SGameSettings::SPlayer::c_nFlagGameCountsValid;
    player.cGamesA = 3;
    player.cGamesB = 2;
    EXPECT_FLOAT_EQ(player.GetRating_ForTeamAllocation(), 0.12f * 0.7f);
}

// The factor grows with the games played, from 0.6 at none to full strength at 41. Two games, for
// example, give 0.5 * 0.65 = 0.325. The neighbours 2 and 3, and 40 and 41, pin two of the steps
// exactly.
TEST(PlayerRating, ExperienceFactorTable)
{
    const struct
    {
        int cGamesA;
        float fFactor;
    } aCases[] = {{0, 0.6f},   {2, 0.65f}, {3, 0.7f},   {10, 0.75f}, {15, 0.8f},
                  {20, 0.85f}, {30, 0.9f}, {40, 0.95f}, {41, 1.0f}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.cGamesA);
        SGameSettings::SPlayer player = MakeHuman(0.5f);
        // The flag is tested as a bit, so the added 0x80 must make no difference.
        player.nFlags = SGameSettings::SPlayer::c_nFlagGameCountsValid | 0x80;
        player.cGamesA = int16_t(c.cGamesA);
        EXPECT_FLOAT_EQ(player.GetRating_ForTeamAllocation(), 0.5f * c.fFactor);
    }
}

// Difficulties 1 to 3 have a strength of their own, and the values 0 and 4 on either side give 0.
// In the allocation strength both parts of the mix are the same 0.09, so the result is 0.09 again.
TEST(PlayerRating, ComputerStrengthComesFromDifficulty)
{
    SGameSettings gs;
    SGameSettings::SPlayer cpu;
    cpu.bComputer = true;
    const float afStrength[] = {0.0f, 0.03f, 0.07f, 0.09f, 0.0f};
    for (int iDifficulty = 0; iDifficulty <= 4; ++iDifficulty)
    {
        cpu.iDifficulty = iDifficulty;
        EXPECT_FLOAT_EQ(cpu.GetRating(Game::PRT_1V1), afStrength[iDifficulty]);
    }
    cpu.iDifficulty = 3;
    gs.aPlayers.Add(cpu);
    gs.AssignPlayerReferences();
    EXPECT_EQ(gs.core.nRatedGameMode, Game::PRT_UNDECIDED);
    EXPECT_FLOAT_EQ(gs.aPlayers[0].GetRating_ForTeamAllocation(), (2 * 0.09f + 0.09f) / 3);
}

// The rated mode is read through the slot's owner. The allocation strength weighs that mode twice
// and the overall rating once: (2 * 0.6 + 0.3) / 3 = 0.5. The local player was never linked to a
// record, so it falls back to 0.3.
TEST(PlayerRating, OwnerRatedModeMixesIntoTheAllocationStrength)
{
    SGameSettings gs;
    SGameSettings::SPlayer player = MakeHuman(0.3f);
    player.afRating[Game::PRT_1V1] = 0.6f;
    gs.aPlayers.Add(player);
    gs.AssignPlayerReferences();
    gs.core.nRatedGameMode = Game::PRT_1V1;
    EXPECT_FLOAT_EQ(gs.aPlayers[0].GetRating(), 0.6f);
    EXPECT_FLOAT_EQ(gs.aPlayers[0].GetRating_ForTeamAllocation(), (2 * 0.6f + 0.3f) / 3);
    EXPECT_FLOAT_EQ(player.GetRating(), 0.3f); // no owner: the overall rating
}

// Strength up to 0.1 counts in full and the part above it by half: 0.5 gives 0.1 + 0.4 / 2 = 0.3,
// and 0.9 gives 0.1 + 0.8 / 2 = 0.5. A team without players scores 0.
TEST(PlayerRating, TeamScoreDampsStrengthAboveATenth)
{
    SGameSettings gs;
    gs.aPlayers.Add(MakeHuman(0.05f, 1));
    gs.aPlayers.Add(MakeHuman(0.5f, 1));
    gs.aPlayers.Add(MakeHuman(0.9f, 0));
    EXPECT_FLOAT_EQ(gs.CountTeamRatingScore(1), 0.05f + 0.3f);
    EXPECT_FLOAT_EQ(gs.CountTeamRatingScore(0), 0.5f);
    EXPECT_FLOAT_EQ(gs.CountTeamRatingScore(2), 0.0f);
}

// With two teams the mode follows the size of a side, here 1, 2, 4 and 8 players. With more teams
// it is PRT_FFA for single players and PRT_TFFA for teams of two.
TEST(PlayerRating, RatedGameModeTable)
{
    struct SCase
    {
        const char* pszName;
        std::vector<int> aiTeams;
        int cMaxTeams;
        Game::PLAYER_RATING_TYPE type;
    };
    const SCase aCases[] = {
        {"one against one", {0, 1}, 2, Game::PRT_1V1},
        {"two against two", {0, 1, 0, 1}, 2, Game::PRT_SMALL_TEAM},
        {"four against four", {0, 1, 0, 1, 0, 1, 0, 1}, 2, Game::PRT_MED_TEAM},
        {"eight against eight", std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 2,
         Game::PRT_LARGE_TEAM},
        {"four on four teams", {0, 1, 2, 3}, 4, Game::PRT_FFA},
        {"six on three teams", {0, 1, 2, 0, 1, 2}, 3, Game::PRT_TFFA},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        SGameSettings gs = MakeTeams(c.aiTeams, c.cMaxTeams);
        EXPECT_EQ(gs.GetRatedGameMode(), c.type);
    }
    // The clan flag overrides the team layout, and after launch the stored mode overrides both.
    SGameSettings gsClan = MakeTeams({0, 1, 2}, 3);
    gsClan.core.bClanGame = true;
    EXPECT_EQ(gsClan.GetRatedGameMode(), Game::PRT_CLAN);
    gsClan.core.state = SGameSettings::GS_LAUNCHED;
    gsClan.core.nRatedGameMode = Game::PRT_FFA;
    EXPECT_EQ(gsClan.GetRatedGameMode(), Game::PRT_FFA);
}

// The first reason that applies is the one reported: with practice mode and a computer both
// present, practice mode is named. A rated game leaves the caller's string alone, which the preset
// text shows.
TEST(PlayerRating, RatedGameReasonTable)
{
    struct SCase
    {
        const char* pszName;
        SGameSettings gs;
        const char* pszReason; // null: rated
    };
    std::vector<SCase> aCases;
    aCases.push_back({"even teams", MakeTeams({0, 1, 0, 1}), nullptr});

    SGameSettings gsPractice = MakeTeams({0, 1});
    gsPractice.core.bPracticeMode = true;
    gsPractice.aPlayers[1].bComputer = true;
    aCases.push_back({"practice mode wins over the computer", gsPractice, "practice mode enabled"});
    SGameSettings gsComputer = MakeTeams({0, 1});
    gsComputer.aPlayers[1].bComputer = true;
    aCases.push_back({"computer", gsComputer, "computer player present"});
    SGameSettings gsFootball = MakeTeams({0, 1});
    gsFootball.core.nGameType = SGameSettings::GT_FOOTBALL;
    aCases.push_back({"football", gsFootball, "not a normal game"});
    SGameSettings gsCustom = MakeTeams({0, 1});
    gsCustom.core.nMapType = SGameSettings::MT_CUSTOM;
    gsCustom.core.mapInfo.strName = u"Isles";
    aCases.push_back({"unofficial map", gsCustom, "map is not official"});
    // The case added above holds its own copy, so this change affects the next one alone.
    gsCustom.core.mapInfo.bOfficial = true;
    aCases.push_back({"official map", gsCustom, nullptr});
    aCases.push_back({"one team", MakeTeams({1, 1}), "not enough teams"});
    aCases.push_back({"two against one", MakeTeams({0, 1, 0}), "teams not same size"});
    // A single team would be refused, but after launch bRatedGame is taken as it stands.
    SGameSettings gsLaunched = MakeTeams({1, 1});
    gsLaunched.core.state = SGameSettings::GS_LAUNCHED;
    gsLaunched.core.bRatedGame = true;
    aCases.push_back({"launched: the stored verdict", gsLaunched, nullptr});

    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Base::CString strReason(u"untouched");
        EXPECT_EQ(c.gs.IsRatedGame(&strReason), c.pszReason == nullptr);
        EXPECT_EQ(ToString(strReason), c.pszReason != nullptr ? c.pszReason : "untouched");
    }
}

// Numbers without a name still get an answer: an empty string for rating types, and the text
// invalid for states such as 2 and 11.
TEST(PlayerRating, NamesOfTypesStatesAndPlayers)
{
    EXPECT_EQ(ToString(Game::GetPlayerRatingTypeName(Game::PRT_1V1)), "1V1 game");
    EXPECT_EQ(ToString(Game::GetPlayerRatingTypeName(Game::PRT_TFFA)), "TFFA game");
    EXPECT_EQ(ToString(Game::GetPlayerRatingTypeName(Game::PRT_OVERALL)), "overall");
    EXPECT_EQ(ToString(Game::GetPlayerRatingTypeName(Game::PLAYER_RATING_TYPE(8))), "");
    EXPECT_EQ(ToString(Game::GetPlayerRatingTypeName(Game::PLAYER_RATING_TYPE(-1))), "");

    using SPlayer = SGameSettings::SPlayer;
    EXPECT_EQ(ToString(SPlayer::GetStateName(SPlayer::PS_UNKNOWN)), "Unknown");
    EXPECT_EQ(ToString(SPlayer::GetStateName(SPlayer::PS_READY_TO_START)), "Ready-To-Start");
    EXPECT_EQ(ToString(SPlayer::GetStateName(SPlayer::PS_DROPPED)), "Dropped");
    EXPECT_EQ(ToString(SPlayer::GetStateName(SPlayer::PLAYER_STATE(2))), "invalid");
    EXPECT_EQ(ToString(SPlayer::GetStateName(SPlayer::PLAYER_STATE(11))), "invalid");

    SPlayer player;
    player.strName = u"Bob";
    EXPECT_EQ(ToString(player.GetShownName()), "Bob");
    player.strClan = u"GRK";
    EXPECT_EQ(ToString(player.GetShownName()), "[GRK] Bob");

    Game::SPlayerMissionDef def;
    def.strName = u"Warlord";
    // The slot keeps a pointer to def, so def must outlive its use, and the later change of
    // def.strName is seen at the next call. An empty mission name makes a computer fall back to
    // the slot's own name.
    player.pMissionPlayer = &def;
    EXPECT_EQ(ToString(player.GetPlayerName()), "Bob"); // a human keeps his own name
    player.bComputer = true;
    EXPECT_EQ(ToString(player.GetPlayerName()), "Warlord");
    def.strName = Base::CString();
    EXPECT_EQ(ToString(player.GetPlayerName()), "Bob");
}

// A threshold belongs to the higher rank: 4.99 points is still a private and 5 a corporal.
// Negative points stay at the lowest rank, and a type outside the table requires -1 points.
TEST(PlayerRank, RankTable)
{
    const struct
    {
        float fPoints;
        CPlayerRank::TYPE type;
    } aCases[] = {{-3.0f, CPlayerRank::RANK_PRIVATE},     {4.99f, CPlayerRank::RANK_PRIVATE},
                  {5.0f, CPlayerRank::RANK_CORPORAL},     {49.9f, CPlayerRank::RANK_SERGEANT},
                  {100.0f, CPlayerRank::RANK_CAPTAIN},    {499.0f, CPlayerRank::RANK_MAJOR},
                  {1500.0f, CPlayerRank::RANK_BRIGADIER}, {4999.0f, CPlayerRank::RANK_BRIGADIER},
                  {5000.0f, CPlayerRank::RANK_GENERAL},   {1e9f, CPlayerRank::RANK_GENERAL}};
    for (const auto& c : aCases)
        EXPECT_EQ(CPlayerRank::GetRankType(c.fPoints), c.type) << c.fPoints;

    EXPECT_EQ(ToString(CPlayerRank::GetPlayerRankName(CPlayerRank::RANK_PRIVATE)), "Private");
    EXPECT_EQ(ToString(CPlayerRank::GetPlayerRankName(CPlayerRank::RANK_LIEUTENANT)), "Lieutenant");
    EXPECT_EQ(ToString(CPlayerRank::GetPlayerRankName(CPlayerRank::RANK_GENERAL)), "General");
    EXPECT_EQ(ToString(CPlayerRank::GetPlayerRankName(CPlayerRank::TYPE(9))), "unknown");
    EXPECT_EQ(CPlayerRank::GetRankPointsRequiredForRank(CPlayerRank::RANK_COLONEL), 500);
    EXPECT_EQ(CPlayerRank::GetRankPointsRequiredForRank(CPlayerRank::TYPE(9)), -1);
    EXPECT_EQ(CPlayerRank::GetRankPointsRequiredForRank(CPlayerRank::TYPE(-1)), -1);
}

// Points are sent as a whole number of 1/32, cut and not rounded: 394 / 32 = 12.3125. That number
// takes two bytes, C9 C1, as 201 + 0xC1 = 394, and the zero takes one, which makes three.
TEST(PlayerRank, PointsTravelInThirtySecondths)
{
    Base::COutBuffer out(16);
    CPlayerRank::SavePoints_Approximation(out, 12.34f); // 394.88 truncated: 394
    CPlayerRank::SavePoints_Approximation(out, 0.0f);
    ASSERT_EQ(out.GetWrittenSize(), 3);
    EXPECT_EQ(uint8_t(out.GetData()[0]), 0xC9);
    EXPECT_EQ(uint8_t(out.GetData()[1]), 0xC1);
    Base::CInBuffer in(out);
    EXPECT_FLOAT_EQ(CPlayerRank::LoadPoints_Approximation(in), 12.3125f);
    EXPECT_FLOAT_EQ(CPlayerRank::LoadPoints_Approximation(in), 0.0f);
}

// Pins the layout: four bytes of value, lowest first, then a whole byte for the flag. Nothing goes
// into the buffer's separate bits.
TEST(ExtraGameInfo, ValueThenFlagByte)
{
    Base::CDualOutBuffer out(16);
    Game::SExtraGameInfo(-2, true).Save(out);
    ASSERT_EQ(out.GetWrittenSize(), 5);
    EXPECT_EQ(std::string(out.GetFrontConst(), 5), std::string("\xFE\xFF\xFF\xFF\x01", 5));
    EXPECT_EQ(out.GetBits().GetBitCount(), 0);

    Base::CDualInBuffer in(out);
    Game::SExtraGameInfo info(in);
    EXPECT_EQ(info.nValue, -2);
    EXPECT_TRUE(info.bFlag);

    // Any non-zero byte is true; a record cut short reads 0 and false.
    Base::CDualOutBuffer outOdd(16);
    outOdd.PutInt(7);
    // 0x80 has its lowest bit clear, so a test of that bit alone would read false.
    outOdd.PutUChar(0x80);
    Base::CDualInBuffer inOdd(outOdd);
    EXPECT_TRUE(Game::SExtraGameInfo(inOdd).bFlag);
    Base::CDualOutBuffer outShort(16);
    // One byte cannot fill the four of the value, so the value reads as 0 and not as 9.
    outShort.PutUChar(9);
    Base::CDualInBuffer inShort(outShort);
    Game::SExtraGameInfo infoShort(inShort);
    EXPECT_EQ(infoShort.nValue, 0);
    EXPECT_FALSE(infoShort.bFlag);
}

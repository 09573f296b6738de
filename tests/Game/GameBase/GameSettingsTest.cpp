// The packed settings record: golden bytes, round trips and refused input.
#include "GameBase/GameSettings.h"

#include "base/Stream.h"
#include "outside/Base/Crc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using Game::SGameSettings;

namespace
{

// Prints the written bytes as upper-case pairs with one space between them and none at the ends.
// The golden strings are compared with this text exactly.
std::string ToHex(const Base::COutBuffer& out)
{
    std::string str;
    char sz[4];
    for (int i = 0; i < out.GetWrittenSize(); ++i)
    {
        // The byte goes through uint8_t first, because a negative char widened straight to
        // unsigned would print as FFFFFFxx instead of xx.
        std::snprintf(sz, sizeof(sz), i == 0 ? "%02X" : " %02X", unsigned(uint8_t(out.GetData()[i])));
        str += sz;
    }
    return str;
}

// The inverse of ToHex. It steps over two digits and one separator at a time, so the spacing must
// be exact; the empty string gives no bytes.
std::vector<uint8_t> FromHex(const std::string& strHex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < strHex.size(); i += 3)
        bytes.push_back(uint8_t(std::stoul(strHex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// For a custom map bFull chooses between the whole map record and the map name alone.
std::string SaveCoreHex(const SGameSettings& gs, bool bFull)
{
    Base::COutBuffer out(200);
    gs.core.SaveCore(out, bFull);
    return ToHex(out);
}

// The 200 is a starting size: the name-limit test sends names of 100000 characters through here.
std::string SaveHex(const SGameSettings& gs)
{
    Base::COutBuffer out(200);
    gs.Save(out);
    return ToHex(out);
}

std::string SavePlayerHex(const SGameSettings::SPlayer& player)
{
    Base::COutBuffer out(200);
    player.Save(out);
    return ToHex(out);
}

// Loads the bytes into a fresh record; the stream's error flag goes to *pbError.
SGameSettings LoadHex(const std::string& strHex, bool* pbError = nullptr)
{
    std::vector<uint8_t> bytes = FromHex(strHex);
    Base::CInBuffer in(bytes.data(), int(bytes.size()));
    SGameSettings gs;
    gs.Load(in);
    if (pbError != nullptr)
        *pbError = in.HasError();
    return gs;
}

// Sets nLobbyValueA, which the stream leaves out for computers, so a test can tell a field that
// travelled from one that did not.
SGameSettings::SPlayer MakeComputer()
{
    SGameSettings::SPlayer player;
    player.strName = u"CPU1";
    player.bComputer = true;
    player.iDifficulty = 3;
    player.nLobbyValueA = 7; // not streamed for computers
    return player;
}

// Values at the edges of the encoding: 300 needs two bytes, -1 is sent as FF, and the first two
// ratings lie outside 0 to 1.
SGameSettings::SPlayer MakeHuman()
{
    SGameSettings::SPlayer player;
    player.strName = u"Bob";
    player.strClan = u"X";
    player.iRace = Game::RT_MUTANT;
    player.iTeam = 0;
    player.cGamesA = 3;
    player.cGamesB = 300;
    player.cGamesC = -1;
    player.idPlayer = 2;
    player.playerState = SGameSettings::SPlayer::PS_PLAYING;
    player.nFlags = 2;
    player.nLobbyValueB = -1;
    player.nLobbyValueA = 5;
    player.afRating[0] = 1.5f;
    player.afRating[1] = -0.2f;
    player.afRating[2] = 0.5f;
    return player;
}

SGameSettings MakeCustomMap()
{
    SGameSettings gs;
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    gs.core.mapInfo.strCampaign = u"Act1";
    gs.core.mapInfo.strName = u"M3";
    gs.core.mapInfo.iMapValue = 0x01020304;
    gs.core.mapInfo.iStage = 2;
    gs.core.mapInfo.nFixedMapSize = 128;
    gs.core.mapInfo.cMinPlayers = 2;
    gs.core.mapInfo.cMaxPlayers = 8;
    gs.core.mapInfo.cMinTeams = 2;
    gs.core.mapInfo.cMaxTeams = 4;
    gs.core.mapInfo.bScrimmage = true;
    return gs;
}

// Default core bit group: max players 12, max teams 2, map size 2, map type 2, game type 1,
// rated mode 8, everything else 0.
const char* const c_pszDefaultGroup = "00 00 80 11 94 00 10";

} // namespace

// With default settings the core is the seven-byte group, one extra byte and a two-byte seed. The
// full record adds the zero that ends the empty game name and a zero slot count.
TEST(GameSettingsStream, DefaultCoreIsTheBitGroupExtraByteAndSeed)
{
    SGameSettings gs;
    EXPECT_EQ(SaveCoreHex(gs, false), std::string(c_pszDefaultGroup) + " 00 00 00");
    EXPECT_EQ(SaveCoreHex(gs, true), SaveCoreHex(gs, false));
    // Name and slot count follow in the full record.
    EXPECT_EQ(SaveHex(gs), std::string(c_pszDefaultGroup) + " 00 00 00 00 00");
}

// Each case runs both ways: saving gives the literal bytes, and loading those and saving again
// gives them once more. The checksums must agree too, although packing has changed some of the
// loaded ratings.
TEST(GameSettingsStream, GoldenRecords)
{
    struct SCase
    {
        const char* pszName;
        SGameSettings gs;
        const char* pszHex;
    };
    std::vector<SCase> aCases;

    SGameSettings gsCustom = MakeCustomMap();
    // Map type 1 turns the group's fifth byte from 94 to 8C. The map record holds three zero-ended
    // strings, the four-byte value lowest byte first, stage 02 and size 80. The counts 2, 8, 2 and
    // 4 share three bytes at six bits each: 2 + (8 << 6) + (2 << 12) + (4 << 18) = 0x102202,
    // written 02 22 10. The last 01 is the scrimmage flag.
    aCases.push_back({"custom map", gsCustom,
                      "00 00 80 11 8C 00 10 00 00 00 "
                      "41 63 74 31 00 4D 33 00 00 04 03 02 01 02 80 02 22 10 01 " // map record
                      "00 00"});

    SGameSettings gsCtf;
    gsCtf.core.nGameType = SGameSettings::GT_CAPTURE_THE_FLAG;
    gsCtf.SetFlagsToCaptureCount(10);
    gsCtf.core.nSeed = 0x1234;
    gsCtf.core.nExtraByte = -1;
    // The game type starts at the top bit of the fifth byte, so type 2 gives 14 01. Then come the
    // extra byte -1 as FF, seed 0x1234 as 34 12, and the parameter block: length 01 and the count
    // 0A.
    aCases.push_back({"capture the flag", gsCtf, "00 00 80 11 14 01 10 FF 34 12 01 0A 00 00"});

    SGameSettings gsSlots;
    gsSlots.strGameName = u"G";
    gsSlots.aPlayers.Add(MakeComputer());
    gsSlots.aPlayers.Add(MakeHuman());
    // Both slots start with name, clan, race, team, computer flag, three game counts, id, state
    // and flags. The computer's ends with its difficulty 03; the human's goes on with
    // nLobbyValueB, nLobbyValueA and eight two-byte ratings. The count 300 is C9 63, as 201 + 0x63
    // = 300, and rating 0.5 is FF 7F.
    aCases.push_back({"computer and human slots", gsSlots,
                      "00 00 80 11 94 00 10 00 00 00 47 00 02 "
                      "43 50 55 31 00 00 FF FF 01 00 00 00 00 00 00 03 "
                      "42 6F 62 00 58 00 01 00 00 03 C9 63 FF 02 07 02 FF 05 "
                      "FF FF 00 00 FF 7F 00 00 00 00 00 00 00 00 00 00"});

    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(SaveHex(c.gs), c.pszHex);
        // Starts out true so that the check below fails if LoadHex does not write the flag.
        bool bError = true;
        SGameSettings gsLoaded = LoadHex(c.pszHex, &bError);
        EXPECT_FALSE(bError);
        EXPECT_EQ(SaveHex(gsLoaded), c.pszHex);
        EXPECT_EQ(gsLoaded.CalcCRC(), c.gs.CalcCRC());
        EXPECT_EQ(gsLoaded.core.CalcCoreCrc(true), c.gs.core.CalcCoreCrc(true));
        EXPECT_EQ(gsLoaded.core.CalcCoreCrc(false), c.gs.core.CalcCoreCrc(false));
    }
}

TEST(GameSettingsStream, ChecksumsAreTheCrcOfTheSavedBytes)
{
    SGameSettings gs = MakeCustomMap();
    Base::COutBuffer out(200);
    gs.Save(out);
    EXPECT_EQ(gs.CalcCRC(), Base::MemoryCRC(out.GetData(), out.GetWrittenSize()));
    Base::COutBuffer outCore(200);
    gs.core.SaveCore(outCore, false);
    EXPECT_EQ(gs.core.CalcCoreCrc(false), Base::MemoryCRC(outCore.GetData(), outCore.GetWrittenSize()));
    // The custom map is what separates the two: the full form has its whole record, the short one
    // its name.
    EXPECT_NE(gs.core.CalcCoreCrc(false), gs.core.CalcCoreCrc(true));
}

TEST(GameSettingsStream, SlotsReadBackWithTheirDefaultsForWhatIsNotStreamed)
{
    SGameSettings gs;
    gs.aPlayers.Add(MakeComputer());
    gs.aPlayers.Add(MakeHuman());
    gs.aPlayers[1].iRuntimeValue = 9;
    gs.aPlayers[1].fRuntimeValue = 2.0f;
    Base::COutBuffer out(200);
    gs.Save(out);
    Base::CInBuffer in(out);
    // Loaded in place and not through LoadHex, because the owner pointers are compared with this
    // record's address below.
    SGameSettings gsLoaded;
    gsLoaded.Load(in);

    ASSERT_EQ(gsLoaded.aPlayers.Count(), 2);
    const SGameSettings::SPlayer& cpu = gsLoaded.aPlayers[0];
    EXPECT_TRUE(cpu.bComputer);
    EXPECT_EQ(cpu.iDifficulty, 3);
    EXPECT_EQ(cpu.nLobbyValueA, -2);
    EXPECT_EQ(cpu.nLobbyValueB, -2);
    for (float f : cpu.afRating)
        EXPECT_EQ(f, -1.0f);

    const SGameSettings::SPlayer& human = gsLoaded.aPlayers[1];
    // The ratings return as packed: 1.5 was clamped to 1 and -0.2 to 0, while 0.5 * 65535 =
    // 32767.5 was cut to 32767.
    EXPECT_EQ(human.afRating[0], 1.0f);
    EXPECT_EQ(human.afRating[1], 0.0f);
    EXPECT_EQ(human.afRating[2], 32767.0f / 65535.0f);
    EXPECT_EQ(human.cGamesB, 300);
    EXPECT_EQ(human.cGamesC, -1);
    EXPECT_EQ(human.nLobbyValueA, 5);
    EXPECT_EQ(human.nLobbyValueB, -1);
    EXPECT_EQ(human.iRuntimeValue, 0);
    EXPECT_EQ(human.fRuntimeValue, 0.0f);
    for (int i = 0; i < gsLoaded.aPlayers.Count(); ++i)
        EXPECT_EQ(gsLoaded.aPlayers[i].pSettings, &gsLoaded);
}

// A person's slot that a computer player plays says so in its flags, with the difficulty it is
// played at, so a replay or another machine drives it alike.
TEST(GameSettingsStream, AComputerPlayedPersonsSlotReadsBackSo)
{
    // One slot for each case: a computer, a person, and a person on auto play. The last keeps
    // bComputer false and carries its difficulty within nFlags, since a human slot does not stream
    // iDifficulty.
    SGameSettings gs;
    gs.aPlayers.Add(MakeComputer());
    gs.aPlayers.Add(MakeHuman());
    gs.aPlayers.Add(MakeHuman());
    gs.aPlayers[2].strName = u"Eve";
    gs.aPlayers[2].idPlayer = 3;
    gs.aPlayers[2].nFlags |= SGameSettings::SPlayer::c_nFlagAutoPlay;
    gs.aPlayers[2].SetAutoPlayDifficulty(1);
    gs.aPlayers[2].iDifficulty = 3; // a person's slot streams none: read back as the default
    Base::COutBuffer out(200);
    gs.Save(out);
    Base::CInBuffer in(out);
    SGameSettings gsLoaded;
    gsLoaded.Load(in);

    ASSERT_EQ(gsLoaded.aPlayers.Count(), 3);
    EXPECT_TRUE(gsLoaded.aPlayers[0].IsComputerPlayed());
    EXPECT_FALSE(gsLoaded.aPlayers[1].IsComputerPlayed());
    EXPECT_TRUE(gsLoaded.aPlayers[2].IsComputerPlayed());
    EXPECT_FALSE(gsLoaded.aPlayers[2].bComputer);
    EXPECT_EQ(gsLoaded.aPlayers[2].nFlags & ~SGameSettings::SPlayer::c_nAutoPlayDifficultyMask,
              2 | SGameSettings::SPlayer::c_nFlagAutoPlay);
    EXPECT_EQ(gsLoaded.aPlayers[0].GetPlayedDifficulty(), gs.aPlayers[0].iDifficulty);
    // 2 is the answer for a person without auto play; the next slot gives 1 from its flags
    // although its iDifficulty was 3.
    EXPECT_EQ(gsLoaded.aPlayers[1].GetPlayedDifficulty(), 2);
    EXPECT_EQ(gsLoaded.aPlayers[2].GetPlayedDifficulty(), 1);
}

// Clamping has to come before the conversion to 16 bits, where 1.5 and -0.2 would not fit. A NaN
// compares false with both bounds, so it needs an answer of its own, which is 0. The three ratings
// left unset pack as 0 too.
TEST(GameSettingsStream, RatingsAreClampedBeforeTheyArePacked)
{
    SGameSettings::SPlayer player;
    player.afRating[0] = 1.5f;
    player.afRating[1] = -0.2f;
    player.afRating[2] = 1.0f;
    player.afRating[3] = 0.0f;
    player.afRating[4] = std::nanf("");
    EXPECT_EQ(SavePlayerHex(player), "00 00 FF FF 00 00 00 00 00 00 00 FF FF FF FF 00 00 FF FF 00 00 00 00 "
                                     "00 00 00 00 00 00");
}

TEST(GameSettingsStream, NamesWithAccentsSurviveARoundTrip)
{
    SGameSettings gs;
    // The second word has code units above 0xFF, which one byte per character could not carry.
    gs.strGameName = u"Zo\u00EB \u6E38\u620F";
    SGameSettings::SPlayer player;
    player.strName = u"J\u00FCrgen";
    gs.aPlayers.Add(player);
    std::string strHex = SaveHex(gs);
    SGameSettings gsLoaded = LoadHex(strHex);
    EXPECT_EQ(gsLoaded.strGameName, gs.strGameName);
    EXPECT_EQ(gsLoaded.aPlayers[0].strName, player.strName);
    EXPECT_EQ(SaveHex(gsLoaded), strHex);
}

// A peer can send a name of any length: the slot keeps the first 64 characters, and the record it
// saves then reads back the same.
TEST(GameSettingsStream, NamesFromOutsideAreCutToTheirLimit)
{
    SGameSettings gs;
    SGameSettings::SPlayer player;
    std::u16string strLong(100000, u'a');
    // The different first letter shows which end was kept.
    strLong[0] = u'Z';
    player.strName = strLong.c_str();
    player.strClan = strLong.c_str();
    gs.aPlayers.Add(player);
    SGameSettings gsLoaded = LoadHex(SaveHex(gs));
    ASSERT_EQ(gsLoaded.aPlayers.Count(), 1);
    EXPECT_EQ(gsLoaded.aPlayers[0].strName, Base::CString(strLong.substr(0, 64).c_str()));
    EXPECT_EQ(gsLoaded.aPlayers[0].strClan.Length(), Game::c_cchMaxPlayerName);
    EXPECT_EQ(SaveHex(LoadHex(SaveHex(gsLoaded))), SaveHex(gsLoaded));
}

// The short core writes the map name alone after the seed. The target already describes a full
// map, so loading has to reset its other fields, the maxima to 32 and the minima to 0, or the old
// map would linger under the new name.
TEST(GameSettingsStream, CoreWithoutFullFlagCarriesOnlyTheMapName)
{
    SGameSettings gs = MakeCustomMap();
    EXPECT_EQ(SaveCoreHex(gs, false), "00 00 80 11 8C 00 10 00 00 00 4D 33 00");

    Base::COutBuffer out(200);
    gs.core.SaveCore(out, false);
    Base::CInBuffer in(out);
    SGameSettings gsLoaded = MakeCustomMap();
    gsLoaded.core.mapInfo.strDescription = u"old";
    gsLoaded.core.LoadCore(in, false);
    EXPECT_FALSE(in.HasError());
    const SGameSettings::SMapInfo& map = gsLoaded.core.mapInfo;
    EXPECT_EQ(map.strName, gs.core.mapInfo.strName);
    EXPECT_TRUE(map.strCampaign.IsEmpty());
    EXPECT_TRUE(map.strDescription.IsEmpty());
    EXPECT_EQ(map.nFixedMapSize, 0);
    EXPECT_EQ(map.cMaxPlayers, 32);
    EXPECT_EQ(map.cMaxTeams, 32);
    EXPECT_EQ(map.cMinPlayers, 0);
    EXPECT_EQ(map.cMinTeams, 0);
    EXPECT_FALSE(map.bScrimmage);
}

// The target already holds a two-byte block. Loading must shrink it to the one byte that was sent,
// or a leftover byte from 300 would spoil the count of 4.
TEST(GameSettingsStream, ParameterBlockTakesExactlyTheStoredLength)
{
    SGameSettings gs;
    gs.core.nGameType = SGameSettings::GT_SUPER_GUN;
    gs.SetCountOfSuperguns(300); // two bytes
    ASSERT_EQ(gs.core.blobModeParams.Size(), 2);

    SGameSettings gsOneByte;
    gsOneByte.core.nGameType = SGameSettings::GT_SUPER_GUN;
    gsOneByte.SetCountOfSuperguns(4);
    Base::COutBuffer out(200);
    gsOneByte.Save(out);
    Base::CInBuffer in(out);
    gs.Load(in);
    EXPECT_EQ(gs.core.blobModeParams.Size(), 1);
    EXPECT_EQ(gs.GetCountOfSuperguns(), 4);

    // A game type without a block empties it.
    SGameSettings gsNormal;
    Base::COutBuffer outNormal(200);
    gsNormal.Save(outNormal);
    Base::CInBuffer inNormal(outNormal);
    gs.Load(inNormal);
    EXPECT_EQ(gs.core.blobModeParams.Size(), 0);
}

// Reading past the end yields zeros and raises the error flag. The fields do not fall back to
// their defaults: the player maximum is 0 here where a fresh record has 12.
TEST(GameSettingsStream, ShortInputReadsZerosAndEmptyStrings)
{
    bool bError = false;
    SGameSettings gs = LoadHex("", &bError);
    EXPECT_TRUE(bError);
    EXPECT_EQ(gs.core.cMaxPlayers, 0);
    EXPECT_EQ(gs.core.nMapType, SGameSettings::MT_VALLEYS); // the field's 0
    EXPECT_EQ(gs.core.nSeed, 0);
    EXPECT_TRUE(gs.strGameName.IsEmpty());
    EXPECT_EQ(gs.aPlayers.Count(), 0);

    // A slot cut off after its name keeps the name and reads zeros for the rest.
    gs = LoadHex(std::string(c_pszDefaultGroup) + " 00 00 00 00 01 41 00", &bError);
    EXPECT_TRUE(bError);
    ASSERT_EQ(gs.aPlayers.Count(), 1);
    EXPECT_EQ(gs.aPlayers[0].strName, Base::CString(u"A"));
    EXPECT_EQ(gs.aPlayers[0].iRace, 0);
    EXPECT_FALSE(gs.aPlayers[0].bComputer);
}

TEST(GameSettingsStream, RefusesCountsThatTheInputCannotBack)
{
    struct SCase
    {
        const char* pszName;
        std::string strHex;
        int cSlots;
        int cbBlock;
    };
    const std::string strGroup = c_pszDefaultGroup;
    // Game type 2 in the group: byte 4 0x14, byte 5 0x01.
    const std::string strCtfGroup = "00 00 80 11 14 01 10";
    // The three zeros after the group are the extra byte and the seed. In the slot cases a fourth
    // is the empty game name, and 21 hex is 33, one above the limit. FE announces a four-byte
    // number, lowest byte first: FE 00 00 00 80 is 2^31. The first block case claims 5 bytes and
    // has 2.
    const SCase aCases[] = {
        {"33 slots", strGroup + " 00 00 00 00 21", 0, 0},
        {"slot count -1", strGroup + " 00 00 00 00 FF", 0, 0},
        {"slot count 2^31", strGroup + " 00 00 00 00 FE 00 00 00 80", 0, 0},
        {"block longer than the input", strCtfGroup + " 00 00 00 05 01 02", 0, 0},
        {"block of 2^32-2 bytes", strCtfGroup + " 00 00 00 FE FE FF FF FF", 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        bool bError = false;
        SGameSettings gs = LoadHex(c.strHex, &bError);
        EXPECT_TRUE(bError);
        EXPECT_EQ(gs.aPlayers.Count(), c.cSlots);
        EXPECT_EQ(gs.core.blobModeParams.Size(), c.cbBlock);
    }
}

// Six bits can hold 63 but the limit is 32, so a load clamps these counts and, unlike for a bad
// slot count, raises no error.
TEST(GameSettingsStream, CountsAboveTheTablesAreClampedOnLoad)
{
    // Every 6-bit count at 63, map type 1 with a map group whose counts are 63 as well.
    SGameSettings gs;
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    gs.core.mapInfo.strName = u"M";
    gs.core.cTeamsAtStart = 63;
    gs.core.cPlayersAtStart = 63;
    gs.core.cCpusAtStart = 63;
    gs.core.cMaxPlayers = 63;
    gs.core.cMaxTeams = 63;
    gs.core.mapInfo.cMinPlayers = 63;
    gs.core.mapInfo.cMaxPlayers = 63;
    gs.core.mapInfo.cMinTeams = 63;
    gs.core.mapInfo.cMaxTeams = 63;
    // These getters clamp by themselves, even on a record that was never loaded.
    EXPECT_EQ(gs.GetMaxPlayers(), 32);
    EXPECT_EQ(gs.GetMaxTeams(), 32);

    Base::COutBuffer out(200);
    gs.Save(out);
    Base::CInBuffer in(out);
    SGameSettings gsLoaded;
    gsLoaded.Load(in);
    EXPECT_FALSE(in.HasError());
    const SGameSettings::SCore& core = gsLoaded.core;
    for (int n : {int(core.cTeamsAtStart), int(core.cPlayersAtStart), int(core.cCpusAtStart),
                  int(core.cMaxPlayers), int(core.cMaxTeams), core.mapInfo.cMinPlayers,
                  core.mapInfo.cMaxPlayers, core.mapInfo.cMinTeams, core.mapInfo.cMaxTeams})
        EXPECT_EQ(n, 32);
}

TEST(GameSettingsStream, DescriptionNamesSlotsDebugStateAndSeed)
{
    SGameSettings gs;
    gs.aPlayers.Add(SGameSettings::SPlayer());
    gs.core.bDebugMode = true;
    gs.core.state = SGameSettings::GS_LAUNCHED;
    gs.core.nSeed = 77;
    EXPECT_EQ(gs.GetDescription(), Base::CString(u"Players: 1  1 state:3  Seed: 77"));
}

// The map type sits in bits 3 to 6 of the core's fifth byte. Valleys (16) travel as the field's
// low bits, 0, which is no other type, and come back as 16; every other type's bytes stay.
TEST(GameSettingsStream, ValleysTravelAsTheFieldsZeroAndEveryOtherTypeAsItself)
{
    // This is 0x94, in which the map type owns the mask 0x78. Type 2 gives 0x84 | 0x10 = 0x94, and
    // type 16 gives 0x84 | 0 = 0x84.
    const uint8_t nDefaultByte = FromHex(c_pszDefaultGroup)[4];
    for (int nType = 0; nType <= 17; ++nType)
    {
        const bool bType = nType == 16 || (nType >= 1 && nType <= 14);
        EXPECT_EQ(SGameSettings::IsMapType(nType), bType) << nType;
        if (!bType)
            continue;
        SGameSettings gs;
        gs.core.nMapType = nType;
        Base::COutBuffer out(200);
        gs.core.SaveCore(out, false);
        const std::vector<uint8_t> bytes = FromHex(ToHex(out));
        ASSERT_GT(bytes.size(), 4u);
        // The bits outside the mask belong to neighbouring fields, such as the lowest game-type
        // bit at 0x80, and must stay unchanged.
        EXPECT_EQ(bytes[4], uint8_t((nDefaultByte & ~0x78) | ((nType & 15) << 3))) << nType;
        Base::CInBuffer in(out);
        SGameSettings gsLoaded;
        gsLoaded.core.LoadCore(in, false);
        EXPECT_FALSE(in.HasError()) << nType;
        EXPECT_EQ(gsLoaded.core.nMapType, nType);
    }
}

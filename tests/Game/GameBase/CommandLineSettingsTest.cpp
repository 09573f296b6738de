// Settings for a launch from the command line: mission switches always, the rest in debug mode.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "GameBase/DebugMapSide.h"
#include "GameBase/DebugWeakling.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Game::SGameSettings;

namespace
{

// The settings written to a stream and read back; false when the reading fails.
bool ThroughTheStream(const SGameSettings& gs, SGameSettings& gsRead)
{
    Base::COutBuffer out;
    gs.Save(out);
    // The reader works directly on the writer's memory, so the writer has to outlive it. It is
    // given only the bytes written, not the whole buffer.
    Base::CInBuffer in(out.GetData(), out.GetWrittenSize());
    gsRead.Load(in);
    return !in.HasError();
}

std::string ToString(const Base::CString& str)
{
    // Each UTF-16 unit is cut down to one char, which is right only for ASCII text such as the
    // names in these tests.
    std::string s;
    for (int i = 0; i < str.Length(); ++i)
        s += char(str[i]);
    return s;
}

// The application object over a command line, with the game module's debug mode as asked.
class CCommandLine
{
public:
    CCommandLine(std::vector<std::u16string> aArgs, bool bDebugMode) : m_aArgs(std::move(aArgs))
    {
        // The program name takes index 0, as in a real argv, so the switches start at 1. It goes
        // in before the pointers are collected, because an insert moves the strings.
        m_aArgs.insert(m_aArgs.begin(), u"grunk");
        // The pointers lead into the strings of m_aArgs, so that vector must not change from here
        // on.
        for (const std::u16string& s : m_aArgs)
            m_apszArgs.push_back(s.c_str());
        Bedrox::SInitBedroxParams params;
        params.szAppName = u"GrunkTest";
        params.argc = int(m_apszArgs.size());
        params.argv = m_apszArgs.data();
        Bedrox::InitBedrox(params);
        SetDebugMode(bDebugMode);
    }
    ~CCommandLine()
    {
        // Undone in reverse order of the constructor, so the next test starts without debug mode
        // and can initialise the application again.
        SetDebugMode(false);
        Bedrox::DeInitBedrox();
    }
    // A copy would hold pointers into the strings of the original and would shut the application
    // down a second time.
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // A fresh record with the command line applied.
    static SGameSettings Apply()
    {
        // No command line is passed in: the settings read it from the application, so a
        // CCommandLine has to be alive when this is called.
        SGameSettings gs;
        gs.ApplyCommandLineCheats();
        return gs;
    }

private:
    // Debug mode can only be switched while the current settings allow it.
    static void SetDebugMode(bool bOn)
    {
        // The permission is raised for the call only and then put back, so the global settings
        // keep the flag they had.
        bool bWas = Game::g_gsGameSettings.core.bDebugMode;
        Game::g_gsGameSettings.core.bDebugMode = true;
        Game::CGame::SetDebugMode(bOn);
        Game::g_gsGameSettings.core.bDebugMode = bWas;
    }

    // Owns the text of the arguments; m_apszArgs below only points into it and is what the
    // application receives as argv.
    std::vector<std::u16string> m_aArgs;
    std::vector<const char16_t*> m_apszArgs;
};

std::vector<std::string> SlotNames(const SGameSettings& gs)
{
    std::vector<std::string> a;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        a.push_back(ToString(gs.aPlayers[i].strName));
    return a;
}

} // namespace

TEST(CommandLineSettings, MissionPathNamesMapAndCampaign)
{
    struct SCase
    {
        std::u16string strPath;
        const char* pszName;
        const char* pszCampaign;
    };
    // The name is the last path part without its last extension, so Final.v2.grumap gives
    // Final.v2. The campaign is the folder between a "campaigns" folder, in any case and with
    // either slash, and the file. MyCampaigns is not a match because the whole folder name counts,
    // and a map directly inside Campaigns has no campaign folder.
    const SCase aCases[] = {
        {u"C:\\Grunk\\Campaigns\\Act1\\M3.grumap", "M3", "Act1"},
        {u"/home/p/grunk/campaigns/Act2/Final.v2.grumap", "Final.v2", "Act2"},
        {u"Campaigns\\Act1\\M3.grumap", "M3", "Act1"},
        {u"C:\\Grunk\\Missions\\Act1\\M3.grumap", "M3", ""},
        {u"C:\\Grunk\\MyCampaigns\\Act1\\M3.grumap", "M3", ""},
        {u"C:\\Grunk\\Campaigns\\M3.grumap", "M3", ""},
        {u"M3.grumap", "M3", ""},
        {u"M3", "M3", ""},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName + std::string(" ") + c.pszCampaign);
        CCommandLine cmd({u"-mission", c.strPath}, false);
        SGameSettings gs = CCommandLine::Apply();
        EXPECT_EQ(gs.core.nMapType, SGameSettings::MT_CUSTOM);
        EXPECT_EQ(ToString(gs.core.mapInfo.strName), c.pszName);
        EXPECT_EQ(ToString(gs.core.mapInfo.strCampaign), c.pszCampaign);
        EXPECT_EQ(gs.core.mapInfo.cMaxPlayers, 32);
    }
}

TEST(CommandLineSettings, MissionSwitchesApplyWithoutDebugMode)
{
    // The path alone would give the campaign Act1; the explicit -campaign switch must win over it.
    // The switches from -seed on belong to debug mode, which is off here.
    CCommandLine cmd({u"-mission", u"x\\campaigns\\Act1\\M3.grumap", u"-campaign", u"Tour", u"-stage", u"4",
                      u"-scrimmage", u"-notscrimmage", u"-seed", u"9", u"-teams", u"5", u"-players", u"4",
                      u"-barren", u"-ctf"},
                     false);
    SGameSettings gs = CCommandLine::Apply();
    EXPECT_EQ(ToString(gs.core.mapInfo.strCampaign), "Tour");
    EXPECT_EQ(gs.core.mapInfo.iStage, 4);
    EXPECT_TRUE(gs.core.mapInfo.bScrimmage); // -scrimmage is tested first
    // The debug switches change nothing.
    EXPECT_EQ(gs.core.nSeed, 0);
    EXPECT_EQ(gs.core.cMaxTeams, 2);
    EXPECT_EQ(gs.aPlayers.Count(), 0);
    EXPECT_EQ(gs.core.nMapType, SGameSettings::MT_CUSTOM);
    EXPECT_EQ(gs.core.nGameType, SGameSettings::GT_NORMAL);
    EXPECT_FALSE(gs.core.bDebugMode);
    // With debug mode on, the map type test below expects 10 here instead of 12.
    EXPECT_EQ(gs.core.cMaxPlayers, 12);
}

TEST(CommandLineSettings, NotScrimmageClearsTheFlagAndAbsenceKeepsIt)
{
    for (bool bSwitch : {true, false})
    {
        // Built anew in each round, so the application of one command line is shut down before the
        // next one starts.
        CCommandLine cmd(bSwitch ? std::vector<std::u16string>{u"-mission", u"M3.grumap", u"-notscrimmage"}
                                 : std::vector<std::u16string>{u"-mission", u"M3.grumap"},
                         false);
        // Apply() would begin with a new record, but the flag has to be set beforehand to tell a
        // switch that clears it from a missing one that leaves it alone.
        SGameSettings gs;
        gs.core.mapInfo.bScrimmage = true;
        gs.ApplyCommandLineCheats();
        EXPECT_EQ(gs.core.mapInfo.bScrimmage, !bSwitch);
    }
}

TEST(CommandLineSettings, NothingButDefaultsWithoutSwitches)
{
    CCommandLine cmd({}, false);
    SGameSettings gs = CCommandLine::Apply();
    // Comparing checksums covers the settings as a whole instead of a chosen few fields.
    EXPECT_EQ(gs.CalcCRC(), SGameSettings().CalcCRC());
}

TEST(CommandLineSettings, MapTypeSwitchesLastInTheTableWins)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        int nMapType;
    };
    // In the case with -volcano and -barren, the later switch on the command line does not win:
    // the place in the switch table decides, not the order in which the user typed them.
    const SCase aCases[] = {
        {{}, SGameSettings::MT_TWISTED_VALLEYS},
        {{u"-flatmap"}, SGameSettings::MT_BARREN},
        {{u"-mesa"}, SGameSettings::MT_MESAS},
        {{u"-wheel"}, SGameSettings::MT_WHEEL_OF_WAR},
        {{u"-trenches"}, SGameSettings::MT_TRENCHES},
        {{u"-star"}, SGameSettings::MT_ICE_GORGE},
        {{u"-canyons"}, SGameSettings::MT_TWISTED_CANYONS},
        {{u"-evenvalleys"}, SGameSettings::MT_VALLEYS},
        {{u"-craters"}, SGameSettings::MT_CRATERS},
        {{u"-laby"}, SGameSettings::MT_LABYRINTH},
        {{u"-volcano", u"-barren"}, SGameSettings::MT_VOLCANO},
        {{u"-branches", u"-valleys"}, SGameSettings::MT_LABYRINTH},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nMapType);
        CCommandLine cmd(c.aArgs, true);
        SGameSettings gs = CCommandLine::Apply();
        EXPECT_EQ(gs.core.nMapType, c.nMapType);
        EXPECT_TRUE(gs.core.bDebugMode);
        // These values hold for the first case too, which has no switches, so they come with debug
        // mode and not with a map switch.
        EXPECT_EQ(gs.core.nMapSize, 2);
        EXPECT_EQ(gs.core.cMaxPlayers, 10);
    }

    // A mission keeps its own map.
    CCommandLine cmd({u"-mission", u"M3.grumap", u"-volcano"}, true);
    EXPECT_EQ(CCommandLine::Apply().core.nMapType, SGameSettings::MT_CUSTOM);
}

TEST(CommandLineSettings, SeedTeamsAndTeammates)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        int nSeed;
        int cMaxTeams;
        bool bTogether;
    };
    // The seed keeps its low 16 bits: 70000 - 65536 = 4464. Team counts are held to 2 .. 32, so 1
    // becomes 2 and 99 becomes 32. Of the placement switches, -together beats -apart, and -apart
    // in turn cancels what -kpass brings along.
    const SCase aCases[] = {
        {{u"-seed", u"70000"}, 70000 & 0xFFFF, 2, false},
        {{u"-teams", u"1"}, 0, 2, false},
        {{u"-teams", u"99"}, 0, 32, false},
        {{u"-teams", u"5"}, 0, 5, false},
        {{u"-together"}, 0, 2, true},
        {{u"-apart", u"-together"}, 0, 2, true},
        {{u"-kpass"}, 0, 2, true},
        {{u"-kpass", u"-apart"}, 0, 2, false},
    };
    for (const SCase& c : aCases)
    {
        // Packs the expected values into one number to identify a failing case: five teams with
        // seed 0 and no flag gives 50. Cases with equal expectations share a number.
        SCOPED_TRACE(c.nSeed * 1000 + c.cMaxTeams * 10 + int(c.bTogether));
        CCommandLine cmd(c.aArgs, true);
        SGameSettings gs = CCommandLine::Apply();
        EXPECT_EQ(gs.core.nSeed, c.nSeed);
        EXPECT_EQ(gs.core.cMaxTeams, c.cMaxTeams);
        EXPECT_EQ(gs.core.bTeammatesTogether, c.bTogether);
    }
}

TEST(CommandLineSettings, GameModeSwitches)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        int nGameType;
        int nParam;
    };
    // Without a number the modes take their own defaults: 10 for -ctf, 2 for -sgun and 1 for
    // -football. When two modes are given, the parameter comes from the mode that wins, so
    // -football 7 with -ctf 8 ends with 8.
    const SCase aCases[] = {
        {{u"-ctf"}, SGameSettings::GT_CAPTURE_THE_FLAG, 10},
        {{u"-ctf", u"3"}, SGameSettings::GT_CAPTURE_THE_FLAG, 3},
        {{u"-sgun"}, SGameSettings::GT_SUPER_GUN, 2},
        {{u"-ctf", u"4", u"-sgun", u"5"}, SGameSettings::GT_SUPER_GUN, 5},
        {{u"-football"}, SGameSettings::GT_FOOTBALL, 1},
        {{u"-football", u"7", u"-ctf", u"8"}, SGameSettings::GT_CAPTURE_THE_FLAG, 8},
        // A following switch is no value: the default count applies.
        {{u"-football", u"-speed", u"max"}, SGameSettings::GT_FOOTBALL, 1},
        {{u"-ctf", u"-speed", u"max"}, SGameSettings::GT_CAPTURE_THE_FLAG, 10},
        {{u"-sgun", u"-ticks", u"9"}, SGameSettings::GT_SUPER_GUN, 2},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nGameType * 100 + c.nParam);
        CCommandLine cmd(c.aArgs, true);
        SGameSettings gs = CCommandLine::Apply();
        EXPECT_EQ(gs.core.nGameType, c.nGameType);
        // Still one entry after two mode switches: the winning mode replaces the parameter and
        // does not append to it.
        EXPECT_EQ(gs.core.blobModeParams.Size(), 1);
        // Despite its name, this getter is used here to read the parameter of all three modes.
        EXPECT_EQ(gs.GetCountOfSuperguns(), c.nParam);
    }
}

TEST(CommandLineSettings, ComputerPlayers)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        std::vector<std::string> aNames;
    };
    // The -players number counts the person at the machine, so 4 makes three computer slots. With
    // -launch there is at least one, even for -players 1, and a negative number adds none.
    const SCase aCases[] = {
        {{}, {}},
        {{u"-launch"}, {"CPU1"}},
        {{u"-players", u"4"}, {"CPU1", "CPU2", "CPU3"}},
        {{u"-launch", u"-players", u"1"}, {"CPU1"}},
        {{u"-players", u"-3"}, {}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.aNames.size());
        CCommandLine cmd(c.aArgs, true);
        SGameSettings gs = CCommandLine::Apply();
        EXPECT_EQ(SlotNames(gs), c.aNames);
        for (int i = 0; i < gs.aPlayers.Count(); ++i)
        {
            // Race and team stay open, while the difficulty has the value used when no
            // -difficulties switch is given.
            const SGameSettings::SPlayer& cpu = gs.aPlayers[i];
            EXPECT_TRUE(cpu.bComputer);
            EXPECT_EQ(cpu.iDifficulty, 3);
            EXPECT_EQ(cpu.iRace, Game::RT_UNKNOWN);
            EXPECT_FALSE(cpu.HasTeam());
        }
    }

    // However many the switch asks for, the record holds no more slots than a game can.
    CCommandLine cmd({u"-players", u"1000000"}, true);
    EXPECT_EQ(CCommandLine::Apply().aPlayers.Count(), Game::c_cMaxPlayerSlots - 1);
}

// "-difficulties" sets the computer slots' difficulties in order, each held to 1 .. 3, the last
// one going on for the slots beyond the list; without it they stay at 3.
TEST(CommandLineSettings, DifficultiesOfTheComputerSlots)
{
    struct SCase
    {
        const char16_t* pszList;
        std::vector<int> aDifficulties;
    };
    // Three computer slots are filled in each case. For "1,2" the third repeats the 2; for "0,9,3"
    // the 0 is raised to 1 and the 9 lowered to 3.
    const SCase aCases[] = {
        {u"1,2", {1, 2, 2}}, {u"2", {2, 2, 2}}, {u"0,9,3", {1, 3, 3}}, {u"", {3, 3, 3}}, {nullptr, {3, 3, 3}}};
    for (const SCase& c : aCases)
    {
        std::vector<std::u16string> aArgs = {u"-players", u"4"};
        // A null list leaves the switch out altogether, which is a different case from a switch
        // with an empty value.
        if (c.pszList)
            aArgs.insert(aArgs.end(), {u"-difficulties", c.pszList});
        CCommandLine cmd(aArgs, true);
        SGameSettings gs = CCommandLine::Apply();
        std::vector<int> a;
        for (int i = 0; i < gs.aPlayers.Count(); ++i)
            a.push_back(gs.aPlayers[i].iDifficulty);
        EXPECT_EQ(a, c.aDifficulties) << (c.pszList ? Base::CString(c.pszList).ToUTF8().c_str() : "none");
    }
}

// The side of the map switches is in the settings and survives their stream, as a recording or a
// peer reads them, so every copy makes the same map; outside debug mode and for a mission the
// switches change nothing.
TEST(CommandLineSettings, MapSideSwitchesTravelWithTheSettings)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        bool bDebugMode;
        int nSide; // 0: the side the settings compute
    };
    // Sides are held to 96 .. 512, so 50 becomes 96 and 9999 becomes 512, and 203 comes down to
    // 200. When -bigmap and -tinymap are both given, the expected side is 224.
    const SCase aCases[] = {
        {{u"-mapsize", u"256"}, true, 256},  {{u"-mapsize", u"50"}, true, 96},
        {{u"-mapsize", u"9999"}, true, 512}, {{u"-mapsize", u"203"}, true, 200},
        {{u"-supermap"}, true, 256},         {{u"-bigmap", u"-tinymap"}, true, 224},
        {{u"-mapsize", u"256"}, false, 0},   {{}, true, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nSide);
        CCommandLine cmd(c.aArgs, c.bDebugMode);
        SGameSettings gs = CCommandLine::Apply();
        // A copy with both side fields cleared shows what the settings compute by themselves.
        // Cases with side 0 are compared with that instead of a fixed number, which would depend
        // on the other settings.
        SGameSettings gsComputed = gs;
        gsComputed.core.mapInfo.nFixedMapSize = 0;
        gsComputed.core.nExtraByte = 0;
        const int nSide = c.nSide ? c.nSide : gsComputed.GetMapSize().x;
        EXPECT_EQ(gs.GetMapSize(), Base::TVector2D<int>(nSide, nSide));
        EXPECT_EQ(gs.core.mapInfo.nFixedMapSize, c.nSide);

        SGameSettings gsRead;
        // An assertion, because comparing a record that failed to load would say nothing about the
        // switches.
        ASSERT_TRUE(ThroughTheStream(gs, gsRead));
        EXPECT_EQ(gsRead.GetMapSize(), Base::TVector2D<int>(nSide, nSide));
    }

    // Debug mode is on, so it is the mission alone that keeps the side from being fixed.
    CCommandLine cmd({u"-mission", u"M3.grumap", u"-mapsize", u"256"}, true);
    EXPECT_EQ(CCommandLine::Apply().core.mapInfo.nFixedMapSize, 0);
}

// The weakling switch is in the settings and survives their stream beside the map side, each
// leaving the other as it is; outside debug mode it changes nothing. Settings of a recording made
// before the switch travelled (a side byte below 128) read as no weakling.
TEST(CommandLineSettings, WeaklingSwitchTravelsWithTheSettingsBesideTheMapSide)
{
    struct SCase
    {
        std::vector<std::u16string> aArgs;
        bool bDebugMode;
        bool bWeakling;
        int nSide; // 0: no side fixed
    };
    // The pair with both switches uses 512, the largest side allowed, so a side value that spilled
    // into the weakling mark would show here.
    const SCase aCases[] = {
        {{u"-weakling"}, true, true, 0},
        {{u"-weakling", u"-mapsize", u"512"}, true, true, 512},
        {{u"-mapsize", u"512"}, true, false, 512},
        {{u"-weakling"}, false, false, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.bWeakling << " " << c.nSide);
        CCommandLine cmd(c.aArgs, c.bDebugMode);
        SGameSettings gs = CCommandLine::Apply();
        SGameSettings gsRead;
        ASSERT_TRUE(ThroughTheStream(gs, gsRead));
        // Both questions are put to the record read back, so the answers rest on what the stream
        // carried.
        EXPECT_EQ(Game::DebugWeakling(gsRead.core), c.bWeakling);
        EXPECT_EQ(Game::DebugMapSide(gsRead.core), c.nSide);
    }

    SGameSettings gs;
    // Set by hand, since no command line is involved; a false answer below therefore comes from
    // the byte and not from debug mode being off.
    gs.core.bDebugMode = true;
    // The ends of the range without the weakling mark and two values between them. The byte counts
    // side units, so 0 fixes no side, 1 means one unit and 127, the largest int8_t, means 127
    // units.
    for (int nByte : {0, 1, 32, 127})
    {
        gs.core.nExtraByte = int8_t(nByte);
        EXPECT_FALSE(Game::DebugWeakling(gs.core)) << nByte;
        EXPECT_EQ(Game::DebugMapSide(gs.core), nByte * Game::c_nDebugSideUnit) << nByte;
    }
}

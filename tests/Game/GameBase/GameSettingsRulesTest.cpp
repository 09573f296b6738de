// Rules on the settings record: map types and sizes, counts, launch checks, random elements.
#include "GameBase/GameSettings.h"

#include "outside/Base/Assert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Game::SGameSettings;

namespace
{

constexpr int c_iNone = Game::c_iNoTeam;

// A record with one human slot per entry of aiTeams (c_iNone: no team yet).
SGameSettings MakeSettings(int nMapType, const std::vector<int>& aiTeams, int cMaxTeams = 2)
{
    SGameSettings gs;
    gs.core.nMapType = nMapType;
    gs.core.cMaxTeams = uint8_t(cMaxTeams);
    for (size_t i = 0; i < aiTeams.size(); ++i)
    {
        SGameSettings::SPlayer player;
        player.strName = Base::CString(20, u"P%d", int(i));
        player.iTeam = uint8_t(aiTeams[i]);
        // Ids run one above the slot index, so slot 2 is named P2 but has id 3; the look-up test
        // relies on that offset.
        player.idPlayer = uint8_t(i + 1);
        gs.aPlayers.Add(player);
    }
    return gs;
}

// n slots spread round-robin over t teams.
std::vector<int> RoundRobin(int n, int t)
{
    // For n = 5 and t = 2 the result is 0, 1, 0, 1, 0, so the lower teams get the surplus. With n
    // above 0, t must not be 0, as it is the divisor.
    std::vector<int> aiTeams;
    for (int i = 0; i < n; ++i)
        aiTeams.push_back(i % t);
    return aiTeams;
}

// Narrows UTF-16 units to char one by one, so it suits only the plain ASCII texts compared here.
std::string ToString(const Base::CString& str)
{
    std::string s;
    for (int i = 0; i < str.Length(); ++i)
        s += char(str[i]);
    return s;
}

// Copies into a standard vector so that a whole list, order included, can be compared in one
// expectation.
std::vector<int> ToVector(const Base::TStack<int>& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(a[i]);
    return v;
}

// Counts assertions while it lives.
class CAssertCounter
{
public:
    // Keeps the handler found at construction and puts it back on destruction, so counters must
    // end in the reverse order of their creation. The count restarts at 0 here, which means a
    // nested counter would also wipe the count of the outer one.
    CAssertCounter() : m_pOld(Base::g_pAssertHandler)
    {
        s_cAsserts = 0;
        Base::g_pAssertHandler = [](const char*, const char*, int)
        {
            ++s_cAsserts;
            return false;
        };
    }
    ~CAssertCounter() { Base::g_pAssertHandler = m_pOld; }
    int Count() const { return s_cAsserts; }

private:
    // Static because the handler is a lambda without captures and has no object to count in.
    static inline int s_cAsserts = 0;
    Base::PFN_ASSERT_HANDLER m_pOld;
};

} // namespace

TEST(GameSettingsRules, MapTypeTable)
{
    struct SCase
    {
        int nType;
        const char* pszName;
        const char* pszFolder;
        int cMaxPlayers;
        int cMaxTeams;
        // Says whether GetMapFolder must raise an assertion. Rows with true still expect a usable
        // answer, the fallback "Valleys/"; type 16 has the same folder without asserting.
        bool bFolderAsserts;
    };
    const SCase aCases[] = {
        {2, "Random", "Valleys/", 32, 32, true},       {3, "Twisted Valleys", "Valleys/", 32, 32, false},
        {4, "Ice Gorge", "Star/", 18, 18, false},      {5, "Bottleneck", "Valleys/", 32, 32, true},
        {6, "Wheel of War", "Wheel/", 16, 16, false},  {7, "Mesas", "Mesas/", 18, 18, false},
        {9, "Trenches", "Trenches/", 32, 2, false},    {10, "Khyber Pass", "Khyber/", 32, 2, false},
        {13, "Labyrinth", "Branches/", 32, 32, false}, {16, "Valleys", "Valleys/", 32, 32, false},
        {15, "Unknown", "Valleys/", 32, 32, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.nType);
        SGameSettings gs;
        gs.core.nMapType = c.nType;
        EXPECT_EQ(ToString(gs.GetMapType()), c.pszName);
        // Created after the name check, so that only assertions raised by GetMapFolder reach the
        // count read two lines below.
        CAssertCounter asserts;
        EXPECT_EQ(ToString(gs.GetMapFolder()), c.pszFolder);
        EXPECT_EQ(asserts.Count() > 0, c.bFolderAsserts);
        EXPECT_EQ(gs.GetMaxPlayers(), c.cMaxPlayers);
        EXPECT_EQ(gs.GetMaxTeams(), c.cMaxTeams);
        // The minimums don't vary by type in this table; only a selected custom map changes them,
        // as the next test shows.
        EXPECT_EQ(gs.GetMinPlayers(), 0);
        EXPECT_EQ(gs.GetMinTeams(), 2);
    }
    SGameSettings gs;
    gs.core.nMapType = 8;
    EXPECT_EQ(ToString(gs.GetMapTypeDescription()),
              "Like Twisted Valleys, with expansions on the upper level.");
}

TEST(GameSettingsRules, CustomMapAnswersFromItsMapRecord)
{
    SGameSettings gs;
    // The map record is filled in first but left without a name. The limits must then stay at 32
    // players and 2 teams, although the record already says 6 and 1.
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    gs.core.mapInfo.strDescription = u"Two islands.";
    gs.core.mapInfo.cMaxPlayers = 6;
    gs.core.mapInfo.cMaxTeams = 3;
    gs.core.mapInfo.cMinPlayers = 4;
    gs.core.mapInfo.cMinTeams = 1;
    // No map selected yet: the type's own answers.
    EXPECT_EQ(ToString(gs.GetMapType()), "Custom");
    EXPECT_EQ(gs.GetMaxPlayers(), 32);
    EXPECT_EQ(gs.GetMinTeams(), 2);

    // The name alone marks the map as selected. From here the same getters switch to the record:
    // 32 players becomes 6, and the minimum of 2 teams becomes 1.
    gs.core.mapInfo.strName = u"Isles";
    EXPECT_EQ(ToString(gs.GetMapType()), "Isles");
    EXPECT_EQ(ToString(gs.GetMapTypeDescription()), "Two islands.");
    EXPECT_EQ(gs.GetMaxPlayers(), 6);
    EXPECT_EQ(gs.GetMaxTeams(), 3);
    EXPECT_EQ(gs.GetMinPlayers(), 4);
    EXPECT_EQ(gs.GetMinTeams(), 1);
}

TEST(GameSettingsRules, MapSizeTable)
{
    struct SCase
    {
        const char* pszName;
        int nType;
        std::vector<int> aiTeams;
        int cMaxTeams;
        // The row names call 1 small and 3 large; rows that mention no size use 2.
        int nMapSize;
        int nSide;
    };
    // Expected sides are multiples of 32 from 96 to 352. In the first row an area of 14800 has a
    // side of about 121.7, and the map gets 128. The two trenches rows both have 10 slots yet
    // differ, 160 against 192, so the size depends on how the slots are split between teams and
    // not just on their number.
    const SCase aCases[] = {
        {"random, 4 slots (area 14800)", 2, RoundRobin(4, 2), 2, 2, 128},
        {"random, 8 slots", 2, RoundRobin(8, 2), 2, 2, 160},
        {"craters, 2 slots", 14, RoundRobin(2, 2), 2, 2, 96},
        {"craters, 8 slots on 8 teams", 14, RoundRobin(8, 8), 8, 2, 192},
        {"ice gorge above 20 slots has base 0", 4, RoundRobin(21, 2), 2, 2, 96},
        {"ice gorge, 12 slots", 4, RoundRobin(12, 2), 2, 2, 224},
        {"twisted valleys, 3 slots, large", 3, RoundRobin(3, 2), 2, 3, 160},
        {"twisted valleys, 6 slots, small", 3, RoundRobin(6, 2), 2, 1, 128},
        {"twisted valleys, 2 slots, small stays at the minimum", 3, RoundRobin(2, 2), 2, 1, 96},
        {"twisted canyons, 1 slot", 8, RoundRobin(1, 1), 2, 2, 128},
        {"mesas, 15 slots", 7, RoundRobin(15, 2), 2, 2, 256},
        {"wheel, 13 slots", 6, RoundRobin(13, 2), 2, 2, 256},
        {"volcano, 20 slots", 12, RoundRobin(20, 2), 2, 2, 256},
        {"labyrinth, 30 slots, large is capped", 13, RoundRobin(30, 2), 2, 3, 352},
        {"trenches, 5 against 5", 9, RoundRobin(10, 2), 2, 2, 160},
        {"trenches, 1 against 9 gets room", 9, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 2, 192},
        {"khyber pass, 2 slots", 10, RoundRobin(2, 2), 2, 2, 96},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        SGameSettings gs = MakeSettings(c.nType, c.aiTeams, c.cMaxTeams);
        gs.core.nMapSize = c.nMapSize;
        // Maps are square, so the tile count follows from the side: 128 gives 16384.
        EXPECT_EQ(gs.GetMapSize(), Base::TVector2D<int>(c.nSide, c.nSide));
        EXPECT_EQ(gs.GetMapTileCount(), c.nSide * c.nSide);
    }
}

TEST(GameSettingsRules, FixedMapSizeWinsOverTheTables)
{
    // Type 3 normally takes its size from slots and size setting; a fixed size of 200 must replace
    // that result unchanged, even though it is no multiple of 32.
    SGameSettings gs = MakeSettings(3, RoundRobin(8, 2));
    gs.core.mapInfo.nFixedMapSize = 200;
    EXPECT_EQ(gs.GetMapSize(), Base::TVector2D<int>(200, 200));
    // A custom map has no table to fall back on. Without a fixed size it answers 0 by 0, which the
    // launch check reports as an invalid size.
    SGameSettings gsCustom = MakeSettings(SGameSettings::MT_CUSTOM, RoundRobin(2, 2));
    EXPECT_EQ(gsCustom.GetMapSize(), Base::TVector2D<int>(0, 0));
}

TEST(GameSettingsRules, PopLimitTable)
{
    struct SCase
    {
        int cSlots;
        int cTeams;
        int cMaxTeams;
        int nPopLimit;
    };
    // One slot per team gives 175 with two teams as well as with four, while four slots per team
    // give 462. The last row stays at 175 although both slots share one team, because two teams
    // are allowed there.
    const SCase aCases[] = {{2, 2, 2, 175}, {8, 2, 2, 462}, {4, 4, 4, 175}, {2, 1, 2, 175}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.cSlots << " slots on " << c.cTeams << " teams");
        SGameSettings gs = MakeSettings(2, RoundRobin(c.cSlots, c.cTeams), c.cMaxTeams);
        EXPECT_EQ(gs.CalcPopLimit(), c.nPopLimit);
    }
}

TEST(GameSettingsRules, LaunchReasonTable)
{
    struct SCase
    {
        const char* pszName;
        SGameSettings gs;
        const char* pszReason; // null: launchable
    };
    // Built step by step because later cases extend earlier records. A row stores its settings by
    // value, so changing gsCustom afterwards leaves the rows already added as they were.
    std::vector<SCase> aCases;
    aCases.push_back({"two teams on a random map", MakeSettings(2, RoundRobin(2, 2)), nullptr});
    // One team and no team are refused with different texts, so these two rows also pin which
    // check answers first.
    aCases.push_back({"one team", MakeSettings(3, {0, 0}), "Must have two or more teams."});
    aCases.push_back({"no teams at all", MakeSettings(3, {}), "Map requires more teams."});
    aCases.push_back({"khyber pass apart", MakeSettings(10, RoundRobin(2, 2)),
                      "Map type requires Teammates Together be checked."});
    SGameSettings gsKhyber = MakeSettings(10, RoundRobin(2, 2));
    gsKhyber.core.bTeammatesTogether = true;
    aCases.push_back({"khyber pass together", gsKhyber, nullptr});
    aCases.push_back(
        {"custom map not selected", MakeSettings(1, RoundRobin(2, 2)), "No valid map is selected."});

    // Starts a chain in which one obstacle is removed at a time: the name gets past the selection
    // check, then the fixed size gets past the size check. The two records derived from it
    // afterwards raise one minimum each to 3, above the two players and two teams present.
    SGameSettings gsCustom = MakeSettings(1, RoundRobin(2, 2));
    gsCustom.core.mapInfo.strName = u"Isles";
    aCases.push_back({"custom map without a size", gsCustom, "Map size is not valid."});
    gsCustom.core.mapInfo.nFixedMapSize = 128;
    aCases.push_back({"custom map with a size", gsCustom, nullptr});
    SGameSettings gsFewPlayers = gsCustom;
    gsFewPlayers.core.mapInfo.cMinPlayers = 3;
    aCases.push_back({"custom map needs 3 players", gsFewPlayers, "Map requires more players."});
    SGameSettings gsFewTeams = gsCustom;
    gsFewTeams.core.mapInfo.cMinTeams = 3;
    aCases.push_back({"custom map needs 3 teams", gsFewTeams, "Map requires more teams."});
    // Type 3 has table sizes, yet a negative fixed size is not ignored in their favour; it blocks
    // the launch.
    SGameSettings gsNegative = MakeSettings(3, RoundRobin(2, 2));
    gsNegative.core.mapInfo.nFixedMapSize = -64;
    aCases.push_back({"negative fixed size", gsNegative, "Map size is not valid."});

    // One player above the wheel's limit of 16. The next row likewise puts three teams on a map
    // type that takes two.
    aCases.push_back({"17 on the wheel", MakeSettings(6, RoundRobin(17, 2)), "Too many players for map."});
    aCases.push_back(
        {"three teams in the trenches", MakeSettings(9, RoundRobin(3, 3), 3), "Too many teams for map."});

    for (SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        // Both outputs start with values that betray a wrong write: the reason must stay
        // "untouched" when the game can launch, and the flag must come back false in either
        // outcome.
        Base::CString strReason(u"untouched");
        bool bFlag = true;
        bool bLaunchable = c.gs.IsGameLaunchable(&strReason, &bFlag, true);
        EXPECT_FALSE(bFlag);
        EXPECT_EQ(bLaunchable, c.pszReason == nullptr);
        EXPECT_EQ(ToString(strReason), c.pszReason != nullptr ? c.pszReason : "untouched");
        // The output pointers are optional. Passing null, and false as the last argument, must not
        // alter the verdict.
        EXPECT_EQ(c.gs.IsGameLaunchable(nullptr, nullptr, false), bLaunchable);
    }
}

TEST(GameSettingsRules, CountsBeforeAndAfterLaunch)
{
    SGameSettings gs = MakeSettings(2, {0, 1, c_iNone, c_iNone}, 8);
    // Splits the four slots into one computer and three humans, so the two partial counts add up
    // to the full one.
    gs.aPlayers[1].bComputer = true;
    EXPECT_EQ(gs.CountActualPlayers(false), 4);
    EXPECT_EQ(gs.CountActualPlayersCPU(false), 1);
    EXPECT_EQ(gs.CountActualPlayersHuman(false), 3);
    EXPECT_EQ(gs.CountActualTeams(false), 4); // two teams and two team-less slots
    EXPECT_EQ(gs.CountActualPlayersOnTeam(true, 1), 1);

    // The four teams counted above now exceed the allowed number, so the count is cut to 3.
    gs.core.cMaxTeams = 3;
    EXPECT_EQ(gs.CountActualTeams(true), 3);
    gs.core.bClanGame = true;
    EXPECT_EQ(gs.CountActualTeams(true), 2);
    // Has to be reset before the next call, since a clan game would have counted 2 teams where 3
    // are expected below.
    gs.core.bClanGame = false;

    // Must run while the four slots are still present: the figures asked for with false after
    // launch are the ones from this moment, 4 players, 1 computer and 3 teams. Asking with true
    // counts the slots that remain, giving 2 and 2.
    gs.OnMissionEditedTeams();
    gs.core.state = SGameSettings::GS_LAUNCHED;
    gs.aPlayers.RemoveLast(2);
    EXPECT_EQ(gs.CountActualPlayers(false), 4);
    EXPECT_EQ(gs.CountActualPlayers(true), 2);
    EXPECT_EQ(gs.CountActualPlayersCPU(false), 1);
    EXPECT_EQ(gs.CountActualTeams(false), 3);
    EXPECT_EQ(gs.CountActualTeams(true), 2);
}

TEST(GameSettingsRules, TeamListsAndLookUps)
{
    // Team 1 has three slots, team 0 has one, and one slot has no team. The list follows first
    // appearance, hence 1 before 0, and has no entry for the team-less slot.
    SGameSettings gs = MakeSettings(2, {1, 1, c_iNone, 0, 1});
    Base::TStack<int> aTeams;
    gs.GetTeams(aTeams);
    EXPECT_EQ(ToVector(aTeams), (std::vector<int>{1, 0}));

    Base::TStack<int> aSmallest;
    gs.GetSmallestTeams(aSmallest);
    EXPECT_EQ(ToVector(aSmallest), (std::vector<int>{0}));
    EXPECT_EQ(gs.CountActualPlayersOnSmallestTeam(true), 1);

    // Nobody is on team 0, yet it is expected as the smallest: allowed teams without players take
    // part in the comparison.
    SGameSettings gsAllOnOne = MakeSettings(2, {1, 1});
    aSmallest.RemoveAll();
    gsAllOnOne.GetSmallestTeams(aSmallest);
    EXPECT_EQ(ToVector(aSmallest), (std::vector<int>{0}));
    SGameSettings gsEven = MakeSettings(2, {0, 1, 2, 3}, 4);
    aSmallest.RemoveAll();
    gsEven.GetSmallestTeams(aSmallest);
    EXPECT_EQ(ToVector(aSmallest), (std::vector<int>{0, 1, 2, 3}));

    // Ratings decide the order, highest first. Slot 1 leads with 0.6; slots 0 and 4 tie at 0.3 and
    // keep their slot order.
    gs.aPlayers[0].afRating[Game::PRT_OVERALL] = 0.3f;
    gs.aPlayers[1].afRating[Game::PRT_OVERALL] = 0.6f;
    gs.aPlayers[4].afRating[Game::PRT_OVERALL] = 0.3f;
    Base::TList<SGameSettings::SPlayer> list;
    gs.GetPlayersOnTeam(list, 1, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], &gs.aPlayers[1]);
    EXPECT_EQ(list[1], &gs.aPlayers[0]);
    EXPECT_EQ(list[2], &gs.aPlayers[4]);

    // Names match regardless of case but only as a whole, so "p3" finds P3 while "P" finds nobody.
    EXPECT_EQ(gs.FindPlayer(Base::CString(u"p3")), &gs.aPlayers[3]);
    EXPECT_EQ(gs.FindPlayer(Base::CString(u"P")), nullptr);
    EXPECT_EQ(static_cast<const SGameSettings&>(gs).FindPlayer(Base::CString(u"P0")), &gs.aPlayers[0]);
    // This overload goes by player id, so 3 leads to slot 2.
    EXPECT_EQ(gs.FindPlayer(3), &gs.aPlayers[2]);
    EXPECT_EQ(gs.FindPlayer(9), nullptr);

    gs.aPlayers[2].iRace = Game::RT_MUTANT;
    EXPECT_TRUE(gs.IsRacePresent(Game::RT_MUTANT));
    EXPECT_FALSE(gs.IsRacePresent(Game::RT_HUMAN));
    // Five slots exist, so the game is full at a limit of 5 and has room at 6.
    gs.core.cMaxPlayers = 5;
    EXPECT_TRUE(gs.IsGameFull());
    gs.core.cMaxPlayers = 6;
    EXPECT_FALSE(gs.IsGameFull());
}

TEST(GameSettingsRules, AllTeamsSameSize)
{
    struct SCase
    {
        const char* pszName;
        std::vector<int> aiTeams;
        int cMaxTeams;
        bool bClan;
        bool bSame;
    };
    // Slots without a team count as if they joined the smallest team. With 3 and 2 the extra slot
    // makes 3 and 3, which is even; with 3 and 1 it makes 3 and 2, which is not.
    const SCase aCases[] = {
        {"no slots", {}, 2, false, true},
        {"3 and 2 and one without a team", {0, 0, 0, 1, 1, c_iNone}, 2, false, true},
        {"3 and 1 and one without a team", {0, 0, 0, 1, c_iNone}, 2, false, false},
        {"2 and 2", {0, 1, 0, 1}, 2, false, true},
        {"2 and 1", {0, 1, 0}, 2, false, false},
        {"1 and 1 and two without a team", {0, 1, c_iNone, c_iNone}, 2, false, true},
        {"every slot its own team", {0, 1, 2}, 3, false, true},
        {"filling gives 2, 2, 1", {0, 0, 1, 2, c_iNone}, 3, false, false},
        {"filling gives 2, 2, 2", {0, 1, 2, c_iNone, c_iNone, c_iNone}, 3, false, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        SGameSettings gs = MakeSettings(2, c.aiTeams, c.cMaxTeams);
        EXPECT_EQ(gs.IsAllTeamsSameSize(), c.bSame);
        // The filling is only a trial: the query must leave the teams in the record as they were,
        // team-less slots included.
        for (size_t i = 0; i < c.aiTeams.size(); ++i)
            EXPECT_EQ(gs.aPlayers[int(i)].iTeam, c.aiTeams[i]);
    }

    // No slot has a team here, so the clan tags decide. A, B, A is 2 against 1; turning the third
    // into B and adding a copy of the first gives 2 against 2.
    SGameSettings gsClan = MakeSettings(2, {c_iNone, c_iNone, c_iNone});
    gsClan.core.bClanGame = true;
    gsClan.aPlayers[0].strClan = u"A";
    gsClan.aPlayers[1].strClan = u"B";
    gsClan.aPlayers[2].strClan = u"A";
    EXPECT_FALSE(gsClan.IsAllTeamsSameSize());
    gsClan.aPlayers[2].strClan = u"B";
    gsClan.aPlayers.Add(gsClan.aPlayers[0]);
    EXPECT_TRUE(gsClan.IsAllTeamsSameSize());
}

TEST(GameSettingsRules, ModeParameterIsOneCompactValue)
{
    SGameSettings gs;
    // The three mode counts share one stored value, so setting any of these overwrites the others.
    // A small number such as 10 takes one element that holds it directly, while 13513 needs three.
    gs.SetFlagsToCaptureCount(10);
    ASSERT_EQ(gs.core.blobModeParams.Size(), 1);
    EXPECT_EQ(gs.core.blobModeParams[0], 10);
    EXPECT_EQ(gs.GetCountOfSuperguns(), 10);
    EXPECT_EQ(gs.GetFootballGoalsCount(), 10);
    gs.SetFootballGoalsCount(13513);
    EXPECT_EQ(gs.core.blobModeParams.Size(), 3);
    EXPECT_EQ(gs.GetFlagsToCaptureCount(), 13513);
    // A fresh record, with no mode value set, must read as 0.
    EXPECT_EQ(SGameSettings().GetCountOfSuperguns(), 0);
}

TEST(GameSettingsRules, DistributePlayersFillsTheSmallestTeams)
{
    // Slot 3 is already on team 1 and is kept out of the list. The five others must bring three
    // teams to two players each, so team 1 receives one player and teams 0 and 2 receive two.
    SGameSettings gs = MakeSettings(2, {c_iNone, c_iNone, c_iNone, 1, c_iNone, c_iNone}, 3);
    Base::TList<SGameSettings::SPlayer> list;
    for (int i : {0, 1, 2, 4, 5})
        list.Add(&gs.aPlayers[i]);
    gs.DistributePlayers(list, 1234);
    int acTeams[3] = {};
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        // Stops the test before a slot still without a team could index past the end of acTeams.
        ASSERT_LT(gs.aPlayers[i].iTeam, 3);
        ++acTeams[gs.aPlayers[i].iTeam];
    }
    EXPECT_EQ(acTeams[0], 2);
    EXPECT_EQ(acTeams[1], 2);
    EXPECT_EQ(acTeams[2], 2);

    // Repeats the call on an equal record with the same seed. Comparing slot by slot is stricter
    // than comparing team sizes, because players could swap teams and leave the sizes equal.
    SGameSettings gsAgain = MakeSettings(2, {c_iNone, c_iNone, c_iNone, 1, c_iNone, c_iNone}, 3);
    Base::TList<SGameSettings::SPlayer> listAgain;
    for (int i : {0, 1, 2, 4, 5})
        listAgain.Add(&gsAgain.aPlayers[i]);
    gsAgain.DistributePlayers(listAgain, 1234);
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        EXPECT_EQ(gsAgain.aPlayers[i].iTeam, gs.aPlayers[i].iTeam);
}

namespace
{

// Eight team-less players of mixed strength on a random map.
SGameSettings MakeLobby(uint16_t nSeed)
{
    SGameSettings gs = MakeSettings(SGameSettings::MT_RANDOM, std::vector<int>(8, c_iNone));
    // Unequal strengths, with one tie at 0.5 and one negative value, give the team search
    // something to weigh.
    const float afOverall[] = {0.9f, 0.1f, 0.5f, 0.5f, 0.3f, 0.7f, -1.0f, 0.2f};
    for (int i = 0; i < 8; ++i)
        gs.aPlayers[i].afRating[Game::PRT_OVERALL] = afOverall[i];
    // One race is chosen beforehand so that a test can tell whether the draw respects it.
    gs.aPlayers[3].iRace = Game::RT_HUMAN;
    gs.core.nSeed = nSeed;
    gs.AssignPlayerReferences();
    return gs;
}

std::string Outcome(const SGameSettings& gs)
{
    // Puts the drawn results into one comparable line: the map type, then team/race for each slot
    // in order. "1/0" means team 1 and race 0.
    std::string str = "type " + std::to_string(gs.core.nMapType) + ":";
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        str += " " + std::to_string(gs.aPlayers[i].iTeam) + "/" + std::to_string(gs.aPlayers[i].iRace);
    return str;
}

} // namespace

TEST(GameSettingsRules, RandomElementsFollowTheSeed)
{
    SGameSettings gsA = MakeLobby(17);
    SGameSettings gsB = MakeLobby(17);
    gsA.AssignRandomElements();
    gsB.AssignRandomElements();
    EXPECT_EQ(Outcome(gsA), Outcome(gsB));

    // Teams are even, races chosen, the map type is one the draw may pick and fits the game.
    int acTeams[2] = {};
    for (int i = 0; i < gsA.aPlayers.Count(); ++i)
    {
        ASSERT_LT(gsA.aPlayers[i].iTeam, 2);
        ++acTeams[gsA.aPlayers[i].iTeam];
        EXPECT_TRUE(gsA.aPlayers[i].iRace == Game::RT_HUMAN || gsA.aPlayers[i].iRace == Game::RT_MUTANT);
    }
    // Checking one team is enough: eight slots, none on a team above 1, leave four for the other.
    EXPECT_EQ(acTeams[0], 4);
    EXPECT_EQ(gsA.aPlayers[3].iRace, Game::RT_HUMAN);
    // Type 2, random, is not in this list, so the check also proves that the placeholder was
    // replaced by a real type.
    const std::vector<int> aCandidates = {3, 4, 6, 7, 8, 11, 13};
    EXPECT_NE(std::find(aCandidates.begin(), aCandidates.end(), gsA.core.nMapType), aCandidates.end());

    // Guards against a draw that ignores the seed. Both seeds are constants, so the result is the
    // same on every run and not a matter of luck.
    SGameSettings gsOtherSeed = MakeLobby(18);
    gsOtherSeed.AssignRandomElements();
    EXPECT_NE(Outcome(gsOtherSeed), Outcome(gsA));
}

TEST(GameSettingsRules, RandomElementsArePinned)
{
    // The draw order is part of every launch: a change here desynchronises old and new peers.
    SGameSettings gs = MakeLobby(17);
    gs.AssignRandomElements();
    // Slots 0, 1, 3 and 7 land on team 1, the rest on team 0. Slot 3 shows race 0, the human race
    // it was given in MakeLobby. Any added, removed or reordered draw can alter this line.
    EXPECT_EQ(Outcome(gs), "type 7: 1/0 1/0 0/0 1/0 0/0 0/0 0/1 1/1");
}

TEST(GameSettingsRules, RandomElementsKeepAssignedTeams)
{
    // Every slot on a team: the search still draws, but changes no team.
    SGameSettings gs = MakeSettings(3, {0, 1, 0, 1, 1});
    // A strong fifth player makes the teams unequal in size and rating, so a search that did move
    // assigned players would have a reason to do so here.
    gs.aPlayers[4].afRating[Game::PRT_OVERALL] = 0.8f;
    gs.core.nSeed = 5;
    gs.AssignRandomElements();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        // Slots 0 to 3 alternate between the teams, but slot 4 was put on team 1, where i % 2
        // would give 0.
        EXPECT_EQ(gs.aPlayers[i].iTeam, i == 4 ? 1 : i % 2);
        EXPECT_NE(gs.aPlayers[i].iRace, Game::RT_UNKNOWN);
    }
    // The type was concrete from the start, so there is nothing to draw for it, though the races
    // still are.
    EXPECT_EQ(gs.core.nMapType, 3);
}

TEST(GameSettingsRules, ClanGameSplitsByClanTag)
{
    SGameSettings gs = MakeSettings(3, std::vector<int>(4, c_iNone));
    gs.core.bClanGame = true;
    const char16_t* apszClans[] = {u"RED", u"BLU", u"RED", u"BLU"};
    for (int i = 0; i < 4; ++i)
        gs.aPlayers[i].strClan = apszClans[i];
    gs.AssignRandomElements();
    // The first seven characters are exactly "type 3:", which checks the map type without fixing
    // the races that follow.
    EXPECT_EQ(Outcome(gs).substr(0, 7), "type 3:");
    // RED, the first tag met, is expected on team 0 and BLU on team 1, so the alternating tags
    // give alternating teams.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gs.aPlayers[i].iTeam, i % 2);
}

TEST(GameSettingsRules, RandomMapWithTooManyPlayersDoesNotDrawForever)
{
    // No type in the map table takes more than 32 players, so 33 leave nothing to pick. The draw
    // has to give up, raise an assertion and keep the random type, instead of retrying without
    // end.
    SGameSettings gs = MakeSettings(SGameSettings::MT_RANDOM, RoundRobin(33, 2));
    CAssertCounter asserts;
    gs.AssignRandomElements();
    EXPECT_GT(asserts.Count(), 0);
    EXPECT_EQ(gs.core.nMapType, SGameSettings::MT_RANDOM);
}

TEST(GameSettingsRules, LaunchOnTheServerStoresCountsAndDraws)
{
    SGameSettings gs = MakeLobby(17);
    gs.core.state = SGameSettings::GS_LOBBY;
    // The only call made after the lobby is set up, so the teams and map type checked below must
    // come from the launch itself. The start counts must be stored as well, because later player
    // counts refer back to them.
    gs.OnGameLaunched_GameServer();
    EXPECT_EQ(gs.core.state, SGameSettings::GS_LAUNCHED);
    EXPECT_EQ(gs.core.cPlayersAtStart, 8);
    EXPECT_EQ(gs.core.cCpusAtStart, 0);
    EXPECT_EQ(gs.core.cTeamsAtStart, 2); // eight team-less slots, at most two teams
    EXPECT_EQ(gs.core.nRatedGameMode, Game::PRT_MED_TEAM);
    EXPECT_TRUE(gs.core.bRatedGame);
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        // The slots must point at this very record, not at the local one that MakeLobby filled.
        EXPECT_EQ(gs.aPlayers[i].pSettings, &gs);
        EXPECT_TRUE(gs.aPlayers[i].HasTeam());
    }
    EXPECT_NE(gs.core.nMapType, SGameSettings::MT_RANDOM);
}

/*
 * Checks how the GFX sink turns menu choices into a new command line for the program's restart.
 * Each test calls g_sinkGFX, then reads the arguments back from the test application and looks at
 * g_bNoRestart, which a successful request clears. Both the arguments and the flag carry over from
 * one call to the next within a test, which is how repeated and cancelled requests are checked.
 */
#include "Main/Main.h"
#include "MainTestSupport.h"
#include "outside/GFX/GFX.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{

// Compares whole arguments, so "-launchmission" does not count as "-mission".
int Count(const std::vector<std::string>& aArgs, const std::string& str)
{
    return int(std::count(aArgs.begin(), aArgs.end(), str));
}

// The argument after the first occurrence of a switch, or "<none>".
std::string ValueOf(const std::vector<std::string>& aArgs, const std::string& strSwitch)
{
    auto it = std::find(aArgs.begin(), aArgs.end(), strSwitch);
    return it == aArgs.end() || it + 1 == aArgs.end() ? "<none>" : *(it + 1);
}

class GFXSinkTest : public ::testing::Test
{
protected:
    // Starts with a mission already on the command line, so the tests can tell replacing a switch
    // from adding a second one.
    GFXSinkTest() : m_app({u"/opt/grunk/grunk", u"-mission", u"/maps/old.grumap", u"-launchmission"})
    {
        g_bNoRestart = true;
        // The language test leaves an affiliate behind in this global, so each test starts by
        // emptying it.
        g_strAffiliate = Base::CString();
    }
    // The test stands in for a run of the program: the restart it asked for ends with it, as a
    // run's does.
    ~GFXSinkTest() override { g_bNoRestart = true; }

    CProgramScratch m_scratch;
    CTestApp m_app;
};

} // namespace

TEST_F(GFXSinkTest, TwoMissionLaunchesLeaveOneOfEachSwitch)
{
    // The first launch is an easy one, so that the second has an -easy to remove.
    g_sinkGFX.LaunchMissionFile(u"First Campaign", u"a.grumap", 1, true);
    // The name comes without an extension; the sink adds the folder and ".grumap". The spaces must
    // not split the argument.
    g_sinkGFX.LaunchMissionByName(u"Second Campaign", u"b c", 4, false);
    std::vector<std::string> aArgs = m_app.Args();
    for (const char* psz : {"-campaign", "-mission", "-stage", "-launchmission"})
        EXPECT_EQ(Count(aArgs, psz), 1) << psz;
    EXPECT_EQ(ValueOf(aArgs, "-campaign"), "Second Campaign");
    // A campaign's missions are in its own folder of the campaigns.
    const std::string strMission = ValueOf(aArgs, "-mission");
    const std::string strEnd = "Campaigns\\Second Campaign\\b c.grumap";
    // Without this stop, a shorter string would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(strMission.size(), strEnd.size());
    EXPECT_EQ(strMission.substr(strMission.size() - strEnd.size()), strEnd);
    EXPECT_EQ(ValueOf(aArgs, "-stage"), "4");
    EXPECT_EQ(Count(aArgs, "-easy"), 0) << "a launch that is not easy removes -easy";
    EXPECT_FALSE(g_bNoRestart);
}

TEST_F(GFXSinkTest, MissionNamesThatAreNoPlainFileNamesLaunchNothing)
{
    // Three ways out of the campaigns folder: a campaign named "..", a mission that climbs with
    // "../", and an absolute path. The starting command line must survive all of them.
    g_sinkGFX.LaunchMissionFile(u"..", u"a.grumap", 1, false);
    g_sinkGFX.LaunchMissionByName(u"", u"../../etc/passwd", 1, false);
    g_sinkGFX.LaunchMissionFile(u"C", u"/abs/a.grumap", 1, false);
    std::vector<std::string> aArgs = m_app.Args();
    EXPECT_EQ(Count(aArgs, "-campaign"), 0);
    EXPECT_EQ(ValueOf(aArgs, "-mission"), "/maps/old.grumap");
    EXPECT_TRUE(g_bNoRestart);
}

TEST_F(GFXSinkTest, CancelLaunchKeepsTheMissionButDropsTheLaunch)
{
    g_sinkGFX.LaunchMissionFile(u"C", u"a.grumap", 2, true);
    g_sinkGFX.CancelLaunch();
    std::vector<std::string> aArgs = m_app.Args();
    EXPECT_EQ(Count(aArgs, "-launchmission"), 0);
    // The starting -mission was replaced, not joined by a second, so the three counts add up to 3.
    EXPECT_EQ(Count(aArgs, "-campaign") + Count(aArgs, "-mission") + Count(aArgs, "-stage"), 3);
    EXPECT_TRUE(g_bNoRestart);
}

TEST_F(GFXSinkTest, LobbyRestartReplacesItsSwitchesAndKeepsThePasswordOffTheCommandLine)
{
    // Leaves a full set of lobby switches and a password for the second call to replace.
    g_sinkGFX.RestartIntoLobbyGame(u"Old Lobby", 3, u"Someone", u"first secret");
    g_sinkGFX.RestartIntoLobbyGame(u"Main Lobby", 7, u"Dr \"Q\" Smith", u"pass word");
    std::vector<std::string> aArgs = m_app.Args();
    EXPECT_EQ(Count(aArgs, "-lobby"), 1);
    EXPECT_EQ(Count(aArgs, "-channel"), 1);
    EXPECT_EQ(Count(aArgs, "-passwordfile"), 1);
    EXPECT_EQ(Count(aArgs, "-launchmission"), 0);
    EXPECT_EQ(ValueOf(aArgs, "-lobby"), "Main Lobby");
    EXPECT_EQ(ValueOf(aArgs, "-channel"), "7");
    // Quotes and spaces arrive unchanged within a single argument.
    EXPECT_EQ(ValueOf(aArgs, "-player"), "Dr \"Q\" Smith");
    // Searches inside each argument, so a password embedded in a longer one would be found too.
    for (const std::string& str : aArgs)
        EXPECT_EQ(str.find("pass word"), std::string::npos) << str;

    std::string strFile = ValueOf(aArgs, "-passwordfile");
    EXPECT_EQ(ReadBytes(strFile), "pass word");
    struct stat st = {};
    ASSERT_EQ(stat(strFile.c_str(), &st), 0);
    // The mask drops the file type bits. What remains lets the owner read and write, and nobody
    // else do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(g_bNoRestart);
}

TEST_F(GFXSinkTest, RestartReloadedTwiceAddsReloadedOnce)
{
    g_sinkGFX.RestartReloaded();
    g_sinkGFX.RestartReloaded();
    std::vector<std::string> aArgs = m_app.Args();
    EXPECT_EQ(Count(aArgs, "-reloaded"), 1);
    EXPECT_EQ(Count(aArgs, "-launchmission"), 0);
    EXPECT_FALSE(g_bNoRestart);
}

TEST_F(GFXSinkTest, LanguageFollowsTheAffiliateExactly)
{
    // The match is case-sensitive: "polish" selects Polish, while "Polish" falls back to English.
    // GetAffiliate still returns the text as it was set.
    const std::pair<const char16_t*, const char*> aCases[] = {
        {u"polish", "Polish"}, {u"Polish", "English"}, {u"", "English"}, {u"quellmoorgames", "English"}};
    for (const auto& [pszAffiliate, pszLanguage] : aCases)
    {
        g_strAffiliate = pszAffiliate;
        EXPECT_EQ(Narrow(g_sinkGFX.GetLanguage()), pszLanguage);
        EXPECT_EQ(Narrow(g_sinkGFX.GetAffiliate()), Narrow(Base::CString(pszAffiliate)));
    }
}

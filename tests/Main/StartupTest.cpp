#include "Main/Main.h"
#include "Bedrox/Window.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Trace.h"
#include "MainTestSupport.h"
#include "outside/GFX/GFX.h"
#include "outside/Vidra/Vidra.h"

#include <algorithm>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>


namespace
{

std::vector<std::string> s_aSteps;

void RecordStep(const char* pszStep)
{
    s_aSteps.push_back(pszStep);
}

// Runs the program's AppMain in this process with the arguments given after the program path.
int RunAppMain(const std::vector<std::string>& aArgs)
{
    std::vector<std::u16string> aWide{u"/proc/self/exe"};
    for (const std::string& str : aArgs)
        aWide.push_back(U16(str));
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aWide)
        apsz.push_back(str.c_str());
    s_aSteps.clear();
    g_pfnOnModuleStep = &RecordStep;
    return AppMain(int(apsz.size()), apsz.data());
}

bool HasStep(const std::string& strStep)
{
    return std::find(s_aSteps.begin(), s_aSteps.end(), strStep) != s_aSteps.end();
}

class CRefusingVidra final : public Vidra::IVidra
{
public:
    Vidra::IG2D* CreateG2D(Bedrox::IWindow*, bool, bool) override { return nullptr; }
    Vidra::IG3D* CreateG3D(Vidra::IG2D*, bool) override { return nullptr; }
};

Vidra::IVidra* CreateRefusingVidra()
{
    return new CRefusingVidra();
}

} // namespace

TEST(StartupTest, ModulesStartInOrderAndStopInReverse)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    CMessageBoxRecorder boxes;
    EXPECT_EQ(
        RunAppMain({"-art", strArt, "-launch", "-debug", "-seed", "5", "-speed", "max", "-ticks", "400"}), 0);
    const std::vector<std::string> aExpected = {
        "Base",          "Bedrox", "Wirra",          "Window class", "Options",      "Logging",
        "Game module",   "Art",    "Language",       "Util",         "AI",           "DirectX check",
        "Tethra server", "Launch", "-Game",          "-AI",          "-Game module", "-GFX",
        "-Morvel",       "-Vidra", "-Tethra client", "-Wirra",       "-Bedrox",      "-Base"};
    EXPECT_EQ(s_aSteps, aExpected);
    EXPECT_TRUE(Bedrox::IsWindowClassRegistered());
    // Without a display the window is one of the program's own: SDL and its libraries stay unloaded.
    EXPECT_EQ(dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(g_restart.strProgram.empty()) << "no restart without a front-end request";
}

// The libraries bind their own globals at link time, so the program must use the library's copy of a
// global, never one of its own that the library would not see.
TEST(StartupTest, TheProgramReachesTheLibrariesOwnGlobals)
{
    struct SGlobal
    {
        const char* pszLibrary;
        const char* pszSymbol;
        const void* pProgramsView;
    };
    const SGlobal aGlobals[] = {
        {"libGame.so", "_ZN4Game16g_gsGameSettingsE", &Game::g_gsGameSettings},
        {"libBase.so", "_ZN4Base7g_traceE", &Base::g_trace},
        {"libBedrox.so", "_ZN6Bedrox6g_pAppE", &Bedrox::g_pApp},
    };
    for (const SGlobal& global : aGlobals)
    {
        void* hLibrary = dlopen(global.pszLibrary, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(hLibrary, nullptr) << global.pszLibrary;
        EXPECT_EQ(dlsym(hLibrary, global.pszSymbol), global.pProgramsView) << global.pszSymbol;
        dlclose(hLibrary);
    }
}

TEST(StartupTest, WithoutArtStartupStopsWithTheMessageAndFails)
{
    CProgramScratch scratch;
    CMessageBoxRecorder boxes;
    EXPECT_EQ(RunAppMain({"-art", scratch.Path() + "/missing"}), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strCaption, "Error");
    EXPECT_EQ(
        boxes.Boxes()[0].strText,
        "Could not find art files.\nUse -art <path> to specify location.  Example: grunk -art c:\\artwork\\");
    EXPECT_TRUE(HasStep("Art"));
    EXPECT_FALSE(HasStep("Language"));
    EXPECT_TRUE(HasStep("-Bedrox"));
}

TEST(StartupTest, WithoutTheFirstOptionsFileTheSecondNameIsRead)
{
    // The art folder is found only through the options file's switch.
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder("elsewhere");
    std::filesystem::create_directories(scratch.Path() + "/misc");
    WriteBytes(scratch.Path() + "/misc/OptionsRetail.txt", "; options\nart " + strArt + "\n");
    CMessageBoxRecorder boxes;
    EXPECT_EQ(RunAppMain({}), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(HasStep("Language"));
}

// A switch value the switch does not take ends the run before anything starts, with a message
// that names the switch and what it takes.
TEST(StartupTest, SwitchValuesOutsideWhatTheyTakeAreRefused)
{
    struct SCase
    {
        std::vector<std::string> aArgs;
        const char* pszMessage;
    };
    const SCase aCases[] = {
        {{"-speed", "0"}, "-speed does not take \"0\": it takes game ticks per second from 1 to 100000, or max."},
        {{"-speed"}, "-speed needs a value: it takes game ticks per second from 1 to 100000, or max."},
        {{"-ticks", "-5"}, "-ticks does not take \"-5\": it takes a game tick from 0 on."},
        {{"-ticks", "99999999999"}, "-ticks does not take \"99999999999\": it takes a game tick from 0 on."},
        {{"-players", "1000"}, "-players does not take \"1000\": it takes a number of players from 1 to 32."},
        {{"-players", "0"}, "-players does not take \"0\": it takes a number of players from 1 to 32."},
        {{"-seed", "abc"}, "-seed does not take \"abc\": it takes a seed from 1 to 65535."},
        {{"-seed", "70000"}, "-seed does not take \"70000\": it takes a seed from 1 to 65535."},
        {{"-port", "70000"}, "-port does not take \"70000\": it takes a port from 0 to 65535."},
        {{"-silence", "0"}, "-silence does not take \"0\": it takes a number of seconds from 1 to 3600."},
        {{"-resignat", "soon"}, "-resignat does not take \"soon\": it takes a game tick from 0 on."},
        {{"-autoplaydifficulty", "4"},
         "-autoplaydifficulty does not take \"4\": it takes a difficulty from 1 to 3."},
        // Nothing restores a saved game: a local game or the host program started from one is refused.
        {{"-load", "save1"}, "-load cannot be used: saved games are not supported."},
        {{"-host", "-load", "save1"}, "-load cannot be used: saved games are not supported."},
        {{"-mapsize", "abc"}, "-mapsize does not take \"abc\": it takes a map side in tiles (96 to 512)."},
        {{"-mapsize", "-speed", "max"},
         "-mapsize does not take \"-speed\": it takes a map side in tiles (96 to 512)."},
        {{"-football", "0"}, "-football does not take \"0\": it takes a number of goals from 1 on, or no value."},
        {{"-ctf", "many"},
         "-ctf does not take \"many\": it takes a number of flags to capture from 1 on, or no value."},
        {{"-sgun", "-3"}, "-sgun does not take \"-3\": it takes a number of super guns from 1 on, or no value."},
        {{"-replay"}, "-replay needs a value: it takes a recording file."},
    };
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    for (const SCase& c : aCases)
    {
        std::vector<std::string> aArgs = {"-art", strArt, "-launch", "-debug"};
        aArgs.insert(aArgs.end(), c.aArgs.begin(), c.aArgs.end());
        CMessageBoxRecorder boxes;
        EXPECT_EQ(RunAppMain(aArgs), 1) << c.pszMessage;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.pszMessage;
        EXPECT_EQ(boxes.Boxes()[0].strText, c.pszMessage);
        EXPECT_FALSE(HasStep("Launch"));
    }
    CMessageBoxRecorder boxes;
    EXPECT_EQ(RunAppMain({"-art", strArt, "-launch", "-debug", "-speed", "MAX", "-players", "2", "-seed", "65535",
                          "-mapsize", "50", "-football", "-ticks", "0"}),
              0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A mission that cannot be used is read before the launch checks and refused with its own reason
// alone; nothing of it runs.
TEST(StartupTest, AMissionThatCannotBeUsedIsRefusedWithItsOwnReason)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    const std::string strMissions = scratch.Path() + "/docs/Grunk/Missions/";
    std::filesystem::create_directories(strMissions + "sub");
    for (const char* pszName : {"huge.grumap", "sub/x.grumap"})
        WriteBytes(strMissions + pszName, "<root><frontend editor_map_size=\"2000000000\"><player/><player "
                                             "team=\"1\"/></frontend><stages/></root>");
    const std::string strShown = scratch.Path() + "/docs/Grunk/Missions\\"; // the folder as the game names it
    struct SCase
    {
        const char* pszMission;
        std::string strMessage; // the start of the box's text
    };
    const SCase aCases[] = {
        {"missing.grumap", "The game cannot start: The mission " + strShown + "missing.grumap cannot be opened: "},
        {"../x.grumap", "The game cannot start: The mission \"x.grumap\" is not in a mission folder (../)."},
        {"sub/x.grumap", "The game cannot start: The mission \"x.grumap\" is not in a mission folder (sub/)."},
        {"huge.grumap", "The game cannot start: The mission " + strShown +
                            "huge.grumap has an editor map of 2000000000 tiles; 32 to 1024 are playable."},
    };
    for (const SCase& c : aCases)
    {
        CMessageBoxRecorder boxes;
        EXPECT_EQ(RunAppMain({"-art", strArt, "-mission", c.pszMission, "-speed", "max"}), 1) << c.pszMission;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.pszMission;
        EXPECT_EQ(boxes.Boxes()[0].strText.rfind(c.strMessage, 0), 0u) << boxes.Boxes()[0].strText;
        EXPECT_FALSE(HasStep("Launch")) << c.pszMission;
    }
}

// -autoplay gives this machine's slot to a computer player, so it needs a game of its own launch.
TEST(StartupTest, AutoPlayWithoutAGameOfItsOwnIsRefused)
{
    const std::vector<std::string> aaArgs[] = {
        {"-autoplay"},
        {"-launch", "-autoplay", "-join", "localhost"},
        {"-launch", "-autoplay", "-replay", "some.replay"},
    };
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    for (const std::vector<std::string>& aCase : aaArgs)
    {
        std::vector<std::string> aArgs = {"-art", strArt, "-debug"};
        aArgs.insert(aArgs.end(), aCase.begin(), aCase.end());
        CMessageBoxRecorder boxes;
        EXPECT_EQ(RunAppMain(aArgs), 1) << aCase.size();
        ASSERT_EQ(boxes.Boxes().size(), 1u) << aCase.size();
        EXPECT_EQ(boxes.Boxes()[0].strText, "-autoplay plays a game this command line launches: it needs -launch "
                                            "or -launchmission, and no -join, -host or -replay.");
        EXPECT_FALSE(HasStep("Launch"));
    }
}

// Log rotation and the log belong to the program's data folder: the files of whoever started it
// in another folder stay as they were.
TEST(StartupTest, TheStartFolderKeepsItsLogFiles)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    for (const char* pszName : {"log.txt", "log_old.txt", "grunk.dmp"})
        WriteBytes(scratch.Path() + "/" + pszName, std::string("theirs: ") + pszName);
    CMessageBoxRecorder boxes;
    EXPECT_EQ(RunAppMain({"-art", strArt, "-launch", "-debug", "-speed", "max", "-ticks", "100"}), 0);
    for (const char* pszName : {"log.txt", "log_old.txt", "grunk.dmp"})
        EXPECT_EQ(ReadBytes(scratch.Path() + "/" + pszName), std::string("theirs: ") + pszName);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "/grunk_old.dmp"));
}

TEST(StartupTest, VideoFailureEndsWithMinusOneAndNeverRestarts)
{
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    g_pfnCreateVidra = &CreateRefusingVidra;
    g_bNoRestart = false; // as if the front end had asked for a restart
    CMessageBoxRecorder boxes;
    EXPECT_EQ(RunAppMain({"-art", strArt}), -1);
    g_pfnCreateVidra = &Vidra::CreateVidra;
    EXPECT_TRUE(g_restart.strProgram.empty());
    EXPECT_TRUE(g_bNoRestart) << "the request does not outlive the run that got it";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strCaption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].strText.rfind("Your video card or its device drivers", 0), 0u);
}

// Runs only as the child of the next test, twice: first as the program that ends with a mission
// launch, then as the copy the restart started, which writes the arguments it got.
TEST(RestartTest, ChildLaunchesAMission)
{
    const char* pszOut = std::getenv("GRUNK_RESTART_OUT");
    if (!pszOut)
        GTEST_SKIP() << "run by RelaunchesItselfWithEachArgumentWhole";
    if (std::getenv("GRUNK_RESTARTED"))
    {
        WriteBytes(pszOut, ReadBytes("/proc/self/cmdline"));
        return;
    }
    setenv("GRUNK_RESTARTED", "1", 1);
    CProgramScratch scratch;
    std::string strArt = scratch.MakeArtFolder();
    // The front end asks for the mission while the program runs.
    g_pfnOnModuleStep = [](const char* pszStep)
    {
        if (std::string(pszStep) == "Tethra server")
            g_sinkGFX.LaunchMissionFile(u"My Campaign", u"two words.grumap", 3, true);
    };
    std::vector<std::u16string> aArgs = {
        u"/proc/self/exe", u"-art",           U16(strArt), u"-mission", u"/maps/old one.grumap",
        u"-player",        u"Dr \"Q\" Smith", u"-ticks",   u"0"};
    std::vector<const char16_t*> apsz;
    for (const std::u16string& str : aArgs)
        apsz.push_back(str.c_str());
    // The mission of the command line is not there: its launch is refused, and the run fails.
    ASSERT_EQ(AppMain(int(apsz.size()), apsz.data()), 1);
    ASSERT_FALSE(g_restart.strProgram.empty());
    RelaunchProgram(g_restart);
    FAIL() << "the restart did not replace the process";
}

TEST(RestartTest, RelaunchesItselfWithEachArgumentWhole)
{
    CScratchFolder scratch;
    std::string strOut = scratch.Path() + "/args";
    // Through the environment, so that the relaunched copy runs the same test.
    const pid_t pid = SpawnSelfForTest("RestartTest.ChildLaunchesAMission", {"GRUNK_RESTART_OUT=" + strOut});
    ASSERT_NE(pid, 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);

    std::string strCmdLine = ReadBytes(strOut);
    std::vector<std::string> aGot;
    for (size_t i = 0; i < strCmdLine.size();)
    {
        size_t iEnd = strCmdLine.find('\0', i);
        aGot.push_back(strCmdLine.substr(i, iEnd - i));
        i = iEnd + 1;
    }
    ASSERT_FALSE(aGot.empty());
    aGot.erase(aGot.begin()); // the program path
    auto itArt = std::find(aGot.begin(), aGot.end(), "-art");
    ASSERT_NE(itArt, aGot.end());
    aGot.erase(itArt, itArt + 2); // a scratch folder of the child's
    // The campaign's mission is in the campaign's folder of the user's data folder.
    auto itMission = std::find(aGot.begin(), aGot.end(), "-mission");
    ASSERT_TRUE(itMission != aGot.end() && itMission + 1 != aGot.end());
    const std::string strSuffix = "Campaigns\\My Campaign\\two words.grumap";
    const std::string& strMission = *(itMission + 1);
    ASSERT_GE(strMission.size(), strSuffix.size());
    EXPECT_EQ(strMission.substr(strMission.size() - strSuffix.size()), strSuffix);
    *(itMission + 1) = "<campaign folder>";
    const std::vector<std::string> aExpected = {
        "-player",  "Dr \"Q\" Smith",    "-ticks", "0", "-campaign",      "My Campaign",
        "-mission", "<campaign folder>", "-stage", "3", "-launchmission", "-easy"};
    EXPECT_EQ(aGot, aExpected);
}

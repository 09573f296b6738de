// The sample missions that ship with the game, played to their end by a local server and its
// client as the program plays them. The outpost: the game-start event sets up units, sites, huts
// and piles, the scout is ordered to the outpost and waited for, both objectives complete and
// "Mission End" ends the game with the human's team the winner. The flag run: a capture-the-flag
// game whose players start with their bases and flags; the script musters bikes in a region, walks
// them with "For Each", reads its objectives to go on and sends a runner for the enemy flag, and
// the capture ends the game. Two runs of each give the same checksums.
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/Objective.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/World/Placement.h"
#include "Tethra/Client.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace
{

// What one played mission leaves for the test to check, copied out because the game is destroyed
// before the run is returned.
struct SSampleRun
{
    // One pair per frame: the triggered workers and the trace checksum.
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<std::string> aErrors, aChat, aObjectives;
    // Stays -1 if the game never reports its end, which fails the tests' lower bounds on the tick.
    int tickOver = -1;
    int cWinners = 0;
    int iWinningTeam = -1;
    int cFlagsCaptured = 0, cFlags = 0;
    // Counted once, early in the game; later deaths or new units don't change them.
    int cHumanUnits = 0, cComputerUnits = 0, cHuts = 0, cPiles = 0;
};

// Passes the mission's loading on to the headless front end and records errors, player messages
// and the game's end for the test. It owns neither pointer, so both must outlive its use as the
// sink.
class CRecordingGFX final : public IGFXGameSink
{
public:
    CRecordingGFX(GFX::IGFX* pGFX, SSampleRun* pRun) : m_pGFX(pGFX), m_pRun(pRun) {}
    void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override { m_pGFX->OnMissionLoaded(pMission, gs); }
    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        m_pRun->aErrors.push_back(std::to_string(nKind) + ": " + strText.ToUTF8().c_str());
    }
    void ShowPlayerMessage(const Base::CString& strText, int, bool) override
    {
        m_pRun->aChat.push_back(strText.ToUTF8().c_str());
    }
    void OnGameOver(const SGameSettings&, const TTeamList& aWinners, const TTeamList&) override
    {
        // Read inside the callback, so it is the game time at which the end was reported, not the
        // end of the frame around it.
        m_pRun->tickOver = CGame::GetGameTime();
        m_pRun->cWinners = aWinners.Count();
        // With no winner or several there is no single team to name, and iWinningTeam stays -1.
        if (aWinners.Count() == 1)
            m_pRun->iWinningTeam = aWinners[0]->GetTeamNumber();
    }

private:
    GFX::IGFX* m_pGFX;
    SSampleRun* m_pRun;
};

int CountOfType(MO_TYPE type)
{
    Base::TList<CMapObj> aObjs;
    CollectMapObjsOfType(type, aObjs);
    return aObjs.Count();
}

// Plays the named mission from fresh settings to its end, or to the frame limit, and takes
// everything down again so a second call starts from the same state. The test gives no orders: the
// units move by the mission's script.
SSampleRun PlaySampleMission(const char16_t* pszName)
{
    SSampleRun run;
    Base::g_trace.SetAll(3);
    // The old output function is kept and put back at the end.
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    SGameSettings& gs = *CGame::GameSettings();
    gs = SGameSettings();
    // The same seed for every call; the comparison of two runs rests on it.
    gs.core.nSeed = 97;
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    gs.core.mapInfo.strName = pszName;
    gs.core.mapInfo.nFixedMapSize = 96;
    gs.core.mapInfo.cMinPlayers = 1;
    gs.core.mapInfo.cMaxPlayers = 8;
    gs.core.mapInfo.cMinTeams = 1;
    gs.core.mapInfo.cMaxTeams = 8;
    // Only the computer is added here; the human comes in as Alice through the server and client
    // below.
    SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.bComputer = true;
    gs.aPlayers.Add(cpu);

    GFX::IGFX* pGFX = GFX::CreateGFX(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    CRecordingGFX sink(pGFX, &run);
    CGame::InitGameModule(nullptr);
    CGame::SetGFXSink(&sink);
    Tethra::InitTethra();
    Tethra::g_pLocalServer = Tethra::CreateLocalServer(nullptr, gs, u"Alice", false);
    Tethra::CreateClientForLocalServer(u"Alice", nullptr, true);
    Tethra::g_pLocalServer->EnterGame();
    for (int i = 0; i < 10 && !CGame::IsGameLaunched(); ++i)
        Tethra::g_pClient->UpdateFrame(1);
    EXPECT_TRUE(CGame::IsGameLaunched());
    // A mission that never ends stops after 3000 frames with tickOver still -1. The loop also
    // stops at game over, so the length of aCrcs depends on when the mission ended, and comparing
    // two runs compares that too.
    for (int i = 0; i < 3000 && CGame::IsGameLaunched() && !CGame::IsGameOver(); ++i)
    {
        Tethra::g_pClient->UpdateFrame(10);
        const SGameCRC crc = CGame::CalcGameStateCRC(true);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        // The sixth frame: the script's opening units and objects exist by now, while the mission
        // is still under way.
        if (i == 5)
        {
            for (int p = 0; p < g_aPlayers.Count(); ++p)
                (g_aPlayers[p]->IsCpu() ? run.cComputerUnits : run.cHumanUnits) += g_aPlayers[p]->GetUnits().Count();
            run.cHuts = CountOfType(MO_HUT);
            run.cPiles = CountOfType(MO_GRUNK_RESOURCE);
            run.cFlags = CountOfType(MO_FLAG);
        }
    }
    // Players and objectives are read here because DestroyGame follows.
    for (int p = 0; p < g_aPlayers.Count(); ++p)
        if (!g_aPlayers[p]->IsCpu())
            run.cFlagsCaptured += g_aPlayers[p]->GetFlagsCaptured();
    if (CMission* pMission = TheMission())
        for (int i = 0; i < pMission->GetObjectives().Count(); ++i)
        {
            CObjective* pObjective = pMission->GetObjectives()[i];
            // Gives entries such as "Reach complete" or "Hold open", in the mission's order.
            run.aObjectives.push_back(std::string(pObjective->GetObjectiveName().ToUTF8().c_str()) +
                                      (pObjective->IsComplete() ? " complete" : " open"));
        }

    // The client goes first, then the game, and the sink is unhooked before the front end it
    // forwards to is released.
    if (Tethra::g_pClient)
        Tethra::g_pClient->Destroy();
    CGame::DestroyGame(u"test over", true);
    CGame::SetGFXSink(nullptr);
    CGame::DeInitGameModule();
    Tethra::DeInitTethra();
    pGFX->Release();
    gs = SGameSettings();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

} // namespace

TEST(SampleMissionScenario, TheOutpostIsPlayedToItsEndAlikeTwice)
{
    const SSampleRun first = PlaySampleMission(u"outpost");
    EXPECT_EQ(first.aErrors, std::vector<std::string>());
    EXPECT_EQ(first.cHumanUnits, 2);
    EXPECT_EQ(first.cComputerUnits, 1);
    EXPECT_GE(first.cHuts, 1);
    EXPECT_GE(first.cPiles, 16);
    // Compares the whole list, so a missing, repeated or reordered message fails.
    EXPECT_EQ(first.aChat, (std::vector<std::string>{"Take the scout to the outpost.",
                                                     "The scout is at the outpost: hold it."}));
    // Holding for 2 s takes 200 ticks at 100 a second, and the walk comes on top, so an end at or
    // before tick 200 would mean a step was skipped.
    EXPECT_GT(first.tickOver, 200) << "the scout walks and the outpost is held 2 s";
    EXPECT_EQ(first.cWinners, 1);
    EXPECT_EQ(first.aObjectives, (std::vector<std::string>{"Reach complete", "Hold complete"}));

    // Played again in the same process, so state left behind by the first run would also show up
    // as a difference.
    const SSampleRun second = PlaySampleMission(u"outpost");
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.tickOver, second.tickOver);
}

TEST(SampleMissionScenario, TheFlagRunEndsWithTheCaptureAlikeTwice)
{
    const SSampleRun first = PlaySampleMission(u"flagrun");
    EXPECT_EQ(first.aErrors, std::vector<std::string>());
    EXPECT_EQ(first.cHumanUnits, 3) << "the three bikes the script makes";
    EXPECT_EQ(first.cComputerUnits, 0);
    // Counted in the sixth frame, well before the capture.
    EXPECT_EQ(first.cFlags, 2) << "one flag at each start";
    EXPECT_EQ(first.aChat, (std::vector<std::string>{"Bring the blue flag home.", "The runner has the flag: home!"}));
    EXPECT_EQ(first.aObjectives, (std::vector<std::string>{"Muster complete", "Take complete"}));
    // Counts the human's captures alone; a capture by the computer would leave it at 0.
    EXPECT_EQ(first.cFlagsCaptured, 1);
    EXPECT_EQ(first.cWinners, 1);
    EXPECT_EQ(first.iWinningTeam, 1) << "the human's team (team 0 is the neutral one)";
    EXPECT_GT(first.tickOver, 500) << "the runner crosses the map and back";

    const SSampleRun second = PlaySampleMission(u"flagrun");
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.tickOver, second.tickOver);
}

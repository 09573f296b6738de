// A real game of a mission of ours, run by a local server and its client as the program runs
// one: the mission's players come from its definitions, a unit of the human walks into the goal
// region (ordered through the client's senders, so the order travels in a round), the region's
// enter trigger completes the objective through its dotted scope and the front end hears of it;
// the human resigns and the playereliminated event runs. Two runs give the same checksums.
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Mission/Objective.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "Tethra/Client.h"
#include "Tethra/CommandSender.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"
#include "outside/GFX/GFX.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Game;

namespace
{

struct SRegionRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<std::string> aErrors;
    std::vector<std::string> aPlayers; // name, number, computer
    int cObjectiveChanges = 0;
    int tickCompleted = -1;
    bool bCompleteBeforeOrder = false;
    double dEntered = -1.0, dOut = -1.0, dOutNumber = -1.0, dStarted = -1.0;
    Base::CString strObjectiveText;
};

class CRecordingGFX final : public IGFXGameSink
{
public:
    CRecordingGFX(GFX::IGFX* pGFX, SRegionRun* pRun) : m_pGFX(pGFX), m_pRun(pRun) {}
    void OnMissionLoaded(IMission* pMission, SGameSettings& gs) override
    {
        m_pGFX->OnMissionLoaded(pMission, gs);
    }
    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        m_pRun->aErrors.push_back(std::to_string(nKind) + ": " + strText.ToUTF8().c_str());
    }
    void OnObjectiveChanged(const IGameObjective* pObjective) override
    {
        ++m_pRun->cObjectiveChanges;
        if (pObjective && const_cast<IGameObjective*>(pObjective)->IsComplete() && m_pRun->tickCompleted < 0)
            m_pRun->tickCompleted = CGame::GetGameTime();
    }

private:
    GFX::IGFX* m_pGFX;
    SRegionRun* m_pRun;
};

double Global(const char16_t* pszName)
{
    SMissionVariable* p = FindGlobal(Base::CString(pszName), MV_NUMBER, false);
    return p ? p->dValue : -1.0;
}

STileIndex FreeTileNear(int x, int y)
{
    for (int r = 0; r < 20; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const STilePos tpos(x + dx, y + dy);
                if (tpos.IsOnMap() && tpos.GetGameTile()->IsEmpty())
                    return STileIndex(tpos);
            }
    return STileIndex();
}

void RunFrames(SRegionRun& run, int cFrames)
{
    for (int i = 0; i < cFrames; ++i)
    {
        Tethra::g_pClient->UpdateFrame(10);
        const SGameCRC crc = CGame::CalcGameStateCRC(true);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
}

void PlayRegionMission(SRegionRun& run, CMission* pMission);

SRegionRun RunRegionMission()
{
    SRegionRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    SGameSettings& gs = *CGame::GameSettings();
    gs = SGameSettings();
    gs.core.nSeed = 2468;
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    gs.core.mapInfo.strName = u"regions";
    // What the lobby knows of the map file: its side and its player counts.
    gs.core.mapInfo.nFixedMapSize = 96;
    gs.core.mapInfo.cMinPlayers = 1;
    gs.core.mapInfo.cMaxPlayers = 8;
    gs.core.mapInfo.cMinTeams = 1;
    gs.core.mapInfo.cMaxTeams = 8;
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
    CMission* pMission = TheMission();
    EXPECT_TRUE(pMission);
    if (pMission && CGame::IsGameLaunched())
        PlayRegionMission(run, pMission);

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

void PlayRegionMission(SRegionRun& run, CMission* pMission)
{
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        run.aPlayers.push_back(std::string(g_aPlayers[i]->GetName().ToUTF8().c_str()) + " " +
                               std::to_string(g_aPlayers[i]->GetMissionSlot()) +
                               (g_aPlayers[i]->IsCpu() ? " cpu" : ""));
    run.dStarted = Global(u"started");

    // A unit of the human west of the goal (tiles 40 .. 42), then the order through the senders.
    CPlayer* pHuman =
        g_pInteractivePlayer ? const_cast<CPlayer*>(g_pInteractivePlayer->CastToPlayer()) : nullptr;
    EXPECT_TRUE(pHuman);
    CGame::OnBeginGameLoop();
    CUnit* pUnit = pHuman ? pHuman->CreateUnit(g_pdesignGatCar, nullptr, FreeTileNear(30, 41)) : nullptr;
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pUnit);
    RunFrames(run, 5);
    CObjective* pReach = pMission->GetObjective(0);
    run.bCompleteBeforeOrder = pReach && pReach->IsComplete();
    if (pUnit)
    {
        Tethra::CCommandSender& sender = Tethra::g_pClient->GetCommandSender();
        sender.SendSelectObject(pUnit);
        sender.SendMove(STileIndex(STilePos(41, 41)));
    }
    for (int i = 0; i < 200 && pReach && !pReach->IsComplete(); ++i)
        RunFrames(run, 1);
    RunFrames(run, 10);
    run.dEntered = Global(u"entered");
    if (pReach)
        run.strObjectiveText = pReach->GetText();

    // The human resigns: a playereliminated event runs for it.
    Tethra::g_pClient->GetCommandSender().Resign();
    RunFrames(run, 20);
    run.dOut = Global(u"out");
    run.dOutNumber = Global(u"out_number");
}

} // namespace

TEST(MissionRegionScenario, AUnitWalksIntoTheGoalAndCompletesTheObjective)
{
    const SRegionRun first = RunRegionMission();
    EXPECT_EQ(first.aErrors, std::vector<std::string>());
    // The players are the mission's definitions: the local human "Red" and the computer "Blue".
    EXPECT_EQ(first.aPlayers, (std::vector<std::string>{"Alice 1", "Blue 2 cpu"}));
    EXPECT_EQ(first.dStarted, 1.0);
    EXPECT_FALSE(first.bCompleteBeforeOrder);
    EXPECT_GT(first.tickCompleted, 0);
    EXPECT_EQ(first.cObjectiveChanges, 1);
    EXPECT_EQ(first.dEntered, 1.0);
    EXPECT_EQ(first.strObjectiveText, u"The goal is reached");
    EXPECT_EQ(first.dOut, 1.0);
    EXPECT_EQ(first.dOutNumber, 1.0);

    const SRegionRun second = RunRegionMission();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.tickCompleted, second.tickCompleted);
}

// Real games of the game modes, run by a local server and its client as the program runs them.
// The front end lays the players' starts and starting objects on a flat map (the game side of map
// generation, so the flags come from the starting objects).
// Capture the flag: a unit of the human, ordered through the client's senders, takes the enemy
// flag and brings it home; the capture is counted, the front end told and, the count reached,
// the game is over. Football: each round a unit of the human carries the bomb to the computer's
// bomb site, where it is planted, explodes and scores, until the goals count ends the match (the
// countdown shortened to keep the run short). Two runs of each give the same checksums.
#include "Game/Game.h"
#include "Game/GameMode/Football.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/GameMode/Goal.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/UnitType.h"
#include "GameBase/DefaultDesigns.h"
#include "Tethra/Client.h"
#include "Tethra/CommandSender.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace
{

struct SModeRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int tickTaken = -1;
    int tickCaptured = -1;
    int tickOver = -1;
    int cCaptured = 0;
    int cWinners = 0;
    int cPlanted = 0;
    int cGoals = 0;
    std::vector<int> aticksGoals;
    bool bLaunched = false;
};

class CModeFrontEnd final : public IGFXGameSink
{
public:
    explicit CModeFrontEnd(SModeRun* pRun) : m_pRun(pRun) {}
    void OnGameStarting(const SGameSettings&, bool bLoaded, IGameOrograph* pOrograph) override
    {
        if (bLoaded || !pOrograph)
            return;
        pOrograph->PlacePlayerStarts(20.0f, 0.125f, -0.4f, 0.25f, -0.05f, 0.2f,
                                     Base::SRect(12.0f, 12.0f, 12.0f, 12.0f));
        pOrograph->CreateStartingObjects();
    }
    void OnFlagCaptured(const IGamePlayer*, const IGameMapObj*) override
    {
        if (m_pRun->tickCaptured < 0)
            m_pRun->tickCaptured = CGame::GetGameTime();
    }
    void OnFootballPlanted(const IGameMapObj*, const IGameMapObj*) override { ++m_pRun->cPlanted; }
    void OnFootballEvent(int, const IGameMapObj* pScorer, const IGamePlayer*) override
    {
        if (pScorer)
            m_pRun->aticksGoals.push_back(CGame::GetGameTime());
    }
    void OnGameOver(const SGameSettings&, const TTeamList& aWinners, const TTeamList&) override
    {
        m_pRun->tickOver = CGame::GetGameTime();
        m_pRun->cWinners = aWinners.Count();
    }

private:
    SModeRun* m_pRun;
};

bool IsFreeTile(CGameTile* pTile, void*)
{
    return pTile->IsEmpty() && !pTile->IsSteep();
}

void RunFrames(SModeRun& run, int cFrames)
{
    for (int i = 0; i < cFrames && Tethra::g_pClient; ++i)
    {
        Tethra::g_pClient->UpdateFrame(10);
        const SGameCRC crc = CGame::CalcGameStateCRC(true);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
}

// Up to cFrames frames, until the test holds.
template <class TFn> void RunUntil(SModeRun& run, int cFrames, TFn fnDone)
{
    for (int i = 0; i < cFrames && !fnDone(); ++i)
        RunFrames(run, 1);
}

void PlayCaptureTheFlag(SModeRun& run)
{
    CPlayer* pHuman =
        g_pInteractivePlayer ? const_cast<CPlayer*>(g_pInteractivePlayer->CastToPlayer()) : nullptr;
    ASSERT_TRUE(pHuman);
    CPlayer* pEnemy = g_aPlayers[0] == pHuman ? g_aPlayers[1] : g_aPlayers[0];
    const STileIndex tiHome = STileIndex::Unchecked(pHuman->GetStartTile());
    const STileIndex tiEnemy = STileIndex::Unchecked(pEnemy->GetStartTile());
    ASSERT_TRUE(tiHome.IsOnMap() && tiEnemy.IsOnMap());

    // A unit of the human a few tiles from the enemy flag, then the orders through the senders.
    CGame::OnBeginGameLoop();
    CGameTile* pTile = g_pMap->FindNearestTile(&IsFreeTile, nullptr, tiEnemy, 4);
    CUnit* pUnit = pTile ? pHuman->CreateUnit(g_pdesignGatCar, nullptr, pTile->GetTileIndex()) : nullptr;
    CGame::OnEndGameLoop();
    ASSERT_TRUE(pUnit);
    Base::TRef<CUnit> rUnit = pUnit;
    RunFrames(run, 3);
    Tethra::CCommandSender& sender = Tethra::g_pClient->GetCommandSender();
    sender.SendSelectObject(pUnit);
    sender.SendMove(tiEnemy);
    RunUntil(run, 300, [&] { return pUnit->GetFlagEntity() != nullptr || pUnit->IsDestroyed(); });
    ASSERT_TRUE(pUnit->GetFlagEntity());
    run.tickTaken = CGame::GetGameTime();
    sender.SendSelectObject(pUnit);
    sender.SendMove(tiHome);
    RunUntil(run, 1500, [&] { return run.tickOver >= 0 || pUnit->IsDestroyed(); });
    run.cCaptured = pHuman->GetFlagsCaptured();
    RunFrames(run, 5);
}

void PlayFootball(SModeRun& run);

// A game of the mode between the human "Alice" and one computer, played by the function given.
SModeRun RunModeGame(int nGameType, void (*pfnPlay)(SModeRun&))
{
    SModeRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    SGameSettings& gs = *CGame::GameSettings();
    gs = SGameSettings();
    gs.core.nSeed = 1357;
    gs.core.nGameType = nGameType;
    gs.core.mapInfo.nFixedMapSize = 64;
    gs.SetFlagsToCaptureCount(nGameType == SGameSettings::GT_FOOTBALL ? 2 : 1);
    SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.bComputer = true;
    gs.aPlayers.Add(cpu);

    CModeFrontEnd sink(&run);
    CGame::InitGameModule(nullptr);
    CGame::SetGFXSink(&sink);
    Tethra::InitTethra();
    Tethra::g_pLocalServer = Tethra::CreateLocalServer(nullptr, gs, u"Alice", false);
    Tethra::CreateClientForLocalServer(u"Alice", nullptr, true);
    Tethra::g_pLocalServer->EnterGame();
    for (int i = 0; i < 10 && !CGame::IsGameLaunched(); ++i)
        Tethra::g_pClient->UpdateFrame(1);
    run.bLaunched = CGame::IsGameLaunched();
    if (run.bLaunched && g_aPlayers.Count() == 2)
        pfnPlay(run);

    if (Tethra::g_pClient)
        Tethra::g_pClient->Destroy();
    CGame::DestroyGame(u"test over", true);
    CGame::SetGFXSink(nullptr);
    CGame::DeInitGameModule();
    Tethra::DeInitTethra();
    gs = SGameSettings();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

CPlayer* Human()
{
    return g_pInteractivePlayer ? const_cast<CPlayer*>(g_pInteractivePlayer->CastToPlayer()) : nullptr;
}

CPlayer* Computer()
{
    return g_aPlayers[0] == Human() ? g_aPlayers[1] : g_aPlayers[0];
}

// A unit of the player on a free tile near the tile, made between rounds as a factory would.
CUnit* MakeUnitNear(CPlayer* pPlayer, STileIndex ti)
{
    CGame::OnBeginGameLoop();
    CGameTile* pTile = g_pMap->FindNearestTile(&IsFreeTile, nullptr, ti, 6);
    CUnit* pUnit = pTile ? pPlayer->CreateUnit(g_pdesignGatCar, nullptr, pTile->GetTileIndex()) : nullptr;
    CGame::OnEndGameLoop();
    return pUnit;
}

void RemoveUnits(CPlayer* pPlayer)
{
    CGame::OnBeginGameLoop();
    const Base::TList<CUnit> aUnits = pPlayer->GetUnits();
    for (int i = 0; i < aUnits.Count(); ++i)
        if (!aUnits[i]->IsDestroyed())
            aUnits[i]->Destroy();
    CGame::OnEndGameLoop();
}

void Order(CUnit* pUnit, STileIndex ti)
{
    Tethra::CCommandSender& sender = Tethra::g_pClient->GetCommandSender();
    sender.SendSelectObject(pUnit);
    sender.SendMove(ti);
}

void PlayFootball(SModeRun& run)
{
    CPlayer* pHuman = Human();
    ASSERT_TRUE(pHuman);
    CPlayer* pComputer = Computer();
    CFootballManager* pManager = CFootballManager::TheFootballManager();
    ASSERT_TRUE(pManager);
    // The bomb explodes sooner than the shipped countdown, in both runs alike.
    g_balance.ticksCountdownPlantedBomb = 300;
    RunFrames(run, 3);
    ASSERT_EQ(CGame::Footballs(false).Count(), 1);
    CFootball* pBomb = CGame::Footballs(false)[0];
    CGoalImpl* pTarget = nullptr;
    for (int i = 0; i < CGame::FootballGoals().Count(); ++i)
        if (CGame::FootballGoals()[i]->GetGamePlayer() == pComputer)
            pTarget = CGame::FootballGoals()[i];
    ASSERT_TRUE(pTarget);
    const STilePos tposSite = pTarget->GetTilePos();
    const STileIndex tiBeside(STilePos(tposSite.x, tposSite.y + 1));

    for (int iRound = 0; iRound < 2 && !CGame::IsGameOver(); ++iRound)
    {
        RunUntil(run, 1500, [&] { return pBomb->IsOnMap() && !pManager->IsRoundOver(); });
        ASSERT_TRUE(pBomb->IsOnMap());
        // The last round's units go; a new unit of each side far from the bombs keeps either side
        // from losing by elimination.
        RemoveUnits(pHuman);
        RemoveUnits(pComputer);
        MakeUnitNear(pComputer, STileIndex(STilePos(6, 58)));
        MakeUnitNear(pHuman, STileIndex(STilePos(58, 6)));
        CUnit* pCarrier = MakeUnitNear(pHuman, pBomb->GetTileIndex());
        ASSERT_TRUE(pCarrier);
        Base::TRef<CUnit> rCarrier = pCarrier;
        // Standing next to the bomb, the carrier may take it before any order.
        RunFrames(run, 2);
        if (pBomb->IsOnMap())
            Order(pCarrier, pBomb->GetTileIndex());
        RunUntil(run, 400, [&] { return pCarrier->GetBombEntity() != nullptr || pCarrier->IsDestroyed(); });
        ASSERT_EQ(pCarrier->GetBombEntity(), pBomb);
        Order(pCarrier, tiBeside);
        RunUntil(run, 1500, [&] { return pBomb->IsPlanted() || pCarrier->IsDestroyed(); });
        ASSERT_TRUE(pBomb->IsPlanted());
        const int cGoals = pHuman->GetGoalsScored();
        RunUntil(run, 600, [&] { return pHuman->GetGoalsScored() > cGoals; });
        ASSERT_EQ(pHuman->GetGoalsScored(), cGoals + 1);
    }
    run.cGoals = pHuman->GetGoalsScored();
    RunFrames(run, 5);
}

} // namespace

TEST(GameModeScenario, AUnitBringsTheEnemyFlagHomeAndWinsTheGame)
{
    const SModeRun first = RunModeGame(SGameSettings::GT_CAPTURE_THE_FLAG, &PlayCaptureTheFlag);
    ASSERT_TRUE(first.bLaunched);
    EXPECT_GT(first.tickTaken, 0);
    EXPECT_GT(first.tickCaptured, first.tickTaken);
    EXPECT_EQ(first.cCaptured, 1);
    EXPECT_EQ(first.tickOver, first.tickCaptured);
    EXPECT_EQ(first.cWinners, 1);

    const SModeRun second = RunModeGame(SGameSettings::GT_CAPTURE_THE_FLAG, &PlayCaptureTheFlag);
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.tickCaptured, second.tickCaptured);
}

TEST(GameModeScenario, PlantedBombsScoreRoundAfterRoundToTheGoalsCount)
{
    const SModeRun first = RunModeGame(SGameSettings::GT_FOOTBALL, &PlayFootball);
    ASSERT_TRUE(first.bLaunched);
    EXPECT_EQ(first.cPlanted, 2);
    EXPECT_EQ(first.cGoals, 2);
    EXPECT_EQ(first.aticksGoals.size(), 2u);
    EXPECT_GT(first.tickOver, 0);
    EXPECT_EQ(first.cWinners, 1);

    const SModeRun second = RunModeGame(SGameSettings::GT_FOOTBALL, &PlayFootball);
    EXPECT_EQ(first.aCrcs, second.aCrcs);
    EXPECT_EQ(first.aticksGoals, second.aticksGoals);
}

// A real game: a mutant player's Power Plant feeds its Advanced Materials Lab over a line of
// pipes; a pipe of the line removed mid-run cuts the lab off, laid again powers it once more. The
// lab researches Piercing Resistance, paid from its network, suspended while cut off and done on
// the tick the run's ticks predict. Two runs give the same checksum at every tick.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

struct SEconomyRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bPoweredAtFirst = false;
    bool bSplitOff = false;
    bool bUnpoweredWhileCut = false;
    bool bPoweredAgain = false;
    int nPowerMax = 0;
    bool bOrderValid = false;
    bool bPaid = false;
    int tickResearchStart = -1;
    int tickUnpowered = -1;
    int tickPoweredAgain = -1;
    int tickResearched = -1;
    int ticksResearch = 0;
    bool bResearchedOnNetwork = false;
};

// The research of the run: the price in the lab's network (a storage double until warehouses
// give networks room), then the order.
constexpr GAME_TECH c_techResearched = GT_ADVMAT_RESIST_PIERCE;
constexpr int c_tickOrder = 100;

void OrderResearch(CBuilding* pBuilding, SEconomyRun& run)
{
    CResearchBuilding* pLab = pBuilding ? pBuilding->CastToResearchBuilding() : nullptr;
    if (!pLab)
        return;
    const SBalance::SResearchTechSetting* pSetting = g_balance.GetResearchTechSetting(c_techResearched);
    CAssetNetwork* pNetwork = pLab->GetAssetNetwork();
    pNetwork->GetStore().AddCapacity(100000);
    pNetwork->AddResources(SResources(pSetting->nGrunkCost, pSetting->nGasCost, pSetting->nPeopleCost));
    SOrderParams order(COrderType(COrderType::OT_RESEARCH_TECH), c_techResearched, STileIndex(), nullptr);
    run.bOrderValid = pLab->IsOrderValid(order);
    pLab->SubmitOrder(order.type, order, false);
    const CTimedPurchaseTask* pTask = pLab->GetCurrentPurchase();
    run.bPaid = pTask && pTask->IsPaid();
    run.tickResearchStart = pLab->GetResearchStartTick();
    run.ticksResearch = pSetting->ticksResearchTime;
}

void WatchResearch(CBuilding* pBuilding, SEconomyRun& run, bool bPoweredBefore)
{
    CResearchBuilding* pLab = pBuilding ? pBuilding->CastToResearchBuilding() : nullptr;
    if (!pLab || run.tickResearchStart < 0)
        return;
    const int now = ITimeLine::s_ticksNow;
    if (bPoweredBefore && !pLab->IsPowered() && run.tickUnpowered < 0)
        run.tickUnpowered = now;
    if (!bPoweredBefore && pLab->IsPowered() && run.tickUnpowered >= 0 && run.tickPoweredAgain < 0)
        run.tickPoweredAgain = now;
    if (run.tickResearched < 0 && pLab->GetSpecialty() == c_techResearched)
    {
        // The game's update fired the research's end as the time line left the tick before.
        run.tickResearched = now - 1;
        run.bResearchedOnNetwork = pLab->IsTechResearched(c_techResearched);
    }
}

SEconomyRun RunEconomyGame(bool bResearch)
{
    SEconomyRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = 3434;
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : u"Two";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = int8_t(1);
        g_gsGameSettings.aPlayers.Add(slot);
    }
    CGame::InitGameModule(nullptr);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CPlayer* pMutant = g_aPlayers[0];
    const int y = nSide / 2;
    const int x0 = nSide / 4;
    const int x1 = x0 + 16;
    for (int x = x0; x <= x1; ++x)
        CPipe::CreateAt(STilePos(x, y).GetGameTile(), nullptr);
    CBuilding* pPlant = pMutant->CreatePowerStructure(STileIndex(STilePos(x0, y)));
    CBuilding* pLab = pMutant->CreateBuilding(SCreateParams(MO_ADVANCED_MATERIALS_LAB, STileIndex(STilePos(x1, y)), pMutant));
    run.bPlaced = pPlant && pLab;
    const int idLab = pLab ? pLab->GetId() : 0;
    if (pLab)
    {
        run.bPoweredAtFirst = pLab->IsPowered();
        run.nPowerMax = pLab->GetAssetNetwork()->GetPowerMax();
    }
    CGame::OnEndGameLoop();

    const STilePos tposCut(x0 + 8, y);
    const int cTicks = bResearch ? 3600 : 1200;
    for (int tick = 0; tick < cTicks && run.bPlaced; ++tick)
    {
        CGame::OnBeginGameLoop();
        auto* pNow = static_cast<CBuilding*>(LookUpMapObjAs(34, idLab));
        const bool bPoweredBefore = pNow && pNow->IsPowered();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        if (bResearch && now == c_tickOrder)
            OrderResearch(pNow, run);
        if (now == 300)
            if (auto* pPipe = static_cast<CPipe*>(tposCut.GetGameTile()->FindObjectWithCast(47, false)))
            {
                CPipeNetwork* pBefore = pPipe->GetPipeNetwork();
                pPipe->RemovePipe(false);
                run.bSplitOff = pNow && pNow->GetAssetNetwork()->GetPipeNetwork() != pBefore;
            }
        if (now == 500 && pNow)
            run.bUnpoweredWhileCut = !pNow->IsPowered();
        if (now == 600)
            CPipe::CreateAt(tposCut.GetGameTile(), nullptr);
        if (now == 800 && pNow)
            run.bPoweredAgain = pNow->IsPowered();
        if (bResearch)
            WatchResearch(pNow, run, bPoweredBefore);
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
    CGame::DestroyGame(u"over", true);
    CGame::DeInitGameModule();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

TEST(EconomyScenarioTest, APowerPlantFeedsItsLabOverPipesThatAreCutAndLaidAgainInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SEconomyRun run = RunEconomyGame(false);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(run.bPoweredAtFirst);
    EXPECT_GT(run.nPowerMax, 0);
    EXPECT_TRUE(run.bSplitOff);
    EXPECT_TRUE(run.bUnpoweredWhileCut);
    EXPECT_TRUE(run.bPoweredAgain);

    const SEconomyRun again = RunEconomyGame(false);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

TEST(EconomyScenarioTest, ALabResearchesOnThePredictedTickThoughItsPipesAreCutMidRunInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SEconomyRun run = RunEconomyGame(true);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(run.bOrderValid);
    EXPECT_TRUE(run.bPaid);
    EXPECT_EQ(run.tickResearchStart, c_tickOrder);
    ASSERT_GT(run.tickUnpowered, run.tickResearchStart);
    ASSERT_GT(run.tickPoweredAgain, run.tickUnpowered);
    // The ticks run before the cut count; the rest runs from the tick after power came back.
    ASSERT_GT(run.ticksResearch, 0);
    const int ticksBeforeCut = run.tickUnpowered - run.tickResearchStart;
    EXPECT_EQ(run.tickResearched, run.tickPoweredAgain + 1 + run.ticksResearch - ticksBeforeCut);
    EXPECT_TRUE(run.bResearchedOnNetwork);

    const SEconomyRun again = RunEconomyGame(true);
    EXPECT_EQ(again.tickResearched, run.tickResearched);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

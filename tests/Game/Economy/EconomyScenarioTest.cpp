// A real game: a mutant player's Power Plant feeds its Advanced Materials Lab over a line of
// pipes; a pipe of the line removed mid-run cuts the lab off, laid again powers it once more. Two
// runs give the same checksum at every tick.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/World/GameTile.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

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
};

SEconomyRun RunEconomyGame()
{
    SEconomyRun run;
    GameTest::SetTwoPlayerSettings(3434, 1, 1);
    GameTest::CRealGame game;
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
    for (int tick = 0; tick < 1200 && run.bPlaced; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        auto* pNow = static_cast<CBuilding*>(LookUpMapObjAs(34, idLab));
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
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    return run;
}

TEST(EconomyScenarioTest, APowerPlantFeedsItsLabOverPipesThatAreCutAndLaidAgainInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SEconomyRun run = RunEconomyGame();
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(run.bPoweredAtFirst);
    EXPECT_GT(run.nPowerMax, 0);
    EXPECT_TRUE(run.bSplitOff);
    EXPECT_TRUE(run.bUnpoweredWhileCut);
    EXPECT_TRUE(run.bPoweredAgain);

    const SEconomyRun again = RunEconomyGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

// The construction road in a real game with the shipped balance: a plan away from the pipes
// chains pipe plans back to the player's network, the plans become yards that gather their cost
// and a builder double works them to completion, so the building appears; a second yard is
// destroyed early and gives back its share; a dying tank drops and spreads its pile. The primary
// resource is conserved (but for the unit a destroyed yard's rounding may add) and two runs agree
// on every tick's checksum.
//
// A builder double (tests/Game/Structures/PeonDouble.h) retries the plans and works the yards at
// a fixed pace; a salvage yard joined to the base gives the network its storage.
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "GameTestSupport.h"
#include "PeonDouble.h"
#include "PileTestSupport.h"
#include "PlacementTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using namespace StructureTest;

namespace
{

constexpr int c_cTicks = 4000;
constexpr int c_tickDestroyYard = 300;
constexpr int c_tickKillTank = 500;

struct SConstructionRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bSetUp = false;
    bool bStorageJoined = false;
    int cPipePlansChained = 0;
    bool bBuildingStands = false;
    int cYardsCompleted = 0;
    bool bYardDestroyed = false;
    int nDestroyedYardPile = 0;
    int nTankPile = 0;
    int cTankPileTiles = 0;
    int cTankSites = 0;
    int nTankCost = 0;
    int nNetworkBefore = 0;
    int nNetworkAfter = 0;
    int nSpentOnCompleted = 0;
    int nHeldByYards = 0;
};

// Sums what the completed yards had gathered: the cost that became structures.
class CCompletionCounter final : public IGameYardSink
{
public:
    void OnYardGone(CConstructionYard* pYard, CStructure* pStructure) override
    {
        if (pStructure)
        {
            nSpent += pYard->GetResourceStore().nGrunk;
            ++cCompleted;
        }
    }
    int nSpent = 0;
    int cCompleted = 0;
};

// The player's building on the nearest tile that takes it and holds no pipe.
CBuilding* PlaceNear(MO_TYPE type, CPlayer* pPlayer, const STilePos& tpos)
{
    CGameTile* pTile = GameTest::NearestTileFor(type, pPlayer, tpos, 20,
                                                [](CGameTile* p) { return !p->FindObjectWithCast(47, false); });
    return pTile ? pPlayer->CreateBuilding(SCreateParams(type, pTile->GetTileIndex(), pPlayer)) : nullptr;
}

// The builder double's step: retry every plan, then put work into every yard that has its
// resources and complete those that are done.
void WorkConstruction(CPlayer* pPlayer, CPeonUnitDouble* pBuilder, CCompletionCounter& counter)
{
    std::vector<int> aPlanIds;
    for (int i = 0; i < pPlayer->GetSitePlans().Count(); ++i)
        aPlanIds.push_back(pPlayer->GetSitePlans()[i]->GetId());
    for (int id : aPlanIds)
        if (CMapObj* pObj = CMapObj::LookUpMapObj(id))
            if (CSitePlan* pPlan = pObj->CastToSitePlan(); pPlan && !pPlan->IsDestroyed())
                pPlan->TryConvert(nullptr, pBuilder);
    std::vector<int> aYardIds;
    for (int i = 0; i < pPlayer->GetYards().Count(); ++i)
        aYardIds.push_back(pPlayer->GetYards()[i]->GetId());
    for (int id : aYardIds)
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(id);
        CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr;
        if (!pYard || pYard->IsDestroyed() || pYard->NeedsResources())
            continue;
        pYard->AddBuildingCompleteListener(&counter);
        if (pYard->GetWorkDone() + 1 >= pYard->GetTotalBuildTime())
            pYard->Complete(pBuilder);
        else
            pYard->SetWorkDone(pYard->GetWorkDone() + 25);
    }
}

int NetworkGrunk(CPlayer* pPlayer)
{
    int n = 0;
    for (int i = 0; i < pPlayer->GetAssetNetworks().Count(); ++i)
        n += pPlayer->GetAssetNetworks()[i]->GetStore().nGrunk;
    return n;
}

int YardGrunk(CPlayer* pPlayer)
{
    int n = 0;
    for (int i = 0; i < pPlayer->GetYards().Count(); ++i)
        if (!pPlayer->GetYards()[i]->IsDestroyed())
            n += pPlayer->GetYards()[i]->GetResourceStore().nGrunk;
    return n;
}

SConstructionRun RunConstructionGame()
{
    SConstructionRun run;
    GameTest::SetTwoPlayerSettings(3131, 0, 0);
    GameTest::CRealGame game;
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    // The players know the map, as the tile rules of yards ask.
    for (const CPlayer* p : {pMe, pTwo})
    {
        uint16_t* an = GetTeamVisionCounts(p->GetTeam());
        for (int i = 0; i < g_cMapTileCount; ++i)
            an[i] = an[i] ? an[i] : 1;
    }
    const STilePos tposBase(nSide / 4, nSide / 4);
    CBuilding* pBase = PlaceNear(MO_TRACTION_PLANT, pMe, tposBase);
    CAssetNetwork* pNet = pBase ? pBase->GetAssetNetwork() : nullptr;
    CCompletionCounter counter;
    CPeonUnitDouble* pBuilder = nullptr;
    int idTank = 0;
    STileIndex tiTank, tiChained, tiDoomed;
    if (pNet)
    {
        // Storage for the network: a salvage yard joined to the base by a row of pipes, then stock.
        const STilePos tposBase0 = pBase->GetTilePos();
        CBuilding* pStorage = PlaceNear(MO_SALVAGE_YARD, pMe, STilePos(tposBase0.x - 5, tposBase0.y));
        if (pStorage)
        {
            const STilePos tposStorage = pStorage->GetTilePos();
            for (int x = tposStorage.x; x != tposBase0.x; x += tposBase0.x < tposStorage.x ? -1 : 1)
                CPipe::CreateAt(STilePos(x, tposStorage.y).GetGameTile(), nullptr);
            for (int y = tposStorage.y; y != tposBase0.y + (tposBase0.y < tposStorage.y ? -1 : 1);
                 y += tposBase0.y < tposStorage.y ? -1 : 1)
                CPipe::CreateAt(STilePos(tposBase0.x, y).GetGameTile(), nullptr);
        }
        pNet = pBase->GetAssetNetwork();
        run.bStorageJoined = pStorage && pStorage->GetAssetNetwork() == pNet && pNet->HasStorageProviders();
        pNet->AddGrunk(3000);
        run.nNetworkBefore = NetworkGrunk(pMe);
        pBuilder = CPeonUnitDouble::Make(g_pdesignDumpTruck, STileIndex(STilePos(tposBase.x, tposBase.y + 3)), pMe);
        const STilePos tposBuilt = pBase->GetTilePos();
        tiChained = STileIndex(STilePos(tposBuilt.x + 7, tposBuilt.y));
        tiDoomed = STileIndex(STilePos(tposBuilt.x, tposBuilt.y - 6));
        const int cBefore = pMe->GetSitePlans().Count() + pMe->GetYards().Count();
        CSitePlan* pChained = CreateSitePlan(MO_TRACTION_PLANT, false, tiChained, pMe, true, pBuilder);
        // Besides the plan and the pipe plan under it, the pipe plans (or pipe yards) of the chain.
        run.cPipePlansChained = pMe->GetSitePlans().Count() + pMe->GetYards().Count() - cBefore - 2;
        CSitePlan* pDoomed = CreateSitePlan(MO_DETECTION_FACILITY, false, tiDoomed, pMe, true, pBuilder);
        CUnit* pTank = pTwo->CreateUnit(g_pdesignBasicTank, nullptr, STileIndex(STilePos(3 * nSide / 4, 3 * nSide / 4)));
        idTank = pTank->GetId();
        run.nTankCost = pTank->GetDesign()->GetCost(0, MO_UNKNOWN);
        run.bSetUp = pChained && pDoomed;
    }
    CGame::OnEndGameLoop();

    for (int tick = 0; tick < c_cTicks && run.bSetUp; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        if (now % 10 == 0)
            WorkConstruction(pMe, pBuilder, counter);
        if (now >= c_tickDestroyYard && !run.bYardDestroyed)
        {
            CMapObj* pObj = tiDoomed.GetGameTile()->FindMapObjInList(MO_YARD, false);
            CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr;
            if (pYard && !pYard->NeedsResources() && pYard->GetWorkDone() > 0)
            {
                pYard->SubtractHitPoints(pYard->GetMaxHitPoints() * 0.5f);
                pYard->Destroy();
                run.bYardDestroyed = true;
                run.nDestroyedYardPile = GameTest::PilesWithin(tiDoomed, 6);
            }
        }
        if (now == c_tickKillTank)
            if (CMapObj* pObj = CMapObj::LookUpMapObj(idTank))
            {
                tiTank = pObj->GetTileIndex();
                static_cast<CUnit*>(pObj->CastToUnit())->ApplyDirectDamage(pMe, nullptr);
                CAttackee::ProcessKilled();
            }
        if (now == c_tickKillTank + 2)
        {
            run.nTankPile = GameTest::PilesWithin(tiTank, 8);
            run.cTankSites = GameTest::SitesWithin(tiTank, 8);
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx)
                    run.cTankPileTiles += GameTest::PilesWithin(
                                              STileIndex(STilePos(STilePos(tiTank).x + dx, STilePos(tiTank).y + dy)), 0) > 0;
        }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    if (run.bSetUp)
    {
        CMapObj* pBuilt = tiChained.GetGameTile()->FindMapObjInList(MO_TRACTION_PLANT, false);
        run.bBuildingStands = pBuilt && pBuilt->GetGamePlayer() == pMe;
        run.cYardsCompleted = counter.cCompleted;
        run.nSpentOnCompleted = counter.nSpent;
        run.nNetworkAfter = NetworkGrunk(pMe);
        run.nHeldByYards = YardGrunk(pMe);
    }
    return run;
}

TEST(ConstructionScenarioTest, PlansChainPipesYardsBuildAndDieAndTheGrunkAddsUpInTwoAgreeingRuns)
{
    GameTest::CAssertRecorder asserts;
    const SConstructionRun run = RunConstructionGame();
    ASSERT_TRUE(run.bSetUp);
    ASSERT_TRUE(run.bStorageJoined);
    EXPECT_GT(run.cPipePlansChained, 0);
    EXPECT_TRUE(run.bBuildingStands);
    EXPECT_GT(run.cYardsCompleted, 1); // pipes along the chain, then the building
    EXPECT_TRUE(run.bYardDestroyed);
    EXPECT_GT(run.nDestroyedYardPile, 0);
    // The shipped "SiteDropRate" may turn shares of the tank's drop into sites.
    if (run.cTankSites == 0)
    {
        EXPECT_EQ(std::min(run.nTankCost, 1000), run.nTankPile);
        EXPECT_GT(run.cTankPileTiles, 1);
    }
    // The destroyed yard rounds what it gives back and what it drops each on its own, so an odd
    // store may come out one unit over.
    const int nAccounted = run.nNetworkAfter + run.nSpentOnCompleted + run.nHeldByYards + run.nDestroyedYardPile;
    EXPECT_GE(nAccounted, run.nNetworkBefore);
    EXPECT_LE(nAccounted, run.nNetworkBefore + 1);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];

    const SConstructionRun again = RunConstructionGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

// A yard made on a tile where another team planned: the plan gives way once the walk over the
// tile's objects has ended, and nothing asserts.
TEST(ConstructionScenarioTest, AYardOnAnotherTeamsPlanDestroysThePlan)
{
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(6161, 0, 1);
    GameTest::CRealGame game;
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    const STileIndex ti(STilePos(40, 40));
    CSitePlan* pPlan = CreateSitePlan(MO_DETECTION_FACILITY, false, ti, pTwo, false, nullptr);
    const int idPlan = pPlan ? pPlan->GetId() : 0;
    CConstructionYard* pYard =
        pPlan ? CConstructionYard::Create(pMe, ti, MO_DETECTION_FACILITY, nullptr, nullptr) : nullptr;
    const int idYard = pYard ? pYard->GetId() : 0;
    CGame::OnEndGameLoop();
    ASSERT_NE(idPlan, 0);
    ASSERT_NE(idYard, 0);
    GameTest::UpdateInLoop(1);
    CMapObj* pStanding = CMapObj::LookUpMapObj(idYard);
    EXPECT_TRUE(pStanding && !pStanding->IsDestroyed()) << "the yard stands";
    EXPECT_EQ(CMapObj::LookUpMapObj(idPlan), nullptr) << "the other team's plan is gone";
    EXPECT_EQ(pTwo->GetSitePlans().Count(), 0);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

} // namespace

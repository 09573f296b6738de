// A real game: a mutant player's Power Plant feeds its Advanced Materials Lab over a line of
// pipes; a pipe of the line removed mid-run cuts the lab off, laid again powers it once more. The
// lab researches Piercing Resistance, paid from its network, suspended while cut off and done on
// the tick the run's ticks predict; units made from then on resist piercing. A Pipe Torpedo
// tower on the line then fires along it at an enemy building and its torpedo explodes where a
// pipe of its route was removed. Two runs give the same checksum at every tick.
#include "Game/Combat/Launcher.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Game.h"
#include "Game/StageData.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/GameSinks.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Tower.h"
#include "Game/Units/Unit.h"
#include "Game/World/Vision.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "PlacementTestSupport.h"
#include "StageCorpus.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Game;

namespace
{

constexpr GAME_TECH c_techResearched = GT_ADVMAT_RESIST_PIERCE;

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
    // The stage saved mid-research, and what its load gives.
    Base::CDualOutBuffer stage;
    bool bStageLoaded = false;
    bool bLoadedIdle = false;
    STileIndex tiLab;
    SResources price;
    SResources heldAtSave; // what the lab's network held when the stage was saved
    SResources refunded;
    int tickReordered = -1;
    int tickResearchedAfterLoad = -1;
    // Units made with the network's techs before and after the research.
    float fPierceBefore = 0.0f;
    float fPierceAfter = 0.0f;
    float fLevelAfter = 0.0f;
    // The torpedo fired after the research.
    bool bTorpedoPlaced = false;
    bool bTorpedoFired = false;
    STilePos tposCutAhead{-1, 0};
    int cImpacts = 0;
    STilePos tposImpact{-1, 0};
};

class CTorpedoImpacts final : public IGFXGameSink
{
public:
    void OnPipeTorpedoImpact(const SDamagePoint& pt, float, float) override
    {
        ++cImpacts;
        tpos = SPos(pt.x, pt.y).TilePos();
    }
    int cImpacts = 0;
    STilePos tpos{-1, 0};
};

// The piercing multiplier of a unit the player makes with the network's techs, as a factory does;
// the level of the resistance it holds goes to pfLevel.
float PierceOfNewUnit(CPlayer* pPlayer, CAssetNetwork* pNetwork, STileIndex ti, float* pfLevel)
{
    const Base::TList<CDesign>& aDesigns = g_balance.GetStructure(MO_MUTANT_GARAGE).m_aDesigns;
    CUnit* pUnit = aDesigns.IsEmpty() ? nullptr : pPlayer->CreateUnit(aDesigns[0], pNetwork->GetTechSummary(), ti);
    if (!pUnit)
        return 0.0f;
    if (pfLevel)
        *pfLevel = pUnit->GetTechLevel(c_techResearched);
    const float f = pUnit->GetPiercingMultiplier();
    pUnit->Destroy();
    return f;
}

// The research of the run: the price in the lab's network (a salvage yard beside the lab
// gives it room), then the order.
constexpr int c_tickOrder = 100;
constexpr int c_tickStageSaved = 1000;

void OrderResearch(CBuilding* pBuilding, SEconomyRun& run)
{
    CResearchBuilding* pLab = pBuilding ? pBuilding->CastToResearchBuilding() : nullptr;
    if (!pLab)
        return;
    const SBalance::SResearchTechSetting* pSetting = g_balance.GetResearchTechSetting(c_techResearched);
    CAssetNetwork* pNetwork = pLab->GetAssetNetwork();
    pNetwork->AddResources(SResources(pSetting->nGrunkCost, pSetting->nGasCost, pSetting->nPeopleCost));
    SOrderParams order(COrderType(COrderType::OT_RESEARCH_TECH), c_techResearched, STileIndex(), nullptr);
    run.bOrderValid = pLab->IsOrderValid(order);
    pLab->SubmitOrder(order.type, order, false);
    const CTimedPurchaseTask* pTask = pLab->GetCurrentPurchase();
    run.bPaid = pTask && pTask->IsPaid();
    run.tickResearchStart = pLab->GetResearchStartTick();
    run.ticksResearch = pSetting->ticksResearchTime;
    // What the owner's race pays at this building.
    run.price = pTask ? pTask->GetCost() : SResources();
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

CResearchBuilding* FindLab(CPlayer* pPlayer)
{
    for (int i = 0; i < pPlayer->GetBuildings().Count(); ++i)
        if (pPlayer->GetBuildings()[i]->GetType() == MO_ADVANCED_MATERIALS_LAB)
            return pPlayer->GetBuildings()[i]->CastToResearchBuilding();
    return nullptr;
}

// The next stage: a fresh game loads the stage saved mid-research. The running research is not
// part of it: the lab stands idle and its network gets the price back, and the research ordered
// again runs its whole time.
void LoadStageAndResearchAgain(SEconomyRun& run)
{
    GameTest::WriteCorpusFile(run.stage, "lab_paid_mid_research");
    CGame::DestroyGame(u"next stage", false);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RevealMap();
    // The lab stands on a hut's site, which the stage does not carry until huts are restored
    // with it: the next stage lays the site again.
    CreateSiteMapObj(MO_HUT, SCreateParams(MO_HUT, run.tiLab, g_pNeutralPlayer));
    Base::CDualInBuffer in(run.stage);
    run.bStageLoaded = CSerializer::TheSerializer().Load(in);
    CResearchBuilding* pLab = FindLab(g_aPlayers[0]);
    run.bLoadedIdle = pLab && pLab->GetSpecialty() == GT_UNKNOWN && pLab->GetTaskCount() == 0;
    const int idLab = pLab ? pLab->GetId() : 0;
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 3200 && pLab; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        auto* pNow = static_cast<CResearchBuilding*>(LookUpMapObjAs(35, idLab));
        if (pNow && tick == 1)
        {
            const CAssetNetwork* pNetwork = pNow->GetAssetNetwork();
            run.refunded = SResources(pNetwork->GetResourceAmount(RES_GRUNK), pNetwork->GetResourceAmount(RES_GAS),
                                      pNetwork->GetResourceAmount(RES_PEOPLE));
            SOrderParams order(COrderType(COrderType::OT_RESEARCH_TECH), c_techResearched, STileIndex(), nullptr);
            if (pNow->IsOrderValid(order))
                pNow->SubmitOrder(order.type, order, false);
            run.tickReordered = pNow->GetResearchStartTick();
        }
        if (pNow && run.tickResearchedAfterLoad < 0 && pNow->GetSpecialty() == c_techResearched)
            run.tickResearchedAfterLoad = ITimeLine::s_ticksNow - 1;
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
}

// Storage for the lab's network: a salvage yard near the lab, joined to the lab's row by pipes.
CBuilding* PlaceStorageNear(CPlayer* pPlayer, const STilePos& tposLab)
{
    CGameTile* pTile = GameTest::NearestTileFor(MO_SALVAGE_YARD, pPlayer, STilePos(tposLab.x, tposLab.y + 3));
    CBuilding* p = pTile ? pPlayer->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, pTile->GetTileIndex(), pPlayer))
                         : nullptr;
    if (!p)
        return nullptr;
    const STilePos tpos = p->GetTilePos();
    for (int x = tpos.x; x != tposLab.x; x += tposLab.x < tpos.x ? -1 : 1)
        CPipe::CreateAt(STilePos(x, tpos.y).GetGameTile(), nullptr);
    for (int y = tpos.y; y != tposLab.y; y += tposLab.y < tpos.y ? -1 : 1)
        CPipe::CreateAt(STilePos(tposLab.x, y).GetGameTile(), nullptr);
    return p;
}

// After the research: the pipe line goes on past the lab to an enemy building, a Pipe Torpedo
// tower of the mutant stands on the line and is told to attack it.
struct STorpedoPhase
{
    int idTower = 0;
    int idTarget = 0;
    bool bCut = false;
};

void PlaceTorpedo(SEconomyRun& run, STorpedoPhase& phase, int x0, int x1, int y)
{
    CPlayer* pMutant = g_aPlayers[0];
    CPlayer* pEnemy = g_aPlayers[1];
    for (int x = x1 + 1; x <= x1 + 16; ++x)
        CPipe::CreateAt(STilePos(x, y).GetGameTile(), nullptr);
    CBuilding* pTarget = pEnemy->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, STileIndex(STilePos(x1 + 15, y)), pEnemy));
    CBuilding* pBuilt = pMutant->CreateBuilding(SCreateParams(MO_PIPE_TORPEDO, STileIndex(STilePos(x0 + 12, y)), pMutant));
    CTower* pTower = pBuilt ? pBuilt->CastToTower() : nullptr;
    run.bTorpedoPlaced = pTarget && pTower && pTower->GetAssetNetwork();
    if (!run.bTorpedoPlaced)
        return;
    // The mutant's team sees the whole map: a tower attacks what it sees.
    uint16_t* anVision = GetTeamVisionCounts(pMutant->GetTeam());
    for (int i = 0; i < g_cMapTileCount; ++i)
        anVision[i] = 2;
    pTower->GetAssetNetwork()->AddResources(SResources(g_balance.nPipeTorpedoShotGrunkCost, 0, 0));
    phase.idTower = pTower->GetId();
    phase.idTarget = pTarget->GetId();
    run.tposCutAhead = STilePos(x1 + 8, y);
    pTower->OrderAttackMapObj(phase.idTarget, 0, true);
}

// Once the torpedo runs, a pipe ahead of it on its route goes.
void WatchTorpedo(SEconomyRun& run, STorpedoPhase& phase)
{
    auto* pBuilding = static_cast<CBuilding*>(LookUpMapObjAs(34, phase.idTower));
    CTower* pTower = pBuilding ? pBuilding->CastToTower() : nullptr;
    auto* pLauncher = pTower ? dynamic_cast<CLauncher*>(pTower->GetWeapon()) : nullptr;
    if (!pLauncher || pLauncher->GetShots().IsEmpty() || phase.bCut)
        return;
    run.bTorpedoFired = true;
    phase.bCut = true;
    if (auto* pPipe = static_cast<CPipe*>(run.tposCutAhead.GetGameTile()->FindObjectWithCast(47, false)))
        pPipe->RemovePipe(false);
}

SEconomyRun RunEconomyGame(bool bResearch)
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
    CBuilding* pStorage = pLab ? PlaceStorageNear(pMutant, pLab->GetTilePos()) : nullptr;
    run.bPlaced = pPlant && pLab && pStorage && pStorage->GetAssetNetwork() == pLab->GetAssetNetwork();
    const int idLab = pLab ? pLab->GetId() : 0;
    if (pLab)
    {
        run.tiLab = pLab->GetTileIndex();
        run.bPoweredAtFirst = pLab->IsPowered();
        run.nPowerMax = pLab->GetAssetNetwork()->GetPowerMax();
    }
    CGame::OnEndGameLoop();

    const STilePos tposCut(x0 + 8, y);
    const int cTicks = bResearch ? 4000 : 1200;
    CTorpedoImpacts impacts;
    IGFXGameSink* pOldSink = g_psinkGFX;
    if (bResearch)
        g_psinkGFX = &impacts;
    STorpedoPhase torpedo;
    const STileIndex tiUnits(STilePos(x0 + 4, y + 6));
    for (int tick = 0; tick < cTicks && run.bPlaced; ++tick)
    {
        CGame::OnBeginGameLoop();
        auto* pNow = static_cast<CBuilding*>(LookUpMapObjAs(34, idLab));
        const bool bPoweredBefore = pNow && pNow->IsPowered();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        if (bResearch && now == c_tickOrder)
        {
            run.fPierceBefore = PierceOfNewUnit(pMutant, pNow->GetAssetNetwork(), tiUnits, nullptr);
            OrderResearch(pNow, run);
        }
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
        if (bResearch && now == c_tickStageSaved)
        {
            CSerializer::TheSerializer().Save(run.stage);
            if (const CAssetNetwork* pNetwork = pNow ? pNow->GetAssetNetwork() : nullptr)
                run.heldAtSave = SResources(pNetwork->GetResourceAmount(RES_GRUNK), pNetwork->GetResourceAmount(RES_GAS),
                                            pNetwork->GetResourceAmount(RES_PEOPLE));
        }
        if (bResearch && run.tickResearched >= 0 && now == run.tickResearched + 10 && pNow)
        {
            run.fPierceAfter = PierceOfNewUnit(pMutant, pNow->GetAssetNetwork(), tiUnits, &run.fLevelAfter);
            PlaceTorpedo(run, torpedo, x0, x1, y);
        }
        if (bResearch && torpedo.idTower)
            WatchTorpedo(run, torpedo);
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    g_psinkGFX = pOldSink;
    run.cImpacts = impacts.cImpacts;
    run.tposImpact = impacts.tpos;
    if (bResearch && run.bPlaced)
        LoadStageAndResearchAgain(run);
    return run;
}

TEST(EconomyScenarioTest, APowerPlantFeedsItsLabOverPipesThatAreCutAndLaidAgainInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SEconomyRun run = RunEconomyGame(false);
    for (const std::string& str : asserts.Failures())
        ADD_FAILURE() << str;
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
    for (const std::string& str : asserts.Failures())
        ADD_FAILURE() << str;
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
    // A unit made with the network's techs after the research resists piercing; one made before
    // did not.
    EXPECT_GT(run.fLevelAfter, 0.0f);
    EXPECT_GT(run.fPierceBefore, 0.0f);
    EXPECT_LT(run.fPierceAfter, run.fPierceBefore);

    // The torpedo ran along the pipes and exploded where a pipe of its route was removed.
    EXPECT_TRUE(run.bTorpedoPlaced);
    EXPECT_TRUE(run.bTorpedoFired);
    EXPECT_EQ(run.cImpacts, 1);
    EXPECT_EQ(run.tposImpact, run.tposCutAhead);

    // The stage saved mid-research loads with the lab idle, its network's store as saved and the
    // price back in it;
    // ordered again, the research runs its whole time.
    EXPECT_TRUE(run.bStageLoaded);
    EXPECT_TRUE(run.bLoadedIdle);
    ASSERT_GT(run.price.nGrunk, 0);
    EXPECT_EQ(run.refunded, SResources(run.heldAtSave.nGrunk + run.price.nGrunk, run.heldAtSave.nGas + run.price.nGas,
                                       run.heldAtSave.nPeople + run.price.nPeople));
    ASSERT_GE(run.tickReordered, 0);
    EXPECT_EQ(run.tickResearchedAfterLoad, run.tickReordered + run.ticksResearch);

    const SEconomyRun again = RunEconomyGame(true);
    EXPECT_EQ(again.tickResearched, run.tickResearched);
    EXPECT_EQ(again.tickResearchedAfterLoad, run.tickResearchedAfterLoad);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

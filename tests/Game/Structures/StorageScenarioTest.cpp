// A real two-player game with the shipped balance: each player powers a disposal, a salvage yard, a
// refinery and a captured hut on one pipe network (standing anywhere, not on sites); the player's own
// peons (Dump Trucks, Thralls) harvest piles beside the docks and unload into them by their own choice of
// dock, the refinery makes gas and the hut people on schedule, a second network with its own disposal is
// joined to the first (its share moves with it), and one disposal is destroyed, leaving its share as
// piles. The primary resource on the map, in the networks and in the peons' cargo is conserved but for the
// cost piles a destroyed building leaves. Two runs give the same checksum at every tick. The stage saved
// at tick 15000 loads into a fresh game with one production chain per refinery and captured hut, and the
// peons go on carrying; a stage saved at the start loads the yard with its facing. A real Thrall
// harvests a pile and unloads into a powered salvage yard or disposal: the network gains what the pile
// lost.
#include "Economy/PeonTestSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Refinery.h"
#include "Game/Structures/Warehouse.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"
#include "GameTestSupport.h"
#include "PlacementTestSupport.h"
#include "RealGameSupport.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_cTicks = 30000;
constexpr int c_tickJoin = 5000;
constexpr int c_tickDestroy = 20000;
constexpr int c_cPeonsPerDock = 2;
constexpr int c_tickStage = 15000;

// With GRUNK_STAGE_CORPUS_OUT set, the stage (and a copy cut short) goes to the stage-data fuzz
// corpus in that folder.
void WriteCorpusFiles(const Base::CDualOutBuffer& stage, const char* pszName)
{
    const char* pszFolder = std::getenv("GRUNK_STAGE_CORPUS_OUT");
    if (!pszFolder)
        return;
    Base::COutBuffer out(1024);
    stage.Save(out);
    const std::string strPath = std::string(pszFolder) + "/" + pszName;
    std::ofstream(strPath, std::ios::binary).write(out.GetFrontConst(), out.GetWrittenSize());
    std::ofstream(strPath + "_cut", std::ios::binary).write(out.GetFrontConst(), out.GetWrittenSize() / 2);
}

void EndGame()
{
    CGame::DestroyGame(u"over", true);
    CGame::DeInitGameModule();
}

// The storage kinds stand anywhere, and either race keeps each of them (each race's build-site
// block names only some), so that both players' bases are alike.
void OpenStorageKinds()
{
    for (MO_TYPE type : {MO_DISPOSAL, MO_REFINERY, MO_CAPTURED_HUT})
    {
        SStructureBalance& s = g_balance.GetStructure(type);
        s.moSiteNeeded = MO_UNKNOWN;
        s.m_abBuildSite[RT_HUMAN] = s.m_abBuildSite[RT_MUTANT] = true;
    }
}

// The player's building of the type on the nearest tile that takes it, joined to the tile by a
// line of pipes (row first, then column) so that it shares the network there.
CBuilding* PlaceJoined(MO_TYPE type, CPlayer* pPlayer, const STilePos& tposNear, const STilePos* ptposJoin)
{
    CGameTile* pTile = GameTest::NearestTileFor(type, pPlayer, tposNear);
    if (!pTile)
        return nullptr;
    CBuilding* p = pPlayer->CreateBuilding(SCreateParams(type, pTile->GetTileIndex(), pPlayer));
    if (!p || !ptposJoin)
        return p;
    const STilePos tpos = p->GetTilePos();
    const int dx = ptposJoin->x < tpos.x ? -1 : 1;
    const int dy = ptposJoin->y < tpos.y ? -1 : 1;
    for (int x = tpos.x; x != ptposJoin->x; x += dx)
        CPipe::CreateAt(STilePos(x, tpos.y).GetGameTile(), nullptr);
    for (int y = tpos.y; y != ptposJoin->y + dy; y += dy)
        CPipe::CreateAt(STilePos(ptposJoin->x, y).GetGameTile(), nullptr);
    return p;
}

// Every pile's amount, ignoring what teams last saw.
int PrimaryOnMap()
{
    int n = 0;
    for (int i = 0; i < g_nMapTileWidth * g_nMapTileHeight; ++i)
    {
        Base::TLinkedList<CMapObj>::Itr it(STileIndex(i).GetGameTile()->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (IGameGrunk* pGrunk = pObj->IsLastSeenObj() ? nullptr : GetGrunk(pObj))
                n += pGrunk->GetAmount();
    }
    return n;
}

int PrimaryInNetworks()
{
    int n = 0;
    for (int i = 0; i < CAssetNetwork::GetAll().Count(); ++i)
        n += CAssetNetwork::GetAll()[i]->GetResourceAmount(RES_GRUNK);
    return n;
}

// What every player's peons hold in their cargo (a batch under way is still in the pile).
int PrimaryCarried()
{
    int n = 0;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        for (int j = 0; j < g_aPlayers[i]->GetUnits().Count(); ++j)
        {
            CUnitEx* pUnit = g_aPlayers[i]->GetUnits()[j]->CastToCustomUnit();
            const CResourceStore* pCargo = pUnit && pUnit->GetPeonImpl() ? pUnit->GetPeonImpl()->GetResourceStore() : nullptr;
            n += pCargo ? pCargo->GetAmount(RES_GRUNK) : 0;
        }
    return n;
}

// A flat, empty tile nearest the place, for a pile or a unit.
CGameTile* NearestOpenTile(const STilePos& tpos)
{
    auto isOpen = [](CGameTile* pTile, void*) { return pTile->GetFlatness() >= 0.9f && pTile->GetObjs().IsEmpty(); };
    return g_pMap->FindNearestTile(isOpen, nullptr, STileIndex(tpos), 20);
}

// Two peons of the player's race beside a fresh pile three tiles off the dock, ordered to harvest it:
// where they unload is their own choice.
bool SendPeonsToHarvestBeside(CPlayer* pPlayer, CBuilding* pDock)
{
    const STilePos tposDock = pDock->GetTilePos();
    CGameTile* pPileTile = NearestOpenTile(STilePos(tposDock.x + 3, tposDock.y + 3));
    CGrunkImpl* pPile =
        pPileTile ? CreateGrunkPile(pPileTile->GetTileIndex(), g_balance.nGrunkPileAmount, IGameGrunk::TT_GAMESTART)
                  : nullptr;
    if (!pPile)
        return false;
    CDesign* pDesign = pPlayer->GetRace() == RT_MUTANT ? g_pdesignThrall : g_pdesignDumpTruck;
    for (int i = 0; i < c_cPeonsPerDock; ++i)
    {
        CGameTile* pTile = NearestOpenTile(STilePos(tposDock.x + 2, tposDock.y + 1 + i));
        CUnit* pUnit = pTile ? pPlayer->CreateUnit(pDesign, nullptr, pTile->GetTileIndex()) : nullptr;
        CUnitEx* pPeon = pUnit ? pUnit->CastToCustomUnit() : nullptr;
        if (!pPeon || !pPeon->GetPeonImpl())
            return false;
        pPeon->OrderHarvest(pPile->GetTileIndex(), true);
    }
    return true;
}

struct SPlayerBase
{
    int idDisposal = 0, idYard = 0, idRefinery = 0, idHut = 0, idOutpost = 0;
};

struct SStorageRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bPowered = false;
    int nPrimaryBefore = 0;
    int nPrimaryAfter = 0;
    int nCostPiles = 0; // what the destroyed disposal's cost left on the map
    int anDeposited[2] = {0, 0}; // what the player's docks took from its peons
    int nSmallerCargo = 0;       // of the Dump Truck and the Thrall
    int anGas[2] = {0, 0};
    int anPeople[2] = {0, 0};
    int anExpectedGas[2] = {0, 0};
    int anExpectedPeople[2] = {0, 0};
    SResources aGathered[2]; // what each player's statistics counted as gathered over the run
    SResources lostWithDisposal; // its share of gas and people goes with it
    bool bJoinedKeptTotals = false;
    int cWarehousesAfterJoin = 0;
    bool bDestroyedLeftShare = false;
    // The stage saved mid-game, with each player's refinery and captured hut.
    Base::CDualOutBuffer stage;
    bool bStageSaved = false;
    STileIndex atiRefinery[2], atiHut[2];
};

// The player's gathered amounts as its statistics count them.
SResources Gathered(CPlayer* pPlayer)
{
    const IPlayerStats* pStats = pPlayer->GetPlayerStats();
    return SResources(int(pStats->GetGathered(RES_GRUNK, false)), int(pStats->GetGathered(RES_GAS, false)),
                      int(pStats->GetGathered(RES_PEOPLE, false)));
}

CBuilding* Building(int id)
{
    return id ? static_cast<CBuilding*>(LookUpMapObjAs(34, id)) : nullptr;
}

SStorageRun RunStorageGame()
{
    SStorageRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    GameTest::SetTwoPlayerSettings(4242, 0, 1);
    GameTest::CreateRealGame();
    // The map of this seed has no free site near the bases: the storage kinds stand anywhere.
    OpenStorageKinds();
    // The stage finds its players by these numbers.
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    SPlayerBase aBases[2];
    run.bPlaced = true;
    for (int i = 0; i < 2; ++i)
    {
        CPlayer* pPlayer = g_aPlayers[i];
        const STilePos tposBase(i == 0 ? nSide / 4 : 3 * nSide / 4, nSide / 2);
        CBuilding* pPower =
            PlaceJoined(MO_TYPE(pPlayer->GetPowerStructureType()), pPlayer, tposBase, nullptr);
        const STilePos tposHub = pPower ? pPower->GetTilePos() : tposBase;
        CBuilding* pDisposal =
            PlaceJoined(MO_DISPOSAL, pPlayer, STilePos(tposHub.x + 4, tposHub.y), &tposHub);
        CBuilding* pYard =
            PlaceJoined(MO_SALVAGE_YARD, pPlayer, STilePos(tposHub.x - 4, tposHub.y), &tposHub);
        CBuilding* pRefinery =
            PlaceJoined(MO_REFINERY, pPlayer, STilePos(tposHub.x, tposHub.y + 4), &tposHub);
        CBuilding* pHut = PlaceJoined(MO_CAPTURED_HUT, pPlayer, STilePos(tposHub.x, tposHub.y - 4), &tposHub);
        // An outpost on a network of its own, joined to the base later.
        CBuilding* pOutpost =
            PlaceJoined(MO_DISPOSAL, pPlayer, STilePos(tposHub.x + 9, tposHub.y + 7), nullptr);
        if (!pPower || !pDisposal || !pYard || !pRefinery || !pHut || !pOutpost)
        {
            run.bPlaced = false;
            break;
        }
        aBases[i] = SPlayerBase{pDisposal->GetId(), pYard->GetId(), pRefinery->GetId(), pHut->GetId(),
                                pOutpost->GetId()};
        run.atiRefinery[i] = pRefinery->GetTileIndex();
        run.atiHut[i] = pHut->GetTileIndex();
        for (CBuilding* pDock : {pDisposal, pYard, pOutpost})
            run.bPlaced = SendPeonsToHarvestBeside(pPlayer, pDock) && run.bPlaced;
        run.bPowered = (i == 0 || run.bPowered) && pDisposal->IsPowered() && pYard->IsPowered() &&
                       pRefinery->GetAssetNetwork() == pDisposal->GetAssetNetwork() &&
                       pHut->GetAssetNetwork() == pDisposal->GetAssetNetwork() &&
                       pOutpost->GetAssetNetwork() != pDisposal->GetAssetNetwork();
        // A step every period, the first one period after the building was made.
        run.anExpectedGas[i] = ((c_cTicks - 1) / g_balance.nRefineryRate) * g_balance.nRefineAmount;
        run.anExpectedPeople[i] = (c_cTicks - 1) / g_balance.nCapturedHutRate;
    }
    CGame::OnEndGameLoop();
    run.nPrimaryBefore = PrimaryOnMap() + PrimaryInNetworks() + PrimaryCarried();
    run.nSmallerCargo =
        std::min(g_pdesignThrall->GetEffectiveCargoSpace(), g_pdesignDumpTruck->GetEffectiveCargoSpace());
    int anStoredBefore[2] = {0, 0};
    for (int i = 0; i < 2 && run.bPlaced; ++i)
        for (int id : {aBases[i].idDisposal, aBases[i].idOutpost})
            anStoredBefore[i] += Building(id)->GetAssetNetwork()->GetResourceAmount(RES_GRUNK);
    SResources aGatheredBefore[2];
    for (int i = 0; i < 2; ++i)
        aGatheredBefore[i] = Gathered(g_aPlayers[i]);

    for (int tick = 0; tick < c_cTicks && run.bPlaced; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        for (int i = 0; i < 2; ++i)
        {
            const SPlayerBase& base = aBases[i];
            CBuilding* pOutpost = Building(base.idOutpost);
            CBuilding* pDisposal = Building(base.idDisposal);
            if (now == c_tickJoin && pOutpost && pDisposal)
            {
                CAssetNetwork* pMain = pDisposal->GetAssetNetwork();
                CAssetNetwork* pOther = pOutpost->GetAssetNetwork();
                const int nTotal = pMain->GetResourceAmount(RES_GRUNK) + pOther->GetResourceAmount(RES_GRUNK);
                const STilePos tposTo = pDisposal->GetTilePos();
                const STilePos tposFrom = pOutpost->GetTilePos();
                for (int x = tposFrom.x; x != tposTo.x; x += tposTo.x < tposFrom.x ? -1 : 1)
                    CPipe::CreateAt(STilePos(x, tposFrom.y).GetGameTile(), nullptr);
                for (int y = tposFrom.y; y != tposTo.y; y += tposTo.y < tposFrom.y ? -1 : 1)
                    CPipe::CreateAt(STilePos(tposTo.x, y).GetGameTile(), nullptr);
                CAssetNetwork* pJoined = pDisposal->GetAssetNetwork();
                run.bJoinedKeptTotals = (i == 0 || run.bJoinedKeptTotals) &&
                                        pJoined == pOutpost->GetAssetNetwork() &&
                                        pJoined->GetResourceAmount(RES_GRUNK) == nTotal;
                run.cWarehousesAfterJoin += pJoined->GetWarehouses().Count();
            }
            if (now == c_tickStage && i == 0)
                run.bStageSaved = CSerializer::TheSerializer().Save(run.stage);
            // The first player loses its first disposal: its share goes down as piles.
            if (now == c_tickDestroy && i == 0 && pDisposal)
            {
                CAssetNetwork* pNetwork = pDisposal->GetAssetNetwork();
                const int nBefore = pNetwork->GetResourceAmount(RES_GRUNK);
                const int nPilesBefore = PrimaryOnMap();
                SResources share;
                pNetwork->GetStore().GetShareOf(CWarehouse::c_nStorageCapacity, share);
                pDisposal->Destroy();
                run.lostWithDisposal = share;
                run.nCostPiles = g_balance.GetStructure(MO_DISPOSAL).nGrunkCost;
                run.bDestroyedLeftShare = pNetwork->GetResourceAmount(RES_GRUNK) == nBefore - share.nGrunk &&
                                          PrimaryOnMap() == nPilesBefore + share.nGrunk + run.nCostPiles;
            }
        }
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
    run.nPrimaryAfter = PrimaryOnMap() + PrimaryInNetworks() + PrimaryCarried();
    for (int i = 0; i < 2; ++i)
    {
        const SResources after = Gathered(g_aPlayers[i]);
        run.aGathered[i] = SResources(after.nGrunk - aGatheredBefore[i].nGrunk, after.nGas - aGatheredBefore[i].nGas,
                                      after.nPeople - aGatheredBefore[i].nPeople);
    }
    for (int i = 0; i < 2 && run.bPlaced; ++i)
        if (CBuilding* pYard = Building(aBases[i].idYard))
        {
            // The first player's destroyed disposal took its share with it.
            const int nStored = pYard->GetAssetNetwork()->GetResourceAmount(RES_GRUNK);
            run.anDeposited[i] = nStored - anStoredBefore[i] + (i == 0 ? run.lostWithDisposal.nGrunk : 0);
        }
    for (int i = 0; i < 2 && run.bPlaced; ++i)
        if (CBuilding* pRefinery = Building(aBases[i].idRefinery))
        {
            run.anGas[i] = pRefinery->GetAssetNetwork()->GetResourceAmount(RES_GAS);
            run.anPeople[i] = pRefinery->GetAssetNetwork()->GetResourceAmount(RES_PEOPLE);
        }
    EndGame();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

// What each player's network gained of gas and people in the ticks after the stage loaded into a
// fresh game.
struct SStageLoad
{
    bool bLoaded = false;
    bool bFound = false;
    bool bPeonsWentOn = false;
    int cRefinerySteps = 0; // whole periods of the ticks run
    int cHutSteps = 0;
    int nRefineAmount = 0;
    int anGas[2] = {0, 0};
    int anPeople[2] = {0, 0};
};

CAssetNetwork* NetworkOfTypeAt(STileIndex ti, MO_TYPE type)
{
    CMapObj* pObj = ti.GetGameTile()->FindMapObjInList(type, false);
    CBuilding* pBuilding = pObj ? pObj->CastToBuilding() : nullptr;
    return pBuilding ? pBuilding->GetAssetNetwork() : nullptr;
}

// Six common periods of the refinery and the captured hut are run.
SStageLoad LoadStageAndProduce(const SStorageRun& run)
{
    SStageLoad load;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    GameTest::SetTwoPlayerSettings(4242, 0, 1);
    GameTest::CreateRealGame();
    OpenStorageKinds();
    const int cTicks = 6 * std::lcm(g_balance.nRefineryRate, g_balance.nCapturedHutRate);
    load.cRefinerySteps = cTicks / g_balance.nRefineryRate;
    load.cHutSteps = cTicks / g_balance.nCapturedHutRate;
    load.nRefineAmount = g_balance.nRefineAmount;
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    // The players know the map, so that the stage's buildings find their tiles available.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        g_aTeams[i]->RevealMap();
    Base::CDualInBuffer in(run.stage);
    load.bLoaded = CSerializer::TheSerializer().Load(in);
    // The peons take up the tasks they saved, as at the start of a loaded game.
    CWorker::FinishLoadedWorkers();
    CGame::OnEndGameLoop();
    CAssetNetwork* apNetworks[2] = {nullptr, nullptr};
    load.bFound = true;
    for (int i = 0; i < 2; ++i)
    {
        apNetworks[i] = NetworkOfTypeAt(run.atiRefinery[i], MO_REFINERY);
        load.bFound = load.bFound && apNetworks[i] && apNetworks[i] == NetworkOfTypeAt(run.atiHut[i], MO_CAPTURED_HUT);
        if (apNetworks[i])
        {
            load.anGas[i] = -apNetworks[i]->GetResourceAmount(RES_GAS);
            load.anPeople[i] = -apNetworks[i]->GetResourceAmount(RES_PEOPLE);
        }
    }
    const int nCarriedAtLoad = PrimaryCarried();
    const int nStoredAtLoad = PrimaryInNetworks();
    for (int tick = 0; tick < cTicks && load.bFound; ++tick)
        GameTest::UpdateInLoop(1);
    // The peons went on carrying: the networks gained more than the cargo they loaded with.
    load.bPeonsWentOn = PrimaryInNetworks() - nStoredAtLoad > nCarriedAtLoad;
    for (int i = 0; i < 2 && load.bFound; ++i)
    {
        load.anGas[i] += apNetworks[i]->GetResourceAmount(RES_GAS);
        load.anPeople[i] += apNetworks[i]->GetResourceAmount(RES_PEOPLE);
    }
    EndGame();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return load;
}

TEST(StorageScenarioTest, DocksStoreRefineriesProduceAndTheSharesMoveAndSpillInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SStorageRun run = RunStorageGame();
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(run.bPowered);
    EXPECT_TRUE(run.bJoinedKeptTotals);
    // Disposal, yard, refinery, captured hut and outpost: each stores.
    EXPECT_EQ(run.cWarehousesAfterJoin, 2 * 5);
    EXPECT_TRUE(run.bDestroyedLeftShare);
    // The peons kept both players' docks busy: each of a player's six peons brought in several
    // cargoes.
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(run.anDeposited[i], 3 * c_cPeonsPerDock * 3 * run.nSmallerCargo) << "player " << i;
    // Nothing was lost on the way: the map, the networks and the cargoes hold what they held, the
    // destroyed disposal's cost piles added.
    EXPECT_EQ(run.nPrimaryAfter, run.nPrimaryBefore + run.nCostPiles);
    // Gas and people made on schedule; the first player lost the destroyed disposal's share.
    EXPECT_GT(run.lostWithDisposal.nGas, 0);
    EXPECT_EQ(run.anGas[0], run.anExpectedGas[0] - run.lostWithDisposal.nGas);
    EXPECT_EQ(run.anPeople[0], run.anExpectedPeople[0] - run.lostWithDisposal.nPeople);
    EXPECT_EQ(run.anGas[1], run.anExpectedGas[1]);
    EXPECT_EQ(run.anPeople[1], run.anExpectedPeople[1]);
    // Every unload, every refinery step and every captured-hut step counts as gathered, the share
    // the destroyed disposal took with it included.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(run.aGathered[i].nGrunk, run.anDeposited[i]) << "player " << i;
        EXPECT_EQ(run.aGathered[i].nGas, run.anExpectedGas[i]) << "player " << i;
        EXPECT_EQ(run.aGathered[i].nPeople, run.anExpectedPeople[i]) << "player " << i;
    }

    const SStorageRun again = RunStorageGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;

    // The stage saved at tick 15000 loads each refinery and captured hut with one production
    // chain: over whole periods each makes what one schedule makes, give or take the period under
    // way at the save.
    ASSERT_TRUE(run.bStageSaved);
    WriteCorpusFiles(run.stage, "storage_peons_mid_game");
    const SStageLoad load = LoadStageAndProduce(run);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(load.bLoaded);
    ASSERT_TRUE(load.bFound);
    ASSERT_GT(load.cRefinerySteps, 1);
    EXPECT_TRUE(load.bPeonsWentOn);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_GE(load.anGas[i], (load.cRefinerySteps - 1) * load.nRefineAmount) << "player " << i;
        EXPECT_LE(load.anGas[i], load.cRefinerySteps * load.nRefineAmount) << "player " << i;
        EXPECT_GE(load.anPeople[i], load.cHutSteps - 1) << "player " << i;
        EXPECT_LE(load.anPeople[i], load.cHutSteps) << "player " << i;
    }
}

TEST(StorageScenarioTest, AStageLoadsTheYardWithItsFacingAndEachRefineryWithOneProductionChain)
{
    GameTest::CAssertRecorder asserts;
    // The game of the stage-data fuzz corpus.
    GameTest::SetTwoPlayerSettings(4321, 0, 0, u"Ann");
    GameTest::CreateRealGame();
    OpenStorageKinds();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CPlayer* pMe = g_aPlayers[0];
    CBuilding* pPower =
        PlaceJoined(MO_TYPE(pMe->GetPowerStructureType()), pMe, STilePos(nSide / 4, nSide / 2), nullptr);
    ASSERT_TRUE(pPower);
    const STilePos tposHub = pPower->GetTilePos();
    CBuilding* pYard = PlaceJoined(MO_SALVAGE_YARD, pMe, STilePos(tposHub.x - 4, tposHub.y), &tposHub);
    CBuilding* pRefinery = PlaceJoined(MO_REFINERY, pMe, STilePos(tposHub.x, tposHub.y + 4), &tposHub);
    CBuilding* pHut = PlaceJoined(MO_CAPTURED_HUT, pMe, STilePos(tposHub.x, tposHub.y - 4), &tposHub);
    ASSERT_TRUE(pYard && pRefinery && pHut);
    const float fFacing = pYard->GetFacing();
    const STileIndex tiYard = pYard->GetTileIndex();
    const STileIndex tiRefinery = pRefinery->GetTileIndex();
    Base::CDualOutBuffer stage;
    EXPECT_TRUE(CSerializer::TheSerializer().Save(stage));
    WriteCorpusFiles(stage, "salvage_yard_and_refineries");
    CGame::OnEndGameLoop();

    CGame::DestroyGame(u"next stage", false);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    CGame::OnEndGameLoop();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    g_aPlayers[0]->SetStartTile(tiYard);
    Base::CDualInBuffer in(stage);
    CGame::OnBeginGameLoop();
    EXPECT_TRUE(CSerializer::TheSerializer().Load(in));
    CGame::OnEndGameLoop();

    CMapObj* pObj = tiYard.GetGameTile()->FindMapObjInList(MO_SALVAGE_YARD, false);
    ASSERT_NE(pObj, nullptr);
    const float fLoaded = pObj->GetFacing();
    EXPECT_EQ(std::memcmp(&fLoaded, &fFacing, sizeof(float)), 0);
    CMapObj* pRefineryObj = tiRefinery.GetGameTile()->FindMapObjInList(MO_REFINERY, false);
    ASSERT_NE(pRefineryObj, nullptr);
    auto* pLoadedRefinery = dynamic_cast<CRefineryImpl*>(pRefineryObj);
    ASSERT_NE(pLoadedRefinery, nullptr);
    CAssetNetwork* pNetwork = pLoadedRefinery->GetAssetNetwork();
    ASSERT_NE(pNetwork, nullptr);
    const int nGasBefore = pNetwork->GetResourceAmount(RES_GAS);
    const int cPeriods = 3;
    for (int tick = 0; tick < cPeriods * g_balance.nRefineryRate + 1; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
    }
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS) - nGasBefore, cPeriods * g_balance.nRefineAmount);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    EndGame();
}

// A mutant player's powered dock (a salvage yard, disposal or recycler) on a pipe network and a pile
// beside the flat area; the player's Thrall is ordered to harvest it and finds the dock on its own.
class PeonStorageScenarioTest : public PeonTest::CPeonGameFixture
{
protected:
    void SetUp() override {}

    struct SPeonStorageRun
    {
        std::vector<std::pair<int, int>> aCrcs;
        bool bPlaced = false;
        bool bPowered = false;
        int nPileBefore = 0;
        int nPileAfter = 0;
        int nStoreBefore = 0;
        int nStoreAfter = 0;
        int nCarried = 0;
        int nCargo = 0;
    };

    SPeonStorageRun RunGame(MO_TYPE typeDock)
    {
        constexpr int c_cTicksPeon = 10000;
        SPeonStorageRun run;
        StartGame(5151);
        // The docks stand anywhere here, not on sites.
        g_balance.GetStructure(typeDock).moSiteNeeded = MO_UNKNOWN;
        CUnitEx* pThrall = MakeThrall(0, 0);
        CGrunkImpl* pPile = nullptr;
        CBuilding* pYard = nullptr;
        InLoop([&] {
            CBuilding* pPower = PlaceJoined(MO_TYPE(m_pMe->GetPowerStructureType()), m_pMe,
                                            STilePos(At(-6, 0)), nullptr);
            const STilePos tposHub = pPower ? pPower->GetTilePos() : STilePos(At(-6, 0));
            pYard = pPower ? PlaceJoined(typeDock, m_pMe, STilePos(At(-6, 5)), &tposHub) : nullptr;
            pPile = MakePile(6, 0, g_balance.nGrunkPileAmount);
        });
        run.bPlaced = pThrall && pYard && pPile;
        if (run.bPlaced)
        {
            CAssetNetwork* pNetwork = pYard->GetAssetNetwork();
            run.bPowered = pYard->IsPowered() && pNetwork;
            run.nPileBefore = pPile->GetAmount();
            run.nStoreBefore = pNetwork ? pNetwork->GetResourceAmount(RES_GRUNK) : 0;
            InLoop([&] { pThrall->OrderHarvest(pPile->GetTileIndex(), true); });
            for (int tick = 0; tick < c_cTicksPeon; ++tick)
            {
                Run(1);
                SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
                run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
            }
            run.nPileAfter = pPile->IsDestroyed() ? 0 : pPile->GetAmount();
            run.nStoreAfter = pNetwork ? pNetwork->GetResourceAmount(RES_GRUNK) : 0;
            run.nCarried = Carried(pThrall);
            run.nCargo = g_pdesignThrall->GetEffectiveCargoSpace();
        }
        EndGame();
        return run;
    }
};

TEST_F(PeonStorageScenarioTest, AThrallHarvestsAPileIntoASalvageYardAndTwoRunsAgree)
{
    GameTest::CAssertRecorder asserts;
    const SPeonStorageRun run = RunGame(MO_SALVAGE_YARD);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    ASSERT_TRUE(run.bPowered);
    // Several full loads went in, and every unit the pile lost is in the store or on the Thrall.
    EXPECT_GE(run.nStoreAfter - run.nStoreBefore, 2 * run.nCargo);
    EXPECT_EQ(run.nStoreAfter - run.nStoreBefore, run.nPileBefore - run.nPileAfter - run.nCarried);

    const SPeonStorageRun again = RunGame(MO_SALVAGE_YARD);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

// The mutant race's own docks take the Thrall's loads alike; the recycler's heartbeat while it idles
// leaves them alone.
TEST_F(PeonStorageScenarioTest, AThrallHarvestsAPileIntoADisposalOrARecycler)
{
    for (MO_TYPE type : {MO_DISPOSAL, MO_RECYCLER})
    {
        GameTest::CAssertRecorder asserts;
        const SPeonStorageRun run = RunGame(type);
        EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
        ASSERT_TRUE(run.bPlaced) << int(type);
        ASSERT_TRUE(run.bPowered) << int(type);
        EXPECT_GE(run.nStoreAfter - run.nStoreBefore, 2 * run.nCargo) << int(type);
        EXPECT_EQ(run.nStoreAfter - run.nStoreBefore, run.nPileBefore - run.nPileAfter - run.nCarried) << int(type);
    }
}

} // namespace

// The peon's road in a real game with the shipped balance: a mutant player's Thrall is ordered
// to place a site plan for a one-tile building on a pipe; the plan becomes a yard, the Thrall
// harvests the pile six tiles off, carries the building's cost into the yard in as many trips as
// its cargo needs, builds it for its build time, and the building stands. The pile lost what the
// yard gained plus what the Thrall still carries, and two runs agree on every tick's checksum.
// With a powered disposal on the plan's pipe network the yard is paid from the network instead:
// a second Thrall harvests into the disposal, the builder waits for the network to deliver, and
// the pile's loss is in the store, the yard and the cargoes.
#include "PeonTestSupport.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/GameCRC.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/Transporter.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"

#include <algorithm>

using namespace Game;

namespace PeonTest
{
namespace
{

constexpr int c_cMaxTicks = 20000;

// A one-tile building without site, power or requirements whose cost takes more than one cargo.
MO_TYPE ChooseBuildingType(CPlayer* pPlayer, CGameTile* pTile)
{
    for (int t = MO_BUILDING_START; t <= MO_BUILDING_END; ++t)
    {
        const SStructureBalance* p = g_balance.FindStructure(MO_TYPE(t));
        if (!p || !p->m_aExtensionLayout.IsEmpty() || p->moSiteNeeded != MO_UNKNOWN || !p->m_requirements.IsEmpty() ||
            p->m_aPowerRequirement > 0 || p->nGrunkCost <= 10 || p->nGrunkCost > 40 || p->ticksBuildTime <= 0 ||
            !CSitePlan::NeedsPipeNetwork(MO_TYPE(t)) || t == MO_WAREHOUSE)
            continue;
        if (!pPlayer->GetAvailability(MO_TYPE(t), GT_UNKNOWN, nullptr, false))
            continue;
        if (IsAvailableForType_UseVisionCheat(*pTile, SMapTypeAndPlayer{MO_TYPE(t), pPlayer}))
            return MO_TYPE(t);
    }
    return MO_UNKNOWN;
}

struct SPeonRun
{
    std::vector<std::pair<int, int>> aCrcs;
    MO_TYPE type = MO_UNKNOWN;
    int nCost = 0;
    int tYard = -1;
    int tBuilt = -1;
    int tBuildStart = -1;
    int ticksBuild = 0;
    int nPileBefore = 0;
    int nPileAfter = 0;
    int nCarried = 0;
    int nInYard = 0;
    int nGathered = 0; // what the player's statistics counted as gathered grunk
    bool bBuiltByMe = false;
};

class PeonScenarioTest : public CPeonGameFixture
{
protected:
    void SetUp() override {}

    SPeonRun RunGame()
    {
        SPeonRun run;
        StartGame(5151);
        CUnitEx* pThrall = MakeThrall(0, 0);
        CGrunkImpl* pPile = nullptr;
        STileIndex tiPlan = At(-2, 0);
        InLoop([&] {
            pPile = MakePile(6, 0, g_balance.nGrunkPileAmount);
            CPipe::CreateAt(tiPlan.GetGameTile(), pThrall);
            run.type = ChooseBuildingType(m_pMe, tiPlan.GetGameTile());
        });
        run.nPileBefore = pPile ? pPile->GetAmount() : 0;
        const SStructureBalance* pBalance = g_balance.FindStructure(run.type);
        run.nCost = pBalance ? pBalance->nGrunkCost : 0;
        run.ticksBuild = pBalance ? pBalance->ticksBuildTime : 0;
        if (run.type != MO_UNKNOWN && pThrall)
        {
            InLoop([&] { pThrall->OrderPlaceSitePlan(run.type, tiPlan, STileIndex(), 0, true); });
            int idYard = 0;
            for (int tick = 0; tick < c_cMaxTicks && run.tBuilt == -1; ++tick)
            {
                Run(1, [&] {
                    CMapObj* pYardObj = tiPlan.GetGameTile()->FindMapObjInList(MO_YARD, false);
                    CConstructionYard* pYard = pYardObj ? pYardObj->GetConstructionYard() : nullptr;
                    if (pYard && run.tYard == -1)
                    {
                        run.tYard = ITimeLine::Now();
                        idYard = pYard->GetId();
                    }
                    if (pYard)
                        run.nInYard = pYard->GetResourceStore().nGrunk;
                    if (pYard && run.tBuildStart == -1 && pThrall->GetPeonImpl()->IsBuilding() &&
                        !pYard->NeedsResources())
                        run.tBuildStart = ITimeLine::Now();
                    CMapObj* pBuilt = tiPlan.GetGameTile()->FindMapObjInList(run.type, false);
                    if (pBuilt && !pBuilt->IsDestroyed())
                    {
                        run.tBuilt = ITimeLine::Now();
                        run.bBuiltByMe = pBuilt->GetGamePlayer() == m_pMe;
                    }
                });
                SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
                run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
            }
            (void)idYard;
            run.nPileAfter = pPile && !pPile->IsDestroyed() ? pPile->GetAmount() : 0;
            run.nCarried = Carried(pThrall);
            run.nGathered = int(m_pMe->GetPlayerStats()->GetGathered(RES_GRUNK, false));
        }
        EndGame();
        return run;
    }
};

struct SWarehouseRun
{
    std::vector<std::pair<int, int>> aCrcs;
    MO_TYPE type = MO_UNKNOWN;
    bool bPowered = false;
    int nCost = 0;
    int tBuilt = -1;
    bool bBuiltByMe = false;
    int nPileLost = 0;
    int nStored = 0;
    int nInYard = 0;
    int nCarried = 0;
    int nBuilderMaxCarried = 0;
};

class PeonWarehouseScenarioTest : public CPeonGameFixture
{
protected:
    void SetUp() override {}

    SWarehouseRun RunGame()
    {
        SWarehouseRun run;
        StartGame(5151);
        g_balance.GetStructure(MO_DISPOSAL).moSiteNeeded = MO_UNKNOWN;
        CUnitEx* pBuilder = MakeThrall(0, 0);
        CUnitEx* pHarvester = MakeThrall(4, 0);
        LayPipes(-5, 1, 2);
        CBuilding* pPlant = MakeOnPipe(MO_POWER_PLANT, -6, 2);
        CBuilding* pDisposal = MakeOnPipe(MO_DISPOSAL, 2, 2);
        const STileIndex tiPlan = At(-2, 2);
        CGrunkImpl* pPile = nullptr;
        InLoop([&] {
            pPile = MakePile(6, -2, g_balance.nGrunkPileAmount);
            run.type = ChooseBuildingType(m_pMe, tiPlan.GetGameTile());
        });
        if (!pPlant || !pDisposal || !pPile || run.type == MO_UNKNOWN)
        {
            EndGame();
            return run;
        }
        CAssetNetwork* pNetwork = pDisposal->GetAssetNetwork();
        run.bPowered = pDisposal->IsPowered() && pNetwork;
        run.nCost = g_balance.GetStructure(run.type).nGrunkCost;
        const int nPileBefore = pPile->GetAmount();
        const int nStoredBefore = pNetwork ? pNetwork->GetResourceAmount(RES_GRUNK) : 0;
        InLoop([&] {
            pHarvester->OrderHarvest(pPile->GetTileIndex(), true);
            pBuilder->OrderPlaceSitePlan(run.type, tiPlan, STileIndex(), 0, true);
        });
        for (int tick = 0; tick < c_cMaxTicks && run.tBuilt == -1 && run.bPowered; ++tick)
        {
            Run(1, [&] {
                run.nBuilderMaxCarried = std::max(run.nBuilderMaxCarried, Carried(pBuilder));
                CMapObj* pYardObj = tiPlan.GetGameTile()->FindMapObjInList(MO_YARD, false);
                if (CConstructionYard* pYard = pYardObj ? pYardObj->GetConstructionYard() : nullptr)
                    run.nInYard = pYard->GetResourceStore().nGrunk;
                CMapObj* pBuilt = tiPlan.GetGameTile()->FindMapObjInList(run.type, false);
                if (pBuilt && !pBuilt->IsDestroyed())
                {
                    run.tBuilt = ITimeLine::Now();
                    run.bBuiltByMe = pBuilt->GetGamePlayer() == m_pMe;
                }
            });
            SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
            run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
        }
        run.nPileLost = nPileBefore - (pPile->IsDestroyed() ? 0 : pPile->GetAmount());
        run.nStored = (pNetwork ? pNetwork->GetResourceAmount(RES_GRUNK) : 0) - nStoredBefore;
        run.nCarried = Carried(pBuilder) + Carried(pHarvester);
        EndGame();
        return run;
    }
};

TEST_F(PeonWarehouseScenarioTest, AYardOnADisposalsNetworkIsPaidFromItsStoreAndBuiltAndTwoRunsAgree)
{
    const SWarehouseRun run = RunGame();
    ASSERT_NE(MO_UNKNOWN, run.type);
    ASSERT_TRUE(run.bPowered);
    ASSERT_NE(-1, run.tBuilt) << "the building stands";
    EXPECT_TRUE(run.bBuiltByMe);
    // The builder never carried any grunk: the network paid the yard.
    EXPECT_EQ(0, run.nBuilderMaxCarried);
    EXPECT_EQ(run.nCost, run.nInYard);
    EXPECT_EQ(run.nPileLost, run.nStored + run.nInYard + run.nCarried);

    const SWarehouseRun again = RunGame();
    EXPECT_EQ(run.tBuilt, again.tBuilt);
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

TEST_F(PeonScenarioTest, AThrallRealisesAPlanCarriesItsCostBuildsItAndTwoRunsAgree)
{
    const SPeonRun run = RunGame();
    ASSERT_NE(MO_UNKNOWN, run.type);
    ASSERT_NE(-1, run.tYard) << "the plan on the pipe became a yard";
    ASSERT_NE(-1, run.tBuilt) << "the building stands";
    EXPECT_TRUE(run.bBuiltByMe);
    // The building stands the tick its build time is over.
    ASSERT_NE(-1, run.tBuildStart);
    EXPECT_EQ(run.tBuildStart + run.ticksBuild, run.tBuilt);
    EXPECT_EQ(run.nCost, run.nInYard);
    EXPECT_EQ(run.nPileBefore - run.nPileAfter, run.nInYard + run.nCarried);
    // What the Thrall unloaded into the yard counts as gathered.
    EXPECT_EQ(run.nGathered, run.nInYard);

    const SPeonRun again = RunGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

// A warehouse that joins the team is told to the team's transporters: a Thrall carried by a
// Zeppelin forgets the dock it chose, and once put out beside the new disposal it takes that one.
// A Thrall on the map keeps its choice, and a warehouse of another team tells nobody here.
class PeonTransporterScenarioTest : public CPeonGameFixture
{
};

TEST_F(PeonTransporterScenarioTest, APassengerChoosesItsDockAnewWhenAWarehouseJoinsItsTeam)
{
    g_balance.GetStructure(MO_DISPOSAL).moSiteNeeded = MO_UNKNOWN;
    g_balance.GetStructure(MO_SALVAGE_YARD).moSiteNeeded = MO_UNKNOWN;
    m_pMe->SetAutoWork(false);
    LayPipes(-6, -4, 0);
    CBuilding* pPlant = MakeOnPipe(MO_POWER_PLANT, -7, 0);
    CBuilding* pOld = MakeOnPipe(MO_DISPOSAL, -3, 0);
    ASSERT_TRUE(pPlant && pOld && pOld->IsPowered());
    CUnitEx* pWalker = MakeThrall(0, 0);
    CUnitEx* pPassenger = MakeThrall(0, 2);
    ASSERT_TRUE(pWalker && pPassenger);
    for (CUnitEx* p : {pWalker, pPassenger})
    {
        CDock* pFound = nullptr;
        InLoop([&] { pFound = p->GetPeonImpl()->FindUnloadDock(RES_GRUNK, true); });
        ASSERT_EQ(pOld->CastToDock(), pFound);
    }
    CTransporterImpl* pTransporter = nullptr;
    InLoop([&] {
        CUnit* pZeppelin = m_pMe->CreateUnit(g_pdesignZeppelin, nullptr, At(5, 2));
        pTransporter = pZeppelin ? pZeppelin->GetOwnTransporter() : nullptr;
        if (pTransporter)
            pTransporter->LoadUnit(pPassenger, true);
    });
    ASSERT_TRUE(pTransporter);
    ASSERT_EQ(pTransporter, pPassenger->GetTransporterImpl());

    // Another team's warehouse is none of this team's business.
    InLoop([&] {
        CPipe::CreateAt(At(0, -6).GetGameTile(), nullptr);
        m_pTwo->CreateBuilding(SCreateParams(MO_SALVAGE_YARD, At(0, -6), m_pTwo));
    });
    EXPECT_EQ(pOld->CastToDock(), pPassenger->GetPeonImpl()->GetCachedDock());

    LayPipes(8, 10, 2);
    CBuilding* pNewPlant = MakeOnPipe(MO_POWER_PLANT, 11, 2);
    CBuilding* pNew = MakeOnPipe(MO_DISPOSAL, 7, 2);
    ASSERT_TRUE(pNewPlant && pNew && pNew->IsPowered());
    EXPECT_EQ(nullptr, pPassenger->GetPeonImpl()->GetCachedDock());
    EXPECT_EQ(pOld->CastToDock(), pWalker->GetPeonImpl()->GetCachedDock());

    // The Zeppelin, beside the new disposal, puts the Thrall out there.
    InLoop([&] { pTransporter->UnloadUnit(pPassenger); });
    ASSERT_TRUE(pPassenger->GetTileIndex().IsOnMap());
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pPassenger->GetPeonImpl()->FindUnloadDock(RES_GRUNK, false); });
    EXPECT_EQ(pNew->CastToDock(), pFound);
    InLoop([&] { pFound = pWalker->GetPeonImpl()->FindUnloadDock(RES_GRUNK, false); });
    EXPECT_EQ(pOld->CastToDock(), pFound);
}

} // namespace
} // namespace PeonTest

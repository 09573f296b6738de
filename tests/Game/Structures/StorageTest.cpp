// The storage buildings: what a warehouse takes and leaves as it joins and leaves the map and
// moves between networks; the grunk warehouses' docks (deposit routing, power, waking peons); the
// recycler's heartbeat; the refinery's production; the salvage yard's record and orders.
#include "FactoryTestSupport.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Disposal.h"
#include "Game/Structures/Recycler.h"
#include "Game/Structures/Refinery.h"
#include "Game/Structures/SalvageYard.h"
#include "Game/Structures/ServiceBuilding.h"
#include "Game/Structures/Warehouse.h"
#include "GameBase/Balance.h"
#include "GameBase/OrderType.h"
#include "GameTestSupport.h"
#include "PeonDouble.h"
#include "base/Stream.h"

#include <cstring>
#include <vector>

using namespace Game;
using namespace StructureTest;

namespace
{

constexpr int c_nCapacity = CWarehouse::c_nStorageCapacity;

// A task that counts its begins: a restart of the unit's current task shows as a second begin.
class CCountingTask final : public ITask
{
public:
    explicit CCountingTask(int* pcBegins) : ITask(TK_DELAY), m_pcBegins(pcBegins) {}
    int OnBegin() override
    {
        ++*m_pcBegins;
        return 100000;
    }
    void SaveTask(Base::CDualOutBuffer&) override {}

private:
    int* m_pcBegins;
};

class StorageTest : public FactoryTest::CFactoryFixture
{
protected:
    void SetUp() override
    {
        CFactoryFixture::SetUp();
        CPipeNetwork::InstallEventHandlers();
        // Short periods keep the production tests quick.
        g_balance.nRefineryRate = 20;
        g_balance.nCapturedHutRate = 30;
        // The site a disposal binds would keep the piles of its spill away from its tile.
        g_balance.GetStructure(MO_DISPOSAL).moSiteNeeded = MO_UNKNOWN;
        m_pMate = m_pTeam1->CreatePlayer(RT_MUTANT, Base::CString(u"Mate"), false, 3);
    }

    static void LayRow(int x0, int x1, int y)
    {
        for (int x = x0; x <= x1; ++x)
            CPipe::CreateAt(Tile(x, y), nullptr);
    }

    CBuilding* Place(MO_TYPE type, int x, int y, CPlayer* pPlayer = nullptr)
    {
        return Make(type, x, y, pPlayer ? pPlayer : m_pPlayer1);
    }

    CPeonUnitDouble* MakePeon(int x, int y, CPlayer* pPlayer = nullptr)
    {
        return CPeonUnitDouble::Make(m_design.p, Ti(x, y), pPlayer ? pPlayer : m_pPlayer1);
    }

    static SResources Held(const CAssetNetwork* pNetwork)
    {
        const CResourceStore& store = pNetwork->GetStore();
        return SResources(store.nGrunk, store.nGas, store.nPeople);
    }

    // The primary resource in the piles on the map (a tile may also hold what a team last saw).
    static int PilesOnMap()
    {
        int n = 0;
        for (int y = 0; y < g_nMapTileHeight; ++y)
            for (int x = 0; x < g_nMapTileWidth; ++x)
            {
                Base::TLinkedList<CMapObj>::Itr it(Tile(x, y)->GetObjs());
                for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                    if (IGameGrunk* pGrunk = pObj->IsLastSeenObj() ? nullptr : GetGrunk(pObj))
                        n += pGrunk->GetAmount();
            }
        return n;
    }

    static int CostOf(MO_TYPE type) { return g_balance.GetStructure(type).nGrunkCost; }

    GameTest::STestDesign m_design;
    CPlayer* m_pMate = nullptr;
};

// ---- warehouse ----

TEST_F(StorageTest, EachWarehouseAddsItsCapacityAndCachesItsPipeNetwork)
{
    LayRow(4, 12, 8);
    CBuilding* pA = Place(MO_DISPOSAL, 5, 8);
    CBuilding* pB = Place(MO_SALVAGE_YARD, 9, 8);
    ASSERT_TRUE(pA && pB);
    CAssetNetwork* pNetwork = pA->GetAssetNetwork();
    ASSERT_EQ(pNetwork, pB->GetAssetNetwork());
    EXPECT_EQ(pNetwork->GetCapacity(), 2 * c_nCapacity);
    EXPECT_EQ(pA->CastToWarehouse()->GetPipeNetwork(), pNetwork->GetPipeNetwork());
    EXPECT_EQ(pNetwork->GetWarehouses().Count(), 2);
    // Capacity in units of the primary resource: space over the space one unit takes.
    EXPECT_EQ(pNetwork->GetStore().GetCapacityForResource(RES_GRUNK),
              2 * c_nCapacity / CResourceStore::SpacePerUnit(RES_GRUNK));
}

TEST_F(StorageTest, WhatAWarehouseLeavingTheMapTakesAndLeaves)
{
    struct SCase
    {
        const char* pszName;
        bool bOther;         // a second warehouse stays in the network
        float fLostFraction; // of the balance hit points, before it goes
        int nGrunk;
        int nPilesExpected; // beyond the building's cost
        SResources leftExpected;
    };
    const SCase aCases[] = {
        // The only warehouse takes everything, however far it was taken apart, and drops the
        // primary resource whole, more than one drop's worth included.
        {"only, taken apart", false, 0.9f, 2500, 2500, SResources(0, 0, 0)},
        {"only, destroyed", false, 0.0f, 300, 300, SResources(0, 0, 0)},
        // At exactly 80% lost, with another warehouse, it takes nothing.
        {"mostly taken apart", true, 0.8f, 300, 0, SResources(300, 50, 20)},
        // Destroyed by damage with another warehouse: its half (rounded up) goes down as piles,
        // its gas and people share is lost.
        {"destroyed beside another", true, 0.0f, 301, 151, SResources(150, 25, 10)},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        LayRow(2, 28, 8);
        CBuilding* pGoing = Place(MO_DISPOSAL, 10, 8);
        CBuilding* pStaying = c.bOther ? Place(MO_DISPOSAL, 20, 8) : nullptr;
        ASSERT_TRUE(pGoing);
        CAssetNetwork* pNetwork = pGoing->GetAssetNetwork();
        pNetwork->AddResources(SResources(c.nGrunk, 50, 20));
        ASSERT_EQ(Held(pNetwork), SResources(c.nGrunk, 50, 20));
        if (c.fLostFraction > 0.0f)
            pGoing->ReduceMaxHitPoints(c.fLostFraction * g_balance.GetStructure(MO_DISPOSAL).fHitPoints);
        if (!pGoing->IsDestroyed())
            pGoing->Destroy();
        EXPECT_EQ(PilesOnMap(), CostOf(MO_DISPOSAL) + c.nPilesExpected);
        if (pStaying)
        {
            EXPECT_EQ(Held(pNetwork), c.leftExpected);
            EXPECT_EQ(pNetwork->GetCapacity(), c_nCapacity);
        }
        DestroyAllMapObjs();
    }
}

TEST_F(StorageTest, JoiningNetworksKeepsEveryTotal)
{
    LayRow(2, 9, 8);
    LayRow(11, 20, 8);
    CBuilding* pA = Place(MO_DISPOSAL, 4, 8);
    CBuilding* pB = Place(MO_DISPOSAL, 15, 8);
    CBuilding* pC = Place(MO_SALVAGE_YARD, 18, 8);
    ASSERT_TRUE(pA && pB && pC);
    ASSERT_NE(pA->GetAssetNetwork(), pB->GetAssetNetwork());
    pA->GetAssetNetwork()->AddResources(SResources(333, 17, 5));
    pB->GetAssetNetwork()->AddResources(SResources(1001, 40, 9));

    CPipe::CreateAt(Tile(10, 8), nullptr);
    CAssetNetwork* pJoined = pA->GetAssetNetwork();
    ASSERT_EQ(pJoined, pB->GetAssetNetwork());
    ASSERT_EQ(pJoined, pC->GetAssetNetwork());
    EXPECT_EQ(Held(pJoined), SResources(1334, 57, 14));
    EXPECT_EQ(pJoined->GetCapacity(), 3 * c_nCapacity);
    EXPECT_EQ(pJoined->GetWarehouses().Count(), 3);
}

TEST_F(StorageTest, AMoveCarriesTheShareOfTheOldStoreRoundedUp)
{
    LayRow(2, 9, 8);
    LayRow(11, 20, 8);
    CBuilding* pMoving = Place(MO_DISPOSAL, 4, 8);
    CBuilding* pStaying = Place(MO_DISPOSAL, 7, 8);
    CBuilding* pThere = Place(MO_DISPOSAL, 15, 8);
    ASSERT_TRUE(pMoving && pStaying && pThere);
    CAssetNetwork* pOld = pMoving->GetAssetNetwork();
    CAssetNetwork* pNew = pThere->GetAssetNetwork();
    pOld->AddResources(SResources(101, 3, 1));

    pMoving->BeginTransfer();
    pMoving->SetAssetNetwork(pNew);
    pMoving->EndTransfer();
    EXPECT_EQ(Held(pNew), SResources(51, 2, 1));
    EXPECT_EQ(Held(pOld), SResources(50, 1, 0));
    EXPECT_EQ(pOld->GetCapacity(), c_nCapacity);
    EXPECT_EQ(pNew->GetCapacity(), 2 * c_nCapacity);
    EXPECT_EQ(pMoving->CastToWarehouse()->GetPipeNetwork(), pNew->GetPipeNetwork());
}

TEST_F(StorageTest, AWarehouseAddedToAFullStoreRestartsThePeonsWaitingAtItsDocks)
{
    LayRow(2, 20, 8);
    CBuilding* pDisposal = Place(MO_DISPOSAL, 4, 8);
    ASSERT_TRUE(pDisposal);
    CAssetNetwork* pNetwork = pDisposal->GetAssetNetwork();
    pNetwork->GetStore().AddGrunk(c_nCapacity);
    ASSERT_TRUE(pNetwork->GetStore().IsFullForPeople());
    CPeonUnitDouble* pPeon = MakePeon(6, 10);
    int cBegins = 0;
    pPeon->GetWorker().Execute(new CCountingTask(&cBegins), false);
    ASSERT_EQ(cBegins, 1);
    pDisposal->CastToDock()->AddToLine(&pPeon->Peon(), 40);

    // A refinery stores too, and calls nobody itself.
    Place(MO_REFINERY, 12, 8);
    EXPECT_EQ(cBegins, 2);
    // With room in the store another warehouse restarts nobody.
    Place(MO_REFINERY, 16, 8);
    EXPECT_EQ(cBegins, 2);
}

// ---- docks ----

TEST_F(StorageTest, DepositsGoToTheNetworkOfThePeonsOwnerOnThesePipesElseTheOwners)
{
    LayRow(2, 20, 8);
    CBuilding* pDisposal = Place(MO_DISPOSAL, 4, 8);
    ASSERT_TRUE(pDisposal);
    CDock* pDock = pDisposal->CastToDock();
    CAssetNetwork* pMine = pDisposal->GetAssetNetwork();
    CPeonUnitDouble* pMatePeon = MakePeon(6, 10, m_pMate);

    // The mate has no network here: its delivery is the owner's.
    int n = 30;
    EXPECT_TRUE(pDock->Deposit(RES_GRUNK, n, &pMatePeon->Peon()));
    EXPECT_EQ(n, 30);
    EXPECT_EQ(pMine->GetResourceAmount(RES_GRUNK), 30);

    // Once the mate has a network on these pipes, its delivery goes there.
    CBuilding* pMateStore = Place(MO_DISPOSAL, 14, 8, m_pMate);
    ASSERT_TRUE(pMateStore);
    CAssetNetwork* pTheirs = pMateStore->GetAssetNetwork();
    ASSERT_NE(pTheirs, pMine);
    n = 20;
    EXPECT_TRUE(pDock->Deposit(RES_GRUNK, n, &pMatePeon->Peon()));
    EXPECT_EQ(pTheirs->GetResourceAmount(RES_GRUNK), 20);
    EXPECT_EQ(pMine->GetResourceAmount(RES_GRUNK), 30);
    EXPECT_EQ(pDock->GetAvailable(RES_GRUNK, m_pMate), pTheirs->GetStore().GetSpaceLeftForGrunk());
    EXPECT_EQ(pDock->GetAvailable(RES_GRUNK, m_pPlayer2), 0);

    // A store with less room than the load takes what fits and answers that none is left.
    const int nRoom = pMine->GetStore().GetSpaceLeftForGrunk();
    pMine->GetStore().AddGrunk(nRoom - 5);
    CPeonUnitDouble* pMyPeon = MakePeon(5, 10);
    n = 40;
    EXPECT_FALSE(pDock->Deposit(RES_GRUNK, n, &pMyPeon->Peon()));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(pDock->GetAvailable(RES_GRUNK, m_pPlayer1), 0);
}

TEST_F(StorageTest, TheGrunkDocksAreThePlayersWhileTheyStand)
{
    LayRow(2, 20, 8);
    CBuilding* pDisposal = Place(MO_DISPOSAL, 4, 8);
    CBuilding* pYard = Place(MO_SALVAGE_YARD, 10, 8);
    CBuilding* pRefinery = Place(MO_REFINERY, 16, 8);
    ASSERT_TRUE(pDisposal && pYard && pRefinery);
    const Base::TList<CDock>& aDocks = m_pPlayer1->GetDocksForResource(RES_GRUNK);
    ASSERT_EQ(aDocks.Count(), 2);
    EXPECT_EQ(aDocks[0], pDisposal->CastToDock());
    EXPECT_EQ(aDocks[1], pYard->CastToDock());
    EXPECT_EQ(pRefinery->CastToDock(), nullptr);
    EXPECT_NE(pRefinery->CastToWarehouse(), nullptr);
    EXPECT_TRUE(pYard->CastToWarehouse()->IsDockFor(SDockRequest{m_pTeam1, RES_GRUNK}));
    EXPECT_FALSE(pYard->CastToWarehouse()->IsDockFor(SDockRequest{m_pTeam2, RES_GRUNK}));
    EXPECT_FALSE(pYard->CastToWarehouse()->IsDockFor(SDockRequest{m_pTeam1, RES_PEOPLE}));
    EXPECT_FALSE(pRefinery->CastToWarehouse()->IsDockFor(SDockRequest{m_pTeam1, RES_GRUNK}));
    pDisposal->Destroy();
    ASSERT_EQ(aDocks.Count(), 1);
    EXPECT_EQ(aDocks[0], pYard->CastToDock());
}

TEST_F(StorageTest, PowerClosesAndOpensTheStationsAndWakesPeonsOnlyAtDisposalsAndSalvageYards)
{
    struct SCase
    {
        MO_TYPE type;
        bool bWakes;
    };
    for (const SCase& c : {SCase{MO_DISPOSAL, true}, SCase{MO_SALVAGE_YARD, true}, SCase{MO_RECYCLER, false},
                           SCase{MO_HUMAN_TECH_CENTER, false}})
    {
        SCOPED_TRACE(int(c.type));
        CBuilding* pBuilding = Place(c.type, 10, 10);
        ASSERT_TRUE(pBuilding);
        CDock* pDock = pBuilding->CastToDock();
        ASSERT_TRUE(pDock);
        EXPECT_EQ(pDock->GetStationCount(), CDock::GetStationCountForType(c.type));
        CPeonUnitDouble* pDocked = MakePeon(12, 12);
        CPeonUnitDouble* pNear = MakePeon(14, 12);
        int cBegins = 0;
        pNear->GetWorker().Execute(new CCountingTask(&cBegins), false);
        pDock->AddToLine(&pDocked->Peon(), 40);
        pDock->StartTransferring(&pDocked->Peon());

        // Power lost with a peon docked: the line empties.
        pBuilding->OnEMPBeginsToInfluenceMe(600);
        EXPECT_EQ(pDock->GetStationCount(), 0);
        EXPECT_EQ(pDocked->Peon().Count("dock removed"), 1);
        EXPECT_EQ(pDock->GetDockedCount() + pDock->GetWaitingCount(), 0);

        Step(602);
        EXPECT_EQ(pDock->GetStationCount(), CDock::GetStationCountForType(c.type));
        EXPECT_EQ(cBegins, c.bWakes ? 2 : 1);
        DestroyAllMapObjs();
    }
}

// A freed station calls the nearest twenty of the team's peons, whichever of the team's players
// owns them, measured from the tile after the dock's; of two as near, the one in the lower column.
TEST_F(StorageTest, AWakeCallsTheTeamsNearestTwentyPeonsTiesInColumnOrder)
{
    CBuilding* pDisposal = Place(MO_DISPOSAL, 10, 10);
    ASSERT_TRUE(pDisposal);
    struct SCalled
    {
        int x, y;
        CPlayer* pPlayer;
        bool bWoken;
        int cBegins = 0;
    };
    std::vector<SCalled> aPeons;
    // The tied pair 49 tiles squared away, the one in the higher column made first.
    aPeons.push_back({18, 10, m_pPlayer1, false});
    for (int x = 5; x <= 17; ++x)
        aPeons.push_back({x, 13, x == 11 ? m_pMate : m_pPlayer1, true});
    for (int x = 8; x <= 13; ++x)
        aPeons.push_back({x, 14, m_pPlayer1, true});
    aPeons.push_back({4, 10, m_pPlayer1, true});
    aPeons.push_back({11, 12, m_pPlayer2, false}); // the nearest of all, of the other team
    for (SCalled& called : aPeons)
    {
        CPeonUnitDouble* pPeon = MakePeon(called.x, called.y, called.pPlayer);
        pPeon->GetWorker().Execute(new CCountingTask(&called.cBegins), false);
    }

    pDisposal->OnEMPBeginsToInfluenceMe(600);
    Step(602);
    for (const SCalled& called : aPeons)
        EXPECT_EQ(called.cBegins, called.bWoken ? 2 : 1) << called.x << ", " << called.y;
}

TEST_F(StorageTest, ADestroyedDocksLineRefusesLatePeons)
{
    for (MO_TYPE type : {MO_DISPOSAL, MO_RECYCLER, MO_SALVAGE_YARD})
    {
        SCOPED_TRACE(int(type));
        CBuilding* pBuilding = Place(type, 10, 10);
        ASSERT_TRUE(pBuilding);
        CDock* pDock = pBuilding->CastToDock();
        CPeonUnitDouble* pPeon = MakePeon(12, 12);
        pDock->AddToLine(&pPeon->Peon(), 40);
        pBuilding->Destroy();
        EXPECT_TRUE(pDock->IsLineClosed());
        EXPECT_EQ(pPeon->Peon().Count("dock removed"), 1);
        EXPECT_FALSE(pDock->RemoveFromLine(&pPeon->Peon()));
        DestroyAllMapObjs();
    }
}

// ---- recycler ----

TEST_F(StorageTest, AnIdleRecyclerBeatsEvery400TicksOnlyInANetwork)
{
    CBuilding* pRecycler = Place(MO_RECYCLER, 10, 10);
    ASSERT_TRUE(pRecycler);
    const CWorker& worker = pRecycler->CastToResearchBuilding()->GetWorker();
    auto* pDelay = dynamic_cast<const CDelayTask*>(worker.GetCurrentTask());
    ASSERT_NE(pDelay, nullptr);
    EXPECT_EQ(pDelay->GetDelay(), CRecyclerImpl::c_ticksIdleHeartbeat);
    Step(400);
    pDelay = dynamic_cast<const CDelayTask*>(worker.GetCurrentTask());
    ASSERT_NE(pDelay, nullptr) << "the next beat";

    // Outside a network the next idle step starts nothing.
    pRecycler->GetAssetNetwork()->SetBuildingPowered(pRecycler, false);
    ASSERT_FALSE(pRecycler->IsInAssetNetwork());
    Step(401);
    EXPECT_EQ(worker.GetCurrentTask(), nullptr);
}

// ---- refinery ----

TEST_F(StorageTest, RefineriesAndCapturedHutsProduceOnScheduleIntoTheRoomLeft)
{
    struct SCase
    {
        MO_TYPE type;
        RES_TYPE res;
        int nPerStep;
        int period;
        const char16_t* pszLabel;
    };
    const SCase aCases[] = {
        {MO_REFINERY, RES_GAS, g_balance.nRefineAmount, g_balance.nRefineryRate, u"Gas:"},
        {MO_GAS_PUMP, RES_GAS, g_balance.nRefineAmount, g_balance.nRefineryRate, u"Gas:"},
        {MO_CAPTURED_HUT, RES_PEOPLE, 1, g_balance.nCapturedHutRate, u"People:"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(int(c.type));
        ASSERT_GT(c.period, 0);
        CBuilding* pBuilding = Place(c.type, 10, 10);
        auto* pRefinery = dynamic_cast<CRefineryImpl*>(pBuilding);
        ASSERT_NE(pRefinery, nullptr);
        EXPECT_TRUE(pRefinery->IsWorkQueued());
        CAssetNetwork* pNetwork = pRefinery->GetAssetNetwork();
        // The first step comes one period after the tick of creation.
        Step(c.period);
        EXPECT_EQ(pNetwork->GetResourceAmount(c.res), 0);
        Step(1);
        EXPECT_EQ(pNetwork->GetResourceAmount(c.res), c.nPerStep);
        Step(2 * c.period);
        EXPECT_EQ(pNetwork->GetResourceAmount(c.res), 3 * c.nPerStep);

        Base::TStack<CUnit::SStatusLine> aLines;
        pRefinery->GetMouseOverInfo(aLines);
        ASSERT_EQ(aLines.Count(), 1);
        EXPECT_EQ(std::u16string(aLines[0].strLabel.c_str()), c.pszLabel);
        EXPECT_EQ(std::u16string(aLines[0].strValue.c_str()),
                  std::u16string(Base::CString(16, u"%d", 3 * c.nPerStep).c_str()));
        // The progress starts again at each step.
        EXPECT_LT(aLines[0].fProgress, 2.0f / float(c.period));

        // Room for less than a step: what fits. A full store: nothing, yet the step is recorded.
        // (Filled with what it makes, so that nothing is spilt when the building goes.)
        CResourceStore& store = pNetwork->GetStore();
        store.Add(c.res, store.GetSpaceLeftForResource(c.res) - 1);
        ASSERT_EQ(store.GetSpaceLeftForResource(c.res), 1);
        const int nFull = store.GetAmount(c.res) + 1;
        Step(c.period);
        EXPECT_EQ(pNetwork->GetResourceAmount(c.res), nFull);
        const int tickBefore = ITimeLine::s_ticksNow;
        Step(c.period);
        EXPECT_EQ(pNetwork->GetResourceAmount(c.res), nFull);
        EXPECT_GE(pRefinery->GetLastProductionTick(), tickBefore);
        DestroyAllMapObjs();
    }
}

TEST_F(StorageTest, ARefineryOutsideANetworkMakesNothingButKeepsItsSchedule)
{
    CBuilding* pBuilding = Place(MO_REFINERY, 10, 10);
    auto* pRefinery = dynamic_cast<CRefineryImpl*>(pBuilding);
    ASSERT_NE(pRefinery, nullptr);
    CAssetNetwork* pNetwork = pRefinery->GetAssetNetwork();
    pNetwork->SetBuildingPowered(pRefinery, false);
    ASSERT_FALSE(pRefinery->IsWorkQueued());
    Step(3 * g_balance.nRefineryRate + 1);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS), 0);
    Base::TStack<CUnit::SStatusLine> aLines;
    pRefinery->GetMouseOverInfo(aLines);
    EXPECT_EQ(aLines.Count(), 0);
    pNetwork->SetBuildingPowered(pRefinery, true);
    Step(g_balance.nRefineryRate);
    EXPECT_EQ(pNetwork->GetResourceAmount(RES_GAS), g_balance.nRefineAmount);
}

TEST_F(StorageTest, ACapturedHutStandsAThirdOfATileRightAndUp)
{
    CBuilding* pHut = Place(MO_CAPTURED_HUT, 10, 10);
    CBuilding* pRefinery = Place(MO_REFINERY, 14, 10);
    ASSERT_TRUE(pHut && pRefinery);
    const SPos centre = Ti(10, 10).ToPos();
    EXPECT_FLOAT_EQ(pHut->CalcPos().x, centre.x + 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(pHut->CalcPos().y, centre.y - 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(pRefinery->CalcPos().x, Ti(14, 10).ToPos().x);
}

// ---- salvage yard ----

TEST_F(StorageTest, TheSalvageYardsFacingRoundTripsBitForBitAndAShortRecordReadsZero)
{
    CBuilding* pYard = Place(MO_SALVAGE_YARD, 10, 10);
    ASSERT_TRUE(pYard);
    const float fFacing = pYard->GetFacing();
    EXPECT_GE(fFacing, 0.0f);
    EXPECT_LT(fFacing, 6.2831854f);
    Base::CDualOutBuffer out;
    pYard->Save(out);
    Base::CDualInBuffer in(out);
    float fRaw = 0.0f;
    ASSERT_TRUE(in.GetBytes(&fRaw, 4));
    EXPECT_EQ(std::memcmp(&fRaw, &fFacing, 4), 0);

    // A yard made from the record takes the facing back.
    Base::CDualInBuffer again(out);
    SCreateParams params(MO_SALVAGE_YARD, Ti(20, 20), m_pPlayer1);
    params.pLoadParams = &again;
    CBuilding* pLoaded = m_pPlayer1->CreateBuilding(params);
    ASSERT_TRUE(pLoaded);
    const float fLoaded = pLoaded->GetFacing();
    EXPECT_EQ(std::memcmp(&fLoaded, &fFacing, 4), 0);

    // Fewer than four bytes: facing 0.0.
    Base::CDualOutBuffer cut;
    cut.PutUChar(7);
    Base::CDualInBuffer inCut(cut);
    SCreateParams paramsCut(MO_SALVAGE_YARD, Ti(5, 20), m_pPlayer1);
    paramsCut.pLoadParams = &inCut;
    CBuilding* pCut = m_pPlayer1->CreateBuilding(paramsCut);
    ASSERT_TRUE(pCut);
    EXPECT_EQ(pCut->GetFacing(), 0.0f);
}

TEST_F(StorageTest, TheSalvageYardTakesServiceFirstAndDocksFromFurtherAway)
{
    CBuilding* pYard = Place(MO_SALVAGE_YARD, 10, 10);
    ASSERT_TRUE(pYard);
    Base::TStack<COrderType> aTypes;
    pYard->GetOrdersSupported(aTypes);
    ASSERT_GE(aTypes.Count(), 1);
    EXPECT_EQ(int(aTypes[0]), int(COrderType::OT_SERVICE_UNIT));
    CBuilding* pOther = Place(MO_DISPOSAL, 14, 14);
    EXPECT_TRUE(IsServiceTargetValid(nullptr));
    EXPECT_TRUE(IsServiceTargetValid(pOther));
    EXPECT_FLOAT_EQ(pYard->CastToDock()->GetDockingDistance(), 2.9f);
    EXPECT_FLOAT_EQ(pOther->CastToDock()->GetDockingDistance(), 1.5f);
    EXPECT_TRUE(pYard->IsIdle());
}

} // namespace

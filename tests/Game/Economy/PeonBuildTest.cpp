// The peon's building tasks in a real game: a plan that costs nothing is realised as soon as the
// peon stands within 1.5 of it (and waits while a yard stands on its tile), a Dump Truck fetches the
// grunk of road plans only with Steep Roads, and a repair pays its fractional cost per step through the carry.
#include "PeonTestSupport.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonBuildTasks.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Movement/Orders.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Hut.h"
#include "Game/Economy/Pipe.h"
#include "Game/Structures/SitePlan.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"
#include "GameTestSupport.h"

using namespace Game;

namespace PeonTest
{
namespace
{

class PeonBuildTest : public CPeonGameFixture
{
protected:
    void SetUp() override
    {
        CPeonGameFixture::SetUp();
        m_pWall = g_balance.FindStructure(MO_WALL);
        m_nWallCost = m_pWall ? m_pWall->nGrunkCost : 0;
        m_fRepairCost = g_balance.fRepairStructureCost;
    }
    // The balance comes back once the game has gone: a plan or yard still standing gives back
    // the cost it was made with.
    void TearDown() override
    {
        CPeonGameFixture::TearDown();
        if (m_pWall)
            m_pWall->nGrunkCost = m_nWallCost;
        g_balance.fRepairStructureCost = m_fRepairCost;
    }

    CConstructionYard* YardAt(STileIndex ti) const
    {
        CMapObj* p = ti.GetGameTile()->FindMapObjInList(MO_YARD, false);
        return p && !p->IsDestroyed() ? p->GetConstructionYard() : nullptr;
    }

    SStructureBalance* m_pWall = nullptr;
    int m_nWallCost = 0;
    float m_fRepairCost = 0.0f;
};

TEST_F(PeonBuildTest, APlanOfNoCostBecomesAYardOnceThePeonIsWithinReach)
{
    ASSERT_TRUE(m_pWall);
    m_pWall->nGrunkCost = 0;
    CUnitEx* pThrall = MakeThrall(0, 0);
    const STileIndex tiPlan = At(4, 0);
    CSitePlan* pPlan = nullptr;
    InLoop([&] {
        pPlan = m_pMe->CreateSitePlan(MO_WALL, false, tiPlan, false, nullptr);
        ASSERT_TRUE(pPlan);
        pThrall->OrderBuildSitePlan(pPlan, true);
    });
    float fDistance = -1.0f;
    const int tYard = RunUntil(2000, [&] {
        fDistance = pThrall->GetPos().Dist(tiPlan.ToPos());
        return YardAt(tiPlan) != nullptr;
    });
    ASSERT_NE(-1, tYard);
    EXPECT_LE(fDistance, 1.5f);
}

TEST_F(PeonBuildTest, ADumpTruckFetchesTheGrunkOfARoadPlanOnlyOnceSteepRoadsReachedItsPeon)
{
    ASSERT_GT(g_balance.GetStructure(MO_ROAD).nGrunkCost, 0);
    CUnitEx* pTruck = nullptr;
    InLoop([&] {
        CUnit* p = m_pTwo->CreateUnit(g_pdesignDumpTruck, nullptr, At(0, 0));
        pTruck = p ? p->CastToCustomUnit() : nullptr;
        MakePile(5, 0, 500);
    });
    ASSERT_TRUE(pTruck && pTruck->GetPeonImpl());
    m_pTwo->SetAutoWork(false);
    CSitePlan* pPlan = nullptr;
    InLoop([&] { pPlan = m_pTwo->CreateSitePlan(MO_ROAD, false, At(-3, 0), false, nullptr); });
    ASSERT_TRUE(pPlan);
    // Without the tech the empty truck gives the plan up at once: it harvests nothing for it.
    InLoop([&] { pTruck->OrderBuildSitePlan(pPlan, true); });
    Run(1500);
    EXPECT_EQ(nullptr, YardAt(At(-3, 0)));
    EXPECT_EQ(0, Carried(pTruck));
    // The tech as research gives it: the unit takes it and hands it to its peon.
    ASSERT_TRUE(pTruck->IsTechRelevant(GT_STEEP_ROADS));
    InLoop([&] {
        STechChange change;
        change.tech = GT_STEEP_ROADS;
        change.fNewLevel = 1.0f;
        pTruck->OnTechApplied(change);
    });
    InLoop([&] { pTruck->OrderBuildSitePlan(pPlan, true); });
    EXPECT_NE(-1, RunUntil(6000, [&] { return YardAt(At(-3, 0)) != nullptr; }));
}

TEST_F(PeonBuildTest, APlanWhoseTileHoldsAYardWaits200Ticks)
{
    ASSERT_TRUE(m_pWall);
    m_pWall->nGrunkCost = 0;
    CUnitEx* pThrall = MakeThrall(0, 0);
    const STileIndex tiPlan = At(1, 0);
    int tStart = -1;
    InLoop([&] {
        CSitePlan* pPlan = m_pMe->CreateSitePlan(MO_WALL, false, tiPlan, false, nullptr);
        ASSERT_TRUE(pPlan);
        ASSERT_TRUE(m_pMe->CreateConstructionYard(tiPlan, MO_WALL, nullptr, nullptr));
        pThrall->OrderBuildSitePlan(pPlan, true);
        tStart = ITimeLine::Now();
    });
    ITask* pTask = pThrall->GetWorker().GetCurrentTask();
    ASSERT_TRUE(pTask && pTask->GetKind() == TK_BUILD_YARD);
    Run(199);
    EXPECT_EQ(pTask, pThrall->GetWorker().GetCurrentTask());
    const int tAfter = RunUntil(5, [&] { return pThrall->GetWorker().GetCurrentTask() != pTask; });
    // A run of one tick processes the tick it starts on.
    EXPECT_EQ(tStart + 200, tAfter - 1);
}

// The yard keeps its builder by address: a builder killed mid-build lets the yard go of it, so the
// yard never reaches the freed peon (the sanitised build stays silent).
TEST_F(PeonBuildTest, ABuilderKilledMidBuildLeavesItsYardWithoutABuilder)
{
    GameTest::CAssertRecorder asserts;
    CUnitEx* pThrall = MakeThrall(0, 0);
    const STileIndex tiYard = At(1, 0);
    const int idThrall = pThrall->GetId();
    int idYard = 0;
    InLoop([&] {
        CPipe* pPipe = CPipe::CreateAt(tiYard.GetGameTile(), pThrall);
        CConstructionYard* pYard = m_pMe->CreateConstructionYard(tiYard, MO_TRACTION_PLANT, pPipe, nullptr);
        ASSERT_TRUE(pYard);
        pYard->GetResourceStore().AddResources(
            SResources(pYard->GetResourcesStillNeeded(RES_GRUNK), 0, pYard->GetResourcesStillNeeded(RES_PEOPLE)));
        pYard->RestoreResources(SResources());
        pThrall->OrderBuildYard(pYard, true);
        idYard = pYard->GetId();
    });
    ASSERT_NE(-1, RunUntil(300, [&] { return pThrall->GetPeonImpl()->IsBuilding(); }));
    Run(20);
    ASSERT_TRUE(YardAt(tiYard));
    ASSERT_EQ(static_cast<IPeon*>(pThrall->GetPeonImpl()), YardAt(tiYard)->GetBuilder());
    InLoop([&] { pThrall->CastToAttackee()->Kill(); });
    Run(300);
    EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(idThrall));
    if (CConstructionYard* pYard = YardAt(tiYard))
    {
        EXPECT_EQ(idYard, pYard->GetId());
        EXPECT_EQ(nullptr, pYard->GetBuilder());
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

TEST_F(PeonBuildTest, ARepairOfFourTenthsAStepPaysOneNothingOneNothingNothing)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CBuilding* pBuilding = nullptr;
    InLoop([&] {
        pBuilding = m_pMe->CreateBuilding(SCreateParams(MO_TRACTION_PLANT, At(1, 0), m_pMe));
        ASSERT_TRUE(pBuilding);
        pBuilding->SubtractHitPoints(pBuilding->GetMaxHitPoints() / 2.0f);
        // One step heals the Thrall's rate; this makes that fraction of the cost 0.4 grunk.
        const float fFraction = g_balance.fThrallRepairRate / pBuilding->GetMaxHitPoints();
        g_balance.fRepairStructureCost = 0.4f / (float(pBuilding->GetBalance()->nGrunkCost) * fFraction);
        pThrall->GetPeonImpl()->GetResourceStore()->AddGrunk(10);
        pThrall->GetPeonImpl()->RepairStructure(pBuilding);
    });
    ASSERT_TRUE(pThrall->GetWorker().GetCurrentTask());
    // The Thrall stands by the building: a step every 100 ticks from now (a run processes the
    // ticks it starts on).
    std::vector<int> aPaid;
    int nBefore = Carried(pThrall);
    Run(1);
    for (int i = 0; i < 5; ++i)
    {
        Run(100);
        aPaid.push_back(nBefore - Carried(pThrall));
        nBefore = Carried(pThrall);
    }
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0}), aPaid);
}

class PeonHutTest : public PeonBuildTest
{
protected:
    void SetUp() override
    {
        PeonBuildTest::SetUp();
        m_pTower = g_balance.FindStructure(MO_TYPE(CConvertHutTask::c_typeFlameTower));
        ASSERT_TRUE(m_pTower);
        m_ticksTower = m_pTower->ticksBuildTime;
        m_nPowerTower = m_pTower->m_aPowerRequirement;
        m_pTower->ticksBuildTime = 1000;
        m_pTower->m_aPowerRequirement = 0;
    }
    void TearDown() override
    {
        PeonBuildTest::TearDown();
        if (m_pTower)
        {
            m_pTower->ticksBuildTime = m_ticksTower;
            m_pTower->m_aPowerRequirement = m_nPowerTower;
        }
    }

    // A hut with the people next to the Thrall (at the row's offset), with pipes under every tile
    // it covers.
    CHut* MakeHut(int cPeople, int dy = 0)
    {
        CHut* pHut = nullptr;
        InLoop([&] {
            pHut = CHut::CreateNeutralHut(At(1, dy), cPeople);
            Base::TList<CGameTile> aTiles;
            pHut->GetTilesCovered(aTiles);
            for (int i = 0; i < aTiles.Count(); ++i)
                CPipe::CreateAt(aTiles[i], nullptr);
        });
        return pHut;
    }

    SStructureBalance* m_pTower = nullptr;
    int m_ticksTower = 0;
    int m_nPowerTower = 0;
};

TEST_F(PeonHutTest, AHutOf19PeopleIsNotArmed)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CHut* pHut = MakeHut(19);
    ASSERT_TRUE(pHut);
    InLoop([&] { pThrall->GetPeonImpl()->ConvertHut(pHut, MO_TYPE(0)); });
    EXPECT_TRUE(m_messages.Saw("Cannot arm hut.  Not enough people."));
    EXPECT_FALSE(pThrall->GetWorker().GetCurrentTask());
    EXPECT_FALSE(pHut->IsDestroyed());
}

TEST_F(PeonHutTest, AConversionInterruptedAfter400Of1000TicksLeaves300InTheHutAndGoesOnFromThere)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CHut* pHut = MakeHut(40);
    ASSERT_TRUE(pHut);
    InLoop([&] { pThrall->GetPeonImpl()->ConvertHut(pHut, MO_TYPE(0)); });
    ASSERT_TRUE(pThrall->GetWorker().GetCurrentTask()) << (m_messages.aMessages.empty() ? "" : m_messages.aMessages.back());
    ASSERT_EQ(TK_ARM_HUT, pThrall->GetWorker().GetCurrentTask()->GetKind());
    Run(400);
    InLoop([&] { pThrall->GetWorker().ClearTasks(false); });
    EXPECT_EQ(300, pHut->GetConversionProgressTicks());
    // The next conversion has 700 ticks left; then the tower stands on the hut's tile.
    const STileIndex ti = pHut->GetTileIndex();
    InLoop([&] { pThrall->GetPeonImpl()->ConvertHut(pHut, MO_TYPE(0)); });
    Run(700);
    EXPECT_FALSE(pHut->IsDestroyed());
    Run(1);
    EXPECT_TRUE(pHut->IsDestroyed());
    CMapObj* pTower = ti.GetGameTile()->FindMapObjInList(MO_TYPE(CConvertHutTask::c_typeFlameTower), false);
    ASSERT_TRUE(pTower);
    EXPECT_EQ(m_pMe, pTower->GetGamePlayer());
}

// A hut is a site: a conversion leaves alone a hut that a building's yard stands on, whether the
// yard was there before the conversion began or came while it went on.
TEST_F(PeonHutTest, AHutThatAYardStandsOnIsNotConverted)
{
    struct SCase
    {
        int dy;
        bool bYardFirst;
    };
    std::vector<std::pair<CUnitEx*, CHut*>> aRuns;
    for (const SCase& c : {SCase{0, true}, SCase{5, false}})
    {
        CUnitEx* pThrall = MakeThrall(0, c.dy);
        CHut* pHut = MakeHut(40, c.dy);
        ASSERT_TRUE(pThrall && pHut);
        aRuns.emplace_back(pThrall, pHut);
    }
    auto placeYard = [&](CHut* pHut) {
        InLoop([&] { ASSERT_TRUE(CConstructionYard::Create(m_pMe, pHut->GetTileIndex(), MO_FLAK_TOWER, nullptr, nullptr)); });
    };
    placeYard(aRuns[0].second);
    for (auto& [pThrall, pHut] : aRuns)
        InLoop([&] { pThrall->GetPeonImpl()->ConvertHut(pHut, MO_TYPE(0)); });
    EXPECT_FALSE(aRuns[0].first->GetWorker().GetCurrentTask());
    ASSERT_TRUE(aRuns[1].first->GetWorker().GetCurrentTask());
    Run(100);
    placeYard(aRuns[1].second);
    Run(m_pTower->ticksBuildTime + 10);
    for (auto& [pThrall, pHut] : aRuns)
    {
        EXPECT_FALSE(pHut->IsDestroyed());
        EXPECT_FALSE(pHut->GetTile()->FindMapObjInList(MO_TYPE(CConvertHutTask::c_typeFlameTower), false));
    }
}

TEST_F(PeonHutTest, AFortificationWithoutTheResearchIsRefusedAtOnce)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CHut* pHut = MakeHut(40);
    InLoop([&] { pThrall->GetPeonImpl()->FortifyHut(pHut); });
    EXPECT_FALSE(pThrall->GetWorker().GetCurrentTask());
    ASSERT_FALSE(m_messages.aMessages.empty());
    EXPECT_EQ(0u, m_messages.aMessages.back().rfind("Can't fortify huts without research from ", 0));
}

// A build order that ends aborted after a conversion leaves no pipe plan on the hut: the plans go
// with their reason and their grunk is free again. An unload aborted after an unload ends the
// orders at once.
TEST_F(PeonHutTest, AnAbortedConversionTakesItsPipePlansAndAnAbortedUnloadEndsTheOrders)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CHut* pHut = nullptr;
    std::vector<CSitePlan*> apPlans;
    const int nPlannedBefore = m_pMe->GetPlannedGrunk();
    InLoop([&] {
        pHut = CHut::CreateNeutralHut(At(1, 0), 40);
        Base::TList<CGameTile> aTiles;
        pHut->GetTilesCovered(aTiles);
        for (int i = 0; i < aTiles.Count(); ++i)
            if (CSitePlan* p = CreateSitePlan(MO_PIPE, false, aTiles[i]->GetTileIndex(), m_pMe, false, nullptr))
                apPlans.push_back(p);
    });
    ASSERT_TRUE(pHut);
    ASSERT_FALSE(apPlans.empty());
    ASSERT_GT(m_pMe->GetPlannedGrunk(), nPlannedBefore);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    InLoop([&] {
        auto* pConvert = new CConvertHutTask(pPeon, pHut, MO_TYPE(0));
        SPeonOrderInfo order;
        order.nType = OT_BUILD_SITE_PLAN;
        pPeon->OnOrdersDone(order, pConvert, true);
        pConvert->FlagForDeletion();
    });
    for (CSitePlan* p : apPlans)
        EXPECT_TRUE(p->IsDestroyed());
    EXPECT_EQ(m_pMe->GetPlannedGrunk(), nPlannedBefore);

    bool bGoesOn = true;
    InLoop([&] {
        auto* pUnload = new CUnloadResourceTask(pPeon, RES_GRUNK, nullptr);
        SPeonOrderInfo order;
        order.nType = OT_UNLOAD;
        bGoesOn = pPeon->OnOrdersDone(order, pUnload, true);
        pUnload->FlagForDeletion();
    });
    EXPECT_FALSE(bGoesOn);
}

} // namespace
} // namespace PeonTest

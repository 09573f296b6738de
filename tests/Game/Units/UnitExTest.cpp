// The peon-carrying unit in a real game: work orders need a peon (and recruiting a race that
// recruits), the description names the cargo, a waiting peon's label says what it waits for, the
// transfer queries count the batch under way, Detection and Steep Roads reach the unit and its
// peon, a builder takes three times the damage and is stunned until healed unless netted, and a
// dying peon leaves at most 1000 of its grunk.
#include "Economy/PeonTestSupport.h"
#include "GameTestSupport.h"
#include "PileTestSupport.h"

#include "Game/Economy/Pipe.h"
#include "Game/Movement/Orders.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"

using namespace Game;

namespace PeonTest
{
namespace
{

// Drives peon-carrying units through a running game and checks their orders, mouse-over texts,
// cargo, techs and damage. Tests change the world inside InLoop, then let ticks pass with Run or
// RunUntil, which answers -1 when its condition does not come true within the limit, and read the
// result from the unit. The helpers build the recurring scenes: a paid construction yard with a
// peon at work, and a powered salvage yard whose stations and storage decide why a peon waits.
// Some tests override the global balance, always just around the creation of an object, and put
// the old value back at once.
class UnitExTest : public CPeonGameFixture
{
protected:
    // A yard by the Thrall with its cost paid, which the Thrall is ordered to build.
    void StartBuilding(CUnitEx* pThrall, int dx, int dy)
    {
        InLoop([&] {
            const STileIndex ti = At(dx, dy);
            CPipe* pPipe = CPipe::CreateAt(ti.GetGameTile(), pThrall);
            CConstructionYard* pYard = m_pMe->CreateConstructionYard(ti, MO_TRACTION_PLANT, pPipe, nullptr);
            ASSERT_TRUE(pYard);
            // Pays all the grunk still missing, so the build does not have to wait for a delivery.
            pYard->GetResourceStore().AddResources(SResources(pYard->GetResourcesStillNeeded(RES_GRUNK), 0, 0));
            pYard->RestoreResources(SResources());
            pThrall->OrderBuildYard(pYard, true);
        });
        // Returns once the peon is really building, not just ordered to. A failed ASSERT in here
        // leaves only this helper, not the test that called it.
        ASSERT_NE(-1, RunUntil(300, [&] { return pThrall->GetPeonImpl()->IsBuilding(); }));
    }

    void GiveGrunk(CUnitEx* pUnit, int n)
    {
        InLoop([&] { pUnit->GetPeonImpl()->GetResourceStore()->AddGrunk(n); });
    }
    // A salvage yard with the stations, on a row of pipes from a power plant; the pipe at (-5, 0)
    // links them.
    CBuilding* MakePoweredSalvageYard(int cStations)
    {
        // The station count is read from the global balance, so it is changed only while the yard
        // is made and restored before the return, whether or not a yard came out.
        SStructureBalance& yard = g_balance.GetStructure(MO_SALVAGE_YARD);
        const int cOldStations = yard.nConcurrentUnloaders;
        yard.nConcurrentUnloaders = cStations;
        LayPipes(-7, -3, 0);
        CBuilding* pPlant = MakeOnPipe(MO_POWER_PLANT, -8, 0);
        // Without a plant the result is null rather than a yard without power; the callers assert
        // on it.
        CBuilding* pYard = pPlant ? MakeOnPipe(MO_SALVAGE_YARD, -2, 0) : nullptr;
        yard.nConcurrentUnloaders = cOldStations;
        return pYard;
    }
    static void FillStore(CBuilding* pBuilding)
    {
        CAssetNetwork* pNetwork = pBuilding->GetAssetNetwork();
        // AddResource answers with the amount it took, so the loop ends when the network accepts
        // nothing more. It fills the whole network of the building, not a single store.
        while (pNetwork->AddResource(RES_GRUNK, 100000) > 0)
            ;
    }
    // Label and help text as one pair, so that a single comparison covers both.
    static std::pair<std::string, std::string> Label(const CUnitEx* pUnit)
    {
        CUnit::SMouseOverLine line;
        pUnit->GetMouseOverText(line);
        return {line.strLabel.ToUTF8().c_str(), line.strHelp.ToUTF8().c_str()};
    }
    // Hands the tech change straight to the unit, with no research by its player. The level is
    // absolute, not a step: 0 after 1 takes the tech away again.
    static void ApplyTech(CUnitEx* pUnit, GAME_TECH tech, float fLevel)
    {
        STechChange change;
        change.tech = tech;
        change.fNewLevel = fLevel;
        pUnit->OnTechApplied(change);
    }

    // Returns the hit points really lost, after armour and multipliers, rather than the damage
    // asked for. The record names no source.
    static float Hit(CUnitEx* pUnit, float fDamage)
    {
        const float fBefore = pUnit->GetHitPoints();
        SDamageRecord rec;
        rec.pTarget = pUnit;
        rec.fDamage = fDamage;
        pUnit->TakeDamage(rec);
        return fBefore - pUnit->GetHitPoints();
    }
};

TEST_F(UnitExTest, ACustomUnitWithoutAPeonIgnoresWorkOrders)
{
    // Built from a bare design instead of MakeThrall: the unit has the Thrall's type and is a
    // custom unit, but carries no peon.
    GameTest::STestDesign design;
    design->m_utype = U_THRALL;
    design->m_fHitPoints = 100.0f;
    design->m_bDetector = true;
    design->m_bHasSpecialPart = true;
    CUnitEx* pUnit = nullptr;
    InLoop([&] {
        CUnit* p = m_pMe->CreateUnit(design.p, nullptr, At(0, 0));
        pUnit = p ? p->CastToCustomUnit() : nullptr;
        ASSERT_TRUE(pUnit);
        pUnit->OrderHarvest(At(2, 0), true);
        pUnit->OrderRecruit(At(2, 0), true);
        pUnit->OrderPlaceSitePlan(MO_TRACTION_PLANT, At(3, 0), STileIndex(), 0, true);
    });
    EXPECT_FALSE(pUnit->GetPeon());
    EXPECT_FALSE(pUnit->IsPeon());
    // All three orders are dropped at the door: nothing is queued, and -1 stands for no current
    // order.
    EXPECT_TRUE(pUnit->GetOrders().IsEmpty());
    EXPECT_EQ(-1, int(pUnit->GetCurrentOrderType()));
    InLoop([&] { pUnit->Destroy(); });
}

TEST_F(UnitExTest, TheSightOptionsRaiseTheSightOfAnUnarmedCustomUnit)
{
    struct SCase
    {
        bool bFirst, bSecond;
        float fSight;
    };
    // The options do not add up: 12 and 5 together still give 12, the larger of the two, not 17.
    for (const SCase& c : {SCase{false, false, 0.0f}, SCase{true, false, 12.0f}, SCase{false, true, 5.0f},
                           SCase{true, true, 12.0f}})
    {
        GameTest::STestDesign design;
        design->m_utype = U_THRALL;
        design->m_fHitPoints = 100.0f;
        design->m_bHasSpecialPart = true;
        design->m_bFurtherPart1 = c.bFirst;
        design->m_bFurtherPart2 = c.bSecond;
        CUnit* pUnit = nullptr;
        InLoop([&] { pUnit = m_pMe->CreateUnit(design.p, nullptr, At(0, 0)); });
        ASSERT_TRUE(pUnit && pUnit->CastToCustomUnit());
        EXPECT_FLOAT_EQ(c.fSight, pUnit->GetSightRange()) << c.bFirst << c.bSecond;
        // The next case creates its unit on the same tile, and this case's design ends with the
        // loop body, so the unit has to go first.
        InLoop([&] { pUnit->Destroy(); });
    }
}

TEST_F(UnitExTest, RecruitingIsOrderedOnlyForARaceThatRecruits)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CUnitEx* pTruck = nullptr;
    InLoop([&] {
        CUnit* p = m_pTwo->CreateUnit(g_pdesignDumpTruck, nullptr, At(0, 2));
        pTruck = p ? p->CastToCustomUnit() : nullptr;
        // The truck does have a peon, so the refusal below comes from the race of its owner and
        // not from a missing peon.
        ASSERT_TRUE(pTruck && pTruck->GetPeonImpl());
        pTruck->OrderRecruit(At(3, 3), true);
        pThrall->OrderRecruit(At(3, 3), true);
    });
    EXPECT_EQ(-1, int(pTruck->GetCurrentOrderType()));
    EXPECT_EQ(OT_RECRUIT, int(pThrall->GetCurrentOrderType()));
}

TEST_F(UnitExTest, TheDescriptionNamesTheCargoWithoutTheGasNotCarried)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    InLoop([&] {
        CResourceStore* pCargo = pThrall->GetPeonImpl()->GetResourceStore();
        pCargo->AddGrunk(3);
        pCargo->AddPeople(1);
    });
    const std::string str = pThrall->GetDescription().ToUTF8().c_str();
    const std::string strTail = " Carrying:  3 grunk; 1 people;)";
    // Guards the subtraction below: sizes are unsigned, so a shorter description would wrap round
    // and make substr throw.
    ASSERT_GE(str.size(), strTail.size());
    // Compares only the end of the text, which leaves the part before the cargo free to change.
    EXPECT_EQ(strTail, str.substr(str.size() - strTail.size())) << str;
    EXPECT_EQ(std::string::npos, str.find("gas"));
}

TEST_F(UnitExTest, AWaitingPeonSaysWhatItWaitsFor)
{
    auto label = [](const CUnitEx* pUnit) {
        CUnit::SMouseOverLine line;
        pUnit->GetMouseOverText(line);
        return std::make_pair(std::string(line.strLabel.ToUTF8().c_str()), std::string(line.strHelp.ToUTF8().c_str()));
    };
    CUnitEx* pFirst = MakeThrall(0, 0);
    CUnitEx* pSecond = MakeThrall(0, 1);
    // An idle peon has an empty label; the later wait for a non-empty one depends on that.
    EXPECT_EQ("", label(pSecond).first);
    // A one-station dock that is no building: the second peon waits for it by name.
    CTestUnloadDock* pDock = MakeDock(-2, 0, 1);
    InLoop([&] {
        for (CUnitEx* p : {pFirst, pSecond})
            p->GetPeonImpl()->GetResourceStore()->AddGrunk(10);
        pFirst->OrderUnload(pDock->GetId(), RES_GRUNK, true);
    });
    // The first peon must hold the only station before the second gets its order; otherwise it
    // would be open which of them waits.
    ASSERT_NE(-1, RunUntil(300, [&] { return pFirst->GetPeonImpl()->GetTransferDock() != nullptr; }));
    InLoop([&] { pSecond->OrderUnload(pDock->GetId(), RES_GRUNK, true); });
    ASSERT_NE(-1, RunUntil(300, [&] { return label(pSecond).first != ""; }));
    EXPECT_EQ("Waiting for Test dock", label(pSecond).first);
}

TEST_F(UnitExTest, APeonInLineAtABuildingDockSaysWhetherToBuildAnotherOrWaitForStorage)
{
    CBuilding* pYard = MakePoweredSalvageYard(1);
    ASSERT_TRUE(pYard && pYard->IsPowered());
    CUnitEx* pFirst = MakeThrall(0, 0);
    CUnitEx* pSecond = MakeThrall(0, 2);
    GiveGrunk(pFirst, 10);
    GiveGrunk(pSecond, 10);
    InLoop([&] { pFirst->OrderUnload(pYard->GetId(), RES_GRUNK, true); });
    RES_TYPE type = RES_UNKNOWN;
    // Starts as true so that the expectation of false below proves the query wrote it.
    bool bDocked = true;
    CDock* pDock = nullptr;
    ASSERT_NE(-1, RunUntil(400, [&] { return pFirst->GetDockInfo(type, bDocked, pDock); }));
    // An unload is no docking in the query's sense; the batch of one leaves the cargo whole.
    EXPECT_EQ(RES_GRUNK, type);
    EXPECT_FALSE(bDocked);
    EXPECT_EQ(pYard->CastToDock(), pDock);
    EXPECT_EQ(10, pFirst->GetCarriedAmount(RES_GRUNK));
    InLoop([&] { pSecond->OrderUnload(pYard->GetId(), RES_GRUNK, true); });
    // With one station taken, the second peon can only queue; the query names the dock it queues
    // for.
    ASSERT_NE(-1, RunUntil(400, [&] { return pSecond->IsWaitingToUnload(type, pDock); }));
    EXPECT_EQ(pYard->CastToDock(), pDock);
    EXPECT_EQ(std::make_pair(std::string("Waiting in line"),
                             std::string("You can build another Salvage Yard to reduce waiting lines.")),
              Label(pSecond));
    // A store that cannot take one more unit holds the line up, whatever the stations.
    InLoop([&] { FillStore(pYard); });
    // Same peon, same place in the line: full storage takes precedence over the text about the
    // queue.
    EXPECT_EQ("Waiting on storage", Label(pSecond).first);
}

TEST_F(UnitExTest, APeonWaitingAtADockThatLostItsPowerSaysItNeedsPowerOnceThereIsRoom)
{
    CBuilding* pYard = MakePoweredSalvageYard(1);
    ASSERT_TRUE(pYard && pYard->IsPowered());
    // Filled before the peon arrives, so it cannot start to unload and stays in line for the rest
    // of the test.
    InLoop([&] { FillStore(pYard); });
    CUnitEx* pThrall = MakeThrall(0, 0);
    GiveGrunk(pThrall, 10);
    InLoop([&] { pThrall->OrderUnload(pYard->GetId(), RES_GRUNK, true); });
    RES_TYPE type = RES_UNKNOWN;
    CDock* pDock = nullptr;
    ASSERT_NE(-1, RunUntil(400, [&] { return pThrall->IsWaitingToUnload(type, pDock); }));
    EXPECT_EQ("Waiting on storage", Label(pThrall).first);
    // No peon docked: the line stays when the pipe to the plant is cut.
    InLoop([&] {
        static_cast<CPipe*>(At(-5, 0).GetGameTile()->FindObjectWithCast(47, false))->RemovePipe(false);
    });
    // One tick lets the network notice the cut before the power is read.
    Run(1);
    ASSERT_FALSE(pYard->IsPowered());
    // Storage outranks power in the label, so room has to be made before the missing power can
    // show.
    InLoop([&] { pYard->GetAssetNetwork()->SpendGrunk(100); });
    ASSERT_TRUE(pThrall->IsWaitingToUnload(type, pDock));
    EXPECT_EQ(std::make_pair(std::string("Waiting in line"), std::string("Salvage Yard needs power to operate.")),
              Label(pThrall));
}

TEST_F(UnitExTest, APeonWhoseYardWaitsForItsNetworkShowsTheBuildingItWaitsFor)
{
    CBuilding* pStorage = MakeOnPipe(MO_SALVAGE_YARD, -3, 0);
    LayPipes(-2, 1, 0);
    CUnitEx* pThrall = MakeThrall(0, 2);
    CConstructionYard* pYard = nullptr;
    InLoop([&] {
        CPipe* pPipe = static_cast<CPipe*>(At(1, 0).GetGameTile()->FindObjectWithCast(47, false));
        pYard = m_pMe->CreateConstructionYard(At(1, 0), MO_TRACTION_PLANT, pPipe, nullptr);
        ASSERT_TRUE(pYard);
        pThrall->OrderBuildYard(pYard, true);
    });
    // The row of pipes puts site and storage on one network, so the peon waits for resources and
    // not for a connection.
    ASSERT_TRUE(pStorage && pYard->GetAssetNetwork() == pStorage->GetAssetNetwork());
    // The empty cargo and an empty store with room: the build waits for the network to deliver.
    ASSERT_NE(-1, RunUntil(400, [&] { return Label(pThrall).second != ""; }));
    EXPECT_EQ(std::make_pair(std::string(IGameMapObjBase::GetMapObjName(MO_TRACTION_PLANT, true).ToUTF8().c_str()),
                             std::string("More resources are required for construction.")),
              Label(pThrall));
}

TEST_F(UnitExTest, AHarvestingPeonCountsTheBatchUnderWayAndIsDockedAtItsPile)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CGrunkImpl* pPile = MakePile(2, 0, 100);
    InLoop([&] { pThrall->OrderHarvest(pPile->GetTileIndex(), true); });
    // There may be no transfer until the peon reaches the pile, hence the null check before the
    // question.
    ASSERT_NE(-1, RunUntil(600, [&] { return Transfer(pThrall) && Transfer(pThrall)->IsTransferring(); }));
    const int nRate = Transfer(pThrall)->GetRate();
    // The rate is in ticks per unit, so twice the rate takes two units, fewer than the batch of
    // five.
    Run(2 * nRate);
    RES_TYPE type = RES_UNKNOWN;
    bool bDocked = false;
    CDock* pDock = nullptr;
    ASSERT_TRUE(pThrall->GetDockInfo(type, bDocked, pDock));
    EXPECT_EQ(RES_GRUNK, type);
    // Harvesting counts as docked here, while the unloading peon of the salvage yard test does
    // not.
    EXPECT_TRUE(bDocked);
    EXPECT_EQ(pPile->CastToDock(), pDock);
    // Two units of the first batch of five are taken; the cargo gets them at the batch's end.
    EXPECT_EQ(0, Carried(pThrall));
    EXPECT_EQ(2, pThrall->GetCarriedAmount(RES_GRUNK));
    EXPECT_FALSE(pThrall->IsWaitingToUnload(type, pDock));
}

TEST_F(UnitExTest, DetectionComesAndGoesWithItsLevelAndSteepRoadsReachesOnlyADumpTrucksPeon)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CUnitEx* pTruck = nullptr;
    InLoop([&] {
        CUnit* p = m_pTwo->CreateUnit(g_pdesignDumpTruck, nullptr, At(0, 4));
        pTruck = p ? p->CastToCustomUnit() : nullptr;
    });
    ASSERT_TRUE(pTruck && pTruck->GetPeonImpl());
    EXPECT_TRUE(pThrall->IsTechRelevant(GT_DETECTION));
    const CGameTile* pNear = At(3, 0).GetGameTile();
    // The tile starts undetected, so its detection further down can be put down to the Thrall.
    ASSERT_FALSE(pNear->IsDetected(m_pMe->GetTeam()));
    // Half a level is not enough. The detector needs level 1, goes at 0 and comes back at 2.
    InLoop([&] { ApplyTech(pThrall, GT_DETECTION, 0.5f); });
    EXPECT_FALSE(pThrall->HasDetector());
    InLoop([&] { ApplyTech(pThrall, GT_DETECTION, 1.0f); });
    EXPECT_TRUE(pThrall->HasDetector());
    EXPECT_TRUE(pNear->IsDetected(m_pMe->GetTeam()));
    InLoop([&] { ApplyTech(pThrall, GT_DETECTION, 0.0f); });
    EXPECT_FALSE(pThrall->HasDetector());
    InLoop([&] { ApplyTech(pThrall, GT_DETECTION, 2.0f); });
    EXPECT_TRUE(pThrall->HasDetector());

    EXPECT_FALSE(pThrall->IsTechRelevant(GT_STEEP_ROADS));
    EXPECT_TRUE(pTruck->IsTechRelevant(GT_STEEP_ROADS));
    EXPECT_FALSE(pTruck->HasSteepRoads());
    InLoop([&] { ApplyTech(pTruck, GT_STEEP_ROADS, 1.0f); });
    EXPECT_TRUE(pTruck->HasSteepRoads());
    // The unit passes the level on to the peon it carries.
    EXPECT_EQ(1, pTruck->GetPeonImpl()->GetSteepRoadsLevel());
    // The detector goes with the unit.
    InLoop([&] { pThrall->Destroy(); });
}

TEST_F(UnitExTest, ABuilderTakesThreeTimesTheHitAndIsStunnedUntilHealedUnlessNetted)
{
    CUnitEx* pBuilder = MakeThrall(0, 0);
    CUnitEx* pIdle = MakeThrall(0, 3);
    StartBuilding(pBuilder, 1, 0);
    float fBuilder = 0.0f, fIdle = 0.0f;
    InLoop([&] {
        // Two units of the same design take the same hit, so armour cancels out and only the
        // builder's factor is left: if the idle one loses 4, the builder loses 12.
        fBuilder = Hit(pBuilder, 4.0f);
        fIdle = Hit(pIdle, 4.0f);
    });
    // With no loss at all the comparison below would hold as 3 times 0 and prove nothing.
    ASSERT_GT(fIdle, 0.0f);
    EXPECT_FLOAT_EQ(3.0f * fIdle, fBuilder);
    EXPECT_TRUE(pBuilder->IsFrozen());
    EXPECT_FALSE(pIdle->IsFrozen());
    InLoop([&] { pBuilder->Heal(1.0f, nullptr); });
    EXPECT_FALSE(pBuilder->IsFrozen());

    // A netted builder is held by its net, not by the stun.
    InLoop([&] { pBuilder->Freeze(500, 1, false); });
    // The same heal that ended the stun leaves this freeze alone.
    InLoop([&] { pBuilder->Heal(1.0f, nullptr); });
    EXPECT_TRUE(pBuilder->IsFrozen());
}

TEST_F(UnitExTest, ADyingPeonLeavesAtMost1000OfItsGrunkAndNoneOfItsPeople)
{
    const int nOldCargo = g_balance.nThrallCargoSize;
    // Raised only while the Thrall is made, so that its cargo can take the 1500 grunk added below.
    g_balance.nThrallCargoSize = 3000;
    CUnitEx* pThrall = MakeThrall(0, 0);
    g_balance.nThrallCargoSize = nOldCargo;
    // Read now, because the unit is gone when the piles are counted.
    const STileIndex ti = pThrall->GetTileIndex();
    const int nCost = std::min(1000, pThrall->GetDesign()->GetCost(RES_GRUNK, MO_UNKNOWN));
    InLoop([&] {
        ASSERT_EQ(1500, pThrall->GetPeonImpl()->GetResourceStore()->AddGrunk(1500));
        pThrall->GetPeonImpl()->GetResourceStore()->AddPeople(5);
        pThrall->Destroy();
    });
    // Cost and cargo are capped apart: 1500 carried leaves 1000, on top of the unit's own cost of
    // at most 1000. The five people add nothing.
    EXPECT_EQ(nCost + 1000, GameTest::PilesWithin(ti, 8));
}

} // namespace
} // namespace PeonTest

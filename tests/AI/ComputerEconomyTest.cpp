// A computer player keeps somewhere to unload, driven tick by tick in a real game: a player left
// without a warehouse (its start had no room for one, or it was destroyed) plans one before
// anything else, unpaid if need be, peons queuing at the warehouses it has call for another one,
// which holds workers back until it is paid for, a warehouse cut off from power gets a pipe line
// back to the powered buildings, peons standing with grunk that no dock takes get power planned
// for their cargo to pay, a peon repairs a damaged building once it is no longer under fire,
// a factory off the store and power gets a pipe line to them, a building's yard left without a
// builder gets one, and a player with grunk in store but no pile in reach builds from its store.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class ComputerEconomyTest : public AiTest::CComputerRealGameTest
{
protected:
    std::vector<Game::CDock*> UnloadingDocks() const
    {
        std::vector<Game::CDock*> a;
        const Base::TList<Game::CDock>& aDocks = m_pTwo->GetDocksForResource(Game::RES_GRUNK);
        for (int i = 0; i < aDocks.Count(); ++i)
            if (!aDocks[i]->IsDestroyed() && aDocks[i]->IsUnloadingDock())
                a.push_back(aDocks[i]);
        return a;
    }
};

TEST_F(ComputerEconomyTest, APlayerWithoutAWarehousePlansOneFirst)
{
    // With its warehouse the player's first site is something else.
    ASSERT_FALSE(UnloadingDocks().empty());
    Tick();
    ASSERT_NE(PendingSiteType(), Game::MO_UNKNOWN);
    EXPECT_NE(PendingSiteType(), Game::MO_SALVAGE_YARD);

    // Without it, its grunk kept in a refinery's storage, as a start whose warehouse found no
    // tile keeps it: the warehouse comes first.
    StartGame();
    Game::CGame::OnBeginGameLoop();
    Game::CBuilding* pYard = UnloadingDocks().front()->CastToMapObj()->CastToBuilding();
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGameTile* pTile =
        GameTest::NearestTileFor(Game::MO_REFINERY, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + 6));
    ASSERT_TRUE(pTile);
    Game::CBuilding* pRefinery =
        m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_REFINERY, pTile->GetTileIndex(), m_pTwo));
    ASSERT_TRUE(pRefinery);
    pRefinery->SetAssetNetwork(pYard->GetAssetNetwork());
    pYard->Destroy();
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(UnloadingDocks().empty());
    ASSERT_GE(pRefinery->GetAssetNetwork()->GetResourceAmount(Game::RES_GRUNK), 200);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_SALVAGE_YARD);

    // And with no grunk left to pay for it: planned all the same, for the peons' cargo to pay,
    // since no grunk comes in without it.
    StartGame();
    Game::CGame::OnBeginGameLoop();
    pYard = UnloadingDocks().front()->CastToMapObj()->CastToBuilding();
    Game::CAssetNetwork* pNetwork = pYard->GetAssetNetwork();
    ASSERT_TRUE(pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK)));
    pYard->Destroy();
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(UnloadingDocks().empty());
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_SALVAGE_YARD);
}

TEST_F(ComputerEconomyTest, AWarehouseThatPeonsQueueForHoldsWorkersBackUntilItIsPaidFor)
{
    // A Garage, and grunk short of a warehouse but enough for a worker: the turns after one in
    // which the starting peons wait in the line of the one station, and without that line.
    for (const bool bLine : {false, true})
    {
        StartGame();
        Game::CGame::OnBeginGameLoop();
        Game::CDock* pDock = UnloadingDocks().front();
        Game::CAssetNetwork* pNetwork = pDock->CastToMapObj()->CastToBuilding()->GetAssetNetwork();
        // With a Power Plant beside it, so that power is not what the player plans first.
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        for (const auto& [type, dy] : {std::pair{Game::MO_GARAGE, 6}, std::pair{Game::MO_POWER_PLANT, -6}})
        {
            Game::CGameTile* pTile =
                GameTest::NearestTileFor(type, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + dy));
            ASSERT_TRUE(pTile);
            Game::CBuilding* pBuilding =
                m_pTwo->CreateBuilding(Game::SCreateParams(type, pTile->GetTileIndex(), m_pTwo));
            ASSERT_TRUE(pBuilding);
            pBuilding->SetAssetNetwork(pNetwork);
        }
        ASSERT_TRUE(pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK) - 50));
        if (bLine)
            for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
                if (Game::CUnitEx* pUnit = m_pTwo->GetUnits()[i]->CastToCustomUnit();
                    pUnit && pUnit->GetPeonImpl())
                    pDock->AddToLine(pUnit->GetPeonImpl(), 1000);
        Game::CGame::OnEndGameLoop();
        Turns(3);
        EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, bLine ? 0 : 1) << bLine;
        if (bLine)
        {
            EXPECT_EQ(PendingSiteType(), Game::MO_UNKNOWN);
        }
    }
}

TEST_F(ComputerEconomyTest, APeonRepairsADamagedBuildingOnceItIsNoLongerUnderFire)
{
    constexpr int c_nRepairOrder = 23;
    Game::CBuilding* pYard = UnloadingDocks().front()->CastToMapObj()->CastToBuilding();
    Game::CGame::OnBeginGameLoop();
    Game::SDamageRecord rec;
    rec.pTarget = pYard;
    rec.fDamage = 0.6f * pYard->GetMaxHitPoints();
    pYard->TakeDamage(rec);
    Game::CGame::OnEndGameLoop();
    const float fDamaged = pYard->GetHitPoints();
    // Just hit: left to the defenders.
    Turns(2);
    EXPECT_EQ(m_cpu.GetStats().mapOrdersUsed.count(c_nRepairOrder), 0u);
    // Unhit for a while: one peon repairs it, and keeps at it.
    for (int t = 0; t < 1500; ++t)
        Tick();
    Turns(20);
    ASSERT_EQ(m_cpu.GetStats().mapOrdersUsed.count(c_nRepairOrder), 1u);
    EXPECT_EQ(m_cpu.GetStats().mapOrdersUsed.at(c_nRepairOrder), 1);
    for (int t = 0; t < 3000; ++t)
        Tick();
    EXPECT_GT(pYard->GetHitPoints(), fDamaged);
}

// The repair goes to the most damaged building, and among equals to the oldest one, wherever the
// player's list holds it: here the older of two halved buildings is moved to the list's end. Both
// are other than warehouses, whose docks the player's lists would lose on the way.
TEST_F(ComputerEconomyTest, OfEquallyDamagedBuildingsTheOldestIsRepairedFirstWhereverItIsListed)
{
    const Base::TList<Game::CBuilding>& aBuildings = m_pTwo->GetBuildings();
    std::vector<Game::CBuilding*> aPair;
    for (int i = 0; i < aBuildings.Count() && aPair.size() < 2; ++i)
        if (!Game::CPlayer::IsGrunkWarehouseType(aBuildings[i]->GetType()))
            aPair.push_back(aBuildings[i]);
    ASSERT_EQ(aPair.size(), 2u);
    Game::CBuilding* pOld = aPair[0]->GetId() < aPair[1]->GetId() ? aPair[0] : aPair[1];
    Game::CBuilding* pNew = pOld == aPair[0] ? aPair[1] : aPair[0];
    Game::CGame::OnBeginGameLoop();
    for (Game::CBuilding* pBuilding : {pOld, pNew})
    {
        Game::SDamageRecord rec;
        rec.pTarget = pBuilding;
        rec.fDamage = 0.5f * pBuilding->GetMaxHitPoints();
        pBuilding->TakeDamage(rec);
    }
    m_pTwo->RemoveBuilding(pOld);
    m_pTwo->AddBuilding(pOld);
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(aBuildings[aBuildings.Count() - 1], pOld);
    ASSERT_EQ(pOld->GetHitPointsRatio(), pNew->GetHitPointsRatio());
    const float fOld = pOld->GetHitPoints(), fNew = pNew->GetHitPoints();
    for (int t = 0; t < 8000 && pOld->GetHitPoints() == fOld && pNew->GetHitPoints() == fNew; ++t)
        Tick();
    EXPECT_GT(pOld->GetHitPoints(), fOld);
    EXPECT_EQ(pNew->GetHitPoints(), fNew);
}

TEST_F(ComputerEconomyTest, PeonsWithGrunkNoDockTakesGetPowerPlannedUnpaid)
{
    // No grunk in store and no power: the warehouse takes nobody's cargo. With peons standing
    // with grunk, a Windmill is planned all the same (their cargo pays for it); without, the
    // player waits for grunk.
    for (const bool bCarrying : {false, true})
    {
        StartGame();
        Game::CGame::OnBeginGameLoop();
        Game::CAssetNetwork* pNetwork =
            UnloadingDocks().front()->CastToMapObj()->CastToBuilding()->GetAssetNetwork();
        ASSERT_TRUE(pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK)));
        const Base::TList<Game::CBuilding>& aBuildings = m_pTwo->GetBuildings();
        std::vector<Game::CBuilding*> aPower;
        for (int i = 0; i < aBuildings.Count(); ++i)
            if (aBuildings[i]->GetType() == Game::MO_TYPE(m_pTwo->GetPowerStructureType()) ||
                aBuildings[i]->GetType() == Game::MO_WINDMILL)
                aPower.push_back(aBuildings[i]);
        for (Game::CBuilding* pBuilding : aPower)
            pBuilding->Destroy();
        for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
            if (Game::CUnitEx* pUnit = m_pTwo->GetUnits()[i]->CastToCustomUnit();
                pUnit && pUnit->GetPeonImpl())
            {
                pUnit->GetWorker().ClearTasks(false);
                if (bCarrying)
                    pUnit->GetPeonImpl()->GetResourceStore()->AddGrunk(10);
            }
        Game::CGame::OnEndGameLoop();
        ASSERT_LE(pNetwork->GetPowerMax(), 0);
        Tick();
        EXPECT_EQ(PendingSiteType(), bCarrying ? Game::MO_WINDMILL : Game::MO_UNKNOWN) << bCarrying;
    }
}

TEST_F(ComputerEconomyTest, PeonsQueuingToUnloadCallForAnotherWarehouse)
{
    const std::vector<Game::CDock*> aDocks = UnloadingDocks();
    ASSERT_EQ(aDocks.size(), 1u);
    ASSERT_EQ(aDocks[0]->GetStationCount(), 1);
    // Both starting peons wait in the line of the one station.
    Game::CGame::OnBeginGameLoop();
    for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
        if (Game::CUnitEx* pUnit = m_pTwo->GetUnits()[i]->CastToCustomUnit(); pUnit && pUnit->GetPeonImpl())
            aDocks[0]->AddToLine(pUnit->GetPeonImpl(), 1000);
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(aDocks[0]->GetWaitingCount(), 2);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_SALVAGE_YARD);
}

TEST_F(ComputerEconomyTest, AWarehouseCutOffFromPowerGetsAPipeLineToThePoweredBuildings)
{
    auto pipePlans = [&] {
        int c = 0;
        const Base::TList<Game::CSitePlan>& aPlans = m_pTwo->GetSitePlans();
        for (int i = 0; i < aPlans.Count(); ++i)
            c += !aPlans[i]->IsDestroyed() && aPlans[i]->GetTypeToBe() == Game::MO_PIPE ? 1 : 0;
        return c;
    };
    // A powered warehouse: no pipes are laid for it.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(m_cpu.GetStats().cPipesRelaid, 0);

    // The warehouse stands apart on a network of its own, without power, as one does whose pipes
    // were cut: a pipe line goes from it to the start's buildings, and only one.
    StartGame();
    Game::CGame::OnBeginGameLoop();
    Game::CMapObj* pOld = UnloadingDocks().front()->CastToMapObj();
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGameTile* pTile =
        GameTest::NearestTileFor(Game::MO_SALVAGE_YARD, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + 8));
    ASSERT_TRUE(pTile);
    Game::CBuilding* pYard =
        m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_SALVAGE_YARD, pTile->GetTileIndex(), m_pTwo));
    ASSERT_TRUE(pYard);
    pOld->Destroy();
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(m_pTwo->GetAssetNetworks().Count(), 2);
    ASSERT_EQ(pYard->GetAssetNetwork()->GetPowerMax(), 0);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(m_cpu.GetStats().cPipesRelaid, 1);
    EXPECT_GE(pipePlans(), 3);
}

TEST_F(ComputerEconomyTest, AFactoryOffTheStoreAndPowerGetsAPipeLineToThem)
{
    // A Garage placed apart, on a network of its own without store or power, as one beyond the
    // reach of the player's pipes: it could pay for nothing it makes, so a pipe line goes from it
    // to the start's buildings, and only one. So does a captured hut once the start's people are
    // spent, whose people would stay in a store of its own, out of every factory's reach.
    for (Game::MO_TYPE type : {Game::MO_GARAGE, Game::MO_CAPTURED_HUT})
    {
        StartGame();
        Game::CGame::OnBeginGameLoop();
        if (type == Game::MO_CAPTURED_HUT)
            for (int i = 0; i < m_pTwo->GetAssetNetworks().Count(); ++i)
            {
                Game::CAssetNetwork* pNetwork = m_pTwo->GetAssetNetworks()[i];
                pNetwork->SpendPeople(pNetwork->GetResourceAmount(Game::RES_PEOPLE));
            }
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        // A free tile of a Garage's size: the hut's own would be on a hut.
        Game::CGameTile* pTile =
            GameTest::NearestTileFor(Game::MO_GARAGE, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + 9));
        ASSERT_TRUE(pTile) << int(type);
        Game::CBuilding* pBuilding = m_pTwo->CreateBuilding(Game::SCreateParams(type, pTile->GetTileIndex(), m_pTwo));
        ASSERT_TRUE(pBuilding) << int(type);
        Game::CGame::OnEndGameLoop();
        ASSERT_EQ(m_pTwo->GetAssetNetworks().Count(), 2) << int(type);
        ASSERT_EQ(pBuilding->GetAssetNetwork()->GetPowerMax(), 0) << int(type);
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_EQ(m_cpu.GetStats().cPipesRelaid, 1) << int(type);
    }
}

TEST_F(ComputerEconomyTest, AYardLeftWithoutABuilderGetsOne)
{
    // A Garage's yard, paid for, whose builder is gone (as one killed at work): no peon passes
    // by it, so the player sends one, and the Garage stands.
    Game::CGame::OnBeginGameLoop();
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGameTile* pTile =
        GameTest::NearestTileFor(Game::MO_GARAGE, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + 9));
    ASSERT_TRUE(pTile);
    Game::CConstructionYard* pYard = m_pTwo->CreateConstructionYard(pTile->GetTileIndex(), Game::MO_GARAGE, nullptr, nullptr);
    ASSERT_TRUE(pYard);
    int nGrunk = pYard->GetResourcesStillNeeded(Game::RES_GRUNK);
    pYard->GetMapObj()->CastToDock()->Deposit(Game::RES_GRUNK, nGrunk, nullptr);
    Game::CGame::OnEndGameLoop();
    ASSERT_FALSE(pYard->NeedsResources());
    ASSERT_FALSE(pYard->GetBuilder());
    for (int t = 0; t < 10000 && m_pTwo->CountBuildingsOfType(Game::MO_GARAGE) < 1; ++t)
        Tick();
    EXPECT_EQ(m_cpu.GetStats().cAbandonedYardsTakenUp, 1);
    EXPECT_EQ(m_pTwo->CountBuildingsOfType(Game::MO_GARAGE), 1);
}

TEST_F(ComputerEconomyTest, APlayerWithNoPileInReachBuildsFromItsStore)
{
    // The fixture's map carries no pile, as a volcano map or one whose piles ran out: with the
    // peons' cargo empty, a builder has no grunk to start a plan with, yet the store holds the
    // start's grunk. The player's factory stands all the same and makes units, the same game twice.
    auto play = [&] {
        StartGame();
        Game::CGame::OnBeginGameLoop();
        for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
            if (Game::CUnitEx* pUnit = m_pTwo->GetUnits()[i]->CastToCustomUnit(); pUnit && pUnit->GetPeonImpl())
            {
                Game::CResourceStore* pCargo = pUnit->GetPeonImpl()->GetResourceStore();
                pCargo->SpendGrunk(pCargo->GetAmount(Game::RES_GRUNK));
                EXPECT_FALSE(pUnit->GetPeonImpl()->FindGrunkPile(pUnit->GetTileIndex()));
            }
        Game::CGame::OnEndGameLoop();
        std::vector<std::pair<int, int>> aCrcs;
        for (int t = 0; t < 8000 && m_cpu.GetStats().cUnitsQueued < 1; ++t)
        {
            Tick();
            aCrcs.push_back(GameTest::Checksum(m_tick - 1));
        }
        EXPECT_GE(m_pTwo->CountBuildingsOfType(Game::MO_GARAGE), 1);
        EXPECT_GE(m_cpu.GetStats().cPlansPlacedAgain, 1);
        EXPECT_GE(m_cpu.GetStats().cUnitsQueued, 1);
        return aCrcs;
    };
    const auto first = play();
    EXPECT_EQ(play(), first);
}

} // namespace

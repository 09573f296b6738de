// A computer player's factories, driven tick by tick in a real game: a factory on a hut (the
// Human Chamber) pays its people from the pool it fills itself, which the network's store never
// holds, so the player makes its units once the pool has enough, and it comes first to the
// grunk; a research waiting for its cost gets what trickles in (grunk, and a mutant's people)
// before the army's next unit, each waiting research in turn, and a structure bound to a site's
// until it is paid; so does the first unit of a dearer kind of a second factory,
// once; roaches its beacon summoned count as made once they join the player; one Fire Truck is
// kept, not an army of them; units stranded at home hold the Garage back but not the Chamber's
// first Brawler; the army's units follow the plan's shares as one repeating sequence; an enemy
// flyer seen calls for a wave of units that hit air first.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Units/Roach.h"
#include "Game/Structures/RoachBeacon.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

class ComputerProductionTest : public AiTest::CComputerRealGameTest
{
protected:
    // A building of the computer player beside its start, on the start's network.
    Game::CBuilding* PlaceBesideStart(Game::MO_TYPE type, int dy)
    {
        Game::CGame::OnBeginGameLoop();
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGameTile* pTile = GameTest::NearestTileFor(type, m_pTwo, Game::STilePos(tposStart.x, tposStart.y + dy));
        Game::CBuilding* pBuilding =
            pTile ? m_pTwo->CreateBuilding(Game::SCreateParams(type, pTile->GetTileIndex(), m_pTwo)) : nullptr;
        if (pBuilding)
            pBuilding->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
        Game::CGame::OnEndGameLoop();
        return pBuilding;
    }
    // Grunk in reach (a pile near the base, which the headless start leaves out) and the store
    // of the computer player's network set to what is given.
    void SetStore(Game::CAssetNetwork& network, int nGrunk, int nGas)
    {
        Game::CGame::OnBeginGameLoop();
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::DropGrunk(Game::STileIndex(Game::STilePos(tposStart.x + 6, tposStart.y - 3)), 1000);
        network.SpendResources(Game::SResources(network.GetResourceAmount(Game::RES_GRUNK),
                                                network.GetResourceAmount(Game::RES_GAS),
                                                network.GetResourceAmount(Game::RES_PEOPLE)));
        network.AddGrunk(nGrunk);
        network.AddGas(nGas);
        Game::CGame::OnEndGameLoop();
    }
    // Player two's race's plan with no workers, research, units or structures of its own, so that
    // only what a test adds to it is planned.
    Ai::SBuildPlan BarePlan() const
    {
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        plan.cResearchFrom = 0;
        plan.aResearch.clear();
        plan.aUnits.clear();
        plan.aStructures.clear();
        return plan;
    }
    static void OrderResearch(Game::CBuilding& lab, Game::GAME_TECH tech)
    {
        Game::CGame::OnBeginGameLoop();
        Game::SOrderParams order(Game::COrderType(Game::COrderType::OT_RESEARCH_TECH), int(tech), Game::STileIndex(),
                                 nullptr);
        lab.SubmitOrder(order.type, order, false);
        Game::CGame::OnEndGameLoop();
    }
    // Grunk added every few turns until the research building researches or the turns run out.
    void TrickleGrunkUntilResearching(Game::CAssetNetwork& network, Game::CResearchBuilding& lab, int nGrunk,
                                      int cTurnsApart, int cMostTurns)
    {
        for (int cTurns = 0; cTurns < cMostTurns && lab.GetResourcesNeeded(nullptr); cTurns += cTurnsApart)
        {
            Game::CGame::OnBeginGameLoop();
            network.AddGrunk(nGrunk);
            Game::CGame::OnEndGameLoop();
            Turns(cTurnsApart);
        }
    }
    // The same for a structure that would wait for a site, a game age or another structure.
    Game::CBuilding* PlaceBesideStartUnbound(Game::MO_TYPE type, int dy)
    {
        Game::SStructureBalance& balance = Game::g_balance.GetStructure(type);
        const Game::SStructureBalance before = balance;
        balance.moSiteNeeded = Game::MO_UNKNOWN;
        balance.m_requirements = Game::SStructureBalance().m_requirements;
        Game::CBuilding* pBuilding = PlaceBesideStart(type, dy);
        balance = before;
        return pBuilding;
    }
    // The ids of player two's units as they stand.
    std::vector<int> UnitIdsOfTwo() const
    {
        std::vector<int> aIds;
        for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
            aIds.push_back(m_pTwo->GetUnits()[i]->GetId());
        return aIds;
    }
    // Appends the kinds of player two's units not among aKnown, which takes their ids.
    void AppendNewUnitKinds(std::vector<int>& aKnown, std::vector<int>& aMade) const
    {
        const Base::TList<Game::CUnit>& aUnits = m_pTwo->GetUnits();
        for (int i = 0; i < aUnits.Count(); ++i)
            if (std::find(aKnown.begin(), aKnown.end(), aUnits[i]->GetId()) == aKnown.end())
            {
                aKnown.push_back(aUnits[i]->GetId());
                aMade.push_back(int(aUnits[i]->GetUnitType()));
            }
    }
    // A Garage beside the start with the Power Plant and the Fire Station it waits for; null when
    // one of them finds no place.
    Game::CBuilding* PlaceGarageBesideStart()
    {
        if (!PlaceBesideStart(Game::MO_POWER_PLANT, -14) || !PlaceBesideStart(Game::MO_FIRE_STATION, 8))
            return nullptr;
        return PlaceBesideStart(Game::MO_GARAGE, -8);
    }
    // One turn with the factory's network topped up, so that it never waits for grunk or gas;
    // the kinds of the units made in it are appended to aMade.
    void TopUpAndTurn(Game::CBuilding* pFactory, std::vector<int>& aKnown, std::vector<int>& aMade)
    {
        Game::CGame::OnBeginGameLoop();
        pFactory->GetAssetNetwork()->AddGrunk(100);
        pFactory->GetAssetNetwork()->AddGas(50);
        Game::CGame::OnEndGameLoop();
        Turns(1);
        AppendNewUnitKinds(aKnown, aMade);
    }
};

TEST_F(ComputerProductionTest, AHumanChamberMakesItsUnitsWithThePeopleOfItsOwnPool)
{
    // The chamber stands beside the start on the base's network, no hut needed for the test.
    Game::SStructureBalance& chamber = Game::g_balance.GetStructure(Game::MO_HUMAN_CHAMBER);
    const Game::MO_TYPE siteBefore = chamber.moSiteNeeded;
    chamber.moSiteNeeded = Game::MO_UNKNOWN;
    Game::CGame::OnBeginGameLoop();
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGameTile* pTile = GameTest::NearestTileFor(Game::MO_HUMAN_CHAMBER, m_pTwo,
                                                      Game::STilePos(tposStart.x, tposStart.y - 6));
    ASSERT_TRUE(pTile);
    Game::CBuilding* pBuilding =
        m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_HUMAN_CHAMBER, pTile->GetTileIndex(), m_pTwo));
    chamber.moSiteNeeded = siteBefore;
    ASSERT_TRUE(pBuilding);
    auto* pChamber = dynamic_cast<Game::CChamberImpl*>(pBuilding);
    ASSERT_TRUE(pChamber);
    pBuilding->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(pChamber->GetPoolResource(), Game::RES_PEOPLE);
    ASSERT_EQ(pBuilding->GetAssetNetwork()->GetResourceAmount(Game::RES_PEOPLE), 0);

    // An empty pool: nothing is queued there.
    Turns(4);
    EXPECT_FALSE(pBuilding->CastToGameFactory()->IsBuildingUnit());

    // People in the pool, none in the store: a unit is queued.
    Game::CGame::OnBeginGameLoop();
    pChamber->AddToAssetNetwork(Game::SResources(0, 0, 40));
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(pBuilding->GetAssetNetwork()->GetResourceAmount(Game::RES_PEOPLE), 0);
    Turns(4);
    EXPECT_TRUE(pBuilding->CastToGameFactory()->IsBuildingUnit());
}

// A research that waits for its cost, one resource trickling in: the factory, able to pay for
// a unit long before the research has its cost, leaves it to the research, which begins once its
// cost came in. A mutant's research costs people too, which its army units take as well.
TEST_F(ComputerProductionTest, AResearchWaitingForItsCostGetsWhatTricklesInBeforeTheArmysNextUnit)
{
    const struct
    {
        int race;
        Game::MO_TYPE typeFactory, typeLab;
        Game::GAME_TECH tech;
        Game::RES_TYPE resTrickle;
    } aCases[] = {
        {Game::RT_HUMAN, Game::MO_GARAGE, Game::MO_FIRE_STATION, Game::GT_FIRETRUCK_CAPTURE, Game::RES_GRUNK},
        {Game::RT_MUTANT, Game::MO_CHAMBER, Game::MO_CHAMBER, Game::GT_BRAWLER_SKIN, Game::RES_PEOPLE},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(int(c.tech));
        StartGame(c.race);
        // No workers wanted: the factory's units are the army's.
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        m_cpu.SetPlan(plan);
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pFactory = PlaceBesideStart(c.typeFactory, -8);
        Game::CBuilding* pStation = PlaceBesideStart(c.typeLab, 8);
        ASSERT_TRUE(pFactory && pStation);
        GiveArmy(m_cpu.GetAttackSize());
        ASSERT_FALSE(m_pTwo->IsAtPopLimit());
        Game::CAssetNetwork* pNetwork = pFactory->GetAssetNetwork();
        Game::CGame::OnBeginGameLoop();
        // A pile near the base, which the headless start leaves out: grunk is in reach.
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::DropGrunk(Game::STileIndex(Game::STilePos(tposStart.x + 6, tposStart.y - 3)), 1000);
        // Plenty of every resource but the one that trickles in.
        pNetwork->SpendResources(Game::SResources(pNetwork->GetResourceAmount(Game::RES_GRUNK),
                                            pNetwork->GetResourceAmount(Game::RES_GAS),
                                            pNetwork->GetResourceAmount(Game::RES_PEOPLE)));
        for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_GAS, Game::RES_PEOPLE})
            if (type != c.resTrickle)
                pNetwork->AddResource(type, 500);
        Game::SOrderParams order(Game::COrderType(Game::COrderType::OT_RESEARCH_TECH), int(c.tech), Game::STileIndex(),
                                 nullptr);
        pStation->SubmitOrder(order.type, order, false);
        Game::CGame::OnEndGameLoop();
        Game::CResearchBuilding* pLab = pStation->CastToResearchBuilding();
        Tick();
        ASSERT_TRUE(pLab->IsPowered());
        ASSERT_TRUE(pLab->GetResourcesNeeded(nullptr));

        const int nCost = pLab->GetCurrentPurchase()->GetCost().GetAmount(c.resTrickle);
        ASSERT_GT(nCost, 1);
        const int nTrickle = std::max(1, nCost / 6);
        for (int cTurns = 0; cTurns < 3 * nCost / nTrickle && pLab->GetResourcesNeeded(nullptr); ++cTurns)
        {
            Game::CGame::OnBeginGameLoop();
            pNetwork->AddResource(c.resTrickle, nTrickle);
            Game::CGame::OnEndGameLoop();
            Turns(1);
        }
        EXPECT_FALSE(pLab->GetResourcesNeeded(nullptr));
        EXPECT_TRUE(pLab->IsResearching(c.tech));
        EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 0);
    }
}

// A research the income cannot pay (the Fire Station's Capture, whose gas never comes) has its
// while of kept resources and no more: the dearer research ordered after it, Target Tracking,
// gets its own while and begins before the Garage's next unit takes the grunk trickling in.
TEST_F(ComputerProductionTest, AResearchOrderedAfterOneTheIncomeCannotPayGetsItsOwnWhileOfKeptGrunk)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    // Engineering Research as a plain research building, not one bound to a site.
    plan.aSiteStructures.clear();
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -20));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    Game::CBuilding* pStation = PlaceBesideStart(Game::MO_FIRE_STATION, 8);
    Game::CBuilding* pEngineering = PlaceBesideStartUnbound(Game::MO_ENGINEERING_RESEARCH, 14);
    ASSERT_TRUE(pGarage && pStation && pEngineering);
    GiveArmy(m_cpu.GetAttackSize());
    Game::CAssetNetwork* pNetwork = pGarage->GetAssetNetwork();
    Game::CResearchBuilding* pStationLab = pStation->CastToResearchBuilding();
    Game::CResearchBuilding* pEngineeringLab = pEngineering->CastToResearchBuilding();
    // Gas short of Capture's 50.
    SetStore(*pNetwork, 0, 45);
    OrderResearch(*pStation, Game::GT_FIRETRUCK_CAPTURE);
    Turns(3000 / m_cpu.GetReactionTicks() + 10);
    ASSERT_TRUE(pStationLab->IsPowered() && pEngineeringLab->IsPowered());
    ASSERT_TRUE(pStationLab->GetResourcesNeeded(nullptr));

    // What the peons brought in went to the Garage since that while ran out; the new research
    // is left the grunk now. Gas still short of Capture's, enough for Target Tracking's and a car's.
    const int cQueuedBefore = m_cpu.GetStats().cUnitsQueued;
    SetStore(*pNetwork, 0, 45);
    OrderResearch(*pEngineering, Game::GT_TARGET_TRACKING);
    TrickleGrunkUntilResearching(*pNetwork, *pEngineeringLab, 10, 1, 40);
    EXPECT_TRUE(pEngineeringLab->IsResearching(Game::GT_TARGET_TRACKING));
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, cQueuedBefore);
}

// A structure bound to a site (the Remote Viewing of the human plan) is left its research's cost
// until it is paid, past the while any other research is: with grunk coming in slower than that
// while pays for Detection, the Garage still makes nothing before Detection begins.
TEST_F(ComputerProductionTest, ASiteStructuresResearchIsLeftItsCostUntilItIsPaid)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    Game::CBuilding* pViewing = PlaceBesideStartUnbound(Game::MO_REMOTE_VIEWING, 8);
    ASSERT_TRUE(pGarage && pViewing);
    GiveArmy(m_cpu.GetAttackSize());
    Game::CAssetNetwork* pNetwork = pGarage->GetAssetNetwork();
    Game::CResearchBuilding* pLab = pViewing->CastToResearchBuilding();
    SetStore(*pNetwork, 0, 500);
    OrderResearch(*pViewing, Game::GT_DETECTION);
    Turns(1);
    ASSERT_TRUE(pLab->IsPowered() && pLab->GetResourcesNeeded(nullptr));
    const int nCost = pLab->GetCurrentPurchase()->GetCost().GetAmount(Game::RES_GRUNK);
    const int nCarCost = Game::g_pdesignGatCar->GetCost(int(Game::RES_GRUNK), Game::MO_GARAGE);
    ASSERT_GT(nCost, nCarCost);
    // A tenth of the cost every fifth of the while: twice the while to pay it.
    const int cTurnsApart = 3000 / m_cpu.GetReactionTicks() / 5;
    TrickleGrunkUntilResearching(*pNetwork, *pLab, nCost / 10, cTurnsApart, 30 * cTurnsApart);
    EXPECT_TRUE(pLab->IsResearching(Game::GT_DETECTION));
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 0);
}

// A Garage makes Gatling Cars, an Advanced Garage the dearer Tank Car: with grunk trickling in the
// Garage would take it all. The army leaves the Tank Car, a kind not made yet, its cost once; after
// its turn the Garage takes the grunk as it comes again.
TEST_F(ComputerProductionTest, TheFirstUnitOfADearerKindNotMadeYetGetsItsTurnOnce)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Gatling Car"), 1}, {Base::CString(u"Tank Car"), 1}};
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    // The Advanced Garage stands beside the start, no metal site or second age needed for the test.
    Game::CBuilding* pAdvanced = PlaceBesideStartUnbound(Game::MO_ADVANCED_GARAGE, 8);
    ASSERT_TRUE(pGarage && pAdvanced);
    GiveArmy(m_cpu.GetAttackSize());
    Game::CAssetNetwork* pNetwork = pGarage->GetAssetNetwork();
    Game::CGame::OnBeginGameLoop();
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::DropGrunk(Game::STileIndex(Game::STilePos(tposStart.x + 6, tposStart.y - 3)), 1000);
    pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK));
    pNetwork->AddGas(500);
    Game::CGame::OnEndGameLoop();
    // The new factory takes its first turns to come into production.
    Turns(8);
    ASSERT_EQ(m_cpu.GetStats().cUnitsQueued, 0);
    const int nTankCost = Game::g_pdesignBasicTank->GetCost(int(Game::RES_GRUNK), Game::MO_ADVANCED_GARAGE);
    const int nCarCost = Game::g_pdesignGatCar->GetCost(int(Game::RES_GRUNK), Game::MO_GARAGE);
    ASSERT_GT(nTankCost, nCarCost);

    auto trickleUntil = [&](int cMostTurns, const std::function<bool()>& done)
    {
        for (int cTurns = 0; cTurns < cMostTurns && !done(); ++cTurns)
        {
            Game::CGame::OnBeginGameLoop();
            pNetwork->AddGrunk(nCarCost / 4);
            Game::CGame::OnEndGameLoop();
            Turns(1);
        }
    };
    trickleUntil(3 * nTankCost / (nCarCost / 4), [&] { return pAdvanced->CastToGameFactory()->IsBuildingUnit(); });
    ASSERT_TRUE(pAdvanced->CastToGameFactory()->IsBuildingUnit());
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 1);

    // Its turn had, the Garage gets the grunk as it comes again: the next Tank Car is not kept for.
    trickleUntil(6, [&] { return pGarage->CastToGameFactory()->IsBuildingUnit(); });
    EXPECT_TRUE(pGarage->CastToGameFactory()->IsBuildingUnit());
}

// A roach its beacon summons is made neutral and joins the beacon's owner near it: the player
// counts it as made then.
TEST_F(ComputerProductionTest, ARoachSummonedByItsBeaconCountsAsMadeOnceItJoins)
{
    StartGame(Game::RT_MUTANT);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pBeacon = PlaceBesideStartUnbound(Game::MO_ROACH_BEACON, 8);
    ASSERT_TRUE(pBeacon);
    auto* pAsBeacon = dynamic_cast<Game::CRoachBeacon*>(pBeacon);
    ASSERT_TRUE(pAsBeacon);
    Game::CGame::OnBeginGameLoop();
    const Game::STilePos tposBeacon = pBeacon->GetTilePos();
    Game::CRoachImpl* pRoach =
        Game::CRoachImpl::CreateForBeacon(Game::STileIndex(Game::STilePos(tposBeacon.x + 6, tposBeacon.y)), pAsBeacon);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pRoach);
    const int idRoach = pRoach->GetId();
    for (int t = 0; t < 3000 && !(pRoach->GetGamePlayer() == m_pTwo); ++t)
        Tick();
    ASSERT_EQ(Game::CMapObj::LookUpMapObj(idRoach), pRoach);
    ASSERT_TRUE(pRoach->GetGamePlayer() == m_pTwo);
    Turns(2);
    EXPECT_EQ(m_cpu.GetStats().mapUnitsMade.count(Game::U_ROACH) ? m_cpu.GetStats().mapUnitsMade.at(Game::U_ROACH) : 0,
              1);
}

} // namespace

// A Fire Truck's net takes units alone: the player keeps one for the base's fires and intruders,
// and the Garage makes the army's fighters while it stands.
TEST_F(ComputerProductionTest, OneFireTruckIsKeptAndTheArmysFightersComeWhileItStands)
{
    const struct
    {
        int cFireTrucksStanding;
        int unitTypeQueued;
    } aCases[] = {{0, Game::U_FIRE_TRUCK}, {1, Game::U_GATLING_CAR}};
    for (const auto& c : aCases)
    {
        StartGame();
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        plan.aUnits = {{Base::CString(u"Fire Truck"), 1}, {Base::CString(u"Gatling Car"), 1}};
        m_cpu.SetPlan(plan);
        Game::CBuilding* pGarage = PlaceGarageBesideStart();
        ASSERT_TRUE(pGarage);
        Game::CGame::OnBeginGameLoop();
        pGarage->GetAssetNetwork()->AddGrunk(1000);
        pGarage->GetAssetNetwork()->AddGas(500);
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        for (int i = 0; i < c.cFireTrucksStanding; ++i)
            ASSERT_TRUE(m_pTwo->CreateUnit(Game::g_pdesignFireTruck, nullptr,
                                           Game::STileIndex(Game::STilePos(tposStart.x - 4 + i, tposStart.y + 5))));
        Game::CGame::OnEndGameLoop();
        Game::IGameFactory* pFactory = pGarage->CastToGameFactory();
        for (int cTurns = 0; cTurns < 12 && !pFactory->IsBuildingUnit(); ++cTurns)
            Turns(1);
        Game::CDesign* pDesign = nullptr;
        float fProgress = 0.0f;
        ASSERT_TRUE(pFactory->GetCurrentBuild(pDesign, fProgress)) << c.cFireTrucksStanding;
        EXPECT_EQ(int(pDesign->GetUnitType()), c.unitTypeQueued) << c.cFireTrucksStanding;
    }
}

// The Human Chamber pays its units' people from its own pool, which no other factory uses: it
// comes first to the grunk, else the Garage built before it (a lower identifier) would take each
// unit's worth as it comes in and the Chamber would never make a Brawler.
TEST_F(ComputerProductionTest, AHumanChamberComesFirstToTheGrunkBeforeTheFactoriesBuiltEarlier)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Gatling Car"), 1}, {Base::CString(u"Brawler"), 1}};
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    Game::CBuilding* pChamber = PlaceBesideStartUnbound(Game::MO_HUMAN_CHAMBER, 8);
    ASSERT_TRUE(pGarage && pChamber);
    ASSERT_LT(pGarage->GetId(), pChamber->GetId());
    Game::CGame::OnBeginGameLoop();
    dynamic_cast<Game::CChamberImpl*>(pChamber)->AddToAssetNetwork(Game::SResources(0, 0, 40));
    pGarage->GetAssetNetwork()->AddGrunk(1000);
    pGarage->GetAssetNetwork()->AddGas(500);
    Game::CGame::OnEndGameLoop();
    Game::IGameFactory* pGarageFactory = pGarage->CastToGameFactory();
    Game::IGameFactory* pChamberFactory = pChamber->CastToGameFactory();
    for (int cTurns = 0; cTurns < 12 && !pGarageFactory->IsBuildingUnit() && !pChamberFactory->IsBuildingUnit(); ++cTurns)
        Turns(1);
    EXPECT_TRUE(pChamberFactory->IsBuildingUnit());
    EXPECT_FALSE(pGarageFactory->IsBuildingUnit());
}

// A hard player researches only what a metal site needs until it has queued its army; a
// structure bound to a site (the Remote Viewing of the human plan) comes late, so its tech is
// researched once the player holds grunk to spare or its army stands, and not before.
TEST_F(ComputerProductionTest, ASiteStructuresTechIsResearchedOnceThePlayerHoldsGrunkToSpareOrItsArmyStands)
{
    const struct
    {
        int nGrunk;
        bool bArmy;
        bool bResearched;
    } aCases[] = {{100, false, false}, {400, false, true}, {100, true, true}};
    for (const auto& c : aCases)
    {
        StartGame();
        if (c.bArmy)
            GiveArmy(m_cpu.GetAttackSize());
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        plan.cResearchFrom = 0;
        plan.aResearch.clear();
        m_cpu.SetPlan(plan);
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pViewing = PlaceBesideStartUnbound(Game::MO_REMOTE_VIEWING, 8);
        ASSERT_TRUE(pViewing);
        Game::CAssetNetwork* pNetwork = pViewing->GetAssetNetwork();
        Game::CGame::OnBeginGameLoop();
        pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK));
        pNetwork->AddGrunk(c.nGrunk);
        pNetwork->AddGas(500);
        Game::CGame::OnEndGameLoop();
        Turns(4);
        EXPECT_EQ(m_cpu.GetStats().cResearchOrdered > 0, c.bResearched) << c.nGrunk << " army " << c.bArmy;
    }
}

// A hard player researches nothing of its plan before it has queued two attacks' worth of army,
// and its research buildings hold one tech each for good: once its army stands at home, its base
// is calm and the store holds a tech's cost, its free Barracks researches one of its techs; with
// no army, or too little grunk, it waits.
TEST_F(ComputerProductionTest, AHardPlayersFreeResearchBuildingResearchesOnceItsArmyStandsAndTheStoreHoldsTheCost)
{
    const struct
    {
        bool bArmy;
        int nGrunk;
        bool bResearches;
    } aCases[] = {{true, 300, true}, {false, 300, false}, {true, 30, false}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "army " << c.bArmy << ", grunk " << c.nGrunk);
        StartGame();
        Ai::SBuildPlan plan = BarePlan();
        plan.aSiteStructures.clear();
        m_cpu.SetPlan(plan);
        ASSERT_FALSE(m_cpu.ResearchesPlan());
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pBarracks = PlaceBesideStart(Game::MO_BARRACKS, 8);
        ASSERT_TRUE(pBarracks);
        if (c.bArmy)
            GiveArmy(m_cpu.GetAttackSize());
        SetStore(*pBarracks->GetAssetNetwork(), c.nGrunk, 500);
        Turns(2);
        Game::CResearchBuilding* pLab = pBarracks->CastToResearchBuilding();
        EXPECT_EQ(pLab->IsResearching(Game::GT_UNKNOWN) || pLab->GetSpecialty() != Game::GT_UNKNOWN, c.bResearches);
    }
}

// A research at a structure bound to a site waits for its cost (Detection's gas here): once it
// has waited long, the structures beyond the plan's own wait for it a while too, else they would
// take the grunk as it comes in; before that, with the research paid, and after that while, a free
// hut near gets its Human Chamber at once.
TEST_F(ComputerProductionTest, AResearchThatWaitedLongHoldsTheStructuresBeyondThePlansOwnForAWhile)
{
    const struct
    {
        bool bWaiting;
        int cTurnsBeforeHut;
        bool bPlanned;
    } aCases[] = {{true, 5, true}, {true, 160, false}, {false, 160, true}, {true, 420, true}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "waiting " << c.bWaiting << ", turns " << c.cTurnsBeforeHut);
        StartGame();
        Ai::SBuildPlan plan = BarePlan();
        plan.aSiteStructures = {Game::MO_REMOTE_VIEWING, Game::MO_HUMAN_CHAMBER};
        plan.typeMetalSite = Game::MO_UNKNOWN;
        plan.nPowerReserve = -1000;
        m_cpu.SetPlan(plan);
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pViewing = PlaceBesideStartUnbound(Game::MO_REMOTE_VIEWING, 8);
        ASSERT_TRUE(pViewing);
        GiveArmy(m_cpu.GetAttackSize());
        // Without the gas Detection waits; with it, it is paid at once.
        SetStore(*pViewing->GetAssetNetwork(), 400, c.bWaiting ? 0 : 500);
        OrderResearch(*pViewing, Game::GT_DETECTION);
        // The gas that comes in is taken away while Detection is to wait.
        Game::CAssetNetwork* pNetwork = pViewing->GetAssetNetwork();
        auto turn = [&]
        {
            if (c.bWaiting)
            {
                Game::CGame::OnBeginGameLoop();
                pNetwork->SpendResources(Game::SResources(0, pNetwork->GetResourceAmount(Game::RES_GAS), 0));
                Game::CGame::OnEndGameLoop();
            }
            Turns(1);
        };
        for (int cTurns = 0; cTurns < c.cTurnsBeforeHut; ++cTurns)
            turn();
        ASSERT_EQ(pViewing->CastToResearchBuilding()->GetResourcesNeeded(nullptr), c.bWaiting);
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGame::OnBeginGameLoop();
        const Game::STileIndex tiHut(Game::STilePos(tposStart.x, tposStart.y - 9));
        ASSERT_TRUE(Game::CreateSiteMapObj(Game::MO_HUT, Game::SCreateParams(Game::MO_HUT, tiHut, Game::g_pNeutralPlayer)));
        Game::CGame::OnEndGameLoop();
        bool bPlanned = false;
        for (int cTurns = 0; cTurns < 10 && !bPlanned; ++cTurns)
        {
            turn();
            bPlanned = PendingSiteType() == Game::MO_HUMAN_CHAMBER || m_pTwo->GetSitePlans().Count() > 0;
        }
        EXPECT_EQ(bPlanned, c.bPlanned);
    }
}

// Units stranded at home hold the ground army's factories back for the flyers and transports,
// yet the Human Chamber, the one maker of its kinds, still makes a Brawler the player never made.
TEST_F(ComputerProductionTest, HoldingGroundTheHumanChamberStillMakesAKindNeverMadeAndTheGarageWaits)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Gatling Car"), 1}, {Base::CString(u"Brawler"), 1}};
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    Game::CBuilding* pChamber = PlaceBesideStartUnbound(Game::MO_HUMAN_CHAMBER, 8);
    ASSERT_TRUE(pGarage && pChamber);
    // A ridge over the whole height of the map between the starts: the army cannot walk over.
    Game::CGame::OnBeginGameLoop();
    const int c = Game::g_nMapTileWidth / 2;
    for (int y = 0; y < Game::g_nMapTileHeight; ++y)
        for (int x = c - 8; x <= c + 8; ++x)
            Game::STileIndex(Game::STilePos(x, y)).GetGameTile()->SetFlatness(0.3f);
    Game::CMoveEngine::HighLevelMovetoManager()->OnWarpGatesLinked(nullptr, nullptr);
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    for (int i = 0; i < m_cpu.GetAttackSize(); ++i)
        ASSERT_TRUE(
            m_pTwo->CreateUnit(Game::g_pdesignGatCar, nullptr,
                               Game::STileIndex(Game::STilePos(tposStart.x + 6, tposStart.y - 4 + i))));
    dynamic_cast<Game::CChamberImpl*>(pChamber)->AddToAssetNetwork(Game::SResources(0, 0, 40));
    pGarage->GetAssetNetwork()->AddGrunk(1000);
    pGarage->GetAssetNetwork()->AddGas(500);
    Game::CGame::OnEndGameLoop();
    Game::IGameFactory* pGarageFactory = pGarage->CastToGameFactory();
    Game::IGameFactory* pChamberFactory = pChamber->CastToGameFactory();
    for (int cTurns = 0; cTurns < 12 && !pChamberFactory->IsBuildingUnit(); ++cTurns)
        Turns(1);
    EXPECT_TRUE(pChamberFactory->IsBuildingUnit());
    EXPECT_FALSE(pGarageFactory->IsBuildingUnit());
}

// The army's units come in the plan's shares as one repeating sequence, taken up where it stands:
// the places of a design the factory does not make (the Brawler is the Human Chamber's) pass to
// the next unit of the plan, and so do those of a serving kind once its one unit stands.
TEST_F(ComputerProductionTest, TheArmysUnitsFollowThePlansSharesAsOneRepeatingSequence)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Gatling Car"), 2}, {Base::CString(u"Brawler"), 1}, {Base::CString(u"Fire Truck"), 1}};
    m_cpu.SetPlan(plan);
    Game::CBuilding* pGarage = PlaceGarageBesideStart();
    ASSERT_TRUE(pGarage);
    std::vector<int> aKnown = UnitIdsOfTwo();
    std::vector<int> aMade;
    for (int cTurns = 0; cTurns < 300 && aMade.size() < 6; ++cTurns)
    {
        TopUpAndTurn(pGarage, aKnown, aMade);
    }
    const int G = Game::U_GATLING_CAR, F = Game::U_FIRE_TRUCK;
    EXPECT_EQ(aMade, (std::vector<int>{G, G, F, G, G, G}));
}

// The sequence taken up at a place whose unit the factory does not make or no longer wants goes
// on to the plan's later units, a unit of no share among them, and from its last unit to its
// first: the Garage makes the one Fire Truck at its place and Gatling Cars at every other.
struct SSharesCase
{
    const char* pszName;
    std::vector<std::pair<const char16_t*, int>> aShares;
    std::vector<int> aExpected;
};

class ComputerProductionSharesTest : public ComputerProductionTest, public ::testing::WithParamInterface<SSharesCase>
{
};

TEST_P(ComputerProductionSharesTest, TheSharesPassOverUnitsNotMadeToLaterOnesAndFromTheLastToTheFirst)
{
    const SSharesCase& c = GetParam();
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits.clear();
    for (const auto& [pszDesign, nShare] : c.aShares)
        plan.aUnits.push_back({Base::CString(pszDesign), nShare});
    m_cpu.SetPlan(plan);
    Game::CBuilding* pGarage = PlaceGarageBesideStart();
    ASSERT_TRUE(pGarage);
    std::vector<int> aKnown = UnitIdsOfTwo();
    std::vector<int> aMade;
    for (int cTurns = 0; cTurns < 300 && aMade.size() < c.aExpected.size(); ++cTurns)
        TopUpAndTurn(pGarage, aKnown, aMade);
    EXPECT_EQ(aMade, c.aExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ComputerProductionSharesTest,
    ::testing::Values(SSharesCase{"AUnitOfNoShare",
                                  {{u"Gatling Car", 1}, {u"Brawler", 2}, {u"Fire Truck", 0}, {u"Gatling Car", 1}},
                                  {Game::U_GATLING_CAR, Game::U_FIRE_TRUCK, Game::U_GATLING_CAR, Game::U_GATLING_CAR,
                                   Game::U_GATLING_CAR, Game::U_GATLING_CAR}},
                      SSharesCase{"FromTheLastUnitToTheFirst",
                                  {{u"Gatling Car", 1}, {u"Brawler", 1}, {u"Fire Truck", 2}},
                                  {Game::U_GATLING_CAR, Game::U_FIRE_TRUCK, Game::U_GATLING_CAR, Game::U_GATLING_CAR,
                                   Game::U_GATLING_CAR, Game::U_GATLING_CAR}}),
    [](const ::testing::TestParamInfo<SSharesCase>& info) { return std::string(info.param.pszName); });

// An enemy flyer in the team's sight: the Garage makes units that hit air (Gatling Cars) ahead of
// the plan's Fire Truck, which does not, until the army holds as many of them as a wave (two).
TEST_F(ComputerProductionTest, AnEnemyFlyerSeenCallsForUnitsThatHitAirUntilAWaveOfThemStands)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Fire Truck"), 1}};
    m_cpu.SetPlan(plan);
    m_cpu.SetBaseAttacksThreshold(2.0f);
    Game::CBuilding* pGarage = PlaceGarageBesideStart();
    ASSERT_TRUE(pGarage);
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGame::OnBeginGameLoop();
    Game::CUnit* pFlyer = Game::CPlayer::LookUpPlayer(1)->CreateUnit(
        Game::g_pdesignZeppelin, nullptr, Game::STileIndex(Game::STilePos(tposStart.x + 10, tposStart.y)));
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pFlyer);
    std::vector<int> aKnown = UnitIdsOfTwo();
    std::vector<int> aMade;
    const int G = Game::U_GATLING_CAR, F = Game::U_FIRE_TRUCK;
    for (int cTurns = 0; cTurns < 300 && aMade.size() < 6 && std::find(aMade.begin(), aMade.end(), F) == aMade.end();
         ++cTurns)
        TopUpAndTurn(pGarage, aKnown, aMade);
    // The unit queued as the second one comes out is chosen before the army is counted again.
    const auto itTruck = std::find(aMade.begin(), aMade.end(), F);
    ASSERT_NE(itTruck, aMade.end());
    EXPECT_TRUE(std::all_of(aMade.begin(), itTruck, [&](int type) { return type == G; }));
    EXPECT_GE(itTruck - aMade.begin(), 2);
    EXPECT_LE(itTruck - aMade.begin(), 3);
}

// The plan's designs are found among a factory's once for each list it offers: a plan set anew
// (here with more units, the first of which the Garage does not make) is read afresh, so the
// Garage that made the old plan's Gatling Cars makes the new plan's Fire Truck next.
TEST_F(ComputerProductionTest, APlanSetAnewDecidesTheFactorysNextUnit)
{
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    plan.aUnits = {{Base::CString(u"Gatling Car"), 1}};
    m_cpu.SetPlan(plan);
    Game::CBuilding* pGarage = PlaceGarageBesideStart();
    ASSERT_TRUE(pGarage);
    std::vector<int> aKnown = UnitIdsOfTwo();
    std::vector<int> aMade;
    for (int cTurns = 0; cTurns < 300 && aMade.size() < 2; ++cTurns)
    {
        TopUpAndTurn(pGarage, aKnown, aMade);
        // Once the Garage builds the old plan's unit, the new plan decides the one after it.
        if (pGarage->CastToGameFactory()->IsBuildingUnit() && plan.aUnits.size() == 1)
        {
            plan.aUnits = {{Base::CString(u"Brawler"), 1}, {Base::CString(u"Fire Truck"), 1}};
            m_cpu.SetPlan(plan);
        }
    }
    EXPECT_EQ(aMade, (std::vector<int>{Game::U_GATLING_CAR, Game::U_FIRE_TRUCK}));
}

// A kind of the second age on is named at one place of the shares' many: once it is open and an
// army stands, the factory makes the first unit of each such kind (in the plan's order, one kind
// at a time) before going on with the shares where they stand, and without the army the shares
// decide alone.
TEST_F(ComputerProductionTest, TheFirstUnitOfALaterAgeKindComesBeforeTheSharesOnceTheArmyStands)
{
    struct SCase
    {
        bool bArmy;
        std::vector<int> aExpected;
    };
    const int T = Game::U_TANK_CAR, F = Game::U_FLAME_TANK, S = Game::U_SEMI;
    for (const SCase& c : {SCase{true, {T, F, S, F}}, SCase{false, {T, T, T, F}}})
    {
        SCOPED_TRACE(c.bArmy ? "with an army" : "without an army");
        StartGame();
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        plan.aUnits = {{Base::CString(u"Tank Car"), 3}, {Base::CString(u"Flame Tank"), 1}, {Base::CString(u"Semi"), 1}};
        m_cpu.SetPlan(plan);
        const AiTest::CEveryAgeOpen everyAgeOpen;
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pAdvanced = PlaceBesideStartUnbound(Game::MO_ADVANCED_GARAGE, 8);
        ASSERT_TRUE(pAdvanced);
        if (c.bArmy)
            GiveArmy(m_cpu.GetAttackSize());
        std::vector<int> aKnown = UnitIdsOfTwo();
        std::vector<int> aMade;
        for (int cTurns = 0; cTurns < 400 && aMade.size() < c.aExpected.size(); ++cTurns)
        {
            SetStore(*pAdvanced->GetAssetNetwork(), 1000, 500);
            Turns(1);
            AppendNewUnitKinds(aKnown, aMade);
        }
        EXPECT_EQ(aMade, c.aExpected);
    }
}

// While the army leaves the first unit of a third-age kind its cost (the Semi, 150 grunk), a
// structure bound to a site does not take that grunk: with 140 in store the Human Chamber waits
// for the Semi. The first Tank Car, of the second age, leaves no such claim: the Chamber goes on
// the hut.
TEST_F(ComputerProductionTest, ASiteStructureLeavesAWaitingThirdAgeKindItsGrunk)
{
    for (const auto& [pszKind, bChamberPlanned] : {std::pair{u"Semi", false}, std::pair{u"Tank Car", true}})
    {
        SCOPED_TRACE(testing::Message() << (bChamberPlanned ? "Tank Car" : "Semi"));
        StartGame();
        Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
        plan.cWorkers = 0;
        plan.cResearchFrom = 0;
        plan.aStructures.clear();
        plan.aSiteStructures = {Game::MO_HUMAN_CHAMBER};
        plan.typeMetalSite = Game::MO_UNKNOWN;
        plan.nPowerReserve = -1000;
        plan.aUnits = {{Base::CString(pszKind), 1}};
        m_cpu.SetPlan(plan);
        const AiTest::CEveryAgeOpen everyAgeOpen;
        ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
        Game::CBuilding* pAdvanced = PlaceBesideStartUnbound(Game::MO_ADVANCED_GARAGE, 8);
        ASSERT_TRUE(pAdvanced);
        GiveArmy(m_cpu.GetAttackSize());
        // No gas: the kind's first unit waits for its cost.
        for (int cTurns = 0; cTurns < 8; ++cTurns)
        {
            SetStore(*pAdvanced->GetAssetNetwork(), 140, 0);
            Turns(1);
        }
        ASSERT_FALSE(pAdvanced->CastToGameFactory()->IsBuildingUnit());
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGame::OnBeginGameLoop();
        const Game::STileIndex tiHut(Game::STilePos(tposStart.x + 9, tposStart.y));
        const Game::CMapObj* pHut = Game::CreateSiteMapObj(
            Game::MO_HUT, Game::SCreateParams(Game::MO_HUT, tiHut, Game::g_pNeutralPlayer));
        Game::CGame::OnEndGameLoop();
        ASSERT_TRUE(pHut);
        for (int cTurns = 0; cTurns < 4 && PendingSiteType() == Game::MO_UNKNOWN; ++cTurns)
        {
            SetStore(*pAdvanced->GetAssetNetwork(), 140, 0);
            Turns(1);
        }
        EXPECT_EQ(PendingSiteType() == Game::MO_HUMAN_CHAMBER, bChamberPlanned);
    }
}

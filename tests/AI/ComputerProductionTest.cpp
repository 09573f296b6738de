// A computer player's factories, driven tick by tick in a real game: a factory on a hut (the
// Human Chamber) pays its people from the pool it fills itself, which the network's store never
// holds, so the player makes its units once the pool has enough; a research waiting for its
// cost gets the grunk that trickles in before the army's next unit.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/GameTile.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Movement/OrderParams.h"
#include "GameBase/Balance.h"

#include <gtest/gtest.h>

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

TEST_F(ComputerProductionTest, AResearchWaitingForItsCostGetsTheGrunkBeforeTheArmysNextUnit)
{
    // No workers wanted: the garage's units are the army's.
    Ai::SBuildPlan plan = Ai::ChooseBuildPlan(m_pTwo->GetRace());
    plan.cWorkers = 0;
    m_cpu.SetPlan(plan);
    ASSERT_TRUE(PlaceBesideStart(Game::MO_POWER_PLANT, -14));
    Game::CBuilding* pGarage = PlaceBesideStart(Game::MO_GARAGE, -8);
    Game::CBuilding* pStation = PlaceBesideStart(Game::MO_FIRE_STATION, 8);
    ASSERT_TRUE(pGarage && pStation);
    GiveArmy(m_cpu.GetAttackSize());
    ASSERT_FALSE(m_pTwo->IsAtPopLimit());
    Game::CAssetNetwork* pNetwork = pGarage->GetAssetNetwork();
    Game::CGame::OnBeginGameLoop();
    // A pile near the base, which the headless start leaves out: grunk is in reach.
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::DropGrunk(Game::STileIndex(Game::STilePos(tposStart.x + 6, tposStart.y - 3)), 1000);
    pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK));
    Game::SOrderParams order(Game::COrderType(Game::COrderType::OT_RESEARCH_TECH), int(Game::GT_FIRETRUCK_CAPTURE),
                             Game::STileIndex(), nullptr);
    pStation->SubmitOrder(order.type, order, false);
    Game::CGame::OnEndGameLoop();
    Game::CResearchBuilding* pLab = pStation->CastToResearchBuilding();
    Tick();
    ASSERT_TRUE(pLab->IsPowered());
    ASSERT_TRUE(pLab->GetResourcesNeeded(nullptr));

    // The grunk comes in a little at a time (peons may bring more): the garage, able to pay for a
    // unit long before the research has its cost, leaves it to the research, which begins once
    // its cost came in.
    const int nCost = pLab->GetCurrentPurchase()->GetCost().nGrunk;
    constexpr int c_nTrickle = 10;
    int cTurns = 0;
    for (; cTurns < 3 * nCost / c_nTrickle && pLab->GetResourcesNeeded(nullptr); ++cTurns)
    {
        Game::CGame::OnBeginGameLoop();
        pNetwork->AddGrunk(c_nTrickle);
        Game::CGame::OnEndGameLoop();
        Turns(1);
    }
    EXPECT_FALSE(pLab->GetResourcesNeeded(nullptr));
    EXPECT_TRUE(pLab->IsResearching(Game::GT_FIRETRUCK_CAPTURE));
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 0);
}

} // namespace

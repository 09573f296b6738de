// A computer player's factories, driven tick by tick in a real game: a factory on a hut (the
// Human Chamber) pays its people from the pool it fills itself, which the network's store never
// holds, so the player makes its units once the pool has enough.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"

#include <gtest/gtest.h>

namespace
{

class ComputerProductionTest : public AiTest::CComputerRealGameTest
{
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

} // namespace

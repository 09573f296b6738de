// A computer player's orders meet the game's own checks, driven tick by tick in a real game: a site
// on a blocked tile is refused with the text a person's placement gets and the player takes another
// tile; a unit it cannot pay for waits (a person's waits unpaid in the factory) and is queued once
// the resources are in; a plan that cannot become a yard is let go and planned elsewhere.
#include "ComputerRealGameSupport.h"
#include "../Game/PlacementTestSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Structures/Wall.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// The first building of the player that is a factory.
Game::CBuilding* FirstFactory(const Game::CPlayer& player)
{
    for (int i = 0; i < player.GetBuildings().Count(); ++i)
        if (player.GetBuildings()[i]->CastToGameFactory())
            return player.GetBuildings()[i];
    return nullptr;
}

class ComputerRefusalTest : public AiTest::CComputerRealGameTest
{
protected:
    // A factory of the person's like its first one goes up on the tile (as a set-up may lay it).
    static void PlaceMyFactoryAt(Game::STileIndex ti)
    {
        Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
        Game::CBuilding* pMyFactory = FirstFactory(*pMe);
        ASSERT_TRUE(pMyFactory);
        Game::CGame::OnBeginGameLoop();
        ASSERT_TRUE(pMe->CreateBuilding(Game::SCreateParams(pMyFactory->GetType(), ti, pMe)));
        Game::CGame::OnEndGameLoop();
    }
};

// The first unit of the player that is a peon.
Game::CUnitEx* FirstPeon(const Game::CPlayer& player)
{
    for (int i = 0; i < player.GetUnits().Count(); ++i)
        if (Game::CUnitEx* pUnit = player.GetUnits()[i]->CastToCustomUnit(); pUnit && pUnit->GetPeonImpl())
            return pUnit;
    return nullptr;
}

// The player's plan of a building on the tile (the pipes planned with it aside).
Game::CSitePlan* SitePlanAt(const Game::CPlayer& player, Game::STileIndex ti)
{
    for (int i = 0; i < player.GetSitePlans().Count(); ++i)
    {
        Game::CSitePlan* pPlan = player.GetSitePlans()[i];
        if (!pPlan->IsDestroyed() && pPlan->GetTileIndex() == ti && Game::IsBuildingType(pPlan->GetTypeToBe()))
            return pPlan;
    }
    return nullptr;
}

TEST_F(ComputerRefusalTest, ABlockedTileIsRefusedWithAPersonsRefusalTextAndAnotherTileIsTaken)
{
    // Where the computer player puts its first site in this game.
    Tick();
    const Game::STileIndex tiFirst = m_cpu.GetPendingSiteTile();
    ASSERT_TRUE(tiFirst.IsOnMap());
    const Game::CSitePlan* pFirst = SitePlanAt(*m_pTwo, tiFirst);
    ASSERT_TRUE(pFirst);
    const Game::MO_TYPE type = pFirst->GetTypeToBe();

    // The same game with the person's building on that tile.
    StartGame();
    ASSERT_NO_FATAL_FAILURE(PlaceMyFactoryAt(tiFirst));

    // A person placing the site there for the computer player's player meets the game's refusal.
    Game::CUnitEx* pPeon = FirstPeon(*m_pTwo);
    ASSERT_TRUE(pPeon);
    Base::CString strWhy;
    Game::SIsAvailableForTypeParams params(type, m_pTwo);
    params.pBuilder = pPeon;
    params.pstrRefusal = &strWhy;
    EXPECT_FALSE(Game::IsAvailableForType(*tiFirst.GetGameTile(), params));
    EXPECT_FALSE(strWhy.IsEmpty());

    // The computer player meets the same check and takes the next free tile, which the game accepts.
    Tick();
    EXPECT_EQ(m_cpu.GetStats().cStructuresPlanned, 1);
    const Game::STileIndex tiTaken = m_cpu.GetPendingSiteTile();
    ASSERT_TRUE(tiTaken.IsOnMap());
    EXPECT_NE(tiTaken, tiFirst);
    EXPECT_FALSE(SitePlanAt(*m_pTwo, tiFirst));
    const Game::CSitePlan* pTaken = SitePlanAt(*m_pTwo, tiTaken);
    ASSERT_TRUE(pTaken);
    EXPECT_EQ(pTaken->GetTypeToBe(), type);
}

// A plan of the player's for a building on another tile than the one given.
const Game::CSitePlan* BuildingPlanOtherThanAt(const Game::CPlayer& player, Game::STileIndex ti)
{
    for (int i = 0; i < player.GetSitePlans().Count(); ++i)
    {
        const Game::CSitePlan* pPlan = player.GetSitePlans()[i];
        if (!pPlan->IsDestroyed() && pPlan->GetTileIndex() != ti && Game::IsBuildingType(pPlan->GetTypeToBe()))
            return pPlan;
    }
    return nullptr;
}

// The first building type that makes workers, made for the player beside its start.
Game::CBuilding* MakeWorkerFactory(Game::CPlayer& player, int dx)
{
    for (int t = Game::MO_BUILDING_START; t <= Game::MO_BUILDING_END; ++t)
    {
        const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(Game::MO_TYPE(t));
        bool bWorkers = false;
        for (int i = 0; pBalance && i < pBalance->m_aDesigns.Count(); ++i)
            bWorkers = bWorkers || pBalance->m_aDesigns[i]->m_bBuilder;
        if (!bWorkers)
            continue;
        const Game::STilePos tpos(Game::STileIndex::Unchecked(player.GetStartTile()));
        Game::CGameTile* pTile = GameTest::NearestTileFor(Game::MO_TYPE(t), &player, Game::STilePos(tpos.x + dx, tpos.y));
        Game::CAssetNetwork* pStore = player.GetBuildings().IsEmpty() ? nullptr : player.GetBuildings()[0]->GetAssetNetwork();
        Game::CBuilding* pFactory =
            pTile ? player.CreateBuilding(Game::SCreateParams(Game::MO_TYPE(t), pTile->GetTileIndex(), &player)) : nullptr;
        // Joined to the start's store, as its pipes would join it.
        if (pFactory && pStore)
            pFactory->SetAssetNetwork(pStore);
        return pFactory;
    }
    return nullptr;
}

const Game::CDesign* WorkerDesign(Game::IGameFactory& factory)
{
    Base::TList<Game::CDesign> aDesigns;
    factory.GetBuildableDesigns(aDesigns, false);
    for (int i = 0; i < aDesigns.Count(); ++i)
        if (aDesigns[i]->m_bBuilder)
            return aDesigns[i];
    return nullptr;
}

void SpendAllGrunk(Game::CBuilding& building)
{
    Game::CAssetNetwork* pNetwork = building.GetAssetNetwork();
    ASSERT_TRUE(pNetwork);
    ASSERT_TRUE(pNetwork->SpendResources(Game::SResources(pNetwork->GetResourceAmount(Game::RES_GRUNK), 0, 0)));
}

TEST_F(ComputerRefusalTest, AUnitItCannotPayForWaitsAsAPersonsDoesAndIsQueuedOnceItCan)
{
    Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
    Game::CGame::OnBeginGameLoop();
    Game::CBuilding* pMine = MakeWorkerFactory(*pMe, 6);
    Game::CBuilding* pTheirs = MakeWorkerFactory(*m_pTwo, 6);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pMine && pTheirs);
    Game::IGameFactory& mine = *pMine->CastToGameFactory();
    Game::IGameFactory& theirs = *pTheirs->CastToGameFactory();
    const Game::CDesign* pWorker = WorkerDesign(theirs);
    ASSERT_TRUE(pWorker);
    ASSERT_GT(pWorker->GetCost(Game::RES_GRUNK, pTheirs->GetType()), 0);
    SpendAllGrunk(*pMine);
    SpendAllGrunk(*pTheirs);

    // A person's unit without the grunk for it is taken by the factory and waits there unpaid.
    Base::CString strWhy;
    Game::CGame::OnBeginGameLoop();
    EXPECT_TRUE(mine.QueueUnit(WorkerDesign(mine), &strWhy)) << strWhy.ToUTF8().c_str();
    Game::CGame::OnEndGameLoop();
    const int cMyUnits = pMe->GetUnits().Count();

    // The computer player holds its order back while it cannot pay: nothing queued, nothing refused.
    for (int t = 0; t < 100; ++t)
        Tick();
    EXPECT_TRUE(mine.IsBuildingUnit());
    EXPECT_EQ(pMe->GetUnits().Count(), cMyUnits);
    EXPECT_FALSE(theirs.IsBuildingUnit());
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 0);
    EXPECT_EQ(m_cpu.GetStats().cUnitsRefused, 0);

    // Once the resources are in, its next turn queues the worker (enough for its structures too).
    for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
        pTheirs->GetAssetNetwork()->AddResource(type, 10 * pWorker->GetCost(int(type), pTheirs->GetType()));
    for (int t = 0; t < m_cpu.GetReactionTicks(); ++t)
        Tick();
    EXPECT_EQ(m_cpu.GetStats().cUnitsQueued, 1);
    EXPECT_TRUE(theirs.IsBuildingUnit());
    EXPECT_EQ(m_cpu.GetStats().cUnitsRefused, 0);
}

TEST_F(ComputerRefusalTest, APlanWhoseTileSomethingElseTakesIsDroppedAndPlannedAgain)
{
    Tick();
    const Game::STileIndex tiFirst = m_cpu.GetPendingSiteTile();
    const Game::MO_TYPE type = PendingSiteType();
    ASSERT_NE(type, Game::MO_UNKNOWN);

    // A wall of the person's goes up on the planned tile (as a set-up may lay it). A wall lays no
    // pipe: a pipe joined under the plan would have the game refuse the plan itself at once.
    Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
    Game::CGame::OnBeginGameLoop();
    ASSERT_TRUE(Game::CWall::Create(Game::SCreateParams(Game::MO_WALL, tiFirst, pMe)));
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(SitePlanAt(*m_pTwo, tiFirst));

    // The next turn lets the plan go and puts the structure elsewhere.
    for (int t = 0; t < m_cpu.GetReactionTicks() * 2; ++t)
        Tick();
    EXPECT_FALSE(SitePlanAt(*m_pTwo, tiFirst));
    EXPECT_EQ(m_cpu.GetStats().cPlansDropped, 1);
    const Game::CSitePlan* pAgain = BuildingPlanOtherThanAt(*m_pTwo, tiFirst);
    ASSERT_TRUE(pAgain);
    EXPECT_EQ(pAgain->GetTypeToBe(), type);
}

TEST_F(ComputerRefusalTest, APlanThatNeverBecomesAYardIsDroppedAndPlannedAgain)
{
    // This map has no piles: a human peon finds no grunk to start its plan with, and with the
    // player's networks emptied right after the plan no pipe under it is paid for, so the first
    // plan waits for ever.
    Tick();
    const Game::STileIndex tiFirst = m_cpu.GetPendingSiteTile();
    ASSERT_TRUE(tiFirst.IsOnMap());
    std::vector<std::pair<Game::CAssetNetwork*, int>> aTaken;
    for (int i = 0; i < m_pTwo->GetAssetNetworks().Count(); ++i)
    {
        Game::CAssetNetwork* pNetwork = m_pTwo->GetAssetNetworks()[i];
        const int nGrunk = pNetwork->GetResourceAmount(Game::RES_GRUNK);
        ASSERT_TRUE(pNetwork->SpendGrunk(nGrunk));
        aTaken.emplace_back(pNetwork, nGrunk);
    }
    for (int t = 0; t < 5000; ++t)
        Tick();
    ASSERT_TRUE(SitePlanAt(*m_pTwo, tiFirst));
    EXPECT_EQ(m_cpu.GetStats().cPlansDropped, 0);
    for (int t = 0; t < 2000; ++t)
        Tick();
    EXPECT_FALSE(SitePlanAt(*m_pTwo, tiFirst));
    EXPECT_EQ(m_cpu.GetStats().cPlansDropped, 1);
    // With its grunk back the player plans the structure again elsewhere.
    for (const auto& [pNetwork, nGrunk] : aTaken)
        pNetwork->AddResource(Game::RES_GRUNK, nGrunk);
    for (int t = 0; t < m_cpu.GetReactionTicks() * 2; ++t)
        Tick();
    EXPECT_TRUE(BuildingPlanOtherThanAt(*m_pTwo, tiFirst));
}

} // namespace

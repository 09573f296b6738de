// A real two-player game with the shipped balance: each player's factory builds units that are
// paid for out of its network, the human player's factory waits at its team's population limit
// and goes on once room frees up, the units appear at the exit tile and walk to the rally point,
// and a Human Chamber fills its pool. 3000 ticks, the same checksum every tick in two runs. Then a
// stage saved with the factories loads them with their rally and flee tiles, and two factories
// waiting at the limit wait again after a stage load and start in the tick a unit of the team goes.
#include "FactoryTestSupport.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "PlacementTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;

namespace
{

struct SFactoryRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    int anUnitsMade[2] = {0, 0};
    SResources aPaid[2];
    bool bWaitedAtLimit = false;
    int cUnitsWhileWaiting = 0;
    bool bMadeAfterRoom = false;
    bool bRestartedAtOnce = false;
    bool bAppearedAtExit = true;
    bool bReachedRally = false;
    int nPool = 0;
};

// The player's factory on the nearest tile that would take a one-tile building.
CFactory* PlaceNear(MO_TYPE type, CPlayer* pPlayer, int x, int y)
{
    CGameTile* pTile = GameTest::NearestTileFor(MO_TRACTION_PLANT, pPlayer, STilePos(x, y));
    CBuilding* p = pTile ? pPlayer->CreateBuilding(SCreateParams(type, pTile->GetTileIndex(), pPlayer)) : nullptr;
    return p ? p->CastToFactory() : nullptr;
}

STileIndex FreeTile(int x, int y)
{
    for (int r = 0; r < 40; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const STilePos tpos(x + dx, y + dy);
                if (tpos.IsOnMap() && tpos.GetGameTile()->IsEmpty() && !tpos.GetGameTile()->IsSteep())
                    return STileIndex(tpos);
            }
    return STileIndex();
}

SResources StoreOf(CFactory* p)
{
    const CResourceStore& store = p->GetAssetNetwork()->GetStore();
    return SResources(store.nGrunk, store.nGas, store.nPeople);
}

SFactoryRun RunFactoryGame()
{
    SFactoryRun run;
    GameTest::SetTwoPlayerSettings(2828, 0, 1);
    GameTest::CRealGame game;
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CFactory* apFactories[2] = {PlaceNear(MO_GARAGE, g_aPlayers[0], nSide / 4, nSide / 2),
                                PlaceNear(MO_CHAMBER, g_aPlayers[1], 3 * nSide / 4, nSide / 2)};
    CFactory* pChamberFactory = PlaceNear(MO_HUMAN_CHAMBER, g_aPlayers[0], nSide / 4, nSide / 2 + 10);
    auto* pChamber = dynamic_cast<CChamberImpl*>(pChamberFactory);
    CDesign* apDesigns[2] = {g_pdesignGatCar, g_pdesignBrawler};
    run.bPlaced = apFactories[0] && apFactories[1] && pChamber;
    if (!run.bPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    const int aidFactories[2] = {apFactories[0]->GetId(), apFactories[1]->GetId()};
    SResources aBefore[2];
    for (int i = 0; i < 2; ++i)
    {
        FactoryTest::StoreInNetwork(apFactories[i]->GetAssetNetwork(), SResources(2000, 500, 100));
        aBefore[i] = StoreOf(apFactories[i]);
    }
    // The human team is one unit short of its population limit.
    CPlayer* pMe = g_aPlayers[0];
    IGameTeam* pMyTeam = pMe->GetTeam();
    std::vector<int> aidFillers;
    for (int i = 0; pMyTeam->GetPopulation() < pMyTeam->GetPopLimit() - 1 && i < 400; ++i)
        if (CUnit* pFiller = pMe->CreateUnit(g_pdesignGatCar, nullptr, FreeTile(nSide / 4, 3 * nSide / 4)))
            aidFillers.push_back(pFiller->GetId());
    for (int i = 0; i < 2; ++i)
        for (int n = 0; n < 3; ++n)
            EXPECT_TRUE(apFactories[i]->QueueUnit(apDesigns[i], nullptr)) << "player " << i;
    CGame::OnEndGameLoop();

    std::vector<int> aidMine;
    STileIndex tiFirstDest;
    for (int tick = 0; tick < 3000; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        auto* pGarage = static_cast<CFactory*>(LookUpMapObjAs(37, aidFactories[0]));
        // New units of the garage stand on its exit tile.
        for (int i = 0; i < pMe->GetUnits().Count(); ++i)
        {
            CUnit* pUnit = pMe->GetUnits()[i];
            bool bKnown = false;
            for (int id : aidFillers)
                bKnown = bKnown || id == pUnit->GetId();
            for (int id : aidMine)
                bKnown = bKnown || id == pUnit->GetId();
            if (bKnown)
                continue;
            aidMine.push_back(pUnit->GetId());
            if (aidMine.size() == 1)
                tiFirstDest = pUnit->GetPropeller()->GetDestination();
            run.bAppearedAtExit = run.bAppearedAtExit && pGarage && pUnit->GetLastTile() == pGarage->GetExitTile();
        }
        if (now == 1500 && pGarage)
        {
            run.bWaitedAtLimit = pGarage->IsBuildingUnit() && pGarage->GetWorker().GetCurrentTask() &&
                                 !pGarage->GetWorker().IsInTimeLine() &&
                                 pMe->GetCTeam()->GetWaitingFactories().Count() == 1;
            run.cUnitsWhileWaiting = int(aidMine.size());
            // Room for one: a filler goes, and the team restarts its waiting factory.
            if (auto* pFiller = static_cast<CUnit*>(LookUpMapObjAs(40, aidFillers[0])))
                pFiller->Destroy();
            run.bRestartedAtOnce = pGarage->GetWorker().IsInTimeLine() && pMe->GetCTeam()->GetWaitingFactories().IsEmpty();
        }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    run.bMadeAfterRoom = int(aidMine.size()) == run.cUnitsWhileWaiting + 1;
    for (int i = 0; i < 2; ++i)
    {
        auto* p = static_cast<CFactory*>(LookUpMapObjAs(37, aidFactories[i]));
        const SResources after = StoreOf(p);
        run.aPaid[i] = SResources(aBefore[i].nGrunk - after.nGrunk, aBefore[i].nGas - after.nGas,
                                  aBefore[i].nPeople - after.nPeople);
    }
    run.anUnitsMade[0] = int(aidMine.size());
    run.anUnitsMade[1] = g_aPlayers[1]->GetUnits().Count();
    // The first unit walked to its rally point (within its tolerance).
    if (!aidMine.empty())
        if (auto* pFirst = static_cast<CUnit*>(LookUpMapObjAs(40, aidMine[0])))
        {
            run.bReachedRally =
                tiFirstDest.IsOnMap() && STilePos::DistSquared(pFirst->GetTilePos(), STilePos(tiFirstDest)) <= 4.0f;
        }
    run.nPool = pChamber->GetPool();
    return run;
}

TEST(FactoryScenarioTest, FactoriesPayWaitAtThePopulationLimitAndRallyTheirUnitsInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SFactoryRun run = RunFactoryGame();
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_TRUE(run.bPlaced);
    // The garage made one unit up to the limit, waited, then made one more once room came.
    EXPECT_EQ(run.cUnitsWhileWaiting, 1);
    EXPECT_TRUE(run.bWaitedAtLimit);
    // The unit that goes frees the room, and the team starts its waiting factory in that tick.
    EXPECT_TRUE(run.bRestartedAtOnce);
    EXPECT_TRUE(run.bMadeAfterRoom);
    EXPECT_EQ(run.anUnitsMade[0], 2);
    EXPECT_TRUE(run.bAppearedAtExit);
    EXPECT_TRUE(run.bReachedRally);
    // The units made and the one waiting are paid for out of the factories' networks.
    EXPECT_GT(run.aPaid[0].nGrunk, 0);
    EXPECT_EQ(run.anUnitsMade[1], 3);
    EXPECT_GT(run.aPaid[1].nGrunk, 0);
    EXPECT_GE(run.nPool, 1);

    const SFactoryRun again = RunFactoryGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

TEST(FactoryScenarioTest, AStageSavedWithFactoriesLoadsThemWithTheirRallyAndFleeTiles)
{
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(3131, 0, 1);
    GameTest::CreateRealGame();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CFactory* pGarage = PlaceNear(MO_GARAGE, g_aPlayers[0], nSide / 4, nSide / 2);
    CFactory* pChamber = PlaceNear(MO_CHAMBER, g_aPlayers[1], 3 * nSide / 4, nSide / 2);
    ASSERT_TRUE(pGarage && pChamber);
    const STileIndex tiGarage = pGarage->GetTileIndex();
    const STileIndex tiChamber = pChamber->GetTileIndex();
    pGarage->SetRallyTile(FreeTile(nSide / 4 + 6, nSide / 2));
    pGarage->SetFleeTile(FreeTile(nSide / 4 - 6, nSide / 2));
    pChamber->SetFleeTile(FreeTile(3 * nSide / 4, nSide / 2 + 6));
    const STileIndex aRally[2] = {pGarage->GetRallyTile(), pChamber->GetRallyTile()};
    const STileIndex aFlee[2] = {pGarage->GetFleeTile(), pChamber->GetFleeTile()};
    const int aKind[2] = {pGarage->GetRallyOrderType(), pChamber->GetRallyOrderType()};
    Base::CDualOutBuffer stage;
    EXPECT_TRUE(CSerializer::TheSerializer().Save(stage));
    CGame::OnEndGameLoop();

    CGame::DestroyGame(u"next stage", false);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    CGame::OnEndGameLoop();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    // A stage's buildings are placed near their player's start, where the player may build.
    g_aPlayers[0]->SetStartTile(tiGarage);
    g_aPlayers[1]->SetStartTile(tiChamber);
    Base::CDualInBuffer in(stage);
    CGame::OnBeginGameLoop();
    EXPECT_TRUE(CSerializer::TheSerializer().Load(in));
    CGame::OnEndGameLoop();
    const STileIndex aTiles[2] = {tiGarage, tiChamber};
    const MO_TYPE aTypes[2] = {MO_GARAGE, MO_CHAMBER};
    for (int i = 0; i < 2; ++i)
    {
        CMapObj* pObj = aTiles[i].GetGameTile()->FindMapObjInList(aTypes[i], false);
        CFactory* pLoaded = pObj ? pObj->CastToFactory() : nullptr;
        ASSERT_NE(pLoaded, nullptr) << i;
        EXPECT_EQ(pLoaded->GetGamePlayer(), g_aPlayers[i]);
        EXPECT_EQ(pLoaded->GetRallyTile(), aRally[i]) << i;
        EXPECT_EQ(pLoaded->GetFleeTile(), aFlee[i]) << i;
        EXPECT_EQ(pLoaded->GetRallyOrderType(), aKind[i]) << i;
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    GameTest::DestroyRealGame();
}

// Two garages of "Me" wait, paid, at the team's limit, the second placed first in line; the unit
// that goes frees room and both production tasks begin in that tick, in the order they came. The
// stage saved while they wait carries the garages and the units but no production: in the fresh
// game that loads it the team's list starts empty, and the garages queued again wait and start
// the same way.
struct SWaitRun
{
    bool bPlaced = false;
    std::vector<int> aidWaitingBefore; // the team's list while at the limit
    std::vector<int> aidWaitingAfterLoad;
    int cWaitingRightAfterLoad = -1;
    bool bBothBegunInGame = false;
    bool bBothBegunAfterLoad = false;
    std::vector<std::pair<int, int>> aCrcs;
};

std::vector<int> WaitingIds(const CTeam* pTeam)
{
    std::vector<int> aid;
    for (int i = 0; i < pTeam->GetWaitingFactories().Count(); ++i)
        aid.push_back(pTeam->GetWaitingFactories()[i]->GetId());
    return aid;
}

// Destroys one unit of the player in its own tick; true when both factories began then.
bool FreeRoomAndSeeBoth(CPlayer* pMe, int idFirst, int idSecond)
{
    CGame::OnBeginGameLoop();
    CGame::UpdateGame(1);
    pMe->GetUnits()[0]->Destroy();
    bool bBoth = pMe->GetCTeam()->GetWaitingFactories().IsEmpty();
    for (int id : {idFirst, idSecond})
    {
        auto* p = static_cast<CFactory*>(LookUpMapObjAs(37, id));
        bBoth = bBoth && p && p->GetWorker().IsInTimeLine() && p->IsBuildingUnit();
    }
    CGame::OnEndGameLoop();
    return bBoth;
}

SWaitRun RunWaitingGame()
{
    SWaitRun run;
    GameTest::SetTwoPlayerSettings(2929, 0, 1);
    GameTest::CreateRealGame();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    CPlayer* pMe = g_aPlayers[0];
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    CFactory* pFirst = PlaceNear(MO_GARAGE, pMe, nSide / 4, nSide / 2);
    CFactory* pSecond = PlaceNear(MO_GARAGE, pMe, nSide / 4, nSide / 2 + 8);
    run.bPlaced = pFirst && pSecond;
    if (!run.bPlaced)
    {
        GameTest::DestroyRealGame();
        return run;
    }
    for (CFactory* p : {pFirst, pSecond})
        FactoryTest::StoreInNetwork(p->GetAssetNetwork(), SResources(2000, 500, 100));
    const IGameTeam* pMyTeam = pMe->GetTeam();
    for (int i = 0; !pMyTeam->IsAtPopLimit() && i < 400; ++i)
        pMe->CreateUnit(g_pdesignGatCar, nullptr, FreeTile(nSide / 4, 3 * nSide / 4), false, nullptr, nullptr);
    // The second garage asks first.
    EXPECT_TRUE(pSecond->QueueUnit(g_pdesignGatCar, nullptr));
    EXPECT_TRUE(pFirst->QueueUnit(g_pdesignGatCar, nullptr));
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 50; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    run.aidWaitingBefore = WaitingIds(pMe->GetCTeam());
    for (int& id : run.aidWaitingBefore)
        id = id == pFirst->GetId() ? 1 : id == pSecond->GetId() ? 2 : 0;
    const STileIndex atiGarages[2] = {pFirst->GetTileIndex(), pSecond->GetTileIndex()};
    CGame::OnBeginGameLoop();
    Base::CDualOutBuffer stage;
    EXPECT_TRUE(CSerializer::TheSerializer().Save(stage));
    CGame::OnEndGameLoop();
    run.bBothBegunInGame = FreeRoomAndSeeBoth(pMe, pSecond->GetId(), pFirst->GetId());

    // The next stage: the garages and the units load.
    CGame::DestroyGame(u"next stage", false);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    CGame::OnEndGameLoop();
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    g_aPlayers[0]->SetStartTile(atiGarages[0]);
    Base::CDualInBuffer in(stage);
    CGame::OnBeginGameLoop();
    EXPECT_TRUE(CSerializer::TheSerializer().Load(in));
    CGame::OnEndGameLoop();
    pMe = g_aPlayers[0];
    for (int tick = 0; tick < 5; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    int aidLoaded[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        if (CMapObj* pObj = atiGarages[i].GetGameTile()->FindMapObjInList(MO_GARAGE, false))
            aidLoaded[i] = pObj->GetId();
    run.cWaitingRightAfterLoad = pMe->GetCTeam()->GetWaitingFactories().Count();
    // The stage carries no production: the garages queue again, the second first, and wait on
    // the fresh game's team.
    auto* pFirstLoaded = static_cast<CFactory*>(LookUpMapObjAs(37, aidLoaded[0]));
    auto* pSecondLoaded = static_cast<CFactory*>(LookUpMapObjAs(37, aidLoaded[1]));
    if (!pFirstLoaded || !pSecondLoaded)
    {
        GameTest::DestroyRealGame();
        return run;
    }
    CGame::OnBeginGameLoop();
    for (CFactory* p : {pFirstLoaded, pSecondLoaded})
        FactoryTest::StoreInNetwork(p->GetAssetNetwork(), SResources(2000, 500, 100));
    EXPECT_TRUE(pSecondLoaded->QueueUnit(g_pdesignGatCar, nullptr));
    EXPECT_TRUE(pFirstLoaded->QueueUnit(g_pdesignGatCar, nullptr));
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 50; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    run.aidWaitingAfterLoad = WaitingIds(pMe->GetCTeam());
    for (int& id : run.aidWaitingAfterLoad)
        id = id == aidLoaded[0] ? 1 : id == aidLoaded[1] ? 2 : 0;
    if (pMe->GetTeam()->IsAtPopLimit())
        run.bBothBegunAfterLoad = FreeRoomAndSeeBoth(pMe, aidLoaded[1], aidLoaded[0]);
    GameTest::DestroyRealGame();
    return run;
}

TEST(FactoryScenarioTest, FactoriesWaitingAtTheLimitStartAsAUnitGoesInTheGameAndAfterAStageLoad)
{
    GameTest::CAssertRecorder asserts;
    const SWaitRun run = RunWaitingGame();
    ASSERT_TRUE(run.bPlaced);
    EXPECT_EQ(run.aidWaitingBefore, (std::vector<int>{2, 1}));
    EXPECT_TRUE(run.bBothBegunInGame);
    // After the load the second garage is in front again: 2 is the second, 1 the first.
    EXPECT_EQ(run.cWaitingRightAfterLoad, 0);
    EXPECT_EQ(run.aidWaitingAfterLoad, (std::vector<int>{2, 1}));
    EXPECT_TRUE(run.bBothBegunAfterLoad);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];

    const SWaitRun again = RunWaitingGame();
    EXPECT_EQ(run.aCrcs, again.aCrcs);
}

} // namespace

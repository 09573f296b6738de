// A real two-player game with the shipped balance and the real classes: a powered Super Gun
// kills an enemy tank in range while a blacked-out one holds its fire; a peon takes people from a
// hut and converts it into a Flame Tower; a road yard completes and makes a slope passable; a
// wall line laid by placement and a yard, with a gate built by a yard, lets its owner's truck
// through and stops the enemy's; an upgrade building grants and a remote view reveals. The same
// checksum every tick in two runs.
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/RemoteViewing.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/Tower.h"
#include "Game/Structures/UpgradeBuilding.h"
#include "Game/Structures/Wall.h"
#include "Game/Combat/Launcher.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "GameTestSupport.h"
#include "PeonDouble.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using namespace StructureTest;

namespace
{

// The Super Gun's first reload is long (about 7000 ticks in the shipped balance).
constexpr int c_cTicks = 9000;
constexpr int c_xWall = 40;
constexpr int c_yGate = 30;

struct SDefenceRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bEnemyTankDead = false;
    bool bShieldedTankAlive = false;
    int cBlackedOutShots = -1;
    int nHutPeopleAfter = -1;
    int nPeopleTaken = -1;
    bool bHutConverted = false;
    int cRoads = 0;
    bool bSlopePassable = false;
    bool bWallByYard = false;
    bool bGateByYard = false;
    int xOwnTruck = -1, xEnemyTruck = -1;
    int cGrants = -1, ticksPeriod = 0;
    int nViewCount = -1;
};

CTower* MakeTower(MO_TYPE type, CPlayer* pPlayer, int x, int y)
{
    CBuilding* p = pPlayer->CreateBuilding(SCreateParams(type, STileIndex(STilePos(x, y)), pPlayer));
    return p ? p->CastToTower() : nullptr;
}

// Builds a yard of the type to completion at once, with the builder.
CStructure* BuildByYard(CPlayer* pPlayer, MO_TYPE type, int x, int y, CPeonUnitDouble* pBuilder)
{
    CConstructionYard* pYard =
        CConstructionYard::Create(pPlayer, STileIndex(STilePos(x, y)), type, nullptr, &pBuilder->Peon());
    if (!pYard || pYard->NeedsResources())
        return nullptr;
    return pYard->Complete(pBuilder);
}

SDefenceRun RunDefenceGame()
{
    SDefenceRun run;
    Base::g_trace.SetAll(3);
    Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(nullptr);
    g_gsGameSettings = SGameSettings();
    g_gsGameSettings.core.nSeed = 4040;
    for (int i = 0; i < 2; ++i)
    {
        SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : u"Two";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = 0;
        g_gsGameSettings.aPlayers.Add(slot);
    }
    CGame::InitGameModule(nullptr);
    CGame::OnBeginGameLoop();
    CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    // Without power plants: every building stands powered by needing no power. Walls, gates and
    // roads cost nothing here, so their yards complete at once.
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    for (MO_TYPE type : {MO_GATE, MO_ROAD, MO_WALL})
        g_balance.GetStructure(type).nGrunkCost = 0;
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    pMe->SetStartTile(STileIndex(STilePos(5, 5)));
    pTwo->SetStartTile(STileIndex(STilePos(55, 5)));

    // Towers: mine fires at a tank in range; the enemy's is blacked out and holds its fire.
    CTower* pGun = MakeTower(MO_SUPER_GUN, pMe, 10, 10);
    CTower* pShieldedGun = MakeTower(MO_SUPER_GUN, pTwo, 10, 20);
    CTower* pTorpedo = MakeTower(MO_PIPE_TORPEDO, pMe, 14, 10);
    CUnit* pEnemyTank = pTwo->CreateUnit(g_pdesignBasicTank, nullptr, STileIndex(STilePos(34, 10)));
    CUnit* pShieldedTank = pMe->CreateUnit(g_pdesignBasicTank, nullptr, STileIndex(STilePos(34, 20)));
    CPeonUnitDouble* pPeon = CPeonUnitDouble::Make(g_pdesignDumpTruck, STileIndex(STilePos(21, 26)), pMe);
    CHut* pHut = CHut::CreateNeutralHut(STileIndex(STilePos(20, 25)), 6);
    CUpgradeBuilding* pUpgrade = nullptr;
    if (CBuilding* p = pMe->CreateBuilding(SCreateParams(MO_TYPE(50), STileIndex(STilePos(20, 45)), pMe)))
        pUpgrade = p->CastToUpgradeBuilding();
    CRemoteViewing* pViewing = nullptr;
    if (CBuilding* p = pMe->CreateBuilding(SCreateParams(MO_REMOTE_VIEWING, STileIndex(STilePos(12, 45)), pMe)))
        pViewing = p->CastToRemoteViewing();
    run.bPlaced = pGun && pShieldedGun && pTorpedo && pEnemyTank && pShieldedTank && pUpgrade && pViewing &&
                  pGun->GetWeapon() && pShieldedGun->GetWeapon();
    if (!run.bPlaced)
    {
        CGame::OnEndGameLoop();
        CGame::DestroyGame(u"over", true);
        CGame::DeInitGameModule();
        Base::SetTraceOutput(pfnOld);
        Base::TurnOffAllTrace();
        return run;
    }
    for (CTower* p : {pGun, pShieldedGun})
    {
        p->GetAssetNetwork()->GetStore().AddCapacity(1000);
        p->GetAssetNetwork()->AddResources(SResources(500, 0, 0));
    }
    pShieldedGun->OnEMPBeginsToInfluenceMe(c_cTicks + 1000);
    for (auto [pTower, pTarget] : {std::pair{pGun, pEnemyTank}, std::pair{pShieldedGun, pShieldedTank}})
    {
        pTower->SetTargetUnseen(true); // as an attack order sets it
        pTower->SetPrimaryTargetFromMapObj(pTarget);
    }
    const int idEnemyTank = pEnemyTank->GetId();
    const int idShieldedTank = pShieldedTank->GetId();

    // The hut gives people through its dock, then is armed into a Flame Tower.
    pHut->AddToLine(&pPeon->Peon(), 10);
    pHut->StartTransferring(&pPeon->Peon());
    int nTaken = 4;
    pHut->Withdraw(RES_PEOPLE, nTaken);
    run.nPeopleTaken = nTaken;
    run.nHutPeopleAfter = pHut->GetPeople();
    pHut->RemoveFromLine(&pPeon->Peon());
    CBuilding* pArmed = pHut->ConvertHut(pMe, MO_FLAME_TOWER);
    run.bHutConverted = pArmed && pArmed->CastToTower() && pHut->IsDestroyed();

    // A road yard over a slope.
    STilePos(31, 26).GetGameTile()->SetFlatness(0.5f);
    if (CStructure* pRoad = BuildByYard(pMe, MO_ROAD, 30, 26, pPeon))
        run.cRoads = pRoad->CastToRoad() ? 1 : 0;
    for (int x = 29; x <= 31; ++x)
        for (int y = 25; y <= 27; ++y)
            run.cRoads += x != 30 || y != 26 ? STilePos(x, y).GetGameTile()->FindMapObjInList(MO_ROAD, false) != nullptr : 0;
    run.bSlopePassable = !STilePos(31, 26).GetGameTile()->IsSteep();

    // A wall line across the map at c_xWall: placement lays it, a yard adds one, a yard the gate.
    for (int y = 0; y < g_nMapTileHeight; ++y)
        if (y != c_yGate && y != c_yGate + 1)
            OrographHooks().pfnCreateWall(STileIndex(STilePos(c_xWall, y)), g_pNeutralPlayer);
    CStructure* pWall = BuildByYard(pMe, MO_WALL, c_xWall, c_yGate + 1, pPeon);
    run.bWallByYard = pWall && pWall->CastToWall() && pWall->GetGamePlayer() == g_pNeutralPlayer;
    CStructure* pGate = BuildByYard(pMe, MO_GATE, c_xWall, c_yGate, pPeon);
    run.bGateByYard = pGate && pGate->CastToGate() && pGate->GetGamePlayer() == pMe;
    CUnit* pOwnTruck = pMe->CreateUnit(g_pdesignDumpTruck, nullptr, STileIndex(STilePos(c_xWall - 6, c_yGate)));
    CUnit* pEnemyTruck = pTwo->CreateUnit(g_pdesignDumpTruck, nullptr, STileIndex(STilePos(c_xWall - 6, c_yGate + 4)));
    if (pOwnTruck)
        pOwnTruck->OrderMoveTo(SMoveParams(STileIndex(STilePos(c_xWall + 6, c_yGate)), 0.0f), true);
    if (pEnemyTruck)
        pEnemyTruck->OrderMoveTo(SMoveParams(STileIndex(STilePos(c_xWall + 6, c_yGate + 4)), 0.0f), true);
    const int idOwnTruck = pOwnTruck ? pOwnTruck->GetId() : 0;
    const int idEnemyTruck = pEnemyTruck ? pEnemyTruck->GetId() : 0;

    pViewing->SetRemoteView(STileIndex(STilePos(55, 55)));
    const int idUpgrade = pUpgrade->GetId();
    const SBalance::SResearchTechSetting* pSetting = g_balance.FindResearchTechSetting(pUpgrade->GetTech());
    run.ticksPeriod = pSetting ? pSetting->ticksDelayPerTechProduced : 0;
    const IGameTeam* pMyTeam = pMe->GetTeam();
    CGame::OnEndGameLoop();

    for (int tick = 0; tick < c_cTicks; ++tick)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        SGameCRC crc = CGame::CalcGameStateCRC((tick + 1) % 200 != 0);
        run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    }
    run.bEnemyTankDead = CMapObj::LookUpMapObj(idEnemyTank) == nullptr;
    run.bShieldedTankAlive = CMapObj::LookUpMapObj(idShieldedTank) != nullptr;
    if (auto* pLauncher = dynamic_cast<CLauncher*>(pShieldedGun->GetWeapon()))
        run.cBlackedOutShots = pLauncher->GetShots().Count();
    if (CMapObj* p = CMapObj::LookUpMapObj(idOwnTruck))
        run.xOwnTruck = p->GetTilePos().x;
    if (CMapObj* p = CMapObj::LookUpMapObj(idEnemyTruck))
        run.xEnemyTruck = p->GetTilePos().x;
    if (auto* p = static_cast<CUpgradeBuilding*>(LookUpMapObjAs(36, idUpgrade)))
        run.cGrants = p->GetGrants();
    run.nViewCount = STilePos(55, 55).GetGameTile()->GetVizCount(pMyTeam);
    CGame::DestroyGame(u"over", true);
    CGame::DeInitGameModule();
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();
    return run;
}

TEST(DefenceScenarioTest, TowersHutsRoadsWallsGatesUpgradesAndARemoteViewWorkInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SDefenceRun run = RunDefenceGame();
    ASSERT_TRUE(run.bPlaced);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    EXPECT_TRUE(run.bEnemyTankDead);
    EXPECT_TRUE(run.bShieldedTankAlive);
    EXPECT_EQ(run.cBlackedOutShots, 0);
    EXPECT_EQ(run.nPeopleTaken, 4);
    EXPECT_EQ(run.nHutPeopleAfter, 2);
    EXPECT_TRUE(run.bHutConverted);
    EXPECT_EQ(run.cRoads, 9);
    EXPECT_TRUE(run.bSlopePassable);
    EXPECT_TRUE(run.bWallByYard);
    EXPECT_TRUE(run.bGateByYard);
    EXPECT_GT(run.xOwnTruck, c_xWall);
    EXPECT_GE(run.xEnemyTruck, 0);
    EXPECT_LT(run.xEnemyTruck, c_xWall);
    ASSERT_GT(run.ticksPeriod, 0);
    ASSERT_LT(run.ticksPeriod, c_cTicks);
    EXPECT_GT(run.cGrants, 0);
    EXPECT_GE(run.nViewCount, 2);

    const SDefenceRun again = RunDefenceGame();
    EXPECT_EQ(run.aCrcs, again.aCrcs);
}

} // namespace

// A real two-player game with the shipped balance and the real classes: after a fight, a
// fountain heals and upgrades its team's roaches, a Fire Dome with Anti-Air shoots an enemy
// gunship, a repair station repairs a tank, a salvage yard upgrades a roach, and a Roach Beacon
// summons roaches that crawl in and join its owner. The same checksum every tick in two runs.
// A stage whose Mechanic carries service records in its own worker loads where the units were
// made in the other order and plays on the same way twice.
#include "Game/Combat/Healer.h"
#include "Game/Combat/Launcher.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/Structures/FireDome.h"
#include "Game/Structures/Fountain.h"
#include "Game/Structures/RepairStation.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/Structures/SalvageYard.h"
#include "Game/Units/Roach.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSummary.h"
#include "GameBase/UnitType.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_cTicks = 6000;
constexpr int c_yRow = 30;

struct SServiceRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bFountainHealed = false;
    bool bFountainUpgraded = false;
    bool bDomeArmed = false;
    bool bGunshipHit = false;
    bool bStationRepaired = false;
    bool bYardUpgraded = false;
    int cSummoned = 0;
    int cJoined = 0;
    std::vector<std::string> aAssertions;
};

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

CBuilding* Place(CPlayer* pPlayer, MO_TYPE type, int x)
{
    return pPlayer->CreateBuilding(SCreateParams(type, Ti(x, c_yRow), pPlayer));
}

CUnit* Wounded(CPlayer* pPlayer, CDesign* pDesign, int x, int y, float fRatio)
{
    CUnit* pUnit = pPlayer->CreateUnit(pDesign, nullptr, Ti(x, y));
    if (pUnit)
        pUnit->SubtractHitPoints(pUnit->GetMaxHitPoints() * (1.0f - fRatio));
    return pUnit;
}

// The research building has researched Roach Shell, with credit to spare.
void OfferShell(CResearchBuilding* pBuilding)
{
    pBuilding->OnResearchComplete(GT_ROACH_SHELL);
    pBuilding->AddTech(GT_ROACH_SHELL, 10.0f);
}

bool HasShell(CUnit* pUnit)
{
    auto* pRoach = dynamic_cast<CRoachImpl*>(pUnit);
    return pRoach && pRoach->HasRoachShell();
}

int CountRoaches(CPlayer* pPlayer)
{
    int c = 0;
    for (int i = 0; i < pPlayer->GetUnits().Count(); ++i)
        c += dynamic_cast<CRoachImpl*>(pPlayer->GetUnits()[i]) ? 1 : 0;
    return c;
}

SServiceRun RunServiceGame()
{
    SServiceRun run;
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(5151, 0, 1);
    GameTest::CRealGame game;
    // Without power plants: every building stands powered by needing no power.
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    for (int x = 8; x <= 60; ++x)
        CPipe::CreateAt(Ti(x, c_yRow).GetGameTile(), nullptr);

    CBuilding* pFountain = Place(pMe, MO_FOUNTAIN, 10);
    auto* pDome = dynamic_cast<CFireDome*>(Place(pMe, MO_FIRE_DOME, 20));
    CBuilding* pStation = Place(pMe, MO_REPAIR_STATION, 30);
    auto* pYard = dynamic_cast<CSalvageYardImpl*>(Place(pMe, MO_SALVAGE_YARD, 40));
    // The beacon's only design is the roach, queued at creation and after each order.
    g_balance.GetStructure(MO_ROACH_BEACON).m_aDesigns.RemoveAll();
    g_balance.GetStructure(MO_ROACH_BEACON).m_aDesigns.Add(g_pdesignRoach);
    auto* pBeacon = dynamic_cast<CRoachBeaconImpl*>(Place(pMe, MO_ROACH_BEACON, 55));
    CUnit* pHurtRoach = Wounded(pMe, g_pdesignRoach, 11, c_yRow + 2, 0.4f);
    CUnit* pFreshRoach = Wounded(pMe, g_pdesignRoach, 9, c_yRow + 2, 1.0f);
    CUnit* pHurtTank = Wounded(pMe, g_pdesignBasicTank, 31, c_yRow + 2, 0.5f);
    CUnit* pYardRoach = Wounded(pMe, g_pdesignRoach, 41, c_yRow + 2, 1.0f);
    CUnit* pGunship = Wounded(pTwo, g_pdesignGunship, 21, c_yRow + 3, 1.0f);
    run.bPlaced = pFountain && pDome && pStation && pYard && pBeacon && pHurtRoach && pFreshRoach && pHurtTank &&
                  pYardRoach && pGunship && pFountain->IsInAssetNetwork() && pYard->IsInAssetNetwork();
    if (!run.bPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    OfferShell(pFountain->CastToResearchBuilding());
    OfferShell(pYard);
    STechChange antiAir;
    antiAir.tech = GT_ANTIAIR;
    antiAir.fNewLevel = 1.0f;
    pDome->OnTechApplied(antiAir);
    run.bDomeArmed = pDome->GetWeapon() != nullptr;
    pBeacon->GetAssetNetwork()->GetStore().AddCapacity(100000);
    pBeacon->GetAssetNetwork()->AddResources(SResources(20000, 20000, 200));
    if (!pBeacon->IsBuildingUnit())
        pBeacon->QueueUnit(g_pdesignRoach, nullptr);
    pBeacon->SetRallyTile(Ti(50, c_yRow + 4));
    const int idGunship = pGunship->GetId();
    const float fGunshipHp = pGunship->GetHitPoints();
    // The shipped Fire Dome's short range stays below the range its weapon needs to hit air: the
    // Gunship is held on the ground for the whole run.
    pGunship->ForceDown(c_cTicks + 100, false);

    CGame::OnEndGameLoop();
    const int cMineBefore = CountRoaches(pMe);
    for (int tick = 0; tick < c_cTicks; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    CMapObj* pShip = IGameMapObj::IsValidGameMapObjID(idGunship) ? CMapObj::LookUpMapObj(idGunship) : nullptr;
    const CAttackee* pShipAttackee = pShip ? pShip->CastToAttackee() : nullptr;
    run.bGunshipHit = !pShipAttackee || pShipAttackee->GetHitPoints() < fGunshipHp;
    run.bFountainHealed = pHurtRoach->GetHitPointsRatio() > 0.4f;
    run.bFountainUpgraded = HasShell(pFreshRoach);
    run.bStationRepaired = pHurtTank->GetHitPointsRatio() > 0.5f;
    run.bYardUpgraded = HasShell(pYardRoach);
    run.cJoined = CountRoaches(pMe) - cMineBefore;
    run.cSummoned = run.cJoined + CountRoaches(g_pNeutralPlayer);
    run.aAssertions = asserts.Failures();
    return run;
}

struct SLostSourceRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bPlaced = false;
    bool bServiceBegun = false;
    bool bSourceGone = false;
    bool bUpgraded = false;
    std::vector<std::string> aAssertions;
};

// A fountain upgrades a roach with the Roach Shell of another fountain on its network, which is
// killed while the upgrade runs and deleted at once: the service ends without touching it.
SLostSourceRun RunLostSourceGame()
{
    SLostSourceRun run;
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(5252, 0, 1);
    GameTest::CRealGame game;
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    CPlayer* pMe = g_aPlayers[0];
    for (int x = 8; x <= 50; ++x)
        CPipe::CreateAt(Ti(x, c_yRow).GetGameTile(), nullptr);
    auto* pServer = dynamic_cast<CFountain*>(Place(pMe, MO_FOUNTAIN, 10));
    CBuilding* pSource = Place(pMe, MO_FOUNTAIN, 45);
    CUnit* pRoach = Wounded(pMe, g_pdesignRoach, 11, c_yRow + 2, 1.0f);
    run.bPlaced = pServer && pSource && pRoach && pServer->IsInAssetNetwork() && pSource->IsInAssetNetwork();
    if (run.bPlaced)
        OfferShell(pSource->CastToResearchBuilding());
    CGame::OnEndGameLoop();
    if (!run.bPlaced)
        return run;
    const int idSource = pSource->GetId();
    for (int tick = 0; tick < 3000; ++tick)
    {
        if (!run.bServiceBegun && pServer->GetUpgradeSubject() == pRoach)
        {
            run.bServiceBegun = true;
            CGame::OnBeginGameLoop();
            pSource->CastToAttackee()->Kill();
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    }
    run.bSourceGone = !CMapObj::LookUpMapObj(idSource);
    run.bUpgraded = HasShell(pRoach);
    run.aAssertions = asserts.Failures();
    return run;
}

// The source of an upgrade dies during the service: its memory is not read after (the sanitised
// build stays silent) and no upgrade comes from it.
// A Fire Dome with Anti-Air destroyed while its beam is on an enemy leaves its tile with the beam
// still listed: the objects it leaves are told without the beam asking the dome's position.
TEST(ServiceScenario, AFireDomeDestroyedUnderItsOwnBeamLeavesTheMapWithoutAnAssertion)
{
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(8282, 1, 1);
    GameTest::CRealGame game;
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    auto* pDome = dynamic_cast<CFireDome*>(Place(g_aPlayers[0], MO_FIRE_DOME, 20));
    CUnit* pEnemy = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(22, c_yRow + 2));
    ASSERT_TRUE(pDome && pEnemy);
    pEnemy->RemoveWeapon();
    STechChange antiAir;
    antiAir.tech = GT_ANTIAIR;
    antiAir.fNewLevel = 1.0f;
    pDome->OnTechApplied(antiAir);
    auto* pLauncher = dynamic_cast<CLauncher*>(pDome->GetWeapon());
    ASSERT_TRUE(pLauncher);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 1000 && pLauncher->GetShots().IsEmpty(); ++tick)
        GameTest::TickAndChecksum(tick);
    ASSERT_FALSE(pLauncher->GetShots().IsEmpty()) << "the dome never fired";
    CGame::OnBeginGameLoop();
    pDome->SetTile(nullptr);
    CGame::OnEndGameLoop();
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures().front();
}

TEST(ServiceScenario, AnUpgradeWhoseSourceDiesMidServiceEndsWithoutIt)
{
    const SLostSourceRun a = RunLostSourceGame();
    ASSERT_TRUE(a.bPlaced);
    ASSERT_TRUE(a.bServiceBegun);
    EXPECT_TRUE(a.bSourceGone);
    EXPECT_FALSE(a.bUpgraded);
    EXPECT_TRUE(a.aAssertions.empty()) << a.aAssertions.front();
    const SLostSourceRun b = RunLostSourceGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

struct SServiceStage
{
    Base::CDualOutBuffer stage;
    bool bSaved = false;
    int cUnits = 0;
    std::vector<std::string> aAssertions;
};

struct SLoadedServiceStage
{
    bool bLoaded = false;
    std::string strError; // the refusal of a load that throws
    int cUnits = 0;
    int cMechanicTasks = 0;
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<std::string> aAssertions;
};

int CountUnits()
{
    int c = 0;
    for (int p = 0; p < g_aPlayers.Count(); ++p)
        c += g_aPlayers[p]->GetUnits().Count();
    return c;
}

// A Mechanic with an ordered heal of a wounded tank running and an open service queued behind it,
// both in the unit's own worker, which the stage saves with the unit; a second tank stands by.
SServiceStage SaveServiceStage()
{
    SServiceStage run;
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(5353, 0, 1);
    GameTest::CRealGame game;
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    CPlayer* pMe = g_aPlayers[0];
    CUnit* pMechanic = pMe->CreateUnit(g_pdesignMechanic, nullptr, Ti(20, c_yRow));
    CUnit* pTank = Wounded(pMe, g_pdesignBasicTank, 22, c_yRow, 0.5f);
    Wounded(pMe, g_pdesignBasicTank, 20, c_yRow + 3, 0.6f);
    CHealer* pHealer = pMechanic ? pMechanic->CastToHealer() : nullptr;
    if (!pHealer || !pTank)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    pMechanic->GetWorker().Execute(new CTaskService(true, true, pTank, pHealer), false);
    pMechanic->GetWorker().ExecuteLater(new CTaskService(true, false, nullptr, pHealer));
    CGame::OnEndGameLoop();
    // Saved between two heal steps, while the first task runs.
    for (int tick = 0; tick < 20; ++tick)
        GameTest::TickAndChecksum(tick);
    run.bSaved = pMechanic->GetWorker().GetTasks().Count() == 2 && CSerializer::TheSerializer().Save(run.stage);
    run.cUnits = CountUnits();
    run.aAssertions = asserts.Failures();
    return run;
}

// A fresh game of the same settings whose objects are numbered otherwise takes the stage in place
// of its players' units and plays on.
SLoadedServiceStage LoadServiceStage(const Base::CDualOutBuffer& stage)
{
    SLoadedServiceStage run;
    GameTest::CAssertRecorder asserts;
    GameTest::SetTwoPlayerSettings(5353, 0, 1);
    GameTest::CRealGame game;
    g_aPlayers[0]->SetMissionSlot(1);
    g_aPlayers[1]->SetMissionSlot(2);
    for (int p = 0; p < 2; ++p)
    {
        Base::TList<CUnit> aUnits(g_aPlayers[p]->GetUnits());
        for (int i = 0; i < aUnits.Count(); ++i)
            aUnits[i]->Destroy();
    }
    for (int i = 0; i < 3; ++i)
        g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(30 + i, 60))->Destroy();
    CGame::OnEndGameLoop();
    Base::CDualInBuffer in(stage);
    CGame::OnBeginGameLoop();
    try
    {
        run.bLoaded = CSerializer::TheSerializer().Load(in);
    }
    catch (const Base::CError& error)
    {
        run.strError = error.GetMessage().ToUTF8().c_str();
    }
    CWorker::FinishLoadedWorkers();
    CGame::OnEndGameLoop();
    run.cUnits = CountUnits();
    for (int i = 0; i < g_aPlayers[0]->GetUnits().Count(); ++i)
        if (g_aPlayers[0]->GetUnits()[i]->GetDesign() == g_pdesignMechanic)
            run.cMechanicTasks = g_aPlayers[0]->GetUnits()[i]->GetWorker().GetTasks().Count();
    for (int tick = 0; tick < 1500; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    run.aAssertions = asserts.Failures();
    return run;
}

// The saved subject is another game's number and names nothing here: the ordered heal gives way
// to a delay and the open service looks for its own patient; every unit comes back.
TEST(ServiceScenario, AStageWhoseMechanicCarriesServiceRecordsLoadsAndPlaysOnTheSameWayTwice)
{
    const SServiceStage saved = SaveServiceStage();
    ASSERT_TRUE(saved.bSaved);
    EXPECT_TRUE(saved.aAssertions.empty()) << saved.aAssertions.front();
    const SLoadedServiceStage a = LoadServiceStage(saved.stage);
    const SLoadedServiceStage b = LoadServiceStage(saved.stage);
    EXPECT_TRUE(a.bLoaded) << a.strError;
    EXPECT_EQ(saved.cUnits, a.cUnits);
    EXPECT_EQ(2, a.cMechanicTasks);
    EXPECT_TRUE(a.aAssertions.empty()) << a.aAssertions.front();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

TEST(ServiceScenario, ServiceBuildingsServeTheirTeamAndSummonedRoachesJoinTheSameWayTwice)
{
    const SServiceRun a = RunServiceGame();
    ASSERT_TRUE(a.bPlaced);
    EXPECT_TRUE(a.bFountainHealed);
    EXPECT_TRUE(a.bFountainUpgraded);
    EXPECT_TRUE(a.bDomeArmed);
    EXPECT_TRUE(a.bGunshipHit);
    EXPECT_TRUE(a.bStationRepaired);
    EXPECT_TRUE(a.bYardUpgraded);
    EXPECT_GT(a.cSummoned, 0);
    EXPECT_GT(a.cJoined, 0);
    EXPECT_TRUE(a.aAssertions.empty()) << a.aAssertions.front();
    const SServiceRun b = RunServiceGame();
    ASSERT_EQ(a.aCrcs.size(), b.aCrcs.size());
    for (size_t i = 0; i < a.aCrcs.size(); ++i)
        ASSERT_EQ(a.aCrcs[i], b.aCrcs[i]) << "tick " << i;
}

} // namespace

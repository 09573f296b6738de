// A real two-player game with the shipped balance and the real unit classes: Gate Twins make and
// link a pair of warp gates that a bike then steps through, a Zeppelin fetches a squad and puts it
// down elsewhere, a unit with Teleportation jumps, a grenadier throws its grenade, and a powered
// tunnel stub digs a tunnel whose gate pair carries a bike. Units on the map, in cargo and in
// tunnels always add up, and two runs give the same checksum at every tick.
#include "ArmedTestSupport.h"
#include "GameTestSupport.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/Movement/OrderParams.h"
#include "Game/GameCRC.h"
#include "Game/Movement/Teleporter.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Tunnel.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/GateTwins.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/UnitCatalogue.h"
#include "Game/Units/Zeppelin.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/DebugMapSide.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include "Game/Combat/SimpleShot.h"
#include "GameBase/Balance.h"

using namespace Game;

namespace
{

class CGivingSource final : public CTechSource
{
public:
    ~CGivingSource() override { DetachTechSummary(); }
    bool GivesFreely(const CTechUser&) const override { return true; }
};

struct STraceLevels
{
    STraceLevels() { Base::g_trace.SetAll(3); }
    ~STraceLevels() { Base::TurnOffAllTrace(); }
};

struct SRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bFirstGate = false;
    bool bLinked = false;
    bool bJumped = false;
    bool bCrossed = false;
    bool bTwinGone = false;
    bool bLoaded = false;
    bool bUnloaded = false;
    bool bTeleported = false;
    bool bThrown = false;
    bool bStubPowered = false;
    bool bTunnelDug = false;
    bool bTunnelPassed = false;
    bool bCountsAddUp = true;
};

// The player's units that live, counted where they are: on the map, in cargo, in a tunnel.
bool UnitsAddUp(CPlayer* pPlayer, const std::vector<CTunnelGateImpl*>& aGates)
{
    int cOnMap = 0, cCarried = 0, cInTunnel = 0, cAll = 0;
    const Base::TList<CUnit>& aUnits = pPlayer->GetUnits();
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        CUnit* pUnit = aUnits[i];
        if (pUnit->IsDestroyed())
            continue;
        ++cAll;
        if (pUnit->IsOnMap())
            ++cOnMap;
        else if (pUnit->GetTransporterImpl())
            ++cCarried;
    }
    for (CTunnelGateImpl* pGate : aGates)
        if (!pGate->IsDestroyed())
            for (int i = 0; i < pGate->GetPassengers().Count(); ++i)
                if (pGate->GetPassengers()[i]->GetGamePlayer() == pPlayer)
                    ++cInTunnel;
    return cOnMap + cCarried + cInTunnel == cAll;
}

void Tick(SRun& run, CPlayer* pPlayer, const std::vector<CTunnelGateImpl*>& aGates)
{
    CGame::OnBeginGameLoop();
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();
    const SGameCRC crc = CGame::CalcGameStateCRC(true);
    run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
    if (!UnitsAddUp(pPlayer, aGates))
        run.bCountsAddUp = false;
}

bool IsSite(CGameTile* pTile, void*)
{
    return pTile->IsClearForWarpGate();
}

CTunnelStubImpl* s_pStub = nullptr;

bool IsTunnelExit(CGameTile* pTile, void*)
{
    return s_pStub->IsPlaceTunnelValid(pTile->GetTileIndex());
}

bool IsFree(CGameTile* pTile, void*)
{
    return !pTile->IsSteepForObj() && pTile->IsEmpty();
}

STileIndex FindTile(bool (*pfn)(CGameTile*, void*), int x, int y)
{
    CGameTile* pTile = g_pMap->FindNearestTile(pfn, nullptr, STileIndex(STilePos(x, y)), 20);
    return pTile ? pTile->GetTileIndex() : STileIndex();
}

// Plays on until the Zeppelin holds cCargo units (at most 3,000 ticks); its transporter.
CTransporterImpl* PlayUntilLoaded(CZeppelinImpl* pZeppelin, int cCargo)
{
    CGame::OnEndGameLoop();
    CTransporterImpl* pCargo = pZeppelin->GetOwnTransporter();
    for (int i = 0; i < 3000 && pCargo->GetCargo().Count() < cCargo; ++i)
        GameTest::UpdateInLoop(1);
    CGame::OnBeginGameLoop();
    return pCargo;
}

CDesign* FindGrenadierDesign()
{
    for (int t = 0; t < U_TOTAL; ++t)
        if (CDesign* pDesign = GetUnitKindDesign(U_TYPE(t)); pDesign && pDesign->m_bCanUseGrenades)
            return pDesign;
    return nullptr;
}

SRun RunMobilityGame()
{
    SRun run;
    STraceLevels traces;
    ArmedTest::CRealGame game(2, 5150);
    CPlayer* pOne = g_aPlayers[0];
    std::vector<CTunnelGateImpl*> aTunnelGates;
    auto tick = [&](int c) {
        for (int i = 0; i < c; ++i)
            Tick(run, pOne, aTunnelGates);
    };
    const int cSide = g_nMapTileWidth;

    // ---- Gate Twins: the first gate, then the second, linked ----
    const STileIndex tiSiteA = FindTile(&IsSite, cSide / 4, cSide / 2);
    const STileIndex tiSiteB = FindTile(&IsSite, 3 * cSide / 4, cSide / 2);
    EXPECT_TRUE(tiSiteA.IsOnMap() && tiSiteB.IsOnMap());
    if (!tiSiteA.IsOnMap() || !tiSiteB.IsOnMap())
        return run;
    CUnit* pTwins = pOne->CreateUnit(g_pdesignGateTwins, nullptr, FindTile(&IsFree, STilePos(tiSiteA).x + 2, STilePos(tiSiteA).y));
    auto* pGateTwin = dynamic_cast<CGateTwinImpl*>(pTwins);
    EXPECT_NE(nullptr, pGateTwin);
    if (!pGateTwin)
        return run;
    const int idTwin = pGateTwin->GetId();
    pGateTwin->SubmitOrderWithPos(COrderType(CGateTwinImpl::c_nOrderMakeWarpGate), tiSiteA, true);
    CGame::OnEndGameLoop();
    for (int i = 0; i < 3000 && CWarpGate::GetAllWarpGates().IsEmpty(); ++i)
        tick(1);
    run.bFirstGate = CWarpGate::GetAllWarpGates().Count() == 1 && pGateTwin->GetDesign() == g_pdesignGateTwin;
    CGame::OnBeginGameLoop();
    pGateTwin->SubmitOrderWithPos(COrderType(CGateTwinImpl::c_nOrderMakeWarpGate), tiSiteB, true);
    CGame::OnEndGameLoop();
    for (int i = 0; i < 8000 && CMapObj::LookUpMapObj(idTwin); ++i)
        tick(1);
    run.bTwinGone = CMapObj::LookUpMapObj(idTwin) == nullptr;
    const Base::TList<CWarpGate>& aGates = CWarpGate::GetAllWarpGates();
    run.bLinked = aGates.Count() == 2 && aGates[0]->GetLinkedWarpGate() == aGates[1];

    // ---- a bike beside the first gate crosses to the second at once, not across the map ----
    if (run.bLinked)
    {
        CGame::OnBeginGameLoop();
        const STilePos tposA = aGates[0]->GetTilePos(), tposB = aGates[1]->GetTilePos();
        CUnit* pCrosser = pOne->CreateUnit(g_pdesignFlameBike, nullptr, FindTile(&IsFree, tposA.x - 2, tposA.y));
        const STileIndex tiBeyond = FindTile(&IsFree, tposB.x + 3, tposB.y);
        pCrosser->OrderMoveTo(SMoveParams(tiBeyond, 0.0f), true);
        CGame::OnEndGameLoop();
        STilePos tposLast = pCrosser->GetTilePos();
        for (int i = 0; i < 400 && !run.bCrossed; ++i)
        {
            tick(1);
            const STilePos tposNow = pCrosser->GetTilePos();
            // One step lands on the far gate's tile.
            run.bJumped = run.bJumped || (STilePos::DistSquared(tposLast, tposNow) > 2.0f && tposNow == tposB);
            run.bCrossed = pCrosser->GetTileIndex() == tiBeyond;
            tposLast = tposNow;
        }
    }

    // ---- a Zeppelin fetches two cars and puts them down elsewhere ----
    CGame::OnBeginGameLoop();
    const STileIndex tiZep = FindTile(&IsFree, cSide / 2, cSide / 4);
    CUnit* pZeppelinUnit = pOne->CreateUnit(g_pdesignZeppelin, nullptr, tiZep);
    auto* pZeppelin = dynamic_cast<CZeppelinImpl*>(pZeppelinUnit);
    EXPECT_NE(nullptr, pZeppelin);
    if (!pZeppelin)
        return run;
    const STilePos tposZep(tiZep);
    std::vector<CUnit*> aSquad;
    for (int i = 0; i < 2; ++i)
        aSquad.push_back(pOne->CreateUnit(g_pdesignFlameBike, nullptr, FindTile(&IsFree, tposZep.x + 3, tposZep.y + 2 * i)));
    for (CUnit* pUnit : aSquad)
        pZeppelin->SubmitOrderWithMapObj(COrderType(CTransporterImpl::c_nOrderLoad), pUnit, false);
    CGame::OnEndGameLoop();
    CTransporterImpl* pCargo = pZeppelin->GetOwnTransporter();
    for (int i = 0; i < 3000 && pCargo->GetCargo().Count() < 2; ++i)
        tick(1);
    run.bLoaded = pCargo->GetCargo().Count() == 2 && !aSquad[0]->IsOnMap() && !aSquad[1]->IsOnMap();
    CGame::OnBeginGameLoop();
    const STileIndex tiDrop = FindTile(&IsFree, tposZep.x, tposZep.y + 12);
    pZeppelin->SubmitOrderWithPos(COrderType(CTransporterImpl::c_nOrderUnload), tiDrop, true);
    CGame::OnEndGameLoop();
    for (int i = 0; i < 4000 && !pCargo->GetCargo().IsEmpty(); ++i)
        tick(1);
    run.bUnloaded = pCargo->GetCargo().IsEmpty() && aSquad[0]->IsOnMap() && aSquad[1]->IsOnMap() &&
                    STilePos::DistSquared(aSquad[0]->GetTilePos(), STilePos(tiDrop)) <= 64.0f;

    // ---- a car with Teleportation jumps ----
    CGame::OnBeginGameLoop();
    CUnit* pJumper = pOne->CreateUnit(g_pdesignGatCar, nullptr, FindTile(&IsFree, cSide / 2, 3 * cSide / 4));
    {
        CGivingSource source;
        source.AddTech(GT_TELEPORT, 2.0f);
        source.GiveTech(*pJumper, GT_TELEPORT, true, 1);
    }
    EXPECT_NE(nullptr, pJumper->GetTeleporter());
    const STilePos tposJumper = pJumper->GetTilePos();
    const STileIndex tiJump = FindTile(&IsFree, tposJumper.x + 6, tposJumper.y);
    if (pJumper->GetTeleporter())
        pJumper->SubmitOrderWithPos(COrderType(2), tiJump, true);
    CGame::OnEndGameLoop();
    for (int i = 0; i < 2000 && !run.bTeleported; ++i)
    {
        tick(1);
        run.bTeleported = pJumper->GetTileIndex() == tiJump;
    }

    // ---- a grenadier throws its grenade, which uses it up ----
    if (CDesign* pGrenadier = FindGrenadierDesign())
    {
        CGame::OnBeginGameLoop();
        CUnit* pThrower = pOne->CreateUnit(pGrenadier, nullptr, FindTile(&IsFree, cSide / 4, 3 * cSide / 4));
        {
            CGivingSource source;
            source.AddTech(GT_EMP_GRENADE, 1.0f);
            source.GiveTech(*pThrower, GT_EMP_GRENADE, true, 1);
        }
        EXPECT_TRUE(pThrower->HasGrenades());
        const STilePos tposThrower = pThrower->GetTilePos();
        pThrower->SubmitOrderWithPos(COrderType(26), STileIndex(STilePos(tposThrower.x + 3, tposThrower.y)), true);
        CGame::OnEndGameLoop();
        for (int i = 0; i < 2000 && pThrower->HasGrenades(); ++i)
            tick(1);
        run.bThrown = !pThrower->HasGrenades() && pThrower->GetTechLevel(GT_EMP_GRENADE) < 1.0f;
    }
    else
        ADD_FAILURE() << "no design can use grenades";

    // ---- a powered tunnel stub digs to its exit; the gate pair it leaves carries a bike ----
    CGame::OnBeginGameLoop();
    const int yTunnel = cSide / 4;
    const int xPlant = 3 * cSide / 4 - 6;
    for (int x = xPlant; x <= xPlant + 6; ++x)
        CPipe::CreateAt(STileIndex(STilePos(x, yTunnel)).GetGameTile(), nullptr);
    pOne->CreateBuilding(SCreateParams(MO_POWER_PLANT, STileIndex(STilePos(xPlant, yTunnel)), pOne));
    auto* pStub = dynamic_cast<CTunnelStubImpl*>(
        pOne->CreateBuilding(SCreateParams(MO_TUNNEL_ENTRANCE, STileIndex(STilePos(xPlant + 6, yTunnel)), pOne)));
    EXPECT_NE(nullptr, pStub);
    if (!pStub)
        return run;
    const int idStub = pStub->GetId();
    pStub->GetAssetNetwork()->GetStore().AddCapacity(100000);
    pStub->GetAssetNetwork()->AddResources(SResources(20000, 0, 0));
    const STileIndex tiIn = pStub->GetTileIndex();
    s_pStub = pStub;
    const STileIndex tiOut = FindTile(&IsTunnelExit, STilePos(tiIn).x, STilePos(tiIn).y + 3);
    SOrderParams place;
    place.type = COrderType(CTunnelStubImpl::c_nOrderPlaceTunnel);
    place.ti = tiOut;
    pStub->SubmitOrder(place.type, place, false);
    const int cSteps = pStub->GetDigStepsLeft();
    CUnit* pWalker = pOne->CreateUnit(g_pdesignFlameBike, nullptr,
                                      FindTile(&IsFree, STilePos(tiIn).x, STilePos(tiIn).y - 3));
    CGame::OnEndGameLoop();
    auto gateOn = [](STileIndex ti) {
        CMapObj* p = ti.IsOnMap() ? ti.GetGameTile()->FindMapObjInList(MO_TUNNEL_EXIT, false) : nullptr;
        return dynamic_cast<CTunnelGateImpl*>(p);
    };
    for (int i = 0; i < 12000 && !(gateOn(tiIn) && gateOn(tiIn)->IsLinked()); ++i)
    {
        if (CMapObj::LookUpMapObj(idStub))
            run.bStubPowered = run.bStubPowered || pStub->IsPoweredInNetwork();
        aTunnelGates.clear();
        if (gateOn(tiIn) && gateOn(tiOut))
            aTunnelGates = {gateOn(tiIn), gateOn(tiOut)};
        tick(1);
    }
    CTunnelGateImpl* pEntrance = gateOn(tiIn);
    run.bTunnelDug = cSteps >= 3 && pEntrance && pEntrance->IsLinked() && gateOn(tiOut) &&
                     !CMapObj::LookUpMapObj(idStub);
    if (!run.bTunnelDug)
        return run;
    aTunnelGates = {pEntrance, gateOn(tiOut)};
    CGame::OnBeginGameLoop();
    pWalker->OrderEnterTunnel(pEntrance->GetId(), true);
    CGame::OnEndGameLoop();
    bool bInside = false;
    for (int i = 0; i < 3000 && !run.bTunnelPassed; ++i)
    {
        tick(1);
        bInside = bInside || pEntrance->GetPassengers().Contains(static_cast<IGameMapObj*>(pWalker));
        run.bTunnelPassed = bInside && pWalker->IsOnMap() &&
                            STilePos::DistSquared(pWalker->GetTilePos(), STilePos(tiOut)) <= 100.0f;
    }
    CGame::OnBeginGameLoop();
    return run;
}

TEST(MobilityScenarioTest, GatesZeppelinTeleportGrenadesAndTunnelsWorkInARealGameAndTwoRunsAgree)
{
    const SRun a = RunMobilityGame();
    EXPECT_TRUE(a.bFirstGate);
    EXPECT_TRUE(a.bTwinGone);
    EXPECT_TRUE(a.bLinked);
    EXPECT_TRUE(a.bJumped);
    EXPECT_TRUE(a.bCrossed);
    EXPECT_TRUE(a.bLoaded);
    EXPECT_TRUE(a.bUnloaded);
    EXPECT_TRUE(a.bTeleported);
    EXPECT_TRUE(a.bThrown);
    EXPECT_TRUE(a.bStubPowered);
    EXPECT_TRUE(a.bTunnelDug);
    EXPECT_TRUE(a.bTunnelPassed);
    EXPECT_TRUE(a.bCountsAddUp);

    const SRun b = RunMobilityGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

// A Zeppelin that is shot down kills its passengers; one removed without a kill destroys them.
// Either way no unit is left aboard nothing, and the passengers leave the owner's unit table.
TEST(MobilityScenarioTest, AZeppelinShotDownOrRemovedTakesItsCargoWithIt)
{
    for (const bool bShotDown : {true, false})
    {
        SCOPED_TRACE(bShotDown ? "shot down" : "removed");
        GameTest::CAssertRecorder asserts;
        ArmedTest::CRealGame game(2, 5150);
        CPlayer* pOne = g_aPlayers[0];
        const int cSide = g_nMapTileWidth;
        const STileIndex tiZep = FindTile(&IsFree, cSide / 2, cSide / 4);
        auto* pZeppelin = dynamic_cast<CZeppelinImpl*>(pOne->CreateUnit(g_pdesignZeppelin, nullptr, tiZep));
        ASSERT_NE(nullptr, pZeppelin);
        std::vector<int> aIds;
        for (int i = 0; i < 2; ++i)
        {
            CUnit* pBike = pOne->CreateUnit(g_pdesignFlameBike, nullptr,
                                            FindTile(&IsFree, STilePos(tiZep).x + 3, STilePos(tiZep).y + 2 * i));
            aIds.push_back(pBike->GetId());
            pZeppelin->SubmitOrderWithMapObj(COrderType(CTransporterImpl::c_nOrderLoad), pBike, false);
        }
        const int idZeppelin = pZeppelin->GetId();
        const int cUnitsBefore = pOne->GetUnits().Count();
        CTransporterImpl* pCargo = PlayUntilLoaded(pZeppelin, 2);
        ASSERT_EQ(2, pCargo->GetCargo().Count());

        if (bShotDown)
            pZeppelin->ApplyDirectDamage(g_aPlayers[1], nullptr);
        else
            pZeppelin->Destroy();
        CGame::OnEndGameLoop();
        GameTest::UpdateInLoop(5);
        CGame::OnBeginGameLoop();

        EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(idZeppelin));
        for (int id : aIds)
            EXPECT_EQ(nullptr, CMapObj::LookUpMapObj(id)) << id;
        int cLive = 0;
        for (int i = 0; i < pOne->GetUnits().Count(); ++i)
            cLive += pOne->GetUnits()[i]->IsDestroyed() ? 0 : 1;
        EXPECT_EQ(cUnitsBefore - 3, cLive);
        EXPECT_TRUE(UnitsAddUp(pOne, {}));
        // The passengers die off the map without asking for a position they do not have.
        EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    }
}

// The zeppelin goes while a passenger's 25-tick boarding waits in its worker and another walks up:
// the boarding ends with the transporter, the walker's task ends on its next step, and both bikes
// stay on the map, untouched (the sanitised build stays silent).
TEST(MobilityScenarioTest, AZeppelinGoneMidBoardingEndsTheBoardingAndLeavesTheWalkersOnTheMap)
{
    GameTest::CAssertRecorder asserts;
    ArmedTest::CRealGame game(2, 5150);
    CPlayer* pOne = g_aPlayers[0];
    const int cSide = g_nMapTileWidth;
    const STileIndex tiZep = FindTile(&IsFree, cSide / 2, cSide / 4);
    auto* pZeppelin = dynamic_cast<CZeppelinImpl*>(pOne->CreateUnit(g_pdesignZeppelin, nullptr, tiZep));
    ASSERT_NE(nullptr, pZeppelin);
    std::vector<CUnit*> apBikes;
    for (int i = 0; i < 2; ++i)
    {
        CUnit* pBike = pOne->CreateUnit(g_pdesignFlameBike, nullptr,
                                        FindTile(&IsFree, STilePos(tiZep).x + 3 + 4 * i, STilePos(tiZep).y + 2 * i));
        apBikes.push_back(pBike);
        pZeppelin->SubmitOrderWithMapObj(COrderType(CTransporterImpl::c_nOrderLoad), pBike, false);
    }
    CGame::OnEndGameLoop();
    CTransporterImpl* pCargo = pZeppelin->GetOwnTransporter();
    for (int i = 0; i < 3000 && pCargo->IsIdle() && pCargo->GetCargo().IsEmpty(); ++i)
        GameTest::UpdateInLoop(1);
    CGame::OnBeginGameLoop();
    ASSERT_FALSE(pCargo->IsIdle()) << "a boarding waits in the transporter's worker";
    ASSERT_TRUE(pCargo->GetCargo().IsEmpty());
    pZeppelin->Destroy();
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(200);
    CGame::OnBeginGameLoop();
    for (CUnit* pBike : apBikes)
    {
        EXPECT_FALSE(pBike->IsDestroyed());
        EXPECT_TRUE(pBike->IsOnMap());
        EXPECT_EQ(nullptr, pBike->GetTransporterImpl());
        const ITask* pTask = pBike->GetWorker().GetCurrentTask();
        EXPECT_TRUE(!pTask || pTask->GetKind() != TK_ENTER_TRANSPORT);
    }
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

// The Gate Twins' sites keep 4 tiles from the map's edges, and 2 from a slope, a structure or
// another warp gate; an order with no site within 5 tiles is refused with the reason.
TEST(MobilityScenarioTest, GateTwinsNeverChooseATileNearTheEdgeASlopeAStructureOrAGate)
{
    ArmedTest::CRealGame game(2, 5150);
    const int cSide = g_nMapTileWidth;
    const STileIndex tiSite = FindTile(&IsSite, cSide / 4, cSide / 2);
    ASSERT_TRUE(tiSite.IsOnMap());
    const STilePos site(tiSite);
    auto* pTwins = dynamic_cast<CGateTwinImpl*>(
        g_aPlayers[0]->CreateUnit(g_pdesignGateTwins, nullptr, FindTile(&IsFree, site.x + 6, site.y)));
    ASSERT_NE(nullptr, pTwins);
    ASSERT_EQ(tiSite.GetGameTile(), pTwins->FindGatePlacementTile(tiSite));

    // Each neighbour within 2 tiles turns the site down; the chosen tile is then 3 or more away.
    struct SCase
    {
        const char* pszWhat;
        int dx, dy;
    };
    for (const SCase& c : {SCase{"slope", 2, 2}, SCase{"gas site", -2, 0}, SCase{"warp gate", 1, -2}})
    {
        SCOPED_TRACE(c.pszWhat);
        const STileIndex tiNear(STilePos(site.x + c.dx, site.y + c.dy));
        CGameTile* pNear = tiNear.GetGameTile();
        const float fFlatness = pNear->GetFlatness();
        CMapObj* pObj = nullptr;
        if (c.dx == 2)
            pNear->SetFlatness(0.5f);
        else if (c.dx == -2)
            pObj = CreateSiteMapObj(MO_GAS_SITE, SCreateParams(MO_GAS_SITE, tiNear, g_pNeutralPlayer));
        else
            pObj = CWarpGate::CreateNeutral(tiNear);
        CGameTile* pChosen = pTwins->FindGatePlacementTile(tiSite);
        EXPECT_NE(tiSite.GetGameTile(), pChosen);
        if (pChosen)
        {
            const STilePos chosen = pChosen->GetTilePos();
            const STilePos near(tiNear);
            EXPECT_GT(std::max(std::abs(chosen.x - near.x), std::abs(chosen.y - near.y)), 2);
        }
        if (pObj)
            pObj->Destroy();
        pNear->SetFlatness(fFlatness);
        EXPECT_EQ(tiSite.GetGameTile(), pTwins->FindGatePlacementTile(tiSite));
    }

    // Near every edge the chosen tile keeps 4 tiles in.
    for (const STilePos& edge : {STilePos(0, cSide / 2), STilePos(cSide - 1, cSide / 2), STilePos(cSide / 2, 0),
                                 STilePos(cSide / 2, cSide - 1)})
        if (CGameTile* pChosen = pTwins->FindGatePlacementTile(STileIndex(edge)))
        {
            const STilePos chosen = pChosen->GetTilePos();
            EXPECT_TRUE(chosen.x > 3 && chosen.y > 3 && chosen.x < cSide - 3 && chosen.y < cSide - 3)
                << chosen.x << "," << chosen.y;
        }

    // In the corner only (4..5, 4..5) could serve; a slope at (6, 6) rules all four out.
    STilePos(6, 6).GetGameTile()->SetFlatness(0.5f);
    SOrderParams order(COrderType(CGateTwinImpl::c_nOrderMakeWarpGate), 0, STileIndex(STilePos(0, 0)), nullptr);
    EXPECT_FALSE(pTwins->IsOrderValid(order));
    EXPECT_EQ(Base::CString(u"Can't place warp gate there."), order.strText);
}

// The Gate Twin puts the second gate on a site it can walk to from the ordered tile: the ordered
// site itself, the nearest site by path next to it, and none from a tile walled in by slopes,
// where the Gate Twins' search by rings still finds a site.
TEST(MobilityScenarioTest, TheGateTwinTakesASiteItReachesByPathFromTheOrderedTile)
{
    ArmedTest::CRealGame game(2, 5150);
    const int cSide = g_nMapTileWidth;
    const STileIndex tiSite = FindTile(&IsSite, cSide / 4, cSide / 2);
    ASSERT_TRUE(tiSite.IsOnMap());
    const STilePos site(tiSite);
    auto* pTwin = dynamic_cast<CGateTwinImpl*>(
        g_aPlayers[0]->CreateUnit(g_pdesignGateTwin, nullptr, FindTile(&IsFree, site.x + 6, site.y)));
    auto* pTwins = dynamic_cast<CGateTwinImpl*>(
        g_aPlayers[0]->CreateUnit(g_pdesignGateTwins, nullptr, FindTile(&IsFree, site.x + 6, site.y + 2)));
    ASSERT_TRUE(pTwin && pTwins);
    EXPECT_EQ(tiSite.GetGameTile(), pTwin->FindGatePlacementTile(tiSite));

    // Beside a slope the ordered tile is no site: a site one or two steps away is taken.
    const STileIndex tiSlope(STilePos(site.x + 2, site.y));
    const float fFlatness = tiSlope.GetGameTile()->GetFlatness();
    tiSlope.GetGameTile()->SetFlatness(0.5f);
    CGameTile* pNear = pTwin->FindGatePlacementTile(tiSite);
    ASSERT_NE(nullptr, pNear);
    EXPECT_NE(tiSite.GetGameTile(), pNear);
    EXPECT_LE(std::max(std::abs(pNear->GetTilePos().x - site.x), std::abs(pNear->GetTilePos().y - site.y)), 3);
    tiSlope.GetGameTile()->SetFlatness(fFlatness);

    // Walled in by slopes on every side: no site is reachable, though sites lie within 5 rings.
    std::vector<std::pair<CGameTile*, float>> aWall;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
            {
                CGameTile* pTile = STilePos(site.x + dx, site.y + dy).GetGameTile();
                aWall.emplace_back(pTile, pTile->GetFlatness());
                pTile->SetFlatness(0.5f);
            }
    EXPECT_EQ(nullptr, pTwin->FindGatePlacementTile(tiSite));
    SOrderParams order(COrderType(CGateTwinImpl::c_nOrderMakeWarpGate), 0, tiSite, nullptr);
    EXPECT_FALSE(pTwin->IsOrderValid(order));
    EXPECT_EQ(Base::CString(u"Can't place warp gate there."), order.strText);
    EXPECT_NE(nullptr, pTwins->FindGatePlacementTile(tiSite));
    for (const auto& [pTile, f] : aWall)
        pTile->SetFlatness(f);
}

// A player that avoids a linked pair walks; once it uses the pair again its units step through.
TEST(MobilityScenarioTest, UnitsOfAPlayerThatAvoidsAWarpGateWalkAndStepThroughOnceItUsesTheGateAgain)
{
    GameTest::CAssertRecorder asserts;
    ArmedTest::CRealGame game(2, 5150);
    CPlayer* pOne = g_aPlayers[0];
    const int cSide = g_nMapTileWidth;
    CWarpGate* pA = CWarpGate::CreateNeutral(FindTile(&IsSite, cSide / 4, cSide / 2));
    CWarpGate* pB = CWarpGate::CreateNeutral(FindTile(&IsSite, 3 * cSide / 4, cSide / 2));
    pB->SetLinkedWarpGate(pA);
    pA->SetLinkedWarpGate(pB);
    CWarpGate::LinkPair(pA, pB);
    const STilePos tposA = pA->GetTilePos(), tposB = pB->GetTilePos();
    const STileIndex tiBeyond = FindTile(&IsFree, tposB.x + 3, tposB.y);
    // A new bike beside the first gate is sent beyond the second; true when it lands on the far
    // gate within cTicks.
    auto crosses = [&](int cTicks, float& fWalked) {
        CUnit* pBike = pOne->CreateUnit(g_pdesignFlameBike, nullptr, FindTile(&IsFree, tposA.x - 2, tposA.y));
        const STilePos tposStart = pBike->GetTilePos();
        pBike->OrderMoveTo(SMoveParams(tiBeyond, 0.0f), true);
        CGame::OnEndGameLoop();
        bool bJumped = false;
        for (int i = 0; i < cTicks && !bJumped; ++i)
        {
            GameTest::UpdateInLoop(1);
            bJumped = STilePos::DistSquared(pBike->GetTilePos(), tposB) <= 2.0f;
        }
        CGame::OnBeginGameLoop();
        fWalked = STilePos::DistSquared(pBike->GetTilePos(), tposStart);
        pBike->Destroy();
        return bJumped;
    };

    float fWalked = 0.0f;
    pA->SubmitUseOrder(CWarpGate::c_nOrderAvoid, pOne);
    EXPECT_FALSE(pA->IsUsedBy(pOne));
    EXPECT_FALSE(crosses(150, fWalked));
    EXPECT_GT(fWalked, 4.0f); // it set off on foot

    pA->SubmitUseOrder(CWarpGate::c_nOrderUse, pOne);
    EXPECT_TRUE(crosses(150, fWalked));
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

} // namespace

// A loaded Zeppelin ordered to put its cargo down far away flies there in about the time its top
// speed gives for the straight line: a flyer's move neither winds, stops nor restarts on the way.
TEST(MobilityScenarioTest, ALoadedZeppelinOrderedFarAwayArrivesInTheTimeItsSpeedGives)
{
    GameTest::CAssertRecorder asserts;
    GameTest::SetGameSettings(5150, {{u"Me", 0, 0}, {u"Two", 1, 0}});
    SetDebugMapSide(g_gsGameSettings, 256);
    GameTest::CRealGame game;
    CPlayer* pOne = g_aPlayers[0];
    const int cSide = g_nMapTileWidth;
    const STileIndex tiZep = FindTile(&IsFree, 30, cSide / 2);
    auto* pZeppelin = dynamic_cast<CZeppelinImpl*>(pOne->CreateUnit(g_pdesignZeppelin, nullptr, tiZep));
    ASSERT_NE(nullptr, pZeppelin);
    const STilePos tposZep(tiZep);
    for (int i = 0; i < 2; ++i)
        pZeppelin->SubmitOrderWithMapObj(
            COrderType(CTransporterImpl::c_nOrderLoad),
            pOne->CreateUnit(g_pdesignFlameBike, nullptr, FindTile(&IsFree, tposZep.x + 3, tposZep.y + 2 * i)), false);
    CTransporterImpl* pCargo = PlayUntilLoaded(pZeppelin, 2);
    ASSERT_EQ(2, pCargo->GetCargo().Count());

    const STileIndex tiDrop = FindTile(&IsFree, std::min(tposZep.x + 190, cSide - 20), tposZep.y);
    const float fTiles = std::sqrt(STilePos::DistSquared(STilePos(pZeppelin->GetTileIndex()), STilePos(tiDrop)));
    const float fTopSpeed = g_pdesignZeppelin->GetMovementAttributes().fTopSpeed;
    const int ticksExpected = int(fTiles / fTopSpeed);
    pZeppelin->SubmitOrderWithPos(COrderType(CTransporterImpl::c_nOrderUnload), tiDrop, true);
    CGame::OnEndGameLoop();
    int ticks = 0;
    for (; ticks < 3 * ticksExpected && !pCargo->GetCargo().IsEmpty(); ++ticks)
        GameTest::UpdateInLoop(1);
    EXPECT_TRUE(pCargo->GetCargo().IsEmpty());
    EXPECT_LT(ticks, ticksExpected * 11 / 10 + 500);
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
}

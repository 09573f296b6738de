// A real two-player game with the shipped balance and the real unit classes: Gate Twins make and
// link a pair of warp gates, a Zeppelin fetches a squad and puts it down
// elsewhere, a unit with Teleportation jumps, a grenadier throws its grenade, and a tunnel gate
// pair carries a unit. Units on the map, in cargo and in tunnels always add up, and two runs
// give the same checksum at every tick.
#include "ArmedTestSupport.h"

#include "Game/Game.h"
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
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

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
    bool bTwinGone = false;
    bool bLoaded = false;
    bool bUnloaded = false;
    bool bTeleported = false;
    bool bThrown = false;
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

bool IsFree(CGameTile* pTile, void*)
{
    return !pTile->IsSteepForObj() && pTile->IsEmpty();
}

STileIndex FindTile(bool (*pfn)(CGameTile*, void*), int x, int y)
{
    CGameTile* pTile = g_pMap->FindNearestTile(pfn, nullptr, STileIndex(STilePos(x, y)), 20);
    return pTile ? pTile->GetTileIndex() : STileIndex();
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

    // ---- a tunnel gate pair carries a bike ----
    CGame::OnBeginGameLoop();
    const STileIndex tiIn = FindTile(&IsFree, 3 * cSide / 4, cSide / 4);
    const STileIndex tiOut = FindTile(&IsFree, 3 * cSide / 4, cSide / 4 + 15);
    CTunnelGateImpl* pEntrance = CTunnelGateImpl::Create(tiIn, nullptr);
    CTunnelGateImpl* pExit = CTunnelGateImpl::Create(tiOut, pEntrance);
    aTunnelGates = {pEntrance, pExit};
    CUnit* pWalker = pOne->CreateUnit(g_pdesignFlameBike, nullptr,
                                      FindTile(&IsFree, STilePos(tiIn).x + 2, STilePos(tiIn).y));
    CGame::OnEndGameLoop();
    for (int i = 0; i < 5000 && !pEntrance->IsLinked(); ++i)
        tick(1);
    CGame::OnBeginGameLoop();
    pWalker->OrderEnterTunnel(pEntrance->GetId(), true);
    CGame::OnEndGameLoop();
    for (int i = 0; i < 3000 && !run.bTunnelPassed; ++i)
    {
        tick(1);
        run.bTunnelPassed = pWalker->IsOnMap() && STilePos::DistSquared(pWalker->GetTilePos(), STilePos(tiOut)) <= 100.0f;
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
    EXPECT_TRUE(a.bLoaded);
    EXPECT_TRUE(a.bUnloaded);
    EXPECT_TRUE(a.bTeleported);
    EXPECT_TRUE(a.bThrown);
    EXPECT_TRUE(a.bTunnelPassed);
    EXPECT_TRUE(a.bCountsAddUp);

    const SRun b = RunMobilityGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

} // namespace

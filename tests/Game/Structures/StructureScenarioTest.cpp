// A real two-player game with the shipped balance: each player gets a one-tile building, a 3 by 3
// building and a building that needs a site, placed as the starting objects place theirs, and units
// of three designs that walk 20 tiles; one building is blacked out by an EMP, one is destroyed and
// leaves its cost as piles on its tiles, and a unit is destroyed and leaves its cost on its tile.
// 3000 ticks, the same checksum every tick in two runs.
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "GameTestSupport.h"
#include "PlacementTestSupport.h"
#include "PileTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Game;

namespace
{

struct SStructureRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int nMapSide = 0;
    int cStartingBuildings = 0;
    int cStartingStructuresOfPlayers = 0;
    bool bAllPlaced = false;
    bool bSiteBound = false;
    bool bUnpoweredDuringBlackout = false;
    bool bPoweredAfterBlackout = false;
    bool bDestroyed = false;
    int nCost = 0;
    std::vector<int> anPiles; // centre, then each layout tile
    int cUnitsMade = 0;
    int nUnitPileBefore = -1, nUnitPile = -1, nUnitCost = 0, cUnitSites = 0;
    bool bUnitGone = false;
    std::vector<float> anArrivalDistSq; // of the walkers left at the end
};

// The player's building on the nearest tile that takes it, through the placement's creator.
CBuilding* PlaceNear(MO_TYPE type, CPlayer* pPlayer, int x, int y)
{
    CGameTile* pTile = GameTest::NearestTileFor(type, pPlayer, STilePos(x, y));
    if (!pTile)
        return nullptr;
    CMapObj* pObj = OrographHooks().pfnCreateBuilding(SBuildingParams{type, pTile->GetTileIndex(), pPlayer, 0, -1.0f});
    return pObj ? pObj->CastToBuilding() : nullptr;
}

// A building that needs a site the tile lacks: placement would refuse it, the player makes it on a
// tile free for a one-tile building, and it makes its own site.
CBuilding* PlaceWithoutSite(MO_TYPE type, CPlayer* pPlayer, int x, int y)
{
    CGameTile* pTile = GameTest::NearestTileFor(MO_TRACTION_PLANT, pPlayer, STilePos(x, y));
    return pTile ? pPlayer->CreateBuilding(SCreateParams(type, pTile->GetTileIndex(), pPlayer)) : nullptr;
}

MO_TYPE TypeNeedingSite()
{
    for (int t = MO_BUILDING_START; t <= MO_BUILDING_END; ++t)
    {
        const SStructureBalance* p = g_balance.FindStructure(MO_TYPE(t));
        if (p && p->moSiteNeeded >= MO_GAS_SITE && p->moSiteNeeded <= MO_SUPER_TOXIC_SITE)
            return MO_TYPE(t);
    }
    return MO_UNKNOWN;
}

SStructureRun RunStructureGame()
{
    SStructureRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    // Without power plants: every building here stands powered by needing no power.
    for (int type = MO_BUILDING_START; type <= MO_BUILDING_END; ++type)
        if (SStructureBalance* pBalance = g_balance.FindStructure(MO_TYPE(type)))
            pBalance->m_aPowerRequirement = 0;
    // The front end drives map generation; headless, the starting objects are laid directly.
    const int nSide = g_nMapTileWidth < g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    run.nMapSide = nSide;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        const STilePos tposStart(i == 0 ? nSide / 4 : 3 * nSide / 4, nSide / 4);
        g_aPlayers[i]->SetStartTile(STileIndex(tposStart));
        g_aPlayers[i]->SetStartDirection(0.0f);
        TheOrograph().SetPlayerPos(g_aPlayers[i], tposStart);
    }
    TheOrograph().CreateStartingObjects();
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        run.cStartingBuildings += g_aPlayers[i]->GetBuildings().Count();
        run.cStartingStructuresOfPlayers += g_aPlayers[i]->GetStructures().Count();
    }

    const MO_TYPE typeSite = TypeNeedingSite();
    std::vector<CBuilding*> aBuildings;
    for (int i = 0; i < 2; ++i)
    {
        CPlayer* pPlayer = g_aPlayers[i];
        const int x = i == 0 ? nSide / 4 : 3 * nSide / 4;
        aBuildings.push_back(PlaceNear(MO_TRACTION_PLANT, pPlayer, x, nSide / 2));
        aBuildings.push_back(PlaceNear(MO_SALVAGE_YARD, pPlayer, x, nSide / 2 + 8));
        aBuildings.push_back(PlaceWithoutSite(typeSite, pPlayer, x, nSide / 2 + 16));
    }
    run.bAllPlaced = true;
    for (size_t i = 0; i < aBuildings.size(); ++i)
    {
        EXPECT_NE(aBuildings[i], nullptr) << "building " << i;
        run.bAllPlaced = run.bAllPlaced && aBuildings[i] != nullptr;
    }
    if (!run.bAllPlaced)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    run.bSiteBound = aBuildings[2]->FindResearchSite() != nullptr && aBuildings[5]->FindResearchSite() != nullptr;
    const int idBlackedOut = aBuildings[0]->GetId();
    const int idDoomed = aBuildings[4]->GetId();
    const STilePos tposDoomed = aBuildings[4]->GetTilePos();
    run.nCost = g_balance.GetStructure(MO_SALVAGE_YARD).nGrunkCost;

    // Three designs for each player in rows of their own below the buildings, 20 tiles each.
    CDesign* apDesigns[3] = {g_pdesignGatCar, g_pdesignBasicTank, g_pdesignThrall};
    struct SWalker
    {
        int id;
        STilePos tposDest;
    };
    std::vector<SWalker> aWalkers;
    int idUnitVictim = 0;
    for (int i = 0; i < 2; ++i)
        for (int d = 0; d < 3; ++d)
        {
            const int y = nSide - 12 + 2 * d + 6 * i;
            const STilePos tposStart(4, y);
            const STilePos tposDest(24, y);
            CUnit* pUnit = g_aPlayers[i]->CreateUnit(apDesigns[d], nullptr, STileIndex(tposStart));
            if (!pUnit)
                continue;
            ++run.cUnitsMade;
            pUnit->OrderMoveTo(SMoveParams(STileIndex(tposDest), 0.0f), true);
            aWalkers.push_back({pUnit->GetId(), tposDest});
            if (i == 1 && d == 1)
                idUnitVictim = pUnit->GetId();
        }
    CGame::OnEndGameLoop();
    STileIndex tiUnitVictim;

    for (int tick = 0; tick < 3000; ++tick)
    {
        CGame::OnBeginGameLoop();
        if (ITimeLine::s_ticksNow == 1500)
            if (CMapObj* pObj = CMapObj::LookUpMapObj(idUnitVictim))
            {
                CUnit* pVictim = pObj->CastToUnit();
                tiUnitVictim = pVictim->GetTileIndex();
                run.nUnitPileBefore = GameTest::PilesWithin(tiUnitVictim, 4);
                run.nUnitCost = std::min(1000, pVictim->GetDesign()->GetCost(0, MO_UNKNOWN));
                pVictim->ApplyDirectDamage(g_aPlayers[0], nullptr);
            }
        CGame::UpdateGame(1);
        const int now = ITimeLine::s_ticksNow;
        if (now == 1502 && tiUnitVictim.IsOnMap())
        {
            run.bUnitGone = CMapObj::LookUpMapObj(idUnitVictim) == nullptr;
            run.nUnitPile = GameTest::PilesWithin(tiUnitVictim, 4);
            run.cUnitSites = GameTest::SitesWithin(tiUnitVictim, 4);
        }
        if (now == 100)
            if (CBuilding* p = LookUpMapObjAs(34, idBlackedOut) ? static_cast<CBuilding*>(LookUpMapObjAs(34, idBlackedOut)) : nullptr)
                p->OnEMPBeginsToInfluenceMe(600);
        if (now == 400)
            if (auto* p = static_cast<CBuilding*>(LookUpMapObjAs(34, idBlackedOut)))
                run.bUnpoweredDuringBlackout = !p->IsPoweredInNetwork();
        if (now == 800)
            if (auto* p = static_cast<CBuilding*>(LookUpMapObjAs(34, idBlackedOut)))
                run.bPoweredAfterBlackout = p->IsPoweredInNetwork();
        if (now == 1000)
            if (auto* p = static_cast<CBuilding*>(LookUpMapObjAs(34, idDoomed)))
            {
                p->ApplyDirectDamage(g_aPlayers[0], nullptr);
                CAttackee::ProcessKilled();
                run.bDestroyed = p->IsDestroyed();
                run.anPiles.push_back(GameTest::PilesWithin(STileIndex(tposDoomed), 8));
            }
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
    }
    for (const SWalker& w : aWalkers)
        if (CMapObj* pObj = CMapObj::LookUpMapObj(w.id))
            run.anArrivalDistSq.push_back(STilePos::DistSquared(pObj->GetTilePos(), w.tposDest));
    return run;
}

TEST(StructureScenarioTest, BuildingsStandBlackOutAndLeaveTheirCostInARealGame)
{
    GameTest::CAssertRecorder asserts;
    const SStructureRun run = RunStructureGame();
    EXPECT_TRUE(asserts.Failures().empty()) << asserts.Failures()[0];
    ASSERT_GE(run.nMapSide, 48);
    EXPECT_GT(run.cStartingBuildings, 0);
    EXPECT_GE(run.cStartingStructuresOfPlayers, run.cStartingBuildings);
    ASSERT_TRUE(run.bAllPlaced);
    EXPECT_TRUE(run.bSiteBound);
    EXPECT_TRUE(run.bUnpoweredDuringBlackout);
    EXPECT_TRUE(run.bPoweredAfterBlackout);
    EXPECT_TRUE(run.bDestroyed);
    // The cost lands around the destroyed building (its tiles are still taken as it drops).
    ASSERT_EQ(run.anPiles.size(), 1u);
    EXPECT_EQ(run.anPiles[0], run.nCost);
    EXPECT_EQ(run.cUnitsMade, 6);
    EXPECT_TRUE(run.bUnitGone);
    EXPECT_GT(run.nUnitCost, 0);
    // The unit's cost lands around the tile it died on (its tile is still taken as it drops); the
    // shipped "SiteDropRate" may turn a share of it into a site.
    if (run.cUnitSites == 0)
        EXPECT_EQ(run.nUnitPile - run.nUnitPileBefore, run.nUnitCost);
    else
        EXPECT_LT(run.nUnitPile - run.nUnitPileBefore, run.nUnitCost);
    // The two players' armed walkers may fight where they meet: the survivors arrive.
    ASSERT_GE(run.anArrivalDistSq.size(), 1u);
    ASSERT_LE(run.anArrivalDistSq.size(), 5u);
    for (float fDistSq : run.anArrivalDistSq)
        EXPECT_LE(fDistSq, 2.0f);

    const SStructureRun again = RunStructureGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

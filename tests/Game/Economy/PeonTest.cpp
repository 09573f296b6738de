// The peon in a real game with the shipped balance: the harvest's batches and their timing, the
// partial credit of an interrupted batch, unloading one unit at a time, a one-station pile's line,
// the idle timer, the unload dock and work searches (from a road just paved over steep ground too),
// and route estimates along the region map's waypoints asked in any order or again as the team's
// danger changes.
#include "PeonTestSupport.h"

#include "Game/Combat/Attacker.h"
#include "Game/GameHooks.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Road.h"
#include "GameBase/Balance.h"
#include "outside/Util/RegionMap.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Game;

namespace PeonTest
{
namespace
{

class PeonTest : public CPeonGameFixture
{
};

TEST_F(PeonTest, AThrallHarvestsTenInTwoTimedBatchesAndKeepsTheDoneShareOfAnInterruptedOne)
{
    ASSERT_TRUE(At(0, 0).IsOnMap());
    const int nRate = g_balance.m_aaTicksHarvestDelay[0][RT_MUTANT];
    CUnitEx* pThrall = MakeThrall(0, 0);
    CGrunkImpl* pPile = MakePile(1, 0, 1500);
    ASSERT_TRUE(pThrall && pThrall->GetPeonImpl() && pPile);
    InLoop([&] { pThrall->OrderHarvest(pPile->GetTileIndex(), true); });
    const int t0 = RunUntil(200, [&] { return Transfer(pThrall) && Transfer(pThrall)->IsTransferring(); });
    ASSERT_NE(-1, t0);
    Run(5 * nRate - 1);
    EXPECT_EQ(0, Carried(pThrall));
    Run(1);
    EXPECT_EQ(5, Carried(pThrall));
    // Half-way through the second batch the order is dropped: floor(5 x 0.5) units stay.
    Run(5 * nRate / 2);
    InLoop([&] { pThrall->GetWorker().ClearTasks(false); });
    EXPECT_EQ(7, Carried(pThrall));
    EXPECT_EQ(1500 - 7, pPile->GetAmount());
}

TEST_F(PeonTest, AFullThrallUnloadsOneUnitPerDelayAtTheNearestDockAndGoesBackToThePile)
{
    const int nUnload = g_balance.m_aaTicksUnloadDelay[0][RT_MUTANT];
    CUnitEx* pThrall = MakeThrall(0, 0);
    CGrunkImpl* pPile = MakePile(1, 0, 1500);
    CTestUnloadDock* pDock = MakeDock(-2, 0, 1);
    InLoop([&] { pThrall->OrderHarvest(pPile->GetTileIndex(), true); });
    const int tUnloaded = RunUntil(6000, [&] { return pDock->m_nReceived == 10; });
    ASSERT_NE(-1, tUnloaded);
    ASSERT_EQ(10u, pDock->m_aTicks.size());
    for (size_t i = 1; i < pDock->m_aTicks.size(); ++i)
        EXPECT_EQ(nUnload, pDock->m_aTicks[i] - pDock->m_aTicks[i - 1]) << "unit " << i;
    EXPECT_EQ(0, Carried(pThrall));
    EXPECT_NE(-1, RunUntil(500, [&] { return Transfer(pThrall) && Transfer(pThrall)->GetKind() == TK_HARVEST_RESOURCE; }));
}

TEST_F(PeonTest, ADockWithOneStationMakesTheSecondThrallWaitUntilTheFirstLeaves)
{
    CUnitEx* pFirst = MakeThrall(0, 0);
    CUnitEx* pSecond = MakeThrall(0, 1);
    CTestUnloadDock* pDock = MakeDock(-2, 0, 1);
    InLoop([&] {
        for (CUnitEx* p : {pFirst, pSecond})
            p->GetPeonImpl()->GetResourceStore()->AddGrunk(10);
        pFirst->OrderUnload(pDock->GetId(), RES_GRUNK, true);
    });
    ASSERT_NE(-1, RunUntil(300, [&] { return Transfer(pFirst) && Transfer(pFirst)->IsTransferring(); }));
    InLoop([&] { pSecond->OrderUnload(pDock->GetId(), RES_GRUNK, true); });
    Run(100);
    RES_TYPE type = RES_UNKNOWN;
    CDock* pWaitingAt = nullptr;
    ASSERT_TRUE(pSecond->GetPeonImpl()->GetWaitingTransfer(type, pWaitingAt, false));
    EXPECT_EQ(static_cast<CDock*>(pDock), pWaitingAt);
    EXPECT_EQ(RES_GRUNK, type);
    ASSERT_NE(-1, RunUntil(3000, [&] { return Carried(pFirst) == 0; }));
    // On the tick the first leaves, the second takes the station.
    ASSERT_TRUE(Transfer(pSecond));
    EXPECT_TRUE(Transfer(pSecond)->IsTransferring());
    EXPECT_NE(-1, RunUntil(3000, [&] { return Carried(pSecond) == 0; }));
    EXPECT_EQ(20, pDock->m_nReceived);
}

struct SIdleCase
{
    const char* pszName;
    bool bAutoWork;
    bool bFled;
};

class PeonIdleTest : public CPeonGameFixture, public ::testing::WithParamInterface<SIdleCase>
{
};

TEST_P(PeonIdleTest, OnlyTheLatestIdleTimerLooksForWorkAndOnlyWithAutoWork)
{
    const SIdleCase& c = GetParam();
    CUnitEx* pThrall = MakeThrall(0, 0);
    CGrunkImpl* pPile = MakePile(3, 0, 1500);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    m_pMe->SetAutoWork(c.bAutoWork);
    if (c.bFled)
    {
        // An enemy in sight sends the peon home once; the flight's window then holds.
        InLoop([&] {
            MakeDock(-3, 0, 1);
            ASSERT_TRUE(pPeon->FindUnloadDock(RES_GRUNK, true));
            CUnit* pEnemy = m_pTwo->CreateUnit(g_pdesignBasicTank, nullptr, At(6, 6));
            Base::TList<CAttacker> aThreats;
            aThreats.Add(pEnemy);
            pPeon->SetFleeArmed(true);
            pPeon->OnDanger(aThreats);
        });
        EXPECT_NE(-1, pPeon->GetFleeTick());
        Run(300);
    }
    // The new unit's worker reports itself idle once; the timers are set after that.
    Run(5);
    InLoop([&] {
        pPeon->SetWorkTile(pPile->GetTileIndex());
        pPeon->SetIdleTimer(100);
        pPeon->SetIdleTimer(200);
    });
    const int tSet = ITimeLine::Now();
    auto harvests = [&] {
        const Base::TList<ITask>& aTasks = pThrall->GetWorker().GetTasks();
        for (int i = 0; i < aTasks.Count(); ++i)
            if (aTasks[i]->GetKind() == TK_HARVEST_RESOURCE)
                return true;
        return false;
    };
    Run(150);
    EXPECT_FALSE(harvests());
    Run(60);
    const bool bHarvests = harvests();
    EXPECT_EQ(c.bAutoWork && !c.bFled, bHarvests);
    if (c.bFled)
    {
        EXPECT_EQ(tSet + 200 + CPeonImpl::c_ticksIdleAfterOrders, pPeon->GetIdleTimerTick());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PeonIdleTest,
                         ::testing::Values(SIdleCase{"AutoWork", true, false}, SIdleCase{"NoAutoWork", false, false},
                                           SIdleCase{"Fled", true, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(PeonTest, TheUnloadDockScoresRouteWaitAndStationsAndKeepsItsChoiceForAWhile)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    // Idle peons of a player with automatic work search docks on their own.
    m_pMe->SetAutoWork(false);
    CDock* pFound = nullptr;
    // Equally far: a single station scores 10 worse than three.
    CTestUnloadDock* pOne = MakeDock(5, 0, 1);
    CTestUnloadDock* pThree = MakeDock(-5, 0, 3);
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(static_cast<CDock*>(pThree), pFound);
    // A newer, better dock is not looked at while the choice is younger than 6000 ticks.
    InLoop([&] { pThree->Destroy(); });
    pOne->m_nWait = 0;
    CTestUnloadDock* pNear = MakeDock(0, 2, 3);
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(static_cast<CDock*>(pNear), pFound);
    CTestUnloadDock* pNearer = MakeDock(1, 0, 3);
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, false); });
    EXPECT_EQ(static_cast<CDock*>(pNear), pFound);
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(static_cast<CDock*>(pNearer), pFound);
    Run(CPeonImpl::c_ticksKeepCachedDock);
    pNearer->m_nWait = 100000;
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, false); });
    // The long wait weighs more than the route within 48 tiles of the best.
    EXPECT_EQ(static_cast<CDock*>(pNear), pFound);
}

TEST_F(PeonTest, TheUnloadDockIsOneOfTheTeamPlayersListedDocks)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    m_pMe->SetAutoWork(false);
    // Nearer docks that are the enemy's, or not in the player's list, are passed over.
    CTestUnloadDock::Make(At(1, 0), m_pTwo, 3);
    CTestUnloadDock::Make(At(0, 2), m_pMe, 3, false);
    CTestUnloadDock* pListed = MakeDock(6, 0, 3);
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(static_cast<CDock*>(pListed), pFound);
    // Gone from the map, the only listed dock leaves the peon none.
    InLoop([&] { pListed->Destroy(); });
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(nullptr, pFound);
    // The list is per resource: there are no listed docks for people.
    MakeDock(2, 0, 3);
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_PEOPLE, true); });
    EXPECT_EQ(nullptr, pFound);
}

TEST_F(PeonTest, ARealDisposalIsTheUnloadDockWhilePoweredAndPassedOverWithoutStations)
{
    g_balance.GetStructure(MO_DISPOSAL).moSiteNeeded = MO_UNKNOWN;
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    m_pMe->SetAutoWork(false);
    LayPipes(-6, -4, 0);
    CBuilding* pPlant = MakeOnPipe(MO_POWER_PLANT, -7, 0);
    CBuilding* pDisposal = MakeOnPipe(MO_DISPOSAL, -3, 0);
    ASSERT_TRUE(pPlant && pDisposal && pDisposal->IsPowered());
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(pDisposal->CastToDock(), pFound);
    // Cut off from the plant the disposal has no station to offer.
    InLoop([&] { static_cast<CPipe*>(At(-5, 0).GetGameTile()->FindObjectWithCast(47, false))->RemovePipe(false); });
    ASSERT_FALSE(pDisposal->IsPowered());
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(nullptr, pFound);
}

TEST_F(PeonTest, ADockMoreThan48TilesWorseThanTheBestIsNoCandidate)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    // Towards the farther corner of the map.
    const int nRight = g_nMapTileWidth - m_tposArea.x - 3, nLeft = m_tposArea.x - 3;
    const int nDown = g_nMapTileHeight - m_tposArea.y - 3, nUp = m_tposArea.y - 3;
    const int dx = nRight >= nLeft ? std::min(45, nRight) : -std::min(45, nLeft);
    const int dy = nDown >= nUp ? std::min(45, nDown) : -std::min(45, nUp);
    ASSERT_GT(dx * dx + dy * dy, 55 * 55);
    CTestUnloadDock* pNear = MakeDock(2, 0, 1);
    pNear->m_nWait = 1000000;
    CTestUnloadDock* pFar = MakeDock(dx, dy, 10);
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pPeon->FindUnloadDock(RES_GRUNK, true); });
    EXPECT_EQ(static_cast<CDock*>(pNear), pFound);
    (void)pFar;
}

TEST_F(PeonTest, WorkFarOffArmsOneFlightAndAPileOutsideTheNarrowSearchIsNotTaken)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    m_pMe->SetAutoAssist(false);
    const int nSide = g_nMapTileWidth - m_tposArea.x - 2 >= m_tposArea.x - 2 ? 1 : -1;
    ASSERT_GT(std::max(g_nMapTileWidth - m_tposArea.x - 2, m_tposArea.x - 2), 33);
    CGrunkImpl* pFar = MakePile(33 * nSide, 0, 500);
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pPeon->FindGrunkPile(pThrall->GetTileIndex()); });
    EXPECT_EQ(nullptr, pFound);
    InLoop([&] { pFar->Destroy(); });
    CGrunkImpl* pNear = MakePile(29 * nSide, 0, 500);
    InLoop([&] { pFound = pPeon->FindGrunkPile(pThrall->GetTileIndex()); });
    EXPECT_EQ(static_cast<CDock*>(pNear), pFound);
    EXPECT_TRUE(pPeon->IsFleeArmed());
}

// The region map learns of roads only at its next carving: a peon on roads just paved into steep
// ground stands where the map knows no region, and the search starts its routes from the nearest
// tile the map knows instead of finding no pile (or hut) it could walk to.
TEST_F(PeonTest, APeonOnRoadsJustPavedOverSteepGroundFindsThePileItsRoadsLeadTo)
{
    m_pMe->SetAutoAssist(false);
    const int nSide = g_nMapTileWidth - m_tposArea.x - 2 >= m_tposArea.x - 2 ? 1 : -1;
    InLoop([&] {
        for (int dy = -8; dy <= -3; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                At(dx, dy).GetGameTile()->SetFlatness(0.3f);
        CMoveEngine::HighLevelMovetoManager()->OnWarpGatesLinked(nullptr, nullptr);
        for (int dy : {-3, -4})
            ASSERT_TRUE(CRoad::Create(SCreateParams(MO_ROAD, At(0, dy), m_pMe)));
    });
    ASSERT_FALSE(At(0, -4).GetGameTile()->IsSteep());
    CUnitEx* pThrall = MakeThrall(0, -4);
    ASSERT_TRUE(pThrall);
    ASSERT_EQ(At(0, -4), pThrall->GetTileIndex());
    // Beyond the quick search's reach, within the narrow search's.
    CGrunkImpl* pPile = MakePile(29 * nSide, 0, 500);
    CDock* pFound = nullptr;
    InLoop([&] { pFound = pThrall->GetPeonImpl()->FindGrunkPile(pThrall->GetTileIndex()); });
    EXPECT_EQ(static_cast<CDock*>(pPile), pFound);
}

// A destination on every 8th tile from tiFrom whose route the region map recommends through two
// waypoints or more, up to cMost of them, with each route's steps (its waypoints and the
// destination).
std::vector<std::pair<STileIndex, int>> DestinationsWithWaypoints(Util::IShortestPathManager* pRegions,
                                                                  STileIndex tiFrom, size_t cMost)
{
    const Util::STilePos tposFrom(STilePos(tiFrom).x, STilePos(tiFrom).y);
    std::vector<std::pair<STileIndex, int>> aTo;
    Base::TStack<Base::TVector2D<int>> aWaypoints;
    for (int y = 0; y < g_nMapTileHeight && aTo.size() < cMost; y += 8)
        for (int x = 0; x < g_nMapTileWidth && aTo.size() < cMost; x += 8)
        {
            Util::STilePos tposTo(x, y);
            if (pRegions->IsHighLevelRecommended(tposFrom, tposTo, -1.0f) &&
                pRegions->GetWaypoints(tposFrom, tposTo, aWaypoints) && aWaypoints.Count() >= 2)
                aTo.push_back({STileIndex(STilePos(x, y)), aWaypoints.Count() + 1});
        }
    return aTo;
}

// Route estimates from one tile keep the region map's routes in the order asked: asked again in
// the reverse order (each kept route then lies before where the last asking left off), every
// destination gets the length it got first.
TEST_F(PeonTest, RouteEstimatesAlongWaypointsAnswerAlikeInAnyOrder)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    Util::IShortestPathManager* pRegions = GetPeonRegionMap(pPeon);
    ASSERT_TRUE(pRegions);
    const STileIndex tiFrom = pThrall->GetTileIndex();
    std::vector<STileIndex> aTo;
    for (const auto& [tiTo, cSteps] : DestinationsWithWaypoints(pRegions, tiFrom, 6))
        aTo.push_back(tiTo);
    ASSERT_GE(aTo.size(), 3u);
    const auto estimate = [&](STileIndex tiTo)
    {
        float fLength = -1.0f, fDanger = -1.0f;
        InLoop([&] { fLength = pPeon->EstimateRoute(tiFrom, tiTo, fDanger, 1e9f, 1e9f, 1e9f); });
        return fLength;
    };
    std::vector<float> aFirst;
    for (STileIndex ti : aTo)
        aFirst.push_back(estimate(ti));
    for (float fLength : aFirst)
        EXPECT_GT(fLength, 0.0f);
    for (size_t i = aTo.size(); i-- > 0;)
        EXPECT_EQ(aFirst[i], estimate(aTo[i])) << "destination " << i;
    EXPECT_EQ(aFirst[1], estimate(aTo[1]));
    EXPECT_EQ(aFirst[0], estimate(aTo[0]));
}

// A route estimate asked again from the same tile answers from the danger cells it read while
// they are fresh (as reading them again would), and takes the team's new danger once they are
// stale; an asking with other limits gets the answer for its own limits.
TEST_F(PeonTest, ARouteEstimateAskedAgainTakesTheNewDangerOnceItsCellsAreStale)
{
    CUnitEx* pThrall = MakeThrall(0, 0);
    CPeonImpl* pPeon = pThrall->GetPeonImpl();
    Util::IShortestPathManager* pRegions = GetPeonRegionMap(pPeon);
    ASSERT_TRUE(pRegions);
    const STileIndex tiFrom = pThrall->GetTileIndex();
    const std::vector<std::pair<STileIndex, int>> aTo = DestinationsWithWaypoints(pRegions, tiFrom, 1);
    ASSERT_EQ(1u, aTo.size());
    const auto [tiTo, cSteps] = aTo[0];
    static float s_fDanger = 0.0f;
    struct SDangerHook
    {
        PFN_TILE_DANGER_SCORE pfnGame = g_pfnTileDangerScore;
        SDangerHook() { g_pfnTileDangerScore = [](const STilePos&, const IGameTeam*) { return s_fDanger; }; }
        ~SDangerHook() { g_pfnTileDangerScore = pfnGame; }
    } hook;
    CTeam* pTeam = pPeon->GetPlayer()->CastToPlayer()->GetCTeam();
    const auto estimate = [&](float fDangerLimit, float& fDanger)
    {
        float fLength = -1.0f;
        InLoop([&] { fLength = pPeon->EstimateRoute(tiFrom, tiTo, fDanger, 0.0f, 1e9f, fDangerLimit); });
        return fLength;
    };
    Run(400); // every cell is stale
    s_fDanger = 1.0f;
    float fDanger = -1.0f;
    const float fLength = estimate(1e9f, fDanger);
    ASSERT_GT(fLength, 0.0f);
    EXPECT_EQ(float(cSteps), fDanger);
    s_fDanger = 2.0f;
    Run(300);
    EXPECT_EQ(fLength, estimate(1e9f, fDanger));
    EXPECT_EQ(float(cSteps), fDanger);
    EXPECT_EQ(1.0f, pTeam->GetDangerScore(STilePos(tiTo))); // as the game reads it now
    EXPECT_EQ(-1.0f, estimate(0.5f, fDanger)); // the destination's danger alone is too much
    // Made again now, from cells read 300 ticks ago: it lasts only as long as they do.
    EXPECT_EQ(fLength, estimate(1e9f, fDanger));
    EXPECT_EQ(float(cSteps), fDanger);
    Run(60);
    EXPECT_EQ(fLength, estimate(1e9f, fDanger));
    EXPECT_EQ(2.0f * float(cSteps), fDanger);
    EXPECT_EQ(2.0f, pTeam->GetDangerScore(STilePos(tiTo)));
}

} // namespace
} // namespace PeonTest

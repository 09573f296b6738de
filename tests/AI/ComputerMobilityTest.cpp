// A computer player's units that cannot walk to the enemy go another way, in a real game with the
// shipped balance, played twice to the same checksums: units that levitate cross two ridges with
// ground between them, too wide for one hop, by landing on the ground between and rising again;
// a Zeppelin's load does not wait at home for good; units that have not been given a researched
// levitation walk to an upgrader for it, and a player with none plans one once levitation is held;
// a short hop off a ridge's edge lands on open ground; risers on one stretch of ground, and units
// down together on a ridge, rise together.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Structures/Building.h"
#include "Game/Units/GateTwins.h"
#include "Game/Units/Transporter.h"
#include "Game/World/GameTile.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"
#include "GameBase/UnitType.h"
#include "outside/AI/ComputerSupport.h"
#include "outside/Util/RegionMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace
{

using ComputerMobilityTest = AiTest::CComputerRealGameTest;

// Steep ground over the whole height of the map, for each span of columns x0 to x1; the movers'
// region tables are built anew for the changed ground.
void MakeRidges(std::initializer_list<std::pair<int, int>> aSpans)
{
    for (const auto& [x0, x1] : aSpans)
        for (int y = 0; y < Game::g_nMapTileHeight; ++y)
            for (int x = x0; x <= x1; ++x)
                Game::STileIndex(Game::STilePos(x, y)).GetGameTile()->SetFlatness(0.3f);
    Game::CMoveEngine::HighLevelMovetoManager()->OnWarpGatesLinked(nullptr, nullptr);
}

void GiveLevitation(Game::CUnit& unit)
{
    Game::STechChange change;
    change.tech = Game::GT_LEVITATION;
    change.fNewLevel = 1.0f;
    unit.OnTechApplied(change);
}

// A Brawler of the player at home, cUnits of them in a column west of its start from row dy0 on,
// every dyStep rows.
std::vector<Game::CUnit*> MakeBrawlersAtHome(Game::CPlayer& player, int cUnits, int dy0, int dyStep)
{
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(player.GetStartTile()));
    std::vector<Game::CUnit*> aUnits;
    for (int i = 0; i < cUnits; ++i)
        if (Game::CUnit* pUnit = player.CreateUnit(Game::g_pdesignBrawler, nullptr,
                                                   Game::STileIndex(Game::STilePos(tposStart.x - 6, tposStart.y + dy0 + dyStep * i))))
            aUnits.push_back(pUnit);
    return aUnits;
}

TEST_F(ComputerMobilityTest, LevitatingUnitsCrossTwoRidgesByWayOfTheGroundBetween)
{
    struct SPlayed
    {
        std::vector<std::pair<int, int>> aChecksums;
        int tickAcross = -1;
        int cLevitated = 0;
    };
    auto play = [&]
    {
        StartGame(Game::RT_MUTANT);
        m_cpu.SetProductionRate(0.0f);
        // The computer player starts at three quarters of the map's width, the enemy at a quarter:
        // two ridges 12 tiles wide between them with 11 tiles of flat ground between the ridges,
        // 36 tiles from one side to the other.
        const int nSide = Game::g_nMapTileWidth;
        const int c = nSide / 2;
        EXPECT_GE(nSide, 96);
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
        const std::vector<Game::CUnit*> aArmy = MakeBrawlersAtHome(*m_pTwo, m_cpu.GetAttackSize(), -4, 1);
        for (Game::CUnit* pUnit : aArmy)
            GiveLevitation(*pUnit);
        Game::CGame::OnEndGameLoop();
        EXPECT_EQ(int(aArmy.size()), m_cpu.GetAttackSize());
        SPlayed played;
        for (int t = 0; t < 15000 && played.tickAcross < 0; ++t)
        {
            Tick();
            if ((t + 1) % 200 == 0)
                played.aChecksums.push_back(GameTest::Checksum(t));
            // A unit down on the enemy's side of both ridges.
            for (int id : Ai::SortedIds(m_pTwo->GetArmyUnits()))
                if (Game::CMapObj* pObj = Ai::LookUpLive(id))
                    if (Game::CUnit* pUnit = pObj->CastToUnit();
                        pUnit && pUnit->IsOnMap() && !pUnit->IsAirborne() && pUnit->GetTilePos().x < c - 17)
                        played.tickAcross = t;
        }
        played.cLevitated = m_cpu.GetStats().cUnitsLevitated;
        return played;
    };
    const SPlayed first = play();
    const SPlayed second = play();
    EXPECT_GE(first.tickAcross, 0);
    // Each crossing unit rose twice: onto the ground between, then on from there.
    EXPECT_GE(first.cLevitated, 2);
    EXPECT_EQ(first.tickAcross, second.tickAcross);
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

// A unit left down on a ridge (blocked ground: no region of its own) holds up no others: those at
// home still find their crossing and go over, and the one on the ridge hops off it onto open
// ground, where it is not put down again on the ridge's edge.
TEST_F(ComputerMobilityTest, AUnitDownOnARidgeHoldsUpNoOtherRisersAndHopsOffOntoOpenGround)
{
    struct SPlayed
    {
        std::vector<std::pair<int, int>> aChecksums;
        int tickAcross = -1;
        int tickOffRidge = -1;
    };
    auto play = [&]
    {
        StartGame(Game::RT_MUTANT);
        m_cpu.SetProductionRate(0.0f);
        const int nSide = Game::g_nMapTileWidth;
        const int c = nSide / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        // The first unit made (the lowest id) stands on the ridge nearest home, the others at home.
        std::vector<Game::CUnit*> aArmy;
        const Game::STileIndex tiRidge(Game::STilePos(c + 12, tposStart.y));
        if (Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr, tiRidge))
            aArmy.push_back(pUnit);
        for (Game::CUnit* pUnit : MakeBrawlersAtHome(*m_pTwo, m_cpu.GetAttackSize() - 1, -3, 1))
            aArmy.push_back(pUnit);
        for (Game::CUnit* pUnit : aArmy)
            GiveLevitation(*pUnit);
        Game::CGame::OnEndGameLoop();
        EXPECT_EQ(int(aArmy.size()), m_cpu.GetAttackSize());
        const Util::IShortestPathManager* pGround =
            Game::CMoveEngine::HighLevelMovetoManager()->GetShortestPathManagerForPlayer(m_pTwo);
        const int idOnRidge = aArmy.empty() ? -1 : aArmy.front()->GetId();
        EXPECT_LT(pGround->GetRegion(Util::STilePos(Game::STilePos(tiRidge).x, Game::STilePos(tiRidge).y)), 0);
        SPlayed played;
        for (int t = 0; t < 15000 && (played.tickAcross < 0 || played.tickOffRidge < 0); ++t)
        {
            Tick();
            if ((t + 1) % 200 == 0)
                played.aChecksums.push_back(GameTest::Checksum(t));
            for (int id : Ai::SortedIds(m_pTwo->GetArmyUnits()))
                if (Game::CMapObj* pObj = Ai::LookUpLive(id))
                    if (Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->IsOnMap() && !pUnit->IsAirborne())
                    {
                        const Game::STilePos tpos = pUnit->GetTilePos();
                        if (id != idOnRidge && tpos.x < c - 17 && played.tickAcross < 0)
                            played.tickAcross = t;
                        if (id == idOnRidge && played.tickOffRidge < 0 &&
                            pGround->GetRegion(Util::STilePos(tpos.x, tpos.y)) >= 0)
                            played.tickOffRidge = t;
                    }
        }
        return played;
    };
    const SPlayed first = play();
    const SPlayed second = play();
    EXPECT_GE(first.tickAcross, 0);
    EXPECT_GE(first.tickOffRidge, 0);
    EXPECT_EQ(first.tickAcross, second.tickAcross);
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

// A unit down at the far edge of a ridge, a hop of a few tiles short of open ground on the enemy's
// side, stays up until it is over the tile it flies to: it gets off the ridge in one rise rather
// than come down where it rose and rise again and again.
TEST_F(ComputerMobilityTest, AShortHopOffARidgeEdgeLandsOnOpenGroundInOneRise)
{
    StartGame(Game::RT_MUTANT);
    m_cpu.SetProductionRate(0.0f);
    const int c = Game::g_nMapTileWidth / 2;
    Game::CGame::OnBeginGameLoop();
    MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    const Game::STileIndex tiEdge(Game::STilePos(c - 17, tposStart.y));
    Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr, tiEdge);
    if (pUnit)
        GiveLevitation(*pUnit);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pUnit);
    const int id = pUnit->GetId();
    const Util::IShortestPathManager* pGround =
        Game::CMoveEngine::HighLevelMovetoManager()->GetShortestPathManagerForPlayer(m_pTwo);
    ASSERT_LT(pGround->GetRegion(Util::STilePos(c - 17, tposStart.y)), 0);
    int tickOff = -1;
    for (int t = 0; t < 6000 && tickOff < 0; ++t)
    {
        Tick();
        const Game::CMapObj* pObj = Ai::LookUpLive(id);
        const Game::CUnit* pNow = pObj ? pObj->CastToUnit() : nullptr;
        if (pNow && pNow->IsOnMap() && !pNow->IsAirborne() &&
            pGround->GetRegion(Util::STilePos(pNow->GetTilePos().x, pNow->GetTilePos().y)) >= 0)
            tickOff = t;
    }
    EXPECT_GE(tickOff, 0);
    const auto& mapUsed = m_cpu.GetStats().mapOrdersUsed;
    const auto it = mapUsed.find(55); // Ascend
    EXPECT_EQ(it != mapUsed.end() ? it->second : 0, 1);
}

// Risers at home standing in different regions of one stretch of ground (the region map's
// sectors) take the one crossing and rise together, rather than each region's few on their own.
TEST_F(ComputerMobilityTest, RisersAcrossTheRegionsOfOneStretchOfGroundRiseTogether)
{
    StartGame(Game::RT_MUTANT);
    m_cpu.SetProductionRate(0.0f);
    const int c = Game::g_nMapTileWidth / 2;
    Game::CGame::OnBeginGameLoop();
    MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
    // Two Brawlers near the ridge and two 20 tiles farther from it, in another of the region
    // map's 16-tile sectors: the near ones reach the crossing long before the far ones.
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    std::vector<Game::CUnit*> aArmy;
    for (const int dx : {-6, 14})
        for (const int dy : {0, 2})
            if (Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr,
                                                        Game::STileIndex(Game::STilePos(tposStart.x + dx, tposStart.y + dy))))
                aArmy.push_back(pUnit);
    for (Game::CUnit* pUnit : aArmy)
        GiveLevitation(*pUnit);
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(aArmy.size(), 4u);
    ASSERT_GE(m_cpu.GetAttackSize(), 4);
    const Util::IShortestPathManager* pGround =
        Game::CMoveEngine::HighLevelMovetoManager()->GetShortestPathManagerForPlayer(m_pTwo);
    std::vector<int> aRegions, aIds;
    for (const Game::CUnit* pUnit : aArmy)
    {
        const int iRegion = pGround->GetRegion(Util::STilePos(pUnit->GetTilePos().x, pUnit->GetTilePos().y));
        ASSERT_GE(iRegion, 0);
        if (std::find(aRegions.begin(), aRegions.end(), iRegion) == aRegions.end())
            aRegions.push_back(iRegion);
        aIds.push_back(pUnit->GetId());
    }
    ASSERT_GE(aRegions.size(), 2u);
    std::vector<int> aTickUp(aIds.size(), -1);
    for (int t = 0; t < 6000 && std::find(aTickUp.begin(), aTickUp.end(), -1) != aTickUp.end(); ++t)
    {
        Tick();
        for (size_t i = 0; i < aIds.size(); ++i)
            if (const Game::CMapObj* pObj = Ai::LookUpLive(aIds[i]); pObj && aTickUp[i] < 0)
                if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->IsAirborne())
                    aTickUp[i] = t;
    }
    EXPECT_GE(aTickUp.front(), 0);
    for (size_t i = 1; i < aTickUp.size(); ++i)
        EXPECT_EQ(aTickUp[i], aTickUp.front()) << "unit " << i;
}

// Units down together on a ridge hop on together: one whose cooldown is over waits for the one
// beside it whose cooldown ends 1,500 ticks later, rather than go on alone and arrive alone.
TEST_F(ComputerMobilityTest, UnitsDownTogetherOnARidgeWaitForEachOthersCooldownAndRiseTogether)
{
    StartGame(Game::RT_MUTANT);
    m_cpu.SetProductionRate(0.0f);
    const int c = Game::g_nMapTileWidth / 2;
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGame::OnBeginGameLoop();
    MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
    // The one that came down first: its levitation just ended, so it may rise 3,000 ticks on.
    Game::CUnit* pLate = m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr, Game::STileIndex(Game::STilePos(c + 12, tposStart.y)));
    if (pLate)
    {
        GiveLevitation(*pLate);
        pLate->Levitate(false);
        pLate->EndLevitation();
    }
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pLate);
    for (int t = 0; t < 1500; ++t)
        Tick();
    EXPECT_FALSE(pLate->IsAirborne());
    // The one that came down beside it later, here as one ready to rise at once.
    Game::CGame::OnBeginGameLoop();
    Game::CUnit* pReady =
        m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr, Game::STileIndex(Game::STilePos(c + 12, tposStart.y + 3)));
    if (pReady)
        GiveLevitation(*pReady);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pReady);
    const int idLate = pLate->GetId(), idReady = pReady->GetId();
    int tickLateUp = -1, tickReadyUp = -1;
    for (int t = 1500; t < 6000 && (tickLateUp < 0 || tickReadyUp < 0); ++t)
    {
        Tick();
        for (const auto& [id, pTick] : {std::pair{idLate, &tickLateUp}, std::pair{idReady, &tickReadyUp}})
            if (const Game::CMapObj* pObj = Ai::LookUpLive(id); pObj && *pTick < 0)
                if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->IsAirborne())
                    *pTick = t;
    }
    EXPECT_GE(tickLateUp, 2900);
    EXPECT_EQ(tickReadyUp, tickLateUp);
}

// A Zeppelin at home with a load aboard too small to send and no stranded unit left to fetch (its
// load boarded before the player fetched it) still sets out once it has waited its longest: the
// wait runs on while units are aboard, rather than starting again each turn.
TEST_F(ComputerMobilityTest, AZeppelinWithASmallLoadAboardAndNoneToFetchSetsOutAfterItsLongestWait)
{
    struct SPlayed
    {
        std::vector<std::pair<int, int>> aChecksums;
        int tickSetOut = -1;
    };
    auto play = [&]
    {
        StartGame();
        m_cpu.SetProductionRate(0.0f);
        const int c = Game::g_nMapTileWidth / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 12, c + 12}});
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        const Game::STilePos tposZeppelin(tposStart.x, tposStart.y + 8);
        Game::CUnit* pZeppelin = m_pTwo->CreateUnit(Game::g_pdesignZeppelin, nullptr, Game::STileIndex(tposZeppelin));
        Game::CGame::OnEndGameLoop();
        EXPECT_TRUE(pZeppelin && pZeppelin->GetOwnTransporter());
        SPlayed played;
        if (!pZeppelin || !pZeppelin->GetOwnTransporter())
            return played;
        const std::vector<Game::CUnit*> aLoad = GiveArmy(3);
        Game::CGame::OnBeginGameLoop();
        for (Game::CUnit* pUnit : aLoad)
            pZeppelin->GetOwnTransporter()->LoadUnit(pUnit, true);
        Game::CGame::OnEndGameLoop();
        EXPECT_EQ(pZeppelin->GetOwnTransporter()->GetCargo().Count(), 3);
        const int idZeppelin = pZeppelin->GetId();
        for (int t = 0; t < 24000 && played.tickSetOut < 0; ++t)
        {
            Tick();
            if ((t + 1) % 400 == 0)
                played.aChecksums.push_back(GameTest::Checksum(t));
            const Game::CMapObj* pObj = Ai::LookUpLive(idZeppelin);
            if (pObj && std::abs(pObj->GetTilePos().x - tposZeppelin.x) > 6)
                played.tickSetOut = t;
        }
        return played;
    };
    const SPlayed first = play();
    const SPlayed second = play();
    // Three units are fewer than a load worth sending: they wait a long while first.
    EXPECT_GE(first.tickSetOut, 8000);
    EXPECT_EQ(first.tickSetOut, second.tickSetOut);
    EXPECT_EQ(first.aChecksums, second.aChecksums);
}

// On a flight of more than 150 tiles a transport loaded and ready at home waits for the player's
// other transport, which still fetches its load, and the two set out together; with the enemy
// near, the first sets out alone as soon as it is full.
TEST_F(ComputerMobilityTest, OnALongFlightALoadedZeppelinWaitsForTheOtherStillFetchingAndBothSetOutTogether)
{
    for (const int nSide : {320, 96})
    {
        SCOPED_TRACE(nSide);
        StartGame(Game::RT_HUMAN, nSide);
        m_cpu.SetProductionRate(0.0f);
        const int c = Game::g_nMapTileWidth / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 12, c + 12}});
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        // The fetching one first: it takes its turn before the full one.
        Game::CUnit* pFetching = m_pTwo->CreateUnit(Game::g_pdesignZeppelin, nullptr,
                                                    Game::STileIndex(Game::STilePos(tposStart.x, tposStart.y + 8)));
        Game::CUnit* pFull = m_pTwo->CreateUnit(Game::g_pdesignZeppelin, nullptr,
                                                Game::STileIndex(Game::STilePos(tposStart.x + 4, tposStart.y + 12)));
        Game::CGame::OnEndGameLoop();
        ASSERT_TRUE(pFetching && pFetching->GetOwnTransporter() && pFull && pFull->GetOwnTransporter());
        Turns(1);
        Game::CGame::OnBeginGameLoop();
        Game::CTransporterImpl* pCargo = pFull->GetOwnTransporter();
        for (int i = 0; i < 20; ++i)
        {
            Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignGatCar, nullptr,
                                                    Game::STileIndex(Game::STilePos(tposStart.x + 6 + i % 5, tposStart.y - 6 - i / 5)));
            if (!pUnit || pCargo->GetSpaceUsed() + Game::CTransporterImpl::SpaceOf(pUnit) > pCargo->GetCapacity())
            {
                if (pUnit)
                    pUnit->Destroy();
                break;
            }
            pCargo->LoadUnit(pUnit, true);
        }
        Game::CGame::OnEndGameLoop();
        GiveArmy(6);
        const int cFullLoad = pCargo->GetCargo().Count();
        ASSERT_GE(cFullLoad, 4);
        // The tick each Zeppelin left home, once it is 6 tiles off.
        std::map<int, int> mapSetOut;
        const std::map<int, int> mapFrom = {{pFetching->GetId(), pFetching->GetTilePos().x},
                                            {pFull->GetId(), pFull->GetTilePos().x}};
        const size_t cAwaited = nSide == 96 ? 1 : 2;
        for (int t = 0; t < 12000 && !(mapSetOut.count(pFull->GetId()) && mapSetOut.size() >= cAwaited); ++t)
        {
            Tick();
            for (const auto& [id, x] : mapFrom)
                if (const Game::CMapObj* pObj = Ai::LookUpLive(id);
                    pObj && std::abs(pObj->GetTilePos().x - x) > 6 && !mapSetOut.count(id))
                    mapSetOut[id] = t;
        }
        ASSERT_TRUE(mapSetOut.count(pFull->GetId()));
        const int tickFull = mapSetOut[pFull->GetId()];
        if (nSide == 96)
        {
            EXPECT_LT(tickFull, 1000);
            continue;
        }
        // The other waited for a load worth sending (its 6 of them); both were sent on one turn,
        // and are 6 tiles off within a few hundred ticks of each other.
        ASSERT_TRUE(mapSetOut.count(pFetching->GetId()));
        EXPECT_EQ(pFetching->GetOwnTransporter()->GetCargo().Count(), 6);
        EXPECT_GE(tickFull, 1000);
        EXPECT_LE(std::abs(tickFull - mapSetOut[pFetching->GetId()]), 200);
    }
}

// Levitation reaches a unit only at an upgrader: a stranded unit without it, while the player's
// other units have it, walks to the player's Salvage Yard rather than stand at home for good.
TEST_F(ComputerMobilityTest, AStrandedUnitWithoutLevitationWalksToAnUpgraderForIt)
{
    auto play = [&]
    {
        StartGame(Game::RT_MUTANT);
        m_cpu.SetProductionRate(0.0f);
        const int nSide = Game::g_nMapTileWidth;
        const int c = nSide / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGameTile* pTile =
            GameTest::NearestTileFor(Game::MO_SALVAGE_YARD, m_pTwo, Game::STilePos(tposStart.x + 6, tposStart.y + 8));
        Game::CBuilding* pYard =
            pTile ? m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_SALVAGE_YARD, pTile->GetTileIndex(), m_pTwo))
                  : nullptr;
        // The first unit has levitation, the last one not.
        const std::vector<Game::CUnit*> aArmy = MakeBrawlersAtHome(*m_pTwo, 2, -4, 2);
        if (!aArmy.empty())
            GiveLevitation(*aArmy.front());
        Game::CGame::OnEndGameLoop();
        EXPECT_TRUE(pYard);
        EXPECT_EQ(aArmy.size(), 2u);
        if (!pYard || aArmy.size() != 2u)
            return -1;
        const int idWalker = aArmy.back()->GetId();
        const Game::STileIndex tiYard = pYard->GetTileIndex();
        for (int t = 0; t < 3000; ++t)
        {
            Tick();
            Game::CMapObj* pObj = Ai::LookUpLive(idWalker);
            if (pObj && pObj->IsOnMap() && Ai::TileDistance2(pObj->GetTileIndex(), tiYard) <= 9)
                return t;
        }
        return -1;
    };
    const int tickThere = play();
    EXPECT_GE(tickThere, 0);
    EXPECT_EQ(tickThere, play());
}

// Units stranded at home, one of them holding a researched levitation, and no upgrader to give it
// to the others: the player plans its plan's upgrader (the Salvage Yard) before the Chamber its
// plan wants next; without levitation held it goes on with the Chamber.
TEST_F(ComputerMobilityTest, StrandedUnitsCallForAnUpgraderOnceLevitationIsHeld)
{
    for (const auto& [bLevitation, typeExpected] :
         {std::pair{true, Game::MO_SALVAGE_YARD}, std::pair{false, Game::MO_CHAMBER}})
    {
        SCOPED_TRACE(bLevitation ? "levitation held" : "no levitation");
        StartGame(Game::RT_MUTANT);
        m_cpu.SetProductionRate(0.0f);
        Ai::SBuildPlan plan = m_cpu.GetPlan();
        plan.aStructures = {{Game::MO_CHAMBER, 4}, {Game::MO_SALVAGE_YARD, 1}};
        plan.aSiteStructures.clear();
        plan.nPowerReserve = -1000;
        m_cpu.SetPlan(plan);
        const int c = Game::g_nMapTileWidth / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
        const std::vector<Game::CUnit*> aArmy = MakeBrawlersAtHome(*m_pTwo, 2, -4, 2);
        if (bLevitation && !aArmy.empty())
            GiveLevitation(*aArmy.front());
        Game::CGame::OnEndGameLoop();
        ASSERT_EQ(aArmy.size(), 2u);
        // A few turns with an empty store, for the player to find its units stranded.
        Game::CAssetNetwork* pNetwork = m_pTwo->GetBuildings()[0]->GetAssetNetwork();
        Game::CGame::OnBeginGameLoop();
        const int nGrunk = pNetwork->GetResourceAmount(Game::RES_GRUNK);
        pNetwork->SpendGrunk(nGrunk);
        Game::CGame::OnEndGameLoop();
        Turns(3);
        ASSERT_EQ(PendingSiteType(), Game::MO_UNKNOWN);
        Game::CGame::OnBeginGameLoop();
        pNetwork->AddGrunk(nGrunk);
        Game::CGame::OnEndGameLoop();
        for (int t = 0; t < 4 * m_cpu.GetReactionTicks() && PendingSiteType() == Game::MO_UNKNOWN; ++t)
            Tick();
        EXPECT_EQ(PendingSiteType(), typeExpected);
    }
}

// Units stranded at home, a Temple and every age open: the Temple makes Gate Twins, which open
// their first warp gate at home, the same way twice.
TEST_F(ComputerMobilityTest, StrandedUnitsCallForGateTwinsWhichOpenAWarpGateAtHome)
{
    auto play = [&]
    {
        StartGame(Game::RT_MUTANT);
        const AiTest::CEveryAgeOpen everyAgeOpen;
        const int nSide = Game::g_nMapTileWidth;
        const int c = nSide / 2;
        Game::CGame::OnBeginGameLoop();
        MakeRidges({{c - 17, c - 6}, {c + 6, c + 17}});
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        if (Game::CGameTile* pTile =
                GameTest::NearestTileFor(Game::MO_POWER_PLANT, m_pTwo, Game::STilePos(tposStart.x, tposStart.y - 14)))
            if (Game::CBuilding* pPower =
                    m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_POWER_PLANT, pTile->GetTileIndex(), m_pTwo)))
                pPower->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
        Game::SStructureBalance& temple = Game::g_balance.GetStructure(Game::MO_TEMPLE);
        const Game::SRequirements requirements = temple.m_requirements;
        temple.m_requirements = Game::SStructureBalance().m_requirements;
        Game::CBuilding* pTemple = nullptr;
        if (Game::CGameTile* pTile =
                GameTest::NearestTileFor(Game::MO_TEMPLE, m_pTwo, Game::STilePos(tposStart.x + 6, tposStart.y + 8)))
            pTemple = m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_TEMPLE, pTile->GetTileIndex(), m_pTwo));
        temple.m_requirements = requirements;
        if (pTemple)
            pTemple->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
        MakeBrawlersAtHome(*m_pTwo, 6, -6, 2);
        Game::CGame::OnEndGameLoop();
        int tickGate = -1;
        for (int t = 0; pTemple && t < 20000 && tickGate < 0; ++t)
        {
            if (t % 100 == 0)
            {
                Game::CGame::OnBeginGameLoop();
                Game::CAssetNetwork* pNetwork = pTemple->GetAssetNetwork();
                pNetwork->AddGrunk(std::max(0, 300 - pNetwork->GetResourceAmount(Game::RES_GRUNK)));
                pNetwork->AddPeople(std::max(0, 30 - pNetwork->GetResourceAmount(Game::RES_PEOPLE)));
                Game::CGame::OnEndGameLoop();
            }
            Tick();
            if (m_cpu.GetStats().mapOrdersUsed.count(Game::CGateTwinImpl::c_nOrderMakeWarpGate))
                tickGate = t;
        }
        EXPECT_TRUE(pTemple);
        int cGateTwins = 0;
        for (int i = 0; i < m_pTwo->GetUnits().Count(); ++i)
            cGateTwins += m_pTwo->GetUnits()[i]->GetUnitType() == Game::U_GATE_TWINS ? 1 : 0;
        EXPECT_EQ(cGateTwins, 1);
        return tickGate;
    };
    const int tickGate = play();
    EXPECT_GE(tickGate, 0);
    EXPECT_EQ(tickGate, play());
}

} // namespace

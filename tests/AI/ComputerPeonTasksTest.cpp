// A computer player's peons at their other work, in a real game with the shipped balance, each
// scenario played twice to the same checksums: a mutant short of people recruits at a hut near
// its base; a human converts one hut its pipes reach near its base, into a generator or, with its
// army out, a Flame Tower; an enemy yard near the base and an enemy building by the player's own are
// taken apart, and so is an own yard that no one builds, which goes once its hit points are
// taken apart; a human whose units cannot walk
// over a ridge to the enemy paves a way across it once its peons have Steep Roads; a paving peon
// out of grunk, finding no pile from where it stands, goes back to the base for more.
#include "../Game/PlacementTestSupport.h"
#include "ComputerRealGameSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Economy/Pipe.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Players/Player.h"
#include "Game/World/MapObj.h"
#include "Game/World/GameTile.h"
#include "Game/Units/UnitEx.h"
#include "outside/AI/ComputerSupport.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace
{

constexpr int c_nRecruitOrder = 4;
constexpr int c_nDisassembleOrder = 12;
constexpr int c_nArmHutOrder = 39;
constexpr int c_nMakeGeneratorOrder = 40;

class ComputerPeonTasksTest : public AiTest::CComputerRealGameTest
{
protected:
    // A scenario's game: laid out by the set-up (inside the game loop), played until the goal
    // holds or the ticks run out. The checksums of every 200th tick and the tick the goal was
    // reached (-1: never) come back.
    struct SPlayed
    {
        std::vector<std::pair<int, int>> aChecksums;
        int tickReached = -1;
        std::map<int, int> mapOrdersUsed, mapBuildingsBuilt;
    };
    SPlayed Play(int iRace, const std::function<void()>& setUp, const std::function<bool()>& goal, int cTicks)
    {
        StartGame(iRace);
        // Piles near the base, which the headless start leaves out: builders fetch their grunk.
        for (const auto& [dx, dy] : {std::pair{-6, 0}, std::pair{6, -3}})
            Game::DropGrunk(Game::STileIndex(Game::STilePos(StartPos().x + dx, StartPos().y + dy)), 1000);
        Game::CGame::OnBeginGameLoop();
        setUp();
        Game::CGame::OnEndGameLoop();
        SPlayed played;
        for (int t = 0; t < cTicks && played.tickReached < 0; ++t)
        {
            Tick();
            if ((t + 1) % 200 == 0)
                played.aChecksums.push_back(GameTest::Checksum(t));
            if (goal())
                played.tickReached = t;
        }
        played.mapOrdersUsed = m_cpu.GetStats().mapOrdersUsed;
        played.mapBuildingsBuilt = m_cpu.GetStats().mapBuildingsBuilt;
        return played;
    }
    // The scenario played twice: the same game both times.
    SPlayed PlayTwice(int iRace, const std::function<void()>& setUp, const std::function<bool()>& goal, int cTicks)
    {
        const SPlayed first = Play(iRace, setUp, goal, cTicks);
        const SPlayed second = Play(iRace, setUp, goal, cTicks);
        EXPECT_EQ(first.tickReached, second.tickReached);
        EXPECT_EQ(first.aChecksums, second.aChecksums);
        return first;
    }

    Game::STilePos StartPos() const { return Game::STilePos(Game::STileIndex::Unchecked(m_pTwo->GetStartTile())); }
    Game::CAssetNetwork* Network() const { return m_pTwo->GetAssetNetworks()[0]; }
    int Stored(Game::RES_TYPE type) const
    {
        int n = 0;
        for (int i = 0; i < m_pTwo->GetAssetNetworks().Count(); ++i)
            n += m_pTwo->GetAssetNetworks()[i]->GetResourceAmount(type);
        return n;
    }
    // A hut with the people on a free tile near the offset from the start; its tile comes back.
    Game::STileIndex MakeHut(int dx, int dy, int cPeople)
    {
        Game::CGameTile* pTile =
            GameTest::NearestTileFor(Game::MO_HUT, Game::g_pNeutralPlayer, Game::STilePos(StartPos().x + dx, StartPos().y + dy));
        EXPECT_TRUE(pTile);
        Game::CHut* pHut = pTile ? Game::CHut::CreateNeutralHut(pTile->GetTileIndex(), cPeople) : nullptr;
        EXPECT_TRUE(pHut);
        return pHut ? pHut->GetTileIndex() : Game::STileIndex();
    }
    static int HutPeople(Game::STileIndex ti)
    {
        Game::CMapObj* pObj = ti.GetGameTile()->FindMapObjInList(Game::MO_HUT, false);
        return pObj && pObj->CastToHut() ? pObj->CastToHut()->GetPeople() : 0;
    }
    int CountBuildingsOfTwo(Game::MO_TYPE type) const { return m_pTwo->CountBuildingsOfType(type); }
    static void PipeOver(Game::STileIndex tiHut)
    {
        Base::TList<Game::CGameTile> aTiles;
        tiHut.GetGameTile()->FindMapObjInList(Game::MO_HUT, false)->CastToHut()->GetTilesCovered(aTiles);
        for (int i = 0; i < aTiles.Count(); ++i)
            Game::CPipe::CreateAt(aTiles[i], nullptr);
    }
    // Pipes from the hut's tile along its row and then its column to the player's first building,
    // whose network they join.
    void PipeToBase(Game::STileIndex tiHut) const
    {
        const Game::STilePos from(tiHut), to(m_pTwo->GetBuildings()[0]->GetTileIndex());
        for (int x = from.x; x != to.x; x += to.x > from.x ? 1 : -1)
            Game::CPipe::CreateAt(Game::STilePos(x, from.y).GetGameTile(), nullptr);
        for (int y = from.y; y != to.y + (to.y >= from.y ? 1 : -1); y += to.y >= from.y ? 1 : -1)
            Game::CPipe::CreateAt(Game::STilePos(to.x, y).GetGameTile(), nullptr);
    }
};

TEST_F(ComputerPeonTasksTest, AMutantShortOfPeopleRecruitsAtAHutNearItsBase)
{
    // The people come out of the hut into the recruiter's cargo (no dock takes people: they stay
    // there).
    int cHutPeople = 0;
    Game::STileIndex tiHut;
    SPlayed played = PlayTwice(
        Game::RT_MUTANT,
        [&] {
            tiHut = MakeHut(6, -6, 0);
            ASSERT_TRUE(Network()->SpendPeople(Network()->GetResourceAmount(Game::RES_PEOPLE)));
            cHutPeople = HutPeople(tiHut);
        },
        [&] { return HutPeople(tiHut) < cHutPeople; }, 6000);
    EXPECT_GE(played.tickReached, 0);
    EXPECT_GE(played.mapOrdersUsed[c_nRecruitOrder], 1);
}

// A human converts one hut near its base, one that its pipes reach: it lays pipes over the rest
// of the hut's tiles and, while its network is short of the power a Flame Tower takes, makes it
// a generator; once its army is out from a calm base and the network keeps the plan's spare
// power after a tower, it arms the hut instead. A hut no pipe reaches is left to the plan's
// structures, and so is every other hut once one is converted.
TEST_F(ComputerPeonTasksTest, AHumanConvertsOneHutItsPipesReachIntoAGeneratorOrWithItsArmyOutAFlameTower)
{
    for (const bool bShortOfPower : {true, false})
    {
        const Game::MO_TYPE typeMade = bShortOfPower ? Game::MO_TYPE(99) : Game::MO_FLAME_TOWER;
        Game::STileIndex tiReached, tiApart;
        int cBefore = 0;
        SPlayed played = PlayTwice(
            Game::RT_HUMAN,
            [&] {
                // The game reads its balance afresh: a tower that no network powers, or one that
                // takes no power.
                Game::g_balance.GetStructure(Game::MO_FLAME_TOWER).m_aPowerRequirement = bShortOfPower ? 100000 : 0;
                tiReached = MakeHut(7, 5, 0);
                tiApart = MakeHut(-7, -7, 0);
                PipeToBase(tiReached);
                // The generator's case lays the pipes over the rest of the hut itself.
                if (!bShortOfPower)
                    PipeOver(tiReached);
                for (int i = 0; i < (bShortOfPower ? 0 : 12); ++i)
                    m_pTwo->CreateUnit(Game::g_pdesignGatCar, nullptr,
                                       Game::STileIndex(Game::STilePos(StartPos().x - 6 + i, StartPos().y + 5)));
                cBefore = CountBuildingsOfTwo(typeMade);
            },
            [&] { return CountBuildingsOfTwo(typeMade) > cBefore; }, 20000);
        EXPECT_GE(played.tickReached, 0) << bShortOfPower;
        EXPECT_GE(played.mapOrdersUsed[bShortOfPower ? c_nMakeGeneratorOrder : c_nArmHutOrder], 1) << bShortOfPower;
        EXPECT_EQ(played.mapOrdersUsed[bShortOfPower ? c_nArmHutOrder : c_nMakeGeneratorOrder], 0) << bShortOfPower;
        // One hut only: the other stays a hut however long the game goes on.
        for (int t = 0; t < 4000; ++t)
            Tick();
        EXPECT_EQ(HutPeople(tiApart), Game::g_balance.GetStructure(Game::MO_HUT).nPeople) << bShortOfPower;
        EXPECT_EQ(CountBuildingsOfTwo(Game::MO_FLAME_TOWER) + CountBuildingsOfTwo(Game::MO_TYPE(99)), cBefore + 1)
            << bShortOfPower;
    }
}

TEST_F(ComputerPeonTasksTest, AHutPlacedNearTheBaseAfterTheSearchesFoundNoneIsConvertedAsWell)
{
    // The player looks for a hut on every turn from the start and finds none until one is placed,
    // with its pipes, well into the game.
    constexpr int c_tickHutPlaced = 3000;
    int t = 0, cBefore = 0;
    SPlayed played = Play(
        Game::RT_HUMAN,
        [&]
        {
            Game::g_balance.GetStructure(Game::MO_FLAME_TOWER).m_aPowerRequirement = 100000;
            cBefore = CountBuildingsOfTwo(Game::MO_TYPE(99));
        },
        [&]
        {
            if (++t == c_tickHutPlaced)
            {
                Game::CGame::OnBeginGameLoop();
                PipeToBase(MakeHut(7, 5, 0));
                Game::CGame::OnEndGameLoop();
            }
            return CountBuildingsOfTwo(Game::MO_TYPE(99)) > cBefore;
        },
        20000);
    EXPECT_GE(played.tickReached, c_tickHutPlaced);
    EXPECT_GE(played.mapOrdersUsed[c_nMakeGeneratorOrder], 1);
}

TEST_F(ComputerPeonTasksTest, AYardNoOneBuildsAndAnEnemyYardOrBuildingByTheBaseAreTakenApart)
{
    // The own yard goes once its hit points are taken apart; the enemy's yard, at a tenth of the
    // rate, and the enemy's building lose their first.
    enum EOwner { OWN_YARD, ENEMY_YARD, ENEMY_BUILDING };
    for (const EOwner owner : {OWN_YARD, ENEMY_YARD, ENEMY_BUILDING})
    {
        int idTarget = -1;
        SPlayed played = PlayTwice(
            Game::RT_HUMAN,
            [&] {
                Game::CPlayer* pOwner = owner == OWN_YARD ? m_pTwo : Game::CPlayer::LookUpPlayer(1);
                Game::CGameTile* pTile =
                    GameTest::NearestTileFor(Game::MO_WINDMILL, pOwner, Game::STilePos(StartPos().x - 8, StartPos().y + 6));
                ASSERT_TRUE(pTile);
                // Laid by the game directly: the tile is unexplored for its owner.
                Game::CMapObj* pTarget = nullptr;
                if (owner == ENEMY_BUILDING)
                    pTarget = pOwner->CreateStructure(Game::SCreateParams(Game::MO_WINDMILL, pTile->GetTileIndex(), pOwner));
                else
                    pTarget = Game::CConstructionYard::Create(pOwner, pTile->GetTileIndex(), Game::MO_WINDMILL, nullptr, nullptr);
                ASSERT_TRUE(pTarget);
                idTarget = pTarget->GetId();
            },
            [&] {
                Game::CMapObj* pTarget = Ai::LookUpLive(idTarget);
                return owner != OWN_YARD ? pTarget && pTarget->CastToStructure()->GetLostHitPoints() > 0.0f : !pTarget;
            },
            40000);
        EXPECT_GE(played.tickReached, 0) << owner;
        EXPECT_GE(played.mapOrdersUsed[c_nDisassembleOrder], 1) << owner;
    }
}

TEST_F(ComputerPeonTasksTest, AHumanCutOffBySteepGroundLaysRoadsTowardsTheEnemyOnceItsPeonsHaveSteepRoads)
{
    const int nSide = Game::g_nMapTileWidth;
    SPlayed played = PlayTwice(
        Game::RT_HUMAN,
        [&] {
            // A steep ridge from edge to edge between the two bases.
            for (int y = 0; y < Game::g_nMapTileHeight; ++y)
                for (int x = nSide / 2 - 1; x <= nSide / 2 + 1; ++x)
                    Game::STileIndex(Game::STilePos(x, y)).GetGameTile()->SetFlatness(0.3f);
            // The movers' region tables are built anew for the changed ground.
            Game::CMoveEngine::HighLevelMovetoManager()->OnWarpGatesLinked(nullptr, nullptr);
            // An army at home enough for an attack, which cannot walk to the enemy.
            for (int i = 0; i < m_cpu.GetAttackSize(); ++i)
                m_pTwo->CreateUnit(Game::g_pdesignGatCar, nullptr,
                                   Game::STileIndex(Game::STilePos(StartPos().x - 4 + i, StartPos().y + 5)));
            for (int id : Ai::SortedIds(m_pTwo->GetUnits()))
                if (Game::CUnit* pUnit = Ai::LookUpLive(id)->CastToUnit(); pUnit->IsTechRelevant(Game::GT_STEEP_ROADS))
                {
                    Game::STechChange change;
                    change.tech = Game::GT_STEEP_ROADS;
                    change.fNewLevel = 1.0f;
                    pUnit->OnTechApplied(change);
                }
        },
        [&] {
            // A row of the ridge paved across.
            for (int y = 0; y < Game::g_nMapTileHeight; ++y)
            {
                bool bAcross = true;
                for (int x = nSide / 2 - 1; x <= nSide / 2 + 1 && bAcross; ++x)
                    bAcross = Game::STileIndex(Game::STilePos(x, y)).GetGameTile()->FindMapObjInList(Game::MO_ROAD, false);
                if (bAcross)
                    return true;
            }
            return false;
        },
        20000);
    EXPECT_GE(played.tickReached, 0);
    EXPECT_GE(played.mapBuildingsBuilt[Game::MO_ROAD], 1);
}

// A peon with Steep Roads that stands out of grunk by its road plan on roads just paved into steep
// ground (the movers' regions not yet told of them) fetches more and gets the plan back once it
// carries grunk, so the road is paved: the game's search finds a pile from the nearest ground its
// regions know, and where it finds none the player sends the peon to harvest at the base.
TEST_F(ComputerPeonTasksTest, APavingPeonOutOfGrunkThatFindsNoPileFromItsNewRoadsFetchesMoreAtTheBase)
{
    // A patch of steep ground across the map from the base.
    const Game::STileIndex tiPlan(Game::STilePos(8, 8));
    SPlayed played = PlayTwice(
        Game::RT_HUMAN,
        [&] {
            for (int y = 6; y <= 10; ++y)
                for (int x = 6; x <= 10; ++x)
                    Game::STileIndex(Game::STilePos(x, y)).GetGameTile()->SetFlatness(0.3f);
            Game::CMoveEngine::HighLevelMovetoManager()->OnWarpGatesLinked(nullptr, nullptr);
            // Roads paved into it since, and a new peon of the player's at their end, with Steep
            // Roads and nothing carried, by the next plan.
            for (int y : {10, 9})
                Game::CRoad::Create(Game::SCreateParams(Game::MO_ROAD, Game::STileIndex(Game::STilePos(8, y)), m_pTwo));
            Game::CUnit* pPeer = nullptr;
            for (int id : Ai::SortedIds(m_pTwo->GetUnits()))
                if (Game::CUnit* pUnit = Ai::LookUpLive(id)->CastToUnit(); pUnit->IsTechRelevant(Game::GT_STEEP_ROADS))
                    pPeer = pUnit;
            ASSERT_TRUE(pPeer);
            Game::CUnit* pPeon =
                m_pTwo->CreateUnit(pPeer->GetDesign(), nullptr, Game::STileIndex(Game::STilePos(8, 9)));
            ASSERT_TRUE(pPeon);
            Game::STechChange change;
            change.tech = Game::GT_STEEP_ROADS;
            change.fNewLevel = 1.0f;
            pPeon->OnTechApplied(change);
            Game::CSitePlan* pPlan = m_pTwo->CreateSitePlan(Game::MO_ROAD, true, tiPlan, false, nullptr);
            ASSERT_TRUE(pPlan);
            pPeon->CastToCustomUnit()->GetPeonImpl()->OrderBuildSitePlan(pPlan, true);
        },
        [&] { return tiPlan.GetGameTile()->FindMapObjInList(Game::MO_ROAD, false) != nullptr; }, 30000);
    EXPECT_GE(played.tickReached, 0);
}

} // namespace

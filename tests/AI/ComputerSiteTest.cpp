// A structure bound to a site goes on a free site of its kind that the player's team knows of,
// found through the game's list of available sites, in a real game: a hut for a hut building; a
// precious-metal site only once the team has detected it (until then the player builds the rest
// of its plan); and not a site already in use.
#include "ComputerRealGameSupport.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/GameHooks.h"
#include "Game/Players/Team.h"
#include "Game/Units/UnitEx.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechSource.h"
#include "GameBase/UnitType.h"

#include <gtest/gtest.h>

namespace
{

class ComputerSiteTest : public AiTest::CComputerRealGameTest
{
protected:
    // A site of the type for the neutral player, the offset from the computer player's start.
    Game::CMapObj* LaySite(Game::MO_TYPE typeSite, int dx, int dy)
    {
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        const Game::STileIndex ti(Game::STilePos(tposStart.x + dx, tposStart.y + dy));
        Game::CGame::OnBeginGameLoop();
        Game::CMapObj* pSite =
            Game::CreateSiteMapObj(typeSite, Game::SCreateParams(typeSite, ti, Game::g_pNeutralPlayer));
        Game::CGame::OnEndGameLoop();
        return pSite;
    }
    // The plan starts with the structure; power is not the point here.
    void PlanFirst(Game::MO_TYPE type)
    {
        Ai::SBuildPlan plan = m_cpu.GetPlan();
        plan.aStructures.insert(plan.aStructures.begin(), Ai::SPlanStructure{type, 1});
        plan.nPowerReserve = -1000;
        m_cpu.SetPlan(plan);
    }
};

TEST_F(ComputerSiteTest, AHutBuildingGoesOnTheNearestFreeHut)
{
    Game::CMapObj* pFar = LaySite(Game::MO_HUT, 0, 14);
    Game::CMapObj* pNear = LaySite(Game::MO_HUT, 0, 9);
    ASSERT_TRUE(pFar && pNear);
    PlanFirst(Game::MO_HUMAN_CHAMBER);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_HUMAN_CHAMBER);
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pNear->GetTileIndex());
}

TEST_F(ComputerSiteTest, AMetalSiteIsBuiltOnOnlyOnceTheTeamHasDetectedIt)
{
    Game::CMapObj* pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, 9);
    ASSERT_TRUE(pMetal);
    PlanFirst(Game::MO_FLAME_TOWER);
    // Undetected: the player finds no site for it and goes on with the rest of its plan.
    for (int t = 0; t < 2 * m_cpu.GetReactionTicks() && PendingSiteType() == Game::MO_UNKNOWN; ++t)
        Tick();
    EXPECT_NE(PendingSiteType(), Game::MO_UNKNOWN);
    EXPECT_NE(PendingSiteType(), Game::MO_FLAME_TOWER);

    // Detected by the team (as a detector passing by does it), the next try takes the site.
    StartGame();
    pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, 9);
    ASSERT_TRUE(pMetal);
    ASSERT_TRUE(Game::g_pfnDetectResearchSite(pMetal, m_pTwo->GetTeam()));
    PlanFirst(Game::MO_FLAME_TOWER);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_FLAME_TOWER);
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pMetal->GetTileIndex());
}

TEST_F(ComputerSiteTest, ADetectingPeonRevealsAMetalSiteToItsTeamAndThePlayerBuildsOnIt)
{
    Game::CMapObj* pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, 9);
    ASSERT_TRUE(pMetal);
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CUnitEx* pThrall = nullptr;
    Game::CGame::OnBeginGameLoop();
    Game::CUnit* pUnit =
        m_pTwo->CreateUnit(Game::g_pdesignThrall, nullptr, Game::STileIndex(Game::STilePos(tposStart.x, tposStart.y + 5)));
    pThrall = pUnit ? pUnit->CastToCustomUnit() : nullptr;
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pThrall);
    Game::IGameResearchSite* pSite = pMetal->CastToGameResearchSite();
    ASSERT_FALSE(pSite->IsAvailableTo(m_pTwo->GetTeam()));

    // Detection reaches the Thrall: the site within its range is the team's, and only its team's.
    Game::CGame::OnBeginGameLoop();
    Game::STechChange change;
    change.tech = Game::GT_DETECTION;
    change.fNewLevel = 1.0f;
    pThrall->OnTechApplied(change);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pThrall->HasDetector());
    EXPECT_TRUE(pSite->IsAvailableTo(m_pTwo->GetTeam()));
    EXPECT_FALSE(pSite->IsAvailableTo(Game::CPlayer::LookUpPlayer(1)->GetTeam()));

    PlanFirst(Game::MO_FLAME_TOWER);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_FLAME_TOWER);
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pMetal->GetTileIndex());
}

// A plan whose structures stand and that names a metal-site structure, with a metal site near:
// the structure that researches Detection goes on a hut, researches it, and the plan's structure
// goes on the site once the team has detected it.
TEST_F(ComputerSiteTest, AMetalSiteNearCallsForDetectionAndThePlansStructureOnIt)
{
    Game::CMapObj* pHut = LaySite(Game::MO_HUT, 0, 9);
    Game::CMapObj* pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, -9);
    ASSERT_TRUE(pHut && pMetal);
    Ai::SBuildPlan plan = m_cpu.GetPlan();
    plan.aStructures.clear();
    plan.aSiteStructures.clear();
    plan.nPowerReserve = -1000;
    plan.cResearchFrom = 0;
    plan.typeMetalSite = Game::MO_FLAME_TOWER;
    plan.nMetalSiteRange = 12;
    m_cpu.SetPlan(plan);

    // Out of range the site is left alone; within it, Detection's building goes on the hut.
    Ai::SBuildPlan farPlan = plan;
    farPlan.nMetalSiteRange = 8;
    m_cpu.SetPlan(farPlan);
    for (int t = 0; t < 2 * m_cpu.GetReactionTicks(); ++t)
        Tick();
    EXPECT_NE(PendingSiteType(), Game::MO_REMOTE_VIEWING);
    StartGame();
    pHut = LaySite(Game::MO_HUT, 0, 9);
    pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, -9);
    m_cpu.SetPlan(plan);
    Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_REMOTE_VIEWING);
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pHut->GetTileIndex());

    // The building standing (as its peon would finish it), it is given Detection to research.
    StartGame();
    pHut = LaySite(Game::MO_HUT, 0, 9);
    pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, -9);
    m_cpu.SetPlan(plan);
    Game::CGame::OnBeginGameLoop();
    Game::CBuilding* pViewing =
        m_pTwo->CreateBuilding(Game::SCreateParams(Game::MO_REMOTE_VIEWING, pHut->GetTileIndex(), m_pTwo));
    // Joined to the start's store, as its pipes would join it.
    if (pViewing && m_pTwo->GetBuildings()[0] != pViewing)
        pViewing->SetAssetNetwork(m_pTwo->GetBuildings()[0]->GetAssetNetwork());
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pViewing);
    for (int t = 0; t < 2 * m_cpu.GetReactionTicks() && m_cpu.GetStats().cResearchOrdered == 0; ++t)
        Tick();
    EXPECT_EQ(m_cpu.GetStats().cResearchOrdered, 1);
    Game::CResearchBuilding* pResearch = pViewing->CastToResearchBuilding();
    ASSERT_TRUE(pResearch);
    EXPECT_TRUE(pResearch->IsResearching(Game::GT_DETECTION));

    // Detected by the team, the site takes the plan's structure.
    ASSERT_TRUE(Game::g_pfnDetectResearchSite(pMetal, m_pTwo->GetTeam()));
    for (int t = 0; t < 40 * m_cpu.GetReactionTicks() && PendingSiteType() != Game::MO_FLAME_TOWER; ++t)
        Tick();
    EXPECT_EQ(PendingSiteType(), Game::MO_FLAME_TOWER);
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pMetal->GetTileIndex());
}

TEST_F(ComputerSiteTest, ASiteInUseIsPassedOver)
{
    Game::CMapObj* pUsed = LaySite(Game::MO_HUT, 0, 9);
    Game::CMapObj* pFree = LaySite(Game::MO_HUT, 0, 14);
    ASSERT_TRUE(pUsed && pFree);
    // The person's chamber stands on the nearer hut.
    Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
    Game::CGame::OnBeginGameLoop();
    ASSERT_TRUE(pMe->CreateBuilding(Game::SCreateParams(Game::MO_HUMAN_CHAMBER, pUsed->GetTileIndex(), pMe)));
    Game::CGame::OnEndGameLoop();
    ASSERT_FALSE(pUsed->CastToResearchSite()->IsAvailable());
    PlanFirst(Game::MO_HUMAN_CHAMBER);
    Tick();
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pFree->GetTileIndex());
}

// A pipe being built across the nearer hut keeps the player off it, though the game would allow it.
TEST_F(ComputerSiteTest, AHutWithAPipeLineUnderWayIsPassedOver)
{
    Game::CMapObj* pCrossed = LaySite(Game::MO_HUT, 0, 9);
    Game::CMapObj* pFree = LaySite(Game::MO_HUT, 0, 14);
    ASSERT_TRUE(pCrossed && pFree);
    Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
    Game::CGame::OnBeginGameLoop();
    ASSERT_TRUE(Game::CConstructionYard::Create(pMe, pCrossed->GetTileIndex(), Game::MO_PIPE, nullptr, nullptr));
    Game::CGame::OnEndGameLoop();
    PlanFirst(Game::MO_HUMAN_CHAMBER);
    Tick();
    EXPECT_EQ(m_cpu.GetPendingSiteTile(), pFree->GetTileIndex());
}

// The start's metal site takes one of the plan's metal-site upgrades in place of its tower in
// three games of four (the kind by the game's place and the player), but the tower while an
// enemy is or lately was in the base, and in the other games.
TEST_F(ComputerSiteTest, TheStartsMetalSiteTakesAnUpgradeInPlaceOfTheTowerWhileTheBaseIsCalm)
{
    const struct
    {
        int nSeed; // with player 2 and three site structures: the game's place (2 * 7 + seed) % 3
        bool bIntruder;
        Game::MO_TYPE typeExpected;
    } aCases[] = {
        {4242, false, Game::MO_COMBUSTIVE_RANGE_UPGRADE},  // place 2: (2 + player 2) % 3 = 1
        {4244, false, Game::MO_COMBUSTIVE_DAMAGE_UPGRADE}, // place 1: (1 + 2) % 3 = 0
        {4242, true, Game::MO_FLAME_TOWER},
        {4243, false, Game::MO_FLAME_TOWER}, // place 0: the tower's game
    };
    const int nSeedWas = Game::g_gsGameSettings.core.nSeed;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "seed " << c.nSeed << (c.bIntruder ? ", intruder" : ""));
        StartGame();
        Game::CMapObj* pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, -9);
        ASSERT_TRUE(pMetal);
        Ai::SBuildPlan plan = m_cpu.GetPlan();
        plan.aStructures.clear();
        plan.aSiteStructures = {Game::MO_COMBUSTIVE_DAMAGE_UPGRADE, Game::MO_COMBUSTIVE_RANGE_UPGRADE,
                                Game::MO_COMBUSTIVE_AREA_UPGRADE};
        plan.nPowerReserve = -1000;
        plan.cResearchFrom = 0;
        plan.typeMetalSite = Game::MO_FLAME_TOWER;
        plan.nMetalSiteRange = 12;
        Game::g_gsGameSettings.core.nSeed = c.nSeed;
        m_cpu.SetPlan(plan);
        if (c.bIntruder)
        {
            // An enemy car shows itself by the start while the site is still hidden; it is gone
            // by the time the site shows.
            const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
            Game::CGame::OnBeginGameLoop();
            Game::CUnit* pCar = Game::CPlayer::LookUpPlayer(1)->CreateUnit(
                Game::g_pdesignGatCar, nullptr, Game::STileIndex(Game::STilePos(tposStart.x + 4, tposStart.y)));
            Game::CGame::OnEndGameLoop();
            ASSERT_TRUE(pCar);
            m_cpu.OnEnemyAttacker(pCar->GetId());
            Turns(1);
            Game::CGame::OnBeginGameLoop();
            pCar->Destroy();
            Game::CGame::OnEndGameLoop();
            m_cpu.OnEnemyAttacker(-1);
            ASSERT_EQ(PendingSiteType(), Game::MO_UNKNOWN);
        }
        ASSERT_TRUE(Game::g_pfnDetectResearchSite(pMetal, m_pTwo->GetTeam()));
        for (int t = 0; t < 2 * m_cpu.GetReactionTicks() && PendingSiteType() == Game::MO_UNKNOWN; ++t)
            Tick();
        EXPECT_EQ(PendingSiteType(), c.typeExpected);
        EXPECT_EQ(m_cpu.GetPendingSiteTile(), pMetal->GetTileIndex());
    }
    Game::g_gsGameSettings.core.nSeed = nSeedWas;
}

// A site structure of a later game age goes before the others only while the store pays for it:
// the Advanced Garage (second age, 120 grunk) takes the metal site when the store holds 150, and
// with 110 the cheaper Human Chamber takes the hut in its place rather than wait for it.
TEST_F(ComputerSiteTest, ALaterAgesSiteStructureGoesFirstOnlyWhileTheStorePaysForIt)
{
    const struct
    {
        int nGrunk;
        Game::MO_TYPE typeExpected;
    } aCases[] = {{150, Game::MO_ADVANCED_GARAGE}, {110, Game::MO_HUMAN_CHAMBER}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.nGrunk << " grunk");
        StartGame();
        Game::CMapObj* pHut = LaySite(Game::MO_HUT, 0, 9);
        Game::CMapObj* pMetal = LaySite(Game::MO_PRECIOUS_METAL_SITE, 0, -9);
        ASSERT_TRUE(pHut && pMetal);
        ASSERT_TRUE(Game::g_pfnDetectResearchSite(pMetal, m_pTwo->GetTeam()));
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGame::OnBeginGameLoop();
        Game::CBuilding* pGarage = m_pTwo->CreateBuilding(Game::SCreateParams(
            Game::MO_GARAGE, Game::STileIndex(Game::STilePos(tposStart.x + 8, tposStart.y)), m_pTwo));
        Game::CGame::OnEndGameLoop();
        ASSERT_TRUE(pGarage);
        Ai::SBuildPlan plan = m_cpu.GetPlan();
        plan.aStructures.clear();
        plan.aSiteStructures = {Game::MO_HUMAN_CHAMBER, Game::MO_ADVANCED_GARAGE};
        plan.nPowerReserve = -1000;
        plan.cResearchFrom = 0;
        plan.typeMetalSite = Game::MO_UNKNOWN;
        m_cpu.SetPlan(plan);
        Game::CAssetNetwork* pNetwork = m_pTwo->GetBuildings()[0]->GetAssetNetwork();
        ASSERT_TRUE(pNetwork);
        Game::CGame::OnBeginGameLoop();
        pNetwork->SpendGrunk(pNetwork->GetResourceAmount(Game::RES_GRUNK));
        pNetwork->AddGrunk(c.nGrunk);
        Game::CGame::OnEndGameLoop();
        Game::CGame::SetGameAge(1);
        for (int t = 0; t < 2 * m_cpu.GetReactionTicks() && PendingSiteType() == Game::MO_UNKNOWN; ++t)
            Tick();
        EXPECT_EQ(PendingSiteType(), c.typeExpected);
        EXPECT_EQ(m_cpu.GetPendingSiteTile(),
                  (c.typeExpected == Game::MO_HUMAN_CHAMBER ? pHut : pMetal)->GetTileIndex());
    }
    Game::CGame::SetGameAge(0);
}

} // namespace

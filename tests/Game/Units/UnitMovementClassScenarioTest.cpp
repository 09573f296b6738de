// Real games with the shipped balance and the real unit classes: every unit takes its design's
// movement class (its engine too, and again with a new design), and the class chooses what a path
// costs: road factors by unit type for vehicles, the foot factor for foot units, the pull of roads
// on vehicles, and for flyers only airborne units. An armed foot soldier faces its target.
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/Units/UnitCatalogue.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/UnitType.h"
#include "RealGameSupport.h"
#include "outside/Util/Pathing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Game;

namespace
{

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

int EngineClass(const CUnit* pUnit)
{
    return pUnit->GetPropeller()->AsMoveEngineConst()->GetMovementClass();
}

struct SClassRun
{
    std::vector<std::pair<int, int>> aCrcs;
};

// Each kind stands on its own tile; a vehicle and a foot unit then walk.
SClassRun RunClassGame()
{
    SClassRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    for (int type = 0; type < U_TOTAL; ++type)
    {
        CDesign* pDesign = GetUnitKindDesign(U_TYPE(type));
        if (!pDesign)
            continue;
        CUnit* pUnit = g_aPlayers[0]->CreateUnit(pDesign, nullptr, Ti(6 + 2 * (type % 12), 30 + 4 * (type / 12)));
        EXPECT_EQ(pUnit->GetMovementClass(), pDesign->GetClassValue()) << type;
        EXPECT_EQ(EngineClass(pUnit), pDesign->GetClassValue()) << type;
    }
    CUnit* pChanged = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(6, 50));
    EXPECT_EQ(pChanged->GetMovementClass(), 3);
    EXPECT_FALSE(pChanged->IsAirborne());
    pChanged->ChangeDesign(g_pdesignGunship);
    EXPECT_EQ(pChanged->GetMovementClass(), 2);
    EXPECT_EQ(EngineClass(pChanged), 2);
    EXPECT_TRUE(pChanged->IsAirborne()) << "a flying design takes the unit up";

    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(6, 8));
    CUnit* pThrall = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(6, 11));
    pCar->OrderMoveTo(SMoveParams(Ti(26, 8), 0.0f), true);
    pThrall->OrderMoveTo(SMoveParams(Ti(26, 11), 0.0f), true);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 600; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    return run;
}

TEST(UnitMovementClassScenario, EveryKindAndItsEngineTakeTheDesignsClassAlsoAfterANewDesign)
{
    const SClassRun first = RunClassGame();
    const SClassRun second = RunClassGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

// The map's answers for one tile to a search of the mover.
struct STileCosts
{
    float fMultiplier = 1.0f;
    float fExtra = 0.0f;
    float fInfluence = 0.0f;
};

STileCosts CostsFor(CUnit* pMover, STileIndex ti)
{
    SGamePathingParams gp;
    gp.pMoverUnit = pMover;
    gp.pMover = pMover;
    gp.nFlags = GPF_PATH_COSTS;
    Util::IPathingSink* pSink = GetMapPathingSink();
    pSink->BeginPathing(&gp);
    const STilePos tpos(ti);
    const Util::STilePos t(tpos.x, tpos.y);
    STileCosts costs;
    float fAdd = 0.0f;
    pSink->GetTileCostFactors(t, fAdd, costs.fMultiplier);
    costs.fExtra = pSink->GetTileExtraCost(t);
    costs.fInfluence = pSink->GetTileInfluenceCost(t);
    // Searches ask the three parts at once: the answers are the same.
    float fPartAdd = -1.0f, fPartMultiplier = -1.0f, fPartExtra = -1.0f, fPartInfluence = -1.0f;
    pSink->GetTileCostParts(t, fPartAdd, fPartMultiplier, fPartExtra, fPartInfluence);
    EXPECT_EQ(fAdd, fPartAdd);
    EXPECT_EQ(costs.fMultiplier, fPartMultiplier);
    EXPECT_EQ(costs.fExtra, fPartExtra);
    EXPECT_EQ(costs.fInfluence, fPartInfluence);
    pSink->EndPathing();
    return costs;
}

// A flat tile on the row from x on, so that no steepness factor applies.
STileIndex FlatTile(int x, int y)
{
    for (; x < g_nMapTileWidth - 4; ++x)
        if (Ti(x, y).GetGameTile()->GetFlatness() >= 0.95f && Ti(x, y).GetGameTile()->GetObjs().IsEmpty())
            return Ti(x, y);
    return STileIndex();
}

TEST(UnitMovementClassScenario, RoadFactorsByTypeTheFootFactorAndTheRoadsPullFollowTheClass)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    const STileIndex tiRoad = FlatTile(10, 40);
    ASSERT_TRUE(tiRoad.IsOnMap());
    tiRoad.GetGameTile()->SetTileFlag(TF_ROAD);
    auto factor = [](int i) { return g_balance.m_afRoadFactor[i] > 0.0f ? g_balance.m_afRoadFactor[i] : 1.0f; };
    struct SCase
    {
        CDesign* pDesign;
        float fMultiplier;
    };
    // The Flame Car's type has no "RoadFactor": a road costs it as much as open ground.
    const SCase aCases[] = {
        {g_pdesignGatCar, factor(U_GATLING_CAR)}, {g_pdesignBasicTank, factor(U_TANK_CAR)},
        {g_pdesignFlameCar, 1.0f},                {g_pdesignThrall, factor(16)},
        {g_pdesignGunship, 1.0f},
    };
    EXPECT_NE(factor(U_GATLING_CAR), factor(U_TANK_CAR));
    for (const SCase& c : aCases)
    {
        CUnit* pUnit = g_aPlayers[0]->CreateUnit(c.pDesign, nullptr, Ti(6, 20));
        EXPECT_FLOAT_EQ(CostsFor(pUnit, tiRoad).fMultiplier, c.fMultiplier) << c.pDesign->GetName().ToUTF8().c_str();
        pUnit->Destroy();
    }

    // A road (any object stands for its place) pulls vehicles, and only them, towards it.
    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(6, 20));
    CUnit* pThrall = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(6, 22));
    CUnit* pMarker = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, tiRoad);
    g_pMap->AdjustRoadInfluence(pMarker, true);
    EXPECT_FLOAT_EQ(CostsFor(pCar, tiRoad).fInfluence, -g_pMap->GetRoadInfluence(tiRoad));
    EXPECT_LT(CostsFor(pCar, tiRoad).fInfluence, 0.0f);
    EXPECT_EQ(CostsFor(pThrall, tiRoad).fInfluence, 0.0f);
    g_pMap->AdjustRoadInfluence(pMarker, false);
    CGame::OnEndGameLoop();
}

// Every flying design flies from its creation on; its path costs count airborne units only and no
// enemy fire field, a ground unit's count ground units and the enemy's fire.
TEST(UnitMovementClassScenario, AFlyerCountsAirborneUnitsOnlyAndNoFireFieldAGroundUnitGroundUnitsAndFire)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pTank = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(6, 20));
    for (CDesign* pDesign : {g_pdesignZeppelin, g_pdesignGunship, g_pdesignKarkino})
    {
        CUnit* pFlyer = g_aPlayers[0]->CreateUnit(pDesign, nullptr, Ti(6, 24));
        EXPECT_TRUE(pFlyer->IsAirborne()) << pDesign->GetName().ToUTF8().c_str();
        pFlyer->Destroy();
    }
    CUnit* pFlyer = g_aPlayers[0]->CreateUnit(g_pdesignGunship, nullptr, Ti(6, 24));
    const STileIndex tiClear = FlatTile(14, 40), tiGround = FlatTile(20, 40), tiAir = FlatTile(26, 40);
    g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, tiGround);
    g_aPlayers[1]->CreateUnit(g_pdesignZeppelin, nullptr, tiAir);

    auto extra = [](CUnit* pMover, STileIndex ti) { return CostsFor(pMover, ti).fExtra; };
    EXPECT_EQ(extra(pTank, tiGround) - extra(pTank, tiClear), 1000.0f);
    EXPECT_EQ(extra(pTank, tiAir) - extra(pTank, tiClear), 0.0f);
    EXPECT_EQ(extra(pFlyer, tiGround) - extra(pFlyer, tiClear), 0.0f);
    EXPECT_EQ(extra(pFlyer, tiAir) - extra(pFlyer, tiClear), 1000.0f);

    // An enemy Thrall carrying a fire field: the tile beside it costs the tank 100 more, the
    // Gunship nothing.
    const STileIndex tiFire = FlatTile(14, 50);
    ASSERT_TRUE(tiFire.IsOnMap());
    const STilePos tposFire(tiFire);
    const STileIndex tiInField(STilePos(tposFire.x + 1, tposFire.y));
    const float fTankBefore = extra(pTank, tiInField), fFlyerBefore = extra(pFlyer, tiInField);
    CUnit* pBurner = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, tiFire);
    pBurner->SetFireStarter(true);
    ASSERT_TRUE(pBurner->HasFireStarter());
    EXPECT_EQ(extra(pTank, tiInField) - fTankBefore, 100.0f);
    EXPECT_EQ(extra(pFlyer, tiInField) - fFlyerBefore, 0.0f);
    CGame::OnEndGameLoop();
}

TEST(UnitMovementClassScenario, AnArmedReadyFootSoldierFacesItsTargetAndAVehicleItsWay)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pSoldier = g_aPlayers[0]->CreateUnit(g_pdesignShotgun, nullptr, Ti(20, 20));
    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(20, 24));
    CUnit* pEnemy = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(22, 22));
    ASSERT_TRUE(pSoldier->GetWeapon() && pCar->GetWeapon() && pEnemy);
    ASSERT_EQ(pSoldier->GetMovementClass(), 3);
    for (CUnit* pUnit : {pSoldier, pCar})
    {
        pUnit->SetPrimaryTarget(pEnemy);
        pUnit->GetWeapon()->SetTarget(pEnemy);
        ASSERT_TRUE(pUnit->IsReadyToFire());
    }
    const SPos d = SPos(pEnemy->GetPos().x - pSoldier->GetPos().x, pEnemy->GetPos().y - pSoldier->GetPos().y);
    EXPECT_NEAR(pSoldier->CalcDirection(), std::atan2(d.y, d.x), 1e-4f);
    EXPECT_EQ(pCar->CalcDirection(), pCar->GetFacing());
    CGame::OnEndGameLoop();
}

} // namespace

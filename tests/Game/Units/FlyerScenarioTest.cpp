// Real games with the shipped balance: the flying designs are in the air from their creation on.
// A Gunship flies over a ring of slopes and the ground units around it into a place a Gatling Car
// cannot reach, and arrives when its engine predicts; only weapons that hit air take it as a target, until it is forced down; and a
// forced landing ends with the Gunship in the air again.
#include "Game/Game.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/UnitType.h"
#include "GameBase/TimeLine.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Game;

namespace
{

using GameTest::LookUpUnit;
using GameTest::Ti;

int Chebyshev(const STilePos& a, const STilePos& b)
{
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// The centre of a square of the given half side whose tiles are all flat and empty.
STilePos FindOpenSquare(int r)
{
    for (int y = r + 4; y < g_nMapTileHeight - r - 4; ++y)
        for (int x = r + 4; x < g_nMapTileWidth - r - 4; ++x)
        {
            bool bOpen = true;
            for (int dy = -r; dy <= r && bOpen; ++dy)
                for (int dx = -r; dx <= r && bOpen; ++dx)
                {
                    CGameTile* pTile = Ti(x + dx, y + dy).GetGameTile();
                    bOpen = pTile->GetFlatness() >= 0.95f && pTile->GetObjs().IsEmpty();
                }
            if (bOpen)
                return STilePos(x, y);
        }
    return STilePos(-1, -1);
}

// Every tile at distance r of the centre made steep: a ground unit cannot pass.
void RingOfSlopes(const STilePos& c, int r)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (std::max(std::abs(dx), std::abs(dy)) == r)
                Ti(c.x + dx, c.y + dy).GetGameTile()->SetFlatness(0.5f);
}

struct SCrossRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int nGunshipLeft = -1;
    int nCarLeft = -1;
    // Each tick under way: the Gunship's predicted arrival and the ticks a tile took then.
    std::vector<std::pair<int, int>> aPredictions;
    int tickArrival = -1;
    bool bAlwaysAirborne = true;
    bool bFliesHigh = true;
};

constexpr int c_nRing = 3;
constexpr int c_cCrossTicks = 900;

// A Gunship and a Gatling Car of one player are sent to the middle of a ring of slopes, with a
// line of the player's own Thralls standing on the ring where the way in is shortest.
SCrossRun RunCrossing()
{
    SCrossRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    const STilePos c = FindOpenSquare(8);
    EXPECT_TRUE(c.IsOnMap());
    if (!c.IsOnMap())
        return run;
    RingOfSlopes(c, c_nRing);
    for (int dy = -1; dy <= 1; ++dy)
        g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(c.x - c_nRing - 1, c.y + dy));
    CUnit* pGunship = g_aPlayers[0]->CreateUnit(g_pdesignGunship, nullptr, Ti(c.x - 7, c.y));
    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(c.x - 7, c.y + 3));
    EXPECT_TRUE(pGunship->IsAirborne());
    EXPECT_FALSE(pCar->IsAirborne());
    EXPECT_EQ(pGunship->GetEyeHeight(), 4.0f);
    EXPECT_EQ(pCar->GetEyeHeight(), 0.6f);
    const int idGunship = pGunship->GetId(), idCar = pCar->GetId();
    const STilePos tposStart = pGunship->GetTilePos();
    pGunship->OrderMoveTo(SMoveParams(Ti(c.x, c.y), 0.0f), true);
    pCar->OrderMoveTo(SMoveParams(Ti(c.x, c.y), 0.0f), true);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cCrossTicks; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        if (const CUnit* p = LookUpUnit(idGunship))
        {
            run.bAlwaysAirborne = run.bAlwaysAirborne && p->IsAirborne();
            run.bFliesHigh = run.bFliesHigh && p->CalcAltitude() == p->CMapObj::CalcAltitude() + 3.0f;
            if (run.tickArrival == -1 && p->GetTilePos() == c)
                run.tickArrival = ITimeLine::s_ticksNow;
            // Under way: the start tile, entered at its middle, is crossed faster than the others.
            if (run.tickArrival == -1 && p->GetTilePos() != tposStart)
                if (const int tickPredicted = p->GetPropellerState(); tickPredicted != -1)
                    run.aPredictions.emplace_back(
                        tickPredicted, p->GetPropeller()->AsMoveEngineConst()->GetCurrentMoveTask()->GetTileTicks());
        }
    }
    if (const CUnit* p = LookUpUnit(idGunship))
        run.nGunshipLeft = Chebyshev(p->GetTilePos(), c);
    if (const CUnit* p = LookUpUnit(idCar))
        run.nCarLeft = Chebyshev(p->GetTilePos(), c);
    return run;
}

TEST(FlyerScenario, AGunshipFliesOverSlopesAndGroundUnitsWhereAGroundVehicleCannotGo)
{
    const SCrossRun first = RunCrossing();
    ASSERT_NE(first.nGunshipLeft, -1);
    ASSERT_NE(first.nCarLeft, -1);
    EXPECT_LE(first.nGunshipLeft, 1) << "the Gunship reaches the middle of the ring";
    EXPECT_GT(first.nCarLeft, c_nRing) << "the car stays outside the ring";
    EXPECT_TRUE(first.bAlwaysAirborne);
    EXPECT_TRUE(first.bFliesHigh);
    ASSERT_NE(-1, first.tickArrival);
    ASSERT_GT(first.aPredictions.size(), 5u);
    for (const auto& [tickPredicted, ticksStep] : first.aPredictions)
        EXPECT_LE(std::abs(tickPredicted - first.tickArrival), ticksStep)
            << "predicted " << tickPredicted << ", arrived " << first.tickArrival;

    const SCrossRun second = RunCrossing();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

struct SAirTargetRun
{
    std::vector<std::pair<int, int>> aCrcs;
    Base::CString strTankRefusal;
    bool bCarMayAttack = false;
    bool bTankNeverAimsInTheAir = true;
    bool bGunshipHit = false;
    bool bDownOnTheGround = false;
    bool bTankMayAttackItDown = false;
    bool bUpAgain = false;
};

constexpr int c_cAirTargetTicks = 400;
constexpr int c_nForcedTick = 200;
constexpr int c_cForcedTicks = 100;

SOrderParams AttackOn(CUnit* pTarget)
{
    return SOrderParams(COrderType(OT_ATTACK), 0, pTarget->GetTileIndex(), pTarget);
}

// An enemy Gunship stands 3 tiles from a Tank Car (its cannon cannot hit air) and a Gatling Car
// (it can); at tick 200 the Gunship is forced down for 100 ticks.
SAirTargetRun RunAirTargets()
{
    SAirTargetRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    const STilePos c = FindOpenSquare(6);
    EXPECT_TRUE(c.IsOnMap());
    if (!c.IsOnMap())
        return run;
    CUnit* pGunship = g_aPlayers[1]->CreateUnit(g_pdesignGunship, nullptr, Ti(c.x, c.y));
    CUnit* pTank = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(c.x - 3, c.y - 1));
    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(c.x - 3, c.y + 1));
    SOrderParams tankAttack = AttackOn(pGunship), carAttack = AttackOn(pGunship);
    EXPECT_FALSE(pTank->IsOrderValid(tankAttack));
    run.strTankRefusal = tankAttack.strText;
    run.bCarMayAttack = pCar->IsOrderValid(carAttack);
    const float fFull = pGunship->GetHitPoints();
    const int idGunship = pGunship->GetId(), idTank = pTank->GetId();
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cAirTargetTicks; ++tick)
    {
        if (tick == c_nForcedTick)
        {
            CGame::OnBeginGameLoop();
            CUnit* pDown = LookUpUnit(idGunship);
            CUnit* pTankNow = LookUpUnit(idTank);
            if (pDown && pTankNow)
            {
                pDown->ForceDown(c_cForcedTicks, false);
                run.bDownOnTheGround = !pDown->IsAirborne() && !pDown->IsAir() &&
                                       pDown->CalcAltitude() == pDown->CMapObj::CalcAltitude() + 0.33f;
                SOrderParams attackDown = AttackOn(pDown);
                run.bTankMayAttackItDown = pTankNow->IsOrderValid(attackDown);
            }
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const CUnit* pNow = LookUpUnit(idGunship);
        const CUnit* pTankNow = LookUpUnit(idTank);
        if (pNow && pTankNow && pNow->IsAirborne() && pTankNow->GetPrimaryTargetAttackee() == pNow)
            run.bTankNeverAimsInTheAir = false;
        if (pNow && tick < c_nForcedTick)
            run.bGunshipHit = run.bGunshipHit || pNow->GetHitPoints() < fFull;
        if (pNow && tick == c_nForcedTick + c_cForcedTicks + 10)
            run.bUpAgain = pNow->IsAirborne() && pNow->IsAir();
    }
    return run;
}

TEST(FlyerScenario, OnlyWeaponsThatHitAirTakeAGunshipUntilItIsForcedDownAndItRisesAgainAfter)
{
    const SAirTargetRun first = RunAirTargets();
    EXPECT_EQ(first.strTankRefusal, Base::CString(u"Can't attack airborne targets."));
    EXPECT_TRUE(first.bCarMayAttack);
    EXPECT_TRUE(first.bTankNeverAimsInTheAir);
    EXPECT_TRUE(first.bGunshipHit) << "the Gatling Car shoots the Gunship in the air";
    EXPECT_TRUE(first.bDownOnTheGround);
    EXPECT_TRUE(first.bTankMayAttackItDown);
    EXPECT_TRUE(first.bUpAgain);

    const SAirTargetRun second = RunAirTargets();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

} // namespace

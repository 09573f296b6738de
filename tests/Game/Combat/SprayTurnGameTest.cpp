// In a real game with the shipped balance, units whose gun is fixed to the body turn to face the
// target when they start spraying and bring their gun to the body's line; a Flame Bike keeps
// its facing and aims its flamer on its own.
#include "Game/Combat/SprayGun.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Game;

namespace
{

struct SSprayStart
{
    bool bSprayed = false;
    float fFacing = 0.0f, fFacingBefore = 0.0f, fGunDirection = 0.0f;
};

// The shooter of the design at (20, 30) attacks an enemy tank east of it until it first sprays
// (the default designs are made with the game).
SSprayStart RunSprayAt(CDesign* const& pDesignOfGame)
{
    SSprayStart run;
    GameTest::SetTwoPlayerSettings(3939, 0, 0);
    GameTest::CRealGame game;
    CDesign* pDesign = pDesignOfGame;
    CUnit* pShooter =
        CUnit::Create(pDesign, SCreateParams(MO_UNIT, STileIndex(STilePos(20, 30)), g_aPlayers[0]));
    CUnit* pTarget = CUnit::Create(g_pdesignBasicTank,
                                   SCreateParams(MO_UNIT, STileIndex(STilePos(23, 30)), g_aPlayers[1]));
    if (!pShooter || !pTarget)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    run.fFacingBefore = pShooter->GetFacing();
    pShooter->SetPrimaryTarget(pTarget);
    CGame::OnEndGameLoop();
    auto* pGun = dynamic_cast<CSprayGun*>(pShooter->GetWeapon());
    for (int tick = 0; tick < 600 && pGun && !run.bSprayed; ++tick)
    {
        GameTest::UpdateInLoop(1);
        if (pGun->GetTickLastSpray() > 0)
        {
            run.bSprayed = true;
            run.fFacing = pShooter->GetFacing();
            run.fGunDirection = pGun->GetDirection();
        }
    }
    return run;
}

TEST(SprayTurnGameTest, AGatlingCarTurnsItsBodyToSprayAndAFlameBikeAimsItsGun)
{
    GameTest::CAssertRecorder asserts;
    const SSprayStart car = RunSprayAt(g_pdesignGatCar);
    ASSERT_TRUE(car.bSprayed);
    EXPECT_NEAR(std::remainder(car.fFacing, 2.0f * float(M_PI)), 0.0f, 1e-4f); // due east
    EXPECT_EQ(car.fGunDirection, 0.0f);

    const SSprayStart bike = RunSprayAt(g_pdesignFlameBike);
    ASSERT_TRUE(bike.bSprayed);
    EXPECT_EQ(bike.fFacing, bike.fFacingBefore);
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
}

} // namespace

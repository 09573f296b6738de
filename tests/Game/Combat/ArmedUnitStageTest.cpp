// An armed Tank aimed at an enemy car goes into stage data and comes back armed in a fresh game:
// weapons save nothing of their own, the unit makes its weapon again from its design. The stage
// is also a stage-data fuzz input.
#include "ArmedTestSupport.h"
#include "GameTestSupport.h"
#include "RealGameSupport.h"
#include "StageCorpus.h"

#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/Units/Unit.h"
#include "GameBase/DefaultDesigns.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

using namespace Game;

namespace
{

int CountArmedTanks(CPlayer* pPlayer)
{
    int c = 0;
    for (int i = 0; i < pPlayer->GetUnits().Count(); ++i)
    {
        CUnit* pUnit = pPlayer->GetUnits()[i];
        if (pUnit->GetDesign() == g_pdesignBasicTank && pUnit->GetWeapon())
            ++c;
    }
    return c;
}

TEST(ArmedUnitStageTest, AnAimedTankComesBackArmedFromItsStage)
{
    GameTest::CAssertRecorder asserts;
    Base::CDualOutBuffer out;
    int cBefore = 0;
    {
        GameTest::SetTwoPlayerSettings(2830, 0, 0);
        GameTest::CRealGame game;
        ArmedTest::CInstallGun gun(g_pdesignBasicTank->GetWeapon().GetType(), true);
        CUnit* pTank = CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(20, 30)), g_aPlayers[0]));
        CUnit* pCar = CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, STileIndex(STilePos(23, 30)), g_aPlayers[1]));
        ASSERT_TRUE(pTank->GetWeapon());
        pTank->SetTargetUnseen(true);
        EXPECT_TRUE(pTank->GetWeapon()->SetTarget(pCar));
        CGame::OnEndGameLoop();
        cBefore = CountArmedTanks(g_aPlayers[0]);
        ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
        GameTest::WriteCorpusFile(out, "armed_tank_aiming");
    }
    {
        GameTest::SetTwoPlayerSettings(2830, 0, 0);
        GameTest::CRealGame game;
        ArmedTest::CInstallGun gun(g_pdesignBasicTank->GetWeapon().GetType(), true);
        const int cFresh = CountArmedTanks(g_aPlayers[0]);
        Base::CDualInBuffer in(out);
        EXPECT_TRUE(CSerializer::TheSerializer().Load(in));
        CGame::OnEndGameLoop();
        EXPECT_EQ(CountArmedTanks(g_aPlayers[0]), cFresh + cBefore);
    }
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
}

} // namespace

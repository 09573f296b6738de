// A real two-player game with the shipped balance: a Tank of player 1, armed with the test weapon
// kind installed for its type, watches while a Gatling Car of player 2 drives into its scan
// circle, into range and out again. The tank is queued on the tick the car's tile enters the
// circle and scanned at the next scan pass, aims once the car is in range, has its turret on the
// car after the turn it predicted, and drops the target when the car has left. Two runs give the
// same checksum at every tick.
#include "ArmedTestSupport.h"
#include "GameTestSupport.h"

#include "Game/Combat/RotateWeaponTask.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/StructureExtension.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Game;

namespace
{

struct SScanRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int tickEntered = -1;   // the car's tile is first in the tank's circle
    int tickQueued = -1;    // the tank first waits in a scan queue
    int tickFirstScan = -1; // the tank's first scan after the car came
    int tickAimed = -1;     // the weapon first holds the car
    float fRangeAtAim = 0.0f, fDistanceAtAim = 0.0f;
    int ticksTurn = -1;     // the turn the rotation predicted
    int tickPointing = -1;  // the turret first points at the car
    int tickDropped = -1;   // the weapon let the car go
    float fDistanceAtDrop = 0.0f;
    int cAsserts = 0;
};

SScanRun RunScanGame()
{
    SScanRun run;
    GameTest::SetTwoPlayerSettings(2828, 0, 0);
    GameTest::CRealGame game;
    const W_TYPE type = g_pdesignBasicTank->GetWeapon().GetType();
    ArmedTest::CInstallGun gun(type, true);
    CPlayer* pOne = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    CUnit* pTank = CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(20, 30)), pOne));
    CUnit* pCar = CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, STileIndex(STilePos(50, 30)), pTwo));
    // The tank's team sees the road (units give no sight of their own yet).
    uint16_t* anVision = GetTeamVisionCounts(pOne->GetTeam());
    for (int i = 0; i < g_cMapTileCount; ++i)
        anVision[i] = 2;
    CWeapon* pWeapon = pTank->GetWeapon();
    const int idTank = pTank->GetId(), idCar = pCar->GetId();
    CGame::OnEndGameLoop();

    bool bSent = false, bSentBack = false;
    const int tickLastBefore = pTank->GetLastScanTick();
    for (int tick = 0; tick < 1500 && pWeapon; ++tick)
    {
        CGame::OnBeginGameLoop();
        if (!bSent && ITimeLine::s_ticksNow >= 10)
        {
            pCar->MoveToPos(SMoveParams(STileIndex(STilePos(24, 30)), 0.0f), true);
            bSent = true;
        }
        if (!bSentBack && run.tickPointing >= 0 && ITimeLine::s_ticksNow >= run.tickPointing + 50)
        {
            pCar->MoveToPos(SMoveParams(STileIndex(STilePos(55, 30)), 0.0f), true);
            bSentBack = true;
        }
        CGame::UpdateGame(1);
        CGame::OnEndGameLoop();
        run.aCrcs.push_back(GameTest::Checksum(tick));
        const int now = ITimeLine::s_ticksNow - 1; // the tick just run
        if (!CMapObj::LookUpMapObj(idTank) || !CMapObj::LookUpMapObj(idCar))
            break;
        const float d = pTank->GetPos().Dist(pCar->GetPos());
        if (run.tickEntered < 0 && pCar->GetTile() && pTank->IsScanningTile(pCar->GetTile()))
        {
            run.tickEntered = now;
            if (pTank->IsScanQueued())
                run.tickQueued = now;
        }
        if (run.tickEntered >= 0 && run.tickFirstScan < 0 && pTank->GetLastScanTick() != tickLastBefore)
            run.tickFirstScan = pTank->GetLastScanTick();
        if (run.tickAimed < 0 && pWeapon->GetTargetAttackee() == pCar)
        {
            run.tickAimed = now;
            run.fRangeAtAim = pWeapon->GetRange();
            run.fDistanceAtAim = d;
            if (pWeapon->IsRotating())
                run.ticksTurn = static_cast<CRotateWeaponTask*>(pWeapon->GetCurrentTask())->GetDuration();
            else
                run.ticksTurn = 0;
        }
        if (run.tickAimed >= 0 && run.tickPointing < 0 && pWeapon->GetTargetAttackee() == pCar &&
            !pWeapon->IsRotating() && pWeapon->IsPointingAtTarget())
            run.tickPointing = now;
        if (run.tickAimed >= 0 && run.tickDropped < 0 && pWeapon->GetTargetAttackee() == nullptr)
        {
            run.tickDropped = now;
            run.fDistanceAtDrop = d;
        }
    }
    return run;
}

TEST(TargetScanScenarioTest, ATankAimsAtACarThatDrivesIntoItsCircleAndDropsItWhenItLeaves)
{
    GameTest::CAssertRecorder asserts;
    const SScanRun run = RunScanGame();
    ASSERT_GE(run.tickEntered, 0);
    EXPECT_EQ(run.tickQueued, run.tickEntered);
    EXPECT_EQ(run.tickFirstScan, run.tickEntered + 1); // the scan pass opens the next tick
    ASSERT_GE(run.tickAimed, 0);
    EXPECT_LE(run.fDistanceAtAim, run.fRangeAtAim);
    ASSERT_GE(run.ticksTurn, 1);
    EXPECT_EQ(run.tickPointing, run.tickAimed + run.ticksTurn);
    ASSERT_GE(run.tickDropped, 0);
    EXPECT_GT(run.fDistanceAtDrop, run.fRangeAtAim);
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;

    const SScanRun again = RunScanGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

// A structure made the primary target out of range brings along its extensions on the tiles the attacker
// watches, so that aiming at the structure can also find it through them.
TEST(TargetScanScenarioTest, APrimaryTargetStructureBringsItsWatchedExtensionsAsCandidates)
{
    GameTest::CAssertRecorder asserts;
    {
        GameTest::SetTwoPlayerSettings(2829, 0, 0);
        GameTest::CRealGame game;
        ArmedTest::CInstallGun gun(g_pdesignBasicTank->GetWeapon().GetType(), true);
        CUnit* pTank =
            CUnit::Create(g_pdesignBasicTank, SCreateParams(MO_UNIT, STileIndex(STilePos(20, 30)), g_aPlayers[0]));
        uint16_t* anVision = GetTeamVisionCounts(g_aPlayers[0]->GetTeam());
        for (int i = 0; i < g_cMapTileCount; ++i)
            anVision[i] = 2;
        // Beyond the weapon's range but inside the scan circle: watched, not aimed at.
        const int xYard = 20 + int(std::ceil(pTank->GetWeapon()->GetRange())) + 2;
        CBuilding* pYard = g_aPlayers[1]->CreateBuilding(
            SCreateParams(MO_SALVAGE_YARD, STileIndex(STilePos(xYard, 30)), g_aPlayers[1]));
        ASSERT_NE(nullptr, pYard);
        Base::TList<IGameStructureExtension> aExtensions;
        pYard->GetExtensions(aExtensions);
        ASSERT_GE(aExtensions.Count(), 1);
        std::vector<CAttackee*> apWatched{pYard};
        for (int i = 0; i < aExtensions.Count(); ++i)
            apWatched.push_back(aExtensions[i]->CastToMapObj()->CastToAttackee());
        // Forget them first, so that only the primary target can bring them back.
        for (CAttackee* p : apWatched)
        {
            if (pTank->IsCandidate(p))
                pTank->UpdateCandidate(p, false);
            EXPECT_FALSE(pTank->IsCandidate(p));
        }
        pTank->SetPrimaryTarget(pYard);
        // Those on watched tiles come back, the others stay out.
        ASSERT_TRUE(pTank->IsScanningTile(pYard->GetTile()));
        for (CAttackee* p : apWatched)
            EXPECT_EQ(pTank->IsCandidate(p), pTank->IsScanningTile(p->GetTile())) << p->GetTilePos().x;
        CGame::OnEndGameLoop();
    }
    for (const auto& str : asserts.Failures())
        ADD_FAILURE() << str;
}

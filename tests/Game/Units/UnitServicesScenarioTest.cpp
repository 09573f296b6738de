// Real two-player games with the shipped balance and the real unit classes for the services other
// subsystems ask of a unit: the predicted arrival of its move, and taking up its primary target
// again. Each game runs twice and gives the same checksum every tick.
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace Game;

namespace
{

using GameTest::LookUpUnit;
using GameTest::Ti;

struct SArrivalRun
{
    std::vector<std::pair<int, int>> aCrcs;
    // Each tick while moving: the prediction and the ticks a tile took then.
    std::vector<std::pair<int, int>> aPredictions;
    int tickArrival = -1;
    // Starts true and is combined with each tick's answer, so a single prediction from the
    // standing car turns it false for good.
    bool bStandingAnswersNone = true;
};

constexpr int c_cArrivalTicks = 1200;

SArrivalRun RunArrivalGame()
{
    SArrivalRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    const STilePos tposDest(26, 8);
    CUnit* pWalker = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(6, 8));
    CUnit* pStanding = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(6, 14));
    pWalker->OrderMoveTo(SMoveParams(STileIndex(tposDest), 0.0f), true);
    const int idWalker = pWalker->GetId(), idStanding = pStanding->GetId();
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cArrivalTicks; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const CUnit* pUnit = LookUpUnit(idWalker);
        // GetPropellerState gives the tick at which the move is expected to end, or -1 when there
        // is none. This is checked before the continue below, so it covers the ticks after the
        // walker's arrival too.
        run.bStandingAnswersNone = run.bStandingAnswersNone && LookUpUnit(idStanding)->GetPropellerState() == -1;
        if (!pUnit || run.tickArrival != -1)
            continue;
        // Arrival is the first tick on which the walker's tile is the goal, not the tick on which
        // it comes to rest.
        if (pUnit->GetTilePos() == tposDest)
            run.tickArrival = ITimeLine::s_ticksNow;
        // Under way: the start tile, entered at its middle, is crossed faster than the others.
        if (run.tickArrival != -1 || pUnit->GetTilePos() == tposDest || pUnit->GetTilePos() == STilePos(6, 8))
            continue;
        // The tile time is stored with each prediction because it is the tolerance for that
        // prediction and may differ from tick to tick.
        if (const int tickPredicted = pUnit->GetPropellerState(); tickPredicted != -1)
            run.aPredictions.emplace_back(
                tickPredicted, pUnit->GetPropeller()->AsMoveEngineConst()->GetCurrentMoveTask()->GetTileTicks());
    }
    return run;
}

TEST(UnitServicesScenario, AMoveArrivesWithinOneStepOfItsPredictionAndAStandingUnitAnswersNone)
{
    const SArrivalRun first = RunArrivalGame();
    ASSERT_NE(-1, first.tickArrival);
    // Without enough predictions the loop below would check little or nothing and still pass.
    ASSERT_GT(first.aPredictions.size(), 10u);
    // For instance, a prediction of 300 with 12 ticks a tile passes for an arrival anywhere from
    // 288 to 312.
    for (const auto& [tickPredicted, ticksStep] : first.aPredictions)
        EXPECT_LE(std::abs(tickPredicted - first.tickArrival), ticksStep)
            << "predicted " << tickPredicted << ", arrived " << first.tickArrival;
    EXPECT_TRUE(first.bStandingAnswersNone);

    const SArrivalRun second = RunArrivalGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

struct SResumeRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bNearAimsAgain = false;
    bool bNearUnaimedBefore = false;
};

constexpr int c_cResumeTicks = 300;

SResumeRun RunResumeGame()
{
    SResumeRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    // A tank and, 3 tiles off, an enemy Thrall.
    CUnit* pNear = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(6, 20));
    CUnit* pNearTarget = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(9, 20));
    // The Thrall can still be aimed at but takes no damage, so it is there to be targeted at tick
    // 100.
    pNearTarget->SetTargetable(true, false);
    const int idNear = pNear->GetId(), idNearTarget = pNearTarget->GetId();
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cResumeTicks; ++tick)
    {
        if (tick == 100)
        {
            CGame::OnBeginGameLoop();
            CUnit* pUnit = LookUpUnit(idNear);
            CAttackee* pTarget = LookUpUnit(idNearTarget);
            // The primary target is set first and the weapon's aim cleared after it, so that the
            // unit knows its target while the weapon has none.
            pUnit->SetPrimaryTarget(pTarget);
            pUnit->GetWeapon()->SetTarget(nullptr);
            // Proves that the aim was really cleared; otherwise an aim left from before could pass
            // for a resumed one.
            run.bNearUnaimedBefore = pUnit->GetWeapon()->GetTargetAttackee() == nullptr;
            pUnit->ResumeAttack();
            // Read before any further tick runs, so the new aim can only come from ResumeAttack
            // itself.
            run.bNearAimsAgain = pUnit->GetWeapon()->GetTargetAttackee() == pTarget;
            CGame::OnEndGameLoop();
        }
        // The ticks after the resumed attack are recorded as well, so the comparison of the two
        // runs covers what follows from it.
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    }
    return run;
}

TEST(UnitServicesScenario, ResumeAttackAimsAgainAtAPrimaryTargetInRange)
{
    const SResumeRun first = RunResumeGame();
    EXPECT_TRUE(first.bNearUnaimedBefore);
    EXPECT_TRUE(first.bNearAimsAgain);

    const SResumeRun second = RunResumeGame();
    EXPECT_EQ(first.aCrcs, second.aCrcs);
}

} // namespace

// Real two-player games with the shipped balance and the real unit classes for how a unit goes
// after another: a pursuit of a runner it cannot catch is given up once it has dealt nothing for
// 400 ticks (unless the runner is its primary target), and an attacker closes in on a standing
// target that cannot fire close by. Each game runs twice and gives the same checksum every tick.
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TimeLine.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace Game;

namespace
{

using GameTest::LookUpUnit;
using GameTest::Ti;

float Dist(const CUnit* pA, const CUnit* pB)
{
    return std::sqrt(pA->GetPos().DistSquared(pB->GetPos()));
}

struct SPursuitRun
{
    std::vector<std::pair<int, int>> aCrcs;
    int tickStopped = -1; // the first tick the pursuer stood after setting out
    bool bSetOut = false;
    bool bRecordStarted = false;
    STilePos tposStopped;
    STilePos tposEnd;
    float fEndDist = -1.0f;
};

constexpr int c_cPursuitTicks = 1600;

// A Peace Keeper (range 3, speed 20) goes after an enemy Mechanic (speed 30) that drives off along
// the row; the Mechanic cannot be damaged, so the chase never deals anything.
SPursuitRun RunPursuitGame(bool bPrimary)
{
    SPursuitRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pPursuer = g_aPlayers[0]->CreateUnit(g_pdesignShotgun, nullptr, Ti(6, 20));
    CUnit* pRunner = g_aPlayers[1]->CreateUnit(g_pdesignMechanic, nullptr, Ti(12, 20));
    pRunner->SetTargetable(true, false);
    pRunner->OrderMoveTo(SMoveParams(Ti(60, 20), 0.0f), true);
    // On the move (a standing unit takes up no target out of range but its primary one) and
    // under no order, as a unit struck on its way turns on its attacker.
    pPursuer->GetPropeller()->MoveTo(SMoveParams(Ti(9, 20), 0.0f), true);
    if (bPrimary)
        pPursuer->SetPrimaryTarget(pRunner);
    const int idPursuer = pPursuer->GetId(), idRunner = pRunner->GetId();
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cPursuitTicks; ++tick)
    {
        if (tick == 10)
        {
            CGame::OnBeginGameLoop();
            LookUpUnit(idPursuer)->GetPropeller()->MoveIntoAttackRange(LookUpUnit(idRunner), true);
            run.bRecordStarted = LookUpUnit(idPursuer)->GetChaseStartTick() == ITimeLine::s_ticksNow;
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const CUnit* pUnit = LookUpUnit(idPursuer);
        const bool bMoving = pUnit->GetPropeller()->IsMoving();
        run.bSetOut = run.bSetOut || bMoving;
        if (run.bSetOut && !bMoving && run.tickStopped == -1)
        {
            run.tickStopped = ITimeLine::s_ticksNow;
            run.tposStopped = pUnit->GetTilePos();
        }
    }
    run.tposEnd = LookUpUnit(idPursuer)->GetTilePos();
    run.fEndDist = Dist(LookUpUnit(idPursuer), LookUpUnit(idRunner));
    return run;
}

TEST(UnitPursuitScenario, AChaseThatDealsNothingIsGivenUpUnlessTheRunnerIsThePrimaryTarget)
{
    const SPursuitRun given = RunPursuitGame(false);
    EXPECT_TRUE(given.bRecordStarted);
    ASSERT_TRUE(given.bSetOut);
    // The first follow step past the 400 ticks of grace (the pursuit began at tick 10) ends it,
    // and the pursuer stays where it stopped while the runner drives on.
    EXPECT_GT(given.tickStopped, 410);
    EXPECT_LT(given.tickStopped, 1000);
    EXPECT_EQ(given.tposStopped, given.tposEnd);
    EXPECT_GT(given.fEndDist, 25.0f);

    const SPursuitRun primary = RunPursuitGame(true);
    EXPECT_EQ(primary.tickStopped, -1) << "a primary target is followed on however long it runs";

    EXPECT_EQ(given.aCrcs, RunPursuitGame(false).aCrcs);
}

struct SCloseInRun
{
    std::vector<std::pair<int, int>> aCrcs;
    float fArrivalDist = -1.0f; // from the target when the attacker first stood after setting out
    bool bDamaged = false;
};

constexpr int c_cCloseInTicks = 900;

// The attacker is ordered to attack a target 8 tiles off (less d on x, d on y) that is held where
// it stands; the designs are read once the game has made them.
SCloseInRun RunCloseInGame(CDesign* const* ppdesignAttacker, CDesign* const* ppdesignTarget, int d)
{
    SCloseInRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pAttacker = g_aPlayers[0]->CreateUnit(*ppdesignAttacker, nullptr, Ti(6, 20));
    CUnit* pTarget = g_aPlayers[1]->CreateUnit(*ppdesignTarget, nullptr, Ti(14 - d, 20 + d));
    pTarget->Disable();
    const float fFullHp = pTarget->GetHitPoints();
    const int idAttacker = pAttacker->GetId(), idTarget = pTarget->GetId();
    CGame::OnEndGameLoop();
    bool bSetOut = false;
    for (int tick = 0; tick < c_cCloseInTicks; ++tick)
    {
        if (tick == 10)
        {
            // Ordered once its team sees the target.
            CGame::OnBeginGameLoop();
            LookUpUnit(idAttacker)->OrderAttackMapObj(idTarget, 0, true);
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const CUnit* pUnit = LookUpUnit(idAttacker);
        const CUnit* pVictim = LookUpUnit(idTarget);
        run.bDamaged = run.bDamaged || !pVictim || pVictim->GetHitPoints() < fFullHp;
        if (!pUnit || !pVictim)
            continue;
        const bool bMoving = pUnit->GetPropeller()->IsMoving();
        bSetOut = bSetOut || bMoving;
        if (bSetOut && !bMoving && run.fArrivalDist < 0.0f)
            run.fArrivalDist = Dist(pUnit, pVictim);
    }
    return run;
}

TEST(UnitPursuitScenario, AnAttackerClosesInOnAStandingTargetThatCannotFireCloseBy)
{
    struct SCase
    {
        const char* pszName;
        CDesign* const* ppdesignAttacker;
        CDesign* const* ppdesignTarget;
        float fMinDist, fMaxDist;
        int d = 0; // the target d tiles nearer on x and farther on y: reached diagonally
    };
    // The Flame Bike reaches 3 tiles. The Semi cannot fire within 4 and the Dump Truck not at all:
    // the bike comes to 1.5 of them; the Gatling Car fires at any range, so the bike stops in reach.
    // A Brawler reaches 1 tile only: it comes as near as its reach, also on a diagonal.
    const SCase aCases[] = {
        {"bike on a Semi", &g_pdesignFlameBike, &g_pdesignSemi, 0.0f, 1.5f},
        {"bike on a Dump Truck", &g_pdesignFlameBike, &g_pdesignDumpTruck, 0.0f, 1.5f},
        {"bike on a Gatling Car", &g_pdesignFlameBike, &g_pdesignGatCar, 1.5f, 3.0f},
        {"Brawler on a Dump Truck", &g_pdesignBrawler, &g_pdesignDumpTruck, 0.0f, 1.0f},
        {"Brawler on a Dump Truck diagonally", &g_pdesignBrawler, &g_pdesignDumpTruck, 0.0f, 1.0f, 4},
        {"Brawler on a Semi diagonally", &g_pdesignBrawler, &g_pdesignSemi, 0.0f, 1.0f, 4},
    };
    for (const SCase& c : aCases)
    {
        const SCloseInRun run = RunCloseInGame(c.ppdesignAttacker, c.ppdesignTarget, c.d);
        EXPECT_GT(run.fArrivalDist, c.fMinDist) << c.pszName;
        EXPECT_LE(run.fArrivalDist, c.fMaxDist) << c.pszName;
        EXPECT_TRUE(run.bDamaged) << c.pszName;
    }
    const SCase& c = aCases[0];
    EXPECT_EQ(RunCloseInGame(c.ppdesignAttacker, c.ppdesignTarget, c.d).aCrcs,
              RunCloseInGame(c.ppdesignAttacker, c.ppdesignTarget, c.d).aCrcs);
}

} // namespace

// A real two-player game with the shipped balance: a neutral explosion, as a mission action sets
// it off, kills a Gatling Car in its batch and hurts a tank two tiles away by its fraction; a
// survivor set burning burns on the next three hundreds. Two runs give the same checksums.
#include "Game/Combat/GenericExplosion.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Game;

namespace
{

// What the run shows, tick by tick and at the checks.
struct SCombatRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bCarGoneAfterItsBatch = false;
    float fCarLosses = 0.0f;
    bool bRingNamesCar = false;
    int idCar = 0;
    float fTankMax = 0.0f, fTankHit = 0.0f, fTankExpected = 0.0f;
    std::vector<float> afSurvivorAt; // hit points after ticks 350, 450, 550, 650, 750
    float fBurnStep = 0.0f;
};

// Sets off the explosion at the car's position when the time line fires it.
class CExplosionAction final : public ISimpleEventHandler
{
public:
    CExplosionAction(CUnit* pCar, CUnit* pSurvivor, SCombatRun* pRun) : m_idCar(pCar->GetId()), m_idSurvivor(pSurvivor->GetId()), m_pRun(pRun) {}
    int Fire(void*) override
    {
        CMapObj* pCar = CMapObj::LookUpMapObj(m_idCar);
        const SPos pos = pCar->GetPos();
        CGenericExplosion::CreateNeutral(pos.x, pos.y, 500.0f, 3.0f, true, false, 0, 0);
        // Killed, but destroyed only once the batch is over.
        m_pRun->bCarGoneAfterItsBatch = !pCar->IsDestroyed() && pCar->CastToAttackee()->GetHitPoints() <= 0.0f;
        CMapObj::LookUpMapObj(m_idSurvivor)->CastToAttackee()->AddBurn(2.5f, nullptr);
        return -2;
    }

private:
    int m_idCar, m_idSurvivor;
    SCombatRun* m_pRun;
};

SCombatRun RunCombatGame()
{
    SCombatRun run;
    GameTest::SetTwoPlayerSettings(2626, 0, 1);
    GameTest::CRealGame game;
    CPlayer* pTwo = g_aPlayers[1];
    auto make = [&](CDesign* pDesign, int x, int y)
    { return CUnit::Create(pDesign, SCreateParams(MO_UNIT, STileIndex(STilePos(x, y)), pTwo)); };
    CUnit* pCar = make(g_pdesignGatCar, 20, 20);
    CUnit* pTank = make(g_pdesignSuperTank, 22, 20);
    CUnit* pSurvivor = make(g_pdesignSuperTank, 40, 40);
    run.idCar = pCar->GetId();
    run.fTankMax = pTank->GetMaxHitPoints();
    const float fFraction = std::min(1.0f, (3.0f - (2.0f - pTank->GetVulnerabilityRadius())) / 3.0f);
    run.fTankExpected = 500.0f * fFraction;
    run.fBurnStep = g_balance.fFireBurnDamage * pSurvivor->GetDamageMultiplier(nullptr, 2, 1.0f);
    g_pSimpleEvents->ScheduleEvent(new CExplosionAction(pCar, pSurvivor, &run), 301);
    CGame::OnEndGameLoop();

    const int idTank = pTank->GetId();
    const int idSurvivor = pSurvivor->GetId();
    for (int tick = 0; tick < 800; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const int now = ITimeLine::s_ticksNow;
        if (now == 302)
        {
            run.bCarGoneAfterItsBatch = run.bCarGoneAfterItsBatch && !CMapObj::LookUpMapObj(run.idCar);
            run.fCarLosses = pTwo->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, false, false);
            const Base::TStack<SRecentAttack>& aRing = CGame::GetRecentAttackInfo();
            for (int i = 0; i < aRing.Count(); ++i)
                run.bRingNamesCar = run.bRingNamesCar || (aRing[i].idObj == run.idCar && aRing[i].tick == 301);
            if (CMapObj* pObj = CMapObj::LookUpMapObj(idTank))
                run.fTankHit = run.fTankMax - pObj->CastToAttackee()->GetHitPoints();
        }
        if (now % 100 == 50 && now > 300)
            run.afSurvivorAt.push_back(CMapObj::LookUpMapObj(idSurvivor)->CastToAttackee()->GetHitPoints());
    }
    return run;
}

TEST(CombatScenarioTest, NeutralExplosionKillsInItsBatchHurtsByDistanceAndABurnLastsThreePasses)
{
    const SCombatRun run = RunCombatGame();
    EXPECT_TRUE(run.bCarGoneAfterItsBatch);
    EXPECT_EQ(run.fCarLosses, 1.0f);
    EXPECT_TRUE(run.bRingNamesCar);
    ASSERT_GT(run.fTankMax, run.fTankExpected);
    EXPECT_FLOAT_EQ(run.fTankHit, run.fTankExpected);
    ASSERT_EQ(run.afSurvivorAt.size(), 5u);
    // The burn of 2.5 at tick 301: full steps at 400 and 500, half a step at 600, then no more.
    const float fStart = run.afSurvivorAt[0];
    // Hit points in the thousands keep about three decimals of a step.
    EXPECT_NEAR(fStart - run.afSurvivorAt[1], run.fBurnStep, 1e-3);
    EXPECT_NEAR(run.afSurvivorAt[1] - run.afSurvivorAt[2], run.fBurnStep, 1e-3);
    EXPECT_NEAR(run.afSurvivorAt[2] - run.afSurvivorAt[3], 0.5f * run.fBurnStep, 1e-3);
    EXPECT_EQ(run.afSurvivorAt[3], run.afSurvivorAt[4]);

    const SCombatRun again = RunCombatGame();
    ASSERT_EQ(run.aCrcs.size(), again.aCrcs.size());
    for (size_t i = 0; i < run.aCrcs.size(); ++i)
        ASSERT_EQ(run.aCrcs[i], again.aCrcs[i]) << "tick " << i + 1;
}

} // namespace

// Fire at what moves, in real two-player games with the shipped balance: a Mind Blaster ordered
// at a Thrall that walks out of its range follows it once its last beam has gone and beams it
// again; a standing Tank ordered at an enemy beyond its range drives into range; a shell with
// Target Tracking aims at the centre of the tile a walking unit reaches before the shell, and at
// the unit itself otherwise, and lands there to hit it. Each game runs twice alike.
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/Launcher.h"
#include "Game/Combat/Shot.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Game;

namespace
{

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

struct SFollowRun
{
    std::vector<std::pair<int, int>> aCrcs;
    float fRange = 0.0f;
    int xBlasterStart = 0;
    // Every tick: whether a beam was live, the gap to the Thrall and the Blaster's column.
    std::vector<bool> abBeam;
    std::vector<float> afGap;
    std::vector<int> axBlaster;
};

SFollowRun RunFollowGame()
{
    SFollowRun run;
    GameTest::SetTwoPlayerSettings(8282, 1, 1);
    GameTest::CRealGame game;
    CUnit* pBlaster = g_aPlayers[0]->CreateUnit(g_pdesignMindblaster, nullptr, Ti(20, 30));
    CUnit* pThrall = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(23, 30));
    const auto* pLauncher = pBlaster ? dynamic_cast<const CLauncher*>(pBlaster->GetWeapon()) : nullptr;
    EXPECT_TRUE(pLauncher && pThrall);
    if (!pLauncher || !pThrall)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    pThrall->RemoveWeapon();
    run.fRange = pBlaster->GetMaxRange();
    run.xBlasterStart = pBlaster->GetTilePos().x;
    pBlaster->Attack(pThrall->GetId(), true);
    CGame::OnEndGameLoop();
    bool bSent = false;
    for (int tick = 0; tick < 3000; ++tick)
    {
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
        const bool bBeam = !pLauncher->GetShots().IsEmpty();
        if (!bSent && bBeam)
        {
            // Under the first beam, the Thrall walks twelve tiles away.
            CGame::OnBeginGameLoop();
            pThrall->OrderMoveTo(SMoveParams(Ti(35, 30), 0.0f), true);
            CGame::OnEndGameLoop();
            bSent = true;
        }
        run.abBeam.push_back(bBeam);
        run.afGap.push_back(pBlaster->GetPos().Dist(pThrall->GetPos()));
        run.axBlaster.push_back(pBlaster->GetTilePos().x);
    }
    return run;
}

TEST(PursuitGameTest, AMindBlasterFollowsATargetThatWalkedOutOfRangeOnceItsBeamHasGoneAndTwoRunsAgree)
{
    const SFollowRun a = RunFollowGame();
    ASSERT_FALSE(a.abBeam.empty());
    // The first beam that ends with the Thrall out of range, then the next beam.
    size_t iGone = 0;
    for (size_t i = 1; i < a.abBeam.size() && iGone == 0; ++i)
        if (a.abBeam[i - 1] && !a.abBeam[i] && a.afGap[i] > a.fRange)
            iGone = i;
    ASSERT_GT(iGone, 0u) << "no beam ended with the Thrall out of range";
    size_t iAgain = 0;
    for (size_t i = iGone + 1; i < a.abBeam.size() && iAgain == 0; ++i)
        if (a.abBeam[i])
            iAgain = i;
    ASSERT_GT(iAgain, iGone) << "the Blaster never beamed the Thrall again";
    EXPECT_GT(a.axBlaster[iAgain], a.axBlaster[iGone]);
    EXPECT_GT(a.axBlaster[iAgain], a.xBlasterStart + 5);
    EXPECT_LE(a.afGap[iAgain], a.fRange);
    const SFollowRun b = RunFollowGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

// A standing Tank ordered to attack a seen enemy beyond its range drives into range and hurts it.
std::vector<std::pair<int, int>> RunApproachGame(int& xStart, int& xEnd, float& hpStart, float& hpEnd)
{
    std::vector<std::pair<int, int>> aCrcs;
    GameTest::SetTwoPlayerSettings(8282, 1, 1);
    GameTest::CRealGame game;
    CUnit* pTank = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(20, 30));
    CUnit* pThrall = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(29, 30));
    pThrall->RemoveWeapon();
    xStart = pTank->GetTilePos().x;
    hpStart = pThrall->GetHitPoints();
    EXPECT_GT(pTank->GetPos().Dist(pThrall->GetPos()), pTank->GetMaxRange());
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 600; ++tick)
    {
        aCrcs.push_back(GameTest::TickAndChecksum(tick));
        if (tick == 20)
        {
            // Once the Thrall is seen.
            CGame::OnBeginGameLoop();
            EXPECT_TRUE(pThrall->IsVisibleTo(pTank->GetGameTeam()));
            pTank->Attack(pThrall->GetId(), true);
            CGame::OnEndGameLoop();
        }
    }
    xEnd = pTank->GetTilePos().x;
    hpEnd = pThrall->GetHitPoints();
    return aCrcs;
}

TEST(PursuitGameTest, AStandingTankOrderedAtAnEnemyOutOfRangeDrivesIntoRangeAndHurtsItAndTwoRunsAgree)
{
    int xStart = 0, xEnd = 0;
    float hpStart = 0.0f, hpEnd = 0.0f;
    const auto aFirst = RunApproachGame(xStart, xEnd, hpStart, hpEnd);
    EXPECT_GT(xEnd, xStart);
    EXPECT_LT(hpEnd, hpStart);
    EXPECT_EQ(aFirst, RunApproachGame(xStart, xEnd, hpStart, hpEnd));
}

// ---- leading a walking target ----

struct SLeadCase
{
    const char* pszName;
    int nWalkTiles;  // 0: it stands
    bool bExpectLead;
};

struct SLeadRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<std::pair<SPos, SPos>> aAims; // the aim and where it should be, per case
};

// A Tank's shell from (10, 20) at a Gatling Car on (18, 20 + 4 i) that walks the case's tiles
// north across the line of fire; the aim is taken once the car is under way.
SLeadRun RunLeadGame(const std::vector<SLeadCase>& aCases)
{
    SLeadRun run;
    GameTest::SetTwoPlayerSettings(9393, 0, 0);
    GameTest::CRealGame game;
    CUnit* pTank = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(10, 20));
    const float fSpeed = CCannonShot::GetSpeed(pTank);
    std::vector<CUnit*> aCars;
    for (size_t i = 0; i < aCases.size(); ++i)
    {
        CUnit* pCar = g_aPlayers[1]->CreateUnit(g_pdesignGatCar, nullptr, Ti(18, 20 + 4 * int(i)));
        pCar->RemoveWeapon();
        if (aCases[i].nWalkTiles > 0)
            pCar->OrderMoveTo(SMoveParams(Ti(18, 20 + 4 * int(i) - aCases[i].nWalkTiles), 0.0f), true);
        aCars.push_back(pCar);
    }
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < 12; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    for (size_t i = 0; i < aCases.size(); ++i)
    {
        const CUnit* pCar = aCars[i];
        SPos posAim = pCar->GetPos();
        LeadTarget(posAim, pTank->GetPos(), pCar, fSpeed);
        const float ticksFlight = pTank->GetPos().Dist(pCar->GetPos()) / fSpeed;
        const int tickArrival = pCar->GetPropellerState();
        EXPECT_EQ(tickArrival >= 0 && float(tickArrival - ITimeLine::s_ticksNow) < ticksFlight, aCases[i].bExpectLead)
            << aCases[i].pszName << ": arrival " << tickArrival << " now " << ITimeLine::s_ticksNow << " flight "
            << ticksFlight;
        const SPos posExpected = aCases[i].bExpectLead ? Ti(18, 20 + 4 * int(i) - aCases[i].nWalkTiles).ToPos()
                                                        : pCar->GetPos();
        run.aAims.emplace_back(posAim, posExpected);
    }
    return run;
}

TEST(PursuitGameTest, AShellLeadsAWalkingUnitToTheTileItReachesFirstAndTwoRunsAgree)
{
    const std::vector<SLeadCase> aCases = {
        {"one tile to walk", 1, true},
        {"twenty tiles to walk", 20, false},
        {"standing", 0, false},
    };
    const SLeadRun a = RunLeadGame(aCases);
    ASSERT_EQ(a.aAims.size(), aCases.size());
    for (size_t i = 0; i < aCases.size(); ++i)
    {
        EXPECT_FLOAT_EQ(a.aAims[i].first.x, a.aAims[i].second.x) << aCases[i].pszName;
        EXPECT_FLOAT_EQ(a.aAims[i].first.y, a.aAims[i].second.y) << aCases[i].pszName;
    }
    const SLeadRun b = RunLeadGame(aCases);
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

// A tracking Tank's shells at a Gatling Car that walks two tiles back and forth across the line of
// fire: per shell, whether the car was due at its tile before the shell, where the shell was to
// land, the car's tile and the hit points the car lost while the shell flew.
struct SShellRecord
{
    bool bLed = false;
    SPos posDest;
    SPos posLanding;
    SPos posCarAtLaunch;
    float fDamage = 0.0f;
};

struct SLeadHitRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<SShellRecord> aShells;
};

SLeadHitRun RunLeadHitGame()
{
    SLeadHitRun run;
    GameTest::SetTwoPlayerSettings(9393, 0, 0);
    GameTest::CRealGame game;
    CUnit* pTank = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(12, 20));
    CUnit* pCar = g_aPlayers[1]->CreateUnit(g_pdesignGatCar, nullptr, Ti(18, 20));
    auto* pLauncher = pTank ? dynamic_cast<CLauncher*>(pTank->GetWeapon()) : nullptr;
    EXPECT_TRUE(pLauncher && pCar);
    if (!pLauncher || !pCar)
    {
        CGame::OnEndGameLoop();
        return run;
    }
    pLauncher->SetTargetTracking(true);
    pCar->RemoveWeapon();
    const float fSpeed = CCannonShot::GetSpeed(pTank);
    pTank->Attack(pCar->GetId(), true);
    CGame::OnEndGameLoop();
    const CShot* pFlying = nullptr;
    int tickFlying = -1;
    float hpAtLaunch = 0.0f;
    bool bNorth = true;
    for (int tick = 0; tick < 1500 && !pCar->IsDestroyed(); ++tick)
    {
        if (!pCar->IsMoving())
        {
            CGame::OnBeginGameLoop();
            pCar->OrderMoveTo(SMoveParams(Ti(18, bNorth ? 18 : 20), 0.0f), true);
            bNorth = !bNorth;
            CGame::OnEndGameLoop();
        }
        const CShot* pShot = pLauncher->GetShots().IsEmpty() ? nullptr : pLauncher->GetShots()[0];
        // A shell is told by its launch tick: a new one may take the place of one just gone.
        const int tickLaunch = pShot ? pShot->GetLaunchTick() : -1;
        const bool bNew = pShot && (pShot != pFlying || tickLaunch != tickFlying);
        if (pFlying && (!pShot || bNew))
            run.aShells.back().fDamage = hpAtLaunch - pCar->GetHitPoints();
        if (bNew)
        {
            // Just launched: was the car due at its tile before the shell?
            SShellRecord rec;
            const int tickArrival = pCar->GetPropellerState();
            rec.bLed = tickArrival >= 0 && float(tickArrival - ITimeLine::s_ticksNow) <
                                               pTank->GetPos().Dist(pCar->GetPos()) / fSpeed;
            rec.posDest = pCar->GetPropeller()->GetDestination().ToPos();
            rec.posCarAtLaunch = pCar->GetPos();
            hpAtLaunch = pCar->GetHitPoints();
            run.aShells.push_back(rec);
        }
        if (pShot)
            run.aShells.back().posLanding = SPos(pShot->GetLandingRecord().x, pShot->GetLandingRecord().y);
        pFlying = pShot;
        tickFlying = tickLaunch;
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    }
    return run;
}

TEST(PursuitGameTest, ALedShellLandsAtTheTileAWalkingUnitReachesFirstAndHitsItAndTwoRunsAgree)
{
    const SLeadHitRun a = RunLeadHitGame();
    int cLed = 0;
    for (const SShellRecord& rec : a.aShells)
    {
        if (!rec.bLed)
            continue;
        ++cLed;
        // Aimed at the tile's centre, the shell lands nearer it than where the car was at launch.
        EXPECT_LT(rec.posLanding.Dist(rec.posDest), rec.posLanding.Dist(rec.posCarAtLaunch));
        EXPECT_GT(rec.fDamage, 0.0f) << "a led shell missed";
    }
    EXPECT_GE(cLed, 2);
    const SLeadHitRun b = RunLeadHitGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

} // namespace

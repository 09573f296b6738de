// A real two-player game with the shipped balance: a Flame Bike of player 2 sets a Gatling Car of
// player 1 burning beside player 1's Fire Truck (Fire Station and Capture at level 1). The truck
// hears of the fire and douses the car, whose burn then falls by 7 on every burn pass and ends on
// the pass the level predicts; ordered to attack the bike, the truck nets it. Two runs give the
// same checksum at every tick. A Mechanic heals a damaged car with the healer the unit kinds will
// give it.
#include "ArmedTestSupport.h"

#include "Game/Combat/FireFighter.h"
#include "Game/Combat/Healer.h"
#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/SprayGun.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Units/FireTruck.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Game;

namespace
{

// A source that gives its techs to anyone, as a research building would.
class CGivingSource final : public CTechSource
{
public:
    ~CGivingSource() override { DetachTechSummary(); }
    bool GivesFreely(const CTechUser&) const override { return true; }
};

// Trace levels as the program sets them, for the checksums, while the game lives.
struct STraceLevels
{
    STraceLevels() { Base::g_trace.SetAll(3); }
    ~STraceLevels() { Base::TurnOffAllTrace(); }
};

// A real game of two players, with the tech designs a source needs to give Fire Station and
// Capture levels.
class CGameBracket
{
public:
    CGameBracket() { CTechDesign::RegisterAllTechDesigns(); }
    ~CGameBracket() { CTechDesign::ClearRegistry(); }

private:
    STraceLevels m_traces;
    ArmedTest::CRealGame m_game{2, 4711};
};

struct SRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bTruckArmed = false;
    int nHoses = 0;
    int tickCarBurning = -1;
    int tickCarKnown = -1;
    int tickCarDoused = -1;
    // The car's burn before each burn pass while doused.
    std::vector<float> afDousedBurn;
    int tickBurnOut = -1;
    int tickPredictedOut = -1;
    int tickBikeFrozen = -1;
};

void Tick(SRun& run)
{
    CGame::OnBeginGameLoop();
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();
    const SGameCRC crc = CGame::CalcGameStateCRC(true);
    run.aCrcs.emplace_back(crc.cWorkersTriggered, crc.nTraceCRC);
}

SRun RunFireTruckGame()
{
    SRun run;
    CGameBracket game;
    CPlayer* pOne = g_aPlayers[0];
    CPlayer* pTwo = g_aPlayers[1];
    CFireTruckImpl* pTruck = dynamic_cast<CFireTruckImpl*>(pOne->CreateUnit(g_pdesignFireTruck, nullptr, STileIndex(STilePos(20, 22))));
    EXPECT_NE(pTruck, nullptr);
    if (!pTruck)
        return run;
    CUnit* pCar = pOne->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(20, 20)));
    CUnit* pBike = pTwo->CreateUnit(g_pdesignFlameBike, nullptr, STileIndex(STilePos(22, 20)));
    const int idCar = pCar->GetId(), idBike = pBike->GetId();
    pBike->Attack(idCar, true);
    CGame::OnEndGameLoop();

    // Without the Fire Station the truck marks no tile: the car catches fire and burns on.
    for (int i = 0; i < 3000 && pCar->GetBurnLevel() < 15.0f && CMapObj::LookUpMapObj(idCar); ++i)
    {
        Tick(run);
        if (run.tickCarBurning < 0 && pCar->HasBurnLevel())
            run.tickCarBurning = ITimeLine::s_ticksNow - 1;
    }
    CGame::OnBeginGameLoop();
    {
        CGivingSource source;
        source.AddTech(GAME_TECH(c_nTechFireStation), 1.0f);
        source.AddTech(GT_FIRETRUCK_CAPTURE, 1.0f);
        source.GiveTech(*pTruck, GAME_TECH(c_nTechFireStation), false, 1);
        source.GiveTech(*pTruck, GT_FIRETRUCK_CAPTURE, false, 1);
    }
    run.bTruckArmed = dynamic_cast<CBountyHunterLauncher*>(pTruck->GetWeapon()) != nullptr;
    run.nHoses = pTruck->GetFireFighter()->GetHoseCount();
    // Ordered to attack the bike, the truck nets it.
    pTruck->Attack(idBike, true);
    CGame::OnEndGameLoop();
    auto noteNet = [&]() {
        if (run.tickBikeFrozen < 0 && CMapObj::LookUpMapObj(idBike) && pBike->IsFrozen())
            run.tickBikeFrozen = ITimeLine::s_ticksNow - 1;
    };

    CFireFighterImpl* pFighter = pTruck->GetFireFighter();
    for (int i = 0; i < 3000 && run.tickCarDoused < 0; ++i)
    {
        Tick(run);
        noteNet();
        if (!CMapObj::LookUpMapObj(idCar))
            break;
        if (run.tickCarKnown < 0 && pFighter->IsKnownFire(pCar))
            run.tickCarKnown = ITimeLine::s_ticksNow - 1;
        if (pCar->IsDoused())
            run.tickCarDoused = ITimeLine::s_ticksNow - 1;
    }
    // Doused, the car burns out by 7 a pass: the bike's small ignitions are ignored.
    for (int i = 0; i < 4000 && CMapObj::LookUpMapObj(idCar) && run.tickBurnOut < 0; ++i)
    {
        const float fBefore = pCar->GetBurnLevel();
        Tick(run);
        noteNet();
        const int tick = ITimeLine::s_ticksNow - 1;
        // The first doused pass predicts the pass after which the level is gone.
        if (tick % 100 == 0 && pCar->IsDoused() && fBefore > 0.0f)
        {
            run.afDousedBurn.push_back(fBefore);
            if (run.tickPredictedOut < 0)
                run.tickPredictedOut = tick + 100 * int(std::ceil(pCar->GetBurnLevel() / g_balance.fFixedAttackee));
        }
        if (!pCar->HasBurnLevel() && run.tickPredictedOut >= 0)
            run.tickBurnOut = tick;
    }
    CGame::OnBeginGameLoop();
    return run;
}

TEST(FireTruckGameTest, TheTruckDousesTheBurningCarThenNetsTheBikeAndTwoRunsAgree)
{
    const SRun a = RunFireTruckGame();
    EXPECT_TRUE(a.bTruckArmed);
    EXPECT_EQ(a.nHoses, 2);
    EXPECT_GE(a.tickCarBurning, 0);
    EXPECT_GE(a.tickCarKnown, a.tickCarBurning);
    EXPECT_GE(a.tickCarDoused, a.tickCarKnown);
    ASSERT_GE(a.afDousedBurn.size(), 2u);
    for (size_t i = 1; i < a.afDousedBurn.size(); ++i)
        EXPECT_FLOAT_EQ(a.afDousedBurn[i - 1] - a.afDousedBurn[i], g_balance.fFixedAttackee) << i;
    EXPECT_GE(a.tickPredictedOut, 0);
    EXPECT_EQ(a.tickBurnOut, a.tickPredictedOut);
    EXPECT_GE(a.tickBikeFrozen, 0);

    const SRun b = RunFireTruckGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

} // namespace

namespace
{

// A Mechanic's healing part as the unit kinds will give it: range 3, 5 hit points a step.
class CMechanicHealer final : public CHealer
{
public:
    explicit CMechanicHealer(CMapObj* pOwner) : CHealer(pOwner) {}
    float GetHealRange() const override { return 3.0f; }
    float GetHealAmount() const override { return 5.0f; }
};

struct SHealRun
{
    std::vector<std::pair<int, int>> aCrcs;
    std::vector<int> aHealTicks;
    float fStart = 0.0f, fEnd = 0.0f, fMax = 0.0f;
    bool bServiceEnded = false;
};

SHealRun RunHealGame()
{
    SHealRun run;
    CGameBracket game;
    CPlayer* pOne = g_aPlayers[0];
    CUnit* pMechanic = pOne->CreateUnit(g_pdesignMechanic, nullptr, STileIndex(STilePos(20, 20)));
    CUnit* pCar = pOne->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(22, 20)));
    run.fMax = pCar->GetMaxHitPoints();
    SDamageRecord rec;
    rec.pTarget = pCar;
    rec.fDamage = run.fMax * 0.5f;
    pCar->TakeDamage(rec);
    run.fStart = pCar->GetHitPoints();
    {
        CMechanicHealer healer(pMechanic);
        healer.SetRange(4);
        healer.SetCentreTile(pMechanic->GetTile());
        CGame::OnEndGameLoop();
        const int cSteps = int(std::ceil((run.fMax - run.fStart) / 5.0f));
        float fLast = run.fStart;
        for (int i = 0; i < 200 + 50 * (cSteps + 2); ++i)
        {
            SRun crcs;
            Tick(crcs);
            run.aCrcs.push_back(crcs.aCrcs.back());
            if (pCar->GetHitPoints() > fLast)
            {
                run.aHealTicks.push_back(ITimeLine::s_ticksNow - 1);
                fLast = pCar->GetHitPoints();
            }
        }
        run.fEnd = pCar->GetHitPoints();
        run.bServiceEnded = healer.GetCurrentService() == nullptr && pCar->GetServicingCount() == 0;
        CGame::OnBeginGameLoop();
        healer.SetCentreTile(nullptr);
    }
    return run;
}

TEST(FireTruckGameTest, AHealerHealsADamagedUnitEvery50TicksUntilFullAndTwoRunsAgree)
{
    const SHealRun a = RunHealGame();
    EXPECT_LT(a.fStart, a.fMax);
    EXPECT_EQ(a.fEnd, a.fMax);
    ASSERT_GE(a.aHealTicks.size(), 2u);
    for (size_t i = 1; i < a.aHealTicks.size(); ++i)
        EXPECT_EQ(a.aHealTicks[i] - a.aHealTicks[i - 1], CHealer::c_ticksStep) << i;
    EXPECT_TRUE(a.bServiceEnded);
    const SHealRun b = RunHealGame();
    EXPECT_EQ(a.aCrcs, b.aCrcs);
}

} // namespace

namespace
{

// What a truck's net did to a standing Gatling Car of player 2.
struct SNetRun
{
    int nHoseLevel = -1;
    float fAuraLevel = -1.0f;
    float fRadius = 0.0f;
    float fCaptureBasisTime = 0.0f;
    int ticksFrozen = -1;
};

// A truck of player 1 with the Fire Station level and Capture, beside an Amplicon with its
// upgrade when asked, nets the car once; the truck is then disarmed and the freeze timed.
SNetRun RunNetGame(int nFireStation, bool bAmplicon)
{
    SNetRun run;
    CGameBracket game;
    CPlayer* pOne = g_aPlayers[0];
    auto* pTruck = dynamic_cast<CFireTruckImpl*>(pOne->CreateUnit(g_pdesignFireTruck, nullptr, STileIndex(STilePos(20, 22))));
    CUnit* pCar = g_aPlayers[1]->CreateUnit(g_pdesignGatCar, nullptr, STileIndex(STilePos(23, 22)));
    EXPECT_TRUE(pTruck && pCar);
    if (!pTruck || !pCar)
        return run;
    {
        CGivingSource source;
        source.SetLevelAndAttach(float(nFireStation), nullptr); // a source of that level
        source.AddTech(GAME_TECH(c_nTechFireStation), float(nFireStation));
        source.AddTech(GT_FIRETRUCK_CAPTURE, 1.0f);
        for (int i = 0; i < nFireStation; ++i)
            source.GiveTech(*pTruck, GAME_TECH(c_nTechFireStation), false, 1);
        source.GiveTech(*pTruck, GT_FIRETRUCK_CAPTURE, false, 1);
        if (bAmplicon)
        {
            CUnit* pAmplicon = pOne->CreateUnit(g_pdesignAmplicon, nullptr, STileIndex(STilePos(19, 22)));
            const GAME_TECH techAmplicon = GAME_TECH(MO_AMPLICON_UPGRADE + 57);
            source.AddTech(techAmplicon, 1.0f);
            source.GiveTech(*pAmplicon, techAmplicon, false, 1);
        }
    }
    // The car stands still: its weapon goes, so that it neither fights back nor flees.
    pCar->RemoveWeapon();
    run.fRadius = pCar->GetVulnerabilityRadius();
    run.fCaptureBasisTime = g_balance.fCaptureBasisTime;
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(100);
    run.nHoseLevel = pTruck->GetLevel_2();
    run.fAuraLevel = pTruck->GetAmpliconAuraLevel();
    CGame::OnBeginGameLoop();
    pTruck->Attack(pCar->GetId(), true);
    CGame::OnEndGameLoop();
    int tickFrozen = -1;
    for (int i = 0; i < 2000 && tickFrozen < 0; ++i)
    {
        GameTest::UpdateInLoop(1);
        if (pCar->IsFrozen())
            tickFrozen = ITimeLine::s_ticksNow;
    }
    CGame::OnBeginGameLoop();
    pTruck->RemoveWeapon();
    CGame::OnEndGameLoop();
    for (int i = 0; i < 20000 && tickFrozen >= 0 && pCar->IsFrozen(); ++i)
        GameTest::UpdateInLoop(1);
    if (tickFrozen >= 0 && !pCar->IsFrozen())
        run.ticksFrozen = ITimeLine::s_ticksNow - tickFrozen;
    CGame::OnBeginGameLoop();
    return run;
}

TEST(FireTruckGameTest, ANetFreezesByTheHoseLevelAndTheAmpliconsAura)
{
    for (const bool bAmplicon : {false, true})
        for (int nFireStation = 1; nFireStation <= 3; ++nFireStation)
        {
            const SNetRun run = RunNetGame(nFireStation, bAmplicon);
            ASSERT_EQ(run.nHoseLevel, nFireStation);
            if (bAmplicon)
            {
                ASSERT_GT(run.fAuraLevel, 0.0f);
            }
            else
            {
                ASSERT_EQ(run.fAuraLevel, 0.0f);
            }
            const int nNet = std::max(1, int(run.fAuraLevel) + run.nHoseLevel);
            const int ticks = (nNet + 1) * int(std::floor(run.fCaptureBasisTime / run.fRadius));
            EXPECT_EQ(run.ticksFrozen, ticks) << "Fire Station " << nFireStation << (bAmplicon ? " with" : " without")
                                              << " the aura";
        }
}

} // namespace

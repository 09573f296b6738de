// The flag's rules in a real capture-the-flag game: taking, capturing, returning, and the
// victory when a team has captured the flags the settings ask for.
#include "GameMode/GameModeTestSupport.h"
#include "StageCorpus.h"

#include "Game/GameMode/Flag.h"
#include "Game/StageData.h"
#include "Game/World/GameTile.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using GameModeTest::CModeGame;

namespace
{

class FlagGame : public ::testing::Test
{
protected:
    // P1 and P3 on team 0, P2 on team 1; a flag for P1 at (20, 20) and one for P2 at (40, 20).
    FlagGame() : m_game(SGameSettings::GT_CAPTURE_THE_FLAG, {0, 1, 0}, 2)
    {
        m_pHome = CFlagImpl::Create(CModeGame::Ti(20, 20), 0, m_game.Player(0));
        m_pEnemy = CFlagImpl::Create(CModeGame::Ti(40, 20), 0, m_game.Player(1));
    }
    CMisEntity* Carried(CUnit* pUnit) const { return pUnit->GetFlagEntity(); }

    CModeGame m_game;
    CFlagImpl* m_pHome = nullptr;
    CFlagImpl* m_pEnemy = nullptr;
};

TEST_F(FlagGame, AnEnemyOnTheTileTakesTheFlagAtTheFirstStep)
{
    CUnit* pRaider = m_game.Unit(0, 40, 20);
    ASSERT_TRUE(pRaider);
    m_game.Run(CFlagImpl::c_ticksFirstStep);
    EXPECT_EQ(Carried(pRaider), nullptr);
    m_game.Run(1);
    EXPECT_EQ(Carried(pRaider), m_pEnemy);
    EXPECT_FALSE(m_pEnemy->IsOnMap());
    EXPECT_FALSE(m_pEnemy->IsStepScheduled());
}

TEST_F(FlagGame, NoTakeByAFlyerOrACarrierAndTheFirstOfTwoEnemiesTakes)
{
    CUnit* pFlyer = m_game.Flyer(0, 40, 20);
    ASSERT_TRUE(pFlyer->IsAirborne());
    m_game.Run(30);
    EXPECT_EQ(Carried(pFlyer), nullptr);

    // Of two ground units with the flyer on the tile, the first in the tile's list takes the flag.
    CUnit* apUnits[2] = {m_game.Unit(0, 40, 20), m_game.Unit(0, 40, 20)};
    std::vector<CUnit*> aInListOrder;
    for (CMapObj* p = CModeGame::Ti(40, 20).GetGameTile()->GetObjs().GetFirst(); p; p = p->GetNext())
        if (p == apUnits[0] || p == apUnits[1])
            aInListOrder.push_back(p->CastToUnit());
    ASSERT_EQ(aInListOrder.size(), 2u);
    m_game.Run(CFlagImpl::c_ticksStepPeriod);
    EXPECT_EQ(Carried(aInListOrder[0]), m_pEnemy);
    EXPECT_EQ(Carried(aInListOrder[1]), nullptr);

    // P2's carrier of P1's flag comes onto P3's flag before a second P2 unit: it takes no second.
    CUnit* pCarrier = m_game.Unit(1, 20, 20);
    CUnit* pSecond = m_game.Unit(1, 20, 22);
    m_game.Run(CFlagImpl::c_ticksStepPeriod);
    ASSERT_EQ(Carried(pCarrier), m_pHome);
    CFlagImpl* pAllyFlag = CFlagImpl::Create(CModeGame::Ti(24, 24), 0, m_game.Player(2));
    CModeGame::Place(pCarrier, 24, 24);
    CModeGame::Place(pSecond, 24, 24);
    m_game.Run(CFlagImpl::c_ticksFirstStep + 1);
    EXPECT_EQ(Carried(pCarrier), m_pHome);
    EXPECT_EQ(Carried(pSecond), pAllyFlag);
}

TEST_F(FlagGame, TheOwnPlayerCapturesAtHomeAndTheCountEndsTheGame)
{
    CUnit* pRaider = m_game.Unit(0, 40, 20);
    m_game.Run(CFlagImpl::c_ticksFirstStep + 1);
    ASSERT_EQ(Carried(pRaider), m_pEnemy);
    CModeGame::Place(pRaider, 20, 20);
    m_game.Run(5);
    EXPECT_EQ(Carried(pRaider), nullptr);
    EXPECT_TRUE(m_pEnemy->IsAtHome());
    EXPECT_EQ(m_game.Player(0)->GetFlagsCaptured(), 1);
    EXPECT_TRUE(m_game.Sink().Saw("captured P1"));
    EXPECT_FALSE(CGame::IsGameOver());

    // The second capture reaches the count: the game is over for team 0's win.
    m_game.Run(CFlagImpl::c_ticksFirstStep);
    CModeGame::Place(pRaider, 40, 20);
    m_game.Run(5);
    ASSERT_EQ(Carried(pRaider), m_pEnemy);
    CModeGame::Place(pRaider, 20, 20);
    m_game.Run(5);
    EXPECT_EQ(m_game.Player(0)->GetFlagsCaptured(), 2);
    EXPECT_TRUE(CGame::IsGameOver());
    EXPECT_TRUE(m_game.Sink().Saw("over 1"));
}

TEST_F(FlagGame, AnAllyNeverCapturesButReturnsAndAnAwayFlagStopsTheCapture)
{
    // The ally P3 brings P2's flag to P1's flag: no capture.
    CUnit* pAlly = m_game.Unit(2, 40, 20);
    m_game.Run(CFlagImpl::c_ticksFirstStep + 1);
    ASSERT_EQ(Carried(pAlly), m_pEnemy);
    CModeGame::Place(pAlly, 20, 20);
    m_game.Run(10);
    EXPECT_EQ(Carried(pAlly), m_pEnemy);
    EXPECT_EQ(m_game.Player(2)->GetFlagsCaptured(), 0);

    // P2 takes P1's flag; its carrier dies off home, so the flag lies where it fell.
    CModeGame::Place(pAlly, 10, 10);
    CUnit* pThief = m_game.Unit(1, 20, 21);
    CModeGame::Place(pThief, 20, 20);
    m_game.Run(5);
    ASSERT_EQ(Carried(pThief), m_pHome);
    CModeGame::Place(pThief, 30, 30);
    pThief->Destroy();
    EXPECT_TRUE(m_pHome->IsOnMap());
    EXPECT_FALSE(m_pHome->IsAtHome());

    // P1's carrier of P2's flag at its own flag's home finds no flag there: nothing counts.
    CUnit* pRaider = m_game.Unit(0, 20, 22);
    pAlly->SetCarriedFlag(nullptr);
    pRaider->SetCarriedFlag(m_pEnemy);
    CModeGame::Place(pRaider, 20, 20);
    m_game.Run(10);
    EXPECT_EQ(m_game.Player(0)->GetFlagsCaptured(), 0);

    // The ally returns P1's flag from where it fell.
    CModeGame::Place(pAlly, 30, 30);
    m_game.Run(CFlagImpl::c_ticksFirstStep);
    EXPECT_TRUE(m_pHome->IsAtHome());
}

// Stage data carries no flags: each capture-the-flag game makes its own at its start. A stage
// saved while a unit carries a flag loads that unit back without it and leaves the game's flags
// as they were.
TEST_F(FlagGame, AStageSavedWhileAFlagIsCarriedLoadsTheCarrierWithoutIt)
{
    for (int i = 0; i < 3; ++i)
        m_game.Player(i)->SetMissionSlot(i + 1);
    CUnit* pRaider = m_game.Unit(0, 40, 20);
    m_game.Run(CFlagImpl::c_ticksFirstStep + 1);
    ASSERT_EQ(Carried(pRaider), m_pEnemy);
    const int cUnits = m_game.Player(0)->GetUnits().Count();

    Base::CDualOutBuffer out;
    ASSERT_TRUE(CSerializer::TheSerializer().Save(out));
    GameTest::WriteCorpusFile(out, "capture_the_flag_carrier");
    Base::CDualInBuffer in(out);
    ASSERT_TRUE(CSerializer::TheSerializer().Load(in));

    ASSERT_EQ(m_game.Player(0)->GetUnits().Count(), cUnits + 1);
    CUnit* pLoaded = m_game.Player(0)->GetUnits()[cUnits];
    EXPECT_NE(pLoaded, pRaider);
    EXPECT_EQ(Carried(pLoaded), nullptr);
    EXPECT_EQ(Carried(pRaider), m_pEnemy);
    EXPECT_TRUE(m_pHome->IsAtHome());
    int cFlags = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            cFlags += CModeGame::Ti(x, y).GetGameTile()->FindMapObjInList(MO_FLAG, false) ? 1 : 0;
    EXPECT_EQ(cFlags, 1) << "the home flag alone lies on the map";
    m_game.Run(CFlagImpl::c_ticksFirstStep + 1);
    EXPECT_EQ(Carried(pRaider), m_pEnemy);
}

} // namespace

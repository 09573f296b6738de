// The computer player's attacks in a real game: each ends for a reason it names and counts (its
// force spent, its base in danger, no enemy building left), and calls its units home.
#include "ComputerRealGameSupport.h"
#include "Game/Combat/Attackee.h"
#include "Game/Game.h"
#include "Game/Structures/Building.h"
#include "Game/Units/Unit.h"
#include "outside/AI/ComputerSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ComputerArmyTest = AiTest::CComputerRealGameTest;

template <class T> void Damage(T& target, float fDamage, Game::CMapObj* pSource)
{
    Game::CGame::OnBeginGameLoop();
    Game::SDamageRecord rec;
    rec.pTarget = &target;
    rec.pSource = pSource;
    rec.fDamage = fDamage;
    target.TakeDamage(rec);
    Game::CGame::OnEndGameLoop();
}

TEST_F(ComputerArmyTest, AnAttackEndsForTheReasonItNamesAndCallsItsUnitsHome)
{
    struct SCase
    {
        const char* pszWhat;
        Ai::EAttackEnd end;
    };
    for (const SCase& c : {SCase{"two of three attackers killed", Ai::AE_FORCE_SPENT},
                           SCase{"two enemies hurt the base with no one at home", Ai::AE_BASE_IN_DANGER},
                           SCase{"every enemy building destroyed", Ai::AE_TARGETS_GONE}})
    {
        StartGame();
        const std::vector<Game::CUnit*> aArmy = GiveArmy(3);
        ASSERT_EQ(aArmy.size(), 3u);
        m_cpu.SetBaseAttacksThreshold(3.0f);
        Turns(2);
        ASSERT_EQ(m_cpu.GetStats().cAttacksLaunched, 1) << c.pszWhat;
        Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
        ASSERT_TRUE(pMe);
        if (c.end == Ai::AE_FORCE_SPENT)
        {
            Damage(*aArmy[0], 2.0f * aArmy[0]->GetMaxHitPoints(), nullptr);
            Damage(*aArmy[1], 2.0f * aArmy[1]->GetMaxHitPoints(), nullptr);
        }
        else if (c.end == Ai::AE_BASE_IN_DANGER)
        {
            // A defender for each would leave too few attackers to go on.
            Game::CGame::OnBeginGameLoop();
            const Game::STileIndex ti = m_pTwo->GetBuildings()[0]->GetTileIndex();
            Game::CUnit* pRaider = pMe->CreateUnit(Game::g_pdesignGatCar, nullptr, ti);
            Game::CUnit* pOther = pMe->CreateUnit(Game::g_pdesignGatCar, nullptr, ti);
            Game::CGame::OnEndGameLoop();
            ASSERT_TRUE(pRaider && pOther);
            Damage(*m_pTwo->GetBuildings()[0], 1.0f, pRaider);
        }
        else
        {
            Game::CGame::OnBeginGameLoop();
            while (pMe->GetBuildings().Count() > 0)
                pMe->GetBuildings()[0]->Destroy();
            Game::CGame::OnEndGameLoop();
        }
        Turns(2);
        const Ai::SComputerPlayerStats& stats = m_cpu.GetStats();
        EXPECT_EQ(stats.acAttackEnds[c.end], 1) << c.pszWhat;
        int cEnds = 0;
        for (int n : stats.acAttackEnds)
            cEnds += n;
        EXPECT_EQ(cEnds, 1) << c.pszWhat;
    }
}

// A raider hurts the base while a large attack is out: the attackers nearest home go back
// against it, one for each enemy seen, and the attack goes on with the rest.
TEST_F(ComputerArmyTest, ALargeAttackSendsDefendersHomeAndGoesOn)
{
    const std::vector<Game::CUnit*> aArmy = GiveArmy(8);
    ASSERT_EQ(aArmy.size(), 8u);
    m_cpu.SetBaseAttacksThreshold(8.0f);
    Turns(2);
    ASSERT_EQ(m_cpu.GetStats().cAttacksLaunched, 1);
    Game::CPlayer* pMe = Game::CPlayer::LookUpPlayer(1);
    ASSERT_TRUE(pMe);
    Game::CGame::OnBeginGameLoop();
    const Game::STileIndex ti = m_pTwo->GetBuildings()[0]->GetTileIndex();
    Game::CUnit* pRaider = pMe->CreateUnit(Game::g_pdesignGatCar, nullptr, ti);
    Game::CGame::OnEndGameLoop();
    ASSERT_TRUE(pRaider);
    Damage(*m_pTwo->GetBuildings()[0], 1.0f, pRaider);
    Turns(2);
    const Ai::SComputerPlayerStats& stats = m_cpu.GetStats();
    EXPECT_EQ(stats.cDefendersSent, 1);
    EXPECT_EQ(stats.acAttackEnds[Ai::AE_BASE_IN_DANGER], 0);
}

// An army that cannot grow (no production here) and stays below the size an attack waits for
// sets out as it is once it has not grown for long, but only while it is more than a spent force.
TEST_F(ComputerArmyTest, AnArmyThatHasNotGrownForLongSetsOutWithWhatItHas)
{
    struct SCase
    {
        int cArmy;
        int cAttacksAtTheEnd;
    };
    for (const SCase& c : {SCase{4, 1}, SCase{3, 0}})
    {
        StartGame();
        m_cpu.SetProductionRate(0.0f);
        // Attacks wait for 12 units; fewer than 3 are a spent force.
        m_cpu.SetBaseAttacksThreshold(12.0f);
        ASSERT_EQ(GiveArmy(c.cArmy).size(), size_t(c.cArmy));
        while (m_tick < 14000)
            Tick();
        EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, 0) << c.cArmy << " units, before";
        while (m_tick < 16000)
            Tick();
        EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, c.cAttacksAtTheEnd) << c.cArmy << " units";
    }
}

// Fire Trucks cannot harm a building: they go along with an attack while they are the fewer of
// its wave, and stay home when the wave would be mostly of them.
TEST_F(ComputerArmyTest, FireTrucksMakeUpNoMoreThanHalfOfAnAttacksWave)
{
    struct SCase
    {
        int cGatlingCars, cFireTrucks, cAttacks;
    };
    for (const SCase& c : {SCase{3, 1, 1}, SCase{2, 2, 1}, SCase{1, 3, 0}})
    {
        StartGame();
        m_cpu.SetProductionRate(0.0f);
        m_cpu.SetBaseAttacksThreshold(3.0f);
        ASSERT_EQ(GiveArmy(c.cGatlingCars).size(), size_t(c.cGatlingCars));
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGame::OnBeginGameLoop();
        for (int i = 0; i < c.cFireTrucks; ++i)
            ASSERT_TRUE(m_pTwo->CreateUnit(Game::g_pdesignFireTruck, nullptr,
                                           Game::STileIndex(Game::STilePos(tposStart.x - 4 + i, tposStart.y + 6))));
        Game::CGame::OnEndGameLoop();
        Turns(2);
        EXPECT_EQ(m_cpu.GetStats().cAttacksLaunched, c.cAttacks) << c.cFireTrucks << " Fire Trucks";
    }
}

// The attackers still in the army are kept by walking the two id lists side by side: what stays is
// the ids in both, in order, wherever the lists begin and end apart.
TEST(ComputerArmyIds, AttackersKeptAreThoseStillInTheArmy)
{
    struct SCase
    {
        std::vector<int> aAttackers, aArmy, aKept;
    };
    const SCase aCases[] = {
        {{}, {1, 2, 3}, {}},
        {{4, 9}, {}, {}},
        {{2, 5, 9}, {1, 2, 3, 5, 8, 9}, {2, 5, 9}},
        {{1, 4, 7, 12}, {2, 4, 6, 7}, {4, 7}},
        {{3, 8}, {1, 2}, {}},
        {{1, 2}, {5, 8}, {}},
        {{6}, {6}, {6}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<int> aIds = c.aAttackers;
        Ai::KeepSortedIn(aIds, c.aArmy);
        EXPECT_EQ(aIds, c.aKept) << aIds.size() << " kept of " << c.aAttackers.size();
    }
}

// The reach answers kept for a walk of units: an answer is found by its airborne flag and region,
// also once more regions are known than sit in place, and a key never added has none.
TEST(ComputerArmyReach, AnswersAreFoundByAirborneAndRegionBeyondThoseKeptInPlace)
{
    Ai::CReachKnown known;
    for (int iRegion = 0; iRegion < 20; ++iRegion)
    {
        known.Add({false, iRegion}, iRegion % 3 == 0);
        known.Add({true, iRegion}, iRegion % 3 != 0);
    }
    for (int iRegion = 0; iRegion < 20; ++iRegion)
        for (bool bAirborne : {false, true})
        {
            const bool* pKnown = known.Find({bAirborne, iRegion});
            ASSERT_NE(pKnown, nullptr) << iRegion << (bAirborne ? " airborne" : " on the ground");
            EXPECT_EQ(*pKnown, bAirborne != (iRegion % 3 == 0)) << iRegion;
        }
    EXPECT_EQ(known.Find({false, 20}), nullptr);
    EXPECT_EQ(known.Find({true, -1}), nullptr);
    EXPECT_EQ(Ai::CReachKnown().Find({false, 0}), nullptr);
}

} // namespace

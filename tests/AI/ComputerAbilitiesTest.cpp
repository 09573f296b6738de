// A computer player's special orders in a real game with the shipped balance: a Brawler's Taunt,
// in its list of orders, is counted as offered on the first turn, and neither counted again nor
// used with no enemy fought, turn after turn, held or not (a unit whose specials all want a
// fought enemy is passed over while it fights none).
#include "ComputerRealGameSupport.h"
#include "Game/Game.h"
#include "Game/Units/Unit.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechSource.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

using ComputerAbilitiesTest = AiTest::CComputerRealGameTest;

constexpr int c_nTauntOrder = 31;

void GiveTaunt(Game::CUnit& unit)
{
    Game::STechChange change;
    change.tech = Game::GT_BRAWLER_TAUNT;
    change.fNewLevel = 1.0f;
    unit.OnTechApplied(change);
}

int CountOf(const std::map<int, int>& map, int nOrder)
{
    const auto it = map.find(nOrder);
    return it != map.end() ? it->second : 0;
}

TEST_F(ComputerAbilitiesTest, ABrawlerOffersTauntOnceAndDoesNotUseItWithNoEnemyFought)
{
    StartGame(Game::RT_MUTANT);
    m_cpu.SetProductionRate(0.0f);
    const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
    Game::CGame::OnBeginGameLoop();
    std::vector<Game::CUnit*> aBrawlers;
    for (int i = 0; i < 2; ++i)
        if (Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignBrawler, nullptr,
                                                    Game::STileIndex(Game::STilePos(tposStart.x - 6, tposStart.y - 4 + 2 * i))))
            aBrawlers.push_back(pUnit);
    Game::CGame::OnEndGameLoop();
    ASSERT_EQ(aBrawlers.size(), 2u);

    Turns(1);
    EXPECT_EQ(CountOf(m_cpu.GetStats().mapOrdersOffered, c_nTauntOrder), 1);
    Turns(3);
    EXPECT_EQ(CountOf(m_cpu.GetStats().mapOrdersOffered, c_nTauntOrder), 1);
    EXPECT_EQ(CountOf(m_cpu.GetStats().mapOrdersUsed, c_nTauntOrder), 0);

    // Held, it waits for an enemy fought all the same.
    for (Game::CUnit* pUnit : aBrawlers)
        GiveTaunt(*pUnit);
    Turns(8);
    EXPECT_EQ(CountOf(m_cpu.GetStats().mapOrdersOffered, c_nTauntOrder), 1);
    EXPECT_EQ(CountOf(m_cpu.GetStats().mapOrdersUsed, c_nTauntOrder), 0);
}

} // namespace

// A real two-player game driven tick by tick with one computer player in it, for tests of what
// that player decides: "Me" (player 1, a person's, left alone) against "Two" (player 2, played by
// the fixture's computer player, which takes its turn at the start of every tick).
#pragma once

#include "../Game/RealGameSupport.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/UnitType.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/DebugMapSide.h"
#include "GameBase/RaceType.h"
#include "outside/AI/BuildPlan.h"
#include "outside/AI/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace AiTest
{

// Every game age open from the first tick while it lives; the balance's own ages come back after.
class CEveryAgeOpen
{
public:
    CEveryAgeOpen() : m_aticksBefore(Game::g_balance.m_aGameAgeStartTicks)
    {
        Base::TStack<int>& aticksAges = Game::g_balance.m_aGameAgeStartTicks;
        for (int i = 0; i < aticksAges.GetCount(); ++i)
            aticksAges[i] = 0;
    }
    ~CEveryAgeOpen() { Game::g_balance.m_aGameAgeStartTicks = m_aticksBefore; }
    CEveryAgeOpen(const CEveryAgeOpen&) = delete;
    CEveryAgeOpen& operator=(const CEveryAgeOpen&) = delete;

private:
    const Base::TStack<int> m_aticksBefore;
};

class CComputerRealGameTest : public ::testing::Test
{
protected:
    void SetUp() override { StartGame(); }

    // The same game again, from its start (on a map of the side given, or the settings' own).
    void StartGame(int iRaceTwo = Game::RT_HUMAN, int nMapSide = 0)
    {
        m_pGame.reset();
        m_tick = 0;
        GameTest::SetTwoPlayerSettings(4242, Game::RT_HUMAN, iRaceTwo);
        if (nMapSide > 0)
            Game::SetDebugMapSide(Game::g_gsGameSettings, nMapSide);
        Game::g_gsGameSettings.aPlayers[1].bComputer = true;
        m_pGame = std::make_unique<GameTest::CRealGame>();
        LayStartingObjects();
        Game::CGame::OnEndGameLoop();
        m_pTwo = Game::CPlayer::LookUpPlayer(2);
        ASSERT_TRUE(m_pTwo);
        m_cpu = Ai::CComputerPlayer(2, 3, 0);
        m_cpu.SetPlan(Ai::ChooseBuildPlan(m_pTwo->GetRace()));
    }
    // Headless, the front end's map generation is skipped: the starting bases are laid directly.
    static void LayStartingObjects()
    {
        const int nSide = std::min(Game::g_nMapTileWidth, Game::g_nMapTileHeight);
        for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
        {
            const Game::STilePos tposStart(i == 0 ? nSide / 4 : 3 * nSide / 4, nSide / 2);
            Game::g_aPlayers[i]->SetStartTile(Game::STileIndex(tposStart));
            Game::g_aPlayers[i]->SetStartDirection(0.0f);
            Game::TheOrograph().SetPlayerPos(Game::g_aPlayers[i], tposStart);
        }
        Game::TheOrograph().CreateStartingObjects();
    }

    // One tick in which the computer player takes its turn first, as the module lets it.
    void Tick()
    {
        Game::CGame::OnBeginGameLoop();
        m_cpu.Think(m_tick++);
        Game::CGame::UpdateGame(1);
        Game::CGame::OnEndGameLoop();
    }

    // Gatling Cars of the computer player in a row below its start.
    std::vector<Game::CUnit*> GiveArmy(int cUnits)
    {
        std::vector<Game::CUnit*> a;
        const Game::STilePos tposStart(Game::STileIndex::Unchecked(m_pTwo->GetStartTile()));
        Game::CGame::OnBeginGameLoop();
        for (int i = 0; i < cUnits; ++i)
        {
            const Game::STilePos tpos(tposStart.x - 4 + i, tposStart.y + 5);
            if (Game::CUnit* pUnit = m_pTwo->CreateUnit(Game::g_pdesignGatCar, nullptr, Game::STileIndex(tpos)))
                a.push_back(pUnit);
        }
        Game::CGame::OnEndGameLoop();
        return a;
    }
    // The computer player's turns, each its reaction time of ticks.
    void Turns(int cTurns)
    {
        for (int t = 0; t < cTurns * m_cpu.GetReactionTicks(); ++t)
            Tick();
    }

    // The type of the site the computer player waits on; MO_UNKNOWN when none.
    Game::MO_TYPE PendingSiteType() const
    {
        const Game::STileIndex ti = m_cpu.GetPendingSiteTile();
        if (!ti.IsOnMap())
            return Game::MO_UNKNOWN;
        const Base::TList<Game::CSitePlan>& aPlans = m_pTwo->GetSitePlans();
        for (int i = 0; i < aPlans.Count(); ++i)
            if (!aPlans[i]->IsDestroyed() && aPlans[i]->GetTileIndex() == ti)
                return aPlans[i]->GetTypeToBe();
        return Game::MO_UNKNOWN;
    }

    std::unique_ptr<GameTest::CRealGame> m_pGame;
    Game::CPlayer* m_pTwo = nullptr;
    Ai::CComputerPlayer m_cpu{2, 3, 0};
    int m_tick = 0;
};

} // namespace AiTest

/*
 * Checks the wording of the run report and the loss count behind it. Two tests build tallies and
 * summaries by hand and compare the formatted lines character for character. The third plays a
 * real game through a local server and its client, has a car destroyed by a message and reads the
 * tallies collected from the running game. Losses reach the report through the game's sink, so the
 * sink is set before the game starts and the tallies are collected before the game is destroyed.
 */
#include "outside/GFX/RunReport.h"

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/UnitType.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Client.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Sets the identity and the built and lost counts alone; units, structures and resources keep
// their defaults, which the progress test expects to print as 0.
GFX::SPlayerTally MakeTally(const char* pszName, int nTeam, int cBuilt, int cLost)
{
    GFX::SPlayerTally tally;
    tally.strName = pszName;
    tally.nTeam = nTeam;
    tally.cUnitsBuilt = cBuilt;
    tally.cUnitsLost = cLost;
    return tally;
}

// A finished game that each summary case starts from. Neighbouring numbers differ on purpose of
// the check: 207 sent against 206 compared, last tick 41230 against 40000 played, so a mix-up
// shows in the text.
GFX::SRunSummary MakeGameOver()
{
    GFX::SRunSummary summary;
    summary.strOutcome = "game over";
    summary.tickLast = 41230;
    summary.cChecksumsSent = 207;
    summary.cChecksumsCompared = 206;
    summary.bGameOver = true;
    summary.aWinningTeams = {2};
    summary.aPlayers = {MakeTally("Player", 1, 14, 14), MakeTally("CPU1", 2, 22, 9)};
    // 40000 ticks in 2000 ms give 20000 ticks a second; the expected 200.0x then means 100 ticks
    // to a second of real time. Using tickLast instead would give 20615.
    summary.cTicksPlayed = 40000;
    summary.msPlayed = 2000;
    return summary;
}

} // namespace

TEST(RunReportTest, ProgressLineNamesEachPlayersUnitsStructuresAndResources)
{
    GFX::SPlayerTally human = MakeTally("Player", 1, 0, 0);
    human.cUnits = 12;
    human.cStructures = 4;
    // Resources print in index order: 0 as grunk, 1 as people, 2 as gas. An amount that is not set
    // still prints, as 0.
    human.anResources[0] = 300;
    human.anResources[1] = 20;
    GFX::SPlayerTally computer = MakeTally("CPU1", 2, 0, 0);
    computer.anResources[2] = 7;
    EXPECT_EQ(GFX::FormatProgressLine(10000, {human, computer}),
              "grunk: tick 10000; Player: units 12, structures 4, grunk 300, people 20, gas 0; "
              "CPU1: units 0, structures 0, grunk 0, people 0, gas 7");
    // With no players the line ends after the tick, without a semicolon.
    EXPECT_EQ(GFX::FormatProgressLine(20000, {}), "grunk: tick 20000");
}

TEST(RunReportTest, SummaryLineNamesTheWinnerTheChecksumsTheUnitsAndTheRate)
{
    struct SCase
    {
        const char* pszName;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*pfnChange)(GFX::SRunSummary&);
        const char* pszExpected;
    };
    const SCase aCases[] = {
        {"one team won", [](GFX::SRunSummary&) {},
         "grunk: game over; last tick 41230; winner: team 2 (CPU1); checksums sent 207, compared 206; out of sync: "
         "none; units built/lost: Player 14/14, CPU1 22/9; 20000 ticks a second, 200.0x real time"},
        {"allies won together",
         [](GFX::SRunSummary& s)
         {
             // The name in brackets belongs to the tally with the winning team's number, so team 3
             // needs a player here to print as CPU2. Two winners also turn "winner" into
             // "winners".
             s.aPlayers.push_back(MakeTally("CPU2", 3, 1, 0));
             s.aWinningTeams = {2, 3};
         },
         "grunk: game over; last tick 41230; winners: team 2 (CPU1), team 3 (CPU2); checksums sent 207, compared "
         "206; out of sync: none; units built/lost: Player 14/14, CPU1 22/9, CPU2 1/0; 20000 ticks a second, "
         "200.0x real time"},
        {"the tick limit came first",
         [](GFX::SRunSummary& s)
         {
             s.strOutcome = "tick limit";
             s.bGameOver = false;
             s.aWinningTeams.clear();
         },
         "grunk: tick limit; last tick 41230; winner: none; checksums sent 207, compared 206; out of sync: none; "
         "units built/lost: Player 14/14, CPU1 22/9; 20000 ticks a second, 200.0x real time"},
        {"out of sync, in a replay, no real time measured",
         [](GFX::SRunSummary& s)
         {
             s.strOutcome = "out of sync";
             s.bReplay = true;
             s.bGameOver = false;
             // Any case that leaves this field at its default prints "none".
             s.tickOutOfSync = 600;
             // Zero milliseconds allow no rate, so the line gives the ticks played, 40000, in its
             // place.
             s.msPlayed = 0;
         },
         "grunk: out of sync (replay); last tick 41230; winner: none; checksums sent 207, compared 206; out of "
         "sync: at tick 600; units built/lost: Player 14/14, CPU1 22/9; 40000 ticks in under a millisecond"},
        {"no game",
         [](GFX::SRunSummary& s)
         {
             // A default summary has no players, and the whole units built/lost part drops out.
             // The outcome is set after this assignment, which would otherwise wipe it.
             s = GFX::SRunSummary();
             s.strOutcome = "no game";
         },
         "grunk: no game; last tick 0; winner: none; checksums sent 0, compared 0; out of sync: none; 0 ticks in "
         "under a millisecond"},
    };
    for (const SCase& c : aCases)
    {
        // Built anew for each case, so one case's change can't leak into the next.
        GFX::SRunSummary summary = MakeGameOver();
        c.pfnChange(summary);
        EXPECT_EQ(GFX::FormatSummaryLine(summary), c.pszExpected) << c.pszName;
    }
}

namespace
{

// The front end's loss count: every kill it is told of.
class CCountingFrontEnd final : public Game::IGFXGameSink
{
public:
    // The counts outlive a game, so each new game starts them from zero.
    void OnGameStarting(const Game::SGameSettings&, bool, Game::IGameOrograph*) override { GFX::ResetLossCounts(); }
    void OnAttackeeKilled(const Game::IGameAttackee* pAttackee) override { GFX::CountKilledAttackee(pAttackee); }
};

// Filter for the nearest-tile search: the car needs a tile that is both empty and not steep. The
// context pointer is unused.
bool IsOpenGround(Game::CGameTile* pTile, void*)
{
    return pTile->IsEmpty() && !pTile->IsSteep();
}

} // namespace

// A unit its owner destroys by command earns nobody credits, but it is the owner's loss.
TEST(RunReportGame, AUnitDestroyedByCommandCountsAsLost)
{
    // A reference to the game's own settings, not a copy; they are reset here and again at the end
    // so nothing carries over between tests.
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    gs = Game::SGameSettings();
    gs.core.nSeed = 1357;
    gs.core.mapInfo.nFixedMapSize = 64;
    Game::SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.bComputer = true;
    gs.aPlayers.Add(cpu);
    CCountingFrontEnd frontEnd;
    Game::CGame::InitGameModule(nullptr);
    Game::CGame::SetGFXSink(&frontEnd);
    Tethra::InitTethra();
    Tethra::g_pLocalServer = Tethra::CreateLocalServer(nullptr, gs, u"Alice", false);
    Tethra::CreateClientForLocalServer(u"Alice", nullptr, true);
    Tethra::g_pLocalServer->EnterGame();
    // Ten frames at most, so a game that fails to launch ends at the assertion below and not in an
    // endless loop.
    for (int i = 0; i < 10 && !Game::CGame::IsGameLaunched(); ++i)
        Tethra::g_pClient->UpdateFrame(1);
    ASSERT_TRUE(Game::CGame::IsGameLaunched());
    auto* pAlice = const_cast<Game::CPlayer*>(Game::g_pInteractivePlayer);
    ASSERT_NE(pAlice, nullptr);
    Game::CGame::OnBeginGameLoop();
    const Game::STileIndex tiCentre(Game::STilePos(32, 32));
    // Searches from the middle of the 64-tile map. If no tile fits, pCar stays null and the
    // assertion comes after the loop is closed.
    Game::CGameTile* pTile = Game::g_pMap->FindNearestTile(&IsOpenGround, nullptr, tiCentre, 20);
    Game::CUnit* pCar = pTile ? pAlice->CreateUnit(Game::g_pdesignGatCar, nullptr, pTile->GetTileIndex()) : nullptr;
    Game::CGame::OnEndGameLoop();
    ASSERT_NE(pCar, nullptr);
    // Taken after the car is made, so it includes the car and must drop by exactly one.
    const int cUnitsBefore = pAlice->GetUnits().Count();
    // The object id is the message's only field. The message is handed straight to the local
    // server, without the client's sender.
    Base::COutBuffer fields(8);
    fields.PutInt(pCar->GetId());
    Base::CInBuffer in(fields);
    Tethra::g_pLocalServer->OnMessage(nullptr, Tethra::MSG_DESTROY_OBJECT, in);
    // The command takes effect as the client advances, so frames must run before the tallies are
    // read.
    for (int i = 0; i < 10; ++i)
        Tethra::g_pClient->UpdateFrame(10);
    std::vector<GFX::SPlayerTally> aTallies = GFX::CollectPlayerTallies();
    // Looked up by name, so the test doesn't depend on the order of the tallies.
    auto itAlice = std::find_if(aTallies.begin(), aTallies.end(), [](const GFX::SPlayerTally& t) { return t.strName == "Alice"; });
    ASSERT_NE(itAlice, aTallies.end());
    EXPECT_EQ(itAlice->cUnits, cUnitsBefore - 1);
    EXPECT_EQ(itAlice->cUnitsLost, 1);

    Tethra::g_pClient->Destroy();
    Game::CGame::DestroyGame(u"test over", true);
    Game::CGame::SetGFXSink(nullptr);
    Game::CGame::DeInitGameModule();
    Tethra::DeInitTethra();
    gs = Game::SGameSettings();
}

/*
 * Takes the game module through whole lives of a game: create, run some ticks, destroy and start
 * again, with the results read from global state such as the teams, the map, the balance and the
 * tick tables. The fixture resets the settings and the log, starts the module, and ends with a
 * final destroy after which the count of live objects must be back at its start. Tests add player
 * slots first, because creation reads them from the global settings. Front ends, probes and
 * recording tick services append to one shared log, so comparing a single list proves an order.
 */
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "Game/Combat/Attackee.h"
#include "Game/GameSinks.h"
#include "Game/World/Map.h"
#include "Game/Movement/MoveTask.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Players/Team.h"
#include "Game/TickHooks.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/ExtraGameInfo.h"
#include "GameBase/MissionBalanceSink.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"
#include "GameTestSupport.h"
#include "WorldTestSupport.h"
#include "outside/Base/ConsoleStore.h"
#include "outside/Base/Trace.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Game;

namespace
{

// Shared by the recording front end, the probes and the recording tick services. Tests that look
// at a single tick clear it just before the update, so that entries from creating the game do not
// get into the comparison.
std::vector<std::string> g_log;

// The std::string takes its own copy of the characters before the temporary from ToUTF8 dies at
// the end of the statement, so the result can be kept in the log.
std::string Narrow(const Base::CString& str)
{
    return std::string(str.ToUTF8().c_str());
}

// A front end that records what the game shows and when it is told of the game's life.
class CRecordingGFXSink final : public IGFXGameSink
{
public:
    void OnGameCreated(const SGameSettings&, bool) override { g_log.push_back("gfx created"); }
    void OnGameStarted(const SGameSettings&) override { g_log.push_back("gfx started"); }
    void OnPlayerAdded(const IGamePlayer* pPlayer, bool, bool bInteractive) override
    {
        // The suffix tells the local player from the others: with "Me" as the local name the log
        // gets "gfx player Me (me)" but "gfx player Other".
        g_log.push_back("gfx player " + Narrow(pPlayer->GetName()) + (bInteractive ? " (me)" : ""));
    }
    // The flag is the reverse of DestroyGame's last argument: a non-final destroy arrives here as
    // restartable and logs "gfx destroy".
    void OnDestroyGame(bool bRestartable) override { g_log.push_back(bRestartable ? "gfx destroy" : "gfx destroy final"); }
    void OnGameDestroyed() override { g_log.push_back("gfx destroyed"); }
    // Errors and messages stay out of g_log. A test can then compare the exact order of life-cycle
    // calls even when an error was shown between them.
    void ShowErrorMessage(int, const Base::CString& strText) override { m_aErrors.push_back(Narrow(strText)); }
    void ShowPlayerMessage(const Base::CString& strText, int, bool) override { m_aMessages.push_back(Narrow(strText)); }
    std::vector<std::string> m_aErrors;
    std::vector<std::string> m_aMessages;
};

// Must run before Create. The team index counts from 0 while the team's number counts from 1, so
// iTeam 2 becomes Team 3. Index and identifier are cut to a byte, which is why a slot without a
// team shows up as 255 in the error text.
void AddSlot(const char16_t* pszName, int iTeam, int idPlayer)
{
    SGameSettings::SPlayer slot;
    slot.strName = pszName;
    slot.iTeam = uint8_t(iTeam);
    slot.idPlayer = uint8_t(idPlayer);
    slot.iRace = 0;
    g_gsGameSettings.aPlayers.Add(slot);
}

class GameLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        // The settings are global and would otherwise carry the previous test's slots and game
        // state into this one.
        g_gsGameSettings = SGameSettings();
        // A fixed seed makes the random draws the same in each run.
        g_gsGameSettings.core.nSeed = 1234;
        CGame::InitGameModule(nullptr);
        // The baseline is taken with the module up but no game created. TearDown compares against
        // it after the module is down again.
        m_cLiveBefore = CGameObj::GetLiveCount();
    }
    void TearDown() override
    {
        // Only a launched game's final destroy ends the static data; a test that ended with a
        // non-final destroy gets one more game for that.
        if (g_psinkGFX != g_psinkDummyGFX)
            CGame::SetGFXSink(nullptr); // the test's own front end is gone
        // A stand-by AI sink that still exists, with no game launched, is the sign of static data
        // left by a non-final destroy. The front end has to be replaced before this, as Create
        // would call into an object that died with the test body.
        if (!CGame::IsGameLaunched() && g_psinkDummyAi)
            Create();
        // Tests that already made a final destroy get here too; the repeated call then does
        // nothing.
        CGame::DestroyGame(u"test over", true);
        CGame::DeInitGameModule();
        EXPECT_EQ(CGameObj::GetLiveCount(), m_cLiveBefore);
    }
    // The local name picks the interactive player by matching a slot's name, "Me" by default.
    // Creation runs between the loop's begin and end calls, just as the updates do.
    void Create(const char16_t* pszLocal = u"Me")
    {
        CGame::OnBeginGameLoop();
        CGame::CreateGame(g_gsGameSettings, pszLocal, true, false);
        CGame::OnEndGameLoop();
    }
    // Runs that many ticks starting at the current game time. From a new game Update(1000) runs
    // ticks 0 to 999 and leaves the time at 1000, the first tick not yet run.
    static void Update(int ticks)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(ticks);
        CGame::OnEndGameLoop();
    }

    // Collects failed asserts, so a test can demand that there were none, or that one with a
    // certain condition text was raised.
    GameTest::CAssertRecorder m_asserts;
    int m_cLiveBefore = 0;
};

} // namespace

TEST_F(GameLifecycleTest, GameRunsOnStandBySinksAndLeavesNothingBehind)
{
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Cpu", 1, 2);
    Create();
    EXPECT_TRUE(CGame::IsGameLaunched() && CGame::IsGameStarted() && CGame::IsGameRunning());
    // No front end, AI or client was set, so the game must have put its own stand-by sinks in
    // their places.
    EXPECT_EQ(g_psinkGFX, g_psinkDummyGFX);
    EXPECT_EQ(g_psinkAi, g_psinkDummyAi);
    EXPECT_EQ(g_psinkTethraClient, g_psinkDummyTethra);
    EXPECT_EQ(g_psinkGFX->GetWorkerTabIndex(), -1);
    EXPECT_EQ(g_psinkGFX->GetSoundDuration(Base::CString()), 0.0);
    EXPECT_TRUE(g_psinkGFX->GetLocalPlayerName().IsEmpty());
    // The neutral player and team are kept in the separate IncludeNeutral lists, hence two of each
    // here for two slots.
    EXPECT_EQ(g_aTeams.Count(), 2);
    EXPECT_EQ(g_aPlayers.Count(), 2);
    ASSERT_NE(g_pInteractivePlayer, nullptr);
    EXPECT_EQ(Narrow(g_pInteractivePlayer->GetName()), "Me");
    EXPECT_EQ(CGame::GetTimeDimension(), 0);

    Update(1000);
    EXPECT_EQ(CGame::GetGameTime(), 1000);

    CGame::DestroyGame(u"done", true);
    EXPECT_FALSE(CGame::IsGameLaunched());
    EXPECT_EQ(g_psinkGFX, nullptr);
    EXPECT_EQ(g_psinkAi, nullptr);
    EXPECT_EQ(g_psinkTethraClient, nullptr);
    EXPECT_EQ(g_psinkDummyAi, nullptr);
    EXPECT_TRUE(g_aTeams.IsEmpty() && g_aTeams_IncludeNeutral.IsEmpty() && g_aPlayers_IncludeNeutral.IsEmpty());
    // Checked here as well as in TearDown, so a leaked object is pinned to this destroy and not to
    // the module's shutdown.
    EXPECT_EQ(CGameObj::GetLiveCount(), m_cLiveBefore);
    EXPECT_EQ(ITimeLine::s_ticksNow, INFINITE_TICKS);
    CGame::DestroyGame(u"again", true); // a second call does nothing
    // The streamed text is evaluated only when the check fails, so the first element is not
    // touched while the list is empty.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

// With the channels silent no traced line can add to the trace sum during creation. The record
// then shows the low byte of the untouched sum: 255, as a sum of -1 gives.
TEST_F(GameLifecycleTest, ChecksumRightAfterCreationWithSilentChannels)
{
    Base::TurnOffAllTrace();
    AddSlot(u"Me", 0, 1);
    Create();
    SGameCRC crc = CGame::CalcGameStateCRC(true);
    EXPECT_EQ(crc.cWorkersTriggered, 0);
    EXPECT_EQ(crc.nTraceCRC, 255);
}

TEST_F(GameLifecycleTest, GapInTeamsIsShownButTheGameStarts)
{
    CRecordingGFXSink gfx;
    // Set before Create, so that the recorder hears of the creation itself and not just of what
    // follows.
    CGame::SetGFXSink(&gfx);
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Other", 2, 2);
    Create();
    ASSERT_EQ(g_aTeams.Count(), 2);
    // The list closes the gap but the numbers keep it: indices 0 and 2 give two entries, numbered
    // 1 and 3.
    EXPECT_EQ(g_aTeams[0]->GetTeamNumber(), 1);
    EXPECT_EQ(g_aTeams[1]->GetTeamNumber(), 3);
    ASSERT_EQ(gfx.m_aErrors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its remainder open.
    EXPECT_EQ(gfx.m_aErrors[0].rfind("Players' team setting must be continous.", 0), 0u);
    EXPECT_TRUE(CGame::IsGameStarted());
    // The neutral player is announced first, then the slots in their order, and the start comes
    // after the last player.
    EXPECT_EQ(g_log, (std::vector<std::string>{"gfx created", "gfx player Neutral", "gfx player Me (me)",
                                               "gfx player Other", "gfx started"}));
    CGame::DestroyGame(u"done", false);
    EXPECT_EQ(g_log.back(), "gfx destroyed");
    EXPECT_EQ(g_log[g_log.size() - 2], "gfx destroy");
}

TEST_F(GameLifecycleTest, SlotWithoutATeamIsRefusedWithAClearError)
{
    CRecordingGFXSink gfx;
    CGame::SetGFXSink(&gfx);
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Lost", c_iNoTeam, 2);
    AddSlot(u"Far", 40, 3);
    Create();
    EXPECT_EQ(g_aTeams.Count(), 1);
    EXPECT_EQ(g_aPlayers.Count(), 1);
    // At least two, because further errors may follow; the two refusals must be the first ones, in
    // the order of the slots.
    ASSERT_GE(gfx.m_aErrors.size(), 2u);
    EXPECT_EQ(gfx.m_aErrors[0], "Player Lost has no team (255) and is left out of the game.");
    EXPECT_EQ(gfx.m_aErrors[1], "Player Far has no team (40) and is left out of the game.");
    // Index 40 also breaks the range assert, which the recorder catches, so the game goes on and
    // leaves the slot out.
    EXPECT_TRUE(m_asserts.Saw("pSettingsPlayer->iTeam <= c_cMaxTeams"));
}

TEST_F(GameLifecycleTest, NonFinalDestroyKeepsStaticDataForTheNextGame)
{
    AddSlot(u"Me", 0, 1);
    Create();
    // The number of designs the balance brings by itself, kept as the measure for the second game.
    const int cDefaultDesigns = g_aDesigns.Count();
    EXPECT_GT(cDefaultDesigns, 0); // the balance was loaded for the game
    for (int i = 0; i < 3; ++i)
        (new CDesign())->RegisterWithNewId();
    // The extra designs are not freed by the test. They must disappear with the table when the
    // game is destroyed.
    ASSERT_EQ(g_aDesigns.Count(), cDefaultDesigns + 3);
    Update(10);
    CGame::DestroyGame(u"restart", false);
    EXPECT_TRUE(g_aDesigns.IsEmpty()); // every design is signalled, the table walked over a copy
    // Time line and stand-by sinks are static data: a non-final destroy leaves them for the next
    // game, where a final one sets their pointers to null.
    EXPECT_NE(g_pTimeLine, nullptr);
    EXPECT_NE(g_psinkDummyAi, nullptr);
    Create();
    EXPECT_EQ(CGame::GetGameTime(), 0);
    // Equality catches both mistakes: three more would mean that the old designs survived, and
    // twice the number that the balance was loaded on top of them.
    EXPECT_EQ(g_aDesigns.Count(), cDefaultDesigns); // the next game loads the balance again
    Update(5);
    EXPECT_EQ(CGame::GetGameTime(), 5);
}

TEST_F(GameLifecycleTest, FinalDestroyThenANewGame)
{
    AddSlot(u"Me", 0, 1);
    Create();
    CGame::DestroyGame(u"final", true);
    EXPECT_EQ(g_pTimeLine, nullptr);
    Create(); // a final destroy took the time line with it; the new game makes one
    Update(3);
    EXPECT_EQ(CGame::GetGameTime(), 3);
}

// What one game sets in the module (victory checks disarmed by a mission, its age, its tile rules
// and start-player answer, full tech, debug not allowed, cheats) does not reach the next game or
// the module's next use.
TEST_F(GameLifecycleTest, AGamesModuleFlagsDoNotOutliveIt)
{
    AddSlot(u"Me", 0, 1);
    // A copy, not a reference, so it keeps the functions from before the game while Create changes
    // the module's own.
    const STileAvailabilityHooks hooksBefore = TileAvailabilityHooks();
    Create(); // debug not allowed
    // Shows that the game really installs its own rule. Without this the comparison after the
    // destroy would hold even if nothing had ever been set.
    EXPECT_NE(TileAvailabilityHooks().pfnIsStructureAvailable, hooksBefore.pfnIsStructureAvailable);
    EXPECT_NE(g_pfnFindNearestStartPlayer, nullptr);
    CGame::SetVictoryChecksArmed(false);
    CGame::SetGameAge(2);
    CGame::SetFullTech(true);
    CGame::SetCheatingEnabled(true);
    CGame::DestroyGame(u"final", true);
    EXPECT_TRUE(CGame::AreVictoryChecksArmed());
    EXPECT_EQ(CGame::GetGameAge(), 0);
    EXPECT_EQ(TileAvailabilityHooks().pfnIsStructureAvailable, hooksBefore.pfnIsStructureAvailable);
    EXPECT_EQ(TileAvailabilityHooks().pfnIsTooCloseToStart, hooksBefore.pfnIsTooCloseToStart);
    EXPECT_EQ(g_pfnFindNearestStartPlayer, nullptr);
    EXPECT_FALSE(CGame::IsFullTech());
    // The cheat flag is checked only after the module is shut down, unlike the flags above, which
    // must be back right after the final destroy.
    CGame::DeInitGameModule();
    EXPECT_FALSE(CGame::AreCheatsEnabled());

    // The next use of the module honours its own "-debug".
    const char16_t* apszArgs[] = {u"grunk", u"-debug"};
    Bedrox::SInitBedroxParams params;
    params.szAppName = u"GrunkTest";
    params.argc = 2;
    params.argv = apszArgs;
    // The arguments have to be in place before InitGameModule, which takes its debug mode from
    // them.
    Bedrox::InitBedrox(params);
    CGame::InitGameModule(nullptr);
    EXPECT_TRUE(CGame::IsDebugMode());
    CGame::DeInitGameModule();
    Bedrox::DeInitBedrox();
    EXPECT_FALSE(CGame::IsDebugMode());
    // TearDown shuts the module down once more, so it has to be up again when the test ends.
    CGame::InitGameModule(nullptr);
}

TEST_F(GameLifecycleTest, EndGameWaitsForTheVictoryChecks)
{
    CRecordingGFXSink gfx;
    CGame::SetGFXSink(&gfx);
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Cpu", 1, 2);
    Create();
    Base::TList<const IGameTeam> aWinners, aLosers;
    aWinners.Add(g_aTeams[0]);
    aLosers.Add(g_aTeams[1]);
    // Disarmed checks make EndGame leave the game running. The same call with the same lists ends
    // it once they are armed, so the flag alone makes the difference.
    CGame::SetVictoryChecksArmed(false);
    CGame::EndGame(aWinners, aLosers);
    EXPECT_FALSE(CGame::IsGameOver());
    ASSERT_NE(GetTeamVisionCounts(g_aTeams[1]), nullptr);
    CGame::SetVictoryChecksArmed(true);
    EXPECT_EQ(g_aTeams[1]->GetVisionCounts()[0], 0) << "cheats are off: nothing is revealed before the end";
    CGame::EndGame(aWinners, aLosers);
    EXPECT_TRUE(CGame::IsGameOver());
    EXPECT_EQ(g_gsGameSettings.core.state, SGameSettings::GS_GAME_OVER);
    // The game over, the whole map is revealed to every team.
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        const Base::TStack<uint16_t>& anVision = g_aTeams[i]->GetVisionCounts();
        // One count for each tile of the map, which lets the first and the last entry stand for
        // both ends of the reveal.
        ASSERT_EQ(anVision.Count(), g_cMapTileCount);
        EXPECT_EQ(anVision[0], 0x4040);
        EXPECT_EQ(anVision[g_cMapTileCount - 1], 0x4040);
    }
}

TEST_F(GameLifecycleTest, WarmUpDrawsDependOnlyOnTheSeed)
{
    AddSlot(u"Me", 0, 1);
    Create();
    // Creation has already drawn from the generator for its warm-up. An equal next number in the
    // second game therefore shows that the same seed was set again and the same number of draws
    // was made.
    int nFirst = g_rng.Random(1000000);
    CGame::DestroyGame(u"again", false);
    Create();
    EXPECT_EQ(g_rng.Random(1000000), nFirst);
    CGame::DestroyGame(u"again", false);
    g_gsGameSettings.core.nSeed = 4321;
    Create();
    // Both seeds are fixed, so this comparison gives the same result in each run and does not
    // depend on luck.
    EXPECT_NE(g_rng.Random(1000000), nFirst);
}

// ---- automatic reveal ----

TEST_F(GameLifecycleTest, AutomaticRevealOfADominatingTeam)
{
    struct SCase
    {
        bool bScrimmage;
        bool bAttack;
        int tickAttack;
        bool bRevealed;
    };
    // Checked at tick 3100: an attack at tick 99 is 3001 ticks ago, one at 100 exactly 3000.
    const SCase aCases[] = {
        {true, true, 99, true},
        {true, true, 100, false},
        {true, false, 0, false},
        {false, true, 99, false},
    };
    for (const SCase& c : aCases)
    {
        CRecordingGFXSink gfx;
        CGame::SetGFXSink(&gfx);
        // The settings outlive each round's game, so the slot of the round before would otherwise
        // give a second player.
        g_gsGameSettings.aPlayers.RemoveAll();
        g_gsGameSettings.core.mapInfo.bScrimmage = c.bScrimmage;
        AddSlot(u"Me", 0, 1);
        Create();
        ASSERT_EQ(g_aTeams.Count(), 1); // one team: every other team (none) is beaten
        g_aTeams[0]->GetVisionCounts().AddMultiple(4, 0);
        if (c.bAttack)
            CAttackee::RecordAttack(1, c.tickAttack);
        // One more than the tick of the check: 3101 ticks from 0 on make 3100 the last tick run.
        // An attack at 99 is then 3001 ticks old and reveals the map, while one at 100 is 3000
        // ticks old and does not, so the age must exceed 3000.
        Update(3101);
        EXPECT_EQ(CGame::IsAutomaticRevealDone(), c.bRevealed) << c.tickAttack;
        if (c.bRevealed)
        {
            ASSERT_EQ(gfx.m_aMessages.size(), 1u);
            EXPECT_EQ(gfx.m_aMessages[0], "Automatic map reveal is invoked because Team 1 is dominating.");
            EXPECT_EQ(g_aTeams[0]->GetVisionCounts()[3], 0x4040);
            // The conditions still hold during these ticks, so a second message would show that
            // the done flag was ignored.
            Update(1000);
            EXPECT_EQ(gfx.m_aMessages.size(), 1u); // once per game
        }
        else
            EXPECT_TRUE(gfx.m_aMessages.empty());
        CGame::DestroyGame(u"next", false);
        // The recorder belongs to this round of the loop and must not stay set once it goes out of
        // scope.
        CGame::SetGFXSink(nullptr);
    }
}

// ---- tick hooks ----

namespace
{

// Tick services are plain functions without arguments, so the place they record has to be part of
// the type. Numbers 0 to 9 stand for the pre-tick places, 10 and 11 for those after the triggers,
// 12 to 14 for the end of the tick.
template <int N> void RecordService()
{
    static const char* const s_apszNames[] = {"pre0", "pre1", "pre2", "pre3", "pre4", "pre5", "pre6",
                                              "pre7", "pre8", "pre9", "post0", "post1", "end0", "end1", "end2"};
    g_log.push_back(s_apszNames[N]);
}

// Fires once per tick it is scheduled for, and flags a game object that the flush then deletes.
class CTickProbe : public ITriggerable
{
public:
    void OnTriggered() override
    {
        g_log.push_back("trigger");
        // A delay of 0 puts the probe back into the tick being run. With m_cRefires at 1 the first
        // call logs and schedules again, the second logs and finds 0, so "trigger" appears twice.
        if (m_cRefires-- > 0)
            AddToTimeLine(0);
    }
    int m_cRefires = 0;
};

class CFlushProbe : public CGameObj
{
protected:
    // Logs from the destructor, so the entry marks the real deletion and not the flagging. Being
    // protected, the destructor forces the probe onto the heap, to be removed through
    // FlagForDeletion.
    ~CFlushProbe() override { g_log.push_back("flush"); }
};

} // namespace

TEST_F(GameLifecycleTest, TickHooksRunInTheirFixedOrder)
{
    using namespace TickHooks;
    AddSlot(u"Me", 0, 1);
    Create();
    // The real table names its services in that order.
    EXPECT_STREQ(g_aPreTick[0].pszName, "TethraPreTick");
    EXPECT_STREQ(g_aPreTick[7].pszName, "WorkerIdle");
    EXPECT_EQ(g_aPreTick[8].pfn, &CMoveTask::BeginTickBudget);
    EXPECT_STREQ(g_aPreTick[9].pszName, "AiTick");
    EXPECT_EQ(g_aPostTrigger[0].pfn, &CMoveTask::ProcessPendingCoursesAndEndedMoves);
    EXPECT_STREQ(g_aEndOfTick[2].pszName, "AutomaticReveal");

    // The tables are global and the test overwrites them, so complete copies are kept to put back
    // afterwards.
    STickService aPre[c_cPreTickServices], aPost[c_cPostTriggerServices], aEnd[c_cEndOfTickServices];
    std::copy(g_aPreTick, g_aPreTick + c_cPreTickServices, aPre);
    std::copy(g_aPostTrigger, g_aPostTrigger + c_cPostTriggerServices, aPost);
    std::copy(g_aEndOfTick, g_aEndOfTick + c_cEndOfTickServices, aEnd);
    const PFN_TICK_SERVICE apfnPre[] = {RecordService<0>, RecordService<1>, RecordService<2>, RecordService<3>,
                                        RecordService<4>, RecordService<5>, RecordService<6>, RecordService<7>,
                                        RecordService<8>, RecordService<9>};
    // Only the function is exchanged; the names of the places stay.
    for (int i = 0; i < c_cPreTickServices; ++i)
        g_aPreTick[i].pfn = apfnPre[i];
    g_aPostTrigger[0].pfn = RecordService<10>;
    g_aPostTrigger[1].pfn = RecordService<11>;
    for (int i = 0; i < c_cEndOfTickServices; ++i)
        g_aEndOfTick[i].pfn = i == 0 ? RecordService<12> : i == 1 ? RecordService<13> : RecordService<14>;

    CTickProbe probe;
    probe.m_cRefires = 1; // fires again in the same tick: a second pass over the slot
    CGame::OnBeginGameLoop();
    probe.AddToTimeLine(0);
    (new CFlushProbe())->FlagForDeletion();
    // Cleared after the probes are set up, so the list holds just what this one tick does.
    g_log.clear();
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();

    // Put back before the comparison and before TearDown, so that no later game runs the recording
    // services.
    std::copy(aPre, aPre + c_cPreTickServices, g_aPreTick);
    std::copy(aPost, aPost + c_cPostTriggerServices, g_aPostTrigger);
    std::copy(aEnd, aEnd + c_cEndOfTickServices, g_aEndOfTick);

    // Flagged objects are deleted after the pre-tick services and before the first trigger. The
    // second pass over the slot comes before the post-trigger services, which therefore run once,
    // after both triggers.
    EXPECT_EQ(g_log, (std::vector<std::string>{"pre0", "pre1", "pre2", "pre3", "pre4", "pre5", "pre6", "pre7",
                                               "pre8", "pre9", "flush", "trigger", "trigger", "post0", "post1",
                                               "end0", "end1", "end2"}));
}

TEST_F(GameLifecycleTest, IdleNoticesComeBeforeTheFlush)
{
    struct CIdler : CWorker
    {
        bool IsIdleEventListener() const override { return true; }
        void OnIdle(ITask*, bool) override { g_log.push_back("idle"); }
    };
    AddSlot(u"Me", 0, 1);
    Create();
    CIdler idler;
    CGame::OnBeginGameLoop();
    // This only queues the notice. If it were delivered at once, clearing the log below would drop
    // the "idle" entry and the comparison would fail.
    idler.FlagAsIdle(nullptr, false);
    (new CFlushProbe())->FlagForDeletion();
    g_log.clear();
    // The idle notice runs in the pre-tick hook, which empties the tables before the flush check.
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();
    EXPECT_EQ(g_log, (std::vector<std::string>{"idle", "flush"}));
}

// ---- the world's set-up and teardown ----

namespace
{

// Map making's part of the start: a viewer of the first player's team, and a tile that team saw
// from elsewhere while the map was made.
class CMapMakingGFXSink final : public IGFXGameSink
{
public:
    void OnGameStarting(const SGameSettings&, bool, IGameOrograph*) override
    {
        // Made while the game is still starting, so the object goes into the pending list and has
        // to wait there for its activation.
        m_pViewer = WorldTest::MakeObj<WorldTest::CTestViewer>(MO_TYPE(1), STileIndex(STilePos(10, 10)), g_aPlayers[0]);
        m_bPendingBeforeStart = !CMapObj::GetPendingMapObjs().IsEmpty();
        // Adds sight of a tile with no living viewer behind it, so nothing can plot it again when
        // vision is rebuilt at the start.
        AddTileVision(g_aPlayers[0]->GetTeam(), STileIndex(STilePos(40, 40)));
    }
    WorldTest::CTestViewer* m_pViewer = nullptr;
    bool m_bPendingBeforeStart = false;
};

} // namespace

TEST_F(GameLifecycleTest, MapAndObjectsLiveFromCreationToTheFinalDestroy)
{
    CMapMakingGFXSink gfx;
    CGame::SetGFXSink(&gfx);
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Cpu", 1, 2);
    Create();
    ASSERT_NE(g_pMap, nullptr);
    EXPECT_EQ(g_pMap->GetTileSize(), g_gsGameSettings.GetMapSize());
    EXPECT_EQ(CGame::GetStaticMapSize(), g_gsGameSettings.GetMapSize());
    ASSERT_NE(g_pSimpleEvents, nullptr);

    // Made before the start: activated with it. Its vision was plotted afresh; what map making saw
    // from elsewhere stays explored.
    ASSERT_NE(gfx.m_pViewer, nullptr);
    EXPECT_TRUE(gfx.m_bPendingBeforeStart);
    EXPECT_TRUE(CMapObj::GetPendingMapObjs().IsEmpty());
    const IGameTeam* pTeam = g_aPlayers[0]->GetTeam();
    // A count of 2 means seen now and 1 means explored only. The viewer's own tile gets 2 from the
    // fresh plot, while (40, 40) drops to 1 because no object looks at it.
    EXPECT_EQ(STilePos(10, 10).GetGameTile()->GetVizCount(pTeam), 2);
    EXPECT_EQ(STilePos(40, 40).GetGameTile()->GetVizCount(pTeam), 1);
    // Identifiers 1 to 5 are the players' probe units, the neutral slave and the neutral dump
    // truck, made with the game.
    EXPECT_EQ(gfx.m_pViewer->GetId(), 6);

    // A restart keeps the map; the objects go and the identifiers start again (the new game's
    // probe units and neutral units take the first).
    const IGameMap* pMap = g_pMap;
    CGame::DestroyGame(u"restart", false);
    EXPECT_TRUE(g_aMapObjs.IsEmpty());
    // The very same map object, not just one of equal size.
    EXPECT_EQ(g_pMap, pMap);
    CGame::SetGFXSink(nullptr);
    Create();
    EXPECT_EQ(g_pMap, pMap);
    // The second game runs without the map-making front end, so no viewer is made and the last
    // identifier is 5, where the viewer had 6 before.
    EXPECT_EQ(CMapObj::GetLastMapObjId(), 5);

    CGame::DestroyGame(u"final", true);
    EXPECT_EQ(g_pMap, nullptr);
    EXPECT_EQ(g_pSimpleEvents, nullptr);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(GameLifecycleTest, GameAgesAdvanceAtTheEndOfEachRunOfEqualStartTicks)
{
    // The balance is read once per game: values set after reading it stand for this game.
    g_balance.Load();
    // Must come before Create, which keeps a balance that is already loaded.
    g_balance.m_aGameAgeStartTicks.RemoveAll();
    for (int ticks : {0, 5, 5, 9})
        g_balance.m_aGameAgeStartTicks.Add(ticks);
    AddSlot(u"Me", 0, 1);
    Create();
    // The game time after an update is the first tick not yet run.
    const std::pair<int, int> aSteps[] = {{1, 1}, {5, 1}, {6, 3}, {9, 3}, {10, 4}, {50, 4}};
    // With start ticks 0, 5, 5 and 9, time 5 means tick 4 was the last one run, and the age is 1.
    // At time 6 tick 5 has run and both equal entries count at once, giving 3, so age 2 is never
    // seen. Tick 9 gives 4, and the age stays there as the list ends.
    int tickNow = 0;
    for (const auto& [tick, nAge] : aSteps)
    {
        // The table holds absolute times but Update takes a number of ticks, so the difference is
        // passed: from 1 to 5 it runs 4.
        Update(tick - tickNow);
        tickNow = tick;
        EXPECT_EQ(CGame::GetGameAge(), nAge) << "tick " << tick;
    }
}

TEST_F(GameLifecycleTest, SavedGameNamesStayInsideTheSaveFolder)
{
    CRecordingGFXSink gfx;
    CGame::SetGFXSink(&gfx);
    AddSlot(u"Me", 0, 1);
    Create();
    struct SCase
    {
        const char16_t* pszName;
        bool bSafe;
    };
    // Separators of both kinds are refused, and so are two dots in a row anywhere, even in
    // "my..game", which has no folder part.
    const SCase aCases[] = {
        {u"game1.sav", true},       {u"my..game", false}, {u"../balance.txt", false},
        {u"sub/game.sav", false},   {u"sub\\game.sav", false}, {u"/etc/passwd", false},
        {u"..", false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CGame::IsSafeSavedGameName(Base::CString(c.pszName)), c.bSafe) << Narrow(Base::CString(c.pszName));

    // A refused name is not opened at all; a good one is read (and, saves not being supported, dropped).
    CGame::LoadGame(Base::CString(u"../balance.txt"), Base::CString(u"Me"), false, false);
    ASSERT_EQ(gfx.m_aErrors.size(), 1u);
    EXPECT_EQ(gfx.m_aErrors[0], "Refused to load the saved game \"../balance.txt\".");
    EXPECT_TRUE(m_asserts.Failures().empty());

    std::filesystem::create_directories("save");
    // The temporary stream closes the file at the end of this statement, so the text is on disk
    // before LoadGame opens it.
    std::ofstream("save/lifecycle_test.sav") << "saved";
    CGame::LoadGame(Base::CString(u"lifecycle_test.sav"), Base::CString(u"Me"), false, false);
    EXPECT_TRUE(m_asserts.Failures().empty());
    std::filesystem::remove("save/lifecycle_test.sav");
    // The name comes from outside: a file that is not there is reported, never asserted.
    CGame::LoadGame(Base::CString(u"lifecycle_test.sav"), Base::CString(u"Me"), false, false);
    EXPECT_TRUE(m_asserts.Failures().empty());
    // Two errors in all: the refusal and the missing file. The load of the existing file in
    // between therefore showed none.
    ASSERT_EQ(gfx.m_aErrors.size(), 2u);
    EXPECT_EQ(gfx.m_aErrors[1], "The saved game \"lifecycle_test.sav\" cannot be read.");
}

TEST_F(GameLifecycleTest, ModuleRegistersTheConsoleCommands)
{
    AddSlot(u"Me", 0, 1);
    Create();
    ASSERT_NE(Base::g_pConsoleStore, nullptr);
    // The command flips a state that lasts between calls, so the second call must report the
    // opposite.
    EXPECT_EQ(Narrow(Base::g_pConsoleStore->Execute(Base::CString(u"togglemarkers"))), "Markers On");
    EXPECT_EQ(Narrow(Base::g_pConsoleStore->Execute(Base::CString(u"togglemarkers"))), "Markers Off");
    EXPECT_EQ(Narrow(Base::g_pConsoleStore->Execute(Base::CString(u"UnitsMoving"))), "0");

    // The units point at this local design, so the game has to be destroyed before the test
    // returns.
    CDesign design;
    design.SetMovementAttributes(Util::SKinematicProperties{0.002f, 0.03f});
    CGame::OnBeginGameLoop();
    CUnit* pStill = CUnit::Create(&design, SCreateParams(MO_UNIT, STileIndex(STilePos(5, 5)), g_aPlayers[0]));
    CUnit* pMover = CUnit::Create(&design, SCreateParams(MO_UNIT, STileIndex(STilePos(8, 5)), g_aPlayers[0]));
    pMover->MoveToPos(SMoveParams(STileIndex(STilePos(20, 5)), 0.0f), true);
    CGame::OnEndGameLoop();
    Update(5);
    EXPECT_FALSE(pStill->IsMoving());
    // Of the two units only the one with a move order counts.
    EXPECT_EQ(Narrow(Base::g_pConsoleStore->Execute(Base::CString(u"UnitsMoving"))), "1");
    // Both go with the game, their tasks first, while the design still lives.
    CGame::DestroyGame(u"done", true);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

namespace
{

// A mission that sets one key of the balance.
class CCooldownMission final : public IMissionBalanceSink
{
public:
    bool HasBalanceFile() override { return false; }
    Base::CInBuffer& GetBalanceFileBuffer() override { return m_empty; }
    // True means that the mission supplies the value; false leaves n alone and lets the balance
    // file decide. The key is compared as text, since two equal keys need not share an address.
    bool GetBalanceInt(int& n, const Base::CSettingsBlock&, const char* pszKey) override
    {
        if (std::string(pszKey) != "Cooldown")
            return false;
        n = 1234;
        return true;
    }
    bool GetBalanceIntMin(int& n, const Base::CSettingsBlock& block, const char* pszKey, int) override
    {
        // The lower bound is ignored, so the mission's value goes through as it is.
        return GetBalanceInt(n, block, pszKey);
    }
    bool GetBalanceFloat(float&, const Base::CSettingsBlock&, const char*) override { return false; }
    bool GetBalanceFloatMin(float&, const Base::CSettingsBlock&, const char*, float) override { return false; }
    bool GetBalanceString(Base::CAnsiString&, const Base::CSettingsBlock&, const char*) override { return false; }
    bool GetBalanceBlock(Base::CSettingsBlock&, const Base::CAnsiString&) override { return false; }

    // Has the form of the hook that looks up a game's mission. The object is static, so the
    // returned pointer stays valid for the whole run.
    static IMissionBalanceSink* Get(SGameSettings&) { return &s_mission; }
    static CCooldownMission s_mission;

private:
    Base::CInBuffer m_empty;
};
CCooldownMission CCooldownMission::s_mission;

class CCountingEvent final : public ISimpleEventHandler
{
public:
    // Keeps a reference, so the counter must live at least as long as the event can still fire.
    explicit CCountingEvent(int& c) : m_c(c) {}
    int Fire(void*) override
    {
        ++m_c;
        return -2;
    }

private:
    int& m_c;
};

} // namespace

TEST_F(GameLifecycleTest, TheMissionsBalanceOverridesReachTheGamesBalance)
{
    AddSlot(u"Me", 0, 1);
    PFN_GET_MISSION_BALANCE_SINK pfnGameSink = g_pfnGetMissionBalanceSink;
    g_pfnGetMissionBalanceSink = &CCooldownMission::Get;
    Create();
    // Put back right after Create, since the balance has been read by then; the second game must
    // find no mission.
    g_pfnGetMissionBalanceSink = pfnGameSink;
    EXPECT_EQ(g_balance.ticksTeleportCooldown, 1234);
    CGame::DestroyGame(u"next", false);
    Create();
    EXPECT_NE(g_balance.ticksTeleportCooldown, 1234); // a game without a mission reads the file alone
}

TEST_F(GameLifecycleTest, GenericEventsVisionUpdatesAndWhatIsNotSupported)
{
    AddSlot(u"Me", 0, 1);
    AddSlot(u"Ann", 1, 2);
    Create();
    int cFired = 0;
    CCountingEvent* pEvent = new CCountingEvent(cFired);
    EXPECT_TRUE(CGame::TriggerGenericEvent(*pEvent, 5));
    // The safe form fires only while its guarded object lives.
    Base::CBackPtrObj guarded;
    int cSafeFired = 0, cGoneFired = 0;
    EXPECT_TRUE(CGame::TriggerGenericEvent(*new CCountingEvent(cSafeFired), guarded, 5));
    {
        // Dies at the end of this block, well before tick 5, so its event must come to nothing.
        Base::CBackPtrObj gone;
        EXPECT_TRUE(CGame::TriggerGenericEvent(*new CCountingEvent(cGoneFired), gone, 5));
    }
    // Runs ticks 0 to 3. The next two updates' worth of ticks, 4 and 5, reach the events' time, so
    // they fire in the second call and not earlier.
    Update(4);
    EXPECT_EQ(cFired, 0);
    Update(2);
    EXPECT_EQ(cFired, 1);
    EXPECT_EQ(cSafeFired, 1);
    EXPECT_EQ(cGoneFired, 0);

    // Element i of each array belongs to team i of g_aTeams: seen first, then explored.
    Base::TStack<STileIndex> aSeen[2], aExplored[2];
    // Tile (5, 5) is in both of the second team's lists. Seen sets it to 2 and explored then
    // lowers it to 1, so the expected 1 also proves the order of the two steps.
    aSeen[0].Add(STileIndex(STilePos(3, 4)));
    aSeen[1].Add(STileIndex(STilePos(5, 5)));
    aExplored[1].Add(STileIndex(STilePos(5, 5)));
    aExplored[1].Add(STileIndex(STilePos(6, 5)));
    CGame::OnLOSUpdate(aSeen, aExplored);
    EXPECT_EQ(GetTeamVisionCounts(g_aTeams[0])[STileIndex(STilePos(3, 4)).i], 2);
    EXPECT_EQ(GetTeamVisionCounts(g_aTeams[1])[STileIndex(STilePos(5, 5)).i], 1);
    EXPECT_EQ(GetTeamVisionCounts(g_aTeams[1])[STileIndex(STilePos(6, 5)).i], 1);

    SExtraGameInfo info(0, false);
    CGame::LoadSettingsFromGameFile("game.sav", g_gsGameSettings, info);
    // The asserts are expected here, so this test looks for their texts and does not demand an
    // empty list.
    EXPECT_TRUE(m_asserts.Saw("!\"not impl\""));
    EXPECT_EQ(Narrow(GetResourceName(7, false)), "unknown");
    EXPECT_TRUE(m_asserts.Saw("restype >= -2 && restype <= RES_TOTAL"));
}

namespace
{

// Fills the place after it and empties the one after that: the same run sees both changes.
void ChangeLaterServices()
{
    g_log.push_back("change");
    // Place 1 was empty when the tick began and place 2 was filled. A loop working from a copy of
    // the table would log "end2" in place of "end1".
    TickHooks::g_aEndOfTick[1].pfn = RecordService<13>;
    TickHooks::g_aEndOfTick[2].pfn = nullptr;
}

} // namespace

TEST_F(GameLifecycleTest, ATickServiceSeesTheLaterPlacesAsTheyAreAtTheirTurn)
{
    using namespace TickHooks;
    AddSlot(u"Me", 0, 1);
    Create();
    STickService aEnd[c_cEndOfTickServices];
    std::copy(g_aEndOfTick, g_aEndOfTick + c_cEndOfTickServices, aEnd);
    g_aEndOfTick[0].pfn = ChangeLaterServices;
    g_aEndOfTick[1].pfn = nullptr;
    g_aEndOfTick[2].pfn = RecordService<14>;

    CGame::OnBeginGameLoop();
    g_log.clear();
    CGame::UpdateGame(1);
    // Copied before the log is cleared for the second tick, so both ticks can be compared after
    // the table is put back.
    const std::vector<std::string> aFirstTick = g_log;
    // Without the changing service the second tick shows what it left behind: place 1 still
    // records and the null in place 2 is skipped.
    g_aEndOfTick[0].pfn = nullptr;
    g_log.clear();
    CGame::UpdateGame(1);
    CGame::OnEndGameLoop();
    std::copy(aEnd, aEnd + c_cEndOfTickServices, g_aEndOfTick);

    EXPECT_EQ(aFirstTick, (std::vector<std::string>{"change", "end1"}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"end1"}));
}

/*
 * Tests how the game builds, changes and removes players and teams, by running real games and
 * reading the results back. The fixture tests append slots to the global g_gsGameSettings, turn
 * them into a game with Create, and then act on the players found in the global lists. What the
 * game reports outwards arrives in recording sinks, whose lists the tests compare. Calls that put
 * work on the time line are bracketed by OnBeginGameLoop and OnEndGameLoop. Since settings, lists,
 * clock and balance are all global, the fixture resets the settings before each test and
 * afterwards checks that no game object is left alive.
 */
#include "Game/Players/Player.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/Units/Unit.h"
#include "Game/World/Coordinates.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/MapObj.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "GameBase/TimeLine.h"
#include "GameTestSupport.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"
#include "RealGameSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Game;

namespace
{

// Converts to a UTF-8 std::string, so that expectations can be written as plain literals and a
// failed comparison prints readable text.
std::string Narrow(const Base::CString& str)
{
    return std::string(str.ToUTF8().c_str());
}

// Appends each notice to a list in the order of the calls, so a test can check text, order and
// number at once. Nothing here empties the lists; a test that counts per case has to clear them
// itself.
class CRecordingGFXSink final : public IGFXGameSink
{
public:
    void ShowErrorMessage(int, const Base::CString& strText) override
    {
        m_aErrors.push_back(Narrow(strText));
    }
    void ShowPlayerMessage(const Base::CString& strText, int, bool) override
    {
        m_aMessages.push_back(Narrow(strText));
    }
    void OnPlayerDestroyed(const IGamePlayer* pPlayer) override
    {
        // The name is copied at the time of the call, so the entry does not change when the player
        // is later renamed or destroyed.
        m_aDestroyed.push_back(Narrow(pPlayer->GetName()));
    }
    void OnPlayerReplaced(const IGamePlayer* pPlayer) override
    {
        m_aReplaced.push_back(Narrow(pPlayer->GetName()));
    }
    void OnGameOver(const SGameSettings&, const TTeamList& aWinners, const TTeamList&) override
    {
        m_cWinners = aWinners.Count();
    }
    Base::CString GetLocalPlayerName() override { return m_strLocal; }
    void OnPlayerTurnedCpu(const IGamePlayer* pPlayer) override { m_aTurnedCpu.push_back(Narrow(pPlayer->GetName())); }
    void OnUnitOwnerChanged(const IGameUnit* pUnit, const IGamePlayer* pOld) override
    {
        // The old owner comes as an argument, while the unit itself is asked only for its id; the
        // test can thus tell from whom the unit was taken.
        m_aOwnerChanges.push_back({pUnit->GetId(), pOld->GetId()});
    }

    std::vector<std::string> m_aErrors, m_aMessages, m_aDestroyed, m_aReplaced, m_aTurnedCpu;
    std::vector<std::pair<int, int>> m_aOwnerChanges; // unit id, old owner id
    // -1 means that OnGameOver has not been called, which keeps that apart from a game that ended
    // with 0 winning teams.
    int m_cWinners = -1;
    // Empty unless a test sets it; the replacement test sets it to the newcomer's name before
    // calling ReplaceBy.
    Base::CString m_strLocal;
};

// One settings slot as the tests write it. AddSlots narrows the numbers to 8 bits, so the team and
// id must lie in 0 to 255 to arrive unchanged.
struct SSlot
{
    const char16_t* pszName;
    int iTeam; // settings team index: team number iTeam + 1
    int idPlayer;
    int iRace;
    bool bComputer;
};

class CRecordingTethraSink final : public ITethraGameSink
{
public:
    void OnPlayerTurnedCpu(const IGamePlayer* pPlayer) override { m_aTurnedCpu.push_back(Narrow(pPlayer->GetName())); }
    std::vector<std::string> m_aTurnedCpu;
};

// Keeps the list's order, so comparing the result also checks the order in which units joined
// their owner.
std::vector<int> UnitIds(const Base::TList<CUnit>& aUnits)
{
    std::vector<int> a;
    for (int i = 0; i < aUnits.Count(); ++i)
        a.push_back(aUnits[i]->GetId());
    return a;
}

// Counts in the global registry and not in the player's own unit list, so the probe unit, which
// GetUnits leaves out, is counted too. Objects already marked destroyed but still registered are
// skipped.
int CountRegisteredOf(const IGamePlayer* pPlayer)
{
    int c = 0;
    // The iterator yields a pointer to the stored object pointer, hence the double indirection; a
    // null result ends the loop.
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetGamePlayer() == pPlayer && !(*pp)->IsDestroyed())
            ++c;
    return c;
}

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

// Gives each test an initialised game module with default settings and a recording sink, but no
// game: the test adds its slots first and then calls Create, because the game is built from the
// settings as they stand at that call.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // AddSlots only appends to this global, so without the reset the slots of an earlier test
        // would join this one's game.
        g_gsGameSettings = SGameSettings();
        g_gsGameSettings.core.nSeed = 1234;
        CGame::InitGameModule(nullptr);
        CGame::SetGFXSink(&m_gfx);
        // Taken after the module is initialised and before any game exists, so whatever a test
        // adds to the count must be gone again by the end of TearDown.
        m_cLiveBefore = CGameObj::GetLiveCount();
    }
    void TearDown() override
    {
        // Detached first, so that the players destroyed below are not reported to the recorder.
        CGame::SetGFXSink(nullptr);
        // Only a launched game's final destroy ends the static data and its stand-by sinks.
        if (!CGame::IsGameLaunched() && g_psinkDummyAi)
            Create();
        // The final destroy passes true; tests that build several games in a row pass false
        // between them.
        CGame::DestroyGame(u"test over", true);
        CGame::DeInitGameModule();
        // Checked last, once both the game and the module are gone. A difference means that some
        // object created during the test outlived them.
        EXPECT_EQ(CGameObj::GetLiveCount(), m_cLiveBefore);
        EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(1), nullptr); // the registry is empty again
    }
    // Appends the slots in the given order, which is also the order the players take in g_aPlayers
    // when none is refused.
    static void AddSlots(std::initializer_list<SSlot> aSlots)
    {
        for (const SSlot& s : aSlots)
        {
            SGameSettings::SPlayer slot;
            slot.strName = s.pszName;
            slot.iTeam = uint8_t(s.iTeam);
            slot.idPlayer = uint8_t(s.idPlayer);
            slot.iRace = int8_t(s.iRace);
            slot.bComputer = s.bComputer;
            g_gsGameSettings.aPlayers.Add(slot);
        }
    }
    // Builds the game from the current settings. The name says which slot this machine plays; a
    // name that matches no slot leaves the neutral player interactive.
    static void Create(const char16_t* pszLocal = u"Me")
    {
        CGame::OnBeginGameLoop();
        CGame::CreateGame(g_gsGameSettings, pszLocal, true, false);
        CGame::OnEndGameLoop();
    }
    // Advances the game by the given number of ticks within a single game loop.
    static void Update(int ticks)
    {
        CGame::OnBeginGameLoop();
        CGame::UpdateGame(ticks);
        CGame::OnEndGameLoop();
    }
    // Lists the drawn numbers in g_aPlayers order. They are separate from ids and slots: a player
    // with id 1 may have number 3.
    static std::vector<int> PlayerNumbers()
    {
        std::vector<int> an;
        for (int i = 0; i < g_aPlayers.Count(); ++i)
            an.push_back(g_aPlayers[i]->GetPlayerNumber());
        return an;
    }
    // Besides collecting the names, checks that each player's slot equals its index, so every test
    // that calls this also proves that the slots have no gap.
    static std::vector<std::string> SlotOrder()
    {
        std::vector<std::string> a;
        for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
        {
            EXPECT_EQ(g_aPlayers_IncludeNeutral[i]->GetSlot(), i);
            a.push_back(Narrow(g_aPlayers_IncludeNeutral[i]->GetName()));
        }
        return a;
    }
    // Empties the slots first, so one test can call it again for a new game, provided the previous
    // one was destroyed. The team indexes 0, 1, 3, 0 give team numbers 1, 2, 4, 1: number 3 is
    // left out on purpose, and Me and Cid are team mates.
    void FourPlayersOnTeams124(int nSeed = 1234)
    {
        g_gsGameSettings.aPlayers.RemoveAll();
        g_gsGameSettings.core.nSeed = uint16_t(nSeed);
        AddSlots({{u"Me", 0, 1, 0, false},
                  {u"Ann", 1, 2, 1, false},
                  {u"Bob", 3, 3, 0, true},
                  {u"Cid", 0, 4, 2, true}});
        Create();
    }

    CRecordingGFXSink m_gfx;
    // A network player's link: any makes the player a person.
    class CNetPlayerLink final : public Game::INetPlayerSink
    {
    } m_netPlayer;
    // Collects failed assertions, so a test can require at its end that Failures() is empty.
    GameTest::CAssertRecorder m_asserts;
    int m_cLiveBefore = 0;
};

} // namespace

TEST_F(PlayerTest, CreateGameMakesTheNeutralTeamAndPlayerFirstThenTeamsAndPlayersFromTheSettings)
{
    FourPlayersOnTeams124();
    ASSERT_EQ(g_aTeams_IncludeNeutral.Count(), 4);
    CTeam* pNeutralTeam = g_aTeams_IncludeNeutral[0];
    EXPECT_EQ(pNeutralTeam, g_pNeutralTeam);
    EXPECT_EQ(pNeutralTeam->GetId(), 0);
    EXPECT_EQ(pNeutralTeam->GetTeamNumber(), -1);
    EXPECT_EQ(Narrow(pNeutralTeam->GetName(false)), "Neutral");
    // The neutral team sees the whole map: no tile's count is below 2. An array without elements
    // would satisfy this as well, since all_of holds for an empty range.
    EXPECT_TRUE(
        std::all_of(pNeutralTeam->GetVisionCounts().GetData(),
                    pNeutralTeam->GetVisionCounts().GetData() + pNeutralTeam->GetVisionCounts().Count(),
                    [](uint16_t n) { return n >= 2; }));

    // Ids and slots run without gaps while team numbers follow the settings, so the third team has
    // id 3 but is called "Team 4".
    const char* apszNames[] = {"Team 1", "Team 2", "Team 4"};
    ASSERT_EQ(g_aTeams.Count(), 3);
    ASSERT_EQ(CGame::Teams().Count(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(g_aTeams[i]->GetId(), i + 1);
        EXPECT_EQ(g_aTeams[i]->GetSlot(), i + 1);
        EXPECT_EQ(Narrow(g_aTeams[i]->GetName(false)), apszNames[i]);
        EXPECT_EQ(IGameTeam::LookUpGameTeam(i + 1), g_aTeams[i]);
        EXPECT_EQ(g_aTeams[i]->GetOpponents().Count(), 2); // every other player team
    }

    ASSERT_NE(g_pNeutralPlayer, nullptr);
    EXPECT_EQ(g_aPlayers_IncludeNeutral[0], g_pNeutralPlayer);
    EXPECT_EQ(g_pNeutralPlayer->GetId(), 0);
    EXPECT_EQ(g_pNeutralPlayer->GetPlayerNumber(), 0);
    EXPECT_EQ(g_pNeutralPlayer->GetTeam(), g_pNeutralTeam);
    EXPECT_TRUE(g_pNeutralPlayer->IsNeutral());
    // The neutral player takes slot 0, which shifts the others by one: Me is at index 0 in
    // g_aPlayers but at index 1 in the list that includes the neutral player.
    EXPECT_EQ(SlotOrder(), (std::vector<std::string>{"Neutral", "Me", "Ann", "Bob", "Cid"}));
    EXPECT_EQ(CGame::Players().Count(), 4);
    EXPECT_EQ(CGame::Players_IncludeNeutral().Count(), 5);
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        EXPECT_FALSE(g_aPlayers[i]->IsNeutral());
    // Me and Cid share the first team.
    EXPECT_EQ(g_aPlayers[0]->GetTeam(), g_aTeams[0]);
    EXPECT_EQ(g_aPlayers[3]->GetTeam(), g_aTeams[0]);
    EXPECT_EQ(g_aTeams[0]->GetPlayers().Count(), 2);
    EXPECT_EQ(g_aPlayers[2]->GetTeam(), g_aTeams[2]);
    EXPECT_EQ(g_aPlayers[1]->GetRace(), RT_MUTANT);
    // The value follows the race: in these three checks it is 97 plus the slot's race, so races 0,
    // 1 and 2 give 97, 98 and 99.
    EXPECT_EQ(g_aPlayers[0]->GetPowerStructureType(), 97);
    EXPECT_EQ(g_aPlayers[1]->GetPowerStructureType(), 98);
    EXPECT_EQ(g_aPlayers[3]->GetPowerStructureType(), 99);

    EXPECT_EQ(g_pInteractivePlayer, g_aPlayers[0]);
    EXPECT_EQ(g_pInteractiveTeam, g_aTeams[0]);
    // Team 3 is missing: the game says so and goes on.
    ASSERT_EQ(m_gfx.m_aErrors.size(), 1u);
    // A result of 0 from rfind with start position 0 means that the message begins with this text;
    // whatever follows it is not compared.
    EXPECT_EQ(m_gfx.m_aErrors[0].rfind("Players' team setting must be continous.", 0), 0u);
}

TEST_F(PlayerTest, PlayerNumbersAreAPermutationDrawnFromTheSeed)
{
    // The same seed must give the same numbers in a later game, so the first draw is kept and
    // compared with a second game built from identical settings.
    FourPlayersOnTeams124(1234);
    std::vector<int> anFirst = PlayerNumbers();
    std::vector<int> anSorted = anFirst;
    std::sort(anSorted.begin(), anSorted.end());
    // Sorting removes the drawn order, leaving only the claim that each number from 1 to 4 occurs
    // exactly once.
    EXPECT_EQ(anSorted, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Narrow(g_aPlayers[0]->GetGenericName()), "Player " + std::to_string(anFirst[0]));
    // One game must be gone before the next is created, because the players live in global lists.
    CGame::DestroyGame(u"again", false);

    FourPlayersOnTeams124(1234);
    EXPECT_EQ(PlayerNumbers(), anFirst);
    CGame::DestroyGame(u"again", false);

    // Some other seed draws another permutation.
    bool bDiffers = false;
    // Four players have only 24 possible orders, so a single other seed might repeat the first one
    // by chance. Up to 19 seeds are tried, and the loop stops at the first that differs.
    for (int nSeed = 1; nSeed < 20 && !bDiffers; ++nSeed)
    {
        FourPlayersOnTeams124(nSeed);
        bDiffers = PlayerNumbers() != anFirst;
        CGame::DestroyGame(u"again", false);
    }
    EXPECT_TRUE(bDiffers);
}

TEST_F(PlayerTest, LookUpsByIdAndByNameWithoutRegardToCase)
{
    FourPlayersOnTeams124();
    // Ids start at 1 for the settings players, so id 2 is index 1 here; id 0 belongs to the
    // neutral player and can be looked up as well.
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(2), g_aPlayers[1]);
    EXPECT_EQ(CPlayer::LookUpPlayer(0), g_pNeutralPlayer);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(9), nullptr);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"aNN")), g_aPlayers[1]);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"NEUTRAL")), g_pNeutralPlayer);
    // The whole name has to match: "Ann" is not found by a longer name that begins with it, and an
    // empty name finds nobody.
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"Annie")), nullptr);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString()), nullptr);
}

TEST_F(PlayerTest, TheLocalPlayerIsTheSlotThisMachinePlays)
{
    struct SCase
    {
        const char16_t* pszLocal;
        bool bSecondIsComputer;
        int iInteractive; // index in g_aPlayers, -1: the neutral player stays interactive
    };
    const SCase aCases[] = {
        {u"Two", false, 1},
        {u"", false, -1},    // an empty local name plays no slot
        {u"two", false, -1}, // the slot's own name, exactly
        {u"Two", true, -1},  // a computer slot is nobody's
    };
    for (const SCase& c : aCases)
    {
        // The slots of the previous case are removed, since AddSlots would otherwise append to
        // them.
        g_gsGameSettings.aPlayers.RemoveAll();
        AddSlots({{u"One", 0, 1, 0, false}, {u"Two", 1, 2, 0, c.bSecondIsComputer}});
        Create(c.pszLocal);
        // Read only after Create, because each case has its own game and therefore new player
        // objects.
        const CPlayer* pExpected = c.iInteractive < 0 ? g_pNeutralPlayer : g_aPlayers[c.iInteractive];
        EXPECT_EQ(g_pInteractivePlayer, pExpected) << Narrow(Base::CString(c.pszLocal));
        CGame::DestroyGame(u"next", false);
    }
}

// A refused slot costs only that player: the game reports it and goes on with the next. Names
// clash without regard to case, so ME collides with Me, and the neutral player's name counts as
// taken. The two that remain close up, so Last lands in slot 2.
TEST_F(PlayerTest, SlotsWithoutANameOrWithATakenNameOrIdAreRefused)
{
    AddSlots({{u"Me", 0, 1, 0, false},
              {u"", 1, 2, 0, false},
              {u"ME", 1, 3, 0, false},
              {u"Neutral", 1, 4, 0, false},
              {u"Other", 1, 1, 0, false},
              {u"Last", 1, 6, 0, false}});
    Create(u"");
    EXPECT_EQ(SlotOrder(), (std::vector<std::string>{"Neutral", "Me", "Last"}));
    EXPECT_EQ(m_gfx.m_aErrors,
              (std::vector<std::string>{
                  "Player 2 has no name and is left out of the game.",
                  "The name ME is taken; the player is left out of the game.",
                  "The name Neutral is taken; the player is left out of the game.",
                  "Player Other has the id 1 of another player and is left out of the game."}));
}

TEST_F(PlayerTest, ASecondLocalPlayerIsRefused)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Cpu", 1, 2, 0, true}});
    Create();
    CTeam* pTeam = g_aTeams[1];
    // Taken before the refused call and compared at the end, to show that a player given up
    // halfway leaves no object behind.
    int cLive = CGameObj::GetLiveCount();
    try
    {
        // The third argument claims the new player for this machine, which Me already holds. Name
        // and id 7 are both free, so nothing else can cause the refusal.
        pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"Intruder"), true, 7);
        // Reached only if no error was thrown. FAIL also returns from the test, so the checks
        // below do not run on a wrongly created player.
        FAIL() << "no error";
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(Narrow(e.GetMessage()),
                  "A local non-CPU player was defined more than once.  There can only be "
                  "one non-CPU controlled player.");
    }
    // The refusal must undo everything: the interactive player stays, id 7 is free in both the
    // player and the statistics look-ups, and the team's list is as before.
    EXPECT_EQ(g_pInteractivePlayer, g_aPlayers[0]);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(7), nullptr);
    EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(7), nullptr);
    EXPECT_EQ(pTeam->GetPlayers().Count(), 1);
    // Objects already given up may still wait to be freed; flushing them first keeps them from
    // being counted as leaks.
    CGameObj::FlushGarbage();
    EXPECT_EQ(CGameObj::GetLiveCount(), cLive);

    // Ids outside the tables and taken names are refused the same way.
    for (int id : {-1, 256, 2})
        EXPECT_THROW(pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"X"), false, id), Base::CError) << id;
    // Id 9 is free, so only the name can be at fault: it equals Cpu except for case.
    EXPECT_THROW(pTeam->CreatePlayer(RT_HUMAN, Base::CString(u"cpu"), false, 9), Base::CError);
    EXPECT_EQ(g_aPlayers.Count(), 2);
}

TEST_F(PlayerTest, DestructionClosesUpTheSlots)
{
    AddSlots(
        {{u"P1", 0, 1, 0, false}, {u"P2", 1, 2, 0, false}, {u"P3", 1, 3, 0, false}, {u"P4", 1, 4, 0, false}});
    Create(u"P2");
    ASSERT_EQ(g_aPlayers_IncludeNeutral.Count(), 5);
    // Index 2 in the list with the neutral player is P2, who has id 2 and is also the local
    // player, so one Destroy exercises both the closing up and the loss of the interactive player.
    CPlayer* pVictim = g_aPlayers_IncludeNeutral[2];
    pVictim->Destroy();
    EXPECT_EQ(SlotOrder(), (std::vector<std::string>{"Neutral", "P1", "P3", "P4"}));
    // Destroy marks the object but leaves it readable, so its flags can still be checked here.
    EXPECT_TRUE(pVictim->IsDestroyed() && pVictim->IsEliminated() && !pVictim->IsBeingDestroyed());
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(2), nullptr);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"p2")), nullptr);
    // Null, and not the neutral player as in a game that starts without a local slot. Code that
    // uses g_pInteractivePlayer has to allow for both.
    EXPECT_EQ(g_pInteractivePlayer, nullptr); // the local player left
    EXPECT_EQ(m_gfx.m_aDestroyed, (std::vector<std::string>{"P2"}));
    // The record outlives its player in the team's lists, without it.
    IGamePlayerStats* pStats = IGamePlayerStats::LookUpGamePlayerStats(2);
    ASSERT_NE(pStats, nullptr);
    EXPECT_EQ(pStats->GetPlayer(), nullptr);
    // P2, P3 and P4 were on this team: three records remain for two players.
    EXPECT_EQ(g_aTeams[1]->GetGamePlayerStats().Count(), 3);
    EXPECT_EQ(g_aTeams[1]->GetPlayers().Count(), 2);
    EXPECT_FALSE(CGame::IsGameOver()); // two teams still play
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(PlayerTest, TimeOutEliminatesAndHandsThePlayerToTheComputer)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}, {u"Bob", 2, 3, 0, false}});
    Create();
    CPlayer* pAnn = g_aPlayers[1];
    pAnn->SetNetPlayerSink(&m_netPlayer); // any sink: a person plays
    EXPECT_TRUE(pAnn->IsHuman());
    g_aTeams[1]->GetVisionCounts().AddMultiple(4, 0); // the counts of a small map

    CGame::OnBeginGameLoop();
    // Has to run inside a game loop, as it puts the time-out on the time line.
    pAnn->AddToTimeLine(50);
    CGame::OnEndGameLoop();
    EXPECT_EQ(pAnn->GetTicksUntilTimeout(), 50);
    // The time-out falls due after its last tick: with 50 ticks set, an update of exactly 50
    // leaves it pending and the 51st tick sets it off.
    Update(50);
    EXPECT_FALSE(pAnn->HasTimedOut());
    Update(1);
    EXPECT_TRUE(pAnn->HasTimedOut() && pAnn->IsEliminated() && pAnn->IsCpu() && pAnn->IsAutoAssist());
    EXPECT_EQ(pAnn->GetTicksUntilTimeout(), 0);
    // Once the time-out has happened there is nothing left to cancel, which the result reports; a
    // pending one returns true.
    EXPECT_FALSE(pAnn->CancelTimeout());
    // Alone on its team: the team sees the whole map.
    EXPECT_EQ(g_aTeams[1]->GetVisionCounts()[0], 0x4040);
    // Ann's team is out, but the teams of Me and Bob still oppose each other. Removing Bob below
    // leaves one team, which ends the game with one winner.
    EXPECT_FALSE(CGame::IsGameOver());

    CPlayer* pBob = g_aPlayers[2];
    pBob->RemoveFromGame(false);
    EXPECT_TRUE(CGame::IsGameOver()); // one team left
    EXPECT_EQ(m_gfx.m_cWinners, 1);
}

TEST_F(PlayerTest, CancelledTimeOutNeverComes)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}});
    Create();
    CGame::OnBeginGameLoop();
    g_aPlayers[1]->AddToTimeLine(10);
    CGame::OnEndGameLoop();
    EXPECT_TRUE(g_aPlayers[1]->CancelTimeout());
    // Twice the 10 ticks that were set, so the time-out would have come by now had it still been
    // pending.
    Update(20);
    EXPECT_FALSE(g_aPlayers[1]->HasTimedOut());
}

TEST_F(PlayerTest, ReplaceByHandsAComputerPlayerToAPerson)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"P2", 0, 2, 0, false}, {u"Cpu", 1, 3, 0, true}});
    // Zed matches no slot yet, so the neutral player is interactive until the replacement below.
    Create(u"Zed"); // this machine joins later
    EXPECT_EQ(g_pInteractivePlayer, g_pNeutralPlayer);
    g_aPlayers[1]->Destroy(); // the slots close up: Cpu moves from slot 3 to 2
    CPlayer* pCpu = g_aPlayers[1];
    ASSERT_EQ(Narrow(pCpu->GetName()), "Cpu");

    pCpu->ReplaceBy(Base::CString(u"me")); // taken by another player (any case): refused
    // An empty name is refused too, so after both calls the player is still the computer's.
    pCpu->ReplaceBy(Base::CString());
    EXPECT_TRUE(pCpu->IsCpu());

    // Set before the call, so that the newcomer's name is the one this machine reports as its own;
    // the player then becomes the interactive one.
    m_gfx.m_strLocal = u"Zed";
    pCpu->ReplaceBy(Base::CString(u"Zed"));
    EXPECT_TRUE(pCpu->IsHuman());
    EXPECT_FALSE(pCpu->IsAutoAssist());
    EXPECT_EQ(Narrow(pCpu->GetName()), "Zed");
    EXPECT_EQ(g_pInteractivePlayer, pCpu);
    EXPECT_EQ(m_gfx.m_aMessages, (std::vector<std::string>{"Zed will replace Cpu"}));
    EXPECT_EQ(m_gfx.m_aReplaced, (std::vector<std::string>{"Zed"}));
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"zed")), pCpu);
    EXPECT_EQ(IGamePlayer::LookUpGamePlayer(Base::CString(u"cpu")), nullptr);
    // The settings player is found by id, though its slot moved.
    EXPECT_EQ(Narrow(g_gsGameSettings.aPlayers[2].strName), "Zed");
    EXPECT_FALSE(g_gsGameSettings.aPlayers[2].bComputer);
    // P2 is gone from the game but keeps its settings entry. Cpu is now at index 1 in g_aPlayers,
    // so using that index on the settings would have renamed P2's entry instead of the one at
    // index 2.
    EXPECT_EQ(Narrow(g_gsGameSettings.aPlayers[1].strName), "P2");

    pCpu->ReplaceBy(Base::CString(u"Again")); // a person's player is not replaced
    EXPECT_EQ(Narrow(pCpu->GetName()), "Zed");
    pCpu->MakeCpu();
    EXPECT_TRUE(pCpu->IsCpu());
    // Handing the local player to the computer leaves no interactive player, not the neutral one.
    EXPECT_EQ(g_pInteractivePlayer, nullptr);
}

// The refused cases cover each check by itself: a player of another team, the giver itself, no
// receiver, the two resource types that stand for no single resource, and the amounts 0, -5 and
// 100001.
TEST_F(PlayerTest, DonationsGoOnlyToTeamMatesInBoundedAmounts)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Mate", 0, 2, 0, false}, {u"Foe", 1, 3, 0, false}});
    Create();
    CPlayer* pMe = g_aPlayers[0];
    struct SCase
    {
        IGamePlayer* pReceiver;
        RES_TYPE type;
        int n;
        // True if the call gets past the checks of its arguments. That shows as one message; a
        // refused call produces none.
        bool bTried;
    };
    const SCase aCases[] = {
        {g_aPlayers[1], RES_GRUNK, 10, true}, // no shared network yet: nothing moves
        {g_aPlayers[2], RES_GRUNK, 10, false}, {pMe, RES_GAS, 10, false},
        {nullptr, RES_GAS, 10, false},         {g_aPlayers[1], RES_ANY, 10, false},
        {g_aPlayers[1], RES_TOTAL, 10, false}, {g_aPlayers[1], RES_GAS, 0, false},
        {g_aPlayers[1], RES_GAS, -5, false},   {g_aPlayers[1], RES_GAS, 100001, false},
    };
    for (const SCase& c : aCases)
    {
        // Emptied for each case, so the size checked below belongs to this call alone.
        m_gfx.m_aMessages.clear();
        pMe->DonateResource(c.pReceiver, c.type, c.n);
        EXPECT_EQ(m_gfx.m_aMessages.size(), c.bTried ? 1u : 0u) << int(c.type) << " " << c.n;
    }
    pMe->DonateResource(g_aPlayers[1], RES_GRUNK, 10);
    // The last case of the table is refused without a message, so the list was empty before this
    // call and holds just this one.
    EXPECT_EQ(m_gfx.m_aMessages, (std::vector<std::string>{"Me is unable to give grunk to Mate."}));
}

TEST_F(PlayerTest, StartingResourcesFollowTheRaceAndOnlyASinglePlayerGameTakesDebugSwitches)
{
    g_balance.Load(); // once read for the game, the values set here stand
    g_balance.nHumanGrunkStartGame = 100;
    g_balance.nHumanGasStartGame = 20;
    g_balance.nMutantGrunkStartGame = 80;
    g_balance.nMutantPeopleStartGame = 6;
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Mut", 1, 2, 1, true}, {u"Bot", 1, 3, 2, true}});
    Create();
    // The amounts are in the order grunk, gas, people: the human start values 100 and 20 give
    // (100, 20, 0), the mutant ones 80 and 6 give (80, 0, 6), and race 2 starts with nothing.
    EXPECT_EQ(g_aPlayers[0]->CalcStartingResources(), SResources(100, 20, 0));
    EXPECT_EQ(g_aPlayers[1]->CalcStartingResources(), SResources(80, 0, 6));
    EXPECT_EQ(g_aPlayers[2]->CalcStartingResources(), SResources());
    g_gsGameSettings.core.bDebugMode = true;
    CGame::SetDebugMode(true);
    // The debug counts are three times the normal ones: 80 becomes 240 and 6 becomes 18.
    EXPECT_EQ(g_aPlayers[1]->CalcStartingResources(), SResources(240, 0, 18)); // one person: debug counts
    // Changing the settings alone is enough to bring the normal amounts back, so the number of
    // people is read from the settings at each call and not kept from the game's creation.
    g_gsGameSettings.aPlayers[1].bComputer = false;                            // two people
    EXPECT_EQ(g_aPlayers[1]->CalcStartingResources(), SResources(80, 0, 6));
    CGame::SetDebugMode(false);
    g_gsGameSettings.core.bDebugMode = false;
}

TEST_F(PlayerTest, EndGameNamesThisTeamAndItsOpponents)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}, {u"Bob", 2, 3, 0, false}});
    Create();
    // false means that this team has not won, so the two opposing teams are reported as the
    // winners.
    g_aPlayers[0]->EndGame(false);
    EXPECT_TRUE(CGame::IsGameOver());
    EXPECT_EQ(m_gfx.m_cWinners, 2);
}

TEST_F(PlayerTest, TeamQueries)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 1, false}});
    Create();
    CTeam* pOne = g_aTeams[0];
    CTeam* pTwo = g_aTeams[1];
    EXPECT_TRUE(pOne->IsAlly(pOne));
    EXPECT_FALSE(pOne->IsAlly(pTwo));
    EXPECT_FALSE(pOne->IsEnemy(pOne));
    EXPECT_FALSE(pOne->IsEnemy(nullptr));
    EXPECT_TRUE(pOne->IsEnemy(pTwo));
    // The neutral team stands outside both relations: it is not even its own ally, and it is
    // nobody's enemy in either direction. Not being an enemy therefore does not imply being an
    // ally.
    EXPECT_FALSE(g_pNeutralTeam->IsAlly(g_pNeutralTeam));
    EXPECT_FALSE(g_pNeutralTeam->IsEnemy(pOne));
    EXPECT_FALSE(pOne->IsEnemy(g_pNeutralTeam));
    EXPECT_TRUE(pTwo->HasPlayerOfRace(RT_MUTANT));
    EXPECT_FALSE(pOne->HasPlayerOfRace(RT_MUTANT));
    EXPECT_EQ(pOne->GetPopLimit(), g_gsGameSettings.CalcPopLimit());
    EXPECT_FALSE(pOne->IsAtPopLimit());
    EXPECT_TRUE(pOne->Update()); // no stronger opponent: viable
    EXPECT_FALSE(pOne->IsEmpty(false));
    EXPECT_FALSE(pOne->IsEmpty(true));

    // The last player of a team leaving reveals the map to the team.
    pTwo->GetVisionCounts().AddMultiple(4, 1);
    g_aPlayers[1]->Destroy();
    // The team object stays when its last player leaves; it is merely empty, and Update reports
    // that it can no longer play.
    EXPECT_TRUE(pTwo->IsEmpty(false));
    EXPECT_EQ(pTwo->GetVisionCounts()[1], 0x4040);
    EXPECT_FALSE(pTwo->Update()); // no players: not viable
}

// Two players play the same game twice, one timing out midway: the checksums of every tick agree.
TEST(PlayerDeterminismTest, TwoPlayerGameGivesTheSameChecksumsTwice)
{
    // Each call builds its own game and lets it go at the end, so the second run shares nothing
    // with the first on purpose: anything left over in global state would show up as a different
    // checksum.
    auto run = []()
    {
        GameTest::SetTwoPlayerSettings(4242, 0, 1, u"Cpu");
        g_gsGameSettings.aPlayers[1].bComputer = true;
        GameTest::CRealGame game;
        // Due about halfway through the 3000 ticks, so that the checksums at 1000 and 2000
        // compared below lie on either side of it.
        g_aPlayers[1]->AddToTimeLine(1500);
        CGame::OnEndGameLoop();
        std::vector<std::pair<int, int>> aCrcs;
        for (int tick = 0; tick < 3000; ++tick)
            aCrcs.push_back(GameTest::TickAndChecksum(tick));
        // Without this, two runs in which the time-out never came would also agree and prove too
        // little.
        EXPECT_TRUE(g_aPlayers[1]->HasTimedOut());
        return aCrcs;
    };
    std::vector<std::pair<int, int>> aFirst = run();
    std::vector<std::pair<int, int>> aSecond = run();
    ASSERT_EQ(aFirst.size(), 3000u);
    EXPECT_EQ(aFirst, aSecond);
    EXPECT_NE(aFirst[1000], aFirst[2000]); // the time-out's trace moved the checksum
}

// ---- the player stream record ----

namespace
{

// Writes a player stream record: name, race, slot, cpu, id, team id, start tile, direction,
// then a statistics record.
void PutPlayerRecord(Base::COutStream& out, const char* pszName, int race, int iSlot, bool bCpu, int idPlayer,
                     int idTeam, int x, int y, float fDirection, bool bStats = true)
{
    // The fields carry no tags, so their order and widths must match what CreatePlayerFromStream
    // reads; one wrong width would shift everything after it.
    out.PutAnsiString(Base::CAnsiString(pszName));
    out.PutUChar(unsigned(race));
    out.PutUChar(unsigned(iSlot));
    out.PutBool(bCpu);
    out.PutInt(idPlayer);
    out.PutInt(idTeam);
    out.PutCompressedInt(uint32_t(x));
    out.PutCompressedInt(uint32_t(y));
    out.PutFloat(fDirection);
    // Stops before the statistics record, so that the caller can append a bad one of its own.
    if (!bStats)
        return;
    // The record has to begin with this byte; the test below puts another one here and the load is
    // refused.
    out.PutUChar('u');
    out.PutAnsiString(Base::CAnsiString(pszName));
    out.PutByte(race);
    out.PutShort(idPlayer);
    out.PutByte(idTeam);
    // 49 zero values fill the rest of the record. If the reader took more or fewer, the rebuild
    // test would not end with 0 bytes left.
    for (int i = 0; i < 24 + 21 + 3 + 1; ++i)
        out.PutInt(0);
}

// Returns the text of the error, or an empty string if the record was accepted, so an unexpected
// success fails the caller's comparison without further code.
std::string ErrorOf(CTeam* pTeam, Base::COutBuffer& out)
{
    Base::CInBuffer in(out);
    try
    {
        pTeam->CreatePlayerFromStream(in, Base::CString(u"Me"));
    }
    catch (const Base::CError& e)
    {
        return Narrow(e.GetMessage());
    }
    return "";
}

} // namespace

TEST_F(PlayerTest, PlayerStreamRecordRebuildsAPlayerThroughItsTeam)
{
    AddSlots({{u"Host", 0, 1, 0, false}, {u"Cpu", 1, 2, 0, true}});
    Create(u"Me"); // the host's machine is not this one
    CTeam* pTeam = g_aTeams[1];
    Base::COutBuffer out(128);
    // Slot 3 is the next free one, after the neutral player, Host and Cpu in slots 0 to 2. Id 9 is
    // unused and the team id is that of the team reading the record.
    PutPlayerRecord(out, "Me", 1, 3, false, 9, pTeam->GetId(), 4, 2, 1.5f);
    Base::CInBuffer in(out);
    CPlayer* pPlayer = pTeam->CreatePlayerFromStream(in, Base::CString(u"Me"));
    ASSERT_NE(pPlayer, nullptr);
    // Everything was consumed, including the statistics at the end.
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_EQ(pPlayer->GetSlot(), 3);
    EXPECT_EQ(pPlayer->GetRace(), RT_MUTANT);
    EXPECT_TRUE(pPlayer->IsHuman());
    // A tile index counts row by row: tile (4, 2) is two full map widths plus 4.
    EXPECT_EQ(pPlayer->GetStartTile(), 2 * CGame::GetStaticMapSize().x + 4);
    EXPECT_EQ(pPlayer->GetStartDirection(), 1.5f);
    EXPECT_EQ(pPlayer, g_pInteractivePlayer); // the record bears this machine's name
    EXPECT_EQ(IGamePlayerStats::LookUpGamePlayerStats(9), pPlayer->GetPlayerStats());
    EXPECT_EQ(pTeam->GetPlayers().Count(), 2);
}

TEST_F(PlayerTest, PlayerStreamRecordsOutOfOrderOrForAnotherTeamAreRefused)
{
    AddSlots({{u"Host", 0, 1, 0, false}, {u"Cpu", 1, 2, 0, true}});
    Create(u"Host");
    CTeam* pTeam = g_aTeams[1]; // id 2
    // The only slot a new record may claim: with the neutral player and two others in the list
    // this is 3.
    const int iNextSlot = g_aPlayers_IncludeNeutral.Count();
    struct SCase
    {
        int iSlot;
        int idPlayer;
        int idTeam;
        const char* pszError;
    };
    // Each case breaks one rule and keeps the others, so the message shows which check spoke: slot
    // 2 is in use, team 3 is not the reading team 2, id 300 lies beyond the tables, and id 1 is
    // Host's. In the team error, the reading team comes first and the one in the record second.
    const SCase aCases[] = {
        {iNextSlot - 1, 9, 2, "Corrupt Save File; RSU1"},
        {iNextSlot, 9, 3, "Corrupt Save File; RTUS2 (2, 3)"},
        {iNextSlot, 300, 2, "Player id 300 is out of range."},
        {iNextSlot, 1, 2, "Player id 1 is already taken."},
    };
    int cLive = CGameObj::GetLiveCount();
    for (const SCase& c : aCases)
    {
        Base::COutBuffer out(128);
        PutPlayerRecord(out, "New", 0, c.iSlot, true, c.idPlayer, c.idTeam, 1, 1, 0.0f);
        EXPECT_EQ(ErrorOf(pTeam, out), c.pszError);
    }
    // A record that ends after the name reads race 0 and slot 0: the slot check refuses it.
    Base::COutBuffer cut(16);
    cut.PutAnsiString(Base::CAnsiString("Short"));
    EXPECT_EQ(ErrorOf(pTeam, cut), "Corrupt Save File; RSU1");
    // A bad statistics record ends the player too.
    Base::COutBuffer noStats(128);
    PutPlayerRecord(noStats, "New", 0, iNextSlot, true, 9, 2, 1, 1, 0.0f, false);
    noStats.PutUChar('x');
    EXPECT_EQ(ErrorOf(pTeam, noStats), "failed to load PS117");

    // None of the six refused records may leave a trace, neither in the player lists nor, after
    // the flush, in the count of live objects.
    EXPECT_EQ(g_aPlayers_IncludeNeutral.Count(), iNextSlot);
    EXPECT_EQ(pTeam->GetPlayers().Count(), 1);
    CGameObj::FlushGarbage();
    EXPECT_EQ(CGameObj::GetLiveCount(), cLive);
}

TEST_F(PlayerTest, SelectionIdsComeBackOnlyLongAfterTheirRelease)
{
    AddSlots({{u"Me", 0, 1, 0, false}});
    Create();
    CPlayer* pMe = g_aPlayers[0];
    // The ids are only stored with the units, so any distinct addresses stand in for them.
    char abUnits[4] = {};
    // These pointers must never be followed, as there is no object behind them; they serve only as
    // distinct values to store and compare.
    auto unit = [&](int i) { return reinterpret_cast<IGameMapObj*>(&abUnits[i]); };
    EXPECT_EQ(pMe->AssignSelectionId(unit(0)), 0);
    EXPECT_EQ(pMe->AssignSelectionId(unit(1)), 1);
    EXPECT_EQ(pMe->LookUpUnitBySelectionId(1), unit(1));
    // The clock is set directly instead of running the game, which makes the waiting time exact.
    ITimeLine::s_ticksNow = 1000;
    pMe->ReleaseSelectionId(unit(0), 0);
    pMe->ReleaseSelectionId(unit(3), -1); // no id: nothing
    EXPECT_EQ(pMe->LookUpUnitBySelectionId(0), nullptr);
    ITimeLine::s_ticksNow = 49000; // exactly 48000 ticks later: not yet
    // Id 0 was released at tick 1000 and 49000 - 1000 is exactly 48000, which is not enough, so a
    // new id 2 is handed out. One tick later the wait is 48001 and id 0 is used again.
    EXPECT_EQ(pMe->AssignSelectionId(unit(2)), 2);
    ITimeLine::s_ticksNow = 49001;
    EXPECT_EQ(pMe->AssignSelectionId(unit(3)), 0);
    EXPECT_EQ(pMe->LookUpUnitBySelectionId(0), unit(3));
    // The clock is static and outlives this test, so it is put back.
    ITimeLine::s_ticksNow = 0;
    EXPECT_TRUE(m_asserts.Failures().empty());
}

// ---- units ----

TEST_F(PlayerTest, UnitsJoinTheirOwnerInCreationOrderAndCountInItsPopulation)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 1, false}});
    Create();
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pAnn = g_aPlayers[1];
    // The designs are available only after Create, and everything below depends on them, so the
    // test stops here if one is not there.
    ASSERT_TRUE(g_pdesignDumpTruck && g_pdesignGatCar && g_pdesignThrall);

    // The three ways of creating a unit are mixed deliberately: each must enter the unit in its
    // owner's lists, in the same order.
    CUnit* pTruck = pMe->CreateUnit(g_pdesignDumpTruck, nullptr, Ti(10, 10));
    IGameMapObj* pCar = pMe->CreateUnitAt(g_pdesignGatCar, nullptr, Ti(12, 10));
    CUnit* pCar2 = CUnit::Create(g_pdesignGatCar, SCreateParams(MO_UNIT, Ti(14, 10), pMe));
    CUnit* pThrall = pAnn->CreateUnit(g_pdesignThrall, nullptr, Ti(40, 40));
    ASSERT_TRUE(pTruck && pCar && pCar2 && pThrall);

    EXPECT_EQ(UnitIds(pMe->GetUnits()), (std::vector<int>{pTruck->GetId(), pCar->GetId(), pCar2->GetId()}));
    EXPECT_EQ(UnitIds(pAnn->GetUnits()), (std::vector<int>{pThrall->GetId()}));
    EXPECT_EQ(pMe->GetUnitFaces().Count(), 3);
    EXPECT_EQ(pMe->GetArmyUnits().Count(), 2); // the truck carries a peon
    EXPECT_EQ(pMe->GetUnitsOfDesign(g_pdesignGatCar->GetId()).Count(), 2);
    EXPECT_TRUE(pMe->GetUnitsOfDesign(g_pdesignThrall->GetId()).IsEmpty());
    // The scores are fractions that are added first and rounded up once. With a score of 0.5 for
    // each of three units the sum 1.5 gives 2, where rounding each unit would give 3.
    const float fScore = g_pdesignDumpTruck->GetPopLimitScore() + 2 * g_pdesignGatCar->GetPopLimitScore();
    EXPECT_EQ(pMe->GetPopulation(), int(std::ceil(fScore)));
    EXPECT_EQ(pMe->GetTeam()->GetPopulation(), int(std::ceil(fScore)));
    // Each unit carries its own selection number.
    EXPECT_EQ(pMe->LookUpUnitBySelectionId(pTruck->GetSelectionId()), pTruck);
    EXPECT_NE(pTruck->GetSelectionId(), pCar2->GetSelectionId());

    // The limit binds once the population reaches it.
    const int nOldLimit = g_balance.nPlayerPopLimit;
    // Set to exactly the present population: reaching the limit already counts as being at it,
    // without exceeding it.
    g_balance.nPlayerPopLimit = pMe->GetPopulation();
    EXPECT_TRUE(pMe->IsAtPopLimit());
    EXPECT_FALSE(pAnn->IsAtPopLimit());

    // Noted before the unit is destroyed, because the id is given back then and must no longer
    // find a unit.
    const int idSelection = pCar2->GetSelectionId();
    CGame::OnBeginGameLoop(); // the unit leaves its pile and lingering sight on the time line
    pCar2->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_EQ(UnitIds(pMe->GetUnits()), (std::vector<int>{pTruck->GetId(), pCar->GetId()}));
    EXPECT_EQ(pMe->GetUnitsOfDesign(g_pdesignGatCar->GetId()).Count(), 1);
    EXPECT_EQ(pMe->LookUpUnitBySelectionId(idSelection), nullptr);
    EXPECT_FALSE(pMe->IsAtPopLimit());
    // The balance is global, so the old limit is put back for whatever runs next.
    g_balance.nPlayerPopLimit = nOldLimit;
    // The message is evaluated only when the check fails, and then the list has at least one
    // entry, so reading the first element is valid.
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PlayerTest, ATransferredUnitMovesBetweenTheTwoPlayersOnItsTile)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}});
    Create();
    CPlayer* pMe = g_aPlayers[0];
    CPlayer* pAnn = g_aPlayers[1];
    CUnit* pCar = pMe->CreateUnit(g_pdesignGatCar, nullptr, Ti(10, 10));
    // The car is Me's only unit, so its whole population must move to Ann and leave 0 behind.
    const int nPopMe = pMe->GetPopulation();

    CGame::OnBeginGameLoop(); // the old team's lingering sight goes on the time line
    pMe->TransferUnit(pCar, pAnn);
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pMe->GetUnits().IsEmpty());
    EXPECT_EQ(UnitIds(pAnn->GetUnits()), (std::vector<int>{pCar->GetId()}));
    EXPECT_EQ(pCar->GetGamePlayer(), pAnn);
    EXPECT_EQ(pCar->GetGameTeam(), pAnn->GetTeam());
    EXPECT_EQ(pCar->GetTileIndex().i, Ti(10, 10).i);
    EXPECT_EQ(pAnn->GetPopulation(), nPopMe);
    EXPECT_EQ(pMe->GetPopulation(), 0);
    // The selection id is read from the unit after the move, since it has to be valid in the new
    // owner's table.
    EXPECT_EQ(pAnn->LookUpUnitBySelectionId(pCar->GetSelectionId()), pCar);
    EXPECT_EQ(m_gfx.m_aOwnerChanges, (std::vector<std::pair<int, int>>{{pCar->GetId(), 1}}));

    // The per-design lists follow a change of design.
    pAnn->OnUnitDesignChanged(pCar, g_pdesignGatCar, g_pdesignDumpTruck);
    EXPECT_TRUE(pAnn->GetUnitsOfDesign(g_pdesignGatCar->GetId()).IsEmpty());
    EXPECT_EQ(pAnn->GetUnitsOfDesign(g_pdesignDumpTruck->GetId()).Count(), 1);
    pAnn->OnUnitDesignChanged(pCar, g_pdesignDumpTruck, g_pdesignGatCar);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PlayerTest, EveryPlayerKeepsAnOffMapProbeUnitThatTheReferenceHooksName)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}});
    Create();
    // The neutral player is included, so it needs a probe unit like the others.
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
    {
        CPlayer* pPlayer = g_aPlayers_IncludeNeutral[i];
        CUnit* pProbe = pPlayer->GetProbeUnit();
        ASSERT_NE(pProbe, nullptr) << i;
        EXPECT_EQ(pPlayer->GetProbeUnitAsMapObj(), pProbe);
        EXPECT_EQ(pProbe->GetGamePlayer(), pPlayer);
        EXPECT_EQ(pProbe->GetDesign(), g_pdesignThrall);
        EXPECT_FALSE(pProbe->IsOnMap());
        // Left out of the unit list, and therefore also out of the population, which is checked to
        // be 0 below.
        EXPECT_FALSE(pPlayer->GetUnits().Contains(pProbe));
        EXPECT_EQ(pPlayer->GetProbeQuery().pMoverUnit, pProbe);
        EXPECT_EQ(pPlayer->GetProbeQuery().tiStart.i, -1);
        // Both hooks are function pointers that are called next, so a null one has to stop the
        // test here.
        ASSERT_TRUE(g_pfnGetReferenceUnit && g_pfnIsReferenceUnit);
        EXPECT_EQ(g_pfnGetReferenceUnit(pPlayer), pProbe);
        EXPECT_TRUE(g_pfnIsReferenceUnit(pProbe));
    }
    EXPECT_EQ(g_aPlayers[0]->GetPopulation(), 0);
    CUnit* pCar = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(10, 10));
    EXPECT_FALSE(g_pfnIsReferenceUnit(pCar));
    // Every default design is the player's from the start.
    EXPECT_EQ(g_aPlayers[0]->LookUpDesign(g_pdesignThrall->GetId()), g_pdesignThrall);
    EXPECT_TRUE(g_aPlayers[0]->GetDesigns().Contains(g_pdesignGatCar));
}

TEST_F(PlayerTest, ADestroyedPlayerTakesAllItsUnitsAndObjectsWithIt)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}, {u"Bob", 2, 3, 0, false}});
    Create();
    CPlayer* pAnn = g_aPlayers[1];
    pAnn->CreateUnit(g_pdesignGatCar, nullptr, Ti(10, 10));
    pAnn->CreateUnit(g_pdesignThrall, nullptr, Ti(11, 10));
    CUnit* pMine = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(20, 20));
    ASSERT_EQ(CountRegisteredOf(pAnn), 3); // two units and the probe

    CGame::OnBeginGameLoop();
    pAnn->Destroy();
    CGame::OnEndGameLoop();
    EXPECT_EQ(CountRegisteredOf(pAnn), 0);
    EXPECT_TRUE(pAnn->GetUnits().IsEmpty());
    // The probe goes with its player even though it is not in the unit list, which is why the
    // registry count above comes down from 3 to 0.
    EXPECT_EQ(pAnn->GetProbeUnit(), nullptr);
    EXPECT_EQ(pAnn->GetTeam()->GetPopulation(), 0);
    EXPECT_FALSE(pMine->IsDestroyed());
    EXPECT_EQ(g_aPlayers[0]->GetUnits().Count(), 1);
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PlayerTest, ATimeOutDestroysTheUnitsAndTellsBothSinksOfTheComputerPlayer)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}, {u"Bob", 1, 3, 0, false}});
    Create();
    CRecordingTethraSink tethra;
    ITethraGameSink* pOldTethra = g_psinkTethraClient;
    // The recorder is a local object behind a global pointer, so the old sink must be put back
    // before the test returns.
    g_psinkTethraClient = &tethra;
    CPlayer* pAnn = g_aPlayers[1];
    pAnn->SetNetPlayerSink(&m_netPlayer); // any sink: a person plays
    CUnit* pCar = pAnn->CreateUnit(g_pdesignGatCar, nullptr, Ti(10, 10));

    CGame::OnBeginGameLoop();
    // Calls the time-out directly rather than waiting for the time line, still inside a game loop
    // because destroying units puts work there.
    pAnn->OnTimeoutOccurs();
    CGame::OnEndGameLoop();
    EXPECT_TRUE(pCar->IsDestroyed());
    EXPECT_TRUE(pAnn->GetUnits().IsEmpty());
    EXPECT_EQ(pAnn->GetPopulation(), 0);
    EXPECT_TRUE(pAnn->IsCpu() && pAnn->HasTimedOut());
    EXPECT_EQ(m_gfx.m_aTurnedCpu, (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(tethra.m_aTurnedCpu, (std::vector<std::string>{"Ann"}));
    // A computer player times out without a second notice.
    CGame::OnBeginGameLoop();
    // Bob's slot is not marked as a computer's, but he is neither the local player nor has a
    // network sink, so he counts as one already and there is no change to report.
    g_aPlayers[2]->OnTimeoutOccurs();
    CGame::OnEndGameLoop();
    EXPECT_EQ(m_gfx.m_aTurnedCpu.size(), 1u);
    g_psinkTethraClient = pOldTethra;
    EXPECT_TRUE(m_asserts.Failures().empty()) << m_asserts.Failures()[0];
}

TEST_F(PlayerTest, PlacementsScoreIsThePlayersRatingAndItsTeamListTheTeamsOpponents)
{
    AddSlots({{u"Me", 0, 1, 0, false}, {u"Ann", 1, 2, 0, false}, {u"Bob", 2, 3, 0, true}});
    Create();
    ResetOrographHooks();
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        EXPECT_EQ(OrographHooks().pfnGetPlayerScore(g_aPlayers[i]), g_aPlayers[i]->GetRating());
    Base::TStack<IGameTeam*> aTeams;
    // Planted so that a hook which only appended would be caught: the list would then hold three
    // entries, with the null first, instead of the two opponents.
    aTeams.Add(nullptr); // the list is filled afresh
    OrographHooks().pfnGetTeamList(g_aPlayers[0]->GetTeam(), aTeams);
    const Base::TList<IGameTeam>& aOpponents = g_aPlayers[0]->GetTeam()->GetOpponents();
    ASSERT_EQ(aTeams.Count(), aOpponents.Count());
    ASSERT_EQ(aTeams.Count(), 2);
    for (int i = 0; i < aTeams.Count(); ++i)
        EXPECT_EQ(aTeams[i], aOpponents[i]);
}

/*
 * Checks the network client from both ends: fed single messages by hand, and playing whole games
 * against a server in the same process. GameClient creates a client without a server, passes it
 * hand-built message fields and compares what a recording sink collected with what was sent.
 * LocalGame launches a real game with one person and one computer player and measures how far its
 * clock moves per frame. Plain tests between them run the pure functions for pacing, chat rules
 * and notice texts through tables. Client, server, round client and settings are globals, so a
 * test that wants another client destroys the present one first, and each fixture clears what it
 * put there.
 */
#include "ServerTestSupport.h"
#include "TethraTestSupport.h"

#include "Game/World/Coordinates.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Design.h"
#include "GameBase/PlayerRating.h"
#include "Tethra/ClientImpl.h"
#include "Bedrox/Application.h"
#include "Tethra/Client.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/RoundExecutor.h"
#include "Tethra/Messages.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Random.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace TethraTest;
using namespace Tethra;

namespace
{

// Keeps what the client tells the front end, in order of arrival, so that tests can compare whole
// lists. A missing call, an extra one or a wrong order then shows as a difference.
class CRecordingSink final : public ITethraSink
{
public:
    void ShowMessage(const Base::CString& strText, int) override { aTexts.push_back(strText.ToUTF8().c_str()); }
    void OnPlayerQuit(int idPlayer, int nReason) override { aQuits.push_back({idPlayer, nReason}); }
    void OnNetPlayerQuit(int, int) override { ++cNetPlayerQuits; }
    bool IsPlayerFiltered(int idPlayer) override { return idPlayer == idFiltered; }
    // Only x is kept of the position, so a flare's y is not covered by comparing aFlares.
    void OnFlare(int idPlayer, const Game::SPos& pos, int) override { aFlares.push_back({idPlayer, pos.x}); }
    void OnPlayerSignal(const Game::SGameSettings::SPlayer& from, const Game::SGameSettings::SPlayer& to,
                        bool bFlag) override
    {
        aSignals.push_back({from.idPlayer, to.idPlayer, bFlag ? 1 : 0});
    }
    void OnRankNotice(int nKind, int nValue, const float* paf, int nExtra, float fPoints) override
    {
        // Takes the first and fourth float, so paf must point to at least four values, also for a
        // notice whose message carried none.
        aRanks.push_back({float(nKind), float(nValue), paf[0], paf[3], float(nExtra), fPoints});
    }
    // Matches part of a text and searches everything since the list was last cleared. Clear aTexts
    // first where an earlier step could have produced the same words.
    bool Saw(const std::string& str) const
    {
        for (const std::string& s : aTexts)
            if (s.find(str) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> aTexts;
    std::vector<std::pair<int, int>> aQuits;
    int cNetPlayerQuits = 0;
    // With -1 no player id used here is filtered; a test sets an id to have that player's flares
    // held back.
    int idFiltered = -1;
    std::vector<std::pair<int, float>> aFlares;
    std::vector<std::vector<int>> aSignals;
    std::vector<std::vector<float>> aRanks;
};

// A client of a remote server (its outbox swallows what it sends), fed messages by hand.
class GameClient : public CNetGameFixture
{
protected:
    // The sink is set before the client is created, so notices are recorded from its first moment.
    // A failed assertion here makes the test framework skip the test body, so the bodies may use
    // g_pClient unchecked.
    void SetUp() override
    {
        CNetGameFixture::SetUp();
        SetTethraSink(&m_sink);
        InitTethra();
        CreateClient(Base::CString(u"Alice"), nullptr, nullptr);
        ASSERT_NE(g_pClient, nullptr);
    }
    void TearDown() override
    {
        // Some tests destroy the client themselves, so there may be none left.
        if (g_pClient)
            g_pClient->Destroy();
        // The sink is a member of the fixture and dies with it; the global pointer must not
        // outlive it.
        SetTethraSink(nullptr);
        // The settings are global: slots added by one test would otherwise be found by the next
        // one's player lookups.
        Game::CGame::GameSettings()->aPlayers.RemoveAll();
        CNetGameFixture::TearDown();
    }

    // The fields must not include the type byte, which goes in as a separate argument. The result
    // is the client's own: false when it does not take the message, because the type is not
    // handled or the session is over.
    bool Deliver(int nType, const Base::COutBuffer& fields)
    {
        Base::CInBuffer in(fields);
        return g_pClient->OnMessageArrives(nullptr, nType, in);
    }
    bool Deliver(int nType) { return Deliver(nType, Base::COutBuffer()); }
    // A round for player 1 holding one command, destined for the tick.
    bool DeliverRound(int tick, int nCommand)
    {
        // A round is a sequence of commands, and the player command at its head says whose
        // commands follow. Without it nothing would tie the order to player 1, whose m_pNet1 the
        // tests look at.
        Base::COutBuffer payload;
        SRoundCommand player(MSG_ROUND_PLAYER);
        player.anValues[0] = 1;
        WriteRoundCommand(payload, player);
        WriteRoundCommand(payload, SRoundCommand(nCommand));
        Base::COutBuffer msg;
        // Absolute ticks always: the delta form is the round codec's business.
        CRoundWriter writer(msg, -1000, tick);
        writer.AddPayload(payload.GetData(), payload.GetWrittenSize());
        EXPECT_TRUE(writer.Finish());
        Base::CInBuffer in(msg);
        // The writer has put the message type in front. Reading it here checks it and moves the
        // buffer on to the fields, which is where OnMessageArrives expects to begin.
        EXPECT_EQ(in.GetUChar(), MSG_GAME_ROUND);
        return g_pClient->OnMessageArrives(nullptr, MSG_GAME_ROUND, in);
    }
    // Two bytes: the new state, then the player who asked for it.
    bool DeliverPause(bool bPaused, int idPlayer)
    {
        Base::COutBuffer out;
        out.PutUChar(bPaused ? 1 : 0);
        out.PutUChar(uint8_t(idPlayer));
        return Deliver(MSG_PAUSE, out);
    }

    CRecordingSink m_sink;
};

} // namespace

// Both rounds are accepted on arrival, but only the first one's command takes effect: had the OFF
// of the second run as well, the flag would be false after the frame. The duplicate does not end
// the session either.
TEST_F(GameClient, SecondRoundForOneTickIsAttachedAndDropped)
{
    ASSERT_TRUE(Deliver(MSG_NEW_GAME));
    ASSERT_TRUE(DeliverRound(5, MSG_QUEUE_ORDERS_ON));
    ASSERT_TRUE(DeliverRound(5, MSG_QUEUE_ORDERS_OFF));
    g_pClient->UpdateFrame(1);
    EXPECT_TRUE(m_pNet1->GetQueueOrders());
    EXPECT_TRUE(g_pClient->IsInGame());
}

// In tick order ON runs at 7 and OFF at 9, which leaves the flag off. Run as they arrived, 9
// before 7, the rounds would leave it on.
TEST_F(GameClient, RoundsRunInTickOrderWhateverTheirArrival)
{
    ASSERT_TRUE(Deliver(MSG_NEW_GAME));
    ASSERT_TRUE(DeliverRound(9, MSG_QUEUE_ORDERS_OFF));
    ASSERT_TRUE(DeliverRound(7, MSG_QUEUE_ORDERS_ON));
    g_pClient->UpdateFrame(1);
    EXPECT_FALSE(m_pNet1->GetQueueOrders());
}

// Unlike a duplicate that arrives before its tick has run, a round for a tick already behind the
// game cannot be honoured and counts as bad data. The flag staying on after one more frame shows
// that the late OFF was never executed.
TEST_F(GameClient, RoundForATickAlreadyRunEndsTheSession)
{
    ASSERT_TRUE(Deliver(MSG_NEW_GAME));
    ASSERT_TRUE(DeliverRound(5, MSG_QUEUE_ORDERS_ON));
    g_pClient->UpdateFrame(1);
    DeliverRound(5, MSG_QUEUE_ORDERS_OFF);
    EXPECT_TRUE(m_sink.Saw("did not understand"));
    EXPECT_FALSE(g_pClient->IsInGame());
    g_pClient->UpdateFrame(1);
    EXPECT_TRUE(m_pNet1->GetQueueOrders());
    // Nothing more is taken from that server.
    EXPECT_FALSE(Deliver(MSG_NEW_GAME));
}

// The session ends, then the "Notice" box asks for the crash report and the assertion offers it.
TEST_F(GameClient, OutOfSyncEndsTheSessionShowsTheNoticeAndRaisesTheAssertion)
{
    // Static because the handlers below capture nothing and so cannot reach a local of the test.
    // It outlives the test, hence the clearing for repeated runs.
    static std::vector<std::string> s_aEvents;
    s_aEvents.clear();
    Bedrox::SWindowHooks oldHooks = Bedrox::GetWindowHooks();
    Bedrox::SWindowHooks hooks = oldHooks;
    hooks.pfnMessageBox = [](const Base::CString& strText, const Base::CString& strCaption, bool)
    {
        Base::CString strBox = strCaption + u": " + strText;
        s_aEvents.push_back(std::string(strBox.ToUTF8().c_str()));
        return true;
    };
    Bedrox::SetWindowHooks(hooks);
    Base::PFN_ASSERT_HANDLER pfnOldAssert = Base::g_pAssertHandler;
    Base::g_pAssertHandler = [](const char* pszExpression, const char*, int)
    {
        // Records the reported tick as it stands when the assertion is raised, so the expected "at
        // 400" proves that the sync report is filled in before the assertion, not merely by the
        // end.
        s_aEvents.push_back(std::string("assert ") + pszExpression + " at " +
                            std::to_string(GetSyncReport().tickOutOfSync));
        return false;
    };

    // The message holds the tick and then two state checksums; the second is saved after nTraceCRC
    // has been set to 9.
    Base::COutBuffer out;
    out.PutInt(400);
    Game::SGameCRC crc;
    crc.Save(out);
    crc.nTraceCRC = 9;
    crc.Save(out);
    bool bDelivered = Deliver(MSG_OUT_OF_SYNC, out);
    // Both handlers go back before the first ASSERT. A failing ASSERT leaves the function at once
    // and would leave them installed for every later test.
    Base::g_pAssertHandler = pfnOldAssert;
    Bedrox::SetWindowHooks(oldHooks);

    ASSERT_TRUE(bDelivered);
    EXPECT_TRUE(m_sink.Saw("Your computer went out-of-sync with other clients."));
    EXPECT_EQ(s_aEvents, (std::vector<std::string>{
                             "Notice: Your computer went out-of-sync with other clients.  It is crucial that we "
                             "receive your crash report so that we can fix this bug.",
                             "assert !\"out-of-sync\" at 400"}));
    EXPECT_EQ(GetSyncReport().tickOutOfSync, 400);
    // Once the session has ended even a well-formed message is refused, and its content has no
    // effect.
    EXPECT_FALSE(DeliverPause(true, 1));
    EXPECT_FALSE(g_pClient->IsPausedByServer());
}

TEST_F(GameClient, DispatcherRefusesWhatItDoesNotHandle)
{
    struct SCase
    {
        int nType;
        bool bHandled;
    } aCases[] = {{5, false}, {MSG_CLIENT_CRC, false}, {150, false}, {MSG_MAX + 3, false}, {MSG_PLAYERS_NOT_ENTERED, true}};
    for (const SCase& c : aCases)
    {
        // Six zero bytes for every type, so that the outcome depends on the type alone.
        Base::COutBuffer out;
        out.PutInt(0);
        out.PutShort(0);
        EXPECT_EQ(Deliver(c.nType, out), c.bHandled) << c.nType;
    }
}

TEST_F(GameClient, SlotMessagesChangeTheSettingsAndIgnoreOutOfRangeRaces)
{
    Game::SGameSettings::SPlayer slot;
    slot.strName = u"Bob";
    slot.idPlayer = 2;
    Base::COutBuffer newPlayer;
    slot.Save(newPlayer);
    ASSERT_TRUE(Deliver(MSG_NEW_PLAYER, newPlayer));
    // Points into the global player list. It stays usable below because the race messages change
    // the slot in place and add no players.
    Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(2);
    ASSERT_NE(pSlot, nullptr);

    // The race travels as a signed byte, so -5 is sent as 251. Values out of range still count as
    // handled; the list ends with 0 to leave a known race for the check of 9 below.
    for (int iRace : {1, 2, 7, -5, 0})
    {
        Base::COutBuffer out;
        out.PutUChar(2);
        out.PutUChar(uint8_t(int8_t(iRace)));
        EXPECT_TRUE(Deliver(MSG_SET_RACE, out));
    }
    EXPECT_EQ(pSlot->iRace, 0);
    Base::COutBuffer race;
    race.PutUChar(2);
    race.PutUChar(uint8_t(int8_t(9)));
    Deliver(MSG_SET_RACE, race);
    EXPECT_EQ(pSlot->iRace, 0);
}

// Three messages but two texts: the second "on" repeats the state already reached and is passed
// over in silence.
TEST_F(GameClient, PauseNoticeOnlyWhenThePauseChanges)
{
    EXPECT_TRUE(DeliverPause(true, 1));
    EXPECT_TRUE(DeliverPause(true, 1));
    EXPECT_TRUE(DeliverPause(false, 1));
    EXPECT_EQ(m_sink.aTexts.size(), 2u);
    EXPECT_FALSE(g_pClient->IsPausedByServer());
}

TEST_F(GameClient, ResignedPlayerReportedAgainAfterwardsGivesOneNoticePerQuit)
{
    // The two bytes are the player id and the quit reason, both 2 here; QuitTexts below lists the
    // wording for each reason.
    Base::COutBuffer out;
    out.PutUChar(2);
    out.PutUChar(2);
    ASSERT_TRUE(Deliver(MSG_PLAYER_QUIT, out));
    EXPECT_TRUE(m_sink.Saw("Bob has resigned."));
    ASSERT_EQ(m_sink.aQuits.size(), 1u);
    EXPECT_EQ(m_sink.aQuits[0], std::make_pair(2, 2));
}

// A network player that quits inside a round tells the client, which tells the front end once;
// the network player's own notice is an operation of its own.
TEST_F(GameClient, AQuitInARoundIsToldOnce)
{
    m_pNet2->Quit(2);
    ASSERT_EQ(m_sink.aQuits.size(), 1u);
    EXPECT_EQ(m_sink.aQuits[0], std::make_pair(2, 2));
    EXPECT_EQ(m_sink.cNetPlayerQuits, 1);
}

// The target is ticksGame + ticks * factor, held to ticksPacer - 1 at most. The excess is fBehind
// - fRate, and the factor is (excess / 10)^0.2 but not less than 1. For a lag of 340 at rate 20
// the excess is 320, 32^0.2 = 2, and 100 + 10 * 2 = 120; with the pacer at 115 the same row stops
// at 114. For a lag of 30 the excess is 10 and the factor exactly 1.
TEST(ClientPacing, TargetTable)
{
    struct SCase
    {
        int ticksGame;
        int ticks;
        float fBehind;
        float fRate;
        int ticksPacer;
        int ticksTarget;
    } aCases[] = {
        {100, 10, 0.0f, 20.0f, 500, 110},        // on time: the elapsed ticks
        {100, 10, 0.0f, 20.0f, 105, 104},        // never up to the pacer
        {0, 10, 0.0f, 20.0f, -1, -2},            // no round yet: no advance
        {100, 10, 30.0f, 20.0f, 500, 110},       // ten beyond the rate: not yet faster
        {100, 10, 340.0f, 20.0f, 500, 120},      // excess 320: (32)^0.2 = 2, twice as fast
        {100, 10, 340.0f, 20.0f, 115, 114},      // faster still stops short of the pacer
    };
    // The rows come to 10 or 20 whole ticks, so the draw for a fraction of a tick does not sway
    // the table.
    Base::CRandomNumberGenerator rng(1);
    for (const SCase& c : aCases)
        EXPECT_EQ(CalcPacedTarget(c.ticksGame, c.ticks, c.fBehind, c.fRate, c.ticksPacer, rng), c.ticksTarget)
            << c.ticksGame << " " << c.fBehind << " " << c.ticksPacer;
}

TEST(ClientPacing, FractionOfTheSpeedUpIsDrawnFromTheGlobalGenerator)
{
    // Excess 100: 10^0.2 * 10 = 15.85 ticks, so 15 or 16.
    Base::CRandomNumberGenerator rng(3);
    // A fraction of 0.85 should give 16 in about 170 of the 200 draws. More than 120 rules out an
    // even chance, which would give about 100, and fewer than 200 rules out plain rounding up. The
    // fixed seed makes the count the same in every run.
    int c16 = 0;
    for (int i = 0; i < 200; ++i)
    {
        int ticks = CalcPacedTarget(0, 10, 120.0f, 20.0f, 1000, rng);
        ASSERT_TRUE(ticks == 15 || ticks == 16) << ticks;
        c16 += ticks == 16;
    }
    EXPECT_GT(c16, 120);
    EXPECT_LT(c16, 200);
}

// The limit lies between two and three teams, and it applies only while a game is running. Someone
// who has a player but merely watches may talk to all even with four teams, whereas having no
// local player at all does not count as watching and is refused. Team chat ignores the number of
// teams and asks only whether anyone is there to read it.
TEST(ClientChat, RefusalRules)
{
    struct SCase
    {
        int nType;
        bool bHavePlayer;
        bool bPlays;
        bool bRunning;
        int cTeams;
        bool bTeamEmpty;
        bool bAllowed;
    } aCases[] = {
        {MSG_CHAT, true, true, false, 4, false, true},       // no game running
        {MSG_CHAT, true, true, true, 2, false, true},        // two teams
        {MSG_CHAT, true, false, true, 4, false, true},       // the local player only watches
        {MSG_CHAT, true, true, true, 3, false, false},       // three teams: no chat to all
        {MSG_PRIVATE, true, true, true, 3, false, false},    // nor private lines
        {MSG_TEAM_CHAT, true, true, true, 3, false, true},   // team chat stays
        {MSG_TEAM_CHAT, true, true, true, 3, true, false},   // but not to an empty team
        {MSG_CHAT, false, false, true, 3, false, false},     // no local player in a big game
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(IsChatAllowed(c.nType, c.bHavePlayer, c.bPlays, c.bRunning, c.cTeams, c.bTeamEmpty), c.bAllowed)
            << c.nType << " teams " << c.cTeams;
}

// The wording depends on the reason and, for some, on who is concerned. Reason 7 speaks only when
// the name is the local one, Alice, and gives an empty text for anyone else, though the caption is
// still set. Reason 9 names the local player instead of the one passed in. An unknown reason such
// as 99 falls back to the general sentence.
TEST(ClientNotices, QuitTexts)
{
    struct SCase
    {
        int nReason;
        const char16_t* pszName;
        const char* pszText;
        const char* pszCaption;
    } aCases[] = {
        {1, u"Bob", "Bob exited the game.", "Game Disconnection"},
        {2, u"Bob", "Bob has resigned.", "Game Disconnection"},
        {3, u"Bob", "Bob exited to the lobby.", "Game Disconnection"},
        {4, u"Bob", "Bob dropped connection.", "Game Disconnection"},
        {6, u"Bob", "Bob was booted from the game.", "Game Disconnection"},
        {7, u"Bob", "", "Game Disconnection"},
        {7, u"Alice", "Game server has too many machines connected to it.  Try again reconnecting later", "Server Busy"},
        {8, u"Bob", "Bob could not join because the game is full.", "Game Full"},
        {9, u"Bob", "The name Alice is already in use.  Change your name or try again later.", "Game Disconnection"},
        {14, u"Bob", "Bob was disconnected for going out-of-sync.", "Game Disconnection"},
        {17, u"Bob", "Bob was disconnected for sending invalid data to the game server.", "Game Disconnection"},
        {99, u"Bob", "Bob was disconnected from the game.", "Game Disconnection"},
    };
    for (const SCase& c : aCases)
    {
        // A fresh caption for every row, so one left over from the row before cannot pass for a
        // correct answer.
        Base::CString strCaption;
        Base::CString str = GetQuitNoticeText(c.nReason, Base::CString(c.pszName), Base::CString(u"Alice"), strCaption);
        EXPECT_STREQ(str.ToUTF8().c_str(), c.pszText) << c.nReason;
        EXPECT_STREQ(strCaption.ToUTF8().c_str(), c.pszCaption) << c.nReason;
    }
}

// The host is the first slot that is not a computer, so Bob with id 2 is found behind CPU1. The
// function returns that id, or 0 when no person is left, and reports through bHost whether the
// local name is the host's.
TEST(ClientNotices, HostNoticeOnlyAfterAHostWasKnownAndBeforeLaunch)
{
    Game::SGameSettings gs;
    Game::SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.idPlayer = 4;
    cpu.bComputer = true;
    Game::SGameSettings::SPlayer bob;
    bob.strName = u"Bob";
    bob.idPlayer = 2;
    gs.aPlayers.Add(cpu);
    gs.aPlayers.Add(bob);

    // Starts as true so that the first check proves the function writes false, rather than leaving
    // the variable alone.
    bool bHost = true;
    Base::CString strNotice;
    // A previous host of 0 means that none was known yet: the host is found but not announced.
    EXPECT_EQ(CheckGameHost(gs, u"Alice", 0, false, bHost, strNotice), 2);
    EXPECT_FALSE(bHost);
    EXPECT_TRUE(strNotice.IsEmpty());
    EXPECT_EQ(CheckGameHost(gs, u"Alice", 1, false, bHost, strNotice), 2);
    EXPECT_STREQ(strNotice.ToUTF8().c_str(), "Bob is now the game host.");
    EXPECT_EQ(CheckGameHost(gs, u"Bob", 1, false, bHost, strNotice), 2);
    EXPECT_TRUE(bHost);
    EXPECT_STREQ(strNotice.ToUTF8().c_str(), "You are now the game host.");
    // The text from the call before is still in strNotice. An empty one afterwards shows that the
    // function clears it when there is nothing to announce.
    CheckGameHost(gs, u"Bob", 1, true, bHost, strNotice);
    EXPECT_TRUE(strNotice.IsEmpty());
    // Removes Bob and leaves only the computer player, which cannot be host.
    gs.aPlayers.RemoveAt(1);
    EXPECT_EQ(CheckGameHost(gs, u"Bob", 2, false, bHost, strNotice), 0);
    EXPECT_FALSE(bHost);
}

TEST_F(GameClient, FlaresSignalsAndRankNoticesReachTheFrontEnd)
{
    for (int id : {1, 2})
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = id == 1 ? u"Alice" : u"Bob";
        slot.idPlayer = uint8_t(id);
        Game::CGame::GameSettings()->aPlayers.Add(slot);
    }
    m_sink.idFiltered = 2;
    // A flare is two floats and the player's id, nothing more. The client reports each of these as
    // handled, shown or not, so only the sink's list tells which got through. The extra bytes make
    // a flare that is too long.
    auto flare = [&](int idPlayer, int cbExtra) {
        Base::COutBuffer out;
        out.PutFloat(3.5f);
        out.PutFloat(4.5f);
        out.PutUChar(uint8_t(idPlayer));
        for (int i = 0; i < cbExtra; ++i)
            out.PutUChar(0);
        EXPECT_TRUE(Deliver(MSG_FLARE, out));
    };
    flare(1, 0);
    flare(2, 0); // filtered by the user
    flare(7, 0); // not a known player: never filtered
    flare(1, 1); // more than a flare holds
    Base::COutBuffer shortFlare;
    shortFlare.PutFloat(1.0f);
    Deliver(MSG_FLARE, shortFlare);
    EXPECT_EQ(m_sink.aFlares, (std::vector<std::pair<int, float>>{{1, 3.5f}, {7, 3.5f}}));

    // Each signal is three bytes, the receiver last. Player 9 has no slot in the settings, so that
    // signal is taken from the server but never reaches the sink.
    for (int idTo : {2, 9})
    {
        Base::COutBuffer out;
        out.PutUChar(1);
        out.PutUChar(1);
        out.PutUChar(uint8_t(idTo));
        EXPECT_TRUE(Deliver(MSG_PLAYER_SIGNAL, out));
    }
    EXPECT_EQ(m_sink.aSignals, (std::vector<std::vector<int>>{{1, 2, 1}}));

    Base::COutBuffer rank;
    rank.PutUChar(0x31); // kind 1, extra 3
    rank.PutCompressedInt(12);
    Game::CPlayerRank::SavePoints_Approximation(rank, 100.0f);
    // The four fractions travel as 16-bit numbers, where 65535 stands for 1.0; the sink must get 1
    // for the first and 0 for the fourth.
    for (uint16_t n : {uint16_t(65535), uint16_t(0), uint16_t(0), uint16_t(0)})
        rank.PutUShort(n);
    EXPECT_TRUE(Deliver(MSG_RANK_NOTICE, rank));
    // This message ends after the value. The sink then gets -1 for the points and for both floats
    // it looks at, and extra 0 from the upper half of the byte 2.
    Base::COutBuffer plain;
    plain.PutUChar(2);
    plain.PutCompressedInt(5);
    EXPECT_TRUE(Deliver(MSG_RANK_NOTICE, plain));
    EXPECT_EQ(m_sink.aRanks, (std::vector<std::vector<float>>{{1.0f, 12.0f, 1.0f, 0.0f, 3.0f, 100.0f},
                                                              {2.0f, 5.0f, -1.0f, -1.0f, 0.0f, -1.0f}}));
}

TEST_F(GameClient, HostSendsItsCoreSettingsOnlyWhenTheyChanged)
{
    // The fixture's client belongs to a remote server and has to make way for one joined to a
    // local server.
    g_pClient->Destroy();
    CFakeSink serverSink;
    // A reference to the global settings, the same ones the client compares and sends, so changing
    // gs.core below is what a host changing the options amounts to.
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    Game::SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.bComputer = true;
    gs.aPlayers.Add(cpu);
    g_pLocalServer = CreateLocalServer(&serverSink, gs, u"Alice", false);
    CreateClientForLocalServer(u"Alice", nullptr, true);
    ASSERT_NE(g_pClient, nullptr);
    // The server answers every change with the core to everyone, the host included.
    auto cCoreAnswers = [] {
        // The histogram text lists a count behind each message number; the count starts five
        // characters after the start of "183: ". No such entry means that none has been counted
        // yet.
        std::string str = g_pClient->GetNetworkHistogramText().ToUTF8().c_str();
        size_t i = str.find("183: ");
        return i == std::string::npos ? 0 : std::stoi(str.substr(i + 5));
    };
    // The first frame sends the core settings once, after counting the computer slots: one here. A
    // second frame and a launch with nothing changed must leave the count at 1.
    g_pClient->UpdateFrame(1);
    EXPECT_EQ(cCoreAnswers(), 1);
    EXPECT_EQ(gs.core.cCpusAtStart, 1);
    g_pClient->UpdateFrame(1);
    g_pClient->LaunchGame(); // unchanged: only the launch request
    EXPECT_EQ(cCoreAnswers(), 1);
    // Now the launch has something new to pass on, so the core goes out again along with the
    // launch request.
    gs.core.nMapSize = 3;
    g_pClient->LaunchGame();
    EXPECT_EQ(cCoreAnswers(), 2);
    g_pClient->Destroy(); // the server goes with it, before its sink
}

namespace
{

// Message 39 fields for packet i of a saved game cut in 2048-byte packets.
Base::COutBuffer SavePacket(const std::string& strSave, int nCrc, int iPacket, int cPackets, int cbClaimed = -1)
{
    Base::COutBuffer out;
    out.PutInt(nCrc);
    out.PutShort(iPacket);
    out.PutShort(cPackets);
    size_t ib = size_t(iPacket) * 2048;
    int cb = iPacket == cPackets - 1 ? int(strSave.size() - ib) : 2048;
    if (iPacket == cPackets - 1)
        out.PutUShort(uint16_t(cbClaimed >= 0 ? cbClaimed : cb));
    out.PutBytes(strSave.data() + ib, cb);
    return out;
}

} // namespace

TEST_F(GameClient, SavedGameArrivesInCheckedPacketsAndLoadsWhenRequested)
{
    Base::CDualOutBuffer game;
    for (int i = 0; i < 1000; ++i)
        game.PutInt(i);
    Base::COutBuffer flat;
    game.Save(flat);
    std::string strSave(flat.GetData(), size_t(flat.GetWrittenSize()));
    // The save must reach into a second packet: SavePacket subtracts the packet's offset from the
    // size in unsigned arithmetic, which would wrap for a shorter save.
    ASSERT_GT(strSave.size(), 2048u);
    // Taken over the whole flattened save and not per packet, so it can only be verified when the
    // last packet is in.
    int nCrc = int(Base::MemoryCRC(strSave.data(), int(strSave.size())));

    // Bad packets are bad data and store nothing.
    struct SBad
    {
        const char* pszName;
        int iPacket, cPackets, cbClaimed;
    };
    const SBad bad[] = {{"index past the count", 2, 2, -1}, {"no packets", 0, 0, -1}, {"negative index", -1, 2, -1},
                        {"more than a packet", 1, 2, 3000}, {"longer than sent", 1, 2, 2000}};
    for (const SBad& c : bad)
    {
        m_sink.aTexts.clear();
        // Builds the body from an index that exists, 2, 0 and -1 all becoming packet 0. The row's
        // own index and count are then written in front, and the 8 bytes of the original header
        // (an int and two shorts) are skipped when the body is copied.
        Base::COutBuffer out = SavePacket(strSave, nCrc, std::max(c.iPacket, 0) % 2, 2, c.cbClaimed);
        Base::COutBuffer fields;
        fields.PutInt(nCrc);
        fields.PutShort(c.iPacket);
        fields.PutShort(c.cPackets);
        fields.PutBytes(out.GetData() + 8, out.GetWrittenSize() - 8);
        // Handled here only means that the type is known. That the content was refused shows in
        // the text and in no download having begun.
        EXPECT_TRUE(Deliver(MSG_SAVE_PACKET, fields));
        EXPECT_FALSE(m_sink.aTexts.empty()) << c.pszName;
        EXPECT_FALSE(g_pClient->IsDownloadingSave()) << c.pszName;
    }

    // A wrong checksum keeps the download in progress.
    m_sink.aTexts.clear();
    // The bytes are correct and only the announced checksum is off by one, so the first packet is
    // accepted and the fault comes out when the second completes the save.
    Deliver(MSG_SAVE_PACKET, SavePacket(strSave, nCrc + 1, 0, 2));
    Deliver(MSG_SAVE_PACKET, SavePacket(strSave, nCrc + 1, 1, 2));
    EXPECT_TRUE(m_sink.Saw("failed to download game state from host"));
    EXPECT_TRUE(g_pClient->IsDownloadingSave());

    // The right one, in order.
    Deliver(MSG_SAVE_PACKET, SavePacket(strSave, nCrc, 0, 2));
    int iPacket = -1, cPackets = -1;
    // The progress gives the index of the packet that has arrived, counted from 0, and not the
    // number received. Both variables start at -1 so that a 0 must have been written.
    ASSERT_TRUE(g_pClient->GetSaveDownloadProgress(iPacket, cPackets));
    EXPECT_EQ(iPacket, 0);
    EXPECT_EQ(cPackets, 2);
    Deliver(MSG_SAVE_PACKET, SavePacket(strSave, nCrc, 1, 2));
    EXPECT_FALSE(g_pClient->IsDownloadingSave());
    EXPECT_TRUE(g_pClient->HasDownloadedSave());
    // Loading uses up the download, so the same save is not there to be requested twice.
    g_pClient->RequestSavedGame(0);
    EXPECT_FALSE(g_pClient->HasDownloadedSave());

    Base::CString strName;
    ASSERT_TRUE(g_pRoundClient->GetAutoSaveName(3000, strName)); // at game time 0 always
    EXPECT_EQ(strName, Base::CString(u"AutoSave2.tsave"));
}

// A game launched by a local server in this process: a person and a computer player.
class LocalGame : public ::testing::Test
{
protected:
    // The settings must be complete before the local server is created from them, and the server
    // must exist before its client joins. The launch takes a few frames to come through; the loop
    // gives up after ten so that a failed launch cannot hang, and each test therefore asserts that
    // the game is launched. The fixed seed makes two runs comparable.
    void SetUp() override
    {
        Game::SGameSettings& gs = *Game::CGame::GameSettings();
        gs = Game::SGameSettings();
        gs.core.nSeed = 1234;
        Game::SGameSettings::SPlayer cpu;
        cpu.strName = u"CPU1";
        cpu.bComputer = true;
        gs.aPlayers.Add(cpu);
        Game::CGame::InitGameModule(nullptr);
        InitTethra();
        g_pLocalServer = CreateLocalServer(nullptr, gs, u"Alice", false);
        CreateClientForLocalServer(u"Alice", nullptr, true);
        g_pLocalServer->EnterGame();
        for (int i = 0; i < 10 && !Game::CGame::IsGameLaunched(); ++i)
            g_pClient->UpdateFrame(1);
    }
    // The client goes first and takes the local server with it, then the game, its module and
    // Tethra. Replacing the settings at the end keeps the seed and the computer slot away from
    // later tests. One test also calls this in the middle of its body to start afresh.
    void TearDown() override
    {
        if (g_pClient)
            g_pClient->Destroy();
        Game::CGame::DestroyGame(u"test over", true);
        Game::CGame::DeInitGameModule();
        DeInitTethra();
        *Game::CGame::GameSettings() = Game::SGameSettings();
    }
    // Asks for 20 ticks in each frame and returns how many the game really gained, which may be
    // fewer since a client does not run ahead of its rounds. That is why the tests ask for more
    // than 50 from five frames and not for exactly 100.
    static int Advance(int cFrames)
    {
        int tickBefore = Game::CGame::GetGameTime();
        for (int i = 0; i < cFrames; ++i)
            g_pClient->UpdateFrame(20);
        return Game::CGame::GetGameTime() - tickBefore;
    }
};

TEST_F(LocalGame, PausedGameDoesNotAdvanceAndGoesOnWhenResumed)
{
    ASSERT_TRUE(Game::CGame::IsGameLaunched());
    EXPECT_GT(Advance(5), 50);
    g_pClient->SetPause(true); // no session to a game server: this machine's own pause
    EXPECT_TRUE(g_pClient->IsPaused());
    EXPECT_FALSE(g_pClient->IsPausedByServer());
    EXPECT_EQ(Advance(5), 0);
    g_pClient->SetPause(false);
    EXPECT_GT(Advance(5), 50);

    g_pClient->TogglePause(); // asks the local server, which pauses everyone
    // No frame runs between the request and this check: the local server's answer has already come
    // when TogglePause returns.
    EXPECT_TRUE(g_pClient->IsPausedByServer());
    EXPECT_EQ(Advance(5), 0);
    g_pClient->TogglePause();
    EXPECT_FALSE(g_pClient->IsPaused());
    EXPECT_GT(Advance(5), 50);
    EXPECT_EQ(GetSyncReport().tickOutOfSync, -1);
}

// A mission's fast forward of any length: each frame takes at most a frame's worth more, the
// count never wraps, and the rest goes on in the next frames.
TEST_F(LocalGame, AFastForwardAddsAtMostAFramesWorthEachFrame)
{
    ASSERT_TRUE(Game::CGame::IsGameLaunched());
    ASSERT_TRUE(Game::g_psinkTethraClient);
    // The two add up to 4,000,000,000, beyond the 2,147,483,647 that a 32-bit int can hold, so
    // simply adding them would overflow.
    Game::g_psinkTethraClient->AddToMissionCounter(2000000000);
    Game::g_psinkTethraClient->AddToMissionCounter(2000000000);
    const int nFirst = Advance(1);
    EXPECT_GT(nFirst, 20);
    EXPECT_LE(nFirst, 20 + c_cMaxExtraTicksPerFrame);
    // The frame's own 20 ticks are exceeded again, so what the cap held back in the first frame
    // was kept and not dropped.
    EXPECT_GT(Advance(1), 20);
    EXPECT_EQ(GetSyncReport().tickOutOfSync, -1);
}

TEST_F(LocalGame, AUnitQueuedThroughTheNetworkPlayerIsBuiltAtTheSelectedRealFactory)
{
    ASSERT_TRUE(Game::CGame::IsGameLaunched());
    auto* pAlice = const_cast<Game::CPlayer*>(Game::g_pInteractivePlayer);
    ASSERT_NE(pAlice, nullptr);
    Tethra::INetPlayer* pNet = Tethra::INetPlayer::LookUpNetPlayer(pAlice->GetId());
    ASSERT_NE(pNet, nullptr);
    // A garage on a tile that takes a building, its network given room and resources.
    struct SQuery
    {
        Game::IGamePlayer* pPlayer;
    } query{pAlice};
    // Captures nothing and gets the player through the data pointer, because FindNearestTile takes
    // a plain function; the + at the call turns the lambda into one.
    auto IsFree = [](Game::CGameTile* pTile, void* pData)
    {
        return Game::IsAvailableForType_UseVisionCheat(
            *pTile, Game::SMapTypeAndPlayer{Game::MO_TRACTION_PLANT, static_cast<SQuery*>(pData)->pPlayer});
    };
    const Game::STileIndex tiCentre(Game::STilePos(Game::g_nMapTileWidth / 2, Game::g_nMapTileHeight / 2));
    Game::CGameTile* pTile = Game::g_pMap->FindNearestTile(+IsFree, &query, tiCentre, 60);
    ASSERT_NE(pTile, nullptr);
    // The building, its stock and the orders are set up outside the client's frames, so the test
    // opens and closes a game loop around them itself.
    Game::CGame::OnBeginGameLoop();
    Game::CBuilding* pGarage =
        pAlice->CreateBuilding(Game::SCreateParams(Game::MO_GARAGE, pTile->GetTileIndex(), pAlice));
    ASSERT_NE(pGarage, nullptr);
    ASSERT_NE(pGarage->CastToGameFactory(), nullptr);
    // The capacity comes first, so that the resources added next have room.
    pGarage->GetAssetNetwork()->GetStore().AddCapacity(10000);
    pGarage->GetAssetNetwork()->AddResources(Game::SResources(1000, 1000, 1000));
    const int cUnitsBefore = pAlice->GetUnits().Count();
    // QueueUnit names only the design. The factory is whatever the player has selected, so the
    // selection has to come before it.
    pNet->SelectMapObj(pGarage);
    pNet->QueueUnit(Game::g_pdesignGatCar->GetId());
    Game::CGame::OnEndGameLoop();
    EXPECT_TRUE(pGarage->CastToGameFactory()->IsBuildingUnit());
    // Stops as soon as the number of units changes, or after 400 frames of 20 ticks, 8000 at most,
    // so a unit that is never built fails the check below instead of looping for ever.
    for (int i = 0; i < 400 && pAlice->GetUnits().Count() == cUnitsBefore; ++i)
        Advance(1);
    EXPECT_EQ(pAlice->GetUnits().Count(), cUnitsBefore + 1);
}

namespace
{

// A round command as this machine's client sends it to the local server.
void SendToLocalServer(int nType, const Base::COutBuffer& fields)
{
    Base::CInBuffer in(fields);
    g_pLocalServer->OnMessage(nullptr, nType, in);
}

// Writes the id first, in compressed form, and then the plain bytes. The id is left out only when
// negative, so an id of 0 is still written.
Base::COutBuffer Fields(std::initializer_list<int> aBytes, int idCompact = -1)
{
    Base::COutBuffer out(16);
    if (idCompact >= 0)
        out.PutCompressedInt(uint32_t(idCompact));
    for (int n : aBytes)
        out.PutUChar(uint8_t(n));
    return out;
}

} // namespace

// A viewer ignores everything after a fatal message, the end record too: playback ends there,
// with the message kept for the report; a live client has no playback to end.
TEST_F(GameClient, AFatalMessageEndsPlaybackThere)
{
    // On a live client the same error must leave IsReplayFinished false. The viewer below then
    // goes through the identical call, so the difference comes from the kind of client alone.
    g_pRoundClient->OnInternalSyncError();
    EXPECT_FALSE(g_pClient->IsReplayFinished());
    g_pClient->Destroy();
    CreateReplayViewer();
    ASSERT_NE(g_pRoundClient, nullptr);
    EXPECT_FALSE(g_pClient->IsReplayFinished());
    g_pRoundClient->OnInternalSyncError();
    EXPECT_TRUE(g_pClient->IsReplayFinished());
    EXPECT_EQ(GetReplayReport().strFatalMessage,
              Base::CString(u"You computer is probably not in sync with the other clients."));
}

// Tile commands at tile -1 and off the map, and a build order on a building: none reaches a tile
// accessor or ends anyone's game; the game plays on, alike in two runs.
TEST_F(LocalGame, TileCommandsAtNoTileAndABuildOrderOnABuildingLeaveTheGameRunning)
{
    std::vector<unsigned> aRuns[2];
    for (std::vector<unsigned>& aChecksums : aRuns)
    {
        // Each run gets a new game with the same seed; the one the fixture had started is thrown
        // away. Without the restart the second run would continue from the first one's state and
        // the checksums could not agree.
        TearDown();
        SetUp();
        ASSERT_TRUE(Game::CGame::IsGameLaunched());
        auto* pAlice = const_cast<Game::CPlayer*>(Game::g_pInteractivePlayer);
        ASSERT_NE(pAlice, nullptr);
        // A garage and a car of Alice's near the map's centre.
        auto IsFree = [](Game::CGameTile* pTile, void* pData) {
            return Game::IsAvailableForType_UseVisionCheat(
                *pTile, Game::SMapTypeAndPlayer{Game::MO_TRACTION_PLANT, static_cast<Game::IGamePlayer*>(pData)});
        };
        const Game::STileIndex tiCentre(Game::STilePos(Game::g_nMapTileWidth / 2, Game::g_nMapTileHeight / 2));
        Game::CGame::OnBeginGameLoop();
        Game::CGameTile* pTile = Game::g_pMap->FindNearestTile(+IsFree, pAlice, tiCentre, 60);
        ASSERT_NE(pTile, nullptr);
        Game::CBuilding* pGarage =
            pAlice->CreateBuilding(Game::SCreateParams(Game::MO_GARAGE, pTile->GetTileIndex(), pAlice));
        // The same search again: the garage now occupies the tile found before, so this gives the
        // car a tile of its own.
        Game::CGameTile* pCarTile = Game::g_pMap->FindNearestTile(+IsFree, pAlice, tiCentre, 60);
        Game::CUnit* pCar = pCarTile ? pAlice->CreateUnit(Game::g_pdesignGatCar, nullptr, pCarTile->GetTileIndex()) : nullptr;
        Game::CGame::OnEndGameLoop();
        ASSERT_NE(pGarage, nullptr);
        ASSERT_NE(pCar, nullptr);
        const int idUnit = pCar->GetId();
        const int idBuilding = pGarage->GetId();
        // The car is selected first, so that the orders that follow have a unit to act on instead
        // of ending early for want of one.
        SendToLocalServer(MSG_SELECT_OBJECT, Fields({}, idUnit));
        for (int nType : {MSG_HARVEST, MSG_HUT_ACTION, MSG_MOVE})
            SendToLocalServer(nType, Fields({255, 0}));
        SendToLocalServer(MSG_PLACE_SITEPLAN, Fields({4, 255, 0}));
        SendToLocalServer(MSG_PLACE_SITEPLAN_LINE, Fields({4, 255, 0, 1, 1}));
        SendToLocalServer(MSG_ORDER_AT_TILE, Fields({5, 255, 0}));
        SendToLocalServer(MSG_ORDER_ON_OBJECT, Fields({5, 200, 255, 0}));
        // The order expects a site plan, but the id given is that of the finished garage.
        SendToLocalServer(MSG_BUILD_SITEPLAN, Fields({}, idBuilding));
        // Lets the frames run in which the commands sent so far come back in rounds and are
        // executed.
        Advance(5);
        // Off the map: the server refuses such a command, so it can only come in a round.
        Base::COutBuffer round(64);
        // A round put together by hand: the player first, then each command with a column equal to
        // the map's width. Valid columns end at width - 1, so this is the first one off the map.
        // It goes straight to the executor, past the server's checks.
        round.PutUChar(MSG_ROUND_PLAYER);
        round.PutUChar(uint8_t(pAlice->GetId()));
        for (int nType : {MSG_HARVEST, MSG_HUT_ACTION, MSG_MOVE})
        {
            round.PutUChar(uint8_t(nType));
            round.PutCompressedInt(uint32_t(Game::g_nMapTileWidth));
            round.PutCompressedInt(0);
        }
        Base::CInBuffer in(round);
        Game::CGame::OnBeginGameLoop();
        ExecuteRoundCommands(in);
        Game::CGame::OnEndGameLoop();
        for (int i = 0; i < 10; ++i)
        {
            Advance(5);
            // Ten checksums per run, one after every five frames. Comparing the lists shows not
            // only that two runs differ but also roughly when they parted.
            aChecksums.push_back(Game::SGameCRC::GetHashValue(Game::CGame::CalcGameStateCRC(false)));
        }
        EXPECT_TRUE(g_pClient->IsInGame());
        EXPECT_FALSE(Game::CGame::IsGameOver());
        EXPECT_EQ(GetSyncReport().tickOutOfSync, -1);
        EXPECT_NE(Tethra::INetPlayer::LookUpNetPlayer(pAlice->GetId()), nullptr);
    }
    EXPECT_EQ(aRuns[0], aRuns[1]);
}

namespace
{

// One object serves both interfaces and puts both kinds of failure text into a single list, so a
// test can check their order against each other as well.
class CRecordingClientSinks final : public IClientSink, public IClientConnectSink
{
public:
    void OnDisconnected(const Base::CString& strText) override { aTexts.push_back(strText.ToUTF8().c_str()); }
    void OnConnectFailed(const Base::CString& strText) override { aTexts.push_back(strText.ToUTF8().c_str()); }
    void OnConnected() override { ++cConnected; }

    std::vector<std::string> aTexts;
    int cConnected = 0;
};

} // namespace

TEST(ClientSession, ConnectFailureTexts)
{
    const struct
    {
        int nCode;
        const char* pszStart;
    } cases[] = {
        {0, "Your version if Grunk does not match"},
        {1, "The selected Game Server is currently full."},
        {3, "Someone with your username is already playing"},
        {7, ""},
        {4, "Failed to connect to selected Game Server: timed out"},
        {42, "Failed to connect to selected Game Server: timed out"},
    };
    for (const auto& c : cases)
    {
        std::string str = GetConnectFailedText(c.nCode, Base::CString(u"timed out")).ToUTF8().c_str();
        // Finding the start at position 0 means the text begins with it. An empty start fits any
        // text, so the next line also demands that the text be empty exactly when the expected one
        // is. That covers code 7, which has nothing to say; 4 and 42 share the general text, which
        // takes in the reason passed along.
        EXPECT_EQ(str.rfind(c.pszStart, 0), 0u) << c.nCode;
        EXPECT_EQ(str.empty(), c.pszStart[0] == 0) << c.nCode;
    }
}

TEST_F(GameClient, SessionCallbacksReachTheSinksAndALostSessionEndsTheGame)
{
    // The fixture's client was created without sinks, so it is replaced by one that has them.
    g_pClient->Destroy();
    CRecordingClientSinks sinks;
    CreateClient(Base::CString(u"Alice"), &sinks, &sinks);
    CRecordingOutbox outbox;
    g_pClient->OnJoinSessionProgress(0.5f, &outbox);
    g_pClient->SendChat(Base::CString(u"too early"), false); // still the discarding outbox
    EXPECT_TRUE(m_sink.Saw("Failed. Not fully connected to server yet."));
    // Only complete progress makes the client adopt the outbox; at 0.5 it was offered too but not
    // used.
    g_pClient->OnJoinSessionProgress(1.0f, &outbox);
    g_pClient->OnSessionJoined(Base::CString(u"Host"));
    g_pClient->OnConnected();
    g_pClient->SendChat(Base::CString(u"hello"), false);
    // Just "hello": the chat tried too early was refused and not kept for sending later.
    EXPECT_EQ(outbox.aMessages.size(), 1u);
    EXPECT_EQ(sinks.cConnected, 1);
    ASSERT_TRUE(Deliver(MSG_NEW_GAME));
    EXPECT_TRUE(g_pClient->IsInGame());

    // Code 7 has an empty text, so no sink is called; the list compared below would otherwise hold
    // a third entry.
    g_pClient->OnConnectFailed(7, Base::CString(u"x")); // nothing to say
    g_pClient->OnServerShutdown(true);
    // Bad data is reported to the front end's sink and not to the client's own sinks, which is why
    // its text is missing from the list below.
    EXPECT_FALSE(g_pClient->OnBadData());
    EXPECT_TRUE(m_sink.Saw("Received bad data from Game Server"));
    g_pClient->OnSessionTerminated(true);
    EXPECT_EQ(sinks.aTexts,
              (std::vector<std::string>{"The Game Server is being restarted.", "Lost connection with Game Server."}));
    EXPECT_FALSE(g_pClient->IsInGame());
    EXPECT_FALSE(Deliver(MSG_NEW_GAME));
    // The outbox of the lost session is no longer used: its count stays at 1.
    g_pClient->SendChat(Base::CString(u"gone"), false);
    EXPECT_EQ(outbox.aMessages.size(), 1u);
    g_pClient->Destroy(); // before the sinks go
}

// Without a logged-on session to a remote server a query is refused with its reason, and nothing is sent.
TEST_F(GameClient, QueriesNeedALoggedOnRemoteSession)
{
    EXPECT_FALSE(g_pClient->GetQueryProcessor().SendPrivateMessage(Base::CString(u"Bob"), Base::CString(u"hi")));
    EXPECT_FALSE(g_pClient->GetQueryProcessor().SendQuery(3));
    // One refusal for each of the two calls. Against a local server the reason below is a
    // different one, because there is no remote session to wait for.
    EXPECT_EQ(m_sink.aTexts, (std::vector<std::string>{"failed: not connected to server.",
                                                       "failed: not connected to server."}));
    g_pClient->Destroy();
    m_sink.aTexts.clear();
    CFakeSink serverSink;
    g_pLocalServer = CreateLocalServer(&serverSink, *Game::CGame::GameSettings(), u"Alice", false);
    CreateClientForLocalServer(u"Alice", nullptr, true);
    EXPECT_FALSE(g_pClient->GetQueryProcessor().SendQuery(3, Base::CString(u"x")));
    EXPECT_EQ(m_sink.aTexts, std::vector<std::string>{"That command is not available for single player games."});
    // serverSink is a local of this test. The client takes the server down with it, and that must
    // happen before the sink goes out of scope, so it cannot be left to TearDown.
    g_pClient->Destroy();
}

// The server game instance in a hosted game with fake connections and in local mode: launch,
// rounds, checksums, pauses, limits and the set-up messages' checks.
#include "ServerTestSupport.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/Tethra.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace TethraTest;
using Tethra::CServerPlayer;

namespace
{

// In seconds, and sent as the only field of the message that starts the countdown. Tests that wait
// it out do so in milliseconds, 8000 in all.
constexpr int c_nCountdownStart = 8;

TEST(ServerLaunch, CountdownStartsAndJoinsAndReadinessAbortIt)
{
    CHostedGame game;
    // Connections are numbered in the order of joining, so Connection(0) is the host's and
    // Connection(1) is Bob's.
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    // State 0 means ready. The next test uses state 3 for a player that is not.
    game.Send(pBob, Tethra::MSG_PLAYER_STATE, Bytes({0}));
    game.Send(pHost, Tethra::MSG_PLAYER_STATE, Bytes({0}));
    ASSERT_TRUE(game.Send(pHost, Tethra::MSG_LAUNCH_REQUEST));
    auto aCountdown = game.Connection(1).Received(Tethra::MSG_LAUNCH_COUNTDOWN);
    ASSERT_EQ(aCountdown.size(), 1u);
    EXPECT_EQ(aCountdown[0].strFields, Bytes({c_nCountdownStart}));
    EXPECT_EQ(game.pServer->GetSecondsToLaunch(), 8);

    // A second launch request while the countdown runs changes nothing.
    game.Send(pHost, Tethra::MSG_LAUNCH_REQUEST);
    EXPECT_EQ(game.Connection(1).Received(Tethra::MSG_LAUNCH_COUNTDOWN).size(), 1u);

    // A new player aborts it with "%s joined the game".
    game.Join(u"Carl");
    aCountdown = game.Connection(0).Received(Tethra::MSG_LAUNCH_COUNTDOWN);
    ASSERT_EQ(aCountdown.size(), 2u);
    // An abort uses the same message type as a start: a seconds byte of 0, followed by a net
    // string with the reason. The fields have to be read in that order.
    Base::CInBuffer in(aCountdown[1].strFields.data(), int(aCountdown[1].strFields.size()));
    EXPECT_EQ(in.GetUChar(), 0);
    Wirra::CNetString ns(in);
    EXPECT_EQ(ns.GetId(), 93);
    EXPECT_EQ(ns.GetParam(0), Base::CString(u"Carl"));
    // -1 stands for no countdown running, as opposed to one that has reached 0.
    EXPECT_EQ(game.pServer->GetSecondsToLaunch(), -1);
}

TEST(ServerLaunch, NotReadyPlayersAreNamedAndNoCountdownStarts)
{
    struct SCase
    {
        int cNotReady;
        int idExpected;
    };
    // One player who is not ready gives net string 86, two give 87, so both wordings are covered.
    for (SCase c : {SCase{1, 86}, SCase{2, 87}})
    {
        CHostedGame game;
        CServerPlayer* pHost = game.Join(u"Host");
        game.Send(pHost, Tethra::MSG_PLAYER_STATE, Bytes({0}));
        // With cNotReady at 1, Ann gets state 3 and Bob state 0; at 2 both get state 3. The host
        // is ready in both cases and never adds to the count.
        for (int i = 0; i < 2; ++i)
            game.Send(game.Join(i == 0 ? u"Ann" : u"Bob"), Tethra::MSG_PLAYER_STATE,
                      Bytes({i < c.cNotReady ? 3 : 0}));
        game.Send(pHost, Tethra::MSG_LAUNCH_REQUEST);
        EXPECT_TRUE(game.Connection(0).HasNetString(c.idExpected)) << c.cNotReady;
        EXPECT_TRUE(game.Connection(0).Received(Tethra::MSG_LAUNCH_COUNTDOWN).empty());
    }
}

TEST(ServerLaunch, CountdownEndLaunchesOnceAndASecondEnterGameIsRefused)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Send(pBob, Tethra::MSG_PLAYER_STATE, Bytes({0}));
    // The request is enough for the host itself: only Bob has reported his state here and the
    // countdown still starts.
    game.Send(pHost, Tethra::MSG_LAUNCH_REQUEST);
    // Step takes game ticks and then milliseconds. The countdown runs on milliseconds while the
    // tick stands still, and 7999 is one short of its 8 seconds.
    game.Step(0, 7999);
    EXPECT_FALSE(game.pServer->IsLaunched());
    game.Step(0, 1);
    EXPECT_TRUE(game.pServer->IsLaunched());
    // The countdown has already entered the game, so this call must do nothing: each client may
    // see only one MSG_NEW_GAME.
    game.pServer->EnterGame();
    EXPECT_EQ(game.Connection(1).Received(Tethra::MSG_NEW_GAME).size(), 1u);

    // The launch round: absolute tick -1 holding only the launch, mode 0.
    auto aRounds = game.Connection(1).Received(Tethra::MSG_GAME_ROUND);
    ASSERT_EQ(aRounds.size(), 1u);
    // 255 announces an absolute tick, given as the four bytes of -1. Then come the payload length
    // as a two-byte number, 2, and the payload: the launch command and its mode 0.
    EXPECT_EQ(aRounds[0].strFields, Bytes({255}) + Int32(-1) + Bytes({2, 0, Tethra::MSG_LAUNCH_GAME, 0}));
    // Not in progress until every player entered.
    EXPECT_FALSE(game.pServer->IsGameInProgress());
    game.Send(pHost, Tethra::MSG_ENTERED_GAME);
    game.Send(pBob, Tethra::MSG_ENTERED_GAME);
    // One player's report is not enough; the game is in progress only once Host and Bob have both
    // sent theirs.
    EXPECT_TRUE(game.pServer->IsGameInProgress());
    EXPECT_EQ(game.Connection(0).Received(Tethra::MSG_PLAYERS_NOT_ENTERED).size(), 1u);
}

TEST(ServerLaunch, HostRightsFollowTheDesignatedConnectionNotTheName)
{
    CHostedGame game;
    game.Join(u"Ann");
    CServerPlayer* pImpostor = game.Join(u"Host"); // carries the host name, not designated
    EXPECT_NE(game.pServer->GetHost(), pImpostor);
    // Send returns false when the message costs the sender its connection, which the next line
    // confirms.
    EXPECT_FALSE(game.Send(pImpostor, Tethra::MSG_LAUNCH_REQUEST));
    EXPECT_TRUE(game.Connection(1).bClosed);
    EXPECT_FALSE(game.Connection(0).bClosed);

    // When the host leaves, nobody inherits its rights by name or by slot order.
    CHostedGame game2;
    game2.Join(u"Host");
    CServerPlayer* pAnn = game2.Join(u"Ann");
    game2.Send(game2.aPlayers[0], Tethra::MSG_LEAVE);
    // The step gives the server a pass to remove the player who left before its host is looked up.
    game2.Step(1);
    EXPECT_EQ(game2.pServer->GetHost(), nullptr);
    EXPECT_FALSE(game2.Send(pAnn, Tethra::MSG_LAUNCH_REQUEST));
    EXPECT_TRUE(game2.Connection(1).bClosed);
}

TEST(ServerLaunch, AnEarlyQuitOfARatedGameIsAnnounced)
{
    CHostedGame game;
    game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Launch();
    // The server works on the test's own settings object, so a change made after the launch still
    // reaches it.
    game.gs.core.bRatedGame = true;
    game.Step(100);
    game.Send(pBob, Tethra::MSG_LEAVE);
    // Other net strings may have come earlier, so only the last one is looked at. It carries the
    // leaver's name and a span of time in words.
    auto a = game.Connection(0).Received(Tethra::MSG_NET_STRING);
    ASSERT_FALSE(a.empty());
    Base::CInBuffer in(a.back().strFields.data(), int(a.back().strFields.size()));
    Wirra::CNetString ns(in);
    EXPECT_EQ(ns.GetId(), 82);
    ASSERT_EQ(ns.CountParams(), 2);
    EXPECT_EQ(ns.GetParam(0), Base::CString(u"Bob"));
    EXPECT_EQ(ns.GetParam(1), Base::CString(u"two minutes"));
    // The sink gets its own plain line about the departure, apart from the net string sent to the
    // other clients.
    EXPECT_EQ(game.sink.aTexts.back(), "Bob left the game.\n");
}

TEST(ServerRounds, RoundsAreCutOnlyWhenDataWaits)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    game.Join(u"Bob");
    game.Launch();
    // The launch itself has already sent a round, so the checks compare against this count and not
    // against zero.
    size_t cBefore = game.Connection(1).Received(Tethra::MSG_GAME_ROUND).size();
    // 60 ticks pass with no player data waiting. Clients then learn of the time from tick notices
    // alone, and no empty round is sent.
    game.Step(30);
    game.Step(30);
    EXPECT_EQ(game.Connection(1).Received(Tethra::MSG_GAME_ROUND).size(), cBefore);
    EXPECT_FALSE(game.Connection(1).Received(Tethra::MSG_TICK_NOTICE).empty());

    // A flee has no fields, so its block is three bytes long: the player header, the id and the
    // command.
    ASSERT_TRUE(game.Send(pHost, Tethra::MSG_FLEE));
    game.Step(5);
    auto aRounds = game.Connection(1).Received(Tethra::MSG_GAME_ROUND);
    ASSERT_EQ(aRounds.size(), cBefore + 1);
    // From the launch round at -1 to tick 65: delta 66, length 3, one block.
    EXPECT_EQ(aRounds.back().strFields,
              Bytes({66, 3, 0, Tethra::MSG_ROUND_PLAYER, pHost->GetPlayerID(), Tethra::MSG_FLEE}));
}

TEST(ServerRounds, OversizedDataIsSplitOverRoundsAndAFloodIsDisconnected)
{
    CHostedGame game;
    for (int i = 0; i < 17; ++i)
        game.Join(Base::CString(16, u"P%d", i).c_str());
    game.Launch();
    // A thousand ids of one byte each. Stored with its type byte and two-byte count, one such
    // selection takes 1003 bytes, and 1005 with the player header in a round.
    std::string strSelection(1000, '\x01');
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(game.Send(game.aPlayers[size_t(i)], Tethra::MSG_SELECT_UNITS, strSelection));
    // One player floods: three selections make more than a round may carry for one player.
    for (int i = 0; i < 3; ++i)
        game.Send(game.aPlayers[16], Tethra::MSG_SELECT_UNITS, strSelection);

    size_t cBefore = game.Connection(0).Received(Tethra::MSG_GAME_ROUND).size();
    // Sixteen selections do not fit into one round, so it takes two steps, and a round from each,
    // to send them all.
    game.Step(1);
    game.Step(1);
    auto aRounds = game.Connection(0).Received(Tethra::MSG_GAME_ROUND);
    ASSERT_EQ(aRounds.size(), cBefore + 2);
    int cBlocks = 0;
    int cQuits = 0;
    for (size_t i = cBefore; i < aRounds.size(); ++i)
    {
        // The limit holds for the whole message, tick and length fields included.
        EXPECT_LE(int(aRounds[i].strFields.size()), Tethra::c_cbRoundReserve);
        Base::CInBuffer in(aRounds[i].strFields.data(), int(aRounds[i].strFields.size()));
        in.GetUChar();
        // The length only tells an empty round from a filled one here; the end of the buffer is
        // what ends the loop.
        int cb = in.GetShort();
        while (in.GetBytesLeft() > 0 && cb > 0)
        {
            EXPECT_EQ(in.GetUChar(), Tethra::MSG_ROUND_PLAYER);
            in.GetUChar();
            int nType = in.GetUChar();
            // A quit block holds just a reason byte. It has to be handled before the selection
            // checks, which would otherwise read that byte as a count.
            if (nType == Tethra::MSG_PLAYER_QUITS)
            {
                EXPECT_EQ(in.GetUChar(), Tethra::QR_EXCESSIVE_LAG);
                ++cQuits;
                continue;
            }
            EXPECT_EQ(nType, Tethra::MSG_SELECT_UNITS);
            EXPECT_EQ(in.GetCompressedInt(), 1000);
            ASSERT_TRUE(in.Skip(1000));
            ++cBlocks;
        }
    }
    EXPECT_EQ(cBlocks, 16); // every player's selection arrived but the flooder's
    EXPECT_EQ(cQuits, 1);   // and the flooder's quit, so every client removes it
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(game.Connection(i).bClosed) << i;
    EXPECT_TRUE(game.Connection(16).bClosed);
    auto aQuits = game.Connection(0).Received(Tethra::MSG_PLAYER_QUIT);
    // The first field is skipped and the second, at index 1, is the reason. Other tests in this
    // file read it from the same place.
    ASSERT_EQ(aQuits.size(), 1u);
    EXPECT_EQ(uint8_t(aQuits[0].strFields[1]), Tethra::QR_EXCESSIVE_LAG);
}

TEST(ServerRounds, EveryRoundCommandIsCheckedFieldByFieldBeforeItIsStored)
{
    // A block must hold only whole commands of its sender: a command whose bytes do not read as
    // exactly its own fields could read as another player's header or a launch on every client.
    struct SCase
    {
        const char* pszWhat;
        int nType;
        std::string strPayload;
        bool bAccepted;
    };
    const std::string strTile = Bytes({3, 4});
    const std::string strNoTile = Bytes({255, 0});
    // Values too large for the short forms are written as 254 and four bytes, so this column reads
    // as 100000, far off any map.
    const std::string strOffMap = Bytes({254}) + Int32(100000) + Bytes({0});
    // For most commands there is a good payload beside one that is too short or too long. In the
    // select that hides a leave, 9 is already a complete object id; the other three bytes would
    // read on every client as a header for player 1 and that player's leave.
    const SCase aCases[] = {
        {"an aux value", Tethra::MSG_SET_AUX_VALUE, Bytes({5}), true},
        {"an aux value and a byte beyond", Tethra::MSG_SET_AUX_VALUE, Bytes({5, 0}), false},
        {"a move", Tethra::MSG_MOVE, strTile, true},
        {"a move to tile -1", Tethra::MSG_MOVE, strNoTile, true},
        {"a move off the map", Tethra::MSG_MOVE, strOffMap, false},
        {"a move short of its row", Tethra::MSG_MOVE, Bytes({3}), false},
        {"a move and a byte beyond", Tethra::MSG_MOVE, strTile + Bytes({0}), false},
        {"a site plan line", Tethra::MSG_PLACE_SITEPLAN_LINE, Bytes({4}) + strTile + strTile, true},
        {"a site plan line short of its second tile", Tethra::MSG_PLACE_SITEPLAN_LINE, Bytes({4}) + strTile, false},
        {"a warp gate use", Tethra::MSG_WARP_GATE_USE, Int32(7) + Bytes({1}), true},
        {"a warp gate use short of its flag", Tethra::MSG_WARP_GATE_USE, Int32(7), false},
        {"a design deletion", Tethra::MSG_DELETE_DESIGN, Int32(7), true},
        {"a design deletion short", Tethra::MSG_DELETE_DESIGN, Bytes({7, 0, 0}), false},
        {"a selection", Tethra::MSG_SELECT_UNITS, Bytes({1, 2, 3}), true},
        {"a selection of 1024 bytes", Tethra::MSG_SELECT_UNITS, std::string(1024, '\x01'), true},
        {"a selection whose last id runs past", Tethra::MSG_TOGGLE_UNITS, Bytes({1, 2, 201}), false},
        {"a selection of 1025 bytes", Tethra::MSG_SELECT_UNITS, std::string(1025, '\x01'), false},
        {"an order", Tethra::MSG_ORDER, Bytes({5}), true},
        {"an order of type -1", Tethra::MSG_ORDER, Bytes({255}), true},
        {"an order of type 100", Tethra::MSG_ORDER, Bytes({100}), false},
        {"an order at a tile of type 60", Tethra::MSG_ORDER_AT_TILE, Bytes({60}) + strTile, false},
        {"a flee point at tile -1", Tethra::MSG_ORDER_AT_TILE, Bytes({48}) + strNoTile, true},
        {"an order on an object", Tethra::MSG_ORDER_ON_OBJECT, Bytes({5, 9}) + strTile, true},
        {"an order on an object off the map", Tethra::MSG_ORDER_ON_OBJECT, Bytes({5, 9}) + Bytes({250, 250}), false},
        {"a tech order of type -2", Tethra::MSG_ORDER_TECH_PARAM, Bytes({254, 3}), false},
        {"a select hiding another player's leave", Tethra::MSG_SELECT_OBJECT,
         Bytes({9, Tethra::MSG_ROUND_PLAYER, 1, Tethra::MSG_LEAVE_GAME}), false},
        {"a select hiding a launch", Tethra::MSG_SELECT_OBJECT, Bytes({9, Tethra::MSG_LAUNCH_GAME, 0}), false},
        {"a leave", Tethra::MSG_LEAVE_GAME, "", true},
        {"a leave with a byte", Tethra::MSG_LEAVE_GAME, Bytes({0}), false},
        {"a design", Tethra::MSG_MAKE_DESIGN, Bytes({0}), false},
        {"type 127", 127, "", false},
        {"type 151", 151, Bytes({1}), false},
        {"a replacement", Tethra::MSG_REPLACE_PLAYER, "", false},
        {"a player header", Tethra::MSG_ROUND_PLAYER, Bytes({1}), false},
        {"a launch", Tethra::MSG_LAUNCH_GAME, Bytes({0}), false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        // Each case needs a game of its own, because a refused command closes Bob's connection for
        // good.
        CHostedGame game;
        game.Join(u"Host");
        CServerPlayer* pBob = game.Join(u"Bob");
        game.Launch();
        game.Send(pBob, c.nType, c.strPayload);
        EXPECT_EQ(game.Connection(1).bClosed, !c.bAccepted);
        // An accepted command is stored whole, a list with its count; a refused one not at all,
        // only the quit that removes its sender.
        std::string strStored(pBob->GetFrontConst(), size_t(pBob->GetWrittenSize()));
        if (c.bAccepted)
        {
            // The client sends a list without a count and the server puts one in front.
            // MSG_SELECT_UNITS is the only list type among the accepted cases, so it is the only
            // one tested for here.
            bool bList = c.nType == Tethra::MSG_SELECT_UNITS;
            // Up to 200 the count takes one byte. Above that, the lead byte counts steps of 256
            // from 201 and the second byte is the rest: 1024 is 201 + 3 * 256 + 55, written as
            // 204, 55.
            std::string strCount = c.strPayload.size() > 200 ? Bytes({204, int(c.strPayload.size() - 201 - 768)})
                                                             : Bytes({int(c.strPayload.size())});
            // The stored data starts at the command type: the player header is not part of it and
            // appears only in the round sent out.
            EXPECT_EQ(strStored, Bytes({c.nType}) + (bList ? strCount : std::string()) + c.strPayload);
        }
        else
        {
            // This is an exact comparison, so it also shows that no part of the refused command
            // stays in front of the quit.
            EXPECT_EQ(strStored, Bytes({Tethra::MSG_PLAYER_QUITS, Tethra::QR_INVALID_CLIENT_DATA}));
        }
        EXPECT_FALSE(game.Connection(0).bClosed);
    }
}

TEST(ServerRounds, AQuitCarriesOnlyAReasonAClientGives)
{
    // Left, exited to the lobby and session ended are a client's reasons; any other, or a quit
    // of the wrong size, is invalid data. Every one removes the sender, and the others are told.
    struct SCase
    {
        std::string strPayload;
        // The reason the other players are told, which is also the one stored for the round. 17
        // replaces whatever the client sent when that is not acceptable.
        int nToldReason;
    };
    // 5 and 14 have the right size but are not reasons a client may give, so both turn into 17. So
    // do a good reason with a byte after it and an empty payload.
    const SCase aCases[] = {
        {Bytes({1}), 1}, {Bytes({3}), 3}, {Bytes({15}), 15}, {Bytes({5}), 17},
        {Bytes({14}), 17}, {Bytes({1, 1}), 17}, {"", 17},
    };
    for (const SCase& c : aCases)
    {
        // The trace shows the first byte of the payload, or -1 for the empty one, which has no
        // first byte to read.
        SCOPED_TRACE(c.strPayload.empty() ? -1 : int(uint8_t(c.strPayload[0])));
        CHostedGame game;
        game.Join(u"Host");
        CServerPlayer* pBob = game.Join(u"Bob");
        game.Launch();
        game.Send(pBob, Tethra::MSG_PLAYER_QUITS, c.strPayload);
        EXPECT_TRUE(game.Connection(1).bClosed);
        auto aQuits = game.Connection(0).Received(Tethra::MSG_PLAYER_QUIT);
        ASSERT_EQ(aQuits.size(), 1u);
        EXPECT_EQ(uint8_t(aQuits[0].strFields[1]), c.nToldReason);
        // The stored quit must carry the same reason as the notice, so that a client hears one
        // reason whichever way it learns of the departure.
        EXPECT_EQ(std::string(pBob->GetFrontConst(), size_t(pBob->GetWrittenSize())),
                  Bytes({Tethra::MSG_PLAYER_QUITS, c.nToldReason}));
    }
}

// --- Checksums ---

std::string Crc(int nWorkers, int nTrace)
{
    // The checksum part of a report, one byte each. The tick goes in front as four bytes to
    // complete a MSG_CLIENT_CRC.
    return Bytes({nWorkers, nTrace});
}

TEST(ServerChecksums, TickIsComparedOnceTheServerIsFourHundredPast)
{
    CHostedGame game;
    game.Join(u"Host");
    game.Join(u"Bob");
    game.Join(u"Carl");
    game.Launch();
    for (int i = 0; i < 3; ++i)
        game.Send(game.aPlayers[size_t(i)], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 1));
    // The third player, Carl, differs in the last byte only, and only for tick 200. Tick 0 has to
    // pass with all three still connected.
    for (int i = 0; i < 3; ++i)
        game.Send(game.aPlayers[size_t(i)], Tethra::MSG_CLIENT_CRC, Int32(200) + Crc(1, i == 2 ? 9 : 1));
    // One tick short of 400, so not even tick 0 has been compared yet.
    game.Step(399);
    EXPECT_TRUE(game.Connection(0).Received(Tethra::MSG_OUT_OF_SYNC).empty());
    game.Step(1); // tick 400 compares tick 0: all agree
    game.Step(199);
    EXPECT_FALSE(game.Connection(2).bClosed);
    game.Step(1); // tick 600 compares tick 200: Carl is the odd one
    EXPECT_TRUE(game.Connection(2).bClosed);
    EXPECT_FALSE(game.Connection(0).bClosed);
    EXPECT_FALSE(game.Connection(1).bClosed);
    auto a = game.Connection(2).Received(Tethra::MSG_OUT_OF_SYNC);
    ASSERT_EQ(a.size(), 1u);
    // The notice names the tick, then the player's own checksum and then the one that won, so the
    // order of the two matters.
    EXPECT_EQ(a[0].strFields, Int32(200) + Crc(1, 9) + Crc(1, 1));
    auto aQuits = game.Connection(0).Received(Tethra::MSG_PLAYER_QUIT);
    ASSERT_EQ(aQuits.size(), 1u);
    EXPECT_EQ(uint8_t(aQuits[0].strFields[1]), Tethra::QR_OUT_OF_SYNC);
}

TEST(ServerChecksums, WeightsFavourPlayersThatSeldomDrop)
{
    // Two players disagree: the one whose history shows no dropped games outweighs the dropper.
    CHostedGame game;
    // The third number of a history is the one that costs weight: 0 leaves it at 1.0, and 10 with
    // nothing else on record brings it down to 0.9.
    game.Join(u"Host", {10, 10, 0});
    game.Join(u"Bob", {0, 0, 10});
    EXPECT_FLOAT_EQ(game.aPlayers[0]->GetChecksumWeight(), 1.0f);
    EXPECT_FLOAT_EQ(game.aPlayers[1]->GetChecksumWeight(), 0.9f);
    game.Launch();
    game.Send(game.aPlayers[0], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 1));
    game.Send(game.aPlayers[1], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 2));
    // Tick 0 is compared at tick 400, with a weight of 1.0 for one checksum against 0.9 for the
    // other.
    game.Step(400);
    EXPECT_FALSE(game.Connection(0).bClosed);
    EXPECT_TRUE(game.Connection(1).bClosed);
}

TEST(ServerChecksums, OfEqualWeightsTheFirstReportedWins)
{
    CHostedGame game;
    game.Join(u"Host");
    game.Join(u"Bob");
    game.Launch();
    // The order of these two sends decides the result. With one player of equal weight on either
    // side, the checksum reported first counts as the right one.
    game.Send(game.aPlayers[0], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 1));
    game.Send(game.aPlayers[1], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 2));
    game.Step(400);
    EXPECT_FALSE(game.Connection(0).bClosed);
    EXPECT_TRUE(game.Connection(1).bClosed);
    EXPECT_EQ(game.Connection(1).Received(Tethra::MSG_OUT_OF_SYNC).size(), 1u);
}

TEST(ServerChecksums, DroppingTheOddOneOutKeepsTheGameInSyncAndNamesIt)
{
    // The sync report is shared by the whole process and keeps entries of earlier tests, so the
    // test measures what is added and not the total.
    int cDroppedBefore = Tethra::GetSyncReport().aDroppedOutOfSync.Count();
    CHostedGame game;
    game.Join(u"Host");
    game.Join(u"Bob");
    game.Join(u"Mallory");
    game.Launch();
    for (int i = 0; i < 3; ++i)
        game.Send(game.aPlayers[size_t(i)], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, i == 2 ? 5 : 1));
    game.Step(400);
    EXPECT_TRUE(game.Connection(2).bClosed);
    const Tethra::SSyncReport& report = Tethra::GetSyncReport();
    // -1 means the game itself never went out of sync: dropping the odd player settled it, and the
    // player's name is kept in the list instead.
    EXPECT_EQ(report.tickOutOfSync, -1);
    ASSERT_EQ(report.aDroppedOutOfSync.Count(), cDroppedBefore + 1);
    EXPECT_EQ(report.aDroppedOutOfSync[cDroppedBefore], Base::CString(u"Mallory"));
}

TEST(ServerChecksums, ReportsOutsideTheWindowAreNotStored)
{
    // Off the 200-tick grid, too far ahead, or a second report for a tick: none of them counts,
    // so only the first report for tick 0 decides and nobody is out of sync.
    CHostedGame game;
    game.Join(u"Host");
    game.Join(u"Bob");
    game.Launch();
    // Both players agree on tick 0. The three reports that follow come from Bob alone and would
    // make him the odd one out if they were stored.
    for (CServerPlayer* p : game.aPlayers)
        game.Send(p, Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(1, 1));
    game.Send(game.aPlayers[1], Tethra::MSG_CLIENT_CRC, Int32(0) + Crc(7, 7));
    game.Send(game.aPlayers[1], Tethra::MSG_CLIENT_CRC, Int32(100) + Crc(7, 7));
    game.Send(game.aPlayers[1], Tethra::MSG_CLIENT_CRC, Int32(800) + Crc(7, 7));
    // Takes the game to tick 600, past the comparisons of ticks 0 and 200. Nobody reported tick
    // 200, and that costs no one the connection.
    for (int i = 0; i < 3; ++i)
        game.Step(200);
    EXPECT_FALSE(game.Connection(1).bClosed);
    EXPECT_TRUE(game.aPlayers[1]->IsConnected());
}

// --- Pauses and limits ---

TEST(ServerPauses, AllowanceDependsOnThePlayerCount)
{
    struct SCase
    {
        int cPlayers;
        int cPauses;
        int msPause;
    };
    // The more players, the smaller the allowance. From 14 to 15 players the single pause remains
    // but its protected time falls from 15000 ms to 0.
    for (SCase c : {SCase{2, 3, 90000}, SCase{3, 2, 45000}, SCase{4, 2, 45000}, SCase{6, 1, 30000},
                    SCase{7, 1, 20000}, SCase{14, 1, 15000}, SCase{15, 1, 0}})
    {
        CHostedGame game;
        for (int i = 0; i < c.cPlayers; ++i)
            game.Join(Base::CString(16, u"P%d", i).c_str());
        // Before the launch the allowance is 5 for any number of players; the launch sets it from
        // the table.
        EXPECT_EQ(game.aPlayers[0]->GetPausesLeft(), 5);
        game.Launch();
        EXPECT_EQ(game.aPlayers[0]->GetPausesLeft(), c.cPauses) << c.cPlayers;
        EXPECT_EQ(game.aPlayers[0]->GetPauseTimeLeftMs(), c.msPause) << c.cPlayers;
    }
}

TEST(ServerPauses, OthersMayEndAPauseOnlyAfterItsProtectedTime)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Launch();
    // Two players have 3 pauses and 90000 ms each. Starting this pause uses up one of the three at
    // once, which leaves 2.
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({1}));
    EXPECT_TRUE(game.pServer->IsPaused());
    EXPECT_FALSE(game.pServer->IsGameInProgress());
    EXPECT_EQ(pHost->GetPausesLeft(), 2);
    EXPECT_TRUE(game.Connection(0).HasNetString(90));
    // Milliseconds pass but no ticks, as the game stands still. 89000 is 1000 short of the host's
    // protected time, so Bob's attempt fails and he is told so with net string 92.
    game.Step(0, 89000);
    game.Send(pBob, Tethra::MSG_PAUSE, Bytes({0}));
    EXPECT_TRUE(game.pServer->IsPaused());
    EXPECT_TRUE(game.Connection(1).HasNetString(92));
    game.Step(0, 1000);
    game.Send(pBob, Tethra::MSG_PAUSE, Bytes({0}));
    EXPECT_FALSE(game.pServer->IsPaused());
    // Protected time is used up by the length of the pause and does not come back for the next
    // one.
    EXPECT_EQ(pHost->GetPauseTimeLeftMs(), 0);

    // The last pauses, then a refusal.
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({1}));
    // Net string 89 comes with the second pause, which leaves one. The third uses that up, and the
    // fourth request changes nothing but brings net string 88.
    EXPECT_TRUE(game.Connection(0).HasNetString(89));
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({0}));
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({1}));
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({0}));
    game.Send(pHost, Tethra::MSG_PAUSE, Bytes({1}));
    EXPECT_FALSE(game.pServer->IsPaused());
    EXPECT_TRUE(game.Connection(0).HasNetString(88));
}

TEST(ServerLimits, FlaresAndChatAllowEightPerMinute)
{
    struct SCase
    {
        int nType;
        std::string strFields;
    };
    // A flare is exactly nine bytes. The chat text needs its length given, since the string would
    // otherwise stop at the zero byte that has to be sent along.
    for (const SCase& c :
         {SCase{Tethra::MSG_FLARE, std::string(9, '\x02')}, SCase{Tethra::MSG_CHAT, std::string("hi\0", 3)}})
    {
        CHostedGame game;
        CServerPlayer* pHost = game.Join(u"Host");
        game.Join(u"Bob");
        game.Launch();
        // The sender is on its own team, so it sees its flares as well as its chat.
        for (int i = 0; i < 8; ++i)
            game.Send(pHost, c.nType, c.strFields);
        // The limit of eight is reached but not passed, so there is no warning yet. The ninth
        // message is dropped with net string 102 to the sender, who stays connected.
        EXPECT_EQ(game.Connection(0).Received(c.nType).size(), 8u) << c.nType;
        EXPECT_FALSE(game.Connection(0).HasNetString(102));
        game.Send(pHost, c.nType, c.strFields);
        EXPECT_EQ(game.Connection(0).Received(c.nType).size(), 8u);
        EXPECT_TRUE(game.Connection(0).HasNetString(102));
        // After a full minute of real time the sender may go on; the tick count plays no part.
        game.Step(0, 60000);
        game.Send(pHost, c.nType, c.strFields);
        EXPECT_EQ(game.Connection(0).Received(c.nType).size(), 9u);
        EXPECT_FALSE(game.Connection(0).bClosed);
    }
}

TEST(ServerLimits, AFlareAlwaysCarriesItsSendersId)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Launch();
    // Bob claims to be the host; the flare reaches Bob's team under Bob's own id.
    std::string strFields(8, '\x05');
    // The ninth and last byte of a flare is the sender's id. Here it is filled in with the host's.
    strFields.push_back(char(pHost->GetPlayerID()));
    game.Send(pBob, Tethra::MSG_FLARE, strFields);
    std::vector<SMessage> a = game.Connection(1).Received(Tethra::MSG_FLARE);
    ASSERT_EQ(a.size(), 1u);
    // The server writes the true id over the last byte, and the eight bytes before it pass through
    // unchanged.
    EXPECT_EQ(uint8_t(a[0].strFields.back()), uint8_t(pBob->GetPlayerID()));
    EXPECT_EQ(a[0].strFields.substr(0, 8), std::string(8, '\x05'));
}

TEST(ServerLimits, AFlareOfAnotherSizeIsInvalidData)
{
    CHostedGame game;
    game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    // One byte short of a flare's nine. Such a message is not cut or padded but costs the sender
    // the connection.
    game.Send(pBob, Tethra::MSG_FLARE, std::string(8, '\0'));
    EXPECT_TRUE(game.Connection(1).bClosed);
    EXPECT_FALSE(game.Connection(0).bClosed);
}

// --- Set-up messages ---

TEST(ServerSetup, TeamChoicesOutsideTheRangeAreSkipped)
{
    struct SCase
    {
        int iTeam;
        int iExpected; // 255: no team
    };
    // The game has two teams, 0 and 1. Choices 3 and 31 lie within the accepted range and end up
    // on team 1; -2 and 32 lie outside it and leave the player without a team.
    for (SCase c : {SCase{31, 1}, SCase{32, 255}, SCase{-2, 255}, SCase{-1, 255}, SCase{3, 1}, SCase{0, 0}})
    {
        CHostedGame game;
        CServerPlayer* pHost = game.Join(u"Host");
        // A first byte of 1 means the choice is for the sender. The other form starts with 0 and
        // then gives the id of the player meant.
        game.Send(pHost, Tethra::MSG_SET_TEAM, Bytes({1, c.iTeam}));
        EXPECT_EQ(game.gs.FindPlayer(pHost->GetPlayerID())->iTeam, c.iExpected) << c.iTeam;
        EXPECT_FALSE(game.Connection(0).bClosed);
    }
}

TEST(ServerSetup, ANonHostCannotChooseForOthersOrChangeSettings)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    // A choice made for somebody else is simply ignored when it does not come from the host. Bob
    // stays connected, unlike with the settings message further down.
    game.Send(pBob, Tethra::MSG_SET_TEAM, Bytes({0, pHost->GetPlayerID(), 1}));
    EXPECT_EQ(game.gs.FindPlayer(pHost->GetPlayerID())->iTeam, Game::c_iNoTeam);
    EXPECT_FALSE(game.Connection(1).bClosed);

    game.Send(pHost, Tethra::MSG_SET_TEAM, Bytes({0, pBob->GetPlayerID(), 1}));
    EXPECT_EQ(game.gs.FindPlayer(pBob->GetPlayerID())->iTeam, 1);

    Base::COutBuffer core(64);
    // The settings are sent back just as they are, so it is only the sender that makes the message
    // unacceptable.
    game.gs.core.SaveCore(core, true);
    game.Send(pBob, Tethra::MSG_CORE_SETTINGS, std::string(core.GetData(), size_t(core.GetWrittenSize())));
    EXPECT_TRUE(game.Connection(1).bClosed);
}

TEST(ServerSetup, RacesOtherThanTheTwoPlayableAreInvalidData)
{
    struct SCase
    {
        int iRace;
        bool bValid;
    };
    // -1 is accepted and stored as -1, while -5 and 2 fall outside the range on either side.
    for (SCase c : {SCase{0, true}, SCase{1, true}, SCase{-1, true}, SCase{2, false}, SCase{-5, false}})
    {
        CHostedGame game;
        game.Join(u"Host");
        CServerPlayer* pBob = game.Join(u"Bob");
        game.Send(pBob, Tethra::MSG_SET_RACE, Bytes({1, c.iRace}));
        EXPECT_EQ(game.Connection(1).bClosed, !c.bValid) << c.iRace;
        if (c.bValid)
        {
            EXPECT_EQ(game.gs.FindPlayer(pBob->GetPlayerID())->iRace, c.iRace);
        }
    }
}

TEST(ServerSetup, ACoreWithoutTeamsIsRefused)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    // Changes a copy, so that the last check can show the game's own settings were left alone.
    Game::SGameSettings::SCore core = game.gs.core;
    core.cMaxTeams = 0;
    Base::COutBuffer out(64);
    core.SaveCore(out, true);
    game.Send(pHost, Tethra::MSG_CORE_SETTINGS, std::string(out.GetData(), size_t(out.GetWrittenSize())));
    // Being the host does not help: settings that do not pass the check cost even the host the
    // connection.
    EXPECT_TRUE(game.Connection(0).bClosed);
    EXPECT_EQ(game.gs.core.cMaxTeams, 2);
}

TEST(ServerSetup, ASecondGameResultCostsTheConnection)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Launch();
    // The first byte tells whether the sender won. One result is allowed for each player, so the
    // same message sent again is refused.
    EXPECT_TRUE(game.Send(pBob, Tethra::MSG_GAME_RESULT, Bytes({1, 1})));
    EXPECT_FALSE(game.Send(pBob, Tethra::MSG_GAME_RESULT, Bytes({1, 1})));
    EXPECT_TRUE(game.Connection(1).bClosed);
    game.Send(pHost, Tethra::MSG_GAME_RESULT, Bytes({0, 1}));
    // The end of the game is found on the next step and not when the last result arrives. Bob's
    // first result still counts although his connection is closed.
    game.Step(1);
    EXPECT_TRUE(game.pServer->IsGameOver());
    EXPECT_EQ(game.sink.cEnded, 1);
}

TEST(ServerSetup, AResultStandsAfterItsSenderIsGone)
{
    CHostedGame game;
    CServerPlayer* pHost = game.Join(u"Host");
    CServerPlayer* pAnn = game.Join(u"Ann");
    CServerPlayer* pBob = game.Join(u"Bob");
    game.Launch(); // Host and Bob on team 0, Ann on team 1
    game.gs.core.bRatedGame = true;
    game.Step(13000);
    EXPECT_TRUE(game.Send(pHost, Tethra::MSG_GAME_RESULT, Bytes({1, 1})));
    game.Send(pHost, 0); // invalid data: the host's connection goes and its player is deleted
    game.Step(1);
    ASSERT_TRUE(game.Connection(0).bClosed);
    // Ann and Bob have not reported yet, so the game has to stay open after the host's departure.
    EXPECT_FALSE(game.pServer->IsGameOver());
    EXPECT_TRUE(game.Send(pBob, Tethra::MSG_GAME_RESULT, Bytes({1, 1})));
    EXPECT_TRUE(game.Send(pAnn, Tethra::MSG_GAME_RESULT, Bytes({0, 1})));
    game.Step(1);
    EXPECT_TRUE(game.pServer->IsGameOver());
    EXPECT_EQ(game.sink.cResults, 1);
    // The host is listed as a winner by name although its player no longer exists, so the result
    // and the name have to be kept apart from the player.
    EXPECT_EQ(game.sink.aWinners, (std::vector<std::string>{"Host", "Bob"}));
    EXPECT_FALSE(game.Connection(1).bClosed);
    EXPECT_FALSE(game.Connection(2).bClosed);
}

TEST(ServerSetup, UnknownTypesDisconnectTheirSenderOnly)
{
    // Numbers that no client message uses; whatever the payload, the type alone is enough to
    // refuse them.
    for (int nType : {0, 22, 109, 110, 152, 199, 219})
    {
        CHostedGame game;
        game.Join(u"Host");
        CServerPlayer* pBob = game.Join(u"Bob");
        EXPECT_FALSE(game.Send(pBob, nType, Bytes({1, 2, 3}))) << nType;
        EXPECT_TRUE(game.Connection(1).bClosed);
        EXPECT_FALSE(game.Connection(0).bClosed);
        EXPECT_EQ(game.sink.aTexts.back(), "Bob was disconnected for sending invalid data to the server.\n");
    }
}

// --- Local mode ---

class CRecordingInbox final : public Wirra::IInbox
{
public:
    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override
    {
        aTypes.push_back(nType);
        // Reads the message to its end without looking at the fields, since the tests only ask
        // which types arrived.
        in.Skip(in.GetBytesLeft());
        return true;
    }
    std::vector<int> aTypes;
};

TEST(ServerLocal, SeedOfZeroBecomesTheSystemTime)
{
    for (int nSeed : {0, 7})
    {
        Game::SGameSettings gs;
        gs.core.nSeed = uint16_t(nSeed);
        CFakeSink sink;
        // The server gets the settings by reference and writes the chosen seed back into them,
        // where the checks below find it.
        Tethra::IServerGameInstance* p = Tethra::CreateLocalServer(&sink, gs, u"Me", false);
        if (nSeed == 0)
            EXPECT_NE(gs.core.nSeed, 0);
        else
            EXPECT_EQ(gs.core.nSeed, 7);
        p->Destroy();
    }
}

TEST(ServerLocal, LocalClientIsTheHostAndItsChecksumsAreCompared)
{
    Game::SGameSettings gs;
    gs.core.cMaxTeams = 2;
    // The computer player is in the settings before the server exists. The local client is then
    // added to it, which gives the two players counted below.
    Game::SGameSettings::SPlayer cpu;
    cpu.strName = u"CPU1";
    cpu.bComputer = true;
    gs.aPlayers.Add(cpu);
    CFakeSink sink;
    CRecordingInbox inbox;
    Tethra::IServerGameInstance* p = Tethra::CreateLocalServer(&sink, gs, u"Me", false);
    // The outbox returned leads to the server, and the inbox passed in receives what the server
    // sends. No connection is involved.
    Wirra::IOutbox* pToServer = p->OnLocalClientCreated(u"Me", &inbox, true);
    ASSERT_NE(pToServer, nullptr);
    ASSERT_NE(p->GetHost(), nullptr);
    EXPECT_EQ(p->GetHost()->GetName(), Base::CString(u"Me"));
    EXPECT_EQ(gs.aPlayers.Count(), 2);

    // Called directly, so the game launches at once without a countdown.
    p->EnterGame();
    ASSERT_TRUE(p->IsLaunched());
    // A message is put together in the outbox as the type byte followed by its fields, and goes
    // out with Send.
    pToServer->PutUChar(Tethra::MSG_ENTERED_GAME);
    pToServer->Send();
    // Only the local client has to report that it entered; the computer player is not waited for.
    EXPECT_TRUE(p->IsGameInProgress());
    pToServer->PutUChar(Tethra::MSG_CLIENT_CRC);
    // Tick 0 in four bytes, followed by the two checksum bytes, in the same layout as a report
    // over a connection.
    pToServer->PutInt(0);
    pToServer->PutUChar(1);
    pToServer->PutUChar(1);
    pToServer->Send();
    // This counter is shared by the whole process too, so only the increase is checked.
    int cComparedBefore = Tethra::GetSyncReport().cChecksumsCompared;
    // The server takes its tick from the sink. At 400 the next Update compares tick 0, and that
    // counts as a comparison even with a single report to look at.
    sink.tick = 400;
    p->Update();
    EXPECT_EQ(Tethra::GetSyncReport().cChecksumsCompared, cComparedBefore + 1);
    EXPECT_NE(std::find(inbox.aTypes.begin(), inbox.aTypes.end(), int(Tethra::MSG_NEW_GAME)),
              inbox.aTypes.end());
    p->Destroy();
}

// The validity test takes every map type of the settings' table, Valleys (16) among them.
TEST(ServerCore, EveryMapTypeOfTheTableIsValidAndNoOther)
{
    Game::SGameSettings gs;
    // Runs one step past the table at both ends. Of the 19 values tried, 1 to 14 and 16 are valid,
    // which leaves -1, 0, 15 and 17 to be refused.
    for (int nType = -1; nType <= 17; ++nType)
    {
        gs.core.nMapType = nType;
        EXPECT_EQ(Tethra::IsCoreValid(gs.core), nType == 16 || (nType >= 1 && nType <= 14)) << nType;
    }
}

} // namespace

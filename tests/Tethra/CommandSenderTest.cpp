// Command senders: the selection kept in step with the server's copy in the shortest form, the
// control-group keys, football requeueing, the replay viewer and donation checks.
#include "ServerTestSupport.h"
#include "TethraTestSupport.h"

#include "Game/World/Coordinates.h"
#include "Game/Game.h"
#include "Tethra/CommandSender.h"
#include "Tethra/Messages.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"

#include <algorithm>

using namespace TethraTest;
using namespace Tethra;

namespace
{

// Plays the part of the screen for the sender: a test fills aScreen and bQueueOrders before a
// command, and reads aTileEvents after it. GetSelection adds the units of any owner, so leaving
// out other players' units is left to the sender.
class CTestSenderSink final : public ICommandSenderSink
{
public:
    void GetSelection(TSelection& selection) override
    {
        for (Game::IGameUnit* pUnit : aScreen)
            selection.Add(pUnit);
    }
    bool GetQueueOrdersOption() override { return bQueueOrders; }
    bool GetSitePlanOption() override { return false; }
    void OnTileEvent(int nEvent, int ti) override { aTileEvents.push_back({nEvent, ti}); }

    std::vector<Game::IGameUnit*> aScreen;
    bool bQueueOrders = false;
    std::vector<std::pair<int, int>> aTileEvents;
};

class CommandSender : public CNetGameFixture
{
protected:
    // The base fixture is set up first. After that the sender has an outbox, a sink and player 1
    // as its local player, and a test that needs one of them missing sets it to null itself.
    void SetUp() override
    {
        CNetGameFixture::SetUp();
        m_sender.SetOutbox(&m_outbox);
        m_sender.SetSink(&m_sink);
        m_sender.SetLocalPlayer(&m_player1);
    }

    // All units belong to player 1 and get consecutive selection ids, so index i in the result has
    // id idFirstSelection + i.
    std::vector<CTestUnit*> AddUnits(int cUnits, int idFirstSelection)
    {
        std::vector<CTestUnit*> a;
        for (int i = 0; i < cUnits; ++i)
            a.push_back(AddUnit(m_player1, idFirstSelection + i));
        return a;
    }
    // Replaces the former screen and sends nothing; the change reaches the outbox with a later
    // command.
    void ShowOnScreen(const std::vector<CTestUnit*>& aUnits)
    {
        m_sink.aScreen.assign(aUnits.begin(), aUnits.end());
    }
    // Lists the types in sending order and leaves the outbox as it is, so messages pile up over
    // several commands until they are executed or cleared.
    std::vector<int> SentTypes() const
    {
        std::vector<int> a;
        for (const SMessage& m : m_outbox.aMessages)
            a.push_back(m.nType);
        return a;
    }
    // Runs what was sent as the server would put it into a round for player 1: selection lists
    // get their byte count.
    void ExecuteSentOnTheServer()
    {
        Base::COutBuffer payload;
        payload.PutUChar(MSG_ROUND_PLAYER);
        payload.PutUChar(1);
        for (const SMessage& m : m_outbox.aMessages)
        {
            payload.PutUChar(uint8_t(m.nType));
            // Relies on the selection types having consecutive values. Their lists vary in length,
            // so the byte count goes between type and fields; the other messages go in without
            // one.
            if (m.nType >= MSG_SELECT_UNITS && m.nType <= MSG_SELECT_ARMY_TOGGLE)
                payload.PutCompressedInt(uint32_t(m.strFields.size()));
            payload.PutBytes(m.strFields.data(), int(m.strFields.size()));
        }
        Base::CInBuffer in(payload);
        IRound* pRound = CreateRound(in, payload.GetWrittenSize(), 100);
        ASSERT_NE(pRound, nullptr);
        pRound->Execute();
        // Emptied so that the next SentTypes shows only what was sent after this round.
        m_outbox.aMessages.clear();
    }
    static std::vector<Game::IGameUnit*> Sorted(const TSelection& selection)
    {
        // Ordering by selection id lets two selections compare equal whatever order their units
        // were added in.
        std::vector<Game::IGameUnit*> a;
        for (TSelection::Itr it(const_cast<TSelection&>(selection)); Game::IGameUnit* p = it.Current();
             it.Next())
            a.push_back(p);
        std::sort(a.begin(), a.end(),
                  [](auto* x, auto* y) { return x->GetSelectionId() < y->GetSelectionId(); });
        return a;
    }

    CRecordingOutbox m_outbox;
    CTestSenderSink m_sink;
    CCommandSender m_sender;
};

} // namespace

// Each step builds on the selection left by the one before, so their order matters. In ids to send
// as full list, changes and army difference, the steps cost 1/1/9, 9/8/1, 8/1/2 and 3/9/7. The
// smallest wins, and the full list wins the tie in the first step.
TEST_F(CommandSender, SelectionSyncSendsTheShortestFormAndMatchesTheServer)
{
    // Ten units make the army; each step changes the screen's selection and sends a move.
    std::vector<CTestUnit*> aArmy = AddUnits(10, 1);
    CTestUnit* pOther = AddUnit(m_player2, 50);
    struct SStep
    {
        const char* pszName;
        std::vector<int> aiScreen;
        int nExpected;
    };
    const SStep steps[] = {
        {"one unit: the full list, equal to the changes, wins", {0}, MSG_SELECT_UNITS},
        {"nine of ten: the changes against the army", {0, 1, 2, 3, 4, 5, 6, 7, 8}, MSG_SELECT_ARMY_TOGGLE},
        {"one unit less: the changes", {0, 1, 2, 3, 4, 5, 6, 7}, MSG_TOGGLE_UNITS},
        {"three others: the full list", {7, 8, 9}, MSG_SELECT_UNITS},
    };
    for (const SStep& step : steps)
    {
        std::vector<CTestUnit*> aScreen;
        for (int i : step.aiScreen)
            aScreen.push_back(aArmy[size_t(i)]);
        aScreen.push_back(pOther); // another player's unit on screen is never sent
        ShowOnScreen(aScreen);
        m_sender.SendMove(3 * 64 + 3);
        ASSERT_EQ(SentTypes(), (std::vector<int>{step.nExpected, MSG_MOVE})) << step.pszName;
        ExecuteSentOnTheServer();

        // Takes the other player's unit off again. What remains is already in ascending id order,
        // as Sorted returns it.
        aScreen.pop_back();
        std::vector<Game::IGameUnit*> aExpected(aScreen.begin(), aScreen.end());
        EXPECT_EQ(Sorted(m_sender.GetSelection()), aExpected) << step.pszName;
        // The sender's own record and the server's selection are checked separately, since the
        // next step's changes are only right if both agree.
        EXPECT_EQ(Sorted(m_pNet1->GetSelection()), aExpected) << step.pszName;
    }
    EXPECT_EQ(m_client.cDataErrors, 0);

    // In step: the next two commands go without a selection message.
    m_sender.SendMove(5);
    m_sender.SendHarvest(6);
    EXPECT_EQ(SentTypes(), (std::vector<int>{MSG_MOVE, MSG_HARVEST}));
    // Four moves in the loop, one move and one harvest after it make six commands, but only five
    // tile events are expected.
    EXPECT_EQ(m_sink.aTileEvents.size(), 5u);
}

TEST_F(CommandSender, ALargeSelectionGoesAsACutFullListWhenThatIsShortest)
{
    // Selection ids above 200 take two bytes each: 300 on screen out of an army of 700.
    std::vector<CTestUnit*> aArmy = AddUnits(700, 1000);
    ShowOnScreen(std::vector<CTestUnit*>(aArmy.begin(), aArmy.begin() + 300));
    m_sender.SendDestroySelection();
    ASSERT_EQ(SentTypes(), (std::vector<int>{MSG_SELECT_UNITS, MSG_DESTROY_OBJECT}));
    size_t cbList = m_outbox.aMessages[0].strFields.size();
    // The full list of 300 units would take 600 bytes, and the 400 army units not on screen 800.
    // With the type byte the message must have 507 to 513 bytes, so at two bytes an id the cut
    // list holds 253 to 256 units.
    EXPECT_GT(cbList + 1, 506u);
    EXPECT_LE(cbList + 1, 513u);
    // The sender records only the units that fitted into the message, not all 300 on screen, and
    // so stays in step with the server.
    EXPECT_EQ(m_sender.GetSelection().Count(), int(cbList / 2));
    ExecuteSentOnTheServer();
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 0); // destroyed
    EXPECT_EQ(m_client.cDataErrors, 0);
}

TEST_F(CommandSender, GroupKeysOutsideTheDigitsSendNothing)
{
    std::vector<CTestUnit*> aUnits = AddUnits(3, 1);
    ShowOnScreen({aUnits[0], aUnits[1]});
    // '/' and ':' are the characters just before '0' and just after '9', so both ends of the range
    // are tried. Two units are on screen, yet not even a selection message may go out for a
    // refused key.
    m_sender.SendSetGroup('x');
    m_sender.SendRecallGroup('/', false);
    m_sender.SendRecallGroup(':', true);
    EXPECT_TRUE(m_outbox.aMessages.empty());

    // Two of the three army units are on screen: naming the missing one takes one id, the full
    // list two, hence the army toggle.
    m_sender.SendSetGroup('4');
    ShowOnScreen({aUnits[2]});
    m_sender.SendSelectObject(aUnits[2]);
    m_sender.SendRecallGroup('4', true);
    EXPECT_EQ(SentTypes(),
              (std::vector<int>{MSG_SELECT_ARMY_TOGGLE, MSG_SET_GROUP, MSG_SELECT_OBJECT, MSG_RECALL_GROUP}));
    // Key and flag share a single byte: '4' with true gives 14.
    EXPECT_EQ(m_outbox.aMessages[3].strFields, std::string(1, char(14)));
    ExecuteSentOnTheServer();
    EXPECT_EQ(Sorted(m_sender.GetSelection()), Sorted(m_pNet1->GetSelection()));
    // Recalling with true adds to the selection: the two units of group 4 join the one selected by
    // SendSelectObject.
    EXPECT_EQ(m_sender.GetSelection().Count(), 3);
}

TEST_F(CommandSender, FootballUnitsQueuedInARoundAreQueuedAgainAfterItsReset)
{
    m_sender.SetFootballGame(true);
    m_sender.SendQueueUnit(5);
    m_sender.SendQueueUnit(300);
    m_sender.OnFootballRoundReset();
    // Drops the two original messages, so whatever is found below comes from RequeueUnits alone.
    m_outbox.aMessages.clear();
    m_sender.RequeueUnits();
    ASSERT_EQ(SentTypes(), (std::vector<int>{MSG_QUEUE_UNIT, MSG_QUEUE_UNIT}));
    SRoundCommand cmd;
    // Decoded with the reader for round commands, so the check does not depend on how 300, too
    // large for one byte, is packed.
    Base::CInBuffer in(m_outbox.aMessages[1].strFields.data(), int(m_outbox.aMessages[1].strFields.size()));
    cmd.nType = MSG_QUEUE_UNIT;
    ASSERT_EQ(ReadRoundCommandFields(in, cmd), RCR_OK);
    EXPECT_EQ(cmd.anValues[0], 300);
}

TEST_F(CommandSender, QueueOrdersOptionGoesFirstUntilTheServerHoldsIt)
{
    m_sink.bQueueOrders = true;
    m_sender.SendQueueUnit(5);
    m_sender.SendQueueUnit(5); // the server has not executed the first yet
    EXPECT_EQ(SentTypes(),
              (std::vector<int>{MSG_QUEUE_ORDERS_ON, MSG_QUEUE_UNIT, MSG_QUEUE_ORDERS_ON, MSG_QUEUE_UNIT}));
    // Only now does the server hold the option. The sender goes by that state and not by what it
    // has sent, which is why the option went out twice before.
    ExecuteSentOnTheServer();
    m_sender.SendQueueUnit(5);
    EXPECT_EQ(SentTypes(), (std::vector<int>{MSG_QUEUE_UNIT}));
}

TEST_F(CommandSender, NoGameCommandWithoutAPlayingLocalPlayerOrWhileReplaying)
{
    ShowOnScreen(AddUnits(2, 1));
    m_sender.SetReplaying(true);
    m_sender.SendMove(5);
    m_sender.SendFlee();
    // Each obstacle is removed before the next is set up, so replaying, a null player and a null
    // outbox are tested one at a time.
    m_sender.SetReplaying(false);
    m_sender.SetLocalPlayer(nullptr);
    m_sender.SendMove(5);
    m_sender.SetLocalPlayer(&m_player1);
    m_sender.SetOutbox(nullptr);
    m_sender.SendMove(5);
    EXPECT_TRUE(m_outbox.aMessages.empty());
    // Two units were on screen all along; a blocked command must not take them into the sender's
    // record either, or it would differ from the server's.
    EXPECT_EQ(m_sender.GetSelection().Count(), 0);
}

TEST_F(CommandSender, DonationChecksTheReceiverAndTheAmount)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    // gs refers to the game's own settings, so the edits below change them in place; this copy is
    // put back at the end.
    Game::SGameSettings savedSettings = gs;
    gs.aPlayers.RemoveAll();
    Game::SGameSettings::SPlayer bob;
    bob.strName = Base::CString(u"Bob");
    bob.idPlayer = 2;
    bob.playerState = Game::SGameSettings::SPlayer::PS_PLAYING;
    gs.aPlayers.Add(bob);
    Game::SGameSettings::SPlayer gone = bob;
    gone.strName = Base::CString(u"Gone");
    gone.idPlayer = 3;
    gone.playerState = Game::SGameSettings::SPlayer::PS_EXITED;
    gs.aPlayers.Add(gone);

    struct SCase
    {
        const char16_t* pszName;
        int nAmount;
        const char16_t* pszError;
    };
    // The last three cases sit at the limits: 0 and 10001 are refused, 10000 is the largest amount
    // accepted. An empty error text marks the case that must be sent.
    const SCase cases[] = {
        {u"Nobody", 5, u"Nobody is not in the game."},
        {u"Gone", 5, u"Gone is not playing."},
        {u"Bob", 0, u"0 is not a valid amount."},
        {u"Bob", 10001, u"10001 is not a valid amount."},
        {u"Bob", 10000, u""},
    };
    for (const SCase& c : cases)
    {
        Base::CString strError;
        bool bSent = m_sender.SendDonateResource(Base::CString(c.pszName), 2, c.nAmount, strError);
        EXPECT_EQ(bSent, c.pszError[0] == 0) << c.nAmount;
        EXPECT_EQ(strError, Base::CString(c.pszError));
    }
    ASSERT_EQ(SentTypes(), (std::vector<int>{MSG_DONATE_RESOURCE}));
    // 10000 is 0x2710 and goes low byte first, as 10 27. The receiver's id and the second argument
    // are both 2 here, so this check can't tell them apart.
    EXPECT_EQ(m_outbox.aMessages[0].strFields, std::string("\x02\x02\x10\x27", 4));
    gs = savedSettings;
}

TEST_F(CommandSender, FlareAndPlayerFlagCarryThePlayerIds)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    Game::SGameSettings savedSettings = gs;
    Game::SGameSettings::SPlayer bob;
    bob.strName = Base::CString(u"Bob");
    bob.idPlayer = 2;
    gs.aPlayers.Add(bob);
    Game::SPos pos;
    pos.x = 2.5f;
    m_sender.SendFlare(pos);
    m_sender.SendPlayerFlag(Base::CString(u"Bob"), true);
    // A name not found in the settings sends nothing, so only two messages are expected.
    m_sender.SendPlayerFlag(Base::CString(u"Nobody"), true);
    ASSERT_EQ(SentTypes(), (std::vector<int>{MSG_FLARE, MSG_PLAYER_SIGNAL}));
    ASSERT_EQ(m_outbox.aMessages[0].strFields.size(), 9u); // what the server forwards
    // The ninth byte is the id of the local player, 1.
    EXPECT_EQ(m_outbox.aMessages[0].strFields[8], char(1));
    EXPECT_EQ(m_outbox.aMessages[1].strFields, std::string("\x01\x02", 2));
    gs = savedSettings;
}

TEST_F(CommandSender, PreGameMessagesAndTheHostsOwn)
{
    // The same two calls are made before and after SetHost(true); the expected list holds each
    // message once, so the first pair must be dropped.
    m_sender.BootPlayer(2); // not the host: nothing
    m_sender.AddComputerPlayer();
    m_sender.SetHost(true);
    m_sender.BootPlayer(2);
    m_sender.AddComputerPlayer();
    m_sender.SetTeam(1);
    m_sender.SetPlayerRace(2, 1);
    m_sender.StepComputerDifficulty(3);
    // Sends nothing because the flags are unchanged; the call with both set gives the single byte
    // 3.
    m_sender.SendPlayerFlags(false, false); // as the game holds them
    m_sender.SendPlayerFlags(true, true);
    m_sender.SetOwnState(5);
    m_sender.LeaveGame(true);
    // Fields that contain a zero byte need an explicit length: built from a plain literal, the
    // MSG_SET_RACE string would end at its first byte and be empty.
    const std::vector<SMessage> expected = {
        {MSG_BOOT, "\x02"},
        {MSG_ADD_CPU, ""},
        {MSG_SET_TEAM, std::string("\x01\x01", 2)},
        {MSG_SET_RACE, std::string("\x00\x02\x01", 3)},
        {MSG_CPU_DIFFICULTY, "\x03"},
        {MSG_PLAYER_FLAGS, "\x03"},
        {MSG_PLAYER_STATE, "\x05"},
        {MSG_PLAYER_QUITS, "\x03"},
    };
    // Stops the test on a wrong count, since the loop indexes the outbox by the size of the
    // expected list.
    ASSERT_EQ(m_outbox.aMessages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(m_outbox.aMessages[i].nType, expected[i].nType) << i;
        EXPECT_EQ(m_outbox.aMessages[i].strFields, expected[i].strFields) << i;
    }
}

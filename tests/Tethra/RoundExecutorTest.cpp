/*
 * Tests how the bytes of a round are carried out on player state, and how the round queue files,
 * skips and refuses rounds. A typical test writes a player header and commands into a buffer, runs
 * it as one round through the fixture, then reads the players' flags and selection, the order log
 * and the client's error count. A command that switches order queueing on often follows the
 * command under test, so that the flag shows whether execution got that far. Tests that name
 * designs use a second fixture, which rebuilds the global default designs and can hold a factory
 * that records what is queued at it.
 */
#include "TethraTestSupport.h"

#include "Game/Game.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"

using namespace TethraTest;
using namespace Tethra;

namespace
{

// Adds the writing and running of rounds to the network game fixture, whose players, order log and
// client record the tests read afterwards.
class RoundExecutor : public CNetGameFixture
{
protected:
    // Runs the commands as one round's payload.
    void RunRound(const Base::COutBuffer& payload)
    {
        Base::CInBuffer in(payload);
        IRound* pRound = CreateRound(in, payload.GetWrittenSize(), 100);
        // An ASSERT in a helper leaves only the helper: the calling test is marked as failed but
        // still goes on to its own checks.
        ASSERT_NE(pRound, nullptr);
        pRound->Execute();
    }
    void PutPlayer(Base::COutBuffer& out, int id)
    {
        // The commands written after this header belong to this player until the next header, so
        // one payload can carry blocks for several players.
        SRoundCommand cmd(MSG_ROUND_PLAYER);
        cmd.anValues[0] = id;
        WriteRoundCommand(out, cmd);
    }
    void Put(Base::COutBuffer& out, int nType, int n0 = 0, int n1 = 0)
    {
        // Fills the first two integer fields only. A command that needs more, such as the
        // saved-game launch with its text, is filled in by its own test.
        SRoundCommand cmd(nType);
        cmd.anValues[0] = n0;
        cmd.anValues[1] = n1;
        WriteRoundCommand(out, cmd);
    }
};

} // namespace

TEST_F(RoundExecutor, UnregisteredPlayerDropsTheRestOfTheRoundQuietly)
{
    Base::COutBuffer out;
    PutPlayer(out, 1);
    Put(out, MSG_QUEUE_ORDERS_ON);
    // Player 7 is not registered. What player 1's block did before it stands, and player 2's block
    // after it is dropped although player 2 exists.
    PutPlayer(out, 7);
    Put(out, MSG_QUEUE_ORDERS_ON);
    PutPlayer(out, 2);
    Put(out, MSG_QUEUE_ORDERS_ON);
    RunRound(out);
    EXPECT_TRUE(m_pNet1->GetQueueOrders());
    EXPECT_FALSE(m_pNet2->GetQueueOrders());
    EXPECT_EQ(m_client.cDataErrors, 0);
}

TEST_F(RoundExecutor, MalformedRoundsAreBadDataAndStopThere)
{
    struct SCase
    {
        const char* pszName;
        std::vector<uint8_t> bytes;
    };
    // All cases but "short tile" end with the command that turns order queueing on, so the flag
    // would be set if the bad part were skipped instead of ending the round. In "short list" the
    // count promises 4 bytes and only 2 follow; 0xFE reads as order type -2.
    const SCase cases[] = {
        {"127 first", {127, MSG_ROUND_PLAYER, 1, MSG_QUEUE_ORDERS_ON}},
        {"151", {MSG_ROUND_PLAYER, 1, 151, 0, MSG_QUEUE_ORDERS_ON}},
        {"no player", {MSG_QUEUE_ORDERS_ON}},
        {"short tile", {MSG_ROUND_PLAYER, 1, MSG_ORDER_AT_TILE, 5, 3}},
        {"short list", {MSG_ROUND_PLAYER, 1, MSG_SELECT_UNITS, 4, 1, MSG_QUEUE_ORDERS_ON}},
        {"order 60", {MSG_ROUND_PLAYER, 1, MSG_ORDER, 60, MSG_QUEUE_ORDERS_ON}},
        {"order -2 at tile", {MSG_ROUND_PLAYER, 1, MSG_ORDER_AT_TILE, 0xFE, 1, 1, MSG_QUEUE_ORDERS_ON}},
        {"order 100 on object", {MSG_ROUND_PLAYER, 1, MSG_ORDER_ON_OBJECT, 100, 1, 1, 1, MSG_QUEUE_ORDERS_ON}},
        {"launch in a block", {MSG_ROUND_PLAYER, 1, MSG_LAUNCH_GAME, 0, MSG_QUEUE_ORDERS_ON}},
        {"launch with more after it", {MSG_LAUNCH_GAME, 0, MSG_ROUND_PLAYER, 1, MSG_QUEUE_ORDERS_ON}},
    };
    for (const SCase& c : cases)
    {
        m_client.cDataErrors = 0;
        m_pNet1->SetQueueOrders(false);
        // A selected unit has to be there to take an order. Without one the log would stay empty
        // even if the bad order were carried out.
        m_pNet1->AddToSelection(AddUnit(m_player1, 1));
        m_log.clear();
        Base::COutBuffer out;
        // The bytes go in raw, so a cut-off field or a count that is too large reaches the reader
        // as it stands.
        out.PutBytes(c.bytes.data(), int(c.bytes.size()));
        RunRound(out);
        EXPECT_EQ(m_client.cDataErrors, 1) << c.pszName;
        EXPECT_FALSE(m_pNet1->GetQueueOrders()) << c.pszName;
        EXPECT_TRUE(m_log.empty()) << c.pszName;
    }
}

// The tile accessors are defined on the map only: tile -1 reaches none of them, and only a flee
// point is set at it.
TEST_F(RoundExecutor, TileMinusOneIsUsedOnlyForAFleePoint)
{
    struct SCase
    {
        const char* pszName;
        std::vector<uint8_t> bytes;
        // Entries expected in the order log: 1 for the flee point, 0 for the other cases.
        size_t cOrders;
    };
    // The pair 255, 0 reads as tile -1. Order type 48 sets a flee point, while type 5 at the same
    // tile is dropped.
    const SCase cases[] = {
        {"site plan", {MSG_PLACE_SITEPLAN, 4, 255, 0}, 0},
        {"site plan line from -1", {MSG_PLACE_SITEPLAN_LINE, 4, 255, 0, 1, 1}, 0},
        {"site plan line to -1", {MSG_PLACE_SITEPLAN_LINE, 4, 1, 1, 255, 0}, 0},
        {"harvest", {MSG_HARVEST, 255, 0}, 0},
        {"hut action", {MSG_HUT_ACTION, 255, 0}, 0},
        {"move", {MSG_MOVE, 255, 0}, 0},
        {"order at -1", {MSG_ORDER_AT_TILE, 5, 255, 0}, 0},
        {"flee point at -1", {MSG_ORDER_AT_TILE, 48, 255, 0}, 1},
        {"order on a missing object at -1", {MSG_ORDER_ON_OBJECT, 5, 99, 255, 0}, 0},
    };
    m_pNet1->AddToSelection(AddUnit(m_player1, 1));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_log.clear();
        Base::COutBuffer out;
        PutPlayer(out, 1);
        out.PutBytes(c.bytes.data(), int(c.bytes.size()));
        // Also proves that the command before it used up exactly its own bytes: with one too many
        // or too few read, this one would not be recognised.
        Put(out, MSG_QUEUE_ORDERS_ON);
        // The flag outlives a round, so it is cleared or the case before would satisfy the check
        // below.
        m_pNet1->SetQueueOrders(false);
        RunRound(out);
        EXPECT_EQ(m_client.cDataErrors, 0);
        EXPECT_TRUE(m_pNet1->GetQueueOrders()); // the round went on
        EXPECT_EQ(m_log.size(), c.cOrders);
    }
}

// Nothing can restore a saved game: a launch from one ends the session and starts no game.
TEST_F(RoundExecutor, ALaunchFromASavedGameEndsTheSessionAndStartsNothing)
{
    for (int nMode : {LGM_HOST_MIGRATION, LGM_LOAD_GAME})
    {
        SCOPED_TRACE(nMode);
        m_client.cSavedGameLaunches = 0;
        // The launch is the whole payload, without a player header: inside a player's block, or
        // with more after it, it would count as bad data.
        SRoundCommand cmd(MSG_LAUNCH_GAME);
        cmd.anValues[0] = nMode;
        cmd.anValues[1] = 400;
        cmd.strText = "save1.tsave";
        Base::COutBuffer out;
        WriteRoundCommand(out, cmd);
        RunRound(out);
        EXPECT_EQ(m_client.cSavedGameLaunches, 1);
        EXPECT_EQ(m_client.cDataErrors, 0);
        EXPECT_FALSE(Game::CGame::IsGameLaunched());
    }
}

// A tech is refused only when it is neither a research tech (0..56) nor a building tech whose
// map-object type (tech - 57) is a type (0..126); a refusal does not end the round.
TEST_F(RoundExecutor, TechParamOrderOutOfRangeIsRefusedWithoutEndingTheRound)
{
    struct SCase
    {
        int nOrder;
        int nTech;
        bool bApplied;
    };
    // Tech 57 is map-object type 0 and tech 183 is type 126, the last one; 184 would be type 127
    // and is refused. In the last two rows the tech is fine and the order type, 60 or -2, is what
    // gets refused. A plain MSG_ORDER of type 60 is bad data instead and ends its round.
    const SCase cases[] = {
        {5, 0, true},    {5, 56, true},    {5, 57, true},   {5, 127, true}, {5, 183, true},
        {5, 184, false}, {5, -1, false},   {60, 0, false},  {-2, 0, false},
    };
    m_pNet1->AddToSelection(AddUnit(m_player1, 1));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nOrder) + " " + std::to_string(c.nTech));
        m_log.clear();
        Base::COutBuffer out;
        PutPlayer(out, 1);
        Put(out, MSG_ORDER_TECH_PARAM, c.nOrder, c.nTech);
        Put(out, MSG_ORDER, 5);
        RunRound(out);
        EXPECT_EQ(m_client.cDataErrors, 0);
        // The plain order after the tech order is logged in every case, so an applied tech order
        // makes two entries and a refused one leaves one. Asserting the size also keeps back() off
        // an empty log.
        ASSERT_EQ(m_log.size(), c.bApplied ? 2u : 1u);
        EXPECT_EQ(m_log.back().strOrder, "order5");
    }
}

TEST_F(RoundExecutor, ControlGroupRecalledWithAddJoinsTheSelection)
{
    CTestUnit* pA = AddUnit(m_player1, 1);
    CTestUnit* pB = AddUnit(m_player1, 2);
    CTestUnit* pC = AddUnit(m_player1, 3);
    m_pNet1->AddToSelection(pA);
    m_pNet1->AddToSelection(pB);
    Base::COutBuffer out;
    PutPlayer(out, 1);
    Put(out, MSG_SET_GROUP, 3);
    Put(out, MSG_SELECT_OBJECT, pC->GetId());
    // 13 is group 3 plus 10, the form that adds to the selection: A and B end up selected together
    // with C. The group itself still holds 2.
    Put(out, MSG_RECALL_GROUP, 13);
    RunRound(out);
    EXPECT_EQ(m_pNet1->GetGroup(3).Count(), 2);
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 3);

    Base::COutBuffer replace;
    PutPlayer(replace, 1);
    Put(replace, MSG_SELECT_OBJECT, pC->GetId());
    // The bare group number replaces the selection, so C drops out and only A and B remain.
    Put(replace, MSG_RECALL_GROUP, 3);
    Put(replace, MSG_RECALL_GROUP, -1); // does nothing
    RunRound(replace);
    EXPECT_FALSE(m_pNet1->IsSelected(pC));
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 2);
    EXPECT_EQ(m_client.cDataErrors, 0);
}

TEST_F(RoundExecutor, AnotherPlayersObjectIsUntouched)
{
    CTestUnit* pOther = AddUnit(m_player2, 1);
    CTestUnit* pOwn = AddUnit(m_player1, 1);
    Base::COutBuffer out;
    PutPlayer(out, 1);
    Put(out, MSG_DESTROY_OBJECT, pOther->GetId());
    Put(out, MSG_SELECT_OBJECT, pOther->GetId());
    Put(out, MSG_SELECT_OBJECT, pOwn->GetId());
    // Id 0 names no object of its own but destroys the selection, which is how pOwn dies without
    // its id being sent. The selection is empty afterwards.
    Put(out, MSG_DESTROY_OBJECT, 0);
    RunRound(out);
    EXPECT_FALSE(pOther->IsKilled());
    EXPECT_TRUE(pOwn->IsKilled());
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 0);
}

TEST_F(RoundExecutor, QuitEndsTheRoundAndTellsTheClient)
{
    Base::COutBuffer out;
    PutPlayer(out, 2);
    // A quit is the last thing run in its round, so the command after it has no effect. The client
    // gets the player id and the reason, here 2 and 14, and no data error is counted.
    Put(out, MSG_PLAYER_QUITS, 14);
    Put(out, MSG_QUEUE_ORDERS_ON);
    RunRound(out);
    ASSERT_EQ(m_client.aQuits.size(), 1u);
    EXPECT_EQ(m_client.aQuits[0], std::make_pair(2, 14));
    EXPECT_FALSE(m_pNet2->GetQueueOrders());
    EXPECT_EQ(m_client.cDataErrors, 0);
}

TEST_F(RoundExecutor, QueueRefusesPastTicksAndKeepsTheFirstRoundOfATick)
{
    // Builds a whole round message for one tick, given the tick of the round before it. The
    // payload is three bytes: player header, player 1 and a command without fields.
    auto message = [](int ticksPrevious, int ticks, uint8_t nCommand) {
        Base::COutBuffer out;
        CRoundWriter writer(out, ticksPrevious, ticks);
        const uint8_t payload[] = {MSG_ROUND_PLAYER, 1, nCommand};
        writer.AddPayload(payload, 3);
        writer.Finish();
        return out;
    };
    CRoundQueue queue;
    auto receive = [&](const Base::COutBuffer& out) {
        Base::CInBuffer in(out);
        // The message type byte is taken off first, because ReceiveRoundMessage reads from what
        // follows it.
        in.GetUChar();
        return queue.ReceiveRoundMessage(in);
    };
    EXPECT_TRUE(receive(message(0, 20, MSG_SITEPLAN_OPTION_ON)));
    EXPECT_TRUE(receive(message(20, 10, MSG_QUEUE_ORDERS_ON))); // filed before tick 20
    EXPECT_TRUE(receive(message(10, 20, MSG_QUEUE_ORDERS_OFF))); // second data for 20: skipped
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.GetRound(0)->GetTicksDestined(), 10);

    queue.ExecuteRoundsThrough(20);
    // Order queueing is still on because the command turning it off was in the skipped round. The
    // site plan option shows that the first round filed for tick 20 did run.
    EXPECT_TRUE(m_pNet1->GetQueueOrders());
    EXPECT_TRUE(m_pNet1->GetSitePlanOption());
    EXPECT_EQ(queue.Count(), 0);

    // With tick 20 executed, both 20 itself and 5 lie in the past. Each is refused with one data
    // error and nothing is filed.
    EXPECT_FALSE(receive(message(20, 20, MSG_QUEUE_ORDERS_OFF)));
    EXPECT_FALSE(receive(message(20, 5, MSG_QUEUE_ORDERS_OFF)));
    EXPECT_EQ(m_client.cDataErrors, 2);
    EXPECT_EQ(queue.Count(), 0);
}

namespace
{

// A factory of player 1 that counts the units queued at it.
class CTestFactory final : public Game::CMapObj, public Game::IGameFactory
{
public:
    explicit CTestFactory(Game::IGamePlayer* pPlayer, Game::MO_TYPE type)
    {
        InitFromCreateParams(Game::SCreateParams(type, Game::STileIndex(), pPlayer));
    }
    void Destroy() override
    {
        // The object is only flagged here and is freed by a later garbage flush, so it must not be
        // deleted directly as well.
        OnDestroy();
        FlagForDeletion();
    }
    const Game::IGameFactory* CastToGameFactory() const override { return this; }
    Game::IGameFactory* CastToGameFactory() override { return this; }
    // Accepts every design and notes its id, so aQueued holds one entry for each call, in call
    // order.
    bool QueueUnit(const Game::CDesign* pDesign, Base::CString*) override
    {
        aQueued.push_back(pDesign->GetId());
        return true;
    }
    void GetBuildableDesigns(Base::TList<Game::CDesign>&, bool) override {}
    bool IsDesignBuildable(const Game::CDesign*, Base::CString*) const override { return true; }
    void SetRallyTile(Game::STileIndex) override {}
    void SetFleeTile(Game::STileIndex) override {}
    Game::STileIndex GetRallyTile() const override { return Game::STileIndex(); }
    int& GetRallyOrderType() override { return m_nRallyOrder; }
    bool IsBuildingUnit() const override { return false; }
    bool CanBuild(const Game::CDesign*, Base::CString*) const override { return true; }
    bool GetCurrentBuild(Game::CDesign*&, float&) const override { return false; }
    void SetFactoryListener(Game::IGameFactoryListener*) override {}
    Game::IGameFactoryListener* GetFactoryListener() override { return nullptr; }
    const Game::IGameFactoryListener* GetFactoryListener_2() const override { return nullptr; }

    // Needs to be a member because GetRallyOrderType hands out a reference to it.
    int m_nRallyOrder = -1;

    std::vector<int> aQueued;
};

// The default designs built, for the commands that name designs.
class RoundExecutorWithDesigns : public RoundExecutor
{
protected:
    void SetUp() override
    {
        // Designs are global and outlive a test, so the old state is reset and flushed before the
        // default designs are built again.
        Game::ResetBalanceForNewGame();
        Game::CGameObj::FlushGarbage();
        Game::BuildDefaultDesigns();
        RoundExecutor::SetUp();
    }
    void TearDown() override
    {
        // Null in tests that make no factory. Destroy only flags the object, so the garbage flush
        // has to stay after it.
        if (m_pFactory)
            m_pFactory->Destroy();
        RoundExecutor::TearDown();
        Game::ResetBalanceForNewGame();
        Game::CGameObj::FlushGarbage();
    }

    CTestFactory* m_pFactory = nullptr;
};

} // namespace

TEST_F(RoundExecutorWithDesigns, DeletingADefaultDesignKeepsIt)
{
    Game::CDesign* pDefault = Game::CDesign::LookUpDesign(1);
    ASSERT_NE(pDefault, nullptr);
    Base::COutBuffer out;
    PutPlayer(out, 1);
    Put(out, MSG_DELETE_DESIGN, 1);
    Put(out, MSG_DELETE_DESIGN, 999); // no such design: the round goes on
    Put(out, MSG_QUEUE_ORDERS_ON);
    RunRound(out);
    // Compares pointers: the very same design must still be there, not an equal one built anew.
    EXPECT_EQ(Game::CDesign::LookUpDesign(1), pDefault);
    EXPECT_TRUE(Game::g_aDesigns.Find(pDefault));
    EXPECT_TRUE(m_pNet1->GetQueueOrders());
    EXPECT_EQ(m_client.cDataErrors, 0);
}

TEST_F(RoundExecutorWithDesigns, QueueUnitQueuesFiveWhileOrdersAreQueuedAtTheSelectedFactory)
{
    Game::CDesign* pDesign = Game::CDesign::LookUpDesign(1);
    ASSERT_NE(pDesign, nullptr);
    const Game::MO_TYPE typeFactory = Game::MO_TYPE(60);
    // Lets design 1 be built at map-object type 60, the type the test factory is given on the next
    // line.
    pDesign->AddFactory(typeFactory);
    m_pFactory = new CTestFactory(&m_player1, typeFactory);

    Base::COutBuffer out;
    PutPlayer(out, 1);
    Put(out, MSG_QUEUE_UNIT, 1); // nothing selected: no factory
    Put(out, MSG_SELECT_OBJECT, m_pFactory->GetId());
    Put(out, MSG_QUEUE_UNIT, 1);
    Put(out, MSG_QUEUE_ORDERS_ON);
    // Counts for five units, since order queueing is now on. With the single unit queued before it
    // that makes the six expected below.
    Put(out, MSG_QUEUE_UNIT, 1);
    Put(out, MSG_QUEUE_UNIT, 999); // no such design
    PutPlayer(out, 2);
    Put(out, MSG_SELECT_OBJECT, m_pFactory->GetId()); // another player's factory: not selected
    Put(out, MSG_QUEUE_UNIT, 1);
    RunRound(out);
    // Six entries of design id 1. The parentheses matter: with braces this would be a list of two
    // entries, 6 and 1.
    EXPECT_EQ(m_pFactory->aQueued, std::vector<int>(6, 1));
    EXPECT_EQ(m_pNet1->GetSelectedStructure(), m_pFactory);
    EXPECT_EQ(m_pNet2->GetSelectedStructure(), nullptr);
    EXPECT_EQ(m_client.cDataErrors, 0);
}

/*
 * Checks how a player's selection turns into unit orders, and how the net player is tied to its
 * game player. Most tests put units on the fixture's map, select them through m_pNet1 and then
 * read either the selection or the orders that Move left in m_log. The later ones follow the net
 * player's life: saving and loading, detaching, and quitting. Tiles are given as one index, row
 * times 64 plus column, on a map of 64 by 64.
 */
#include "TethraTestSupport.h"

#include "Tethra/RoundCommands.h"
#include "base/Stream.h"

using namespace TethraTest;
using namespace Tethra;

namespace
{

class NetPlayer : public CNetGameFixture
{
};

} // namespace

// Orders go out nearest first, so the log is the reverse of the adding order. The spread is
// (k/n)·s + 0.25·s + 0.5 with s = sqrt(n) + 0.5 and k the distance rank from 0. For four units s
// is 2.5, which gives 1.125 and then steps of 0.625 up to 3.0.
TEST_F(NetPlayer, MoveSpreadsFourUnitsByDistanceRank)
{
    // Target tile (10, 10): its centre is (10.5, 10.5); the units are added farthest first.
    CTestUnit* apUnits[4] = {AddUnit(m_player1, 1, 30.5f, 10.5f), AddUnit(m_player1, 2, 20.5f, 10.5f),
                             AddUnit(m_player1, 3, 10.5f, 12.5f), AddUnit(m_player1, 4, 10.5f, 11.5f)};
    for (CTestUnit* pUnit : apUnits)
        m_pNet1->AddToSelection(pUnit);
    m_pNet1->Move(10 * 64 + 10, false);

    ASSERT_EQ(m_log.size(), 4u);
    const int aExpectedIds[4] = {apUnits[3]->GetId(), apUnits[2]->GetId(), apUnits[1]->GetId(), apUnits[0]->GetId()};
    const float aExpectedSpreads[4] = {1.125f, 1.75f, 2.375f, 3.0f};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(m_log[k].strOrder, "move");
        EXPECT_EQ(m_log[k].idUnit, aExpectedIds[k]);
        EXPECT_FLOAT_EQ(m_log[k].fSpread, aExpectedSpreads[k]);
        EXPECT_TRUE(m_log[k].bReplace);
    }
}

TEST_F(NetPlayer, AMoveToATileOffTheMapOrdersNobody)
{
    m_pNet1->AddToSelection(AddUnit(m_player1, 1, 10.5f, 10.5f));
    // One below the first tile, one past the last (4095), and one far beyond the map.
    for (int ti : {-1, 64 * 64, 1 << 30})
        for (bool bEngage : {false, true})
            m_pNet1->Move(ti, bEngage);
    EXPECT_TRUE(m_log.empty());
}

// Being armed changes the order of sending, not the spread. The armed unit is 30 tiles away and so
// has distance rank 1 of 2, hence the 1/2 in its expected spread, yet it is logged first. Queued
// orders must not replace earlier ones, so bReplace is false.
TEST_F(NetPlayer, MoveAndEngageSendsArmedUnitsFirst)
{
    CTestUnit* pUnarmed = AddUnit(m_player1, 1, 10.5f, 10.5f, false);
    CTestUnit* pArmed = AddUnit(m_player1, 2, 40.5f, 10.5f, true);
    m_pNet1->AddToSelection(pUnarmed);
    m_pNet1->AddToSelection(pArmed);
    m_pNet1->SetQueueOrders(true);
    m_pNet1->Move(10 * 64 + 10, true);

    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[0].idUnit, pArmed->GetId());
    EXPECT_FLOAT_EQ(m_log[0].fSpread, 1.0f / 2.0f * (std::sqrt(2.0f) + 0.5f) + 0.25f * (std::sqrt(2.0f) + 0.5f) + 0.5f);
    EXPECT_EQ(m_log[1].idUnit, pUnarmed->GetId());
    EXPECT_EQ(m_log[1].strOrder, "engage");
    EXPECT_FALSE(m_log[1].bReplace);
}

// The limit of 64 holds for adding single units. A list read by SelectUnits is taken whole, so all
// 65 ids from 100 to 164 end up selected.
TEST_F(NetPlayer, AddingTheSixtyFifthUnitIsIgnoredButAListMayExceed)
{
    for (int i = 0; i < 65; ++i)
        m_pNet1->AddToSelection(AddUnit(m_player1, 100 + i));
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 64);
    EXPECT_FALSE(m_pNet1->IsSelected(m_aUnits.back()));

    Base::COutBuffer out;
    Base::TStack<int> aIds;
    for (int i = 0; i < 65; ++i)
        aIds.Add(100 + i);
    WriteSelectionList(out, aIds);
    Base::CInBuffer in(out);
    m_pNet1->SelectUnits(in, MSG_SELECT_UNITS);
    EXPECT_EQ(m_pNet1->GetSelection().Count(), 65);
}

TEST_F(NetPlayer, SelectionOrderFollowsAddsAndRemovesOnly)
{
    CTestUnit* apUnits[3] = {AddUnit(m_player1, 1), AddUnit(m_player1, 2), AddUnit(m_player1, 3)};
    for (CTestUnit* pUnit : apUnits)
        m_pNet1->AddToSelection(pUnit);
    m_pNet1->RemoveFromSelection(apUnits[0]);
    m_pNet1->AddToSelection(apUnits[0]); // takes the lowest freed entry again
    std::vector<Game::IGameUnit*> aOrder;
    for (TSelection::Itr it(m_pNet1->GetSelection()); Game::IGameUnit* p = it.Current(); it.Next())
        aOrder.push_back(p);
    // The unit added last stands first again, because it took over the entry it had freed.
    EXPECT_EQ(aOrder, (std::vector<Game::IGameUnit*>{apUnits[0], apUnits[1], apUnits[2]}));
}

TEST_F(NetPlayer, SelectingAnotherPlayersUnitKeepsTheSelection)
{
    CTestUnit* pOwn = AddUnit(m_player1, 1);
    CTestUnit* pOther = AddUnit(m_player2, 1);
    m_pNet1->SelectMapObj(pOwn);
    m_pNet1->SelectMapObj(pOther);
    EXPECT_TRUE(m_pNet1->IsSelected(pOwn));
    EXPECT_FALSE(m_pNet1->IsSelected(pOther));
}

TEST_F(NetPlayer, SaveAndLoadKeepSelectionAndFlags)
{
    CTestUnit* pUnit = AddUnit(m_player1, 1);
    m_pNet1->AddToSelection(pUnit);
    m_pNet1->SetQueueOrders(true);
    Base::COutBuffer out;
    m_pNet1->Save(out);
    // The saved player is destroyed before loading, so the link checked at the end can only come
    // from the loaded one. Its selection must find the same unit object again.
    m_pNet1->Destroy();

    Base::CInBuffer in(out);
    INetPlayer* pLoaded = LoadNetPlayer(in);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsSelected(pUnit));
    EXPECT_TRUE(pLoaded->GetQueueOrders());
    EXPECT_EQ(INetPlayer::FromSink(m_player1.GetNetPlayerSink()), pLoaded);
}

// Detaching cuts both ways to the net player, the sink in its game player and the lookup by
// number, but the object itself lives on until Destroy.
TEST_F(NetPlayer, LinksItsGamePlayerUntilDetached)
{
    EXPECT_EQ(INetPlayer::FromSink(m_player1.GetNetPlayerSink()), m_pNet1);
    EXPECT_EQ(INetPlayer::FromSink(m_player2.GetNetPlayerSink()), m_pNet2);
    m_pNet1->Detach();
    EXPECT_EQ(m_player1.GetNetPlayerSink(), nullptr);
    EXPECT_EQ(INetPlayer::LookUpNetPlayer(1), nullptr);
    m_pNet1->Destroy();
}

TEST_F(NetPlayer, APlayerWhoQuitsTimesOutAndGoesToTheComputer)
{
    m_pNet2->Quit(1);
    EXPECT_TRUE(m_player2.HasTimedOut() && m_player2.IsEliminated() && m_player2.IsCpu());
    EXPECT_FALSE(m_player1.HasTimedOut());
    ASSERT_EQ(m_client.aQuits.size(), 1u);
    // The client hears of it once, as the player's number 2 and the 1 given to Quit.
    EXPECT_EQ(m_client.aQuits[0], (std::pair<int, int>{2, 1}));
}

// Units that go while something still acts on them, in a real game with the shipped balance: once
// the game is destroyed no game object stays alive, so nothing kept a reference to a unit past
// its end (the leak report would list it; the sanitised build reports any freed memory read).
#include "GameTestSupport.h"
#include "RealGameSupport.h"

#include "Game/Combat/SimpleShot.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Units/Brawler.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Unit.h"
#include "Game/Units/Zeppelin.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/GameObj.h"
#include "GameBase/TechSummary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Game;

namespace
{

// Plays fnScenario in a real game, then destroys the game; the game objects left alive.
int LeftAliveAfter(const std::function<void()>& fnScenario)
{
    const int cLiveBefore = CGameObj::GetLiveCount();
    GameTest::SetTwoPlayerSettings(6161, 0, 1);
    {
        GameTest::CRealGame game;
        fnScenario();
        CGame::OnEndGameLoop();
    }
    return CGameObj::GetLiveCount() - cLiveBefore;
}

CUnit* Make(int iPlayer, CDesign* pDesign, int x, int y)
{
    return g_aPlayers[iPlayer]->CreateUnit(pDesign, nullptr, GameTest::Ti(x, y));
}

void RunTicks(int ticks)
{
    CGame::OnEndGameLoop();
    for (int i = 0; i < ticks; ++i)
        GameTest::UpdateInLoop(1);
    CGame::OnBeginGameLoop();
}

// A Brawler of the first player holding Taunt, ready to use it, with three enemy Flame Bikes
// beside it (they cannot reach a Zeppelin in the air).
CBrawlerImpl* MakeTaunter()
{
    auto* pBrawler = dynamic_cast<CBrawlerImpl*>(Make(0, g_pdesignBrawler, 20, 20));
    STechChange change;
    change.tech = GT_BRAWLER_TAUNT;
    change.fNewLevel = 1.0f;
    pBrawler->OnTechApplied(change);
    // The game has just begun: the first taunt would wait for its cooldown.
    pBrawler->GetTauntLauncher()->SetTickLastLaunch(-100000);
    for (int i = 0; i < 3; ++i)
        Make(1, g_pdesignFlameBike, 22, 18 + 2 * i);
    return pBrawler;
}

// Orders the taunt and, when the Brawler stands on the map, runs until it went off.
void Taunt(CBrawlerImpl* pBrawler)
{
    pBrawler->SubmitOrder(COrderType(CBrawlerImpl::c_nTauntOrder),
                          SOrderParams(CBrawlerImpl::c_nTauntOrder, 0, STileIndex(), nullptr), false);
    if (!pBrawler->IsOnMap())
    {
        RunTicks(20);
        return;
    }
    for (int i = 0; i < 100 && !(pBrawler->GetCurrentTaunt() && pBrawler->GetCurrentTaunt()->HasFired()); ++i)
        RunTicks(1);
    ASSERT_TRUE(pBrawler->GetCurrentTaunt() && pBrawler->GetCurrentTaunt()->HasFired());
    EXPECT_EQ(pBrawler->GetCurrentTaunt()->GetTaunted().Count(), 3);
}

// A Zeppelin of the first player that has taken the unit aboard.
CZeppelinImpl* Board(CUnit* pUnit)
{
    auto* pZeppelin = dynamic_cast<CZeppelinImpl*>(Make(0, g_pdesignZeppelin, 24, 24));
    pZeppelin->SubmitOrderWithMapObj(COrderType(CTransporterImpl::c_nOrderLoad), pUnit, false);
    for (int i = 0; i < 3000 && pZeppelin->GetOwnTransporter()->GetCargo().IsEmpty(); ++i)
        RunTicks(1);
    EXPECT_EQ(pZeppelin->GetOwnTransporter()->GetCargo().Count(), 1);
    return pZeppelin;
}

void Kill(CAttackee* pAttackee)
{
    pAttackee->ApplyDirectDamage(g_aPlayers[1], nullptr);
    RunTicks(5);
}

// A unit of a design the first player made (as a stage that names the design's id gives one),
// with the design deleted by its maker and the deletion flushed.
CUnit* MakeUnitOfDeletedDesign()
{
    const int idMaker = g_aPlayers[0]->GetId();
    CDesign* pDesign = CreateDesign("Pq", nullptr, idMaker);
    EXPECT_NE(pDesign, nullptr);
    const int idDesign = pDesign->GetId();
    CUnit* pUnit = Make(0, pDesign, 20, 20);
    EXPECT_TRUE(pDesign->SignalDeleteFromPlayer(idMaker));
    RunTicks(2);
    EXPECT_EQ(CDesign::LookUpDesign(idDesign), nullptr);
    EXPECT_EQ(pUnit->GetDesign()->GetId(), idDesign);
    EXPECT_EQ(pUnit->GetUnitType(), 31); // the Prowler
    return pUnit;
}

} // namespace

// A freeze or halt that reaches a unit already destroyed (a net or a bite landing as it goes):
// the task would hold the unit, and its worker no longer clears tasks. Each left two objects
// alive (the unit and its task) before.
TEST(UnitTeardownScenarioTest, AUnitFrozenOrHaltedOnceDestroyedLeavesNothingAlive)
{
    const struct
    {
        const char* pszCase;
        std::function<void(CUnit*)> fnHold;
    } aCases[] = {
        {"freeze", [](CUnit* p) { p->Freeze(100, 0, false); }},
        {"halt", [](CUnit* p) { p->Halt(100); }},
    };
    for (const auto& c : aCases)
    {
        EXPECT_EQ(LeftAliveAfter([&] {
                      CUnit* pUnit = Make(0, g_pdesignBrawler, 20, 20);
                      pUnit->Destroy();
                      c.fnHold(pUnit);
                      EXPECT_FALSE(pUnit->IsFrozen() || pUnit->IsHalted());
                  }),
                  0)
            << c.pszCase;
    }
}

// The Brawler and its taunt hold each other (the Brawler its current taunt, the taunt its launcher,
// the launcher its owner); every way a taunting Brawler goes, on the map or off it, breaks that.
TEST(UnitTeardownScenarioTest, ABrawlerThatGoesWhileItsTauntRunsLeavesNothingAlive)
{
    const struct
    {
        const char* pszCase;
        std::function<void()> fnScenario;
    } aCases[] = {
        {"destroyed", [] { CBrawlerImpl* p = MakeTaunter(); Taunt(p); p->Destroy(); RunTicks(5); }},
        {"killed", [] { CBrawlerImpl* p = MakeTaunter(); Taunt(p); Kill(p); }},
        {"the game ends", [] { Taunt(MakeTaunter()); }},
        {"boarded, its transport removed", [] { CBrawlerImpl* p = MakeTaunter(); Taunt(p); Board(p)->Destroy(); RunTicks(5); }},
        {"boarded, its transport shot down", [] { CBrawlerImpl* p = MakeTaunter(); Taunt(p); Kill(Board(p)); }},
        {"ordered to taunt aboard, the transport shot down", [] { CBrawlerImpl* p = MakeTaunter(); CZeppelinImpl* z = Board(p); Taunt(p); Kill(z); }},
        {"ordered to taunt aboard, the game ends", [] { CBrawlerImpl* p = MakeTaunter(); Board(p); Taunt(p); }},
        {"killed aboard", [] { CBrawlerImpl* p = MakeTaunter(); Taunt(p); Board(p); Kill(p); }},
        {"boarded while its taunt waits to go off far away, the transport shot down", [] {
             CBrawlerImpl* p = MakeTaunter();
             p->MoveToPos(SMoveParams(GameTest::Ti(40, 40), 0.0f), true);
             RunTicks(2);
             p->SubmitOrder(COrderType(CBrawlerImpl::c_nTauntOrder),
                            SOrderParams(CBrawlerImpl::c_nTauntOrder, 0, STileIndex(), nullptr), false);
             RunTicks(2);
             EXPECT_TRUE(p->GetCurrentTaunt() && !p->GetCurrentTaunt()->HasFired());
             Kill(Board(p));
         }},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(LeftAliveAfter(c.fnScenario), 0) << c.pszCase;
}

// A deleted design leaves the game at once but lives on while a unit of it does: the unit reads
// it until it goes, and both go with it.
TEST(UnitTeardownScenarioTest, AUnitOutlivesTheDeletionOfItsDesign)
{
    const struct
    {
        const char* pszCase;
        std::function<void()> fnScenario;
    } aCases[] = {
        {"killed", [] { Kill(MakeUnitOfDeletedDesign()); }},
        {"destroyed", [] { MakeUnitOfDeletedDesign()->Destroy(); RunTicks(2); }},
        {"the game ends", [] { MakeUnitOfDeletedDesign(); }},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(LeftAliveAfter(c.fnScenario), 0) << c.pszCase;
}

// Real two-player games with the shipped balance and the real unit classes for what orders do:
// a new order drops a throw still waiting to get in range, Grab Tech walks to a drop and takes its
// tech (or ends at once), and a struck unit rallies its idle armed neighbours. The games that play
// on run twice with the same checksum every tick.
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/TechDrop.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "RealGameSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Game;

namespace
{

constexpr int c_nGrabTech = 50;
constexpr int c_nEmpGrenade = 26;

STileIndex Ti(int x, int y)
{
    return STileIndex(STilePos(x, y));
}

// Replaces the graphics sink during a throw game and counts grenade impacts, which is how the test
// learns that a grenade landed. Everything else keeps what IGFXGameSink does by default.
class CImpactSink final : public IGFXGameSink
{
public:
    void OnGrenadeImpact(const SDamagePoint&, float, float) override { ++m_cImpacts; }
    int m_cImpacts = 0;
};

// The unit holds one EMP grenade.
void GiveGrenade(CUnit* pUnit)
{
    // The entry gets its level and units before OnTechApplied is called, so both are in place when
    // the unit reacts to the change. RunThrowGame then checks HasGrenades to prove that the setup
    // took.
    CTechUser::SEntry* pEntry = pUnit->AddEntry(GT_EMP_GRENADE);
    pEntry->fLevel = 1.0f;
    pEntry->fUnits = 1.0f;
    STechChange change;
    change.tech = GT_EMP_GRENADE;
    change.fNewLevel = 1.0f;
    pUnit->OnTechApplied(change);
}

// What a throw game leaves behind. It holds plain values only, because the game and its units are
// gone once RunThrowGame returns.
struct SThrowRun
{
    std::vector<std::pair<int, int>> aCrcs;
    bool bArmed = false;
    int cImpacts = 0;
    float fDistToMoveGoalSq = -1.0f;
    float fLevelAfter = 0.0f;
};

constexpr int c_cThrowTicks = 1500;

// An EMP grenade ordered 20 tiles away (the range is 6), then at tick 30 a move elsewhere; or a
// grenade thrown in range with nothing after it.
SThrowRun RunThrowGame(bool bInRange)
{
    SThrowRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CImpactSink sink;
    // The sink lives on this stack frame and is destroyed before closer and game, so the old
    // pointer has to be back in g_psinkGFX before the return. An early return added in between
    // would leave the global dangling.
    IGFXGameSink* pOldSink = std::exchange(g_psinkGFX, &sink);
    CUnit* pThrower = g_aPlayers[0]->CreateUnit(g_pdesignShotgun, nullptr, Ti(6, 8));
    GiveGrenade(pThrower);
    run.bArmed = pThrower->HasGrenades();
    // From (6, 8) the near tile is 3 away, inside the range of 6; the far one is 20 away, so the
    // thrower has to walk first.
    const STileIndex tiThrow = bInRange ? Ti(9, 8) : Ti(26, 8);
    pThrower->SubmitOrder(COrderType(c_nEmpGrenade), SOrderParams(COrderType(c_nEmpGrenade), 0, tiThrow, nullptr),
                          false);
    // The unit is kept by id and looked up again after ticks have run, rather than held by pointer
    // across them.
    const int idThrower = pThrower->GetId();
    const STilePos tposGoal(6, 14);
    CGame::OnEndGameLoop();
    for (int tick = 0; tick < c_cThrowTicks; ++tick)
    {
        if (tick == 30 && !bInRange)
        {
            // The move gets a game loop of its own, closed again before TickAndChecksum runs the
            // tick.
            CGame::OnBeginGameLoop();
            CMapObj::LookUpMapObj(idThrower)->CastToUnit()->OrderMoveTo(SMoveParams(STileIndex(tposGoal), 0.0f), true);
            CGame::OnEndGameLoop();
        }
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    }
    CUnit* pUnit = CMapObj::LookUpMapObj(idThrower)->CastToUnit();
    run.cImpacts = sink.m_cImpacts;
    // Squared tiles: stopping one tile off diagonally gives 1 + 1 = 2, which the test still
    // accepts, while two tiles off in a straight line gives 4 and fails.
    run.fDistToMoveGoalSq = STilePos::DistSquared(pUnit->GetTilePos(), tposGoal);
    run.fLevelAfter = pUnit->GetTechLevel(GT_EMP_GRENADE);
    g_psinkGFX = pOldSink;
    return run;
}

TEST(UnitOrdersScenario, ANewOrderDropsAThrowWaitingToGetInRangeAndAThrowInRangeStillLands)
{
    const SThrowRun dropped = RunThrowGame(false);
    ASSERT_TRUE(dropped.bArmed);
    EXPECT_EQ(dropped.cImpacts, 0);
    EXPECT_LE(dropped.fDistToMoveGoalSq, 2.0f);
    EXPECT_GE(dropped.fLevelAfter, 1.0f) << "the grenade's credit is kept";
    EXPECT_EQ(dropped.aCrcs, RunThrowGame(false).aCrcs);

    const SThrowRun landed = RunThrowGame(true);
    // This also backs the zero above: the same sink does count an impact when a grenade lands.
    EXPECT_EQ(landed.cImpacts, 1);
    EXPECT_LT(landed.fLevelAfter, 1.0f);
}

// While it lives the tech may be dropped, as a balance with tech drops on would have it.
class CDroppableTech
{
public:
    explicit CDroppableTech(GAME_TECH tech) : m_tech(tech)
    {
        // The old flag has to be read before Register overwrites it, since the destructor puts
        // this value back.
        const CTechDesign* p = CTechDesign::LookUpTechDesign(tech);
        m_bWas = p->IsDroppable();
        Register(true);
    }
    ~CDroppableTech() { Register(m_bWas); }

private:
    void Register(bool bDroppable)
    {
        const CTechDesign* p = CTechDesign::LookUpTechDesign(m_tech);
        // Registers the tech again with every value taken from its present design except the
        // droppable flag, so nothing else about the tech changes.
        CTechDesign::RegisterTechDesign(m_tech, p->GetCurveMode(), p->GetMaxLevel(), p->GetFactor(),
                                        p->IsScaledByUser(), bDroppable, p->GetReserve(), p->GetName(false),
                                        p->GetName(true));
    }
    GAME_TECH m_tech;
    bool m_bWas = false;
};

struct SGrabRun
{
    std::vector<std::pair<int, int>> aCrcs;
    float fLevelBefore = -1.0f, fLevelAfter = -1.0f;
    bool bOrderEnded = false;
    bool bDropTaken = false;
    bool bNoneEndedAtOnce = false;
};

SGrabRun RunGrabGame()
{
    SGrabRun run;
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pGrabber = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(10, 8));
    CUnit* pLoner = g_aPlayers[0]->CreateUnit(g_pdesignGatCar, nullptr, Ti(40, 40));
    const GAME_TECH tech = GT_ENHANCED_SPEED;
    // Declared after game and closer, so it is destroyed before them and the flag is restored
    // while the game still exists.
    CDroppableTech droppable(tech);
    CTechDrop* pDrop = CTechDrop::Create(Ti(16, 8), false);
    pDrop->AddTech(tech, 1.0f, 1.0f);
    const int idDrop = pDrop->GetId(), idGrabber = pGrabber->GetId();
    run.fLevelBefore = pGrabber->GetTechLevel(tech);
    // The order names neither a tile nor an object, so finding the drop is left to the order
    // itself. The grabber starts 6 tiles from it; the loner at (40, 40) is 24 by 32 tiles off,
    // which makes 40.
    const SOrderParams grab(COrderType(c_nGrabTech), 0, STileIndex(), nullptr);
    pGrabber->SubmitOrder(COrderType(c_nGrabTech), grab, false);
    pLoner->SubmitOrder(COrderType(c_nGrabTech), grab, false);
    const int idLoner = pLoner->GetId();
    CGame::OnEndGameLoop();
    // One tick is run on its own so that the loner's orders can be read right after it. Tick 0 is
    // therefore passed twice and aCrcs gets 801 entries, the same in both runs.
    run.aCrcs.push_back(GameTest::TickAndChecksum(0));
    run.bNoneEndedAtOnce = CMapObj::LookUpMapObj(idLoner)->CastToUnit()->GetOrders().IsEmpty();
    for (int tick = 0; tick < 800; ++tick)
        run.aCrcs.push_back(GameTest::TickAndChecksum(tick));
    CUnit* pUnit = CMapObj::LookUpMapObj(idGrabber)->CastToUnit();
    run.fLevelAfter = pUnit->GetTechLevel(tech);
    run.bOrderEnded = pUnit->GetOrders().IsEmpty();
    // A taken drop may show as an invalid id, a failed lookup or an object marked destroyed. The
    // order matters: IsDestroyed is reached only when the lookup gave an object.
    run.bDropTaken = !IGameMapObj::IsValidGameMapObjID(idDrop) || !CMapObj::LookUpMapObj(idDrop) ||
                     CMapObj::LookUpMapObj(idDrop)->IsDestroyed();
    return run;
}

TEST(UnitOrdersScenario, GrabTechWalksToADropTakesItsTechAndEndsAndWithNoneEndsAtOnce)
{
    const SGrabRun first = RunGrabGame();
    EXPECT_TRUE(first.bNoneEndedAtOnce);
    EXPECT_GT(first.fLevelAfter, first.fLevelBefore);
    EXPECT_TRUE(first.bDropTaken);
    EXPECT_TRUE(first.bOrderEnded);
    EXPECT_EQ(first.aCrcs, RunGrabGame().aCrcs);
}

// The event handler is a plain function pointer and cannot carry state, so the ids are collected
// here and cleared before use.
std::vector<int> s_aRallied;
void RecordRally(void* pTarget, int)
{
    // The cast is valid only for an event whose target is passed as a CUnit pointer, so this
    // recorder must not be put in the slot of another kind of event.
    s_aRallied.push_back(static_cast<CUnit*>(pTarget)->GetId());
}

TEST(UnitOrdersScenario, AStruckUnitRalliesItsIdleArmedNeighboursInRangeOnly)
{
    GameTest::SetTwoPlayerSettings(2727, 0, 1);
    GameTest::CRealGame game;
    GameTest::CLoopCloser closer;
    CUnit* pStruck = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(20, 20));
    CUnit* pIdle = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(21, 21));
    CUnit* pBusy = g_aPlayers[0]->CreateUnit(g_pdesignBasicTank, nullptr, Ti(19, 21));
    CUnit* pUnarmed = g_aPlayers[0]->CreateUnit(g_pdesignThrall, nullptr, Ti(20, 22));
    CUnit* pAttacker = g_aPlayers[1]->CreateUnit(g_pdesignThrall, nullptr, Ti(22, 20));
    pBusy->MoveToPos(SMoveParams(Ti(19, 40), 0.0f), true);
    // The three tanks and Thralls near the struck unit differ in one thing each: the busy tank is
    // moving, and the Thrall is an idle attacker but no idle assault unit. These assertions can
    // leave the test early, so they stand before the handler is swapped.
    ASSERT_TRUE(pIdle->IsIdleAssaultUnit());
    ASSERT_FALSE(pBusy->IsIdleAssaultUnit());
    ASSERT_FALSE(pUnarmed->IsIdleAssaultUnit());
    EXPECT_TRUE(pIdle->IsIdleAttacker());
    EXPECT_TRUE(pUnarmed->IsIdleAttacker());
    EXPECT_FALSE(pBusy->IsIdleAttacker());

    s_aRallied.clear();
    // The recorder takes the place of the old handler, which does not run meanwhile. It stays for
    // three more ticks, so an event handled after OnAttacked returns is caught too.
    const PFN_SIMPLE_EVENT_HANDLER pfnOld = std::exchange(g_apfnSimpleEventHandlers[5], &RecordRally);
    pStruck->OnAttacked(pAttacker);
    CGame::OnEndGameLoop();
    GameTest::UpdateInLoop(3);
    g_apfnSimpleEventHandlers[5] = pfnOld;
    // Comparing the whole list also fails if the idle tank is rallied twice.
    EXPECT_EQ(s_aRallied, std::vector<int>{pIdle->GetId()});
}

} // namespace

// The move engine on its own: kinematics with upgrades and sprints, facing in eighths, the course
// budget and its pending lists, the engine's move operations and the high-level region maps with
// their change weights.
#include "MoveTestSupport.h"

#include "Game/Movement/HighLevelMoveto.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace Game;
using MoveTest::CMoveFixture;

namespace
{

// Runs each test with fixed balance numbers, so the expected speeds and times below can be worked
// out by hand. The balance is a global shared with other tests, which is why the old values are
// kept and put back.
class MoveEngineTest : public CMoveFixture
{
protected:
    void SetUp() override
    {
        CMoveFixture::SetUp();
        // The order of these two lists is the contract with TearDown, which restores by index. A
        // value added here must be added there at the same place, and saving must come before the
        // assignments below.
        m_afSaved = {g_balance.fNitroUpgradeFactor, g_balance.fSpeedNotActive, g_balance.fSpeedActive,
                     g_balance.fUnitSpeedFactorCarrying};
        m_anSaved = {g_balance.ticksEnhancedSpeedDuration, g_balance.ticksEnhancedSpeedCooldown};
        g_balance.fNitroUpgradeFactor = 0.5f;
        g_balance.fSpeedNotActive = 0.25f;
        g_balance.fSpeedActive = 2.0f;
        g_balance.ticksEnhancedSpeedDuration = 300;
        g_balance.ticksEnhancedSpeedCooldown = 1000;
        g_balance.fUnitSpeedFactorCarrying = 0.5f;
    }
    void TearDown() override
    {
        g_balance.fNitroUpgradeFactor = m_afSaved[0];
        g_balance.fSpeedNotActive = m_afSaved[1];
        g_balance.fSpeedActive = m_afSaved[2];
        g_balance.fUnitSpeedFactorCarrying = m_afSaved[3];
        g_balance.ticksEnhancedSpeedDuration = m_anSaved[0];
        g_balance.ticksEnhancedSpeedCooldown = m_anSaved[1];
        CMoveFixture::TearDown();
    }

    // Makes a unit with its own design and hands back its engine. The tile's x comes from the
    // number of designs so far, 6 for the first and 7 for the second, so units made in one test do
    // not share a tile. A refused design is reported as a failure, but the test goes on.
    CMoveEngine* EngineWithDesign(float a, float v)
    {
        CDesign* pDesign = &m_aDesigns.emplace_back();
        EXPECT_TRUE(pDesign->SetMovementAttributes(Util::SKinematicProperties{a, v}));
        return MakeUnit(5 + int(m_aDesigns.size()), 5, nullptr, pDesign)->GetPropeller()->AsMoveEngine();
    }
    CUnit* MakeUnit(int x, int y, IGamePlayer* pPlayer = nullptr, CDesign* pDesign = nullptr)
    {
        return CUnit::Create(pDesign ? pDesign : &m_design,
                             SCreateParams(MO_UNIT, Ti(x, y), pPlayer ? pPlayer : m_pPlayer1));
    }

    std::vector<float> m_afSaved;
    std::vector<int> m_anSaved;
    // A deque, because growing at the end leaves earlier elements where they are. Units are
    // created from pointers to these designs, and a vector could move the designs when it grows.
    std::deque<CDesign> m_aDesigns;
};

TEST_F(MoveEngineTest, KinematicsFollowTheDesignUpgradesAndSprint)
{
    struct SCase
    {
        float a, v;           // the design
        float fNitro, fLevel; // upgrades
        float aWant, vWant;
    };
    // The base of the gain is 1 + count * factor, here 1 + 1 * 0.5 = 1.5. Its fourth root, about
    // 1.107, multiplies acceleration, and the square of that root multiplies top speed, so speed
    // grows by sqrt(1.5).
    const float e = std::pow(1.5f, 0.25f); // one nitro upgrade: x = 1.5
    // Above a design speed of 0.027 the gain shrinks in proportion to 0.027 / speed. At 0.04 the
    // factor is 0.675, so a gain of 0.1067 becomes 0.0720 and the multiplier about 1.072.
    const float eFast = (e - 1.0f) * 0.027f / 0.04f + 1.0f;
    const SCase aCases[] = {
        {0.002f, 0.03f, 0.0f, 0.0f, 0.002f, 0.03f},                         // the design's values
        {0.0009f, 0.03f, 0.0f, 0.0f, 1.03f * 0.0009f, 0.03f},               // acceleration raised to 1.03 v^2
        {0.002f, 0.02f, 1.0f, 0.0f, 0.002f * e, 0.02f * e * e},             // a slow unit gains in full
        {0.002f, 0.04f, 1.0f, 0.0f, 0.002f * eFast, 0.04f * eFast * eFast}, // a fast one gains less
        {0.002f, 0.02f, -3.0f, -2.0f, 0.002f, 0.02f},                       // counts below 0 count as 0
    };
    for (const SCase& c : aCases)
    {
        CMoveEngine* pEngine = EngineWithDesign(c.a, c.v);
        Util::SKinematicProperties kin;
        pEngine->ComputeKinematics(kin, c.fNitro, c.fLevel, false);
        // Acceleration never falls below 1.03 times the square of the final top speed, so the
        // floor has to be taken after the upgrades. In the fast case the speed becomes about
        // 0.04597, whose floor of 0.002176 beats the upgraded 0.002144.
        EXPECT_NEAR(kin.fAcceleration, std::max(c.aWant, 1.03f * kin.fTopSpeed * kin.fTopSpeed), 1e-7f)
            << c.v;
        EXPECT_NEAR(kin.fTopSpeed, c.vWant, 1e-7f) << c.v << " " << c.fNitro;
    }
    // Sprinting multiplies the speed level by the active factor instead.
    CMoveEngine* pEngine = EngineWithDesign(0.002f, 0.02f);
    Util::SKinematicProperties kinWalk, kinSprint;
    pEngine->ComputeKinematics(kinWalk, 0.0f, 1.0f, false);
    pEngine->ComputeKinematics(kinSprint, 0.0f, 1.0f, true);
    // One speed level gives 1 + 1 * 0.25 when walking and 1 + 1 * 2.0 when sprinting. As with
    // nitro, top speed follows the square root of that sum, and a design speed of 0.02 is slow
    // enough to gain in full.
    EXPECT_NEAR(kinWalk.fTopSpeed, 0.02f * std::sqrt(1.25f), 1e-7f);
    EXPECT_NEAR(kinSprint.fTopSpeed, 0.02f * std::sqrt(3.0f), 1e-7f);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MoveEngineTest, DebugKeysAndTechsNeverTakeTheCountsBelowZero)
{
    CMoveEngine* pEngine = EngineWithDesign(0.002f, 0.03f);
    // Both keys are handled, yet the counts read 0 afterwards. The return value tells only whether
    // the engine knows the key, not whether a count changed.
    EXPECT_TRUE(pEngine->OnDebugKey(79));
    EXPECT_TRUE(pEngine->OnDebugKey(188));
    EXPECT_FALSE(pEngine->OnDebugKey(12));
    EXPECT_EQ(pEngine->GetSpeedLevel(), 0.0f);
    EXPECT_EQ(pEngine->GetNitroCount(), 0.0f);
    pEngine->ApplySpeedTech(SSpeedTech{GT_ENHANCED_SPEED, -4.0f});
    EXPECT_TRUE(std::isfinite(pEngine->GetKinematics().fTopSpeed));
    // An exact match with the design's speed shows that a level of -4 acts as 0. Taken as it
    // stands it would make the base of the gain 1 - 4 * 0.25 = 0 instead of 1.
    EXPECT_EQ(pEngine->GetKinematics().fTopSpeed, 0.03f);
    pEngine->ApplySpeedTech(SSpeedTech{GAME_TECH(118), 2.0f});
    EXPECT_EQ(pEngine->GetNitroCount(), 2.0f);
    EXPECT_GT(pEngine->GetKinematics().fTopSpeed, 0.03f);
    EXPECT_TRUE(pEngine->IsSpeedTech(GT_ENHANCED_SPEED));
    EXPECT_TRUE(pEngine->IsSpeedTech(GAME_TECH(118)));
    EXPECT_FALSE(pEngine->IsSpeedTech(GAME_TECH(21)));
}

TEST_F(MoveEngineTest, SprintRunsItsDurationAndReportsItsCooldown)
{
    CMoveEngine* pEngine = EngineWithDesign(0.002f, 0.02f);
    pEngine->StartSprint();
    EXPECT_FALSE(pEngine->IsSprinting()); // level 0: no sprint
    pEngine->ApplySpeedTech(SSpeedTech{GT_ENHANCED_SPEED, 1.0f});
    const float vWalk = pEngine->GetKinematics().fTopSpeed;
    pEngine->StartSprint();
    ASSERT_TRUE(pEngine->IsSprinting());
    EXPECT_GT(pEngine->GetKinematics().fTopSpeed, vWalk);
    Advance(100);
    pEngine->StartSprint(); // a second start changes nothing
    int ticksLeft = 0, ticksTotal = 0;
    ASSERT_TRUE(pEngine->GetSprintCooldown(ticksLeft, ticksTotal));
    // The cooldown runs from the start of the sprint, not from its end: 1000 - 100 = 900. Had the
    // second StartSprint begun anew, 1000 would be left.
    EXPECT_EQ(ticksLeft, 900);
    EXPECT_EQ(ticksTotal, 1000);
    // Takes the clock to 301 ticks after the start, just past the duration of 300. The speed must
    // then be exactly the walking speed again, with nothing left over from the sprint.
    Advance(201);
    EXPECT_FALSE(pEngine->IsSprinting());
    EXPECT_EQ(pEngine->GetKinematics().fTopSpeed, vWalk);
    // Now 1001 ticks after the start, just past the cooldown of 1000. From here GetSprintCooldown
    // answers false, so its two out values are no longer to be read.
    Advance(700);
    EXPECT_FALSE(pEngine->GetSprintCooldown(ticksLeft, ticksTotal));
}

// Saving wraps the angle into one full turn and rounds down to an eighth, which fits in three
// bits. For example 350 / 45 = 7.8 gives 7, -90 wraps to 270 and gives 6, and 405 wraps to 45 and
// gives 1. Loading therefore returns the start of the eighth, not the angle that was set: 44
// degrees comes back as 0.
TEST_F(MoveEngineTest, FacingIsSavedInEighthsOfATurn)
{
    struct SCase
    {
        float fDegrees;
        uint32_t nBits;
    };
    const SCase aCases[] = {{350.0f, 7}, {0.0f, 0},   {-90.0f, 6}, {44.0f, 0},
                            {46.0f, 1},  {180.0f, 4}, {405.0f, 1}};
    CMoveEngine* pEngine = EngineWithDesign(0.002f, 0.03f);
    for (const SCase& c : aCases)
    {
        pEngine->SetFacing(c.fDegrees * Base::c_fPi / 180.0f);
        Base::CDualOutBuffer out(16);
        pEngine->SaveFacing(out);
        Base::CDualInBuffer in(out);
        // Reads the bits through a second reader of its own, so that the reader passed to
        // LoadFacing still stands at the start of the data.
        EXPECT_EQ(Base::CDualInBuffer(out).GetBits().GetBits(3), c.nBits) << c.fDegrees;
        pEngine->LoadFacing(in);
        EXPECT_FLOAT_EQ(pEngine->GetFacingValue(), float(c.nBits) * 0.7853981f) << c.fDegrees;
    }
    EXPECT_EQ(pEngine->GetStepTicks(1.0f), 30);
    EXPECT_EQ(pEngine->GetStepTicks(2.5f), 20);
}

TEST_F(MoveEngineTest, SpeedTooltipTellsWhatTheUpgradesDid)
{
    CMoveEngine* pEngine = EngineWithDesign(0.002f, 0.02f);
    SSpeedTooltip none;
    none.tech = GT_ENHANCED_SPEED;
    pEngine->FillSpeedTooltip(none);
    EXPECT_TRUE(none.aEffect.IsEmpty());
    pEngine->ApplySpeedTech(SSpeedTech{GT_ENHANCED_SPEED, 1.0f});
    // Copies the request with its lists still empty, so the counts of 1 below come from this one
    // call.
    SSpeedTooltip one = none;
    pEngine->FillSpeedTooltip(one);
    ASSERT_EQ(one.aEffect.Count(), 1);
    ASSERT_EQ(one.aNext.Count(), 1);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. The percentage that follows in the text is left unpinned.
    EXPECT_EQ(std::u16string(one.aEffect[0].c_str())
                  .rfind(u"Having one upgrade has increased your movement speed by ", 0),
              0u);
    EXPECT_EQ(
        std::u16string(one.aNext[0].c_str()).rfind(u"Another upgrade would bring the total increase to ", 0),
        0u);
    // Applying the tech sets the level instead of adding to it: after 1 and then 2 the text speaks
    // of 2 upgrades, not 3.
    pEngine->ApplySpeedTech(SSpeedTech{GT_ENHANCED_SPEED, 2.0f});
    SSpeedTooltip two = none;
    pEngine->FillSpeedTooltip(two);
    ASSERT_EQ(two.aEffect.Count(), 1);
    EXPECT_EQ(std::u16string(two.aEffect[0].c_str()).rfind(u"Having 2 upgrades has increased", 0), 0u);
}

// For two players 200 * 2^0.45 is 273.2, rounded down to 273, which with 250 makes 523. The next
// test relies on that value.
TEST_F(MoveEngineTest, CourseBudgetGrowsWithThePlayers)
{
    // floor(200 * n^0.45) + 250; eight players give 509.8, so 759.
    const std::pair<int, int> aCases[] = {{1, 450}, {2, 523}, {8, 759}};
    for (const auto& c : aCases)
        EXPECT_EQ(CMoveTask::CalcBudget(c.first), c.second) << c.first;
}

TEST_F(MoveEngineTest, RequestsBeyondTheBudgetWaitHighPriorityFirst)
{
    // Outside a tick every request waits for the next budget pass.
    CUnit* pLow = MakeUnit(10, 40);
    SMoveParams low(Ti(30, 40), 0.0f);
    pLow->MoveToPos(low, true);
    std::vector<CUnit*> aHigh;
    // Twelve searches are more than one pass can pay for. Even at only 20 expanded tiles for the
    // 20-tile way, each costs 70, and 12 * 70 = 840 exceeds 523. The rows lie two tiles apart,
    // which keeps the units out of each other's lanes.
    for (int i = 0; i < 12; ++i)
    {
        aHigh.push_back(MakeUnit(10, 10 + 2 * i));
        SMoveParams high(Ti(30, 10 + 2 * i), 0.0f);
        high.bHighPriority = true;
        aHigh.back()->MoveToPos(high, true);
    }
    EXPECT_EQ(CMoveTask::CountPending(0), 1);
    EXPECT_EQ(CMoveTask::CountPending(1), 12);
    Advance(1);
    // Two players give 523 units a tick; each search costs its expanded tiles plus 50.
    EXPECT_EQ(CMoveTask::GetBudget(), 523);
    // A search is started while budget is left and its cost is known only afterwards, so the
    // amount used may pass the budget. The low request was made first, but it still waits as long
    // as high ones are pending.
    EXPECT_GE(CMoveTask::GetBudgetUsed(), CMoveTask::GetBudget());
    EXPECT_GT(CMoveTask::CountPending(1), 0);
    EXPECT_EQ(CMoveTask::CountPending(0), 1);
    EXPECT_EQ(pLow->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask(), nullptr);
    Advance(10);
    EXPECT_EQ(CMoveTask::CountPending(1), 0);
    EXPECT_EQ(CMoveTask::CountPending(0), 0);
    EXPECT_NE(pLow->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask(), nullptr);
    for (CUnit* pUnit : aHigh)
        EXPECT_NE(pUnit->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask(), nullptr);

    // With budget left between passes, a high-priority request runs at once and a low one waits.
    ASSERT_LT(CMoveTask::GetBudgetUsed(), CMoveTask::GetBudget());
    CUnit* pLater = MakeUnit(60, 60);
    pLater->MoveToPos(SMoveParams(Ti(70, 60), 0.0f), true);
    EXPECT_EQ(CMoveTask::CountPending(0), 1);
    SMoveParams urgent(Ti(70, 62), 0.0f);
    urgent.bHighPriority = true;
    pLater->MoveToPos(urgent, true);
    EXPECT_EQ(CMoveTask::CountPending(1), 0);
    EXPECT_NE(pLater->GetPropeller()->AsMoveEngine()->GetCurrentMoveTask(), nullptr);
}

TEST_F(MoveEngineTest, MoveToNowKeepsAMoveToTheSameTileAndRefusesTheOwnTile)
{
    CUnit* pUnit = MakeUnit(10, 10);
    IPropeller* pEngine = pUnit->GetPropeller();
    EXPECT_FALSE(pEngine->MoveToNow(SMoveParams(Ti(10, 10), 0.0f)));
    EXPECT_TRUE(pUnit->GetWorker().GetTasks().IsEmpty());
    // The answer is 1 although no task was added, so the returned position is no sign that a move
    // was inserted.
    EXPECT_EQ(pEngine->InsertMoveAt(0, SMoveParams(Ti(10, 10), 0.0f)), 1);
    EXPECT_TRUE(pUnit->GetWorker().GetTasks().IsEmpty());

    Move(pUnit, 30, 10);
    Advance(5);
    ASSERT_EQ(pEngine->GetDestination(), Ti(30, 10));
    const ITask* pCurrent = pUnit->GetWorker().GetCurrentTask();
    EXPECT_TRUE(pEngine->MoveToNow(SMoveParams(Ti(30, 10), 0.0f)));
    // The present destination (30, 10) lies sqrt(2) = 1.41 tiles from (29, 11), within the
    // tolerance of 1.5. The running move already satisfies this request and is kept, as the
    // unchanged task pointer shows.
    EXPECT_TRUE(pEngine->MoveToNow(SMoveParams(Ti(29, 11), 1.5f)));
    EXPECT_EQ(pUnit->GetWorker().GetCurrentTask(), pCurrent);
    EXPECT_EQ(pUnit->GetWorker().GetTasks().Count(), 1);
    // Steps ahead count down the path; past its end they answer the current tile.
    EXPECT_EQ(pEngine->GetPathTileIndex(0), pUnit->GetTileIndex());
    EXPECT_EQ(pEngine->GetPathTileIndex(1), pEngine->GetNextTileIndex());
    EXPECT_EQ(pEngine->GetPathTileIndex(1000), pUnit->GetTileIndex());
    // The two ends differ: a step far below zero answers the destination, while one far beyond the
    // path answers the unit's own tile.
    EXPECT_EQ(pEngine->GetPathTileIndex(-1000), Ti(30, 10));
    EXPECT_GT(pEngine->GetSpeed(), 0.0f);

    // The move finishes the step it is on before it stops.
    EXPECT_FALSE(pEngine->Stop());
    RunUntilIdle({pUnit}, 200);
    EXPECT_TRUE(pEngine->IsIdle());
    EXPECT_LT(pUnit->GetTilePos().x, 30);
    EXPECT_EQ(pEngine->GetDestination(), STileIndex());
    EXPECT_EQ(pEngine->GetNextTileIndex(), STileIndex());
}

TEST_F(MoveEngineTest, MoveRequestStreamFormTakesTileToleranceAndPriority)
{
    SMoveParams request(Ti(7, 9), 2.5f);
    request.bHighPriority = true;
    request.bFollow = true;
    request.ticksLinger = 30;
    Base::CDualOutBuffer out(16);
    request.Save(out);
    Base::CDualInBuffer in(out);
    SMoveParams loaded;
    loaded.Load(in);
    EXPECT_EQ(loaded.tiDest, Ti(7, 9));
    EXPECT_EQ(loaded.GetTolerance(), 2.5f);
    EXPECT_TRUE(loaded.bHighPriority);
    // Following and lingering are not part of the stream form. A loaded request has their
    // defaults, whatever the saved one held, so a caller that needs them must set them again.
    EXPECT_FALSE(loaded.bFollow);
    EXPECT_EQ(loaded.ticksLinger, -1);
    EXPECT_EQ(in.GetBytesLeft(), 0);

    Base::CDualOutBuffer shortOut(16);
    Ti(7, 9).Save(shortOut);
    Base::CDualInBuffer shortIn(shortOut);
    // Starts from a tolerance of 9 to show that Load overwrites old values. Data that ends after
    // the tile gives tolerance 0 and normal priority instead of keeping what was there.
    SMoveParams shortLoaded(Ti(1, 1), 9.0f);
    shortLoaded.Load(shortIn);
    EXPECT_EQ(shortLoaded.tiDest, Ti(7, 9));
    EXPECT_EQ(shortLoaded.GetTolerance(), 0.0f);
    EXPECT_FALSE(shortLoaded.bHighPriority);
}

TEST_F(MoveEngineTest, FollowersAimAtTheLeaderOrAheadOnItsPath)
{
    CUnit* pLeader = MakeUnit(20, 20);
    CUnit* pFollower = MakeUnit(20, 26);
    CMoveEngine* pEngine = pFollower->GetPropeller()->AsMoveEngine();
    STilePos tpos;
    // The tolerance goes in and comes out changed or not, so it is set back to 1 before the second
    // call. Otherwise the result of the first call would feed the next.
    float fTolerance = 1.0f;
    ASSERT_TRUE(pEngine->CalcFollowPos(tpos, fTolerance, pLeader, false));
    EXPECT_EQ(tpos, STilePos(20, 20)); // a standing leader: its own tile

    Move(pLeader, 50, 20);
    Advance(120);
    ASSERT_TRUE(pLeader->IsMovingFlag());
    fTolerance = 1.0f;
    ASSERT_TRUE(pEngine->CalcFollowPos(tpos, fTolerance, pLeader, false));
    // With the leader under way the aim is the tile five steps ahead on its path, and the
    // tolerance may grow but does not shrink below what was passed in.
    EXPECT_EQ(tpos, pLeader->GetPropeller()->GetPathTilePos(5));
    EXPECT_GE(fTolerance, 1.0f);

    // Following: the follower walks after the leader and ends near it.
    pFollower->StartFollowing(pLeader->GetPropeller()->AsMoveEngine(), STileIndex(), false);
    EXPECT_EQ(pLeader->GetPropeller()->AsMoveEngine()->GetFollowers().Count(), 1);
    RunUntilIdle({pLeader, pFollower}, 4000);
    EXPECT_EQ(pLeader->GetTilePos(), STilePos(50, 20));
    EXPECT_LE(STilePos::DistSquared(pFollower->GetTilePos(), pLeader->GetTilePos()), 4.0f * 4.0f);
    pLeader->Destroy();
    EXPECT_EQ(pFollower->GetLeader(), nullptr);
}

TEST_F(MoveEngineTest, DeletingADesignInMidGameLeavesTheOtherMovesAlone)
{
    CUnit* pUnit = MakeUnit(5, 5);
    pUnit->MoveToPos(SMoveParams(Ti(15, 5), 0.0f), true);
    Advance(50);
    // These designs belong to no unit here; the moving one was made from the fixture's own design.
    // Their deletion must leave its path and its arrival untouched.
    for (int nClass : {1, 4})
    {
        CDesign* pDesign = new CDesign();
        pDesign->m_nClass = nClass;
        pDesign->SetMovementAttributes(Util::SKinematicProperties{0.004f, 0.05f});
        pDesign->SignalDelete();
    }
    for (int t = 0; t < 3000 && !pUnit->GetPropeller()->IsIdle(); ++t)
        Advance(1);
    EXPECT_EQ(Ti(15, 5).i, pUnit->GetTileIndex().i);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(MoveEngineTest, UnitStallsWhenItsGasRunsOut)
{
    CUnit* pUnit = MakeUnit(10, 10);
    CMoveEngine* pEngine = pUnit->GetPropeller()->AsMoveEngine();
    pEngine->SetGas(2.0f, 8.0f);
    Move(pUnit, 20, 10);
    RunUntilIdle({pUnit}, 2000);
    // Running dry ends the move by itself: the unit goes idle with exactly 0 left, not below, and
    // at most three tiles from its start.
    EXPECT_EQ(pEngine->GetGasLeft(), 0.0f);
    EXPECT_LE(pUnit->GetTilePos().x, 13);
    EXPECT_NE(pUnit->GetTilePos(), STilePos(20, 10));

    struct SCase
    {
        float fLeft;
        const char16_t* pszText;
    };
    // The gauge shows the share of the capacity in coarse steps. 5 of 8 is 0.625 and reads 3/4,
    // while 1 of 8 is 0.125 and reads E. Out is kept for an empty tank, so E still means some gas
    // is left.
    const SCase aCases[] = {{8.0f, u"Full"}, {5.0f, u"3/4"}, {4.0f, u"1/2"},
                            {2.0f, u"1/4"},  {1.0f, u"E"},   {0.0f, u"Out"}};
    for (const SCase& c : aCases)
    {
        pEngine->SetGas(c.fLeft, 8.0f);
        Base::TStack<SMoverStatus> aStatus;
        pEngine->FillGasGauge(aStatus);
        ASSERT_EQ(aStatus.Count(), 1);
        EXPECT_EQ(std::u16string(aStatus[0].strText.c_str()), std::u16string(c.pszText)) << c.fLeft;
        EXPECT_EQ(std::u16string(aStatus[0].strLabel.c_str()), std::u16string(u"Gas:"));
    }
    // Negative amounts stand for a unit without a gas limit to show: the gauge then adds no row at
    // all, rather than one reading Out.
    pEngine->SetGas(-1.0f, -1.0f);
    Base::TStack<SMoverStatus> aNone;
    pEngine->FillGasGauge(aNone);
    EXPECT_TRUE(aNone.IsEmpty());
}

class HighLevelMovetoTest : public CMoveFixture
{
protected:
    CHighLevelMovetoManager* Manager()
    {
        return static_cast<CHighLevelMovetoManager*>(CMoveEngine::HighLevelMovetoManager());
    }
    // A negative x gives an object that stands on no tile, for the cases where the weight cannot
    // depend on a place. The owner is always player 1, which the gate test depends on.
    CMapObj* Place(MO_TYPE type, int x, int y)
    {
        return WorldTest::MakeObj<MoveTest::CBlocker>(type, x < 0 ? STileIndex() : Ti(x, y), m_pPlayer1);
    }
};

TEST_F(HighLevelMovetoTest, ChangeWeightsByTypeAndPlace)
{
    struct SCase
    {
        MO_TYPE type;
        int x, y;
        bool bAdded;
        int nWeight;
    };
    // Sectors are 16 tiles wide, so tile 15 and tile 16 of a row lie in different regions.
    const SCase aCases[] = {
        {MO_ROAD, 40, 40, true, 5},
        {MO_WALL, 40, 40, true, 5},
        {MO_WALL, 15, 40, true, 250},
        {MO_ROAD, 40, 47, false, 250},
        {MO_WALL, -1, 0, true, 15},
        {MO_WALL, -1, 0, false, 5},
        {MO_ROAD, -1, 0, true, 5},
        {MO_GFX_STRUCTURE_SMALL, 40, 40, true, 10},
        {MO_GFX_GRUNK_STRUCTURE_LARGE, 40, 40, true, 10},
        {MO_UNIT, 40, 40, true, 0},
    };
    for (const SCase& c : aCases)
    {
        CMapObj* pObj = Place(c.type, c.x, c.y);
        EXPECT_EQ(Manager()->CalcChangeWeight(pObj, c.bAdded), c.nWeight)
            << int(c.type) << " " << c.x << "," << c.y;
        // Clears the tile before the next case, since several cases use (40, 40) and would
        // otherwise find the earlier blocker there.
        pObj->Destroy();
    }
}

TEST_F(HighLevelMovetoTest, WeightGrowsEachTriggerUntilItRebuilds)
{
    g_gsGameSettings.core.nMapSize = 2;
    EXPECT_EQ(CHighLevelMovetoManager::GetRebuildThreshold(), 200);
    CMapObj* pRoad = Place(MO_ROAD, 40, 40);
    Manager()->OnStructureAdded(pRoad);
    // Moves the readings one tick off the 1000-tick beat, so that each later Advance(1000) takes
    // in one trigger and no reading falls on one.
    Advance(1);
    std::vector<int> aWeights;
    for (int i = 0; i < 8; ++i)
    {
        aWeights.push_back(Manager()->GetChangeWeight());
        Advance(1000);
    }
    // The values fit a tenth added at each trigger and rounded up: 5.5 gives 6, 11.0 gives 11 and
    // 12.1 gives 13. The first value of 5 is one road's weight, so placing the object alone adds
    // nothing; OnStructureAdded does.
    EXPECT_EQ(aWeights, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 13}));

    // A wall across two regions reaches the threshold at once and rebuilds at the next trigger.
    Manager()->OnStructureAdded(Place(MO_WALL, 15, 40));
    // By now the road's weight has grown to 15, and the wall on the sector edge adds 250. The sum
    // passes the threshold of 200, but the rebuild waits for the trigger, so the weight can still
    // be read here.
    EXPECT_GE(Manager()->GetChangeWeight(), 200);
    Advance(1000);
    EXPECT_EQ(Manager()->GetChangeWeight(), 0);
    Advance(1000);
    EXPECT_EQ(Manager()->GetChangeWeight(), 0); // zero stays zero
    g_gsGameSettings.core.nMapSize = 2;
}

TEST_F(HighLevelMovetoTest, GateRebuildsEveryTeamButItsOwn)
{
    // Builds the maps of all teams first, so that the pointers taken next are the teams' own and
    // can be compared after the gate.
    Manager()->RebuildTables(nullptr);
    Util::IShortestPathManager* pTeam1 = Manager()->GetShortestPathManagerForPlayer(m_pPlayer1);
    Util::IShortestPathManager* pTeam2 = Manager()->GetShortestPathManagerForPlayer(m_pPlayer2);
    EXPECT_NE(pTeam1, Manager()->GetDefaultManager());
    EXPECT_NE(pTeam2, Manager()->GetDefaultManager());
    EXPECT_NE(pTeam1, pTeam2);
    // The neutral team has no map of its own: its player uses the default one.
    EXPECT_EQ(Manager()->GetShortestPathManagerForPlayer(m_pNeutralPlayer), Manager()->GetDefaultManager());

    Manager()->OnStructureAdded(Place(MO_GATE, 30, 30));
    // The gate belongs to player 1, whose team keeps the very same map. The weight stays 0 because
    // a gate rebuilds the other teams' maps at once instead of adding to the weight.
    EXPECT_EQ(Manager()->GetShortestPathManagerForPlayer(m_pPlayer1), pTeam1);
    EXPECT_EQ(Manager()->GetChangeWeight(), 0);
    // Only presence is tested here. A rebuilt map may be allocated at the old address, so
    // comparing it with pTeam2 would prove nothing, and pTeam2 itself should not be used after the
    // rebuild.
    EXPECT_NE(Manager()->GetShortestPathManagerForPlayer(m_pPlayer2), nullptr);
}

} // namespace

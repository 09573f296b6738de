/*
 * Checks how long a unit's teleport takes and what state it passes through: waiting for the
 * cooldown, fading out, landing, fading in and cooling down again. The fixture replaces the global
 * balance values with round numbers, gives a unit at (4, 4) the teleport tech and puts the old
 * values back afterwards. Timing tests advance the game tick by tick and note when the unit's tile
 * changes. The last test saves a teleport in mid-fade and brings it back both as the current task
 * and as a newly executed one.
 */
#include "Game/Movement/TeleportTask.h"
#include "Game/Movement/Teleporter.h"
#include "GameBase/Balance.h"
#include "MoveTestSupport.h"

#include "base/Stream.h"

#include <cmath>
#include <vector>

using namespace Game;
using namespace WorldTest;

namespace
{

class TeleportTest : public MoveTest::CMoveFixture
{
protected:
    int MapSide() const override { return 32; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        // TearDown restores these by position, so the order here must match its indices 0 to 5.
        // The cooldown is kept apart because it is an int.
        m_saved = {g_balance.fTeleportTimeBasis,           g_balance.fTeleportTimeExponent,
                   g_balance.fTeleportTimeDivisorConstant, g_balance.fTeleportTimeMin,
                   g_balance.fTeleportTimePhaseInRatio,    g_balance.fGateTwinTeleportPenalty};
        m_ticksCooldownSaved = g_balance.ticksTeleportCooldown;
        g_balance.fTeleportTimeBasis = 300.0f;
        g_balance.fTeleportTimeExponent = 0.5f;
        g_balance.fTeleportTimeDivisorConstant = 1.0f;
        g_balance.fTeleportTimeMin = 50.0f;
        g_balance.fTeleportTimePhaseInRatio = 0.25f;
        g_balance.ticksTeleportCooldown = 1000;
        g_balance.fGateTwinTeleportPenalty = 2.0f;
        m_pUnit = MakeUnit(4, 4);
        STechChange change;
        change.tech = GT_TELEPORT;
        change.fNewLevel = 1.0f;
        // The tech has to be applied before the teleporter is fetched. Level 1 also fixes the
        // duration the timing tests count on, 300 / (1 + 1) = 150 ticks.
        m_pUnit->OnTechApplied(change);
        m_pTeleporter = m_pUnit->GetTeleporter();
    }
    void TearDown() override
    {
        // Objects go first, while the test's balance values still apply; only then are the globals
        // put back for later tests.
        DestroyAllMapObjs();
        g_balance.fTeleportTimeBasis = m_saved[0];
        g_balance.fTeleportTimeExponent = m_saved[1];
        g_balance.fTeleportTimeDivisorConstant = m_saved[2];
        g_balance.fTeleportTimeMin = m_saved[3];
        g_balance.fTeleportTimePhaseInRatio = m_saved[4];
        g_balance.fGateTwinTeleportPenalty = m_saved[5];
        g_balance.ticksTeleportCooldown = m_ticksCooldownSaved;
        CMoveFixture::TearDown();
    }

    // The teleport of the unit to the tile, started now; the tick in which the unit arrived.
    int TeleportAndWatch(STileIndex tiDest, int cTicksMax)
    {
        m_pTeleporter->MoveTo(SMoveParams(tiDest, 0.0f), true);
        // Read after MoveTo, which relies on the order itself not moving the unit; only Advance
        // does.
        const STileIndex tiStart = m_pUnit->GetTileIndex();
        for (int i = 0; i < cTicksMax; ++i)
        {
            Advance(1);
            // The clock has already passed the tick just run, hence the minus 1. A destination
            // equal to the start tile would never satisfy this and would end in -1.
            if (m_pUnit->GetTileIndex() != tiStart)
                return Now() - 1;
        }
        return -1;
    }

    std::vector<float> m_saved;
    int m_ticksCooldownSaved = 0;
    CUnit* m_pUnit = nullptr;
    CTeleporter* m_pTeleporter = nullptr;
};

TEST_F(TeleportTest, TeleportTimeFollowsTheLevelAndNeverFallsBelowTheMinimum)
{
    struct SCase
    {
        float fLevel;
        float fExpected;
    };
    // 300 / (level^0.5 + 1), at least 50; the distance does not enter.
    const SCase aCases[] = {{0.0f, 300.0f}, {1.0f, 150.0f}, {4.0f, 100.0f}, {9.0f, 75.0f}, {100.0f, 50.0f}};
    // At level 9 the time is 300 / (3 + 1) = 75. At level 100 it is 300 / 11, about 27, which the
    // minimum lifts to 50.
    for (const SCase& c : aCases)
    {
        EXPECT_FLOAT_EQ(c.fExpected, m_pTeleporter->TeleportTime(1.0f, c.fLevel)) << c.fLevel;
        EXPECT_FLOAT_EQ(c.fExpected, m_pTeleporter->TeleportTime(60.0f, c.fLevel)) << c.fLevel;
    }
    // A Gate Twin takes twice as long, the minimum still applying to the result.
    m_design.m_utype = U_GATE_TWIN;
    EXPECT_FLOAT_EQ(600.0f, m_pTeleporter->TeleportTime(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(150.0f, m_pTeleporter->TeleportTime(1.0f, 9.0f));
    // Shows that the penalty comes before the minimum: 300 / 11 doubled is about 54.5 and stands.
    // Applied the other way round, 50 doubled would give 100.
    EXPECT_FLOAT_EQ(600.0f / 11.0f, m_pTeleporter->TeleportTime(1.0f, 100.0f));
    EXPECT_FLOAT_EQ(50.0f, m_pTeleporter->TeleportTime(1.0f, 10000.0f));
}

TEST_F(TeleportTest, TeleportWaitsOutTheCooldownThenFadesOutAndInAndCoolsDownAgain)
{
    m_pTeleporter->SetReadyTick(400);
    // At level 1 a teleport takes 300 / (1 + 1) = 150 ticks. Waits 400 ticks, fades out for
    // 0.75 x 150 (113) ticks, lands, fades in for 0.25 x 150 (38).
    const int tickArrived = TeleportAndWatch(Ti(20, 20), 2000);
    // Three quarters of 150 is 112.5, rounded up to 113, so the unit changes tile in tick 513.
    EXPECT_EQ(400 + 113, tickArrived);
    EXPECT_EQ(Ti(20, 20), m_pUnit->GetTileIndex());
    // Landing does not end the teleport; the unit stays in the phase until it has faded in.
    EXPECT_TRUE(m_pTeleporter->IsInTeleportPhase());
    EXPECT_TRUE(m_pTeleporter->IsPhasingIn());
    int tickStart = 0, tickTrigger = 0;
    EXPECT_TRUE(m_pTeleporter->GetPhaseTimes(tickStart, tickTrigger));
    EXPECT_EQ(38, tickTrigger - tickStart);
    Advance(38);
    EXPECT_FALSE(m_pTeleporter->IsInTeleportPhase());
    // The cooldown runs from the end of the fade-in, not from the landing: 513 + 38 + 1000 = 1551.
    EXPECT_EQ(tickArrived + 38 + 1000, m_pTeleporter->GetReadyTick());
    int ticksLeft = 0, ticksTotal = 0;
    EXPECT_TRUE(m_pTeleporter->GetCooldown(ticksLeft, ticksTotal));
    EXPECT_EQ(1000, ticksTotal);
    EXPECT_TRUE(m_pUnit->GetWorker().GetTasks().IsEmpty());

    // The next teleport at once waits the whole cooldown.
    const int tickReady = m_pTeleporter->GetReadyTick();
    // Ordered long before tick 1551, the jump still waits for it and then fades out, arriving in
    // tick 1664.
    EXPECT_EQ(tickReady + 113, TeleportAndWatch(Ti(4, 4), 3000));
}

TEST_F(TeleportTest, TeleportToTheOwnTileEndsAtOnceAndStillStartsTheCooldown)
{
    m_pTeleporter->MoveTo(SMoveParams(Ti(4, 4), 0.0f), true);
    Advance(2);
    EXPECT_EQ(Ti(4, 4), m_pUnit->GetTileIndex());
    EXPECT_TRUE(m_pUnit->GetWorker().GetTasks().IsEmpty());
    EXPECT_FALSE(m_pTeleporter->IsInTeleportPhase());
    // Tick 0 plus the cooldown of 1000: the move ended in its first tick, without any fade.
    EXPECT_EQ(1000, m_pTeleporter->GetReadyTick());
}

TEST_F(TeleportTest, CrowdedDestinationLandsOnTheNearestFreeTileFacingTheJump)
{
    // Blocks the destination and all eight tiles around it, so the search has to go out to ring 2.
    for (int y = 19; y <= 21; ++y)
        for (int x = 19; x <= 21; ++x)
            MakeObj<MoveTest::CBlocker>(MO_WALL, Ti(x, y), m_pNeutralPlayer);
    // A timeout gives -1, so this only makes sure that the unit arrived at all.
    ASSERT_GT(TeleportAndWatch(Ti(20, 20), 2000), 0);
    // Ring 2 around (20, 20): the middle of its top side is the first at distance 2.
    EXPECT_EQ(Ti(20, 18), m_pUnit->GetTileIndex());
    // Measured between tile centres, from (4, 4) to the tile actually reached: atan2(14, 16),
    // about 0.72. Facing the requested tile would give atan2(16, 16), about 0.79.
    const float fExpected = std::atan2(18.5f - 4.5f, 20.5f - 4.5f);
    EXPECT_NEAR(fExpected, m_pTeleporter->GetFacingValue(), 1e-5f);
}

TEST_F(TeleportTest, SavedTeleportInMidFadeReloadsIntoTheTeleportPhase)
{
    m_pTeleporter->MoveTo(SMoveParams(Ti(20, 20), 0.0f), true);
    // Ten ticks are well inside the 113 of the fade-out, so the task is caught before the unit
    // moves.
    Advance(10);
    auto* pTask = static_cast<CTeleportTask*>(m_pUnit->GetWorker().GetCurrentTask());
    ASSERT_NE(nullptr, pTask);
    ASSERT_EQ(CTeleportTask::TS_FADING_OUT, pTask->GetState());
    Base::CDualOutBuffer out;
    pTask->SaveTask(out);
    EXPECT_EQ(8, out.GetWrittenSize());
    // Takes the teleporter out of its phase, so that the reload below has to put it back by
    // itself.
    m_pUnit->GetWorker().ClearTasks(true);
    EXPECT_FALSE(m_pTeleporter->IsInTeleportPhase());

    Base::CDualInBuffer in(out);
    SDivert divert;
    ITask* pLoaded = LoadTeleportTask(&m_pUnit->GetWorker(), in, divert);
    ASSERT_NE(nullptr, pLoaded);
    // This task does not go through Execute, so its worker must be set by hand before it is told
    // that it was reloaded.
    pLoaded->SetWorker(&m_pUnit->GetWorker());
    Base::CDualOutBuffer diverted;
    Base::CDualInBuffer inDiverted(diverted);
    // The value passed in comes back unchanged, and the empty buffer shows that the task needs no
    // further data here.
    EXPECT_EQ(123, pLoaded->OnReloadCurrentTask(123, inDiverted));
    EXPECT_TRUE(m_pTeleporter->IsInTeleportPhase());
    auto* pReloaded = static_cast<CTeleportTask*>(pLoaded);
    EXPECT_EQ(CTeleportTask::TS_FADING_OUT, pReloaded->GetState());
    EXPECT_EQ(Ti(20, 20), pReloaded->GetDestination());
    // Releasing the task is what frees the teleporter from the phase; this comes before the task
    // is flagged for deletion.
    pLoaded->OnRelease();
    EXPECT_FALSE(m_pTeleporter->IsInTeleportPhase());
    pLoaded->FlagForDeletion();

    // A loaded task that was not the current one finds the teleporter when it begins.
    Base::CDualInBuffer inQueued(out);
    ITask* pQueued = LoadTeleportTask(&m_pUnit->GetWorker(), inQueued, divert);
    // Reads the same saved bytes again, but starts the task through the worker with no reload
    // call. Reaching (20, 20) proves that it found the teleporter.
    m_pUnit->GetWorker().Execute(pQueued, true);
    for (int t = 0; t < 1000 && m_pUnit->GetTileIndex() != Ti(20, 20); ++t)
        Advance(1);
    EXPECT_EQ(Ti(20, 20), m_pUnit->GetTileIndex());

    // A short record: state 0, destination -1.
    Base::CDualOutBuffer empty;
    Base::CDualInBuffer inEmpty(empty);
    // With nothing to read, the constructor must still leave usable values rather than a random
    // state or tile.
    auto* pBlank = new CTeleportTask(inEmpty);
    EXPECT_EQ(CTeleportTask::TS_WAITING, pBlank->GetState());
    EXPECT_EQ(-1, pBlank->GetDestination().i);
    pBlank->FlagForDeletion();
}

} // namespace

/*
 * Checks what a change of tech level does to a unit. A level report goes in through Apply, and the
 * tests then read back what the unit accepts, holds or runs: grenades and their launchers, the
 * teleporter with its range and time, passive repair and levitation. The figures behind these
 * rules sit in the global g_balance, which the tests overwrite freely. SetUp therefore keeps the
 * fields listed there and TearDown writes them back, so one test's values do not reach the next.
 */
#include "Game/Combat/SimpleShot.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Teleporter.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "MoveTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace Game;
using namespace MoveTest;

namespace
{

class UnitTechsTest : public CMoveFixture
{
protected:
    int MapSide() const override { return 40; }

    void SetUp() override
    {
        CMoveFixture::SetUp();
        // The position in this list is the only link to the field: TearDown reads the values back
        // by index 0 to 5, so a field added or moved here must be added or moved there too.
        m_afSaved = {g_balance.fPassiveHealInitial, g_balance.fPassiveHealDecay, g_balance.fTeleportRangePerLevel,
                     g_balance.fTeleportTimeDivisorConstant, g_balance.fTeleportTimeBasis, g_balance.fTeleportTimeMin};
        m_ticksResumeSaved = g_balance.ticksResumeAfterBattle;
    }
    void TearDown() override
    {
        // The units go first, while the balance values they were tested with are still in force;
        // the base fixture is taken down last.
        DestroyAllMapObjs();
        g_balance.fPassiveHealInitial = m_afSaved[0];
        g_balance.fPassiveHealDecay = m_afSaved[1];
        g_balance.fTeleportRangePerLevel = m_afSaved[2];
        g_balance.fTeleportTimeDivisorConstant = m_afSaved[3];
        g_balance.fTeleportTimeBasis = m_afSaved[4];
        g_balance.fTeleportTimeMin = m_afSaved[5];
        g_balance.ticksResumeAfterBattle = m_ticksResumeSaved;
        CMoveFixture::TearDown();
    }

    // The tech reaches the unit as its tech user hears a level change.
    static void Apply(CUnit* pUnit, GAME_TECH tech, float fLevel)
    {
        // Only the report is delivered. No entry with a level or units is added here, so a test
        // that needs a credit to be used up adds the entry itself.
        STechChange change;
        change.tech = tech;
        change.fNewLevel = fLevel;
        pUnit->OnTechApplied(change);
    }

    std::vector<float> m_afSaved;
    int m_ticksResumeSaved = 0;
};

TEST_F(UnitTechsTest, TheUnitBaseAcceptsItsTechsByTheirRules)
{
    CUnit* pPlain = MakeUnit(5, 5);
    EXPECT_TRUE(pPlain->IsTechRelevant(GT_TELEPORT));
    EXPECT_TRUE(pPlain->IsTechRelevant(GT_PASSIVE_HEAL));
    EXPECT_TRUE(pPlain->IsTechRelevant(GT_ADVMAT_RESIST_FLAME));
    EXPECT_TRUE(pPlain->IsTechRelevant(GT_LEVITATION));
    EXPECT_FALSE(pPlain->IsTechRelevant(GT_HINDSIGHT));
    // Without the design's grenade option no grenade is ever accepted.
    EXPECT_FALSE(pPlain->IsTechRelevant(GT_EMP_GRENADE));

    // Set before MakeUnit, so that the new unit has the option from its start.
    m_design.m_bCanUseGrenades = true;
    CUnit* pGrenadier = MakeUnit(8, 8);
    for (GAME_TECH tech : {GT_MADNESS, GT_EMP_GRENADE, GT_FORCED_DESCENT, GT_STICKY_BOMB, GT_SLOWNESS})
        EXPECT_TRUE(pGrenadier->IsTechRelevant(tech)) << int(tech);
    Apply(pGrenadier, GT_EMP_GRENADE, 1.0f);
    EXPECT_TRUE(pGrenadier->HasGrenades());
    EXPECT_NE(nullptr, pGrenadier->FindSpecialLauncher(int(g_balance.m_emp.moShot)));
    // One grenade at a time.
    EXPECT_FALSE(pGrenadier->IsTechRelevant(GT_SLOWNESS));
    // The report of a level below 1 clears the grenade (nothing else is held); the launcher stays.
    Apply(pGrenadier, GT_EMP_GRENADE, 0.0f);
    EXPECT_FALSE(pGrenadier->HasGrenades());
    EXPECT_NE(nullptr, pGrenadier->FindSpecialLauncher(int(g_balance.m_emp.moShot)));
    EXPECT_TRUE(pGrenadier->IsTechRelevant(GT_SLOWNESS));
    // The launcher outlives the grenade, so finding one does not mean the unit can throw: without
    // a grenade the shot is refused.
    EXPECT_FALSE(pGrenadier->FireSpecialLauncher(int(g_balance.m_emp.moShot), nullptr, Ti(9, 9)));
}

TEST_F(UnitTechsTest, AThrowUsesTheGrenadeUpAndANewGrenadeIsAcceptedAgain)
{
    m_design.m_bCanUseGrenades = true;
    CUnit* pUnit = MakeUnit(5, 5);
    // The finished throw below takes its credit from this entry. With one unit at level 1, using
    // it up brings the level under 1, which is what clears the grenade.
    CTechUser::SEntry* pEntry = pUnit->AddEntry(GT_EMP_GRENADE);
    pEntry->fLevel = 1.0f;
    pEntry->fUnits = 1.0f;
    Apply(pUnit, GT_EMP_GRENADE, 1.0f);
    ASSERT_TRUE(pUnit->HasGrenades());
    CSimpleLauncher* pLauncher = pUnit->FindSpecialLauncher(int(g_balance.m_emp.moShot));
    ASSERT_NE(nullptr, pLauncher);
    // A throw that finished (not aborted) removes the credit; the level report follows.
    pUnit->OnLauncherIdle(pLauncher, nullptr, false);
    EXPECT_LT(pUnit->GetTechLevel(GT_EMP_GRENADE), 1.0f);
    EXPECT_FALSE(pUnit->HasGrenades());
    EXPECT_TRUE(pUnit->IsTechRelevant(GT_STICKY_BOMB));
    // An aborted throw keeps the grenade.
    Apply(pUnit, GT_STICKY_BOMB, 1.0f);
    pUnit->OnLauncherIdle(pUnit->FindSpecialLauncher(int(g_balance.m_stickyBomb.moShot)), nullptr, true);
    EXPECT_TRUE(pUnit->HasGrenades());
}

TEST_F(UnitTechsTest, TeleportationMakesTheTeleporterAndLosingItDestroysIt)
{
    CUnit* pUnit = MakeUnit(5, 5);
    EXPECT_EQ(nullptr, pUnit->GetTeleporter());
    Apply(pUnit, GT_TELEPORT, 2.0f);
    ASSERT_NE(nullptr, pUnit->GetTeleporter());
    EXPECT_EQ(pUnit->GetTeleporter(), CTeleporter::Find(pUnit));
    EXPECT_FLOAT_EQ(2.0f, pUnit->GetTeleporter()->GetTeleportLevel());
    // The first teleport of a new teleporter waits for no cooldown.
    EXPECT_EQ(-g_balance.ticksTeleportCooldown, pUnit->GetTeleporter()->GetReadyTick());

    // Lost in mid-teleport: the teleport goes with the teleporter.
    pUnit->GetTeleporter()->MoveTo(SMoveParams(Ti(20, 20), 0.0f), true);
    Advance(2);
    // A level of 0.5 is not zero but is still below 1, and that already counts as losing the tech.
    Apply(pUnit, GT_TELEPORT, 0.5f);
    EXPECT_EQ(nullptr, pUnit->GetTeleporter());
    EXPECT_EQ(nullptr, CTeleporter::Find(pUnit));
    // The teleport under way must take its task and its disable request along; a request left
    // behind would keep the count above 0 with no teleporter to withdraw it.
    EXPECT_TRUE(pUnit->GetWorker().GetTasks().IsEmpty());
    EXPECT_EQ(0, pUnit->GetDisableRequests());
    // Lets the game run on after the loss, so that anything still pointing at the destroyed
    // teleporter would show up here.
    Advance(2);

    // Exactly 1 is enough, and an earlier loss does not stop a new teleporter from being made.
    Apply(pUnit, GT_TELEPORT, 1.0f);
    EXPECT_NE(nullptr, pUnit->GetTeleporter());
}

TEST_F(UnitTechsTest, TheTeleportOrderIsRefusedBeyondTheRangeOfTheLevel)
{
    g_balance.fTeleportRangePerLevel = 5.0f;
    CUnit* pUnit = MakeUnit(5, 5);
    Apply(pUnit, GT_TELEPORT, 2.0f);
    // The range is a straight line from (5, 5), not a limit for each axis: (13, 13) is only 8
    // tiles away along each, but the square root of 128 is about 11.3, which is beyond 10.
    struct SCase
    {
        int x, y;
        bool bValid;
    };
    // 10 tiles at level 2: exactly 10 passes, farther is "Too far"; off the map passes.
    for (const SCase& c : {SCase{15, 5, true}, SCase{16, 5, false}, SCase{5, 15, true}, SCase{13, 13, false}})
    {
        SOrderParams params(COrderType(2), 0, Ti(c.x, c.y), nullptr);
        EXPECT_EQ(c.bValid, pUnit->IsOrderValid(params)) << c.x << "," << c.y;
        // The check also writes its reason into the params, and an order that passes leaves the
        // text empty.
        EXPECT_EQ(c.bValid ? Base::CString() : Base::CString(u"Too far"), params.strText);
    }
    SOrderParams offMap(COrderType(2), 0, STileIndex(), nullptr);
    EXPECT_TRUE(pUnit->IsOrderValid(offMap));
}

TEST_F(UnitTechsTest, TheTeleportTimeNeverReachesAnInfinity)
{
    CUnit* pUnit = MakeUnit(5, 5);
    Apply(pUnit, GT_TELEPORT, 1.0f);
    g_balance.fTeleportTimeBasis = 300.0f;
    g_balance.fTeleportTimeMin = 40.0f;
    for (float fConstant : {-1.0f, -5.0f})
    {
        g_balance.fTeleportTimeDivisorConstant = fConstant;
        // Both constants must end at the minimum of 40. The basis of 300 is well above it, so the
        // result shows that the minimum was taken.
        EXPECT_FLOAT_EQ(40.0f, pUnit->GetTeleporter()->TeleportTime(0.0f, 1.0f)) << fConstant;
    }
}

TEST_F(UnitTechsTest, PassiveRepairHealsAStepEveryIntervalButNotRightAfterBattle)
{
    g_balance.fPassiveHealInitial = 10.0f;
    g_balance.fPassiveHealDecay = 1.0f;
    g_balance.ticksResumeAfterBattle = 200;
    // 10 / (1 / 1 + 1) = 5 minutes: a step every 300 ticks.
    EXPECT_EQ(300, CUnit::HealIntervalTicks(1.0f));
    g_balance.fPassiveHealDecay = 0.0f;
    // Without decay the divisor is just 1, so 10 / 1 = 10 minutes, or 600 ticks.
    EXPECT_EQ(600, CUnit::HealIntervalTicks(1.0f));
    g_balance.fPassiveHealDecay = 1.0f;
    g_balance.fPassiveHealInitial = std::numeric_limits<float>::infinity();
    // An infinite interval cannot be turned into a tick count, so it comes back as 0.
    EXPECT_EQ(0, CUnit::HealIntervalTicks(1.0f));
    g_balance.fPassiveHealInitial = 10.0f;

    // With a maximum of 200 a step of 1% is 2 points. The unit starts at 150, so the steps seen
    // here stay far from the maximum.
    m_design.m_fHitPoints = 200.0f;
    CUnit* pUnit = MakeUnit(5, 5);
    pUnit->SubtractHitPoints(50.0f);
    Advance(1);
    Apply(pUnit, GT_PASSIVE_HEAL, 1.0f);
    EXPECT_TRUE(pUnit->IsSelfHealing());
    EXPECT_EQ(300, pUnit->GetHealTicks());
    // 1% of the maximum a step, a step every 300 ticks.
    std::vector<int> aHealTicks;
    float fLast = pUnit->GetHitPoints();
    // Two steps are expected in these 700 ticks. Only the gap between them is checked, not the
    // tick at which the first one falls.
    for (int t = 0; t < 700; ++t)
    {
        Advance(1);
        if (pUnit->GetHitPoints() != fLast)
        {
            EXPECT_FLOAT_EQ(fLast + 2.0f, pUnit->GetHitPoints());
            // Moving the mark along lets the next step be measured from this one, not from the
            // starting value.
            fLast = pUnit->GetHitPoints();
            aHealTicks.push_back(Now());
        }
    }
    ASSERT_EQ(2u, aHealTicks.size());
    EXPECT_EQ(300, aHealTicks[1] - aHealTicks[0]);

    // Level 0 stops it: the next step ends the event.
    Apply(pUnit, GT_PASSIVE_HEAL, 0.0f);
    // Long enough for two more steps if healing went on. The event ends only at its next step, so
    // IsSelfHealing is read after the wait and not straight after the report.
    Advance(600);
    EXPECT_FLOAT_EQ(fLast, pUnit->GetHitPoints());
    EXPECT_FALSE(pUnit->IsSelfHealing());
}

TEST_F(UnitTechsTest, LevitationBelowOneLevelEndsTheLevitation)
{
    CUnit* pUnit = MakeUnit(5, 5);
    Apply(pUnit, GT_LEVITATION, 2.0f);
    EXPECT_FLOAT_EQ(2.0f, pUnit->GetLevitationLevel());
    Base::TStack<float> afDurations;
    // Both entries are equal, so the duration does not hinge on how the level picks between them,
    // and 500 leaves the unit still levitating after the single tick below.
    afDurations.Add(500.0f);
    afDurations.Add(500.0f);
    g_balance.m_levitationDuration.Set(afDurations, 0.0f, 1.0f);
    pUnit->Levitate(false);
    Advance(1);
    ASSERT_TRUE(pUnit->IsLevitating());
    Apply(pUnit, GT_LEVITATION, 0.5f);
    // A level below 1 is stored as 0, not as the 0.5 that was reported.
    EXPECT_FLOAT_EQ(0.0f, pUnit->GetLevitationLevel());
    EXPECT_FALSE(pUnit->IsLevitating());
    // This table is not among the values TearDown puts back, so the test empties it itself.
    g_balance.m_levitationDuration.Set(Base::TStack<float>(), 0.0f, 0.0f);
}

} // namespace

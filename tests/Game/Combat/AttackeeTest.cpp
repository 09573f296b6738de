// The attackee: damage, the kill queue, multipliers, healing, the saved hit points, the
// recent-attack ring, burning, acid armour, fire-fighting attention and the danger cells.
#include "ArmedTestSupport.h"
#include "CombatTestSupport.h"
#include "GameTestSupport.h"

#include "Game/Combat/AttackGroundFlag.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/Players/PlayerStats.h"
#include "GameBase/TimeLine.h"
#include "Game/World/LastSeenObj.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

// Drives attackees through damage, burning, healing, acid, saving and attack alerts, and checks
// both the object and what the recorder m_gfx was told. Hits and burns only queue a dead object:
// TakeDamage or ProcessBurnList marks it, and ProcessKilled later takes it out of the game. The
// kill queue, the burn list, the recent-attack ring, g_balance and the danger hook are shared by
// all objects, so the tests that change balance values or the hook put them back. Time moves only
// through Advance, which the tests with decay or expiry count in exact ticks.
class AttackeeTest : public CombatTest::CCombatFixture
{
};

TEST_F(AttackeeTest, UndamageableObjectTakesNothingAndLeavesNoTrace)
{
    // The refused hit still returns true, the answer a surviving object gives; false is kept for a
    // lethal hit, as the next test shows.
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 50.0f);
    p->SetTargetable(true, false);
    SDamageRecord rec = Hit(p, 30.0f);
    EXPECT_TRUE(p->TakeDamage(rec));
    EXPECT_EQ(p->GetHitPoints(), 50.0f);
    EXPECT_EQ(CAttackee::GetRecentAttackCursor(), -1);
    // Both start at -1, so an id of 0 must have been written by the call and means that no
    // attacker is known.
    int tick = -1, id = -1;
    p->GetLastAttacker(tick, id);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(m_gfx.m_afDamage.empty());
}

TEST_F(AttackeeTest, LethalHitsInOneBatchQueueTheObjectOnceAndTheOwnerCountsOneLoss)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 20.0f);
    // The id is taken while the object lives, because after ProcessKilled it can only be asked for
    // by id, not through p.
    const int id = p->GetId();
    SDamageRecord first = Hit(p, 25.0f, m_pPlayer2);
    // The first hit of 25 already uses up the 20 hit points. The second one reaches an object that
    // is dead but not yet removed, and must neither queue it again nor count another loss.
    SDamageRecord second = Hit(p, 25.0f, m_pPlayer2);
    EXPECT_FALSE(p->TakeDamage(first));
    EXPECT_FALSE(p->TakeDamage(second));
    EXPECT_EQ(CAttackee::GetKilledCount(), 1);
    EXPECT_EQ(m_gfx.m_cKilled, 1);
    EXPECT_EQ(m_pPlayer1->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, false, false), 1.0f);
    EXPECT_FALSE(p->IsDestroyed()); // alive until the batch ends
    CAttackee::ProcessKilled();
    EXPECT_EQ(CAttackee::GetKilledCount(), 0);
    EXPECT_EQ(CMapObj::LookUpMapObj(id), nullptr);
}

// The expected factor is 1 / (1 + 0.5 x (base + upgrade)), so base 2 and upgrade 2 give 1 / 3. One
// acid hit takes the base out of that sum, and dousing halves the result for class 2 alone.
TEST_F(AttackeeTest, DamageMultiplierOverLevelsAndClasses)
{
    struct SCase
    {
        int nClass;
        float fBase, fUpgrade;
        int cAcidHits;
        bool bDoused;
        float fExpected;
    };
    const SCase aCases[] = {
        {0, 0.0f, 0.0f, 0, false, 1.0f},
        {0, 2.0f, 0.0f, 0, false, 0.5f},        // 1 / (1 + 0.5 x 2)
        {1, 1.0f, 1.0f, 0, false, 0.5f},        // base and upgrade add up
        {2, 2.0f, 2.0f, 0, false, 1.0f / 3.0f}, // flame, level 4
        {0, 2.0f, 0.0f, 1, false, 1.0f},        // acid cancels the base
        {0, 2.0f, 2.0f, 1, false, 0.5f},        // but not the upgrade
        {3, 4.0f, 0.0f, 0, false, 1.0f},        // explosive has no resistance
        {2, 0.0f, 0.0f, 0, true, 0.5f},         // doused flame x HoseProtection
        {1, 0.0f, 0.0f, 0, true, 1.0f},         // dousing protects from flame only
    };
    for (const SCase& c : aCases)
    {
        CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1);
        p->m_afBase[c.nClass] = c.fBase;
        // Indexed by damage class. Class 3 has no upgrade flag, and the check below keeps it from
        // reading past the three entries.
        const int aFlags[] = {36, 40, 38}; // piercing, concussive, flame upgrades
        if (c.nClass < 3)
            p->SetResistanceUpgrade(aFlags[c.nClass], c.fUpgrade);
        for (int i = 0; i < c.cAcidHits; ++i)
            p->AddAcidHit();
        p->SetDoused(c.bDoused);
        EXPECT_FLOAT_EQ(p->GetDamageMultiplier(nullptr, c.nClass, 1.0f), c.fExpected)
            << "class " << c.nClass << " base " << c.fBase << " upgrade " << c.fUpgrade;
        // Acid hits, upgrades and dousing stay on the object, so every case works on a new one.
        p->Destroy();
    }
}

// Heal answers whether the object ends at its maximum of 100, not whether it gained anything: the
// full object returns true without a notice. From 90, a heal of 25 stops at 100 and reports the 10
// that were gained.
TEST_F(AttackeeTest, HealClampsToTheMaximumAndReportsWhatWasMissing)
{
    struct SCase
    {
        float fStart, fAmount;
        bool bFull;
        float fEnd;
        int cNotices;
        float fReported;
    };
    const SCase aCases[] = {
        {100.0f, 10.0f, true, 100.0f, 0, 0.0f}, // already full: no notice
        {50.0f, 10.0f, false, 60.0f, 1, 10.0f},
        {90.0f, 25.0f, true, 100.0f, 1, 10.0f}, // clamped, the missing amount reported
    };
    for (const SCase& c : aCases)
    {
        // The recorder collects over all cases; emptied here, entry 0 below belongs to this case.
        m_gfx.m_afHealed.clear();
        CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, c.fStart);
        // Put on before the heal so that the washing off can be seen. It is checked only in the
        // cases that give a notice.
        p->AddAcidHit();
        EXPECT_EQ(p->Heal(c.fAmount, nullptr), c.bFull) << c.fStart << " + " << c.fAmount;
        EXPECT_EQ(p->GetHitPoints(), c.fEnd);
        ASSERT_EQ(int(m_gfx.m_afHealed.size()), c.cNotices);
        if (c.cNotices)
        {
            EXPECT_EQ(m_gfx.m_afHealed[0], c.fReported);
            EXPECT_EQ(p->GetAcidHits(), 0); // a heal washes the acid off
        }
        p->Destroy();
    }
}

// Kept outside the test because the trace output is a plain function pointer, which can carry no
// captured state.
std::vector<std::u16string> s_aHitPointLines;

void KeepHitPointLines(int, int, const char16_t* psz)
{
    // Other trace lines may come through the same output while it is installed; only the hit-point
    // lines are compared.
    if (std::u16string_view(psz).starts_with(u"HP="))
        s_aHitPointLines.emplace_back(psz);
}

// A remembered attackee traces its hit points as "%f" writes them, whether the text is written
// anew or copied from an earlier one of the same value: among values that share a kept text, of
// every length, each remembered more than once.
TEST_F(AttackeeTest, ARememberedAttackeeTracesItsHitPointsAsPrintfWritesThem)
{
    // The extremes test the length of the text: 3.0e21 prints 22 digits before the point, while
    // 1.0e-7 prints as 0.000000. The loop adds 150 values from 1.0 up to about 56.13.
    std::vector<float> afHitPoints = {40.0f, 12.34f, 1500.0f, 0.1f, 3.0e20f, 3.0e21f, 1.0e-7f};
    for (int i = 0; i < 150; ++i)
        afHitPoints.push_back(1.0f + 0.37f * float(i));
    std::vector<CTestAttackee*> apAttackees;
    for (float f : afHitPoints)
        apAttackees.push_back(MakeAttackee(5, 5, m_pPlayer1, f));

    s_aHitPointLines.clear();
    // Tracing has to be on and the output redirected before the first object is remembered, or its
    // line would be missing from the list.
    Base::g_trace.SetAll(3);
    const Base::PFN_TRACE_OUTPUT pfnOld = Base::SetTraceOutput(&KeepHitPointLines);
    std::vector<std::u16string> aExpected;
    // The second round asks for every value again, so that a text kept from the first round can be
    // used.
    for (int iRound = 0; iRound < 2; ++iRound)
        for (size_t i = 0; i < apAttackees.size(); ++i)
        {
            // Making the record writes the trace line. The record is destroyed at once, so none is
            // left over when the second round remembers the same attackee.
            apAttackees[i]->CreateLastSeenObj(apAttackees[i]->GetTile())->Destroy();
            char16_t sz[128];
            Base::SNWidePrintf(sz, 127, u"HP=%f    %d\n", double(afHitPoints[i]), 0);
            // Added in the order in which the objects are remembered, since the two lists are
            // compared entry by entry.
            aExpected.push_back(sz);
        }
    // The old output goes back before the comparison, so nothing printed later lands in the kept
    // lines.
    Base::SetTraceOutput(pfnOld);
    Base::TurnOffAllTrace();

    EXPECT_EQ(aExpected, s_aHitPointLines);
}

// 12.34 is 123.4 tenths, saved as 124 and therefore loaded as 12.4: a saved object may gain up to
// a tenth, and never comes back with less than it had.
TEST_F(AttackeeTest, HitPointsSaveInTenthsRoundedUpAndAShortRecordChangesNothing)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 12.34f);
    Base::COutBuffer out(16);
    p->Save(out);
    Base::CInBuffer in(out);
    EXPECT_EQ(in.GetCompressedInt(), 124);

    // A second reader over the same bytes, because the first has already consumed the value.
    Base::CInBuffer again(out);
    CTestAttackee* q = MakeAttackee(6, 6, m_pPlayer1, 80.0f);
    q->Load(again);
    EXPECT_FLOAT_EQ(q->GetHitPoints(), 12.4f);

    Base::COutBuffer cut(4);
    cut.PutUChar(253); // the 16-bit form, cut short before its value
    Base::CInBuffer inCut(cut);
    q->Load(inCut);
    // The failure is told through the stream's error state, and the object keeps the 12.4 of the
    // load before.
    EXPECT_TRUE(inCut.HasError());
    EXPECT_FLOAT_EQ(q->GetHitPoints(), 12.4f);
}

TEST_F(AttackeeTest, RingKeepsTheLastTenAttacksAndSkipsNeutralObjects)
{
    // A hit on a neutral object must leave the ring empty, which is why the question about the
    // last attack is asked before any other hit.
    CTestAttackee* pNeutral = MakeAttackee(3, 3, m_pNeutralPlayer);
    SDamageRecord recNeutral = Hit(pNeutral, 1.0f);
    pNeutral->TakeDamage(recNeutral);
    int id = 0, tick = 0;
    EXPECT_FALSE(CGame::GetLastAttackInfo(false, id, tick));

    std::vector<int> aIds;
    // One attack per tick, at ticks 0 to 10, each on its own object, so that the id and the tick
    // both tell which attack an entry holds.
    for (int i = 0; i < 11; ++i)
    {
        CTestAttackee* p = MakeAttackee(4 + i, 4, m_pPlayer1);
        aIds.push_back(p->GetId());
        SDamageRecord rec = Hit(p, 1.0f);
        p->TakeDamage(rec);
        Advance(1);
    }
    ASSERT_TRUE(CGame::GetLastAttackInfo(false, id, tick));
    EXPECT_EQ(id, aIds[10]);
    EXPECT_EQ(tick, 10);
    const Base::TStack<SRecentAttack>& aRing = CGame::GetRecentAttackInfo();
    // The ring has ten places and is read here by place, not by age: the eleventh attack wraps
    // round to place 0, and place 1 still holds the second.
    ASSERT_EQ(aRing.Count(), 10);
    EXPECT_EQ(aRing[0].idObj, aIds[10]); // the eleventh overwrote the first
    EXPECT_EQ(aRing[1].idObj, aIds[1]);
}

// A pass burns off one level, or seven when doused. A full step deals the base damage once, and
// the last partial step deals it times the level left. From 10 doused, the first pass deals 10 x
// 0.5 = 5 and leaves 3, then the second deals 10 x 3 x 0.5 = 15.
TEST_F(AttackeeTest, BurnLevelsBurnInStepsOfOneOrSevenWhenDoused)
{
    struct SCase
    {
        float fLevel;
        bool bDoused;
        std::vector<float> afDamage; // per pass, FireBurnDamage 10 x factor
    };
    const SCase aCases[] = {
        {2.5f, false, {10.0f, 10.0f, 5.0f}},
        {10.0f, true, {5.0f, 15.0f}}, // doused: flame x 0.5; the first step leaves 3
        {0.5f, false, {5.0f}},
    };
    for (const SCase& c : aCases)
    {
        CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 1000.0f);
        // The burn is laid before the dousing: an object already doused takes ten off each new
        // ignition, which would leave nothing of the level 10 case.
        p->AddBurn(c.fLevel, nullptr);
        p->SetDoused(c.bDoused);
        // A level of exactly 0.5 does not count as burning, yet the object is on the list and
        // still takes its last damage.
        EXPECT_EQ(p->IsBurning(), c.fLevel > 0.5f);
        m_gfx.m_afDamage.clear();
        // One pass more than there are expected damages, to show that a burnt-out object takes
        // nothing further.
        for (size_t i = 0; i < c.afDamage.size() + 1; ++i)
            CAttackee::ProcessBurnList();
        ASSERT_EQ(m_gfx.m_afDamage.size(), c.afDamage.size()) << c.fLevel;
        for (size_t i = 0; i < c.afDamage.size(); ++i)
            EXPECT_FLOAT_EQ(m_gfx.m_afDamage[i], c.afDamage[i]) << c.fLevel << " pass " << i;
        EXPECT_EQ(p->GetBurnLevel(), 0.0f);
        EXPECT_EQ(CAttackee::GetBurnListCount(), 0);
        p->Destroy();
    }
}

TEST_F(AttackeeTest, DousedObjectsIgnoreSmallIgnitionsAndLargerOnesLoseTen)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1);
    p->SetDoused(true);
    // Ten are taken off the level when doused: 10 leaves nothing to burn, and 12.5 leaves 2.5.
    p->AddBurn(10.0f, nullptr);
    EXPECT_EQ(p->GetBurnLevel(), 0.0f);
    p->AddBurn(12.5f, nullptr);
    EXPECT_EQ(p->GetBurnLevel(), 2.5f);
}

// A burn names the igniter's player as the killer only while that player is in the game: a
// source kept past its owner's end (a fire-rain cloud raining on) may name one that left and was
// freed. Burnt by its own side, the loss counts as one to an ally while the igniter's player plays.
TEST_F(AttackeeTest, ABurnNamesTheIgnitersPlayerAsKillerOnlyWhileThatPlayerIsInTheGame)
{
    for (const bool bIgniterInGame : {true, false})
    {
        // The player's losses add up over both rounds, so only the difference belongs to this one.
        const float fBefore = m_pPlayer1->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, true, false);
        CTestAttackee* pIgniter = MakeAttackee(7, 5, m_pPlayer1, 1000.0f);
        // Five hit points, fewer than the 10 of one burn step, so the first pass kills it.
        CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 5.0f);
        if (!bIgniterInGame)
            g_aPlayers.Remove(m_pPlayer1);
        p->AddBurn(3.0f, pIgniter);
        // The player is away only while the burn is laid. Being back before the pass, it shows
        // that the killer is settled in AddBurn and not when the object dies.
        if (!bIgniterInGame)
            g_aPlayers.Add(m_pPlayer1);
        CAttackee::ProcessBurnList();
        CAttackee::ProcessKilled();
        EXPECT_EQ(m_pPlayer1->GetPlayerStats()->GetLosses(ATTACKEE_UNIT, true, false) - fBefore,
                  bIgniterInGame ? 1.0f : 0.0f)
            << bIgniterInGame;
        pIgniter->Destroy();
    }
}

// The first object drops out of the list while the pass is still walking it. The second must still
// get its step, from 3 to 2, and must not be skipped.
TEST_F(AttackeeTest, AnObjectKilledByItsBurnLeavesTheListInThatPass)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 5.0f);
    CTestAttackee* q = MakeAttackee(6, 5, m_pPlayer1, 1000.0f);
    p->AddBurn(3.0f, nullptr);
    q->AddBurn(3.0f, nullptr);
    CAttackee::ProcessBurnList();
    EXPECT_EQ(CAttackee::GetBurnListCount(), 1);
    // Still queued, because the burn pass does not run ProcessKilled itself.
    EXPECT_EQ(CAttackee::GetKilledCount(), 1);
    EXPECT_EQ(q->GetBurnLevel(), 2.0f);
}

TEST_F(AttackeeTest, AnObjectThatLeavesTheMapBurningBurnsOnWithoutAPosition)
{
    // A burning unit that boards a transport is off the map while its burn goes on.
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 1000.0f);
    p->AddBurn(2.0f, nullptr);
    p->SetTile(nullptr);
    ASSERT_FALSE(p->IsOnMap());
    m_gfx.m_afDamage.clear();
    // Collects assertions from here on, so a burn step that asks for the position of an object
    // without a tile would show up.
    GameTest::CAssertRecorder asserts;
    CAttackee::ProcessBurnList();
    CAttackee::ProcessBurnList();
    EXPECT_TRUE(asserts.Failures().empty());
    EXPECT_EQ(m_gfx.m_afDamage.size(), 2u);
    EXPECT_EQ(p->GetBurnLevel(), 0.0f);
    EXPECT_EQ(CAttackee::GetBurnListCount(), 0);
}

// Each hit divides the distance to 1 by one more: 1 - (1 - 0.6) / (2 + 1) is about 0.867 after two
// hits. A hit of 30 then takes 26 and leaves 74.
TEST_F(AttackeeTest, AcidHitsMoveTheArmourFactorTowardsOne)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1, 100.0f);
    p->SetArmorEffectiveness(0.6f);
    EXPECT_FLOAT_EQ(p->GetArmorEffectiveness(), 0.6f);
    p->AddAcidHit();
    p->AddAcidHit();
    EXPECT_FLOAT_EQ(p->GetArmorEffectiveness(), 1.0f - 0.4f / 3.0f);
    SDamageRecord rec = Hit(p, 30.0f);
    p->TakeDamage(rec);
    // TakeDamage writes the factor it used back into the caller's record.
    EXPECT_FLOAT_EQ(rec.fArmorFactor, 1.0f - 0.4f / 3.0f);
    EXPECT_FLOAT_EQ(p->GetHitPoints(), 100.0f - 30.0f * (1.0f - 0.4f / 3.0f));
}

TEST_F(AttackeeTest, FireAttentionHalvesEveryHundredTicksUntilBelowOne)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1);
    p->AddFireAttention(5.0f);
    Advance(50);
    EXPECT_EQ(p->GetFireAttention(), 5.0f);
    // 101 ticks since the attention was added, so it has halved once; the 200 ticks after that
    // bring two more halvings.
    Advance(51);
    EXPECT_EQ(p->GetFireAttention(), 2.5f);
    Advance(200);
    EXPECT_EQ(p->GetFireAttention(), 0.0f); // 1.25, then 0.625 which drops to 0
}

TEST_F(AttackeeTest, ADangerCellKeepsItsScoreFor350Ticks)
{
    // Static because the hook is a plain function pointer, so the lambda may not capture a local.
    static float s_fDanger = 0.0f;
    g_pfnTileDangerScore = [](const STilePos&, const IGameTeam*) { return s_fDanger; };
    Advance(400);
    s_fDanger = 7.0f;
    // The answer is kept for the whole cell of 4 x 4 tiles, here x and y from 4 to 7. That is why
    // (7, 7) gets the 7 asked for at (4, 4), while (8, 7) is worked out anew and gets 9.
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(4, 4)), 7.0f);
    s_fDanger = 9.0f;
    Advance(350);
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(7, 7)), 7.0f); // same cell, 350 ticks on
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(8, 7)), 9.0f); // the next cell
    // 351 ticks after the score was taken, the cell asks the hook again.
    Advance(1);
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(5, 5)), 9.0f);
    // The hook is global and would otherwise go on answering in later tests.
    g_pfnTileDangerScore = nullptr;
}

// Ten is not a multiple of the cell side of four, so a row needs three cells, the last only two
// tiles wide.
class NarrowMapTest : public CombatTest::CCombatFixture
{
protected:
    int MapSide() const override { return 10; }
};

TEST_F(NarrowMapTest, TheLastColumnOfAMapNotAMultipleOfFourHasItsOwnCell)
{
    // The score spells out the tile asked for. With only two cells to a row, (9, 0) and (0, 4)
    // would both fall on cell 2, and the second question would return 900 instead of 4.
    g_pfnTileDangerScore = [](const STilePos& tpos, const IGameTeam*) { return float(tpos.x * 100 + tpos.y); };
    Advance(400);
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(9, 0)), 900.0f);
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(0, 4)), 4.0f); // not the row above's last cell
    EXPECT_EQ(m_pTeam1->GetDangerScore(STilePos(9, 9)), 909.0f);
    g_pfnTileDangerScore = nullptr;
}

// An attacker that takes the flag as its primary target and drops it.
class CTestAttacker : public CAttacker
{
public:
    float GetMaxHitPoints() const override { return 10.0f; }
    // The attackee part is ended first, then the object itself, and only then is it handed over
    // for deletion.
    void Destroy() override
    {
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
    // Counts the calls only; the override does not pass them on to CAttacker.
    int m_cForgotten = 0;
    void ForgetAttackee(CAttackee*, bool) override { ++m_cForgotten; }
};

TEST_F(AttackeeTest, ADroppedAttackGroundFlagIsGoneBeforeTheNextTick)
{
    CAttackGroundFlagImpl* pFlag = CAttackGroundFlagImpl::Create(Ti(8, 8), 0);
    EXPECT_EQ(pFlag->GetGamePlayer(), m_pNeutralPlayer);
    EXPECT_TRUE(pFlag->IsTargetable());
    SDamageRecord rec = Hit(pFlag, 50.0f);
    // The flag takes the hit without dying: 50 damage leaves it at 1 hit point and TakeDamage
    // still returns true.
    EXPECT_TRUE(pFlag->TakeDamage(rec));
    EXPECT_EQ(pFlag->GetHitPoints(), 1.0f);

    CTestAttacker* pAttacker = new CTestAttacker();
    const SCreateParams params(MO_UNIT, Ti(2, 2), m_pPlayer1);
    pAttacker->Init(params, 0.0f, -1.0f);
    pAttacker->OnFinishMapObjInit(SFinishInitParams{&params, false});
    // Needed for the look-up after the flag is gone, when the pointer may no longer be used.
    const int idFlag = pFlag->GetId();
    pFlag->AddPrimaryAttacker(pAttacker);
    Advance(1);
    pFlag->RemovePrimaryAttacker(pAttacker);
    // Dropping the last attacker tells it to forget the flag at once, but the flag itself stays
    // until the clock moves on.
    EXPECT_EQ(pAttacker->m_cForgotten, 1);
    ASSERT_NE(CMapObj::LookUpMapObj(idFlag), nullptr);
    Advance(1);
    EXPECT_EQ(CMapObj::LookUpMapObj(idFlag), nullptr);
    EXPECT_TRUE(m_asserts.Failures().empty());
}

TEST_F(AttackeeTest, TempMapObjForTheMapGeneratorIsAnUndamageableFlagOnTheTile)
{
    IGameMapObj* pObj = CreateTempMapObj_ForOrograph(STilePos(3, 4));
    ASSERT_NE(pObj, nullptr);
    EXPECT_EQ(pObj->GetTilePos(), STilePos(3, 4));
    EXPECT_EQ(int(pObj->GetType()), 124);
    ASSERT_NE(pObj->CastToGameAttackee(), nullptr);
    // It can be cast to an attackee, but damage is refused.
    EXPECT_FALSE(pObj->CastToGameAttackee()->IsDamageable());
}

// The generator's placeholders are taken down before the start: they join no list of objects
// waiting for it, and taking them down leaves that list's other objects in their order.
TEST_F(AttackeeTest, GeneratorPlaceholdersWaitForNoActivationAndLeaveTheWaitingOnesInOrder)
{
    // The list of waiting objects matters only before the start, so the test would prove nothing
    // in a running game.
    ASSERT_FALSE(CGame::IsGameStarted());
    const Base::TList<CMapObj>& aPending = CMapObj::GetPendingMapObjs();
    const int cBefore = aPending.Count();
    // Placeholders and flags are made in turn, so a placeholder that joined the list would shift a
    // flag from its expected index.
    IGameMapObj* pFirst = CreateTempMapObj_ForOrograph(STilePos(3, 4));
    CAttackGroundFlagImpl* pFlag = CAttackGroundFlagImpl::Create(Ti(8, 8), 0);
    IGameMapObj* pSecond = CreateTempMapObj_ForOrograph(STilePos(5, 4));
    CAttackGroundFlagImpl* pLater = CAttackGroundFlagImpl::Create(Ti(9, 8), 0);
    ASSERT_EQ(aPending.Count(), cBefore + 2);
    EXPECT_EQ(aPending[cBefore], static_cast<CMapObj*>(pFlag));
    EXPECT_EQ(aPending[cBefore + 1], static_cast<CMapObj*>(pLater));

    pFirst->Destroy();
    pSecond->Destroy();
    ASSERT_EQ(aPending.Count(), cBefore + 2);
    EXPECT_EQ(aPending[cBefore], static_cast<CMapObj*>(pFlag));
    EXPECT_EQ(aPending[cBefore + 1], static_cast<CMapObj*>(pLater));
    // Taking out the earlier flag moves the later one down to its index.
    pFlag->Destroy();
    ASSERT_EQ(aPending.Count(), cBefore + 1);
    EXPECT_EQ(aPending[cBefore], static_cast<CMapObj*>(pLater));
    pLater->Destroy();
    EXPECT_EQ(aPending.Count(), cBefore);
}

// An acid-struck kind with an Advanced Materials bonus.
class CBonusAttackee : public CTestAttackee
{
public:
    CBonusAttackee() { SetPiercingBonus(1); }
};

TEST_F(AttackeeTest, StatusTextNamesStickyBombsAndAcidDamage)
{
    CBonusAttackee* p = WorldTest::MakeObj<CBonusAttackee>(MO_UNIT, Ti(5, 5), m_pPlayer1);
    // The bonus alone gives no text; an acid hit is needed too.
    SStatusTooltip none;
    p->GetStatusTooltip(none);
    EXPECT_FALSE(none.bHasText);

    p->SetArmorEffectiveness(0.6f);
    p->AddAcidHit();
    SStatusTooltip acid;
    p->GetStatusTooltip(acid);
    EXPECT_TRUE(acid.bHasText);
    EXPECT_EQ(acid.strTitle, u"Acid Damage");
    // 1 - 0.4 / 2 = 0.8: half of the bonus is gone.
    EXPECT_EQ(acid.strBody, Base::CString(u"Bullet weapons will do full damage extra this because of Acid Bomb damage "
                                          u"from a Karkino.The damage has reduced this unit's Advance Materials bonus "
                                          u"by 50.0%."));
}

TEST_F(AttackeeTest, ResistanceTextsOfTheResearches)
{
    // The balance is shared by all tests, so the two steps for concussive damage are kept here and
    // put back at the end.
    const float fAdvMatStep = g_balance.m_afAdvMatResistStep[1];
    const float fProtecStep = g_balance.m_afProtecResistStep[1];
    g_balance.m_afAdvMatResistStep[1] = 1.0f;
    g_balance.m_afProtecResistStep[1] = 2.0f;
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1);
    struct SCase
    {
        int nFlag;
        float fLevel;
        const char16_t* pszEffect;
        const char16_t* pszNext;
    };
    // The promised percentage comes from the step, as 1 - 1 / (1 + 0.5 x step): step 1 gives 33%
    // and step 2 gives 50%. The level changes only the first text and its plural, so Protec levels
    // 1 and 2 both promise 50%.
    const SCase aCases[] = {
        {40, 2.0f, u"Level 2 Concussive Resistance is increasing",
         u"Another level would increase Concussive Resistance to 33%"},
        {41, 1.0f, u"A Protec with 1 Concussive Resistance aura upgrade is increasing",
         u"Another aura upgrade would increase Concussive resistance to 50%"},
        {41, 2.0f, u"A Protec with 2 Concussive Resistance aura upgrades is increasing",
         u"Another aura upgrade would increase Concussive resistance to 50%"},
    };
    for (const SCase& c : aCases)
    {
        SResistanceTooltip tip;
        tip.nResearchFlag = c.nFlag;
        tip.fLevel = c.fLevel;
        p->GetResistanceTooltip(tip);
        // Checked before indexing. Only the first of the two effect lines is compared.
        ASSERT_EQ(tip.aEffect.Count(), 2) << c.nFlag;
        EXPECT_EQ(tip.aEffect[0], c.pszEffect);
        ASSERT_EQ(tip.aNext.Count(), 1);
        EXPECT_EQ(tip.aNext[0], c.pszNext);
    }
    g_balance.m_afAdvMatResistStep[1] = fAdvMatStep;
    g_balance.m_afProtecResistStep[1] = fProtecStep;
}

// A weapon that attacks at a fixed rate.
class CTestWeapon final : public CWeapon
{
public:
    // The same rate for whatever target, so the sum over two weapons is 0.6.
    float GetDamageRate(const CAttackee*) const override { return 0.3f; }
};

TEST_F(AttackeeTest, AttackingWeaponsRaiseTheRateAndOneAlertPerAreaAndMinute)
{
    CTestAttackee* p = MakeAttackee(5, 5, m_pPlayer1);
    // (12, 12) lies in the same alert area as (5, 5), while (17, 5) lies in the next one.
    CTestAttackee* pSameArea = MakeAttackee(12, 12, m_pPlayer1);
    CTestAttackee* pNextArea = MakeAttackee(17, 5, m_pPlayer1);
    CTestWeapon a, b, c;
    p->AddAttackingWeapon(&a);
    p->AddAttackingWeapon(&b);
    EXPECT_FLOAT_EQ(p->GetIncomingDamageRate(), 0.6f);
    EXPECT_EQ(m_gfx.m_cAlerts, 1); // the first weapon only
    pSameArea->AddAttackingWeapon(&c);
    // The first weapon on another object, but its area has already raised an alert within the
    // minute.
    EXPECT_EQ(m_gfx.m_cAlerts, 1);
    p->RemoveAttackingWeapon(&a);
    p->RemoveAttackingWeapon(&b);
    EXPECT_EQ(p->GetIncomingDamageRate(), 0.0f);
    pSameArea->RemoveAttackingWeapon(&c);
    pNextArea->AddAttackingWeapon(&c);
    EXPECT_EQ(m_gfx.m_cAlerts, 2);
    pNextArea->RemoveAttackingWeapon(&c);
    // A minute of game time, after which the first area may raise an alert again.
    Advance(6000);
    p->AddAttackingWeapon(&a);
    EXPECT_EQ(m_gfx.m_cAlerts, 3);
    // The weapons are locals and the attackees outlive them, so each weapon is taken off before
    // the test ends.
    p->RemoveAttackingWeapon(&a);
    EXPECT_EQ(m_pPlayer1->GetLastAttackTick(), 6000);
}

TEST_F(AttackeeTest, AnAttackerThatLosesSightFiresAtAGrayedTargetUntilTheRecordGoes)
{
    CTestAttackee* pTarget = MakeAttackee(6, 6, m_pPlayer1, 40.0f);
    ArmedTest::CInstallGun gun(W_CANNON, false);
    static CWeaponDesign design; // outlives the attackers, which go at the fixture's end
    ArmedTest::MakeWeaponDesign(design, W_CANNON, 5.0f, 10.0f, 10);
    // Both attackers get the real target before any record of it exists, so any change to a grayed
    // one comes from the record.
    auto makeAttacker = [&](int x)
    {
        ArmedTest::CTestArmed* p = ArmedTest::MakeArmed(Ti(x, 2), m_pPlayer2, &design);
        p->SetPrimaryTarget(pTarget);
        return p;
    };
    ArmedTest::CTestArmed* pBlind = makeAttacker(2);
    ArmedTest::CTestArmed* pSeeing = makeAttacker(3);
    GetTeamVisionCounts(m_pTeam2)[Ti(6, 6).i] = 2; // team 2 sees the tile...
    CLastSeenObj* pRecord = pTarget->CreateLastSeenObj(pTarget->GetTile());
    EXPECT_EQ(pSeeing->GetPrimaryTargetAttackee(), pTarget); // ...so no grayed target yet
    // A count of 1 no longer counts as seeing the tile. The record is then made anew, because the
    // first one was made while team 2 still saw the target.
    GetTeamVisionCounts(m_pTeam2)[Ti(6, 6).i] = 1;
    pRecord->Destroy();
    pRecord = pTarget->CreateLastSeenObj(pTarget->GetTile());
    CAttackee* pGrayed = pBlind->GetPrimaryTargetAttackee();
    ASSERT_NE(pGrayed, pTarget);
    EXPECT_EQ(int(pGrayed->GetType()), 125);
    EXPECT_EQ(pGrayed->GetTilePos(), STilePos(6, 6));
    EXPECT_EQ(pSeeing->GetPrimaryTargetAttackee()->GetType(), MO_TYPE(125));

    // Ending the record hands the real target back to every attacker tested here and destroys the
    // grayed one.
    pRecord->Destroy(); // the target is seen again: the attackers get it back
    EXPECT_EQ(pBlind->GetPrimaryTargetAttackee(), pTarget);
    EXPECT_EQ(pSeeing->GetPrimaryTargetAttackee(), pTarget);
    EXPECT_TRUE(pGrayed->IsDestroyed());
    // Reports each recorded assertion as a failure with its own text.
    for (const auto& str : m_asserts.Failures())
        ADD_FAILURE() << str;
    m_asserts.Clear();
}

} // namespace

// Area and point damage: fall-off, the team rules, the point hit's draw and the generic
// explosion.
#include "CombatTestSupport.h"

#include "Game/Combat/GenericExplosion.h"
#include "Game/Game.h"
#include "GameBase/WeaponDesign.h"

#include <functional>
#include <memory>
#include <utility>

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

// A source with a fixed damage and area for a player, with or without friendly fire.
class CTestSource final : public IDamageSource
{
public:
    // Init gets the address of the source's own design member, and later changes to that design
    // show in the source's answers, so a source must stay where it was built. The tests keep each
    // one on the stack or behind a unique_ptr.
    CTestSource(IGamePlayer* pPlayer, float fDamage, float fArea, bool bFriendlyFire, CAttackee* pTarget = nullptr)
        : m_pPlayer(pPlayer), m_fDamage(fDamage), m_fArea(fArea), m_bFriendlyFire(bFriendlyFire), m_pTarget(pTarget)
    {
        m_design.AddWeaponClass(WC_EXPLOSIVE);
        m_design.m_fAutoMinimizeArea = -1.0f;
        Init(&m_design, nullptr);
    }
    Base::CString GetName() const override { return Base::CString(u"Test"); }
    float GetDamage(const CAttackee*) const override { return m_fDamage; }
    float GetArea(const SDamagePoint*) const override { return m_fArea; }
    IGamePlayer* GetOwnerPlayer() const override { return m_pPlayer; }
    IGameAttackee* GetTarget() const override { return m_pTarget; }
    CScoreCreditsUser* GetCreditRecord() const override { return nullptr; }
    bool IsFriendlyFireOn() const override { return m_bFriendlyFire; }
    CAttackee* GetTargetAttackee() const override { return m_pTarget; }
    // Counts the calls and passes the verdict through unchanged, so a test can compare what
    // IssueDamage returns with what the walk found. The call comes once per hit, even when nobody
    // was harmed.
    bool OnHit(bool bHit, const SDamageRecord&, const SDamagePoint&, float fArea) override
    {
        ++m_cOnHit;
        m_fAreaUsed = fArea;
        return bHit;
    }
    // The base call comes first, so the victim has already lost its hit points when the hook runs.
    // The hook may issue another source's damage while this source's hit is still working through
    // its victims.
    void DealDamage(SDamageRecord& rec) override
    {
        IDamageSource::DealDamage(rec);
        if (m_fnAfterDeal)
            m_fnAfterDeal();
    }

    CDamageSourceDesign m_design;
    IGamePlayer* m_pPlayer;
    float m_fDamage, m_fArea;
    bool m_bFriendlyFire;
    CAttackee* m_pTarget;
    int m_cOnHit = 0;
    float m_fAreaUsed = -1.0f;
    std::function<void()> m_fnAfterDeal; // run after each victim takes its damage
};

class DamageSourceTest : public CombatTest::CCombatFixture
{
};

// The loss falls linearly: damage * (1 - d / area), where d is the distance less the victim's
// vulnerability radius, not below 0. Two tiles off with radius 0.5 gives d = 1.5 and 100 * (1 -
// 1.5 / 2) = 25; three tiles off gives d = 2.5, past the area of 2, so no hit.
TEST_F(DamageSourceTest, AreaHitFallsOffWithDistanceAndFollowsTheTeamRules)
{
    struct SCase
    {
        const char* pszName;
        int dx;         // tiles from the point's tile, along x
        float fRadius;  // the victim's vulnerability radius
        int iOwner;     // 1 the source's own team, 2 an enemy, 0 neutral
        bool bAsTarget; // the victim is the source's target
        // Hit points lost; -1 stands for a victim that must not be hit at all.
        float fExpected;
    };
    // Area 2 at (10.5, 10.5): full damage 100.
    const SCase aCases[] = {
        {"centre", 0, 0.0f, 2, false, 100.0f},
        {"half way", 1, 0.0f, 2, false, 50.0f},
        {"edge reached by its radius", 2, 0.5f, 2, false, 25.0f},
        {"beyond its radius", 3, 0.5f, 2, false, -1.0f},
        {"radius never above full", 0, 1.0f, 2, false, 100.0f},
        {"own team", 0, 0.0f, 1, false, -1.0f},
        {"own team as the target", 0, 0.0f, 1, true, 100.0f},
    };
    for (const SCase& c : aCases)
    {
        // The order must match the meaning of iOwner, which indexes this array.
        IGamePlayer* apPlayers[] = {m_pNeutralPlayer, m_pPlayer1, m_pPlayer2};
        CTestAttackee* p = MakeAttackee(10 + c.dx, 10, apPlayers[c.iOwner], 1000.0f, c.fRadius);
        // Friendly fire is off in every case, so being the source's target is the only thing that
        // lets the own-team victim be hit.
        CTestSource source(m_pPlayer1, 100.0f, 2.0f, false, c.bAsTarget ? p : nullptr);
        const bool bHit = IssueDamage(&source, SDamagePoint(10.5f, 10.5f, false));
        EXPECT_EQ(bHit, c.fExpected >= 0.0f) << c.pszName;
        EXPECT_EQ(source.m_cOnHit, 1) << c.pszName;
        if (c.fExpected >= 0.0f)
            EXPECT_FLOAT_EQ(1000.0f - p->GetHitPoints(), c.fExpected) << c.pszName;
        else
            EXPECT_EQ(p->GetHitPoints(), 1000.0f) << c.pszName;
        // The victim has to go before the next case: left standing, an enemy at the centre would
        // be hit again and turn an expected miss into a hit.
        p->Destroy();
    }
}

TEST_F(DamageSourceTest, NeutralObjectsAreHitOnlyWhenOfTheTargetsDisplayedType)
{
    CTestAttackee* pTarget = MakeAttackee(10, 10, m_pPlayer2, 1000.0f);
    CTestAttackee* pNeutralUnit = MakeAttackee(11, 10, m_pNeutralPlayer, 1000.0f);
    // Built by hand to get a different type. It stands one tile from the point, as far as the
    // other neutral does, so distance cannot be what spares it.
    CTestAttackee* pNeutralOther = new CTestAttackee();
    const SCreateParams params(MO_TYPE(30), Ti(10, 11), m_pNeutralPlayer);
    pNeutralOther->Init(params, 0.0f, 1000.0f);
    pNeutralOther->OnFinishMapObjInit(SFinishInitParams{&params, false});
    CTestSource source(m_pPlayer1, 100.0f, 3.0f, false, pTarget);
    IssueDamage(&source, SDamagePoint(10.5f, 10.5f, false));
    EXPECT_LT(pTarget->GetHitPoints(), 1000.0f);
    EXPECT_LT(pNeutralUnit->GetHitPoints(), 1000.0f);
    EXPECT_EQ(pNeutralOther->GetHitPoints(), 1000.0f);
}

// An area of 0 makes this a point hit, which harms a single victim instead of everyone in reach.
TEST_F(DamageSourceTest, PointHitSparesFriendsWithoutFriendlyFireAndDrawsItsVictimFromTheSeed)
{
    CTestAttackee* pFriend = MakeAttackee(10, 10, m_pPlayer1, 100.0f, 1.0f);
    // Without friendly fire the own unit is passed over and nothing is hit, so the 90 hit points
    // checked below come from the second source alone.
    CTestSource plain(m_pPlayer1, 10.0f, 0.0f, false);
    EXPECT_FALSE(IssueDamage(&plain, SDamagePoint(10.5f, 10.5f, false)));
    CTestSource friendly(m_pPlayer1, 10.0f, 0.0f, true);
    EXPECT_TRUE(IssueDamage(&friendly, SDamagePoint(10.5f, 10.5f, false))); // nobody else in reach
    EXPECT_EQ(pFriend->GetHitPoints(), 90.0f);
    // The source used below has friendly fire on, so the friend is removed to leave the three
    // enemies as the only candidates.
    pFriend->Destroy();

    // Three enemies share the point: the seed picks the same one every time.
    std::vector<CTestAttackee*> apEnemies;
    for (int i = 0; i < 3; ++i)
        apEnemies.push_back(MakeAttackee(10, 10, m_pPlayer2, 100.0f, 1.0f));
    // Returns the index of the enemy that was hit, or -1. Healing comes first so that only this
    // hit's victim is below 100; it relies on Heal stopping at the maximum, as 90 + 100 - 10 would
    // otherwise hide the loss.
    auto victimFor = [&](uint32_t nSeed)
    {
        for (CTestAttackee* p : apEnemies)
            p->Heal(100.0f, nullptr);
        // Seeded right before the hit, so that no other draw comes between the seed and the choice
        // of victim.
        g_rng.SetSeed(nSeed);
        IssueDamage(&friendly, SDamagePoint(10.5f, 10.5f, false));
        for (size_t i = 0; i < apEnemies.size(); ++i)
            if (apEnemies[i]->GetHitPoints() < 100.0f)
                return int(i);
        return -1;
    };
    for (uint32_t nSeed : {1u, 2u, 3u, 99u})
    {
        const int iFirst = victimFor(nSeed);
        EXPECT_GE(iFirst, 0);
        // Only repeatability is checked; different seeds may well pick the same enemy.
        EXPECT_EQ(victimFor(nSeed), iFirst) << "seed " << nSeed;
    }
}

// A hit may set off another before it is done with its own victims (a kill's explosion): each
// level, deeper than the hits keep lists for, still hits exactly its own victims once.
TEST_F(DamageSourceTest, HitsSetOffInsideHitsEachHitTheirOwnVictimsOnce)
{
    constexpr int c_cLevels = 6;
    struct SLevel
    {
        SDamagePoint pt;
        CTestAttackee* apVictims[3];
        std::unique_ptr<CTestSource> pSource;
        bool bFired = false;
    };
    SLevel aLevels[c_cLevels];
    for (int i = 0; i < c_cLevels; ++i)
    {
        // Points 7 and 10 tiles apart: no level's walk reaches another level's victims.
        const int x = 5 + 7 * (i % 3), y = 5 + 10 * (i / 3);
        // Level 4, for example, stands at (12, 15). Even a victim one tile towards the next point
        // is still 6 tiles from it, far beyond the area of 1.5.
        SLevel& level = aLevels[i];
        level.pt = SDamagePoint(float(x) + 0.5f, float(y) + 0.5f, false);
        level.apVictims[0] = MakeAttackee(x, y, m_pPlayer2, 1000.0f);
        level.apVictims[1] = MakeAttackee(x + 1, y, m_pPlayer2, 1000.0f);
        level.apVictims[2] = MakeAttackee(x, y + 1, m_pPlayer2, 1000.0f);
        // Friendly fire alternates by level; with enemy victims only, it must make no difference.
        level.pSource = std::make_unique<CTestSource>(m_pPlayer1, 90.0f, 1.5f, i % 2 == 0);
    }
    // The last level gets no hook, which ends the chain.
    for (int i = 0; i + 1 < c_cLevels; ++i)
        aLevels[i].pSource->m_fnAfterDeal = [&aLevels, i]
        {
            SLevel& next = aLevels[i + 1];
            // The hook runs after each of the three victims, so the flag lets only the first one
            // set off the next level. It is set before the nested hit starts, and the outer walk
            // then has to resume with its remaining victims intact.
            if (!std::exchange(next.bFired, true))
                IssueDamage(next.pSource.get(), next.pt);
        };
    // This one call runs all six levels nested inside each other.
    EXPECT_TRUE(IssueDamage(aLevels[0].pSource.get(), aLevels[0].pt));
    for (int i = 0; i < c_cLevels; ++i)
    {
        EXPECT_EQ(aLevels[i].pSource->m_cOnHit, 1) << "level " << i;
        // Area 1.5: full damage at the point, a third one tile off.
        const float afLost[3] = {90.0f, 30.0f, 30.0f};
        // A victim hit twice would show double the loss, a skipped one none.
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(1000.0f - aLevels[i].apVictims[k]->GetHitPoints(), afLost[k])
                << "level " << i << ", victim " << k;
    }
}

TEST_F(DamageSourceTest, GenericExplosionHitsTheLayersItIsAskedFor)
{
    CTestAttackee* pGround = MakeAttackee(10, 10, m_pPlayer2, 100.0f);
    CTestAttackee* pAir = MakeAttackee(10, 10, m_pPlayer2, 100.0f);
    pAir->m_bAirborne = true;
    // With neither layer asked for there is no explosion at all: no damage and no graphic.
    CGenericExplosion::CreateNeutral(10.5f, 10.5f, 30.0f, 1.0f, false, false, 0, 0);
    EXPECT_TRUE(m_gfx.m_afExplosionAreas.empty());
    EXPECT_EQ(pGround->GetHitPoints(), 100.0f);
    CGenericExplosion::CreateNeutral(10.5f, 10.5f, 30.0f, 1.0f, true, false, 0, 0);
    EXPECT_EQ(pGround->GetHitPoints(), 70.0f);
    EXPECT_EQ(pAir->GetHitPoints(), 100.0f);
    // Both layers this time: the ground object goes from 70 to 40, the aircraft from 100 to 70.
    CGenericExplosion::Create(m_pPlayer1, nullptr, false, 10.5f, 10.5f, 30.0f, 1.0f, true, true, 0, 0);
    EXPECT_EQ(pGround->GetHitPoints(), 40.0f);
    EXPECT_EQ(pAir->GetHitPoints(), 70.0f);
    // One area per layer asked for: none, then one, then two.
    EXPECT_EQ(m_gfx.m_afExplosionAreas.size(), 3u);
}

TEST_F(DamageSourceTest, AverageMultiplierSharesTheDesignsClasses)
{
    CTestAttackee* p = MakeAttackee(10, 10, m_pPlayer2);
    p->m_afBase[0] = 2.0f; // piercing x 0.5
    CTestSource source(m_pPlayer1, 10.0f, 0.0f, false);
    // The constructor already added a class, which must go before the case without classes can be
    // tested.
    source.m_design.ResetWeaponClasses();
    EXPECT_EQ(source.GetAverageMultiplier(p), 1.0f); // no class
    source.m_design.AddWeaponClass(WC_PIERCING);
    source.m_design.AddWeaponClass(WC_EXPLOSIVE);
    // The mean over the design's classes: (0.5 + 1.0) / 2 = 0.75.
    EXPECT_FLOAT_EQ(source.GetAverageMultiplier(p), 0.75f);
    // Without a victim the result is 1.0, although the design still has both classes.
    EXPECT_EQ(source.GetAverageMultiplier(nullptr), 1.0f);
}

} // namespace

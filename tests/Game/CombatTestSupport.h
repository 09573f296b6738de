// Shared fixture of the combat tests: the world fixture with simple events, the balance values
// combat reads, attackees with settable hit points, radius and resistances, and a front end that
// records the combat notices.
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/DamageSource.h"
#include "Game/GameSinks.h"
#include "Game/SimpleEvents.h"
#include "GameBase/Balance.h"
#include "WorldTestSupport.h"

#include <vector>

namespace CombatTest
{

// The getters read the public fields at call time, so a test can change the maximum, the radius or
// a resistance of a living object and the next query sees it.
class CTestAttackee : public Game::CAttackee
{
public:
    float m_fMax = 100.0f;
    float m_fRadius = 0.0f;
    float m_afBase[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bAirborne = false;

    float GetMaxHitPoints() const override { return m_fMax; }
    float GetVulnerabilityRadius() const override { return m_fRadius; }
    // A class outside 0 to 3 answers 0 instead of reading past the four entries.
    float GetBaseResistance(int nClass) const override { return nClass >= 0 && nClass < 4 ? m_afBase[nClass] : 0.0f; }
    bool IsAirborne() const override { return m_bAirborne; }
    // Runs the attackee's own clean-up before the map object's, then only flags the object, so the
    // caller's pointer is not deleted by a statement here.
    void Destroy() override
    {
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

// Each list grows in call order and nothing here clears it, so a test that makes several hits
// finds the notices of all of them.
class CCombatGFXSink final : public Game::IGFXGameSink
{
public:
    void OnAttackeeDamaged(const Game::SDamageRecord& rec) override { m_afDamage.push_back(rec.fDamage); }
    void OnAttackeeKilled(const Game::IGameAttackee*) override { ++m_cKilled; }
    void OnAttackeeHealthChanged(const Game::IGameAttackee*, const Game::IGameMapObj*, float f) override
    {
        m_afHealed.push_back(f);
    }
    void OnGenericExplosion(const Game::SDamagePoint&, float fArea, int, int) override
    {
        m_afExplosionAreas.push_back(fArea);
    }
    void OnDamageIssued(const Game::IGameMapObj*, const Game::SDamagePoint&, float fNew, float) override
    {
        m_afShrunkTo.push_back(fNew);
    }
    void OnPlayerUnderAttack(const Game::IGamePlayer*, const Game::IGameMapObj*) override { ++m_cAlerts; }

    std::vector<float> m_afDamage, m_afHealed, m_afExplosionAreas, m_afShrunkTo;
    int m_cKilled = 0;
    int m_cAlerts = 0;
};

class CCombatFixture : public WorldTest::CWorldFixture
{
protected:
    void SetUp() override
    {
        CWorldFixture::SetUp();
        // Must come before the assignments below; later it would keep the test's values, and
        // TearDown would write those back as the originals.
        Save(true);
        Game::g_balance.distMaxVulnerabilityRadius = 1.0f;
        Game::g_balance.fFireBurnDamage = 10.0f;
        Game::g_balance.fHoseProtection = 0.5f;
        Game::g_balance.fFixedAttackee = 7.0f;
        Game::g_balance.fImplosionFactor = 0.5f;
        Game::CreateSimpleEvents();
        Game::CAttackee::ResetStatics();
        m_pOldGFX = Game::g_psinkGFX;
        Game::g_psinkGFX = &m_gfx;
    }

    // The objects go while m_gfx and the simple events still exist, since destroying them may use
    // both. The old sink must be back before the fixture dies, because g_psinkGFX points at its
    // member. SprayGunTest has already destroyed its objects and called OnGameDestroyed by then,
    // so both calls run twice there.
    void TearDown() override
    {
        Game::CAttackee::CleanUpStatics();
        DestroyAllMapObjs();
        // The scan queues let go of the attackers they still hold.
        Game::CAttacker::OnGameDestroyed();
        Game::CGameObj::FlushGarbage();
        Game::g_psinkGFX = m_pOldGFX;
        Game::DestroySimpleEvents();
        Save(false);
        CWorldFixture::TearDown();
    }

    // The radius is set before Init so that it already holds while the object is placed. m_fMax
    // stays at 100 whatever fHitPoints is; a test that needs a higher maximum sets it itself.
    CTestAttackee* MakeAttackee(int x, int y, Game::IGamePlayer* pPlayer, float fHitPoints = -1.0f,
                                float fRadius = 0.0f)
    {
        CTestAttackee* p = new CTestAttackee();
        p->m_fRadius = fRadius;
        const Game::SCreateParams params(Game::MO_UNIT, Ti(x, y), pPlayer);
        p->Init(params, 0.0f, fHitPoints);
        p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
        return p;
    }

    // Only fills in a record and deals nothing; the caller may add a position before passing it
    // on, as the flame test does.
    static Game::SDamageRecord Hit(Game::CAttackee* pTarget, float fDamage, Game::IGamePlayer* pOwner = nullptr)
    {
        Game::SDamageRecord rec;
        rec.pTarget = pTarget;
        rec.pOwner = pOwner;
        rec.fDamage = fDamage;
        return rec;
    }

    CCombatGFXSink m_gfx;
    Game::IGFXGameSink* m_pOldGFX = nullptr;

private:
    // Keeps or gives back the balance values the fixture sets.
    void Save(bool bKeep)
    {
        // SetUp's five assignments, this table, the loop bound and m_afSaved must agree: a balance
        // value set there but absent here would leak into later tests.
        float* apf[] = {&Game::g_balance.distMaxVulnerabilityRadius, &Game::g_balance.fFireBurnDamage,
                        &Game::g_balance.fHoseProtection, &Game::g_balance.fFixedAttackee,
                        &Game::g_balance.fImplosionFactor};
        for (int i = 0; i < 5; ++i)
            if (bKeep)
                m_afSaved[i] = *apf[i];
            else
                *apf[i] = m_afSaved[i];
    }
    float m_afSaved[5] = {};
};

} // namespace CombatTest

// Armed objects for tests: a weapon kind that the tests install for a W_TYPE in place of the
// library's own (a gun that aims but fires nothing), weapon designs with given range, damage and
// fire interval, and an attacker whose speed, flight and approach calls a test sets and reads.
//
//   ArmedTest::CInstallGun gun(W_CANNON, true);        // Cannon designs make rotating test guns
//   CTestArmed* p = MakeArmed(4, 4, pPlayer, &design);
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "GameBase/WeaponDesign.h"
#include "RealGameSupport.h"
#include "outside/Base/Trace.h"

#include <vector>

namespace ArmedTest
{

// Aims and, when it rotates, turns its turret to the target; it fires nothing.
class CTestGun final : public Game::CWeapon
{
public:
    static Game::CWeapon* Create(Game::CAttacker* pOwner, const Game::CWeaponDesign* pDesign)
    {
        CTestGun* p = new CTestGun();
        p->InitWeapon(pDesign, pOwner);
        return p;
    }
    bool IsRotator() const override { return s_bRotator; }
    bool OnTargetChanged() override
    {
        ++m_cTargetChanges;
        if (HasTarget() && IsRotator() && !IsPointingAtTarget())
            StartRotation();
        return true;
    }
    int m_cTargetChanges = 0;
    static inline bool s_bRotator = false;
};

// Puts the test gun in the creation table for the type while it lives.
class CInstallGun
{
public:
    CInstallGun(Game::W_TYPE type, bool bRotator) : m_type(type), m_pfnOld(Game::g_apfnCreateWeapon[type])
    {
        Game::g_apfnCreateWeapon[type] = &CTestGun::Create;
        CTestGun::s_bRotator = bRotator;
    }
    ~CInstallGun() { Game::g_apfnCreateWeapon[m_type] = m_pfnOld; }

private:
    Game::W_TYPE m_type;
    Game::PFN_CREATE_WEAPON m_pfnOld;
};

// A design of one class with flat curves.
inline void MakeWeaponDesign(Game::CWeaponDesign& d, Game::W_TYPE type, float fRange, float fDamage, int ticksReload,
                             float fArea = 0.0f)
{
    d = Game::CWeaponDesign(type);
    d.m_id = 900 + int(type);
    d.AddWeaponClass(Game::WC_PIERCING);
    d.m_afRange.RemoveAll();
    d.m_afRange.Add(fRange);
    d.m_afDamage.RemoveAll();
    d.m_afDamage.Add(fDamage);
    d.m_afDamageMoving.RemoveAll();
    d.m_afDamageMoving.Add(fDamage);
    d.m_afArea.RemoveAll();
    d.m_afArea.Add(fArea);
    d.m_nRateOfFireContinue = d.m_nRateOfFireContinueMoving = ticksReload;
    d.m_fAttackMinRange = 0.9f;
    d.m_fTurretRotation = 0.1f;
}

class CTestArmed : public Game::CAttacker
{
public:
    float GetMaxHitPoints() const override { return m_fMax; }
    bool IsAirborne() const override { return m_bAirborne; }
    float GetCurrentSpeed() const override { return m_fSpeed; }
    float GetFacing() const override { return m_fFacing; }
    void ApproachTarget(Game::CAttackee* pTarget) override
    {
        ++m_cApproaches;
        m_pApproached = pTarget;
    }
    void OnNoTargetFound() override { ++m_cNoTarget; }
    void Destroy() override
    {
        ClearScan();
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
    float m_fMax = 100.0f;
    bool m_bAirborne = false;
    float m_fSpeed = 0.0f;
    float m_fFacing = 1.5707963f;
    int m_cApproaches = 0;
    int m_cNoTarget = 0;
    Game::CAttackee* m_pApproached = nullptr;
};

inline CTestArmed* MakeArmed(Game::STileIndex ti, Game::IGamePlayer* pPlayer, const Game::CWeaponDesign* pDesign,
                             float fHitPoints = -1.0f)
{
    CTestArmed* p = new CTestArmed();
    const Game::SCreateParams params(Game::MO_UNIT, ti, pPlayer);
    p->Init(params, 0.0f, fHitPoints);
    p->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
    p->SetTargetUnseen(true);
    p->SetWeaponDesign(pDesign);
    return p;
}

// A real game with the shipped balance and players on teams of their own, inside the game loop
// while it lives, its trace output swallowed at the levels the test set.
class CRealGame
{
public:
    CRealGame(int cPlayers, int nSeed)
    {
        m_pfnOldTrace = Base::SetTraceOutput(nullptr);
        std::vector<GameTest::SPlayerSlot> aSlots;
        for (int i = 0; i < cPlayers; ++i)
            aSlots.push_back({i == 0 ? u"Me" : u"Two", i, 0});
        GameTest::SetGameSettings(nSeed, aSlots);
        GameTest::CreateRealGame();
    }
    ~CRealGame()
    {
        Game::CGame::OnEndGameLoop();
        GameTest::DestroyRealGame();
        Base::SetTraceOutput(m_pfnOldTrace);
    }

private:
    Base::PFN_TRACE_OUTPUT m_pfnOldTrace;
};

} // namespace ArmedTest

// The benchmarks' armed objects: a plain cannon design, the weapon it makes and an attacker that
// carries it, for benches that price target scanning among many armed units.
//
//   Game::CWeaponDesign design;
//   SetUpBenchCannon(design);
//   CBenchArmed* p = MakeOnTile<CBenchArmed>(10, 10, pOne);
//   p->SetWeaponDesign(&design);
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "GameBase/WeaponDesign.h"

class CBenchGun final : public Game::CWeapon
{
public:
    static Game::CWeapon* Create(Game::CAttacker* pOwner, const Game::CWeaponDesign* pDesign)
    {
        CBenchGun* p = new CBenchGun();
        p->InitWeapon(pDesign, pOwner);
        return p;
    }
};

class CBenchArmed : public Game::CAttacker
{
public:
    float GetMaxHitPoints() const override { return 100.0f; }
    void Destroy() override
    {
        ClearScan();
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

// A piercing cannon of range 6 and damage 10, firing every 20 ticks, made as a CBenchGun.
inline void SetUpBenchCannon(Game::CWeaponDesign& design)
{
    design = Game::CWeaponDesign(Game::W_CANNON);
    design.m_id = 1;
    design.AddWeaponClass(Game::WC_PIERCING);
    design.m_afRange.Add(6.0f);
    design.m_afDamage.Add(10.0f);
    design.m_afDamageMoving.Add(10.0f);
    design.m_afArea.Add(0.0f);
    design.m_nRateOfFireContinue = design.m_nRateOfFireContinueMoving = 20;
    Game::g_apfnCreateWeapon[Game::W_CANNON] = &CBenchGun::Create;
}

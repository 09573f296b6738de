// CWeapon: the attackee's side of a weapon aimed at it: its damage rate against the target, its
// melee test and the calls an attackee makes when it moves, turns untargetable or goes.
//
// Stand-in: Combat II grows this into the time-line weapon with its design, aiming and firing;
// until then no weapon is made in a game.
#pragma once

#include "base/CString.h"

namespace Game
{

class CAttackee;
class CAttacker;

class CWeapon
{
public:
    virtual ~CWeapon() = default;

    virtual Base::CString GetName() const { return Base::CString(u"Weapon"); }
    // The carrier of the weapon, or null.
    virtual CAttacker* GetOwnerAttacker() const { return nullptr; }
    // Damage against the target per tick of the standing fire interval.
    virtual float GetDamageRate(const CAttackee* /*pTarget*/) const { return 0.0f; }
    virtual int GetWeaponClass() const { return -1; }
    // Maximum range below 2.0.
    virtual bool IsMelee() const { return false; }
    virtual bool IsDestroyed() const { return false; }
    virtual bool HasTarget() const { return false; }
    // The target went: the weapon clears it and asks for an urgent scan.
    virtual void OnTargetLost() {}
    // The target moved: range and turret are checked again.
    virtual void OnTargetMoved() {}
    // The carrier asks for a target scan.
    virtual void RequestOwnerScan(bool /*bUrgent*/) {}
};

} // namespace Game

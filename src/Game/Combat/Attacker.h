// CAttacker: an attackee that can be armed: units and towers. This holds what the attackee's
// side calls: the chase record, the kill hook and the primary-target notices.
//
// Stand-in: Combat II grows this into the attacker with its weapon, target scans and primary
// target; until then an attacker never holds a target and its hooks do nothing.
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/Movement/Orderable.h"

namespace Game
{

class CAttacker : public COrderable, public CAttackee
{
public:
    const CAttacker* CastToAttacker() const override { return this; }
    CAttacker* CastToAttacker() override { return this; }

    // The damage this attacker dealt to its chased target.
    virtual void AddChaseDamage(float /*fDamage*/) {}
    // This attacker killed the attackee.
    virtual void OnKilledAttackee(CAttackee* /*pVictim*/) {}
    // The primary target went; the attacker leaves its list.
    virtual void OnPrimaryTargetLost(CAttackee* pTarget) { pTarget->RemovePrimaryAttacker(this); }
    virtual CAttackee* GetPrimaryTargetAttackee() const { return nullptr; }
    // The attacker drops the attackee from its scan candidates.
    virtual void ForgetAttackee(CAttackee* /*pAttackee*/) {}

protected:
    CAttacker() = default;
    ~CAttacker() override = default;
};

} // namespace Game

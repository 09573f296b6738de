// CAttacker: an attackee that can be armed: units and towers. This holds what the attackee's
// side calls: the chase record, the kill hook and the primary-target notices.
//
// Stand-in: Combat II grows this into the attacker with its weapon and target scans; until then
// an attacker holds a primary target only when told to, and its other hooks do nothing.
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
    // The primary target went; the attacker lets it go.
    virtual void OnPrimaryTargetLost(CAttackee*) { ClearTarget(true); }
    virtual CAttackee* GetPrimaryTargetAttackee() const { return m_pPrimaryTarget; }
    // The attacker takes the attackee as its primary target in place of the one it had.
    virtual void SwapPrimaryTarget(CAttackee* pTarget)
    {
        if (m_pPrimaryTarget)
            m_pPrimaryTarget->RemovePrimaryAttacker(this);
        m_pPrimaryTarget = pTarget;
        if (pTarget)
            pTarget->AddPrimaryAttacker(this);
    }
    // Drops the primary target (and, when asked, looks for another).
    virtual void ClearTarget(bool /*bRetarget*/) { SwapPrimaryTarget(nullptr); }
    // The attacker drops the attackee from its scan candidates.
    virtual void ForgetAttackee(CAttackee* /*pAttackee*/) {}

protected:
    CAttacker() = default;
    ~CAttacker() override = default;

private:
    CAttackee* m_pPrimaryTarget = nullptr;
};

} // namespace Game

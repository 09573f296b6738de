// CAttackGroundFlagImpl: the invisible, undamageable map object (type 124, "Spot") an attacker
// aims at when it is ordered to attack a bare tile. It belongs to the neutral player and lives
// only while some attacker keeps it as its primary target: when the last one drops it, an event
// of 0 ticks destroys it within the same tick. The map generator uses the same object as a
// temporary placeholder (CreateTempMapObj_ForOrograph).
#pragma once

#include "Game/Combat/Attackee.h"

namespace Game
{

class CAttackGroundFlagImpl : public CAttackee
{
public:
    static CAttackGroundFlagImpl* Create(STileIndex ti, int nValue);

    bool CanBeDamaged() const override { return false; }
    float GetMaxHitPoints() const override { return 1.0f; }
    void OnDamageRecord(SDamageRecord& rec) override { rec.fDamage = 0.0f; }
    bool IsVisibleToTeam(const IGameTeam*) const override { return true; }
    void RemovePrimaryAttacker(CAttacker* pAttacker) override;
    void Destroy() override;
    Base::CString GetDescription() const override;
    int GetValue() const { return m_nValue; }

protected:
    CAttackGroundFlagImpl() = default;
    ~CAttackGroundFlagImpl() override = default;
    void InitOnTile(MO_TYPE type, STileIndex ti, int nValue);
    // Hit points must be full and the object off the map afterwards.
    void TakeDown();

private:
    int m_nValue = 0;
};

// A flag of value 0 on the tile for the map generator's placement tests; the tile must be on
// the map.
IGameMapObj* CreateTempMapObj_ForOrograph(const STilePos& tpos);

} // namespace Game

// CAttackGroundFlagImpl: the invisible, undamageable map object (type 124, "Spot") an attacker
// aims at when it is ordered to attack a bare tile. It belongs to the neutral player and lives
// only while some attacker keeps it as its primary target: when the last one drops it, an event
// of 0 ticks destroys it within the same tick. The map generator uses the same object as a
// temporary placeholder (CreateTempMapObj_ForOrograph).
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/World/LastSeenObj.h"

namespace Game
{

class CAttackGroundFlagImpl : public CAttackee
{
public:
    // bPlaceholder: the map generator's, taken down before the game starts, so it never waits
    // for the start's activation.
    static CAttackGroundFlagImpl* Create(STileIndex ti, int nValue, bool bPlaceholder = false);

    bool CanBeDamaged() const override { return false; }
    float GetMaxHitPoints() const override { return 1.0f; }
    void OnDamageRecord(SDamageRecord& rec) override { rec.fDamage = 0.0f; }
    bool IsVisibleToTeam(const IGameTeam*) const override { return true; }
    void RemovePrimaryAttacker(CAttacker* pAttacker) override;
    void Destroy() override;
    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    int GetValue() const { return m_nValue; }

protected:
    CAttackGroundFlagImpl() = default;
    ~CAttackGroundFlagImpl() override = default;
    void InitOnTile(MO_TYPE type, STileIndex ti, int nValue, bool bPlaceholder = false);
    // Hit points must be full and the object off the map afterwards.
    void TakeDown();

private:
    int m_nValue = 0;
};

// CGrayedTarget (type 125): a flag that stands for an enemy the attacker no longer sees. The
// attacker fires at the last-seen record; when the record goes the attacker gets the real object
// back (or stops) and the grayed target destroys itself.
class CGrayedTarget final : public CAttackGroundFlagImpl, public ILastSeenObjSink
{
public:
    static CGrayedTarget* Create(CLastSeenObj* pRecord, CAttacker* pAttacker, int nValue);

    bool HasGrayTarget() const { return m_pGrayTarget != nullptr; }
    void OnLastSeenObjDestroyed(CLastSeenObj* pRecord) override;
    void Destroy() override;

private:
    CGrayedTarget() = default;
    ~CGrayedTarget() override = default;

    CLastSeenObj* m_pGrayTarget = nullptr;
    CAttacker* m_pAttacker = nullptr; // not counted
};

// A flag of value 0 on the tile for the map generator's placement tests; the tile must be on
// the map.
IGameMapObj* CreateTempMapObj_ForOrograph(const STilePos& tpos);

} // namespace Game

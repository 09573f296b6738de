// The units that a heavy hit can disrupt (their weapon off for a while, "Disrupted" on their
// status line): the Mind Blaster (CMindblasterImpl, a peon-carrying unit) and the Stinger of the
// soldier class (CSoldierImpl, which also makes the Peacekeeper, never disrupted by damage).
//
// One number is drawn from the game's generator on every hit of a Mind Blaster, x in
// [0, 0.5 × h ÷ e), and the hit a disrupts when 4.5 + x ≤ a, unless a Mind Blaster dealt it; a
// Stinger draws x in [0, h ÷ e ÷ 10 + 30) and is disrupted when x ≤ a (h the hit points before the
// hit, e the armour effectiveness). While disrupted a Mind Blaster takes damage ÷ (ticks left ÷ 20
// + 5), and healing ends its disruption. It keeps its weapon on the target its live beams hold, and
// a killed Mind Blaster may leave a toxic waste site where a pile lay.
//
//   g_pdesignMindblaster->m_pfnCreate == &CMindblasterImpl::Create   // installed at game creation
#pragma once

#include "Game/Units/KindCreator.h"

namespace Game
{

class CMindblasterImpl final : public CUnitEx
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    // ---- attackee ----
    void OnDamageRecord(SDamageRecord& rec) override;
    float ScaleDamage(float fAmount) const override;
    void OnHealed(CMapObj* pHealer, float fAmount) override;

    // ---- attacker and orders ----
    float GetTargetScore(CAttackee* pCandidate, float d) override;
    bool ContinueMoveAndEngage() override;
    bool PursueTarget() override;
    void AttackStep(CAttackee* pTarget) override;

    // ---- map object ----
    bool IsMoving() const override { return IsDisabled(); }
    void GetMouseOverText(SMouseOverLine& line) const override;
    void SetTile(CGameTile* pTile) override;

    // The target the first live beam holds while it stands on the map, else null.
    CAttackee* GetHeldTarget() const;
    // Any live beam holds the target.
    bool IsHeldByShot(const CAttackee* pTarget) const;

protected:
    void OnDestroyUnit() override;

private:
    template <class TKind> friend TKind* CreateUnitExOfKind(CDesign*, void*);
    CMindblasterImpl() = default;
};

class CSoldierImpl final : public CUnit
{
public:
    // The creator of the Peacekeeper and Stinger designs.
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    // The Stinger's disruption test alone: the record goes no further.
    void OnDamageRecord(SDamageRecord& rec) override;
    void GetMouseOverText(SMouseOverLine& line) const override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CSoldierImpl() = default;
};

// The "Disrupted" status of the Mind Blaster and the Protec, set when the label is still empty.
void SetMindBlasterDisruptedLabel(const CUnit& unit, CUnit::SMouseOverLine& line);

} // namespace Game

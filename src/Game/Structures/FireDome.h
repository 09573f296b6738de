// CFireDome: the Fire Dome (type 39), a fountain that never heals and carries a tower part. It
// researches and upgrades like every fountain, with its own fire field and upgrade duration; with
// "Anti-Air" (tech 6, level 1 or more) its tower part gets the Fire Dome design's launcher and
// fights while powered, and losing the tech removes it again.
//
//   CBuilding* p = CFireDome::Create(SCreateParams(MO_FIRE_DOME, ti, pPlayer));
//
// Saved form: the attackee's record alone (no research state).
#pragma once

#include "Game/Combat/Attacker.h"
#include "Game/Structures/Fountain.h"

namespace Game
{

class CFireDome final : public CFountain, public CAttacker
{
public:
    static constexpr int c_nOrderAttack = 9;
    static constexpr int c_nOrderAttackGround = 33;
    static constexpr int c_nOrderStopAttacking = 35;

    static CBuilding* Create(const SCreateParams& params);

    bool HasAntiAir() const { return m_bAntiAir; }

    // ---- techs: Anti-Air here, the fountain's techs, then the attacker's ----
    bool IsTechRelevant(GAME_TECH tech) const override;
    void OnTechApplied(const STechChange& change) override;
    void FillTechSummary(CMiniTechSummary& summary) override;
    void FillMiniTechSummary(CMiniTechSummary* pSummary) override;

    // ---- orders ----
    void GetOrdersSupported(Base::TStack<COrderType>& aTypes) const override;
    bool IsOrderValid(const IOrder* pOrder) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    COrderType GetCurrentOrderType() const override { return COrderable::GetCurrentOrderType(); }
    COrderType GetNextOrderType() const override { return COrderable::GetNextOrderType(); }
    bool IsOrderQueueLocked() const override { return COrderable::IsOrderQueueLocked(); }
    void LockOrderQueue() override { COrderable::LockOrderQueue(); }
    void UnlockOrderQueue() override { COrderable::UnlockOrderQueue(); }

    // ---- building ----
    void OnPowerOn() override;
    void OnPowerOff() override;
    void SetTile(CGameTile* pTile) override;
    void Activate() override;

    // ---- texts ----
    // The tower's lines, "Range:" read as "Anti-Air Range:".
    void GetMouseOverInfo(Base::TStack<CAttacker::SInfoLine>& aLines) const;
    void FillDamageTooltip(float fDps, SInfoLine& line) const override;
    Base::CString GetDescription() const override { return CBuilding::GetDescription(); }
    Base::CString GetPowerConsumerName() const override { return CBuilding::GetPowerConsumerName(); }

    // ---- map object ----
    void Save(Base::COutStream& out) override { CAttackee::Save(out); }
    void Load(Base::CInStream& in) override { CAttackee::Load(in); }
    void Destroy() override;
    float GetFacing() const override { return CBuilding::GetFacing(); }
    bool IsIdle() const override { return CFountain::IsIdle(); }

    const CAttacker* CastToAttacker() const override { return this; }
    CAttacker* CastToAttacker() override { return this; }

private:
    CFireDome() = default;
    ~CFireDome() override = default;

    void ApplyAntiAir(float fLevel);
    bool HasTarget() const { return GetPrimaryTargetAttackee() || GetTrackedTarget(); }

    bool m_bAntiAir = false;
};

} // namespace Game

// The Super Tank: a tank with the Super Shot order (57). Ordered on a target, it attacks it and its
// next cannon shot is a super shot; the order then cools down for the weapon design's super-shot
// interval. Its creation (not at game start, not by a script) and its death are announced to the
// front end, and piercing fire from airborne attackers meets only half its armour.
//
//   pTank->SubmitOrder(COrderType(57), SOrderParams(57, 0, ti, pTarget), false);
//   IsSuperShot(pTank)   // the cannon asks once per shot: true spends the charge
#pragma once

#include "Game/Units/KindCreator.h"

namespace Game
{

class CSuperTankImpl final : public CUnit
{
public:
    static constexpr int c_nSuperShotOrder = 57;

    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    bool IsSuperShotArmed() const { return m_bArmed; }
    int GetLastSuperShotTick() const { return m_tickLastSuperShot; }
    // The weapon design's super-shot interval; 0 without a weapon design.
    int GetSuperShotCooldown() const;
    // True for an armed Super Tank: the charge is spent and the tick noted.
    bool ConsumeSuperShot();

    // ---- orders ----
    void AddSupportedOrders(Base::TStack<COrderType>& aTypes) const override;
    void SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue) override;
    void OnOrderStarting(IOrder* pOrder) override;
    bool IsOrderValid(SOrderParams& params) const override;
    bool GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const override;

    // ---- attackee ----
    float GetDamageMultiplierFrom(const CMapObj* pSource, IGamePlayer* pPlayer, int nClass,
                                  float fAmount) const override;
    void OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker) override;

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CSuperTankImpl() = default;

    bool m_bArmed = false;
    int m_tickLastSuperShot = 0;
};

// The cannon's question: asserts a unit; true only for an armed Super Tank, whose charge it spends.
bool IsSuperShot(CMapObj* pUnit);

} // namespace Game

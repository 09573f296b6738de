// The bikes (Flame Bike, Gatling Bike): plain units, except that a Flame Bike flaming a target
// expects more fire damage the farther it stands from it.
//
//   g_pdesignFlameBike->m_pfnCreate == &CBikeImpl::Create   // both bike designs
#pragma once

#include "Game/Units/KindCreator.h"

namespace Game
{

class CBikeImpl final : public CUnit
{
public:
    static IGameMapObj* Create(CDesign* pDesign, void* pCreateParams);

    void FillTechSummary(CMiniTechSummary& summary) override;
    // A Flame Bike within range r of its target at distance d adds (its own weapon's damage per
    // tick against itself × d ÷ r) ÷ (fire divisor + 5) to the unit's value; 0 while doused.
    float GetFireDamageRate() const override;
    // Research flag 19 in the tech summary; nothing in the bike sets it.
    void SetFlameResist(bool b) { m_bFlameResist = b; }

private:
    template <class TKind> friend TKind* CreateUnitOfKind(CDesign*, void*);
    CBikeImpl() = default;

    bool m_bFlameResist = false;
};

} // namespace Game

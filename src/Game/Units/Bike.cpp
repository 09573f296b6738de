/*
 * Builds the bikes and raises the expected fire damage of a Flame Bike according to its distance
 * from its current target.
 */
#include "Game/Units/Bike.h"

#include "Game/Combat/Weapon.h"
#include "GameBase/TechSummary.h"
#include "GameBase/UnitType.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nFlameResistFlag = 19;

} // namespace

IGameMapObj* CBikeImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CBikeImpl>(pDesign, pCreateParams);
}

void CBikeImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    if (m_bFlameResist)
        summary.SetResearchFlag(GAME_TECH(c_nFlameResistFlag));
}

float CBikeImpl::GetFireDamageRate() const
{
    const float fBase = CUnit::GetFireDamageRate();
    if (GetUnitType() != U_FLAME_BIKE)
        return fBase;
    if (IsDoused())
        return 0.0f;
    const CWeapon* pWeapon = GetWeapon();
    const CAttackee* pTarget = pWeapon ? pWeapon->GetTargetAttackee() : nullptr;
    if (!pTarget)
        return fBase;
    const float d = std::hypot(pTarget->GetPos().x - GetPos().x, pTarget->GetPos().y - GetPos().y);
    const float r = pWeapon->GetRange();
    // The strict test also rules out a range of 0, so the division below cannot be by zero.
    // Example: base 2, weapon rate 4, d 3, r 6 and divisor 5 give 2 + (4 × 3 / 6) / 10 = 2.2.
    if (!(d < r))
        return fBase;
    return fBase + (pWeapon->GetDamageRate(this) * d / r) / (GetFireDivisor() + 5.0f);
}

} // namespace Game

/*
 * Creates three vehicle kinds through CreateUnitOfKind and holds the rules in which they depart
 * from CUnit. The Semi may reject a target before CUnit scores it, while the tank lets CUnit
 * resist the damage first and then adjusts the result.
 */
#include "Game/Units/Vehicles.h"

#include "Game/Combat/Weapon.h"

namespace Game
{

namespace
{

constexpr float c_fAirHeight = 3.0f;
constexpr float c_fHoverHeight = 0.33f;

} // namespace

float HoverAltitude(const CUnit& unit)
{
    // The qualified call bypasses virtual dispatch; a plain CalcAltitude call would come back here
    // from the Gunship's override without end.
    return unit.CMapObj::CalcAltitude() + (unit.IsAir() ? c_fAirHeight : c_fHoverHeight);
}

float HalfArmourAgainstAir(const CAttackee& victim, float m, const CMapObj* pSource, int nClass, float fAmount)
{
    // With damage 10 resisted to 6, the result is (6 + 10) * 0.5 = 8, so the armour absorbs 2
    // instead of 4. A null source leaves m unchanged.
    if (nClass == 0 && pSource && pSource->IsAirborne() && !victim.IsAirborne())
        return (m + fAmount) * 0.5f;
    return m;
}

IGameMapObj* CGunshipImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CGunshipImpl>(pDesign, pCreateParams);
}

IGameMapObj* CSemiImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CSemiImpl>(pDesign, pCreateParams);
}

float CSemiImpl::GetTargetScore(CAttackee* pCandidate, float d)
{
    // The test applies to every unit candidate, whoever owns it; other candidates get the usual
    // score.
    if (IsOwnerComputer() && GetWeapon() && GetWeapon()->IsFriendlyFireOn() && pCandidate->CastToUnit())
        return -1.0f;
    return CUnit::GetTargetScore(pCandidate, d);
}

IGameMapObj* CTankImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CTankImpl>(pDesign, pCreateParams);
}

float CTankImpl::GetDamageMultiplierFrom(const CMapObj* pSource, IGamePlayer* pPlayer, int nClass, float fAmount) const
{
    const float m = CUnit::GetDamageMultiplierFrom(pSource, pPlayer, nClass, fAmount);
    return HalfArmourAgainstAir(*this, m, pSource, nClass, fAmount);
}

} // namespace Game

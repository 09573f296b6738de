// Weapon accuracy: the spread that grows with the distance, the chance that a shot lands close
// enough to hurt, and the miss of each shot, drawn from the design's curves in a fixed order.
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "GameBase/Balance.h"
#include "outside/Base/Random.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

// The area of the curve up to x as a share of its whole; 1 for a curve without area.
float AreaShare(const Util::CGraphTableWithAreaCache& curve, float x)
{
    const float fTotal = curve.GetTotalArea();
    return fTotal == 0.0f ? 1.0f : curve.GetArea_ForUserDataPart(x) / fTotal;
}

bool IsMovingAttacker(const CAttackee* pTarget)
{
    const CAttacker* pAttacker = pTarget ? pTarget->CastToAttacker() : nullptr;
    return pAttacker && pAttacker->IsMovingFlag();
}

} // namespace

float CWeapon::GetSpread(float d, const CAttackee* pTarget) const
{
    const float fHalf = m_fRange / 2.0f;
    float a = m_pOwner->CalcAltitude() - (pTarget ? pTarget->CalcAltitude() : 0.0f);
    a = std::clamp(a, -std::fabs(fHalf), std::fabs(fHalf));
    const float e = d - m_pDesign->m_fAccuracyBonusFactorForAltitude * a;
    const bool bLike = !pTarget || pTarget->IsAirborne() == m_pOwner->IsAirborne();
    const float l = bLike ? m_pDesign->m_fAccuracyBonusCloseRange : m_pDesign->m_fAccuracyBonusCloseRangeAirGroundMismatch;
    // A weapon without range has the close-range spread everywhere, never a division by 0.
    if (!(m_fRange > 0.0f))
        return l;
    return l + e * (1.0f - l) / m_fRange;
}

float CWeapon::MovingTargetFactor(float h) const
{
    const float r = AreaShare(g_balance.m_sprayWithoutTargetTracking, h);
    return m_bTargetTracking ? 1.0f - (1.0f - r) * g_balance.fTargetTrackingChanceOfPenalty : r;
}

float CWeapon::RunAndGunFactor(float h) const
{
    if (m_fRunAndGunLevel < 1.0f)
        return 0.0f;
    const float g = AreaShare(g_balance.m_runAndGunSpray, h);
    const float p = g_balance.m_runAndGunChanceOfPenalty.GetValue(m_fRunAndGunLevel);
    return 1.0f - (1.0f - g) * std::max(p, 0.0f);
}

float CWeapon::ChanceToHit(bool bWithRunAndGun, const CAttackee* pTarget, float d) const
{
    const float e = m_fArea + (pTarget ? pTarget->GetVulnerabilityRadius() : 0.0f);
    const float fSpread = GetSpread(d, pTarget);
    // A spread of 0 makes every distance a hit.
    const float h = fSpread > 0.0f ? e / fSpread : 1.0e9f;
    float l = 1.0f;
    if (IsMovingAttacker(pTarget))
        l = MovingTargetFactor(h);
    if (bWithRunAndGun && m_fRunAndGunLevel >= 1.0f)
        l = l * RunAndGunFactor(h);
    const bool bAir = pTarget && pTarget->IsAirborne();
    const float c = AreaShare(bAir ? m_pDesign->m_accuracyAir : m_pDesign->m_accuracyGround, h);
    const float f = c * l;
    return std::isfinite(f) ? f : 0.0f;
}

float CWeapon::CalcMissDistance(float d, Base::CRandomNumberGenerator& rng) const
{
    if (!m_pTarget)
        return m_pDesign->m_accuracyGround.GetRandom(rng);
    const float c = (m_pTarget->IsAirborne() ? m_pDesign->m_accuracyAir : m_pDesign->m_accuracyGround).GetRandom(rng);
    float m = 0.0f;
    if (IsMovingAttacker(m_pTarget))
    {
        if (!m_bTargetTracking)
            m = g_balance.m_sprayWithoutTargetTracking.GetRandom(rng);
        else if (rng.RandomUniform() < g_balance.fTargetTrackingChanceOfPenalty)
            m = g_balance.m_sprayWithoutTargetTracking.GetRandom(rng);
    }
    if (m_pOwner->IsMovingFlag() && m_fRunAndGunLevel >= 1.0f)
    {
        const float u = rng.RandomUniform();
        float n = 0.0f;
        if (g_balance.m_runAndGunChanceOfPenalty.GetValue(m_fRunAndGunLevel) > u)
            n = g_balance.m_runAndGunSpray.GetRandom(rng);
        m = m != 0.0f ? std::max(n, m) : n;
    }
    return GetSpread(d, m_pTarget) * std::max(m, c);
}

Base::CVector2D CWeapon::CalcMissVector(float d, Base::CRandomNumberGenerator& rng) const
{
    // The direction is drawn before the distance.
    const Base::CVector2D dir = Base::CVector2D::RandomDirection(rng);
    const float fDistance = CalcMissDistance(d, rng);
    return Base::CVector2D(dir.x * fDistance, dir.y * fDistance);
}

float CWeapon::GetSplashRadius(float d, bool bWithArea) const
{
    const float r = m_fRange > 0.0f ? m_pDesign->m_fScatterFactor * d / m_fRange : 0.0f;
    return bWithArea ? r + m_fArea : r;
}

} // namespace Game

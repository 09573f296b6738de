/*
 * Works out a turret's turn when the task begins and applies it when the task ends. The weapon's
 * m_direction is relative to its owner's facing and keeps the starting value during the turn;
 * CalcInterpolatedDirection derives the direction in between from the clock. OnDone writes the
 * destination, OnInterrupt the direction reached so far. m_tickStart is -1 while no turn runs.
 */
#include "Game/Combat/RotateWeaponTask.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr float c_fPi = 3.14159265f;
constexpr float c_f2Pi = 6.2831853f;

} // namespace

float CRotateWeaponTask::ShortestTurn(float fFrom, float fTo)
{
    // fmod keeps the sign and stays within one full turn, so a single correction is enough: from
    // 6.0 to 0.5 gives -5.5, which becomes about 0.78.
    float g = std::fmod(fTo - fFrom, c_f2Pi);
    if (g > c_fPi)
        g -= c_f2Pi;
    else if (g <= -c_fPi)
        g += c_f2Pi;
    return g;
}

float CRotateWeaponTask::Normalize(float f)
{
    f = std::fmod(f, c_f2Pi);
    if (f < 0.0f)
        f += c_f2Pi;
    // A tiny negative angle plus 2 pi can round to exactly 2 pi, which lies outside the range and
    // becomes 0.
    return f >= c_f2Pi ? 0.0f : f;
}

int CRotateWeaponTask::OnBegin()
{
    BASE_ASSERT_TEXT(m_pWeapon->IsRotator(), "pWeapon->IsRotator()");
    CAttacker* pOwner = m_pWeapon->GetOwnerAttacker();
    CAttackee* pTarget = m_pWeapon->GetTargetAttackee();
    if (!pOwner || !pTarget)
        return c_nStepDone;
    const SPos a = pOwner->GetPos(), b = pTarget->GetPos();
    const float dirToGo = std::atan2(b.y - a.y, b.x - a.x);
    const float dirCurrent = pOwner->GetFacing() + m_pWeapon->m_direction;
    const float g = ShortestTurn(dirCurrent, dirToGo);
    // Left unnormalized, so that the interpolation runs the short way: 6.0 with a turn of 0.78
    // heads for 6.78 and not back to 0.5.
    m_dirDest = m_pWeapon->m_direction + g;
    const float rate = m_pWeapon->GetRotationSpeed();
    // Adding 0.5 before floor rounds to the nearest tick: a turn of 0.78 at rate 0.1 gives 7.8, so
    // 8 ticks.
    m_ticks = rate == 0.0f ? 1 : int(std::floor(std::fabs(g) / rate + 0.5f));
    BASE_TRACE_PARTS(c_nChannel, 3, u"ticksToRotate=", m_ticks, u"  dirCurrent=", Base::SFixedPart{double(dirCurrent)},
                     u"(", Base::SFixedPart{double(m_pWeapon->m_direction)}, u")  dirToGo=",
                     Base::SFixedPart{double(dirToGo)}, u"  pWeapon->m_pDesign->m_dirRotationalVelocity=",
                     Base::SFixedPart{double(m_pWeapon->m_pDesign->m_fTurretRotation)}, u"   pWeapon->m_direction=",
                     Base::SFixedPart{double(m_pWeapon->m_direction)}, u"   rotation.dirDest=",
                     Base::SFixedPart{double(m_dirDest)}, u"   dirDesiredAbsoluteDirection=",
                     Base::SFixedPart{double(dirToGo)}, u"\n");
    m_tickStart = ITimeLine::s_ticksNow;
    // A turn of 0 ticks is done at once.
    return m_ticks > 0 ? m_ticks : 0;
}

void CRotateWeaponTask::OnDone()
{
    m_pWeapon->m_direction = Normalize(m_dirDest);
    m_tickStart = -1;
}

float CRotateWeaponTask::CalcInterpolatedDirection() const
{
    const float start = m_pWeapon->m_direction;
    if (m_tickStart < 0 || m_ticks <= 0)
        return start;
    const float f = float(ITimeLine::s_ticksNow - m_tickStart) / float(m_ticks);
    // The cap keeps the turret at its destination if it is asked after the last tick.
    return start + std::min(f, 1.0f) * (m_dirDest - start);
}

bool CRotateWeaponTask::OnInterrupt(int, bool)
{
    // Must come before m_tickStart is reset, or the interpolation would answer with the starting
    // direction.
    m_pWeapon->m_direction = Normalize(CalcInterpolatedDirection());
    m_tickStart = -1;
    return true;
}

} // namespace Game

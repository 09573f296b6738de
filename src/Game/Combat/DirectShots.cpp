#include "Game/Combat/DirectShots.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Launcher.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Propeller.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector3D.h"

#include <new>

namespace Game
{

namespace
{

constexpr float c_fStartHeightRaise = 0.25f;
constexpr float c_fAirborneHeightRaise = 3.0f;

// Stand-in: the unit's predicted arrival tick of its move (unit behaviour) answers here; until
// then no move predicts one, so no shot leads its target.
int PredictArrivalTick(const CUnit*)
{
    return -1;
}

SPos3D RaisedStart(const CMapObj* pShooter)
{
    SPos3D pos = pShooter->GetPos3D();
    pos.z += c_fStartHeightRaise;
    return pos;
}

void PlayShotEffect(int nType, const SPos3D& pos)
{
    if (g_psinkGFX)
        g_psinkGFX->PlayShotEffect(nType, pos);
}

// The fraction of the flight done now, 0 .. 1.
float FlightFraction(const CShot* pShot)
{
    const int ticks = pShot->GetDestinedTick() - pShot->GetLaunchTick();
    if (ticks <= 0)
        return 1.0f;
    const float f = float(ITimeLine::s_ticksNow - pShot->GetLaunchTick()) / float(ticks);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

} // namespace

void LeadTarget(SPos& posAim, const SPos& posStart, const CAttackee* pTarget, float fSpeed)
{
    const CUnit* pUnit = pTarget ? pTarget->CastToUnit() : nullptr;
    if (!pUnit || !pUnit->GetPropeller() || !(fSpeed > 0.0f))
        return;
    const int tickArrival = PredictArrivalTick(pUnit);
    if (tickArrival < 0)
        return;
    const float ticksFlight = posStart.Dist(pTarget->GetPos()) / fSpeed;
    const STileIndex tiDest = pUnit->GetPropeller()->GetDestination();
    if (float(tickArrival - ITimeLine::s_ticksNow) < ticksFlight && tiDest.IsOnMap())
        posAim = tiDest.ToPos();
}

// ---- cannon shell ----

CShot* CCannonShot::Create(CLauncher* pLauncher, bool bSuperShot)
{
    CCannonShot* p = new (std::nothrow) CCannonShot(bSuperShot);
    if (p)
        p->Init(MO_CANNON_SHOT, true, pLauncher);
    return p;
}

float CCannonShot::GetSpeed(const CMapObj* pShooter)
{
    return pShooter && pShooter->GetUnitType() == U_SUPER_TANK ? g_balance.fSuperTankShotSpeed : g_balance.fTankShotSpeed;
}

int CCannonShot::OnBegin()
{
    CLauncher* pLauncher = GetLauncher();
    BASE_ASSERT_TEXT(pLauncher, "pWeapon");
    CAttacker* pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    CAttackee* pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    if (!pShooter || !pTarget || !pShooter->IsOnMap() || !pTarget->IsOnMap())
        return c_nStepAborted;
    const bool bAirborne = pShooter->IsAirborne();
    if (!bAirborne)
        CheckLineOfFire(); // for its effect: a unit may move to a clear tile; the shell flies anyway
    const SPos posStart = pShooter->GetPos();
    m_posStart = RaisedStart(pShooter);
    SPos posAim = pTarget->GetPos();
    const float fSpeed = GetSpeed(pShooter);
    if (pLauncher->HasTargetTracking())
        LeadTarget(posAim, posStart, pTarget, fSpeed);
    PlayShotEffect(W_CANNON, m_posStart);
    float d = posStart.Dist(posAim);
    AddMissAndClip(posAim, d);
    if (SnapToBlockingTile(posAim))
        d = posStart.Dist(posAim);
    PlaceLanding(posAim, bAirborne);
    return CalcFlightTicks(d, fSpeed);
}

bool CCannonShot::OnDone(bool bAborted)
{
    if (!bAborted)
        TraceLanding();
    return CShot::OnDone(bAborted);
}

bool CCannonShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    if (g_psinkGFX)
        g_psinkGFX->OnCannonShotImpact(m_landing, GetDamageFactor(), fArea);
    return b;
}

float CCannonShot::GetDamage(const CAttackee* pAttackee) const
{
    const CLauncher* pLauncher = GetLauncher();
    if (!m_bSuperShot || !pLauncher)
        return CShot::GetDamage(pAttackee);
    const CWeaponDesign* pDesign = pLauncher->GetDesign();
    return pDesign->GetDamage(pLauncher->GetEffectiveLevel(), false, true) * pLauncher->GetAverageMultiplier(pAttackee);
}

float CCannonShot::GetArea(const SDamagePoint* pPoint) const
{
    const CLauncher* pLauncher = GetLauncher();
    if (!m_bSuperShot || !pLauncher)
        return CShot::GetArea(pPoint);
    return pLauncher->GetDesign()->GetArea(pLauncher->GetAreaLevel(), true);
}

float CCannonShot::GetDamageFactor() const
{
    const CLauncher* pLauncher = GetLauncher();
    if (!m_bSuperShot || !pLauncher)
        return CShot::GetDamageFactor();
    const CWeaponDesign* pDesign = pLauncher->GetDesign();
    const float b = std::min(pDesign->GetDamage(0.0f, false, true), pDesign->GetDamage(0.0f, true, true));
    return b == 0.0f ? 1.0f : pDesign->GetDamage(pLauncher->GetEffectiveLevel(), false, true) / b;
}

float CCannonShot::GetAttackRange() const
{
    const CLauncher* pLauncher = GetLauncher();
    if (!m_bSuperShot || !pLauncher)
        return CShot::GetAttackRange();
    const CAttackee* pTarget = pLauncher->GetTargetAttackee();
    if (!pTarget || !pTarget->IsOnMap())
        return GetArea(nullptr);
    const SDamagePoint pt(pTarget->GetPos().x, pTarget->GetPos().y, pTarget->IsAirborne());
    return GetArea(&pt);
}

void CCannonShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    const float f = FlightFraction(this);
    const float fRaise = m_landing.bAirborne ? c_fAirborneHeightRaise : 0.0f;
    const SPos posEnd(m_landing.x, m_landing.y);
    const float hEnd = g_psinkGFX ? float(g_psinkGFX->CalcPos3D(posEnd)) : 0.0f;
    pos.x = m_posStart.x + f * (posEnd.x - m_posStart.x);
    pos.y = m_posStart.y + f * (posEnd.y - m_posStart.y);
    pos.z = (1.0f - f) * (m_posStart.z + fRaise) + f * (hEnd + fRaise);
    const CLauncher* pLauncher = GetLauncher();
    const float dir = pLauncher ? pLauncher->GetTurretDirection() : 0.0f;
    vDirection = Base::CVector3D(std::cos(dir), std::sin(dir), 0.0f);
}

// ---- stinger missile ----

CShot* CStingerShot::Create(CLauncher* pLauncher)
{
    CStingerShot* p = new (std::nothrow) CStingerShot();
    if (p)
        p->Init(MO_STINGER_SHOT, true, pLauncher);
    return p;
}

int CStingerShot::OnBegin()
{
    CLauncher* pLauncher = GetLauncher();
    BASE_ASSERT_TEXT(pLauncher, "pWeapon");
    CAttacker* pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    CAttackee* pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    if (!pShooter || !pTarget || !pShooter->IsOnMap() || !pTarget->IsOnMap())
        return c_nStepAborted;
    m_rTarget = pTarget;
    const bool bAirborne = pTarget->IsAirborne();
    if (!bAirborne)
        CheckLineOfFire();
    const SPos posStart = pShooter->GetPos();
    m_posStart = RaisedStart(pShooter);
    SPos posAim = pTarget->GetPos();
    const float fSpeed = g_balance.fStingerShotSpeed;
    if (pLauncher->HasTargetTracking())
        LeadTarget(posAim, posStart, pTarget, fSpeed);
    PlayShotEffect(W_STINGER, m_posStart);
    float d = posStart.Dist(posAim);
    AddMissAndClip(posAim, d);
    if (SnapToBlockingTile(posAim))
        d = posStart.Dist(posAim);
    m_posAim = posAim;
    m_fTargetHeight = pTarget->CalcAltitude();
    PlaceLanding(posAim, bAirborne);
    return CalcFlightTicks(d, fSpeed);
}

void CStingerShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    const float f = FlightFraction(this);
    pos.x = m_posStart.x + f * (m_posAim.x - m_posStart.x);
    pos.y = m_posStart.y + f * (m_posAim.y - m_posStart.y);
    pos.z = m_posStart.z + f * (m_fTargetHeight - m_posStart.z);
    const CLauncher* pLauncher = GetLauncher();
    const float dir = pLauncher ? pLauncher->GetTurretDirection() : 0.0f;
    vDirection = Base::CVector3D(std::cos(dir), std::sin(dir), 0.0f);
}

} // namespace Game

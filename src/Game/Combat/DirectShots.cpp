#include "Game/Combat/DirectShots.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Launcher.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Propeller.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "base/KnownCast.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector3D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace Game
{

namespace
{

constexpr float c_fStartHeightRaise = 0.25f;
constexpr float c_fAirborneHeightRaise = 3.0f;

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
    const int tickArrival = pUnit->GetPropellerState();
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
    return pShooter && pShooter->GetUnitType() == U_SUPER_TANK ? g_balance.fSuperTankShotSpeed
                                                               : g_balance.fTankShotSpeed;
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
    return pDesign->GetDamage(pLauncher->GetEffectiveLevel(), false, true) *
           pLauncher->GetAverageMultiplier(pAttackee);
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
    TraceIfAskedInGameLoop();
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
    TraceIfAskedInGameLoop();
    const float f = FlightFraction(this);
    pos.x = m_posStart.x + f * (m_posAim.x - m_posStart.x);
    pos.y = m_posStart.y + f * (m_posAim.y - m_posStart.y);
    pos.z = m_posStart.z + f * (m_fTargetHeight - m_posStart.z);
    const CLauncher* pLauncher = GetLauncher();
    const float dir = pLauncher ? pLauncher->GetTurretDirection() : 0.0f;
    vDirection = Base::CVector3D(std::cos(dir), std::sin(dir), 0.0f);
}

} // namespace Game

namespace Game
{

PFN_FREEZE_UNIT g_pfnFreezeUnit = nullptr;

namespace
{

constexpr int c_nMindBlasterAfterburn = 3;
constexpr int c_ticksNetExtra = 25;

// The target and shooter of a shot beginning, both standing on the map.
bool BeginTargeted(CLauncher* pLauncher, CAttacker*& pShooter, CAttackee*& pTarget)
{
    BASE_ASSERT_TEXT(pLauncher, "pWeapon");
    pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    return pShooter && pTarget && pShooter->IsOnMap() && pTarget->IsOnMap();
}

} // namespace

int CalcNetFreezeTicks(int nLevel, float fVulnerabilityRadius)
{
    const float r = fVulnerabilityRadius > 0.01f ? fVulnerabilityRadius : 0.01f;
    const float fWhole = std::floor(g_balance.fCaptureBasisTime / r);
    const float fTicks = float(nLevel + 1) * (std::isfinite(fWhole) ? fWhole : 0.0f);
    if (!(fTicks < 1.0e8f))
        return 100000000;
    return std::max(int(fTicks), 1);
}

int CalcFireRainBurn(int nLevel, float fLauncherDamage)
{
    return int(std::floor(fLauncherDamage / 3.0f + float(nLevel) + 0.5f));
}

// ---- shots with a target of their own ----

CAttackee* CTargetedShot::GetLiveTarget() const
{
    CAttackee* pTarget = m_rTarget.Get();
    return pTarget && !pTarget->IsDestroyed() && pTarget->IsOnMap() ? pTarget : nullptr;
}

bool CTargetedShot::BeginAimedAtTarget(SPos& posStart, float& fDist)
{
    CAttacker* pShooter = nullptr;
    CAttackee* pTarget = nullptr;
    if (!BeginTargeted(GetLauncher(), pShooter, pTarget))
        return false;
    m_rTarget = pTarget;
    posStart = pShooter->GetPos();
    SPos posAim = pTarget->GetPos();
    fDist = posStart.Dist(posAim);
    AddMissAndClip(posAim, fDist);
    PlaceLanding(posAim, false);
    m_posLastTarget = GetPos3D();
    return true;
}

SPos3D CTargetedShot::GetTargetPos3D() const
{
    if (const CAttackee* pTarget = GetLiveTarget())
        m_posLastTarget = pTarget->GetPos3D();
    return m_posLastTarget;
}

// ---- seeker ----

CShot* CExtenderShot::Create(CLauncher* pLauncher)
{
    CExtenderShot* p = new (std::nothrow) CExtenderShot();
    if (p)
        p->Init(MO_EXTENDER_SHOT, true, pLauncher);
    return p;
}

int CExtenderShot::OnBegin()
{
    CAttacker* pShooter = nullptr;
    CAttackee* pTarget = nullptr;
    if (!BeginTargeted(GetLauncher(), pShooter, pTarget))
        return c_nStepAborted;
    if (!CheckLineOfFire())
        return c_nStepAborted; // the shooter moves to a clear tile instead
    m_rTarget = pTarget;
    NotifyFireFighters(pTarget, false, false);
    m_posStart = pShooter->GetPos3D();
    PlayShotEffect(W_EXTENDER, m_posStart);
    const SPos posStart = pShooter->GetPos();
    SPos posAim = pTarget->GetPos();
    const float d = posStart.Dist(posAim);
    AddMissAndClip(posAim, d);
    SnapToBlockingTile(posAim);
    PlaceLanding(posAim, false);
    m_posLastTarget = GetPos3D();
    return CalcFlightTicks(d, c_fSpeed);
}

bool CExtenderShot::OnDone(bool bAborted)
{
    if (bAborted)
        return true;
    SDamagePoint pt(GetPos().x, GetPos().y, IsAirborne());
    if (const CAttackee* pTarget = GetLiveTarget())
        pt = SDamagePoint(pTarget->GetPos().x, pTarget->GetPos().y, pTarget->IsAirborne());
    TraceLanding(SPos(pt.x, pt.y));
    IssueDamage(this, pt);
    return true;
}

// ---- amplicon ----

CShot* CAmpliconShot::Create(CLauncher* pLauncher)
{
    CAmpliconShot* p = new (std::nothrow) CAmpliconShot();
    if (p)
        p->Init(MO_AMPLICON_SHOT, true, pLauncher);
    return p;
}

int CAmpliconShot::OnBegin()
{
    CLauncher* pLauncher = GetLauncher();
    CAttacker* pShooter = nullptr;
    CAttackee* pTarget = nullptr;
    if (!BeginTargeted(pLauncher, pShooter, pTarget))
        return c_nStepAborted;
    CheckLineOfFire();
    m_rTarget = pTarget;
    SPos posAim = pTarget->GetPos();
    const bool bTracking = pLauncher->HasTargetTracking();
    if (const CUnit* pUnit = bTracking ? pTarget->CastToUnit() : nullptr)
    {
        const STileIndex tiDest =
            pUnit->GetPropeller() ? pUnit->GetPropeller()->GetDestination() : STileIndex();
        if (tiDest.IsOnMap())
            posAim = tiDest.ToPos();
    }
    m_posStart = pShooter->GetPos();
    const float d = m_posStart.Dist(posAim);
    AddMissAndClip(posAim, d, 2.0f);
    if (bTracking)
        m_fBlend = g_rng.Random(1.0f);
    SnapToBlockingTile(posAim);
    PlaceLanding(posAim, false);
    m_posLastTarget = GetPos3D();
    return CalcFlightTicks(d, g_balance.fAmpliconShotSpeed);
}

bool CAmpliconShot::OnDone(bool bAborted)
{
    if (bAborted)
        return true;
    SDamagePoint pt(GetPos().x, GetPos().y, IsAirborne());
    if (const CAttackee* pTarget = GetLiveTarget())
    {
        const SPos t = pTarget->GetPos();
        pt = SDamagePoint(m_fBlend * t.x + (1.0f - m_fBlend) * m_landing.x,
                          m_fBlend * t.y + (1.0f - m_fBlend) * m_landing.y, pTarget->IsAirborne());
    }
    TraceLanding(SPos(pt.x, pt.y));
    IssueDamage(this, pt);
    // Every lump that lands stays there as a unit of grunk.
    const SPos posLanded(pt.x, pt.y);
    if (posLanded.IsOnMap())
        DropGrunk(posLanded.TileIndex(), 1);
    return true;
}

// ---- fire truck's net ----

CShot* CNetThrow::Create(CLauncher* pLauncher, int nLevel)
{
    CNetThrow* p = new (std::nothrow) CNetThrow(nLevel);
    if (p)
        p->Init(MO_BOUNTY_HUNTER_SHOT, true, pLauncher);
    return p;
}

int CNetThrow::OnBegin()
{
    float d = 0.0f;
    if (!BeginAimedAtTarget(m_posStart, d))
        return c_nStepAborted;
    const int ticks = CalcFlightTicks(d, g_balance.fFireTruckShotSpeed);
    return ticks < INT_MAX - c_ticksNetExtra ? ticks + c_ticksNetExtra : ticks;
}

bool CNetThrow::OnDone(bool bAborted)
{
    if (!bAborted)
        TraceLanding();
    return CShot::OnDone(bAborted);
}

void CNetThrow::DealDamage(SDamageRecord& rec)
{
    CAttackee* pVictim = Base::KnownCast<CAttackee>(rec.pTarget);
    CUnit* pUnit = pVictim ? pVictim->CastToUnit() : nullptr;
    if (pUnit && g_pfnFreezeUnit)
        g_pfnFreezeUnit(pUnit, CalcNetFreezeTicks(m_nLevel, pUnit->GetVulnerabilityRadius()), true, true);
}

bool CNetThrow::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    if (g_psinkGFX)
        g_psinkGFX->OnNetThrowImpact(m_landing, fArea);
    if (CLauncher* pLauncher = GetLauncher())
        pLauncher->RequestOwnerScan(false);
    return b;
}

// ---- fire-rain cloud ----

CShot* CFireRainCloud::Create(CLauncher* pLauncher, int nBaseBurn)
{
    CFireRainCloud* p = new (std::nothrow) CFireRainCloud(nBaseBurn);
    if (p)
        p->Init(MO_FIRE_RAIN_SHOT, false, pLauncher);
    return p;
}

int CFireRainCloud::OnBegin()
{
    float d = 0.0f;
    return BeginAimedAtTarget(m_posStart, d) ? c_ticksStep : c_nStepAborted;
}

int CFireRainCloud::OnExecute()
{
    if (m_cHitsLeft <= 0)
        return c_nStepDone;
    TraceLanding();
    IssueDamage(this, m_landing);
    --m_cHitsLeft;
    return m_cHitsLeft > 0 ? c_ticksStep : c_nStepDone;
}

void CFireRainCloud::DealDamage(SDamageRecord& rec)
{
    CAttackee* pVictim = Base::KnownCast<CAttackee>(rec.pTarget);
    if (!pVictim)
        return;
    NotifyFireFighters(pVictim, true, true);
    pVictim->TakeDamage(rec);
    const CLauncher* pLauncher = GetLauncher();
    const int nBurn = CalcFireRainBurn(m_nBaseBurn, pLauncher ? pLauncher->GetCurrentDamage() : 0.0f);
    pVictim->AddBurn(float(nBurn), GetOwner());
}

// ---- mind blaster beam ----

CShot* CMindBlasterShot::Create(CLauncher* pLauncher, bool /*bMadness*/)
{
    CMindBlasterShot* p = new (std::nothrow) CMindBlasterShot();
    if (p)
        p->Init(MO_MIND_BLASTER_SHOT, false, pLauncher);
    return p;
}

int CMindBlasterShot::OnBegin()
{
    CLauncher* pLauncher = GetLauncher();
    CAttacker* pShooter = nullptr;
    CAttackee* pTarget = nullptr;
    if (!BeginTargeted(pLauncher, pShooter, pTarget))
        return c_nStepAborted;
    m_rTarget = pTarget;
    PlaceLanding(pTarget->GetPos(), pTarget->IsAirborne());
    m_posLastTarget = pTarget->GetPos3D();
    return std::max(pLauncher->GetReloadTicks() - 1, 0);
}

bool CMindBlasterShot::OnDone(bool bAborted)
{
    if (bAborted)
        return true;
    CLauncher* pLauncher = GetLauncher();
    CAttacker* pOwner = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    if (!pOwner || pOwner->IsDestroyed())
        return true;
    const CAttackee* pTarget = GetLiveTarget();
    if (pTarget && (pOwner->CanFireOnTheMove() || !pOwner->IsMovingFlag()))
    {
        TraceLanding();
        IssueDamage(this, SDamagePoint(pTarget->GetPos().x, pTarget->GetPos().y, pTarget->IsAirborne()));
    }
    pOwner->RequestScan(false);
    return true;
}

void CMindBlasterShot::DealDamage(SDamageRecord& rec)
{
    CAttackee* pVictim = Base::KnownCast<CAttackee>(rec.pTarget);
    if (!pVictim)
        return;
    NotifyFireFighters(pVictim, true, true);
    // The flame multiplier again, on top of what IssueDamage weighed.
    const float fDamage = rec.fDamage * pVictim->GetDamageMultiplier(nullptr, 2, 1.0f);
    const SAfterburn& burn = g_balance.m_aAfterburn[c_nMindBlasterAfterburn];
    const float a = pVictim->CastToStructure() ? burn.fStructures : burn.fUnits;
    rec.fDamage = (1.0f - a) * fDamage;
    pVictim->TakeDamage(rec);
    // A burn damage of 0 in the balance would make the burn infinite: no afterburn then.
    if (pVictim->IsOnMap() && g_balance.fFireBurnDamage > 0.0f)
        pVictim->AddBurn(a * fDamage / g_balance.fFireBurnDamage, GetOwner());
}

bool CMindBlasterShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    const CAttackee* pTarget = m_rTarget.Get();
    const CLauncher* pLauncher = GetLauncher();
    if (pTarget && g_psinkGFX)
        g_psinkGFX->OnMindBlasterShotImpact(pLauncher ? pLauncher->GetOwnerAttacker() : nullptr, pTarget,
                                            GetDamageFactor(), fArea);
    return b;
}

SPos CMindBlasterShot::CalcPos() const
{
    const CLauncher* pLauncher = GetLauncher();
    const CAttacker* pOwner = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    // An owner that left the map (a structure being destroyed moves off its tile) has no position.
    return pOwner && pOwner->IsOnMap() ? pOwner->GetPos() : SPos(-1000.0f, -1000.0f);
}

} // namespace Game

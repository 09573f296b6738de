#include "Game/Combat/LauncherKinds.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/CurvedShots.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/PipeTorpedoShot.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Propeller.h"
#include "Game/Units/Unit.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Game
{

PFN_CONSUME_SUPER_SHOT g_pfnConsumeSuperShot = nullptr;

namespace
{

template <class TKind> CWeapon* CreateKind(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    TKind* p = new (std::nothrow) TKind();
    if (!p)
        return nullptr;
    p->InitLauncher(pDesign, pOwner);
    return p;
}

// A standing unit turns to face the target.
void TurnToFace(CUnit* pUnit, const CAttackee* pTarget)
{
    CMoveEngine* pEngine = pUnit->GetPropeller() ? pUnit->GetPropeller()->AsMoveEngine() : nullptr;
    if (!pEngine)
        return;
    const SPos a = pUnit->GetPos(), b = pTarget->GetPos();
    pEngine->SetFacing(std::atan2(b.y - a.y, b.x - a.x));
}

} // namespace

// ---- cannon ----

CWeapon* CreateCannonLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CCannonLauncher>(pOwner, pDesign);
}

CShot* CCannonLauncher::CreateShot()
{
    CUnit* pUnit = GetOwnerAttacker()->CastToUnit();
    BASE_ASSERT_TEXT(pUnit, "pUnit");
    const bool bSuperShot = pUnit && g_pfnConsumeSuperShot && g_pfnConsumeSuperShot(pUnit);
    return CCannonShot::Create(this, bSuperShot);
}

// ---- stinger ----

CWeapon* CreateStingerLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CStingerLauncher>(pOwner, pDesign);
}

CShot* CStingerLauncher::CreateShot()
{
    return CStingerShot::Create(this);
}

bool CStingerLauncher::KeepFiring()
{
    CAttacker* pOwner = GetOwnerAttacker();
    CAttackee* pTarget = GetTargetAttackee();
    CUnit* pUnit = pOwner->CastToUnit();
    if (pTarget && pUnit && !pOwner->IsMovingFlag() && pOwner->IsOnMap() && pTarget->IsOnMap())
        TurnToFace(pUnit, pTarget);
    return true;
}

} // namespace Game

namespace Game
{

// ---- artillery ----

CWeapon* CreateArtilleryLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CArtilleryLauncher>(pOwner, pDesign);
}

CShot* CArtilleryLauncher::CreateShot()
{
    return CArtilleryShot::Create(this);
}

float CArtilleryLauncher::GetDamageFactor() const
{
    const float b = GetDesign()->GetDamage(0.0f, false, false);
    return b == 0.0f ? 1.0f : std::max(1.0f, GetCurrentDamage() / b);
}

// ---- cruise missile ----

CWeapon* CreateCruiseMissileLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CCruiseMissileLauncher>(pOwner, pDesign);
}

CShot* CCruiseMissileLauncher::CreateShot()
{
    return CCruiseMissileShot::Create(this);
}

// ---- the towers' launchers ----

bool CTowerLauncher::PayForShot(int nCost, const char16_t* pszRefusal, MO_TYPE typeName)
{
    CAttacker* pOwner = GetOwnerAttacker();
    CBuilding* pTower = pOwner ? pOwner->CastToBuilding() : nullptr;
    CAssetNetwork* pNetwork = pTower ? pTower->GetAssetNetwork() : nullptr;
    // A tower outside any network has no grunk to pay with.
    if (pNetwork && pNetwork->SpendGrunk(nCost))
        return true;
    if (pOwner && g_psinkGFX && pOwner->GetGamePlayer() == static_cast<const IGamePlayer*>(g_pInteractivePlayer))
    {
        g_psinkGFX->ShowPlayerMessage(Base::CString(100, pszRefusal, IGameMapObjBase::GetMapObjName(typeName, true).c_str()),
                                      -1, false);
        g_psinkGFX->PlayErrorSound();
    }
    return false;
}

void CTowerLauncher::ExposeOwnerTile() const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    if (!pOwner || !pOwner->IsOnMap())
        return;
    // Every team learns of the tile and what stands there; its attackers look again.
    ExploreTileForAllTeams(pOwner->GetTileIndex());
    CAttacker::RescanAttackersOnTile(pOwner->GetTile());
}

void CTowerLauncher::NotifySuperWeaponFired() const
{
    if (g_psinkGFX)
        g_psinkGFX->OnSuperWeaponFired(GetOwnerAttacker());
}

// ---- super gun ----

CWeapon* CreateSuperGunLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CSuperGunLauncher>(pOwner, pDesign);
}

CShot* CSuperGunLauncher::CreateShot()
{
    CShot* pShot = nullptr;
    if (PayForShot(g_balance.nSuperGunShotGrunkCost, u"%s cannot fire--not enough grunk.", MO_SUPER_GUN))
    {
        ExposeOwnerTile();
        pShot = CSuperGunShot::Create(this);
        if (pShot)
            NotifySuperWeaponFired();
    }
    // Remembered whether or not a shell left: at most 51 places.
    if (const CAttackee* pTarget = GetTargetAttackee())
    {
        if (m_aRecentTargets.Count() > c_cMaxRecentTargets)
            m_aRecentTargets.RemoveAt(0);
        m_aRecentTargets.Add(pTarget->GetPos());
    }
    return pShot;
}

int CSuperGunLauncher::CalcReloadTicks()
{
    return m_ticksRateOfFire != 0 ? m_ticksRateOfFire : CalcRandomReloadTicks();
}

void CSuperGunLauncher::SetRateOfFire(int ticks)
{
    m_ticksRateOfFire = std::max(ticks, 0);
    m_ticksReload = CalcReloadTicks();
}

float CSuperGunLauncher::GetScatterFactor() const
{
    const CAttackee* pTarget = GetTargetAttackee();
    if (!pTarget)
        return 1.0f;
    const SPos posTarget = pTarget->GetPos();
    float fCloseness = 0.0f;
    for (int i = 0; i < m_aRecentTargets.Count(); ++i)
        fCloseness += std::clamp(1.0f - m_aRecentTargets[i].Dist(posTarget) / 30.0f, 0.0f, 1.0f);
    const float x = std::min(fCloseness, 20.0f);
    static const Util::CCubicBezier2D s_curve(Base::CVector2D(0.0f, 1.0f), Base::CVector2D(8.0f, 0.0f),
                                              Base::CVector2D(10.0f, 0.0f), Base::CVector2D(20.0f, 0.0f));
    return s_curve.GetY(s_curve.FindTGivenX(x, 0.01f));
}

} // namespace Game

namespace Game
{

// ---- pipe torpedo ----

CWeapon* CreatePipeTorpedoLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CPipeTorpedoLauncher>(pOwner, pDesign);
}

CShot* CPipeTorpedoLauncher::CreateShot()
{
    const CAttackee* pTarget = GetTargetAttackee();
    // Torpedoes run in pipes: never at units.
    if (!pTarget || pTarget->GetType() == MO_UNIT)
        return nullptr;
    // The route comes first: a target no pipe reaches costs nothing and shows no tower.
    CPipeTorpedoShot* pTorpedo = CPipeTorpedoShot::Plan(this);
    if (!pTorpedo)
        return nullptr;
    if (!PayForShot(g_balance.nPipeTorpedoShotGrunkCost, u"%s cannot fire - Not enough grunk.", MO_PIPE_TORPEDO))
    {
        pTorpedo->Discard();
        return nullptr;
    }
    ExposeOwnerTile();
    pTorpedo->Launch(this);
    NotifySuperWeaponFired();
    return pTorpedo;
}

int CPipeTorpedoLauncher::OnShotFired(CShot* pShot)
{
    if (!pShot)
        return c_nStepAborted;
    m_ticksReload = CalcReloadTicks();
    // One torpedo per attack order.
    GetOwnerAttacker()->ClearTarget(false);
    return c_nStepDone;
}

} // namespace Game

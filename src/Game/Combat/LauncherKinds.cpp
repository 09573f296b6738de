#include "Game/Combat/LauncherKinds.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Propeller.h"
#include "Game/Units/Unit.h"
#include "outside/Base/Assert.h"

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

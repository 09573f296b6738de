/*
 * Runs a one-shot charge on top of the ordinary unit orders. SubmitOrder turns the super-shot
 * order into an Attack and then sets m_bArmed; the cannon's IsSuperShot reaches ConsumeSuperShot,
 * which clears the flag and stamps m_tickLastSuperShot. IsOrderValid and GetOrderCooldown both
 * measure from that stamp, so the cooldown runs from the shot and not from the order.
 * OnOrderStarting drops an unfired charge without touching the stamp, so giving up a charge costs
 * no cooldown.
 */
#include "Game/Units/SuperTank.h"

#include "Game/GameSinks.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Orders.h"
#include "Game/Units/Vehicles.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Assert.h"

namespace Game
{

IGameMapObj* CSuperTankImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    CSuperTankImpl* pTank = CreateUnitOfKind<CSuperTankImpl>(pDesign, pCreateParams);
    const SCreateParams& params = *static_cast<const SCreateParams*>(pCreateParams);
    // Units placed at game start and units of mission scripts are not announced.
    if (!params.bScripted && ITimeLine::Now() > 0 && g_psinkGFX)
        g_psinkGFX->OnSuperTankCreated(pTank, pTank->MakeDesignText(u"%s was created."));
    return pTank;
}

int CSuperTankImpl::GetSuperShotCooldown() const
{
    return GetWeaponDesign() ? GetWeaponDesign()->m_nSuperShotRateOfFireContinue : 0;
}

bool CSuperTankImpl::ConsumeSuperShot()
{
    // The type comes from the current design, so an armed unit whose design is no longer a Super
    // Tank fires an ordinary shot.
    if (GetUnitType() != U_SUPER_TANK || !m_bArmed)
        return false;
    m_tickLastSuperShot = ITimeLine::Now();
    m_bArmed = false;
    return true;
}

bool IsSuperShot(CMapObj* pUnit)
{
    BASE_ASSERT_TEXT(pUnit, "pUnit");
    CSuperTankImpl* pTank = dynamic_cast<CSuperTankImpl*>(pUnit);
    // Asking has a side effect: a second call for the same shot answers false.
    return pTank && pTank->ConsumeSuperShot();
}

// ---- orders ----

void CSuperTankImpl::AddSupportedOrders(Base::TStack<COrderType>& aTypes) const
{
    CUnit::AddSupportedOrders(aTypes);
    int iIndex = 0;
    for (int i = aTypes.Count() - 1; i >= 0; --i)
        if (int(aTypes[i]) == OT_ATTACK)
        {
            iIndex = i + 1;
            break;
        }
    // Placed right after the last Attack entry, or at the front when the list has none.
    aTypes.InsertAt(COrderType(c_nSuperShotOrder), iIndex);
}

void CSuperTankImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    CMapObj* pTarget = params.pTarget ? const_cast<IGameMapObjBase*>(params.pTarget)->CastToMapObj() : nullptr;
    CAttackee* pAttackee = pTarget ? pTarget->CastToAttackee() : nullptr;
    // Without a target that can be attacked, even order 57 takes the ordinary path and nothing is
    // armed.
    if (int(type) != c_nSuperShotOrder || !pAttackee)
    {
        CUnit::SubmitOrder(type, params, bQueue);
        return;
    }
    // The queue is cleared first: the Attack order's start would otherwise disarm the shot
    // behind older orders.
    QueueOrder(new CAttackOrder(this, pTarget->GetId(), false), true);
    SetPrimaryTarget(pAttackee);
    m_bArmed = true;
}

void CSuperTankImpl::OnOrderStarting(IOrder* pOrder)
{
    // Any order that begins, the super shot's own Attack included, ends a charge not yet fired;
    // the Attack that carries the charge begins before it is armed.
    m_bArmed = false;
    CUnit::OnOrderStarting(pOrder);
}

bool CSuperTankImpl::IsOrderValid(SOrderParams& params) const
{
    // The bound is inclusive, as in GetOrderCooldown: with a cooldown of 100 and a shot at tick
    // 500, the order is refused up to tick 600 and accepted from 601.
    if (int(params.type) == c_nSuperShotOrder && ITimeLine::Now() - m_tickLastSuperShot <= GetSuperShotCooldown())
        return false;
    return CUnit::IsOrderValid(params);
}

bool CSuperTankImpl::GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksTotal) const
{
    if (int(type) != c_nSuperShotOrder)
        return CUnit::GetOrderCooldown(type, ticksLeft, ticksTotal);
    ticksTotal = GetSuperShotCooldown();
    const int elapsed = ITimeLine::Now() - m_tickLastSuperShot;
    if (elapsed > ticksTotal)
    {
        ticksLeft = 0;
        return false;
    }
    // With the same numbers, tick 530 leaves 70; tick 600 leaves 0 but still counts as cooling
    // down.
    ticksLeft = ticksTotal - elapsed;
    return true;
}

// ---- attackee ----

float CSuperTankImpl::GetDamageMultiplierFrom(const CMapObj* pSource, IGamePlayer* pPlayer, int nClass,
                                              float fAmount) const
{
    const float m = CUnit::GetDamageMultiplierFrom(pSource, pPlayer, nClass, fAmount);
    return HalfArmourAgainstAir(*this, m, pSource, nClass, fAmount);
}

void CSuperTankImpl::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    if (g_psinkGFX)
        g_psinkGFX->OnSuperTankKilled(this, MakeDesignText(u"%s was killed."));
    CUnit::OnKilled(pKiller, pAttacker);
}

} // namespace Game

/*
 * Builds towers, which are building and attacker in one, and runs their orders, texts and end. The
 * type selects a design, the design supplies the weapon, and the tower starts disabled until a
 * power event enables it. Orders and targets pass through range and type checks here before the
 * base classes act on them. When a tower is destroyed, its weapon's shell may go off first, and
 * only then are scan, building and orders taken down.
 */
#include "Game/Structures/Tower.h"

#include "Game/Combat/LauncherKinds.h"
#include "Game/Combat/Shot.h"
#include "Game/Combat/Weapon.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/WeaponDesign.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr float c_fQuarterTurn = 1.5707963f;
constexpr int c_nPipeCast = 47;

// The concrete class behind CTower::Create. Its private destructor rules out a tower on the stack
// and a direct delete through this type.
class CTowerImpl final : public CTower
{
public:
    CTowerImpl() = default;

private:
    ~CTowerImpl() override = default;
};

// A tile is one unit wide, so tile (3, 7) has its centre at (3.5, 7.5).
SPos TileCentre(STileIndex ti)
{
    const STilePos tpos(ti);
    return SPos(float(tpos.x) + 0.5f, float(tpos.y) + 0.5f);
}

// Keep this in step with IsTowerType and with the tower cases of RouteOf in the catalogue, which
// list the same six types. A listed type can still give null when its global design is not set,
// and CreateOfType treats that like an unknown type.
CDesign* DesignOfType(MO_TYPE type)
{
    switch (type)
    {
    case MO_SUPER_GUN: return g_pdesignSuperGunTower;
    case MO_PIPE_TORPEDO: return g_pdesignPipeTorpedoTower;
    case MO_LASER_TOWER: return g_pdesignLaserTower;
    case MO_FLAME_TOWER: return g_pdesignArmedHut_Flame;
    case MO_FLAK_TOWER: return g_pdesignArmedHut_Gatling;
    case MO_CLOAKING_LAMP: return g_pdesignCloakLamp;
    default: return nullptr;
    }
}

// The shortfall of the asset network's grunk against one shot, or 0.
int GrunkShortfall(const CBuilding& building, int nShotCost)
{
    // A building without a network counts as having 0 grunk, so the whole cost is missing. With a
    // cost of 50, a stock of 30 gives 20, and a stock of 80 gives -30, which is raised to 0.
    const CAssetNetwork* pNet = building.GetAssetNetwork();
    const int g = pNet ? pNet->GetResourceAmount(RES_GRUNK) : 0;
    return nShotCost - g > 0 ? nShotCost - g : 0;
}

} // namespace

// ---- creation ----

bool CTower::IsTowerType(MO_TYPE type)
{
    switch (type)
    {
    case MO_SUPER_GUN:
    case MO_PIPE_TORPEDO:
    case MO_LASER_TOWER:
    case MO_FLAME_TOWER:
    case MO_FLAK_TOWER:
    case MO_CLOAKING_LAMP:
        return true;
    default:
        return false;
    }
}

// Expects a design that has a weapon; InitTower asserts it. CreateOfType is the way in that turns
// a missing design into null. The tower is complete only after all the steps below have run.
CTower* CTower::Create(const SCreateParams& params, CDesign* pDesign)
{
    CTower* pTower = new CTowerImpl();
    pTower->InitTower(params, pDesign);
    pTower->InitBuilding(params);
    pTower->CreateGenericOrder();
    return pTower;
}

CTower* CTower::CreateLaserTower(const SCreateParams& params)
{
    // Works on a copy, so the type can be forced whatever the caller put in, and the caller's
    // params stay as they were.
    SCreateParams laser = params;
    laser.type = MO_LASER_TOWER;
    return CreateOfType(laser);
}

CTower* CTower::CreateCloakLamp(const SCreateParams& params)
{
    SCreateParams lamp = params;
    lamp.type = MO_CLOAKING_LAMP;
    return CreateOfType(lamp);
}

CTower* CTower::CreateOfType(const SCreateParams& params)
{
    CDesign* pDesign = DesignOfType(params.type);
    if (!pDesign)
    {
        // The balance data gives no design of the kind: no tower rather than an unarmed one.
        BASE_TRACE(4, 1, u"Failed to create building: %d has no tower design\n", int(params.type));
        return nullptr;
    }
    return Create(params, pDesign);
}

void CTower::InitTower(const SCreateParams& params, CDesign* pDesign)
{
    SetOwnerPlayer(params.pPlayer);
    if (params.ti.IsOnMap())
    {
        CGameTile* pTile = params.ti.GetGameTile();
        // A tower on the map needs a pipe under it: one already on the tile is used, otherwise one
        // is made. The static_cast holds only as long as this cast number finds nothing but CPipe
        // objects.
        CPipe* pPipe = static_cast<CPipe*>(pTile->FindObjectWithCast(c_nPipeCast, false));
        if (!pPipe)
            pPipe = CPipe::CreateAtForPlayer(params.ti);
        BASE_ASSERT_TEXT(pPipe, "pPipe");
    }
    m_rDesign = pDesign;
    BASE_ASSERT_TEXT(pDesign && pDesign->HasWeapon(), "HasWeapon()");
    if (pDesign)
        SetWeaponDesign(&pDesign->GetWeapon());
    // A new tower's weapon faces away from its owner's start, a quarter turn off.
    const IGamePlayer* pOwner = params.pPlayer;
    // This facing is only a default. A tower read from a record, without an owner or off the map
    // skips it and keeps the direction its weapon already has.
    if (GetWeapon() && !params.pLoadParams && pOwner && params.ti.IsOnMap())
    {
        // The player's start may not be a valid tile, so it is wrapped unchecked and tested before
        // its position is used.
        const STileIndex tiStart = STileIndex::Unchecked(pOwner->GetStartTile());
        if (tiStart.IsOnMap())
        {
            const SPos from = TileCentre(params.ti);
            const SPos to = TileCentre(tiStart);
            // Kept in [0, 2pi), the range the turret's turning works in.
            Base::SDir2D dir = Base::SDir2D(Base::TVector2D<float>(to.x - from.x, to.y - from.y)) + c_fQuarterTurn;
            GetWeapon()->SetDirection(float(dir.Ensure2PiLimit()));
        }
    }
    // Power turns it on.
    Disable();
}

// ---- orders ----

void CTower::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    // The super gun is not offered the plain attack order, and attacking the ground depends on the
    // weapon's design. Stopping is offered to all towers; IsOrderValid decides whether there is
    // anything to stop.
    if (!IsSuperGun())
        aTypes.Add(COrderType(c_nOrderAttack));
    const CWeapon* pWeapon = GetWeapon();
    if (pWeapon && pWeapon->GetDesign()->CanAttackGround())
        aTypes.Add(COrderType(c_nOrderAttackGround));
    aTypes.Add(COrderType(c_nOrderStopAttacking));
}

// Reduces a finished order to its type and tile, so that both overloads follow one set of rules. A
// reason for refusal ends up in the local params and is dropped.
bool CTower::IsOrderValid(const IOrder* pOrder) const
{
    if (!pOrder)
        return false;
    SOrderParams params(pOrder->GetOrderType(), 0, STileIndex(), nullptr);
    if (const auto* pWithPos = dynamic_cast<const CGenericOrderWithPos*>(pOrder))
        params.ti = pWithPos->GetTile();
    return IsOrderValid(params);
}

// The params are not const because a target out of range is reported through strText. A stop order
// without a target is refused too, but leaves no text.
bool CTower::IsOrderValid(SOrderParams& params) const
{
    const int nType = int(params.type);
    if (nType == c_nOrderStopAttacking)
        return HasTarget();
    const CWeapon* pWeapon = GetWeapon();
    const bool bCanAttackGround = pWeapon && pWeapon->GetDesign()->CanAttackGround();
    if (bCanAttackGround || nType != c_nOrderAttackGround)
        return true;
    if (!params.ti.IsOnMap())
        return true;
    if (pWeapon && IsOnMap() && InRange(GetPos().Dist(TileCentre(params.ti))))
        return true;
    params.strText = u"target out-of-range";
    return false;
}

void CTower::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    const int nType = int(type);
    // Stopping takes effect at once and is not queued, even when bQueue is set; neither of these
    // two types reaches COrderable.
    if (nType == c_nOrderStopAttacking || nType == c_nOrderStopAction)
    {
        ClearTarget(false);
        return;
    }
    COrderable::SubmitOrder(type, params, bQueue);
}

// When this returns false the two tick counts carry no meaning. Attacking the ground is answered
// for any tower, plain attack only for the pipe torpedo. No weapon, or one that is not a
// CLauncher, makes the cast null and so gives false.
bool CTower::GetOrderCooldown(COrderType type, int& ticksLeft, int& ticksInterval) const
{
    const int nType = int(type);
    if (nType != c_nOrderAttackGround && !(nType == c_nOrderAttack && IsPipeTorpedo()))
        return false;
    const CLauncher* pLauncher = dynamic_cast<const CLauncher*>(GetWeapon());
    return pLauncher && pLauncher->GetReloadStatus(ticksLeft, ticksInterval);
}

// ---- attacker ----

void CTower::SetPrimaryTargetFromMapObj(IGameMapObj* pObj)
{
    // A null object is ignored and does not clear the present target; ClearTarget is used for
    // that.
    CMapObj* pTarget = pObj ? pObj->CastToMapObj() : nullptr;
    if (!pTarget)
        return;
    // Objects that cannot be selected go to the attacker without the range check below.
    if (!pTarget->IsSelectable())
    {
        CAttacker::SetPrimaryTargetFromMapObj(pObj);
        return;
    }
    BASE_ASSERT_TEXT(GetTile() && pTarget->GetTile(), "m_pTile");
    if (GetWeapon() && GetTile() && pTarget->GetTile() && InRange(GetPos().Dist(pTarget->GetPos())))
    {
        CAttacker::SetPrimaryTargetFromMapObj(pObj);
        return;
    }
    // The player who gave the order hears why nothing happens.
    if (g_psinkGFX && g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer)
        g_psinkGFX->ShowPlayerMessage(Base::CString(200, u"%s is not in attack range of %s",
                                                    pTarget->GetDisplayName().c_str(), GetDisplayName().c_str()),
                                      -1, false);
}

// Converts seconds to whole hundredths, rounded to the nearest: 2.5 gives 250, and 0.126 gives
// floor(12.6 + 0.5) = 13. A tower with any other launcher, or with no weapon, ignores the call.
void CTower::SetRateOfFire(double dSeconds)
{
    if (auto* pLauncher = dynamic_cast<CSuperGunLauncher*>(GetWeapon()))
        pLauncher->SetRateOfFire(int(std::floor(dSeconds * 100.0 + 0.5)));
}

void CTower::OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld)
{
    // A variable of this name that is not a number changes nothing on the weapon. The base class
    // is told of the change in either case.
    if (varNew.nKind == MV_NUMBER && varNew.strName == Base::CString(u"rate_of_fire"))
        SetRateOfFire(varNew.dValue);
    CMisEntity::OnVariableChanged(varNew, pvarOld);
}

// ---- building ----

void CTower::OnPowerOn()
{
    CBuilding::OnPowerOn();
    Enable();
}

void CTower::OnPowerOff()
{
    CBuilding::OnPowerOff();
    Disable();
}

// ---- texts ----

void CTower::GetMouseOverText(SMouseOverLine& line) const
{
    // The first stage to fill strLabel wins: missing grunk, then a turning turret or a missing
    // target, then power, then the attacker's own text. The last two stages run only while the
    // label is empty, so the line has to arrive without one.
    if (IsSuperGun())
    {
        if (const int n = GrunkShortfall(*this, g_balance.nSuperGunShotGrunkCost))
        {
            line.strLabel = Base::CString(40, u"Needs %d grunk", n);
            line.strText = u"Super Gun cannot fire without a supply of grunk.";
            line.bWarning = true;
            return;
        }
        if (GetWeapon() && GetWeapon()->IsRotating())
        {
            line.strLabel = u"Rotating";
            line.strText = u"The Super Gun's turret is currently rotating towards its target.";
        }
        else if (!HasTarget())
        {
            line.strLabel = u"Idle";
            line.strText = u"Super Gun is awaiting attack orders.";
        }
    }
    else if (IsPipeTorpedo())
    {
        if (const int n = GrunkShortfall(*this, g_balance.nPipeTorpedoShotGrunkCost))
        {
            line.strLabel = Base::CString(40, u"Needs %d grunk", n);
            line.strText = u"Pipe Torpedo cannot fire without a supply of grunk.";
            line.bWarning = true;
            return;
        }
        if (!HasTarget())
        {
            line.strLabel = u"Idle";
            line.strText = u"Pipe Torpedo is awaiting orders.";
        }
    }
    if (line.strLabel.IsEmpty())
        GetPowerStatusLine(line);
    if (line.strLabel.IsEmpty())
    {
        CAttacker::SMouseOverText text;
        if (GetAttackerMouseOverText(text))
        {
            line.strLabel = text.strTitle;
            line.strText = text.strDescription;
            line.bWarning = text.bHighlight != 0;
        }
    }
}

void CTower::GetMouseOverInfo(Base::TStack<CAttacker::SInfoLine>& aLines) const
{
    GetAttackerMouseOverInfo(aLines);
    if (!IsSuperGun() || !HasTarget())
        return;
    const CLauncher* pLauncher = dynamic_cast<const CLauncher*>(GetWeapon());
    // The factor is shown inverted: 0.25 becomes an aim of 75%. Without a launcher it counts as 1,
    // which shows as 0%.
    const float fScatter = pLauncher ? pLauncher->GetScatterFactor() : 1.0f;
    SInfoLine line;
    line.strLabel = u"Aim:";
    line.strValueText = Base::CString(20, u"%0.0f%%", double(100.0f * (1.0f - fScatter)));
    line.fValue = 0.0f;
    line.fLimit = -1.0f;
    line.nMode = -1;
    line.strDescription = u"As the Supergun attacks a particular area, its accuracy improves.";
    aLines.Add(line);
}

// ---- map object ----

void CTower::SetTile(CGameTile* pTile)
{
    CBuilding::SetTile(pTile);
    // Comes after the base class has taken the new tile, so that OnMoved works with the new place.
    OnMoved();
}

// Calls CAttackee::Activate by name, so anything CBuilding might do on activation is not run from
// here. The AI is therefore told in this method, once for the building and once for the attacker,
// before the activation itself.
void CTower::Activate()
{
    if (g_psinkAi)
    {
        g_psinkAi->OnBuildingCreated(this);
        g_psinkAi->OnAttackerCreated(this);
    }
    CAttackee::Activate();
    if (CDesign* pDesign = GetDesign())
        SetTechUsageScore(pDesign->GetTechUsageScore());
}

Base::CString CTower::GetDescription() const
{
    const CDesign* pDesign = GetDesign();
    // GetName(false) returns a temporary whose text lasts only to the end of this statement, so
    // the string has to be built in the same expression.
    return Base::CString(120, u"%s at %s", pDesign ? pDesign->GetName().c_str() : GetName(false).c_str(),
                         DescribeTile(this).c_str());
}

void CTower::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // The flag goes up before the blast and the teardown. Should either lead back to Destroy, the
    // check above ends that call, and the shell goes off once.
    FlagForDeletion();
    OnDestroyTower();
}

void CTower::OnDestroyTower()
{
    // The shell goes off while the launcher that makes it still exists; the teardown drops it.
    // A game being torn down explodes nothing.
    if (GetTile() && !HasLostMostHitPoints() && !CGame::IsGameBeingDestroyed())
    {
        const SPos pos = TileCentre(GetTileIndex());
        // The blast is chosen by design and not by type, so towers with any other design, or with
        // none, go down without one.
        const CDesign* pDesign = GetDesign();
        if (pDesign && pDesign == g_pdesignSuperGunTower)
            CShot::DetonateSuperGunShell(this, pos.x, pos.y);
        else if (pDesign && pDesign == g_pdesignPipeTorpedoTower)
            CShot::DetonatePipeTorpedo(this, pos.x, pos.y);
    }
    ClearScan();
    OnDestroyBuilding();
    CancelCurrentOrder();
    CMapObj::OnDestroy();
}

} // namespace Game

/*
 * Builds weapon launchers and carries out their firing. The creators allocate a launcher and hand
 * it its design and owner; CreateShot later makes the projectile, or returns null when the shot is
 * refused. Around that step the kinds add their own rules: some turn a standing owner, the tower
 * kinds pay from an asset network and reveal their tile, and the hurler uses up a pile. The beam
 * launcher also watches its live shots, drops those that no longer fit, and resumes the owner's
 * attack after the last. Rules supplied from elsewhere come through function pointers, which are
 * null-checked before use.
 */
#include "Game/Combat/LauncherKinds.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/CurvedShots.h"
#include "Game/Combat/DirectShots.h"
#include "Game/Combat/PipeTorpedoShot.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/GameSinks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/FireTruck.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Game
{

PFN_CONSUME_SUPER_SHOT g_pfnConsumeSuperShot = nullptr;

namespace
{

// Construction and setup are separate steps: the object gets its design and owner from
// InitLauncher, so a TKind constructor must not rely on either. A failed allocation gives null
// instead of throwing, and callers must expect that.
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
    // A unit without a propeller, or with one that is not a move engine, has no facing to set and
    // is left as it is.
    CMoveEngine* pEngine = pUnit->GetPropeller() ? pUnit->GetPropeller()->AsMoveEngine() : nullptr;
    if (!pEngine)
        return;
    const SPos a = pUnit->GetPos(), b = pTarget->GetPos();
    // The angle is in radians from the x axis: a target 3 straight up the y axis gives atan2(3,
    // 0), about 1.57.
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
    // The order of the tests matters: the hook is called only when the owner is a unit and a hook
    // is installed. Otherwise the shot is an ordinary one.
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
    // Both ends must be on the map before their positions are compared. Turning is a side effect
    // here; the result stays true, so this method does not end the firing.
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
    // Upgrades can raise the factor but losses cannot take it below 1: with a base of 40, a
    // current damage of 60 gives 1.5 and 30 gives 1. A zero base returns 1 to avoid the division.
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
    // Payment fails the same way for an owner that is not a building, a building without a network
    // and a network short of grunk. The message and sound are kept to the interactive player's own
    // towers, so other players' refusals stay silent.
    CAttacker* pOwner = GetOwnerAttacker();
    CBuilding* pTower = pOwner ? pOwner->CastToBuilding() : nullptr;
    CAssetNetwork* pNetwork = pTower ? pTower->GetAssetNetwork() : nullptr;
    // A tower outside any network has no grunk to pay with.
    if (pNetwork && pNetwork->SpendGrunk(nCost))
        return true;
    if (pOwner && g_psinkGFX &&
        pOwner->GetGamePlayer() == static_cast<const IGamePlayer*>(g_pInteractivePlayer))
    {
        g_psinkGFX->ShowPlayerMessage(
            Base::CString(100, pszRefusal, IGameMapObjBase::GetMapObjName(typeName, true).c_str()), -1,
            false);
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
    // The rescan follows the exploration so that the attackers look at a tile their teams already
    // know.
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
    // Payment is the gate: an unpaid shot neither reveals the tower nor creates a shell. The super
    // weapon notice waits until a shell really exists.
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
        // The size is tested before the new place is added, so 50 entries grow to 51. From then on
        // the oldest place leaves as a new one arrives. Adding after Create means that a scatter
        // factor read during Create counts earlier targets alone.
        if (m_aRecentTargets.Count() > c_cMaxRecentTargets)
            m_aRecentTargets.RemoveAt(0);
        m_aRecentTargets.Add(pTarget->GetPos());
    }
    return pShot;
}

int CSuperGunLauncher::CalcReloadTicks()
{
    // Zero means that no rate was set, and the interval is then drawn from the design's own
    // timing.
    return m_ticksRateOfFire != 0 ? m_ticksRateOfFire : CalcRandomReloadTicks();
}

void CSuperGunLauncher::SetRateOfFire(int ticks)
{
    // Negative input is stored as 0, the "no rate set" value. The reload is recalculated at once,
    // so the new rate does not wait for the next shot.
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
    // A remembered place counts 1 at the target itself, 0.5 at a distance of 15 and nothing from
    // 30 on. Repeated fire at one spot therefore adds up, while distant old targets have no
    // effect.
    for (int i = 0; i < m_aRecentTargets.Count(); ++i)
        fCloseness += std::clamp(1.0f - m_aRecentTargets[i].Dist(posTarget) / 30.0f, 0.0f, 1.0f);
    // The curve's x axis ends at 20, so the sum is capped there. The solver finds the curve
    // parameter for x, and y is the factor: a sum of 0 gives 1, 9.25 falls at the halfway
    // parameter and gives about 0.125, and 20 gives about 0.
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
    // From here on a planned torpedo exists that has not been launched. Each way out must either
    // discard it or launch it.
    if (!pTorpedo)
        return nullptr;
    if (!PayForShot(g_balance.nPipeTorpedoShotGrunkCost, u"%s cannot fire - Not enough grunk.",
                    MO_PIPE_TORPEDO))
    {
        // The plan was made before payment, so a refused payment has to dispose of it here.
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
    // Without a shot, neither the reload nor the owner's target is touched, so the attack order
    // survives a refusal.
    if (!pShot)
        return c_nStepAborted;
    m_ticksReload = CalcReloadTicks();
    // One torpedo per attack order.
    GetOwnerAttacker()->ClearTarget(false);
    return c_nStepDone;
}

} // namespace Game

namespace Game
{

// ---- mind blaster ----

CWeapon* CreateMindBlasterLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CMindBlasterLauncher>(pOwner, pDesign);
}

CShot* CMindBlasterLauncher::CreateShot()
{
    return CMindBlasterShot::Create(this, m_bMadness);
}

bool CMindBlasterLauncher::IsTechRelevant(GAME_TECH tech) const
{
    // Must stay in step with ApplyTech: a technology handled there has to be reported as relevant
    // here.
    return tech == GT_MADNESS || CLauncherImpl::IsTechRelevant(tech);
}

void CMindBlasterLauncher::ApplyTech(const STechChange& change)
{
    // Madness is consumed here and not passed to the base class. A level of 1 or more switches it
    // on and a lower one switches it off again; beams take the value when they are created.
    if (change.tech == GT_MADNESS)
        m_bMadness = change.fNewLevel >= 1.0f;
    else
        CLauncherImpl::ApplyTech(change);
}

bool CMindBlasterLauncher::OnTargetChanged()
{
    // Destroying a beam can lead back into RemoveShot. While this object lives, the resumed attack
    // is held back, and since it is destroyed after the return expression is evaluated, the base
    // class has finished with the new target first.
    const CShotWalk walk(*this);
    const CAttackee* pTarget = GetTargetAttackee();
    Base::TList<CShot> aDropped;
    for (int i = 0; i < m_aShots.Count(); ++i)
    {
        const CAttackee* pShotTarget = m_aShots[i]->GetTargetAttackee();
        // With a target, beams aimed elsewhere go. With none, a beam stays as long as its own
        // target is still on the map.
        const bool bDrop = pTarget ? pShotTarget != pTarget : (!pShotTarget || !pShotTarget->IsOnMap());
        if (bDrop)
            aDropped.Add(m_aShots[i]);
    }
    // Destruction gets its own pass because it changes m_aShots, which the loop above walks by
    // index.
    for (int i = 0; i < aDropped.Count(); ++i)
    {
        m_tickLastFire = 0;
        aDropped[i]->Destroy();
    }
    return CLauncherImpl::OnTargetChanged();
}

void CMindBlasterLauncher::OnOwnerTileChanged(const CGameTile* pNewTile)
{
    const CShotWalk walk(*this);
    CAttacker* pOwner = GetOwnerAttacker();
    const bool bOwnerOnMap = pOwner && pOwner->IsOnMap();
    const SPos posOwner = bOwnerOnMap ? pOwner->GetPos() : SPos();
    // Without a new tile the owner's position stands in. Both distances are then equal, and the
    // range test below drops nothing.
    const SPos posTile = pNewTile ? STilePos(pNewTile->GetTileIndex()).ToPos() : posOwner;
    const float fRange = GetRange();
    Base::TList<CShot> aDropped;
    for (int i = 0; i < m_aShots.Count(); ++i)
    {
        const CAttackee* pTarget = m_aShots[i]->GetTargetAttackee();
        bool bDrop = !pTarget || !pTarget->IsOnMap() || !bOwnerOnMap;
        if (!bDrop)
        {
            const SPos pos = pTarget->GetPos();
            const float dTile = std::hypot(pos.x - posTile.x, pos.y - posTile.y);
            const float dOwner = std::hypot(pos.x - posOwner.x, pos.y - posOwner.y);
            // A beam goes only if the move leads away from its target and out of range. With a
            // range of 10, a target 12 from the tile and 11 from the owner is dropped; at 12 and
            // 13 the owner is closing in and the beam stays.
            bDrop = dTile > dOwner && dTile > fRange;
        }
        if (bDrop)
        {
            m_tickLastFire = 0;
            aDropped.Add(m_aShots[i]);
        }
    }
    for (int i = 0; i < aDropped.Count(); ++i)
        aDropped[i]->Destroy();
}

void CMindBlasterLauncher::RemoveShot(CShot* pShot)
{
    // The base class must take the shot off the list first, or the test for the last beam would
    // still see it.
    CLauncherImpl::RemoveShot(pShot);
    if (!m_aShots.IsEmpty())
        return;
    m_tickLastFire = 0;
    // During a walk the resume is only noted, because starting an attack now could add or remove
    // beams under the loop.
    if (m_cShotWalks > 0)
        m_bResumePending = true;
    else
        ResumeOwnerAttack();
}

// With its last beam gone, a Mind Blaster between tasks takes up its primary target again
// (follows it, or beams it again).
void CMindBlasterLauncher::ResumeOwnerAttack()
{
    CAttacker* pOwner = GetOwnerAttacker();
    CUnit* pUnit = pOwner ? pOwner->CastToUnit() : nullptr;
    // Beams may also be removed while the launcher or its unit is being torn down, and that must
    // not start a new attack.
    if (IsDestroyed() || !pUnit || pUnit->IsDestroyed())
        return;
    const CWorker& worker = pUnit->GetWorker();
    if (!worker.IsWorking() && !worker.GetCurrentTask())
        pUnit->ResumeAttack();
}

CMindBlasterLauncher::CShotWalk::~CShotWalk()
{
    // Walks can nest: going from 2 to 1 leaves the request waiting, and the step from 1 to 0
    // carries it out.
    if (--m_launcher.m_cShotWalks > 0 || !m_launcher.m_bResumePending)
        return;
    // Cleared before the call, so a walk begun inside the resumed attack does not find the old
    // request and resume twice.
    m_launcher.m_bResumePending = false;
    m_launcher.ResumeOwnerAttack();
}

// ---- acid spit ----

CWeapon* CreateAcidSpitLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CAcidSpitLauncher>(pOwner, pDesign);
}

CShot* CAcidSpitLauncher::CreateShot()
{
    return CAcidBombShot::Create(this, m_nAcidLevel);
}

bool CAcidSpitLauncher::KeepFiring()
{
    CAttacker* pOwner = GetOwnerAttacker();
    CAttackee* pTarget = GetTargetAttackee();
    CUnit* pUnit = pOwner->CastToUnit();
    // Same rule as for the stinger: a moving owner keeps its heading, and firing goes on whether
    // or not it turned.
    if (pTarget && pUnit && !pOwner->IsMovingFlag() && pOwner->IsOnMap() && pTarget->IsOnMap())
        TurnToFace(pUnit, pTarget);
    return true;
}

// ---- hurl (Amplicon) ----

PFN_FIND_NEARBY_PILE g_pfnFindNearbyPile = nullptr;
PFN_ON_NO_PILE_NEAR g_pfnOnNoPileNear = nullptr;

namespace
{

CMapObj* FindNearbyPile(CUnit* pAmplicon)
{
    // Without the hook no pile is ever found, so the hurl launcher cannot fire.
    return g_pfnFindNearbyPile ? g_pfnFindNearbyPile(pAmplicon) : nullptr;
}

} // namespace

CWeapon* CreateHurlLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    // The owner must be a unit. The launcher's firing methods use the result of CastToUnit without
    // a null test and depend on this refusal.
    BASE_ASSERT_TEXT(pOwner && pOwner->CastToUnit(), "m_pAmplicon");
    if (!pOwner || !pOwner->CastToUnit())
        return nullptr;
    return CreateKind<CHurlLauncher>(pOwner, pDesign);
}

int CHurlLauncher::GetStartTicks() const
{
    // The halving is integer division, so 25 ticks become 12.
    const int n = GetFireStartDelay();
    return HasTargetTracking() ? n / 2 : n;
}

bool CHurlLauncher::PrepareToFire()
{
    CAttacker* pOwner = GetOwnerAttacker();
    // The flag is set before readiness is known and stays set if KeepFiring says no. OnIdle takes
    // it back once there is no target.
    pOwner->SetPerformingAction(true);
    CAttackee* pTarget = GetTargetAttackee();
    if (pTarget && !pOwner->IsMovingFlag() && pOwner->IsOnMap() && pTarget->IsOnMap())
        TurnToFace(pOwner->CastToUnit(), pTarget);
    return KeepFiring();
}

bool CHurlLauncher::KeepFiring()
{
    CUnit* pAmplicon = GetOwnerAttacker()->CastToUnit();
    // This test comes before the search, so such a moving unit stops without calling the hook for
    // a missing pile.
    if (pAmplicon->IsMovingFlag() && int(pAmplicon->GetCurrentOrderType()) == 0)
        return false;
    if (FindNearbyPile(pAmplicon))
        return true;
    CAttackee* pTarget = GetTargetAttackee();
    BASE_ASSERT_TEXT(pTarget, "m_pTarget");
    if (pTarget && g_pfnOnNoPileNear)
        g_pfnOnNoPileNear(pAmplicon, pTarget);
    return false;
}

CShot* CHurlLauncher::CreateShot()
{
    CUnit* pAmplicon = GetOwnerAttacker()->CastToUnit();
    // The pile is looked up again because the one seen by KeepFiring may be gone by now. A found
    // object that is not a CGrunkImpl counts as no pile.
    CGrunkImpl* pPile = dynamic_cast<CGrunkImpl*>(FindNearbyPile(pAmplicon));
    if (!pPile)
    {
        pAmplicon->GetWorker().FlagAsIdle(nullptr, false);
        return nullptr;
    }
    // The last lump removes the pile instead of leaving an empty one on the map: an amount of 5
    // becomes 4, and 1 destroys it.
    if (pPile->GetAmount() == 1)
        pPile->Destroy();
    else
        pPile->AddAmount(-1);
    return CAmpliconShot::Create(this);
}

void CHurlLauncher::OnIdle(ITask* pLastTask, bool bAborted)
{
    // The base class call may end this launcher's life. The guard is tested before HasTarget so
    // that no member is read after that.
    const Base::TBackPtr<CWeapon> guard(this);
    CLauncherImpl::OnIdle(pLastTask, bAborted);
    if (IsLive(guard) && !HasTarget())
        GetOwnerAttacker()->SetPerformingAction(false);
}

float CHurlLauncher::GetDamage(const CAttackee* pTarget) const
{
    // The factor is (radius + 0.4) × 1.25: a radius of 0.4 gives 1, 1.2 gives 2 and 0 gives 0.5.
    // Without a target the neutral 0.4 is used.
    const float v = pTarget ? pTarget->GetVulnerabilityRadius() : 0.4f;
    return GetCurrentDamage() * (v + 0.4f) * 1.25f * GetAverageMultiplier(pTarget);
}

// ---- fire rain ----

PFN_GET_FIRE_RAIN_UPGRADES g_pfnGetFireRainUpgrades = nullptr;

CWeapon* CreateFireRainLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CFireRainLauncher>(pOwner, pDesign);
}

Base::CString CFireRainLauncher::GetDescription() const
{
    // The owner by the reference the launcher holds while it is the owner's weapon: a launcher
    // torn down lives on while its clouds rain, and its owner may be gone by then.
    const CMapObj* pOwner = GetOwnerMapObj();
    return Base::CString(100, u"FireRainCloud Launcher on %s",
                         pOwner ? pOwner->GetDescription().c_str() : u"");
}

bool CFireRainLauncher::OnTargetChanged()
{
    // A change of target restarts the rain window as a shot would, so GetFireRainInfo reports
    // recent rain for the next 5 ticks.
    m_tickLastRain = ITimeLine::s_ticksNow;
    return CLauncherImpl::OnTargetChanged();
}

CWeapon* CFireRainLauncher::GetWeapon()
{
    // The owner may have another weapon by now, and that one is returned. This launcher answers
    // for itself when there is no owner or the owner has no weapon.
    CWeapon* pWeapon = GetOwnerAttacker() ? GetOwnerAttacker()->GetWeapon() : nullptr;
    return pWeapon ? pWeapon : this;
}

bool CFireRainLauncher::GetFireRainInfo(SPos3D& pos, float& fArea, bool& bRecent) const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    const CAttackee* pTarget = GetTargetAttackee();
    if (!pOwner || (pOwner->IsMovingFlag() && !CanFireOnTheMove()) || !pTarget || !pTarget->IsOnMap())
        return false;
    pos = pTarget->GetPos3D();
    const SDamagePoint pt(pos.x, pos.y, pTarget->IsAirborne());
    fArea = GetEffectiveArea(&pt);
    // The limit is inclusive: after a stamp at tick 100, ticks up to 105 count as recent and 106
    // does not.
    bRecent = ITimeLine::s_ticksNow - m_tickLastRain <= 5;
    return true;
}

bool CFireRainLauncher::GetFireRainWindow(int& tickStart, int& tickEnd) const
{
    const CAttacker* pOwner = GetOwnerAttacker();
    if (!pOwner || (pOwner->IsMovingFlag() && !CanFireOnTheMove()))
        return false;
    int tick = 0;
    if (!GetTriggerTime(&tick))
        return false;
    tickStart = m_tickLastRain;
    // The window lasts at least 10 ticks: from 200, a trigger at 206 ends it at 210 and one at 230
    // ends it at 230. The outputs are written only on success.
    tickEnd = std::max(tick, tickStart + 10);
    return true;
}

CShot* CFireRainLauncher::CreateShot()
{
    // Stamped before the checks, so a refused shot also moves the start of the rain window.
    m_tickLastRain = ITimeLine::s_ticksNow;
    CAttacker* pOwner = GetOwnerAttacker();
    CAttackee* pTarget = GetTargetAttackee();
    if (!pTarget || !pOwner->IsOnMap() || !pTarget->IsOnMap())
        return nullptr;
    // A rating of exactly -1 is the refusal value, hence the direct comparison.
    if (pOwner->RateTarget(pTarget, pOwner->GetPos().Dist(pTarget->GetPos())) == -1.0f)
        return nullptr;
    const CUnit* pUnit = pOwner->CastToUnit();
    const int nLevel = pUnit && g_pfnGetFireRainUpgrades ? g_pfnGetFireRainUpgrades(pUnit) : 0;
    return CFireRainCloud::Create(this, nLevel);
}

// ---- bounty hunter (the fire truck's net) ----

CWeapon* CreateBountyHunterLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign)
{
    return CreateKind<CBountyHunterLauncher>(pOwner, pDesign);
}

CShot* CBountyHunterLauncher::CreateShot()
{
    // The net's strength: the Amplicon's aura on the owner and the truck's hose level.
    CAttacker* pOwner = GetOwnerAttacker();
    const IFireTruck* pTruck = dynamic_cast<const IFireTruck*>(pOwner->CastToUnit());
    // An owner that is not a fire truck adds no hose level: an aura of 1 gives 1, and with a truck
    // of level 2 it gives 3.
    const int nLevel = int(pOwner->GetAmpliconAuraLevel()) + (pTruck ? pTruck->GetLevel_2() : 0);
    return CNetThrow::Create(this, nLevel);
}

bool CBountyHunterLauncher::CanDamage(const CAttackee* pAttackee) const
{
    // Ownership decides here, not alliance. A null attackee passes as damageable.
    if (pAttackee && pAttackee->GetGamePlayer() == GetOwnerPlayer())
        return IsFriendlyFireOn();
    return true;
}

bool CBountyHunterLauncher::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt,
                                  float fArea)
{
    // The base class handles the hit before the owner is asked to scan again, and its result is
    // returned unchanged.
    const bool b = CLauncherImpl::OnHit(bHitAnything, rec, pt, fArea);
    if (bHitAnything)
        RequestOwnerScan(false);
    return b;
}

} // namespace Game

// CWeapon: the weapon an attacker carries. A time-line worker whose tasks (the kinds' fire tasks
// and CRotateWeaponTask) aim and fire, and a damage source. It holds the design, the target, the
// turret direction relative to its carrier and the upgrade levels techs and auras give it, and
// computes its range, damage and area from them:
//
//   CWeapon* pWeapon = CreateWeapon(pAttacker, pDesign);   // by the design's W_TYPE, or null
//   pWeapon->SetTarget(pAttackee);                         // the kind starts firing
//
// The kinds (launchers, spray guns) derive from it and supply OnTargetChanged. Accuracy
// (GetSpread, ChanceToHit, CalcMissDistance, CalcMissVector) lives in WeaponAccuracy.cpp. A
// weapon saves nothing: its carrier rebuilds it from the design. Its traces (channel 4, level 3)
// are game state.
#pragma once

#include "Game/Combat/DamageSource.h"
#include "Game/Combat/GameWeapon.h"
#include "GameBase/GameTech.h"
#include "GameBase/WeaponDesign.h"
#include "GameBase/Worker.h"
#include "base/Smart.h"
#include "outside/Base/Vector2D.h"

#include <string_view>

namespace Base
{
class CRandomNumberGenerator;
}

namespace Game
{

class CAttackee;
class CAttacker;
class CMiniTechSummary;
class CShot;
class CUnit;
struct STechChange;

// Back pointers to a weapon read null once it is deleted; the steps after a mission script (which
// may disarm or destroy the carrier) check one before they go on.
class CWeapon : public CWorker, public IGameWeapon, public Base::CBackPtrObj
{
public:
    static constexpr float c_fPointingTolerance = 3.14159265f / 36.0f; // 5 degrees

    // ---- set-up and end ----
    // Binds the weapon to the carrier and the design; the carrier's OnWeaponSet computes the stats.
    void InitWeapon(const CWeaponDesign* pDesign, CAttacker* pOwner);
    // Flags the weapon for deletion and tears it down; the kinds do their own steps first.
    void Destroy() override;
    bool IsDestroyed() const override { return m_bDestroyed; }

    // ---- CWorker ----
    bool IsIdleEventListener() const override { return true; }
    // A unit carrier stops its action in place; a tracked idle carrier fires its idle region
    // trigger (the kinds go on only when OnCarrierIdle answers true).
    void OnIdle(ITask* /*pLastTask*/, bool /*bAborted*/) override { OnCarrierIdle(); }
    int GetMapObjId() const override;
    // The weapon's name; the kinds of weapon say more in GetDescription, which is what is traced.
    Base::CString GetDescription() const override { return GetName(); }
    void AppendDescription(Base::CTextBuffer& text) const override { text.Append(GetDescription().c_str()); }

    // ---- own operations, in the order the kinds override them ----
    virtual void StopFiring();
    virtual void NotifyFrontEnd(int nCode);
    // The kind starts (or stops) firing at the new target; its answer is SetTarget's.
    virtual bool OnTargetChanged() { return true; }
    virtual void OnTargetLost(CAttackee* pAttackee);
    // The target moved to another tile (or the scan radius changed): range and turret again.
    virtual void OnTargetMoved(bool bRadius = false);
    virtual void RemoveShot(CShot* /*pShot*/) {}
    virtual bool IsOwnerAirborne() const;
    virtual bool Scans() const { return true; }
    virtual bool IsDirectFire() const { return true; }
    virtual bool IsOwnerVisibleTo(const IGameTeam* pTeam) const;
    virtual bool NeedsRangeForAir() const { return m_pDesign->m_nHitAirMode == CWeaponDesign::HAM_NEED_RANGE; }
    virtual bool NeedsLandingForGroundTarget() const { return m_pDesign->m_bMustDescendToHitGround; }
    virtual bool CanTarget(const CAttackee* pAttackee) const;
    virtual bool IsSprayingGround() const { return false; }
    virtual bool CanUseTargetTracking() const { return true; }
    virtual bool CanDamage(const CAttackee* pAttackee) const { return GetDamage(pAttackee) > 0.0f; }
    virtual bool IsTechRelevant(GAME_TECH tech) const;
    virtual void ApplyTech(const STechChange& change);
    virtual void FillTechSummary(CMiniTechSummary& summary) const;
    virtual float GetAreaLevel() const;
    virtual float GetDamageFactor() const;
    // Hands the new target to the live shots (launchers).
    virtual void RetargetShots() {}
    virtual float GetCurrentDamage() const;

    // ---- IDamageSource ----
    Base::CString GetName() const override;
    // GetName's characters, without a string: what traced lines write.
    std::u16string_view GetNameText() const;
    float GetDamage(const CAttackee* pTarget) const override;
    float GetArea(const SDamagePoint*) const override { return m_fArea; }
    IGamePlayer* GetOwnerPlayer() const override;
    IGameAttackee* GetTarget() const override;
    CScoreCreditsUser* GetCreditRecord() const override;
    bool IsFriendlyFireOn() const override { return m_pDesign->m_bFriendlyFire && !m_bSelectiveFire; }
    CAttackee* GetTargetAttackee() const final { return m_pTarget; }
    void DealDamage(SDamageRecord& rec) override;
    bool OnHit(bool bHitAnything, const SDamageRecord&, const SDamagePoint&, float) override { return bHitAnything; }

    // ---- IGameWeapon ----
    CWeapon* AsWeapon() override { return this; }
    const CWeapon* AsWeapon() const override { return this; }
    W_TYPE GetWeaponType() const override { return m_pDesign->GetType(); }
    bool IsRotator() const override { return false; }
    bool IsRotating() const override;
    float CalcRelativeDirection() const override;
    float CalcAbsoluteDirection() const override;
    float GetRotationSpeed() const override;
    const CWeaponDesign* GetDesign() const override { return m_pDesign; }

    // ---- targeting ----
    // False when refused or unchanged; otherwise the kind's OnTargetChanged.
    bool SetTarget(CAttackee* pTarget);
    bool HasTarget() const { return m_pTarget != nullptr; }
    bool CanHitAir() const;
    void OnTargetLeftRange();
    void Resume();
    // The carrier changed its moving state while the weapon can fire on the move.
    void RetimeFireForMoving(bool bNowMoving);
    int GetReloadTicks() const;
    int GetFireStartDelay() const;
    bool IsOwnerReadyToFire();
    // The carrier asks for a target scan.
    void RequestOwnerScan(bool bUrgent);
    // Damage per tick against the target; 0 when the design's fire interval is 0.
    virtual float GetDamageRate(const CAttackee* pTarget) const;
    int GetWeaponClass() const;
    bool IsMelee() const { return m_fRange < 2.0f; }
    bool CanFireOnTheMove() const { return m_fRunAndGunLevel >= 1.0f; }
    // Stop requests not yet resumed: above 0 the weapon does not fire.
    int GetStopCount() const { return m_cStops; }
    bool AvoidsFriendlySplash() const;
    CAttacker* GetOwnerAttacker() const { return m_pOwner; }

    // ---- directions ----
    float CalcFiringDirection() const;
    bool IsPointingAtTarget() const;
    void StartRotation();
    // False when the line of fire to the tile is clear; otherwise the tile becomes the blocker.
    bool FindBlockingTile(STileIndex& ti) const;

    // ---- stats ----
    void RecalcStats();
    float GetRange() const { return m_fRange; }
    float GetMinRange() const { return m_fMinRange; }
    float GetRangeLevel() const;
    float GetEffectiveLevel() const;
    // The summed upgrade level of a kind (0 damage, 1 range, 2 area), before race and auras.
    float GetUpgradeLevel(int iKind) const { return iKind == 0 ? m_fDamageLevel : iKind == 1 ? m_fRangeLevel : m_fAreaLevel; }
    int GetOwnerRace() const { return m_nOwnerRace; }
    float GetDirection() const { return m_direction; }
    void SetDirection(float f) { m_direction = f; }
    float GetRotationLevel() const { return m_fRotationLevel; }
    float GetRunAndGunLevel() const { return m_fRunAndGunLevel; }
    void SetRunAndGunLevel(float f)
    {
        m_fRunAndGunLevel = f;
        TellOwnerStepState();
    }
    bool HasTargetTracking() const { return m_bTargetTracking != 0; }
    bool HasSelectiveFire() const { return m_bSelectiveFire != 0; }
    void SetTargetTracking(bool b) { m_bTargetTracking = b ? 1 : 0; }
    // The class levels of the design's i-th class (debug keys and tests).
    void AddClassLevel(int iKind, int iClass, float fDelta);

    // ---- accuracy ----
    float GetSpread(float d, const CAttackee* pTarget) const;
    float ChanceToHit(bool bWithRunAndGun, const CAttackee* pTarget, float d) const;
    float MovingTargetFactor(float h) const;
    float RunAndGunFactor(float h) const;
    float CalcMissDistance(float d, Base::CRandomNumberGenerator& rng) const;
    Base::CVector2D CalcMissVector(float d, Base::CRandomNumberGenerator& rng) const;
    float GetSplashRadius(float d, bool bWithArea) const;

protected:
    CWeapon() = default;
    ~CWeapon() override = default;
    // "<kind> on <owner id in hex>; Task = <task>", cut at 100: what a busy weapon kind traces for
    // each of its steps, written straight into the traced line.
    void AppendBusyDescription(Base::CTextBuffer& text, std::u16string_view strKindOn, const ITask& task) const;
    // The weapon's part of OnIdle; false when the idle trigger's script destroyed the weapon or
    // changed its target, so that the kind's own idle steps stop.
    bool OnCarrierIdle();
    // The guarded weapon is alive and not destroyed.
    static bool IsLive(const Base::TBackPtr<CWeapon>& guard) { return guard.Get() && !guard->IsDestroyed(); }
    // The weapon's own destruction steps, run last by every kind's Destroy.
    void TearDown();
    // The deletion flag, for the kinds whose Destroy does not delete at once (counted launchers).
    void FlagDestroyed() { m_bDestroyed = true; }

private:
    friend class CRotateWeaponTask;
    // The owner keeps whether the weapon has a target or fires on the move (CAttacker::NoteWeaponStepState).
    void TellOwnerStepState();
    friend class CAttacker; // SwapPrimaryTarget hands the weapon its new target directly
    void DropTargetForRangeChange();
    // Region trigger 14 for a tracked carrier now busy; false when its script destroyed the
    // weapon or changed its target.
    bool FireNoLongerIdleTrigger(CAttackee* pTarget);
    // The carrier is registered with the running mission.
    bool IsCarrierTracked() const;
    // The carrier is a flying unit (airborne and not forced down).
    bool IsOwnerFlying() const;

    CAttacker* m_pOwner = nullptr;
    CAttackee* m_pTarget = nullptr;
    // Read with the target at each step of the carrier (CanFireOnTheMove): the same cache line.
    float m_fRunAndGunLevel = 0.0f;
    float m_direction = 0.0f;
    CUnit* m_pOwnerUnit = nullptr;
    const CWeaponDesign* m_pDesign = nullptr;
    float m_fRange = -1.0f;
    float m_fMinRange = 0.0f;
    float m_fArea = 0.0f;
    float m_fDamage = 0.0f;
    float m_fDamageMoving = 0.0f;
    float m_fRotationLevel = 0.0f;
    // [0] damage, [1] range, [2] area; one entry per weapon class of the design.
    float m_aafClassLevels[3][WC_TOTAL] = {};
    float m_fDamageLevel = 0.0f;
    float m_fRangeLevel = 0.0f;
    float m_fAreaLevel = 0.0f;
    uint8_t m_bSelectiveFire = 0;
    uint8_t m_bTargetTracking = 0;
    int m_nOwnerRace = -1;
    bool m_bDestroyed = false;
    // Stop requests (disabling, moving) not yet resumed.
    int m_cStops = 0;
};

// Makes the weapon of the design's W_TYPE for the attacker (which stores it), or null when that
// kind is not made (the attacker stays unarmed).
using PFN_CREATE_WEAPON = CWeapon* (*)(CAttacker* pOwner, const CWeaponDesign* pDesign);
// The creators by W_TYPE; the launcher and spray-gun kinds fill their entries.
extern PFN_CREATE_WEAPON g_apfnCreateWeapon[W_TOTAL];
CWeapon* CreateWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign);

// base × (1.2 − Random(0.4)) from the game's generator, truncated: the drawn reloads of launchers
// and shotguns, every one in (0.8 base, 1.2 base].
int DrawScatteredTicks(int base);

} // namespace Game

// CSprayGun: the weapons that deal their damage directly, without shot objects (flames, bullets,
// lasers, drills, claws, bites). The firing loop is CSprayTask (task kind 31): every interval it
// picks an aim point scattered around the target, applies area damage there and waits again;
// before every fifth spray it checks the turret and the line of fire anew:
//
//   pAttacker->SetWeaponDesign(&pDesign->GetWeapon());   // a Gatling design makes a CGatling
//   pGun->SetTarget(pEnemy);                             // the spray task starts
//
// A long-range gun (range 5 or more) keeps a map-object link on its target's tile. The kinds
// differ in their delays and damage rules; the traces of the task (channel 4, level 3) and the
// aim offsets drawn from the game's generator are game state.
#pragma once

#include "Game/Combat/Weapon.h"
#include "Game/World/Coordinates.h"

namespace Game
{

class CMapObjLink;
class CTower;
class CUnit;

CWeapon* CreateGatling(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateLaser(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateFlameThrower(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateClawWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateRoachWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateShotgun(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateDrillWeapon(CAttacker* pOwner, const CWeaponDesign* pDesign);
// The Extender's type reaches the spray guns' table but makes no weapon.
CWeapon* CreateExtenderSprayGun(CAttacker* pOwner, const CWeaponDesign* pDesign);

class CSprayGun : public CWeapon
{
public:
    class CSprayTask;

    // ---- own operations, in slot order ----
    virtual void InitFromDesign(const CWeaponDesign* pDesign, CAttacker* pOwner);
    virtual void OnSpray(const SDamagePoint& pt);
    virtual void OnAimChosen();
    virtual void StartSpraying();
    // The ticks before the first spray; a quick resume (spraying stopped only just) sets the flag.
    virtual int GetSprayDelay(bool& bQuickResume);
    virtual int GetSprayInterval();

    // ---- weapon ----
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    void Destroy() override;
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    bool OnTargetChanged() override;
    bool IsSprayingGround() const override;
    bool IsOwnerVisibleTo(const IGameTeam* pTeam) const override;

    // ---- front end ----
    // The aim point, the area there and whether the gun still winds up; false while it does not spray.
    bool GetSprayInfo(SPos3D& posAim, float& fArea, bool& bWindingUp) const;
    bool GetSprayWindow(int& tickStart, int& tickEnd) const;

    int GetTickLastSpray() const { return m_tickLastSpray; }
    int GetTickSprayStart() const { return m_tickSprayStart; }
    int GetTickSprayStop() const { return m_tickSprayStop; }
    void SetTickSprayStop(int tick) { m_tickSprayStop = tick; }
    void SetTickLastSpray(int tick) { m_tickLastSpray = tick; }
    CMapObjLink* GetGroundLink() const { return m_pGroundLink; }
    CSprayTask* GetSprayTask() const;

protected:
    CSprayGun() = default;
    ~CSprayGun() override = default;

    // The design's interval and start delay, by the owner's moving state.
    int GetBaseInterval() const;
    int GetBaseStartDelay() const;
    // base × (1.2 − Random(0.4)), truncated: the shotgun's intervals and delays.
    static int DrawShotgunTicks(int base);
    void UpdateGroundLink();
    void RemoveGroundLink();

private:
    friend class CSprayTask;
    // False postpones the spray (turret turning, owner moving to a clear line of fire).
    bool PrepareSpray(CSprayTask* pTask);
    int BeginSpray(CSprayTask* pTask);
    int ExecuteSpray(CSprayTask* pTask);

    int32_t m_tickLastSpray = 0;
    int32_t m_tickSprayStart = 0;
    CMapObjLink* m_pGroundLink = nullptr;
    int32_t m_tickSprayStop = 0;
};

class CSprayGun::CSprayTask final : public ITask
{
public:
    explicit CSprayTask(CSprayGun* pGun) : ITask(TK_SPRAYGUN_FIRE), m_pGun(pGun) {}

    int OnBegin() override { return m_pGun->BeginSpray(this); }
    int OnExecute() override { return m_pGun->ExecuteSpray(this); }
    bool OnInterrupt(int nKind, bool bForce) override;
    void SaveTask(Base::CDualOutBuffer&) override {}
    void AppendDescription(Base::CTextBuffer& text) const override { AppendKindName(text, GetKind()); }

    int m_tickBegun = 0;
    bool m_bGroundAim = false;
    int32_t m_cSpraysLeft = -1;
    Base::CVector2D m_vecAim{0.0f, 0.0f};

private:
    CSprayGun* m_pGun;
};

class CGatling final : public CSprayGun
{
public:
    void InitOwnerInfo(CAttacker* pOwner);
    bool IsRotator() const override { return true; }
    float GetDamage(const CAttackee* pTarget) const override;
    bool NeedsLandingForGroundTarget() const override;
    float CalcRelativeDirection() const override;

private:
    CTower* m_pTower = nullptr;
    bool m_bOnGunship = false;
    bool m_bOnExtender = false;
};

class CLaser final : public CSprayGun
{
public:
    bool IsRotator() const override { return true; }
};

class CFlameThrower final : public CSprayGun
{
public:
    void InitOwnerInfo(CAttacker* pOwner);
    bool IsRotator() const override { return true; }
    void OnAimChosen() override;
    // The owner's own flames are recomputed; the rest splits into damage now and afterburn.
    void DealDamage(SDamageRecord& rec) override;
    float GetDamageFactor() const override;
    // The afterburn fraction of the owner's kind against a structure or a unit.
    float GetAfterburnFraction(bool bStructure) const;

private:
    CTower* m_pTower = nullptr;
    int m_nOwnerType = -1;
};

class CBasicMeleeWeapon : public CSprayGun
{
public:
    void OnSpray(const SDamagePoint& pt) override;
    virtual void OnSprayHit(const SDamagePoint&) {}
};

class CClawWeapon final : public CBasicMeleeWeapon
{
public:
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
};

class CRoachWeapon final : public CBasicMeleeWeapon
{
public:
    // Before the set-up, whose mission re-test may destroy the weapon.
    void InitOwnerInfo(CAttacker* pOwner);
    float GetDamage(const CAttackee* pTarget) const override;
    // With Clench a bitten unit is halted until the next bite is due; with Toxic Bite it is
    // poisoned; then the plain damage.
    void DealDamage(SDamageRecord& rec) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;

private:
    CUnit* m_pRoach = nullptr;
};

class CShotgun final : public CSprayGun
{
public:
    void OnSpray(const SDamagePoint& pt) override;
    int GetSprayDelay(bool& bQuickResume) override;
    int GetSprayInterval() override;
    float GetDamage(const CAttackee* pTarget) const override;
};

class CDrillWeapon final : public CBasicMeleeWeapon
{
public:
    void DealDamage(SDamageRecord& rec) override;
};

} // namespace Game

// The launcher kinds, by the W_TYPE of their design: each makes its own shot and decides a few
// things around it (turret, reload, readiness, when to stop). The creators fill the weapon
// creation table (Weapon.cpp); the fire truck makes the bounty-hunter kind itself.
//
//   CWeapon* p = CreateCannonLauncher(pTank, &pDesign->GetWeapon());   // what SetWeaponDesign does
#pragma once

#include "Game/Combat/Launcher.h"
#include "Game/World/Coordinates.h"
#include "base/Stack.h"

namespace Game
{

class CBuilding;

CWeapon* CreateCannonLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateStingerLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateArtilleryLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateCruiseMissileLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateSuperGunLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreatePipeTorpedoLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateMindBlasterLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateAcidSpitLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateHurlLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
CWeapon* CreateFireRainLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);
// The fire truck's net (W_TYPE 11 makes nothing through the table).
CWeapon* CreateBountyHunterLauncher(CAttacker* pOwner, const CWeaponDesign* pDesign);

class CCannonLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool IsRotator() const override { return true; }
    // A flying owner always lands before it fires at the ground.
    bool NeedsLandingForGroundTarget() const override { return true; }
};

class CStingerLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    // A standing owner turns to face its target after each shot.
    bool KeepFiring() override;
};

class CArtilleryLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool IsRotator() const override { return true; }
    bool IsDirectFire() const override { return false; }
    bool NeedsLandingForGroundTarget() const override { return false; }
    bool CanUseTargetTracking() const override { return false; }
    // The current damage over the design's base damage, at least 1.
    float GetDamageFactor() const override;
};

class CCruiseMissileLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool Scans() const override { return false; }
    bool IsDirectFire() const override { return false; }
};

// The launchers of the Super Gun and Pipe Torpedo towers pay each shot from the tower's asset
// network.
class CTowerLauncher : public CLauncherImpl
{
public:
    bool Scans() const override { return false; }
    bool CanUseTargetTracking() const override { return false; }

protected:
    // Spends the grunk of one shot; without it the interactive owner hears why, and no shot.
    bool PayForShot(int nCost, const char16_t* pszRefusal, MO_TYPE typeName);
    // Every team sees the tower's tile now.
    void ExposeOwnerTile() const;
    void NotifySuperWeaponFired() const;
};

class CSuperGunLauncher final : public CTowerLauncher
{
public:
    static constexpr int c_cMaxRecentTargets = 50;

    CShot* CreateShot() override;
    bool IsRotator() const override { return true; }
    bool IsDirectFire() const override { return false; }
    int CalcReloadTicks() override;
    // 1 without a target; narrows towards 0 as fire repeats at one place.
    float GetScatterFactor() const override;
    // The tower's "rate_of_fire" (seconds × 100); 0 or less falls back to the design's interval.
    void SetRateOfFire(int ticks);

    const Base::TStack<SPos>& GetRecentTargets() const { return m_aRecentTargets; }

private:
    Base::TStack<SPos> m_aRecentTargets;
    int m_ticksRateOfFire = 0;
};

class CPipeTorpedoLauncher final : public CTowerLauncher
{
public:
    CShot* CreateShot() override;
    // One torpedo per attack order: the owner's target is cleared.
    int OnShotFired(CShot* pShot) override;
};

class CMindBlasterLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool CanUseTargetTracking() const override { return false; }
    bool IsTechRelevant(GAME_TECH tech) const override;
    void ApplyTech(const STechChange& change) override;
    // A constant interval: no draw.
    int CalcReloadTicks() override { return GetBaseReloadTicks(); }
    // The beams at anything but the new target go first.
    bool OnTargetChanged() override;
    // The last beam gone: the next one may leave at once, and the owner takes up its attack
    // again (once the walk over the beams that destroyed it is over).
    void RemoveShot(CShot* pShot) override;
    // A Mind Blaster that fires on the move reaches its new tile: a beam goes when its target or
    // the owner is off the map, or when the target lies farther from the new tile's centre than
    // from the owner and also beyond the range.
    void OnOwnerTileChanged(const CGameTile* pNewTile);
    bool HasMadness() const { return m_bMadness; }

private:
    // A walk over the beams that may destroy them; the owner's attack resumes once the last ends.
    class CShotWalk
    {
    public:
        explicit CShotWalk(CMindBlasterLauncher& launcher) : m_launcher(launcher) { ++m_launcher.m_cShotWalks; }
        ~CShotWalk();
        CShotWalk(const CShotWalk&) = delete;
        CShotWalk& operator=(const CShotWalk&) = delete;

    private:
        CMindBlasterLauncher& m_launcher;
    };
    void ResumeOwnerAttack();

    bool m_bMadness = false;
    int m_cShotWalks = 0;
    bool m_bResumePending = false;
};

class CAcidSpitLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool KeepFiring() override;
    bool NeedsLandingForGroundTarget() const override { return false; }
    bool CanUseTargetTracking() const override { return false; }
    void SetAcidLevel(int nLevel) override { m_nAcidLevel = nLevel; }
    // Writes nothing, as the kind always has.
    void SaveWeaponState(Base::COutStream&) const override {}
    int GetAcidLevel() const { return m_nAcidLevel; }

private:
    int m_nAcidLevel = 0;
};

// The Amplicon hurls lumps of grunk from a pile beside it.
class CHurlLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool PrepareToFire() override;
    bool KeepFiring() override;
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    // Target Tracking halves the start delay.
    int GetStartTicks() const override;
    int CalcReloadTicks() override { return GetBaseReloadTicks(); }
    // Heavier on larger targets: a target of radius 0.4 takes the base damage.
    float GetDamage(const CAttackee* pTarget) const override;
};

class CFireRainLauncher final : public CLauncherImpl
{
public:
    Base::CString GetDescription() const override;
    // The text of its GetDescription, not the launchers'.
    void AppendDescription(Base::CTextBuffer& text) const override { text.Append(GetDescription()); }
    CShot* CreateShot() override;
    bool IsDirectFire() const override { return false; }
    bool OnTargetChanged() override;
    // The owner's weapon of the moment.
    CWeapon* GetWeapon() override;
    IGameWeapon* GetGameWeapon() override { return GetWeapon(); }
    int GetLastRainTick() const { return m_tickLastRain; }

    // ---- what the front end reads; false while the owner moves and cannot fire on the move ----
    // The target's 3D position, the effective area there and whether a cloud left in the last 5
    // ticks; false without a target.
    bool GetFireRainInfo(SPos3D& pos, float& fArea, bool& bRecent) const;
    // From the last cloud to the next trigger (at least 10 ticks on); false when not scheduled.
    bool GetFireRainWindow(int& tickStart, int& tickEnd) const;

private:
    int m_tickLastRain = 0;
};

class CBountyHunterLauncher final : public CLauncherImpl
{
public:
    CShot* CreateShot() override;
    bool CanUseTargetTracking() const override { return false; }
    // Its own player's units only under friendly fire.
    bool CanDamage(const CAttackee* pAttackee) const override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
};

} // namespace Game

// CLauncher: the weapon that fires projectiles. Each shot is a map object of its own (CShot) that
// flies and lands by itself; the launcher decides when to fire, keeps the list of its live shots
// and reloads. CLauncherImpl adds the firing loop, run by CFireLauncherTask on the launcher's own
// worker; the kinds (LauncherKinds.h) differ in the shot they make and a few decisions around it.
//
//   pAttacker->SetWeaponDesign(&pDesign->GetWeapon());  // a Cannon design makes a CCannonLauncher
//   pLauncher->SetTarget(pEnemy);                       // the fire task starts
//
// A launcher is counted: its owner holds one reference and every shot another, so a launcher
// whose owner has gone lives on, flagged, until its last shot lands. Its fire-task traces
// (channel 4, level 3) are game state.
#pragma once

#include "Game/Combat/Weapon.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Base
{
class COutStream;
}

namespace Game
{

class CShot;

class CLauncher : public CWeapon, public Base::CRefCounted
{
public:
    // ---- own operations, in slot order ----
    // With bDestroyShots the live shots go first (they remove themselves from the list).
    virtual void OnDestroyWeapon(bool bDestroyShots);
    virtual SPos GetOwnerPos() const;
    virtual float GetTurretDirection() const;
    virtual void AddShot(CShot* pShot);
    // The super gun's narrowing of its scatter; the other kinds answer 0.
    virtual float GetScatterFactor() const { return 0.0f; }
    virtual void SetAcidLevel(int /*nLevel*/) {}

    // ---- weapon ----
    void Destroy() override;
    void RemoveShot(CShot* pShot) override;
    void RetargetShots() override;
    // The ticks left of the reload and of its whole cycle; false while nothing is pending.
    virtual bool GetReloadStatus(int& ticksLeft, int& ticksCycle) const = 0;
    virtual bool GetLastFireTick(int& tick) const = 0;
    virtual void SaveWeaponState(Base::COutStream& out) const = 0;

    const Base::TList<CShot>& GetShots() const { return m_aShots; }

protected:
    CLauncher() = default;
    ~CLauncher() override;

    Base::TList<CShot> m_aShots;
};

class CLauncherImpl : public CLauncher
{
public:
    class CFireLauncherTask;

    // ---- own operations, in slot order ----
    virtual int GetStartTicks() const;
    // The kind's shot, launched, or null when the kind refuses to fire.
    virtual CShot* CreateShot() = 0;
    virtual CWeapon* GetWeapon() { return this; }
    virtual IGameWeapon* GetGameWeapon() { return this; }
    // The delay before the next shot: -3 without a shot, else the new reload.
    virtual int OnShotFired(CShot* pShot);
    virtual int CalcReloadTicks();
    virtual bool PrepareToFire() { return true; }
    virtual bool KeepFiring() { return true; }

    // ---- weapon ----
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    bool OnTargetChanged() override;
    bool GetReloadStatus(int& ticksLeft, int& ticksCycle) const override;
    bool GetLastFireTick(int& tick) const override
    {
        tick = m_tickLastFire;
        return true;
    }
    void SaveWeaponState(Base::COutStream& out) const override;

    int GetTickLastFire() const { return m_tickLastFire; }
    int GetTicksReload() const { return m_ticksReload; }
    bool IsWindingUp() const { return m_bWindingUp; }
    // Tests and the loader of a reload in progress.
    void SetTickLastFire(int tick) { m_tickLastFire = tick; }
    // The weapon base's set-up, then the reload state (every kind's creator calls it).
    void InitLauncher(const CWeaponDesign* pDesign, CAttacker* pOwner);

protected:
    CLauncherImpl() = default;
    ~CLauncherImpl() override = default;

    // base × (1.2 − Random(0.4)), truncated: every interval lies in (0.8 base, 1.2 base].
    int CalcRandomReloadTicks() const;
    // The design's interval without the draw.
    int GetBaseReloadTicks() const;
    void StartFireTask();
    void SetWindingUp(bool b) { m_bWindingUp = b; }

    int32_t m_tickLastFire = 0;
    int32_t m_ticksReload = 0;
    bool m_bWindingUp = false;

private:
    // One step of the fire task: the delay before the next, or -2 / -3.
    int BeginFire();
    int ExecuteFire();
};

// The launcher's firing loop (task kind 32): waits out the rotation, the reload or the start delay,
// then fires one shot per execution.
class CLauncherImpl::CFireLauncherTask final : public ITask
{
public:
    explicit CFireLauncherTask(CLauncherImpl* pLauncher) : ITask(TK_LAUNCH_SHOT), m_pLauncher(pLauncher) {}

    int OnBegin() override { return m_pLauncher->BeginFire(); }
    int OnExecute() override { return m_pLauncher->ExecuteFire(); }
    bool OnInterrupt(int nKind, bool bForce) override;
    void SaveTask(Base::CDualOutBuffer&) override {}
    void AppendDescription(Base::CTextBuffer& text) const override { AppendKindName(text, GetKind()); }

private:
    CLauncherImpl* m_pLauncher;
};

} // namespace Game

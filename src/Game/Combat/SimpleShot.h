// Unit abilities that are not weapons (grenades, the Brawler's taunt): a CSimpleLauncher owned by
// the unit runs one CSimpleShotTask (task kind 10) per use; the task waits until the owner is in
// range and the ability has cooled down, then launches a CSimpleShot, a light map object that
// stands on its target's tile and applies its kind's effect after distance ÷ speed ticks:
//
//   CSimpleLauncher* p = CSimpleLauncher::Create(&g_balance.m_emp, pUnit, pUnit);   // per ability
//   p->Launch(new SSimpleShotParams(p, nullptr, tiTarget), false);                   // queued
//
// Each ability record names the create function of its shot (the ability shots install theirs).
// Simple shots are not saved.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObj.h"
#include "GameBase/Worker.h"
#include "base/Smart.h"

namespace Game
{

class CAttackee;
class CMapObjLink;
class CSimpleLauncher;
class CSimpleShot;
struct SAbilityShotBalance;

// What one use of an ability aims at: an object, or a tile (the object is then null).
struct SSimpleShotParams : public Base::CRefCounted
{
    SSimpleShotParams(CSimpleLauncher* pLauncherIn, CMapObj* pTargetIn, STileIndex tiTargetIn);
    ~SSimpleShotParams() override;

    Base::TRef<CGameObj> rLauncher;
    CSimpleLauncher* pLauncher;
    Base::TRef<CMapObj> rTarget;
    STileIndex tiTarget;
};

using PFN_CREATE_SIMPLE_SHOT = CSimpleShot* (*)(SSimpleShotParams* pParams, bool bCreation);

// The owner's side of a launcher: units implement it.
class ISimpleLauncherSink
{
public:
    // The owner starts towards the target; false when it cannot.
    virtual bool MoveIntoRange(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams) = 0;
    virtual void OnLauncherIdle(CSimpleLauncher* pLauncher, ITask* pTask, bool bAborted) = 0;

protected:
    ~ISimpleLauncherSink() = default;
};

class CSimpleLauncher final : public CGameObj, public CWorker
{
public:
    class CSimpleShotTask;

    static CSimpleLauncher* Create(const SAbilityShotBalance* pAbility, CAttackee* pOwner, ISimpleLauncherSink* pSink);

    // With bNow the use replaces whatever the launcher does; otherwise it queues.
    virtual void Launch(SSimpleShotParams* pParams, bool bNow);

    // ---- worker ----
    Base::CString GetDescription() const override { return Base::CString(u"CSimpleLauncher"); }
    void AppendDescription(Base::CTextBuffer& text) const override { text.Append(u"CSimpleLauncher"); }
    void Destroy() override;
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    bool IsDestroyed() const override { return IsFlaggedForDeletion(); }

    // ---- the owner's events ----
    void OnOwnerTileChanged();
    // True while the current use keeps waiting for the owner.
    bool OnOwnerIdle();

    // ---- queries ----
    const SAbilityShotBalance* GetAbility() const { return m_pAbility; }
    CAttackee* GetOwner() const { return m_rOwner.Get(); }
    ISimpleLauncherSink* GetSink() const { return m_pSink; }
    int GetTickLastLaunch() const { return m_tickLastLaunch; }
    void SetTickLastLaunch(int tick) { m_tickLastLaunch = tick; }
    bool IsCoolingDown() const;
    // True while cooling down, with the ticks left and the cooldown.
    bool GetCooldownStatus(int& ticksLeft, int& ticksCooldown) const;

    // In range of the target: 0 go, -1 wait (the owner was sent towards it), -3 abort.
    int CheckRange(SSimpleShotParams* pParams);
    // The range check, then the cooldown: -2 launch now, else the ticks to wait, -1 or -3.
    int CheckLaunch(SSimpleShotParams* pParams);
    // False sets the abort flag when the owner or the target is gone; a structure within 3
    // tiles beyond range is redirected to one of its extensions in range.
    bool IsInRange(SSimpleShotParams* pParams, bool& bAbort, SPos& posTarget);

private:
    CSimpleLauncher() = default;
    ~CSimpleLauncher() override = default;

    int32_t m_tickLastLaunch = 0;
    const SAbilityShotBalance* m_pAbility = nullptr;
    Base::TRef<CAttackee> m_rOwner;
    ISimpleLauncherSink* m_pSink = nullptr;
};

class CSimpleLauncher::CSimpleShotTask final : public ITask
{
public:
    CSimpleShotTask(CSimpleLauncher* pLauncher, SSimpleShotParams* pParams);
    ~CSimpleShotTask() override;

    int OnBegin() override { return 0; }
    int OnExecute() override;
    bool OnRelease() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    void SaveTask(Base::CDualOutBuffer&) override {}

    SSimpleShotParams* GetParams() const { return m_rParams.Get(); }
    CSimpleShot* GetShot() const { return m_rShot.Get(); }

private:
    void DropUnlaunchedShot();

    CSimpleLauncher* m_pLauncher;
    Base::TRef<SSimpleShotParams> m_rParams;
    Base::TRef<CSimpleShot> m_rShot;
};

class CSimpleShot : public CSimpleWorker, public virtual CMapObj
{
public:
    // ---- own operations ----
    virtual void Init(SSimpleShotParams* pParams, bool bCreation);
    // The launcher's owner, or null once destroyed.
    virtual CAttackee* GetLiveOwner() const;
    virtual CMapObj* GetLiveTarget() const;
    virtual SSimpleShotParams* GetParams() const { return m_rParams.Get(); }
    // The kind's effect; the base destroys the shot.
    virtual void OnImpact();

    // ---- worker ----
    bool IsDestroyed() const override { return IsFlaggedForDeletion(); }
    Base::CString GetDescription() const override { return Base::CString(u"CSimpleShot"); }
    void Destroy() override;
    int OnBegin() override;
    int OnExecute() override;
    bool OnDone(bool) override { return true; }
    void OnSaveTimeLine(Base::COutStream&) override {}
    void OnTimeLineDestroyed() override { Destroy(); }

    // ---- map object: what the front end draws the flight from ----
    float GetAttackRange() const override;
    // From the launch point, pointing along x.
    SPos3D CalcPos3D() const override { return m_posLaunch; }
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;
    // The centre of the shot's own (target) tile at that tile's altitude.
    virtual SPos3D GetTargetPos3D() const;
    float GetHeightAboveGround() const override { return 1.0f; }

    const SAbilityShotBalance* GetAbility() const { return m_pAbility; }
    bool IsLaunched() const { return m_bLaunched; }
    int GetLaunchTick() const { return m_tickLaunch; }
    int GetFlightTicks() const { return m_ticksFlight; }
    const SPos3D& GetLaunchPos() const { return m_posLaunch; }
    // The launch check with the launcher's last launch tick.
    int CheckLaunch(int tickLastLaunch);

protected:
    CSimpleShot() = default;
    ~CSimpleShot() override = default;

    Base::TRef<SSimpleShotParams> m_rParams;
    const SAbilityShotBalance* m_pAbility = nullptr;
    bool m_bLaunched = false;
    SPos3D m_posLaunch{-1.0f, -1.0f, -1.0f};
    int32_t m_tickLaunch = -1;
    int32_t m_ticksFlight = -1;
    CMapObjLink* m_pLaunchLink = nullptr;
};

// A simple shot that follows its live owner and target for the front end (madness, sticky bomb).
class CTrackingShot : public CSimpleShot
{
public:
    virtual void Retarget(SSimpleShotParams* pParams, bool bCreation) { Init(pParams, bCreation); }

    // The live owner's place while it is on the map, the shot's own otherwise.
    SPos3D CalcPos3D() const override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;
    // The live target's place while it is on the map, the shot's own otherwise.
    SPos3D GetTargetPos3D() const override;
};

} // namespace Game

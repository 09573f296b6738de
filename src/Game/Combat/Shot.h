// CShot: the projectile a launcher fires, a map object of its own (MO types 101 to 112). A shot is
// never moved tick by tick: at launch it works out where it lands and when, with every random
// draw from the game's generator, and schedules itself for that moment; at landing it deals its
// weapon's damage through IssueDamage, tells the front end and removes itself.
//
//   CShot* p = CCannonShot::Create(pLauncher, false);   // already flying, in the launcher's list
//
// The kinds are in DirectShots.h, CurvedShots.h and PipeTorpedoShot.h. A shot holds counted
// references to its launcher and the launcher's owner, so neither goes while it flies, and it is
// not saved. Its description enters the time line's traces and so the game-state checksum.
#pragma once

#include "Game/Combat/DamageSource.h"
#include "Game/World/MapObj.h"
#include "GameBase/Design.h"
#include "GameBase/Worker.h"
#include "base/Smart.h"

namespace Game
{

class IGFXGameSink;
class CLauncher;
class CMapObjLink;
class CWeapon;

class CShot : public CSimpleWorker, public IDamageSource, public virtual CMapObj
{
public:
    // ---- worker ----
    bool IsDestroyed() const override { return IsFlaggedForDeletion(); }
    // Shots are not saved.
    void OnSaveTimeLine(Base::COutStream&) override {}
    void OnTimeLineDestroyed() override { Destroy(); }
    // "<kind> from <launcher>", at most 100 characters: written in place, shots are traced as they fly.
    Base::CString GetDescription() const override { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;
    // Flags the map object, then the common removal.
    void Destroy() override;
    int OnBegin() override { return 0; }
    int OnExecute() override { return c_nStepDone; }
    // The standard landing: unless aborted, the damage at the landing record.
    bool OnDone(bool bAborted) override;
    virtual void SetLauncher(CLauncher* pLauncher);
    CLauncher* GetLauncher() const { return m_rLauncher.Get(); }
    virtual void SetTarget(CAttackee* /*pTarget*/) {}

    // ---- damage source ----
    Base::CString GetName() const override { return GetDescription(); }
    float GetDamage(const CAttackee* pAttackee) const override;
    float GetArea(const SDamagePoint* pPoint) const override;
    IGamePlayer* GetOwnerPlayer() const override;
    IGameAttackee* GetTarget() const override;
    CScoreCreditsUser* GetCreditRecord() const override { return m_rCreditRecord.Get(); }
    bool IsFriendlyFireOn() const override;
    CAttackee* GetTargetAttackee() const override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;

    // ---- map object ----
    const CShot* CastToShot() const override { return this; }
    CShot* CastToShot() override { return this; }
    float GetAttackRange() const override;

    // ---- what the front end reads of a flying shot ----
    virtual float GetDamageFactor() const;
    virtual int GetFlightTicks() const { return GetDestinedTick() - m_tickLaunch; }
    int GetLaunchTick() const { return m_tickLaunch; }
    const SDamagePoint& GetLandingRecord() const { return m_landing; }

    // ---- explode-now entry points (a super gun or pipe torpedo tower destroyed) ----
    static void DetonateSuperGunShell(CAttacker* pAttacker, float x, float y);
    static void DetonatePipeTorpedo(CAttacker* pAttacker, float x, float y);

    // distance ÷ speed truncated, at least 1; a speed of 0 or less flies 1 tick.
    static int CalcFlightTicks(float d, float fSpeed);

protected:
    CShot() = default;
    ~CShot() override;

    // The common launch: references, map object off the map, the launcher's list, then Start.
    void Init(MO_TYPE type, bool bLink, CLauncher* pLauncher);
    // The common removal: link, owner, time line (no damage), map object, launcher's list.
    void OnDestroy();
    // The kind's part of the description: "<kind> from ".
    virtual const char16_t* GetDescriptionLead() const = 0;

    // ---- the standard aim ----
    // The weapon's current (owner's) weapon, or the launcher once the owner has none.
    CWeapon* GetCurrentWeapon() const;
    CMapObj* GetOwner() const;
    // The miss vector over the distance added to the aim point, clipped into the map.
    void AddMissAndClip(SPos& posAim, float d, float fFactor = 1.0f) const;
    // A direct-fire weapon whose way to the aim point is blocked aims at the blocking tile's centre.
    bool SnapToBlockingTile(SPos& posAim) const;
    // The owner's line of fire to the target; false only when the owner was ordered to a clear tile.
    bool CheckLineOfFire() const;
    // Lands the record at the point and puts the shot there.
    void PlaceLanding(const SPos& pos, bool bAirborne);
    // "%s has landed at %s.\n" with the landing record.
    void TraceLanding() const;
    void TraceLanding(const SPos& pos) const;
    // "Firing %s from %s to %s\n".
    void TraceFiring(const SPos3D& posStart, const SPos& posAim) const;
    // The end of a shot that lands where it was aimed: the landing is traced unless aborted.
    bool OnLandingDone(bool bAborted);
    // The launcher hears the hit, then the front end the impact at the landing with the damage
    // factor and the area.
    using PFN_IMPACT = void (IGFXGameSink::*)(const SDamagePoint& pt, float fDamageFactor, float fArea);
    bool OnHitWithImpact(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea,
                         PFN_IMPACT pfnImpact);
    // The front end's position queries belong between ticks; asked inside the game loop they say
    // so on the asynchronous channel and answer all the same.
    static void TraceIfAskedInGameLoop();

    SDamagePoint m_landing{-1.0f, 0.0f, false};

private:
    CMapObjLink* m_pLink = nullptr;
    int m_tickLaunch = 0;
    Base::TRef<CLauncher> m_rLauncher;
    Base::TRef<CScoreCreditsUser> m_rCreditRecord;
};

} // namespace Game

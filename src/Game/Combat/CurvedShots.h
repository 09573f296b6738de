// The shots that fly a high arc: the artillery shell, the cruise missile, the acid bomb and the
// super gun shell. The arc is a cubic Bézier curve in the plane of (distance along the ground,
// height) over the straight ground track from the start to the landing point. For the first three
// the arc only serves the front end; the super gun shell follows its arc through the simulation in
// 20-tick steps, can hit the ground early and carries vision and links with it.
//
//   CArtilleryShot::Create(pLauncher);   // lands D × 35 + 150 ticks later
#pragma once

#include "Game/Combat/Shot.h"
#include "Game/World/Vision.h"
#include "outside/Util/Bezier.h"

namespace Game
{

// The arc kinds share their landing damage: the hit, then one case in two a burn of half of it.
class CArcShot : public CShot
{
public:
    void DealDamage(SDamageRecord& rec) override;
    int GetFlightTicks() const override { return m_tickLanding - GetLaunchTick(); }
    int GetLandingTick() const { return m_tickLanding; }

protected:
    int m_tickLanding = 0;
};

class CArtilleryShot final : public CArcShot
{
public:
    static CShot* Create(CLauncher* pLauncher);

    const char16_t* GetDescriptionLead() const override { return u"Artillery Shot from "; }
    int OnBegin() override;
    bool OnDone(bool bAborted) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;

private:
    CArtilleryShot() = default;

    // Built on the first front-end query: the simulation never reads it.
    mutable Util::CCachedCubicBezier2D m_arc{10};
    mutable bool m_bArcBuilt = false;
    SPos3D m_posStart;
};

class CCruiseMissileShot final : public CArcShot
{
public:
    static CShot* Create(CLauncher* pLauncher);

    const char16_t* GetDescriptionLead() const override { return u"CruiseMissile Shot from "; }
    int OnBegin() override;
    // Wakes at the end of its flight and lands 150 ticks later.
    int OnExecute() override;
    bool OnDone(bool bAborted) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;

private:
    CCruiseMissileShot() = default;

    Util::CCubicBezier2D m_arc;
    SPos m_posStart{-1.0f, 0.0f};
};

class CAcidBombShot final : public CArcShot
{
public:
    static CShot* Create(CLauncher* pLauncher, int nAcidLevel);

    const char16_t* GetDescriptionLead() const override { return u"AcidBomb Shot from "; }
    int OnBegin() override;
    int OnExecute() override;
    // Follows its target: it lands at the target's position plus the offset while the target lives.
    bool OnDone(bool bAborted) override;
    void DealDamage(SDamageRecord& rec) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    CAttackee* GetTargetAttackee() const override { return m_rTarget.Get(); }
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;
    int GetAcidLevel() const { return m_nAcidLevel; }

private:
    explicit CAcidBombShot(int nAcidLevel) : m_nAcidLevel(uint8_t(nAcidLevel)) {}

    uint8_t m_nAcidLevel;
    mutable Util::CCachedCubicBezier2D m_arc{10};
    mutable bool m_bArcBuilt = false;
    SPos3D m_posStart;
    mutable SPos m_posLastTarget{-1.0f, 0.0f};
    SPos m_offset{-1.0f, 0.0f};
    Base::TRef<CAttackee> m_rTarget;
};

class CSuperGunShot final : public CArcShot, public CViewer
{
public:
    static constexpr int c_ticksStep = 20;

    static CShot* Create(CLauncher* pLauncher);
    // The shell a destroyed tower detonates: it waits unscheduled until it is destroyed.
    static CSuperGunShot* CreateToExplodeNow(CLauncher* pLauncher);

    const char16_t* GetDescriptionLead() const override { return u"SuperShot Shot from "; }
    void Destroy() override;
    int OnBegin() override;
    // Steps along the arc to the next tile change, at most 20 ticks at a time.
    int OnExecute() override;
    // Strikes the ground, then the air.
    bool OnDone(bool bAborted) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;
    // The position (and unless bPosOnly the direction) on the arc at the tick.
    void CalcPosAndDirectionAt(int tick, bool bPosOnly, SPos3D& pos, Base::CVector3D& vDirection) const;

    // Both bases reach one map object: the shot's answers hold.
    bool IsDestroyed() const override { return CShot::IsDestroyed(); }
    float GetEyeHeight() const override { return 0.0f; }
    float GetSightRange() const override { return 1000.0f; }
    const CViewer* CastToViewer() const override { return this; }
    CViewer* CastToViewer() override { return this; }
    const SPos& GetLandingPoint() const { return m_posLanding; }

private:
    CSuperGunShot() = default;
    void MoveLinks(const CGameTile* pTile);

    Util::CCachedCubicBezier2D m_arc{10};
    SPos m_posStart{-1.0f, 0.0f};
    SPos m_posLanding{-1.0f, 0.0f};
    CMapObjLink* m_apLinks[4] = {};
    bool m_bExplodeNow = false;
};

} // namespace Game

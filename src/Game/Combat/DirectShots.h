// The shots that fly straight from the shooter to the aim point and land once (the fire-rain cloud
// lands ten times): the cannon shell, the stinger missile, the seeker shot, the amplicon shot, the
// fire truck's net, the fire-rain cloud and the mind blaster beam. Each adds to the standard aim
// and landing of CShot what its kind changes.
//
//   CCannonShot::Create(pLauncher, bSuperShot);   // flying; lands after distance ÷ the cannon speed
#pragma once

#include "Game/Combat/Shot.h"
#include "Game/World/Coordinates.h"

namespace Game
{

class CUnit;

class CCannonShot final : public CShot
{
public:
    static CShot* Create(CLauncher* pLauncher, bool bSuperShot);

    Base::CString GetDescription() const override { return Describe(u"Cannon Shot from %s"); }
    int OnBegin() override;
    bool OnDone(bool bAborted) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    // A super shot takes the design's super-shot damage and area, whatever the weapon is now.
    float GetDamage(const CAttackee* pAttackee) const override;
    float GetArea(const SDamagePoint* pPoint) const override;
    float GetDamageFactor() const override;
    float GetAttackRange() const override;
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;

    bool IsSuperShot() const { return m_bSuperShot; }
    // Tiles per tick: the Super Tank's cannon speed for a Super Tank, else the Tank's.
    static float GetSpeed(const CMapObj* pShooter);

private:
    explicit CCannonShot(bool bSuperShot) : m_bSuperShot(bSuperShot) {}

    bool m_bSuperShot;
    SPos3D m_posStart;
};

class CStingerShot final : public CShot
{
public:
    static CShot* Create(CLauncher* pLauncher);

    Base::CString GetDescription() const override { return Describe(u"Stinger Shot from %s"); }
    int OnBegin() override;
    CAttackee* GetTargetAttackee() const override { return m_rTarget.Get(); }
    bool IsAirborne() const override { return true; }
    void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const override;

private:
    CStingerShot() = default;

    Base::TRef<CAttackee> m_rTarget;
    SPos m_posAim;
    float m_fTargetHeight = 0.0f;
    SPos3D m_posStart;
};

// Leads a moving unit target: when its move arrives sooner than the shot would reach it, the
// shot aims at the move's destination tile.
void LeadTarget(SPos& posAim, const SPos& posStart, const CAttackee* pTarget, float fSpeed);

} // namespace Game

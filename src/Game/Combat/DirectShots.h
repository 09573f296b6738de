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

    const char16_t* GetDescriptionLead() const override { return u"Cannon Shot from "; }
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

    const char16_t* GetDescriptionLead() const override { return u"Stinger Shot from "; }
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

// The shots that follow a target reference of their own keep these.
class CTargetedShot : public CShot
{
public:
    CAttackee* GetTargetAttackee() const override { return m_rTarget.Get(); }
    // The target's 3D position while it stands on the map (remembered), else the last one known.
    SPos3D GetTargetPos3D() const;

protected:
    // The target, still standing on the map, or null.
    CAttackee* GetLiveTarget() const;
    // Begins at the launcher's target, shooter and target both on the map: keeps the target and
    // aims the landing, with its miss, from the shooter's position (posStart), fDist away.
    bool BeginAimedAtTarget(SPos& posStart, float& fDist);

    Base::TRef<CAttackee> m_rTarget;
    mutable SPos3D m_posLastTarget;
};

class CExtenderShot final : public CTargetedShot
{
public:
    static constexpr float c_fSpeed = 0.025f;

    static CShot* Create(CLauncher* pLauncher);

    const char16_t* GetDescriptionLead() const override { return u"Seeker Shot from "; }
    int OnBegin() override;
    // Lands where its target is now, or where it was aimed when the target has gone.
    bool OnDone(bool bAborted) override;
    SPos3D CalcPos3D() const override { return m_posStart; }

private:
    CExtenderShot() = default;

    SPos3D m_posStart;
};

class CAmpliconShot final : public CTargetedShot
{
public:
    static CShot* Create(CLauncher* pLauncher);

    const char16_t* GetDescriptionLead() const override { return u"Amplicon Shot from "; }
    int OnBegin() override;
    // Lands between its aim point and where its target is now, and leaves a unit of grunk.
    bool OnDone(bool bAborted) override;
    SPos CalcPos() const override { return m_posStart; }

private:
    CAmpliconShot() = default;

    SPos m_posStart{-1.0f, 0.0f};
    float m_fBlend = 0.0f;
};

class CNetThrow final : public CTargetedShot
{
public:
    static CShot* Create(CLauncher* pLauncher, int nLevel);

    const char16_t* GetDescriptionLead() const override { return u"Firetruck Shot from "; }
    int OnBegin() override;
    bool OnDone(bool bAborted) override;
    // No damage: a unit hit is frozen.
    void DealDamage(SDamageRecord& rec) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    SPos CalcPos() const override { return m_posStart; }
    int GetLevel() const { return m_nLevel; }

private:
    explicit CNetThrow(int nLevel) : m_nLevel(nLevel < 1 ? 1 : nLevel) {}

    SPos m_posStart{-1.0f, 0.0f};
    int m_nLevel;
};

class CFireRainCloud final : public CTargetedShot
{
public:
    static constexpr int c_cHits = 10;
    static constexpr int c_ticksStep = 50;

    static CShot* Create(CLauncher* pLauncher, int nBaseBurn);

    const char16_t* GetDescriptionLead() const override { return u"FireRain Shot from "; }
    int OnBegin() override;
    // Rains on the landing point every 50 ticks, ten times.
    int OnExecute() override;
    bool OnDone(bool) override { return true; }
    float GetDamageAgainst(const CAttackee* pAttackee) const override
    {
        return GetDamage(pAttackee) / float(c_cHits);
    }
    void DealDamage(SDamageRecord& rec) override;
    int GetFlightTicks() const override { return c_cHits * c_ticksStep; }
    SPos CalcPos() const override { return m_posStart; }
    int GetHitsLeft() const { return m_cHitsLeft; }

private:
    explicit CFireRainCloud(int nBaseBurn) : m_nBaseBurn(nBaseBurn < 1 ? 1 : nBaseBurn) {}

    SPos m_posStart{-1.0f, 0.0f};
    int m_nBaseBurn;
    int m_cHitsLeft = c_cHits;
};

class CMindBlasterShot final : public CTargetedShot
{
public:
    static CShot* Create(CLauncher* pLauncher, bool bMadness);

    const char16_t* GetDescriptionLead() const override { return u"MindBlasterShot from "; }
    // The beam lasts until just before the next shot.
    int OnBegin() override;
    bool OnDone(bool bAborted) override;
    void SetTarget(CAttackee* pTarget) override { m_rTarget = pTarget; }
    void DealDamage(SDamageRecord& rec) override;
    bool OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea) override;
    SPos CalcPos() const override;

private:
    CMindBlasterShot() = default;
};

// The ticks a net freezes a unit: (level + 1) × the whole part of CaptureBasisTime ÷ the radius,
// at least 1; a radius of 0 counts as the smallest one, so the ticks stay finite.
int CalcNetFreezeTicks(int nLevel, float fVulnerabilityRadius);
// The burn a fire-rain cloud adds: floor(v ÷ 3 + level + 0.5), v the launcher's damage value.
int CalcFireRainBurn(int nLevel, float fLauncherDamage);

// Leads a moving unit target: when its move arrives sooner than the shot would reach it, the
// shot aims at the move's destination tile.
void LeadTarget(SPos& posAim, const SPos& posStart, const CAttackee* pTarget, float fSpeed);

} // namespace Game

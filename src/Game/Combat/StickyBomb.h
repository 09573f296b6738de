// Sticky bombs: the thrown bomb (CStickyBombShot, a tracking simple shot) sticks to its target
// with a chance that grows with the target's size and goes off "Timer" ticks after the impact
// wherever the target is then. A bomb that misses, or whose target goes, falls and becomes a
// bomb lying on a tile (CStickyBombOnGround, type 7, 1 hit point, neutral) that any team may
// shoot before it goes off. Both explode as a generic explosion of the thrower's player:
//
//   g_balance.m_stickyBomb.pfnCreateShot == &CStickyBombShot::Create
#pragma once

#include "Game/Combat/Attackee.h"
#include "Game/Combat/SimpleShot.h"
#include "base/Smart.h"

namespace Game
{

class CAttacker;
class IGamePlayer;

// What a bomb's explosion is built from.
class CStickBombCommon
{
public:
    // Where the bomb goes off now, and on which layer.
    virtual void GetBlastInfo(SPos& pt, bool& bAirborne) const = 0;
    void Explode() const;

    bool m_bFriendlyFire = true;
    Base::TBackPtr<IGamePlayer> m_pBombPlayer;
    Base::TBackPtr<CAttacker> m_pBombAttacker;
    float m_fArea = 0.0f;

protected:
    ~CStickBombCommon() = default;
};

class CStickyBombShot final : public CTrackingShot, public CStickBombCommon
{
public:
    static CSimpleShot* Create(SSimpleShotParams* pParams, bool bCreation);

    int OnExecute() override;
    void OnImpact() override;
    void Destroy() override;
    // The object it sticks to is being flagged for deletion: the bomb falls.
    void OnGameObjDeleted(CGameObj* pObj) override;
    void Drop();

    void GetBlastInfo(SPos& pt, bool& bAirborne) const override;
    IGameMapObj* GetCarrierObj() const override;
    // The thrown bomb's attack range is a balance value nobody sets.
    float GetAttackRange() const override { return 0.0f; }
    float GetSecondsToExplosion() const;
    CMapObj* GetStuckTo() const { return m_pStuckTo; }
    int GetExplosionTick() const { return m_tickExplosion; }
    // The chance that a target of the vulnerability radius is hit: its share of the curve's area.
    static float CalcStickChance(float fRadius);

private:
    void Unstick();

    bool m_bPendingImpact = true;
    int32_t m_tickExplosion = -1;
    CMapObj* m_pStuckTo = nullptr;
};

class CStickyBombOnGround final : public CAttackee, public CStickBombCommon
{
public:
    static CStickyBombOnGround* Create(const CStickyBombShot* pThrown, STileIndex ti);

    float GetMaxHitPoints() const override { return 1.0f; }
    float GetVulnerabilityRadius() const override { return 0.05f; }
    void Destroy() override;
    void GetBlastInfo(SPos& pt, bool& bAirborne) const override;
    float GetSecondsToExplosion() const;
    int GetExplosionTick() const { return m_tickExplosion; }
    // The safe event's call: the blast, after which the bomb is gone even when its own blast
    // spared it.
    void OnTimer();

private:
    CStickyBombOnGround() = default;
    ~CStickyBombOnGround() override = default;

    int32_t m_tickExplosion = -1;
};

} // namespace Game

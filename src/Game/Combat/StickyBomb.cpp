/*
 * Carries a sticky bomb from impact to blast. The thrown shot's task runs twice: the first run
 * rolls whether it sticks and sets the explosion tick, the second explodes. A miss, or the loss of
 * the object it sticks to, replaces the shot with an attackee lying on a tile, which copies the
 * thrower, the area and any running timer and explodes from a scheduled event. Both kinds share
 * one explosion routine, each supplying its own blast point and layer.
 */
#include "Game/Combat/StickyBomb.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/GenericExplosion.h"
#include "Game/Combat/Weapon.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nBlastEffect = 1;
constexpr float c_fNoExplosion = -1.0f;

// The lying bomb's explosion, called only while the bomb has not been destroyed.
class CBombTimer final : public ISimpleEventHandler
{
public:
    explicit CBombTimer(CStickyBombOnGround* pBomb) : m_pBomb(pBomb) {}
    int Fire(void*) override
    {
        m_pBomb->OnTimer();
        return c_nStepDone;
    }

private:
    CStickyBombOnGround* m_pBomb;
};

// At 100 ticks a second, a tick 250 ahead gives 2.5; an unset tick (-1) gives -1.
float SecondsTo(int tick)
{
    return tick == -1 ? c_fNoExplosion : float(tick - ITimeLine::s_ticksNow) / 100.0f;
}

} // namespace

// ---- common ----

void CStickBombCommon::Explode() const
{
    SPos pt;
    bool bAirborne = false;
    GetBlastInfo(pt, bAirborne);
    // With no player held, the blast is the neutral player's. The two layer flags below are
    // opposites, so it is either a ground or an air explosion.
    IGamePlayer* pPlayer = m_pBombPlayer.Get() ? m_pBombPlayer.Get() : g_pNeutralPlayer;
    CGenericExplosion::Create(pPlayer, m_pBombAttacker.Get(), m_bFriendlyFire, pt.x, pt.y, g_balance.m_stickyBomb.fDamage,
                              m_fArea, !bAirborne, bAirborne, c_nBlastEffect, c_nBlastEffect);
}

// ---- the thrown bomb ----

CSimpleShot* CStickyBombShot::Create(SSimpleShotParams* pParams, bool bCreation)
{
    CStickyBombShot* p = new CStickyBombShot();
    p->m_bPendingImpact = true;
    p->m_tickExplosion = -1;
    p->m_pStuckTo = nullptr;
    p->Init(pParams, bCreation);
    CAttackee* pOwner = p->GetLiveOwner();
    CAttacker* pAttacker = pOwner ? pOwner->CastToAttacker() : nullptr;
    const CWeapon* pWeapon = pAttacker ? pAttacker->GetWeapon() : nullptr;
    // Friendly fire stays on unless a live owner's weapon has selective fire; a shot without owner
    // or weapon spares nobody.
    p->m_bFriendlyFire = !(pWeapon && pWeapon->HasSelectiveFire());
    if (pAttacker)
    {
        p->m_pBombPlayer.Set(pAttacker->GetGamePlayer());
        p->m_pBombAttacker.Set(pAttacker);
    }
    p->m_fArea = p->GetAbility()->fArea;
    return p;
}

float CStickyBombShot::CalcStickChance(float fRadius)
{
    const Util::CGraphTableWithAreaCache& curve = g_balance.m_stickyBomb.m_accuracyGround;
    const float fTotal = curve.GetTotalArea();
    // A curve without area never sticks: no division by 0 reaches the draw.
    return fTotal > 0.0f ? curve.GetArea_ForUserDataPart(fRadius) / fTotal : 0.0f;
}

int CStickyBombShot::OnExecute()
{
    // The flag tells the two runs apart: set means the impact is still due, clear means the timer
    // has run out.
    if (!m_bPendingImpact)
    {
        Explode();
        return c_nStepDone;
    }
    m_bPendingImpact = false;
    OnImpact();
    const int ticksTimer = g_balance.m_stickyBomb.ticksTimer;
    // Set after the impact, so a bomb dropped during it still shows -1 and the lying bomb starts a
    // full timer of its own.
    m_tickExplosion = ITimeLine::s_ticksNow + ticksTimer;
    return std::max(1, ticksTimer);
}

void CStickyBombShot::OnImpact()
{
    CMapObj* pTarget = GetParams()->rTarget.Get();
    CAttackee* pAttackee = pTarget ? pTarget->CastToAttackee() : nullptr;
    // Without an attackee there is no roll and no lying bomb: the shot stays and explodes when its
    // timer ends.
    if (!pAttackee)
        return;
    if (!pTarget->IsOnMap() || pTarget->IsDestroyed())
    {
        Drop();
        return;
    }
    const float fChance = CalcStickChance(pAttackee->GetVulnerabilityRadius());
    // One draw for each impact on an attackee still on the map; an added or skipped draw would
    // shift the generator's later numbers.
    const float u = g_rng.RandomUniform();
    // If 2 of the curve's total area of 8 belong to the radius, the chance is 0.25: a draw of 0.2
    // sticks, 0.3 misses.
    if (u <= fChance)
    {
        pTarget->SetAttached(true, this);
        m_pStuckTo = pTarget;
        return;
    }
    if (g_psinkGFX)
        g_psinkGFX->ShowMapObjMessage(pTarget, Base::CString(u"Miss"));
    Drop();
}

void CStickyBombShot::Unstick()
{
    if (CMapObj* pStuck = m_pStuckTo)
    {
        // Cleared before the target is told, so a call back into the bomb finds it no longer stuck
        // and cannot drop it again.
        m_pStuckTo = nullptr;
        pStuck->SetAttached(false, this);
    }
}

void CStickyBombShot::OnGameObjDeleted(CGameObj* pObj)
{
    if (m_pStuckTo && pObj == static_cast<CGameObj*>(m_pStuckTo))
    {
        m_pStuckTo = nullptr; // the flagged object forgets its listeners itself
        Drop();
    }
}

// The lying bomb copies its data from this shot, so it is created before the shot is destroyed.
// Unsticking first loses no position, since the blast point comes from the shot's parameters.
void CStickyBombShot::Drop()
{
    Unstick();
    SPos pt;
    bool bAirborne = false;
    GetBlastInfo(pt, bAirborne);
    CStickyBombOnGround::Create(this, pt.TileIndex());
    Destroy();
}

void CStickyBombShot::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Releases the target, which would otherwise stay attached to a destroyed shot.
    Unstick();
    CSimpleShot::Destroy();
}

void CStickyBombShot::GetBlastInfo(SPos& pt, bool& bAirborne) const
{
    // The shot's own position is the fallback when the target is gone, or when neither it nor its
    // carrier is on the map.
    pt = GetPos();
    bAirborne = false;
    const CMapObj* pTarget = GetParams() ? GetParams()->rTarget.Get() : nullptr;
    if (!pTarget || pTarget->IsDestroyed())
        return;
    if (pTarget->IsOnMap())
    {
        pt = pTarget->GetPos();
        bAirborne = pTarget->IsAirborne();
        return;
    }
    // A target off the map, such as a unit inside a transport, puts the blast at its carrier and
    // on the carrier's layer.
    if (const IGameMapObj* pCarrier = pTarget->GetCarrierObj())
        if (const CMapObj* pCarrierObj = dynamic_cast<const CMapObj*>(pCarrier); pCarrierObj && pCarrierObj->IsOnMap())
        {
            pt = pCarrierObj->GetPos();
            bAirborne = pCarrierObj->IsAirborne();
        }
}

IGameMapObj* CStickyBombShot::GetCarrierObj() const
{
    return m_pStuckTo;
}

float CStickyBombShot::GetSecondsToExplosion() const
{
    return SecondsTo(m_tickExplosion);
}

// ---- the lying bomb ----

CStickyBombOnGround* CStickyBombOnGround::Create(const CStickyBombShot* pThrown, STileIndex ti)
{
    CStickyBombOnGround* p = new CStickyBombOnGround();
    p->m_bFriendlyFire = pThrown->m_bFriendlyFire;
    p->m_pBombPlayer.Set(pThrown->m_pBombPlayer.Get());
    p->m_pBombAttacker.Set(pThrown->m_pBombAttacker.Get());
    p->m_fArea = pThrown->m_fArea;
    const int now = ITimeLine::s_ticksNow;
    // A running timer is kept: a bomb due at tick 1300 that falls at 1200 explodes 100 ticks
    // later.
    p->m_tickExplosion = pThrown->GetExplosionTick() == -1 ? now + g_balance.m_stickyBomb.ticksTimer
                                                            : pThrown->GetExplosionTick();
    // The object itself is neutral, while its blast still counts for the thrower's player copied
    // above.
    const SCreateParams params(MO_STICKY_BOMB_ON_GROUND, ti, g_pNeutralPlayer);
    p->Init(params, -1.0f, -1.0f);
    p->OnFinishMapObjInit(SFinishInitParams{&params, false});
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleSafeEvent(new CBombTimer(p), p, std::max(0, p->m_tickExplosion - now));
    return p;
}

void CStickyBombOnGround::OnTimer()
{
    Explode();
    // A blast that spared the bomb (no friendly fire) would leave it lying for ever.
    if (!IsDestroyed() && GetHitPoints() > 0.0f)
        Destroy();
}

void CStickyBombOnGround::Destroy()
{
    if (IsDestroyed())
        return;
    FlagForDeletion();
    OnDestroyAttackee();
    OnDestroy();
}

void CStickyBombOnGround::GetBlastInfo(SPos& pt, bool& bAirborne) const
{
    pt = GetPos();
    bAirborne = IsAirborne();
}

float CStickyBombOnGround::GetSecondsToExplosion() const
{
    return SecondsTo(m_tickExplosion);
}

} // namespace Game

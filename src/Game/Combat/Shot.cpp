/*
 * Carries a shot from launch to removal for the kinds derived from it. Init ties the shot to its
 * launcher and owner and schedules it; OnDone deals the damage at m_landing with the shot itself
 * as the source; OnDestroy undoes what Init set up. As a damage source the shot has no values of
 * its own: it passes the questions on to the owner's current weapon, or to the launcher once the
 * owner has none. The aim helpers are for the kinds to use when they work out where to land.
 */
#include "Game/Combat/Shot.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Launcher.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/World/MapObjLink.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <climits>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nChannelAsync = 12;

THashGame<IGameMapObj> s_aLivePipeTorpedoes;
THashGame<IGameMapObj> s_aLiveSuperGunShots;

} // namespace

THashGame<IGameMapObj>& CGame::GetAllLivePipeTorpedoGunShots()
{
    return s_aLivePipeTorpedoes;
}

THashGame<IGameMapObj>& CGame::GetAllLiveSuperGunShots()
{
    BASE_ASSERT_TEXT(false, "0");
    return s_aLiveSuperGunShots;
}

CShot::~CShot() = default;

// ---- launch and removal ----

void CShot::Init(MO_TYPE type, bool bLink, CLauncher* pLauncher)
{
    // The launcher must not be null. Its reference is set first, as the shot's description and its
    // damage answers go through it.
    SetLauncher(pLauncher);
    CAttacker* pOwner = pLauncher->GetOwnerAttacker();
    IDamageSource::Init(pLauncher->GetDesign(), pOwner);
    m_tickLaunch = ITimeLine::s_ticksNow;
    if (bLink && pOwner && pOwner->IsOnMap())
        m_pLink = CreateMapObjLink(pOwner->GetTileIndex(), this);
    // The empty tile index creates the shot without a place; PlaceLanding or a kind's own step
    // gives it one.
    const SCreateParams params(type, STileIndex(), pOwner ? pOwner->GetGamePlayer() : nullptr);
    InitFromCreateParams(params);
    if (pOwner)
        m_rCreditRecord = pOwner->GetCreditRecord();
    pLauncher->AddShot(this);
    OnFinishMapObjInit(SFinishInitParams{&params, false});
    // Comes last, so that the launcher, the credit record and the launcher's list are in place
    // before the time line can call the shot.
    Start();
}

void CShot::SetLauncher(CLauncher* pLauncher)
{
    m_rLauncher = pLauncher;
}

void CShot::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged before the removal, so that IsDestroyed already holds while it runs and a nested
    // Destroy returns above.
    FlagForDeletion();
    OnDestroy();
}

void CShot::OnDestroy()
{
    // The link may have been destroyed before the shot, so it is asked first.
    if (m_pLink && !m_pLink->IsDestroyed())
        m_pLink->Destroy();
    m_pLink = nullptr;
    // Still scheduled: the flight ends without damage.
    CSimpleWorker::OnDestroy();
    CMapObj::OnDestroy();
    // The counted reference keeps the launcher alive here, so it can still take the shot off its
    // list.
    if (CLauncher* pLauncher = m_rLauncher.Get())
        pLauncher->RemoveShot(this);
    // The owner goes last: the shot's description names it, and this may be its last reference.
    ReleaseOwner();
}

bool CShot::OnDone(bool bAborted)
{
    // An aborted flight deals no damage.
    if (!bAborted)
        IssueDamage(this, m_landing);
    return true;
}

void CShot::AppendDescription(Base::CTextBuffer& text) const
{
    // The limit holds while this object lives, so it must stay in scope until both parts are
    // appended.
    Base::CTextBuffer::CLimit piece(text, 100);
    text.Append(GetDescriptionLead());
    // The launcher's description, in place: a kind that describes itself otherwise than the
    // launchers appends its GetDescription there.
    if (const CLauncher* pLauncher = m_rLauncher.Get())
        pLauncher->AppendDescription(text);
}

// ---- damage source ----

CMapObj* CShot::GetOwner() const
{
    return GetOwnerMapObj();
}

CWeapon* CShot::GetCurrentWeapon() const
{
    // The owner's weapon of the moment; an owner that lost it (killed in flight) leaves the shot
    // its launcher, so the shot still lands with the damage it was fired with.
    CMapObj* pOwner = GetOwner();
    CAttacker* pAttacker = pOwner ? pOwner->CastToAttacker() : nullptr;
    // The weapon is looked up at each question, so an owner that changed weapons in flight answers
    // with the new one.
    if (pAttacker && pAttacker->GetWeapon())
        return pAttacker->GetWeapon();
    return m_rLauncher.Get();
}

float CShot::GetDamage(const CAttackee* pAttackee) const
{
    const CWeapon* pWeapon = GetCurrentWeapon();
    return pWeapon ? pWeapon->GetDamage(pAttackee) : 0.0f;
}

float CShot::GetArea(const SDamagePoint* pPoint) const
{
    const CWeapon* pWeapon = GetCurrentWeapon();
    return pWeapon ? pWeapon->GetArea(pPoint) : 0.0f;
}

IGamePlayer* CShot::GetOwnerPlayer() const
{
    IGamePlayer* pPlayer = nullptr;
    // The launcher is asked only when there is no owner, not when the owner has no player.
    if (CMapObj* pOwner = GetOwner())
        pPlayer = pOwner->GetGamePlayer();
    else if (const CLauncher* pLauncher = m_rLauncher.Get())
        pPlayer = pLauncher->GetOwnerPlayer();
    // A shot still in flight when its player left the game (and was freed) lands as nobody's:
    // the owner keeps the player's address, which is only compared here, never followed.
    for (int i = 0; pPlayer && i < g_aPlayers.Count(); ++i)
        if (static_cast<IGamePlayer*>(g_aPlayers[i]) == pPlayer)
            return pPlayer;
    return nullptr;
}

IGameAttackee* CShot::GetTarget() const
{
    const CWeapon* pWeapon = GetCurrentWeapon();
    return pWeapon ? pWeapon->GetTarget() : nullptr;
}

bool CShot::IsFriendlyFireOn() const
{
    const CWeapon* pWeapon = GetCurrentWeapon();
    return pWeapon && pWeapon->IsFriendlyFireOn();
}

CAttackee* CShot::GetTargetAttackee() const
{
    const CWeapon* pWeapon = GetCurrentWeapon();
    return pWeapon ? pWeapon->GetTargetAttackee() : nullptr;
}

bool CShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    CLauncher* pLauncher = m_rLauncher.Get();
    // Without a launcher the caller's result goes back unchanged.
    return pLauncher ? pLauncher->OnHit(bHitAnything, rec, pt, fArea) : bHitAnything;
}

// ---- what the front end reads ----

float CShot::GetDamageFactor() const
{
    // Asks the launcher and not GetCurrentWeapon, so the factor stays that of the weapon that
    // fired.
    const CLauncher* pLauncher = m_rLauncher.Get();
    return pLauncher ? pLauncher->GetDamageFactor() : 1.0f;
}

float CShot::GetAttackRange() const
{
    const CLauncher* pLauncher = m_rLauncher.Get();
    if (!pLauncher)
        return 0.0f;
    const CAttackee* pTarget = pLauncher->GetTargetAttackee();
    // With no target on the map there is no point to measure at, and the launcher is asked for its
    // area without one.
    if (!pTarget || !pTarget->IsOnMap())
        return pLauncher->GetEffectiveArea(nullptr);
    const SDamagePoint pt(pTarget->GetPos().x, pTarget->GetPos().y, pTarget->IsAirborne());
    return pLauncher->GetEffectiveArea(&pt);
}

// ---- the standard aim ----

void CShot::AddMissAndClip(SPos& posAim, float d, float fFactor) const
{
    // Needs the launcher set. The miss comes from the game's generator, so this belongs to the
    // launch and not to a front end query, which would disturb the sequence of draws.
    const Base::CVector2D v = m_rLauncher->CalcMissVector(d, g_rng);
    posAim.x += v.x * fFactor;
    posAim.y += v.y * fFactor;
    // The miss can push the point over the border, so clipping has to come after it.
    posAim.ClipFromBorder();
}

bool CShot::SnapToBlockingTile(SPos& posAim) const
{
    const CLauncher* pLauncher = m_rLauncher.Get();
    if (!pLauncher || !pLauncher->IsDirectFire() || !posAim.IsOnMap())
        return false;
    // Goes in as the aimed tile and, when the way is blocked, comes back as the blocking one.
    STileIndex ti = posAim.TileIndex();
    if (!pLauncher->FindBlockingTile(ti))
        return false;
    posAim = ti.ToPos();
    return true;
}

bool CShot::CheckLineOfFire() const
{
    CLauncher* pLauncher = m_rLauncher.Get();
    const CAttackee* pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    // With no target on the map, or a weapon that does not fire directly, there is no line to
    // check and the answer is true.
    if (!pTarget || !pLauncher->IsDirectFire() || !pTarget->IsOnMap())
        return true;
    STileIndex ti = pTarget->GetTileIndex();
    if (!pLauncher->FindBlockingTile(ti))
        return true;
    CAttacker* pOwner = pLauncher->GetOwnerAttacker();
    // Only a blocked line gets here, and the owner then decides whether the shot goes on. Without
    // an owner it does.
    return !pOwner || pOwner->OnShotObstructed();
}

void CShot::PlaceLanding(const SPos& pos, bool bAirborne)
{
    // The record and the map object move together, so the damage falls where the shot is seen to
    // land.
    m_landing = SDamagePoint(pos.x, pos.y, bAirborne);
    SetPos(pos);
}

int CShot::CalcFlightTicks(float d, float fSpeed)
{
    // A speed of 0 (or a broken value) would give infinity: such a shot lands next tick.
    if (!(fSpeed > 0.0f))
        return 1;
    const float t = d / fSpeed;
    // Written as a negated test so that NaN gets in here too: it lands after 1 tick, while a time
    // too long for an int is held at INT_MAX. Casting either would be undefined.
    if (!(t < float(INT_MAX)))
        return std::isnan(t) ? 1 : INT_MAX;
    // Distance 12 at speed 5 gives 2.4, so 2 ticks; distance 1 gives 0.2, raised to 1.
    return std::max(int(t), 1);
}

void CShot::TraceLanding() const
{
    TraceLanding(SPos(m_landing.x, m_landing.y));
}

void CShot::TraceLanding(const SPos& pos) const
{
    BASE_TRACE_PARTS(c_nChannel, 3, *this, u" has landed at (", Base::SFixedPart{double(pos.x), 1, 1}, u", ",
                     Base::SFixedPart{double(pos.y), 1, 1}, u").\n");
}

bool CShot::OnLandingDone(bool bAborted)
{
    // Traced before the damage is dealt, so the landing stands in the trace ahead of what it
    // causes.
    if (!bAborted)
        TraceLanding();
    return CShot::OnDone(bAborted);
}

bool CShot::OnHitWithImpact(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea,
                            PFN_IMPACT pfnImpact)
{
    // The launcher's answer is kept and returned; the front end cannot change it.
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    // The sink may be null. Where it is set it hears of the impact even when nothing was hit, and
    // it gets the landing record, not pt.
    if (g_psinkGFX)
        (g_psinkGFX->*pfnImpact)(m_landing, GetDamageFactor(), fArea);
    return b;
}

void CShot::TraceFiring(const SPos3D& posStart, const SPos& posAim) const
{
    BASE_TRACE(c_nChannel, 3, u"Firing %s from %s to %s\n", GetDescription().c_str(),
               posStart.GetDescription().c_str(),
               Base::CString(35, u"(%1.1f, %1.1f)", double(posAim.x), double(posAim.y)).c_str());
}

void CShot::TraceIfAskedInGameLoop()
{
    if (g_bInGameLoop)
        BASE_TRACE(c_nChannelAsync, 2, u"CalcPosAndDirection3D() called in game loop!\n");
}

} // namespace Game

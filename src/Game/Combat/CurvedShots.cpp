/*
 * Aims, flies and lands four kinds of shot on Bézier arcs. A Create function makes the shot,
 * OnBegin fixes its aim and landing tick, OnExecute (where overridden) spaces the waits, and
 * OnDone handles the landing; IssueDamage then calls back DealDamage for each victim and OnHit
 * once at the end. The artillery shell and acid bomb build their arcs only when
 * CalcPosAndDirection3D asks, so those may use the front end's ground height. The super gun shell
 * moves along its arc in the simulation, so its arc must rest on game state alone.
 */
#include "Game/Combat/CurvedShots.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Launcher.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjLink.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Vector3D.h"

#include <climits>
#include <cmath>
#include <new>

namespace Game
{

namespace
{

// Part of m_tickLanding for the artillery shell, cruise missile and acid bomb, so FlightFraction
// spreads their drawn flight over these ticks too.
constexpr int c_ticksFinalWait = 150;
constexpr float c_fArtilleryTicksPerTile = 35.0f;
// Tiles per tick, unlike the artillery constant, which is ticks per tile: 0.02 means 50 ticks for
// each tile.
constexpr float c_fCruiseMissileSpeed = 0.02f;
constexpr float c_fSuperGunSpeed = 0.03f;
constexpr float c_fQuarterTurn = 1.5707963f;
// Floor for the arc's ground length where it is a divisor, so a shot at its own position divides
// by this and not by zero.
constexpr float c_fMinArcLength = 0.0001f;
// The super gun shell's links, in tiles from its tile.
constexpr int c_aLinkOffsets[4][2] = {{15, 15}, {-15, 15}, {15, -15}, {-15, -15}};

Base::CVector2D V(float x, float y)
{
    return Base::CVector2D(x, y);
}

// x ticks, truncated and held to the int range; at least 1.
int WholeTicksAtLeastOne(float x)
{
    // Written as a negated test so that NaN, which fails every comparison, is caught here too.
    // Half of INT_MAX leaves room for the callers to add the current tick and the final wait.
    if (!(x < float(INT_MAX / 2)))
        return std::isnan(x) ? 1 : INT_MAX / 2;
    return std::max(int(x), 1);
}

// The unit ground direction from a to b with the arc's slope as height; zero in the plane when
// they coincide.
Base::CVector3D ArcDirection(const SPos& a, const SPos& b, const Util::ICurveBase& arc, float t)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f)
        dx /= len, dy /= len;
    // Every arc here starts with two equal control points, so its derivative is zero at t = 0; the
    // test then gives a level direction instead of a division by zero.
    const float ddx = arc.GetDX(t);
    return Base::CVector3D(dx, dy, ddx != 0.0f ? arc.GetDY(t) / ddx : 0.0f);
}

// Without a renderer the height is 0, so the result may differ between peers and must not reach
// the simulation; only the front-end arcs use it.
float FrontEndGroundHeight(const SPos& pos)
{
    return g_psinkGFX ? float(g_psinkGFX->CalcPos3D(pos)) : 0.0f;
}

// Share of the flight that has passed, held to 0..1: launched at tick 1000 with 500 ticks of
// flight, tick 1200 gives 0.4. A flight of no length counts as finished.
float FlightFraction(int tickLaunch, int ticksFlight)
{
    if (ticksFlight <= 0)
        return 1.0f;
    const float f = float(ITimeLine::s_ticksNow - tickLaunch) / float(ticksFlight);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// What an OnBegin needs from its launcher. The pointers are filled in even when
// GetShooterAndTarget returns false, and may then be null.
struct SShooterAndTarget
{
    CLauncher* pLauncher = nullptr;
    CAttacker* pShooter = nullptr;
    CAttackee* pTarget = nullptr;
};

// The launcher (asserted), its owner and target; false unless both stand on the map.
bool GetShooterAndTarget(CLauncher* pLauncher, SShooterAndTarget& st)
{
    BASE_ASSERT_TEXT(pLauncher, "pWeapon");
    st.pLauncher = pLauncher;
    st.pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    st.pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    return st.pShooter && st.pTarget && st.pShooter->IsOnMap() && st.pTarget->IsOnMap();
}

} // namespace

// ---- shared damage ----

void CArcShot::DealDamage(SDamageRecord& rec)
{
    CShot::DealDamage(rec);
    // Drawn before the cast, so each hit uses up one random number whatever the target is; moving
    // it would shift the later draws of the game.
    if (g_rng.Random(2) != 0)
        return;
    // The damage is read from the record after CShot::DealDamage has had it by reference, so any
    // change made there counts for the burn.
    if (CAttackee* pVictim = dynamic_cast<CAttackee*>(rec.pTarget))
        pVictim->AddBurn(0.5f * rec.fDamage, GetOwner());
}

// ---- artillery shell ----

CShot* CArtilleryShot::Create(CLauncher* pLauncher)
{
    CArtilleryShot* p = new (std::nothrow) CArtilleryShot();
    if (p)
        p->Init(MO_ARTILLERY_SHOT, true, pLauncher);
    return p;
}

// Needs shooter and target on the map, otherwise the shot is aborted. The whole flight is a single
// wait: 10 tiles give 10 × 35 + 150 = 500 ticks.
int CArtilleryShot::OnBegin()
{
    SShooterAndTarget st;
    if (!GetShooterAndTarget(GetLauncher(), st))
        return c_nStepAborted;
    SPos posAim = st.pTarget->GetPos();
    const SPos posStart = st.pShooter->GetPos();
    m_posStart = SPos3D(posStart.x, posStart.y, st.pShooter->CalcAltitude());
    AddMissAndClip(posAim, posStart.Dist(posAim));
    // Measured again because the miss and the clipping may have moved posAim; the flight time
    // follows the point really aimed at.
    const float d = posStart.Dist(posAim);
    TraceFiring(m_posStart, posAim);
    PlaceLanding(posAim, false);
    const int ticks = WholeTicksAtLeastOne(d * c_fArtilleryTicksPerTile + float(c_ticksFinalWait));
    m_tickLanding = ITimeLine::s_ticksNow + ticks;
    return ticks;
}

bool CArtilleryShot::OnDone(bool bAborted)
{
    return OnLandingDone(bAborted);
}

bool CArtilleryShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    return OnHitWithImpact(bHitAnything, rec, pt, fArea, &IGFXGameSink::OnArtilleryShotImpact);
}

// Builds the arc on the first query, then looks up the point by travelled length, so the shell
// covers equal lengths of the curve in equal times.
void CArtilleryShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    TraceIfAskedInGameLoop();
    const SPos posEnd(m_landing.x, m_landing.y), posStart = m_posStart.Pos();
    if (!m_bArcBuilt)
    {
        const float d = posStart.Dist(posEnd), h0 = m_posStart.z;
        m_arc.Set(V(0.0f, h0 + 1.8f), V(0.0f, h0 + 1.8f), V(d / 4.0f, h0 + 10.0f),
                  V(d, FrontEndGroundHeight(posEnd)));
        m_bArcBuilt = true;
    }
    const float t =
        m_arc.FindTGivenLength(FlightFraction(GetLaunchTick(), GetFlightTicks()) * m_arc.GetLength());
    // The share of the ground track still ahead: at 30 of 40 tiles k is 0.25, and the position
    // lies a quarter of the track short of the end.
    const float k = 1.0f - m_arc.GetX(t) / std::max(m_arc.GetPoint(3).x, c_fMinArcLength);
    pos =
        SPos3D(posEnd.x - (posEnd.x - posStart.x) * k, posEnd.y - (posEnd.y - posStart.y) * k, m_arc.GetY(t));
    vDirection = ArcDirection(posStart, posEnd, m_arc, t);
}

// ---- cruise missile ----

CShot* CCruiseMissileShot::Create(CLauncher* pLauncher)
{
    CCruiseMissileShot* p = new (std::nothrow) CCruiseMissileShot();
    if (p)
        p->Init(MO_CRUISE_MISSILE, true, pLauncher);
    return p;
}

int CCruiseMissileShot::OnBegin()
{
    SShooterAndTarget st;
    if (!GetShooterAndTarget(GetLauncher(), st))
        return c_nStepAborted;
    CheckLineOfFire(); // not a direct-fire weapon: no effect
    SPos posAim = st.pTarget->GetPos();
    m_posStart = st.pShooter->GetPos();
    const float h0 = st.pShooter->CalcAltitude();
    // Taken before the miss, so flight time and arc length follow the distance to the target
    // itself. CalcPosAndDirection3D scales by the arc's last x, so the drawn missile still ends at
    // the landing point.
    const float d = m_posStart.Dist(posAim);
    AddMissAndClip(posAim, d);
    TraceFiring(SPos3D(m_posStart.x, m_posStart.y, h0), posAim);
    SnapToBlockingTile(posAim);
    PlaceLanding(posAim, false);
    const CGameTile* pTile = posAim.GetGameTile();
    const float hEnd = pTile ? pTile->GetAltitude() : 0.0f;
    m_arc.Set(V(0.0f, h0), V(0.0f, h0), V(d / 4.0f, h0 + 10.0f), V(d, hEnd));
    const int ticks = WholeTicksAtLeastOne(d / c_fCruiseMissileSpeed);
    m_tickLanding = ITimeLine::s_ticksNow + ticks + c_ticksFinalWait;
    return ticks;
}

// For 10 tiles OnBegin waits 500 ticks, this then asks for 150 more, and the call at tick 650
// finds the landing tick reached.
int CCruiseMissileShot::OnExecute()
{
    return ITimeLine::s_ticksNow < m_tickLanding ? c_ticksFinalWait : c_nStepDone;
}

bool CCruiseMissileShot::OnDone(bool bAborted)
{
    return OnLandingDone(bAborted);
}

bool CCruiseMissileShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt,
                               float fArea)
{
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    // The impact is shown whether or not anything was hit; the return value stays that of
    // CShot::OnHit.
    if (g_psinkGFX)
        g_psinkGFX->OnCruiseMissileImpact(m_landing, fArea);
    return b;
}

void CCruiseMissileShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    TraceIfAskedInGameLoop();
    const SPos posEnd(m_landing.x, m_landing.y);
    // The time fraction serves directly as the curve parameter, so the missile speeds up over the
    // ground: with control points at 0, 0, d/4 and d, half the time covers only about 22% of the
    // track.
    const float f = FlightFraction(GetLaunchTick(), GetFlightTicks());
    const float k = m_arc.GetX(f) / std::max(m_arc.GetPoint(3).x, c_fMinArcLength);
    pos = SPos3D(m_posStart.x + (posEnd.x - m_posStart.x) * k, m_posStart.y + (posEnd.y - m_posStart.y) * k,
                 m_arc.GetY(f));
    vDirection = ArcDirection(m_posStart, posEnd, m_arc, f);
}

// ---- acid bomb ----

CShot* CAcidBombShot::Create(CLauncher* pLauncher, int nAcidLevel)
{
    CAcidBombShot* p = new (std::nothrow) CAcidBombShot(nAcidLevel);
    if (p)
        p->Init(MO_ACID_SPIT_SHOT, true, pLauncher);
    return p;
}

// Keeps the miss as an offset from the target instead of a fixed point, so that the aim can move
// with the target. The landing placed here is what OnDone falls back on when the target is gone.
int CAcidBombShot::OnBegin()
{
    SShooterAndTarget st;
    if (!GetShooterAndTarget(GetLauncher(), st))
        return c_nStepAborted;
    m_rTarget = st.pTarget;
    const SPos posStart = st.pShooter->GetPos(), posTarget = st.pTarget->GetPos();
    m_posStart = SPos3D(posStart.x, posStart.y, st.pShooter->CalcAltitude());
    const float d = posStart.Dist(posTarget);
    const Base::CVector2D v = st.pLauncher->CalcMissVector(d, g_rng);
    m_offset = SPos(v.x, v.y);
    TraceFiring(m_posStart, posTarget);
    SPos posAim(posTarget.x + m_offset.x, posTarget.y + m_offset.y);
    posAim.ClipFromBorder();
    m_posLastTarget = posTarget;
    PlaceLanding(posAim, false);
    const int ticks = WholeTicksAtLeastOne(d * c_fArtilleryTicksPerTile);
    m_tickLanding = ITimeLine::s_ticksNow + ticks + c_ticksFinalWait;
    return ticks;
}

int CAcidBombShot::OnExecute()
{
    return ITimeLine::s_ticksNow < m_tickLanding ? c_ticksFinalWait : c_nStepDone;
}

bool CAcidBombShot::OnDone(bool bAborted)
{
    if (bAborted)
        return true;
    TraceLanding();
    SDamagePoint pt = m_landing;
    const CAttackee* pTarget = m_rTarget.Get();
    if (pTarget && !pTarget->IsDestroyed() && pTarget->IsOnMap())
    {
        // With an offset of (1, 0), a target that went from (50, 50) to (60, 50) is struck at (61,
        // 50), on the layer it is in now. The position comes from the target and not from
        // m_posLastTarget, which changes only when the front end asks.
        SPos pos(pTarget->GetPos().x + m_offset.x, pTarget->GetPos().y + m_offset.y);
        pos.ClipFromBorder();
        pt = SDamagePoint(pos.x, pos.y, pTarget->IsAirborne());
    }
    IssueDamage(this, pt);
    return true;
}

// Deals the normal damage first, so the acid added afterwards cannot affect this same hit.
void CAcidBombShot::DealDamage(SDamageRecord& rec)
{
    CShot::DealDamage(rec);
    if (m_nAcidLevel == 0)
        return;
    CAttackee* pVictim = dynamic_cast<CAttackee*>(rec.pTarget);
    if (!pVictim)
        return;
    const CLauncher* pLauncher = GetLauncher();
    float fRadius = 0.0f;
    if (pLauncher)
        fRadius = pLauncher->GetArea(nullptr);
    else if (g_pdesignKarkino)
    {
        BASE_ASSERT_TEXT(g_pdesignKarkino->HasWeapon(), "HasWeapon()");
        if (g_pdesignKarkino->HasWeapon())
            fRadius = g_pdesignKarkino->GetWeapon().GetArea(0.0f, false);
    }
    // Only the inner half of the area leaves acid: with a radius of 3, the victim's position must
    // be within 1.5 of the damage point. Its vulnerability radius is not counted.
    if (SPos(rec.x, rec.y).Dist(pVictim->GetPos()) > 0.5f * fRadius)
        return;
    // Asked before AddAcidHit, so it tells the state that the acid found; the shooter then scans
    // again.
    const bool bRemovable = pVictim->HasAcidRemovableResistance();
    pVictim->AddAcidHit();
    if (bRemovable && pLauncher && pLauncher->GetOwnerAttacker())
        pLauncher->GetOwnerAttacker()->RequestScan(false);
}

bool CAcidBombShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    const bool b = CShot::OnHit(bHitAnything, rec, pt, fArea);
    if (g_psinkGFX)
        g_psinkGFX->OnAcidBombImpact(m_landing, GetDamageFactor(), fArea, m_nAcidLevel);
    return b;
}

void CAcidBombShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    TraceIfAskedInGameLoop();
    const CAttackee* pTarget = m_rTarget.Get();
    // A target that moved makes the arc stale. The flight fraction is untouched, so the bomb bends
    // towards the new end and still arrives at the same tick. Once the target is gone, its last
    // seen position stays.
    if (pTarget && !pTarget->IsDestroyed() && pTarget->IsOnMap() && pTarget->GetPos() != m_posLastTarget)
    {
        m_posLastTarget = pTarget->GetPos();
        m_bArcBuilt = false;
    }
    SPos posEnd(m_posLastTarget.x + m_offset.x, m_posLastTarget.y + m_offset.y);
    posEnd.ClipFromBorder();
    const SPos posStart = m_posStart.Pos();
    if (!m_bArcBuilt)
    {
        const float d = posStart.Dist(posEnd), h0 = m_posStart.z;
        m_arc.Set(V(0.0f, h0), V(0.0f, h0), V(d / 4.0f, h0), V(d, FrontEndGroundHeight(posEnd)));
        m_bArcBuilt = true;
    }
    const float t =
        m_arc.FindTGivenLength(FlightFraction(GetLaunchTick(), GetFlightTicks()) * m_arc.GetLength());
    const float k = 1.0f - m_arc.GetX(t) / std::max(m_arc.GetPoint(3).x, c_fMinArcLength);
    pos =
        SPos3D(posEnd.x - (posEnd.x - posStart.x) * k, posEnd.y - (posEnd.y - posStart.y) * k, m_arc.GetY(t));
    vDirection = ArcDirection(posStart, posEnd, m_arc, t);
}

// ---- super gun shell ----

CShot* CSuperGunShot::Create(CLauncher* pLauncher)
{
    CSuperGunShot* p = new (std::nothrow) CSuperGunShot();
    if (p)
        p->Init(MO_SUPER_GUN_SHOT, false, pLauncher);
    return p;
}

// The flag is set before Init, so OnBegin sees it however early it is called. The caller must
// destroy the shell, as DetonateSuperGunShell does.
CSuperGunShot* CSuperGunShot::CreateToExplodeNow(CLauncher* pLauncher)
{
    CSuperGunShot* p = new (std::nothrow) CSuperGunShot();
    if (!p)
        return nullptr;
    // It waits unscheduled, never flying, until the detonation destroys it.
    p->m_bExplodeNow = true;
    p->Init(MO_SUPER_GUN_SHOT, false, pLauncher);
    return p;
}

// Scatters the aim, builds the arc and takes the first step. Start, landing point, arc and landing
// tick must all be set before OnExecute is called, since it samples the arc from them.
int CSuperGunShot::OnBegin()
{
    CLauncher* pLauncher = GetLauncher();
    BASE_ASSERT_TEXT(pLauncher, "pWeapon");
    CAttacker* pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    CAttackee* pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    if (m_bExplodeNow || !pTarget || !pShooter)
        return c_nStepWait;
    BASE_ASSERT_TEXT(pShooter->IsOnMap() && pTarget->IsOnMap(), "m_pTile");
    if (!pShooter->IsOnMap() || !pTarget->IsOnMap())
        return c_nStepWait;
    const SPos posTarget = pTarget->GetPos();
    m_posStart = pShooter->GetPos();
    const float h0 = pShooter->GetTile()->GetAltitude();
    const float d = m_posStart.Dist(posTarget);
    const float m = pLauncher->CalcMissDistance(d, g_rng) * pLauncher->GetScatterFactor();
    Base::CVector2D dir(posTarget.x - m_posStart.x, posTarget.y - m_posStart.y);
    // At zero distance the direction stays zero and the scatter vanishes, though the random
    // numbers are still drawn.
    if (d > 0.0f)
        dir = Base::CVector2D(dir.x / d, dir.y / d);
    // Both normal draws come first, whatever the distance, then the apex draw.
    const float fAlong = g_rng.RandomNormal_Inverted();
    SPos posAim(posTarget.x + dir.x * m * fAlong, posTarget.y + dir.y * m * fAlong);
    const float c = std::cos(c_fQuarterTurn), s = std::sin(c_fQuarterTurn);
    // The direction turned by 90 degrees: (1, 0) becomes (0, 1). The scatter across is half as
    // wide: with m = 4, draws of 0.5 along and -1 across move the aim 2 tiles each way.
    const Base::CVector2D perp(c * dir.x - s * dir.y, s * dir.x + c * dir.y);
    const float fAcross = g_rng.RandomNormal_Inverted();
    posAim.x += perp.x * m * 0.5f * fAcross;
    posAim.y += perp.y * m * 0.5f * fAcross;
    posAim.ClipFromBorder();
    TraceFiring(SPos3D(m_posStart.x, m_posStart.y, h0), posAim);
    SnapToBlockingTile(posAim); // not a direct-fire weapon: no effect
    m_posLanding = posAim;
    // The arc ends at the game's own altitude of the landing tile, not at the front end's ground
    // height: a peer without a renderer must compute the same arc.
    const CGameTile* pTileEnd = posAim.GetGameTile();
    const float hEnd = pTileEnd ? pTileEnd->GetAltitude() : 0.0f;
    const float r = g_rng.Random(10.0f);
    m_arc.Set(V(0.0f, h0 + 1.5f), V(0.0f, h0 + 1.5f), V(d / 4.0f, h0 + 20.0f + r), V(d, hEnd));
    // 30 tiles take 30 / 0.03 = 1000 ticks. This uses the distance to the target, not to the
    // scattered landing point.
    m_tickLanding = ITimeLine::s_ticksNow + WholeTicksAtLeastOne(d / c_fSuperGunSpeed);
    const int ticks = OnExecute();
    BASE_ASSERT_TEXT(ticks != c_nStepDone, "ticks != DONE");
    return ticks;
}

// Works for ticks ahead of the present, which OnExecute needs to look forward. With bPosOnly,
// vDirection is left as it was.
void CSuperGunShot::CalcPosAndDirectionAt(int tick, bool bPosOnly, SPos3D& pos,
                                          Base::CVector3D& vDirection) const
{
    const int ticksFlight = m_tickLanding - GetLaunchTick();
    float f = ticksFlight > 0 ? float(tick - GetLaunchTick()) / float(ticksFlight) : 1.0f;
    f = std::min(f, 1.0f);
    const float k = m_arc.GetX(f) / std::max(m_arc.GetPoint(3).x, c_fMinArcLength);
    pos = SPos3D(m_posStart.x + (m_posLanding.x - m_posStart.x) * k,
                 m_posStart.y + (m_posLanding.y - m_posStart.y) * k, m_arc.GetY(f));
    if (bPosOnly)
        return;
    vDirection = ArcDirection(m_posStart, IsOnMap() ? GetPos() : m_posStart, m_arc, f);
}

void CSuperGunShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    TraceIfAskedInGameLoop();
    CalcPosAndDirectionAt(ITimeLine::s_ticksNow, false, pos, vDirection);
}

// Samples ahead in steps of 20 ticks until the shell leaves its tile or reaches the landing tick.
// From tick 100, if the sample at 140 is the first in another tile, the shell takes that tile now
// and waits 40 ticks.
int CSuperGunShot::OnExecute()
{
    const int now = ITimeLine::s_ticksNow;
    int tick = now;
    bool bSampled = false;
    SPos3D pos;
    Base::CVector3D vUnused;
    CGameTile* pTile = GetTile();
    while (true)
    {
        tick += c_ticksStep;
        // A step that reaches the landing tick ends there: the arc's end lies on the ground by
        // construction and must not count as an early hit one step before it.
        if (tick >= m_tickLanding)
        {
            tick = m_tickLanding;
            break;
        }
        CalcPosAndDirectionAt(tick, true, pos, vUnused);
        bSampled = true;
        CGameTile* pTileAt = pos.Pos().GetGameTile();
        if (pTileAt != GetTile())
        {
            pTile = pTileAt;
            break;
        }
    }
    // If the landing tick falls within the first step, nothing was sampled and pos holds no
    // position to test.
    if (bSampled && pTile)
    {
        // Samples lie between the start and the landing point, both on the map.
        if (pos.z <= pTile->GetAltitude())
        {
            // An early ground hit replaces the planned landing point, and OnDone strikes there.
            m_posLanding = pos.Pos();
            return c_nStepDone;
        }
        if (pTile != GetTile())
            SetTile(pTile);
        MoveLinks(pTile);
    }
    // The difference is zero when called at the landing tick itself, which ends the flight.
    return tick - now > 0 ? tick - now : c_nStepDone;
}

void CSuperGunShot::MoveLinks(const CGameTile* pTile)
{
    const STilePos tpos = pTile->GetTilePos();
    for (int i = 0; i < 4; ++i)
    {
        const STilePos tposLink(tpos.x + c_aLinkOffsets[i][0], tpos.y + c_aLinkOffsets[i][1]);
        // A corner off the map is skipped, and a link made earlier stays where it was. From tile
        // (10, 40) only the corners (25, 55) and (25, 25) are set.
        if (!tposLink.IsOnMap())
            continue;
        const STileIndex ti(tposLink);
        if (!m_apLinks[i])
            m_apLinks[i] = CreateMapObjLink(ti, this);
        else
            m_apLinks[i]->SetTileIndex(ti);
    }
}

bool CSuperGunShot::OnDone(bool bAborted)
{
    if (bAborted)
        return true;
    TraceLanding(m_posLanding);
    m_landing = SDamagePoint(m_posLanding.x, m_posLanding.y, false);
    // IssueDamage reaches only objects on the point's own layer, so ground and air need a call
    // each, and OnHit runs for both.
    IssueDamage(this, m_landing);
    m_landing.bAirborne = 1;
    IssueDamage(this, m_landing);
    return true;
}

bool CSuperGunShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    return OnHitWithImpact(bHitAnything, rec, pt, fArea, &IGFXGameSink::OnPipeTorpedoImpact);
}

// Flagging first makes a repeated call return at once. The links refer to this shell, so they go
// before OnDestroy; one already destroyed is only forgotten.
void CSuperGunShot::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    for (CMapObjLink*& pLink : m_apLinks)
    {
        if (pLink && !pLink->IsDestroyed())
            pLink->Destroy();
        pLink = nullptr;
    }
    OnDestroy();
}

// ---- explode now ----

void CShot::DetonateSuperGunShell(CAttacker* pAttacker, float x, float y)
{
    // Does nothing unless the attacker's weapon is a launcher, since the shell takes its owner and
    // damage from it.
    CLauncher* pLauncher = pAttacker ? dynamic_cast<CLauncher*>(pAttacker->GetWeapon()) : nullptr;
    if (!pLauncher)
        return;
    CSuperGunShot* pShell = CSuperGunShot::CreateToExplodeNow(pLauncher);
    if (!pShell)
        return;
    IssueDamage(pShell, SDamagePoint(x, y, true));
    IssueDamage(pShell, SDamagePoint(x, y, false));
    // No pass of the time line ends this shell, so it is destroyed here, after both layers were
    // struck.
    pShell->Destroy();
}

} // namespace Game

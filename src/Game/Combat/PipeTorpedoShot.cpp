/*
 * Moves a torpedo along a planned chain of pipe tiles, one tile per OnExecute. Planning fills
 * m_aRoute from the destination backwards, and m_cStepsLeft is the index into it, counting down to
 * 0. Launch schedules the shot; from then on a step enters a tile, moves the landing record there
 * and returns the ticks until the next step, so that whenever the flight ends the damage falls on
 * the last tile entered. A shell made to explode at once has no route and serves only as the
 * source of the damage.
 */
#include "Game/Combat/PipeTorpedoShot.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/Launcher.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/GamePathing.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Vector3D.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Game
{

namespace
{

constexpr int c_nCastWarpGate = 51;

// A pipe keeps its tile's pipe flag while it stands there.
bool HasPipe(CGameTile* pTile)
{
    return pTile && pTile->CheckTileFlag(TF_PIPE);
}

// Only tiles with a pipe carry a torpedo.
bool IsBlockedForTorpedo(CGameTile* pTile, const SGamePathingParams&)
{
    return !HasPipe(pTile);
}

bool IsWarpGateWithinOne(const STilePos& tpos)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // A tile at the map's border has neighbours off the map, so IsOnMap has to be asked
            // before the tile is fetched.
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (t.IsOnMap() && t.GetGameTile()->FindObjectWithCast(c_nCastWarpGate, false))
                return true;
        }
    return false;
}

Util::SKinematicProperties TorpedoMotion()
{
    Util::SKinematicProperties kin;
    kin.fAcceleration = g_balance.fPipeTorpedoAcceleration;
    kin.fTopSpeed = g_balance.fPipeTorpedoTopSpeed;
    return kin;
}

} // namespace

CPipeTorpedoShot* CPipeTorpedoShot::Plan(CLauncher* pLauncher)
{
    CPipeTorpedoShot* p = new (std::nothrow) CPipeTorpedoShot();
    if (!p)
        return nullptr;
    if (p->PlanRoute(pLauncher))
        return p;
    // Discard and not Destroy: the shot has not been through Init, so it has no launcher and
    // stands in no list.
    p->Discard();
    return nullptr;
}

bool CPipeTorpedoShot::PlanRoute(CLauncher* pLauncher)
{
    m_cStepsLeft = -1;
    m_tickLastStep = -1;
    CAttacker* pShooter = pLauncher ? pLauncher->GetOwnerAttacker() : nullptr;
    CAttackee* pTarget = pLauncher ? pLauncher->GetTargetAttackee() : nullptr;
    if (!pShooter || !pTarget || !pShooter->IsOnMap() || !pTarget->IsOnMap())
        return false;
    const float r = pTarget->GetVulnerabilityRadius();
    const STilePos tposTarget = pTarget->GetTilePos();
    SGamePathingParams gp;
    gp.tiStart = pShooter->GetTileIndex();
    gp.pMover = pShooter->CastToUnit() ? pShooter->CastToGameUnit() : nullptr;
    gp.cSearchLimit = c_nPathLimit;
    Util::SPathingParams params;
    gp.InitPrivateVarsAndPathingParams(params, &m_aRoute, tposTarget, r);
    gp.pfnTileTest = &IsBlockedForTorpedo;
    FindPathEx(params, gp);
    if (m_aRoute.IsEmpty())
        return false;
    // The route may end short of the target, but only within the root of r * r + 16. With r = 2
    // the limit is 20: an end 4 and 1 tiles off (17) passes, one 4 and 3 off (25) does not.
    const float dx = float(m_aRoute[0].x - tposTarget.x), dy = float(m_aRoute[0].y - tposTarget.y);
    if (!(dx * dx + dy * dy < r * r + 16.0f))
        return false;
    // One past the last element, because OnExecute counts down before it reads: a route of 5
    // points is entered at index 4.
    m_cStepsLeft = m_aRoute.Count();
    return true;
}

void CPipeTorpedoShot::Launch(CLauncher* pLauncher)
{
    Init(MO_PIPE_TORPEDO_SHOT, false, pLauncher);
    // Init ends with Start. A shot destroyed by then has already had its Remove, and adding it now
    // would leave a dead entry in the list.
    if (!IsDestroyed())
        CGame::GetAllLivePipeTorpedoGunShots().Add(this);
}

CPipeTorpedoShot* CPipeTorpedoShot::CreateToExplodeNow(CLauncher* pLauncher)
{
    CPipeTorpedoShot* p = new (std::nothrow) CPipeTorpedoShot();
    if (!p)
        return nullptr;
    // Set before Init starts the shot: OnExecute answers this value with c_nStepWait, while the
    // default of -1 would end the shot at once.
    p->m_cStepsLeft = c_nExplodeNow;
    p->Init(MO_PIPE_TORPEDO_SHOT, false, pLauncher);
    return p;
}

void CPipeTorpedoShot::Discard()
{
    FlagForDeletion();
    CSimpleWorker::OnDestroy();
}

void CPipeTorpedoShot::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    CGame::GetAllLivePipeTorpedoGunShots().Remove(this);
    OnDestroy();
}

Util::ITileCurves::STileRouteConfig CPipeTorpedoShot::MakeSegment() const
{
    // The route is stored backwards, so the previous point is one index up and the next one down.
    // Both ends are clamped: with 5 points, index 4 is its own previous point and index 0 its own
    // next. m_cStepsLeft must lie in 0 to n - 1.
    const int n = m_aRoute.Count();
    const Base::TVector2D<int>& prev = m_aRoute[std::min(n - 1, m_cStepsLeft + 1)];
    const Base::TVector2D<int>& cur = m_aRoute[m_cStepsLeft];
    const Base::TVector2D<int>& next = m_aRoute[std::max(m_cStepsLeft - 1, 0)];
    return Util::ITileCurves::STileRouteConfig(Util::STilePos(prev.x, prev.y), Util::STilePos(cur.x, cur.y),
                                               Util::STilePos(next.x, next.y),
                                               Base::CTileDir(Base::CTileDir::TD_SOUTH), false, false, false);
}

int CPipeTorpedoShot::OnExecute()
{
    if (m_cStepsLeft == c_nExplodeNow)
        return c_nStepWait;
    // Index 0 was entered by the step before, so the torpedo has also crossed the destination tile
    // by now.
    if (m_cStepsLeft <= 0)
        return c_nStepDone;
    m_tickLastStep = ITimeLine::s_ticksNow;
    --m_cStepsLeft;
    const STilePos tpos(m_aRoute[m_cStepsLeft].x, m_aRoute[m_cStepsLeft].y);
    CGameTile* pTile = tpos.GetGameTile();
    SetTile(pTile);
    // Taken after SetTile and before the pipe test, so that a torpedo stopped by a missing pipe
    // explodes on that tile.
    m_landing = SDamagePoint(GetPos().x, GetPos().y, IsAirborne());
    if (!HasPipe(pTile) && !IsWarpGateWithinOne(tpos))
        return c_nStepDone;
    Util::IPathing* pPathing = GetGamePathing();
    // Without a pathing object a tile takes 1 tick. The negated test below also catches infinity
    // and NaN, which must not reach the cast to int.
    const float fTicks = pPathing ? pPathing->GetTileCrossingTime(MakeSegment(), TorpedoMotion()) : 1.0f;
    // A segment shorter than a tick still takes one: 0 is not a delay.
    if (!(fTicks < 1.0e9f))
        return 1000000;
    return std::max(int(fTicks), 1);
}

bool CPipeTorpedoShot::OnDone(bool bAborted)
{
    return OnLandingDone(bAborted);
}

bool CPipeTorpedoShot::OnHit(bool bHitAnything, const SDamageRecord& rec, const SDamagePoint& pt, float fArea)
{
    return OnHitWithImpact(bHitAnything, rec, pt, fArea, &IGFXGameSink::OnPipeTorpedoImpact);
}

void CPipeTorpedoShot::CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const
{
    TraceIfAskedInGameLoop();
    BASE_ASSERT_TEXT(IsOnMap(), "m_pTile");
    if (!IsOnMap() || m_cStepsLeft < 0 || m_aRoute.IsEmpty())
    {
        pos = GetPos3D();
        vDirection = Base::CVector3D();
        return;
    }
    // Time since the tile was entered, against the whole stay on it: entered at tick 100 with the
    // next step due at 104, tick 103 gives 3 of 4.
    const float fElapsed = float(ITimeLine::s_ticksNow - m_tickLastStep);
    const float fDuration = float(GetDestinedTick() - m_tickLastStep);
    Base::CVector2D posOut;
    Base::SDir2D dirOut;
    float fSpeed = 0.0f;
    if (Util::ITileCurves* pCurves = GetGameTileCurves())
        pCurves->GetRoutePos(Util::STilePos(GetTilePos().x, GetTilePos().y), MakeSegment(), TorpedoMotion(),
                             fElapsed, fDuration, posOut, dirOut, fSpeed);
    pos = SPos3D(posOut.x, posOut.y, CalcAltitude() + 0.25f);
    const Base::CVector2D v = dirOut.Vector2D();
    vDirection = Base::CVector3D(v.x, v.y, 0.0f);
}

// ---- explode now ----

void CShot::DetonatePipeTorpedo(CAttacker* pAttacker, float x, float y)
{
    // The cast gives null for a missing weapon as well as for one that is no launcher.
    CLauncher* pLauncher = pAttacker ? dynamic_cast<CLauncher*>(pAttacker->GetWeapon()) : nullptr;
    if (!pLauncher)
        return;
    CPipeTorpedoShot* pShell = CPipeTorpedoShot::CreateToExplodeNow(pLauncher);
    if (!pShell)
        return;
    // A damage point is either airborne or on the ground, so the explosion is dealt once for each.
    IssueDamage(pShell, SDamagePoint(x, y, true));
    IssueDamage(pShell, SDamagePoint(x, y, false));
    // The shell waits unscheduled, so no landing would ever remove it.
    pShell->Destroy();
}

} // namespace Game

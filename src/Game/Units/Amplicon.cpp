/*
 * Finds a place from which the unit can hurl grunk at its target and sends it there, with retries
 * while none is found. Target choices, attack steps, worker idleness and the launcher hook all
 * lead into SeekFiringPosition, which picks a pile, orders the move and checks the reach. Failures
 * for the primary target go through OnSearchFailed to a timed event, which OnGameEvent hands to
 * OnRetry. The remembered target, the failure count and the scheduled flag carry that state
 * between events.
 */
#include "Game/Units/Amplicon.h"

#include "Game/GameHooks.h"
#include "Game/GameSinks.h"
#include "Game/Combat/Weapon.h"
#include "Game/Movement/Orders.h"
#include "Game/World/GameTile.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Grunk.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjType.h"
#include "GameBase/TechSummary.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr GAME_TECH c_techAmplicon = GAME_TECH(MO_AMPLICON_UPGRADE + 57);
constexpr int c_ticksYoungMove = 350;
constexpr int c_ticksMinScanDelay = 50;
constexpr int c_ticksRetry = 50;
constexpr int c_ticksIdleRetry = 75;
constexpr int c_cMaxRetries = 3;
constexpr int c_cPileLimit = 10000;
// A squared distance: 2.25 is 1.5 squared, so a diagonal neighbour at 2 still counts as beside.
// The pile tolerance below is a plain distance.
constexpr float c_fBeside = 2.25f;
constexpr float c_fPileTolerance = 1.5f;

float SquaredDistance(const SPos& a, const SPos& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool IsPile(CMapObj* pObj)
{
    return pObj->CastToGrunk() && CGrunk::IsGrunkPileType(pObj);
}

bool CollectPile(CMapObj* pObj, void* pData)
{
    if (!IsPile(pObj))
        return false;
    static_cast<Base::TList<CMapObj>*>(pData)->Add(pObj);
    return true;
}

void* MatchPile(CMapObj* pObj, void*)
{
    return IsPile(pObj) ? pObj : nullptr;
}

CAmpliconImpl* AsAmplicon(CMapObj* pObj)
{
    // Null for a map object of another kind, which both hook functions test before use.
    return dynamic_cast<CAmpliconImpl*>(pObj);
}

CMapObj* FindPileNextTo(CMapObj* pAmplicon)
{
    CAmpliconImpl* p = AsAmplicon(pAmplicon);
    return p ? p->GetAdjacentGrunkPile() : nullptr;
}

void OnNoPileNear(CMapObj* pAmplicon, CMapObj* pTarget)
{
    CAmpliconImpl* p = AsAmplicon(pAmplicon);
    if (p && pTarget && pTarget->CastToAttackee())
        p->SeekFiringPosition(pTarget->CastToAttackee());
}

} // namespace

float ScoreGrunkPile(float d, float t, float R, float m)
{
    // The lowest score wins. The offsets put piles into tiers by their distance from the target,
    // and d decides within a tier. With R = 5 and m = 2, a pile at t = 9 scores d - 10000, one at
    // t = 16 scores d - 1000, and one at t = 49 lies beyond (R + 1) squared = 36 and scores plain
    // d.
    if (t <= (R + 1.0f) * (R + 1.0f))
        return t > (R - m) * (R - m) ? d - 1000.0f : d - 10000.0f;
    return d;
}

CAmpliconImpl::CAmpliconImpl() : CAuraUnit(4, &CAttacker::OnDamageAura, c_techAmplicon, AURA_AMPLICON) {}

IGameMapObj* CAmpliconImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    return CreateUnitOfKind<CAmpliconImpl>(pDesign, pCreateParams);
}

void InstallAmpliconHooks()
{
    // Both hooks take plain map objects, so the functions installed here cast back to the Amplicon
    // themselves.
    g_pfnFindNearbyPile = &FindPileNextTo;
    g_pfnOnNoPileNear = &OnNoPileNear;
}

CMapObj* CAmpliconImpl::GetAdjacentGrunkPile() const
{
    if (!IsOnMap() || !g_pMap)
        return nullptr;
    return static_cast<CMapObj*>(g_pMap->FindNearestMapObj(&MatchPile, nullptr, GetTileIndex(), 1, false));
}

bool CAmpliconImpl::IsIdleAssaultUnit() const
{
    // A unit without a weapon is not idle in this sense.
    return !GetWorker().GetCurrentTask() && GetWorker().GetTasks().IsEmpty() && GetWeapon() &&
           !GetWeapon()->HasTarget();
}

// ---- the firing position ----

bool CAmpliconImpl::SeekFiringPosition(CAttackee* pTarget)
{
    if (!pTarget || !IsOnMap() || IsFleeing())
        return false;
    // A young Move order goes first: the target scan comes back later.
    if (int(GetCurrentOrderType()) == OT_MOVE && GetOrderAge() < c_ticksYoungMove)
    {
        // The scan comes one tick after the order stops being young, but no sooner than 50 ticks:
        // age 100 gives 251, age 340 would give 11 and is raised to 50. This return bypasses
        // OnSearchFailed, so no failure is recorded.
        if (g_pSimpleEvents)
            g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nScanEvent,
                                                 std::max(c_ticksYoungMove + 1 - GetOrderAge(), c_ticksMinScanDelay));
        return false;
    }
    if (!pTarget->IsOnMap())
        return false;
    const float R = GetWeaponRangeCache();
    // Read before MoveToPos below can give the worker something to do, since OnSearchFailed needs
    // the state from before the search.
    const bool bWasIdle = IsIdleAssaultUnit();
    const SPos posTarget = pTarget->GetPos();
    const SPos posOwn = GetPos();
    Base::TList<CMapObj> aPiles;
    // The circle is wider than the R + 1 that the scoring favours, so a pile somewhat too far out
    // can still be chosen when nothing better exists.
    if (g_pMap)
        g_pMap->ForEachMapObjInCircle(&CollectPile, &aPiles, posTarget, R + 3.0f, c_cPileLimit);

    CMapObj* pChoice = nullptr;
    if (!aPiles.IsEmpty())
    {
        // For a target that is not selectable, the best tier shrinks by 2, which favours piles
        // nearer to it.
        const float m = pTarget->IsSelectable() ? 0.0f : 2.0f;
        float fBest = 1e13f;
        for (int i = 0; i < aPiles.Count(); ++i)
        {
            const float d = SquaredDistance(posOwn, aPiles[i]->GetPos());
            const float t = SquaredDistance(posTarget, aPiles[i]->GetPos());
            // A pile already beside the unit and near enough to the target ends the search at
            // once, whatever the others would score. This avoids walking to another pile.
            if (t <= (R + 1.0f) * (R + 1.0f) && d <= c_fBeside)
            {
                pChoice = aPiles[i];
                break;
            }
            const float s = ScoreGrunkPile(d, t, R, m);
            if (s < fBest)
            {
                pChoice = aPiles[i];
                fBest = s;
            }
        }
    }
    if (pChoice)
    {
        const SPos posPile = pChoice->GetPos();
        const float D = std::sqrt(SquaredDistance(posTarget, posPile));
        STileIndex tiDest = pChoice->GetTileIndex();
        float fTolerance = c_fPileTolerance;
        // Near the edge of the range, the exact tile decides whether the target can be hit, so the
        // tolerance drops to 0 and one of the nine positions on and around the pile is picked.
        // With R = 6 and a pile 5 away straight along x, the position one further out is at 6 and
        // wins, while its diagonal neighbours at about 6.08 are refused.
        if (std::fabs(R - D) <= c_fPileTolerance)
        {
            // Beside the pile, as far from the target as the range allows.
            fTolerance = 0.0f;
            float fFarthest = -1.0f;
            SPos posBest{};
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                {
                    const SPos p{posPile.x + float(dx), posPile.y + float(dy)};
                    const float f = std::sqrt(SquaredDistance(posTarget, p));
                    if (f <= R && f > fFarthest)
                    {
                        fFarthest = f;
                        posBest = p;
                    }
                }
            // fFarthest stays at -1 when none of the nine positions is in range; the pile's own
            // tile then remains the destination.
            if (fFarthest >= 0.0f && g_pMap && g_pMap->GetGameTile(posBest))
                tiDest = g_pMap->GetGameTile(posBest)->GetTileIndex();
        }
        if (tiDest != GetTileIndex())
        {
            SMoveParams move(tiDest, fTolerance);
            move.bHighPriority = true;
            MoveToPos(move, true);
        }
        const CWeapon* pWeapon = GetWeapon();
        // The tolerance is taken off because the unit may stop that much short of the pile. For D
        // = 3 and a tolerance of 1.5, the reach is 1.5, which must also not fall below the minimum
        // range. The move has already been ordered here, so a false result does not mean that the
        // unit stays where it is.
        const float fReach = D - fTolerance;
        if (pWeapon && fReach <= pWeapon->GetRange() && fReach >= pWeapon->GetMinRange())
        {
            m_pRemembered.Clear();
            m_cFailedSearches = 0;
            return true;
        }
    }
    OnSearchFailed(pTarget, bWasIdle);
    return false;
}

void CAmpliconImpl::OnSearchFailed(CAttackee* pTarget, bool bWasIdle)
{
    // Failures for other targets leave the retry state untouched.
    if (pTarget != GetPrimaryTargetAttackee())
        return;
    // The count starts at 0 with the first failure and OnRetry raises it, so it takes a failure at
    // count 4 to give up. Forgetting the target lets a later failure start afresh from 0.
    if (m_pRemembered.Get() == pTarget && m_cFailedSearches > c_cMaxRetries)
    {
        m_pRemembered.Clear();
        if (bWasIdle && g_pInteractivePlayer && GetGamePlayer() == g_pInteractivePlayer && g_psinkGFX)
            g_psinkGFX->ShowMapObjMessage(this, Base::CString(200, u"I can't find any grunk in range of %s.",
                                                              pTarget->GetName(true).c_str()));
        return;
    }
    if (m_pRemembered.Get() != pTarget)
    {
        // The back pointer lets go of the target it held before it takes the new one.
        m_pRemembered.Clear();
        m_pRemembered.Set(pTarget);
        m_cFailedSearches = 0;
    }
    // At most one retry is pending, however often searches fail in the meantime.
    if (!m_bRetryScheduled)
        ScheduleRetry(c_ticksRetry);
}

void CAmpliconImpl::ScheduleRetry(int ticks)
{
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nRetryEvent, ticks);
    m_bRetryScheduled = true;
}

void CAmpliconImpl::OnRetry()
{
    // Cleared first, so that the retry, or a failed search it starts, can schedule the next one.
    m_bRetryScheduled = false;
    CAttackee* pPrimary = GetPrimaryTargetAttackee();
    // The event is dropped when the remembered target is gone or is no longer the primary one.
    if (!m_pRemembered.Get() || m_pRemembered.Get() != pPrimary)
        return;
    ++m_cFailedSearches;
    // An idle unit just waits another round here; a busy one searches again at once, and a failure
    // there schedules the following retry through OnSearchFailed.
    if (m_cFailedSearches < c_cMaxRetries && IsIdleAssaultUnit())
        ScheduleRetry(c_ticksIdleRetry);
    else if (!IsIdleAssaultUnit())
        SeekFiringPosition(pPrimary);
}

// ---- techs ----

void CAmpliconImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    // The level counts as buildings of the upgrade type, but not before the tech has arrived.
    if (m_bAmplifying && m_nLevel > 0)
        summary.SetMinBuildingCount(MO_AMPLICON_UPGRADE, float(m_nLevel));
}

bool CAmpliconImpl::IsTechRelevant(GAME_TECH tech) const
{
    return tech == c_techAmplicon || CUnit::IsTechRelevant(tech);
}

void CAmpliconImpl::OnTechApplied(const STechChange& change)
{
    // Nothing in this class sets the flag back, so the unit stops pursuing for good. A change that
    // ApplySwitchingTech accepts is not passed on to CUnit.
    if (change.tech == c_techAmplicon)
        m_bAmplifying = true;
    if (!ApplySwitchingTech(change))
        CUnit::OnTechApplied(change);
}

void CAmpliconImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.typeUpgrade == MO_AMPLICON_UPGRADE)
        request.aEffect.Add(Base::CString(u"Currently providing attack damage upgrades to nearby friendlies."));
}

// ---- fighting ----

bool CAmpliconImpl::PursueTarget()
{
    return m_bAmplifying ? false : CUnit::PursueTarget();
}

void CAmpliconImpl::OnBestTargetChosen(CAttackee* pTarget, bool)
{
    const CWorker& worker = GetWorker();
    // Queued tasks hold the search back while one is running or the worker is triggered. With an
    // empty queue the search goes ahead.
    if (!worker.GetTasks().IsEmpty() && (worker.GetCurrentTask() || IsWorkerTriggered()))
        return;
    SeekFiringPosition(pTarget);
}

void CAmpliconImpl::AttackStep(CAttackee* pTarget)
{
    SeekFiringPosition(pTarget);
}

void CAmpliconImpl::OnKilledAttackee(CAttackee* pVictim)
{
    CUnit::OnKilledAttackee(pVictim);
    // IsMoving reports true for the 1000 ticks that follow this one.
    m_tickLastKill = ITimeLine::Now();
}

void CAmpliconImpl::OnGameEvent(int nCode)
{
    if (nCode == c_nRetryEvent)
        OnRetry();
    else if (nCode == c_nScanEvent)
        RequestScan(true);
    else
        CUnit::OnGameEvent(nCode);
}

void CAmpliconImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    CUnit::OnWorkerIdle(pLastTask, bAborted);
    const CWorker& worker = GetWorker();
    CAttackee* pTarget = GetWeapon() ? GetWeapon()->GetTargetAttackee() : nullptr;
    // Tested after the base call, which may itself have given the worker new work. With a pile
    // already adjacent, there is no need to look for another position.
    if (!worker.GetCurrentTask() && worker.GetTasks().IsEmpty() && pTarget && !GetAdjacentGrunkPile())
        SeekFiringPosition(pTarget);
}

} // namespace Game

/*
 * Drives a combat unit that, while owned by the neutral player, looks for a beacon whenever its
 * worker goes idle. SeekBeacon finds the beacon, walks towards it and hands the unit to the
 * beacon's owner once close; from then on idling follows the ordinary unit rules. Two techs set
 * flags that the tech summary reports, one of which also raises resistance. Destruction may leave
 * a waste site, which has to be decided before the base class takes the unit away.
 */
#include "Game/Units/Roach.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/RoachBeacon.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/DefaultDesigns.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nRoachBeaconCast = 56;
// Both beacon tolerances, 3 on creation and 1.5 on later approaches, lie below the join distance
// of 5, so a completed walk ends close enough to join.
constexpr float c_fBeaconTolerance = 3.0f;
constexpr float c_fRallyTolerance = 2.0f;
constexpr float c_fApproachTolerance = 1.5f;

void* MatchRoachBeacon(CMapObj* pObj, void*)
{
    // FindBeacon casts the result straight back to CRoachBeacon, so this must return that type's
    // pointer, or null for other objects.
    return pObj->CastToType(c_nRoachBeaconCast);
}

} // namespace

// ---- creation ----

CRoachImpl* CRoachImpl::Make(const SCreateParams& params, CRoachBeacon* pBeacon)
{
    CRoachImpl* pRoach = new CRoachImpl();
    pRoach->SetOwner(params.pPlayer);
    if (pBeacon)
    {
        const int id = pBeacon->GetId();
        BASE_ASSERT_TEXT(id != INVALID_MO_ID && id != INVALID_MO_ID2, "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
        // Stored before the unit is initialised, so an idle call during creation would already
        // find this beacon rather than search for the nearest.
        pRoach->m_idBeacon = id;
    }
    pRoach->InitUnit(params);
    pRoach->FinishCreation(params);
    // The walk starts only after FinishCreation, which places the unit on the map.
    if (pBeacon)
        pRoach->MoveToPos(SMoveParams(pBeacon->GetTileIndex(), c_fBeaconTolerance), true);
    return pRoach;
}

IGameMapObj* CRoachImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    return Make(params, nullptr);
}

CRoachImpl* CRoachImpl::CreateForBeacon(STileIndex ti, CRoachBeacon* pBeacon)
{
    SCreateParams params(MO_UNIT, ti, g_pNeutralPlayer);
    params.bScripted = false;
    params.pDesign = g_pdesignRoach;
    params.pProducer = nullptr;
    CRoachImpl* pRoach = Make(params, pBeacon);
    if (g_pNeutralPlayer)
        g_pNeutralPlayer->AddUnit(pRoach);
    return pRoach;
}

// ---- techs ----

void CRoachImpl::FillTechSummary(CMiniTechSummary& summary)
{
    CUnit::FillTechSummary(summary);
    if (m_bRoachShell)
        summary.SetResearchFlag(GT_ROACH_SHELL);
    if (m_bClench)
        summary.SetResearchFlag(GT_ROACH_CLENCH);
}

bool CRoachImpl::IsTechRelevant(GAME_TECH tech) const
{
    return tech == GT_ROACH_SHELL || tech == GT_ROACH_CLENCH || CUnit::IsTechRelevant(tech);
}

void CRoachImpl::OnTechApplied(const STechChange& change)
{
    // A level below 1 clears the flag again, so a tech can be taken back as well as given.
    if (change.tech == GT_ROACH_SHELL)
        m_bRoachShell = change.fNewLevel >= 1.0f;
    else if (change.tech == GT_ROACH_CLENCH)
        m_bClench = change.fNewLevel >= 1.0f;
    CUnit::OnTechApplied(change);
}

float CRoachImpl::GetBaseResistance(int nClass) const
{
    const float f = CUnit::GetBaseResistance(nClass);
    // The class indexes the balance table, so a value outside it gets the base resistance alone.
    // Within it the bonus is added, not multiplied: 0.1 with a shell value of 0.2 gives 0.3.
    if (!m_bRoachShell || nClass < 0 || nClass >= c_cWeaponClasses)
        return f;
    return f + g_balance.m_afRoachShellResistance[nClass];
}

// ---- unit ----

float CRoachImpl::CalcDirection() const
{
    const CAttackee* pTarget = GetPrimaryTargetAttackee();
    // Facing follows the target only when both are on the map and the weapon is ready; otherwise
    // the unit's usual direction applies. The angle is in radians from the x axis: a target 3
    // further along both x and y gives a quarter of pi.
    if (pTarget && pTarget->IsOnMap() && IsOnMap() && IsReadyToFire())
    {
        const SPos posOwn = CalcPos(), posTarget = pTarget->CalcPos();
        return std::atan2(posTarget.y - posOwn.y, posTarget.x - posOwn.x);
    }
    return CUnit::CalcDirection();
}

void CRoachImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    // The second test keeps an ownerless roach out of SeekBeacon when there is no neutral player,
    // since two null pointers would compare equal and SeekBeacon uses that player.
    if (GetGamePlayer() == g_pNeutralPlayer && g_pNeutralPlayer)
        SeekBeacon();
    else
        CUnit::OnWorkerIdle(pLastTask, bAborted);
}

CRoachBeacon* CRoachImpl::FindBeacon()
{
    // A roach built at a factory has no beacon id: nothing to look up.
    if (m_idBeacon != 0 && IGameMapObj::IsValidGameMapObjID(m_idBeacon))
        if (CMapObj* pObj = CMapObj::LookUpMapObj(m_idBeacon))
            if (CRoachBeacon* pBeacon = pObj->CastToRoachBeacon())
                if (!pBeacon->IsDestroyed())
                    return pBeacon;
    // Reached when the stored id is missing or no longer leads to a live beacon. The nearest one
    // within the search radius then replaces it, so later calls find it by id.
    if (!g_pMap || !IsOnMap())
        return nullptr;
    auto* pBeacon = static_cast<CRoachBeacon*>(
        g_pMap->FindNearestMapObj(&MatchRoachBeacon, nullptr, GetTileIndex(), c_nBeaconSearchRadius, false));
    if (pBeacon)
        m_idBeacon = pBeacon->GetId();
    return pBeacon;
}

void CRoachImpl::SeekBeacon()
{
    if (!IsOnMap())
        return;
    CRoachBeacon* pBeacon = FindBeacon();
    if (!pBeacon)
    {
        // The long delay keeps a roach without a beacon from repeating the map search at every
        // idle call.
        GetWorker().Execute(new CDelayTask(c_ticksNoBeaconSleep), false);
        return;
    }
    BASE_ASSERT_TEXT(pBeacon->GetTile() && GetTile(), "m_pTile");
    if (!pBeacon->GetTile())
        return;
    const float d = GetPos().Dist(pBeacon->GetPos());
    if (d < c_fJoinDistance)
    {
        CPlayer* pOwner = pBeacon->GetGamePlayer() ? pBeacon->GetGamePlayer()->CastToPlayer() : nullptr;
        // Ownership changes before the rally move, so the walk is made as the new owner's unit. A
        // rally tile index of -1 means there is none, and the roach stays where it joined.
        g_pNeutralPlayer->TransferUnit(this, pOwner);
        const STileIndex tiRally = pBeacon->GetRallyTile();
        if (tiRally.i != -1)
            MoveToPos(SMoveParams(tiRally, c_fRallyTolerance), true);
        return;
    }
    // Still too far away: wait and walk on. When the worker next goes idle, OnWorkerIdle comes
    // back here and measures the distance again.
    GetWorker().Execute(new CDelayTask(c_ticksBeaconWait), false);
    MoveToPos(SMoveParams(pBeacon->GetTileIndex(), c_fApproachTolerance), false);
}

void CRoachImpl::DropSite()
{
    // Hit points above zero mean the roach was removed without being killed, which leaves nothing.
    // A drop rate of zero returns before a random number is drawn.
    if (GetHitPoints() > 0.0f || !IsOnMap() || !(g_balance.fSiteDropRate > 0.0f))
        return;
    // A rate of 0.25 lets about one killed roach in four try to leave a site.
    if (CGame::RandNumGen().Random(1.0f) < g_balance.fSiteDropRate)
        DropGrunkNearUnit(GetTileIndex(), MO_TOXIC_WASTE_SITE);
}

void CRoachImpl::Destroy()
{
    // Must come before the base call, because DropSite needs the roach still on its tile. The
    // deletion flag keeps a roach already marked from rolling again.
    if (!IsFlaggedForDeletion())
        DropSite();
    CUnit::Destroy();
}

} // namespace Game

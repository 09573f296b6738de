/*
 * Carries out what ability shots do on impact, and installs their creators in the balance records.
 * EMP, forced descent and madness share one area search, FindAbilityTargets, which handles a
 * single layer, ground or air, per call. The two grenades then drop objects spared by selective
 * fire, while madness scales its duration for each unit. Slowness works differently: it stays on
 * the map for a time and puts markers holding its own address on tiles, which the tile queries at
 * the end read back. Those markers must therefore be gone before their shot is deleted.
 */
#include "Game/Combat/AbilityShots.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/StickyBomb.h"
#include "Game/Combat/Weapon.h"
#include "Game/GameSinks.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <climits>

namespace Game
{

namespace
{

constexpr int c_cSearchLimit = 10000;
// A floor for units that are affected at all; CMadnessShot::OnImpact leaves out those with a
// factor of 0.
constexpr int c_ticksMinMadness = 150;
// The vulnerability radius at which the balance duration applies unscaled: a unit twice as wide is
// mad for half as long.
constexpr float c_fMadnessRadius = 0.4f;
constexpr float c_fShotHeight = 1.0f;

// Travels through the map search as a void pointer. It lives on the stack of FindAbilityTargets,
// and pFound belongs to the caller.
struct SAbilitySearch
{
    SPos pt;
    float fArea;
    bool bAirborne;
    Base::TList<CMapObj>* pFound;
};

bool AcceptAbilityTarget(CMapObj* pObj, void* pData)
{
    SAbilitySearch& s = *static_cast<SAbilitySearch*>(pData);
    const CAttackee* pAttackee = pObj->CastToAttackee();
    if (!pAttackee || !pAttackee->IsDamageable() || pObj->GetType() == MO_SPOT || pObj->GetType() == MO_GRAYED_TARGET)
        return false;
    // Exact match, so one search never mixes layers; an effect on both needs two searches.
    if (pObj->IsAirborne() != s.bAirborne)
        return false;
    const SPos pos = pObj->GetPos();
    // Measured to the object's rim, not its centre: with an area of 2 and a radius of 0.4, a
    // centre up to 2.4 away is accepted.
    if (std::hypot(pos.x - s.pt.x, pos.y - s.pt.y) > pAttackee->GetVulnerabilityRadius() + s.fArea)
        return false;
    s.pFound->Add(pObj);
    return true;
}

// The thrower's attacker part: the launcher's owner as an attacker, or null.
CAttacker* OwnerAttackerOf(const SSimpleShotParams* pParams)
{
    CAttackee* pOwner = pParams->pLauncher->GetOwner();
    return pOwner ? pOwner->CastToAttacker() : nullptr;
}

// Selective fire spares the thrower's own team.
bool IsSparedBySelectiveFire(const CAttacker* pOwner, const CMapObj* pObj)
{
    // The weapon is asked at impact, not at launch, so the setting in force when the shot lands
    // decides.
    const CWeapon* pWeapon = pOwner ? pOwner->GetWeapon() : nullptr;
    if (!pWeapon || !pWeapon->HasSelectiveFire())
        return false;
    const IGameTeam* pOwnTeam = pOwner->GetGameTeam();
    const IGameTeam* pTeam = pObj->GetGameTeam();
    // An object or thrower without a team is never spared.
    return pOwnTeam && pTeam && pOwnTeam->GetId() == pTeam->GetId();
}

// For shots that need no more than Init; the two grenades use InitGrenade, which also stores their
// area and the thrower.
template <class TKind> CSimpleShot* MakeShot(SSimpleShotParams* pParams, bool bCreation)
{
    TKind* p = new TKind();
    p->Init(pParams, bCreation);
    return p;
}

} // namespace

// The casts to void* drop the function type, so code calling through these pointers must cast back
// to the exact signature of Create. The compiler will not notice if one of the two sides changes.
void InstallAbilityShotCreators()
{
    g_balance.m_emp.pfnCreateShot = reinterpret_cast<void*>(&CEMPGrenade::Create);
    g_balance.m_forcedDescent.pfnCreateShot = reinterpret_cast<void*>(&CForcedDescent::Create);
    g_balance.m_madness.pfnCreateShot = reinterpret_cast<void*>(&CMadnessShot::Create);
    g_balance.m_slowness.pfnCreateShot = reinterpret_cast<void*>(&CSlownessShot::Create);
    g_balance.m_stickyBomb.pfnCreateShot = reinterpret_cast<void*>(&CStickyBombShot::Create);
}

int FindAbilityTargets(const SPos& pt, float fSearchRadius, float fArea, bool bAirborne, Base::TList<CMapObj>& aFound)
{
    SAbilitySearch s{pt, fArea, bAirborne, &aFound};
    // fSearchRadius bounds the map's walk, while fArea decides in the callback. Results are
    // appended to aFound, which is not cleared.
    return g_pMap->ForEachMapObjInCircle(&AcceptAbilityTarget, &s, pt, fSearchRadius, c_cSearchLimit);
}

// ---- EMP and forced descent ----

void CAreaGrenade::InitGrenade(SSimpleShotParams* pParams, bool bCreation)
{
    Init(pParams, bCreation);
    m_fArea = GetAbility()->fArea;
    m_pOwnerAttacker = OwnerAttackerOf(pParams);
}

void CAreaGrenade::FindTargets(bool bAirborne, Base::TList<CMapObj>& aFound) const
{
    Base::TList<CMapObj> aInArea;
    // Centred on the target tile, not on where the shot is. The separate list keeps spared objects
    // out of aFound, and repeated calls add up there.
    FindAbilityTargets(GetParams()->tiTarget.ToPos(), m_fArea, m_fArea, bAirborne, aInArea);
    for (int i = 0; i < aInArea.Count(); ++i)
        if (!IsSparedBySelectiveFire(m_pOwnerAttacker, aInArea[i]))
            aFound.Add(aInArea[i]);
}

void CAreaGrenade::NotifyImpact() const
{
    const SPos pt = GetParams()->tiTarget.ToPos();
    if (g_psinkGFX)
        g_psinkGFX->OnGrenadeImpact(SDamagePoint(pt.x, pt.y, false), c_fShotHeight, m_fArea);
}

CSimpleShot* CEMPGrenade::Create(SSimpleShotParams* pParams, bool bCreation)
{
    CEMPGrenade* p = new CEMPGrenade();
    p->InitGrenade(pParams, bCreation);
    return p;
}

void CEMPGrenade::OnImpact()
{
    Base::TList<CMapObj> aFound;
    FindTargets(false, aFound);
    for (int i = 0; i < aFound.Count(); ++i)
    {
        CMapObj* pObj = aFound[i];
        // Of the units found, only U_MIND_BLASTER reacts; all others are left alone.
        if (CBuilding* pBuilding = pObj->CastToBuilding())
            pBuilding->OnEMPBeginsToInfluenceMe(g_balance.ticksEmpDuration);
        else if (CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->GetUnitType() == U_MIND_BLASTER)
            pUnit->Disrupt(g_balance.ticksEmpDuration, true);
    }
    NotifyImpact();
}

CSimpleShot* CForcedDescent::Create(SSimpleShotParams* pParams, bool bCreation)
{
    CForcedDescent* p = new CForcedDescent();
    p->InitGrenade(pParams, bCreation);
    return p;
}

void CForcedDescent::OnImpact()
{
    // Both layers are searched, each by itself, and every unit found is forced down.
    Base::TList<CMapObj> aFound;
    // Both searches finish before any unit is forced down. Otherwise a unit brought down after the
    // first search could turn up again in the second.
    FindTargets(false, aFound);
    FindTargets(true, aFound);
    for (int i = 0; i < aFound.Count(); ++i)
        if (CUnit* pUnit = aFound[i]->CastToUnit())
            pUnit->ForceDown(g_balance.ticksForcedDescentDuration, true);
    NotifyImpact();
}

// ---- madness ----

CSimpleShot* CMadnessShot::Create(SSimpleShotParams* pParams, bool bCreation)
{
    return MakeShot<CMadnessShot>(pParams, bCreation);
}

// d is the distance to the unit's centre and v its vulnerability radius. The share of the area
// that reaches past the unit's near rim is capped at 1, then scaled by unit size. With d = 1.5, v
// = 0.5 and an area of 2, the reach is 1, the share 0.5 and the size factor 0.8, giving 0.4. The
// result can exceed 1: a unit of radius 0.2 fully hit gets 2.
float CMadnessShot::CalcFactor(float d, float v, float fArea)
{
    // An area of 0 reaches only what the unit's own radius covers, and a radius of 0 counts as
    // the radius the duration is given for: no division by 0 reaches the ticks.
    const float fReach = fArea - (d - v);
    // The 2 only has to be above 1, so that the full-hit case below is taken.
    const float B = fArea > 0.0f ? fReach / fArea : (fReach >= 0.0f ? 2.0f : 0.0f);
    const float fSize = v > 0.0f ? c_fMadnessRadius / v : 1.0f;
    if (B > 1.0f)
        return fSize;
    return B > 0.0f ? B * fSize : 0.0f;
}

int CMadnessShot::CalcTicks(float fFactor)
{
    const double ticks = std::trunc(double(g_balance.fMadnessDuration) * double(fFactor));
    // The bound is tested while the value is still a double, because converting one that is too
    // large for int is undefined.
    const int n = ticks < double(INT_MAX / 2) ? int(ticks) : INT_MAX / 2;
    return std::max(n, c_ticksMinMadness);
}

void CMadnessShot::OnImpact()
{
    const float fArea = GetAbility()->fArea;
    CMapObj* pTarget = GetLiveTarget();
    SPos pt = GetPos();
    bool bAirborne = false;
    // Without a live target on the map, the effect centres on the shot itself and takes in ground
    // units only.
    if (pTarget && pTarget->IsOnMap())
    {
        pt = pTarget->GetPos();
        bAirborne = pTarget->IsAirborne();
    }
    Base::TList<CMapObj> aFound;
    // The callback accepts centres as far away as the area plus the unit's own radius, so the walk
    // is widened by the largest such radius.
    FindAbilityTargets(pt, fArea + g_balance.distMaxVulnerabilityRadius, fArea, bAirborne, aFound);
    for (int i = 0; i < aFound.Count(); ++i)
    {
        CUnit* pUnit = aFound[i]->CastToUnit();
        if (!pUnit || pUnit->IsDestroyed())
            continue;
        const SPos pos = pUnit->GetPos();
        const float fFactor = CalcFactor(std::hypot(pos.x - pt.x, pos.y - pt.y), pUnit->GetVulnerabilityRadius(), fArea);
        // A unit exactly at the rim passes the search with a factor of 0. Without this test, the
        // floor in CalcTicks would still make it mad for 150 ticks.
        if (fFactor > 0.0f)
            Madden(pUnit, fFactor);
    }
}

void CMadnessShot::Madden(CUnit* pUnit, float fFactor)
{
    pUnit->MakeMad(CalcTicks(fFactor));
    if (g_psinkGFX)
        g_psinkGFX->OnMadnessShotImpact(pUnit, int(c_fShotHeight), GetAbility()->fArea);
    // The weapons attacking this unit are told to scan again only once it has been made mad.
    Base::TList<CWeapon> aWeapons(pUnit->GetAttackingWeapons());
    for (int i = 0; i < aWeapons.Count(); ++i)
        if (!aWeapons[i]->IsDestroyed())
            aWeapons[i]->RequestOwnerScan(false);
}

// ---- slowness ----

CSimpleShot* CSlownessShot::Create(SSimpleShotParams* pParams, bool bCreation)
{
    CSlownessShot* p = static_cast<CSlownessShot*>(MakeShot<CSlownessShot>(pParams, bCreation));
    CAttackee* pOwner = pParams->pLauncher->GetOwner();
    // Kept from creation, since the tile queries need the team for as long as the field lasts.
    // Without an owner it is null, and units of every team then count as enemies.
    p->m_pTeam = pOwner ? pOwner->GetGameTeam() : nullptr;
    return p;
}

int CSlownessShot::OnExecute()
{
    // The first call opens the field and returns its duration; the next one reports the shot as
    // done.
    if (m_bActivated)
        return c_nStepDone;
    m_bActivated = true;
    // The field opens around the tile the shot stands on: its target's, or its own.
    SetRange(CalcRadius(GetAbility()->fArea));
    SetCentreTile(GetTile());
    if (g_psinkGFX)
        g_psinkGFX->OnSlownessShotImpact(this, GetParams()->tiTarget.i, GetAbility()->fArea);
    return g_balance.m_slowness.ticksDuration > 0 ? g_balance.m_slowness.ticksDuration : c_nStepDone;
}

void CSlownessShot::Destroy()
{
    // Makes a second call harmless, so the field is taken down and the shot unregistered only
    // once.
    if (IsFlaggedForDeletion())
        return;
    CSimpleShot::Destroy();
    SetCentreTile(nullptr);
    Unregister();
}

namespace
{

// The slowness markers on the map: while there are none, no path-cost query need look at a tile.
int s_cSlownessMarkers = 0;

} // namespace

void CSlownessShot::AddMarkerToTile(CGameTile* pTile)
{
    // The context is this shot's address, so overlapping fields each have their own marker on a
    // tile and can find it again. The counter must change with each marker added or removed, or
    // IsSlowedByEnemy could skip tiles that have one.
    CMarkerWithContext* pMarker = new CMarkerWithContext(reinterpret_cast<intptr_t>(this));
    pMarker->AddToTile(c_nSlownessMarkerKind, pTile);
    ++s_cSlownessMarkers;
}

void CSlownessShot::RemoveMarkerFromTile(CGameTile* pTile)
{
    CMarkerWithContext* pFound = nullptr;
    {
        // The inner block ends the iterator's life before the marker is unlinked from the list it
        // walks.
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nSlownessMarkerKind));
        for (CMarker* p = it.Current(); p && !pFound; p = it.Next())
            if (static_cast<CMarkerWithContext*>(p)->GetContext() == reinterpret_cast<intptr_t>(this))
                pFound = static_cast<CMarkerWithContext*>(p);
    }
    if (!pFound)
    {
        // The counter stays as it is here, as no marker was removed.
        BASE_ASSERT_TEXT(false, "!\"couldn't find slowness marker\"");
        return;
    }
    pFound->Remove();
    delete pFound;
    --s_cSlownessMarkers;
}

bool CSlownessShot::IsSlowedByEnemy(const CGameTile* pTile, const CMapObj* pUnit)
{
    // The counter answers for the whole map, so the usual case without any field costs no marker
    // lookup.
    if (!pTile || s_cSlownessMarkers == 0)
        return false;
    Base::TLinkedList<CMarker>& aMarkers = const_cast<CGameTile*>(pTile)->GetMarkers(c_nSlownessMarkerKind);
    if (aMarkers.IsEmpty())
        return false;
    const IGameTeam* pTeam = pUnit->GetGameTeam();
    Base::TLinkedList<CMarker>::Itr it(aMarkers);
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        const CSlownessShot* pShot = reinterpret_cast<const CSlownessShot*>(static_cast<CMarkerWithContext*>(p)->GetContext());
        // Fields of the unit's own team are passed over, and the first one of another team settles
        // the answer: ground units are slowed, airborne ones are not. Teams are compared by
        // pointer here, not by id.
        if (pShot->GetTeam() != pTeam)
            return !pUnit->IsAirborne();
    }
    return false;
}

// Gives the span from the earliest launch to the latest end among all fields on the tile, whatever
// their team. Launches at ticks 100 and 250 with a duration of 400 give 100 and 650. When it
// returns false, both outputs are left untouched.
bool CGameTile::IsSlowestHere_AnyTeam(int& tickFirst, int& tickLast)
{
    Base::TLinkedList<CMarker>& aMarkers = GetMarkers(c_nSlownessMarkerKind);
    if (aMarkers.IsEmpty())
        return false;
    // Start values that the first marker replaces; the list is known not to be empty here.
    tickFirst = 2000000000;
    tickLast = 0;
    Base::TLinkedList<CMarker>::Itr it(aMarkers);
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        const CSlownessShot* pShot = reinterpret_cast<const CSlownessShot*>(static_cast<CMarkerWithContext*>(p)->GetContext());
        tickFirst = std::min(tickFirst, pShot->GetLaunchTick());
        tickLast = std::max(tickLast, pShot->GetLaunchTick() + g_balance.m_slowness.ticksDuration);
    }
    return true;
}

} // namespace Game

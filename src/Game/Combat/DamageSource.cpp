#include "Game/Combat/DamageSource.h"

#include "Game/Combat/Attacker.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Fountain.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/WeaponDesign.h"
#include "base/KnownCast.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_cMaxCandidates = 10000;
constexpr float c_fMinReducedArea = 0.125f;
constexpr float c_fEdgeMargin = 0.00001f;

// Inlined: the hit filters ask it of every attackee the map walk hands them.
[[gnu::always_inline]] inline float DistanceTo(const CMapObj* pObj, const SDamagePoint& pt)
{
    const SPos& pos = pObj->GetPos();
    const float dx = pos.x - pt.x;
    const float dy = pos.y - pt.y;
    return std::sqrt(dx * dx + dy * dy);
}

const IGameTeam* TeamOf(const IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

bool IsEnemyOf(const IGameTeam* pOwnerTeam, const CAttackee* pAttackee)
{
    const IGameTeam* pTeam = pOwnerTeam ? pAttackee->GetGameTeam() : nullptr;
    return pTeam && pOwnerTeam->IsEnemy(pTeam);
}

// What every hit needs: damageable, on the point's layer, reached by its vulnerability radius
// plus the reach. Inlined into each hit filter, which the map walk calls for every object near.
[[gnu::always_inline]] inline bool IsReached(const CAttackee* pAttackee, const SDamagePoint& pt, float fReach)
{
    return pAttackee->IsDamageable() && pAttackee->IsAirborne() == (pt.bAirborne != 0) &&
           DistanceTo(pAttackee, pt) <= pAttackee->GetVulnerabilityRadius() + fReach;
}

struct SSearch
{
    const SDamagePoint* pPoint;
    float fReach;
    const IGameTeam* pOwnerTeam;
    const CAttackee* pTarget;
};

// Area hit without friendly fire: the owner's team only as the target; neutral objects only of
// the target's displayed type when there is a target.
inline bool IsAreaVictim(const CAttackee* p, const SSearch& s)
{
    if (!IsReached(p, *s.pPoint, s.fReach))
        return false;
    const IGameTeam* pTeam = p->GetGameTeam();
    if (pTeam == s.pOwnerTeam && p != s.pTarget)
        return false;
    if (s.pTarget && pTeam && pTeam->IsNeutral() &&
        p->GetTypeForDisplay() != s.pTarget->GetTypeForDisplay())
        return false;
    return true;
}

// With friendly fire everything damageable, except attack-ground flags and grayed targets (the
// type, read first, costs no call).
inline bool IsAnyVictim(const CAttackee* p, const SSearch& s)
{
    return p->GetType() != MO_TYPE(124) && p->GetType() != MO_TYPE(125) && IsReached(p, *s.pPoint, s.fReach);
}

inline bool IsPointVictim(const CAttackee* p, const SSearch& s)
{
    return IsReached(p, *s.pPoint, 0.0f) && (IsEnemyOf(s.pOwnerTeam, p) || p == s.pTarget);
}

// The filter is a template argument so that the map walk's callback runs it inline.
template <class TFilter> struct TCollect
{
    const TFilter& filter;
    Base::TList<CAttackee>& aFound;
};

template <class TFilter> bool CollectAttackee(CMapObj* pObj, void* pData)
{
    auto& c = *static_cast<TCollect<TFilter>*>(pData);
    CAttackee* pAttackee = pObj->CastToAttackee();
    if (!pAttackee || !c.filter(pAttackee))
        return false;
    c.aFound.Add(pAttackee);
    return true;
}

template <class TFilter>
int CollectInCircle(int cMax, const TFilter& filter, Base::TList<CAttackee>& aFound, const SDamagePoint& pt,
                    float fRadius)
{
    if (!g_pMap)
        return 0;
    TCollect<TFilter> c{filter, aFound};
    return g_pMap->ForEachMapObjInCircle(&CollectAttackee<TFilter>, &c, SPos(pt.x, pt.y), fRadius, cMax);
}

// A list for one hit's candidates, lent from a few kept for the game so that hits allocate nothing
// once the lists have grown. A hit can set off another inside it (a kill's explosion), so each
// level of nesting has a list of its own; deeper levels have one of their own for the hit.
class CCandidates
{
public:
    CCandidates() : m_pList(s_iDepth < c_cKept ? &s_aKept[s_iDepth] : &m_own) { ++s_iDepth; }
    ~CCandidates()
    {
        --s_iDepth;
        m_pList->RemoveAll();
    }
    CCandidates(const CCandidates&) = delete;
    CCandidates& operator=(const CCandidates&) = delete;

    Base::TList<CAttackee>& List() { return *m_pList; }

private:
    static constexpr int c_cKept = 4;
    static Base::TList<CAttackee> s_aKept[c_cKept];
    static int s_iDepth;
    Base::TList<CAttackee> m_own;
    Base::TList<CAttackee>* m_pList;
};

Base::TList<CAttackee> CCandidates::s_aKept[c_cKept];
int CCandidates::s_iDepth = 0;

void HitVictim(IDamageSource* pSource, SDamageRecord& rec, CAttackee* pVictim, float fFraction)
{
    if (pSource->IsWeaponClass(WC_FLAME))
        NotifyFireFighters(pVictim, true, false);
    rec.fDamage = pSource->GetDamageAgainst(pVictim) * fFraction;
    rec.pTarget = pVictim;
    pSource->DealDamage(rec);
}

bool IssueAreaDamage(IDamageSource* pSource, SDamageRecord& rec, const SDamagePoint& pt, float& fArea,
                     bool bFriendlyFire)
{
    const SSearch s{&pt, fArea, TeamOf(pSource->GetOwnerPlayer()), pSource->GetTargetAttackee()};
    CCandidates candidates;
    Base::TList<CAttackee>& aCandidates = candidates.List();
    const float fRadius = g_balance.distMaxVulnerabilityRadius + fArea;
    if (bFriendlyFire)
        CollectInCircle(c_cMaxCandidates, [&s](const CAttackee* p) { return IsAnyVictim(p, s); }, aCandidates, pt,
                        fRadius);
    else
        CollectInCircle(c_cMaxCandidates, [&s](const CAttackee* p) { return IsAreaVictim(p, s); }, aCandidates, pt,
                        fRadius);
    bool bReduced = false;
    const float fMinArea = pSource->GetMinimumArea();
    if (bFriendlyFire && fMinArea >= 0.0f)
        for (int i = 0; i < aCandidates.Count(); ++i)
        {
            if (aCandidates[i]->GetGameTeam() != s.pOwnerTeam)
                continue;
            // Friends near the point shrink the blast so that it stops just short of them.
            const float fEdge = DistanceTo(aCandidates[i], pt) - aCandidates[i]->GetVulnerabilityRadius();
            if (fEdge > fMinArea && fEdge - c_fEdgeMargin < fArea)
            {
                fArea = fEdge - c_fEdgeMargin;
                bReduced = true;
            }
        }
    bool bHit = false;
    for (int i = 0; i < aCandidates.Count(); ++i)
    {
        CAttackee* pVictim = aCandidates[i];
        if (pVictim->IsDestroyed())
            continue;
        const float d = DistanceTo(pVictim, pt);
        if (bReduced && d >= fArea)
            continue;
        const float fFraction = std::min(1.0f, (fArea - (d - pVictim->GetVulnerabilityRadius())) / fArea);
        if (!(fFraction > 0.0f))
            continue;
        bHit = true;
        HitVictim(pSource, rec, pVictim, fFraction);
    }
    return bHit;
}

CAttackee* ChoosePointVictim(IDamageSource* pSource, const SDamagePoint& pt, bool bFriendlyFire)
{
    const SSearch s{&pt, 0.0f, TeamOf(pSource->GetOwnerPlayer()), pSource->GetTargetAttackee()};
    CCandidates candidates;
    Base::TList<CAttackee>& aFound = candidates.List();
    const float fReach = g_balance.distMaxVulnerabilityRadius;
    if (!bFriendlyFire)
    {
        CollectInCircle(1, [&s](const CAttackee* p) { return IsPointVictim(p, s); }, aFound, pt, fReach);
        return aFound.IsEmpty() ? nullptr : aFound[0];
    }
    CollectInCircle(c_cMaxCandidates, [&pt](const CAttackee* p) { return IsReached(p, pt, 0.0f); }, aFound, pt,
                    fReach);
    if (aFound.IsEmpty())
        return nullptr;
    Base::TList<CAttackee> aPreferred;
    for (int i = 0; i < aFound.Count(); ++i)
        if (IsEnemyOf(s.pOwnerTeam, aFound[i]))
            aPreferred.Add(aFound[i]);
    const Base::TList<CAttackee>& aFrom = aPreferred.IsEmpty() ? aFound : aPreferred;
    return aFrom[g_rng.Random(aFrom.Count())];
}

} // namespace

// ---- IDamageSource ----

void IDamageSource::Init(const CDamageSourceDesign* pDesign, CMapObj* pOwner)
{
    m_pDesign = pDesign;
    m_rOwner = pOwner;
}

bool IDamageSource::IsWeaponClass(int nClass) const
{
    return m_pDesign && m_pDesign->IsWeaponClass(nClass);
}

float IDamageSource::GetMinimumArea() const
{
    return m_pDesign ? m_pDesign->m_fAutoMinimizeArea : -1.0f;
}

float IDamageSource::GetAverageMultiplier(const CAttackee* pAttackee) const
{
    const int c = m_pDesign ? m_pDesign->GetWeaponClassCount() : 0;
    if (!pAttackee || c == 0)
        return 1.0f;
    float fSum = 0.0f;
    for (int i = 0; i < c; ++i)
        fSum += pAttackee->GetDamageMultiplierFrom(GetOwnerMapObj(), GetOwnerPlayer(), m_pDesign->GetWeaponClass(i),
                                                 1.0f / float(c));
    return fSum;
}

float IDamageSource::GetDamageAgainstAndAlert(CAttackee* pAttackee) const
{
    if (IsWeaponClass(WC_FLAME))
        NotifyFireFighters(pAttackee, true, false);
    return GetDamageAgainst(pAttackee);
}

void IDamageSource::DealDamage(SDamageRecord& rec)
{
    // Every hit asks: the cast is remembered by type.
    if (CAttackee* pTarget = Base::KnownCast<CAttackee>(rec.pTarget))
        pTarget->TakeDamage(rec);
}

namespace
{

// "(%1.1f, %1.1f)" of a point as a part of a traced line, cut at 32 as a string of its own would be.
struct SPointPart
{
    const SDamagePoint& pt;
    void AppendDescription(Base::CTextBuffer& text) const
    {
        Base::CTextBuffer::CLimit piece(text, 32);
        text.AppendLiteral(u"(");
        text.AppendFixed(double(pt.x), 1, 1);
        text.AppendLiteral(u", ");
        text.AppendFixed(double(pt.y), 1, 1);
        text.AppendLiteral(u")");
    }
};

struct SFriendSearch
{
    const IGameTeam* pOwnerTeam;
    const CAttacker* pOwner;
    const SDamagePoint* pPoint;
};

// An object of the owner's team on the point's layer that the owner's weapon could target.
bool IsTargetableFriendOnLayer(CMapObj* pObj, void* pData)
{
    const SFriendSearch& s = *static_cast<SFriendSearch*>(pData);
    const CAttackee* p = pObj->CastToAttackee();
    return p && p->GetGameTeam() == s.pOwnerTeam && p->IsAirborne() == (s.pPoint->bAirborne != 0) &&
           s.pOwner->CanTarget(p);
}

} // namespace

float IDamageSource::GetEffectiveArea(const SDamagePoint* pPoint) const
{
    const float fArea = GetArea(pPoint);
    const float fMinArea = GetMinimumArea();
    if (!pPoint || fMinArea < 0.0f || !(fArea > fMinArea) || !IsFriendlyFireOn())
        return fArea;
    const CMapObj* pOwnerObj = GetOwnerMapObj();
    const CAttacker* pOwner = pOwnerObj ? pOwnerObj->CastToAttacker() : nullptr;
    const SPos pos(pPoint->x, pPoint->y);
    if (!pOwner || !pos.IsOnMap())
        return fArea;
    SFriendSearch s{TeamOf(GetOwnerPlayer()), pOwner, pPoint};
    const CMapObj* pFound = FindMapObjWithPredicateInRadius(&IsTargetableFriendOnLayer, &s, pos.TileIndex(), fArea + 1.0f);
    if (!pFound)
        return fArea;
    const float fEdge = DistanceTo(pFound, *pPoint) - pFound->CastToAttackee()->GetVulnerabilityRadius();
    return fArea > fEdge ? std::max(fMinArea, fEdge - c_fEdgeMargin) : fArea;
}

// ---- area damage ----

int FindAttackeesInCircle(int cMax, void* pData, PFN_ATTACKEE_FILTER pfn, Base::TList<CAttackee>& aFound,
                          const SDamagePoint& pt, float fRadius)
{
    return CollectInCircle(cMax, [pfn, pData](CAttackee* p) { return pfn(p, pData); }, aFound, pt, fRadius);
}

bool IssueDamage(IDamageSource* pSource, const SDamagePoint& pt)
{
    SDamageRecord rec;
    rec.pSource = pSource->GetOwnerMapObj();
    rec.pCredit = pSource->GetCreditRecord();
    rec.pOwner = pSource->GetOwnerPlayer();
    rec.x = pt.x;
    rec.y = pt.y;
    rec.bAirborne = pt.bAirborne;

    float fArea = pSource->GetArea(&pt);
    if (fArea > c_fMinReducedArea && g_pMap)
        if (CFountain* pFountain =
                CFountain::FindImplosionFountain(g_pMap->GetGameTile(pt.x, pt.y), TeamOf(rec.pOwner)))
        {
            const float fNewArea = std::max(c_fMinReducedArea, fArea * g_balance.fImplosionFactor);
            if (g_psinkGFX)
                g_psinkGFX->OnDamageIssued(pFountain, pt, fNewArea, fArea);
            fArea = fNewArea;
        }

    const bool bFriendlyFire = pSource->IsFriendlyFireOn();
    // Two literal endings: each is copied by its known length.
    if (bFriendlyFire)
        BASE_TRACE_PARTS(c_nChannel, 3, u"IssueDamage(): ", Base::SFixedPart{double(fArea)}, u" ", SPointPart{pt},
                         u" bFriendlyFire=true\n");
    else
        BASE_TRACE_PARTS(c_nChannel, 3, u"IssueDamage(): ", Base::SFixedPart{double(fArea)}, u" ", SPointPart{pt},
                         u" \n");

    bool bHitAnything = false;
    if (fArea != 0.0f)
        bHitAnything = IssueAreaDamage(pSource, rec, pt, fArea, bFriendlyFire);
    else if (CAttackee* pVictim = ChoosePointVictim(pSource, pt, bFriendlyFire))
    {
        bHitAnything = true;
        HitVictim(pSource, rec, pVictim, 1.0f);
    }
    return pSource->OnHit(bHitAnything, rec, pt, fArea);
}

} // namespace Game

/*
 * Sets burning the enemies that stand on marked tiles around an owner. A marker enters the shared
 * active array when enemies are counted at its creation or one arrives later, and OnPreTick visits
 * just the active markers, so the other tiles are not searched. The count kept in a marker is only
 * a hint: departures do not lower it, and Update counts afresh before igniting. The work lists are
 * shared too, so whoever fills one must empty it before the next count.
 */
#include "Game/Combat/FireStarter.h"

#include "Game/Combat/Attackee.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

constexpr int c_ticksServicePeriod = 100;
constexpr int c_cWalkLimit = 10000;
constexpr float c_fIgnition = 1.0f;

// The work lists of the counts at marker creation and of the service updates, shared by all
// markers and emptied after each use.
Base::TList<CAttackee> s_aCreationCount;
Base::TList<CAttackee> s_aUpdateCount;

struct SEnemyScan
{
    const IGameTeam* pTeam;
    Base::TList<CAttackee>* pFound;
};

bool CollectEnemyAttackee(CMapObj* pObj, void* pData)
{
    SEnemyScan& scan = *static_cast<SEnemyScan*>(pData);
    CAttackee* pAttackee = pObj->CastToAttackee();
    if (!pAttackee || !pAttackee->IsTargetable() || !scan.pTeam || !scan.pTeam->IsEnemy(pObj->GetGameTeam()))
        return false;
    scan.pFound->Add(pAttackee);
    return true;
}

bool IsEnemyStarter(const CFireStarterImpl* pStarter, const IGameTeam* pTeam)
{
    return pStarter->GetTeam() && pStarter->GetTeam()->IsEnemy(pTeam);
}

// Read at each count, so the owner's present team decides who is an enemy; without an owner the
// team is null and nobody is collected.
const IGameTeam* CurrentTeamOf(const CMapObj* pOwner)
{
    return pOwner ? pOwner->GetGameTeam() : nullptr;
}

} // namespace

Base::TFreeSlotPtrArray<CFireStarterMarker> CFireStarterMarker::s_apActive;

// ---- marker ----

CFireStarterMarker::~CFireStarterMarker()
{
    // The active array holds plain pointers, so a marker must leave it before it is freed.
    if (m_iContainer != -1)
        LeaveActive();
}

void CFireStarterMarker::AddBurning(int c)
{
    BASE_ASSERT_TEXT(m_cAttackeesBurning >= 0, "m_cAttackeesBurning >= 0");
    m_cAttackeesBurning += c;
    // Slot -1 means not active; the test keeps a marker from taking a second slot when more
    // enemies arrive.
    if (m_iContainer == -1)
        m_iContainer = s_apActive.Add(this);
}

void CFireStarterMarker::LeaveActive()
{
    s_apActive.ClearAt(m_iContainer);
    m_iContainer = -1;
}

// A marker on no tile counts 0 and leaves the list empty, so it drops out as well. Enemies already
// burning are not ignited again, but they keep the marker active.
bool CFireStarterMarker::Update()
{
    CGameTile* pTile = GetTile(c_nFireStarterMarkerKind);
    m_cAttackeesBurning =
        pTile ? CFireStarterImpl::CountEnemyAttackees(CurrentTeamOf(m_pStarter->GetOwner()), pTile, s_aUpdateCount)
              : 0;
    for (int i = 0; i < s_aUpdateCount.Count(); ++i)
        if (!s_aUpdateCount[i]->HasBurnLevel())
            m_pStarter->Ignite(s_aUpdateCount[i]);
    if (s_aUpdateCount.IsEmpty())
    {
        BASE_ASSERT_TEXT(m_iContainer != -1, "m_iContainer != -1");
        return false;
    }
    s_aUpdateCount.RemoveAll();
    return true;
}

// ---- starter ----

CFireStarterImpl* CFireStarterImpl::Create(CMapObj* pOwner, IGameTeam* pTeam, int nRadius)
{
    CFireStarterImpl* p = new CFireStarterImpl(pOwner, pTeam);
    p->SetRange(nRadius);
    return p;
}

void CFireStarterImpl::AddMarkerToTile(CGameTile* pTile)
{
    CFireStarterMarker* pMarker = new CFireStarterMarker(this);
    pMarker->AddToTile(c_nFireStarterMarkerKind, pTile);
    // OnAttackeeEnteredTile reports arrivals only, so enemies already standing here must be
    // counted now or the marker would stay inactive.
    const int c = CountEnemyAttackees(CurrentTeamOf(m_pOwner), pTile, s_aCreationCount);
    s_aCreationCount.RemoveAll();
    if (c > 0)
        pMarker->AddBurning(c);
}

void CFireStarterImpl::RemoveMarkerFromTile(CGameTile* pTile)
{
    CFireStarterMarker* pFound = nullptr;
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nFireStarterMarkerKind));
        for (CMarker* p = it.Current(); p && !pFound; p = it.Next())
            if (static_cast<CFireStarterMarker*>(p)->GetStarter() == this)
                pFound = static_cast<CFireStarterMarker*>(p);
    }
    if (!pFound)
    {
        BASE_ASSERT_TEXT(false, "!\"couldn't find FireStarter marker\"");
        return;
    }
    pFound->Remove();
    delete pFound;
}

void CFireStarterImpl::Destroy()
{
    // The markers point back to this starter, so they are taken off their tiles while it still
    // exists.
    SetCentreTile(nullptr);
    Unregister();
    delete this;
}

void CFireStarterImpl::Ignite(CAttackee* pAttackee)
{
    // A starter without an owner counts as standing on the ground.
    const bool bOwnerAir = m_pOwner && m_pOwner->IsAirborne();
    if (bOwnerAir != pAttackee->IsAirborne())
        return;
    if (!pAttackee->IsDoused())
        NotifyFireFighters(pAttackee, false, false);
    pAttackee->AddBurn(c_fIgnition, m_pOwner);
}

// Appends to the list without emptying it, so the caller passes an empty one. Both corners of the
// rectangle are the same tile, which limits the search to it.
int CFireStarterImpl::CountEnemyAttackees(const IGameTeam* pTeam, CGameTile* pTile, Base::TList<CAttackee>& aFound)
{
    SEnemyScan scan{pTeam, &aFound};
    const STilePos tpos = pTile->GetTilePos();
    return g_pMap->ForEachMapObjInRect(&CollectEnemyAttackee, &scan, STileRect(tpos.x, tpos.y, tpos.x, tpos.y),
                                       c_cWalkLimit);
}

// An untargetable enemy activates the marker too; if it is alone there, the next service counts 0
// and lets the marker go.
void CFireStarterImpl::OnAttackeeEnteredTile(CAttackee* pAttackee, CGameTile* pTile)
{
    if (!TileHoldsMarkers(pTile, c_nFireStarterMarkerKind))
        return;
    const IGameTeam* pTeam = pAttackee->GetGameTeam();
    Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nFireStarterMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        CFireStarterMarker* pMarker = static_cast<CFireStarterMarker*>(p);
        if (IsEnemyStarter(pMarker->GetStarter(), pTeam))
            pMarker->AddBurning(1);
    }
}

bool CFireStarterImpl::IsInEnemyFireField(const CMapObj* pObj, const CGameTile* pTile)
{
    if (!pTile)
        return false;
    const IGameTeam* pTeam = pObj->GetGameTeam();
    Base::TLinkedList<CMarker>::Itr it(const_cast<CGameTile*>(pTile)->GetMarkers(c_nFireStarterMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
        if (IsEnemyStarter(static_cast<CFireStarterMarker*>(p)->GetStarter(), pTeam))
            return true;
    return false;
}

void CFireStarterImpl::OnPreTick()
{
    // An enemy arriving at tick 201 is therefore first ignited at tick 300, if it still stands on
    // an active marker's tile.
    if (ITimeLine::s_ticksNow % c_ticksServicePeriod != 0)
        return;
    Base::TFreeSlotPtrArray<CFireStarterMarker>& aActive = CFireStarterMarker::s_apActive;
    // m_iLast is the last slot itself, -1 for an empty array, so the bound is inclusive; slots
    // without a marker are skipped.
    for (int i = 0; i <= aActive.m_iLast; ++i)
    {
        CFireStarterMarker* pMarker = aActive.GetAt(i);
        if (pMarker && !pMarker->Update())
            pMarker->LeaveActive();
    }
}

void CFireStarterImpl::ResetStatics()
{
    BASE_ASSERT_TEXT(CFireStarterMarker::s_apActive.m_iLast == -1, "s_apActive.IsEmpty()");
    s_aCreationCount.RemoveAll();
    s_aUpdateCount.RemoveAll();
}

} // namespace Game

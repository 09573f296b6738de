/*
 * Tracks the burning objects of a truck's team on the tiles around it and decides which of them
 * are sprayed. A report goes from NotifyFireFighters through the markers on the object's tile to
 * OnFireDetected, which remembers the object and starts an idle worker; DouseStep then hands out
 * the hoses anew at each step. The set of known fires and the list of sprayed objects each hold a
 * reference of their own, so leaving either one needs its own Release. The doused flag is set and
 * cleared together with the entry in the sprayed list.
 */
#include "Game/Combat/FireFighter.h"

#include "Game/Combat/Attackee.h"
#include "Game/World/GameMapObjBase.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_ticksDousePeriod = 100;
constexpr int c_cWalkLimit = 10000;
constexpr float c_fAlertAttention = 2.5f;

struct STeamScan
{
    const IGameTeam* pTeam;
    Base::TList<CAttackee>* pFound;
};

bool CollectTeamAttackee(CMapObj* pObj, void* pData)
{
    STeamScan& scan = *static_cast<STeamScan*>(pData);
    CAttackee* pAttackee = pObj->CastToAttackee();
    if (!pAttackee || pObj->GetGameTeam() != scan.pTeam)
        return false;
    scan.pFound->Add(pAttackee);
    return true;
}

// Clears the flag first, since Release may give up the last reference to the object.
void Undouse(CAttackee* pAttackee)
{
    pAttackee->SetDoused(false);
    pAttackee->Release();
}

} // namespace

Base::TPool<SFireFighterMarker> SFireFighterMarker::s_pool(u"FireFighterMarkers", 1000, true, false, true, nullptr);

SFireFighterMarker::SFireFighterMarker(CFireFighterImpl* pFighterIn, int idIn, int tickIn, CMapObj* pTruckIn)
    : pFighter(pFighterIn), id(idIn), tickCreated(tickIn), pTruck(pTruckIn)
{
    BASE_ASSERT_TEXT(INVALID_MO_ID != id && INVALID_MO_ID2 != id, "INVALID_MO_ID != m_id && INVALID_MO_ID2 != m_id");
}

// Reaches the fighters of the object's own team with a marker on its tile, and nobody when it
// stands on no tile. With bAlert each of them adds its attention, so two trucks in reach add it
// twice.
void NotifyFireFighters(CAttackee* pAttackee, bool bAlert, bool bAssign)
{
    CGameTile* pTile = pAttackee->GetTile();
    if (!pTile)
        return;
    const IGameTeam* pTeam = pAttackee->GetGameTeam();
    Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nFireFighterMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        SFireFighterMarker* pMarker = static_cast<SFireFighterMarker*>(p);
        if (pMarker->pTruck->GetGameTeam() == pTeam)
            pMarker->pFighter->OnFireDetected(pAttackee, bAlert, bAssign);
    }
}

CFireFighterImpl* CFireFighterImpl::Create(CMapObj* pTruck)
{
    return new CFireFighterImpl(pTruck);
}

// ---- reports ----

void CFireFighterImpl::OnFireDetected(CAttackee* pAttackee, bool bAlert, bool bAssign)
{
    if (bAlert)
        pAttackee->AddFireAttention(c_fAlertAttention);
    if (pAttackee->CastToMapObj() == m_pTruck)
        return;
    if (!m_aKnownFires.Find(pAttackee))
    {
        m_aKnownFires.Add(pAttackee);
        pAttackee->AddRef();
    }
    // An idle fighter leaves the choice to its first DouseStep; only a running one may put a free
    // hose on the object at once, between two steps.
    if (!IsInTimeLine())
    {
        CSimpleWorker::Start();
        return;
    }
    if (bAssign && m_aDousing.Count() < m_cHoses && !pAttackee->IsDoused())
    {
        m_aDousing.Add(pAttackee);
        pAttackee->AddRef();
        pAttackee->SetDoused(true);
    }
}

// ---- scanner ----

void CFireFighterImpl::AddMarkerToTile(CGameTile* pTile)
{
    SFireFighterMarker* pMarker = new SFireFighterMarker(this, m_pTruck->GetId(), ITimeLine::s_ticksNow, m_pTruck);
    pMarker->AddToTile(c_nFireFighterMarkerKind, pTile);
}

void CFireFighterImpl::RemoveMarkerFromTile(CGameTile* pTile)
{
    SFireFighterMarker* pMarker = nullptr;
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nFireFighterMarkerKind));
        for (CMarker* p = it.Current(); p && !pMarker; p = it.Next())
            if (static_cast<SFireFighterMarker*>(p)->pFighter == this)
                pMarker = static_cast<SFireFighterMarker*>(p);
    }
    BASE_ASSERT_TEXT(pMarker, "pMarker");
    if (pMarker)
    {
        pMarker->Remove();
        delete pMarker;
    }
    // The fires of the team on the tile that leaves the circle are forgotten.
    STeamScan scan{m_pTruck->GetGameTeam(), &m_aWork};
    const STilePos tpos = pTile->GetTilePos();
    g_pMap->ForEachMapObjInRect(&CollectTeamAttackee, &scan, STileRect(tpos.x, tpos.y, tpos.x, tpos.y), c_cWalkLimit);
    for (int i = 0; i < m_aWork.Count(); ++i)
        if (m_aKnownFires.Find(m_aWork[i]))
            ForgetFire(m_aWork[i]);
    m_aWork.RemoveAll();
}

bool CFireFighterImpl::HasMarkerOn(const CGameTile* pTile) const
{
    Base::TLinkedList<CMarker>::Itr it(const_cast<CGameTile*>(pTile)->GetMarkers(c_nFireFighterMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
        if (static_cast<SFireFighterMarker*>(p)->pFighter == this)
            return true;
    return false;
}

// The object must be in the set, because the Release gives back the reference that OnFireDetected
// took. An object being sprayed keeps its other reference until ReleaseDousing.
void CFireFighterImpl::ForgetFire(CAttackee* pAttackee)
{
    m_aKnownFires.Remove(pAttackee);
    pAttackee->Release();
}

// ---- dousing ----

void CFireFighterImpl::ReleaseDousing()
{
    for (int i = 0; i < m_aDousing.Count(); ++i)
        Undouse(m_aDousing[i]);
    m_aDousing.RemoveAll();
}

// Sorts the known fires into gone ones, which are forgotten, and candidates. A fire with a
// priority of 0 or less stays known but gets no hose. While disabled, the step only keeps the
// worker running.
int CFireFighterImpl::DouseStep()
{
    if (m_bDisabled)
        return c_ticksDousePeriod;
    // The old targets lose their doused flag before the priorities are read, so they compete for
    // the hoses on the same terms as the rest.
    ReleaseDousing();
    Base::TList<CAttackee> aCandidates;
    Base::TList<CAttackee> aGone;
    for (Base::THash<CAttackee*>::Itr it(m_aKnownFires); CAttackee* p = it.Current(); it.Next())
    {
        if (p->IsDestroyed() || !p->GetTile() || !HasMarkerOn(p->GetTile()))
            aGone.Add(p);
        else if (p->GetFireFightingPriority() > 0.0f)
            aCandidates.Add(p);
    }
    // Done after the walk, because ForgetFire takes entries out of the set being iterated.
    for (int i = 0; i < aGone.Count(); ++i)
        ForgetFire(aGone[i]);
    if (aCandidates.IsEmpty())
        return c_nStepDone;
    // Ascending priority; a stable sort keeps equal priorities in the set's order, since which of
    // them gets a hose is game state.
    std::vector<std::pair<float, CAttackee*>> aByPriority;
    aByPriority.reserve(size_t(aCandidates.Count()));
    for (int i = 0; i < aCandidates.Count(); ++i)
        aByPriority.emplace_back(aCandidates[i]->GetFireFightingPriority(), aCandidates[i]);
    std::stable_sort(aByPriority.begin(), aByPriority.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The lowest values win: with priorities 3, 1 and 2 and two hoses, the objects with 1 and 2
    // are sprayed. Before the tech gives any hoses, cKeep is 0.
    const int cKeep = std::min(int(aByPriority.size()), std::max(0, m_cHoses));
    for (int i = 0; i < cKeep; ++i)
    {
        CAttackee* p = aByPriority[size_t(i)].second;
        m_aDousing.Add(p);
        p->AddRef();
        p->SetDoused(true);
    }
    return c_ticksDousePeriod;
}

// Disabling frees the hoses at once but keeps the known fires, so enabling can choose among them
// without waiting for the worker's next step.
void CFireFighterImpl::SetDisabled(bool bDisabled)
{
    m_bDisabled = bDisabled;
    if (bDisabled)
        ReleaseDousing();
    else
        DouseStep();
}

void CFireFighterImpl::GetDousedObjs(Base::TList<IGameMapObj>& aObjs) const
{
    aObjs.RemoveAll();
    for (int i = 0; i < m_aDousing.Count(); ++i)
        if (!m_aDousing[i]->IsDestroyed() && m_aDousing[i]->GetTile())
            aObjs.Add(m_aDousing[i]->CastToGameMapObj());
}

void CFireFighterImpl::OnTechApplied(const STechChange& change)
{
    if (change.tech != c_nTechFireStation)
        return;
    // The level is set first, since the hose count and GetScanRange both read it: level 2 gives 3
    // hoses and a radius of 10.
    m_nLevel = int(change.fNewLevel);
    m_cHoses = m_nLevel + 1;
    SetRange(GetScanRange());
}

// ---- end ----

void CFireFighterImpl::OnDestroy()
{
    ReleaseDousing();
    Base::TList<CAttackee> aKnown;
    // The set is emptied before the centre tile is cleared, so RemoveMarkerFromTile finds nothing
    // left to forget and no reference is released twice.
    m_aKnownFires.CopyToList(aKnown);
    m_aKnownFires.RemoveAll();
    for (int i = 0; i < aKnown.Count(); ++i)
        aKnown[i]->Release();
    SetCentreTile(nullptr);
    Unregister();
    BASE_TRACE(12, 3, u"IFireFighter::OnDestroy(): %x\n", unsigned(reinterpret_cast<uintptr_t>(this)));
    CSimpleWorker::OnDestroy();
}

void CFireFighterImpl::Destroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    OnDestroy();
    delete this;
}

} // namespace Game

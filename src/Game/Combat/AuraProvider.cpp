/*
 * Hands an aura to a limited number of friendly attackers around its owner. Marks laid on the
 * tiles of the circle turn attackers standing there into candidates, and attackers can also be
 * offered to the providers whose marks a tile holds. A timed pass then picks the receivers among
 * the candidates and tells attackers through a callback when they gain or lose the aura. Every
 * receiver is also a candidate, and each candidate is held by one reference until it is dropped.
 */
#include "Game/Combat/AuraProvider.h"

#include "Game/Combat/Attacker.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "base/Heap.h"
#include "outside/Base/Assert.h"

namespace Game
{

CAuraProvider::~CAuraProvider()
{
    // A destroyed provider must not remain scheduled, or the time line would trigger a dead
    // object.
    if (IsInTimeLine())
        RemoveFromTimeLine();
}

// ---- set-up ----

void CAuraProvider::SetAura(int nKind, PFN_AURA_FILTER pfnFilter, PFN_AURA_CALLBACK pfnCallback)
{
    m_nKind = nKind;
    m_pfnFilter = pfnFilter;
    m_pfnCallback = pfnCallback;
    // Not yet set: a first SetMaxReceivers(0) still counts as a change, and SetTile starts no pass
    // until a positive limit is given.
    m_cReceivers = -1;
}

void CAuraProvider::SetMaxReceivers(int n)
{
    if (n == m_cReceivers)
        return;
    m_cReceivers = n;
    if (n == 0)
    {
        if (IsInTimeLine())
            RemoveFromTimeLine();
    }
    else if (!IsInTimeLine())
        AddToTimeLine(0);
}

void CAuraProvider::SetTile(CGameTile* pTile)
{
    SetCentreTile(pTile);
    if (IsInTimeLine())
    {
        if (!pTile)
            RemoveFromTimeLine();
    }
    else if (pTile && m_cReceivers > 0)
        AddToTimeLine(0);
}

void CAuraProvider::ApplyAura()
{
    // Works on a copy, so a callback that changes the receivers cannot upset the loop.
    Base::TList<CAttacker> aReceivers(m_aReceivers);
    for (int i = 0; i < aReceivers.Count(); ++i)
        if (!aReceivers[i]->IsDestroyed())
            Call(aReceivers[i], 2);
}

// Codes passed by this class: 0 when the aura is gained, 1 when it is lost, 2 when ApplyAura
// applies it again to a present receiver.
void CAuraProvider::Call(CAttacker* pReceiver, int nCode)
{
    if (m_pfnCallback)
        (pReceiver->*m_pfnCallback)(this, nCode);
}

// ---- candidates ----

bool CAuraProvider::TryAddCandidate(CAttacker* pAttacker)
{
    if (!m_pfnFilter || !(pAttacker->*m_pfnFilter)() || !m_pOwner ||
        pAttacker->GetGameTeam() != m_pOwner->GetGameTeam())
        return false;
    // Already held: true is returned without taking a second reference, which would never be
    // released.
    if (m_aCandidates.Find(pAttacker))
        return true;
    pAttacker->AddRef();
    m_aCandidates.Add(pAttacker);
    return true;
}

void CAuraProvider::RemoveCandidate(CAttacker* pAttacker)
{
    if (m_aCandidates.Find(pAttacker))
        LoseCandidate(pAttacker);
}

void CAuraProvider::LoseCandidate(CAttacker* pAttacker)
{
    // The attacker leaves the receivers before its callback runs, so the callback sees the list
    // without it. The reference is released last because that may destroy the attacker.
    if (m_aReceivers.Remove(pAttacker) && !pAttacker->IsDestroyed())
        Call(pAttacker, 1);
    m_aCandidates.Remove(pAttacker);
    pAttacker->Release();
}

void CAuraProvider::RemoveAllAuras()
{
    while (!m_aReceivers.IsEmpty())
        LoseCandidate(m_aReceivers[m_aReceivers.Count() - 1]);
    // Those left never received the aura or have already lost it, so they need no callback, only
    // the release. The set is emptied first, so no released pointer stays in it.
    Base::TList<CAttacker> aLeft;
    m_aCandidates.CopyToList(aLeft);
    m_aCandidates.RemoveAll();
    for (int i = 0; i < aLeft.Count(); ++i)
        aLeft[i]->Release();
    if (IsInTimeLine())
        RemoveFromTimeLine();
}

// ---- scanner ----

void CAuraProvider::AddMarkerToTile(CGameTile* pTile)
{
    // The mark carries this provider's address, which lets OfferToProvidersOnTile find the
    // provider and RemoveMarkerFromTile tell its own mark from others of the same kind.
    CMarkerWithContext* pMarker = new CMarkerWithContext(reinterpret_cast<intptr_t>(this));
    pMarker->AddToTile(m_nKind, pTile);
    Base::TList<CAttacker> aOnTile;
    {
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (CAttacker* pAttacker = pObj->CastToAttacker())
                aOnTile.Add(pAttacker);
    }
    for (int i = 0; i < aOnTile.Count(); ++i)
        TryAddCandidate(aOnTile[i]);
}

void CAuraProvider::RemoveMarkerFromTile(CGameTile* pTile)
{
    CMarkerWithContext* pFound = nullptr;
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(m_nKind));
        for (CMarker* p = it.Current(); p && !pFound; p = it.Next())
            if (static_cast<CMarkerWithContext*>(p)->GetContext() == reinterpret_cast<intptr_t>(this))
                pFound = static_cast<CMarkerWithContext*>(p);
    }
    BASE_ASSERT_TEXT(pFound, "!\"couldn't find aura marker\"");
    // The leaving attackers are gathered first, as the callbacks and releases in LoseCandidate
    // could change the tile's list during the walk.
    Base::TList<CAttacker> aLeaving;
    {
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (CAttacker* pAttacker = pObj->CastToAttacker(); pAttacker && m_aCandidates.Find(pAttacker))
                aLeaving.Add(pAttacker);
    }
    for (int i = 0; i < aLeaving.Count(); ++i)
        LoseCandidate(aLeaving[i]);
    if (pFound)
    {
        pFound->Remove();
        delete pFound;
    }
}

void CAuraProvider::OfferToProvidersOnTile(CAttacker* pAttacker, CGameTile* pTile)
{
    for (int nKind = 4; nKind <= 7; ++nKind)
    {
        if (!TileHoldsMarkers(pTile, nKind))
            continue;
        // The providers are copied out before any filter runs, so the walk over the marks is
        // finished by then.
        Base::TList<CAuraProvider> aProviders;
        {
            Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(nKind));
            for (CMarker* p = it.Current(); p; p = it.Next())
                aProviders.Add(reinterpret_cast<CAuraProvider*>(static_cast<CMarkerWithContext*>(p)->GetContext()));
        }
        for (int i = 0; i < aProviders.Count(); ++i)
            aProviders[i]->TryAddCandidate(pAttacker);
    }
}

// ---- the aura pass ----

void CAuraProvider::OnTriggered()
{
    // Returning here schedules no further pass; SetTile can start one again once there is a tile.
    if (!GetCentreTile() || !m_pOwner)
        return;
    const SPos p = m_pOwner->GetPos();
    Base::TList<CAttacker> aAll;
    m_aCandidates.CopyToList(aAll);
    Base::TSimpleHeapMap<CAttacker*, float> heap(aAll.Count());
    for (int i = 0; i < aAll.Count(); ++i)
    {
        CAttacker* pCandidate = aAll[i];
        if (!pCandidate->IsOnMap())
        {
            LoseCandidate(pCandidate);
            continue;
        }
        const SPos q = pCandidate->GetPos();
        const float d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        // The squared distance is weighted by the provider count: distance 3 with a count of 0
        // gives 9, distance 1 with a count of 1 gives 101. One provider thus weighs about as much
        // as ten times the distance.
        heap.Add(pCandidate, float(pCandidate->CountProvidersOfKind(this) * 100 + 1) * d2);
    }
    Base::TList<CAttacker> aNew;
    Base::TSimpleHeapMap<CAttacker*, float>::SEntry top;
    while (aNew.Count() < m_cReceivers && heap.Pop(&top))
        aNew.Add(top.key);
    const Base::TList<CAttacker> aOld(m_aReceivers);
    // The new list is in place before any callback. Losses are reported before gains, and
    // attackers in both lists get no call.
    m_aReceivers = aNew;
    for (int i = 0; i < aOld.Count(); ++i)
        if (!aNew.Contains(aOld[i]) && !aOld[i]->IsDestroyed())
            Call(aOld[i], 1);
    for (int i = 0; i < aNew.Count(); ++i)
        if (!aOld.Contains(aNew[i]))
            Call(aNew[i], 0);
    AddToTimeLine(c_ticksPass);
}

} // namespace Game

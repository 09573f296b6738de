// CAttackerMarker: the kind-1 marker an attacker's scanner leaves on each tile of its circle, so
// that a tile knows which attackers watch it. Markers come from the pool "AttackerMarkers": a
// first block of 100000 on the first request, then blocks twice the size of the one before.
#pragma once

#include "Game/Combat/AttackerScanner.h"
#include "Game/World/GameTile.h"
#include "base/Pool.h"

#include <cstdint>

namespace Game
{

class CAttackerMarker : public Base::TPooledWithInheritance<CAttackerMarker, CMarker>
{
public:
    // Markers are numbered as they are made; a tile's list is newest first, so a higher number
    // stands nearer the front.
    // iTeamSlot: where the marker is counted among its team's (CMarkerTeamCounts).
    CAttackerMarker(CAttacker* pOwner, int iTeamSlot)
        : m_pOwner(pOwner), m_nSerial(++s_nLastSerial), m_iTeamSlot(uint64_t(iTeamSlot))
    {
    }
    int GetKind() const override { return c_nAttackerMarkerKind; }
    CAttacker* GetOwner() const { return m_pOwner; }
    uint64_t GetSerial() const { return m_nSerial; }
    int GetTeamSlot() const { return int(m_iTeamSlot); }
    void SetTeamSlot(int iSlot) { m_iTeamSlot = uint64_t(iSlot); }

    // The attackers with a marker on the tile, in the tile's list order.
    static void CollectAttackers(CGameTile* pTile, Base::TList<CAttacker>& aAttackers);
    // Those of them that fnKeep accepts, asked in list order while the list is walked.
    template <class TFn>
    static void CollectAttackersIf(CGameTile* pTile, Base::TList<CAttacker>& aAttackers, TFn fnKeep)
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nAttackerMarkerKind));
        for (CMarker* p = it.Current(); p; p = it.Next())
            if (CAttacker* pOwner = static_cast<CAttackerMarker*>(p)->GetOwner(); fnKeep(pOwner))
                aAttackers.Add(pOwner);
    }

    // The attackers on the tile whose candidate set holds the object, in the tile's list order:
    // found from the object's holders, or by walking the list while a holder may keep a
    // candidate that is gone.
    static void CollectCandidateHolders(CAttackee* pHeld, CGameTile* pTile, Base::TList<CAttacker>& aAttackers);

    static Base::TPool<CAttackerMarker> s_pool;

private:
    CAttacker* m_pOwner;
    uint64_t m_nSerial : 56;
    uint64_t m_iTeamSlot : 8;
    static uint64_t s_nLastSerial;
};

} // namespace Game

// CAttackerMarker: the kind-1 marker an attacker's scanner leaves on each tile of its circle, so
// that a tile knows which attackers watch it. Markers come from the pool "AttackerMarkers": a
// first block of 100000 on the first request, then blocks twice the size of the one before.
#pragma once

#include "Game/Combat/AttackerScanner.h"
#include "Game/World/GameTile.h"
#include "base/Pool.h"

namespace Game
{

class CAttackerMarker : public Base::TPooledWithInheritance<CAttackerMarker, CMarker>
{
public:
    explicit CAttackerMarker(CAttacker* pOwner) : m_pOwner(pOwner) {}
    int GetKind() const override { return c_nAttackerMarkerKind; }
    CAttacker* GetOwner() const { return m_pOwner; }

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

    static Base::TPool<CAttackerMarker> s_pool;

private:
    CAttacker* m_pOwner;
};

} // namespace Game

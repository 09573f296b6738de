// CAttackerMarks: the attacker marks (kind 1), which attackers' scanners watch each tile. Each
// tile keeps its marks in one array, oldest first; a tile's list order is newest first, as its
// walks give it. An attacker finds its own mark by walking the tile's array from its newest end,
// through contiguous memory; a mark leaving its tile becomes a hole, so that no other mark is
// touched, and once the holes outnumber the marks they are squeezed out, the order kept, from
// the first hole on (marks that leave soonest are the newest, near the end).
//
//   CAttackerMarks::Add(pTile, SAttackerMark{pAttacker, iTeamSlot});
//   CAttackerMarks::CollectAttackers(pTile, aAttackers);   // newest first
//   CAttackerMarks::Remove(pTile, CAttackerMarks::IndexOf(pAttacker, pTile));
#pragma once

#include "Game/Combat/AttackerScanner.h"
#include "Game/World/GameTile.h"
#include "base/List.h"

#include <cstdint>
#include <vector>

namespace Game
{

class CAttackee;

struct SAttackerMark
{
    CAttacker* pOwner; // null for a hole
    // Where the mark is counted among its team's (CMarkerTeamCounts).
    uint8_t iTeamSlot;
};

class CAttackerMarks
{
public:
    // Lays the mark on the tile as the newest of its list.
    static void Add(const CGameTile* pTile, const SAttackerMark& mark);
    // Takes the mark of that index off the tile.
    static void Remove(const CGameTile* pTile, uint32_t iMark);
    static SAttackerMark& At(const CGameTile* pTile, uint32_t iMark) { return Of(pTile).aMarks[iMark]; }
    // The index of the attacker's (only) mark in the tile's array, or -1.
    static int IndexOf(const CAttacker* pOwner, const CGameTile* pTile);
    // Asks for the memory of the tile's marks ahead.
    static void Prefetch(const CGameTile* pTile);

    // Calls fn(mark, index) for each mark of the tile, newest first; fn must change no mark.
    template <class TFn> static void ForEachNewestFirst(const CGameTile* pTile, TFn fn)
    {
        const size_t ti = size_t(int(pTile->GetTileIndex()));
        if (ti >= s_aTiles.size())
            return;
        const std::vector<SAttackerMark>& aMarks = s_aTiles[ti].aMarks;
        for (size_t i = aMarks.size(); i-- > 0;)
            if (aMarks[i].pOwner)
                fn(aMarks[i], uint32_t(i));
    }

    // The attackers with a mark on the tile, in the tile's list order.
    static void CollectAttackers(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers);
    // Those of them that fnKeep accepts, asked in list order while the list is walked.
    template <class TFn>
    static void CollectAttackersIf(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers, TFn fnKeep)
    {
        ForEachNewestFirst(pTile, [&](const SAttackerMark& mark, uint32_t) {
            if (fnKeep(mark.pOwner))
                aAttackers.Add(mark.pOwner);
        });
    }
    // The attackers on the tile whose candidate set holds the object, in the tile's list order:
    // found from the object's holders, or by walking the list while a holder may keep a
    // candidate that is gone.
    static void CollectCandidateHolders(CAttackee* pHeld, const CGameTile* pTile, Base::TList<CAttacker>& aAttackers);

    // A new game lays the store out afresh once no mark is left.
    static void OnGameCreated();

private:
    struct STileMarks
    {
        std::vector<SAttackerMark> aMarks;
        uint32_t cHoles = 0;
        uint32_t iFirstHole = 0; // where squeezing starts; meaningful while cHoles > 0
    };

    static STileMarks& Of(const CGameTile* pTile) { return s_aTiles[size_t(int(pTile->GetTileIndex()))]; }
    static void SqueezeOutHoles(STileMarks& marks);

    static std::vector<STileMarks> s_aTiles;
    static int64_t s_cMarks;
};

} // namespace Game

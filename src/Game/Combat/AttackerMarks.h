// CAttackerMarks: the attacker marks (kind 1), which attackers' scanners watch each tile. Each
// tile keeps its marks in one block, oldest first; a tile's list order is newest first, as its
// walks give it. A mark is one word, the owner's handle and its team slot, so that a tile's
// marks pack sixteen to a cache line; the handles index one table of the owners. The blocks are
// whole cache lines of one store (a tile's block doubles as its marks outgrow it), and each
// tile's head (where its block lies, how many marks it holds) is eight bytes of one flat array,
// so that the walks over a scanner's step read the heads from one small array and the marks
// from one line a tile. The head also holds the tile's team slot bits, so that laying a mark
// and asking a tile for hostile watchers touch no other array. An attacker finds its own mark
// by walking the tile's block from its newest end; a mark leaving its tile closes the gap
// behind it, the order kept (marks that leave soonest are the newest, near the end).
//
//   const uint32_t h = CAttackerMarks::AcquireHandle(pAttacker);   // once, ReleaseHandle at the end
//   CAttackerMarks::Add(pTile, SAttackerMark(h, iTeamSlot));
//   CAttackerMarks::CollectAttackers(pTile, aAttackers);   // newest first
//   CAttackerMarks::RemoveOwn(h, pTile);
#pragma once

#include "Game/Combat/AttackerScanner.h"
#include "Game/World/GameTile.h"
#include "base/List.h"
#include "outside/Base/Assert.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace Game
{

class CAttackee;
class IGameTeam;

// A mark: the owner's handle (never 0) and the slot of the team it was laid for (CMarkerTeamSlots).
struct SAttackerMark
{
    static constexpr int c_nSlotBits = 4;
    static constexpr uint32_t c_maskSlot = (1u << c_nSlotBits) - 1;

    uint32_t nWord = 0;

    SAttackerMark() = default;
    SAttackerMark(uint32_t hOwner, int iTeamSlot) : nWord(hOwner << c_nSlotBits | (uint32_t(iTeamSlot) & c_maskSlot)) {}
    uint32_t GetOwnerHandle() const { return nWord >> c_nSlotBits; }
    inline CAttacker* GetOwner() const;
    int GetTeamSlot() const { return int(nWord & c_maskSlot); }
    void SetTeamSlot(int iTeamSlot) { nWord = (nWord & ~c_maskSlot) | (uint32_t(iTeamSlot) & c_maskSlot); }
};

class CAttackerMarks
{
public:
    // The handle the attacker's marks carry (never 0); it names the attacker until released.
    static uint32_t AcquireHandle(CAttacker* pOwner);
    static void ReleaseHandle(uint32_t hOwner);
    static CAttacker* OwnerOf(uint32_t hOwner) { return s_apOwners[hOwner]; }
    // The owner's team, from a copy kept with the handle while no object has taken a team since
    // (CMapObj::GetTeamChangeCount), so that asking the watchers of a tile for their teams reads
    // no watcher.
    static const IGameTeam* TeamOfOwner(uint32_t hOwner);

    // Lays the mark on the tile as the newest of its list.
    static void Add(const CGameTile* pTile, SAttackerMark mark)
    {
        const size_t ti = IndexOfTile(pTile);
        if (ti >= s_aHeads.size() || s_aHeads[ti].cMarks == CapacityOf(s_aHeads[ti])) [[unlikely]]
        {
            AddGrowing(ti, mark);
            return;
        }
        STileHead& head = s_aHeads[ti];
        MarkAt(head, head.cMarks) = mark;
        ++head.cMarks;
        head.maskSlots |= 1u << mark.GetTeamSlot();
        ++s_cMarks;
    }
    // Takes the (only) mark of the owner's handle off the tile; false when it has none there.
    // The search starts at the newest end, where a scanner turning back finds the marks it laid
    // last, or (bOldestFirst) at the oldest, where a scanner going on finds the marks it laid
    // longest ago (the marks of a tile leave about in the order they came). Inline: a step
    // calls it once a tile.
    template <bool bOldestFirst = false> static bool RemoveOwn(uint32_t hOwner, const CGameTile* pTile)
    {
        const size_t ti = IndexOfTile(pTile);
        if (hOwner == 0 || ti >= s_aHeads.size())
            return false;
        STileHead& head = s_aHeads[ti];
        const int iMark = bOldestFirst ? IndexFromOldest(head, hOwner) : IndexIn(head, hOwner);
        if (iMark < 0)
            return false;
        RemoveAt(head, uint32_t(iMark));
        return true;
    }
    static SAttackerMark At(const CGameTile* pTile, uint32_t iMark) { return MarkAt(s_aHeads[IndexOfTile(pTile)], iMark); }
    // Files the mark of that index under another team slot.
    static void SetTeamSlot(const CGameTile* pTile, uint32_t iMark, int iTeamSlot);
    // The index of the (only) mark of the owner's handle in the tile's array, or -1.
    static int IndexOf(uint32_t hOwner, const CGameTile* pTile);
    // Asks ahead for the line of each tile's marks that Add writes, and for the object list of
    // each tile apTiles[i] whose abObjects[i] is set (abObjects may be null: none).
    static void PrefetchForAdd(CGameTile* const* apTiles, int cTiles, const bool* abObjects);
    // Asks ahead for the lines of each tile's marks that RemoveOwn reads and moves: the newest
    // alone when the owner's mark is likely among the newest (bNewest), else the whole block;
    // and the object lists as PrefetchForAdd. Both out of line, a loop over a batch each: a
    // prefetch inlined into the caller's loop over a step's tiles was dropped by the compiler.
    static void PrefetchForRemove(CGameTile* const* apTiles, int cTiles, bool bNewest, const bool* abObjects);

    // Calls fn(mark, index) for each mark of the tile, newest first; fn must change no mark.
    template <class TFn> static void ForEachNewestFirst(const CGameTile* pTile, TFn fn)
    {
        const size_t ti = IndexOfTile(pTile);
        if (ti >= s_aHeads.size())
            return;
        const STileHead head = s_aHeads[ti];
        for (uint32_t i = head.cMarks; i-- > 0;)
            fn(MarkAt(head, i), i);
    }

    // False only when no mark on the tile was laid for a team hostile to pTeam.
    static bool MayHoldEnemyOf(const IGameTeam* pTeam, const CGameTile* pTile);
    static bool AnyMarks() { return s_cMarks != 0; }

    // The attackers with a mark on the tile, in the tile's list order.
    static void CollectAttackers(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers);
    // Those of them that fnKeep(attacker, its handle) accepts, asked in list order while the
    // list is walked.
    template <class TFn>
    static void CollectAttackersIf(const CGameTile* pTile, Base::TList<CAttacker>& aAttackers, TFn fnKeep)
    {
        ForEachNewestFirst(pTile, [&](SAttackerMark mark, uint32_t) {
            CAttacker* pOwner = mark.GetOwner();
            if (fnKeep(pOwner, mark.GetOwnerHandle()))
                aAttackers.Add(pOwner);
        });
    }
    // The attackers on the tile whose candidate set holds the object, in the tile's list order:
    // found from the object's holders, or by walking the list while a holder may keep a
    // candidate that is gone.
    static void CollectCandidateHolders(CAttackee* pHeld, const CGameTile* pTile, Base::TList<CAttacker>& aAttackers);

    // A new game lays the store out afresh once no mark is left.
    static void OnGameCreated();

private:
    static constexpr uint32_t c_cMarksPerLine = 16;
    // A cache line of marks; a block is 1 << nClass lines of the store.
    struct alignas(64) SLine
    {
        SAttackerMark aMarks[c_cMarksPerLine];
    };
    static_assert(sizeof(SLine) == 64, "a line of marks is a cache line");
    static constexpr uint32_t c_nLineBits = 27;
    static constexpr uint32_t c_maskLine = (1u << c_nLineBits) - 1;
    static constexpr size_t c_cLinesNamed = size_t(1) << c_nLineBits;
    static constexpr uint32_t c_cMarksCounted = 1u << 16;
    // Where a tile's block lies and how many marks it holds, oldest first from its start. Line 0
    // of the store is no block: a tile never marked has none. A tile whose marks all left keeps
    // its block for the next. maskSlots has a bit for each team slot that a mark of the tile
    // carries, and maybe for slots of marks gone since the marks were last walked for their
    // slots; none once the tile has no mark. A clear bit is a slot no mark carries. A tile's
    // watchers stand within the largest scan radius of it, far fewer than cMarks can count.
    // The count and the slots are whole fields, so that a step's add and drop change them with
    // one instruction each; the block's line and class share a word.
    struct STileHead
    {
        // The block's first line (low c_nLineBits bits) and its class (the bits above).
        uint32_t nBlock = 0;
        uint16_t cMarks = 0;
        uint16_t maskSlots = 0;

        uint32_t Line() const { return nBlock & c_maskLine; }
        uint32_t Class() const { return nBlock >> c_nLineBits; }
        void SetBlock(uint32_t iLine, uint32_t nClass) { nBlock = iLine | nClass << c_nLineBits; }
    };
    static_assert(sizeof(STileHead) == 8, "a tile's head is eight bytes");

    static SAttackerMark& MarkAt(const STileHead& head, uint32_t iMark)
    {
        return s_aLines[head.Line() + iMark / c_cMarksPerLine].aMarks[iMark % c_cMarksPerLine];
    }
    static uint32_t CapacityOf(const STileHead& head) { return head.nBlock == 0 ? 0 : uint32_t(c_cMarksPerLine) << head.Class(); }
    // Gives the tile a block twice as large (or its first), its marks copied over.
    static void GrowBlock(STileHead& head);
    // The index of the owner's mark in the head's block, or -1.
    static int IndexIn(const STileHead& headKept, uint32_t hOwner)
    {
        const STileHead head = headKept;
        // A few marks are read one by one; more, a line at a time (IndexInLines).
        if (head.cMarks > 4)
            return IndexInLines(head, hOwner);
        for (uint32_t i = head.cMarks; i-- > 0;)
            if (MarkAt(head, i).GetOwnerHandle() == hOwner)
                return int(i);
        return -1;
    }
    // Inlined into the caller's loop over a step's tiles, so that the owner's key stays in a
    // register and no call is made a tile.
    [[gnu::always_inline]] static int IndexInLines(STileHead head, uint32_t hOwner)
    {
        // Newest line first, the places past the last mark left out.
        uint32_t iLine = (uint32_t(head.cMarks) - 1) / c_cMarksPerLine;
        unsigned nHits = OwnerHitsInLine(head, iLine, hOwner) & ((2u << ((uint32_t(head.cMarks) - 1) % c_cMarksPerLine)) - 1);
        while (nHits == 0)
        {
            if (iLine == 0)
                return -1;
            nHits = OwnerHitsInLine(head, --iLine, hOwner);
        }
        return int(iLine * c_cMarksPerLine + (31 - __builtin_clz(nHits)));
    }
    // The same, from the oldest mark up.
    static int IndexFromOldest(const STileHead& headKept, uint32_t hOwner)
    {
        const STileHead head = headKept;
        if (head.cMarks > 4)
            return IndexInLinesFromOldest(head, hOwner);
        for (uint32_t i = 0; i < head.cMarks; ++i)
            if (MarkAt(head, i).GetOwnerHandle() == hOwner)
                return int(i);
        return -1;
    }
    [[gnu::always_inline]] static int IndexInLinesFromOldest(STileHead head, uint32_t hOwner)
    {
        // Oldest line first, the places past the last mark left out.
        const uint32_t iNewest = (uint32_t(head.cMarks) - 1) / c_cMarksPerLine;
        for (uint32_t iLine = 0;; ++iLine)
        {
            unsigned nHits = OwnerHitsInLine(head, iLine, hOwner);
            if (iLine == iNewest)
                nHits &= (2u << ((uint32_t(head.cMarks) - 1) % c_cMarksPerLine)) - 1;
            if (nHits != 0)
                return int(iLine * c_cMarksPerLine + __builtin_ctz(nHits));
            if (iLine == iNewest)
                return -1;
        }
    }
    // Bit j for each mark j of the block's line iLine whose owner is hOwner, places past the
    // last mark included: a line's sixteen at once (the owner has one mark on a tile, so any
    // match is it).
    [[gnu::always_inline]] static unsigned OwnerHitsInLine(const STileHead& head, uint32_t iLine, uint32_t hOwner)
    {
        const __m128i vKey = _mm_set1_epi32(int(hOwner << SAttackerMark::c_nSlotBits));
        const __m128i vOwnerBits = _mm_set1_epi32(int(~SAttackerMark::c_maskSlot));
        const __m128i* pFours = reinterpret_cast<const __m128i*>(&s_aLines[head.Line() + iLine]);
        auto four = [&](int i) { return _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(pFours + i), vOwnerBits), vKey); };
        const __m128i vEight0 = _mm_packs_epi32(four(0), four(1));
        const __m128i vEight1 = _mm_packs_epi32(four(2), four(3));
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(vEight0, vEight1)));
    }
    // Takes the mark off, the marks after it moved down one place with one memmove (the block
    // is one run of lines; a shift of four marks at a time cost more wall time with many units).
    static void RemoveAt(STileHead& head, uint32_t iMark)
    {
        BASE_ASSERT_TEXT(iMark < head.cMarks, "a mark to remove");
        unsigned char* pBlock = reinterpret_cast<unsigned char*>(&s_aLines[head.Line()]);
        std::memmove(pBlock + iMark * sizeof(SAttackerMark), pBlock + (iMark + 1) * sizeof(SAttackerMark),
                     (uint32_t(head.cMarks) - 1 - iMark) * sizeof(SAttackerMark));
        --head.cMarks;
        --s_cMarks;
        if (head.cMarks == 0)
            head.maskSlots = 0;
    }
    // Add for a tile whose block is full or that lies past the heads.
    static void AddGrowing(size_t ti, SAttackerMark mark);
    static uint32_t TakeBlock(uint32_t nClass);

    // The tile's index, from its place in the map's array (every tile lies there): the tile's
    // own record of it is a cache line the marks' walks need not touch.
    static size_t IndexOfTile(const CGameTile* pTile)
    {
        const size_t ti = size_t(pTile - g_pFirstTile);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(ti == size_t(int(pTile->GetTileIndex())), "a tile of the map's array");
#endif
        return ti;
    }

    static std::vector<STileHead> s_aHeads;
    static std::vector<SLine> s_aLines;
    // By class, the blocks of the store left by tiles that outgrew them.
    static std::vector<uint32_t> s_aaiFreeBlocks[32];
    static int64_t s_cMarks;
    // The owners by handle (entry 0 unused) and the handles free for reuse.
    static std::vector<CAttacker*> s_apOwners;
    // By handle, the owner's team as it was when CMapObj::GetTeamChangeCount() was nCount
    // (0: none kept).
    struct SOwnerTeam
    {
        const IGameTeam* pTeam = nullptr;
        uint64_t nCount = 0;
    };
    static std::vector<SOwnerTeam> s_aOwnerTeams;
    static std::vector<uint32_t> s_ahFree;
    // By handle, the number of the CollectCandidateHolders call that last flagged it a holder.
    static std::vector<uint32_t> s_anHolderCalls;
    static uint32_t s_nHolderCall;
};

inline CAttacker* SAttackerMark::GetOwner() const
{
    return CAttackerMarks::OwnerOf(GetOwnerHandle());
}

} // namespace Game

// CAttackerMarks: the attacker marks (kind 1), which attackers' scanners watch each tile. Each
// tile keeps its marks oldest first; a tile's list order is newest first, as its walks give it.
// A mark is one word, the owner's handle and its team slot; the handles index one table of the
// owners. Each tile's head is one cache line of one flat array: its counts, its team slot bits
// and up to 28 of its newest marks, two bytes each (the handle's low bits: handles are reused,
// so they stay small), so that a scanner's step, which mostly lays marks and takes off marks laid
// a few steps ago, touches one line a tile however many watch it. Older marks lie in the tile's
// block, whole cache lines of one store, sixteen marks a line (a block doubles as its marks
// outgrow it). Asking a tile for hostile watchers reads the head alone. An attacker finds its own
// mark by walking the tile's marks from one end; a mark leaving its tile keeps the order of the
// others.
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
#include <type_traits>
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
    static SAttackerMark FromWord(uint32_t nWord)
    {
        SAttackerMark mark;
        mark.nWord = nWord;
        return mark;
    }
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
        if (ti >= s_aHeads.size()) [[unlikely]]
        {
            AddGrowing(ti, mark);
            return;
        }
        STileHead& head = s_aHeads[ti];
        const uint32_t cRecent = head.Recent();
        if (cRecent == c_cRecent || !IsNarrow(mark.GetOwnerHandle())) [[unlikely]]
        {
            AddSpilling(head, mark);
            return;
        }
        AppendRecent(head, cRecent, mark, uint16_t(1u << mark.GetTeamSlot()));
        ++s_cMarks;
    }
    // Add on each tile in turn, up to and including the first whose abStop entry is set: the
    // number of tiles done. The heads' array and the map's are read once and the marks counted
    // once, so that a step's loop over the tiles it enters reads only the tiles' heads. Inline: a
    // step calls it once for each tile that may hold objects, and once more.
    [[gnu::always_inline]] static int AddToEachUntil(CGameTile* const* apTiles, const bool* abStop,
                                                     int cTiles, SAttackerMark mark)
    {
        int i = 0;
        if (!IsNarrow(mark.GetOwnerHandle())) [[unlikely]]
        {
            while (i < cTiles)
            {
                Add(apTiles[i], mark);
                if (abStop[i++])
                    break;
            }
            return i;
        }
        STileHead* pHeads = s_aHeads.data();
        size_t cHeads = s_aHeads.size();
        const CGameTile* const pFirstTile = g_pFirstTile;
        const uint16_t maskSlot = uint16_t(1u << mark.GetTeamSlot());
        // The marks laid by Add, which counts its own.
        int cByAdd = 0;
        while (i < cTiles)
        {
            const size_t ti = IndexOfTileIn(pFirstTile, apTiles[i]);
            const uint32_t cRecent = ti < cHeads ? pHeads[ti].Recent() : c_cRecent;
            if (cRecent != c_cRecent) [[likely]]
                AppendRecent(pHeads[ti], cRecent, mark, maskSlot);
            else
            {
                // Add spills the full head, or grows the heads' array (which may move it).
                Add(apTiles[i], mark);
                ++cByAdd;
                pHeads = s_aHeads.data();
                cHeads = s_aHeads.size();
            }
            if (abStop[i++])
                break;
        }
        s_cMarks += i - cByAdd;
        return i;
    }
    // Takes the (only) mark of the owner's handle off the tile; false when it has none there.
    // The search starts at the newest end, where a scanner turning back finds the marks it laid
    // last, or (bOldestFirst) at the oldest, where a scanner going on finds the marks it laid
    // longest ago (the marks of a tile leave about in the order they came). Inline: a step
    // calls it once a tile.
    template <bool bOldestFirst = false> [[gnu::always_inline]] static bool RemoveOwn(uint32_t hOwner, const CGameTile* pTile)
    {
        const size_t ti = IndexOfTile(pTile);
        if (hOwner == 0 || ti >= s_aHeads.size() ||
            !RemoveOwnIn<bOldestFirst>(s_aHeads[ti], hOwner, IsNarrow(hOwner)))
            return false;
        --s_cMarks;
        return true;
    }
    // RemoveOwn on each tile in turn, the heads' array and the map's read once and the marks
    // counted once: the number of tiles done before the first without the owner's mark (cTiles:
    // all done). Inline: a step calls it once.
    template <bool bOldestFirst> [[gnu::always_inline]] static int RemoveOwnFromEach(uint32_t hOwner, CGameTile* const* apTiles, int cTiles)
    {
        STileHead* const pHeads = s_aHeads.data();
        const size_t cHeads = s_aHeads.size();
        const CGameTile* const pFirstTile = g_pFirstTile;
        if (hOwner == 0)
            return 0;
        // The owner's handle is narrow on every tile or on none: the loop is laid out for each.
        const int i = IsNarrow(hOwner) ? RemoveOwnFromEachOf<bOldestFirst, true>(pHeads, cHeads, pFirstTile,
                                                                                 hOwner, apTiles, cTiles)
                                       : RemoveOwnFromEachOf<bOldestFirst, false>(pHeads, cHeads, pFirstTile,
                                                                                  hOwner, apTiles, cTiles);
        s_cMarks -= i;
        return i;
    }
    static SAttackerMark At(const CGameTile* pTile, uint32_t iMark) { return MarkAt(s_aHeads[IndexOfTile(pTile)], iMark); }
    // Files the mark of that index under another team slot.
    static void SetTeamSlot(const CGameTile* pTile, uint32_t iMark, int iTeamSlot);
    // The index of the (only) mark of the owner's handle on the tile, or -1.
    static int IndexOf(uint32_t hOwner, const CGameTile* pTile);
    // Asks ahead for the head of each tile, where Add lays the mark (unless bHeads is false: they
    // were asked already), and for the object list of each tile apTiles[i] whose abObjects[i] is
    // set (abObjects may be null: none).
    static void PrefetchForAdd(CGameTile* const* apTiles, int cTiles, const bool* abObjects, bool bHeads = true);
    // Asks ahead for the lines of each tile's marks that RemoveOwn reads and moves: the head
    // alone when the owner's mark is likely among the newest (bNewest), else the whole block
    // too; and the object lists as PrefetchForAdd. Both out of line, a loop over a batch each: a
    // prefetch inlined into the caller's loop over a step's tiles was dropped by the compiler.
    static void PrefetchForRemove(CGameTile* const* apTiles, int cTiles, bool bNewest, const bool* abObjects);

    // Calls fn(mark, index) for each mark of the tile, newest first; fn must change no mark. An
    // index names a mark (At, SetTeamSlot) until a mark of the tile is laid or taken off.
    template <class TFn> static void ForEachNewestFirst(const CGameTile* pTile, TFn fn)
    {
        const size_t ti = IndexOfTile(pTile);
        if (ti >= s_aHeads.size())
            return;
        const STileHead& head = s_aHeads[ti];
        const uint32_t cBlock = head.cBlock;
        for (uint32_t i = head.Recent(); i-- > 0;)
            fn(SAttackerMark::FromWord(head.aRecent[i]), cBlock + i);
        const uint32_t iLine0 = head.Line();
        for (uint32_t i = cBlock; i-- > 0;)
            fn(BlockMark(iLine0, i), i);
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
    static constexpr uint32_t c_nLineBits = 23;
    static constexpr uint32_t c_maskLine = (1u << c_nLineBits) - 1;
    static constexpr uint32_t c_nClassBits = 4;
    static constexpr uint32_t c_maskClass = (1u << c_nClassBits) - 1;
    static constexpr uint32_t c_nRecentShift = c_nLineBits + c_nClassBits;
    static constexpr uint32_t c_maskBlock = (1u << c_nRecentShift) - 1;
    static constexpr size_t c_cLinesNamed = size_t(1) << c_nLineBits;
    static constexpr uint32_t c_cMarksCounted = 1u << 16;
    // A head's marks are narrow, two bytes: those of owners whose handles fit (handles are
    // reused, so they stay below the number of attackers at once).
    static constexpr uint32_t c_nNarrowHandles = 1u << (16 - SAttackerMark::c_nSlotBits);
    static bool IsNarrow(uint32_t hOwner) { return hOwner < c_nNarrowHandles; }
    // The 16-bit lanes of a head before its marks, and the marks it holds: the rest of its line.
    static constexpr uint32_t c_cHeadLanes = 4;
    static constexpr uint32_t c_cRecent = 32 - c_cHeadLanes;
    // The most marks after one leaving the head that move down one by one; more move as runs.
    static constexpr uint32_t c_cShiftedAtMost = 3;
    // The marks a full head moves to its block at once, so that a head kept full does not move
    // one at each mark laid.
    static constexpr uint32_t c_cSpill = c_cRecent / 2;
    // A tile's marks, oldest first: those of its block (words), then the newest in its head
    // (narrow), so that the marks that come and go (a scanner moving on or pacing back and forth
    // takes off marks laid a few steps ago) share one cache line with the counts; the head is
    // that line. A mark leaving the head moves the marks after it down one place, so that the
    // head holds no holes and fills only with marks: with many watchers a tile, a head of holes
    // sent its marks to the block, whose lines a step then read and moved too. A mark laid on
    // a full head moves the head's oldest half to the block's end; a mark too wide for the head
    // moves the whole head there and is laid after it. Line 0 of the store is no block: a tile
    // never marked past its head has none. A tile whose block emptied keeps it for the next. maskSlots has a bit for each team slot that a mark of the
    // tile carries, and maybe for slots of marks gone since the marks were last walked for their
    // slots; none once the tile has no mark. A clear bit is a slot no mark carries. A tile's
    // watchers stand within the largest scan radius of it, far fewer than cBlock can count. The
    // head's count and the slots are whole fields or the top bits of one, so that a step's add
    // and drop change them with one instruction each.
    struct alignas(64) STileHead
    {
        // The block's first line (low c_nLineBits bits), its class (the c_nClassBits above) and
        // the number of marks in aRecent (the top bits).
        uint32_t nBlock;
        uint16_t cBlock;
        uint16_t maskSlots;
        // Marks whose owner handles are narrow, as the low 16 bits of their words.
        uint16_t aRecent[c_cRecent];

        uint32_t Line() const { return nBlock & c_maskLine; }
        uint32_t Class() const { return (nBlock >> c_nLineBits) & c_maskClass; }
        uint32_t Recent() const { return nBlock >> c_nRecentShift; }
        bool HasBlock() const { return (nBlock & c_maskBlock) != 0; }
        void SetBlock(uint32_t iLine, uint32_t nClass) { nBlock = (nBlock & ~c_maskBlock) | iLine | nClass << c_nLineBits; }
    };
    static_assert(sizeof(STileHead) == 64, "a tile's head is a cache line");
    // Trivial, so that the heads of a new map are laid out zeroed (no block, no marks) at once.
    static_assert(std::is_trivial_v<STileHead>, "a head is plain data");
    static_assert(c_cRecent < (1u << (32 - c_nRecentShift)), "the head's count fits its bits");

    // The mark of that index in the tile's order, oldest first.
    static SAttackerMark MarkAt(const STileHead& head, uint32_t iMark)
    {
        if (iMark < head.cBlock)
            return BlockMark(head.Line(), iMark);
        return SAttackerMark::FromWord(head.aRecent[iMark - head.cBlock]);
    }
    static SAttackerMark& BlockMark(uint32_t iLine0, uint32_t iMark)
    {
        return s_aLines[iLine0 + iMark / c_cMarksPerLine].aMarks[iMark % c_cMarksPerLine];
    }
    static uint32_t CapacityOf(const STileHead& head) { return head.HasBlock() ? uint32_t(c_cMarksPerLine) << head.Class() : 0; }
    // Gives the tile a block twice as large (or its first), its marks copied over.
    static void GrowBlock(STileHead& head);
    // Bit i for each of the head's marks i (places past the last included) whose owner is
    // hOwner, a narrow handle: the line's lanes at once.
    [[gnu::always_inline]] static unsigned OwnerHitsInHead(const STileHead& head, uint32_t hOwner)
    {
        const __m128i vKey = _mm_set1_epi16(short(hOwner << SAttackerMark::c_nSlotBits));
        const __m128i vOwnerBits = _mm_set1_epi16(short(0xffff & ~SAttackerMark::c_maskSlot));
        const __m128i* pEights = reinterpret_cast<const __m128i*>(&head);
        auto eight = [&](int i) { return _mm_cmpeq_epi16(_mm_and_si128(_mm_load_si128(pEights + i), vOwnerBits), vKey); };
        const unsigned nLow = unsigned(_mm_movemask_epi8(_mm_packs_epi16(eight(0), eight(1))));
        const unsigned nHigh = unsigned(_mm_movemask_epi8(_mm_packs_epi16(eight(2), eight(3))));
        return (nLow | nHigh << 16) >> c_cHeadLanes;
    }
    // The same for the head's first twelve marks: the first half of its line.
    [[gnu::always_inline]] static unsigned OwnerHitsInFirstTwelve(const STileHead& head, uint32_t hOwner)
    {
        const __m128i vKey = _mm_set1_epi16(short(hOwner << SAttackerMark::c_nSlotBits));
        const __m128i vOwnerBits = _mm_set1_epi16(short(0xffff & ~SAttackerMark::c_maskSlot));
        const __m128i* pEights = reinterpret_cast<const __m128i*>(&head);
        auto eight = [&](int i)
        { return _mm_cmpeq_epi16(_mm_and_si128(_mm_load_si128(pEights + i), vOwnerBits), vKey); };
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(eight(0), eight(1)))) >> c_cHeadLanes;
    }
    static constexpr uint32_t c_cFirstTwelve = 16 - c_cHeadLanes;
    // Bits 2j and 2j + 1 for each of the head's first eight marks j (places past the last
    // included) whose owner is hOwner, a narrow handle: one unaligned read within the head's line.
    [[gnu::always_inline]] static unsigned OwnerHitsInFirstEight(const STileHead& head, uint32_t hOwner)
    {
        const __m128i vKey = _mm_set1_epi16(short(hOwner << SAttackerMark::c_nSlotBits));
        const __m128i vOwnerBits = _mm_set1_epi16(short(0xffff & ~SAttackerMark::c_maskSlot));
        const __m128i vMarks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&head.aRecent[0]));
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(vMarks, vOwnerBits), vKey)));
    }
    // The marks of a head that OwnerHitsInFirstEight compares, and that MoveEightDownInHead moves.
    static constexpr uint32_t c_cFirstEight = 8;
    // The index of the owner's mark in the tile's order, or -1: the head's marks newest first,
    // then the block's.
    static int IndexIn(const STileHead& head, uint32_t hOwner)
    {
        const uint32_t cBlock = head.cBlock;
        if (IsNarrow(hOwner))
        {
            const uint32_t cRecent = head.Recent();
            // Up to eight marks are compared in one read; more, the head's line at once.
            if (cRecent > c_cFirstEight)
            {
                const unsigned nHits = OwnerHitsInHead(head, hOwner) & ((1u << cRecent) - 1);
                if (nHits != 0)
                    return int(cBlock + (31 - __builtin_clz(nHits)));
            }
            else if (const unsigned nHits = OwnerHitsInFirstEight(head, hOwner) & ((1u << 2 * cRecent) - 1))
                return int(cBlock + (31 - __builtin_clz(nHits)) / 2);
        }
        return cBlock == 0 ? -1 : IndexInBlock(head.Line(), cBlock, hOwner);
    }
    // Inlined into the caller's loop over a step's tiles, so that the owner's key stays in a
    // register and no call is made a tile.
    [[gnu::always_inline]] static int IndexInBlock(uint32_t iLine0, uint32_t cBlock, uint32_t hOwner)
    {
        if (cBlock <= 4)
        {
            for (uint32_t i = cBlock; i-- > 0;)
                if (BlockMark(iLine0, i).GetOwnerHandle() == hOwner)
                    return int(i);
            return -1;
        }
        // Newest line first, the places past the last mark left out.
        uint32_t iLine = (cBlock - 1) / c_cMarksPerLine;
        unsigned nHits = OwnerHitsInLine(&s_aLines[iLine0 + iLine], hOwner) & ((2u << ((cBlock - 1) % c_cMarksPerLine)) - 1);
        while (nHits == 0)
        {
            if (iLine == 0)
                return -1;
            --iLine;
            nHits = OwnerHitsInLine(&s_aLines[iLine0 + iLine], hOwner);
        }
        return int(iLine * c_cMarksPerLine + (31 - __builtin_clz(nHits)));
    }
    // The same, from the oldest mark up: the block's, then the head's. Inline: a step's drop asks
    // it once a tile.
    [[gnu::always_inline]] static int IndexFromOldest(const STileHead& head, uint32_t hOwner)
    {
        const uint32_t cBlock = head.cBlock;
        if (cBlock != 0)
        {
            const int iMark = IndexInBlockFromOldest(head.Line(), cBlock, hOwner);
            if (iMark >= 0 || !IsNarrow(hOwner))
                return iMark;
        }
        else if (!IsNarrow(hOwner))
            return -1;
        const uint32_t cRecent = head.Recent();
        if (cRecent > c_cFirstEight)
        {
            const unsigned nHits = OwnerHitsInHead(head, hOwner) & ((1u << cRecent) - 1);
            return nHits == 0 ? -1 : int(cBlock + __builtin_ctz(nHits));
        }
        const unsigned nHits = OwnerHitsInFirstEight(head, hOwner) & ((1u << 2 * cRecent) - 1);
        return nHits == 0 ? -1 : int(cBlock + __builtin_ctz(nHits) / 2);
    }
    [[gnu::always_inline]] static int IndexInBlockFromOldest(uint32_t iLine0, uint32_t cBlock, uint32_t hOwner)
    {
        if (cBlock <= 4)
        {
            for (uint32_t i = 0; i < cBlock; ++i)
                if (BlockMark(iLine0, i).GetOwnerHandle() == hOwner)
                    return int(i);
            return -1;
        }
        // Oldest line first, the places past the last mark left out.
        const uint32_t iNewest = (cBlock - 1) / c_cMarksPerLine;
        for (uint32_t iLine = 0;; ++iLine)
        {
            unsigned nHits = OwnerHitsInLine(&s_aLines[iLine0 + iLine], hOwner);
            if (iLine == iNewest)
                nHits &= (2u << ((cBlock - 1) % c_cMarksPerLine)) - 1;
            if (nHits != 0)
                return int(iLine * c_cMarksPerLine + __builtin_ctz(nHits));
            if (iLine == iNewest)
                return -1;
        }
    }
    // Bit j for each mark j of the block's line whose owner is hOwner, places past the last mark
    // included: a line's sixteen at once (the owner has one mark on a tile, so any match is it).
    [[gnu::always_inline]] static unsigned OwnerHitsInLine(const SLine* pLine, uint32_t hOwner)
    {
        const __m128i vKey = _mm_set1_epi32(int(hOwner << SAttackerMark::c_nSlotBits));
        const __m128i vOwnerBits = _mm_set1_epi32(int(~SAttackerMark::c_maskSlot));
        const __m128i* pFours = reinterpret_cast<const __m128i*>(pLine);
        auto four = [&](int i) { return _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(pFours + i), vOwnerBits), vKey); };
        const __m128i vEight0 = _mm_packs_epi32(four(0), four(1));
        const __m128i vEight1 = _mm_packs_epi32(four(2), four(3));
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(vEight0, vEight1)));
    }
    // The loop of RemoveOwnFromEach for an owner whose handle is narrow (bNarrow) or not.
    template <bool bOldestFirst, bool bNarrow>
    [[gnu::always_inline]] static int RemoveOwnFromEachOf(STileHead* pHeads, size_t cHeads,
                                                          const CGameTile* pFirstTile, uint32_t hOwner,
                                                          CGameTile* const* apTiles, int cTiles)
    {
        int i = 0;
        for (; i < cTiles; ++i)
        {
            const size_t ti = IndexOfTileIn(pFirstTile, apTiles[i]);
            if (ti >= cHeads || !RemoveOwnIn<bOldestFirst>(pHeads[ti], hOwner, bNarrow))
                break;
        }
        return i;
    }
    // The owner's mark taken off the head, when it holds one (the caller counts it); bNarrow:
    // IsNarrow(hOwner).
    template <bool bOldestFirst>
    [[gnu::always_inline]] static bool RemoveOwnIn(STileHead& head, uint32_t hOwner, bool bNarrow)
    {
        // Most tiles have no block and a few marks in the head: their own short way.
        const uint32_t nBlock = head.nBlock;
        if (bNarrow && head.cBlock == 0)
            return nBlock < (c_cFirstEight + 1) << c_nRecentShift ? RemoveOwnFromFew(head, nBlock, hOwner)
                                                                  : RemoveOwnFromHead(head, nBlock, hOwner);
        const int iMark = bOldestFirst ? IndexFromOldest(head, hOwner) : IndexIn(head, hOwner);
        if (iMark < 0)
            return false;
        RemoveAt(head, uint32_t(iMark));
        return true;
    }
    // Moves the n marks after place i of the head down one place (n > c_cShiftedAtMost): two to
    // four overlapping runs of eight or sixteen bytes, all read before any is written and all
    // within the head's line (a memmove call costs more than the move).
    [[gnu::always_inline]] static void MoveDownInHead(STileHead& head, uint32_t i, uint32_t n)
    {
        unsigned char* const pTo = reinterpret_cast<unsigned char*>(&head.aRecent[i]);
        const unsigned char* const pFrom = pTo + sizeof(head.aRecent[0]);
        const size_t cb = size_t(n) * sizeof(head.aRecent[0]);
        auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto store = [](unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
        if (cb <= 16)
        {
            uint64_t nFirst, nLast;
            std::memcpy(&nFirst, pFrom, 8);
            std::memcpy(&nLast, pFrom + cb - 8, 8);
            std::memcpy(pTo, &nFirst, 8);
            std::memcpy(pTo + cb - 8, &nLast, 8);
        }
        else if (cb <= 32)
        {
            const __m128i vFirst = load(pFrom), vLast = load(pFrom + cb - 16);
            store(pTo, vFirst);
            store(pTo + cb - 16, vLast);
        }
        else
        {
            const __m128i v0 = load(pFrom), v1 = load(pFrom + 16), v2 = load(pFrom + cb - 32), v3 = load(pFrom + cb - 16);
            store(pTo, v0);
            store(pTo + 16, v1);
            store(pTo + cb - 32, v2);
            store(pTo + cb - 16, v3);
        }
    }
    // Moves the eight places after place i of the head down one place (i + 1 + 8 <= c_cRecent:
    // they lie in the head's line): one read and one write, whatever the number of marks among
    // them. The places past the head's last mark are never read as marks.
    [[gnu::always_inline]] static void MoveEightDownInHead(STileHead& head, uint32_t i)
    {
        const __m128i vAfter = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&head.aRecent[i + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&head.aRecent[i]), vAfter);
    }
    // Lays the narrow mark after the head's cRecent marks (fewer than c_cRecent); maskSlot: the
    // bit of its team slot. The caller counts the mark.
    [[gnu::always_inline]] static void AppendRecent(STileHead& head, uint32_t cRecent, SAttackerMark mark,
                                                    uint16_t maskSlot)
    {
        head.aRecent[cRecent] = uint16_t(mark.nWord);
        head.nBlock += 1u << c_nRecentShift;
        head.maskSlots |= maskSlot;
    }
    // RemoveOwnIn for a tile without block marks whose head holds at most eight (nBlock: the
    // head's field, read), a narrow owner: false when none is the owner's. The owner has one mark
    // on the tile, so the first hit among the marks is it, from either end; bit 16 stands for
    // the places past the eighth, so that no hit reads as one there.
    [[gnu::always_inline]] static bool RemoveOwnFromFew(STileHead& head, uint32_t nBlock, uint32_t hOwner)
    {
        const uint32_t cRecent = nBlock >> c_nRecentShift;
        const uint32_t nTwice = uint32_t(__builtin_ctz(OwnerHitsInFirstEight(head, hOwner) | 1u << 16));
        if (nTwice >= 2 * cRecent)
            return false;
        MoveEightDownInHead(head, nTwice / 2);
        head.nBlock = nBlock - (1u << c_nRecentShift);
        if (cRecent == 1)
            head.maskSlots = 0;
        return true;
    }
    // RemoveOwnFromFew for a head of more than eight marks, none in the block: the owner's mark
    // found among the head's first twelve or all of them at once.
    [[gnu::always_inline]] static bool RemoveOwnFromHead(STileHead& head, uint32_t nBlock, uint32_t hOwner)
    {
        const uint32_t cRecent = nBlock >> c_nRecentShift;
        const unsigned nHits = (cRecent <= c_cFirstTwelve ? OwnerHitsInFirstTwelve(head, hOwner)
                                                          : OwnerHitsInHead(head, hOwner)) &
                               ((1u << cRecent) - 1);
        if (nHits == 0)
            return false;
        CloseGapInHead(head, uint32_t(__builtin_ctz(nHits)), cRecent);
        // More than eight marks: the head keeps some, and their slots.
        head.nBlock = nBlock - (1u << c_nRecentShift);
        return true;
    }
    // Moves the head's marks after place i (of cRecent) down one place: MoveEightDownInHead when
    // they fit it, else one by one when few, else MoveDownInHead.
    [[gnu::always_inline]] static void CloseGapInHead(STileHead& head, uint32_t i, uint32_t cRecent)
    {
        const uint32_t cAfter = cRecent - 1 - i;
        if (cAfter <= c_cFirstEight && i + 1 + c_cFirstEight <= c_cRecent)
            MoveEightDownInHead(head, i);
        else if (cAfter > c_cShiftedAtMost)
            MoveDownInHead(head, i, cAfter);
        else
            for (uint32_t j = i; j + 1 < cRecent; ++j)
                head.aRecent[j] = head.aRecent[j + 1];
    }
    // Takes the mark off: the later marks move down one place (in the block one memmove: the
    // block is one run of lines; in the head CloseGapInHead). The head's fields are read once: its marks are
    // of the same type as its counts, so each store of a mark would read them again. The caller counts the
    // mark gone.
    [[gnu::always_inline]] static void RemoveAt(STileHead& head, uint32_t iMark)
    {
        const uint32_t cBlock = head.cBlock;
        const uint32_t nBlock = head.nBlock;
        uint32_t cRecent = nBlock >> c_nRecentShift;
        if (iMark < cBlock)
        {
            unsigned char* pBlock = reinterpret_cast<unsigned char*>(&s_aLines[nBlock & c_maskLine]);
            std::memmove(pBlock + iMark * sizeof(SAttackerMark), pBlock + (iMark + 1) * sizeof(SAttackerMark),
                         (cBlock - 1 - iMark) * sizeof(SAttackerMark));
            head.cBlock = uint16_t(cBlock - 1);
            if (cBlock == 1 && cRecent == 0)
                head.maskSlots = 0;
            return;
        }
        const uint32_t i = iMark - cBlock;
#ifndef NDEBUG
        // Debug only: a step takes a mark off each of its tiles.
        BASE_ASSERT_TEXT(i < cRecent, "a mark to remove");
#endif
        CloseGapInHead(head, i, cRecent);
        // The count is the top bits: one fewer leaves the block's fields as they are.
        head.nBlock = nBlock - (1u << c_nRecentShift);
        if (cBlock == 0 && cRecent == 1)
            head.maskSlots = 0;
    }
    // Add for a tile whose head is full (its oldest half moved to the block's end) or of a mark
    // too wide for it (the whole head moved there, the mark laid after it).
    static void AddSpilling(STileHead& head, SAttackerMark mark);
    // Add for a tile that lies past the heads.
    static void AddGrowing(size_t ti, SAttackerMark mark);
    static uint32_t TakeBlock(uint32_t nClass);

    // The tile's index, from its place in the map's array (every tile lies there): the tile's
    // own record of it is a cache line the marks' walks need not touch.
    static size_t IndexOfTile(const CGameTile* pTile) { return IndexOfTileIn(g_pFirstTile, pTile); }
    // The same with the array's first tile read once by a walk over many tiles.
    static size_t IndexOfTileIn(const CGameTile* pFirstTile, const CGameTile* pTile)
    {
        const size_t ti = size_t(pTile - pFirstTile);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(ti == size_t(int(pTile->GetTileIndex())), "a tile of the map's array");
#endif
        return ti;
    }

    // The heads of the map's tiles, in one fresh mapping of huge pages: all zero as the kernel
    // hands it over (no block, no marks), and a step's tiles, rows apart in it, cost no address
    // translation misses.
    struct SHeads
    {
        STileHead* pHeads = nullptr;
        size_t cHeads = 0;
        size_t cbMapped = 0;

        STileHead* data() const { return pHeads; }
        size_t size() const { return cHeads; }
        STileHead& operator[](size_t i) const { return pHeads[i]; }
    };
    // Heads for at least cHeads tiles, those held kept; Free gives the mapping back.
    static void GrowHeads(size_t cHeads);
    static void FreeHeads();
    static SHeads s_aHeads;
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

#include "outside/Util/Pathing.h"

#include "base/MathUtil.h"
#include "outside/Base/Assert.h"
#include "outside/Base/ZeroedRoom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace Util
{

namespace
{

constexpr float c_fSqrt2 = 1.41421356f;
constexpr float c_fMinStepFactor = 0.05f;
constexpr float c_fTurnCost = 0.25f;
// The rings around a blocked destination searched for its nearest open tile, past those within the
// tolerance.
constexpr int c_cNearRings = 6;
// The largest tolerance whose goal tiles are asked whether a step can reach them.
constexpr float c_fMostOutOfReachTolerance = 2.0f * float(c_cNearRings);
// A search whose goal is out of reach and that has expanded this many tiles without settling its
// nearest tile looks for closed pockets among the open tiles near the destination.
constexpr int c_cExpandedBeforePockets = 256;
// The most tiles a closed pocket may hold.
constexpr size_t c_cPocketTiles = 1024;

// Octile distance: straight steps plus diagonal steps.
float Estimate(int x, int y, int xDest, int yDest)
{
    const int dx = std::abs(x - xDest);
    const int dy = std::abs(y - yDest);
    const int lo = std::min(dx, dy);
    const int hi = std::max(dx, dy);
    return float(hi - lo) + float(lo) * c_fSqrt2;
}

int EighthTurns(Base::CTileDir a, Base::CTileDir b)
{
    if (!a.IsDirection() || !b.IsDirection())
        return 0;
    const int d = std::abs(a.ToInt() - b.ToInt()) % 8;
    return d > 4 ? 8 - d : d;
}

// Room for a list a search fills from the front and reads no further than it wrote. The room is
// left as the allocator hands it out, unwritten: a fresh mapping's pages are then touched only as
// far as the longest search's list reaches, not all at the map's creation.
template <typename T> class TUnwrittenRoom
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    void Allocate(size_t c)
    {
        m_p.reset(static_cast<T*>(::operator new(c * sizeof(T))));
        m_c = c;
    }
    T* data() { return m_p.get(); }
    const T* data() const { return m_p.get(); }
    size_t size() const { return m_c; }
    T& operator[](size_t i) { return m_p.get()[i]; }
    const T& operator[](size_t i) const { return m_p.get()[i]; }

private:
    struct SFree
    {
        void operator()(T* p) const { ::operator delete(p); }
    };
    std::unique_ptr<T, SFree> m_p;
    size_t m_c = 0;
};

// A tile's search state is split in two flat arrays. The flags of the tile are all that most asks
// read: whether the tile is blocked, open or closed. The record holds its cost so far, its parent
// and what entering it costs, read only for a tile a step may enter. A search asks the sink about
// each tile once and keeps the answers (its blocking and the costs of entering it straight and
// diagonally), since every neighbour of a tile would ask again. The tiles a search gives flags
// are listed, and the next search clears just those, so a read of the flags is a plain load;
// a record only holds for a tile whose flags say so. The record also holds where the tile's entry
// stands in the open list, which is written whenever the entry moves: beside the cost, which the
// same steps read, it costs no cache line of its own.
struct STileNode
{
    float fG;
    int iParent;
    // The whole cost of entering the tile by a straight and by a diagonal step.
    float fStraightCost;
    float fDiagonalCost;
    // The estimate from the tile, worked out at its first visit (0 in flood mode).
    float fH;
    // Where the tile's entry stands in the open list's heap, while it has one there: its offset in
    // bytes, which the heap's moves down have at hand.
    uint32_t cbSlot;
};
// A tile's flags are stored as a type of their own rather than as plain bytes, which may alias
// anything: a store into them then makes the compiler read no member of the search again.
enum class ETileFlags : uint8_t
{
};
// Likewise the indices in the list of touched tiles: a store of a plain int there would make the
// compiler read the search's int members (the map's width, the open destination) again.
enum class ETouchedTile : int
{
};
constexpr uint32_t NF_VISITED = 1; // fG and iParent hold
constexpr uint32_t NF_CLOSED = 2;
constexpr uint32_t NF_BLOCKED_KNOWN = 4;
constexpr uint32_t NF_BLOCKED = 8;
constexpr uint32_t NF_COST_KNOWN = 16;
// Counted by IsLimitReachedFirst, or its destination (no other step reads it).
constexpr uint32_t NF_BOUNDED = 32;

// Costs are never negative, so their bits order as the floats do: the heap compares integers.
uint32_t OrderBits(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, sizeof n);
    return n;
}

struct SOpenEntry
{
    // From the highest bits down: f inverted, then g, then the push's order (higher for an
    // earlier push), then the tile. One unsigned compare of the whole orders the entries, the larger
    // first. No cost inverts to zero bits, so an entry of all zero bits comes after every other.
    unsigned __int128 n;

    // nOrder: the earlier the push, the higher.
    static SOpenEntry Of(uint32_t nF, uint32_t nG, uint32_t nOrder, int iTile)
    {
        const uint64_t nKey = uint64_t(~nF) << 32 | uint64_t(nG);
        const uint64_t nOrderTile = uint64_t(nOrder) << 32 | uint32_t(iTile);
        return {(unsigned __int128)nKey << 64 | nOrderTile};
    }
    uint32_t F() const { return ~uint32_t(uint64_t(n >> 96)); }
    float G() const
    {
        const uint32_t nG = uint32_t(uint64_t(n >> 64));
        float f;
        std::memcpy(&f, &nG, sizeof f);
        return f;
    }
    int Tile() const { return int(uint32_t(uint64_t(n))); }
    // Heap order: the top is the lowest f, then the highest g, then the earliest pushed. The
    // order is total (the push orders are unique), so the pops follow from the pushes alone,
    // whatever the heap's shape.
    bool IsBefore(const SOpenEntry& o) const { return n > o.n; }
};

// The open list: a min-heap of four children a node, in an array that keeps its storage from
// search to search, and one entry held beside it. It holds one entry a tile: the heap knows where
// each tile's entry stands, and a cheaper way to an open tile changes its entry in place. The pops
// are those of a heap that kept every entry pushed and passed over the outdated ones, since the
// order is total and each tile's newest entry is the one that counts. Four children a node halve
// the levels that every move down or up passes, each of which also writes where an entry stands.
// A pop moves the hole at the top down along the least children to the bottom, then lets the last
// entry rise into it: the last entry, usually a large one, rarely rises far. Every slot after the
// last entry holds a sentinel that no entry comes after (a pop writes one where its last entry
// was, a new search clears the entries left): the first three stand for missing children, so the
// way down asks only whether there is a first, and a push need write none. With one entry a tile,
// room for an entry a tile and those three is all it ever needs. The sentinel is all zero bits, so
// the room starts as sentinels without being written: only the pages the entries reach are touched.
// The held entry is the least of those pushed since the last pop, kept out of the heap: the next
// pop takes it when it comes before the heap's top (then the heap is neither pushed into nor
// popped), else it fills the hole the top leaves in place of the last entry. Either way its push
// into the heap is saved. Between pops the heap holds the entries of every open tile but the held
// one's; after a pop none is held.
class COpenHeap
{
public:
    COpenHeap() { m_a.Allocate(c_cSentinels); }
    // Makes room for the entries of cTiles tiles, whose records are aNodes.
    void Reserve(size_t cTiles, STileNode* aNodes)
    {
        m_a.Allocate(cTiles + c_cSentinels);
        m_cRoom = cTiles;
        m_aNodes = aNodes;
        m_c = 0;
        m_bHeld = false;
    }
    // Every slot past the entries holds a sentinel: the entries left are cleared.
    void Clear()
    {
        std::fill_n(m_a.data(), m_c, c_sentinel);
        m_c = 0;
        m_bHeld = false;
    }
    bool IsEmpty() const { return m_c == 0 && !m_bHeld; }
    // The entries in no particular order; asked right after a pop, which leaves none held.
    const SOpenEntry* begin() const
    {
#ifndef NDEBUG
        BASE_ASSERT(!m_bHeld);
#endif
        return m_a.data();
    }
    const SOpenEntry* end() const { return m_a.data() + m_c; }

    // e's tile has no entry.
    [[gnu::always_inline]] void Push(const SOpenEntry& e)
    {
        if (!m_bHeld)
        {
            m_held = e;
            m_bHeld = true;
        }
        else if (e.IsBefore(m_held))
        {
            PushIntoHeap(m_held);
            m_held = e;
        }
        else
            PushIntoHeap(e);
    }
    // e's tile has an entry: e takes its place.
    [[gnu::always_inline]] void Change(const SOpenEntry& e)
    {
        if (m_bHeld && m_held.Tile() == e.Tile())
        {
            m_held = e;
            return;
        }
        const size_t i = m_aNodes[size_t(e.Tile())].cbSlot / sizeof(SOpenEntry);
#ifndef NDEBUG
        BASE_ASSERT(i < m_c && m_a[i].Tile() == e.Tile());
#endif
        if (e.IsBefore(m_a[i]))
            SiftUp(i, e);
        else
            SinkFrom(i, e);
    }

    // Once a search's loop, so the way down and up is kept in it rather than called. The top of an
    // empty heap is a sentinel, which the held entry comes before.
    [[gnu::always_inline]] SOpenEntry Pop()
    {
        SOpenEntry* a = m_a.data();
        const SOpenEntry top = a[0];
        if (m_bHeld)
        {
            m_bHeld = false;
            if (m_held.IsBefore(top))
                return m_held;
            // The held entry takes the last entry's part: it rises into the hole the top leaves.
            RiseFrom(MoveHoleDown(0, m_c), m_held);
            return top;
        }
        const size_t c = --m_c;
        const SOpenEntry last = a[c];
        a[c] = c_sentinel;
        if (c != 0)
            RiseFrom(MoveHoleDown(0, c), last);
        return top;
    }

private:
    static constexpr SOpenEntry c_sentinel = {0};
    static constexpr size_t c_cSentinels = 3;

    [[gnu::always_inline]] void PushIntoHeap(const SOpenEntry& e)
    {
        // Checked in debug builds only, as every push's: there is room for an entry a tile.
#ifndef NDEBUG
        BASE_ASSERT(m_c < m_cRoom);
#endif
        const size_t i = m_c++;
        SOpenEntry* const a = m_a.data();
        // Most new entries stay where they are pushed: only one that rises is handed on.
        if (i == 0 || !e.IsBefore(a[(i - 1) / 4]))
            Place(a, i, e);
        else
            RiseAbove(i, e);
    }

    void Place(SOpenEntry* a, size_t i, const SOpenEntry& e)
    {
        a[i] = e;
        m_aNodes[size_t(e.Tile())].cbSlot = uint32_t(i * sizeof(SOpenEntry));
    }

    // Moves the hole at i down along the least children of the first c entries (the three after
    // them are sentinels) to where it has none; returns where it ends. The way down is walked in
    // byte offsets, which address the entries without scaling an index at each level.
    [[gnu::always_inline]] size_t MoveHoleDown(size_t i, size_t c)
    {
        constexpr size_t c_cbEntry = sizeof(SOpenEntry);
        char* const a = reinterpret_cast<char*>(m_a.data());
        STileNode* const aNodes = m_aNodes;
        const size_t cbEnd = c * c_cbEntry;
        size_t cbHole = i * c_cbEntry;
        // The first child of the entry at offset cbHole stands at 4 * cbHole + one entry.
        for (size_t cbChild = 4 * cbHole + c_cbEntry; cbChild < cbEnd; cbChild = 4 * cbHole + c_cbEntry)
        {
            const SOpenEntry* const pChildren = reinterpret_cast<const SOpenEntry*>(a + cbChild);
            const SOpenEntry* const pLeft = pChildren + pChildren[1].IsBefore(pChildren[0]);
            const SOpenEntry* const pRight = pChildren + 2 + pChildren[3].IsBefore(pChildren[2]);
            const SOpenEntry* const pLeast = pRight->IsBefore(*pLeft) ? pRight : pLeft;
            *reinterpret_cast<SOpenEntry*>(a + cbHole) = *pLeast;
            aNodes[size_t(pLeast->Tile())].cbSlot = uint32_t(cbHole);
            cbHole = size_t(reinterpret_cast<const char*>(pLeast) - a);
        }
        return cbHole / c_cbEntry;
    }

    // An entry no cheaper than the one it replaces (rare): down to the bottom, then up.
    [[gnu::noinline]] void SinkFrom(size_t i, SOpenEntry e) { RiseFrom(MoveHoleDown(i, m_c), e); }
    // A changed entry's way up; e by value, in registers.
    [[gnu::noinline]] void SiftUp(size_t i, SOpenEntry e) { RiseFrom(i, e); }
    // The pushes' way up, called from the many steps of an expansion once e is known to come
    // before its parent: the parent moves down without being compared again.
    [[gnu::noinline]] void RiseAbove(size_t i, SOpenEntry e)
    {
        SOpenEntry* a = m_a.data();
        const size_t iUp = (i - 1) / 4;
        Place(a, i, a[iUp]);
        RiseFrom(iUp, e);
    }
    [[gnu::always_inline]] void RiseFrom(size_t i, SOpenEntry e)
    {
        SOpenEntry* a = m_a.data();
        while (i > 0)
        {
            const size_t iUp = (i - 1) / 4;
            if (!e.IsBefore(a[iUp]))
                break;
            Place(a, i, a[iUp]);
            i = iUp;
        }
        Place(a, i, e);
    }

    // The m_c entries, then the sentinels.
    Base::TZeroedRoom<SOpenEntry> m_a;
    size_t m_c = 0;
    // The entries there is room for besides the sentinels.
    size_t m_cRoom = 0;
    // The tiles' records, which hold where each entry stands.
    STileNode* m_aNodes = nullptr;
    // The least entry pushed since the last pop, while m_bHeld.
    SOpenEntry m_held = c_sentinel;
    bool m_bHeld = false;
};

// The steps to the neighbours in the order they are tried (Base::CTileDir order), with and without
// diagonals, known when compiling: the search's loop over them is unrolled.
constexpr STilePos c_aDiagonalSteps[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr STilePos c_aStraightSteps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

template <int cSteps> constexpr STilePos StepOf(int d)
{
    return cSteps == 8 ? c_aDiagonalSteps[d] : c_aStraightSteps[d];
}

// The same steps, with what each adds to a tile's index on a map of the given width.
struct SNeighbourSteps
{
    STilePos aStep[8];
    int aiOffset[8] = {};
    bool abDiagonal[8] = {};
    int cSteps = 0;

    SNeighbourSteps(bool bDiagonals, int cxMap)
    {
        cSteps = bDiagonals ? 8 : 4;
        for (int d = 0; d < cSteps; ++d)
        {
            aStep[d] = Base::CTileDir::FromInt(bDiagonals ? d : d * 2).GetStep();
            aiOffset[d] = aStep[d].y * cxMap + aStep[d].x;
            abDiagonal[d] = aStep[d].x != 0 && aStep[d].y != 0;
            BASE_ASSERT(aStep[d] == (bDiagonals ? StepOf<8>(d) : StepOf<4>(d)));
        }
    }
};

class CPathing final : public IPathing
{
public:
    CPathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals)
        : m_pCurves(pCurves), m_size(sizeMap), m_steps(bDiagonals, sizeMap.x)
    {
        const int cTiles = std::max(0, sizeMap.x) * std::max(0, sizeMap.y);
        const size_t cNodes = size_t(std::max(cTiles, cMaxNodes));
        m_nRowReciprocal = Base::ExactReciprocalOf(sizeMap.x, cNodes);
        m_sizeTwoOff = STilePos(std::max(sizeMap.x - 4, 0), std::max(sizeMap.y - 4, 0));
        m_aState.Allocate(cNodes);
        m_aNoAnswers.Allocate(cNodes);
        m_aTouched.Allocate(cNodes);
        m_pTouchedEnd = m_aTouched.data();
        m_aNodes.Allocate(cNodes);
        m_open.Reserve(cNodes, m_aNodes.data());
        m_aBounded.Allocate(cNodes);
        m_aFlood.Allocate(cNodes);
    }

    void Release() override { delete this; }

    void FindPath(SPathingParams& params) override;

    float GetTileCrossingTime(const ITileCurves::STileRouteConfig& config,
                              const SKinematicProperties& kin) override
    {
        if (config.bStanding || m_pCurves == nullptr)
            return 0.0f;
        float fEntry = 0.0f, fExit = 0.0f;
        m_pCurves->GetRouteSpeeds(config, kin, fEntry, fExit);
        CKinematicSim sim(kin);
        sim.InitWithFastestTransitTime(fEntry, fExit, m_pCurves->GetRouteLength(config));
        return std::max(0.0f, sim.GetTransitTime());
    }

private:
    bool IsOnMap(const STilePos& t) const
    {
        return unsigned(t.x) < unsigned(m_size.x) && unsigned(t.y) < unsigned(m_size.y);
    }
    int Index(const STilePos& t) const { return t.y * m_size.x + t.x; }
    // Whether the tile lies two or more tiles off the map's edge: every tile a step from it is on
    // the map and off its outer ring.
    bool IsTwoOffEdge(const STilePos& t) const
    {
        return unsigned(t.x - 2) < unsigned(m_sizeTwoOff.x) && unsigned(t.y - 2) < unsigned(m_sizeTwoOff.y);
    }
    // IsTwoOffEdge in a search whose steps are plain (no warp gate moves one, the sink lowers no
    // estimate), else false: the span is none in the others.
    bool IsPlainAt(const STilePos& t) const
    {
        return unsigned(t.x - 2) < unsigned(m_sizePlain.x) && unsigned(t.y - 2) < unsigned(m_sizePlain.y);
    }
    // The row of a tile by a multiply and a shift where that gives the quotient exactly (every
    // index times the width fits in 32 bits, see Base::ExactReciprocalOf): a division at each pop
    // waits far longer.
    STilePos PosOf(int i) const
    {
        const int y =
            m_nRowReciprocal != 0 ? int(Base::DivideByReciprocal(uint32_t(i), m_nRowReciprocal)) : i / m_size.x;
#ifndef NDEBUG
        BASE_ASSERT(y == i / m_size.x);
#endif
        return STilePos(i - y * m_size.x, y);
    }
    // A copy of a tile's position for the sink, which takes it by reference: the search's own
    // positions then never have their address taken and stay in registers, so a step that asks
    // the sink nothing stores none.
    static STilePos AskedPos(const STilePos& t) { return t; }

    STileNode& Node(int i) { return m_aNodes[size_t(i)]; }
    // The tile's flags in this search (none for a tile it has not touched yet).
    uint32_t Flags(int i) const { return uint32_t(m_aState[size_t(i)]); }
    // nOld is the tile's flags until now, nNew never none.
    void SetFlags(int i, uint32_t nOld, uint32_t nNew)
    {
        if (nOld == 0)
            *m_pTouchedEnd++ = ETouchedTile(i);
        m_aState[size_t(i)] = ETileFlags(uint8_t(nNew));
    }
    // For a tile that has flags already (so it is listed): a plain store.
    void SetListedFlags(int i, uint32_t nNew)
    {
#ifndef NDEBUG
        BASE_ASSERT(Flags(i) != 0 && nNew != 0);
#endif
        m_aState[size_t(i)] = ETileFlags(uint8_t(nNew));
    }
    // nStored is the tile's flags in the array, nFlags those learnt since (they are stored here).
    // The tile is not visited yet, so it is not closed either.
    void Visit(int i, uint32_t nStored, uint32_t nFlags, float fG, int iParent, float fH)
    {
#ifndef NDEBUG
        BASE_ASSERT(!(nFlags & (NF_VISITED | NF_CLOSED)));
#endif
        STileNode& node = Node(i);
        node.fG = fG;
        node.iParent = iParent;
        node.fH = fH;
        SetFlags(i, nStored, nFlags | NF_VISITED);
    }
    // Stores the flags a step learnt (nFlags) where they differ from those stored (nStored). A step
    // keeps what it learns about the tile it enters in a register and stores it once.
    [[gnu::always_inline]] void StoreFlags(int i, uint32_t nStored, uint32_t nFlags)
    {
        if (nFlags != nStored)
            SetFlags(i, nStored, nFlags);
    }

    // bOpen: the tile already has an entry, which this one replaces.
    [[gnu::always_inline]] void Push(float fF, float fG, int iTile, bool bOpen = false)
    {
        const SOpenEntry e = SOpenEntry::Of(OrderBits(fF), OrderBits(fG), m_nOrder--, iTile);
        if (bOpen)
            m_open.Change(e);
        else
            m_open.Push(e);
    }

    // The sink's answers hold for the whole search: it runs synchronously on a map that does
    // not change meanwhile. nFlags is the tile's flags, kept up to date.
    // bOffRing: the tile is known to lie off the map's outer ring.
    [[gnu::always_inline]] bool IsBlocked(IPathingSink& sink, int i, uint32_t& nFlags, const STilePos& t,
                                          bool bOffRing = false)
    {
        if (!(nFlags & NF_BLOCKED_KNOWN))
        {
            const uint32_t nOld = nFlags;
            LearnBlocked(sink, i, nFlags, t, bOffRing);
            SetFlags(i, nOld, nFlags);
        }
        return (nFlags & NF_BLOCKED) != 0;
    }
    // The same, leaving nFlags for the caller to store (StoreFlags).
    [[gnu::always_inline]] bool IsBlockedUnstored(IPathingSink& sink, int i, uint32_t& nFlags, const STilePos& t,
                                                  bool bOffRing)
    {
        if (!(nFlags & NF_BLOCKED_KNOWN))
            LearnBlocked(sink, i, nFlags, t, bOffRing);
        return (nFlags & NF_BLOCKED) != 0;
    }
    [[gnu::always_inline]] void LearnBlocked(IPathingSink& sink, int i, uint32_t& nFlags, const STilePos& t,
                                             bool bOffRing)
    {
        nFlags |= NF_BLOCKED_KNOWN | (AskBlocked(sink, i, t, bOffRing) ? NF_BLOCKED : 0);
    }
    // The sink's answer, from the tile's byte where that gives it (debug builds ask the sink too).
    [[gnu::always_inline]] bool AskBlocked(IPathingSink& sink, int i, const STilePos& t, bool bKnownOffRing)
    {
        const bool bOffRing = bKnownOffRing || (unsigned(t.x - 1) < unsigned(m_size.x - 2) &&
                                                unsigned(t.y - 1) < unsigned(m_size.y - 2));
        const uint8_t nByte = bOffRing ? m_answers.anBytes[i] : 0;
        if (!(nByte & m_answers.nBlockingDecides))
            return sink.IsTileBlocked(AskedPos(t));
        const bool bBlocked = (nByte & m_answers.nBlocked) != 0;
#ifndef NDEBUG
        BASE_ASSERT_TEXT(bBlocked == sink.IsTileBlocked(t), "a tile's byte blocks as the sink says");
#endif
        return bBlocked;
    }
    [[gnu::always_inline]] bool IsBlocked(IPathingSink& sink, const STilePos& t)
    {
        const int i = Index(t);
        uint32_t nFlags = Flags(i);
        return IsBlocked(sink, i, nFlags, t);
    }

    struct SStepCosts
    {
        float fStraight;
        float fDiagonal;
    };
    // Entering a tile costs (d * multiplier + add) + extra + influence, never below
    // d * c_fMinStepFactor; both step lengths are worked out at the first ask. nFlags is left for
    // the caller to store (StoreFlags).
    [[gnu::always_inline]] float StepCost(IPathingSink& sink, int i, uint32_t& nFlags, const STilePos& to, bool bDiagonal)
    {
        STileNode& node = Node(i);
        if (!(nFlags & NF_COST_KNOWN))
        {
            nFlags |= NF_COST_KNOWN;
            SStepCosts costs;
            if (!ByteStepCosts(sink, i, to, costs))
                costs = AskStepCosts(sink, to);
            node.fStraightCost = costs.fStraight;
            node.fDiagonalCost = costs.fDiagonal;
        }
        return bDiagonal ? node.fDiagonalCost : node.fStraightCost;
    }
    // A straight step's cost into a tile, as StepCost gives it; one its byte decides is not kept
    // (the tile's record is left untouched), one the sink answers is kept, so that the sink is
    // asked once a search.
    [[gnu::always_inline]] float StraightStepCostUnkept(IPathingSink& sink, int i, uint32_t& nFlags,
                                                        const STilePos& to)
    {
        SStepCosts costs;
        if (!(nFlags & NF_COST_KNOWN) && ByteStepCosts(sink, i, to, costs))
            return costs.fStraight;
        return StepCost(sink, i, nFlags, to, false);
    }
    // The step costs of a tile its answer byte decides (in costs), else false.
    [[gnu::always_inline]] bool ByteStepCosts([[maybe_unused]] IPathingSink& sink, int i,
                                              [[maybe_unused]] const STilePos& to, SStepCosts& costs) const
    {
        const uint8_t nByte = m_answers.anBytes[i];
        float fExtra = 0.0f;
        const bool bDecided = (nByte & m_answers.nCostDecides) != 0;
        if (!bDecided && !IsExtraCounted(nByte, i, fExtra))
            return false;
        const int iRoad = (nByte & m_answers.nCostRoad) ? 1 : 0;
        const float fMultiplier = m_answers.afMultiplier[iRoad];
        const float* const afPull = m_answers.afInfluencePull;
        // The extra of a tile the byte decides is 0, which is left out as the add is.
        if (!bDecided)
            costs = StepCostsWithNoAdd(fMultiplier, fExtra, afPull ? -afPull[i] : 0.0f);
        else
            costs = afPull ? StepCostsWithNoAddOrExtra(fMultiplier, -afPull[i]) : m_aByteCosts[iRoad];
#ifndef NDEBUG
        const SStepCosts asked = AskStepCosts(sink, to);
        BASE_ASSERT_TEXT(asked.fStraight == costs.fStraight && asked.fDiagonal == costs.fDiagonal,
                         "a tile's byte costs what the sink says");
#endif
        return true;
    }
    // Whether the tile's extra cost follows from its count (then in fExtra).
    [[gnu::always_inline]] bool IsExtraCounted(uint8_t nByte, int i, float& fExtra) const
    {
        const uint8_t nDecides = m_answers.nCountedDecides;
        if (nDecides == 0 || (nByte & nDecides) != nDecides)
            return false;
        const int c = m_answers.acCount[i];
        if (unsigned(c) >= unsigned(m_answers.cExtraOfCount))
            return false;
        fExtra = m_answers.afExtraOfCount[c];
        return true;
    }
    static SStepCosts StepCostsOf(float fAdd, float fMultiplier, float fExtra, float fInfluence)
    {
        return RaisedToLeastCosts(((1.0f * fMultiplier + fAdd) + fExtra) + fInfluence,
                                  ((c_fSqrt2 * fMultiplier + fAdd) + fExtra) + fInfluence);
    }
    // StepCostsOf with an add of 0, which is left out: it could only turn a sum of -0 into +0, which
    // the least cost replaces either way.
    static SStepCosts StepCostsWithNoAdd(float fMultiplier, float fExtra, float fInfluence)
    {
        return RaisedToLeastCosts((1.0f * fMultiplier + fExtra) + fInfluence,
                                  (c_fSqrt2 * fMultiplier + fExtra) + fInfluence);
    }
    static SStepCosts StepCostsWithNoAddOrExtra(float fMultiplier, float fInfluence)
    {
        return RaisedToLeastCosts(1.0f * fMultiplier + fInfluence, c_fSqrt2 * fMultiplier + fInfluence);
    }
    // The straight and diagonal step costs summed, each raised to its least.
    static SStepCosts RaisedToLeastCosts(float fStraight, float fDiagonal)
    {
        return {std::max(fStraight, 1.0f * c_fMinStepFactor),
                std::max(fDiagonal, c_fSqrt2 * c_fMinStepFactor)};
    }
    static SStepCosts AskStepCosts(IPathingSink& sink, const STilePos& to)
    {
        float fAdd = 0.0f, fMultiplier = 1.0f, fExtra = 0.0f, fInfluence = 0.0f;
        sink.GetTileCostParts(AskedPos(to), fAdd, fMultiplier, fExtra, fInfluence);
        return StepCostsOf(fAdd, fMultiplier, fExtra, fInfluence);
    }
    // Takes the sink's answer bytes of this search, when they cover the map; without them every
    // tile reads a byte that answers nothing.
    void TakeAnswerBytes(IPathingSink& sink)
    {
        m_answers = STileAnswerBytes();
        sink.GetTileAnswerBytes(m_answers);
        if (m_answers.anBytes == nullptr || m_answers.cx != m_size.x || m_answers.cy != m_size.y)
        {
            m_answers = STileAnswerBytes();
            m_answers.anBytes = m_aNoAnswers.data();
        }
        for (int k = 0; k < 2; ++k)
            m_aByteCosts[k] = StepCostsOf(0.0f, m_answers.afMultiplier[k], 0.0f, 0.0f);
    }

    // Whether a step from a tile (iFrom) may enter the next one: it is not blocked (or is the
    // destination that may be entered although blocked), and a diagonal step cuts no corner
    // (airborne movers may). bOffRing: the tiles next to the one left all lie off the map's ring.
    // nFlags is the entered tile's flags as stored: when the step is open they come back with
    // what was learnt, for the caller to store; else they are stored.
    [[gnu::always_inline]] bool IsStepOpen(IPathingSink& sink, const SPathingParams& p, int iFrom,
                                           const STilePos& from, const STilePos& step, int iEntered,
                                           uint32_t& nFlags, const STilePos& to, bool bOffRing = false)
    {
        const uint32_t nStored = nFlags;
        if (iEntered != m_iOpenDest && IsBlockedUnstored(sink, iEntered, nFlags, to, bOffRing))
        {
            StoreFlags(iEntered, nStored, nFlags);
            return false;
        }
        const bool bDiagonal = step.x != 0 && step.y != 0;
        if (!bDiagonal || p.bAirborne)
            return true;
        const int iCornerX = iFrom + step.x;
        uint32_t nFlagsX = Flags(iCornerX);
        bool bOpen = !IsBlocked(sink, iCornerX, nFlagsX, STilePos(from.x + step.x, from.y), bOffRing);
        if (bOpen)
        {
            const int iCornerY = iFrom + step.y * m_size.x;
            uint32_t nFlagsY = Flags(iCornerY);
            bOpen = !IsBlocked(sink, iCornerY, nFlagsY, STilePos(from.x, from.y + step.y), bOffRing);
        }
        if (!bOpen)
            StoreFlags(iEntered, nStored, nFlags);
        return bOpen;
    }
    bool IsEnterable(IPathingSink& sink, const STilePos& t)
    {
        return Index(t) == m_iOpenDest || !IsBlocked(sink, t);
    }

    // Inline in each of its few callers, which ask it in loops over the tiles near the destination.
    [[gnu::always_inline]] static bool IsWithinTolerance(const SPathingParams& p, const STilePos& t)
    {
        if (p.fTolerance < 0.0f)
            return t.x == p.xDest && t.y == p.yDest;
        const float dx = float(t.x - p.xDest);
        const float dy = float(t.y - p.yDest);
        return dx * dx + dy * dy <= p.fTolerance * p.fTolerance;
    }

    // IsWithinTolerance in integers, for a search whose distances to the destination square
    // exactly in floats (m_bIntegerTolerance): dx * dx + dy * dy is then the same integer either
    // way, and it is within the tolerance when it is not above the floor of the squared tolerance.
    static constexpr int c_nExactDistance = 1448;
    void SetToleranceLimit(const SPathingParams& p)
    {
        const float fSquared = p.fTolerance * p.fTolerance;
        m_bIntegerTolerance = m_size.x <= c_nExactDistance && m_size.y <= c_nExactDistance &&
                              std::abs(p.xDest) <= c_nExactDistance && std::abs(p.yDest) <= c_nExactDistance &&
                              (p.fTolerance < 0.0f || fSquared < 1e9f);
        m_nToleranceLimit = p.fTolerance < 0.0f ? 0 : fSquared >= 0.0f ? int(std::floor(fSquared)) : -1;
    }
    bool IsWithinSetTolerance(const SPathingParams& p, const STilePos& t) const
    {
        if (!m_bIntegerTolerance)
            return IsWithinTolerance(p, t);
        const int dx = t.x - p.xDest;
        const int dy = t.y - p.yDest;
        const bool bWithin = dx * dx + dy * dy <= m_nToleranceLimit;
#ifndef NDEBUG
        BASE_ASSERT(bWithin == IsWithinTolerance(p, t));
#endif
        return bWithin;
    }

    template <bool bFlood>
    bool IsGoal(IPathingSink& sink, const SPathingParams& p, const STilePos& t, float fG) const
    {
        if (!bFlood && IsWithinSetTolerance(p, t))
            return true;
        return m_bSinkGoals && sink.IsGoalReached(t, fG);
    }

    void WritePath(SPathingParams& p, int iEnd, int iStart) const
    {
        if (p.pResult == nullptr || iEnd == iStart)
            return;
        for (int i = iEnd; i != -1; i = m_aNodes[size_t(i)].iParent)
            p.pResult->Add(PosOf(i));
    }

    // Starts a search: the flags the last one left are cleared, which makes every record out of date.
    void ClearFlags()
    {
        ETileFlags* const aState = m_aState.data();
        const ETouchedTile* const aTouched = m_aTouched.data();
        const size_t cTouched = size_t(m_pTouchedEnd - aTouched);
        // Four a pass: a search touches a thousand tiles or so, and the loop's own steps cost more
        // than its stores.
        const size_t cInFours = cTouched & ~size_t(3);
        size_t k = 0;
        for (; k < cInFours; k += 4)
        {
            aState[size_t(int(aTouched[k]))] = ETileFlags{0};
            aState[size_t(int(aTouched[k + 1]))] = ETileFlags{0};
            aState[size_t(int(aTouched[k + 2]))] = ETileFlags{0};
            aState[size_t(int(aTouched[k + 3]))] = ETileFlags{0};
        }
        for (; k < cTouched; ++k)
            aState[size_t(int(aTouched[k]))] = ETileFlags{0};
        m_pTouchedEnd = m_aTouched.data();
    }

    // bPlain: the tile is the common case, compiled on its own: it lies two or more tiles off the
    // map's edge (so every tile a step from it is on the map and off its outer ring), it is not
    // the start (no turn is added to a step), no warp gate moves a step of this search and the
    // sink lowers no estimate (IsPlainAt). bFlood: the search floods (it has no destination).
    template <int cSteps, bool bFlood, bool bPlain>
    void Expand(IPathingSink& sink, const SPathingParams& p, int iTile, const STilePos& from,
                bool bFromStart);
    template <int cSteps, bool bFlood>
    void ExpandTile(IPathingSink& sink, const SPathingParams& p, int iTile, const STilePos& t,
                    bool bFromStart)
    {
        if (!bFromStart && IsPlainAt(t))
            Expand<cSteps, bFlood, true>(sink, p, iTile, t, false);
        else
            Expand<cSteps, bFlood, false>(sink, p, iTile, t, bFromStart);
    }

    // Where a search's loop ended.
    struct SSearchEnd
    {
        // The expanded tile nearest the destination, and the goal reached (else -1).
        int iBest;
        int iGoal;
        int cExpanded;
        bool bCountedByFlood;
        bool bBounded;
    };
    // The search's loop, compiled for each kind of search (the steps from a tile, a flood or
    // not): the kind's branches leave the loop, and what it keeps lives in its locals. The rare
    // stops are out of it.
    template <int cSteps, bool bFlood>
    [[gnu::noinline]] SSearchEnd RunSearch(IPathingSink& sink, const SPathingParams& p, int iStart, float fStartH,
                         float fSettledH, bool bMayBound);
    // Whether the search ends at its limit before it reaches its costly destination
    // (IsLimitReachedFirst), tried once the nearest tile is as near as any tile beside the
    // destination (fBoundH, worked out at the first ask); the try clears bMayBound.
    [[gnu::noinline]] bool IsBoundedAt(IPathingSink& sink, const SPathingParams& p, int iPopped, int cPopped,
                                       float fBestH, float& fBoundH, bool& bMayBound)
    {
        if (fBoundH < 0.0f)
            fBoundH = LeastEstimateBesideDest(sink, p);
        if (!(fBestH <= fBoundH))
            return false;
        // Tried once: a later try would rarely count more.
        bMayBound = false;
        return IsLimitReachedFirst(sink, p, iPopped, cPopped);
    }
    // Debug builds run a search that stopped early again in whole and compare what it reports.
    void CheckAgainstWholeSearch(const SPathingParams& p);

    // Whether no step of this search can reach its goal: only the tiles within the tolerance of
    // the destination are goals, no warp gate moves a step, the start is none of them, and each
    // of them is either never entered or has no neighbour outside them that can be entered (or
    // is the start) by a step cutting no blocked corner. The estimate must be the octile distance
    // for the nearest tile to settle.
    bool IsGoalOutOfReach(IPathingSink& sink, const SPathingParams& p, const STilePos& dest, int iStart)
    {
        if (!MayGoalBeOutOfReach(p, dest))
            return false;
        const int r = ToleranceRings(p);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
            {
                const STilePos t(dest.x + dx, dest.y + dy);
                if (!IsOnMap(t) || !IsWithinTolerance(p, t))
                    continue;
                if (Index(t) == iStart)
                    return false;
                if (!IsEnterable(sink, t))
                    continue;
                for (int d = 0; d < m_steps.cSteps; ++d)
                {
                    const STilePos n = t + m_steps.aStep[d];
                    if (IsOnMap(n) && !IsWithinTolerance(p, n) &&
                        (Index(n) == iStart || IsEnterable(sink, n)) && IsStepIntoOpen(sink, p, n, t))
                        return false;
                }
            }
        return true;
    }
    // Whether the goal of this search is the tiles within the tolerance of the destination alone,
    // few enough to be asked whether a step can reach them, and the estimate the octile distance.
    bool MayGoalBeOutOfReach(const SPathingParams& p, const STilePos& dest) const
    {
        return !(m_bSinkGoals && !p.bDestIsOnlyGoal) && !m_bFlood && !m_bWarpGates && !p.bSinkEstimate &&
               IsOnMap(dest) && p.fTolerance <= c_fMostOutOfReachTolerance;
    }
    // The rings around the destination that hold its goal tiles besides itself: a tile in ring r
    // lies r or more tiles from it.
    static int ToleranceRings(const SPathingParams& p) { return p.fTolerance < 0.0f ? 0 : int(p.fTolerance); }
    // The rings LeastEstimateBesideDest searches: c_cNearRings past those of the goal tiles.
    static int NearRings(const SPathingParams& p) { return ToleranceRings(p) + c_cNearRings; }
    // Whether a step from n into its neighbour t, which may be entered, cuts no blocked corner
    // (IsStepOpen past the tile entered).
    bool IsStepIntoOpen(IPathingSink& sink, const SPathingParams& p, const STilePos& n, const STilePos& t)
    {
        if (n.x == t.x || n.y == t.y || p.bAirborne)
            return true;
        return !IsBlocked(sink, STilePos(t.x, n.y)) && !IsBlocked(sink, STilePos(n.x, t.y));
    }

    // Whether the search may be bounded by the cost of entering its goal (IsLimitReachedFirst):
    // the destination alone is the goal, no warp gate moves a step, the estimate is the octile
    // distance and the search has a limit.
    bool MayBoundByGoalCost(const SPathingParams& p, const STilePos& dest) const
    {
        return !(m_bSinkGoals && !p.bDestIsOnlyGoal) && !m_bFlood && !m_bWarpGates && !p.bSinkEstimate &&
               IsOnMap(dest) && p.fTolerance < 1.0f && p.cSearchLimit > 0 && !m_bWholeSearch;
    }

    // What the straight steps of IsLimitReachedFirst's flood compare with: the destination, and
    // the bound every counted entry orders below.
    struct SBoundStep
    {
        STilePos dest;
        uint32_t nBelowDest;
    };
    struct SBoundedTile
    {
        int iTile;
        float fG;
        STilePos t;
    };
    // Lists the tiles the straight steps from a counted tile count (IsLimitReachedFirst) after the
    // first cBounded; returns how many are listed then. bInner: every neighbour of the tile is on
    // the map and off its outer ring.
    template <bool bInner>
    [[gnu::always_inline]] size_t BoundStepsFrom(IPathingSink& sink, const SBoundStep& bound, const SBoundedTile& from,
                                                 SBoundedTile* aBounded, size_t cBounded)
    {
        const int cx = m_size.x;
#pragma GCC unroll 4
        for (int d = 0; d < 4; ++d)
        {
            const STilePos step = c_aStraightSteps[d];
            if (!bInner && !IsOnMap(from.t + step))
                continue;
            const int iTo = from.iTile + step.y * cx + step.x;
            const uint32_t nStored = Flags(iTo);
            uint32_t nFlags = nStored;
            if (nFlags & (NF_CLOSED | NF_BOUNDED))
                continue;
            // Worked out only for a tile not counted yet.
            const STilePos to = from.t + step;
            if (IsBlockedUnstored(sink, iTo, nFlags, to, bInner))
            {
                StoreFlags(iTo, nStored, nFlags);
                continue;
            }
            const float fG = from.fG + StraightStepCostUnkept(sink, iTo, nFlags, to);
            const float fH = (nFlags & NF_VISITED) ? Node(iTo).fH : Estimate(to.x, to.y, bound.dest.x, bound.dest.y);
            if (!(OrderBits(fG + fH) < bound.nBelowDest))
            {
                StoreFlags(iTo, nStored, nFlags);
                continue;
            }
            SetFlags(iTo, nStored, nFlags | NF_BOUNDED);
#ifndef NDEBUG
            BASE_ASSERT(cBounded < m_aBounded.size());
#endif
            aBounded[cBounded++] = {iTo, fG, to};
        }
        return cBounded;
    }

    // Whether the search, which has just popped iPopped (not the start, cPopped tiles popped in
    // all), pops cSearchLimit + 1 tiles before the destination, so that it ends at its limit
    // without reaching it. Every way into the destination costs at least what entering it does,
    // so an entry of the destination orders after every entry whose sum is below that. A tile
    // then is surely popped before the destination when it is closed, or open with such an entry
    // (an entry is only ever replaced by a cheaper one), or a step from a tile surely popped
    // before it, at the cost so far of that tile's entry, gives it one: the tile it steps from is
    // expanded before the destination is popped. Those tiles are counted by a flood, with the
    // cost each was reached at as a bound of its own. Straight steps alone suffice to count them,
    // and ask no corners. The flood marks the tiles it counts.
    bool IsLimitReachedFirst(IPathingSink& sink, const SPathingParams& p, int iPopped, int cPopped)
    {
        const STilePos dest(p.xDest, p.yDest);
        const int iDest = Index(dest);
        if (iDest != m_iOpenDest && IsBlocked(sink, dest))
            return false;
        uint32_t nDestFlags = Flags(iDest);
        const uint32_t nDestStored = nDestFlags;
        const float fDestCost = std::min(StepCost(sink, iDest, nDestFlags, dest, false),
                                         StepCost(sink, iDest, nDestFlags, dest, true));
        StoreFlags(iDest, nDestStored, nDestFlags);
        const uint32_t nBelowDest = OrderBits(fDestCost);
        const int cNeeded = p.cSearchLimit + 1;
        int cCounted = cPopped;
        // Each tile is listed once (the popped one is closed, the others are marked), so the list
        // never outgrows its room of a tile each.
        SBoundedTile* const aBounded = m_aBounded.data();
        size_t cBounded = 0;
        aBounded[cBounded++] = {iPopped, Node(iPopped).fG, PosOf(iPopped)};
        for (const SOpenEntry& e : m_open)
            if (e.Tile() != iDest && e.F() < nBelowDest)
            {
                const uint32_t nFlags = Flags(e.Tile());
                SetFlags(e.Tile(), nFlags, nFlags | NF_BOUNDED);
                aBounded[cBounded++] = {e.Tile(), e.G(), PosOf(e.Tile())};
                ++cCounted;
            }
        // The destination is marked as if counted, so that no step counts it.
        nDestFlags = Flags(iDest);
        SetFlags(iDest, nDestFlags, nDestFlags | NF_BOUNDED);
        const SBoundStep bound{dest, nBelowDest};
        for (size_t k = 0; k < cBounded && cCounted < cNeeded; ++k)
        {
            const SBoundedTile from = aBounded[k];
            // Every neighbour of a tile two or more tiles off the map's edge is on the map and
            // off its outer ring.
            if (IsTwoOffEdge(from.t))
                cBounded = BoundStepsFrom<true>(sink, bound, from, aBounded, cBounded);
            else
                cBounded = BoundStepsFrom<false>(sink, bound, from, aBounded, cBounded);
            cCounted = cPopped + int(cBounded) - 1;
        }
        return cCounted >= cNeeded;
    }

    // The tiles a search whose goal is out of reach expands in the end, up to its limit: every
    // tile its steps reach, since it is stopped by nothing else. Those closed and entered so far
    // (iPopped closed, not yet expanded) are counted; from them, the rest is flooded.
    int CountTilesReached(IPathingSink& sink, const SPathingParams& p, int iPopped, int cExpanded)
    {
        const int cLimit = p.cSearchLimit > 0 ? p.cSearchLimit : INT_MAX;
        // Each tile is listed once (closed, or marked visited and closed), in room of a tile each.
        SFloodTile* const aFlood = m_aFlood.data();
        size_t cFlood = 0;
        aFlood[cFlood++] = {iPopped, PosOf(iPopped)};
        int cReached = cExpanded + 1;
        for (const SOpenEntry& e : m_open)
        {
            const uint32_t nFlags = Flags(e.Tile());
            if (!(nFlags & NF_CLOSED))
            {
                SetFlags(e.Tile(), nFlags, nFlags | NF_CLOSED);
                aFlood[cFlood++] = {e.Tile(), PosOf(e.Tile())};
                ++cReached;
            }
        }
        // A tile counted is marked closed (and visited: its record no longer matters). Unless the
        // mover may cut corners, the straight steps reach every tile the diagonal ones do, since
        // a diagonal step needs both tiles beside it open, and ask no corners.
        const bool bStraightOnly = m_steps.cSteps == 4 || !p.bAirborne;
        for (size_t k = 0; k < cFlood && cReached < cLimit; ++k)
        {
            const SFloodTile from = aFlood[k];
            const size_t cBefore = cFlood;
            if (!bStraightOnly)
                cFlood = FloodStepsFrom<false, false>(sink, p, from, aFlood, cFlood);
            else if (IsTwoOffEdge(from.t))
                cFlood = FloodStepsFrom<true, true>(sink, p, from, aFlood, cFlood);
            else
                cFlood = FloodStepsFrom<true, false>(sink, p, from, aFlood, cFlood);
            cReached += int(cFlood - cBefore);
        }
        return std::min(cReached, cLimit);
    }
    struct SFloodTile
    {
        int iTile;
        STilePos t;
    };
    // Lists the tiles CountTilesReached's steps from a counted tile reach after the first cFlood;
    // returns how many are listed then. bStraight: the straight steps alone (which ask no
    // corners); bInner: every neighbour of the tile is on the map and off its outer ring.
    template <bool bStraight, bool bInner>
    [[gnu::always_inline]] size_t FloodStepsFrom(IPathingSink& sink, const SPathingParams& p, const SFloodTile& from,
                                                 SFloodTile* aFlood, size_t cFlood)
    {
        const int cx = m_size.x;
        constexpr int cSteps = bStraight ? 4 : 8;
#pragma GCC unroll 8
        for (int d = 0; d < cSteps; ++d)
        {
            const STilePos step = bStraight ? c_aStraightSteps[d] : m_steps.aStep[d];
            if (!bStraight && d >= m_steps.cSteps)
                break;
            if (!bInner && !IsOnMap(from.t + step))
                continue;
            const int iTo = from.iTile + step.y * cx + step.x;
            const uint32_t nStored = Flags(iTo);
            uint32_t nFlags = nStored;
            if (nFlags & NF_VISITED)
                continue;
            // Worked out only for a tile not reached yet.
            const STilePos to = from.t + step;
            if (!IsStepOpen(sink, p, from.iTile, from.t, step, iTo, nFlags, to, bInner))
                continue;
            SetFlags(iTo, nStored, nFlags | NF_VISITED | NF_CLOSED);
            aFlood[cFlood++] = {iTo, to};
        }
        return cFlood;
    }

    // The same, leaving out the open tiles no step of the search can reach (IsInClosedPocket).
    [[gnu::noinline]] float LeastReachableEstimateBesideDest(IPathingSink& sink, const SPathingParams& p, int iStart)
    {
        const STilePos dest(p.xDest, p.yDest);
        const int cRings = NearRings(p);
        float fLeast = float(cRings + 1);
        for (int r = 1; r <= cRings && float(r) < fLeast; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; dx += (dy == -r || dy == r) ? 1 : 2 * r)
                {
                    const STilePos t(dest.x + dx, dest.y + dy);
                    if (!IsOnMap(t) || IsWithinTolerance(p, t) || IsBlocked(sink, t))
                        continue;
                    const float fH = Estimate(t.x, t.y, dest.x, dest.y);
                    if (fH < fLeast && !IsInClosedPocket(sink, p, t, iStart))
                        fLeast = fH;
                }
        return fLeast;
    }
    // Whether no step of the search can reach the open tile t: the tiles that could step into it,
    // those that could step into them and so on, at most c_cPocketTiles, are neither the start
    // nor visited. A path from the start into them would take a step into them from a tile
    // entered outside them, which would be one of them. The tiles of such a pocket are marked
    // NF_BOUNDED (no bound is tried in a search whose goal is out of reach), so that a later ask
    // answers at once.
    bool IsInClosedPocket(IPathingSink& sink, const SPathingParams& p, const STilePos& t, int iStart)
    {
        const int iTile = Index(t);
        if (Flags(iTile) & NF_BOUNDED)
            return true;
        if (iTile == iStart || (Flags(iTile) & NF_VISITED))
            return false;
        if (m_aPocketStamp.size() != m_aState.size() || ++m_nPocketStamp == 0)
        {
            m_aPocketStamp.assign(m_aState.size(), 0);
            m_nPocketStamp = 1;
        }
        SBoundedTile* const aPocket = m_aBounded.data();
        size_t cPocket = 0;
        aPocket[cPocket++] = {iTile, 0.0f, t};
        m_aPocketStamp[size_t(iTile)] = m_nPocketStamp;
        for (size_t k = 0; k < cPocket; ++k)
        {
            const STilePos to = aPocket[k].t;
            for (int d = 0; d < m_steps.cSteps; ++d)
            {
                const STilePos from = to - m_steps.aStep[d];
                if (!IsOnMap(from))
                    continue;
                const int i = Index(from);
                if (m_aPocketStamp[size_t(i)] == m_nPocketStamp)
                    continue;
                const bool bStart = i == iStart;
                if ((!bStart && !IsEnterable(sink, from)) || !IsStepIntoOpen(sink, p, from, to))
                    continue;
                if (bStart || (Flags(i) & NF_VISITED) || cPocket == c_cPocketTiles)
                    return false;
                m_aPocketStamp[size_t(i)] = m_nPocketStamp;
                aPocket[cPocket++] = {i, 0.0f, from};
            }
        }
        for (size_t k = 0; k < cPocket; ++k)
        {
            const int i = aPocket[k].iTile;
            const uint32_t nFlags = Flags(i);
            SetFlags(i, nFlags, nFlags | NF_BOUNDED);
        }
        return true;
    }

    // The least estimate of a tile the search could expand besides its goal tiles (which it never
    // expands when they are out of reach, nor pops before its limit when bounded): that of the
    // nearest open tile outside the tolerance in the first NearRings rings around the
    // destination, else one past those rings. A tile in ring r is estimated at r at least.
    float LeastEstimateBesideDest(IPathingSink& sink, const SPathingParams& p)
    {
        const STilePos dest(p.xDest, p.yDest);
        const int cRings = NearRings(p);
        float fLeast = float(cRings + 1);
        for (int r = 1; r <= cRings && float(r) < fLeast; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; dx += (dy == -r || dy == r) ? 1 : 2 * r)
                {
                    const STilePos t(dest.x + dx, dest.y + dy);
                    if (IsOnMap(t) && !IsWithinTolerance(p, t) && !IsBlocked(sink, t))
                        fLeast = std::min(fLeast, Estimate(t.x, t.y, dest.x, dest.y));
                }
        return fLeast;
    }

    [[gnu::always_inline]] static float EstimateFrom(IPathingSink& sink, const SPathingParams& p, const STilePos& t)
    {
        const float fH = Estimate(t.x, t.y, p.xDest, p.yDest);
        return p.bSinkEstimate ? sink.LimitEstimate(AskedPos(t), fH) : fH;
    }

    ITileCurves* m_pCurves;
    STilePos m_size;
    // How many columns and rows lie two or more tiles off the map's edge (none on a map three
    // tiles or less across, where the size less four would compare as a huge unsigned span).
    STilePos m_sizeTwoOff;
    // PosOf's multiplier for the row (Base::ExactReciprocalOf), 0 to divide.
    uint64_t m_nRowReciprocal = 0;
    SNeighbourSteps m_steps;
    bool m_bFlood = false;
    bool m_bWarpGates = true;
    // The span of IsPlainAt: m_sizeTwoOff, or none.
    STilePos m_sizePlain;
    // Whether the sink's IsGoalReached may accept a tile of this search.
    bool m_bSinkGoals = true;
    // The destination's index when it may be entered although blocked, else -1.
    int m_iOpenDest = -1;
    // Whether IsWithinSetTolerance tests in integers, against this limit (SetToleranceLimit).
    bool m_bIntegerTolerance = false;
    int m_nToleranceLimit = 0;
    // The order of the next push: each push's is one lower than the last's.
    uint32_t m_nOrder = UINT32_MAX;
    // No flags to begin with: zero bits.
    Base::TZeroedRoom<ETileFlags> m_aState;
    // The tiles whose flags this search set, up to m_pTouchedEnd: a tile is listed when its flags
    // go from none to some, once a search, so the room of a tile each always suffices. The end is
    // kept as a pointer, which a listing moves on with one add.
    TUnwrittenRoom<ETouchedTile> m_aTouched;
    ETouchedTile* m_pTouchedEnd = nullptr;
    // A tile's record is written before its flags say it holds (see STileNode), so its room is
    // left unwritten: only the pages of tiles some search reaches are touched.
    TUnwrittenRoom<STileNode> m_aNodes;
    COpenHeap m_open;
    // The tiles CountTilesReached floods, with room for every tile.
    TUnwrittenRoom<SFloodTile> m_aFlood;
    // The tiles IsLimitReachedFirst counts, with room for every tile.
    TUnwrittenRoom<SBoundedTile> m_aBounded;
    // The tiles IsInClosedPocket has listed in its current flood, by its stamp (made at its
    // first flood).
    std::vector<uint32_t> m_aPocketStamp;
    uint32_t m_nPocketStamp = 0;
    // Set while a debug build runs a search that stopped early again in whole.
    bool m_bWholeSearch = false;
    // The sink's answer bytes of this search, and the step costs of a tile they give the cost of
    // (off a road, on one).
    STileAnswerBytes m_answers;
    // A zero byte a tile, read in place of a sink's answer bytes when it keeps none.
    Base::TZeroedRoom<uint8_t> m_aNoAnswers;
    SStepCosts m_aByteCosts[2] = {};
};

// The search's hot loop reads the members it needs into locals first: the stores into the list of
// touched tiles could alias a member, which would be read again after each.
template <int cSteps, bool bFlood, bool bPlain>
void CPathing::Expand(IPathingSink& sink, const SPathingParams& p, int iTile, const STilePos& from,
                      bool bFromStart)
{
    const ETileFlags* const aState = m_aState.data();
    const STileNode* const aNodes = m_aNodes.data();
    const int cx = m_size.x;
    const bool bWarpGates = !bPlain && m_bWarpGates;
    const bool bTurns = !bPlain && bFromStart && p.dirStart.IsDirection();
    // With no turn or gate to add to a step, a tile reached as cheaply before gains nothing by it.
    const bool bDropNoGain = !bTurns && !bWarpGates;
    const float fG = aNodes[iTile].fG;
    // Every neighbour of a tile off the map's edge is on the map.
    const bool bInner = bPlain || (unsigned(from.x - 1) < unsigned(m_size.x - 2) &&
                                  unsigned(from.y - 1) < unsigned(m_size.y - 2));
#pragma GCC unroll 8
    for (int d = 0; d < cSteps; ++d)
    {
        const STilePos step = StepOf<cSteps>(d);
        if (!bInner && !IsOnMap(from + step))
            continue;
        const int iEntered = iTile + step.y * cx + step.x;
        // What the step learns about the tile it enters is kept in nFlags and stored once.
        const uint32_t nEnteredStored = uint32_t(aState[iEntered]);
        uint32_t nFlags = nEnteredStored;
        // A closed tile is never entered again; with no warp gate to move the step elsewhere,
        // nothing about it need be asked.
        if (!bWarpGates && (nFlags & NF_CLOSED))
            continue;
        const bool bDiagonal = step.x != 0 && step.y != 0;
        // Such a tile is dropped before its corners are asked. With no warp gate, every visited
        // tile but the start (closed by now) was entered by a step that asked its cost.
        if (bDropNoGain && (nFlags & NF_VISITED))
        {
#ifndef NDEBUG
            BASE_ASSERT(nFlags & NF_COST_KNOWN);
#endif
            const STileNode& node = aNodes[iEntered];
            if (node.fG <= fG + (bDiagonal ? node.fDiagonalCost : node.fStraightCost))
                continue;
        }
        // The position entered, worked out only for a step that gets this far.
        STilePos to = from + step;
        if (!IsStepOpen(sink, p, iTile, from, step, iEntered, nFlags, to, bPlain))
            continue;
        float fCost = StepCost(sink, iEntered, nFlags, to, bDiagonal);
        if (bTurns)
        {
            Base::CTileDir dirStep;
            sink.CalcStepDirection(dirStep, from, AskedPos(to));
            // The start direction points back from the start: the mover faces its opposite.
            fCost += c_fTurnCost * float(EighthTurns(p.dirStart.Opposite(), dirStep));
        }
        int iTo = iEntered;
        uint32_t nToStored = nEnteredStored;
        if (bWarpGates)
        {
            const STilePos entered = to;
            sink.ApplyWarpGate(to, entered);
            iTo = IsOnMap(to) ? Index(to) : -1;
            if (iTo != iEntered)
            {
                StoreFlags(iEntered, nEnteredStored, nFlags);
                if (iTo == -1)
                    continue;
                nToStored = uint32_t(aState[iTo]);
                nFlags = nToStored;
            }
        }
        const float fNewG = fG + fCost;
        // A visited tile the drop above let through is open and gains by the step: its test is
        // this one, at the same cost.
        const bool bNoGain = (nFlags & NF_VISITED) && ((nFlags & NF_CLOSED) || aNodes[iTo].fG <= fNewG);
#ifndef NDEBUG
        BASE_ASSERT(!(bDropNoGain && bNoGain));
#endif
        if (!bDropNoGain && bNoGain)
        {
            StoreFlags(iTo, nToStored, nFlags);
            continue;
        }
        // A visited tile that is not closed is open: it takes the cheaper way, and keeps its
        // estimate and its flags (every one of which it has learnt and stored by now).
        if (nFlags & NF_VISITED)
        {
#ifndef NDEBUG
            BASE_ASSERT(nFlags == nToStored && !(nFlags & NF_CLOSED));
#endif
            STileNode& node = Node(iTo);
            node.fG = fNewG;
            node.iParent = iTile;
            Push(fNewG + node.fH, fNewG, iTo, true);
            continue;
        }
        const float fH = bFlood   ? 0.0f
                         : bPlain ? Estimate(to.x, to.y, p.xDest, p.yDest)
                                  : EstimateFrom(sink, p, to);
        Visit(iTo, nToStored, nFlags, fNewG, iTile, fH);
        Push(fNewG + fH, fNewG, iTo);
    }
}

template <int cSteps, bool bFlood>
CPathing::SSearchEnd CPathing::RunSearch(IPathingSink& sink, const SPathingParams& p, int iStart, float fStartH,
                                         float fSettledH, bool bMayBound)
{
    // The loop's state in locals rather than in the end it returns, which is held in memory.
    int iBest = iStart;
    float fBestH = fStartH;
    float fBoundH = -1.0f;
    // Only a search whose goal is out of reach has its nearest tile settled (fSettledH stays at
    // or above 0 then).
    const bool bMaySettle = fSettledH >= 0.0f;
    int cExpanded = 0;
    const int cLimit = p.cSearchLimit;
    // The loop's own test of the limit: one compare.
    const int cStopAt = cLimit > 0 ? cLimit : INT_MAX;
    while (!m_open.IsEmpty())
    {
        const SOpenEntry e = m_open.Pop();
        const int iTile = e.Tile();
        const uint32_t nFlags = Flags(iTile);
#ifndef NDEBUG
        // Each open tile has one entry, its newest.
        BASE_ASSERT(!(nFlags & NF_CLOSED) && e.G() == Node(iTile).fG);
#endif
        SetListedFlags(iTile, nFlags | NF_CLOSED);
        const STilePos t = PosOf(iTile);
        if (IsGoal<bFlood>(sink, p, t, e.G()))
            return {iBest, iTile, cExpanded, false, false};
        if (!bFlood)
        {
            const float fH = Node(iTile).fH;
            if (fH < fBestH)
            {
                fBestH = fH;
                iBest = iTile;
            }
            if (bMaySettle)
            {
                // One that still expands after this many tiles leaves out the near tiles it cannot
                // reach.
                if (cExpanded == c_cExpandedBeforePockets)
                    fSettledH = LeastReachableEstimateBesideDest(sink, p, iStart);
                if (fBestH <= fSettledH)
                {
                    // The rest of the search would only expand more tiles: counted when the cost
                    // is read.
                    const bool bCountedByFlood = !p.bDestIsOnlyGoal;
                    if (bCountedByFlood)
                        cExpanded = CountTilesReached(sink, p, iTile, cExpanded);
                    return {iBest, -1, cExpanded, bCountedByFlood, false};
                }
            }
            else if (bMayBound && iTile != iStart && cExpanded < cLimit && fBestH <= float(c_cNearRings + 1) &&
                     IsBoundedAt(sink, p, iTile, cExpanded + 1, fBestH, fBoundH, bMayBound))
                return {iBest, -1, cLimit, false, true};
        }
        if (cExpanded >= cStopAt)
            break;
        ++cExpanded;
        ExpandTile<cSteps, bFlood>(sink, p, iTile, t, iTile == iStart);
    }
    return {iBest, -1, cExpanded, false, false};
}

void CPathing::FindPath(SPathingParams& p)
{
    p.bIdealDest = false;
    p.bSuccess = false;
    p.nSearchCost = 0;
    if (p.pResult != nullptr)
        p.pResult->RemoveAll();
    const STilePos start(p.xStart, p.yStart);
    if (p.pSink == nullptr || !IsOnMap(start) || !(p.kinematics.fTopSpeed > 0.0f))
        return;
    IPathingSink& sink = *p.pSink;
    sink.BeginPathing(p.pUserData);

    m_bFlood = p.xDest == -1 && p.yDest == -1;
    m_bWarpGates = sink.MayApplyWarpGates();
    m_sizePlain = !m_bWarpGates && !p.bSinkEstimate ? m_sizeTwoOff : STilePos(0, 0);
    m_bSinkGoals = sink.MayAcceptGoals();
    TakeAnswerBytes(sink);
    const STilePos dest(p.xDest, p.yDest);
    m_iOpenDest = p.bDestMayBeBlocked && !m_bFlood && IsOnMap(dest) ? Index(dest) : -1;
    SetToleranceLimit(p);
    ClearFlags();
    m_nOrder = UINT32_MAX;
    m_open.Clear();

    const int iStart = Index(start);
    // When the goal cannot be reached, the nearest tile is settled once one as near as any
    // tile could be has been expanded.
    const float fSettledH = !m_bWholeSearch && IsGoalOutOfReach(sink, p, dest, iStart)
                                ? LeastEstimateBesideDest(sink, p)
                                : -1.0f;
    // When the destination costs more to enter than the tiles up to the limit are reached at,
    // the search ends at its limit; the nearest tile is then settled as above.
    const bool bMayBound = fSettledH < 0.0f && MayBoundByGoalCost(p, dest);
    const float fStartH = m_bFlood ? 0.0f : EstimateFrom(sink, p, start);
    Visit(iStart, 0, 0, 0.0f, -1, fStartH);
    Push(fStartH, 0.0f, iStart);

    const SSearchEnd end =
        m_bFlood ? (m_steps.cSteps == 8 ? RunSearch<8, true>(sink, p, iStart, fStartH, fSettledH, bMayBound)
                                        : RunSearch<4, true>(sink, p, iStart, fStartH, fSettledH, bMayBound))
                 : (m_steps.cSteps == 8 ? RunSearch<8, false>(sink, p, iStart, fStartH, fSettledH, bMayBound)
                                        : RunSearch<4, false>(sink, p, iStart, fStartH, fSettledH, bMayBound));
    p.nSearchCost = end.cExpanded;
    if (end.iGoal != -1)
    {
        p.bIdealDest = true;
        p.bSuccess = true;
        WritePath(p, end.iGoal, iStart);
    }
    else if (!m_bFlood && end.iBest != iStart)
    {
        p.bSuccess = true;
        WritePath(p, end.iBest, iStart);
    }
    sink.EndPathing();
    m_answers = STileAnswerBytes();
#ifndef NDEBUG
    if (end.bCountedByFlood || end.bBounded)
        CheckAgainstWholeSearch(p);
#endif
}

#ifndef NDEBUG
void CPathing::CheckAgainstWholeSearch(const SPathingParams& p)
{
    Base::TStack<Base::TVector2D<int>> path;
    SPathingParams whole = p;
    whole.pResult = &path;
    m_bWholeSearch = true;
    FindPath(whole);
    m_bWholeSearch = false;
    bool bSame = whole.nSearchCost == p.nSearchCost && whole.bSuccess == p.bSuccess &&
                 whole.bIdealDest == p.bIdealDest;
    if (p.pResult != nullptr)
    {
        bSame = bSame && path.Count() == p.pResult->Count();
        for (int i = 0; bSame && i < path.Count(); ++i)
            bSame = path[i] == (*p.pResult)[i];
    }
    BASE_ASSERT_TEXT(bSame, "a search stopped early reports what the whole search does");
}
#endif

} // namespace

IPathing* CreatePathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals)
{
    return new CPathing(cMaxNodes, pCurves, sizeMap, bDiagonals);
}

} // namespace Util

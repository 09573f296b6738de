#include "Game/World/Map.h"

#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/MapObj.h"
#include "Game/World/SightAltitudes.h"
#include "Game/World/TileOccupancy.h"
#include "Game/World/TilePathSummary.h"
#include "base/MathUtil.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Base/ZeroedRoom.h"
#include "outside/Util/Pathing.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Game
{

CMap* g_pMap = nullptr;
PFN_ON_WALLS_CHANGED g_pfnOnWallsChanged = nullptr;
CGameTile* g_pFirstTile = nullptr;
std::vector<uint8_t> g_anTilePathSummary;
std::vector<int> g_acTilePlannedPaths;
int g_nMapTileWidth = 0;
int g_nMapTileHeight = 0;
int g_nMapMaxTileX = -1;
int g_nMapMaxTileY = -1;
int g_cMapTileCount = 0;
float g_fMapWidth = 0.0f;
float g_fMapHeight = 0.0f;
float g_fMapMaxX = -1.0f;
float g_fMapMaxY = -1.0f;

namespace
{

// The tiles that may hold objects (see TileOccupancy.h), and the bits of one column.
std::vector<uint64_t> s_aOccupied;
// The same bits by tile index (bit y * width + x), set and cleared with them: a single tile's
// test finds its bit from the tile's place in the array without a division.
std::vector<uint64_t> s_aOccupiedByIndex;
bool s_bWarpGatePlaced = false;
// The kept closest-object floods are of the map they ran on.
void ForgetKeptFloods();
int s_cColumnBits = 0;
// The reciprocal of s_nReciprocalWidth, the map's width, which divides a tile's index by the width
// with one multiplication (Base::ExactReciprocalOf; 0: divide).
uint64_t s_nWidthReciprocal = 0;
uint32_t s_nReciprocalWidth = 0;
// The tiles' sight altitudes and the count of their changes by cell (see SightAltitudes.h).
std::vector<float> s_afSightAltitude;
constexpr int c_nSightCellShift = 3;
uint64_t s_nSightChanges = 0;
std::vector<uint64_t> s_anSightCellChange;
int s_cSightCellsPerRow = 0;
// The same count by block of 2 x 2 cells: a block's count is the latest of its cells', so a square
// whose blocks changed before a count has no cell changed after it, read from a few blocks.
constexpr int c_nSightBlockShift = 4;
std::vector<uint64_t> s_anSightBlockChange;
int s_cSightBlocksPerRow = 0;
// The tiles of the latest changes, by change count modulo the size; every change after
// s_nSightLogFrom is there while it is among the latest. Long enough that a decision kept from
// before the placements elsewhere on the map can still be told which changes came near it.
constexpr int c_cSightLog = 256;
STileIndex s_atiSightLog[c_cSightLog];
// Each logged tile's column and row (the row in the high half), which the look-ups near a tile
// compare without dividing its index by the width.
uint32_t s_anSightLogPos[c_cSightLog];
uint64_t s_nSightLogFrom = 0;

// The tile records' room: a mapping of their own, its pages faulted in by the one call that makes
// it, since every record is written at once (saving a trap a page on top of the page's clearing
// by the kernel). Huge pages were tried and lost: a fresh huge page clears far slower.
void* AllocTileRecords(size_t cb)
{
#if defined(__linux__)
    void* p = mmap(nullptr, std::max<size_t>(cb, 1), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                   -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
#else
    return ::operator new[](cb, std::align_val_t(alignof(CGameTile)));
#endif
}

void FreeTileRecords(void* p, size_t cb)
{
#if defined(__linux__)
    munmap(p, std::max<size_t>(cb, 1));
#else
    (void)cb;
    ::operator delete[](p, std::align_val_t(alignof(CGameTile)));
#endif
}

// The bits of one marker list: the room of the lists outside the records is made of these, each read
// as the list it holds. A list of all zero bits is an empty one (no first element, no iterator).
struct alignas(Base::TLinkedList<CMarker>) SMarkerListBits
{
    unsigned char ab[sizeof(Base::TLinkedList<CMarker>)];
};
static_assert(std::is_standard_layout_v<Base::TLinkedList<CMarker>> &&
                  sizeof(Base::TLinkedList<CMarker>) == sizeof(CMarker*) + 2 * sizeof(int),
              "a marker list is its first element and its iterator count");

// The lists of a kind for a map of cTiles tiles, rounded up to whole pages of lists: each kind's lists
// start on a page of their own.
size_t MarkerListsOfKind(size_t cTiles)
{
    constexpr size_t c_cListsInPage = 4096 / sizeof(SMarkerListBits);
    return (cTiles + c_cListsInPage - 1) / c_cListsInPage * c_cListsInPage;
}

// Unlinks the markers still in the tile's lists outside its record, of the kinds whose bits are set.
void UnlinkMarkersOutsideRecord(size_t iTile, uint16_t maskKinds)
{
    maskKinds = uint16_t(maskKinds & ~(1u << c_nMarkerKindInRecord));
    for (; maskKinds != 0; maskKinds = uint16_t(maskKinds & (maskKinds - 1)))
        g_apMarkerLists[std::countr_zero(maskKinds)][iTile].RemoveAll();
}

// Clears the bit nBit of word iWord and the bit of tile index ti: the tile is empty.
[[gnu::always_inline]] inline void ClearOccupied(size_t iWord, int nBit, size_t ti)
{
    s_aOccupied[iWord] &= ~(uint64_t(1) << nBit);
    if ((ti >> 6) < s_aOccupiedByIndex.size())
        s_aOccupiedByIndex[ti >> 6] &= ~(uint64_t(1) << (ti & 63));
}

// Visits, in bit order, each tile whose bit is set among the bits nMask keeps of word iWord; the
// tile of the word's bit 0 has the index iWordTile, which may lie off the column (below 0 too). A
// tile found empty has its bit cleared and is not visited. The word is read again after each
// visit, so a tile that a visit fills further down the column is seen as the full walk would.
// fnVisit answers true to stop the walk; so does this.
template <class TVisit>
[[gnu::always_inline]] inline bool WalkOccupiedBits(CGameTile* aTiles, int nWidth, size_t iWord, uint64_t nMask,
                                                    ptrdiff_t iWordTile, TVisit& fnVisit)
{
    // The word stays where it is: only a new map lays the bits out anew.
    const uint64_t& nWord = s_aOccupied[iWord];
    uint64_t n = nWord & nMask;
    while (n != 0)
    {
        const int nBit = __builtin_ctzll(n);
        CGameTile* pTile = aTiles + (iWordTile + ptrdiff_t(nBit) * nWidth);
        if (pTile->IsEmpty())
            ClearOccupied(iWord, nBit, size_t(pTile - aTiles));
        else if (fnVisit(pTile))
            return true;
        // The bits above nBit (none when it is 63), read again.
        n = nWord & (~uint64_t(1) << nBit) & nMask;
    }
    return false;
}

// Visits, down column x from row yFirst to row yLast, each tile whose bit is set, in order, word
// by word as WalkOccupiedBits does. fnVisit answers true to stop the walk; so does this.
template <class TVisit> bool WalkOccupiedColumn(CGameTile* aTiles, int nWidth, int x, int yFirst, int yLast,
                                                TVisit& fnVisit)
{
    const size_t iColumn = size_t(x) * size_t(s_cColumnBits);
    size_t iBit = iColumn + size_t(yFirst);
    const size_t iEnd = iColumn + size_t(yLast) + 1;
    while (iBit < iEnd)
    {
        const size_t iWord = iBit >> 6;
        const size_t iWordEnd = (iWord + 1) << 6;
        const uint64_t nHighMask = iWordEnd <= iEnd ? ~uint64_t(0) : ~uint64_t(0) >> (iWordEnd - iEnd);
        const uint64_t nMask = (~uint64_t(0) << (iBit & 63)) & nHighMask;
        const ptrdiff_t iWordTile = (ptrdiff_t(iWord << 6) - ptrdiff_t(iColumn)) * nWidth + x;
        if (WalkOccupiedBits(aTiles, nWidth, iWord, nMask, iWordTile, fnVisit))
            return true;
        iBit = iWordEnd;
    }
    return false;
}

// Visits the set tiles of columns xFirst to xLast, rows yFirst to yLast, column by column, each
// as WalkOccupiedColumn does. Most columns' rows lie in one word: their mask is the rows' mask
// shifted to the column's first bit, worked out once for the rectangle.
template <class TVisit>
bool WalkOccupiedRect(CGameTile* aTiles, int nWidth, int xFirst, int xLast, int yFirst, int yLast, TVisit fnVisit)
{
    if (yFirst > yLast)
        return false;
    const size_t cRows = size_t(yLast - yFirst) + 1;
    const uint64_t nRowsMask = cRows >= 64 ? ~uint64_t(0) : ~uint64_t(0) >> (64 - cRows);
    const size_t cColumnBits = size_t(s_cColumnBits);
    size_t iFirst = size_t(xFirst) * cColumnBits + size_t(yFirst);
    for (int x = xFirst; x <= xLast; ++x, iFirst += cColumnBits)
    {
        const size_t nFirstBit = iFirst & 63;
        if (nFirstBit + cRows > 64)
        {
            if (WalkOccupiedColumn(aTiles, nWidth, x, yFirst, yLast, fnVisit))
                return true;
            continue;
        }
        const ptrdiff_t iWordTile = (ptrdiff_t(yFirst) - ptrdiff_t(nFirstBit)) * nWidth + x;
        if (WalkOccupiedBits(aTiles, nWidth, iFirst >> 6, nRowsMask << nFirstBit, iWordTile, fnVisit))
            return true;
    }
    return false;
}

// Whether pos lies in the circle: dx * dx + dy * dy <= fRadiusSquared in floats, summed in that
// order. SSE2 takes both differences and both squares in one step each, with the same results.
[[gnu::always_inline]] inline bool IsInCircle(const SPos& pos, const SPos& posCentre, float fRadiusSquared)
{
#if defined(__SSE2__)
    // An SPos is two floats in eight bytes: as a double it fills the low half of a register.
    const __m128 vDiff = _mm_sub_ps(_mm_castpd_ps(_mm_set_sd(std::bit_cast<double>(pos))),
                                    _mm_castpd_ps(_mm_set_sd(std::bit_cast<double>(posCentre))));
    const __m128 vSquares = _mm_mul_ps(vDiff, vDiff);
    const __m128 vSum = _mm_add_ss(vSquares, _mm_shuffle_ps(vSquares, vSquares, 1));
    return _mm_cvtss_f32(vSum) <= fRadiusSquared;
#else
    const float dx = pos.x - posCentre.x;
    const float dy = pos.y - posCentre.y;
    return dx * dx + dy * dy <= fRadiusSquared;
#endif
}

// Whether the bit of tile (x, y) is set: a clear bit is an empty tile.
bool IsMarkedOccupied(int x, int y)
{
    const size_t iBit = size_t(x) * size_t(s_cColumnBits) + size_t(y);
    return s_aOccupied[iBit >> 6] >> (iBit & 63) & 1;
}

// Whether any tile of column x from row yFirst to row yLast has its bit set.
bool AnyMarkedInColumn(int x, int yFirst, int yLast)
{
    const size_t iColumn = size_t(x) * size_t(s_cColumnBits);
    const size_t iFirst = iColumn + size_t(yFirst);
    const size_t iLast = iColumn + size_t(yLast);
    for (size_t iWord = iFirst >> 6; iWord <= iLast >> 6; ++iWord)
    {
        uint64_t n = s_aOccupied[iWord];
        if (iWord == iFirst >> 6)
            n &= ~uint64_t(0) << (iFirst & 63);
        if (iWord == iLast >> 6)
            n &= ~uint64_t(0) >> (63 - (iLast & 63));
        if (n != 0)
            return true;
    }
    return false;
}

#ifndef NDEBUG
// Every tile of the rectangle whose bit is clear is empty (debug builds check each walk).
void AssertClearBitsEmpty(const CGameTile* aTiles, int nWidth, int xFirst, int xLast, int yFirst, int yLast)
{
    for (int x = xFirst; x <= xLast; ++x)
        for (int y = yFirst; y <= yLast; ++y)
        {
            const size_t iBit = size_t(x) * size_t(s_cColumnBits) + size_t(y);
            if (!(s_aOccupied[iBit >> 6] >> (iBit & 63) & 1))
                BASE_ASSERT_TEXT(aTiles[y * nWidth + x].IsEmpty(), "a tile with objects is marked empty");
        }
}
#endif

constexpr int c_nChannel = 4;
constexpr float c_fRoadReach = 5.0f;
constexpr int c_cRandomTileFailures = 1000;
constexpr float c_fRandomTileSpread = 12.0f;

// Walks the rings around (cx, cy) in the fixed order and keeps the nearest tile on which fnMatch
// answers non-null, with that answer; fnMatch is asked of each candidate at most once.
struct SRingResult
{
    CGameTile* pTile = nullptr;
    void* pValue = nullptr;
};

template <class TMatch> SRingResult RingSearch(int cx, int cy, int nMaxRing, TMatch fnMatch)
{
    float fBest = FLT_MAX;
    SRingResult result;
    // No ring beyond this one holds a tile of the map.
    const int nLastRing = std::max(std::max(cx, g_nMapMaxTileX - cx), std::max(cy, g_nMapMaxTileY - cy));
    for (int r = 1; r <= nLastRing; ++r)
    {
        for (int f = 0; f < 2 * r; ++f)
        {
            if (r > nMaxRing)
                return result;
            const STilePos atpos[4] = {
                STilePos(cx - r + f, cy - r),
                STilePos(cx + r, cy - r + f),
                STilePos(cx - r, cy + r - f),
                STilePos(cx + r - f, cy + r),
            };
            bool bImproved = false;
            for (const STilePos& tpos : atpos)
            {
                if (!tpos.IsOnMap())
                    continue;
                CGameTile* pTile = g_pFirstTile + tpos.TileIndex();
                void* pValue = fnMatch(pTile, tpos);
                if (!pValue)
                    continue;
                const float d = STilePos::DistSquared(tpos, STilePos(cx, cy));
                if (d < fBest)
                {
                    fBest = d;
                    result.pTile = pTile;
                    result.pValue = pValue;
                    bImproved = true;
                    break;
                }
            }
            // Past the middle of a side the distances only grow again.
            if (bImproved && f >= r)
                break;
        }
        if (fBest <= float(r + 1) * float(r + 1))
            return result;
    }
    return result;
}

// The tile's objects in list order with the list held; the first non-null answer wins.
template <class TFn>
void* ScanTileObjects(CGameTile* pTile, bool bResolveExtensions, CMapObj** ppMatched, TFn fn)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        CMapObj* pCandidate = bResolveExtensions ? ResolveStructureExtension(pObj) : pObj;
        if (!pCandidate)
            continue;
        if (void* pValue = fn(pCandidate))
        {
            if (ppMatched)
                *ppMatched = pCandidate;
            return pValue;
        }
    }
    return nullptr;
}

} // namespace

class CMapImpl final : public CMap
{
public:
    explicit CMapImpl(const Base::TVector2D<int>& size);
    ~CMapImpl() override;

    CGameTile* GetGameTile(STileIndex ti) const override;
    CGameTile* GetGameTile(const SPos& pos) const override;
    CGameTile* GetGameTile(float x, float y) const override;
    CGameTile* GetGameTile(const STilePos& tpos) const override;
    CGameTile* GetGameTile(int x, int y) const override;
    CGameTile* GetGameTileByOffset(int nOffset) const override;
    void GetTileRectOfQuad(const SPos aCorners[4], STileRect& rc) const override;
    int GetTileWidth() const override { return m_tposSize.x; }
    int GetTileHeight() const override { return m_tposSize.y; }
    Base::TVector2D<int> GetTileSize() const override { return m_tposSize; }
    int GetTileCount() const override { return g_cMapTileCount; }
    float GetWidth() const override { return m_posSize.x; }
    float GetHeight() const override { return m_posSize.y; }
    Base::TVector2D<float> GetSize() const override { return m_posSize; }
    int ForEachMapObjInRect(PFN_OBJ_FILTER pfn, void* pData, const STileRect& rc, int cLimit) const override;
    int ForEachMapObjInCircle(PFN_OBJ_FILTER pfn, void* pData, const SPos& posCentre, float fRadius,
                              int cLimit) const override;
    void* FindNearestMapObj(PFN_OBJ_MATCH pfn, void* pData, STileIndex tiStart, int nMaxRing,
                            bool bResolveExtensions) const override;
    CGameTile* FindNearestTile(PFN_TILE_FILTER pfn, void* pData, STileIndex tiStart,
                               int nMaxRing) const override;
    void* FindClosestMapObjByPath(PFN_OBJ_MATCH pfn, void* pData, SGamePathingParams& params) const override;
    int CollectMapObjsByPath(PFN_OBJ_FILTER pfn, void* pData, SGamePathingParams& params, int cLimit,
                             Base::TStack<float>* pCosts) const override;
    CGameTile* FindClosestTileByPath(PFN_TILE_FILTER pfn, void* pData,
                                     SGamePathingParams& params) const override;

    void AssertTilesEmpty() const override;
    CGameTile* FindRandomOpenTile(float x, float y) const override;
    CGameTile* FindNearestTileInSquare(void* pData, PFN_TILE_FILTER_FIRST_DATA pfn, STileIndex tiCentre,
                                       int nHalfSide) const override;
    CGameTile* FindNearestTileInSquare(PFN_TILE_TEST pfn, STileIndex tiCentre, int nHalfSide) const override;
    void AdjustRoadInfluence(const CMapObj* pRoad, bool bAdd) override;
    void NotifyWallsChanged(bool) override
    {
        if (g_pfnOnWallsChanged)
            g_pfnOnWallsChanged();
    }
    int ForEachMapObjInQuad(PFN_OBJ_FILTER pfn, void* pData, const SPos aCorners[4],
                            int cLimit) const override;
    float GetRoadInfluence(STileIndex ti) const override;
    const float* GetRoadInfluences() const override { return m_afRoadInfluence; }

private:
    template <class TTest> CGameTile* SquareSearch(STileIndex tiCentre, int nHalfSide, TTest fnTest) const;
    void EndTileRecords();

    CGameTile* m_aTiles;
    // The marker lists of the kinds outside the records (g_apMarkerLists), kind after kind.
    Base::TZeroedRoom<SMarkerListBits> m_markerLists;
    Base::TVector2D<int> m_tposSize;
    Base::TVector2D<float> m_posSize;
    float* m_afRoadInfluence;
};

CMapImpl::CMapImpl(const Base::TVector2D<int>& size)
    : m_tposSize(size), m_posSize(float(size.x), float(size.y))
{
    const int cTiles = size.x * size.y;
    g_nMapTileWidth = size.x;
    g_nMapTileHeight = size.y;
    g_nMapMaxTileX = size.x - 1;
    g_nMapMaxTileY = size.y - 1;
    g_cMapTileCount = cTiles;
    g_fMapWidth = float(size.x);
    g_fMapHeight = float(size.y);
    g_fMapMaxX = float(size.x - 1);
    g_fMapMaxY = float(size.y - 1);
    // Each tile is given its index as it is made: one pass over the megabytes of records, not a
    // second one for the indices. A count below zero (a size the map was never given) makes no
    // tiles rather than a huge request.
    const size_t cRecords = size_t(std::max(cTiles, 0));
    m_aTiles = static_cast<CGameTile*>(AllocTileRecords(cRecords * sizeof(CGameTile)));
    for (size_t i = 0; i < cRecords; ++i)
    {
        CGameTile* pTile = new (m_aTiles + i) CGameTile();
        pTile->m_ti = STileIndex::Unchecked(int(i));
    }
    g_pFirstTile = m_aTiles;
    // The new map's lists are empty: no kind's bit is set.
    g_amaskMarkerKinds.assign(cRecords, 0);
    const size_t cListsOfKind = MarkerListsOfKind(cRecords);
    m_markerLists.Allocate(size_t(c_cMarkerKinds - 1) * cListsOfKind);
    SMarkerListBits* pNextLists = m_markerLists.data();
    for (int nKind = 0; nKind < c_cMarkerKinds; ++nKind)
    {
        if (nKind == c_nMarkerKindInRecord)
            continue;
        g_apMarkerLists[nKind] = reinterpret_cast<Base::TLinkedList<CMarker>*>(pNextLists);
        pNextLists += cListsOfKind;
    }
    m_afRoadInfluence = new float[size_t(cTiles)]();
    s_cColumnBits = size.y;
    s_nWidthReciprocal = Base::ExactReciprocalOf(size.x, size_t(cTiles));
    s_nReciprocalWidth = uint32_t(size.x);
    s_aOccupied.assign((size_t(cTiles) + 63) / 64, 0);
    s_aOccupiedByIndex.assign((size_t(cTiles) + 63) / 64, 0);
    s_bWarpGatePlaced = false;
    s_afSightAltitude.assign(size_t(cTiles), 0.0f);
    g_anTilePathSummary.assign(size_t(cTiles), 0);
    g_acTilePlannedPaths.assign(size_t(cTiles), 0);
    s_cSightCellsPerRow = (size.x + (1 << c_nSightCellShift) - 1) >> c_nSightCellShift;
    const int cCellRows = (size.y + (1 << c_nSightCellShift) - 1) >> c_nSightCellShift;
    s_anSightCellChange.assign(size_t(s_cSightCellsPerRow) * size_t(cCellRows), ++s_nSightChanges);
    s_cSightBlocksPerRow = (size.x + (1 << c_nSightBlockShift) - 1) >> c_nSightBlockShift;
    const int cBlockRows = (size.y + (1 << c_nSightBlockShift) - 1) >> c_nSightBlockShift;
    s_anSightBlockChange.assign(size_t(s_cSightBlocksPerRow) * size_t(cBlockRows), s_nSightChanges);
    s_nSightLogFrom = s_nSightChanges;
    BASE_ASSERT(cTiles == 0 || m_aTiles[0].GetSightAltitude() == 0.0f);
}

const float* SightAltitudes()
{
    return s_afSightAltitude.empty() ? nullptr : s_afSightAltitude.data();
}

void NoteSightAltitude(STileIndex ti, float fSight)
{
    if (unsigned(ti.i) >= s_afSightAltitude.size() || s_afSightAltitude[size_t(ti.i)] == fSight)
        return;
    s_afSightAltitude[size_t(ti.i)] = fSight;
    const int x = ti.i % g_nMapTileWidth;
    const int y = ti.i / g_nMapTileWidth;
    s_anSightCellChange[size_t((y >> c_nSightCellShift) * s_cSightCellsPerRow + (x >> c_nSightCellShift))] =
        ++s_nSightChanges;
    s_anSightBlockChange[size_t((y >> c_nSightBlockShift) * s_cSightBlocksPerRow + (x >> c_nSightBlockShift))] =
        s_nSightChanges;
    s_atiSightLog[s_nSightChanges % c_cSightLog] = ti;
    s_anSightLogPos[s_nSightChanges % c_cSightLog] = uint32_t(x) | (uint32_t(y) << 16);
}

int SightAltitudeChangesSince(uint64_t nSince, STileIndex* ati, int cMax)
{
    if (nSince < s_nSightLogFrom || nSince > s_nSightChanges || s_anSightCellChange.empty())
        return -1;
    const uint64_t cChanges = s_nSightChanges - nSince;
    if (cChanges > uint64_t(std::min(cMax, c_cSightLog)))
        return -1;
    for (uint64_t i = 0; i < cChanges; ++i)
        ati[i] = s_atiSightLog[(nSince + 1 + i) % c_cSightLog];
    return int(cChanges);
}

int SightAltitudeChangesNear(uint64_t nSince, int x, int y, int nReach, STileIndex* ati, int cMax)
{
    if (nSince < s_nSightLogFrom || nSince > s_nSightChanges || s_anSightCellChange.empty() ||
        s_nSightChanges - nSince > uint64_t(c_cSightLog))
        return -1;
    // A column or row lies within the reach where its distance from x or y, offset by the reach,
    // is no more than twice the reach as an unsigned number.
    const uint32_t nSide = uint32_t(2 * nReach);
    const uint32_t xFrom = uint32_t(x - nReach);
    const uint32_t yFrom = uint32_t(y - nReach);
    int cNear = 0;
    for (uint64_t n = nSince + 1; n <= s_nSightChanges; ++n)
    {
        const uint32_t nPos = s_anSightLogPos[n % c_cSightLog];
        if ((nPos & 0xffffu) - xFrom > nSide || (nPos >> 16) - yFrom > nSide)
            continue;
        if (cNear == cMax)
            return -2;
        ati[cNear++] = s_atiSightLog[n % c_cSightLog];
    }
    return cNear;
}

uint64_t SightAltitudeChanges()
{
    return s_nSightChanges;
}

uint64_t LastSightAltitudeChangeIn(int xMin, int yMin, int xMax, int yMax)
{
    if (s_anSightCellChange.empty())
        return s_nSightChanges;
    xMin = std::max(xMin, 0) >> c_nSightCellShift;
    yMin = std::max(yMin, 0) >> c_nSightCellShift;
    xMax = std::min(xMax, g_nMapTileWidth - 1) >> c_nSightCellShift;
    yMax = std::min(yMax, g_nMapTileHeight - 1) >> c_nSightCellShift;
    uint64_t nLast = 0;
    for (int y = yMin; y <= yMax; ++y)
    {
        const uint64_t* anRow = s_anSightCellChange.data() + size_t(y * s_cSightCellsPerRow);
        for (int x = xMin; x <= xMax; ++x)
            nLast = std::max(nLast, anRow[x]);
    }
    return nLast;
}

namespace
{

// Whether a count of the grid, over the square of its entries from (xMin, yMin) to (xMax, yMax),
// comes after nSince.
bool AnyCountAfter(const uint64_t* anGrid, int cPerRow, int xMin, int yMin, int xMax, int yMax, uint64_t nSince)
{
    for (int y = yMin; y <= yMax; ++y)
    {
        const uint64_t* anRow = anGrid + size_t(y * cPerRow);
        bool bAfter = false;
        for (int x = xMin; x <= xMax; ++x)
            bAfter |= anRow[x] > nSince;
        if (bAfter)
            return true;
    }
    return false;
}

} // namespace

bool SightAltitudeChangedIn(int xMin, int yMin, int xMax, int yMax, uint64_t nSince)
{
    if (s_anSightCellChange.empty())
        return s_nSightChanges > nSince;
    if (s_nSightChanges <= nSince)
        return false;
    xMin = std::max(xMin, 0);
    yMin = std::max(yMin, 0);
    xMax = std::min(xMax, g_nMapTileWidth - 1);
    yMax = std::min(yMax, g_nMapTileHeight - 1);
    const bool bChanged =
        AnyCountAfter(s_anSightBlockChange.data(), s_cSightBlocksPerRow, xMin >> c_nSightBlockShift,
                      yMin >> c_nSightBlockShift, xMax >> c_nSightBlockShift, yMax >> c_nSightBlockShift, nSince) &&
        AnyCountAfter(s_anSightCellChange.data(), s_cSightCellsPerRow, xMin >> c_nSightCellShift,
                      yMin >> c_nSightCellShift, xMax >> c_nSightCellShift, yMax >> c_nSightCellShift, nSince);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bChanged == (LastSightAltitudeChangeIn(xMin, yMin, xMax, yMax) > nSince),
                     "the blocks answer as the cells");
#endif
    return bChanged;
}

void MarkTileOccupied(const STilePos& tpos)
{
    const size_t iBit = size_t(tpos.x) * size_t(s_cColumnBits) + size_t(tpos.y);
    if ((iBit >> 6) < s_aOccupied.size())
        s_aOccupied[iBit >> 6] |= uint64_t(1) << (iBit & 63);
    const size_t ti = size_t(tpos.y) * size_t(g_nMapTileWidth) + size_t(tpos.x);
    if (unsigned(tpos.x) < unsigned(g_nMapTileWidth) && (ti >> 6) < s_aOccupiedByIndex.size())
        s_aOccupiedByIndex[ti >> 6] |= uint64_t(1) << (ti & 63);
}

namespace
{

// The bit of the tile of the map's array, from the tile's index: the tile's record is not read.
[[gnu::always_inline]] inline size_t OccupancyBitOf(const CGameTile* pTile)
{
    const uint32_t ti = uint32_t(pTile - g_pFirstTile);
    if (s_nWidthReciprocal != 0) [[likely]]
    {
        const uint32_t y = Base::DivideByReciprocal(ti, s_nWidthReciprocal);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(s_nReciprocalWidth == uint32_t(g_nMapTileWidth) && y == ti / s_nReciprocalWidth,
                         "the reciprocal divides by the map's width");
#endif
        return size_t(ti - y * s_nReciprocalWidth) * size_t(s_cColumnBits) + y;
    }
    const uint32_t nWidth = uint32_t(g_nMapTileWidth);
    return size_t(ti % nWidth) * size_t(s_cColumnBits) + ti / nWidth;
}

} // namespace

const uint64_t* OccupancyBits(int& cColumnBits, size_t& cWords)
{
    cColumnBits = s_cColumnBits;
    cWords = s_aOccupied.size();
    return s_aOccupied.empty() ? nullptr : s_aOccupied.data();
}

const uint64_t* OccupancyBitsByIndex(size_t& cWords)
{
    cWords = s_aOccupiedByIndex.size();
    return s_aOccupiedByIndex.empty() ? nullptr : s_aOccupiedByIndex.data();
}

bool MayHoldObjects(const CGameTile* pTile)
{
    const size_t ti = size_t(pTile - g_pFirstTile);
    return (ti >> 6) >= s_aOccupiedByIndex.size() || (s_aOccupiedByIndex[ti >> 6] >> (ti & 63) & 1) != 0;
}

void MayHoldObjects(CGameTile* const* apTiles, int cTiles, bool* abMay)
{
    const CGameTile* const pFirst = g_pFirstTile;
    const uint64_t* const anWords = s_aOccupiedByIndex.data();
    const size_t cWords = s_aOccupiedByIndex.size();
    for (int i = 0; i < cTiles; ++i)
    {
        const size_t ti = size_t(apTiles[i] - pFirst);
        abMay[i] = (ti >> 6) >= cWords || (anWords[ti >> 6] >> (ti & 63) & 1) != 0;
#ifndef NDEBUG
        BASE_ASSERT_TEXT(abMay[i] || apTiles[i]->IsEmpty(), "a tile marked empty holds no object");
#endif
    }
}

bool TileHoldsObjects(CGameTile* pTile)
{
    const size_t iBit = OccupancyBitOf(pTile);
    if ((iBit >> 6) >= s_aOccupied.size())
        return !pTile->IsEmpty();
    uint64_t& nWord = s_aOccupied[iBit >> 6];
    const uint64_t nBit = uint64_t(1) << (iBit & 63);
    if ((nWord & nBit) == 0)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(pTile->IsEmpty(), "a tile with objects is marked empty");
#endif
        return false;
    }
    if (!pTile->IsEmpty())
        return true;
    ClearOccupied(iBit >> 6, int(iBit & 63), size_t(pTile - g_pFirstTile));
    return false;
}

void MarkWarpGatePlaced()
{
    s_bWarpGatePlaced = true;
}

bool MayHoldWarpGates()
{
    return s_bWarpGatePlaced;
}

// Ends the tile records and the marker lists outside them before their memory goes. Most tiles hold
// nothing by then: one whose occupancy bit and marker kinds say so has only empty lists, whose ends
// unlink nothing, so its record and lists are not read again (the bits and masks are kilobytes; the
// records are megabytes). A kind's list outside the record is read only where the kind's bit is set.
void CMapImpl::EndTileRecords()
{
    const size_t cTiles = size_t(std::max(m_tposSize.x * m_tposSize.y, 0));
    const size_t cMarkerMasks = std::min(g_amaskMarkerKinds.size(), cTiles);
    const uint16_t* amaskMarkers = g_amaskMarkerKinds.data();
    for (size_t iFirst = 0; iFirst < cTiles; iFirst += 64)
    {
        const size_t iWord = iFirst >> 6;
        uint64_t bitsHolding = iWord < s_aOccupiedByIndex.size() ? s_aOccupiedByIndex[iWord] : ~uint64_t(0);
        const size_t cInWord = std::min<size_t>(64, cTiles - iFirst);
        for (size_t j = 0; j < cInWord && iFirst + j < cMarkerMasks; ++j)
            bitsHolding |= uint64_t(amaskMarkers[iFirst + j] != 0) << j;
        if (cInWord < 64)
            bitsHolding &= (uint64_t(1) << cInWord) - 1;
#ifndef NDEBUG
        for (size_t j = 0; j < cInWord; ++j)
        {
            if (bitsHolding >> j & 1)
                continue;
            CGameTile& tile = m_aTiles[iFirst + j];
            BASE_ASSERT_TEXT(tile.GetObjs().IsEmpty(), "a tile without its occupancy bit holds no object");
            for (int nKind = 0; nKind < c_cMarkerKinds; ++nKind)
                BASE_ASSERT_TEXT(tile.GetOwnMarkers(nKind).IsEmpty(),
                                 "a tile without a marker kind's bit holds no marker");
        }
#endif
        for (; bitsHolding != 0; bitsHolding &= bitsHolding - 1)
        {
            const size_t iTile = iFirst + size_t(std::countr_zero(bitsHolding));
            if (iTile < cMarkerMasks)
                UnlinkMarkersOutsideRecord(iTile, amaskMarkers[iTile]);
            m_aTiles[iTile].~CGameTile();
        }
    }
}

CMapImpl::~CMapImpl()
{
    ForgetKeptFloods();
    DestroyAllLastSeenLists();
    delete[] m_afRoadInfluence;
    EndTileRecords();
    FreeTileRecords(m_aTiles, size_t(std::max(m_tposSize.x * m_tposSize.y, 0)) * sizeof(CGameTile));
    s_aOccupied.clear();
    s_aOccupiedByIndex.clear();
    s_cColumnBits = 0;
    s_nWidthReciprocal = 0;
    s_nReciprocalWidth = 0;
    s_afSightAltitude.clear();
    g_anTilePathSummary.clear();
    g_acTilePlannedPaths.clear();
    s_anSightCellChange.clear();
    s_anSightBlockChange.clear();
    ++s_nSightChanges;
    g_pFirstTile = nullptr;
    std::fill(std::begin(g_apMarkerLists), std::end(g_apMarkerLists), nullptr);
    g_nMapTileWidth = g_nMapTileHeight = g_cMapTileCount = 0;
    g_nMapMaxTileX = g_nMapMaxTileY = -1;
    g_fMapWidth = g_fMapHeight = 0.0f;
    g_fMapMaxX = g_fMapMaxY = -1.0f;
}

CGameTile* CMapImpl::GetGameTile(STileIndex ti) const
{
    if (!(ti.IsValid() && ti >= 0))
    {
        BASE_ASSERT_TEXT(false, "ti.IsValid() && ti >= 0");
        return nullptr;
    }
    return m_aTiles + ti.i;
}

CGameTile* CMapImpl::GetGameTile(const SPos& pos) const
{
    if (!pos.IsOnMap())
    {
        BASE_ASSERT_TEXT(false, "pos >= 0 && pos < m_posSize");
        return nullptr;
    }
    return m_aTiles + int(pos.y) * m_tposSize.x + int(pos.x);
}

CGameTile* CMapImpl::GetGameTile(float x, float y) const
{
    if (!(x >= 0 && x < m_posSize.x && y >= 0 && y < m_posSize.y))
    {
        BASE_ASSERT_TEXT(false, "x >= 0 && x < m_posSize.x && y >= 0 && y < m_posSize.y");
        return nullptr;
    }
    return m_aTiles + int(y) * m_tposSize.x + int(x);
}

CGameTile* CMapImpl::GetGameTile(const STilePos& tpos) const
{
    if (!tpos.IsOnMap())
    {
        BASE_ASSERT_TEXT(false, "tpos.IsOnMap()");
        return nullptr;
    }
    return m_aTiles + tpos.TileIndex();
}

CGameTile* CMapImpl::GetGameTile(int x, int y) const
{
    if (!(x >= 0 && x < m_tposSize.x && y >= 0 && y < m_tposSize.y))
    {
        BASE_ASSERT_TEXT(false, "x >= 0 && x < m_tposSize.x && y >= 0 && y < m_tposSize.y");
        return nullptr;
    }
    return m_aTiles + y * m_tposSize.x + x;
}

CGameTile* CMapImpl::GetGameTileByOffset(int nOffset) const
{
    if (!(nOffset >= 0 && nOffset < m_tposSize.x * m_tposSize.y))
    {
        BASE_ASSERT_TEXT(false, "nOffset >= 0 && nOffset < m_tposSize.x * m_tposSize.y");
        return nullptr;
    }
    return m_aTiles + nOffset;
}

void CMapImpl::GetTileRectOfQuad(const SPos aCorners[4], STileRect& rc) const
{
    float fLeft = aCorners[0].x, fRight = aCorners[0].x, fTop = aCorners[0].y, fBottom = aCorners[0].y;
    for (int i = 1; i < 4; ++i)
    {
        fLeft = std::min(fLeft, aCorners[i].x);
        fRight = std::max(fRight, aCorners[i].x);
        fTop = std::min(fTop, aCorners[i].y);
        fBottom = std::max(fBottom, aCorners[i].y);
    }
    rc = STileRect(int(fLeft), int(fTop), int(fRight), int(fBottom));
    rc.ClipFromBorder();
}

int CMapImpl::ForEachMapObjInRect(PFN_OBJ_FILTER pfn, void* pData, const STileRect& rc, int cLimit) const
{
    if (cLimit == 0)
        return 0;
    int c = 0;
    const int xFirst = std::max(rc.left, 0);
    const int yFirst = std::max(rc.top, 0);
    const int xLast = std::min(rc.right, m_tposSize.x - 1);
    const int yLast = std::min(rc.bottom, m_tposSize.y - 1);
#ifndef NDEBUG
    AssertClearBitsEmpty(m_aTiles, m_tposSize.x, xFirst, xLast, yFirst, yLast);
#endif
    auto fnVisit = [&](CGameTile* pTile)
    {
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (pfn(pObj, pData) && ++c >= cLimit)
                return true;
        return false;
    };
    WalkOccupiedRect(m_aTiles, m_tposSize.x, xFirst, xLast, yFirst, yLast, fnVisit);
    return c;
}

int CMapImpl::ForEachMapObjInCircle(PFN_OBJ_FILTER pfn, void* pData, const SPos& posCentre, float fRadius,
                                    int cLimit) const
{
    if (cLimit == 0)
        return 0;
    const int nReach = int(std::ceil(fRadius));
    const int xCentre = int(posCentre.x);
    const int yCentre = int(posCentre.y);
    const float fRadiusSquared = fRadius * fRadius;
    // A copy of the centre, read from the walk's own frame after each object's calls.
    const SPos posFrom = posCentre;
    int c = 0;
    // The whole square is walked and every object on it asked its position, even on tiles the
    // circle misses: a position need not lie on the object's tile (a shot answers its launch
    // point, in a four-player game up to four and a half tiles away), and a moving unit keeps the
    // position it answers for the rest of the tick, so asking fewer objects could change what
    // later callers in the tick read.
    const int xFirst = std::max(xCentre - nReach, 0);
    const int yFirst = std::max(yCentre - nReach, 0);
    const int xLast = std::min(xCentre + nReach, m_tposSize.x - 1);
    const int yLast = std::min(yCentre + nReach, m_tposSize.y - 1);
#ifndef NDEBUG
    AssertClearBitsEmpty(m_aTiles, m_tposSize.x, xFirst, xLast, yFirst, yLast);
#endif
    auto fnVisit = [&](CGameTile* pTile)
    {
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        {
#ifndef NDEBUG
            // An object is listed only on its own tile; release builds skip the check in this hot walk.
            BASE_ASSERT_TEXT(pObj->GetTile(), "m_pTile");
#endif
            if (IsInCircle(pObj->CalcPos(), posFrom, fRadiusSquared) && pfn(pObj, pData) && ++c >= cLimit)
                return true;
        }
        return false;
    };
    WalkOccupiedRect(m_aTiles, m_tposSize.x, xFirst, xLast, yFirst, yLast, fnVisit);
    return c;
}

void* CMapImpl::FindNearestMapObj(PFN_OBJ_MATCH pfn, void* pData, STileIndex tiStart, int nMaxRing,
                                  bool bResolveExtensions) const
{
    if (!tiStart.IsOnMap())
    {
        BASE_ASSERT_TEXT(false, "ti.IsValid() && ti >= 0");
        return nullptr;
    }
    const STilePos tposStart(tiStart);
    // An empty tile answers nothing, so the search ends at once when every tile it could ask is
    // empty, and it passes the empty ones without reading them.
    const int nReach = std::max(nMaxRing, 0);
    const int xFirst = std::max(tposStart.x - nReach, 0);
    const int yFirst = std::max(tposStart.y - nReach, 0);
    const int xLast = std::min(tposStart.x + nReach, m_tposSize.x - 1);
    const int yLast = std::min(tposStart.y + nReach, m_tposSize.y - 1);
#ifndef NDEBUG
    AssertClearBitsEmpty(m_aTiles, m_tposSize.x, xFirst, xLast, yFirst, yLast);
#endif
    bool bAnyMarked = false;
    for (int x = xFirst; x <= xLast && !bAnyMarked; ++x)
        bAnyMarked = AnyMarkedInColumn(x, yFirst, yLast);
    if (!bAnyMarked)
        return nullptr;
    auto fnScan = [&](CGameTile* pTile, const STilePos& tpos) -> void*
    {
        if (!IsMarkedOccupied(tpos.x, tpos.y))
            return nullptr;
        return ScanTileObjects(pTile, bResolveExtensions, nullptr,
                               [&](CMapObj* pObj) { return pfn(pObj, pData); });
    };
    if (void* pValue = fnScan(GetGameTile(tposStart.x, tposStart.y), tposStart))
        return pValue;
    return RingSearch(tposStart.x, tposStart.y, nMaxRing, fnScan).pValue;
}

CGameTile* CMapImpl::FindNearestTile(PFN_TILE_FILTER pfn, void* pData, STileIndex tiStart, int nMaxRing) const
{
    if (!tiStart.IsOnMap())
    {
        BASE_ASSERT_TEXT(false, "ti.IsValid() && ti >= 0");
        return nullptr;
    }
    CGameTile* pStart = m_aTiles + tiStart.i;
    if (pfn(pStart, pData))
        return pStart;
    const STilePos tposStart(tiStart);
    return RingSearch(tposStart.x, tposStart.y, nMaxRing,
                      [&](CGameTile* pTile, const STilePos&)
                      { return pfn(pTile, pData) ? static_cast<void*>(pTile) : nullptr; })
        .pTile;
}

void CMapImpl::AssertTilesEmpty() const
{
    for (int i = 0; i < g_cMapTileCount; ++i)
    {
        const CMapObj* pObj = m_aTiles[i].GetObjs().GetFirst();
        if (!pObj)
            continue;
        BASE_TRACE(c_nChannel, 1, u"%s was found on tile\n", pObj->GetDescription().c_str());
        BASE_ASSERT_TEXT(false, "!\"tile not empty\"");
    }
}

CGameTile* CMapImpl::FindRandomOpenTile(float x, float y) const
{
    int cFailures = 0;
    while (cFailures < c_cRandomTileFailures)
    {
        const float xDrawn = x + c_fRandomTileSpread * g_rng.RandomNormal();
        const float yDrawn = y + c_fRandomTileSpread * g_rng.RandomNormal();
        const SPos pos(xDrawn, yDrawn);
        if (!pos.IsOnMap())
            continue;
        CGameTile* pTile = m_aTiles + int(yDrawn) * m_tposSize.x + int(xDrawn);
        if (pTile->IsEmpty())
            return pTile;
        ++cFailures;
    }
    return nullptr;
}

template <class TTest>
CGameTile* CMapImpl::SquareSearch(STileIndex tiCentre, int nHalfSide, TTest fnTest) const
{
    const STilePos tposCentre(tiCentre);
    float fBest = 1.0e11f;
    CGameTile* pResult = nullptr;
    const int xLast = std::min(m_tposSize.x - 1, tposCentre.x + nHalfSide);
    const int yLast = std::min(m_tposSize.y - 1, tposCentre.y + nHalfSide);
    for (int x = std::max(0, tposCentre.x - nHalfSide); x <= xLast; ++x)
        for (int y = std::max(0, tposCentre.y - nHalfSide); y <= yLast; ++y)
        {
            const float d = std::sqrt(STilePos::DistSquared(STilePos(x, y), tposCentre));
            if (d >= fBest)
                continue;
            CGameTile* pTile = m_aTiles + y * m_tposSize.x + x;
            if (fnTest(pTile))
            {
                fBest = d;
                pResult = pTile;
            }
        }
    return pResult;
}

CGameTile* CMapImpl::FindNearestTileInSquare(void* pData, PFN_TILE_FILTER_FIRST_DATA pfn, STileIndex tiCentre,
                                             int nHalfSide) const
{
    return SquareSearch(tiCentre, nHalfSide, [&](CGameTile* pTile) { return pfn(pData, pTile); });
}

CGameTile* CMapImpl::FindNearestTileInSquare(PFN_TILE_TEST pfn, STileIndex tiCentre, int nHalfSide) const
{
    return SquareSearch(tiCentre, nHalfSide, [&](CGameTile* pTile) { return pfn(pTile); });
}

void CMapImpl::AdjustRoadInfluence(const CMapObj* pRoad, bool bAdd)
{
    BASE_ASSERT_TEXT(pRoad->GetTile(), "pMapObj->GetTile()");
    if (!pRoad->GetTile())
        return;
    const STilePos tpos = pRoad->GetTile()->GetTilePos();
    const int nReach = int(std::ceil(c_fRoadReach));
    STilePos tposFrom(tpos.x - nReach, tpos.y - nReach);
    STilePos tposTo(tpos.x + nReach, tpos.y + nReach);
    tposFrom.ClipFromBorder();
    tposTo.ClipFromBorder();
    for (int x = tposFrom.x; x <= tposTo.x; ++x)
        for (int y = tposFrom.y; y <= tposTo.y; ++y)
        {
            const float d = std::sqrt(STilePos::DistSquared(STilePos(x, y), tpos));
            float w = (c_fRoadReach - d) * 0.5f / c_fRoadReach;
            if (w <= 0.0f)
                w = 0.0f;
            float& fInfluence = m_afRoadInfluence[y * m_tposSize.x + x];
            fInfluence = bAdd ? fInfluence + w : fInfluence - w;
        }
}

int CMapImpl::ForEachMapObjInQuad(PFN_OBJ_FILTER pfn, void* pData, const SPos aCorners[4], int cLimit) const
{
    STileRect rc;
    GetTileRectOfQuad(aCorners, rc);
    return ForEachMapObjInRect(pfn, pData, rc, cLimit);
}

float CMapImpl::GetRoadInfluence(STileIndex ti) const
{
    return ti.IsOnMap() ? m_afRoadInfluence[ti.i] : 0.0f;
}

// ---- path-cost searches ----

namespace
{

constexpr float c_fNoBestCost = -1.0f;
constexpr float c_fSearchStartCost = 1.0e30f;
constexpr int c_cUnlimitedCollect = 9999999;

// The state of one path-cost search: what it looks for and what it recorded. Outside a search
// the best cost is -1.
struct SPathCostSearch
{
    float fBest = c_fNoBestCost;
    void* pResultValue = nullptr;
    CMapObj* pResultObj = nullptr;
    IGameMap::PFN_OBJ_MATCH pfnClosestObj = nullptr;
    IGameMap::PFN_OBJ_FILTER pfnCollect = nullptr;
    IGameMap::PFN_TILE_FILTER pfnClosestTile = nullptr;
    int cCollected = 0;
    int cLimit = 0;
    Base::TStack<float>* pCosts = nullptr;
    void* pData = nullptr;
    // Tiles already counted by a collect search: a flag per tile, and the flagged tiles so that
    // the next search clears only those.
    std::vector<uint8_t> abVisited;
    std::vector<int> aiVisited;

    void ClearVisited()
    {
        abVisited.resize(size_t(g_cMapTileCount), 0);
        for (int i : aiVisited)
            abVisited[size_t(i)] = 0;
        aiVisited.clear();
    }
    bool Visit(const CGameTile* pTile)
    {
        const int i = pTile->GetTileIndex().i;
        if (abVisited[size_t(i)])
            return false;
        abVisited[size_t(i)] = 1;
        aiVisited.push_back(i);
        return true;
    }
};

SPathCostSearch s_search;

// The tile that stands for a position: a structure's extension tile counts as the structure's
// own tile.
CGameTile* ResolveGoalTile(CGameTile* pTile)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        if (pObj->GetType() != MO_STRUCTURE_EXT)
            continue;
        CMapObj* pStructure = ResolveStructureExtension(pObj);
        if (pStructure && pStructure->GetTile())
            return pStructure->GetTile();
    }
    return pTile;
}

// A closest-object flood's goal tests, in the order asked, with the path cost of each tile.
struct SGoalAsked
{
    int iTile;
    float fCost;
};
// Set while a closest-object flood is recorded.
std::vector<SGoalAsked>* s_paGoalsAsked = nullptr;

// The goal test of the running search; the caller has checked that one runs.
bool IsPathCostGoal(CGameTile* pTileAtPos, float fCost)
{
    SPathCostSearch& s = s_search;
    CGameTile* pTile = ResolveGoalTile(pTileAtPos);
    if (s.pfnCollect)
    {
        if (s.cCollected >= s.cLimit)
            return true;
        if (pTile->IsEmpty() || !s.Visit(pTile))
            return false;
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        {
            if (!s.pfnCollect(pObj, s.pData))
                continue;
            if (s.pCosts)
                s.pCosts->Add(fCost);
            if (++s.cCollected >= s.cLimit)
                return true;
        }
        return false;
    }
    if (s.pfnClosestTile)
    {
        if (!s.pfnClosestTile(pTile, s.pData))
            return false;
        s.pResultValue = pTile;
        s.fBest = fCost;
        return true;
    }
    if (s.pfnClosestObj)
    {
        if (s_paGoalsAsked)
            s_paGoalsAsked->push_back(SGoalAsked{pTileAtPos->GetTileIndex().i, fCost});
        CMapObj* pMatched = nullptr;
        void* pValue = ScanTileObjects(pTileAtPos, true, &pMatched,
                                       [&](CMapObj* pObj) { return s.pfnClosestObj(pObj, s.pData); });
        if (!pValue)
            return false;
        s.pResultValue = pValue;
        s.pResultObj = pMatched;
        s.fBest = fCost;
        return true;
    }
    return false;
}

void StartPathCostResult()
{
    s_search.fBest = c_fSearchStartCost;
    s_search.pResultValue = nullptr;
    s_search.pResultObj = nullptr;
}

// What a closest-object flood takes from its request and mover besides the answers of the map's
// sink for its tiles and its goal tests: with an equal key and equal answers the flood asks the
// same questions in the same order and ends the same. (Whatever else of the mover the answers
// depend on, such as its team or its own movement reservations, is asked again with them.)
struct SFloodKey
{
    int cxMap = 0;
    int cyMap = 0;
    int iStart = -1;
    uint32_t nFlags = 0;
    int cSearchLimit = 0;
    int nMovementClass = 0;
    int iRoadFactor = -1;
    bool bAirborne = false;
    bool bFacing = false;
    uint32_t nFacingBits = 0;
    uint32_t nAccelerationBits = 0;
    uint32_t nTopSpeedBits = 0;
    IGameMap::PFN_OBJ_MATCH pfnMatch = nullptr;

    bool operator==(const SFloodKey&) const = default;
};

SFloodKey FloodKeyOf(const Util::SPathingParams& params, const SGamePathingParams& gp)
{
    SFloodKey key;
    const CUnit* pMover = gp.pMoverUnit;
    key.cxMap = g_nMapTileWidth;
    key.cyMap = g_nMapTileHeight;
    key.iStart = gp.tiStart.i;
    key.nFlags = gp.nFlags;
    key.cSearchLimit = gp.cSearchLimit;
    key.nMovementClass = pMover->GetMovementClass();
    key.iRoadFactor = pMover->GetRoadFactorIndex();
    key.bAirborne = pMover->IsAirborne();
    // The search turns from the facing of the mover's engine.
    if (const CMoveEngine* pEngine = pMover->GetPropeller()->AsMoveEngineConst())
    {
        key.bFacing = true;
        key.nFacingBits = std::bit_cast<uint32_t>(pEngine->GetFacingValue());
    }
    key.nAccelerationBits = std::bit_cast<uint32_t>(params.kinematics.fAcceleration);
    key.nTopSpeedBits = std::bit_cast<uint32_t>(params.kinematics.fTopSpeed);
    key.pfnMatch = s_search.pfnClosestObj;
    return key;
}

// What the map's sink answers of a tile: whether it blocks, and its cost parts; and the tile's
// path summary after the asking, with its road influence where the search reads it.
struct STileAnswer
{
    int iTile;
    uint8_t nSummary;
    // False where the summary settles the answers (see c_nSettledSummary), which were not asked.
    bool bAsked;
    bool bBlocked;
    uint32_t nInfluenceBits;
    uint32_t anCostBits[4];
};

// A summary that is known and says the tile holds no blocking object, movement reservation or
// field: for a search with a mover its answers then follow from its steepness and road alone,
// besides its planned paths (read only with path costs), the road influence (read only for
// vehicles) and the flatness (read only for air movers). As the bits that say something is absent
// hold while set, an equal such summary later, with an equal road influence, means equal answers.
constexpr uint8_t c_nSettledSummary = TPS_KNOWN | TPS_NO_BLOCKERS | TPS_NO_FIELDS;

// How a flood's tiles are settled without asking the sink: not at all, by their summaries, or by
// their summaries and road influences.
enum class ESettledBy : uint8_t
{
    NOTHING,
    SUMMARY,
    SUMMARY_AND_INFLUENCE,
};

ESettledBy SettledByOf(const SGamePathingParams& gp)
{
    if (!gp.pMoverUnit || (gp.nFlags & GPF_PATH_COSTS))
        return ESettledBy::NOTHING;
    switch (gp.pMoverUnit->GetMovementClass())
    {
    case 1:
        return ESettledBy::SUMMARY_AND_INFLUENCE;
    case 2:
        return ESettledBy::NOTHING;
    default:
        return ESettledBy::SUMMARY;
    }
}

// The road influences a flood's tiles are settled by (null where their summaries alone settle them).
const float* SettlingInfluences(ESettledBy settledBy)
{
    return settledBy == ESettledBy::SUMMARY_AND_INFLUENCE ? g_pMap->GetRoadInfluences() : nullptr;
}

uint32_t InfluenceBitsOf(const float* afInfluence, int iTile)
{
    return afInfluence ? std::bit_cast<uint32_t>(afInfluence[iTile]) : 0;
}

// Whether the tile's answers are settled as the recorded ones: by an equal settled summary (and
// influence).
bool IsSettledAsRecorded(ESettledBy settledBy, const float* afInfluence, const STileAnswer& answer, uint8_t nSummary)
{
    return settledBy != ESettledBy::NOTHING && (nSummary & c_nSettledSummary) == c_nSettledSummary &&
           nSummary == answer.nSummary && InfluenceBitsOf(afInfluence, answer.iTile) == answer.nInfluenceBits;
}

void AskTile(Util::IPathingSink& sink, STileAnswer& answer)
{
    const STilePos tpos(STileIndex::Unchecked(answer.iTile));
    const Util::STilePos t(tpos.x, tpos.y);
    float afCost[4];
    sink.GetTileCostParts(t, afCost[0], afCost[1], afCost[2], afCost[3]);
    answer.bBlocked = sink.IsTileBlocked(t);
    for (int k = 0; k < 4; ++k)
        answer.anCostBits[k] = std::bit_cast<uint32_t>(afCost[k]);
    answer.bAsked = true;
}

// A closest-object flood as it ran: its goal tests, and the sink's answers for every tile it may
// have asked about (a flood asks of the tiles it pops and their neighbours alone). The peons'
// searches for work flood from the tile an idle peon stands on, turn after turn of its player,
// mostly over ground and objects that did not change.
struct SFloodRecord
{
    SFloodKey key;
    bool bKept = false;
    bool bFound = false;
    ESettledBy settledBy = ESettledBy::NOTHING;
    std::vector<SGoalAsked> aGoals;
    std::vector<STileAnswer> aAnswers;
};

constexpr int c_cKeptFloods = 64;
struct SKeptFloods
{
    SFloodRecord aRecords[c_cKeptFloods];
    int iOldest = 0;
    // The footprint's marks by tile, the serial of the last recording that listed the tile.
    std::vector<uint32_t> anMark;
    uint32_t nMarkSerial = 0;
};
SKeptFloods s_keptFloods;

void ForgetKeptFloods()
{
    for (SFloodRecord& record : s_keptFloods.aRecords)
        record.bKept = false;
    s_keptFloods.anMark.clear();
    s_keptFloods.nMarkSerial = 0;
}

SFloodRecord* FindKeptFlood(const SFloodKey& key)
{
    for (SFloodRecord& record : s_keptFloods.aRecords)
        if (record.bKept && record.key == key)
            return &record;
    return nullptr;
}

// The sink's answers for the tiles the recorded flood popped and their neighbours, where their
// summaries do not settle them.
void RecordFloodAnswers(SFloodRecord& record, Util::IPathingSink& sink)
{
    SKeptFloods& kept = s_keptFloods;
    if (kept.anMark.size() != size_t(g_cMapTileCount) || ++kept.nMarkSerial == 0)
    {
        kept.anMark.assign(size_t(g_cMapTileCount), 0);
        kept.nMarkSerial = 1;
    }
    const uint8_t* anSummary = TilePathSummaries();
    const float* afInfluence = SettlingInfluences(record.settledBy);
    record.aAnswers.clear();
    // The map's size and the marks in locals: the answers' stores would have them read again at
    // every neighbour. A tile a step or more from the edges has all its neighbours on the map.
    const int nWidth = g_nMapTileWidth;
    const int nHeight = g_nMapTileHeight;
    uint32_t* const anMark = kept.anMark.data();
    const uint32_t nMarkSerial = kept.nMarkSerial;
    for (const SGoalAsked& goal : record.aGoals)
    {
        const STilePos tpos(STileIndex::Unchecked(goal.iTile));
        const bool bInside = tpos.x >= 1 && tpos.x < nWidth - 1 && tpos.y >= 1 && tpos.y < nHeight - 1;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int x = tpos.x + dx;
                const int y = tpos.y + dy;
#ifndef NDEBUG
                BASE_ASSERT(!bInside || STilePos(x, y).IsOnMap());
#endif
                if (!bInside && !(x >= 0 && x < nWidth && y >= 0 && y < nHeight))
                    continue;
                const int i = y * nWidth + x;
                if (anMark[size_t(i)] == nMarkSerial)
                    continue;
                anMark[size_t(i)] = nMarkSerial;
                STileAnswer answer{i, anSummary[i], false, false, InfluenceBitsOf(afInfluence, i), {}};
                if (!IsSettledAsRecorded(record.settledBy, afInfluence, answer, answer.nSummary))
                {
                    AskTile(sink, answer);
                    answer.nSummary = anSummary[i];
                }
                record.aAnswers.push_back(answer);
            }
    }
}

// Whether the sink answers as recorded for every tile of the flood: a tile whose summary settles
// its answers and is as recorded answers as it did.
bool AnswersAsRecorded(const SFloodRecord& record, Util::IPathingSink& sink)
{
    const uint8_t* anSummary = TilePathSummaries();
    const float* afInfluence = SettlingInfluences(record.settledBy);
    for (const STileAnswer& answer : record.aAnswers)
    {
        const uint8_t nSummary = anSummary[answer.iTile];
        if (IsSettledAsRecorded(record.settledBy, afInfluence, answer, nSummary))
            continue;
        // The sink learns the summary of the tile as it is now where it does not decide: an object
        // or marker that came and went since leaves it unknown.
        STileAnswer now{answer.iTile, nSummary, false, false, 0, {}};
        AskTile(sink, now);
        if (answer.bAsked ? now.bBlocked != answer.bBlocked ||
                                !std::equal(now.anCostBits, now.anCostBits + 4, answer.anCostBits)
                          : !IsSettledAsRecorded(record.settledBy, afInfluence, answer, anSummary[answer.iTile]))
            return false;
    }
    return true;
}

// Asks the goal tests of the recorded flood again, in order: when each answers as it did, the
// flood's result is set as the flood would set it.
bool GoalsAsRecorded(const SFloodRecord& record)
{
    const size_t cGoals = record.aGoals.size();
    for (size_t k = 0; k < cGoals; ++k)
    {
        const SGoalAsked& goal = record.aGoals[k];
        bool bDecided = false;
        const bool bGoal = IsPathCostSearchGoal(g_pFirstTile + goal.iTile, goal.fCost, bDecided);
        if (bGoal != (record.bFound && k + 1 == cGoals))
            return false;
    }
    return true;
}

// Whether the kept flood gives the answer the flood would give now; its result is then set.
bool ReplayKeptFlood(const SFloodRecord& record, SGamePathingParams& gp)
{
    Util::IPathingSink& sink = *GetMapPathingSink();
    sink.BeginPathing(&gp);
    const bool bSame = !sink.MayApplyWarpGates() && AnswersAsRecorded(record, sink);
    sink.EndPathing();
    return bSame && GoalsAsRecorded(record);
}

// Runs the flood and keeps it for the next asking with the same key (not where warp gates may
// carry a step elsewhere).
void RunAndKeepFlood(Util::SPathingParams& params, SGamePathingParams& gp, const SFloodKey& key,
                     SFloodRecord* pRecord)
{
    if (!pRecord)
    {
        pRecord = &s_keptFloods.aRecords[s_keptFloods.iOldest];
        s_keptFloods.iOldest = (s_keptFloods.iOldest + 1) % c_cKeptFloods;
    }
    SFloodRecord& record = *pRecord;
    record.bKept = false;
    record.key = key;
    record.settledBy = SettledByOf(gp);
    record.aGoals.clear();
    s_paGoalsAsked = &record.aGoals;
    FindPathEx(params, gp);
    s_paGoalsAsked = nullptr;
    record.bFound = s_search.pResultValue != nullptr;
    Util::IPathingSink& sink = *GetMapPathingSink();
    sink.BeginPathing(&gp);
    if (!sink.MayApplyWarpGates())
    {
        RecordFloodAnswers(record, sink);
        record.bKept = true;
    }
    sink.EndPathing();
}

// The closest-object flood, answered from the kept one with the same key where the sink and the
// goal tests answer as they did (debug builds flood again and assert the same result).
void RunClosestObjFlood(Util::SPathingParams& params, SGamePathingParams& gp)
{
    if (!gp.pMoverUnit)
    {
        FindPathEx(params, gp);
        return;
    }
    const SFloodKey key = FloodKeyOf(params, gp);
    SFloodRecord* pRecord = FindKeptFlood(key);
    if (pRecord && ReplayKeptFlood(*pRecord, gp))
    {
#ifndef NDEBUG
        const void* pValue = s_search.pResultValue;
        const CMapObj* pObj = s_search.pResultObj;
        const float fBest = s_search.fBest;
        StartPathCostResult();
        FindPathEx(params, gp);
        BASE_ASSERT_TEXT(pValue == s_search.pResultValue && pObj == s_search.pResultObj &&
                             std::bit_cast<uint32_t>(fBest) == std::bit_cast<uint32_t>(s_search.fBest),
                         "a kept flood answers as the flood");
#endif
        return;
    }
    StartPathCostResult();
    RunAndKeepFlood(params, gp, key, pRecord);
}

// Floods from the request's start tile, asking the running search's goal test of every tile in
// order of path cost, and resets the search state however the flood ends.
void RunPathCostSearch(SGamePathingParams& gp)
{
    static Bedrox::CTimer s_timer(u"GetClosestUsingPathing");
    s_timer.Start();
    StartPathCostResult();
    if (GetGamePathing() && gp.tiStart.IsOnMap())
    {
        Util::SPathingParams params;
        gp.InitPrivateVarsAndPathingParams(params, nullptr, STilePos(-1, -1), -1.0f);
        if (s_search.pfnClosestObj)
            RunClosestObjFlood(params, gp);
        else
            FindPathEx(params, gp);
    }
    s_search.fBest = c_fNoBestCost;
    s_search.pfnClosestObj = nullptr;
    s_search.pfnCollect = nullptr;
    s_search.pfnClosestTile = nullptr;
    s_search.pData = nullptr;
    s_search.pCosts = nullptr;
    s_timer.Stop();
}

} // namespace

bool IsPathCostSearchGoal(CGameTile* pTile, float fCost, bool& bDecided)
{
    // Outside a search the best cost is -1, so every cost lies past it; past the best cost found a
    // flood has no goal tile of its own.
    bDecided = s_search.pfnCollect || s_search.fBest > fCost;
    return bDecided && IsPathCostGoal(pTile, fCost);
}

bool MayPathCostSearchDecideGoals()
{
    // Costs of a search are never negative: a best cost not above 0 decides none.
    return s_search.pfnCollect || s_search.fBest > 0.0f;
}

void* CMapImpl::FindClosestMapObjByPath(PFN_OBJ_MATCH pfn, void* pData, SGamePathingParams& params) const
{
    s_search.pfnClosestObj = pfn;
    s_search.pData = pData;
    RunPathCostSearch(params);
    return s_search.pResultValue;
}

int CMapImpl::CollectMapObjsByPath(PFN_OBJ_FILTER pfn, void* pData, SGamePathingParams& params, int cLimit,
                                   Base::TStack<float>* pCosts) const
{
    s_search.pfnCollect = pfn;
    s_search.pData = pData;
    s_search.cLimit = cLimit == -1 ? c_cUnlimitedCollect : cLimit;
    s_search.pCosts = pCosts;
    s_search.cCollected = 0;
    s_search.ClearVisited();
    RunPathCostSearch(params);
    return s_search.cCollected;
}

CGameTile* CMapImpl::FindClosestTileByPath(PFN_TILE_FILTER pfn, void* pData, SGamePathingParams& params) const
{
    s_search.pfnClosestTile = pfn;
    s_search.pData = pData;
    RunPathCostSearch(params);
    return static_cast<CGameTile*>(s_search.pResultValue);
}

CMap* CreateMap(const Base::TVector2D<int>& size)
{
    DestroyMap();
    g_pMap = new CMapImpl(size);
    return g_pMap;
}

void DestroyMap()
{
    delete g_pMap;
    g_pMap = nullptr;
}

CMapObj* FindMapObjWithPredicateInRadius(IGameMap::PFN_OBJ_FILTER pfn, void* pData, STileIndex ti, float fRadius)
{
    if (!g_pMap || !ti.IsOnMap() || !(fRadius >= 0.0f))
        return nullptr;
    struct SMatch
    {
        IGameMap::PFN_OBJ_FILTER pfn;
        void* pData;
    } match{pfn, pData};
    const auto fnMatch = [](CMapObj* pObj, void* pv) -> void*
    {
        const SMatch& m = *static_cast<SMatch*>(pv);
        return m.pfn(pObj, m.pData) ? pObj : nullptr;
    };
    const int nRings = int(std::min(std::ceil(fRadius), float(g_nMapTileWidth + g_nMapTileHeight)));
    auto* pFound = static_cast<CMapObj*>(g_pMap->FindNearestMapObj(fnMatch, &match, ti, nRings, true));
    if (pFound && pFound->GetPos().Dist(STilePos(ti).ToPos()) > fRadius)
        return nullptr;
    return pFound;
}

} // namespace Game

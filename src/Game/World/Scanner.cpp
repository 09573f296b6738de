/*
 * Keeps the tiles within a radius of a moving centre marked, and updates the marks as the centre
 * or the radius changes. Circles are worked out once per radius as offsets, together with those
 * entered and left by a step in each direction, and the scanners share them. SetCentreTile chooses
 * between a one-step update and a full removal and relaying. A tracker also reports objects that
 * come into or leave its range, both when its circle moves and when NotifyTrackersOfObject passes
 * on an object's own move. The detector marks tiles as detected for its unit's team.
 */
#include "Game/World/Scanner.h"

#include "Game/GameSinks.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Plotter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Game
{

Base::TPool<CTrackerMarker> CTrackerMarker::s_pool(u"TrackerMarkers", 4000, true, false, true, nullptr);
// The research sites set the detection answer at game creation; unset, no site is detected.
PFN_DETECT_RESEARCH_SITE g_pfnDetectResearchSite = nullptr;

namespace
{

constexpr int c_nCastToResearchSite = 50;

using TOffsets = Base::TStack<Base::TVector2D<int>>;

// Fills aPoints with the offsets of a circle. Radius 1 is the full 3 by 3 block, nine tiles with
// the corners, instead of the plotter's circle.
void MakeCircle(const Base::TVector2D<int>& ptCentre, int nRadius, TOffsets& aPoints)
{
    if (nRadius == 1)
    {
        aPoints.RemoveAll();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                aPoints.Add(Base::TVector2D<int>(ptCentre.x + dx, ptCentre.y + dy));
        return;
    }
    Base::IPlotter::MakeBreshFilledCircle(ptCentre, nRadius, aPoints);
}

// Which offsets within nReach of the centre a set holds, a flag each, so that making the step
// sets of a large circle asks each offset once instead of searching the sets.
class COffsetGrid
{
public:
    explicit COffsetGrid(int nReach) : m_nReach(nReach), m_nSide(2 * nReach + 1), m_abIn(size_t(m_nSide * m_nSide), 0) {}
    bool Contains(const Base::TVector2D<int>& pt) const { return IsWithin(pt) && m_abIn[Index(pt)] != 0; }
    // False when the offset was held already.
    bool Insert(const Base::TVector2D<int>& pt)
    {
        BASE_ASSERT_TEXT(IsWithin(pt), "an offset within the grid");
        if (!IsWithin(pt) || m_abIn[Index(pt)] != 0)
            return false;
        m_abIn[Index(pt)] = 1;
        return true;
    }
    void Clear() { std::fill(m_abIn.begin(), m_abIn.end(), 0); }

private:
    bool IsWithin(const Base::TVector2D<int>& pt) const
    {
        return std::abs(pt.x) <= m_nReach && std::abs(pt.y) <= m_nReach;
    }
    size_t Index(const Base::TVector2D<int>& pt) const
    {
        // Rows of m_nSide from the lowest y: with reach 2 the side is 5, and (-1, 1) falls at (1 +
        // 2) * 5 - 1 + 2 = 16. An offset out of reach could land on another offset's flag, so
        // IsWithin is asked first.
        return size_t((pt.y + m_nReach) * m_nSide + pt.x + m_nReach);
    }

    int m_nReach;
    int m_nSide;
    std::vector<uint8_t> m_abIn;
};

// The sets of one radius, as offsets from the centre before a step. Entering offsets are those of
// the moved circle that the old one lacks, leaving offsets the reverse. For radius 1 and a step of
// (1, 0), the three tiles at x = 2 enter, the three at x = -1 leave, and nReach is 2.
struct SCircleSets
{
    TOffsets full;
    TOffsets aEntering[Base::CTileDir::TD_COUNT];
    TOffsets aLeaving[Base::CTileDir::TD_COUNT];
    // The largest |x| or |y| of any offset of the sets.
    int nReach = 0;
    // The offsets of the full set, so that asking whether a tile lies in the circle reads no tile.
    COffsetGrid gridFull{0};
    // The sets' offsets as steps through the map's array for a map nDeltasWidth tiles wide, so
    // that a circle wholly on the map finds each tile with one addition.
    int nDeltasWidth = -1;
    std::vector<int> aiFullDeltas;
    std::vector<int> aaiEnteringDeltas[Base::CTileDir::TD_COUNT];
    std::vector<int> aaiLeavingDeltas[Base::CTileDir::TD_COUNT];
};

// One entry per radius, made on first use.
std::vector<std::unique_ptr<SCircleSets>> s_aCircles;

// Makes the sets on first use; a radius below 0 counts as 0. The entries are held by pointer, so a
// reference handed out stays good when the vector grows for a larger radius, until
// DestroyScannerCircles.
SCircleSets& CircleSets(int nRadius)
{
    if (nRadius < 0)
        nRadius = 0;
    if (size_t(nRadius) >= s_aCircles.size())
        s_aCircles.resize(size_t(nRadius) + 1);
    std::unique_ptr<SCircleSets>& pSets = s_aCircles[size_t(nRadius)];
    if (pSets)
        return *pSets;
    pSets = std::make_unique<SCircleSets>();
    MakeCircle(Base::TVector2D<int>(0, 0), nRadius, pSets->full);
    // The circle and a circle moved by one step lie within one tile more than the radius.
    const int nGridReach = std::max(nRadius, 1) + 1;
    COffsetGrid& gridFull = pSets->gridFull;
    gridFull = COffsetGrid(nGridReach);
    for (int j = 0; j < pSets->full.Count(); ++j)
        gridFull.Insert(pSets->full[j]);
    COffsetGrid gridMoved(nGridReach);
    TOffsets aMoved;
    for (int d = 0; d < Base::CTileDir::TD_COUNT; ++d)
    {
        const Base::TVector2D<int> step = Base::CTileDir(Base::CTileDir::TILE_DIR(d)).GetStep();
        MakeCircle(step, nRadius, aMoved);
        gridMoved.Clear();
        for (int j = 0; j < aMoved.Count(); ++j)
        {
            const bool bDistinct = gridMoved.Insert(aMoved[j]);
            BASE_ASSERT_TEXT(bDistinct, "aPointsOffset.IndexOf(aPointsOffset[j]) == j");
            if (!gridFull.Contains(aMoved[j]))
                pSets->aEntering[d].Add(aMoved[j]);
        }
        for (int j = 0; j < pSets->full.Count(); ++j)
            if (!gridMoved.Contains(pSets->full[j]))
                pSets->aLeaving[d].Add(pSets->full[j]);
        for (int j = 0; j < aMoved.Count(); ++j)
            pSets->nReach = std::max({pSets->nReach, std::abs(aMoved[j].x), std::abs(aMoved[j].y)});
    }
    for (int j = 0; j < pSets->full.Count(); ++j)
        pSets->nReach = std::max({pSets->nReach, std::abs(pSets->full[j].x), std::abs(pSets->full[j].y)});
    return *pSets;
}

// On a map 100 tiles wide the offset (-1, 2) becomes 2 * 100 - 1 = 199.
void MakeDeltas(const TOffsets& aOffsets, int nWidth, std::vector<int>& aiDeltas)
{
    aiDeltas.resize(size_t(aOffsets.Count()));
    for (int i = 0; i < aOffsets.Count(); ++i)
        aiDeltas[size_t(i)] = aOffsets[i].y * nWidth + aOffsets[i].x;
}

// The circle sets of the radius with their steps for the map's width.
const SCircleSets& CircleSetsOnMap(int nRadius)
{
    SCircleSets& sets = CircleSets(nRadius);
    const int nWidth = g_nMapTileWidth;
    // The steps depend on the width alone, so they are made again only when the map's width
    // differs; the starting -1 matches no map.
    if (sets.nDeltasWidth != nWidth)
    {
        MakeDeltas(sets.full, nWidth, sets.aiFullDeltas);
        for (int d = 0; d < Base::CTileDir::TD_COUNT; ++d)
        {
            MakeDeltas(sets.aEntering[d], nWidth, sets.aaiEnteringDeltas[d]);
            MakeDeltas(sets.aLeaving[d], nWidth, sets.aaiLeavingDeltas[d]);
        }
        sets.nDeltasWidth = nWidth;
    }
    return sets;
}

// The tile's position from its place in the map's array: a step reads no tile's record.
STilePos PosInMap(const CGameTile* pTile)
{
    const STilePos tpos(STileIndex::Unchecked(int(pTile - g_pFirstTile)));
#ifndef NDEBUG
    BASE_ASSERT_TEXT(tpos == pTile->GetTilePos(), "a tile of the map's array");
#endif
    return tpos;
}

// Calls fn for the offsets that fall on the map, from the last offset to the first. The walks
// below keep this order, so a circle is processed alike near the edge and in the middle.
template <class TFn> void ForEachOnMap(const TOffsets& aOffsets, const CGameTile* pCentre, TFn fn)
{
    if (aOffsets.Count() == 0)
        return;
    const STilePos tpos = PosInMap(pCentre);
    const Base::TVector2D<int>* const pOffsets = &aOffsets[0];
    for (int i = aOffsets.Count() - 1; i >= 0; --i)
    {
        const STilePos tposTile(tpos.x + pOffsets[i].x, tpos.y + pOffsets[i].y);
        if (tposTile.IsOnMap())
            fn(g_pFirstTile + tposTile.TileIndex());
    }
}

// The direction of a one-tile step (dx, dy each -1 .. 1), read from the directions' own steps
// rather than worked out from the step's angle.
Base::CTileDir DirOfStep(const Base::TVector2D<int>& delta)
{
    // Built on the first call, a 3 by 3 table indexed by the step: (1, -1) is at 0 * 3 + 1 + 1 =
    // 2. The middle entry, for no step, keeps the default value; SetCentreTile returns earlier for
    // an unchanged tile and so does not ask for it.
    static const std::array<Base::CTileDir, 9> s_aDirs = [] {
        std::array<Base::CTileDir, 9> aDirs{};
        for (int d = 0; d < Base::CTileDir::TD_COUNT; ++d)
        {
            const Base::CTileDir dir{Base::CTileDir::TILE_DIR(d)};
            const Base::TVector2D<int> step = dir.GetStep();
            aDirs[size_t((step.y + 1) * 3 + step.x + 1)] = dir;
        }
        return aDirs;
    }();
    const Base::CTileDir dir = s_aDirs[size_t((delta.y + 1) * 3 + delta.x + 1)];
#ifndef NDEBUG
    BASE_ASSERT_TEXT(dir == Base::CTileDir(delta) || !Base::CTileDir(delta).IsDirection(), "a step's direction");
#endif
    return dir;
}

// Calls fn for each tile ForEachOnMap gives, in its order. Offsets reach at most nReach tiles
// from the centre: a circle wholly on the map needs no test of each tile.
template <class TFn>
void ForEachOnMapByDeltas(const TOffsets& aOffsets, const std::vector<int>& aiDeltas, int nReach, const CGameTile* pCentre,
                          TFn fn)
{
    const STilePos tpos = PosInMap(pCentre);
    const int nWidth = g_nMapTileWidth;
    // Adding a delta past the left or right edge would land in a neighbouring row, so the whole
    // square of nReach must lie on the map: with width 100 and reach 2, x from 2 to 97 passes.
    // Nearer the edge each tile is tested instead.
    if (tpos.x - nReach >= 0 && tpos.x + nReach < nWidth && tpos.y - nReach >= 0 &&
        tpos.y + nReach < g_nMapTileHeight && aOffsets.Count() > 0)
    {
        CGameTile* const pCentreInMap = g_pFirstTile + tpos.y * nWidth + tpos.x;
        const int* const piDeltas = aiDeltas.data();
        BASE_ASSERT_TEXT(aiDeltas.size() == size_t(aOffsets.Count()), "a step through the map for each offset");
        for (int i = aOffsets.Count() - 1; i >= 0; --i)
            fn(pCentreInMap + piDeltas[i]);
    }
    else
        ForEachOnMap(aOffsets, pCentre, fn);
}

// Hands fn the tiles ForEachOnMap gives, in its order, a batch at a time.
template <class TFn>
void ForEachBatchOnMap(const TOffsets& aOffsets, const std::vector<int>& aiDeltas, int nReach, const CGameTile* pCentre,
                       TFn fn)
{
    constexpr int c_cBatch = c_cScannerBatch;
    CGameTile* apTiles[c_cBatch];
    int c = 0;
    // A set of one batch at most (a step's, a small circle's) needs no count checked a tile.
    if (aOffsets.Count() <= c_cBatch)
        ForEachOnMapByDeltas(aOffsets, aiDeltas, nReach, pCentre, [&](CGameTile* p) { apTiles[c++] = p; });
    else
        ForEachOnMapByDeltas(aOffsets, aiDeltas, nReach, pCentre, [&](CGameTile* p) {
            apTiles[c++] = p;
            if (c == c_cBatch)
            {
                fn(apTiles, c);
                c = 0;
            }
        });
    // What is left after the last full batch; fn is never called with no tiles.
    if (c > 0)
        fn(apTiles, c);
}

} // namespace

void DestroyScannerCircles()
{
    s_aCircles.clear();
}

// ---- scanner ----

CScanner::SEnteringAhead CScanner::s_ahead;

// Lays markers on the given offsets around m_pTileLast. The two untyped pointers are cast back to
// an offset list and its deltas, so they must be a matching pair from one SCircleSets, made for
// the current map width.
void CScanner::AddAll(const void* pOffsets, const void* pDeltas, int nReach)
{
    BASE_ASSERT_TEXT(!m_bAlreadyProcessing, "!m_bAlreadyProcessing");
    // Set while the markers are laid: nothing called from there may start another pass over this
    // scanner's circle, and the assertions in AddAll and RemoveAll check for it.
    m_bAlreadyProcessing = true;
    ForEachBatchOnMap(*static_cast<const TOffsets*>(pOffsets), *static_cast<const std::vector<int>*>(pDeltas), nReach,
                      m_pTileLast,
                      [this](CGameTile* const* apTiles, int cTiles) { AddMarkersToTiles(apTiles, cTiles); });
    m_bAlreadyProcessing = false;
}

void CScanner::RemoveAll(const void* pOffsets, const void* pDeltas, int nReach)
{
    BASE_ASSERT_TEXT(!m_bAlreadyProcessing, "!m_bAlreadyProcessing");
    BASE_ASSERT_TEXT(m_pTileLast, "m_pTileLast");
    if (!m_pTileLast)
        return;
    m_bAlreadyProcessing = true;
    ForEachBatchOnMap(*static_cast<const TOffsets*>(pOffsets), *static_cast<const std::vector<int>*>(pDeltas), nReach,
                      m_pTileLast,
                      [this](CGameTile* const* apTiles, int cTiles) { RemoveMarkersFromTiles(apTiles, cTiles); });
    m_bAlreadyProcessing = false;
}

void CScanner::AddMarkersToTiles(CGameTile* const* apTiles, int cTiles)
{
    for (int i = 0; i < cTiles; ++i)
        AddMarkerToTile(apTiles[i]);
}

void CScanner::RemoveMarkersFromTiles(CGameTile* const* apTiles, int cTiles)
{
    for (int i = 0; i < cTiles; ++i)
        RemoveMarkerFromTile(apTiles[i]);
}

void CScanner::Register(CGameTile* pTile)
{
    BASE_ASSERT_TEXT(!m_pTileLast, "!m_pTileLast");
    m_pTileLast = pTile;
    // No direction is -1, so the first step after this does not count as turning back.
    m_iLastStepDir = -1;
    if (pTile)
    {
        const SCircleSets& sets = CircleSetsOnMap(m_nRadius);
        m_tposCentre = PosInMap(pTile);
        AddAll(&sets.full, &sets.aiFullDeltas, sets.nReach);
    }
}

// Takes the markers off the whole circle; off the map it does nothing. The radius must still be
// the one they were laid with, and m_pTileLast is cleared last because RemoveAll finds the centre
// by it.
void CScanner::Unregister()
{
    if (!m_pTileLast)
        return;
    const SCircleSets& sets = CircleSetsOnMap(m_nRadius);
    RemoveAll(&sets.full, &sets.aiFullDeltas, sets.nReach);
    m_pTileLast = nullptr;
}

// Moves the circle by one tile, touching just the difference: for radius 1 a straight step away
// from the edges removes three markers and lays three, where a fresh start would remove nine and
// lay nine. Both sets are offsets from the old centre, so m_pTileLast and m_tposCentre change at
// the end.
void CScanner::MoveOneStep(Base::CTileDir dir, CGameTile* pTileNew)
{
    BASE_ASSERT_TEXT(m_pTileLast, "m_pTileLast");
    if (!m_pTileLast || !dir.IsDirection())
        return;
    const SCircleSets& sets = CircleSetsOnMap(m_nRadius);
    const int iDir = dir.ToInt();
    // True when this step undoes the one before it; it holds only while the markers leave.
    m_bTurningBack = dir.Opposite().ToInt() == m_iLastStepDir;
    const TOffsets& aEntering = sets.aEntering[iDir];
    if (aEntering.Count() <= c_cScannerBatch)
    {
        // The tiles entered make one batch: known before the markers leave, so that their memory
        // is asked for while the markers leave, and laid as AddAll would lay them.
        CGameTile* apEntering[c_cScannerBatch];
        int cEntering = 0;
        ForEachOnMapByDeltas(aEntering, sets.aaiEnteringDeltas[iDir], sets.nReach, m_pTileLast,
                             [&](CGameTile* p) { apEntering[cEntering++] = p; });
        // Still known while they are laid, so that what was asked for is not asked again.
        const SEnteringAhead aheadOuter = s_ahead;
        s_ahead = SEnteringAhead{this, apEntering, cEntering};
        RemoveAll(&sets.aLeaving[iDir], &sets.aaiLeavingDeltas[iDir], sets.nReach);
        m_bTurningBack = false;
        if (cEntering > 0)
        {
            // AddAll is bypassed here, so the flag it would set is set by hand.
            m_bAlreadyProcessing = true;
            AddMarkersToTiles(apEntering, cEntering);
            m_bAlreadyProcessing = false;
        }
        // The scanners share s_ahead. Putting back the former value keeps the record of a step
        // that this one may be nested in, and drops the pointer to apEntering before that array
        // goes.
        s_ahead = aheadOuter;
    }
    else
    {
        RemoveAll(&sets.aLeaving[iDir], &sets.aaiLeavingDeltas[iDir], sets.nReach);
        m_bTurningBack = false;
        AddAll(&aEntering, &sets.aaiEnteringDeltas[iDir], sets.nReach);
    }
    m_iLastStepDir = iDir;
    m_pTileLast = pTileNew;
    m_tposCentre = PosInMap(pTileNew);
}

void CScanner::SetCentreTile(CGameTile* pTile)
{
    if (pTile == m_pTileLast)
        return;
    if (pTile && m_pTileLast)
    {
        // The centre's position is kept: neither tile's record is read.
        const STilePos tposOld = m_tposCentre;
        const STilePos tposNew = PosInMap(pTile);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(tposOld == PosInMap(m_pTileLast), "the centre's position kept");
#endif
        const Base::TVector2D<int> delta(tposNew.x - tposOld.x, tposNew.y - tposOld.y);
        // From (10, 10), going to (11, 9) is one step with delta (1, -1); going to (12, 10) takes
        // the whole circle off and lays it anew.
        if (std::abs(delta.x) <= 1 && std::abs(delta.y) <= 1)
            MoveOneStep(DirOfStep(delta), pTile);
        else
        {
            Unregister();
            Register(pTile);
        }
    }
    else if (pTile)
        Register(pTile);
    else
        Unregister();
    OnScanChanged();
}

// Off the map the new radius is just stored. On the map the circle is removed before m_nRadius
// changes, since Unregister picks its tiles by that radius; the tile is kept in a local because
// Unregister clears m_pTileLast.
void CScanner::SetRange(int nRadius)
{
    if (nRadius == m_nRadius)
        return;
    if (!m_pTileLast)
    {
        m_nRadius = nRadius;
        return;
    }
    CGameTile* pTile = m_pTileLast;
    Unregister();
    m_nRadius = nRadius;
    Register(pTile);
    OnScanChanged();
}

// Answers from the kept centre position and the grid of the full circle, without looking at
// markers. While a step is under way the centre is still the old one, so the answer is for the
// circle before the step. Off the map or for a null tile it is false.
bool CScanner::CircleHolds(const CGameTile* pTile) const
{
    if (!m_pTileLast || !pTile)
        return false;
    const STilePos tpos = PosInMap(pTile);
    const size_t iRadius = size_t(std::max(m_nRadius, 0));
    const SCircleSets* pSets = iRadius < s_aCircles.size() ? s_aCircles[iRadius].get() : nullptr;
    const COffsetGrid& grid = (pSets ? *pSets : CircleSets(m_nRadius)).gridFull;
    return grid.Contains(Base::TVector2D<int>(tpos.x - m_tposCentre.x, tpos.y - m_tposCentre.y));
}

// Adds to aTiles without emptying it, in the order of the offsets, the reverse of how the markers
// are laid.
void CScanner::CollectTiles(Base::TList<CGameTile>& aTiles) const
{
    if (!m_pTileLast)
        return;
    const TOffsets& full = CircleSets(m_nRadius).full;
    const STilePos tpos = m_tposCentre;
    for (int i = 0; i < full.Count(); ++i)
    {
        const STilePos tposTile(tpos.x + full[i].x, tpos.y + full[i].y);
        if (tposTile.IsOnMap())
            aTiles.Add(g_pFirstTile + tposTile.TileIndex());
    }
}

// ---- trackers ----

void CTracker::AddMarkerToTile(CGameTile* pTile)
{
    // The marker makes later arrivals known through NotifyTrackersOfObject; the objects already on
    // the tile are reported here as entering.
    CTrackerMarker* pMarker = new CTrackerMarker(this);
    pMarker->AddToTile(c_nTrackerMarkerKind, pTile);
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        OnObjectEnteredRange(pObj);
}

void CTracker::RemoveMarkerFromTile(CGameTile* pTile)
{
    // Gathered first and removed afterwards, so the tile's marker list does not change under its
    // iterator, whose scope ends before the first removal.
    Base::TList<CTrackerMarker> aMine;
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nTrackerMarkerKind));
        for (CMarker* p = it.Current(); p; p = it.Next())
            if (static_cast<CTrackerMarker*>(p)->GetOwner() == this)
                aMine.Add(static_cast<CTrackerMarker*>(p));
    }
    for (int i = 0; i < aMine.Count(); ++i)
    {
        CTrackerMarker* pMarker = aMine[i];
        // Unlinked before the objects are reported as leaving, and deleted only after that, since
        // the assertion in the loop still asks it.
        pMarker->Remove();
        {
            Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            {
                BASE_ASSERT_TEXT(!pMarker->IsLinked(), "m_pFastList == NULL");
                OnObjectLeftRange(pObj);
            }
        }
        delete pMarker;
    }
}

// Tells the trackers with a marker on pTile that pObj came or went; a tracker with two markers
// there is told twice.
void NotifyTrackersOfObject(CMapObj* pObj, CGameTile* pTile, bool bEntering)
{
    if (!TileHoldsMarkers(pTile, c_nTrackerMarkerKind))
        return;
    Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nTrackerMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        CTracker* pOwner = static_cast<CTrackerMarker*>(p)->GetOwner();
        if (bEntering)
            pOwner->OnObjectEnteredRange(pObj);
        else
            pOwner->OnObjectLeftRange(pObj);
    }
}

// ---- simple scanner ----

void CSimpleScanner::AddMarkerToTile(CGameTile* pTile)
{
    CMarkerWithContext* pMarker = new CMarkerWithContext(m_context);
    pMarker->AddToTile(m_nKind, pTile);
}

// Finds the marker by kind and context, not by scanner. Where two scanners share both, a tile in
// both circles holds two markers and each removal takes one off, so it stays marked until both
// have left.
void CSimpleScanner::RemoveMarkerFromTile(CGameTile* pTile)
{
    CMarkerWithContext* pFound = nullptr;
    {
        Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(m_nKind));
        for (CMarker* p = it.Current(); p && !pFound; p = it.Next())
            if (static_cast<CMarkerWithContext*>(p)->GetContext() == m_context)
                pFound = static_cast<CMarkerWithContext*>(p);
    }
    if (!pFound)
    {
        BASE_ASSERT_TEXT(false, "!\"couldn't find marker\"");
        return;
    }
    pFound->Remove();
    delete pFound;
}

// ---- detector ----

CDetector::CDetector(CMapObj* pUnit) : m_pUnit(pUnit)
{
    SetRange(g_balance.m_detectorScan.nDetectionRange);
}

CDetector::~CDetector()
{
    Unregister();
}

// Marks the tile for the unit's team and looks for a research site on it. A tile the team has
// already detected ends the call early, so its site is not looked up again while the mark stands;
// a unit without a team detects nothing.
void CDetector::DetectTile(CGameTile* pTile)
{
    const IGameTeam* pTeam = m_pUnit->GetGameTeam();
    if (!pTeam || pTile->IsDetected(pTeam))
        return;
    pTile->MarkDetected(pTeam);
    CMapObj* pSite = nullptr;
    pTile->GetMapObj([](IGameMapObj* pObj, void*) { return pObj->CastToType(c_nCastToResearchSite); },
                     nullptr, false, &pSite);
    // The order of the tests matters: the hook is asked whichever team the unit belongs to, and
    // the front end is told only for the interactive team. Testing the team first would leave the
    // hook uncalled for the others.
    if (pSite && g_pfnDetectResearchSite && g_pfnDetectResearchSite(pSite, pTeam) &&
        g_pInteractiveTeam == pTeam && g_psinkGFX)
        g_psinkGFX->OnScannerDetected(pSite, m_pUnit);
}

} // namespace Game

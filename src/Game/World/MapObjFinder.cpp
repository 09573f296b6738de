/*
 * Divides the map into square cells and keeps a flag for each cell telling whether it holds an
 * object of one cast type. A reported tile change only marks its cell dirty; the next query
 * rescans the dirty cells and rebuilds the list of centre tiles if some flag flipped. The nearest
 * search runs the same refresh before it reads the flags. Two shared finders live in file-level
 * pointers and are created and deleted together.
 */
#include "Game/World/MapObjFinder.h"

#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

class CMapObjFinder final : public IMapObjFinder
{
public:
    explicit CMapObjFinder(const SMapObjFinderParams& params) : m_params(params)
    {
        // A size of zero or less becomes 1, since the cell arithmetic divides by it; storing it
        // back makes GetParams report the size really used.
        const int nSize = m_params.nCellSize > 0 ? m_params.nCellSize : 1;
        m_params.nCellSize = nSize;
        m_cCells = (g_nMapTileWidth * g_nMapTileHeight) / (nSize * nSize);
        m_cCellsPerRow = g_nMapTileWidth / nSize;
        // With all cells dirty and the refresh flag initially set, the first query scans the whole
        // grid.
        m_abDirty.AddMultiple(m_cCells, true);
        m_abOccupied.AddMultiple(m_cCells, false);
    }

    Base::TStack<STileIndex>& GetFoundTiles() override
    {
        if (m_bRefreshPending)
        {
            for (int c = 0; c < m_cCells; ++c)
                RefreshCell(c);
            m_bRefreshPending = false;
        }
        if (m_bResultsChanged)
        {
            m_aResults.RemoveAll();
            for (int c = 0; c < m_cCells; ++c)
                if (m_abOccupied[c])
                    m_aResults.Add(STileIndex(CentreOf(c)));
            m_bResultsChanged = false;
        }
        return m_aResults;
    }

    // Walks the cells in square rings around the point's cell and stops once no farther ring can
    // hold a nearer centre; equal distances go to the lower cell number.
    void FindNearest(SPos& posOut, const SPos& posFrom) override
    {
        posOut = SPos(-1.0f, -1.0f);
        // Called for its refresh alone: Offer reads the occupancy flags, which may be stale until
        // then.
        GetFoundTiles();
        const int nSize = m_params.nCellSize;
        const int cRows = m_cCellsPerRow > 0 ? m_cCells / m_cCellsPerRow : 0;
        if (m_cCells == 0 || cRows == 0)
            return;
        const int cx = Clamp(int(std::floor(posFrom.x / float(nSize))), 0, m_cCellsPerRow - 1);
        const int cy = Clamp(int(std::floor(posFrom.y / float(nSize))), 0, cRows - 1);
        // How far the point lies outside its (clamped) cell, so the ring bound stays safe.
        const float fOutside = std::max({float(cx * nSize) - posFrom.x, posFrom.x - float((cx + 1) * nSize),
                                         float(cy * nSize) - posFrom.y, posFrom.y - float((cy + 1) * nSize), 0.0f});
        float fBest = 1e13f;
        int cBest = -1;
        const int nMaxRing = std::max(m_cCellsPerRow, cRows);
        for (int r = 0; r <= nMaxRing; ++r)
        {
            // Ring r begins at least r - 1 whole cells from a point inside the centre cell. With
            // size 8, ring 3 is at least 16 away, so a best squared distance of 200 ends the walk
            // (256 > 200). Equality continues, because a tie may still bring a lower cell number.
            const float fBound = float(r - 1) * float(nSize) - fOutside;
            if (cBest != -1 && fBound > 0.0f && fBound * fBound > fBest)
                break;
            for (int y = cy - r; y <= cy + r; ++y)
            {
                if (y < 0 || y >= cRows)
                    continue;
                const bool bEdgeRow = y == cy - r || y == cy + r;
                // The ring's top and bottom rows are walked in full, the rows between only at
                // their two ends.
                for (int x = cx - r; x <= cx + r; x += bEdgeRow ? 1 : 2 * r)
                {
                    if (x >= 0 && x < m_cCellsPerRow)
                        Offer(y * m_cCellsPerRow + x, posFrom, fBest, cBest);
                    if (r == 0)
                        break;
                }
            }
        }
        if (cBest != -1)
            posOut = STileIndex(CentreOf(cBest)).ToPos();
    }

    const SMapObjFinderParams& GetParams() const override { return m_params; }

    unsigned GetChangeCount() const override { return m_cChanges; }

    void OnTileChanged(const STileIndex& ti) override
    {
        ++m_cChanges;
        m_bRefreshPending = true;
        BASE_ASSERT_TEXT(ti.IsOnMap(), "ti.IsOnMap()");
        if (!ti.IsOnMap())
            return;
        const int nColumn = ti.i % g_nMapTileWidth;
        const int nRow = ti.i / g_nMapTileWidth;
        // With a map width of 84 and size 8 a row has 10 cells; column 82 gives cell column 10,
        // which without the check below would mark the first cell of the next row.
        const int nCellColumn = nColumn / m_params.nCellSize;
        const int c = (nRow / m_params.nCellSize) * m_cCellsPerRow + nCellColumn;
        // A tile of a partial strip at the edge lies in no cell.
        if (nCellColumn < m_cCellsPerRow && c < m_cCells)
            m_abDirty[c] = true;
    }

private:
    static int Clamp(int n, int lo, int hi) { return n < lo ? lo : (n > hi ? hi : n); }

    void Offer(int c, const SPos& posFrom, float& fBest, int& cBest) const
    {
        if (!m_abOccupied[c])
            return;
        const float d = STileIndex(CentreOf(c)).ToPos().DistSquared(posFrom);
        // Rings do not visit cells in numeric order, so ties need the explicit number comparison.
        if (d < fBest || (d == fBest && c < cBest))
        {
            fBest = d;
            cBest = c;
        }
    }

    STilePos CellOrigin(int c) const
    {
        return STilePos((c % m_cCellsPerRow) * m_params.nCellSize, (c / m_cCellsPerRow) * m_params.nCellSize);
    }

    STilePos CentreOf(int c) const
    {
        // With 10 cells per row and size 8, cell 13 starts at (24, 8) and its centre is (28, 12).
        const STilePos tpos = CellOrigin(c);
        return STilePos(tpos.x + m_params.nCellSize / 2, tpos.y + m_params.nCellSize / 2);
    }

    void RefreshCell(int c)
    {
        if (!m_abDirty[c])
            return;
        m_abDirty[c] = false;
        const STilePos tposOrigin = CellOrigin(c);
        bool bOccupied = false;
        // One match settles the cell, so both loops stop at the first object found.
        for (int x = tposOrigin.x; x < tposOrigin.x + m_params.nCellSize && !bOccupied; ++x)
            for (int y = tposOrigin.y; y < tposOrigin.y + m_params.nCellSize && !bOccupied; ++y)
                bOccupied = g_pFirstTile[STilePos(x, y).TileIndex()].FindObjectWithCast(m_params.nCastType,
                                                                                        false) != nullptr;
        if (bOccupied != m_abOccupied[c])
        {
            m_abOccupied[c] = bOccupied;
            m_bResultsChanged = true;
        }
    }

    bool m_bRefreshPending = true;
    bool m_bResultsChanged = false;
    Base::TStack<bool> m_abDirty;
    Base::TStack<bool> m_abOccupied;
    Base::TStack<STileIndex> m_aResults;
    int m_cCells = 0;
    int m_cCellsPerRow = 0;
    unsigned m_cChanges = 0;
    SMapObjFinderParams m_params;
};

} // namespace

IMapObjFinder* CreateMapObjFinder(const SMapObjFinderParams& params)
{
    return new CMapObjFinder(params);
}

namespace
{
IMapObjFinder* s_pPileFinder = nullptr;
IMapObjFinder* s_pHutFinder = nullptr;
} // namespace

IMapObjFinder* GetPileFinder()
{
    return s_pPileFinder;
}

IMapObjFinder* GetHutFinder()
{
    return s_pHutFinder;
}

void CreateGameMapObjFinders()
{
    // Deletes an earlier pair first, so a repeated call leaks nothing; finder pointers fetched
    // before it become invalid.
    DestroyGameMapObjFinders();
    s_pPileFinder = CreateMapObjFinder(SMapObjFinderParams{44, 8});
    s_pHutFinder = CreateMapObjFinder(SMapObjFinderParams{53, 8});
}

void DestroyGameMapObjFinders()
{
    // Deleting null does nothing and both pointers are reset, so this may run before any creation
    // or twice in a row.
    delete s_pPileFinder;
    s_pPileFinder = nullptr;
    delete s_pHutFinder;
    s_pHutFinder = nullptr;
}

} // namespace Game

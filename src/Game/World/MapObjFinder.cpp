#include "Game/World/MapObjFinder.h"

#include "Game/World/GameTile.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

class CMapObjFinder final : public IMapObjFinder
{
public:
    explicit CMapObjFinder(const SMapObjFinderParams& params) : m_params(params)
    {
        const int nSize = m_params.nCellSize > 0 ? m_params.nCellSize : 1;
        m_params.nCellSize = nSize;
        m_cCells = (g_nMapTileWidth * g_nMapTileHeight) / (nSize * nSize);
        m_cCellsPerRow = g_nMapTileWidth / nSize;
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

    void FindNearest(SPos& posOut, const SPos& posFrom) override
    {
        posOut = SPos(-1.0f, -1.0f);
        float fBest = 1e13f;
        Base::TStack<STileIndex>& aFound = GetFoundTiles();
        for (int i = 0; i < aFound.Count(); ++i)
        {
            const SPos pos = aFound[i].ToPos();
            const float d = pos.DistSquared(posFrom);
            if (d < fBest)
            {
                fBest = d;
                posOut = pos;
            }
        }
    }

    const SMapObjFinderParams& GetParams() const override { return m_params; }

    void OnTileChanged(const STileIndex& ti) override
    {
        m_bRefreshPending = true;
        BASE_ASSERT_TEXT(ti.IsOnMap(), "ti.IsOnMap()");
        if (!ti.IsOnMap())
            return;
        const int nColumn = ti.i % g_nMapTileWidth;
        const int nRow = ti.i / g_nMapTileWidth;
        const int nCellColumn = nColumn / m_params.nCellSize;
        const int c = (nRow / m_params.nCellSize) * m_cCellsPerRow + nCellColumn;
        // A tile of a partial strip at the edge lies in no cell.
        if (nCellColumn < m_cCellsPerRow && c < m_cCells)
            m_abDirty[c] = true;
    }

private:
    STilePos CellOrigin(int c) const
    {
        return STilePos((c % m_cCellsPerRow) * m_params.nCellSize, (c / m_cCellsPerRow) * m_params.nCellSize);
    }

    STilePos CentreOf(int c) const
    {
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
    DestroyGameMapObjFinders();
    s_pPileFinder = CreateMapObjFinder(SMapObjFinderParams{44, 8});
    s_pHutFinder = CreateMapObjFinder(SMapObjFinderParams{53, 8});
}

void DestroyGameMapObjFinders()
{
    delete s_pPileFinder;
    s_pPileFinder = nullptr;
    delete s_pHutFinder;
    s_pHutFinder = nullptr;
}

} // namespace Game

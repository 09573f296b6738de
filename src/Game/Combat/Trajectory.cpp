/*
 * Decides whether terrain blocks a shot between two tiles, comparing the altitudes along a line
 * with a height that changes evenly from start to end. Results are cached separately for each arc,
 * so they outlast a change of altitude until the caches are cleared. A walk keeps its running
 * state in members, so two walks must not overlap.
 */
#include "Game/Combat/Trajectory.h"

#include "Game/World/GameTile.h"

#include <cstdlib>

namespace Game
{

namespace
{

CTrajectoryImpl s_trajectory;

int64_t CacheKey(STileIndex tiStart, STileIndex tiEnd)
{
    // The unsigned cast keeps a negative end index from overwriting the start's half. The key is
    // directional, as a high arc lifts the start height alone.
    return (int64_t(tiStart.i) << 32) | int64_t(uint32_t(tiEnd.i));
}

} // namespace

CTrajectoryImpl* g_pTrajectory = &s_trajectory;

bool CTrajectoryImpl::FindLineOfFireObstruction(STileIndex& tiBlock, bool bHighArc, STileIndex tiStart,
                                                STileIndex tiEnd)
{
    if (!m_bCachesCreated)
    {
        m_cacheLow.Resize(c_cCacheEntries);
        m_cacheHigh.Resize(c_cCacheEntries);
        m_bCachesCreated = true;
    }
    tiBlock = STileIndex();
    if (tiStart == tiEnd || !tiStart.IsOnMap() || !tiEnd.IsOnMap())
        return false;
    const STilePos a(tiStart), b(tiEnd);
    // Neighbours always see each other, whatever their heights.
    if (std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1)
        return false;
    TCache& cache = Cache(bHighArc);
    const int64_t key = CacheKey(tiStart, tiEnd);
    int iResult;
    if (const int* p = cache.Find(key))
        iResult = *p;
    else
    {
        iResult = Walk(bHighArc, tiStart, tiEnd);
        // A full cache is emptied whole, which bounds its size.
        if (cache.Count() >= c_cCacheEntries)
            cache.RemoveAll();
        cache.Add(iResult, key);
    }
    // Unchecked, because -1 stands for a clear line.
    tiBlock = STileIndex::Unchecked(iResult);
    return iResult >= 0;
}

int CTrajectoryImpl::Walk(bool bHighArc, STileIndex tiStart, STileIndex tiEnd)
{
    const STilePos a(tiStart), b(tiEnd);
    // Never 0, as the caller has turned away equal tiles. From (0,0) to (3,1) is 4 steps, so a
    // rise of 2 adds 0.5 a step.
    const int steps = std::abs(a.x - b.x) + std::abs(a.y - b.y);
    m_fStartHeight = tiStart.GetGameTile()->GetAltitude() + (bHighArc ? c_fHighArcLift : c_fLowArcLift);
    m_fEndHeight = tiEnd.GetGameTile()->GetAltitude() + c_fLowArcLift;
    m_fStep = (m_fEndHeight - m_fStartHeight) / float(steps);
    m_fHeight = m_fStartHeight;
    m_ptLast = Base::TVector2D<int>(a.x, a.y);
    if (BreshLine(Base::TVector2D<int>(a.x, a.y), Base::TVector2D<int>(b.x, b.y)))
        return -1;
    return STilePos(m_ptLast.x, m_ptLast.y).TileIndex();
}

bool CTrajectoryImpl::PlotPoint(const Base::TVector2D<int>& pt)
{
    if (pt.x != m_ptLast.x)
        m_fHeight += m_fStep;
    // A diagonal move adds two steps, matching the count in Walk.
    if (pt.y != m_ptLast.y)
        m_fHeight += m_fStep;
    // Recorded before the altitude test, so that Walk can return the tile that failed it.
    m_ptLast = pt;
    const STilePos tpos(pt.x, pt.y);
    if (!tpos.IsOnMap())
        return true;
    return (g_pFirstTile + tpos.TileIndex())->GetAltitude() <= m_fHeight;
}

void CTrajectoryImpl::ClearTrajectoryCaches(int /*nIgnored*/)
{
    m_cacheLow.RemoveAll();
    m_cacheHigh.RemoveAll();
}

} // namespace Game

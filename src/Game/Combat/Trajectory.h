// The trajectory plotter: whether terrain blocks the line of fire between two tiles, and which
// tile blocks it. The line is our Bresenham walk from the start tile to the end tile; its height
// runs from the start tile's altitude + 3.5 (high arc) or + 0.8 (low arc) to the end tile's
// altitude + 0.8, changing one step for every x change and one for every y change (a diagonal
// step counts twice). The first tile whose altitude rises above the line blocks it.
//
//   STileIndex tiBlock;
//   if (g_pTrajectory->FindLineOfFireObstruction(tiBlock, false, tiFrom, tiTo)) ...
//
// Answers are cached per arc and per (start, end); a full cache (200 entries) is emptied before
// the next answer goes in. Walls call ClearTrajectoryCaches when they rise or fall.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/Hash.h"
#include "outside/Base/Plotter.h"

#include <cstdint>

namespace Game
{

class CTrajectoryImpl : public Base::IPlotter
{
public:
    static constexpr int c_cCacheEntries = 200;
    static constexpr float c_fHighArcLift = 3.5f;
    static constexpr float c_fLowArcLift = 0.8f;

    // True when a tile rises above the line; tiBlock is that tile, or -1 when the line is clear.
    bool FindLineOfFireObstruction(STileIndex& tiBlock, bool bHighArc, STileIndex tiStart, STileIndex tiEnd);
    // Empties both caches; the argument is accepted and ignored.
    void ClearTrajectoryCaches(int nIgnored = 0);
    int GetCachedCount(bool bHighArc) const { return Cache(bHighArc).Count(); }

    bool PlotPoint(const Base::TVector2D<int>& pt) override;

private:
    using TCache = Base::THashMap<int, int64_t>;
    TCache& Cache(bool bHighArc) { return bHighArc ? m_cacheHigh : m_cacheLow; }
    const TCache& Cache(bool bHighArc) const { return bHighArc ? m_cacheHigh : m_cacheLow; }
    int Walk(bool bHighArc, STileIndex tiStart, STileIndex tiEnd);

    TCache m_cacheLow;
    TCache m_cacheHigh;
    bool m_bCachesCreated = false;
    Base::TVector2D<int> m_ptLast;
    float m_fHeight = 0.0f;
    float m_fStartHeight = 0.0f;
    float m_fEndHeight = 0.0f;
    float m_fStep = 0.0f;
};

// The one plotter of the game library.
extern CTrajectoryImpl* g_pTrajectory;

} // namespace Game

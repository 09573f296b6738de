#include "outside/Util/RegionMap.h"

#include "outside/Base/Assert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace Util
{

namespace
{

constexpr int c_nSectorSide = 16;
constexpr float c_fDefaultHighLevelDist = 24.0f;
constexpr int c_nDestAdjustRadius = 3;
// The most region numbers the kept routes may hold (16 MB); past it they are all dropped.
constexpr size_t c_cMaxKeptRouteEntries = size_t(4) << 20;

struct SLink
{
    int iRegion;
    float fCost;
    bool operator<(const SLink& o) const
    {
        return iRegion != o.iRegion ? iRegion < o.iRegion : fCost < o.fCost;
    }
    bool operator==(const SLink& o) const { return iRegion == o.iRegion && fCost == o.fCost; }
};

// The last carving finished on this thread. A carving of the same blocked tiles (another mover's
// map that the same tiles block, or a map carved again over unchanged ground) takes its regions,
// waypoints and links, which depend on nothing else.
struct SKeptCarving
{
    STilePos size;
    std::vector<char> aBlocked;
    std::vector<int> aiRegion;
    std::vector<STilePos> aWaypoints;
    std::vector<std::vector<SLink>> aLinks;

    bool IsFor(const STilePos& sizeMap, const std::vector<char>& aBlockedMap) const
    {
        return !aBlocked.empty() && size == sizeMap && aBlocked == aBlockedMap;
    }
};
thread_local SKeptCarving t_keptCarving;
// While a flood runs, each tile blocked or given its region; one for the thread's floods, kept
// for its room.
thread_local std::vector<char> t_aClosed;

class CShortestPathManager final : public IShortestPathManager, private IHighLevelGraph
{
public:
    CShortestPathManager(const STilePos& sizeMap, IHighLevelPathingSink* pSink)
        : m_size(std::max(0, sizeMap.x), std::max(0, sizeMap.y)), m_pSink(pSink)
    {
    }

    void Release() override { delete this; }
    void SetReferenceUnit(void* pMover) override { m_pMover = pMover; }

    void PrepareCarving() override
    {
        Restamp();
        m_bRegionsAsKept = false;
        m_aBlocked.clear();
        ClearRegions();
        m_aWaypoints.clear();
        m_aLinks.clear();
        m_aiPart.clear();
        m_aaRouteTrees.clear();
        if (m_pSink != nullptr)
            m_pSink->OnCarvingBegin(m_pMover);
    }

    void CarveUpMapIntoRegions() override;
    void FinishCarving() override;
    // Every tile without a region, the map's size of them.
    void ClearRegions();

    void LinkWarpGates() override
    {
        Restamp();
        if (m_pSink != nullptr)
            m_pSink->AddWarpGateLinks(*this);
        SortLinks();
        FindParts();
    }

    unsigned long long GetCarvingStamp() const override { return m_nStamp; }

    int GetRegion(const STilePos& t) const override
    {
        if (!IsOnMap(t) || m_aiRegion.empty())
            return INVALID_REGION;
        return m_aiRegion[size_t(Index(t))];
    }

    int GetRegionCount() const override { return int(m_aWaypoints.size()); }

    bool IsReachable(const STilePos& a, const STilePos& b) const override
    {
        const int ra = GetRegion(a);
        const int rb = GetRegion(b);
        return ra != INVALID_REGION && rb != INVALID_REGION && size_t(ra) < m_aiPart.size() &&
               size_t(rb) < m_aiPart.size() && m_aiPart[size_t(ra)] == m_aiPart[size_t(rb)];
    }

    bool IsHighLevelRecommended(const STilePos& from, STilePos& to, float fMaxDist) const override
    {
        if (GetRegion(to) == INVALID_REGION && !AdjustToOpenTile(to))
            return false;
        const float fDist = fMaxDist < 0.0f ? c_fDefaultHighLevelDist : fMaxDist;
        const float dx = float(to.x - from.x);
        const float dy = float(to.y - from.y);
        return dx * dx + dy * dy > fDist * fDist && IsReachable(from, to);
    }

    bool GetWaypoints(const STilePos& from, const STilePos& to,
                      Base::TStack<Base::TVector2D<int>>& waypoints) const override;
    float GetApproxPathDistance(const STilePos& from, const STilePos& to) const override;

private:
    // High-level graph face: warp-gate links join the regions of their two tiles at no cost.
    void AddLink(const STilePos& a, const STilePos& b, float fCost) override
    {
        Restamp();
        const int ra = GetRegion(a);
        const int rb = GetRegion(b);
        if (ra == INVALID_REGION || rb == INVALID_REGION || ra == rb)
            return;
        const float fLinkCost = std::max(fCost, 0.0f);
        m_aaRouteTrees.clear();
        m_aLinks[size_t(ra)].push_back({rb, fLinkCost});
        m_aLinks[size_t(rb)].push_back({ra, fLinkCost});
    }

    bool IsOnMap(const STilePos& t) const { return t.x >= 0 && t.y >= 0 && t.x < m_size.x && t.y < m_size.y; }
    int Index(const STilePos& t) const { return t.y * m_size.x + t.x; }
    bool AdjustToOpenTile(STilePos& to) const
    {
        float fBest = 1.0e30f;
        STilePos best;
        for (int dy = -c_nDestAdjustRadius; dy <= c_nDestAdjustRadius; ++dy)
            for (int dx = -c_nDestAdjustRadius; dx <= c_nDestAdjustRadius; ++dx)
            {
                const STilePos t(to.x + dx, to.y + dy);
                const float d = float(dx * dx + dy * dy);
                if (d < fBest && GetRegion(t) != INVALID_REGION)
                {
                    fBest = d;
                    best = t;
                }
            }
        if (fBest == 1.0e30f)
            return false;
        to = best;
        return true;
    }

    void SortLinks()
    {
        for (std::vector<SLink>& links : m_aLinks)
        {
            std::sort(links.begin(), links.end());
            links.erase(std::unique(links.begin(), links.end()), links.end());
        }
    }

    // Floods every region of the blocked tiles afresh.
    void FloodRegions();
    // Gives region r to every open tile of its sector that iStart reaches, closing them in aClosed.
    void FloodRegion(int iStart, int r, char* aClosed);
    // True when tile i starts a sector of the map's full size whose tiles are all open; a sector
    // met first at such a tile is one region, filled without a flood.
    bool IsOpenSectorAt(int i) const;
    void FillSector(int i, int r, char* aClosed);
    void FindWaypoints();
#ifndef NDEBUG
    // The waypoints as a look at every tile finds them, to check those found from the runs by.
    std::vector<STilePos> FindWaypointsTileByTile() const;
#endif
    // Neighbours where a step joins two regions, weighed by the distance between waypoints.
    void FindLinks();
    void FindParts();
#ifndef NDEBUG
    // The regions as the flood over each tile's eight steps numbers them, to check the carving by.
    std::vector<int> CarveByEightSteps() const;
#endif
    // The routes from one region to every other (each region's predecessor on its route),
    // worked out whole at the first route asked from that region and kept until the graph changes.
    const std::vector<int>& RouteTreeFrom(int rFrom) const;
    void FindRoutes(int rFrom, int rStop, std::vector<int>& aPrev) const;
    // The regions of the route after rFrom up to rTo, in travel order (good until the next call).
    const std::vector<int>& RouteBetween(int rFrom, int rTo) const;

    STilePos m_size;
    IHighLevelPathingSink* m_pSink;
    void* m_pMover = nullptr;
    // This map's carving stamp, from the process's count of carvings and links.
    unsigned long long m_nStamp = 0;
    void Restamp()
    {
        static std::atomic<unsigned long long> s_nLastStamp{0};
        m_nStamp = ++s_nLastStamp;
    }
    std::vector<char> m_aBlocked;
    // The steps from (x, y) that leave the map.
    uint8_t StepsLeavingMap(int x, int y) const;
    // The flood's runs of tiles along a row, region by region: those of region r from
    // m_aiFirstRun[r] up to m_aiFirstRun[r + 1]; kept from carving to carving for their room.
    struct SRun
    {
        int y, x0, x1;
    };
    std::vector<SRun> m_aRuns;
    std::vector<int> m_aiFirstRun;
    int m_cRegions = 0;
    // The regions were taken from the kept carving, so waypoints and links can be too.
    bool m_bRegionsAsKept = false;
    std::vector<int> m_aiRegion;
    std::vector<STilePos> m_aWaypoints;
    std::vector<std::vector<SLink>> m_aLinks;
    std::vector<int> m_aiPart;
    // By source region, empty until asked; every change to the links drops them all.
    mutable std::vector<std::vector<int>> m_aaRouteTrees;
    mutable size_t m_cKeptRoutes = 0;
    mutable std::vector<int> m_aRoute;
};

// The eight steps; a set of them is a mask of one bit each.
constexpr int c_adxStep[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int c_adyStep[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr uint8_t StepBitsWhere(bool (*pfnTest)(int dx, int dy))
{
    uint8_t bits = 0;
    for (int d = 0; d < 8; ++d)
        if (pfnTest(c_adxStep[d], c_adyStep[d]))
            bits = uint8_t(bits | (1 << d));
    return bits;
}
constexpr uint8_t c_bitsWest = StepBitsWhere([](int dx, int) { return dx < 0; });
constexpr uint8_t c_bitsEast = StepBitsWhere([](int dx, int) { return dx > 0; });
constexpr uint8_t c_bitsNorth = StepBitsWhere([](int, int dy) { return dy < 0; });
constexpr uint8_t c_bitsSouth = StepBitsWhere([](int, int dy) { return dy > 0; });

// The steps from a tile that leave its sector, by its place in the sector across and down.
constexpr auto c_aStepsLeavingAcross = []
{
    std::array<uint8_t, c_nSectorSide> a{};
    a[0] = c_bitsWest;
    a[c_nSectorSide - 1] = c_bitsEast;
    return a;
}();
constexpr auto c_aStepsLeavingDown = []
{
    std::array<uint8_t, c_nSectorSide> a{};
    a[0] = c_bitsNorth;
    a[c_nSectorSide - 1] = c_bitsSouth;
    return a;
}();
uint8_t StepsLeavingSector(int x, int y)
{
    return uint8_t(c_aStepsLeavingAcross[unsigned(x) % c_nSectorSide] | c_aStepsLeavingDown[unsigned(y) % c_nSectorSide]);
}

// True when one of the eight bytes from p is 0.
bool HasOpenByte(const char* p)
{
    constexpr uint64_t c_nEachByte = 0x0101010101010101ull;
    uint64_t n;
    std::memcpy(&n, p, sizeof(n));
    return ((n - c_nEachByte) & ~n & (c_nEachByte << 7)) != 0;
}

uint8_t CShortestPathManager::StepsLeavingMap(int x, int y) const
{
    return uint8_t((x == 0 ? c_bitsWest : 0) | (x == m_size.x - 1 ? c_bitsEast : 0) | (y == 0 ? c_bitsNorth : 0) |
                   (y == m_size.y - 1 ? c_bitsSouth : 0));
}

void CShortestPathManager::ClearRegions()
{
    m_aiRegion.assign(size_t(m_size.x) * size_t(m_size.y), INVALID_REGION);
}

void CShortestPathManager::CarveUpMapIntoRegions()
{
    Restamp();
    const size_t cTiles = size_t(m_size.x) * size_t(m_size.y);
    m_aBlocked.assign(cTiles, 0);
    if (m_pSink == nullptr)
        std::fill(m_aBlocked.begin(), m_aBlocked.end(), char(1));
    else if (cTiles != 0)
        m_pSink->FindBlockedTiles(m_size, m_pMover, m_aBlocked.data());
    m_bRegionsAsKept = t_keptCarving.IsFor(m_size, m_aBlocked);
    if (m_bRegionsAsKept)
    {
        m_aiRegion = t_keptCarving.aiRegion;
        m_cRegions = int(t_keptCarving.aWaypoints.size());
        return;
    }
    FloodRegions();
}

void CShortestPathManager::FloodRegions()
{
    ClearRegions();
    m_aRuns.clear();
    m_aiFirstRun.clear();
    m_cRegions = 0;
    t_aClosed = m_aBlocked;
    char* const aClosed = t_aClosed.data();
    const int cTiles = int(m_aiRegion.size());
    for (int iBlock = 0; iBlock < cTiles; iBlock += 8)
    {
        // Eight tiles blocked or reached are passed at once.
        const int iEnd = std::min(iBlock + 8, cTiles);
        if (iEnd - iBlock == 8 && !HasOpenByte(aClosed + iBlock))
            continue;
        for (int i = iBlock; i < iEnd; ++i)
            if (!aClosed[i])
            {
                m_aiFirstRun.push_back(int(m_aRuns.size()));
                if (IsOpenSectorAt(i))
                    FillSector(i, m_cRegions++, aClosed);
                else
                    FloodRegion(i, m_cRegions++, aClosed);
            }
    }
    m_aiFirstRun.push_back(int(m_aRuns.size()));
#ifndef NDEBUG
    BASE_ASSERT_TEXT(m_aiRegion == CarveByEightSteps(), "regions flooded by runs as by eight steps");
#endif
}

// Asked at an unreached tile: at a sector's first tile that means the sector has no region yet,
// so only its blocking is looked at.
bool CShortestPathManager::IsOpenSectorAt(int i) const
{
    const int w = m_size.x;
    const int x = i % w, y = i / w;
    if (x % c_nSectorSide != 0 || y % c_nSectorSide != 0 || x + c_nSectorSide > w || y + c_nSectorSide > m_size.y)
        return false;
    static_assert(c_nSectorSide == 2 * sizeof(uint64_t), "a sector's row is read as two words");
    const char* pRow = m_aBlocked.data() + i;
    for (int dy = 0; dy < c_nSectorSide; ++dy, pRow += w)
    {
        uint64_t aWords[2];
        std::memcpy(aWords, pRow, sizeof(aWords));
        if ((aWords[0] | aWords[1]) != 0)
            return false;
    }
    return true;
}

// Region r is the whole sector from tile i: one run a row, as the flood from its first tile finds them.
void CShortestPathManager::FillSector(int i, int r, char* aClosed)
{
    const int w = m_size.x;
    const int x = i % w, y = i / w;
    for (int dy = 0; dy < c_nSectorSide; ++dy)
    {
        std::fill_n(m_aiRegion.begin() + (i + dy * w), c_nSectorSide, r);
        std::fill_n(aClosed + (i + dy * w), c_nSectorSide, char(1));
        m_aRuns.push_back({y + dy, x, x + c_nSectorSide - 1});
    }
}

// Within a sector a diagonal step needs both orthogonal tiles open, and those lie in the sector
// too, so the orthogonal steps reach all that the eight do: the flood fills runs along a row and
// looks for open tiles above and below each run.
void CShortestPathManager::FloodRegion(int iStart, int r, char* aClosed)
{
    const int w = m_size.x;
    const int xStart = iStart % w, yStart = iStart / w;
    const int xFirst = xStart - xStart % c_nSectorSide, yFirst = yStart - yStart % c_nSectorSide;
    const int xLast = std::min(xFirst + c_nSectorSide, w) - 1, yLast = std::min(yFirst + c_nSectorSide, m_size.y) - 1;
    auto isUnreached = [&](int i) { return !aClosed[i]; };
    // Fills the run through (x, y), an unreached tile; gives its last column.
    auto fillRun = [&](int x, int y)
    {
        const int iRow = y * w;
        int x0 = x, x1 = x;
        while (x0 > xFirst && isUnreached(iRow + x0 - 1))
            --x0;
        while (x1 < xLast && isUnreached(iRow + x1 + 1))
            ++x1;
        std::fill(m_aiRegion.begin() + iRow + x0, m_aiRegion.begin() + iRow + x1 + 1, r);
        std::fill(aClosed + iRow + x0, aClosed + iRow + x1 + 1, char(1));
        m_aRuns.push_back({y, x0, x1});
        return x1;
    };
    const size_t iFirstRun = m_aRuns.size();
    fillRun(xStart, yStart);
    for (size_t q = iFirstRun; q < m_aRuns.size(); ++q)
    {
        const SRun run = m_aRuns[q];
        for (const int y : {run.y - 1, run.y + 1})
        {
            if (y < yFirst || y > yLast)
                continue;
            for (int x = run.x0; x <= run.x1; ++x)
                if (isUnreached(y * w + x))
                    x = fillRun(x, y);
        }
    }
}

#ifndef NDEBUG
std::vector<int> CShortestPathManager::CarveByEightSteps() const
{
    const int w = m_size.x, h = m_size.y;
    auto isOpen = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && !m_aBlocked[size_t(y * w + x)]; };
    std::vector<int> aiRegion(m_aBlocked.size(), INVALID_REGION);
    std::vector<int> queue;
    int cRegions = 0;
    for (int i = 0; i < w * h; ++i)
    {
        if (m_aBlocked[size_t(i)] || aiRegion[size_t(i)] != INVALID_REGION)
            continue;
        aiRegion[size_t(i)] = cRegions;
        queue.assign(1, i);
        for (size_t q = 0; q < queue.size(); ++q)
        {
            const int x = queue[q] % w, y = queue[q] / w;
            for (int d = 0; d < 8; ++d)
            {
                const int xn = x + c_adxStep[d], yn = y + c_adyStep[d];
                if (!isOpen(xn, yn) || !isOpen(xn, y) || !isOpen(x, yn) || xn / c_nSectorSide != x / c_nSectorSide ||
                    yn / c_nSectorSide != y / c_nSectorSide || aiRegion[size_t(yn * w + xn)] != INVALID_REGION)
                    continue;
                aiRegion[size_t(yn * w + xn)] = cRegions;
                queue.push_back(yn * w + xn);
            }
        }
        ++cRegions;
    }
    return aiRegion;
}
#endif

void CShortestPathManager::FinishCarving()
{
    Restamp();
    if (m_bRegionsAsKept && t_keptCarving.IsFor(m_size, m_aBlocked))
    {
        m_bRegionsAsKept = false;
        m_aWaypoints = t_keptCarving.aWaypoints;
        m_aLinks = t_keptCarving.aLinks;
        FindParts();
        return;
    }
    // Regions taken from a carving kept no longer: flooded again for their runs.
    if (m_bRegionsAsKept)
        FloodRegions();
    m_bRegionsAsKept = false;
    FindWaypoints();
    FindLinks();
    SortLinks();
    FindParts();
    // Assigned member by member, so that the kept lists keep their room for the next carving.
    t_keptCarving.size = m_size;
    t_keptCarving.aBlocked = m_aBlocked;
    t_keptCarving.aiRegion = m_aiRegion;
    t_keptCarving.aWaypoints = m_aWaypoints;
    t_keptCarving.aLinks = m_aLinks;
}

// Each region's waypoint: its open tile nearest the mean of its tiles, the first in row order on
// ties. Along a run the distance only grows away from the mean, so each run offers the one or two
// tiles beside the mean's column; sums of whole numbers are exact, as those of the tiles one by one.
void CShortestPathManager::FindWaypoints()
{
    const int w = m_size.x;
    m_aWaypoints.assign(size_t(m_cRegions), STilePos());
    for (int r = 0; r < m_cRegions; ++r)
    {
        const SRun* pFirst = m_aRuns.data() + m_aiFirstRun[size_t(r)];
        const SRun* pEnd = m_aRuns.data() + m_aiFirstRun[size_t(r) + 1];
        int64_t nSumX = 0, nSumY = 0, cTiles = 0;
        for (const SRun* pRun = pFirst; pRun != pEnd; ++pRun)
        {
            const int64_t cRun = pRun->x1 - pRun->x0 + 1;
            nSumX += (pRun->x0 + pRun->x1) * cRun / 2;
            nSumY += pRun->y * cRun;
            cTiles += cRun;
        }
        const double fMeanX = double(nSumX) / double(cTiles);
        const double fMeanY = double(nSumY) / double(cTiles);
        const int xBelowMean = int(fMeanX);
        double fBest = 1.0e300;
        int iBest = 0;
        for (const SRun* pRun = pFirst; pRun != pEnd; ++pRun)
        {
            const double dy = pRun->y - fMeanY;
            for (const int xNear : {xBelowMean, xBelowMean + 1})
            {
                const int x = std::clamp(xNear, pRun->x0, pRun->x1);
                const double dx = x - fMeanX;
                const int i = pRun->y * w + x;
                if (dx * dx + dy * dy < fBest || (dx * dx + dy * dy == fBest && i < iBest))
                {
                    fBest = dx * dx + dy * dy;
                    iBest = i;
                }
            }
        }
        m_aWaypoints[size_t(r)] = STilePos(iBest % w, iBest / w);
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(m_aWaypoints == FindWaypointsTileByTile(), "waypoints from runs as from every tile");
#endif
}

#ifndef NDEBUG
std::vector<STilePos> CShortestPathManager::FindWaypointsTileByTile() const
{
    const int w = m_size.x;
    std::vector<double> aMeanX(size_t(m_cRegions), 0.0), aMeanY(size_t(m_cRegions), 0.0);
    std::vector<int> aCount(size_t(m_cRegions), 0);
    for (int y = 0; y < m_size.y; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int r = m_aiRegion[size_t(y * w + x)];
            if (r == INVALID_REGION)
                continue;
            aMeanX[size_t(r)] += x;
            aMeanY[size_t(r)] += y;
            ++aCount[size_t(r)];
        }
    for (int r = 0; r < m_cRegions; ++r)
    {
        aMeanX[size_t(r)] /= aCount[size_t(r)];
        aMeanY[size_t(r)] /= aCount[size_t(r)];
    }
    std::vector<double> aBest(size_t(m_cRegions), 1.0e300);
    std::vector<STilePos> aWaypoints(static_cast<size_t>(m_cRegions));
    for (int y = 0; y < m_size.y; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int r = m_aiRegion[size_t(y * w + x)];
            if (r == INVALID_REGION)
                continue;
            const double dx = x - aMeanX[size_t(r)];
            const double dy = y - aMeanY[size_t(r)];
            if (dx * dx + dy * dy < aBest[size_t(r)])
            {
                aBest[size_t(r)] = dx * dx + dy * dy;
                aWaypoints[size_t(r)] = STilePos(x, y);
            }
        }
    return aWaypoints;
}
#endif

// A step within a sector never joins two regions (the region took in all it reaches), so only the
// tiles at sector edges are asked, for the steps that leave their sector.
void CShortestPathManager::FindLinks()
{
    const int w = m_size.x;
    m_aLinks.resize(size_t(m_cRegions));
    for (std::vector<SLink>& links : m_aLinks)
        links.clear();
    // A step is open when the tile it reaches and, for a diagonal, both orthogonal tiles are: for
    // an orthogonal step the offsets across and down are the tile it reaches and the tile it leaves.
    int aiOffset[8], aiOffsetAcross[8], aiOffsetDown[8];
    for (int d = 0; d < 8; ++d)
    {
        aiOffsetAcross[d] = c_adxStep[d];
        aiOffsetDown[d] = c_adyStep[d] * w;
        aiOffset[d] = aiOffsetAcross[d] + aiOffsetDown[d];
    }
    auto linkFrom = [&](int x, int y)
    {
        const int i = y * w + x;
        const int r = m_aiRegion[size_t(i)];
        if (r == INVALID_REGION)
            return;
        std::vector<SLink>& links = m_aLinks[size_t(r)];
        for (unsigned steps = StepsLeavingSector(x, y) & ~StepsLeavingMap(x, y); steps != 0; steps &= steps - 1)
        {
            const int d = __builtin_ctz(steps);
            // The region just linked first: a step to it needs no look at the orthogonal tiles.
            const int rn = m_aiRegion[size_t(i + aiOffset[d])];
            if (rn == INVALID_REGION || (!links.empty() && links.back().iRegion == rn))
                continue;
            if (m_aiRegion[size_t(i + aiOffsetAcross[d])] == INVALID_REGION ||
                m_aiRegion[size_t(i + aiOffsetDown[d])] == INVALID_REGION)
                continue;
            const STilePos delta = m_aWaypoints[size_t(rn)] - m_aWaypoints[size_t(r)];
            links.push_back({rn, std::sqrt(float(delta.x * delta.x + delta.y * delta.y))});
        }
    };
    for (int y = 0; y < m_size.y; ++y)
    {
        const int yInSector = y % c_nSectorSide;
        if (yInSector == 0 || yInSector == c_nSectorSide - 1)
            for (int x = 0; x < w; ++x)
                linkFrom(x, y);
        else
            for (int x = 0; x < w; x += c_nSectorSide)
            {
                linkFrom(x, y);
                if (x + c_nSectorSide - 1 < w)
                    linkFrom(x + c_nSectorSide - 1, y);
            }
    }
}

void CShortestPathManager::FindParts()
{
    m_aaRouteTrees.clear();
    m_aiPart.assign(m_aLinks.size(), -1);
    std::vector<int> queue;
    int cParts = 0;
    for (size_t r = 0; r < m_aLinks.size(); ++r)
    {
        if (m_aiPart[r] != -1)
            continue;
        m_aiPart[r] = cParts;
        queue.assign(1, int(r));
        for (size_t q = 0; q < queue.size(); ++q)
            for (const SLink& link : m_aLinks[size_t(queue[q])])
                if (m_aiPart[size_t(link.iRegion)] == -1)
                {
                    m_aiPart[size_t(link.iRegion)] = cParts;
                    queue.push_back(link.iRegion);
                }
        ++cParts;
    }
}

// Dijkstra over regions from rFrom, stopping when rStop is popped (-1: never); the heap pops the
// lowest distance, then the lower region number. A region's predecessor is final once the region
// is popped (costs are never negative, so no later pop offers a shorter way), so a run that goes
// on past a destination leaves the same route to it.
void CShortestPathManager::FindRoutes(int rFrom, int rStop, std::vector<int>& aPrev) const
{
    using TEntry = std::pair<float, int>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> open;
    std::vector<float> aDist(m_aLinks.size(), 1.0e30f);
    aPrev.assign(m_aLinks.size(), -1);
    aDist[size_t(rFrom)] = 0.0f;
    open.push({0.0f, rFrom});
    while (!open.empty())
    {
        const auto [fDist, r] = open.top();
        open.pop();
        if (fDist != aDist[size_t(r)])
            continue;
        if (r == rStop)
            break;
        for (const SLink& link : m_aLinks[size_t(r)])
        {
            const float fNew = fDist + link.fCost;
            if (fNew < aDist[size_t(link.iRegion)])
            {
                aDist[size_t(link.iRegion)] = fNew;
                aPrev[size_t(link.iRegion)] = r;
                open.push({fNew, link.iRegion});
            }
        }
    }
}

const std::vector<int>& CShortestPathManager::RouteTreeFrom(int rFrom) const
{
    if (m_aaRouteTrees.size() != m_aLinks.size() ||
        (m_aaRouteTrees[size_t(rFrom)].empty() && (m_cKeptRoutes + 1) * m_aLinks.size() > c_cMaxKeptRouteEntries))
    {
        m_aaRouteTrees.assign(m_aLinks.size(), {});
        m_cKeptRoutes = 0;
    }
    std::vector<int>& aPrev = m_aaRouteTrees[size_t(rFrom)];
    if (aPrev.empty())
    {
        FindRoutes(rFrom, -1, aPrev);
        ++m_cKeptRoutes;
    }
    return aPrev;
}

// The regions of the route after rFrom up to rTo, in travel order.
void CollectRoute(const std::vector<int>& aPrev, int rFrom, int rTo, std::vector<int>& route)
{
    route.clear();
    for (int r = rTo; r != rFrom && r != -1; r = aPrev[size_t(r)])
        route.push_back(r);
    std::reverse(route.begin(), route.end());
}

const std::vector<int>& CShortestPathManager::RouteBetween(int rFrom, int rTo) const
{
    CollectRoute(RouteTreeFrom(rFrom), rFrom, rTo, m_aRoute);
#ifndef NDEBUG
    std::vector<int> aPrevAnew, routeAnew;
    FindRoutes(rFrom, rTo, aPrevAnew);
    CollectRoute(aPrevAnew, rFrom, rTo, routeAnew);
    BASE_ASSERT_TEXT(m_aRoute == routeAnew, "kept region route as found anew");
#endif
    return m_aRoute;
}

bool CShortestPathManager::GetWaypoints(const STilePos& from, const STilePos& to,
                                        Base::TStack<Base::TVector2D<int>>& waypoints) const
{
    const int rFrom = GetRegion(from);
    const int rTo = GetRegion(to);
    if (!IsReachable(from, to))
        return false;
    if (rFrom == rTo)
        return true;
    for (int r : RouteBetween(rFrom, rTo))
        waypoints.Add(m_aWaypoints[size_t(r)]);
    return true;
}

float CShortestPathManager::GetApproxPathDistance(const STilePos& from, const STilePos& to) const
{
    if (!IsReachable(from, to))
        return -1.0f;
    const int rFrom = GetRegion(from);
    const int rTo = GetRegion(to);
    float fLength = 0.0f;
    STilePos last = from;
    auto addLeg = [&](const STilePos& next) {
        const float dx = float(next.x - last.x);
        const float dy = float(next.y - last.y);
        fLength += std::sqrt(dx * dx + dy * dy);
        last = next;
    };
    if (rFrom != rTo)
        for (int r : RouteBetween(rFrom, rTo))
            addLeg(m_aWaypoints[size_t(r)]);
    addLeg(to);
    return fLength;
}

} // namespace

IShortestPathManager* CreateShortestPathManager(const STilePos& sizeMap, IHighLevelPathingSink* pSink)
{
    return new CShortestPathManager(sizeMap, pSink);
}

} // namespace Util

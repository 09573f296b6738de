#include "outside/Util/RegionMap.h"

#include "outside/Base/Assert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
        m_aiRegion.assign(size_t(m_size.x) * size_t(m_size.y), INVALID_REGION);
        m_aWaypoints.clear();
        m_aLinks.clear();
        m_aiPart.clear();
        m_aaRouteTrees.clear();
        if (m_pSink != nullptr)
            m_pSink->OnCarvingBegin(m_pMover);
    }

    void CarveUpMapIntoRegions() override;
    void FinishCarving() override;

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

    // Each open tile's steps to open neighbours (diagonals need both orthogonal neighbours open).
    void FindSteps();
    void FindParts();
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
    std::vector<uint8_t> m_aSteps;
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

// The eight steps, one bit each in a tile's step mask.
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

void CShortestPathManager::FindSteps()
{
    // Open tiles with a closed border, so that every neighbour can be read.
    const int w = m_size.x;
    const int wPadded = w + 2;
    std::vector<uint8_t> aOpen(size_t(wPadded) * size_t(m_size.y + 2), 0);
    for (int y = 0; y < m_size.y; ++y)
        for (int x = 0; x < w; ++x)
            aOpen[size_t((y + 1) * wPadded + x + 1)] = !m_aBlocked[size_t(y * w + x)];
    m_aSteps.assign(m_aBlocked.size(), 0);
    for (int y = 0; y < m_size.y; ++y)
    {
        const uint8_t* pAbove = &aOpen[size_t(y * wPadded + 1)];
        const uint8_t* pRow = pAbove + wPadded;
        const uint8_t* pBelow = pRow + wPadded;
        for (int x = 0; x < w; ++x)
        {
            if (!pRow[x])
                continue;
            const unsigned n = pAbove[x], s = pBelow[x], west = pRow[x - 1], e = pRow[x + 1];
            m_aSteps[size_t(y * w + x)] =
                uint8_t((n & west & pAbove[x - 1]) | n << 1 | (n & e & pAbove[x + 1]) << 2 | west << 3 | e << 4 |
                        (s & west & pBelow[x - 1]) << 5 | s << 6 | (s & e & pBelow[x + 1]) << 7);
        }
    }
}

void CShortestPathManager::CarveUpMapIntoRegions()
{
    Restamp();
    const size_t cTiles = size_t(m_size.x) * size_t(m_size.y);
    m_aBlocked.assign(cTiles, 0);
    m_aiRegion.assign(cTiles, INVALID_REGION);
    if (m_pSink == nullptr)
        std::fill(m_aBlocked.begin(), m_aBlocked.end(), char(1));
    else if (cTiles != 0)
        m_pSink->FindBlockedTiles(m_size, m_pMover, m_aBlocked.data());
    m_bRegionsAsKept = t_keptCarving.IsFor(m_size, m_aBlocked);
    if (m_bRegionsAsKept)
    {
        m_aiRegion = t_keptCarving.aiRegion;
        return;
    }
    FindSteps();

    // A region is what the steps within its sector reach from its first tile; the order of the
    // flood does not change which tiles it reaches.
    int aiOffset[8];
    for (int d = 0; d < 8; ++d)
        aiOffset[d] = c_adyStep[d] * m_size.x + c_adxStep[d];
    std::vector<int> queue;
    queue.reserve(c_nSectorSide * c_nSectorSide);
    int cRegions = 0;
    for (int i = 0; i < int(cTiles); ++i)
    {
        if (m_aBlocked[size_t(i)] || m_aiRegion[size_t(i)] != INVALID_REGION)
            continue;
        m_aiRegion[size_t(i)] = cRegions;
        queue.assign(1, i);
        for (size_t q = 0; q < queue.size(); ++q)
        {
            const int iTile = queue[q];
            unsigned steps = m_aSteps[size_t(iTile)] & ~StepsLeavingSector(iTile % m_size.x, iTile / m_size.x);
            for (; steps != 0; steps &= steps - 1)
            {
                const int iNext = iTile + aiOffset[__builtin_ctz(steps)];
                if (m_aiRegion[size_t(iNext)] != INVALID_REGION)
                    continue;
                m_aiRegion[size_t(iNext)] = cRegions;
                queue.push_back(iNext);
            }
        }
        ++cRegions;
    }
}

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
    m_bRegionsAsKept = false;
    const int w = m_size.x;
    const int cRegions = m_aiRegion.empty() ? 0 : 1 + *std::max_element(m_aiRegion.begin(), m_aiRegion.end());
    // Waypoints: the open tile nearest each region's mean.
    std::vector<double> aMeanX(size_t(cRegions), 0.0), aMeanY(size_t(cRegions), 0.0);
    std::vector<int> aCount(size_t(cRegions), 0);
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
    for (int r = 0; r < cRegions; ++r)
    {
        aMeanX[size_t(r)] /= aCount[size_t(r)];
        aMeanY[size_t(r)] /= aCount[size_t(r)];
    }
    std::vector<double> aBest(size_t(cRegions), 1.0e300);
    m_aWaypoints.assign(size_t(cRegions), STilePos());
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
                m_aWaypoints[size_t(r)] = STilePos(x, y);
            }
        }
    // Neighbours where a step joins two regions, weighed by the distance between waypoints. A step
    // within a sector never does (the region took in all it reaches), so only sector edges are asked.
    m_aLinks.assign(size_t(cRegions), {});
    for (int y = 0; y < m_size.y; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int i = y * w + x;
            const int r = m_aiRegion[size_t(i)];
            if (r == INVALID_REGION)
                continue;
            std::vector<SLink>& links = m_aLinks[size_t(r)];
            for (unsigned steps = m_aSteps[size_t(i)] & StepsLeavingSector(x, y); steps != 0; steps &= steps - 1)
            {
                const int d = __builtin_ctz(steps);
                const int rn = m_aiRegion[size_t(i + c_adyStep[d] * w + c_adxStep[d])];
                if (!links.empty() && links.back().iRegion == rn)
                    continue;
                const STilePos delta = m_aWaypoints[size_t(rn)] - m_aWaypoints[size_t(r)];
                links.push_back({rn, std::sqrt(float(delta.x * delta.x + delta.y * delta.y))});
            }
        }
    SortLinks();
    FindParts();
    t_keptCarving = SKeptCarving{m_size, m_aBlocked, m_aiRegion, m_aWaypoints, m_aLinks};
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

// Util's path search against a plain textbook A* (std::priority_queue, octile estimate, the same
// eight neighbours and corner rule, uniform costs) on the same seeded 256 x 256 map with
// obstacles, as the pair "FindPath/grunk" and "FindPath/baseline". Each run does the same three
// long searches; the counter "expanded" is the tiles Util expanded per search. Those counts are
// pinned by the Util tests, so they only move when the search itself is changed on purpose.
// Util pays for asking the sink for every tile's costs, blocking and warp gates through virtual
// calls, which the baseline reads from a flat array.
// The pair "FindPathCold/grunk" and "FindPathCold/baseline" runs many short searches (up to 20
// tiles apart, as most of a game's are) with the caches flushed before each, as the rest of a
// game's tick leaves them; the flushing is not timed. Its baseline is the same textbook A*, keeping
// its arrays from search to search and resetting the tiles it touched, so that both pay for the
// cache lines they read rather than for allocations.
// The pair "RouteLength/grunk" and "RouteLength/baseline" measures the length of the way through a
// tile as a moving unit asks for it at each tile it enters, every ask a new tile and way (so none
// is answered from the kept lengths), against the plain loop over the hundred samples that gives
// the same bits; the counter "length" is their sum, the same on both sides.
#include "RatioReporter.h"

#include "../tests/support/PathingGrid.h"

#include "outside/Util/Pathing.h"
#include "outside/Util/TileCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <vector>

namespace
{

constexpr int c_nSide = 256;

struct SCase
{
    Util::STilePos from, to;
};
const SCase c_aCases[] = {{{2, 2}, {253, 253}}, {{253, 2}, {2, 253}}, {{128, 3}, {130, 250}}};

CGridSink& Grid()
{
    static CGridSink* s_pGrid = []
    {
        auto* p = new CGridSink(c_nSide, c_nSide);
        AddObstacles(*p, 12345);
        return p;
    }();
    return *s_pGrid;
}

// The textbook search's arrays, by tile. Kept from search to search (bKept), they list the tiles
// a search touches, which the next one resets.
struct STextbookArrays
{
    std::vector<float> g = std::vector<float>(size_t(c_nSide * c_nSide), 1e30f);
    std::vector<int> parent = std::vector<int>(size_t(c_nSide * c_nSide), -1);
    std::vector<char> closed = std::vector<char>(size_t(c_nSide * c_nSide), 0);
    bool bKept = false;
    std::vector<int> touched;

    void Touch(int i)
    {
        if (bKept)
            touched.push_back(i);
    }

    void Reset()
    {
        for (const int i : touched)
        {
            g[size_t(i)] = 1e30f;
            parent[size_t(i)] = -1;
            closed[size_t(i)] = 0;
        }
        touched.clear();
    }
};

// The textbook form: f = g + octile, lazy deletion, parents in a flat array.
int TextbookAStar(const CGridSink& grid, Util::STilePos from, Util::STilePos to, std::vector<int>& path,
                  STextbookArrays& arrays)
{
    const int n = c_nSide;
    arrays.Reset();
    std::vector<float>& g = arrays.g;
    std::vector<int>& parent = arrays.parent;
    std::vector<char>& closed = arrays.closed;
    auto h = [&](int x, int y)
    {
        const int dx = std::abs(x - to.x), dy = std::abs(y - to.y);
        return float(std::max(dx, dy) - std::min(dx, dy)) + 1.41421356f * float(std::min(dx, dy));
    };
    using TEntry = std::pair<float, int>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> open;
    const int iStart = from.y * n + from.x, iGoal = to.y * n + to.x;
    g[size_t(iStart)] = 0.0f;
    arrays.Touch(iStart);
    open.push({h(from.x, from.y), iStart});
    int cExpanded = 0;
    while (!open.empty())
    {
        const int i = open.top().second;
        open.pop();
        if (closed[size_t(i)])
            continue;
        closed[size_t(i)] = 1;
        if (i == iGoal)
            break;
        ++cExpanded;
        const int x = i % n, y = i / n;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int nx = x + dx, ny = y + dy;
                if ((dx | dy) == 0 || nx < 0 || ny < 0 || nx >= n || ny >= n || grid.Blocked(nx, ny))
                    continue;
                if (dx != 0 && dy != 0 && (grid.Blocked(x + dx, y) || grid.Blocked(x, y + dy)))
                    continue;
                const float ng = g[size_t(i)] + (dx != 0 && dy != 0 ? 1.41421356f : 1.0f);
                const int j = ny * n + nx;
                if (ng < g[size_t(j)])
                {
                    if (g[size_t(j)] == 1e30f)
                        arrays.Touch(j);
                    g[size_t(j)] = ng;
                    parent[size_t(j)] = i;
                    open.push({ng + h(nx, ny), j});
                }
            }
    }
    path.clear();
    for (int i = iGoal; i != -1 && closed[size_t(iGoal)]; i = parent[size_t(i)])
        path.push_back(i);
    return cExpanded;
}

void FindPath_Baseline(benchmark::State& state)
{
    const CGridSink& grid = Grid();
    std::vector<int> path;
    long cExpanded = 0;
    long cSearches = 0;
    for (auto _ : state)
        for (const SCase& c : c_aCases)
        {
            // Arrays of its own each search, allocated and filled.
            STextbookArrays arrays;
            cExpanded += TextbookAStar(grid, c.from, c.to, path, arrays);
            benchmark::DoNotOptimize(path.size());
            ++cSearches;
        }
    state.counters["expanded"] = double(cExpanded) / double(cSearches);
}

// Short searches between open tiles of the map, seeded: as many as the game makes in a few
// seconds.
const std::vector<SCase>& ShortCases()
{
    static const std::vector<SCase> s_aCases = []
    {
        const CGridSink& grid = Grid();
        uint32_t nSeed = 7;
        auto next = [&nSeed]()
        {
            nSeed = nSeed * 1664525u + 1013904223u;
            return nSeed >> 8;
        };
        std::vector<SCase> aCases;
        while (aCases.size() < 400)
        {
            const Util::STilePos from(3 + int(next() % uint32_t(c_nSide - 6)), 3 + int(next() % uint32_t(c_nSide - 6)));
            const Util::STilePos to(std::clamp(from.x + int(next() % 41u) - 20, 2, c_nSide - 3),
                                    std::clamp(from.y + int(next() % 41u) - 20, 2, c_nSide - 3));
            if (!grid.Blocked(from.x, from.y) && !grid.Blocked(to.x, to.y))
                aCases.push_back({from, to});
        }
        return aCases;
    }();
    return s_aCases;
}

// Writes a buffer larger than the caches, so that a search that follows finds none of its own
// lines in them.
void FlushCaches()
{
    static std::vector<char> s_aBuffer(size_t(32) << 20, 0);
    for (size_t i = 0; i < s_aBuffer.size(); i += 64)
        ++s_aBuffer[i];
    benchmark::DoNotOptimize(s_aBuffer.data());
}

// The game's search over the grid for every case, its caches flushed before each search when
// asked (outside the timing).
template <class TCases>
void RunGrunkSearches(benchmark::State& state, const TCases& aCases, bool bFlushCaches)
{
    CGridSink& grid = Grid();
    Util::ITileCurves* pCurves = Util::CreateTileCurves(1.0f, 100, 0.8f);
    Util::IPathing* pPathing = Util::CreatePathing(c_nSide * c_nSide + 9, pCurves, {c_nSide, c_nSide}, true);
    Base::TStack<Base::TVector2D<int>> path;
    long cExpanded = 0;
    long cSearches = 0;
    for (auto _ : state)
        for (const SCase& c : aCases)
        {
            if (bFlushCaches)
            {
                state.PauseTiming();
                FlushCaches();
                state.ResumeTiming();
            }
            Util::SPathingParams p = SearchParams(grid, path, c.from, c.to);
            pPathing->FindPath(p);
            benchmark::DoNotOptimize(path.Count());
            cExpanded += p.nSearchCost;
            ++cSearches;
        }
    state.counters["expanded"] = double(cExpanded) / double(cSearches);
    pPathing->Release();
    pCurves->Release();
}

void FindPath_Grunk(benchmark::State& state)
{
    RunGrunkSearches(state, c_aCases, false);
}

void FindPathCold_Grunk(benchmark::State& state)
{
    RunGrunkSearches(state, ShortCases(), true);
}

void FindPathCold_Baseline(benchmark::State& state)
{
    const CGridSink& grid = Grid();
    STextbookArrays arrays;
    arrays.bKept = true;
    std::vector<int> path;
    long cExpanded = 0;
    long cSearches = 0;
    for (auto _ : state)
        for (const SCase& c : ShortCases())
        {
            state.PauseTiming();
            FlushCaches();
            state.ResumeTiming();
            cExpanded += TextbookAStar(grid, c.from, c.to, path, arrays);
            benchmark::DoNotOptimize(path.size());
            ++cSearches;
        }
    state.counters["expanded"] = double(cExpanded) / double(cSearches);
}

// The ways asked: every tile of the map crossed in eight ways (in from a neighbour, out to another).
template <class FnLength> double SumRouteLengths(FnLength&& fnLength)
{
    static const int c_aiWays[8][2] = {{3, 5}, {1, 7}, {0, 8}, {2, 6}, {3, 7}, {5, 1}, {6, 2}, {8, 3}};
    double fSum = 0.0;
    for (const auto& way : c_aiWays)
        for (int y = 1; y < c_nSide - 1; ++y)
            for (int x = 1; x < c_nSide - 1; ++x)
            {
                const auto Near = [&](int i) { return Util::STilePos(x + i % 3 - 1, y + i / 3 - 1); };
                const Util::ITileCurves::STileRouteConfig config(Near(way[0]), Util::STilePos(x, y), Near(way[1]),
                                                                 Base::CTileDir::TD_EAST, true, false, false);
                fSum += fnLength(config);
            }
    return fSum;
}

void RouteLength_Grunk(benchmark::State& state)
{
    Util::ITileCurves* pCurves = Util::CreateTileCurves(1.0f, 100, 0.8f);
    double fSum = 0.0;
    for (auto _ : state)
        fSum = SumRouteLengths([&](const Util::ITileCurves::STileRouteConfig& c) { return pCurves->GetRouteLength(c); });
    state.counters["length"] = fSum;
    pCurves->Release();
}

// The plain loop: each sample's point from the polyline and the curve, the distances summed in order.
float PlainRouteLength(const Util::ITileCurves::STileRouteConfig& way)
{
    constexpr int c_cSamples = 100;
    constexpr float c_fRound = 0.8f;
    using Base::CVector2D;
    const auto Centre = [](const Util::STilePos& t) { return CVector2D(float(t.x) + 0.5f, float(t.y) + 0.5f); };
    const CVector2D c = Centre(way.tposCur);
    const CVector2D a = CVector2D((Centre(way.tposPrev) + c) * 0.5f);
    const CVector2D b = CVector2D((Centre(way.tposNext) + c) * 0.5f);
    const float l1 = c.Distance(a), l2 = b.Distance(c), total = l1 + l2;
    const auto At = [&](float s)
    {
        const float d = s * total;
        const CVector2D poly = d <= l1 ? CVector2D(a + (c - a) * (d / l1)) : CVector2D(c + (b - c) * ((d - l1) / l2));
        const float u = 1.0f - s;
        const CVector2D curve = a * (u * u) + c * (2.0f * s * u) + b * (s * s);
        return CVector2D(poly * (1.0f - c_fRound) + curve * c_fRound);
    };
    float fLength = 0.0f;
    CVector2D prev = At(0.0f);
    for (int i = 1; i <= c_cSamples; ++i)
    {
        const CVector2D next = At(float(i) / float(c_cSamples));
        fLength += next.Distance(prev);
        prev = next;
    }
    return fLength;
}

void RouteLength_Baseline(benchmark::State& state)
{
    double fSum = 0.0;
    for (auto _ : state)
        fSum = SumRouteLengths(&PlainRouteLength);
    state.counters["length"] = fSum;
}

} // namespace

BENCHMARK(RouteLength_Grunk)->Name("RouteLength/grunk")->Unit(benchmark::kMillisecond);
BENCHMARK(RouteLength_Baseline)->Name("RouteLength/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(FindPath_Grunk)->Name("FindPath/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindPath_Baseline)->Name("FindPath/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindPathCold_Grunk)->Name("FindPathCold/grunk")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindPathCold_Baseline)->Name("FindPathCold/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}

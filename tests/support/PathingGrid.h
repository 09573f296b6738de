// A grid world for path searches: blocked tiles, cost multipliers and warp gates answered through
// Util's pathing sinks, and a seeded map with obstacles. Shared by the Util tests and the
// pathfinding benchmark so both search the same ground.
#pragma once

#include "outside/Util/Pathing.h"
#include "outside/Util/RegionMap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class CGridSink : public Util::IPathingSink, public Util::IHighLevelPathingSink
{
public:
    CGridSink(int cx, int cy)
        : m_cx(cx), m_cy(cy), m_aBlocked(size_t(cx * cy), 0), m_afMul(size_t(cx * cy), 1.0f),
          m_afExtra(size_t(cx * cy), 0.0f)
    {
    }

    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    void Block(int x, int y, bool b = true) { m_aBlocked[size_t(y * m_cx + x)] = b; }
    bool Blocked(int x, int y) const { return m_aBlocked[size_t(y * m_cx + x)] != 0; }
    void SetMultiplier(int x, int y, float f) { m_afMul[size_t(y * m_cx + x)] = f; }
    void SetExtraCost(int x, int y, float f) { m_afExtra[size_t(y * m_cx + x)] = f; }
    // Stepping onto a leads out at b and back.
    void LinkWarpGates(Util::STilePos a, Util::STilePos b)
    {
        m_warps[{a.x, a.y}] = b;
        m_warps[{b.x, b.y}] = a;
    }

    std::function<bool(const Util::STilePos&, float)> m_goal;
    int m_cBegin = 0;
    int m_cEnd = 0;
    // Off: the sink tells the search that IsGoalReached accepts no tile.
    bool m_bMayAcceptGoals = true;
    int m_cGoalAsks = 0;
    int m_cCostAsks = 0;

    bool IsTileBlocked(const Util::STilePos& t) override { return Blocked(t.x, t.y); }
    void ApplyWarpGate(Util::STilePos& t, const Util::STilePos& ref) override
    {
        auto it = m_warps.find({t.x, t.y});
        if (it != m_warps.end())
            t = t + (it->second - ref);
    }
    bool MayApplyWarpGates() override { return !m_warps.empty(); }
    bool MayAcceptGoals() override { return m_bMayAcceptGoals; }
    Base::CTileDir& CalcStepDirection(Base::CTileDir& dir, const Util::STilePos& from,
                                      const Util::STilePos& to) override
    {
        dir = Base::CTileDir(to - from);
        return dir;
    }
    bool IsGoalReached(const Util::STilePos& t, float fCost) override
    {
        ++m_cGoalAsks;
        return m_goal && m_goal(t, fCost);
    }
    void BeginPathing(void*) override { ++m_cBegin; }
    void EndPathing() override { ++m_cEnd; }
    bool GetTileCostFactors(const Util::STilePos& t, float& fAdd, float& fMul) override
    {
        ++m_cCostAsks;
        fAdd = 0.0f;
        fMul = m_afMul[size_t(t.y * m_cx + t.x)];
        return true;
    }
    float GetTileExtraCost(const Util::STilePos& t) override { return m_afExtra[size_t(t.y * m_cx + t.x)]; }
    float GetTileInfluenceCost(const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCost(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCostForward(const Util::STilePos& a, const Util::STilePos& b) override
    {
        return GetAdditionalCost(a, b);
    }

    bool IsTileBlocked(const Util::STilePos& t, void*) override { return Blocked(t.x, t.y); }
    void OnCarvingBegin(void*) override {}
    void AddWarpGateLinks(Util::IHighLevelGraph& graph) override
    {
        for (const auto& [from, to] : m_warps)
            graph.AddLink(Util::STilePos(from.first, from.second), to, 0.0f);
    }

private:
    int m_cx;
    int m_cy;
    std::vector<char> m_aBlocked;
    std::vector<float> m_afMul;
    std::vector<float> m_afExtra;
    std::map<std::pair<int, int>, Util::STilePos> m_warps;
};

// A search over a sink from one tile to another, with the kinematics the tests and benchmarks
// share; its path goes to path.
inline Util::SPathingParams SearchParams(Util::IPathingSink& sink, Base::TStack<Base::TVector2D<int>>& path,
                                         Util::STilePos from, Util::STilePos to)
{
    Util::SPathingParams p;
    p.pSink = &sink;
    p.xStart = from.x;
    p.yStart = from.y;
    p.xDest = to.x;
    p.yDest = to.y;
    p.kinematics = {0.01f, 0.1f};
    p.pResult = &path;
    return p;
}

// A square map with a blocked border ring and seeded wall segments (horizontal and vertical,
// 4 to 35 tiles long) over about a tenth of its tiles; the corners stay open.
inline void AddObstacles(CGridSink& grid, uint32_t nSeed)
{
    auto next = [&nSeed]()
    {
        nSeed = nSeed * 1664525u + 1013904223u;
        return nSeed >> 8;
    };
    const int cx = grid.Width();
    const int cy = grid.Height();
    for (int x = 0; x < cx; ++x)
    {
        grid.Block(x, 0);
        grid.Block(x, cy - 1);
    }
    for (int y = 0; y < cy; ++y)
    {
        grid.Block(0, y);
        grid.Block(cx - 1, y);
    }
    const int cWalls = cx * cy / 200;
    for (int w = 0; w < cWalls; ++w)
    {
        const int x0 = int(next() % uint32_t(cx));
        const int y0 = int(next() % uint32_t(cy));
        const int len = 4 + int(next() % 32u);
        const bool bHorizontal = (next() & 1u) != 0;
        for (int i = 0; i < len; ++i)
        {
            const int x = bHorizontal ? x0 + i : x0;
            const int y = bHorizontal ? y0 : y0 + i;
            if (x > 0 && y > 0 && x < cx - 1 && y < cy - 1)
                grid.Block(x, y);
        }
    }
    for (int d = 1; d <= 3; ++d)
        for (int e = 1; e <= 3; ++e)
        {
            grid.Block(d, e, false);
            grid.Block(cx - 1 - d, cy - 1 - e, false);
            grid.Block(cx - 1 - d, e, false);
            grid.Block(d, cy - 1 - e, false);
        }
}

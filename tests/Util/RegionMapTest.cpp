#include "../support/PathingGrid.h"

#include "outside/Util/RegionMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using Util::STilePos;

struct SReleaser
{
    void operator()(Util::IShortestPathManager* p) const { p->Release(); }
};

// Carves the manager where it stands, as the game carves its maps again.
void CarveAgain(Util::IShortestPathManager& manager)
{
    manager.SetReferenceUnit(nullptr);
    manager.PrepareCarving();
    manager.CarveUpMapIntoRegions();
    manager.FinishCarving();
    manager.LinkWarpGates();
}

std::unique_ptr<Util::IShortestPathManager, SReleaser> Carve(CGridSink& grid)
{
    std::unique_ptr<Util::IShortestPathManager, SReleaser> p(
        Util::CreateShortestPathManager(STilePos(grid.Width(), grid.Height()), &grid));
    CarveAgain(*p);
    return p;
}

using TWaypoints = Base::TStack<Base::TVector2D<int>>;

TWaypoints WaypointsOf(const Util::IShortestPathManager& manager, const STilePos& from, const STilePos& to)
{
    TWaypoints waypoints;
    manager.GetWaypoints(from, to, waypoints);
    return waypoints;
}

bool IsSameRoute(const TWaypoints& a, const TWaypoints& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// 64 x 64 with a wall down x = 32, open at y = 60.
CGridSink WalledGrid()
{
    CGridSink grid(64, 64);
    for (int y = 0; y < 64; ++y)
        if (y != 60)
            grid.Block(32, y);
    return grid;
}

TEST(RegionMap, RegionsFollowSectorsAndBlockedTiles)
{
    CGridSink grid = WalledGrid();
    auto pMap = Carve(grid);
    EXPECT_EQ(pMap->GetRegion({32, 10}), Util::INVALID_REGION);
    EXPECT_EQ(pMap->GetRegion({-1, 0}), Util::INVALID_REGION);
    EXPECT_EQ(pMap->GetRegion({0, 0}), 0);
    EXPECT_EQ(pMap->GetRegion({15, 15}), 0);
    EXPECT_NE(pMap->GetRegion({16, 0}), 0);
    // 16 sectors; the wall column starts the third column of sectors, so none is split.
    EXPECT_EQ(pMap->GetRegionCount(), 16);
}

// The carving's rules worked out tile by tile: the region of each tile (its sector's flood, numbered
// by first tile in row order) and the connected part of the whole map each tile lies in.
struct SPlainCarving
{
    std::vector<int> aiRegion;
    std::vector<int> aiPart;
    int cRegions = 0;
    // Each region's open tile nearest the mean of its tiles, the first in row order on ties.
    std::vector<STilePos> aWaypoints;
};

SPlainCarving CarvePlainly(const CGridSink& grid)
{
    const int w = grid.Width(), h = grid.Height();
    auto open = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && !grid.Blocked(x, y); };
    auto canStep = [&](int x, int y, int dx, int dy)
    { return open(x + dx, y + dy) && (dx == 0 || dy == 0 || (open(x + dx, y) && open(x, y + dy))); };
    auto flood = [&](std::vector<int>& aiLabel, bool bWithinSector, int& cLabels)
    {
        aiLabel.assign(size_t(w * h), -1);
        for (int i = 0; i < w * h; ++i)
        {
            if (!open(i % w, i / w) || aiLabel[size_t(i)] != -1)
                continue;
            std::vector<int> queue = {i};
            aiLabel[size_t(i)] = cLabels;
            while (!queue.empty())
            {
                const int x = queue.back() % w, y = queue.back() / w;
                queue.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int xn = x + dx, yn = y + dy;
                        const bool bSameSector = xn / 16 == x / 16 && yn / 16 == y / 16;
                        if ((dx | dy) == 0 || !canStep(x, y, dx, dy) || (bWithinSector && !bSameSector) ||
                            aiLabel[size_t(yn * w + xn)] != -1)
                            continue;
                        aiLabel[size_t(yn * w + xn)] = cLabels;
                        queue.push_back(yn * w + xn);
                    }
            }
            ++cLabels;
        }
    };
    SPlainCarving carving;
    flood(carving.aiRegion, true, carving.cRegions);
    int cParts = 0;
    flood(carving.aiPart, false, cParts);
    std::vector<double> aSumX(size_t(carving.cRegions)), aSumY(size_t(carving.cRegions)), aBest(size_t(carving.cRegions), 1e300);
    std::vector<int> aCount(size_t(carving.cRegions));
    for (int i = 0; i < w * h; ++i)
        if (const int r = carving.aiRegion[size_t(i)]; r != -1)
        {
            aSumX[size_t(r)] += i % w;
            aSumY[size_t(r)] += i / w;
            ++aCount[size_t(r)];
        }
    carving.aWaypoints.resize(size_t(carving.cRegions));
    for (int i = 0; i < w * h; ++i)
        if (const int r = carving.aiRegion[size_t(i)]; r != -1)
        {
            const double dx = i % w - aSumX[size_t(r)] / aCount[size_t(r)];
            const double dy = i / w - aSumY[size_t(r)] / aCount[size_t(r)];
            if (dx * dx + dy * dy < aBest[size_t(r)])
            {
                aBest[size_t(r)] = dx * dx + dy * dy;
                carving.aWaypoints[size_t(r)] = STilePos(i % w, i / w);
            }
        }
    return carving;
}

void ExpectMapByTheRules(const Util::IShortestPathManager& map, const CGridSink& grid, const char* pszWhen)
{
    const int cx = grid.Width(), cy = grid.Height();
    const Util::IShortestPathManager* pMap = &map;
    const SPlainCarving plain = CarvePlainly(grid);
    EXPECT_EQ(pMap->GetRegionCount(), plain.cRegions) << cx << "x" << cy << " " << pszWhen;
    int cMismatches = 0;
    for (int i = 0; i < cx * cy; ++i)
        cMismatches += pMap->GetRegion({i % cx, i / cx}) != plain.aiRegion[size_t(i)];
    EXPECT_EQ(cMismatches, 0) << cx << "x" << cy << " " << pszWhen;
    // Reachability from a handful of starts to every tile.
    int cReachMismatches = 0;
    for (int iFrom = 0; iFrom < cx * cy; iFrom += 1 + cx * cy / 7)
        for (int i = 0; i < cx * cy; ++i)
        {
            const bool bPlain =
                plain.aiPart[size_t(iFrom)] != -1 && plain.aiPart[size_t(iFrom)] == plain.aiPart[size_t(i)];
            cReachMismatches += pMap->IsReachable({iFrom % cx, iFrom / cx}, {i % cx, i / cx}) != bPlain;
        }
    EXPECT_EQ(cReachMismatches, 0) << cx << "x" << cy << " " << pszWhen;
    // A route ends at its destination region's waypoint: from each region's first tile to the first
    // tile of the next region it reaches.
    std::vector<int> aiFirstTile(size_t(plain.cRegions), -1);
    for (int i = cx * cy - 1; i >= 0; --i)
        if (plain.aiRegion[size_t(i)] != -1)
            aiFirstTile[size_t(plain.aiRegion[size_t(i)])] = i;
    int cWaypointMismatches = 0;
    for (int r = 0; r + 1 < plain.cRegions; ++r)
    {
        const int iFrom = aiFirstTile[size_t(r)], iTo = aiFirstTile[size_t(r + 1)];
        if (plain.aiPart[size_t(iFrom)] != plain.aiPart[size_t(iTo)])
            continue;
        const TWaypoints waypoints = WaypointsOf(map, {iFrom % cx, iFrom / cx}, {iTo % cx, iTo / cx});
        cWaypointMismatches += waypoints.Count() == 0 || waypoints.GetLast() != plain.aWaypoints[size_t(r + 1)];
    }
    EXPECT_EQ(cWaypointMismatches, 0) << cx << "x" << cy << " " << pszWhen;
}

void ExpectCarvedByTheRules(CGridSink& grid, const char* pszWhen)
{
    ExpectMapByTheRules(*Carve(grid), grid, pszWhen);
}

// Grids of every density, sizes off the sector grid, and diagonal gaps that a step may not squeeze
// through: each tile's region, the region count and which tiles reach each other are the rules',
// also for a map carved over the tiles the last carving saw and over one tile changed since.
TEST(RegionMap, CarvingMatchesTheRulesTileByTile)
{
    struct SCase
    {
        int cx, cy, nBlockedPerMille;
        uint32_t nSeed;
    };
    const SCase aCases[] = {{1, 1, 0, 1}, {17, 33, 0, 2}, {40, 23, 150, 3}, {64, 64, 350, 4},
                            {50, 70, 550, 5}, {31, 47, 800, 6}, {96, 80, 250, 7}};
    for (const SCase& c : aCases)
    {
        CGridSink grid(c.cx, c.cy);
        uint32_t nSeed = c.nSeed;
        for (int y = 0; y < c.cy; ++y)
            for (int x = 0; x < c.cx; ++x)
            {
                nSeed = nSeed * 1664525u + 1013904223u;
                grid.Block(x, y, int((nSeed >> 8) % 1000) < c.nBlockedPerMille);
            }
        // A diagonal pair of open tiles between two blocked ones: no region crosses there.
        if (c.cx >= 4 && c.cy >= 4)
        {
            grid.Block(1, 1, false);
            grid.Block(2, 2, false);
            grid.Block(2, 1);
            grid.Block(1, 2);
        }
        ExpectCarvedByTheRules(grid, "fresh");
        // Another map over the same tiles, then one over a tile opened or closed.
        ExpectCarvedByTheRules(grid, "same tiles again");
        grid.Block(c.cx / 2, c.cy / 2, !grid.Blocked(c.cx / 2, c.cy / 2));
        ExpectCarvedByTheRules(grid, "one tile changed");
    }
}

// Whole sectors of open tiles beside sectors that one blocked tile keeps from being whole (at its
// first tile, its last, the end of its first row), sectors cut short by the map's edge and dense
// ones: the regions, their waypoints and which tiles reach each other are the rules'.
TEST(RegionMap, WholeOpenSectorsAreCarvedByTheRules)
{
    CGridSink grid(72, 56);
    auto blockInSector = [&](int sx, int sy, int dx, int dy) { grid.Block(sx * 16 + dx, sy * 16 + dy); };
    blockInSector(1, 0, 0, 0);
    blockInSector(3, 0, 15, 15);
    blockInSector(1, 1, 15, 0);
    blockInSector(2, 2, 0, 1);
    uint32_t nSeed = 11;
    for (int y = 16; y < 32; ++y)
        for (int x = 32; x < 48; ++x)
        {
            nSeed = nSeed * 1664525u + 1013904223u;
            grid.Block(x, y, (nSeed >> 8) % 1000 < 400);
        }
    ExpectCarvedByTheRules(grid, "whole open sectors");
    ExpectCarvedByTheRules(grid, "whole open sectors again");
    // 20 sectors, one split by its dense tiles into more than one region.
    EXPECT_GT(Carve(grid)->GetRegionCount(), 20);
}

// A map that took its regions from the last carving, which another map's carving replaced before
// the first finished, is still carved by the rules.
TEST(RegionMap, CarvingFinishedAfterAnotherMapCarvedOtherTiles)
{
    CGridSink grid = WalledGrid();
    grid.Block(5, 5);
    grid.Block(6, 6);
    CGridSink other = WalledGrid();
    auto pFirst = Carve(grid);
    std::unique_ptr<Util::IShortestPathManager, SReleaser> pMap(
        Util::CreateShortestPathManager(STilePos(grid.Width(), grid.Height()), &grid));
    pMap->PrepareCarving();
    pMap->CarveUpMapIntoRegions();
    auto pOther = Carve(other);
    pMap->FinishCarving();
    pMap->LinkWarpGates();
    ExpectMapByTheRules(*pMap, grid, "finished after another map");
    ExpectMapByTheRules(*pOther, other, "the other map");
}

TEST(RegionMap, ReachabilityAndWaypointsAroundAWall)
{
    CGridSink grid = WalledGrid();
    auto pMap = Carve(grid);
    EXPECT_TRUE(pMap->IsReachable({5, 5}, {50, 5}));
    Base::TStack<Base::TVector2D<int>> waypoints;
    ASSERT_TRUE(pMap->GetWaypoints({5, 5}, {50, 5}, waypoints));
    ASSERT_GT(waypoints.Count(), 0);
    // The route dips to the gap's sector row before it crosses.
    bool bLow = false;
    for (int i = 0; i < waypoints.Count(); ++i)
        bLow |= waypoints[i].y >= 48;
    EXPECT_TRUE(bLow);
    EXPECT_EQ(pMap->GetRegion(waypoints.GetLast()), pMap->GetRegion({50, 5}));

    STilePos to(50, 5);
    EXPECT_TRUE(pMap->IsHighLevelRecommended({5, 5}, to, -1.0f));
    STilePos nearTo(10, 5);
    EXPECT_FALSE(pMap->IsHighLevelRecommended({5, 5}, nearTo, -1.0f));

    // Closing the gap parts the map once it is carved again.
    grid.Block(32, 60);
    pMap = Carve(grid);
    EXPECT_FALSE(pMap->IsReachable({5, 5}, {50, 5}));
    waypoints.RemoveAll();
    EXPECT_FALSE(pMap->GetWaypoints({5, 5}, {50, 5}, waypoints));
    STilePos blocked(32, 5);
    EXPECT_FALSE(pMap->IsHighLevelRecommended({50, 5}, blocked, -1.0f)); // adjusted to the far side
    EXPECT_EQ(blocked, STilePos(31, 5));
}

// Routes from one start are kept for every destination: asked in any order, after other
// destinations, they are those of a map that was never asked; carving again drops them.
TEST(RegionMap, RoutesAskedAgainMatchAFreshMapUntilItIsCarvedAgain)
{
    CGridSink grid = WalledGrid();
    auto pMap = Carve(grid);
    const STilePos from(5, 5);
    const STilePos aTo[] = {{50, 5}, {60, 60}, {20, 40}, {50, 30}};
    for (const STilePos& to : aTo)
        WaypointsOf(*pMap, from, to);
    for (const STilePos& to : aTo)
    {
        auto pFresh = Carve(grid);
        EXPECT_TRUE(IsSameRoute(WaypointsOf(*pMap, from, to), WaypointsOf(*pFresh, from, to)))
            << to.x << "," << to.y;
    }

    // The gap moves to the top: the same manager carved again routes through it.
    grid.Block(32, 60);
    grid.Block(32, 2, false);
    CarveAgain(*pMap);
    const TWaypoints waypoints = WaypointsOf(*pMap, from, {50, 5});
    ASSERT_GT(waypoints.Count(), 0);
    for (int i = 0; i < waypoints.Count(); ++i)
        EXPECT_LT(waypoints[i].y, 32) << i;
    auto pFresh = Carve(grid);
    EXPECT_TRUE(IsSameRoute(waypoints, WaypointsOf(*pFresh, from, {50, 5})));
}

TEST(RegionMap, WarpGatesJoinPartsOfTheMap)
{
    CGridSink grid(64, 64);
    for (int y = 0; y < 64; ++y)
        grid.Block(32, y);
    auto pMap = Carve(grid);
    EXPECT_FALSE(pMap->IsReachable({5, 5}, {50, 5}));
    grid.LinkWarpGates({20, 20}, {40, 40});
    pMap = Carve(grid);
    EXPECT_TRUE(pMap->IsReachable({5, 5}, {50, 5}));
}

// Answers kept under a carving stamp hold while it stays: asking leaves it, every carving step
// and every warp-gate link gives a stamp no map of the process had.
TEST(RegionMap, TheCarvingStampStaysWhileAskedAndIsNewAfterEachCarvingStep)
{
    CGridSink grid = WalledGrid();
    auto pMap = Carve(grid);
    auto pOther = Carve(grid);
    const unsigned long long nStamp = pMap->GetCarvingStamp();
    EXPECT_NE(nStamp, 0u);
    EXPECT_NE(pOther->GetCarvingStamp(), nStamp);
    WaypointsOf(*pMap, {5, 5}, {50, 5});
    pMap->IsReachable({5, 5}, {50, 5});
    EXPECT_EQ(pMap->GetCarvingStamp(), nStamp);

    std::vector<unsigned long long> aSeen = {nStamp, pOther->GetCarvingStamp()};
    auto expectNew = [&](const char* pszStep)
    {
        EXPECT_EQ(std::count(aSeen.begin(), aSeen.end(), pMap->GetCarvingStamp()), 0) << pszStep;
        aSeen.push_back(pMap->GetCarvingStamp());
    };
    pMap->PrepareCarving();
    expectNew("PrepareCarving");
    pMap->CarveUpMapIntoRegions();
    expectNew("CarveUpMapIntoRegions");
    pMap->FinishCarving();
    expectNew("FinishCarving");
    grid.LinkWarpGates({20, 20}, {40, 40});
    pMap->LinkWarpGates();
    expectNew("LinkWarpGates");
}

} // namespace

TEST(RegionMap, ApproxPathDistanceFollowsTheRouteAndNeverUndercutsTheStraightLine)
{
    CGridSink grid = WalledGrid();
    auto pMap = Carve(grid);
    // Within one region the route is the straight line.
    EXPECT_FLOAT_EQ(pMap->GetApproxPathDistance({1, 1}, {4, 5}), 5.0f);
    // Around the wall the route dips to the gap: far longer than the 45 tiles across.
    const float fAround = pMap->GetApproxPathDistance({5, 5}, {50, 5});
    EXPECT_GT(fAround, 45.0f + 2.0f * 40.0f);
    EXPECT_EQ(pMap->GetApproxPathDistance({5, 5}, {32, 5}), -1.0f); // blocked destination
    grid.Block(32, 60);
    pMap = Carve(grid);
    EXPECT_EQ(pMap->GetApproxPathDistance({5, 5}, {50, 5}), -1.0f);
}

// Region maps for long moves: the map carved into regions that a mover can cross freely, and a
// route over them given as waypoints.
//
//   Util::IShortestPathManager* pMgr = Util::CreateShortestPathManager({w, h}, pSink);
//   pMgr->SetReferenceUnit(pUnit);
//   pMgr->PrepareCarving();
//   pMgr->CarveUpMapIntoRegions();
//   pMgr->FinishCarving();
//   pMgr->LinkWarpGates();
//   int r = pMgr->GetRegion(tpos);           // -1: blocked for the reference unit
//
// Rules of the carving (rebuilt whole, never patched):
// - Tiles the sink calls blocked for the reference unit belong to no region.
// - The map is cut into sectors of 16 x 16 tiles; a region is a connected set of open tiles of
//   one sector (eight neighbours, a diagonal only where both orthogonal neighbours are open).
//   Regions are numbered in the order of their first tile, row by row.
// - Regions are neighbours where a step joins them; warp-gate links the sink adds join the
//   regions of their two tiles at no cost. Each region's waypoint is its open tile nearest the
//   mean of its tiles (the first one in row order on ties).
// - Tiles reach each other when their regions lie in one connected part of that graph.
// - A route runs over region neighbours by the distance between waypoints (ties: the lower
//   region number first); the waypoints it gives skip the start's region and end with the
//   destination's region, in travel order.
#pragma once

#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

namespace Util
{

using STilePos = Base::TVector2D<int>;

constexpr int INVALID_REGION = -1;

class IHighLevelGraph
{
public:
    virtual void AddLink(const STilePos& tposFrom, const STilePos& tposTo, float fCost) = 0;

protected:
    ~IHighLevelGraph() = default;
};

class IHighLevelPathingSink
{
public:
    virtual bool IsTileBlocked(const STilePos& tpos, void* pMover) = 0;
    // Sets abBlocked[y * sizeMap.x + x] to IsTileBlocked of every tile of the map, by rows; a
    // sink that can answer the whole map more cheaply than tile by tile does.
    virtual void FindBlockedTiles(const STilePos& sizeMap, void* pMover, char* abBlocked)
    {
        for (int y = 0; y < sizeMap.y; ++y)
            for (int x = 0; x < sizeMap.x; ++x)
                abBlocked[y * sizeMap.x + x] = IsTileBlocked(STilePos(x, y), pMover);
    }
    virtual void OnCarvingBegin(void* pMover) = 0;
    virtual void AddWarpGateLinks(IHighLevelGraph& graph) = 0;

protected:
    ~IHighLevelPathingSink() = default;
};

class IRegionMap
{
public:
    virtual void CarveUpMapIntoRegions() = 0;
    virtual int GetRegion(const STilePos& tpos) const = 0;
    virtual int GetRegionCount() const = 0;
    // True when both tiles lie in regions of one connected part.
    virtual bool IsReachable(const STilePos& tposFrom, const STilePos& tposTo) const = 0;
    // True when a long move should follow region waypoints: the tiles lie further apart than a
    // plain search covers and can reach each other. A blocked destination moves to the nearest
    // open tile within 3 tiles first (tposTo is changed). fMaxDist below 0 takes 24 tiles.
    virtual bool IsHighLevelRecommended(const STilePos& tposFrom, STilePos& tposTo, float fMaxDist) const = 0;
    // Appends the waypoints from tposFrom towards tposTo; false when there is no route.
    virtual bool GetWaypoints(const STilePos& tposFrom, const STilePos& tposTo,
                              Base::TStack<Base::TVector2D<int>>& waypoints) const = 0;
    // The length in tiles of the region route between the tiles: from the start over the
    // waypoints to the destination, so never below the straight distance; -1 when there is no route.
    virtual float GetApproxPathDistance(const STilePos& tposFrom, const STilePos& tposTo) const = 0;

protected:
    ~IRegionMap() = default;
};

class IShortestPathManager : public IRegionMap
{
public:
    virtual void Release() = 0;
    virtual void SetReferenceUnit(void* pMover) = 0;
    virtual void PrepareCarving() = 0;
    virtual void FinishCarving() = 0;
    virtual void LinkWarpGates() = 0;
    // A number that changes whenever the map is carved or linked, never the same for two states of
    // any map of the process, so that answers kept under it hold while it stays; 0: not kept.
    virtual unsigned long long GetCarvingStamp() const { return 0; }

protected:
    ~IShortestPathManager() = default;
};

IShortestPathManager* CreateShortestPathManager(const STilePos& sizeMap, IHighLevelPathingSink* pSink);

} // namespace Util

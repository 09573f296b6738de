// The map: the one grid of tiles of a game, with the walks and searches over its tiles and the
// objects on them. The game module creates it when a game is created (CreateMap) and deletes it
// with the game (DestroyMap); g_pMap and the size globals of Coordinates.h describe it meanwhile.
//
//   CGameTile* pTile = g_pMap->FindNearestTile(&IsFree, nullptr, tiStart, 10);
//
// Ring searches walk square rings of growing Chebyshev distance, rank candidates by squared tile
// distance and keep the first found on ties; they stop as soon as no later ring can do better.
// Callbacks run while the tile's object list is being walked: they must not move objects.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

namespace Game
{

class CGameTile;
class CMapObj;
struct SGamePathingParams;

class IGameMap
{
public:
    using PFN_OBJ_FILTER = bool (*)(CMapObj* pObj, void* pData);
    using PFN_OBJ_MATCH = void* (*)(CMapObj* pObj, void* pData);
    using PFN_TILE_FILTER = bool (*)(CGameTile* pTile, void* pData);

    virtual ~IGameMap() = default;

    virtual CGameTile* GetGameTile(STileIndex ti) const = 0;
    virtual CGameTile* GetGameTile(const SPos& pos) const = 0;
    virtual CGameTile* GetGameTile(float x, float y) const = 0;
    virtual CGameTile* GetGameTile(const STilePos& tpos) const = 0;
    virtual CGameTile* GetGameTile(int x, int y) const = 0;
    virtual CGameTile* GetGameTileByOffset(int nOffset) const = 0;
    // The bounding box of four corners, each bound truncated, clipped to the map.
    virtual void GetTileRectOfQuad(const SPos aCorners[4], STileRect& rc) const = 0;
    virtual int GetTileWidth() const = 0;
    virtual int GetTileHeight() const = 0;
    virtual Base::TVector2D<int> GetTileSize() const = 0;
    virtual int GetTileCount() const = 0;
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    virtual Base::TVector2D<float> GetSize() const = 0;

    // Every object on the rectangle's tiles (columns outer, rows inner) in list order; answers how
    // many the callback accepted, stopping when that reaches the limit.
    virtual int ForEachMapObjInRect(PFN_OBJ_FILTER pfn, void* pData, const STileRect& rc,
                                    int cLimit) const = 0;
    // As the rectangle walk over the square around the circle, offering only the objects whose
    // position lies within the radius.
    virtual int ForEachMapObjInCircle(PFN_OBJ_FILTER pfn, void* pData, const SPos& posCentre, float fRadius,
                                      int cLimit) const = 0;
    // Ring search over objects: the callback's value for the nearest tile that has an object on
    // which it answers non-null.
    virtual void* FindNearestMapObj(PFN_OBJ_MATCH pfn, void* pData, STileIndex tiStart, int nMaxRing,
                                    bool bResolveExtensions) const = 0;
    // Ring search over tiles: the nearest tile the predicate accepts within nMaxRing rings.
    virtual CGameTile* FindNearestTile(PFN_TILE_FILTER pfn, void* pData, STileIndex tiStart,
                                       int nMaxRing) const = 0;
    CGameTile* FindNearestGameTile(PFN_TILE_FILTER pfn, void* pData, STileIndex tiStart, int nMaxRing) const
    {
        return FindNearestTile(pfn, pData, tiStart, nMaxRing);
    }

    // Path-cost searches: they flood from the request's start tile in order of path cost, as the
    // mover of the request would walk, and stop at the first tile that matches.
    // The callback's value for the first object (extensions resolved to their structures) on
    // which it answers non-null; null when the flood reaches none. The callback must answer from
    // the object and its data alone, without side effects: a flood asked again from the same
    // tile for the same mover may be answered by asking it again of the tiles the last one reached.
    virtual void* FindClosestMapObjByPath(PFN_OBJ_MATCH pfn, void* pData,
                                          SGamePathingParams& params) const = 0;
    // Counts the objects the callback accepts, each tile (a structure's tiles as one) once, until
    // the count reaches the limit (-1: no limit); the path cost of each counted object is
    // appended to the cost list when one is given.
    virtual int CollectMapObjsByPath(PFN_OBJ_FILTER pfn, void* pData, SGamePathingParams& params, int cLimit,
                                     Base::TStack<float>* pCosts) const = 0;
    // The first tile the predicate accepts, or null.
    virtual CGameTile* FindClosestTileByPath(PFN_TILE_FILTER pfn, void* pData,
                                             SGamePathingParams& params) const = 0;
    virtual void OnGameCreated() {}
};

class CMap : public IGameMap
{
public:
    using PFN_TILE_FILTER_FIRST_DATA = bool (*)(void* pData, CGameTile* pTile);
    using PFN_TILE_TEST = bool (*)(CGameTile* pTile);

    // Reports every tile that still holds an object (game creation expects an empty map).
    virtual void AssertTilesEmpty() const = 0;
    virtual void OnGameStarted() {}
    // A tile near the point, drawn from the game's generator, that holds no object; null after
    // 1000 occupied draws.
    virtual CGameTile* FindRandomOpenTile(float x, float y) const = 0;
    // The tile nearest the centre, within the square of half side nHalfSide, that the predicate
    // accepts; the predicate is asked only of tiles nearer than the best so far.
    virtual CGameTile* FindNearestTileInSquare(void* pData, PFN_TILE_FILTER_FIRST_DATA pfn,
                                               STileIndex tiCentre, int nHalfSide) const = 0;
    virtual CGameTile* FindNearestTileInSquare(PFN_TILE_TEST pfn, STileIndex tiCentre,
                                               int nHalfSide) const = 0;
    virtual void OnWarpGateLinkChanged(CMapObj*) {}
    // A wall rose (true) or fell: the wall-change hook (g_pfnOnWallsChanged) hears of it.
    virtual void NotifyWallsChanged(bool bAdded) = 0;
    // Adds or removes the influence of a road on the tiles within 5 tiles of it.
    virtual void AdjustRoadInfluence(const CMapObj* pRoad, bool bAdd) = 0;
    virtual int ForEachMapObjInQuad(PFN_OBJ_FILTER pfn, void* pData, const SPos aCorners[4],
                                    int cLimit) const = 0;
    virtual float GetRoadInfluence(STileIndex ti) const = 0;
    // Every tile's road influence, row by row (what GetRoadInfluence answers for a tile on the map).
    virtual const float* GetRoadInfluences() const = 0;
};

extern CMap* g_pMap;

// The nearest object (extensions resolved to their structures) around the tile, out to the radius
// rounded up to whole rings, that the predicate accepts; null when there is none or it lies
// farther than the radius from the tile's centre.
CMapObj* FindMapObjWithPredicateInRadius(IGameMap::PFN_OBJ_FILTER pfn, void* pData, STileIndex ti, float fRadius);

// Builds the map of the given size in tiles and sets g_pMap and the size globals.
CMap* CreateMap(const Base::TVector2D<int>& size);
// Deletes the map with its tiles (objects still on them are unlinked, not deleted).
void DestroyMap();

} // namespace Game

// Small pieces every generator uses: the game's generator, brush loading, positions along a
// direction and closest-object distances.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/Stack.h"
#include "outside/Base/Direction.h"

#include <vector>

namespace Base
{
class CRandomNumberGenerator;
}
namespace Imagra
{
class CPixmap;
}
namespace Morvel
{
class IHeightmap;
}

namespace Orograph
{

// The game's generator, the only one the layouts draw from.
Base::CRandomNumberGenerator& Rng();

// A brush that cannot load is empty and stamps nothing, so the map is still made (flatter). Its
// name is traced once a process, on the generator's own channel, which no checksum sums.
void LoadBrush(Imagra::CPixmap& brush, const char16_t* pszName);

Game::SPos Along(const Game::SPos& pos, const Base::SDir2D& dir, float fDistance);
float TileDist(const Game::STilePos& a, const Game::STilePos& b);

// The distance from the position to the closest map object within the reach; 1e12 for none.
float DistToClosestMapObj(const Game::SPos& pos, int nReach);
// The same answers for many questions while no object is placed, moved or removed (a terrain
// stage): the objects are collected once into cells of 8 x 8 tiles, and each question visits the
// cells of the square of tiles the map's circle walk would visit, with the same tests, nearest
// rings first (for more than a few cells), passing cells and rings that cannot hold anything
// nearer than the best found.
class CMapObjDistances
{
public:
    // With bNearestTiles, the tiles' distances down their columns to the nearest tile holding an
    // object's position are worked out as well (two passes over the map), for
    // DistToClosestRoundedUp.
    explicit CMapObjDistances(bool bNearestTiles = false);
    // What DistToClosestMapObj answers, but objects fFarEnough or farther away count as none
    // (1e12): a question that only compares the answer with smaller bounds stops looking there.
    float DistToClosest(const Game::SPos& pos, int nReach, float fFarEnough = 1e12f) const;
    // DistToClosest's answer rounded up to the first of the ascending edges it does not pass
    // (1e12 past the last), for a question that only compares the answer with the edges. The
    // nearest object's tile bounds the answer within a tile or so either way, so only a question
    // whose bound holds an edge looks the objects up.
    float DistToClosestRoundedUp(const Game::SPos& pos, int nReach, float fFarEnough, const float* afEdges,
                                 int cEdges) const;
    // The first of the ascending edges that d does not pass; 1e12 past the last.
    static float RoundUpToEdge(float d, const float* afEdges, int cEdges);
    // The farthest NearestTileSquared looks.
    static constexpr int c_nMostTilesAway = 60;
    // The square of the distance in tiles from the tile on the map to the nearest tile that holds
    // an object's position, when that is at most nWithin (clamped to 1 .. c_nMostTilesAway) tiles;
    // otherwise larger than nWithin squared. -1 without the nearest tiles (not asked for, or a
    // position off the map).
    int NearestTileSquared(int x, int y, int nWithin) const;

private:
    static constexpr int c_nCellShift = 3;
    static constexpr int c_cCellsScannedWhole = 9;
    struct SEntry
    {
        int x; // the object's tile
        int y;
        Game::SPos posCalc; // what the circle walk tests
        Game::SPos pos;     // what the distance is taken to
    };
    // The circle walk's square of tiles and the cells that hold them.
    struct SSquare
    {
        float fRadiusSquared;
        int xFirst, yFirst, xLast, yLast;
        int xCellFirst, yCellFirst, xCellLast, yCellLast;
        // Every object near enough to count passes the square and the circle (see
        // EveryNearObjectPasses): the tests decide nothing.
        bool bNearPass = false;
    };
    // The least square distance found, or the square of the distance from which none counts.
    struct SClosest
    {
        float fLeastSquared;
        bool bFound = false;
    };
    // Every game object on the tile into its cell.
    void CollectTile(int x, int y);
    // Every tile's distance down or up its column to the nearest tile of an object's position.
    void FindColumnDistances();
    // The least square across plus down over the row's columns within n of x (and a few beyond).
    static int LeastAcrossPlusDown(const float* afRow, int x, int n);
    // DistToClosestRoundedUp's answer from the nearest tile alone; false when the bound holds an
    // edge or cannot tell.
    bool RoundUpByNearestTile(const Game::SPos& pos, int nReach, float fFarEnough, const float* afEdges,
                              int cEdges, float& fAnswer) const;
    bool SquareOf(const Game::SPos& pos, int nReach, SSquare& square) const;
    // Whether every object closer than fFarEnough to the position lies in the square and inside
    // the circle, whatever the position within its tile.
    bool EveryNearObjectPasses(int nReach, float fFarEnough) const;
    // Inlined: a call would cost more than the look at most cells.
    [[gnu::always_inline]] inline void ScanCell(int xCell, int yCell, const Game::SPos& pos, const SSquare& square,
                                                SClosest& closest) const;
    // Every object of a cell inside the square's circle, the least square distance kept.
    struct SCell;
    [[gnu::always_inline]] static inline void ScanEntries(const SCell& cell, const Game::SPos& pos,
                                                          const SSquare& square, SClosest& closest);
    // The same for a cell whose every object that may count passes the square and the circle.
    static void ScanEntriesInside(const SCell& cell, const Game::SPos& pos, SClosest& closest);
    // How far every object of the rings around the middle cell lies from the position, at least,
    // for the first ring (the middle cell's): each ring beyond adds a cell.
    double RingGap(const Game::SPos& pos, int xMid, int yMid) const;
    // Every cell of the square with every test, the nearest by the plain walk.
    float DistToClosestOverAllCells(const SSquare& square, const Game::SPos& pos, float fFarEnough) const;
    // The cell's positions into its rows of four (afX, afY).
    static void LayOutPositions(SCell& cell);
    // For every cell, how many rings around it hold no object (the cells' distance across or down
    // to the nearest cell with one), so that a question starts at the first ring that can answer.
    void CountEmptyRings();

    // A cell's objects, the box around their positions and the box around what the circle walk
    // tests.
    struct SCell
    {
        std::vector<SEntry> aEntries;
        // The entries' positions across and down, padded to a whole number of fours with
        // infinities (no distance): four are compared at once.
        std::vector<float> afX;
        std::vector<float> afY;
        float xLeast = 1e30f;
        float xMost = -1e30f;
        float yLeast = 1e30f;
        float yMost = -1e30f;
        float xCalcLeast = 1e30f;
        float xCalcMost = -1e30f;
        float yCalcLeast = 1e30f;
        float yCalcMost = -1e30f;
    };

    int m_cTilesAcross = 0;
    int m_cTilesDown = 0;
    int m_cCellsAcross = 0;
    int m_cCellsDown = 0;
    std::vector<SCell> m_aCells;
    // Columns of margin either side of a row of column squares, so that a look as far as the
    // farthest, eight columns at a time, stays in the row.
    static constexpr int c_cRowMargin = c_nMostTilesAway + 8;
    // Row by row, the square of each tile's distance down or up its column to the nearest tile of
    // an object's position (of the width plus the height for none), as floats (exact, far below
    // 2^24), with a margin of far columns either side; empty without the nearest tiles.
    std::vector<float> m_afColumnSquares;
    int m_cRowStride = 0;
    std::vector<int> m_acEmptyRings;
    // How far an object's position lies outside its tile, at most, across or down.
    float m_fSpread = 0.0f;
    // How far what the circle walk tests of an object lies from its position, at most, across
    // plus down.
    float m_fCalcSpread = 0.0f;
};
// The positions of every object on the map, for many closest-object questions while none moves.
void CollectMapObjPositions(Base::TStack<Game::SPos>& aOut);
// The distance to the closest of the positions; 1e12 for none.
float DistToClosest(const Game::SPos& pos, const Base::TStack<Game::SPos>& aPositions);
// Positions sorted into cells of 8 x 8 tiles, for many questions of whether one lies near.
class CPositionCells
{
public:
    void Collect(const Base::TStack<Game::SPos>& aPositions);
    // What DistToClosest(pos, positions) <= fDist tells, for a distance below 1e12.
    bool IsAnyWithin(const Game::SPos& pos, float fDist) const;

private:
    static constexpr int c_nCellShift = 3;
    int CellColumn(float x) const;
    int CellRow(float y) const;

    int m_cCellsAcross = 0;
    int m_cCellsDown = 0;
    std::vector<std::vector<Game::SPos>> m_aaCells;
};

// Levels the ground along the segment of samples (x0, y0) - (x1, y1) to fHeight: every sample
// within the inner distance of it takes the height, and between the inner and the outer distance
// each moves towards it by the share of the way left to the outer distance, so the level ground
// meets what stands round it. A start or a lane levelled so is flat whatever was stamped over it.
// Draws nothing.
void LevelStroke(Morvel::IHeightmap& heightmap, int x0, int y0, int x1, int y1, float fInner, float fOuter,
                 float fHeight);
// The same round one sample.
void LevelDisc(Morvel::IHeightmap& heightmap, int x, int y, float fInner, float fOuter, float fHeight);

} // namespace Orograph

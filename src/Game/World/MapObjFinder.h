// A map-object finder: for a coarse grid of square cells over the map, which cells hold an object
// of one kind (by its cast type), so that the nearest hut or pile is found without a map scan.
// Watched objects call OnTileChanged with their old tile before they move and their new one
// after; cells are rescanned lazily, only when dirty, when results are asked for.
//
// Cells are numbered row by row; a cell's centre tile is (column start + size / 2, row start +
// size / 2). Tiles of a partial strip at the right or bottom edge belong to no cell.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/Stack.h"

namespace Game
{

struct SMapObjFinderParams
{
    int nCastType = 0;
    int nCellSize = 8;
};

class IMapObjFinder
{
public:
    virtual ~IMapObjFinder() = default;
    // The centre tiles of the occupied cells in cell order, refreshed first.
    virtual Base::TStack<STileIndex>& GetFoundTiles() = 0;
    // The centre of the nearest occupied cell (ties to the earlier cell); (-1, -1) when none.
    virtual void FindNearest(SPos& posOut, const SPos& posFrom) = 0;
    virtual const SMapObjFinderParams& GetParams() const = 0;
    virtual void OnTileChanged(const STileIndex& ti) = 0;
    // How many tile changes were reported: a caller's answer about the watched objects' places
    // stands while the count stays the same.
    virtual unsigned GetChangeCount() const = 0;
};

IMapObjFinder* CreateMapObjFinder(const SMapObjFinderParams& params);

// The game's finder of resource piles (cast type 44, cells of 8 tiles): made with the game,
// torn down with it; null outside a game.
IMapObjFinder* GetPileFinder();
// The game's finder of huts (cast type 53, cells of 8 tiles), made and torn down with the pile
// finder; CHut::TheHutFinder answers it.
IMapObjFinder* GetHutFinder();
void CreateGameMapObjFinders();
void DestroyGameMapObjFinders();

} // namespace Game

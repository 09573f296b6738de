// The game's path searches: the one pathing object and tile-curve set of a game, the game-side
// request record SGamePathingParams and the map's pathing sink through which Util sees terrain,
// objects, roads and congestion.
//
//   SGamePathingParams gp;                  // mover null: the neutral slave unit
//   gp.tiStart = pUnit->GetTileIndex();
//   Base::TStack<Base::TVector2D<int>> aPath;
//   FindPath(aPath, gp, tposDest, 1.5f);    // aPath: destination end first, start last
//
// Flags of the request: GPF_DEST_MAY_BE_BLOCKED lets the search enter a blocked destination;
// GPF_STEEP_DOES_NOT_BLOCK (airborne movers) and GPF_UNITS_DO_NOT_BLOCK choose the tile test;
// GPF_PATH_COSTS adds the congestion costs (reservations, units, markers) to every step.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"
#include "outside/Util/Pathing.h"
#include "outside/Util/TileCurve.h"

#include <cstdint>

namespace Game
{

class CGameTile;
class CUnit;
class IGameUnit;
struct SGamePathingParams;

enum GAME_PATHING_FLAG : uint32_t
{
    GPF_DEST_MAY_BE_BLOCKED = 2,
    GPF_STEEP_DOES_NOT_BLOCK = 4,
    GPF_UNITS_DO_NOT_BLOCK = 8,
    GPF_PATH_COSTS = 32,
};

// The first private word of a flood request (a search for the nearest tile the mover may stand on).
constexpr int c_nFloodRequest = 1;

using PFN_PATHING_TILE_TEST = bool (*)(CGameTile* pTile, const SGamePathingParams& params);

struct SGamePathingParams
{
    STileIndex tiStart;
    // Null means the neutral slave unit.
    IGameUnit* pMover = nullptr;
    CUnit* pMoverUnit = nullptr;
    uint32_t nFlags = 0;
    int cSearchLimit = 0;
    int nReserved = 0;
    PFN_PATHING_TILE_TEST pfnTileTest = nullptr;
    int anPrivate[3] = {};

    // A search from the tile for the mover (null: the neutral slave) with its flags and tile limit,
    // its private part filled.
    static SGamePathingParams ForSearch(STileIndex tiStart, IGameUnit* pMover, uint32_t nFlags, int cSearchLimit);
    // Fills the mover, its unit and the tile test from the flags.
    void InitPrivateVars();
    void InitPrivateVarsAndPathingParams(Util::SPathingParams& params,
                                         Base::TStack<Base::TVector2D<int>>* pResult,
                                         const STilePos& tposDest, float fTolerance);
    bool IsTileBlocked(CGameTile* pTile) const { return pfnTileTest(pTile, *this); }
};

using TTilePath = Base::TStack<Base::TVector2D<int>>;

// The game's pathing objects: made at game creation, gone at game destruction.
// A tile blocks a mover without a unit when it is steep (unless bSteepRule is off) or holds
// anything but units.
bool IsBlockedWithoutMover(CGameTile* pTile, bool bSteepRule);

// The tile's path summary (TilePathSummary.h), learnt from its record now when not known.
uint8_t LearnTilePathSummary(int iTile);

void CreateGamePathing();
void DestroyGamePathing();
Util::IPathing* GetGamePathing();
Util::ITileCurves* GetGameTileCurves();
// The map's sink of tile searches (one object; it holds the request between its begin and end).
Util::IPathingSink* GetMapPathingSink();

// The goal test of the map's path-cost searches: while one runs, bDecided is set and the answer
// is the search's; outside a search, and for tiles past the best cost found, bDecided stays
// false. The map sink's goal test asks it first for every request.
bool IsPathCostSearchGoal(CGameTile* pTile, float fCost, bool& bDecided);
// Whether IsPathCostSearchGoal may decide anything now (a path-cost search is running).
bool MayPathCostSearchDecideGoals();

// Path requests: they run synchronously and leave the path in the result stack.
void FindPath(TTilePath& aResult, Util::SPathingParams& params, SGamePathingParams& gp,
              const STilePos& tposDest, float fTolerance);
void FindPath(TTilePath& aResult, SGamePathingParams& gp, const STilePos& tposDest, float fTolerance);
void FindPathEx(Util::SPathingParams& params, SGamePathingParams& gp);

} // namespace Game

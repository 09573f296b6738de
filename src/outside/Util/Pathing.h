// Tile path searches over the game's map, driven entirely by the game's pathing sink.
//
//   Util::ITileCurves* pCurves = Util::CreateTileCurves(1.0f, 100, 0.8f);
//   Util::IPathing* pPathing = Util::CreatePathing(cTiles + 9, pCurves, {width, height}, true);
//   Util::SPathingParams params;          // sink, start, destination, limit, tolerance, result
//   pPathing->FindPath(params);           // params.pResult: destination first, start last
//
// Rules of the search (they decide where units go, so they change only on purpose):
// - A* over the eight neighbours, tried in the order east, south-east, south, south-west, west,
//   north-west, north, north-east (Base::CTileDir order). A tile the sink calls blocked is never
//   entered, except the destination itself when bDestMayBeBlocked is set. A diagonal step needs both
//   orthogonal neighbours open, except for airborne movers.
// - Entering a tile costs (d * multiplier + add) + extra + influence, d = 1 straight or sqrt 2
//   diagonal, with add and multiplier from GetTileCostFactors, extra from GetTileExtraCost and
//   influence from GetTileInfluenceCost (all asked through GetTileCostParts); a step never costs less than 0.05 * d. The first step
//   from the start also costs 0.25 per eighth turn between the mover's facing and the step's
//   direction (CalcStepDirection), so units prefer to set off the way they face. dirStart is the
//   direction back from the start (the facing plus pi, towards the tile the mover came from):
//   the facing is its opposite. A dirStart that is no direction costs no turn.
// - The estimate to the destination is the octile distance; the open list pops the lowest
//   cost + estimate, then the highest cost so far, then the earliest pushed.
// - Entering a tile may move the mover through a warp gate: ApplyWarpGate changes the position
//   and the path goes on from the linked gate, so the path holds a jump there.
// - A tile is the goal when it lies within the tolerance of the destination (the destination
//   itself for a tolerance below 0) or when the sink's IsGoalReached says so; the goal ends the
//   search. A destination of (-1, -1) floods in order of path cost and only asks the sink.
// - The search limit counts expanded tiles; the search stops when it reaches it (0 or less:
//   no limit). The search cost reported is the number of tiles expanded.
// - The result runs from the reached tile (first) to the start (last). When the goal is not
//   reached, the path leads to the expanded tile nearest the destination (not ideal); it is
//   empty when that is the start itself, or in flood mode. A start that already is the goal
//   gives an empty path marked ideal and successful.
// - A search whose goal can never be reached (the sink accepts no goal or bDestIsOnlyGoal is set,
//   no warp gate can move a step, the estimate is the octile distance, a tolerance of at most 12,
//   and no tile within the tolerance of the destination can be entered from outside them) stops
//   the A* as soon as it expands a tile as near the destination as the nearest open tile around
//   it outside the tolerance (within 6 rings past those of the tolerance): no tile left can be
//   nearer, so the path is the one the whole search would give. Once it has expanded 256 tiles,
//   the open tiles no step can reach (a pocket of at most 1024 tiles that no tile outside it can
//   step into, holding neither the start nor a tile the search entered) are left out of those
//   around the destination. The search cost is still the whole search's (the tiles its steps
//   reach, up to the limit, counted by a plain flood), except with bDestIsOnlyGoal, where it
//   counts the tiles expanded until then.
// - Likewise a search whose destination alone is the goal (no sink goals, a tolerance below 1,
//   no warp gate, the octile estimate) and whose limit is set stops once the nearest tile is
//   settled so, when the tiles it must pop before the destination (every entry of which costs
//   at least what entering it does) number more than the limit: the whole search would end at
//   its limit without reaching the destination. The search cost is then the limit.
// - A sink that accepts no goal of its own in a search (MayAcceptGoals) is not asked IsGoalReached.
// - A mover whose top speed is not above 0 finds no path.
// - The sink is asked once per search for a tile's blocking and once for its cost parts; its
//   answers must not change during a search.
#pragma once

#include "base/Stack.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Vector2D.h"
#include "outside/Util/Kinematic.h"
#include "outside/Util/TileCurve.h"

#include <cstdint>

namespace Util
{

// Answers a search may read from a byte a tile instead of asking the sink, for a sink that keeps
// such bytes (row by row, cx by cy tiles). For a tile off the map's outer ring whose byte has a
// bit of nBlockingDecides, IsTileBlocked answers whether it has a bit of nBlocked. For a tile
// whose byte has a bit of nCostDecides, GetTileCostParts answers add 0, extra 0, the multiplier
// afMultiplier[1] when the byte has a bit of nCostRoad, else afMultiplier[0], and the influence
// minus afInfluencePull[tile] (0 without them). For a tile whose byte has no bit of nCostDecides
// but every bit of nCountedDecides (some), it answers the same with the extra
// afExtraOfCount[acCount[tile]] instead of 0, for a count below cExtraOfCount. A byte (and a
// count) is read when the question would be asked: the sink may rewrite it meanwhile.
struct STileAnswerBytes
{
    const uint8_t* anBytes = nullptr;
    int cx = 0;
    int cy = 0;
    uint8_t nBlockingDecides = 0;
    uint8_t nBlocked = 0;
    uint8_t nCostDecides = 0;
    uint8_t nCostRoad = 0;
    float afMultiplier[2] = {1.0f, 1.0f};
    const float* afInfluencePull = nullptr;
    uint8_t nCountedDecides = 0;
    const int* acCount = nullptr;
    const float* afExtraOfCount = nullptr;
    int cExtraOfCount = 0;
};

class IPathingSink
{
public:
    virtual bool IsTileBlocked(const STilePos& tpos) = 0;
    // Moves tpos to the far side of a linked warp gate standing on it (relative to tposRef).
    virtual void ApplyWarpGate(STilePos& tpos, const STilePos& tposRef) = 0;
    // False when no step of this search can go through a warp gate (asked after BeginPathing):
    // the search then asks ApplyWarpGate nothing.
    virtual bool MayApplyWarpGates() { return true; }
    // False when IsGoalReached accepts no tile of this search (asked after BeginPathing): only
    // the destination, within the tolerance, is then the goal, and IsGoalReached is not asked.
    virtual bool MayAcceptGoals() { return true; }
    virtual Base::CTileDir& CalcStepDirection(Base::CTileDir& dirOut, const STilePos& tposFrom,
                                              const STilePos& tposTo) = 0;
    virtual bool IsGoalReached(const STilePos& tpos, float fPathCost) = 0;
    virtual void BeginPathing(void* pUserData) = 0;
    virtual void EndPathing() = 0;
    virtual bool GetTileCostFactors(const STilePos& tpos, float& fAdd, float& fMultiplier) = 0;
    virtual float GetTileExtraCost(const STilePos& tpos) = 0;
    virtual float GetTileInfluenceCost(const STilePos& tpos) = 0;
    // The three cost parts of a tile at once, as GetTileCostFactors, GetTileExtraCost and
    // GetTileInfluenceCost give them: a sink may answer them with one look at the tile.
    virtual void GetTileCostParts(const STilePos& tpos, float& fAdd, float& fMultiplier, float& fExtra,
                                  float& fInfluence)
    {
        GetTileCostFactors(tpos, fAdd, fMultiplier);
        fExtra = GetTileExtraCost(tpos);
        fInfluence = GetTileInfluenceCost(tpos);
    }
    virtual float GetAdditionalCost(const STilePos& tposFrom, const STilePos& tposTo) = 0;
    virtual float GetAdditionalCostForward(const STilePos& tposFrom, const STilePos& tposTo) = 0;
    // The estimate of the cost left from the tile, lowered where a shortcut (a warp gate) may
    // be near; asked only by searches with bSinkEstimate.
    virtual float LimitEstimate(const STilePos& /*tpos*/, float fEstimate) { return fEstimate; }
    // The answers of this search that bytes give (asked after BeginPathing); none by default.
    virtual void GetTileAnswerBytes(STileAnswerBytes& /*answers*/) {}

protected:
    ~IPathingSink() = default;
};

struct SPathingParams
{
    IPathingSink* pSink = nullptr;
    void* pUserData = nullptr;
    int xStart = 0;
    int yStart = 0;
    // (-1, -1): flood for the nearest tile the sink accepts as the goal.
    int xDest = -1;
    int yDest = -1;
    int nReserved0 = 0;
    // Points back from the start: the mover's facing plus pi.
    Base::CTileDir dirStart;
    SKinematicProperties kinematics;
    int nReserved1 = -1;
    bool bSpecialClass = false;
    bool bAirborne = false;
    // The destination tile may be entered even when the sink calls it blocked.
    bool bDestMayBeBlocked = false;
    // The sink may lower the estimate of each tile (LimitEstimate).
    bool bSinkEstimate = false;
    // The sink's IsGoalReached accepts no tile: only the destination (within the tolerance) is
    // the goal, and the caller reads the path alone.
    bool bDestIsOnlyGoal = false;
    int cSearchLimit = 0;
    float fTolerance = -1.0f;
    float fReserved = -1.0f;
    int nReserved2 = 0;
    Base::TStack<Base::TVector2D<int>>* pResult = nullptr;
    // Written by the search.
    bool bIdealDest = false;
    int nSearchCost = 0;
    bool bSuccess = false;
};

class IPathing
{
public:
    virtual void Release() = 0;
    // Runs one search synchronously; see the rules above.
    virtual void FindPath(SPathingParams& params) = 0;
    // Ticks to cross the current tile of a route with the given kinematics, never negative.
    virtual float GetTileCrossingTime(const ITileCurves::STileRouteConfig& config,
                                      const SKinematicProperties& kin) = 0;

protected:
    ~IPathing() = default;
};

// cMaxNodes bounds the tiles one search can hold (the tile count plus a few); bDiagonals allows
// diagonal steps.
IPathing* CreatePathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals);

} // namespace Util

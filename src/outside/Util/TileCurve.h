// Curves that carry a mover through one tile of a route: where it is, which way it faces and
// how fast it goes at a time into the step.
//
//   Util::ITileCurves* pCurves = Util::CreateTileCurves(1.0f, 100, 0.8f);
//   Util::ITileCurves::STileRouteConfig cfg(prev, cur, next, dir, true, false, false);
//   pCurves->GetRoutePos(cur, cfg, kin, t, tDuration, pos, dir, fSpeed);
//
// A step runs from the edge shared with the previous tile to the edge shared with the next one
// (the tile centre where there is none). The way between is a blend of the straight lines
// through the centre and the quadratic curve they span, weighted by the roundness. The mover
// enters at its top speed when it was moving and leaves at its top speed unless the route ends
// on this tile; long vehicles (the special class) also slow down in turns. The speed changes
// linearly over the step.
#pragma once

#include "outside/Base/Direction.h"
#include "outside/Base/Vector2D.h"
#include "outside/Util/Kinematic.h"

namespace Util
{

using STilePos = Base::TVector2D<int>;

class ITileCurves
{
public:
    struct STileRouteConfig
    {
        STilePos tposPrev;
        STilePos tposCur;
        STilePos tposNext;
        // Points back from the start, as in SPathingParams: the mover faces its opposite.
        Base::CTileDir dirStart;
        bool bMovingAtStart = false;
        bool bStanding = false;
        bool bSpecialClass = false;

        STileRouteConfig() = default;
        STileRouteConfig(const STilePos& prev, const STilePos& cur, const STilePos& next, Base::CTileDir dir,
                         bool bMoving, bool bStandingIn, bool bSpecial)
            : tposPrev(prev), tposCur(cur), tposNext(next), dirStart(dir), bMovingAtStart(bMoving),
              bStanding(bStandingIn), bSpecialClass(bSpecial)
        {
        }
    };

    virtual void Release() = 0;
    // Position, facing and speed (tiles per tick) fTime ticks into a step of fDuration ticks.
    virtual void GetRoutePos(const STilePos& tposCur, const STileRouteConfig& config,
                             const SKinematicProperties& kin, float fTime, float fDuration,
                             Base::CVector2D& posOut, Base::SDir2D& dirOut, float& fSpeedOut) = 0;
    // Eighth turns between entering and leaving the tile (0 to 4); above 1, long vehicles keep to
    // the tile centre.
    virtual int GetTurnSharpness(const STileRouteConfig& config) = 0;
    // Length of the way through the tile, in tiles.
    virtual float GetRouteLength(const STileRouteConfig& config) = 0;
    // Speeds (tiles per tick) on entering and on leaving the tile.
    virtual void GetRouteSpeeds(const STileRouteConfig& config, const SKinematicProperties& kin,
                                float& fEntry, float& fExit) = 0;

    // A mover kinematics (of a deleted design) that no route will be asked about again. These
    // curves compute every route afresh and keep nothing per kinematics, so nothing is dropped.
    virtual void OnKinematicsReleased(const SKinematicProperties& kin, bool bSpecialClass) = 0;

protected:
    ~ITileCurves() = default;
};

// fTileSize: world units per tile; cSamples: samples measuring each curve's length; fRoundness:
// 0 for straight lines through the centre, 1 for the full curve.
ITileCurves* CreateTileCurves(float fTileSize, int cSamples, float fRoundness);

} // namespace Util

// CRoad: the one-tile neutral structure (type 15) that makes a steep tile passable. While a road
// stands on a tile, the tile carries the road flag, which no tile is steep with; the map's road
// weight rises around it. A completed road yard lays roads over the 3 by 3 patch around its tile.
//
//   CRoad* pCentre = LayRoads(ti, pBuilder);     // the road on the centre tile, or null
//   int n = CountRoadTiles(ti, pBuilder);        // what LayRoads would lay there now
#pragma once

#include "Game/Structures/Structure.h"

namespace Game
{

class IPeon;

class CRoad : public CStructure
{
public:
    static CRoad* Create(const SCreateParams& params);

    // The road flag leaves the old tile and reaches the new one.
    void SetTile(CGameTile* pTile) override;
    // The road weight goes, then the structure.
    void Destroy() override;

    const CRoad* CastToRoad() const override { return this; }
    CRoad* CastToRoad() override { return this; }

protected:
    CRoad() = default;
    ~CRoad() override = default;
};

// Lays a road on each tile of the 3 by 3 patch around the centre (x, then y) that is on the map,
// has no road and no road plan of the builder, and is not steep unless the builder has Steep
// Roads. Answers the road on the centre tile, or null.
CRoad* LayRoads(STileIndex tiCentre, IPeon* pPeon);
// How many roads LayRoads would lay; 0 without a builder.
int CountRoadTiles(STileIndex tiCentre, IPeon* pPeon);

} // namespace Game

// The game side of map generation: geometry and position queries that the terrain generator
// and the placement steps share. The start sections divide the map into a square grid with at
// least one section per player.
#pragma once

#include "Game/Coordinates.h"
#include "base/Stack.h"

namespace Game
{

struct SStartSections
{
    // Sections along each side of the map, and the side of one section in tiles.
    int cPerSide = 0;
    float fSize = 0.0f;
    int Count() const { return cPerSide * cPerSide; }
    SPos GetCentre(int iSection) const
    {
        return SPos(fSize * (float(iSection % cPerSide) + 0.5f), fSize * (float(iSection / cPerSide) + 0.5f));
    }
};

// Side = max(sqrt(W * H / players), minimum side), sections per side = ceil(W / side). When the
// players outnumber the sections the grid is refined until they fit, so every player finds one.
SStartSections CalcStartSections(float fWidth, float fHeight, int cPlayers, float fMinSide);

// The index of the nearest position, the first of equals; -1 for none.
int FindNearestPosition(const Base::TStack<STilePos>& aPos, const STilePos& tpos);
// The index of the nearest position, the last of equals; -1 for none.
int FindNearestPositionLastOfEquals(const Base::TStack<STilePos>& aPos, const STilePos& tpos);
// Some position lies within the radius (distance <= radius).
bool IsNearAnyPosition(const Base::TStack<STilePos>& aPos, int x, int y, float fRadius);

} // namespace Game

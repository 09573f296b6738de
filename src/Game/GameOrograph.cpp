/*
 * Sizes the grid of start sections and answers nearest-position and radius queries by a linear
 * scan. Distances are compared squared, which keeps their order and needs no square root.
 */
#include "Game/GameOrograph.h"

#include <cmath>

namespace Game
{

namespace
{

float DistSquared(const STilePos& a, const STilePos& b)
{
    const float dx = float(a.x - b.x);
    const float dy = float(a.y - b.y);
    return dx * dx + dy * dy;
}

} // namespace

SStartSections CalcStartSections(float fWidth, float fHeight, int cPlayers, float fMinSide)
{
    SStartSections sections;
    if (cPlayers < 1)
        cPlayers = 1;
    // For example, 64 x 64 tiles and 5 players give a side of about 28.6, so 3 sections per side.
    // With a minimum side of 40 the division gives only 2, and the loop below raises it to 3.
    float fSide = std::sqrt(fWidth * fHeight / float(cPlayers));
    if (fSide < fMinSide)
        fSide = fMinSide;
    sections.cPerSide = int(std::ceil(fWidth / fSide));
    if (sections.cPerSide < 1)
        sections.cPerSide = 1;
    // A minimum side large against the map would leave players without a section.
    while (sections.Count() < cPlayers)
        ++sections.cPerSide;
    // Follows from the final count and the width alone, so it can fall below fMinSide: 64 / 3 is
    // about 21.3.
    sections.fSize = fWidth / float(sections.cPerSide);
    return sections;
}

int FindNearestPosition(const Base::TStack<STilePos>& aPos, const STilePos& tpos)
{
    int iBest = -1;
    float fBest = 1e15f;
    for (int i = 0; i < aPos.Count(); ++i)
        if (const float f = DistSquared(aPos[i], tpos); f < fBest)
        {
            fBest = f;
            iBest = i;
        }
    return iBest;
}

// For squared distances 4, 1, 1 this returns 2, where FindNearestPosition returns 1.
int FindNearestPositionLastOfEquals(const Base::TStack<STilePos>& aPos, const STilePos& tpos)
{
    int iBest = -1;
    float fBest = 1e15f;
    for (int i = 0; i < aPos.Count(); ++i)
        if (const float f = DistSquared(aPos[i], tpos); f <= fBest)
        {
            fBest = f;
            iBest = i;
        }
    return iBest;
}

bool IsNearAnyPosition(const Base::TStack<STilePos>& aPos, int x, int y, float fRadius)
{
    for (int i = 0; i < aPos.Count(); ++i)
        if (DistSquared(aPos[i], STilePos(x, y)) <= fRadius * fRadius)
            return true;
    return false;
}

} // namespace Game

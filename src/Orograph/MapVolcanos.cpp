// The volcano generator: a cone with a crater in the map's centre, a ridge from it to the edge in
// one of four directions, hills along the border and a group of huts on the side away from the
// ridge. The layout and the stamping are those of the crater generator (MapCraters.cpp).
#include "Orograph/MapCraters.h"

#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "GameBase/GameSettings.h"
#include "Orograph/GeneratorHelpers.h"
#include "outside/Base/Random.h"
#include "outside/Morvel/Morvel.h"

#include <cmath>

namespace Orograph
{

using Game::SPos;
using Game::STileIndex;
using Game::STilePos;

float CCraterGenerator::SmoothStep(float x)
{
    return (1.0f - std::cos(Base::c_fPi * x)) / 2.0f;
}

void CCraterGenerator::BuildCone(Morvel::IHeightmap& heightmap) const
{
    const int W = heightmap.GetWidth();
    const int H = heightmap.GetHeight();
    const float mx = float(W / 2);
    const float my = float(H / 2);
    const float a = float(W) / 8.0f;
    const float b = a / 2.0f;
    const float R = m_fConeRadius;
    const float e = (R - b) * 275.0f;
    for (int i = 0; i < W; ++i)
        for (int j = 0; j < H; ++j)
        {
            const float h = std::sqrt((float(i) - mx) * (float(i) - mx) + (float(j) - my) * (float(j) - my));
            float fValue = 0.0f;
            if (h < R)
            {
                fValue = e * SmoothStep((R - h) * 275.0f / e);
                if (h < a)
                {
                    // The crater: a floor at a third of the rim, blended up to the rim.
                    const float q = e / 3.0f;
                    if (h < b)
                        fValue = q;
                    else
                    {
                        const float o = SmoothStep((h - b) / (a - b));
                        fValue = o * fValue + (1.0f - o) * q;
                    }
                }
            }
            heightmap.SetHeightAt(i, j, fValue);
        }
}

void CCraterGenerator::GenerateVolcanoTerrain(Morvel::IHeightmap& heightmap)
{
    BuildCone(heightmap);
    const int cTiles = Game::g_cMapTileCount;
    for (int i = 0; i < cTiles; i += Rng().Random(30))
        if (STilePos(STileIndex(i)).ToPos().Dist(m_posCentre) <= 1.15f * m_fConeRadius)
            StampGuarded(STileIndex(i), m_liftsSmall, -1.0f, -1.0f);

    SetPlot(1, 1, 0, &m_liftsHill, 5.0f);
    SPos posEnd = Along(m_posCentre, m_dirChannel, m_posExtent.x / 2.0f);
    posEnd.ClipFromBorder();
    const STilePos tposEnd = posEnd.TilePos();
    float f = 1.0f;
    for (int k = 0; k < 5; ++k)
    {
        const STilePos tposStart = Along(m_posCentre, m_dirChannel, m_fConeRadius * f).TilePos();
        f *= 0.9f;
        BreshLine(Base::TVector2D<int>(tposStart.x, tposStart.y), Base::TVector2D<int>(tposEnd.x, tposEnd.y));
    }
    StampGuarded(STileIndex(tposEnd), m_liftsHill, 4.0f, -1.0f);
    StampBorders();
    OpenStarts(heightmap);
}

void CCraterGenerator::PlaceVolcanoHuts(const Game::SGameSettings& gs, Game::IGameOrograph& orograph)
{
    SPos p = Along(m_posCentre, m_dirChannel + Base::c_fPi, m_posExtent.x * 0.35f);
    const STilePos t = p.TilePos();
    orograph.PlaceHutGroups(gs.aPlayers.Count() / 2, t.x, t.y, 0.0f, false, true, false);
}

IOrographerator* CreateVolcanosTypeTerrainGenerator()
{
    return new CGenMapVolcanosImpl();
}

} // namespace Orograph

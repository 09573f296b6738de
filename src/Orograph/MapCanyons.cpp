// The canyons generator: the valley layout cut into plateaus (the stamped ground is lifted onto
// them), with extra resources on flat plateau tops. Its other differences from even valleys are
// the VK_CANYONS cases of MapValleys.cpp.
#include "Orograph/MapValleys.h"

#include "Game/Game.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"

#include <initializer_list>

namespace Orograph
{

namespace
{

bool IsSteepTile(Game::CGameTile* pTile, void*)
{
    return pTile->IsSteep();
}

// High, not steep, and no steep tile within 5.
bool IsFlatTop(const Game::STilePos& tpos)
{
    Game::CGameTile* pTile = Game::g_pMap->GetGameTile(tpos);
    if (!pTile || pTile->GetAltitude() <= 2.0f || pTile->IsSteep())
        return false;
    return Game::g_pMap->FindNearestGameTile(&IsSteepTile, nullptr, Game::STileIndex(tpos), 5) == nullptr;
}

} // namespace

void CValleyGenerator::PlaceFlatSpotResources(Game::IGameOrograph& orograph)
{
    const int n = Game::CGame::GameSettings()->CountActualPlayers(false);
    int nCounter = 1;
    Base::TStack<SMapSpot> aSpots;
    const int cx = Game::g_pMap->GetTileWidth();
    const int cy = Game::g_pMap->GetTileHeight();
    for (int x = 4; x < cx - 4; x += 4)
        for (int y = 4; y < cy - 4; y += 4)
        {
            const Game::STilePos t(x, y);
            const Game::SPos p = t.ToPos();
            const Game::STilePos tm = Mirror(p).TilePos();
            if (!IsFlatTop(t) || !IsFlatTop(tm) || IsTooCloseToSpots(aSpots, p, 20.0f))
                continue;
            SMapSpot spot;
            spot.pos = p;
            spot.posMirror = Mirror(p);
            ++nCounter;
            DrawSpotCounts(spot, nCounter, 0, n, true);
            aSpots.Add(spot);
            for (const Game::STilePos& at : {t, tm})
            {
                orograph.AddCallerExpansion(at);
                orograph.PlaceSites(spot.cMetalSites, spot.cToxicSites, at.x, at.y, -1.0f, true, false);
                orograph.PlaceHutGroups(spot.cHuts, at.x, at.y, 0.0f, true, false, false);
                orograph.PlacePileCluster(spot.cPiles, at.x, at.y, true, 10.0f, -1);
            }
        }
}

IOrographerator* CreateCanyonsTypeTerrainGenerator()
{
    return new CGenMapEvenCanyonsImpl();
}

} // namespace Orograph

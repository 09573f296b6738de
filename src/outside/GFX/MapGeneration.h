// Random maps at game start: the front end loads the map generator plug-in, runs the generator
// of the map type over a heightmap of one sample a tile, and turns the heights into the tiles'
// altitude and flatness.
//
//   GFX::COrographPlugin plugin;
//   if (!plugin.Load(GFX::FindOrographPath()))  ... refuse the launch with plugin.GetError() ...
//   Morvel::IHeightmap* pHeights = GFX::GenerateMap(*plugin.GetExports(), gs, orograph);
//   GFX::WriteMapImage(*pHeights, u"map.png", &strError);
//   pHeights->Release();
//
// Tiles from heights (the heights are Morvel's, a thousand to one altitude unit): a tile's
// altitude is its sample's height / 1000; its slope s is the largest height step to one of its
// four neighbours on the map; its flatness is 1 - c_fSlopeToSteepness x s / 1000, at least 0.
//
// The scale of steepness: a step above 250 makes a tile steep (flatness below 0.9). The
// generators' own shapes set it, since their heights are fixed: a mesa's ramp climbs its 2500
// over about 16 tiles (160 a tile) and must be walked up, while the mesa's flank falls 2500 over
// 6 tiles (over 400 a tile) and the wheel's disc 2000 over 5, and both must stop a unit; 250
// lies between the two. The stamp lift of the brushes (Morvel) stays as it is: stamped walls
// rise far above the altitude bands that the flatness pass makes steep, so the valley, gorge,
// labyrinth and trench walls still block, only their low bumps and feet become walkable.
#pragma once

#include "base/CString.h"

#include <string>

namespace Morvel
{
class IHeightmap;
}
namespace Orograph
{
struct SOrographExports;
class IOrographerator;
}
namespace Game
{
class IGameOrograph;
struct SGameSettings;
} // namespace Game

namespace GFX
{

constexpr float c_fHeightPerAltitude = 1000.0f;
constexpr float c_fSlopeToSteepness = 0.4f;

// The map generator plug-in, loaded from a path (never searched for).
class COrographPlugin
{
public:
    COrographPlugin() = default;
    ~COrographPlugin();
    COrographPlugin(const COrographPlugin&) = delete;
    COrographPlugin& operator=(const COrographPlugin&) = delete;

    bool Load(const Base::CString& strPath);
    const Orograph::SOrographExports* GetExports() const { return m_pExports; }
    // Why the last load failed, for the user.
    const std::string& GetError() const { return m_strError; }

private:
    void* m_hModule = nullptr;
    const Orograph::SOrographExports* m_pExports = nullptr;
    std::string m_strError;
};

// "-orograph <path>", else Orograph.so in the program's folder; empty when neither is known.
Base::CString FindOrographPath();

// The kinds of the random piles a map scatters (every generation sets them first).
void SetPileKindWeights();

// A new generator for the map type, from the plug-in's table; the caller deletes it.
Orograph::IOrographerator* CreateGenerator(const Orograph::SOrographExports& exports, int nMapType);

// Runs the generator of the settings' map type through its three stages and sets the tiles
// from the heights. The caller releases the heightmap.
Morvel::IHeightmap* GenerateMap(const Orograph::SOrographExports& exports, const Game::SGameSettings& gs,
                                Game::IGameOrograph& orograph);

void SetTilesFromHeights(const Morvel::IHeightmap& heightmap);

// What stands on the map after generation.
struct SMapCounts
{
    int cStarts = 0;
    int cSites = 0;
    int cHuts = 0;
    int cPiles = 0;
};
SMapCounts CountMapContents();

// A PNG of the map at one pixel a tile: heights in grey (black 0, white the highest sample),
// steep tiles tinted red, then marks of one pixel: starts blue, sites yellow (super-toxic
// magenta), huts green, piles orange. Written to a temporary file and renamed; false with a
// reason when the file cannot be written.
bool WriteMapImage(const Morvel::IHeightmap& heightmap, const Base::CString& strPath, std::string* pstrError);

} // namespace GFX

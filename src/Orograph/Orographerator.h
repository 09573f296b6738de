// The map generator plug-in: one terrain generator per kind of random map, driven through three
// stages against the game's map-generation service.
//
//   const Orograph::SOrographExports* pExports = Orograph_GetExports();   // dlsym in the front end
//   Orograph::IOrographerator* pGen = pExports->pfnCreateEvenValleyTypeTerrainGenerator();
//   pGen->PlaceObjs_PreTerrain(pHeightmap, gs, orograph);   // starts, starting objects, resources
//   pGen->GenerateTerrain(pHeightmap, gs, orograph);        // shapes the writable heightmap
//   pGen->PlaceObjs_PostTerrain(pHeightmap, gs, orograph);  // sites and piles on the terrain
//   delete pGen;
//
// Run the three stages once each, in that order. Every draw comes from the game's generator, so
// every client that generates from the same settings gets the same map. Generators and their
// buffers live on Base's private heap.
#pragma once

#include "Game/World/Coordinates.h"
#include "base/List.h"
#include "base/Stack.h"

#include <cstddef>

namespace Base
{
class CRandomNumberGenerator;
}
namespace Morvel
{
class IHeightmap;
}
namespace Game
{
class IGameMapObj;
class IGameOrograph;
class IGamePlayer;
struct SGameSettings;
} // namespace Game

namespace Orograph
{

enum GEN_STAGE
{
    GS_CREATED = 0,
    GS_PRE_TERRAIN = 1,
    GS_TERRAIN_GEN = 2,
    GS_POST_TERRAIN = 3,
    GS_FINISHED = 4,
};

class IOrographerator
{
public:
    IOrographerator();
    virtual ~IOrographerator();
    IOrographerator(const IOrographerator&) = delete;
    IOrographerator& operator=(const IOrographerator&) = delete;

    static void* operator new(std::size_t cb);
    static void operator delete(void* p);

    // Colour values (0 .. 1) that players should not get on this terrain, appended to the lists.
    virtual void OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>& aSecond);

    // The stage drivers; inline, so that the program that loads the plug-in calls them directly.
    void PlaceObjs_PreTerrain(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                              Game::IGameOrograph& orograph)
    {
        m_stage = GS_PRE_TERRAIN;
        m_pHeightmap = pHeightmap;
        m_pWritableHeightmap = nullptr;
        PlaceObjsPreTerrainImpl(pHeightmap, gs, orograph);
    }
    void GenerateTerrain(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                         const Game::IGameOrograph& orograph)
    {
        m_stage = GS_TERRAIN_GEN;
        m_pWritableHeightmap = pHeightmap;
        m_pHeightmap = pHeightmap;
        GenerateTerrainImpl(pHeightmap, gs, orograph);
        m_pWritableHeightmap = nullptr;
    }
    void PlaceObjs_PostTerrain(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                               Game::IGameOrograph& orograph)
    {
        m_stage = GS_POST_TERRAIN;
        PlaceObjsPostTerrainImpl(pHeightmap, gs, orograph);
        m_stage = GS_FINISHED;
    }

    int GetStage() const { return m_stage; }
    const Morvel::IHeightmap* GetHeightmap() const { return m_pHeightmap; }
    const Morvel::IHeightmap* GetWritableHeightmap() const { return m_pWritableHeightmap; }
    const Base::TList<Game::IGameMapObj>& GetTempMapObjs() const { return m_aTempMapObjs; }

    // ---- shared operations ----

    // The service's shortest-path distance in tiles between the tiles, each first moved onto an
    // open tile; -1 when either cannot be.
    float GetApproxDistUsingPathing(Game::STilePos tposFrom, Game::STilePos tposTo, Game::IGameOrograph& orograph);
    // Appends up to cSites candidates to aSites, best score first: away from chosen sites, near
    // every team's starts in balance, and (with the bias) near the centre.
    void FindGoodPlacesForSuperToxicSites(Base::TStack<Game::SPos>& aSites, Game::IGameOrograph& orograph,
                                          const Base::TStack<Game::SPos>& aCandidates, int cSites,
                                          bool bCentreBias);
    // One candidate's score against the chosen sites; -1 when it is rejected.
    float ScoreSuperToxicCandidate(const Game::SPos& posCand, const Base::TStack<Game::SPos>& aSites,
                                   Game::IGameOrograph& orograph, bool bCentreBias);
    // Every second tile: in the altitude band flatness at most 0.8 (steep), else 0.89 .. 0.95
    // eased by 0.95. Only from the terrain stage on.
    void AdjustTileFlatness(float fLow, float fHigh);
    // Every player, team by team (the smallest teams last), each team by rating; mixing draws
    // one seed and interleaves every team with a generator of that seed.
    void GetPlayersInPlacementOrder(Base::TList<Game::IGamePlayer>& aOut, bool bMix);
    static int ComparePlayerRatings(const Game::IGamePlayer* a, const Game::IGamePlayer* b);
    static void InterleavePlayersByRating(Base::TList<Game::IGamePlayer>& aPlayers,
                                          Base::CRandomNumberGenerator& rng);
    static void AlternatePlayersByRating(Base::TList<Game::IGamePlayer>& aPlayers);

    Game::IGameMapObj* CreateTempMapObj(const Game::STilePos& tpos);
    void DestroyTempMapObjs();

protected:
    virtual void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                         Game::IGameOrograph& orograph);
    virtual void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                     const Game::IGameOrograph& orograph) = 0;
    virtual void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                          Game::IGameOrograph& orograph) = 0;

    // The valley generators' plotter hook: a temporary object (context -1) on an empty tile.
    void OccupyTileWithTempMapObj(const Game::STilePos& tpos);

    const Morvel::IHeightmap* m_pHeightmap = nullptr;
    Morvel::IHeightmap* m_pWritableHeightmap = nullptr;
    int m_stage = GS_CREATED;
    Base::TList<Game::IGameMapObj> m_aTempMapObjs;
};

// The plug-in's factories, found by the loader through Orograph_GetExports.
struct SOrographExports
{
    IOrographerator* (*pfnCreateBarrenTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateCanyonsTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateEvenValleyTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateCratersTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateVolcanosTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateBranchesTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateHoge1TypeTerrainGenerator)();
    IOrographerator* (*pfnCreateCrestwickTypeTerrainGenerator)(bool bPassages);
    IOrographerator* (*pfnCreateMesaTypeTerrainGenerator)();
    IOrographerator* (*pfnCreateWheelTypeTerrainGenerator)();
};

IOrographerator* CreateBarrenTypeTerrainGenerator();
IOrographerator* CreateCanyonsTypeTerrainGenerator();
IOrographerator* CreateEvenValleyTypeTerrainGenerator();
IOrographerator* CreateCratersTypeTerrainGenerator();
IOrographerator* CreateVolcanosTypeTerrainGenerator();
IOrographerator* CreateBranchesTypeTerrainGenerator();
IOrographerator* CreateHoge1TypeTerrainGenerator();
// Trenches; with the passage flag (Khyber Pass) a passage leads down from every lane but the last.
IOrographerator* CreateCrestwickTypeTerrainGenerator(bool bPassages);
IOrographerator* CreateMesaTypeTerrainGenerator();
IOrographerator* CreateWheelTypeTerrainGenerator();

} // namespace Orograph

// The name the loader looks up.
#define OROGRAPH_EXPORTS_SYMBOL "Orograph_GetExports"
extern "C" const Orograph::SOrographExports* Orograph_GetExports();

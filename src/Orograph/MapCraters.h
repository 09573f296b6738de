// The crater and volcano generators share one design: starts from the game's start placement,
// resource spots and crater sites picked around them, and brushes stamped through a guard that
// stops at a height, along circles and lines of the Base plotter.
//
// Craters fill the map with hills and ring every start and spot with a crater rim; volcanos
// raise one cone in the centre and run a ridge from it to the map's edge in one of four
// directions, with a group of huts on the far side.
#pragma once

#include "Orograph/GeneratorHelpers.h"
#include "Orograph/Orographerator.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Plotter.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

namespace Orograph
{

class CCraterGenerator : public IOrographerator, public Base::IPlotter
{
public:
    // The height at which a brush no longer stamps.
    static constexpr float c_fCraterGuard = 9000.0f;
    static constexpr float c_fVolcanoGuard = 30000.0f;

    explicit CCraterGenerator(bool bVolcano);

    bool PlotPoint(const Base::TVector2D<int>& pt) override;

    // ---- the layout's pieces, open for their tests ----
    // One spot near every start, 2^k - 1 further spots and 2^k craters (k = width / 64).
    void PickCraterSites(Game::IGameOrograph& orograph);
    bool IsGoodSpot(const Game::STilePos& c, Game::IGameOrograph& orograph) const;
    bool IsGoodCrater(const Game::STilePos& c, Game::IGameOrograph& orograph) const;
    // Stamps the brush centred on the tile unless the ground there has reached the guard; with
    // a clearance of 0 or more only away from map objects (and with b above 0 from spots).
    void StampGuarded(Game::STileIndex ti, const Morvel::CStampLifts& brush, float fObjectClearance,
                      float fSpotClearance);
    void DrawCrater(const Game::STilePos& c, int nSize);
    void BuildCone(Morvel::IHeightmap& heightmap) const;
    static float SmoothStep(float x);

    const Base::TStack<Game::STilePos>& GetCraters() const { return m_aCraters; }
    float GetGuard() const { return m_bVolcano ? c_fVolcanoGuard : c_fCraterGuard; }
    float GetConeRadius() const { return m_fConeRadius; }
    void SetConeRadius(float fRadius) { m_fConeRadius = fRadius; }
    // The plotter's settings, for the stamping tests.
    void SetPlot(int nMode, int nEvery, int nChance, const Morvel::CStampLifts* pBrush, float fJitter)
    {
        m_nPlotMode = nMode;
        m_nPlotEvery = nEvery;
        m_nPlotChance = nChance;
        m_pPlotBrush = pBrush;
        m_fPlotJitter = fJitter;
    }
    int GetPlotted() const { return m_cPlotted; }
    // The heightmap and service a stamp works on outside the stages (tests).
    void SetStampTarget(Morvel::IHeightmap* pHeightmap, Game::IGameOrograph* pOrograph);

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void StoreExtent();
    void LoadBrushes();
    void ClearBrushes();
    void JitterTile(Base::TVector2D<int>& pt, float fRadius);
    void StampBorders();
    void OpenStarts(Morvel::IHeightmap& heightmap);
    void GenerateCraterTerrain(Morvel::IHeightmap& heightmap);
    void GenerateVolcanoTerrain(Morvel::IHeightmap& heightmap);
    void PlaceCraterResources(Game::IGameOrograph& orograph);
    void PlaceVolcanoHuts(const Game::SGameSettings& gs, Game::IGameOrograph& orograph);
    void CollectObjectPositions();

    bool m_bVolcano;
    Base::TStack<Game::STilePos> m_aCraters;
    int m_nPlotMode = 0;
    int m_nPlotEvery = 1;
    int m_nPlotChance = 0;
    const Morvel::CStampLifts* m_pPlotBrush = nullptr;
    float m_fPlotJitter = 0.0f;
    int m_cPlotted = 0;
    Game::SPos m_posExtent;
    float m_fSampleWidth = 1.0f;
    float m_fSampleHeight = 1.0f;
    Imagra::CPixmap m_brushRim;
    Imagra::CPixmap m_brushHill;
    Imagra::CPixmap m_brushSmall;
    // The brushes' lifts, for their many stamps.
    Morvel::CStampLifts m_liftsRim;
    Morvel::CStampLifts m_liftsHill;
    Morvel::CStampLifts m_liftsSmall;
    // Volcanos only.
    Game::SPos m_posCentre;
    float m_fConeRadius = 0.0f;
    Base::SDir2D m_dirChannel;
    // The service of the first stage, whose spot list the stamps read in the terrain stage.
    Game::IGameOrograph* m_pOrograph = nullptr;
    // The positions of the map objects when the stamping began (the stamps make none).
    CPositionCells m_objectPositions;
};

class CGenMapCratersImpl final : public CCraterGenerator
{
public:
    CGenMapCratersImpl() : CCraterGenerator(false) {}
};

class CGenMapVolcanosImpl final : public CCraterGenerator
{
public:
    CGenMapVolcanosImpl() : CCraterGenerator(true) {}
};

} // namespace Orograph

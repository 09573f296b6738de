// The gorge generator: the players on a circle around the centre at equal angles, a resource
// spot on each line of symmetry between neighbours, a ring road joining points a third of the
// way in from every start, and a brush stamped everywhere except near the starts and the roads.
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Plotter.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

namespace Orograph
{

class CMapObjDistances;

class CGenMapHoge1Impl final : public IOrographerator, public Base::IPlotter
{
public:
    // The layout holds this many players; more get no start from it.
    static constexpr int c_cMaxPlayers = 24;

    void OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>& aSecond) override;
    bool PlotPoint(const Base::TVector2D<int>& pt) override;

    // The gorge margin for the map's tile width.
    static int GorgeMargin(int nWidth);
    // The distance of an inner spot for the width (0 when the width makes none).
    static float InnerSpotDistance(int nWidth);
    static bool HasInnerSpot(int nWidth, int k, int cPlayers);

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void SetPlot(int nEvery, bool bJitter)
    {
        m_nPlotEvery = nEvery;
        m_bPlotJitter = bJitter;
    }
    void StampBrushAt(int iTile, Morvel::IHeightmap& heightmap, const CMapObjDistances& distances);

    int m_nPlotEvery = 1;
    bool m_bPlotJitter = false;
    int m_cPlotted = 0;
    float m_fHeightmapWidth = 0.0f;
    float m_fHeightmapHeight = 0.0f;
    Game::SPos m_posExtent;
    Imagra::CPixmap m_brush;
    Morvel::CStampLifts m_lifts; // the brush's, for its many stamps
};

} // namespace Orograph

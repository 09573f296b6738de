// The wheel generator: a raised disc in the middle of the map (on larger maps a rim round a lower
// hub), the players evenly round the disc's edge in bays facing the centre, roughened edges, hills
// in the corners, and resources between the players and in the hub. The terrain stage chooses the
// starts; the last stage hands them to the players.
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Plotter.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"

namespace Game
{
struct SExpansionParams;
}

namespace Orograph
{

class CGenMapWheelImpl final : public IOrographerator, public Base::IPlotter
{
public:
    CGenMapWheelImpl();
    ~CGenMapWheelImpl() override;

    void OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>& aSecond) override;
    bool PlotPoint(const Base::TVector2D<int>& pt) override;

    // What the steps of the terrain stage do for a heightmap of side S.
    static bool HasHub(int S) { return S >= 192; }
    static bool HasCornerHills(int S) { return S > 128; }
    static bool HasSpokes(int S) { return S >= 224; }
    static bool HasCentralHills(int S) { return S < 192; }
    // The corner fields' record for the map's tile width (draws once for 97 .. 128 and above 196).
    static Game::SExpansionParams CornerFields(int T);
    // The players in the order they take the bays: the placement order, as it comes with
    // teammates together, else alternated on one draw in three and interleaved.
    void OrderPlayers(const Game::SGameSettings& gs, Base::TList<Game::IGamePlayer>& aPlayers);

    const Base::TBlob<Game::STileIndex>& GetStartTiles() const { return m_aStartTiles; }
    const Base::TBlob<float>& GetStartAngles() const { return m_aStartAngles; }

protected:
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void SetPlotParams(int nJitter, float fStrength, int nMode)
    {
        m_nPlotJitter = nJitter;
        m_fPlotStrength = fStrength;
        m_nPlotMode = nMode;
        m_plotLifts = Morvel::CStampLifts(m_brush, fStrength);
    }

    Base::TBlob<Game::STileIndex> m_aStartTiles;
    Base::TBlob<float> m_aStartAngles;
    Imagra::CPixmap m_brush;
    int m_nPlotJitter = 7;
    float m_fPlotStrength = 1.0f;
    // The brush's lifts at the plot's strength, for the plot's many stamps.
    Morvel::CStampLifts m_plotLifts;
    int m_nPlotMode = 1;
};

} // namespace Orograph

// The mesa generator: every player starts on a plateau of its own with one ramp leading down,
// further plateaus stand scattered over the map, and camps of resources lie around them. No
// brush is used: the heightmap raises the plateaus and cuts the ramps, one sample a tile.
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Plotter.h"

namespace Orograph
{

class CGenMapMesasImpl final : public IOrographerator, public Base::IPlotter
{
public:
    static constexpr float c_fPlayerRadius = 14.0f;
    static constexpr float c_fOtherRadius = 10.0f;
    static constexpr float c_fSlopeWidth = 6.0f;

    bool PlotPoint(const Base::TVector2D<int>&) override { return true; }

    // The number of scattered sites for the map's tile width.
    static int ScatteredSiteCount(int nTileWidth);
    bool IsGoodMesaSite(const Game::STilePos& p, const Base::TBlob<Game::STilePos>& aPlayers,
                        const Base::TStack<Game::STilePos>& aSpots, bool bSmall) const;
    Game::SPos FindNearestMesaPoint(const Game::SPos& q) const;
    // Cuts the ramp of the start's plateau toward the most open ground; answers its direction.
    float ChooseStartDirection(const Game::STilePos& p);

    Base::TStack<Game::SPos>& GetMesaPoints() { return m_aMesaPoints; }
    Base::TStack<Game::SPos>& GetSuperToxicPoints() { return m_aSuperToxicPoints; }
    // The heightmap ramps are cut on outside the stages (tests).
    void SetRampTarget(Morvel::IHeightmap* pHeightmap) { m_pWritableHeightmap = pHeightmap; }

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void BuildMesa(const Game::STilePos& p, bool bSmall);
    // Inlined into the loops of draws, which make many.
    [[gnu::always_inline]] inline Game::STilePos DrawSite(int nMargin) const;

    float m_fAverageHeight = 0.0f;
    Base::TStack<Game::SPos> m_aMesaPoints;
    Base::TStack<Game::SPos> m_aSuperToxicPoints;
    Game::IGameOrograph* m_pOrograph = nullptr;
};

} // namespace Orograph

// The trench generator: wavy lanes across the whole map, one above the other, kept free of the
// ridge brush stamped everywhere else. Team 1 starts along the top lane, the other teams along
// the bottom one; resource spots lie along the inner lanes. With the passage flag (Khyber Pass)
// a strip 36 tiles long leads down from every lane but the last through the ridge below it.
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Plotter.h"

namespace Orograph
{

// The rows and counts of a trench map of the given size for N player entries.
struct STrenchLayout
{
    int T = 0;     // the top lane's row
    int B = 0;     // the bottom lane's row
    int d = 0;     // the last lane (lanes 0 .. d)
    bool bBig = false;
    int b = 0;     // spot lanes are those with b < j < w2
    int w2 = 0;
    int S = 0;     // spots per spot lane
    float G0 = 0.0f;

    static STrenchLayout For(int W, int H, int N);
    bool IsSpotLane(int j) const { return b < j && j < w2; }
};

class CGenMapCrestwickImpl final : public IOrographerator, public Base::IPlotter
{
public:
    explicit CGenMapCrestwickImpl(bool bPassages) : m_bPassages(bPassages) {}

    bool PlotPoint(const Base::TVector2D<int>& pt) override;
    bool HasPassages() const { return m_bPassages; }

    static bool IsNearAny(const Game::STilePos& c, const Base::TStack<Game::STilePos>& aList, float g);
    // One passage down from each lane but the last, laid on the last try even where it crowds a
    // taken point; the passages' starts join the taken list.
    void PlacePassages(const STrenchLayout& layout, const Base::TStack<Base::TStack<Game::STilePos>>& aRows,
                       Base::TStack<Game::STilePos>& aTaken);

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void PlaceStarts(const STrenchLayout& layout, int W);
    void ChooseSpots(const STrenchLayout& layout, const Base::TStack<Game::STilePos>& aCandidates,
                     Base::TStack<Game::STilePos>& aTaken, Game::IGameOrograph& orograph);
    void Plot(int x, int y) { PlotPoint(Base::TVector2D<int>(x, y)); }

    bool m_bPassages;
};

} // namespace Orograph

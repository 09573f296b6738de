// The valley generators: a point-symmetric map of spots joined by valleys. Spots for the starts
// and for extra resources are scattered over one half, the players sorted onto them, the half
// turned by a random quarter turn and mirrored through the centre; a spanning tree and a few
// straight lines through the centre join the spots. The terrain stage stamps brushes away from
// every map object, so the valleys stay low; the last stage places mirrored super-toxic sites
// and the remaining resources.
//
// Three kinds share the algorithm: even valleys, barren (flatter, fewer stamps) and canyons
// (valleys cut into plateaus, with resources on flat plateau tops).
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Plotter.h"

namespace Imagra
{
class CPixmap;
}

namespace Orograph
{

enum VALLEY_KIND
{
    VK_EVEN_VALLEYS,
    VK_BARREN,
    VK_CANYONS,
};

struct SMapSpot
{
    Game::SPos pos;
    Game::SPos posMirror;
    bool bPlayerSpot = false;
    float fDistance = 0.0f;
    Base::SDir2D dir;
    Game::STilePos tpos;
    int cToxicSites = 0;
    int cMetalSites = 0;
    int cPiles = 0;
    int cHuts = 0;
};

// What one stroke of the terrain stage stamps at each of its two points.
enum STROKE_STAMPS
{
    SS_NONE,   // too near a map object
    SS_SMALL,  // brush C once
    SS_DOUBLE, // brush A twice
    SS_BIG,    // brush A, then B
};

struct SEdge
{
    int iFirst;
    int iSecond;
    float fLength;
};

class CValleyGenerator : public IOrographerator, public Base::IPlotter
{
public:
    explicit CValleyGenerator(VALLEY_KIND kind) : m_kind(kind) {}

    void OnAddPlayerColorsToAvoid(Base::TStack<float>& aFirst, Base::TStack<float>& aSecond) override;
    bool PlotPoint(const Base::TVector2D<int>& pt) override;

    // The layout's pieces, open for their tests.
    Game::SPos Mirror(const Game::SPos& pos) const;
    static void MakeGridPoints(int cColumns, int cRows, float x0, float y0, float x1, float y1,
                               Base::CRandomNumberGenerator& rng, int cSpots, Base::TStack<Base::CVector2D>& aOut);
    static bool IsTooCloseToSpots(const Base::TStack<SMapSpot>& aSpots, const Game::SPos& pos, float fMinDist);
    static int FindNearestEndpoint(const Game::STilePos& tpos, const Base::TStack<Game::STilePos>& aEndpoints);
    // The number of straight lines through the centre for this side (draws for sides up to 224).
    int DrawThroughLineCount(float fSide) const;
    // Fills a spot's counts with the kind's draws; n = players, iSpot counts from 1.
    void DrawSpotCounts(SMapSpot& spot, int iSpot, int nPhase, int n, bool bFlatSpot) const;
    void CarveValley(const Game::STilePos& from, const Game::STilePos& to);
    // Swaps players between the spots to bring teammates together or apart; runs only when
    // (cTeams >= 3 or bTogether is clear) and cTeams < n, and draws nothing otherwise.
    void OptimiseTeammates(const Base::TStack<SMapSpot>& aSpots, Base::TList<Game::IGamePlayer>& aPlayers, int n,
                           int cPairs, int cTeams, bool bTogether);
    // The stamps of a stroke whose nearest object is d away: none within the radius; the big
    // pair only beyond four radii, and then on one draw in two (the only draw made).
    static STROKE_STAMPS ChooseStrokeStamps(float d, float fRadius, Base::CRandomNumberGenerator& rng);
    // The bound of d's choice from below (one, two or four radii): an object nearer than d but
    // beyond it leaves the stroke's stamps and draws as they are. Negative within the radius,
    // where no nearer object can change the choice of none.
    static float StrokeBoundBelow(float d, float fRadius);

    const Game::SPos& GetCentre() const { return m_posCentre; }
    const Base::TStack<Game::SPos>& GetSuperToxicCandidates() const { return m_aSuperToxicCandidates; }
    float GetAverageHeight() const { return m_fAverageHeight; }
    // Mirrored pairs of super-toxic sites at the found places (one at the centre when close).
    void PlaceSuperToxicPairs(const Base::TStack<Game::SPos>& aFound, Game::IGameOrograph& orograph);

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    float SumTeammateDistances(const Base::TStack<SMapSpot>& aSpots, const Base::TList<Game::IGamePlayer>& aPlayers) const;
    void AddPlayerSpots(Base::TStack<SMapSpot>& aSpots, float fSide, int cPairs);
    void AddExtraSpots(Base::TStack<SMapSpot>& aSpots, float fSide, int cPairs);
    void JoinEndpoints(const Base::TStack<Game::STilePos>& aEndpoints, float fSide);
    void PlaceSpareSpots(const Base::TStack<SMapSpot>& aSpare, Game::IGameOrograph& orograph);
    void StampBrushes(Morvel::IHeightmap& heightmap, const Game::SGameSettings& gs);
    void PlaceFlatSpotResources(Game::IGameOrograph& orograph);

    VALLEY_KIND m_kind;
    float m_fAverageHeight = 0.0f;
    Game::SPos m_posCentre;
    Base::SDir2D m_dirRotation;
    Base::SDir2D m_dirMirror;
    Base::TStack<Game::SPos> m_aSuperToxicCandidates;
    int m_iPass = -1;
};

class CGenMapEvenValleysImpl final : public CValleyGenerator
{
public:
    CGenMapEvenValleysImpl() : CValleyGenerator(VK_EVEN_VALLEYS) {}
};

class COrographBarrenImpl final : public CValleyGenerator
{
public:
    COrographBarrenImpl() : CValleyGenerator(VK_BARREN) {}
};

class CGenMapEvenCanyonsImpl final : public CValleyGenerator
{
public:
    CGenMapEvenCanyonsImpl() : CValleyGenerator(VK_CANYONS) {}
};

} // namespace Orograph

// The labyrinth generator: the map split recursively into one rectangle (quad) per player, the
// centres of sibling quads joined by lines that form a tree, the lines' ends moved to good places,
// the starts at the lines' player ends, and a winding path found along every line and pegged out
// with temporary map objects. The terrain stage stamps a brush everywhere except near the pegs,
// so the pegged paths become the corridors.
#pragma once

#include "Orograph/Orographerator.h"
#include "outside/Base/Direction.h"
#include "outside/Base/Plotter.h"
#include "outside/Imagra/Imagra.h"
#include "outside/Morvel/Morvel.h"
#include "outside/Util/Pathing.h"

namespace Game
{
class IGameTeam;
}

namespace Orograph
{

class CMapObjDistances;

// One node of the quad tree; all quads of a map lie in one array in pre-order (the left child of
// quad k at k + 1, its right child at k + 2q, q the left child's leaf count).
struct SQuad
{
    float xMin = 0.0f, yMin = 0.0f, xMax = 0.0f, yMax = 0.0f;
    Game::SPos posCentre;
    bool bSplitAlongX = false;
    int cLeaves = 0;
    int iParent = -1;
    int iLeft = -1;
    int iRight = -1;
    int iLine = -1;
    int nDepth = 0;
    Game::IGameTeam* pTeam = nullptr;
    Game::IGamePlayer* pPlayer = nullptr;
};

// The line joining the centres of one inner quad's two children; the root's line is first.
struct SLineEntry
{
    Game::SPos posStart;
    Game::SPos posEnd;
    Game::IGamePlayer* pPlayerA = nullptr;
    Game::IGamePlayer* pPlayerB = nullptr;
    int iParent = -1;
    int iLeftChild = -1;
    int iRightChild = -1;
    int cChildrenDone = 0;
    bool bDone = false;
    int nDepth = 0;
};

struct SLabyrinthParams
{
    float fTargetLength = 50.0f;
    float fShortExponent = 3.0f;
    float fLongExponent = 1.5f;
    float fCrowdExponent = 3.2f;
    float fBorderExponent = 1.5f;
    int cRelaxPasses = 3;
    bool bWideRoot = true;
    float fStartClearing = 10.0f;
};

class CGenMapBranchesImpl final : public IOrographerator, public Base::IPlotter, public Util::IPathingSink
{
public:
    CGenMapBranchesImpl();
    ~CGenMapBranchesImpl() override;

    bool PlotPoint(const Base::TVector2D<int>&) override { return true; }

    // ---- Util::IPathingSink: cells of 4 x 4 tiles, never blocked ----
    bool IsTileBlocked(const Util::STilePos&) override { return false; }
    void ApplyWarpGate(Util::STilePos&, const Util::STilePos&) override {}
    Base::CTileDir& CalcStepDirection(Base::CTileDir& dirOut, const Util::STilePos&, const Util::STilePos&) override
    {
        return dirOut;
    }
    bool IsGoalReached(const Util::STilePos& cell, float) override
    {
        return cell.x == m_cellGoal.x && cell.y == m_cellGoal.y;
    }
    void BeginPathing(void*) override {}
    void EndPathing() override {}
    bool GetTileCostFactors(const Util::STilePos& cell, float& fAdd, float& fMultiplier) override;
    float GetTileExtraCost(const Util::STilePos&) override { return 0.0f; }
    float GetTileInfluenceCost(const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCost(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }
    float GetAdditionalCostForward(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }

    // ---- the layout's pieces, open for their tests ----
    static SLabyrinthParams ParamsFor(int n, bool bTeamQuadrants);
    static bool UseTeamQuadrants(const Game::SGameSettings& gs);
    static Game::IGameTeam* TakeLargestFreeTeam(bool bAdd, bool bForce);
    static void ClearUsedTeams();
    // Builds the quads and the lines for n leaves (the first stage's steps 2 to 7).
    void BuildQuads(int n);
    void BuildLines();
    Game::SPos FindBestEndpoint(const Game::SPos& posCurrent, int iLine, bool bMovable) const;
    void PropagateToParents(int iLine);
    float GetCellCost(const Util::STilePos& cell) const;
    float DistToNearestStart(const Game::SPos& pos, bool bSkipCurrent) const;
    void SetUpLabyrinth(const Game::SGameSettings& gs);
    void SetPlacing(bool bPlacing) { m_bPlacing = bPlacing; }
    void SetCurrentPlayers(Game::IGamePlayer* pA, Game::IGamePlayer* pB)
    {
        m_pCurrentA = pA;
        m_pCurrentB = pB;
    }

    const Base::TStack<SQuad>& GetQuads() const { return m_aQuads; }
    Base::TStack<SLineEntry>& GetLines() { return m_aTree; }
    const SLabyrinthParams& GetParams() const { return m_params; }
    void RemovePegs();
    bool PlacePeg(const Game::STilePos& tpos, int iLine);

protected:
    void PlaceObjsPreTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                 Game::IGameOrograph& orograph) override;
    void GenerateTerrainImpl(Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                             const Game::IGameOrograph& orograph) override;
    void PlaceObjsPostTerrainImpl(const Morvel::IHeightmap* pHeightmap, const Game::SGameSettings& gs,
                                  Game::IGameOrograph& orograph) override;

private:
    void SplitQuad(int iQuad, int n, bool bAssign);
    void AssignPlayersToLeaves();
    void ShuffleTeammates(bool bBalance);
    int SiblingOf(int iQuad) const;
    void RelaxLines();
    void PlaceStarts();
    void CarveBranches(Game::IGameOrograph* pOrograph);
    bool IsReadyToCarve(const SLineEntry& line) const;
    void CarveLine(int iLine, Game::IGameOrograph* pOrograph);
    void PlaceLineSites(const SLineEntry& line, Game::IGameOrograph& orograph);
    void PegPathPoint(const Game::STilePos& tpos, float w, int iLine);
    void PegRing(Game::SPos posCentre, float fRadius, int iLine);
    bool StampBrushAt(int iTile, Morvel::IHeightmap& heightmap, const CMapObjDistances& distances);

    SLabyrinthParams m_params;
    int m_cEntries = 0;
    bool m_bTeamQuadrants = false;
    Base::TStack<SQuad> m_aQuads;
    Base::TStack<SLineEntry> m_aTree;
    int m_nGreatestDepth = 0;
    bool m_bPlacing = false;
    Game::IGamePlayer* m_pCurrentA = nullptr;
    Game::IGamePlayer* m_pCurrentB = nullptr;
    Base::SDir2D m_dirCurrent;
    Game::SPos m_posCurrentPath;
    Game::SPos m_posExtent;
    float m_fHeightmapWidth = 0.0f;
    float m_fHeightmapHeight = 0.0f;
    Imagra::CPixmap m_brush;
    Morvel::CStampLifts m_lifts; // the brush's, for its many stamps
    Util::ITileCurves* m_pCurves = nullptr;
    Util::IPathing* m_pPathing = nullptr;
    Util::STilePos m_cellGoal;
};

} // namespace Orograph

// The game side of map generation: the service through which the terrain generator puts the
// game's objects onto a freshly generated map (player starts, resource sites, huts, piles,
// scenery and each player's starting base), and the geometry and position queries it shares.
//
//   COrograph& orograph = TheOrograph();
//   orograph.PlacePlayerStarts(42.0f, 0.125f, -0.4f, 0.0f, -0.05f, 0.2f, Base::SRect(20, 20, 20, 20));
//   orograph.CreateStartingObjects();
//   orograph.PlaceStartResources(params);
//   orograph.FinishPlacement();
//
// Every draw comes from the game's generator in a fixed order, so every client places the same
// objects. Placement never fails loudly: each operation stops at the first object it cannot place
// and answers how many it made. The objects of kinds that have no class of their own yet (sites,
// huts, pipes, buildings, units, mode objects) are made through SOrographHooks.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "base/Stack.h"
#include "outside/Base/Vector2D.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Util
{
class IShortestPathManager;
}

namespace Game
{

class CDesign;
class CMapObj;
class IGameMapObj;
class IGamePlayer;
class IGameTeam;
class CGFXStructure;
struct SGameSettings;

struct SStartSections
{
    // Sections along each side of the map, and the side of one section in tiles.
    int cPerSide = 0;
    float fSize = 0.0f;
    int Count() const { return cPerSide * cPerSide; }
    SPos GetCentre(int iSection) const
    {
        return SPos(fSize * (float(iSection % cPerSide) + 0.5f), fSize * (float(iSection / cPerSide) + 0.5f));
    }
};

// Side = max(sqrt(W * H / players), minimum side), sections per side = ceil(W / side). When the
// players outnumber the sections the grid is refined until they fit, so every player finds one.
SStartSections CalcStartSections(float fWidth, float fHeight, int cPlayers, float fMinSide);

// The index of the nearest position, the first of equals; -1 for none.
int FindNearestPosition(const Base::TStack<STilePos>& aPos, const STilePos& tpos);
// The index of the nearest position, the last of equals; -1 for none.
int FindNearestPositionLastOfEquals(const Base::TStack<STilePos>& aPos, const STilePos& tpos);
// Some position lies within the radius (distance <= radius).
bool IsNearAnyPosition(const Base::TStack<STilePos>& aPos, int x, int y, float fRadius);

// What an expansion spot receives; the defaults are those of caller and reserved expansions.
struct SExpansionParams
{
    float fSiteMinDistance = 12.0f;
    float fHutMinDistance = 10.0f;
    // Random sites = RoundToInt(factor * 4), piles = RoundToInt(factor * 8).
    float fSiteCountFactor = 0.65f;
    float fPileCountFactor = 0.5f;
    bool bPathCheck = true;
    // Multiplies the offsets of sites and huts (5) and of piles (8) from the centre.
    float fSpread = 1.0f;
    int cHutGroups = 1;
    int cMetalSites = 0;
    int cToxicSites = 0;
};

struct SStartResourceParams
{
    float fPileFactor = 1.0f;
    // The spread of the start piles.
    float fPileRadius = 20.0f;
    int bPlaceSites = 1;
    int cExtraMetalSites = 0;
    int cExtraToxicSites = 0;
    // Both distances are raised to 5.5 when smaller.
    float fSiteDistance = 12.0f;
    float fHutFactor = 1.0f;
    float fHutMinDistance = 10.0f;
    // Passed on to the start piles.
    bool bPathCheck = false;
};

struct SScatterParams
{
    float fPileClusterMinDistance = 30.0f;
    float fSiteMinDistance = 20.0f;
    float fHutMinDistance = 20.0f;
    float fDensity = 1.0f;
    bool bPathCheck = false;
};

struct SCreateObjectParams
{
    MO_TYPE type = MO_UNKNOWN;
    int x = 0;
    int y = 0;
    // Null: the neutral player.
    IGamePlayer* pPlayer = nullptr;
    // The scenery kind, for types 19 to 21.
    int nSubKind = 0;
};

// The building record handed to a player's building creation.
struct SBuildingParams
{
    MO_TYPE type = MO_UNKNOWN;
    STileIndex ti;
    IGamePlayer* pPlayer = nullptr;
    int nExtra = 0;
    float fVulnerabilityRadius = -1.0f;
};

// A mission's record of a player slot: whether the player receives starting objects and
// resources in the mission's current stage.
struct SMissionPlayerStart
{
    bool bStartingObjects = false;
    bool bStartingResources = false;
    int nStage = 0;
};

// The creation services of kinds that live in other parts of the game. Each default makes a
// plain map object of the type on the tile (units of MO type 1), which stands for the real kind
// until its owner installs the hook.
struct SOrographHooks
{
    // A research site of type 9 to 12; the placement flag asks the site to settle on its tile.
    CMapObj* (*pfnCreateSite)(MO_TYPE type, STileIndex ti, bool bPlacement);
    // A detectable site becomes detected by every team; other sites ignore it. The research
    // sites install both at game creation; unset, nothing is revealed and nothing is a site.
    void (*pfnRevealSite)(CMapObj* pSite);
    bool (*pfnIsResearchSite)(CMapObj* pObj);
    CMapObj* (*pfnCreateNeutralHut)(STileIndex ti);
    // A pipe; null player: a pipe without owner. Answers the pipe already on the tile when there is one.
    CMapObj* (*pfnCreatePipe)(STileIndex ti, IGamePlayer* pPlayer);
    CMapObj* (*pfnCreateWall)(STileIndex ti, IGamePlayer* pPlayer);
    // The player's building creation; null when the building cannot stand there.
    CMapObj* (*pfnCreateBuilding)(const SBuildingParams& params);
    CMapObj* (*pfnCreateUnit)(IGamePlayer* pPlayer, CDesign* pDesign, STileIndex ti);
    void (*pfnGiveStartingResources)(IGamePlayer* pPlayer);
    void (*pfnSetTargetable)(CMapObj* pBuilding, bool bTargetable, bool bDamageable);
    // Adds to the building's asset network; false when the building has none.
    bool (*pfnAddToAssetNetwork)(CMapObj* pBuilding, int resType, int nAmount);
    void (*pfnCreateFlag)(STileIndex ti, IGamePlayer* pPlayer);
    void (*pfnCreateFootballGoal)(STileIndex ti, IGamePlayer* pPlayer);
    void (*pfnCreateFootball)(IGamePlayer* pPlayer);
    // The player's score value, which orders the football hand-outs.
    float (*pfnGetPlayerScore)(IGamePlayer* pPlayer);
    // The teams the team keeps a list of (the football draw picks one of them).
    void (*pfnGetTeamList)(IGameTeam* pTeam, Base::TStack<IGameTeam*>& aTeams);
    // A mission is running; its current value; the record of the player's slot or null.
    bool (*pfnIsMission)();
    int (*pfnGetMissionValue)();
    bool (*pfnGetMissionPlayerStart)(IGamePlayer* pPlayer, SMissionPlayerStart& start);
    // The map's path test from the candidate tile to the centre (limit 500).
    bool (*pfnPathExists)(STileIndex tiFrom, STileIndex tiTo, float fTolerance, int nLimit);
    // The shortest-path manager for the neutral player, made on first use; released at game start.
    Util::IShortestPathManager* (*pfnCreateShortestPathManager)();
    void (*pfnReleaseShortestPathManager)(Util::IShortestPathManager* pManager);
};

SOrographHooks& OrographHooks();
void ResetOrographHooks();

class IGameOrograph
{
public:
    virtual int ShowTile(const STilePos& tpos) = 0;
    virtual int ShowPos(const SPos& pos) = 0;
    virtual void SetStartPileDistance(float fDistance) = 0;
    virtual float GetStartPileDistance() const = 0;
    virtual Base::TBlob<STilePos>& GetReservedPositions() = 0;
    virtual Base::TBlob<STilePos>& GetPlayerPositions() = 0;
    virtual Base::TStack<STilePos>& GetExpansionPositions() = 0;
    virtual void AddExpansion(const STilePos& tpos, const SExpansionParams& params) = 0;
    virtual void AddCallerExpansion(const STilePos& tpos) = 0;
    virtual void AddReservedExpansion(const STilePos& tpos) = 0;
    virtual bool IsNearPlayerStart(int x, int y, float fRadius) const = 0;
    virtual bool IsNearExpansion(int x, int y, float fRadius) const = 0;
    virtual IGamePlayer* FindNearestPlayer(const STilePos& tpos) const = 0;
    virtual STilePos FindNearestExpansion(const STilePos& tpos) const = 0;
    virtual void PlacePlayerStarts(float fMinSectionSide, float fTeamAnchorWeight, float fEnemyStartWeight,
                                   float fUnused, float fCentreWeight, float fRandomFactor,
                                   const Base::SRect& rcBorder) = 0;
    virtual void CreateStartingObjects() = 0;
    virtual void PlaceStartResources(const SStartResourceParams& params) = 0;
    virtual void ScatterNeutralResources(const SScatterParams& params) = 0;
    virtual void PlaceCallerExpansions(const SExpansionParams& params) = 0;
    virtual void PlaceOwnExpansions() = 0;
    virtual int PlaceRandomGasSites(int cSites, float fMinDistance) = 0;
    virtual void PlaceRandomPileClusters(int cClusters, int cMinPiles, int cMaxPiles, float fMinDistance,
                                         bool bPathCheck) = 0;
    virtual void PlaceExpansion(const STilePos& tpos, const SExpansionParams& params) = 0;
    virtual void FinishPlacement() = 0;
    virtual IGameMapObj* CreateObjectAt(const SCreateObjectParams& params) = 0;
    virtual int PlaceSites(int cMetal, int cToxic, int x, int y, float fMinDistance, bool bPathCheck,
                           bool bReveal) = 0;
    virtual int PlaceRandomSites(int cSites, int x, int y, float fMinDistance, bool bPathCheck, bool bReveal,
                                 bool bWide) = 0;
    virtual int PlaceSiteOfEachKind(int x, int y, float fMinDistance, bool bPathCheck, bool bReveal) = 0;
    virtual IGameMapObj* PlaceSuperToxicSite(int x, int y, bool bForce) = 0;
    virtual void MultiplyPiles(int nFactor) = 0;
    virtual int PlacePileCluster(int cPiles, int x, int y, bool bPathCheck, float fRadius, int nKind) = 0;
    virtual void PlaceHutGroups(int cGroups, int x, int y, float fMinDistance, bool bPathCheck,
                                bool bMoreTries, bool bSpaced) = 0;
    virtual Util::IShortestPathManager* GetShortestPathManager() = 0;

protected:
    ~IGameOrograph() = default;
};

class COrograph final : public IGameOrograph
{
public:
    // Cluster lists: 0 .. 8 by pile kind, then all pile clusters and all hut clusters.
    static constexpr int c_iAllPileClusters = 9;
    static constexpr int c_iHutClusters = 10;
    static constexpr int c_cClusterLists = 11;

    COrograph() = default;
    ~COrograph();
    COrograph(const COrograph&) = delete;
    COrograph& operator=(const COrograph&) = delete;

    // ---- IGameOrograph ----
    int ShowTile(const STilePos& tpos) override;
    int ShowPos(const SPos& pos) override;
    void SetStartPileDistance(float fDistance) override { m_fStartPileDistance = fDistance; }
    float GetStartPileDistance() const override { return m_fStartPileDistance; }
    Base::TBlob<STilePos>& GetReservedPositions() override;
    Base::TBlob<STilePos>& GetPlayerPositions() override { return m_aPlayerPos; }
    Base::TStack<STilePos>& GetExpansionPositions() override { return m_aExpansionPos; }
    void AddExpansion(const STilePos& tpos, const SExpansionParams& params) override;
    void AddCallerExpansion(const STilePos& tpos) override;
    void AddReservedExpansion(const STilePos& tpos) override;
    bool IsNearPlayerStart(int x, int y, float fRadius) const override;
    bool IsNearExpansion(int x, int y, float fRadius) const override;
    IGamePlayer* FindNearestPlayer(const STilePos& tpos) const override;
    STilePos FindNearestExpansion(const STilePos& tpos) const override;
    void PlacePlayerStarts(float fMinSectionSide, float fTeamAnchorWeight, float fEnemyStartWeight,
                           float fUnused, float fCentreWeight, float fRandomFactor,
                           const Base::SRect& rcBorder) override;
    void CreateStartingObjects() override;
    void PlaceStartResources(const SStartResourceParams& params) override;
    void ScatterNeutralResources(const SScatterParams& params) override;
    void PlaceCallerExpansions(const SExpansionParams& params) override;
    void PlaceOwnExpansions() override;
    int PlaceRandomGasSites(int cSites, float fMinDistance) override;
    void PlaceRandomPileClusters(int cClusters, int cMinPiles, int cMaxPiles, float fMinDistance,
                                 bool bPathCheck) override;
    void PlaceExpansion(const STilePos& tpos, const SExpansionParams& params) override;
    void FinishPlacement() override;
    IGameMapObj* CreateObjectAt(const SCreateObjectParams& params) override;
    int PlaceSites(int cMetal, int cToxic, int x, int y, float fMinDistance, bool bPathCheck,
                   bool bReveal) override;
    int PlaceRandomSites(int cSites, int x, int y, float fMinDistance, bool bPathCheck, bool bReveal,
                         bool bWide) override;
    int PlaceSiteOfEachKind(int x, int y, float fMinDistance, bool bPathCheck, bool bReveal) override;
    IGameMapObj* PlaceSuperToxicSite(int x, int y, bool bForce) override;
    void MultiplyPiles(int nFactor) override;
    int PlacePileCluster(int cPiles, int x, int y, bool bPathCheck, float fRadius, int nKind) override;
    void PlaceHutGroups(int cGroups, int x, int y, float fMinDistance, bool bPathCheck, bool bMoreTries,
                        bool bSpaced) override;
    Util::IShortestPathManager* GetShortestPathManager() override;

    // ---- own members ----
    const Base::TStack<STileIndex>& GetGrunkClusterPos() const { return m_aaClusters[c_iAllPileClusters]; }
    const Base::TStack<STileIndex>& GetHutClusterPos() const { return m_aaClusters[c_iHutClusters]; }
    const Base::TStack<STileIndex>& GetClusterList(int i) const { return m_aaClusters[i]; }
    // Records the player's start tile (index = slot - 1), sizing the list on first use.
    void SetPlayerPos(IGamePlayer* pPlayer, const STilePos& tpos);
    // The team has more than two players and teammates keep together: row 1 of the start tables.
    bool IsTogetherTeam(const IGameTeam* pTeam) const;
    bool IsNearOtherPlayerStart(int x, int y, float fOwnTeamRadius, float fOtherTeamRadius,
                                const IGamePlayer* pPlayer) const;
    void ReleaseShortestPathManager();

    // Game creation: the start-pile distance is 5.0, the tile rules ask this instance about
    // player starts and pile structures absorb the plain piles. The lists are not cleared: they
    // live as long as the library.
    void OnGameCreated();
    // The game-starting notification has returned: without a load the path manager goes.
    void OnGameStartingDone(bool bLoaded);
    // Empties every list (tests and a second game of one process).
    void Clear();

    // The stream form: each list as a compressed count and its records (8 bytes a position, 48 an
    // expansion, 4 a tile index), the start-pile distance between the expansion positions and the
    // cluster lists. Reading caps every list at c_cMaxStreamEntries and changes nothing unless
    // the whole state reads.
    static constexpr int c_cMaxStreamEntries = 10000;
    void Save(Base::COutStream& out) const;
    bool Load(Base::CInStream& in);

    // ---- placement ----
    CMapObj* PlaceSiteNear(MO_TYPE type, int x, int y, float fMinDistance, bool bWide, bool bPathCheck,
                           bool bReveal);
    int PlaceSiteCounts(int cGas, int cMetal, int cToxic, int x, int y, float fMinDistance, bool bPathCheck,
                        bool bReveal);
    int PlaceHuts(int cHuts, int x, int y, float fMinDistance, bool bPathCheck, bool bMoreTries,
                  bool bSpaced);
    bool PlaceLargePilesAround(int nKind, const Base::TStack<STileIndex>& aCentres, int c1, int c2, int c3);
    void PlaceAllLargePiles();
    using PFN_CREATE_SCENERY = CGFXStructure* (*)(STileIndex ti);
    void SpreadScenery(PFN_CREATE_SCENERY pfnCreate, const Base::TStack<CMapObj*>& aStructures,
                       float fMaxAltitude, float fMinStartDistance, float fSpread);

    // ---- starting objects ----
    // A row of buildings from posP to posQ, each joined by pipes to the one before. A first
    // building that went to another tile than posP's (that one taken) is joined by a pipe line from
    // tposJoin, where the pipes laid for the row start, when that is on the map and no pipes join
    // the two yet.
    CMapObj* CreateBuildingRow(const SBuildingParams& params, int cBuildings, const SPos& posP,
                               const SPos& posQ, const STilePos& tposJoin = STilePos(-1, -1));
    void LayPipeLine(int x0, int y0, int x1, int y1);

private:
    struct SExpansion
    {
        STilePos tpos;
        uint8_t bNeverPlaced = 0;
        uint8_t bCallerParams = 0;
        SExpansionParams params;
    };

    bool HasPlayerPositions() const;
    // Every recorded player position lies at least the distance away.
    bool IsAwayFromRecordedPositions(const STilePos& tpos, float fMinDistance) const;
    bool QualifiesForStart(IGamePlayer* pPlayer, bool bObjects) const;
    void CreateBaseForGameMode(IGamePlayer* pPlayer, const SPos& posStart, float fDir, int nGameType);
    void CreateNormalBase(IGamePlayer* pPlayer, const SPos& posStart, float fDir);
    void HandOutFootballs();
    void PlaceSuperGuns();
    CMapObj* MakeRoomForSuperToxicSite(int x, int y);
    void MakeSceneryAttempts(int cAttempts, float fMaxAltitude, PFN_CREATE_SCENERY pfnCreate,
                             Base::TStack<CMapObj*>* paMade);

    Base::TBlob<STilePos> m_aReservedPos;
    Base::TBlob<STilePos> m_aPlayerPos;
    Base::TStack<SExpansion> m_aExpansions;
    Base::TStack<STilePos> m_aExpansionPos;
    float m_fStartPileDistance = 5.0f;
    Base::TStack<STileIndex> m_aaClusters[c_cClusterLists];
    Util::IShortestPathManager* m_pShortestPathManager = nullptr;
};

// The one instance, made on first use and kept for the library's lifetime.
COrograph& TheOrograph();

// The map-content step of a game's start: hands the instance to the front end's game-starting
// notification, inside which the terrain generator places everything; a new game first starts
// with empty lists, a slope sum of 0 and the start-pile distance 5.0, lets the tile rules ask
// about player starts, and loses the path manager of the generation afterwards.
void RunMapGeneration(const SGameSettings& gs, bool bLoaded);

} // namespace Game

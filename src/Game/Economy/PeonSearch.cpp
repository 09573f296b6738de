// The peon's searches: where to gather (FindWork) and where to unload (FindUnloadDock). Both
// weigh the route length against the danger of the unit's team along the route, so that peons
// keep away from fighting; the route follows the region map's waypoints where a long move would.
#include "Game/Economy/PeonImpl.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonBuildTasks.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Movement/GamePathing.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Grunk.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObjFinder.h"
#include "GameBase/TimeLine.h"
#include "base/Heap.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_cHeapCapacity = 30;
constexpr int c_nPileSearchLimit = 100;
constexpr int c_nHutSearchLimit = 150;
constexpr float c_distNotWide = 32.0f;
constexpr float c_distWide = 1000.0f;
constexpr int c_distSqFlee = 784; // 28 tiles
constexpr float c_distFlee = 28.0f;
constexpr int c_nHutBox = 20;
constexpr float c_distDockBand = 48.0f;

// A pile that holds grunk and has a station free, or a hut with people and nobody in its line.
bool IsGatherable(CMapObj* pObj, bool bGrunk, const IGamePlayer* pPlayer)
{
    if (pObj->IsDestroyed())
        return false;
    CDock* pDock = pObj->CastToDock();
    if (!pDock || pDock->IsUnloadingDock())
        return false;
    if (bGrunk)
    {
        if (!pObj->IsGrunkPile())
            return false;
        return pDock->GetAvailable(RES_GRUNK, pPlayer) > 0 && pDock->GetStationCount() - pDock->GetDockedCount() > 0;
    }
    return pDock->GetResourceType() == RES_PEOPLE && pDock->GetAvailable(RES_PEOPLE, pPlayer) > 0 &&
           pDock->GetWaitingCount() + pDock->GetDockedCount() == 0;
}

struct SGatherQuery
{
    bool bGrunk;
    const IGamePlayer* pPlayer;
};

void* MatchGatherable(CMapObj* pObj, void* pData)
{
    const auto* q = static_cast<SGatherQuery*>(pData);
    return IsGatherable(pObj, q->bGrunk, q->pPlayer) ? pObj : nullptr;
}

bool IsStandable(CGameTile* pTile, void* pData)
{
    return !pTile->IsBlockedForObj(static_cast<CMapObj*>(pData));
}

CTeam* TeamOf(const CUnitEx* pUnit)
{
    const IGamePlayer* pPlayer = pUnit->GetGamePlayer();
    const CPlayer* p = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    return p ? p->GetCTeam() : nullptr;
}

float Dist(STileIndex a, STileIndex b)
{
    const STilePos pa(a), pb(b);
    const float dx = float(pa.x - pb.x), dy = float(pa.y - pb.y);
    return std::sqrt(dx * dx + dy * dy);
}

// A dock of the player's dock list that can take a peon now: standing on the map.
bool IsStandingDock(CDock* pDock)
{
    return pDock && !pDock->IsDestroyed() && pDock->IsOnMap();
}

Util::STilePos UPos(STileIndex ti)
{
    const STilePos t(ti);
    return Util::STilePos(t.x, t.y);
}

Util::STilePos UPos(const STilePos& t)
{
    return Util::STilePos(t.x, t.y);
}

struct SUnloadDockEntry
{
    CDock* pDock;
    float fDanger;
    float fRoute;
};

// One step of a route walked by EstimateRouteIn: its waypoint, the danger summed up to and with
// it, the length up to it (-1 where the walk gave up at it), and the last tick at which the danger
// cells read up to and with it all answer as they did.
struct SRouteStep
{
    Base::TVector2D<int> tpos;
    float fDanger;
    float fLength;
    int tickFreshUntil;
};

struct SKeptRoutesFrom;

// What every route estimate and reachability test of one search asks for, looked up once.
struct SSearchContext
{
    CUnitEx* pUnit;
    CTeam* pTeam;
    Util::IShortestPathManager* pRegions;
    // The region map's carving stamp: no carving happens while a search runs.
    unsigned long long nCarvingStamp = 0;
    // The region map's waypoints of a route asked for: one buffer for all of a search's candidates.
    mutable Base::TStack<Base::TVector2D<int>> aWaypoints{};
    // The steps of the last route walked and what it was walked for. The candidates of a search
    // start from one tile, so their routes share their first waypoints; a walk over the same
    // waypoints adds the same numbers, and their danger cells were read (so refreshed) already.
    mutable std::vector<SRouteStep> aLastSteps{};
    mutable int cLastSteps = 0;
    mutable STileIndex tiLastFrom{};
    mutable float aLastLimits[3]{};
    // The kept routes the last route was asked in: a search's candidates are routed from one
    // tile, so the store is looked up once a search.
    mutable SKeptRoutesFrom* pKeptLast = nullptr;
};

// The team's danger at the tile; tickFreshUntil is lowered to the last tick at which the cell
// read answers the same.
float DangerAt(const SSearchContext& c, STileIndex ti, int& tickFreshUntil)
{
    if (!c.pTeam || !ti.IsOnMap())
        return 0.0f;
    int tickCell = INT_MAX;
    const float fDanger = c.pTeam->GetDangerScore(STilePos(ti), tickCell);
    tickFreshUntil = std::min(tickFreshUntil, tickCell);
    return fDanger;
}

// The waypoints of a route as EstimateRouteIn walks them: the region map's, then the destination.
struct SRouteView
{
    const Base::TVector2D<int>* pWaypoints;
    int cWaypoints;
    Base::TVector2D<int> dest;
    int Count() const { return cWaypoints + 1; }
    Base::TVector2D<int> operator[](int i) const { return i < cWaypoints ? pWaypoints[i] : dest; }
};

// How many of the route's waypoints (the destination last) the last walk's steps begin with. The
// region map's waypoints are compared as one array, the destination apart.
int CountSharedSteps(const SRouteStep* pSteps, int cLastSteps, const SRouteView& route)
{
    const int cCompared = std::min(cLastSteps, route.cWaypoints);
    int i = 0;
    while (i < cCompared && pSteps[i].tpos == route.pWaypoints[i])
        ++i;
    if (i == route.cWaypoints && i < cLastSteps && pSteps[i].tpos == route.dest)
        ++i;
    return i;
}

// The walk of EstimateRouteIn along its waypoints (the destination last), from the steps it
// shares with the last walk of the same search on; tickFreshUntil is lowered to the last tick at
// which the danger cells of the walk answer as they did.
float WalkWaypoints(const SSearchContext& c, const SRouteView& route, STileIndex tiFrom, float& fDanger,
                    float distMinDanger, float distMax, float fDangerLimit, int& tickFreshUntil)
{
    const int cWaypoints = route.Count();
    const float aLimits[3] = {distMinDanger, distMax, fDangerLimit};
    if (c.tiLastFrom != tiFrom || !std::equal(aLimits, aLimits + 3, c.aLastLimits))
    {
        c.cLastSteps = 0;
        c.tiLastFrom = tiFrom;
        std::copy(aLimits, aLimits + 3, c.aLastLimits);
    }
    if (c.aLastSteps.size() < size_t(cWaypoints))
        c.aLastSteps.resize(size_t(cWaypoints));
    SRouteStep* pSteps = c.aLastSteps.data();
    int i = CountSharedSteps(pSteps, c.cLastSteps, route);
    fDanger = 0.0f;
    float fLength = 0.0f;
    int tickWalkFresh = INT_MAX;
    STilePos tposPrev(tiFrom);
    if (i > 0)
    {
        // A walk that gave up did so at its last step.
        const SRouteStep& step = pSteps[i - 1];
        fDanger = step.fDanger;
        tickFreshUntil = std::min(tickFreshUntil, step.tickFreshUntil);
        if (step.fLength < 0.0f)
            return -1.0f;
        fLength = step.fLength;
        tickWalkFresh = step.tickFreshUntil;
        tposPrev = STilePos(step.tpos.x, step.tpos.y);
    }
    CTeam* pTeam = c.pTeam;
    for (; i < cWaypoints; ++i)
    {
        const Base::TVector2D<int> waypoint = i < route.cWaypoints ? route.pWaypoints[i] : route.dest;
        const STilePos tpos(waypoint.x, waypoint.y);
        if (pTeam)
        {
            int tickCell = INT_MAX;
            fDanger += pTeam->GetDangerScore(tpos, tickCell);
            tickWalkFresh = std::min(tickWalkFresh, tickCell);
        }
        bool bGiveUp = fLength >= distMinDanger && fDanger >= fDangerLimit;
        if (!bGiveUp)
        {
            const float dx = float(tpos.x - tposPrev.x), dy = float(tpos.y - tposPrev.y);
            fLength += std::sqrt(dx * dx + dy * dy);
            bGiveUp = fLength >= distMax;
        }
        pSteps[i] = SRouteStep{waypoint, fDanger, bGiveUp ? -1.0f : fLength, tickWalkFresh};
        if (bGiveUp)
        {
            c.cLastSteps = i + 1;
            tickFreshUntil = std::min(tickFreshUntil, tickWalkFresh);
            return -1.0f;
        }
        tposPrev = tpos;
    }
    c.cLastSteps = cWaypoints;
    tickFreshUntil = std::min(tickFreshUntil, tickWalkFresh);
    return fLength;
}

#ifndef NDEBUG
// The walk as written first, every waypoint afresh: debug builds check WalkWaypoints against it.
float WalkWaypointsAfresh(const SSearchContext& c, const SRouteView& route, STileIndex tiFrom, float& fDanger,
                          float distMinDanger, float distMax, float fDangerLimit)
{
    fDanger = 0.0f;
    float fLength = 0.0f;
    STilePos tposPrev(tiFrom);
    for (int i = 0; i < route.Count(); ++i)
    {
        const STilePos tpos(route[i].x, route[i].y);
        fDanger += c.pTeam ? c.pTeam->GetDangerScore(tpos) : 0.0f;
        if (fLength >= distMinDanger && fDanger >= fDangerLimit)
            return -1.0f;
        const float dx = float(tpos.x - tposPrev.x), dy = float(tpos.y - tposPrev.y);
        fLength += std::sqrt(dx * dx + dy * dy);
        if (fLength >= distMax)
            return -1.0f;
        tposPrev = tpos;
    }
    return fLength;
}
#endif

// How the region map routes from one tile to another: straight (no waypoints recommended), not
// at all, or along waypoints.
enum class ERouteKind : uint8_t
{
    STRAIGHT,
    NONE,
    WAYPOINTS,
};

// The region map's answer, with the waypoints (the destination left out) for WAYPOINTS.
ERouteKind RouteAfresh(const SSearchContext& c, STileIndex tiFrom, STileIndex tiTo,
                       Base::TStack<Base::TVector2D<int>>& aWaypoints)
{
    aWaypoints.RemoveAll();
    Util::STilePos tposTo = UPos(tiTo);
    if (!c.pRegions->IsHighLevelRecommended(UPos(tiFrom), tposTo, -1.0f))
        return ERouteKind::STRAIGHT;
    return c.pRegions->GetWaypoints(UPos(tiFrom), UPos(tiTo), aWaypoints) ? ERouteKind::WAYPOINTS
                                                                          : ERouteKind::NONE;
}

// The last estimate along a kept route: what it was asked with, its answer, and the tick it was
// made at. It is the estimate again while no danger cell it read is taken afresh, that is up to
// the last tick at which every one of them still answers as it did: the route is the region
// map's for the carving and the rest is arithmetic on the waypoints.
struct SKeptEstimate
{
    const CTeam* pTeam = nullptr;
    float aLimits[3]{};
    float fLength = 0.0f;
    float fDanger = 0.0f;
    int tickMade = -1;
    int tickFreshUntil = -1;

    bool Answers(const CTeam* pAskingTeam, const float (&aAsked)[3]) const
    {
        const int now = ITimeLine::s_ticksNow;
        return tickMade >= 0 && tickMade <= now && now <= tickFreshUntil && pTeam == pAskingTeam &&
               std::equal(aAsked, aAsked + 3, aLimits);
    }
};

// The region map's answers from one tile, kept by the map's carving stamp, which every carving and
// link changes (a map is carved at the game's start and when warp gates link): a builder by its
// yard has the same candidates' routes estimated, in the same order, on every turn of its player.
// The answers are kept by destination tile (a search asks its candidates in tile order), so the
// next asking is looked for where the last one left off, then by halving; the waypoints are read
// from one array.
struct SKeptRoutesFrom
{
    struct SEntry
    {
        int iTo;
        ERouteKind kind;
        int iFirst;
        int cWaypoints;
        SKeptEstimate estimate;
    };
    unsigned long long nStamp = 0;
    int iFrom = -1;
    std::vector<SEntry> aEntries;
    std::vector<Base::TVector2D<int>> aWaypoints;
    size_t iNext = 0;
};

// The tiles searched from lately, the oldest taken over first; a store a thread, as a game runs on
// one thread.
constexpr int c_cKeptRouteTiles = 16;
// A tile's answers are dropped once they are this many (its next searches keep them again).
constexpr size_t c_cKeptRoutesMost = 1024;
thread_local SKeptRoutesFrom t_aKeptRoutes[c_cKeptRouteTiles];
thread_local int t_iKeptRoutesLast = 0;
thread_local int t_iKeptRoutesOldest = 0;

SKeptRoutesFrom& KeptRoutesFrom(unsigned long long nStamp, int iFrom)
{
    SKeptRoutesFrom* pLast = &t_aKeptRoutes[t_iKeptRoutesLast];
    if (pLast->nStamp == nStamp && pLast->iFrom == iFrom)
        return *pLast;
    for (int i = 0; i < c_cKeptRouteTiles; ++i)
        if (t_aKeptRoutes[i].nStamp == nStamp && t_aKeptRoutes[i].iFrom == iFrom)
        {
            t_iKeptRoutesLast = i;
            return t_aKeptRoutes[i];
        }
    t_iKeptRoutesLast = t_iKeptRoutesOldest;
    t_iKeptRoutesOldest = (t_iKeptRoutesOldest + 1) % c_cKeptRouteTiles;
    SKeptRoutesFrom& kept = t_aKeptRoutes[t_iKeptRoutesLast];
    kept.nStamp = nStamp;
    kept.iFrom = iFrom;
    kept.aEntries.clear();
    kept.aWaypoints.clear();
    kept.iNext = 0;
    return kept;
}

// Where the destination's entry is or would go in the store's entries, which are in destination
// order: where the last asking left off, else found by halving.
size_t KeptRoutePlace(const SKeptRoutesFrom& kept, int iTo)
{
    const std::vector<SKeptRoutesFrom::SEntry>& aEntries = kept.aEntries;
    if (kept.iNext < aEntries.size() && aEntries[kept.iNext].iTo == iTo)
        return kept.iNext;
    const auto it = std::lower_bound(aEntries.begin(), aEntries.end(), iTo,
                                     [](const SKeptRoutesFrom::SEntry& e, int i) { return e.iTo < i; });
    return size_t(it - aEntries.begin());
}

// The entry for the destination (a store keeps one entry a destination); null when none.
SKeptRoutesFrom::SEntry* FindKeptRoute(SKeptRoutesFrom& kept, int iTo)
{
    const size_t i = KeptRoutePlace(kept, iTo);
    if (i == kept.aEntries.size() || kept.aEntries[i].iTo != iTo)
        return nullptr;
    kept.iNext = i + 1;
    return &kept.aEntries[i];
}

// The kept route from tiFrom to tiTo, null when none is kept or the region map keeps no carving.
SKeptRoutesFrom::SEntry* FindKeptRouteIn(const SSearchContext& c, STileIndex tiFrom, STileIndex tiTo)
{
    const unsigned long long nStamp = c.nCarvingStamp;
#ifndef NDEBUG
    BASE_ASSERT_TEXT(nStamp == c.pRegions->GetCarvingStamp(), "no carving while a search runs");
#endif
    if (nStamp == 0)
        return nullptr;
    if (!c.pKeptLast || c.pKeptLast->nStamp != nStamp || c.pKeptLast->iFrom != tiFrom.i)
        c.pKeptLast = &KeptRoutesFrom(nStamp, tiFrom.i);
    return FindKeptRoute(*c.pKeptLast, tiTo.i);
}

// RouteAfresh's answer, kept for the next asking while the carving lasts (debug builds ask the
// region map again and assert); pWaypoints stays good until the next asking. pEntry is the kept
// route FindKeptRouteIn found, if any; it is set to the kept route answered from, null when the
// carving keeps none.
ERouteKind RouteIn(const SSearchContext& c, STileIndex tiFrom, STileIndex tiTo,
                   const Base::TVector2D<int>*& pWaypoints, int& cWaypoints, SKeptRoutesFrom::SEntry*& pEntry)
{
    if (c.nCarvingStamp == 0)
    {
        const ERouteKind kind = RouteAfresh(c, tiFrom, tiTo, c.aWaypoints);
        pWaypoints = c.aWaypoints.GetData();
        cWaypoints = c.aWaypoints.Count();
        return kind;
    }
    if (!pEntry)
        pEntry = FindKeptRouteIn(c, tiFrom, tiTo);
    SKeptRoutesFrom& kept = *c.pKeptLast;
    if (!pEntry)
    {
        const ERouteKind kind = RouteAfresh(c, tiFrom, tiTo, c.aWaypoints);
        if (kept.aEntries.size() >= c_cKeptRoutesMost)
        {
            kept.aEntries.clear();
            kept.aWaypoints.clear();
        }
        const Base::TVector2D<int>* pAfresh = c.aWaypoints.GetData();
        const size_t i = KeptRoutePlace(kept, tiTo.i);
        kept.aEntries.insert(kept.aEntries.begin() + std::ptrdiff_t(i),
                             SKeptRoutesFrom::SEntry{tiTo.i, kind, int(kept.aWaypoints.size()),
                                                     c.aWaypoints.Count(), SKeptEstimate{}});
        kept.aWaypoints.insert(kept.aWaypoints.end(), pAfresh, pAfresh + c.aWaypoints.Count());
        kept.iNext = i + 1;
        pEntry = &kept.aEntries[i];
    }
#ifndef NDEBUG
    else
    {
        const ERouteKind kindAfresh = RouteAfresh(c, tiFrom, tiTo, c.aWaypoints);
        BASE_ASSERT_TEXT(kindAfresh == pEntry->kind && c.aWaypoints.Count() == pEntry->cWaypoints &&
                             std::equal(c.aWaypoints.GetData(), c.aWaypoints.GetData() + c.aWaypoints.Count(),
                                        kept.aWaypoints.data() + pEntry->iFirst),
                         "a kept route is the region map's route");
    }
#endif
    pWaypoints = kept.aWaypoints.data() + pEntry->iFirst;
    cWaypoints = pEntry->cWaypoints;
    return pEntry->kind;
}

// EstimateRouteIn past its distance test, reading every danger cell it needs; pEntry is the
// kept route as for RouteIn, and tickFreshUntil is lowered to the last tick at which the danger
// cells read answer as they did.
float EstimateRouteAfresh(const SSearchContext& c, STileIndex tiFrom, STileIndex tiTo, float d,
                          float& fDanger, float distMinDanger, float distMax, float fDangerLimit,
                          SKeptRoutesFrom::SEntry*& pEntry, int& tickFreshUntil)
{
    fDanger = DangerAt(c, tiTo, tickFreshUntil);
    if (d >= distMinDanger && fDanger >= fDangerLimit)
        return -1.0f;
    if (!c.pRegions)
        return d;
    const Base::TVector2D<int>* pWaypoints = nullptr;
    int cWaypoints = 0;
    const ERouteKind kind = RouteIn(c, tiFrom, tiTo, pWaypoints, cWaypoints, pEntry);
    if (kind == ERouteKind::STRAIGHT)
        return d;
    fDanger = 0.0f;
    if (kind == ERouteKind::NONE)
        return -1.0f;
    if (cWaypoints == 0)
        return d;
    const SRouteView route{pWaypoints, cWaypoints, UPos(tiTo)};
    const float fLength =
        WalkWaypoints(c, route, tiFrom, fDanger, distMinDanger, distMax, fDangerLimit, tickFreshUntil);
#ifndef NDEBUG
    // Every danger cell of the route was read by the walk, so reading them again changes none.
    float fDangerAfresh = 0.0f;
    const float fLengthAfresh =
        WalkWaypointsAfresh(c, route, tiFrom, fDangerAfresh, distMinDanger, distMax, fDangerLimit);
    BASE_ASSERT_TEXT(fLength == fLengthAfresh && fDanger == fDangerAfresh,
                     "a route walk resumed after the shared waypoints adds up as one afresh");
#endif
    return fLength;
}

// The route length from tiFrom to tiTo, along the region map's waypoints where it recommends
// them, with the team's danger summed over the route into fDanger; -1 when the route is no
// longer than distMax or, from distMinDanger on, more dangerous than fDangerLimit. A builder's
// player asks the same candidates from the same tile turn after turn: the last estimate along a
// kept route answers while its danger cells would answer as they did, so reading them takes none
// afresh (debug builds estimate again and assert).
float EstimateRouteIn(const SSearchContext& c, STileIndex tiFrom, STileIndex tiTo, float& fDanger,
                      float distMinDanger, float distMax, float fDangerLimit)
{
    const float d = Dist(tiFrom, tiTo);
    if (d >= distMax)
        return -1.0f;
    const float aLimits[3] = {distMinDanger, distMax, fDangerLimit};
    SKeptRoutesFrom::SEntry* pEntry = c.pRegions ? FindKeptRouteIn(c, tiFrom, tiTo) : nullptr;
    if (pEntry && pEntry->estimate.Answers(c.pTeam, aLimits))
    {
        const SKeptEstimate& kept = pEntry->estimate;
#ifndef NDEBUG
        float fDangerAfresh = 0.0f;
        int tickFreshAfresh = INT_MAX;
        SKeptRoutesFrom::SEntry* pEntryAfresh = pEntry;
        const float fLengthAfresh = EstimateRouteAfresh(c, tiFrom, tiTo, d, fDangerAfresh, distMinDanger,
                                                        distMax, fDangerLimit, pEntryAfresh, tickFreshAfresh);
        BASE_ASSERT_TEXT(std::bit_cast<uint32_t>(fLengthAfresh) == std::bit_cast<uint32_t>(kept.fLength) &&
                             std::bit_cast<uint32_t>(fDangerAfresh) ==
                                 std::bit_cast<uint32_t>(kept.fDanger) &&
                             tickFreshAfresh == kept.tickFreshUntil,
                         "a kept estimate is the estimate afresh, its danger cells unchanged");
#endif
        fDanger = kept.fDanger;
        return kept.fLength;
    }
    int tickFreshUntil = INT_MAX;
    const float fLength = EstimateRouteAfresh(c, tiFrom, tiTo, d, fDanger, distMinDanger, distMax,
                                              fDangerLimit, pEntry, tickFreshUntil);
    if (pEntry)
    {
        SKeptEstimate& kept = pEntry->estimate;
        kept.pTeam = c.pTeam;
        std::copy(aLimits, aLimits + 3, kept.aLimits);
        kept.fLength = fLength;
        kept.fDanger = fDanger;
        kept.tickMade = ITimeLine::s_ticksNow;
        kept.tickFreshUntil = tickFreshUntil;
    }
    return fLength;
}

// Moves ti to a tile the unit may stand on and the region map knows: up to 12 tiles down the
// column, else the nearest open tile within 10.
bool FindReachableTileIn(const SSearchContext& c, STileIndex& ti)
{
    if (!ti.IsOnMap() || !g_pMap)
        return false;
    STilePos tpos(ti);
    // The loop keeps tpos on the map, so its tile is read straight from the map's array.
    for (int i = 0; i < 12 && tpos.IsOnMap(); ++i, ++tpos.y)
    {
        CGameTile* pTile = g_pFirstTile + tpos.TileIndex();
        if (!pTile->IsBlockedForObj(c.pUnit) &&
            (!c.pRegions || c.pRegions->GetRegion(UPos(tpos)) != Util::INVALID_REGION))
        {
            ti = pTile->GetTileIndex();
            return true;
        }
    }
    if (CGameTile* pTile = g_pMap->FindNearestGameTile(&IsStandable, c.pUnit, ti, 10))
    {
        ti = pTile->GetTileIndex();
        return true;
    }
    return false;
}

} // namespace

Util::IShortestPathManager* GetPeonRegionMap(const CPeonImpl* pPeon)
{
    IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager();
    return pManager ? pManager->GetShortestPathManagerForPlayer(pPeon->GetPlayer()) : nullptr;
}

float GetRegionRouteLength(const CPeonImpl* pPeon, STileIndex tiFrom, STileIndex tiTo)
{
    Util::IShortestPathManager* pRegions = GetPeonRegionMap(pPeon);
    return pRegions ? pRegions->GetApproxPathDistance(UPos(tiFrom), UPos(tiTo)) : -1.0f;
}

bool IsReachableFor(CUnitEx* pUnit, STileIndex ti)
{
    CPeonImpl* pPeon = pUnit->GetPeonImpl();
    Util::IShortestPathManager* pRegions = pPeon ? GetPeonRegionMap(pPeon) : nullptr;
    if (!pRegions || !pUnit->IsOnMap() || !ti.IsOnMap())
        return true;
    return pRegions->IsReachable(UPos(pUnit->GetTilePos()), UPos(ti));
}

namespace
{

SSearchContext ContextOf(const CPeonImpl* pPeon)
{
    CUnitEx* pUnit = pPeon->GetUnitEx();
    Util::IShortestPathManager* pRegions = GetPeonRegionMap(pPeon);
    return SSearchContext{pUnit, TeamOf(pUnit), pRegions, pRegions ? pRegions->GetCarvingStamp() : 0};
}

} // namespace

float CPeonImpl::EstimateRoute(STileIndex tiFrom, STileIndex tiTo, float& fDanger, float distMinDanger, float distMax,
                               float fDangerLimit) const
{
    return EstimateRouteIn(ContextOf(this), tiFrom, tiTo, fDanger, distMinDanger, distMax, fDangerLimit);
}

bool CPeonImpl::FindReachableTile(STileIndex& ti) const
{
    return FindReachableTileIn(ContextOf(this), ti);
}

void CPeonImpl::AdjustWorkTile(STileIndex& ti, MO_TYPE typeWanted) const
{
    if (!ti.IsOnMap())
        ti = m_pUnit->GetTileIndex();
    if (!ti.IsOnMap() || !g_pMap)
        return;
    CGameTile* pTile = ti.GetGameTile();
    bool bWantedHere = false;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj && !bWantedHere; pObj = it.Next())
        bWantedHere = typeWanted == MO_GRUNK_RESOURCE ? pObj->IsGrunkPile() : pObj->GetType() == typeWanted;
    CGameTile* pNearest = g_pMap->FindNearestGameTile(&IsStandable, m_pUnit, ti, 12);
    if (!pNearest)
        return;
    const int d2 = STilePos::DistSquared(STilePos(ti), pNearest->GetTilePos());
    if (bWantedHere && float(d2) <= 2.25f)
        return;
    ti = pNearest->GetTileIndex();
}

CDock* CPeonImpl::ClosestWorkFrom(bool bGrunk, STileIndex tiFrom, int cLimit) const
{
    if (!g_pMap || !tiFrom.IsOnMap())
        return nullptr;
    SGamePathingParams params =
        SGamePathingParams::ForSearch(tiFrom, m_pUnit, GPF_UNITS_DO_NOT_BLOCK | GPF_DEST_MAY_BE_BLOCKED, cLimit);
    SGatherQuery query{bGrunk, GetPlayer()};
    auto* pObj = static_cast<CMapObj*>(g_pMap->FindClosestMapObjByPath(&MatchGatherable, &query, params));
    return pObj ? pObj->CastToDock() : nullptr;
}

CDock* CPeonImpl::FindClosestWork(bool bGrunk, STileIndex tiFrom) const
{
    return ClosestWorkFrom(bGrunk, tiFrom, bGrunk ? c_nPileSearchLimit : c_nHutSearchLimit);
}

CDock* CPeonImpl::FindWork(bool bGrunk, STileIndex tiNear)
{
    AdjustWorkTile(tiNear, bGrunk ? MO_GRUNK_RESOURCE : MO_HUT);
    m_bFleeArmed = 0;
    if (CDock* pQuick = FindClosestWork(bGrunk, tiNear))
        return pQuick;
    const SSearchContext context = ContextOf(this);
    // Where the unit starts as the region map knows the ground: the map learns of roads only at
    // its next carving, so a unit on roads just paved over steep ground stands in no region.
    STileIndex tiUnit = m_pUnit->GetTileIndex();
    if (!FindReachableTileIn(context, tiUnit))
        return nullptr;
    const Util::STilePos tposStart = UPos(tiUnit);
    IMapObjFinder* pFinder = bGrunk ? GetPileFinder() : GetHutFinder();
    if (!pFinder)
        return nullptr;
    const IGamePlayer* pPlayer = GetPlayer();
    const bool bWide = pPlayer && pPlayer->IsAutoAssist();
    const float distMax = bWide ? c_distWide : c_distNotWide;
    const SPos posNear = tiNear.ToPos();
    const float fMyDanger = m_pUnit->GetDangerScore();
    Base::TSimpleHeapMap<STileIndex, float> heap(c_cHeapCapacity);
    // The finder's cells are read, not changed, while the search runs.
    const Base::TStack<STileIndex>& aCandidates = pFinder->GetFoundTiles();
    const STileIndex tiRouteFrom = bWide ? tiUnit : tiNear;
    for (int i = 0; i < aCandidates.Count(); ++i)
    {
        STileIndex ti = aCandidates[i];
        if (!bWide && ti.ToPos().Dist(posNear) > c_distNotWide)
            continue;
        if (!FindReachableTileIn(context, ti))
            continue;
        float fDanger = 0.0f;
        const float est = EstimateRouteIn(context, tiRouteFrom, ti, fDanger, 20.0f, distMax, 2.0f * fMyDanger + 1.0f);
        if (est != -1.0f)
            heap.Add(ti, est * (fDanger + 1.0f));
    }
    Util::IShortestPathManager* pRegions = context.pRegions;
    Base::TSimpleHeapMap<STileIndex, float>::SEntry top;
    if (bGrunk)
    {
        const int nRadius = pFinder->GetParams().nCellSize * 3 / 2;
        SGatherQuery query{true, pPlayer};
        while (heap.Pop(&top))
        {
            auto* pPile = static_cast<CMapObj*>(g_pMap->FindNearestMapObj(&MatchGatherable, &query, top.key, nRadius,
                                                                          true));
            if (!pPile)
                continue;
            STileIndex tiPile = pPile->GetTileIndex();
            if (!FindReachableTileIn(context, tiPile))
                continue;
            if (pRegions)
            {
                const float fRoute = pRegions->GetApproxPathDistance(UPos(top.key), UPos(tiPile));
                if (fRoute < 0.0f || fRoute > float(nRadius))
                    continue;
                if (!pRegions->IsReachable(tposStart, UPos(tiPile)))
                    continue;
            }
            if (STilePos::DistSquared(STilePos(tiPile), m_pUnit->GetTilePos()) > c_distSqFlee)
                m_bFleeArmed = 1;
            return pPile->CastToDock();
        }
        return nullptr;
    }
    if (!heap.Pop(&top))
        return nullptr;
    // Huts: every hut with people in the box around the best cell, the nearest by distance and line.
    struct SHutQuery
    {
        std::vector<CDock*> aHuts;
        const IGamePlayer* pPlayer;
    } hutQuery{{}, pPlayer};
    auto collect = [](CMapObj* pObj, void* pData) -> bool
    {
        auto* q = static_cast<SHutQuery*>(pData);
        CDock* pDock = pObj->CastToDock();
        if (!pDock || pObj->IsDestroyed() || pDock->GetResourceType() != RES_PEOPLE ||
            pDock->GetAvailable(RES_PEOPLE, q->pPlayer) <= 0)
            return false;
        q->aHuts.push_back(pDock);
        return true;
    };
    const STilePos tposTop(top.key);
    STileRect rc;
    rc.left = tposTop.x - c_nHutBox < 0 ? 0 : tposTop.x - c_nHutBox;
    rc.top = tposTop.y - c_nHutBox < 0 ? 0 : tposTop.y - c_nHutBox;
    rc.right = tposTop.x + c_nHutBox >= g_nMapTileWidth ? g_nMapTileWidth - 1 : tposTop.x + c_nHutBox;
    rc.bottom = tposTop.y + c_nHutBox >= g_nMapTileHeight ? g_nMapTileHeight - 1 : tposTop.y + c_nHutBox;
    g_pMap->ForEachMapObjInRect(collect, &hutQuery, rc, 10000);
    CDock* pBest = nullptr;
    float fBest = 1e12f, dBest = 0.0f;
    const SPos posUnit = m_pUnit->GetPos();
    for (CDock* pHut : hutQuery.aHuts)
    {
        const float d = posUnit.Dist(pHut->GetPos());
        STileIndex tiHut = pHut->GetTileIndex();
        if (!FindReachableTileIn(context, tiHut))
            continue;
        if (pRegions && !pRegions->IsReachable(tposStart, UPos(tiHut)))
            continue;
        float fScore = d;
        if (!pHut->IsDockingStationAvailable(this))
        {
            const int cInLine = pHut->GetWaitingCount() + pHut->GetDockedCount();
            if (cInLine >= 2)
                continue;
            fScore = 15.0f * float(cInLine) + d;
        }
        if (fScore < fBest)
        {
            fBest = fScore;
            dBest = d;
            pBest = pHut;
        }
    }
    if (pBest && dBest > c_distFlee)
        m_bFleeArmed = 1;
    return pBest;
}

CDock* CPeonImpl::FindUnloadDock(RES_TYPE type, bool bForce)
{
    const int now = ITimeLine::Now();
    if (!bForce)
        if (CDock* pCached = m_cachedDock.Get(); pCached && now - m_tickCachedDock < c_ticksKeepCachedDock)
            if (pCached->IsDockForResource(type))
                return pCached;
    const SSearchContext context = ContextOf(this);
    STileIndex tiUnit = m_pUnit->GetTileIndex();
    if (!FindReachableTileIn(context, tiUnit))
        return nullptr;
    const float fMyDanger = m_pUnit->GetDangerScore();
    float fBest = 1e11f;
    std::vector<SUnloadDockEntry> aCandidates;
    const IGameTeam* pTeam = m_pUnit->GetGameTeam();
    const IGamePlayer* pMe = GetPlayer();
    const Base::TList<IGamePlayer>* paPlayers = pTeam ? &pTeam->GetPlayers() : nullptr;
    for (int iPlayer = 0; paPlayers && iPlayer < paPlayers->Count(); ++iPlayer)
    {
        const CPlayer* pPlayer = (*paPlayers)[iPlayer]->CastToPlayer();
        if (!pPlayer)
            continue;
        const Base::TList<CDock>& aDocks = pPlayer->GetDocksForResource(type);
        for (int iDock = 0; iDock < aDocks.Count(); ++iDock)
        {
            CDock* pDock = aDocks[iDock];
            if (!IsStandingDock(pDock))
                continue;
            CBuilding* pBuilding = pDock->CastToBuilding();
            // Test docks and docks that are no buildings stand outside any network.
            if (pBuilding)
            {
                CAssetNetwork* pNet = pBuilding->GetAssetNetwork();
                CPipeNetwork* pPipes = pNet ? pNet->GetPipeNetwork() : nullptr;
                if (!pPipes || !pPipes->GetAssetNetwork(pMe))
                    continue;
            }
            STileIndex tiDock = pDock->GetDockTile();
            if (!FindReachableTileIn(context, tiDock))
                continue;
            float fDanger = 0.0f;
            const float est = EstimateRouteIn(context, m_pUnit->GetTileIndex(), tiDock, fDanger, 32.0f, c_distWide,
                                              2.0f * fMyDanger + 5.0f);
            if (est == -1.0f || est > fBest + c_distDockBand)
                continue;
            if (est < fBest - c_distDockBand)
                aCandidates.clear();
            if (est < fBest)
                fBest = est;
            aCandidates.push_back(SUnloadDockEntry{pDock, fDanger, est});
        }
    }
    CDock* pWinner = nullptr;
    float fBestScore = 0.0f;
    for (const SUnloadDockEntry& entry : aCandidates)
    {
        const int cStations = entry.pDock->GetStationCount();
        if (cStations < 1)
            continue;
        float fScore = std::pow(entry.fRoute, 1.5f) * (entry.fDanger + 1.0f);
        if (cStations == 1)
            fScore += 10.0f;
        else if (cStations == 2)
            fScore += 5.0f;
        fScore += float(entry.pDock->GetExpectedWait()) / 25.0f;
        if (!pWinner || fScore < fBestScore)
        {
            pWinner = entry.pDock;
            fBestScore = fScore;
        }
    }
    m_cachedDock.Clear();
    m_homeDock.Clear();
    if (pWinner)
    {
        m_cachedDock.Set(pWinner);
        m_homeDock.Set(pWinner);
    }
    m_tickCachedDock = now;
    return pWinner;
}

CPeonImpl* FindPeonNear(CMapObj* pHut)
{
    if (!pHut || !pHut->IsOnMap() || !g_pMap)
        return nullptr;
    struct SQuery
    {
        std::vector<CPeonImpl*> aPeons;
    } query;
    auto collect = [](CMapObj* pObj, void* pData) -> bool
    {
        CUnitEx* pUnit = pObj->CastToCustomUnit();
        if (!pUnit || !pUnit->GetPeonImpl())
            return false;
        static_cast<SQuery*>(pData)->aPeons.push_back(pUnit->GetPeonImpl());
        return true;
    };
    const STilePos tpos = pHut->GetTilePos();
    STileRect rc;
    rc.left = tpos.x - 3 < 0 ? 0 : tpos.x - 3;
    rc.top = tpos.y - 3 < 0 ? 0 : tpos.y - 3;
    rc.right = tpos.x + 3 >= g_nMapTileWidth ? g_nMapTileWidth - 1 : tpos.x + 3;
    rc.bottom = tpos.y + 3 >= g_nMapTileHeight ? g_nMapTileHeight - 1 : tpos.y + 3;
    g_pMap->ForEachMapObjInRect(collect, &query, rc, 10000);
    for (CPeonImpl* pPeon : query.aPeons)
    {
        bool bFortify = false;
        float fProgress = 0.0f;
        CMapObj* pConverted = nullptr;
        MO_TYPE type = MO_UNKNOWN;
        if (pPeon->GetConvertHutInfo(bFortify, fProgress, pConverted, type) && pConverted == pHut)
            return pPeon;
    }
    return nullptr;
}

} // namespace Game

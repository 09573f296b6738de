#include "Game/World/Vision.h"

#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/SightAltitudes.h"
#include "Game/World/TileOccupancy.h"
#include "Game/Players/Team.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Plotter.h"
#include "outside/Base/Processor.h"
#include "outside/Base/Trace.h"
#include "outside/Base/ZeroedRoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VISION_WIDE_STEPS 1
#endif
namespace Game
{

int g_cLOSAdds = 0;
int g_cLOSSkipped = 0;
// Installed by the attackers at game creation (CAttacker::InitAttackerModule).
PFN_RESCAN_ATTACKERS g_pfnRescanAttackersOnTile = nullptr;

namespace
{

constexpr int c_nSightRadius = 10;
constexpr float c_fSlopeTolerance = 0.03f;
constexpr float c_fNoSlope = -10000000.0f;
// A slope that no ray point passes, for the lanes off the map.
constexpr float c_fOffMapSlope = -std::numeric_limits<float>::infinity();
constexpr float c_fMinDistance = 0.0001f;
constexpr float c_fReplotDistanceSquared = 19.753088f;
constexpr int c_ticksSchedulerPeriod = 20;
constexpr int c_cReplotsPerUpdate = 10;
constexpr float c_fGhostReach = 13.0f;

struct SRayPoint
{
    int dx;
    int dy;
    float fDistance;
};

// Every ray's points, near to far, one ray after another; s_aiRayStart[i] is where ray i begins.
Base::TStack<SRayPoint> s_aRayPoints;
Base::TStack<int> s_aiRayStart;

Bedrox::CTimer& LosTimer()
{
    static Bedrox::CTimer s_timer(u"LOS");
    return s_timer;
}

// How many CVisionTiming scopes are open.
int s_cTimingDepth = 0;

void RescanAttackers(CGameTile* pTile)
{
    if (g_pfnRescanAttackersOnTile && !pTile->IsEmpty())
        g_pfnRescanAttackersOnTile(pTile);
}

// Whether a tile whose occupancy bit is set holds objects. A bit left set by objects gone is
// cleared, so that later sights and the map's walks pass over the tile without reading its record.
inline bool HoldsObjectsClearingStale(CGameTile* pTile)
{
    if (!pTile->IsEmpty())
        return true;
    TileHoldsObjects(pTile);
    return false;
}

// Walks the rays from the last to the first and calls fnSeen on every tile that passes the slope
// test; a ray ends where it leaves the map.
template <class TSeen> void WalkRays(float fEyeHeight, STileIndex ti, TSeen fnSeen)
{
    if (s_aiRayStart.IsEmpty())
        InitLOSRays();
    CGameTile* pOrigin = ti.GetGameTile();
    if (!pOrigin)
        return;
    const STilePos tpos(ti);
    const float fEye = pOrigin->GetSightAltitude() + fEyeHeight;
    const int cRays = s_aiRayStart.Count();
    for (int iRay = cRays - 1; iRay >= 0; --iRay)
    {
        const int iEnd = iRay + 1 < cRays ? s_aiRayStart[iRay + 1] : s_aRayPoints.Count();
        float fBest = c_fNoSlope;
        for (int i = s_aiRayStart[iRay]; i < iEnd; ++i)
        {
            const SRayPoint& pt = s_aRayPoints[i];
            const int x = tpos.x + pt.dx;
            const int y = tpos.y + pt.dy;
            if (x < 0 || y < 0 || x >= g_nMapTileWidth || y >= g_nMapTileHeight)
                break;
            const int iTile = y * g_nMapTileWidth + x;
            const float fSlope = (g_pFirstTile[iTile].GetSightAltitude() - fEye) / pt.fDistance;
            if (fSlope >= fBest - c_fSlopeTolerance)
            {
                if (fSlope > fBest)
                    fBest = fSlope;
                fnSeen(iTile);
            }
        }
    }
}

// The rays as a tree: rays that share their first points share those nodes, and every ray
// agrees on a shared node's sight, so a walk decides each node once and counts it once for every
// ray through it; the slope of a tile is worked out once, whatever nodes stand on it. The nodes are
// numbered by their depth on the rays, so that each is decided well after its parent and the
// decisions do not wait on one another; the orders of the ray walk are kept as lists of nodes.
struct SRayTile
{
    int dx;
    int dy;
    float fDistance;
};

std::vector<SRayTile> s_aRayTiles;
// Each node's ray tile, parent (-1 at a ray's first point) and the rays through it; the nodes at
// the rays' first points come first.
std::vector<int> s_aiNodeTile;
std::vector<int> s_aiNodeParent;
std::vector<int> s_acNodeRays;
// Each node's tally lane (below) and rays in one word, as the tally of a decision reads them.
constexpr int c_nNodeRaysShift = 16;
std::vector<uint32_t> s_anNodeLaneRays;
int s_cRootNodes = 0;
// The nodes in the order the ray walk reaches them first, and in the order it leaves them for the
// last time.
std::vector<int> s_aiNodesByFirstVisit;
std::vector<int> s_aiNodesByLastVisit;
// Each node's place in those two orders (-1 for the stand-ins, which neither lists).
std::vector<int> s_aiFirstVisitPlace;
std::vector<int> s_aiLastVisitPlace;
// Each ray tile's nodes (from s_aiTileNodeStart[i] to s_aiTileNodeStart[i + 1]) as places: in
// the order the walk first reaches them, and from the last it leaves to the first.
std::vector<int> s_aiTileNodeStart;
// Where each tally lane's ray tile's nodes start in those lists (0 for a lane without a ray tile).
std::vector<int> s_aiLaneNodeStart;
std::vector<uint32_t> s_anTileFirstVisits;
std::vector<uint32_t> s_anTileLastVisits;
// A place and its node in one word: the place in the high half orders the words as the walk.
constexpr int c_nPlaceShift = 16;
// The nodes the last decision made again from a kept one sees otherwise than the kept one, which
// debug builds list to check.
std::vector<int> s_aiFlipped;
// The ray tile at each offset of the square the rays reach (-1 where none), and for each ray tile
// the nodes a change of its sight altitude can reach: its own and those after them on their rays
// (s_aiReachNodes from s_aiReachStart[i] to s_aiReachStart[i + 1], by depth).
std::vector<int> s_aiRayTileAt;
std::vector<int> s_aiReachStart;
std::vector<int> s_aiReachNodes;
// A decision's tally (the rays that see each ray tile) lies in runs of c_cCountLanes tiles of a
// row of the disc, so that a disc on the map adds it to the counts a run at a time: the runs cover
// each row from its first ray tile to its last, the last run of a row ending there (its lanes that
// an earlier run covers, or that hold no ray tile, tally nothing). Each run's offset from the
// centre, each ray tile's lane, and each lane's ray tile (-1 for none).
constexpr int c_cCountLanes = 8;
std::vector<int> s_aiRunDx;
std::vector<int> s_aiRunDy;
std::vector<int> s_aiLaneOfTile;
std::vector<int> s_aiTileOfLane;
int s_cTallyLanes = 0;
// Each run's offset in the tile array of a map of the width s_nOffsetWidth, and each lane's.
std::vector<int> s_aiRunOffset;
std::vector<int> s_aiLaneOffset;
// Each node's lane, and each lane's distance (1 where it holds no ray tile): a disc on the map
// works out its slopes a run at a time, from the sight altitudes side by side.
std::vector<int> s_aiNodeLane;
std::vector<float> s_afLaneDistance;
std::vector<float> s_afLaneSlope;
// The ray tiles' distances, padded with ones to whole groups of c_cLanes.
constexpr int c_cLanes = 4;
// What a decision reads for each group of c_cLanes nodes, on one cache line: the nodes' parents
// and lanes; their rays, a byte a node (a stand-in has none), as the group's seen rays are masked
// and counted on their lanes; and where the wide steps read the parents' steepest slopes as one
// window of c_cParentWindow places: the window's first place (-1 where the parents lie farther
// apart) and each parent's place in it, in the words before the parents (a pick of eight places
// whose last four are not used).
constexpr int c_cParentWindow = 8;
struct alignas(64) SNodeGroup
{
    uint32_t aiParentPicks[c_cLanes];
    uint32_t aiParent[c_cLanes];
    uint32_t aiLane[c_cLanes];
    int32_t iParentWindow;
    uint32_t nRays;
};
static_assert(sizeof(SNodeGroup) == 64, "a group's tables fill a cache line");
std::vector<SNodeGroup> s_aNodeGroups;
std::vector<float> s_afTileDistance;
int s_cTilesPadded = 0;

// How far the rays reach along either axis.
int s_nRayReach = 0;
// Each ray tile's offset in the tile array of a map of the width s_nOffsetWidth.
std::vector<int> s_aiTileOffset;
int s_nOffsetWidth = -1;

// Debug builds decide anew into these nodes' sights (a bit a node, as SeenBytes, set where seen) and
// steepest slopes to check.
std::vector<float> s_afBest;
std::vector<uint8_t> s_anSeen;
// The steepest slope met up to each node, which a decision needs only while it is being made: the
// memo keeps no slopes (a decision made again works out the few it needs from the ground), so each
// slot is a third of the size and a fresh decision writes its slopes where they stay in the cache.
std::vector<float> s_afSteepest;
// The most nodes on a ray (the rays are checked against it as they are laid out).
constexpr int c_cMaxRayDepth = 64;

// A decision's nodes' sights lie a bit a node, node i as bit i % 8 of byte i / 8: the bytes they take.
size_t SeenBytes(int cNodes)
{
    return (size_t(cNodes) + 7) / 8;
}

// A node's byte and bit: the node, never negative, is taken as unsigned, which has no sign to extend.
inline bool IsSeen(const uint8_t* anSeen, int iNode)
{
    const unsigned n = unsigned(iNode);
    return (anSeen[n / 8] >> (n % 8) & 1u) != 0;
}

inline void FlipSeen(uint8_t* anSeen, int iNode)
{
    const unsigned n = unsigned(iNode);
    anSeen[n / 8] = uint8_t(anSeen[n / 8] ^ 1u << (n % 8));
}

// The decisions made last for the tiles viewers stand on, eight slots side by side for each tile and
// eye height (a later decision that falls on them takes the one used longer ago; with four, one
// fresh decision in seven was of a tile and eye whose decision had been pushed out): a viewer taken
// off where it was placed, or placed again, finds its decision here as long as no sight altitude
// near it has changed since. With each decision it keeps its tally: the rays that see each ray
// tile, which is what the counts take from it, a byte a tile (a tile's rays stay few). The nodes'
// sights take a bit a node, so that the slots, whose pages are fresh as the memo fills, stay small.
class CSightMemo
{
public:
    struct SKept
    {
        uint8_t* anSeen;
        uint8_t* acTileRays;
        uint64_t nDecided;
    };

    void Reset(int cNodes, int cTiles)
    {
        m_nUses = 0;
        m_aSets.assign(c_cSets, SSet());
        // Each slot's tally, change count and sights lie together, one after the other; the slots
        // are of whole steps of the tally's loads, which so never cross a cache line.
        m_cbDecidedAt = (size_t(cTiles) + 7) / 8 * 8;
        m_cbSeenAt = m_cbDecidedAt + sizeof(uint64_t);
        m_cbSlot = RoundToTallySteps(m_cbSeenAt + SeenBytes(cNodes));
        m_block.Allocate(size_t(c_cSlots) * m_cbSlot);
    }

    // The decision kept for the tile and eye, however old; false when none of its slots holds it.
    bool Find(STileIndex ti, uint32_t nEyeBits, SKept& kept)
    {
        SSet& set = SetOf(ti, nEyeBits);
        const int iWay = WayHolding(set, ti, nEyeBits);
        if (iWay < 0)
            return false;
        set.anUsed[iWay] = ++m_nUses;
        kept = At(set, iWay);
        return true;
    }

    // The slot for a decision for the tile and eye, which the caller makes there.
    SKept Keep(STileIndex ti, uint32_t nEyeBits, uint64_t nDecided)
    {
        SSet& set = SetOf(ti, nEyeBits);
        int iWay = WayHolding(set, ti, nEyeBits);
        if (iWay < 0)
        {
            iWay = 0;
            for (int i = 1; i < c_cWays; ++i)
                if (set.anUsed[i] < set.anUsed[iWay])
                    iWay = i;
        }
        set.aiTile[iWay] = ti.i;
        set.anEyeBits[iWay] = nEyeBits;
        set.anUsed[iWay] = ++m_nUses;
        std::memcpy(SlotBytes(set, iWay) + m_cbDecidedAt, &nDecided, sizeof(nDecided));
        return At(set, iWay);
    }

    // The kept decision, as Find gave it, was decided again where it is kept (its tally begins
    // the slot).
    void KeepDecidedAgain(const SKept& kept, uint64_t nDecided)
    {
        std::memcpy(kept.acTileRays + m_cbDecidedAt, &nDecided, sizeof(nDecided));
    }

private:
    static constexpr int c_cSlots = 4096;
    static constexpr int c_cWays = 8;
    static constexpr int c_cSets = c_cSlots / c_cWays;

    // A tile and eye's slots: what a look-up compares on one cache line, their last uses on the next.
    struct alignas(128) SSet
    {
        int32_t aiTile[c_cWays] = {-1, -1, -1, -1, -1, -1, -1, -1};
        uint32_t anEyeBits[c_cWays] = {};
        uint64_t anUsed[c_cWays] = {};
    };
    static_assert(sizeof(SSet) == 128, "a set's keys fill one cache line and its uses the next");

    uint8_t* SlotBytes(const SSet& set, int iWay)
    {
        const size_t iSlot = size_t(&set - m_aSets.data()) * c_cWays + size_t(iWay);
        return m_block.data() + iSlot * m_cbSlot;
    }

    SKept At(const SSet& set, int iWay)
    {
        uint8_t* pbSlot = SlotBytes(set, iWay);
        uint64_t nDecided = 0;
        std::memcpy(&nDecided, pbSlot + m_cbDecidedAt, sizeof(nDecided));
        return SKept{pbSlot + m_cbSeenAt, pbSlot, nDecided};
    }

    static size_t RoundToTallySteps(size_t cb) { return (cb + 15) / 16 * 16; }

    // The tile and eye's set of slots.
    SSet& SetOf(STileIndex ti, uint32_t nEyeBits)
    {
        const uint32_t nHash = (uint32_t(ti.i) * 2654435761u) ^ (nEyeBits * 40503u);
        return m_aSets[(nHash >> 16) % uint32_t(c_cSets)];
    }

    // The way of the set that holds the tile and eye's decision, or -1.
    static int WayHolding(const SSet& set, STileIndex ti, uint32_t nEyeBits)
    {
        for (int iWay = 0; iWay < c_cWays; ++iWay)
            if (set.aiTile[iWay] == ti.i && set.anEyeBits[iWay] == nEyeBits)
                return iWay;
        return -1;
    }

    uint64_t m_nUses = 0;
    std::vector<SSet> m_aSets;
    // The slots' decisions, zero until decided, and where each part lies in a slot's bytes.
    Base::TZeroedRoom<uint8_t> m_block;
    size_t m_cbDecidedAt = 0;
    size_t m_cbSeenAt = 0;
    size_t m_cbSlot = 0;
};

CSightMemo s_memo;

struct SRayNode
{
    int iRayTile;
    int iParent;
    int cRays;
};

// Lays out the tally's runs over the rows of the disc (s_aiRayTileAt is made).
void LayOutTallyRuns()
{
    const int nReach = s_nRayReach;
    const int nSide = 2 * nReach + 1;
    BASE_ASSERT_TEXT(nSide >= c_cCountLanes, "a run fits a row of the square the rays reach");
    s_aiRunDx.clear();
    s_aiRunDy.clear();
    s_aiLaneOfTile.assign(s_aRayTiles.size(), -1);
    s_aiTileOfLane.clear();
    for (int dy = -nReach; dy <= nReach; ++dy)
    {
        const int* aiRow = s_aiRayTileAt.data() + size_t((dy + nReach) * nSide + nReach);
        int xFirst = nReach + 1;
        int xLast = -nReach - 1;
        for (int dx = -nReach; dx <= nReach; ++dx)
            if (aiRow[dx] >= 0)
            {
                xFirst = std::min(xFirst, dx);
                xLast = dx;
            }
        // Runs from the first tile; one that would pass the square ends at its edge instead.
        for (int xNext = xFirst; xNext <= xLast;)
        {
            const int xRun = std::min(xNext, nReach + 1 - c_cCountLanes);
            s_aiRunDx.push_back(xRun);
            s_aiRunDy.push_back(dy);
            for (int dx = xRun; dx < xRun + c_cCountLanes; ++dx)
            {
                const bool bNew = dx >= xNext && dx <= xLast && aiRow[dx] >= 0;
                if (bNew)
                    s_aiLaneOfTile[size_t(aiRow[dx])] = int(s_aiTileOfLane.size());
                s_aiTileOfLane.push_back(bNew ? aiRow[dx] : -1);
            }
            xNext = xRun + c_cCountLanes;
        }
    }
    s_cTallyLanes = int(s_aiTileOfLane.size());
    BASE_ASSERT_TEXT(s_cTallyLanes <= 65536, "lanes fit a word's half");
    for (int iLane : s_aiLaneOfTile)
        BASE_ASSERT_TEXT(iLane >= 0, "every ray tile has its lane");
}

// Lays out what a decision reads for each group (the nodes are numbered and have their lanes).
void LayOutGroups()
{
    const int cPlaces = int(s_aiNodeTile.size());
    const int cGroups = cPlaces / c_cLanes;
    s_aNodeGroups.assign(size_t(cGroups), SNodeGroup());
    for (int iGroup = 0; iGroup < cGroups; ++iGroup)
    {
        SNodeGroup& group = s_aNodeGroups[size_t(iGroup)];
        const int iFirst = iGroup * c_cLanes;
        int iLow = cPlaces;
        int iHigh = -1;
        for (int j = 0; j < c_cLanes; ++j)
        {
            const size_t iNode = size_t(iFirst + j);
            BASE_ASSERT_TEXT(s_acNodeRays[iNode] <= 255, "a node's rays fit a byte");
            BASE_ASSERT_TEXT(s_aiNodeParent[iNode] >= 0 || iFirst < s_cRootNodes,
                             "a node after the roots has its parent");
            group.aiParent[j] = uint32_t(std::max(s_aiNodeParent[iNode], 0));
            group.aiLane[j] = uint32_t(s_aiNodeLane[iNode]);
            group.nRays |= uint32_t(s_acNodeRays[iNode]) << (8 * j);
            iLow = std::min(iLow, s_aiNodeParent[iNode]);
            iHigh = std::max(iHigh, s_aiNodeParent[iNode]);
        }
        // The window lies within the places (the roots have no parents to read).
        const int iWindow = std::min(iLow, cPlaces - c_cParentWindow);
        group.iParentWindow = iLow < 0 || iWindow < 0 || iHigh - iWindow >= c_cParentWindow ? -1 : iWindow;
        for (int j = 0; j < c_cLanes; ++j)
            group.aiParentPicks[j] = group.iParentWindow < 0 ? 0u : group.aiParent[j] - uint32_t(iWindow);
    }
}

// Numbers the nodes, made in the order the walk reaches them first, by depth and lays out the
// tables the decisions and the counts read.
void NumberNodesByDepth(const std::vector<SRayNode>& aNodes, const std::vector<int>& aiLastVisit)
{
    const int cNodes = int(aNodes.size());
    const size_t nNodes = aNodes.size();
    std::vector<int> aiDepth(nNodes, 0);
    for (int i = 0; i < cNodes; ++i)
        if (aNodes[size_t(i)].iParent >= 0)
            aiDepth[size_t(i)] = aiDepth[size_t(aNodes[size_t(i)].iParent)] + 1;
    for (int i = 0; i < cNodes; ++i)
        BASE_ASSERT_TEXT(aiDepth[size_t(i)] < c_cMaxRayDepth, "a ray's nodes fit a chain of steepest slopes");
    std::vector<int> aiByDepth(nNodes);
    for (int i = 0; i < cNodes; ++i)
        aiByDepth[size_t(i)] = i;
    std::stable_sort(aiByDepth.begin(), aiByDepth.end(),
                     [&aiDepth](int a, int b) { return aiDepth[size_t(a)] < aiDepth[size_t(b)]; });
    // Each depth fills whole groups of c_cLanes nodes, so that a group's parents are all decided
    // before it: the places left over hold stand-ins on the first tile, counted nowhere.
    std::vector<int> aiNumber(nNodes);
    std::vector<int> aiNodeAt;
    s_cRootNodes = 0;
    const auto PadLevel = [&aiNodeAt]()
    {
        while (aiNodeAt.size() % size_t(c_cLanes) != 0)
            aiNodeAt.push_back(-1);
    };
    for (int i = 0; i < cNodes; ++i)
    {
        const int iNode = aiByDepth[size_t(i)];
        if (i > 0 && aiDepth[size_t(iNode)] != aiDepth[size_t(aiByDepth[size_t(i) - 1])])
            PadLevel();
        if (aiDepth[size_t(iNode)] == 1 && s_cRootNodes == 0)
            s_cRootNodes = int(aiNodeAt.size());
        aiNumber[size_t(iNode)] = int(aiNodeAt.size());
        aiNodeAt.push_back(iNode);
    }
    PadLevel();
    if (s_cRootNodes == 0)
        s_cRootNodes = int(aiNodeAt.size());
    const size_t nPlaces = aiNodeAt.size();
    s_aiNodeTile.assign(nPlaces, 0);
    s_aiNodeParent.assign(nPlaces, -1);
    s_acNodeRays.assign(nPlaces, 0);
    for (size_t i = 0; i < nPlaces; ++i)
    {
        if (aiNodeAt[i] < 0)
            continue;
        const SRayNode& node = aNodes[size_t(aiNodeAt[i])];
        s_aiNodeTile[i] = node.iRayTile;
        s_aiNodeParent[i] = node.iParent < 0 ? -1 : aiNumber[size_t(node.iParent)];
        s_acNodeRays[i] = node.cRays;
    }
    // A stand-in reads the parent of the group's first node.
    for (size_t i = 0; i < nPlaces; ++i)
        if (aiNodeAt[i] < 0)
            s_aiNodeParent[i] = s_aiNodeParent[i / size_t(c_cLanes) * size_t(c_cLanes)];
    s_aiNodesByFirstVisit = aiNumber;
    std::vector<int> aiByLastVisit(nNodes);
    for (int i = 0; i < cNodes; ++i)
        aiByLastVisit[size_t(i)] = i;
    std::sort(aiByLastVisit.begin(), aiByLastVisit.end(),
              [&aiLastVisit](int a, int b) { return aiLastVisit[size_t(a)] < aiLastVisit[size_t(b)]; });
    s_aiNodesByLastVisit.assign(size_t(cNodes), 0);
    for (int i = 0; i < cNodes; ++i)
        s_aiNodesByLastVisit[size_t(i)] = aiNumber[size_t(aiByLastVisit[size_t(i)])];
    s_aiFirstVisitPlace.assign(nPlaces, -1);
    s_aiLastVisitPlace.assign(nPlaces, -1);
    for (int i = 0; i < cNodes; ++i)
    {
        s_aiFirstVisitPlace[size_t(s_aiNodesByFirstVisit[size_t(i)])] = i;
        s_aiLastVisitPlace[size_t(s_aiNodesByLastVisit[size_t(i)])] = i;
    }

    const int cTiles = int(s_aRayTiles.size());
    const int nSide = 2 * s_nRayReach + 1;
    s_aiRayTileAt.assign(size_t(nSide * nSide), -1);
    for (int i = 0; i < cTiles; ++i)
        s_aiRayTileAt[size_t((s_aRayTiles[size_t(i)].dy + s_nRayReach) * nSide + s_aRayTiles[size_t(i)].dx +
                             s_nRayReach)] = i;
    std::vector<std::vector<int>> aaiReach(s_aRayTiles.size());
    for (size_t i = 0; i < nPlaces; ++i)
        if (aiNodeAt[i] >= 0)
            for (int iOn = int(i); iOn >= 0; iOn = s_aiNodeParent[size_t(iOn)])
                aaiReach[size_t(s_aiNodeTile[size_t(iOn)])].push_back(int(i));
    s_aiReachStart.assign(1, 0);
    s_aiReachNodes.clear();
    for (const std::vector<int>& aiReach : aaiReach)
    {
        s_aiReachNodes.insert(s_aiReachNodes.end(), aiReach.begin(), aiReach.end());
        s_aiReachStart.push_back(int(s_aiReachNodes.size()));
    }
    // Each ray tile's nodes in the two orders, and the rays through each tile: few, so that the
    // runs of counts can compare them as signed.
    std::vector<std::vector<uint32_t>> aanFirst(s_aRayTiles.size());
    std::vector<std::vector<uint32_t>> aanLast(s_aRayTiles.size());
    std::vector<int> acTileRays(s_aRayTiles.size(), 0);
    for (int i = 0; i < cNodes; ++i)
    {
        const int iFirst = s_aiNodesByFirstVisit[size_t(i)];
        aanFirst[size_t(s_aiNodeTile[size_t(iFirst)])].push_back((uint32_t(i) << c_nPlaceShift) | uint32_t(iFirst));
        acTileRays[size_t(s_aiNodeTile[size_t(iFirst)])] += s_acNodeRays[size_t(iFirst)];
        const int iLast = s_aiNodesByLastVisit[size_t(cNodes - 1 - i)];
        aanLast[size_t(s_aiNodeTile[size_t(iLast)])].push_back((uint32_t(cNodes - 1 - i) << c_nPlaceShift) |
                                                              uint32_t(iLast));
    }
    BASE_ASSERT_TEXT(*std::max_element(acTileRays.begin(), acTileRays.end()) <= 255, "a tile's rays stay few");
    s_aiTileNodeStart.assign(1, 0);
    s_anTileFirstVisits.clear();
    s_anTileLastVisits.clear();
    for (int i = 0; i < cTiles; ++i)
    {
        s_anTileFirstVisits.insert(s_anTileFirstVisits.end(), aanFirst[size_t(i)].begin(), aanFirst[size_t(i)].end());
        s_anTileLastVisits.insert(s_anTileLastVisits.end(), aanLast[size_t(i)].begin(), aanLast[size_t(i)].end());
        s_aiTileNodeStart.push_back(int(s_anTileFirstVisits.size()));
    }
    LayOutTallyRuns();
    s_anNodeLaneRays.assign(nPlaces, 0);
    s_aiNodeLane.assign(nPlaces, 0);
    for (size_t i = 0; i < nPlaces; ++i)
    {
        s_aiNodeLane[i] = s_aiLaneOfTile[size_t(s_aiNodeTile[i])];
        s_anNodeLaneRays[i] = uint32_t(s_aiNodeLane[i]) | (uint32_t(s_acNodeRays[i]) << c_nNodeRaysShift);
    }
    s_aiLaneNodeStart.assign(size_t(s_cTallyLanes), 0);
    for (int i = 0; i < s_cTallyLanes; ++i)
        if (s_aiTileOfLane[size_t(i)] >= 0)
            s_aiLaneNodeStart[size_t(i)] = s_aiTileNodeStart[size_t(s_aiTileOfLane[size_t(i)])];
    s_afLaneDistance.assign(size_t(s_cTallyLanes), 1.0f);
    for (int i = 0; i < s_cTallyLanes; ++i)
        if (s_aiTileOfLane[size_t(i)] >= 0)
            s_afLaneDistance[size_t(i)] = s_aRayTiles[size_t(s_aiTileOfLane[size_t(i)])].fDistance;
    s_afLaneSlope.assign(size_t(s_cTallyLanes), 0.0f);
    s_cTilesPadded = (cTiles + c_cLanes - 1) / c_cLanes * c_cLanes;
    s_afTileDistance.assign(size_t(s_cTilesPadded), 1.0f);
    for (int i = 0; i < cTiles; ++i)
        s_afTileDistance[size_t(i)] = s_aRayTiles[size_t(i)].fDistance;
    LayOutGroups();
}

void BuildRayTree()
{
    s_aRayTiles.clear();
    s_nRayReach = 0;
    std::map<std::pair<int, int>, int> tileOf;
    std::map<std::pair<int, std::pair<int, int>>, int> nodeOf;
    std::vector<SRayNode> aNodes;
    std::vector<int> aiLastVisit;
    int iVisit = 0;
    const int cRays = s_aiRayStart.Count();
    for (int iRay = cRays - 1; iRay >= 0; --iRay)
    {
        const int iEnd = iRay + 1 < cRays ? s_aiRayStart[iRay + 1] : s_aRayPoints.Count();
        int iParent = -1;
        for (int i = s_aiRayStart[iRay]; i < iEnd; ++i, ++iVisit)
        {
            const SRayPoint& pt = s_aRayPoints[i];
            const std::pair<int, int> offset(pt.dx, pt.dy);
            auto itTile = tileOf.find(offset);
            if (itTile == tileOf.end())
            {
                itTile = tileOf.emplace(offset, int(s_aRayTiles.size())).first;
                s_aRayTiles.push_back(SRayTile{pt.dx, pt.dy, pt.fDistance});
                s_nRayReach = std::max({s_nRayReach, std::abs(pt.dx), std::abs(pt.dy)});
            }
            const auto key = std::make_pair(iParent, offset);
            auto itNode = nodeOf.find(key);
            if (itNode == nodeOf.end())
            {
                itNode = nodeOf.emplace(key, int(aNodes.size())).first;
                aNodes.push_back(SRayNode{itTile->second, iParent, 0});
                aiLastVisit.push_back(0);
            }
            ++aNodes[size_t(itNode->second)].cRays;
            aiLastVisit[size_t(itNode->second)] = iVisit;
            iParent = itNode->second;
        }
    }
    NumberNodesByDepth(aNodes, aiLastVisit);
    s_nOffsetWidth = -1;
    s_afBest.assign(s_aiNodeTile.size(), 0.0f);
    s_anSeen.assign(SeenBytes(int(s_aiNodeTile.size())), 0);
    s_afSteepest.assign(s_aiNodeTile.size(), 0.0f);
    s_memo.Reset(int(s_aiNodeTile.size()), s_cTallyLanes);
}

// True when no ray from the tile leaves the map.
bool IsDiscOnMap(const STilePos& tpos)
{
    return tpos.x >= s_nRayReach && tpos.y >= s_nRayReach && tpos.x < g_nMapTileWidth - s_nRayReach &&
           tpos.y < g_nMapTileHeight - s_nRayReach;
}

// Lays out the offsets below for a map of another width.
[[gnu::noinline]] void LayOutOffsets()
{
    s_aiTileOffset.assign(size_t(s_cTilesPadded), 0);
    for (size_t i = 0; i < s_aRayTiles.size(); ++i)
        s_aiTileOffset[i] = s_aRayTiles[i].dy * g_nMapTileWidth + s_aRayTiles[i].dx;
    s_aiRunOffset.resize(s_aiRunDx.size());
    for (size_t i = 0; i < s_aiRunDx.size(); ++i)
        s_aiRunOffset[i] = s_aiRunDy[i] * g_nMapTileWidth + s_aiRunDx[i];
    s_aiLaneOffset.resize(size_t(s_cTallyLanes));
    for (int i = 0; i < s_cTallyLanes; ++i)
        s_aiLaneOffset[size_t(i)] = s_aiRunOffset[size_t(i / c_cCountLanes)] + i % c_cCountLanes;
    s_nOffsetWidth = g_nMapTileWidth;
}

// Each ray tile's offset in the tile array of the map; the padding reads the origin tile. Asked on
// every sight, laid out only for a new width.
inline const int* TileOffsets()
{
    if (s_nOffsetWidth != g_nMapTileWidth) [[unlikely]]
        LayOutOffsets();
    return s_aiTileOffset.data();
}

uint32_t EyeBits(float fEyeHeight)
{
    uint32_t n = 0;
    std::memcpy(&n, &fEyeHeight, sizeof(n));
    return n;
}

bool DecideSightAnew(float fEyeHeight, STileIndex ti, uint8_t* anSeen, float* afBest, uint8_t* acTally);

// The tally runs' offsets in the tile array of the map.
const int* RunOffsets()
{
    TileOffsets();
    return s_aiRunOffset.data();
}

// The map tile of a lane seen from the tile: the lane's offset, for a disc on the map and for every
// lane that a decision's tally counts (a node off the map is not seen, so such a lane's tile lies
// on the map wherever the disc lies).
int MapTileOfLane(STileIndex ti, int iLane)
{
#ifndef NDEBUG
    const STilePos tpos(ti);
    const int iRayTile = s_aiTileOfLane[size_t(iLane)];
    if (!IsDiscOnMap(tpos) || iRayTile >= 0)
    {
        BASE_ASSERT_TEXT(iRayTile >= 0, "a lane off the disc is counted nowhere");
        const int x = tpos.x + s_aRayTiles[size_t(iRayTile)].dx;
        const int y = tpos.y + s_aRayTiles[size_t(iRayTile)].dy;
        BASE_ASSERT_TEXT(x >= 0 && y >= 0 && x < g_nMapTileWidth && y < g_nMapTileHeight &&
                             y * g_nMapTileWidth + x == ti.i + s_aiLaneOffset[size_t(iLane)],
                         "a counted lane's tile lies on the map at its offset");
    }
#endif
    return ti.i + s_aiLaneOffset[size_t(iLane)];
}

// SightAltitudeChangesNear's answers where it lists no changes.
constexpr int c_nChangesUntold = -1;
constexpr int c_nChangesTooMany = -2;

// The changes of sight altitude after the count nSince on the square the rays from the tile reach
// (changes elsewhere cannot change its sight), oldest first: their number, c_nChangesTooMany when
// there are more than cMax, or c_nChangesUntold when the recent changes no longer reach back so far.
int SightAltitudeChangesNear(uint64_t nSince, const STilePos& tpos, STileIndex* ati, int cMax)
{
    const int cNear = Game::SightAltitudeChangesNear(nSince, tpos.x, tpos.y, s_nRayReach, ati, cMax);
#ifndef NDEBUG
    // Debug builds list the changes since and pick those near, as the log is told, to check.
    constexpr int c_cMaxLogged = 256;
    std::vector<STileIndex> atiLogged(c_cMaxLogged);
    const int cLogged = SightAltitudeChangesSince(nSince, atiLogged.data(), c_cMaxLogged);
    std::vector<STileIndex> atiNear;
    for (int k = 0; k < cLogged; ++k)
    {
        const STilePos tposChanged(atiLogged[size_t(k)]);
        if (std::abs(tposChanged.x - tpos.x) <= s_nRayReach &&
            std::abs(tposChanged.y - tpos.y) <= s_nRayReach)
            atiNear.push_back(atiLogged[size_t(k)]);
    }
    const int cExpected = cLogged < 0                  ? c_nChangesUntold
                          : int(atiNear.size()) > cMax ? c_nChangesTooMany
                                                       : int(atiNear.size());
    BASE_ASSERT_TEXT(cNear == cExpected && (cNear < 0 || std::equal(atiNear.begin(), atiNear.end(), ati)),
                     "the changes near a tile are those of the log since that lie near it");
#endif
    return cNear;
}

// True when the ray tile seen from the tile lies on the map.
inline bool IsRayTileOnMap(const STilePos& tpos, int iRayTile)
{
    const int x = tpos.x + s_aRayTiles[size_t(iRayTile)].dx;
    const int y = tpos.y + s_aRayTiles[size_t(iRayTile)].dy;
    return x >= 0 && y >= 0 && x < g_nMapTileWidth && y < g_nMapTileHeight;
}

// The slope from the eye on the tile of a ray tile, as DecideSightAnew works it out (a node off the
// map takes the slope no ray point passes, as its lane does there).
inline float RayTileSlope(int iRayTile, STileIndex ti, const STilePos& tpos, bool bDiscOnMap, float fEye,
                          const float* afSight, const int* aiOffset, const float* afDistance)
{
    if (!bDiscOnMap && !IsRayTileOnMap(tpos, iRayTile))
        return c_fOffMapSlope;
    return (afSight[ti.i + aiOffset[iRayTile]] - fEye) / afDistance[iRayTile];
}

// The slopes of the nodes' ray tiles from the eye on the tile.
struct SNodeSlopes
{
    const float* afSight;
    const float* afDistance;
    const int* aiOffset;
    const int* aiNodeTile;
    STileIndex ti;
    STilePos tpos;
    bool bDiscOnMap;
    float fEye;

    float operator()(int iNode) const
    {
        return RayTileSlope(aiNodeTile[iNode], ti, tpos, bDiscOnMap, fEye, afSight, aiOffset, afDistance);
    }
};

// The steepest slope on the node's rays up to and including it, from the ray's first node on, as
// DecideSightAnew takes it.
float SteepestUpTo(int iNode, const int* aiNodeParent, const SNodeSlopes& fnSlope)
{
    int aiChain[c_cMaxRayDepth];
    int cChain = 0;
    for (int i = iNode; i >= 0; i = aiNodeParent[i])
        aiChain[cChain++] = i;
    float fBest = c_fNoSlope;
    while (cChain > 0)
    {
        const float fSlope = fnSlope(aiChain[--cChain]);
        fBest = fSlope > fBest ? fSlope : fBest;
    }
    return fBest;
}

// Decides again, where the decision is kept, only the nodes that the sight altitudes changed since
// can reach: those on a changed tile and those after them on their rays, each from its parent as
// DecideSightAnew would; a node on the changed tile takes its parent's steepest slope from the
// ground along its rays, the nodes after it from the nodes before them as they are decided (in
// s_afSteepest). The tally follows each node as it flips: a node two changed tiles reach may flip
// back, which takes back what it gave. The kept decision stays as it was where the log of changes no
// longer reaches back to it (ERedecided::Untold), or where it is to be decided anew (too many
// changes near it, the eye's own tile changed).
enum class ERedecided
{
    Done,
    Untold,
    Anew,
};
ERedecided RedecideChangedTiles(float fEyeHeight, STileIndex ti, const CSightMemo::SKept& kept)
{
    constexpr int c_cMaxChanges = 16;
    const STilePos tpos(ti);
    const bool bDiscOnMap = IsDiscOnMap(tpos);
    STileIndex atiChanged[c_cMaxChanges];
    const int cChanged = SightAltitudeChangesNear(kept.nDecided, tpos, atiChanged, c_cMaxChanges);
    if (cChanged == c_nChangesUntold)
        return ERedecided::Untold;
    if (cChanged < 0)
        return ERedecided::Anew;
    for (int k = 0; k < cChanged; ++k)
        if (atiChanged[k] == ti)
            return ERedecided::Anew;
    uint8_t* anSeen = kept.anSeen;
    float* afBest = s_afSteepest.data();
#ifndef NDEBUG
    const int cPlaces = int(s_aiNodeTile.size());
    const std::vector<uint8_t> anKept(anSeen, anSeen + SeenBytes(cPlaces));
    std::vector<int> aiRedecided;
#endif
    // The tile lies on the map: DecideSight asked.
    const float fEye = g_pFirstTile[ti.i].GetSightAltitude() + fEyeHeight;
    const float* afSight = SightAltitudes();
    const float* afDistance = s_afTileDistance.data();
    const int* aiOffset = TileOffsets();
    const int* aiNodeTile = s_aiNodeTile.data();
    const int* aiNodeParent = s_aiNodeParent.data();
    const SNodeSlopes fnSlope{afSight, afDistance, aiOffset, aiNodeTile, ti, tpos, bDiscOnMap, fEye};
    const int nSide = 2 * s_nRayReach + 1;
    // Plain pointers: the byte stores below could alias the vectors' own fields.
    const int* aiReachStart = s_aiReachStart.data();
    const int* aiReachNodes = s_aiReachNodes.data();
    const int* aiTileNodeStart = s_aiTileNodeStart.data();
    const uint32_t* anNodeLaneRays = s_anNodeLaneRays.data();
    uint8_t* acTileRays = kept.acTileRays;
#ifndef NDEBUG
    s_aiFlipped.clear();
#endif
    for (int k = 0; k < cChanged; ++k)
    {
        // A tile changed twice (a structure's altitude bonus and its sight block) is decided once:
        // the nodes it reaches come out the same however often they are decided.
        if (std::find(atiChanged, atiChanged + k, atiChanged[k]) != atiChanged + k)
            continue;
        const STilePos tposChanged(atiChanged[k]);
        const int dx = tposChanged.x - tpos.x;
        const int dy = tposChanged.y - tpos.y;
        if (std::abs(dx) > s_nRayReach || std::abs(dy) > s_nRayReach)
            continue;
        const int iRayTile = s_aiRayTileAt[size_t((dy + s_nRayReach) * nSide + dx + s_nRayReach)];
        if (iRayTile < 0)
            continue;
        // Decides the node again from its parent's steepest slope.
        const auto Redecide = [&](int i, float fBest)
        {
            // From locals, not fnSlope's fields, which the byte stores below could alias.
            const float fSlope =
                RayTileSlope(aiNodeTile[i], ti, tpos, bDiscOnMap, fEye, afSight, aiOffset, afDistance);
#ifndef NDEBUG
            aiRedecided.push_back(i);
#endif
            const bool bSeen = fSlope >= fBest - c_fSlopeTolerance;
            if (bSeen != IsSeen(anSeen, i))
            {
                const uint32_t nLaneRays = anNodeLaneRays[i];
                const uint8_t cRays = uint8_t(nLaneRays >> c_nNodeRaysShift);
                uint8_t& cTileRays = acTileRays[nLaneRays & 0xffffu];
                cTileRays = uint8_t(bSeen ? cTileRays + cRays : cTileRays - cRays);
                FlipSeen(anSeen, i);
#ifndef NDEBUG
                s_aiFlipped.push_back(i);
#endif
            }
            afBest[i] = fSlope > fBest ? fSlope : fBest;
        };
        // The reach lists the changed tile's own nodes first (all of one depth on the rays), then
        // those after them, each of which follows its parent, decided just before it.
        const int jOwnEnd =
            aiReachStart[iRayTile] + (aiTileNodeStart[iRayTile + 1] - aiTileNodeStart[iRayTile]);
        for (int j = aiReachStart[iRayTile]; j < jOwnEnd; ++j)
        {
            const int i = aiReachNodes[j];
#ifndef NDEBUG
            BASE_ASSERT_TEXT(aiNodeTile[i] == iRayTile, "a ray tile's reach begins with its own nodes");
#endif
            const int iParent = aiNodeParent[i];
            Redecide(i, iParent < 0 ? c_fNoSlope : SteepestUpTo(iParent, aiNodeParent, fnSlope));
        }
        const int jEnd = aiReachStart[iRayTile + 1];
        for (int j = jOwnEnd; j < jEnd; ++j)
        {
            const int i = aiReachNodes[j];
#ifndef NDEBUG
            BASE_ASSERT_TEXT(aiNodeTile[i] != iRayTile && aiNodeParent[i] >= 0,
                             "the nodes after a ray tile's own have their parents");
#endif
            Redecide(i, afBest[aiNodeParent[i]]);
        }
    }
#ifndef NDEBUG
    // The nodes seen otherwise now: those that flipped an odd number of times.
    std::sort(s_aiFlipped.begin(), s_aiFlipped.end());
    size_t cFlipped = 0;
    for (size_t i = 0; i < s_aiFlipped.size();)
    {
        size_t iEnd = i;
        while (iEnd < s_aiFlipped.size() && s_aiFlipped[iEnd] == s_aiFlipped[i])
            ++iEnd;
        if ((iEnd - i) % 2 == 1)
            s_aiFlipped[cFlipped++] = s_aiFlipped[i];
        i = iEnd;
    }
    s_aiFlipped.resize(cFlipped);
    for (int i = 0; i < cPlaces; ++i)
        BASE_ASSERT_TEXT((IsSeen(anSeen, i) != IsSeen(anKept.data(), i)) ==
                             std::binary_search(s_aiFlipped.begin(), s_aiFlipped.end(), i),
                         "every flipped node listed");
    std::vector<uint8_t> acTally(size_t(s_cTallyLanes), 0);
    DecideSightAnew(fEyeHeight, ti, s_anSeen.data(), s_afBest.data(), acTally.data());
    for (int iNode : s_aiNodesByFirstVisit)
        BASE_ASSERT_TEXT(IsSeen(anSeen, iNode) == IsSeen(s_anSeen.data(), iNode),
                         "sight decided again as anew");
    // The last changed tile to reach a node leaves its steepest slope as a decision anew has it.
    for (int iNode : aiRedecided)
        BASE_ASSERT_TEXT(afBest[size_t(iNode)] == s_afBest[size_t(iNode)],
                         "steepest slopes worked out as anew");
#endif
    return ERedecided::Done;
}

#ifndef NDEBUG
// The rays that see each ray tile under the decision: the seen nodes' rays, tile by tile (a
// stand-in has none, a node off the map is not seen). Debug builds check the kept tallies with it.
void TallyTileRays(const uint8_t* anSeen, uint8_t* acTileRays)
{
    std::memset(acTileRays, 0, size_t(s_cTallyLanes));
    const uint32_t* anNodeLaneRays = s_anNodeLaneRays.data();
    const int cNodes = int(s_anNodeLaneRays.size());
    for (int i = 0; i < cNodes; ++i)
    {
        const uint32_t nLaneRays = anNodeLaneRays[i];
        acTileRays[nLaneRays & 0xffffu] =
            uint8_t(acTileRays[nLaneRays & 0xffffu] +
                    (IsSeen(anSeen, i) ? 1u : 0u) * (nLaneRays >> c_nNodeRaysShift));
    }
}
#endif

// Decides every node's sight from the tile for the eye height, as DecideSightAnew does, or takes
// the decision kept for the tile and eye height: as it was while no sight altitude near the tile
// has changed, decided again on the rays through the changed tiles where a few have. Once any sight
// altitude has changed since the decision, the log of changes tells which lie near; where it no
// longer reaches back so far, the map's changed areas tell whether the kept decision still holds.
// The decision and its tally as kept.
bool DecideSight(float fEyeHeight, STileIndex ti, CSightMemo::SKept& sight)
{
    if (s_aiRayStart.IsEmpty())
        InitLOSRays();
    if (!ti.IsOnMap() || !g_pFirstTile)
        return false;
    const uint32_t nEyeBits = EyeBits(fEyeHeight);
    bool bDecided = false;
    if (s_memo.Find(ti, nEyeBits, sight))
    {
        if (sight.nDecided >= SightAltitudeChanges())
            bDecided = true;
        else
            switch (RedecideChangedTiles(fEyeHeight, ti, sight))
            {
            case ERedecided::Done:
                s_memo.KeepDecidedAgain(sight, SightAltitudeChanges());
                bDecided = true;
                break;
            case ERedecided::Untold:
            {
                const STilePos tpos(ti);
                bDecided =
                    !SightAltitudeChangedIn(tpos.x - s_nRayReach, tpos.y - s_nRayReach, tpos.x + s_nRayReach,
                                            tpos.y + s_nRayReach, sight.nDecided);
                break;
            }
            case ERedecided::Anew:
                break;
            }
    }
    if (!bDecided)
    {
        sight = s_memo.Keep(ti, nEyeBits, SightAltitudeChanges());
        DecideSightAnew(fEyeHeight, ti, sight.anSeen, s_afSteepest.data(), sight.acTileRays);
    }
#ifndef NDEBUG
    std::vector<uint8_t> acTally(size_t(s_cTallyLanes), 0);
    TallyTileRays(sight.anSeen, acTally.data());
    BASE_ASSERT_TEXT(std::equal(acTally.begin(), acTally.end(), sight.acTileRays), "the tally is the decision's");
#endif
    return true;
}

using TLanes = float __attribute__((vector_size(c_cLanes * sizeof(float))));
using TLaneMask = int32_t __attribute__((vector_size(c_cLanes * sizeof(float))));

// The lanes a mask holds, lane j as bit j.
unsigned MaskBits(TLaneMask vMask)
{
#if defined(__SSE2__)
    return unsigned(_mm_movemask_ps(__m128(vMask)));
#else
    unsigned n = 0;
    for (int j = 0; j < c_cLanes; ++j)
        n |= vMask[j] != 0 ? 1u << j : 0u;
    return n;
#endif
}

// The four lanes' sights as four bytes of 0 or 1 (little-endian), for each set of lanes seen.
constexpr uint32_t SeenBytesOf(unsigned nBits)
{
    return (nBits & 1u) | ((nBits & 2u) << 7) | ((nBits & 4u) << 14) | ((nBits & 8u) << 21);
}

// True when the run's tiles seen from the tile all lie on the map.
inline bool IsRunOnMap(const STilePos& tpos, int iRun)
{
    const int x = tpos.x + s_aiRunDx[size_t(iRun)];
    const int y = tpos.y + s_aiRunDy[size_t(iRun)];
    return y >= 0 && y < g_nMapTileHeight && x >= 0 && x + c_cCountLanes <= g_nMapTileWidth;
}

#if defined(VISION_WIDE_STEPS)
// Whether the processor works out slopes, decides groups and applies tallies in wider steps; asked
// once, as the library loads.
const bool s_bWideSteps = Base::HasAvx2();

bool HasWideSteps()
{
    return s_bWideSteps;
}
#endif

// The slopes from the eye of one run's lanes, a register of lanes at a step.
inline void DecideRunSlopes(const float* afRunSight, const float* afRunDistance, float* afRunSlope,
                            const TLanes& vEye)
{
    for (int j = 0; j < c_cCountLanes; j += c_cLanes)
    {
        TLanes vSight;
        TLanes vDistance;
        std::memcpy(&vSight, afRunSight + j, sizeof(vSight));
        std::memcpy(&vDistance, afRunDistance + j, sizeof(vDistance));
        const TLanes vSlope = (vSight - vEye) / vDistance;
        std::memcpy(afRunSlope + j, &vSlope, sizeof(vSlope));
    }
}

// DecideLaneSlopes below for a disc on the map: every run lies on the map.
void DecideLaneSlopesOnMap(STileIndex ti, float fEye)
{
    const float* afSight = SightAltitudes() + ti.i;
    const int* aiRunOffset = RunOffsets();
    const int cRuns = int(s_aiRunOffset.size());
    const float* afLaneDistance = s_afLaneDistance.data();
    float* afLaneSlope = s_afLaneSlope.data();
    TLanes vEye;
    for (int j = 0; j < c_cLanes; ++j)
        vEye[j] = fEye;
    for (int iRun = 0; iRun < cRuns; ++iRun)
    {
        const int iRunLane = iRun * c_cCountLanes;
        DecideRunSlopes(afSight + aiRunOffset[iRun], afLaneDistance + iRunLane, afLaneSlope + iRunLane, vEye);
    }
}

#if defined(VISION_WIDE_STEPS)
// DecideLaneSlopesOnMap where the processor has AVX2: a run's eight lanes at a step.
[[gnu::target("avx2"), gnu::noinline]] void DecideLaneSlopesOnMapWide(STileIndex ti, float fEye)
{
    static_assert(c_cCountLanes == 8, "a run fills a step of eight lanes");
    const float* afSight = SightAltitudes() + ti.i;
    const int* aiRunOffset = RunOffsets();
    const int cRuns = int(s_aiRunOffset.size());
    const float* afLaneDistance = s_afLaneDistance.data();
    float* afLaneSlope = s_afLaneSlope.data();
    const __m256 vEye = _mm256_set1_ps(fEye);
    for (int iRun = 0; iRun < cRuns; ++iRun)
    {
        const int iRunLane = iRun * c_cCountLanes;
        const __m256 vSight = _mm256_loadu_ps(afSight + aiRunOffset[iRun]);
        const __m256 vSlope = _mm256_div_ps(_mm256_sub_ps(vSight, vEye), _mm256_loadu_ps(afLaneDistance + iRunLane));
        _mm256_storeu_ps(afLaneSlope + iRunLane, vSlope);
    }
}
#endif

// Each lane's slope from the eye on the tile into s_afLaneSlope: the same subtraction and division
// on each lane as one tile at a time would do, a run's sight altitudes read side by side. In a run
// that reaches off the map, a lane off the map takes c_fOffMapSlope, which hides its nodes, and so
// every node after them on their rays, which lie off the map too: a ray ends where it leaves the
// map.
void DecideLaneSlopes(STileIndex ti, float fEye)
{
    if (IsDiscOnMap(STilePos(ti)))
    {
#if defined(VISION_WIDE_STEPS)
        if (HasWideSteps())
        {
#ifndef NDEBUG
            // Debug builds work the slopes out the plain way too and check that both agree.
            DecideLaneSlopesOnMap(ti, fEye);
            const std::vector<float> afPlain = s_afLaneSlope;
#endif
            DecideLaneSlopesOnMapWide(ti, fEye);
#ifndef NDEBUG
            BASE_ASSERT_TEXT(std::memcmp(afPlain.data(), s_afLaneSlope.data(), afPlain.size() * sizeof(float)) == 0,
                             "the wide steps work out the lanes' slopes as the plain ones");
#endif
            return;
        }
#endif
        DecideLaneSlopesOnMap(ti, fEye);
        return;
    }
    const float* afSight = SightAltitudes();
    const int* aiRunOffset = RunOffsets();
    const int cRuns = int(s_aiRunOffset.size());
    const float* afLaneDistance = s_afLaneDistance.data();
    float* afLaneSlope = s_afLaneSlope.data();
    const STilePos tpos(ti);
    const bool bDiscOnMap = IsDiscOnMap(tpos);
    TLanes vEye;
    for (int j = 0; j < c_cLanes; ++j)
        vEye[j] = fEye;
    for (int iRun = 0; iRun < cRuns; ++iRun)
    {
        const int iRunLane = iRun * c_cCountLanes;
        if (!bDiscOnMap && !IsRunOnMap(tpos, iRun))
        {
            const int y = tpos.y + s_aiRunDy[size_t(iRun)];
            for (int j = 0; j < c_cCountLanes; ++j)
            {
                const int x = tpos.x + s_aiRunDx[size_t(iRun)] + j;
                const bool bOnMap = x >= 0 && y >= 0 && x < g_nMapTileWidth && y < g_nMapTileHeight;
                afLaneSlope[iRunLane + j] = bOnMap ? (afSight[y * g_nMapTileWidth + x] - fEye) / afLaneDistance[iRunLane + j]
                                                   : c_fOffMapSlope;
            }
            continue;
        }
        const float* afRunSight = afSight + ti.i + aiRunOffset[iRun];
        DecideRunSlopes(afRunSight, afLaneDistance + iRunLane, afLaneSlope + iRunLane, vEye);
    }
}

// Each set of four lanes seen as a mask of their bytes (0xff for a lane seen).
constexpr uint32_t c_anSeenByteMasks[16] = {
    SeenBytesOf(0) * 255u,  SeenBytesOf(1) * 255u,  SeenBytesOf(2) * 255u,  SeenBytesOf(3) * 255u,
    SeenBytesOf(4) * 255u,  SeenBytesOf(5) * 255u,  SeenBytesOf(6) * 255u,  SeenBytesOf(7) * 255u,
    SeenBytesOf(8) * 255u,  SeenBytesOf(9) * 255u,  SeenBytesOf(10) * 255u, SeenBytesOf(11) * 255u,
    SeenBytesOf(12) * 255u, SeenBytesOf(13) * 255u, SeenBytesOf(14) * 255u, SeenBytesOf(15) * 255u};

// The steepest slopes of the group's parents, read one by one.
inline TLanes ParentsBest(const SNodeGroup& group, const float* afBest)
{
    TLanes vBest;
    for (int j = 0; j < c_cLanes; ++j)
        vBest[j] = afBest[group.aiParent[j]];
    return vBest;
}

// Decides the group of nodes from i, whose parents' steepest slopes are vBest, from the lanes'
// slopes, and adds the seen nodes' rays to the tally: the same tests on each lane. The group's
// sights, node i + j's as bit j.
[[gnu::always_inline]] inline unsigned DecideNodeGroup(const SNodeGroup& group, int i, TLanes vBest,
                                                       const float* afLaneSlope, float* afBest,
                                                       uint8_t* acTally)
{
    // The group's lanes, read before the byte stores below (which could alias them).
    uint32_t aiLane[c_cLanes];
    TLanes vSlope;
    for (int j = 0; j < c_cLanes; ++j)
    {
        aiLane[j] = group.aiLane[j];
        vSlope[j] = afLaneSlope[aiLane[j]];
    }
    const uint32_t nRays = group.nRays;
    TLanes vTolerance;
    for (int j = 0; j < c_cLanes; ++j)
        vTolerance[j] = c_fSlopeTolerance;
    const TLaneMask vSeen = vSlope >= vBest - vTolerance;
    const TLanes vNewBest = vSlope > vBest ? vSlope : vBest;
    std::memcpy(afBest + i, &vNewBest, sizeof(vNewBest));
    const unsigned nSeen = MaskBits(vSeen);
    // Each seen node's rays, a byte a node, counted on its lane.
    const uint32_t nSeenRays = nRays & c_anSeenByteMasks[nSeen];
#pragma GCC unroll 4
    for (int j = 0; j < c_cLanes; ++j)
        acTally[aiLane[j]] = uint8_t(acTally[aiLane[j]] + (nSeenRays >> (8 * j)));
    return nSeen;
}

// Decides the groups of nodes from iFirst to iEnd (multiples of c_cLanes) in order with fnDecide,
// which gives the sights of a group and its first node as DecideNodeGroup does, and keeps them: two
// groups fill a byte, stored whole, but for a first group in a byte's high half, which adds to the
// low half kept before it, and a last group in a byte's low half.
template <class TDecideFn>
[[gnu::always_inline]] inline void DecideGroupsKeepingSights(int iFirst, int iEnd, uint8_t* anSeen,
                                                             TDecideFn fnDecide)
{
    static_assert(c_cLanes == 4, "two groups fill a byte");
    const SNodeGroup* pGroup = s_aNodeGroups.data() + iFirst / c_cLanes;
    uint8_t* pnSeen = anSeen + iFirst / 8;
    int i = iFirst;
    if ((i & c_cLanes) != 0 && i < iEnd)
    {
        *pnSeen = uint8_t(*pnSeen | fnDecide(*pGroup, i) << c_cLanes);
        ++pGroup;
        ++pnSeen;
        i += c_cLanes;
    }
    for (; i + 2 * c_cLanes <= iEnd; i += 2 * c_cLanes, pGroup += 2, ++pnSeen)
    {
        const unsigned nLow = fnDecide(pGroup[0], i);
        const unsigned nHigh = fnDecide(pGroup[1], i + c_cLanes);
        *pnSeen = uint8_t(nLow | nHigh << c_cLanes);
    }
    if (i < iEnd)
        *pnSeen = uint8_t(fnDecide(*pGroup, i));
}

// Decides the nodes from iFirst (the first after the roots) on, four at a time, from their parents'
// steepest slopes and the lanes' slopes in s_afLaneSlope. A group's parents lie in the depth
// before.
void DecideNodeGroups(int iFirst, uint8_t* anSeen, float* afBest, uint8_t* acTally)
{
    // Plain pointers: the byte stores below could alias the vectors' own fields.
    const float* afLaneSlope = s_afLaneSlope.data();
    const int iEnd = int(s_aNodeGroups.size()) * c_cLanes;
    DecideGroupsKeepingSights(
        iFirst, iEnd, anSeen,
        [afLaneSlope, afBest, acTally](const SNodeGroup& group, int i)
        { return DecideNodeGroup(group, i, ParentsBest(group, afBest), afLaneSlope, afBest, acTally); });
}

#if defined(VISION_WIDE_STEPS)
// DecideNodeGroups where the processor has AVX2: a group whose parents lie within a window of
// c_cParentWindow places reads their steepest slopes as one load of the window and a pick of its
// lanes (the window's other places, decided or not, are read and left unused). Flattened, so that
// the group's steps, wide, are inlined into the loop that keeps the sights.
[[gnu::target("avx2"), gnu::noinline, gnu::flatten]] void
DecideNodeGroupsWide(int iFirst, uint8_t* anSeen, float* afBest, uint8_t* acTally)
{
    const float* afLaneSlope = s_afLaneSlope.data();
    const int iEnd = int(s_aNodeGroups.size()) * c_cLanes;
    DecideGroupsKeepingSights(
        iFirst, iEnd, anSeen,
        [ afLaneSlope, afBest, acTally ](const SNodeGroup& group, int i) __attribute__((target("avx2"))) {
            const int iWindow = group.iParentWindow;
            TLanes vBest;
            if (iWindow >= 0)
            {
                const __m256i vPicks = _mm256_load_si256(reinterpret_cast<const __m256i*>(&group));
                vBest = TLanes(_mm256_castps256_ps128(
                    _mm256_permutevar8x32_ps(_mm256_loadu_ps(afBest + iWindow), vPicks)));
            }
            else
                vBest = ParentsBest(group, afBest);
            return DecideNodeGroup(group, i, vBest, afLaneSlope, afBest, acTally);
        });
}
#endif

// DecideNodeGroups, wide where the processor has the steps. Debug builds decide the groups the
// plain way as well, from the same roots, and check that both decide alike.
void DecideNodeGroupsFastest(int iFirst, uint8_t* anSeen, float* afBest, uint8_t* acTally)
{
#if defined(VISION_WIDE_STEPS)
    if (HasWideSteps())
    {
#ifndef NDEBUG
        const size_t nPlaces = s_aiNodeTile.size();
        std::vector<uint8_t> anSeenPlain(anSeen, anSeen + SeenBytes(int(nPlaces)));
        std::vector<float> afBestPlain(afBest, afBest + nPlaces);
        std::vector<uint8_t> acTallyPlain(acTally, acTally + s_cTallyLanes);
        DecideNodeGroups(iFirst, anSeenPlain.data(), afBestPlain.data(), acTallyPlain.data());
#endif
        DecideNodeGroupsWide(iFirst, anSeen, afBest, acTally);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(std::equal(anSeenPlain.begin(), anSeenPlain.end(), anSeen) &&
                             std::memcmp(afBestPlain.data(), afBest, nPlaces * sizeof(float)) == 0 &&
                             std::equal(acTallyPlain.begin(), acTallyPlain.end(), acTally),
                         "the wide steps decide the groups as the plain ones");
#endif
        return;
    }
#endif
    DecideNodeGroups(iFirst, anSeen, afBest, acTally);
}

// Decides every node's sight from the tile for the eye height, as the ray walk would: a node off
// the map ends its rays, a node passes where its slope is no lower than the steepest slope before
// it on its rays, less the tolerance. Each node's sight and steepest slope, and the decision's
// tally; false when the tile lies off the map.
bool DecideSightAnew(float fEyeHeight, STileIndex ti, uint8_t* anSeen, float* afBest, uint8_t* acTally)
{
    CGameTile* pOrigin = ti.GetGameTile();
    if (!pOrigin)
        return false;
    const float fEye = pOrigin->GetSightAltitude() + fEyeHeight;
    DecideLaneSlopes(ti, fEye);
#ifndef NDEBUG
    for (int i = 0; i < s_cTallyLanes; ++i)
    {
        if (s_aiTileOfLane[size_t(i)] < 0)
            continue;
        const STilePos tpos(ti);
        const SRayTile& tile = s_aRayTiles[size_t(s_aiTileOfLane[size_t(i)])];
        const int x = tpos.x + tile.dx;
        const int y = tpos.y + tile.dy;
        const bool bOnMap = x >= 0 && y >= 0 && x < g_nMapTileWidth && y < g_nMapTileHeight;
        const float fSlope = bOnMap ? (g_pFirstTile[y * g_nMapTileWidth + x].GetSightAltitude() - fEye) / tile.fDistance
                                    : c_fOffMapSlope;
        BASE_ASSERT_TEXT(s_afLaneSlope[size_t(i)] == fSlope, "a lane's slope is its tile's");
    }
#endif
    // Plain pointers: the byte stores below could alias the vectors' own fields.
    static_assert(c_cLanes == 4, "four lanes fold into one word");
    static_assert(c_cCountLanes % c_cLanes == 0, "a run holds whole groups of lanes");
    const float* afLaneSlope = s_afLaneSlope.data();
    // The tally is summed as the nodes are decided.
    std::memset(acTally, 0, size_t(s_cTallyLanes));
    // The roots fill whole groups, decided as the groups after them are, from no steepest slope.
    const int cRoots = s_cRootNodes;
    TLanes vNoSlope;
    for (int j = 0; j < c_cLanes; ++j)
        vNoSlope[j] = c_fNoSlope;
    DecideGroupsKeepingSights(0, cRoots, anSeen,
                              [afLaneSlope, afBest, acTally, vNoSlope](const SNodeGroup& group, int i)
                              { return DecideNodeGroup(group, i, vNoSlope, afLaneSlope, afBest, acTally); });
    DecideNodeGroupsFastest(cRoots, anSeen, afBest, acTally);
    return true;
}

// The place of the first of the words from j whose node the decision sees (a word's high half).
inline uint32_t FirstSeenPlace(const uint8_t* anSeen, const uint32_t* anVisits, int j)
{
    for (;; ++j)
        if (IsSeen(anSeen, int(anVisits[j] & 0xffffu)))
            return anVisits[j] >> c_nPlaceShift;
}

// The place of the first node on the lane's ray tile that the decision sees, in the order the walk
// first reaches the nodes; the ray tile is seen.
struct SFirstSightPlace
{
    const uint32_t* anVisits = s_anTileFirstVisits.data();
    const int* aiLaneNodeStart = s_aiLaneNodeStart.data();

    uint32_t operator()(const uint8_t* anSeen, int iLane) const
    {
        return FirstSeenPlace(anSeen, anVisits, aiLaneNodeStart[iLane]);
    }
};

// The place of the last node on the lane's ray tile that the decision sees, in the order the walk
// leaves the nodes for the last time; the ray tile is seen.
struct SLastSightPlace
{
    const uint32_t* anVisits = s_anTileLastVisits.data();
    const int* aiLaneNodeStart = s_aiLaneNodeStart.data();

    uint32_t operator()(const uint8_t* anSeen, int iLane) const
    {
        return FirstSeenPlace(anSeen, anVisits, aiLaneNodeStart[iLane]);
    }
};

// ---- the lazy re-plot ----

} // namespace

class CLOSScheduler
{
public:
    explicit CLOSScheduler(int cTeams) : m_cTeams(cTeams)
    {
        BASE_ASSERT_TEXT(g_nMapTileWidth == g_nMapTileHeight,
                         "g_pMap->GetTileWidth() == g_pMap->GetTileHeight()");
        // Maps narrower than 20 tiles still get cells of one tile.
        m_nCellSize = std::max(1, g_nMapTileWidth / 20);
        m_cCellsPerSide = g_nMapTileWidth / m_nCellSize;
        m_cCells = m_cCellsPerSide * m_cCellsPerSide;
        Update(1);
    }

    ~CLOSScheduler()
    {
        for (int i = 0; i < m_aQueue.Count(); ++i)
            m_aQueue[i]->Release();
    }

    // True when the viewer must be re-plotted now; otherwise it waits in the queue.
    bool ShouldReplotNow(CViewer* pViewer, const STilePos& tposNew)
    {
        const IGameTeam* pTeam = pViewer->GetGameTeam();
        if (!pTeam || GetTeamSlot(pTeam) == 0)
            return false;
        if (STilePos::DistSquared(tposNew, STilePos(pViewer->m_tiViewer)) >= c_fReplotDistanceSquared)
            return true;
        if (!pViewer->m_bPending)
        {
            pViewer->m_bPending = true;
            pViewer->AddRef();
            m_aQueue.Add(pViewer);
        }
        return false;
    }

    // The team count and cells are kept for the status report; the scheduling does not use them.
    int GetTeamCount() const { return m_cTeams; }
    int GetCellCount() const { return m_cCells; }

    void Update(int tick)
    {
        if (tick <= m_tickNextUpdate)
            return;
        m_tickNextUpdate = tick + c_ticksSchedulerPeriod;
        const int cTaken = std::min(c_cReplotsPerUpdate, m_aQueue.Count());
        if (cTaken == 0)
            return;
        Base::TList<CViewer> aTaken;
        for (int i = 0; i < cTaken; ++i)
            aTaken.Add(m_aQueue[i]);
        for (int i = 0; i < cTaken; ++i)
            m_aQueue.RemoveAt(0);
        const CVisionTiming timing;
        for (int i = 0; i < aTaken.Count(); ++i)
        {
            CViewer* pViewer = aTaken[i];
            if (!pViewer->IsDestroyed() && pViewer->m_bPending)
            {
                pViewer->MoveVision(pViewer->GetTileIndex());
                --g_cLOSSkipped;
            }
            pViewer->m_bPending = false;
            pViewer->Release();
        }
    }

private:
    int m_nCellSize = 1;
    int m_cCellsPerSide = 0;
    int m_cCells = 0;
    int m_tickNextUpdate = 0;
    int m_cTeams;
    Base::TList<CViewer> m_aQueue;
};

namespace
{

CLOSScheduler* s_pScheduler = nullptr;

// ---- lingering sight records ----

class CLOSGhost;

// The live ghosts by cell of 16 x 16 tiles, each cell in the order its ghosts were made: the
// ghosts near a tile are found among a few cells, not by a walk over every ghost of the game.
class CLOSGhostCells
{
public:
    static constexpr int c_nCellShift = 4;

    static int CellKey(int x, int y) { return ((y >> c_nCellShift) << 16) | (x >> c_nCellShift); }
    static int CellOf(STileIndex ti)
    {
        const SPos pos = ti.ToPos();
        return CellKey(int(pos.x), int(pos.y));
    }

    void Add(CLOSGhost* pGhost, STileIndex ti)
    {
        m_mapCells[CellOf(ti)].push_back(pGhost);
        ++m_cGhosts;
    }
    void Remove(CLOSGhost* pGhost, STileIndex ti)
    {
        const auto it = m_mapCells.find(CellOf(ti));
        if (it == m_mapCells.end())
            return;
        std::vector<CLOSGhost*>& aCell = it->second;
        const auto itGhost = std::find(aCell.begin(), aCell.end(), pGhost);
        if (itGhost == aCell.end())
            return;
        aCell.erase(itGhost);
        --m_cGhosts;
        if (aCell.empty())
            m_mapCells.erase(it);
    }
    const std::vector<CLOSGhost*>* FindCell(int nKey) const
    {
        const auto it = m_mapCells.find(nKey);
        return it == m_mapCells.end() ? nullptr : &it->second;
    }
    int Count() const { return m_cGhosts; }
    // Ghosts are made in this order; a walk over several cells is put back into it.
    uint64_t TakeSequence() { return m_nNextSequence++; }

private:
    std::map<int, std::vector<CLOSGhost*>> m_mapCells;
    int m_cGhosts = 0;
    uint64_t m_nNextSequence = 0;
};

class CLOSGhost final : public ITriggerable, public ILOSGhost
{
public:
    CLOSGhost(bool bImmediate, int ticksDelay, STileIndex ti, float fEyeHeight, int idTeam)
        : m_bFirstTrigger(bImmediate), m_ticksDelay(ticksDelay), m_fEyeHeight(fEyeHeight), m_idTeam(idTeam),
          m_ti(ti), m_nSequence(Cells().TakeSequence())
    {
        Cells().Add(this, m_ti);
        AddToTimeLine(bImmediate ? 0 : ticksDelay);
    }

    static CLOSGhostCells& Cells()
    {
        static CLOSGhostCells s_cells;
        return s_cells;
    }

    STileIndex GetTileIndex() const { return m_ti; }
    uint64_t GetSequence() const { return m_nSequence; }

    void OnTriggered() override
    {
        if (m_bFirstTrigger)
        {
            m_bFirstTrigger = false;
            AddToTimeLine(m_ticksDelay);
            return;
        }
        RemoveGhostVision();
        Expire();
    }

    void OnTimeLineDestroyed() override { Expire(); }
    Base::CString GetDescription() const override { return Base::CString(u"CLOSGhost"); }

    void RemoveGhostVision() override
    {
        if (const IGameTeam* pTeam = IGameTeam::LookUpGameTeam(m_idTeam))
            RemoveVisionAt(pTeam, m_fEyeHeight, m_ti);
    }

    void AddGhostVision() override
    {
        if (const IGameTeam* pTeam = IGameTeam::LookUpGameTeam(m_idTeam))
            AddVisionAt(pTeam, m_fEyeHeight, m_ti);
    }

private:
    ~CLOSGhost() = default;

    void Expire()
    {
        Cells().Remove(this, m_ti);
        delete this;
    }

    bool m_bFirstTrigger;
    int m_ticksDelay;
    float m_fEyeHeight;
    int m_idTeam;
    STileIndex m_ti;
    uint64_t m_nSequence;
};

} // namespace

// ---- rays and scheduler ----

void InitLOSRays()
{
    s_aRayPoints.RemoveAll();
    s_aiRayStart.RemoveAll();
    Base::TStack<Base::TVector2D<int>> aCircle;
    Base::IPlotter::MakeBreshCircle(Base::TVector2D<int>(0, 0), c_nSightRadius, true, aCircle);
    Base::TStack<Base::TVector2D<int>> aLine;
    for (int i = 0; i < aCircle.Count(); ++i)
    {
        Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(0, 0), aCircle[i], aLine);
        s_aiRayStart.Add(s_aRayPoints.Count());
        for (int j = 1; j < aLine.Count(); ++j)
        {
            const float fDistance = std::sqrt(float(aLine[j].x * aLine[j].x + aLine[j].y * aLine[j].y));
            s_aRayPoints.Add(SRayPoint{aLine[j].x, aLine[j].y, std::max(fDistance, c_fMinDistance)});
        }
    }
    s_aiRayStart.Add(s_aRayPoints.Count());
    s_aRayPoints.Add(SRayPoint{0, 0, c_fMinDistance});
    BuildRayTree();
}

void CreateLOSScheduler(int cTeams)
{
    delete s_pScheduler;
    s_pScheduler = nullptr;
    s_pScheduler = new CLOSScheduler(cTeams);
}

void UpdateLOSScheduler()
{
    if (s_pScheduler)
        s_pScheduler->Update(ITimeLine::s_ticksNow);
}

void DestroyLOSState()
{
    s_aRayPoints.RemoveAll();
    s_aiRayStart.RemoveAll();
    s_aiNodeTile.clear();
    delete s_pScheduler;
    s_pScheduler = nullptr;
}

// ---- team-level tile operations ----

namespace
{

// Which tiles may hold records of a team: a bit for each tile and team slot, set where the
// notices below make records (a team's records are made nowhere else) and cleared where they find
// or leave the tile's list empty, so a set bit may be stale (a record destroyed by other means)
// but a clear one is always an empty list. The checks of a sight's events read these few words in
// place of the lists' heads, which lie far apart.
constexpr int c_cRecordBitSlots = 64;
std::vector<uint64_t> s_aanRecordBits[c_cRecordBitSlots];

// A team's lists of records (null for none) and their bits (null where not kept).
struct STeamRecords
{
    Base::TLinkedList<CLastSeenObj>* aLists = nullptr;
    uint64_t* anMay = nullptr;
};

STeamRecords TeamRecords(const IGameTeam* pTeam)
{
    STeamRecords records;
    const int iSlot = GetTeamSlot(pTeam);
    records.aLists = GetLastSeenListsOfSlot(iSlot);
    if (!records.aLists || iSlot < 0 || iSlot >= c_cRecordBitSlots)
        return records;
    // A new map's lists are new and empty: the bits of a map of another size start clear.
    std::vector<uint64_t>& anBits = s_aanRecordBits[iSlot];
    const size_t cWords = (size_t(g_cMapTileCount) + 63) / 64;
    if (anBits.size() != cWords)
        anBits.assign(cWords, 0);
    records.anMay = anBits.data();
    return records;
}

// False when the tile's list of the team's records is empty, from its bit where kept (a true
// may be stale).
inline bool MayHoldRecords(const STeamRecords& records, int iTile)
{
    if (!records.anMay)
        return records.aLists && !records.aLists[iTile].IsEmpty();
    const bool bMay = (records.anMay[size_t(iTile) >> 6] >> (iTile & 63) & 1) != 0;
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bMay || records.aLists[iTile].IsEmpty(), "a tile with records is marked empty");
#endif
    return bMay;
}

// The tile's bit, which copies of records held through a re-plot keep set while they live.
SRecordsBit RecordsBitOf(const STeamRecords& records, int iTile)
{
    if (!records.anMay)
        return SRecordsBit();
    return SRecordsBit{records.anMay + (size_t(iTile) >> 6), uint64_t(1) << (iTile & 63)};
}

// Sets the tile's bit to what the caller knows of its list and the copies held for it.
void SetRecordsBit(const STeamRecords& records, int iTile, bool bMay)
{
    const SRecordsBit bit = RecordsBitOf(records, iTile);
    if (bit.pnWord)
        *bit.pnWord = bMay ? *bit.pnWord | bit.nBit : *bit.pnWord & ~bit.nBit;
}

// Sets the tile's bit from its list, which the caller has just read or written. A tile seen again
// so clears the bit of the copies held for it, which then go unmade.
void NoteRecordsOn(const STeamRecords& records, int iTile)
{
    SetRecordsBit(records, iTile, !records.aLists[iTile].IsEmpty());
}

// Destroys the team's records of the tile and notes its list.
[[gnu::noinline]] void DestroyRecordsOn(const STeamRecords& records, STileIndex ti)
{
    records.aLists[ti.i].DestroyAll();
    NoteRecordsOn(records, ti.i);
}

// The team forgets what it remembered on the tile, whose bit is set. Most such tiles seen again
// hold no record, only copies held through a re-plot: clearing the bit leaves those unmade, inline.
inline void ForgetRecordsOn(const STeamRecords& records, STileIndex ti)
{
    if (!records.aLists[ti.i].IsEmpty())
        DestroyRecordsOn(records, ti);
    else
        SetRecordsBit(records, ti.i, false);
}

// The tile has just become seen by the team: its attackers look again and the team forgets what
// it remembered there. False bMayHoldObjects tells that the tile holds no object.
inline void OnTileSeen(const STeamRecords& records, STileIndex ti, bool bMayHoldObjects = true)
{
    if (bMayHoldObjects && g_pfnRescanAttackersOnTile && HoldsObjectsClearingStale(g_pFirstTile + ti.i))
        g_pfnRescanAttackersOnTile(g_pFirstTile + ti.i);
    // Most such tiles hold no record.
    if (MayHoldRecords(records, ti.i))
        ForgetRecordsOn(records, ti);
}

// The tile has just dropped to explored for the team: its attackers look again and the team
// remembers what stands there.
void TellTileExplored(const STeamRecords& records, STileIndex ti)
{
    CGameTile* pTile = g_pFirstTile + ti.i;
    RescanAttackers(pTile);
    if (!records.aLists)
        return;
    SetRecordsBit(records, ti.i, pTile->RememberObjectsIn(records.aLists[ti.i], RecordsBitOf(records, ti.i)));
}

// Most tiles that drop hold neither an object nor a record: those are passed over inline. False
// bMayHoldObjects tells that the tile holds no object.
inline void OnTileExplored(const STeamRecords& records, STileIndex ti, bool bMayHoldObjects = true)
{
    if (MayHoldRecords(records, ti.i) || (bMayHoldObjects && HoldsObjectsClearingStale(g_pFirstTile + ti.i)))
        TellTileExplored(records, ti);
}

} // namespace

void AddTileVision(const IGameTeam* pTeam, STileIndex ti)
{
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision || !ti.IsOnMap())
        return;
    uint16_t& nCount = anVision[ti.i];
    const bool bWasSeen = nCount > 1;
    nCount = nCount == 0 ? 2 : uint16_t(nCount + 1);
    if (!bWasSeen)
        OnTileSeen(TeamRecords(pTeam), ti);
}

void RemoveTileVision(const IGameTeam* pTeam, STileIndex ti)
{
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision || !ti.IsOnMap())
        return;
    uint16_t& nCount = anVision[ti.i];
    if (nCount <= 1)
        return;
    if (--nCount == 1)
        OnTileExplored(TeamRecords(pTeam), ti);
}

void ExploreTile(STileIndex ti, const IGameTeam* pTeam)
{
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision || !ti.IsOnMap())
        return;
    uint16_t& nCount = anVision[ti.i];
    if (nCount >= 2)
        return;
    if (nCount == 0)
        nCount = 1;
    TellTileExplored(TeamRecords(pTeam), ti);
}

void ExploreTileForAllTeams(STileIndex ti)
{
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        ExploreTile(ti, g_aTeams_IncludeNeutral[i]);
}

namespace
{

// The tiles a placement sees first, or a removal drops, that may set something going: their lanes
// as the counts meet them, at most one for each lane; s_cEvents of them. Each takes its place in
// the walk's order (the high half of a word, the lane in the low half): sorted, they come in the
// order of the walk. The places are distinct, so a bit for each place listed and the lane at each
// place put them in that order without a sort: TakePlacedEvents reads them back.
std::vector<uint16_t> s_aiEventLanes;
int s_cEvents = 0;
std::vector<uint64_t> s_anEventPlaces;
std::vector<uint16_t> s_aiEventLane;
bool s_bEventsPlaced = false;
#ifndef NDEBUG
// The events as placed, for debug builds to check the read-back against.
std::vector<uint32_t> s_anListed;
#endif

void ClearEvents()
{
    const size_t cWords = (s_aiNodesByFirstVisit.size() + 63) / 64;
    if (s_anEventPlaces.size() != cWords) [[unlikely]]
    {
        s_anEventPlaces.assign(cWords, 0);
        s_aiEventLane.assign(cWords * 64, 0);
    }
    else if (s_bEventsPlaced)
        std::fill(s_anEventPlaces.begin(), s_anEventPlaces.end(), 0);
    // Room for a run's lanes written whole after the last event.
    const size_t cLanes = size_t(s_cTallyLanes + c_cCountLanes);
    if (s_aiEventLanes.size() != cLanes) [[unlikely]]
        s_aiEventLanes.resize(cLanes);
    s_cEvents = 0;
    s_bEventsPlaced = false;
#ifndef NDEBUG
    s_anListed.clear();
#endif
}

// Puts each listed event at its place in the walk: fnPlace (SFirstSightPlace or SLastSightPlace)
// gives the place of its lane's ray tile under the decision.
template <class TPlaceFn> void PlaceEvents(const uint8_t* anSeen, TPlaceFn fnPlace)
{
    s_bEventsPlaced = true;
    const uint16_t* aiEventLanes = s_aiEventLanes.data();
    uint64_t* anPlaces = s_anEventPlaces.data();
    uint16_t* aiEventLane = s_aiEventLane.data();
    const int cEvents = s_cEvents;
    for (int k = 0; k < cEvents; ++k)
    {
        const int iLane = aiEventLanes[k];
        const uint32_t nPlace = fnPlace(anSeen, iLane);
#ifndef NDEBUG
        s_anListed.push_back((nPlace << c_nPlaceShift) | uint32_t(iLane));
#endif
        anPlaces[nPlace >> 6] |= uint64_t(1) << (nPlace & 63u);
        aiEventLane[nPlace] = uint16_t(iLane);
    }
}

// Gives fnEvent each placed event's lane in the order of the walk, read back from the places' bits,
// which it clears as it goes.
template <class TEventFn> void TakePlacedEvents(TEventFn fnEvent)
{
    BASE_ASSERT_TEXT(s_bEventsPlaced || s_cEvents == 0, "the events are placed");
#ifndef NDEBUG
    std::vector<uint32_t> anSorted = s_anListed;
    std::sort(anSorted.begin(), anSorted.end());
    BASE_ASSERT_TEXT(int(anSorted.size()) == s_cEvents, "every event placed");
    size_t iSorted = 0;
#endif
    const int cEvents = s_cEvents;
    uint64_t* anPlaces = s_anEventPlaces.data();
    const uint16_t* aiEventLane = s_aiEventLane.data();
    int k = 0;
    for (size_t iWord = 0; k < cEvents; ++iWord)
    {
        uint64_t nBits = anPlaces[iWord];
        anPlaces[iWord] = 0;
        for (; nBits != 0; nBits &= nBits - 1, ++k)
        {
            const size_t iPlace = iWord * 64 + size_t(__builtin_ctzll(nBits));
#ifndef NDEBUG
            BASE_ASSERT_TEXT(anSorted[iSorted++] == ((uint32_t(iPlace) << c_nPlaceShift) | aiEventLane[iPlace]),
                             "the places' bits give the events in the order of the walk");
#endif
            fnEvent(int(aiEventLane[iPlace]));
        }
    }
    s_bEventsPlaced = false;
}

// The tiles' occupancy bits (TileOccupancy.h) as a sight's lanes read them: a lane's bit lies at
// its offset from the bit of the viewer's tile, as its tile lies at its offset in the map.
std::vector<ptrdiff_t> s_anLaneBitOffset;
int s_cLaneBitColumn = -1;

struct SLaneOccupancy
{
    const uint64_t* anWords = nullptr;
    size_t cWords = 0;
    ptrdiff_t nOrigin = 0;
    const ptrdiff_t* anLaneOffset = nullptr;

    // False when the lane's tile holds no object (a true may be stale). A lane with an event lies
    // on the map.
    bool MayHoldObjects(int iLane) const
    {
        const size_t iBit = size_t(nOrigin + anLaneOffset[iLane]);
#ifndef NDEBUG
        BASE_ASSERT_TEXT((iBit >> 6) < cWords, "an event's tile lies on the map");
#endif
        return (anWords[iBit >> 6] >> (iBit & 63) & 1) != 0;
    }
};

// The bits as seen from the tile: the map that holds the viewer has them.
SLaneOccupancy LaneOccupancy(STileIndex ti)
{
    SLaneOccupancy occupancy;
    int cColumnBits = 0;
    occupancy.anWords = OccupancyBits(cColumnBits, occupancy.cWords);
    BASE_ASSERT_TEXT(occupancy.anWords, "a map with a viewer has its occupancy bits");
    if (s_cLaneBitColumn != cColumnBits)
    {
        s_anLaneBitOffset.resize(size_t(s_cTallyLanes));
        for (int iLane = 0; iLane < s_cTallyLanes; ++iLane)
        {
            const int iRun = iLane / c_cCountLanes;
            const int dx = s_aiRunDx[size_t(iRun)] + iLane % c_cCountLanes;
            s_anLaneBitOffset[size_t(iLane)] = ptrdiff_t(dx) * cColumnBits + s_aiRunDy[size_t(iRun)];
        }
        s_cLaneBitColumn = cColumnBits;
    }
    const STilePos tpos(ti);
    occupancy.nOrigin = ptrdiff_t(tpos.x) * cColumnBits + tpos.y;
    occupancy.anLaneOffset = s_anLaneBitOffset.data();
    return occupancy;
}

// A run of counts or of a tally, compared as signed: a tally stays below 256, and a count of
// 32768 or more (never met in a game) is taken as low, which only sends its run the lane by lane way.
using TRun = int16_t __attribute__((vector_size(c_cCountLanes * sizeof(int16_t))));

// A run of a tally, a byte a lane, widened to a run of counts.
using TTallyRun = uint8_t __attribute__((vector_size(c_cCountLanes)));

TRun LoadTallyRun(const uint8_t* ac)
{
#if defined(__SSE2__)
    const __m128i vBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ac));
    return TRun(_mm_unpacklo_epi8(vBytes, _mm_setzero_si128()));
#else
    TTallyRun v;
    std::memcpy(&v, ac, sizeof(v));
    return __builtin_convertvector(v, TRun);
#endif
}

TRun LoadRun(const uint16_t* an)
{
    TRun v;
    std::memcpy(&v, an, sizeof(v));
    return v;
}

void StoreRun(uint16_t* an, TRun v)
{
    std::memcpy(an, &v, sizeof(v));
}

// The lanes a mask holds, lane j as bit 2j.
unsigned LaneBits(TRun vMask)
{
#if defined(__SSE2__)
    return unsigned(_mm_movemask_epi8(__m128i(vMask))) & 0x5555u;
#else
    unsigned n = 0;
    for (int j = 0; j < c_cCountLanes; ++j)
        n |= vMask[j] != 0 ? 1u << (2 * j) : 0u;
    return n;
#endif
}

bool AnyLane(TRun vMask)
{
    return LaneBits(vMask) != 0;
}

// The lanes a mask holds, lane j as bit j.
unsigned RunLaneBits(TRun vMask)
{
#if defined(__SSE2__)
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(__m128i(vMask), _mm_setzero_si128())));
#else
    unsigned n = 0;
    for (int j = 0; j < c_cCountLanes; ++j)
        n |= vMask[j] != 0 ? 1u << j : 0u;
    return n;
#endif
}

// For each set of a run's lanes (lane j as bit j), the lanes in order as bytes (zero after them),
// and how many there are.
struct SRunLanes
{
    uint8_t aiLane[c_cCountLanes];
};
constexpr SRunLanes RunLanesOf(unsigned nLanes)
{
    SRunLanes lanes{};
    int c = 0;
    for (int j = 0; j < c_cCountLanes; ++j)
        if (nLanes & (1u << j))
            lanes.aiLane[c++] = uint8_t(j);
    return lanes;
}
template <size_t... an> constexpr auto MakeRunLanes(std::index_sequence<an...>)
{
    return std::array<SRunLanes, sizeof...(an)>{RunLanesOf(unsigned(an))...};
}
template <size_t... an> constexpr auto MakeRunLaneCounts(std::index_sequence<an...>)
{
    return std::array<uint8_t, sizeof...(an)>{uint8_t(__builtin_popcount(unsigned(an)))...};
}
constexpr auto c_aRunLanes = MakeRunLanes(std::make_index_sequence<1u << c_cCountLanes>());
constexpr auto c_acRunLanes = MakeRunLaneCounts(std::make_index_sequence<1u << c_cCountLanes>());

#ifndef NDEBUG
// The full way of one lane, as the walk's counts go, for debug builds to check the runs' against:
// adds the lane's rays to its count, or at a first sight leaves the count for the sight to set;
// true when the tile is seen first.
bool AddLaneRays(uint16_t& nCount, int cRays)
{
    if (nCount <= 1)
        return true;
    nCount = uint16_t(nCount + cRays);
    return false;
}

// Takes the lane's rays off its count, holding a tile that drops at 2; true when it drops.
bool TakeLaneRays(uint16_t& nCount, int cRays)
{
    if (nCount <= 1)
        return false;
    const int nLeft = nCount - cRays;
    if (nLeft >= 2)
    {
        nCount = uint16_t(nLeft);
        return false;
    }
    BASE_ASSERT_TEXT(nLeft == 1, "a tile drops at its last seen node");
    nCount = 2;
    return true;
}

// The masked lanes' counts after the full way, one lane at a time, and the lanes it lists.
template <class TRunFn> TRun LanesTheFullWay(TRun vCounts, TRun vTally, TRun vMask, TRun& vListed)
{
    TRun v = vCounts;
    vListed = TRun{};
    for (int j = 0; j < c_cCountLanes; ++j)
    {
        if (vMask[j] == 0)
            continue;
        uint16_t nCount = uint16_t(vCounts[j]);
        const bool bListed = TRunFn::c_bAdds ? AddLaneRays(nCount, vTally[j]) : TakeLaneRays(nCount, vTally[j]);
        v[j] = int16_t(nCount);
        vListed[j] = bListed ? int16_t(-1) : int16_t(0);
    }
    return v;
}
#endif

// The most runs a tally lies in (a disc of radius 10 takes 57).
constexpr int c_cMaxRuns = 96;

// The runs with events of the full way of the tally applied last, in the runs' order: a run's
// number in the high half, its lanes (bit j) in the low.
uint32_t s_anFullWay[c_cMaxRuns];
int s_cFullWay = 0;

// A run's counts where the run lies on the map (or its disc does): read and written whole.
bool IsRunWhole(bool bDiscOnMap, const STilePos& tpos, int iRun)
{
    return bDiscOnMap || IsRunOnMap(tpos, iRun);
}

// IsRunOnMap for the runs seen from one tile, from the offsets a run may take there: read once for
// a pass over the runs, whose stores of counts could otherwise have the tables and the map's size
// read again for each run.
struct SRunsOnMap
{
    const int* aiRunDx;
    const int* aiRunDy;
    int dxMin;
    int dxMax;
    int dyMin;
    int dyMax;

    explicit SRunsOnMap(const STilePos& tpos)
        : aiRunDx(s_aiRunDx.data()), aiRunDy(s_aiRunDy.data()), dxMin(-tpos.x),
          dxMax(g_nMapTileWidth - c_cCountLanes - tpos.x), dyMin(-tpos.y),
          dyMax(g_nMapTileHeight - 1 - tpos.y)
    {
    }

    bool IsWhole(bool bDiscOnMap, int iRun) const
    {
        return bDiscOnMap || (aiRunDx[iRun] >= dxMin && aiRunDx[iRun] <= dxMax && aiRunDy[iRun] >= dyMin &&
                              aiRunDy[iRun] <= dyMax);
    }
};

// The counts of a run that reaches off the map, on the lanes its tally counts (0 on the others):
// a node off the map is not seen, so those lanes lie on the map.
TRun LoadCountedLanes(const uint16_t* anVision, STileIndex ti, int iRun, const uint8_t* acRunTally)
{
    TRun v{};
    for (int j = 0; j < c_cCountLanes; ++j)
        if (acRunTally[j] != 0)
            v[j] = int16_t(anVision[MapTileOfLane(ti, iRun * c_cCountLanes + j)]);
    return v;
}

void StoreCountedLanes(uint16_t* anVision, STileIndex ti, int iRun, const uint8_t* acRunTally, TRun v)
{
    for (int j = 0; j < c_cCountLanes; ++j)
        if (acRunTally[j] != 0)
            anVision[MapTileOfLane(ti, iRun * c_cCountLanes + j)] = uint16_t(v[j]);
}

// A run's counts: the whole run where it lies on the map, else the lanes its tally counts.
// The run begins at the map tile iRunTile (which lies on the map where the run does).
TRun LoadRunOrCountedLanes(bool bWhole, const uint16_t* anVision, int iRunTile, STileIndex ti, int iRun,
                           const uint8_t* acRunTally)
{
    return bWhole ? LoadRun(anVision + iRunTile) : LoadCountedLanes(anVision, ti, iRun, acRunTally);
}

void StoreRunOrCountedLanes(bool bWhole, uint16_t* anVision, int iRunTile, STileIndex ti, int iRun,
                            const uint8_t* acRunTally, TRun v)
{
    if (bWhole)
        StoreRun(anVision + iRunTile, v);
    else
        StoreCountedLanes(anVision, ti, iRun, acRunTally, v);
}

// Each of a run's lanes as a mask (-1 for lane j where bit j is set).
TRun RunLaneMask(unsigned nLanes)
{
    const TRun vBits = {1, 2, 4, 8, 16, 32, 64, 128};
    return ((TRun{} + int16_t(nLanes)) & vBits) != 0;
}

// The tiles of a sight's events, told apart a run at a time as the tally is applied: an event
// whose tile may hold an object or a record of the team may set something going (attackers'
// rescans queued, records forgotten, made or held), so those events are kept, to come in the order
// of the walk. The others, quiet, only set their counts, which they take in the run's store. What
// the kept events set going acts on their own tiles and reads no count of a tile without objects or
// records, so no order of the quiet ones can show. Told from the tiles' occupancy bits and the
// team's records bits by tile index, eight lanes at once where a run lies on the map: the tile
// records and the lists' heads are read only on the way of the walk's order. The team's records
// and the bits are looked up at the first event. The bits are read as bytes, bit i of a word as
// bit i % 8 of its byte i / 8: little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's bits lie in its bytes in order");
class CEventTiles
{
public:
    CEventTiles(const IGameTeam* pTeam, STileIndex ti) : m_pTeam(pTeam), m_ti(ti) {}
    CEventTiles(const CEventTiles&) = delete;
    CEventTiles& operator=(const CEventTiles&) = delete;

    // A pass over the runs begins: no quiet run yet.
    void StartPass() { m_cQuietRuns = 0; }

    // The lanes of nLanes (lane j as bit j, each on the map) of the run from the map tile
    // iRunTile whose tiles may hold an object or a record of the team (a true may be stale).
    [[gnu::always_inline]] unsigned BusyLanes(int iRun, int iRunTile, bool bWhole, unsigned nLanes)
    {
        if (!m_bLookedUp) [[unlikely]]
            LookUp();
        unsigned nBusy = 0;
        if (bWhole && m_anRecordBits)
        {
            // The run's eight bits of each, from the two bytes that hold them (the last byte pairs
            // with the one before it): both bit arrays are as long.
            const size_t iBit = size_t(iRunTile);
            const size_t iByte = std::min(iBit >> 3, m_iLastBytePair);
            uint16_t nObjects = 0;
            uint16_t nRecords = 0;
            std::memcpy(&nObjects, m_pbObjects + iByte, sizeof(nObjects));
            std::memcpy(&nRecords, m_pbRecords + iByte, sizeof(nRecords));
            nBusy = (unsigned(nObjects | nRecords) >> unsigned(iBit - iByte * 8)) & nLanes;
        }
        else
            for (unsigned n = nLanes; n != 0; n &= n - 1)
                if (IsBusy(MapTileOfLane(m_ti, iRun * c_cCountLanes + __builtin_ctz(n))))
                    nBusy |= n & (0u - n);
#ifndef NDEBUG
        for (unsigned n = nLanes; n != 0; n &= n - 1)
        {
            const int j = __builtin_ctz(n);
            BASE_ASSERT_TEXT(((nBusy >> j & 1) != 0) == IsBusy(MapTileOfLane(m_ti, iRun * c_cCountLanes + j)),
                             "a run's bits tell its lanes' objects and records as each lane's own");
        }
#endif
        return nBusy;
    }

    // The run's quiet lanes (lane j as bit j), which took their counts (noted where fnRun's
    // c_bNotesQuiet asks).
    [[gnu::always_inline]] void NoteQuiet(int iRun, unsigned nQuiet)
    {
        m_anQuietRuns[m_cQuietRuns++] = (uint32_t(iRun) << 16) | nQuiet;
    }
    int QuietRunCount() const { return m_cQuietRuns; }
    const uint32_t* QuietRuns() const { return m_anQuietRuns; }

    const STeamRecords& Records()
    {
        if (!m_bLookedUp)
            LookUp();
        return m_records;
    }

private:
    bool IsBusy(int iTile) const
    {
        return MayHoldObjects(g_pFirstTile + iTile) || MayHoldRecords(m_records, iTile);
    }

    [[gnu::noinline]] void LookUp()
    {
        m_records = TeamRecords(m_pTeam);
        size_t cWords = 0;
        const uint64_t* anObjects = OccupancyBitsByIndex(cWords);
        BASE_ASSERT_TEXT(anObjects && cWords == (size_t(g_cMapTileCount) + 63) / 64,
                         "a map with a viewer has an occupancy bit for each tile");
        // A team without records has none anywhere: its bits read as the objects' own. A team
        // whose lists keep no bits has its lists read lane by lane.
        m_anRecordBits = m_records.anMay ? m_records.anMay : m_records.aLists ? nullptr : anObjects;
        m_pbObjects = reinterpret_cast<const uint8_t*>(anObjects);
        m_pbRecords = reinterpret_cast<const uint8_t*>(m_anRecordBits);
        m_iLastBytePair = cWords * sizeof(uint64_t) - 2;
        m_bLookedUp = true;
    }

    const IGameTeam* m_pTeam;
    STileIndex m_ti;
    bool m_bLookedUp = false;
    STeamRecords m_records;
    const uint64_t* m_anRecordBits = nullptr;
    const uint8_t* m_pbObjects = nullptr;
    const uint8_t* m_pbRecords = nullptr;
    size_t m_iLastBytePair = 0;
    // Each run with quiet events: its number in the high half, its quiet lanes in the low.
    uint32_t m_anQuietRuns[c_cMaxRuns];
    int m_cQuietRuns = 0;
};

// Applies the tally to the counts a run at a time (a run that reaches off the map on the lanes its
// tally counts): fnRun gives a run's counts moved alike and masks its lanes that need the full way,
// whose counts and events it gives too (SMoveAddedCounts or SMoveTakenCounts); the others take the
// moved counts. The run at which fnStops finds that the full way cannot go on, left as it was, or
// -1. The quiet events take their counts in the run's store (fnRun's QuietCounts), their runs noted
// by fnRun's event tiles; the runs with kept events are kept in s_anFullWay, in the runs' order,
// and those events are listed after the pass (each lane lies in one run, so they come out as one
// run after the other would list them), which keeps that pass tight; it is made for a disc on the
// map and for one that reaches off it for the same reason.
// One run's step of ApplyTallyRuns below; false when fnStops stops at it, the run left as it was.
template <bool bDiscOnMap, class TRunFn, class TStopFn>
[[gnu::always_inline]] inline bool ApplyTallyRun(uint16_t* anVision, STileIndex ti,
                                                 const SRunsOnMap& runsOnMap, const uint8_t* acTally,
                                                 const int* aiRunOffset, int iRun, TRunFn fnRun,
                                                 TStopFn fnStops, uint32_t* anFullWay, int& cFullWay)
{
    const int iRunTile = ti.i + aiRunOffset[iRun];
    const uint8_t* acRunTally = acTally + iRun * c_cCountLanes;
    const bool bWhole = runsOnMap.IsWhole(bDiscOnMap, iRun);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bWhole == IsRunWhole(bDiscOnMap, STilePos(ti), iRun),
                     "a run lies on the map as its offsets tell");
#endif
    const TRun vTally = LoadTallyRun(acRunTally);
    const TRun vCounts = LoadRunOrCountedLanes(bWhole, anVision, iRunTile, ti, iRun, acRunTally);
    TRun vMask;
    const TRun vMoved = fnRun(vCounts, vTally, vMask);
    vMask &= vTally > 0; // a tally is never negative
    const unsigned nLanes = LaneBits(vMask);
    if (nLanes == 0)
    {
        StoreRunOrCountedLanes(bWhole, anVision, iRunTile, ti, iRun, acRunTally, vMoved);
        return true;
    }
    if (fnStops(vCounts, vTally, vMask))
        return false;
    TRun vEvents;
    const TRun vFullWay = fnRun.FullWay(vCounts, vMoved, vMask, vEvents);
#ifndef NDEBUG
    TRun vListed;
    const TRun vByLane = LanesTheFullWay<TRunFn>(vCounts, vTally, vMask, vListed);
    BASE_ASSERT_TEXT(!AnyLane(((vFullWay ^ vByLane) | (vEvents ^ vListed)) & vMask),
                     "a run's full way leaves the counts and lists the lanes as one lane at a time");
#endif
    TRun vStored = (vMoved & ~vMask) | (vFullWay & vMask);
    const unsigned nEvents = RunLaneBits(vEvents & vMask);
    if (nEvents != 0)
    {
        const unsigned nBusy = fnRun.pEventTiles->BusyLanes(iRun, iRunTile, bWhole, nEvents);
        if (nBusy != nEvents)
        {
            const TRun vQuiet = RunLaneMask(nEvents & ~nBusy);
            vStored = (vStored & ~vQuiet) | (fnRun.QuietCounts(vTally) & vQuiet);
            if constexpr (TRunFn::c_bNotesQuiet)
                fnRun.pEventTiles->NoteQuiet(iRun, nEvents & ~nBusy);
        }
        if (nBusy != 0)
            anFullWay[cFullWay++] = (uint32_t(iRun) << 16) | nBusy;
    }
    StoreRunOrCountedLanes(bWhole, anVision, iRunTile, ti, iRun, acRunTally, vStored);
    return true;
}

// Lists the events of the runs' full way, in the runs' order: a run's lanes at a time, from the
// lanes of its set of events (the words after them are written and not counted; the list has room).
void ListFullWayEvents(const uint32_t* anFullWay, int cFullWay)
{
    uint16_t* aiEventLanes = s_aiEventLanes.data();
    int cEvents = s_cEvents;
    for (int k = 0; k < cFullWay; ++k)
    {
        const unsigned nLanes = anFullWay[k] & 0xffffu;
        const TRun vLanes = LoadTallyRun(c_aRunLanes[nLanes].aiLane) + int16_t((anFullWay[k] >> 16) * c_cCountLanes);
        StoreRun(aiEventLanes + cEvents, vLanes);
        cEvents += c_acRunLanes[nLanes];
    }
    s_cEvents = cEvents;
}

template <bool bDiscOnMap, class TRunFn, class TStopFn>
[[gnu::noinline]] int ApplyTallyRuns(uint16_t* anVision, STileIndex ti, const CSightMemo::SKept& sight, TRunFn fnRun,
                                     TStopFn fnStops)
{
    const uint8_t* acTally = sight.acTileRays;
    const int* aiRunOffset = RunOffsets();
    const int cRuns = int(s_aiRunOffset.size());
    BASE_ASSERT_TEXT(cRuns <= c_cMaxRuns, "the runs fit the list of the full way's runs");
    const SRunsOnMap runsOnMap{STilePos(ti)};
    uint32_t* anFullWay = s_anFullWay;
    int cFullWay = 0;
    int iStopped = -1;
    fnRun.pEventTiles->StartPass();
    for (int iRun = 0; iRun < cRuns; ++iRun)
        if (!ApplyTallyRun<bDiscOnMap>(anVision, ti, runsOnMap, acTally, aiRunOffset, iRun, fnRun, fnStops,
                                       anFullWay, cFullWay))
        {
            iStopped = iRun;
            break;
        }
    s_cFullWay = cFullWay;
    return iStopped;
}

#if defined(VISION_WIDE_STEPS)
// The lanes of a pair of runs' mask: the first run's lane j as bit j, the second's as bit 8 + j.
[[gnu::target("avx2")]] inline unsigned PairLaneBits(__m256i vMask)
{
    const unsigned n = unsigned(_mm256_movemask_epi8(_mm256_packs_epi16(vMask, _mm256_setzero_si256())));
    return (n & 0xffu) | ((n >> 8) & 0xff00u);
}

// Each lane of a pair of runs as a mask, from its bit as PairLaneBits gives it.
[[gnu::target("avx2")]] inline __m256i PairLaneMask(unsigned nLanes)
{
    const __m256i vBits = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
                                            16384, int16_t(-32768));
    return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(int16_t(nLanes)), vBits), vBits);
}

// A pair of runs' eight counts each, the first run's in the low half.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadPairCounts(const uint16_t* anRunA,
                                                                          const uint16_t* anRunB)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(anRunA))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(anRunB)), 1);
}

// The tally of the pair from iRun, widened to the counts' lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadPairTally(const uint8_t* acTally, int iRun)
{
    return _mm256_cvtepu8_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(acTally + iRun * c_cCountLanes)));
}

// The lanes of a pair whose counts an addition (bAdd) or a removal of the tally may take the full
// way, compared as signed as TRun does; vTwo holds 2 in every lane.
template <bool bAdd>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
LanesThatMayTakeTheFullWay(__m256i vCounts, __m256i vTally, __m256i vTwo)
{
    return bAdd ? _mm256_cmpgt_epi16(vTwo, vCounts)
                : _mm256_cmpgt_epi16(_mm256_add_epi16(vTally, vTwo), vCounts);
}

// Stores a pair's counts, the second run first, so that its lanes the first covers take the first's.
[[gnu::target("avx2"), gnu::always_inline]] inline void StorePairCounts(uint16_t* anRunA, uint16_t* anRunB,
                                                                        __m256i vCounts)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(anRunB), _mm256_extracti128_si256(vCounts, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(anRunA), _mm256_castsi256_si128(vCounts));
}

// A step of ApplyTallyRunPairs below over two runs (from anRunA and anRunB, whose map tiles are
// iRunTileA and iRunTileB) of which vMask marks lanes for the full way: both runs' counts moved, their
// full way and their events worked out side by side, as ApplyTallyRun takes each in turn (the second
// run is stored first, so that its lanes the first covers take the first's counts). False, with
// nothing changed, where a lane of a removal would drop early: the caller then takes the runs one at
// a time.
template <bool bAdd, class TRunFn>
[[gnu::target("avx2"), gnu::always_inline]] inline bool
ApplyTallyPairWithEvents(uint16_t* anRunA, uint16_t* anRunB, int iRun, int iRunTileA, int iRunTileB,
                         __m256i vCounts, __m256i vTally, __m256i vMask, TRunFn fnRun, uint32_t* anFullWay,
                         int& cFullWay)
{
    const __m256i vOne = _mm256_set1_epi16(1);
    const __m256i vAboveOne = _mm256_cmpgt_epi16(vCounts, vOne);
    const __m256i vNotNegative = _mm256_cmpgt_epi16(vCounts, _mm256_set1_epi16(-1));
    __m256i vMoved;
    __m256i vFullWay;
    __m256i vEvents;
    if constexpr (bAdd)
    {
        // As SMoveAddedCounts: a first sight keeps its count for the sight to set, a count taken as
        // low only counts its rays.
        vMoved = _mm256_add_epi16(vCounts, vTally);
        vEvents = vNotNegative;
        vFullWay = _mm256_blendv_epi8(vMoved, vCounts, vEvents);
    }
    else
    {
        // As SDropsEarly: a masked lane above 1 and no higher than its rays.
        if (!_mm256_testz_si256(vMask, _mm256_andnot_si256(_mm256_cmpgt_epi16(vCounts, vTally), vAboveOne)))
            return false;
        // As SMoveTakenCounts: a drop is held at 2, an unseen tile's count of 0 or 1 stays, a count
        // taken as low only loses its rays.
        vMoved = _mm256_sub_epi16(vCounts, vTally);
        vEvents = vAboveOne;
        const __m256i vStays = _mm256_andnot_si256(vAboveOne, vNotNegative);
        vFullWay =
            _mm256_blendv_epi8(_mm256_blendv_epi8(vMoved, vCounts, vStays), _mm256_set1_epi16(2), vEvents);
    }
    __m256i vStored = _mm256_blendv_epi8(vMoved, vFullWay, vMask);
    const unsigned nEvents = PairLaneBits(_mm256_and_si256(vEvents, vMask));
    if (nEvents != 0)
    {
        CEventTiles& tiles = *fnRun.pEventTiles;
        const unsigned nEventsA = nEvents & 0xffu;
        const unsigned nEventsB = nEvents >> 8;
        const unsigned nBusyA = nEventsA != 0 ? tiles.BusyLanes(iRun, iRunTileA, true, nEventsA) : 0u;
        const unsigned nBusyB = nEventsB != 0 ? tiles.BusyLanes(iRun + 1, iRunTileB, true, nEventsB) : 0u;
        const unsigned nQuietA = nEventsA & ~nBusyA;
        const unsigned nQuietB = nEventsB & ~nBusyB;
        if ((nQuietA | nQuietB) != 0)
        {
            const __m256i vQuietCounts = bAdd ? _mm256_add_epi16(vTally, vOne) : vOne;
            vStored = _mm256_blendv_epi8(vStored, vQuietCounts, PairLaneMask(nQuietA | (nQuietB << 8)));
            if constexpr (TRunFn::c_bNotesQuiet)
            {
                if (nQuietA != 0)
                    tiles.NoteQuiet(iRun, nQuietA);
                if (nQuietB != 0)
                    tiles.NoteQuiet(iRun + 1, nQuietB);
            }
        }
        if (nBusyA != 0)
            anFullWay[cFullWay++] = (uint32_t(iRun) << 16) | nBusyA;
        if (nBusyB != 0)
            anFullWay[cFullWay++] = (uint32_t(iRun + 1) << 16) | nBusyB;
    }
    StorePairCounts(anRunA, anRunB, vStored);
    return true;
}

// The runs from iRun and after it, one at a time, as ApplyTallyRuns takes them: the run at which
// fnStops stops, or -1. Out of ApplyTallyRunPairs's loop, whose registers it would crowd.
template <class TRunFn, class TStopFn>
[[gnu::noinline]] int ApplyTallyPairOneRunAtATime(uint16_t* anVision, STileIndex ti, const uint8_t* acTally,
                                                  const int* aiRunOffset, int iRun, TRunFn fnRun,
                                                  TStopFn fnStops, uint32_t* anFullWay, int& cFullWay)
{
    const STilePos tpos(ti);
    for (const int i : {iRun, iRun + 1})
        if (!ApplyTallyRun<true>(anVision, ti, SRunsOnMap(tpos), acTally, aiRunOffset, i, fnRun, fnStops,
                                 anFullWay, cFullWay))
            return i;
    return -1;
}

// Puts back the counts of the pairs of runs after iPair that the first pass of ApplyTallyRunPairs
// moved (those not listed in aiListed from kListed on), as they were before: a removal that stops
// leaves the runs after the stop as they were. In the runs' order, each pair's second run first, so
// that the lanes a run covers of the run before (which it tallies nothing on) take that run's
// counts again.
template <bool bAdd>
[[gnu::target("avx2"), gnu::noinline, gnu::cold]] void
PutBackMovedPairs(uint16_t* anOrigin, const uint8_t* acTally, const int* aiRunOffset, int cRuns, int iPair,
                  const int* aiListed, int kListed, int cListed)
{
    for (int iRun = iPair + 2; iRun + 1 < cRuns; iRun += 2)
    {
        if (kListed < cListed && aiListed[kListed] == iRun)
        {
            ++kListed;
            continue;
        }
        uint16_t* anRunA = anOrigin + aiRunOffset[iRun];
        uint16_t* anRunB = anOrigin + aiRunOffset[iRun + 1];
        const __m256i vTally = LoadPairTally(acTally, iRun);
        const __m256i vCounts = LoadPairCounts(anRunA, anRunB);
        const __m256i vBefore = bAdd ? _mm256_sub_epi16(vCounts, vTally) : _mm256_add_epi16(vCounts, vTally);
        StorePairCounts(anRunA, anRunB, vBefore);
    }
}

// ApplyTallyRuns for a disc on the map, two runs at a step (an addition's when bAdd, else a
// removal's; the same moves as SMoveAddedCounts and SMoveTakenCounts). A first pass moves the pairs
// whose lanes all move alike and lists the others, which a second pass takes in the runs' order:
// their events are told apart side by side too, and the runs are taken one at a time only where a
// removal's lane would drop early. The first pass keeps its loop tight; it leaves the counts as one
// pass in order would, since a pair reads no lane that another pair changes, but the lanes a run
// covers of the run before, which it tallies nothing on and stores as it read them (the listed pair
// stores them after, as it would before). A removal that stops puts back the pairs moved after it.
template <bool bAdd, class TRunFn, class TStopFn>
[[gnu::target("avx2"), gnu::noinline]] int ApplyTallyRunPairs(uint16_t* anVision, STileIndex ti,
                                                              const CSightMemo::SKept& sight, TRunFn fnRun,
                                                              TStopFn fnStops)
{
    const uint8_t* acTally = sight.acTileRays;
    const int* aiRunOffset = RunOffsets();
    const int cRuns = int(s_aiRunOffset.size());
    BASE_ASSERT_TEXT(cRuns <= c_cMaxRuns, "the runs fit the list of the full way's runs");
    const STilePos tpos(ti);
    uint32_t* anFullWay = s_anFullWay;
    int cFullWay = 0;
    int iStopped = -1;
    fnRun.pEventTiles->StartPass();
    const __m256i vZero = _mm256_setzero_si256();
    const __m256i vTwo = _mm256_set1_epi16(2);
    uint16_t* const anOrigin = anVision + ti.i;
    // The first run of each pair with a lane for the full way.
    int aiListed[c_cMaxRuns / 2];
    int cListed = 0;
    int iRun = 0;
    for (; iRun + 1 < cRuns; iRun += 2)
    {
        // Pairs whose tally is all zero are too rare to be worth a test of their own before the counts
        // are read (the test cost more instructions than it saved).
        uint16_t* anRunA = anOrigin + aiRunOffset[iRun];
        uint16_t* anRunB = anOrigin + aiRunOffset[iRun + 1];
        const __m256i vTally = LoadPairTally(acTally, iRun);
        const __m256i vCounts = LoadPairCounts(anRunA, anRunB);
        // As TRun, the counts compare as signed. A lane whose count may take the full way is masked
        // where its tally is not zero (a tally is never negative), which the test reads off the tally
        // itself.
        const __m256i vLow = LanesThatMayTakeTheFullWay<bAdd>(vCounts, vTally, vTwo);
        if (!_mm256_testz_si256(vLow, vTally))
        {
            aiListed[cListed++] = iRun;
            continue;
        }
        // The last run of a row may cover lanes of the run before, which it tallies nothing on: it
        // is stored first, so that those lanes take the earlier run's counts.
        const __m256i vMoved = bAdd ? _mm256_add_epi16(vCounts, vTally) : _mm256_sub_epi16(vCounts, vTally);
        StorePairCounts(anRunA, anRunB, vMoved);
    }
    for (int k = 0; k < cListed; ++k)
    {
        const int iPair = aiListed[k];
        uint16_t* anRunA = anOrigin + aiRunOffset[iPair];
        uint16_t* anRunB = anOrigin + aiRunOffset[iPair + 1];
        const __m256i vTally = LoadPairTally(acTally, iPair);
        const __m256i vCounts = LoadPairCounts(anRunA, anRunB);
        const __m256i vLow = LanesThatMayTakeTheFullWay<bAdd>(vCounts, vTally, vTwo);
        const __m256i vMask = _mm256_and_si256(vLow, _mm256_cmpgt_epi16(vTally, vZero));
        if (ApplyTallyPairWithEvents<bAdd>(anRunA, anRunB, iPair, ti.i + aiRunOffset[iPair],
                                           ti.i + aiRunOffset[iPair + 1], vCounts, vTally, vMask, fnRun,
                                           anFullWay, cFullWay))
            continue;
        iStopped = ApplyTallyPairOneRunAtATime(anVision, ti, acTally, aiRunOffset, iPair, fnRun, fnStops,
                                               anFullWay, cFullWay);
        if (iStopped >= 0)
        {
            PutBackMovedPairs<bAdd>(anOrigin, acTally, aiRunOffset, cRuns, iPair, aiListed, k + 1, cListed);
            break;
        }
    }
    if (iStopped < 0 && iRun < cRuns &&
        !ApplyTallyRun<true>(anVision, ti, SRunsOnMap(tpos), acTally, aiRunOffset, iRun, fnRun, fnStops,
                             anFullWay, cFullWay))
        iStopped = iRun;
    s_cFullWay = cFullWay;
    return iStopped;
}
#endif

#if defined(VISION_WIDE_STEPS)
#ifndef NDEBUG
// The counts of the disc's runs seen from the tile, run after run.
std::vector<uint16_t> RunCounts(const uint16_t* anVision, STileIndex ti)
{
    std::vector<uint16_t> an(s_aiRunOffset.size() * size_t(c_cCountLanes));
    for (size_t iRun = 0; iRun < s_aiRunOffset.size(); ++iRun)
        std::memcpy(&an[iRun * size_t(c_cCountLanes)], anVision + ti.i + s_aiRunOffset[iRun],
                    size_t(c_cCountLanes) * sizeof(uint16_t));
    return an;
}
#endif

// ApplyTallyRunPairs. Debug builds apply the tally one run at a time first, from the same counts,
// put the counts back, and check that two runs at a step leave the same counts, kept and quiet
// runs, and stop at the same run.
template <bool bAdd, class TRunFn, class TStopFn>
int ApplyTallyRunsWide(uint16_t* anVision, STileIndex ti, const CSightMemo::SKept& sight, TRunFn fnRun,
                       TStopFn fnStops)
{
#ifndef NDEBUG
    const std::vector<uint16_t> anBefore = RunCounts(anVision, ti);
    const int iStoppedByOne = ApplyTallyRuns<true>(anVision, ti, sight, fnRun, fnStops);
    const std::vector<uint16_t> anByOne = RunCounts(anVision, ti);
    const std::vector<uint32_t> anFullWayByOne(s_anFullWay, s_anFullWay + s_cFullWay);
    const CEventTiles& tiles = *fnRun.pEventTiles;
    const std::vector<uint32_t> anQuietByOne(tiles.QuietRuns(), tiles.QuietRuns() + tiles.QuietRunCount());
    // Every run's counts were read before any changed, so runs that share lanes put back the same.
    for (size_t iRun = 0; iRun < s_aiRunOffset.size(); ++iRun)
        std::memcpy(anVision + ti.i + s_aiRunOffset[iRun], &anBefore[iRun * size_t(c_cCountLanes)],
                    size_t(c_cCountLanes) * sizeof(uint16_t));
#endif
    const int iStopped = ApplyTallyRunPairs<bAdd>(anVision, ti, sight, fnRun, fnStops);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(iStopped == iStoppedByOne && RunCounts(anVision, ti) == anByOne &&
                         std::equal(anFullWayByOne.begin(), anFullWayByOne.end(), s_anFullWay) &&
                         int(anFullWayByOne.size()) == s_cFullWay &&
                         std::equal(anQuietByOne.begin(), anQuietByOne.end(), tiles.QuietRuns()) &&
                         int(anQuietByOne.size()) == tiles.QuietRunCount(),
                     "two runs at a step apply the tally as one at a time");
#endif
    return iStopped;
}
#endif

// An addition's counts moved alike: its first sights take the full way.
struct SMoveAddedCounts
{
    static constexpr bool c_bAdds = true;
    // An addition never stops, so its quiet runs are noted only for debug builds' checks.
#ifndef NDEBUG
    static constexpr bool c_bNotesQuiet = true;
#else
    static constexpr bool c_bNotesQuiet = false;
#endif
    CEventTiles* pEventTiles;

    TRun operator()(TRun vCounts, TRun vTally, TRun& vMask) const
    {
        vMask = vCounts <= 1;
        return vCounts + vTally;
    }

    // The full way's counts and events on the masked lanes: a first sight (a count of 0 or 1) keeps
    // its count for the sight to set, a count taken as low only counts its rays.
    TRun FullWay(TRun vCounts, TRun vMoved, TRun, TRun& vEvents) const
    {
        vEvents = vCounts >= 0;
        return (vCounts & vEvents) | (vMoved & ~vEvents);
    }

    // A quiet first sight's count: one more than its rays.
    static TRun QuietCounts(TRun vTally) { return vTally + int16_t(1); }
};

struct SNeverStops
{
    bool operator()(TRun, TRun, TRun) const { return false; }
};

// Adds the tally to the counts: the quiet first sights take their counts, the others are kept
// (their runs in s_anFullWay) for the sight to set.
void AddTally(uint16_t* anVision, STileIndex ti, const CSightMemo::SKept& sight, CEventTiles& tiles)
{
    ClearEvents();
    TileOffsets();
    const SMoveAddedCounts fnRun{&tiles};
#if defined(VISION_WIDE_STEPS)
    if (IsDiscOnMap(STilePos(ti)) && HasWideSteps())
        ApplyTallyRunsWide<true>(anVision, ti, sight, fnRun, SNeverStops());
    else
#endif
    if (IsDiscOnMap(STilePos(ti)))
        ApplyTallyRuns<true>(anVision, ti, sight, fnRun, SNeverStops());
    else
        ApplyTallyRuns<false>(anVision, ti, sight, fnRun, SNeverStops());
}

// A removal's counts moved alike: its drops, and the counts that would drop early, take the full way.
struct SMoveTakenCounts
{
    static constexpr bool c_bAdds = false;
    // A removal that stops gives the quiet drops their rays back.
    static constexpr bool c_bNotesQuiet = true;
    CEventTiles* pEventTiles;

    TRun operator()(TRun vCounts, TRun vTally, TRun& vMask) const
    {
        vMask = vCounts < vTally + 2;
        return vCounts - vTally;
    }

    // The full way's counts and events on the masked lanes, none dropping early: a drop (a count
    // above 1, one more than the rays) is held at 2, an unseen tile's count of 0 or 1 stays, a count
    // taken as low only loses its rays.
    TRun FullWay(TRun vCounts, TRun vMoved, TRun, TRun& vEvents) const
    {
        vEvents = vCounts >= 2;
        const TRun vStays = (vCounts >= 0) & (vCounts <= 1);
        const TRun vHeld = TRun{} + int16_t(2);
        return (vHeld & vEvents) | (vCounts & vStays) | (vMoved & ~(vEvents | vStays));
    }

    // A quiet drop's count: explored.
    static TRun QuietCounts(TRun) { return TRun{} + int16_t(1); }
};

// True when a masked lane's tile would drop before its last seen node: its count is above 1 and no
// higher than its rays.
struct SDropsEarly
{
    bool operator()(TRun vCounts, TRun vTally, TRun vMask) const
    {
        return AnyLane(vMask & (vCounts >= 2) & (vCounts <= vTally));
    }
};

// Takes the tally off the counts, setting the quiet drops to 1 and holding the others at 2, kept
// (their runs in s_anFullWay): as the walk would, when each tile reaches 1 exactly at its last seen node (or
// stays seen). False, with no count changed, when a tile would drop before that.
bool TakeTally(uint16_t* anVision, STileIndex ti, const CSightMemo::SKept& sight, CEventTiles& tiles)
{
    ClearEvents();
    TileOffsets();
    const bool bDiscOnMap = IsDiscOnMap(STilePos(ti));
    const SMoveTakenCounts fnRun{&tiles};
    int iStopped = -1;
#if defined(VISION_WIDE_STEPS)
    if (bDiscOnMap && HasWideSteps())
        iStopped = ApplyTallyRunsWide<false>(anVision, ti, sight, fnRun, SDropsEarly());
    else
#endif
        iStopped = bDiscOnMap ? ApplyTallyRuns<true>(anVision, ti, sight, fnRun, SDropsEarly())
                              : ApplyTallyRuns<false>(anVision, ti, sight, fnRun, SDropsEarly());
    if (iStopped < 0)
        return true;
    // The runs before took their tally on every lane whose count was above 1, and a tile held at 2
    // was one more.
    ListFullWayEvents(s_anFullWay, s_cFullWay);
    const uint8_t* acTally = sight.acTileRays;
    const int* aiRunOffset = s_aiRunOffset.data();
    const STilePos tpos(ti);
    for (int iRun = 0; iRun < iStopped; ++iRun)
    {
        const int iRunTile = ti.i + aiRunOffset[iRun];
        const uint8_t* acRunTally = acTally + iRun * c_cCountLanes;
        const bool bWhole = IsRunWhole(bDiscOnMap, tpos, iRun);
        const TRun vCounts = LoadRunOrCountedLanes(bWhole, anVision, iRunTile, ti, iRun, acRunTally);
        const TRun vTally = LoadTallyRun(acRunTally);
        StoreRunOrCountedLanes(bWhole, anVision, iRunTile, ti, iRun, acRunTally, vCounts + (vTally & ((vCounts & int16_t(-2)) != 0)));
    }
    for (int k = 0; k < s_cEvents; ++k)
        --anVision[MapTileOfLane(ti, s_aiEventLanes[size_t(k)])];
    // A quiet drop, set to 1, took no rays back above: it gets them now.
    for (int k = 0; k < tiles.QuietRunCount(); ++k)
    {
        const int iRun = int(tiles.QuietRuns()[k] >> 16);
        for (unsigned n = tiles.QuietRuns()[k] & 0xffffu; n != 0; n &= n - 1)
        {
            const int iLane = iRun * c_cCountLanes + __builtin_ctz(n);
            uint16_t& nCount = anVision[MapTileOfLane(ti, iLane)];
            nCount = uint16_t(nCount + acTally[iLane]);
        }
    }
    return false;
}

// Debug builds check that the tiles of the quiet events are still empty and hold no record once
// the kept events are taken, so that telling them (an attackers' rescan, records forgotten or
// made) would have done nothing whenever their turns came, and that their counts stayed as set.
void CheckQuietEventsStayedQuiet(STileIndex ti, CEventTiles& tiles, const uint16_t* anVision,
                                 const uint8_t* acTileRays, bool bAdded)
{
#ifndef NDEBUG
    for (int k = 0; k < tiles.QuietRunCount(); ++k)
    {
        const int iRun = int(tiles.QuietRuns()[k] >> 16);
        for (unsigned n = tiles.QuietRuns()[k] & 0xffffu; n != 0; n &= n - 1)
        {
            const int iLane = iRun * c_cCountLanes + __builtin_ctz(n);
            const int iTile = MapTileOfLane(ti, iLane);
            const STeamRecords& records = tiles.Records();
            BASE_ASSERT_TEXT(g_pFirstTile[iTile].IsEmpty() &&
                                 (!records.aLists || records.aLists[iTile].IsEmpty()),
                             "a tile that sets nothing going is empty after the events");
            BASE_ASSERT_TEXT(anVision[iTile] == (bAdded ? 1 + acTileRays[iLane] : 1),
                             "a quiet event's count stays as set");
        }
    }
#else
    (void)ti;
    (void)tiles;
    (void)anVision;
    (void)acTileRays;
    (void)bAdded;
#endif
}

} // namespace

namespace
{

bool s_bVisionFrozen = false;

} // namespace

CVisionTiming::CVisionTiming()
{
    if (s_cTimingDepth++ == 0)
        LosTimer().Start();
}

CVisionTiming::~CVisionTiming()
{
    if (--s_cTimingDepth == 0)
        LosTimer().Stop();
}

void FreezeVision(bool bFrozen)
{
    s_bVisionFrozen = bFrozen;
}

bool IsVisionFrozen()
{
    return s_bVisionFrozen;
}

void AddVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti)
{
    if (IsVisionFrozen())
        return;
    ++g_cLOSAdds;
    const CVisionTiming timing;
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    CSightMemo::SKept sight{};
    if (!anVision || !DecideSight(fEyeHeight, ti, sight))
        return;
    // A tile seen already only counts its rays more. A first sight takes the full path, in the order
    // in which the ray walk first sees the tiles; meanwhile the tiles seen already are seen and the
    // ones not yet reached are not, as in the walk.
    // A first sight that sets nothing going only takes its count, as the tally is added.
    CEventTiles tiles(pTeam, ti);
    AddTally(anVision, ti, sight, tiles);
    const uint8_t* acTileRays = sight.acTileRays;
    if (s_cFullWay != 0)
    {
        ListFullWayEvents(s_anFullWay, s_cFullWay);
        const STeamRecords& records = tiles.Records();
        const SLaneOccupancy occupancy = LaneOccupancy(ti);
        PlaceEvents(sight.anSeen, SFirstSightPlace());
        TakePlacedEvents(
            [ti, anVision, &records, &occupancy, acTileRays](int iLane)
            {
                const int iTile = MapTileOfLane(ti, iLane);
                anVision[iTile] = 2;
                OnTileSeen(records, STileIndex::Unchecked(iTile), occupancy.MayHoldObjects(iLane));
                anVision[iTile] = uint16_t(anVision[iTile] + acTileRays[iLane] - 1);
            });
    }
    CheckQuietEventsStayedQuiet(ti, tiles, anVision, acTileRays, true);
}

void RemoveVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti)
{
    if (IsVisionFrozen())
        return;
    const CVisionTiming timing;
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    CSightMemo::SKept sight{};
    if (!anVision || !DecideSight(fEyeHeight, ti, sight))
        return;
    // A drop that sets nothing going only takes its count, as the tally is taken.
    CEventTiles tiles(pTeam, ti);
    if (!TakeTally(anVision, ti, sight, tiles))
    {
        // A count below what the rays took away: the walk point by point decides where it drops.
        WalkRays(fEyeHeight, ti,
                 [pTeam, anVision](int iTile)
                 {
                     if (anVision[iTile] > 2)
                         --anVision[iTile];
                     else
                         RemoveTileVision(pTeam, STileIndex::Unchecked(iTile));
                 });
        return;
    }
    // Only a tile that drops to explored takes the full path, in the order in which the walk leaves
    // the tiles; the tiles dropping after it are still seen meanwhile, as in the walk.
    if (s_cFullWay != 0)
    {
        ListFullWayEvents(s_anFullWay, s_cFullWay);
        const STeamRecords& records = tiles.Records();
        const SLaneOccupancy occupancy = LaneOccupancy(ti);
        PlaceEvents(sight.anSeen, SLastSightPlace());
        TakePlacedEvents(
            [ti, anVision, &records, &occupancy](int iLane)
            {
                const int iTile = MapTileOfLane(ti, iLane);
                anVision[iTile] = 1;
                OnTileExplored(records, STileIndex::Unchecked(iTile), occupancy.MayHoldObjects(iLane));
            });
    }
    CheckQuietEventsStayedQuiet(ti, tiles, anVision, sight.acTileRays, false);
}

// ---- viewer ----

CViewer::~CViewer()
{
    BASE_ASSERT_TEXT(m_tiViewer == -1, "m_tiViewer == -1");
}

void CViewer::PlaceVision(STileIndex ti)
{
    BASE_ASSERT_TEXT(m_tiViewer == -1, "m_tiViewer == -1");
    if (!ti.IsOnMap())
        return;
    const CVisionTiming timing;
    AddVisionAt(GetGameTeam(), GetEyeHeight(), ti);
    OnVisionPlaced();
    m_tiViewer = ti;
}

void CViewer::RemoveVision(bool bLeaveGhost)
{
    if (m_tiViewer != -1)
        RemoveVisionFrom(bLeaveGhost, m_tiViewer);
}

void CViewer::RemoveVisionFrom(bool bLeaveGhost, STileIndex ti)
{
    BASE_ASSERT_TEXT(m_tiViewer != -1, "m_tiViewer != -1");
    const CVisionTiming timing;
    if (ReleasesVision(bLeaveGhost, ti))
    {
        if (!bLeaveGhost || !CreateLOSGhost(false, 200, ti, GetEyeHeight(), GetGameTeam()))
            RemoveVisionAt(GetGameTeam(), GetEyeHeight(), ti);
    }
    m_tiViewer = STileIndex();
}

void CViewer::MoveVision(STileIndex ti)
{
    m_bPending = false;
    if (ti == m_tiViewer)
        return;
    const STileIndex tiOld = m_tiViewer;
    m_tiViewer = STileIndex();
    const CVisionTiming timing;
    if (ti.IsOnMap())
        PlaceVision(ti);
    if (tiOld != -1)
    {
        const STileIndex tiNew = m_tiViewer;
        m_tiViewer = tiOld;
        RemoveVisionFrom(false, tiOld);
        m_tiViewer = tiNew;
    }
}

void CViewer::OnViewerMoved(const STilePos& tposNew)
{
    if (s_pScheduler && s_pScheduler->ShouldReplotNow(this, tposNew))
        MoveVision(STileIndex(tposNew));
    else
        ++g_cLOSSkipped;
}

// ---- lingering sight ----

bool CreateLOSGhost(bool bImmediate, int ticksDelay, STileIndex ti, float fEyeHeight, const IGameTeam* pTeam)
{
    if (CGame::IsGameBeingDestroyed() || !pTeam)
        return false;
    new CLOSGhost(bImmediate, ticksDelay, ti, fEyeHeight, pTeam->GetId());
    return true;
}

void CollectLOSGhostsNear(STileIndex ti, Base::TList<ILOSGhost>& aGhosts, bool bRemove)
{
    const SPos posCentre = ti.ToPos();
    const CLOSGhostCells& cells = CLOSGhost::Cells();
    std::vector<CLOSGhost*> aNear;
    const int nReach = int(std::ceil(c_fGhostReach));
    const int xCentre = int(posCentre.x);
    const int yCentre = int(posCentre.y);
    for (int yCell = (yCentre - nReach) >> CLOSGhostCells::c_nCellShift;
         yCell <= (yCentre + nReach) >> CLOSGhostCells::c_nCellShift; ++yCell)
        for (int xCell = (xCentre - nReach) >> CLOSGhostCells::c_nCellShift;
             xCell <= (xCentre + nReach) >> CLOSGhostCells::c_nCellShift; ++xCell)
        {
            if (xCell < 0 || yCell < 0)
                continue;
            const int nKey = CLOSGhostCells::CellKey(xCell << CLOSGhostCells::c_nCellShift,
                                                     yCell << CLOSGhostCells::c_nCellShift);
            if (const std::vector<CLOSGhost*>* pCell = cells.FindCell(nKey))
                for (CLOSGhost* pGhost : *pCell)
                    if (pGhost->GetTileIndex().ToPos().Dist(posCentre) <= c_fGhostReach)
                        aNear.push_back(pGhost);
        }
    // In the order the ghosts were made, as a walk over all of them would meet them.
    std::sort(aNear.begin(), aNear.end(),
              [](const CLOSGhost* pA, const CLOSGhost* pB) { return pA->GetSequence() < pB->GetSequence(); });
    for (CLOSGhost* pGhost : aNear)
    {
        aGhosts.Add(pGhost);
        if (bRemove)
            pGhost->RemoveGhostVision();
    }
}

int CountLOSGhosts()
{
    return CLOSGhost::Cells().Count();
}

} // namespace Game

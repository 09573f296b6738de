#include "Game/Movement/GamePathing.h"
#include "Game/GameHooks.h"

#include "Game/Combat/AbilityShots.h"
#include "Game/Combat/FireStarter.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "Game/World/TilePathSummary.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

#include <array>
#include <cmath>

namespace Game
{

PFN_GET_WARP_GATE_DISTANCE g_pfnGetWarpGateDistance = nullptr;

namespace
{

constexpr float c_fSlowedMovementFactor = 2.0f;
constexpr float c_fSlowedMovementCost = 100.0f;
// A ground path through an enemy fire field costs this much more per tile.
constexpr float c_fEnemyFireFieldCost = 100.0f;
// The scale a request divides its influence cost by.
constexpr float c_fRequestCostScale = 1.0f;
// The balance's foot road factor follows the sixteen unit-type factors.
constexpr int c_iFootRoadFactor = 16;

// A tile this near a linked warp gate may lead through it: its estimate is no more than the
// distance to the gate.
constexpr float c_fGateEstimateReach = 16.0f;

// A road factor not above 0 (a type without "RoadFactor") would make road steps free: it counts as 1.
float RoadFactor(int i)
{
    const float f = i >= 0 && i <= c_iFootRoadFactor ? g_balance.m_afRoadFactor[i] : 0.0f;
    return f > 0.0f ? f : 1.0f;
}

Util::IPathing* s_pPathing = nullptr;
Util::ITileCurves* s_pTileCurves = nullptr;

CMapObj* MoverObj(const SGamePathingParams& gp)
{
    return gp.pMoverUnit ? static_cast<CMapObj*>(gp.pMoverUnit) : nullptr;
}

// Steepness (unless bSteepRule is off) and objects that are not units, each asked whether it
// blocks this request.
bool IsBlockedIgnoringUnits(CGameTile* pTile, const SGamePathingParams& gp, bool bSteepRule)
{
    const CMapObj* pMover = MoverObj(gp);
    if (bSteepRule && pTile->IsSteep() && !(pMover && pMover->IsAirborne()))
        return true;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (!pObj->CastToUnit() && pObj->IsBlockingForPathing(&gp))
            return true;
    return false;
}

bool TestOccupied(CGameTile* pTile, const SGamePathingParams& gp)
{
    const CMapObj* pMover = MoverObj(gp);
    return pMover ? pTile->IsOccupiedForObj(pMover) : IsBlockedWithoutMover(pTile, true);
}

bool TestBlockedByAny(CGameTile* pTile, const SGamePathingParams& gp)
{
    const CMapObj* pMover = MoverObj(gp);
    return pMover ? pTile->IsBlockedByAny(pMover) : IsBlockedWithoutMover(pTile, false);
}

bool TestSteepAndStructures(CGameTile* pTile, const SGamePathingParams& gp)
{
    return IsBlockedIgnoringUnits(pTile, gp, true);
}

bool TestStructures(CGameTile* pTile, const SGamePathingParams& gp)
{
    return IsBlockedIgnoringUnits(pTile, gp, false);
}

// A movement-reservation marker laid by another mover on the same level (air or ground).
bool HasOtherTrajectory(CGameTile* pTile, const CUnit* pUnit)
{
    Base::TLinkedList<CMarker>& aMarkers = pTile->GetMarkers(c_nTrajectoryMarkerKind);
    if (aMarkers.IsEmpty())
        return false;
    Base::TLinkedList<CMarker>::Itr it(aMarkers);
    for (CMarker* pMarker = it.Current(); pMarker; pMarker = it.Next())
    {
        const CUnit* pOther = static_cast<CEngineTrajectory*>(pMarker)->GetUnit();
        if (pOther != pUnit && pOther->IsAirborne() == pUnit->IsAirborne())
            return true;
    }
    return false;
}

// What a request's tile test answers for a tile that holds no object: only steepness can block
// it, or nothing can; a test of its own (set by the caller) is always asked.
enum EMPTY_TILE_RULE
{
    ETR_ASK_TEST,
    ETR_STEEP_BLOCKS,
    ETR_OPEN,
};

EMPTY_TILE_RULE EmptyTileRuleOf(const SGamePathingParams& gp)
{
    const CMapObj* pMover = MoverObj(gp);
    const bool bAirborne = pMover && pMover->IsAirborne();
    if (gp.pfnTileTest == &TestOccupied || gp.pfnTileTest == &TestSteepAndStructures)
        return bAirborne ? ETR_OPEN : ETR_STEEP_BLOCKS;
    if (gp.pfnTileTest == &TestBlockedByAny || gp.pfnTileTest == &TestStructures)
        return ETR_OPEN;
    return ETR_ASK_TEST;
}

// Planned paths through a tile cost (0.75 c)^0.65: the common counts are worked out once, by the
// library's powf at run time as the others are (the volatile keeps the compiler from folding them
// with its own, differently rounded, power).
float PlannedPathCost(int cPlanned)
{
    constexpr float c_fExponent = 0.65f;
    constexpr int c_cKept = 64;
    static const std::array<float, c_cKept> s_afCost = []
    {
        volatile float fExponent = c_fExponent;
        std::array<float, c_cKept> af{};
        for (int c = 0; c < c_cKept; ++c)
            af[size_t(c)] = std::pow(0.75f * float(c), float(fExponent));
        return af;
    }();
    return cPlanned < c_cKept ? s_afCost[size_t(cPlanned)] : std::pow(0.75f * float(cPlanned), c_fExponent);
}

// What planned paths add to a tile's cost by their count, for the counts a search reads from the
// flat counts: PlannedPathCost, or nothing for a request without path costs.
constexpr int c_cCountedExtras = 64;
const float* CountedExtraCosts(bool bPathCosts)
{
    static const std::array<float, c_cCountedExtras> s_afNone{};
    static const std::array<float, c_cCountedExtras> s_afPlanned = []
    {
        std::array<float, c_cCountedExtras> af{};
        for (int c = 1; c < c_cCountedExtras; ++c)
            af[size_t(c)] = PlannedPathCost(c);
        return af;
    }();
    return bPathCosts ? s_afPlanned.data() : s_afNone.data();
}

// The tile of a position already known to lie on the map: searches ask for millions, so the
// tile is found without checking the position again.
CGameTile* TileOnMap(const STilePos& tpos)
{
    return g_pFirstTile + tpos.TileIndex();
}

// The summary n of a tile with objects, and TPS_NO_BLOCKERS if none of them may block movers. Out of
// line, so that summing up a tile without objects saves no registers for the walk's calls.
[[gnu::noinline]] uint8_t SummaryWithObjects(CGameTile* pTile, uint8_t n)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->MayBlockMovers())
            return n;
    return uint8_t(n | TPS_NO_BLOCKERS);
}

// The first bits as sums of 0s and 1s: a chain of tests had the compiler work out every outcome first.
uint8_t PathSummaryOf(CGameTile* pTile)
{
    const bool bNoFields = pTile->GetMarkers(c_nFireStarterMarkerKind).IsEmpty() &
                           pTile->GetMarkers(c_nSlownessMarkerKind).IsEmpty();
    uint8_t n =
        uint8_t(TPS_KNOWN | unsigned(pTile->IsSteep()) * TPS_STEEP |
                unsigned(pTile->CheckTileFlag(TF_ROAD)) * TPS_ROAD | unsigned(bNoFields) * TPS_NO_FIELDS);
    if (!pTile->GetMarkers(c_nTrajectoryMarkerKind).IsEmpty())
        return n;
    if (pTile->IsEmpty())
    {
        n |= TPS_NO_OBJECTS | TPS_NO_BLOCKERS;
        if (pTile->GetPlannedPathCount() == 0 && (n & TPS_NO_FIELDS))
            n |= TPS_NO_EXTRA_COSTS;
        return n;
    }
    return SummaryWithObjects(pTile, n);
}

// The map's answers to Util's tile searches. One request at a time: BeginPathing holds it.
class CMapPathingSink final : public Util::IPathingSink
{
public:
    bool IsTileBlocked(const Util::STilePos& t) override
    {
        if (!m_pParams)
            return IsTileBlockedOutsideSearch(t);
        if (t.x <= 0 || t.y <= 0 || t.x >= m_map.nMaxX || t.y >= m_map.nMaxY)
            return true;
        // Most tiles hold nothing that may block and no reservation: their steepness alone
        // decides, read from the summary without touching the tile.
        const int i = m_map.IndexOf(t);
        uint8_t nSummary = m_map.anSummary[i];
        // A summary not known, or learnt before an object or marker left, is learnt again; most
        // tiles a unit has just left then decide by it after all.
        if (!(nSummary & m_nSummaryDecidesBit) && !((nSummary = LearnSummary(i)) & m_nSummaryDecidesBit))
            return IsOccupiedTileBlocked(m_map.pFirst + i);
        const bool bBlocked = (nSummary & m_nSteepBlocksBit) != 0;
        CheckSummary(i, bBlocked);
        return bBlocked;
    }
    // A linked warp gate the mover's player uses carries the path on from its partner's tile.
    void ApplyWarpGate(Util::STilePos& t, const Util::STilePos&) override
    {
        if (!m_bAnyGateLink || t.x < 0 || t.y < 0 || t.x >= g_nMapTileWidth || t.y >= g_nMapTileHeight)
            return;
        const IGamePlayer* pPlayer =
            m_pParams && m_pParams->pMoverUnit ? m_pParams->pMoverUnit->GetGamePlayer() : nullptr;
        const STileIndex tiPartner = g_pfnGetWarpGatePartnerTileFor(STileIndex(STilePos(t.x, t.y)), pPlayer);
        if (!tiPartner.IsOnMap())
            return;
        const STilePos tpos(tiPartner);
        t = Util::STilePos(tpos.x, tpos.y);
    }
    bool MayApplyWarpGates() override { return m_bAnyGateLink; }
    // IsGoalReached accepts tiles of a path-cost search and of the move engine's floods alone.
    bool MayAcceptGoals() override
    {
        return MayPathCostSearchDecideGoals() || (m_pParams && m_pParams->anPrivate[0] == c_nFloodRequest);
    }
    Base::CTileDir& CalcStepDirection(Base::CTileDir& dirOut, const Util::STilePos& from,
                                      const Util::STilePos& to) override
    {
        dirOut = Base::CTileDir(Base::TVector2D<int>(to.x - from.x, to.y - from.y));
        return dirOut;
    }
    bool IsGoalReached(const Util::STilePos& t, float fCost) override
    {
        const STilePos tpos(t.x, t.y);
        if (!tpos.IsOnMap())
            return false;
        bool bDecided = false;
        const bool bGoal = IsPathCostSearchGoal(tpos.GetGameTile(), fCost, bDecided);
        if (bDecided)
            return bGoal;
        // Flood searches of the move engine look for the nearest tile the mover may stand on;
        // searches for a destination end there alone.
        if (!m_pParams || m_pParams->anPrivate[0] != c_nFloodRequest)
            return false;
        return !IsTileBlocked(t);
    }
    void BeginPathing(void* pUserData) override
    {
        m_pParams = static_cast<SGamePathingParams*>(pUserData);
        m_map = SMapView::OfGame();
        const CUnit* pMover = m_pParams ? m_pParams->pMoverUnit : nullptr;
        m_nMovementClass = pMover ? pMover->GetMovementClass() : 0;
        m_iRoadFactor = pMover ? pMover->GetRoadFactorIndex() : -1;
        // Without a request a tile blocks when it is steep or holds anything but units.
        m_emptyTileRule = m_pParams ? EmptyTileRuleOf(*m_pParams) : ETR_STEEP_BLOCKS;
        // Without a mover every object but a unit blocks.
        m_nUnblockedBit = pMover ? TPS_NO_BLOCKERS : TPS_NO_OBJECTS;
        m_nSummaryDecidesBit = m_emptyTileRule != ETR_ASK_TEST ? m_nUnblockedBit : 0;
        m_nSteepBlocksBit = m_emptyTileRule == ETR_STEEP_BLOCKS ? TPS_STEEP : 0;
        m_bSummaryCosts = m_pParams && m_nMovementClass != 2;
        // Without a linked pair of gates on the map no step goes through one: the search need
        // not ask at every tile it enters (the map does not change during a search).
        STileIndex tiFirst, tiSecond;
        m_bAnyGateLink = g_pfnGetWarpGatePartnerTileFor &&
                         (!g_pfnGetWarpGateLinks || g_pfnGetWarpGateLinks(&tiFirst, &tiSecond, 1) > 0);
    }
    void EndPathing() override
    {
        m_pParams = nullptr;
        m_emptyTileRule = ETR_STEEP_BLOCKS;
        m_nUnblockedBit = TPS_NO_OBJECTS;
        m_nSummaryDecidesBit = 0;
        m_nSteepBlocksBit = 0;
        m_bSummaryCosts = false;
    }
    bool GetTileCostFactors(const Util::STilePos& t, float& fAdd, float& fMultiplier) override
    {
        fAdd = 0.0f;
        fMultiplier = 1.0f;
        const STilePos tpos(t.x, t.y);
        if (tpos.IsOnMap())
            CostFactorsOf(tpos.GetGameTile(), fAdd, fMultiplier);
        return true;
    }
    float GetTileExtraCost(const Util::STilePos& t) override
    {
        const STilePos tpos(t.x, t.y);
        return tpos.IsOnMap() ? ExtraCostOf(tpos.GetGameTile()) : 0.0f;
    }
    float GetTileInfluenceCost(const Util::STilePos& t) override
    {
        const STilePos tpos(t.x, t.y);
        return tpos.IsOnMap() ? InfluenceCostOf(STileIndex(tpos)) : 0.0f;
    }
    void GetTileCostParts(const Util::STilePos& t, float& fAdd, float& fMultiplier, float& fExtra,
                          float& fInfluence) override
    {
        fAdd = 0.0f;
        fMultiplier = 1.0f;
        fExtra = 0.0f;
        fInfluence = 0.0f;
        if (!m_pParams)
        {
            const SMapView map = SMapView::OfGame();
            if (map.IsOnMap(t))
                CostPartsOfTile(map, map.IndexOf(t), fAdd, fMultiplier, fExtra, fInfluence);
            return;
        }
        if (!m_map.IsOnMap(t))
            return;
        const int i = m_map.IndexOf(t);
        if (!m_bSummaryCosts)
        {
            m_map.anSummary[i] = PathSummaryOf(m_map.pFirst + i);
            CostPartsOfTile(m_map, i, fAdd, fMultiplier, fExtra, fInfluence);
            return;
        }
        // The summary is learnt again where the fast ways below cannot read it as it is (see
        // IsTileBlocked).
        constexpr uint8_t c_nPlannedOnly = TPS_NO_BLOCKERS | TPS_NO_FIELDS;
        uint8_t nSummary = m_map.anSummary[i];
        if (!(nSummary & TPS_NO_EXTRA_COSTS) && (nSummary & c_nPlannedOnly) != c_nPlannedOnly)
            nSummary = LearnSummary(i);
        // A tile with nothing on it costs its road factor: the tile itself need not be read.
        if (nSummary & TPS_NO_EXTRA_COSTS)
        {
            CheckSummary(i);
            RoadFactorOf(nSummary & TPS_ROAD, fMultiplier);
            fInfluence = InfluenceCostOf(i);
            return;
        }
        // One with nothing on it but planned paths (and objects that never block, which cost
        // nothing) costs them besides: only their count is read.
        if ((nSummary & c_nPlannedOnly) == c_nPlannedOnly)
        {
            CheckSummary(i);
            RoadFactorOf(nSummary & TPS_ROAD, fMultiplier);
            fExtra = PlannedPathsExtraCostOf(i);
            fInfluence = InfluenceCostOf(i);
            return;
        }
        CostPartsOfTile(m_map, i, fAdd, fMultiplier, fExtra, fInfluence);
    }
    // The summaries answer what the fast ways of IsTileBlocked and GetTileCostParts read from
    // them (the map's outer ring, which IsTileBlocked calls blocked, is the search's own), with
    // the planned-path counts, and a vehicle's pull towards roads is the map's road influence.
    void GetTileAnswerBytes(Util::STileAnswerBytes& answers) override
    {
        if (!m_pParams || m_map.nMaxX != m_map.cx - 1 || m_map.nMaxY != m_map.cy - 1)
            return;
        answers.anBytes = m_map.anSummary;
        answers.cx = m_map.cx;
        answers.cy = m_map.cy;
        answers.nBlockingDecides = m_nSummaryDecidesBit;
        answers.nBlocked = m_nSteepBlocksBit;
        if (!m_bSummaryCosts)
            return;
        answers.nCostDecides = TPS_NO_EXTRA_COSTS;
        answers.nCostRoad = TPS_ROAD;
        RoadFactorOf(false, answers.afMultiplier[0]);
        RoadFactorOf(true, answers.afMultiplier[1]);
        static_assert(c_fRequestCostScale == 1.0f, "the pull is the influence itself");
        if (m_nMovementClass == 1 && g_pMap)
            answers.afInfluencePull = g_pMap->GetRoadInfluences();
        if (g_acTilePlannedPaths.size() == size_t(m_map.cx) * size_t(m_map.cy))
        {
            answers.nCountedDecides = TPS_NO_BLOCKERS | TPS_NO_FIELDS;
            answers.acCount = g_acTilePlannedPaths.data();
            answers.afExtraOfCount = CountedExtraCosts((m_pParams->nFlags & GPF_PATH_COSTS) != 0);
            answers.cExtraOfCount = c_cCountedExtras;
        }
    }
    float GetAdditionalCost(const Util::STilePos&, const Util::STilePos&) override { return 0.0f; }
    float LimitEstimate(const Util::STilePos& t, float fEstimate) override
    {
        const STilePos tpos(t.x, t.y);
        if (!tpos.IsOnMap() || !g_pfnGetWarpGateDistance)
            return fEstimate;
        const float fGate = g_pfnGetWarpGateDistance(STileIndex(tpos));
        return fGate <= c_fGateEstimateReach && fGate < fEstimate ? fGate : fEstimate;
    }
    float GetAdditionalCostForward(const Util::STilePos& a, const Util::STilePos& b) override
    {
        return GetAdditionalCost(a, b);
    }

private:
    // The map as a search sees it: read from the game's globals once a search, since the sink is
    // asked millions of times.
    struct SMapView
    {
        CGameTile* pFirst = nullptr;
        // The tiles' path summaries (TilePathSummary.h).
        uint8_t* anSummary = nullptr;
        int cx = 0;
        int cy = 0;
        int nMaxX = -1;
        int nMaxY = -1;

        static SMapView OfGame()
        {
            return {g_pFirstTile, TilePathSummaries(), g_nMapTileWidth, g_nMapTileHeight, g_nMapMaxTileX, g_nMapMaxTileY};
        }
        bool IsOnMap(const Util::STilePos& t) const { return unsigned(t.x) < unsigned(cx) && unsigned(t.y) < unsigned(cy); }
        int IndexOf(const Util::STilePos& t) const { return t.y * cx + t.x; }
    };

    uint8_t LearnSummary(int i)
    {
        return m_map.anSummary[i] = PathSummaryOf(m_map.pFirst + i);
    }

    // Debug builds check every summary a search trusts against the tile: its steepness and road
    // as they are, and nothing claimed absent that is there (a marker or object gone since may
    // still be counted); and a blocking answered from it against the tile's own test.
    void CheckSummary([[maybe_unused]] int i) const
    {
#ifndef NDEBUG
        const uint8_t nKept = m_map.anSummary[i];
        const uint8_t nNow = PathSummaryOf(m_map.pFirst + i);
        BASE_ASSERT_TEXT((nKept & ~nNow) == 0 && ((nKept ^ nNow) & (TPS_KNOWN | TPS_STEEP | TPS_ROAD)) == 0,
                         "a tile's path summary holds what the tile says");
#endif
    }
    void CheckSummary(int i, [[maybe_unused]] bool bBlocked) const
    {
        CheckSummary(i);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(bBlocked == IsOccupiedTileBlocked(m_map.pFirst + i),
                         "a tile blocks as its summary says");
#endif
    }

    bool IsTileBlockedOutsideSearch(const Util::STilePos& t) const
    {
        if (t.x <= 0 || t.y <= 0 || t.x >= g_nMapMaxTileX || t.y >= g_nMapMaxTileY)
            return true;
        return IsBlockedWithoutMover(TileOnMap(STilePos(t.x, t.y)), true);
    }

    // Kept out of line, so that the common case above needs no frame.
    [[gnu::noinline]] bool IsOccupiedTileBlocked(CGameTile* pTile) const
    {
        if (!m_pParams)
            return IsBlockedWithoutMover(pTile, true);
        if (m_pParams->pMoverUnit && HasOtherTrajectory(pTile, m_pParams->pMoverUnit))
            return true;
        if (m_emptyTileRule != ETR_ASK_TEST && pTile->IsEmpty())
            return m_emptyTileRule == ETR_STEEP_BLOCKS && pTile->IsSteep();
        return m_pParams->IsTileBlocked(pTile);
    }

    // Vehicles and walkers go faster on roads.
    void RoadFactorOf(bool bRoad, float& fMultiplier) const
    {
        if (m_nMovementClass == 1 && bRoad)
            fMultiplier *= RoadFactor(m_iRoadFactor);
        else if (m_nMovementClass == 3 && bRoad)
            fMultiplier *= RoadFactor(c_iFootRoadFactor);
    }
    // fAdd and fMultiplier start at 0 and 1.
    void CostFactorsOf(CGameTile* pTile, float& fAdd, float& fMultiplier) const
    {
        if (m_nMovementClass == 2 && pTile->GetFlatness() < c_fSteepFlatness)
        {
            const float f = (c_fSteepFlatness - pTile->GetFlatness()) + 1.0f;
            fMultiplier *= f * f;
        }
        else
            RoadFactorOf(pTile->CheckTileFlag(TF_ROAD), fMultiplier);
        // An enemy slowness field takes twice the time and costs a fixed extra.
        const CUnit* pMover = m_pParams ? m_pParams->pMoverUnit : nullptr;
        if (pMover && !pTile->GetMarkers(c_nSlownessMarkerKind).IsEmpty() &&
            CSlownessShot::IsSlowedByEnemy(pTile, pMover))
        {
            fMultiplier *= c_fSlowedMovementFactor;
            fAdd += c_fSlowedMovementCost;
        }
    }
    float ExtraCostOf(CGameTile* pTile) const
    {
        if (!m_pParams || !(m_pParams->nFlags & GPF_PATH_COSTS))
            return 0.0f;
        float fCost = 0.0f;
        const CUnit* pUnit = m_pParams->pMoverUnit;
        if (m_nMovementClass != 2 && pUnit && !pTile->GetMarkers(c_nFireStarterMarkerKind).IsEmpty() &&
            CFireStarterImpl::IsInEnemyFireField(pUnit, pTile))
            fCost += c_fEnemyFireFieldCost;
        const int cPlanned = pTile->GetPlannedPathCount();
        if (cPlanned > 0)
            fCost += PlannedPathCost(cPlanned);
        if (!pTile->IsEmpty())
        {
            Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            {
                const CUnit* pOther = pObj->CastToUnit();
                if (pOther && pOther != pUnit && pOther->IsAirborne() == (m_nMovementClass == 2))
                    fCost += pOther->IsMovingToDestination() ? 100.0f : 1000.0f;
            }
        }
        Base::TLinkedList<CMarker>& aTrajectories = pTile->GetMarkers(c_nTrajectoryMarkerKind);
        if (!aTrajectories.IsEmpty())
        {
            Base::TLinkedList<CMarker>::Itr itM(aTrajectories);
            for (CMarker* pMarker = itM.Current(); pMarker; pMarker = itM.Next())
                if (static_cast<CEngineTrajectory*>(pMarker)->GetUnit() != pUnit)
                    fCost += 200.0f;
        }
        return fCost;
    }
    // What planned paths through the tile add, with path costs (0 without any).
    float PlannedPathsExtraCostOf(int iTile) const
    {
        if (!(m_pParams->nFlags & GPF_PATH_COSTS))
            return 0.0f;
        const int cPlanned = TilePlannedPathCount(iTile);
        return cPlanned > 0 ? PlannedPathCost(cPlanned) : 0.0f;
    }
    // What the tile's record says it costs; the parts start at 0, 1, 0 and 0.
    void CostPartsOfTile(const SMapView& map, int i, float& fAdd, float& fMultiplier, float& fExtra,
                         float& fInfluence) const
    {
        CGameTile* pTile = map.pFirst + i;
        CostFactorsOf(pTile, fAdd, fMultiplier);
        fExtra = ExtraCostOf(pTile);
        fInfluence = InfluenceCostOf(i);
    }
    // Vehicles are drawn towards roads.
    float InfluenceCostOf(int iTile) const
    {
        if (m_nMovementClass != 1 || !g_pMap)
            return 0.0f;
        return -g_pMap->GetRoadInfluence(STileIndex::Unchecked(iTile)) / c_fRequestCostScale;
    }

    SGamePathingParams* m_pParams = nullptr;
    SMapView m_map;
    int m_nMovementClass = 0;
    int m_iRoadFactor = -1;
    // What a tile with nothing on it answers; as without a request while none runs.
    EMPTY_TILE_RULE m_emptyTileRule = ETR_STEEP_BLOCKS;
    bool m_bAnyGateLink = false;
    // The summary bit that lets a tile's steepness alone decide its blocking.
    uint8_t m_nUnblockedBit = TPS_NO_OBJECTS;
    // The same, only where this request's empty-tile rule lets the summary decide (else none),
    // and the bit that then blocks (TPS_STEEP where steepness blocks, else none).
    uint8_t m_nSummaryDecidesBit = 0;
    uint8_t m_nSteepBlocksBit = 0;
    // Whether a search's costs may be read from the summaries (not for airborne movers).
    bool m_bSummaryCosts = false;
};

CMapPathingSink s_mapSink;

} // namespace

// A tile blocks a mover without a unit when it is steep or holds anything but units.
bool IsBlockedWithoutMover(CGameTile* pTile, bool bSteepRule)
{
    if (bSteepRule && pTile->IsSteep())
        return true;
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (!pObj->CastToUnit())
            return true;
    return false;
}

uint8_t LearnTilePathSummary(int iTile)
{
    uint8_t& nSummary = TilePathSummaries()[iTile];
    if (!(nSummary & TPS_KNOWN))
        nSummary = PathSummaryOf(g_pFirstTile + iTile);
    return nSummary;
}

SGamePathingParams SGamePathingParams::ForSearch(STileIndex tiStart, IGameUnit* pMover, uint32_t nFlags,
                                                 int cSearchLimit)
{
    SGamePathingParams params;
    params.tiStart = tiStart;
    params.pMover = pMover;
    params.nFlags = nFlags;
    params.cSearchLimit = cSearchLimit;
    params.InitPrivateVars();
    return params;
}

void SGamePathingParams::InitPrivateVars()
{
    if (!pMover)
        pMover = CUnit::GetNeutralSlave();
    pMoverUnit = pMover ? pMover->CastToUnit() : nullptr;
    const bool bSteepFree = (nFlags & GPF_STEEP_DOES_NOT_BLOCK) != 0;
    const bool bUnitsFree = (nFlags & GPF_UNITS_DO_NOT_BLOCK) != 0;
    if (bUnitsFree)
        pfnTileTest = bSteepFree ? &TestStructures : &TestSteepAndStructures;
    else
        pfnTileTest = bSteepFree ? &TestBlockedByAny : &TestOccupied;
    anPrivate[0] = anPrivate[1] = anPrivate[2] = 0;
}

void SGamePathingParams::InitPrivateVarsAndPathingParams(Util::SPathingParams& params, TTilePath* pResult,
                                                         const STilePos& tposDest, float fTolerance)
{
    InitPrivateVars();
    const STilePos tposStart(tiStart);
    params = Util::SPathingParams();
    params.pSink = &s_mapSink;
    params.xStart = tposStart.x;
    params.yStart = tposStart.y;
    params.xDest = tposDest.x;
    params.yDest = tposDest.y;
    if (pMoverUnit && pMoverUnit->GetPropeller())
        params.kinematics = pMoverUnit->GetPropeller()->AsMoveEngine()->GetKinematics();
    params.bAirborne = (nFlags & GPF_STEEP_DOES_NOT_BLOCK) != 0;
    params.bDestMayBeBlocked = (nFlags & GPF_DEST_MAY_BE_BLOCKED) != 0;
    params.cSearchLimit = cSearchLimit;
    params.fTolerance = fTolerance;
    params.pResult = pResult;
}

namespace
{

// The reachability test of placement: a path of the neutral slave within the search limit. Only a
// path that reached the destination counts: an unreachable one still leads to the nearest tile.
bool PathExists(STileIndex tiFrom, STileIndex tiTo, float fTolerance, int cSearchLimit)
{
    if (!tiFrom.IsOnMap() || !tiTo.IsOnMap())
        return false;
    if (STilePos::DistSquared(STilePos(tiFrom), STilePos(tiTo)) <= fTolerance * fTolerance)
        return true;
    SGamePathingParams gp;
    gp.tiStart = tiFrom;
    gp.cSearchLimit = cSearchLimit;
    TTilePath aPath;
    Util::SPathingParams params;
    gp.InitPrivateVarsAndPathingParams(params, &aPath, STilePos(tiTo), fTolerance);
    // Without a neutral slave to lend its speed the search would refuse to start: any positive
    // speed does, since only whether the tile is reached counts.
    if (!(params.kinematics.fTopSpeed > 0.0f))
        params.kinematics.fTopSpeed = 1.0f;
    // Neither the search cost nor the path beyond whether it ends at the destination is read: a
    // search that cannot reach it stops without counting the tiles the whole search would reach.
    // Set only when the map's sink accepts no goal of its own.
    params.bDestIsOnlyGoal = !MayPathCostSearchDecideGoals();
    FindPathEx(params, gp);
    return params.bIdealDest && !aPath.IsEmpty();
}

} // namespace

void CreateGamePathing()
{
    DestroyGamePathing();
    s_pTileCurves = Util::CreateTileCurves(1.0f, 100, 0.8f);
    s_pPathing = Util::CreatePathing(g_cMapTileCount + 9, s_pTileCurves,
                                     Util::STilePos(g_nMapTileWidth, g_nMapTileHeight), true);
    g_pfnPathExists = &PathExists;
}

void DestroyGamePathing()
{
    g_pfnPathExists = nullptr;
    if (s_pPathing)
        s_pPathing->Release();
    if (s_pTileCurves)
        s_pTileCurves->Release();
    s_pPathing = nullptr;
    s_pTileCurves = nullptr;
}

Util::IPathing* GetGamePathing()
{
    return s_pPathing;
}

Util::ITileCurves* GetGameTileCurves()
{
    return s_pTileCurves;
}

Util::IPathingSink* GetMapPathingSink()
{
    return &s_mapSink;
}

void FindPath(TTilePath& aResult, Util::SPathingParams& params, SGamePathingParams& gp,
              const STilePos& tposDest, float fTolerance)
{
    gp.InitPrivateVarsAndPathingParams(params, &aResult, tposDest, fTolerance);
    FindPathEx(params, gp);
}

void FindPath(TTilePath& aResult, SGamePathingParams& gp, const STilePos& tposDest, float fTolerance)
{
    Util::SPathingParams params;
    FindPath(aResult, params, gp, tposDest, fTolerance);
}

void FindPathEx(Util::SPathingParams& params, SGamePathingParams& gp)
{
    BASE_ASSERT(s_pPathing);
    if (!s_pPathing)
        return;
    params.pUserData = &gp;
    if (!params.pSink)
        params.pSink = &s_mapSink;
    // With a linked pair of gates on the map a tile near one may be nearer the goal than it looks.
    STileIndex tiFirst, tiSecond;
    params.bSinkEstimate = params.pSink == &s_mapSink && g_pfnGetWarpGateDistance && g_pfnGetWarpGateLinks &&
                           g_pfnGetWarpGateLinks(&tiFirst, &tiSecond, 1) > 0;
    if (gp.pMoverUnit)
    {
        const int nClass = gp.pMoverUnit->GetMovementClass();
        params.bSpecialClass = nClass == 1 || nClass == 2;
        if (const CMoveEngine* pEngine = gp.pMoverUnit->GetPropeller()->AsMoveEngineConst())
            params.dirStart = Base::CTileDir(Base::SDir2D(pEngine->GetFacingValue() + Base::c_fPi));
    }
    s_pPathing->FindPath(params);
}

} // namespace Game

#include "outside/Util/Pathing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Util
{

namespace
{

constexpr float c_fSqrt2 = 1.41421356f;
constexpr float c_fMinStepFactor = 0.05f;
constexpr float c_fTurnCost = 0.25f;

// Octile distance: straight steps plus diagonal steps.
float Estimate(int x, int y, int xDest, int yDest)
{
    const int dx = std::abs(x - xDest);
    const int dy = std::abs(y - yDest);
    const int lo = std::min(dx, dy);
    const int hi = std::max(dx, dy);
    return float(hi - lo) + float(lo) * c_fSqrt2;
}

int EighthTurns(Base::CTileDir a, Base::CTileDir b)
{
    if (!a.IsDirection() || !b.IsDirection())
        return 0;
    const int d = std::abs(a.ToInt() - b.ToInt()) % 8;
    return d > 4 ? 8 - d : d;
}

// One tile's search state and what the sink answered about it during the current search (its
// blocking and the parts of the cost of entering it), kept together so that a step touches one
// place in memory. A search asks about each tile once and reuses the answers, since every
// neighbour of a tile would ask again. Stamps tell the current search's entries from old ones.
struct STileNode
{
    uint32_t nVisitStamp = 0;
    float fG = 0.0f;
    int iParent = -1;
    uint32_t nBlockedStamp = 0;
    uint32_t nCostStamp = 0;
    bool bClosed = false;
    bool bBlocked = false;
    float fAdd = 0.0f;
    float fMultiplier = 1.0f;
    float fExtra = 0.0f;
    float fInfluence = 0.0f;
};

// Costs are never negative, so their bits order as the floats do: the heap compares integers.
uint32_t OrderBits(float f)
{
    uint32_t n;
    std::memcpy(&n, &f, sizeof n);
    return n;
}

struct SOpenEntry
{
    // f in the high half; the low half is inverted so that a higher g comes first.
    uint64_t nKey;
    uint32_t nSerial;
    int iTile;

    float G() const
    {
        const uint32_t n = ~uint32_t(nKey);
        float f;
        std::memcpy(&f, &n, sizeof f);
        return f;
    }
};

// Heap order: the top is the lowest f, then the highest g, then the earliest pushed. The order
// is total (serials are unique), so the pops follow from the pushes alone.
struct SIsWorse
{
    bool operator()(const SOpenEntry& a, const SOpenEntry& b) const
    {
        if (a.nKey != b.nKey)
            return a.nKey > b.nKey;
        return a.nSerial > b.nSerial;
    }
};

// The steps to the neighbours in the order they are tried, with and without diagonals.
struct SNeighbourSteps
{
    STilePos aStep[8];
    int cSteps = 0;

    explicit SNeighbourSteps(bool bDiagonals)
    {
        cSteps = bDiagonals ? 8 : 4;
        for (int d = 0; d < cSteps; ++d)
            aStep[d] = Base::CTileDir::FromInt(bDiagonals ? d : d * 2).GetStep();
    }
};

class CPathing final : public IPathing
{
public:
    CPathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals)
        : m_pCurves(pCurves), m_size(sizeMap), m_steps(bDiagonals)
    {
        const int cTiles = std::max(0, sizeMap.x) * std::max(0, sizeMap.y);
        const size_t cNodes = size_t(std::max(cTiles, cMaxNodes));
        m_aNodes.assign(cNodes, STileNode());
    }

    void Release() override { delete this; }

    void FindPath(SPathingParams& params) override;

    float GetTileCrossingTime(const ITileCurves::STileRouteConfig& config,
                              const SKinematicProperties& kin) override
    {
        if (config.bStanding || m_pCurves == nullptr)
            return 0.0f;
        float fEntry = 0.0f, fExit = 0.0f;
        m_pCurves->GetRouteSpeeds(config, kin, fEntry, fExit);
        CKinematicSim sim(kin);
        sim.InitWithFastestTransitTime(fEntry, fExit, m_pCurves->GetRouteLength(config));
        return std::max(0.0f, sim.GetTransitTime());
    }

private:
    bool IsOnMap(const STilePos& t) const { return t.x >= 0 && t.y >= 0 && t.x < m_size.x && t.y < m_size.y; }
    int Index(const STilePos& t) const { return t.y * m_size.x + t.x; }
    STilePos PosOf(int i) const { return STilePos(i % m_size.x, i / m_size.x); }

    STileNode& Node(int i) { return m_aNodes[size_t(i)]; }
    bool IsVisited(const STileNode& node) const { return node.nVisitStamp == m_nStamp; }
    void Visit(STileNode& node, float fG, int iParent)
    {
        node.nVisitStamp = m_nStamp;
        node.fG = fG;
        node.iParent = iParent;
        node.bClosed = false;
    }

    void Push(float fF, float fG, int iTile)
    {
        const uint64_t nKey = uint64_t(OrderBits(fF)) << 32 | uint64_t(~OrderBits(fG));
        m_open.push_back({nKey, m_nSerial++, iTile});
        std::push_heap(m_open.begin(), m_open.end(), SIsWorse());
    }

    // The sink's answers hold for the whole search: it runs synchronously on a map that does
    // not change meanwhile.
    bool IsBlocked(IPathingSink& sink, const STilePos& t)
    {
        STileNode& a = Node(Index(t));
        if (a.nBlockedStamp != m_nStamp)
        {
            a.nBlockedStamp = m_nStamp;
            a.bBlocked = sink.IsTileBlocked(t);
        }
        return a.bBlocked;
    }

    float StepCost(IPathingSink& sink, const STilePos& to, float fDist)
    {
        STileNode& a = Node(Index(to));
        if (a.nCostStamp != m_nStamp)
        {
            a.nCostStamp = m_nStamp;
            a.fAdd = 0.0f;
            a.fMultiplier = 1.0f;
            sink.GetTileCostFactors(to, a.fAdd, a.fMultiplier);
            a.fExtra = sink.GetTileExtraCost(to);
            a.fInfluence = sink.GetTileInfluenceCost(to);
        }
        float fCost = (fDist * a.fMultiplier + a.fAdd) + a.fExtra + a.fInfluence;
        return std::max(fCost, fDist * c_fMinStepFactor);
    }

    bool IsGoal(IPathingSink& sink, const SPathingParams& p, const STilePos& t, float fG) const
    {
        if (!m_bFlood)
        {
            if (p.fTolerance < 0.0f)
            {
                if (t.x == p.xDest && t.y == p.yDest)
                    return true;
            }
            else
            {
                const float dx = float(t.x - p.xDest);
                const float dy = float(t.y - p.yDest);
                if (dx * dx + dy * dy <= p.fTolerance * p.fTolerance)
                    return true;
            }
        }
        return sink.IsGoalReached(t, fG);
    }

    void WritePath(SPathingParams& p, int iEnd, int iStart) const
    {
        if (p.pResult == nullptr || iEnd == iStart)
            return;
        for (int i = iEnd; i != -1; i = m_aNodes[size_t(i)].iParent)
            p.pResult->Add(PosOf(i));
    }

    void Expand(IPathingSink& sink, const SPathingParams& p, int iTile, bool bFromStart);

    static float EstimateFrom(IPathingSink& sink, const SPathingParams& p, const STilePos& t)
    {
        const float fH = Estimate(t.x, t.y, p.xDest, p.yDest);
        return p.bSinkEstimate ? sink.LimitEstimate(t, fH) : fH;
    }

    ITileCurves* m_pCurves;
    STilePos m_size;
    SNeighbourSteps m_steps;
    bool m_bFlood = false;
    uint32_t m_nStamp = 0;
    uint32_t m_nSerial = 0;
    std::vector<STileNode> m_aNodes;
    std::vector<SOpenEntry> m_open;
};

void CPathing::Expand(IPathingSink& sink, const SPathingParams& p, int iTile, bool bFromStart)
{
    const STilePos from = PosOf(iTile);
    const float fG = Node(iTile).fG;
    for (int d = 0; d < m_steps.cSteps; ++d)
    {
        const STilePos step = m_steps.aStep[d];
        STilePos to = from + step;
        if (!IsOnMap(to))
            continue;
        const bool bOpenDest = p.bDestMayBeBlocked && !m_bFlood && to.x == p.xDest && to.y == p.yDest;
        if (!bOpenDest && IsBlocked(sink, to))
            continue;
        const bool bDiagonal = step.x != 0 && step.y != 0;
        if (bDiagonal && !p.bAirborne &&
            (IsBlocked(sink, STilePos(from.x + step.x, from.y)) || IsBlocked(sink, STilePos(from.x, from.y + step.y))))
            continue;
        float fCost = StepCost(sink, to, bDiagonal ? c_fSqrt2 : 1.0f);
        if (bFromStart && p.dirStart.IsDirection())
        {
            Base::CTileDir dirStep;
            sink.CalcStepDirection(dirStep, from, to);
            // The start direction points back from the start: the mover faces its opposite.
            fCost += c_fTurnCost * float(EighthTurns(p.dirStart.Opposite(), dirStep));
        }
        const STilePos entered = to;
        sink.ApplyWarpGate(to, entered);
        if (!IsOnMap(to))
            continue;
        const int iTo = Index(to);
        const float fNewG = fG + fCost;
        STileNode& nodeTo = Node(iTo);
        if (IsVisited(nodeTo) && (nodeTo.bClosed || nodeTo.fG <= fNewG))
            continue;
        Visit(nodeTo, fNewG, iTile);
        const float fH = m_bFlood ? 0.0f : EstimateFrom(sink, p, to);
        Push(fNewG + fH, fNewG, iTo);
    }
}

void CPathing::FindPath(SPathingParams& p)
{
    p.bIdealDest = false;
    p.bSuccess = false;
    p.nSearchCost = 0;
    if (p.pResult != nullptr)
        p.pResult->RemoveAll();
    const STilePos start(p.xStart, p.yStart);
    if (p.pSink == nullptr || !IsOnMap(start) || !(p.kinematics.fTopSpeed > 0.0f))
        return;
    IPathingSink& sink = *p.pSink;
    sink.BeginPathing(p.pUserData);

    m_bFlood = p.xDest == -1 && p.yDest == -1;
    if (++m_nStamp == 0)
    {
        std::fill(m_aNodes.begin(), m_aNodes.end(), STileNode());
        m_nStamp = 1;
    }
    m_nSerial = 0;
    m_open.clear();

    const int iStart = Index(start);
    Visit(Node(iStart), 0.0f, -1);
    Push(m_bFlood ? 0.0f : EstimateFrom(sink, p, start), 0.0f, iStart);

    int iBest = iStart;
    float fBestH = m_bFlood ? 0.0f : EstimateFrom(sink, p, start);
    int iGoal = -1;
    int cExpanded = 0;
    while (!m_open.empty())
    {
        std::pop_heap(m_open.begin(), m_open.end(), SIsWorse());
        const SOpenEntry e = m_open.back();
        m_open.pop_back();
        STileNode& node = Node(e.iTile);
        if (node.bClosed || e.G() != node.fG)
            continue;
        node.bClosed = true;
        const STilePos t = PosOf(e.iTile);
        if (IsGoal(sink, p, t, e.G()))
        {
            iGoal = e.iTile;
            break;
        }
        if (!m_bFlood)
        {
            const float fH = EstimateFrom(sink, p, t);
            if (fH < fBestH)
            {
                fBestH = fH;
                iBest = e.iTile;
            }
        }
        if (p.cSearchLimit > 0 && cExpanded >= p.cSearchLimit)
            break;
        ++cExpanded;
        Expand(sink, p, e.iTile, e.iTile == iStart);
    }

    p.nSearchCost = cExpanded;
    if (iGoal != -1)
    {
        p.bIdealDest = true;
        p.bSuccess = true;
        WritePath(p, iGoal, iStart);
    }
    else if (!m_bFlood && iBest != iStart)
    {
        p.bSuccess = true;
        WritePath(p, iBest, iStart);
    }
    sink.EndPathing();
}

} // namespace

IPathing* CreatePathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals)
{
    return new CPathing(cMaxNodes, pCurves, sizeMap, bDiagonals);
}

} // namespace Util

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
// blocking and the costs of entering it straight and diagonally), kept together in one flat
// array of small records so that a step touches one place in memory. A search asks about each
// tile once and reuses the answers, since every neighbour of a tile would ask again. Stamps tell
// the current search's entries from old ones, so a search clears nothing (the array is cleared
// once when the stamps wrap).
struct STileNode
{
    float fG;
    int iParent;
    // The whole cost of entering the tile by a straight and by a diagonal step.
    float fStraightCost;
    float fDiagonalCost;
    uint16_t nVisitStamp; // fG, iParent and NF_CLOSED hold for this search
    uint16_t nAnswerStamp; // the sink's answers (NF_BLOCKED_KNOWN, NF_COST_KNOWN) hold for it
    uint8_t nFlags;
};
constexpr uint8_t NF_CLOSED = 1;
constexpr uint8_t NF_BLOCKED_KNOWN = 2;
constexpr uint8_t NF_BLOCKED = 4;
constexpr uint8_t NF_COST_KNOWN = 8;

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
    // Heap order: the top is the lowest f, then the highest g, then the earliest pushed. The
    // order is total (serials are unique), so the pops follow from the pushes alone, whatever
    // the heap's shape.
    bool IsBefore(const SOpenEntry& o) const { return nKey != o.nKey ? nKey < o.nKey : nSerial < o.nSerial; }
};

// The open list: a min-heap of four children a node in an array that keeps its storage from
// search to search, so that after the first searches no push allocates. Four children a node
// halve the levels a pop walks down, and siblings share a cache line.
class COpenHeap
{
public:
    void Reserve(size_t c) { m_a.reserve(c); }
    void Clear() { m_a.clear(); }
    bool IsEmpty() const { return m_a.empty(); }

    void Push(const SOpenEntry& e)
    {
        size_t i = m_a.size();
        m_a.push_back(e);
        SOpenEntry* a = m_a.data();
        while (i > 0)
        {
            const size_t iUp = (i - 1) / 4;
            if (!e.IsBefore(a[iUp]))
                break;
            a[i] = a[iUp];
            i = iUp;
        }
        a[i] = e;
    }

    SOpenEntry Pop()
    {
        const SOpenEntry top = m_a[0];
        const SOpenEntry last = m_a.back();
        m_a.pop_back();
        const size_t c = m_a.size();
        if (c == 0)
            return top;
        SOpenEntry* a = m_a.data();
        size_t i = 0;
        for (;;)
        {
            const size_t iFirst = 4 * i + 1;
            if (iFirst >= c)
                break;
            size_t iBest = iFirst;
            const size_t iEnd = std::min(iFirst + 4, c);
            for (size_t j = iFirst + 1; j < iEnd; ++j)
                if (a[j].IsBefore(a[iBest]))
                    iBest = j;
            if (!a[iBest].IsBefore(last))
                break;
            a[i] = a[iBest];
            i = iBest;
        }
        a[i] = last;
        return top;
    }

private:
    std::vector<SOpenEntry> m_a;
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
        m_aNodes.assign(cNodes, STileNode{});
        m_open.Reserve(cNodes);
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
    bool IsOnMap(const STilePos& t) const
    {
        return unsigned(t.x) < unsigned(m_size.x) && unsigned(t.y) < unsigned(m_size.y);
    }
    int Index(const STilePos& t) const { return t.y * m_size.x + t.x; }
    STilePos PosOf(int i) const { return STilePos(i % m_size.x, i / m_size.x); }

    STileNode& Node(int i) { return m_aNodes[size_t(i)]; }
    bool IsVisited(const STileNode& node) const { return node.nVisitStamp == m_nStamp; }
    static bool IsClosed(const STileNode& node) { return (node.nFlags & NF_CLOSED) != 0; }
    void Visit(STileNode& node, float fG, int iParent)
    {
        node.nVisitStamp = m_nStamp;
        node.fG = fG;
        node.iParent = iParent;
        node.nFlags &= uint8_t(~NF_CLOSED);
    }
    // Forgets the answers of an earlier search.
    void RefreshAnswers(STileNode& node) const
    {
        if (node.nAnswerStamp != m_nStamp)
        {
            node.nAnswerStamp = m_nStamp;
            node.nFlags &= NF_CLOSED;
        }
    }

    void Push(float fF, float fG, int iTile)
    {
        const uint64_t nKey = uint64_t(OrderBits(fF)) << 32 | uint64_t(~OrderBits(fG));
        m_open.Push({nKey, m_nSerial++, iTile});
    }

    // The sink's answers hold for the whole search: it runs synchronously on a map that does
    // not change meanwhile.
    bool IsBlocked(IPathingSink& sink, STileNode& a, const STilePos& t)
    {
        RefreshAnswers(a);
        if (!(a.nFlags & NF_BLOCKED_KNOWN))
            a.nFlags |= uint8_t(NF_BLOCKED_KNOWN | (sink.IsTileBlocked(t) ? NF_BLOCKED : 0));
        return (a.nFlags & NF_BLOCKED) != 0;
    }
    bool IsBlocked(IPathingSink& sink, const STilePos& t) { return IsBlocked(sink, Node(Index(t)), t); }

    // Entering a tile costs (d * multiplier + add) + extra + influence, never below
    // d * c_fMinStepFactor; both step lengths are worked out at the first ask.
    float StepCost(IPathingSink& sink, STileNode& a, const STilePos& to, bool bDiagonal)
    {
        RefreshAnswers(a);
        if (!(a.nFlags & NF_COST_KNOWN))
        {
            a.nFlags |= NF_COST_KNOWN;
            float fAdd = 0.0f, fMultiplier = 1.0f;
            sink.GetTileCostFactors(to, fAdd, fMultiplier);
            const float fExtra = sink.GetTileExtraCost(to);
            const float fInfluence = sink.GetTileInfluenceCost(to);
            a.fStraightCost = std::max((((1.0f * fMultiplier + fAdd) + fExtra) + fInfluence), 1.0f * c_fMinStepFactor);
            a.fDiagonalCost =
                std::max((((c_fSqrt2 * fMultiplier + fAdd) + fExtra) + fInfluence), c_fSqrt2 * c_fMinStepFactor);
        }
        return bDiagonal ? a.fDiagonalCost : a.fStraightCost;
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
    bool m_bWarpGates = true;
    // The destination's index when it may be entered although blocked, else -1.
    int m_iOpenDest = -1;
    uint16_t m_nStamp = 0;
    uint32_t m_nSerial = 0;
    std::vector<STileNode> m_aNodes;
    COpenHeap m_open;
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
        const int iEntered = Index(to);
        STileNode& nodeEntered = Node(iEntered);
        if (iEntered != m_iOpenDest && IsBlocked(sink, nodeEntered, to))
            continue;
        const bool bDiagonal = step.x != 0 && step.y != 0;
        if (bDiagonal && !p.bAirborne &&
            (IsBlocked(sink, STilePos(from.x + step.x, from.y)) || IsBlocked(sink, STilePos(from.x, from.y + step.y))))
            continue;
        float fCost = StepCost(sink, nodeEntered, to, bDiagonal);
        if (bFromStart && p.dirStart.IsDirection())
        {
            Base::CTileDir dirStep;
            sink.CalcStepDirection(dirStep, from, to);
            // The start direction points back from the start: the mover faces its opposite.
            fCost += c_fTurnCost * float(EighthTurns(p.dirStart.Opposite(), dirStep));
        }
        int iTo = iEntered;
        if (m_bWarpGates)
        {
            const STilePos entered = to;
            sink.ApplyWarpGate(to, entered);
            if (!IsOnMap(to))
                continue;
            iTo = Index(to);
        }
        const float fNewG = fG + fCost;
        STileNode& nodeTo = Node(iTo);
        if (IsVisited(nodeTo) && (IsClosed(nodeTo) || nodeTo.fG <= fNewG))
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
    m_bWarpGates = sink.MayApplyWarpGates();
    const STilePos dest(p.xDest, p.yDest);
    m_iOpenDest = p.bDestMayBeBlocked && !m_bFlood && IsOnMap(dest) ? Index(dest) : -1;
    if (++m_nStamp == 0)
    {
        std::fill(m_aNodes.begin(), m_aNodes.end(), STileNode{});
        m_nStamp = 1;
    }
    m_nSerial = 0;
    m_open.Clear();

    const int iStart = Index(start);
    Visit(Node(iStart), 0.0f, -1);
    Push(m_bFlood ? 0.0f : EstimateFrom(sink, p, start), 0.0f, iStart);

    int iBest = iStart;
    float fBestH = m_bFlood ? 0.0f : EstimateFrom(sink, p, start);
    int iGoal = -1;
    int cExpanded = 0;
    while (!m_open.IsEmpty())
    {
        const SOpenEntry e = m_open.Pop();
        STileNode& node = Node(e.iTile);
        if (IsClosed(node) || e.G() != node.fG)
            continue;
        node.nFlags |= NF_CLOSED;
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

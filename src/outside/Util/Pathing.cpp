#include "outside/Util/Pathing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

struct SOpenEntry
{
    float fF;
    float fG;
    uint32_t nSerial;
    int iTile;
};

// Heap order: the top is the lowest f, then the highest g, then the earliest pushed.
bool IsWorse(const SOpenEntry& a, const SOpenEntry& b)
{
    if (a.fF != b.fF)
        return a.fF > b.fF;
    if (a.fG != b.fG)
        return a.fG < b.fG;
    return a.nSerial > b.nSerial;
}

class CPathing final : public IPathing
{
public:
    CPathing(int cMaxNodes, ITileCurves* pCurves, const STilePos& sizeMap, bool bDiagonals)
        : m_pCurves(pCurves), m_size(sizeMap), m_bDiagonals(bDiagonals)
    {
        const int cTiles = std::max(0, sizeMap.x) * std::max(0, sizeMap.y);
        const size_t cNodes = size_t(std::max(cTiles, cMaxNodes));
        m_afG.assign(cNodes, 0.0f);
        m_aiParent.assign(cNodes, -1);
        m_anStamp.assign(cNodes, 0);
        m_abClosed.assign(cNodes, 0);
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

    bool IsVisited(int i) const { return m_anStamp[size_t(i)] == m_nStamp; }
    void Visit(int i, float fG, int iParent)
    {
        m_anStamp[size_t(i)] = m_nStamp;
        m_afG[size_t(i)] = fG;
        m_aiParent[size_t(i)] = iParent;
        m_abClosed[size_t(i)] = 0;
    }

    void Push(float fF, float fG, int iTile)
    {
        m_open.push_back({fF, fG, m_nSerial++, iTile});
        std::push_heap(m_open.begin(), m_open.end(), IsWorse);
    }

    float StepCost(IPathingSink& sink, const STilePos& to, float fDist)
    {
        float fAdd = 0.0f, fMul = 1.0f;
        sink.GetTileCostFactors(to, fAdd, fMul);
        float fCost = (fDist * fMul + fAdd) + sink.GetTileExtraCost(to) + sink.GetTileInfluenceCost(to);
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
        for (int i = iEnd; i != -1; i = m_aiParent[size_t(i)])
            p.pResult->Add(PosOf(i));
    }

    void Expand(IPathingSink& sink, const SPathingParams& p, int iTile, bool bFromStart);

    ITileCurves* m_pCurves;
    STilePos m_size;
    bool m_bDiagonals;
    bool m_bFlood = false;
    uint32_t m_nStamp = 0;
    uint32_t m_nSerial = 0;
    std::vector<float> m_afG;
    std::vector<int> m_aiParent;
    std::vector<uint32_t> m_anStamp;
    std::vector<uint8_t> m_abClosed;
    std::vector<SOpenEntry> m_open;
};

void CPathing::Expand(IPathingSink& sink, const SPathingParams& p, int iTile, bool bFromStart)
{
    const STilePos from = PosOf(iTile);
    const float fG = m_afG[size_t(iTile)];
    const int cDirs = m_bDiagonals ? 8 : 4;
    for (int d = 0; d < cDirs; ++d)
    {
        const Base::CTileDir dir = m_bDiagonals ? Base::CTileDir::FromInt(d) : Base::CTileDir::FromInt(d * 2);
        const STilePos step = dir.GetStep();
        STilePos to = from + step;
        if (!IsOnMap(to))
            continue;
        const bool bOpenDest = p.bDestMayBeBlocked && !m_bFlood && to.x == p.xDest && to.y == p.yDest;
        if (!bOpenDest && sink.IsTileBlocked(to))
            continue;
        const bool bDiagonal = step.x != 0 && step.y != 0;
        if (bDiagonal && !p.bAirborne &&
            (sink.IsTileBlocked(STilePos(from.x + step.x, from.y)) ||
             sink.IsTileBlocked(STilePos(from.x, from.y + step.y))))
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
        if (IsVisited(iTo) && (m_abClosed[size_t(iTo)] || m_afG[size_t(iTo)] <= fNewG))
            continue;
        Visit(iTo, fNewG, iTile);
        const float fH = m_bFlood ? 0.0f : Estimate(to.x, to.y, p.xDest, p.yDest);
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
        std::fill(m_anStamp.begin(), m_anStamp.end(), 0u);
        m_nStamp = 1;
    }
    m_nSerial = 0;
    m_open.clear();

    const int iStart = Index(start);
    Visit(iStart, 0.0f, -1);
    Push(m_bFlood ? 0.0f : Estimate(start.x, start.y, p.xDest, p.yDest), 0.0f, iStart);

    int iBest = iStart;
    float fBestH = m_bFlood ? 0.0f : Estimate(start.x, start.y, p.xDest, p.yDest);
    int iGoal = -1;
    int cExpanded = 0;
    while (!m_open.empty())
    {
        std::pop_heap(m_open.begin(), m_open.end(), IsWorse);
        const SOpenEntry e = m_open.back();
        m_open.pop_back();
        if (m_abClosed[size_t(e.iTile)] || e.fG != m_afG[size_t(e.iTile)])
            continue;
        m_abClosed[size_t(e.iTile)] = 1;
        const STilePos t = PosOf(e.iTile);
        if (IsGoal(sink, p, t, e.fG))
        {
            iGoal = e.iTile;
            break;
        }
        if (!m_bFlood)
        {
            const float fH = Estimate(t.x, t.y, p.xDest, p.yDest);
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

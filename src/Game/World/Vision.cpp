#include "Game/World/Vision.h"

#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/Players/Team.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Plotter.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>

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

void RescanAttackers(CGameTile* pTile)
{
    if (g_pfnRescanAttackersOnTile && !pTile->IsEmpty())
        g_pfnRescanAttackersOnTile(pTile);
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
        Base::TList<CViewer> aTaken;
        for (int i = 0; i < cTaken; ++i)
            aTaken.Add(m_aQueue[i]);
        for (int i = 0; i < cTaken; ++i)
            m_aQueue.RemoveAt(0);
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

class CLOSGhost final : public ITriggerable, public ILOSGhost
{
public:
    CLOSGhost(bool bImmediate, int ticksDelay, STileIndex ti, float fEyeHeight, int idTeam)
        : m_bFirstTrigger(bImmediate), m_ticksDelay(ticksDelay), m_fEyeHeight(fEyeHeight), m_idTeam(idTeam),
          m_ti(ti)
    {
        Ghosts().Add(this);
        AddToTimeLine(bImmediate ? 0 : ticksDelay);
    }

    static Base::TList<CLOSGhost>& Ghosts()
    {
        static Base::TList<CLOSGhost> s_aGhosts;
        return s_aGhosts;
    }

    STileIndex GetTileIndex() const { return m_ti; }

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
        Ghosts().Remove(this);
        delete this;
    }

    bool m_bFirstTrigger;
    int m_ticksDelay;
    float m_fEyeHeight;
    int m_idTeam;
    STileIndex m_ti;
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
    delete s_pScheduler;
    s_pScheduler = nullptr;
}

// ---- team-level tile operations ----

void AddTileVision(const IGameTeam* pTeam, STileIndex ti)
{
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision || !ti.IsOnMap())
        return;
    uint16_t& nCount = anVision[ti.i];
    const bool bWasSeen = nCount > 1;
    nCount = nCount == 0 ? 2 : uint16_t(nCount + 1);
    if (bWasSeen)
        return;
    CGameTile* pTile = g_pFirstTile + ti.i;
    RescanAttackers(pTile);
    if (Base::TLinkedList<CLastSeenObj>* pList = GetLastSeenList(pTeam, ti))
        pList->DestroyAll();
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
    {
        CGameTile* pTile = g_pFirstTile + ti.i;
        RescanAttackers(pTile);
        pTile->RememberObjectsOnTile(pTeam);
    }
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
    CGameTile* pTile = g_pFirstTile + ti.i;
    RescanAttackers(pTile);
    pTile->RememberObjectsOnTile(pTeam);
}

void ExploreTileForAllTeams(STileIndex ti)
{
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        ExploreTile(ti, g_aTeams_IncludeNeutral[i]);
}

void AddVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti)
{
    ++g_cLOSAdds;
    LosTimer().Start();
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision)
        return LosTimer().Stop();
    // A tile seen already only counts one more; the first sight takes the full path.
    WalkRays(fEyeHeight, ti,
             [pTeam, anVision](int iTile)
             {
                 if (anVision[iTile] > 1)
                     ++anVision[iTile];
                 else
                     AddTileVision(pTeam, STileIndex::Unchecked(iTile));
             });
    LosTimer().Stop();
}

void RemoveVisionAt(const IGameTeam* pTeam, float fEyeHeight, STileIndex ti)
{
    LosTimer().Start();
    uint16_t* anVision = GetTeamVisionCounts(pTeam);
    if (!anVision)
        return LosTimer().Stop();
    // Only a tile that drops to explored takes the full path.
    WalkRays(fEyeHeight, ti,
             [pTeam, anVision](int iTile)
             {
                 if (anVision[iTile] > 2)
                     --anVision[iTile];
                 else
                     RemoveTileVision(pTeam, STileIndex::Unchecked(iTile));
             });
    LosTimer().Stop();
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
    Base::TList<CLOSGhost> aNear;
    {
        Base::TList<CLOSGhost>& aAll = CLOSGhost::Ghosts();
        for (int i = 0; i < aAll.Count(); ++i)
            if (aAll[i]->GetTileIndex().ToPos().Dist(posCentre) <= c_fGhostReach)
                aNear.Add(aAll[i]);
    }
    for (int i = 0; i < aNear.Count(); ++i)
    {
        aGhosts.Add(aNear[i]);
        if (bRemove)
            aNear[i]->RemoveGhostVision();
    }
}

int CountLOSGhosts()
{
    return CLOSGhost::Ghosts().Count();
}

} // namespace Game

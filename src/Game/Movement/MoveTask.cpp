#include "Game/Movement/MoveTask.h"

#include "Game/World/GameTile.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/World/Map.h"
#include "Game/World/TilePathSummary.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/TileText.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nAsyncChannel = 12;
constexpr int c_cSearchLimit = 1792;
constexpr int c_cRetries = 8;
constexpr float c_fHighLevelTolerance = 5.0f;
constexpr float c_fMinHighLevelSpeedCap = 12.0f;
constexpr int c_nStuckSearchRing = 20;

std::deque<Base::TRef<ITask>> s_aPending[2];
Base::TList<CUnit> s_aUnitsMoveEnded;

// The reservation rooms of ended move tasks, lent to the next tasks that need room: most moves
// would otherwise allocate one. A room is grown to a power of two so that it fits many paths, and
// only a few are kept. What a room held is never read: each entry is written before it is read.
template <class TEntry> class TKeptRooms
{
public:
    // A room of at least cMin entries; cRoom becomes its size.
    std::unique_ptr<TEntry[]> Take(int cMin, int& cRoom)
    {
        for (size_t i = m_aRooms.size(); i-- > 0;)
            if (m_aRooms[i].cRoom >= cMin)
            {
                SRoom room = std::move(m_aRooms[i]);
                m_aRooms[i] = std::move(m_aRooms.back());
                m_aRooms.pop_back();
                cRoom = room.cRoom;
                return std::move(room.a);
            }
        cRoom = int(std::bit_ceil(unsigned(std::max(cMin, c_cLeastRoom))));
        return std::make_unique_for_overwrite<TEntry[]>(size_t(cRoom));
    }
    void Keep(std::unique_ptr<TEntry[]> a, int cRoom)
    {
        if (a && m_aRooms.size() < c_cMostKept)
            m_aRooms.push_back(SRoom{std::move(a), cRoom});
    }

private:
    static constexpr int c_cLeastRoom = 256;
    static constexpr size_t c_cMostKept = 32;
    struct SRoom
    {
        std::unique_ptr<TEntry[]> a;
        int cRoom;
    };
    std::vector<SRoom> m_aRooms;
};
// Never destroyed: a task ended during the program's exit still gives its room back.
template <class TEntry> TKeptRooms<TEntry>& KeptRooms()
{
    static TKeptRooms<TEntry>* const s_pRooms = new TKeptRooms<TEntry>;
    return *s_pRooms;
}

Base::CString DescribeTile(const STilePos& tpos)
{
    return Base::CString(32, u"(%d, %d)", tpos.x, tpos.y);
}

bool IsUnitOnTrajectory(CGameTile* pTile, const CUnit* pMover)
{
    Base::TLinkedList<CMarker>::Itr it(pTile->GetMarkers(c_nTrajectoryMarkerKind));
    for (CMarker* pMarker = it.Current(); pMarker; pMarker = it.Next())
    {
        const CUnit* pOther = static_cast<CEngineTrajectory*>(pMarker)->GetUnit();
        if (pOther != pMover && pOther->IsAirborne() == pMover->IsAirborne())
            return true;
    }
    return false;
}

bool IsTileFreeOfObjects(CGameTile* pTile, void*)
{
    return pTile->IsEmpty();
}

bool HasNoWarpGate(CGameTile* pTile, void*)
{
    return pTile->FindMapObjInList(MO_WARP_GATE, false) == nullptr;
}

// The tile of a warp gate on the tile or its eight neighbours (in tile order), else the tile.
STilePos GateTileNear(const STilePos& tpos)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (t.IsOnMap() && !HasNoWarpGate(t.GetGameTile(), nullptr))
                return t;
        }
    return tpos;
}

// A route neighbour beyond a diagonal step lies across a warp gate: the gate beside the
// current tile stands in for it, so the unit heads into the gate and leaves it on the far side.
// Inline, the test in integers (a step of at most one each way: a squared distance of at most 2):
// a crossing asks it twice.
inline STilePos RouteNeighbour(const STilePos& neighbour, const STilePos& cur)
{
    const bool bBeyond = std::abs(neighbour.x - cur.x) > 1 || std::abs(neighbour.y - cur.y) > 1;
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bBeyond == (STilePos::DistSquared(neighbour, cur) > 2.0f), "a route neighbour's step");
#endif
    return bBeyond ? GateTileNear(cur) : neighbour;
}

// A structure on the unit's own tile that blocks it: the unit is stuck inside it.
bool IsStuckInStructure(CUnit* pUnit)
{
    Base::TLinkedList<CMapObj>::Itr it(pUnit->GetTile()->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj != pUnit && pObj->CastToStructure() && pObj->IsBlockingFor(pUnit))
            return true;
    return false;
}

// The heading from one tile to another. A step faces, from the tile the unit leaves, the tile
// after the one it enters: at most two away, and those headings are worked out once, by the same
// arithmetic as any other.
float StepHeading(const STilePos& from, const STilePos& to)
{
    constexpr int c_nNear = 2;
    constexpr int c_nSide = 2 * c_nNear + 1;
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const auto Heading = [](int x, int y) { return float(Base::SDir2D(Base::TVector2D<float>(float(x), float(y)))); };
    static const std::array<float, c_nSide * c_nSide> s_afNear = [&]
    {
        std::array<float, c_nSide * c_nSide> af{};
        for (int y = -c_nNear; y <= c_nNear; ++y)
            for (int x = -c_nNear; x <= c_nNear; ++x)
                af[size_t((y + c_nNear) * c_nSide + x + c_nNear)] = Heading(x, y);
        return af;
    }();
    if (std::abs(dx) <= c_nNear && std::abs(dy) <= c_nNear)
        return s_afNear[size_t((dy + c_nNear) * c_nSide + dx + c_nNear)];
    return Heading(dx, dy);
}

bool IsWithin(const SPos& a, const SPos& b, float fTolerance)
{
    return a.DistSquared(b) <= fTolerance * fTolerance;
}

// One of the tiles a tracked structure covers besides its own lies within the tolerance of the
// tile: the balance's extension layout of its type gives them.
bool IsExtensionWithin(CMapObj* pObj, STileIndex ti, float fTolerance)
{
    if (!pObj->CastToStructure() || !pObj->IsOnMap() || !ti.IsOnMap())
        return false;
    const SStructureBalance* pBalance = g_balance.FindStructure(pObj->GetMapObjType());
    if (!pBalance)
        return false;
    const STilePos tposObj = pObj->GetTilePos();
    for (int i = 0; i < pBalance->m_aExtensionLayout.Count(); ++i)
    {
        const SExtensionLayout& ext = pBalance->m_aExtensionLayout[i];
        const STilePos tposExt(tposObj.x + ext.dx, tposObj.y + ext.dy);
        if (tposExt.IsOnMap() && IsWithin(STileIndex(tposExt).ToPos(), ti.ToPos(), fTolerance))
            return true;
    }
    return false;
}

} // namespace

int CMoveTask::s_nBudget = 0;
int CMoveTask::s_nUsed = 0;
int CMoveTask::s_nLevel = 1;

// ---- CWaypointTask ----

CWaypointTask::CWaypointTask(const SMoveTaskParams& params) : ITask(TK_MOVETO_WAYPOINT), m_params(params)
{
    BASE_ASSERT_TEXT(m_params.tiDest.IsOnMap() || m_params.pObjTracking,
                     "m_params.tiDest.IsOnMap() || m_params.pObjTracking");
}

int CWaypointTask::OnExecute()
{
    if (!CMoveTask::RequestCourse(this, m_params.bHighPriority))
        return c_nStepWait;
    GetWorker()->InsertTask(CMoveTask::Create(m_params, false), 1);
    return c_nStepDone;
}

int CWaypointTask::OnReloadCurrentTask(int, Base::CDualInBuffer&)
{
    return 0;
}

void CWaypointTask::SaveTask(Base::CDualOutBuffer& out)
{
    m_params.Save(out);
}

void CWaypointTask::AppendDescription(Base::CTextBuffer& text) const
{
    const STilePos tpos = m_params.tiDest.IsOnMap() ? STilePos(m_params.tiDest) : STilePos(-1, 0);
    Base::CTextBuffer::CLimit piece(text, 64);
    // Checked for room once: a move task is described at every step of its worker.
    text.AppendPiece(9 + c_cchMostTile,
                     [&](auto& out)
                     {
                         out.AppendLiteral(u"Waypoint ");
                         AppendTile(out, tpos);
                     });
}

// ---- CMoveTask: construction ----

Base::TPool<CMoveTaskPoolEntry> CMoveTaskPoolEntry::s_pool(u"MoveTasks", 500, true, false, true, nullptr);

CMoveTask* CMoveTask::Create(const SMoveTaskParams& params, bool bMovingAtStart)
{
    return new CMoveTaskPoolEntry(params, bMovingAtStart);
}

CMoveTask::CMoveTask(const SMoveTaskParams& p, bool bMovingAtStart)
    : ITask(TK_MOVETO), m_aTrajectories{{p.pEngine, p.pEngine->GetOwner()},
                                        {p.pEngine, p.pEngine->GetOwner()},
                                        {p.pEngine, p.pEngine->GetOwner()}}
{
    BASE_ASSERT_TEXT(p.tiDest.IsOnMap() || p.pObjTracking, "params.tiDest.IsOnMap() || params.pObjTracking");
    m_ticksLinger = p.ticksLinger;
    m_fDestTolerance = p.fSpread;
    m_fWaypointTolerance = p.fWaypointTolerance;
    m_cRetriesLeft = p.cRetries;
    m_bAbortWhenOutOfRetries = p.bAbortWhenOutOfRetries;
    m_bUseHighLevel = p.bUseHighLevel;
    m_bHighPriority = p.bHighPriority;
    m_pEngine = p.pEngine;
    m_pUnit = m_pEngine->GetOwner();
    CopySpeeds();
    m_bSpecialClass = m_pEngine->GetMovementClass() == 1 || m_pEngine->GetMovementClass() == 2;
    const CDesign* pDesign = m_pUnit->GetDesign();
    m_bLongVehicle = pDesign && (int(pDesign->GetUnitType()) == 8 || int(pDesign->GetUnitType()) == 10);
    m_bMovingAtStart = bMovingAtStart;

    if (p.pObjTracking)
    {
        m_pObjTracking = p.pObjTracking;
        m_bFollow = p.bFollow;
        if (p.tiDest.IsOnMap())
            m_tiDest = p.tiDest;
        else if (p.pObjTracking->IsOnMap())
        {
            m_tiDest = p.pObjTracking->GetTileIndex();
            m_bTracking = true;
        }
        else
            m_tiDest = m_pUnit->GetTileIndex();
    }
    else
        m_tiDest = p.tiDest;
    m_tposDest = m_tiDest.IsOnMap() ? STilePos(m_tiDest) : STilePos(-1, 0);

    m_gp.pMover = m_pUnit;
    m_gp.nFlags = 0;
    m_gp.cSearchLimit = c_cSearchLimit;
    m_gp.InitPrivateVars();
    m_pp.pSink = GetMapPathingSink();
    m_pp.cSearchLimit = c_cSearchLimit;
    m_pp.fTolerance = -1.0f;
    m_pp.pUserData = &m_gp;
    m_pp.pResult = &m_aPath;
}

CMoveTask::~CMoveTask()
{
    ReleaseTrajectories();
    ReleaseReservedTiles();
    KeptRooms<SReservedShares>().Keep(std::move(m_aReserved), m_cReservedRoom);
}

// ---- helpers ----

void CMoveTask::CopySpeeds()
{
    m_kin = m_pEngine->GetKinematics();
}

bool CMoveTask::IsCurrentTask() const
{
    return GetWorker() && GetWorker()->GetCurrentTask() == this;
}

bool CMoveTask::IsWorkerInTimeLine() const
{
    return GetWorker() && GetWorker()->IsInTimeLine();
}

bool CMoveTask::IsTileBlockedForMe(STileIndex ti) const
{
    return !ti.IsOnMap() || m_gp.IsTileBlocked(ti.GetGameTile());
}

STilePos CMoveTask::PathEntry(int i) const
{
    const Base::TVector2D<int>& v = m_aPath[i];
    return STilePos(v.x, v.y);
}

STileIndex CMoveTask::PathTile(int i) const
{
    if (i < 0 || i >= m_aPath.Count())
        return STileIndex();
    return STileIndex(PathEntry(i));
}

STilePos CMoveTask::GetPathTilePos(int cSteps) const
{
    const int i = m_cTilesLeft - cSteps;
    if (i < 0)
        return m_tiCur.IsOnMap() ? STilePos(m_tiCur) : m_tposCur;
    if (i >= m_aPath.Count())
        return m_tposDest;
    return PathEntry(i);
}

CWaypointTask* CMoveTask::MakeWaypoint(bool bRetry) const
{
    SMoveParams request(m_tiDest, m_fDestTolerance);
    request.bHighPriority = m_bHighPriority;
    request.bFollow = m_bFollow;
    request.ticksLinger = m_ticksLinger;
    if (m_pObjTracking && !m_pObjTracking->IsDestroyed())
        request.pObjTracking = m_pObjTracking;
    SMoveTaskParams params(request, m_pEngine);
    params.fWaypointTolerance = m_fWaypointTolerance;
    params.cRetries = bRetry ? m_cRetriesLeft - 1 : m_cRetriesLeft;
    params.bAbortWhenOutOfRetries = m_bAbortWhenOutOfRetries;
    params.bUseHighLevel = m_bUseHighLevel;
    return new CWaypointTask(params);
}

void CMoveTask::QueueLinger()
{
    if (m_ticksLinger >= 1)
        GetWorker()->InsertTask(new CDelayBeforeMoveTask(m_ticksLinger), 1);
}

void CMoveTask::InsertRetryDelay(int ticks, int iPosition)
{
    if (ticks > 1 && m_nLastSearchCost > 400)
        ticks += 300;
    ITask* pDelay = new CDelayBeforeMoveTask(ticks);
    if (iPosition == 0)
        GetWorker()->InsertTask(pDelay, true);
    else
        GetWorker()->InsertTask(pDelay, iPosition);
    m_bMovingAtStart = false;
}

void CMoveTask::FaceTowards(STileIndex ti)
{
    if (!ti.IsOnMap() || !m_pUnit->IsOnMap())
        return;
    const STilePos from = m_pUnit->GetTilePos();
    const STilePos to(ti);
    if (from == to)
        return;
    m_pEngine->SetFacing(StepHeading(from, to));
}

// ---- reservations and trajectories ----

namespace
{

// For a reservation window one step (sx, sy, each -1 .. 1) from the window before it, row
// (sy + 1) * 3 + sx + 1 gives the slot of the window before that each of its nine slots lies in,
// or -1 for a slot new to it; row 9, for the first window, has none.
using TWindowOverlaps = std::array<std::array<int8_t, 9>, 10>;
constexpr TWindowOverlaps MakeWindowOverlaps()
{
    TWindowOverlaps aa{};
    for (int iStep = 0; iStep < 10; ++iStep)
        for (int k = 0; k < 9; ++k)
        {
            const int ux = k % 3 + iStep % 3 - 1;
            const int uy = k / 3 + iStep / 3 - 1;
            const bool bOverlap = iStep < 9 && ux >= 0 && ux <= 2 && uy >= 0 && uy <= 2;
            aa[size_t(iStep)][size_t(k)] = int8_t(bOverlap ? uy * 3 + ux : -1);
        }
    return aa;
}
constexpr TWindowOverlaps c_aaWindowOverlaps = MakeWindowOverlaps();

// One slot of a usual window, iBefore its place in the window before (or -1 for a new slot): a
// shared slot gives its entry one more share, a new one takes entry c with the slot's own share.
template <int iBefore, class TEntry>
void FillWindowSlot(TEntry* aReserved, int& c, int& iEntry, const int* piWindowBefore, int iTile)
{
    if constexpr (iBefore >= 0)
    {
        iEntry = piWindowBefore[iBefore];
        ++aReserved[iEntry].cShares;
    }
    else
    {
        aReserved[c] = TEntry{iTile, 1};
        iEntry = c++;
    }
}

// The slots of a usual window (on the map, step iStep from the one before, or the first) with its
// row of c_aaWindowOverlaps known when compiled, so no slot asks which kind it is. The new slots take
// entries from c on in slot order; returns the count after them.
template <size_t iStep, class TEntry>
int FillUsualWindow(TEntry* aReserved, int c, int* piWindow, const int* piWindowBefore, int iCentre,
                    const int* aiSlotSteps)
{
    const auto fillSlots = [&]<size_t... k>(std::index_sequence<k...>)
    {
        (FillWindowSlot<c_aaWindowOverlaps[iStep][k]>(aReserved, c, piWindow[k], piWindowBefore,
                                                      iCentre + aiSlotSteps[k]),
         ...);
    };
    fillSlots(std::make_index_sequence<9>{});
    return c;
}

// The fills of the rows of c_aaWindowOverlaps, in row order.
template <class TEntry, size_t... iStep> constexpr auto MakeUsualWindowFills(std::index_sequence<iStep...>)
{
    return std::array{&FillUsualWindow<iStep, TEntry>...};
}

#ifndef NDEBUG
// Debug only: the shares of the entries add up, tile by tile, to a share of each window tile on
// the map and one more of each path tile's own.
template <class TEntry, class TPath> void CheckReservedShares(const TEntry* aReserved, int cReserved, const TPath& aPath)
{
    std::map<int, int> mapExpected, mapReserved;
    for (int i = 0; i < aPath.Count(); ++i)
    {
        const STilePos tpos(aPath[i].x, aPath[i].y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (STilePos(tpos.x + dx, tpos.y + dy).IsOnMap())
                    ++mapExpected[(tpos.y + dy) * g_nMapTileWidth + tpos.x + dx];
        if (tpos.IsOnMap())
            ++mapExpected[tpos.TileIndex()];
    }
    for (int i = 0; i < cReserved; ++i)
        mapReserved[aReserved[i].iTile] += aReserved[i].cShares;
    BASE_ASSERT_TEXT(mapExpected == mapReserved, "a path's reserved shares");
}
#endif

} // namespace

void CMoveTask::ReserveTiles()
{
    ReleaseReservedTiles();
    // Each path tile takes a share of every tile of its 3x3 window and one more of its own. A
    // tile that was in the window before is given its share in the entry it has there, so the
    // counts are adjusted once a tile rather than once a share; the totals are the same.
    const int cMax = m_aPath.Count() * 9;
    if (m_cReservedRoom < cMax)
    {
        KeptRooms<SReservedShares>().Keep(std::move(m_aReserved), m_cReservedRoom);
        m_aReserved = KeptRooms<SReservedShares>().Take(cMax, m_cReservedRoom);
    }
    SReservedShares* const aReserved = m_aReserved.get();
    int c = 0;
    // The entries of the window's slots and of the window before's, the two arrays taking turns.
    int aaiWindows[2][9];
    int* piWindow = aaiWindows[0];
    int* piWindowBefore = aaiWindows[1];
    STilePos tposBefore(-1, 0);
    bool bWindowBefore = false;
    // The map's size in locals: the shares' stores would have it read again at each tile.
    const int nWidth = g_nMapTileWidth;
    const int nHeight = g_nMapTileHeight;
    const int aiSlotSteps[9] = {-nWidth - 1, -nWidth, -nWidth + 1, -1, 0, 1, nWidth - 1, nWidth, nWidth + 1};
    auto isOnMap = [nWidth, nHeight](int x, int y) { return x >= 0 && x < nWidth && y >= 0 && y < nHeight; };
    for (int i = 0; i < m_aPath.Count(); ++i)
    {
        const STilePos tpos = PathEntry(i);
        // Where the window lies in the one before: slot (dx, dy) is slot (dx + sx, dy + sy) there.
        const int sx = bWindowBefore ? tpos.x - tposBefore.x : 3;
        const int sy = bWindowBefore ? tpos.y - tposBefore.y : 3;
        // A window a tile or more from the edges lies wholly on the map.
        const bool bInside = tpos.x >= 1 && tpos.x < nWidth - 1 && tpos.y >= 1 && tpos.y < nHeight - 1;
        const bool bStep = std::abs(sx) <= 1 && std::abs(sy) <= 1;
        if (bInside && (bStep || !bWindowBefore))
        {
            // The usual window: on the map, a step from the one before (or the first), filled by
            // the fill of its row of the overlaps' table.
            static constexpr auto c_apfnFills =
                MakeUsualWindowFills<SReservedShares>(std::make_index_sequence<c_aaWindowOverlaps.size()>{});
            const int iCentre = tpos.y * nWidth + tpos.x;
            c = c_apfnFills[bStep ? size_t((sy + 1) * 3 + sx + 1) : 9](aReserved, c, piWindow, piWindowBefore,
                                                                       iCentre, aiSlotSteps);
        }
        else
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int x = tpos.x + dx;
                    const int y = tpos.y + dy;
                    int& iEntry = piWindow[(dy + 1) * 3 + dx + 1];
                    const int ux = dx + sx + 1;
                    const int uy = dy + sy + 1;
                    if (!bInside && !isOnMap(x, y))
                        iEntry = -1;
                    else if (unsigned(ux) <= 2 && unsigned(uy) <= 2)
                    {
                        iEntry = piWindowBefore[uy * 3 + ux];
                        ++aReserved[iEntry].cShares;
                    }
                    else
                    {
                        aReserved[c] = SReservedShares{y * nWidth + x, 1};
                        iEntry = c++;
                    }
                }
        // The entry's own share, taken back when the unit leaves the tile.
        if (bInside || isOnMap(tpos.x, tpos.y))
            ++aReserved[piWindow[4]].cShares;
        std::swap(piWindow, piWindowBefore);
        tposBefore = tpos;
        bWindowBefore = true;
    }
#ifndef NDEBUG
    CheckReservedShares(aReserved, c, m_aPath);
#endif
    AdjustTilePlannedPathCounts(aReserved, c, +1);
    m_cReserved = c;
    m_iReservedLeft = c - 1;
}

namespace
{

// Takes one share of the tile out of the reservations, looking backwards from iFrom and round.
// Only how many shares a tile holds counts, so any entry of it gives one as well as another. The
// path is reserved from its destination back, so the tile a unit leaves stands at or just before
// the one it left last; iFrom becomes where it was found.
template <class TEntry> bool RemoveReservation(TEntry* aReserved, int cReserved, int iTile, int& iFrom)
{
    if (cReserved == 0)
        return false;
    for (int n = 0, i = std::clamp(iFrom, 0, cReserved - 1); n < cReserved; ++n, i = i == 0 ? cReserved - 1 : i - 1)
        if (aReserved[i].iTile == iTile && aReserved[i].cShares > 0)
        {
            --aReserved[i].cShares;
            iFrom = i;
            return true;
        }
    return false;
}

} // namespace

void CMoveTask::ReleaseReservedTiles()
{
    AdjustTilePlannedPathCounts(m_aReserved.get(), m_cReserved, -1);
    m_cReserved = 0;
}

void CMoveTask::ReleaseTrajectories()
{
    for (CEngineTrajectory& trajectory : m_aTrajectories)
        trajectory.Remove();
}

void CMoveTask::SetUpTrajectories()
{
    // A marker already on one of the tiles stays there (after a step, those of the two tiles
    // ahead): only a tile that gains or loses one changes what the searches read of it. Which
    // marker lies where, and where in a tile's list, does not count: each says the same.
    const STileIndex atiWanted[3] = {m_tiCur, m_tiNext, m_tiAfterNext};
    CGameTile* apWanted[3] = {};
    bool abCovered[3] = {};
    for (int w = 0; w < 3; ++w)
        if (atiWanted[w].IsOnMap())
            apWanted[w] = g_pFirstTile + atiWanted[w].i;
        else
            abCovered[w] = true;
    bool abKept[3] = {};
    for (int m = 0; m < 3; ++m)
    {
        const Base::TLinkedList<CMarker>* pList = m_aTrajectories[m].GetList();
        if (!pList)
            continue;
        for (int w = 0; w < 3 && !abKept[m]; ++w)
            if (!abCovered[w] && pList == &apWanted[w]->GetMarkers(c_nTrajectoryMarkerKind))
                abCovered[w] = abKept[m] = true;
        if (!abKept[m])
            m_aTrajectories[m].Remove();
    }
    int m = 0;
    for (int w = 0; w < 3; ++w)
    {
        if (abCovered[w])
            continue;
        while (abKept[m])
            ++m;
        m_aTrajectories[m++].AddToTile(c_nTrajectoryMarkerKind, apWanted[w]);
    }
}

// ---- path ----

Util::ITileCurves::STileRouteConfig CMoveTask::MakeRouteConfig() const
{
    const STilePos cur = m_tiCur.IsOnMap() ? STilePos(m_tiCur) : m_tposCur;
    const STilePos prev = m_tiPrev.IsOnMap() ? RouteNeighbour(STilePos(m_tiPrev), cur) : cur;
    const STilePos next = m_tiNext.IsOnMap() ? RouteNeighbour(STilePos(m_tiNext), cur) : cur;
    // A unit that entered from a neighbouring tile is moving as it crosses this one.
    const bool bMoving = m_bMovingAtStart || m_tiPrev.IsOnMap();
    return Util::ITileCurves::STileRouteConfig(Util::STilePos(prev.x, prev.y), Util::STilePos(cur.x, cur.y),
                                               Util::STilePos(next.x, next.y), m_tiledirInitial, bMoving,
                                               false, m_bSpecialClass);
}

void CMoveTask::CalcTileDuration()
{
    Util::IPathing* pPathing = GetGamePathing();
    const float fTicks = pPathing ? pPathing->GetTileCrossingTime(MakeRouteConfig(), m_kin) : 1.0f;
    m_ticksTileDuration = fTicks < 1.0e9f ? int(fTicks) : 1000000;
    BASE_ASSERT_TEXT(m_ticksTileDuration >= 0, "(int)m_ticksTileDuration >= 0");
    m_tickPosCache = -1;
}

void CMoveTask::PrepareSearchRecord()
{
    m_gp.tiStart = STileIndex(m_tposCur);
    m_pp.xStart = m_tposCur.x;
    m_pp.yStart = m_tposCur.y;
    m_pp.xDest = m_tposDest.x;
    m_pp.yDest = m_tposDest.y;
    m_pp.fTolerance = std::max(m_fDestTolerance, m_fWaypointTolerance);
    m_pp.dirStart = m_tiledirInitial;
    m_pp.kinematics = m_kin;
}

void CMoveTask::StartPath()
{
    m_tiPrev = STileIndex();
    if (m_bMovingAtStart)
    {
        const Base::TVector2D<int> step = m_tiledirInitial.GetStep();
        const STilePos prev(m_tposCur.x + step.x, m_tposCur.y + step.y);
        if (prev.IsOnMap())
            m_tiPrev = STileIndex(prev);
    }
    m_tiCur = STileIndex(m_tposCur);
    m_tiNext = m_cTilesLeft >= 1 ? PathTile(m_cTilesLeft - 1) : STileIndex();
    m_tiAfterNext = m_cTilesLeft >= 2 ? PathTile(m_cTilesLeft - 2) : STileIndex();
    ReserveTiles();
    CalcTileDuration();
}

void CMoveTask::AdvanceTile()
{
    if (m_tiPrev.IsOnMap())
    {
        if (RemoveReservation(m_aReserved.get(), m_cReserved, m_tiPrev.i, m_iReservedLeft))
            AdjustTilePlannedPathCount(m_tiPrev.i, -1);
    }
    m_tiPrev = m_tiCur;
    m_tiCur = m_tiNext;
    m_tiNext = m_tiAfterNext;
    m_tiAfterNext = m_cTilesLeft >= 2 ? PathTile(m_cTilesLeft - 2) : STileIndex();
    CalcTileDuration();
    m_cRetriesLeft = c_cRetries;
}

bool CMoveTask::PlanPath()
{
    BASE_ASSERT_TEXT(STilePos(m_tiDest) == m_tposDest, "STilePos(m_tiDest) == m_tposDest");
    const bool bDestBlocked = IsTileBlockedForMe(m_tiDest);
    // Only looked at: a warp gate at the destination end is taken off the path below.
    if (!g_pMap->FindNearestTile(&HasNoWarpGate, nullptr, m_tiDest, c_nStuckSearchRing))
        BASE_TRACE(c_nAsyncChannel, 3, u"Could not find a nearby tile without a warp gate\n");

    m_aPath.RemoveAll();
    PrepareSearchRecord();
    m_gp.nFlags = GPF_PATH_COSTS;
    if (bDestBlocked)
        m_gp.nFlags |= GPF_DEST_MAY_BE_BLOCKED;
    if (m_pUnit->IsAirborne())
        m_gp.nFlags |= GPF_STEEP_DOES_NOT_BLOCK;
    m_gp.InitPrivateVars();
    m_pp.bAirborne = (m_gp.nFlags & GPF_STEEP_DOES_NOT_BLOCK) != 0;
    m_pp.bDestMayBeBlocked = bDestBlocked;
    m_pp.pResult = &m_aPath;
    m_pp.pSink = GetMapPathingSink();
    FindPathEx(m_pp, m_gp);
    bool bIdeal = m_pp.bIdealDest;

    m_nLastSearchCost = m_pp.nSearchCost;
    s_nUsed += m_nLastSearchCost + 50;

    while (!m_aPath.IsEmpty())
    {
        const STilePos tposEnd = PathEntry(0);
        if (!tposEnd.IsOnMap() || !tposEnd.GetGameTile()->FindMapObjInList(MO_WARP_GATE, false))
            break;
        BASE_TRACE(c_nAsyncChannel, 3, u"Warp Gate detected at proposed dest: %s\n",
                   DescribeTile(tposEnd).c_str());
        m_aPath.RemoveAt(0);
        bIdeal = false;
    }
    if (m_aPath.Count() == 1 && PathEntry(0) == m_tposCur)
        m_aPath.RemoveAll();
    m_cTilesLeft = m_aPath.Count() - 1;
    return bIdeal;
}

bool CMoveTask::PlanHighLevelPath(TTilePath& aWaypoints)
{
    IHighLevelMovetoManager* pManager = CMoveEngine::HighLevelMovetoManager();
    Util::IShortestPathManager* pMap = pManager ? pManager->GetShortestPathManager(m_pUnit) : nullptr;
    if (!pMap)
        return false;
    Util::STilePos from(m_tposCur.x, m_tposCur.y);
    Util::STilePos to(m_tposDest.x, m_tposDest.y);
    if (!pMap->IsHighLevelRecommended(from, to, -1.0f))
        return false;
    BASE_ASSERT_TEXT(m_fDestTolerance != -1 || pMap->GetRegion(to) != Util::INVALID_REGION,
                     "m_fDestTolerance != -1 || pHLPM->GetRegion(tposDestAdjusted) != INVALID_REGION");
    pMap->GetWaypoints(from, to, aWaypoints);
    if (!aWaypoints.IsEmpty())
        aWaypoints.Add(Base::TVector2D<int>(m_tposDest.x, m_tposDest.y));
    for (int i = aWaypoints.Count() - 2; i >= 0; --i)
    {
        const STilePos t(aWaypoints[i].x, aWaypoints[i].y);
        if (t.IsOnMap() && t.GetTile()->GetSpeedCap() < c_fMinHighLevelSpeedCap)
            aWaypoints.RemoveAt(i);
    }
    const float r = std::max(std::max(m_fDestTolerance, m_fWaypointTolerance), 12.0f);
    while (!aWaypoints.IsEmpty() &&
           STilePos::DistSquared(STilePos(aWaypoints[0].x, aWaypoints[0].y), m_tposCur) < r * r)
        aWaypoints.RemoveAt(0);
    return aWaypoints.Count() > 1;
}

int CMoveTask::CalcCourse()
{
    const int now = ITimeLine::Now();
    if (m_tiNext.IsOnMap() && m_tickLastCourse == now)
        return CC_SUCCESS;
    m_tickLastCourse = now;
    BASE_ASSERT_TEXT(m_pUnit->GetTile(), "m_pTile");
    m_tposCur = m_pUnit->GetTilePos();

    TTilePath aWaypoints;
    if (m_bUseHighLevel && PlanHighLevelPath(aWaypoints))
    {
        BASE_TRACE(c_nChannel, 3, u"Using highlevel pathing\n");
        m_tposDest = STilePos(aWaypoints[0].x, aWaypoints[0].y);
        m_tiDest = STileIndex(m_tposDest);
        if (m_fWaypointTolerance < c_fHighLevelTolerance)
            m_fWaypointTolerance = c_fHighLevelTolerance;
        const float fFinalTolerance = m_fDestTolerance;
        for (int i = 1; i < aWaypoints.Count(); ++i)
        {
            const bool bLast = i == aWaypoints.Count() - 1;
            SMoveParams request(STileIndex(STilePos(aWaypoints[i].x, aWaypoints[i].y)),
                                bLast ? fFinalTolerance : c_fHighLevelTolerance);
            request.bHighPriority = m_bHighPriority;
            request.ticksLinger = m_ticksLinger;
            if (!bLast && m_pObjTracking)
                request.pObjTracking = m_pObjTracking;
            SMoveTaskParams params(request, m_pEngine);
            params.cRetries = m_cRetriesLeft;
            params.bAbortWhenOutOfRetries = m_bAbortWhenOutOfRetries;
            // The waypoints were planned from the region map: each leg is a plain search.
            params.bUseHighLevel = false;
            GetWorker()->InsertTask(new CWaypointTask(params), i);
        }
        m_fDestTolerance = c_fHighLevelTolerance;
    }
    else if (m_fDestTolerance < 0.0f)
        m_fDestTolerance = 0.0f;

    const float tol = std::max(m_fDestTolerance, m_fWaypointTolerance);
    if (STilePos::DistSquared(m_tposCur, m_tposDest) <= tol * tol)
    {
        m_aPath.RemoveAll();
        m_cTilesLeft = -1;
        PrepareSearchRecord();
        StartPath();
        return CC_WITHIN_TOLERANCE;
    }

    m_tiCur = m_pUnit->GetTileIndex();
    ReleaseReservedTiles();
    const bool bIdeal = PlanPath();
    if (m_cTilesLeft < 0)
    {
        if (bIdeal)
        {
            StartPath();
            return CC_WITHIN_TOLERANCE;
        }
        const float d = std::sqrt(STilePos::DistSquared(m_tposCur, m_tposDest));
        if (d > 1.45f)
            --m_cRetriesLeft;
        if (d <= 1.45f || m_cRetriesLeft <= 0)
            BASE_TRACE(c_nChannel, 3, u"CalcCourse(): fDistInTilesToDest = %f  m_cRetriesLeft = %d\n",
                       double(d), m_cRetriesLeft);
        if (IsStuckInStructure(m_pUnit))
        {
            CGameTile* pFree = g_pMap->FindNearestTile(&IsTileFreeOfObjects, nullptr, m_pUnit->GetTileIndex(),
                                                       c_nStuckSearchRing);
            if (pFree && g_pSimpleEvents)
            {
                BASE_TRACE(c_nChannel, 3, u"Teleporting unit that is stuck inside a structure...\n");
                g_pSimpleEvents->ScheduleSetTile(m_pUnit->GetId(), pFree->GetTileIndex(), 0);
            }
            else
                BASE_TRACE(c_nChannel, 3, u"Unable to teleport unit that is stuck inside a structure\n");
        }
        return CC_FAILED;
    }

    StartPath();
    BASE_TRACE_PARTS(c_nChannel, 3, u"CalcCourse(): success.  Planning to move to ", STilePart{PathEntry(0)}, u" ",
                     bIdeal ? u"" : u"(not ideal dest)", u"\n");
    BASE_ASSERT_TEXT(!IsWorkerInTimeLine(), "!m_pEngine->pWorker->IsInTimeLine()");
    return CC_SUCCESS;
}

// ---- stepping ----

int CMoveTask::CheckNextTile(bool bAtStepStart)
{
    if (!m_tiNext.IsOnMap())
        return 0;
    if (m_cTilesLeft == 1 && IsTileBlockedForMe(m_tiNext))
        return 1;
    CGameTile* pOwnTile = m_pUnit->GetTile();
    if (!bAtStepStart && pOwnTile && !m_gp.IsTileBlocked(pOwnTile) &&
        IsUnitOnTrajectory(m_tiNext.GetGameTile(), m_pUnit))
        return 1;
    if (m_cTilesLeft > 1 && m_tiAfterNext.IsOnMap())
    {
        CGameTile* pTile = m_tiAfterNext.GetGameTile();
        if (IsUnitOnTrajectory(pTile, m_pUnit))
            return 2;
        Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        {
            if (pObj == m_pUnit)
                continue;
            if (CUnit* pOther = pObj->CastToUnit())
            {
                if (pOther->IsAirborne() != m_pUnit->IsAirborne())
                    continue;
                if (!pOther->IsMovingToDestination())
                    return 2;
                const int tickNext = pOther->GetPropeller()->GetNextStepTick();
                if (tickNext - ITimeLine::Now() > 3 * StepTicks())
                    return 2;
            }
            else if (!m_pUnit->IsAirborne() && pObj->IsBlockingFor(m_pUnit) &&
                     !(pObj->GetType() == MO_GATE && pObj->GetGameTeam() == m_pUnit->GetGameTeam()))
                return 2;
        }
    }
    return 0;
}

int CMoveTask::OnBegin()
{
    if (!m_pUnit->GetTile())
    {
        BASE_TRACE(c_nChannel, 2, u"ABORT: Could not perform moveto on unit that is not on the map: %s\n",
                   m_pUnit->GetDescription().c_str());
        return c_nStepAborted;
    }
    m_tiledirInitial = Base::CTileDir(Base::SDir2D(m_pEngine->GetFacingValue() + Base::c_fPi));
    BASE_ASSERT_TEXT(m_tiledirInitial.IsDirectionOrCenter(), "m_tiledirInitial.IsDirectionOrCenter()");
    if (m_bStop && !m_bMovingAtStart)
        return c_nStepDone;

    if (m_bTracking && m_pObjTracking && !m_pObjTracking->IsDestroyed())
        if (CUnit* pLeader = m_pObjTracking->CastToUnit())
        {
            STilePos tpos;
            float fTol = m_fWaypointTolerance;
            if (m_pEngine->CalcFollowPos(tpos, fTol, pLeader, m_bFollow))
            {
                m_tiDest = STileIndex(tpos);
                m_tposDest = tpos;
            }
        }

    if (m_cResume != -1)
    {
        // A unit ahead cut the path short: take it up again when the way is free.
        m_bMovingAtStart = false;
        m_tposCur = m_pUnit->GetTilePos();
        m_cTilesLeft = m_cResume - 1;
        m_cResume = -1;
        if (m_cTilesLeft >= 0 && m_cTilesLeft < m_aPath.Count() && PathEntry(m_cTilesLeft) == m_tposCur)
        {
            m_tiNext = m_cTilesLeft >= 1 ? PathTile(m_cTilesLeft - 1) : STileIndex();
            m_tiAfterNext = m_cTilesLeft >= 2 ? PathTile(m_cTilesLeft - 2) : STileIndex();
            if (CheckNextTile(false) == 0)
            {
                PrepareSearchRecord();
                StartPath();
                SetUpTrajectories();
                return StepTicks();
            }
        }
    }

    if (!m_bMovingAtStart)
    {
        if (m_tiDest == m_pUnit->GetTileIndex())
        {
            BASE_TRACE(c_nChannel, 3, u"Was given a move to where we already are.\n");
            QueueLinger();
            return c_nStepDone;
        }
        --m_cRetriesLeft;
        if (m_bAbortWhenOutOfRetries && m_cRetriesLeft < 1)
        {
            BASE_TRACE(c_nChannel, 3, u"ABORT: m_cRetriesLeft <= 0 (a)\n");
            return c_nStepAborted;
        }
    }

    const int nResult = CalcCourse();
    if (nResult == CC_WITHIN_TOLERANCE && !m_bMovingAtStart)
    {
        BASE_TRACE(c_nChannel, 3, u"Was given a move task, but we are already within tolerance.\n");
        QueueLinger();
        return c_nStepDone;
    }
    if (m_bMovingAtStart && nResult != CC_SUCCESS)
    {
        BASE_TRACE(
            c_nChannel, 3,
            u"Unit (moving at start) failed to calc a course, so we are going to stop ASAP, that is, in "
            u"the middle of our current tile.\n");
        GetWorker()->InsertTask(MakeWaypoint(true), 1);
        m_tposCur = m_pUnit->GetTilePos();
        m_aPath.RemoveAll();
        m_aPath.Add(Base::TVector2D<int>(m_tposCur.x, m_tposCur.y));
        m_cTilesLeft = 0;
        StartPath();
        return StepTicks();
    }
    if (nResult == CC_SUCCESS)
    {
        if (!m_tiCur.IsOnMap())
        {
            OnCancelCurrentPath();
            return c_nStepDone;
        }
        BASE_ASSERT_TEXT(!IsWorkerInTimeLine(), "!GetWorker()->IsInTimeLine()");
        m_pUnit->ResetTrajectories();
        CopySpeeds();
        if (m_bMovingAtStart || m_gp.IsTileBlocked(m_pUnit->GetTile()) || m_cRetriesLeft < 4 ||
            CheckNextTile(false) != 1)
        {
            m_pUnit->SetMoving(true);
            const ITask* pAfter = GetWorker()->GetTasks().Count() > 1 ? GetWorker()->GetTasks()[1] : nullptr;
            if (!pAfter || pAfter->GetKind() != TK_MOVETO_WAYPOINT)
                SetUpTrajectories();
            return StepTicks();
        }
        InsertRetryDelay(m_cRetriesLeft < 6 ? 50 : 25, 0);
        return c_nStepWait;
    }

    m_cTilesLeft = -1;
    BASE_TRACE(c_nChannel, 3, u"CalcCourse Failed.\n");
    if (!IsWorkerInTimeLine() && IsCurrentTask())
    {
        if (m_cRetriesLeft < 0)
        {
            BASE_TRACE(c_nChannel, 3, u"ABORT: m_cRetriesLeft <= 0 (b)\n");
            return c_nStepAborted;
        }
        BASE_TRACE(c_nAsyncChannel, 3, u"CalcCourse() failed, going to delay then try again.\n");
        InsertRetryDelay(100, 1);
        GetWorker()->InsertTask(MakeWaypoint(true), 2);
        return c_nStepDone;
    }
    return c_nStepWait;
}

int CMoveTask::OnExecute()
{
    if (m_cTilesLeft < 1)
    {
        OnCancelCurrentPath();
        if (m_cResume == -1 || m_bStop)
            return c_nStepDone;
        GetWorker()->InsertTask(new CDelayBeforeMoveTask(1), true);
        m_bMovingAtStart = false;
        return c_nStepWait;
    }

    if (m_pObjTracking && m_tiNext.IsOnMap())
    {
        if (m_pObjTracking->IsDestroyed() || !m_pObjTracking->IsOnMap())
            m_bStop = true;
        else
        {
            const float tol = std::max(m_fDestTolerance, m_fWaypointTolerance);
            STileIndex tiObj = m_pObjTracking->GetTileIndex();
            if (CUnit* pLeader = m_pObjTracking->CastToUnit())
                tiObj = pLeader->GetPropeller()->GetNextTileIndex();
            if (tiObj.IsOnMap() && tiObj.ToPos().DistSquared(m_tiNext.ToPos()) <= tol * tol)
                m_bStop = true;
        }
    }

    bool bSetMoving = false;
    if (!m_bStop && m_cTilesLeft >= 2)
    {
        m_pUnit->SetMoving(true);
        bSetMoving = true;
    }

    CopySpeeds();
    const int nCheck = CheckNextTile(true);
    if (nCheck == 1)
    {
        BASE_TRACE(
            c_nChannel, 3,
            u"While trying to move to the next tile, we've realized now (at the last sec) that it is not "
            u"available, so stay on our current tile. (Unit will appear to bounce off tile edge)\n");
        const int cBefore = m_cRetriesLeft--;
        if (cBefore >= 0 && !m_bStop)
            GetWorker()->InsertTask(MakeWaypoint(false), 1);
        const STileIndex tiBlocked = m_tiNext;
        OnCancelCurrentPath();
        FaceTowards(tiBlocked);
        m_tposCur = m_pUnit->GetTilePos();
        m_aPath.RemoveAll();
        m_aPath.Add(Base::TVector2D<int>(m_tposCur.x, m_tposCur.y));
        m_cTilesLeft = 0;
        m_tiPrev = tiBlocked;
        m_tiCur = STileIndex(m_tposCur);
        m_tiNext = STileIndex();
        m_tiAfterNext = STileIndex();
        m_bBounce = true;
        ReserveTiles();
        CalcTileDuration();
        ReleaseTrajectories();
        m_aTrajectories[0].AddToTile(c_nTrajectoryMarkerKind, m_pUnit->GetTile());
        return StepTicks();
    }

    if (nCheck == 2 && !m_bStop && m_cTilesLeft > 2)
        m_cResume = m_cTilesLeft;
    if (nCheck == 2 || (nCheck == 0 && m_bStop && m_cTilesLeft > 0))
    {
        m_cTilesLeft = 1;
        m_tiAfterNext = STileIndex();
    }
    --m_cTilesLeft;
    BASE_ASSERT_TEXT(m_cTilesLeft >= 0, "m_cTilesLeft >= 0");
    BASE_ASSERT_TEXT(m_tiNext != -1, "m_tiNext != -1");
    AdvanceTile();
    FaceTowards(m_tiNext.IsOnMap() ? m_tiNext : m_tiCur);
    if (m_tiPrev.IsOnMap() && !m_tiNext.IsOnMap())
    {
        // The last step keeps the heading it came in with.
        m_pEngine->SetFacing(StepHeading(STilePos(m_tiPrev), STilePos(m_tiCur)));
    }
    m_pUnit->SetTile(m_tiCur.GetGameTile());
    SetUpTrajectories();
    if (!bSetMoving)
        m_pUnit->SetMoving(false);

    if (!IsCurrentTask() || IsWorkerInTimeLine())
        return c_nStepWait;

    bool bArrived = false;
    if (m_pObjTracking && m_cTilesLeft > 1)
    {
        if (m_pObjTracking->IsDestroyed() ||
            (m_pObjTracking->IsOnMap() && m_tiNext.IsOnMap() &&
             IsWithin(m_pObjTracking->GetTileIndex().ToPos(), m_tiNext.ToPos(), m_fDestTolerance)) ||
            (m_cTilesLeft == 2 && IsExtensionWithin(m_pObjTracking.Get(), m_tiNext, m_fDestTolerance)))
        {
            m_cTilesLeft = 1;
            m_tiAfterNext = STileIndex();
            bArrived = true;
        }
    }

    if (m_cTilesLeft > 3)
        return StepTicks();

    const Base::TList<ITask>& aTasks = GetWorker()->GetTasks();
    ITask* pNext = aTasks.Count() > 1 ? aTasks[1] : nullptr;
    CWaypointTask* pWaypoint =
        pNext && pNext->GetKind() == TK_MOVETO_WAYPOINT ? static_cast<CWaypointTask*>(pNext) : nullptr;
    // A waypoint made here to chase a tracked unit that moves on; it is not in the worker.
    CWaypointTask* pMade = nullptr;
    if (!pWaypoint && m_pObjTracking && m_cTilesLeft == 0 && !bArrived)
    {
        CUnit* pLeader = m_pObjTracking->CastToUnit();
        if (pLeader && !pLeader->IsDestroyed() && pLeader->IsOnMap() && pLeader->IsMovingFlag())
        {
            STilePos tpos;
            float fTolerance = std::max(m_fDestTolerance, m_fWaypointTolerance);
            if (m_pEngine->CalcFollowPos(tpos, fTolerance, pLeader, m_bFollow) && tpos.IsOnMap() &&
                (STileIndex(tpos) != m_tiDest || nCheck != 0))
            {
                pMade = MakeWaypoint(false);
                pMade->GetParams().tiDest = STileIndex(tpos);
                pMade->GetParams().fSpread = fTolerance;
                pWaypoint = pMade;
            }
        }
    }
    if (!pWaypoint)
        return StepTicks();

    const SMoveTaskParams& wp = pWaypoint->GetParams();
    if (wp.tiDest == m_tiDest && wp.fSpread == std::max(m_fDestTolerance, m_fWaypointTolerance) &&
        wp.pObjTracking.Get() == m_pObjTracking.Get())
    {
        if (pMade)
            pMade->FlagForDeletion();
        return StepTicks();
    }

    if (!pMade && m_cTilesLeft == 3 && aTasks.Count() > 2 && aTasks[2]->GetKind() == TK_MOVETO_WAYPOINT)
    {
        // Two waypoints queued: when the unit is already nearer the second, the first is skipped.
        const CWaypointTask* pSecond = static_cast<const CWaypointTask*>(aTasks[2]);
        const STileIndex tiA = wp.tiDest;
        const STileIndex tiB = pSecond->GetParams().tiDest;
        if (tiA.IsOnMap() && tiB.IsOnMap())
        {
            const STilePos own = m_pUnit->GetTilePos();
            if (STilePos::DistSquared(own, STilePos(tiB)) < STilePos::DistSquared(own, STilePos(tiA)))
            {
                GetWorker()->AbortTask(1);
                pWaypoint = static_cast<CWaypointTask*>(GetWorker()->GetTasks()[1]);
            }
        }
    }

    BASE_TRACE_PARTS(c_nChannel, 3, u"Preparing transition to next moveto for ", *m_pUnit, u"\n");
    CMoveTask* pNextMove = CMoveTask::Create(pWaypoint->GetParams(), true);
    GetWorker()->InsertTask(pNextMove, 1);
    if (pMade)
        pMade->FlagForDeletion();
    else
        GetWorker()->AbortTask(2);
    return c_nStepDone;
}

void CMoveTask::OnDone()
{
    s_aUnitsMoveEnded.AddUnique(m_pUnit);
}

bool CMoveTask::OnInterrupt(int nKind, bool bForce)
{
    const int now = ITimeLine::Now();
    BASE_TRACE_PARTS(c_nChannel, 3, u"OnInterrupt(): ", *m_pUnit, u", reason=", nKind, u"; ",
                     int(bForce), u"; ", m_tickLastCourse == -1 ? -1 : now - m_tickLastCourse, u" ", m_cTilesLeft, u" ",
                     m_tickLastCourse, u"\n");
    m_pObjTracking = nullptr;
    if (bForce || m_tickLastCourse == now || m_tickLastCourse == -1 || m_cTilesLeft < 0)
    {
        m_pUnit->SetMoving(false);
        OnCancelCurrentPath();
        m_tiNext = STileIndex();
        return true;
    }
    if (!m_tiNext.IsOnMap())
    {
        m_bStop = true;
        --m_cRetriesLeft;
        return false;
    }
    if (nKind == IK_RESTART)
    {
        BASE_TRACE(c_nChannel, 3, u"Inserting (c)...\n");
        GetWorker()->InsertTask(MakeWaypoint(false), 1);
    }
    m_bStop = true;
    return false;
}

bool CMoveTask::OnRelease()
{
    ReleaseReservedTiles();
    ReleaseTrajectories();
    m_pUnit->OnMoveEnded();
    return true;
}

void CMoveTask::SaveTask(Base::CDualOutBuffer& out)
{
    // The record of the waypoint this move resumes as.
    SMoveParams request(m_tiDest, m_fDestTolerance);
    request.bHighPriority = m_bHighPriority;
    request.Save(out);
}

void CMoveTask::OnCancelCurrentPath()
{
    BASE_TRACE_PARTS(c_nAsyncChannel, 3, u"OnCancelCurrentPath() (", m_cTilesLeft, u")\n");
    m_cTilesLeft = -1;
}

void CMoveTask::StopAtNextTile()
{
    if (m_cTilesLeft > 1)
    {
        m_cTilesLeft = 1;
        m_tiAfterNext = STileIndex();
        CalcTileDuration();
    }
}

void CMoveTask::AppendDescription(Base::CTextBuffer& text) const
{
    int iIndex = -1;
    if (GetWorker())
    {
        const Base::TList<ITask>& aTasks = GetWorker()->GetTasks();
        for (int i = 0; i < aTasks.Count(); ++i)
            if (aTasks[i] == this)
                iIndex = i;
    }
    Base::CTextBuffer::CLimit piece(text, 64);
    // Checked for room once: a move task is described at every step of its worker.
    text.AppendPiece(7 + c_cchMostTile + 10 + Base::CTextBuffer::c_cchMostDecimal + 1,
                     [&](auto& out)
                     {
                         out.AppendLiteral(u"MoveTo ");
                         AppendTile(out, m_tposDest);
                         out.AppendLiteral(u" (index = ");
                         out.AppendDecimal(iIndex);
                         out.AppendLiteral(u")");
                     });
}

// ---- position while moving ----

void CMoveTask::UpdatePosCache() const
{
    const int now = ITimeLine::Now();
    if (m_tickPosCache == now)
        return;
    m_tickPosCache = now;
    const Util::ITileCurves::STileRouteConfig cfg = MakeRouteConfig();
    Util::ITileCurves* pCurves = GetGameTileCurves();
    if (!pCurves || m_ticksTileDuration < 0 || !m_tiCur.IsOnMap())
    {
        const SPos pos = m_pUnit->GetPos();
        m_xCache = pos.x;
        m_yCache = pos.y;
        m_fFacingCache = m_pEngine->GetFacingValue();
        m_fSpeedCache = 0.0f;
        return;
    }
    int t = 0;
    if (GetWorker() && GetWorker()->IsInTimeLine())
        t = std::min(std::max(StepTicks() - GetWorker()->GetTicksUntilTriggered(), 0), m_ticksTileDuration);
    Base::CVector2D pos;
    Base::SDir2D dir;
    float fSpeed = 0.0f;
    const STilePos cur(m_tiCur);
    pCurves->GetRoutePos(Util::STilePos(cur.x, cur.y), cfg, m_kin, float(t), float(m_ticksTileDuration), pos,
                         dir, fSpeed);
    if (m_bSpecialClass && !m_bLongVehicle && pCurves->GetTurnSharpness(cfg) > 1 &&
        m_kin.fAcceleration > 0.0f)
    {
        const int k = int(m_kin.fTopSpeed / m_kin.fAcceleration);
        float f = 1.0f;
        if (k > t)
            f = float(t) / float(k);
        else if (t > m_ticksTileDuration - k)
            f = float(m_ticksTileDuration - t) / float(k);
        const float m = f * 0.5f;
        const SPos centre = cur.ToPos();
        pos.x = (1.0f - m) * pos.x + m * centre.x;
        pos.y = (1.0f - m) * pos.y + m * centre.y;
    }
    m_xCache = pos.x;
    m_yCache = pos.y;
    m_fFacingCache = m_bBounce ? float(dir) + Base::c_fPi : float(dir);
    m_fSpeedCache = fSpeed * 100.0f;
}

void CMoveTask::CalcPosAndFacing(SPos& pos, float& fFacing) const
{
    UpdatePosCache();
    pos = SPos(m_xCache, m_yCache);
    fFacing = m_fFacingCache;
}

float CMoveTask::GetSpeed() const
{
    UpdatePosCache();
    return m_fSpeedCache;
}

// ---- course budget ----

int CMoveTask::CalcBudget(int cPlayers)
{
    return int(std::floor(200.0 * std::pow(double(cPlayers), 0.45))) + 250;
}

void CMoveTask::BeginTickBudget()
{
    // The player count rarely changes: the budget's power is worked out again only when it does.
    static int s_cBudgetPlayers = -1;
    static int s_nBudgetOfPlayers = 0;
    if (g_aPlayers.Count() != s_cBudgetPlayers)
    {
        s_cBudgetPlayers = g_aPlayers.Count();
        s_nBudgetOfPlayers = CalcBudget(s_cBudgetPlayers);
    }
    s_nBudget = s_nBudgetOfPlayers;
    s_nUsed = 0;
    s_nLevel = 1;
    ProcessPendingCourses();
}

void CMoveTask::ProcessPendingCourses()
{
    // Twice a tick, and nearly always with no course waiting: such a pass ends without the
    // loop's set-up.
    if (s_aPending[0].empty() && s_aPending[1].empty())
    {
        s_nLevel = 1;
        return;
    }
    RunPendingCourses();
}

void CMoveTask::RunPendingCourses()
{
    for (int nLevel = 1; nLevel >= 0; --nLevel)
    {
        std::deque<Base::TRef<ITask>>& aList = s_aPending[nLevel];
        while (s_nUsed < s_nBudget && !aList.empty())
        {
            s_nLevel = nLevel;
            Base::TRef<ITask> pTask = aList.front();
            aList.pop_front();
            CWorker* pWorker = pTask->GetWorker();
            if (pTask->IsFlaggedForDeletion() || !pWorker || pWorker->IsWorking() ||
                pWorker->IsInTimeLine() || pWorker->GetCurrentTask() != pTask.Get())
                continue;
            pWorker->OnTriggered();
        }
    }
    s_nLevel = 1;
}

void CMoveTask::ProcessPendingCoursesAndEndedMoves()
{
    ProcessPendingCourses();
    for (int i = 0; i < s_aUnitsMoveEnded.Count(); ++i)
    {
        CUnit* pUnit = s_aUnitsMoveEnded[i];
        const ITask* pTask = pUnit->GetWorker().GetCurrentTask();
        if (!pTask || pTask->GetKind() != TK_MOVETO)
            pUnit->SetMoving(false);
    }
    s_aUnitsMoveEnded.RemoveAll();
}

bool CMoveTask::RequestCourse(ITask* pTask, bool bHighPriority)
{
    const int nPriority = bHighPriority ? 1 : 0;
    if (s_nUsed < s_nBudget && nPriority >= s_nLevel)
        return true;
    s_aPending[nPriority].push_back(Base::TRef<ITask>(pTask));
    return false;
}

int CMoveTask::CountPending(int nLevel)
{
    return int(s_aPending[nLevel & 1].size());
}

void CMoveTask::ResetBudget()
{
    for (int i = 0; i < 2; ++i)
        BASE_ASSERT_TEXT(s_aPending[i].empty(), "s_aUnitsPending[i].IsEmpty()");
    DropPending();
    s_nBudget = 0;
    s_nUsed = 0;
    s_nLevel = 1;
}

void CMoveTask::DropPending()
{
    for (auto& aList : s_aPending)
        aList.clear();
    s_aUnitsMoveEnded.RemoveAll();
}

ITask* CMoveTask::LoadMoveTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    SMoveParams request;
    request.Load(in);
    CUnitWorker* pUnitWorker = dynamic_cast<CUnitWorker*>(pWorker);
    CMoveEngine* pEngine = pUnitWorker && pUnitWorker->GetUnit()->GetPropeller()
                               ? pUnitWorker->GetUnit()->GetPropeller()->AsMoveEngine()
                               : nullptr;
    if (!pEngine || !request.tiDest.IsOnMap())
    {
        BASE_TRACE(c_nChannel, 1, u"LoadMoveTask(): a move without %s cannot be loaded\n",
                   pEngine ? u"a destination" : u"a moving unit");
        return nullptr;
    }
    return new CWaypointTask(SMoveTaskParams(request, pEngine));
}

} // namespace Game

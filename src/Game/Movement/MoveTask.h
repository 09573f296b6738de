// Move tasks. A move request becomes a CWaypointTask: a cheap placeholder that waits for the
// course budget and then puts a CMoveTask behind itself. The move task calculates the course (at
// most once per tick), may split a long move into high-level waypoints, reserves the tiles of its
// path and steps the unit tile by tile, answering after each step the ticks to the next one. It
// bounces off a tile taken at the last moment, retries with delays when the way is blocked, aborts
// when its retries run out, and frees a unit stuck inside a structure.
//
// Course calculations of all units share one budget per tick, floor(200 * n^0.45) + 250 cost
// units for n players; each search costs its expanded tiles plus 50. Requests beyond the budget,
// and low-priority requests outside the budget passes, wait in two pending lists (high priority
// first) that the passes at the start of the tick and after its triggers work off.
//
// Saved form of both kinds (after the kind byte): the destination STileIndex, the tolerance
// (float32) and the priority bit. Both load as a waypoint, which calculates a fresh course.
#pragma once

#include "Game/Movement/GamePathing.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Propeller.h"
#include "GameBase/Worker.h"
#include "base/List.h"
#include "base/Pool.h"
#include "base/Smart.h"
#include "outside/Base/Direction.h"
#include "outside/Util/Kinematic.h"
#include "outside/Util/TileCurve.h"

#include <memory>
#include <vector>

namespace Game
{

class CTile;
class CUnit;

// What a waypoint holds: the request, its engine and how hard the move tries.
struct SMoveTaskParams : SMoveParams
{
    CMoveEngine* pEngine = nullptr;
    float fWaypointTolerance = 0.0f;
    int cRetries = 8;
    bool bAbortWhenOutOfRetries = true;
    bool bUseHighLevel = true;

    SMoveTaskParams(const SMoveParams& params, CMoveEngine* pEngineIn)
        : SMoveParams(params), pEngine(pEngineIn)
    {
    }
};

// The delay between retries of a move.
class CDelayBeforeMoveTask : public CDelayTask
{
public:
    explicit CDelayBeforeMoveTask(int ticks) : CDelayTask(ticks) {}
};

class CWaypointTask : public ITask
{
public:
    explicit CWaypointTask(const SMoveTaskParams& params);

    int OnExecute() override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    Base::CString GetDescription() const final { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;

    const SMoveTaskParams& GetParams() const { return m_params; }
    SMoveTaskParams& GetParams() { return m_params; }

private:
    SMoveTaskParams m_params;
};

class CMoveTask : public ITask
{
public:
    // Course results.
    enum
    {
        CC_FAILED = 0,
        CC_SUCCESS = 2,
        CC_WITHIN_TOLERANCE = 4,
    };

    static CMoveTask* Create(const SMoveTaskParams& params, bool bMovingAtStart);

    // ---- ITask ----
    int OnBegin() override;
    int OnExecute() override;
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    bool OnRelease() override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    // "MoveTo (x, y) (index = <place among the worker's tasks>)", written by AppendDescription.
    Base::CString GetDescription() const final { return GetMoveDescription(); }
    void AppendDescription(Base::CTextBuffer& text) const override;

    // ---- own operations ----
    virtual void OnCancelCurrentPath();
    virtual void StopAtNextTile();
    virtual void SetStopFlag() { m_bStop = true; }
    virtual Base::CString GetMoveDescription() const { return DescriptionText(*this); }

    // ---- queries of the engine ----
    STileIndex GetDestTile() const { return m_tiDest; }
    STileIndex GetCurTile() const { return m_tiCur; }
    STileIndex GetNextTile() const { return m_tiNext; }
    int GetTilesLeft() const { return m_cTilesLeft; }
    // The ticks the unit takes to cross its current tile (at least 1).
    int GetTileTicks() const { return StepTicks(); }
    bool HasResumePending() const { return m_cResume != -1; }
    bool HasDestination() const { return m_tiDest.IsOnMap(); }
    int GetRetriesLeft() const { return m_cRetriesLeft; }
    STilePos GetPathTilePos(int cSteps) const;
    // Position, facing and speed (tiles per 100 ticks) at this tick, computed once per tick.
    void CalcPosAndFacing(SPos& pos, float& fFacing) const;
    float GetSpeed() const;
    const TTilePath& GetPath() const { return m_aPath; }

    // ---- course budget ----
    static void BeginTickBudget();
    static void ProcessPendingCourses();
    // The pass after the tick's triggers: pending courses, then the units whose move ended.
    static void ProcessPendingCoursesAndEndedMoves();
    static bool RequestCourse(ITask* pTask, bool bHighPriority);
    static int GetBudget() { return s_nBudget; }
    static int GetBudgetUsed() { return s_nUsed; }
    static int CalcBudget(int cPlayers);
    static int CountPending(int nLevel);
    // Game creation: the budget statics cleared; game destruction: pending requests dropped.
    static void ResetBudget();
    static void DropPending();
    // The loader of task kinds 11 and 12.
    static ITask* LoadMoveTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

protected:
    CMoveTask(const SMoveTaskParams& params, bool bMovingAtStart);
    ~CMoveTask() override;

private:
    // ProcessPendingCourses's passes over the lists, not inlined: the usual pass finds none waiting.
    [[gnu::noinline]] static void RunPendingCourses();
    int CalcCourse();
    bool PlanPath();
    bool PlanHighLevelPath(TTilePath& aWaypoints);
    void StartPath();
    void AdvanceTile();
    int CheckNextTile(bool bAtStepStart);
    void PrepareSearchRecord();
    void CalcTileDuration();
    void ReserveTiles();
    void ReleaseReservedTiles();
    void SetUpTrajectories();
    void ReleaseTrajectories();
    void FaceTowards(STileIndex ti);
    int StepTicks() const { return m_ticksTileDuration > 1 ? m_ticksTileDuration : 1; }
    void InsertRetryDelay(int ticks, int iPosition);
    // A waypoint of this move, with one retry fewer when bRetry.
    CWaypointTask* MakeWaypoint(bool bRetry) const;
    void QueueLinger();
    void CopySpeeds();
    bool IsCurrentTask() const;
    bool IsWorkerInTimeLine() const;
    bool IsTileBlockedForMe(STileIndex ti) const;
    STilePos PathEntry(int i) const;
    STileIndex PathTile(int i) const;
    Util::ITileCurves::STileRouteConfig MakeRouteConfig() const;
    void UpdatePosCache() const;

    Util::SPathingParams m_pp;
    SGamePathingParams m_gp;
    STileIndex m_tiPrev;
    STileIndex m_tiCur;
    STileIndex m_tiNext;
    STileIndex m_tiAfterNext;
    int m_ticksTileDuration = -1;
    int m_cTilesLeft = -1;
    int m_cResume = -1;
    int m_nLastSearchCost = 0;
    bool m_bHighPriority = false;
    bool m_bFollow = false;
    Base::TRef<CMapObj> m_pObjTracking;
    bool m_bMovingAtStart = false;
    int m_tickLastCourse = -1;
    int m_ticksLinger = -1;
    STilePos m_tposCur{-1, 0};
    STilePos m_tposDest{-1, 0};
    STileIndex m_tiDest;
    int m_cRetriesLeft = 8;
    float m_fDestTolerance = 0.0f;
    float m_fWaypointTolerance = 0.0f;
    bool m_bSpecialClass = false;
    bool m_bBounce = false;
    bool m_bAbortWhenOutOfRetries = true;
    bool m_bLongVehicle = false;
    bool m_bStop = false;
    bool m_bUseHighLevel = true;
    bool m_bTracking = false;
    Base::CTileDir m_tiledirInitial;
    TTilePath m_aPath;
    // The path's planned-path shares: a tile and how many shares it holds. A tile in the windows
    // of consecutive path tiles holds one entry for all of them; the first m_cReserved are in use.
    struct SReservedShares
    {
        int iTile;
        int cShares;
    };
    // Room for m_cReservedRoom entries, grown without being filled: an entry is written before it is read.
    std::unique_ptr<SReservedShares[]> m_aReserved;
    int m_cReservedRoom = 0;
    int m_cReserved = 0;
    // Where the last tile left was found in m_aReserved: the next one lies just before it.
    int m_iReservedLeft = 0;
    // The tile whose own extra reservation is taken back when the unit leaves it.
    Util::SKinematicProperties m_kin;
    CUnit* m_pUnit = nullptr;
    CMoveEngine* m_pEngine = nullptr;
    // The tiles the unit crosses now and next, marked for the other movers; the markers are
    // the task's own and move from tile to tile with it.
    CEngineTrajectory m_aTrajectories[3];

    mutable int m_tickPosCache = -1;
    mutable float m_xCache = -1.0f;
    mutable float m_yCache = 0.0f;
    mutable float m_fFacingCache = 0.0f;
    mutable float m_fSpeedCache = 0.0f;

    static int s_nBudget;
    static int s_nUsed;
    static int s_nLevel;
};

// Move tasks come from the pool "MoveTasks"; deleting one gives its entry back.
class CMoveTaskPoolEntry final : public Base::TPooledWithInheritance<CMoveTaskPoolEntry, CMoveTask>
{
public:
    using TPooledWithInheritance::TPooledWithInheritance;

    static Base::TPool<CMoveTaskPoolEntry> s_pool;
};

} // namespace Game

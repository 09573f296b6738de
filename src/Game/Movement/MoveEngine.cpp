/*
 * Moves one unit. The design's attributes, the two upgrade levels, a carried bomb and a running
 * sprint are folded into one acceleration and top speed, and a change of that pair restarts the
 * move in progress. Move requests become waypoint tasks on the unit's worker, and the queries
 * about destination, next tile, arrival and position read whatever task the worker is running.
 * Following and attacking share one calculation of a goal tile and a tolerance. The game lifetime
 * functions own the single region map manager: a stand-by one serves from creation until the game
 * starts, then the real one replaces it.
 */
#include "Game/Movement/MoveEngine.h"

#include "Game/Movement/GamePathing.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveTask.h"
#include "Game/SimpleEvents.h"
#include "Game/TickHooks.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TimeLine.h"
#include "base/MathUtil.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Vector2D.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;

// Callback for the nearest-tile search in CalcAttackRangePos; pData must be the CUnit that wants
// the tile.
bool IsTileFreeFor(CGameTile* pTile, void* pData)
{
    return pTile->IsTileNotOccupiedFor(static_cast<CUnit*>(pData));
}
constexpr int c_nAsyncChannel = 12;
// One eighth of a full turn, the step in which facings are saved.
constexpr float c_fQuarterPi = 0.7853981f;
constexpr float c_fSpeedRatioUnit = 0.025980696f;
constexpr int c_ticksWaypointStep = 800;
// A follower whose tolerance is below c_fCrowdTolerance closes in on a standing leader that
// cannot fire within c_fCrowdMinRange: to its own minimum range + 0.5, at least c_fCrowdSpacing.
constexpr float c_fCrowdTolerance = 4.0f;
constexpr float c_fCrowdMinRange = 2.5f;
constexpr float c_fCrowdSpacing = 1.5f;

IHighLevelMovetoManager* s_pManager = nullptr;
// Lets OnGameCreated tell a leftover stand-by manager, which it may replace, from a real one still
// in place.
bool s_bManagerIsStandBy = false;

void InstallStandByManager()
{
    // The old pointer is overwritten without being destroyed, so DestroyManager has to run first.
    s_pManager = CreateStandByMovetoManager();
    s_bManagerIsStandBy = true;
}

void DestroyManager()
{
    if (s_pManager)
        s_pManager->Destroy();
    // Cleared so that a second call does nothing and callers see null rather than a destroyed
    // manager.
    s_pManager = nullptr;
    s_bManagerIsStandBy = false;
}

// Ends the sprint of the unit it was scheduled for, unless the unit has gone.
class CSprintEndEvent final : public ISimpleEventHandler
{
public:
    // Keeps the identifier and not the pointer, because the unit may be destroyed before the event
    // fires.
    explicit CSprintEndEvent(int idUnit) : m_idUnit(idUnit) {}
    int Fire(void*) override
    {
        if (CMapObj* pObj = CMapObj::LookUpMapObj(m_idUnit))
            if (CUnit* pUnit = pObj->CastToUnit())
                if (CMoveEngine* pEngine = pUnit->GetPropeller()->AsMoveEngine())
                    pEngine->EndSprint();
        return -2;
    }

private:
    int m_idUnit;
};

// A number with decimals only where it has them (one decimal at most here).
Base::CString FormatCount(float f)
{
    // A count of 2 prints as "2" and 2.5 as "2.5".
    if (f == std::floor(f))
        return Base::CString(32, u"%d", int(f));
    return Base::CString(32, u"%.1f", double(f));
}

} // namespace

// ---- SMoveParams ----

SMoveParams::SMoveParams(CMapObj* pObj, float fTolerance, bool bFollowIn)
    : pObjTracking(pObj), fSpread(fTolerance), bFollow(bFollowIn)
{
}

// Only the destination, the tolerance and the priority are written. The tracked object, the follow
// flag and the linger time are lost, and Load sets them to fixed values.
void SMoveParams::Save(Base::CDualOutBuffer& out) const
{
    tiDest.Save(out);
    out.PutFloat(fSpread);
    out.GetBits().PutBit(bHighPriority);
}

void SMoveParams::Load(Base::CDualInBuffer& in)
{
    tiDest = STileIndex(in);
    // An index that is not valid is replaced by the default one, so the rest of the code has a
    // single form of "no destination" to test.
    if (!tiDest.IsValid())
        tiDest = STileIndex();
    // Data that ends early is accepted: a missing tolerance reads as 0 and a missing priority bit
    // as false. The order must match Save.
    fSpread = in.GetBytesLeft() >= int(sizeof(float)) ? in.GetFloat() : 0.0f;
    bHighPriority = in.GetBits().GetBitsLeft() > 0 ? in.GetBits().GetBit() : false;
    pObjTracking = nullptr;
    bFollow = false;
    ticksLinger = -1;
}

// ---- CEngineTrajectory ----

CEngineTrajectory::CEngineTrajectory(CGameTile* pTile, CMoveEngine* pEngine, CUnit* pUnit)
    : m_pEngine(pEngine), m_pUnit(pUnit)
{
    AddToTile(c_nTrajectoryMarkerKind, pTile);
}

CEngineTrajectory::~CEngineTrajectory() = default;

// ---- creation ----

CMoveEngine* CMoveEngine::Create(CUnit* pOwner, CDesign* pDesign, CWorker* pWorker)
{
    return new CMoveEngine(pOwner, pDesign, pWorker);
}

CMoveEngine::CMoveEngine(CUnit* pOwner, CDesign* pDesign, CWorker* pWorker)
    : m_pOwner(pOwner), m_pDesign(pDesign), m_pWorker(pWorker)
{
    m_nMovementClass = pOwner->GetMovementClass();
    // One full cooldown before tick 0, so the first sprint is available at once.
    m_tickSprintReady = -g_balance.ticksEnhancedSpeedCooldown;
    if (pDesign)
        m_kinematics = pDesign->GetMovementAttributes();
    // Needs the design's attributes from the lines above as its base, and must precede the speed
    // ratio and the start-up time, which are taken from its result.
    RecomputeKinematics();
    m_fSpeedRatio = m_kinematics.fTopSpeed / c_fSpeedRatioUnit;
    Util::CKinematicSim sim(m_kinematics);
    sim.InitWithFastestTransitTime(0.0f, m_kinematics.fTopSpeed, 0.5f);
    // Rounded up, so a part of a tick counts as a whole one.
    m_ticksStartUp = int(std::ceil(sim.GetTransitTime()));
}

CMoveEngine::~CMoveEngine() = default;

// ---- facing ----

void CMoveEngine::LoadFacing(Base::CDualInBuffer& in)
{
    m_fFacing = float(in.GetBits().GetBits(3)) * c_fQuarterPi;
}

void CMoveEngine::SaveFacing(Base::CDualOutBuffer& out) const
{
    // Truncates to eighths of a turn: 1.5 rad is 1.9 eighths, is stored as 1 and loads as about
    // 0.785 rad. The angle is first brought within one turn, and the mask folds an 8 caused by
    // rounding back to 0.
    Base::SDir2D dir(m_fFacing);
    dir.Ensure2PiLimit();
    const int nEighths = int(float(dir) / c_fQuarterPi);
    out.GetBits().PutBits(uint32_t(nEighths & 7), 3);
}

// ---- kinematics ----

bool CMoveEngine::IsSpeedTech(GAME_TECH tech) const
{
    return int(tech) == 118 || tech == GT_ENHANCED_SPEED;
}

void CMoveEngine::ApplySpeedTech(const SSpeedTech& tech)
{
    // The level replaces the old one and is not added to it. Any other tech returns before the
    // recalculation.
    if (int(tech.tech) == 118)
        m_fNitro = tech.fLevel;
    else if (tech.tech == GT_ENHANCED_SPEED)
        m_fSpeedLevel = tech.fLevel;
    else
        return;
    RecomputeKinematics();
}

void CMoveEngine::ComputeKinematics(Util::SKinematicProperties& kin, float fNitro, float fLevel,
                                    bool bSprinting) const
{
    // A negative count (the debug keys can make one) would give NaN kinematics.
    fNitro = std::max(fNitro, 0.0f);
    // With a design, the base values come from it and not from m_kinematics, so repeated
    // recalculation does not pile one bonus on another.
    fLevel = std::max(fLevel, 0.0f);
    float a = m_pDesign ? m_pDesign->GetMovementAttributes().fAcceleration : m_kinematics.fAcceleration;
    float v = m_pDesign ? m_pDesign->GetMovementAttributes().fTopSpeed : m_kinematics.fTopSpeed;
    if (m_pOwner->CarriesBomb())
    {
        // The small addend leaves some acceleration however low the carrying factor is.
        a = a * g_balance.fUnitSpeedFactorCarrying + 0.001f;
        v = v * g_balance.fUnitSpeedFactorCarrying;
    }
    // Equals 1 without upgrades. A sprint only changes which factor the speed level is multiplied
    // by, so it has no effect at level 0.
    const float x = fNitro * g_balance.fNitroUpgradeFactor + 1.0f +
                    fLevel * (bSprinting ? g_balance.fSpeedActive : g_balance.fSpeedNotActive);
    // The fourth root goes once into the acceleration and twice into the top speed, which thus
    // grows with the square root of x: x = 1.44 gives 1.2 times the speed. The clamp keeps a
    // negative x from giving NaN.
    float e = std::pow(std::max(x, 0.0f), 0.25f);
    // Above 0.027 the gain shrinks as the base speed rises. At v = 0.054 it is halved: e = 1.2
    // becomes 1.1, and the speed factor falls from 1.44 to 1.21.
    if (v > 0.027f)
        e = (e - 1.0f) * 0.027f / v + 1.0f;
    a = a * e;
    v = v * e * e;
    // Raises the acceleration where the speed would outgrow it. The floor makes the assertion
    // below hold, since 0.98 * 1.03 is about 1.009 and its root is just above 1.
    a = std::max(a, 1.03f * v * v);
    BASE_ASSERT_TEXT(!(std::sqrt(0.9799951f * a) < v), "kinProps.fTopSpeed <= fMaxTopSpeed");
    kin.fAcceleration = a;
    kin.fTopSpeed = v;
}

void CMoveEngine::RecomputeKinematics()
{
    Util::SKinematicProperties kin;
    // m_tickSprintEnd doubles as the sprint flag, with -1 meaning no sprint, so StartSprint and
    // EndSprint must set it before they call here.
    ComputeKinematics(kin, m_fNitro, m_fSpeedLevel, m_tickSprintEnd != -1);
    // Equal values stop here, so that the running move is not restarted for nothing.
    if (kin == m_kinematics)
        return;
    // Stored before the notification, because that restarts the move, which must find the new
    // values.
    m_kinematics = kin;
    OnKinematicsChanged();
}

void CMoveEngine::SetDesign(CDesign* pDesign)
{
    if (pDesign == m_pDesign)
        return;
    m_pDesign = pDesign;
    RecomputeKinematics();
}

// Ticks for a run of the given distance with the given levels, which need not be the unit's own;
// nothing in the engine changes. The fraction of a tick is dropped.
int CMoveEngine::CalcTransitTicks(float fDistance, float fNitro, float fLevel, bool bSprinting) const
{
    Util::SKinematicProperties kin;
    ComputeKinematics(kin, fNitro, fLevel, bSprinting);
    Util::CKinematicSim sim(kin);
    sim.InitWithFastestTransitTime(0.0f, 0.0f, fDistance);
    return int(sim.GetTransitTime());
}

int CMoveEngine::GetSprintDuration(float) const
{
    return g_balance.ticksEnhancedSpeedDuration;
}

// The fraction is dropped: x = 1 gives 30 and x = 2 gives 22. x must stay above -2.
int CMoveEngine::GetStepTicks(float x) const
{
    return int(90.0f / (x + 2.0f));
}

void CMoveEngine::FillSpeedTooltip(SSpeedTooltip& tooltip) const
{
    // Two tooltips share this code: the object type selects the one for m_fNitro, the tech the one
    // for m_fSpeedLevel.
    const bool bNitro = tooltip.type == MO_TYPE(61);
    if (!bNitro && tooltip.tech != GT_ENHANCED_SPEED)
        return;
    // Average speed over a run of 10 units, so the percentages include the time spent accelerating
    // and not just the top speed. A run of 0 ticks gives 0, which the check on fBase then catches.
    auto speed = [this](float n, float l)
    {
        const int t = CalcTransitTicks(10.0f, n, l, false);
        return t > 0 ? 10.0f / float(t) : 0.0f;
    };
    const float k = bNitro ? m_fNitro : m_fSpeedLevel;
    if (k == 0.0f)
        return;
    // The base for the speed level keeps the present m_fNitro, so the tooltip credits the level
    // only with its own share.
    const float fBase = bNitro ? speed(0.0f, 0.0f) : speed(m_fNitro, 0.0f);
    const float fNow = bNitro ? speed(k, 0.0f) : speed(m_fNitro, k);
    const float fNext = bNitro ? speed(k + 1.0f, 0.0f) : speed(m_fNitro, k + 1.0f);
    if (fBase <= 0.0f)
        return;
    // If the base run takes 400 ticks (0.025 per tick) and the present one 320 (0.03125), the gain
    // is 25%.
    const double fGain = (fNow - fBase) / fBase * 100.0f;
    const double fGainNext = (fNext - fBase) / fBase * 100.0f;
    if (k != 1.0f)
        tooltip.aEffect.Add(Base::CString(160,
                                          u"Having %s upgrades has increased your movement speed by %0.0f%%",
                                          FormatCount(k).c_str(), fGain));
    else
        tooltip.aEffect.Add(
            Base::CString(160, u"Having one upgrade has increased your movement speed by %0.0f%%", fGain));
    tooltip.aNext.Add(
        Base::CString(160, u"Another upgrade would bring the total increase to %0.0f%%", fGainNext));
}

// ---- sprint ----

void CMoveEngine::StartSprint()
{
    // A second start during a sprint is refused; it would schedule another end event, and the
    // first one would cut the new sprint short.
    if (!(m_fSpeedLevel > 0.0f) || m_tickSprintEnd != -1)
        return;
    const int now = ITimeLine::Now();
    const int d = GetSprintDuration(m_fSpeedLevel);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleEvent(new CSprintEndEvent(m_pOwner->GetId()), d);
    // Set before RecomputeKinematics, which picks the sprint factor because this is no longer -1.
    m_tickSprintEnd = now + d;
    // The cooldown runs from the start of the sprint, not from its end. With a duration of 100 and
    // a cooldown of 300, a sprint begun at tick 1000 ends at 1100 and the next is ready at 1300.
    m_tickSprintReady = now + g_balance.ticksEnhancedSpeedCooldown;
    RecomputeKinematics();
}

void CMoveEngine::EndSprint()
{
    m_tickSprintEnd = -1;
    RecomputeKinematics();
}

// The two outputs are written only when the result is true.
bool CMoveEngine::GetSprintCooldown(int& ticksLeft, int& ticksTotal) const
{
    const int now = ITimeLine::Now();
    if (now >= m_tickSprintReady)
        return false;
    ticksLeft = m_tickSprintReady - now;
    ticksTotal = g_balance.ticksEnhancedSpeedCooldown;
    return true;
}

bool CMoveEngine::GetSprintStatus(SMoverStatus& status) const
{
    if (m_tickSprintEnd == -1)
        return false;
    const int d = GetSprintDuration(m_fSpeedLevel);
    // The part of the sprint already spent, rising from 0 to 1: with 50 of 200 ticks left it is
    // 0.75.
    status.fValue = d > 0 ? float(d - (m_tickSprintEnd - ITimeLine::Now())) / float(d) : 1.0f;
    status.strLabel = Base::CString(u"Sprint");
    return true;
}

bool CMoveEngine::OnDebugKey(int nKey)
{
    switch (nKey)
    {
    case 79:
        m_fSpeedLevel = std::max(m_fSpeedLevel - 1.0f, 0.0f);
        break;
    case 80:
        m_fSpeedLevel += 1.0f;
        break;
    case 188:
        if (m_fNitro > 0.0f)
            m_fNitro -= 1.0f;
        break;
    case 190:
        m_fNitro += 1.0f;
        break;
    default:
        // Keys not handled here leave the kinematics alone and are reported as unused.
        return false;
    }
    RecomputeKinematics();
    return true;
}

// ---- moves ----

CMoveTask* CMoveEngine::GetCurrentMoveTask() const
{
    // Answers null while a waypoint task runs, although IsMoving is true then; callers must handle
    // both cases.
    ITask* pTask = m_pWorker->GetCurrentTask();
    return pTask && pTask->GetKind() == TK_MOVETO ? static_cast<CMoveTask*>(pTask) : nullptr;
}

void CMoveEngine::MoveTo(const SMoveParams& params, bool bClearTasks)
{
    // Without this the new move would wait behind the tasks already queued.
    if (bClearTasks)
        m_pWorker->ClearTasks(false);
    m_pWorker->ExecuteLater(new CWaypointTask(SMoveTaskParams(params, this)));
}

int CMoveEngine::InsertMoveAt(int iPosition, const SMoveParams& params)
{
    // At the front the result is 0 when MoveToNow accepts the move and 1 when it refuses; any
    // other position is returned as given.
    if (iPosition == 0)
        return !MoveToNow(params);
    BASE_TRACE(c_nAsyncChannel, 3, u"Inserting (e, %d)...\n", iPosition);
    m_pWorker->InsertTask(new CWaypointTask(SMoveTaskParams(params, this)), iPosition);
    return iPosition;
}

bool CMoveEngine::MoveToNow(const SMoveParams& params)
{
    if (const CMoveTask* pMove = GetCurrentMoveTask())
    {
        const STileIndex tiDest = pMove->GetDestTile();
        if (tiDest == params.tiDest)
            return true;
        const float tol = params.GetTolerance();
        // A move that already ends close enough is kept rather than replanned. With a tolerance of
        // 2, a move to (10, 10) satisfies a request for (11, 11), as the squared distance 2 is not
        // above 4. Both tiles must be on the map for the distance to mean anything.
        if (tol > 0.0f && tiDest.IsOnMap() && params.tiDest.IsOnMap() &&
            STilePos::DistSquared(STilePos(tiDest), STilePos(params.tiDest)) <= tol * tol)
            return true;
    }
    // A unit without a task that already stands on the tile has nothing to do, and false tells the
    // caller that no move was queued.
    if (!m_pWorker->GetCurrentTask() && params.tiDest == m_pOwner->GetTileIndex())
        return false;
    BASE_TRACE(c_nAsyncChannel, 3, u"Inserting (d)...\n");
    return m_pWorker->InsertTask(new CWaypointTask(SMoveTaskParams(params, this)), false);
}

bool CMoveEngine::IsMoving() const
{
    const ITask* pTask = m_pWorker->GetCurrentTask();
    return pTask && (pTask->GetKind() == TK_MOVETO || pTask->GetKind() == TK_MOVETO_WAYPOINT);
}

STileIndex CMoveEngine::GetDestination() const
{
    const CMoveTask* pMove = GetCurrentMoveTask();
    return pMove ? pMove->GetDestTile() : STileIndex();
}

STileIndex CMoveEngine::GetNextTileIndex() const
{
    // A standing unit has no next tile, so the default index is returned; a moving one whose next
    // tile is not known yet answers with its own tile.
    if (!IsMoving())
        return STileIndex();
    const CMoveTask* pMove = GetCurrentMoveTask();
    if (pMove && pMove->GetNextTile().IsOnMap())
        return pMove->GetNextTile();
    return m_pOwner->GetTileIndex();
}

STileIndex CMoveEngine::GetPathTileIndex(int cSteps) const
{
    if (GetCurrentMoveTask())
    {
        const STilePos tpos = GetPathTilePos(cSteps);
        // A position off the map is turned into the default index instead of being converted.
        return tpos.IsOnMap() ? STileIndex(tpos) : STileIndex();
    }
    // Unlike GetNextTileIndex, this gives the unit's own tile when no move task runs.
    return m_pOwner->GetTileIndex();
}

STilePos CMoveEngine::GetPathTilePos(int cSteps) const
{
    if (const CMoveTask* pMove = GetCurrentMoveTask())
        return pMove->GetPathTilePos(cSteps);
    return m_pOwner->GetTilePos();
}

int CMoveEngine::GetNextStepTick() const
{
    const ITask* pTask = m_pWorker->GetCurrentTask();
    if (!pTask)
        return -1;
    if (pTask->GetKind() == TK_MOVETO)
    {
        const CMoveTask* pMove = static_cast<const CMoveTask*>(pTask);
        // The worker's tick is that of the next step only while it waits in the time line with a
        // next tile set and no resume pending.
        if (pMove->GetNextTile().IsOnMap() && !pMove->HasResumePending() && m_pWorker->IsInTimeLine())
            return m_pWorker->GetDestinedTick();
        return -1;
    }
    return pTask->GetKind() == TK_MOVETO_WAYPOINT ? c_ticksWaypointStep : -1;
}

int CMoveEngine::PredictArrivalTick() const
{
    const CMoveTask* pMove = GetCurrentMoveTask();
    if (!pMove || !pMove->HasDestination() || pMove->GetTilesLeft() < 0)
        return -1;
    const int tickNext = GetNextStepTick();
    if (tickNext < 0)
        return -1;
    // The coming step puts the unit on its next tile; every further tile takes one crossing, also
    // the steps from the end of a path planned short of the destination (a leg of a long move).
    const STilePos tposEnd = pMove->GetPathTilePos(pMove->GetTilesLeft());
    const STilePos tposDest(pMove->GetDestTile());
    // A diagonal step covers both axes at once, so the longer axis gives the number of tiles.
    // Obstacles on that stretch are not considered, which makes the result an estimate.
    const int cBeyond = tposEnd.IsOnMap() ? std::max(std::abs(tposDest.x - tposEnd.x), std::abs(tposDest.y - tposEnd.y)) : 0;
    // With 3 tiles left, the path ending at (10, 10) and the destination at (14, 12), this is 3 -
    // 1 + 4 = 6. A next step at tick 1000 and 30 ticks per tile then give an arrival at 1180.
    const int cFurther = pMove->GetTilesLeft() - 1 + cBeyond;
    return cFurther > 0 ? tickNext + cFurther * pMove->GetTileTicks() : tickNext;
}

void CMoveEngine::CalcPosAndFacing(SPos& pos, float& fFacing) const
{
    if (const CMoveTask* pMove = GetCurrentMoveTask())
    {
        pMove->CalcPosAndFacing(pos, fFacing);
        return;
    }
    if (!m_pOwner->IsOnMap())
    {
        // Values far outside the map, so that a unit that is not on it is not taken to stand
        // somewhere.
        pos = SPos(-10000.0f, -10000.0f);
        fFacing = -1000.0f;
        return;
    }
    pos = m_pOwner->GetPos();
    fFacing = m_fFacing;
}

bool CMoveEngine::IsIdle() const
{
    return !m_pWorker->IsWorking() && !m_pWorker->GetCurrentTask();
}

float CMoveEngine::GetSpeed() const
{
    const CMoveTask* pMove = GetCurrentMoveTask();
    return pMove ? pMove->GetSpeed() : 0.0f;
}

bool CMoveEngine::Stop()
{
    if (!IsMoving())
        return false;
    // Clears the worker's tasks and not just the move. If some other task is running, the check
    // above leaves moves queued behind it alone.
    return m_pWorker->ClearTasks(false);
}

void CMoveEngine::OnKinematicsChanged()
{
    // The constructor reaches this through RecomputeKinematics, and the worker may be null.
    if (m_pWorker && IsMoving())
        m_pWorker->RestartCurrentTask(false);
}

void CMoveEngine::InsertDelay(int ticks)
{
    // A unit that is not moving gets no delay.
    if (IsMoving())
        m_pWorker->InsertTask(new CDelayTask(ticks), true);
}

// ---- following ----

bool CMoveEngine::CalcFollowPos(STilePos& tposOut, float& fTolerance, CUnit* pLeader, bool bPursuit) const
{
    // False means there is nowhere to go. fTolerance is both input and output: the caller passes
    // the distance it accepts and gets back the one to use for this goal.
    if (!pLeader->IsOnMap() || m_pOwner->IsStopped())
        return false;
    if (bPursuit)
    {
        // A pursuit that has dealt nothing to speak of while the leader runs is given up.
        if (m_pOwner->IsAttackMoveDone(pLeader))
            return false;
        m_pOwner->NotePursuit();
    }
    if (!pLeader->IsMovingFlag())
    {
        tposOut = pLeader->GetTilePos();
        // A standing leader that cannot fire close by (an unarmed one has no range at all) is
        // closed in on. The follower's own minimum counts as 0 when it has none, else its
        // tolerance would be boundless and it would never set out; a pursuer keeps no more than
        // the tolerance it came with (its reach), else a melee unit would stop a diagonal step
        // off its target, out of reach and counting itself in range.
        if (fTolerance < c_fCrowdTolerance && pLeader->GetMinRange() >= c_fCrowdMinRange)
        {
            const float fOwnMin =
                m_pOwner->GetMinRange() < CAttacker::c_fNoMinRange ? m_pOwner->GetMinRange() : 0.0f;
            // An own minimum range of 2 gives 2.5, and none gives 1.5. With an incoming tolerance
            // of 1 and no minimum range, a pursuer keeps 1 while a plain follower takes 1.5.
            const float fCrowd = std::max(c_fCrowdSpacing, fOwnMin + 0.5f);
            fTolerance = bPursuit ? std::min(fTolerance, fCrowd) : fCrowd;
        }
        return true;
    }
    const SPos posOwn = m_pOwner->GetPos();
    const float d = std::sqrt(posOwn.DistSquared(pLeader->GetPos()));
    // How far the follower would have to go to come within its tolerance of where the leader is
    // now.
    const float r = d - fTolerance;
    const IPropeller* pLeaderEngine = pLeader->GetPropeller();
    STilePos tpos = pLeaderEngine->GetPathTilePos(5);
    // Aims ahead of the leader, at the farthest of the looked-up tiles that lies beyond r. With d
    // = 8 and a tolerance of 2, r is 6: a leader running away may be 13 off in five steps, and
    // that tile is taken. One coming closer would be 3 off in five steps and 6 in two; both fail,
    // and the tile one step ahead is used without a test.
    if (!(tpos.IsOnMap() && std::sqrt(tpos.ToPos().DistSquared(posOwn)) > r))
    {
        tpos = pLeaderEngine->GetPathTilePos(2);
        if (!(tpos.IsOnMap() && std::sqrt(tpos.ToPos().DistSquared(posOwn)) > r))
            tpos = pLeaderEngine->GetPathTilePos(1);
    }
    tposOut = tpos;
    // The farther the gap, the looser the goal, up to 10: r = 28 gives 10, while r = 6 gives 3.
    // The incoming tolerance is the lower limit.
    fTolerance = std::max(fTolerance, std::min(10.0f, r / 2.0f));
    return true;
}

void CMoveEngine::SetFollower(CUnit* pUnit, bool bAdd)
{
    if (bAdd)
    {
        // A unit may be listed once only.
        BASE_ASSERT_TEXT(!m_aFollowers.Contains(pUnit), "!m_aUnitFollowers.Find(pSink)");
        m_aFollowers.Add(pUnit);
    }
    else
        m_aFollowers.Remove(pUnit);
}

void CMoveEngine::OnLeaderStep()
{
    // Each step uses one unit of gas. A count already at 0 is left alone, so the stall below
    // happens once, on the step that empties the tank.
    if (m_fGasLeft > 0.0f)
    {
        m_fGasLeft -= 1.0f;
        if (m_fGasLeft <= 0.0f)
        {
            // Out of gas: the unit stalls where it is.
            m_fGasLeft = 0.0f;
            m_pWorker->SuspendCurrentTask(false);
            m_pWorker->DisableAutoStart();
        }
    }
    // A follower may stop following during its step, so walk a copy.
    const Base::TList<CUnit> aFollowers(m_aFollowers);
    for (int i = 0; i < aFollowers.Count(); ++i)
        if (!aFollowers[i]->IsDestroyed() && m_aFollowers.Contains(aFollowers[i]))
            aFollowers[i]->OnFollowStep();
}

void CMoveEngine::OnLeaderDestroyed()
{
    // Walks a copy, because StopFollowing may take the unit off the live list.
    const Base::TList<CUnit> aFollowers(m_aFollowers);
    for (int i = 0; i < aFollowers.Count(); ++i)
        aFollowers[i]->StopFollowing();
    m_aFollowers.RemoveAll();
}

void CMoveEngine::FillGasGauge(Base::TStack<SMoverStatus>& aStatus) const
{
    // A capacity of -1 means that the unit has no gauge to show.
    if (m_fGasCapacity == -1.0f)
        return;
    const float r = m_fGasCapacity > 0.0f ? m_fGasLeft / m_fGasCapacity : 0.0f;
    // The bounds are strict and tried from the top: 35 of 50 is 0.7 and shows "3/4". "E" stays
    // until the last of the gas is gone.
    const char16_t* pszText = r > 0.75f  ? u"Full"
                              : r > 0.6f ? u"3/4"
                              : r > 0.4f ? u"1/2"
                              : r > 0.2f ? u"1/4"
                              : r > 0.0f ? u"E"
                                         : u"Out";
    SMoverStatus status;
    status.strLabel = Base::CString(u"Gas:");
    status.strText = Base::CString(pszText);
    status.fValue = r;
    aStatus.Add(status);
}

bool CMoveEngine::IsNextTileOffPipe() const
{
    // Only movement class 4 is tied to pipes; for the others the answer is no.
    if (m_nMovementClass != 4)
        return false;
    const STileIndex ti = GetNextTileIndex();
    return ti.IsOnMap() && !ti.GetGameTile()->FindMapObjInList(MO_PIPE, false);
}

// ---- path requests ----

void CMoveEngine::FindClosestPrivate(SGamePathingParams& gp, Base::TStack<Base::TVector2D<int>>* pResult)
{
    gp.InitPrivateVars();
    gp.anPrivate[0] = c_nFloodRequest;
    Util::SPathingParams params;
    const STilePos tposStart(gp.tiStart);
    params.xStart = tposStart.x;
    params.yStart = tposStart.y;
    // No destination is given: the request is marked as a flood, which spreads from the start
    // within the search limit and reports through pResult.
    params.xDest = -1;
    params.yDest = -1;
    params.cSearchLimit = gp.cSearchLimit;
    params.pResult = pResult;
    if (gp.pMoverUnit && gp.pMoverUnit->GetPropeller())
        params.kinematics = gp.pMoverUnit->GetPropeller()->AsMoveEngine()->GetKinematics();
    else
        params.kinematics = Util::SKinematicProperties{1.0f, 1.0f};
    FindPathEx(params, gp);
}

// ---- game lifetime ----

IHighLevelMovetoManager* CMoveEngine::HighLevelMovetoManager()
{
    return s_pManager;
}

void CMoveEngine::OnGameCreated()
{
    BASE_ASSERT_TEXT(!s_pManager || s_bManagerIsStandBy, "s_phlmmManager == NULL");
    // Removes the stand-by manager that OnGameDestroyed leaves behind between games.
    DestroyManager();
    InstallStandByManager();
    CreateGamePathing();
    // Both kinds of task are restored by the same loader.
    CWorker::RegisterTaskLoader(TK_MOVETO_WAYPOINT, &CMoveTask::LoadMoveTask);
    CWorker::RegisterTaskLoader(TK_MOVETO, &CMoveTask::LoadMoveTask);
    CMoveTask::ResetBudget();
    CUnit::InitUnitModule();
    // These two hook slots belong to the move tasks for the length of the game; OnGameDestroyed
    // empties them again.
    TickHooks::g_aPreTick[8].pfn = &CMoveTask::BeginTickBudget;
    TickHooks::g_aPostTrigger[0].pfn = &CMoveTask::ProcessPendingCoursesAndEndedMoves;
}

void CMoveEngine::OnGameStarted()
{
    // The stand-by manager has to go first, since the assignment below would lose the pointer to
    // it.
    DestroyManager();
    s_pManager = CHighLevelMovetoManager::Create();
}

void CMoveEngine::OnGameDestroyed(bool bFinal)
{
    DestroyManager();
    // Unless this is the last game, a stand-by manager stays so that HighLevelMovetoManager does
    // not return null until the next one is created.
    if (!bFinal)
        InstallStandByManager();
    DestroyGamePathing();
    CUnit::ReleaseNeutralUnits();
    CMoveTask::DropPending();
    TickHooks::g_aPreTick[8].pfn = nullptr;
    TickHooks::g_aPostTrigger[0].pfn = nullptr;
}

void CMoveEngine::OnDesignDeleted(const CDesign* pDesign)
{
    // The curves may be gone already, and then there is nothing to release.
    if (Util::ITileCurves* pCurves = GetGameTileCurves())
        pCurves->OnKinematicsReleased(pDesign->GetMovementAttributes(), pDesign->GetClassValue() == 1);
}

// ---- IPropeller ----

bool CMoveEngine::CalcAttackRangePos(STilePos& tposOut, float& fTolerance, CAttackee* pTarget, bool bPursuit) const
{
    CUnit* pUnit = m_pOwner;
    if (pUnit->IsStopped() || !pUnit->HasWeapon() || !pUnit->IsOnMap())
        return false;
    // A unit without orders may move. With orders, only the listed types let it leave its place
    // for a target.
    if (!pUnit->GetOrders().IsEmpty())
    {
        const int nOrder = int(pUnit->GetCurrentOrderType());
        if (nOrder != 1 && nOrder != 9 && nOrder != 33 && nOrder != 34 && nOrder != 57)
            return false;
    }
    if (!pTarget->IsOnMap())
        return false;
    const SPos posOwn = pUnit->GetPos();
    const SPos posTarget = pTarget->GetPos();
    const float d = std::sqrt(posOwn.DistSquared(posTarget));
    const float fMinRange = pUnit->GetMinRange();
    const float fRange = pUnit->GetMaxRange();
    if (d < fMinRange)
    {
        // Too close: back off to the own minimum range and a little more.
        float fWant = fMinRange + 2.0f;
        // With a minimum range of 3 the wanted distance is 5. A cached weapon range of 4 keeps 5
        // with a tolerance of 1.5; one of 6 leaves room for 5.5 with a tolerance of 2.
        if (pUnit->GetWeaponRangeCache() < fWant)
            fTolerance = 1.5f;
        else
        {
            fTolerance = 2.0f;
            fWant += 0.5f;
        }
        // Measured from the target to a point one unit ahead of the unit, so the retreat leans
        // towards its facing. This also gives a direction when both stand on the same spot.
        Base::CVector2D dir(posOwn.x + std::cos(m_fFacing) - posTarget.x, posOwn.y + std::sin(m_fFacing) - posTarget.y);
        if (dir.x == 0.0f && dir.y == 0.0f)
        {
            // The facing point falls exactly on the target, so there is no direction to retreat
            // in. The nearest tile free for the unit is taken instead, searched up to the maximum
            // range rounded up, and must be reached exactly.
            CGameTile* pTile = g_pMap ? g_pMap->FindNearestTile(&IsTileFreeFor, pUnit, pUnit->GetTileIndex(),
                                                                Base::CeilToInt(fRange))
                                      : nullptr;
            if (!pTile)
                return false;
            tposOut = STilePos(pTile->GetTileIndex());
            fTolerance = 0.0f;
            return true;
        }
        dir.SafeNormalize();
        SPos pos(posTarget.x + dir.x * fWant, posTarget.y + dir.y * fWant);
        // The retreat may point past the edge of the map, so the position is pulled back inside
        // before it becomes a tile.
        pos.ClipFromBorder();
        tposOut = pos.TilePos();
        return true;
    }
    // The larger of the two ranges; a unit without a minimum range counts it as 0, as otherwise
    // the sentinel would win.
    float t = std::max(fMinRange < CAttacker::c_fNoMinRange ? fMinRange : 0.0f, fRange);
    if (CUnit* pTargetUnit = pTarget->CastToUnit())
    {
        // t goes in as the weapon's reach and may come back changed for a crowded or moving
        // target.
        if (!CalcFollowPos(tposOut, t, pTargetUnit, bPursuit))
        {
            fTolerance = t;
            return false;
        }
    }
    else
        tposOut = pTarget->GetTilePos();
    // The goal already lies within the tolerance, so no move is needed, and false is returned with
    // fTolerance unchanged.
    if (std::sqrt(tposOut.ToPos().DistSquared(posOwn)) < t)
        return false;
    fTolerance = t;
    return true;
}

bool IPropeller::MoveIntoAttackRange(CAttackee* pTarget, bool bPursuit)
{
    CMoveEngine* pEngine = AsMoveEngine();
    CUnit* pUnit = pEngine ? pEngine->GetOwner() : nullptr;
    if (!pUnit || !pTarget || !pTarget->IsOnMap() || !pUnit->IsOnMap() || !pUnit->HasWeapon())
        return false;
    const float d = std::sqrt(pUnit->GetPos().DistSquared(pTarget->GetPos()));
    // A negative rating rules the target out, as does a chase already judged futile.
    if (pUnit->RateTarget(pTarget, d) < 0.0f || pUnit->IsChaseFutile(pTarget))
        return false;
    STilePos tposOut(-1, 0);
    float fTolerance = 0.0f;
    // The position is worked out as a pursuit in either case; bPursuit only decides whether the
    // unit is marked as pursuing.
    if (!pEngine->CalcAttackRangePos(tposOut, fTolerance, pTarget, true))
        return false;
    BASE_TRACE_PARTS(c_nChannel, 3, u"Moving into attack range of ", *pTarget, u".\n");
    if (bPursuit)
        pUnit->SetPursuing(true);
    pUnit->StartChaseRecord();
    // A unit can move away, so it is tracked and followed; any other target gets a fixed tile.
    SMoveParams params = pTarget->GetType() == MO_UNIT ? SMoveParams(pTarget, fTolerance, true)
                                                       : SMoveParams(STileIndex(tposOut), fTolerance);
    // The tracking form of the parameters carries no tile of its own, so the computed one is
    // filled in here.
    params.tiDest = STileIndex(tposOut);
    pEngine->MoveTo(params, true);
    return true;
}

} // namespace Game

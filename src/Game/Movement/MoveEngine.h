// CMoveEngine: the walking propeller of a unit. Moves become tasks on the unit's worker (a
// waypoint that waits for the course budget, then a move task that steps tile by tile); the
// engine starts, inserts, stops and queries them, and keeps the unit's kinematics: the design's
// acceleration and top speed raised by speed upgrades and a sprint, lowered while carrying a bomb.
//
//   CMoveEngine* pEngine = CMoveEngine::Create(pUnit, pDesign, &pUnit->GetWorker());
//   pEngine->MoveTo(SMoveParams(tiDest, 0.0f), true);
//
// The high-level move-to manager (HighLevelMoveto.h) belongs to the engine class: stand-by from
// game creation, real from game start.
#pragma once

#include "Game/World/Marker.h"
#include "Game/Movement/Propeller.h"
#include "base/List.h"
#include "outside/Util/Kinematic.h"

namespace Game
{

class CDesign;
class CGameTile;
class CMoveTask;
class CUnit;
class CWorker;
class IHighLevelMovetoManager;
struct SGamePathingParams;

// Tile markers of kind 0: the tiles a moving unit is crossing or about to cross.
constexpr int c_nTrajectoryMarkerKind = 0;

class CEngineTrajectory : public CMarker
{
public:
    CEngineTrajectory(CGameTile* pTile, CMoveEngine* pEngine, CUnit* pUnit);
    // Starts on no tile: laid with AddToTile, lifted with Remove, as often as its owner likes.
    CEngineTrajectory(CMoveEngine* pEngine, CUnit* pUnit) : m_pEngine(pEngine), m_pUnit(pUnit) {}
    ~CEngineTrajectory() override;
    int GetKind() const override { return c_nTrajectoryMarkerKind; }
    CMoveEngine* GetEngine() const { return m_pEngine; }
    CUnit* GetUnit() const { return m_pUnit; }

private:
    CMoveEngine* m_pEngine;
    CUnit* m_pUnit;
};

// One line of a unit's status panel: a label with a gauge value or a text.
struct SMoverStatus
{
    Base::CString strLabel;
    Base::CString strText;
    float fValue = 0.0f;
};

class CMoveEngine : public IPropeller
{
public:
    static CMoveEngine* Create(CUnit* pOwner, CDesign* pDesign, CWorker* pWorker);
    ~CMoveEngine() override;

    // ---- IPropeller ----
    void LoadFacing(Base::CDualInBuffer& in) override;
    void SaveFacing(Base::CDualOutBuffer& out) const override;
    bool IsSpeedTech(GAME_TECH tech) const override;
    void ApplySpeedTech(const SSpeedTech& tech) override;
    void MoveTo(const SMoveParams& params, bool bClearTasks) override;
    int InsertMoveAt(int iPosition, const SMoveParams& params) override;
    bool MoveToNow(const SMoveParams& params) override;
    CMoveEngine* AsMoveEngine() override { return this; }
    const CMoveEngine* AsMoveEngineConst() const override { return this; }
    bool IsMoving() const override;
    STileIndex GetDestination() const override;
    STileIndex GetNextTileIndex() const override;
    STileIndex GetPathTileIndex(int cSteps) const override;
    STilePos GetPathTilePos(int cSteps) const override;
    int GetNextStepTick() const override;
    // The tick at which the current move is predicted to reach its destination: the coming step,
    // then each tile left (on the path and beyond its end) at the current tile's crossing ticks;
    // -1 without a planned move.
    int PredictArrivalTick() const;
    void CalcPosAndFacing(SPos& pos, float& fFacing) const override;
    bool IsIdle() const override;
    float GetSpeedRatio() const override { return m_fSpeedRatio; }
    float GetSpeed() const override;
    bool Stop() override;
    uint8_t GetMovementFlag() const override { return 0; }
    void OnKinematicsChanged() override;
    void FillSpeedTooltip(SSpeedTooltip& tooltip) const override;
    int CalcTransitTicks(float fDistance, float fNitro, float fLevel, bool bSprinting) const override;
    int GetSprintDuration(float fLevel) const override;
    int GetStepTicks(float x) const override;
    void InsertDelay(int ticks) override;

    // ---- kinematics ----
    // The design's values with upgrades (nitro count, speed level) and a running sprint applied.
    void ComputeKinematics(Util::SKinematicProperties& kin, float fNitro, float fLevel,
                           bool bSprinting) const;
    void RecomputeKinematics();
    void SetDesign(CDesign* pDesign);
    const Util::SKinematicProperties& GetKinematics() const { return m_kinematics; }
    float GetNitroCount() const { return m_fNitro; }
    float GetSpeedLevel() const { return m_fSpeedLevel; }
    int GetStartUpTicks() const { return m_ticksStartUp; }

    // ---- sprint ----
    void StartSprint();
    void EndSprint();
    bool IsSprinting() const { return m_tickSprintEnd != -1 && m_fSpeedLevel > 0.0f; }
    bool GetSprintCooldown(int& ticksLeft, int& ticksTotal) const;
    // While a sprint runs: the share of it gone, labelled "Sprint".
    bool GetSprintStatus(SMoverStatus& status) const;
    bool OnDebugKey(int nKey);

    // ---- facing ----
    float GetFacingValue() const { return m_fFacing; }
    void SetFacing(float fFacing) { m_fFacing = fFacing; }

    // ---- gas ----
    // Both -1 for a unit that needs no gas.
    void SetGas(float fLeft, float fCapacity)
    {
        m_fGasLeft = fLeft;
        m_fGasCapacity = fCapacity;
    }
    float GetGasLeft() const { return m_fGasLeft; }
    void FillGasGauge(Base::TStack<SMoverStatus>& aStatus) const;
    // A pipe walker (movement class 4) whose next tile holds no pipe.
    bool IsNextTileOffPipe() const;

    // ---- following ----
    // The tile a follower of the leader heads for, and the tolerance it may stop at.
    bool CalcFollowPos(STilePos& tposOut, float& fTolerance, CUnit* pLeader, bool bPursuit) const;
    // The tile from which the unit attacks the target, and the tolerance there; false when the
    // unit may not or need not move (stopped, unarmed, busy with another order, in range).
    bool CalcAttackRangePos(STilePos& tposOut, float& fTolerance, CAttackee* pTarget, bool bPursuit) const;
    void SetFollower(CUnit* pUnit, bool bAdd);
    // The owner was put on a tile: it burns gas and its followers take their follow step.
    void OnLeaderStep();
    // The owner goes: every follower stops following.
    void OnLeaderDestroyed();
    const Base::TList<CUnit>& GetFollowers() const { return m_aFollowers; }

    // ---- queries ----
    CUnit* GetOwner() const { return m_pOwner; }
    CWorker* GetWorker() const { return m_pWorker; }
    int GetMovementClass() const { return m_nMovementClass; }
    // The owner's class changed with its design.
    void SetMovementClass(int nClass) { m_nMovementClass = nClass; }
    // The worker's current task when it is a move task.
    CMoveTask* GetCurrentMoveTask() const;

    // ---- path requests of the engine ----
    // A flood from the request's start for the nearest tile the mover may stand on.
    static void FindClosestPrivate(SGamePathingParams& gp, Base::TStack<Base::TVector2D<int>>* pResult);

    // ---- game lifetime of the pathing objects ----
    static IHighLevelMovetoManager* HighLevelMovetoManager();
    // Pathing objects, stand-by manager, task loaders, tick services, budget reset.
    static void OnGameCreated();
    // The real high-level manager replaces the stand-by one.
    static void OnGameStarted();
    // Everything of OnGameCreated undone; the stand-by manager stays unless bFinal.
    static void OnGameDestroyed(bool bFinal);
    // A deleted design's kinematics go out of the tile curves (nothing while no game has them).
    static void OnDesignDeleted(const CDesign* pDesign);

protected:
    // The initialisation the teleporter shares.
    CMoveEngine(CUnit* pOwner, CDesign* pDesign, CWorker* pWorker);

private:
    CUnit* m_pOwner;
    int m_nMovementClass = 0;
    float m_fFacing = -1.5707963f;
    float m_fSpeedRatio = 0.0f;
    CDesign* m_pDesign;
    Base::TList<CUnit> m_aFollowers;
    Util::SKinematicProperties m_kinematics;
    float m_fNitro = 0.0f;
    float m_fSpeedLevel = 0.0f;
    int m_tickSprintEnd = -1;
    int m_tickSprintReady = 0;
    float m_fGasLeft = -1.0f;
    float m_fGasCapacity = -1.0f;
    CWorker* m_pWorker;
    int m_ticksStartUp = 0;
};

} // namespace Game

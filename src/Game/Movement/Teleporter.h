// CTeleporter: the second propeller of a unit that teleports. Its moves queue teleport tasks
// (TeleportTask.h) on the unit's worker instead of walking; it keeps the teleport level and the
// tick from which the unit may teleport again, and shares the move engine's facing, kinematics,
// transit times and sprint.
//
//   CTeleporter* pTeleporter = CreateTeleporter(pUnit, pDesign, &pUnit->GetWorker());
//   pTeleporter->MoveTo(SMoveParams(tiDest, 0.0f), true);   // fade out, jump, fade in, cool down
//
// A unit has at most one teleporter, made while it holds Teleportation at level 1 or more;
// CTeleporter::Find answers it from the unit.
#pragma once

#include "Game/Movement/MoveEngine.h"
#include "base/CString.h"
#include "base/Stack.h"

namespace Game
{

class CDesign;
class CUnit;
class CWorker;
class CTeleportTask;
struct SOrderParams;

class CTeleporter : public CMoveEngine
{
public:
    CTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker);
    ~CTeleporter() override;
    CTeleporter(const CTeleporter&) = delete;
    CTeleporter& operator=(const CTeleporter&) = delete;

    // The teleporter of the unit, or null.
    static CTeleporter* Find(const CUnit* pUnit);

    // Ticks a teleport takes at the level: fTeleportTimeBasis / (level ^ fTeleportTimeExponent +
    // fTeleportTimeDivisorConstant), times fGateTwinTeleportPenalty for a Gate Twin, never below
    // fTeleportTimeMin. The distance does not enter.
    float TeleportTime(float fDistance, float fLevel) const;

    CUnit* GetUnit() const { return GetOwner(); }
    float GetTeleportLevel() const { return m_fLevel; }
    // The unit's Teleportation level changed.
    void SetTeleportLevel(float fLevel) { m_fLevel = fLevel; }
    // The first tick at which the unit may teleport again; a new teleporter starts at minus the
    // cooldown, so its first teleport never waits.
    int GetReadyTick() const { return m_tickReady; }
    void SetReadyTick(int tick) { m_tickReady = tick; }
    // The phase-out and phase-in ticks of a teleport at the level.
    int PhaseOutTicks(float fLevel) const;
    int PhaseInTicks(float fLevel) const;

    // ---- the teleport queries ----
    // The worker's first task is a teleport.
    bool IsTeleportTaskFirst() const { return GetCurrentTeleport() != nullptr; }
    bool IsPhasingOut() const;
    bool IsPhasingIn() const;
    // A teleport is first and the worker runs or is scheduled.
    bool IsTeleportBusy() const;
    // Clears the worker's tasks while a teleport is busy.
    void StopIfBusy();
    // While a teleport is past its wait: the tick its phase began and the tick it ends.
    bool GetPhaseTimes(int& tickStart, int& tickTrigger) const;
    // While the cooldown runs: the ticks left and the whole cooldown.
    bool GetCooldown(int& ticksLeft, int& ticksTotal) const;
    // A target off the map passes; one farther than fTeleportRangePerLevel x level fails with
    // "Too far".
    bool CheckTarget(SOrderParams& params) const;
    // The Teleportation upgrade texts, from level 1 on.
    void AddTechInfo(Base::TStack<Base::CString>& aCurrent, Base::TStack<Base::CString>& aNext) const;

    // The unit's teleport phase, counted: entered when it starts to fade out, left when the task
    // is released.
    // A teleport in progress holds one disable request on the unit.
    void EnterTeleportPhase();
    void LeaveTeleportPhase();
    bool IsInTeleportPhase() const { return m_cPhase > 0; }

    // ---- the move operations of the propeller: teleports ----
    void MoveTo(const SMoveParams& params, bool bClearTasks) override;
    int InsertMoveAt(int iPosition, const SMoveParams& params) override;
    bool MoveToNow(const SMoveParams& params) override;
    // The teleporter is no walker.
    CMoveEngine* AsMoveEngine() override { return nullptr; }
    const CMoveEngine* AsMoveEngineConst() const override { return nullptr; }
    bool IsMoving() const override { return GetCurrentTeleport() != nullptr; }
    STileIndex GetDestination() const override;
    STileIndex GetNextTileIndex() const override;
    STileIndex GetPathTileIndex(int cSteps) const override;
    STilePos GetPathTilePos(int cSteps) const override;
    int GetNextStepTick() const override { return -1; }
    void CalcPosAndFacing(SPos& pos, float& fFacing) const override;
    bool IsIdle() const override;
    // Slow while a teleport is first, so that nothing walks the unit meanwhile.
    float GetSpeed() const override;
    bool Stop() override;
    void OnKinematicsChanged() override {}
    void InsertDelay(int ticks) override;

private:
    CTeleportTask* GetCurrentTeleport() const;

    CDesign* m_pDesign;
    float m_fLevel = 0.0f;
    int m_tickReady;
    int m_cPhase = 0;
};

// Makes the unit's teleporter; the unit owns it and deletes it with itself.
CTeleporter* CreateTeleporter(CUnit* pUnit, CDesign* pDesign, CWorker* pWorker);

} // namespace Game

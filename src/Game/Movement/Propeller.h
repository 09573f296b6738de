// IPropeller: what moves a unit. Orders and other objects start, insert, stop and query a unit's
// movement through it; the move engine (MoveEngine.h) is the walking form, the teleporter a second.
//
//   pUnit->GetPropeller()->MoveTo(SMoveParams(tiDest, 1.5f), true);   // clear the tasks, then walk
//
// A move request (SMoveParams) travels by value between units, orders, the engine and its tasks.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObj.h"
#include "Game/World/MapObjType.h"
#include "GameBase/GameTech.h"
#include "base/CString.h"
#include "base/Smart.h"
#include "base/Stack.h"

#include <cstdint>

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

class CMapObj;
class CMoveEngine;
class CAttackee;

// A move request: a destination tile or a map object to move to, done within fSpread tiles of it.
struct SMoveParams
{
    // -1 when the move tracks an object.
    STileIndex tiDest;
    // The object to move to; the request holds one reference.
    Base::TRef<CMapObj> pObjTracking;
    // The tolerance in tiles (for a group move, the unit's place in the spread around the target).
    float fSpread = 0.0f;
    // Chooses the pending list of the course budget.
    bool bHighPriority = false;
    // Handed to the follow-position query.
    bool bFollow = false;
    // Ticks of delay queued when the unit needs no move; below 1: none.
    int ticksLinger = -1;
    // Set when the unit moves alone, clear in a group move (commands).
    uint8_t bSingleUnit = 1;

    SMoveParams() = default;
    SMoveParams(STileIndex ti, float fTolerance, uint8_t bSingle = 1)
        : tiDest(ti), fSpread(fTolerance), bSingleUnit(bSingle)
    {
    }
    SMoveParams(CMapObj* pObj, float fTolerance, bool bFollowIn);

    float GetTolerance() const { return fSpread; }

    // Stream form: the tile, the tolerance (float32) and the priority bit; a short stream leaves
    // the tolerance 0.0. The object, the follow flag and the linger are not saved.
    void Save(Base::CDualOutBuffer& out) const;
    void Load(Base::CDualInBuffer& in);
};

// A technology level that reaches the propeller (speed upgrades).
struct SSpeedTech
{
    GAME_TECH tech = GT_UNKNOWN;
    float fLevel = 0.0f;
};

// The upgrade tooltip of a speed technology: the line saying what the upgrades did so far and the
// line saying what one more would do.
struct SSpeedTooltip
{
    GAME_TECH tech = GT_UNKNOWN;
    MO_TYPE type = MO_UNKNOWN;
    Base::TStack<Base::CString> aEffect;
    Base::TStack<Base::CString> aNext;
};

class IPropeller
{
public:
    virtual ~IPropeller() = default;

    // Facing as 3 bits in the bit stream, in eighths of a turn.
    virtual void LoadFacing(Base::CDualInBuffer& in) = 0;
    virtual void SaveFacing(Base::CDualOutBuffer& out) const = 0;
    virtual bool IsSpeedTech(GAME_TECH tech) const = 0;
    virtual void ApplySpeedTech(const SSpeedTech& tech) = 0;

    // Appends the move, after clearing the tasks when asked.
    virtual void MoveTo(const SMoveParams& params, bool bClearTasks) = 0;
    // Inserts the move at the task position; position 0 answers !MoveToNow.
    virtual int InsertMoveAt(int iPosition, const SMoveParams& params) = 0;
    // Inserts the move in front of the current task; true when the unit is (now) on its way.
    virtual bool MoveToNow(const SMoveParams& params) = 0;
    virtual CMoveEngine* AsMoveEngine() = 0;
    virtual const CMoveEngine* AsMoveEngineConst() const = 0;

    virtual bool IsMoving() const = 0;
    virtual STileIndex GetDestination() const = 0;
    virtual STileIndex GetNextTileIndex() const = 0;
    // The tile that many steps ahead on the path (0: the current tile).
    virtual STileIndex GetPathTileIndex(int cSteps) const = 0;
    virtual STilePos GetPathTilePos(int cSteps) const = 0;
    virtual int GetNextStepTick() const = 0;
    virtual void CalcPosAndFacing(SPos& pos, float& fFacing) const = 0;
    virtual bool IsIdle() const = 0;
    virtual float GetSpeedRatio() const = 0;
    // Tiles per 100 ticks while stepping; 0 standing.
    virtual float GetSpeed() const = 0;
    virtual bool Stop() = 0;
    virtual uint8_t GetMovementFlag() const = 0;
    virtual void OnKinematicsChanged() = 0;
    virtual void FillSpeedTooltip(SSpeedTooltip& tooltip) const = 0;
    virtual int CalcTransitTicks(float fDistance, float fNitro, float fLevel, bool bSprinting) const = 0;
    virtual int GetSprintDuration(float fLevel) const = 0;
    virtual int GetStepTicks(float x) const = 0;
    virtual void InsertDelay(int ticks) = 0;

    // Moves the unit of this propeller into attack range of the target; true when it set off.
    bool MoveIntoAttackRange(CAttackee* pTarget, bool bPursuit);
};

} // namespace Game

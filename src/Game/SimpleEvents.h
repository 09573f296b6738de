// Simple events: one-shot calls on the time line some ticks later. A plain record stores the
// object's identifier, never its address, and looks the object up again when it fires, so an
// object deleted meanwhile is simply skipped.
//
//   g_pSimpleEvents->ScheduleDestroy(pObj->GetId(), 250);     // pObj->Destroy() 250 ticks from now
//
// Kinds of plain events: 1 game event of a map object (value = event code), 2 game event by code
// (6 mission timer, 9 game age, 10 the interactive team wins), 3 destroy, 4 attack, 5 move into
// attack range, 8 set tile, 9 .. 17 the timed steps of units, peons, buildings and players,
// 23 the periodic statistics. The kinds whose target belongs to another subsystem call the
// handler that subsystem installs (g_apfnSimpleEventHandlers) with the object in its role.
//
// Saved form: per event int32 kind, int32 due tick, then its values (kinds 1, 4, 5, 8: identifier
// and value; 3 and 9 .. 17: identifier), ended by an int32 0. Loading schedules each again at the
// same due tick (at once when that has passed).
#pragma once

#include "GameBase/TimeLine.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

constexpr int c_cSimpleEventKinds = 24;
constexpr int c_nStatisticsEventKind = 23;
constexpr int c_ticksStatisticsPeriod = 500;

// Fires a kind of event for its target, the object in the kind's cast role; the value is the
// second stored value (a target id, a tile index) or the period for kind 23.
using PFN_SIMPLE_EVENT_HANDLER = void (*)(void* pTarget, int nValue);
extern PFN_SIMPLE_EVENT_HANDLER g_apfnSimpleEventHandlers[c_cSimpleEventKinds];

class CGameObj;

// The counted call of a handler event: released (deleted with its last reference) when the event
// is done. Fire gets the event's parameter (null, the copied bytes, or the data pointer) and, for
// a repeating event, answers the ticks until the next firing or -2 to stop.
class ISimpleEventHandler : public Base::CRefCounted
{
public:
    virtual int Fire(void* pParam) = 0;
};

class CSimpleEvents
{
public:
    virtual ~CSimpleEvents() = default;

    // Fire whatever happens meanwhile.
    virtual bool ScheduleEvent(ISimpleEventHandler* pHandler, int ticksDelay) = 0;
    virtual bool ScheduleEventWithRef(ISimpleEventHandler* pHandler, Base::CRefCounted* pHeld,
                                      int ticksDelay) = 0;
    // Fire only while the guarded object still exists.
    virtual bool ScheduleSafeEvent(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                   int ticksDelay) = 0;
    virtual bool ScheduleSafeEventRepeating(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                            int ticksFirstDelay) = 0;
    virtual bool ScheduleSafeEventWithBlob(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                           const Base::TBlob<char>& blob, int ticksDelay) = 0;
    // The event owns the data (from AllocPrivate) and frees it whether it fires or not.
    virtual bool ScheduleSafeEventWithPointer(ISimpleEventHandler* pHandler, Base::CBackPtrObj* pGuarded,
                                              void* pData, int ticksDelay) = 0;
    // Kinds 19 .. 22 on a game object held by a reference; they fire once, unless the object has
    // been flagged for deletion meanwhile.
    virtual bool ScheduleGameObjEvent(CGameObj* pObj, int nValue) = 0;
    virtual bool ScheduleBuildingUpdateA(CGameObj* pObj) = 0;
    virtual bool ScheduleBuildingUpdateB(CGameObj* pObj) = 0;
    virtual bool ScheduleRegionCreatedTrigger(CGameObj* pObj) = 0;

    virtual bool ScheduleGameEvent(int nValue, int nCode, int ticksDelay) = 0;
    virtual bool ScheduleMapObjEvent(int idObj, int nCode, int ticksDelay) = 0;
    virtual bool ScheduleDestroy(int idObj, int ticksDelay) = 0;
    virtual bool ScheduleAttack(int idAttacker, int idTarget, int ticksDelay) = 0;
    virtual bool ScheduleMoveIntoAttackRange(int idUnit, int idTarget, int ticksDelay) = 0;
    virtual bool ScheduleSetTile(int idObj, int ti, int ticksDelay) = 0;
    // Kinds 9 .. 17: one identifier.
    virtual bool ScheduleKind(int nKind, int id, int ticksDelay) = 0;
    // False when the stream holds a kind without a saved form; what was read stays scheduled.
    virtual bool LoadEvents(Base::CInStream& in) = 0;
    virtual void SaveEvents(Base::COutStream& out) = 0;
};

extern CSimpleEvents* g_pSimpleEvents;

// Creates the game's service (and its periodic statistics event) and sets g_pSimpleEvents.
CSimpleEvents* CreateSimpleEvents();
void DestroySimpleEvents();

} // namespace Game

// CFreezeTask: the task that holds a unit's worker while it is frozen (kind FREEZE, a stun or a
// net) or halted (kind HALT, clenched by a roach). It holds a counted reference on the unit and
// does nothing but wait its ticks; a freeze refuses every interrupt but a reschedule unless forced.
//
//   pUnit->GetWorker().InsertTask(new CFreezeTask(TK_FREEZE, 500, pUnit), true);
//
// Save record (after the worker's kind byte): kind, ticks (what the task was made with; the
// worker keeps the time left) and the unit's map-object number, three little-endian int32.
#pragma once

#include "GameBase/Worker.h"

namespace Game
{

class CUnit;

class CFreezeTask : public ITask
{
public:
    CFreezeTask(int nKind, int ticks, CUnit* pUnit);
    ~CFreezeTask() override;

    Base::CString GetDescription() const override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer&) override { return ticks; }
    int OnBegin() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    bool OnRelease() override;
    void SaveTask(Base::CDualOutBuffer& out) override;

    int GetTicks() const { return m_ticks; }
    CUnit* GetUnit() const { return m_pUnit; }

    // The loader of kinds 4 and 5: a missing unit fails the load ("invalid save file FRZ23").
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

private:
    // Clears a freeze's flags and drops the unit once, however often the worker asks.
    void ReleaseUnit();

    int m_ticks;
    CUnit* m_pUnit;
};

} // namespace Game

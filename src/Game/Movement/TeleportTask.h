// CTeleportTask: one teleport of a unit. It waits until the teleporter is ready, fades the unit
// out for (1 - fTeleportTimePhaseInRatio) of the teleport time, puts it on the free tile nearest
// the destination (within 35 tiles), fades it in for the rest and then starts the cooldown.
//
//   state 0 waiting for the teleporter -> 1 fading out -> 2 arrived, fading in -> done
//
// Saved as the state and the destination; the teleporter is found again from the unit.
#pragma once

#include "Game/World/Coordinates.h"
#include "GameBase/Worker.h"

namespace Game
{

class CTeleporter;
class CUnit;

class CTeleportTask : public ITask
{
public:
    enum STATE
    {
        TS_WAITING = 0,
        TS_FADING_OUT = 1,
        TS_ARRIVED = 2,
    };

    CTeleportTask(CTeleporter* pTeleporter, STileIndex tiDest);
    // Loading: the state (0 when missing) and the destination (-1 when missing).
    explicit CTeleportTask(Base::CDualInBuffer& in);

    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    int OnBegin() override;
    int OnExecute() override;
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    bool OnRelease() override;
    void SaveTask(Base::CDualOutBuffer& out) override;

    int GetState() const { return m_nState; }
    STileIndex GetDestination() const { return m_tiDest; }
    // The tick the current phase began.
    int GetPhaseStart() const { return m_tickPhase; }

private:
    CUnit* GetUnit() const;
    float DistanceToDestination(const CUnit* pUnit) const;
    void EnterPhase();

    int m_nState = TS_WAITING;
    CTeleporter* m_pTeleporter = nullptr;
    STileIndex m_tiDest;
    int m_tickPhase = 0;
    // Set while this task holds the unit in its teleport phase, so releasing leaves it once.
    bool m_bInPhase = false;
};

// The loader of saved teleport tasks (kind 14).
ITask* LoadTeleportTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);
// Registers that loader with the workers; part of the library's static set-up.
void RegisterTeleportTaskLoader();

} // namespace Game

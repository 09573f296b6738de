// CEnterTunnelTask: carries a unit through a tunnel. The unit walks to the gate (at most five
// tries), goes off the map for the travel time to the linked gate, comes out on the linked gate's
// tile and walks six tiles away in a random direction.
//
//   pUnit->GetWorker().Execute(new CEnterTunnelTask(pGate), false);
//
// A walk that ends inside the tunnel some other way (the gate lost its link, or the task was
// interrupted while the unit travelled) puts the unit back beside the gate it entered, so no unit
// is left off the map while a gate of the pair stands. Saved form: the gate id and the attempts
// left; a loaded task whose gate is gone loads nothing.
#pragma once

#include "GameBase/Worker.h"

namespace Game
{

class CUnit;
class IGameTunnelGate;

class CEnterTunnelTask : public ITask
{
public:
    explicit CEnterTunnelTask(IGameTunnelGate* pGate);
    CEnterTunnelTask(int idGate, int cAttemptsLeft);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);
    static void RegisterLoader();
    void SaveTask(Base::CDualOutBuffer& out) override;

    int OnBegin() override { return 0; }
    int OnExecute() override;
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;

    int GetGateId() const { return m_idGate; }
    int GetAttemptsLeft() const { return m_cAttemptsLeft; }
    bool HasEntered() const { return m_bEntered; }

    static constexpr int c_cAttempts = 5;

private:
    // Lets the unit out: on the linked gate's tile when bPlace and the gate is still linked, else
    // beside the gate it entered (beside the other one when the entry gate is gone).
    void LeaveTunnel(bool bPlace);
    CUnit* GetUnit() const;

    int m_idGate;
    // The linked gate at the moment the unit went in.
    int m_idExit = 0;
    int m_cAttemptsLeft = c_cAttempts;
    bool m_bEntered = false;
};

// The unit whose worker runs the task, or null.
CUnit* GetTaskUnit(const ITask* pTask);

} // namespace Game

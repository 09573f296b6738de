// CTransporterImpl: the cargo part of a unit that carries others (the Zeppelin). It holds the
// carried units off the map in the order they came aboard, counts the space they take (their
// design's standing radius) against its capacity, and runs the tasks that bring units in and put
// them out, one unit every 25 ticks:
//
//   pUnit->GetWorker().Execute(...)            // CEnterTransportTask: the unit walks to the owner
//   pTransporter->QueueLoad(pUnit, false);     // aboard 25 ticks later, when it fits
//   pTransporter->UnloadAll();                 // each unit out 25 ticks after the one before
//
// Nothing of the transporter is saved: the owner saves as a plain unit and its cargo is not
// written. The task kinds 24 to 27 are saved as the ids they name, and a loaded task whose unit
// or transporter is gone ends at its next step.
#pragma once

#include "Game/Units/Unit.h"
#include "GameBase/GameObj.h"
#include "GameBase/Worker.h"
#include "base/List.h"

namespace Game
{

class CTransporterImpl;

// The worker that runs the load and unload steps; it tells the transporter when it runs idle.
class CTransportWorker final : public CWorker
{
public:
    explicit CTransportWorker(CTransporterImpl* pTransporter) : m_pTransporter(pTransporter) {}
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    int GetMapObjId() const override;
    void AppendDescription(Base::CTextBuffer& text) const override { text.Append(u"CTransportWorker"); }

private:
    CTransporterImpl* m_pTransporter;
};

class CTransporterImpl final : public CGameObj
{
public:
    static constexpr int c_nOrderLoad = 17;
    static constexpr int c_nOrderUnload = 18;
    static constexpr int c_ticksPerUnit = 25;

    CTransporterImpl(CUnit* pOwner, float fCapacity);
    ~CTransporterImpl() override;

    int GetId() const;
    CUnit* GetOwner() const { return m_pOwner; }
    float GetCapacity() const { return m_fCapacity; }
    float GetSpaceUsed() const { return m_fSpaceUsed; }
    const Base::TList<CUnit>& GetCargo() const { return m_aCargo; }
    const Base::TList<IGameUnit>& GetCargoList() const { return m_listCargoUnits; }
    bool IsUsableByTeam(const IGameTeam* pTeam) const;
    bool IsOwnerAlive() const;
    bool IsOwnerOnMap() const;
    bool IsIdle() const;
    CWorker& GetWorker() { return m_worker; }
    // The cargo space a unit takes.
    static float SpaceOf(const CUnit* pUnit);

    // ---- orders ----
    void OrderUnloadAt(STileIndex ti, bool bQueue);
    // Load always; Unload while a carried unit lives.
    bool SupportsOrder(int nOrderType) const;
    bool ExecuteOrderAtTile(int nOrderType, STileIndex ti);
    bool ExecuteOrderOnObject(int nOrderType, CMapObj* pTarget);
    void ClearTasks();
    void AddMouseOverInfo(Base::TStack<SStatusLine>& aLines) const;

    // ---- cargo ----
    // A carried unit goes (it was destroyed).
    void RemoveFromCargo(CUnit* pUnit);
    // A warehouse joined the owner's team: the peons aboard forget the dock they chose to unload
    // at, so that once put out they choose again and may take the new one.
    void OnWarehouseJoinedTeam();
    // Every living carried unit is killed with the owner's killer; the cargo empties.
    void KillCargo(IGamePlayer* pKiller, CAttacker* pAttacker);
    // The unit walks to the owner on its own worker.
    void EnterTransport(CUnit* pUnit, bool bSilent);
    void QueueLoad(CUnit* pUnit, bool bSilent);
    void QueueUnload(CUnit* pUnit);
    // Every living carried unit is queued to be put out, in cargo order.
    void UnloadAll();
    void LoadUnit(CUnit* pUnit, bool bSilent);
    // The unit leaves the cargo onto the nearest free tile within 6 of the owner; without one it
    // stays aboard, so that a later unload tries again.
    bool UnloadUnit(CUnit* pUnit);

    // The carried units that live are destroyed and the worker goes.
    void Destroy() override;
    Base::CString GetDescription() const override { return Base::CString(u"CTransporterImpl"); }

    void OnWorkerIdle(ITask* pLastTask, bool bAborted);
    // Registers the loaders of the transport tasks.
    static void RegisterTaskLoaders();

private:
    void TellUnit(CUnit* pUnit, const char16_t* pszText) const;
    void DropFromCargo(CUnit* pUnit);

    CUnit* m_pOwner;
    Base::TList<CUnit> m_aCargo;
    Base::TList<IGameUnit> m_listCargoUnits;
    CTransportWorker m_worker;
    float m_fSpaceUsed = 0.0f;
    float m_fCapacity = 0.0f;
};

} // namespace Game

// CUpgrader: a healer that also upgrades. Next to the healer's heal worker it runs an upgrade
// worker of its own, so a building can heal one unit and give technologies to another at the same
// time (a serial upgrader serves one unit at a time, healing first). The fountains, the Fire Dome
// and the salvage yard are upgraders; what an upgrade gives is the technology source's choice:
//
//   class CYardUpgrader : public CUpgrader { ... GetTechTable(), GetUpgradeSource() ... };
//   upgrader.GetUpgradeWorker().ExecuteLater(new CDelayTask(100));   // the kind's first delay
//   upgrader.Rescan();                                                // poll: serve or wait
//
// Both workers alternate between delay tasks of the delay between scans and service tasks; every
// task end polls again. The kinds abort the running services on power loss and tear both workers
// down when they are destroyed.
#pragma once

#include "Game/Combat/Healer.h"

namespace Game
{

class CTechSummary;

class CUpgrader : public CHealer
{
public:
    // An upgrade score at or above this never wins.
    static constexpr float c_fNoUpgradeScore = 1.0e10f;

    explicit CUpgrader(CMapObj* pOwner);
    ~CUpgrader() override;

    // ---- supplied by the kinds ----
    // The distance within which a running upgrade counts as active.
    virtual float GetUpgradeScanRange() const = 0;
    // The technologies upgrades are chosen from; null offers none.
    virtual CTechSummary* GetTechTable() const = 0;
    virtual CTechSource* GetUpgradeSource() const = 0;
    // Heal and upgrade at the same time; false serves one unit at a time.
    virtual bool IsParallel() const { return true; }

    // ---- healer ----
    // The service step: answers whether a service runs.
    bool StartService() override;
    bool IsIdle() const override;
    // The poll: serve now, or wait the delay between scans on the free workers.
    void Rescan() override;

    // Room for another service: a parallel upgrader is full only while both workers serve.
    bool HasRoom() const;
    // The patient with the lowest upgrade score (the earlier on a tie) and the tech chosen for it.
    CAttackee* FindUpgradeCandidate(GAME_TECH& tech, CTechSource*& pSource) const;

    // A forced upgrade of the subject (a "Service" order) with what the table offers it now; with
    // no offer it still runs, and gives nothing.
    CTaskService* MakeForcedUpgrade(CAttackee* pSubject);

    bool IsHealWorkerBusy() const;
    bool IsUpgradeWorkerBusy() const;
    bool IsHealWorkerFree() const;
    bool IsUpgradeWorkerFree() const;
    // The upgrade worker's current upgrade (not turned into healing), else null.
    CTaskService* GetCurrentUpgrade() const;
    // The unit of the current upgrade while it stands on a tile.
    CAttackee* GetUpgradeSubject() const;
    // An upgrade under way on a live unit on the map within the scan range, while not disabled.
    bool IsUpgrading() const;
    void CollectUpgradeSubjects(Base::TList<CMapObj>& aObjs) const;
    // A running upgrade on a unit on the map: its start tick and 1.5 times its planned length.
    bool GetSlotInfo(int& tickStart, int& tickEnd) const;

    // Power loss: the running heal and upgrade tasks end.
    void AbortServices();
    // Destruction: both workers cleared and off the idle list.
    void DestroyWorkers();
    // Aborts the delay task either worker runs (an order comes in).
    void AbortDelays();

    CWorker& GetUpgradeWorker() { return m_workerUpgrade; }
    const CWorker& GetUpgradeWorker() const { return m_workerUpgrade; }

private:
    CHealerWorker m_workerUpgrade;
};

} // namespace Game

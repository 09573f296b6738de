// CHealer: the part of an object that heals, repairs or upgrades the friendly objects around it
// (the Mechanic, the repair station, and through the upgraders the fountain, fire dome and
// salvage yard). Its tracker keeps the same-team attackees in range as patients; its own worker
// runs one CTaskService at a time (kind 7 heal or repair, kind 8 upgrade), a step every 50 ticks,
// and while idle looks for a patient once per rescan delay (100 ticks):
//
//   class CMechanicHealer : public CHealer { float GetHealRange() const override ...; };
//   CMechanicHealer healer(pMechanic);           // the first scan comes after 100 ticks
//   healer.SetRange(6); healer.SetCentreTile(pMechanic->GetTile());
//
// The kinds supply the heal range and amount and override the choices they make differently.
// A service saves 1 bit healing, 1 bit fixed subject and the subject's id (int32); the upgrade
// fields are not saved.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/Scanner.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameTech.h"
#include "GameBase/Worker.h"
#include "base/List.h"
#include "base/Smart.h"

namespace Game
{

class CAttackee;
class CHealer;
class CMapObj;
class CTaskService;
class CTechSource;

// The face the front end and the computer players read.
class IGameHealer
{
public:
    virtual CMapObj* AsMapObj() const = 0;
    // Hit points per step; 0: the healer does not heal.
    virtual float GetHealAmount() const = 0;
    // Ticks between steps: the balance's fixed 50.
    virtual int GetHealRate() const { return 50; }
    virtual bool CanServiceStructures() const { return true; }

protected:
    ~IGameHealer() = default;
};

// The healer's worker: every task end goes back to its healer.
class CHealerWorker final : public CWorker
{
public:
    explicit CHealerWorker(CHealer* pHealer) : m_pHealer(pHealer) {}
    bool IsIdleEventListener() const override { return true; }
    void OnIdle(ITask* pLastTask, bool bAborted) override;
    int GetMapObjId() const override;
    CHealer* GetHealer() const { return m_pHealer; }

private:
    CHealer* m_pHealer;
};

class CHealer : public CTracker, public IGameHealer
{
public:
    static constexpr int c_ticksStep = 50;
    static constexpr int c_ticksFirstScan = 100;

    explicit CHealer(CMapObj* pOwner);
    ~CHealer() override;

    // ---- tracker ----
    void OnObjectEnteredRange(CMapObj* pObj) override;
    void OnObjectLeftRange(CMapObj* pObj) override;

    // ---- own operations, in the order the kinds override them ----
    // Lower is more urgent; -1 skips the patient.
    virtual float GetPatientPriority(const CAttackee* pPatient) const;
    virtual float GetHealRange() const = 0;
    virtual int GetScanRange() const { return GetRange(); }
    // The healer sets off towards the patient; false when it cannot move.
    virtual bool MoveToPatient(CAttackee*) { return false; }
    // A healer that cannot move to its patients (buildings).
    virtual bool IsStationary() const { return true; }
    virtual bool StartService();
    virtual void OnServiceStarted(CAttackee*) {}
    virtual bool AcceptsPatient(CAttackee*) const { return true; }
    virtual bool IsPatientValid(const CAttackee*) const { return true; }
    virtual int GetUpgradeDuration() const { return 0; }
    virtual bool IsIdle() const;
    virtual bool IsDisabled() const { return false; }
    virtual int GetRescanDelay() const { return 100; }
    virtual bool IsNotHealing() const;
    virtual void Rescan();
    virtual void OnTaskEnded(ITask* pTask);

    // ---- IGameHealer ----
    CMapObj* AsMapObj() const override { return m_pOwner; }

    // The smallest priority (the earlier patient on a tie); the best within the heal range goes
    // to *ppInRange when asked.
    CAttackee* FindBestPatient(CAttackee** ppInRange) const;
    // Both on the map and within the heal range of each other's tiles, or a structure next to
    // the healer's tile.
    bool IsInRange(const CAttackee* pPatient) const;
    // The worker's notice that a task ended.
    void OnWorkerTaskEnded(ITask* pTask);

    // ---- queries of the owner ----
    void CollectPatients(Base::TList<CMapObj>& aObjs) const;
    bool IsServicingPatient() const;
    CAttackee* GetCurrentPatient() const;
    CTaskService* GetCurrentService() const;

    CWorker& GetWorker() { return m_worker; }
    const CWorker& GetWorker() const { return m_worker; }
    const Base::TList<CAttackee>& GetPatients() const { return m_aPatients; }
    CAttackee* GetOwnerAttackee() const;

protected:
    CMapObj* m_pOwner;

private:
    CHealerWorker m_worker;
    Base::TList<CAttackee> m_aPatients;
};

class CTaskService final : public ITask
{
public:
    CTaskService(bool bHealing, bool bFixed, CAttackee* pSubject, CHealer* pHealer);
    // An upgrade of the subject from the source object's technology source.
    CTaskService(bool bFixed, CAttackee* pSubject, CHealer* pHealer, CTechSource* pSource, GAME_TECH tech);
    ~CTaskService() override;

    Base::CString GetDescription() const override;
    void AppendDescription(Base::CTextBuffer& text) const override;
    int OnBegin() override;
    int OnExecute() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    bool OnRelease() override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;

    // Registered for kinds 7 and 8: the healer is the worker's; a subject that exists but is no
    // attackee fails the load ("invalid save file LUF799").
    static ITask* LoadServiceTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);
    static void RegisterLoaders();

    CAttackee* GetSubject() const { return m_rSubject.Get(); }
    bool IsHealing() const { return m_bHealing != 0; }
    bool IsFixed() const { return m_bFixed != 0; }
    bool IsStarted() const { return m_bStarted != 0; }
    int GetStartTick() const { return m_tickStart; }

private:
    void ReleaseSubject();
    int StepUpgrade();
    bool IsUpgradeSourceLive() const;

    Base::TRef<CAttackee> m_rSubject;
    CHealer* m_pHealer;
    uint8_t m_bFixed;
    uint8_t m_bHealing;
    uint8_t m_bStarted = 0;
    int m_tickStart = -1;
    // The source of a chosen upgrade and the object that carries it, counted, so a source that
    // dies during the service is seen gone rather than used freed.
    CTechSource* m_pUpgradeSource = nullptr;
    Base::TRef<CGameObj> m_rUpgradeSourceObj;
    GAME_TECH m_techUpgrade = GT_UNKNOWN;
};

} // namespace Game

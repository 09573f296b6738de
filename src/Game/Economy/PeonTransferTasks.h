// The peon's transfer tasks: harvesting (kind 17) takes grunk from a pile or people from a hut
// into the cargo, unloading (kind 18) puts them into a dock that accepts them. A task finds and
// walks to its dock, joins the dock's line with the ticks its transfer takes, waits for a station
// and moves the resource in batches (5 units when harvesting, 1 when unloading), each taking the
// balance's delay per unit for the resource and the player's race.
//
//   pWorker->Execute(new CHarvestResourceTask(pPeon, RES_GRUNK, pPile, -1), false);
//
// Save record after the kind byte: one bit (1 grunk, 0 people); int32 transfer start, ticks left
// and batch end; int16 amount left, batch amount, retries and amount total; int32 dock id (0 for
// none); the harvest adds its int16 limit. A loaded task looks its dock up again and joins its
// line; a dock that is gone leaves the task to find another.
#pragma once

#include "Game/Economy/ResourceStore.h"
#include "GameBase/Worker.h"
#include "base/Smart.h"

namespace Game
{

class CDock;
class CPeonImpl;

class CTransferResourceTask : public ITask
{
public:
    static constexpr int c_cRetryLimit = 3;

    int OnBegin() override;
    int OnExecute() override;
    void OnDone() override;
    bool OnInterrupt(int nKind, bool bForce) override;
    int OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted) override;
    void OnReloadTask(Base::CDualInBuffer& diverted) override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    // "<Harvest|Unload> <resource> at <dock>", written by AppendDescription.
    Base::CString GetDescription() const final { return DescriptionText(*this); }
    void AppendDescription(Base::CTextBuffer& text) const override;

    RES_TYPE GetResourceType() const { return m_restype; }
    CDock* GetDock() const;
    bool IsTransferring() const { return m_tickTransferStart != -1; }
    int GetAmountLeft() const { return m_cLeft; }
    int GetAmountTotal() const { return m_cTotal; }
    // Ticks per unit for the resource and race; at least 1 (the balance leaves some pairs at 0).
    int GetRate() const;
    // Units of the batch done, units done of the whole transfer and the cargo's percentage.
    void GetTransferNumbers(int& cDone, float& fPercentTime, float& fPercentCargo) const;
    // Units of the running batch moved by now (0 .. batch size): the cargo changes only at the
    // batch's end.
    int GetBatchUnitsDone() const;

protected:
    CTransferResourceTask(int nKind, CPeonImpl* pPeon, RES_TYPE type, CDock* pDock);
    // The loaders' form: the record after the kind byte up to the dock id.
    CTransferResourceTask(int nKind, CPeonImpl* pPeon, Base::CDualInBuffer& in);
    ~CTransferResourceTask() override;

    bool IsHarvest() const { return GetKind() == TK_HARVEST_RESOURCE; }
    int MoveToDock();
    int OnTransferUnavailable(bool bDockRefused) const;
    CDock* FindDock(bool bForce);
    // The ticks the transfer takes into nAmount's units, or -1 (wait), -2 (done), -3 (abort).
    int GetTransferStats(int& nAmount, CDock* pDock);
    // Moves the units; nAmount becomes what moved. True when the dock refused the rest.
    bool TransferBatch(int& nAmount);
    Base::CString GetDockKindName() const;
    void ReportNoDock() const;
    void SetDock(CDock* pDock);
    void DropDock();
    void CreditPartialBatch();
    // The dock named by a loaded record, once every object exists.
    void ResolveLoadedDock();
    bool IsNextToDock(CDock* pDock) const;

    CPeonImpl* m_pPeon;
    RES_TYPE m_restype;
    Base::TRef<CDock> m_pDock;
    int m_cRetries = 0;
    int m_nRace = 0;
    int m_tickTransferStart = -1;
    int m_ticksLeft = 0;
    int m_tickBatchEnd = 0;
    int m_cLeft = 0;
    int m_cTotal = 0;
    int m_cBatch = 0;
    int m_idLoadedDock = 0;
};

class CHarvestResourceTask final : public CTransferResourceTask
{
public:
    // nLimit: the most units to take, -1 for no limit.
    CHarvestResourceTask(CPeonImpl* pPeon, RES_TYPE type, CDock* pDock, int nLimit);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    void OnDone() override;
    bool OnRelease() override;
    void SaveTask(Base::CDualOutBuffer& out) override;
    int GetLimit() const { return m_nLimit; }

private:
    CHarvestResourceTask(CPeonImpl* pPeon, Base::CDualInBuffer& in);
    int m_nLimit = -1;
};

class CUnloadResourceTask final : public CTransferResourceTask
{
public:
    // A null dock: the task chooses one.
    CUnloadResourceTask(CPeonImpl* pPeon, RES_TYPE type, CDock* pDock);
    static ITask* Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert& divert);

    int OnBegin() override;
    bool OnRelease() override;

private:
    CUnloadResourceTask(CPeonImpl* pPeon, Base::CDualInBuffer& in);
};

// The peon of a loading worker: the worker must be a peon-carrying unit's ("invalid save file
// LUF799" otherwise).
CPeonImpl* PeonOfLoadingWorker(CWorker* pWorker);
// The id a loaded task keeps of the object it names: 0 while a stage loads (its objects come
// back under other ids); an object of another kind than the cast asks throws "invalid save file
// LUF799".
int LoadedTargetId(int id, int nCastType);

} // namespace Game

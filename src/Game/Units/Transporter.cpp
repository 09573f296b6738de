/*
 * Moves units between the map and a cargo list through short tasks on three workers. The
 * passenger's worker walks it to the owner, the owner's worker fetches a unit or flies to an
 * unload tile, and the transporter's own m_worker runs the timed load and unload steps one after
 * another. LoadUnit and UnloadUnit make the actual change, keeping m_aCargo, m_listCargoUnits,
 * m_fSpaceUsed and the unit's transporter pointer in step. Tasks name units by id and look them up
 * again at each step, because a unit may be destroyed while a task waits.
 */
#include "Game/Units/Transporter.h"

#include "Game/Economy/PeonImpl.h"
#include "Game/GameSinks.h"
#include "Game/Movement/EnterTunnelTask.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/StageData.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Design.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr float c_fEnterDistance = 2.5f;
// Shorter than c_fEnterDistance, so a walk that gets this close also passes the test for queueing
// the load.
constexpr float c_fEnterFollowDistance = 1.5f;
constexpr float c_fInterceptDistance = 2.5f;
// Wider than c_fEnterDistance, which lets unit and owner drift up to one tile apart during the
// loading wait without losing the load.
constexpr float c_fLoadDistance = 3.5f;
constexpr float c_fUnloadTolerance = 1.5f;
constexpr int c_nUnloadRings = 6;
constexpr int c_cEnterAttempts = 4;

CUnit* LookUpUnit(int id)
{
    // Ids come from save records too: one this game never gave names no unit.
    if (!IGameMapObj::IsValidGameMapObjID(id))
        return nullptr;
    CMapObj* pObj = CMapObj::LookUpMapObj(id);
    CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
    // A unit already flagged as destroyed counts as gone, so callers need no check of their own.
    return pUnit && !pUnit->IsDestroyed() ? pUnit : nullptr;
}

// The transporter of the owning unit with that id, or null.
CTransporterImpl* LookUpTransporter(int idOwner)
{
    CUnit* pOwner = LookUpUnit(idOwner);
    return pOwner ? pOwner->GetOwnTransporter() : nullptr;
}

float DistanceBetween(const CMapObj* pA, const CMapObj* pB)
{
    return pA->GetPos().Dist(pB->GetPos());
}

// The unit walks up to the owner; once close it is queued for loading.
class CEnterTransportTask final : public ITask
{
public:
    CEnterTransportTask(int idOwner, bool bSilent, int cAttempts = c_cEnterAttempts)
        : ITask(TK_ENTER_TRANSPORT), m_idOwner(idOwner), m_bSilent(bSilent ? 1 : 0), m_cAttemptsLeft(cAttempts)
    {
    }
    // Each run either queues the load, starts another walk or gives up. With 4 attempts, four runs
    // out of reach start a walk and the fifth reports failure, which allows for an owner that
    // moves away meanwhile.
    int OnExecute() override
    {
        CTransporterImpl* pTransporter = LookUpTransporter(m_idOwner);
        CUnit* pUnit = GetTaskUnit(this);
        if (!pTransporter || !pTransporter->IsOwnerOnMap() || !pUnit)
            return c_nStepAborted;
        if (pUnit->IsAirborne() || !pUnit->IsOnMap())
            return c_nStepAborted;
        if (DistanceBetween(pUnit, pTransporter->GetOwner()) <= c_fEnterDistance)
        {
            // The walk ends here; from now on the transporter's worker decides when, and whether,
            // the unit comes aboard.
            pTransporter->QueueLoad(pUnit, m_bSilent != 0);
            return c_nStepDone;
        }
        if (m_cAttemptsLeft-- > 0)
        {
            pUnit->GetPropeller()->MoveToNow(SMoveParams(pTransporter->GetOwner(), c_fEnterFollowDistance, false));
            return c_nStepWait;
        }
        if (g_psinkGFX && g_pInteractivePlayer && pUnit->GetGameTeam() == g_pInteractivePlayer->GetTeam())
            g_psinkGFX->ShowMapObjMessage(pUnit, Base::CString(u"Can't reach transport"));
        return c_nStepAborted;
    }
    // LoadEnterTransportTask reads these fields in the same order; change both together.
    void SaveTask(Base::CDualOutBuffer& out) override
    {
        out.PutInt(m_idOwner);
        out.GetBits().PutBit(m_bSilent != 0);
        out.PutInt(m_cAttemptsLeft);
    }

private:
    int m_idOwner;
    int m_bSilent;
    int m_cAttemptsLeft;
};

// The owner goes to fetch a unit of its player and has it come aboard.
class CInterceptAndLoadUnitTask final : public ITask
{
public:
    explicit CInterceptAndLoadUnitTask(int idUnit) : ITask(TK_TRANSPORT_LOAD_UNIT), m_idUnit(idUnit) {}
    int OnBegin() override
    {
        CUnit* pOwner = GetTaskUnit(this);
        CTransporterImpl* pTransporter = pOwner ? pOwner->GetOwnTransporter() : nullptr;
        CUnit* pUnit = LookUpUnit(m_idUnit);
        if (!pTransporter || !pOwner->IsOnMap() || !pUnit || !pUnit->IsOnMap())
            return c_nStepAborted;
        // An idle unit is sent towards the owner so that the two meet halfway; a busy one keeps
        // its task until the owner has arrived.
        if (!pUnit->GetWorker().GetCurrentTask())
            pTransporter->EnterTransport(pUnit, true);
        return 0;
    }
    int OnExecute() override
    {
        CUnit* pOwner = GetTaskUnit(this);
        CTransporterImpl* pTransporter = pOwner ? pOwner->GetOwnTransporter() : nullptr;
        CUnit* pUnit = LookUpUnit(m_idUnit);
        if (!pTransporter || !pOwner->IsOnMap() || !pUnit)
            return c_nStepAborted;
        // Off the map the unit may already be aboard, so there is nothing left to fetch; OnDone
        // checks the map again before it acts.
        if (!pUnit->IsOnMap())
            return c_nStepDone;
        if (pUnit->IsAirborne())
            return c_nStepAborted;
        // The same 2.5 as c_fEnterDistance, so the enter task given in OnDone can normally queue
        // the load at its first step.
        if (DistanceBetween(pOwner, pUnit) > c_fInterceptDistance)
        {
            pOwner->GetPropeller()->MoveToNow(SMoveParams(pUnit, c_fInterceptDistance, false));
            return c_nStepWait;
        }
        return c_nStepDone;
    }
    void OnDone() override
    {
        CUnit* pOwner = GetTaskUnit(this);
        CTransporterImpl* pTransporter = pOwner ? pOwner->GetOwnTransporter() : nullptr;
        CUnit* pUnit = LookUpUnit(m_idUnit);
        if (pTransporter && pUnit && pUnit->IsOnMap() && pUnit->GetTransporterImpl() != pTransporter)
            pTransporter->EnterTransport(pUnit, false);
    }
    void SaveTask(Base::CDualOutBuffer& out) override { out.PutInt(m_idUnit); }

private:
    int m_idUnit;
};

// 25 ticks, then the unit comes aboard when it is still close.
class CTransporterLoadUnitTask final : public ITask
{
public:
    // Shares its task kind with CInterceptAndLoadUnitTask. The worker tells them apart: this one
    // runs on the transporter's worker, the other on the owner's. OnWorkerIdle casts by kind
    // alone, so an intercept task must not be put on the transporter's worker.
    CTransporterLoadUnitTask(CTransporterImpl* pTransporter, CUnit* pUnit, bool bSilent)
        : ITask(TK_TRANSPORT_LOAD_UNIT), m_pTransporter(pTransporter), m_idUnit(pUnit->GetId()), m_bSilent(bSilent)
    {
    }
    int GetUnitId() const { return m_idUnit; }
    int OnExecute() override
    {
        CUnit* pUnit = LookUpUnit(m_idUnit);
        if (!m_pTransporter->IsOwnerOnMap() || !pUnit)
            return c_nStepAborted;
        if (!pUnit->IsOnMap())
            return c_nStepDone;
        // Tested before the wait and again after it, so a unit that wandered off in those 25 ticks
        // is left behind.
        if (pUnit->IsAirborne() || DistanceBetween(m_pTransporter->GetOwner(), pUnit) > c_fLoadDistance)
            return c_nStepAborted;
        if (!m_bStarted)
        {
            m_bStarted = true;
            // The first run returns the number of ticks to wait; the second finds m_bStarted set
            // and finishes.
            return CTransporterImpl::c_ticksPerUnit;
        }
        return c_nStepDone;
    }
    void OnDone() override
    {
        if (CUnit* pUnit = LookUpUnit(m_idUnit))
            m_pTransporter->LoadUnit(pUnit, m_bSilent);
    }

private:
    CTransporterImpl* m_pTransporter;
    int m_idUnit;
    bool m_bSilent;
    bool m_bStarted = false;
};

// 25 ticks, then the unit is put out.
class CTransporterUnloadUnitTask final : public ITask
{
public:
    CTransporterUnloadUnitTask(CTransporterImpl* pTransporter, CUnit* pUnit)
        : ITask(TK_TRANSPORT_UNLOAD_UNIT), m_pTransporter(pTransporter), m_idUnit(pUnit->GetId())
    {
    }
    int OnExecute() override
    {
        if (!m_pTransporter->IsOwnerOnMap())
            return c_nStepAborted;
        // A unit that is gone ends the task at once, so the next one in the queue does not wait 25
        // ticks for nothing.
        if (m_bStarted || !LookUpUnit(m_idUnit))
            return c_nStepDone;
        m_bStarted = true;
        return CTransporterImpl::c_ticksPerUnit;
    }
    void OnDone() override
    {
        if (CUnit* pUnit = LookUpUnit(m_idUnit))
            m_pTransporter->UnloadUnit(pUnit);
    }

private:
    CTransporterImpl* m_pTransporter;
    int m_idUnit;
    bool m_bStarted = false;
};

// The owner flies to the tile, then every unit is put out in turn.
class CTransporterUnloadAllUnitsTask final : public ITask
{
public:
    explicit CTransporterUnloadAllUnitsTask(STileIndex ti) : ITask(TK_TRANSPORT_UNLOAD_ALL_UNITS), m_ti(ti) {}
    int OnExecute() override
    {
        CUnit* pOwner = GetTaskUnit(this);
        if (!pOwner || !pOwner->IsOnMap() || !pOwner->GetOwnTransporter())
            return c_nStepAborted;
        // A tile off the map skips the flight, and the cargo is put out where the owner stands.
        if (m_ti.IsOnMap() && pOwner->GetPos().Dist(m_ti.GetGameTile()->GetPos()) > c_fUnloadTolerance)
        {
            pOwner->GetPropeller()->MoveToNow(SMoveParams(m_ti, c_fUnloadTolerance));
            return c_nStepWait;
        }
        return c_nStepDone;
    }
    void OnDone() override
    {
        CUnit* pOwner = GetTaskUnit(this);
        // This only queues the unload steps on the transporter's worker; the owner's own task is
        // over before the first unit is out.
        if (CTransporterImpl* pTransporter = pOwner ? pOwner->GetOwnTransporter() : nullptr)
            pTransporter->UnloadAll();
    }
    void SaveTask(Base::CDualOutBuffer& out) override { m_ti.Save(out); }

private:
    STileIndex m_ti;
};

// ---- loaders: a record whose unit or transporter is gone loads nothing ----

ITask* LoadEnterTransportTask(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    const int idOwner = CSerializer::LoadedObjectId(in.GetInt());
    const bool bSilent = in.GetBits().GetBit();
    const int cAttempts = in.GetInt();
    if (in.HasError() || in.GetBits().IsOverRead() || !LookUpTransporter(idOwner))
        return nullptr;
    // The saved count is held to 0 to 4: 9 becomes 4 and -1 becomes 0. With 0 left, a unit already
    // within reach is still loaded.
    return new CEnterTransportTask(idOwner, bSilent, cAttempts < 0 ? 0 : std::min(cAttempts, c_cEnterAttempts));
}

ITask* LoadInterceptTask(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    const int idUnit = CSerializer::LoadedObjectId(in.GetInt());
    if (in.HasError() || !LookUpUnit(idUnit))
        return nullptr;
    return new CInterceptAndLoadUnitTask(idUnit);
}

ITask* LoadUnloadAllTask(CWorker*, Base::CDualInBuffer& in, SDivert&)
{
    const STileIndex ti(in);
    if (in.HasError() || !ti.IsOnMap())
        return nullptr;
    return new CTransporterUnloadAllUnitsTask(ti);
}

} // namespace

// ---- worker ----

void CTransportWorker::OnIdle(ITask* pLastTask, bool bAborted)
{
    m_pTransporter->OnWorkerIdle(pLastTask, bAborted);
}

int CTransportWorker::GetMapObjId() const
{
    return m_pTransporter->GetId();
}

// ---- CTransporterImpl ----

CTransporterImpl::CTransporterImpl(CUnit* pOwner, float fCapacity)
    : m_pOwner(pOwner), m_worker(this), m_fCapacity(fCapacity)
{
    m_worker.InitWorker(nullptr);
}

CTransporterImpl::~CTransporterImpl() = default;

int CTransporterImpl::GetId() const
{
    // Destroy clears the owner, after which the transporter and its worker answer -1.
    return m_pOwner ? m_pOwner->GetId() : -1;
}

float CTransporterImpl::SpaceOf(const CUnit* pUnit)
{
    const CDesign* pDesign = pUnit->GetDesign();
    return pDesign ? pDesign->m_distRadius : 0.0f;
}

bool CTransporterImpl::IsUsableByTeam(const IGameTeam* pTeam) const
{
    return pTeam && m_pOwner && (pTeam == m_pOwner->GetGameTeam() || pTeam == static_cast<const IGameTeam*>(g_pNeutralTeam));
}

bool CTransporterImpl::IsOwnerAlive() const
{
    return m_pOwner && m_pOwner->GetHitPoints() > 0.0f;
}

bool CTransporterImpl::IsOwnerOnMap() const
{
    return m_pOwner && !m_pOwner->IsDestroyed() && m_pOwner->IsOnMap();
}

bool CTransporterImpl::IsIdle() const
{
    // Looks at the load and unload steps alone; the owner may still be flying on its own worker.
    return m_worker.GetTasks().IsEmpty();
}

void CTransporterImpl::OrderUnloadAt(STileIndex ti, bool bQueue)
{
    if (m_pOwner)
        m_pOwner->SubmitOrderWithPos(COrderType(c_nOrderUnload), ti, !bQueue);
}

bool CTransporterImpl::SupportsOrder(int nOrderType) const
{
    if (nOrderType == c_nOrderLoad)
        return true;
    if (nOrderType != c_nOrderUnload)
        return false;
    for (int i = 0; i < m_aCargo.Count(); ++i)
        if (m_aCargo[i]->GetHitPoints() > 0.0f)
            return true;
    return false;
}

bool CTransporterImpl::ExecuteOrderAtTile(int nOrderType, STileIndex ti)
{
    if (nOrderType != c_nOrderUnload || !m_pOwner)
        return false;
    m_pOwner->GetWorker().Execute(new CTransporterUnloadAllUnitsTask(ti), false);
    return true;
}

bool CTransporterImpl::ExecuteOrderOnObject(int nOrderType, CMapObj* pTarget)
{
    CUnit* pUnit = pTarget ? pTarget->CastToUnit() : nullptr;
    // The unit must belong to the same player; being on the same team is not enough. The owner
    // cannot load itself.
    if (nOrderType != c_nOrderLoad || !pUnit || !m_pOwner || pUnit == m_pOwner ||
        pUnit->GetGamePlayer() != m_pOwner->GetGamePlayer())
        return false;
    m_pOwner->GetWorker().Execute(new CInterceptAndLoadUnitTask(pUnit->GetId()), false);
    return true;
}

void CTransporterImpl::ClearTasks()
{
    // Drops waiting load and unload steps. Tasks on the owner's worker and on the passengers'
    // workers are not touched.
    m_worker.ClearTasks(false);
}

void CTransporterImpl::AddMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    SStatusLine line;
    line.strLabel = u"Capacity:";
    // 0.5 used of a capacity of 2 shows as 25%. The test keeps a zero capacity, as Destroy leaves
    // it, from dividing by zero.
    const float fPercent = m_fCapacity > 0.0f ? 100.0f * m_fSpaceUsed / m_fCapacity : 0.0f;
    line.strValue = Base::CString(32, u"%0.0f%%", double(fPercent > 0.0f ? fPercent : 0.0f));
    line.strHelp = u"This how much cargo space is currently being used.";
    aLines.Add(line);
}

// The unit must be aboard: its space is subtracted without a check, so callers test m_aCargo first
// or take the unit from it.
void CTransporterImpl::DropFromCargo(CUnit* pUnit)
{
    m_aCargo.Remove(pUnit);
    m_listCargoUnits.Remove(pUnit);
    // The size is read from the design the unit has now, and float sums round, so this may not
    // cancel exactly what LoadUnit added. The next lines therefore reset an empty cargo to 0 and
    // raise a negative sum to 0.
    m_fSpaceUsed -= SpaceOf(pUnit);
    if (m_aCargo.IsEmpty() || m_fSpaceUsed < 0.0f)
        m_fSpaceUsed = m_aCargo.IsEmpty() ? 0.0f : std::max(m_fSpaceUsed, 0.0f);
    pUnit->SetTransporter(nullptr);
}

void CTransporterImpl::RemoveFromCargo(CUnit* pUnit)
{
    // A unit being destroyed calls this through its transporter pointer; the test makes the call
    // harmless once the list has been emptied.
    if (m_aCargo.Contains(pUnit))
        DropFromCargo(pUnit);
}

void CTransporterImpl::OnWarehouseJoinedTeam()
{
    for (int i = 0; i < m_aCargo.Count(); ++i)
        if (CUnitEx* pUnit = m_aCargo[i]->CastToCustomUnit(); pUnit && pUnit->GetPeonImpl())
            pUnit->GetPeonImpl()->ClearCachedDock();
}

void CTransporterImpl::KillCargo(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    // Entry order, so that every peer kills them (and drops their piles) alike.
    Base::TList<CUnit> aCargo;
    // Works on a copy, because killing a unit can run code that changes the cargo list.
    for (int i = 0; i < m_aCargo.Count(); ++i)
        aCargo.Add(m_aCargo[i]);
    for (int i = 0; i < aCargo.Count(); ++i)
    {
        CUnit* pUnit = aCargo[i];
        // Detached before the damage, so that the unit's teardown does not come back to
        // RemoveFromCargo during the loop.
        pUnit->SetTransporter(nullptr);
        if (pUnit->GetHitPoints() > 0.0f && !pUnit->IsDestroyed())
            pUnit->ApplyDirectDamage(pKiller, pAttacker);
    }
    m_aCargo.RemoveAll();
    m_listCargoUnits.RemoveAll();
    m_fSpaceUsed = 0.0f;
}

void CTransporterImpl::EnterTransport(CUnit* pUnit, bool bSilent)
{
    if (pUnit && m_pOwner)
        pUnit->GetWorker().Execute(new CEnterTransportTask(m_pOwner->GetId(), bSilent), false);
}

void CTransporterImpl::QueueLoad(CUnit* pUnit, bool bSilent)
{
    // Room is not checked here but in LoadUnit, when the units queued earlier have already been
    // counted.
    m_worker.ExecuteLater(new CTransporterLoadUnitTask(this, pUnit, bSilent));
}

void CTransporterImpl::QueueUnload(CUnit* pUnit)
{
    m_worker.ExecuteLater(new CTransporterUnloadUnitTask(this, pUnit));
}

void CTransporterImpl::UnloadAll()
{
    Base::TList<CUnit> aCargo;
    // Copied first, since DropFromCargo removes entries from m_aCargo. On an idle worker three
    // living units come out after about 25, 50 and 75 ticks; dead ones are dropped at once without
    // a wait.
    for (int i = 0; i < m_aCargo.Count(); ++i)
        aCargo.Add(m_aCargo[i]);
    for (int i = 0; i < aCargo.Count(); ++i)
    {
        if (aCargo[i]->GetHitPoints() > 0.0f)
            QueueUnload(aCargo[i]);
        else
            DropFromCargo(aCargo[i]);
    }
}

void CTransporterImpl::TellUnit(CUnit* pUnit, const char16_t* pszText) const
{
    if (g_psinkGFX && g_pInteractivePlayer && pUnit->GetGameTeam() == g_pInteractivePlayer->GetTeam())
        g_psinkGFX->ShowMapObjMessage(pUnit, Base::CString(pszText));
}

// Does all its checks before the first change, so a refused unit stays on the map with its tasks
// intact. The steps after that must be undone by UnloadUnit and DropFromCargo; a new one needs its
// counterpart there.
void CTransporterImpl::LoadUnit(CUnit* pUnit, bool bSilent)
{
    if (!pUnit || pUnit->GetHitPoints() <= 0.0f || pUnit->IsAirborne() || pUnit == m_pOwner)
        return;
    if (m_aCargo.Contains(pUnit))
        return;
    const float fSize = SpaceOf(pUnit);
    // An exact fit is allowed. With a capacity of 2 and 1.5 used, a unit of 0.5 comes aboard and
    // one of 0.6 is refused.
    if (m_fCapacity < m_fSpaceUsed + fSize)
    {
        if (!bSilent)
            TellUnit(pUnit, u"Not enough room for me");
        return;
    }
    m_aCargo.Add(pUnit);
    if (!m_listCargoUnits.Contains(pUnit))
        m_listCargoUnits.Add(pUnit);
    if (g_psinkGFX)
        g_psinkGFX->OnCargoLoaded(m_pOwner, pUnit);
    pUnit->SetTile(nullptr);
    // A carried unit must not act: its tasks are cleared, it leaves the idle list, and auto start
    // stays off until UnloadUnit turns it on again.
    pUnit->GetWorker().ClearTasks(true);
    pUnit->GetWorker().RemoveFromIdleList();
    pUnit->GetWorker().DisableAutoStart();
    m_fSpaceUsed += fSize;
    pUnit->SetTransporter(this);
    // Called last, when the cargo lists, the space and the transporter pointer already agree.
    pUnit->OnEnterTransporter();
}

// True only when the unit now stands on the map. False covers a unit not aboard, a dead one, which
// is dropped from the cargo, and a lack of free tiles, which changes nothing.
bool CTransporterImpl::UnloadUnit(CUnit* pUnit)
{
    if (!pUnit || !m_aCargo.Contains(pUnit) || !m_pOwner)
        return false;
    if (pUnit->GetHitPoints() <= 0.0f)
    {
        DropFromCargo(pUnit);
        return false;
    }
    // The test asks whether a tile is free for this particular unit. It lives on the stack, which
    // is enough because the search uses it during the call.
    STilePredicateWithArg<bool, const CMapObj*> test{&CGameTile::IsTileNotOccupiedFor, pUnit};
    CGameTile* pTile = g_pMap ? g_pMap->FindNearestTile(&InvokeTilePredicateWithArg<bool, const CMapObj*>, &test,
                                                         m_pOwner->GetTileIndex(), c_nUnloadRings)
                              : nullptr;
    // Without a free tile the unit stays aboard rather than off the map for good.
    if (!pTile)
        return false;
    // The cargo lets go only after a tile is found, so the failure above leaves lists and space as
    // they were.
    DropFromCargo(pUnit);
    pUnit->SetTile(pTile);
    pUnit->GetWorker().EnableAutoStart();
    if (g_psinkGFX)
        g_psinkGFX->OnCargoUnloaded(m_pOwner, pUnit);
    BASE_ASSERT_TEXT(!m_aCargo.Contains(pUnit), "m_aUnitsCargo.IndexOf(pUnitSubject) == -1");
    return true;
}

void CTransporterImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    // A load hands the idle notice to the unit it was for; everything else to the owner.
    if (pLastTask && pLastTask->GetKind() == TK_TRANSPORT_LOAD_UNIT)
    {
        // The cast relies on QueueLoad being the source of tasks of this kind on m_worker.
        CUnit* pUnit = LookUpUnit(static_cast<CTransporterLoadUnitTask*>(pLastTask)->GetUnitId());
        // A unit that already has a new task is not reported idle.
        if (pUnit && !pUnit->GetWorker().IsDestroyed() && !pUnit->GetWorker().GetCurrentTask())
            pUnit->GetWorker().FlagAsIdle(pLastTask, bAborted);
        return;
    }
    if (m_pOwner && !m_pOwner->IsDestroyed())
        m_pOwner->GetWorker().FlagAsIdle(pLastTask, bAborted);
}

void CTransporterImpl::Destroy()
{
    // The flag is set before the cargo is torn down, so a repeated or nested call returns here.
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    Base::TList<CUnit> aCargo;
    for (int i = 0; i < m_aCargo.Count(); ++i)
        aCargo.Add(m_aCargo[i]);
    // Emptied before the units are destroyed, so their teardown finds no cargo entry to remove;
    // the copy keeps them for the loop.
    m_aCargo.RemoveAll();
    m_listCargoUnits.RemoveAll();
    for (int i = 0; i < aCargo.Count(); ++i)
    {
        aCargo[i]->SetTransporter(nullptr);
        if (aCargo[i]->GetHitPoints() > 0.0f && !aCargo[i]->IsDestroyed())
            aCargo[i]->Destroy();
    }
    m_worker.OnDestroy();
    m_fSpaceUsed = 0.0f;
    m_fCapacity = 0.0f;
    // Cleared after the worker's teardown, during which GetId still gives the owner's id.
    // Afterwards the owner tests in the other methods fail.
    m_pOwner = nullptr;
}

void CTransporterImpl::RegisterTaskLoaders()
{
    CWorker::RegisterTaskLoader(TK_ENTER_TRANSPORT, &LoadEnterTransportTask);
    // The shared kind is restored as the owner's intercept task. The timed load and unload steps
    // have no loader here, as the transporter's worker is not saved.
    CWorker::RegisterTaskLoader(TK_TRANSPORT_LOAD_UNIT, &LoadInterceptTask);
    CWorker::RegisterTaskLoader(TK_TRANSPORT_UNLOAD_ALL_UNITS, &LoadUnloadAllTask);
}

} // namespace Game

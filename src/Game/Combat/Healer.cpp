/*
 * Runs the loop by which a healer finds a damaged friend, services it and looks for the next. The
 * tracker callbacks keep the patient list, and the worker runs either a service or a delay. When a
 * task ends, CHealerWorker::OnIdle leads to Rescan, which starts a heal or queues another delay,
 * so the loop feeds itself. CTaskService settles its subject in OnBegin, works on it in OnExecute,
 * and registers with it through AddServicing, which must be undone exactly once however the task
 * ends.
 */
#include "Game/Combat/Healer.h"

#include "Game/Combat/Attacker.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Region.h"
#include "Game/StageData.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObj.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nTriggerHealerIdle = 13;
constexpr int c_cchDescription = 100;

// The distance stays squared to spare a square root, so callers compare it with r * r.
float DistSq(const SPos& a, const SPos& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The healer is the worker's owner: a healer's own worker, or the worker of a map object that
// heals (the Mechanic's unit record carries its unit's worker).
CHealer* HealerOwningWorker(CWorker* pWorker)
{
    if (CHealerWorker* pHealerWorker = dynamic_cast<CHealerWorker*>(pWorker))
        return pHealerWorker->GetHealer();
    const int idOwner = pWorker ? pWorker->GetMapObjId() : -1;
    // A missing worker or owner gives id -1; the id is validated before the lookup, and a
    // destroyed owner counts as none.
    CMapObj* pOwner = IGameMapObj::IsValidGameMapObjID(idOwner) ? CMapObj::LookUpMapObj(idOwner) : nullptr;
    return pOwner && !pOwner->IsDestroyed() ? pOwner->CastToHealer() : nullptr;
}

} // namespace

// ---- worker ----

void CHealerWorker::OnIdle(ITask* pLastTask, bool)
{
    m_pHealer->OnWorkerTaskEnded(pLastTask);
}

int CHealerWorker::GetMapObjId() const
{
    const CMapObj* pOwner = m_pHealer->AsMapObj();
    return pOwner ? pOwner->GetId() : -1;
}

// ---- healer ----

CHealer::CHealer(CMapObj* pOwner) : m_pOwner(pOwner), m_worker(this)
{
    // The first scan comes after 100 ticks.
    m_worker.ExecuteLater(new CDelayTask(c_ticksFirstScan));
}

CHealer::~CHealer()
{
    // The worker's tasks hold a raw pointer to this healer, so they are cleared while it still
    // exists.
    m_worker.ClearTasks(true);
    m_worker.RemoveFromIdleList();
    m_worker.OnDestroy();
    SetCentreTile(nullptr);
}

CAttackee* CHealer::GetOwnerAttackee() const
{
    return m_pOwner ? m_pOwner->CastToAttackee() : nullptr;
}

// A patient must be an attackee of the owner's team, not the owner itself, and acceptable to the
// kind; structures also need CanServiceStructures. Damage is not tested here, because a healthy
// object may be hurt later while still in range.
void CHealer::OnObjectEnteredRange(CMapObj* pObj)
{
    CAttackee* pAttackee = pObj->CastToAttackee();
    if (!pAttackee || !m_pOwner || pObj->GetGameTeam() != m_pOwner->GetGameTeam())
        return;
    if (!CanServiceStructures() && pObj->CastToStructure())
        return;
    if (pObj == m_pOwner || !AcceptsPatient(pAttackee))
        return;
    BASE_ASSERT_TEXT(!m_aPatients.Contains(pAttackee), "!m_aPatients.Find(pAttackee)");
    // The list holds each patient at most once, even if its entry is reported twice.
    if (!m_aPatients.Contains(pAttackee))
        m_aPatients.Add(pAttackee);
}

void CHealer::OnObjectLeftRange(CMapObj* pObj)
{
    CAttackee* pAttackee = pObj->CastToAttackee();
    if (pAttackee && m_pOwner && pObj->GetGameTeam() == m_pOwner->GetGameTeam())
        m_aPatients.Remove(pAttackee);
}

// The owner is dereferenced without a test, so scoring patients needs a healer that has one.
float CHealer::GetPatientPriority(const CAttackee* pPatient) const
{
    return pPatient->GetHealPriority(m_pOwner->GetPos(), GetHealRange(), IsStationary(), GetHealAmount());
}

// One pass keeps two winners: the best patient anywhere in the list and, if asked for, the best
// within heal range. Only a strictly smaller priority replaces a winner: with 5, 3, 3 the second
// patient wins and the third does not displace it. Both results are null when no patient
// qualifies.
CAttackee* CHealer::FindBestPatient(CAttackee** ppInRange) const
{
    const float r = GetHealRange();
    const SPos pos = m_pOwner->GetPos();
    CAttackee* pBest = nullptr;
    CAttackee* pBestInRange = nullptr;
    float fBest = 0.0f, fBestInRange = 0.0f;
    for (int i = 0; i < m_aPatients.Count(); ++i)
    {
        CAttackee* p = m_aPatients[i];
        // Every kind skips a patient at full hit points (priority -1), the common case of an
        // idle healer's scan: that is known without the kind's priority.
        if (!p->IsDamaged())
        {
#ifndef NDEBUG
            // Debug builds check the shortcut against the kind's own rule, so an override of
            // GetPatientPriority must also return -1 for an undamaged patient.
            BASE_ASSERT_TEXT(GetPatientPriority(p) == -1.0f, "an undamaged patient is skipped");
#endif
            continue;
        }
        const float f = GetPatientPriority(p);
        if (f == -1.0f)
            continue;
        if (!pBest || f < fBest)
        {
            pBest = p;
            fBest = f;
        }
        // The range edge is inclusive. This compares GetPos values, whereas IsInRange compares
        // tile positions, so the two tests can differ near the edge.
        if (ppInRange && DistSq(p->GetPos(), pos) <= r * r && (!pBestInRange || f < fBestInRange))
        {
            pBestInRange = p;
            fBestInRange = f;
        }
    }
    if (ppInRange)
        *ppInRange = pBestInRange;
    return pBest;
}

bool CHealer::IsInRange(const CAttackee* pPatient) const
{
    if (!pPatient->IsOnMap() || !m_pOwner->IsOnMap())
        return false;
    const SPos a = pPatient->GetTileIndex().ToPos(), b = m_pOwner->GetTileIndex().ToPos();
    const float r = GetHealRange();
    if (DistSq(a, b) <= r * r)
        return true;
    // A structure next to the healer's tile can be reached from there.
    return pPatient->CastToStructure() && std::fabs(a.x - b.x) <= 1.0f && std::fabs(a.y - b.y) <= 1.0f;
}

// The task kind decides whether the static cast is valid, so these two kinds must belong to
// CTaskService alone. A delay task or an empty worker gives null.
CTaskService* CHealer::GetCurrentService() const
{
    ITask* pTask = m_worker.GetCurrentTask();
    const int nKind = pTask ? pTask->GetKind() : -1;
    return nKind == TK_HEAL_UNIT || nKind == TK_UPGRADE_UNIT ? static_cast<CTaskService*>(pTask) : nullptr;
}

// True means that a heal is already under way or has just been started; false tells Rescan to wait
// and try again.
bool CHealer::StartService()
{
    const CTaskService* pService = GetCurrentService();
    if (pService && pService->GetKind() == TK_HEAL_UNIT && (m_worker.IsWorking() || m_worker.IsInTimeLine()))
        return true;
    CAttackee* p = FindBestPatient(nullptr);
    if (!p)
        return false;
    // A heal amount of 0 starts nothing here, so a kind that only upgrades has to override this
    // method to begin its services.
    if (GetHealAmount() != 0.0f && p->IsDamaged())
    {
        m_worker.Execute(new CTaskService(true, false, p, this), false);
        return true;
    }
    return false;
}

// A worker waiting in a delay task still counts as idle, since only a service makes the healer
// busy.
bool CHealer::IsIdle() const
{
    return GetCurrentService() == nullptr;
}

bool CHealer::IsNotHealing() const
{
    const CTaskService* pService = GetCurrentService();
    return !pService || !pService->IsHealing();
}

void CHealer::Rescan()
{
    if (!IsIdle() || StartService())
        return;
    const int d = GetRescanDelay();
    // The end of this delay leads back to Rescan, which is what repeats the search. A rescan delay
    // of -1 stops that polling, and the worker tests keep the delay from displacing a task already
    // there.
    if (d != -1 && !m_worker.IsWorking() && !m_worker.GetCurrentTask())
        m_worker.Execute(new CDelayTask(d), false);
}

void CHealer::OnWorkerTaskEnded(ITask* pTask)
{
    // Rescan runs first, so the next service may already be in place when OnTaskEnded is called.
    // The end of a delay is not reported, otherwise every fruitless scan would fire the idle
    // trigger.
    Rescan();
    if (pTask && pTask->GetKind() != TK_DELAY)
        OnTaskEnded(pTask);
}

void CHealer::OnTaskEnded(ITask*)
{
    if (CMisEntity* pEntity = m_pOwner ? m_pOwner->CastToMisEntity() : nullptr)
        CRegion::FireTrigger(c_nTriggerHealerIdle, pEntity);
}

// The list is emptied first and receives at most one object, the subject being healed within
// range. Unlike IsServicingPatient, this does not ask whether the healer is disabled.
void CHealer::CollectPatients(Base::TList<CMapObj>& aObjs) const
{
    aObjs.RemoveAll();
    const CTaskService* pService = GetCurrentService();
    CAttackee* pSubject = pService && pService->IsHealing() ? pService->GetSubject() : nullptr;
    if (pSubject && pSubject->IsOnMap() && IsInRange(pSubject))
        aObjs.Add(pSubject);
}

bool CHealer::IsServicingPatient() const
{
    const CTaskService* pService = GetCurrentService();
    const CAttackee* pSubject = pService && pService->IsHealing() ? pService->GetSubject() : nullptr;
    return pSubject && pSubject->IsOnMap() && IsInRange(pSubject) && !IsDisabled();
}

// Range is not required, so this also names a patient the healer is still moving towards.
CAttackee* CHealer::GetCurrentPatient() const
{
    const CTaskService* pService = GetCurrentService();
    CAttackee* pSubject = pService && pService->IsHealing() ? pService->GetSubject() : nullptr;
    return pSubject && pSubject->IsOnMap() ? pSubject : nullptr;
}

// ---- the service task ----

CTaskService::CTaskService(bool bHealing, bool bFixed, CAttackee* pSubject, CHealer* pHealer)
    : ITask(bHealing ? TK_HEAL_UNIT : TK_UPGRADE_UNIT), m_rSubject(pSubject), m_pHealer(pHealer),
      m_bFixed(bFixed ? 1 : 0), m_bHealing(bHealing ? 1 : 0)
{
}

// The task kind is fixed here, but m_bHealing can still turn to 1 in OnBegin or OnExecute.
// IsHealing, not the kind, therefore tells what the service is doing now.
CTaskService::CTaskService(bool bFixed, CAttackee* pSubject, CHealer* pHealer, CTechSource* pSource, GAME_TECH tech)
    : ITask(TK_UPGRADE_UNIT), m_rSubject(pSubject), m_pHealer(pHealer), m_bFixed(bFixed ? 1 : 0), m_bHealing(0),
      m_pUpgradeSource(pSource), m_rUpgradeSourceObj(pSource ? pSource->GetGameObj() : nullptr), m_techUpgrade(tech)
{
}

CTaskService::~CTaskService()
{
    ReleaseSubject();
}

Base::CString CTaskService::GetDescription() const
{
    return DescriptionText(*this);
}

void CTaskService::AppendDescription(Base::CTextBuffer& text) const
{
    const CAttackee* pSubject = m_rSubject.Get();
    if (!pSubject || pSubject->IsDestroyed())
    {
        text.AppendLiteral(u"ServiceTask");
        return;
    }
    // The limit object stays in scope until the method returns, so it covers both the prefix and
    // the name.
    Base::CTextBuffer::CLimit piece(text, c_cchDescription);
    text.AppendLiteral(u"ServiceTask; subj:");
    pSubject->AppendName(text, false);
}

// The subject is settled first, then checked, then reached, and only then registered with
// AddServicing, so an early abort leaves nothing to undo. A normal start returns the ticks until
// the first OnExecute.
int CTaskService::OnBegin()
{
    CHealer& healer = *m_pHealer;
    const CMapObj* pOwner = healer.AsMapObj();
    // A unit chooses again at the start, because a better patient may have appeared since the task
    // was made. A fixed subject is never exchanged.
    if (!m_bFixed && pOwner && pOwner->GetType() == MO_UNIT)
    {
        CAttackee* p = healer.FindBestPatient(nullptr);
        if (p && p != m_rSubject.Get())
        {
            m_rSubject = p;
            // An upgrade service whose newly chosen subject is damaged turns into a heal.
            if (!m_bHealing && healer.GetHealAmount() != 0.0f && p->IsDamaged())
                m_bHealing = 1;
        }
    }
    CAttackee* pSubject = m_rSubject.Get();
    BASE_ASSERT_TEXT(!pSubject || pSubject != healer.GetOwnerAttackee(), "m_pSubject != m_pHealer->CastToAttackee()");
    if (!pSubject || !pSubject->IsOnMap())
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: !m_pSubject || !m_pSubject->IsOnMap()\n");
        return c_nStepAborted;
    }
    if (m_bHealing && !healer.IsPatientValid(pSubject))
        return c_nStepAborted;
    if (!healer.IsInRange(pSubject))
    {
        // The move is ordered before a nearer patient is sought, so a mobile healer heads for its
        // best patient while healing one within reach. Fixed subjects and upgrades have no such
        // substitute and wait for the move, or abort if there is none.
        const bool bMoves = healer.MoveToPatient(pSubject);
        if (m_bFixed || !m_bHealing)
            return bMoves ? c_nStepWait : c_nStepAborted;
        CAttackee* pInRange = nullptr;
        healer.FindBestPatient(&pInRange);
        if (!pInRange)
            return bMoves ? c_nStepWait : c_nStepAborted;
        m_rSubject = pInRange;
        pSubject = pInRange;
    }
    if (healer.IsDisabled())
        return c_nStepAborted;
    BASE_ASSERT_TEXT(!m_bStarted, "!m_bStarted");
    if (!m_bStarted)
    {
        // The flag pairs this AddServicing(true) with the single AddServicing(false) in
        // ReleaseSubject.
        m_bStarted = 1;
        pSubject->AddServicing(true, 1);
    }
    m_tickStart = ITimeLine::s_ticksNow;
    healer.OnServiceStarted(pSubject);
    // A heal does its first step after 50 ticks, not at once; an upgrade waits its whole duration
    // and then acts once.
    return m_bHealing ? CHealer::c_ticksStep : healer.GetUpgradeDuration();
}

int CTaskService::OnExecute()
{
    CAttackee* pSubject = m_rSubject.Get();
    BASE_ASSERT_TEXT(pSubject, "m_pSubject");
    BASE_ASSERT_TEXT(m_pHealer, "m_pHealer");
    if (!pSubject || !m_pHealer)
        return c_nStepAborted;
    CHealer& healer = *m_pHealer;
    if (!pSubject->IsOnMap())
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: !m_pSubject->IsOnMap()\n");
        return c_nStepAborted;
    }
    // The conditions of OnBegin are tested again at each step, as either side may have moved or
    // changed in between.
    if (!healer.IsInRange(pSubject) || (m_bHealing && !healer.IsPatientValid(pSubject)) || healer.IsDisabled())
        return c_nStepAborted;
    const CMapObj* pOwner = healer.AsMapObj();
    // Damage comes before the upgrade: except at a fountain, an upgrade of a damaged subject
    // becomes a heal for the rest of this task, and StepUpgrade is not reached.
    if (!m_bHealing && pOwner && pOwner->GetType() != MO_FOUNTAIN && pSubject->IsDamaged() &&
        healer.GetHealAmount() != 0.0f)
        m_bHealing = 1;
    // A true result from Heal ends the service; otherwise the next step follows in 50 ticks.
    if (m_bHealing)
        return pSubject->Heal(healer.GetHealAmount(), healer.AsMapObj()) ? c_nStepDone : CHealer::c_ticksStep;
    return StepUpgrade();
}

// The upgrade finishes in one step whether or not a tech is given. A subject that is no attacker,
// or a task without a named tech, gets nothing.
int CTaskService::StepUpgrade()
{
    CAttackee* pSubject = m_rSubject.Get();
    CAttacker* pUser = pSubject->CastToAttacker();
    if (!pUser)
        return c_nStepDone;
    // The upgraders choose the tech and hand their source; a named tech is raised by one level.
    if (m_techUpgrade != GT_UNKNOWN && IsUpgradeSourceLive())
        m_pUpgradeSource->GiveTech(*pUser, m_techUpgrade, false, 1);
    return c_nStepDone;
}

bool CTaskService::IsUpgradeSourceLive() const
{
    if (!m_pUpgradeSource)
        return false;
    // A source carried by no game object (a mission's) lives as long as the mission.
    const CGameObj* pObj = m_rUpgradeSourceObj.Get();
    return !pObj || !pObj->IsFlaggedForDeletion();
}

// Interrupt, release and destructor can all come here for the same task; clearing m_bStarted makes
// the later calls harmless to the subject's servicing count.
void CTaskService::ReleaseSubject()
{
    if (m_bStarted)
    {
        BASE_ASSERT_TEXT(m_rSubject.Get(), "m_pSubject");
        if (CAttackee* pSubject = m_rSubject.Get())
            pSubject->AddServicing(false, 1);
        m_bStarted = 0;
    }
    m_rSubject = nullptr;
}

bool CTaskService::OnInterrupt(int, bool)
{
    ReleaseSubject();
    return true;
}

bool CTaskService::OnRelease()
{
    ReleaseSubject();
    return true;
}

int CTaskService::OnReloadCurrentTask(int, Base::CDualInBuffer&)
{
    // The saved remaining ticks are ignored: the service begins afresh, so a heal waits a full 50
    // ticks after loading.
    return OnBegin();
}

// LoadServiceTask must read these values in the same order. Id 0 stands for a subject that is
// missing, destroyed or off the map.
void CTaskService::SaveTask(Base::CDualOutBuffer& out)
{
    out.GetBits().PutBit(m_bHealing != 0);
    out.GetBits().PutBit(m_bFixed != 0);
    const CAttackee* pSubject = m_rSubject.Get();
    out.PutInt(pSubject && !pSubject->IsDestroyed() && pSubject->IsOnMap() ? pSubject->GetId() : 0);
}

ITask* CTaskService::LoadServiceTask(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    const bool bHealing = in.GetBits().GetBit();
    const bool bFixed = in.GetBits().GetBit();
    const int idSubject = CSerializer::LoadedObjectId(in.GetInt());
    CHealer* pHealer = HealerOwningWorker(pWorker);
    // A service only runs on a worker a healer owns; any other record is corrupt.
    if (in.HasError() || in.GetBits().IsOverRead() || !pHealer)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    const bool bKnownId = idSubject != 0 && idSubject != -1 && IGameMapObj::IsValidGameMapObjID(idSubject);
    CMapObj* pObj = bKnownId ? CMapObj::LookUpMapObj(idSubject) : nullptr;
    CAttackee* pSubject = pObj ? pObj->CastToAttackee() : nullptr;
    // An id that finds no object is tolerated, but one that finds something other than an attackee
    // fails the load.
    if (pObj && !pSubject)
    {
        if (g_psinkTethraClient)
            g_psinkTethraClient->OnInternalSyncError();
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    }
    // A fixed service is pointless without its subject and is dropped. A free one is kept, since
    // OnBegin can choose a new subject for a unit.
    if (bFixed && !pSubject)
        return nullptr;
    return new CTaskService(bHealing, bFixed, pSubject, pHealer);
}

// One loader serves both kinds because the saved healing bit selects the kind: an upgrade that had
// turned into a heal comes back as TK_HEAL_UNIT.
void CTaskService::RegisterLoaders()
{
    CWorker::RegisterTaskLoader(TK_HEAL_UNIT, &LoadServiceTask);
    CWorker::RegisterTaskLoader(TK_UPGRADE_UNIT, &LoadServiceTask);
}

} // namespace Game

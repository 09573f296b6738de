/*
 * Carries out a peon's building work: it turns site plans into yards, supplies and builds yards,
 * repairs and disassembles structures, and converts huts. The peon operations choose a target and
 * queue a task on the peon's worker. OnBegin of a task then checks what is lacking, inserts a
 * move, harvest or unload task, and answers c_nStepWait until its turn comes again. Tasks keep the
 * target's id, not its pointer, and look it up at every step, so a target that has gone shows up
 * as null. Each Load must read the fields in the order its SaveTask writes them.
 */
#include "Game/Economy/PeonBuildTasks.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Economy/PowerSystem.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "GameBase/RaceType.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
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
constexpr int c_nCastStructure = 30;
constexpr int c_nCastSitePlan = 32;
constexpr int c_nCastYard = 58;
// Distance within which a peon counts as standing at its plan, yard or structure; the same value
// is the stop radius of the moves that bring it there, so a finished move satisfies the range
// test.
constexpr float c_distInRange = 1.5f;
constexpr int c_ticksWaitForYard = 200;
constexpr int c_nWallType = 16;
// Taken off a repair cost before it is rounded up, so that a float remainder such as 0.00001 does
// not cost a whole grunk.
constexpr float c_fCostRounding = 1e-4f;

Base::CString TypeName(MO_TYPE type)
{
    return IGameMapObjBase::GetMapObjName(type, false);
}

// A type without a balance entry costs 0, which makes its site plan need no grunk and its repair
// free.
int GrunkCostOf(MO_TYPE type)
{
    const SStructureBalance* p = g_balance.FindStructure(type);
    return p ? p->nGrunkCost : 0;
}

// Null for an unknown id or an object that is no yard. A yard already destroyed is still answered,
// so callers test IsDestroyed themselves.
CConstructionYard* YardById(int id)
{
    CMapObj* pObj = CMapObj::LookUpMapObj(id);
    return pObj ? pObj->GetConstructionYard() : nullptr;
}

// pExcept is left out because a yard can be a structure too: without it the target would count
// itself. The callers use the answer to pick the radius of their move.
bool HoldsStructure(CGameTile* pTile, CMapObj* pExcept)
{
    Base::TLinkedList<CMapObj>::Itr it(pTile->GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj != pExcept && pObj->CastToStructure())
            return true;
    return false;
}

// Either test is enough: an object whose position lies further off than 1.5 still counts as
// reached when IsNextToObj accepts the unit.
bool IsInRangeOf(CUnitEx* pUnit, CMapObj* pObj)
{
    return pUnit->GetPos().Dist(pObj->GetPos()) <= c_distInRange || IsNextToObj(pUnit, pObj);
}

} // namespace

// ---- CBuildSitePlanTask ----

CBuildSitePlanTask::CBuildSitePlanTask(CPeonImpl* pPeon, int idPlan)
    : ITask(TK_BUILD_YARD), m_pPeon(pPeon), m_idPlan(idPlan)
{
}

ITask* CBuildSitePlanTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    CPeonImpl* pPeon = PeonOfLoadingWorker(pWorker);
    const int id = in.GetInt();
    if (in.HasError())
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return new CBuildSitePlanTask(pPeon, LoadedTargetId(id, c_nCastSitePlan));
}

// Null means there is nothing left to realise, and OnBegin then ends the task as done. An id of 0
// is set by FetchGrunk to drop the plan on purpose; an id that names another kind of object is
// reported as a sync error.
CSitePlan* CBuildSitePlanTask::GetPlan() const
{
    CMapObj* pObj = m_idPlan ? CMapObj::LookUpMapObj(m_idPlan) : nullptr;
    if (!pObj)
        return nullptr;
    CSitePlan* pPlan = pObj->CastToSitePlan();
    if (!pPlan && g_psinkTethraClient)
        g_psinkTethraClient->OnInternalSyncError();
    // A plan that has turned into its yard leaves the map before it goes: nothing is left to realise.
    return pPlan && !pPlan->IsDestroyed() && pPlan->IsOnMap() ? pPlan : nullptr;
}

Base::CString CBuildSitePlanTask::GetDescription() const
{
    return DescriptionText(*this);
}

void CBuildSitePlanTask::AppendDescription(Base::CTextBuffer& text) const
{
    CSitePlan* pPlan = GetPlan();
    Base::CTextBuffer::CLimit piece(text, 200);
    text.AppendLiteral(u"Build Site Plan ");
    if (pPlan)
        pPlan->AppendDescription(text);
    else
        text.AppendLiteral(u"(gone)");
}

// Called by OnBegin when the plan costs grunk and the peon carries none. It makes room in the
// cargo, checks that the plan is still this peon's, prefers a supplied pipe yard close by, and
// only then sends the peon to a grunk pile. The answer is a step code for OnBegin to pass on.
int CBuildSitePlanTask::FetchGrunk(CSitePlan* pPlan, int nCost)
{
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    int nSpace = pCargo ? pCargo->GetSpaceLeftForGrunk() : 0;
    // With a cost of 5, room for 2 and some people aboard, all the people are let go, not just
    // enough of them. The space must be read again afterwards, since nSpace is also the amount to
    // harvest below.
    if (pCargo && nSpace < nCost && pCargo->nPeople > 0)
    {
        // Room for the plan's grunk comes first: the people carried are let go.
        pCargo->TakeAllPeople();
        nSpace = pCargo->GetSpaceLeftForGrunk();
    }
    if (nSpace <= 0)
    {
        m_pPeon->Say(Base::CString(u"I don't have cargo space available to harvest grunk."));
        return c_nStepWait;
    }
    // The plan may have passed to another peon while this task waited; fetching grunk for it would
    // then be wasted.
    if (pPlan->GetPeon() != m_pPeon)
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: pSitePlan->GetPeon() != pPeon\n");
        return c_nStepAborted;
    }
    const MO_TYPE type = pPlan->GetTypeToBe();
    if (type == MO_ROAD && m_pPeon->GetSteepRoadsLevel() <= 0)
    {
        m_pPeon->Say(Base::CString(u"I cannot make steep roads"));
        BASE_TRACE(c_nChannel, 3, u"ABORT: cannot make steep roads\n");
        return c_nStepAborted;
    }
    if (type == MO_PIPE && g_pMap)
    {
        struct SQuery
        {
            const IGameTeam* pTeam;
        } query{m_pPeon->GetUnitEx()->GetGameTeam()};
        // The hit travels back as void* and is cast to CConstructionYard* below, so the matcher
        // has to return the yard pointer and not pObj, whose address may differ. The query comes
        // in through pData because a lambda with captures would not convert to a plain function
        // pointer.
        auto match = [](CMapObj* pObj, void* pData) -> void*
        {
            CConstructionYard* pYard = pObj->GetConstructionYard();
            const auto* q = static_cast<SQuery*>(pData);
            return pYard && !pYard->IsDestroyed() && pYard->GetTypeToBe() == MO_PIPE &&
                           pObj->GetGameTeam() == q->pTeam && !pYard->NeedsResources()
                       ? pYard
                       : nullptr;
        };
        if (auto* pYard = static_cast<CConstructionYard*>(g_pMap->FindNearestMapObj(match, &query,
                                                                                    pPlan->GetTileIndex(), 1, true)))
        {
            // Cleared before the new yard is started: should that interrupt this task with
            // IK_ABORT, OnInterrupt finds no plan and the peon stays assigned to it. On its next
            // turn the task sees no plan and ends as done.
            m_idPlan = 0;
            m_pPeon->AddYardAndBuild(pYard);
            return c_nStepWait;
        }
    }
    BASE_ASSERT_TEXT(nSpace > 0, "grunkToHarvest > 0");
    // The pile is sought from where the peon stands, not from the plan. The harvest asks for all
    // the free space instead of the plan's cost, so one trip can serve several plans.
    if (CDock* pPile = m_pPeon->FindGrunkPile(m_pPeon->GetUnitEx()->GetTileIndex()))
    {
        GetWorker()->InsertTask(new CHarvestResourceTask(m_pPeon, RES_GRUNK, pPile, nSpace), true);
        return c_nStepWait;
    }
    m_pPeon->Say(Base::CString(u"I can't find grunk to make siteplan"));
    return c_nStepWait;
}

// Runs again after each inserted harvest or move, so every call decides afresh: plan gone, grunk
// lacking, close enough to convert, or still to walk.
int CBuildSitePlanTask::OnBegin()
{
    CSitePlan* pPlan = GetPlan();
    if (!pPlan)
        return c_nStepDone;
    BASE_TRACE(c_nChannel, 3, u"Peon beginning to realize site plan %s\n", pPlan->GetDescription().c_str());
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    const int nCost = GrunkCostOf(pPlan->GetTypeToBe());
    const CResourceStore* pCargo = m_pPeon->GetResourceStore();
    const IGamePlayer* pPlayer = m_pPeon->GetPlayer();
    const bool bMachine = pPlayer && pPlayer->GetRace() == RT_MACHINE;
    // Any grunk aboard passes; the amount is not compared with nCost here. A machine player's peon
    // goes to the plan without carrying grunk.
    if (nCost > 0 && (!pCargo || pCargo->nGrunk <= 0) && !bMachine)
        return FetchGrunk(pPlan, nCost);
    const float d = pUnit->GetPos().Dist(pPlan->GetPos());
    if (d <= c_distInRange)
    {
        // With a yard already on the tile the plan is not converted on top of it; the peon waits
        // 200 ticks instead.
        if (pPlan->GetTile()->FindMapObjInList(MO_YARD, false))
            return c_ticksWaitForYard;
        return pPlan->TryConvert(nullptr, pUnit) ? c_nStepDone : c_nStepWait;
    }
    // The value is tested before it is lowered: with 2 retries left the peon gets two more moves,
    // and the third call aborts.
    if (m_cRetries-- < 1)
    {
        m_pPeon->Say(Base::CString(200, u"I can't reach %s", pPlan->GetDescription().c_str()));
        return c_nStepAborted;
    }
    pUnit->InsertMove(0, SMoveParams(pPlan->GetTileIndex(), c_distInRange), true);
    return c_nStepWait;
}

// Only an abort gives the plan up; after other interrupts the peon keeps its claim and can go on.
// The owner is compared first so that a plan since taken by another peon is not released from
// under it.
bool CBuildSitePlanTask::OnInterrupt(int nKind, bool)
{
    if (nKind == IK_ABORT)
        if (CSitePlan* pPlan = GetPlan(); pPlan && pPlan->GetPeon() == m_pPeon)
            pPlan->ReleasePeon(false);
    return true;
}

// A task read from a save keeps no step of its own: whatever ticks were left, it starts again from
// its checks.
int CBuildSitePlanTask::OnReloadCurrentTask(int, Base::CDualInBuffer&)
{
    return OnBegin();
}

void CBuildSitePlanTask::SaveTask(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idPlan);
}

// ---- CBuildStructureTask ----

CBuildStructureTask::CBuildStructureTask(CPeonImpl* pPeon, CConstructionYard* pYard)
    : ITask(TK_BUILD_STRUCTURE), m_pPeon(pPeon), m_idYard(pYard->GetId())
{
    // The yard is claimed when the task is made, not when it starts, so another peon's
    // CollectFreeYardsAround no longer offers it while this task waits in the queue.
    pYard->SetBuilder(pPeon);
    // Read here as well as in OnBegin because GetProgress divides by it and may be asked before
    // the task has begun.
    m_ticksTotal = pYard->GetTotalBuildTime();
}

// For loading: it neither claims the yard nor sets m_ticksTotal. OnReloadCurrentTask does both
// once the yard can be looked up.
CBuildStructureTask::CBuildStructureTask(CPeonImpl* pPeon, int idYard, int tickStart)
    : ITask(TK_BUILD_STRUCTURE), m_pPeon(pPeon), m_idYard(idYard), m_tickStart(tickStart)
{
}

ITask* CBuildStructureTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    CPeonImpl* pPeon = PeonOfLoadingWorker(pWorker);
    const int id = in.GetInt();
    const int tickStart = in.GetInt();
    // A start tick of -1 means the work was not running when saved; anything below that cannot
    // come from SaveTask.
    if (in.HasError() || tickStart < -1)
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return new CBuildStructureTask(pPeon, LoadedTargetId(id, c_nCastYard), tickStart);
}

CConstructionYard* CBuildStructureTask::GetYard() const
{
    CConstructionYard* pYard = YardById(m_idYard);
    return pYard && !pYard->IsDestroyed() ? pYard : nullptr;
}

Base::CString CBuildStructureTask::GetDescription() const
{
    return DescriptionText(*this);
}

void CBuildStructureTask::AppendDescription(Base::CTextBuffer& text) const
{
    CConstructionYard* pYard = YardById(m_idYard);
    if (!pYard || pYard->IsDestroyed())
    {
        text.AppendLiteral(u"Build Yard (yard destroyed)");
        return;
    }
    // "Build Yard <type><(completed) or nothing>" cut at 200 characters.
    Base::CTextBuffer::CLimit piece(text, 200);
    text.AppendLiteral(u"Build Yard ");
    text.Append(IGameMapObjBase::GetMapObjName(pYard->GetTypeToBe(), false));
    if (pYard->HasStructure())
        text.AppendLiteral(u"(completed)");
}

// Stored work plus the ticks since the start, over the total. With start 1000, total 200, 50 done
// and Now 1030 it gives 1 - (1200 - 1030 - 50) / 200 = 0.4. With no step running only stored work
// counts: 50 / 200 = 0.25. The result is clamped to 0 .. 1, and a yard that is gone gives 0.
float CBuildStructureTask::GetProgress() const
{
    CConstructionYard* pYard = GetYard();
    BASE_ASSERT_TEXT(m_ticksTotal != 0, "m_ticksTotal != 0");
    if (!pYard || m_ticksTotal == 0)
        return 0.0f;
    const float fDone = float(pYard->GetWorkDone());
    float f = m_tickStart == -1
                  ? fDone / float(m_ticksTotal)
                  : 1.0f - float(m_tickStart + m_ticksTotal - ITimeLine::Now() - int(fDone)) / float(m_ticksTotal);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

bool CBuildStructureTask::IsInRange(CConstructionYard* pYard) const
{
    return IsInRangeOf(m_pPeon->GetUnitEx(), pYard);
}

// Brings a yard in reach nearer to its price, one measure a call: first unload carried grunk, then
// leave it to the network, and last send the peon out. OnBegin calls it again for as long as the
// yard needs resources.
int CBuildStructureTask::SupplyYard(CConstructionYard* pYard)
{
    const int g = pYard->GetResourcesStillNeeded(RES_GRUNK);
    const int p = pYard->GetResourcesStillNeeded(RES_PEOPLE);
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    const bool bCarriesGrunk = pCargo && pCargo->nGrunk > 0;
    // Grunk in hand is delivered before anything is fetched, even when it covers only part of the
    // need.
    if (g >= 1 && bCarriesGrunk)
    {
        GetWorker()->InsertTask(new CUnloadResourceTask(m_pPeon, RES_GRUNK, pYard), true);
        return c_nStepWait;
    }
    CAssetNetwork* pNet = pYard->GetAssetNetwork();
    // The waiting peon is woken by OnYardChanged, which restarts this task when the yard reports a
    // change.
    if (pNet && pNet->HasStorageProviders())
        return c_nStepWait; // the network delivers
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    CDock* pPile = nullptr;
    CDock* pHut = nullptr;
    if (g > 0)
    {
        // Piles near the yard are preferred, as the load has to come back there; the peon's own
        // surroundings are the second choice. Pile and hut are both found before any task is
        // inserted, so an abort for lack of people leaves no grunk trip in the queue.
        pPile = m_pPeon->FindGrunkPile(pYard->GetTileIndex());
        if (!pPile)
            pPile = m_pPeon->FindGrunkPile(pUnit->GetTileIndex());
        if (!pPile)
        {
            m_pPeon->Say(Base::CString(u"Can't find grunk for cons yard"));
            BASE_TRACE(c_nChannel, 3, u"ABORT: Can't find grunk for cons yard\n");
            return c_nStepAborted;
        }
    }
    if (p > 0)
    {
        pHut = m_pPeon->FindHut(pYard->GetTileIndex());
        if (!pHut)
            pHut = m_pPeon->FindHut(pUnit->GetTileIndex());
        if (!pHut)
        {
            m_pPeon->Say(Base::CString(u"Can't find people for cons yard"));
            BASE_TRACE(c_nChannel, 3, u"ABORT: Can't find people for cons yard\n");
            return c_nStepAborted;
        }
    }
    CWorker* pWorker = GetWorker();
    // Both trips have to be in the queue before the worker may start one of them.
    pWorker->DisableAutoStart();
    if (pHut)
        pWorker->InsertTask(new CHarvestResourceTask(m_pPeon, RES_PEOPLE, pHut, p), true);
    // With people to fetch as well, the grunk trip is held to the amount g still needed, which
    // leaves cargo room for them. With grunk alone -1 is passed in place of an amount.
    if (pPile)
        pWorker->InsertTask(new CHarvestResourceTask(m_pPeon, RES_GRUNK, pPile, pHut ? g : -1), true);
    pWorker->EnableAutoStart();
    return c_nStepWait;
}

// Claims the yard and then supplies it, works on it or walks to it. In reach and fully paid, it
// answers the ticks of work left, and OnDone completes the yard after them.
int CBuildStructureTask::OnBegin()
{
    for (int i = 0; i < GetWorker()->GetTasks().Count(); ++i)
    {
        ITask* pTask = GetWorker()->GetTasks()[i];
        // A yard must have one build task per worker: two would credit their work to it
        // separately. StartYard asks IsYardQueued for this reason.
        if (pTask != this && pTask->GetKind() == TK_BUILD_STRUCTURE)
            BASE_ASSERT_TEXT(static_cast<CBuildStructureTask*>(pTask)->m_idYard != m_idYard,
                             "pBuildTask->m_idYard != m_idYard");
    }
    CConstructionYard* pYard = GetYard();
    if (!pYard)
        return c_nStepDone;
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    if (!pYard->IsOnMap() || !pUnit->IsOnMap())
        return c_nStepAborted;
    // Another builder keeps the yard only while it is at a build task right now. One that is
    // merely assigned, or that is no CPeonImpl, loses it to this peon through SetBuilder below.
    IPeon* pOther = pYard->GetBuilder();
    if (pOther && pOther != m_pPeon)
    {
        auto* pOtherPeon = dynamic_cast<CPeonImpl*>(pOther);
        if (pOtherPeon && pOtherPeon->IsBuilding())
        {
            const Base::CString strType = TypeName(pYard->GetTypeToBe());
            m_pPeon->Say(Base::CString(200, u"Someone is already building that %s", strType.c_str()));
            BASE_TRACE(c_nChannel, 3, u"ABORT: someone is already building that %s\n", strType.c_str());
            return c_nStepAborted;
        }
    }
    pYard->SetBuilder(m_pPeon);
    m_ticksTotal = pYard->GetTotalBuildTime();
    if (IsInRange(pYard))
    {
        if (pYard->NeedsResources())
            return SupplyYard(pYard);
        // The start tick marks the step as running; CreditWork and GetProgress count from it. With
        // a total of 200 and 50 already done, 150 ticks are left.
        m_tickStart = ITimeLine::Now();
        int ticksLeft = m_ticksTotal - pYard->GetWorkDone();
        BASE_ASSERT_TEXT(ticksLeft >= 0, "(int)ticksLeft >= 0");
        // A yard whose work is all done still gets a step of one tick, so that it finishes the
        // same way as any other.
        if (ticksLeft < 1)
            ticksLeft = 1;
        BASE_TRACE_PARTS(c_nChannel, 3, *m_pPeon, u" building ", *pYard, u" (ticks left=", ticksLeft, u")\n");
        pUnit->SetPerformingAction(true);
        // A peon inside a transporter cannot build. The performing flag set just before is cleared
        // in OnRelease.
        return pUnit->GetTransporterImpl() ? c_nStepAborted : ticksLeft;
    }
    if (m_cRetries-- > 0)
    {
        // With another structure on the tile the move aims at the tile itself; otherwise stopping
        // within 1.5 of it will do.
        const float fRadius = HoldsStructure(pYard->GetTile(), pYard) ? 0.0f : c_distInRange;
        pUnit->InsertMove(0, SMoveParams(pYard->GetTileIndex(), fRadius), true);
        return c_nStepWait;
    }
    BASE_TRACE(c_nChannel, 3, u"ABORT: %s can't get in range of yard (%s)--aborting\n",
               m_pPeon->GetDescription().c_str(), pYard->GetDescription().c_str());
    return c_nStepAborted;
}

// Moves the ticks since the start into the yard, so work survives an interruption: 50 done, start
// 1000 and Now 1030 make 80. Setting the start to -1 afterwards keeps a second call from counting
// the same ticks twice.
void CBuildStructureTask::CreditWork(CConstructionYard* pYard)
{
    BASE_ASSERT_TEXT(m_ticksTotal != 0, "m_ticksTotal != 0");
    if (m_tickStart == -1)
        return;
    pYard->SetWorkDone(pYard->GetWorkDone() + (ITimeLine::Now() - m_tickStart));
    m_tickStart = -1;
}

// Work is credited for every kind of interrupt, but only an abort can free the yard. A yard on the
// peon's own list keeps its builder, since a later review is to bring the peon back to it.
bool CBuildStructureTask::OnInterrupt(int nKind, bool)
{
    CConstructionYard* pYard = GetYard();
    if (!pYard)
        return true;
    CreditWork(pYard);
    if (nKind == IK_ABORT && pYard->GetBuilder() == m_pPeon && !m_pPeon->IsYardListed(pYard))
        pYard->ReleaseBuilder(false);
    return true;
}

void CBuildStructureTask::OnDone()
{
    CConstructionYard* pYard = GetYard();
    // Cleared without CreditWork: the step ran to its end and the yard is completed below, so
    // partial work no longer matters.
    m_tickStart = -1;
    if (!pYard)
        return;
    // Read before Complete, after which the yard has given way to its structure.
    m_pPeon->SetLastBuiltType(pYard->GetTypeToBe());
    // The work is done: the yard gives way to its structure and lets its builder go.
    pYard->Complete(m_pPeon->GetUnitEx());
    // The task names no yard from here on, so a late call does not touch the completed one.
    m_idYard = 0;
}

bool CBuildStructureTask::OnRelease()
{
    m_pPeon->GetUnitEx()->SetPerformingAction(false);
    return true;
}

// Three cases: the yard is gone, and a free one nearby is taken up; the peon was not yet building,
// and OnBegin runs again; or it was building, and the remaining ticks go on. In the last case the
// saved m_tickStart stays, so work done before the save still counts.
int CBuildStructureTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer&)
{
    CConstructionYard* pYard = GetYard();
    if (!pYard)
    {
        // The yard it named is gone (a stage brings its yards back under other ids): the peon
        // takes up a free yard of its player that it stands by.
        return m_pPeon->ResumeYardAround() ? c_nStepWait : c_nStepAborted;
    }
    m_ticksTotal = pYard->GetTotalBuildTime();
    // The loading constructor made no claim, so the yard is tied to its builder again here.
    pYard->SetBuilder(m_pPeon);
    if (ticks == -1 || m_tickStart == -1)
    {
        // The peon was walking or waiting: it begins its step again.
        m_tickStart = -1;
        return OnBegin();
    }
    m_pPeon->GetUnitEx()->SetPerformingAction(true);
    return ticks > 0 ? ticks : 1;
}

void CBuildStructureTask::SaveTask(Base::CDualOutBuffer& out)
{
    out.PutInt(m_idYard);
    out.PutInt(m_tickStart);
}

// ---- CStructureWorkTask ----

CStructureWorkTask::CStructureWorkTask(int nKind, CPeonImpl* pPeon, CStructure* pStructure)
    : ITask(nKind), m_pPeon(pPeon), m_idStructure(pStructure ? pStructure->GetId() : 0)
{
}

CStructureWorkTask::CStructureWorkTask(int nKind, CPeonImpl* pPeon, int idStructure, float fCarry)
    : ITask(nKind), m_pPeon(pPeon), m_idStructure(idStructure), m_fCostCarry(fCarry)
{
}

ITask* CStructureWorkTask::Load(int nKind, CWorker* pWorker, Base::CDualInBuffer& in)
{
    CPeonImpl* pPeon = PeonOfLoadingWorker(pWorker);
    const int id = in.GetInt();
    const float fCarry = nKind == TK_REPAIR_STRUCTURE ? in.GetFloat() : 0.0f;
    // The carry is a fraction of one grunk. Written as a negated range, the test also turns away
    // NaN, for which every comparison is false.
    if (in.HasError() || !(fCarry >= 0.0f && fCarry < 1.0f))
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return new CStructureWorkTask(nKind, pPeon, LoadedTargetId(id, c_nCastStructure), fCarry);
}

ITask* CStructureWorkTask::LoadRepair(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    return Load(TK_REPAIR_STRUCTURE, pWorker, in);
}

ITask* CStructureWorkTask::LoadDisassemble(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    return Load(TK_DISASSEMBLE, pWorker, in);
}

CStructure* CStructureWorkTask::GetStructure() const
{
    CMapObj* pObj = m_idStructure ? CMapObj::LookUpMapObj(m_idStructure) : nullptr;
    CStructure* pStructure = pObj ? pObj->CastToStructure() : nullptr;
    return pStructure && !pStructure->IsDestroyed() ? pStructure : nullptr;
}

Base::CString CStructureWorkTask::GetDescription() const
{
    CStructure* pStructure = GetStructure();
    return Base::CString(200, u"%s %s", GetKind() == TK_DISASSEMBLE ? u"Disassemble" : u"Repair",
                         pStructure ? pStructure->GetDescription().c_str() : u"(gone)");
}

// Disassembling is measured by maximum hit points lost against the balance: 400 in the balance and
// 300 now gives 0.25. Repairing is measured by health: 150 of 300 gives 0.5, so a repair seldom
// starts at 0.
float CStructureWorkTask::GetProgress() const
{
    CStructure* pStructure = GetStructure();
    if (!pStructure)
        return 0.0f;
    float f = 0.0f;
    if (GetKind() == TK_DISASSEMBLE)
    {
        const SStructureBalance* p = g_balance.FindStructure(pStructure->GetType());
        const float h = p ? p->fHitPoints : 0.0f;
        f = h > 0.0f ? (h - pStructure->GetMaxHitPoints()) / h : 0.0f;
    }
    else
    {
        const float fMax = pStructure->GetMaxHitPoints();
        f = fMax > 0.0f ? pStructure->GetHitPoints() / fMax : 0.0f;
    }
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Brings the peon into reach and then answers c_ticksStep; the work itself is done a portion at a
// time in OnExecute.
int CStructureWorkTask::OnBegin()
{
    CStructure* pStructure = GetStructure();
    if (!pStructure)
        return c_nStepDone;
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    if (IsInRangeOf(pUnit, pStructure))
    {
        if (GetKind() == TK_DISASSEMBLE)
            pUnit->SetPerformingAction(true);
        return c_ticksStep;
    }
    if (m_cRetries-- > 0)
    {
        const float fRadius = HoldsStructure(pStructure->GetTile(), pStructure) ? 0.0f : c_distInRange;
        pUnit->InsertMove(0, SMoveParams(pStructure->GetTileIndex(), fRadius), true);
        return c_nStepWait;
    }
    BASE_TRACE(c_nChannel, 3, u"ABORT: %s can't get in range of Structure (%s)--aborting\n",
               m_pPeon->GetDescription().c_str(), pStructure->GetDescription().c_str());
    return c_nStepAborted;
}

// The structure is looked up again each step, as something else may have destroyed it since the
// last one.
int CStructureWorkTask::OnExecute()
{
    CStructure* pStructure = GetStructure();
    if (!pStructure)
        return c_nStepDone;
    return GetKind() == TK_DISASSEMBLE ? DisassembleStep(pStructure) : RepairStep(pStructure);
}

// The order of the tests matters. Walls have their own rate whoever owns them; a yard of the
// peon's team gets the friendly rate; only another team's yard falls to a tenth of the enemy rate,
// so 20 becomes 2.
int CStructureWorkTask::DisassembleStep(CStructure* pStructure)
{
    float fRate = g_balance.fDisassembleRateEnemy;
    if (int(pStructure->GetType()) == c_nWallType)
        fRate = g_balance.fDisassembleRateWalls;
    else if (pStructure->GetGameTeam() == m_pPeon->GetUnitEx()->GetGameTeam())
        fRate = g_balance.fDisassembleRateFriendly;
    else if (pStructure->GetType() == MO_YARD)
        fRate /= 10.0f;
    // Lowering the maximum wears the structure down for good, and it may be destroyed by this very
    // call. The next line therefore asks by id again and does not use pStructure.
    pStructure->ReduceMaxHitPoints(fRate);
    return GetStructure() ? c_ticksStep : c_nStepDone;
}

// The whole sum is asked of the network first and then of the peon's cargo; it is never split
// between them. A pipe has no owner's network of its own, so the one serving this player is used.
// A structure that is neither building nor pipe can be paid for from the cargo alone.
bool CStructureWorkTask::PayRepair(CStructure* pStructure, int nGrunk)
{
    CAssetNetwork* pNet = nullptr;
    if (CBuilding* pBuilding = pStructure->CastToBuilding())
        pNet = pBuilding->GetAssetNetwork();
    else if (CPipe* pPipe = pStructure->CastToPipe())
        pNet = pPipe->GetPipeNetwork() ? pPipe->GetPipeNetwork()->GetAssetNetwork(m_pPeon->GetPlayer()) : nullptr;
    if (pNet && pNet->SpendGrunk(nGrunk))
        return true;
    CResourceStore* pCargo = m_pPeon->GetResourceStore();
    return pCargo && pCargo->SpendGrunk(nGrunk);
}

int CStructureWorkTask::RepairStep(CStructure* pStructure)
{
    const float fMax = pStructure->GetMaxHitPoints();
    // Nothing to do for a dead or undamaged structure; the test on fMax also protects the division
    // below.
    if (pStructure->GetHitPoints() <= 0.0f || !pStructure->IsDamaged() || fMax <= 0.0f)
        return c_nStepDone;
    const float fRate = m_pPeon->GetUnitEx()->GetUnitType() == U_DUMP_TRUCK ? g_balance.fDumpTruckRepairRate
                                                                              : g_balance.fThrallRepairRate;
    const float fFraction = fRate / fMax;
    float fCost = float(GrunkCostOf(pStructure->GetType())) * fFraction * g_balance.fRepairStructureCost;
    if (fCost > 0.0f)
    {
        // Grunk is paid in whole units, and what was paid too much is carried on. At 0.4 a step,
        // five steps pay 1, 0, 1, 0 and 0 while the carry runs 0.6, 0.2, 0.8, 0.4 and 0: 2 grunk
        // for 2.0 of cost.
        fCost -= m_fCostCarry;
        // A carry that has paid the cost to within rounding charges nothing more.
        const int n = int(std::ceil(fCost - c_fCostRounding));
        m_fCostCarry = float(n) - fCost;
        // Payment comes before Heal, so a step that cannot be paid heals nothing and ends the
        // repair.
        if (n > 0 && !PayRepair(pStructure, n))
        {
            if (m_pPeon->IsLocal() && g_psinkGFX)
                g_psinkGFX->PlayErrorSound();
            m_pPeon->Say(Base::CString(u"Not enough grunk."));
            return c_nStepDone;
        }
    }
    pStructure->Heal(fRate, m_pPeon->GetUnitEx());
    return pStructure->GetHitPoints() >= pStructure->GetMaxHitPoints() ? c_nStepDone : c_ticksStep;
}

int CStructureWorkTask::OnReloadCurrentTask(int, Base::CDualInBuffer&)
{
    return OnBegin();
}

void CStructureWorkTask::SaveTask(Base::CDualOutBuffer& out)
{
    CStructure* pStructure = GetStructure();
    // A structure that is gone is saved as 0, which after loading makes OnBegin end the task at
    // once.
    out.PutInt(pStructure ? m_idStructure : 0);
    if (GetKind() == TK_REPAIR_STRUCTURE)
        out.PutFloat(m_fCostCarry);
}

// Has to run before a save holding these tasks is read. Mind the kinds: TK_BUILD_YARD is the site
// plan task, while the task that works on a yard is TK_BUILD_STRUCTURE. One class serves both
// repair and disassembly, hence its two small loaders.
void RegisterBuildTaskLoaders()
{
    CWorker::RegisterTaskLoader(TK_BUILD_YARD, &CBuildSitePlanTask::Load);
    CWorker::RegisterTaskLoader(TK_BUILD_STRUCTURE, &CBuildStructureTask::Load);
    CWorker::RegisterTaskLoader(TK_REPAIR_STRUCTURE, &CStructureWorkTask::LoadRepair);
    CWorker::RegisterTaskLoader(TK_DISASSEMBLE, &CStructureWorkTask::LoadDisassemble);
    CWorker::RegisterTaskLoader(TK_ARM_HUT, &CConvertHutTask::Load);
}

// ---- the peon's building operations ----

bool CPeonImpl::CanTakeWork() const
{
    // The gate for new work: AddYard, AddSitePlan and OnYardChanged all answer false when it
    // fails.
    return !GetWorker().IsDestroyed() && m_bAlive && m_pUnit->IsOnMap();
}

// False when the peon can take no work. The yard is listed by id, once. A review follows only when
// the peon has no current task or its worker is not triggered, so running work is not disturbed.
bool CPeonImpl::AddYard(CConstructionYard* pYard)
{
    if (!CanTakeWork())
        return false;
    BASE_ASSERT_TEXT(IndexOfYard(pYard->GetId()) == -1, "IndexOfYard(pYard->GetId()) == -1");
    if (IndexOfYard(pYard->GetId()) == -1)
        m_aYards.Add(pYard->GetId());
    if (!GetWorker().GetCurrentTask() || !m_pUnit->IsWorkerTriggered())
        ReviewBuildPriorities(false);
    return true;
}

void CPeonImpl::RemoveYard(CConstructionYard* pYard, bool bClear)
{
    const int i = IndexOfYard(pYard->GetId());
    if (i >= 0)
    {
        m_aYards.RemoveAt(i);
        BASE_ASSERT_TEXT(IndexOfYard(pYard->GetId()) == -1, "IndexOfYard(pYard->GetId()) == -1");
    }
    if (bClear)
        ClearWork(0);
}

// Plans are listed by pointer, unlike yards, so RemoveSitePlan has to be called before a plan
// goes. Listing starts no work: the caller has to see to a review.
bool CPeonImpl::AddSitePlan(CSitePlan* pPlan)
{
    if (!CanTakeWork())
        return false;
    BASE_ASSERT_TEXT(!m_aSitePlans.Contains(pPlan), "!m_aSitePlans.Find(pSitePlan)");
    if (!m_aSitePlans.Contains(pPlan))
        m_aSitePlans.Add(pPlan);
    return true;
}

void CPeonImpl::RemoveSitePlan(CSitePlan* pPlan)
{
    m_aSitePlans.Remove(pPlan);
}

bool CPeonImpl::IsYardListed(const CConstructionYard* pYard) const
{
    return IndexOfYard(pYard->GetId()) != -1;
}

// While the worker is triggered, the answer is true only if the peon is unloading at this very
// yard. Otherwise a build task waiting for this yard is restarted, so that OnBegin sees the new
// resources.
bool CPeonImpl::OnYardChanged(CConstructionYard* pYard)
{
    if (!CanTakeWork())
        return false;
    ITask* pTask = GetWorker().GetCurrentTask();
    if (m_pUnit->IsWorkerTriggered() && pTask)
        return pTask->GetKind() == TK_UNLOAD_RESOURCE && static_cast<CTransferResourceTask*>(pTask)->GetDock() == pYard;
    if (pTask && pTask->GetKind() == TK_BUILD_STRUCTURE &&
        static_cast<CBuildStructureTask*>(pTask)->GetYardId() == pYard->GetId())
        GetWorker().RestartCurrentTask(false);
    return true;
}

// A plan that is already gone is ignored without a word, but an id that names another kind of
// object is a sync error.
void CPeonImpl::BuildSitePlan(int idPlan)
{
    CMapObj* pObj = CMapObj::LookUpMapObj(idPlan);
    if (!pObj)
        return;
    CSitePlan* pPlan = pObj->CastToSitePlan();
    if (!pPlan)
    {
        if (g_psinkTethraClient)
            g_psinkTethraClient->OnInternalSyncError();
        return;
    }
    StartSitePlan(pPlan);
}

void CPeonImpl::BuildYard(int idYard)
{
    CConstructionYard* pYard = YardById(idYard);
    if (!pYard || pYard->IsDestroyed())
    {
        // The order cannot be carried out, so the worker is flagged idle instead of being left
        // with nothing queued.
        GetWorker().FlagAsIdle(nullptr, false);
        return;
    }
    StartYard(pYard);
}

// Unlike AddYard it asks no CanTakeWork and runs no review: this very yard is started, not the one
// a review would pick.
void CPeonImpl::AddYardAndBuild(CConstructionYard* pYard)
{
    if (IndexOfYard(pYard->GetId()) == -1)
        m_aYards.Add(pYard->GetId());
    StartYard(pYard);
}

void CPeonImpl::StartSitePlan(CSitePlan* pPlan)
{
    m_tiWork = pPlan->GetTileIndex();
    // Remembered as the place of work, whether or not the plan still has to be claimed.
    if (pPlan->GetPeon() != this)
    {
        if (!m_aSitePlans.Contains(pPlan))
            m_aSitePlans.Add(pPlan);
        pPlan->SetPeon(this);
    }
    GetWorker().Execute(new CBuildSitePlanTask(this, pPlan->GetId()), false);
}

void CPeonImpl::StartYard(CConstructionYard* pYard)
{
    m_tiWork = pYard->GetTileIndex();
    // A second task for the same yard would break the rule that OnBegin asserts. The work tile
    // above is set all the same.
    if (IsYardQueued(pYard))
        return;
    GetWorker().Execute(new CBuildStructureTask(this, pYard), false);
}

// Moves are passed over, as a build task inserts them for its own walk; the first other task
// decides. With a move and then building yard 7 the answer for yard 7 is true; with a harvest in
// front of that build it is false.
bool CPeonImpl::IsYardQueued(const CConstructionYard* pYard) const
{
    const Base::TList<ITask>& aTasks = GetWorker().GetTasks();
    for (int i = 0; i < aTasks.Count(); ++i)
    {
        const int nKind = aTasks[i]->GetKind();
        if (nKind == TK_MOVETO || nKind == TK_MOVETO_WAYPOINT)
            continue;
        return nKind == TK_BUILD_STRUCTURE &&
               static_cast<CBuildStructureTask*>(aTasks[i])->GetYardId() == pYard->GetId();
    }
    return false;
}

// Human players only. Looks through the 3 x 3 tiles around ti and keeps the first free road yard
// and the first road plan it meets, in row order. Distance only decides between those two, and a
// tie goes to the yard. True means a yard was started; starting a plan answers false.
bool CPeonImpl::BuildNearestRoadWork(STileIndex ti)
{
    const IGamePlayer* pPlayer = GetPlayer();
    if (!pPlayer || pPlayer->GetRace() != RT_HUMAN || !ti.IsOnMap())
        return false;
    CConstructionYard* pYard = nullptr;
    CSitePlan* pPlan = nullptr;
    const STilePos tpos(ti);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (!t.IsOnMap())
                continue;
            Base::TLinkedList<CMapObj>::Itr it(t.GetGameTile()->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            {
                if (CConstructionYard* p = pObj->GetConstructionYard(); p && !pYard && p->IsFreeRoadFor(pPlayer))
                    pYard = p;
                if (CSitePlan* p = pObj->CastToSitePlan(); p && !pPlan && p->IsFreeRoadPlanFor(pPlayer))
                    pPlan = p;
            }
        }
    if (pYard && pPlan)
    {
        const SPos pos = m_pUnit->GetPos();
        if (pos.Dist(pPlan->GetPos()) < pos.Dist(pYard->GetPos()))
            pYard = nullptr;
        else
            pPlan = nullptr;
    }
    if (pPlan)
    {
        StartSitePlan(pPlan);
        return false;
    }
    if (pYard)
    {
        StartYard(pYard);
        return true;
    }
    return false;
}

// Covers the 7 x 7 tiles around the peon, row by row. AddUnique is needed because ReviewYards
// passes a list that already holds yards. A yard with any builder is left out, this peon included.
void CPeonImpl::CollectFreeYardsAround(Base::TList<CConstructionYard>& aYards) const
{
    const STilePos tpos = m_pUnit->GetTilePos();
    const IGamePlayer* pPlayer = GetPlayer();
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if (!t.IsOnMap())
                continue;
            Base::TLinkedList<CMapObj>::Itr it(t.GetGameTile()->GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (CConstructionYard* p = pObj->GetConstructionYard())
                    if (p->GetGamePlayer() == pPlayer && !p->GetBuilder() && !p->HasStructure() && !p->IsDestroyed())
                        aYards.AddUnique(p);
        }
}

// Takes the first yard in scan order, which need not be the nearest.
bool CPeonImpl::ResumeYardAround()
{
    Base::TList<CConstructionYard> aYards;
    CollectFreeYardsAround(aYards);
    if (aYards.IsEmpty())
        return false;
    AddYardAndBuild(aYards[0]);
    return true;
}

// Drops dead entries from the list, then chooses among the listed yards and the free ones nearby.
// True means there is yard work, even if it was queued already, so the caller leaves the site
// plans alone.
bool CPeonImpl::ReviewYards()
{
    // Runs from the end, because RemoveAt shifts the later entries down and a forward loop would
    // skip one.
    for (int i = m_aYards.Count() - 1; i >= 0; --i)
    {
        CMapObj* pObj = CMapObj::LookUpMapObj(m_aYards[i]);
        CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr;
        if (pObj && !pYard && g_psinkTethraClient)
            g_psinkTethraClient->OnInternalSyncError();
        if (!pYard || pYard->IsDestroyed() || pYard->HasStructure() || !pYard->IsOnMap())
            m_aYards.RemoveAt(i);
    }
    Base::TList<CConstructionYard> aYards;
    for (int i = 0; i < m_aYards.Count(); ++i)
        aYards.AddUnique(YardById(m_aYards[i]));
    CollectFreeYardsAround(aYards);
    CConstructionYard* pBestPipe = nullptr;
    CConstructionYard* pBestOther = nullptr;
    float dPipe = 1e12f, dOther = 1e12f;
    const SPos pos = m_pUnit->GetPos();
    for (int i = 0; i < aYards.Count(); ++i)
    {
        CConstructionYard* p = aYards[i];
        if (!p || p->IsDestroyed() || p->HasStructure() || !p->IsOnMap())
            continue;
        // A listed yard may meanwhile have another builder; it stays on the list but is not chosen
        // now.
        if (p->GetBuilder() && p->GetBuilder() != this)
            continue;
        const float d = pos.Dist(p->GetPos());
        // Pipes compete only among themselves. Any other yard comes before them whatever the
        // distance: one 9 away is taken before a pipe yard 1 away.
        if (p->GetTypeToBe() == MO_PIPE)
        {
            if (d < dPipe)
            {
                dPipe = d;
                pBestPipe = p;
            }
        }
        else if (d < dOther)
        {
            dOther = d;
            pBestOther = p;
        }
    }
    if (pBestOther)
    {
        m_tiWork = pBestOther->GetTileIndex();
        if (!IsYardQueued(pBestOther))
            GetWorker().Execute(new CBuildStructureTask(this, pBestOther), false);
        return true;
    }
    if (pBestPipe)
    {
        // Road work next to the pipe yard gets the first chance, so that a road is not left behind
        // the pipe; the pipe yard is started when no road yard was.
        if (!BuildNearestRoadWork(pBestPipe->GetTileIndex()))
            StartYard(pBestPipe);
        return true;
    }
    return false;
}

bool CPeonImpl::ReviewPlans(bool& bStartOver, bool bPipePlans)
{
    bStartOver = false;
    // Works on a copy, since TryConvert below can take plans off m_aSitePlans during the loop.
    Base::TList<CSitePlan> aPlans(m_aSitePlans);
    CSitePlan* pWinner = nullptr;
    float dBest = 1e12f;
    bool bRealised = false;
    const SPos pos = m_pUnit->GetPos();
    for (int i = 0; i < aPlans.Count(); ++i)
    {
        CSitePlan* pPlan = aPlans[i];
        // Contains has to come first: a plan no longer listed may be gone, and its pointer must
        // not be followed.
        if (!m_aSitePlans.Contains(pPlan) || pPlan->IsDestroyed())
            continue;
        const MO_TYPE type = pPlan->GetTypeToBe();
        if (bPipePlans && type == MO_PIPE && pPlan->GetTile())
        {
            // Pipes belong to the neutral player: any pipe at or next to the plan serves it.
            auto match = [](CMapObj* pObj, void*) -> void* { return pObj->CastToPipe(); };
            if (auto* pPipe = static_cast<CPipe*>(g_pMap->FindNearestMapObj(match, nullptr, pPlan->GetTileIndex(), 1,
                                                                           true)))
            {
                // The pipe is there already, so the plan is converted on the spot, without a walk
                // or grunk.
                pPlan->TryConvert(pPipe, m_pUnit);
                bRealised = true;
                continue;
            }
        }
        // A building that needs the pipe network waits until all its tiles have pipes; the
        // fallback below takes it if nothing better is found.
        if (CSitePlan::NeedsPipeNetwork(type) && type != MO_PIPE && !pPlan->HasPipesOnAllTiles())
            continue;
        float d = pos.Dist(pPlan->GetPos());
        // A penalty, not a ban: an unreachable plan at 5 counts as 105 and loses to a reachable
        // one at 60, yet wins over one at 120.
        if (!IsReachableFor(m_pUnit, pPlan->GetTileIndex()))
            d += 100.0f;
        if (d < dBest)
        {
            dBest = d;
            pWinner = pPlan;
        }
    }
    // The conversions changed the situation, so the winner found so far is dropped and the caller
    // reviews again from the yards on.
    if (bRealised)
    {
        bStartOver = true;
        return false;
    }
    if (!pWinner)
    {
        // No plan passed the tests: the first live one on the list is tried anyway, in list order
        // and without regard to distance.
        for (int i = 0; i < m_aSitePlans.Count() && !pWinner; ++i)
            if (!m_aSitePlans[i]->IsDestroyed())
                pWinner = m_aSitePlans[i];
    }
    if (!pWinner)
        return false;
    StartSitePlan(pWinner);
    return true;
}

// Yards come before site plans. A second round follows only when ReviewPlans turned pipe plans
// into pipes. True means work was chosen.
bool CPeonImpl::ReviewBuildPriorities(bool bPipePlans)
{
    for (int cRounds = 0; cRounds < 2; ++cRounds)
    {
        if (GetWorker().IsDestroyed() || !m_bAlive || !m_pUnit->IsOnMap())
            return false;
        BASE_TRACE_PARTS(c_nChannel, 3, u"Reviewing Build Priorities for ", *this, u" (", m_aYards.Count(), u", ",
                         m_aSitePlans.Count(), u")\n");
        // Free yards nearby are therefore looked at only while the peon has at least one yard on
        // its own list.
        if (!m_aYards.IsEmpty() && ReviewYards())
            return true;
        if (m_aSitePlans.IsEmpty())
            return false;
        bool bStartOver = false;
        if (ReviewPlans(bStartOver, bPipePlans))
            return true;
        if (!bStartOver)
            return false;
        // With pipe plans off, the second round cannot ask for another start, so two rounds are
        // always enough.
        bPipePlans = false;
    }
    return false;
}

// The first task must be the build task. With bPastHalts, one freeze, halt or fear task may stand
// before it: a halt and then a build answers the yard, two halts answer null. pProgress is written
// only when a build task is found, so the caller sets its default beforehand.
CConstructionYard* CPeonImpl::GetBuildTarget(float* pProgress, bool bPastHalts) const
{
    if (!m_pUnit->IsWorkerTriggered())
        return nullptr;
    const Base::TList<ITask>& aTasks = GetWorker().GetTasks();
    for (int i = 0; i < aTasks.Count(); ++i)
    {
        const int nKind = aTasks[i]->GetKind();
        if (nKind == TK_BUILD_STRUCTURE)
        {
            auto* pBuild = static_cast<CBuildStructureTask*>(aTasks[i]);
            if (pProgress)
                *pProgress = pBuild->GetProgress();
            return pBuild->GetYard();
        }
        if (!bPastHalts || i > 0 || (nKind != TK_FREEZE && nKind != TK_HALT && nKind != TK_FEAR))
            return nullptr;
    }
    return nullptr;
}

CMapObj* CPeonImpl::GetBuildTarget() const
{
    CConstructionYard* pYard = GetBuildTarget(nullptr, false);
    return pYard ? pYard->GetMapObj() : nullptr;
}

float CPeonImpl::GetBuildProgress(const CConstructionYard* pYard) const
{
    float fProgress = -1.0f;
    CConstructionYard* pTarget = GetBuildTarget(&fProgress, false);
    // The test on pTarget matters when pYard is null: two nulls would compare equal and pass for a
    // match.
    return pTarget == pYard && pTarget ? fProgress : -1.0f;
}

int CPeonImpl::IndexOfYard(int idYard) const
{
    for (int i = 0; i < m_aYards.Count(); ++i)
        if (m_aYards[i] == idYard)
            return i;
    return -1;
}

// Stricter than IsWorking: the worker must be triggered as well, so a build task that merely waits
// does not count. Another peon's OnBegin relies on this to decide whether it may take the yard.
bool CPeonImpl::IsBuilding() const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    return pTask && pTask->GetKind() == TK_BUILD_STRUCTURE && m_pUnit->IsWorkerTriggered();
}

bool CPeonImpl::IsWorking() const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    const int nKind = pTask ? pTask->GetKind() : -1;
    return nKind == TK_HARVEST_RESOURCE || nKind == TK_UNLOAD_RESOURCE || nKind == TK_BUILD_STRUCTURE;
}

// A null structure is stored as id 0, and the task then ends at its first step.
void CPeonImpl::Disassemble(CStructure* pStructure)
{
    GetWorker().Execute(new CStructureWorkTask(TK_DISASSEMBLE, this, pStructure), false);
}

void CPeonImpl::RepairStructure(CStructure* pStructure)
{
    GetWorker().Execute(new CStructureWorkTask(TK_REPAIR_STRUCTURE, this, pStructure), false);
}

} // namespace Game

namespace Game
{

namespace
{

constexpr float c_distHutNear = 3.0f;
constexpr int c_nCastHut = 53;
// Used for the name in the refusal message; the permission itself comes from MayFortify.
constexpr MO_TYPE c_typeResearchForFortify = MO_TYPE(83);

CHut* HutById(int id)
{
    CMapObj* pObj = id ? CMapObj::LookUpMapObj(id) : nullptr;
    CHut* pHut = pObj ? pObj->CastToHut() : nullptr;
    return pHut && !pHut->IsDestroyed() ? pHut : nullptr;
}

} // namespace

// ---- CConvertHutTask ----

CConvertHutTask::CConvertHutTask(CPeonImpl* pPeon, CMapObj* pHut, MO_TYPE type)
    : CConvertHutTask(pPeon, pHut ? pHut->GetId() : 0, type)
{
}

// One task does both jobs: type 0 or MO_UNKNOWN stands for fortifying. SaveTask writes 0 for it,
// so the flag comes back through this same test on loading.
CConvertHutTask::CConvertHutTask(CPeonImpl* pPeon, int idHut, MO_TYPE type)
    : ITask(TK_ARM_HUT), m_pPeon(pPeon), m_idHut(idHut), m_type(type), m_bFortify(type == MO_UNKNOWN || int(type) == 0)
{
}

ITask* CConvertHutTask::Load(CWorker* pWorker, Base::CDualInBuffer& in, SDivert&)
{
    CPeonImpl* pPeon = PeonOfLoadingWorker(pWorker);
    const int id = in.GetInt();
    const int type = in.GetCompressedInt();
    if (in.HasError() || (type != 0 && !IsStructureType(type)))
        BASE_THROW(c_nChannel, Base::CError(u"invalid save file LUF799"));
    return new CConvertHutTask(pPeon, LoadedTargetId(id, c_nCastHut), MO_TYPE(type));
}

Base::CString CConvertHutTask::GetDescription() const
{
    CHut* pHut = HutById(m_idHut);
    return Base::CString(200, u"%s %s", IsFortify() ? u"Fortify" : u"Convert",
                         pHut ? pHut->GetDescription().c_str() : u"(no hut)");
}

int CConvertHutTask::GetTotalTicks() const
{
    // Fortifying takes no time of its own (the balance gives none).
    if (IsFortify())
        return 0;
    const SStructureBalance* p = g_balance.FindStructure(m_type);
    return p ? p->ticksBuildTime : 0;
}

// Time is counted back from the end tick, so work kept by the hut is included. With a total of 300
// and 100 kept, a start at 1000 sets the end to 1200, and the progress is at once (1000 + 300 -
// 1200) / 300 = 0.33.
float CConvertHutTask::GetProgress() const
{
    const int T = GetTotalTicks();
    if (T <= 0)
        return 1.0f;
    if (m_tickEnd == -1)
        return 0.0f;
    const float f = float(ITimeLine::Now() + T - m_tickEnd) / float(T);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Answers 0 and sets pNet when pipes cover every tile of the hut; any other answer is a step code
// that OnBegin returns. Planned pipes are built one at a time, with OnBegin calling again after
// each.
int CConvertHutTask::CheckPipes(CHut* pHut, CAssetNetwork*& pNet)
{
    pNet = nullptr;
    Base::TList<CGameTile> aTiles;
    pHut->GetTilesCovered(aTiles);
    // A hut that reports no covered tiles is judged by the tile it stands on.
    if (aTiles.IsEmpty() && pHut->GetTile())
        aTiles.Add(pHut->GetTile());
    bool bUncovered = false;
    IGamePlayer* pPlayer = m_pPeon->GetPlayer();
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        CPipe* pPipe = static_cast<CPipe*>(aTiles[i]->FindObjectWithCast(47, false));
        if (pPipe)
        {
            // Pipes are laid for everyone: a pipe serves the player through its network.
            if (!pNet && pPipe->GetPipeNetwork())
                pNet = pPipe->GetPipeNetwork()->GetOrCreateAssetNetwork(pPlayer);
            continue;
        }
        CMapObj* pPlanned = CSitePlan::IsPlannedOrExisting(MO_PIPE, aTiles[i]->GetTileIndex(), m_pPeon, pPlayer);
        if (CSitePlan* pPlan = pPlanned ? pPlanned->CastToSitePlan() : nullptr)
        {
            // The plan is taken over from its peon before the task is made, since FetchGrunk
            // aborts for a plan that belongs to someone else.
            if (pPlan->GetPeon() != m_pPeon)
                pPlan->SetPeon(m_pPeon);
            GetWorker()->InsertTask(new CBuildSitePlanTask(m_pPeon, pPlan->GetId()), true);
            return c_nStepWait;
        }
        if (CConstructionYard* pYard = pPlanned ? pPlanned->GetConstructionYard() : nullptr)
        {
            GetWorker()->InsertTask(new CBuildStructureTask(m_pPeon, pYard), true);
            return c_nStepWait;
        }
        bUncovered = true;
    }
    // Judged after the whole loop, so a pipe planned on a later tile is still built first. Pipes
    // on every tile are not enough: one of them has to lead to a network of this player.
    if (bUncovered || !pNet)
    {
        m_pPeon->Say(Base::CString(u"What should I build here?"));
        BASE_TRACE(c_nChannel, 3, u"ABORT: Cannot convert hut.  My pipe does not connect to hut.\n");
        return c_nStepAborted;
    }
    return 0;
}

// Runs from the top again after each inserted move or pipe task, since people, power and the hut
// itself may have changed in the meantime. Nothing is written to the hut until every check has
// passed.
int CConvertHutTask::OnBegin()
{
    CHut* pHut = HutById(m_idHut);
    if (!pHut)
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: no hut; m_idHut must be destroyed\n");
        return c_nStepAborted;
    }
    CPeonImpl* pOther = FindPeonNear(pHut);
    if (pOther && pOther != m_pPeon)
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: pPeonOther && pPeonOther != m_pPeon\n");
        return c_nStepAborted;
    }
    if (!IsFortify() && pHut->GetPeople() < c_cPeopleToArm)
    {
        if (m_pPeon->IsLocal() && g_psinkGFX)
            g_psinkGFX->PlayErrorSound();
        m_pPeon->Say(Base::CString(u"Cannot arm hut.  Not enough people."));
        BASE_TRACE(c_nChannel, 3, u"ABORT: Cannot arm hut.  Not enough people.\n");
        return c_nStepAborted;
    }
    // The hut is a site: once a building stands or is being built on it, converting it would put
    // a second building on its tiles.
    if (!IsFortify() && pHut->IsBuiltOn())
    {
        BASE_TRACE(c_nChannel, 3, u"ABORT: Cannot convert hut.  A building stands or is being built on it.\n");
        return c_nStepAborted;
    }
    if (IsFortify() && !m_pPeon->MayFortify())
    {
        m_pPeon->Say(Base::CString(200, u"Can't fortify huts without research from %s.",
                                   IGameMapObjBase::GetMapObjName(c_typeResearchForFortify, true).c_str()));
        return c_nStepAborted;
    }
    CUnitEx* pUnit = m_pPeon->GetUnitEx();
    const bool bFar = pUnit->GetPos().Dist(pHut->GetPos()) > c_distHutNear;
    const IGamePlayer* pPlayer = m_pPeon->GetPlayer();
    const bool bMachine = pPlayer && pPlayer->GetRace() == RT_MACHINE;
    // A machine player's peon walks up first and has pipes and power checked on arrival; the
    // others are checked from afar and walk only if the conversion can go ahead. The stop radius
    // of 2 lies within the 3 that counts as near, so the walk is not repeated.
    if (bMachine && bFar)
    {
        pUnit->InsertMove(0, SMoveParams(pHut->GetTileIndex(), 2.0f), true);
        return c_nStepWait;
    }
    CAssetNetwork* pNet = nullptr;
    const int nPipes = CheckPipes(pHut, pNet);
    if (nPipes != 0)
        return nPipes;
    const SStructureBalance* pBalance = IsFortify() ? nullptr : g_balance.FindStructure(m_type);
    const int nPower = pBalance ? pBalance->m_aPowerRequirement : 0;
    // pNet cannot be null here: CheckPipes answers 0 only with a network set.
    CPipeNetwork* pPipes = pNet->GetPipeNetwork();
    CPowerSystem* pPower = pPipes ? pPipes->GetTeamPowerSystem(pUnit->GetGameTeam()) : nullptr;
    // Without a power system any requirement above 0 fails. Fortifying has no balance entry here,
    // so it asks for no power.
    if (nPower > 0 && (!pPower || pPower->GetPowerAvail() < nPower))
    {
        if (m_pPeon->IsLocal() && g_psinkGFX)
        {
            g_psinkGFX->PlayErrorSound();
            g_psinkGFX->ShowPlayerMessage(Base::CString(u"Cannot convert hut--need more power."),
                                          pHut->GetTileIndex(), false);
        }
        m_pPeon->Say(Base::CString(u"Cannot convert hut--need more power."));
        BASE_TRACE(c_nChannel, 3, u"ABORT: Cannot arm hut--needs more power.\n");
        return c_nStepAborted;
    }
    if (bFar)
    {
        pUnit->InsertMove(0, SMoveParams(pHut->GetTileIndex(), 0.0f), true);
        return c_nStepWait;
    }
    // Work kept from an earlier, interrupted attempt shortens this one: 300 in total with 100 kept
    // leaves 200 ticks. It is remembered so that OnInterrupt does not hand it to the hut a second
    // time.
    m_ticksKept = pHut->GetConversionProgressTicks();
    if (!IsFortify())
        pHut->SetConversionType(m_type);
    const int ticksLeft = GetTotalTicks() - m_ticksKept;
    if (ticksLeft > 0)
    {
        m_tickEnd = ITimeLine::Now() + ticksLeft;
        return ticksLeft;
    }
    m_tickEnd = ITimeLine::Now();
    return c_nStepDone;
}

// Credits only the work of this attempt. With a total of 300, 100 kept and the end at 1200, an
// interrupt at 1080 has done 1080 + 300 - 1200 - 100 = 80 ticks, of which 60 are added. An end
// tick of -1 means no work was running, and it is set so afterwards to keep a second interrupt
// from adding again.
bool CConvertHutTask::OnInterrupt(int, bool)
{
    CHut* pHut = HutById(m_idHut);
    if (pHut && m_tickEnd != -1)
    {
        // Three quarters of the work done stay with the hut.
        const int nKept = ((ITimeLine::Now() + GetTotalTicks() - m_tickEnd - m_ticksKept) * 3) / 4;
        if (nKept > 0)
            pHut->AddConversionProgress(nKept);
    }
    m_tickEnd = -1;
    return true;
}

void CConvertHutTask::OnDone()
{
    CHut* pHut = HutById(m_idHut);
    m_tickEnd = -1;
    if (!pHut || IsFortify())
        return;
    // A yard placed on the hut while the work went on keeps it.
    if (pHut->IsBuiltOn())
    {
        BASE_TRACE(c_nChannel, 3, u"Hut not converted: a building is being built on it.\n");
        return;
    }
    // Taken before the conversion, after which pHut is not used any more.
    m_tiConverted = pHut->GetTileIndex();
    pHut->ConvertHut(m_pPeon->GetPlayer(), m_type);
}

// The end tick is rebuilt from the ticks left, as it is not saved. With -1 the conversion had not
// begun and OnBegin makes all its checks; 0 ticks left are answered as 1.
int CConvertHutTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer&)
{
    if (!HutById(m_idHut))
        return c_nStepAborted;
    m_tickEnd = ticks == -1 ? -1 : ITimeLine::Now() + ticks;
    return ticks == -1 ? OnBegin() : (ticks > 0 ? ticks : 1);
}

void CConvertHutTask::SaveTask(Base::CDualOutBuffer& out)
{
    // A hut that is gone is saved as 0, and the loaded task then aborts because it finds no hut.
    out.PutInt(HutById(m_idHut) ? m_idHut : 0);
    out.PutCompressedInt(IsFortify() ? 0u : uint32_t(m_type));
}

// ---- the peon's hut operations ----

void CPeonImpl::ConvertHut(CMapObj* pHut, MO_TYPE type)
{
    // Passed on unchanged, these values would make the task fortify the hut instead of converting
    // it.
    if (int(type) == 0 || type == MO_UNKNOWN)
        type = MO_TYPE(CConvertHutTask::c_typeFlameTower);
    GetWorker().Execute(new CConvertHutTask(this, pHut, type), false);
}

// Type 0 is what tells the task to fortify.
void CPeonImpl::FortifyHut(CMapObj* pArmedHut)
{
    GetWorker().Execute(new CConvertHutTask(this, pArmedHut, MO_TYPE(0)), false);
}

void CPeonImpl::MakeGenerator(CMapObj* pHut)
{
    GetWorker().Execute(new CConvertHutTask(this, pHut, MO_TYPE(CConvertHutTask::c_typeGenerator)), false);
}

// The four outputs are written only when the answer is true; on false they keep the caller's
// values. A conversion that is queued behind another task does not count.
bool CPeonImpl::GetConvertHutInfo(bool& bFortify, float& fProgress, CMapObj*& pHut, MO_TYPE& type) const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    if (!pTask || pTask->GetKind() != TK_ARM_HUT || !m_pUnit->IsWorkerTriggered())
        return false;
    auto* pConvert = static_cast<CConvertHutTask*>(pTask);
    CHut* pFound = HutById(pConvert->GetHutId());
    if (!pFound)
        return false;
    bFortify = pConvert->IsFortify();
    fProgress = pConvert->GetProgress();
    pHut = pFound;
    type = pConvert->GetTargetType();
    return true;
}

} // namespace Game

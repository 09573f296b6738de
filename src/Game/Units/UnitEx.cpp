/*
 * Extends CUnit with two optional parts: a peon, made once when the design is a builder, and a
 * detector, which comes and goes with the detection tech. Most peon work starts as an order queued
 * here. OnOrderStarting records it and tells the peon, the peon or its tasks do the work, and
 * OnOrdersFinished hands the record back so that the peon can find something else to do. Overrides
 * of CUnit do the peon's or detector's share and pass the rest to the base. Either pointer may be
 * null, so each use tests it first.
 */
#include "Game/Units/UnitEx.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonBuildTasks.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/SitePlan.h"
#include "Game/World/Scanner.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechSource.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nOrderDisassemble = 12;
constexpr int c_nOrderRepair = 23;
constexpr int c_nOrderReview = 37;
constexpr int c_nOrderArmHut = 39;
constexpr int c_nOrderMakeGenerator = 40;
// Also limits the dock texts in GetWaitingAtDockText, not only the head of a description.
constexpr int c_cchDescriptionHead = 150;
// The two sight options of a design (its two further part flags) raise the sight to these.
constexpr float c_fSightFirstOption = 12.0f;
constexpr float c_fSightSecondOption = 5.0f;

bool IsStructureObj(IGameMapObjBase* pTarget)
{
    CMapObj* pObj = pTarget ? pTarget->CastToMapObj() : nullptr;
    return pObj && IsStructureType(pObj->GetType()) && pObj->CastToStructure();
}

// " <count><what>" of a peon's cargo in its description.
template <std::size_t N> void AppendCargo(Base::CTextBuffer& text, int nCount, const char16_t (&szWhat)[N])
{
    text.AppendLiteral(u" ");
    text.AppendDecimal(nCount);
    text.AppendLiteral(szWhat);
}

} // namespace

IGameMapObj* CUnitEx::CreateUnitEx(CDesign* pDesign, void* pCreateParams)
{
    // Works on a copy, so setting the design leaves the caller's parameters unchanged.
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CUnitEx* pUnit = new CUnitEx();
    pUnit->InitUnitEx(params);
    pUnit->FinishCreation(params);
    return pUnit;
}

void CUnitEx::InitUnitEx(const SCreateParams& params)
{
    // Cleared before InitUnit, so anything that reaches the overrides during it finds no peon. The
    // peon is made next, once the design can be read, and the orders come last, so that order
    // hooks already see the peon.
    m_pPeon = nullptr;
    InitUnit(params);
    if (GetDesign() && GetDesign()->m_bBuilder)
    {
        m_pPeon = new CPeonImpl(this);
    }
    CUnit::InitOrders(params);
}

bool CUnitEx::IsIdlePeon() const
{
    // All four must hold: there is a peon, its worker is not triggered, it has no current task,
    // and it is not on the idle list. A peon already on that list is therefore not reported.
    return m_pPeon && !IsWorkerTriggered() && !GetWorker().GetCurrentTask() && !GetWorker().IsOnIdleList();
}

// The kind is checked before the static_cast, so callers may pass only kinds whose tasks are
// CTransferResourceTask. A transfer still waiting for its turn or without a dock gives null, which
// is why callers can use GetDock without a test.
CTransferResourceTask* CUnitEx::GetRunningTransfer(int nKind) const
{
    ITask* pTask = m_pPeon ? GetWorker().GetCurrentTask() : nullptr;
    if (!pTask || pTask->GetKind() != nKind || !IsWorkerTriggered())
        return nullptr;
    auto* pTransfer = static_cast<CTransferResourceTask*>(pTask);
    return pTransfer->GetDock() ? pTransfer : nullptr;
}

int CUnitEx::GetCarriedAmount(RES_TYPE type) const
{
    if (!m_pPeon)
        return 0;
    const CResourceStore* pCargo = m_pPeon->GetResourceStore();
    const int nCargo = pCargo ? pCargo->GetAmount(type) : 0;
    // The units done in the running batch are treated as not yet booked in the store. With 40 in
    // the store and 3 done, an unload gives 37 and a harvest 43. Only the resource being moved is
    // corrected.
    if (const CTransferResourceTask* pUnload = GetRunningTransfer(TK_UNLOAD_RESOURCE))
        if (pUnload->GetResourceType() == type)
            return nCargo - pUnload->GetBatchUnitsDone();
    if (const CTransferResourceTask* pHarvest = GetRunningTransfer(TK_HARVEST_RESOURCE))
        if (pHarvest->GetResourceType() == type)
            return nCargo + pHarvest->GetBatchUnitsDone();
    return nCargo;
}

bool CUnitEx::GetDockInfo(RES_TYPE& type, bool& bDocked, CDock*& pDock) const
{
    // Harvesting is tried first and sets bDocked; an unload also returns true but with bDocked
    // false. On a false result type and pDock are left unwritten, so the caller must not read
    // them.
    const CTransferResourceTask* pTransfer = GetRunningTransfer(TK_HARVEST_RESOURCE);
    bDocked = pTransfer != nullptr;
    if (!pTransfer)
        pTransfer = GetRunningTransfer(TK_UNLOAD_RESOURCE);
    if (!pTransfer)
        return false;
    type = pTransfer->GetResourceType();
    pDock = pTransfer->GetDock();
    BASE_ASSERT_TEXT(pDock, "pDockTrue");
    return true;
}

bool CUnitEx::IsWaitingToUnload(RES_TYPE& type, CDock*& pDock) const
{
    return m_pPeon && m_pPeon->GetWaitingTransfer(type, pDock, false);
}

bool CUnitEx::IsPeonWaitingFor(const IGameTeam* pTeam, RES_TYPE type) const
{
    // Matches on the team and the carried type alone.
    return m_pPeon && GetGameTeam() == pTeam && m_pPeon->GetCarriedResourceType() == type;
}

CUnitEx::~CUnitEx()
{
    // A unit never destroyed (a test's) lets its peon go with it.
    if (m_pPeon && !m_pPeon->IsFlaggedForDeletion())
        m_pPeon->FlagForDeletion();
    // OnDestroyUnit has already set this to null for a destroyed unit, so the delete does work
    // only for one that never went through it.
    delete m_pDetector;
}

// ---- order factories ----

void CUnitEx::OrderUnload(int idDock, int, bool bReplace)
{
    // The dock must exist now, but the order keeps only its id.
    if (!m_pPeon || !CMapObj::LookUpMapObj(idDock))
        return;
    QueueOrder(new CUnloadOrder(this, idDock, true), bReplace);
}

void CUnitEx::OrderHarvest(STileIndex ti, bool bReplace)
{
    if (m_pPeon)
        QueueOrder(new CHarvestGrunkOrder(this, ti), bReplace);
}

void CUnitEx::OrderRecruit(STileIndex ti, bool bReplace)
{
    const IGamePlayer* pOwner = GetGamePlayer();
    // A unit without an owner, or whose owner has race 0, gets no recruit order.
    if (m_pPeon && pOwner && pOwner->GetRace() != 0)
        QueueOrder(new CRecruitPeopleOrder(this, ti), bReplace);
}

void CUnitEx::OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bFlag, bool bReplace)
{
    if (m_pPeon)
        QueueOrder(new CPlaceSitePlanOrder(this, type, ti, tiEnd, bFlag != 0), bReplace);
}

void CUnitEx::OrderBuildYard(IGameMapObj* pYardObj, bool bReplace)
{
    if (!m_pPeon || !pYardObj)
        return;
    CConstructionYard* pYard = pYardObj->CastToMapObj()->GetConstructionYard();
    BASE_ASSERT_TEXT(pYard, "pYard");
    if (!pYard)
        return;
    // The order receives the yard's id, its work done and its tile as they stand now, and not a
    // pointer to the yard.
    QueueOrder(new CBuildYardOrder(this, pYard->GetId(), pYard->GetWorkDone(), pYard->GetTileIndex()), bReplace);
}

void CUnitEx::OrderBuildSitePlan(IGameMapObj* pPlanObj, bool bReplace)
{
    CSitePlan* pPlan = m_pPeon && pPlanObj ? pPlanObj->CastToMapObj()->CastToSitePlan() : nullptr;
    // A plan this peon already has is left alone, so repeating the click does not queue the order
    // again.
    if (!pPlan || pPlan->GetPeon() == m_pPeon)
        return;
    IGamePlayer* pOwner = GetGamePlayer();
    // For another player's plan, this unit's own player must have the structure available. With no
    // availability hook set the answer is no. The error sound is kept for the interactive player,
    // so other players' refused orders stay silent.
    if (pPlan->GetGamePlayer() != pOwner)
    {
        auto pfnAvailable = TileAvailabilityHooks().pfnIsStructureAvailable;
        if (!pfnAvailable || !pfnAvailable(pOwner, pPlan->GetTypeToBe(), nullptr))
        {
            if (pOwner && pOwner == static_cast<const IGamePlayer*>(g_pInteractivePlayer) && g_psinkGFX)
                g_psinkGFX->PlayErrorSound();
            return;
        }
    }
    QueueOrder(new CBuildSitePlanOrder(this, pPlan->GetId(), int(pPlan->GetTypeToBe())), bReplace);
}

// ---- the order part's hooks ----

void CUnitEx::OnOrderStarting(IOrder* pOrder)
{
    // Reduces the order to plain values, its type with a tile or a target id, so the record can be
    // used after the order itself is gone. A null order is recorded as type -1, and an order of no
    // listed class keeps only its type.
    CUnit::OnOrderStarting(pOrder);
    SPeonOrderInfo info;
    info.nType = pOrder ? int(pOrder->GetOrderType()) : -1;
    if (const auto* pHarvest = dynamic_cast<const CHarvestGrunkOrder*>(pOrder))
        info.ti = pHarvest->GetTile();
    else if (const auto* pRecruit = dynamic_cast<const CRecruitPeopleOrder*>(pOrder))
        info.ti = pRecruit->GetTile();
    else if (const auto* pUnload = dynamic_cast<const CUnloadOrder*>(pOrder))
        info.idTarget = pUnload->GetDockId();
    else if (const auto* pYard = dynamic_cast<const CBuildYardOrder*>(pOrder))
        info.idTarget = pYard->GetYardId();
    else if (const auto* pPlan = dynamic_cast<const CBuildSitePlanOrder*>(pOrder))
        info.idTarget = pPlan->GetPlanId();
    // Recorded for OT_DROP_TECH as well, although the peon is not told of that order, so
    // OnOrdersFinished will see it as the last one.
    m_lastOrder = info;
    if (m_pPeon && info.nType != OT_DROP_TECH)
        m_pPeon->OnNewOrder(info);
}

bool CUnitEx::BeginOrder(COrderType type)
{
    if (int(type) == c_nOrderReview && m_pPeon)
    {
        m_pPeon->ReviewBuildPriorities(true);
        return true;
    }
    return CUnit::BeginOrder(type);
}

bool CUnitEx::BeginOrderOnMapObj(COrderType type, IGameMapObjBase* pTarget)
{
    // Only a peon's orders on structures are taken here. A unit without a peon, or a disassemble
    // or repair order on something else, falls through to CUnit.
    if (m_pPeon && IsStructureObj(pTarget))
    {
        CStructure* pStructure = pTarget->CastToMapObj()->CastToStructure();
        if (int(type) == c_nOrderDisassemble)
        {
            ClearAscendOrder();
            m_pPeon->Disassemble(pStructure);
            return false;
        }
        if (int(type) == c_nOrderRepair)
        {
            m_pPeon->RepairStructure(pStructure);
            return false;
        }
    }
    CMapObj* pObj = pTarget ? pTarget->CastToMapObj() : nullptr;
    CHut* pHut = pObj ? pObj->CastToHut() : nullptr;
    if (m_pPeon && int(type) == c_nOrderArmHut)
    {
        // A hut with people in it is converted, and otherwise a tower is fortified. The order
        // counts as handled even when the target is neither, so it does not reach CUnit.
        if (pHut && pHut->HasPeople())
            m_pPeon->ConvertHut(pHut, pHut->GetConversionType());
        else if (pObj && pObj->CastToTower())
            m_pPeon->FortifyHut(pObj);
        return true;
    }
    if (m_pPeon && int(type) == c_nOrderMakeGenerator)
    {
        if (pHut && pHut->HasPeople())
            m_pPeon->MakeGenerator(pHut);
        return true;
    }
    return CUnit::BeginOrderOnMapObj(type, pTarget);
}

void CUnitEx::OnOrdersFinished(ITask* pLastTask, bool bAborted)
{
    // The base runs first, and the peon and the destroyed state are tested only afterwards, so
    // that whatever the base did to the unit is taken into account.
    CUnit::OnOrdersFinished(pLastTask, bAborted);
    if (!m_pPeon || IsDestroyed())
        return;
    BASE_TRACE_PARTS(c_nChannel, 3, *m_pPeon, u" is done with orders.  Going to find something to do.\n");
    // OnIdle is the fallback, used only when OnOrdersDone reports that it found nothing to follow
    // the last order.
    if (!m_pPeon->OnOrdersDone(m_lastOrder, pLastTask, bAborted))
        m_pPeon->OnIdle();
}

// ---- techs ----

bool CUnitEx::IsTechRelevant(GAME_TECH tech) const
{
    // One yes is enough: from the design for detection, from the peon, or from CUnit.
    // OnTechApplied passes the change to the same three.
    if (tech == GT_DETECTION && GetDesign() && GetDesign()->m_bDetector)
        return true;
    if (m_pPeon && m_pPeon->IsTechApplicable(int(tech)))
        return true;
    return CUnit::IsTechRelevant(tech);
}

void CUnitEx::OnTechApplied(const STechChange& change)
{
    if (change.tech == GT_DETECTION && GetDesign() && GetDesign()->m_bDetector)
        SetDetectionLevel(change.fNewLevel);
    // The peon and CUnit are told of every change, the detection tech included, since the detector
    // is only one of its possible users.
    if (m_pPeon)
        m_pPeon->OnTechEffect(int(change.tech), change.fNewLevel);
    CUnit::OnTechApplied(change);
}

void CUnitEx::SetDetectionLevel(float fLevel)
{
    // Acts as a switch at 1: a level of 0.5 removes the detector, while 1 and 2 both mean one
    // detector. A rise from 1 to 2 leaves the existing one in place, and the level itself is not
    // passed on.
    if (fLevel < 1.0f)
    {
        delete m_pDetector;
        m_pDetector = nullptr;
        return;
    }
    if (m_pDetector)
        return;
    m_pDetector = new CDetector(this);
    // A detector made while the unit stands on the map needs its centre now, because SetTile sets
    // it only at the next move. Off the map it waits for that call.
    if (IsOnMap())
        m_pDetector->SetCentreTile(GetTile());
}

// ---- attackee ----

void CUnitEx::OnDamageRecord(SDamageRecord& rec)
{
    if (m_pPeon)
    {
        ITask* pTask = GetWorker().GetCurrentTask();
        const int nKind = pTask ? pTask->GetKind() : -1;
        // A peon tied to a job, whether building, arming a hut or disassembling, takes scaled
        // damage and is held for a while. The record is changed before CUnit sees it, so the base
        // works with the scaled value.
        if (m_pPeon->IsBuilding() || nKind == TK_ARM_HUT || nKind == TK_DISASSEMBLE)
        {
            rec.fDamage *= g_balance.fFixedUnitMultiplier;
            // Flags 0 mark this freeze as one that healing may end, see OnHealed. Diminishing is
            // on, so a quick run of hits adds less and less time.
            Freeze(g_balance.nFixedUnitTicks, 0, true);
        }
    }
    CUnit::OnDamageRecord(rec);
}

void CUnitEx::OnHealed(CMapObj* pHealer, float fAmount)
{
    CUnit::OnHealed(pHealer, fAmount);
    // Ends only a freeze whose flags are all 0. Once a freeze with a flag has been added, such as
    // FreezeUnit makes when bFlag is set, healing no longer frees the peon.
    if (m_pPeon && IsFrozen() && GetFreezeFlags() == 0)
        EndFreezeNow();
}

// ---- map object ----

void CUnitEx::SetTile(CGameTile* pTile)
{
    CUnit::SetTile(pTile);
    // Passes a null tile on too, so the detector follows the unit off the map as well as across
    // it.
    if (m_pDetector)
        m_pDetector->SetCentreTile(pTile);
}

// The options raise the range to a minimum and never lower it. A base range of 4 becomes 5 with
// the second option and 12 with the first; a base range of 8 is left at 8 by the second.
float CUnitEx::GetSightRange() const
{
    float fRange = CUnit::GetSightRange();
    const CDesign* pDesign = GetDesign();
    if (pDesign && pDesign->m_bFurtherPart1)
        fRange = std::max(fRange, c_fSightFirstOption);
    if (pDesign && pDesign->m_bFurtherPart2)
        fRange = std::max(fRange, c_fSightSecondOption);
    return fRange;
}

void CUnitEx::GetMouseOverText(SMouseOverLine& line) const
{
    // Waiting here means that the worker has a current task but is neither working on it nor
    // scheduled in the time line. Only the two task kinds below have a text for that.
    ITask* pTask = m_pPeon && !GetWorker().IsWorking() ? GetWorker().GetCurrentTask() : nullptr;
    const bool bWaits = pTask && !GetWorker().IsInTimeLine();
    if (bWaits && pTask->GetKind() == TK_BUILD_STRUCTURE)
    {
        if (CConstructionYard* pYard = static_cast<CBuildStructureTask*>(pTask)->GetYard())
        {
            line.strHelp = u"More resources are required for construction.";
            line.strLabel = IGameMapObjBase::GetMapObjName(pYard->GetTypeToBe(), true);
            line.bWarning = false;
        }
    }
    else if (bWaits && pTask->GetKind() == TK_UNLOAD_RESOURCE)
        GetWaitingAtDockText(*static_cast<CTransferResourceTask*>(pTask), line);
    // An empty label means that no waiting text applied, for example because the build task has no
    // yard, and CUnit then fills the line.
    if (line.strLabel.IsEmpty())
        CUnit::GetMouseOverText(line);
}

void CUnitEx::GetWaitingAtDockText(const CTransferResourceTask& unload, SMouseOverLine& line)
{
    CDock* pDock = unload.GetDock();
    // The causes are tried in order and the first that fits sets the label: no dock yet, a dock
    // that is not a building, a full store, and last the queue itself.
    if (!pDock)
    {
        line.strLabel = u"Waiting for dock";
        return;
    }
    CBuilding* pBuilding = pDock->CastToBuilding();
    if (!pBuilding)
    {
        line.strLabel = Base::CString(c_cchDescriptionHead, u"Waiting for %s", pDock->GetDescription().c_str());
        return;
    }
    // A store that cannot take one more unit of the cargo holds the line up, not the stations.
    const CAssetNetwork* pNetwork = pBuilding->GetAssetNetwork();
    if (pNetwork && pNetwork->GetStore().GetSpaceLeftForResource(unload.GetResourceType()) <= 0)
    {
        line.strLabel = u"Waiting on storage";
        return;
    }
    line.strLabel = u"Waiting in line";
    const Base::CString strType = IGameMapObjBase::GetMapObjName(pBuilding->GetType(), true);
    // Both formats take the building's name, so the one argument serves either.
    line.strHelp = Base::CString(c_cchDescriptionHead,
                                 pBuilding->IsPowered() ? u"You can build another %s to reduce waiting lines."
                                                        : u"%s needs power to operate.",
                                 strType.c_str());
}

// "<design> (<id as %2x> at <(x, y) or (off map)>; <owner>;", cut at c_cchDescriptionHead.
void CUnitEx::AppendHead(Base::CTextBuffer& text) const
{
    AppendDescribed(text, true,
                    [](Base::CTextBuffer& out, const SDescribed& d)
                    {
                        // The limit holds for as long as this object lives, so it must stay in
                        // scope until the whole head is written.
                        Base::CTextBuffer::CLimit head(out, c_cchDescriptionHead);
                        // The text besides the names: " (", the id, " at (", "x, y", "); " and ";".
                        constexpr int c_cchMostRest = 2 + Base::CTextBuffer::c_cchMostHex + 5 +
                                                      2 * Base::CTextBuffer::c_cchMostDecimal + 2 + 3 + 1;
                        // Passes an upper bound for the length and then writes everything into one
                        // place. Text added inside the lambda must be counted in c_cchMostRest
                        // too, or the bound no longer covers the longest head.
                        out.AppendPiece(d.NamesLength() + c_cchMostRest,
                                        [&](auto& place)
                                        {
                                            d.WriteNameAndId(place);
                                            place.AppendLiteral(u" at (");
                                            if (d.bOnMap)
                                            {
                                                place.AppendDecimal(d.tpos.x);
                                                place.AppendLiteral(u", ");
                                                place.AppendDecimal(d.tpos.y);
                                            }
                                            else
                                                place.AppendLiteral(u"off map");
                                            place.AppendLiteral(u"); ");
                                            if (d.pOwnerName)
                                                place.Append(*d.pOwnerName);
                                            place.AppendLiteral(u";");
                                        });
                    });
}

void CUnitEx::AppendDescription(Base::CTextBuffer& text) const
{
    if (!m_pPeon)
    {
        CUnit::AppendDescription(text);
        return;
    }
    // Written straight into the caller's text: a peon's description is traced for every step it
    // takes. Each piece is cut where a string of its own would cut it.
    AppendHead(text);
    ITask* pTask = GetWorker().GetCurrentTask();
    // The kind decides which cast is valid. Transfers are described even while they wait, whereas
    // other tasks are named only when the worker is triggered.
    const int nKind = pTask ? pTask->GetKind() : -1;
    if (nKind == TK_HARVEST_RESOURCE || nKind == TK_UNLOAD_RESOURCE)
    {
        auto* pTransfer = static_cast<CTransferResourceTask*>(pTask);
        // " Harvesting %s, %d left; " (or Unloading) cut at 100.
        Base::CTextBuffer::CLimit piece(text, 100);
        if (nKind == TK_HARVEST_RESOURCE)
            text.AppendLiteral(u" Harvesting ");
        else
            text.AppendLiteral(u" Unloading ");
        text.Append(GetThreadResourceName(pTransfer->GetResourceType(), false)); // by its known length
        text.AppendLiteral(u", ");
        text.AppendDecimal(pTransfer->GetAmountLeft());
        text.AppendLiteral(u" left; ");
    }
    else if (pTask && IsWorkerTriggered())
    {
        // Two limits are nested: 50 for the task's own text, inside 60 for the piece. The label
        // takes 6, so the whole comes to at most 56.
        Base::CTextBuffer::CLimit piece(text, 60);
        text.AppendLiteral(u" Task=");
        Base::CTextBuffer::CLimit task(text, 50);
        pTask->AppendDescription(text);
    }
    const CResourceStore* pCargo = m_pPeon->GetResourceStore();
    // An empty store leaves the heading out, and below it only resources with an amount above 0
    // are listed.
    if (pCargo && !pCargo->IsStoreEmpty())
    {
        text.AppendLiteral(u" Carrying: ");
        // " %d grunk;" and the others each within their 20 characters, whatever the number.
        if (pCargo->nGrunk > 0)
            AppendCargo(text, pCargo->nGrunk, u" grunk;");
        if (pCargo->nGas > 0)
            AppendCargo(text, pCargo->nGas, u" gas;");
        if (pCargo->nPeople > 0)
            AppendCargo(text, pCargo->nPeople, u" people;");
    }
    text.AppendLiteral(u")");
}

void CUnitEx::Save(Base::COutStream& out)
{
    // The peon's data goes before the unit's, and Load reads in the same order. Whether there is a
    // peon is not written here; Load relies on the unit already having been set up from the same
    // kind of design.
    if (m_pPeon)
    {
        auto* pDual = dynamic_cast<Base::CDualOutBuffer*>(&out);
        // The peon is saved only through a CDualOutBuffer, so another kind of stream is refused
        // with an error before anything is written.
        if (!pDual)
            BASE_THROW(c_nChannel, Base::CError(u"invalid save file UNT1"));
        m_pPeon->SavePeon(*pDual);
    }
    CUnit::Save(out);
}

void CUnitEx::Load(Base::CInStream& in)
{
    if (m_pPeon)
    {
        auto* pDual = dynamic_cast<Base::CDualInBuffer*>(&in);
        if (!pDual)
            BASE_THROW(c_nChannel, Base::CError(u"invalid save file UNT1"));
        m_pPeon->LoadPeon(*pDual);
        // After a failed read the position in the stream means nothing, so the unit's part is not
        // attempted. The caller finds the error on the stream.
        if (pDual->HasError())
            return;
    }
    CUnit::Load(in);
}

void CUnitEx::OnDestroyUnit()
{
    // Read before the base call, which may take the unit off its tile; the peon needs the place
    // for its own Destroy.
    const STileIndex ti = GetTileIndex();
    CUnit::OnDestroyUnit();
    if (CPeonImpl* pPeon = m_pPeon)
    {
        // The member is cleared before Destroy runs, so calls that come back to this unit
        // meanwhile find no peon and cannot destroy it twice.
        m_pPeon = nullptr;
        pPeon->Destroy(ti);
    }
    delete m_pDetector;
    // Null again so that the destructor does not delete the detector a second time.
    m_pDetector = nullptr;
}

} // namespace Game

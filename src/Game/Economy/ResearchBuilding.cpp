/*
 * Lets a building research a tech through a worker's task queue, pay for it from its asset network
 * and then supply the tech there. SubmitOrder queues a CResearchTechTask; its OnBegin pays and
 * returns the ticks to run, OnDone leads to OnResearchComplete, and SetSpecialty adds the credit,
 * offers the tech and starts repeating production. A task without power or resources waits, and
 * later power or resource changes post a wake-up event that OnGameEvent turns into a restart.
 * OfferTech and WithdrawTech share one registration flag and have to bracket changes of power,
 * network and tile. In football no specialty is kept, so research can be repeated.
 */
#include "Game/Economy/ResearchBuilding.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "base/KnownCast.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/NumberWords.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nBuildUnitOrder = 24;
// The chosen item counts as one of these.
constexpr int c_cMaxCancelledTogether = 5;
// The largest value the 16-bit field written by SaveTask can hold.
constexpr int c_ticksMaxSpent = 65535;

CTimedPurchaseTask* AsPurchase(ITask* pTask)
{
    return Base::KnownCast<CTimedPurchaseTask>(pTask);
}

// The kind is tested before the cast, so null and tasks of other kinds give null and callers can
// pass the current task unchecked.
const CResearchTechTask* AsResearch(const ITask* pTask)
{
    return pTask && pTask->GetKind() == TK_RESEARCH_TECH ? Base::KnownCast<const CResearchTechTask>(pTask) : nullptr;
}

// The repeating production of a building's specialty; it ends with the building.
class CProduceTechEvent final : public ISimpleEventHandler
{
public:
    explicit CProduceTechEvent(CResearchBuilding* pBuilding) : m_pBuilding(pBuilding) {}
    // The result of ProduceTech is the delay until the next firing, or c_nStepDone to end the
    // repetition.
    int Fire(void*) override { return m_pBuilding->ProduceTech(); }

private:
    CResearchBuilding* m_pBuilding;
};

// The price of a research that was paid when the stage was saved goes back to the network.
class CRefundEvent final : public ISimpleEventHandler
{
public:
    CRefundEvent(CResearchBuilding* pBuilding, const SResources& price) : m_pBuilding(pBuilding), m_price(price) {}
    int Fire(void*) override
    {
        // The network is looked up when the event fires, not when it is scheduled, so it need not
        // be known yet while the building is being loaded.
        if (CAssetNetwork* pNetwork = m_pBuilding->GetAssetNetwork())
        {
            pNetwork->AddResource(RES_GRUNK, m_price.nGrunk);
            pNetwork->AddResource(RES_GAS, m_price.nGas);
            pNetwork->AddResource(RES_PEOPLE, m_price.nPeople);
        }
        return c_nStepDone;
    }

private:
    CResearchBuilding* m_pBuilding;
    SResources m_price;
};

// The line break goes in front of a line, never behind it. Text that got no lines stays empty,
// which IsOrderValid reads as "no objection".
void AppendLine(Base::CString& strText, const Base::CString& strLine)
{
    if (!strText.IsEmpty())
        strText += u"\n";
    strText += strLine;
}

} // namespace

// ---- CResearchWorker ----

void CResearchWorker::OnIdle(ITask* pLastTask, bool bAborted)
{
    m_pBuilding->OnWorkerIdle(pLastTask, bAborted);
}

void CResearchWorker::OnIdleEnded(ITask* pTask)
{
    (void)pTask;
    m_pBuilding->OnWorkerIdleEnded();
}

int CResearchWorker::GetMapObjId() const
{
    return m_pBuilding->GetId();
}

void CResearchWorker::AppendDescription(Base::CTextBuffer& text) const
{
    m_pBuilding->AppendDescription(text);
}

// ---- CResearchBuilding ----

namespace
{

// The kinds without behaviour of their own.
class CPlainResearchBuilding final : public CResearchBuilding
{
public:
    void Activate() override
    {
        if (g_psinkAi)
            g_psinkAi->OnResearchBuildingCreated(this);
        CResearchBuilding::Activate();
    }
};

} // namespace

// The research fields get their empty values before InitBuilding runs, so whatever that reaches in
// this class finds them set.
CResearchBuilding* CResearchBuilding::CreatePlain(const SCreateParams& params)
{
    auto* pBuilding = new CPlainResearchBuilding();
    pBuilding->InitResearchBuilding(params);
    pBuilding->InitBuilding(params);
    return pBuilding;
}

void CResearchBuilding::InitResearchBuilding(const SCreateParams& params)
{
    (void)params;
    m_tiRunStart = -1;
    // GT_UNKNOWN stands for "nothing researched yet"; IsOrderValid, SubmitOrder, SetSpecialty and
    // OfferTech all test for it.
    m_rfSpecialty = GT_UNKNOWN;
    m_tiNextTech = 0;
    m_cTechsProduced = 0;
    m_bInAssetNetwork_ResearchBuildingTech = false;
    m_worker.InitWorker(nullptr);
}

CTimedPurchaseTask* CResearchBuilding::GetCurrentPurchase() const
{
    return AsPurchase(m_worker.GetCurrentTask());
}

// The event names the building by its id and arrives in OnGameEvent, which checks the state again,
// so a wake-up that is out of date changes nothing.
void CResearchBuilding::PostWakeUp(int ticksDelay)
{
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nWakeUpEvent, ticksDelay);
}

// Gives a design for unit construction only. For a research or any other task the result is null
// and pProgress is left untouched.
CDesign* CResearchBuilding::GetTaskDesign(const ITask* pTask, float* pProgress) const
{
    const auto* pPurchase = Base::KnownCast<const CTimedPurchaseTask>(pTask);
    if (!pPurchase || pTask->GetKind() != TK_CONSTRUCT_UNIT)
        return nullptr;
    if (pProgress)
        *pProgress = pPurchase->GetProgress();
    return pPurchase->GetDesign();
}

// Tries unit construction first, then research. For other tasks it returns false and leaves status
// as it was.
bool CResearchBuilding::GetTaskStatus(STaskStatus& status, float* pProgress, const ITask* pTask) const
{
    if (CDesign* pDesign = GetTaskDesign(pTask, pProgress))
    {
        status.type = COrderType(c_nBuildUnitOrder);
        status.nParam = 0;
        status.pDesign = pDesign;
        return true;
    }
    const CResearchTechTask* pResearch = AsResearch(pTask);
    if (!pResearch)
        return false;
    status.type = COrderType(COrderType::OT_RESEARCH_TECH);
    status.nParam = pResearch->GetTech();
    status.pDesign = nullptr;
    if (pProgress)
        *pProgress = pResearch->GetProgress();
    return true;
}

bool CResearchBuilding::GetCurrentTaskStatus(STaskStatus& status, float* pProgress) const
{
    const ITask* pCurrent = m_worker.GetCurrentTask();
    return pCurrent && GetTaskStatus(status, pProgress, pCurrent);
}

float CResearchBuilding::GetTaskStatusList(Base::TStack<STaskStatus>& aStatus, bool bIncludeCurrent) const
{
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    // Entry 0 of the worker's list is the current task, so leaving it out means starting at 1.
    for (int i = bIncludeCurrent ? 0 : 1; i < aTasks.Count(); ++i)
    {
        STaskStatus status;
        if (aTasks[i] && GetTaskStatus(status, nullptr, aTasks[i]))
            aStatus.Add(status);
    }
    // No progress is gathered for the list: GetTaskStatus is called without a progress pointer and
    // the result is a constant.
    return -1.0f;
}

bool CResearchBuilding::GetResourcesNeeded(SResources* pNeeded) const
{
    CTimedPurchaseTask* pPurchase = GetCurrentPurchase();
    // AddWantedResources with null adds nothing and only tells whether the task is listening for
    // resources. A task that is running, or waits for power, therefore needs nothing here.
    if (!pPurchase || !pPurchase->AddWantedResources(nullptr))
        return false;
    if (!pNeeded)
        return true;
    const SResources cost = pPurchase->GetCost();
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    auto Missing = [&](RES_TYPE type)
    {
        const int nHeld = pNetwork ? pNetwork->GetStore().GetAmount(type) : 0;
        // With a cost of 100 and 30 held, 70 are missing; with 150 held it is 0, not -50. Without
        // a network the whole cost is missing.
        return std::max(0, cost.GetAmount(type) - nHeld);
    };
    *pNeeded = SResources(Missing(RES_GRUNK), Missing(RES_GAS), Missing(RES_PEOPLE));
    return true;
}

// iItem counts the unit and research tasks only, so it can differ from the index in the worker's
// list. An iItem beyond the last such task cancels nothing.
void CResearchBuilding::CancelQueuedItem(int iItem, bool bFive)
{
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    int iFound = -1;
    for (int i = 0, n = 0; i < aTasks.Count(); ++i)
    {
        if (!GetTaskDesign(aTasks[i], nullptr) && aTasks[i]->GetKind() != TK_RESEARCH_TECH)
            continue;
        if (n++ == iItem)
        {
            iFound = i;
            break;
        }
    }
    if (iFound < 0)
        return;
    const CDesign* pDesign = GetTaskDesign(aTasks[iFound], nullptr);
    int iLast = iFound;
    // Extends the range over directly following tasks of the same design. From index 2 with the
    // same design up to 8, iLast stops at 6, which makes five tasks. A research has no design and
    // is cancelled alone.
    if (bFive && pDesign)
        while (iLast + 1 < aTasks.Count() && iLast + 1 - iFound < c_cMaxCancelledTogether &&
               GetTaskDesign(aTasks[iLast + 1], nullptr) == pDesign)
            ++iLast;
    // The last first, so the indices before it stay where they are.
    for (int i = iLast; i >= iFound; --i)
        m_worker.AbortTask(i);
}

void CResearchBuilding::SetListener(IResearchBuildingListener* pListener)
{
    m_pListener.Clear();
    if (pListener)
        m_pListener.Set(pListener);
}

const CTechSummary* CResearchBuilding::GetResearchedTechs() const
{
    // One look-up: a team without a summary has researched nothing.
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    return pNetwork ? pNetwork->GetTechSummaryOrEmpty() : nullptr;
}

bool CResearchBuilding::IsTechResearched(GAME_TECH tech) const
{
    const CTechSummary* pSummary = GetResearchedTechs();
    return pSummary && pSummary->IsResearched(tech);
}

// GT_UNKNOWN asks whether any research is current. Queued tasks are not looked at;
// IsResearchQueued covers the whole list.
bool CResearchBuilding::IsResearching(GAME_TECH tech) const
{
    const CResearchTechTask* pResearch = AsResearch(m_worker.GetCurrentTask());
    return pResearch && (tech == GT_UNKNOWN || tech == pResearch->GetTech());
}

bool CResearchBuilding::IsFootball() const
{
    return CGame::GameSettings()->core.nGameType == SGameSettings::GT_FOOTBALL;
}

// ---- orders ----

void CResearchBuilding::GetResearchOrders(Base::TStack<SOrderDef>& aOrders) const
{
    const MO_TYPE type = GetType();
    BASE_ASSERT_TEXT(type >= MO_BUILDING_START && type <= MO_BUILDING_END,
                     "typeBuilding >= MO_BUILDING_START && typeBuilding <= MO_BUILDING_END");
    // A type without a balance record has no research orders, and the list stays as it was passed
    // in.
    const SStructureBalance* pBalance = IsBuildingType(type) ? g_balance.FindStructure(type) : nullptr;
    if (!pBalance)
        return;
    for (int i = 0; i < pBalance->m_aResearch.Count(); ++i)
        aOrders.Add(SOrderDef{COrderType(COrderType::OT_RESEARCH_TECH), pBalance->m_aResearch[i]});
}

// The order type is added once, however many techs the building offers.
void CResearchBuilding::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    CBuilding::GetOrdersSupported(aTypes);
    Base::TStack<SOrderDef> aOrders;
    GetResearchOrders(aOrders);
    if (!aOrders.IsEmpty())
        aTypes.Add(COrderType(COrderType::OT_RESEARCH_TECH));
}

// Looks at the type only. Whether the tech itself is allowed is decided in IsOrderValid, and
// whether it can be carried out in SubmitOrder.
bool CResearchBuilding::CanSubmitOrder(COrderType type) const
{
    return type == COrderType::OT_RESEARCH_TECH || CBuilding::CanSubmitOrder(type);
}

bool CResearchBuilding::IsResearchQueued() const
{
    const Base::TList<ITask>& aTasks = m_worker.GetTasks();
    for (int i = 0; i < aTasks.Count(); ++i)
        if (AsResearch(aTasks[i]))
            return true;
    return false;
}

// Reasons for a refusal are appended to params.strText, and the result is whether that text is
// empty, so it must be empty on entry. A building that is taken or does not offer the tech is
// refused without a text.
bool CResearchBuilding::IsOrderValid(SOrderParams& params) const
{
    if (IsResearchQueued() || m_rfSpecialty != GT_UNKNOWN)
        return false;
    Base::TStack<SOrderDef> aOrders;
    GetResearchOrders(aOrders);
    bool bSupported = false;
    // The index is lowered inside the condition, so the body runs from Count() - 1 down to 0 and
    // stops at the first match.
    for (int i = aOrders.Count(); i-- > 0 && !bSupported;)
        bSupported = int(aOrders[i].type) == int(params.type) && int(aOrders[i].tech) == params.nTech;
    if (!bSupported)
        return false;

    const GAME_TECH tech = GAME_TECH(params.nTech);
    IGamePlayer* pOwner = const_cast<CResearchBuilding*>(this)->GetGamePlayer();
    // Missing buildings and techs are asked for only when the owner is a CPlayer. The age check
    // further down applies to any owner.
    if (CPlayer* pPlayer = pOwner ? pOwner->CastToPlayer() : nullptr)
    {
        SAvailabilityQuery query;
        query.tech = tech;
        query.bAllNetworks = false;
        query.pNetwork = GetAssetNetwork();
        pPlayer->GetAvailability(query, true);
        for (int i = 0; i < query.aMissingTypes.Count(); ++i)
            AppendLine(params.strText, IGameMapObjBase::GetMapObjName(query.aMissingTypes[i], true));
        for (int i = 0; i < query.aMissingTechs.Count(); ++i)
            AppendLine(params.strText, CGameTechDesign::GetGameTechName(query.aMissingTechs[i], true));
    }

    const SBalance::SResearchTechSetting* pSetting = g_balance.FindResearchTechSetting(tech);
    const int iAge = pSetting ? pSetting->m_requirements.m_nGameAge : 0;
    // Ages are counted from 1 and the table from 0; 0 means no age is required. The bound keeps an
    // age without a table entry from being looked up.
    if (iAge > 0 && iAge - 1 < g_balance.m_aGameAgeStartTicks.Count())
    {
        // 100 ticks make a second. With a start at tick 75000 and the present at 62500, s is 125
        // and the text shows 2:05.
        const int s = (g_balance.m_aGameAgeStartTicks[iAge - 1] - ITimeLine::s_ticksNow) / 100;
        if (s >= 0)
            AppendLine(params.strText, Base::CString(100, u"%s Age in %01d:%02d",
                                                     Base::IntToStr_OrdinalWordForm(iAge + 1, true).c_str(), s / 60,
                                                     s % 60));
    }
    return params.strText.IsEmpty();
}

// bQueue makes no difference: the research goes through ExecuteLater either way.
void CResearchBuilding::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    (void)bQueue;
    if (type != COrderType::OT_RESEARCH_TECH)
        return;
    // The order may come from a peer. The rules of the game are the caller's check, but a tech
    // without a research setting would reach the balance lookups without a record, and a second
    // research would overwrite the specialty the first one leaves.
    if (!g_balance.FindResearchTechSetting(GAME_TECH(params.nTech)))
    {
        BASE_TRACE(c_nChannel, 1, u"%s was ordered to research %d, which is no research tech.\n",
                   GetDescription().c_str(), params.nTech);
        return;
    }
    // Football passes this test, since it keeps no specialty and may have several researches in
    // the queue.
    if (!IsFootball() && (m_rfSpecialty != GT_UNKNOWN || IsResearchQueued()))
    {
        BASE_TRACE(c_nChannel, 1, u"%s was ordered to research %d, but it researches one tech only.\n",
                   GetDescription().c_str(), params.nTech);
        return;
    }
    // Power and price are not looked at here. The task's OnBegin does that when its turn comes,
    // and waits if either is lacking.
    m_worker.ExecuteLater(new CResearchTechTask(this, GAME_TECH(params.nTech)));
}

// ---- research ----

bool CResearchBuilding::GetCurrentResearch(GAME_TECH& tech, float& fProgress) const
{
    const CResearchTechTask* pResearch = AsResearch(m_worker.GetCurrentTask());
    if (!pResearch)
        return false;
    tech = pResearch->GetTech();
    fProgress = -1.0f;
    int tickTrigger = 0;
    // A trigger time equal to the start would divide by zero. With a start at 1000, a trigger at
    // 5000 and the present at 2000 the progress is 0.25. Ticks spent before an interruption are
    // not included, unlike in CTimedPurchaseTask::GetProgress.
    if (m_worker.IsInTimeLine() && m_worker.GetTriggerTime(&tickTrigger) && tickTrigger != m_tiRunStart)
        fProgress = float(ITimeLine::s_ticksNow - m_tiRunStart) / float(tickTrigger - m_tiRunStart);
    return true;
}

void CResearchBuilding::OnResearchComplete(GAME_TECH tech)
{
    IGamePlayer* pOwner = GetGamePlayer();
    const Base::CString strTech = CGameTechDesign::GetGameTechName(tech, true);
    // Only the owner and the owner's team mates are told. This comes before SetSpecialty, so the
    // tech level tested below is read before this research adds its own credit.
    if (g_pInteractivePlayer && pOwner && g_psinkGFX && g_pInteractivePlayer->GetTeam() == pOwner->GetTeam())
    {
        if (g_pInteractivePlayer == pOwner->CastToPlayer())
            g_psinkGFX->OnResearchComplete(strTech);
        else if (GetAssetNetwork() && GetAssetNetwork()->GetHighestTechLevelAvailable(tech) == 1.0f && !IsFootball())
            g_psinkGFX->ShowPlayerMessage(
                Base::CString(200, u"%s has researched %s.", pOwner->GetName().c_str(), strTech.c_str()),
                GetTileIndex().i, true);
    }
    // The credit and the team's techs are brought up to date before the listener and the mission
    // trigger run, so both find the tech already given.
    SetSpecialty(tech);
    RefreshTeamTechs();
    if (IResearchBuildingListener* pListener = m_pListener.Get())
        pListener->OnResearchComplete(this, tech, 0);
    if (g_pMission)
        if (CMisEntity* pEntity = CastToMisEntity())
            CRegion::FireTriggerWithNumber(RT_TECH_COMPLETED, pEntity, Base::CString(u"type"), double(tech));
}

// Does nothing unless the building has a network with a pipe network and an owner with a team.
void CResearchBuilding::RefreshTeamTechs()
{
    CAssetNetwork* pNetwork = GetAssetNetwork();
    IGamePlayer* pOwner = GetGamePlayer();
    if (pNetwork && pNetwork->GetPipeNetwork() && pOwner && pOwner->GetTeam())
        pNetwork->GetPipeNetwork()->AddTeam(pOwner->GetTeam());
}

// Outside football this may give a building a specialty only once, which both callers have to
// respect. It adds the first credit and, if the tech comes over time, starts the production.
void CResearchBuilding::SetSpecialty(GAME_TECH tech)
{
    if (IsFootball())
    {
        // A full credit for each research, with no specialty and no production.
        AddTech(tech, 1.0f);
        OfferTech();
        return;
    }
    BASE_ASSERT_TEXT(m_rfSpecialty == GT_UNKNOWN, "m_rfSpecialty == GT_UNKNOWN");
    m_rfSpecialty = tech;
    if (tech == GT_UNKNOWN)
        return;
    const SBalance::SResearchTechSetting* pSetting = g_balance.GetResearchTechSetting(tech);
    if (!pSetting)
        return;
    float fFirst = pSetting->fTechsInitial;
    const CResearchSite* pSite = FindResearchSite();
    if (pSite && pSite->GetRemovalCount() != 0)
    {
        // Rebuilt on a used site: no initial credit when the tech comes over time, and the slower
        // delay from the first production on.
        m_cTechsProduced = int(std::ceil(pSetting->fTechsInitial));
        if (pSetting->ticksDelayPerTechProduced != 0)
            fFirst = 0.0f;
    }
    AddTech(tech, fFirst);
    // Must follow the setting of m_rfSpecialty, because OfferTech refuses a building without one.
    OfferTech();
    if (pSetting->ticksDelayPerTechProduced > 0)
    {
        // m_tiNextTech repeats the time the event falls due, and the progress in
        // AppendTechProductionText is worked out from it. The first wait is the base delay, also
        // on a used site; ProduceTech chooses the later ones.
        m_tiNextTech = ITimeLine::s_ticksNow + pSetting->ticksDelayPerTechProduced;
        ScheduleProduction(pSetting->ticksDelayPerTechProduced);
    }
}

void CResearchBuilding::ScheduleProduction(int ticksDelay)
{
    // The event holds a plain pointer to the building, so it is scheduled with the building as its
    // game object.
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleSafeEventRepeating(new CProduceTechEvent(this), static_cast<CGameObj*>(this),
                                                    ticksDelay);
}

// Called when the production event fires; returns the ticks until the next one. A turn without
// power yields nothing and is not made up for, but the event goes on.
int CResearchBuilding::ProduceTech()
{
    // The production lasts as long as the building.
    if (IsFlaggedForDeletion())
        return c_nStepDone;
    if (IsPowered())
    {
        // Counted before the next delay is chosen. With 2 initial techs and a count that began at
        // 0, the first production still gets the base delay (2 <= 1 fails), the second and later
        // ones the delay for old buildings.
        ++m_cTechsProduced;
        AddTech(m_rfSpecialty, 1.0f);
        if (GetTile())
            RefreshTeamTechs();
    }
    // A delay of 0 would fall due again in the same tick for ever.
    const int ticks = std::max(1, GetProductionDelay(m_rfSpecialty));
    m_tiNextTech = ITimeLine::s_ticksNow + ticks;
    return ticks;
}

// Returns 0 for a tech without a setting, which ProduceTech raises to 1 and
// AppendTechProductionText takes as "no production".
int CResearchBuilding::GetProductionDelay(GAME_TECH tech) const
{
    const SBalance::SResearchTechSetting* pSetting = g_balance.FindResearchTechSetting(tech);
    if (!pSetting)
        return 0;
    return pSetting->fTechsInitial <= float(m_cTechsProduced) ? pSetting->ticksDelayPerTechProducedIfOld
                                                                : pSetting->ticksDelayPerTechProduced;
}

// Can be called whenever a condition may have become true: it registers only if power, network and
// a tech are all there, and the flag keeps a repeated call from registering twice.
void CResearchBuilding::OfferTech()
{
    if (m_bInAssetNetwork_ResearchBuildingTech || !IsPowered() || !GetAssetNetwork())
        return;
    // Football never sets a specialty, so the lack of one is no obstacle there.
    if (m_rfSpecialty == GT_UNKNOWN && !IsFootball())
        return;
    m_bInAssetNetwork_ResearchBuildingTech = true;
    GetAssetNetwork()->RegisterResearchTech(this);
}

void CResearchBuilding::WithdrawTech()
{
    if (!m_bInAssetNetwork_ResearchBuildingTech)
        return;
    // The flag is cleared even if the network has already gone; otherwise OfferTech would never
    // register the building again.
    m_bInAssetNetwork_ResearchBuildingTech = false;
    if (CAssetNetwork* pNetwork = GetAssetNetwork())
        pNetwork->UnregisterResearchTech(this);
    // The summary belongs to the pipe network, which may go before the building: nothing of the
    // source may stay there.
    DetachTechSummary();
}

// Compares the owners as pointers, so team mates do not count as the same. A user that is no map
// object gets nothing freely.
bool CResearchBuilding::GivesFreely(const CTechUser& user) const
{
    const auto* pObj = dynamic_cast<const CMapObj*>(&user);
    return pObj && const_cast<CMapObj*>(pObj)->GetGamePlayer() == const_cast<CResearchBuilding*>(this)->GetGamePlayer();
}

// ---- texts ----

Base::CString CResearchBuilding::GetNeedsText(const SResources& needed)
{
    // Amounts of 0 or less are left out: 70 grunk, 0 gas and 5 people give "Needs 70 grunk, 5
    // people".
    Base::CString strNeeds(u"Needs ");
    bool bFirst = true;
    auto Append = [&](int n, const char16_t* pszFormat)
    {
        if (n <= 0)
            return;
        if (!bFirst)
            strNeeds += u", ";
        strNeeds += Base::CString(30, pszFormat, n);
        bFirst = false;
    };
    Append(needed.nGrunk, u"%d grunk");
    Append(needed.nGas, u"%d gas");
    Append(needed.nPeople, u"%d people");
    return strNeeds;
}

Base::CString CResearchBuilding::GetResearchingText() const
{
    GAME_TECH tech = GT_UNKNOWN;
    float fProgress = -1.0f;
    // A research that waits for power or resources has a progress of -1 and gives an empty text.
    if (!GetCurrentResearch(tech, fProgress) || fProgress == -1.0f)
        return Base::CString();
    return Base::CString(100, u"Researching %s", CGameTechDesign::GetGameTechName(tech, true).c_str());
}

void CResearchBuilding::GetStatusLine(SMouseOverLine& line) const
{
    // The power line has precedence: if it filled the label, missing resources are not mentioned.
    GetPowerStatusLine(line);
    const CResearchTechTask* pResearch = AsResearch(m_worker.GetCurrentTask());
    SResources needed;
    // Only a research that is current, not running and listening for resources gets the line.
    if (!line.strLabel.IsEmpty() || !pResearch || m_worker.IsInTimeLine() || !GetResourcesNeeded(&needed))
        return;
    line.strLabel = GetNeedsText(needed);
    line.strText = Base::CString(200, u"More resources are required to research %s.",
                                 CGameTechDesign::GetGameTechName(pResearch->GetTech(), true).c_str());
    line.bWarning = false;
}

namespace
{

// A long name of several words is cut at its last space.
Base::CString ShortTechName(const Base::CString& strName)
{
    const std::u16string str(strName.c_str());
    const size_t iSpace = str.rfind(u' ');
    // Names under 20 characters stay whole, as do those without a space. "Advanced Armor Plating"
    // has 22 and becomes "Advanced Armor".
    if (str.size() < 20 || iSpace == std::u16string::npos || iSpace == 0)
        return strName;
    return Base::CString(str.substr(0, iSpace).c_str());
}

// The amount with decimals only when it has them.
Base::CString CreditText(float f)
{
    if (f == std::floor(f))
        return Base::CString(20, u"%d", int(f));
    std::u16string str(Base::CString(20, u"%.2f", double(f)).c_str());
    // Drops the zeros at the end: 2.5 is printed as 2.50 and comes out as 2.5.
    while (str.back() == u'0')
        str.pop_back();
    return Base::CString(str.c_str());
}

} // namespace

// Goes through the building's credits rather than its specialty, so a building with several
// credited techs gets a line for each that is produced over time.
void CResearchBuilding::AppendTechProductionText(Base::TStack<STechProductionLine>& aLines) const
{
    const Base::TStack<CTechSource::SEntry>& aCredits = GetCredits();
    for (int i = 0; i < aCredits.Count(); ++i)
    {
        const CTechSource::SEntry& entry = aCredits[i];
        const SBalance::SResearchTechSetting* pSetting = g_balance.FindResearchTechSetting(entry.tech);
        // A delay of 0 marks a tech that is given once and not produced over time.
        if (!pSetting || pSetting->ticksDelayPerTechProduced == 0)
            continue;
        const Base::CString strName =
            entry.pDesign ? entry.pDesign->GetName(true) : CGameTechDesign::GetGameTechName(entry.tech, true);
        STechProductionLine line;
        line.strLabel = Base::CString(100, u"%s:", ShortTechName(strName).c_str());
        line.strValue = CreditText(entry.fCredit);
        if (GetProductionDelay(entry.tech) != 0)
            line.strHelp = IsPowered() ? Base::CString(200, u"This building is producing %s Techs.", strName.c_str())
                                       : Base::CString(u"This building needs power to produce techs.");
        // Measured against the base delay also while the slower one applies; a progress is
        // never below 0.
        if (IsPowered() && entry.tech == m_rfSpecialty && pSetting->ticksDelayPerTechProduced > 0)
            line.fProgress = std::clamp(1.0f - float(m_tiNextTech - ITimeLine::s_ticksNow) /
                                                   float(pSetting->ticksDelayPerTechProduced),
                                        0.0f, 1.0f);
        aLines.Add(line);
    }
}

// info.tech is the input and must be set by the caller; titles and lines are added to what info
// already holds.
void CResearchBuilding::GetTechMouseOver(STechMouseOver& info) const
{
    const GAME_TECH tech = info.tech;
    if (tech == GT_UNKNOWN)
        return;
    // These two techs get neither a title nor the general lines, only what follows below.
    if (tech != GT_FOUNTAIN_HEAL && tech != GT_PASSIVE_HEAL)
    {
        Base::CString strTitle;
        Base::TStack<Base::CString> aUnused;
        IGamePlayer* pOwner = const_cast<CResearchBuilding*>(this)->GetGamePlayer();
        CGameTechDesign::GetGameTechMouseOver(tech, strTitle, info.aLines, aUnused,
                                              RACE_TYPE(pOwner ? pOwner->GetRace() : 0));
        info.aTitle.Add(strTitle);
    }
    const SBalance::SResearchTechSetting* pSetting = g_balance.FindResearchTechSetting(tech);
    if (HasTech(tech) && pSetting && pSetting->ticksDelayPerTechProduced != 0)
        info.aLines.Add(Base::CString(200, u"%s was researched at this %s.",
                                      CGameTechDesign::GetGameTechName(tech, true).c_str(), GetName(true).c_str()));
    SResistanceTooltip tip;
    GetResistanceTooltip(tip);
    for (const Base::TStack<Base::CString>* pLines : {&tip.aDescription, &tip.aEffect, &tip.aNext})
        for (int i = 0; i < pLines->Count(); ++i)
            info.aLines.Add((*pLines)[i]);
}

// Adds the network's researched techs, limited to those this building could research itself, and
// then the building's own.
void CResearchBuilding::FillMiniTechSummary(CMiniTechSummary& summary) const
{
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    if (!IsFootball() && pNetwork && pNetwork->HasTechSummary())
    {
        const CTechSummary* pTechs = pNetwork->GetTechSummary();
        Base::TStack<SOrderDef> aOrders;
        GetResearchOrders(aOrders);
        for (int i = 0; i < aOrders.Count(); ++i)
        {
            const GAME_TECH tech = aOrders[i].tech;
            if (!pTechs->IsResearched(tech))
                continue;
            // Techs shown by level carry the highest level the network has; the others are a plain
            // yes or no.
            if (CMiniTechSummary::ShouldShowResearchLevels(tech))
                summary.SetMinResearchFlagCount(tech, pTechs->GetHighestLevelAvailable(tech));
            else
                summary.SetResearchFlag(tech);
        }
    }
    FillTechSummary(summary);
}

// ---- building ----

void CResearchBuilding::SetAssetNetwork(CAssetNetwork* pNetwork)
{
    if (m_worker.GetCurrentTask() && (m_worker.IsAutoStartDisabled() || m_worker.IsInTimeLine()))
        PostWakeUp(0);
    CBuilding::SetAssetNetwork(pNetwork);
}

void CResearchBuilding::BeginTransfer()
{
    CBuilding::BeginTransfer();
    WithdrawTech();
}

// BeginTransfer has cleared the registration, so this registers with whatever network the building
// has now.
void CResearchBuilding::EndTransfer()
{
    CBuilding::EndTransfer();
    OfferTech();
}

void CResearchBuilding::OnPowerOn()
{
    // OfferTech tests IsPowered, so the power state must already be switched on when this is
    // called.
    OfferTech();
    if (GetCurrentPurchase())
        PostWakeUp(1);
    CBuilding::OnPowerOn();
}

// The suspended research is not aborted, so it keeps its payment and is not charged again when
// power returns.
void CResearchBuilding::OnPowerOff()
{
    if (CTimedPurchaseTask* pPurchase = GetCurrentPurchase())
    {
        m_worker.SuspendCurrentTask(true);
        // Added resources should not wake a task that cannot run anyway. OnBegin listens again if
        // the price is still unpaid once there is power.
        pPurchase->StopListening();
    }
    WithdrawTech();
    CBuilding::OnPowerOff();
}

void CResearchBuilding::OnSetTile(CGameTile* pTile, CAssetNetwork* pNetwork, CResearchSite* pSite)
{
    CBuilding::OnSetTile(pTile, pNetwork, pSite);
    // Goes on only when the building leaves its tile: pTile is null while GetTile still gives the
    // old one.
    if (pTile || !GetTile())
        return;
    m_worker.ClearTasks(true);
    WithdrawTech();
}

// The mission trigger does not distinguish between a finished and an aborted task.
void CResearchBuilding::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    (void)pLastTask;
    (void)bAborted;
    if (g_pMission)
        if (CMisEntity* pEntity = CastToMisEntity())
            CRegion::FireTrigger(RT_IDLE, pEntity);
}

void CResearchBuilding::OnWorkerIdleEnded()
{
    if (g_pMission)
        if (CMisEntity* pEntity = CastToMisEntity())
            CRegion::FireTrigger(RT_NO_LONGER_IDLE, pEntity);
}

// ---- map object ----

bool CResearchBuilding::IsIdle() const
{
    // A worker whose automatic start is disabled does not count as idle, even with an empty queue.
    return !m_worker.IsAutoStartDisabled() && !m_worker.GetCurrentTask();
}

void CResearchBuilding::OnGameEvent(int nCode)
{
    if (nCode != c_nWakeUpEvent)
    {
        CBuilding::OnGameEvent(nCode);
        return;
    }
    // Restarts only a task that is really waiting. One in the timeline already has its due time,
    // and one without power would go straight back to waiting.
    if (!m_worker.IsAutoStartDisabled() && m_worker.GetCurrentTask() && !m_worker.IsInTimeLine() &&
        !m_worker.IsWorking() && IsPowered() && !IsDestroyed())
        m_worker.RestartCurrentTask(false);
}

bool CResearchBuilding::IsWorkQueued() const
{
    return m_worker.GetCurrentTask() && (m_worker.IsAutoStartDisabled() || m_worker.IsInTimeLine());
}

// The research state goes before the base class data, and Load reads in the same order.
void CResearchBuilding::Save(Base::COutStream& out)
{
    SaveResearchState(out);
    CBuilding::Save(out);
}

void CResearchBuilding::Load(Base::CInStream& in)
{
    LoadResearchState(in);
    // After an error the position in the stream means nothing, so the base class does not read on.
    if (!in.HasError())
        CBuilding::Load(in);
}

// Writes the specialty, a bit for "paid" and, only if that is set, the price. The progress of the
// research is not part of this record; LoadResearchState gives the price back instead.
void CResearchBuilding::SaveResearchState(Base::COutStream& out)
{
    auto* pDual = dynamic_cast<Base::CDualOutBuffer*>(&out);
    // The paid flag goes to a separate bit stream, which only the dual buffer has.
    if (!pDual)
    {
        out.SetError();
        return;
    }
    out.PutCompressedInt(uint32_t(m_rfSpecialty));
    const CTimedPurchaseTask* pPurchase = GetCurrentPurchase();
    const bool bPaid = pPurchase && pPurchase->IsPaid();
    pDual->GetBits().PutBit(bPaid);
    if (bPaid)
        pPurchase->GetCost().Save(*pDual);
}

void CResearchBuilding::LoadResearchState(Base::CInStream& in)
{
    auto* pDual = dynamic_cast<Base::CDualInBuffer*>(&in);
    if (!pDual)
    {
        in.SetError();
        return;
    }
    const GAME_TECH tech = GAME_TECH(in.GetCompressedInt());
    const bool bPaid = pDual->GetBits().GetBit() != 0;
    const SResources price = bPaid ? SResources(*pDual) : SResources();
    // Values read after the end of the data mean nothing, so errors are tested before any of them
    // is used.
    if (in.HasError())
        return;
    // Stage data comes from outside: a specialty must be a research tech the balance knows, and a
    // price what a network can take.
    const bool bPriceOk = price.nGrunk >= 0 && price.nGas >= 0 && price.nPeople >= 0 && price.nGrunk <= 100000 &&
                          price.nGas <= 100000 && price.nPeople <= 100000;
    if ((tech != GT_UNKNOWN && !g_balance.FindResearchTechSetting(tech)) || !bPriceOk)
    {
        BASE_TRACE(c_nChannel, 1, u"A saved research building has specialty %d and a price of %d, %d, %d, which "
                                  u"cannot be.\n",
                   int(tech), price.nGrunk, price.nGas, price.nPeople);
        in.SetError();
        return;
    }
    // No specialty saved gives nothing (in football, where none is kept, not a credit of no tech).
    if (m_rfSpecialty == GT_UNKNOWN && tech != GT_UNKNOWN)
        SetSpecialty(tech);
    // Scheduled rather than paid at once, because the base class part, which Load reads next, is
    // still to come.
    if (bPaid && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleSafeEvent(new CRefundEvent(this, price), static_cast<CGameObj*>(this), 0);
}

void CResearchBuilding::OnDestroy()
{
    // The listener is told first, while tasks, specialty and registration are still in place.
    if (IResearchBuildingListener* pListener = m_pListener.Get())
        pListener->OnResearchBuildingDestroyed(this);
    OnDestroyBuilding();
    m_worker.OnDestroy();
    WithdrawTech();
    // Also needed for a building that was not registered, where WithdrawTech returns early.
    RemoveFromTechSummary();
}

void CResearchBuilding::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Set before OnDestroy, so a second Destroy called from there returns at once and ProduceTech
    // ends its repetition.
    FlagForDeletion();
    OnDestroy();
    BASE_ASSERT_TEXT(m_bInAssetNetwork_ResearchBuildingTech == false,
                     "m_bInAssetNetwork_ResearchBuildingTech == false");
    CMapObj::OnDestroy();
}

// ---- CTimedPurchaseTask ----

CTimedPurchaseTask::CTimedPurchaseTask(int nKind, CBuilding* pBuilding) : ITask(nKind), m_pBuilding(pBuilding) {}

CTimedPurchaseTask::CTimedPurchaseTask(int nKind, CBuilding* pBuilding, Base::CDualInBuffer& in)
    : ITask(nKind), m_pBuilding(pBuilding)
{
    // Mirrors SaveTask: the paid bit, then the ticks spent. If fewer than two bytes are left, the
    // task counts as not yet run.
    m_bPaid = in.GetBits().GetBit() != 0;
    m_cTicksSpent = in.GetBytesLeft() >= 2 ? int(in.GetUShort()) : 0;
}

CTimedPurchaseTask::~CTimedPurchaseTask()
{
    // Without this the network would keep a pointer to a deleted task, and the reference taken in
    // StartListening would not be given back.
    StopListening();
}

CResearchBuilding* CTimedPurchaseTask::GetResearchBuilding() const
{
    return m_pBuilding ? m_pBuilding->CastToResearchBuilding() : nullptr;
}

bool CTimedPurchaseTask::CanRunNow() const
{
    return m_pBuilding && m_pBuilding->IsPowered();
}

// Returns the ticks the run still takes, or c_nStepWait when power or resources are lacking. It is
// called again on a restart, so it has to work for a task that is already paid and partly done.
int CTimedPurchaseTask::OnBegin()
{
    // Tested before the payment, so a building without power spends nothing.
    if (!CanRunNow())
    {
        BASE_TRACE_PARTS(c_nChannel, 3, u"Building has no power for ", *this, u".\n");
        return c_nStepWait;
    }
    // A resumed task has paid already and must not pay twice.
    if (!m_bPaid)
    {
        if (!m_pBuilding->SpendFromAssetNetwork(GetCost()))
        {
            BASE_TRACE_PARTS(c_nChannel, 3, u"Not enough resources for ", *this,
                             u".  Suspending until resources are added.\n");
            StartListening(m_pBuilding->GetAssetNetwork());
            return c_nStepWait;
        }
        m_bPaid = true;
        StopListening();
    }
    m_tiStarted = ITimeLine::s_ticksNow;
    // The result if OnStartRun refuses without giving one of its own.
    int nResult = c_nStepAborted;
    if (!OnStartRun(m_cTicksSpent == 0, nResult))
        return nResult;
    BASE_TRACE_PARTS(c_nChannel, 3, u"Beginning ", *this, u"\n");
    // The total is read after OnStartRun, where the research works out its duration. With 6000 in
    // total and 2000 spent, 4000 remain; if the total has fallen below the ticks spent, the task
    // is done at once.
    return std::max(0, GetTotalTicks() - m_cTicksSpent);
}

// Moves the ticks of the present run into m_cTicksSpent, so a suspended task can go on where it
// stopped. Only IK_ABORT gives the price back, and then in full, whatever the progress.
bool CTimedPurchaseTask::OnInterrupt(int nKind, bool bForce)
{
    (void)bForce;
    StopListening();
    if (m_bPaid)
    {
        if (m_tiStarted != -1)
        {
            m_cTicksSpent += ITimeLine::s_ticksNow - m_tiStarted;
            // Marks that no run is under way; otherwise GetProgress and a second interruption
            // would count the same ticks again.
            m_tiStarted = -1;
        }
        if (nKind == IK_ABORT)
        {
            // Cleared together with the refund, so another abort cannot pay it out again.
            m_bPaid = false;
            m_pBuilding->AddToAssetNetwork(GetCost());
        }
    }
    return true;
}

int CTimedPurchaseTask::OnReloadCurrentTask(int ticks, Base::CDualInBuffer& diverted)
{
    (void)diverted;
    m_tiStarted = ITimeLine::s_ticksNow;
    // A task saved while waiting goes through OnBegin again, which tries power and price afresh
    // and listens to the network once more; SaveTask does not record that it was listening.
    return ticks == c_nStepWait ? OnBegin() : ticks;
}

int CTimedPurchaseTask::ClampTicksSpent(int ticks)
{
    // Without the clamp the cast to 16 bits in SaveTask would wrap: 70000 would be saved as 4464
    // instead of 65535.
    return std::clamp(ticks, 0, c_ticksMaxSpent);
}

void CTimedPurchaseTask::SaveTask(Base::CDualOutBuffer& out)
{
    out.GetBits().PutBit(m_bPaid);
    // A run longer than the record can say keeps its format: it is saved as the most it holds.
    out.PutUShort(uint16_t(ClampTicksSpent(m_cTicksSpent)));
}

float CTimedPurchaseTask::GetProgress() const
{
    const int total = GetTotalTicks();
    // Without a duration there is nothing to divide by, so the payment alone decides between 0 and
    // 1.
    if (total <= 0)
        return m_bPaid ? 1.0f : 0.0f;
    int ticks = m_cTicksSpent;
    // Adds the run under way to the earlier ones: 2000 spent before, 1000 since the start and 6000
    // in total give 0.5.
    if (m_tiStarted != -1)
        ticks += ITimeLine::s_ticksNow - m_tiStarted;
    return std::clamp(float(ticks) / float(total), 0.0f, 1.0f);
}

// Listens to one network at a time; a second call changes nothing until StopListening. The
// reference taken here keeps the network alive as long as m_pWGListening points to it.
void CTimedPurchaseTask::StartListening(CAssetNetwork* pNetwork)
{
    if (m_pWGListening || !pNetwork)
        return;
    BASE_TRACE(c_nChannel, 3, u"m_pWGListening set; wgroup=%d\n",
               pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetNumber() : -1);
    pNetwork->AddResourceListener(this, false);
    pNetwork->AddRef();
    m_pWGListening = pNetwork;
}

void CTimedPurchaseTask::StopListening()
{
    if (!m_pWGListening)
        return;
    CAssetNetwork* pNetwork = m_pWGListening;
    BASE_TRACE(c_nChannel, 3, u"m_pWGListening = NULL; wgroup=%d\n",
               pNetwork->GetPipeNetwork() ? pNetwork->GetPipeNetwork()->GetNumber() : -1);
    pNetwork->RemoveResourceListener(this);
    // Cleared before Release, which may drop the last reference, so the member never points to a
    // network that is gone.
    m_pWGListening = nullptr;
    pNetwork->Release();
}

void CTimedPurchaseTask::OnNetworkDestroyed(CAssetNetwork* pNetwork)
{
    if (pNetwork == m_pWGListening)
        StopListening();
}

// Does not pay itself: it posts a wake-up for the next tick, and the restarted task tries the
// price again in OnBegin. A task that is running or not listening is left alone.
void CTimedPurchaseTask::OnResourcesAdded(CAssetNetwork* pNetwork)
{
    (void)pNetwork;
    CWorker* pWorker = GetWorker();
    CResearchBuilding* pBuilding = GetResearchBuilding();
    if (m_pWGListening && pWorker && pBuilding && !pWorker->IsAutoStartDisabled() && pWorker->GetCurrentTask() &&
        !pWorker->IsInTimeLine())
        pBuilding->PostWakeUp(1);
}

void CTimedPurchaseTask::OnNetworkReplaced(CAssetNetwork* pOld, CAssetNetwork* pNew)
{
    if (pOld != m_pWGListening)
        return;
    // Must come first, since StartListening does nothing while the old network is still set. If
    // pNew is null, the task then listens to none.
    StopListening();
    StartListening(pNew);
}

// Serves as a question and as a sum: the result tells whether the task is waiting for resources,
// and with a pTotal its whole cost is added there, not just the missing part.
bool CTimedPurchaseTask::AddWantedResources(SResources* pTotal)
{
    if (!m_pWGListening)
        return false;
    if (pTotal)
        GetCost().AddTo(*pTotal);
    return true;
}

// ---- CResearchTechTask ----

CResearchTechTask::CResearchTechTask(CResearchBuilding* pBuilding, GAME_TECH tech)
    : CTimedPurchaseTask(TK_RESEARCH_TECH, pBuilding), m_pResearchBuilding(pBuilding),
      m_order{COrderType(COrderType::OT_RESEARCH_TECH), tech}
{
}

Base::CString CResearchTechTask::GetDescription() const
{
    return DescriptionText(*this);
}

void CResearchTechTask::AppendDescription(Base::CTextBuffer& text) const
{
    const CWorker* pWorker = GetWorker();
    Base::CTextBuffer::CLimit piece(text, 100);
    text.AppendLiteral(u"Research ");
    text.Append(m_order.GetOrderName(false));
    text.AppendLiteral(u" at ");
    // The number is the worker's serial, or -1 for a task that has no worker.
    text.AppendDecimal(pWorker ? pWorker->GetSerial() : -1);
}

void CResearchTechTask::OnDone()
{
    m_pResearchBuilding->OnResearchComplete(m_order.tech);
}

// Worked out anew on each call from the owner's race and the building's type at that moment; the
// price paid is not stored, so a refund uses the present values. Without an owner, race 0 is used.
SResources CResearchTechTask::GetCost() const
{
    int nGrunk = 0;
    int nGas = 0;
    int nPeople = 0;
    IGamePlayer* pOwner = m_pResearchBuilding->GetGamePlayer();
    g_balance.GetResearchTechCost(m_order.tech, nGrunk, nGas, nPeople, RACE_TYPE(pOwner ? pOwner->GetRace() : 0),
                                  m_pResearchBuilding->GetType());
    return SResources(nGrunk, nGas, nPeople);
}

// Runs at each start, also after an interruption, so the duration follows the tech level the
// network has now and may differ from that of the earlier run. It always returns true and leaves
// nResult alone.
bool CResearchTechTask::OnStartRun(bool bFirst, int& nResult)
{
    (void)bFirst;
    (void)nResult;
    const CAssetNetwork* pNetwork = m_pResearchBuilding->GetAssetNetwork();
    const float fLevel = pNetwork ? pNetwork->GetHighestTechLevelAvailable(m_order.tech) : 0.0f;
    m_ticksToResearch = g_balance.GetResearchTime(m_order.tech, fLevel);
    m_pResearchBuilding->OnRunStarted();
    return true;
}

} // namespace Game

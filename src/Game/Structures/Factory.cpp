/*
 * Turns designs into queued production tasks and reports on them. QueueUnit passes a design
 * through CanBuildWith and appends a CBuildUnitTask to the worker. No separate record of the build
 * is kept here: status, description and mouse-over texts read the worker's current task back
 * through GetCurrentBuild, where a progress of -1 means the task waits. When the worker runs idle,
 * OnWorkerIdle queues the default design again, which closes the loop for free units. The rally
 * and flee tiles are set by orders or the interface and saved between the research state and the
 * building's own record.
 */
#include "Game/Structures/Factory.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/BuildUnitTask.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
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


namespace Game
{

namespace
{

// The two order numbers must agree in GetOrdersSupported, IsOrderValid and SubmitOrder. The cast
// numbers select what FindObjectWithCast looks for on a tile, and c_cchDescription caps the text
// that AppendDescription adds.
constexpr int c_nChannel = 4;
constexpr int c_nSetRallyPointOrder = 47;
constexpr int c_nSetFleePointOrder = 48;
constexpr int c_nHarvestRallyKind = 3;
constexpr int c_cFactoryCast = 37;
constexpr int c_cPileCast = 44;
constexpr int c_cchDescription = 150;

// The const_cast reaches the non-const GetGamePlayer, so const methods can still get a player they
// may change. An object without an owner gives null.
CPlayer* PlayerOf(const CMapObj* pObj)
{
    IGamePlayer* pPlayer = const_cast<CMapObj*>(pObj)->GetGamePlayer();
    return pPlayer ? pPlayer->CastToPlayer() : nullptr;
}

// Null for a type that is no building or has no balance entry. The list belongs to g_balance, so
// callers must not change or free it.
const Base::TList<CDesign>* DesignsOfType(MO_TYPE type)
{
    const SStructureBalance* pBalance = IsBuildingType(type) ? g_balance.FindStructure(type) : nullptr;
    return pBalance ? &pBalance->m_aDesigns : nullptr;
}

// The tile holds a primary-resource pile.
bool HoldsPile(CGameTile* pTile)
{
    return pTile && pTile->FindObjectWithCast(c_cPileCast, false);
}

void SetReason(Base::CString* pReason, const Base::CString& str)
{
    if (pReason)
        *pReason = str;
}

// Ages count from 1, so age 1 reads the first entry of the table; 0 or an age beyond the table
// sets no condition. With a start at tick 12000 and the clock at 4500, 7500 / 100 = 75 seconds are
// left and the reason ends in "1:15".
bool MeetsAge(int nAge, Base::CString* pReason)
{
    const Base::TStack<int>& aStarts = g_balance.m_aGameAgeStartTicks;
    if (nAge <= 0 || nAge > aStarts.Count())
        return true;
    // Truncated towards zero, so the check passes only from 100 ticks after the age's start.
    const int seconds = (aStarts[nAge - 1] - ITimeLine::s_ticksNow) / 100;
    // With a start at tick 12000, tick 12099 gives -99 / 100 = 0 and is still refused with "0:00";
    // tick 12100 gives -1 and passes.
    if (seconds < 0)
        return true;
    if (pReason)
        *pReason = Base::CString(100, u"Requires %s Age in %01d:%02d",
                                 Base::IntToStr_OrdinalWordForm(nAge + 1, true).c_str(), seconds / 60, seconds % 60);
    return false;
}

} // namespace

// ---- creation ----

CBuilding* CFactory::Create(const SCreateParams& params)
{
    // InitFactory comes last because it needs the factory's tile and research site, and may
    // already queue a unit on the worker.
    auto* pFactory = new CFactory();
    pFactory->InitResearchBuilding(params);
    pFactory->InitBuilding(params);
    pFactory->InitFactory(params);
    return pFactory;
}

void CFactory::InitFactoryModule()
{
    CWorker::RegisterTaskLoader(TK_CONSTRUCT_UNIT, &CBuildUnitTask::LoadTask);
}

void CFactory::InitFactory(const SCreateParams& params)
{
    m_fPractice = 0.0f;
    m_pDefaultDesign = nullptr;
    if (CResearchSite* pSite = FindResearchSite(); pSite && pSite->GetSiteValue() > 0)
        m_fPractice = 1.0f;
    BASE_ASSERT_TEXT(GetTile(), "m_pTile");
    // A loaded factory keeps the tiles and the order kind of its record.
    if (!params.pLoadParams && GetTile())
    {
        // Three rows up can lie beyond the map's upper edge, for example row 1 gives -2, so the
        // position is clipped before it becomes a tile index.
        STilePos tpos = GetTilePos();
        tpos.y -= 3;
        tpos.ClipFromBorder();
        BASE_ASSERT_TEXT(tpos.IsOnMap(), "IsOnMap()");
        m_tiRally = m_tiFlee = STileIndex(tpos);
        m_nRallyOrder = -1;
    }
    // All designs are walked, including those that cannot be built yet. The first free one becomes
    // the default before QueueUnit checks it, so it stays the default even when QueueUnit refuses
    // it now.
    Base::TList<CDesign> aDesigns;
    GetBuildableDesigns(aDesigns, true);
    for (int i = 0; i < aDesigns.Count(); ++i)
        if (aDesigns[i]->IsFree(params.type))
        {
            m_pDefaultDesign = aDesigns[i];
            QueueUnit(aDesigns[i], nullptr);
            break;
        }
}

// ---- the team's production slot ----

CTeam* CFactory::GetCTeam() const
{
    const CPlayer* pOwner = PlayerOf(this);
    return pOwner ? pOwner->GetCTeam() : nullptr;
}

bool CFactory::ReserveProduction()
{
    // A factory without an owner or team has no population limit to wait for and may produce at
    // once.
    CTeam* pTeam = GetCTeam();
    return !pTeam || pTeam->AddWaitingFactory(this);
}

void CFactory::ReleaseProduction()
{
    if (CTeam* pTeam = GetCTeam())
        pTeam->RemoveWaitingFactory(this);
}

void CFactory::RestartWaitingProduction()
{
    // Restarts only a production task that is neither scheduled nor running. Without these tests a
    // build in progress would begin again from its start.
    CResearchWorker& worker = GetWorker();
    if (!worker.IsInTimeLine() && !worker.IsWorking() && IsBuildingUnit())
        worker.RestartCurrentTask(false);
}

// ---- own slots ----

STileIndex CFactory::GetExitTile() const
{
    STileIndex ti = GetTileIndex();
    // The Chamber's units appear one row up.
    if (GetType() == MO_TYPE(77))
    {
        // Tile indices run row by row, so subtracting one map width moves up one row in the same
        // column.
        ti = STileIndex(ti - g_nMapTileWidth);
        BASE_ASSERT_TEXT(ti.IsValid(), "IsValid()");
    }
    return ti;
}

CUnit* CFactory::CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, bool& bSendToRally)
{
    // Set before the unit is made, so that an override can clear it for units that should stay
    // where they appear. The result is null when the factory has no owner.
    bSendToRally = true;
    CPlayer* pOwner = PlayerOf(this);
    return pOwner ? pOwner->CreateUnit(pDesign, pTechs, GetExitTile(), false, this, nullptr) : nullptr;
}

void CFactory::OnUnitCreated(CUnit* pUnit)
{
    if (IGameFactoryListener* pListener = m_pListener.Get())
        pListener->OnUnitCreated(this, pUnit);
}

const char16_t* CFactory::GetBuildVerbFormat(const CDesign* pDesign) const
{
    (void)pDesign;
    // GetStatusText fills this format with the design's name alone, so an override must return a
    // text with exactly one %s.
    return u"Building %s";
}

// ---- building ----

bool CFactory::CanBuild(const CDesign* pDesign, Base::CString* pReason) const
{
    // A fresh SBuildTechs limits the remembered summary to this one call, so a later call sees the
    // network's summary of its own time.
    SBuildTechs techs;
    return CanBuildWith(pDesign, pReason, techs);
}

// The first failed test decides both the answer and the reason, so the order of the tests is the
// order in which a player learns what is missing. A null design or one made elsewhere is refused
// without a reason, and the caller's text stays as it was.
bool CFactory::CanBuildWith(const CDesign* pDesign, Base::CString* pReason, SBuildTechs& techs) const
{
    if (!pDesign)
        return false;
    const Base::TStack<MO_TYPE>& aFactories = pDesign->GetFactories();
    bool bMadeHere = false;
    for (int i = aFactories.Count(); i-- > 0 && !bMadeHere;)
        bMadeHere = aFactories[i] == GetType();
    if (!bMadeHere)
        return false;
    const SRequirements& req = pDesign->GetRequirements();
    if (req.m_bFlag)
    {
        SetReason(pReason, Base::CString(u"not buildable"));
        return false;
    }
    // These two game types skip the age, building and tech requirements, but the "not buildable"
    // flag above still holds in them.
    const int nGameType = CGame::GameSettings()->core.nGameType;
    if (nGameType == 2 || nGameType == 3)
        return true;
    if (!MeetsAge(req.m_nGameAge, pReason))
        return false;
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    for (int i = 0; i < req.m_aBuildings.Count(); ++i)
    {
        const MO_TYPE type = req.m_aBuildings[i];
        // A factory without an asset network fails each building requirement, since there is
        // nothing to count.
        if (pNetwork && pNetwork->CountPoweredBuildingsOfType(type, true) > 0)
            continue;
        // The reason is put into words only for a caller that asks for it.
        if (pReason)
        {
            // Tells an unpowered building from an absent one: with two standing and none powered
            // the text is "Requires Powered ...", with none standing it is "Requires ...".
            const bool bExists = pNetwork && pNetwork->CountBuildingsOfType(type, true) != 0;
            *pReason = Base::CString(100, bExists ? u"Requires Powered %s" : u"Requires %s",
                                     IGameMapObjBase::GetMapObjName(type, true).c_str());
        }
        return false;
    }
    // bKnown, not the pointer, marks the look-up as done, because a null summary is a valid result
    // and must not be looked up again for each design.
    if (!techs.bKnown)
    {
        techs.pTechs = GetTechSummary();
        techs.bKnown = true;
    }
    const CTechSummary* pTechs = techs.pTechs;
    for (int i = 0; i < req.m_aTechs.Count(); ++i)
    {
        // With a null summary no tech counts as researched, so a design that needs any is refused
        // while one that needs none still passes.
        if (pTechs && pTechs->IsResearched(req.m_aTechs[i]))
            continue;
        if (pReason)
            *pReason = Base::CString(100, u"Requires %s", CGameTechDesign::GetGameTechName(req.m_aTechs[i], true).c_str());
        return false;
    }
    return true;
}

bool CFactory::QueueUnit(const CDesign* pDesign, Base::CString* pReason)
{
    if (!CanBuild(pDesign, pReason))
        return false;
    // The sink and the listener hear of the design before its task joins the worker, so a listener
    // that reads the queue in this call does not find it yet.
    if (g_psinkGFX)
        g_psinkGFX->OnUnitQueued(this, pDesign);
    if (IGameFactoryListener* pListener = m_pListener.Get())
        pListener->OnUnitQueued(this, pDesign);
    // The latest free design queued replaces the earlier default, so it is the one repeated when
    // the queue runs empty.
    if (pDesign->IsFree(GetType()))
        m_pDefaultDesign = pDesign;
    GetWorker().ExecuteLater(new CBuildUnitTask(this, const_cast<CDesign*>(pDesign)));
    return true;
}

void CFactory::GetBuildableDesigns(Base::TList<CDesign>& aDesigns, bool bAll)
{
    aDesigns.RemoveAll();
    BASE_ASSERT_TEXT(IsBuildingType(GetType()), "typeFactory >= MO_BUILDING_START && typeFactory <= MO_BUILDING_END");
    const Base::TList<CDesign>* pList = DesignsOfType(GetType());
    if (!pList)
        return;
    // The summary is looked up once, for the first design that asks it: the walk changes nothing.
    SBuildTechs techs;
    for (int i = 0; i < pList->Count(); ++i)
        if (bAll || CanBuildWith((*pList)[i], nullptr, techs))
            aDesigns.Add((*pList)[i]);
}

// Sets the tile and derives the order kind from what lies there, overwriting any kind set through
// GetRallyOrderType. After this call the kind is 0 or c_nHarvestRallyKind, no longer the -1 of a
// new factory.
void CFactory::SetRallyTile(STileIndex ti)
{
    CGameTile* pTile = ti.IsOnMap() ? ti.GetGameTile() : nullptr;
    if (pTile && pTile->FindObjectWithCast(c_cFactoryCast, true) == static_cast<void*>(this))
    {
        // The factory itself: two rows above its own tile.
        const STileIndex tiOwn = GetTileIndex();
        BASE_ASSERT_TEXT(tiOwn.IsValid(), "IsValid()");
        // From row 5 this gives row 3 in the same column; from row 1 the index falls below zero,
        // and the factory's own tile is used instead.
        STileIndex tiUp(tiOwn - 2 * g_nMapTileWidth);
        BASE_ASSERT_TEXT(tiUp.IsOnMap(), "ti.IsOnMap()");
        ti = tiUp.IsOnMap() ? tiUp : tiOwn;
    }
    m_tiRally = ti;
    m_nRallyOrder = 0;
    if (const Base::TList<CDesign>* pList = DesignsOfType(GetType()))
        for (int i = 0; i < pList->Count(); ++i)
            if ((*pList)[i]->m_bBuilder)
            {
                // Only a factory type that has a builder design gets the harvest kind, and only on
                // a tile with a pile. One such design is enough, so the walk stops at the first.
                if (HoldsPile(ti.IsOnMap() ? ti.GetGameTile() : nullptr))
                    m_nRallyOrder = c_nHarvestRallyKind;
                break;
            }
    if (GetGamePlayer() == g_pInteractivePlayer && g_psinkGFX)
        g_psinkGFX->OnRallyPointSet(this, m_nRallyOrder, ti);
}

void CFactory::SetFleeTile(STileIndex ti)
{
    // The tile is stored as given; unlike a rally tile, the factory's own tile is not moved.
    m_tiFlee = ti;
    if (GetGamePlayer() == g_pInteractivePlayer && g_psinkGFX)
        g_psinkGFX->OnFleePointSet(this, ti);
}

bool CFactory::IsBuildingUnit() const
{
    const ITask* pTask = GetWorker().GetCurrentTask();
    return pTask && Base::KnownCast<const CBuildUnitTask>(pTask) != nullptr;
}

// Has three outcomes: false with both outputs untouched when the current task is no production
// task, true with -1 while it is unscheduled, and true with a percentage while it runs.
bool CFactory::GetCurrentBuild(CDesign*& pDesign, float& fProgress) const
{
    const auto* pTask = Base::KnownCast<const CBuildUnitTask>(GetWorker().GetCurrentTask());
    if (!pTask)
        return false;
    pDesign = pTask->GetDesign();
    int tickTrigger = 0;
    if (!GetWorker().GetTriggerTime(&tickTrigger))
    {
        fProgress = -1.0f;
        return true;
    }
    // With a start at tick 1000, a trigger at 1500 and the clock at 1200, progress is 200 * 100 /
    // 500 = 40. The equality test below also keeps the division from having a zero divisor.
    const int tickStart = GetResearchStartTick();
    // A run that ends where it starts is done.
    fProgress = tickTrigger == tickStart
                    ? 100.0f
                    : float(ITimeLine::s_ticksNow - tickStart) * 100.0f / float(tickTrigger - tickStart);
    return true;
}

const CTechSummary* CFactory::GetTechSummary() const
{
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    return pNetwork ? pNetwork->GetTechSummary() : nullptr;
}

int CFactory::GetFinishTime() const
{
    int tick = -1;
    return GetWorker().GetTriggerTime(&tick) ? tick : -1;
}

const CDesign* CFactory::GetDesign() const
{
    const auto* pTask = Base::KnownCast<const CBuildUnitTask>(GetWorker().GetCurrentTask());
    return pTask ? pTask->GetDesign() : nullptr;
}

void CFactory::SetFactoryListener(IGameFactoryListener* pListener)
{
    m_pListener.Clear();
    if (pListener)
        m_pListener.Set(pListener);
}

void CFactory::RequeueDefaultDesign()
{
    const IGamePlayer* pOwner = GetGamePlayer();
    if (IsDestroyed() || !m_pDefaultDesign || (pOwner && pOwner->IsEliminated()))
        return;
    // QueueUnit checks the requirements afresh. When they fail nothing is queued, but the default
    // design is kept.
    QueueUnit(m_pDefaultDesign, nullptr);
}

void CFactory::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    CResearchBuilding::OnWorkerIdle(pLastTask, bAborted);
    // The listener goes first and may queue designs in this call. The default design is added
    // afterwards without a look at the queue, so it lands behind them.
    if (IGameFactoryListener* pListener = m_pListener.Get())
        pListener->OnFactoryIdle(this);
    RequeueDefaultDesign();
}

void CFactory::CancelQueuedItem(int iItem, bool bFive)
{
    // Cancelling the current build of the default design also ends its repetition. This must
    // precede the base call: if the cancel leaves the worker idle, OnWorkerIdle would queue the
    // same design again.
    if (iItem == 0 && m_pDefaultDesign && GetDesign() == m_pDefaultDesign)
        m_pDefaultDesign = nullptr;
    CResearchBuilding::CancelQueuedItem(iItem, bFive);
}

// ---- orders ----

void CFactory::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    CResearchBuilding::GetOrdersSupported(aTypes);
    // A type without designs makes no units, so it is offered neither point order.
    const Base::TList<CDesign>* pList = DesignsOfType(GetType());
    if (!pList || pList->IsEmpty())
        return;
    aTypes.Add(COrderType(c_nSetRallyPointOrder));
    aTypes.Add(COrderType(c_nSetFleePointOrder));
}

bool CFactory::IsOrderValid(const IOrder* pOrder) const
{
    // A null order becomes -1, which matches neither point order and is left to the base class.
    // The target tile is not examined here.
    const int type = pOrder ? int(pOrder->GetOrderType()) : -1;
    if (type == c_nSetRallyPointOrder || type == c_nSetFleePointOrder)
        return true;
    return CResearchBuilding::IsOrderValid(pOrder);
}

void CFactory::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    // Both point orders take effect at once and ignore bQueue, because they change settings and
    // give the worker no task.
    if (type == c_nSetRallyPointOrder)
        SetRallyTile(params.ti);
    else if (type == c_nSetFleePointOrder)
        SetFleeTile(params.ti);
    else
        CResearchBuilding::SubmitOrder(type, params, bQueue);
}

// ---- texts ----

Base::CString CFactory::GetDescription() const
{
    return DescriptionText(*this);
}

void CFactory::AppendDescription(Base::CTextBuffer& text) const
{
    // "%s at %s", " waiting to produce %s" or " producing %s (%1.0f%% done)", cut as one string.
    Base::CTextBuffer::CLimit piece(text, c_cchDescription);
    AppendName(text, false);
    text.AppendLiteral(u" at ");
    AppendTileDescription(text, this);
    CDesign* pDesign = nullptr;
    float fProgress = -1.0f;
    if (!GetCurrentBuild(pDesign, fProgress) || !pDesign)
        return;
    // The exact comparison works because GetCurrentBuild assigns this very constant; it is not the
    // result of arithmetic.
    if (fProgress == -1.0f)
    {
        text.AppendLiteral(u" waiting to produce ");
        text.Append(pDesign->GetName().c_str());
        return;
    }
    text.AppendLiteral(u" producing ");
    text.Append(pDesign->GetName().c_str());
    text.AppendLiteral(u" (");
    text.AppendFixed(double(fProgress), 0, 1);
    text.AppendLiteral(u"% done)");
}

Base::CString CFactory::GetStatusText() const
{
    CDesign* pDesign = nullptr;
    float fProgress = -1.0f;
    // A waiting build does not get the building verb; it falls through to the research building's
    // text, as does a factory with no build.
    if (GetCurrentBuild(pDesign, fProgress) && pDesign && fProgress != -1.0f)
        return Base::CString(100, GetBuildVerbFormat(pDesign), pDesign->GetName().c_str());
    return CResearchBuilding::GetStatusText();
}

void CFactory::GetMouseOverLine(SMouseOverLine& line) const
{
    CDesign* pDesign = nullptr;
    float fProgress = 0.0f;
    // Only a waiting build writes here; otherwise the line stays as the caller passed it unless
    // the power status replaces it.
    if (GetCurrentBuild(pDesign, fProgress) && fProgress == -1.0f)
        GetWaitingLine(line);
    // The power line replaces these texts while the building is unpowered.
    SMouseOverLine power;
    GetPowerStatusLine(power);
    if (!power.strLabel.IsEmpty())
        line = power;
}

// The first cause that applies is shown: the player's limit, then the team's, then resources. If
// none applies the line is left unchanged.
void CFactory::GetWaitingLine(SMouseOverLine& line) const
{
    const IGamePlayer* pOwner = GetGamePlayer();
    const IGameTeam* pTeam = GetGameTeam();
    SResources needed;
    if (pOwner && pOwner->IsAtPopLimit())
    {
        line.strLabel = u"Player Pop Limit";
        line.strText = u"You have reached the maximum number of units you can have any one time.  You cannot build "
                       u"more units until you are under the player pop limit.";
        return;
    }
    if (pTeam && pTeam->IsAtPopLimit())
    {
        line.strLabel = u"Team Pop Limit";
        line.strText = u"Your team has reached the maximum number of units it can have any one time.  You cannot "
                       u"build more units until your team is under the team pop limit.";
        return;
    }
    if (!IsInAssetNetwork() || !GetResourcesNeeded(&needed))
        return;
    line.strLabel = GetNeedsText(needed);
    line.strText = u"More resources are required to build unit.";
}

// ---- map object ----

void CFactory::Activate()
{
    if (g_psinkAi)
    {
        g_psinkAi->OnResearchBuildingCreated(this);
        g_psinkAi->OnFactoryCreated(this);
    }
    CResearchBuilding::Activate();
    // Asked after the base class is active, so a factory that already has a task, such as its free
    // design, is not reported idle.
    if (IGameFactoryListener* pListener = m_pListener.Get())
        if (GetWorker().GetTasks().IsEmpty() || !GetWorker().GetCurrentTask())
            pListener->OnFactoryIdle(this);
}

void CFactory::Save(Base::COutStream& out)
{
    // The research state and the building are saved by separate calls because the factory's three
    // fields stand between them. Load must read in the same order.
    SaveResearchState(out);
    out.PutCompressedInt(uint32_t(m_nRallyOrder));
    m_tiRally.Save(out);
    m_tiFlee.Save(out);
    CBuilding::Save(out);
}

void CFactory::Load(Base::CInStream& in)
{
    LoadResearchState(in);
    if (in.HasError())
        return;
    // The fields are read into locals and reach the members only after all tests pass, so a bad
    // record leaves the rally and flee settings as they were.
    const int nRallyOrder = in.GetCompressedInt();
    const STileIndex tiRally(in);
    const STileIndex tiFlee(in);
    if (in.HasError())
        return;
    // Stage data comes from outside: a bad record stops the load, and what was read before stays.
    if (!COrderType(nRallyOrder).IsValid())
    {
        BASE_TRACE(c_nChannel, 1, u"A saved factory has rally order %d, which is no order type.\n", nRallyOrder);
        in.SetError();
        return;
    }
    if (!tiRally.IsValid() || !tiFlee.IsValid())
    {
        BASE_TRACE(c_nChannel, 1, u"A saved factory has rally tile %d and flee tile %d, which are not on the map.\n",
                   int(tiRally), int(tiFlee));
        in.SetError();
        return;
    }
    m_nRallyOrder = nRallyOrder;
    m_tiRally = tiRally;
    m_tiFlee = tiFlee;
    CBuilding::Load(in);
}

void CFactory::OnDestroy()
{
    // The trace and the listener come before the base class's teardown, while the factory can
    // still describe its place and its current build.
    BASE_TRACE(c_nChannel, 3, u"CFactory::OnDestroy() %s\n", GetDescription().c_str());
    if (IGameFactoryListener* pListener = m_pListener.Get())
        pListener->OnFactoryDestroyed(this);
    // No team keeps a factory that is going, whichever team it waited on.
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        g_aTeams_IncludeNeutral[i]->RemoveWaitingFactory(this);
    CResearchBuilding::OnDestroy();
}

void CFactory::Destroy()
{
    // The flag is set before the teardown starts, so a second Destroy, even one made from a
    // listener during OnDestroy, returns here and nothing is torn down twice.
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnDestroy();
    CMapObj::OnDestroy();
}

} // namespace Game

/*
 * Gives a unit its working behaviour: orders become transfer tasks on the unit's worker, and when
 * an order ends the next piece of work is chosen. An order handler notes the work tile in m_tiWork
 * and queues tasks; OnOrdersDone then tries more gathering, building work and a clear tile in
 * turn, and arms the idle timer if the peon is left with nothing. OnIdleTimer later sends it back
 * to m_tiWork or to a dock. The flee tick in m_tickFlee holds both paths off for a while after a
 * flight. InitPeonModule has to run before timers fire or saved tasks are loaded.
 */
#include "Game/Economy/PeonImpl.h"

#include "Game/Combat/Attacker.h"
#include "Game/Economy/PeonBuildTasks.h"
#include "Game/Economy/PeonTransferTasks.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cstdint>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
constexpr int c_nAddressChannel = 12;
constexpr int c_nIdleTimerEvent = 12;
constexpr int c_nMaxDrop = 1000;
constexpr int c_nSteepRoadsTech = 10;
constexpr float c_distNearWorkTile = 8.0f;

bool IsGatheringOrder(int nType)
{
    return nType == OT_HARVEST || nType == OT_RECRUIT || nType == OT_UNLOAD;
}

// Search callback for FindNearestTile; pData is the object that has to fit on the tile, so the
// same tile can pass for one unit and fail for another.
bool TileIsOpenFor(CGameTile* pTile, void* pData)
{
    return !pTile->IsBlockedForObj(static_cast<CMapObj*>(pData));
}

// The peon-idle simple event: the unit's peon looks for work.
void OnIdleTimerEvent(void* pTarget, int)
{
    if (CPeonImpl* pPeon = static_cast<CUnitEx*>(pTarget)->GetPeonImpl())
        pPeon->OnIdleTimer();
}

struct SNearestOfType
{
    MO_TYPE type;
};

// Search callback for FindNearestMapObj: the object itself means a match, null means it is passed
// over. Destroyed objects of the right type are passed over too.
void* MatchType(CMapObj* pObj, void* pData)
{
    return pObj->GetType() == static_cast<SNearestOfType*>(pData)->type && !pObj->IsDestroyed() ? pObj : nullptr;
}

} // namespace

// The cargo store exists only when the unit's design has cargo space above 0. Without it m_pCargo
// stays null for the peon's whole life, which is why the gathering, status and save code tests it
// before use.
CPeonImpl::CPeonImpl(CUnitEx* pUnit) : m_pUnit(pUnit)
{
    const CDesign* pDesign = pUnit ? pUnit->GetDesign() : nullptr;
    const int nSpace = pDesign ? pDesign->GetEffectiveCargoSpace() : 0;
    if (nSpace > 0)
    {
        m_pCargo = new CResourceStore();
        m_pCargo->Init(nSpace);
    }
    if (!CGame::GameSettings()->core.bDebugMode)
        SetIdleTimer(c_ticksIdleAtStart);
}

CPeonImpl::~CPeonImpl()
{
    delete m_pCargo;
}

// ---- the unit ----

CUnit* CPeonImpl::GetUnit() const
{
    return m_pUnit;
}

IGamePlayer* CPeonImpl::GetPlayer() const
{
    return m_pUnit ? m_pUnit->GetGamePlayer() : nullptr;
}

CWorker& CPeonImpl::GetWorker() const
{
    return m_pUnit->GetWorker();
}

// Asserts on both -1 (no unit) and 0, the value that ClearWork takes as "keep nothing"; a unit
// with id 0 could not be told apart from that.
int CPeonImpl::GetUnitId() const
{
    const int id = m_pUnit ? m_pUnit->GetId() : -1;
    BASE_ASSERT_TEXT(id != -1 && id != 0, "IsValid()");
    return id;
}

bool CPeonImpl::IsLocal() const
{
    const IGamePlayer* pPlayer = GetPlayer();
    return pPlayer && pPlayer == static_cast<const IGamePlayer*>(g_pInteractivePlayer);
}

// Shows the text over the unit only if the interactive player owns it, so callers may speak
// without checking whose peon it is.
void CPeonImpl::Say(const Base::CString& str) const
{
    if (IsLocal() && g_psinkGFX)
        g_psinkGFX->ShowMapObjMessage(m_pUnit, str);
}

void CPeonImpl::SetListener(IPeonListener* pListener)
{
    m_listener.Clear();
    if (pListener)
        m_listener.Set(pListener);
}

bool CPeonImpl::IsIdle() const
{
    return !m_pUnit->IsWorkerTriggered() && !GetWorker().GetCurrentTask();
}

Base::CString CPeonImpl::GetDescription() const
{
    return m_pUnit ? m_pUnit->GetDescription() : Base::CString(u"peon");
}

void CPeonImpl::AppendDescription(Base::CTextBuffer& text) const
{
    if (m_pUnit)
        m_pUnit->AppendDescription(text);
    else
        text.AppendLiteral(u"peon");
}

// Read from the current task and not from the cargo: a transfer counts only while it is off the
// time line and its dock still stands. A loaded peon without such a task gives RES_UNKNOWN.
RES_TYPE CPeonImpl::GetCarriedResourceType() const
{
    RES_TYPE type = RES_UNKNOWN;
    CDock* pDock = nullptr;
    return GetWaitingTransfer(type, pDock, true) ? type : RES_UNKNOWN;
}

// ---- IGamePeon ----

void CPeonImpl::OrderHarvest(STileIndex ti, bool bReplace)
{
    m_pUnit->OrderHarvest(ti, bReplace);
}

void CPeonImpl::OrderRecruit(STileIndex ti, bool bReplace)
{
    m_pUnit->OrderRecruit(ti, bReplace);
}

// A null target is passed on as id 0.
void CPeonImpl::OrderUnload(IGameMapObj* pObj, int nResType, bool bReplace)
{
    m_pUnit->OrderUnload(pObj ? pObj->CastToMapObj()->GetId() : 0, nResType, bReplace);
}

void CPeonImpl::OrderBuildSitePlan(IGameMapObj* pSitePlan, bool bReplace)
{
    m_pUnit->OrderBuildSitePlan(pSitePlan, bReplace);
}

void CPeonImpl::OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bOption, bool bReplace)
{
    m_pUnit->OrderPlaceSitePlan(type, ti, tiEnd, bOption, bReplace);
}

void CPeonImpl::OrderBuildYard(IGameMapObj* pYard, bool bReplace)
{
    m_pUnit->OrderBuildYard(pYard, bReplace);
}

// ---- idle timer and orders ----

void CPeonImpl::SetIdleTimer(int ticks)
{
    m_tickIdleTimer = ITimeLine::Now() + ticks;
    // The time line takes entries inside the game loop only (a unit a test makes outside it
    // arms no timer).
    if (g_pSimpleEvents && g_bInGameLoop && m_pUnit && m_pUnit->GetId() > 0)
        g_pSimpleEvents->ScheduleKind(c_nIdleTimerEvent, m_pUnit->GetId(), ticks);
}

// Acts only for players with auto work on, and only if the peon is idle, on the map, not stopped
// and this is the latest timer.
void CPeonImpl::OnIdleTimer()
{
    IGamePlayer* pPlayer = GetPlayer();
    if (!pPlayer || !pPlayer->IsAutoWork())
        return;
    const int now = ITimeLine::Now();
    // A peon that fled lately only gets a new timer. This test comes before the due-tick test, so
    // even an outdated event re-arms it during the flee window.
    if (m_tickFlee != -1 && now - m_tickFlee < c_ticksFleeWindow)
    {
        SetIdleTimer(c_ticksIdleAfterOrders);
        return;
    }
    if (!m_pUnit->IsIdlePeon() || !m_pUnit->IsOnMap() || now != m_tickIdleTimer || m_pUnit->IsStopped())
        return;
    // The timer is used up here and not armed again; the next one comes from the end of
    // OnOrdersDone or another SetIdleTimer call.
    m_tickIdleTimer = -1;
    bool bIdle = true;
    // Without a work tile the peon is sent to unload grunk at a dock, if one is found; with one it
    // is ordered to harvest there. A harvest order that takes hold returns silently, so "nothing
    // to do" is said only when the peon is still idle.
    if (!m_tiWork.IsOnMap())
    {
        if (CDock* pDock = FindUnloadDock(RES_GRUNK, true))
        {
            m_pUnit->OrderUnload(pDock->GetId(), RES_GRUNK, true);
            bIdle = IsIdle();
        }
    }
    else
    {
        m_pUnit->OrderHarvest(m_tiWork, true);
        if (!IsIdle())
            return;
    }
    Say(bIdle ? Base::CString(u"I've got nothing to do.") : Base::CString(u"I'm going to find work."));
}

// The AI is told each time, the listener only when no order is queued, so it does not hand out
// work to a peon that already has some.
void CPeonImpl::OnIdle()
{
    if (g_psinkAi)
        g_psinkAi->OnPeonIdle(m_pUnit);
    if (IPeonListener* pListener = m_listener.Get())
        if (m_pUnit->GetOrders().IsEmpty())
            pListener->OnPeonIdle(this);
}

// The target of a build order is kept through the clean-up, so a peon already tied to that yard or
// plan does not let go of it just before starting on it. A new order also ends the flee window.
void CPeonImpl::OnNewOrder(const SPeonOrderInfo& order)
{
    const int idKeep = order.nType == OT_BUILD_YARD || order.nType == OT_BUILD_SITE_PLAN ? order.idTarget : 0;
    ClearWork(idKeep);
    m_tickFlee = -1;
}

// Lets go of yards and plans before the tasks are cleared; idOmit 0 keeps none. m_bAlive is 0
// meanwhile and is set to 1 at the end whatever it was before, which a caller that is destroying
// the peon must undo.
bool CPeonImpl::ClearWork(int idOmit)
{
    m_bAlive = 0;
    ReleaseYardsExcept(idOmit);
    ReleasePlansExcept(idOmit);
    BASE_ASSERT_TEXT(m_aYards.IsEmpty() || m_aYards[0] == idOmit, "m_aYards.IsEmpty() || m_aYards[0] == idOmit");
    BASE_ASSERT_TEXT(m_aSitePlans.IsEmpty() || m_aSitePlans[0]->GetId() == idOmit,
                     "m_aSitePlans.IsEmpty() || m_aSitePlans.GetFirst()->GetId() == idOmit");
    const bool bCleared = GetWorker().ClearTasks(false);
    m_bAlive = 1;
    return bCleared;
}

void CPeonImpl::ReleaseYardsExcept(int idOmit)
{
    // Entries leave the list before ReleaseBuilder is called, so a call back into this peon no
    // longer finds them. Yards with another builder are dropped from the list but otherwise left
    // alone.
    for (int i = m_aYards.Count() - 1; i >= 0; --i)
    {
        const int id = m_aYards[i];
        if (id == idOmit)
            continue;
        m_aYards.RemoveAt(i);
        CMapObj* pObj = CMapObj::LookUpMapObj(id);
        CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr;
        if (pYard && !pYard->IsDestroyed() && (pYard->GetBuilder() == this || !pYard->GetBuilder()))
            pYard->ReleaseBuilder(true);
        // Releasing a yard may shorten the list further. With i at 3 and one entry left, i becomes
        // 1 and the loop's decrement brings it to 0, the last valid index.
        if (i > m_aYards.Count())
            i = m_aYards.Count();
    }
}

void CPeonImpl::ReleasePlansExcept(int idOmit)
{
    // Walks a copy, since plans are removed from m_aSitePlans inside the loop. A plan now held by
    // another peon is only forgotten here and keeps that peon.
    Base::TList<CSitePlan> aPlans(m_aSitePlans);
    for (int i = 0; i < aPlans.Count(); ++i)
    {
        CSitePlan* pPlan = aPlans[i];
        if (pPlan->GetId() == idOmit)
            continue;
        m_aSitePlans.Remove(pPlan);
        if (pPlan->GetPeon() == this)
            pPlan->ReleasePeon(false);
    }
}

// Tries the follow-up work in a fixed order: gathering, building, moving off a blocked tile, then
// the listener. Each stage runs only if the one before left the peon free, and the idle timer is
// armed only at the very end.
bool CPeonImpl::OnOrdersDone(const SPeonOrderInfo& order, ITask* pLastTask, bool bAborted)
{
    BASE_TRACE_PARTS(c_nChannel, 3, u"Peon ", *this, u" OnOrdersDone() Last Order = ",
                     COrderType(order.nType).GetOrderName(false), u" (aborted=", bAborted ? 1 : 0, u")\n");
    const int nLastKind = pLastTask ? pLastTask->GetKind() : -1;
    if (!bAborted && nLastKind == TK_ARM_HUT && m_bMayFortify)
    {
        // Fortifying a converted hut needs the armed huts of the defence buildings.
        (void)0;
    }
    if (!ContinueGathering(order, pLastTask, bAborted))
        return false;
    if (order.nType == OT_BUILD_YARD || order.nType == OT_BUILD_SITE_PLAN || order.nType == OT_PLACE_SITE_PLAN ||
        order.nType == 37)
    {
        // The task kind is what makes this cast valid. The leftover pipe plans of the failed
        // conversion go before ReviewBuildPriorities looks for the next job.
        if (bAborted && nLastKind == TK_ARM_HUT)
            DestroyConversionPipePlans(*static_cast<const CConvertHutTask*>(pLastTask));
        if (ReviewBuildPriorities(true))
            return true;
        if (bAborted)
            return false;
        const int t = int(m_typeLastBuilt);
        // After finishing an object of type 27 or 28, a peon with no other work is ordered to
        // unload grunk at the nearest standing object of that same type.
        if (m_pUnit->IsIdlePeon() && (t == 27 || t == 28) && g_pMap)
        {
            SNearestOfType query{m_typeLastBuilt};
            if (auto* pObj = static_cast<CMapObj*>(g_pMap->FindNearestMapObj(&MatchType, &query,
                                                                             m_pUnit->GetTileIndex(), 5, true)))
                m_pUnit->OrderUnload(pObj->GetId(), RES_GRUNK, true);
        }
    }
    MoveOffBlockedTile();
    if (!m_pUnit->IsIdlePeon())
        return true;
    ClearWork(0);
    if (IPeonListener* pListener = m_listener.Get())
        pListener->OnPeonIdle(this);
    // The listener may have given the peon work in the call above, so idleness is tested again
    // before it is sent anywhere or put on the timer.
    if (m_pUnit->IsWorkerTriggered() || GetWorker().GetCurrentTask())
        return false;
    // A peon that ran out of gathering work goes back towards its work tile, but only from more
    // than 8 away: at 8.0 it stays and gets the timer, at 8.5 it drives and the timer is skipped.
    if (IsGatheringOrder(order.nType) && m_tiWork.IsOnMap())
    {
        const SPos posWork = m_tiWork.ToPos();
        if (m_pUnit->GetPos().Dist(posWork) > c_distNearWorkTile)
        {
            m_pUnit->MoveToPos(SMoveParams(m_tiWork, 3.0f), true);
            return true;
        }
    }
    SetIdleTimer(c_ticksIdleAfterOrders);
    return false;
}

void CPeonImpl::DestroyConversionPipePlans(const CConvertHutTask& convert)
{
    CPlayer* pPlayer = GetPlayer() ? GetPlayer()->CastToPlayer() : nullptr;
    if (!pPlayer)
        return;
    CMapObj* pHut = IGameMapObj::IsValidGameMapObjID(convert.GetHutId()) ? CMapObj::LookUpMapObj(convert.GetHutId())
                                                                          : nullptr;
    const CStructure* pHutStructure = pHut && !pHut->IsDestroyed() ? pHut->CastToStructure() : nullptr;
    Base::TList<CGameTile> aHutTiles;
    if (pHutStructure)
        pHutStructure->GetTilesCovered(aHutTiles);
    // The pipes planned under the hut, or, with the hut gone, those this peon was to lay.
    const Base::TList<CSitePlan> aPlans(pPlayer->GetSitePlans());
    for (int i = 0; i < aPlans.Count(); ++i)
    {
        CSitePlan* pPlan = aPlans[i];
        if (pPlan->IsDestroyed() || !pPlan->IsOfType(MO_PIPE))
            continue;
        const bool bOnHut = pHutStructure ? aHutTiles.Contains(pPlan->GetTile()) : pPlan->GetPeon() == this;
        if (bOnHut)
            pPlan->Destroy(u"CBuildingImpl::OnOrdersDone()2");
    }
}

// Picks the next gathering step from the finished order and its last task. The result is false
// only for an unload order whose unload task was aborted, which makes OnOrdersDone stop there
// instead of trying the same thing again; every other path returns true, whether or not a task was
// queued.
bool CPeonImpl::ContinueGathering(const SPeonOrderInfo& order, ITask* pLastTask, bool bAborted)
{
    const int nLastKind = pLastTask ? pLastTask->GetKind() : -1;
    const bool bFledRecently = m_tickFlee != -1 && ITimeLine::Now() - m_tickFlee < c_ticksFleeWindow;
    if (order.nType == OT_HARVEST || order.nType == OT_RECRUIT)
    {
        const bool bPeople = order.nType == OT_RECRUIT;
        const RES_TYPE type = bPeople ? RES_PEOPLE : RES_GRUNK;
        if (bFledRecently)
            return true;
        const bool bRoom = m_pCargo && !m_pCargo->IsFullFor(type);
        if (bRoom)
        {
            IPeonListener* pListener = m_listener.Get();
            if (pListener && pListener->ShouldStopAutoWork(this, bPeople))
                return true;
            // The search starts from the order's tile, not from where the peon stands, so it keeps
            // to the area it was sent to. If nothing is found it delivers what it carries, and it
            // complains only when it carries nothing.
            if (CDock* pDock = bPeople ? FindHut(order.ti) : FindGrunkPile(order.ti))
            {
                if (bPeople)
                    RecruitAtHut(pDock);
                else
                    HarvestPile(pDock);
            }
            else if (!UnloadCargo())
                Say(bPeople ? Base::CString(u"I can't find anymore people to recruit around here.")
                            : Base::CString(u"I can't find anymore grunk to harvest around here."));
        }
        else if ((bPeople && !bAborted) || (pLastTask && nLastKind != TK_UNLOAD_RESOURCE))
            UnloadCargo();
        return true;
    }
    if (order.nType != OT_UNLOAD || bFledRecently)
        return true;
    if (bAborted && nLastKind == TK_UNLOAD_RESOURCE)
        return false;
    // Cargo still aboard is delivered first. Once empty, the peon turns to harvesting, looking
    // around its work tile, else the order's target if that is on the map, else its own tile.
    if (UnloadCargo())
        return true;
    STileIndex ti = m_tiWork;
    if (!ti.IsOnMap())
    {
        CMapObj* pTarget = CMapObj::LookUpMapObj(order.idTarget);
        ti = pTarget && pTarget->IsOnMap() ? pTarget->GetTileIndex() : m_pUnit->GetTileIndex();
    }
    if (CDock* pPile = FindGrunkPile(ti))
        HarvestPile(pPile);
    return true;
}

void CPeonImpl::MoveOffBlockedTile()
{
    CGameTile* pTile = m_pUnit->GetTile();
    if (!pTile || !pTile->IsBlockedForObj(m_pUnit) || !g_pMap)
        return;
    const float fFacing = m_pUnit->GetFacing();
    SPos pos = m_pUnit->GetPos();
    // The search for an open tile starts 3 units ahead in the facing direction, so the peon tends
    // to move forwards: at x 20 with facing 0 it starts from x 23, y unchanged. The point is
    // clipped first, as it could lie beyond the map border.
    pos.x += 3.0f * std::cos(fFacing);
    pos.y += 3.0f * std::sin(fFacing);
    pos.ClipFromBorder();
    if (CGameTile* pOpen = g_pMap->FindNearestTile(&TileIsOpenFor, m_pUnit, pos.TileIndex(), 10))
        m_pUnit->MoveToPos(SMoveParams(pOpen->GetTileIndex(), 0.0f), true);
}

// Reacts to the first threat from an enemy team, and once only: m_bFleeArmed is cleared, so
// further calls do nothing until it is set again. Threats without a team are skipped, and a peon
// without a home dock never flees.
void CPeonImpl::OnDanger(const Base::TList<CAttacker>& aThreats)
{
    CDock* pHome = m_homeDock.Get();
    if (!m_bFleeArmed || !pHome)
        return;
    const IGameTeam* pTeam = m_pUnit->GetGameTeam();
    for (int i = 0; i < aThreats.Count(); ++i)
    {
        const IGameTeam* pThreatTeam = aThreats[i]->GetGameTeam();
        if (!pTeam || !pThreatTeam || !pTeam->IsEnemy(pThreatTeam))
            continue;
        m_bFleeArmed = 0;
        m_tickFlee = ITimeLine::Now();
        m_pUnit->InsertMove(0, SMoveParams(pHome->GetDockTile(), 1.5f), true);
        // Unlike Say, this message also reaches team mates of the owner.
        const bool bOtherTeamWatches = g_pInteractivePlayer && g_pInteractivePlayer->GetTeam() != pTeam;
        if (!bOtherTeamWatches && g_psinkGFX)
            g_psinkGFX->ShowMapObjMessage(m_pUnit, Base::CString(u"Too dangerous here"));
        return;
    }
}

// The listener is told first, while cargo, yards and plans are still in place. Grunk is dropped
// before the cargo is deleted, and not at all if the tile is off the map or the whole game is
// being torn down.
void CPeonImpl::Destroy(STileIndex ti)
{
    FlagForDeletion();
    m_bAlive = 0;
    BASE_TRACE(c_nAddressChannel, 3, u"IPeon::OnDestroy(): %x\n", unsigned(uintptr_t(this)));
    if (IPeonListener* pListener = m_listener.Get())
        pListener->OnPeonDestroyed(this);
    ClearWork(0);
    BASE_ASSERT_TEXT(m_aYards.IsEmpty() && m_aSitePlans.IsEmpty(), "m_aYards.IsEmpty() && m_aSitePlans.IsEmpty()");
    // People and gas carried go with the unit; one drop leaves at most 1000 grunk.
    if (m_pCargo && m_pCargo->nGrunk > 0 && ti.IsOnMap() && !CGame::IsGameBeingDestroyed())
        DropGrunk(ti, m_pCargo->nGrunk < c_nMaxDrop ? m_pCargo->nGrunk : c_nMaxDrop);
    delete m_pCargo;
    // Cleared so that the destructor's delete has nothing left to free.
    m_pCargo = nullptr;
    // Needed a second time because ClearWork set it back to 1.
    m_bAlive = 0;
}

bool CPeonImpl::IsTechApplicable(int nTech) const
{
    return nTech == c_nSteepRoadsTech && m_pUnit->GetUnitType() == U_DUMP_TRUCK;
}

// Does not check the unit type; that is left to IsTechApplicable. The level is cut to a whole
// number, so 2.9 counts as 2.
void CPeonImpl::OnTechEffect(int nTech, float fLevel)
{
    if (nTech == c_nSteepRoadsTech)
        m_nSteepRoads = int(fLevel);
}

// ---- gathering ----

bool CPeonImpl::HarvestAt(STileIndex ti, bool bReport)
{
    m_tiWork = ti;
    CDock* pPile = nullptr;
    if (ti.IsOnMap())
        if (CMapObj* pObj = ti.GetGameTile()->FindMapObjInList(MO_GRUNK_RESOURCE, false))
            pPile = pObj->CastToDock();
    if (!pPile)
        pPile = FindGrunkPile(ti);
    if (!pPile)
    {
        if (bReport)
            Say(Base::CString(u"I can't find grunk to harvest around there."));
        if (IPeonListener* pListener = m_listener.Get())
            pListener->OnNoWorkFound(this);
        return false;
    }
    HarvestPile(pPile);
    return true;
}

void CPeonImpl::HarvestPile(CDock* pPile)
{
    // A full peon drops its tasks and queues deliveries, grunk before people, and no harvest. The
    // pile is not remembered; once there is room, ContinueGathering looks for one again.
    if (m_pCargo && m_pCargo->IsFullFor(RES_GRUNK))
    {
        BASE_TRACE(c_nChannel, 3, u"Can't harvest grunk--Unit is full.  I'm going to unload first.\n");
        GetWorker().ClearTasks(false);
        if (m_pCargo->nGrunk > 0)
            UnloadGrunkAt(nullptr);
        if (m_pCargo->nPeople > 0)
            UnloadPeopleAt(nullptr);
        return;
    }
    GetWorker().Execute(new CHarvestResourceTask(this, RES_GRUNK, pPile, -1), false);
}

bool CPeonImpl::RecruitAt(STileIndex ti, bool bReport)
{
    m_tiWork = ti;
    if (CDock* pHut = FindHut(ti))
    {
        RecruitAtHut(pHut);
        return true;
    }
    if (bReport)
        Say(Base::CString(u"I can't find any huts with people around there."));
    return false;
}

// For a player of race RT_HUMAN, or with no player, nothing is queued and the caller gets no sign
// of it.
void CPeonImpl::RecruitAtHut(CDock* pHut)
{
    const IGamePlayer* pPlayer = GetPlayer();
    if (!pPlayer || pPlayer->GetRace() == RT_HUMAN)
        return;
    BASE_TRACE(c_nChannel, 3, u"%s was told to recruit people at %s\n", GetDescription().c_str(),
               pHut->GetDescription().c_str());
    if (m_pCargo && m_pCargo->IsFullFor(RES_PEOPLE))
    {
        BASE_TRACE(c_nChannel, 3, u"Can't harvest Hut--Unit is full.  I'm going to unload first.\n");
        ReleaseWorkAndUnload();
        return;
    }
    GetWorker().Execute(new CHarvestResourceTask(this, RES_PEOPLE, pHut, -1), false);
}

void CPeonImpl::UnloadAt(int idTarget, bool bSetWorkTile)
{
    CMapObj* pObj = CMapObj::LookUpMapObj(idTarget);
    if (!pObj)
        return;
    CDock* pDock = pObj->CastToDock();
    // Only warehouses take an unload order: piles, huts and yards are reached through tasks.
    if (!pDock || !pDock->IsUnloadingDock() || pObj->GetConstructionYard())
    {
        if (!pDock && g_psinkTethraClient)
            g_psinkTethraClient->OnInternalSyncError();
        return;
    }
    if (bSetWorkTile)
        m_tiWork = pObj->GetTileIndex();
    // Tasks are cleared only after the target has passed the checks, so an order to a bad target
    // leaves the current work running.
    GetWorker().ClearTasks(false);
    const RES_TYPE type = pDock->GetResourceType();
    if (type == RES_GRUNK || type == RES_UNKNOWN)
        UnloadGrunkAt(pDock);
    // A warehouse takes the recruited people too, after the grunk.
    if (m_pCargo && m_pCargo->nPeople >= 1 && pDock->IsDockForResource(RES_PEOPLE))
        UnloadPeopleAt(pDock);
}

// A null dock means the nearest suitable place. The task is queued with ExecuteLater, so a grunk
// and a people delivery can be requested one after the other.
void CPeonImpl::UnloadGrunkAt(CDock* pDock)
{
    if (pDock)
        BASE_TRACE_PARTS(c_nChannel, 3, *this, u" was told to unload grunk at ", *pDock, u"\n");
    else
        BASE_TRACE_PARTS(c_nChannel, 3, *this, u" was told to unload grunk at nearest place\n");
    GetWorker().ExecuteLater(new CUnloadResourceTask(this, RES_GRUNK, pDock));
}

void CPeonImpl::UnloadPeopleAt(CDock* pDock)
{
    if (pDock)
        BASE_TRACE_PARTS(c_nChannel, 3, *this, u" was told to unload people at ", *pDock, u"\n");
    else
        BASE_TRACE_PARTS(c_nChannel, 3, *this, u" was told to unload people at nearest place\n");
    GetWorker().ExecuteLater(new CUnloadResourceTask(this, RES_PEOPLE, pDock));
}

void CPeonImpl::ReleaseWorkAndUnload()
{
    GetWorker().ClearTasks(false);
    if (m_pCargo && m_pCargo->nGrunk > 0)
        UnloadGrunkAt(nullptr);
    if (m_pCargo && m_pCargo->nPeople > 0)
        UnloadPeopleAt(nullptr);
}

// Returns whether any delivery was queued, which callers use to tell an empty peon from a busy
// one. With 30 grunk and 5 people aboard it queues two tasks, grunk first; the current tasks are
// not cleared, unlike in ReleaseWorkAndUnload.
bool CPeonImpl::UnloadCargo()
{
    bool bOrdered = false;
    if (m_pCargo && m_pCargo->nGrunk >= 1)
    {
        UnloadGrunkAt(nullptr);
        bOrdered = true;
    }
    if (m_pCargo && m_pCargo->nPeople >= 1)
    {
        UnloadPeopleAt(nullptr);
        bOrdered = true;
    }
    return bOrdered;
}

// ---- docks ----

ITask* CPeonImpl::GetTransferTask(int nKind) const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    return pTask && pTask->GetKind() == nKind ? pTask : nullptr;
}

CDock* CPeonImpl::GetTransferDock() const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    if (!pTask || (pTask->GetKind() != TK_HARVEST_RESOURCE && pTask->GetKind() != TK_UNLOAD_RESOURCE))
        return nullptr;
    CDock* pDock = static_cast<CTransferResourceTask*>(pTask)->GetDock();
    return pDock && !pDock->IsDestroyed() ? pDock : nullptr;
}

// The result is -1 unless the current task is a harvest with a dock and the worker is triggered.
int CPeonImpl::GetHarvestResourceType() const
{
    auto* pTask = static_cast<CTransferResourceTask*>(GetTransferTask(TK_HARVEST_RESOURCE));
    return pTask && m_pUnit->IsWorkerTriggered() && pTask->GetDock() ? int(pTask->GetResourceType()) : -1;
}

// Waiting means that the current transfer is not in the time line. Harvests count only if
// bHarvests is set. pDock may be overwritten even when the result is false, so the outputs are to
// be used only on true.
bool CPeonImpl::GetWaitingTransfer(RES_TYPE& type, CDock*& pDock, bool bHarvests) const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    if (!pTask || GetWorker().IsInTimeLine())
        return false;
    if (pTask->GetKind() != TK_UNLOAD_RESOURCE && !(bHarvests && pTask->GetKind() == TK_HARVEST_RESOURCE))
        return false;
    auto* pTransfer = static_cast<CTransferResourceTask*>(pTask);
    pDock = pTransfer->GetDock();
    if (!pDock || pDock->IsDestroyed())
        return false;
    type = pTransfer->GetResourceType();
    return true;
}

void CPeonImpl::OnDockRemoved(CDock* pDock)
{
    BASE_TRACE(c_nChannel, 3, u"%s is being notified that %s is being removed from map.\n", GetDescription().c_str(),
               pDock->GetDescription().c_str());
    const Base::TList<ITask>& aTasks = GetWorker().GetTasks();
    for (int i = aTasks.Count() - 1; i >= 0; --i)
    {
        ITask* pTask = aTasks[i];
        if (pTask->GetKind() != TK_HARVEST_RESOURCE && pTask->GetKind() != TK_UNLOAD_RESOURCE)
            continue;
        if (static_cast<CTransferResourceTask*>(pTask)->GetDock() != pDock)
            continue;
        BASE_TRACE(c_nChannel, 3, u"Aborting task %s because dock is being removed from map.\n",
                   pTask->GetDescription().c_str());
        // aTasks refers to the worker's own list, which the abort may change, so the loop ends
        // here. Searching from the back means the last matching task is the one aborted.
        GetWorker().AbortTask(i);
        return;
    }
}

void CPeonImpl::OnDockAvailable(CDock* pDock)
{
    ITask* pTask = GetWorker().GetCurrentTask();
    const bool bTransfer =
        pTask && (pTask->GetKind() == TK_HARVEST_RESOURCE || pTask->GetKind() == TK_UNLOAD_RESOURCE);
    if (!GetWorker().IsWorking() && !GetWorker().IsInTimeLine() && bTransfer)
    {
        GetWorker().RestartCurrentTask(false);
        return;
    }
    // The peon was not waiting as expected; the state is traced for diagnosis and the current task
    // is restarted all the same.
    CDock* pCurrent = GetTransferDock();
    BASE_TRACE(c_nChannel, 1, u"Worker was not waiting on dock as expected.  Current Dock: %s\n",
               pCurrent ? pCurrent->GetDescription().c_str() : u"none");
    BASE_TRACE(c_nChannel, 1, u"Dock that is now available: %s\n", pDock->GetDescription().c_str());
    BASE_TRACE(c_nChannel, 3, u"Task: %s\n", pTask ? pTask->GetDescription().c_str() : u"no current task");
    BASE_TRACE(c_nChannel, 3, GetWorker().IsWorking() ? u"%s is working\n" : u"%s is suspended\n",
               GetDescription().c_str());
    GetWorker().RestartCurrentTask(false);
}

// ---- status ----

bool CPeonImpl::GetStatus(SPeonStatus& status) const
{
    ITask* pTask = GetWorker().GetCurrentTask();
    if (!pTask)
        return false;
    const bool bScheduled = GetWorker().IsInTimeLine() || GetWorker().IsWorking();
    const int nKind = pTask->GetKind();
    if ((nKind == TK_HARVEST_RESOURCE || nKind == TK_UNLOAD_RESOURCE) && bScheduled)
    {
        auto* pTransfer = static_cast<CTransferResourceTask*>(pTask);
        if (!pTransfer->GetDock())
            return false;
        int cDone = 0;
        float fTime = 0.0f, fCargo = 0.0f;
        pTransfer->GetTransferNumbers(cDone, fTime, fCargo);
        const bool bPeople = pTransfer->GetResourceType() == RES_PEOPLE;
        if (nKind == TK_HARVEST_RESOURCE)
            status.strText = bPeople ? u"Harvesting People" : u"Harvesting Grunk";
        else
            status.strText = bPeople ? u"Unloading People" : u"Unloading Grunk";
        // The transfer gives its cargo figure as a percentage: 45 becomes a progress of 0.45.
        status.fProgress = fCargo / 100.0f;
        return true;
    }
    if (nKind == TK_BUILD_STRUCTURE)
    {
        auto* pBuild = static_cast<CBuildStructureTask*>(pTask);
        CConstructionYard* pYard = pBuild->GetYard();
        if (!pYard)
            return false;
        // A build task that is not scheduled still reports its progress and type, but leaves the
        // text as the caller had it.
        if (bScheduled)
            status.strText = Base::CString(100, u"Constructing %s",
                                           IGameMapObjBase::GetMapObjName(pYard->GetTypeToBe(), true).c_str());
        status.fProgress = pBuild->GetProgress();
        status.nSubjectType = int(pYard->GetTypeToBe());
        return true;
    }
    if ((nKind == TK_DISASSEMBLE || nKind == TK_REPAIR_STRUCTURE) && bScheduled)
    {
        auto* pWork = static_cast<CStructureWorkTask*>(pTask);
        CStructure* pStructure = pWork->GetStructure();
        if (!pStructure)
            return false;
        status.strText = Base::CString(100, nKind == TK_DISASSEMBLE ? u"Disassembling %s" : u"Repairing %s",
                                       IGameMapObjBase::GetMapObjName(pStructure->GetType(), true).c_str());
        status.fProgress = pWork->GetProgress();
        return true;
    }
    bool bFortify = false;
    float fProgress = 0.0f;
    CMapObj* pHut = nullptr;
    MO_TYPE type = MO_UNKNOWN;
    if (GetConvertHutInfo(bFortify, fProgress, pHut, type))
    {
        status.strText = bFortify ? u"Fortifying Armed Hut" : u"Converting Hut";
        status.fProgress = fProgress;
        // A fortification has target type 0, so the hut's own type is reported instead.
        status.nSubjectType = bFortify ? int(pHut->GetType()) : int(type);
        return true;
    }
    return false;
}

// ---- save record ----

void CPeonImpl::SavePeon(Base::CDualOutBuffer& out) const
{
    if (!m_pCargo)
        return;
    out.PutCompressedInt(uint32_t(m_pCargo->nGrunk));
    out.PutCompressedInt(uint32_t(m_pCargo->nPeople));
}

void CPeonImpl::LoadPeon(Base::CDualInBuffer& in)
{
    if (!m_pCargo)
        return;
    const int nGrunk = in.GetCompressedInt();
    const int nPeople = in.GetCompressedInt();
    // Both numbers are checked before either is added, so a bad record marks the stream as failed
    // and leaves the cargo as it was. The amounts are added to the store, which should be empty at
    // this point.
    if (in.HasError() || nGrunk < 0 || nPeople < 0)
    {
        in.SetError();
        return;
    }
    m_pCargo->AddGrunk(nGrunk);
    m_pCargo->AddPeople(nPeople);
}

// ---- module ----

void InitPeonModule()
{
    g_apfnSimpleEventHandlers[c_nIdleTimerEvent] = &OnIdleTimerEvent;
    CWorker::RegisterTaskLoader(TK_HARVEST_RESOURCE, &CHarvestResourceTask::Load);
    CWorker::RegisterTaskLoader(TK_UNLOAD_RESOURCE, &CUnloadResourceTask::Load);
    RegisterBuildTaskLoaders();
}

} // namespace Game

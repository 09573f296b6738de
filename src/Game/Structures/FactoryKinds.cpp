/*
 * Creates the factory kinds that differ from a plain CFactory and supplies what sets them apart.
 * CreateFactoryKind picks a Create by type, which runs the shared InitKind and then the kind's own
 * step: a chamber starts producing, a super building is announced. In a chamber, production events
 * fill m_nPool, spending draws on it, and refunds go back into it. The Super Temple's m_aUnits
 * plays the same central part there: creation fills it, deletion empties it, it decides whether
 * building is allowed, and the temple's death or destruction passes to the units in it.
 */
#include "Game/Structures/FactoryKinds.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/GameSinks.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/TimeLine.h"

#include <algorithm>

namespace Game
{

namespace
{

constexpr float c_fThird = 1.0f / 3.0f;
constexpr int c_nPeopleEvent = 8;
constexpr int c_nGasEvent = 7;

// With y growing downwards this moves the point right and up: (5, 5) becomes about (5.33, 4.67).
SPos OffsetByAThird(const SPos& pos)
{
    return SPos(pos.x + c_fThird, pos.y - c_fThird);
}

template <class T> CBuilding* InitKind(T* pKind, const SCreateParams& params)
{
    pKind->InitResearchBuilding(params);
    pKind->InitBuilding(params);
    pKind->InitFactory(params);
    return pKind;
}

// Every team sees the building's tile from the start, and the front end announces it.
void AnnounceSuperBuilding(CBuilding* pBuilding)
{
    // The tile is explored even when no graphics sink is set; only the message depends on
    // g_psinkGFX.
    ExploreTileForAllTeams(pBuilding->GetTileIndex());
    if (g_psinkGFX)
        g_psinkGFX->OnSuperFactoryCreated(
            pBuilding, Base::CString(100, u"%s was created.",
                                     IGameMapObjBase::GetMapObjName(pBuilding->GetType(), true).c_str()));
}

} // namespace

// Keep this list in step with the switch in CreateFactoryKind: a type accepted here but absent
// there would yield a null building.
bool IsFactoryKindType(MO_TYPE type)
{
    return type == MO_BARRACKS || type == MO_HUMAN_CHAMBER || type == MO_MUTANT_GARAGE ||
           type == MO_SUPER_TANK_FACTORY || type == MO_SUPER_TEMPLE;
}

CBuilding* CreateFactoryKind(const SCreateParams& params)
{
    switch (params.type)
    {
    case MO_BARRACKS:
        return CBarracksImpl::Create(params);
    case MO_HUMAN_CHAMBER:
        return CHumanChamberImpl::Create(params);
    case MO_MUTANT_GARAGE:
        return CMutantGarageImpl::Create(params);
    case MO_SUPER_TANK_FACTORY:
        return CSuperTankFactoryImpl::Create(params);
    case MO_SUPER_TEMPLE:
        return CSuperTempleImpl::Create(params);
    default:
        return nullptr;
    }
}

// ---- Barracks ----

CBuilding* CBarracksImpl::Create(const SCreateParams& params)
{
    return InitKind(new CBarracksImpl(), params);
}

SPos CBarracksImpl::CalcPos() const
{
    return OffsetByAThird(CFactory::CalcPos());
}

// ---- chambers ----

CHumanChamberImpl::CHumanChamberImpl() : CChamberImpl(MO_HUMAN_CHAMBER) {}

CMutantGarageImpl::CMutantGarageImpl() : CChamberImpl(MO_MUTANT_GARAGE) {}

CBuilding* CHumanChamberImpl::Create(const SCreateParams& params)
{
    auto* p = new CHumanChamberImpl();
    InitKind(p, params);
    // Started after InitKind, so that the first event is scheduled for a fully initialised
    // building.
    p->StartProduction();
    return p;
}

CBuilding* CMutantGarageImpl::Create(const SCreateParams& params)
{
    auto* p = new CMutantGarageImpl();
    InitKind(p, params);
    p->StartProduction();
    return p;
}

// m_type alone decides the pooled resource, the event code and the period. Whatever is not
// MO_HUMAN_CHAMBER counts as gas, which holds because the two derived constructors pass only the
// two chamber types.
RES_TYPE CChamberImpl::GetPoolResource() const
{
    return m_type == MO_HUMAN_CHAMBER ? RES_PEOPLE : RES_GAS;
}

int CChamberImpl::GetEventCode() const
{
    return m_type == MO_HUMAN_CHAMBER ? c_nPeopleEvent : c_nGasEvent;
}

int CChamberImpl::GetPeriod() const
{
    return m_type == MO_HUMAN_CHAMBER ? g_balance.nPeopleRate : g_balance.nGasRate;
}

// Each call schedules a single event; OnGameEvent calls again after handling it, and that keeps
// production going. The period is read from the balance each time, so a changed rate counts from
// the next scheduling on.
void CChamberImpl::StartProduction()
{
    // A period of 0 would fire every tick for nothing: such a chamber produces nothing.
    if (g_pSimpleEvents && GetPeriod() > 0)
        g_pSimpleEvents->ScheduleMapObjEvent(GetId(), GetEventCode(), GetPeriod());
    m_tickLastProduction = ITimeLine::s_ticksNow;
}

void CChamberImpl::OnGameEvent(int nCode)
{
    if (nCode != GetEventCode())
    {
        CFactory::OnGameEvent(nCode);
        return;
    }
    // Outside an asset network the event adds nothing, but it is still rescheduled below, so
    // production picks up again by itself once the chamber is back in a network.
    if (IsInAssetNetwork())
    {
        m_tickLastProduction = ITimeLine::s_ticksNow;
        m_nPool += g_balance.nRefineAmount;
        if (IsMissionRegistered() && g_pMission)
            CRegion::FireTrigger(GetPoolResource() == RES_PEOPLE ? RT_PEOPLE_DEPOSIT : RT_GAS_REFINED, this);
        // The waiting purchase is told only after the pool has grown, so it can count on the new
        // amount.
        if (CTimedPurchaseTask* pPurchase = GetCurrentPurchase())
            pPurchase->OnResourcesAdded(GetAssetNetwork());
    }
    StartProduction();
}

SPos CChamberImpl::CalcPos() const
{
    return OffsetByAThird(CFactory::CalcPos());
}

// All or nothing: the pool is checked before the network pays and reduced only afterwards. With 30
// people pooled and a cost of 20 people and 100 grunk, the pool drops to 10 if the network pays
// and stays at 30 if it refuses.
bool CChamberImpl::SpendFromAssetNetwork(const SResources& cost)
{
    const RES_TYPE res = GetPoolResource();
    const int nFromPool = cost.GetAmount(res);
    if (m_nPool < nFromPool)
        return false;
    CAssetNetwork* pNetwork = GetAssetNetwork();
    if (!pNetwork || !pNetwork->SpendGrunk(cost.nGrunk))
        return false;
    m_nPool -= nFromPool;
    // The statistics' counter of the pool (1 people, 2 gas) is set to what is left; the record
    // keeps no such counter, so the call records nothing.
    if (IPlayerStats* pStats = GetGamePlayer() ? GetGamePlayer()->GetPlayerStats() : nullptr)
        pStats->ReservedOperation(GetPoolResource() == RES_PEOPLE ? 1 : 2, m_nPool);
    return true;
}

// Counterpart of SpendFromAssetNetwork. A Human Chamber given 100 grunk and 20 people raises
// m_nPool by 20, with or without a network, and hands the 100 to the factory's version.
void CChamberImpl::AddToAssetNetwork(const SResources& res)
{
    // What was taken goes back where it came from: the pool's part to the pool, the primary
    // resource to the network; the resource that was not taken is not handed out.
    m_nPool += res.GetAmount(GetPoolResource());
    if (res.nGrunk != 0)
        CFactory::AddToAssetNetwork(SResources(res.nGrunk, 0, 0));
}

// Takes the factory's answer and replaces the pooled resource with what the pool lacks for the
// current purchase: a cost of 50 with 30 pooled needs 20, with 60 pooled it needs 0. If the
// factory's version returns false, pNeeded is left untouched.
bool CChamberImpl::GetResourcesNeeded(SResources* pNeeded) const
{
    SResources needed;
    if (!CFactory::GetResourcesNeeded(&needed))
        return false;
    const RES_TYPE res = GetPoolResource();
    if (const CTimedPurchaseTask* pPurchase = GetCurrentPurchase())
        needed.SetAmount(res, std::max(0, pPurchase->GetCost().GetAmount(res) - m_nPool));
    if (pNeeded)
        *pNeeded = needed;
    return needed.nGrunk > 0 || needed.nGas > 0 || needed.nPeople > 0;
}

void CChamberImpl::GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const
{
    CFactory::GetMouseOverInfo(aLines);
    if (!IsInAssetNetwork())
        return;
    const bool bPeople = GetPoolResource() == RES_PEOPLE;
    SStatusLine line;
    line.strLabel = bPeople ? u"People:" : u"Gas:";
    line.strValue = Base::CString(16, u"%d", m_nPool);
    line.strHelp = bPeople ? u"Shows the number of people here." : u"Shows how much gas is stored here.";
    const int period = GetPeriod();
    // Share of the period since the last stamp: 30 ticks into a period of 120 gives 0.25. The test
    // keeps a period of 0 from dividing by zero.
    line.fProgress = period > 0 ? float(ITimeLine::s_ticksNow - m_tickLastProduction) / float(period) : 0.0f;
    aLines.Add(line);
}

void CChamberImpl::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    // Happens for queued orders too; bQueue matters only to the research building.
    GetWorker().AbortCurrentTask(true);
    CResearchBuilding::SubmitOrder(type, params, bQueue);
}

// ---- Super Tank Factory ----

CBuilding* CSuperTankFactoryImpl::Create(const SCreateParams& params)
{
    auto* p = new CSuperTankFactoryImpl();
    InitKind(p, params);
    AnnounceSuperBuilding(p);
    return p;
}

// Deliberately empty, like OnKilled below: the override keeps CFactory's own handling from running
// for this kind.
void CSuperTankFactoryImpl::OnUnitCreated(CUnit* pUnit)
{
    (void)pUnit;
}

void CSuperTankFactoryImpl::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    (void)pKiller;
    (void)pAttacker;
}

// ---- Super Temple ----

CBuilding* CSuperTempleImpl::Create(const SCreateParams& params)
{
    auto* p = new CSuperTempleImpl();
    InitKind(p, params);
    AnnounceSuperBuilding(p);
    return p;
}

CSuperTempleImpl::~CSuperTempleImpl()
{
    // Units still listed outlive the temple and must not stay attached to it.
    for (int i = 0; i < m_aUnits.Count(); ++i)
        m_aUnits[i]->SetAttached(false, this);
}

// Neither the design nor the techs matter, only whether a unit is listed. pReason may be null.
bool CSuperTempleImpl::CanBuildWith(const CDesign* pDesign, Base::CString* pReason, SBuildTechs& techs) const
{
    (void)pDesign;
    (void)techs;
    if (m_aUnits.IsEmpty())
        return true;
    if (pReason)
        *pReason = Base::CString(100, u"Can only support one %s at a time.", m_aUnits[0]->GetName(true).c_str());
    return false;
}

void CSuperTempleImpl::OnUnitCreated(CUnit* pUnit)
{
    pUnit->SetAttached(true, this);
    m_aUnits.Add(pUnit);
}

void CSuperTempleImpl::OnGameObjDeleted(CGameObj* pObj)
{
    CMapObj* pMapObj = dynamic_cast<CMapObj*>(pObj);
    // The unit leaves the list before the design is requeued below, because CanBuildWith refuses
    // while the list holds a unit.
    if (CUnit* pUnit = pMapObj ? pMapObj->CastToUnit() : nullptr)
        m_aUnits.Remove(pUnit);
    CFactory::OnGameObjDeleted(pObj);
    RequeueDefaultDesign();
}

void CSuperTempleImpl::OnKilled(IGamePlayer* pKiller, CAttacker* pAttacker)
{
    // Works on a copy, since a dying unit can come back through OnGameObjDeleted and change
    // m_aUnits during the loop.
    const Base::TList<CUnit> aUnits(m_aUnits);
    for (int i = 0; i < aUnits.Count(); ++i)
        if (!aUnits[i]->IsDestroyed())
            aUnits[i]->ApplyDirectDamage(pKiller, pAttacker);
}

void CSuperTempleImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    // Flagged before the units go, so a nested Destroy call returns at once. The units are
    // destroyed while the temple is still intact, and the map object's own teardown comes last.
    FlagForDeletion();
    const Base::TList<CUnit> aUnits(m_aUnits);
    for (int i = 0; i < aUnits.Count(); ++i)
        if (!aUnits[i]->IsDestroyed())
            aUnits[i]->Destroy();
    CFactory::OnDestroy();
    CMapObj::OnDestroy();
}

} // namespace Game

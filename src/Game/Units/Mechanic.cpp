/*
 * Runs a unit that heals others through an owned healer part with its own worker. The part asks
 * the unit for range, heal amount and upgrade interval, which derive from the level set by the
 * depot tech, and sends its walking requests back to ApproachPatient. Movement schedules a delayed
 * event that makes the part rescan. Inside a transporter a separate repeating event heals
 * directly, without the healer part. The healer must exist before the unit is initialised and is
 * kept until the destructor.
 */
#include "Game/Units/Mechanic.h"

#include "Game/Game.h"
#include "Game/Movement/Orders.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Transporter.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/UnitType.h"
#include "outside/Base/NumberWords.h"

#include <algorithm>
#include <cmath>

namespace Game
{

namespace
{

constexpr GAME_TECH c_techMechanicDepot = GAME_TECH(117);
constexpr int c_cchLine = 200;
// With nobody to heal, the passenger event looks again after two heal steps instead of one.
constexpr int c_ticksNoPatient = 2 * CHealer::c_ticksStep;

float Dist(const SPos& a, const SPos& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The repeating passenger-heal event of one Mechanic.
class CHealPassengersEvent final : public ISimpleEventHandler
{
public:
    explicit CHealPassengersEvent(CMechanicImpl* pMechanic) : m_pMechanic(pMechanic) {}
    // The returned value is the delay in ticks until the next call, or the stop code, so
    // HealPassengers sets its own pace.
    int Fire(void*) override { return m_pMechanic->HealPassengers(); }

private:
    CMechanicImpl* m_pMechanic;
};

} // namespace

// ---- the healer part ----

CMechanicHealer::CMechanicHealer(CMechanicImpl* pMechanic) : CHealer(pMechanic), m_pMechanic(pMechanic) {}

float CMechanicHealer::GetHealRange() const
{
    return m_pMechanic->GetServiceRange();
}

float CMechanicHealer::GetHealAmount() const
{
    return m_pMechanic->GetHealAmount();
}

bool CMechanicHealer::MoveToPatient(CAttackee* pPatient)
{
    // Not forced: a patient the healer picked must not push aside other movement the way an
    // explicit order does.
    return m_pMechanic->ApproachPatient(pPatient, false);
}

int CMechanicHealer::GetUpgradeDuration() const
{
    return m_pMechanic->GetUpgradeInterval();
}

int CMechanicHealer::GetRescanDelay() const
{
    // While the unit's own rescan event is pending this answers -1 instead of the base delay, as
    // OnGameEvent will call Rescan when that event arrives.
    return m_pMechanic->IsRescanPending() ? -1 : CHealer::GetRescanDelay();
}

// ---- creation ----

IGameMapObj* CMechanicImpl::Create(CDesign* pDesign, void* pCreateParams)
{
    SCreateParams params = *static_cast<const SCreateParams*>(pCreateParams);
    params.pDesign = pDesign;
    CMechanicImpl* pMechanic = new CMechanicImpl();
    // The healer comes first: a service task in the unit's worker record names it as it loads.
    pMechanic->m_pHealer = new CMechanicHealer(pMechanic);
    pMechanic->InitUnit(params);
    pMechanic->FinishCreation(params);
    // Set after FinishCreation, which loads a saved record and places the unit, so that the range
    // and tile handed over are the final ones. The larger of the balance's range and the service
    // range is used; the cast loses nothing because ServiceRangeFor returns whole numbers.
    pMechanic->m_pHealer->SetRange(std::max(g_balance.nMechanicHealRange, int(pMechanic->m_fServiceRange)));
    pMechanic->m_pHealer->SetCentreTile(pMechanic->GetTile());
    return pMechanic;
}

CMechanicImpl::~CMechanicImpl()
{
    // The unit owns its healer. Destroy only stops it, so the pointers handed out by the cast
    // methods stay usable until the object itself goes.
    delete m_pHealer;
}

// ---- the rules by level ----

float CMechanicImpl::ServiceRangeFor(int nLevel)
{
    // The added 0.5 makes the floor round to the nearest whole number. Level 1 gives floor(1.5 +
    // 2) = 3; level 2 gives 2^0.65 = 1.57, so floor(2.35 + 2) = 4. The level must not be negative,
    // as the power would not be a number.
    return std::floor(std::pow(float(nLevel), 0.65f) * 1.5f + 1.5f + 0.5f);
}

float CMechanicImpl::HealAmountFor(int nLevel)
{
    // Levels 1 to 3 read entries 0 to 2. Above that, each level adds entry 4 once: level 5 gives
    // af[2] + 2 * af[4]. A negative level gets the first entry, while level 0 heals nothing.
    const float* af = g_balance.m_afMechanicHealRate;
    if (nLevel < 0)
        return af[0];
    if (nLevel == 0)
        return 0.0f;
    if (nLevel <= 3)
        return af[nLevel - 1];
    // Level 4 too builds on level 3: the balance's level-4 rate is not used.
    return af[2] + float(nLevel - 3) * af[4];
}

int CMechanicImpl::UpgradeIntervalFor(int nLevel)
{
    // Integer ticks, never under 100. With a balance duration of 1000, level 1 gives 2000 / 5 =
    // 400 and level 6 gives 2000 / 10 = 200. Level 0 counts as level 1.
    return std::max(100, (2 * g_balance.ticksSalvageUpgradeDuration) / (std::max(nLevel, 1) + 4));
}

bool CMechanicImpl::ApproachPatient(CAttackee* pPatient, bool bForce)
{
    if (!pPatient || !IsOnMap() || !pPatient->IsOnMap() || !GetPropeller())
        return true;
    const IOrder* pOrder = GetCurrentOrder();
    const CAttendToOrder* pAttend = dynamic_cast<const CAttendToOrder*>(pOrder);
    // The unit walks on the healer's behalf only when it has no order, or when its order is to
    // service this very patient. Under any other order it stays with that order.
    const bool bMayMove = !pOrder || (int(pOrder->GetOrderType()) == OT_SERVICE && pAttend &&
                                      pAttend->GetTargetId() == pPatient->GetId());
    if (!bMayMove)
        return true;
    const float d = Dist(GetPos(), pPatient->GetPos());
    // The stop distance lies half a tile inside the service range, or nearer if the patient is
    // already close, but not under 1.5. With range 3, a patient 9 away gives min(2.5, 6) = 2.5,
    // one 4 away gives min(2.5, 2) = 2, and one 2 away gives 0.59, raised to 1.5.
    const float fStop = std::max(1.5f, std::min(m_fServiceRange - 0.5f, d - std::sqrt(d)));
    MoveToPos(SMoveParams(pPatient->GetTileIndex(), fStop), bForce);
    return true;
}

// ---- passengers and orders ----

CAttackee* CMechanicImpl::ChoosePassengerPatient(CAttackee* pTransporter, const Base::TList<CUnit>& aPassengers) const
{
    // A damaged transporter goes before its cargo, however badly hurt the passengers are.
    if (pTransporter && pTransporter->IsDamaged())
        return pTransporter;
    CAttackee* pPatient = nullptr;
    for (int i = 0; i < aPassengers.Count(); ++i)
    {
        CUnit* p = aPassengers[i];
        if (p == this || !p->IsDamaged())
            continue;
        // Compares absolute hit points, not the share lost: a passenger with 25 of 30 is chosen
        // before one with 40 of 200. The strict comparison keeps the earlier of two equals.
        if (!pPatient || p->GetHitPoints() < pPatient->GetHitPoints())
            pPatient = p;
    }
    return pPatient;
}

int CMechanicImpl::HealPassengers()
{
    const CTransporterImpl* pTransporter = GetTransporterImpl();
    if (!pTransporter)
    {
        // The unit has left the transporter, so the event ends here. Clearing the flag lets the
        // next boarding schedule a new one; boarding again before this call simply carries on with
        // the old event.
        m_bPassengerHealing = false;
        return c_nStepDone;
    }
    CAttackee* pPatient = ChoosePassengerPatient(pTransporter->GetOwner(), pTransporter->GetCargo());
    if (!pPatient)
        return c_ticksNoPatient;
    pPatient->Heal(GetHealAmount(), this);
    return CHealer::c_ticksStep;
}

bool CMechanicImpl::AttendTo(CMapObj* pTarget)
{
    // Refusing itself as target means the order does not stay current.
    if (pTarget == this)
        return false;
    CAttackee* pAttackee = pTarget->CastToAttackee();
    if (pAttackee && m_pHealer && pAttackee->IsHealableBy(GetGameTeam()))
    {
        // The task goes to the healer's worker, not the unit's, so servicing and walking can run
        // side by side.
        m_pHealer->GetWorker().Execute(new CTaskService(true, true, pAttackee, m_pHealer), false);
        return true;
    }
    // A target that cannot be healed is only walked to. Once it is within half a tile less than
    // the service range, false ends the order.
    const float fStop = m_fServiceRange - 0.5f;
    if (pTarget->IsOnMap() && IsOnMap() && Dist(GetPos(), pTarget->GetPos()) > fStop)
    {
        MoveToPos(SMoveParams(pTarget->GetTileIndex(), fStop), true);
        return true;
    }
    return false;
}

void CMechanicImpl::OnEnterTransporter()
{
    CUnit::OnEnterTransporter();
    // The flag allows one repeating event per Mechanic; a second would heal the passengers at
    // double pace.
    if (m_bPassengerHealing || !g_pSimpleEvents)
        return;
    m_bPassengerHealing = true;
    g_pSimpleEvents->ScheduleSafeEventRepeating(new CHealPassengersEvent(this), static_cast<CGameObj*>(this),
                                                CHealer::c_ticksStep);
}

// ---- techs ----

void CMechanicImpl::FillTechSummary(CMiniTechSummary& summary)
{
    summary.SetMinBuildingCount(MO_MECHANIC_DEPOT, float(m_nLevel));
    CUnit::FillTechSummary(summary);
}

bool CMechanicImpl::IsTechRelevant(GAME_TECH tech) const
{
    return tech == c_techMechanicDepot || CUnit::IsTechRelevant(tech);
}

void CMechanicImpl::OnTechApplied(const STechChange& change)
{
    if (change.tech == c_techMechanicDepot)
    {
        // Level and range change together and before the base class handles the tech, so it
        // already sees the new values.
        m_nLevel = int(change.fNewLevel);
        m_fServiceRange = ServiceRangeFor(m_nLevel);
    }
    CUnit::OnTechApplied(change);
}

// ---- unit ----

void CMechanicImpl::SetMoving(bool bMoving)
{
    CUnit::SetMoving(bMoving);
    // Several movement changes within the delay share one rescan. Without an event queue the flag
    // stays clear, as nothing would ever reset it.
    if (m_bRescanPending || !g_pSimpleEvents)
        return;
    g_pSimpleEvents->ScheduleMapObjEvent(GetId(), c_nRescanEvent, c_ticksRescanDelay);
    m_bRescanPending = true;
}

void CMechanicImpl::SetTile(CGameTile* pTile)
{
    CUnit::SetTile(pTile);
    if (m_pHealer)
        m_pHealer->SetCentreTile(pTile);
}

void CMechanicImpl::OnGameEvent(int nCode)
{
    if (nCode == c_nRescanEvent)
    {
        // Cleared before the rescan, so that GetRescanDelay gives the base delay again if the
        // healer asks for it during the call.
        m_bRescanPending = false;
        if (m_pHealer)
            m_pHealer->Rescan();
    }
    else if (nCode == 2)
        CUnit::OnGameEvent(nCode);
}

void CMechanicImpl::Destroy()
{
    // A repeated call does nothing, so the healer's worker is shut down once.
    if (IsDestroyed())
        return;
    CUnit::Destroy();
    if (m_pHealer)
    {
        // The healer's worker stops with the unit; the part itself goes with the object.
        m_pHealer->SetCentreTile(nullptr);
        m_pHealer->GetWorker().ClearTasks(true);
        m_pHealer->GetWorker().RemoveFromIdleList();
    }
}

void CMechanicImpl::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    IOrder* pOrder = GetCurrentOrder();
    // If the order cannot begin again, the base class handles the idle unit as usual.
    if (pOrder && int(pOrder->GetOrderType()) == OT_SERVICE && pOrder->Begin())
        return;
    CUnit::OnWorkerIdle(pLastTask, bAborted);
}

// ---- the front end ----

int CMechanicImpl::GetDisplayState() const
{
    if (!m_pHealer || !m_pHealer->IsServicingPatient())
        return 0;
    const CAttackee* pPatient = m_pHealer->GetCurrentPatient();
    const CUnit* pUnit = pPatient ? pPatient->CastToUnit() : nullptr;
    return pUnit && pUnit->GetDesign() && IsOrganicHull(pUnit->GetDesign()->GetUnitType()) ? 2 : 0;
}

void CMechanicImpl::GetServicedPositions(Base::TStack<SPos>& aPositions) const
{
    // Emptied first, so a caller reusing its stack gets no old positions when nobody is being
    // serviced.
    aPositions.RemoveAll();
    if (!m_pHealer || !m_pHealer->IsServicingPatient())
        return;
    Base::TList<CMapObj> aServed;
    m_pHealer->CollectPatients(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aPositions.Add(aServed[i]->GetPos());
}

void CMechanicImpl::GetServicedObjects(int, Base::TList<IGameMapObjBase>& aObjs) const
{
    aObjs.RemoveAll();
    if (!m_pHealer || !m_pHealer->IsServicingPatient())
        return;
    Base::TList<CMapObj> aServed;
    m_pHealer->CollectPatients(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aObjs.Add(aServed[i]);
}

// ---- texts ----

void CMechanicImpl::AddLevelLines(Base::TStack<Base::CString>& aLines, int nLevel) const
{
    aLines.Add(Base::CString(c_cchLine, u"a range of %0.1f", double(ServiceRangeFor(nLevel))));
    // The texts count 100 ticks as a second: 3 hit points per 50-tick step read as 6 HP per sec,
    // and an interval of 400 ticks as 4.0 sec.
    aLines.Add(Base::CString(c_cchLine, u"a rate-of-heal of %0.0f HP per sec",
                             double(HealAmountFor(nLevel) * 100.0f / float(CHealer::c_ticksStep))));
    aLines.Add(Base::CString(c_cchLine, u"and a rate-of-upgrade of one per %0.1f sec",
                             double(UpgradeIntervalFor(std::max(nLevel, 1))) / 100.0));
}

void CMechanicImpl::GetInfo(STechInfoRequest& request) const
{
    CUnit::GetInfo(request);
    if (request.typeUpgrade == MO_MECHANIC_DEPOT)
    {
        const int nRequest = int(request.fLevel);
        if (nRequest == 0)
            request.aEffect.Add(Base::CString(c_cchLine, u"Without any %s upgrades, mechanic has",
                                              CGameTechDesign::GetGameTechName(request.tech, true).c_str()));
        else if (nRequest == 1)
            request.aEffect.Add(Base::CString(u"Having one upgrade gives your mechanic"));
        else
            request.aEffect.Add(Base::CString(c_cchLine, u"Having %s upgrades gives your mechanic",
                                              Base::IntToStr_WordForm(nRequest, false).c_str()));
        AddLevelLines(request.aEffect, m_nLevel);
        request.aNext.Add(Base::CString(u"At the next level, mechanic would have"));
        AddLevelLines(request.aNext, m_nLevel + 1);
    }
    // Runs last, because only a request that neither the base class nor the depot branch has
    // filled gets this fallback text.
    if (request.aDescription.IsEmpty() && request.aEffect.IsEmpty() && request.aNext.IsEmpty())
        request.aDescription.Add(
            Base::CString(u"This mechanic cannot use this technology, but it can give the research to units that can use it."));
}

} // namespace Game

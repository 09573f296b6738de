/*
 * Runs a building that heals and upgrades units in range, does research and may hold a fire field.
 * InitFountain sets it up; after that, tile changes move the centre of its range and power changes
 * open or close it. Techs set m_bFlameWall, m_bImplosion and the heal level. Flame Wall is pushed
 * onto the units in range, whereas other code learns of nearby fountains by asking the static
 * finders, which read the markers on a tile. OnDestroyFountain is the teardown shared with the
 * Fire Dome.
 */
#include "Game/Structures/Fountain.h"

#include "Game/Combat/Attacker.h"
#include "Game/Combat/FireStarter.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Movement/Order.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/TechSummary.h"
#include "base/KnownCast.h"
#include "base/MathUtil.h"

namespace Game
{

namespace
{

constexpr int c_ticksFirstUpgradeScan = 100;

// The plain fountain: adds the tech user's interface and forwards it to the shared fountain
// methods. CFireDome calls the same methods from its own overrides, because its tech handling also
// involves CAttacker.
class CFountainImpl final : public CFountain, public CGameTechUser
{
public:
    CFountainImpl() = default;

    bool AcceptsTech(GAME_TECH tech) override { return IsFountainTech(tech); }
    void OnTechApplied(const STechChange& change) override { ApplyFountainTech(change.tech, change.fNewLevel); }
    void FillMiniTechSummary(CMiniTechSummary* pSummary) override
    {
        if (pSummary)
            FillFountainTechSummary(*pSummary);
    }

private:
    ~CFountainImpl() override = default;
};

// A null player gives a null team, which the finders compare like any other.
const IGameTeam* TeamOfPlayer(const IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

} // namespace

// ---- creation ----

CFountain::CFountain() : CUpgrader(this) {}

CFountain::~CFountain()
{
    // Acts only if OnDestroyFountain has not run, since that leaves the field null. The exchange
    // clears the member before Destroy, so nothing called from there can reach the dying field
    // through it.
    if (m_pFireField)
        std::exchange(m_pFireField, nullptr)->Destroy();
}

CBuilding* CFountain::Create(const SCreateParams& params)
{
    CFountainImpl* p = new CFountainImpl();
    p->InitFountain(params);
    return p;
}

int CFountain::GetFireFieldRange(MO_TYPE type)
{
    return type == MO_FIRE_DOME ? g_balance.nFireDomeFireFieldRange : g_balance.nFountainFireFieldRange;
}

void CFountain::InitFountain(const SCreateParams& params)
{
    m_link.Clear();
    m_bFlameWall = m_bImplosion = false;
    m_nFountainHealLevel = 0;
    m_pFireField = nullptr;
    // Other types get no fire field, which is why each later use tests for null. It is created
    // before the Init calls below, so a tile or power change during them already finds it.
    if (params.type == MO_FIRE_DOME || params.type == MO_FOUNTAIN)
        m_pFireField = CFireStarterImpl::Create(this, params.pPlayer ? params.pPlayer->GetTeam() : nullptr,
                                                GetFireFieldRange(params.type));
    // With a parallel upgrade worker, that worker begins with a delay of 100 ticks.
    if (IsParallel())
        GetUpgradeWorker().ExecuteLater(new CDelayTask(c_ticksFirstUpgradeScan));
    InitResearchBuilding(params);
    InitBuilding(params);
    CUpgrader::SetRange(g_balance.nFountainHealRange);
    UpdateFlameWall();
}

// ---- finders ----

template <class TTest>
CFountain* CFountain::FindOnTile(const CGameTile* pTile, TTest test)
{
    if (!pTile)
        return nullptr;
    // The list holds markers of the tracker kind only, which makes the static cast below valid.
    // Trackers can belong to other owners, hence the second cast and its null test. The first
    // match in list order wins, not the nearest fountain.
    Base::TLinkedList<CMarker>::Itr it(const_cast<CGameTile*>(pTile)->GetMarkers(c_nTrackerMarkerKind));
    for (CMarker* p = it.Current(); p; p = it.Next())
    {
        // Asked for every unit step on a watched tile: the cast is remembered by type.
        CFountain* pFountain = Base::KnownCast<CFountain>(static_cast<CTrackerMarker*>(p)->GetOwner());
        if (pFountain && !pFountain->IsDestroyed() && test(*pFountain))
            return pFountain;
    }
    return nullptr;
}

// Team alone counts here, as in FindFountainTracker: a fountain without power still matches if its
// marker is on the tile.
CFountain* CFountain::IsEnemyFountainProtectingHere(const CGameTile* pTile, const IGameTeam* pTeam)
{
    return FindOnTile(pTile, [pTeam](const CFountain& f) { return f.GetGameTeam() != pTeam; });
}

CFountain* CFountain::FindFountainTracker(const CGameTile* pTile, const IGameTeam* pTeam)
{
    return FindOnTile(pTile, [pTeam](const CFountain& f) { return f.GetGameTeam() == pTeam; });
}

// m_bFlameWall survives a loss of power, so the network is checked at every lookup.
CFountain* CFountain::FindFlameWallFountain(const CGameTile* pTile, const IGameTeam* pTeam)
{
    return FindOnTile(pTile, [pTeam](const CFountain& f)
                      { return f.GetGameTeam() == pTeam && f.m_bFlameWall && f.IsInAssetNetwork(); });
}

// Looks for a fountain of another team than pTeam, the opposite of the Flame Wall search.
CFountain* CFountain::FindImplosionFountain(const CGameTile* pTile, const IGameTeam* pTeam)
{
    return FindOnTile(pTile, [pTeam](const CFountain& f)
                      { return f.GetGameTeam() != pTeam && f.m_bImplosion && f.IsInAssetNetwork(); });
}

// Gives CUnit yes-or-no answers from the finders, after turning the unit's owner into a team.
void CFountain::InstallUnitHooks()
{
    SUnitHooks& hooks = CUnit::Hooks();
    hooks.pfnFindFlameWallFountain = [](CGameTile* pTile, IGamePlayer* pOwner)
    { return FindFlameWallFountain(pTile, TeamOfPlayer(pOwner)) != nullptr; };
    hooks.pfnFindFountainTracker = [](CGameTile* pTile, IGamePlayer* pOwner)
    { return FindFountainTracker(pTile, TeamOfPlayer(pOwner)) != nullptr; };
}

// ---- techs ----

bool CFountain::IsFountainTech(GAME_TECH tech)
{
    return tech == GT_IMPLOSION || tech == GT_ANTIAIR || tech == GT_FOUNTAIN_HEAL ||
           tech == GT_FLAME_WALL;
}

// The heal level is rounded, while the two flags need at least 1.0 and are cleared below it, so a
// lost tech is undone by the same call. Flame Wall has to be pushed to the units straight away;
// Implosion is simply read by its finder.
void CFountain::ApplyFountainTech(GAME_TECH tech, float fLevel)
{
    switch (tech)
    {
    case GT_FOUNTAIN_HEAL:
        m_nFountainHealLevel = Base::RoundToInt(fLevel);
        break;
    case GT_FLAME_WALL:
        m_bFlameWall = fLevel >= 1.0f;
        UpdateFlameWall();
        break;
    case GT_IMPLOSION:
        m_bImplosion = fLevel >= 1.0f;
        break;
    default:
        break;
    }
}

void CFountain::FillFountainTechSummary(CMiniTechSummary& summary) const
{
    FillMiniTechSummary(summary);
    if (m_bFlameWall)
        summary.SetResearchFlag(GT_FLAME_WALL);
    if (m_bImplosion)
        summary.SetResearchFlag(GT_IMPLOSION);
}

// Call this whenever the tech or the network membership changes; it switches the effect off as
// well as on.
void CFountain::UpdateFlameWall()
{
    SetFlameWallOnUnits(m_bFlameWall && IsInAssetNetwork());
}

void CFountain::SetFlameWallOnUnits(bool bActive)
{
    // Reaches only units on tiles within the current range, so switching off has to happen before
    // the range shrinks.
    Base::TList<CGameTile> aTiles;
    CUpgrader::CollectTiles(aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        Base::TLinkedList<CMapObj>::Itr it(aTiles[i]->GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (CUnit* pUnit = pObj->CastToUnit())
                if (pUnit->GetGameTeam() == GetGameTeam())
                    pUnit->SetFireStarter(bActive);
    }
}

// ---- healer and upgrader ----

float CFountain::GetPatientPriority(const CAttackee* pPatient) const
{
    // Moving units get -1 instead of a rating, and IsPatientValid refuses them as well.
    return IsMovingPatient(pPatient) ? -1.0f : CUpgrader::GetPatientPriority(pPatient);
}

bool CFountain::IsPatientValid(const CAttackee* pPatient) const
{
    return !IsMovingPatient(pPatient);
}

int CFountain::GetUpgradeDuration() const
{
    return GetType() == MO_FIRE_DOME ? g_balance.ticksFireDomeUpgradeDuration : g_balance.ticksFountainUpgradeDuration;
}

float CFountain::GetHealAmount() const
{
    // Zero also serves as the sign for "does not heal", which SubmitOrder tests.
    return GetType() == MO_FOUNTAIN ? g_balance.fFountainHealRate : 0.0f;
}

void CFountain::OnServiceStarted(CAttackee* pSubject)
{
    m_link.Show(pSubject);
}

void CFountain::OnTaskEnded(ITask* pTask)
{
    m_link.Clear();
    CUpgrader::OnTaskEnded(pTask);
}

bool CFountain::IsIdle() const
{
    // With parallel workers, healing alone leaves the fountain idle as long as no upgrade runs;
    // without them, a busy heal worker is enough to make it busy. Past this test, idleness still
    // needs a network and a research worker that is neither working nor in the time line.
    if (IsHealWorkerBusy() && (IsUpgradeWorkerBusy() || !IsParallel()))
        return false;
    const CWorker& research = CResearchBuilding::GetWorker();
    return IsInAssetNetwork() && !research.IsInTimeLine() && !research.IsWorking();
}

CTechSummary* CFountain::GetTechTable() const
{
    const CAssetNetwork* pNetwork = GetAssetNetwork();
    // Null outside an asset network.
    return pNetwork ? pNetwork->GetTechSummary() : nullptr;
}

CTechSource* CFountain::GetUpgradeSource() const
{
    return const_cast<CFountain*>(this);
}

// ---- research building ----

void CFountain::OnWorkerIdle(ITask* pLastTask, bool bAborted)
{
    CResearchBuilding::OnWorkerIdle(pLastTask, bAborted);
    // The fountain may be destroyed by now, and then it must not look for new units.
    if (!IsDestroyed())
        Rescan();
}

// ---- building ----

void CFountain::OnPowerOn()
{
    // OnPowerOff set the range to 0, so it is restored before Rescan and UpdateFlameWall use it.
    // UpdateFlameWall also needs the research building's power-on done first, as it checks the
    // network.
    CUpgrader::SetRange(g_balance.nFountainHealRange);
    CResearchBuilding::OnPowerOn();
    Rescan();
    UpdateFlameWall();
    if (m_pFireField)
        m_pFireField->SetRange(GetFireFieldRange(GetType()));
}

void CFountain::OnPowerOff()
{
    CResearchBuilding::OnPowerOff();
    AbortServices();
    // The units standing in range lose their fields before the range goes.
    SetFlameWallOnUnits(false);
    CUpgrader::SetRange(0);
    UpdateFlameWall();
    // The field is kept with a range of 0, not destroyed, so OnPowerOn can simply widen it again.
    if (m_pFireField)
        m_pFireField->SetRange(0);
}

void CFountain::SetTile(CGameTile* pTile)
{
    CResearchBuilding::SetTile(pTile);
    // The upgrader and the fire field keep centres of their own; without these calls they would go
    // on working around the old tile.
    CUpgrader::SetCentreTile(pTile);
    if (m_pFireField)
        m_pFireField->SetCentreTile(pTile);
}

// ---- orders ----

void CFountain::GetOrdersSupported(Base::TStack<COrderType>& aTypes) const
{
    aTypes.Add(COrderType(COrderType::OT_SERVICE_UNIT));
    CResearchBuilding::GetOrdersSupported(aTypes);
}

bool CFountain::IsOrderValid(const IOrder* pOrder) const
{
    return IsServiceOrder(pOrder) || CResearchBuilding::IsOrderValid(pOrder);
}

void CFountain::SubmitOrder(COrderType type, const SOrderParams& params, bool bQueue)
{
    AbortDelays();
    // Only a service order naming a unit enters this block. Healing and upgrading go to separate
    // workers, both queued or both executed now, and the order then continues to the research
    // building in either case.
    if (CAttackee* pTarget = ServiceOrderUnit(type, params))
    {
        // A fountain that does not heal (the Fire Dome) would heal by nothing for ever.
        ITask* pHeal = GetHealAmount() != 0.0f ? new CTaskService(true, true, pTarget, this) : nullptr;
        ITask* pUpgrade = MakeForcedUpgrade(pTarget);
        if (bQueue)
        {
            if (pHeal)
                CHealer::GetWorker().ExecuteLater(pHeal);
            GetUpgradeWorker().ExecuteLater(pUpgrade);
        }
        else
        {
            if (pHeal)
                CHealer::GetWorker().Execute(pHeal, false);
            GetUpgradeWorker().Execute(pUpgrade, false);
        }
    }
    CResearchBuilding::SubmitOrder(type, params, bQueue);
}

// ---- map object ----

Base::CString CFountain::GetStatusText() const
{
    const bool bHeal = IsHealWorkerBusy(), bUpgrade = IsUpgradeWorkerBusy();
    if (bHeal && bUpgrade)
        return Base::CString(u"Healing/Upgrading Units");
    if (bHeal)
        return Base::CString(u"Healing Unit");
    if (bUpgrade)
        return Base::CString(u"Upgrading Unit");
    return CResearchBuilding::GetStatusText();
}

void CFountain::GetServicedObjects(int nKind, Base::TList<IGameMapObjBase>& aObjs) const
{
    aObjs.RemoveAll();
    Base::TList<CMapObj> aServed;
    // Kind 0 asks for the patients, any other kind for the units being upgraded. The list was
    // emptied first, so it stays empty when that service is not running.
    if (nKind != 0 && IsUpgrading())
        CollectUpgradeSubjects(aServed);
    else if (nKind == 0 && IsServicingPatient())
        CollectPatients(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aObjs.Add(aServed[i]);
}

void CFountain::GetServicedPositions(Base::TStack<SPos>& aPositions) const
{
    aPositions.RemoveAll();
    Base::TList<CMapObj> aServed;
    // Patients take precedence: while both services run, only their positions are returned.
    if (IsServicingPatient())
        CollectPatients(aServed);
    else if (IsUpgrading())
        CollectUpgradeSubjects(aServed);
    for (int i = 0; i < aServed.Count(); ++i)
        aPositions.Add(aServed[i]->GetPos());
}

// Leaves flagging and CMapObj::OnDestroy to the caller, so that CFireDome::Destroy can clear its
// tower part in between.
void CFountain::OnDestroyFountain()
{
    m_link.Clear();
    CResearchBuilding::OnDestroy();
    DestroyWorkers();
    CUpgrader::SetCentreTile(nullptr);
    if (m_pFireField)
        std::exchange(m_pFireField, nullptr)->Destroy();
}

void CFountain::Destroy()
{
    // A second call returns here, so the teardown runs once.
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnDestroyFountain();
    CMapObj::OnDestroy();
}

} // namespace Game

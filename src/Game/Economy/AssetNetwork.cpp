/*
 * Keeps the resource store, the power system and the building counts that an owner's buildings
 * share on a pipe network. AddBuilding counts a building, asks power for it, offers it techs and
 * then tells the site plan listeners. Arriving resources only mark the network in a shared list;
 * OnPreTick later fires the listeners, who pay from the store inside the call. The network is the
 * sink of its own power system, whose callbacks keep the team's pool and power total up to date.
 * Destroy has to run before the object is freed, and OnGameCreated resets the shared lists and
 * ids.
 */
#include "Game/Economy/AssetNetwork.h"

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/StandIn.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Dock.h"
#include "Game/World/GameTile.h"
#include "GameBase/Balance.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechSource.h"
#include "GameBase/TechSummary.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
// The largest amount one AddResource call accepts: 100000 passes, 100001 is treated as 0.
constexpr int c_nMaxAdd = 100000;
constexpr int c_cMaxSavedTiles = 4;

// OnGameCreated sets this back to 1, so an id is unique only within one game.
int s_idNext = 1;

// A local static is built on first use, so the list does not depend on the order in which globals
// are initialized.
Base::TList<CAssetNetwork>& AllNetworks()
{
    static Base::TList<CAssetNetwork> s_aNetworks;
    return s_aNetworks;
}

// The networks that received resources since the last tick, in the order they first did.
Base::TList<CAssetNetwork>& ChangedNetworks()
{
    static Base::TList<CAssetNetwork> s_aChanged;
    return s_aChanged;
}

// Reports a wrong type and also returns the answer. Callers test it before they subtract
// MO_BUILDING_START, so such a type does not index the count arrays.
bool IsCountedType(MO_TYPE type)
{
    BASE_ASSERT_TEXT(IsBuildingType(type), "CBuilding::IsBuilding(type)");
    return IsBuildingType(type);
}

// Used for the asserts of the Spend methods only. What they refuse afterwards is a negative
// amount, not one that is too large.
bool IsSpendable(int n)
{
    return n >= 0 && n < 100000;
}

// Null for a missing owner and also for one that is not a CPlayer, so callers need a single test.
CPlayer* AsPlayer(IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->CastToPlayer() : nullptr;
}

IPlayerStats* StatsOf(IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->GetPlayerStats() : nullptr;
}

// The teammates' networks on the same pipe network, never the owner's own.
template <class FN>
void ForEachTeammateNetwork(const CAssetNetwork* pNetwork, FN fn)
{
    CPipeNetwork* pPipes = pNetwork->GetPipeNetwork();
    IGamePlayer* pOwner = pNetwork->GetOwner();
    IGameTeam* pTeam = pOwner ? pOwner->GetTeam() : nullptr;
    // An owner without a team has nobody to share with. A destroyed network has dropped its pipe
    // network and ends here too.
    if (!pPipes || !pTeam)
        return;
    const Base::TList<IGamePlayer>& aPlayers = pTeam->GetPlayers();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (aPlayers[i] != pOwner)
            if (const CAssetNetwork* pOther = pPipes->GetAssetNetwork(aPlayers[i]))
                fn(pOther);
}

} // namespace

// ---- module ----

CAssetNetwork* CAssetNetwork::Create(IGamePlayer* pOwner, CPipeNetwork* pPipeNetwork)
{
    // The AI is told after the constructor has finished, when the network is already known to its
    // pipe network, its owner and the global list. Constructing a network directly would skip this
    // notice.
    auto* pNetwork = new CAssetNetwork(pOwner, pPipeNetwork);
    if (g_psinkAi)
        g_psinkAi->OnAssetNetworkCreated(pNetwork);
    return pNetwork;
}

// The id is taken first because the trace and the power system's name use it. The pipe network and
// the owner receive the pointer before the power sink is set and before the network joins the
// global list, so their AddAssetNetwork must not count on either.
CAssetNetwork::CAssetNetwork(IGamePlayer* pOwner, CPipeNetwork* pPipeNetwork)
    : m_pOwner(pOwner), m_pPipeNetwork(pPipeNetwork)
{
    m_id = s_idNext++;
    BASE_TRACE(c_nChannel, 3, u"Creating AssetNetwork ID = %d\n", m_id);
    if (m_pPipeNetwork)
        m_pPipeNetwork->AddAssetNetwork(this);
    if (CPlayer* pPlayer = AsPlayer(pOwner))
        pPlayer->AddAssetNetwork(this);
    m_power.SetName(Base::CString(60, u"PWR SYS on AssetNetwork(%d)", m_id));
    m_power.SetSink(this);
    AllNetworks().Add(this);
}

// Expects OnDestroy to have run: leaving the pipe network, the owner and the shared lists happens
// there, not here.
CAssetNetwork::~CAssetNetwork()
{
    // Listeners are let go before the network goes, so none is left by now.
    BASE_ASSERT_TEXT(m_aResourceListeners.IsEmpty(), "m_aListenersAddResources.IsEmpty()");
    // Power left behind was asserted at destruction; the system must not assert twice.
    if (!m_power.IsEmpty())
        m_power.SetSink(nullptr);
}

// The networks of the last game must be gone by now. The lists drop only their pointers here; no
// network is destroyed.
void CAssetNetwork::OnGameCreated()
{
    BASE_ASSERT_TEXT(AllNetworks().IsEmpty(), "s_aAssetNetworks.IsEmpty()");
    AllNetworks().RemoveAll();
    ChangedNetworks().RemoveAll();
    s_idNext = 1;
}

const Base::TList<CAssetNetwork>& CAssetNetwork::GetAll()
{
    return AllNetworks();
}

// AddResource marks a network however often it is called, and this fires each marked network once.
// Purchases therefore happen at one point of the tick and not in the middle of a delivery.
void CAssetNetwork::OnPreTick()
{
    if (ChangedNetworks().IsEmpty())
        return;
    // Networks that receive resources while the listeners run fire on the next tick.
    Base::TList<CAssetNetwork> aFiring(ChangedNetworks());
    ChangedNetworks().RemoveAll();
    // A listener may destroy a network that comes later in the copy, so the flag is read just
    // before each one fires.
    for (int i = 0; i < aFiring.Count(); ++i)
        if (!aFiring[i]->m_bDestroyed)
            aFiring[i]->FireAddResources();
}

// True from the first mark until the next OnPreTick empties the list. The cast is needed only
// because the list holds non-const pointers; the network is not changed.
bool CAssetNetwork::IsChangedThisTick() const
{
    return ChangedNetworks().Contains(const_cast<CAssetNetwork*>(this));
}

// AddUnique leaves a network that is already marked at its place, so the firing order is that of
// the first marks.
void CAssetNetwork::NoteChanged()
{
    ChangedNetworks().AddUnique(this);
}

Base::CString CAssetNetwork::GetDescription() const
{
    return DescriptionText(*this);
}

void CAssetNetwork::AppendDescription(Base::CTextBuffer& text) const
{
    text.AppendLiteral(u"AssetNetwork ");
    text.AppendDecimal(m_id);
}

// ---- life ----

void CAssetNetwork::Destroy()
{
    // OnDestroy sets the flag, so a second call does nothing.
    if (m_bDestroyed)
        return;
    // Flagging releases the listeners, so they let go while the buildings and the pipe network are
    // still in place.
    if (!IsFlaggedForDeletion())
        FlagForDeletion();
    OnDestroy();
}

void CAssetNetwork::OnDestroy()
{
    // Set before anything else, so that a Destroy called again from one of the callbacks below
    // returns at once.
    m_bDestroyed = true;
    BASE_TRACE(c_nChannel, 3, u"OnDestroy() AssetNetwork ID = %d\n", m_id);
    // Only the first building left behind is reported, with the total; the loop after it moves
    // them all out.
    for (int i = 0; i < m_aBuildings.Count(); ++i)
        if (m_aBuildings[i]->GetAssetNetwork() == this)
        {
            BASE_TRACE(c_nChannel, 2,
                       u"AssetNetwork is being destroyed, but a building is still in it! First building=%s.  Total "
                       u"buildings still in asset network=%d\n",
                       m_aBuildings[i]->GetPowerConsumerName().c_str(), m_aBuildings.Count());
            BASE_ASSERT_TEXT(false, "0");
            break;
        }
    // A building left behind would keep a network that is about to be freed: it leaves first.
    Base::TList<CBuilding> aLeft(m_aBuildings);
    // Works on the copy because leaving may change m_aBuildings. The network is compared again for
    // each building, since an earlier one's departure may have moved it.
    for (int i = 0; i < aLeft.Count(); ++i)
        if (aLeft[i]->GetAssetNetwork() == this)
        {
            // A building already in transfer keeps that state: whoever began the transfer has to
            // end it. Only a transfer begun here is ended here.
            const bool bTransferring = aLeft[i]->IsTransferring();
            if (!bTransferring)
                aLeft[i]->BeginTransfer();
            aLeft[i]->SetAssetNetwork(nullptr);
            if (!bTransferring)
                aLeft[i]->EndTransfer();
        }
    // Checked after the buildings have left, so that power they supplied or used no longer counts.
    if (m_power.GetPowerAvail() != 0)
    {
        BASE_TRACE(c_nChannel, 2, u"PowerAvail Not Zero %d\n", m_power.GetPowerAvail());
        BASE_ASSERT_TEXT(false, "0");
    }
    // Usually finds nothing after FlagForDeletion; it catches a listener that registered while the
    // buildings were leaving.
    ReleaseListeners();
    AllNetworks().Remove(this);
    if (m_pPipeNetwork)
        m_pPipeNetwork->RemoveAssetNetwork(this);
    if (CPlayer* pPlayer = AsPlayer(m_pOwner))
        pPlayer->RemoveAssetNetwork(this);
    if (g_psinkGFX)
        g_psinkGFX->OnAssetNetworkDestroyed(this);
    // Removed after the callbacks above, since one of them could mark the network again and leave
    // a pointer to a freed object for OnPreTick.
    ChangedNetworks().Remove(this);
    m_power.CheckEmpty();
    // Dropped only after the steps that may need it. From here on the tech queries give null or
    // false, and the shared and leeched power are 0.
    m_pPipeNetwork = nullptr;
}

// ---- buildings ----

void CAssetNetwork::AddBuilding(CBuilding* pBuilding)
{
    // The assert reports a second add and the test refuses it, so no building is counted twice.
    BASE_ASSERT_TEXT(!m_aBuildings.Contains(pBuilding), "!m_aBuildings.Contains(pBuilding)");
    if (m_aBuildings.Contains(pBuilding))
        return;
    BASE_TRACE(c_nChannel, 3, u"AddBuilding(): %s to %s\n", pBuilding->GetPowerConsumerName().c_str(),
               GetDescription().c_str());
    if (IsCountedType(pBuilding->GetType()))
        ++m_acBuildings[pBuilding->GetType() - MO_BUILDING_START];
    m_aBuildings.Add(pBuilding);
    auto* pUser = dynamic_cast<CTechUser*>(pBuilding);
    if (pUser)
        m_aTechUsers.Add(pUser);
    // Power comes before the techs and the listeners come last, so OnBuildingAdded sees a building
    // that is counted, has been through the power step and has been offered the techs.
    UpdateBuildingPower(pBuilding, true);
    if (pUser)
        if (CTechSummary* pSummary = GetTechSummary())
            pSummary->OfferTechsTo(*pUser, false, 1);
    FireBuildingAdded(pBuilding);
}

void CAssetNetwork::RemoveBuilding(CBuilding* pBuilding)
{
    // An unknown building is ignored without a report, which keeps the counts from falling below
    // the members really held.
    if (!m_aBuildings.Contains(pBuilding))
        return;
    BASE_TRACE(c_nChannel, 3, u"RemoveBuilding(): %s from %s\n", pBuilding->GetPowerConsumerName().c_str(),
               GetDescription().c_str());
    if (IsCountedType(pBuilding->GetType()))
        --m_acBuildings[pBuilding->GetType() - MO_BUILDING_START];
    if (auto* pUser = dynamic_cast<CTechUser*>(pBuilding))
        m_aTechUsers.Remove(pUser);
    // Off the list before its power is withdrawn, so callbacks from the power system no longer
    // find it among the members.
    m_aBuildings.Remove(pBuilding);
    UpdateBuildingPower(pBuilding, false);
}

// ---- techs ----

namespace
{

IGameTeam* TeamOfOwner(const IGamePlayer* pOwner)
{
    return pOwner ? pOwner->GetTeam() : nullptr;
}

bool IsFootball()
{
    return CGame::GameSettings()->core.nGameType == SGameSettings::GT_FOOTBALL;
}

} // namespace

bool CAssetNetwork::HasTechSummary() const
{
    return m_pPipeNetwork && m_pPipeNetwork->HasTechSummary(TeamOfOwner(m_pOwner));
}

CTechSummary* CAssetNetwork::GetTechSummary() const
{
    return m_pPipeNetwork ? m_pPipeNetwork->GetTechSummary(TeamOfOwner(m_pOwner)) : nullptr;
}

const CTechSummary* CAssetNetwork::GetTechSummaryOrEmpty() const
{
    return m_pPipeNetwork ? m_pPipeNetwork->GetTechSummaryOrEmpty(TeamOfOwner(m_pOwner)) : nullptr;
}

// 0 stands both for no summary and for whatever the summary itself reports as 0.
float CAssetNetwork::GetHighestTechLevelAvailable(GAME_TECH tech) const
{
    const CTechSummary* pSummary = GetTechSummary();
    return pSummary ? pSummary->GetHighestLevelAvailable(tech) : 0.0f;
}

// A building of unknown specialty counts as a source only in a football game.
// UnregisterResearchTech has the same condition turned around; the two must change together, or a
// source would stay attached.
void CAssetNetwork::RegisterResearchTech(CResearchBuilding* pBuilding)
{
    if (pBuilding->GetSpecialty() == GT_UNKNOWN && !IsFootball())
        return;
    RegisterTechSource(pBuilding);
}

void CAssetNetwork::UnregisterResearchTech(CResearchBuilding* pBuilding)
{
    if (pBuilding->GetSpecialty() != GT_UNKNOWN || IsFootball())
        UnregisterTechSource(pBuilding);
}

void CAssetNetwork::RegisterTechSource(CResearchBuilding* pBuilding)
{
    CTechSummary* pSummary = GetTechSummary();
    if (!pSummary)
        return;
    pBuilding->AttachTechSummary(pSummary);
    // The pipe network cannot be null here: without one GetTechSummary has given null and the
    // method has returned.
    if (IGameTeam* pTeam = TeamOfOwner(m_pOwner))
        m_pPipeNetwork->AddTeam(pTeam);
}

void CAssetNetwork::UnregisterTechSource(CResearchBuilding* pBuilding)
{
    if (HasTechSummary())
        pBuilding->DetachTechSummary();
}

void CAssetNetwork::UpdateBuildingPower(CBuilding* pBuilding, bool bAdd)
{
    // Asked only when adding: a building that can no longer be powered must still be able to leave
    // the system.
    if (bAdd && !pBuilding->CanBePowered())
        return;
    // The building leaves the pool it is in, which may belong to another pipe network, before it
    // is handled here. The add path pools it again only if it stays without power.
    if (CPipeNetwork* pContext = pBuilding->GetPowerConsumerContext())
        pContext->RemoveFromTeamPool(pBuilding);
    if (bAdd)
    {
        // A building that has power or already waits here must not enter the system a second time.
        if (pBuilding->IsPowered() || m_power.GetWaitingConsumers().Find(pBuilding) >= 0)
            return;
        m_power.AddPowerConsumer(pBuilding);
        // AddPowerConsumer may have powered it at once, so the state is read again. Only a
        // building still without power goes to the team's pool, where a teammate's power may serve
        // it.
        if (!pBuilding->IsPowered() && m_pPipeNetwork)
            m_pPipeNetwork->AddToTeamPool(pBuilding);
        return;
    }
    if (pBuilding->IsPowered() || pBuilding->IsWaiting())
        m_power.RemovePowerConsumer(pBuilding);
}

void CAssetNetwork::AddPoweredBuildingOfType(MO_TYPE type)
{
    if (IsCountedType(type))
        ++m_acPowered[type - MO_BUILDING_START];
}

void CAssetNetwork::RemovePoweredBuildingOfType(MO_TYPE type)
{
    if (!IsCountedType(type))
        return;
    // The reference makes the decrement act on the stored count. Beyond the assert, the test keeps
    // it from going below 0.
    int& c = m_acPowered[type - MO_BUILDING_START];
    BASE_ASSERT_TEXT(c > 0, "m_acPowered[type - MO_BUILDING_START] > 0");
    if (c > 0)
        --c;
}

// There is no range check here or in OwnCount: the type must have passed IsCountedType, as it has
// in both callers.
int CAssetNetwork::OwnPoweredCount(MO_TYPE type) const
{
    return m_acPowered[type - MO_BUILDING_START];
}

int CAssetNetwork::OwnCount(MO_TYPE type) const
{
    return m_acBuildings[type - MO_BUILDING_START];
}

// With 2 powered buildings here and teammates holding 1 and 3 on the same pipe network, the answer
// is 6, or 2 without bTeammates. A type that is no building gives 0.
int CAssetNetwork::CountPoweredBuildingsOfType(MO_TYPE type, bool bTeammates) const
{
    if (!IsCountedType(type))
        return 0;
    int c = OwnPoweredCount(type);
    if (bTeammates)
        ForEachTeammateNetwork(this, [&](const CAssetNetwork* pOther) { c += pOther->OwnPoweredCount(type); });
    return c;
}

int CAssetNetwork::CountBuildingsOfType(MO_TYPE type, bool bTeammates) const
{
    if (!IsCountedType(type))
        return 0;
    int c = OwnCount(type);
    if (bTeammates)
        ForEachTeammateNetwork(this, [&](const CAssetNetwork* pOther) { c += pOther->OwnCount(type); });
    return c;
}

void CAssetNetwork::MergeFrom(CAssetNetwork* pOld)
{
    BASE_TRACE(c_nChannel, 3, u"Merging %s into %s\n", pOld->GetDescription().c_str(), GetDescription().c_str());
    BASE_ASSERT_TEXT(m_pOwner == pOld->GetPlayer(), "m_pPlayer == pOldAssetNetwork->GetPlayer()");
    // A copy, since each move takes a building out of pOld while the loops still run.
    Base::TList<CBuilding> aBuildings(pOld->m_aBuildings);
    for (int i = 0; i < aBuildings.Count(); ++i)
    {
        BASE_ASSERT_TEXT(aBuildings[i]->GetAssetNetwork() == pOld, "pBuilding->GetAssetNetwork() == pOldAssetNetwork");
        aBuildings[i]->BeginTransfer();
    }
    // All buildings are in transfer before the first one moves, and all have moved before the
    // first transfer ends. Ending them one by one would show callbacks a network that is only half
    // merged. A building may be destroyed during the moves, so each later pass tests for that.
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (!aBuildings[i]->IsDestroyed())
            aBuildings[i]->SetAssetNetwork(this);
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (!aBuildings[i]->IsDestroyed())
            aBuildings[i]->EndTransfer();
    // The warehouses carried the capacity and their shares of the resources in their own moves.
    pOld->MoveListenersTo(this);
}

// ---- resources ----

int CAssetNetwork::AddResource(RES_TYPE type, int nAmount)
{
    // An amount outside 0 to 100000 is traced and then handled as 0 instead of ending the call.
    if (nAmount < 0 || nAmount > c_nMaxAdd)
    {
        BASE_TRACE(c_nChannel, 1, u"AddResource() was given an invalid amount: %d\n", nAmount);
        nAmount = 0;
    }
    // A full store ends the call before any notice or mark, so a gatherer that keeps trying does
    // not repeat the warnings.
    if (m_store.IsFull())
        return 0;
    const int nTaken = m_store.Add(type, nAmount);
    BASE_TRACE_PARTS(c_nChannel, 3, u"Adding ", nAmount, u" ", GetResourceName(type, false), u" to ", *this, u"\n");
    if (m_pOwner)
    {
        // With 50 offered and room for 30, nTaken is 30 and the full notice goes out. The
        // nearly-full notice is only for an amount taken whole. Without an owner neither is sent.
        if (nTaken < nAmount)
            FireStorageFull();
        else if (m_store.IsNearlyFull())
            FireStorageNearlyFull();
    }
    // The listeners are not told here; OnPreTick does that, so they cannot spend while the caller
    // is still adding.
    NoteChanged();
    return nTaken;
}

// What the store refuses is not reported back. A caller that has to keep the rest needs
// AddResource for each type.
void CAssetNetwork::AddResources(const SResources& res)
{
    AddGas(res.nGas);
    AddPeople(res.nPeople);
    AddGrunk(res.nGrunk);
}

int CAssetNetwork::AddGatheredResource(RES_TYPE type, int nAmount)
{
    // AddResource would mark the network and could send notices even for 0, so nothing gathered
    // ends here.
    if (nAmount == 0)
        return 0;
    // What the store refuses stays with the gatherer and is counted when it is taken later.
    const int nTaken = AddResource(type, nAmount);
    // Stock handed out before the game starts does not count as gathered, and afterwards only the
    // part really taken does.
    if (CGame::IsGameStarted() && nTaken > 0)
        if (IPlayerStats* pStats = StatsOf(m_pOwner))
            pStats->AddGathered(type, nTaken);
    return nTaken;
}

void CAssetNetwork::AddGatheredResources(const SResources& res)
{
    AddGatheredResource(RES_GRUNK, res.nGrunk);
    AddGatheredResource(RES_PEOPLE, res.nPeople);
    AddGatheredResource(RES_GAS, res.nGas);
}

int CAssetNetwork::RefundResource(RES_TYPE type, int nAmount)
{
    if (nAmount == 0)
        return 0;
    const int nTaken = AddResource(type, nAmount);
    // The whole amount leaves the spent statistic, even if the store took less: a refund of 80
    // with room for 50 returns 50 and lowers the statistic by 80.
    if (IPlayerStats* pStats = StatsOf(m_pOwner))
        pStats->RemoveSpent(type, nAmount);
    return nTaken;
}

void CAssetNetwork::RefundResources(const SResources& res)
{
    RefundResource(RES_GRUNK, res.nGrunk);
    RefundResource(RES_PEOPLE, res.nPeople);
    RefundResource(RES_GAS, res.nGas);
}

// nAmount goes in as the wish and comes out as what moved. Asked for 100 with 70 in store and a
// receiver that takes 40, it becomes 70, then 40, and the result is false. A transfer to itself
// succeeds and changes nothing.
bool CAssetNetwork::TransferResource(CAssetNetwork* pOther, RES_TYPE type, int& nAmount)
{
    if (pOther == this)
        return true;
    const int nAsked = nAmount;
    nAmount = std::min(nAmount, m_store.GetAmount(type));
    // The receiver is credited first and only what it took is spent below, so a nearly full
    // receiver costs the giver nothing extra.
    nAmount = std::min(nAmount, pOther->AddResource(type, nAmount));
    // Spends on the store directly, since SpendChecked would also count the amount as spent; a
    // transfer counts as given and received.
    m_store.Spend(type, nAmount);
    if (IPlayerStats* pStats = StatsOf(m_pOwner))
        pStats->AddGiven(type, nAmount);
    if (IPlayerStats* pStats = StatsOf(pOther->m_pOwner))
        pStats->AddReceived(type, nAmount);
    return nAmount == nAsked;
}

bool CAssetNetwork::SpendChecked(const SResources& res)
{
    // Read before paying, because the payment itself may make the room the docks wait for.
    const bool bWasFullForPeople = m_store.IsFullForPeople();
    // All or nothing: if one type falls short, no type is taken. The owner's listeners then get
    // the need less the stock of each type: 100 needed with 60 held gives 40, and a type that is
    // covered gives 0 or less.
    if (!m_store.Spend(res))
    {
        if (CPlayer* pPlayer = AsPlayer(m_pOwner))
            pPlayer->NotifyListeners(this, res.nGrunk - m_store.nGrunk, res.nPeople - m_store.nPeople,
                                     res.nGas - m_store.nGas);
        return false;
    }
    if (IPlayerStats* pStats = StatsOf(m_pOwner))
    {
        if (res.nGrunk != 0)
            pStats->AddSpent(RES_GRUNK, res.nGrunk);
        if (res.nPeople != 0)
            pStats->AddSpent(RES_PEOPLE, res.nPeople);
        if (res.nGas != 0)
            pStats->AddSpent(RES_GAS, res.nGas);
    }
    if (bWasFullForPeople)
        NotifyDocksSpaceAvailable();
    return true;
}

bool CAssetNetwork::SpendResources(const SResources& res)
{
    BASE_ASSERT_TEXT(IsSpendable(res.nGrunk), "res.nGrunk >= 0 && res.nGrunk < 100000");
    BASE_ASSERT_TEXT(IsSpendable(res.nPeople), "res.nPeople >= 0 && res.nPeople < 100000");
    BASE_ASSERT_TEXT(IsSpendable(res.nGas), "res.nGas >= 0 && res.nGas < 100000");
    // A negative amount would add to the store: refused after the report.
    if (res.nGrunk < 0 || res.nPeople < 0 || res.nGas < 0)
        return false;
    return SpendChecked(res);
}

// SResources takes grunk, gas and people in that order, unlike NotifyListeners, which takes people
// before gas. The single-type methods differ only in the place they fill.
bool CAssetNetwork::SpendGrunk(int n)
{
    BASE_ASSERT_TEXT(IsSpendable(n), "nAmount >= 0 && nAmount < 100000");
    return n >= 0 && SpendChecked(SResources(n, 0, 0));
}

bool CAssetNetwork::SpendPeople(int n)
{
    BASE_ASSERT_TEXT(IsSpendable(n), "nAmount >= 0 && nAmount < 100000");
    return n >= 0 && SpendChecked(SResources(0, 0, n));
}

bool CAssetNetwork::SpendGas(int n)
{
    BASE_ASSERT_TEXT(IsSpendable(n), "nAmount >= 0 && nAmount < 100000");
    return n >= 0 && SpendChecked(SResources(0, n, 0));
}

bool CAssetNetwork::SpendGrunkAndPeople(int nGrunk, int nPeople)
{
    BASE_ASSERT_TEXT(IsSpendable(nGrunk), "nGrunk >= 0 && nGrunk < 100000");
    BASE_ASSERT_TEXT(IsSpendable(nPeople), "nPeople >= 0 && nPeople < 100000");
    return nGrunk >= 0 && nPeople >= 0 && SpendChecked(SResources(nGrunk, 0, nPeople));
}

// Negative amounts are refused before SpendChecked, as in the other Spend methods, since the store
// would otherwise grow.
bool CAssetNetwork::SpendGrunkAndGas(int nGrunk, int nGas)
{
    BASE_ASSERT_TEXT(IsSpendable(nGrunk), "nGrunk >= 0 && nGrunk < 100000");
    BASE_ASSERT_TEXT(IsSpendable(nGas), "nGas >= 0 && nGas < 100000");
    return nGrunk >= 0 && nGas >= 0 && SpendChecked(SResources(nGrunk, nGas, 0));
}

bool CAssetNetwork::TakeGrunkAndPeople(CResourceStore& dest, int nGrunk, int nPeople)
{
    const bool bWasFullForPeople = m_store.IsFullForPeople();
    // Each type is limited to what is there, so a short store gives a part where SpendChecked
    // would refuse the whole.
    const int g = std::min(m_store.nGrunk, nGrunk);
    const int p = std::min(m_store.nPeople, nPeople);
    // Only what the carrier took leaves the store: nothing is lost between the two.
    const int gTaken = dest.AddGrunk(g);
    const int pTaken = dest.AddPeople(p);
    // Cannot be short, since both amounts were limited to the store's content above; a failure
    // means the store changed in between.
    const bool b = SpendChecked(SResources(gTaken, 0, pTaken));
    BASE_ASSERT_TEXT(b, "b");
    if (bWasFullForPeople && !m_store.IsFullForPeople())
        NotifyDocksSpaceAvailable();
    // True only if both wishes were met in full. Asked for 50 grunk and 10 people with 30 and 10
    // in store and a carrier with room for 8 people, 30 and 8 move and the result is false.
    return g == nGrunk && p == nPeople && gTaken == g && pTaken == p;
}

void CAssetNetwork::AddWarehouse(CBuilding* pBuilding, int nCapacity, const SResources* pInitial)
{
    const bool bWasFullForPeople = m_store.IsFullForPeople();
    // Capacity comes first, so the resources the building brings find room. They go straight into
    // the store: the network is not marked as changed and no storage notice is sent.
    m_store.AddCapacity(nCapacity);
    if (pInitial)
        m_store.AddResources(*pInitial);
    m_aWarehouses.AddUnique(pBuilding);
    if (bWasFullForPeople)
        NotifyDocksSpaceAvailable();
}

void CAssetNetwork::RemoveWarehouse(CBuilding* pBuilding, int nCapacity, bool bForce, SResources* pLost)
{
    // nCapacity has to be the amount that AddWarehouse added for this building, or the store's
    // capacity drifts away from its warehouses.
    m_store.RemoveCapacity(nCapacity, bForce, pLost);
    const bool b = m_aWarehouses.Remove(pBuilding);
    BASE_ASSERT_TEXT(b, "b");
}

void CAssetNetwork::NotifyDocksSpaceAvailable()
{
    // The docks among the member buildings, in the order they joined; from a copy, since the
    // peons restarted may move buildings between networks.
    Base::TList<CDock> aDocks;
    for (int i = 0; i < m_aBuildings.Count(); ++i)
        if (CDock* pDock = m_aBuildings[i]->CastToDock())
            aDocks.Add(pDock);
    // A dock woken earlier in the loop may lead to the end of a later one, so each is tested just
    // before its call.
    for (int i = 0; i < aDocks.Count(); ++i)
        if (!aDocks[i]->IsDestroyed())
            aDocks[i]->OnSpaceNowAvailable();
}

// ---- notices ----

void CAssetNetwork::FireAddResources()
{
    // Listeners pay inside the call, so the first registered are served first, until the store
    // holds nothing more.
    const Base::TStack<SResourceListener> aListeners = m_aResourceListeners;
    for (int i = 0; i < aListeners.Count(); ++i)
    {
        CAssetNetworkSink* pSink = aListeners[i].pSink;
        // The live list is asked before the sink is touched: one that an earlier listener took off
        // the list may already be freed, and only its address is compared.
        if (!HasResourceListener(pSink) || pSink->IsSinkDestroyed())
            continue;
        BASE_TRACE(c_nChannel, 3, u"Firing AddResources for %s\n", aListeners[i].strName.c_str());
        pSink->OnResourcesAdded(this);
        // Listeners further back are left out once nothing remains; they wait until the network is
        // marked and fired again.
        if (m_store.IsStoreEmpty())
            return;
    }
}

namespace
{

// Each listener still registered and not going is told, from a copy: one may stop listening, or
// another may, inside the call.
template <class FN> void TellListeners(const Base::TStack<CAssetNetworkSink*>& aListeners, FN fnTell)
{
    const Base::TStack<CAssetNetworkSink*> aSinks = aListeners;
    // The live list is searched before the sink is used, because a sink removed during an earlier
    // call may no longer exist.
    for (int i = 0; i < aSinks.Count(); ++i)
        if (aListeners.FindLast(aSinks[i]) >= 0 && !aSinks[i]->IsSinkDestroyed())
            fnTell(aSinks[i]);
}

// Takes off one entry, the last one that matches. A sink that is on the list twice has to be
// removed twice.
bool RemoveListener(Base::TStack<CAssetNetworkSink*>& aListeners, CAssetNetworkSink* pSink)
{
    const int i = aListeners.FindLast(pSink);
    if (i < 0)
        return false;
    aListeners.RemoveAt(i);
    return true;
}

} // namespace

void CAssetNetwork::FireStorageFull()
{
    // The front end has no storage-full notice of its own: only the listeners hear of it.
    TellListeners(m_aLowStorageListeners, [&](CAssetNetworkSink* p) { p->OnStorageFull(m_pOwner, this); });
}

void CAssetNetwork::FireStorageNearlyFull()
{
    // The front end hears only of the network of the player at this machine; the listeners below
    // hear of any owner's.
    if (g_psinkGFX && m_pOwner && m_pOwner == g_pInteractivePlayer)
        g_psinkGFX->OnLowStorageWarning(this);
    TellListeners(m_aLowStorageListeners, [&](CAssetNetworkSink* p) { p->OnStorageNearlyFull(m_pOwner, this); });
}

// The listeners are told before the player, so the player's own reaction sees whatever they have
// already changed.
void CAssetNetwork::FireLowPower()
{
    TellListeners(m_aLowPowerListeners, [&](CAssetNetworkSink* p) { p->OnLowPower(this); });
    if (CPlayer* pPlayer = AsPlayer(m_pOwner))
        pPlayer->OnLowPower();
}

bool CAssetNetwork::RemoveLowStorageListener(CAssetNetworkSink* pSink)
{
    return RemoveListener(m_aLowStorageListeners, pSink);
}

bool CAssetNetwork::RemoveLowPowerListener(CAssetNetworkSink* pSink)
{
    return RemoveListener(m_aLowPowerListeners, pSink);
}

// The listeners are told from a copy: a plan may convert and a yard may stop listening inside.
void CAssetNetwork::FireBuildingAdded(CBuilding* pBuilding)
{
    const Base::TStack<CAssetNetworkSink*> aSinks = m_aSitePlanListeners;
    for (int i = 0; i < aSinks.Count(); ++i)
        if (m_aSitePlanListeners.FindLast(aSinks[i]) >= 0)
            aSinks[i]->OnBuildingAdded(pBuilding, this);
}

// ---- power ----

int CAssetNetwork::GetPowerShared() const
{
    IGameTeam* pTeam = m_pOwner ? m_pOwner->GetTeam() : nullptr;
    // Passes the last reported figure, not the current one, because that is the share
    // AdjustTeamPower has put into the team's total so far.
    return m_pPipeNetwork && pTeam ? m_pPipeNetwork->GetSharedPowerInUse(pTeam, m_powerLastReported) : 0;
}

int CAssetNetwork::GetPowerLeeched() const
{
    return m_pPipeNetwork ? m_pPipeNetwork->GetLeechedPower(m_pOwner) : 0;
}

// A building that got power must no longer wait in a team pool. The static_cast is unchecked, so
// every consumer handed to m_power has to be a CBuilding, as UpdateBuildingPower ensures for its
// own.
void CAssetNetwork::OnPowerConsumerPowered(CPowerConsumer* pConsumer)
{
    if (CPipeNetwork* pContext = pConsumer->GetPowerConsumerContext())
        pContext->RemoveFromTeamPool(static_cast<CBuilding*>(pConsumer));
}

void CAssetNetwork::OnPowerConsumerUnpowered(CPowerConsumer* pConsumer, bool bMoved)
{
    // Only a moved building that needs power and is not already pooled with this pipe network is
    // added, which avoids a double entry.
    if (bMoved && pConsumer->GetPowerRequirement() > 0 && m_pPipeNetwork &&
        pConsumer->GetPowerConsumerContext() != m_pPipeNetwork)
        m_pPipeNetwork->AddToTeamPool(static_cast<CBuilding*>(pConsumer));
}

void CAssetNetwork::OnPowerChanged()
{
    const int nAvail = m_power.GetPowerAvail();
    if (nAvail != m_powerLastReported)
    {
        // The team's total is kept by differences: 20 reported before and 12 available now gives
        // -8. Skipping a change here would leave the total wrong from then on.
        const int nDiff = nAvail - m_powerLastReported;
        // Stored before the team is adjusted, so a call that comes back here during the adjustment
        // does not report the same difference twice.
        m_powerLastReported = nAvail;
        IGameTeam* pTeam = m_pOwner ? m_pOwner->GetTeam() : nullptr;
        if (m_pPipeNetwork && pTeam)
            m_pPipeNetwork->AdjustTeamPower(pTeam, nDiff);
    }
    // A request equal to the maximum is no shortage. The notice repeats with every power change
    // for as long as the request is higher.
    if (m_power.GetPowerMax() < m_power.GetPowerRequested())
        FireLowPower();
}

// ---- stage data ----

void CAssetNetwork::SaveAll(Base::CDualOutBuffer& out)
{
    // Networks, and the buildings of each, in tile order: a stage loaded and saved again gives the
    // same bytes whatever order its buildings joined in.
    struct SSaved
    {
        const CAssetNetwork* pNetwork;
        std::vector<int> aiTiles;
    };
    std::vector<SSaved> aSaved;
    const Base::TList<CAssetNetwork>& aAll = AllNetworks();
    for (int i = 0; i < aAll.Count(); ++i)
    {
        const CAssetNetwork* pNetwork = aAll[i];
        // A network without buildings has no tile by which loading could find it. Skipping it also
        // guarantees a first tile for the sort below.
        if (pNetwork->m_aBuildings.IsEmpty())
            continue;
        SSaved saved{pNetwork, {}};
        // Storage buildings first, then the others, four at most.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::vector<int> aiPass;
            for (int j = 0; j < pNetwork->m_aBuildings.Count(); ++j)
            {
                CBuilding* pBuilding = pNetwork->m_aBuildings[j];
                if (pNetwork->m_aWarehouses.Contains(pBuilding) == (pass == 0))
                    aiPass.push_back(pBuilding->GetTileIndex().i);
            }
            // Sorted within the pass, so storage stays ahead of the rest. Warehouses on tiles 900
            // and 40 and others on 12, 7 and 3 are saved as 40, 900, 3, 7.
            std::sort(aiPass.begin(), aiPass.end());
            for (int iTile : aiPass)
                if (int(saved.aiTiles.size()) < c_cMaxSavedTiles)
                    saved.aiTiles.push_back(iTile);
        }
        aSaved.push_back(saved);
    }
    std::stable_sort(aSaved.begin(), aSaved.end(), [](const SSaved& x, const SSaved& y) {
        return x.aiTiles.front() < y.aiTiles.front();
    });
    // Each network is written as a 1 bit, its resources, a 1 bit and a tile for each saved
    // building, and a 0 bit; one more 0 bit ends the whole list. LoadAll reads exactly this order,
    // so both must change together.
    Base::CBitStream& bits = out.GetBits();
    for (const SSaved& saved : aSaved)
    {
        const CResourceStore& store = saved.pNetwork->m_store;
        bits.PutBit(true);
        // Only the amounts are saved. Capacity is not written, so the buildings must already stand
        // with theirs when LoadAll adds the amounts.
        SResources(store.nGrunk, store.nGas, store.nPeople).Save(out);
        for (int iTile : saved.aiTiles)
        {
            bits.PutBit(true);
            STileIndex(iTile).Save(out);
        }
        bits.PutBit(false);
    }
    bits.PutBit(false);
}

// Needs the buildings in place, since a network is found through the building on a saved tile. A
// false result may come after earlier networks have already received their resources.
bool CAssetNetwork::LoadAll(Base::CDualInBuffer& in)
{
    Base::CBitStream& bits = in.GetBits();
    auto Failed = [&]() { return in.HasError() || bits.IsOverRead(); };
    for (;;)
    {
        const bool bMore = bits.GetBit();
        // Checked before the bit is used: a value read past the end of the data means nothing and
        // could keep the loop going.
        if (Failed())
            return false;
        if (!bMore)
            return true;
        const SResources res(in);
        CAssetNetwork* pTarget = nullptr;
        for (;;)
        {
            const bool bTile = bits.GetBit();
            if (Failed())
                return false;
            if (!bTile)
                break;
            const STilePos tpos = ReadStoredTilePos(in);
            if (Failed())
                return false;
            // Once a network is found, the other tiles are still read, to keep the stream in step.
            // Until then each tile is another try, so a missing first building does not lose the
            // resources.
            if (pTarget || !tpos.IsOnMap())
                continue;
            auto* pBuilding = static_cast<CBuilding*>(tpos.GetGameTile()->FindObjectWithCast(34, true));
            pTarget = pBuilding ? pBuilding->GetAssetNetwork() : nullptr;
        }
        // Amounts a file could make anything of go through the checked add.
        if (pTarget && res.nGrunk >= 0 && res.nGas >= 0 && res.nPeople >= 0)
            pTarget->AddResources(res);
    }
}

// ---- listeners: purchases, site plans and yards ----

namespace
{

// A listener's name in the traces: its game object's description and the tick it registered;
// "?" for a listener that is no game object.
Base::CString ListenerName(const CAssetNetworkSink* pSink)
{
    const auto* pObj = dynamic_cast<const CGameObj*>(pSink);
    if (!pObj)
        return Base::CString(u"?");
    Base::CString str = pObj->GetDescription();
    str += Base::CString(32, u"(Time Added: %d)", ITimeLine::s_ticksNow);
    return str;
}

} // namespace

// A sink registers once; a repeat returns false and leaves the first entry, with its bPipe, as it
// was.
bool CAssetNetwork::AddResourceListener(CAssetNetworkSink* pSink, bool bPipe)
{
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        if (m_aResourceListeners[i].pSink == pSink)
            return false;
    // The name is made now and stored, so later traces can print it without asking the sink.
    SResourceListener listener{pSink, bPipe, ListenerName(pSink)};
    BASE_TRACE(c_nChannel, 3, u"%s registered for AddResources Event on %s\n", listener.strName.c_str(),
               GetDescription().c_str());
    m_aResourceListeners.Add(listener);
    return true;
}

bool CAssetNetwork::RemoveResourceListener(CAssetNetworkSink* pSink)
{
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        if (m_aResourceListeners[i].pSink == pSink)
        {
            BASE_TRACE(c_nChannel, 3, u"%s unregistered for AddResources Event on %s\n",
                       m_aResourceListeners[i].strName.c_str(), GetDescription().c_str());
            m_aResourceListeners.RemoveAt(i);
            return true;
        }
    return false;
}

bool CAssetNetwork::HasResourceListener(const CAssetNetworkSink* pSink) const
{
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        if (m_aResourceListeners[i].pSink == pSink)
            return true;
    return false;
}

bool CAssetNetwork::AddSitePlanListener(CAssetNetworkSink* pSink)
{
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        if (m_aSitePlanListeners[i] == pSink)
            return false;
    m_aSitePlanListeners.Add(pSink);
    return true;
}

bool CAssetNetwork::RemoveSitePlanListener(CAssetNetworkSink* pSink)
{
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        if (m_aSitePlanListeners[i] == pSink)
        {
            m_aSitePlanListeners.RemoveAt(i);
            return true;
        }
    return false;
}

// The listeners add their wants for all types to one total, but only the grunk is returned.
int CAssetNetwork::GetResourceDemand() const
{
    SResources total;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        m_aResourceListeners[i].pSink->AddWantedResources(&total);
    return total.nGrunk;
}

void CAssetNetwork::MoveListenersTo(CAssetNetwork* pInto)
{
    // Collected before anyone is told, since OnNetworkReplaced may change the lists that are being
    // read.
    Base::TStack<CAssetNetworkSink*> aSinks;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        aSinks.Add(m_aResourceListeners[i].pSink);
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        aSinks.Add(m_aSitePlanListeners[i]);
    // Read now because the list is emptied further down.
    const bool bYardsMoved = !m_aResourceListeners.IsEmpty();
    // The warning listeners are carried over whole; each is told once, like the others.
    const Base::TStack<CAssetNetworkSink*> aStorage = std::exchange(m_aLowStorageListeners, {});
    const Base::TStack<CAssetNetworkSink*> aPower = std::exchange(m_aLowPowerListeners, {});
    for (const Base::TStack<CAssetNetworkSink*>* pList : {&aStorage, &aPower})
        for (int i = 0; i < pList->Count(); ++i)
        {
            // Only the warning registrations are carried over here. Resource and site plan
            // listeners have to register with pInto themselves inside OnNetworkReplaced. Without a
            // pInto the warning registrations are dropped.
            if (pInto)
                (pList == &aStorage ? pInto->m_aLowStorageListeners : pInto->m_aLowPowerListeners).Add((*pList)[i]);
            if (aSinks.FindLast((*pList)[i]) < 0)
                aSinks.Add((*pList)[i]);
        }
    for (int i = 0; i < aSinks.Count(); ++i)
        aSinks[i]->OnNetworkReplaced(this, pInto);
    // Emptied after the calls, which clears entries that sinks did not remove themselves; the
    // destructor asserts that no resource listener is left.
    m_aResourceListeners.RemoveAll();
    m_aSitePlanListeners.RemoveAll();
    // The moved yards may take what the merged store holds, on the next tick.
    if (bYardsMoved && pInto)
        pInto->NoteChanged();
}

void CAssetNetwork::ReleaseListeners()
{
    Base::TStack<CAssetNetworkSink*> aSinks;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        aSinks.Add(m_aResourceListeners[i].pSink);
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        aSinks.Add(m_aSitePlanListeners[i]);
    for (const Base::TStack<CAssetNetworkSink*>* pList : {&m_aLowStorageListeners, &m_aLowPowerListeners})
        for (int i = 0; i < pList->Count(); ++i)
            if (aSinks.FindLast((*pList)[i]) < 0)
                aSinks.Add((*pList)[i]);
    // The lists are emptied before the sinks are told, so one that removes itself inside
    // OnNetworkDestroyed finds nothing and does no harm.
    m_aResourceListeners.RemoveAll();
    m_aSitePlanListeners.RemoveAll();
    m_aLowStorageListeners.RemoveAll();
    m_aLowPowerListeners.RemoveAll();
    for (int i = 0; i < aSinks.Count(); ++i)
        aSinks[i]->OnNetworkDestroyed(this);
}

// Listeners are released only on the first flagging and before the base class marks the object, so
// during OnNetworkDestroyed the network does not yet count as flagged.
void CAssetNetwork::FlagForDeletion()
{
    if (!IsFlaggedForDeletion())
        ReleaseListeners();
    CGameObj::FlagForDeletion();
}

} // namespace Game

#include "Game/Economy/AssetNetwork.h"

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

bool IsCountedType(MO_TYPE type)
{
    BASE_ASSERT_TEXT(IsBuildingType(type), "CBuilding::IsBuilding(type)");
    return IsBuildingType(type);
}

bool IsValidAmount(int n)
{
    return n >= 0 && n <= 99999;
}

} // namespace

CAssetNetwork::CAssetNetwork(CPipeNetwork* pPipeNetwork, IGamePlayer* pOwner)
    : m_pPipeNetwork(pPipeNetwork), m_pOwner(pOwner),
      m_power(Base::CString(100, u"%s on %s", pOwner ? pOwner->GetName().c_str() : u"nobody",
                            pPipeNetwork ? pPipeNetwork->GetDescription().c_str() : u"no pipes"))
{
}

CAssetNetwork::~CAssetNetwork()
{
    // Listeners hold a reference while they listen or are let go first, so none is left by now.
    BASE_ASSERT_TEXT(m_aResourceListeners.IsEmpty(), "m_aListenersAddResources.IsEmpty()");
}

void CAssetNetwork::AddBuilding(CBuilding* pBuilding)
{
    BASE_ASSERT_TEXT(!m_aBuildings.Contains(pBuilding), "!m_aBuildings.Contains(pBuilding)");
    if (m_aBuildings.Contains(pBuilding))
        return;
    m_aBuildings.Add(pBuilding);
    m_power.Attach(pBuilding);
    NotifyBuildingAdded(pBuilding);
}

void CAssetNetwork::RemoveBuilding(CBuilding* pBuilding)
{
    if (!m_aBuildings.Remove(pBuilding))
        return;
    m_power.Detach(pBuilding);
}

void CAssetNetwork::SetBuildingPowered(CBuilding* pBuilding, bool bPowered)
{
    m_power.SetPowered(pBuilding, bPowered);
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
    int& c = m_acPowered[type - MO_BUILDING_START];
    BASE_ASSERT_TEXT(c > 0, "m_acPowered[type - MO_BUILDING_START] > 0");
    if (c > 0)
        --c;
}

int CAssetNetwork::OwnPoweredCount(MO_TYPE type) const
{
    return m_acPowered[type - MO_BUILDING_START];
}

int CAssetNetwork::OwnCount(MO_TYPE type) const
{
    int c = 0;
    for (int i = 0; i < m_aBuildings.Count(); ++i)
        if (m_aBuildings[i]->GetType() == type)
            ++c;
    return c;
}

int CAssetNetwork::CountPoweredBuildingsOfType(MO_TYPE type, bool bTeammates) const
{
    if (!IsCountedType(type))
        return 0;
    int c = OwnPoweredCount(type);
    if (bTeammates && m_pPipeNetwork)
    {
        const Base::TList<CAssetNetwork>& aAll = m_pPipeNetwork->GetAssetNetworks();
        for (int i = 0; i < aAll.Count(); ++i)
            if (aAll[i] != this && aAll[i]->GetOwner() && m_pOwner &&
                aAll[i]->GetOwner()->GetTeam() == m_pOwner->GetTeam())
                c += aAll[i]->OwnPoweredCount(type);
    }
    return c;
}

int CAssetNetwork::CountBuildingsOfType(MO_TYPE type, bool bTeammates) const
{
    if (!IsCountedType(type))
        return 0;
    int c = OwnCount(type);
    if (bTeammates && m_pPipeNetwork)
    {
        const Base::TList<CAssetNetwork>& aAll = m_pPipeNetwork->GetAssetNetworks();
        for (int i = 0; i < aAll.Count(); ++i)
            if (aAll[i] != this && aAll[i]->GetOwner() && m_pOwner &&
                aAll[i]->GetOwner()->GetTeam() == m_pOwner->GetTeam())
                c += aAll[i]->OwnCount(type);
    }
    return c;
}

bool CAssetNetwork::SpendResources(const SResources& res)
{
    BASE_ASSERT_TEXT(IsValidAmount(res.nGrunk) && IsValidAmount(res.nGas) && IsValidAmount(res.nPeople),
                     "cost >= 0 && cost <= 99999");
    if (!IsValidAmount(res.nGrunk) || !IsValidAmount(res.nGas) || !IsValidAmount(res.nPeople))
        return false;
    return m_store.Spend(res);
}

bool CAssetNetwork::SpendGrunk(int nAmount)
{
    if (SpendResources(SResources(nAmount, 0, 0)))
        return true;
    // The owner hears of the shortfall (grunk, people, gas); the costly shots rely on it.
    if (CPlayer* pOwner = m_pOwner ? m_pOwner->CastToPlayer() : nullptr)
        pOwner->NotifyListeners(this, nAmount - m_store.nGrunk, 0, 0);
    return false;
}

void CAssetNetwork::AddResources(const SResources& res)
{
    m_store.AddResources(res);
    NotifyResourcesAdded();
}

int CAssetNetwork::AddResource(RES_TYPE type, int nAmount)
{
    const int nAdded = nAmount > 0 ? m_store.Add(type, nAmount) : 0;
    if (nAdded > 0)
        NotifyResourcesAdded();
    return nAdded;
}

void CAssetNetwork::OnPipeNetworkGone()
{
    m_pPipeNetwork = nullptr;
}

// ---- what site plans and yards call ----

bool CAssetNetwork::TakeResourcesInto(CResourceStore& store, int nGrunk, int nPeople)
{
    const int nGrunkHere = m_store.nGrunk < nGrunk ? m_store.nGrunk : nGrunk;
    const int nPeopleHere = m_store.nPeople < nPeople ? m_store.nPeople : nPeople;
    const int nGrunkTaken = nGrunkHere > 0 ? store.AddGrunk(nGrunkHere) : 0;
    const int nPeopleTaken = nPeopleHere > 0 ? store.AddPeople(nPeopleHere) : 0;
    m_store.SpendGrunkAndPeople(nGrunkTaken, nPeopleTaken);
    return nGrunkTaken >= nGrunk && nPeopleTaken >= nPeople;
}

bool CAssetNetwork::AddResourceListener(CAssetNetworkSink* pSink, bool bPipe)
{
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        if (m_aResourceListeners[i].pSink == pSink)
            return false;
    m_aResourceListeners.Add(SResourceListener{pSink, bPipe});
    return true;
}

bool CAssetNetwork::RemoveResourceListener(CAssetNetworkSink* pSink)
{
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        if (m_aResourceListeners[i].pSink == pSink)
        {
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

MO_TYPE CAssetNetwork::GetMissingRequirement(MO_TYPE type) const
{
    const SStructureBalance* pBalance = IsStructureType(type) ? g_balance.FindStructure(type) : nullptr;
    if (!pBalance)
        return MO_UNKNOWN;
    const Base::TStack<MO_TYPE>& aNeeded = pBalance->m_requirements.m_aBuildings;
    for (int i = 0; i < aNeeded.Count(); ++i)
        if (IsBuildingType(aNeeded[i]) && CountBuildingsOfType(aNeeded[i], true) == 0)
            return aNeeded[i];
    return MO_UNKNOWN;
}

int CAssetNetwork::GetResourceDemand() const
{
    SResources total;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        m_aResourceListeners[i].pSink->AddWantedResources(&total);
    return total.nGrunk;
}

// The listeners are told from a copy: a plan may convert and a yard may stop listening inside.
void CAssetNetwork::NotifyBuildingAdded(CBuilding* pBuilding)
{
    const Base::TStack<CAssetNetworkSink*> aSinks = m_aSitePlanListeners;
    for (int i = 0; i < aSinks.Count(); ++i)
        if (m_aSitePlanListeners.FindLast(aSinks[i]) >= 0)
            aSinks[i]->OnBuildingAdded(pBuilding, this);
}

void CAssetNetwork::NotifyResourcesAdded()
{
    Base::TStack<CAssetNetworkSink*> aSinks;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        aSinks.Add(m_aResourceListeners[i].pSink);
    for (int i = 0; i < aSinks.Count(); ++i)
        if (HasResourceListener(aSinks[i]) && !aSinks[i]->IsSinkDestroyed())
            aSinks[i]->OnResourcesAdded(this);
}

void CAssetNetwork::MoveListenersTo(CAssetNetwork* pInto)
{
    Base::TStack<CAssetNetworkSink*> aSinks;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        aSinks.Add(m_aResourceListeners[i].pSink);
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        aSinks.Add(m_aSitePlanListeners[i]);
    const bool bYardsMoved = !m_aResourceListeners.IsEmpty();
    for (int i = 0; i < aSinks.Count(); ++i)
        aSinks[i]->OnNetworkReplaced(this, pInto);
    m_aResourceListeners.RemoveAll();
    m_aSitePlanListeners.RemoveAll();
    // The moved yards may take what the merged store holds now.
    if (bYardsMoved && pInto)
        pInto->NotifyResourcesAdded();
}

void CAssetNetwork::ReleaseListeners()
{
    Base::TStack<CAssetNetworkSink*> aSinks;
    for (int i = 0; i < m_aResourceListeners.Count(); ++i)
        aSinks.Add(m_aResourceListeners[i].pSink);
    for (int i = 0; i < m_aSitePlanListeners.Count(); ++i)
        aSinks.Add(m_aSitePlanListeners[i]);
    m_aResourceListeners.RemoveAll();
    m_aSitePlanListeners.RemoveAll();
    for (int i = 0; i < aSinks.Count(); ++i)
        aSinks[i]->OnNetworkDestroyed(this);
}

void CAssetNetwork::FlagForDeletion()
{
    if (!IsFlaggedForDeletion())
        ReleaseListeners();
    CGameObj::FlagForDeletion();
}

} // namespace Game

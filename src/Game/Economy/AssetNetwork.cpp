#include "Game/Economy/AssetNetwork.h"

#include "Game/Economy/AssetNetworkSink.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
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
    // Sinks hold a reference while they listen, so none is left by now.
    BASE_ASSERT_TEXT(m_apSinks.empty(), "m_apSinks.empty()");
}

void CAssetNetwork::AddBuilding(CBuilding* pBuilding)
{
    BASE_ASSERT_TEXT(!m_aBuildings.Contains(pBuilding), "!m_aBuildings.Contains(pBuilding)");
    if (m_aBuildings.Contains(pBuilding))
        return;
    m_aBuildings.Add(pBuilding);
    m_power.Attach(pBuilding);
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
    return SpendResources(SResources(nAmount, 0, 0));
}

void CAssetNetwork::AddResources(const SResources& res)
{
    m_store.AddResources(res);
    NotifyResourcesAdded();
}

int CAssetNetwork::AddResource(RES_TYPE type, int nAmount)
{
    const int n = nAmount > 0 ? m_store.Add(type, nAmount) : 0;
    if (n > 0)
        NotifyResourcesAdded();
    return n;
}

void CAssetNetwork::OnPipeNetworkGone()
{
    m_pPipeNetwork = nullptr;
}

// ---- sinks ----

void CAssetNetwork::AddSink(CAssetNetworkSink* pSink)
{
    if (pSink && !HasSink(pSink))
        m_apSinks.push_back(pSink);
}

void CAssetNetwork::RemoveSink(CAssetNetworkSink* pSink)
{
    for (size_t i = 0; i < m_apSinks.size(); ++i)
        if (m_apSinks[i] == pSink)
        {
            m_apSinks.erase(m_apSinks.begin() + std::ptrdiff_t(i));
            return;
        }
}

bool CAssetNetwork::HasSink(const CAssetNetworkSink* pSink) const
{
    for (const CAssetNetworkSink* p : m_apSinks)
        if (p == pSink)
            return true;
    return false;
}

void CAssetNetwork::NotifyResourcesAdded()
{
    // A sink told may stop listening: the notice walks a copy.
    const std::vector<CAssetNetworkSink*> apSinks(m_apSinks);
    for (CAssetNetworkSink* pSink : apSinks)
        if (HasSink(pSink) && !pSink->IsSinkDestroyed())
            pSink->OnResourcesAdded(this);
}

} // namespace Game

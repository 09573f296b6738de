#include "Game/Economy/AssetNetwork.h"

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

CAssetNetwork::~CAssetNetwork() = default;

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
}

int CAssetNetwork::AddResource(RES_TYPE type, int nAmount)
{
    return nAmount > 0 ? m_store.Add(type, nAmount) : 0;
}

void CAssetNetwork::OnPipeNetworkGone()
{
    m_pPipeNetwork = nullptr;
}

} // namespace Game

#include "Game/Economy/PipeNetwork.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/Pipe.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

int s_nNextNumber = 1;

CPlayer* AsPlayer(IGamePlayer* pPlayer)
{
    return pPlayer ? pPlayer->CastToPlayer() : nullptr;
}

} // namespace

CPipeNetwork* CPipeNetwork::Create()
{
    auto* pNetwork = new CPipeNetwork();
    pNetwork->m_nNumber = s_nNextNumber++;
    return pNetwork;
}

void CPipeNetwork::ResetNumbering()
{
    s_nNextNumber = 1;
}

Base::CString CPipeNetwork::GetDescription() const
{
    return Base::CString(40, u"Pipe network %d", m_nNumber);
}

CAssetNetwork* CPipeNetwork::GetOrCreateAssetNetwork(IGamePlayer* pPlayer)
{
    if (CAssetNetwork* pNetwork = GetAssetNetwork(pPlayer))
        return pNetwork;
    auto* pNetwork = new CAssetNetwork(this, pPlayer);
    m_aAssetNetworks.Add(pNetwork);
    if (CPlayer* p = AsPlayer(pPlayer))
        p->AddAssetNetwork(pNetwork);
    return pNetwork;
}

CAssetNetwork* CPipeNetwork::GetAssetNetwork(const IGamePlayer* pPlayer) const
{
    for (int i = 0; i < m_aAssetNetworks.Count(); ++i)
        if (m_aAssetNetworks[i]->GetOwner() == pPlayer)
            return m_aAssetNetworks[i];
    return nullptr;
}

void CPipeNetwork::RemoveAssetNetwork(CAssetNetwork* pNetwork)
{
    if (m_aAssetNetworks.Remove(pNetwork))
        pNetwork->OnPipeNetworkGone();
}

void CPipeNetwork::AddPipe(CPipe* pPipe)
{
    m_aPipes.Add(pPipe);
    pPipe->SetPipeNetwork(this);
}

void CPipeNetwork::RemovePipe(CPipe* pPipe)
{
    if (!m_aPipes.Remove(pPipe))
        return;
    pPipe->SetPipeNetwork(nullptr);
    if (m_aPipes.IsEmpty())
        Release();
}

void CPipeNetwork::Absorb(CPipeNetwork* pOther)
{
    if (pOther == this)
        return;
    for (int i = 0; i < pOther->m_aPipes.Count(); ++i)
        AddPipe(pOther->m_aPipes[i]);
    pOther->m_aPipes.RemoveAll();
    Base::TList<CAssetNetwork> aOthers(pOther->m_aAssetNetworks);
    pOther->m_aAssetNetworks.RemoveAll();
    for (int i = 0; i < aOthers.Count(); ++i)
    {
        CAssetNetwork* pFrom = aOthers[i];
        if (CAssetNetwork* pInto = GetAssetNetwork(pFrom->GetOwner()))
        {
            MergeAssetNetwork(pInto, pFrom);
            if (CPlayer* p = AsPlayer(pFrom->GetOwner()))
                p->RemoveAssetNetwork(pFrom);
            pFrom->OnPipeNetworkGone();
            pFrom->FlagForDeletion();
        }
        else
        {
            pFrom->SetPipeNetwork(this);
            m_aAssetNetworks.Add(pFrom);
        }
    }
    pOther->Release();
}

void CPipeNetwork::MergeAssetNetwork(CAssetNetwork* pInto, CAssetNetwork* pFrom)
{
    Base::TList<CBuilding> aBuildings(pFrom->GetBuildings());
    for (int i = 0; i < aBuildings.Count(); ++i)
    {
        CBuilding* pBuilding = aBuildings[i];
        pBuilding->BeginTransfer();
        pBuilding->SetAssetNetwork(pInto);
        pBuilding->EndTransfer();
    }
    const CResourceStore& store = pFrom->GetStore();
    pInto->GetStore().AddCapacity(store.nCapacity);
    pInto->AddResources(store);
    pFrom->MoveListenersTo(pInto);
}

void CPipeNetwork::Release()
{
    for (int i = 0; i < m_aAssetNetworks.Count(); ++i)
        m_aAssetNetworks[i]->OnPipeNetworkGone();
    m_aAssetNetworks.RemoveAll();
    if (!IsFlaggedForDeletion())
        FlagForDeletion();
}

} // namespace Game

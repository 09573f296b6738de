#include "Game/Economy/Pipe.h"

#include "Game/Economy/PipeNetwork.h"
#include "Game/Players/Player.h"
#include "Game/World/GameTile.h"

namespace Game
{

CPipe* CPipe::CreateAt(CGameTile* pTile, CMapObj*)
{
    if (!pTile)
        return nullptr;
    if (CPipe* pPipe = static_cast<CPipe*>(pTile->FindObjectWithCast(47, false)))
        return pPipe;
    return CreateFromRecord(SCreateParams(MO_PIPE, pTile->GetTileIndex(), g_pNeutralPlayer));
}

CPipe* CPipe::CreateFromRecord(const SCreateParams& params)
{
    auto* pPipe = new CPipe();
    SCreateParams own = params;
    own.type = MO_PIPE;
    own.pPlayer = g_pNeutralPlayer;
    pPipe->InitStructure(own);
    pPipe->OnFinishMapObjInit(SFinishInitParams{&own, false});
    return pPipe;
}

CPipe* CPipe::CreateAtForPlayer(STileIndex ti)
{
    return ti.IsOnMap() ? CreateAt(ti.GetGameTile(), nullptr) : nullptr;
}

IGamePipeNetwork* CPipe::GetGamePipeNetwork() const
{
    return m_pNetwork;
}

void CPipe::JoinNeighbours()
{
    static const int c_adx[4] = {1, -1, 0, 0};
    static const int c_ady[4] = {0, 0, 1, -1};
    const STilePos tpos = GetTilePos();
    for (int i = 0; i < 4; ++i)
    {
        const STilePos tposNext(tpos.x + c_adx[i], tpos.y + c_ady[i]);
        if (!tposNext.IsOnMap())
            continue;
        auto* pNext = static_cast<CPipe*>(tposNext.GetGameTile()->FindObjectWithCast(47, false));
        if (!pNext || pNext == this || !pNext->m_pNetwork || pNext->m_pNetwork == m_pNetwork)
            continue;
        if (!m_pNetwork)
            pNext->m_pNetwork->AddPipe(this);
        else
            pNext->m_pNetwork->Absorb(m_pNetwork);
    }
    if (!m_pNetwork)
        CPipeNetwork::Create()->AddPipe(this);
}

void CPipe::SetTile(CGameTile* pTile)
{
    if (pTile == GetTile())
        return;
    if (m_pNetwork)
        m_pNetwork->RemovePipe(this);
    CStructure::SetTile(pTile);
    if (pTile)
        JoinNeighbours();
}

void CPipe::RemovePipe(bool bLeaveResources)
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    RemoveStructure(bLeaveResources);
    OnDestroy();
}

void CPipe::Destroy()
{
    RemovePipe(false);
}

} // namespace Game

#include "Game/Structures/Hut.h"

#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Building.h"
#include "Game/World/MapObjFinder.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

namespace Game
{

CHut* CHut::CreateNeutralHut(STileIndex ti, int cPeople)
{
    auto* pHut = new CHut();
    SCreateParams params(MO_HUT, ti, g_pNeutralPlayer);
    params.fHitPoints = -1.0f;
    const SStructureBalance* pBalance = g_balance.FindStructure(MO_HUT);
    const int cDefault = pBalance ? pBalance->nPeople : -1;
    pHut->m_cPeople = cPeople > 0 ? cPeople : cDefault;
    if (pHut->m_cPeople < 0)
        pHut->m_cPeople = c_cInexhaustible;
    pHut->InitDock(params);
    pHut->InitStructure(params);
    pHut->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pHut;
}

bool CHut::Withdraw(RES_TYPE type, int& nAmount)
{
    if (m_cPeople == c_cInexhaustible)
        return true;
    BASE_ASSERT_TEXT(type == RES_PEOPLE, "type == RES_PEOPLE");
    nAmount = nAmount < m_cPeople ? nAmount : m_cPeople;
    m_cPeople -= nAmount;
    BASE_ASSERT_TEXT(m_cPeople >= 0, "m_cPeople >= 0");
    return m_cPeople == 0;
}

bool CHut::RemoveFromLine(IPeon* pPeon)
{
    if (m_cPeople == 0 && !IsDestroyed() && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(GetId(), 0);
    return CDock::RemoveFromLine(pPeon);
}

CStructure* CHut::ConvertHut(IGamePlayer* pPlayer, MO_TYPE type)
{
    BASE_ASSERT_TEXT(GetTile(), "m_pTile");
    BASE_ASSERT_TEXT(IsOnMap(), "IsOnMap()");
    const STileIndex ti = GetTileIndex();
    SetTile(nullptr);
    CPlayer* pOwner = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    SCreateParams params(type, ti, pPlayer);
    params.fHitPoints = -1.0f;
    CStructure* pBuilding = pOwner && ti.IsOnMap() ? pOwner->CreateBuilding(params) : nullptr;
    if (g_psinkGFX)
        g_psinkGFX->OnHutConverted(pBuilding, pPlayer);
    Destroy();
    return pBuilding;
}

void CHut::SetTile(CGameTile* pTile)
{
    IMapObjFinder* pFinder = GetHutFinder();
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    CStructure::SetTile(pTile);
    if (pFinder && IsOnMap())
        pFinder->OnTileChanged(GetTileIndex());
    OnDockTileChanged(pTile);
}

void CHut::Destroy()
{
    if (IsDestroyed())
        return;
    FlagForDeletion();
    RemoveStructure(true);
    CloseLine();
    OnDestroy();
}

Base::CString CHut::GetDescription() const
{
    return Base::CString(100, u"Hut (holding %d) at %s", m_cPeople, DescribeTile(this).c_str());
}

} // namespace Game

#include "Game/Structures/Grunk.h"

#include "Game/World/GameTile.h"
#include "Game/Players/Player.h"
#include "Game/World/SceneryStructure.h"
#include "Game/StageData.h"
#include "base/Stream.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Random.h"

namespace Game
{

namespace
{

float s_afWeightsGroups[IGameGrunk::TT_TOTAL] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                                 -1.0f, -1.0f, -1.0f, -1.0f};
float s_fTotalWeightsGroups = -1.0f;
int s_aacLarge[3][IGameGrunk::TT_TOTAL] = {};

bool IsOnlyPiles(CGameTile& tile)
{
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
        if (pObj->GetType() != MO_GRUNK_RESOURCE)
            return false;
    return true;
}

} // namespace

IGameGrunk::GRUNK_TYPE IGameGrunk::GetRandomAreaGrunkType(Base::CRandomNumberGenerator& rng)
{
    BASE_ASSERT(s_fTotalWeightsGroups != -1.0f);
    if (s_fTotalWeightsGroups == -1.0f)
        return TT_GAMESTART;
    const float r = rng.Random(s_fTotalWeightsGroups);
    float fSum = 0.0f;
    for (int i = 0; i < TT_TOTAL; ++i)
    {
        if (s_afWeightsGroups[i] > 0.0f)
            fSum += s_afWeightsGroups[i];
        if (fSum > r)
            return GRUNK_TYPE(i);
    }
    return TT_GAMESTART;
}

void IGameGrunk::SetRandomAreaGrunkTypeWeight(int nKind, float fWeight)
{
    if (nKind == -1)
    {
        for (float& f : s_afWeightsGroups)
            f = -1.0f;
        s_fTotalWeightsGroups = 0.0f;
        return;
    }
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (nKind < 0 || nKind >= TT_TOTAL)
        return;
    BASE_ASSERT(s_afWeightsGroups[nKind] == -1.0f);
    if (s_fTotalWeightsGroups == -1.0f)
        s_fTotalWeightsGroups = 0.0f;
    s_afWeightsGroups[nKind] = fWeight;
    s_fTotalWeightsGroups += fWeight;
}

int IGameGrunk::GetLargeCountForGrunkArea(int nKind, int iSize)
{
    BASE_ASSERT(iSize >= 0 && iSize < 3);
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (iSize < 0 || iSize >= 3 || nKind < 0 || nKind >= TT_TOTAL)
        return -1;
    return s_aacLarge[iSize][nKind];
}

void IGameGrunk::SetLargeCountForGrunkArea(int nKind, int c0, int c1, int c2)
{
    if (nKind == -1)
    {
        for (auto& ac : s_aacLarge)
            for (int& c : ac)
                c = 0;
        return;
    }
    BASE_ASSERT(nKind >= 0 && nKind < TT_TOTAL);
    if (nKind < 0 || nKind >= TT_TOTAL)
        return;
    s_aacLarge[0][nKind] = c0;
    s_aacLarge[1][nKind] = c1;
    s_aacLarge[2][nKind] = c2;
}

Base::CString IGameGrunk::GetGrunkTypeName(int nKind)
{
    static const char16_t* const s_apszNames[TT_TOTAL] = {
        u"Gamestart", u"Dropped", u"Car", u"Semi", u"Ruins", u"Factory", u"City", u"Military", u"Near Hut"};
    if (nKind < 0 || nKind >= TT_TOTAL)
        return Base::CString(u"Unknown");
    return Base::CString(s_apszNames[nKind]);
}

bool IGameGrunk::DoesLargePileFit(CMapObj* pPile, MO_TYPE typeLarge, int nKind)
{
    IGameGrunk* pGrunk = GetGrunk(pPile);
    if (!pGrunk || !pPile->IsOnMap() || (nKind != -1 && pGrunk->GetGrunkType() != nKind))
        return false;
    const STilePos tpos = pPile->GetTilePos();
    const Base::TStack<SExtensionLayout>& aLayout = g_balance.GetStructure(typeLarge).m_aExtensionLayout;
    for (int i = 0; i < aLayout.Count(); ++i)
    {
        const STilePos t(tpos.x + aLayout[i].dx, tpos.y + aLayout[i].dy);
        if (!t.IsOnMap() || !IsOnlyPiles(*t.GetGameTile()))
            return false;
    }
    return true;
}

void CGrunkPile::Destroy()
{
    OnDestroy();
    FlagForDeletion();
}

CGrunkPile* CreateGrunkPile(STileIndex ti, int nAmount, int nKind)
{
    CGrunkPile* pPile = new CGrunkPile();
    const SCreateParams params(MO_GRUNK_RESOURCE, ti, g_pNeutralPlayer);
    pPile->InitFromCreateParams(params);
    pPile->m_nAmount = nAmount < 0 ? g_balance.nGrunkPileAmount : nAmount;
    pPile->m_nKind = nKind;
    pPile->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pPile;
}

void CGrunkPile::Save(Base::COutStream& out)
{
    out.PutCompressedInt(uint32_t(m_nAmount));
    out.PutCompressedInt(uint32_t(m_nKind + 1));
}

void CGrunkPile::Load(Base::CInStream& in)
{
    m_nAmount = in.GetCompressedInt();
    m_nKind = in.GetCompressedInt() - 1;
    if (m_nAmount < 0 || m_nKind < TT_UNKNOWN || m_nKind >= TT_TOTAL)
        in.SetError();
}

CMapObj* CreateGrunkPileFromStage(const SStageLoadParams& params)
{
    CGrunkPile* pPile = new CGrunkPile();
    SCreateParams create(MO_GRUNK_RESOURCE, params.ti, g_pNeutralPlayer);
    create.pLoadParams = params.pIn;
    pPile->InitFromCreateParams(create);
    pPile->OnFinishMapObjInit(SFinishInitParams{&create, false});
    return pPile;
}

IGameGrunk* GetGrunk(CMapObj* pObj)
{
    return pObj ? pObj->CastToGameGrunk() : nullptr;
}

void DropGrunk(STileIndex ti, int nAmount)
{
    if (nAmount < 1 || !ti.IsOnMap())
        return;
    nAmount = nAmount > 1000 ? 1000 : nAmount;
    CMapObj* pObj = ti.GetGameTile()->FindMapObjInList(MO_GRUNK_RESOURCE, false);
    if (auto* pPile = dynamic_cast<CGrunkPile*>(pObj))
        pPile->AddAmount(nAmount);
    else
        CreateGrunkPile(ti, nAmount, IGameGrunk::TT_DROPPED);
}

namespace
{

int GetPileAmount(CMapObj* pPile)
{
    IGameGrunk* pGrunk = GetGrunk(pPile);
    return pGrunk ? pGrunk->GetAmount() : 0;
}

} // namespace

void InstallGrunkPileHooks()
{
    PileHooks().pfnGetPileAmount = &GetPileAmount;
    PileHooks().pfnDropGrunk = &DropGrunk;
}

} // namespace Game

#include "Game/Economy/ResearchSite.h"

#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;

Base::TList<IGameResearchSite>& AvailableSites()
{
    static Base::TList<IGameResearchSite> s_aSites;
    return s_aSites;
}

} // namespace

const Base::TList<IGameResearchSite>& IGameResearchSite::GetAvailResearchSites()
{
    return AvailableSites();
}

void CResearchSite::ResetAvailableSites()
{
    AvailableSites().RemoveAll();
}

bool CResearchSite::IsBoundTo(const CBuilding* pBuilding) const
{
    return m_bIsInUse && pBuilding && m_idBuilding == pBuilding->GetId();
}

void CResearchSite::BindTo(CBuilding* pBuilding)
{
    BASE_ASSERT_TEXT(m_bIsInUse == false, "m_bIsInUse == false");
    BASE_TRACE(c_nChannel, 1, u"%s is attaching to %s\n", pBuilding->GetDescription().c_str(),
               GetDescription().c_str());
    m_bIsInUse = true;
    m_idBuilding = pBuilding->GetId();
    AvailableSites().Remove(this);
}

void CResearchSite::Unbind(CBuilding* pBuilding)
{
    if (!IsBoundTo(pBuilding))
        return;
    m_bIsInUse = false;
    m_idBuilding = 0;
    if (!IsFlaggedForDeletion())
        AvailableSites().AddUnique(this);
}

void CResearchSite::OnSiteCreated()
{
    AvailableSites().Add(this);
}

void CResearchSite::OnSiteDestroyed()
{
    AvailableSites().Remove(this);
}

CResearchSiteObj* CResearchSiteObj::Create(const SCreateParams& params)
{
    auto* pSite = new CResearchSiteObj();
    SCreateParams own = params;
    own.pPlayer = g_pNeutralPlayer;
    pSite->InitStructure(own);
    pSite->SetTargetable(false, false);
    pSite->OnSiteCreated();
    pSite->OnFinishMapObjInit(SFinishInitParams{&own, false});
    return pSite;
}

void CResearchSiteObj::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    FlagForDeletion();
    OnSiteDestroyed();
    RemoveStructure(false);
    OnDestroy();
}

CMapObj* CreateSiteMapObj(MO_TYPE type, const SCreateParams& params)
{
    if (type < MO_GAS_SITE || type > MO_HUT || !params.ti.IsOnMap())
        return nullptr;
    SCreateParams own = params;
    own.type = type;
    // Stand-in: the huts (structures) make a hut for a site of type 13, and the detectable site
    // (economy) answers for type 10; until then both are plain sites.
    return CResearchSiteObj::Create(own);
}

} // namespace Game

/*
 * Implements a map object that stands on its own tile but forwards rendering, and part of its
 * visibility, to a linked object, which may be null.
 */
#include "Game/World/MapObjLink.h"

#include "Game/World/GameTile.h"
#include "Game/Players/Player.h"

namespace Game
{

bool IMapObjLink::IsTileSeenBy(const IGameTeam* pTeam) const
{
    return GetTile() && GetTile()->GetVizCount(pTeam) > 1;
}

bool CMapObjLink::IsSeenBy(const IGameTeam* pTeam) const
{
    // The link's own tile is tested first; failing that, seeing the linked object is enough.
    return IsTileSeenBy(pTeam) || (m_pLinked && m_pLinked->IsVisibleTo(pTeam));
}

bool CMapObjLink::IsRenderable() const
{
    return m_pLinked && m_pLinked->IsRenderable();
}

void CMapObjLink::Destroy()
{
    FlagForDeletion();
    OnDestroy();
}

CMapObjLink* CreateMapObjLink(STileIndex ti, CMapObj* pLinked)
{
    CMapObjLink* pLink = new CMapObjLink(pLinked);
    const SCreateParams params(MO_MAPOBJ_LINK, ti, g_pNeutralPlayer);
    pLink->InitFromCreateParams(params);
    pLink->OnFinishMapObjInit(SFinishInitParams{&params, false});
    return pLink;
}

} // namespace Game

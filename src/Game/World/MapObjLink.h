// A map-object link (type 120): a map object of its own that stands on one tile on behalf of
// another, so that a shot or an area effect has a presence on a second tile. A team sees the
// link where it sees its tile, or where it sees the linked object.
#pragma once

#include "Game/World/MapObj.h"

namespace Game
{

class IMapObjLink : public CMapObj
{
public:
    virtual bool IsTileSeenBy(const IGameTeam* pTeam) const;
    virtual CMapObj* GetLinkedObj() const = 0;
};

class CMapObjLink final : public IMapObjLink
{
public:
    explicit CMapObjLink(CMapObj* pLinked) : m_pLinked(pLinked) {}

    CMapObj* GetLinkedObj() const override { return m_pLinked; }
    bool IsVisibleToTeam(const IGameTeam*) const override { return false; }
    bool IsSeenBy(const IGameTeam* pTeam) const override;
    bool IsRenderable() const override;
    IGameMapObj* GetCarrierObj() const override { return m_pLinked; }
    IGameMapObj* GetAttachedObj() const override { return m_pLinked; }
    void Destroy() override;

private:
    ~CMapObjLink() override = default;
    CMapObj* m_pLinked;
};

// Makes a link on the tile for the object, owned by the neutral player.
CMapObjLink* CreateMapObjLink(STileIndex ti, CMapObj* pLinked);

} // namespace Game

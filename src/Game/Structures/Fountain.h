// CFountain: the fountain's blast reduction as area damage asks for it.
//
// Stand-in: the service buildings issue builds the fountain (its area-reduction ability, its
// activity and the tile trackers that find it); until then fountains announce themselves in a
// list of their own, none exists in a game, and the query answers none.
#pragma once

#include "Game/World/MapObj.h"
#include "base/List.h"

namespace Game
{

class CFountain : public virtual CMapObj
{
public:
    // The first fountain covering the tile whose area reduction is on, that is active and whose
    // team is not the given team; null when none.
    static CFountain* FindImplosionFountain(CGameTile* pTile, const IGameTeam* pTeam);

    virtual bool IsAreaReductionOn() const = 0;
    virtual bool IsActive() const = 0;
    virtual bool CoversTile(const CGameTile* pTile) const = 0;

protected:
    void RegisterFountain() { s_aFountains.Add(this); }
    void UnregisterFountain() { s_aFountains.Remove(this); }

private:
    static Base::TList<CFountain> s_aFountains;
};

} // namespace Game

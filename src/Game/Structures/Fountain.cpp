#include "Game/Structures/Fountain.h"

namespace Game
{

Base::TList<CFountain> CFountain::s_aFountains;

CFountain* CFountain::FindImplosionFountain(CGameTile* pTile, const IGameTeam* pTeam)
{
    if (!pTile)
        return nullptr;
    for (int i = 0; i < s_aFountains.Count(); ++i)
    {
        CFountain* p = s_aFountains[i];
        if (!p->IsDestroyed() && p->CoversTile(pTile) && p->IsAreaReductionOn() && p->IsActive() &&
            p->GetGameTeam() != pTeam)
            return p;
    }
    return nullptr;
}

} // namespace Game

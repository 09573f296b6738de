// The danger of a tile for a team, from the enemy attackers whose reach covers it.
#include "Game/Combat/Attacker.h"
#include "Game/Combat/AttackerMarks.h"
#include "Game/Combat/Weapon.h"
#include "Game/Players/Team.h"
#include "Game/World/GameTile.h"

#include <cmath>

namespace Game
{

namespace
{

constexpr float c_fMaxDanger = 1000.0f;

} // namespace

// Sums the damage per second of the enemy attackers that reach this tile, up to the cap.
float CGameTile::GetDangerScore(const IGameTeam* pTeam)
{
    if (!pTeam)
        return 0.0f;
    const SPos pos = GetPos();
    float fDanger = 0.0f;
    Base::TList<CAttacker> aAttackers;
    CAttackerMarks::CollectAttackers(this, aAttackers);
    for (int i = 0; i < aAttackers.Count(); ++i)
    {
        const CAttacker* pAttacker = aAttackers[i];
        const IGameTeam* pTheirs = pAttacker->GetGameTeam();
        if (!pAttacker->HasWeapon() || pAttacker->IsDestroyed() || !pTheirs || !pTeam->IsEnemy(pTheirs))
            continue;
        // The marks only supply candidates; the distance from the attacker's present position
        // decides.
        if (pAttacker->GetPos().Dist(pos) > pAttacker->GetRange())
            continue;
        float fDps, fRange, fArea;
        pAttacker->GetWeaponStats(fDps, fRange, fArea);
        // An infinite or NaN value would spoil the whole sum, so it is left out.
        if (std::isfinite(fDps) && fDps > 0.0f)
            fDanger += fDps;
        // Stops early once further attackers cannot change the answer: 600 plus 500 returns 1000.
        if (fDanger >= c_fMaxDanger)
            return c_fMaxDanger;
    }
    return fDanger;
}

namespace
{

float TileDangerScore(const STilePos& tpos, const IGameTeam* pTeam)
{
    // The map test comes before the tile's address is formed; positions off the map score 0.
    return tpos.IsOnMap() ? (g_pFirstTile + tpos.TileIndex())->GetDangerScore(pTeam) : 0.0f;
}

} // namespace

void InstallTileDangerScore()
{
    g_pfnTileDangerScore = &TileDangerScore;
}

} // namespace Game

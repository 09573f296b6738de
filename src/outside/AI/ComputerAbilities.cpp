// The computer player's special orders: each turn its units that offer one of them use it where it
// fits, through the order a person's unit gets and only once the unit's own check accepts it. A
// unit fighting an enemy throws its grenades and sticky bombs at it, taunts, and fires its super
// shot; a unit on the attack far from its target sprints or teleports towards it, and a
// levitating one rises on the way and comes down near the enemy. A unit that used one waits a
// few turns before the next. What the units offered and what the game took is counted by order
// type.
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Combat/Attackee.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "GameBase/OrderType.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Ai
{

namespace
{

// The special orders the computer players know, by order type.
enum ESpecialOrder
{
    SO_TELEPORT = 2,
    SO_EMP_GRENADE = 26,
    SO_FORCED_DESCENT = 27,
    SO_STICKY_BOMB = 28,
    SO_SLOWNESS_GRENADE = 29,
    SO_MADNESS_GRENADE = 30,
    SO_TAUNT = 31,
    SO_SPRINT = 32,
    SO_ASCEND = 55,
    SO_DESCEND = 56,
    SO_SUPER_SHOT = 57,
};

// Tiles from its target beyond which a unit on the attack hurries (sprint, teleport, rise).
constexpr int c_nHurryDistance = 12;
// Turns a unit waits after a special order before it uses the next.
constexpr int c_cTurnsBetweenSpecials = 6;

bool IsAgainstATarget(int nOrder)
{
    switch (nOrder)
    {
    case SO_EMP_GRENADE:
    case SO_FORCED_DESCENT:
    case SO_STICKY_BOMB:
    case SO_SLOWNESS_GRENADE:
    case SO_MADNESS_GRENADE:
    case SO_TAUNT:
    case SO_SUPER_SHOT:
    case SO_DESCEND:
        return true;
    default:
        return false;
    }
}

bool IsHurry(int nOrder)
{
    return nOrder == SO_TELEPORT || nOrder == SO_SPRINT || nOrder == SO_ASCEND;
}

// The enemy the unit's weapon is after, or null.
Game::CMapObj* FoughtEnemy(const Game::CUnit& unit)
{
    Game::CAttackee* pTarget = unit.GetPrimaryTargetAttackee();
    Game::CMapObj* pObj = pTarget ? dynamic_cast<Game::CMapObj*>(pTarget) : nullptr;
    return IsLive(pObj) && pObj->GetGameTeam() != unit.GetGameTeam() ? pObj : nullptr;
}

} // namespace

bool CComputerPlayer::IsSpecialOrder(int nOrder)
{
    return IsAgainstATarget(nOrder) || IsHurry(nOrder) || IsCrossingOrder(nOrder);
}

void CComputerPlayer::UseSpecialOrders(Game::CPlayer& player, int tick)
{
    // A taunt or a grenade takes a unit off the errand a game mode gave it.
    if (IsCaptureTheFlag() || IsFootball())
        return;
    Game::CMapObj* pAttackTarget = m_idTarget >= 0 ? LookUpLive(m_idTarget) : nullptr;
    const int ticksWait = c_cTurnsBetweenSpecials * GetReactionTicks();
    for (int id : SortedIds(player.GetUnits()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        // The runner of a game mode keeps to its errand.
        if (!pUnit || !pUnit->IsOnMap() || id == m_idFlagRunner)
            continue;
        Base::TStack<Game::COrderType> aTypes;
        pUnit->GetOrdersSupported(aTypes);
        std::vector<int> aSpecials;
        for (int i = 0; i < aTypes.Count(); ++i)
            if (IsSpecialOrder(int(aTypes[i])) &&
                std::find(aSpecials.begin(), aSpecials.end(), int(aTypes[i])) == aSpecials.end())
                aSpecials.push_back(int(aTypes[i]));
        std::sort(aSpecials.begin(), aSpecials.end());
        for (int nOrder : aSpecials)
            m_stats.mapOrdersOffered[nOrder] = std::max(m_stats.mapOrdersOffered[nOrder], 1);
        if (aSpecials.empty())
            continue;
        if (auto it = m_mapNextSpecialTick.find(id); it != m_mapNextSpecialTick.end() && it->second > tick)
            continue;
        Game::CMapObj* pEnemy = FoughtEnemy(*pUnit);
        const bool bOnAttack = std::find(m_aAttackers.begin(), m_aAttackers.end(), id) != m_aAttackers.end();
        const bool bFar = bOnAttack && pAttackTarget && !pEnemy &&
                          TileDistance2(pUnit->GetTileIndex(), pAttackTarget->GetTileIndex()) >
                              c_nHurryDistance * c_nHurryDistance;
        for (int nOrder : aSpecials)
        {
            Game::CMapObj* pAt = IsAgainstATarget(nOrder) ? pEnemy : bFar && IsHurry(nOrder) ? pAttackTarget : nullptr;
            if (!pAt)
                continue;
            const Game::COrderType type(nOrder);
            Game::SOrderParams params(type, 0, type.IsPosUsingOrder() || nOrder == SO_TELEPORT ? pAt->GetTileIndex()
                                                                                              : Game::STileIndex(),
                                      type.IsMapObjUsingOrder() ? pAt : nullptr);
            if (!pUnit->IsOrderValid(params))
                continue;
            pUnit->SubmitOrder(type, params, false);
            ++m_stats.mapOrdersUsed[nOrder];
            m_mapNextSpecialTick[id] = tick + ticksWait;
            BASE_TRACE(c_nAiChannel, 3, u"%s: %s uses %s.\n", player.GetName().c_str(), pUnit->GetDescription().c_str(),
                       type.GetOrderName(false).c_str());
            // Moving orders send it on: the attack's orders bring it back to its target later.
            break;
        }
    }
}

} // namespace Ai

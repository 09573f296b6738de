// The computer player's army: units that carry no peon. Damaged units go back to a healer when
// the player has one and rejoin once mended; the units at home answer attacks on the base; once
// enough units that can reach an enemy building by their region map stand at home (or the army
// at home has stopped growing at half that, or has not grown for long at more than a spent force)
// they attack together the building most of them can reach, nearest by route, of the one enemy
// they keep to while it has a building in reach (those given up are tried again first), by an
// attack order when the building is in sight, else by a move-and-engage order towards it, and
// later units join the attack in groups. A hard player's attackers gather short of the target
// before they strike and fire together at its weakest defender. A target that neither loses hit
// points nor has its attackers come nearer by route over a window is given up for the next. When
// the base is hurt while the army is out, the attackers nearest home go back to defend it. An
// attack ends, traced and counted by reason, when nothing is left or in reach, when its force is
// spent, when the base is hurt and too few would be left to go on, when it falls back, or after
// three untouched targets in a row (no headway when its attackers stood there, out of reach when
// they never got near; then the next attack waits a while).
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Combat/Attackee.h"
#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/Orders.h"
#include "Game/Movement/Propeller.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Units/Unit.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"
#include "outside/Util/RegionMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Ai
{

namespace
{

constexpr float c_fPullBackRatio = 0.35f;
constexpr float c_fRejoinRatio = 0.9f;
// Tiles around the base within which an enemy counts as an intruder.
constexpr int c_nBaseRadius = 16;
// Turns over which an intruder must lose a share of its hit points, else the base stops waiting
// on it (and over which a pulled-back unit must mend).
constexpr int c_cStalledTurnsMax = 40;
constexpr float c_fProgressPerWindow = 0.02f;
// Ticks over which an attack's target must lose that share, or its nearest attacker come nearer
// to it by route by some tiles, else the attack takes another target: units on a long way to
// the target are making headway.
constexpr int c_ticksTargetWindow = 2400;
constexpr float c_fApproachPerWindow = 6.0f;
// Route in tiles from the target within which its attackers count as there.
constexpr float c_fNearTarget = 12.0f;
// Attackers sent back to defend the base for each enemy unit seen in it.
constexpr int c_cDefendersPerIntruder = 1;
// Ticks an army at home of at least half the attack size may go without growing before it sets
// out as it is: income or the population limit may never let it reach the full size.
constexpr int c_ticksArmyPlateau = 5000;
// Ticks an army at home may go without growing before it sets out with whatever it has.
constexpr int c_ticksArmyStarved = 3 * c_ticksArmyPlateau;
// Gathering: attackers within this route of the target wait there for the others, until three
// quarters of them are there or the ticks from the first one's arrival run out.
constexpr float c_fGatherRoute = 20.0f;
constexpr int c_ticksGatherMax = 1500;
// Tiles around the target within which its defenders are fired at together, and within which
// attackers join that fire.
constexpr int c_nFocusRadius = 10;
// Target changes in a row, each giving up a target that lost no hit points, after which an
// attack ends for making no headway.
constexpr int c_cIdleTargetChangesMax = 3;
// Ticks an attack that found nothing in reach, or made no headway, keeps the next one waiting.
constexpr int c_ticksAttackHoldOff = 3000;
// Tiles around a target within which its attackers look for an open tile to stand on.
constexpr int c_nApproachRadius = 4;

// A Fire Truck's only weapon, the net it gets with Capture, takes units alone.
bool CanHarmBuildings(const Game::CUnit& unit)
{
    return UnitTypeOf(&unit) != Game::U_FIRE_TRUCK;
}

// Units that cannot harm a building go along with a wave while they are the fewer of it; a wave
// mostly of them would stand at its targets and never take one: they stay home.
void KeepUnharmingFewInAWave(std::vector<Game::CUnit*>& aWave)
{
    const auto cHarming = std::count_if(aWave.begin(), aWave.end(), [](const Game::CUnit* pUnit) { return CanHarmBuildings(*pUnit); });
    if (2 * cHarming < std::ssize(aWave))
        std::erase_if(aWave, [](const Game::CUnit* pUnit) { return !CanHarmBuildings(*pUnit); });
}

bool Contains(const std::vector<int>& a, int id)
{
    return std::find(a.begin(), a.end(), id) != a.end();
}

bool IsEnemyOf(const Game::CPlayer& player, const Game::CMapObj* pObj)
{
    const Game::IGamePlayer* pOwner = pObj->GetGamePlayer();
    return pOwner && pOwner != &player && !pOwner->IsNeutral() && pOwner->GetTeam() != player.GetTeam();
}

// Attack the target when the team sees it, else (or when attack orders got nowhere) move onto it
// fighting whatever is met on the way.
void SendAgainst(Game::CUnit& unit, Game::CMapObj& target, const Game::CPlayer& player, bool bEngage = false)
{
    if (!bEngage && target.IsVisibleTo(player.GetTeam()))
        unit.Attack(target.GetId(), true);
    else
        unit.OrderMoveAndEngage(Game::SMoveParams(target.GetTileIndex(), 2.0f), true);
}

Util::STilePos RegionPos(const Game::STilePos& t)
{
    return Util::STilePos(t.x, t.y);
}

// The region map the unit moves by (its own for flyers); null before the game starts.
Util::IShortestPathManager* RegionsOf(const Game::CUnit& unit)
{
    Game::IHighLevelMovetoManager* pManager = Game::CMoveEngine::HighLevelMovetoManager();
    return pManager ? pManager->GetShortestPathManager(&unit) : nullptr;
}

// The offsets around a target in the order an approach is looked for: ring by ring outwards,
// each ring row by row.
constexpr int c_cApproachTiles = (2 * c_nApproachRadius + 1) * (2 * c_nApproachRadius + 1);
constexpr std::array<std::pair<int, int>, c_cApproachTiles> ApproachOffsets()
{
    std::array<std::pair<int, int>, c_cApproachTiles> a{};
    size_t i = 0;
    for (int r = 0; r <= c_nApproachRadius; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx == -r || dx == r || dy == -r || dy == r)
                    a[i++] = {dx, dy};
    return a;
}
constexpr auto c_aApproachOffsets = ApproachOffsets();

// An open tile within a few tiles of the target that the unit's region map joins to the unit's
// own tile, nearest rings first; false when there is none. Without a region map the target's tile.
bool FindApproach(const Game::CUnit& unit, const Game::CMapObj& target, Game::STilePos& tposApproach)
{
    const Game::STilePos tposTarget = target.GetTilePos();
    const Util::IShortestPathManager* pRegions = RegionsOf(unit);
    if (!pRegions)
    {
        tposApproach = tposTarget;
        return true;
    }
    const Util::STilePos tposFrom = RegionPos(unit.GetTilePos());
    // Tiles of one region reach the unit alike (the region map's rule), so each region near the
    // target is asked once; past the few kept, the map is asked again.
    struct SKnown
    {
        int iRegion;
        bool bReach;
    } aKnown[16];
    int cKnown = 0;
    auto isReachable = [&](const Game::STilePos& tpos)
    {
        const int iRegion = pRegions->GetRegion(RegionPos(tpos));
        for (int i = 0; i < cKnown; ++i)
            if (aKnown[i].iRegion == iRegion)
                return aKnown[i].bReach;
        const bool bReach = pRegions->IsReachable(tposFrom, RegionPos(tpos));
        if (cKnown < int(std::size(aKnown)))
            aKnown[cKnown++] = {iRegion, bReach};
        return bReach;
    };
    const bool bAllOnMap =
        Game::STilePos(tposTarget.x - c_nApproachRadius, tposTarget.y - c_nApproachRadius).IsOnMap() &&
        Game::STilePos(tposTarget.x + c_nApproachRadius, tposTarget.y + c_nApproachRadius).IsOnMap();
    for (const auto& [dx, dy] : c_aApproachOffsets)
    {
        const Game::STilePos tpos(tposTarget.x + dx, tposTarget.y + dy);
        if (!bAllOnMap && !tpos.IsOnMap())
            continue;
        const bool bReach = isReachable(tpos);
#ifndef NDEBUG
        BASE_ASSERT_TEXT(bReach == pRegions->IsReachable(tposFrom, RegionPos(tpos)),
                         "tiles of one region reach alike");
#endif
        if (bReach)
        {
            tposApproach = tpos;
            return true;
        }
    }
    return false;
}

bool CanReach(const Game::CUnit& unit, const Game::CMapObj& target)
{
    Game::STilePos tpos;
    return FindApproach(unit, target, tpos);
}

// The unit's route to the target in tiles by its region map; the straight distance without one.
float RouteLength(const Game::CUnit& unit, const Game::CMapObj& target)
{
    Game::STilePos tpos;
    const Util::IShortestPathManager* pRegions = RegionsOf(unit);
    const float fStraight = std::sqrt(float(TileDistance2(unit.GetTileIndex(), target.GetTileIndex())));
    if (!pRegions || !FindApproach(unit, target, tpos))
        return fStraight;
    const float fRoute = pRegions->GetApproxPathDistance(RegionPos(unit.GetTilePos()), RegionPos(tpos));
    return fRoute < 0.0f ? fStraight : fRoute;
}

} // namespace

bool CComputerPlayer::CanReachAnEnemy(const Game::CPlayer& player, const Game::CUnit& unit,
                                      CReachKnown& known) const
{
    // Units in one region of one region map reach the same buildings: asked once per turn.
    const Util::IShortestPathManager* pRegions = RegionsOf(unit);
    const int iRegion = pRegions ? pRegions->GetRegion(RegionPos(unit.GetTilePos())) : -1;
    const std::pair<bool, int> key(unit.IsAirborne(), iRegion);
    if (pRegions)
        if (const bool* pKnown = known.Find(key))
            return *pKnown;
    // Whether any building is reached does not hang on the order they are asked in: each enemy's
    // list is walked as it stands.
    bool bReach = false;
    for (int i = 0; i < Game::g_aPlayers.Count() && !bReach; ++i)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[i];
        if (!IsEnemyPlayer(player, *pOther))
            continue;
        const Base::TList<Game::CBuilding>& aBuildings = pOther->GetBuildings();
        for (int k = 0; k < aBuildings.Count() && !bReach; ++k)
        {
            const Game::CMapObj* pObj = LiveListed(aBuildings[k]);
            bReach = pObj && IsPlacedOnMap(pObj) && CanReach(unit, *pObj);
        }
    }
    if (pRegions)
        known.Add(key, bReach);
    return bReach;
}

const char16_t* AttackEndName(EAttackEnd end)
{
    switch (end)
    {
    case AE_TARGETS_GONE:
        return u"no target left";
    case AE_FORCE_SPENT:
        return u"force spent";
    case AE_OUT_OF_REACH:
        return u"out of reach";
    case AE_BASE_IN_DANGER:
        return u"base in danger";
    case AE_NO_HEADWAY:
        return u"no headway";
    case AE_FELL_BACK:
        return u"fell back";
    case AE_COUNT:
        break;
    }
    return u"?";
}

Game::CBuilding* CComputerPlayer::FindHealer(const Game::CPlayer& player) const
{
    // The healer of the lowest id: the list is walked as it stands.
    Game::CMapObj* pBest = nullptr;
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
    {
        Game::CMapObj* pObj = LiveListed(aBuildings[i]);
        if (pObj && (!pBest || pObj->GetId() < pBest->GetId()) && IsPlacedOnMap(pObj) &&
            (pObj->GetType() == Game::MO_REPAIR_STATION || pObj->GetType() == Game::MO_FOUNTAIN))
            pBest = pObj;
    }
    return pBest ? pBest->CastToBuilding() : nullptr;
}

int CComputerPlayer::FindReachableEnemyBuilding(const Game::CPlayer& player, bool& bAnyLeft, int idOnly) const
{
    std::vector<const Game::CUnit*> aMovers;
    for (int id : m_aAttackers)
        if (Game::CMapObj* pObj = LookUpLive(id))
            if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && IsPlacedOnMap(pUnit))
                aMovers.push_back(pUnit);
    bAnyLeft = false;
    if (aMovers.empty())
        return -1;
    int idBest = -1, cBestMovers = 0;
    float fBestRoute = 0.0f;
    for (const Game::CPlayer* pOther : EnemyPlayersOf(player))
    {
        for (int id : SortedIds(pOther->GetBuildings()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            if (!pObj || !IsPlacedOnMap(pObj))
                continue;
            bAnyLeft = true;
            if (idOnly >= 0 && pOther->GetId() != idOnly)
                continue;
            if (Contains(m_aGivenUpTargets, id))
                continue;
            int cMovers = 0;
            for (const Game::CUnit* pUnit : aMovers)
                cMovers += CanReach(*pUnit, *pObj) ? 1 : 0;
            if (cMovers == 0 || cMovers < cBestMovers)
                continue;
            const float fRoute = RouteLength(*aMovers.front(), *pObj);
            if (cMovers > cBestMovers || fRoute < fBestRoute)
            {
                idBest = id;
                cBestMovers = cMovers;
                fBestRoute = fRoute;
            }
        }
    }
    return idBest;
}

int CComputerPlayer::FindBaseIntruder(const Game::CPlayer& player) const
{
    const SIntruderAnswer key{Game::ITimeLine::s_ticksNow, m_idIntruder, m_aGivenUpIntruders.size(),
                              player.GetBuildings().Count(), -1};
    const SIntruderAnswer& kept = m_intruderAnswer;
    if (m_bInTurn && kept.tick == key.tick && kept.idSeen == key.idSeen && kept.cGivenUp == key.cGivenUp &&
        kept.cBuildings == key.cBuildings)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(kept.idIntruder == FindBaseIntruderAfresh(player), "the turn's intruder is the one found afresh");
#endif
        return kept.idIntruder;
    }
    m_intruderAnswer = key;
    m_intruderAnswer.tick = m_bInTurn ? key.tick : -1;
    m_intruderAnswer.idIntruder = FindBaseIntruderAfresh(player);
    return m_intruderAnswer.idIntruder;
}

int CComputerPlayer::FindBaseIntruderAfresh(const Game::CPlayer& player) const
{
    const int ticksRecent = 2 * GetReactionTicks();
    // The attacker of the building of the lowest id that has one: the list is walked as it stands.
    int idBestBuilding = -1, idBestAttacker = -1;
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
    {
        Game::CMapObj* pObj = LiveListed(aBuildings[i]);
        if (!pObj || (idBestBuilding >= 0 && pObj->GetId() > idBestBuilding))
            continue;
        Game::IGameAttackee* pAttackee = pObj->CastToGameAttackee();
        if (!pAttackee)
            continue;
        int tickDamage = -1, idAttacker = -1;
        pAttackee->GetLastAttacker(tickDamage, idAttacker);
        if (tickDamage < 0 || Game::ITimeLine::s_ticksNow - tickDamage > ticksRecent)
            continue;
        Game::CMapObj* pAttacker = LookUpLive(idAttacker);
        if (pAttacker && IsPlacedOnMap(pAttacker) && IsEnemyOf(player, pAttacker) && !Contains(m_aGivenUpIntruders, idAttacker))
        {
            idBestBuilding = pObj->GetId();
            idBestAttacker = idAttacker;
        }
    }
    if (idBestAttacker >= 0)
        return idBestAttacker;
    // An enemy attacker that showed itself near the base.
    Game::CMapObj* pSeen = m_idIntruder >= 0 ? LookUpLive(m_idIntruder) : nullptr;
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (pSeen && IsPlacedOnMap(pSeen) && IsEnemyOf(player, pSeen) && !Contains(m_aGivenUpIntruders, m_idIntruder) &&
        tiBase.IsOnMap() &&
        TileDistance2(tiBase, pSeen->GetTileIndex()) <= c_nBaseRadius * c_nBaseRadius)
        return m_idIntruder;
    return -1;
}

void CComputerPlayer::CommandArmy(Game::CPlayer& player)
{
    // The turn's lists reuse the room of the last turn's.
    SortLiveListedInto(player.GetArmyUnits(), m_aTurnArmyListed);
    std::vector<Game::CUnit*>& aArmy = m_aTurnArmy;
    aArmy.clear();
    for (Game::CMapObj* pObj : m_aTurnArmyListed)
    {
        Game::CUnit* pUnit = pObj->CastToUnit();
        if (pUnit && IsPlacedOnMap(pUnit) && pUnit->HasWeapon())
            aArmy.push_back(pUnit);
    }
    PullBackDamaged(player, aArmy);

    std::vector<int>& aLive = m_aTurnArmyIds;
    aLive.clear();
    for (Game::CUnit* pUnit : aArmy)
        aLive.push_back(pUnit->GetId());
    // Both lists are in id order, so each is walked once beside the other: the attackers still in
    // the army stay, and the army's units not attacking are at home.
    KeepSortedIn(m_aAttackers, aLive);
    std::vector<Game::CUnit*>& aHome = m_aTurnHome;
    aHome.clear();
    size_t iAttacker = 0;
    for (Game::CUnit* pUnit : aArmy)
    {
        const int id = pUnit->GetId();
        while (iAttacker < m_aAttackers.size() && m_aAttackers[iAttacker] < id)
            ++iAttacker;
        if (iAttacker == m_aAttackers.size() || m_aAttackers[iAttacker] != id)
            aHome.push_back(pUnit);
    }
#ifndef NDEBUG
    for (int id : m_aAttackers)
        BASE_ASSERT_TEXT(ContainsSorted(aLive, id), "an attacker kept is in the army");
    for (Game::CUnit* pUnit : aArmy)
        BASE_ASSERT_TEXT(ContainsSorted(m_aAttackers, pUnit->GetId()) !=
                             (std::find(aHome.begin(), aHome.end(), pUnit) != aHome.end()),
                         "a unit of the army attacks or is at home");
#endif

    if (IsCaptureTheFlag())
        PlayCaptureTheFlag(player, aHome);
    else if (IsFootball())
        PlayFootball(player, aHome);
    SetCrossingUnitsApart(player, aHome);
    // While the base is attacked the units at home stay to defend it; with none at home the
    // attack comes back.
    DefendBase(player, aHome);
    GoAnotherWay(player, aHome);
    if (m_idIntruder >= 0 && aHome.empty() && !m_aAttackers.empty())
        SendDefendersHome(player);
    // The units at home attack while the base is safe: the list itself is passed, not a copy
    // (nothing the attack does makes the turn's lists again).
    const std::vector<Game::CUnit*> aNone;
    Attack(player, m_idIntruder < 0 ? aHome : aNone);
}

void CComputerPlayer::PullBackDamaged(Game::CPlayer& player, std::vector<Game::CUnit*>& aArmy)
{
    // The healer is sought when the first unit asks for it, and is the one it was before the
    // turn's orders (orders move units, not buildings): on most turns no unit asks.
    bool bHealerSought = !PullsBackDamaged();
    Game::CBuilding* pFoundHealer = nullptr;
    const auto healer = [&]
    {
        if (!bHealerSought)
        {
            pFoundHealer = FindHealer(player);
            bHealerSought = true;
        }
        return pFoundHealer;
    };
    std::erase_if(aArmy, [&](Game::CUnit* pUnit) {
        const int id = pUnit->GetId();
        const float fRatio = pUnit->GetHitPointsRatio();
        if (auto it = m_mapPulledBack.find(id); it != m_mapPulledBack.end())
        {
            SPulledBack& back = it->second;
            if (fRatio >= c_fRejoinRatio || !healer())
            {
                m_mapPulledBack.erase(it);
                return false;
            }
            if (back.bGivenUp)
                return false;
            // A unit the healer does not mend (it cannot get near, or the healer cannot serve
            // it) rejoins the army as it is rather than wait for ever.
            if (++back.cTurns >= c_cStalledTurnsMax)
            {
                back.bGivenUp = fRatio - back.fRatio < c_fProgressPerWindow;
                back.fRatio = fRatio;
                back.cTurns = 0;
                return !back.bGivenUp;
            }
            return true;
        }
        if (fRatio >= c_fPullBackRatio || !healer())
            return false;
        pUnit->OrderMoveTo(Game::SMoveParams(healer()->GetTileIndex(), 2.0f), true);
        m_mapPulledBack[id] = SPulledBack{fRatio, 0, false};
        std::erase(m_aAttackers, id);
        ++m_stats.cPullBacks;
        return true;
    });
    // Units that died while pulled back are forgotten.
    for (auto it = m_mapPulledBack.begin(); it != m_mapPulledBack.end();)
        it = LookUpLive(it->first) ? std::next(it) : m_mapPulledBack.erase(it);
}

void CComputerPlayer::DefendBase(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome)
{
    const int idIntruder = FindBaseIntruder(player);
    if (idIntruder < 0)
    {
        m_idIntruder = -1;
        return;
    }
    Game::CMapObj* pIntruder = LookUpLive(idIntruder);
    // Intruders that went are forgotten; each one met has its own count.
    for (auto it = m_mapIntruderWatch.begin(); it != m_mapIntruderWatch.end();)
        it = LookUpLive(it->first) ? std::next(it) : m_mapIntruderWatch.erase(it);
    SStallWatch& watch = m_mapIntruderWatch[idIntruder];
    if (IsStalled(*pIntruder, watch.fHitPoints, watch.cTurns))
    {
        // The defenders cannot get at it (out of their reach, as on a ledge above the base):
        // the base no longer waits on it and the army may go on the attack.
        BASE_TRACE(c_nAiChannel, 3, u"%s gives up defending against %s.\n", player.GetName().c_str(),
                   pIntruder->GetDescription().c_str());
        m_aGivenUpIntruders.push_back(idIntruder);
        m_idIntruder = -1;
        return;
    }
    if (idIntruder != m_idIntruder)
    {
        ++m_stats.cDefences;
        BASE_TRACE(c_nAiChannel, 3, u"%s defends its base against %s.\n", player.GetName().c_str(),
                   pIntruder->GetDescription().c_str());
    }
    m_idIntruder = idIntruder;
    for (Game::CUnit* pUnit : aHome)
        if (pUnit->IsIdle() || pUnit->GetCurrentOrderType() != Game::COrderType(Game::OT_ATTACK))
            SendAgainst(*pUnit, *pIntruder, player);
}

void CComputerPlayer::Attack(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome)
{
    const bool bUnderWay = !m_aAttackers.empty();
    // A first wave waits for the full size, or half of it while the enemy is out of walking
    // reach and the wave is of units that go another way; later waves go in halves of it.
    int cWave = bUnderWay || m_bEnemyOutOfWalk ? std::max(1, GetAttackSize() / 2) : GetAttackSize();
    if (!bUnderWay && IsArmyAtPlateau(int(aHome.size())))
        cWave = std::min(cWave, std::max(2, GetAttackSize() / 2));
    // An army that has not grown for far longer (no income, nothing to make) sets out with what
    // it has while that is more than a spent force: waiting only lets the enemy rebuild.
    if (!bUnderWay && Game::ITimeLine::s_ticksNow - m_tickHomeGrew >= c_ticksArmyStarved)
        cWave = std::min(cWave, SpentForce() + 1);
    if (bUnderWay && CheckRetreat(player))
        return;
    const bool bMayLaunch = bUnderWay || Game::ITimeLine::s_ticksNow >= m_tickNextAttack;
    // Only units that can walk (or fly) to an enemy building set out; when there are enough at
    // home but too few of them can, the player wants units that go another way.
    std::vector<Game::CUnit*> aReady;
    if (GetAttackSize() > 0 && bMayLaunch && int(aHome.size()) >= cWave)
    {
        CReachKnown known;
        for (Game::CUnit* pUnit : aHome)
            if (CanReachAnEnemy(player, *pUnit, known))
                aReady.push_back(pUnit);
        const bool bOutOfWalk = int(aReady.size()) < cWave;
        if (bOutOfWalk && !m_bEnemyOutOfWalk)
            BASE_TRACE(c_nAiChannel, 3, u"%s: %d of its %d units at home can reach no enemy; it makes flyers.\n",
                       player.GetName().c_str(), int(aHome.size() - aReady.size()), int(aHome.size()));
        m_bEnemyOutOfWalk = bOutOfWalk;
        KeepUnharmingFewInAWave(aReady);
    }
    if (!aReady.empty() && int(aReady.size()) >= cWave)
    {
        // A player that sends small forces sends no more than a wave; the rest stay home.
        if (SendsSmallForces() && !bUnderWay)
            aReady.resize(std::min(aReady.size(), size_t(std::max(1, GetAttackSize()))));
        JoinAttack(aReady);
    }
    else if (bUnderWay && int(m_aAttackers.size()) < SpentForce())
    {
        // The few left of an attack would be lost one by one: they come home, and the next
        // attack waits for the full size again.
        EndAttack(player, AE_FORCE_SPENT);
        return;
    }
    if (m_aAttackers.empty())
        return;

    Game::CMapObj* pTarget = LookUpLive(m_idTarget);
    bool bNewTarget = !pTarget || !IsPlacedOnMap(pTarget);
    if (!bNewTarget && IsTargetStalled(*pTarget))
    {
        // An attack that has not scratched its target for a while gives it up for another one,
        // approached the other way (attack orders, or moving onto it fighting).
        BASE_TRACE(c_nAiChannel, 3, u"%s gives up its attack on %s.\n", player.GetName().c_str(),
                   pTarget->GetDescription().c_str());
        m_aGivenUpTargets.push_back(m_idTarget);
        m_bEngageTargets = !m_bEngageTargets;
        const Game::IGameAttackee* pAttackee = pTarget->CastToGameAttackee();
        const bool bLostNothing = !pAttackee || pAttackee->GetHitPoints() >= pAttackee->GetMaxHitPoints();
        if (!ChangeTarget(player, bLostNothing))
            return;
        bNewTarget = true;
    }
    else if (bNewTarget && !ChangeTarget(player, false))
        return;
    pTarget = LookUpLive(m_idTarget);
    if (!pTarget)
        return;
    // Attackers at the target fire together at its weakest defender; the others go on to it.
    std::vector<int>& aFocused = m_aTurnFocused;
    aFocused.clear();
    if (FocusesFire() && m_tickGatherSince < 0)
        FocusFire(player, *pTarget, aFocused);
    // The focused attackers were listed walking the attackers in their order: one walk beside
    // them tells each (debug builds look through the focused list and assert).
    size_t iFocused = 0;
    for (int id : m_aAttackers)
    {
        const bool bFocused = iFocused < aFocused.size() && aFocused[iFocused] == id;
        iFocused += bFocused ? 1 : 0;
#ifndef NDEBUG
        BASE_ASSERT_TEXT(bFocused == Contains(aFocused, id), "a focused attacker is told in the attackers' order");
#endif
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (pUnit && !bFocused && (bNewTarget || pUnit->IsIdle()))
            SendAgainst(*pUnit, *pTarget, player, m_bEngageTargets);
    }
    if (m_tickGatherSince >= 0)
        GatherAttackers(player, *pTarget);
}

void CComputerPlayer::GatherAttackers(Game::CPlayer& player, Game::CMapObj& target)
{
    std::vector<Game::CUnit*>& aAll = m_aTurnGathering;
    std::vector<Game::CUnit*>& aThere = m_aTurnGathered;
    aAll.clear();
    aThere.clear();
    for (int id : m_aAttackers)
        if (Game::CMapObj* pObj = LookUpLive(id))
            if (Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && IsPlacedOnMap(pUnit))
            {
                aAll.push_back(pUnit);
                if (RouteLength(*pUnit, target) <= c_fGatherRoute)
                    aThere.push_back(pUnit);
            }
    // The wait is counted from the first attacker's arrival.
    const int tickNow = Game::ITimeLine::s_ticksNow;
    if (aThere.empty())
        m_tickGatherSince = tickNow;
    if (4 * aThere.size() >= 3 * aAll.size() || tickNow - m_tickGatherSince >= c_ticksGatherMax)
    {
        BASE_TRACE(c_nAiChannel, 3, u"%s strikes %s with %d attackers, %d of them gathered.\n", player.GetName().c_str(),
                   target.GetDescription().c_str(), int(aAll.size()), int(aThere.size()));
        m_tickGatherSince = -1;
        m_aHolding.clear();
        // The target's window starts again with the strike.
        m_fTargetHitPoints = -1.0f;
        for (Game::CUnit* pUnit : aAll)
            SendAgainst(*pUnit, target, player, m_bEngageTargets);
        return;
    }
    // Those there wait, fighting what comes at them; the rest go on towards the target.
    for (Game::CUnit* pUnit : aThere)
        if (!Contains(m_aHolding, pUnit->GetId()))
        {
            pUnit->OrderMoveAndEngage(Game::SMoveParams(pUnit->GetTileIndex(), 2.0f), true);
            m_aHolding.push_back(pUnit->GetId());
        }
}

void CComputerPlayer::FocusFire(Game::CPlayer& player, Game::CMapObj& target, std::vector<int>& aFocused)
{
    // The defender with the fewest hit points among the enemy's armed units the team sees near
    // the target.
    const Game::STileIndex tiTarget = target.GetTileIndex();
    // Among equals the earlier enemy's, then the lowest id: each enemy's list is walked as it stands.
    Game::CUnit* pFocus = nullptr;
    float fFewest = 0.0f;
    for (int iPlayer = 0; iPlayer < Game::g_aPlayers.Count(); ++iPlayer)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[iPlayer];
        if (!IsEnemyPlayer(player, *pOther))
            continue;
        const Game::CUnit* pFocusBefore = pFocus;
        const Base::TList<Game::IGameMapObj>& aArmy = pOther->GetArmyUnits();
        for (int i = 0; i < aArmy.Count(); ++i)
        {
            Game::CMapObj* pObj = LiveListed(aArmy[i]);
            Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
            if (!pUnit || !IsPlacedOnMap(pUnit) ||
                TileDistance2(tiTarget, pUnit->GetTileIndex()) > c_nFocusRadius * c_nFocusRadius ||
                !pUnit->HasWeapon() || !pUnit->IsVisibleTo(player.GetTeam()))
                continue;
            const Game::IGameAttackee* pAttackee = pUnit->CastToGameAttackee();
            const float fHitPoints = pAttackee ? pAttackee->GetHitPoints() : 0.0f;
            if (!pFocus || fHitPoints < fFewest ||
                (fHitPoints == fFewest && pFocus != pFocusBefore && pUnit->GetId() < pFocus->GetId()))
            {
                pFocus = pUnit;
                fFewest = fHitPoints;
            }
        }
    }
    if (!pFocus)
    {
        m_idFocus = -1;
        return;
    }
    const bool bNewFocus = pFocus->GetId() != m_idFocus;
    if (bNewFocus)
        BASE_TRACE(c_nAiChannel, 3, u"%s fires together at %s.\n", player.GetName().c_str(),
                   pFocus->GetDescription().c_str());
    m_idFocus = pFocus->GetId();
    for (int id : m_aAttackers)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (!pUnit || !IsPlacedOnMap(pUnit) ||
            TileDistance2(tiTarget, pUnit->GetTileIndex()) > 4 * c_nFocusRadius * c_nFocusRadius)
            continue;
        aFocused.push_back(id);
        if (bNewFocus || pUnit->IsIdle())
            pUnit->Attack(m_idFocus, true);
    }
}

int CComputerPlayer::SpentForce() const
{
    return std::max(2, GetAttackSize() / 4);
}

bool CComputerPlayer::IsArmyAtPlateau(int cHome)
{
    const int tickNow = Game::ITimeLine::s_ticksNow;
    if (cHome > m_cHomeMost)
    {
        m_cHomeMost = cHome;
        m_tickHomeGrew = tickNow;
    }
    return tickNow - m_tickHomeGrew >= c_ticksArmyPlateau;
}

void CComputerPlayer::JoinAttack(const std::vector<Game::CUnit*>& aUnits)
{
    if (aUnits.empty())
        return;
    const bool bUnderWay = !m_aAttackers.empty();
    if (!bUnderWay)
        m_fStrengthSetOut = 0.0f;
    for (Game::CUnit* pUnit : aUnits)
        if (!Contains(m_aAttackers, pUnit->GetId()))
        {
            m_aAttackers.push_back(pUnit->GetId());
            m_fStrengthSetOut += pUnit->GetHitPointsRatio();
        }
    std::sort(m_aAttackers.begin(), m_aAttackers.end());
    if (!bUnderWay)
    {
        m_cHomeMost = 0;
        m_tickHomeGrew = Game::ITimeLine::s_ticksNow;
        m_tickGatherSince = GathersBeforeStriking() ? Game::ITimeLine::s_ticksNow : -1;
        m_aHolding.clear();
        m_idFocus = -1;
        ++m_stats.cAttacksLaunched;
        m_idTarget = -1;
        m_cIdleTargetChanges = 0;
        m_aGivenUpTargets.clear();
    }
    m_fStrengthLastTurn = AttackStrength();
    m_cAttackersLastTurn = int(m_aAttackers.size());
}

bool CComputerPlayer::ChangeTarget(Game::CPlayer& player, bool bLastLostNothing)
{
    if (m_idTarget >= 0)
        ++m_stats.cTargetChanges;
    m_cIdleTargetChanges = bLastLostNothing ? m_cIdleTargetChanges + 1 : 0;
    m_stats.cMostIdleTargetChanges = std::max(m_stats.cMostIdleTargetChanges, m_cIdleTargetChanges);
    if (m_cIdleTargetChanges >= c_cIdleTargetChangesMax)
    {
        // Attackers that stood at the untouched target made no headway; those that never got
        // near it (stuck, or walled off) could not reach it.
        const Game::CMapObj* pLast = LookUpLive(m_idTarget);
        EndAttack(player, !pLast || AttackersNearTarget(*pLast) ? AE_NO_HEADWAY : AE_OUT_OF_REACH);
        return false;
    }
    bool bAnyLeft = false;
    // The enemy chosen stays the one attacked while any of its buildings is in reach; then the
    // nearest by route is chosen.
    const Game::CPlayer* pEnemy = m_idEnemyPlayer >= 0 ? Game::CPlayer::LookUpPlayer(m_idEnemyPlayer) : nullptr;
    const bool bEnemyLeft = KeepsToOneEnemy() && pEnemy && IsEnemyPlayer(player, *pEnemy);
    m_idTarget = bEnemyLeft ? FindReachableEnemyBuilding(player, bAnyLeft, m_idEnemyPlayer) : -1;
    if (m_idTarget < 0 && bEnemyLeft && !m_aGivenUpTargets.empty())
    {
        // The enemy's buildings in reach were all given up once: they are tried again, the other
        // way, before the army marches off to another enemy and leaves this one to rebuild.
        m_aGivenUpTargets.clear();
        m_idTarget = FindReachableEnemyBuilding(player, bAnyLeft, m_idEnemyPlayer);
    }
    if (m_idTarget < 0)
        m_idTarget = FindReachableEnemyBuilding(player, bAnyLeft);
    if (m_idTarget < 0 && !m_aGivenUpTargets.empty())
    {
        // Every target in reach was given up once: try them again, the other way.
        m_aGivenUpTargets.clear();
        m_idTarget = bEnemyLeft ? FindReachableEnemyBuilding(player, bAnyLeft, m_idEnemyPlayer) : -1;
        if (m_idTarget < 0)
            m_idTarget = FindReachableEnemyBuilding(player, bAnyLeft);
    }
    Game::CMapObj* pTarget = LookUpLive(m_idTarget);
    if (!pTarget)
    {
        EndAttack(player, bAnyLeft ? AE_OUT_OF_REACH : AE_TARGETS_GONE);
        return false;
    }
    if (const Game::IGamePlayer* pOwner = pTarget->GetGamePlayer(); pOwner && pOwner->GetId() != m_idEnemyPlayer)
    {
        if (m_idEnemyPlayer >= 0)
            ++m_stats.cEnemyChanges;
        m_idEnemyPlayer = pOwner->GetId();
        BASE_TRACE(c_nAiChannel, 3, u"%s chooses %s as the enemy it attacks.\n", player.GetName().c_str(),
                   Game::CPlayer::LookUpPlayer(m_idEnemyPlayer)->GetName().c_str());
    }
    m_fTargetHitPoints = -1.0f;
    BASE_TRACE(c_nAiChannel, 3, u"%s attacks %s with %d units.\n", player.GetName().c_str(),
               pTarget->GetDescription().c_str(), int(m_aAttackers.size()));
    return true;
}

void CComputerPlayer::EndAttack(Game::CPlayer& player, EAttackEnd end)
{
    BASE_TRACE(c_nAiChannel, 3, u"%s ends its attack: %s.\n", player.GetName().c_str(), AttackEndName(end));
    ++m_stats.acAttackEnds[end];
    if (end == AE_OUT_OF_REACH || end == AE_NO_HEADWAY)
        m_tickNextAttack = Game::ITimeLine::s_ticksNow + c_ticksAttackHoldOff;
    m_cIdleTargetChanges = 0;
    m_aGivenUpTargets.clear();
    CallBackAttackers(player);
}

float CComputerPlayer::AttackStrength() const
{
    float f = 0.0f;
    for (int id : m_aAttackers)
        if (Game::CMapObj* pObj = LookUpLive(id))
            if (const Game::CUnit* pUnit = pObj->CastToUnit())
                f += pUnit->GetHitPointsRatio();
    return f;
}

bool CComputerPlayer::CheckRetreat(Game::CPlayer& player)
{
    const float fStrength = AttackStrength();
    const bool bKilled = int(m_aAttackers.size()) < m_cAttackersLastTurn;
    const bool bHit = fStrength < m_fStrengthLastTurn;
    m_fStrengthLastTurn = fStrength;
    m_cAttackersLastTurn = int(m_aAttackers.size());
    // A mission's threshold and checks, else the difficulty's own, checked when an attacker was killed.
    // Units carried across to an enemy they cannot walk to cannot walk home either: they fight on.
    // Whether they can walk home is asked only on a turn that checks (the region map's answers
    // change nothing).
    const bool bMission = m_fRetreatThreshold > 0.0f;
    const bool bCheck = bMission ? (m_bRetreatOnKill && bKilled) || (m_bRetreatOnAttack && bHit) : bKilled;
    if (!bCheck)
        return false;
    const float fThreshold = bMission ? m_fRetreatThreshold : CanAttackersWalkHome(player) ? GetOwnRetreatThreshold() : 0.0f;
    if (fThreshold <= 0.0f)
        return false;
    if (fStrength >= fThreshold * m_fStrengthSetOut)
        return false;
    BASE_TRACE(c_nAiChannel, 3, u"%s falls back: its attack keeps %d%% of its strength.\n", player.GetName().c_str(),
               int(100.0f * fStrength / std::max(m_fStrengthSetOut, 1.0f)));
    ++m_stats.cRetreats;
    EndAttack(player, AE_FELL_BACK);
    return true;
}

void CComputerPlayer::CallBackAttackers(Game::CPlayer& player)
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    BASE_TRACE(c_nAiChannel, 3, u"%s calls its last %d attackers home.\n", player.GetName().c_str(),
               int(m_aAttackers.size()));
    for (int id : m_aAttackers)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (pUnit && tiBase.IsOnMap())
            pUnit->OrderMoveTo(Game::SMoveParams(tiBase, 4.0f), true);
    }
    m_aAttackers.clear();
    m_idTarget = -1;
    m_tickGatherSince = -1;
    m_aHolding.clear();
    m_idFocus = -1;
}

bool CComputerPlayer::IsTargetStalled(Game::CMapObj& target)
{
    // Over windows of ticks: a target that lost too little of its hit points while no attacker
    // came nearer to it counts as stalled.
    const Game::IGameAttackee* pAttackee = target.CastToGameAttackee();
    const float fHitPoints = pAttackee ? pAttackee->GetHitPoints() : 0.0f;
    const float fMaxHitPoints = pAttackee ? pAttackee->GetMaxHitPoints() : 0.0f;
    const int tickNow = Game::ITimeLine::s_ticksNow;
    if (m_fTargetHitPoints < 0.0f)
    {
        m_fTargetHitPoints = fHitPoints;
        m_fTargetRouteSeen = NearestAttackerRoute(target);
        m_tickTargetWindow = tickNow;
        return false;
    }
    if (tickNow - m_tickTargetWindow < c_ticksTargetWindow)
        return false;
    const float fRoute = NearestAttackerRoute(target);
    const bool bHit = m_fTargetHitPoints - fHitPoints >= c_fProgressPerWindow * fMaxHitPoints;
    const bool bCloser = fRoute > c_fNearTarget && fRoute <= m_fTargetRouteSeen - c_fApproachPerWindow;
    m_fTargetHitPoints = fHitPoints;
    m_fTargetRouteSeen = fRoute;
    m_tickTargetWindow = tickNow;
    return !bHit && !bCloser;
}

float CComputerPlayer::NearestAttackerRoute(const Game::CMapObj& target) const
{
    float fBest = -1.0f;
    for (int id : m_aAttackers)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (!pUnit || !IsPlacedOnMap(pUnit))
            continue;
        const float fRoute = RouteLength(*pUnit, target);
        if (fBest < 0.0f || fRoute < fBest)
            fBest = fRoute;
    }
    return fBest;
}

bool CComputerPlayer::CanAttackersWalkHome(const Game::CPlayer& player) const
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    for (int id : m_aAttackers)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (!pUnit || !IsPlacedOnMap(pUnit))
            continue;
        const Util::IShortestPathManager* pRegions = RegionsOf(*pUnit);
        if (!tiBase.IsOnMap() || !pRegions ||
            !pRegions->IsReachable(RegionPos(pUnit->GetTilePos()), RegionPos(Game::STilePos(tiBase))))
            return false;
    }
    return true;
}

bool CComputerPlayer::AttackersNearTarget(const Game::CMapObj& target) const
{
    const float fRoute = NearestAttackerRoute(target);
    return fRoute >= 0.0f && fRoute <= c_fNearTarget;
}

int CComputerPlayer::CountSeenIntruders(const Game::CPlayer& player) const
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return 0;
    int c = 0;
    for (const Game::CPlayer* pOther : EnemyPlayersOf(player))
    {
        for (int id : SortedIds(pOther->GetArmyUnits()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
            if (pUnit && IsPlacedOnMap(pUnit) && pUnit->HasWeapon() && pUnit->IsVisibleTo(player.GetTeam()) &&
                TileDistance2(tiBase, pUnit->GetTileIndex()) <= c_nBaseRadius * c_nBaseRadius)
                ++c;
        }
    }
    return c;
}

void CComputerPlayer::SendDefendersHome(Game::CPlayer& player)
{
    Game::CMapObj* pIntruder = LookUpLive(m_idIntruder);
    const Game::STileIndex tiBase = GetBaseTile(player);
    const int cSend = c_cDefendersPerIntruder * std::max(1, CountSeenIntruders(player));
    if (!pIntruder || !tiBase.IsOnMap() ||
        int(m_aAttackers.size()) - cSend < SpentForce())
    {
        EndAttack(player, AE_BASE_IN_DANGER);
        return;
    }
    // The attackers nearest the base go back; the rest go on.
    std::vector<std::pair<int, int>> aByDistance;
    for (int id : m_aAttackers)
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && IsPlacedOnMap(pObj))
            aByDistance.push_back({TileDistance2(tiBase, pObj->GetTileIndex()), id});
    std::sort(aByDistance.begin(), aByDistance.end());
    const int cSent = std::min(cSend, int(aByDistance.size()));
    for (int i = 0; i < cSent; ++i)
    {
        Game::CUnit* pUnit = LookUpLive(aByDistance[i].second)->CastToUnit();
        std::erase(m_aAttackers, aByDistance[i].second);
        if (pUnit)
            SendAgainst(*pUnit, *pIntruder, player);
    }
    m_cAttackersLastTurn = int(m_aAttackers.size());
    m_fStrengthLastTurn = AttackStrength();
    ++m_stats.cDefendersSent;
    BASE_TRACE(c_nAiChannel, 3, u"%s sends %d attackers home against %s; %d attack on.\n", player.GetName().c_str(),
               cSent, pIntruder->GetDescription().c_str(), int(m_aAttackers.size()));
}

bool CComputerPlayer::IsStalled(Game::CMapObj& target, float& fHitPointsSeen, int& cStalledTurns)
{
    // Measured over windows of turns: a target that lost too little of its hit points in one
    // (a scratch now and then, or repairs that keep up) counts as stalled.
    const Game::IGameAttackee* pAttackee = target.CastToGameAttackee();
    const float fHitPoints = pAttackee ? pAttackee->GetHitPoints() : 0.0f;
    const float fMaxHitPoints = pAttackee ? pAttackee->GetMaxHitPoints() : 0.0f;
    if (fHitPointsSeen < 0.0f)
    {
        fHitPointsSeen = fHitPoints;
        cStalledTurns = 0;
        return false;
    }
    if (++cStalledTurns < c_cStalledTurnsMax)
        return false;
    const bool bStalled = fHitPointsSeen - fHitPoints < c_fProgressPerWindow * fMaxHitPoints;
    fHitPointsSeen = fHitPoints;
    cStalledTurns = 0;
    return bStalled;
}

} // namespace Ai

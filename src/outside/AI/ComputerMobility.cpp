// The computer player's ways to an enemy it cannot walk to. Ground units at home whose region
// map joins them to no enemy building are stranded; while any are, or the army found too few
// units that could reach an enemy, the player makes armed flyers (and transports while units are
// stranded), researches what opens other ways first, and sends its stranded units across:
// transports fetch them at home, set out with an attack's worth or a full load, fly them to a
// drop tile near an enemy building that the player's ground regions join to it and put them out
// there; units that teleport jump towards the enemy as far as their range lets them, to a tile
// from which they can walk on; units that levitate rise and fly over to ground that reaches the
// enemy, or to wide ground between nearer to it, from where they rise again (each piece of
// ground risers stand on has its crossing, a unit down on a ridge hops off where it stands, and
// a hop lands inside open ground, not at its edge; a stranded unit not yet given a researched
// levitation walks to an upgrader for it); Gate Twins open
// a warp gate at home and take its twin towards the enemy. While a factory makes armed flyers,
// walkers stop at a few guarding the base, so that the grunk goes to the flyers. Units that
// crossed stay out of the base's defence and join the attack once they can walk to an enemy, a
// transport's load once all of it is out, so that it strikes together; with no attack under way,
// those that came over a few at a time wait on the far side for a force worth sending (or a while). Enemy
// flyers the team sees call for units whose weapons hit air. Each order goes through the unit's
// own check, is traced and counted; what the player plans from is what its team could know:
// the enemy buildings the attack targets, the starts and what the team sees.
#include "outside/AI/ComputerPlayer.h"

#include "Game/Movement/HighLevelMoveto.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Movement/Teleporter.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/GateTwins.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/OrderType.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "GameBase/WeaponDesign.h"
#include "outside/AI/ComputerSupport.h"
#include "outside/Base/Trace.h"
#include "outside/Util/RegionMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace Ai
{

namespace
{

constexpr int c_nOrderEnterTransport = 15;
constexpr int c_nOrderLoad = Game::CTransporterImpl::c_nOrderLoad;
constexpr int c_nOrderUnload = Game::CTransporterImpl::c_nOrderUnload;
constexpr int c_nOrderTeleport = 2;
constexpr int c_nOrderAscend = 55;
constexpr int c_nOrderMakeWarpGate = Game::CGateTwinImpl::c_nOrderMakeWarpGate;
// Stranded units a transport begins to fetch at, and the fewest it sets out with.
constexpr int c_cLoadMin = 4;
// Ticks a transport waits at home for a full load (an attack's worth, or as many as fit) before
// it sets out with fewer, and after which it sets out with any it holds.
constexpr int c_ticksLoadWait = 8000;
constexpr int c_ticksLoadWaitMax = 20000;
// Turns a transport's flight may take before it is called home, at the least; a longer flight
// gets twice the ticks its length takes (it is slow: a flight of 100 tiles takes some 7000
// ticks), so that a flight across a big map is not called home half-way.
constexpr int c_cFlightTurnsMax = 600;
constexpr int c_ticksFlightPerTile = 140;
// Transports a player keeps while units are stranded, and one more once a flight from home to
// the drop tile is longer than this: a round trip of such a length takes the one transport half
// a game or more (some 30,000 ticks for 220 tiles), so loads would land alone far apart.
constexpr int c_cTransportsWanted = 1;
constexpr int c_nLongFlightTiles = 150;
// Tiles around an enemy building within which a drop tile, or a teleport's landing, is looked for.
constexpr int c_nDropRadius = 8;
// Ticks units that crossed wait on the far side for more, from the first one's arrival.
constexpr int c_ticksArrivalsWait = 6000;
// Tiles around the base within which a transport counts as home.
constexpr int c_nHomeRadius = 10;
// Tiles apart within which units down on a ridge count as one group, and the ticks such a group
// waits for the rest once one of them may rise (their cooldowns began as they came down).
constexpr int c_nRidgeGroupRadius = 14;
constexpr int c_ticksRidgeRiseWait = 2000;

Util::STilePos RegionPos(const Game::STilePos& t)
{
    return Util::STilePos(t.x, t.y);
}

// The player's ground region map (its walls carved in); null before the game starts.
Util::IShortestPathManager* GroundRegionsOf(const Game::CPlayer& player)
{
    Game::IHighLevelMovetoManager* pManager = Game::CMoveEngine::HighLevelMovetoManager();
    return pManager ? pManager->GetShortestPathManagerForPlayer(&player) : nullptr;
}

// The open tiles right around the target, one for each region there, from which a ground unit
// gets at it.
std::vector<Util::STilePos> ApproachesOf(const Util::IShortestPathManager& regions,
                                         const Game::CMapObj& target)
{
    std::vector<Util::STilePos> a;
    std::vector<int> aRegions;
    const Game::STilePos tpos = target.GetTilePos();
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
        {
            const Game::STilePos t(tpos.x + dx, tpos.y + dy);
            const int iRegion = t.IsOnMap() ? regions.GetRegion(RegionPos(t)) : -1;
            if (iRegion >= 0 && std::find(aRegions.begin(), aRegions.end(), iRegion) == aRegions.end())
            {
                aRegions.push_back(iRegion);
                a.push_back(RegionPos(t));
            }
        }
    return a;
}

bool WalksTo(const Util::IShortestPathManager& regions, const Game::STilePos& tpos,
             const std::vector<Util::STilePos>& aApproaches)
{
    const Util::STilePos t = RegionPos(tpos);
    if (regions.GetRegion(t) < 0)
        return false;
    for (const Util::STilePos& a : aApproaches)
        if (regions.IsReachable(t, a))
            return true;
    return false;
}

// Tiles around a drop tile where the cargo found no room that the next drop tile keeps off.
constexpr int c_nRefusedRadius = 3;

bool NearAnyOf(const Game::STilePos& t, const std::vector<Game::STileIndex>& aTiles, int nRadius)
{
    for (const Game::STileIndex& ti : aTiles)
    {
        const Game::STilePos p(ti);
        if (std::max(std::abs(p.x - t.x), std::abs(p.y - t.y)) <= nRadius)
            return true;
    }
    return false;
}

// The tile within a few tiles of the target, nearest to tposNear, from which a ground unit can
// walk to the target, no farther than fMaxFromNear from tposNear (below 0: any) and not near the
// tiles to avoid; off the map when none.
Game::STileIndex FindLandingTile(const Util::IShortestPathManager& regions, const Game::CMapObj& target,
                                 const Game::STilePos& tposNear, float fMaxFromNear,
                                 const std::vector<Game::STileIndex>& aAvoid = {})
{
    const std::vector<Util::STilePos> aApproaches = ApproachesOf(regions, target);
    if (aApproaches.empty())
        return Game::STileIndex();
    const Game::STilePos tposTarget = target.GetTilePos();
    Game::STileIndex tiBest;
    int nBest = 0;
    for (int dy = -c_nDropRadius; dy <= c_nDropRadius; ++dy)
        for (int dx = -c_nDropRadius; dx <= c_nDropRadius; ++dx)
        {
            // Not on the building's own tiles.
            if (std::max(std::abs(dx), std::abs(dy)) < 2)
                continue;
            const Game::STilePos t(tposTarget.x + dx, tposTarget.y + dy);
            const int ddx = t.x - tposNear.x, ddy = t.y - tposNear.y;
            const int n = ddx * ddx + ddy * ddy;
            if (!t.IsOnMap() || (tiBest.IsOnMap() && n >= nBest) ||
                (fMaxFromNear >= 0.0f && float(n) > fMaxFromNear * fMaxFromNear) ||
                NearAnyOf(t, aAvoid, c_nRefusedRadius) || !WalksTo(regions, t, aApproaches))
                continue;
            tiBest = Game::STileIndex(t);
            nBest = n;
        }
    return tiBest;
}

// Tiles from an upgrader within which a unit stands to be given its owner's techs.
constexpr int c_nUpgraderNear = 3;

bool IsUpgraderType(Game::MO_TYPE type)
{
    return type == Game::MO_SALVAGE_YARD || type == Game::MO_FOUNTAIN || type == Game::MO_FIRE_DOME;
}

bool IsUpgrader(const Game::CMapObj& obj)
{
    return IsUpgraderType(obj.GetType());
}

// Whether one of the player's army units holds levitation: the list is walked as it stands.
bool HasUnitWithLevitation(const Game::CPlayer& player)
{
    const Base::TList<Game::IGameMapObj>& aArmy = player.GetArmyUnits();
    for (int i = 0; i < aArmy.Count(); ++i)
        if (const Game::CMapObj* pObj = LiveListed(aArmy[i]))
            if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->GetLevitationLevel() >= 1.0f)
                return true;
    return false;
}

// A researched levitation reaches a unit only at an upgrader: once one of the player's units has
// it, stranded units without it walk to the first of the player's upgraders their ground joins
// to, rather than stand at home for good.
void FetchLevitation(const Game::CPlayer& player, const Util::IShortestPathManager& ground,
                     const std::vector<Game::CUnit*>& aStranded)
{
    // Only stranded units are sent: with none, the walk of the army and of the buildings is spared.
    if (aStranded.empty() || !HasUnitWithLevitation(player))
        return;
    std::vector<const Game::CMapObj*> aUpgraders;
    for (int id : SortedIds(player.GetBuildings()))
        if (const Game::CMapObj* pObj = LookUpLive(id); pObj && IsPlacedOnMap(pObj) && IsUpgrader(*pObj))
            aUpgraders.push_back(pObj);
    for (Game::CUnit* pUnit : aStranded)
    {
        if (pUnit->GetLevitationLevel() >= 1.0f || !pUnit->IsIdle() || pUnit->IsAirborne())
            continue;
        for (const Game::CMapObj* pUpgrader : aUpgraders)
        {
            if (TileDistance2(pUnit->GetTileIndex(), pUpgrader->GetTileIndex()) <= c_nUpgraderNear * c_nUpgraderNear)
                break;
            if (!WalksTo(ground, pUnit->GetTilePos(), ApproachesOf(ground, *pUpgrader)))
                continue;
            pUnit->OrderMoveTo(Game::SMoveParams(pUpgrader->GetTileIndex(), 2.0f), true);
            BASE_TRACE(c_nAiChannel, 3, u"%s: %s walks to %s for levitation.\n", player.GetName().c_str(),
                       pUnit->GetDescription().c_str(), pUpgrader->GetDescription().c_str());
            break;
        }
    }
}

// Where a short hop through the air crosses over: the nearest pair of tiles, one the unit's
// tile joins to and one from which a ground unit can walk to the target; where no such pair lies
// within a hop (ground between, as a lane between two others), the nearest pair whose far tile
// lies on other wide ground nearer to the target, from which a later hop goes on. Off the map
// when neither lies within a hop.
void FindCrossing(const Util::IShortestPathManager& regions, const Game::CMapObj& target,
                  const Game::STilePos& tposUnit, Game::STileIndex& tiFrom, Game::STileIndex& tiTo)
{
    // The longest hop: over a ridge between two Trenches lanes (lanes some 11 tiles wide, 37
    // apart, so ridges of some 26 tiles, which the table's levitating units cross).
    constexpr int c_nHop = 32;
    constexpr int c_nStep = 2;
    // Ground between counts when it holds this many of the tiles looked at (every fourth tile):
    // a patch of flat ground on a ridge would leave the units stuck there.
    constexpr int c_cWideGround = 40;
    tiFrom = tiTo = Game::STileIndex();
    const std::vector<Util::STilePos> aApproaches = ApproachesOf(regions, target);
    if (aApproaches.empty() || WalksTo(regions, tposUnit, aApproaches))
        return;
    const Util::STilePos tposHome = RegionPos(tposUnit);
    // A unit down on blocked ground (a ridge it fell short on) has no ground of its own: it
    // hops off from where it stands.
    const bool bOnBlocked = regions.GetRegion(tposHome) < 0;
    // What each tile looked at is: blocked, the unit's ground, the target's, or other ground;
    // asked once for each region.
    enum EGround
    {
        G_BLOCKED,
        G_HOME,
        G_TARGET,
        G_OTHER
    };
    const int cCols = (Game::g_nMapTileWidth + c_nStep - 1) / c_nStep;
    const int cRows = (Game::g_nMapTileHeight + c_nStep - 1) / c_nStep;
    std::vector<int> aRegion(size_t(cCols) * size_t(cRows), -1);
    std::map<int, EGround> mapGround;
    // Regions are pieces of ground: those of other ground that join make one stretch, known by
    // a tile of it; the tiles looked at count its size.
    std::map<int, int> mapStretchOf;
    std::vector<Util::STilePos> aStretches;
    std::vector<int> aStretchSize;
    auto groundAt = [&](int col, int row) -> EGround
    {
        const int iRegion = aRegion[size_t(row) * size_t(cCols) + size_t(col)];
        return iRegion < 0 ? G_BLOCKED : mapGround[iRegion];
    };
    for (int row = 0; row < cRows; ++row)
        for (int col = 0; col < cCols; ++col)
        {
            const Util::STilePos t(col * c_nStep, row * c_nStep);
            const int iRegion = regions.GetRegion(t);
            aRegion[size_t(row) * size_t(cCols) + size_t(col)] = iRegion;
            if (iRegion < 0)
                continue;
            if (!mapGround.count(iRegion))
            {
                mapGround[iRegion] = regions.IsReachable(t, tposHome)                            ? G_HOME
                                     : WalksTo(regions, Game::STilePos(t.x, t.y), aApproaches) ? G_TARGET
                                                                                             : G_OTHER;
                if (mapGround[iRegion] == G_OTHER)
                {
                    size_t i = 0;
                    while (i < aStretches.size() && !regions.IsReachable(t, aStretches[i]))
                        ++i;
                    if (i == aStretches.size())
                    {
                        aStretches.push_back(t);
                        aStretchSize.push_back(0);
                    }
                    mapStretchOf[iRegion] = int(i);
                }
            }
            if (mapGround[iRegion] == G_OTHER)
                ++aStretchSize[size_t(mapStretchOf[iRegion])];
        }
    const Game::STilePos tposTarget = target.GetTilePos();
    auto toTarget = [&](int x, int y)
    {
        const int dx = x - tposTarget.x, dy = y - tposTarget.y;
        return std::sqrt(float(dx * dx + dy * dy));
    };
    constexpr int c_nReach = c_nHop / c_nStep;
    // A hop lands inside open ground, not at its edge, where a unit put down a tile off would
    // stand on the ridge.
    auto isInside = [&](int col, int row)
    {
        return col > 0 && col + 1 < cCols && row > 0 && row + 1 < cRows && groundAt(col - 1, row) != G_BLOCKED &&
               groundAt(col + 1, row) != G_BLOCKED && groundAt(col, row - 1) != G_BLOCKED &&
               groundAt(col, row + 1) != G_BLOCKED;
    };
    // The best pair so far: onto the target's ground first, then the shortest hop, then the one
    // nearest to the unit.
    bool bBestOnTarget = false;
    int nBest = c_nHop * c_nHop + 1, nBestFromUnit = 0;
    const int rowFirst = bOnBlocked ? tposUnit.y / c_nStep : 0, rowLast = bOnBlocked ? rowFirst : cRows - 1;
    const int colFirst = bOnBlocked ? tposUnit.x / c_nStep : 0, colLast = bOnBlocked ? colFirst : cCols - 1;
    for (int row = rowFirst; row <= rowLast; ++row)
        for (int col = colFirst; col <= colLast; ++col)
        {
            // Only the unit's ground at its edge (its own tile on blocked ground).
            if (!bOnBlocked &&
                (groundAt(col, row) != G_HOME ||
                 (col > 0 && groundAt(col - 1, row) == G_HOME && col + 1 < cCols && groundAt(col + 1, row) == G_HOME &&
                  row > 0 && groundAt(col, row - 1) == G_HOME && row + 1 < cRows && groundAt(col, row + 1) == G_HOME)))
                continue;
            const int ax = bOnBlocked ? tposUnit.x : col * c_nStep, ay = bOnBlocked ? tposUnit.y : row * c_nStep;
            const float fHomeToTarget = toTarget(ax, ay);
            for (int r2 = std::max(0, row - c_nReach); r2 <= std::min(cRows - 1, row + c_nReach); ++r2)
                for (int c2 = std::max(0, col - c_nReach); c2 <= std::min(cCols - 1, col + c_nReach); ++c2)
                {
                    const EGround ground = groundAt(c2, r2);
                    if ((ground != G_TARGET && ground != G_OTHER) || !isInside(c2, r2))
                        continue;
                    const bool bOnTarget = ground == G_TARGET;
                    if (bBestOnTarget && !bOnTarget)
                        continue;
                    const int bx = c2 * c_nStep, by = r2 * c_nStep;
                    const int n = (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
                    const int nFromUnit = (ax - tposUnit.x) * (ax - tposUnit.x) + (ay - tposUnit.y) * (ay - tposUnit.y);
                    if (n > c_nHop * c_nHop ||
                        (bOnTarget == bBestOnTarget && (n > nBest || (n == nBest && nFromUnit >= nBestFromUnit))))
                        continue;
                    // Ground between: wide, and the hop goes mostly towards the target.
                    if (!bOnTarget && (aStretchSize[size_t(mapStretchOf[aRegion[size_t(r2) * size_t(cCols) + size_t(c2)]])] < c_cWideGround ||
                                       fHomeToTarget - toTarget(bx, by) < 0.5f * std::sqrt(float(n))))
                        continue;
                    bBestOnTarget = bOnTarget;
                    nBest = n;
                    nBestFromUnit = nFromUnit;
                    tiFrom = Game::STileIndex(Game::STilePos(ax, ay));
                    tiTo = Game::STileIndex(Game::STilePos(bx, by));
                }
        }
}

// The turns a transport may take for a flight between the two tiles, either way.
int FlightTurnsMax(Game::STileIndex tiFrom, Game::STileIndex tiTo, int ticksReaction)
{
    if (!tiFrom.IsOnMap() || !tiTo.IsOnMap() || ticksReaction <= 0)
        return c_cFlightTurnsMax;
    const float fTiles = std::sqrt(float(TileDistance2(tiFrom, tiTo)));
    return std::max(c_cFlightTurnsMax, int(fTiles * float(c_ticksFlightPerTile)) / ticksReaction);
}

bool IsTransportDesign(const Game::CDesign& design)
{
    // The Zeppelin is the one kind that carries others.
    return design.GetUnitType() == Game::U_ZEPPELIN;
}

bool HitsAir(const Game::CDesign& design)
{
    if (!design.m_bHasWeapon)
        return false;
    const int nMode = design.GetWeapon().m_nHitAirMode;
    return nMode == Game::CWeaponDesign::HAM_NORMAL || nMode == Game::CWeaponDesign::HAM_NEED_RANGE;
}

bool Offers(const Game::CUnit& unit, int nOrder)
{
    Base::TStack<Game::COrderType> aTypes;
    unit.GetOrdersSupported(aTypes);
    for (int i = 0; i < aTypes.Count(); ++i)
        if (int(aTypes[i]) == nOrder)
            return true;
    return false;
}

} // namespace

bool CComputerPlayer::IsCrossingOrder(int nOrder)
{
    return nOrder == c_nOrderEnterTransport || nOrder == c_nOrderLoad || nOrder == c_nOrderUnload ||
           nOrder == c_nOrderMakeWarpGate;
}

bool CComputerPlayer::IsFlyerDesign(const Game::CDesign& design)
{
    return design.GetClassValue() == Game::c_nFlyerClass;
}

const Game::CDesign* CComputerPlayer::ChooseMobilityDesign(Game::CPlayer& player,
                                                           const Base::TList<Game::CDesign>& aDesigns,
                                                           bool& bHoldGround) const
{
    // The transports and the flyer factories matter only while units are stranded: with none,
    // no count of them holds ground or asks for a transport.
    int cTransports = 0;
    if (m_cStranded > 0)
        for (int id : SortedIds(player.GetUnits()))
            if (const Game::CMapObj* pObj = LookUpLive(id))
                if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->IsTransporter())
                    ++cTransports;
    // A wave stranded at home is enough, two with a transport to carry them; while a factory
    // makes armed flyers, a few to guard the base, and the grunk is saved for the flyers: more
    // walkers would only take the grunk and population flyers need.
    const int cWave = std::max(1, GetAttackSize());
    bHoldGround = false;
    if (m_cStranded > 0)
    {
        const int cHold = MakesArmedFlyers(player) ? c_cLoadMin : cTransports > 0 ? 2 * cWave : cWave;
        bHoldGround = m_cStranded >= cHold;
    }
    if (m_bEnemyOutOfWalk || m_cStranded > 0)
    {
        // A transport while enough units wait at home and none carries them.
        if (m_cStranded >= c_cLoadMin && cTransports < TransportsWanted(player))
            for (int i = 0; i < aDesigns.Count(); ++i)
                if (IsTransportDesign(*aDesigns[i]))
                    return aDesigns[i];
        // Gate Twins while enough wait at home and the player has none: their warp gates take
        // the stranded units across.
        if (m_cStranded >= c_cLoadMin && CountOwnedGateTwins(player) == 0)
            for (int i = 0; i < aDesigns.Count(); ++i)
                if (aDesigns[i]->GetUnitType() == Game::U_GATE_TWINS)
                    return aDesigns[i];
        for (int i = 0; i < aDesigns.Count(); ++i)
            if (IsFlyerDesign(*aDesigns[i]) && aDesigns[i]->m_bHasWeapon)
                return aDesigns[i];
    }
    // Enemy flyers seen: units that hit air, until there are as many as a wave.
    if (m_bEnemyFlyersSeen && m_cAirHitters < std::max(2, GetAttackSize()))
        for (int i = 0; i < aDesigns.Count(); ++i)
            if (HitsAir(*aDesigns[i]))
                return aDesigns[i];
    return nullptr;
}

int CComputerPlayer::TransportsWanted(const Game::CPlayer& player) const
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return c_cTransportsWanted;
    const int nLong2 = c_nLongFlightTiles * c_nLongFlightTiles;
    for (const auto& [id, run] : m_mapTransportRuns)
        if (run.tiDrop.IsOnMap() && TileDistance2(tiBase, run.tiDrop) > nLong2)
            return c_cTransportsWanted + 1;
    // Before the first flight, by the enemy building a load would be flown to.
    const Game::CMapObj* pTarget = m_mapTransportRuns.empty() ? nullptr : FindCrossingTarget(player, tiBase);
    return pTarget && TileDistance2(tiBase, pTarget->GetTileIndex()) > nLong2 ? c_cTransportsWanted + 1
                                                                               : c_cTransportsWanted;
}

bool CComputerPlayer::WaitsForOtherTransports(int idTransport) const
{
    // One on its way home, or at home fetching a load it has not yet aboard.
    for (const auto& [id, run] : m_mapTransportRuns)
        if (id != idTransport && (run.phase == STransportRun::TR_RETURNING ||
                                  (run.phase == STransportRun::TR_LOADING && !run.bReady && !run.aCargo.empty())))
            return true;
    return false;
}

int CComputerPlayer::CountOwnedGateTwins(const Game::CPlayer& player) const
{
    // A count: the list is walked as it stands.
    int c = 0;
    const Base::TList<Game::CUnit>& aUnits = player.GetUnits();
    for (int i = 0; i < aUnits.Count(); ++i)
        if (const Game::CMapObj* pObj = LiveListed(aUnits[i]))
            if (const Game::CUnit* pUnit = pObj->CastToUnit();
                pUnit && (UnitTypeOf(pUnit) == Game::U_GATE_TWINS || UnitTypeOf(pUnit) == Game::U_GATE_TWIN))
                ++c;
    return c;
}

Game::MO_TYPE CComputerPlayer::ChooseMobilityStructure(const Game::CPlayer& player) const
{
    if (!m_bEnemyOutOfWalk && m_cStranded == 0)
        return Game::MO_UNKNOWN;
    // Units stranded at home that a researched levitation would carry over first need the
    // upgrader that gives it to them.
    if (const Game::MO_TYPE typeUpgrader = ChooseLevitationUpgrader(player); typeUpgrader != Game::MO_UNKNOWN)
        return typeUpgrader;
    // The plan's structures, in its order, that make armed flyers.
    std::vector<Game::MO_TYPE> aTypes;
    for (const SPlanStructure& entry : m_plan.aStructures)
        aTypes.push_back(entry.type);
    aTypes.insert(aTypes.end(), m_plan.aSiteStructures.begin(), m_plan.aSiteStructures.end());
    for (Game::MO_TYPE type : aTypes)
    {
        const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
        if (!pBalance)
            continue;
        bool bFlyers = false;
        for (int i = 0; i < pBalance->m_aDesigns.Count() && !bFlyers; ++i)
            bFlyers = IsFlyerDesign(*pBalance->m_aDesigns[i]) && pBalance->m_aDesigns[i]->m_bHasWeapon;
        if (!bFlyers)
            continue;
        // One is enough, and one that stands ends the search.
        return CountOwnedOfType(player, type) > 0 ? Game::MO_UNKNOWN : type;
    }
    return Game::MO_UNKNOWN;
}

Game::MO_TYPE CComputerPlayer::ChooseLevitationUpgrader(const Game::CPlayer& player) const
{
    // Units stranded at home get a researched levitation only at an upgrader: a player that has
    // none (its plan came to no Salvage Yard or Fountain yet) plans the first of its plan's.
    if (m_cStranded == 0 || !HasUnitWithLevitation(player))
        return Game::MO_UNKNOWN;
    for (Game::MO_TYPE type : {Game::MO_SALVAGE_YARD, Game::MO_FOUNTAIN, Game::MO_FIRE_DOME})
        if (CountOwnedOfType(player, type) > 0)
            return Game::MO_UNKNOWN;
    for (const SPlanStructure& entry : m_plan.aStructures)
        if (IsUpgraderType(entry.type))
            return entry.type;
    return Game::MO_UNKNOWN;
}

bool CComputerPlayer::MakesArmedFlyers(const Game::CPlayer& player) const
{
    // No factory is kept for flyers while no enemy is out of walking reach and none is stranded.
    if (!m_bEnemyOutOfWalk && m_cStranded == 0)
        return false;
    for (int id : SortedIds(player.GetBuildings()))
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && !pObj->GetConstructionYard() && KeepsFactoryForFlyers(*pObj))
            return true;
    return false;
}

bool CComputerPlayer::KeepsFactoryForFlyers(Game::CMapObj& building) const
{
    Game::IGameFactory* pFactory = building.CastToGameFactory();
    if ((!m_bEnemyOutOfWalk && m_cStranded == 0) || !pFactory)
        return false;
    Base::TList<Game::CDesign> aDesigns;
    pFactory->GetBuildableDesigns(aDesigns, false);
    for (int i = 0; i < aDesigns.Count(); ++i)
        if (IsFlyerDesign(*aDesigns[i]) && aDesigns[i]->m_bHasWeapon)
            return true;
    return false;
}

void CComputerPlayer::PutMobilityTechsFirst(std::vector<Game::GAME_TECH>& aTechs) const
{
    std::vector<Game::GAME_TECH> aFirst;
    if (m_bEnemyOutOfWalk || m_cStranded > 0)
        aFirst = {Game::GT_LEVITATION, Game::GT_TELEPORT, Game::GT_STEEP_ROADS};
    if (m_bEnemyFlyersSeen)
        aFirst.push_back(Game::GT_ANTIAIR);
    for (auto it = aFirst.rbegin(); it != aFirst.rend(); ++it)
    {
        std::erase(aTechs, *it);
        aTechs.insert(aTechs.begin(), *it);
    }
}

Game::CMapObj* CComputerPlayer::FindCrossingTarget(const Game::CPlayer& player, Game::STileIndex tiFrom) const
{
    if (Game::CMapObj* pTarget = LookUpLive(m_idTarget); pTarget && IsPlacedOnMap(pTarget))
        return pTarget;
    Game::CMapObj* pBest = nullptr;
    int nBest = 0;
    for (const Game::CPlayer* pOther : EnemyPlayersOf(player))
    {
        for (int id : SortedIds(pOther->GetBuildings()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            if (!pObj || !IsPlacedOnMap(pObj))
                continue;
            const int n = TileDistance2(tiFrom, pObj->GetTileIndex());
            if (!pBest || n < nBest)
            {
                pBest = pObj;
                nBest = n;
            }
        }
    }
    return pBest;
}

bool CComputerPlayer::SubmitCrossingOrder(Game::CPlayer& player, Game::CUnit& unit, int nOrder,
                                          Game::STileIndex ti, Game::CMapObj* pTarget, bool bQueue)
{
    const Game::COrderType type(nOrder);
    Game::SOrderParams params(type, 0, ti, pTarget);
    if (!unit.IsOrderValid(params))
        return false;
    unit.SubmitOrder(type, params, bQueue);
    ++m_stats.mapOrdersUsed[nOrder];
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s uses %s.\n", player.GetName().c_str(), unit.GetDescription().c_str(),
               type.GetOrderName(false).c_str());
    return true;
}

namespace
{

// Whether the team sees any enemy flyer. Only whether any is seen, so the lists are walked as they
// stand rather than by sorted ids; few army units fly, so with bFlyersOnly only the listed flyers
// are looked up (debug builds look up every unit too and assert the same answer), and only they are
// asked whether they are destroyed: a unit's flight is read from its own record, which stays until
// the deletion that waits for the next tick.
bool AreEnemyFlyersSeen(const Game::CPlayer& player, bool bFlyersOnly)
{
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[i];
        if (!IsEnemyPlayer(player, *pOther))
            continue;
        const Base::TList<Game::IGameMapObj>& aArmy = pOther->GetArmyUnits();
        for (int k = 0; k < aArmy.Count(); ++k)
        {
            if (!aArmy[k] || (bFlyersOnly && !aArmy[k]->IsAirborne()) || IsMarkedDestroyed(aArmy[k]))
                continue;
            const Game::CMapObj* pObj = LookUpLive(aArmy[k]->GetId());
            const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
            if (pUnit && IsPlacedOnMap(pUnit) && pUnit->IsAirborne() && pUnit->IsVisibleTo(player.GetTeam()))
                return true;
        }
    }
    return false;
}

} // namespace

void CComputerPlayer::GoAnotherWay(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome)
{
    // Enemy flyers in the team's sight, and the units of the player's own that hit air.
    m_bEnemyFlyersSeen = AreEnemyFlyersSeen(player, true);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(m_bEnemyFlyersSeen == AreEnemyFlyersSeen(player, false), "the listed flyers are the looked-up ones");
#endif
    // The air hitters are read only beside enemy flyers seen (ChooseMobilityDesign), so they are
    // counted only then: on most turns none is seen.
    m_cAirHitters = 0;
    const Base::TList<Game::IGameMapObj>& aOwnArmy = player.GetArmyUnits();
    if (m_bEnemyFlyersSeen)
        for (int k = 0; k < aOwnArmy.Count(); ++k)
            if (const Game::CMapObj* pObj = LiveListed(aOwnArmy[k]))
                if (const Game::CUnit* pUnit = pObj->CastToUnit();
                    pUnit && pUnit->GetDesign() && HitsAir(*pUnit->GetDesign()))
                    ++m_cAirHitters;

    // Crossings under way go on while the base is attacked; new ones wait for it to be safe.
    if (m_idIntruder >= 0)
    {
        CarryByTransports(player, {});
        return;
    }

    CReachKnown known;
    std::vector<Game::CUnit*> aStranded;
    for (Game::CUnit* pUnit : aHome)
        if (!pUnit->IsAirborne() && !CanReachAnEnemy(player, *pUnit, known) &&
            std::find(m_aCrossing.begin(), m_aCrossing.end(), pUnit->GetId()) == m_aCrossing.end())
            aStranded.push_back(pUnit);
    // Those of the peons' kind that carry no weapon stay out of it: aHome holds army units only.
    m_cStranded = int(aStranded.size());
    CarryByTransports(player, aStranded);
    TeleportStranded(player, aStranded);
    // Units that levitated onto ground between rise again from there once they may.
    std::vector<Game::CUnit*> aLevitating = aStranded;
    std::vector<int> aBetween = m_aCrossing;
    std::sort(aBetween.begin(), aBetween.end());
    for (int id : aBetween)
        if (Game::CMapObj* pObj = LookUpLive(id))
            if (Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && IsPlacedOnMap(pUnit) && !pUnit->IsAirborne() &&
                                                        pUnit->GetLevitationLevel() >= 1.0f &&
                                                        !CanReachAnEnemy(player, *pUnit, known))
                aLevitating.push_back(pUnit);
    std::sort(aLevitating.begin(), aLevitating.end(),
              [](const Game::CUnit* a, const Game::CUnit* b) { return a->GetId() < b->GetId(); });
    LevitateStranded(player, aLevitating);
    if (const Util::IShortestPathManager* pGround = GroundRegionsOf(player))
        FetchLevitation(player, *pGround, aStranded);
    if (m_bEnemyOutOfWalk || m_cStranded > 0)
        MakeWarpGates(player);
}

void CComputerPlayer::NoteUnitsPutOut(const STransportRun& run)
{
    for (const int id : run.aCargo)
        if (Game::CMapObj* pObj = LookUpLive(id);
            pObj && IsPlacedOnMap(pObj) && std::find(m_aCrossing.begin(), m_aCrossing.end(), id) == m_aCrossing.end())
        {
            m_aCrossing.push_back(id);
            ++m_stats.cUnitsCarried;
        }
}

bool CComputerPlayer::IsTransportPuttingOut() const
{
    for (const auto& [id, run] : m_mapTransportRuns)
    {
        const Game::CMapObj* pObj = run.phase == STransportRun::TR_FLYING ? LookUpLive(id) : nullptr;
        const Game::CUnit* pTransport = pObj ? pObj->CastToUnit() : nullptr;
        if (!pTransport || !pTransport->GetOwnTransporter() || pTransport->GetOwnTransporter()->GetCargo().Count() == 0)
            continue;
        for (const int idCargo : run.aCargo)
            if (const Game::CMapObj* pCargo = LookUpLive(idCargo); pCargo && IsPlacedOnMap(pCargo))
                return true;
    }
    return false;
}

void CComputerPlayer::SetCrossingUnitsApart(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome)
{
    // Units on the far side cannot walk home to defend it: those that reach an enemy join the
    // attack, the others wait there for the rest of their crossing. A load put out by the enemy
    // waits until all of it is out, then strikes together.
    std::erase_if(m_aCrossing, [](int id) { return !LookUpLive(id); });
    for (const auto& [id, run] : m_mapTransportRuns)
        if (run.phase == STransportRun::TR_FLYING)
            NoteUnitsPutOut(run);
    JoinArrivedUnits(player, aHome);
    std::erase_if(aHome,
                  [&](const Game::CUnit* pUnit)
                  {
                      const int id = pUnit->GetId();
                      return std::find(m_aCrossing.begin(), m_aCrossing.end(), id) != m_aCrossing.end() ||
                             std::find(m_aAttackers.begin(), m_aAttackers.end(), id) != m_aAttackers.end();
                  });
}

void CComputerPlayer::JoinArrivedUnits(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome)
{
    if (IsTransportPuttingOut())
        return;
    CReachKnown known;
    std::vector<Game::CUnit*> aArrived;
    // A levitating unit has arrived once it is down on the ground it flew to.
    for (Game::CUnit* pUnit : aHome)
        if (std::find(m_aCrossing.begin(), m_aCrossing.end(), pUnit->GetId()) != m_aCrossing.end() &&
            !(pUnit->IsAirborne() && pUnit->GetLevitationLevel() >= 1.0f) &&
            CanReachAnEnemy(player, *pUnit, known))
            aArrived.push_back(pUnit);
    if (aArrived.empty())
    {
        m_tickFirstArrived = -1;
        return;
    }
    // With no attack under way, units that came over a few at a time wait on the far side for
    // a force worth sending (or a while), rather than strike one by one as a spent force.
    const int tickNow = Game::ITimeLine::s_ticksNow;
    if (m_tickFirstArrived < 0)
        m_tickFirstArrived = tickNow;
    if (m_aAttackers.empty() && int(aArrived.size()) < ArrivalsWorthSending() &&
        tickNow - m_tickFirstArrived < c_ticksArrivalsWait)
        return;
    m_tickFirstArrived = -1;
    for (Game::CUnit* pUnit : aArrived)
        std::erase(m_aCrossing, pUnit->GetId());
    BASE_TRACE(c_nAiChannel, 3, u"%s: %d units that crossed join the attack.\n", player.GetName().c_str(),
               int(aArrived.size()));
    JoinAttack(aArrived);
}

int CComputerPlayer::ArrivalsWorthSending() const
{
    return std::max(SpentForce() + 1, GetAttackSize() / 2);
}

bool CComputerPlayer::IsLoadReady(int cAboard, bool bAllAboard, bool bFull, int ticksWaited) const
{
    // A few units put out by an enemy base only feed its defence: a transport sets out with an
    // attack's worth, or full, once all it fetched are aboard; with fewer only after a long wait.
    if (cAboard == 0)
        return false;
    if (ticksWaited >= c_ticksLoadWaitMax)
        return true;
    if (!bAllAboard)
        return false;
    return bFull || cAboard >= std::max(c_cLoadMin, GetAttackSize()) ||
           (ticksWaited >= c_ticksLoadWait && cAboard >= c_cLoadMin);
}

namespace
{

bool IsTransportOnMap(const Game::CMapObj* pObj)
{
    const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
    return pUnit && IsPlacedOnMap(pUnit) && pUnit->GetOwnTransporter();
}

// The ids of the player's transports on the map, in id order. Only a unit that is a transporter
// owns one, and the player lists those units apart from the rest: that list is walked, and only
// its live units are looked up (debug builds pick from all the units too and assert the same ids).
std::vector<int> TransportIds(const Game::CPlayer& player)
{
    const auto isLiveTransport = [](const Game::CMapObj* pObj)
    { return pObj && !IsMarkedDestroyed(pObj) && IsTransportOnMap(pObj) && IsTransportOnMap(LookUpLive(pObj->GetId())); };
    std::vector<int> aIds = SortedIdsOfPicked(
        player.GetTransporters(), [&](Game::IGameMapObj* pListed) { return isLiveTransport(LiveListed(pListed)); },
        IsTransportOnMap);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(aIds == SortedIdsOfPicked(player.GetUnits(), isLiveTransport, IsTransportOnMap),
                     "the listed transporters hold every transport");
#endif
    return aIds;
}

} // namespace

void CComputerPlayer::CarryByTransports(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded)
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    const Util::IShortestPathManager* pGround = GroundRegionsOf(player);
    const std::vector<int> aTransports = TransportIds(player);
    for (auto it = m_mapTransportRuns.begin(); it != m_mapTransportRuns.end();)
        it = std::find(aTransports.begin(), aTransports.end(), it->first) == aTransports.end()
                 ? m_mapTransportRuns.erase(it)
                 : std::next(it);
    // Units some transport already fetches.
    std::vector<int> aTaken;
    for (const auto& [id, run] : m_mapTransportRuns)
        aTaken.insert(aTaken.end(), run.aCargo.begin(), run.aCargo.end());

    for (int idTransport : aTransports)
    {
        Game::CUnit* pTransport = LookUpLive(idTransport)->CastToUnit();
        Game::CTransporterImpl* pCargo = pTransport->GetOwnTransporter();
        STransportRun& run = m_mapTransportRuns[idTransport];
        ++run.cTurns;
        std::erase_if(run.aCargo, [](int id) { return !LookUpLive(id); });
        const int cAboard = pCargo->GetCargo().Count();
        const int cFlightTurnsMax = FlightTurnsMax(tiBase, run.tiDrop, GetReactionTicks());
        switch (run.phase)
        {
        case STransportRun::TR_LOADING:
        {
            // The wait runs from the first unit fetched, and goes on while a load is aboard: units
            // that boarded after they were given up on, or a load brought back from a flight that
            // could not go on, would otherwise wait with the timer set back each turn.
            if (run.aCargo.empty() && cAboard == 0)
                run.cTurns = 0;
            // A unit that stopped short of boarding is fetched no more.
            std::erase_if(run.aCargo,
                          [](int id)
                          {
                              Game::CMapObj* pObj = LookUpLive(id);
                              const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
                              return pUnit && IsPlacedOnMap(pUnit) && pUnit->IsIdle();
                          });
            // Fetch stranded units while there is room.
            float fRoom = pCargo->GetCapacity() - pCargo->GetSpaceUsed();
            for (const int id : run.aCargo)
                if (Game::CMapObj* pObj = LookUpLive(id); pObj && IsPlacedOnMap(pObj))
                    if (const Game::CUnit* pUnit = pObj->CastToUnit())
                        fRoom -= Game::CTransporterImpl::SpaceOf(pUnit);
            bool bFull = false;
            if (int(aStranded.size()) >= c_cLoadMin || !run.aCargo.empty())
                for (Game::CUnit* pUnit : aStranded)
                {
                    const int id = pUnit->GetId();
                    if (std::find(aTaken.begin(), aTaken.end(), id) != aTaken.end() ||
                        pUnit->GetTransporterImpl())
                        continue;
                    const float fSpace = Game::CTransporterImpl::SpaceOf(pUnit);
                    if (fSpace > fRoom)
                    {
                        bFull = true;
                        break;
                    }
                    // The unit walks aboard (faster than the transport comes for it); one that
                    // will not is fetched.
                    if (!SubmitCrossingOrder(player, *pUnit, c_nOrderEnterTransport, Game::STileIndex(),
                                             pTransport, false) &&
                        !SubmitCrossingOrder(player, *pTransport, c_nOrderLoad, Game::STileIndex(), pUnit,
                                             true))
                        continue;
                    run.aCargo.push_back(id);
                    aTaken.push_back(id);
                    fRoom -= fSpace;
                }
            bool bAllAboard = cAboard > 0;
            for (const int id : run.aCargo)
                if (Game::CMapObj* pObj = LookUpLive(id); pObj && IsPlacedOnMap(pObj))
                    bAllAboard = false;
            run.bReady = false;
            if (!IsLoadReady(cAboard, bAllAboard, bFull, run.cTurns * GetReactionTicks()))
                break;
            // On a long flight, loads set out together: a ready one waits (at most its longest
            // wait) for a transport still to be made, on its way home, or fetching its load.
            const int cWanted = TransportsWanted(player);
            if (run.cTurns * GetReactionTicks() < c_ticksLoadWaitMax && cWanted > 1 &&
                (int(aTransports.size()) < cWanted || WaitsForOtherTransports(idTransport)))
            {
                run.bReady = true;
                break;
            }
            Game::CMapObj* pTarget = FindCrossingTarget(player, pTransport->GetTileIndex());
            const Game::STileIndex tiDrop =
                pTarget && pGround
                    ? FindLandingTile(*pGround, *pTarget, pTransport->GetTilePos(), -1.0f)
                    : Game::STileIndex();
            if (!tiDrop.IsOnMap())
                break;
            if (!SubmitCrossingOrder(player, *pTransport, c_nOrderUnload, tiDrop, nullptr, false))
                break;
            run.tiDrop = tiDrop;
            run.aRefused.clear();
            // The load is what is aboard (a unit may have boarded after it was given up on); the
            // units still walking to it stay at home.
            run.aCargo.clear();
            for (int i = 0; i < pCargo->GetCargo().Count(); ++i)
                if (const Game::CUnit* pUnit = pCargo->GetCargo()[i])
                    run.aCargo.push_back(pUnit->GetId());
            std::sort(run.aCargo.begin(), run.aCargo.end());
            BASE_TRACE(c_nAiChannel, 3, u"%s: %s carries %d units towards %s.\n", player.GetName().c_str(),
                       pTransport->GetDescription().c_str(), cAboard, pTarget->GetDescription().c_str());
            run.phase = STransportRun::TR_FLYING;
            run.cTurns = 0;
            break;
        }
        case STransportRun::TR_FLYING:
            // A transport that stopped with units aboard is sent on again, but not while it puts
            // units out: a fresh order would clear the unloads it has queued. One that stopped at
            // its drop tile found no room there for its cargo and tries another tile.
            if (cAboard > 0 && pTransport->IsIdle() && pCargo->IsIdle() && run.cTurns <= cFlightTurnsMax)
            {
                if (run.tiDrop.IsOnMap() && TileDistance2(pTransport->GetTileIndex(), run.tiDrop) <= 4)
                    run.aRefused.push_back(run.tiDrop);
                Game::CMapObj* pTarget = FindCrossingTarget(player, pTransport->GetTileIndex());
                const Game::STileIndex tiDrop =
                    pTarget && pGround
                        ? FindLandingTile(*pGround, *pTarget, pTransport->GetTilePos(), -1.0f, run.aRefused)
                        : Game::STileIndex();
                if (tiDrop.IsOnMap() && SubmitCrossingOrder(player, *pTransport, c_nOrderUnload, tiDrop, nullptr, false))
                    run.tiDrop = tiDrop;
            }
            // Every carried unit is out: those that landed cross over; the transport comes home.
            if (cAboard == 0 || run.cTurns > cFlightTurnsMax)
            {
                NoteUnitsPutOut(run);
                run.aCargo.clear();
                if (tiBase.IsOnMap())
                    pTransport->OrderMoveTo(Game::SMoveParams(tiBase, 3.0f), true);
                run.phase = STransportRun::TR_RETURNING;
                run.cTurns = 0;
            }
            break;
        case STransportRun::TR_RETURNING:
            if (!tiBase.IsOnMap() ||
                TileDistance2(pTransport->GetTileIndex(), tiBase) <= c_nHomeRadius * c_nHomeRadius ||
                run.cTurns > cFlightTurnsMax)
            {
                run.phase = STransportRun::TR_LOADING;
                run.cTurns = 0;
            }
            else if (pTransport->IsIdle())
                pTransport->OrderMoveTo(Game::SMoveParams(tiBase, 3.0f), true);
            break;
        }
    }
}

void CComputerPlayer::TeleportStranded(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded)
{
    const Util::IShortestPathManager* pGround = GroundRegionsOf(player);
    if (!pGround)
        return;
    for (Game::CUnit* pUnit : aStranded)
    {
        Game::CTeleporter* pTeleporter = pUnit->GetTeleporter();
        if (!pTeleporter || pTeleporter->IsTeleportBusy() ||
            pTeleporter->GetReadyTick() > Game::ITimeLine::s_ticksNow)
            continue;
        Game::CMapObj* pTarget = FindCrossingTarget(player, pUnit->GetTileIndex());
        if (!pTarget)
            return;
        // As near the target as the range lets it, on ground that walks on to it.
        const float fRange = Game::g_balance.fTeleportRangePerLevel * pTeleporter->GetTeleportLevel();
        const Game::STileIndex ti = FindLandingTile(*pGround, *pTarget, pUnit->GetTilePos(), fRange);
        if (!ti.IsOnMap() || !SubmitCrossingOrder(player, *pUnit, c_nOrderTeleport, ti, nullptr, false))
            continue;
        m_aCrossing.push_back(pUnit->GetId());
        ++m_stats.cUnitsTeleported;
    }
}

Game::STileIndex CComputerPlayer::TeleportTileTowards(const Game::CPlayer& player, const Game::CUnit& unit,
                                                      const Game::CMapObj& target) const
{
    const Util::IShortestPathManager* pGround = GroundRegionsOf(player);
    const Game::CTeleporter* pTeleporter = unit.GetTeleporter();
    if (!pGround || !pTeleporter || pTeleporter->IsTeleportBusy() ||
        pTeleporter->GetReadyTick() > Game::ITimeLine::s_ticksNow)
        return Game::STileIndex();
    const float fRange = Game::g_balance.fTeleportRangePerLevel * pTeleporter->GetTeleportLevel();
    const Game::STilePos tposUnit = unit.GetTilePos(), tposTarget = target.GetTilePos();
    const float dx = float(tposTarget.x - tposUnit.x), dy = float(tposTarget.y - tposUnit.y);
    const float fDistance = std::sqrt(dx * dx + dy * dy);
    if (fRange < 1.0f || fDistance < 1.0f)
        return Game::STileIndex();
    // Near enough: beside the target itself.
    if (fDistance <= fRange + float(c_nDropRadius))
        return FindLandingTile(*pGround, target, tposUnit, fRange - 1.0f);
    // Else a jump of most of the range along the way, onto a tile that walks on to the target.
    const std::vector<Util::STilePos> aApproaches = ApproachesOf(*pGround, target);
    const float fJump = fRange - 2.0f;
    const Game::STilePos tposAim(tposUnit.x + int(std::lround(dx * fJump / fDistance)),
                                 tposUnit.y + int(std::lround(dy * fJump / fDistance)));
    for (int r = 0; r <= 2; ++r)
        for (int oy = -r; oy <= r; ++oy)
            for (int ox = -r; ox <= r; ++ox)
            {
                const Game::STilePos t(tposAim.x + ox, tposAim.y + oy);
                if (std::max(std::abs(ox), std::abs(oy)) != r || !t.IsOnMap())
                    continue;
                const int ddx = t.x - tposUnit.x, ddy = t.y - tposUnit.y;
                if (float(ddx * ddx + ddy * ddy) <= (fRange - 1.0f) * (fRange - 1.0f) &&
                    WalksTo(*pGround, t, aApproaches))
                    return Game::STileIndex(t);
            }
    return Game::STileIndex();
}

bool CComputerPlayer::IsMidHop(const Game::CUnit& unit) const
{
    // Over the tile: on it or next to it. A hop that began a few tiles short of it (off the
    // edge of a ridge) would else come down where it rose, and rise and come down again.
    const auto it = m_mapHopTo.find(unit.GetId());
    return it != m_mapHopTo.end() && TileDistance2(unit.GetTileIndex(), it->second) > 2;
}

void CComputerPlayer::LevitateStranded(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded)
{
    // Levitation lasts a short while: the units walk to the place where their ground comes
    // nearest to the enemy's, rise together there and fly over to the other side, or to the
    // ground between, from where they rise again. Each piece of ground risers stand on has its
    // own crossing, so that a unit left on a ridge or on ground between holds up no others.
    const Util::IShortestPathManager* pGround = GroundRegionsOf(player);
    // Hops of units that are down again, or gone, are over.
    std::erase_if(m_mapHopTo,
                  [](const auto& hop)
                  {
                      Game::CMapObj* pObj = LookUpLive(hop.first);
                      const Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
                      return !pUnit || !IsPlacedOnMap(pUnit) || !pUnit->IsAirborne();
                  });
    std::map<int, std::vector<Game::CUnit*>> mapRisers;
    // The risers on one stretch of ground (its regions join) take one crossing and rise there
    // together, by the region of the first of them (the lowest id: the units come sorted by id);
    // units down on a ridge near one another (they rose together) hop on together, by the first
    // of them.
    std::vector<const Game::CUnit*> aGroundLeads, aRidgeLeads;
    // A stretch that has its crossing keeps its key while risers stand on it, however its first
    // riser walks about.
    std::vector<std::pair<int, Util::STilePos>> aKnown;
    for (const auto& [nKey, crossing] : m_mapCrossings)
        if (nKey >= 0 && crossing.tiFrom.IsOnMap())
            aKnown.emplace_back(nKey, RegionPos(Game::STilePos(crossing.tiFrom)));
    auto knownKeyOf = [&](const Game::CUnit& unit)
    {
        for (const auto& [nKey, tpos] : aKnown)
            if (pGround->IsReachable(RegionPos(unit.GetTilePos()), tpos))
                return nKey;
        return -1;
    };
    auto leadOf = [&](const Game::CUnit& unit, std::vector<const Game::CUnit*>& aLeads, bool bOnBlocked)
    {
        const auto it = std::find_if(aLeads.begin(), aLeads.end(),
                                     [&](const Game::CUnit* p)
                                     {
                                         return bOnBlocked ? TileDistance2(p->GetTileIndex(), unit.GetTileIndex()) <=
                                                                 c_nRidgeGroupRadius * c_nRidgeGroupRadius
                                                           : pGround->IsReachable(RegionPos(p->GetTilePos()),
                                                                                  RegionPos(unit.GetTilePos()));
                                     });
        return it != aLeads.end() ? *it : nullptr;
    };
    for (Game::CUnit* pUnit : aStranded)
    {
        if (!pGround || pUnit->GetTransporterImpl() || pUnit->GetLevitationLevel() < 1.0f ||
            !Offers(*pUnit, c_nOrderAscend))
            continue;
        const bool bOnBlocked = pGround->GetRegion(RegionPos(pUnit->GetTilePos())) < 0;
        if (const int nKnown = bOnBlocked ? -1 : knownKeyOf(*pUnit); nKnown >= 0)
        {
            mapRisers[nKnown].push_back(pUnit);
            continue;
        }
        std::vector<const Game::CUnit*>& aLeads = bOnBlocked ? aRidgeLeads : aGroundLeads;
        const Game::CUnit* pLead = leadOf(*pUnit, aLeads, bOnBlocked);
        if (!pLead)
        {
            aLeads.push_back(pUnit);
            pLead = pUnit;
        }
        mapRisers[GroundKey(pGround->GetRegion(RegionPos(pLead->GetTilePos())), pLead->GetId())].push_back(pUnit);
    }
    // Pieces of ground no riser stands on any more keep no crossing.
    std::erase_if(m_mapCrossings, [&](const auto& crossing) { return !mapRisers.count(crossing.first); });
    std::erase_if(m_mapNoCrossings, [&](const auto& none) { return !mapRisers.count(none.first); });
    std::erase_if(m_mapRiseWaitSince, [&](const auto& wait) { return !mapRisers.count(wait.first); });
    for (const auto& [nKey, aRisers] : mapRisers)
        LevitateFrom(player, *pGround, nKey, aRisers);
}

void CComputerPlayer::LevitateFrom(Game::CPlayer& player, const Util::IShortestPathManager& ground, int nKey,
                                   const std::vector<Game::CUnit*>& aRisers)
{
    Game::CMapObj* pTarget = FindCrossingTarget(player, aRisers.front()->GetTileIndex());
    if (!pTarget)
        return;
    const bool bOnBlocked = nKey < 0;
    // Found again when the target changes or the units stand on other ground.
    const Util::STilePos tposFront = RegionPos(aRisers.front()->GetTilePos());
    SCrossing& crossing = m_mapCrossings[nKey];
    if (crossing.idTarget != pTarget->GetId() || !crossing.tiFrom.IsOnMap() ||
        (!bOnBlocked && !ground.IsReachable(tposFront, RegionPos(Game::STilePos(crossing.tiFrom)))) ||
        (bOnBlocked && crossing.tiFrom != aRisers.front()->GetTileIndex()))
    {
        crossing.idTarget = pTarget->GetId();
        // A search that found no crossing finds none again while what it reads stays the same.
        const SNoCrossing read{&ground, ground.GetCarvingStamp(), pTarget->GetId(), pTarget->GetTileIndex(),
                               bOnBlocked ? -1 - int(aRisers.front()->GetTileIndex()) : ground.GetRegion(tposFront)};
        SNoCrossing& none = m_mapNoCrossings[nKey];
        if (read.nStamp != 0 && read == none)
        {
            crossing.tiFrom = crossing.tiTo = Game::STileIndex();
#ifndef NDEBUG
            Game::STileIndex tiFrom, tiTo;
            FindCrossing(ground, *pTarget, aRisers.front()->GetTilePos(), tiFrom, tiTo);
            BASE_ASSERT_TEXT(!tiFrom.IsOnMap(), "a crossing kept missing is still missing");
#endif
        }
        else
        {
            FindCrossing(ground, *pTarget, aRisers.front()->GetTilePos(), crossing.tiFrom, crossing.tiTo);
            none = crossing.tiFrom.IsOnMap() ? SNoCrossing() : read;
        }
    }
    if (!crossing.tiFrom.IsOnMap())
        return;
    const Util::STilePos tposFrom = RegionPos(Game::STilePos(crossing.tiFrom));
    // Those at the crossing that may rise now (a unit down again waits out its cooldown); units
    // down together on a ridge rise each from where it stands.
    std::vector<Game::CUnit*> aThere;
    int cGroup = 0;
    for (Game::CUnit* pUnit : aRisers)
    {
        if (!bOnBlocked && !ground.IsReachable(RegionPos(pUnit->GetTilePos()), tposFrom))
            continue;
        ++cGroup;
        if (bOnBlocked)
        {
            Game::SOrderParams params(Game::COrderType(c_nOrderAscend), 0, Game::STileIndex(), nullptr);
            if (pUnit->IsOrderValid(params))
                aThere.push_back(pUnit);
        }
        else if (TileDistance2(pUnit->GetTileIndex(), crossing.tiFrom) <= 9)
            aThere.push_back(pUnit);
        else if (pUnit->IsIdle())
            pUnit->OrderMoveTo(Game::SMoveParams(crossing.tiFrom, 1.0f), true);
    }
    if (!IsRiseReady(nKey, int(aThere.size()), cGroup, bOnBlocked))
        return;
    int cRisen = 0;
    for (Game::CUnit* pUnit : aThere)
        if (SubmitCrossingOrder(player, *pUnit, c_nOrderAscend, Game::STileIndex(), nullptr, false))
        {
            pUnit->OrderMoveTo(Game::SMoveParams(crossing.tiTo, 1.0f), false);
            m_mapHopTo[pUnit->GetId()] = crossing.tiTo;
            if (std::find(m_aCrossing.begin(), m_aCrossing.end(), pUnit->GetId()) == m_aCrossing.end())
                m_aCrossing.push_back(pUnit->GetId());
            ++m_stats.cUnitsLevitated;
            ++cRisen;
        }
    if (cRisen > 0)
        BASE_TRACE(c_nAiChannel, 3, u"%s: %d units levitate across towards %s.\n", player.GetName().c_str(),
                   cRisen, pTarget->GetDescription().c_str());
}

bool CComputerPlayer::IsRiseReady(int nKey, int cReady, int cGroup, bool bOnBlocked)
{
    // Risers at home or on ground between rise once all of them there are at the crossing (an
    // attack's worth at most). Units down together on a ridge came down one after another, so
    // their cooldowns end apart: they wait for each other a while, so that they hop on and
    // arrive together rather than one by one.
    if (cReady == 0)
        return false;
    if (!bOnBlocked)
        return cReady >= std::min(GetAttackSize(), cGroup);
    const int tickNow = Game::ITimeLine::s_ticksNow;
    const auto [it, bNew] = m_mapRiseWaitSince.emplace(nKey, tickNow);
    if (cReady < cGroup && tickNow - it->second < c_ticksRidgeRiseWait)
        return false;
    m_mapRiseWaitSince.erase(it);
    return true;
}

void CComputerPlayer::MakeWarpGates(Game::CPlayer& player)
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    for (int id : SortedIds(player.GetUnits()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
        if (!pUnit || !IsPlacedOnMap(pUnit) || !pUnit->IsIdle() || !Offers(*pUnit, c_nOrderMakeWarpGate))
            continue;
        // The Gate Twins open the first gate at home (where they stand when the base's own tile
        // holds no room for it); the Gate Twin left takes the second one as near the enemy as its
        // order lets it.
        if (pUnit->GetUnitType() == Game::U_GATE_TWINS)
        {
            if (!tiBase.IsOnMap() || !SubmitCrossingOrder(player, *pUnit, c_nOrderMakeWarpGate, tiBase, nullptr, false))
                SubmitCrossingOrder(player, *pUnit, c_nOrderMakeWarpGate, pUnit->GetTileIndex(), nullptr, false);
            continue;
        }
        Game::CMapObj* pTarget = FindCrossingTarget(player, pUnit->GetTileIndex());
        const Util::IShortestPathManager* pGround = GroundRegionsOf(player);
        const Game::STileIndex ti = pTarget && pGround
                                        ? FindLandingTile(*pGround, *pTarget, pTarget->GetTilePos(), -1.0f)
                                        : Game::STileIndex();
        if (ti.IsOnMap())
            SubmitCrossingOrder(player, *pUnit, c_nOrderMakeWarpGate, ti, nullptr, false);
    }
}

} // namespace Ai

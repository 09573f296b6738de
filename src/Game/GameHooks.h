// The game's hooks: answers one part of the game gives another that stands above it, set by the
// owner when it is installed (game creation, the module's initialisation). An unset hook gives the
// answer its caller documents. The hook tables of single subsystems live with them:
// SOrographHooks (World/GameOrograph.h), STileAvailabilityHooks (World/TileAvailability.h),
// SPileHooks (World/SceneryStructure.h), SStageDataHooks (StageData.h), SConsoleHooks
// (ConsoleCommands.h).
//
//   g_pfnPathExists = &PathExistsOnMap;   // the pathing answers placement's reachability test
#pragma once

namespace Game
{

class CGameTile;
class CMapObj;
class CPrecipitationImpl;
class IGamePlayer;
class IGameTeam;
class IMissionBalanceSink;
struct SGameSettings;
struct STileIndex;
struct STilePos;

// ---- answered by the players ----
// The off-map unit a player keeps for tile and path tests, or null.
using PFN_GET_REFERENCE_UNIT = CMapObj* (*)(IGamePlayer* pPlayer);
extern PFN_GET_REFERENCE_UNIT g_pfnGetReferenceUnit;
// The unit is the off-map unit a player keeps for path tests, which never joins the game.
using PFN_IS_REFERENCE_UNIT = bool (*)(const CMapObj* pUnit);
extern PFN_IS_REFERENCE_UNIT g_pfnIsReferenceUnit;

// ---- answered by the game side of map generation ----
// The player whose start tile is nearest to the position, with that tile, or null.
using PFN_FIND_NEAREST_START_PLAYER = IGamePlayer* (*)(const STilePos& tpos, STilePos& tposStart);
extern PFN_FIND_NEAREST_START_PLAYER g_pfnFindNearestStartPlayer;

// ---- answered by units ----
// The unit is movable and its move has a destination, so it does not hold its tile against others.
using PFN_IS_MOVING_TO_DESTINATION = bool (*)(const CMapObj* pUnit);
extern PFN_IS_MOVING_TO_DESTINATION g_pfnIsMovingToDestination;

// ---- answered by the unit kinds (for the launchers) ----
// A Super Tank with a charged super shot spends it: true once. Unset: a plain unit, false.
using PFN_CONSUME_SUPER_SHOT = bool (*)(CMapObj* pUnit);
extern PFN_CONSUME_SUPER_SHOT g_pfnConsumeSuperShot;
// The resource pile an Amplicon can hurl from, or null. Unset: a plain unit, none.
using PFN_FIND_NEARBY_PILE = CMapObj* (*)(CMapObj* pAmplicon);
extern PFN_FIND_NEARBY_PILE g_pfnFindNearbyPile;
// An Amplicon with nothing left to hurl hands its target to its own handling. Unset: nothing.
using PFN_ON_NO_PILE_NEAR = void (*)(CMapObj* pAmplicon, CMapObj* pTarget);
extern PFN_ON_NO_PILE_NEAR g_pfnOnNoPileNear;
// The unit base's Freeze, installed by the units; unset, no unit can be frozen.
using PFN_FREEZE_UNIT = bool (*)(CMapObj* pUnit, int ticks, bool bFlag, bool bExtend);
extern PFN_FREEZE_UNIT g_pfnFreezeUnit;
// The owning unit's fire-rain value, the level a fire-rain cloud burns with. Unset: 0.
using PFN_GET_FIRE_RAIN_UPGRADES = int (*)(const CMapObj* pUnit);
extern PFN_GET_FIRE_RAIN_UPGRADES g_pfnGetFireRainUpgrades;

// ---- answered by the pathing ----
// Placement's reachability test is a path search.
using PFN_PATH_EXISTS = bool (*)(STileIndex tiFrom, STileIndex tiTo, float fTolerance, int nLimit);
extern PFN_PATH_EXISTS g_pfnPathExists;
// The nearest pipe that a path of at most nLimit steps reaches from the tile, or null.
using PFN_FIND_CLOSEST_PIPE_BY_PATH = CMapObj* (*)(CMapObj* pBuilder, STileIndex tiFrom, int nLimit);
extern PFN_FIND_CLOSEST_PIPE_BY_PATH g_pfnFindClosestPipeByPath;
// The map's wall-change hook: a wall rose or fell, so the region maps that walls block are out of
// date. Unset until the game starts, when no region map is kept yet.
using PFN_ON_WALLS_CHANGED = void (*)();
extern PFN_ON_WALLS_CHANGED g_pfnOnWallsChanged;

// ---- answered by research sites ----
// The team detects the site now for the first time.
using PFN_DETECT_RESEARCH_SITE = bool (*)(CMapObj* pSite, const IGameTeam* pTeam);
extern PFN_DETECT_RESEARCH_SITE g_pfnDetectResearchSite;

// ---- answered by warp gates ----
// The tile of the partner of the warp gate standing on the tile, or an invalid index; while
// unset (no warp gates in the game) no pipe links through a gate.
using PFN_GET_WARP_GATE_PARTNER_TILE = STileIndex (*)(STileIndex ti);
extern PFN_GET_WARP_GATE_PARTNER_TILE g_pfnGetWarpGatePartnerTile;
// The same for the player's units: none when the player avoids the gate. Unset, no path
// crosses a gate.
using PFN_GET_WARP_GATE_PARTNER_TILE_FOR = STileIndex (*)(STileIndex ti, const IGamePlayer* pPlayer);
extern PFN_GET_WARP_GATE_PARTNER_TILE_FOR g_pfnGetWarpGatePartnerTileFor;
// The tiles of the linked warp gates, each pair once, first gate first; the count written, at
// most cMax. Unset, the region maps know no gate.
using PFN_GET_WARP_GATE_LINKS = int (*)(STileIndex* atiFirst, STileIndex* atiSecond, int cMax);
extern PFN_GET_WARP_GATE_LINKS g_pfnGetWarpGateLinks;
// The distance from the tile's centre to the nearest linked warp gate, 1.0e21 without one.
// Unset, no path estimate counts on a gate.
using PFN_GET_WARP_GATE_DISTANCE = float (*)(STileIndex ti);
extern PFN_GET_WARP_GATE_DISTANCE g_pfnGetWarpGateDistance;

// ---- answered by combat ----
// The attackers whose scan ranges cover the tile look again, because what they see there changed.
using PFN_RESCAN_ATTACKERS = void (*)(CGameTile* pTile);
extern PFN_RESCAN_ATTACKERS g_pfnRescanAttackersOnTile;
// The danger of a tile for a team from the attackers whose reach covers it (installed by the
// attacker module); while unset every tile has danger 0.
using PFN_TILE_DANGER_SCORE = float (*)(const STilePos& tpos, const IGameTeam* pTeam);
extern PFN_TILE_DANGER_SCORE g_pfnTileDangerScore;

// ---- answered by the missions ----
// The balance face of the settings' mission, loading the mission first; null when the game has
// none. The game's balance load reads the mission's overrides through it.
using PFN_GET_MISSION_BALANCE_SINK = IMissionBalanceSink* (*)(SGameSettings& gs);
extern PFN_GET_MISSION_BALANCE_SINK g_pfnGetMissionBalanceSink;
// A player was eliminated (left, timed out or destroyed): the mission's playereliminated events
// run. Unset without a mission.
using PFN_ON_PLAYER_ELIMINATED = void (*)(IGamePlayer* pPlayer);
extern PFN_ON_PLAYER_ELIMINATED g_pfnOnPlayerEliminated;

// ---- answered by the front end ----
// A precipitation object goes, so the front end can stop drawing it.
using PFN_PRECIPITATION_REMOVED = void (*)(CPrecipitationImpl* pObj);
extern PFN_PRECIPITATION_REMOVED g_pfnOnPrecipitationRemoved;

} // namespace Game

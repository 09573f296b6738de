// Whether a map-object type may be placed on a tile for a player: the fixed sequence of terrain,
// exploration, border, steepness, site, proximity and occupancy rules run over the main tile and
// every footprint tile of a structure. The first refusal is given as a text for the front end.
//
//   Base::CString strWhy;
//   SIsAvailableForTypeParams params(MO_TYPE(30), pPlayer);
//   params.pstrRefusal = &strWhy;
//   if (!IsAvailableForType(*pTile, params)) ShowTip(strWhy);
//
// The parts of the rules that belong to players, structures and the map generator are asked
// through STileAvailabilityHooks; their owners install them, and the defaults answer as a game
// without those parts would.
#pragma once

#include "Game/GameHooks.h"
#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "base/CString.h"
#include "base/Stack.h"

namespace Game
{

class CGameTile;
class CMapObj;
class IGamePlayer;

struct SIsAvailableForTypeParams
{
    MO_TYPE type = MO_UNKNOWN;
    IGamePlayer* pPlayer = nullptr;
    CMapObj* pBuilder = nullptr;
    // Sites the team has not detected count as obstacles, reported as undiscovered.
    uint8_t bIncludeUndiscoveredSites = 0;
    // Skips the exploration rule.
    uint8_t bUseVisionCheat = 0;
    // Skips the player's own availability query.
    uint8_t bSkipPlayerCheck = 0;
    Base::CString* pstrRefusal = nullptr;
    // When given, the check goes on after a refusal and collects every refused tile.
    Base::TStack<STileIndex>* paRefusedTiles = nullptr;

    SIsAvailableForTypeParams() = default;
    SIsAvailableForTypeParams(MO_TYPE t, IGamePlayer* p) : type(t), pPlayer(p) {}
};

struct SMapTypeAndPlayer
{
    MO_TYPE type = MO_UNKNOWN;
    IGamePlayer* pPlayer = nullptr;
};

// What the rules need from subsystems outside the tile layer.
struct STileAvailabilityHooks
{
    // The player's structure availability query; may set the refusal text.
    bool (*pfnIsStructureAvailable)(IGamePlayer* pPlayer, MO_TYPE type, Base::CString* pstrWhy);
    bool (*pfnIsGameStarted)();
    bool (*pfnIsGameLoading)();
    bool (*pfnIsMission)();
    // The map generator's start-position test: the tile lies too close to a player's start.
    bool (*pfnIsTooCloseToStart)(const STilePos& tpos);
    // The type an object adds to the obstruction set of a placement for that player and builder,
    // or MO_UNKNOWN when it adds none (site plans, construction yards, non-blocking objects).
    MO_TYPE (*pfnObstructionType)(CMapObj* pObj, IGamePlayer* pPlayer, CMapObj* pBuilder);
    // The team of the player has detected the research site.
    bool (*pfnIsSiteDetected)(CMapObj* pSite, IGamePlayer* pPlayer);
    // A hut that the player's team sees and that is in use.
    bool (*pfnIsHutInUseForPlayer)(CMapObj* pHut, IGamePlayer* pPlayer);
    // A structure on the tile blocks the player's reference mover.
    bool (*pfnBlocksReferenceMover)(CMapObj* pObj, IGamePlayer* pPlayer);
};

// The installed hooks; ResetTileAvailabilityHooks restores the defaults.
STileAvailabilityHooks& TileAvailabilityHooks();
void ResetTileAvailabilityHooks();

// The type is a building whose balance record lists designs.
bool IsFactoryTypeWithDesigns(MO_TYPE type);

// Clears the refusal text and the refused tiles, then runs the rules; true when no tile refused.
bool IsAvailableForType(CGameTile& tile, SIsAvailableForTypeParams& params);
bool IsAvailableForType_(CGameTile& tile, const SMapTypeAndPlayer& tp);
// The rules of a pipe laid by a ground builder, for a player that may build pipes and a caller
// that asks for no reason: the tile (at tpos) keeps off the map's edge and is not steep. A pipe
// has no footprint, and the objects on the tile are not its rules' business.
bool IsOpenForGroundPipe(const CGameTile& tile, const STilePos& tpos);
bool IsAvailableForType_UseVisionCheat(CGameTile& tile, const SMapTypeAndPlayer& tp);

// Map-generation placement tests.
bool IsAvailableForPile(CGameTile& tile);
bool IsAvailableForSite(CGameTile& tile);

struct SStartAreaPredicate
{
    float fMinDistance = 0.0f;
    bool bTestReachable = false;
    STileIndex tiReachFrom;
};
bool IsAvailableForStartArea(CGameTile& tile, const SStartAreaPredicate& pred);
bool IsAvailableAwayFromSuperGun(CGameTile& tile);

// The tile (x, y) or any footprint tile of the type placed there lies within the radius.
bool IsFootprintWithinRadius(MO_TYPE type, int x, int y, int xCentre, int yCentre, float fRadius);

} // namespace Game

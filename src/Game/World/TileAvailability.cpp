#include "Game/World/TileAvailability.h"

#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/World/TileOccupancy.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Game
{

PFN_PATH_EXISTS g_pfnPathExists = nullptr;

namespace
{

// Every structure is available until the research sites install the player's query with the game.
bool DefaultIsStructureAvailable(IGamePlayer*, MO_TYPE, Base::CString*)
{
    return true;
}
bool DefaultIsGameStarted()
{
    return CGame::IsGameStarted();
}
bool DefaultIsGameLoading()
{
    return CGame::IsGameLoading();
}
bool DefaultIsMission()
{
    return false;
}
bool DefaultIsTooCloseToStart(const STilePos&)
{
    return false;
}
MO_TYPE DefaultObstructionType(CMapObj* pObj, IGamePlayer*, CMapObj*)
{
    return pObj->GetType();
}
bool DefaultIsSiteDetected(CMapObj*, IGamePlayer*)
{
    return false;
}
bool DefaultIsHutInUseForPlayer(CMapObj*, IGamePlayer*)
{
    return false;
}
// Units cross pipes and roads: neither blocks a mover's way.
bool DefaultBlocksReferenceMover(CMapObj* pObj, IGamePlayer*)
{
    const MO_TYPE t = pObj->GetType();
    return t != MO_UNIT && t != MO_PIPE && t != MO_ROAD;
}

const STileAvailabilityHooks c_defaultHooks = {
    &DefaultIsStructureAvailable, &DefaultIsGameStarted,
    &DefaultIsGameLoading,        &DefaultIsMission,
    &DefaultIsTooCloseToStart,    &DefaultObstructionType,
    &DefaultIsSiteDetected,       &DefaultIsHutInUseForPlayer,
    &DefaultBlocksReferenceMover,
};

STileAvailabilityHooks s_hooks = c_defaultHooks;

bool IsStructureType(MO_TYPE t)
{
    return t >= MO_STRUCTURE_START && t <= MO_STRUCTURE_END;
}
bool IsBuildingType(MO_TYPE t)
{
    return t >= MO_BUILDING_START && t <= MO_BUILDING_END;
}
bool IsSiteOrHut(MO_TYPE t)
{
    return t >= MO_GAS_SITE && t <= MO_HUT;
}
bool IsMineSite(MO_TYPE t)
{
    return t >= MO_GAS_SITE && t <= MO_TOXIC_WASTE_SITE;
}

Base::CString Name(MO_TYPE t)
{
    return IGameMapObjBase::GetMapObjName(t, true);
}

MO_TYPE SiteNeeded(MO_TYPE t)
{
    const SStructureBalance* pBalance = g_balance.FindStructure(t);
    return pBalance ? pBalance->moSiteNeeded : MO_UNKNOWN;
}

const Base::TStack<SExtensionLayout>* Footprint(MO_TYPE t)
{
    const SStructureBalance* pBalance = g_balance.FindStructure(t);
    return pBalance ? &pBalance->m_aExtensionLayout : nullptr;
}

bool Refuse(SIsAvailableForTypeParams& params, const Base::CString& strWhy)
{
    if (params.pstrRefusal)
        *params.pstrRefusal = strWhy;
    return false;
}

// A fixed reason is only made into a string for a caller that asked for it.
bool Refuse(SIsAvailableForTypeParams& params, const char16_t* pszWhy)
{
    if (params.pstrRefusal)
        *params.pstrRefusal = Base::CString(pszWhy);
    return false;
}

IGameTeam* TeamOf(const SIsAvailableForTypeParams& params)
{
    return params.pPlayer->GetTeam();
}

// Whether the tile lies off the map's edge ring that is m tiles wide.
bool IsClearOfEdge(const STilePos& tpos, int m)
{
    return m < tpos.x && m < tpos.y && tpos.x < g_nMapMaxTileX - m && tpos.y < g_nMapMaxTileY - m;
}

// ---- steepness ----

// Whether any tile of the map within nRings rings of the tile is steep by its flatness alone.
bool IsSteepAround(CGameTile& tile, int nRings)
{
    const STilePos tpos = tile.GetTilePos();
    const int xFirst = std::max(tpos.x - nRings, 0);
    const int xLast = std::min(tpos.x + nRings, g_nMapMaxTileX);
    const int yFirst = std::max(tpos.y - nRings, 0);
    const int yLast = std::min(tpos.y + nRings, g_nMapMaxTileY);
    for (int y = yFirst; y <= yLast; ++y)
    {
        const CGameTile* pRow = g_pFirstTile + y * g_nMapTileWidth;
        for (int x = xFirst; x <= xLast; ++x)
            if (pRow[x].GetFlatness() < c_fSteepFlatness)
                return true;
    }
    return false;
}

bool IsSteepForType(CGameTile& tile, const SIsAvailableForTypeParams& params)
{
    const MO_TYPE t = params.type;
    if (t == MO_PIPE)
    {
        if (params.pBuilder && params.pBuilder->IsAir())
            return false;
        return tile.IsSteep();
    }
    if (t == MO_GATE)
        return tile.GetFlatness() < 0.87f;
    int nRings = 1;
    if (t == MO_WALL || t == MO_GFX_STRUCTURE_LARGE)
        nRings = 0;
    else if (t >= MO_GAS_SITE && t <= MO_HUT)
        nRings = s_hooks.pfnIsGameStarted() ? 3 : 2;
    return IsSteepAround(tile, nRings);
}

// ---- needed site ----

bool HasSiteOnTile(CGameTile& tile, MO_TYPE site, IGamePlayer* pPlayer)
{
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        CMapObj* pResolved = ResolveStructureExtension(pObj);
        if (!pResolved || pResolved->GetType() != site)
            continue;
        if (pResolved->CastToResearchSite() && !s_hooks.pfnIsSiteDetected(pResolved, pPlayer))
            continue;
        return true;
    }
    return false;
}

bool HasSiteUnderFootprint(CGameTile& tile, MO_TYPE type, MO_TYPE site, IGamePlayer* pPlayer)
{
    if (HasSiteOnTile(tile, site, pPlayer))
        return true;
    const STilePos tpos = tile.GetTilePos();
    if (const Base::TStack<SExtensionLayout>* pFootprint = Footprint(type))
        for (int i = 0; i < pFootprint->Count(); ++i)
        {
            const STilePos t(tpos.x + (*pFootprint)[i].dx, tpos.y + (*pFootprint)[i].dy);
            if (t.IsOnMap() && HasSiteOnTile(*t.GetGameTile(), site, pPlayer))
                return true;
        }
    return false;
}

CMapObj* FindHut(CGameTile& tile)
{
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        CMapObj* pResolved = ResolveStructureExtension(pObj);
        if (pResolved && pResolved->GetType() == MO_HUT)
            return pResolved;
    }
    return nullptr;
}

// ---- obstruction ----

bool IsWallOrGate(MO_TYPE t)
{
    return t == MO_WALL || t == MO_MACHINE_WALL || t == MO_GATE;
}
bool IsScenery(MO_TYPE t)
{
    return t >= MO_GFX_STRUCTURE_SMALL && t <= MO_GFX_STRUCTURE_LARGE;
}

bool IsAllowedNextTo(MO_TYPE existing, MO_TYPE placed)
{
    if (existing == MO_UNIT || existing == MO_GRUNK_RESOURCE || existing == MO_ROAD || existing == MO_PIPE)
        return true;
    if (IsWallOrGate(existing) && IsWallOrGate(placed))
        return true;
    return IsScenery(existing) && IsScenery(placed);
}

// Whether the object keeps the type off the tiles beside it, as the obstruction hook tells.
bool ObstructsAsHookSays(CMapObj* pObj, const SIsAvailableForTypeParams& params, MO_TYPE site)
{
    CMapObj* pResolved = ResolveStructureExtension(pObj);
    if (!pResolved)
        return false;
    const MO_TYPE t = s_hooks.pfnObstructionType(pResolved, params.pPlayer, params.pBuilder);
    return t != MO_UNKNOWN && t != site && !IsAllowedNextTo(t, params.type);
}

// Whether the object keeps the type off the tiles beside it; site is the one the type stands on.
// A unit or a pile, the most met, adds its own type or none, and anything may be placed beside
// either: the hook is not asked of them (debug builds ask it and assert).
bool Obstructs(CMapObj* pObj, const SIsAvailableForTypeParams& params, MO_TYPE site)
{
    const MO_TYPE tOwn = pObj->GetType();
    if (tOwn == MO_UNIT || tOwn == MO_GRUNK_RESOURCE)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(!ObstructsAsHookSays(pObj, params, site), "a unit or a pile obstructs");
#endif
        return false;
    }
    return ObstructsAsHookSays(pObj, params, site);
}

// Whether an object on the tile or one beside it obstructs the type, which stands on site. Only
// whether there is one matters, so the nine tiles are read straight from the map's array, cheaper
// for so few than the map's walk over its occupied tiles.
bool IsObstructed(CGameTile& tile, const SIsAvailableForTypeParams& params, MO_TYPE site)
{
    const STilePos tpos = tile.GetTilePos();
    const int xFirst = std::max(tpos.x - 1, 0);
    const int xLast = std::min(tpos.x + 1, g_nMapMaxTileX);
    const int yFirst = std::max(tpos.y - 1, 0);
    const int yLast = std::min(tpos.y + 1, g_nMapMaxTileY);
    for (int y = yFirst; y <= yLast; ++y)
    {
        CGameTile* pRow = g_pFirstTile + y * g_nMapTileWidth;
        for (int x = xFirst; x <= xLast; ++x)
        {
            if (pRow[x].IsEmpty())
                continue;
            Base::TLinkedList<CMapObj>::Itr it(pRow[x].GetObjs());
            for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (Obstructs(pObj, params, site))
                    return true;
        }
    }
    return false;
}

bool IsWarpGate(CMapObj* pObj, void*)
{
    return pObj->CastToWarpGate() != nullptr;
}

// Whether a warp gate stands within two rings of the tile: only whether there is one matters, so
// the occupied tiles of the square are walked in place of a nearest-first search. Most maps never
// hold a gate: then no tile is walked (debug builds walk and check).
bool IsNearWarpGate(CGameTile& tile)
{
    const STilePos tpos = tile.GetTilePos();
    const STileRect rc(tpos.x - 2, tpos.y - 2, tpos.x + 2, tpos.y + 2);
    if (!MayHoldWarpGates())
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(g_pMap->ForEachMapObjInRect(&IsWarpGate, nullptr, rc, 1) == 0, "a warp gate went unnoted");
#endif
        return false;
    }
    return g_pMap->ForEachMapObjInRect(&IsWarpGate, nullptr, rc, 1) != 0;
}

// ---- main-tile rules ----

struct SNearSiteScan
{
    const SIsAvailableForTypeParams* pParams;
    bool bStarted;
    CMapObj* pTooClose;
    CMapObj* pNoted;
};

bool CheckNearSite(CMapObj* pObj, void* pData)
{
    auto* pScan = static_cast<SNearSiteScan*>(pData);
    if (!pScan->bStarted)
    {
        if (!pScan->pTooClose && (pObj->CastToResearchSite() || pObj->CalcRadius() > 0.0f))
            pScan->pTooClose = pObj;
        return true;
    }
    // After the start an object that would have refused is only noted, not refused.
    const MO_TYPE t = pObj->GetType();
    if (!pScan->pNoted && t != MO_UNIT && t != MO_GRUNK_RESOURCE &&
        (pObj->CastToResearchSite() || s_hooks.pfnBlocksReferenceMover(pObj, pScan->pParams->pPlayer)))
        pScan->pNoted = pObj;
    return true;
}

bool CheckMainTile(CGameTile& tile, SIsAvailableForTypeParams& params, bool bStarted)
{
    const MO_TYPE t = params.type;
    const STilePos tpos = tile.GetTilePos();
    if (IsFactoryTypeWithDesigns(t))
    {
        if (tpos.x == 0)
            return Refuse(params, u"Too close to edge of map");
        CGameTile& west = *STilePos(tpos.x - 1, tpos.y).GetGameTile();
        Base::TLinkedList<CMapObj>::Itr it(west.GetObjs());
        for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (pObj->GetType() != MO_UNIT && s_hooks.pfnBlocksReferenceMover(pObj, params.pPlayer))
                return Refuse(params, u"Location next to planned position is blocked");
    }
    if (IsMineSite(t))
    {
        SNearSiteScan scan{&params, bStarted, nullptr, nullptr};
        g_pMap->ForEachMapObjInRect(&CheckNearSite, &scan,
                                    STileRect(tpos.x - 3, tpos.y - 3, tpos.x + 3, tpos.y + 3),
                                    bStarted ? 100 : 1);
        if (scan.pTooClose && !params.pstrRefusal)
            return false;
        if (scan.pTooClose)
            return Refuse(params,
                          Base::CString(200, u"Too close to %s", scan.pTooClose->GetDisplayName().c_str()));
        // The note is left only when the tile is refused later; success clears it.
        if (scan.pNoted && params.pstrRefusal)
            *params.pstrRefusal =
                Base::CString(200, u"Too close to %s", scan.pNoted->GetDisplayName().c_str());
    }
    if ((t == MO_GRUNK_RESOURCE || IsMineSite(t)) && !bStarted && !s_hooks.pfnIsMission() &&
        s_hooks.pfnIsTooCloseToStart(tpos))
        return Refuse(params, u"Too close to a player's starting position");
    return true;
}

struct SResearchSiteScan
{
    const SIsAvailableForTypeParams* pParams;
    MO_TYPE site;
    bool bStarted;
    CMapObj* pFound;
    bool bDetected;
};

bool CheckResearchSite(CMapObj* pObj, void* pData)
{
    auto* pScan = static_cast<SResearchSiteScan*>(pData);
    if (pScan->pFound || !pObj->CastToResearchSite() || pObj->GetType() == pScan->site)
        return true;
    const bool bDetected = s_hooks.pfnIsSiteDetected(pObj, pScan->pParams->pPlayer);
    if (pScan->pParams->type == MO_GRUNK_RESOURCE && pScan->bStarted)
        return true;
    if (!pScan->bStarted || pScan->pParams->bIncludeUndiscoveredSites || bDetected)
    {
        pScan->pFound = pObj;
        pScan->bDetected = bDetected;
    }
    return true;
}

// How far from a tile of the type a research site keeps it away.
int ResearchSiteReach(MO_TYPE t)
{
    return (t >= MO_GAS_SITE && t <= MO_SUPER_TOXIC_SITE) ? 4 : 2;
}

bool CheckResearchSitesNear(CGameTile& tile, SIsAvailableForTypeParams& params, MO_TYPE site, bool bStarted)
{
    // After the start no research site keeps a pile away.
    if (params.type == MO_GRUNK_RESOURCE && bStarted)
        return true;
    const STilePos tpos = tile.GetTilePos();
    const int r = ResearchSiteReach(params.type);
    SResearchSiteScan scan{&params, site, bStarted, nullptr, false};
    g_pMap->ForEachMapObjInRect(&CheckResearchSite, &scan,
                                STileRect(tpos.x - r, tpos.y - r, tpos.x + r, tpos.y + r), 10000);
    if (!scan.pFound)
        return true;
    if (!params.pstrRefusal)
        return false;
    const Base::CString strName = scan.pFound->GetDisplayName();
    if (!params.bIncludeUndiscoveredSites || scan.bDetected)
        return Refuse(params, Base::CString(200, u"Cannot build too close to %s", strName.c_str()));
    return Refuse(params, Base::CString(200, u"I think an undiscovered %s is near there", strName.c_str()));
}

struct SFootprintSiteScan
{
    SResearchSiteScan scan;
    STilePos tposMain;
    const Base::TStack<SExtensionLayout>* pFootprint;
    int nReach;
};

bool IsWithinReach(const STilePos& a, int x, int y, int nReach)
{
    return std::abs(a.x - x) <= nReach && std::abs(a.y - y) <= nReach;
}

bool IsResearchSiteInReachOfFootprint(CMapObj* pObj, void* pData)
{
    auto* pScan = static_cast<SFootprintSiteScan*>(pData);
    const STilePos tpos = pObj->GetTilePos();
    const STilePos& main = pScan->tposMain;
    bool bInReach = IsWithinReach(tpos, main.x, main.y, pScan->nReach);
    for (int i = 0; i < pScan->pFootprint->Count() && !bInReach; ++i)
        bInReach = IsWithinReach(tpos, main.x + (*pScan->pFootprint)[i].dx, main.y + (*pScan->pFootprint)[i].dy,
                                 pScan->nReach);
    if (!bInReach)
        return false;
    CheckResearchSite(pObj, &pScan->scan);
    return pScan->scan.pFound != nullptr;
}

// The research-site rule over the main tile and its footprint at once, for a caller that asks for
// no reason: whether no site that keeps the type away is within reach of any of the tiles. One
// walk over the rectangle around them replaces a walk around each tile.
bool NoResearchSiteNearFootprint(const STilePos& tposMain, const Base::TStack<SExtensionLayout>& aFootprint,
                                 SIsAvailableForTypeParams& params, MO_TYPE site, bool bStarted)
{
    if (params.type == MO_GRUNK_RESOURCE && bStarted)
        return true;
    const int r = ResearchSiteReach(params.type);
    STileRect rc(tposMain.x, tposMain.y, tposMain.x, tposMain.y);
    for (int i = 0; i < aFootprint.Count(); ++i)
    {
        rc.left = std::min(rc.left, tposMain.x + aFootprint[i].dx);
        rc.top = std::min(rc.top, tposMain.y + aFootprint[i].dy);
        rc.right = std::max(rc.right, tposMain.x + aFootprint[i].dx);
        rc.bottom = std::max(rc.bottom, tposMain.y + aFootprint[i].dy);
    }
    SFootprintSiteScan scan{{&params, site, bStarted, nullptr, false}, tposMain, &aFootprint, r};
    return g_pMap->ForEachMapObjInRect(&IsResearchSiteInReachOfFootprint, &scan,
                                       STileRect(rc.left - r, rc.top - r, rc.right + r, rc.bottom + r), 1) == 0;
}

bool CheckObjectsOnTile(CGameTile& tile, SIsAvailableForTypeParams& params, MO_TYPE site)
{
    const MO_TYPE t = params.type;
    Base::TLinkedList<CMapObj>::Itr it(tile.GetObjs());
    for (CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        const MO_TYPE tOn = pObj->GetType();
        if (tOn == t && !params.pstrRefusal)
            return false;
        if (tOn == t)
            return Refuse(params, Base::CString(200, u"%s is already there.", Name(t).c_str()));
        if (IsBuildingType(tOn))
            return Refuse(params, u"A building is in the way");
        if (IsSiteOrHut(tOn) && tOn != site)
        {
            if (pObj->CastToResearchSite() && !params.bIncludeUndiscoveredSites &&
                !s_hooks.pfnIsSiteDetected(pObj, params.pPlayer))
                continue;
            if (!params.pstrRefusal)
                return false;
            return Refuse(params, Base::CString(200, u"%s cannot be placed over %s", Name(t).c_str(),
                                                pObj->GetDisplayName().c_str()));
        }
        if (tOn == MO_HUT && tOn == site)
            return Refuse(params, u"A hut is in the way");
        if (tOn == MO_GATE && t == MO_WALL)
            return Refuse(params, u"A gate is in the way");
        if (tOn == MO_WALL || tOn == MO_MACHINE_WALL)
            return Refuse(params, u"A wall is in the way");
    }
    return true;
}

// The rules over one tile; pOrigin is the main tile for a footprint tile, null for the main tile.
// bPlayerAllowed is true once the player's availability query has answered yes in this check: it
// answers the same for every tile of the footprint, and a yes neither traces nor sets a text.
// pbSitesLater, when given, takes the research-site rule off the tile: it is set when the tile
// would have been asked it, for the caller to ask it over the whole footprint.
bool CheckTileRules(CGameTile& tile, CGameTile* pOrigin, SIsAvailableForTypeParams& params, bool& bPlayerAllowed,
                    bool* pbSitesLater = nullptr)
{
    const MO_TYPE t = params.type;
    if (!params.pPlayer)
        return false;
    if (!params.bSkipPlayerCheck && !bPlayerAllowed)
    {
        if (!s_hooks.pfnIsStructureAvailable(params.pPlayer, t, params.pstrRefusal))
            return false;
        bPlayerAllowed = true;
    }
    if (t != MO_PIPE && t != MO_ROAD && !params.bUseVisionCheat && !tile.IsExplored(TeamOf(params)))
        return Refuse(params, u"Area is not explored");

    const int m = IsSiteOrHut(t) ? 2 : (t == MO_WALL ? 0 : 1);
    const STilePos tpos = tile.GetTilePos();
    if (!IsClearOfEdge(tpos, m))
        return Refuse(params, u"Too close to edge of map");
    if (t == MO_ROAD)
        return true;

    const MO_TYPE site = SiteNeeded(t);
    // A caller that asks for no reason gets the same answer whatever the order of the rules, so
    // the tile's own objects, the cheapest to read, are asked first.
    const bool bObjectsFirst = !params.pstrRefusal && t != MO_PIPE && site != MO_HUT;
    if (bObjectsFirst && !CheckObjectsOnTile(tile, params, site))
        return false;
    if (site != MO_HUT && IsSteepForType(tile, params))
        return Refuse(params, u"Terrain is too steep there");
    if (t == MO_PIPE)
        return true;

    const bool bStarted = s_hooks.pfnIsGameStarted();
    if (site != MO_UNKNOWN)
    {
        if (!pOrigin)
        {
            if (bStarted && !HasSiteUnderFootprint(tile, t, site, params.pPlayer))
                return Refuse(params, Base::CString(200, u"You can only build %s on a %s", Name(t).c_str(),
                                                    Name(site).c_str()));
        }
        else if (params.paRefusedTiles && !params.paRefusedTiles->IsEmpty())
            return false;
    }
    if (site == MO_HUT)
    {
        if (CMapObj* pHut = FindHut(tile); pHut && s_hooks.pfnIsHutInUseForPlayer(pHut, params.pPlayer))
            return Refuse(params, u"Already being used");
        if (bStarted || s_hooks.pfnIsGameLoading())
            return true;
    }
    if (IsObstructed(tile, params, site))
        return Refuse(params, u"Location is obstructed");
    if (IsNearWarpGate(tile))
        return Refuse(params, u"Too close to warp gate");
    if (!pOrigin && !CheckMainTile(tile, params, bStarted))
        return false;
    if (pbSitesLater)
        *pbSitesLater = true;
    else if (!CheckResearchSitesNear(tile, params, site, bStarted))
        return false;
    return bObjectsFirst || CheckObjectsOnTile(tile, params, site);
}

// The research-site rule that the tiles of a plain check left for the whole footprint (debug
// builds ask it of each tile as well and compare).
bool CheckResearchSitesNearFootprint(CGameTile& tile, const Base::TStack<SExtensionLayout>& aFootprint,
                                     SIsAvailableForTypeParams& params)
{
    const MO_TYPE site = SiteNeeded(params.type);
    const bool bStarted = s_hooks.pfnIsGameStarted();
    const STilePos tpos = tile.GetTilePos();
    const bool bNone = NoResearchSiteNearFootprint(tpos, aFootprint, params, site, bStarted);
#ifndef NDEBUG
    bool bEachTile = CheckResearchSitesNear(tile, params, site, bStarted);
    for (int i = 0; i < aFootprint.Count() && bEachTile; ++i)
    {
        CGameTile& tileFoot = *STilePos(tpos.x + aFootprint[i].dx, tpos.y + aFootprint[i].dy).GetGameTile();
        bEachTile = CheckResearchSitesNear(tileFoot, params, site, bStarted);
    }
    BASE_ASSERT_TEXT(bEachTile == bNone, "the footprint's research sites are those near each tile");
#endif
    return bNone;
}

bool NoteRefusal(CGameTile& tile, SIsAvailableForTypeParams& params)
{
    if (!params.paRefusedTiles)
        return false;
    params.paRefusedTiles->Add(tile.GetTileIndex());
    return true;
}

} // namespace

STileAvailabilityHooks& TileAvailabilityHooks()
{
    return s_hooks;
}
void ResetTileAvailabilityHooks()
{
    s_hooks = c_defaultHooks;
}

bool IsFactoryTypeWithDesigns(MO_TYPE type)
{
    if (!IsBuildingType(type))
        return false;
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    return pBalance && !pBalance->m_aDesigns.IsEmpty();
}

bool IsAvailableForType(CGameTile& tile, SIsAvailableForTypeParams& params)
{
    if (params.pstrRefusal)
        *params.pstrRefusal = Base::CString();
    if (params.paRefusedTiles)
        params.paRefusedTiles->RemoveAll();

    const Base::TStack<SExtensionLayout>* pFootprint =
        IsStructureType(params.type) ? Footprint(params.type) : nullptr;
    // A caller that asks for neither a reason nor the refused tiles gets the same answer whatever
    // the order of the rules: the research sites near a footprint are then looked for once, after
    // every tile has passed its other rules. The rule reaches every tile or none (the type decides).
    const bool bSitesOnce =
        pFootprint && !pFootprint->IsEmpty() && !params.pstrRefusal && !params.paRefusedTiles;
    bool bSitesLater = false;
    bool* pbSitesLater = bSitesOnce ? &bSitesLater : nullptr;

    bool bAccepted = true;
    bool bPlayerAllowed = false;
    if (!CheckTileRules(tile, nullptr, params, bPlayerAllowed, pbSitesLater))
    {
        bAccepted = false;
        if (!NoteRefusal(tile, params))
            return false;
    }
    if (!IsStructureType(params.type))
        return bAccepted;

    const STilePos tpos = tile.GetTilePos();
    if (pFootprint)
        for (int i = pFootprint->Count() - 1; i >= 0; --i)
        {
            const STilePos t(tpos.x + (*pFootprint)[i].dx, tpos.y + (*pFootprint)[i].dy);
            if (!t.IsOnMap())
            {
                // An off-map tile has no index to collect; the check ends with the text.
                Refuse(params, u"Off Map");
                return false;
            }
            CGameTile& tileFoot = *t.GetGameTile();
            if (!CheckTileRules(tileFoot, &tile, params, bPlayerAllowed, pbSitesLater))
            {
                bAccepted = false;
                if (!NoteRefusal(tileFoot, params))
                    return false;
            }
        }
    if (bSitesLater)
        bAccepted = CheckResearchSitesNearFootprint(tile, *pFootprint, params);
    // A note left by an accepted check is no refusal.
    if (bAccepted && params.pstrRefusal)
        *params.pstrRefusal = Base::CString();
    return bAccepted;
}

bool IsOpenForGroundPipe(const CGameTile& tile, const STilePos& tpos)
{
    return IsClearOfEdge(tpos, 1) && !tile.IsSteep();
}

bool IsAvailableForType_(CGameTile& tile, const SMapTypeAndPlayer& tp)
{
    SIsAvailableForTypeParams params(tp.type, tp.pPlayer);
    return IsAvailableForType(tile, params);
}

bool IsAvailableForType_UseVisionCheat(CGameTile& tile, const SMapTypeAndPlayer& tp)
{
    SIsAvailableForTypeParams params(tp.type, tp.pPlayer);
    params.bUseVisionCheat = 1;
    return IsAvailableForType(tile, params);
}

namespace
{
// The game lays piles and sites for the neutral player: no player's build availability applies.
bool IsAvailableForNeutral(CGameTile& tile, MO_TYPE type)
{
    SIsAvailableForTypeParams params(type, g_pNeutralPlayer);
    params.bSkipPlayerCheck = 1;
    return IsAvailableForType(tile, params);
}
} // namespace

bool IsAvailableForPile(CGameTile& tile)
{
    const STilePos tpos = tile.GetTilePos();
    if (tpos.x < 3 || tpos.y < 3 || tpos.x >= g_nMapMaxTileX - 2 || tpos.y >= g_nMapMaxTileY - 2)
        return false;
    return IsAvailableForNeutral(tile, MO_GRUNK_RESOURCE);
}

bool IsAvailableForSite(CGameTile& tile)
{
    return IsAvailableForNeutral(tile, MO_TOXIC_WASTE_SITE);
}

bool IsAvailableForStartArea(CGameTile& tile, const SStartAreaPredicate& pred)
{
    if (!IsAvailableForSite(tile))
        return false;
    const STilePos tpos = tile.GetTilePos();
    if (tpos.x < 2 || tpos.y < 2 || tpos.x > g_nMapMaxTileX - 2 || tpos.y > g_nMapMaxTileY - 2)
        return false;
    if (pred.fMinDistance > 0.0f && s_hooks.pfnIsTooCloseToStart(tpos))
        return false;
    if (pred.bTestReachable && g_pfnPathExists &&
        !g_pfnPathExists(pred.tiReachFrom, tile.GetTileIndex(), 4.0f, 500))
        return false;
    return true;
}

namespace
{
void* MatchSuperGun(CMapObj* pObj, void*)
{
    return pObj->GetType() == MO_SUPER_GUN ? pObj : nullptr;
}
} // namespace

bool IsAvailableAwayFromSuperGun(CGameTile& tile)
{
    if (!IsAvailableForSite(tile))
        return false;
    auto* pGun = static_cast<CMapObj*>(
        g_pMap->FindNearestMapObj(&MatchSuperGun, nullptr, tile.GetTileIndex(), 4, true));
    if (!pGun)
        return true;
    const SPos centre = tile.GetPos();
    const SPos gun = pGun->GetPos();
    const float dx = gun.x - centre.x;
    const float dy = gun.y - centre.y;
    return dx * dx + dy * dy > 100.0f;
}

bool IsFootprintWithinRadius(MO_TYPE type, int x, int y, int xCentre, int yCentre, float fRadius)
{
    const float r2 = fRadius * fRadius;
    auto within = [&](int tx, int ty)
    {
        const float dx = float(tx - xCentre);
        const float dy = float(ty - yCentre);
        return dx * dx + dy * dy <= r2;
    };
    if (within(x, y))
        return true;
    if (const Base::TStack<SExtensionLayout>* pFootprint = Footprint(type))
        for (int i = 0; i < pFootprint->Count(); ++i)
            if (within(x + (*pFootprint)[i].dx, y + (*pFootprint)[i].dy))
                return true;
    return false;
}

} // namespace Game

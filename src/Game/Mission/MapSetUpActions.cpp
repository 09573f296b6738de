// Map set-up actions: units and structures for players, scenery, resource sites, piles, huts, tech
// drops, relics, the default resource layout of a player's base, walls, pipes and roads. They draw
// from the game's generator in the order given here, since every machine must place alike.
#include "Game/Mission/ActionFamilies.h"

#include "Game/Economy/Pipe.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/Region.h"
#include "Game/Mission/Relic.h"
#include "Game/Mission/TechDrop.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Gate.h"
#include "Game/Structures/Grunk.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/Road.h"
#include "Game/Structures/SitePlanTiles.h"
#include "Game/Structures/Structure.h"
#include "Game/Structures/Wall.h"
#include "Game/Structures/WarpGate.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "Game/World/Vision.h"
#include "GameBase/Balance.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Plotter.h"

#include <cmath>

namespace Game
{

namespace
{

// Shared by the neutral-object search and the warp-gate search. Beyond this many rings they give
// up with null, even where free tiles lie further out.
constexpr int c_nNearestTileRings = 10;

// Gives null both for a null object and for one that is not a mission entity, so callers need only
// one test.
CMisEntity* EntityOf(CMapObj* pObj) { return pObj ? dynamic_cast<CMisEntity*>(pObj) : nullptr; }

// Travels through the untyped data pointer of the map's search. It is a local of
// NearestAvailableTile, so it must not be kept after the search returns.
struct STypeQuery
{
    MO_TYPE type;
    // Picks between the two availability tests in IsAvailableFor; the type and the neutral player
    // stay the same in both.
    bool bVisionCheat;
};

bool IsAvailableFor(CGameTile* pTile, void* pData)
{
    // The cast is unchecked, so this predicate may only be passed together with an STypeQuery.
    const auto* pQuery = static_cast<const STypeQuery*>(pData);
    const SMapTypeAndPlayer tp{pQuery->type, g_pNeutralPlayer};
    return pQuery->bVisionCheat ? IsAvailableForType_UseVisionCheat(*pTile, tp) : IsAvailableForType_(*pTile, tp);
}

// The nearest tile within 10 of ti that a neutral object of the type may take.
CGameTile* NearestAvailableTile(STileIndex ti, MO_TYPE type, bool bVisionCheat)
{
    // Null means no tile was found. PlaceHut then stays with its own tile, while the other callers
    // place nothing.
    if (!ti.IsOnMap() || !g_pMap)
        return nullptr;
    STypeQuery query{type, bVisionCheat};
    return g_pMap->FindNearestGameTile(&IsAvailableFor, &query, ti, c_nNearestTileRings);
}

// Straight-line distance in tiles: (0,0) to (6,8) is sqrt(36 + 64) = 10, which just meets the
// spacing PlaceGrunk asks for.
float TileDistance(STileIndex a, STileIndex b)
{
    const STilePos pa(a), pb(b);
    const float dx = float(pa.x - pb.x), dy = float(pa.y - pb.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The map test must come first, since the tile is dereferenced right after it.
bool IsAvailable(STileIndex ti, MO_TYPE type)
{
    return ti.IsOnMap() && IsAvailableForType_(*ti.GetGameTile(), SMapTypeAndPlayer{type, g_pNeutralPlayer});
}

// The row of the default-layout tables: 1 for a team that shares its base, else 0.
int LayoutRow(const CPlayer& player) { return TheOrograph().IsTogetherTeam(player.GetTeam()) ? 1 : 0; }

// Makes one unit of the given design on a random tile of the region, then starts the actions
// attached to it. A missing player, region or design ends it before any random draw.
int PlaceUnit(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pPlayer || !pRegion)
        return 0;
    // The default of -1 fails the range check on the next line, so an action without a type makes
    // no unit instead of the unit numbered 0.
    const int nType = int(action.Number(u"Type", pThread, -1.0));
    CDesign* pDesign = nType >= 0 && nType < U_TOTAL ? GetUnitDesign(U_TYPE(nType)) : nullptr;
    if (!pDesign)
        return 0;
    // Twelve draws for a tile the player's reference unit may stand on; else the twelfth.
    CMapObj* pProbe = pPlayer->GetProbeUnit();
    STileIndex ti;
    // The loop stops at the first fitting tile, so the number of draws depends on what stands on
    // the map; machines draw alike only while their maps agree.
    for (int i = 0; i < 12; ++i)
    {
        ti = pRegion->GetRandomTile();
        if (ti.IsOnMap() && !ti.GetGameTile()->IsBlockedForObj(pProbe))
            break;
    }
    // Only an off-map tile prevents the unit here. A blocked twelfth draw is still handed to
    // CreateUnit.
    CUnit* pUnit = ti.IsOnMap() ? pPlayer->CreateUnit(pDesign, nullptr, ti, true) : nullptr;
    action.StartActionsFor(pUnit, pThread);
    return 0;
}

// Prepares the ground before the structure goes up: first the pipes if asked for, then the
// research site it needs, then exploration of the tiles it will cover.
int PlaceStructure(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    if (!pRegion || !pPlayer)
        return 0;
    // Here the number is an MO_TYPE, not a design index as in PlaceUnit. Both ends of the
    // structure range are allowed.
    const int nType = int(action.Number(u"Type", pThread));
    const STileIndex ti = pRegion->GetCenterTile();
    if (nType < MO_STRUCTURE_START || nType > MO_STRUCTURE_END || !ti.IsOnMap())
        return 0;
    const MO_TYPE type = MO_TYPE(nType);
    if (action.Flag(u"Pipe-Connected"))
    {
        // The list of tiles is completed before the first pipe is laid, so the new pipes cannot
        // change the plan while it is being made.
        Base::TStack<STileIndex> aPipeTiles;
        MakePipeSitePlanBuildList(*ti.GetGameTile(), type, pPlayer->GetProbeUnit(), aPipeTiles);
        for (int i = 0; i < aPipeTiles.Count(); ++i)
            CPipe::CreateAt(aPipeTiles[i].GetGameTile(), pPlayer->GetProbeUnit());
    }
    // Both MO_UNKNOWN and 0 count as "no site needed". Otherwise a neutral site of the needed type
    // is put on the same tile before the structure.
    const MO_TYPE site = IGameStructure::GetResearchSiteNeeded(type);
    if (site != MO_UNKNOWN && int(site) != 0)
        CreateSiteMapObj(site, SCreateParams(site, ti, g_pNeutralPlayer));
    // The whole footprint is explored for the player's team, not just the centre tile.
    Base::TList<CGameTile> aCovered;
    IGameStructure::GetTilesCovered(type, ti.GetGameTile(), aCovered);
    for (int i = 0; i < aCovered.Count(); ++i)
        ExploreTile(aCovered[i]->GetTileIndex(), pPlayer->GetTeam());
    const SCreateParams params(type, ti, pPlayer);
    // Gates have their own factory and bypass the player's CreateStructure. The casts give both
    // branches one common type, which the conditional operator needs.
    CMapObj* pObj = type == MO_GATE ? static_cast<CMapObj*>(CGate::Create(params))
                                    : static_cast<CMapObj*>(pPlayer->CreateStructure(params));
    if (CMisEntity* pEntity = EntityOf(pObj))
        action.StartActionsFor(pEntity, pThread);
    return 0;
}

// Scenery and resource sites: one object of the fixed type on the region's centre tile.
int PlaceFixedObject(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pRegion)
        return 0;
    // The centre tile is the only candidate: if it is taken, nothing is placed and no nearby tile
    // is searched, unlike for huts and metal sites.
    const STileIndex ti = pRegion->GetCenterTile();
    const MO_TYPE type = MO_TYPE(action.IntValue(u"MO Type", 19));
    if (!IsAvailable(ti, type))
        return 0;
    const STilePos tpos(ti);
    SCreateObjectParams params;
    params.type = type;
    params.x = tpos.x;
    params.y = tpos.y;
    // nSubType is the object's sub-kind here, whereas PlaceLine reads the same field as the type
    // of the line.
    params.nSubKind = action.GetDef().nSubType;
    IGameMapObj* pObj = TheOrograph().CreateObjectAt(params);
    // CreateObjectAt returns the interface type, which EntityOf does not accept, so the cast is
    // made here with the same null handling.
    if (CMisEntity* pEntity = pObj ? dynamic_cast<CMisEntity*>(pObj) : nullptr)
        action.StartActionsFor(pEntity, pThread);
    return 0;
}

// Works in two parts: a pile on each tile of the region, then, for kinds other than TT_GAMESTART
// and TT_DROPPED, large piles around a few centres spread over the region.
int PlaceGrunk(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pRegion)
        return 0;
    int nAmount = action.IntValue(u"Tile Amount");
    // An amount of 0 becomes -1, which stands for "not given" below: new piles are passed the -1
    // itself, existing ones the balance's pile amount.
    if (nAmount == 0)
        nAmount = -1;
    const SParameter* pType = action.Param(u"Type");
    // Without a type parameter the kind is TT_DROPPED, so the action ends after the first part.
    const int nKind = pType ? pType->GetPileType() : IGameGrunk::TT_DROPPED;
    Base::TRef<TRegionTiles> rTiles = pRegion->GetTiles();
    const int cTiles = rTiles ? rTiles->Count() : 0;
    for (int i = 0; i < cTiles; ++i)
    {
        const STileIndex ti = (*rTiles)[i]->GetTileIndex();
        // A tile that already has a pile gets a drop instead of a second pile. DropGrunk is given
        // a real amount, never the -1.
        if ((*rTiles)[i]->HasGrunkPile())
            DropGrunk(ti, nAmount < 0 ? g_balance.nGrunkPileAmount : nAmount);
        else
            CreateGrunkPile(ti, nAmount, nKind);
    }
    // An empty region must stop here too, as the second part draws random tiles from it.
    if (nKind == IGameGrunk::TT_GAMESTART || nKind == IGameGrunk::TT_DROPPED || cTiles == 0)
        return 0;
    const int s = action.IntValue(u"Small Structures");
    const int m = action.IntValue(u"Med Structures");
    const int l = action.IntValue(u"Large Structures");
    // One centre, plus one for each full dozen structures. With 10 small, 8 medium and 6 large, 24
    // / 12 + 1 gives 3 centres. The added 1 also keeps the divisions by n below from dividing by
    // zero when no structures are asked for.
    const int n = (s + m + l) / 12 + 1;
    Base::TStack<STileIndex> aCentres;
    for (int c = 0; c < n; ++c)
    {
        STileIndex ti;
        // Up to four draws look for a tile at least 10 from the earlier centres. If none
        // qualifies, the fourth is used although it is too close; only an off-map tile is dropped.
        for (int k = 0; k < 4; ++k)
        {
            ti = pRegion->GetRandomTile();
            bool bFar = ti.IsOnMap();
            for (int j = 0; bFar && j < aCentres.Count(); ++j)
                bFar = TileDistance(ti, aCentres[j]) >= 10.0f;
            if (bFar)
                break;
        }
        if (ti.IsOnMap())
            aCentres.Add(ti);
    }
    // The counts are shares per centre, rounded down: 10, 8 and 6 over 3 centres pass 3, 2 and 2,
    // so one small and two medium ones are lost to rounding.
    if (!TheOrograph().PlaceLargePilesAround(nKind, aCentres, s / n, m / n, l / n))
        ShowMissionMessage(MM_RUNNING,
                           u"Action in (%s) is trying to use the grunk type (%s), but the settings file does not "
                           u"specify any graphics models for this grunk type.  Try using a different grunk type.",
                           ListName(pThread), IGameGrunk::GetGrunkTypeName(nKind).c_str());
    return 0;
}

// Puts a neutral hut at the region's centre, or at the nearest tile that passes the placement
// test.
int PlaceHut(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pRegion)
        return 0;
    STileIndex ti = pRegion->GetCenterTile();
    // When the search finds nothing, ti keeps the centre tile and the hut is made there all the
    // same. The rules therefore move a hut but do not suppress it.
    if (!action.Flag(u"Ignore Placement Rules"))
        if (CGameTile* pTile = NearestAvailableTile(ti, MO_HUT, true))
            ti = pTile->GetTileIndex();
    CHut* pHut = ti.IsOnMap() ? CHut::CreateNeutralHut(ti, action.IntValue(u"People Amount")) : nullptr;
    action.StartActionsFor(EntityOf(pHut), pThread);
    return 0;
}

// Accepts null and objects that are not research sites, so callers can pass on the result of a
// creation unchecked.
void MakeDetectedForAll(CMapObj* pSite)
{
    if (CResearchSite* pResearchSite = pSite ? pSite->CastToResearchSite() : nullptr)
        pResearchSite->DetectAll();
}

int PlacePreciousMetal(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    // A missing region and a failed search both end in a null tile, and either way nothing is
    // made.
    CGameTile* pTile = pRegion ? NearestAvailableTile(pRegion->GetCenterTile(), MO_PRECIOUS_METAL_SITE, true) : nullptr;
    if (!pTile)
        return 0;
    CMapObj* pSite = CreateSiteMapObj(MO_PRECIOUS_METAL_SITE,
                                      SCreateParams(MO_PRECIOUS_METAL_SITE, pTile->GetTileIndex(), g_pNeutralPlayer));
    if (pSite && action.Flag(u"Detected"))
        MakeDetectedForAll(pSite);
    if (CMisEntity* pEntity = EntityOf(pSite))
        action.StartActionsFor(pEntity, pThread);
    return 0;
}

int PlaceTechDrop(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    // Starts from a random tile of the region, and FindDropTile chooses the final one. A missing
    // region leaves a default index, which the map test is there to turn away.
    const STileIndex ti = pRegion ? pRegion->GetRandomTile() : STileIndex();
    CGameTile* pTile = ti.IsOnMap() ? CTechDrop::FindDropTile(ti, false) : nullptr;
    if (!pTile)
        return 0;
    CTechDrop* pDrop = CTechDrop::Create(pTile->GetTileIndex(), false);
    action.StartActionsFor(EntityOf(pDrop), pThread);
    return 0;
}

int PlaceRelic(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pRegion)
        return 0;
    // One draw decides. The tile is checked only for being on the map, not for availability.
    const STileIndex ti = pRegion->GetRandomTile();
    CRelic* pRelic = ti.IsOnMap() ? CRelic::Create(ti) : nullptr;
    action.StartActionsFor(EntityOf(pRelic), pThread);
    return 0;
}

// Up to cPasses passes of 100 draws; a pass that falls short removes its objects, the last one
// completes the count at the nearest tiles of the region's centre.
template <class TCreate>
void PlaceDefaultObjects(IRegion& region, int cWanted, int cPasses, MO_TYPE typeTest, bool bLastVisionCheat,
                         TCreate create)
{
    // With 3 wanted and 3 passes, a first or second pass that made only 2 destroys both and starts
    // again; the third keeps its 2 and looks for one more near the centre.
    for (int iPass = 0; iPass < cPasses; ++iPass)
    {
        Base::TStack<CMapObj*> aMade;
        // Unavailable tiles and failed creations use up draws as well, so a crowded region can end
        // a pass short.
        for (int iDraw = 0; iDraw < 100 && aMade.Count() < cWanted; ++iDraw)
        {
            const STileIndex ti = region.GetRandomTile();
            if (IsAvailable(ti, typeTest))
                if (CMapObj* pObj = create(ti))
                    aMade.Add(pObj);
        }
        if (aMade.Count() >= cWanted)
            return;
        if (iPass + 1 < cPasses)
        {
            // The next pass counts from zero in a new list. Objects left standing would not be
            // counted, and the region would end up with more than cWanted.
            for (int i = 0; i < aMade.Count(); ++i)
                aMade[i]->Destroy();
            continue;
        }
        // The search restarts from the centre for each missing object. The first failure ends the
        // loop, so the result may still be fewer than cWanted.
        while (aMade.Count() < cWanted)
        {
            CGameTile* pTile = NearestAvailableTile(region.GetCenterTile(), typeTest, bLastVisionCheat);
            CMapObj* pObj = pTile ? create(pTile->GetTileIndex()) : nullptr;
            if (!pObj)
                break;
            aMade.Add(pObj);
        }
    }
}

// Lays out gas, metal and toxic waste sites for a player's base, in the numbers the balance gives
// for the team's layout row and the player's race.
int DefaultSites(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    if (!pRegion || !pPlayer)
        return 0;
    const int r = LayoutRow(*pPlayer), c = pPlayer->GetRace();
    // The assertion reports a bad race; the test after it is what keeps the race from indexing
    // outside the balance tables.
    BASE_ASSERT_TEXT(c >= 0 && c < RT_TOTAL, "rt >= 0 && rt < RT_TOTAL");
    if (c < 0 || c >= RT_TOTAL)
        return 0;
    // The order of this table is the order of the random draws, so rearranging it would change the
    // generated maps.
    const struct
    {
        MO_TYPE type;
        int cWanted;
    } aKinds[] = {{MO_GAS_SITE, g_balance.m_aaBaseSitesGas[r][c]},
                  {MO_PRECIOUS_METAL_SITE, g_balance.m_aaBaseSitesMetal[r][c]},
                  {MO_TOXIC_WASTE_SITE, g_balance.m_aaBaseSitesToxic[r][c]}};
    // The tile test is the one for MO_TOXIC_WASTE_SITE whatever kind is being placed; only the
    // object created differs. A count of 0 uses no draws.
    for (const auto& kind : aKinds)
        if (kind.cWanted > 0)
            PlaceDefaultObjects(*pRegion, kind.cWanted, 3, MO_TOXIC_WASTE_SITE, false, [&](STileIndex ti) {
                CMapObj* pSite = CreateSiteMapObj(kind.type, SCreateParams(kind.type, ti, g_pNeutralPlayer));
                // Metal sites of a default base are detected from the start, whereas
                // PlacePreciousMetal does this only when its flag is set.
                if (kind.type == MO_PRECIOUS_METAL_SITE)
                    MakeDetectedForAll(pSite);
                return pSite;
            });
    return 0;
}

int DefaultHuts(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    if (!pRegion || !pPlayer)
        return 0;
    const int r = LayoutRow(*pPlayer), c = pPlayer->GetRace();
    BASE_ASSERT_TEXT(c >= 0 && c < RT_TOTAL, "rt >= 0 && rt < RT_TOTAL");
    // Zero huts is a valid balance entry and ends here without a draw.
    if (c < 0 || c >= RT_TOTAL || g_balance.m_aaBaseHutCount[r][c] <= 0)
        return 0;
    // Eleven passes allow up to 1100 draws. The vision variant of the tile test applies only to
    // the final search near the centre, not to the random draws.
    PlaceDefaultObjects(*pRegion, g_balance.m_aaBaseHutCount[r][c], 11, MO_HUT, true,
                        [](STileIndex ti) -> CMapObj* { return CHut::CreateHut(ti); });
    return 0;
}

// Piles on random tiles of the region, each tile tried once, where the map generation would lay
// one (3 tiles from the left and top edges, 2 from the right and bottom ones).
int DefaultGrunk(CAction& action, CActionListThread* pThread)
{
    // Uses Player, not the LivePlayer lookup of the other default-layout actions.
    CPlayer* pPlayer = action.Player(u"Player", pThread);
    IRegion* pRegion = action.Region(u"Region", pThread);
    if (!pPlayer || !pRegion)
        return 0;
    const int r = LayoutRow(*pPlayer), c = pPlayer->GetRace();
    BASE_ASSERT_TEXT(c >= 0 && c < RT_TOTAL, "rt >= 0 && rt < RT_TOTAL");
    if (c < 0 || c >= RT_TOTAL)
        return 0;
    // The balance figure counts groups of eight piles: an entry of 2 asks for 16.
    int cLeft = 8 * g_balance.m_aaBaseGrunkCount[r][c];
    Base::TRef<TRegionTiles> rTiles = pRegion->GetTiles();
    // A working copy, since tiles are removed as they are tried and the region's own list must
    // stay whole.
    Base::TList<CGameTile> aTiles;
    if (rTiles)
        for (int i = 0; i < rTiles->Count(); ++i)
            aTiles.Add((*rTiles)[i]);
    // Ends when enough piles are laid or no tiles are left, so a small region simply gets fewer
    // piles.
    while (!aTiles.IsEmpty() && cLeft > 0)
    {
        // The range shrinks with the list, so a removed tile cannot be drawn again. A rejected
        // tile costs a draw but does not lower cLeft.
        const int i = g_rng.Random(aTiles.Count());
        CGameTile* pTile = aTiles[i];
        aTiles.RemoveAt(i);
        if (pTile->HasGrunkPile() || !IsAvailableForPile(*pTile))
            continue;
        if (CreateGrunkPile(pTile->GetTileIndex(), -1, -1))
            --cLeft;
    }
    return 0;
}

// The tiles of a line: the site-plan path over the tiles where the line's type may stand, for the
// neutral player's reference unit, or the straight line between the two tiles.
void MakeLineTiles(MO_TYPE type, STileIndex tiStart, STileIndex tiEnd, bool bPath, Base::TStack<STileIndex>& aTiles)
{
    if (bPath)
    {
        MakeSitePlanTileList(type, g_pNeutralPlayer ? g_pNeutralPlayer->GetProbeUnit() : nullptr, tiStart, tiEnd,
                             aTiles, false);
        return;
    }
    const STilePos a(tiStart), b(tiEnd);
    Base::TStack<Base::TVector2D<int>> aPoints;
    // The straight line ignores obstacles. Points off the map are left out, so the list may have
    // gaps.
    Base::IPlotter::MakeBreshLine(Base::TVector2D<int>(a.x, a.y), Base::TVector2D<int>(b.x, b.y), aPoints);
    for (int i = 0; i < aPoints.Count(); ++i)
    {
        const STilePos tpos(aPoints[i].x, aPoints[i].y);
        if (tpos.IsOnMap())
            aTiles.Add(STileIndex(tpos));
    }
}

// Walls, pipes or roads from a random tile of one region to a random tile of the other: walls, and
// the others with "Use Pathfinding", along the site-plan path, else along the straight line; a
// road is three tiles wide.
int PlaceLine(CAction& action, CActionListThread* pThread)
{
    IRegion* pStart = action.Region(u"Start", pThread);
    IRegion* pEnd = action.Region(u"End", pThread);
    if (!pStart || !pEnd)
        return 0;
    // Both ends are drawn before either is checked, so a bad start tile uses as many draws as a
    // good one.
    const STileIndex tiStart = pStart->GetRandomTile();
    const STileIndex tiEnd = pEnd->GetRandomTile();
    if (!tiStart.IsOnMap() || !tiEnd.IsOnMap())
        return 0;
    const MO_TYPE type = MO_TYPE(action.GetDef().nSubType);
    Base::TStack<STileIndex> aTiles;
    // Walls take the path even without the flag; pipes and roads need it.
    MakeLineTiles(type, tiStart, tiEnd, type == MO_WALL || action.Flag(u"Use Pathfinding"), aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        const STilePos tpos(aTiles[i]);
        if (!tpos.IsOnMap())
            continue;
        CGameTile* pTile = tpos.GetGameTile();
        if (type == MO_ROAD)
        {
            // The 3 by 3 squares of neighbouring line tiles overlap: those around (5,5) and (6,5)
            // share six tiles. The road flag test skips tiles that are already road, and steep
            // tiles are left bare.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const STilePos t(tpos.x + dx, tpos.y + dy);
                    if (t.IsOnMap() && !t.GetGameTile()->IsSteepForObj() &&
                        !t.GetGameTile()->CheckTileFlag(TF_ROAD))
                        CRoad::Create(SCreateParams(MO_ROAD, STileIndex(t), g_pNeutralPlayer));
                }
        }
        else if (type == MO_WALL)
        {
            // Lines may cross walls that already stand, so a tile with a wall is passed over. The
            // last branch does the same for pipes and takes every type that is neither road nor
            // wall.
            if (!pTile->FindMapObjInList(MO_WALL, false))
                CWall::Create(SCreateParams(MO_WALL, STileIndex(tpos), g_pNeutralPlayer));
        }
        else if (!pTile->FindMapObjInList(MO_PIPE, false))
            CPipe::CreateAt(pTile, nullptr);
    }
    return 0;
}

struct SGateSiteQuery
{
    IRegion* pRegion;
};

// The region test keeps the ring search, which can reach past the region's edge, from choosing a
// site outside it.
bool IsGateSiteInRegion(CGameTile* pTile, void* pData)
{
    return static_cast<const SGateSiteQuery*>(pData)->pRegion->ContainsTile(pTile) && pTile->IsClearForWarpGate();
}

// The nearest warp-gate site of the region within 10 of one of its random tiles, or null.
CGameTile* FindGateSite(IRegion* pRegion)
{
    const STileIndex ti = pRegion->GetRandomTile();
    if (!ti.IsOnMap() || !g_pMap)
        return nullptr;
    SGateSiteQuery query{pRegion};
    return g_pMap->FindNearestGameTile(&IsGateSiteInRegion, &query, ti, c_nNearestTileRings);
}

// Finds both sites before making either gate, so a failed search never leaves a single gate
// without a partner.
int PlaceWarpGates(CAction& action, CActionListThread* pThread)
{
    IRegion* pStart = action.Region(u"Start", pThread);
    IRegion* pEnd = action.Region(u"End", pThread);
    if (!pStart || !pEnd)
        return 0;
    CGameTile* pTileA = FindGateSite(pStart);
    CGameTile* pTileB = FindGateSite(pEnd);
    // Overlapping regions can yield the same tile twice, and a pair needs two different ones.
    if (!pTileA || !pTileB || pTileA == pTileB)
    {
        if (CGame::IsMissionDebugMode())
            ShowMissionMessage(MM_RUNNING, u"Failed to make Warp Gate (in %s)", ListName(pThread));
        return 0;
    }
    CWarpGate* pA = CWarpGate::CreateNeutral(pTileA->GetTileIndex());
    CWarpGate* pB = CWarpGate::CreateNeutral(pTileB->GetTileIndex());
    pA->SetLinkedWarpGate(pB);
    pB->SetLinkedWarpGate(pA);
    // The whole link, as the Gate Twins make it: the gate distances, the pipes joined through
    // the pair and the region maps that long paths are planned on.
    CWarpGate::LinkPair(pA, pB);
    return 0;
}

} // namespace

// Chooses the handler by the action's type number. Each handler returns 0 whether or not it placed
// something, and an unknown type also gives 0, so the result does not tell success from failure.
int PerformMapSetUpAction(CAction& action, CActionListThread* pThread)
{
    switch (action.GetType())
    {
    case 1:
        return PlaceUnit(action, pThread);
    case 2:
        return PlaceStructure(action, pThread);
    case 3:
        return PlaceFixedObject(action, pThread);
    case 4:
        return PlaceGrunk(action, pThread);
    case 5:
        return PlaceHut(action, pThread);
    case 6:
        return PlacePreciousMetal(action, pThread);
    case 7:
        return PlaceTechDrop(action, pThread);
    case 8:
        return PlaceRelic(action, pThread);
    case 9:
        return PlaceWarpGates(action, pThread);
    case 10:
        return DefaultSites(action, pThread);
    case 11:
        return DefaultHuts(action, pThread);
    case 12:
        return DefaultGrunk(action, pThread);
    case 13:
        return PlaceLine(action, pThread);
    default:
        return 0;
    }
}

} // namespace Game

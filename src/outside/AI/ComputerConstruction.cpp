// The computer player's structures: one at a time, the next one its plan lacks (power or storage
// first when they would run short), on a free tile near its start, placed by one of its peons
// through the site-plan order a person's peon gets. A site the game refuses is remembered and the
// next turn tries another tile; a structure the player cannot have yet or cannot pay for waits.
// Where no pile is in reach, a plan is placed again on the pipes laid for it (it then becomes a
// yard paid from the store) and the store goes to a factory and the army; factories and docks
// cut off from store or power get pipe lines, and yards left without a builder get one. A
// research at a structure bound to a site that has waited long for its cost, the base calm, holds
// the structures beyond the plan's own back for a while.
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileAvailability.h"
#include "Game/Game.h"
#include "GameBase/Balance.h"
#include "GameBase/RaceType.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Ai
{

namespace
{

constexpr int c_nSiteRadiusMin = 3;
constexpr int c_nSiteRadiusMax = 16;
// Turns a structure without a free tile waits before its tiles are searched again.
constexpr int c_cTurnsBeforeRetry = 20;
// How far from the base a site of the needed kind is looked for, in tiles.
constexpr int c_nSiteSearchMax = 64;
// Storage buildings kept at most, beside the ones the plan names, and one more for every this many
// peons: a warehouse unloads one peon at a time, a grunk at a time, so the docks, not the piles,
// bound a large workforce's income.
constexpr int c_cMaxExtraWarehouses = 3;
constexpr int c_cPeonsPerExtraWarehouse = 3;
// Ticks a site plan of the player may wait to become a yard before it is dropped and planned
// again elsewhere (its peon first harvests the grunk it needs, which takes a while).
constexpr int c_ticksPlanPatience = 6000;
// Ticks a building's yard may stand without a builder before a peon is sent to build it (its
// peon may be on its way, or taking it up after another task).
constexpr int c_ticksYardWithoutBuilder = 1500;
// Ticks between two pipe lines laid to a dock cut off from power (a line takes its peons a while).
constexpr int c_ticksBetweenRelinks = 3000;
// Peons waiting in line at the player's unloading docks that call for another one: a dock
// unloads as many peons at once as it has stations (one for the shipped warehouses), so the
// line, not the store, limits the income.
constexpr int c_cWaitingForAnotherDock = 2;
// Peons standing with grunk that no dock took that make the player act as if it had no warehouse
// (the one it has may not take their cargo, cut off or full).
constexpr int c_cStuckCarriersForAWarehouse = 2;
// Ticks the army's production waits at most while grunk is saved up for a structure; then it runs
// as long again before the saving resumes, until the structure is paid for.
constexpr int c_ticksSavingMax = 8000;
// Ticks a research at a structure bound to a site waits for its cost before the structures beyond
// the plan's own wait for it too, and for how long they wait: the income that the army leaves it
// would else go to them as it comes in.
constexpr int c_ticksOrderWaitsLong = 2500;
constexpr int c_ticksStructuresHeldForOrder = 5000;

Game::MO_TYPE WarehouseTypeOf(int race)
{
    switch (race)
    {
    case Game::RT_HUMAN: return Game::MO_SALVAGE_YARD;
    case Game::RT_MUTANT: return Game::MO_DISPOSAL;
    default: return Game::MO_RECYCLER;
    }
}

// The network that holds the most grunk (the first among equals): what the player builds is paid
// from it, so its structures go next to its buildings, where their pipes join it.
const Game::CAssetNetwork* MainNetwork(const Game::CPlayer& player)
{
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    const Game::CAssetNetwork* pBest = nullptr;
    for (int i = 0; i < aNetworks.Count(); ++i)
        if (!pBest || aNetworks[i]->GetResourceAmount(Game::RES_GRUNK) > pBest->GetResourceAmount(Game::RES_GRUNK))
            pBest = aNetworks[i];
    return pBest;
}

// The tile of the main network's building with the lowest id, off the map when it has none.
Game::STileIndex MainNetworkTile(const Game::CPlayer& player)
{
    const Game::CAssetNetwork* pNetwork = MainNetwork(player);
    if (!pNetwork)
        return Game::STileIndex();
    for (int id : SortedIds(pNetwork->GetBuildings()))
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && IsPlacedOnMap(pObj))
            return pObj->GetTileIndex();
    return Game::STileIndex();
}

// People in the main network below which a captured hut apart is joined to it.
constexpr int c_nPeopleShortAtFactories = 10;

bool MakesUnits(Game::MO_TYPE type)
{
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    return pBalance && !pBalance->m_aDesigns.IsEmpty();
}

int PowerUsageOf(Game::MO_TYPE type)
{
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    return pBalance ? pBalance->m_aPowerRequirement : 0;
}

bool HasObjectOfTypeAt(const Game::CPlayer& player, Game::MO_TYPE type, Game::STileIndex ti)
{
    const Base::TList<Game::CSitePlan>& aPlans = player.GetSitePlans();
    for (int i = 0; i < aPlans.Count(); ++i)
        if (!IsMarkedDestroyed(aPlans[i]) && aPlans[i]->GetTypeToBe() == type && aPlans[i]->GetTileIndex() == ti)
            return true;
    const Base::TList<Game::CConstructionYard>& aYards = player.GetYards();
    for (int i = 0; i < aYards.Count(); ++i)
        if (!IsMarkedDestroyed(aYards[i]) && aYards[i]->GetTypeToBe() == type && aYards[i]->GetTileIndex() == ti)
            return true;
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (!IsMarkedDestroyed(aBuildings[i]) && aBuildings[i]->GetType() == type && aBuildings[i]->GetTileIndex() == ti)
            return true;
    return false;
}

// The player's docks where peons unload the primary resource, standing on the map, and the
// peons waiting in their lines.
int CountUnloadingDocks(const Game::CPlayer& player, int& cWaiting)
{
    int cDocks = 0;
    cWaiting = 0;
    const Base::TList<Game::CDock>& aDocks = player.GetDocksForResource(Game::RES_GRUNK);
    for (int i = 0; i < aDocks.Count(); ++i)
    {
        const Game::CDock* pDock = aDocks[i];
        if (!pDock || IsMarkedDestroyed(pDock) || !IsPlacedOnMap(pDock) || !pDock->IsUnloadingDock())
            continue;
        ++cDocks;
        cWaiting += pDock->GetWaitingCount();
    }
    return cDocks;
}

bool HasUnloadingDock(const Game::CPlayer& player)
{
    int cWaiting = 0;
    return CountUnloadingDocks(player, cWaiting) > 0;
}

// Another object stands on the plan's tile where its structure is to go: a structure, the yard of
// one or a pile (pipes, roads and their yards, units and the site it is planned on do not count).
bool IsPlanTileTaken(Game::CSitePlan& plan)
{
    Game::CGameTile* pTile = plan.GetTile();
    if (!pTile)
        return false;
    Base::TLinkedList<Game::CMapObj>::Itr it(pTile->GetObjs());
    for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
    {
        Game::CMapObj* pResolved = Game::ResolveStructureExtension(pObj);
        if (!pResolved || pResolved == &plan || IsMarkedDestroyed(pResolved) || pResolved->CastToSitePlan())
            continue;
        const Game::CConstructionYard* pYard = pResolved->GetConstructionYard();
        const Game::MO_TYPE type = pYard ? pYard->GetTypeToBe() : pResolved->GetType();
        if (type == Game::MO_PIPE || type == Game::MO_ROAD || type == Game::MO_UNIT ||
            (type >= Game::MO_GAS_SITE && type <= Game::MO_HUT))
            continue;
        if (type == Game::MO_GRUNK_RESOURCE || type >= Game::MO_STRUCTURE_START)
            return true;
    }
    return false;
}


// A pipe is planned or being built on a tile that the structure would cover. The game lets a
// structure go on top of a pipe line under way, but a person keeps off it: the line is left
// waiting under the new structure.
bool CoversPipeLineUnderWay(Game::MO_TYPE type, Game::STileIndex ti)
{
    Base::TList<Game::CGameTile> aTiles;
    Game::IGameStructure::GetTilesCovered(type, ti.GetGameTile(), aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
        if (IsPipeUnderWayOn(*aTiles[i]))
            return true;
    return false;
}

// The tiles of the square ring of radius r around the centre, in a fixed order.
std::vector<Game::STileIndex> RingTiles(Game::STileIndex tiCentre, int r)
{
    std::vector<Game::STileIndex> aTiles;
    const Game::STilePos c(tiCentre);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            if (std::max(std::abs(dx), std::abs(dy)) != r)
                continue;
            const Game::STilePos t(c.x + dx, c.y + dy);
            if (t.IsOnMap())
                aTiles.push_back(Game::STileIndex::Unchecked(t.TileIndex()));
        }
    return aTiles;
}

} // namespace

bool CComputerPlayer::IsBuildingUnderWay(const Game::CPlayer& player) const
{
    // Buildings only: the pipes and roads planned with them are their peons' business.
    const Base::TList<Game::CSitePlan>& aPlans = player.GetSitePlans();
    for (int i = 0; i < aPlans.Count(); ++i)
        if (!IsMarkedDestroyed(aPlans[i]) && Game::IsBuildingType(aPlans[i]->GetTypeToBe()))
            return true;
    const Base::TList<Game::CConstructionYard>& aYards = player.GetYards();
    for (int i = 0; i < aYards.Count(); ++i)
        if (!IsMarkedDestroyed(aYards[i]) && Game::IsBuildingType(aYards[i]->GetTypeToBe()))
            return true;
    return false;
}

int CComputerPlayer::CountOwnedOfType(const Game::CPlayer& player, Game::MO_TYPE type) const
{
    int c = player.CountBuildingsOfType(type);
    // While the next structure is chosen no plan or yard is of a building type, so a building type
    // needs no walk of them (debug builds walk and assert).
    if (m_bChoosingWithNoBuildingUnderWay && Game::IsBuildingType(type))
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(!IsBuildingUnderWay(player), "no building is under way while the next is chosen");
#endif
        return c;
    }
    const Base::TList<Game::CSitePlan>& aPlans = player.GetSitePlans();
    for (int i = 0; i < aPlans.Count(); ++i)
        c += !IsMarkedDestroyed(aPlans[i]) && aPlans[i]->GetTypeToBe() == type ? 1 : 0;
    const Base::TList<Game::CConstructionYard>& aYards = player.GetYards();
    for (int i = 0; i < aYards.Count(); ++i)
        c += !IsMarkedDestroyed(aYards[i]) && aYards[i]->GetTypeToBe() == type ? 1 : 0;
    return c;
}

void CComputerPlayer::PlanStructures(Game::CPlayer& player, int tick)
{
    // A new turn: the army answer and the buildings of the last one are not kept.
    m_cArmyListedAtAnswer = -1;
    m_cTurnBuildingsListed = -1;
    // Noted for the metal site's choice (ComputerSiteStructures.cpp).
    if (FindBaseIntruder(player) >= 0)
        m_tickIntruderSeen = tick;
    CheckPendingSite(player, tick);
    DropStalledPlans(player, tick);
    RelinkCutOffBuilding(player, tick);
    SendBuilderToAbandonedYard(player, tick);
    if (m_pending.type != Game::MO_UNKNOWN || IsBuildingUnderWay(player))
        return;
    NoteOrderWaitingLong(player, tick);
    bool bAffordable = false;
    m_bChoosingWithNoBuildingUnderWay = true;
    const Game::MO_TYPE type = ChooseNextStructure(player, tick, bAffordable);
    m_bChoosingWithNoBuildingUnderWay = false;
    // A warehouse for a player with none to unload at is planned unpaid: its yard takes the grunk
    // the peons carry or harvest for it, where no grunk would otherwise come in. So is the power
    // structure while peons stand with grunk no dock takes (a warehouse without power unloads
    // nobody).
    const bool bStuck = m_cStuckCarriers >= c_cStuckCarriersForAWarehouse;
    const bool bPaidByPeons =
        (type == WarehouseTypeOf(player.GetRace()) && (!HasUnloadingDock(player) || bStuck)) ||
        ((type == Game::MO_TYPE(player.GetPowerStructureType()) || type == Game::MO_WINDMILL) && bStuck);
    if (type != Game::MO_UNKNOWN && (bAffordable || bPaidByPeons))
    {
        m_tickSavingSince = -1;
        m_bSavingForIncome = false;
        PlaceStructure(player, type, tick);
    }
    // A structure it cannot pay for yet holds the army's production back a while, so that its
    // grunk is saved up instead of going to every unit as it comes in.
    else if (type != Game::MO_UNKNOWN && m_tickSavingSince < 0)
        m_tickSavingSince = tick;
    else if (type == Game::MO_UNKNOWN)
        m_tickSavingSince = -1;
    // A warehouse that peons wait in line for holds the income back: the army waits for it
    // however long it takes.
    m_bSavingForIncome = m_tickSavingSince >= 0 && type == WarehouseTypeOf(player.GetRace());
}

bool CComputerPlayer::IsSavingForStructure(int tick) const
{
    if (m_tickSavingSince < 0)
        return false;
    if (m_bSavingForIncome)
        return true;
    // Else only once a first army was made (the base is defended before it grows), in windows
    // that leave the army its turn between them.
    return (tick - m_tickSavingSince) % (2 * c_ticksSavingMax) < c_ticksSavingMax &&
           m_cArmyQueued >= GetAttackSize();
}

void CComputerPlayer::CheckPendingSite(Game::CPlayer& player, int tick)
{
    if (m_pending.type == Game::MO_UNKNOWN)
        return;
    if (HasObjectOfTypeAt(player, m_pending.type, m_pending.ti))
    {
        m_pending = SPendingSite();
        return;
    }
    // The plan went at once or never came: the game refused the site.
    if (tick - m_pending.tickOrdered < GetReactionTicks())
        return;
    ++m_stats.cSitesRefused;
    m_aRefusedTiles.push_back(m_pending.ti.i);
    BASE_TRACE(c_nAiChannel, 2, u"%s: the site of %s on tile %d was refused; another tile is tried.\n",
               player.GetName().c_str(), Game::IGameMapObjBase::GetMapObjName(m_pending.type, false).c_str(),
               m_pending.ti.i);
    m_pending = SPendingSite();
}

void CComputerPlayer::DropStalledPlans(Game::CPlayer& player, int tick)
{
    // A plan whose tile something else took, or that never became a yard, would hold up every
    // structure after it: the player lets it go, as a person cancels a plan, and the tile is
    // not tried again.
    std::map<int, int> mapSeen;
    std::vector<Game::CSitePlan*> aDropped, aPlacedAgain;
    // The walk destroys nothing: the plans listed live at its start are the ones each id's look-up
    // would give.
    SortLiveListedInto(player.GetSitePlans(), m_aTurnPlansListed);
    for (Game::CMapObj* pObj : m_aTurnPlansListed)
    {
        const int id = pObj->GetId();
        Game::CSitePlan* pPlan = pObj->CastToSitePlan();
        if (!pPlan || !Game::IsBuildingType(pPlan->GetTypeToBe()))
            continue;
        const auto it = m_mapPlanSeen.find(id);
        const int tickSeen = it != m_mapPlanSeen.end() ? it->second : tick;
        mapSeen[id] = tickSeen;
        if (IsPlanTileTaken(*pPlan) || tick - tickSeen > c_ticksPlanPatience)
            aDropped.push_back(pPlan);
        else if (IsStalledOnItsPipes(*pPlan))
            aPlacedAgain.push_back(pPlan);
    }
    m_mapPlanSeen = std::move(mapSeen);
    // The orders below may change what a peon's search reads.
    m_pileFound = SPileFoundInTurn();
    for (Game::CSitePlan* pPlan : aPlacedAgain)
        PlacePlanAgain(player, *pPlan, tick);
    for (Game::CSitePlan* pPlan : aDropped)
    {
        ++m_stats.cPlansDropped;
        m_aRefusedTiles.push_back(pPlan->GetTileIndex().i);
        m_mapPlanSeen.erase(pPlan->GetId());
        if (m_pending.ti == pPlan->GetTileIndex())
            m_pending = SPendingSite();
        BASE_TRACE(c_nAiChannel, 2, u"%s drops its plan of %s on tile %d, which did not become a yard; it plans again.\n",
                   player.GetName().c_str(), Game::IGameMapObjBase::GetMapObjName(pPlan->GetTypeToBe(), false).c_str(),
                   pPlan->GetTileIndex().i);
        pPlan->Destroy(u"dropped by its computer player");
    }
}

void CComputerPlayer::SendBuilderToAbandonedYard(Game::CPlayer& player, int tick)
{
    // A building's yard whose builder left it (sent elsewhere, or killed) waits for a peon that
    // passes by, which may never come, and holds up every structure after it: the first yard
    // left without a builder a while gets one. (Pipe yards are their peons' business: they work
    // them off in turn.)
    std::map<int, int> mapUnbuilt;
    Game::CConstructionYard* pAbandoned = nullptr;
    SortLiveListedInto(player.GetYards(), m_aTurnYardsListed);
    for (Game::CMapObj* pObj : m_aTurnYardsListed)
    {
        const int id = pObj->GetId();
        Game::CConstructionYard* pYard = pObj->GetConstructionYard();
        if (!pYard || !IsPlacedOnMap(pObj) || !Game::IsBuildingType(pYard->GetTypeToBe()) || pYard->GetBuilder() ||
            pYard->NeedsResources() || pYard->HasStructure())
            continue;
        const auto it = m_mapYardUnbuiltSince.find(id);
        const int tickSince = it != m_mapYardUnbuiltSince.end() ? it->second : tick;
        mapUnbuilt[id] = tickSince;
        if (!pAbandoned && tick - tickSince >= c_ticksYardWithoutBuilder)
            pAbandoned = pYard;
    }
    m_mapYardUnbuiltSince = std::move(mapUnbuilt);
    Game::CUnit* pBuilder = pAbandoned ? ChooseBuilder(player) : nullptr;
    if (!pBuilder || pBuilder->CastToCustomUnit()->GetPeonImpl()->IsBuilding() ||
        !Game::IsReachableFor(pBuilder->CastToCustomUnit(), pAbandoned->GetMapObj()->GetTileIndex()))
        return;
    pBuilder->CastToCustomUnit()->GetPeonImpl()->OrderBuildYard(pAbandoned->GetMapObj(), true);
    ++m_stats.cAbandonedYardsTakenUp;
    BASE_TRACE(c_nAiChannel, 2, u"%s sends %s to build %s, which had no builder.\n", player.GetName().c_str(),
               pBuilder->GetDescription().c_str(), pAbandoned->GetMapObj()->GetDescription().c_str());
}

bool CComputerPlayer::CanPeonStartPlan(const Game::CSitePlan& plan) const
{
    Game::IPeon* pPeon = plan.GetPeon();
    Game::CUnit* pUnit = pPeon ? pPeon->GetUnit() : nullptr;
    Game::CUnitEx* pUnitEx = pUnit ? pUnit->CastToCustomUnit() : nullptr;
    Game::CPeonImpl* pPeonImpl = pUnitEx ? pUnitEx->GetPeonImpl() : nullptr;
    if (!pPeonImpl || !IsPlacedOnMap(pUnit))
        return false;
    const Game::CResourceStore* pCargo = pPeonImpl->GetResourceStore();
    if (pCargo && pCargo->GetAmount(Game::RES_GRUNK) > 0)
        return true;
    // The search of this turn found a pile from this tile (debug builds search again and assert).
    if (m_pileFound.tick == Game::ITimeLine::Now() && m_pileFound.idPeon == pUnit->GetId() &&
        m_pileFound.ti == pUnit->GetTileIndex())
    {
#ifndef NDEBUG
        const bool bFleeArmed = pPeonImpl->IsFleeArmed();
        BASE_ASSERT_TEXT(pPeonImpl->FindGrunkPile(pUnit->GetTileIndex()) && pPeonImpl->IsFleeArmed() == bFleeArmed,
                         "a search asked again with nothing changed finds a pile as before");
#endif
        return true;
    }
    return pPeonImpl->FindGrunkPile(pUnit->GetTileIndex()) != nullptr;
}

bool CComputerPlayer::IsStalledOnItsPipes(const Game::CSitePlan& plan) const
{
    // A plan whose peon carries no grunk waits for it to fetch some from a pile, even with grunk
    // in store. Once pipes cover all its tiles, a plan placed there becomes a yard at once and
    // takes its cost from the store: where no pile is in reach (none on the map, or those near
    // the base ran out) the player places it again, once for each tile.
    if (!plan.HasPipesOnAllTiles() || std::find(m_aTilesPlacedAgain.begin(), m_aTilesPlacedAgain.end(),
                                                plan.GetTileIndex().i) != m_aTilesPlacedAgain.end())
        return false;
    return !CanPeonStartPlan(plan);
}

void CComputerPlayer::PlacePlanAgain(Game::CPlayer& player, Game::CSitePlan& plan, int tick)
{
    Game::CUnit* pBuilder = ChooseBuilder(player);
    if (!pBuilder)
        return;
    const Game::MO_TYPE type = plan.GetTypeToBe();
    const Game::STileIndex ti = plan.GetTileIndex();
    m_aTilesPlacedAgain.push_back(ti.i);
    m_mapPlanSeen.erase(plan.GetId());
    ++m_stats.cPlansPlacedAgain;
    BASE_TRACE(c_nAiChannel, 2, u"%s places its plan of %s on tile %d again, on the pipes laid for it.\n",
               player.GetName().c_str(), Game::IGameMapObjBase::GetMapObjName(type, false).c_str(), ti.i);
    plan.Destroy(u"placed again by its computer player");
    pBuilder->CastToCustomUnit()->GetPeonImpl()->OrderPlaceSitePlan(type, ti, Game::STileIndex(), 0, true);
    m_pending = {type, ti, tick};
}

void CComputerPlayer::RelinkCutOffBuilding(Game::CPlayer& player, int tick)
{
    // A warehouse whose pipes were cut (a building between destroyed) sits on a network without
    // power: it unloads nobody, so no grunk comes in to mend anything. A factory on a network
    // without store or power (placed beyond the reach of the pipes, or cut off) makes nothing,
    // however much grunk the player has. A pipe line from it to the nearest building of a network
    // with power (and, for a factory, a store) joins the two.
    if (m_tickPipesRelaid >= 0 && tick - m_tickPipesRelaid < c_ticksBetweenRelinks)
        return;
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    if (aNetworks.Count() < 2)
        return;
    bool bNeedsStore = false;
    Game::CMapObj* pCutOff = FindUnpoweredDock(player);
    if (!pCutOff)
    {
        pCutOff = FindCutOffFactory(player);
        bNeedsStore = true;
    }
    if (!pCutOff)
        return;
    const Game::STilePos tposFrom(pCutOff->GetTileIndex());
    Game::CMapObj* pNearest = nullptr;
    int nBest = 0;
    for (int i = 0; i < aNetworks.Count(); ++i)
    {
        if (aNetworks[i]->GetPowerMax() <= 0 || (bNeedsStore && !aNetworks[i]->HasStorageProviders()))
            continue;
        for (int id : SortedIds(aNetworks[i]->GetBuildings()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            if (!pObj || !IsPlacedOnMap(pObj))
                continue;
            const Game::STilePos t(pObj->GetTileIndex());
            const int d = std::max(std::abs(t.x - tposFrom.x), std::abs(t.y - tposFrom.y));
            if (!pNearest || d < nBest)
            {
                pNearest = pObj;
                nBest = d;
            }
        }
    }
    Game::CUnit* pBuilder = pNearest ? ChooseBuilder(player) : nullptr;
    if (!pBuilder)
        return;
    pBuilder->CastToCustomUnit()->GetPeonImpl()->OrderPlaceSitePlan(Game::MO_PIPE, pCutOff->GetTileIndex(),
                                                                    pNearest->GetTileIndex(), 0, true);
    m_tickPipesRelaid = tick;
    ++m_stats.cPipesRelaid;
    BASE_TRACE(c_nAiChannel, 2, u"%s lays pipes from its %s at (%d, %d), which has no %s, to its %s.\n",
               player.GetName().c_str(), Game::IGameMapObjBase::GetMapObjName(pCutOff->GetType(), false).c_str(),
               tposFrom.x, tposFrom.y, bNeedsStore ? u"store or power" : u"power",
               Game::IGameMapObjBase::GetMapObjName(pNearest->GetType(), false).c_str());
}

Game::CMapObj* CComputerPlayer::FindUnpoweredDock(const Game::CPlayer& player) const
{
    for (int id : SortedIds(player.GetDocksForResource(Game::RES_GRUNK)))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CBuilding* pBuilding = pObj ? pObj->CastToBuilding() : nullptr;
        Game::CDock* pAsDock = pBuilding ? pBuilding->CastToDock() : nullptr;
        if (pAsDock && pAsDock->IsUnloadingDock() && IsPlacedOnMap(pBuilding) && pBuilding->GetAssetNetwork() &&
            pBuilding->GetAssetNetwork()->GetPowerMax() <= 0)
            return pObj;
    }
    return nullptr;
}

Game::CMapObj* CComputerPlayer::FindCutOffFactory(const Game::CPlayer& player) const
{
    // Only while some network has both: else there is nothing to join it to.
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    bool bAnyWhole = false;
    for (int i = 0; i < aNetworks.Count(); ++i)
        bAnyWhole = bAnyWhole || (aNetworks[i]->GetPowerMax() > 0 && aNetworks[i]->HasStorageProviders());
    if (!bAnyWhole)
        return nullptr;
    for (int id : SortedIds(player.GetBuildings()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CBuilding* pBuilding = pObj ? pObj->CastToBuilding() : nullptr;
        const Game::CAssetNetwork* pNetwork = pBuilding ? pBuilding->GetAssetNetwork() : nullptr;
        // A captured hut off the pipes keeps the people it makes from every factory: joined once
        // the factories run short of them.
        const Game::CAssetNetwork* pMain = MainNetwork(player);
        const bool bPeopleShort = pMain && pMain->GetResourceAmount(Game::RES_PEOPLE) < c_nPeopleShortAtFactories;
        const bool bProduces = MakesUnits(pObj->GetType()) || (pObj->GetType() == Game::MO_CAPTURED_HUT && bPeopleShort);
        if (pNetwork && IsPlacedOnMap(pObj) && !pObj->GetConstructionYard() && bProduces &&
            (pNetwork->GetPowerMax() <= 0 || !pNetwork->HasStorageProviders()))
            return pObj;
    }
    return nullptr;
}

Game::MO_TYPE CComputerPlayer::ChooseNextStructure(Game::CPlayer& player, int tick, bool& bAffordable) const
{
    bAffordable = false;
    const Game::CAssetNetwork* pNetwork = MainNetwork(player);
    if (!pNetwork)
        return Game::MO_UNKNOWN;
    const int nGrunkFree = pNetwork->GetResourceAmount(Game::RES_GRUNK) - player.GetPlannedGrunk();
    auto affordable = [&](Game::MO_TYPE type) { return GrunkCostOf(type) <= nGrunkFree; };
    auto available = [&](Game::MO_TYPE type) {
        const auto it = m_mapRetryTick.find(type);
        if (it != m_mapRetryTick.end() && it->second > tick)
            return false;
        return player.GetAvailability(type, Game::GT_UNKNOWN, nullptr, false);
    };

    Game::MO_TYPE typeWanted = Game::MO_UNKNOWN;
    // With no grunk coming in, the store goes to the plan's structures up to its first factory
    // (one of it) and the army that makes: a structure more would only leave fewer units to end
    // the game with.
    const auto itFactory = std::find_if(m_plan.aStructures.begin(), m_plan.aStructures.end(),
                                        [](const SPlanStructure& entry) { return MakesUnits(entry.type); });
    const bool bForArmyOnly = !m_bGrunkInReach && itFactory != m_plan.aStructures.end();
    const auto itEnd = bForArmyOnly ? itFactory + 1 : m_plan.aStructures.end();
    // An order that waited long for its cost holds back the structures beyond the plan's own.
    const bool bNoOptional = bForArmyOnly || m_bOrderWaitsLong;
    for (auto it = m_plan.aStructures.begin(); it != itEnd; ++it)
    {
        const int cWanted = bForArmyOnly && it == itFactory ? 1 : it->cWanted;
        if (CountOwnedOfType(player, it->type) < cWanted && available(it->type))
        {
            typeWanted = it->type;
            break;
        }
    }

    // Once the army stands, structures bound to a site near come between the plan's others.
    if (const Game::MO_TYPE typeSite = bNoOptional ? Game::MO_UNKNOWN : ChooseSiteStructure(player, tick, false);
        typeWanted != Game::MO_UNKNOWN && typeSite != Game::MO_UNKNOWN)
        typeWanted = typeSite;

    // An enemy out of walking reach: the structure that makes flyers comes first.
    if (const Game::MO_TYPE typeFlyers = ChooseMobilityStructure(player);
        typeFlyers != Game::MO_UNKNOWN && available(typeFlyers))
        typeWanted = typeFlyers;

    // The plan's structures standing, a metal site near calls for a structure that researches
    // Detection when none near is detected yet (the site shows only once detected; every start's
    // own site is from the first tick), then for the plan's structure on the site, which waits
    // for a detected site like any structure without a free tile.
    if (typeWanted == Game::MO_UNKNOWN && !bNoOptional && WantsMetalSite(player))
    {
        bool bDetecting = false;
        Game::MO_TYPE typeDetecting = Game::MO_UNKNOWN;
        for (int t = Game::MO_BUILDING_START; t <= Game::MO_BUILDING_END && !bDetecting; ++t)
        {
            const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(Game::MO_TYPE(t));
            if (!pBalance || pBalance->m_aResearch.FindLast(Game::GT_DETECTION) == -1)
                continue;
            bDetecting = CountOwnedOfType(player, Game::MO_TYPE(t)) > 0;
            if (typeDetecting == Game::MO_UNKNOWN && available(Game::MO_TYPE(t)))
                typeDetecting = Game::MO_TYPE(t);
        }
        if (!bDetecting && typeDetecting != Game::MO_UNKNOWN && NeedsDetectionForMetalSite(player))
            typeWanted = typeDetecting;
        else if (const Game::MO_TYPE typeOnSite = ChooseMetalSiteStructure(player, tick); available(typeOnSite))
            typeWanted = typeOnSite;
    }

    // Then one of each of the plan's structures bound to a site (ComputerSiteStructures.cpp),
    // unless the store without income goes to the army.
    if (typeWanted == Game::MO_UNKNOWN && !bNoOptional)
        typeWanted = ChooseSiteStructure(player, tick, true);
    // And another research building for a tech its kind offers that no building holds.
    if (typeWanted == Game::MO_UNKNOWN && !bNoOptional)
        typeWanted = ChooseResearchStructure(player, tick);

    // Storage ahead of need: a warehouse first when the player has none to unload at (its
    // start may have had no room for one, or it was destroyed), and another one when the store
    // is nearly full or peons queue to unload.
    const Game::MO_TYPE typeStore = WarehouseTypeOf(player.GetRace());
    int cWaiting = 0;
    const bool bNoDock =
        CountUnloadingDocks(player, cWaiting) == 0 || m_cStuckCarriers >= c_cStuckCarriersForAWarehouse;
    const int nFreeStorage = pNetwork->GetCapacity() - pNetwork->GetResourceAmount(Game::RES_GRUNK);
    const bool bStoreShort = pNetwork->GetCapacity() > 0 && nFreeStorage < m_plan.nStorageReserve;
    const int cMostWarehouses =
        1 + c_cMaxExtraWarehouses + CountPeons(player) / c_cPeonsPerExtraWarehouse;
    if (!bForArmyOnly && (bNoDock || bStoreShort || cWaiting >= c_cWaitingForAnotherDock) &&
        CountOwnedOfType(player, typeStore) < cMostWarehouses && available(typeStore))
        typeWanted = typeStore;

    // Power ahead of need: a power structure first when the next one would leave too little spare;
    // the cheaper Windmill while peons stand with grunk no dock takes, which is to pay for it.
    Game::MO_TYPE typePower = Game::MO_TYPE(player.GetPowerStructureType());
    if (m_cStuckCarriers >= c_cStuckCarriersForAWarehouse && available(Game::MO_WINDMILL) &&
        GrunkCostOf(Game::MO_WINDMILL) < GrunkCostOf(typePower))
        typePower = Game::MO_WINDMILL;
    const int nSpare = pNetwork->GetPowerMax() - pNetwork->GetPowerRequested();
    const int nNeeded = typeWanted != Game::MO_UNKNOWN ? PowerUsageOf(typeWanted) : 0;
    if (typePower != Game::MO_UNKNOWN && nSpare - nNeeded < m_plan.nPowerReserve && available(typePower))
        typeWanted = typePower;

    bAffordable = typeWanted != Game::MO_UNKNOWN && affordable(typeWanted);
    return typeWanted;
}

void CComputerPlayer::NoteOrderWaitingLong(const Game::CPlayer& player, int tick)
{
    // A research at a structure bound to a site, which the army leaves its cost until it is paid
    // (ComputerProduction.cpp), while the base is calm.
    int idWaiting = -1;
    if (KeepsForLaterWork(player) && IsBaseCalm(tick))
    {
        for (const Game::CMapObj* pObj : TurnBuildings(player))
            if (const Game::CResearchBuilding* pBuilding = pObj->CastToResearchBuilding();
                pBuilding && IsSiteBoundType(pObj->GetType()) && pBuilding->GetResourcesNeeded(nullptr))
            {
                idWaiting = pObj->GetId();
                break;
            }
    }
    if (idWaiting != m_idOrderWaiting)
    {
        m_idOrderWaiting = idWaiting;
        m_tickOrderWaitingSince = tick;
    }
    const int ticksWaited = tick - m_tickOrderWaitingSince;
    m_bOrderWaitsLong = idWaiting >= 0 && ticksWaited >= c_ticksOrderWaitsLong &&
                        ticksWaited < c_ticksOrderWaitsLong + c_ticksStructuresHeldForOrder;
}

bool CComputerPlayer::WantsMetalSite(const Game::CPlayer& player) const
{
    return FindFreeMetalSiteNear(player, false) != MSN_NONE;
}

bool CComputerPlayer::NeedsDetectionForMetalSite(const Game::CPlayer& player) const
{
    // One walk of the sites tells both: one lies near, and none near is detected.
    return FindFreeMetalSiteNear(player, true) == MSN_UNDETECTED;
}

CComputerPlayer::EMetalSiteNear CComputerPlayer::FindFreeMetalSiteNear(const Game::CPlayer& player,
                                                                       bool bUntilDetected) const
{
    if (m_plan.typeMetalSite == Game::MO_UNKNOWN || CountOwnedOfType(player, m_plan.typeMetalSite) > 0)
        return MSN_NONE;
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return MSN_NONE;
    // The game's list of the sites no building uses: where they lie, detected or not, follows
    // from the map's rules (every start gets one near it); what can be built on shows only once
    // the team has detected it.
    const Base::TList<Game::IGameResearchSite>& aSites = Game::IGameResearchSite::GetAvailResearchSites();
    EMetalSiteNear found = MSN_NONE;
    for (int i = 0; i < aSites.Count(); ++i)
    {
        auto* pSite = static_cast<Game::CResearchSite*>(aSites[i]);
        if (!pSite || pSite->GetType() != Game::MO_PRECIOUS_METAL_SITE || !IsLive(pSite) ||
            TileDistance2(tiBase, pSite->GetTileIndex()) > m_plan.nMetalSiteRange * m_plan.nMetalSiteRange)
            continue;
        if (!bUntilDetected)
            return MSN_UNDETECTED;
        if (pSite->IsDetectedBy(player.GetTeam()))
            return MSN_DETECTED;
        found = MSN_UNDETECTED;
    }
    return found;
}

Game::CUnit* CComputerPlayer::ChooseBuilder(Game::CPlayer& player) const
{
    // An idle peon first, else one that is not building; the lowest identifier among equals. A
    // peon that cannot reach the base (left in another valley) would never build there: passed over.
    const Game::STileIndex tiBase = Game::STileIndex::Unchecked(player.GetStartTile());
    Game::CUnit* pBest = nullptr;
    int nBest = 3;
    for (int id : TurnPeonIds(player))
    {
        Game::CUnitEx* pUnit = LookUpLive(id)->CastToCustomUnit();
        if (tiBase.IsOnMap() && !Game::IsReachableFor(pUnit, tiBase))
            continue;
        const int nRank = pUnit->IsIdlePeon() ? 0 : pUnit->GetPeonImpl()->IsBuilding() ? 2 : 1;
        if (nRank < nBest)
        {
            pBest = pUnit;
            nBest = nRank;
        }
    }
    return pBest;
}

bool CComputerPlayer::IsSiteFree(Game::CPlayer& player, Game::MO_TYPE type, Game::CUnit* pBuilder,
                                 Game::STileIndex ti) const
{
    if (std::find(m_aRefusedTiles.begin(), m_aRefusedTiles.end(), ti.i) != m_aRefusedTiles.end())
        return false;
    Game::SIsAvailableForTypeParams params(type, &player);
    params.pBuilder = pBuilder;
    return Game::IsAvailableForType(*ti.GetGameTile(), params) && !CoversPipeLineUnderWay(type, ti);
}

Game::STileIndex CComputerPlayer::FindSite(Game::CPlayer& player, Game::MO_TYPE type, Game::CUnit* pBuilder)
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return Game::STileIndex();
    // A structure bound to a kind of site goes on the nearest free site of that kind that the
    // player's team knows of (a precious-metal site only once the team has detected it).
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    const Game::MO_TYPE typeSite = pBalance ? pBalance->moSiteNeeded : Game::MO_UNKNOWN;
    if (typeSite != Game::MO_UNKNOWN)
        return FindFreeSite(player, type, typeSite, pBuilder, tiBase);
    // Other structures go around the buildings of the network that pays for them.
    const Game::STileIndex tiNetwork = MainNetworkTile(player);
    const Game::STileIndex tiCentre = tiNetwork.IsOnMap() ? tiNetwork : tiBase;
    for (int r = c_nSiteRadiusMin; r <= c_nSiteRadiusMax; ++r)
    {
        const std::vector<Game::STileIndex> aTiles = RingTiles(tiCentre, r);
        if (aTiles.empty())
            continue;
        // Each ring is searched from a point of the game's own choosing, so bases differ.
        const size_t iFirst = size_t(Game::CGame::RandNumGen().Random(int(aTiles.size())));
        for (size_t k = 0; k < aTiles.size(); ++k)
        {
            const Game::STileIndex ti = aTiles[(iFirst + k) % aTiles.size()];
            if (IsSiteFree(player, type, pBuilder, ti))
                return ti;
        }
    }
    return Game::STileIndex();
}

Game::STileIndex CComputerPlayer::FindFreeSite(Game::CPlayer& player, Game::MO_TYPE type, Game::MO_TYPE typeSite,
                                               Game::CUnit* pBuilder, Game::STileIndex tiBase, int nReach) const
{
    // The game's list of the sites no building uses, nearest first (the lower id among equals):
    // the sites in reach are put in that order and the first free one is taken, so that the
    // costly test of a site runs only until one passes.
    std::vector<SSiteCandidate>& aCandidates = m_aTurnSiteCandidates;
    aCandidates.clear();
    const Base::TList<Game::IGameResearchSite>& aSites = Game::IGameResearchSite::GetAvailResearchSites();
    for (int i = 0; i < aSites.Count(); ++i)
    {
        auto* pSite = static_cast<Game::CResearchSite*>(aSites[i]);
        if (!pSite || pSite->GetType() != typeSite || !IsLive(pSite) || !pSite->IsAvailableTo(player.GetTeam()))
            continue;
        const Game::STileIndex ti = pSite->GetTileIndex();
        const int n = TileDistance2(tiBase, ti);
        if (n <= c_nSiteSearchMax * c_nSiteSearchMax)
            aCandidates.push_back(SSiteCandidate{n, pSite->GetId(), ti});
    }
    std::sort(aCandidates.begin(), aCandidates.end(), [](const SSiteCandidate& a, const SSiteCandidate& b)
              { return a.n < b.n || (a.n == b.n && a.id < b.id); });
    // Past the reach asked for, the first free site would be too far: those are not tested.
    const int nReach2 = nReach >= 0 ? nReach * nReach : std::numeric_limits<int>::max();
    for (const SSiteCandidate& candidate : aCandidates)
    {
        if (candidate.n > nReach2)
            break;
        if (IsSiteFree(player, type, pBuilder, candidate.ti))
            return candidate.ti;
    }
    return Game::STileIndex();
}

bool CComputerPlayer::PlaceStructure(Game::CPlayer& player, Game::MO_TYPE type, int tick)
{
    Game::CUnit* pBuilder = ChooseBuilder(player);
    if (!pBuilder)
        return false;
    const Game::STileIndex ti = FindSite(player, type, pBuilder);
    if (!ti.IsOnMap())
    {
        BASE_TRACE(c_nAiChannel, 3, u"%s: no free tile for %s near its start.\n", player.GetName().c_str(),
                   Game::IGameMapObjBase::GetMapObjName(type, false).c_str());
        // The plan goes on with its other structures meanwhile.
        m_mapRetryTick[type] = tick + c_cTurnsBeforeRetry * GetReactionTicks();
        return false;
    }
    pBuilder->CastToCustomUnit()->GetPeonImpl()->OrderPlaceSitePlan(type, ti, Game::STileIndex(), 0, true);
    m_pending = {type, ti, tick};
    ++m_stats.cStructuresPlanned;
    BASE_TRACE(c_nAiChannel, 3, u"%s plans %s on tile %d.\n", player.GetName().c_str(),
               Game::IGameMapObjBase::GetMapObjName(type, false).c_str(), ti.i);
    return true;
}

} // namespace Ai

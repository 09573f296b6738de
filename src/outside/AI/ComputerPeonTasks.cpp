// The computer player's peons at their other work, one errand of each kind at a time, each
// through the order a person's command gives and refused or taken by the game's own checks:
// - recruiting (mutants): while the store holds few people, a peon fetches them from the nearest
//   hut near the base;
// - converting a hut (humans): one hut near the base that holds the people a conversion needs,
//   that the base's pipes reach and that no building stands or is being built on, gets pipes over
//   its other tiles and is made a generator while the network has too little power for a tower,
//   else armed (a Flame Tower) once the army is out from a calm base and the network keeps the
//   plan's spare power after it;
// - disassembling: an enemy construction yard near the base, an enemy building the team sees
//   beside one of the player's own (one peon sent at a time, a while apart), and the player's
//   own yards that no one builds and that have not grown for a long time (they keep their plan's place, so the plan
//   would never build the structure anew);
// - roads over steep ground (humans with Steep Roads): while ground units at home can walk to no
//   enemy, a peon with Steep Roads plans roads straight over the first steep ground not yet paved
//   on the way from the base to the nearest enemy building, and the next stretch once those are
//   built; a peon that stands out of grunk by its road plans, finding no pile from where it stands,
//   is sent to harvest at the base and gets its road work back once it carries grunk.
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonBuildTasks.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Economy/Pipe.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Hut.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/UnitEx.h"
#include "Game/World/GameTile.h"
#include "Game/World/MapObjFinder.h"
#include "GameBase/Balance.h"
#include "GameBase/RaceType.h"
#include "GameBase/Worker.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>
#include <utility>

namespace Ai
{

namespace
{

// The peons' orders of these errands (the game's order types).
constexpr int c_nHarvestOrder = 3;
constexpr int c_nRecruitOrder = 4;
constexpr int c_nDisassembleOrder = 12;
constexpr int c_nArmHutOrder = 39;
constexpr int c_nMakeGeneratorOrder = 40;

// A mutant sends a peon to recruit while fewer people than its dearest units cost are in store
// (idle peons recruit before that, when there is no other work) and it has the grunk to spare a
// peon from harvesting.
constexpr int c_nPeopleShort = 10;
constexpr int c_nGrunkBeforeRecruiting = 100;
// Huts, enemy yards and stalled yards count as near the base within this many tiles of its start.
constexpr int c_nNearBase = 16;
// The people the game asks of a hut it converts.
constexpr int c_nPeopleToConvert = 20;
// Pipes over a hut are laid again after this many ticks when they have not come.
constexpr int c_ticksBetweenHutPipes = 4000;
// A conversion the game took but that ended without one is ordered again after this many ticks.
constexpr int c_ticksBetweenHutConversions = 4000;
// What making a generator turns a hut into.
constexpr Game::MO_TYPE c_typeGenerator = Game::MO_TYPE(Game::CConvertHutTask::c_typeGenerator);
// Pipe or road yards and plans without a peon that one errand hands a peon.
constexpr int c_cLineWorkGiven = 40;
// Tiles of flat ground a road line across steep ground starts and ends on.
constexpr int c_nRoadOverhang = 2;
// Tiles between the road plans across steep ground: a road yard paves the tiles around its own,
// so plans this far apart leave no gap.
constexpr int c_nRoadPlanSpacing = 2;
// An own yard that no one builds and that did not grow for this long is taken apart.
constexpr int c_ticksYardStalled = 15000;
// Tiles from one of the player's own buildings within which a peon takes down an enemy
// building that the team sees, and the ticks between two peons sent there (a peon sent to an
// enemy's edge may not come back).
constexpr int c_nEnemyBuildingReach = 30;
constexpr int c_ticksBetweenEnemyDisassembles = 4000;
// Road lines towards an enemy out of walking reach, one steep stretch each: at most one in this
// many ticks, and no more than so many in a game.
constexpr int c_ticksBetweenRoadLines = 3000;
constexpr int c_cRoadLinesMax = 16;
// Ticks a peon with road plans stands out of grunk by them before it is sent for more, and the
// most it is given to come back loaded before the road work goes to whoever is free.
constexpr int c_ticksRoadPeonWaits = 200;
constexpr int c_ticksRoadFetchMax = 12000;

Game::CUnitEx* LookUpPeon(int id)
{
    Game::CMapObj* pObj = LookUpLive(id);
    Game::CUnitEx* pUnit = pObj ? pObj->CastToCustomUnit() : nullptr;
    return pUnit && pUnit->GetPeonImpl() && IsPlacedOnMap(pUnit) ? pUnit : nullptr;
}

// The kind of the task the peon's worker runs, -1 for none.
int TaskKindOf(const Game::CUnitEx& unit)
{
    const Game::ITask* pTask = unit.GetWorker().GetCurrentTask();
    return pTask ? pTask->GetKind() : -1;
}

// Whether the peon holds a task of the kind, current or waiting behind the move that takes it
// there.
bool HoldsTaskOfKind(const Game::CUnitEx& unit, int nKind)
{
    const Base::TList<Game::ITask>& aTasks = unit.GetWorker().GetTasks();
    for (int i = 0; i < aTasks.Count(); ++i)
        if (aTasks[i] && aTasks[i]->GetKind() == nKind)
            return true;
    return false;
}

// How far n lies outside [nMin, nMax] (nMin <= nMax): 0 within.
int BoxGap(int n, int nMin, int nMax)
{
    return n < nMin ? nMin - n : n > nMax ? n - nMax : 0;
}

bool IsNearBase(Game::STileIndex tiBase, Game::STileIndex ti)
{
    return tiBase.IsOnMap() && ti.IsOnMap() && TileDistance2(tiBase, ti) <= c_nNearBase * c_nNearBase;
}

// The pipe on the tile, or null: pipes are laid for everyone and serve a player through its
// network.
Game::CPipe* PipeOn(Game::CGameTile& tile)
{
    return static_cast<Game::CPipe*>(tile.FindObjectWithCast(47, false));
}

// The hut's first tile without a pipe, off the map when every tile has one; the power available
// on the player's part of the network of the hut's pipes comes out in nPowerAvail.
Game::STileIndex FindUnpipedHutTile(const Game::CHut& hut, const Game::CPlayer& player, int& nPowerAvail)
{
    nPowerAvail = 0;
    Game::STileIndex tiUnpiped;
    Base::TList<Game::CGameTile> aTiles;
    hut.GetTilesCovered(aTiles);
    for (int i = 0; i < aTiles.Count(); ++i)
    {
        Game::CPipe* pPipe = PipeOn(*aTiles[i]);
        if (!pPipe)
        {
            if (!tiUnpiped.IsOnMap())
                tiUnpiped = aTiles[i]->GetTileIndex();
            continue;
        }
        if (const Game::CPipeNetwork* pPipes = pPipe->GetPipeNetwork())
            if (const Game::CAssetNetwork* pNet = pPipes->GetAssetNetwork(&player))
                nPowerAvail = pNet->GetPowerAvail();
    }
    return tiUnpiped;
}

// Whether a pipe lies, or is under way, on one of the tiles.
bool IsReachedByPipes(std::span<Game::CGameTile* const> apTiles)
{
    for (Game::CGameTile* pTile : apTiles)
        if (PipeOn(*pTile) || IsPipeUnderWayOn(*pTile))
            return true;
    return false;
}

// The half width of the near-base circle's row dy tiles from its centre, for dy from 0 up.
constexpr std::array<int, c_nNearBase + 1> NearBaseHalfRows()
{
    std::array<int, c_nNearBase + 1> a{};
    for (int dy = 0; dy <= c_nNearBase; ++dy)
        while ((a[size_t(dy)] + 1) * (a[size_t(dy)] + 1) + dy * dy <= c_nNearBase * c_nNearBase)
            ++a[size_t(dy)];
    return a;
}
constexpr auto c_aNearBaseHalfRows = NearBaseHalfRows();

// Whether a conversion may take the hut, whose tiles are given: it holds the people one takes, the
// pipes reach it, no building stands or is being built on it, and no other peon converts it.
// Asked of the nearby huts on every turn, the cheap questions first: the converting peon is looked
// for around the hut.
bool IsHutToConvert(const Game::CHut& hut, std::span<Game::CGameTile* const> apTiles)
{
    return hut.GetPeople() >= c_nPeopleToConvert && IsReachedByPipes(apTiles) && !hut.IsBuiltOn() &&
           !hut.GetConvertingPeon();
}

// Calls visit(tile, x, dy) for the tiles of the near-base circle around c within the box that
// hold something, row by row.
template <class F> void ForEachHeldTileNearBase(Game::STilePos c, int xMin, int yMin, int xMax, int yMax, F&& visit)
{
    for (int dy = std::max(-c_nNearBase, yMin - c.y); dy <= std::min(c_nNearBase, yMax - c.y); ++dy)
    {
        const int y = c.y + dy;
        if (y < 0 || y >= Game::g_nMapTileHeight)
            continue;
        const int dxMax = c_aNearBaseHalfRows[size_t(std::abs(dy))];
        const int xFirst = std::max({0, xMin, c.x - dxMax});
        const int xLast = std::min({Game::g_nMapTileWidth - 1, xMax, c.x + dxMax});
        Game::CGameTile* const pRow = Game::g_pFirstTile + y * Game::g_nMapTileWidth;
        for (int x = xFirst; x <= xLast; ++x)
            if (!pRow[x].IsEmpty())
                visit(pRow[x], x, dy);
    }
}

// The hut the near-base scan takes on a tile: the first hut in the tile's list, while it lives
// and stands on that tile; null otherwise.
Game::CHut* HutAnchoredOn(Game::CGameTile& tile)
{
    Game::CMapObj* pObj = tile.FindMapObjInList(Game::MO_HUT, false);
    Game::CHut* pHut = pObj && !IsMarkedDestroyed(pObj) ? pObj->CastToHut() : nullptr;
    return pHut && pHut->GetTileIndex() == tile.GetTileIndex() ? pHut : nullptr;
}

#ifndef NDEBUG
// The hut to convert by a scan of the whole circle: the nearest to the base, the lowest id among
// equals.
Game::CHut* ScanHutToConvert(Game::STileIndex tiBase)
{
    const Game::STilePos c(tiBase);
    Game::CHut* pBest = nullptr;
    int nBest = 0;
    Base::TList<Game::CGameTile> aTiles;
    ForEachHeldTileNearBase(c, 0, 0, Game::g_nMapTileWidth - 1, Game::g_nMapTileHeight - 1,
                            [&](Game::CGameTile& tile, int x, int dy)
                            {
                                Game::CHut* pHut = HutAnchoredOn(tile);
                                if (!pHut)
                                    return;
                                aTiles.RemoveAll();
                                pHut->GetTilesCovered(aTiles);
                                if (!IsHutToConvert(*pHut, std::span(aTiles.m_ppFront, size_t(aTiles.Count()))))
                                    return;
                                const int n = (x - c.x) * (x - c.x) + dy * dy;
                                if (!pBest || n < nBest || (n == nBest && pHut->GetId() < pBest->GetId()))
                                {
                                    pBest = pHut;
                                    nBest = n;
                                }
                            });
    return pBest;
}
#endif

} // namespace

void CComputerPlayer::ListHutsNearBase(Game::STileIndex tiBase)
{
    const Game::STilePos c(tiBase);
    std::vector<SNearHut>& aHuts = m_nearHuts.aHuts;
    std::vector<Game::CGameTile*>& apTiles = m_nearHuts.apTiles;
    aHuts.clear();
    apTiles.clear();
    // Every hut that stands on a tile of the circle, not only the first of a tile's list: which
    // one is first, and whether it lives, is asked on each turn.
    const auto takeHuts = [&](Game::CGameTile& tile, int x, int dy)
    {
        Base::TLinkedList<Game::CMapObj>::Itr it(tile.GetObjs());
        for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
            if (const Game::CHut* pHut = pObj->GetType() == Game::MO_HUT ? pObj->CastToHut() : nullptr;
                pHut && pObj->GetTileIndex() == tile.GetTileIndex())
            {
                m_aHutTiles.RemoveAll();
                pHut->GetTilesCovered(m_aHutTiles);
                aHuts.push_back(SNearHut{(x - c.x) * (x - c.x) + dy * dy, pObj->GetId(), tile.GetTileIndex(),
                                         int(apTiles.size()), m_aHutTiles.Count()});
                for (int i = 0; i < m_aHutTiles.Count(); ++i)
                    apTiles.push_back(m_aHutTiles[i]);
            }
    };
    // The circle's own tiles: the list is made seldom, and the hut finder's cells would first be
    // refreshed over the whole map.
    ForEachHeldTileNearBase(c, 0, 0, Game::g_nMapTileWidth - 1, Game::g_nMapTileHeight - 1, takeHuts);
    Game::IMapObjFinder* pFinder = Game::GetHutFinder();
    std::sort(aHuts.begin(), aHuts.end(), [](const SNearHut& a, const SNearHut& b)
              { return std::make_pair(a.nDistance2, a.id) < std::make_pair(b.nDistance2, b.id); });
    m_nearHuts.tiBase = tiBase;
    m_nearHuts.cFinderChanges = pFinder ? pFinder->GetChangeCount() : 0;
}

Game::CHut* CComputerPlayer::FindHutToConvert(Game::STileIndex tiBase)
{
    // The huts near the base stay listed while no hut is placed, moved or taken off the map (each
    // tells the hut finder) and the base stays where it is. Without a finder they are listed afresh.
    Game::IMapObjFinder* pFinder = Game::GetHutFinder();
    if (!pFinder || !(m_nearHuts.tiBase == tiBase) || m_nearHuts.cFinderChanges != pFinder->GetChangeCount())
        ListHutsNearBase(tiBase);
    // Nearest first, so the first that a conversion may take is the answer.
    Game::CHut* pFound = nullptr;
    for (const SNearHut& near : m_nearHuts.aHuts)
    {
        Game::CHut* pHut = HutAnchoredOn(*near.ti.GetGameTile());
        if (pHut && pHut->GetId() == near.id &&
            IsHutToConvert(*pHut, std::span(m_nearHuts.apTiles).subspan(size_t(near.iFirstTile), size_t(near.cTiles))))
        {
            pFound = pHut;
            break;
        }
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pFound == ScanHutToConvert(tiBase), "the listed huts give the hut the whole circle gives");
#endif
    return pFound;
}

void CComputerPlayer::UsePeonTasks(Game::CPlayer& player, int tick)
{
    OfferPeonTasks(player);
    RecruitWhenShortOfPeople(player);
    ConvertHutNearBase(player, tick);
    DisassembleInTheWay(player, tick);
    LaySteepRoads(player, tick);
    CountRoadsLaid(player);
}

void CComputerPlayer::OfferPeonTasks(const Game::CPlayer& player)
{
    // Counted once offered at all: the count stays 1 or more from then on.
    if (m_bPeonTasksOffered || CountPeons(player, 1) == 0)
        return;
    m_bPeonTasksOffered = true;
    // What the race's peons can do: recruiting is the mutants', converting huts the humans'.
    std::vector<int> aOrders = {c_nDisassembleOrder};
    if (player.GetRace() == Game::RT_MUTANT)
        aOrders.push_back(c_nRecruitOrder);
    if (player.GetRace() == Game::RT_HUMAN)
        aOrders.insert(aOrders.end(), {c_nArmHutOrder, c_nMakeGeneratorOrder});
    for (int nOrder : aOrders)
        m_stats.mapOrdersOffered[nOrder] = std::max(m_stats.mapOrdersOffered[nOrder], 1);
}

Game::CUnitEx* CComputerPlayer::ChooseErrandPeon(const Game::CPlayer& player, Game::STileIndex tiTo,
                                                 bool bSteepRoads) const
{
    // An idle peon, else one that carries nothing, else one that harvests (it keeps its cargo); one
    // that builds goes on building, and peons on another errand keep to it. The lowest id among equals.
    Game::CUnitEx* pBest = nullptr;
    int nBest = 3;
    for (int id : TurnPeonIds(player))
    {
        if (id == m_idRepairer || id == m_idRecruiter || id == m_idConverter || id == m_idDisassembler)
            continue;
        Game::CUnitEx* pUnit = LookUpPeon(id);
        if (!pUnit || pUnit->GetPeonImpl()->IsBuilding() || (tiTo.IsOnMap() && !Game::IsReachableFor(pUnit, tiTo)) ||
            (bSteepRoads && pUnit->GetPeonImpl()->GetSteepRoadsLevel() <= 0))
            continue;
        const Game::CResourceStore* pCargo = pUnit->GetPeonImpl()->GetResourceStore();
        const int nRank = pUnit->IsIdlePeon() ? 0 : !pCargo || pCargo->IsEmpty() ? 1 : 2;
        if (nRank < nBest)
        {
            pBest = pUnit;
            nBest = nRank;
        }
    }
    return pBest;
}

bool CComputerPlayer::SubmitPeonOrder(Game::CPlayer& player, Game::CUnitEx& peon, int nOrder,
                                      Game::CMapObj& target, int nTaskKind)
{
    const Game::COrderType type(nOrder);
    Game::SOrderParams params(type, 0, Game::STileIndex(), &target);
    if (!peon.IsOrderValid(params))
        return false;
    peon.SubmitOrder(type, params, false);
    // Counted once the game took it: the peon's worker holds the task.
    if (!HoldsTaskOfKind(peon, nTaskKind))
        return false;
    ++m_stats.mapOrdersUsed[nOrder];
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s %s %s.\n", player.GetName().c_str(), peon.GetDescription().c_str(),
               type.GetOrderName(false).c_str(), target.GetDescription().c_str());
    return true;
}

void CComputerPlayer::RecruitWhenShortOfPeople(Game::CPlayer& player)
{
    if (player.GetRace() != Game::RT_MUTANT)
        return;
    // The recruiter goes on while it fetches or brings people.
    if (Game::CUnitEx* pUnit = LookUpPeon(m_idRecruiter))
    {
        const Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
        const Game::CResourceStore* pCargo = pPeon->GetResourceStore();
        if (pPeon->GetHarvestResourceType() == Game::RES_PEOPLE ||
            pUnit->GetCurrentOrderType() == Game::COrderType(c_nRecruitOrder) ||
            (pCargo && pCargo->GetAmount(Game::RES_PEOPLE) > 0))
            return;
    }
    m_idRecruiter = -1;
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap() || StoredAmount(player, Game::RES_PEOPLE) >= c_nPeopleShort ||
        StoredAmount(player, Game::RES_GRUNK) < c_nGrunkBeforeRecruiting)
        return;
    Game::CUnitEx* pUnit = ChooseErrandPeon(player, tiBase);
    Game::CDock* pHut = pUnit ? pUnit->GetPeonImpl()->FindHut(tiBase) : nullptr;
    if (!pHut || !IsNearBase(tiBase, pHut->CastToMapObj()->GetTileIndex()))
        return;
    pUnit->GetPeonImpl()->OrderRecruit(pHut->CastToMapObj()->GetTileIndex(), true);
    if (pUnit->GetCurrentOrderType() != Game::COrderType(c_nRecruitOrder))
        return;
    m_idRecruiter = pUnit->GetId();
    ++m_stats.mapOrdersUsed[c_nRecruitOrder];
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s recruits at %s.\n", player.GetName().c_str(), pUnit->GetDescription().c_str(),
               pHut->CastToMapObj()->GetDescription().c_str());
}

void CComputerPlayer::ConvertHutNearBase(Game::CPlayer& player, int tick)
{
    if (player.GetRace() != Game::RT_HUMAN)
        return;
    // The converter goes on while it holds its task, on its way to the hut as well.
    if (Game::CUnitEx* pUnit = LookUpPeon(m_idConverter); pUnit && HoldsTaskOfKind(*pUnit, Game::TK_ARM_HUT))
        return;
    m_idConverter = -1;
    if (!MayConvertHut(player, tick))
        return;
    const Game::STileIndex tiBase = GetBaseTile(player);
    Game::CHut* pHut = tiBase.IsOnMap() ? FindHutToConvert(tiBase) : nullptr;
    if (!pHut)
        return;
    int nPowerAvail = 0;
    const Game::STileIndex tiUnpiped = FindUnpipedHutTile(*pHut, player, nPowerAvail);
    // A network short of the power a tower takes gets a generator; a tower, which takes power
    // from the factories, only leaves the plan's spare power and guards the base while the army
    // is out.
    const Game::SStructureBalance* pTower = Game::g_balance.FindStructure(Game::MO_FLAME_TOWER);
    const int nTowerPower = pTower ? pTower->m_aPowerRequirement : 0;
    const bool bGenerator = nPowerAvail < nTowerPower;
    if (!bGenerator && !WantsTower(player, tick, nPowerAvail - nTowerPower))
        return;
    if (tiUnpiped.IsOnMap())
    {
        LayPipesToHut(player, *pHut, tiUnpiped, tick);
        return;
    }
    Game::CUnitEx* pUnit = ChooseErrandPeon(player, pHut->GetTileIndex());
    if (!pUnit)
        return;
    const int nOrder = bGenerator ? c_nMakeGeneratorOrder : c_nArmHutOrder;
    if (SubmitPeonOrder(player, *pUnit, nOrder, *pHut, Game::TK_ARM_HUT))
    {
        m_idConverter = pUnit->GetId();
        m_tickHutConversionOrdered = tick;
    }
}

bool CComputerPlayer::MayConvertHut(const Game::CPlayer& player, int tick) const
{
    // One hut is converted: the rest stay for the plan's structures that stand on huts. An order
    // the game refused later (power ran short, the pipes broke) is tried again after a while.
    if (player.CountBuildingsOfType(Game::MO_FLAME_TOWER) + player.CountBuildingsOfType(c_typeGenerator) > 0)
        return false;
    return m_tickHutConversionOrdered < 0 || tick - m_tickHutConversionOrdered >= c_ticksBetweenHutConversions;
}

bool CComputerPlayer::WantsTower(const Game::CPlayer& player, int tick, int nPowerLeft) const
{
    return nPowerLeft >= m_plan.nPowerReserve && !m_aAttackers.empty() && IsBaseCalm(tick) && HasArmyStanding(player);
}

void CComputerPlayer::LayPipesToHut(Game::CPlayer& player, Game::CHut& hut, Game::STileIndex tiUnpiped, int tick)
{
    if (m_tickHutPipesLaid >= 0 && tick - m_tickHutPipesLaid < c_ticksBetweenHutPipes)
        return;
    // A pipe planned or being built on the tile is on its way; the line's plans and yards that
    // lost their peon (it went to other work) get one again.
    if (IsPipeUnderWayOn(*tiUnpiped.GetGameTile()))
    {
        if (Game::CUnitEx* pUnit = ChooseErrandPeon(player, hut.GetTileIndex()))
            if (GiveLineWork(player, *pUnit, Game::MO_PIPE))
                m_tickHutPipesLaid = tick;
        return;
    }
    // Each further tile of the hut gets a pipe of its own (a line's route does not cross the hut).
    if (Game::CUnitEx* pUnit = ChooseErrandPeon(player, hut.GetTileIndex()))
    {
        pUnit->GetPeonImpl()->OrderPlaceSitePlan(Game::MO_PIPE, tiUnpiped, Game::STileIndex(), 0, true);
        m_tickHutPipesLaid = tick;
        BASE_TRACE(c_nAiChannel, 3, u"%s lays pipes over %s.\n", player.GetName().c_str(), hut.GetDescription().c_str());
    }
}

bool CComputerPlayer::GiveLineWork(const Game::CPlayer& player, Game::CUnitEx& peon, Game::MO_TYPE type)
{
    int cGiven = 0;
    for (int id : SortedIds(player.GetYards()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr;
        if (pYard && pYard->GetTypeToBe() == type && !pYard->GetBuilder() &&
            cGiven < c_cLineWorkGiven)
            peon.OrderBuildYard(pObj, cGiven++ == 0);
    }
    for (int id : SortedIds(player.GetSitePlans()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CSitePlan* pPlan = pObj ? pObj->CastToSitePlan() : nullptr;
        if (pPlan && pPlan->GetTypeToBe() == type && !pPlan->GetPeon() && cGiven < c_cLineWorkGiven)
            peon.OrderBuildSitePlan(pObj, cGiven++ == 0);
    }
    return cGiven > 0;
}

bool CComputerPlayer::HasLineWork(const Game::CPlayer& player, Game::MO_TYPE type)
{
    for (int id : SortedIds(player.GetYards()))
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && pObj->GetConstructionYard() &&
                                                   pObj->GetConstructionYard()->GetTypeToBe() == type)
            return true;
    for (int id : SortedIds(player.GetSitePlans()))
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && pObj->CastToSitePlan() &&
                                                   pObj->CastToSitePlan()->GetTypeToBe() == type)
            return true;
    return false;
}

Game::CMapObj* CComputerPlayer::FindStructureToDisassemble(const Game::CPlayer& player, int tick)
{
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return nullptr;
    // An enemy yard near the base that the team sees: the earliest enemy's of the lowest id, each
    // enemy's list walked as it stands.
    for (int iPlayer = 0; iPlayer < Game::g_aPlayers.Count(); ++iPlayer)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[iPlayer];
        if (!IsEnemyPlayer(player, *pOther))
            continue;
        Game::CMapObj* pSeen = nullptr;
        const Base::TList<Game::CConstructionYard>& aYards = pOther->GetYards();
        for (int i = 0; i < aYards.Count(); ++i)
        {
            Game::CMapObj* pObj = LiveListed(aYards[i]);
            if (pObj && (!pSeen || pObj->GetId() < pSeen->GetId()) && IsPlacedOnMap(pObj) &&
                IsNearBase(tiBase, pObj->GetTileIndex()) && pObj->IsVisibleToTeam(player.GetTeam()))
                pSeen = pObj;
        }
        if (pSeen)
            return pSeen;
    }
    if (Game::CMapObj* pObj = FindEnemyBuildingBySide(player, tick))
        return pObj;
    // An own yard that no one builds and that has not grown for long.
    std::map<int, SYardWatch> mapWatched;
    Game::CMapObj* pStalled = nullptr;
    SortLiveListedInto(player.GetYards(), m_aTurnYardsListed);
    for (Game::CMapObj* pObj : m_aTurnYardsListed)
    {
        const int id = pObj->GetId();
        Game::CConstructionYard* pYard = pObj->GetConstructionYard();
        if (!pYard || !IsPlacedOnMap(pObj) || !Game::IsBuildingType(pYard->GetTypeToBe()))
            continue;
        SYardWatch watch{pYard->GetWorkDone(), tick};
        if (const auto it = m_mapYardWatch.find(id); it != m_mapYardWatch.end() && it->second.ticksDone == watch.ticksDone)
            watch.tickSince = it->second.tickSince;
        if (pYard->GetBuilder())
            watch.tickSince = tick;
        mapWatched[id] = watch;
        if (!pStalled && tick - watch.tickSince >= c_ticksYardStalled)
            pStalled = pObj;
    }
    m_mapYardWatch = std::move(mapWatched);
    return pStalled;
}

Game::CMapObj* CComputerPlayer::FindEnemyBuildingBySide(const Game::CPlayer& player, int tick) const
{
    if (m_tickEnemyDisassembleSent >= 0 && tick - m_tickEnemyDisassembleSent < c_ticksBetweenEnemyDisassembles)
        return nullptr;
    // Places as columns and rows, worked out once: every enemy building is measured against each,
    // unless the box around them all is already too far.
    // Only the nearest one and the box count, so the list is walked as it stands.
    // The box grows with the walk.
    const Base::TList<Game::CBuilding>& aOwnBuildings = player.GetBuildings();
    std::vector<Game::STilePos>& aOwn = m_aTurnOwnTiles;
    aOwn.clear();
    Game::STilePos tposMin(INT_MAX, INT_MAX), tposMax(INT_MIN, INT_MIN);
    for (int i = 0; i < aOwnBuildings.Count(); ++i)
        if (const Game::CMapObj* pObj = LiveListed(aOwnBuildings[i]); pObj && IsPlacedOnMap(pObj))
        {
            const Game::STilePos tpos(pObj->GetTileIndex());
            aOwn.push_back(tpos);
            tposMin = Game::STilePos(std::min(tposMin.x, tpos.x), std::min(tposMin.y, tpos.y));
            tposMax = Game::STilePos(std::max(tposMax.x, tpos.x), std::max(tposMax.y, tpos.y));
        }
    if (aOwn.empty())
        return nullptr;
    // The enemy building seen nearest to one of the player's own, the lowest id among equals of
    // an enemy (an earlier enemy's keeps a tie). Each enemy's list is walked as it stands, so
    // equals are told apart by id. Sight is asked last, only of a building that would be taken:
    // it walks the building's tiles.
    Game::CMapObj* pBest = nullptr;
    int nBest = c_nEnemyBuildingReach * c_nEnemyBuildingReach + 1, idBest = -1;
    for (int iPlayer = 0; iPlayer < Game::g_aPlayers.Count(); ++iPlayer)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[iPlayer];
        if (!IsEnemyPlayer(player, *pOther))
            continue;
        const int nBestBefore = nBest;
        const Base::TList<Game::CBuilding>& aBuildings = pOther->GetBuildings();
        for (int i = 0; i < aBuildings.Count(); ++i)
        {
            Game::CMapObj* pObj = LiveListed(aBuildings[i]);
            if (!pObj || !IsPlacedOnMap(pObj))
                continue;
            const Game::STilePos tposObj(pObj->GetTileIndex());
            const int dxBox = BoxGap(tposObj.x, tposMin.x, tposMax.x);
            const int dyBox = BoxGap(tposObj.y, tposMin.y, tposMax.y);
            if (dxBox * dxBox + dyBox * dyBox > nBest)
                continue;
            const int id = pObj->GetId();
            int nNearest = nBest + 1;
            for (const Game::STilePos& tpos : aOwn)
            {
                const int dx = tpos.x - tposObj.x, dy = tpos.y - tposObj.y;
                nNearest = std::min(nNearest, dx * dx + dy * dy);
            }
            const bool bTakes = nNearest < nBest || (nNearest == nBest && nNearest < nBestBefore && id < idBest);
            if (bTakes && pObj->IsVisibleToTeam(player.GetTeam()))
            {
                pBest = pObj;
                nBest = nNearest;
                idBest = id;
            }
        }
    }
    return pBest;
}

void CComputerPlayer::DisassembleInTheWay(Game::CPlayer& player, int tick)
{
    if (Game::CUnitEx* pUnit = LookUpPeon(m_idDisassembler); pUnit && HoldsTaskOfKind(*pUnit, Game::TK_DISASSEMBLE))
        return;
    m_idDisassembler = -1;
    Game::CMapObj* pTarget = FindStructureToDisassemble(player, tick);
    Game::CUnitEx* pUnit = pTarget ? ChooseErrandPeon(player, pTarget->GetTileIndex()) : nullptr;
    if (pUnit && SubmitPeonOrder(player, *pUnit, c_nDisassembleOrder, *pTarget, Game::TK_DISASSEMBLE))
    {
        m_idDisassembler = pUnit->GetId();
        if (pTarget->GetGameTeam() != pUnit->GetGameTeam())
            m_tickEnemyDisassembleSent = tick;
    }
}

bool CComputerPlayer::HoldsRoadPlan(const Game::CPlayer& player, const Game::CUnitEx& peon)
{
    for (int id : SortedIds(player.GetSitePlans()))
        if (Game::CMapObj* pObj = LookUpLive(id); pObj && pObj->CastToSitePlan() &&
                                                   pObj->CastToSitePlan()->GetTypeToBe() == Game::MO_ROAD &&
                                                   pObj->CastToSitePlan()->GetPeon() == peon.GetPeonImpl())
            return true;
    return false;
}

bool CComputerPlayer::SendRoadPeonForGrunk(Game::CPlayer& player, int tick)
{
    // The peon sent for grunk gets the road work back once it carries some (before it unloads).
    if (Game::CUnitEx* pFetcher = LookUpPeon(m_idRoadFetcher))
    {
        const Game::CResourceStore* pCargo = pFetcher->GetPeonImpl()->GetResourceStore();
        const bool bLoaded = pCargo && pCargo->nGrunk > 0 &&
                             (pCargo->IsFullFor(Game::RES_GRUNK) || TaskKindOf(*pFetcher) != Game::TK_HARVEST_RESOURCE);
        if (!bLoaded && pFetcher->GetCurrentOrderType() == Game::COrderType(c_nHarvestOrder) &&
            tick - m_tickRoadFetcherSent < c_ticksRoadFetchMax)
            return true;
        m_idRoadFetcher = -1;
        if (bLoaded)
            GiveLineWork(player, *pFetcher, Game::MO_ROAD);
        return bLoaded;
    }
    m_idRoadFetcher = -1;
    // A peon at its road plan without grunk fetches it from a pile the game's search finds from
    // where it stands: from steep ground its roads have just paved it may find none, and it
    // would stand there. Seen so for a while, it is sent to harvest at the base.
    std::map<int, int> mapWaiting;
    Game::CUnitEx* pSent = nullptr;
    for (int id : TurnPeonIds(player))
    {
        Game::CUnitEx* pUnit = LookUpPeon(id);
        const Game::CResourceStore* pCargo = pUnit ? pUnit->GetPeonImpl()->GetResourceStore() : nullptr;
        if (!pUnit || pUnit->GetPeonImpl()->GetSteepRoadsLevel() <= 0 || TaskKindOf(*pUnit) != Game::TK_BUILD_YARD ||
            (pCargo && pCargo->nGrunk > 0) || !HoldsRoadPlan(player, *pUnit))
            continue;
        const auto it = m_mapRoadPeonWaiting.find(id);
        const int tickSince = it != m_mapRoadPeonWaiting.end() ? it->second : tick;
        if (!pSent && tick - tickSince >= c_ticksRoadPeonWaits)
            pSent = pUnit;
        else
            mapWaiting[id] = tickSince;
    }
    m_mapRoadPeonWaiting = std::move(mapWaiting);
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!pSent || !tiBase.IsOnMap())
        return false;
    pSent->GetPeonImpl()->OrderHarvest(tiBase, true);
    m_idRoadFetcher = pSent->GetId();
    m_tickRoadFetcherSent = tick;
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s, out of grunk by its road plans, is sent for grunk at its base.\n",
               player.GetName().c_str(), pSent->GetDescription().c_str());
    return true;
}

void CComputerPlayer::LaySteepRoads(Game::CPlayer& player, int tick)
{
    if (player.GetRace() != Game::RT_HUMAN || SendRoadPeonForGrunk(player, tick))
        return;
    if (m_cStranded == 0 ||
        (m_tickRoadsLaid >= 0 && tick - m_tickRoadsLaid < c_ticksBetweenRoadLines))
        return;
    // Only a peon with Steep Roads lays roads on steep tiles.
    const Game::STileIndex tiBase = GetBaseTile(player);
    Game::CUnitEx* pUnit = ChooseErrandPeon(player, tiBase, true);
    if (!pUnit)
        return;
    m_tickRoadsLaid = tick;
    // Road plans and yards that lost their peon are built first, and the next line waits for the
    // last one's roads.
    if (GiveLineWork(player, *pUnit, Game::MO_ROAD) || HasLineWork(player, Game::MO_ROAD) ||
        m_cRoadLines >= c_cRoadLinesMax)
        return;
    Game::CMapObj* pTarget = FindCrossingTarget(player, tiBase);
    Game::STileIndex tiFrom, tiTo;
    if (!pTarget || !FindSteepCrossing(tiBase, pTarget->GetTileIndex(), tiFrom, tiTo))
        return;
    PlaceRoadsAlong(*pUnit, tiFrom, tiTo);
    ++m_cRoadLines;
    const Game::STilePos a(tiFrom), b(tiTo);
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s lays roads over steep ground from (%d, %d) to (%d, %d) towards %s.\n",
               player.GetName().c_str(), pUnit->GetDescription().c_str(), a.x, a.y, b.x, b.y,
               pTarget->GetDescription().c_str());
}

void CComputerPlayer::PlaceRoadsAlong(Game::CUnitEx& peon, Game::STileIndex tiFrom, Game::STileIndex tiTo)
{
    // A road line finds its own way, around steep ground where it can (through unexplored
    // land too): the straight way over gets one plan every few tiles instead, each of which
    // paves the tiles around it.
    const Game::STilePos a(tiFrom), b(tiTo);
    const int cSteps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int i = 0; i <= cSteps; i += c_nRoadPlanSpacing)
    {
        const Game::STilePos t(a.x + (b.x - a.x) * i / std::max(cSteps, 1), a.y + (b.y - a.y) * i / std::max(cSteps, 1));
        peon.GetPeonImpl()->OrderPlaceSitePlan(Game::MO_ROAD, Game::STileIndex(t), Game::STileIndex(), 0, i == 0);
    }
}

bool CComputerPlayer::FindSteepCrossing(Game::STileIndex tiBase, Game::STileIndex tiTarget, Game::STileIndex& tiFrom,
                                        Game::STileIndex& tiTo)
{
    // Along the straight line from the base to the target: the first stretch of steep ground,
    // with a little flat ground on either side.
    const Game::STilePos a(tiBase), b(tiTarget);
    const int cSteps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    auto at = [&](int i) {
        const int j = std::clamp(i, 0, cSteps);
        return Game::STilePos(a.x + (b.x - a.x) * j / std::max(cSteps, 1), a.y + (b.y - a.y) * j / std::max(cSteps, 1));
    };
    int iFirst = -1, iLast = -1;
    for (int i = 0; i <= cSteps; ++i)
    {
        const bool bSteep = Game::STileIndex(at(i)).GetGameTile()->IsSteep();
        if (bSteep && iFirst < 0)
            iFirst = i;
        if (bSteep)
            iLast = i;
        else if (iFirst >= 0)
            break;
    }
    if (iFirst < 0)
        return false;
    tiFrom = Game::STileIndex(at(iFirst - c_nRoadOverhang));
    tiTo = Game::STileIndex(at(iLast + c_nRoadOverhang));
    return true;
}

void CComputerPlayer::CountRoadsLaid(const Game::CPlayer& player)
{
    // A road yard of the player that is gone with a road on its tile laid its roads.
    std::map<int, int> mapYards;
    SortLiveListedInto(player.GetYards(), m_aTurnYardsListed);
    for (Game::CMapObj* pObj : m_aTurnYardsListed)
        if (IsPlacedOnMap(pObj) && pObj->GetConstructionYard() &&
            pObj->GetConstructionYard()->GetTypeToBe() == Game::MO_ROAD)
            mapYards[pObj->GetId()] = pObj->GetTileIndex().i;
    for (const auto& [id, ti] : m_mapRoadYards)
    {
        if (mapYards.count(id) || LookUpLive(id))
            continue;
        Game::CGameTile* pTile = Game::STileIndex::Unchecked(ti).GetGameTile();
        if (pTile && pTile->FindMapObjInList(Game::MO_ROAD, false))
            ++m_stats.mapBuildingsBuilt[Game::MO_ROAD];
    }
    m_mapRoadYards = std::move(mapYards);
}

} // namespace Ai

// The computer player's peons: an idle peon unloads what it carries at the nearest dock that
// takes it, else goes harvesting at the pile nearest to it (a mutant short of people recruits at
// the nearest hut instead). One peon at a time repairs the most damaged building.
#include "outside/AI/ComputerPlayer.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Units/UnitEx.h"
#include "GameBase/RaceType.h"
#include "GameBase/TimeLine.h"
#include "outside/AI/ComputerSupport.h"

#include <algorithm>

namespace Ai
{

namespace
{

// A mutant keeps this many people in store, and recruits only while it has this much grunk:
// grunk pays for everything, people only for some units.
constexpr int c_nPeopleWanted = 30;
constexpr int c_nGrunkBeforePeople = 100;
// A building below this share of its hit points is repaired while the player has this much grunk
// (a repair costs a quarter of the building's price over its whole hit points).
constexpr float c_fRepairBelow = 0.75f;
constexpr int c_nGrunkBeforeRepair = 20;
// Ticks a building stays unhit before it is repaired: mending one under attack would only prolong
// a siege that its defenders, not its peons, must end.
constexpr int c_ticksQuietBeforeRepair = 1500;
// The peons' orders to repair a structure and to recruit at a hut.
constexpr int c_nRepairOrder = 23;
constexpr int c_nRecruitOrder = 4;

// The nearest dock on the map among the objects of the identifiers (in identifier order, so ties
// go to the lowest), taking only unloading docks when asked.
Game::CDock* FindNearestDockOf(const std::vector<int>& aIds, Game::STileIndex tiFrom, bool bUnloadingOnly)
{
    Game::CDock* pBest = nullptr;
    int nBest = 0;
    for (int id : aIds)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CDock* pDock = pObj ? pObj->CastToDock() : nullptr;
        if (!pDock || !IsPlacedOnMap(pObj) || (bUnloadingOnly && !pDock->IsUnloadingDock()))
            continue;
        const int n = TileDistance2(tiFrom, pObj->GetTileIndex());
        if (!pBest || n < nBest)
        {
            pBest = pDock;
            nBest = n;
        }
    }
    return pBest;
}

Game::CDock* FindNearestDock(const Game::CPlayer& player, Game::RES_TYPE type, Game::STileIndex tiFrom)
{
    return FindNearestDockOf(SortedIds(player.GetDocksForResource(type)), tiFrom, false);
}

bool WasHitLately(Game::CMapObj& obj)
{
    Game::IGameAttackee* pAttackee = obj.CastToGameAttackee();
    int tickDamage = -1, idAttacker = -1;
    if (pAttackee)
        pAttackee->GetLastAttacker(tickDamage, idAttacker);
    return tickDamage >= 0 && Game::ITimeLine::s_ticksNow - tickDamage < c_ticksQuietBeforeRepair;
}

// Peons standing with grunk that no dock took that send a carrier to the yards.
constexpr int c_cStuckCarriersForYards = 1;

Game::CDock* FindNearestYardWaitingForGrunk(const Game::CPlayer& player, Game::STileIndex tiFrom)
{
    return FindNearestDockOf(SortedIds(player.GetYards()), tiFrom, true);
}

bool WantsPeople(const Game::CPlayer& player)
{
    return player.GetRace() == Game::RT_MUTANT && StoredAmount(player, Game::RES_PEOPLE) < c_nPeopleWanted &&
           StoredAmount(player, Game::RES_GRUNK) >= c_nGrunkBeforePeople;
}

} // namespace

bool CComputerPlayer::ShouldStopAutoWork(Game::CPeonImpl* pPeon, bool bPeople)
{
    // A peon that goes on recruiting by itself stops once the player has people enough; the next
    // turn sends it to grunk.
    Game::CPlayer* pPlayer = LookUpLivePlayer();
    return bPeople && pPeon && pPlayer && !WantsPeople(*pPlayer);
}

namespace
{

bool IsPeonOnMap(const Game::CMapObj* pObj)
{
    Game::CUnitEx* pUnit = pObj ? const_cast<Game::CMapObj*>(pObj)->CastToCustomUnit() : nullptr;
    return pUnit && pUnit->GetPeonImpl() && IsPlacedOnMap(pUnit);
}

// A listed unit TurnPeonIds takes: a live peon on the map. The registry's object for its id is the
// listed one (see LiveListed; debug builds check the picked ids against the looked-up units).
bool IsListedPeon(const Game::CUnit* pUnit)
{
    return pUnit && !IsMarkedDestroyed(pUnit) && IsPeonOnMap(pUnit);
}

// A unit picked by IsListedPeon is still one while it lives on the map: a unit is made a peon or
// not, once, so only its life and its place are asked again.
bool IsPickedPeonStill(const Game::CUnit* pUnit)
{
    return !IsMarkedDestroyed(pUnit) && IsPlacedOnMap(pUnit);
}

} // namespace

int CComputerPlayer::CountPeons(const Game::CPlayer& player, int cEnough) const
{
    if (m_bInTurn)
        return std::min(int(TurnPeonIds(player).size()), cEnough);
    const Base::TList<Game::CUnit>& aUnits = player.GetUnits();
    int c = 0;
    for (int i = 0; i < aUnits.Count() && c < cEnough; ++i)
        c += IsListedPeon(aUnits[i]) ? 1 : 0;
    return c;
}

const std::vector<int>& CComputerPlayer::TurnPeonIds(const Game::CPlayer& player) const
{
    // A turn asks for its peons many times. The ids picked earlier in the turn serve while the unit
    // list keeps its length (a unit made joins it) and each of them is still a live peon on the map:
    // a turn's orders bring no listed unit onto the map (debug builds pick afresh and assert). The
    // units are read through the pointers picked: none is deleted before the tick ends.
    const int cUnits = player.GetUnits().Count();
    const bool bCurrent = m_bInTurn && m_cTurnUnits == cUnits &&
                          std::all_of(m_apTurnPeons.begin(), m_apTurnPeons.end(), IsPickedPeonStill);
    if (!bCurrent)
    {
        // A listed live unit is the registry's unit for its id (see LiveListed).
        const Base::TList<Game::CUnit>& aUnits = player.GetUnits();
        m_apTurnPeons.clear();
        for (int i = 0; i < cUnits; ++i)
            if (IsListedPeon(aUnits[i]))
                m_apTurnPeons.push_back(aUnits[i]);
        const auto byId = [](const Game::CUnit* a, const Game::CUnit* b) { return a->GetId() < b->GetId(); };
        if (!std::is_sorted(m_apTurnPeons.begin(), m_apTurnPeons.end(), byId))
            std::sort(m_apTurnPeons.begin(), m_apTurnPeons.end(), byId);
        m_aTurnPeonIds.clear();
        for (const Game::CUnit* pUnit : m_apTurnPeons)
            m_aTurnPeonIds.push_back(pUnit->GetId());
        m_cTurnUnits = cUnits;
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(SortedIdsOfPicked(player.GetUnits(), IsListedPeon, IsPeonOnMap) == m_aTurnPeonIds,
                     "the turn's peons are the ones picked afresh");
#endif
    return m_aTurnPeonIds;
}

void CComputerPlayer::PutPeonsToWork(Game::CPlayer& player)
{
    m_pileFound = SPileFoundInTurn();
    m_aIdlePeons.clear();
    m_cStuckCarriers = 0;
    // A copy: the orders given may have the turn's ids picked again.
    m_aPeonsPutToWork = TurnPeonIds(player);
    for (int id : m_aPeonsPutToWork)
    {
        Game::CMapObj* pObj = LookUpLive(id);
        Game::CUnitEx* pUnit = pObj ? pObj->CastToCustomUnit() : nullptr;
        if (!pUnit)
            continue;
        Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
        if (pPeon->GetListener() != this)
            pPeon->SetListener(this);
        // A peon the game left waiting with nothing to do (on its idle list, in a debug game
        // with no idle timer to wake it) is put to work as well.
        if (pUnit->IsIdlePeon() || (!pUnit->IsWorkerTriggered() && !pUnit->GetWorker().GetCurrentTask()))
        {
            const Game::CResourceStore* pCargo = pPeon->GetResourceStore();
            m_cStuckCarriers += pCargo && pCargo->GetAmount(Game::RES_GRUNK) > 0 ? 1 : 0;
            PutPeonToWork(player, *pUnit);
        }
    }
    m_bGrunkInReach = IsGrunkInReach(player);
    RepairStructures(player);
}

bool CComputerPlayer::IsGrunkInReach(const Game::CPlayer& player) const
{
    // Grunk comes in while peons wait to unload it, carry or harvest some, or find a pile.
    const Base::TList<Game::CDock>& aDocks = player.GetDocksForResource(Game::RES_GRUNK);
    for (int i = 0; i < aDocks.Count(); ++i)
        if (!IsMarkedDestroyed(aDocks[i]) && aDocks[i]->IsUnloadingDock() && aDocks[i]->GetWaitingCount() > 0)
            return true;
    for (int id : TurnPeonIds(player))
    {
        Game::CUnitEx* pUnit = LookUpLive(id)->CastToCustomUnit();
        Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
        const Game::CResourceStore* pCargo = pPeon->GetResourceStore();
        const Game::ITask* pTask = pUnit->GetWorker().GetCurrentTask();
        if ((pCargo && pCargo->GetAmount(Game::RES_GRUNK) > 0) ||
            (pTask && pTask->GetKind() == Game::TK_HARVEST_RESOURCE))
            return true;
        if (pPeon->FindGrunkPile(pUnit->GetTileIndex()))
        {
            m_pileFound = SPileFoundInTurn{Game::ITimeLine::Now(), id, pUnit->GetTileIndex()};
            return true;
        }
    }
    return false;
}

void CComputerPlayer::RepairStructures(Game::CPlayer& player)
{
    // The repair under way goes on while its peon is on its way or at work and the building is
    // damaged.
    if (Game::CMapObj* pObj = LookUpLive(m_idRepairer))
    {
        Game::CUnitEx* pUnit = pObj->CastToCustomUnit();
        Game::CMapObj* pRepaired = LookUpLive(m_idRepaired);
        Game::CBuilding* pBuilding = pRepaired ? pRepaired->CastToBuilding() : nullptr;
        if (pUnit && !pUnit->IsIdlePeon() && pBuilding && pBuilding->IsDamaged())
            return;
    }
    m_idRepairer = m_idRepaired = -1;
    if (StoredAmount(player, Game::RES_GRUNK) < c_nGrunkBeforeRepair)
        return;
    // The most damaged, the lowest id among equals: the list is walked as it stands.
    Game::CBuilding* pWorst = nullptr;
    float fWorst = 0.0f;
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
    {
        Game::CMapObj* pObj = LiveListed(aBuildings[i]);
        Game::CBuilding* pBuilding = pObj ? pObj->CastToBuilding() : nullptr;
        if (!pBuilding || !IsPlacedOnMap(pObj) || pObj->GetConstructionYard())
            continue;
        // Each building's ratio is asked once: nothing changes it during the walk.
        const float fRatio = pBuilding->GetHitPointsRatio();
        if (fRatio >= c_fRepairBelow || WasHitLately(*pObj))
            continue;
        if (!pWorst || fRatio < fWorst || (fRatio == fWorst && pBuilding->GetId() < pWorst->GetId()))
        {
            pWorst = pBuilding;
            fWorst = fRatio;
        }
    }
    // An idle peon, else one that carries nothing and builds nothing: income and building go on.
    if (!pWorst)
        return;
    Game::CUnitEx* pPeon = nullptr;
    for (int id : TurnPeonIds(player))
    {
        Game::CUnitEx* pUnit = LookUpLive(id)->CastToCustomUnit();
        const Game::CResourceStore* pCargo = pUnit->GetPeonImpl()->GetResourceStore();
        if (pUnit->IsIdlePeon())
        {
            pPeon = pUnit;
            break;
        }
        if (!pPeon && !pUnit->GetPeonImpl()->IsBuilding() && (!pCargo || pCargo->IsEmpty()))
            pPeon = pUnit;
    }
    if (!pPeon)
        return;
    const Game::COrderType type(c_nRepairOrder);
    Game::SOrderParams params(type, 0, Game::STileIndex(), pWorst->CastToMapObj());
    if (!pPeon->IsOrderValid(params))
        return;
    // The order may change what a peon's search reads.
    m_pileFound = SPileFoundInTurn();
    pPeon->SubmitOrder(type, params, false);
    m_idRepairer = pPeon->GetId();
    m_idRepaired = pWorst->GetId();
    ++m_stats.mapOrdersUsed[c_nRepairOrder];
    BASE_TRACE(c_nAiChannel, 3, u"%s: %s repairs %s.\n", player.GetName().c_str(),
               pPeon->GetDescription().c_str(), pWorst->GetDescription().c_str());
}

void CComputerPlayer::PutPeonToWork(Game::CPlayer& player, Game::CUnit& unit)
{
    Game::CUnitEx* pUnit = unit.CastToCustomUnit();
    Game::CPeonImpl* pPeon = pUnit->GetPeonImpl();
    const Game::STileIndex tiHere = unit.GetTileIndex();
    // Peons that no dock unloaded help build a yard that waits for grunk, the warehouse or power
    // that lets grunk come in again: a builder's cargo goes into its yard.
    if (const Game::CResourceStore* pCargo = pPeon->GetResourceStore();
        pCargo && pCargo->GetAmount(Game::RES_GRUNK) > 0 && m_cStuckCarriers >= c_cStuckCarriersForYards)
        if (Game::CDock* pYard = FindNearestYardWaitingForGrunk(player, tiHere))
        {
            pPeon->OrderBuildYard(pYard->CastToMapObj(), true);
            return;
        }
    if (const Game::CResourceStore* pCargo = pPeon->GetResourceStore())
        for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
            if (pCargo->GetAmount(type) > 0)
                if (Game::CDock* pDock = FindNearestDock(player, type, tiHere))
                {
                    pPeon->OrderUnload(pDock->CastToMapObj(), int(type), true);
                    return;
                }
    if (WantsPeople(player))
        if (Game::CDock* pHut = pPeon->FindHut(tiHere))
        {
            pPeon->OrderRecruit(pHut->CastToMapObj()->GetTileIndex(), true);
            // Counted once the game took it, as the recruiting errand's.
            if (pUnit->GetCurrentOrderType() == Game::COrderType(c_nRecruitOrder))
                ++m_stats.mapOrdersUsed[c_nRecruitOrder];
            return;
        }
    if (Game::CDock* pPile = pPeon->FindGrunkPile(tiHere))
        pPeon->OrderHarvest(pPile->CastToMapObj()->GetTileIndex(), true);
}

} // namespace Ai

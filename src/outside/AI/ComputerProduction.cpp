// The computer player's factories and research: each idle factory gets one unit at a time, a
// worker while the player has fewer peons than its plan keeps, else the next army design of the
// plan's shares that the factory makes, and only what the factory can pay for now (from its
// network, and a hut factory's own pool) and the population limit allows, army units at the
// production rate a mission may set. Research buildings research the plan's techs, each tech
// once (a building holds one tech for good), then what else they offer. A hard player researches
// only what a metal site needs, and what its structures bound to a site offer once it holds grunk
// to spare or its army stands, and with its army at home, its base calm and its structures saving
// for nothing, a tech at each free research building that the store holds the cost of, the tech
// of the kind's list by the game's place, so that the lists' later techs come too. A research
// pays its whole cost before it begins, so army units leave a waiting research its cost (grunk,
// gas and people) for a while, each waiting building in turn, else they would take the resources
// as they come in; a structure bound to a site, built late and useless without its one tech, is
// left its research's cost until it is paid. For the same reason they leave the first unit of an
// armed kind not made yet its cost, once a kind, when its factory cannot pay for it. Units that serve the
// army (no weapon, or a Fire Truck's net that takes units alone) are kept few. A factory that
// pays people from its own pool (the Human Chamber) comes first to the grunk, and makes one unit
// of each armed kind never made even while stranded units hold the other factories back.
#include "outside/AI/ComputerPlayer.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Game.h"
#include "Game/Movement/OrderParams.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Factory.h"
#include "Game/Structures/FactoryKinds.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSummary.h"
#include "GameBase/UnitType.h"
#include "base/KnownCast.h"
#include "outside/AI/ComputerSupport.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <span>

namespace Ai
{

namespace
{

// Units of one kind without a weapon kept at most, and Fire Trucks: one puts out the base's
// fires and nets an intruder; more of them took the grunk of the army's fighters.
constexpr int c_cMostSupportUnits = 2;
constexpr int c_cMostFireTrucks = 1;
// Ticks for which army units leave a waiting research its cost; after them the research takes
// its chance with the rest, so that a research the income cannot pay does not stop the army.
constexpr int c_ticksKeptForResearch = 3000;
// Ticks, counted while an army stands, for which army units leave the first unit of a kind not
// made yet its cost, once a kind.
constexpr int c_ticksKeptForNewKind = 15000;
// The game age (0-based, as the requirements hold it: the second) from which the plan's armed
// kinds come before the shares, one unit of each, once the army stands: they open late, and the
// shares reach each at one place of many (the Extender at one of the mutant plan's fourteen).
constexpr int c_nFirstAgeOfKindsGivenTheirTurn = 1;
// Grunk in store from which a player that does not research its plan yet researches what its
// structures bound to a site offer.
constexpr int c_nGrunkToSpareForSiteResearch = 150;
// Ticks without an enemy in the base after which it counts as calm: such a player researches at
// its free research buildings only then, and a waiting research holds structures back only then.
constexpr int c_ticksForBaseCalm = 5000;
// The most lists of designs whose plan designs are kept (see PlanDesignsAmong).
constexpr size_t c_cPlanDesignListsKept = 32;

// A factory on a hut that pays its units' people from the pool it fills itself (the Human
// Chamber): no other factory uses those people, so it comes first to the grunk.
bool PaysPeopleFromItsPool(const Game::CMapObj* pObj)
{
    const auto* pChamber = Base::KnownCast<const Game::CChamberImpl>(pObj);
    return pChamber && pChamber->GetPoolResource() == Game::RES_PEOPLE;
}

bool IsFactoryBusy(Game::CBuilding& building)
{
    Game::CResearchBuilding* pResearch = building.CastToResearchBuilding();
    return pResearch && pResearch->GetTaskCount() > 0;
}

const Game::CDesign* FindBuildable(const Base::TList<Game::CDesign>& aDesigns, const Base::CString& strName)
{
    for (int i = 0; i < aDesigns.Count(); ++i)
        if (aDesigns[i]->GetName() == strName)
            return aDesigns[i];
    return nullptr;
}

// Whether units of the design fight in the army: a Fire Truck's only weapon, the net it gets
// with Capture, takes units alone, so Fire Trucks serve it (putting out fires, catching units)
// and are kept few, like the units without a weapon.
bool FightsInTheArmy(const Game::CDesign& design)
{
    return design.m_bHasWeapon && design.GetUnitType() != Game::U_FIRE_TRUCK;
}

int MostServingUnitsOf(const Game::CDesign& design)
{
    return design.GetUnitType() == Game::U_FIRE_TRUCK ? c_cMostFireTrucks : c_cMostSupportUnits;
}

int CountUnitsOfType(const Game::CPlayer& player, int unitType)
{
    int c = 0;
    const Base::TList<Game::CUnit>& aUnits = player.GetUnits();
    for (int i = 0; i < aUnits.Count(); ++i)
        c += aUnits[i] && UnitTypeOf(aUnits[i]) == unitType && !IsMarkedDestroyed(aUnits[i]) ? 1 : 0;
    return c;
}

// A design the share sequence takes: units that serve the army (repairers, fire fighters,
// transports) only while the player has few of them.
bool IsWantedOfShare(const Game::CPlayer& player, const Game::CDesign& design)
{
    return FightsInTheArmy(design) || CountUnitsOfType(player, design.GetUnitType()) < MostServingUnitsOf(design);
}

#ifndef NDEBUG
// The share sequence walked through all its units from the place it stands at, stepping
// iNextShare as ChooseShareDesign does: the debug builds' check of its answer.
const Game::CDesign* ShareDesignWalked(const Game::CPlayer& player,
                                       const std::vector<const Game::CDesign*>& aPlanDesigns,
                                       std::span<const SPlanUnit> aUnits, int cSequence, int& iNextShare)
{
    size_t iUnit = 0;
    int iPlace = iNextShare % cSequence;
    while (iPlace >= aUnits[iUnit].nShare)
        iPlace -= aUnits[iUnit++].nShare;
    for (int k = 0; k < cSequence; iPlace = 0)
    {
        if (const Game::CDesign* pDesign = aPlanDesigns[iUnit]; pDesign && IsWantedOfShare(player, *pDesign))
        {
            iNextShare = (iNextShare + k) % cSequence;
            return pDesign;
        }
        k += aUnits[iUnit].nShare - iPlace;
        if (++iUnit == aUnits.size())
            iUnit = 0;
    }
    return nullptr;
}
#endif

} // namespace

void CComputerPlayer::CountResearched(const Game::CPlayer& player)
{
    // A set of techs: the buildings are walked in the list's order, their ids neither sorted nor
    // looked up, and a tech once in the set is not asked about again.
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int iBuilding = 0; iBuilding < aBuildings.Count(); ++iBuilding)
    {
        Game::CMapObj* pObj = LiveListed(aBuildings[iBuilding]);
        Game::CResearchBuilding* pBuilding = pObj ? pObj->CastToResearchBuilding() : nullptr;
        const Game::SStructureBalance* pBalance = pBuilding ? Game::g_balance.FindStructure(pObj->GetType()) : nullptr;
        if (!pBalance)
            continue;
        // The building's summary is looked up once, at its first tech not in the set: nothing
        // in the walk changes it.
        bool bSummaryKnown = false;
        const Game::CTechSummary* pTechs = nullptr;
        for (int i = 0; i < pBalance->m_aResearch.Count(); ++i)
        {
            const Game::GAME_TECH tech = pBalance->m_aResearch[i];
            if (m_stats.mapTechsResearched.count(int(tech)))
                continue;
            if (!bSummaryKnown)
            {
                pTechs = pBuilding->GetResearchedTechs();
                bSummaryKnown = true;
            }
            if (pTechs && pTechs->IsResearched(tech))
                m_stats.mapTechsResearched[int(tech)] = 1;
        }
    }
}

void CComputerPlayer::CountSummonedUnits(const Game::CPlayer& player)
{
    // A count of the roaches not counted yet, kept as a sorted list of their ids: the units are
    // walked in the list's order, which gives the same count and list.
    const Base::TList<Game::CUnit>& aUnits = player.GetUnits();
    for (int iUnit = 0; iUnit < aUnits.Count(); ++iUnit)
    {
        // The listed unit itself: its type is asked first, its life only of a roach.
        const Game::CUnit* pUnit = aUnits[iUnit];
        if (!pUnit || UnitTypeOf(pUnit) != Game::U_ROACH || !LiveListed(aUnits[iUnit]))
            continue;
        const int id = pUnit->GetId();
        if (std::binary_search(m_aSummonedCounted.begin(), m_aSummonedCounted.end(), id))
            continue;
        m_aSummonedCounted.insert(std::upper_bound(m_aSummonedCounted.begin(), m_aSummonedCounted.end(), id), id);
        OnUnitMade(Game::U_ROACH);
    }
}

bool CComputerPlayer::CanPayFor(const Game::CBuilding& factory, const Game::CDesign& design,
                                const Game::SResources& kept) const
{
    const Game::CAssetNetwork* pNetwork = factory.GetAssetNetwork();
    if (!pNetwork)
        return false;
    // A factory on a hut (the Human Chamber's people, the Mutant Garage's gas) pays that resource
    // from the pool it fills itself, not from the network's store.
    const auto* pChamber = Base::KnownCast<const Game::CChamberImpl>(&factory);
    for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
    {
        const bool bFromPool = pChamber && pChamber->GetPoolResource() == type;
        const int nHeld = bFromPool ? pChamber->GetPool() : pNetwork->GetResourceAmount(type);
        const int nKept = bFromPool ? 0 : kept.GetAmount(type);
        if (design.GetCost(int(type), factory.GetType()) + nKept > nHeld)
            return false;
    }
    return true;
}

const CComputerPlayer::TPlanDesigns& CComputerPlayer::PlanDesignsAmong(const Base::TList<Game::CDesign>& aDesigns)
{
    return PlanDesignsKnownAmong(aDesigns).aPlanDesigns;
}

const CComputerPlayer::SPlanDesignsAmong&
CComputerPlayer::PlanDesignsKnownAmong(const Base::TList<Game::CDesign>& aDesigns)
{
    const auto isListed = [&](const SPlanDesignsAmong& known)
    {
        if (int(known.aListed.size()) != aDesigns.Count())
            return false;
        for (int i = 0; i < aDesigns.Count(); ++i)
            if (known.aListed[size_t(i)] != aDesigns[i])
                return false;
        return true;
    };
    auto it = std::find_if(m_aPlanDesignsKnown.begin(), m_aPlanDesignsKnown.end(), isListed);
    if (it == m_aPlanDesignsKnown.end())
    {
        // A factory's lists are few (they change with the techs); a game that met many starts over.
        if (m_aPlanDesignsKnown.size() >= c_cPlanDesignListsKept)
            m_aPlanDesignsKnown.clear();
        SPlanDesignsAmong known;
        for (int i = 0; i < aDesigns.Count(); ++i)
            known.aListed.push_back(aDesigns[i]);
        for (const SPlanUnit& unit : m_plan.aUnits)
        {
            const Game::CDesign* pDesign = FindBuildable(aDesigns, unit.strDesign);
            if (pDesign)
                known.aUnitsListed.push_back(known.aPlanDesigns.size());
            known.aPlanDesigns.push_back(pDesign);
        }
        m_aPlanDesignsKnown.push_back(std::move(known));
        it = m_aPlanDesignsKnown.end() - 1;
    }
#ifndef NDEBUG
    for (size_t i = 0; i < m_plan.aUnits.size(); ++i)
        BASE_ASSERT_TEXT(it->aPlanDesigns[i] == FindBuildable(aDesigns, m_plan.aUnits[i].strDesign),
                         "the kept plan design is the one found by name");
#endif
    return *it;
}

const Game::CDesign* CComputerPlayer::ChooseDesign(Game::CPlayer& player, Game::IGameFactory& factory,
                                                   bool bKeepsForLaterWork)
{
    // The factory empties the list before it fills it: its room is kept from one call to the next.
    Base::TList<Game::CDesign>& aDesigns = m_aFactoryDesigns;
    factory.GetBuildableDesigns(aDesigns, false);
    // The peons are counted only at a factory that makes workers: this runs for every factory.
    for (int i = 0; i < aDesigns.Count(); ++i)
        if (aDesigns[i]->m_bBuilder)
        {
            if (const int cWanted = GetWorkersWanted(); CountPeons(player, cWanted) < cWanted)
                return aDesigns[i];
            break;
        }
    // An enemy out of walking reach, or enemy flyers: the designs that answer them come first.
    bool bHoldGround = false;
    if (const Game::CDesign* pDesign = ChooseMobilityDesign(player, aDesigns, bHoldGround))
        return pDesign;
    // Holding ground, a factory paying people from its own pool (the Human Chamber, the only
    // maker of its kinds) still makes one unit of each armed kind of the plan never made.
    if (bHoldGround)
        return PaysPeopleFromItsPool(Base::KnownCast<const Game::CMapObj>(&factory))
                   ? ChooseKindNeverMade(player, PlanDesignsAmong(aDesigns))
                   : nullptr;
    // Once the army stands, the first unit of each armed kind of the second age on comes before
    // the shares: such a kind opens late, and named at one place of many it would come only when
    // that place met this factory idle and able to pay. The kind is sought only while the army
    // keeps for later work: the turn's answer, which queueing units leaves as it is (debug builds
    // ask again).
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bKeepsForLaterWork == KeepsForLaterWork(player),
                     "the turn's answer to keeping for later work");
#endif
    const SPlanDesignsAmong& known = PlanDesignsKnownAmong(aDesigns);
    if (bKeepsForLaterWork)
        if (const auto* pBuilding =
                Base::KnownCast<const Game::CBuilding>(Base::KnownCast<const Game::CMapObj>(&factory)))
            if (const Game::CDesign* pDesign = ChooseKindAwaitingItsTurn(player, *pBuilding, known.aPlanDesigns))
                return pDesign;
    // The shares as one repeating sequence: "Gatling Car 3, Flame Bike 1" is G G G F G G G F ...
    // A game mode is played with the plan's first design: its runners and defenders are of one kind.
    const size_t cUnits = (IsCaptureTheFlag() || IsFootball()) && !m_plan.aUnits.empty() ? 1 : m_plan.aUnits.size();
    const int cSequence = cUnits == m_plan.aUnits.size() ? m_cPlanShares : m_plan.aUnits[0].nShare;
    if (cSequence == 0)
        return nullptr;
#ifndef NDEBUG
    int iNextShareBefore = m_iNextShare;
#endif
    const Game::CDesign* pChosen = ChooseShareDesign(player, known, cUnits, cSequence);
#ifndef NDEBUG
    BASE_ASSERT_TEXT(pChosen == ShareDesignWalked(player, known.aPlanDesigns,
                                                  std::span<const SPlanUnit>(m_plan.aUnits.data(), cUnits),
                                                  cSequence, iNextShareBefore),
                     "the share design is the one the whole sequence's walk gives");
    BASE_ASSERT_TEXT(m_iNextShare == iNextShareBefore, "the share sequence steps as the whole walk does");
#endif
    return pChosen;
}

const Game::CDesign* CComputerPlayer::ChooseShareDesign(const Game::CPlayer& player, const SPlanDesignsAmong& known,
                                                        size_t cUnits, int cSequence)
{
    // The places of one unit's share give one answer, so from the place the sequence stands at
    // each unit is asked once, in the sequence's order: from the unit the place falls in to the
    // last, then from the first. Only the units with a design at this factory are asked; k, the
    // places from the sequence's place to a unit's first one, tells where the sequence goes on.
    const int iPlace = m_iNextShare % cSequence;
    const auto itStartsEnd = m_aPlanShareStarts.begin() + std::ptrdiff_t(cUnits);
    const size_t iUnitAt = size_t(std::upper_bound(m_aPlanShareStarts.begin(), itStartsEnd, iPlace) -
                                  m_aPlanShareStarts.begin()) - 1;
    const std::vector<size_t>& aListed = known.aUnitsListed;
    const auto itFrom = std::lower_bound(aListed.begin(), aListed.end(), iUnitAt);
    const auto askUnit = [&](size_t iUnit) -> const Game::CDesign*
    {
        const int iStart = m_aPlanShareStarts[iUnit];
        const int k = iUnit == iUnitAt ? 0 : iUnit > iUnitAt ? iStart - iPlace : cSequence - iPlace + iStart;
        const Game::CDesign* pDesign = known.aPlanDesigns[iUnit];
        if (k >= cSequence || !IsWantedOfShare(player, *pDesign))
            return nullptr;
        m_iNextShare = (m_iNextShare + k) % cSequence;
        return pDesign;
    };
    for (auto it = itFrom; it != aListed.end() && *it < cUnits; ++it)
        if (const Game::CDesign* pDesign = askUnit(*it))
            return pDesign;
    for (auto it = aListed.begin(); it != itFrom; ++it)
        if (const Game::CDesign* pDesign = askUnit(*it))
            return pDesign;
    return nullptr;
}

const Game::CDesign* CComputerPlayer::ChooseKindNeverMade(const Game::CPlayer& player,
                                                          const TPlanDesigns& aPlanDesigns) const
{
    for (const Game::CDesign* pDesign : aPlanDesigns)
        if (pDesign && FightsInTheArmy(*pDesign) && !pDesign->m_bBuilder &&
            !m_stats.mapUnitsMade.count(int(pDesign->GetUnitType())) &&
            CountUnitsOfType(player, pDesign->GetUnitType()) == 0)
            return pDesign;
    return nullptr;
}

bool CComputerPlayer::KeepsForLaterWork(const Game::CPlayer& player) const
{
    const bool bCrossing = m_bEnemyOutOfWalk || m_cStranded > 0;
    return !bCrossing && m_bGrunkInReach && HasArmyStanding(player);
}

const Game::CDesign* CComputerPlayer::ChooseKindAwaitingItsTurn(const Game::CPlayer& player,
                                                                const Game::CBuilding& factory,
                                                                const TPlanDesigns& aPlanDesigns) const
{
    // One kind waits at a time: its factory holds on to it while its turn runs.
    if (m_idNewKindFactory >= 0 && m_idNewKindFactory != factory.GetId())
        return nullptr;
    for (const Game::CDesign* pDesign : aPlanDesigns)
    {
        if (!pDesign || !pDesign->m_bHasWeapon || pDesign->m_bBuilder ||
            pDesign->GetRequirements().m_nGameAge < c_nFirstAgeOfKindsGivenTheirTurn)
            continue;
        const int nType = int(pDesign->GetUnitType());
        if (m_stats.mapUnitsMade.count(nType) || CountUnitsOfType(player, nType) > 0)
            continue;
        if (m_idNewKindFactory >= 0)
        {
            if (nType == m_nNewKindType)
                return pDesign;
            continue;
        }
        if (std::find(m_aKindsGivenTurn.begin(), m_aKindsGivenTurn.end(), nType) == m_aKindsGivenTurn.end())
            return pDesign;
    }
    return nullptr;
}

bool CComputerPlayer::IsSiteBoundType(Game::MO_TYPE type) const
{
    const bool bBound = type >= 0 && type < Game::MO_TOTAL && m_siteBoundTypes.test(size_t(type));
#ifndef NDEBUG
    BASE_ASSERT_TEXT(bBound == (type == m_plan.typeMetalSite || std::find(m_plan.aSiteStructures.begin(),
                                                                          m_plan.aSiteStructures.end(),
                                                                          type) != m_plan.aSiteStructures.end()),
                     "the marked site-bound types are the plan's");
#endif
    return bBound;
}

Game::SResources CComputerPlayer::KeptForWaitingResearch(const Game::CPlayer& player, int tick)
{
    // Nothing is destroyed here: one walk of the live buildings in id order serves both passes.
    const std::vector<Game::CMapObj*>& aBuildings = TurnBuildings(player);
    // A structure bound to a site comes late and holds only the tech it researches: its research
    // is left its cost until it is paid, before the others' whiles.
    // (The cast, one virtual call, before the plan's list of site structures is searched.)
    for (Game::CMapObj* pObj : aBuildings)
        if (const Game::CResearchBuilding* pBuilding = pObj->CastToResearchBuilding();
            pBuilding && IsSiteBoundType(pObj->GetType()) && pBuilding->GetResourcesNeeded(nullptr))
            return pBuilding->GetCurrentPurchase()->GetCost();
    for (Game::CMapObj* pObj : aBuildings)
    {
        const int id = pObj->GetId();
        const Game::CResearchBuilding* pBuilding = pObj->CastToResearchBuilding();
        if (!pBuilding || !pBuilding->GetResourcesNeeded(nullptr) ||
            std::binary_search(m_aResearchWaitedOut.begin(), m_aResearchWaitedOut.end(), id))
            continue;
        if (id != m_idResearchWaiting)
        {
            m_idResearchWaiting = id;
            m_tickResearchWaitingSince = tick;
        }
        if (tick - m_tickResearchWaitingSince < c_ticksKeptForResearch)
            return pBuilding->GetCurrentPurchase()->GetCost();
        // Its while ran out: the research waiting in the next building gets its own, else one
        // research the income cannot pay would leave every later one to take its chance.
        m_aResearchWaitedOut.insert(std::upper_bound(m_aResearchWaitedOut.begin(), m_aResearchWaitedOut.end(), id), id);
    }
    m_idResearchWaiting = -1;
    return Game::SResources();
}

Game::SResources CComputerPlayer::KeptForNewKind(const Game::CPlayer& player)
{
    if (m_idNewKindFactory < 0)
        return Game::SResources();
    // Its turn ends once the kind was made, or its factory went or took other work, or after a
    // while of turns that kept for it: the kind does not wait again.
    const Game::CMapObj* pObj = LookUpLive(m_idNewKindFactory);
    const Game::IGameFactory* pFactory = pObj ? pObj->CastToGameFactory() : nullptr;
    const bool bMade = m_stats.mapUnitsMade.count(m_nNewKindType) > 0 || CountUnitsOfType(player, m_nNewKindType) > 0;
    if (!pFactory || pFactory->IsBuildingUnit() || bMade || m_ticksNewKindKept >= c_ticksKeptForNewKind)
    {
        m_idNewKindFactory = -1;
        return Game::SResources();
    }
    m_ticksNewKindKept += GetReactionTicks();
    return m_newKindCost;
}

void CComputerPlayer::NoteNewKindWaiting(const Game::CPlayer& player, const Game::CBuilding& factory,
                                         const Game::CDesign& design)
{
    const int nType = int(design.GetUnitType());
    if (m_idNewKindFactory >= 0 || !design.m_bHasWeapon || design.m_bBuilder || m_stats.mapUnitsMade.count(nType) ||
        CountUnitsOfType(player, nType) > 0 ||
        std::find(m_aKindsGivenTurn.begin(), m_aKindsGivenTurn.end(), nType) != m_aKindsGivenTurn.end())
        return;
    m_aKindsGivenTurn.push_back(nType);
    m_idNewKindFactory = factory.GetId();
    m_nNewKindType = nType;
    m_ticksNewKindKept = 0;
    m_newKindCost = Game::SResources();
    // What the factory's pool pays (a hut factory's own resource) is not kept in the store.
    const auto* pChamber = Base::KnownCast<const Game::CChamberImpl>(&factory);
    for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
        if (!pChamber || pChamber->GetPoolResource() != type)
            m_newKindCost.SetAmount(type, design.GetCost(int(type), factory.GetType()));
    BASE_TRACE(c_nAiChannel, 3, u"The army leaves %s at %s its cost, a kind not made yet.\n", design.GetName().c_str(),
               factory.GetDescription().c_str());
}

void CComputerPlayer::QueueUnits(Game::CPlayer& player, int tick)
{
    const bool bSaving = IsSavingForStructure(tick);
    // A research pays its whole cost before it begins: once an army stands, army units leave
    // that much in the store, else each would take the grunk as it comes in and the research
    // would never begin. Not while units wait at home for a way to the enemy (the grunk goes to
    // the flyers and transports that carry the game there), nor with no grunk coming in (the
    // store goes to the army).
    const bool bKeepsForResearch = KeepsForLaterWork(player);
    const Game::SResources keptForResearch =
        bKeepsForResearch ? KeptForWaitingResearch(player, tick) : Game::SResources();
    // So does the first unit of an armed kind the player has not made yet, once, for a while:
    // else a dearer kind of a second factory never gets the grunk that the cheaper units of the
    // first take as it comes in.
    Game::SResources kept = keptForResearch;
    if (bKeepsForResearch)
    {
        const Game::SResources keptForKind = KeptForNewKind(player);
        for (Game::RES_TYPE type : {Game::RES_GRUNK, Game::RES_PEOPLE, Game::RES_GAS})
            kept.AddAmount(type, keptForKind.GetAmount(type));
    }
    // Below the full rate army units come at the production rate: each turn adds the rate to a
    // credit, each army unit takes 1 of it.
    const float fRate = GetArmyRate();
    const bool bFullRate = fRate >= 1.0f;
    m_fProductionCredit = std::min(m_fProductionCredit + fRate, 1.0f);
    // A factory paying people from its own pool first, then the others in identifier order (kept
    // in order as they move to the front, without a buffer). Queueing a unit destroys no building:
    // the live factories are picked once (a building that makes nothing would only be passed over,
    // and the population limit asked again at the next factory).
    std::vector<Game::CMapObj*>& aFactories = m_aTurnFactories;
    aFactories = TurnBuildings(player);
    std::erase_if(aFactories, [](Game::CMapObj* pObj) { return !pObj->CastToBuilding() || !pObj->CastToGameFactory(); });
    auto itOthers = aFactories.begin();
    for (auto it = aFactories.begin(); it != aFactories.end(); ++it)
        if (PaysPeopleFromItsPool(*it))
            std::rotate(itOthers++, it, it + 1);
    for (Game::CMapObj* pObj : aFactories)
    {
        if (player.IsAtPopLimit())
            return;
        const int id = pObj->GetId();
        Game::CBuilding* pBuilding = pObj->CastToBuilding();
        Game::IGameFactory* pFactory = pObj->CastToGameFactory();
        if (pFactory->IsBuildingUnit() || IsFactoryBusy(*pBuilding))
            continue;
        const Game::CDesign* pDesign = ChooseDesign(player, *pFactory, bKeepsForResearch);
        // What it cannot pay for now waits for the resources to come in; the kind not made yet
        // that waits does not wait for what is kept for itself.
        if (!pDesign)
            continue;
        const bool bNewKindHere = id == m_idNewKindFactory && int(pDesign->GetUnitType()) == m_nNewKindType;
        const Game::SResources keptHere =
            pDesign->m_bBuilder ? Game::SResources() : bNewKindHere ? keptForResearch : kept;
        if (!CanPayFor(*pBuilding, *pDesign, keptHere))
        {
            if (bKeepsForResearch && !CanPayFor(*pBuilding, *pDesign))
                NoteNewKindWaiting(player, *pBuilding, *pDesign);
            continue;
        }
        // Flyers for an enemy out of walking reach do not wait for a structure saved for.
        const bool bWaitsForSaving = bSaving && !(m_bEnemyOutOfWalk && IsFlyerDesign(*pDesign));
        if (!pDesign->m_bBuilder && ((!bFullRate && m_fProductionCredit < 1.0f) || bWaitsForSaving))
            continue;
        // Peons waiting in line for a warehouse bring nothing more in: workers wait for it too.
        if (pDesign->m_bBuilder && m_bSavingForIncome)
            continue;
        Base::CString strWhy;
        if (!pFactory->QueueUnit(pDesign, &strWhy))
        {
            ++m_stats.cUnitsRefused;
            BASE_TRACE(c_nAiChannel, 2, u"%s: %s refused %s: %s\n", player.GetName().c_str(),
                       pBuilding->GetDescription().c_str(), pDesign->GetName().c_str(), strWhy.c_str());
            continue;
        }
        ++m_stats.cUnitsQueued;
        if (!pDesign->m_bBuilder)
        {
            m_cArmyQueued += pDesign->m_bHasWeapon ? 1 : 0;
            ++m_iNextShare;
            if (!bFullRate)
                m_fProductionCredit -= 1.0f;
        }
    }
}

bool CComputerPlayer::HasArmyStanding(const Game::CPlayer& player) const
{
    // Nothing in a turn before the army's orders destroys or makes a unit at once: the army list
    // keeps its units, and the answer, while it keeps its length.
    const int cListed = player.GetArmyUnits().Count();
    const int cWanted = GetAttackSize();
    if (m_bInTurn && cListed == m_cArmyListedAtAnswer && cWanted == m_cAttackSizeAtAnswer)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(CountsArmyStanding(player) == m_bArmyStandingAnswer, "the kept army answer is the counted one");
#endif
        return m_bArmyStandingAnswer;
    }
    const bool bStanding = CountsArmyStanding(player);
    if (m_bInTurn)
    {
        m_cArmyListedAtAnswer = cListed;
        m_cAttackSizeAtAnswer = cWanted;
        m_bArmyStandingAnswer = bStanding;
    }
    return bStanding;
}

bool CComputerPlayer::CountsArmyStanding(const Game::CPlayer& player) const
{
    // A count: the list is walked as it stands, and only until the army is large enough.
    const int cWanted = GetAttackSize();
    const Base::TList<Game::IGameMapObj>& aArmy = player.GetArmyUnits();
    int cArmed = 0;
    for (int i = 0; i < aArmy.Count() && cArmed < cWanted; ++i)
        if (const Game::CMapObj* pObj = LiveListed(aArmy[i]))
            if (const Game::CUnit* pUnit = pObj->CastToUnit(); pUnit && pUnit->HasWeapon())
                ++cArmed;
    return cArmed >= cWanted;
}

const std::vector<Game::CMapObj*>& CComputerPlayer::TurnBuildings(const Game::CPlayer& player) const
{
    const Base::TList<Game::CBuilding>& aListed = player.GetBuildings();
    const bool bKept = m_bInTurn && m_cTurnBuildingsListed == aListed.Count() &&
                       std::none_of(m_apTurnBuildings.begin(), m_apTurnBuildings.end(),
                                    [](const Game::CMapObj* pObj) { return IsMarkedDestroyed(pObj); });
    if (!bKept)
    {
        SortLiveListedInto(aListed, m_apTurnBuildings);
        m_cTurnBuildingsListed = m_bInTurn ? aListed.Count() : -1;
    }
#ifndef NDEBUG
    BASE_ASSERT_TEXT(SortedLiveListed(aListed) == m_apTurnBuildings, "the turn's buildings are the ones picked afresh");
#endif
    return m_apTurnBuildings;
}

bool CComputerPlayer::IsBaseCalm(int tick) const
{
    return m_tickIntruderSeen < 0 || tick - m_tickIntruderSeen >= c_ticksForBaseCalm;
}

Game::GAME_TECH CComputerPlayer::ChooseTechOfKind(Game::CPlayer& player, Game::MO_TYPE type,
                                                  const std::vector<Game::GAME_TECH>& aHeld) const
{
    // From a place by the game and the player, so that the players research different techs of
    // a kind's list.
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    const int cTechs = pBalance ? pBalance->m_aResearch.Count() : 0;
    for (int k = 0; k < cTechs; ++k)
    {
        const Game::GAME_TECH tech = pBalance->m_aResearch[(std::max(m_iSiteBoundFirst, 0) + m_idPlayer + k) % cTechs];
        const Game::SBalance::SResearchTechSetting* pSetting = Game::g_balance.FindResearchTechSetting(tech);
        if (std::find(aHeld.begin(), aHeld.end(), tech) == aHeld.end() &&
            (!pSetting || pSetting->m_requirements.m_nGameAge <= Game::CGame::GetGameAge()) &&
            player.GetAvailability(Game::MO_UNKNOWN, tech, nullptr, false))
            return tech;
    }
    return Game::GT_UNKNOWN;
}

std::vector<Game::GAME_TECH> CComputerPlayer::TechsForFreeResearchBuildings(Game::CPlayer& player, int tick) const
{
    // Grunk to spare: its structures save up for nothing, no attack takes reinforcements, and a
    // research pays its whole cost from what the store holds.
    if (ResearchesPlan() || m_tickSavingSince >= 0 || !m_aAttackers.empty() || !IsBaseCalm(tick) ||
        !HasArmyStanding(player))
        return {};
    std::vector<Game::GAME_TECH> aHeld, aTechs;
    std::vector<const Game::CMapObj*> aFree;
    for (const Game::CMapObj* pObj : TurnBuildings(player))
    {
        const Game::CResearchBuilding* pBuilding = pObj->CastToResearchBuilding();
        const Game::SStructureBalance* pBalance = pBuilding ? Game::g_balance.FindStructure(pObj->GetType()) : nullptr;
        if (!pBalance || pBalance->m_aResearch.IsEmpty())
            continue;
        Game::GAME_TECH tech = pBuilding->GetSpecialty();
        float fProgress = 0.0f;
        if (tech != Game::GT_UNKNOWN || pBuilding->GetCurrentResearch(tech, fProgress))
            aHeld.push_back(tech);
        else
            aFree.push_back(pObj);
    }
    for (const Game::CMapObj* pObj : aFree)
    {
        const Game::GAME_TECH tech = ChooseTechOfKind(player, pObj->GetType(), aHeld);
        if (tech == Game::GT_UNKNOWN)
            continue;
        int nGrunk = 0, nGas = 0, nPeople = 0;
        Game::g_balance.GetResearchTechCost(tech, nGrunk, nGas, nPeople, Game::RACE_TYPE(player.GetRace()),
                                            pObj->GetType());
        if (nGrunk > StoredAmount(player, Game::RES_GRUNK) || nGas > StoredAmount(player, Game::RES_GAS) ||
            nPeople > StoredAmount(player, Game::RES_PEOPLE))
            continue;
        aTechs.push_back(tech);
        aHeld.push_back(tech);
    }
    return aTechs;
}

void CComputerPlayer::Research(Game::CPlayer& player, int tick)
{
    CountResearched(player);
    CountSummonedUnits(player);
    NoteSitesNearStart(player);
    // Research waits for the army's first units: the techs are listed only once it may begin.
    if (m_cArmyQueued < m_plan.cResearchFrom)
        return;
    // The plan's techs, and Detection while a metal site near waits, undetected, for the plan's structure.
    const bool bResearches = ResearchesPlan();
    std::vector<Game::GAME_TECH> aTechs = bResearches ? m_plan.aResearch : std::vector<Game::GAME_TECH>();
    // The walk of the sites only where the plan does not name Detection already.
    if (std::find(aTechs.begin(), aTechs.end(), Game::GT_DETECTION) == aTechs.end() && NeedsDetectionForMetalSite(player))
        aTechs.push_back(Game::GT_DETECTION);
    // After the plan's techs, whatever else its research buildings offer, in the buildings' order;
    // before it researches its plan, what its structures bound to a site offer, once it holds
    // grunk to spare or its army stands: they come late, and their techs would not come otherwise.
    const bool bSiteResearch =
        !bResearches &&
        (StoredAmount(player, Game::RES_GRUNK) >= c_nGrunkToSpareForSiteResearch || HasArmyStanding(player));
    // Nothing below destroys or adds a building before the order: the turn's live buildings serve
    // both walks.
    if (bResearches || bSiteResearch)
        for (const Game::CMapObj* pObj : TurnBuildings(player))
            if (const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(pObj->GetType());
                pBalance &&
                (bResearches || std::find(m_plan.aSiteStructures.begin(), m_plan.aSiteStructures.end(),
                                          pObj->GetType()) != m_plan.aSiteStructures.end()))
                for (int i = 0; i < pBalance->m_aResearch.Count(); ++i)
                    if (std::find(aTechs.begin(), aTechs.end(), pBalance->m_aResearch[i]) == aTechs.end())
                        aTechs.push_back(pBalance->m_aResearch[i]);
    PutMobilityTechsFirst(aTechs);
    // A player that does not research its plan yet (a hard one) still puts its free research
    // buildings to work once it has grunk to spare: else the techs of a kind's list beyond the one
    // its first building takes would never come, as a research building holds one tech for good.
    for (Game::GAME_TECH tech : TechsForFreeResearchBuildings(player, tick))
    {
        aTechs.erase(std::remove(aTechs.begin(), aTechs.end(), tech), aTechs.end());
        aTechs.insert(aTechs.begin(), tech);
    }
    if (aTechs.empty())
        return;
    const std::vector<Game::CMapObj*>& aBuildings = TurnBuildings(player);
    for (Game::GAME_TECH tech : aTechs)
    {
        bool bTaken = false;
        Game::CResearchBuilding* pFree = nullptr;
        for (Game::CMapObj* pObj : aBuildings)
        {
            Game::CResearchBuilding* pBuilding = pObj->CastToResearchBuilding();
            if (!pBuilding)
                continue;
            if (pBuilding->IsTechResearched(tech) || pBuilding->IsResearching(tech) || pBuilding->GetSpecialty() == tech)
            {
                bTaken = true;
                break;
            }
            Game::SOrderParams params(Game::COrderType(Game::COrderType::OT_RESEARCH_TECH), int(tech), Game::STileIndex(),
                                      nullptr);
            if (!pFree && pBuilding->GetTaskCount() == 0 && pBuilding->IsOrderValid(params) &&
                !KeepsFactoryForFlyers(*pObj))
                pFree = pBuilding;
        }
        if (bTaken || !pFree)
            continue;
        Game::SOrderParams params(Game::COrderType(Game::COrderType::OT_RESEARCH_TECH), int(tech), Game::STileIndex(),
                                  nullptr);
        pFree->SubmitOrder(params.type, params, false);
        ++m_stats.cResearchOrdered;
        BASE_TRACE(c_nAiChannel, 3, u"%s researches %s at %s.\n", player.GetName().c_str(),
                   Game::CGameTechDesign::GetGameTechName(tech, false).c_str(), pFree->GetDescription().c_str());
        return;
    }
}

} // namespace Ai

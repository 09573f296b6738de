// The computer player's structures bound to a site (a hut, a precious-metal or a super-toxic
// site): the plan's SiteStructures, one of each. They are tried from the place set for the game
// on, so that players with few such sites build different ones, and only where a free site of the
// kind that the team knows of lies near: a plan without one goes on with its other structures.
// Once the player's army stands they come between the plan's other structures, one for every two
// of those standing, so that the kinds only they make and research have a game's time for it;
// once the plan's structures stand they come one after another. A structure that waits for a
// later game age is tried first once that age has come, while the store pays for it (else after
// the others), and none takes the grunk that the army leaves the first unit of a third-age kind.
// A research building researches one tech for good, so once the army stands the player builds
// another one of a kind whose every building holds a tech while the kind offers more.
#include "outside/AI/ComputerPlayer.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "Game/Economy/ResearchSite.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "outside/AI/ComputerSupport.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace Ai
{

namespace
{

// Tiles from the start within which a free site calls for its structure before the plan's other
// structures stand.
constexpr int c_nEarlySiteRange = 32;
// Tiles from the start within which a site counts as near it for the coverage report, as far as
// the players look for a free site.
constexpr int c_nSiteReach = 64;
// Structures of the plan standing for each site structure planned between them.
constexpr int c_cPlanStructuresPerSiteStructure = 2;
// Ticks without an enemy in the base before its metal site takes an upgrade rather than a tower.
constexpr int c_ticksCalmForUpgrade = 5000;
// The game age (0-based: the third) of the late, dear unit kinds whose first unit the site
// structures leave its grunk.
constexpr int c_nAgeOfLateKinds = 2;

int GameAgeOf(Game::MO_TYPE type)
{
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    return pBalance ? pBalance->m_requirements.m_nGameAge : 0;
}

// The grunk a structure planned now is paid from: the richest network's, less what the plans
// already standing take.
int GrunkFreeToPlan(const Game::CPlayer& player)
{
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    int nMost = 0;
    for (int i = 0; i < aNetworks.Count(); ++i)
        nMost = std::max(nMost, aNetworks[i]->GetResourceAmount(Game::RES_GRUNK));
    return nMost - player.GetPlannedGrunk();
}

} // namespace

int CComputerPlayer::CountPlanStructuresStanding(const Game::CPlayer& player) const
{
    int c = 0;
    for (const SPlanStructure& entry : m_plan.aStructures)
        c += std::min(player.CountBuildingsOfType(entry.type), entry.cWanted);
    return c;
}

bool CComputerPlayer::HasFreeSiteNear(Game::CPlayer& player, Game::MO_TYPE type, int nRange) const
{
    const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
    const Game::STileIndex tiBase = GetBaseTile(player);
    Game::CUnit* pBuilder = ChooseBuilder(player);
    if (!pBalance || pBalance->moSiteNeeded == Game::MO_UNKNOWN || !tiBase.IsOnMap() || !pBuilder)
        return false;
    // A site beyond the range would not do, so only those within it are tested.
    const Game::STileIndex ti =
        FindFreeSite(player, type, pBalance->moSiteNeeded, pBuilder, tiBase, nRange > 0 ? nRange : -1);
    return ti.IsOnMap() && (nRange <= 0 || TileDistance2(tiBase, ti) <= nRange * nRange);
}

Game::MO_TYPE CComputerPlayer::ChooseSiteStructure(Game::CPlayer& player, int tick, bool bPlanStands) const
{
    const std::vector<Game::MO_TYPE>& aSiteBound = m_plan.aSiteStructures;
    if (aSiteBound.empty())
        return Game::MO_UNKNOWN;
    if (!bPlanStands)
    {
        // The army is asked first: without it the count of site structures does not matter.
        if (!HasArmyStanding(player))
            return Game::MO_UNKNOWN;
        int cSiteStanding = 0;
        for (Game::MO_TYPE type : aSiteBound)
            cSiteStanding += std::min(CountOwnedOfType(player, type), 1);
        if ((cSiteStanding + 1) * c_cPlanStructuresPerSiteStructure > CountPlanStructuresStanding(player))
            return Game::MO_UNKNOWN;
    }
    const int nRange = bPlanStands ? 0 : c_nEarlySiteRange;
    // The structures of the age just come first, then the rest from the game's place on: the one
    // taken is the first in that order of the latest age among those that pass. The types are
    // asked latest age first (the order kept among equals), so the costly site test stops at it.
    std::vector<std::pair<int, Game::MO_TYPE>>& aByAge = m_aTurnSiteTypesByAge;
    aByAge.clear();
    for (size_t k = 0; k < aSiteBound.size(); ++k)
    {
        const Game::MO_TYPE type =
            aSiteBound[(size_t(std::max(m_iSiteBoundFirst, 0)) + k) % aSiteBound.size()];
        if (const int nTypeAge = GameAgeOf(type); nTypeAge >= 0)
            aByAge.emplace_back(nTypeAge, type);
    }
    // Latest age first, the order kept among equals: an insertion sort of the few types, which
    // needs no buffer of its own.
    for (size_t i = 1; i < aByAge.size(); ++i)
        for (size_t j = i; j > 0 && aByAge[j - 1].first < aByAge[j].first; --j)
            std::swap(aByAge[j - 1], aByAge[j]);
    // One of a later age goes first only while the store pays for it: the third age's factories
    // cost 300 grunk, which the income of that stage of a game seldom brings, and waiting for
    // one held up every cheaper structure of the list. Unpaid, it is tried after the others.
    // While the army leaves the first unit of a third-age kind its cost, no structure takes
    // that grunk: those kinds come late and dear, and the structures would take it as it came.
    const int nGrunkFree = GrunkFreeToPlan(player);
    const Game::CMapObj* pKindFactory = m_idNewKindFactory >= 0 ? LookUpLive(m_idNewKindFactory) : nullptr;
    const bool bKindWaits =
        pKindFactory && pKindFactory->CastToGameFactory() &&
        !pKindFactory->CastToGameFactory()->IsBuildingUnit() && m_nNewKindType >= 0 &&
        m_stats.mapUnitsMade.count(m_nNewKindType) == 0 &&
        Game::g_balance.GetUnitRequirements(Game::U_TYPE(m_nNewKindType)).m_nGameAge >= c_nAgeOfLateKinds;
    const int nGrunkSpare = nGrunkFree - (bKindWaits ? m_newKindCost.GetAmount(Game::RES_GRUNK) : 0);
    std::vector<Game::MO_TYPE>& aUnpaid = m_aTurnSiteTypesUnpaid;
    aUnpaid.clear();
    for (const auto& [nTypeAge, type] : aByAge)
    {
        const int nCost = GrunkCostOf(type);
        if ((nTypeAge > 0 || bKindWaits) && nCost > nGrunkSpare)
        {
            if (nCost > nGrunkFree)
                aUnpaid.push_back(type);
        }
        else if (CanPlanSiteStructure(player, type, nRange, tick))
            return type;
    }
    for (Game::MO_TYPE type : aUnpaid)
        if (CanPlanSiteStructure(player, type, nRange, tick))
            return type;
    return Game::MO_UNKNOWN;
}

bool CComputerPlayer::CanPlanSiteStructure(Game::CPlayer& player, Game::MO_TYPE type, int nRange, int tick) const
{
    if (CountOwnedOfType(player, type) > 0)
        return false;
    if (const auto it = m_mapRetryTick.find(type); it != m_mapRetryTick.end() && it->second > tick)
        return false;
    if (!player.GetAvailability(type, Game::GT_UNKNOWN, nullptr, false) || GameAgeOf(type) > Game::CGame::GetGameAge())
        return false;
    return HasFreeSiteNear(player, type, nRange);
}

std::vector<Game::MO_TYPE> CComputerPlayer::MetalSiteUpgradesOfPlan() const
{
    std::vector<Game::MO_TYPE> aUpgrades;
    for (Game::MO_TYPE type : m_plan.aSiteStructures)
    {
        const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
        if (pBalance && pBalance->moSiteNeeded == Game::MO_PRECIOUS_METAL_SITE && pBalance->m_aDesigns.IsEmpty())
            aUpgrades.push_back(type);
    }
    return aUpgrades;
}

Game::MO_TYPE CComputerPlayer::ChooseMetalSiteStructure(Game::CPlayer& player, int tick) const
{
    // The metal site near the start carries the plan's MetalSite structure, or in three games of
    // four (by the game's place) one of the plan's upgrades bound to such a site, so that each
    // occurs; which one follows the game's place and the player, so that the few players that get
    // this far build different ones. A base that an enemy is in, or was in a while ago, gets the
    // MetalSite (a tower) that defends it: saving up for an upgrade there cost the base its army.
    const std::vector<Game::MO_TYPE> aUpgrades = MetalSiteUpgradesOfPlan();
    if (aUpgrades.empty())
        return m_plan.typeMetalSite;
    const size_t iPlace = size_t(std::max(m_iSiteBoundFirst, 0));
    const bool bTowersGame = iPlace % (aUpgrades.size() + 1) == 0;
    const bool bBaseCalm =
        FindBaseIntruder(player) < 0 && (m_tickIntruderSeen < 0 || tick - m_tickIntruderSeen >= c_ticksCalmForUpgrade);
    if (bTowersGame || !bBaseCalm)
        return m_plan.typeMetalSite;
    const size_t iFirst = (iPlace + size_t(m_idPlayer)) % aUpgrades.size();
    for (size_t k = 0; k < aUpgrades.size(); ++k)
        if (const Game::MO_TYPE type = aUpgrades[(iFirst + k) % aUpgrades.size()];
            CanPlanSiteStructure(player, type, m_plan.nMetalSiteRange, tick))
            return type;
    return m_plan.typeMetalSite;
}

Game::MO_TYPE CComputerPlayer::ChooseResearchStructure(Game::CPlayer& player, int tick) const
{
    if (!ResearchesPlan() || !HasArmyStanding(player))
        return Game::MO_UNKNOWN;
    // A research building researches one tech for good: another building of a kind the player
    // has, each of them holding or researching a tech, while the kind offers one that none has.
    std::map<Game::MO_TYPE, bool> mapFreeLab;
    std::vector<Game::GAME_TECH> aHeld;
    for (int id : SortedIds(player.GetBuildings()))
    {
        Game::CMapObj* pObj = LookUpLive(id);
        const Game::CResearchBuilding* pLab = pObj ? pObj->CastToResearchBuilding() : nullptr;
        const Game::SStructureBalance* pBalance =
            pLab ? Game::g_balance.FindStructure(pObj->GetType()) : nullptr;
        if (!pBalance || pBalance->m_aResearch.IsEmpty())
            continue;
        Game::GAME_TECH tech = pLab->GetSpecialty();
        float fProgress = 0.0f;
        if (tech == Game::GT_UNKNOWN && !pLab->GetCurrentResearch(tech, fProgress))
            tech = Game::GT_UNKNOWN;
        mapFreeLab[pObj->GetType()] = mapFreeLab[pObj->GetType()] || tech == Game::GT_UNKNOWN;
        if (tech != Game::GT_UNKNOWN)
            aHeld.push_back(tech);
    }
    for (const auto& [type, bFree] : mapFreeLab)
    {
        const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(type);
        bool bTechLeft = false;
        for (int i = 0; i < pBalance->m_aResearch.Count() && !bTechLeft; ++i)
            bTechLeft = std::find(aHeld.begin(), aHeld.end(), pBalance->m_aResearch[i]) == aHeld.end();
        if (bFree || !bTechLeft || CountOwnedOfType(player, type) > player.CountBuildingsOfType(type))
            continue;
        if (const auto it = m_mapRetryTick.find(type); it != m_mapRetryTick.end() && it->second > tick)
            continue;
        if (!player.GetAvailability(type, Game::GT_UNKNOWN, nullptr, false))
            continue;
        if (pBalance->moSiteNeeded != Game::MO_UNKNOWN && !HasFreeSiteNear(player, type, 0))
            continue;
        return type;
    }
    return Game::MO_UNKNOWN;
}

void CComputerPlayer::NoteSitesNearStart(const Game::CPlayer& player)
{
    if (m_bSitesNoted)
        return;
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return;
    m_bSitesNoted = true;
    const Base::TList<Game::IGameResearchSite>& aSites = Game::IGameResearchSite::GetAvailResearchSites();
    for (int i = 0; i < aSites.Count(); ++i)
    {
        auto* pSite = static_cast<Game::CResearchSite*>(aSites[i]);
        if (IsLive(pSite) && TileDistance2(tiBase, pSite->GetTileIndex()) <= c_nSiteReach * c_nSiteReach)
            m_stats.mapSitesNearStart[int(pSite->GetType())] = 1;
    }
}

} // namespace Ai

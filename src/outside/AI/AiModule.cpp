#include "outside/AI/AiModule.h"

#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameMapObj.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/GameSettings.h"
#include "GameBase/OrderType.h"
#include "GameBase/TechDesign.h"
#include "Game/World/GameMapObjBase.h"
#include "outside/Base/PerfTime.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace Ai
{

namespace
{

std::string Narrow(const Base::CString& str)
{
    std::string s;
    for (int i = 0; i < str.Length(); ++i)
        s += char(str.c_str()[i] < 128 ? str.c_str()[i] : '?');
    return s;
}

std::string UnitTypeName(int unitType)
{
    const Game::CDesign* pDesign = unitType >= 0 && unitType < Game::U_TOTAL ? Game::g_balance.m_aDesigns[unitType] : nullptr;
    return pDesign ? Narrow(pDesign->GetName()) : "unit type " + std::to_string(unitType);
}

std::string StructureName(int moType)
{
    return Narrow(Game::IGameMapObjBase::GetMapObjName(Game::MO_TYPE(moType), false));
}

std::string TechName(int tech)
{
    return Narrow(Game::CGameTechDesign::GetGameTechName(Game::GAME_TECH(tech), false));
}

std::string OrderName(int nOrder)
{
    return Narrow(Game::COrderType(nOrder).GetOrderName(false));
}

std::map<std::string, int> Named(const std::map<int, int>& map, std::string (*pfnName)(int))
{
    std::map<std::string, int> named;
    for (const auto& [key, n] : map)
        named[pfnName(key)] += n;
    return named;
}

std::vector<SRaceOffer> s_aLastOffers;

class CAiModuleSink final : public Game::IAiModuleSink
{
public:
    void OnGameCreated(const Game::SGameSettings&, Base::CDualInBuffer*) override
    {
        m_mapPlayers.clear();
        m_apThinking.clear();
        m_mapPlans.clear();
        ForgetNextTurn();
    }

    void OnPlayerCreated(const Game::IGamePlayer* pPlayer, const void* pSettingsSlot) override
    {
        if (!pPlayer || pPlayer->IsNeutral())
            return;
        const auto* pSlot = static_cast<const Game::SGameSettings::SPlayer*>(pSettingsSlot);
        const int iDifficulty = pSlot ? pSlot->GetPlayedDifficulty() : 2;
        const int iOrder = int(m_mapPlayers.size());
        // A person's slot that a computer player plays for them (-autoplay) is played even though
        // the player counts as a person's.
        const bool bForPerson = pSlot && pSlot->IsComputerPlayed() && !pSlot->bComputer;
        auto pCpu = std::make_unique<CComputerPlayer>(pPlayer->GetId(), iDifficulty, iOrder, bForPerson);
        // Attached to its player, where a mission's tuning actions find it (they tune only a
        // player no person controls); the player tells it when it is destroyed.
        const_cast<Game::IGamePlayer*>(pPlayer)->SetAiPlayer(pCpu.get());
        m_mapPlayers[pPlayer->GetId()] = std::move(pCpu);
        m_apThinking.clear();
        for (const auto& [id, pListed] : m_mapPlayers)
            m_apThinking.push_back(pListed.get());
        ForgetNextTurn();
    }

    void OnTick(int tick) override
    {
        if (m_bIdle)
            return;
        // A tick after the last one the players were asked for and before the next turn of any of
        // them is no player's turn: they are not asked (debug builds ask whether it is a turn and
        // assert that it is none).
        if (tick > m_tickPlayersAsked && tick < m_tickNextTurnOfAny)
        {
#ifndef NDEBUG
            for (const CComputerPlayer* pPlayer : m_apThinking)
                BASE_ASSERT_TEXT(pPlayer->NextTurnAfter(tick - 1) > tick,
                                 "a tick before every next turn is no turn");
#endif
            return;
        }
        // Measured for the benchmark only; nothing the players decide reads it. The performance
        // counter reads the time-stamp counter where it can, far cheaper than the clock each tick.
        const Base::CPerfTime start = Base::CPerfTime::Now();
        // Until each player has its plan, which is given on the first tick its game player is
        // found, every tick asks.
        bool bAllPlanned = true;
        int tickNextTurn = INT_MAX;
        for (CComputerPlayer* pPlayer : m_apThinking)
        {
            if (!pPlayer->HasPlan())
                if (const Game::CPlayer* pGamePlayer = Game::CPlayer::LookUpPlayer(pPlayer->GetPlayerId()))
                {
                    pPlayer->SetRace(pGamePlayer->GetRace());
                    pPlayer->SetPlan(PlanFor(pGamePlayer->GetRace()));
                }
            pPlayer->Think(tick);
            bAllPlanned = bAllPlanned && pPlayer->HasPlan();
            tickNextTurn = std::min(tickNextTurn, pPlayer->NextTurnAfter(tick));
        }
        m_tickPlayersAsked = tick;
        m_tickNextTurnOfAny = bAllPlanned ? tickNextTurn : INT_MIN;
        m_thinking = m_thinking + (Base::CPerfTime::Now() - start);
    }

    void OnAttackerEvent(const Game::IGameMapObj* pObj) override
    {
        const Game::IGamePlayer* pOwner = pObj ? pObj->GetGamePlayer() : nullptr;
        if (!pOwner)
            return;
        for (auto& [id, pPlayer] : m_mapPlayers)
        {
            const Game::CPlayer* pCpu = Game::CPlayer::LookUpPlayer(id);
            if (pCpu && pOwner != pCpu && pOwner->GetTeam() != pCpu->GetTeam() && !pOwner->IsNeutral())
                pPlayer->OnEnemyAttacker(pObj->GetId());
        }
    }

    void OnUnitCreated(const Game::IGameMapObj* pObj) override
    {
        const Game::CMapObj* pMapObj = pObj ? Game::CMapObj::LookUpMapObj(pObj->GetId()) : nullptr;
        const Game::CUnit* pUnit = pMapObj ? const_cast<Game::CMapObj*>(pMapObj)->CastToUnit() : nullptr;
        if (CComputerPlayer* pCpu = pUnit ? Find(pObj->GetGamePlayer()) : nullptr)
            pCpu->OnUnitMade(pUnit->GetUnitType());
    }

    void OnBuildingCreated(const Game::IGameMapObj* pObj) override
    {
        const Game::CMapObj* pMapObj = pObj ? Game::CMapObj::LookUpMapObj(pObj->GetId()) : nullptr;
        if (CComputerPlayer* pCpu = pMapObj ? Find(pObj->GetGamePlayer()) : nullptr)
            pCpu->OnBuildingBuilt(pMapObj->GetType());
    }

    void OnDestroyGame() override { KeepReports(); }

    void OnFootballRoundReset() override
    {
        for (auto& [id, pPlayer] : m_mapPlayers)
            pPlayer->OnRoundReset();
    }

    // A mission's tuning of a player's computer player; a player without one is left alone.
    void SetAiLevel(const Game::IGamePlayer* pPlayer, int nLevel) override
    {
        if (CComputerPlayer* pCpu = Find(pPlayer))
            pCpu->SetLevel(nLevel);
    }
    void SetRetreatingThreshold(const Game::IGamePlayer* pPlayer, float fThreshold, bool bCheckOnKill,
                                bool bCheckOnAttack) override
    {
        if (CComputerPlayer* pCpu = Find(pPlayer))
            pCpu->SetRetreatingThreshold(fThreshold, bCheckOnKill, bCheckOnAttack);
    }
    void SetBaseAttacksThreshold(const Game::IGamePlayer* pPlayer, float fThreshold) override
    {
        if (CComputerPlayer* pCpu = Find(pPlayer))
            pCpu->SetBaseAttacksThreshold(fThreshold);
    }
    void SetProductionRate(const Game::IGamePlayer* pPlayer, float fRate) override
    {
        if (CComputerPlayer* pCpu = Find(pPlayer))
            pCpu->SetProductionRate(fRate);
    }

    void SetIdle(bool bIdle) { m_bIdle = bIdle; }
    long long GetThinkingNanoseconds() const { return (long long)(m_thinking.ToSeconds() * 1e9); }
    void ResetThinkingTime() { m_thinking = Base::CPerfTime(0); }

    std::vector<SComputerPlayerReport> GetReports() const
    {
        if (m_mapPlayers.empty())
            return m_aLastReports;
        std::vector<SComputerPlayerReport> a;
        for (const auto& [id, pPlayer] : m_mapPlayers)
        {
            SComputerPlayerReport report;
            report.idPlayer = id;
            report.iDifficulty = pPlayer->GetDifficulty();
            report.bPlayed = pPlayer->HasPlayed();
            report.bDisabled = pPlayer->IsDisabled();
            report.cAttackSize = pPlayer->GetAttackSize();
            const Game::CPlayer* pGamePlayer = Game::CPlayer::LookUpPlayer(id);
            report.bOut = !pGamePlayer || pGamePlayer->IsEliminated();
            report.race = pPlayer->GetRace();
            report.cFlagsCaptured = pGamePlayer ? pGamePlayer->GetFlagsCaptured() : 0;
            report.cGoalsScored = pGamePlayer ? pGamePlayer->GetGoalsScored() : 0;
            if (const Game::IGamePlayerStats* pStats = Game::IGamePlayerStats::LookUpGamePlayerStats(id))
            {
                report.cUnitsBuilt = int(pStats->GetCreated(Game::ATTACKEE_UNIT, false));
                report.cStructuresBuilt = int(pStats->GetCreated(Game::ATTACKEE_BUILDING, false));
            }
            report.stats = pPlayer->GetStats();
            report.mapUnitsMade = Named(report.stats.mapUnitsMade, UnitTypeName);
            report.mapBuildingsBuilt = Named(report.stats.mapBuildingsBuilt, StructureName);
            report.mapTechsResearched = Named(report.stats.mapTechsResearched, TechName);
            report.mapOrdersUsed = Named(report.stats.mapOrdersUsed, OrderName);
            report.mapOrdersOffered = Named(report.stats.mapOrdersOffered, OrderName);
            report.mapSitesNearStart = Named(report.stats.mapSitesNearStart, StructureName);
            a.push_back(report);
        }
        return a;
    }

private:
    CComputerPlayer* Find(const Game::IGamePlayer* pPlayer)
    {
        const auto it = pPlayer ? m_mapPlayers.find(pPlayer->GetId()) : m_mapPlayers.end();
        return it != m_mapPlayers.end() ? it->second.get() : nullptr;
    }

    // One choice per race and game, so a fallback to the built-in plan is traced once.
    const SBuildPlan& PlanFor(int race)
    {
        auto it = m_mapPlans.find(race);
        if (it == m_mapPlans.end())
            it = m_mapPlans.emplace(race, ChooseBuildPlan(race)).first;
        return it->second;
    }

    void KeepReports()
    {
        m_aLastReports = GetReports();
        s_aLastOffers = GetRaceOffers();
        for (const auto& [id, pCpu] : m_mapPlayers)
            if (Game::CPlayer* pPlayer = Game::CPlayer::LookUpPlayer(id); pPlayer && pPlayer->GetAiPlayer() == pCpu.get())
                pPlayer->SetAiPlayer(nullptr);
        m_mapPlayers.clear();
        m_apThinking.clear();
        ForgetNextTurn();
    }

    // The next tick the players are asked for is whatever tick comes.
    void ForgetNextTurn()
    {
        m_tickPlayersAsked = INT_MAX;
        m_tickNextTurnOfAny = INT_MIN;
    }

    // By player id, so that every machine lets them think in the same order.
    std::map<int, std::unique_ptr<CComputerPlayer>> m_mapPlayers;
    // The same players in the same order as a flat list, walked every tick: a map's walk costs
    // more than the few turn tests it leads to.
    std::vector<CComputerPlayer*> m_apThinking;
    // The last tick the players were asked for, and the first turn of any of them after it once
    // each has its plan (INT_MIN before).
    int m_tickPlayersAsked = INT_MAX;
    int m_tickNextTurnOfAny = INT_MIN;
    std::vector<SComputerPlayerReport> m_aLastReports;
    std::map<int, SBuildPlan> m_mapPlans;
    bool m_bIdle = false;
    Base::CPerfTime m_thinking{0};
};

CAiModuleSink s_sink;
bool s_bUp = false;

} // namespace

void InitAIModule()
{
    Game::IAiModuleSink::SetActiveSink(&s_sink);
    s_bUp = true;
}

void DeinitAIModule()
{
    if (Game::g_psinkAi == &s_sink)
        Game::IAiModuleSink::SetActiveSink(nullptr);
    s_bUp = false;
}

bool IsAIModuleUp()
{
    return s_bUp;
}

Game::IAiModuleSink* GetAIModuleSink()
{
    return &s_sink;
}

void SetComputerPlayersIdle(bool bIdle)
{
    s_sink.SetIdle(bIdle);
}

long long GetThinkingNanoseconds()
{
    return s_sink.GetThinkingNanoseconds();
}

void ResetThinkingTime()
{
    s_sink.ResetThinkingTime();
}

std::vector<SRaceOffer> GetRaceOffers()
{
    std::vector<SRaceOffer> a(2);
    for (int race = 0; race < 2; ++race)
    {
        SRaceOffer& offer = a[size_t(race)];
        // The kinds that some building not bound to a site brings.
        std::set<std::string> setFree;
        for (int t = Game::MO_BUILDING_START; t <= Game::MO_BUILDING_END; ++t)
        {
            const Game::SStructureBalance* pBalance = Game::g_balance.FindStructure(Game::MO_TYPE(t));
            if (!pBalance || !pBalance->m_abBuildSite[race])
                continue;
            std::vector<std::string> aKinds = {StructureName(t)};
            offer.setBuildings.insert(aKinds.back());
            for (int i = 0; i < pBalance->m_aDesigns.Count(); ++i)
            {
                aKinds.push_back(UnitTypeName(pBalance->m_aDesigns[i]->GetUnitType()));
                offer.setUnits.insert(aKinds.back());
            }
            for (int i = 0; i < pBalance->m_aResearch.Count(); ++i)
            {
                aKinds.push_back(TechName(pBalance->m_aResearch[i]));
                offer.setTechs.insert(aKinds.back());
            }
            for (const std::string& strKind : aKinds)
                if (pBalance->moSiteNeeded == Game::MO_UNKNOWN)
                    setFree.insert(strKind);
                else if (!offer.mapSiteBound.count(strKind))
                    offer.mapSiteBound[strKind] = StructureName(pBalance->moSiteNeeded);
        }
        for (const std::string& strKind : setFree)
            offer.mapSiteBound.erase(strKind);
        // Roads over steep ground come with the tech that lets the race's peons lay them.
        const std::string strSteepRoads = TechName(Game::GT_STEEP_ROADS);
        if (offer.setTechs.count(strSteepRoads))
        {
            const std::string strRoad = StructureName(Game::MO_ROAD);
            offer.setBuildings.insert(strRoad);
            if (const auto it = offer.mapSiteBound.find(strSteepRoads); it != offer.mapSiteBound.end())
                offer.mapSiteBound[strRoad] = it->second;
        }
    }
    return a;
}

std::vector<SRaceOffer> GetLastRaceOffers()
{
    return s_aLastOffers;
}

std::vector<SComputerPlayerReport> GetComputerPlayerReports()
{
    return s_sink.GetReports();
}

} // namespace Ai

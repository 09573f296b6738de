#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Game.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Trace.h"

#include <algorithm>

namespace Ai
{

namespace
{

// How each difficulty (1, 2, 3) plays. An easy player is slow and careless: long turns, more
// workers than the plan's (grunk spent on peons that the piles near a start soon leave idle), a
// slow army (an army unit on one turn in four), research from the start, damaged units left
// fighting, and small attacks that take whatever enemy building is nearest each time.
// A middling one takes its turns more often, keeps the plan's workers, researches once it has an
// army, pulls damaged units back to a healer and attacks one enemy at a time with the plan's
// force, whose units at an enemy base fire together at its weakest defender (in capture the flag
// and football it leaves its units to the mode's own play). A hard one is quick and puts its
// base first (few workers, its army built at half the rate while its structures go up, research
// only once it has queued two attacks' worth of army) and attacks in larger forces that gather
// short of the target before they strike, fire together at the weakest defender near it and fall
// back home once they keep less than a third of their strength.
enum EFocusFire
{
    FOCUS_NEVER,
    FOCUS_OUTSIDE_MODES, // in games won by destroying the enemy, not capture the flag or football
    FOCUS_ALWAYS,
};
struct SDifficultyPlay
{
    int ticksReaction;     // between two turns
    int nAttackPercent;    // of the plan's attack size
    int dWorkers;          // peons kept beyond the plan's
    float fArmyRate;       // share of turns on which army units are queued (with a mission's rate)
    int nResearchAfter;    // researches once this many army units were queued, in attack sizes (-1: never)
    bool bPullsBack;       // sends damaged units to a healer
    bool bOneEnemy;        // keeps attacking the enemy chosen while it has a building in reach
    bool bSmallForces;     // an attack sets out with its size only, however many stand at home
    bool bGathers;         // attackers gather short of the target before they strike
    EFocusFire focusFire;  // when attackers at the target fire together at its weakest defender
    float fRetreatBelow;   // of the strength set out with, checked when an attacker was killed (0: no)
};
constexpr SDifficultyPlay c_aDifficultyPlay[3] = {
    {120, 50, 2, 0.25f, 0, false, false, true, false, FOCUS_NEVER, 0.0f},
    {45, 100, 0, 1.0f, 1, true, true, false, false, FOCUS_OUTSIDE_MODES, 0.0f},
    {20, 150, -2, 0.5f, 2, true, true, false, true, FOCUS_ALWAYS, 0.3f},
};

// Ticks between two status lines of a player.
constexpr int c_ticksStatus = 2500;

int StoredGrunk(const Game::CPlayer& player)
{
    int n = 0;
    const Base::TList<Game::CAssetNetwork>& aNetworks = player.GetAssetNetworks();
    for (int i = 0; i < aNetworks.Count(); ++i)
        n += aNetworks[i]->GetResourceAmount(Game::RES_GRUNK);
    return n;
}

} // namespace

CComputerPlayer::CComputerPlayer(int idPlayer, int iDifficulty, int iOrder, bool bForPerson)
    : m_idPlayer(idPlayer), m_iDifficulty(std::clamp(iDifficulty, 1, 3)), m_iOrder(iOrder),
      m_ticksReaction(c_aDifficultyPlay[m_iDifficulty - 1].ticksReaction), m_bForPerson(bForPerson)
{
}

bool CComputerPlayer::WorkOutTurnAt(int tick)
{
    m_tickTurnWorkedOut = tick;
    m_tickNextTurn = TurnAfterDivided(tick);
    return m_tickNextTurn - tick == m_ticksReaction;
}

int CComputerPlayer::TurnAfterDivided(int tick) const
{
    int nPhase = (tick + m_iOrder * 7) % m_ticksReaction;
    if (nPhase < 0)
        nPhase += m_ticksReaction;
    return tick + m_ticksReaction - nPhase;
}

int CComputerPlayer::GetReactionTicks() const
{
    return m_ticksReaction;
}

int CComputerPlayer::GetWorkersWanted() const
{
    return std::max(2, m_plan.cWorkers + c_aDifficultyPlay[m_iDifficulty - 1].dWorkers);
}

float CComputerPlayer::GetArmyRate() const
{
    return m_fProductionRate * c_aDifficultyPlay[m_iDifficulty - 1].fArmyRate;
}

bool CComputerPlayer::ResearchesPlan() const
{
    const int nAfter = c_aDifficultyPlay[m_iDifficulty - 1].nResearchAfter;
    return nAfter >= 0 && m_cArmyQueued >= nAfter * GetAttackSize();
}

bool CComputerPlayer::PullsBackDamaged() const
{
    return c_aDifficultyPlay[m_iDifficulty - 1].bPullsBack;
}

bool CComputerPlayer::KeepsToOneEnemy() const
{
    return c_aDifficultyPlay[m_iDifficulty - 1].bOneEnemy;
}

bool CComputerPlayer::SendsSmallForces() const
{
    return c_aDifficultyPlay[m_iDifficulty - 1].bSmallForces;
}

bool CComputerPlayer::GathersBeforeStriking() const
{
    return c_aDifficultyPlay[m_iDifficulty - 1].bGathers;
}

bool CComputerPlayer::FocusesFire() const
{
    switch (c_aDifficultyPlay[m_iDifficulty - 1].focusFire)
    {
    case FOCUS_ALWAYS:
        return true;
    case FOCUS_OUTSIDE_MODES:
        return !IsCaptureTheFlag() && !IsFootball();
    case FOCUS_NEVER:
        break;
    }
    return false;
}

float CComputerPlayer::GetOwnRetreatThreshold() const
{
    return c_aDifficultyPlay[m_iDifficulty - 1].fRetreatBelow;
}

int CComputerPlayer::GetAttackSize() const
{
    if (m_cAttackSizeSet >= 0)
        return m_cAttackSizeSet;
    return std::max(1, (m_plan.cAttackSize * c_aDifficultyPlay[m_iDifficulty - 1].nAttackPercent + 50) / 100);
}

void CComputerPlayer::SetLevel(int nLevel)
{
    m_bDisabled = nLevel <= 0;
    if (!m_bDisabled)
        m_iDifficulty = std::min(nLevel, 3);
}

void CComputerPlayer::SetRetreatingThreshold(float fThreshold, bool bCheckOnKill, bool bCheckOnAttack)
{
    const float f = fThreshold > 1.0f ? fThreshold / 100.0f : fThreshold;
    m_fRetreatThreshold = std::clamp(f, 0.0f, 1.0f);
    m_bRetreatOnKill = bCheckOnKill;
    m_bRetreatOnAttack = bCheckOnAttack;
}

void CComputerPlayer::SetBaseAttacksThreshold(float fThreshold)
{
    // Compared as a whole number of units; no attacks below one.
    m_cAttackSizeSet = fThreshold < 0.5f ? 0 : std::min(int(fThreshold + 0.5f), 100);
}

void CComputerPlayer::SetProductionRate(float fRate)
{
    m_fProductionRate = std::clamp(fRate, 0.0f, 1.0f);
    m_fProductionCredit = 0.0f;
}

Game::CPlayer* CComputerPlayer::LookUpLivePlayer() const
{
    Game::CPlayer* pPlayer = Game::CPlayer::LookUpPlayer(m_idPlayer);
    if (!pPlayer || pPlayer->IsEliminated() || pPlayer->IsBeingDestroyed() || pPlayer->IsNeutral())
        return nullptr;
    // A person plays it, unless its slot was handed to a computer player.
    if (!pPlayer->IsCpu() && !m_bForPerson)
        return nullptr;
    return pPlayer;
}

void CComputerPlayer::ThinkOnTurn(int tick)
{
    // The players' turns are spread over the reaction time (see Think) so that they do not all act
    // at once.
    Game::CPlayer* pPlayer = LookUpLivePlayer();
    if (!pPlayer)
        return;
    if (!m_bHasPlan)
        return;
    // Computer-played players gather far and wide (their peons' searches read the flag); a
    // person's slot handed to a computer player gets it too.
    if (!pPlayer->IsAutoAssist())
        pPlayer->SetAutoAssist(true);
    TakeTurn(*pPlayer, tick);
    if (m_tickLastTurn / c_ticksStatus != tick / c_ticksStatus)
        TraceStatus(*pPlayer, tick);
    m_tickLastTurn = tick;
}

void CComputerPlayer::TakeTurn(Game::CPlayer& player, int tick)
{
    // The peons are picked afresh on each turn (and outside turns on every asking).
    m_bInTurn = true;
    m_cTurnUnits = -1;
    PutPeonsToWork(player);
    PlanStructures(player, tick);
    QueueUnits(player, tick);
    Research(player, tick);
    CommandArmy(player);
    UseSpecialOrders(player, tick);
    UsePeonTasks(player, tick);
    m_bInTurn = false;
}

void CComputerPlayer::TraceStatus(const Game::CPlayer& player, int tick) const
{
    BASE_TRACE(
        c_nAiChannel, 3,
        u"%s at tick %d: %d units (%d army, %d stranded), %d buildings, %d grunk, %d planned, %d queued\n",
        player.GetName().c_str(), tick, player.GetUnits().Count(), player.GetArmyUnits().Count(), m_cStranded,
        player.GetBuildings().Count(), StoredGrunk(player), m_stats.cStructuresPlanned, m_stats.cUnitsQueued);
}

void CComputerPlayer::SetPlan(const SBuildPlan& plan)
{
    m_plan = plan;
    m_bHasPlan = true;
    m_siteBoundTypes.reset();
    for (Game::MO_TYPE type : m_plan.aSiteStructures)
        if (type >= 0 && type < Game::MO_TOTAL)
            m_siteBoundTypes.set(size_t(type));
    if (m_plan.typeMetalSite >= 0 && m_plan.typeMetalSite < Game::MO_TOTAL)
        m_siteBoundTypes.set(size_t(m_plan.typeMetalSite));
    m_aPlanDesignsKnown.clear();
    m_cPlanShares = 0;
    m_aPlanShareStarts.clear();
    for (const SPlanUnit& unit : m_plan.aUnits)
    {
        m_aPlanShareStarts.push_back(m_cPlanShares);
        m_cPlanShares += unit.nShare;
    }
    // From the player's id and the map's seed, so that the game's generator is left to the game.
    m_iSiteBoundFirst = m_plan.aSiteStructures.empty()
                            ? 0
                            : int((unsigned(m_idPlayer) * 7u + unsigned(Game::g_gsGameSettings.core.nSeed)) %
                                  unsigned(m_plan.aSiteStructures.size()));
}

void CComputerPlayer::OnEnemyAttacker(int idAttacker)
{
    m_idIntruder = idAttacker;
}

void CComputerPlayer::OnPeonIdle(Game::CPeonImpl* pPeon)
{
    // Idle peons are put to work on the next turn, in the order of their identifiers.
    if (pPeon)
        m_aIdlePeons.push_back(pPeon->GetUnitId());
}

Game::STileIndex CComputerPlayer::GetBaseTile(const Game::CPlayer& player) const
{
    const Game::STileIndex tiStart = Game::STileIndex::Unchecked(player.GetStartTile());
    if (tiStart.IsOnMap())
        return tiStart;
    // A player without a start tile builds around its first building.
    const Base::TList<Game::CBuilding>& aBuildings = player.GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (IsLive(aBuildings[i]))
            return ObjTile(aBuildings[i]);
    return Game::STileIndex();
}

} // namespace Ai

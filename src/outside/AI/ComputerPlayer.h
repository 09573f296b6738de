// CComputerPlayer: the mind of one computer-controlled player. The module's sink makes one for every
// player of a game when the game starts and calls Think on the player's turns; a player that a
// person controls (or that is out of the game) is left alone.
//
//   CComputerPlayer cpu(pPlayer->GetId(), 2, 0);   // difficulty 1 .. 3, its place among the players
//   cpu.SetPlan(Ai::ChooseBuildPlan(race));
//   cpu.Think(tick);                               // every tick; it acts on its own turns only
//
// Everything it does goes through the calls a person's commands reach: peon orders, site plans
// placed by a peon, factory queues, research orders and unit orders, each refused or accepted by
// the game's own checks. It keeps identifiers only, looks each one up again before use, walks
// objects in the order of their identifiers and draws only from the game's generator, so every
// machine computes the same decisions.
//
// Each turn it: puts idle peons to work (harvest the nearest pile, unload at the nearest dock);
// plans the next structure of its build plan on a free tile near its start, power and storage
// first when they run short, and then, with a precious-metal site near, researches Detection and
// builds on the site as its plan says, then one of each of the plan's structures bound to a site;
// saves grunk up for a structure it cannot pay for once it has an army; queues workers and army
// units at its factories within the population limit and what it can pay for (a few of each
// unarmed kind); researches the plan's techs, then what else its buildings offer; lets its units
// use their special orders where they fit (ComputerAbilities.cpp); pulls back damaged units when it
// has a healer; answers attacks on its base with the units at home; and, once enough units that
// can reach an enemy stand at home, sends them against the enemy building they can walk to, the
// nearest by route. An attack ends for a reason it traces and counts: no enemy building left,
// its force spent, nothing in reach, its base in danger with no one home, no headway (three
// targets in a row given up untouched), or a retreat (the mission's, or the difficulty's own).
// Difficulty 1 .. 3 changes how often it acts, its workers, army rate, research, pull-backs,
// attack size, and how it attacks (ComputerPlayer.cpp says how).
//
// A mission may tune it through the AI sink: its level (0 stops it), the strength at which an
// attack falls back, the army an attack waits for, and the rate of army production.
#pragma once

#include "outside/AI/BuildPlan.h"
#include "Game/Economy/Peon.h"
#include "Game/Players/Player.h"
#include "Game/World/Coordinates.h"
#include "GameBase/OrderType.h"
#include "base/List.h"
#include "base/Stack.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace Game
{
class CMapObj;
class CBuilding;
class CUnit;
class CDesign;
class IGameFactory;
class CSitePlan;
class CHut;
class CUnitEx;
class CFlagImpl;
struct SOrderParams;
} // namespace Game

namespace Util
{
class IShortestPathManager;
} // namespace Util

namespace Ai
{

// Why an attack ended.
enum EAttackEnd
{
    AE_TARGETS_GONE,   // no enemy building is left
    AE_FORCE_SPENT,    // too few of its units are left
    AE_OUT_OF_REACH,   // its units can walk to no enemy building
    AE_BASE_IN_DANGER, // the base is attacked and has no defender at home
    AE_NO_HEADWAY,     // target after target lost no hit points
    AE_FELL_BACK,      // the retreat a mission set
    AE_COUNT
};
// The reason's name, as traced.
const char16_t* AttackEndName(EAttackEnd end);

// The special orders a design's units may offer as bits, kept with the design's id and count of
// orders: a design's orders are all given it before its first unit is made, so an entry that still
// matches both holds the design's answer.
struct SDesignSpecials
{
    const Game::CDesign* pDesign;
    int idDesign;
    int cOrders;
    uint64_t maskSpecials;
};

struct SComputerPlayerStats
{
    int cStructuresPlanned = 0;
    int cSitesRefused = 0;
    int cPlansDropped = 0;
    int cPipesRelaid = 0;
    // Plans placed again on the pipes laid for them, which their peons could not start.
    int cPlansPlacedAgain = 0;
    // Yards left without a builder that a peon was sent to build.
    int cAbandonedYardsTakenUp = 0;
    int cUnitsQueued = 0;
    int cUnitsRefused = 0;
    int cResearchOrdered = 0;
    int cAttacksLaunched = 0;
    int acAttackEnds[AE_COUNT] = {};
    int cTargetChanges = 0;
    // The most target changes of one attack in a row whose given-up target had lost no hit points.
    int cMostIdleTargetChanges = 0;
    int cDefences = 0;
    int cPullBacks = 0;
    int cRetreats = 0;
    // Attack decisions: enemy players given up for another one, and times attackers went back to
    // defend the base while the attack went on.
    int cEnemyChanges = 0;
    int cDefendersSent = 0;
    // Units that crossed to an enemy they could not walk to: carried there, teleported or levitated.
    int cUnitsCarried = 0;
    int cUnitsTeleported = 0;
    int cUnitsLevitated = 0;
    // What the game confirmed of the kinds of the whole game: units made and buildings built by
    // type (unit type, structure type), techs researched by tech (once each), and special orders
    // by order type, those the game took and those the player's units offered (once each).
    std::map<int, int> mapUnitsMade, mapBuildingsBuilt, mapTechsResearched, mapOrdersUsed, mapOrdersOffered;
    // The kinds of site (by structure type) that lay free within reach of the player's start on
    // its first turn, for the coverage report (not for play).
    std::map<int, int> mapSitesNearStart;
};

// The answers of CComputerPlayer::CanReachAnEnemy for one walk of units, by whether the unit is
// airborne and its region. A player's units stand in few regions: the first answers sit in place,
// without an allocation, and each is found by a walk.
class CReachKnown
{
public:
    using TKey = std::pair<bool, int>;
    const bool* Find(const TKey& key) const
    {
        for (int i = 0; i < m_cInPlace; ++i)
            if (m_aInPlace[size_t(i)].first == key)
                return &m_aInPlace[size_t(i)].second;
        for (const auto& [keyMore, bMore] : m_aMore)
            if (keyMore == key)
                return &bMore;
        return nullptr;
    }
    // Only a key not known yet is added.
    void Add(const TKey& key, bool b)
    {
        if (m_cInPlace < c_cInPlace)
            m_aInPlace[size_t(m_cInPlace++)] = {key, b};
        else
            m_aMore.emplace_back(key, b);
    }

private:
    static constexpr int c_cInPlace = 8;
    std::array<std::pair<TKey, bool>, c_cInPlace> m_aInPlace{};
    int m_cInPlace = 0;
    std::vector<std::pair<TKey, bool>> m_aMore;
};

class CComputerPlayer final : public Game::IPeonListener, public Game::IAiPlayer
{
public:
    // iDifficulty 1 .. 3 (others are clamped); iOrder staggers the turns of the players;
    // bForPerson plays a person's slot whose settings hand it to a computer player.
    CComputerPlayer(int idPlayer, int iDifficulty, int iOrder, bool bForPerson = false);

    int GetPlayerId() const { return m_idPlayer; }
    int GetDifficulty() const { return m_iDifficulty; }
    // Ticks between two turns: shorter for a harder player.
    int GetReactionTicks() const;
    // Army units gathered before an attack: the plan's size, smaller for an easy player, larger
    // for a hard one.
    int GetAttackSize() const;
    // Peons kept at work: the plan's for a middling player, more for an easy one, whose slow army
    // leaves them little to gather for, fewer for a hard one (2 at least).
    int GetWorkersWanted() const;
    // The share of turns on which army units are queued: the mission's rate, scaled by the difficulty.
    float GetArmyRate() const;
    // Whether it researches the plan's techs yet (else only what a metal site needs: an easy
    // player from the start, the others once they have queued an army), and whether it sends
    // damaged units to a healer.
    bool ResearchesPlan() const;
    bool PullsBackDamaged() const;
    // ---- difficulty: how its attackers fight ----
    // Whether attackers at the target fire together at its weakest defender: a hard player
    // always, a middling one outside capture the flag and football, an easy one never.
    bool FocusesFire() const;
    const SBuildPlan& GetPlan() const { return m_plan; }
    // The player acts only once it has its plan.
    bool HasPlan() const { return m_bHasPlan; }
    // It has taken at least one turn for its player.
    bool HasPlayed() const { return m_tickLastTurn >= 0; }
    void SetPlan(const SBuildPlan& plan);
    // The race of its player, known once the plan is set (-1 before).
    int GetRace() const { return m_race; }
    void SetRace(int race) { m_race = race; }
    const SComputerPlayerStats& GetStats() const { return m_stats; }
    // The tile of the site it ordered last while the game has not answered it; off the map when none.
    Game::STileIndex GetPendingSiteTile() const { return m_pending.ti; }

    // ---- the tuning a mission gives ----
    // Level 0 (or less) stops the player's turns; 1 .. 3 is its difficulty (higher is taken as 3).
    void SetLevel(int nLevel);
    bool IsDisabled() const { return m_bDisabled; }
    // An attack falls back home once its units keep less than the threshold of the strength it
    // set out with (their hit points ratios summed; a threshold above 1 is read as a percent,
    // 0 turns it off); the check is made on turns after an attacker was killed (bCheckOnKill)
    // or hit (bCheckOnAttack).
    void SetRetreatingThreshold(float fThreshold, bool bCheckOnKill, bool bCheckOnAttack);
    float GetRetreatThreshold() const { return m_fRetreatThreshold; }
    // The army units gathered before an attack on an enemy base, in place of the plan's size (and
    // then not scaled by the difficulty); 0 or less: no attacks.
    void SetBaseAttacksThreshold(float fThreshold);
    // The share of turns on which army units are queued (1 every turn, 0 none; above 1 as 1);
    // workers are queued regardless.
    void SetProductionRate(float fRate);
    float GetProductionRate() const { return m_fProductionRate; }

    // Asked every tick: a turn comes only on the player's own ticks of its reaction time, so the
    // test is inline and the turn's work out of line.
    void Think(int tick)
    {
        if (!m_bDisabled && !m_bPlayerGone && IsTurnTick(tick))
            ThinkOnTurn(tick);
    }
    // Whether the tick is one of the player's turns: (tick + 7 * order) a multiple of the reaction
    // time. A tick between the last one divided for and the next turn then found is none, which
    // needs no division (debug builds divide every time and assert).
    bool IsTurnTick(int tick)
    {
        const bool bBetween = tick > m_tickTurnWorkedOut && tick < m_tickNextTurn;
#ifndef NDEBUG
        BASE_ASSERT_TEXT(!bBetween || (tick + m_iOrder * 7) % m_ticksReaction != 0,
                         "a tick before the next turn worked out is no turn");
#endif
        return !bBetween && WorkOutTurnAt(tick);
    }
    // The first of the player's turns after the tick, whether or not it may think then: the turns
    // hang on the tick, its order and its reaction time alone. The next turn worked out serves for
    // a tick it was worked out for or one before it (debug builds divide and assert).
    int NextTurnAfter(int tick) const
    {
        if (tick >= m_tickTurnWorkedOut && tick < m_tickNextTurn)
        {
#ifndef NDEBUG
            BASE_ASSERT_TEXT(m_tickNextTurn == TurnAfterDivided(tick),
                             "the next turn worked out is the next one");
#endif
            return m_tickNextTurn;
        }
        return TurnAfterDivided(tick);
    }
    // An enemy attacker showed itself (an attacker event): checked against the base on the next turn.
    void OnEnemyAttacker(int idAttacker);
    // A football round starts again: the game-mode runner is chosen anew.
    void OnRoundReset();
    // The game made a unit or built a building of the player.
    void OnUnitMade(int unitType) { ++m_stats.mapUnitsMade[unitType]; }
    void OnBuildingBuilt(int moType) { ++m_stats.mapBuildingsBuilt[moType]; }
    // The order types the computer players use as special orders where they fit.
    static bool IsSpecialOrder(int nOrder);

    // ---- IAiPlayer: the module attaches it to its player ----
    void OnPlayerDestroyed() override { m_bPlayerGone = true; }
    bool IsPlayerGone() const { return m_bPlayerGone; }

    // ---- IPeonListener ----
    void OnPeonIdle(Game::CPeonImpl* pPeon) override;
    bool ShouldStopAutoWork(Game::CPeonImpl* pPeon, bool bPeople) override;

private:
    // A turn, with the status line traced when it is due.
    void ThinkOnTurn(int tick);
    // Whether the tick is a turn, with the next turn after it noted.
    bool WorkOutTurnAt(int tick);
    // The first turn after the tick, divided for.
    int TurnAfterDivided(int tick) const;
    struct SPendingSite
    {
        Game::MO_TYPE type = Game::MO_UNKNOWN;
        Game::STileIndex ti;
        int tickOrdered = 0;
    };

    Game::CPlayer* LookUpLivePlayer() const;
    void TakeTurn(Game::CPlayer& player, int tick);
    void TraceStatus(const Game::CPlayer& player, int tick) const;
    Game::STileIndex GetBaseTile(const Game::CPlayer& player) const;

    // ---- economy (ComputerEconomy.cpp) ----
    void PutPeonsToWork(Game::CPlayer& player);
    void PutPeonToWork(Game::CPlayer& player, Game::CUnit& unit);
    // How many ids TurnPeonIds gives, counted only up to cEnough.
    int CountPeons(const Game::CPlayer& player, int cEnough = std::numeric_limits<int>::max()) const;
    // The turn's peon ids, read in place: for a loop that gives no order before it ends (a loop
    // whose orders may have them picked again walks a copy).
    const std::vector<int>& TurnPeonIds(const Game::CPlayer& player) const;
    // A peon repairs the most damaged of the player's buildings, one repair at a time.
    void RepairStructures(Game::CPlayer& player);

    // ---- construction (ComputerConstruction.cpp) ----
    void PlanStructures(Game::CPlayer& player, int tick);
    bool IsBuildingUnderWay(const Game::CPlayer& player) const;
    void CheckPendingSite(Game::CPlayer& player, int tick);
    void DropStalledPlans(Game::CPlayer& player, int tick);
    void RelinkCutOffBuilding(Game::CPlayer& player, int tick);
    // ---- building where no pile is in reach (ComputerConstruction.cpp) ----
    bool IsStalledOnItsPipes(const Game::CSitePlan& plan) const;
    // Whether the plan's peon carries grunk to start it with or finds a pile to fetch it from.
    bool CanPeonStartPlan(const Game::CSitePlan& plan) const;
    void PlacePlanAgain(Game::CPlayer& player, Game::CSitePlan& plan, int tick);
    bool IsGrunkInReach(const Game::CPlayer& player) const; // ComputerEconomy.cpp
    // ---- buildings cut off from store or power (ComputerConstruction.cpp) ----
    Game::CMapObj* FindUnpoweredDock(const Game::CPlayer& player) const;
    Game::CMapObj* FindCutOffFactory(const Game::CPlayer& player) const;
    void SendBuilderToAbandonedYard(Game::CPlayer& player, int tick);
    // The next structure the plan calls for (MO_UNKNOWN for none), and whether it can be paid now.
    Game::MO_TYPE ChooseNextStructure(Game::CPlayer& player, int tick, bool& bAffordable) const;
    // Grunk is being saved up for a structure: army units wait.
    bool IsSavingForStructure(int tick) const;
    int CountOwnedOfType(const Game::CPlayer& player, Game::MO_TYPE type) const;
    bool PlaceStructure(Game::CPlayer& player, Game::MO_TYPE type, int tick);
    bool IsSiteFree(Game::CPlayer& player, Game::MO_TYPE type, Game::CUnit* pBuilder, Game::STileIndex ti) const;
    Game::STileIndex FindSite(Game::CPlayer& player, Game::MO_TYPE type, Game::CUnit* pBuilder);
    // The nearest free site of the kind; with nReach >= 0, only sites that near (square tiles) are tested.
    Game::STileIndex FindFreeSite(Game::CPlayer& player, Game::MO_TYPE type, Game::MO_TYPE typeSite,
                                  Game::CUnit* pBuilder, Game::STileIndex tiBase, int nReach = -1) const;
    Game::CUnit* ChooseBuilder(Game::CPlayer& player) const;
    // The plan names a metal-site structure the player has none of, and a free precious-metal
    // site (detected or not) lies within the plan's range of the start.
    bool WantsMetalSite(const Game::CPlayer& player) const;
    // It wants one and no free site near is detected by its team yet.
    bool NeedsDetectionForMetalSite(const Game::CPlayer& player) const;
    // What lies near of the free precious-metal sites the plan wants: none, one not detected by the
    // team, or a detected one. Without bUntilDetected the first site near ends the walk
    // (and answers MSN_UNDETECTED, detected or not).
    enum EMetalSiteNear
    {
        MSN_NONE,
        MSN_UNDETECTED,
        MSN_DETECTED,
    };
    EMetalSiteNear FindFreeMetalSiteNear(const Game::CPlayer& player, bool bUntilDetected) const;

    // ---- production and research (ComputerProduction.cpp) ----
    void QueueUnits(Game::CPlayer& player, int tick);
    // bKeepsForLaterWork: KeepsForLaterWork's answer for the turn's queueing.
    const Game::CDesign* ChooseDesign(Game::CPlayer& player, Game::IGameFactory& factory,
                                      bool bKeepsForLaterWork);
    // The plan's units' designs among a factory's (see PlanDesignsAmong), by the plan's units.
    using TPlanDesigns = std::vector<const Game::CDesign*>;
    // The first of the plan's armed designs among the factory's that the player never made.
    const Game::CDesign* ChooseKindNeverMade(const Game::CPlayer& player, const TPlanDesigns& aPlanDesigns) const;
    // For each of the plan's units, the first design of its name among those listed (null: none).
    // Kept for each list met: the balance's designs are the same objects for the whole game, so
    // names are compared once per list, not on every factory's every turn.
    const TPlanDesigns& PlanDesignsAmong(const Base::TList<Game::CDesign>& aDesigns);
    struct SPlanDesignsAmong;
    const SPlanDesignsAmong& PlanDesignsKnownAmong(const Base::TList<Game::CDesign>& aDesigns);
    // The design of the plan's share sequence from the place it stands at (see ChooseDesign).
    // cUnits: the plan's first units that the sequence holds; cSequence: its length.
    const Game::CDesign* ChooseShareDesign(const Game::CPlayer& player, const SPlanDesignsAmong& known, size_t cUnits,
                                           int cSequence);
    // What the factory can pay for now, leaving what is kept in its network's store.
    bool CanPayFor(const Game::CBuilding& factory, const Game::CDesign& design,
                   const Game::SResources& kept = Game::SResources()) const;
    // What is kept for a research ordered that waits for its cost before it can begin (its
    // whole cost, grunk, gas and people), the first one's, for a while after it began to wait;
    // then the next waiting one's, each building's once.
    Game::SResources KeptForWaitingResearch(const Game::CPlayer& player, int tick);
    // What is kept for the first unit of an armed kind the player has not made, which its factory
    // chose and cannot pay for yet; nothing once that kind had its turn (ComputerProduction.cpp).
    Game::SResources KeptForNewKind(const Game::CPlayer& player);
    // Notes the factory's choice of a kind not made yet that it cannot pay for, to keep for it.
    void NoteNewKindWaiting(const Game::CPlayer& player, const Game::CBuilding& factory, const Game::CDesign& design);
    void Research(Game::CPlayer& player, int tick);
    // Counts the techs the player's research buildings have researched.
    void CountResearched(const Game::CPlayer& player);
    // Counts the roaches its beacons summoned as made once they joined the player: they are
    // made neutral, so the unit-made notification names no player of ours (ComputerProduction.cpp).
    void CountSummonedUnits(const Game::CPlayer& player);

    // ---- army (ComputerArmy.cpp) ----
    void CommandArmy(Game::CPlayer& player);
    void PullBackDamaged(Game::CPlayer& player, std::vector<Game::CUnit*>& aArmy);
    void DefendBase(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome);
    void Attack(Game::CPlayer& player, const std::vector<Game::CUnit*>& aArmy);
    void CallBackAttackers(Game::CPlayer& player);
    // Ends the attack under way for the reason, traced and counted, and calls its units home.
    void EndAttack(Game::CPlayer& player, EAttackEnd end);
    // Takes the next target (or ends the attack when none is in reach); false when it ended.
    bool ChangeTarget(Game::CPlayer& player, bool bLastLostNothing);
    // The retreat a mission set: true when the attack fell back.
    bool CheckRetreat(Game::CPlayer& player);
    float AttackStrength() const;
    // Counts the turns in which the target lost no hit points; true once there were too many.
    bool IsTargetStalled(Game::CMapObj& target);
    // The same count for any object, with the hit points last seen (below 0: none yet).
    static bool IsStalled(Game::CMapObj& target, float& fHitPointsSeen, int& cStalledTurns);
    // The enemy building most of the attackers can walk (or fly) to, nearest by route from the
    // lead among those; -1 when none. bAnyLeft tells whether any enemy building stands at all.
    // Only the buildings of the player idOnly count when it is not -1.
    int FindReachableEnemyBuilding(const Game::CPlayer& player, bool& bAnyLeft, int idOnly = -1) const;
    // The enemy in the base to defend against, -1: none. A turn asks twice (planning notes it, the
    // defence acts on it): the later asking takes the earlier answer (see SIntruderAnswer).
    int FindBaseIntruder(const Game::CPlayer& player) const;
    int FindBaseIntruderAfresh(const Game::CPlayer& player) const;
    // The answer FindBaseIntruder gave in the turn under way, with what it read that the turn may
    // change: the seen intruder, the given-up ones and the length of the building list. The rest
    // holds within a turn, whose orders damage, destroy and move nothing (debug builds ask afresh
    // and assert).
    struct SIntruderAnswer
    {
        int tick = -1;
        int idSeen = -1;
        size_t cGivenUp = 0;
        int cBuildings = -1;
        int idIntruder = -1;
    };
    mutable SIntruderAnswer m_intruderAnswer;
    // The unit can walk (or fly) to an enemy building; answers are kept by region for the turn.
    bool CanReachAnEnemy(const Game::CPlayer& player, const Game::CUnit& unit, CReachKnown& known) const;
    Game::CBuilding* FindHealer(const Game::CPlayer& player) const;

    // Puts the units into the attack under way, or launches one with them.
    void JoinAttack(const std::vector<Game::CUnit*>& aUnits);

    // ---- attack decisions: one enemy at a time, progress by route, defenders sent back ----
    // The enemy player the attacks go against while it has a building in reach; -1: none chosen.
    int m_idEnemyPlayer = -1;
    // The target's window: the tick it began, and the shortest route of an attacker to the target then.
    int m_tickTargetWindow = 0;
    float m_fTargetRouteSeen = -1.0f;
    // The shortest route in tiles of an attacker to the target (by their region maps).
    float NearestAttackerRoute(const Game::CMapObj& target) const;
    // Enemy armed units the team sees within the base's radius.
    int CountSeenIntruders(const Game::CPlayer& player) const;
    // The base is attacked while the army is out: the attackers nearest home go back to defend
    // it, or the attack ends when too few would be left.
    void SendDefendersHome(Game::CPlayer& player);
    // The attackers are near the target: no farther by route than the approach radius allows.
    bool AttackersNearTarget(const Game::CMapObj& target) const;
    // Every attacker can walk (or fly) back to the base by its region map.
    bool CanAttackersWalkHome(const Game::CPlayer& player) const;
    // The most army units at home since the last attack set out, and the tick that count was reached.
    int m_cHomeMost = 0;
    int m_tickHomeGrew = 0;
    // The army at home has not grown for a while: true once it is time to set out with fewer.
    bool IsArmyAtPlateau(int cHome);
    // ---- games that run long: an army that cannot grow sets out ----
    // Below this many attackers an attack is spent; an army that has not grown for long sets out
    // once it is larger.
    int SpentForce() const;
    // How the difficulty attacks: whether it keeps to one enemy, sends no more than an attack's
    // size, gathers short of the target (and FocusesFire above), and the strength below which it
    // falls back when no mission set one (0: it does not).
    bool KeepsToOneEnemy() const;
    bool SendsSmallForces() const;
    bool GathersBeforeStriking() const;
    float GetOwnRetreatThreshold() const;
    // Gathering: the tick it began (-1: the attackers strike), and the defender fired at together.
    int m_tickGatherSince = -1;
    int m_idFocus = -1;
    // Attackers that wait for the others short of the target.
    std::vector<int> m_aHolding;
    // Holds the attackers that are short of the target until most are there, then strikes.
    void GatherAttackers(Game::CPlayer& player, Game::CMapObj& target);
    // Sends the attackers near the target against its weakest defender the team sees; the ids
    // of those it commands go to aFocused.
    void FocusFire(Game::CPlayer& player, Game::CMapObj& target, std::vector<int>& aFocused);

    // ---- special orders (ComputerAbilities.cpp) ----
    void UseSpecialOrders(Game::CPlayer& player, int tick);
    // The order types below 64 counted as offered, as bits.
    uint64_t OfferedTabledMask();
    // The first of the special orders (in the order given) that the unit uses now, with the
    // order's params; -1 when none. pEnemy is the enemy the unit fights (null for none).
    int ChooseSpecialToUse(const Game::CPlayer& player, Game::CUnit& unit, Game::CMapObj* pEnemy,
                           const std::vector<int>& aOrders, int tick, Game::CMapObj* pAttackTarget,
                           Game::SOrderParams& params) const;

    // ---- the whole game: where each special order fits, site structures, late research ----
    // What the unit uses the order on (the object, and the tile for an order at a tile), or null
    // where it does not fit now.
    Game::CMapObj* ChooseSpecialTarget(const Game::CPlayer& player, Game::CUnit& unit, int nOrder,
                                       Game::CMapObj* pEnemy, Game::CMapObj* pAttackTarget, bool bFar,
                                       Game::STileIndex& ti) const;
    // A tile towards the target within the unit's teleport range, on ground that walks on to the
    // target; off the map when none (ComputerMobility.cpp).
    Game::STileIndex TeleportTileTowards(const Game::CPlayer& player, const Game::CUnit& unit,
                                         const Game::CMapObj& target) const;
    // The plan's next structure bound to a site with a free site known near (ComputerSiteStructures.cpp);
    // before the plan's structures stand (bPlanStands false) only once the army stands and
    // between them. MO_UNKNOWN for none.
    Game::MO_TYPE ChooseSiteStructure(Game::CPlayer& player, int tick, bool bPlanStands) const;
    bool HasFreeSiteNear(Game::CPlayer& player, Game::MO_TYPE type, int nRange) const;
    // A site structure the player may plan now: none owned, not waiting to be tried again,
    // available in this game age, and a free site of its kind within the range.
    bool CanPlanSiteStructure(Game::CPlayer& player, Game::MO_TYPE type, int nRange, int tick) const;
    int CountPlanStructuresStanding(const Game::CPlayer& player) const;
    // Another research building of a kind whose every building holds a tech while the kind
    // offers one the player has not; MO_UNKNOWN for none (ComputerSiteStructures.cpp).
    Game::MO_TYPE ChooseResearchStructure(Game::CPlayer& player, int tick) const;
    // ---- research before the plan's: a hard player's free research buildings (ComputerProduction.cpp) ----
    // The techs that a player which does not research its plan yet researches at its free
    // research buildings, one at each, before the rest: once its army stands at home (no attack
    // under way), its base is calm, its structures save up for nothing and the store holds the
    // tech's cost.
    std::vector<Game::GAME_TECH> TechsForFreeResearchBuildings(Game::CPlayer& player, int tick) const;
    // The tech of the kind that a free building of it researches: the first, from a place set by
    // the game and the player, that no building of the player holds or researches and that is open.
    Game::GAME_TECH ChooseTechOfKind(Game::CPlayer& player, Game::MO_TYPE type,
                                     const std::vector<Game::GAME_TECH>& aHeld) const;
    // No enemy was seen in the base for a while (PlanStructures notes one on every turn).
    bool IsBaseCalm(int tick) const;
    // ---- orders that wait long for their cost (ComputerConstruction.cpp) ----
    // Notes whether a research at a structure bound to a site, which the army leaves its cost, has
    // waited long with the base calm: then, for a while, no structure beyond the plan's own is
    // planned (m_bOrderWaitsLong), only what the base needs.
    void NoteOrderWaitingLong(const Game::CPlayer& player, int tick);
    // The waiting research's building (-1: none), since when it waits, and the verdict.
    int m_idOrderWaiting = -1;
    int m_tickOrderWaitingSince = 0;
    bool m_bOrderWaitsLong = false;
    // The player's armed units reach the attack size (ComputerProduction.cpp).
    bool HasArmyStanding(const Game::CPlayer& player) const;
    // The armed units counted afresh, up to the attack size.
    bool CountsArmyStanding(const Game::CPlayer& player) const;
    // Asked a few times a turn (and at every factory): within a turn the answer is kept while the
    // army list keeps its length and the attack size stays; PlanStructures, the first to ask,
    // forgets it (-1: none kept).
    mutable int m_cArmyListedAtAnswer = -1;
    mutable int m_cAttackSizeAtAnswer = -1;
    mutable bool m_bArmyStandingAnswer = false;
    // The player's live buildings in id order (SortedLiveListed), picked once a turn: planning,
    // production and research add or destroy none, so the pick is kept while the list keeps its
    // length and none of it was destroyed (PlanStructures forgets it; -1: none kept). The
    // reference holds until the next call.
    const std::vector<Game::CMapObj*>& TurnBuildings(const Game::CPlayer& player) const;
    mutable std::vector<Game::CMapObj*> m_apTurnBuildings;
    mutable int m_cTurnBuildingsListed = -1;
    // Set while PlanStructures chooses the next structure, which it does only with no building
    // under way: the player's plans and yards then hold none of a building type (CountOwnedOfType).
    bool m_bChoosingWithNoBuildingUnderWay = false;
    // Notes the kinds of site near the start once, for the coverage report (ComputerSiteStructures.cpp).
    void NoteSitesNearStart(const Game::CPlayer& player);
    // ---- upgrades on precious-metal sites (ComputerSiteStructures.cpp) ----
    // What goes on the metal site near the start once the plan stands: the plan's MetalSite, or
    // in some games (by the game's place and the player) one of the plan's metal-site upgrades
    // while the base is calm.
    Game::MO_TYPE ChooseMetalSiteStructure(Game::CPlayer& player, int tick) const;
    // The plan's site structures that stand on a precious-metal site and make no units.
    std::vector<Game::MO_TYPE> MetalSiteUpgradesOfPlan() const;
    // The last turn that found an enemy in the base; -1: none yet.
    int m_tickIntruderSeen = -1;

    // ---- enemies out of walking reach (ComputerMobility.cpp) ----
    // Ground units at home that can walk to no enemy go another way: transports carry them over,
    // teleporters jump, levitating units rise and Gate Twins open a warp gate towards the enemy;
    // those that arrived join the attack.
    void GoAnotherWay(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome);
    void CarryByTransports(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded);
    // A loading transport sets out: cAboard units are aboard (bAllAboard: every unit it fetched,
    // bFull: the next would not fit) after ticksWaited at home.
    bool IsLoadReady(int cAboard, bool bAllAboard, bool bFull, int ticksWaited) const;
    void TeleportStranded(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded);
    void LevitateStranded(Game::CPlayer& player, const std::vector<Game::CUnit*>& aStranded);
    // The risers on one piece of ground (nKey: GroundKey) walk to its crossing and rise there together.
    void LevitateFrom(Game::CPlayer& player, const Util::IShortestPathManager& ground, int nKey,
                      const std::vector<Game::CUnit*>& aRisers);
    void MakeWarpGates(Game::CPlayer& player);
    void JoinArrivedUnits(Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome);
    // Units that crossed leave aHome before the base's defence takes its units from it: those
    // that reach an enemy join the attack.
    void SetCrossingUnitsApart(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome);
    // Submits the special order through the unit's own check; false when the unit refused it.
    bool SubmitCrossingOrder(Game::CPlayer& player, Game::CUnit& unit, int nOrder, Game::STileIndex ti,
                             Game::CMapObj* pTarget, bool bQueue);
    // An enemy building to head for: the attack's target, else the one nearest to the tile.
    Game::CMapObj* FindCrossingTarget(const Game::CPlayer& player, Game::STileIndex tiFrom) const;
    // The design the player makes first while an enemy is out of walking reach (a transport for
    // stranded units, an armed flyer) or while enemy flyers are seen (one that hits air); null: none.
    // bHoldGround: ground army units wait, as enough of them are stranded already.
    const Game::CDesign* ChooseMobilityDesign(Game::CPlayer& player,
                                              const Base::TList<Game::CDesign>& aDesigns,
                                              bool& bHoldGround) const;
    // The techs that open other ways (levitation, teleports, steep roads) and anti-air first
    // when they are called for.
    void PutMobilityTechsFirst(std::vector<Game::GAME_TECH>& aTechs) const;
    // The plan's structure that makes armed flyers while the player needs them and has none;
    // MO_UNKNOWN for none.
    Game::MO_TYPE ChooseMobilityStructure(const Game::CPlayer& player) const;
    // The plan's first upgrader (where a researched levitation reaches a unit) while units are
    // stranded at home and the player has none; MO_UNKNOWN else (ComputerMobility.cpp).
    Game::MO_TYPE ChooseLevitationUpgrader(const Game::CPlayer& player) const;
    // A factory that makes armed flyers researches nothing while the player needs them.
    bool KeepsFactoryForFlyers(Game::CMapObj& building) const;
    // Some factory of the player makes armed flyers while it needs them.
    bool MakesArmedFlyers(const Game::CPlayer& player) const;
    static bool IsFlyerDesign(const Game::CDesign& design);
    // The orders that take units across to an enemy out of walking reach (transports, warp gates).
    static bool IsCrossingOrder(int nOrder);

    // ---- game modes (ComputerGameMode.cpp) ----
    static bool IsCaptureTheFlag();
    void FindFlags();
    // Sends a runner for an enemy flag and home with it, and units after its own flag; the units
    // it takes leave aHome.
    void SendRunnerFor(const Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome, Game::CUnit*& pRunner,
                       Game::CMapObj* pTarget, float fTolerance);
    void PlayCaptureTheFlag(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome);
    // Traces the own flag coming home that the team returned.
    void NoteOwnFlagReturned(const Game::CPlayer& player, const Game::CFlagImpl& flag);
    static bool IsFootball();
    // Sends a runner for a bomb and on to an enemy site, and the units at home onto a bomb
    // planted at an own site; the units it takes leave aHome.
    void PlayFootball(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome);
    // The runner, or the player's unit that carries what the test asks (a flag, a bomb) in its
    // place: any unit that walks over one picks it up.
    Game::CUnit* TakeOverOwnCarrier(const Game::CPlayer& player, const std::function<bool(const Game::CUnit&)>& carries);
    // An enemy unit on the map that carries what the test asks (a flag, a bomb), or null.
    Game::CUnit* FindEnemyCarrier(const Game::CPlayer& player,
                                  const std::function<bool(const Game::CUnit&)>& carries) const;
    // The armed units at home attack the carrier; they all leave aHome.
    void AttackCarrier(const Game::CPlayer& player, Game::CUnit& carrier, std::vector<Game::CUnit*>& aHome);

    // ---- peons' other work (ComputerPeonTasks.cpp) ----
    // Recruiting, converting huts, disassembling and roads over steep ground, one errand of each
    // kind at a time.
    void UsePeonTasks(Game::CPlayer& player, int tick);
    void OfferPeonTasks(const Game::CPlayer& player);
    void RecruitWhenShortOfPeople(Game::CPlayer& player);
    void ConvertHutNearBase(Game::CPlayer& player, int tick);
    // ---- hut conversion: one hut a player, orders paced ----
    // No Flame Tower or generator of the player stands and no conversion was ordered lately.
    bool MayConvertHut(const Game::CPlayer& player, int tick) const;
    // A tower would leave the plan's spare power (nPowerLeft after it), and the army is out from a
    // calm base with an army standing.
    bool WantsTower(const Game::CPlayer& player, int tick, int nPowerLeft) const;
    // A neutral hut within reach of the base that a conversion may take, nearest to the base (the
    // lowest id among equals); huts another peon converts and huts a building stands or is being
    // built on are passed over.
    Game::CHut* FindHutToConvert(Game::STileIndex tiBase);
    void ListHutsNearBase(Game::STileIndex tiBase);
    void LayPipesToHut(Game::CPlayer& player, Game::CHut& hut, Game::STileIndex tiUnpiped, int tick);
    // Hands the player's pipe or road yards and plans that no peon builds to the peon; false for none.
    bool GiveLineWork(const Game::CPlayer& player, Game::CUnitEx& peon, Game::MO_TYPE type);
    // The player has pipe or road yards or plans of the kind still to build.
    static bool HasLineWork(const Game::CPlayer& player, Game::MO_TYPE type);
    void DisassembleInTheWay(Game::CPlayer& player, int tick);
    // An enemy yard near the base, else an enemy building by the player's own, else an own yard
    // stalled for long; null for none.
    Game::CMapObj* FindStructureToDisassemble(const Game::CPlayer& player, int tick);
    // ---- coverage: disassembling enemy buildings ----
    // The enemy building seen nearest to one of the player's own within reach, once a while has
    // passed since the last peon was sent to one; null for none.
    Game::CMapObj* FindEnemyBuildingBySide(const Game::CPlayer& player, int tick) const;
    void LaySteepRoads(Game::CPlayer& player, int tick);
    // Road plans every few tiles along the straight way between the two tiles, for the peon.
    static void PlaceRoadsAlong(Game::CUnitEx& peon, Game::STileIndex tiFrom, Game::STileIndex tiTo);
    // The first steep stretch on the straight way from the base to the target, from and to a
    // little flat ground beside it; false when the way holds no steep ground.
    static bool FindSteepCrossing(Game::STileIndex tiBase, Game::STileIndex tiTarget, Game::STileIndex& tiFrom,
                                  Game::STileIndex& tiTo);
    void CountRoadsLaid(const Game::CPlayer& player);
    // ---- roads: the paving peon sent for grunk ----
    // A peon with road plans that has stood out of grunk by them for a while is sent to harvest
    // at the base, and handed the road work again once it carries grunk; true while that peon is
    // on its way (the next road line waits).
    bool SendRoadPeonForGrunk(Game::CPlayer& player, int tick);
    // Whether a road plan of the player is the peon's.
    static bool HoldsRoadPlan(const Game::CPlayer& player, const Game::CUnitEx& peon);
    // A peon free for an errand that can reach the tile (any tile when off the map), one that lays
    // roads on steep ground when asked; null: none.
    Game::CUnitEx* ChooseErrandPeon(const Game::CPlayer& player, Game::STileIndex tiTo, bool bSteepRoads = false) const;
    // Submits the peon's order on the target through its own check; true when its worker then
    // runs a task of the kind (the game took it), which is counted.
    bool SubmitPeonOrder(Game::CPlayer& player, Game::CUnitEx& peon, int nOrder, Game::CMapObj& target,
                         int nTaskKind);

    int m_idPlayer;
    int m_iDifficulty;
    int m_iOrder;
    // The difficulty's reaction time, fixed with it.
    int m_ticksReaction;
    // The last tick whose place in the reaction time was worked out, and the first turn after it:
    // no tick between them is a turn.
    int m_tickTurnWorkedOut = 0;
    int m_tickNextTurn = 0;
    bool m_bForPerson;
    bool m_bPlayerGone = false;
    bool m_bHasPlan = false;
    int m_race = -1;
    SBuildPlan m_plan;
    SComputerPlayerStats m_stats;
    int m_tickLastTurn = -1;
    // Construction.
    SPendingSite m_pending;
    // The tick from which grunk is saved up for a structure it cannot pay for yet; -1: none.
    int m_tickSavingSince = -1;
    // The structure saved for is a warehouse the player's income waits on.
    bool m_bSavingForIncome = false;
    std::vector<int> m_aRefusedTiles;
    // The player's site plans by id, and the turn each was first seen.
    std::map<int, int> m_mapPlanSeen;
    // Building where no pile is in reach: the tiles whose plans were placed again on their pipes.
    std::vector<int> m_aTilesPlacedAgain;
    // Peons wait to unload grunk, carry or harvest some, or find a pile: without, the store is
    // all there is.
    bool m_bGrunkInReach = true;
    // The peon whose search found a pile for IsGrunkInReach, from the tile it stood on, in the
    // turn under way (-1: none). Until the player's next order nothing that search read changes,
    // and asking it again reads what it read and sets what it set: the stalled plans of that
    // peon take its answer (see DropStalledPlans).
    struct SPileFoundInTurn
    {
        int tick = -1;
        int idPeon = -1;
        Game::STileIndex ti;
    };
    mutable SPileFoundInTurn m_pileFound;
    // Building yards without a builder by id, and the tick each was first seen so.
    std::map<int, int> m_mapYardUnbuiltSince;
    // The tick a pipe line last went to a dock cut off from power, -1 before any.
    int m_tickPipesRelaid = -1;
    // Structures that found no free tile, and the tick from which they are tried again.
    std::map<Game::MO_TYPE, int> m_mapRetryTick;
    // Production: the running position in the plan's unit shares.
    int m_iNextShare = 0;
    int m_cArmyQueued = 0;
    // Army: ids of the units on the attack and of those pulled back, and the current target.
    std::vector<int> m_aAttackers;
    struct SPulledBack
    {
        float fRatio = 0.0f; // hit points ratio at the start of the current window of turns
        int cTurns = 0;
        bool bGivenUp = false; // not mended: back in the army until it is
    };
    std::map<int, SPulledBack> m_mapPulledBack;
    int m_idTarget = -1;
    float m_fTargetHitPoints = -1.0f;
    std::vector<int> m_aGivenUpTargets;
    // Set while targets are approached by move-and-engage orders instead of attack orders.
    bool m_bEngageTargets = false;
    // Target changes of the attack under way in a row whose given-up target lost no hit points.
    int m_cIdleTargetChanges = 0;
    // After an attack that found nothing in reach or made no headway, the next one waits.
    int m_tickNextAttack = 0;
    // Enough units stood at home but too few could reach an enemy: flyers are made first.
    bool m_bEnemyOutOfWalk = false;
    // Ground units at home that could walk to no enemy on the last turn, and whether the team saw
    // enemy flyers then.
    int m_cStranded = 0;
    bool m_bEnemyFlyersSeen = false;
    // The own army's units that hit air, counted on a turn that saw enemy flyers (else 0).
    int m_cAirHitters = 0;
    // A transport's errand: fetching units at home, flying them to a drop tile, coming back.
    struct STransportRun
    {
        enum EPhase
        {
            TR_LOADING,
            TR_FLYING,
            TR_RETURNING
        } phase = TR_LOADING;
        int cTurns = 0;
        std::vector<int> aCargo;
        // The tile the cargo is to be put out at, and those where it found no room.
        Game::STileIndex tiDrop;
        std::vector<Game::STileIndex> aRefused;
        // Loaded and ready, waiting at home for the player's other transports on a long flight.
        bool bReady = false;
    };
    std::map<int, STransportRun> m_mapTransportRuns;
    // The units of the run's load that are out count as crossing (and carried, once each).
    void NoteUnitsPutOut(const STransportRun& run);
    // Some transport puts its load out by the enemy: part of it is out, part still aboard.
    bool IsTransportPuttingOut() const;
    // Units sent across by a transport, a teleport, levitation or a warp gate, which join the
    // attack once they can walk to an enemy.
    std::vector<int> m_aCrossing;
    // Where levitating units hop over to ground that reaches the target, for each piece of
    // ground risers stand on (by GroundKey).
    struct SCrossing
    {
        int idTarget = -1;
        Game::STileIndex tiFrom, tiTo;
    };
    std::map<int, SCrossing> m_mapCrossings;
    // ---- speed (perfai) ----
    // The last search for a levitation crossing that found none: what it read (the region map
    // and its carving stamp, the target and its tile, the region the units stood in), so that it
    // is not searched again while none of it changed.
    struct SNoCrossing
    {
        const void* pRegions = nullptr;
        unsigned long long nStamp = 0;
        int idTarget = -1;
        int tiTarget = -1;
        int iRegionFrom = -1;
        bool operator==(const SNoCrossing&) const = default;
    };
    std::map<int, SNoCrossing> m_mapNoCrossings; // by GroundKey, as m_mapCrossings
    // ---- games that end: levitation hops ----
    // The tile each unit that rose is flying to; it stays up until it is there.
    std::map<int, Game::STileIndex> m_mapHopTo;
    // The unit rose to hop across and is not yet over the tile it flies to.
    bool IsMidHop(const Game::CUnit& unit) const;
    // Which crossing a riser takes: that of its stretch of ground, by the region of the first
    // riser there (iRegion), or, when it stands on blocked ground (down on a ridge), that of the
    // first of the risers down near it (idUnit), from where each hops off where it stands.
    static int GroundKey(int iRegion, int idUnit) { return iRegion >= 0 ? iRegion : -1 - idUnit; }
    // ---- games that end: levitating units rise as a group ----
    // The tick since which each group of risers down on a ridge (by GroundKey) has had one of
    // them ready to rise while it waits for the rest; it rises with those ready once it is long
    // ago.
    std::map<int, int> m_mapRiseWaitSince;
    // Whether the risers of one piece of ground rise now: cReady of the cGroup there are at the
    // crossing (bOnBlocked: down together on a ridge, and may rise at once).
    bool IsRiseReady(int nKey, int cReady, int cGroup, bool bOnBlocked);
    // ---- games that end: units that crossed wait for more ----
    // Units that crossed and can walk to an enemy start an attack once this many are over.
    int ArrivalsWorthSending() const;
    // The tick the first of those waiting on the far side arrived; -1: none waits.
    int m_tickFirstArrived = -1;
    // Mission tuning.
    bool m_bDisabled = false;
    int m_cAttackSizeSet = -1; // -1: the plan's, scaled by the difficulty
    float m_fProductionRate = 1.0f;
    float m_fProductionCredit = 0.0f;
    // Research waiting for its cost: its building, and the tick from which it waits.
    int m_idResearchWaiting = -1;
    int m_tickResearchWaitingSince = -1;
    // ---- research that never happens ----
    // Research buildings whose waiting research had its while of kept resources (ids, in order).
    std::vector<int> m_aResearchWaitedOut;
    // Whether the type is one of the plan's structures bound to a site (ComputerProduction.cpp):
    // the plan's types marked once as it is set, as the buildings' walks ask it of every building.
    bool IsSiteBoundType(Game::MO_TYPE type) const;
    std::bitset<Game::MO_TOTAL> m_siteBoundTypes;
    // ---- the whole game: a kind not made yet gets its turn ----
    // The armed kind not made yet whose first unit the army leaves its cost for: its factory,
    // its unit type, its cost there, the ticks kept for it so far; and the kinds that had their
    // turn (each kind has one).
    int m_idNewKindFactory = -1;
    int m_nNewKindType = -1;
    Game::SResources m_newKindCost;
    int m_ticksNewKindKept = 0;
    std::vector<int> m_aKindsGivenTurn;
    // ---- the whole game: the later ages' kinds, one unit of each (ComputerProduction.cpp) ----
    // Whether the army leaves what a research or a kind not made yet waits for: an army stands,
    // no units wait for a way to the enemy, and grunk comes in.
    bool KeepsForLaterWork(const Game::CPlayer& player) const;
    // The first of the plan's armed kinds of the second age on among the factory's designs that
    // the player never made and whose turn is to come, or runs now at this factory; null while
    // another factory's kind has its turn.
    const Game::CDesign* ChooseKindAwaitingItsTurn(const Game::CPlayer& player, const Game::CBuilding& factory,
                                                   const TPlanDesigns& aPlanDesigns) const;
    // The player's Gate Twins and the Gate Twins they split into (ComputerMobility.cpp).
    int CountOwnedGateTwins(const Game::CPlayer& player) const;
    // Transports on long flights: how many the player keeps while units are stranded, one more
    // once a flight from home is long (ComputerMobility.cpp).
    int TransportsWanted(const Game::CPlayer& player) const;
    // Whether a transport ready for a long flight waits for another of the player's transports,
    // on its way home or fetching a load, so that their loads land together (ComputerMobility.cpp).
    bool WaitsForOtherTransports(int idTransport) const;
    // The summoned units that joined the player, counted as made (ids, in order).
    std::vector<int> m_aSummonedCounted;
    float m_fRetreatThreshold = 0.0f;
    bool m_bRetreatOnKill = false;
    bool m_bRetreatOnAttack = false;
    float m_fStrengthSetOut = 0.0f; // of the current attack, waves that joined included
    float m_fStrengthLastTurn = 0.0f;
    int m_cAttackersLastTurn = 0;
    int m_idIntruder = -1;
    struct SStallWatch
    {
        float fHitPoints = -1.0f;
        int cTurns = 0;
    };
    std::map<int, SStallWatch> m_mapIntruderWatch;
    // Intruders the defenders could not hurt; the base does not wait on them any more.
    std::vector<int> m_aGivenUpIntruders;
    std::vector<int> m_aIdlePeons;
    // The copy of the turn's peon ids that PutPeonsToWork walks, its room kept between turns.
    std::vector<int> m_aPeonsPutToWork;
    // The peons' ids as TurnPeonIds last picked them in the turn under way, and the length of the unit
    // list then; a turn asks for them many times (see TurnPeonIds).
    bool m_bInTurn = false;
    mutable std::vector<int> m_aTurnPeonIds;
    mutable std::vector<Game::CUnit*> m_apTurnPeons;
    mutable int m_cTurnUnits = -1;
    // The peons' errands were counted as offered: they stay so for the whole game.
    bool m_bPeonTasksOffered = false;
    // The peon sent to repair a building, and the building; -1: none.
    int m_idRepairer = -1;
    // Peons found standing with grunk they could not unload, at the start of the last turn.
    int m_cStuckCarriers = 0;
    int m_idRepaired = -1;
    // Capture the flag: flag ids by their player's id, and the unit that runs for a flag.
    std::map<int, int> m_mapFlags;
    int m_idFlagRunner = -1;
    bool m_bRunnerHomeward = false;
    // The enemy carrier the units at home went after last, -1 for none.
    int m_idCarrierChased = -1;
    // The own flag was away from home on the last turn, and the enemies' captures then.
    bool m_bOwnFlagAway = false;
    int m_cEnemyCaptures = 0;
    // Special orders: the tick from which each unit may use its next one.
    std::map<int, int> m_mapNextSpecialTick;
    // The plan's structures bound to a kind of site are tried from this place on, set once per
    // game, so that players with few sites build different ones.
    int m_iSiteBoundFirst = -1;
    // The sum of the plan's unit shares (the length of its repeating sequence), set with the plan,
    // and each unit's first place in the sequence.
    int m_cPlanShares = 0;
    std::vector<int> m_aPlanShareStarts;
    // The whole game: the kinds of site near the start are noted once.
    bool m_bSitesNoted = false;
    // ---- peons' other work ----
    // The peon on each errand; -1: none.
    int m_idRecruiter = -1;
    int m_idConverter = -1;
    int m_idDisassembler = -1;
    // The tick pipes were last laid towards a hut, -1 before any.
    int m_tickHutPipesLaid = -1;
    // ---- hut conversion ----
    // The tick the last conversion order was taken, -1 before any.
    int m_tickHutConversionOrdered = -1;
    // A hut near the base as listed, with the range of its tiles in the list's tiles: the hut's
    // kind and tile give them, and the hut met on that tile with that id has both as when listed.
    struct SNearHut
    {
        int nDistance2 = 0;
        int id = -1;
        Game::STileIndex ti;
        int iFirstTile = 0;
        int cTiles = 0;
    };
    // The huts that stand within reach of the base, nearest first (the lowest id among equals),
    // as listed for that base tile when the hut finder had counted so many changes.
    struct SNearHuts
    {
        Game::STileIndex tiBase;
        unsigned cFinderChanges = 0;
        std::vector<SNearHut> aHuts;
        std::vector<Game::CGameTile*> apTiles;
    };
    SNearHuts m_nearHuts;
    // The room the tiles of a hut being listed are put in, kept between listings.
    Base::TList<Game::CGameTile> m_aHutTiles;
    // Own building yards by id: their work done when last seen to change (or to have a builder).
    struct SYardWatch
    {
        int ticksDone = 0;
        int tickSince = 0;
    };
    std::map<int, SYardWatch> m_mapYardWatch;
    // Road lines laid towards an enemy out of walking reach, the tick of the last, and the
    // player's road yards (id to tile) on the last turn.
    int m_cRoadLines = 0;
    int m_tickRoadsLaid = -1;
    std::map<int, int> m_mapRoadYards;
    // ---- roads: the paving peon sent for grunk ----
    // The peon sent for grunk (-1 for none) and when, and the peons seen standing out of grunk by
    // their road plans (id to the tick first seen so).
    int m_idRoadFetcher = -1;
    int m_tickRoadFetcherSent = -1;
    std::map<int, int> m_mapRoadPeonWaiting;
    // ---- coverage: disassembling enemy buildings ----
    // The tick a peon was last sent to take down an enemy building, -1 before any.
    int m_tickEnemyDisassembleSent = -1;
    // ---- lists a turn makes afresh (ComputerArmy.cpp, ComputerAbilities.cpp), kept between
    // turns so that their room is reused ----
    std::vector<Game::CMapObj*> m_aTurnArmyListed;
    std::vector<Game::CUnit*> m_aTurnArmy;
    std::vector<Game::CUnit*> m_aTurnHome;
    std::vector<int> m_aTurnArmyIds;
    // The attackers that FocusFire commanded (Attack), and the attackers on the map and those
    // gathered at the target (GatherAttackers).
    std::vector<int> m_aTurnFocused;
    std::vector<Game::CUnit*> m_aTurnGathering;
    std::vector<Game::CUnit*> m_aTurnGathered;
    std::vector<Game::CUnit*> m_aTurnUnitsListed;
    Base::TStack<Game::COrderType> m_aTurnOrderTypes;
    std::vector<int> m_aTurnSpecials;
    std::vector<int> m_aTurnSpecialsMay;
    std::vector<std::pair<const Game::CDesign*, uint64_t>> m_aTurnDesignsKnown;
    // The designs whose specials were worked out in an earlier turn (UseSpecialOrders).
    std::vector<SDesignSpecials> m_aDesignSpecials;
    // The offered order types below 64 as bits, and the count of types offered they were read at
    // (UseSpecialOrders): types offered are never forgotten, so the same count means the same ones.
    uint64_t m_maskOffered = 0;
    size_t m_cOfferedAtMask = 0;
    // The designs a factory can make, listed afresh by ChooseDesign (ComputerProduction.cpp).
    Base::TList<Game::CDesign> m_aFactoryDesigns;
    // The turn's factories (QueueUnits), the site structures by age (ChooseSiteStructure) and the
    // tiles of the own buildings (FindEnemyBuildingBySide).
    std::vector<Game::CMapObj*> m_aTurnFactories;
    mutable std::vector<std::pair<int, Game::MO_TYPE>> m_aTurnSiteTypesByAge;
    // The site structures the store cannot pay now (ChooseSiteStructure) and the free sites in
    // reach, by distance (FindFreeSite).
    mutable std::vector<Game::MO_TYPE> m_aTurnSiteTypesUnpaid;
    struct SSiteCandidate
    {
        int n;
        int id;
        Game::STileIndex ti;
    };
    mutable std::vector<SSiteCandidate> m_aTurnSiteCandidates;
    mutable std::vector<Game::STilePos> m_aTurnOwnTiles;
    // The live yards and site plans in id order, listed afresh by each walk of a turn that
    // destroys none while it runs (the yard watches, the road count, the stalled plans).
    std::vector<Game::CMapObj*> m_aTurnYardsListed;
    std::vector<Game::CMapObj*> m_aTurnPlansListed;
    // The lists of designs met and the plan's designs among each (PlanDesignsAmong); emptied
    // when the plan is set.
    struct SPlanDesignsAmong
    {
        std::vector<const Game::CDesign*> aListed;
        TPlanDesigns aPlanDesigns;
        // The plan's units with a design among those listed, in the plan's order: the share
        // sequence asks only these.
        std::vector<size_t> aUnitsListed;
    };
    std::vector<SPlanDesignsAmong> m_aPlanDesignsKnown;
};

} // namespace Ai

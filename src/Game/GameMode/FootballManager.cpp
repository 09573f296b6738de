/*
 * Runs the rounds of the football game from a periodic step and from calls by the bombs.
 * StartRound sets the end ticks, makes every registered bomb live and kicks it off; factories are
 * held until the buy period ends. A round ends when no live bomb is left, when one team alone
 * still has units, or when time runs out with no live bomb planted. Ending it schedules each
 * player's reset and payout, and the resets lead to the next StartRound. The round-over flag makes
 * sure that a round is ended and paid out once.
 */
#include "Game/GameMode/FootballManager.h"

#include "Game/Economy/AssetNetwork.h"
#include "Game/Game.h"
#include "Game/GameMode/Football.h"
#include "Game/GameMode/Goal.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechDesign.h"
#include "outside/Base/Assert.h"

#include <algorithm>
#include <map>

namespace Game
{

namespace
{

constexpr int c_nExtraStorage = 100000;
constexpr float c_fFootballUpgradeRange = 20.0f;
constexpr int c_nFootballUpgradeFixed = 50;

class CFootballManagerImpl;
// Null outside a football game; CreateFootballManager sets it and DestroyFootballManager deletes
// the object.
CFootballManagerImpl* s_pManager = nullptr;

// 100 ticks make a second, so 1500 ticks give 15.0.
float TicksToSeconds(int ticks)
{
    return float(ticks) / 100.0f;
}

bool HasUnits(const IGameTeam* pTeam)
{
    const Base::TList<IGamePlayer>& aPlayers = pTeam->GetGamePlayers();
    for (int i = 0; i < aPlayers.Count(); ++i)
        if (!aPlayers[i]->GetUnits().IsEmpty())
            return true;
    return false;
}

// The factories of the player's building table, in table order.
template <class TFn> void ForEachFactory(CPlayer* pPlayer, TFn fn)
{
    const Base::TList<CBuilding>& aBuildings = pPlayer->GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (CFactory* pFactory = aBuildings[i]->CastToFactory())
            fn(pFactory);
}

// The football game's rules: research is instant and free of stock, healing scales with the
// units' hit points, and the salvage yard upgrades faster and farther.
void ChangeRulesForFootball()
{
    // The edits change the global balance in place and some compound: a second run would scale
    // healing and halve the upgrade time again. CreateFootballManager runs this only when it makes
    // a manager.
    for (int i = 0; i < g_balance.m_aResearchTechOrder.Count(); ++i)
    {
        auto it = g_balance.m_mapResearchTechSettings.find(int(g_balance.m_aResearchTechOrder[i]));
        BASE_ASSERT_TEXT(it != g_balance.m_mapResearchTechSettings.end(), "pTechSetting");
        // A tech in the order list without a setting is skipped where asserts do not stop the
        // game.
        if (it == g_balance.m_mapResearchTechSettings.end())
            continue;
        SBalance::SResearchTechSetting& setting = it->second;
        setting.ticksResearchTime = 0;
        setting.fTechsInitial = 0.0f;
        setting.fTechsReserve = 0.0f;
        setting.ticksDelayPerTechProduced = -1;
        setting.ticksDelayPerTechProducedIfOld = -1;
    }
    // With a modifier of 2, a heal rate of 3 becomes 6, so healing takes as long as before in
    // relation to the larger hit points.
    const float fModifier = g_balance.fGlobalHitPointModifierUnits;
    for (float& fRate : g_balance.m_afMechanicHealRate)
        fRate *= fModifier;
    g_balance.fPassiveHealInitial *= fModifier;
    // The larger value wins, so a balance that already reaches farther is not cut back.
    g_balance.fSalvageUpgradeRange = std::max(g_balance.fSalvageUpgradeRange, c_fFootballUpgradeRange);
    g_balance.ticksSalvageUpgradeDuration /= 2;
    g_balance.nSalvageUpgradeFixed = c_nFootballUpgradeFixed;
    // The techs' reserves follow the changed settings.
    CTechDesign::RegisterAllTechDesigns();
}

class CStartRoundEvent final : public ISimpleEventHandler
{
public:
    int Fire(void*) override
    {
        // The manager is looked up when the event fires, so an event that outlives it does
        // nothing.
        if (CFootballManager* pManager = CFootballManager::TheFootballManager())
            pManager->StartRound();
        return -2;
    }
};

class CFootballManagerImpl final : public CFootballManager
{
public:
    CFootballManagerImpl() = default;
    ~CFootballManagerImpl() override
    {
        // The time line must not keep a step that is a member of the object being deleted.
        if (m_step.IsInTimeLine())
            m_step.RemoveFromTimeLine();
    }

    void Start()
    {
        // The first round goes through the event queue instead of starting inside the manager's
        // creation.
        if (g_pSimpleEvents)
            g_pSimpleEvents->ScheduleEvent(new CStartRoundEvent(), 0);
        if (g_pTimeLine)
            m_step.AddToTimeLine(c_ticksFirstStep);
    }

    void RegisterFootball(CFootball* pBomb) override
    {
        m_aBombs.Add(pBomb);
        // A bomb registered in the middle of a round counts for that round at once.
        m_aLiveBombs.Add(pBomb);
    }
    void UnregisterFootball(CFootball* pBomb) override
    {
        m_aBombs.Remove(pBomb);
        m_aLiveBombs.Remove(pBomb);
        // Destroying the last live bomb ends the round, but not while the game is torn down, when
        // no resets or payouts may be scheduled any more.
        if (m_aLiveBombs.IsEmpty() && !CGame::IsGameBeingDestroyed())
            EndRound();
    }
    void OnBombExploded(CGoalImpl* pSite, CFootball* pBomb, IGamePlayer* pPlanter, IGamePlayer* pSiteOwner) override;
    void AddPoint(IGamePlayer* pPlayer) override
    {
        // Points have to arrive before the round is ended, because ending it turns them into
        // payouts and clears them. OnBombExploded therefore reports its goal before it calls
        // EndRound.
        BASE_ASSERT_TEXT(!m_bRoundOver, "!m_bRoundOver");
        // Points are kept by team; a player without a team scores none.
        const IGameTeam* pTeam = pPlayer ? pPlayer->GetTeam() : nullptr;
        if (pTeam)
            ++m_mapRoundPoints[pTeam->GetId()];
    }
    void RegisterGoal(CGoalImpl* pSite, bool bAdd) override
    {
        if (bAdd)
            m_aGoals.Add(pSite);
        else
            m_aGoals.Remove(pSite);
    }
    int GetRoundStartTick() const override { return m_tickRoundStart; }
    const Base::TList<CFootball>& GetFootballs() const override { return m_aBombs; }
    const Base::TList<CFootball>& GetLiveFootballs() const override { return m_aLiveBombs; }
    const Base::TList<CGoalImpl>& GetGoals() const override { return m_aGoals; }
    void OnPlayerCreated(IGamePlayer* pPlayer) override;
    void StartRound() override;
    bool IsRoundOver() const override { return m_bRoundOver; }
    int GetRoundPoints(int idTeam) const override
    {
        auto it = m_mapRoundPoints.find(idTeam);
        return it != m_mapRoundPoints.end() ? it->second : 0;
    }

private:
    class CStep final : public ITriggerable
    {
    public:
        explicit CStep(CFootballManagerImpl* pOwner) : m_pOwner(pOwner) {}
        void OnTriggered() override
        {
            m_pOwner->Step();
            // The step is added again after its work, so the steps go on between rounds too, where
            // the round-over flag keeps them from ending anything twice.
            if (!IsInTimeLine())
                AddToTimeLine(c_ticksStepPeriod);
        }
        void OnTimeLineDestroyed() override {}
        Base::CString GetDescription() const override { return Base::CString(u"CFootballManager"); }

    private:
        CFootballManagerImpl* m_pOwner;
    };

    void Step();
    void EndBuyPeriod();
    bool ContinueRound();
    void AwardEliminationWin(const IGameTeam* pTeam);
    void EndRound();
    void EndRoundTimedOut();
    void ScheduleResets();
    void ShareRoundRewards();
    bool IsAnyLiveBombPlanted() const;

    Base::TList<CFootball> m_aBombs;
    // The bombs still in play this round: an explosion takes a bomb out, and StartRound fills the
    // list again from m_aBombs.
    Base::TList<CFootball> m_aLiveBombs;
    Base::TList<CGoalImpl> m_aGoals;
    std::map<int, int> m_mapRoundPoints; // by team id
    // Set before resets and payouts are scheduled, cleared by StartRound.
    bool m_bRoundOver = false;
    int m_tickRoundStart = -1;
    int m_tickRoundEnd = 0;
    // Zero once the end of the buy period has been handled.
    int m_tickBuyPeriodEnd = 0;
    CStep m_step{this};
};

void CFootballManagerImpl::OnPlayerCreated(IGamePlayer* pPlayer)
{
    CPlayer* pCPlayer = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    if (!pCPlayer)
        return;
    // The store stands alone: a pipe network without pipes would never be destroyed.
    CAssetNetwork* pNetwork = CAssetNetwork::Create(pCPlayer, nullptr);
    // The extra storage belongs to a network made for this player alone, so each created player
    // gets its own.
    pNetwork->AddCapacity(c_nExtraStorage);
    pCPlayer->GiveStartingResources();
}

void CFootballManagerImpl::StartRound()
{
    const int tickNow = ITimeLine::s_ticksNow;
    // Every player's reset asks in the same tick; the first starts the round.
    if (m_tickRoundStart == tickNow)
        return;
    m_bRoundOver = false;
    m_tickRoundStart = tickNow;
    // The buy period comes on top of the playing time. With 1000 and 6000 ticks, a round started
    // at 2000 ends its buy period at 3000 and its time at 9000.
    m_tickRoundEnd = tickNow + g_balance.ticksUnitBuyPeriod + g_balance.ticksMaxRoundTime;
    m_tickBuyPeriodEnd = tickNow + g_balance.ticksUnitBuyPeriod;
    if (g_psinkGFX)
        g_psinkGFX->OnFootballRoundStarted(TicksToSeconds(g_balance.ticksUnitBuyPeriod));

    m_aLiveBombs.RemoveAll();
    for (int i = 0; i < m_aBombs.Count(); ++i)
        m_aLiveBombs.Add(m_aBombs[i]);
    // A copy is walked because a bomb that is destroyed meanwhile removes itself from the live
    // list.
    const Base::TList<CFootball> aKickoff = m_aLiveBombs;
    for (int i = 0; i < aKickoff.Count(); ++i)
        aKickoff[i]->Kickoff();

    if (g_psinkTethraClient)
        g_psinkTethraClient->OnFootballRoundReset();
    if (g_psinkAi)
        g_psinkAi->OnFootballRoundReset();

    // Factories hold their queues through the buy period.
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        ForEachFactory(g_aPlayers[i], [](CFactory* pFactory) {
            // A worker that already has a disable request gets no second one, since EndBuyPeriod
            // takes back only one.
            if (pFactory->GetWorker().GetDisableRequestCount() == 0)
                pFactory->GetWorker().DisableAutoStart();
        });
}

void CFootballManagerImpl::EndBuyPeriod()
{
    // Cleared first, so that later steps do not end the same buy period again.
    m_tickBuyPeriodEnd = 0;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        ForEachFactory(g_aPlayers[i], [](CFactory* pFactory) {
            if (g_psinkGFX)
                g_psinkGFX->SetFootballScoreTime(g_balance.ticksMaxRoundTime / 100);
            if (pFactory->GetWorker().GetDisableRequestCount() > 0)
                pFactory->GetWorker().EnableAutoStart();
        });
}

// The order decides which ending counts: a team left alone with units wins even if the time has
// run out in the same step.
void CFootballManagerImpl::Step()
{
    if (m_tickBuyPeriodEnd != 0 && ITimeLine::s_ticksNow >= m_tickBuyPeriodEnd)
        EndBuyPeriod();
    if (!ContinueRound())
        EndRound();
    // A planted bomb keeps the round going past its time.
    else if (m_tickRoundEnd < ITimeLine::s_ticksNow && !IsAnyLiveBombPlanted())
        EndRoundTimedOut();
}

bool CFootballManagerImpl::IsAnyLiveBombPlanted() const
{
    for (int i = 0; i < m_aLiveBombs.Count(); ++i)
        if (m_aLiveBombs[i]->IsPlanted())
            return true;
    return false;
}

// False when the round is over or has just been won by elimination. Teams are counted only once
// some player has no units. If one of two allies has lost everything and the other has not, both
// teams still count and the round goes on; when the second falls too, the other team wins.
bool CFootballManagerImpl::ContinueRound()
{
    // Early in a round players may not have units yet, so nobody is eliminated during the grace
    // ticks.
    if (ITimeLine::s_ticksNow - m_tickRoundStart < c_ticksEliminationGrace)
        return true;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        if (m_bRoundOver)
            return false;
        if (!g_aPlayers[i]->GetUnits().IsEmpty())
            continue;
        const IGameTeam* pSurvivor = nullptr;
        int cTeamsWithUnits = 0;
        for (int t = 0; t < g_aTeams.Count(); ++t)
            if (HasUnits(g_aTeams[t]))
            {
                ++cTeamsWithUnits;
                pSurvivor = g_aTeams[t];
            }
        // With no units on any side the count is 0 and nobody wins here; the round then runs to
        // its time limit.
        if (cTeamsWithUnits == 1 && !m_aLiveBombs.IsEmpty())
        {
            AwardEliminationWin(pSurvivor);
            return false;
        }
    }
    return true;
}

// Every live bomb counts as a goal for the team left alone with units.
void CFootballManagerImpl::AwardEliminationWin(const IGameTeam* pTeam)
{
    const Base::TList<CFootball> aBombs = m_aLiveBombs;
    // The game-over test is repeated for each bomb because a goal can decide the game, after which
    // no more are given. The list is a copy, as events may change the live bombs.
    for (int i = 0; i < aBombs.Count() && !CGame::IsGameOver(); ++i)
    {
        CFootball* pBomb = aBombs[i];
        IGamePlayer* pScorer = nullptr;
        // The goal goes to the player carrying the bomb, else to the one with the nearest unit on
        // the map, else to a random player of the team.
        if (CMisEntity* pCarrier = pBomb->GetCarrier())
            pScorer = pCarrier->GetGamePlayer();
        else if (pBomb->GetTile())
        {
            float fBest = 10000000.0f;
            const SPos posBomb = pBomb->GetPos();
            const Base::TList<IGamePlayer>& aPlayers = pTeam->GetGamePlayers();
            for (int p = 0; p < aPlayers.Count(); ++p)
            {
                const Base::TList<CUnit>& aUnits = aPlayers[p]->GetUnits();
                for (int u = 0; u < aUnits.Count(); ++u)
                    if (aUnits[u]->IsOnMap())
                    {
                        const float fDist = aUnits[u]->GetPos().Dist(posBomb);
                        // On equal distance the unit found first keeps the goal.
                        if (fDist < fBest)
                        {
                            fBest = fDist;
                            pScorer = aPlayers[p];
                        }
                    }
            }
        }
        // Reached for a bomb that is neither carried nor on the map, or when none of the team's
        // units is on the map.
        if (!pScorer)
        {
            const Base::TList<IGamePlayer>& aPlayers = pTeam->GetGamePlayers();
            if (!aPlayers.IsEmpty())
                pScorer = aPlayers[CGame::RandNumGen().Random(aPlayers.Count())];
        }
        if (CPlayer* pCPlayer = pScorer ? pScorer->CastToPlayer() : nullptr)
            pCPlayer->OnFootballEvent();
        // The bomb's next kick-off goes to a side opposing the winner.
        pBomb->ChooseHomePlayer(pTeam);
    }
}

void CFootballManagerImpl::ScheduleResets()
{
    // These resets bring about the next round: each one asks for StartRound, which answers the
    // first request of a tick and ignores the rest.
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        g_aPlayers[i]->ScheduleRoundReset();
}

void CFootballManagerImpl::EndRound()
{
    if (m_bRoundOver)
        return;
    // Set before the calls below, so that anything they set off which tries to end the round again
    // returns at once.
    m_bRoundOver = true;
    ScheduleResets();
    ShareRoundRewards();
}

void CFootballManagerImpl::EndRoundTimedOut()
{
    if (m_bRoundOver)
        return;
    m_bRoundOver = true;
    if (g_psinkGFX)
        g_psinkGFX->OnFootballRoundTimedOut();
    ScheduleResets();
    ShareRoundRewards();
}

// Each player is paid by the team's part of all points. With 3 points against 1, every player of
// the first team gets a share of 0.75 and every player of the other 0.25; the share is not split
// among teammates. A round without points gives 0 to all.
void CFootballManagerImpl::ShareRoundRewards()
{
    float fTotal = 0.0f;
    for (const auto& entry : m_mapRoundPoints)
        fTotal += float(entry.second);
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        const IGameTeam* pTeam = g_aPlayers[i]->GetTeam();
        const float fShare = fTotal > 0.0f && pTeam ? float(GetRoundPoints(pTeam->GetId())) / fTotal : 0.0f;
        g_aPlayers[i]->ScheduleRoundPayout(fShare);
    }
    // Cleared only after the last share is worked out, so the next round counts from nothing.
    m_mapRoundPoints.clear();
    // The clock gets the seconds until the respawn, or -1 when no further round follows.
    if (g_psinkGFX)
        g_psinkGFX->SetFootballClock(CGame::IsGameOver() ? -1 : g_balance.ticksRoundRespawn / 100);
}

void CFootballManagerImpl::OnBombExploded(CGoalImpl* pSite, CFootball* pBomb, IGamePlayer* pPlanter,
                                          IGamePlayer* pSiteOwner)
{
    // Leaving the unit and the map may release the bomb, which is still used below.
    Base::TRef<CMisEntity> rBomb = pBomb;
    // Taken out first, so that the test at the end sees whether other bombs are still in play.
    // With two bombs, the first explosion scores and the round goes on.
    m_aLiveBombs.Remove(pBomb);
    if (CMisEntity* pCarrier = pBomb->GetCarrier())
        if (CUnit* pUnit = pCarrier->CastToUnit())
            pUnit->SetCarriedBomb(nullptr);
    // This clears the bomb's planted state, so planter and site are used from the parameters from
    // here on.
    pBomb->SetTile(nullptr);
    // A bomb that goes off after the round has ended leaves the map but scores nothing and keeps
    // its home player.
    if (!m_bRoundOver)
    {
        if (CPlayer* pOwner = pSiteOwner ? pSiteOwner->CastToPlayer() : nullptr)
            pOwner->OnGoalConceded();
        if (CPlayer* pScorer = pPlanter ? pPlanter->CastToPlayer() : nullptr)
            pScorer->OnGoalScoredAt(pSite, pSiteOwner);
        // The side that conceded the goal gets the next kick-off.
        pBomb->SetHomePlayer(pSite, pPlanter, pSiteOwner);
    }
    if (m_aLiveBombs.IsEmpty())
        EndRound();
}

} // namespace

CFootballManager* CFootballManager::TheFootballManager()
{
    return s_pManager;
}

void CreateFootballManager()
{
    // Calling this again while a manager exists, or in another game type, changes nothing.
    if (s_pManager || CGame::GameSettings()->core.nGameType != SGameSettings::GT_FOOTBALL)
        return;
    s_pManager = new CFootballManagerImpl();
    // The rules are changed before the first round is scheduled, so it already runs under them.
    ChangeRulesForFootball();
    s_pManager->Start();
}

void DestroyFootballManager()
{
    CFootballManagerImpl* pManager = s_pManager;
    // Cleared before the deletion, so that code reached from the destructor finds no manager
    // instead of a half-destroyed one.
    s_pManager = nullptr;
    delete pManager;
}

// Valid only while a football manager exists. The list is the manager's own and changes as bombs
// explode or are destroyed, so copy it before a walk that can cause either.
const Base::TList<CFootball>& CGame::Footballs(bool bLiveOnly)
{
    BASE_ASSERT(s_pManager);
    return bLiveOnly ? s_pManager->GetLiveFootballs() : s_pManager->GetFootballs();
}

const Base::TList<CGoalImpl>& CGame::FootballGoals()
{
    BASE_ASSERT(s_pManager);
    return s_pManager->GetGoals();
}

} // namespace Game

// CFootballManager: the rounds of the football game, one manager per game of that type. It knows
// every bomb and bomb site, runs the round clock with its buy period (factories hold their queues),
// ends a round when the last live bomb exploded, when one team alone has units left or when the
// time is up (a planted bomb holds the round open), counts the teams' round points and shares the
// round rewards out to the players.
//
//   if (CFootballManager* p = CFootballManager::TheFootballManager()) p->AddPoint(pPlayer);
//
// The players carry out the resets and payouts (Player.h); the match ends by the game's victory
// check against the settings' goals count.
#pragma once

#include "base/List.h"

namespace Game
{

class CFootball;
class CGoalImpl;
class IGamePlayer;

class CFootballManager
{
public:
    static constexpr int c_ticksFirstStep = 10;
    static constexpr int c_ticksStepPeriod = 5;
    // Elimination ends no round before this many ticks.
    static constexpr int c_ticksEliminationGrace = 2000;

    // Null when the game is not a football game.
    static CFootballManager* TheFootballManager();

    virtual void RegisterFootball(CFootball* pBomb) = 0;
    virtual void UnregisterFootball(CFootball* pBomb) = 0;
    virtual void OnBombExploded(CGoalImpl* pSite, CFootball* pBomb, IGamePlayer* pPlanter,
                                IGamePlayer* pSiteOwner) = 0;
    // One point for the player's team this round.
    virtual void AddPoint(IGamePlayer* pPlayer) = 0;
    virtual void RegisterGoal(CGoalImpl* pSite, bool bAdd) = 0;
    virtual int GetRoundStartTick() const = 0;
    virtual const Base::TList<CFootball>& GetFootballs() const = 0;
    virtual const Base::TList<CFootball>& GetLiveFootballs() const = 0;
    virtual const Base::TList<CGoalImpl>& GetGoals() const = 0;
    // A new player gets a store of its own and the start resources.
    virtual void OnPlayerCreated(IGamePlayer* pPlayer) = 0;
    // Once a tick at most; the players' resets all ask for it.
    virtual void StartRound() = 0;
    virtual bool IsRoundOver() const = 0;
    // The team's points this round.
    virtual int GetRoundPoints(int idTeam) const = 0;

protected:
    virtual ~CFootballManager() = default;
};

// While a game is prepared: a manager for a football game, with the football rules changes.
void CreateFootballManager();
// At the game's teardown.
void DestroyFootballManager();

} // namespace Game

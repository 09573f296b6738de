// CFootball: the bomb of the football game. It lies on the map at the start of a round (its
// kick-off tile near its home player's base), is carried in a unit's "bomb" variable, planted by
// the carrier at an enemy bomb site and explodes after a countdown, unless a defender picks it up
// first (taking a planted bomb off the map defuses it). Every 150 ticks it tells the front end
// when a team sees it again after 1000 ticks without.
//
//   CFootball* p = CFootball::Create(pHomePlayer);   // off the map until the first kick-off
//
// The round manager (FootballManager.h) counts the goals and kicks the bombs off.
#pragma once

#include "Game/Mission/CarriedEntity.h"

#include <map>

namespace Game
{

class CGoalImpl;
class CUnit;
class IGameTeam;

class CFootball : public CCarriedEntity
{
public:
    static constexpr int c_ticksSightingPeriod = 150;
    static constexpr int c_ticksUnseenToAnnounce = 1000;
    static constexpr int c_nKickoffSearchRadius = 10;

    // A new bomb whose home player is the player; registered with the round manager.
    static CFootball* Create(IGamePlayer* pHomePlayer);
    // The same for the map-object loader, without a home player.
    static CFootball* Create(STileIndex ti, Base::CInStream* pLoad);

    static const Base::CString& CarrierVariableName();
    Base::CString GetCarrierVariableName() const override { return CarrierVariableName(); }
    // A planted bomb is out of reach of the planter's team.
    bool CanBePickedUpBy(CMisEntity* pUnit) override;

    // Puts the bomb down at its home player's side for a new round.
    void Kickoff();
    // The next kick-off is at the site owner's side.
    void SetHomePlayer(CGoalImpl* pSite, IGamePlayer* pPlanter, IGamePlayer* pSiteOwner);
    // The home player becomes a random player of a random enemy team of the team.
    void ChooseHomePlayer(const IGameTeam* pTeam);
    // The carrier plants the bomb at the site: the countdown starts.
    void Plant(CGoalImpl* pSite);
    bool IsPlanted() const { return m_tickExplosion != -1 && m_pTargetSite; }
    CGoalImpl* GetTargetSite() const { return m_pTargetSite; }
    IGamePlayer* GetHomePlayer() const { return m_pHomePlayer; }
    int GetExplosionTick() const { return m_tickExplosion; }
    // The planter while planted, else the bomb's own owner.
    IGamePlayer* GetScoringPlayer() const;
    // Seconds until the explosion, -1 while not planted.
    float GetCountdownSeconds() const;

    // ---- map object ----
    const IGamePlayer* GetGamePlayer() const override { return GetScoringPlayer(); }
    IGamePlayer* GetGamePlayer() override { return GetScoringPlayer(); }
    const IGameTeam* GetGameTeam() const override;
    IGameTeam* GetGameTeam() override;
    bool IsRenderable() const override { return true; }
    bool IsRememberedWhenUnseen() const override { return true; }
    // Off the map the planted state is cleared: a picked-up bomb is defused.
    void SetTile(CGameTile* pTile) override;
    void Destroy() override;

private:
    class CPing final : public ITriggerable
    {
    public:
        explicit CPing(CFootball* pOwner) : m_pOwner(pOwner) {}
        void OnTriggered() override;
        void OnTimeLineDestroyed() override {}
        Base::CString GetDescription() const override { return Base::CString(u"CFootball sighting"); }

    private:
        CFootball* m_pOwner;
    };
    class CExplosionEvent;

    CFootball() = default;
    ~CFootball() override;
    void Register();
    void ClearPlanted();
    void OnExplosionEvent();
    void Ping(bool bKickoff);
    CGameTile* KickoffTile(IGamePlayer* pPlayer) const;

    IGamePlayer* m_pHomePlayer = nullptr;
    CGoalImpl* m_pTargetSite = nullptr;
    IGamePlayer* m_pPlanter = nullptr;
    int m_tickExplosion = -1;
    // The tick each team (by id) last saw the bomb.
    std::map<int, int> m_mapLastSeen;
    CPing m_ping{this};
};

} // namespace Game

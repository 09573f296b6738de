// The computer player in the game modes. Capture the flag: it finds the flags by the starts (each
// flag stands near its player's start, which every player knows) and keeps their ids; one army
// unit runs for the nearest enemy flag lying on the map and, once it carries it, brings it home
// onto its own flag; a unit goes onto its own flag lying away from home, which sends it home; and
// the units at home go after an enemy unit that carries their flag. Football: one army unit runs
// for the nearest bomb lying on the map (the round manager's) and carries it to the nearest enemy
// bomb site, where it is planted; the units at home go onto a bomb planted at their own site,
// which defuses it, and they go after an enemy that carries a bomb. Each round starts anew with a
// new runner.
#include "outside/AI/ComputerPlayer.h"

#include "outside/AI/ComputerSupport.h"
#include "Game/GameMode/Flag.h"
#include "Game/GameMode/Football.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/GameMode/Goal.h"
#include "Game/Movement/Orders.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <functional>
#include <type_traits>

namespace Ai
{

namespace
{

// Tiles around a start within which its player's flag is looked for.
constexpr int c_nFlagSearchRadius = 12;

Game::CFlagImpl* LookUpFlag(int id)
{
    Game::CMapObj* pObj = LookUpLive(id);
    return pObj ? dynamic_cast<Game::CFlagImpl*>(pObj) : nullptr;
}

// The flag standing near the start, or -1.
int FindFlagNear(Game::STileIndex tiStart)
{
    const Game::STilePos tpos(tiStart);
    int idBest = -1;
    for (int dy = -c_nFlagSearchRadius; dy <= c_nFlagSearchRadius; ++dy)
        for (int dx = -c_nFlagSearchRadius; dx <= c_nFlagSearchRadius; ++dx)
        {
            const Game::STilePos t(tpos.x + dx, tpos.y + dy);
            if (!t.IsOnMap())
                continue;
            Base::TLinkedList<Game::CMapObj>::Itr it(Game::STileIndex(t).GetGameTile()->GetObjs());
            for (Game::CMapObj* pObj = it.Current(); pObj; pObj = it.Next())
                if (pObj->GetType() == Game::MO_FLAG && !IsMarkedDestroyed(pObj) && (idBest < 0 || pObj->GetId() < idBest))
                    idBest = pObj->GetId();
        }
    return idBest;
}

} // namespace

bool CComputerPlayer::IsCaptureTheFlag()
{
    return Game::g_gsGameSettings.core.nGameType == Game::SGameSettings::GT_CAPTURE_THE_FLAG;
}

void CComputerPlayer::FindFlags()
{
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[i];
        const Game::STileIndex tiStart = Game::STileIndex::Unchecked(pOther->GetStartTile());
        if (m_mapFlags.count(pOther->GetId()) || !tiStart.IsOnMap())
            continue;
        const int idFlag = FindFlagNear(tiStart);
        if (idFlag >= 0)
            m_mapFlags[pOther->GetId()] = idFlag;
    }
}

// Without a runner, the first unit at home becomes one; the runner goes for the target when it
// stands idle or was homeward bound.
void CComputerPlayer::SendRunnerFor(const Game::CPlayer& player, const std::vector<Game::CUnit*>& aHome,
                                    Game::CUnit*& pRunner, Game::CMapObj* pTarget, float fTolerance)
{
    if (!pRunner && pTarget && !aHome.empty())
    {
        pRunner = aHome.front();
        m_idFlagRunner = pRunner->GetId();
        BASE_TRACE(c_nAiChannel, 3, u"%s sends %s for %s.\n", player.GetName().c_str(),
                   pRunner->GetDescription().c_str(), pTarget->GetDescription().c_str());
    }
    if (pRunner && pTarget && (pRunner->IsIdle() || m_bRunnerHomeward))
        pRunner->OrderMoveTo(Game::SMoveParams(pTarget->GetTileIndex(), fTolerance), true);
    m_bRunnerHomeward = false;
}

void CComputerPlayer::PlayCaptureTheFlag(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome)
{
    FindFlags();
    const auto itMine = m_mapFlags.find(player.GetId());
    Game::CFlagImpl* pMine = itMine != m_mapFlags.end() ? LookUpFlag(itMine->second) : nullptr;
    if (!pMine)
        return;
    NoteOwnFlagReturned(player, *pMine);
    // A unit that carries an enemy flag takes it home (its own flag must be there to capture).
    Game::CUnit* pRunner = TakeOverOwnCarrier(player, [](const Game::CUnit& unit) { return unit.CarriesFlag(); });
    if (pRunner && pRunner->CarriesFlag())
    {
        if (pRunner->IsIdle() || !m_bRunnerHomeward)
            pRunner->OrderMoveTo(Game::SMoveParams(pMine->GetHomeTile(), 0.5f), true);
        m_bRunnerHomeward = true;
    }
    else
    {
        // The runner goes for the nearest enemy flag lying on the map.
        Game::CFlagImpl* pTarget = nullptr;
        int nBest = 0;
        for (const auto& [idOwner, idFlag] : m_mapFlags)
        {
            Game::CFlagImpl* pFlag = LookUpFlag(idFlag);
            const Game::CPlayer* pOwner = Game::CPlayer::LookUpPlayer(idOwner);
            if (!pFlag || !pFlag->GetTile() || !pOwner || pOwner->GetTeam() == player.GetTeam())
                continue;
            const int n = TileDistance2(pMine->GetHomeTile(), pFlag->GetTileIndex());
            if (!pTarget || n < nBest)
            {
                pTarget = pFlag;
                nBest = n;
            }
        }
        SendRunnerFor(player, aHome, pRunner, pTarget, 0.5f);
    }
    std::erase(aHome, pRunner);

    // The own flag away from home: a unit at home goes onto it, or after the enemy carrying it.
    if (pMine->IsAtHome() || aHome.empty())
        return;
    if (pMine->GetTile())
    {
        aHome.front()->OrderMoveTo(Game::SMoveParams(pMine->GetTileIndex(), 0.5f), true);
        BASE_TRACE(c_nAiChannel, 3, u"%s sends %s to return its flag.\n", player.GetName().c_str(),
                   aHome.front()->GetDescription().c_str());
        aHome.erase(aHome.begin());
        return;
    }
    if (Game::CUnit* pCarrier =
            FindEnemyCarrier(player, [&](const Game::CUnit& unit) { return unit.GetFlagEntity() == pMine; }))
        AttackCarrier(player, *pCarrier, aHome);
}

void CComputerPlayer::NoteOwnFlagReturned(const Game::CPlayer& player, const Game::CFlagImpl& flag)
{
    // Back home with no enemy capture since the last turn: the team returned it (a capture
    // sends the captured flag home too).
    int cEnemyCaptures = 0;
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
        if (Game::g_aPlayers[i]->GetTeam() != player.GetTeam())
            cEnemyCaptures += Game::g_aPlayers[i]->GetFlagsCaptured();
    if (m_bOwnFlagAway && flag.IsAtHome() && cEnemyCaptures == m_cEnemyCaptures)
        BASE_TRACE(c_nAiChannel, 3, u"%s has its flag home again.\n", player.GetName().c_str());
    m_bOwnFlagAway = !flag.IsAtHome();
    m_cEnemyCaptures = cEnemyCaptures;
}

bool CComputerPlayer::IsFootball()
{
    return Game::g_gsGameSettings.core.nGameType == Game::SGameSettings::GT_FOOTBALL;
}

void CComputerPlayer::OnRoundReset()
{
    m_idFlagRunner = -1;
    m_bRunnerHomeward = false;
    if (const Game::CPlayer* pPlayer = LookUpLivePlayer())
        BASE_TRACE(c_nAiChannel, 3, u"%s plays a new round.\n", pPlayer->GetName().c_str());
}

void CComputerPlayer::PlayFootball(Game::CPlayer& player, std::vector<Game::CUnit*>& aHome)
{
    const Game::CFootballManager* pManager = Game::CFootballManager::TheFootballManager();
    if (!pManager)
        return;
    Game::CUnit* pRunner = TakeOverOwnCarrier(player, [](const Game::CUnit& unit) { return unit.CarriesBomb(); });
    const Base::TList<Game::CGoalImpl>& aGoals = pManager->GetGoals();
    const Base::TList<Game::CFootball>& aBombs = pManager->GetLiveFootballs();
    const Game::STileIndex tiBase = GetBaseTile(player);
    if (!tiBase.IsOnMap())
        return;
    auto nearest = [](const auto& aObjs, Game::STileIndex tiFrom, auto wanted) {
        std::remove_cvref_t<decltype(aObjs[0])> pBest = nullptr;
        int nBest = 0;
        for (int i = 0; i < aObjs.Count(); ++i)
        {
            auto* pObj = aObjs[i];
            if (!pObj || IsMarkedDestroyed(pObj) || !pObj->GetTile() || !wanted(*pObj))
                continue;
            const int n = TileDistance2(tiFrom, pObj->GetTileIndex());
            if (!pBest || n < nBest || (n == nBest && pObj->GetId() < pBest->GetId()))
            {
                pBest = pObj;
                nBest = n;
            }
        }
        return pBest;
    };
    if (pRunner && pRunner->GetBombEntity())
    {
        // The carrier takes the bomb to the nearest enemy site; next to it, the site plants it.
        Game::CGoalImpl* pSite = nearest(aGoals, pRunner->GetTileIndex(), [&](const Game::CGoalImpl& goal) {
            return goal.GetGameTeam() != player.GetTeam();
        });
        if (pSite && (pRunner->IsIdle() || !m_bRunnerHomeward))
            pRunner->OrderMoveTo(Game::SMoveParams(pSite->GetTileIndex(), 1.0f), true);
        m_bRunnerHomeward = true;
    }
    else
    {
        Game::CFootball* pBomb = nearest(aBombs, tiBase, [&](const Game::CFootball& bomb) { return !bomb.IsPlanted(); });
        SendRunnerFor(player, aHome, pRunner, pBomb, 1.0f);
    }
    std::erase(aHome, pRunner);

    // A bomb planted at an own site: the units at home go onto it.
    Game::CFootball* pPlanted = nearest(aBombs, tiBase, [&](const Game::CFootball& bomb) {
        const Game::CGoalImpl* pSite = bomb.GetTargetSite();
        return bomb.IsPlanted() && pSite && pSite->GetGameTeam() == player.GetTeam();
    });
    if (pPlanted)
    {
        for (Game::CUnit* pUnit : aHome)
            if (pUnit->IsIdle())
                pUnit->OrderMoveTo(Game::SMoveParams(pPlanted->GetTileIndex(), 1.0f), true);
        aHome.clear();
        return;
    }
    // An enemy carries a bomb: the units at home go after the carrier, which drops it.
    if (Game::CUnit* pCarrier = FindEnemyCarrier(player, [](const Game::CUnit& unit) { return unit.CarriesBomb(); }))
        AttackCarrier(player, *pCarrier, aHome);
}

Game::CUnit* CComputerPlayer::TakeOverOwnCarrier(const Game::CPlayer& player,
                                                 const std::function<bool(const Game::CUnit&)>& carries)
{
    Game::CMapObj* pObj = LookUpLive(m_idFlagRunner);
    Game::CUnit* pRunner = pObj ? pObj->CastToUnit() : nullptr;
    if (pRunner && carries(*pRunner))
        return pRunner;
    // Any unit of the player that walked over it picks it up: that one runs on with it.
    for (int id : SortedIds(player.GetUnits()))
    {
        Game::CMapObj* pOwn = LookUpLive(id);
        Game::CUnit* pUnit = pOwn ? pOwn->CastToUnit() : nullptr;
        if (pUnit && IsPlacedOnMap(pUnit) && carries(*pUnit))
        {
            m_idFlagRunner = id;
            m_bRunnerHomeward = false;
            BASE_TRACE(c_nAiChannel, 3, u"%s runs on with %s.\n", player.GetName().c_str(),
                       pUnit->GetDescription().c_str());
            return pUnit;
        }
    }
    return pRunner;
}

Game::CUnit* CComputerPlayer::FindEnemyCarrier(const Game::CPlayer& player,
                                               const std::function<bool(const Game::CUnit&)>& carries) const
{
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
    {
        const Game::CPlayer* pOther = Game::g_aPlayers[i];
        if (pOther->GetTeam() == player.GetTeam())
            continue;
        for (int id : SortedIds(pOther->GetUnits()))
        {
            Game::CMapObj* pObj = LookUpLive(id);
            Game::CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
            if (pUnit && IsPlacedOnMap(pUnit) && carries(*pUnit))
                return pUnit;
        }
    }
    return nullptr;
}

void CComputerPlayer::AttackCarrier(const Game::CPlayer& player, Game::CUnit& carrier, std::vector<Game::CUnit*>& aHome)
{
    bool bSent = false;
    for (Game::CUnit* pUnit : aHome)
        if (pUnit->HasWeapon() &&
            (pUnit->IsIdle() || pUnit->GetCurrentOrderType() != Game::COrderType(Game::OT_ATTACK)))
        {
            pUnit->Attack(carrier.GetId(), true);
            bSent = true;
        }
    if (bSent && carrier.GetId() != m_idCarrierChased)
        BASE_TRACE(c_nAiChannel, 3, u"%s sends its units at home after %s.\n", player.GetName().c_str(),
                   carrier.GetDescription().c_str());
    if (bSent)
        m_idCarrierChased = carrier.GetId();
    aHome.clear();
}

} // namespace Ai

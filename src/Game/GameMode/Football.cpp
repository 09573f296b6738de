/*
 * Moves one bomb through its round: kick-off, carrying, planting, countdown and explosion. The
 * planted state is the explosion tick, the target site and the planter together; taking the bomb
 * off the map clears all three, which is how a pick-up defuses it. Countdown events are not
 * cancelled but compare their tick with the bomb's when they fire. Scoring is left to the round
 * manager, which OnExplosionEvent calls, while a separate periodic ping tracks which teams can see
 * the bomb.
 */
#include "Game/GameMode/Football.h"

#include "Game/Combat/GenericExplosion.h"
#include "Game/Game.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/GameMode/Goal.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "GameBase/Balance.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// The kick-off point is kept at least this far from each map border.
constexpr float c_fKickoffEdge = 3.0f;

// A tile the drawn player's units could stand on.
bool IsKickoffTile(CGameTile* pTile, void* pData)
{
    const CMapObj* pProbe = static_cast<const CMapObj*>(pData);
    // Without a probe unit the tile only has to be empty and not steep.
    return pProbe ? pTile->IsTileNotOccupiedFor(pProbe) : pTile->IsEmpty() && !pTile->IsSteep();
}

} // namespace

// The countdown of one planting; a later planting of the same bomb schedules its own.
class CFootball::CExplosionEvent final : public ISimpleEventHandler
{
public:
    explicit CExplosionEvent(CFootball* pBomb) : m_rBomb(pBomb) {}
    int Fire(void*) override
    {
        // The reference keeps the object readable until the event fires, even if the bomb was
        // destroyed during the countdown.
        if (!m_rBomb->IsDestroyed())
            m_rBomb->OnExplosionEvent();
        return -2;
    }

private:
    Base::TRef<CFootball> m_rBomb;
};

CFootball* CFootball::Create(IGamePlayer* pHomePlayer)
{
    CFootball* pBomb = new CFootball();
    pBomb->m_pHomePlayer = pHomePlayer;
    // The bomb belongs to the neutral player and starts on no tile; the home player only decides
    // where it is kicked off.
    pBomb->Init(SCreateParams(MO_BOMB, STileIndex(), g_pNeutralPlayer));
    pBomb->Register();
    return pBomb;
}

CFootball* CFootball::Create(STileIndex ti, Base::CInStream* pLoad)
{
    CFootball* pBomb = new CFootball();
    SCreateParams params(MO_BOMB, ti, g_pNeutralPlayer);
    params.pLoadParams = pLoad;
    pBomb->Init(params);
    pBomb->Register();
    return pBomb;
}

CFootball::~CFootball()
{
    if (m_ping.IsInTimeLine())
        m_ping.RemoveFromTimeLine();
}

void CFootball::Register()
{
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->RegisterFootball(this);
    if (g_pTimeLine)
        m_ping.AddToTimeLine(c_ticksSightingPeriod);
}

const Base::CString& CFootball::CarrierVariableName()
{
    static const Base::CString s_strName(u"bomb");
    return s_strName;
}

bool CFootball::CanBePickedUpBy(CMisEntity* pUnit)
{
    // The opposing team may still take it, which defuses it. Every other refusal is left to the
    // base class.
    if (IsPlanted() && m_pPlanter && pUnit->GetGameTeam() == m_pPlanter->GetTeam())
        return false;
    return CCarriedEntity::CanBePickedUpBy(pUnit);
}

IGamePlayer* CFootball::GetScoringPlayer() const
{
    if (IsPlanted() && m_pPlanter)
        return m_pPlanter;
    // The base version is named outright because this class's GetGamePlayer calls back into this
    // method and would recurse without end.
    return const_cast<IGamePlayer*>(CMapObj::GetGamePlayer());
}

const IGameTeam* CFootball::GetGameTeam() const
{
    const IGamePlayer* pPlayer = GetScoringPlayer();
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

IGameTeam* CFootball::GetGameTeam()
{
    IGamePlayer* pPlayer = GetScoringPlayer();
    return pPlayer ? pPlayer->GetTeam() : nullptr;
}

float CFootball::GetCountdownSeconds() const
{
    if (!IsPlanted())
        return -1.0f;
    // There are 100 ticks to a second: an explosion at tick 5000 seen from tick 4250 gives 7.5.
    return float(m_tickExplosion - ITimeLine::s_ticksNow) / 100.0f;
}

void CFootball::SetHomePlayer(CGoalImpl*, IGamePlayer*, IGamePlayer* pSiteOwner)
{
    m_pHomePlayer = pSiteOwner;
}

void CFootball::ChooseHomePlayer(const IGameTeam* pTeam)
{
    if (!pTeam)
        return;
    // A team without enemies, or an enemy without players, leaves the home player as it is.
    const Base::TList<IGameTeam>& aEnemies = pTeam->GetOpponents();
    if (aEnemies.IsEmpty())
        return;
    // The enemy team is drawn first and then one of its players, so a player of a small team is
    // likelier to be chosen than one of a large team.
    const IGameTeam* pEnemy = aEnemies[CGame::RandNumGen().Random(aEnemies.Count())];
    const Base::TList<IGamePlayer>& aPlayers = pEnemy->GetGamePlayers();
    if (aPlayers.IsEmpty())
        return;
    m_pHomePlayer = aPlayers[CGame::RandNumGen().Random(aPlayers.Count())];
}

void CFootball::ClearPlanted()
{
    m_tickExplosion = -1;
    m_pTargetSite = nullptr;
    m_pPlanter = nullptr;
}

void CFootball::SetTile(CGameTile* pTile)
{
    // The base moves the bomb first, so the test below sees the new tile. A move from tile to tile
    // keeps the countdown.
    CCarriedEntity::SetTile(pTile);
    if (!GetTile())
        ClearPlanted();
}

void CFootball::Plant(CGoalImpl* pSite)
{
    CMisEntity* pCarrier = GetCarrier();
    BASE_ASSERT_TEXT(pCarrier, "pUnit");
    if (!pCarrier)
        return;
    Base::TRef<CMisEntity> rSelf = this;
    m_pTargetSite = pSite;
    // The planter is read while the bomb is still carried; once the unit lets go there is no
    // carrier to ask.
    m_pPlanter = pCarrier->GetGamePlayer();
    // The carrier lets go: the bomb lies beside it, counting down.
    if (CUnit* pUnit = pCarrier->CastToUnit())
        pUnit->SetCarriedBomb(nullptr);
    // The event below gets the same delay, so it fires on exactly this tick, and OnExplosionEvent
    // relies on that equality.
    m_tickExplosion = ITimeLine::s_ticksNow + g_balance.ticksCountdownPlantedBomb;
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleEvent(new CExplosionEvent(this), g_balance.ticksCountdownPlantedBomb);
    if (g_psinkGFX)
        g_psinkGFX->OnFootballPlanted(this, pSite);
}

void CFootball::OnExplosionEvent()
{
    // A pick-up meanwhile cleared the planting; a later planting has its own tick.
    if (m_tickExplosion != ITimeLine::s_ticksNow || !m_pTargetSite || !m_pPlanter)
        return;
    Base::TRef<CMisEntity> rSelf = this;
    // Copies are taken because the explosion or the manager can take the bomb off the map, and
    // SetTile then clears these members.
    CGoalImpl* pSite = m_pTargetSite;
    IGamePlayer* pPlanter = m_pPlanter;
    if (GetTile())
    {
        if (g_balance.fExplosionArea > 0.0f)
        {
            const SPos pos = GetPos();
            CGenericExplosion::CreateNeutral(pos.x, pos.y, g_balance.fExplosionDamage, g_balance.fExplosionArea,
                                             true, false, 1, 0);
        }
        if (CFootballManager* pManager = CFootballManager::TheFootballManager())
            pManager->OnBombExploded(pSite, this, pPlanter, pSite->GetGamePlayer());
    }
    // This also covers the paths where nothing took the bomb off the map, such as a bomb without a
    // tile or a game without a manager.
    ClearPlanted();
}

// Aims one to the left of the player's start and four further along y, so (50, 60) gives (49, 64),
// then looks for the nearest usable tile within the search radius. Returns null when the start or
// the aimed point is off the map.
CGameTile* CFootball::KickoffTile(IGamePlayer* pPlayer) const
{
    const STileIndex tiStart = STileIndex::Unchecked(pPlayer->GetStartTile());
    if (!tiStart.IsOnMap())
        return nullptr;
    SPos pos = tiStart.ToPos();
    pos.x -= 1.0f;
    pos.y += 4.0f;
    pos.ClipFromBorder(Base::SRect(c_fKickoffEdge, c_fKickoffEdge, c_fKickoffEdge, c_fKickoffEdge));
    const STileIndex tiPoint = pos.TileIndex();
    if (!tiPoint.IsOnMap())
        return nullptr;
    IGameMapObj* pProbe = pPlayer->GetProbeUnitAsMapObj();
    if (CGameTile* pTile = g_pMap->FindNearestTile(&IsKickoffTile, pProbe ? pProbe->CastToMapObj() : nullptr,
                                                   tiPoint, c_nKickoffSearchRadius))
        return pTile;
    // With no usable tile in reach the aimed tile serves, even if it is occupied.
    return tiPoint.GetGameTile();
}

void CFootball::Kickoff()
{
    // Without a home player the bomb stays where it is and keeps its state; only the sightings
    // start afresh.
    if (m_pHomePlayer)
    {
        // Clearing the tick makes a countdown left over from the last round come to nothing.
        ClearPlanted();
        IGamePlayer* pDrawn = m_pHomePlayer;
        if (const IGameTeam* pTeam = m_pHomePlayer->GetTeam())
        {
            const Base::TList<IGamePlayer>& aPlayers = pTeam->GetGamePlayers();
            if (!aPlayers.IsEmpty())
                pDrawn = aPlayers[CGame::RandNumGen().Random(aPlayers.Count())];
        }
        // The carrier has to let go before the bomb is put on its new tile, or it would be both
        // carried and on the map.
        if (CMisEntity* pCarrier = GetCarrier())
            if (CUnit* pUnit = pCarrier->CastToUnit())
                pUnit->SetCarriedBomb(nullptr);
        if (CGameTile* pTile = KickoffTile(pDrawn))
            SetTile(pTile);
    }
    m_mapLastSeen.clear();
    // Records the teams that see the bomb at kick-off without announcing it to them.
    Ping(true);
}

void CFootball::CPing::OnTriggered()
{
    m_pOwner->Ping(false);
    if (!m_pOwner->IsDestroyed() && !IsInTimeLine())
        AddToTimeLine(c_ticksSightingPeriod);
}

// Notes for each team that sees the bomb when it did so, and announces it after a long gap. A team
// last seeing it at tick 2000 gets an event at 3050 but none at 2900. A carried bomb is judged by
// its carrier's tile.
void CFootball::Ping(bool bKickoff)
{
    CGameTile* pTile = GetTile();
    CMisEntity* pCarrier = GetCarrier();
    if (!pTile && pCarrier)
        pTile = pCarrier->GetTile();
    if (!pTile || IsDestroyed())
        return;
    const CFootballManager* pManager = CFootballManager::TheFootballManager();
    const int tickRoundStart = pManager ? pManager->GetRoundStartTick() : 0;
    const int tickNow = ITimeLine::s_ticksNow;
    for (int i = 0; i < g_aTeams.Count(); ++i)
    {
        const CTeam* pTeam = g_aTeams[i];
        if (!pTile->IsViz(pTeam))
            continue;
        auto it = m_mapLastSeen.find(pTeam->GetId());
        // A team that has not seen the bomb yet counts from the start of the round.
        const int tickLastSeen = it != m_mapLastSeen.end() ? it->second : tickRoundStart;
        if (tickNow - tickLastSeen >= c_ticksUnseenToAnnounce && !bKickoff && g_psinkGFX)
            g_psinkGFX->OnFootballEvent(pTeam->GetTeamNumber(), this, pCarrier ? pCarrier->GetGamePlayer() : nullptr);
        m_mapLastSeen[pTeam->GetId()] = tickNow;
    }
}

void CFootball::Destroy()
{
    if (IsDestroyed())
        return;
    Base::TRef<CMisEntity> rSelf = this;
    FlagForDeletion();
    if (m_ping.IsInTimeLine())
        m_ping.RemoveFromTimeLine();
    DestroyCarried();
    // Comes last, since losing its last live bomb makes the manager end the round.
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->UnregisterFootball(this);
}

// ---- the game's face ----

IGameMapObj* CGame::CreateFootball(IGamePlayer* pHomePlayer)
{
    return CFootball::Create(pHomePlayer);
}

} // namespace Game

/*
 * Creates teams, enters them in the global team lists and takes them out again when they are
 * destroyed. Units and buildings that join add to a score sum, which Update folds into a smoothed
 * rate and uses to judge whether the team is beaten. Units also move the population, which is
 * compared with one limit shared by all teams; factories that meet the limit queue up and are
 * restarted when a unit leaves. Players come and go, but their statistics records stay until
 * Destroy, which expects the player list to be empty.
 */
#include "Game/Players/Team.h"

#include "Game/World/Coordinates.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Transporter.h"
#include "Game/Units/Unit.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "Game/Combat/Attackee.h"
#include "Game/Combat/MarkerTeamSlots.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

namespace Game
{

Base::TList<CTeam> g_aTeams;
Base::TList<CTeam> g_aTeams_IncludeNeutral;
CTeam* g_pNeutralTeam = nullptr;
const CTeam* g_pInteractiveTeam = nullptr;

namespace
{

constexpr int c_nChannel = 4;
// Every tile counts as seen now (a count of 2 or more is "seen").
constexpr uint16_t c_nVisionAllSeen = 0x4040;

int s_cTeamsCreated = 0;
// -1 means no limit: IsAtPopLimit is then false and Update finds no team beaten on strength.
int s_nTeamPopLimit = -1;
Base::TList<IGameTeam> s_aGameTeams; // CGame::Teams: the teams without the neutral one

int CeilToInt(float f)
{
    // The cast cuts off the fraction, so 3.2 gives 3, which is less than 3.2, and the result is 4;
    // 3.0 stays 3.
    int n = int(f);
    return float(n) < f ? n + 1 : n;
}

} // namespace

const Base::TList<IGameTeam>& CGame::Teams()
{
    return s_aGameTeams;
}

IGameTeam* IGameTeam::LookUpGameTeam(int id)
{
    return CTeam::LookUpTeam(id);
}

CTeam* CTeam::LookUpTeam(int id)
{
    // Searches by id instead of indexing, because slots move down when a team is destroyed while
    // ids stay.
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        if (g_aTeams_IncludeNeutral[i]->GetId() == id)
            return g_aTeams_IncludeNeutral[i];
    return nullptr;
}

CTeam* CTeam::LookUpTeamByNumber(int nTeamNumber)
{
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        if (g_aTeams_IncludeNeutral[i]->GetTeamNumber() == nTeamNumber)
            return g_aTeams_IncludeNeutral[i];
    return nullptr;
}

void CTeam::ResetStatics(const SGameSettings& gs)
{
    s_cTeamsCreated = 0;
    s_nTeamPopLimit = gs.CalcPopLimit();
}

CTeam::CTeam(int nTeamNumber, int id, int iSlot)
    : m_nTeamNumber(nTeamNumber), m_id(id), m_iSlot(iSlot), m_iIndex(iSlot)
{
}

CTeam* CTeam::Create(int nTeamNumber)
{
    int iSlot = g_aTeams_IncludeNeutral.Count();
    // A new set of teams numbers its ids from 0 again.
    if (iSlot == 0)
        s_cTeamsCreated = 0;
    // Thrown before anything is allocated or listed, so a refused team leaves the lists as they
    // were.
    if (iSlot >= 255)
        BASE_THROW(c_nChannel, Base::CError(Base::CString(100, u"invalid save file HHFR87 (%d,%d)", iSlot,
                                                          g_aTeams_IncludeNeutral.Count())));
    BASE_ASSERT_TEXT(g_aTeams.Count() < c_cMaxTeams, "Game::g_aTeams.Count() < c_cMaxTeams");
    CTeam* pTeam = new CTeam(nTeamNumber, s_cTeamsCreated++, iSlot);
    g_aTeams_IncludeNeutral.Add(pTeam);
    // Whichever team gets id 0 becomes the neutral one, whatever number was passed, so the team
    // numbered -1 has to be created first.
    if (pTeam->m_id == 0)
        g_pNeutralTeam = pTeam;
    else
    {
        g_aTeams.Add(pTeam);
        s_aGameTeams.Add(pTeam);
    }

    // The neutral team sees everything.
    if (g_cMapTileCount > 0)
        pTeam->m_anVision.AddMultiple(g_cMapTileCount, pTeam->m_id == 0 ? uint16_t(2) : uint16_t(0));
    return pTeam;
}

bool CTeam::IsNeutral() const
{
    return this == g_pNeutralTeam;
}

bool CTeam::IsEnemy(const IGameTeam* pOther) const
{
    return pOther && !IsNeutral() && !pOther->IsNeutral() && pOther != this;
}

bool CTeam::IsAlly(const IGameTeam* pOther) const
{
    return pOther && !IsNeutral() && !pOther->IsNeutral() && pOther == this;
}

Base::CString CTeam::GetName(bool bTranslate) const
{
    if (m_nTeamNumber == c_iNeutralTeamNumber)
    {
        Base::CString str;
        str.SetFromAnsi("Neutral", bTranslate);
        return str;
    }
    Base::CString strFormat;
    strFormat.SetFromAnsi("Team %d", bTranslate);
    return Base::CString(50, strFormat.c_str(), m_nTeamNumber);
}

void CTeam::AddUnit(CUnit* pUnit)
{
    m_tickLastUnitChange = ITimeLine::s_ticksNow;
    // Collects until the next Update, which folds the sum into the rate and clears it. RemoveUnit
    // takes nothing back, so the rate measures what was gained, not what is left.
    m_fScoreAdded += pUnit->GetScore();
    BASE_ASSERT_TEXT(!m_aGameUnits.Find(pUnit->GetId()), "!m_aGameUnits.Find(pUnit)");
    m_fPopulation += pUnit->GetPopulationScore();
    m_aGameUnits.Add(pUnit, pUnit->GetId());
}

void CTeam::RemoveUnit(CUnit* pUnit)
{
    m_tickLastUnitChange = ITimeLine::s_ticksNow;
    BASE_ASSERT_TEXT(m_aGameUnits.Find(pUnit->GetId()), "m_aGameUnits.Find(pUnit)");
    m_aGameUnits.RemovePair(pUnit, pUnit->GetId());
    // The unit has to report the same population score as when it joined, or the sum drifts until
    // the last unit leaves.
    m_fPopulation -= pUnit->GetPopulationScore();
    // Float sums leave a remainder that would round up to a population of 1 without units.
    if (m_aGameUnits.IsEmpty())
        m_fPopulation = 0.0f;
    BASE_ASSERT_TEXT(!m_aGameUnits.Find(pUnit->GetId()), "!m_aGameUnits.Find(pUnit)");
    // Comes last, because the waiting factories are tested against the population without this
    // unit.
    ReleaseWaitingFactories();
}

void CTeam::AddBuilding(CBuilding* pBuilding)
{
    m_tickLastUnitChange = ITimeLine::s_ticksNow;
    m_fScoreAdded += pBuilding->GetCostScore();
    if (!m_aGameBuildings.Find(pBuilding->GetId()))
        m_aGameBuildings.Add(pBuilding, pBuilding->GetId());
    if (pBuilding->CastToWarehouse())
        TellTransportersOfWarehouse();
}

void CTeam::TellTransportersOfWarehouse()
{
    for (int iPlayer = 0; iPlayer < m_aPlayers.Count(); ++iPlayer)
    {
        const Base::TList<IGameMapObj>& aTransporters = m_aPlayers[iPlayer]->GetTransporters();
        for (int i = 0; i < aTransporters.Count(); ++i)
        {
            CUnit* pUnit = aTransporters[i]->CastToUnit();
            // A listed object that is no unit, or a unit without its own transporter, is passed
            // over.
            if (CTransporterImpl* pTransporter = pUnit ? pUnit->GetOwnTransporter() : nullptr)
                pTransporter->OnWarehouseJoinedTeam();
        }
    }
}

void CTeam::RemoveBuilding(CBuilding* pBuilding)
{
    m_tickLastUnitChange = ITimeLine::s_ticksNow;
    m_aGameBuildings.RemovePair(pBuilding, pBuilding->GetId());
}

void CTeam::Unsupported() const
{
    BASE_ASSERT_TEXT(false, "0");
}

bool CTeam::AddWaitingFactory(CFactory* pFactory)
{
    // A factory that may build is also taken off the list, so a later release does not restart it
    // a second time.
    if (!IsAtPopLimit())
    {
        m_aWaitingFactories.Remove(pFactory);
        return true;
    }
    m_aWaitingFactories.AddUnique(pFactory);
    return false;
}

void CTeam::RemoveWaitingFactory(CFactory* pFactory)
{
    if (m_aWaitingFactories.Remove(pFactory))
        ReleaseWaitingFactories();
}

void CTeam::ReleaseWaitingFactories()
{
    // A game going down starts no production.
    if (CGame::IsGameBeingDestroyed())
        return;
    // The limit is tested again before each restart. A factory leaves the list before it is
    // restarted, so if it asks to wait again it joins at the end; a destroyed one is just
    // discarded.
    while (!m_aWaitingFactories.IsEmpty() && !IsAtPopLimit())
    {
        CFactory* pFactory = m_aWaitingFactories[0];
        m_aWaitingFactories.RemoveAt(0);
        if (!pFactory->IsDestroyed())
            pFactory->RestartWaitingProduction();
    }
}

int CTeam::GetPopulation() const
{
    return CeilToInt(m_fPopulation);
}

int CTeam::GetPopLimit() const
{
    return s_nTeamPopLimit;
}

bool CTeam::IsAtPopLimit() const
{
    // Compares the rounded-up population: with a limit of 10, a sum of 9.5 counts as 10 and is
    // already at the limit.
    return s_nTeamPopLimit != -1 && GetPopulation() >= s_nTeamPopLimit;
}

float CTeam::GetTotalScore(bool bPresentOnly) const
{
    float f = 0.0f;
    // Records whose player was forgotten return a null player; they count only without the flag.
    for (int i = 0; i < m_aStats.Count(); ++i)
        if (!bPresentOnly || m_aStats[i]->GetPlayer())
            f += m_aStats[i]->GetScore(0);
    return f;
}

bool CTeam::IsEmpty(bool bAllTimedOut) const
{
    if (!bAllTimedOut)
        return m_aPlayers.IsEmpty();
    // A single player still connected makes the answer false; a team without players passes as
    // true.
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (!m_aPlayers[i]->HasTimedOut())
            return false;
    return true;
}

bool CTeam::HasPlayerOfRace(RACE_TYPE race) const
{
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (m_aPlayers[i]->GetRace() == race)
            return true;
    return false;
}

bool CTeam::IsDefeated(bool) const
{
    // A team that never had players is not in the game; one whose players all went is beaten.
    if (m_aPlayers.IsEmpty())
        return m_bHadPlayers;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (!m_aPlayers[i]->IsEliminated())
            return false;
    return true;
}

CPlayer* CTeam::CreatePlayer(RACE_TYPE race, const Base::CString& strName, bool bLocal, int idPlayer)
{
    return CPlayer::Create(this, race, strName, bLocal, idPlayer);
}

CPlayer* CTeam::CreatePlayerFromStream(Base::CInStream& in, const Base::CString& strLocalPlayerName)
{
    return CPlayer::CreateFromStream(this, in, strLocalPlayerName);
}

void CTeam::OnPlayerCreated(CPlayer* pPlayer)
{
    m_bHadPlayers = true;
    m_aPlayers.Add(pPlayer);
    m_aGamePlayers.Add(pPlayer);
    // The typed list pairs hold the same objects under two interfaces and must be changed
    // together. A player without a statistics record adds none.
    if (IPlayerStats* pStats = pPlayer->GetPlayerStats())
    {
        m_aStats.Add(pStats);
        m_aGameStats.Add(pStats);
    }
}

void CTeam::RemovePlayer(CPlayer* pPlayer)
{
    bool b = m_aPlayers.Contains(pPlayer);
    BASE_ASSERT_TEXT(b, "b");
    if (!b)
        return;
    // The player's statistics record stays in the lists, so GetTotalScore(false) still counts it.
    m_aPlayers.Remove(pPlayer);
    m_aGamePlayers.Remove(pPlayer);
    if (!IsNeutral() && m_aPlayers.IsEmpty())
        RevealMap();
}

void CTeam::BuildOpponentList()
{
    // Appends without clearing, so it is meant to run once, after all teams are in g_aTeams. For
    // the neutral team the list stays empty.
    for (int i = 0; i < g_aTeams.Count(); ++i)
        if (IsEnemy(g_aTeams[i]))
            m_aOpponents.Add(g_aTeams[i]);
}

bool CTeam::Update()
{
    // Each update keeps nine tenths of the old rate. From 0, a gain of 10 gives 1.0, or 60 per
    // minute; with no further gains it takes 42 more updates to fall below the 0.75 tested below.
    m_fUnitScoreRate = m_fUnitScoreRate * 0.9f + m_fScoreAdded * 0.1f;
    m_fScoreAdded = 0.0f;
    if (IsNeutral() || m_bInnateCpuTeam)
        return true;
    if (m_aPlayers.IsEmpty())
        return false;
    if (!(GetUnitScoreRatePerMinute() < 0.75f))
        return true;
    // Only a team under a third of the limit can be judged beaten: with a limit of 200, one below
    // about 66.7.
    if (s_nTeamPopLimit == -1 || m_fPopulation >= float(s_nTeamPopLimit) / 3.0f)
        return true;
    // One opponent must pass both tests. With population 20 and score 10, it needs a population
    // above 5 * 20 + 25 = 125 and a score above (10 + 15) * 4 = 100.
    const float fStrong = 5.0f * m_fPopulation + 25.0f;
    const float fScore = GetTotalScore(true);
    for (int i = 0; i < m_aOpponents.Count(); ++i)
    {
        const CTeam* pOther = static_cast<const CTeam*>(m_aOpponents[i]);
        if (pOther == this || pOther->m_bInnateCpuTeam || !(pOther->m_fPopulation > fStrong))
            continue;
        if (pOther->GetTotalScore(true) > (fScore + 15.0f) * 4.0f)
            return false;
    }
    return true;
}

void CTeam::SetAllTilesSeen()
{
    SetAllVisionCounts(c_nVisionAllSeen);
}

void CTeam::SetAllVisionCounts(uint16_t nCount)
{
    for (int i = 0; i < m_anVision.Count(); ++i)
        m_anVision[i] = nCount;
}

void CTeam::RevealMap()
{
    SetAllTilesSeen();
}

void CTeam::Destroy()
{
    // A second call must stop here, or the slots of the later teams would be lowered twice.
    if (IsFlaggedForDeletion())
        return;
    BASE_ASSERT(m_aPlayers.IsEmpty());
    m_aWaitingFactories.RemoveAll();
    while (!m_aStats.IsEmpty())
    {
        IPlayerStats* pStats = m_aStats[m_aStats.Count() - 1];
        // Taken off the list before it is deleted, so m_aStats does not hold a freed record.
        m_aStats.RemoveLast(1);
        pStats->Delete();
    }
    m_aGameStats.RemoveAll();
    if (g_pInteractiveTeam == this)
        g_pInteractiveTeam = nullptr;
    m_anVision.RemoveAll();
    CMarkerTeamSlots::OnTeamGone(this);
    // Runs while this team is still listed, since the loop starts from its position. Destroying
    // slot 1 of 0 to 3 turns slots 2 and 3 into 1 and 2.
    for (int i = m_iSlot + 1; i < g_aTeams_IncludeNeutral.Count(); ++i)
        --g_aTeams_IncludeNeutral[i]->m_iSlot;
    g_aTeams.Remove(this);
    g_aTeams_IncludeNeutral.Remove(this);
    s_aGameTeams.Remove(this);
    if (g_pNeutralTeam == this)
        g_pNeutralTeam = nullptr;
    FlagForDeletion();
}

float CTeam::RefreshDangerScore(const STilePos& tpos)
{
    BASE_ASSERT(tpos.IsOnMap());
    if (!tpos.IsOnMap())
        return 0.0f;
    if (m_aDangerCells.IsEmpty())
    {
        // Whole cells for the map's last column and row, so no row runs into the next.
        m_cDangerCellsPerRow = (g_nMapTileWidth + 3) / 4;
        m_aDangerCells.AddMultiple(m_cDangerCellsPerRow * ((g_nMapTileHeight + 3) / 4), SDangerCell());
    }
    SDangerCell& cell = m_aDangerCells[DangerCellIndex(tpos)];
    // A score exactly 350 ticks old is still used, as in GetDangerScore; the two tests must agree.
    if (ITimeLine::s_ticksNow - cell.tick > c_ticksDangerFresh)
    {
        cell.tick = ITimeLine::s_ticksNow;
        // The score is computed for the tile asked about and then answers for all tiles of its
        // cell until it is stale. Without an installed function it is 0.
        cell.fScore = g_pfnTileDangerScore ? g_pfnTileDangerScore(tpos, this) : 0.0f;
    }
    return cell.fScore;
}

} // namespace Game

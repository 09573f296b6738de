/*
 * Builds teams and their players and keeps the global tables and shortcut pointers to them in
 * step. CTeam::Create registers a team, CreatePlayer then hangs players on it, and Destroy takes
 * the team out again once its player list is empty. The neutral team must be created before its
 * player, because CreatePlayer recognises it by g_pNeutralTeam.
 */
#include "Game/Team.h"

#include "Game/Player.h"
#include "outside/Base/Assert.h"

namespace Game
{

Base::TList<CTeam> g_aTeams;
Base::TList<CTeam> g_aTeams_IncludeNeutral;
CTeam* g_pNeutralTeam = nullptr;
const CTeam* g_pInteractiveTeam = nullptr;

namespace
{
constexpr int c_idNeutralTeam = -1;
}

IGameTeam* IGameTeam::LookUpGameTeam(int id)
{
    for (int i = 0; i < g_aTeams_IncludeNeutral.Count(); ++i)
        if (g_aTeams_IncludeNeutral[i]->GetId() == id)
            return g_aTeams_IncludeNeutral[i];
    return nullptr;
}

CTeam* CTeam::Create(int id)
{
    // The index is the table's length before the team is added, so the first team gets 0 and the
    // second 1, the neutral team included.
    CTeam* pTeam = new CTeam(id, g_aTeams_IncludeNeutral.Count());
    g_aTeams_IncludeNeutral.Add(pTeam);
    if (id == c_idNeutralTeam)
        g_pNeutralTeam = pTeam;
    else
        g_aTeams.Add(pTeam);
    return pTeam;
}

Base::CString CTeam::GetName(bool) const
{
    if (m_id == c_idNeutralTeam)
        return Base::CString(u"Neutral");
    return Base::CString(20, u"Team %d", m_id);
}

Base::CString CTeam::GetDescription() const
{
    return GetName(false);
}

bool CTeam::IsDefeated(bool) const
{
    // A team without players does not count as defeated; otherwise one player who is not
    // eliminated keeps it in the game.
    if (m_aPlayers.IsEmpty())
        return false;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (!m_aPlayers[i]->IsEliminated())
            return false;
    return true;
}

bool CTeam::IsEnemy(const IGameTeam* pOther) const
{
    // Null, the neutral team on either side and the team itself all give false.
    return pOther && m_id != c_idNeutralTeam && pOther->GetId() != c_idNeutralTeam && pOther != this;
}

CPlayer* CTeam::CreatePlayer(uint8_t idPlayer, const Base::CString& strName, bool bInteractive, int8_t iRace)
{
    CPlayer* pPlayer = new CPlayer(idPlayer, strName, this, bInteractive, iRace);
    m_aPlayers.Add(pPlayer);
    g_aPlayers_IncludeNeutral.Add(pPlayer);
    if (this == g_pNeutralTeam)
        g_pNeutralPlayer = pPlayer;
    else
        g_aPlayers.Add(pPlayer);
    if (bInteractive)
    {
        g_pInteractivePlayer = pPlayer;
        g_pInteractiveTeam = this;
    }
    return pPlayer;
}

void CTeam::RemovePlayer(CPlayer* pPlayer)
{
    // The global player tables keep their entry; just this team's list changes.
    m_aPlayers.Remove(pPlayer);
}

void CTeam::SetAllVisionCounts(uint16_t nCount)
{
    for (int i = 0; i < m_anVision.Count(); ++i)
        m_anVision[i] = nCount;
}

void CTeam::Destroy()
{
    BASE_ASSERT(m_aPlayers.IsEmpty());
    g_aTeams.Remove(this);
    g_aTeams_IncludeNeutral.Remove(this);
    if (g_pNeutralTeam == this)
        g_pNeutralTeam = nullptr;
    if (g_pInteractiveTeam == this)
        g_pInteractiveTeam = nullptr;
    FlagForDeletion();
}

} // namespace Game

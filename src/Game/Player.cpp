#include "Game/Player.h"

#include "Game/Team.h"

namespace Game
{

Base::TList<CPlayer> g_aPlayers;
Base::TList<CPlayer> g_aPlayers_IncludeNeutral;
CPlayer* g_pNeutralPlayer = nullptr;
const CPlayer* g_pInteractivePlayer = nullptr;

IGamePlayer* IGamePlayer::LookUpGamePlayer(int id)
{
    return CPlayer::LookUpPlayer(id);
}

CPlayer::CPlayer(uint8_t idPlayer, const Base::CString& strName, CTeam* pTeam, bool bInteractive, int8_t iRace)
    : m_idPlayer(idPlayer), m_strName(strName), m_pTeam(pTeam), m_bInteractive(bInteractive), m_iRace(iRace)
{
}

IGameTeam* CPlayer::GetTeam() const
{
    return m_pTeam;
}

Base::CString CPlayer::GetDescription() const
{
    return m_strName;
}

CPlayer* CPlayer::LookUpPlayer(int id)
{
    for (int i = 0; i < g_aPlayers_IncludeNeutral.Count(); ++i)
        if (g_aPlayers_IncludeNeutral[i]->GetId() == id)
            return g_aPlayers_IncludeNeutral[i];
    return nullptr;
}

void CPlayer::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    g_aPlayers.Remove(this);
    g_aPlayers_IncludeNeutral.Remove(this);
    if (g_pNeutralPlayer == this)
        g_pNeutralPlayer = nullptr;
    if (g_pInteractivePlayer == this)
        g_pInteractivePlayer = g_pNeutralPlayer;
    if (m_pTeam)
        m_pTeam->RemovePlayer(this);
    m_pTeam = nullptr;
    FlagForDeletion();
}

void CPlayer::DestroyRemaining()
{
    while (!g_aPlayers_IncludeNeutral.IsEmpty())
        g_aPlayers_IncludeNeutral[g_aPlayers_IncludeNeutral.Count() - 1]->Destroy();
}

} // namespace Game

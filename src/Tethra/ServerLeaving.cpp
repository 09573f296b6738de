// Players leaving, dropped and booted.
#include "Tethra/ServerGameInstanceImpl.h"

#include "Tethra/RoundCommands.h"

namespace Tethra
{

// Runs once per player, however many errors ask for it. The object outlives the call, because
// OnPlayerLeft only queues it and DeleteWaitingPlayers frees it later.
void CServerGameInstance::DisconnectPlayer(CServerPlayer* p, int nReason)
{
    if (p->m_bDisconnectedOnce)
        return;
    p->m_bDisconnectedOnce = true;
    if (p->IsConnected() && nReason != QR_SILENT)
    {
        if (p->IsInGame())
        {
            // The quit goes into the player's own round data, so CutRound delivers it to all
            // clients in order with the player's earlier commands.
            p->PutUChar(MSG_PLAYER_QUITS);
            p->PutUChar(uint8_t(nReason));
        }
        BroadcastPlayerQuit(p->GetPlayerID(), nReason);
    }
    if (p->GetConnection() != nullptr && p->IsConnected())
        p->GetConnection()->Close();
    // Must follow the close above, which is skipped for a player already marked as not connected.
    p->m_bConnected = false;
    OnPlayerLeft(p, nReason);
}

void CServerGameInstance::OnPlayerLeft(CServerPlayer* p, int nReason)
{
    if (IsWaitingForDeletion(p))
        return;
    float fDropped = p->GetDroppedShare();
    if (nReason != QR_SILENT)
    {
        m_pSink->OnServerText(p->GetName() + GetQuitReasonText(nReason));
        // Only a drop by a player with a dropped share of at most 2% counts towards the limits
        // below.
        if (nReason == QR_DROPPED && fDropped <= 0.02f)
            m_aDroppedHosts.Add(p->GetHostId());
    }
    m_aQuitHosts.Add(p->GetHostId());
    m_aToDelete.Add(p);
    if (m_pPausingPlayer == p)
        m_pPausingPlayer = nullptr;
    // Needs the player in m_aToDelete already, as that lowers the number of entries waited for.
    CheckAllEntered();
    if (IsRated() && !m_bGameOver && m_bLaunched)
    {
        if (m_tickServer <= c_ticksRatedMinimum)
        {
            BroadcastNetString(Wirra::CNetString(82, p->GetName(), u"two minutes"));
            m_pSink->OnEarlyQuit(p, 81, fDropped > 0.02f);
        }
        else if (m_gs.CountActualTeams(false) == 2)
        {
            int d = m_aDroppedHosts.Count();
            int cPlayers = m_gs.core.cPlayersAtStart;
            // A tick is 10 ms, so the limits end at 4 and 15 minutes. With 8 players at the start,
            // 2 counted drops are enough up to tick 24000, and 5 are needed up to tick 90000.
            bool bTooMany =
                (m_tickServer <= 24000 && d >= int(std::floor(cPlayers * 0.25))) ||
                (m_tickServer > 24000 && m_tickServer <= 90000 && d > int(std::floor(cPlayers * 0.5)));
            if (bTooMany)
            {
                BroadcastNetString(Wirra::CNetString(83));
                for (int i = 0; i < m_aDroppedHosts.Count(); ++i)
                    m_pSink->OnDroppedPlayerNoted(m_aDroppedHosts[i]);
            }
        }
    }
    AbortCountdown(Wirra::CNetString(2));
}

void CServerGameInstance::DeleteWaitingPlayers()
{
    // Backwards, so that RemoveAt does not shift entries still to be visited.
    for (int i = m_aToDelete.Count() - 1; i >= 0; --i)
    {
        CServerPlayer* p = m_aToDelete[i];
        // In a running game a player stays until CutRound has emptied its buffer, otherwise its
        // quit command would be lost with it.
        bool bNow = !m_bLaunched || m_bGameOver || m_bClosing || !p->IsInGame() || p->GetWrittenSize() == 0;
        if (!bNow)
            continue;
        m_aToDelete.RemoveAt(i);
        delete p;
    }
}

void CServerGameInstance::BootPlayer(int idPlayer)
{
    if (m_bLaunched)
        return;
    CServerPlayer* p = FindServerPlayer(idPlayer);
    if (p != nullptr)
    {
        if (p->IsConnected() && p != m_pPlayerHost)
            DisconnectPlayer(p, QR_BOOTED);
        return;
    }
    // An id without a connection can still own a slot, as a computer player does; that slot is
    // simply taken out of the settings.
    if (FindSettingsPlayer(idPlayer) == nullptr)
        return;
    RemoveSettingsPlayer(idPlayer);
    AbortCountdown(Wirra::CNetString(99));
}

} // namespace Tethra

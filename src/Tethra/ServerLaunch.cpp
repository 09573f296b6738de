// Entering a launched game.
#include "Tethra/ServerGameInstanceImpl.h"

#include "Bedrox/Bedrox.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"

namespace Tethra
{

// The pauses a player gets, and the pause time others must let pass, by the number of players.
void GetPauseAllowance(int cPlayers, int& cPauses, int& msPause)
{
    struct SRow
    {
        int cMax;
        int cPauses;
        int msPause;
    };
    // Rows must stay sorted by cMax, as the first row that is large enough wins: 5 players skip
    // the rows for 2 and 4 and take the one for 6, with one pause and 30000 ms.
    static const SRow s_aRows[] = {
        {2, 3, 90000}, {4, 2, 45000}, {6, 1, 30000}, {10, 1, 20000}, {14, 1, 15000}};
    for (const SRow& row : s_aRows)
        if (cPlayers <= row.cMax)
        {
            cPauses = row.cPauses;
            msPause = row.msPause;
            return;
        }
    // More than 14 players match no row and end here, with one pause and a pause time of 0.
    cPauses = 1;
    msPause = 0;
}

// Update calls this on each frame once the countdown has run out, until the launch succeeds or the
// countdown is cleared.
void CServerGameInstance::EnterGame()
{
    if (m_bLaunched)
    {
        BASE_TRACE(11, 1,
                   u"CServerGameInstance::EnterGame() failed, game already launhced.  Did host press launch "
                   u"twice?\n");
        return;
    }
    Base::CString strReason;
    // Cleared before the check below, so that a refused launch is reported once and not tried
    // again on the next frame.
    m_msCountdownEnd = 0;
    if (!m_gs.IsGameLaunchable(&strReason, nullptr, m_bLocal))
    {
        if (m_bLocal)
            Bedrox::MsgBox(strReason, u"Error: Cannot Launch Game");
        else
        {
            BroadcastNetString(Wirra::CNetString(85));
            BroadcastNetString(Wirra::CNetString(0, strReason));
        }
        return;
    }
    BASE_TRACE(11, 3, u"CServerGameInstance::EnterGame()\n");
    m_msLaunch = m_msNow;
    m_bWaitingToEnter = true;
    m_gs.OnGameLaunched_GameServer();
    SendSettings(false);
    m_pSink->OnSettingsChanged();
    m_pOutboxEveryone->PutUChar(MSG_NEW_GAME);
    m_pOutboxEveryone->Send();

    const char16_t* pszLoad =
        Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-load") ? Bedrox::g_pApp->GetArgValue(u"-load") : nullptr;
    Base::COutBuffer launch(64);
    launch.PutUChar(MSG_LAUNCH_GAME);
    if (pszLoad != nullptr)
    {
        launch.PutUChar(LGM_LOAD_GAME);
        Base::CString strSave = Base::CString(pszLoad) + u".tsave";
        Base::CAnsiString strNarrow;
        // The save name travels as 8-bit text, so each UTF-16 unit from 128 up becomes a question
        // mark.
        for (int i = 0; i < strSave.Length(); ++i)
            strNarrow += char(strSave.c_str()[i] < 128 ? strSave.c_str()[i] : '?');
        launch.PutAnsiString(strNarrow);
    }
    else
        launch.PutUChar(LGM_NEW_GAME);
    // The launch command travels inside a round of its own, with -1 in place of a server tick.
    CRoundWriter writer(*m_pOutboxEveryone, m_tickLastRound, -1);
    writer.AddPayload(launch.GetData(), launch.GetWrittenSize());
    if (writer.Finish())
        m_pOutboxEveryone->Send();
    // CutRound skips a tick equal to this one; -1 lets the round for tick 0 through.
    m_tickLastRound = -1;
    m_bLaunched = true;
    SendTickNotice();
    BASE_TRACE(11, 3, u"CServerGameInstance::OnGameLaunched()\n");
    int cPauses = 0;
    int msPause = 0;
    GetPauseAllowance(m_aPlayers.Count(), cPauses, msPause);
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        m_aPlayers[i]->m_cPausesLeft = cPauses;
        m_aPlayers[i]->m_msPauseTimeLeft = msPause;
        m_aPlayers[i]->m_bInGame = true;
    }
    m_pSink->OnGameLaunched();
}

void CServerGameInstance::OnEntered(CServerPlayer* pFrom)
{
    if (!m_bLaunched)
        return; // nobody enters a game that is not launched
    m_pOutboxEveryone->PutUChar(MSG_ENTERED_GAME);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
    m_pOutboxEveryone->Send();
    // A repeated message is sent on to everyone again but counts only once, since CheckAllEntered
    // compares the count with the number of players.
    if (!pFrom->m_bEntered)
    {
        pFrom->m_bEntered = true;
        ++m_cPlayersEntered;
    }
    if (!m_bWaitingToEnter)
        BroadcastNetString(Wirra::CNetString(103, pFrom->GetName()));
    else
        CheckAllEntered();
}

// Ends the wait once enough players are in. Those waiting for deletion are not waited for: with 4
// players and 1 of them leaving, 3 entries are enough. OnPlayerLeft therefore calls this too, and
// Update forces it after the timeout by raising the count to the full number.
void CServerGameInstance::CheckAllEntered()
{
    if (!m_bWaitingToEnter || m_cPlayersEntered < m_aPlayers.Count() - m_aToDelete.Count())
        return;
    m_bWaitingToEnter = false;
    m_pOutboxEveryone->PutUChar(MSG_PLAYERS_NOT_ENTERED);
    m_pOutboxEveryone->Send();
}

} // namespace Tethra

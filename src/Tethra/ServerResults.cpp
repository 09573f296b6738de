// The game's result once the players have reported it.
#include "Tethra/ServerGameInstanceImpl.h"

namespace Tethra
{

void CServerGameInstance::CheckResults()
{
    if (m_bGameOver || !m_bLaunched)
        return;
    // Leaving players are not waited for, but each remaining one must have a result.
    bool bAllReported = m_bResultsReported;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (!IsWaitingForDeletion(m_aPlayers[i]) && m_aPlayers[i]->GetResult() == 0)
            bAllReported = false;
    bool bNoneLeft = m_aPlayers.Count() == m_aToDelete.Count();
    if (!bAllReported && !bNoneLeft)
        return;
    // Set before anything is sent to the sink, so the result is settled once although Update calls
    // this on every frame.
    m_bGameOver = true;
    m_gs.core.state = Game::SGameSettings::GS_GAME_OVER;
    // Lets DeleteWaitingPlayers free leaving players without waiting for their round data.
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        m_aPlayers[i]->m_bInGame = false;
    if (!IsRated() || m_tickServer <= c_ticksRatedMinimum)
    {
        if (IsRated())
            BroadcastNetString(Wirra::CNetString(104));
        m_pSink->OnGameEnded();
        return;
    }
    int iTeam = -1;
    bool bDisputed = false;
    for (int i = 0; i < m_aWinners.Count(); ++i)
    {
        const Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(m_aWinners[i].idPlayer);
        int iThis = pSlot ? pSlot->iTeam : -1;
        // Comparing each winner with the one before is enough, as all teams are equal exactly when
        // all neighbours are. A winner without a slot counts as team -1.
        if (i > 0 && iThis != iTeam)
            bDisputed = true;
        iTeam = iThis;
    }
    if (bDisputed)
    {
        BroadcastNetString(Wirra::CNetString(105));
        BroadcastNetString(Wirra::CNetString(106));
        Base::CString strNames;
        for (int i = 0; i < m_aWinners.Count(); ++i)
        {
            Base::CString strNext =
                strNames.IsEmpty() ? m_aWinners[i].strName : strNames + u"   " + m_aWinners[i].strName;
            // Names are packed into lines of up to 120 characters. Names of 70 and 60 would make
            // 133 with the three spaces, so the first goes out and the second starts a new line.
            if (strNext.Length() > 120)
            {
                BroadcastNetString(Wirra::CNetString(0, strNames));
                strNext = m_aWinners[i].strName;
            }
            strNames = strNext;
        }
        if (!strNames.IsEmpty())
            BroadcastNetString(Wirra::CNetString(0, strNames));
        m_pSink->OnGameResultDisputed();
        return;
    }
    Base::TStack<Base::CString> aWinners;
    Base::TStack<Base::CString> aLosers;
    // Split by team, so members of the winning team who reported no win are winners too.
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
        (m_gs.aPlayers[i].iTeam == iTeam ? aWinners : aLosers).Add(m_gs.aPlayers[i].strName);
    m_pSink->OnGameResult(aWinners, aLosers, m_cWins >= m_cLosses, m_bDisagreement);
}

} // namespace Tethra

// Checksums, sync errors and the end of a session on them.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

void CGameClient::OnPostTick(int tick)
{
    // Tick 0 passes this test too, since 0 leaves no remainder.
    if (tick % c_ticksChecksumInterval != 0)
        return;
    // One checksum serves the recording, the server and the comparison with a playback, so all
    // three refer to the same state.
    Game::SGameCRC crc = Game::CGame::CalcGameStateCRC(false);
    if (m_bRecording)
        m_replay.WriteChecksum(tick, crc);
    m_pOutbox->PutUChar(MSG_CLIENT_CRC);
    m_pOutbox->PutInt(tick);
    crc.Save(*m_pOutbox);
    // The message is written in either case, but it counts as sent only if the outbox is not the
    // one installed at the end of a session.
    bool bSent = m_pOutbox != Wirra::IOutbox::GetTheToilet();
    Send();
    if (bSent)
    {
        ++GetSyncReportForUpdate().cChecksumsSent;
        BASE_TRACE(11, 3, u"Checksum for tick %d sent: %s\n", tick, crc.GetDescription().c_str());
    }
    if (m_pPlayback && !m_pPlayback->CheckChecksum(tick, crc))
    {
        // Playback stops before this checkpoint; the session is not touched.
        BASE_TRACE(11, 1, u"Replay checksum for tick %d differs: %s\n", tick, crc.GetDescription().c_str());
        m_ticksPlayUntil = tick - 1;
        g_pSink->ShowMessage(c_pszReplaySyncError, -1);
    }
}

bool CGameClient::OnOutOfSyncMessage(int, Base::CInStream& in)
{
    // The fields must be read in this order: tick, local checksum, server checksum. Swapping the
    // two loads would label the traces below the wrong way round.
    int tick = in.GetInt();
    Game::SGameCRC crcLocal;
    Game::SGameCRC crcServer;
    crcLocal.Load(in);
    crcServer.Load(in);
    OnOutOfSync(tick, crcLocal, crcServer);
    return true;
}

void CGameClient::OnOutOfSync(int tick, const Game::SGameCRC& crcLocal, const Game::SGameCRC& crcServer)
{
    BASE_TRACE(11, 1, u"Server's CRC for %d:      %s\n", tick, crcServer.GetDescription().c_str());
    BASE_TRACE(11, 1, u"\nDetailed for Local    CRC for %d: %s\n", tick,
               crcLocal.GetDetailedDescription().c_str());
    BASE_TRACE(11, 1, u"Detailed for Server's CRC for %d: %s\n", tick,
               crcServer.GetDetailedDescription().c_str());
    SSyncReport& report = GetSyncReportForUpdate();
    // A negative value means no error was recorded yet. Only the first one is kept: after 400, a
    // report for tick 600 leaves 400 in place.
    if (report.tickOutOfSync < 0)
        report.tickOutOfSync = tick;
    ShowFatalMessage(u"Your computer went out-of-sync with other clients.", u"Internal Error");
    CloseSession();
    // The user is asked for the error report, which the assertion handler offers.
    Bedrox::MsgBox(u"Your computer went out-of-sync with other clients.  It is crucial that we receive your "
                   u"crash report so that we can fix this bug.",
                   u"Notice");
    BASE_ASSERT_TEXT(false, "!\"out-of-sync\"");
}

void CGameClient::OnInternalSyncError()
{
    BASE_TRACE(11, 1, u"Internal Sync Error Detected!\n");
    // The quit message must leave before ShowFatalMessage, which replaces the outbox; written
    // afterwards it would go to the replacement.
    m_pOutbox->PutUChar(MSG_PLAYER_QUITS);
    m_pOutbox->PutUChar(c_nQuitReasonInternalSyncError);
    Send();
    ShowFatalMessage(u"You computer is probably not in sync with the other clients.", u"Internal Error");
    CloseSession();
}

void CGameClient::OnSavedGameLaunch()
{
    BASE_TRACE(11, 1, u"The server launched a saved game; saved games are not supported.\n");
    // With a local server, or once the outbox has been replaced, no leave message is written. Like
    // the quit message, it has to precede ShowFatalMessage.
    if (!m_bLocalServer && m_pOutbox != Wirra::IOutbox::GetTheToilet())
    {
        m_pOutbox->PutUChar(MSG_LEAVE);
        Send();
    }
    ShowFatalMessage(u"Saved games are not supported.", u"Cannot Load Game");
    CloseSession();
}

// Unlike the fatal cases this only informs the user: outbox, flags and session stay as they are,
// and the caller decides what to do with the rest of the message.
void CGameClient::OnNetworkDataError()
{
    BASE_TRACE(11, 1, u"Network Data Error Detected!\n");
    g_pSink->ShowMessage(u"Your computer received data from the server that it did not understand.", -1);
}

// This is the first half of a fatal end. It cuts off traffic in both directions but does not close
// the session, so the callers here follow it with CloseSession.
void CGameClient::ShowFatalMessage(const Base::CString& strText, const Base::CString& strCaption)
{
    BASE_TRACE(11, 1, u"%s: %s\n", strCaption.c_str(), strText.c_str());
    g_pSink->ShowMessage(strText, -1);
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    m_bIgnoreMessages = true;
    // A viewer ignores the rest of the recording, its end record too: playback ends here.
    if (m_pPlayback)
        m_pPlayback->OnFatalMessage(strText, Game::CGame::GetGameTime(), Bedrox::GetTime());
}

void CGameClient::CloseSession()
{
    CloseSessionNow(true);
    // Outbox and flag are set here as well, so the final state does not depend on ShowFatalMessage
    // having run before.
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    m_bIgnoreMessages = true;
    m_bInGame = false;
    DropRounds();
}

} // namespace Tethra

// Players, the host, chat, flares and signals; recorded chat.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// Turns player events, chat and signals from the stream into notices on g_pSink, and the user's
// own chat into messages to the server. GetPlayerDisplayName supplies the names, trying the
// server's id, the network player and then the slot; an unknown id gives an empty string. Incoming
// and outgoing chat go through the same IsChatAllowed rule. Chat to everyone is recorded with a
// tick; in a replay HandleReplayRecord hands such lines to m_pPlayback, and ShowReplayChat shows
// them when due. Checksum and end records push m_ticksPlayUntil forward, and CheckReplayFinished
// waits for it.
Base::CString CGameClient::GetPlayerDisplayName(int idPlayer) const
{
    if (idPlayer == 0)
        return Base::CString(u"Server");
    if (INetPlayer* pNet = INetPlayer::LookUpNetPlayer(idPlayer))
    {
        Base::CString str;
        return pNet->GetName(str);
    }
    const SPlayerSlot* pSlot = Game::CGame::GameSettings()->FindPlayer(idPlayer);
    return pSlot ? pSlot->strName : Base::CString();
}

bool CGameClient::OnPlayerQuitMessage(int, Base::CInStream& in)
{
    int idPlayer = in.GetUChar();
    int nReason = in.GetUChar();
    OnPlayerQuit(idPlayer, nReason);
    return true;
}

void CGameClient::OnPlayerQuit(int idPlayer, int nReason)
{
    // The slot changes before the checks below, so a repeated quit, or one without a name, still
    // updates the state.
    if (SPlayerSlot* pSlot = FindSlot(idPlayer))
        pSlot->playerState = uint8_t(nReason == c_nQuitReasonResigned  ? SPlayerSlot::PS_OBSERVING
                                     : nReason == c_nQuitReasonDropped ? SPlayerSlot::PS_DROPPED
                                                                       : SPlayerSlot::PS_EXITED);
    // A player already listed as having left gets no second notice. Resigning goes into
    // m_aidResigned instead, so someone who resigns and later exits is announced both times.
    for (int i = m_aidLeft.Count(); i-- > 0;)
        if (m_aidLeft[i] == idPlayer)
            return;
    if (nReason == c_nQuitReasonResigned)
        m_aidResigned.Add(idPlayer);
    Base::CString strName = GetPlayerDisplayName(idPlayer);
    if (strName.IsEmpty())
        return;
    Base::CString strCaption;
    Base::CString strText = GetQuitNoticeText(nReason, strName, m_strPlayerName, strCaption);
    if (nReason != c_nQuitReasonResigned)
    {
        // The client recognises its own departure by name, ignoring case, and only then is the
        // notice fatal.
        if (EqualsIgnoringCase(strName, m_strPlayerName))
            ShowFatalMessage(strText, strCaption);
        // Before the launch nobody is listed, so an id can leave the lobby more than once and be
        // announced each time.
        if (Game::CGame::IsGameLaunched())
            m_aidLeft.Add(idPlayer);
    }
    BASE_TRACE(11, 2, u"%s\n", strText.c_str());
    g_pSink->OnPlayerQuit(idPlayer, nReason);
    // The text is empty when reason 7 concerns another player: the sink has been told of the quit,
    // but no line appears.
    if (!strText.IsEmpty())
        g_pSink->ShowMessage(strText, idPlayer);
}

void CGameClient::RunHostCheck()
{
    Base::CString strNotice;
    // m_bHost is an output here: CheckGameHost sets it from the slot order, while the previous id
    // goes in and the new one comes back.
    m_idHost = CheckGameHost(*Game::CGame::GameSettings(), m_strPlayerName, m_idHost,
                             Game::CGame::IsGameLaunched(), m_bHost, strNotice);
    // A remote server gives host rights to the client that hosted, whichever slot comes first:
    // a player that joined first would otherwise send the host's messages and be dropped.
    if (!m_bLocalServer)
        m_bHost = m_bHostedSession;
    if (!strNotice.IsEmpty())
        g_pSink->ShowMessage(strNotice, -1);
}

bool CGameClient::OnServerTextMessage(int, Base::CInStream& in)
{
    Bedrox::MsgBox(in.GetUTF8String(), u"Server Message");
    return true;
}

bool CGameClient::OnNetStringMessage(int nType, Base::CInStream& in)
{
    Wirra::CNetString netString(in);
    // The private kind was also recorded as chat from id 0, so showing it during a replay would
    // print the line twice. The string has been read by now, so the stream has moved past it.
    if (m_bIsReplayingRecording && nType == MSG_NET_STRING_PRIVATE)
        return true;
    Base::CString str = Wirra::BuildStringText(&CGameServerToClientNetStringSink::Get(), netString);
    g_pSink->ShowMessage(Base::CString(u"Server: ") + str, -1);
    if (nType == MSG_NET_STRING_PRIVATE)
        RecordChat(0, str);
    return true;
}

bool CGameClient::CheckChat(int nType, int idSender, const Base::CString& strSender)
{
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    // True only for an existing team without players. With no team at all it is false, which
    // leaves team chat permitted.
    bool bTeamEmpty = m_pTeam && m_pTeam->GetPlayers().Count() == 0;
    if (IsChatAllowed(nType, m_pPlayer != nullptr, m_pPlayer && !m_pPlayer->IsEliminated(),
                      Game::CGame::IsGameRunning(), gs.CountActualTeams(true), bTeamEmpty))
        return true;
    Base::CString strName = idSender >= 0 ? GetPlayerDisplayName(idSender) : strSender;
    g_pSink->ShowMessage(
        Base::CString(512, u"%s tried to send an illegal chat, player could be using a hacked client",
                      strName.c_str()),
        -1);
    return false;
}

void CGameClient::OnChat(int nType, Base::CInStream& in)
{
    int nKind;
    // -1 marks a sender known only by name, as in MSG_PRIVATE; CheckChat then uses that name
    // instead of looking one up.
    int idSender = -1;
    Base::CString strSender;
    if (nType == MSG_PRIVATE)
    {
        strSender = in.GetUTF8String();
        nKind = strSender.IsEmpty() ? c_nChatServer : c_nChatPrivate;
    }
    else
    {
        idSender = in.GetUChar();
        strSender = GetPlayerDisplayName(idSender);
        // The type is tested before the sender, so team chat from id 0 still counts as team chat.
        nKind = nType == MSG_TEAM_CHAT ? c_nChatTeam : (idSender == 0 ? c_nChatServer : c_nChatAll);
    }
    Base::CString strText = in.GetUTF8String();
    if (!CheckChat(nType, idSender, strSender))
        return;
    BASE_TRACE(11, 3, u"Chat (%d) %s: %s\n", nKind, strSender.c_str(), strText.c_str());
    g_pSink->ShowMessage(strSender + u": " + strText, idSender);
    // Team and private lines are shown but not recorded.
    if (nType == MSG_CHAT)
        RecordChat(idSender, strText);
}

void CGameClient::RecordChat(int idPlayer, const Base::CString& strText)
{
    if (!m_bRecording || !m_replay.IsOpen())
        return;
    // After the game is over the game time stands still: real time keeps the lines apart.
    int tick = Game::CGame::GetGameTime();
    if (m_ticksGameEnd >= 0)
        tick = int(unsigned(tick) + (Bedrox::GetTime() - m_msGameEnd) / 10u);
    m_replay.WriteChat(idPlayer, strText, tick);
}

// The records only a replay file holds: refused (not counted) outside a replay.
bool CGameClient::HandleReplayRecord(int nType, Base::CInStream& in)
{
    if (!m_pPlayback)
        return false;
    if (nType == REPLAY_CHECKSUM)
    {
        int tick = in.GetInt();
        Game::SGameCRC crc;
        crc.Load(in);
        // A record that was cut short adds nothing, yet it still counts as handled.
        if (!in.HasError())
        {
            m_pPlayback->AddRecordedChecksum(tick, crc);
            // A recording cut short has no end record: its checksums say how far the game went.
            if (tick >= 0 && tick <= INT32_MAX - 2)
                m_ticksPlayUntil = std::max(m_ticksPlayUntil, tick + 2);
        }
    }
    else if (nType == REPLAY_END)
    {
        int tick = in.GetInt();
        // The upper bound keeps tick + 2 from overflowing, and std::max keeps the furthest tick
        // whatever the order of the records.
        if (!in.HasError() && tick <= INT32_MAX - 2)
            m_ticksPlayUntil = std::max(m_ticksPlayUntil, tick + 2);
    }
    else
    {
        int idPlayer = in.GetUChar();
        Base::CString strText = in.GetUTF8String();
        int tick = in.GetInt();
        if (!in.HasError())
            m_pPlayback->AddChat(idPlayer, strText, tick);
    }
    return true;
}

// m_pPlayback must be set; neither this method nor CheckReplayFinished tests it.
void CGameClient::ShowReplayChat(uint32_t msNow)
{
    // Lines recorded after the end carry ticks beyond the final game time, so the chat clock gets
    // the real time as well.
    for (const SReplayChatLine& line :
         m_pPlayback->TakeDueChat(m_pPlayback->GetChatClock(Game::CGame::GetGameTime(), msNow)))
        g_pSink->ShowMessage(GetPlayerDisplayName(line.idPlayer) + u": " + line.strText, line.idPlayer);
}

void CGameClient::CheckReplayFinished(uint32_t msNow)
{
    // With the last record at tick 100, m_ticksPlayUntil is 102 and the replay ends once the game
    // time reaches 101. The IsFinished test keeps a finished playback from being reported again.
    if (m_pPlayback->IsFinished() || !Game::CGame::IsGameLaunched() ||
        Game::CGame::GetGameTime() < m_ticksPlayUntil - 1)
        return;
    BASE_TRACE(11, 2, u"Replay finished at tick %d\n", Game::CGame::GetGameTime());
    m_pPlayback->OnFinished(Game::CGame::GetGameTime(), msNow);
}

// A line the receivers would refuse is refused here already, with the reason.
void CGameClient::SendChat(const Base::CString& strText, bool bTeam)
{
    if (!m_bLocalServer && m_pOutbox == Wirra::IOutbox::GetTheToilet())
    {
        g_pSink->ShowMessage(Base::CString(u"Failed. Not fully connected to server yet."), -1);
        return;
    }
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    bool bTeamEmpty = m_pTeam && m_pTeam->GetPlayers().Count() == 0;
    if (!IsChatAllowed(bTeam ? MSG_TEAM_CHAT : MSG_CHAT, m_pPlayer != nullptr,
                       m_pPlayer && !m_pPlayer->IsEliminated(), Game::CGame::IsGameRunning(),
                       gs.CountActualTeams(true), bTeamEmpty))
    {
        g_pSink->ShowMessage(Base::CString(u"Server: Failed.  You cannot chat until the game is over."), -1);
        return;
    }
    // No sender id is sent, although the chat that OnChat receives starts with one.
    m_pOutbox->PutUChar(bTeam ? MSG_TEAM_CHAT : MSG_CHAT);
    m_pOutbox->PutUTF8String(strText);
    Send();
}

void CGameClient::OnFlare(Base::CInStream& in)
{
    Game::SPos pos;
    pos.x = in.GetFloat();
    pos.y = in.GetFloat();
    int idPlayer = in.GetUChar();
    // A flare must fill the stream exactly, two floats and one byte; surplus bytes reject it too.
    if (in.HasError() || in.GetBytesLeft() != 0)
        return;
    // Only an id with a slot is checked against the filter; a flare from any other id is passed
    // on.
    if (FindSlot(idPlayer) && g_pSink->IsPlayerFiltered(idPlayer))
        return;
    g_pSink->OnFlare(idPlayer, pos, 1);
}

void CGameClient::OnPlayerSignal(Base::CInStream& in)
{
    bool bFlag = in.GetUChar() != 0;
    int idFrom = in.GetUChar();
    int idTo = in.GetUChar();
    if (in.HasError())
        return;
    const SPlayerSlot* pFrom = FindSlot(idFrom);
    const SPlayerSlot* pTo = FindSlot(idTo);
    // Both slots are needed because the sink takes them by reference.
    if (pFrom && pTo)
        g_pSink->OnPlayerSignal(*pFrom, *pTo, bFlag);
}

void CGameClient::OnRankNotice(Base::CInStream& in)
{
    int nByte = in.GetUChar();
    // One byte holds two values: 0x23 gives kind 3 from the low half and extra 2 from the high
    // half.
    int nKind = nByte & 0x0F;
    int nExtra = nByte >> 4;
    int nValue = in.GetCompressedInt();
    // -1 stays in place for what a kind does not carry; fractions that were sent lie between 0 and
    // 1, with 65535 giving 1.
    float fPoints = -1.0f;
    float afFractions[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // The order of these reads is the stream's layout. Kinds 0 and 1 carry points and then
    // fractions, kind 3 only fractions, other kinds neither.
    if (nKind == 0 || nKind == 1)
        fPoints = Game::CPlayerRank::LoadPoints_Approximation(in);
    if (nKind == 0 || nKind == 1 || nKind == 3)
        for (float& f : afFractions)
            f = float(in.GetUShort()) / 65535.0f;
    if (!in.HasError())
        g_pSink->OnRankNotice(nKind, nValue, afFractions, nExtra, fPoints);
}

} // namespace Tethra

// Chat, flares, private and host requests, and player signals from clients.
#include "Tethra/ServerGameInstanceImpl.h"

namespace Tethra
{

// Checks the format first, then the allowance, so a malformed message doesn't use up any of the
// sender's allowance.
bool CServerGameInstance::OnChatMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    Base::CString strText = in.GetUTF8String();
    if (in.HasError())
    {
        OnInvalidData(pFrom, u"chat msg was in a bad format.", nType);
        return true;
    }
    // Chat shares the flares' limit, so no player can flood the others.
    if (!TakeTextAllowance(pFrom->m_msChatWindow, pFrom->m_cChatsInWindow))
    {
        // Only the sender hears that the limit was reached; the text itself goes to nobody.
        SendNetString(pFrom, Wirra::CNetString(102));
        return true;
    }
    // A local server sends team chat to everyone as ordinary chat, so the team path below is used
    // only by a server that isn't local.
    if (nType == MSG_CHAT || m_bLocal)
        SendChat(pFrom, strText);
    else
    {
        // The text is encoded once and the same bytes go to each team member. SendToTeam puts the
        // sender's id in front of them, which is why the last argument is true.
        Base::COutBuffer fields(64);
        fields.PutUTF8String(strText);
        SendToTeam(pFrom, MSG_TEAM_CHAT, fields.GetData(), fields.GetWrittenSize(), true);
    }
    return true;
}

bool CServerGameInstance::OnFlareMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    // The size must match exactly before anything is copied, because the buffer below holds just
    // c_cbFlare bytes.
    if (in.GetBytesLeft() != c_cbFlare)
    {
        OnInvalidData(pFrom, nullptr, nType);
        return true;
    }
    char ab[c_cbFlare];
    in.GetBytes(ab, c_cbFlare);
    // The last byte names the flare's player: it is always the sender, whatever it claims.
    ab[c_cbFlare - 1] = char(uint8_t(pFrom->GetPlayerID()));
    if (!TakeTextAllowance(pFrom->m_msFlareWindow, pFrom->m_cFlaresInWindow))
        SendNetString(pFrom, Wirra::CNetString(102));
    else if (m_bLocal)
    {
        m_pOutboxEveryone->PutUChar(MSG_FLARE);
        m_pOutboxEveryone->PutBytes(ab, c_cbFlare);
        m_pOutboxEveryone->Send();
    }
    else
        SendToTeam(pFrom, MSG_FLARE, ab, c_cbFlare, false);
    // The flare passes false for bWithId because the sender's id is already its last byte.
    return true;
}

bool CServerGameInstance::OnHostRequestMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    // The first byte selects the request: kind 1 is a private message and is read here, any other
    // kind goes to the sink together with the unread rest of the stream.
    int nKind = in.GetUChar();
    if (in.HasError())
    {
        OnInvalidData(pFrom, nullptr, nType);
        return false;
    }
    if (nKind == 1)
    {
        Base::CString strTo = in.GetUTF8String();
        Base::CString strText = in.GetUTF8String();
        if (in.HasError())
        {
            OnInvalidData(pFrom, u"private msg in bad format", nType);
            return false;
        }
        // The recipient is still just a name here; finding the player is left to the sink.
        m_pSink->OnPrivateMessage(pFrom, strTo, strText);
        return true;
    }
    if (!m_pSink->OnHostMessage(pFrom, nKind, in))
    {
        OnInvalidData(pFrom, nullptr, nType);
        return false;
    }
    return true;
}

bool CServerGameInstance::OnPlayerSignalMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    // Both bytes are read before the error check and used only after it.
    bool b = in.GetUChar() != 0;
    int n = in.GetUChar();
    if (in.HasError())
    {
        OnInvalidData(pFrom, nullptr, nType);
        return true;
    }
    m_pOutboxEveryone->PutUChar(MSG_PLAYER_SIGNAL);
    m_pOutboxEveryone->PutBool(b);
    // The id comes from the connection and not from the message, so a client can't signal in
    // another player's name.
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
    m_pOutboxEveryone->PutUChar(uint8_t(n));
    m_pOutboxEveryone->Send();
    return true;
}

// Counts texts in a window that opens with the first text and restarts once c_msTextWindow
// milliseconds have passed. The caller owns both values, so chat and flares are counted apart with
// the same limit.
bool CServerGameInstance::TakeTextAllowance(uint32_t& msWindow, int& cInWindow)
{
    // The unsigned subtraction stays right when the clock wraps: a window begun at 4294967290 and
    // a present time of 10 give 16 ms.
    if (cInWindow == 0 || m_msNow - msWindow > uint32_t(c_msTextWindow - 1))
    {
        msWindow = m_msNow;
        cInWindow = 0;
    }
    // A refused text isn't counted and doesn't move the window, so waiting is enough to be allowed
    // again.
    if (cInWindow >= c_cTextsPerWindow)
        return false;
    ++cInWindow;
    return true;
}

// Goes to each connected player in the sender's team, the sender included. A sender without a
// settings slot has no team, so nothing is sent.
void CServerGameInstance::SendToTeam(CServerPlayer* pFrom, int nType, const void* pFields, int cbFields,
                                     bool bWithId)
{
    const Game::SGameSettings::SPlayer* pFromSlot = FindSettingsPlayer(pFrom->GetPlayerID());
    if (pFromSlot == nullptr)
        return;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        const Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(p->GetPlayerID());
        // A player without a slot is passed over, since the team is known only from the settings.
        if (!p->IsConnected() || pSlot == nullptr || pSlot->iTeam != pFromSlot->iTeam)
            continue;
        Wirra::IOutbox* pOut = GetOutboxOf(p);
        pOut->PutUChar(uint8_t(nType));
        if (bWithId)
            pOut->PutUChar(uint8_t(pFrom->GetPlayerID()));
        pOut->PutBytes(pFields, cbFields);
        pOut->Send();
    }
}

} // namespace Tethra

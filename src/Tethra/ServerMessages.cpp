// The server's dispatcher of client messages.
#include "Tethra/ServerGameInstanceImpl.h"

#include "Tethra/RoundCommands.h"

namespace Tethra
{

// Disconnects the sender after logging the cause; nCode appears in the log only when no reason
// text is given. pFrom stays valid for the caller, since it is only queued for deletion, but
// handlers should return without using the message.
void CServerGameInstance::OnInvalidData(CServerPlayer* pFrom, const char16_t* pszReason, int nCode)
{
    if (pszReason != nullptr)
        BASE_TRACE(11, 1, u"Invalid data from %s: %s\n", pFrom->GetName().c_str(), pszReason);
    else
        BASE_TRACE(11, 1, u"%s sent invalid data to server and will be disconnected. code=%d\n",
                   pFrom->GetName().c_str(), nCode);
    DisconnectPlayer(pFrom, QR_INVALID_CLIENT_DATA);
}

// Sorts a message into one of three paths: commands of the running game are stored for the next
// round, messages in the handler table are handled at once, and anything else costs the sender its
// connection.
bool CServerGameInstance::OnMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    // A null sender stands for the local player and is accepted in local mode only.
    if (pFrom == nullptr)
    {
        BASE_ASSERT_TEXT(m_bLocal, "m_bLocalMode");
        pFrom = m_bLocal ? m_pThisServerPlayer : nullptr;
    }
    if (pFrom == nullptr || !pFrom->IsConnected())
    {
        // The rest is consumed, so nothing of a departed player's message is left in the stream.
        in.Skip(in.GetBytesLeft());
        return false;
    }
    // A range test on the enum values, made before the table lookup: a type added between these
    // two becomes a round command and never reaches a handler. MSG_REPLACE_PLAYER is taken out and
    // has no table entry either, so a client that sends it is disconnected.
    if (nType >= MSG_SET_AUX_VALUE && nType <= MSG_LEAVE_GAME && nType != MSG_REPLACE_PLAYER)
        return StoreRoundCommand(pFrom, nType, in);
    if (FMessageHandler pfn = GetMessageHandler(nType))
        return (this->*pfn)(pFrom, nType, in);
    BASE_ASSERT_TEXT(pFrom != m_pThisServerPlayer || m_pThisServerPlayer == nullptr,
                     "pServerPlayer != m_pThisServerPlayer || m_pThisServerPlayer == NULL");
    BASE_TRACE(11, 1, u"Ignoring non-client-to-server message type (%d) from %s\n", nType,
               pFrom->GetName().c_str());
    DisconnectPlayer(pFrom, QR_INVALID_CLIENT_DATA);
    return false;
}

CServerGameInstance::FMessageHandler CServerGameInstance::GetMessageHandler(int nType)
{
    struct SEntry
    {
        int nType;
        FMessageHandler pfn;
    };
    // Both chat types share one handler, which receives the type as an argument. A type without an
    // entry yields null, which OnMessage treats as invalid.
    static const SEntry s_aEntries[] = {
        {MSG_CLIENT_CRC, &CServerGameInstance::OnChecksumMessage},
        {MSG_CHAT, &CServerGameInstance::OnChatMessage},
        {MSG_TEAM_CHAT, &CServerGameInstance::OnChatMessage},
        {MSG_FLARE, &CServerGameInstance::OnFlareMessage},
        {MSG_HOST_REQUEST, &CServerGameInstance::OnHostRequestMessage},
        {MSG_PLAYER_SIGNAL, &CServerGameInstance::OnPlayerSignalMessage},
        {MSG_LEAVE, &CServerGameInstance::OnLeaveMessage},
        {MSG_SET_TEAM, &CServerGameInstance::OnTeamMessage},
        {MSG_SET_RACE, &CServerGameInstance::OnRaceMessage},
        {MSG_CORE_SETTINGS, &CServerGameInstance::OnCoreSettingsMessage},
        {MSG_ENTERED_GAME, &CServerGameInstance::OnEnteredGameMessage},
        {MSG_PAUSE, &CServerGameInstance::OnPauseMessage},
        {MSG_PING_REPLY, &CServerGameInstance::OnPingReplyMessage},
        {MSG_KEEP_ALIVE, &CServerGameInstance::OnKeepAliveMessage},
        {MSG_BOOT, &CServerGameInstance::OnBootMessage},
        {MSG_ADD_CPU, &CServerGameInstance::OnAddCpuMessage},
        {MSG_CPU_DIFFICULTY, &CServerGameInstance::OnCpuDifficultyMessage},
        {MSG_PLAYER_STATE, &CServerGameInstance::OnPlayerStateMessage},
        {MSG_LAUNCH_REQUEST, &CServerGameInstance::OnLaunchRequestMessage},
        {MSG_GAME_RESULT, &CServerGameInstance::OnGameResultMessage},
    };
    for (const SEntry& e : s_aEntries)
        if (e.nType == nType)
            return e.pfn;
    return nullptr;
}

} // namespace Tethra

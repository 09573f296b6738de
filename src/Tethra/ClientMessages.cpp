// The dispatcher of the server's messages.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// Takes a server message from arrival to its handler. OnMessageArrives decides whether the client
// listens at all, HandleMessage diverts replay records to HandleReplayRecord, and
// GetMessageHandler finds the handler for the rest in a static table. Handlers read their fields
// from the one stream passed down, and their result travels back up. Only a true result is counted
// and makes the type the last good one. Adapters around void handlers return true regardless, so
// those messages count even if the handler dropped the content.
bool CGameClient::OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in)
{
    // Session and log-on messages belong to the network layer; the local server sends none.
    if (nType < 20)
        return false;
    // OnHostQuit sets this flag.
    if (m_bIgnoreMessages)
    {
        BASE_TRACE(11, 3, u"Ignoring msg from server because we are not listening anymore; type = %d\n",
                   nType);
        // The payload is consumed although nobody reads it, which leaves the stream at its end for
        // the caller; false keeps the message out of the counts.
        in.Skip(in.GetBytesLeft());
        return false;
    }
    if (!HandleMessage(nType, in))
        return false;
    // Keeps the index inside the counters. A handled type beyond them still becomes the last good
    // type.
    if (nType < c_cMessageTypes)
        ++m_acMessages[nType];
    m_nLastGoodType = nType;
    return true;
}

bool CGameClient::HandleMessage(int nType, Base::CInStream& in)
{
    // This test must come before the table. In a replay a MSG_CHAT record has a tick after its
    // text, which OnChat would not read, so it goes to HandleReplayRecord although the table has a
    // row for MSG_CHAT. The two REPLAY types have no row at all.
    if (nType == REPLAY_CHECKSUM || nType == REPLAY_END || (m_bIsReplayingRecording && nType == MSG_CHAT))
        return HandleReplayRecord(nType, in);
    if (FMessageHandler pfn = GetMessageHandler(nType))
        return pfn(*this, nType, in);
    // m_nLastGoodType changes only after a success, so the trace names the message that preceded
    // the unknown one.
    BASE_TRACE(11, 2, u"Unknown Message Type %d; last good msg=%d\n", nType, m_nLastGoodType);
    return false;
}

// Returns null for a type without a row, which HandleMessage reports as unknown. A new message
// needs a row here, or its handler is not reached through this table.
CGameClient::FMessageHandler CGameClient::GetMessageHandler(int nType)
{
    struct SEntry
    {
        int nType;
        // The lambdas capture nothing, so they convert to a plain function pointer. The client
        // comes in as an argument, which lets one static table serve every instance, and lambdas
        // written inside a member function may call private handlers.
        FMessageHandler pfn;
    };
    // Messages whose handler needs neither the type nor the whole stream go through a small adapter.
    static const SEntry s_aEntries[] = {
        {MSG_HOST_QUIT,
         [](CGameClient& c, int, Base::CInStream&)
         {
             c.OnHostQuit();
             return true;
         }},
        {MSG_GAME_ROUND,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.ReceiveRound(in);
             return true;
         }},
        {MSG_TICK_NOTICE,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnPacerMessage(in.GetInt());
             return true;
         }},
        {MSG_GAME_SETTINGS,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnSettings(in);
             return true;
         }},
        {MSG_PLAYERS_NOT_ENTERED,
         [](CGameClient& c, int, Base::CInStream&)
         {
             c.OnPlayersNotEntered();
             return true;
         }},
        {MSG_PLAYER_QUIT,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnPlayerQuitMessage(n, in); }},
        {MSG_OUT_OF_SYNC,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnOutOfSyncMessage(n, in); }},
        {MSG_SERVER_MESSAGE,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnServerTextMessage(n, in); }},
        {MSG_NEW_PLAYER,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnNewPlayerMessage(n, in); }},
        {MSG_PINGS, [](CGameClient& c, int n, Base::CInStream& in) { return c.OnPingsMessage(n, in); }},
        {MSG_SAVE_PACKET,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnSavePacket(in);
             return true;
         }},
        {MSG_NEW_GAME,
         [](CGameClient& c, int, Base::CInStream&)
         {
             c.OnNewGame();
             return true;
         }},
        {MSG_SLOT_REMOVED,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnSlotRemovedMessage(n, in); }},
        {MSG_LAUNCH_COUNTDOWN,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnLaunchCountdownMessage(n, in); }},
        {MSG_NET_STRING_PRIVATE,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnNetStringMessage(n, in); }},
        {MSG_NET_STRING,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnNetStringMessage(n, in); }},
        {MSG_CHAT,
         [](CGameClient& c, int n, Base::CInStream& in)
         {
             // The type is passed on because OnChat serves all three chat messages and picks the
             // stream layout from it: MSG_PRIVATE starts with a name, the other two with an id
             // byte.
             c.OnChat(n, in);
             return true;
         }},
        {MSG_TEAM_CHAT,
         [](CGameClient& c, int n, Base::CInStream& in)
         {
             c.OnChat(n, in);
             return true;
         }},
        {MSG_PRIVATE,
         [](CGameClient& c, int n, Base::CInStream& in)
         {
             c.OnChat(n, in);
             return true;
         }},
        {MSG_FLARE,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnFlare(in);
             return true;
         }},
        {MSG_PLAYER_SIGNAL,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnPlayerSignal(in);
             return true;
         }},
        {MSG_RANK_NOTICE,
         [](CGameClient& c, int, Base::CInStream& in)
         {
             c.OnRankNotice(in);
             return true;
         }},
        {MSG_SET_TEAM, [](CGameClient& c, int n, Base::CInStream& in) { return c.OnTeamMessage(n, in); }},
        {MSG_SET_RACE, [](CGameClient& c, int n, Base::CInStream& in) { return c.OnRaceMessage(n, in); }},
        {MSG_CORE_SETTINGS,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnCoreSettingsMessage(n, in); }},
        {MSG_ENTERED_GAME,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnEnteredGameMessage(n, in); }},
        {MSG_PAUSE, [](CGameClient& c, int n, Base::CInStream& in) { return c.OnPauseMessage(n, in); }},
        {MSG_ADD_CPU, [](CGameClient& c, int n, Base::CInStream& in) { return c.OnAddCpuMessage(n, in); }},
        {MSG_CPU_DIFFICULTY,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnCpuDifficultyMessage(n, in); }},
        {MSG_PLAYER_STATE,
         [](CGameClient& c, int n, Base::CInStream& in) { return c.OnPlayerStateMessage(n, in); }},
    };
    // The rows are searched from the top, so if a type had two rows the first would win. The order
    // of the rows has no other effect.
    for (const SEntry& e : s_aEntries)
        if (e.nType == nType)
            return e.pfn;
    return nullptr;
}

} // namespace Tethra

/*
 * Runs the server's side of a game's lobby and player list and sends its changes to the clients.
 * Two lists are kept in step by player id: the settings slots, which may also hold computers, and
 * the server players. Most changes follow one path: alter the lists, write a message type and its
 * fields to an outbox, then send. The outbox for everyone is a broadcast over the players, or a
 * virtual one to the client in a local game. The two create functions at the end allocate the
 * instance, and Destroy ends it by deleting it.
 */
#include "Tethra/ServerGameInstanceImpl.h"

#include "Bedrox/Bedrox.h"

namespace Tethra
{

namespace
{

// Stand-by sink of an instance without a host program.
class CStandBySink final : public IServerGameInstanceSink
{
};
// Holds no state, so one object serves all instances that were given no sink.
CStandBySink s_sinkStandBy;

// A local game's server keeps the game's own clock: the main loop turns real time into ticks at
// the chosen game speed for the client and the server alike.
class CLocalClockSink final : public IServerGameInstanceSink
{
public:
    // Returns -1 as long as no game is launched, since there is no game time to report.
    int GetServerTick() override { return Game::CGame::IsGameLaunched() ? Game::CGame::GetGameTime() : -1; }
};
CLocalClockSink s_sinkLocalClock;

} // namespace

IServerGameInstanceSink* GetStandBySink()
{
    return &s_sinkStandBy;
}

IServerGameInstanceSink* GetLocalClockSink()
{
    return &s_sinkLocalClock;
}

// The texts begin with a space and end with a line break because they are meant to follow the
// player's name.
Base::CString GetQuitReasonText(int nReason)
{
    switch (nReason)
    {
    case QR_LEFT:
    case QR_LEFT_2:
        return u" left the game.\n";
    case QR_EXITED_TO_LOBBY:
        return u" exited to the lobby.\n";
    case QR_DROPPED:
        return u" dropped connection.\n";
    case QR_SILENT:
        // Empty on purpose: BroadcastPlayerQuit sends nothing for this reason either.
        return Base::CString();
    case QR_BOOTED:
        return u" was booted.\n";
    case QR_EXCESSIVE_LAG:
        return u" was disconnected for excessive lag.\n";
    case QR_NETWORK_PROBLEMS:
        return u" was disconnected for having network problems.\n";
    case QR_OUT_OF_SYNC:
        return u" was disconnected for going out-of-sync.\n";
    case QR_INVALID_DATA:
    case QR_INVALID_CLIENT_DATA:
        return u" was disconnected for sending invalid data to the server.\n";
    default:
        return Base::CString(64, u" was disconnected. reason = %d\n", nReason);
    }
}

// The clock used by sinks that don't bring their own; a sink may override it, and the constructor
// reads its time through this call.
uint32_t IServerGameInstanceSink::GetTimeMs()
{
    return Bedrox::GetTime();
}

// Checks the ranges the server relies on. Computers must stay below the player limit, which leaves
// room for at least one human: with 4 players at most, 3 computers pass and 4 don't.
bool IsCoreValid(const Game::SGameSettings::SCore& core)
{
    return core.nMapSize >= 1 && core.nMapSize <= 3 && core.cMaxPlayers >= 1 && core.cMaxPlayers <= 32 &&
           core.cMaxTeams >= 1 && core.cMaxTeams <= 32 && Game::SGameSettings::IsMapType(core.nMapType) &&
           core.cCpusAtStart < core.cMaxPlayers;
}

// A sink that is passed in wins; otherwise a local game gets the game's own clock and any other
// the stand-by sink. The outbox for everyone starts as the broadcast member, which is part of this
// object and must not be destroyed through the pointer.
CServerGameInstance::CServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                         const Base::CString& strHostName, bool bLocal)
    : m_gs(gs), m_strHostName(strHostName.IsEmpty() ? Base::CString(u"Player") : strHostName),
      m_pSink(pSink ? pSink : (bLocal ? GetLocalClockSink() : GetStandBySink())), m_bLocal(bLocal),
      m_outboxBroadcast(m_aPlayers), m_pOutboxEveryone(&m_outboxBroadcast)
{
    BASE_ASSERT_TEXT(IsCoreValid(gs.core), "gs.core.IsValid()");
    m_gs.core.state = Game::SGameSettings::GS_LOBBY;
    // The time marks start out equal, so the first intervals are measured from now and not from
    // zero.
    m_msNow = m_msPrevious = m_msLastPing = m_msLastDecay = m_pSink->GetTimeMs();
    // Slots that came with the settings may still have id 0 and get their ids here.
    RebuildSettingsPlayers();
}

// Connects the client in the same process through virtual outboxes and returns the one it writes
// to, or null if the server isn't local. The instance keeps ownership: OnLocalClientDestroyed
// destroys the outboxes.
Wirra::IOutbox* CServerGameInstance::OnLocalClientCreated(const Base::CString& strName,
                                                          Wirra::IInbox* pClientInbox, bool bFlag)
{
    if (!m_bLocal)
        return nullptr;
    // A second call first takes down the earlier client's outboxes, so they aren't lost when the
    // pointers are overwritten.
    OnLocalClientDestroyed();
    m_pOutboxToServer = Wirra::CreateVirtualOutbox(nullptr, this);
    m_pOutboxToLocal = Wirra::CreateVirtualOutbox(nullptr, pClientInbox);
    m_pOutboxEveryone = Wirra::CreateVirtualOutbox(nullptr, pClientInbox);
    // The player outlives its client: when the client is created again, the existing player is
    // kept and the name and flag arguments are not used.
    if (m_pThisServerPlayer == nullptr)
    {
        SConnectionData data;
        data.strName = strName;
        data.bHost = true;
        m_pThisServerPlayer = CreateServerPlayer(this, nullptr, data);
        // Only the lowest bit changes: flags of 6 become 7 when bFlag is set, and 7 becomes 6 when
        // it isn't.
        if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(m_pThisServerPlayer->GetPlayerID()))
            pSlot->nFlags = uint8_t(bFlag ? pSlot->nFlags | 1 : pSlot->nFlags & ~1);
    }
    BASE_ASSERT_TEXT(m_pPlayerHost && m_strHostName == m_pPlayerHost->GetName(),
                     "m_strHostName == m_pPlayerHost->GetName()");
    return m_pOutboxToServer;
}

void CServerGameInstance::OnLocalClientDestroyed()
{
    // A null outbox to the server means no client is connected. Then the outbox for everyone may
    // still be the broadcast member, which must not be destroyed, so nothing is done.
    if (!m_bLocal || m_pOutboxToServer == nullptr)
        return;
    m_pOutboxToServer->Destroy();
    m_pOutboxToLocal->Destroy();
    m_pOutboxEveryone->Destroy();
    m_pOutboxToServer = m_pOutboxToLocal = nullptr;
    // Messages for everyone are still written after the client is gone, so the pointer has to stay
    // usable.
    m_pOutboxEveryone = Wirra::IOutbox::GetTheToilet();
}

// The local player is reached through the virtual outbox while its client is connected; others use
// their own.
Wirra::IOutbox* CServerGameInstance::GetOutboxOf(const CServerPlayer* p) const
{
    if (p == m_pThisServerPlayer && m_pOutboxToLocal != nullptr)
        return m_pOutboxToLocal;
    return p->GetOutbox();
}

// Ids go round from 1 to 255, because they travel as one byte and 0 means no player: after 255
// comes 1. An id must be free in both lists, as a computer has a slot but no server player.
// Returns 0 if none is free.
int CServerGameInstance::TakeNewPlayerId()
{
    for (int c = 0; c < 256; ++c)
    {
        int id = m_idNext;
        m_idNext = m_idNext >= 255 ? 1 : m_idNext + 1;
        if (m_gs.FindPlayer(id) == nullptr && FindServerPlayer(id) == nullptr)
            return id;
    }
    return 0;
}

// The id and race of the given slot are ignored: the copy gets a new id and an unknown race.
// Returns the new id.
int CServerGameInstance::AddPlayer(const Game::SGameSettings::SPlayer& player)
{
    BASE_ASSERT_TEXT(!player.strName.IsEmpty(), "!player.strName.IsEmpty()");
    Game::SGameSettings::SPlayer slot(player);
    slot.idPlayer = uint8_t(TakeNewPlayerId());
    slot.iRace = int8_t(Game::RT_UNKNOWN);
    // Counted before the new slot is added, so this applies from the third slot on, and never in a
    // local game.
    if (!m_bLocal && m_gs.aPlayers.Count() > 1)
        slot.playerState = Game::SGameSettings::SPlayer::PS_NOT_READY;
    m_gs.aPlayers.Add(slot);
    m_gs.AssignPlayerReferences();
    return slot.idPlayer;
}

// Gives an id to each slot that has none and leaves existing ids alone, then renews the references
// between players. Needed after the slot list has changed.
void CServerGameInstance::RebuildSettingsPlayers()
{
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
        if (m_gs.aPlayers[i].idPlayer == 0)
            m_gs.aPlayers[i].idPlayer = uint8_t(TakeNewPlayerId());
    m_gs.AssignPlayerReferences();
}

CServerPlayer* CServerGameInstance::FindServerPlayer(int idPlayer) const
{
    // Several players may have no id at the same time, so 0 must not match any of them.
    if (idPlayer == 0)
        return nullptr;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (m_aPlayers[i]->GetPlayerID() == idPlayer)
            return m_aPlayers[i];
    return nullptr;
}

bool CServerGameInstance::IsWaitingForDeletion(const CServerPlayer* p) const
{
    for (int i = 0; i < m_aToDelete.Count(); ++i)
        if (m_aToDelete[i] == p)
            return true;
    return false;
}

// Tells everyone of the new slot, stops a running countdown and then sends the newcomer the
// complete settings. The id must not be in use by another server player.
void CServerGameInstance::AddServerPlayer(CServerPlayer* pPlayer)
{
    BASE_ASSERT_TEXT(FindServerPlayer(pPlayer->GetPlayerID()) == nullptr,
                     "!m_mapServerPlayers.Find(pServerPlayer->GetPlayerID())");
    if (pPlayer->IsDesignatedHost())
        m_pPlayerHost = pPlayer;
    m_aPlayers.Add(pPlayer);
    if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(pPlayer->GetPlayerID()))
    {
        m_pOutboxEveryone->PutUChar(MSG_NEW_PLAYER);
        pSlot->Save(*m_pOutboxEveryone);
        m_pOutboxEveryone->Send();
    }
    AbortCountdown(Wirra::CNetString(93, pPlayer->GetName()));
    Wirra::IOutbox* pOut = GetOutboxOf(pPlayer);
    pOut->PutUChar(MSG_GAME_SETTINGS);
    m_gs.Save(*pOut);
    pOut->Send();
}

// Before launch the player's slot goes as well; after it the slot stays in the settings. The slot
// is removed first, while FindServerPlayer can still find the player and make it forget its id.
// The host, local and pausing pointers are cleared so that none is left pointing at a removed
// player.
void CServerGameInstance::RemoveServerPlayer(CServerPlayer* pPlayer)
{
    BASE_TRACE(11, 3, u"\nOnServerPlayerDestroyedPrivate() %s\n", pPlayer->GetName().c_str());
    if (!m_bLaunched && pPlayer->GetPlayerID() != 0)
        RemoveSettingsPlayer(pPlayer->GetPlayerID());
    // Runs backwards so that RemoveAt doesn't shift entries that are still to be checked.
    for (int i = m_aPlayers.Count() - 1; i >= 0; --i)
        if (m_aPlayers[i] == pPlayer)
            m_aPlayers.RemoveAt(i);
    if (m_pPlayerHost == pPlayer)
        m_pPlayerHost = nullptr; // host rights pass only when the host program designates a new host
    if (m_pThisServerPlayer == pPlayer)
        m_pThisServerPlayer = nullptr;
    if (m_pPausingPlayer == pPlayer)
        m_pPausingPlayer = nullptr;
    BASE_ASSERT_TEXT(!IsWaitingForDeletion(pPlayer), "!m_aMachinesToDelete.Find(pServerPlayer)");
}

void CServerGameInstance::RemoveSettingsPlayer(int idPlayer)
{
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
    {
        if (m_gs.aPlayers[i].idPlayer != idPlayer)
            continue;
        if (m_gs.aPlayers[i].bComputer)
        {
            // The guard keeps the count from dropping below zero.
            if (m_gs.core.cCpusAtStart > 0)
                --m_gs.core.cCpusAtStart;
            m_pSink->OnSettingsChanged();
        }
        m_gs.aPlayers.RemoveAt(i);
        if (!m_bLaunched)
        {
            // The freed id is the first one tried next, so if slot 5 leaves the lobby, the next
            // player to join becomes 5 unless it has been taken again.
            m_idNext = idPlayer;
            m_pOutboxEveryone->PutUChar(MSG_SLOT_REMOVED);
            m_pOutboxEveryone->PutUChar(uint8_t(idPlayer));
            m_pOutboxEveryone->Send();
        }
        if (CServerPlayer* p = FindServerPlayer(idPlayer))
            p->ForgetPlayerID();
        RebuildSettingsPlayers();
        // The loop must end here, because the removal has shifted the slots behind index i. An id
        // without a slot changes nothing.
        return;
    }
}

// An end time of 0 means that no countdown is running, so callers may call this at any time. The
// message carries a zero count followed by the reason.
void CServerGameInstance::AbortCountdown(const Wirra::CNetString& ns)
{
    if (m_msCountdownEnd == 0 || m_bLaunched)
        return;
    m_pOutboxEveryone->PutUChar(MSG_LAUNCH_COUNTDOWN);
    m_pOutboxEveryone->PutUChar(0);
    ns.Save(*m_pOutboxEveryone);
    m_pOutboxEveryone->Send();
    m_msCountdownEnd = 0;
}

void CServerGameInstance::BroadcastNetString(const Wirra::CNetString& ns)
{
    m_pOutboxEveryone->PutUChar(MSG_NET_STRING);
    ns.Save(*m_pOutboxEveryone);
    m_pOutboxEveryone->Send();
}

// Uses a message type of its own, so the client can tell it from a string sent to everyone.
void CServerGameInstance::SendNetString(CServerPlayer* pTo, const Wirra::CNetString& ns)
{
    Wirra::IOutbox* pOut = GetOutboxOf(pTo);
    pOut->PutUChar(MSG_NET_STRING_PRIVATE);
    ns.Save(*pOut);
    pOut->Send();
}

// Without a sender the id is 0, which belongs to no player.
void CServerGameInstance::SendChat(CServerPlayer* pFrom, const Base::CString& strText)
{
    m_pOutboxEveryone->PutUChar(MSG_CHAT);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom ? pFrom->GetPlayerID() : 0));
    m_pOutboxEveryone->PutUTF8String(strText);
    m_pOutboxEveryone->Send();
}

void CServerGameInstance::SendPrivate(CServerPlayer* pTo, const Base::CString& strFrom,
                                      const Base::CString& strText)
{
    Wirra::IOutbox* pOut = GetOutboxOf(pTo);
    pOut->PutUChar(MSG_PRIVATE);
    pOut->PutUTF8String(strFrom);
    pOut->PutUTF8String(strText);
    pOut->Send();
}

void CServerGameInstance::BroadcastPlayerQuit(int idPlayer, int nReason)
{
    if (nReason == QR_SILENT)
        return;
    m_pOutboxEveryone->PutUChar(MSG_PLAYER_QUIT);
    m_pOutboxEveryone->PutUChar(uint8_t(idPlayer));
    m_pOutboxEveryone->PutUChar(uint8_t(nReason));
    m_pOutboxEveryone->Send();
}

Base::CString CServerGameInstance::GetStatusText() const
{
    Base::CString str(u"\r\nClient Game Machines:\r\n");
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        str += Base::CString(200, u"%s: ping=%0.0f queue max=%d\r\n", m_aPlayers[i]->GetName().c_str(),
                             double(m_aPlayers[i]->GetPing()), m_aPlayers[i]->m_cQueueMax);
    str += u"\r\n";
    str += Base::CString(64, u"Machines In Game: %d\r\n", m_cPlayersEntered);
    str += u"\r\n";
    return str;
}

// A change to the core settings also stops a running countdown, so no game starts on terms that
// players have just seen change. SendSettings below doesn't do that.
void CServerGameInstance::SendCoreSettings(bool bTellSink)
{
    m_pOutboxEveryone->PutUChar(MSG_CORE_SETTINGS);
    m_gs.core.SaveCore(*m_pOutboxEveryone, true);
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(100));
    if (bTellSink)
        m_pSink->OnSettingsChanged();
}

// Pass true when slots may have been added without an id, so that the ids are assigned before the
// settings go out.
void CServerGameInstance::SendSettings(bool bRebuild)
{
    if (bRebuild)
        RebuildSettingsPlayers();
    m_pOutboxEveryone->PutUChar(MSG_GAME_SETTINGS);
    m_gs.Save(*m_pOutboxEveryone);
    m_pOutboxEveryone->Send();
}

// The order matters: results are checked while the players are still there, and the quit message
// goes out before they are disconnected. The object deletes itself at the end, so the caller must
// not use it afterwards.
void CServerGameInstance::Destroy()
{
    m_bClosing = true;
    CheckResults();
    if (!m_bLaunched)
        m_pSink->OnGameClosed();
    m_pOutboxEveryone->PutUChar(MSG_HOST_QUIT);
    m_pOutboxEveryone->Send();
    // Runs from the end, so a player that leaves the list during the call doesn't make the loop
    // miss another.
    for (int i = m_aPlayers.Count() - 1; i >= 0; --i)
        DisconnectPlayer(m_aPlayers[i], QR_SILENT);
    DeleteWaitingPlayers();
    // The loop relies on each deleted player being taken out of the list; otherwise it would not
    // end.
    while (m_aPlayers.Count() > 0)
        delete m_aPlayers[m_aPlayers.Count() - 1];
    // Comes after the players are deleted, as their removal may still write to these outboxes.
    OnLocalClientDestroyed();
    m_bClosing = false;
    delete this;
}

IServerGameInstance* CreateServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                              const Base::CString& strHostName)
{
    return new CServerGameInstance(pSink, gs, strHostName, false);
}

// A seed of 0 asks for a new one, which is written back to the caller's settings.
IServerGameInstance* CreateLocalServer(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                       const Base::CString& strHostName, bool)
{
    if (gs.core.nSeed == 0)
    {
        gs.core.nSeed = uint16_t(Bedrox::GetSystemTime());
        // The time is cut to 16 bits and can come out as 0, as 65536 does, so 1 is used instead to
        // keep 0 free for its special meaning.
        if (gs.core.nSeed == 0)
            gs.core.nSeed = 1;
    }
    return new CServerGameInstance(pSink, gs, strHostName, true);
}

} // namespace Tethra

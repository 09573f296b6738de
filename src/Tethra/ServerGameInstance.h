// The server game instance: hosts one game. Before the launch it keeps the authoritative settings
// and player slots and answers the players' set-up messages; at the launch it sends the settings
// and the launch round; in the game it owns the clock, cuts rounds, compares the checksums the
// clients report, grants pauses, removes players that quit or fall out of sync and collects the
// results.
//
//   Local game (one process):
//     g_pLocalServer = CreateLocalServer(nullptr, gs, u"Player", false);
//     CreateClientForLocalServer(u"Player", pClientSink, true);   // OnLocalClientCreated
//     g_pLocalServer->EnterGame();   ...   g_pLocalServer->Update();   // every frame
//   Hosted game (a host program owns the connections):
//     IServerGameInstance* p = CreateServerGameInstance(&sink, gs, u"Host");
//     CServerPlayer* pPlayer = CreateServerPlayer(p, pConnection, data);   // data.bHost designates the host
//     p->OnMessage(pPlayer, nType, in);   p->Update();   p->Destroy();
//
// Host rights go to the player the host program designates (the local player in local mode),
// never to whoever carries the host's name.
#pragma once

#include "Game/GameCRC.h"
#include "GameBase/GameSettings.h"
#include "base/CString.h"
#include "base/Stack.h"
#include "base/Stream.h"

#include <cstdint>

namespace Wirra
{
class IConnection;
class IInbox;
class IOutbox;
class CNetString;
} // namespace Wirra

namespace Tethra
{

enum QUIT_REASON : uint8_t
{
    QR_LEFT = 1,
    QR_LEFT_2 = 2,
    QR_EXITED_TO_LOBBY = 3,
    QR_DROPPED = 4,
    QR_SILENT = 5, // server shutdown: nobody is told
    QR_BOOTED = 6,
    QR_EXCESSIVE_LAG = 10,
    QR_NETWORK_PROBLEMS = 12,
    QR_OUT_OF_SYNC = 14,
    QR_INVALID_DATA = 16,
    QR_INVALID_CLIENT_DATA = 17,
};

// The text after the player's name that tells why it left; empty for a silent quit.
Base::CString GetQuitReasonText(int nReason);

class CServerPlayer;
class IServerGameInstance;

// What the host program learns from its instance and answers it. Every operation has a stand-by
// answer, so a local server runs without one.
class IServerGameInstanceSink
{
public:
    // The server tick, or -1 to let the instance count its own from the in-progress time.
    virtual int GetServerTick() { return -1; }
    // The platform clock in milliseconds.
    virtual uint32_t GetTimeMs();
    // A notice for the host's log and console ("Bob left the game.\n").
    virtual void OnServerText(const Base::CString& /*strText*/) {}
    virtual void OnSettingsChanged() {}
    virtual void OnGameLaunched() {}
    virtual void OnGameClosed() {}
    // Unrated games and rated games too short to count.
    virtual void OnGameEnded() {}
    // A rated game's result: the slots' names on the winning team and the others.
    virtual void OnGameResult(const Base::TStack<Base::CString>& /*aWinners*/,
                              const Base::TStack<Base::CString>& /*aLosers*/, bool /*bWinsOutnumber*/,
                              bool /*bDisagreement*/)
    {
    }
    virtual void OnGameResultDisputed() {}
    // code 80 resigned early, 81 left early; bFrequentDropper: more than 2 percent dropped games.
    virtual void OnEarlyQuit(CServerPlayer* /*pPlayer*/, int /*nCode*/, bool /*bFrequentDropper*/) {}
    virtual void OnDroppedPlayerNoted(int /*idHost*/) {}
    virtual void OnPrivateMessage(CServerPlayer* /*pFrom*/, const Base::CString& /*strTo*/,
                                  const Base::CString& /*strText*/)
    {
    }
    // Message 85 of a kind other than 1; false makes it invalid data.
    virtual bool OnHostMessage(CServerPlayer* /*pFrom*/, int /*nKind*/, Base::CInStream& /*in*/)
    {
        return true;
    }
    virtual bool IsMapAvailable(const Game::SGameSettings::SMapInfo& /*map*/) { return true; }

protected:
    ~IServerGameInstanceSink() = default;
};

// What the host program knows of a connection when it makes its server player.
struct SConnectionData
{
    Base::CString strName;
    Base::CString strName2;
    int idHost = -1;
    // Games won, lost and dropped; -1 when not known.
    int anHistory[3] = {-1, -1, -1};
    float afRating[Game::PRT_COUNT] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    // The host program designates this connection as the game's host.
    bool bHost = false;
};

// One player's side at the server; its output stream holds the round commands it sent since the
// last round was cut.
class CServerPlayer : public Base::COutBufferBase
{
public:
    static constexpr int c_cbInitialRoundData = 512;

    CServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                  const SConnectionData& data);
    ~CServerPlayer() override;

    // Grows by what is needed plus 512 bytes.
    bool MakeRoom(int cbNeeded, int cbFree) override;

    const Base::CString& GetName() const { return m_strName; }
    int GetPlayerID() const { return m_idPlayer; }
    void ForgetPlayerID() { m_idPlayer = 0; }
    Wirra::IConnection* GetConnection() const { return m_pConnection; }
    // The outbox of its connection, or the discarding one when it has none.
    Wirra::IOutbox* GetOutbox() const;
    bool IsConnected() const { return m_bConnected; }
    bool IsInGame() const { return m_bInGame; }
    // It told the server that it entered the launched game (it has loaded it).
    bool HasEntered() const { return m_bEntered; }
    // The dropped share of its games, c3 / (c1 + c2 + c3); 1/3 when the counts are unknown (-1).
    float GetDroppedShare() const;
    // The weight of its checksum reports: 1 - dropped share / 10.
    float GetChecksumWeight() const;
    int GetHostId() const { return m_idHost; }
    bool IsDesignatedHost() const { return m_bDesignatedHost; }
    float GetPing() const { return m_fPing; }
    int GetPausesLeft() const { return m_cPausesLeft; }
    int GetPauseTimeLeftMs() const { return m_msPauseTimeLeft; }
    int GetResult() const { return m_nResult; }

private:
    friend class CServerGameInstance;

    IServerGameInstance* m_pInstance;
    Wirra::IConnection* m_pConnection;
    Base::CString m_strName;
    Base::CString m_strName2;
    int m_idPlayer = 0;
    int m_idHost;
    int m_anHistory[3];
    bool m_bDesignatedHost;
    bool m_bDisconnectedOnce = false;
    bool m_bConnected = true;
    bool m_bInGame = false;
    bool m_bEntered = false;
    float m_fPing = -1.0f;
    int m_cQueueMax = 0;
    int m_nResult = 0;
    int m_cPausesLeft = 5;
    int m_msPauseTimeLeft = 0;
    int m_ticksReached = 0;
    uint32_t m_msPingSent = 0;
    uint32_t m_msFlareWindow = 0;
    int m_cFlaresInWindow = 0;
    uint32_t m_msChatWindow = 0;
    int m_cChatsInWindow = 0;
    struct SReport
    {
        Game::SGameCRC crc;
        int tick;
    };
    Base::TStack<SReport> m_aReports;
};

class IServerGameInstance
{
public:
    // Closes the game (everyone is told, every player leaves) and frees the instance.
    virtual void Destroy() = 0;
    // The per-frame step: clock, countdown, rounds, checksums, tick notices, results.
    virtual void Update() = 0;
    virtual void SetSink(IServerGameInstanceSink* pSink) = 0;
    // A client message from its server player (null in local mode: the local player). True when handled.
    virtual bool OnMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in) = 0;
    // Local mode: joins the local client under its name and returns its outbox to the server.
    virtual Wirra::IOutbox* OnLocalClientCreated(const Base::CString& strName, Wirra::IInbox* pClientInbox,
                                                 bool bFlag) = 0;
    // The local client goes before the instance: its outboxes are let go.
    virtual void OnLocalClientDestroyed() = 0;
    virtual void EnterGame() = 0;
    // Adds a copy of the slot under a new id; returns the id.
    virtual int AddPlayer(const Game::SGameSettings::SPlayer& player) = 0;
    virtual const Base::CString& GetHostName() const = 0;
    virtual bool IsLocalMode() const = 0;
    virtual bool IsLaunched() const = 0;
    // Launched, not paused, every player entered.
    virtual bool IsGameInProgress() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsGameOver() const = 0;
    virtual void BootPlayer(int idPlayer) = 0;
    virtual void BroadcastNetString(const Wirra::CNetString& ns) = 0;
    virtual void SendNetString(CServerPlayer* pTo, const Wirra::CNetString& ns) = 0;
    virtual void SendChat(CServerPlayer* pFrom, const Base::CString& strText) = 0;
    // Message 83 to one player: the sender's name and the text.
    virtual void SendPrivate(CServerPlayer* pTo, const Base::CString& strFrom, const Base::CString& strText) = 0;
    virtual Base::CString GetStatusText() const = 0;
    virtual Game::SGameSettings& GetGameSettings() = 0;
    virtual void SendCoreSettings(bool bTellSink) = 0;
    virtual void SendSettings(bool bRebuild) = 0;
    virtual void SetOutboxEveryone(Wirra::IOutbox* pOutbox) = 0;
    virtual CServerPlayer* GetHost() const = 0;
    // The host program designates the host (null: none); host rights follow it.
    virtual void SetHost(CServerPlayer* pPlayer) = 0;
    virtual int GetGameTimeSeconds() const = 0;
    virtual int GetSecondsToLaunch() const = 0;
    virtual int GetServerTick() const = 0;
    // How long after the last Update the server next has work of its own (a tick to cut, a
    // countdown to end), at most c_msMaxIdleWait; a message that arrives sooner needs an Update too.
    virtual uint32_t GetMsUntilNextWork() const = 0;
    static constexpr uint32_t c_msMaxIdleWait = 50;
    virtual void AddServerPlayer(CServerPlayer* pPlayer) = 0;
    virtual void RemoveServerPlayer(CServerPlayer* pPlayer) = 0;
    virtual void DisconnectPlayer(CServerPlayer* pPlayer, int nReason) = 0;
    virtual Game::SGameSettings::SPlayer* FindSettingsPlayer(int idPlayer) = 0;
    virtual CServerPlayer* FindServerPlayer(int idPlayer) const = 0;
    virtual void RebuildSettingsPlayers() = 0;
    virtual void BroadcastPlayerQuit(int idPlayer, int nReason) = 0;

protected:
    ~IServerGameInstance() = default;
};

// Whether a settings core may host a game: map size 1..3, at most 32 players, 1 to 32 teams, a
// map type below 16, fewer computers than players.
bool IsCoreValid(const Game::SGameSettings::SCore& core);

// A hosted game; gs must outlive the instance.
IServerGameInstance* CreateServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                              const Base::CString& strHostName);
// The local server of this process (a seed of 0 becomes the system time); gs must outlive it.
IServerGameInstance* CreateLocalServer(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                       const Base::CString& strHostName, bool bFlag);
// A server player for a connection, added to the instance; the instance deletes it when it goes.
CServerPlayer* CreateServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                                  const SConnectionData& data);

} // namespace Tethra

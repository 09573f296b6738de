// The game client: this process's part in a game run by a server game instance. It takes in the
// server's messages, files the rounds by their destined tick, executes each round when the game
// reaches its tick and advances the game between rounds, never past the tick before the newest
// round. Every 200 ticks it reports the game-state checksum to the server.
#pragma once

#include "Tethra/ClientQueryProcessor.h"
#include "base/CString.h"
#include "outside/Wirra/Wirra.h"

namespace Wirra
{
struct SJoinSessionParams;
}

#include <cstdint>

namespace Base
{
class CRandomNumberGenerator;
}

namespace Game
{
struct SGameSettings;
}

namespace Tethra
{

class CCommandSender;

// What the front end hears of the client's connection to a remote game server.
class IClientConnectSink
{
public:
    // The connection failed; the text says why (empty when there is nothing to say).
    virtual void OnConnectFailed(const Base::CString& strText) = 0;
    virtual void OnConnected() = 0;

protected:
    ~IClientConnectSink() = default;
};

// What the front end hears of an established session.
class IClientSink
{
public:
    // The session ended or is about to; the text says why.
    virtual void OnDisconnected(const Base::CString& strText) = 0;
    // Events of the network library, passed on as they come.
    virtual void OnSessionEvent() {}
    virtual void OnSessionEvent(int /*nA*/, int /*nB*/) {}

protected:
    ~IClientSink() = default;
};

class IClient : public Wirra::IInbox
{
public:
    // One frame: takes in the server's messages and advances the game by up to ticks.
    virtual void UpdateFrame(int ticks) = 0;
    virtual bool IsInGame() const = 0;
    virtual bool IsRecording() const = 0;
    virtual bool IsReplayingRecording() const = 0;
    // A viewer has played its replay to the last tick it plays.
    virtual bool IsReplayFinished() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsPausedByServer() const = 0;
    virtual bool HasLocalServer() const = 0;
    virtual const Base::CString& GetPlayerName() const = 0;
    // The front end has entered the launched game: the server hears of it.
    virtual void OnEnteredGame() = 0;
    // The host asks the server to launch the game, its latest settings first.
    virtual void LaunchGame() = 0;
    // Asks for a saved game; one downloaded already is loaded at once.
    virtual void RequestSavedGame(int nValue) = 0;
    virtual bool IsDownloadingSave() const = 0;
    // The last packet received and the packet count, while a download is in progress.
    virtual bool GetSaveDownloadProgress(int& iPacket, int& cPackets) const = 0;
    virtual bool HasDownloadedSave() const = 0;
    // Pause requests to the server.
    virtual void TogglePause() = 0;
    virtual void SetPause(bool bPause) = 0;
    virtual void SendChat(const Base::CString& strText, bool bTeam) = 0;
    // The message counters, the pacer rate and the behind average, for the log.
    virtual Base::CString GetNetworkHistogramText() const = 0;
    // The once-a-second average of the ticks the game lags behind the server's pacer.
    virtual float GetNetworkBehind() const = 0;
    // Ends the client; a local server goes with it. Clears g_pClient.
    virtual void Destroy() = 0;
    // ---- the session to a remote game server reports here ----
    // The join progresses from 0 to 1; at 1 the session's outbox becomes the way to the server.
    virtual void OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox) = 0;
    // Joined: strHostName names the host in later notices.
    virtual void OnSessionJoined(const Base::CString& strHostName) = 0;
    virtual void OnConnected() = 0;
    // Wirra's error code and text of a failed connection.
    virtual void OnConnectFailed(int nCode, const Base::CString& strText) = 0;
    virtual void OnKickedByAdmin() = 0;
    virtual void OnServerShutdown(bool bRestarting) = 0;
    // The server sent what cannot be read: false, so that the session is ended.
    virtual bool OnBadData() = 0;
    // The session is over, lost when the connection broke.
    virtual void OnSessionTerminated(bool bLost) = 0;
    // Connects to a remote game server as its host: the logon carries this game's settings core.
    virtual bool HostGame(const Wirra::SJoinSessionParams& params) = 0;
    // Connects to a remote game server as a player; nValue goes first in the logon record.
    virtual bool JoinGame(const Wirra::SJoinSessionParams& params, int nValue) = 0;
    // A session to a remote game server is being joined or is open. Its socket is among the
    // application's wait handles, so that RunFrame's wait ends when the server's next message comes.
    virtual bool HasRemoteSession() const = 0;
    // A launched game of a remote server has run every tick the server allowed: only the
    // server's next round or tick notice lets it go on, however many ticks are due.
    virtual bool IsHeldByServer() const = 0;
    // The protocol version a server compares at logon.
    virtual const char* GetProtocolVersion() const = 0;
    virtual bool IsHost() const = 0;
    virtual void SetClientSink(IClientSink* pSink) = 0;

    // Private messages and queries to the server (message 85).
    virtual IClientQueryProcessor& GetQueryProcessor() = 0;
    // The senders of the player's commands, up to date with this client's session and player.
    virtual CCommandSender& GetCommandSender() = 0;

    // The machine's performance: the processor's power, discounted on machines short of memory.
    static int16_t CalcCpuPerf();

protected:
    ~IClient() = default;
};

// The protocol version of the game's messages; a host refuses other versions at logon.
constexpr const char* c_pszProtocolVersion = "1";

// The client of g_pLocalServer (which must exist); a client made before is destroyed first.
void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink* pSink, bool bFlag);
// The performance figure of a processor power and a memory size in bytes.
int16_t CalcCpuPerf(double dPower, uint32_t cbMemory);
// The client of a remote game server; a client made before must be destroyed first.
void CreateClient(const Base::CString& strPlayerName, IClientConnectSink* pConnectSink, IClientSink* pSink);
// The replay viewer "Replay Viewer", set as g_pClient (a client made before is destroyed first):
// it plays what its inbox is given, compares the recorded checksums unless "-skipcrc" is present,
// sends nothing and records nothing.
void CreateReplayViewer();
// The folder of replay files, ending in '\'.
Base::CString GetReplayFilesPath();
// Plays a replay file; false with *pstrError when playback could not start.
bool ReplayRecording(const Base::CString& strPath, Base::CString* pstrError);

// The text the front end shows for a failed connection (Wirra's error code and text).
Base::CString GetConnectFailedText(int nCode, const Base::CString& strText);

// The tick a client of a remote server advances to this frame. A client lagging more than ten
// ticks beyond the pacer rate behind the server runs faster by the fifth root of the excess (in
// units of ten ticks), the fraction decided by a draw of rng; it never reaches ticksPacer.
int CalcPacedTarget(int ticksGame, int ticks, float fBehindAverage, float fPacerRate, int ticksPacer,
                    Base::CRandomNumberGenerator& rng);

// Whether a chat line of the type (81 all, 82 team, 83 private) may be shown. In games of three
// teams or more only team chat is allowed while the local player plays, and not even that when
// the player's team has no players.
bool IsChatAllowed(int nType, bool bHavePlayer, bool bPlayerPlays, bool bGameRunning, int cTeams,
                   bool bTeamEmpty);

// The notice of a player's quit for its reason (a quit reason of the server); strName is the
// player's shown name, strOwnName this client's. Empty when nothing is to be said.
Base::CString GetQuitNoticeText(int nReason, const Base::CString& strName, const Base::CString& strOwnName,
                                Base::CString& strCaption);

// The host of a game is its first slot that is not a computer player. Sets bHost when that is
// strOwnName and returns its player id (0 when every slot is a computer). The notice of a host
// change is given only when a host was known before (idHostBefore not 0) and the game has not
// been launched.
int CheckGameHost(const Game::SGameSettings& gs, const Base::CString& strOwnName, int idHostBefore, bool bLaunched,
                  bool& bHost, Base::CString& strNotice);

} // namespace Tethra

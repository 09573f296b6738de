// The game client's own declarations, shared by the files that implement it.
#pragma once

#include "Tethra/Client.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerStats.h"
#include "Game/Players/Team.h"
#include "Game/World/Coordinates.h"
#include "GameBase/Design.h"
#include "GameBase/PlayerRating.h"
#include "Tethra/CommandSender.h"
#include "Tethra/Messages.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/NetStrings.h"
#include "Tethra/Replay.h"
#include "Tethra/ReplayViewer.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Crc.h"
#include "outside/Base/Error.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"
#include "outside/Wirra/NetClientBase.h"
#include "outside/Wirra/NetString.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <climits>

namespace Tethra
{

// Applies only with a local server, and before the fast forward is added, so a frame asked for 250
// ticks with 800 extra ones waiting runs towards 100 + 500 = 600.
constexpr int c_cMaxLocalTicksPerFrame = 100;
// The most ticks a mission's fast forward adds to one frame.
constexpr int c_cMaxExtraTicksPerFrame = 500;
constexpr int c_cMessageTypes = MSG_MAX;
// UpdateFrame restarts this interval even when no game is launched, so the first keep-alive can
// follow a launch by anything up to the whole interval.
constexpr uint32_t c_msKeepAlive = 2000;
constexpr uint32_t c_msOneSecond = 1000;
constexpr uint32_t c_msSettingsCheck = 500;
constexpr int c_cbSavePacket = 2048;
constexpr int c_ticksAutoSaveKept = 60000;
constexpr int c_ticksPerAutoSave = 1500;
constexpr int c_cAutoSaveNames = 40;
constexpr int c_nQuitReasonInternalSyncError = 15;
constexpr int c_nQuitReasonResigned = 2;
constexpr int c_nQuitReasonDropped = 4;
constexpr int c_nChatAll = 1;
constexpr int c_nChatPrivate = 2;
constexpr int c_nChatTeam = 3;
constexpr int c_nChatServer = 4;

using SPlayerSlot = Game::SGameSettings::SPlayer;

bool EqualsIgnoringCase(const Base::CString& a, const Base::CString& b);

// Message handlers file rounds and move m_ticksPacer, and UpdateFrame later turns both into game
// progress through ExecuteRoundsAndAdvance. A local server, a remote session and a replay viewer
// share this path and differ in how the target tick is chosen: the first two flags m_bLocalServer
// and m_bIsReplayingRecording take it from the frame's ticks, a remote session from the pacer.
// Executing a round can load a game or end the session, so m_bGameLoaded and m_bInGame are tested
// again after each one.
class CGameClient final : public IClient,
                          public Wirra::CNetClientBase,
                          public Game::ITethraGameSink,
                          public IRoundClient,
                          public IClientQueryProcessor
{
public:
    CGameClient(const Base::CString& strPlayerName, bool bViewer);
    ~CGameClient();

    // The way to the server; the local server's outbox belongs to the server.
    void SetOutbox(Wirra::IOutbox* pOutbox)
    {
        // Null becomes the toilet outbox, so senders can write through m_pOutbox without a test.
        // SendGameResult and SetPause compare against that same object to learn whether there is a
        // server to talk to.
        m_pOutbox = pOutbox ? pOutbox : Wirra::IOutbox::GetTheToilet();
    }

    // IClient
    void UpdateFrame(int ticks) override;
    bool IsInGame() const override { return m_bInGame; }
    bool IsRecording() const override { return m_bRecording && m_replay.IsHealthy(); }
    bool IsReplayingRecording() const override { return m_bIsReplayingRecording; }
    bool IsReplayFinished() const override { return m_pPlayback && m_pPlayback->IsFinished(); }
    // UpdateFrame consults this only for a local server or a viewer, where a pause makes the
    // target the current game time. A remote game is held by its pacer instead.
    bool IsPaused() const override { return m_bPaused || m_bLocalPause; }
    // In a viewer TogglePause flips m_bPaused itself, so this can be true there without a server.
    bool IsPausedByServer() const override { return m_bPaused; }
    bool HasLocalServer() const override { return m_bLocalServer; }
    const Base::CString& GetPlayerName() const override { return m_strPlayerName; }
    // ExecuteRoundsAndAdvance calls this itself when the game is launched and m_bEntered is still
    // false. Restarting m_msLastPacer keeps the time spent entering the game out of the next pacer
    // gap.
    void OnEnteredGame() override;
    void LaunchGame() override;
    void OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox) override;
    void OnSessionJoined(const Base::CString& strHostName) override;
    void OnConnected() override
    {
        if (m_pConnectSink)
            m_pConnectSink->OnConnected();
    }
    void OnConnectFailed(int nCode, const Base::CString& strText) override;
    void OnJoinSessionFailed(int nCode, const Base::CString& strText) override
    {
        OnConnectFailed(nCode, strText);
    }
    bool HostGame(const Wirra::SJoinSessionParams& params) override;
    bool JoinGame(const Wirra::SJoinSessionParams& params, int nValue) override;
    void OnKickedByAdmin() override
    {
        TellClientSink(Base::CString(u"The Game Server Admin disconnected you from the Game Server."));
    }
    void OnServerShutdown(bool bRestarting) override
    {
        TellClientSink(Base::CString(bRestarting ? u"The Game Server is being restarted."
                                                 : u"The Game Server was shutdown."));
    }
    void OnClientSinkEvent(int, const Base::CString&, const Base::CString&) override
    {
        if (m_pClientSink)
            m_pClientSink->OnSessionEvent();
    }
    void OnClientSinkEvent2(int nA, int nB) override
    {
        if (m_pClientSink)
            m_pClientSink->OnSessionEvent(nA, nB);
    }
    bool OnBadData() override
    {
        g_pSink->ShowMessage(Base::CString(u"Received bad data from Game Server, going to disconnect."), -1);
        return false;
    }
    void OnSessionTerminated(bool bLost) override;
    const char* GetProtocolVersion() const override { return c_pszProtocolVersion; }
    bool HasRemoteSession() const override { return IsJoining(); }
    // A round for tick 60 sets the pacer to 59, and the paced target stays below that, so the
    // client is held from game time 58 on.
    bool IsHeldByServer() const override;
    bool IsHost() const override { return m_bHost; }
    void SetClientSink(IClientSink* pSink) override { m_pClientSink = pSink; }
    void SetConnectSink(IClientConnectSink* pSink) { m_pConnectSink = pSink; }
    void RequestSavedGame(int nValue) override;
    bool IsDownloadingSave() const override { return m_nSaveCrc != -1; }
    bool GetSaveDownloadProgress(int& iPacket, int& cPackets) const override;
    // Both tests are needed: the blob already holds bytes while packets are still coming in, and
    // the checksum is also -1 before any download.
    bool HasDownloadedSave() const override { return m_nSaveCrc == -1 && m_blobSave.Size() > 0; }
    void TogglePause() override;
    // Compares with the last request, not with m_bPaused, so repeating a call before the server
    // has answered sends nothing more.
    void SetPause(bool bPause) override;
    void SendChat(const Base::CString& strText, bool bTeam) override;
    IClientQueryProcessor& GetQueryProcessor() override { return *this; }
    bool SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText) override;
    bool SendQueryText(const Base::CString& strText) override;
    bool SendQuery(uint8_t nKind, const Base::CString& strText) override;
    bool SendQuery(uint8_t nKind) override;
    Base::CString GetNetworkHistogramText() const override;
    float GetNetworkBehind() const override { return m_fBehindPerSecond; }
    void Destroy() override;

    // Wirra::IInbox: the dispatcher of the server's messages.
    bool OnMessageArrives(Wirra::IMachine* pFrom, int nType, Base::CInStream& in) override;

    // Game::ITethraGameSink
    void OnPlayerDestroyed(const Game::IGamePlayer* pPlayer) override;
    void OnPlayerReplaced(const Game::IGamePlayer* pPlayer) override;
    // Removes only the network player. m_pPlayer stays set until the game player is destroyed,
    // which lets TogglePause ask whether it is eliminated.
    void OnPlayerEliminated(const Game::IGamePlayer* pPlayer) override;
    void OnGameOver(const Game::SGameSettings&, const Game::TTeamList&, const Game::TTeamList&) override;
    void OnInternalSyncError() override;
    void OnInteractivePlayerCreated(const Game::IGamePlayer* pPlayer) override;
    Base::CNetStringSink* GetNetStringSink() override { return nullptr; }
    void OnPlayerRegistered(const Game::IGamePlayer* pPlayer) override;
    void OnPostTick(int tick) override;
    // Held below the int range; the frames take them a frame's worth at a time.
    void AddToMissionCounter(int cTicks) override
    {
        // The room left is compared before adding, since the sum itself could overflow. With 1200
        // ticks waiting, three frames take 500, 500 and 200; zero and negative amounts are
        // ignored.
        if (cTicks > 0)
            m_cExtraTicks = cTicks > INT_MAX - m_cExtraTicks ? INT_MAX : m_cExtraTicks + cTicks;
    }
    bool IsClientFlagSet() override { return m_bLocalServer; }
    // The flag makes ExecuteRoundsAndAdvance leave its round loop and return without advancing,
    // because the target tick was computed from the game time before the load.
    void OnGameLoaded() override;
    void SubmitDesign(const Base::CAnsiString& strSpec) override { GetCommandSender().SubmitDesign(strSpec); }
    void SubmitDeleteDesign(const Game::CDesign* pDesign) override;
    void OnFootballRoundReset() override { m_sender.OnFootballRoundReset(); }
    // Brings outbox, player, replay, host and football state into m_sender at each call, so fetch
    // the sender anew for each use; one kept from earlier may hold an old outbox or player.
    CCommandSender& GetCommandSender() override;

    // IRoundClient
    void OnNetworkDataError() override;
    void OnLaunchingGame() override;
    // IRoundClient declares this method and the next without const, so they are overrides separate
    // from the const ones of IClient; a change to one pair belongs in the other too.
    Base::CString GetPlayerName() override { return m_strPlayerName; }
    bool IsReplayingRecording() override { return m_bIsReplayingRecording; }
    bool GetAutoSaveName(int tick, Base::CString& strName) override;
    void OnResumeTick(int) override {}
    void OnSavedGameLaunch() override;
    void OnPlayerQuit(int idPlayer, int nReason) override;
    const Game::IGamePlayer* GetPlayer() override { return m_pPlayer; }

private:
    bool HandleMessage(int nType, Base::CInStream& in);
    // --- The server's messages: one handler per message type, in files by domain ---
    using FMessageHandler = bool (*)(CGameClient& client, int nType, Base::CInStream& in);
    static FMessageHandler GetMessageHandler(int nType);
    // Players and their texts (ClientPlayers.cpp)
    bool OnPlayerQuitMessage(int nType, Base::CInStream& in);
    bool OnServerTextMessage(int nType, Base::CInStream& in);
    bool OnNetStringMessage(int nType, Base::CInStream& in);
    // Checksums (ClientSync.cpp)
    bool OnOutOfSyncMessage(int nType, Base::CInStream& in);
    // The lobby's slots and choices (ClientLobbyMessages.cpp)
    bool OnNewPlayerMessage(int nType, Base::CInStream& in);
    bool OnPingsMessage(int nType, Base::CInStream& in);
    bool OnSlotRemovedMessage(int nType, Base::CInStream& in);
    bool OnLaunchCountdownMessage(int nType, Base::CInStream& in);
    bool OnTeamMessage(int nType, Base::CInStream& in);
    bool OnRaceMessage(int nType, Base::CInStream& in);
    bool OnCoreSettingsMessage(int nType, Base::CInStream& in);
    bool OnEnteredGameMessage(int nType, Base::CInStream& in);
    bool OnPauseMessage(int nType, Base::CInStream& in);
    bool OnAddCpuMessage(int nType, Base::CInStream& in);
    bool OnCpuDifficultyMessage(int nType, Base::CInStream& in);
    bool OnPlayerStateMessage(int nType, Base::CInStream& in);
    // The round is recorded before the lateness check, while its bytes can still be peeked at. A
    // second message for a tick already filed takes the old round out of both containers, and
    // whatever AttachGameInput returns is filed in its place.
    void ReceiveRound(Base::CInStream& in);
    // Searches from the back, as new rounds mostly belong there: 30 goes to index 2 of 10, 20, 40.
    // It also raises m_ticksPlayUntil to the round's tick.
    void InsertRound(IRound* pRound);
    void DropRounds();
    // At game time 50 with target 60 and a round for 55, the game advances to 55, the round
    // executes, and the game goes on to 60. Before the launch, rounds execute at once whatever
    // their tick. Each round leaves both containers and sets m_ticksExecuted before Execute, so
    // nothing that Execute triggers finds it still pending.
    void ExecuteRoundsAndAdvance(int ticksTarget);
    // With an interval of 200, a viewer at 201 rounds up to checkpoint 400 and stops at 401; at
    // 200 exactly it stops at 201. An update that leaves the time unchanged ends the loop, which
    // would otherwise spin forever.
    void AdvanceGameTo(int ticksTo);
    void OnBadRound(int ticksDestined);
    // The gap is measured between frame times in units of 10 ms, so two notices in one frame give
    // 0 and leave the rate alone. At rate 20 a gap of 400 ms counts as 40 and gives 20 * 0.97 + 40
    // * 0.03 = 20.6.
    void OnPacerMessage(int tick);
    void OnSettings(Base::CInStream& in);
    void OnPlayersNotEntered();
    void OnNewGame();
    void OnOutOfSync(int tick, const Game::SGameCRC& crcLocal, const Game::SGameCRC& crcServer);
    void OnHostQuit();
    void OnChat(int nType, Base::CInStream& in);
    void OnFlare(Base::CInStream& in);
    void OnPlayerSignal(Base::CInStream& in);
    void OnRankNotice(Base::CInStream& in);
    void SendGameResult(const Game::SGameSettings& gs, const Game::TTeamList& aWinners);
    void RunHostSettingsCheck();
    void TellClientSink(const Base::CString& strText)
    {
        if (m_pClientSink)
            m_pClientSink->OnDisconnected(strText);
    }
    void OnSavePacket(Base::CInStream& in);
    void LoadDownloadedSave();
    void SendPause(bool bPause);
    int CountHumanSlots() const;
    void RecordChat(int idPlayer, const Base::CString& strText);
    bool HandleReplayRecord(int nType, Base::CInStream& in);
    void ShowReplayChat(uint32_t msNow);
    void CheckReplayFinished(uint32_t msNow);
    void OnPause(bool bPaused, int idPlayer);
    void RunHostCheck();
    void ShowFatalMessage(const Base::CString& strText, const Base::CString& strCaption);
    void CloseSession();
    void SendEnteredGame();
    void WatchSessionSocket();
    bool CheckChat(int nType, int idSender, const Base::CString& strSender);
    Base::CString GetPlayerDisplayName(int idPlayer) const;
    bool CheckQuery();
    // Null when no slot has the id; OnPlayerRegistered then treats the player as a person, not a
    // computer.
    SPlayerSlot* FindSlot(int idPlayer) { return Game::CGame::GameSettings()->FindPlayer(idPlayer); }
    void Send() { m_pOutbox->Send(); }

    Base::CString m_strPlayerName;
    Base::CString m_strHostName;
    bool m_bIgnoreMessages = false;
    bool m_bInGame = false;
    bool m_bLocalServer = false;
    bool m_bHost = false;
    bool m_bHostedSession = false;
    bool m_bPaused = false;
    bool m_bLocalPause = false;
    bool m_bPauseRequested = false;
    IClientSink* m_pClientSink = nullptr;
    IClientConnectSink* m_pConnectSink = nullptr;
    // The saved game being downloaded: its checksum (-1 when no download is in progress), the
    // last packet received of how many, and the bytes so far.
    int m_nSaveCrc = -1;
    int m_iSavePacket = 0;
    int m_cSavePackets = 0;
    Base::TBlob<char> m_blobSave;
    bool m_bSaveRequested = false;
    bool m_bGameLoaded = false;
    bool m_bFirstRound = false;
    bool m_bEntered = false;
    bool m_bWaitingForPlayers = true;
    const Game::IGamePlayer* m_pPlayer = nullptr;
    CCommandSender m_sender;
    // OnPlayerDestroyed clears m_pPlayer but not this, so the game result can still tell whether
    // the team won.
    const Game::IGameTeam* m_pTeam = nullptr;
    Wirra::IOutbox* m_pOutbox = Wirra::IOutbox::GetTheToilet();
    // The application's wait handle that watches the session's socket; made with the first one.
    Bedrox::HANDLE m_hSessionWake = Bedrox::INVALID_HANDLE_VALUE;

    // The pending rounds in destined-tick order, and the same rounds by tick.
    Base::TList<IRound> m_aRounds;
    // Holds one round per tick. Rounds must enter and leave it together with m_aRounds, or a later
    // message for the tick would find a round already gone.
    std::map<int, IRound*> m_mapRounds;
    int m_ticksLastRound = 0;
    // The destined tick of the last round executed: a round for it or earlier comes too late.
    int m_ticksExecuted = INT32_MIN;
    int m_ticksPacer = -1;
    int m_ticksPlayUntil = -1;
    int m_ticksGameLaunched = -1;
    int m_ticksGameEnd = -1;
    int m_cExtraTicks = 0;
    float m_fPacerRate = 20.0f;
    // The newest frame weighs 0.995, so this follows the current lag closely: from 0, a lag of 10
    // ticks gives 9.95 at once.
    float m_fBehindAverage = 0.0f;
    float m_fBehindPerSecond = 0.0f;
    uint32_t m_msFrame = 0;
    uint32_t m_msOneSecond = 0;
    uint32_t m_msKeepAlive = 0;
    uint32_t m_msLastPacer = 0;
    int m_idHost = 0;
    int m_nLastGoodType = 0;
    int m_acMessages[c_cMessageTypes] = {};
    Base::TStack<int> m_aidResigned;
    Base::TStack<int> m_aidLeft;
    // The end record's tick: the game's end, else the furthest tick known.
    int ReplayEndTick() const
    {
        // With the pacer at 59 and a round filed for 60 the answer is 60; after a game over at
        // tick 45 it is 45. RecordRound gets this as a callback, so the tick is worked out when it
        // is asked for.
        return m_ticksGameEnd >= 0 ? m_ticksGameEnd : std::max(m_ticksPacer, m_ticksPlayUntil);
    }
    // The replay of this game, opened with the first round.
    CReplayRecorder m_replay;
    uint32_t m_msGameEnd = 0;
    // The host's last core settings sent, by checksum, and when.
    uint32_t m_msSettingsCheck = 0;
    uint32_t m_nSettingsCrc = 0;
    bool m_bSettingsSent = false;
    // This flag and the next have no default here, so the constructor has to set both.
    bool m_bIsReplayingRecording;
    bool m_bRecording;
    // A viewer's recorded checksums and chat lines.
    std::unique_ptr<CReplayPlayback> m_pPlayback;
};

} // namespace Tethra

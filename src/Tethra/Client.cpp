#include "Tethra/Client.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/World/Coordinates.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "Game/Players/PlayerStats.h"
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

namespace Tethra
{

namespace
{

constexpr int c_cMaxLocalTicksPerFrame = 100;
constexpr int c_cMessageTypes = MSG_MAX;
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

bool EqualsIgnoringCase(const Base::CString& a, const Base::CString& b)
{
    if (a.Length() != b.Length())
        return false;
    for (int i = 0; i < a.Length(); ++i)
    {
        char16_t ca = a.c_str()[i];
        char16_t cb = b.c_str()[i];
        if (ca >= u'A' && ca <= u'Z')
            ca = char16_t(ca - u'A' + u'a');
        if (cb >= u'A' && cb <= u'Z')
            cb = char16_t(cb - u'A' + u'a');
        if (ca != cb)
            return false;
    }
    return true;
}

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
    void SetOutbox(Wirra::IOutbox* pOutbox) { m_pOutbox = pOutbox ? pOutbox : Wirra::IOutbox::GetTheToilet(); }

    // IClient
    void UpdateFrame(int ticks) override;
    bool IsInGame() const override { return m_bInGame; }
    bool IsRecording() const override { return m_bRecording && m_replay.IsHealthy(); }
    bool IsReplayingRecording() const override { return m_bIsReplayingRecording; }
    bool IsReplayFinished() const override { return m_pPlayback && m_pPlayback->IsFinished(); }
    bool IsPaused() const override { return m_bPaused || m_bLocalPause; }
    bool IsPausedByServer() const override { return m_bPaused; }
    bool HasLocalServer() const override { return m_bLocalServer; }
    const Base::CString& GetPlayerName() const override { return m_strPlayerName; }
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
    void OnJoinSessionFailed(int nCode, const Base::CString& strText) override { OnConnectFailed(nCode, strText); }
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
    bool OnBadData() override
    {
        g_pSink->ShowMessage(Base::CString(u"Received bad data from Game Server, going to disconnect."), -1);
        return false;
    }
    void OnSessionTerminated(bool bLost) override;
    const char* GetProtocolVersion() const override { return c_pszProtocolVersion; }
    bool HasRemoteSession() const override { return IsJoining(); }
    bool IsHost() const override { return m_bHost; }
    void SetClientSink(IClientSink* pSink) override { m_pClientSink = pSink; }
    void SetConnectSink(IClientConnectSink* pSink) { m_pConnectSink = pSink; }
    void RequestSavedGame(int nValue) override;
    bool IsDownloadingSave() const override { return m_nSaveCrc != -1; }
    bool GetSaveDownloadProgress(int& iPacket, int& cPackets) const override;
    bool HasDownloadedSave() const override { return m_nSaveCrc == -1 && m_blobSave.Size() > 0; }
    void TogglePause() override;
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
    void OnPlayerEliminated(const Game::IGamePlayer* pPlayer) override;
    void OnGameOver(const Game::SGameSettings&, const Game::TTeamList&, const Game::TTeamList&) override;
    void OnInternalSyncError() override;
    void OnInteractivePlayerCreated(const Game::IGamePlayer* pPlayer) override;
    Base::CNetStringSink* GetNetStringSink() override { return nullptr; }
    void OnPlayerRegistered(const Game::IGamePlayer* pPlayer) override;
    void OnPostTick(int tick) override;
    void AddToMissionCounter(int cTicks) override { m_cExtraTicks += cTicks; }
    bool IsClientFlagSet() override { return m_bLocalServer; }
    void OnGameLoaded() override;
    void SubmitDesign(const Base::CAnsiString& strSpec) override { GetCommandSender().SubmitDesign(strSpec); }
    void SubmitDeleteDesign(const Game::CDesign* pDesign) override;
    void OnFootballRoundReset() override { m_sender.OnFootballRoundReset(); }
    CCommandSender& GetCommandSender() override;

    // IRoundClient
    void OnNetworkDataError() override;
    void OnLaunchingGame() override;
    Base::CString GetPlayerName() override { return m_strPlayerName; }
    bool IsReplayingRecording() override { return m_bIsReplayingRecording; }
    bool GetAutoSaveName(int tick, Base::CString& strName) override;
    void OnResumeTick(int) override {}
    void OnPlayerQuit(int idPlayer, int nReason) override;
    const Game::IGamePlayer* GetPlayer() override { return m_pPlayer; }

private:
    bool HandleMessage(int nType, Base::CInStream& in);
    void ReceiveRound(Base::CInStream& in);
    void InsertRound(IRound* pRound);
    void DropRounds();
    void ExecuteRoundsAndAdvance(int ticksTarget);
    void AdvanceGameTo(int ticksTo);
    void OnBadRound(int ticksDestined);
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
    bool CheckChat(int nType, int idSender, const Base::CString& strSender);
    Base::CString GetPlayerDisplayName(int idPlayer) const;
    bool CheckQuery();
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
    const Game::IGameTeam* m_pTeam = nullptr;
    Wirra::IOutbox* m_pOutbox = Wirra::IOutbox::GetTheToilet();

    // The pending rounds in destined-tick order, and the same rounds by tick.
    Base::TList<IRound> m_aRounds;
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
        return m_ticksGameEnd >= 0 ? m_ticksGameEnd : std::max(m_ticksPacer, m_ticksPlayUntil);
    }
    // The replay of this game, opened with the first round.
    CReplayRecorder m_replay;
    uint32_t m_msGameEnd = 0;
    // The host's last core settings sent, by checksum, and when.
    uint32_t m_msSettingsCheck = 0;
    uint32_t m_nSettingsCrc = 0;
    bool m_bSettingsSent = false;
    bool m_bIsReplayingRecording;
    bool m_bRecording;
    // A viewer's recorded checksums and chat lines.
    std::unique_ptr<CReplayPlayback> m_pPlayback;
};

CGameClient::CGameClient(const Base::CString& strPlayerName, bool bViewer)
    : CNetClientBase(this), m_strPlayerName(strPlayerName), m_bIsReplayingRecording(bViewer)
{
    m_bRecording = !bViewer && !(Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-replayoff"));
    if (bViewer)
    {
        m_bWaitingForPlayers = false;
        m_pPlayback = std::make_unique<CReplayPlayback>(!(Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-skipcrc")));
        // Only a viewer: a live client's play-until tick goes into its recording's end record.
        if (Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-playall"))
            m_ticksPlayUntil = c_ticksPlayAll;
    }
    uint32_t msNow = Bedrox::GetTime();
    m_msFrame = m_msOneSecond = m_msKeepAlive = m_msLastPacer = msNow;
    m_bHost = m_bLocalServer = g_pLocalServer != nullptr;
    if (!m_bLocalServer)
        Game::CGame::GameSettings()->aPlayers.RemoveAll();
    if (Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-badping"))
        m_fPacerRate = 75.0f;
    Game::g_psinkTethraClient = this;
    g_pRoundClient = this;
    BASE_TRACE(11, 3, u"CGameClient created\n");
}

CGameClient::~CGameClient()
{
    DropRounds();
}

// --- The frame ---

void CGameClient::UpdateFrame(int ticks)
{
    if (m_bLocalServer && ticks > c_cMaxLocalTicksPerFrame)
    {
        BASE_TRACE(11, 3,
                   u"ticksElapse=%d; as the Local Server, we are probably falling behind, so let's temporarily "
                   u"force a slower paced game.\n",
                   ticks);
        ticks = c_cMaxLocalTicksPerFrame;
    }
    if (m_cExtraTicks > 0)
    {
        ticks += m_cExtraTicks;
        m_cExtraTicks = 0;
    }
    if (Bedrox::g_pApp && Bedrox::g_pApp->IsShuttingDown())
        return;
    if (m_bHost && !Game::CGame::IsGameLaunched() &&
        (!m_bSettingsSent || m_msFrame - m_msSettingsCheck > c_msSettingsCheck))
        RunHostSettingsCheck();

    // The messages of a local server arrive as it sends them, so only a remote session is polled.
    if (!m_bLocalServer && !m_bIsReplayingRecording)
        CNetClientBase::Update();
    float fBehind = float(m_ticksPacer - Game::CGame::GetGameTime() - 1);
    if (fBehind < 0.0f)
        fBehind = 0.0f;
    m_fBehindAverage = fBehind * 0.995f + m_fBehindAverage * 0.005f;

    uint32_t msNow = Bedrox::GetTime();
    m_msFrame = msNow;
    if (msNow - m_msOneSecond > c_msOneSecond)
    {
        m_msOneSecond = msNow;
        m_fBehindPerSecond = m_fBehindAverage;
    }
    if (msNow - m_msKeepAlive > c_msKeepAlive)
    {
        if (Game::CGame::IsGameLaunched())
        {
            m_pOutbox->PutUChar(MSG_KEEP_ALIVE);
            m_pOutbox->PutInt(Game::CGame::GetGameTime());
            Send();
        }
        m_msKeepAlive = msNow;
    }
    if (ticks > 0)
    {
        if (m_bIsReplayingRecording)
            ShowReplayChat(msNow);
        int ticksTarget;
        if (m_bLocalServer || m_bIsReplayingRecording)
        {
            ticksTarget = Game::CGame::GetGameTime() + (IsPaused() ? 0 : ticks);
            if (m_bIsReplayingRecording)
                ticksTarget = LimitReplayTarget(ticksTarget, m_ticksPlayUntil, m_ticksGameLaunched);
            m_ticksPacer = ticksTarget;
        }
        else
            ticksTarget = CalcPacedTarget(Game::CGame::GetGameTime(), ticks, m_fBehindAverage, m_fPacerRate,
                                          m_ticksPacer, Base::g_randnumgen);
        if (m_bInGame)
            ExecuteRoundsAndAdvance(ticksTarget);
        if (m_bIsReplayingRecording)
            CheckReplayFinished(msNow);
    }
    if (g_pLocalServer)
        g_pLocalServer->Update();
}

void CGameClient::ExecuteRoundsAndAdvance(int ticksTarget)
{
    Game::CGame::OnBeginGameLoop();
    while (!m_aRounds.IsEmpty() && m_aRounds[0] && !m_bGameLoaded && m_bInGame)
    {
        IRound* pRound = m_aRounds[0];
        int ticksRound = pRound->GetTicksDestined();
        if (ticksRound != -1 && ticksRound >= ticksTarget && Game::CGame::IsGameLaunched())
        {
            AdvanceGameTo(ticksTarget);
            break;
        }
        if (ticksRound > Game::CGame::GetGameTime() && Game::CGame::IsGameLaunched())
        {
            AdvanceGameTo(ticksRound);
            if (m_pPlayback && Game::CGame::GetGameTime() < ticksRound)
                break; // playback stopped at a checkpoint that differed
        }
        if (Game::CGame::IsGameLaunched() && Game::CGame::GetGameTime() != ticksRound)
        {
            // A round the game has passed cannot run: the games would part.
            OnBadRound(ticksRound);
            break;
        }
        m_mapRounds.erase(ticksRound);
        m_aRounds.RemoveAt(0);
        m_ticksExecuted = ticksRound;
        pRound->Execute();
    }
    Game::CGame::OnEndGameLoop();
    if (m_bGameLoaded)
    {
        m_bGameLoaded = false;
        return;
    }
    if (!m_bInGame)
        return;
    if (Game::CGame::IsGameLaunched() && !m_bEntered)
        OnEnteredGame();
    Game::CGame::OnBeginGameLoop();
    if (!g_pLocalServer)
        AdvanceGameTo(ticksTarget);
    else if (g_pLocalServer->IsGameInProgress() && Game::CGame::GetGameTime() < ticksTarget)
    {
        BASE_ASSERT_TEXT(m_aRounds.IsEmpty(), "m_aRounds.IsEmpty()");
        Game::CGame::UpdateGame(ticksTarget - Game::CGame::GetGameTime());
    }
    Game::CGame::OnEndGameLoop();
}

void CGameClient::AdvanceGameTo(int ticksTo)
{
    if (!m_pPlayback)
    {
        if (ticksTo > Game::CGame::GetGameTime())
            Game::CGame::UpdateGame(ticksTo - Game::CGame::GetGameTime());
        return;
    }
    // A viewer goes from checkpoint to checkpoint, so that a checksum that differs stops the game
    // right after the tick it belongs to (the game time is then one past it).
    while (Game::CGame::GetGameTime() < ticksTo && Game::CGame::GetGameTime() < m_ticksPlayUntil - 1)
    {
        int ticksNow = Game::CGame::GetGameTime();
        int ticksCheckpoint =
            (ticksNow + c_ticksChecksumInterval - 1) / c_ticksChecksumInterval * c_ticksChecksumInterval;
        Game::CGame::UpdateGame(std::min(ticksTo, ticksCheckpoint + 1) - ticksNow);
        if (Game::CGame::GetGameTime() == ticksNow)
            break;
    }
}

// --- Rounds ---

void CGameClient::ReceiveRound(Base::CInStream& in)
{
    if (!m_bFirstRound)
        m_bFirstRound = true;
    int ticksDestined = 0;
    int cb = 0;
    int ticksPrevious = m_ticksLastRound;
    if (!ReadRoundHeader(in, m_ticksLastRound, ticksDestined, cb))
    {
        ReportRoundBadData(m_strPlayerName);
        CloseSession();
        return;
    }
    if (m_bRecording && cb >= 0 && in.EnsureData(cb))
        RecordRound(m_replay, ticksPrevious, ticksDestined, in.Peek(), cb,
                    [this] { return ReplayEndTick(); });
    // A round for a tick already run (or the game has passed) would run twice or not at all.
    if (ticksDestined <= m_ticksExecuted ||
        (Game::CGame::IsGameLaunched() && ticksDestined < Game::CGame::GetGameTime()))
    {
        OnBadRound(ticksDestined);
        return;
    }
    m_ticksLastRound = ticksDestined;
    if (ticksDestined >= 0)
        m_ticksPacer = ticksDestined - 1;
    IRound* pRound;
    auto it = m_mapRounds.find(ticksDestined);
    if (it != m_mapRounds.end())
    {
        IRound* pOld = it->second;
        m_mapRounds.erase(it);
        for (int i = 0; i < m_aRounds.Count(); ++i)
            if (m_aRounds[i] == pOld)
            {
                m_aRounds.RemoveAt(i);
                break;
            }
        pRound = pOld->AttachGameInput(in, cb, ticksDestined);
    }
    else
        pRound = CreateRound(in, cb, ticksDestined);
    if (pRound)
        InsertRound(pRound);
}

void CGameClient::InsertRound(IRound* pRound)
{
    int ticksDestined = pRound->GetTicksDestined();
    if (ticksDestined > m_ticksPlayUntil)
        m_ticksPlayUntil = ticksDestined;
    int i = m_aRounds.Count();
    while (i > 0 && m_aRounds[i - 1]->GetTicksDestined() > ticksDestined)
        --i;
    m_aRounds.InsertAt(pRound, i);
    m_mapRounds[ticksDestined] = pRound;
}

void CGameClient::DropRounds()
{
    for (int i = m_aRounds.Count(); i-- > 0;)
        m_aRounds[i]->Destroy();
    m_aRounds.RemoveAll();
    m_mapRounds.clear();
}

void CGameClient::OnBadRound(int ticksDestined)
{
    BASE_TRACE(11, 1, u"Round for tick %d arrived at game time %d, after the last round run (%d)\n", ticksDestined,
               Game::CGame::GetGameTime(), m_ticksExecuted);
    OnNetworkDataError();
    CloseSession();
}

// --- The dispatcher ---

bool CGameClient::OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in)
{
    // Session and log-on messages belong to the network layer; the local server sends none.
    if (nType < 20)
        return false;
    if (m_bIgnoreMessages)
    {
        BASE_TRACE(11, 3, u"Ignoring msg from server because we are not listening anymore; type = %d\n", nType);
        in.Skip(in.GetBytesLeft());
        return false;
    }
    if (!HandleMessage(nType, in))
        return false;
    if (nType < c_cMessageTypes)
        ++m_acMessages[nType];
    m_nLastGoodType = nType;
    return true;
}

bool CGameClient::HandleMessage(int nType, Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    if (nType == REPLAY_CHECKSUM || nType == REPLAY_END || (m_bIsReplayingRecording && nType == MSG_CHAT))
        return HandleReplayRecord(nType, in);
    switch (nType)
    {
    case MSG_HOST_QUIT:
        OnHostQuit();
        return true;
    case MSG_GAME_ROUND:
        ReceiveRound(in);
        return true;
    case MSG_TICK_NOTICE:
        OnPacerMessage(in.GetInt());
        return true;
    case MSG_GAME_SETTINGS:
        OnSettings(in);
        return true;
    case MSG_PLAYERS_NOT_ENTERED:
        OnPlayersNotEntered();
        return true;
    case MSG_PLAYER_QUIT:
    {
        int idPlayer = in.GetUChar();
        int nReason = in.GetUChar();
        OnPlayerQuit(idPlayer, nReason);
        return true;
    }
    case MSG_OUT_OF_SYNC:
    {
        int tick = in.GetInt();
        Game::SGameCRC crcLocal;
        Game::SGameCRC crcServer;
        crcLocal.Load(in);
        crcServer.Load(in);
        OnOutOfSync(tick, crcLocal, crcServer);
        return true;
    }
    case MSG_SERVER_MESSAGE:
        Bedrox::MsgBox(in.GetUTF8String(), u"Server Message");
        return true;
    case MSG_NEW_PLAYER:
    {
        SPlayerSlot slot;
        slot.Load(in);
        if (!in.HasError() && gs.aPlayers.Count() < Game::c_cMaxPlayerSlots)
            gs.aPlayers.Add(slot);
        return true;
    }
    case MSG_PINGS:
        while (in.GetBytesLeft() >= 3)
        {
            int idPlayer = in.GetUChar();
            int16_t nPing = in.GetShort();
            if (SPlayerSlot* pSlot = FindSlot(idPlayer))
                pSlot->nLobbyValueA = nPing;
        }
        return true;
    case MSG_SAVE_PACKET:
        OnSavePacket(in);
        return true;
    case MSG_NEW_GAME:
        OnNewGame();
        return true;
    case MSG_SLOT_REMOVED:
    {
        int idPlayer = in.GetUChar();
        for (int i = 0; i < gs.aPlayers.Count(); ++i)
            if (gs.aPlayers[i].idPlayer == idPlayer)
            {
                gs.aPlayers.RemoveAt(i);
                break;
            }
        if (idPlayer == m_idHost)
            RunHostCheck();
        return true;
    }
    case MSG_LAUNCH_COUNTDOWN:
    {
        int nCode = in.GetUChar();
        if (nCode == 0)
            g_pSink->ShowMessage(Wirra::BuildStringText(&CGameServerToClientNetStringSink::Get(), Wirra::CNetString(in)),
                                 -1);
        return true;
    }
    case MSG_NET_STRING_PRIVATE:
    case MSG_NET_STRING:
    {
        Wirra::CNetString netString(in);
        if (m_bIsReplayingRecording && nType == MSG_NET_STRING_PRIVATE)
            return true;
        Base::CString str = Wirra::BuildStringText(&CGameServerToClientNetStringSink::Get(), netString);
        g_pSink->ShowMessage(Base::CString(u"Server: ") + str, -1);
        if (nType == MSG_NET_STRING_PRIVATE)
            RecordChat(0, str);
        return true;
    }
    case MSG_CHAT:
    case MSG_TEAM_CHAT:
    case MSG_PRIVATE:
        OnChat(nType, in);
        return true;
    case MSG_FLARE:
        OnFlare(in);
        return true;
    case MSG_PLAYER_SIGNAL:
        OnPlayerSignal(in);
        return true;
    case MSG_RANK_NOTICE:
        OnRankNotice(in);
        return true;
    case MSG_SET_TEAM:
    {
        int idPlayer = in.GetUChar();
        int iTeam = int8_t(in.GetUChar());
        if (SPlayerSlot* pSlot = FindSlot(idPlayer))
            pSlot->iTeam = uint8_t(iTeam);
        return true;
    }
    case MSG_SET_RACE:
    {
        int idPlayer = in.GetUChar();
        int iRace = int8_t(in.GetUChar());
        // A race the game does not know is ignored rather than trusted.
        if (iRace < Game::RT_UNKNOWN || iRace >= Game::RT_TOTAL)
        {
            BASE_TRACE(11, 2, u"Server sent race %d for player %d; ignored\n", iRace, idPlayer);
            return true;
        }
        if (SPlayerSlot* pSlot = FindSlot(idPlayer))
            pSlot->iRace = int8_t(iRace);
        return true;
    }
    case MSG_CORE_SETTINGS:
    {
        Game::SGameSettings gsScratch;
        (m_bHost ? gsScratch : gs).core.LoadCore(in, true);
        return true;
    }
    case MSG_ENTERED_GAME:
    {
        SPlayerSlot* pSlot = FindSlot(in.GetUChar());
        if (pSlot && pSlot->playerState == SPlayerSlot::PS_LAUNCHING)
            pSlot->playerState = SPlayerSlot::PS_PLAYING;
        return true;
    }
    case MSG_PAUSE:
    {
        bool bPaused = in.GetUChar() != 0;
        OnPause(bPaused, in.GetUChar());
        return true;
    }
    case MSG_ADD_CPU:
    {
        SPlayerSlot slot;
        slot.idPlayer = in.GetUChar();
        int nNumber = in.GetUChar();
        slot.strName = Base::CString(64, u"CPU%d", nNumber);
        slot.bComputer = true;
        if (gs.aPlayers.Count() < Game::c_cMaxPlayerSlots)
            gs.aPlayers.Add(slot);
        return true;
    }
    case MSG_CPU_DIFFICULTY:
    {
        SPlayerSlot* pSlot = FindSlot(in.GetUChar());
        if (!(m_bHost && !m_bLocalServer) && pSlot && pSlot->bComputer)
            pSlot->iDifficulty = pSlot->iDifficulty % 3 + 1;
        return true;
    }
    case MSG_PLAYER_STATE:
    {
        SPlayerSlot* pSlot = FindSlot(in.GetUChar());
        int nState = in.GetUChar();
        if (pSlot)
            pSlot->playerState = uint8_t(nState);
        return true;
    }
    default:
        BASE_TRACE(11, 2, u"Unknown Message Type %d; last good msg=%d\n", nType, m_nLastGoodType);
        return false;
    }
}

void CGameClient::OnPacerMessage(int tick)
{
    m_ticksPacer = tick;
    uint32_t x = (m_msFrame - m_msLastPacer) / 10;
    m_msLastPacer = m_msFrame;
    if (x >= 16 && x <= (m_fPacerRate == 75.0f ? 1200u : 600u))
        m_fPacerRate = m_fPacerRate * 0.97f + float(x) * 0.03f;
}

void CGameClient::OnSettings(Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    gs.Load(in);
    if (m_idHost == 0)
        RunHostCheck();
    if (!m_bIsReplayingRecording && gs.core.state == Game::SGameSettings::GS_ABORTED)
        ShowFatalMessage(u"Game was aborted by host", u"Game Aborted");
}

void CGameClient::OnPlayersNotEntered()
{
    m_bWaitingForPlayers = false;
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    Base::CString strNames;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (!gs.aPlayers[i].bComputer && gs.aPlayers[i].playerState == SPlayerSlot::PS_LAUNCHING)
        {
            if (!strNames.IsEmpty())
                strNames += u", ";
            strNames += gs.aPlayers[i].strName;
        }
    if (!strNames.IsEmpty())
        g_pSink->ShowMessage(Base::CString(u"The following have not yet entered the game: ") + strNames, -1);
}

void CGameClient::OnNewGame()
{
    m_bInGame = true;
    m_bEntered = false;
    BASE_TRACE(11, 3, u"MSG_NEW_GAME\n");
    Game::CGame::DestroyGame(Base::CString(u"received MSG_NEW_GAME"), false);
    DropRounds();
    m_ticksExecuted = INT32_MIN;
    m_ticksLastRound = 0;
}

void CGameClient::OnHostQuit()
{
    m_bInGame = false;
    m_bIgnoreMessages = true;
    if (Game::CGame::IsGameStarted())
    {
        g_pSink->ShowMessage(Base::CString(256, u"The game host (%s) quit.", m_strHostName.c_str()), -1);
        return;
    }
    if (!m_bLocalServer)
        ShowFatalMessage(u"The Game Server admin shut down the server.", u"Game Canceled");
    Game::CGame::GameSettings()->aPlayers.RemoveAll();
}

void CGameClient::OnPause(bool bPaused, int idPlayer)
{
    if (bPaused == m_bPaused)
        return;
    m_bPaused = bPaused;
    const SPlayerSlot* pSlot = FindSlot(idPlayer);
    Base::CString strName = pSlot ? pSlot->strName : Base::CString(u"unknown player");
    g_pSink->ShowMessage(strName + (bPaused ? u" paused the game." : u" resumed the game."), idPlayer);
}

// --- Checksums and sync ---

void CGameClient::OnPostTick(int tick)
{
    if (tick % c_ticksChecksumInterval != 0)
        return;
    Game::SGameCRC crc = Game::CGame::CalcGameStateCRC(false);
    if (m_bRecording)
        m_replay.WriteChecksum(tick, crc);
    m_pOutbox->PutUChar(MSG_CLIENT_CRC);
    m_pOutbox->PutInt(tick);
    crc.Save(*m_pOutbox);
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

void CGameClient::OnOutOfSync(int tick, const Game::SGameCRC& crcLocal, const Game::SGameCRC& crcServer)
{
    BASE_TRACE(11, 1, u"Server's CRC for %d:      %s\n", tick, crcServer.GetDescription().c_str());
    BASE_TRACE(11, 1, u"\nDetailed for Local    CRC for %d: %s\n", tick, crcLocal.GetDetailedDescription().c_str());
    BASE_TRACE(11, 1, u"Detailed for Server's CRC for %d: %s\n", tick, crcServer.GetDetailedDescription().c_str());
    SSyncReport& report = GetSyncReportForUpdate();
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
    m_pOutbox->PutUChar(MSG_PLAYER_QUITS);
    m_pOutbox->PutUChar(c_nQuitReasonInternalSyncError);
    Send();
    ShowFatalMessage(u"You computer is probably not in sync with the other clients.", u"Internal Error");
    CloseSession();
}

void CGameClient::OnNetworkDataError()
{
    BASE_TRACE(11, 1, u"Network Data Error Detected!\n");
    g_pSink->ShowMessage(u"Your computer received data from the server that it did not understand.", -1);
}

void CGameClient::ShowFatalMessage(const Base::CString& strText, const Base::CString& strCaption)
{
    BASE_TRACE(11, 1, u"%s: %s\n", strCaption.c_str(), strText.c_str());
    g_pSink->ShowMessage(strText, -1);
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    m_bIgnoreMessages = true;
}

void CGameClient::CloseSession()
{
    CloseSessionNow(true);
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    m_bIgnoreMessages = true;
    m_bInGame = false;
    DropRounds();
}

// --- Launch and game life ---

CCommandSender& CGameClient::GetCommandSender()
{
    constexpr int c_nGameTypeFootball = 3;
    m_sender.SetOutbox(m_pOutbox);
    m_sender.SetLocalPlayer(m_pPlayer);
    m_sender.SetReplaying(m_bIsReplayingRecording);
    m_sender.SetHost(m_bHost);
    m_sender.SetFootballGame(Game::CGame::GameSettings()->core.nGameType == c_nGameTypeFootball);
    return m_sender;
}

void CGameClient::SubmitDeleteDesign(const Game::CDesign* pDesign)
{
    if (pDesign)
        GetCommandSender().SubmitDeleteDesign(pDesign->GetId());
}

void CGameClient::OnLaunchingGame()
{
    m_sender.Reset();
    m_ticksGameLaunched = Game::CGame::GetGameTime();
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        SPlayerSlot& slot = gs.aPlayers[i];
        int nState = slot.playerState;
        if (!slot.bComputer && (nState == 0 || nState == 3 || nState == 4 || nState == 5))
            slot.playerState = m_bIsReplayingRecording ? SPlayerSlot::PS_PLAYING : SPlayerSlot::PS_LAUNCHING;
    }
}

void CGameClient::OnEnteredGame()
{
    BASE_TRACE(11, 3, u"CGameClient::OnEnteredGame()\n");
    m_bEntered = true;
    SendEnteredGame();
    m_msLastPacer = m_msFrame;
}

void CGameClient::SendEnteredGame()
{
    m_pOutbox->PutUChar(MSG_ENTERED_GAME);
    Send();
}

void CGameClient::OnGameLoaded()
{
    BASE_TRACE(11, 3, u"CGameClient::OnGameLoaded()\n");
    m_ticksPacer = 0;
    m_bGameLoaded = true;
}

void CGameClient::OnGameOver(const Game::SGameSettings& gs, const Game::TTeamList& aWinners, const Game::TTeamList&)
{
    m_ticksGameEnd = Game::CGame::GetGameTime();
    m_msGameEnd = Bedrox::GetTime();
    BASE_TRACE(11, 3, u"Game over at tick %d\n", m_ticksGameEnd);
    SendGameResult(gs, aWinners);
}

// The result for the server: whether this player's team won, and in a rated game every slot's
// score, so that the server can compare what the clients saw.
void CGameClient::SendGameResult(const Game::SGameSettings& gs, const Game::TTeamList& aWinners)
{
    if (m_bIsReplayingRecording || m_pOutbox == Wirra::IOutbox::GetTheToilet())
        return;
    bool bWon = m_pTeam && aWinners.Contains(m_pTeam);
    m_pOutbox->PutUChar(MSG_GAME_RESULT);
    m_pOutbox->PutUChar(bWon ? 1 : 0);
    m_pOutbox->PutUChar(1);
    if (gs.core.bRatedGame)
        for (int i = 0; i < gs.aPlayers.Count(); ++i)
        {
            const Game::IGamePlayerStats* pStats = Game::IGamePlayerStats::LookUpGamePlayerStats(gs.aPlayers[i].idPlayer);
            BASE_ASSERT_TEXT(pStats, "pPlayerStats");
            m_pOutbox->PutFloat(pStats ? pStats->GetScore(0) : 0.0f);
        }
    Send();
}

void CGameClient::OnPlayerRegistered(const Game::IGamePlayer* pPlayer)
{
    if (!pPlayer || pPlayer == Game::CGame::GetNeutralPlayer() || INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        return;
    const SPlayerSlot* pSlot = FindSlot(pPlayer->GetId());
    if (pSlot && pSlot->bComputer)
        return;
    CreateNetPlayer(const_cast<Game::IGamePlayer*>(pPlayer));
}

void CGameClient::OnPlayerReplaced(const Game::IGamePlayer* pPlayer)
{
    BASE_ASSERT(!INetPlayer::LookUpNetPlayer(pPlayer->GetId()));
    CreateNetPlayer(const_cast<Game::IGamePlayer*>(pPlayer));
    if (EqualsIgnoringCase(pPlayer->GetName(), m_strPlayerName))
    {
        BASE_ASSERT_TEXT(m_pPlayer == nullptr, "m_pPlayer == NULL");
        m_pPlayer = pPlayer;
        m_pTeam = pPlayer->GetTeam();
    }
}

void CGameClient::OnPlayerDestroyed(const Game::IGamePlayer* pPlayer)
{
    // The player is flagged eliminated before it is destroyed; a network player still registered
    // for it (one that quit) goes now, so that none outlives its game player.
    if (INetPlayer* pNet = INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        pNet->Destroy();
    if (pPlayer == m_pPlayer)
        m_pPlayer = nullptr;
}

void CGameClient::OnPlayerEliminated(const Game::IGamePlayer* pPlayer)
{
    if (INetPlayer* pNet = INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        pNet->Destroy();
}

void CGameClient::OnInteractivePlayerCreated(const Game::IGamePlayer* pPlayer)
{
    m_pPlayer = pPlayer;
    m_pTeam = pPlayer ? pPlayer->GetTeam() : nullptr;
}

// --- Players, host and chat ---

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

void CGameClient::OnPlayerQuit(int idPlayer, int nReason)
{
    if (SPlayerSlot* pSlot = FindSlot(idPlayer))
        pSlot->playerState = uint8_t(nReason == c_nQuitReasonResigned  ? SPlayerSlot::PS_OBSERVING
                                     : nReason == c_nQuitReasonDropped ? SPlayerSlot::PS_DROPPED
                                                                       : SPlayerSlot::PS_EXITED);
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
        if (EqualsIgnoringCase(strName, m_strPlayerName))
            ShowFatalMessage(strText, strCaption);
        if (Game::CGame::IsGameLaunched())
            m_aidLeft.Add(idPlayer);
    }
    BASE_TRACE(11, 2, u"%s\n", strText.c_str());
    g_pSink->OnPlayerQuit(idPlayer, nReason);
    if (!strText.IsEmpty())
        g_pSink->ShowMessage(strText, idPlayer);
}

void CGameClient::RunHostCheck()
{
    Base::CString strNotice;
    m_idHost = CheckGameHost(*Game::CGame::GameSettings(), m_strPlayerName, m_idHost, Game::CGame::IsGameLaunched(),
                             m_bHost, strNotice);
    // A remote server gives host rights to the client that hosted, whichever slot comes first:
    // a player that joined first would otherwise send the host's messages and be dropped.
    if (!m_bLocalServer)
        m_bHost = m_bHostedSession;
    if (!strNotice.IsEmpty())
        g_pSink->ShowMessage(strNotice, -1);
}

bool CGameClient::CheckChat(int nType, int idSender, const Base::CString& strSender)
{
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    bool bTeamEmpty = m_pTeam && m_pTeam->GetPlayers().Count() == 0;
    if (IsChatAllowed(nType, m_pPlayer != nullptr, m_pPlayer && !m_pPlayer->IsEliminated(),
                      Game::CGame::IsGameRunning(), gs.CountActualTeams(true), bTeamEmpty))
        return true;
    Base::CString strName = idSender >= 0 ? GetPlayerDisplayName(idSender) : strSender;
    g_pSink->ShowMessage(
        Base::CString(512, u"%s tried to send an illegal chat, player could be using a hacked client", strName.c_str()),
        -1);
    return false;
}

void CGameClient::OnChat(int nType, Base::CInStream& in)
{
    int nKind;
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
        nKind = nType == MSG_TEAM_CHAT ? c_nChatTeam : (idSender == 0 ? c_nChatServer : c_nChatAll);
    }
    Base::CString strText = in.GetUTF8String();
    if (!CheckChat(nType, idSender, strSender))
        return;
    BASE_TRACE(11, 3, u"Chat (%d) %s: %s\n", nKind, strSender.c_str(), strText.c_str());
    g_pSink->ShowMessage(strSender + u": " + strText, idSender);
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

void CGameClient::ShowReplayChat(uint32_t msNow)
{
    for (const SReplayChatLine& line :
         m_pPlayback->TakeDueChat(m_pPlayback->GetChatClock(Game::CGame::GetGameTime(), msNow)))
        g_pSink->ShowMessage(GetPlayerDisplayName(line.idPlayer) + u": " + line.strText, line.idPlayer);
}

void CGameClient::CheckReplayFinished(uint32_t msNow)
{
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
    if (!IsChatAllowed(bTeam ? MSG_TEAM_CHAT : MSG_CHAT, m_pPlayer != nullptr, m_pPlayer && !m_pPlayer->IsEliminated(),
                       Game::CGame::IsGameRunning(), gs.CountActualTeams(true), bTeamEmpty))
    {
        g_pSink->ShowMessage(Base::CString(u"Server: Failed.  You cannot chat until the game is over."), -1);
        return;
    }
    m_pOutbox->PutUChar(bTeam ? MSG_TEAM_CHAT : MSG_CHAT);
    m_pOutbox->PutUTF8String(strText);
    Send();
}

// The host tells the server of its core settings whenever they changed, the count of computer
// players included.
// --- Private messages and queries (message 85) ---

// False, with the reason shown, when there is no server to ask.
bool CGameClient::CheckQuery()
{
    const char16_t* pszRefusal = nullptr;
    if (m_bLocalServer)
        pszRefusal = u"That command is not available for single player games.";
    else if (!IsConnected())
        pszRefusal = u"failed: not connected to server.";
    else if (!IsLoggedOn())
        pszRefusal = u"failed: still connecting to game server.";
    if (pszRefusal == nullptr)
        return true;
    g_pSink->ShowMessage(Base::CString(pszRefusal), -1);
    return false;
}

bool CGameClient::SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText)
{
    if (!CheckQuery())
        return false;
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(1);
    m_pOutbox->PutUTF8String(strTo);
    m_pOutbox->PutUTF8String(strText);
    Send();
    return true;
}

bool CGameClient::SendQueryText(const Base::CString&)
{
    BASE_ASSERT_TEXT(false, "SendQueryText is not supported by the game client");
    return false;
}

bool CGameClient::SendQuery(uint8_t nKind, const Base::CString& strText)
{
    if (!CheckQuery())
        return false;
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(nKind);
    m_pOutbox->PutUTF8String(strText);
    Send();
    return true;
}

bool CGameClient::SendQuery(uint8_t nKind)
{
    if (!CheckQuery())
        return false;
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(nKind);
    Send();
    return true;
}

void CGameClient::RunHostSettingsCheck()
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    gs.core.cCpusAtStart = uint8_t(gs.CountActualPlayersCPU(true));
    uint32_t nCrc = gs.core.CalcCoreCrc(true);
    if (m_bSettingsSent && nCrc == m_nSettingsCrc)
        return;
    m_bSettingsSent = true;
    m_nSettingsCrc = nCrc;
    m_msSettingsCheck = m_msFrame;
    m_pOutbox->PutUChar(MSG_CORE_SETTINGS);
    gs.core.SaveCore(*m_pOutbox, true);
    Send();
}

void CGameClient::LaunchGame()
{
    BASE_ASSERT_TEXT(m_bHost, "m_bHost");
    if (!m_bHost)
        return;
    RunHostSettingsCheck();
    m_pOutbox->PutUChar(MSG_LAUNCH_REQUEST);
    Send();
}

// --- The session to a remote game server ---

// The logon record of a host: int 0, the machine's performance figure and the settings core.
bool CGameClient::HostGame(const Wirra::SJoinSessionParams& params)
{
    BASE_ASSERT_TEXT(params.strPlayerName == m_strPlayerName, "params.strPlayerName == m_strPlayerName");
    m_bHost = m_bHostedSession = true;
    Base::COutBuffer record(256);
    record.PutInt(0);
    record.PutShort(CalcCpuPerf());
    Game::CGame::GameSettings()->core.SaveCore(record, true);
    Wirra::SJoinSessionParams paramsHost = params;
    paramsHost.strPassword = Base::CString();
    return JoinSession(paramsHost, record.GetFrontConst(), record.GetWrittenSize());
}

// The logon record of a player: the int argument and the machine's performance figure.
bool CGameClient::JoinGame(const Wirra::SJoinSessionParams& params, int nValue)
{
    BASE_ASSERT_TEXT(m_bHost == false, "m_bHost == false");
    BASE_ASSERT_TEXT(params.strPlayerName == m_strPlayerName, "params.strPlayerName == m_strPlayerName");
    Base::COutBuffer record(16);
    record.PutInt(nValue);
    record.PutShort(CalcCpuPerf());
    return JoinSession(params, record.GetFrontConst(), record.GetWrittenSize());
}

void CGameClient::OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox)
{
    BASE_TRACE(11, 3, u"CGameClient::OnJoinSessionProgress() %f\n", double(fProgress));
    if (fProgress >= 1.0f && pOutbox)
        SetOutbox(pOutbox);
}

void CGameClient::OnSessionJoined(const Base::CString& strHostName)
{
    m_bIgnoreMessages = false;
    m_bInGame = false;
    m_strHostName = strHostName;
}

void CGameClient::OnConnectFailed(int nCode, const Base::CString& strText)
{
    m_bHost = m_bHostedSession = false;
    Base::CString str = GetConnectFailedText(nCode, strText);
    if (m_pConnectSink && !str.IsEmpty())
        m_pConnectSink->OnConnectFailed(str);
}

void CGameClient::OnSessionTerminated(bool bLost)
{
    BASE_TRACE(11, 3, u"CGameClient::OnSessionTerminated() bLost=%d\n", bLost ? 1 : 0);
    m_bIgnoreMessages = true;
    m_bInGame = false;
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    CNetClientBase::OnSessionTerminated(bLost);
    if (bLost)
        TellClientSink(Base::CString(u"Lost connection with Game Server."));
    m_bHost = m_bHostedSession = false;
}

// --- Save download ---

void CGameClient::RequestSavedGame(int nValue)
{
    m_pOutbox->PutUChar(MSG_SAVE_REQUEST);
    m_pOutbox->PutInt(nValue);
    Send();
    m_bSaveRequested = true;
    if (HasDownloadedSave())
        LoadDownloadedSave();
}

bool CGameClient::GetSaveDownloadProgress(int& iPacket, int& cPackets) const
{
    if (!IsDownloadingSave())
        return false;
    iPacket = m_iSavePacket;
    cPackets = m_cSavePackets;
    return true;
}

// One packet of a saved game; packet i holds the bytes from i * 2048 on. Index, count and length
// come from the peer and are checked before a byte is copied.
void CGameClient::OnSavePacket(Base::CInStream& in)
{
    int nCrc = in.GetInt();
    int iPacket = in.GetShort();
    int cPackets = in.GetShort();
    bool bLast = iPacket == cPackets - 1;
    int cb = bLast ? in.GetUShort() : c_cbSavePacket;
    if (in.HasError() || cPackets <= 0 || iPacket < 0 || iPacket >= cPackets || cb > c_cbSavePacket ||
        in.GetBytesLeft() < cb)
    {
        BASE_TRACE(11, 1, u"Bad game save packet %d of %d (%d bytes)\n", iPacket, cPackets, cb);
        OnNetworkDataError();
        return;
    }
    if (nCrc != m_nSaveCrc)
        BASE_TRACE(11, 3, u"Downloading a new game save file from server.\n");
    m_nSaveCrc = nCrc;
    m_iSavePacket = iPacket;
    m_cSavePackets = cPackets;
    BASE_TRACE(11, 3, u"Received game save packet %d of %d.\n", iPacket, cPackets - 1);
    if (!bLast)
    {
        m_pOutbox->PutUChar(MSG_SAVE_PACKET_REQUEST);
        m_pOutbox->PutShort(int16_t(iPacket + 1));
        m_pOutbox->PutInt(nCrc);
        Send();
    }
    if (m_blobSave.Size() < cPackets * c_cbSavePacket)
        m_blobSave.SetSize(cPackets * c_cbSavePacket);
    in.GetBytes(m_blobSave.GetData() + iPacket * c_cbSavePacket, cb);
    g_pSink->OnSaveProgress(iPacket, cPackets);
    if (!bLast)
        return;
    m_blobSave.SetSize(iPacket * c_cbSavePacket + cb);
    if (int(Base::MemoryCRC(m_blobSave.GetData(), m_blobSave.Size())) != nCrc)
    {
        // The download stays in progress with what it holds; the peer may send it again.
        BASE_TRACE(11, 1, u"Error %d: %s\n", 0, u"failed to download game state from host");
        g_pSink->ShowMessage(Base::CString(u"failed to download game state from host"), -1);
        return;
    }
    m_nSaveCrc = -1;
    if (m_bSaveRequested)
        LoadDownloadedSave();
}

void CGameClient::LoadDownloadedSave()
{
    Base::CInBuffer in(m_blobSave.GetData(), m_blobSave.Size());
    Base::CDualInBuffer save;
    try
    {
        save.Load(in);
    }
    catch (const Base::CError&)
    {
        g_pSink->ShowMessage(Base::CString(u"failed to download game state from host"), -1);
        m_blobSave.SetSize(0);
        return;
    }
    Game::CGame::LoadGameFromFlow(m_strPlayerName, save, false, false);
    m_blobSave.SetSize(0);
    // Rounds up to the saved game's time are in it already.
    for (int i = m_aRounds.Count(); i-- > 0;)
        if (m_aRounds[i]->GetTicksDestined() <= Game::CGame::GetGameTime())
        {
            m_mapRounds.erase(m_aRounds[i]->GetTicksDestined());
            m_aRounds[i]->Destroy();
            m_aRounds.RemoveAt(i);
        }
    SendEnteredGame();
}

bool CGameClient::GetAutoSaveName(int tick, Base::CString& strName)
{
    int ticksNow = Game::CGame::GetGameTime();
    if (ticksNow != 0 && ticksNow - tick >= c_ticksAutoSaveKept)
        return false;
    strName = Base::CString(64, u"AutoSave%d.tsave", (tick / c_ticksPerAutoSave) % c_cAutoSaveNames);
    return true;
}

void CGameClient::OnFlare(Base::CInStream& in)
{
    Game::SPos pos;
    pos.x = in.GetFloat();
    pos.y = in.GetFloat();
    int idPlayer = in.GetUChar();
    if (in.HasError() || in.GetBytesLeft() != 0)
        return;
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
    if (pFrom && pTo)
        g_pSink->OnPlayerSignal(*pFrom, *pTo, bFlag);
}

void CGameClient::OnRankNotice(Base::CInStream& in)
{
    int nByte = in.GetUChar();
    int nKind = nByte & 0x0F;
    int nExtra = nByte >> 4;
    int nValue = in.GetCompressedInt();
    float fPoints = -1.0f;
    float afFractions[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (nKind == 0 || nKind == 1)
        fPoints = Game::CPlayerRank::LoadPoints_Approximation(in);
    if (nKind == 0 || nKind == 1 || nKind == 3)
        for (float& f : afFractions)
            f = float(in.GetUShort()) / 65535.0f;
    if (!in.HasError())
        g_pSink->OnRankNotice(nKind, nValue, afFractions, nExtra, fPoints);
}

void CGameClient::TogglePause()
{
    // A viewer pauses its own playback; there is no server to ask.
    if (m_bIsReplayingRecording)
    {
        m_bPaused = !m_bPaused;
        return;
    }
    // A remote game's player who left or lost has no say in the pause.
    if (!m_bLocalServer && (!m_pPlayer || m_pPlayer->IsEliminated()))
        return;
    SendPause(!m_bPaused);
}

// Without a session to a game server the pause is this machine's own; through one, only a game of
// at most one person may be paused this way.
void CGameClient::SetPause(bool bPause)
{
    bool bSession = !m_bLocalServer && m_pOutbox != Wirra::IOutbox::GetTheToilet();
    if (!bSession)
    {
        m_bLocalPause = bPause;
        return;
    }
    if (CountHumanSlots() <= 1 && bPause != m_bPauseRequested)
        SendPause(bPause);
}

void CGameClient::SendPause(bool bPause)
{
    m_bPauseRequested = bPause;
    m_pOutbox->PutUChar(MSG_PAUSE);
    m_pOutbox->PutUChar(bPause ? 1 : 0);
    Send();
}

int CGameClient::CountHumanSlots() const
{
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    int cHumans = 0;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (!gs.aPlayers[i].bComputer)
            ++cHumans;
    return cHumans;
}

Base::CString CGameClient::GetNetworkHistogramText() const
{
    Base::CString str(u"\r\nNetwork Histogram:\r\n");
    for (int i = 0; i < c_cMessageTypes; ++i)
        if (m_acMessages[i] != 0)
            str += Base::CString(64, u"%d: %d\r\n", i, m_acMessages[i]);
    str += u"\r\n";
    str += Base::CString(64, u"Pacer Rate: %2.2f\r\n", double(m_fPacerRate));
    str += u"\r\n\r\n";
    str += Base::CString(64, u"Network Behind Average: %2.2f\r\n", double(m_fBehindAverage));
    str += u"\r\n";
    return str;
}

void CGameClient::Destroy()
{
    if (IsRecording())
        ArchiveReplay(true);
    SetActiveReplayRecorder(nullptr, nullptr, nullptr);
    if (g_pLocalServer)
    {
        IServerGameInstance* pServer = g_pLocalServer;
        g_pLocalServer = nullptr;
        pServer->Destroy();
    }
    DestroyAllNetPlayers();
    if (!m_bLocalServer && m_pOutbox != Wirra::IOutbox::GetTheToilet())
    {
        m_pOutbox->PutUChar(MSG_LEAVE);
        Send();
    }
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    OnDestroyNetClientBase(true, true);
    if (Game::g_psinkTethraClient == this)
        Game::g_psinkTethraClient = Game::g_psinkDummyTethra;
    if (g_pRoundClient == this)
        g_pRoundClient = nullptr;
    if (g_pClient == this)
        g_pClient = nullptr;
    BASE_TRACE(11, 3, u"CGameClient destroyed\n");
    delete this;
}

} // namespace

// --- Factories ---

void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink* pSink, bool bFlag)
{
    if (g_pClient)
    {
        // The old client goes; the local server it would take with it stays for the new one.
        IClient* pOld = g_pClient;
        IServerGameInstance* pServer = g_pLocalServer;
        g_pClient = nullptr;
        g_pLocalServer = nullptr;
        if (pServer)
            pServer->OnLocalClientDestroyed();
        pOld->Destroy();
        g_pLocalServer = pServer;
    }
    BASE_ASSERT_TEXT(g_pLocalServer, "g_pLocalServer");
    CGameClient* pClient = new CGameClient(Base::CString(pszPlayerName), false);
    pClient->SetClientSink(pSink);
    g_pClient = pClient;
    if (g_pLocalServer)
        pClient->SetOutbox(g_pLocalServer->OnLocalClientCreated(pClient->GetPlayerName(), pClient, bFlag));
}

void CreateClient(const Base::CString& strPlayerName, IClientConnectSink* pConnectSink, IClientSink* pSink)
{
    BASE_ASSERT_TEXT(!g_pClient, "!g_pClient");
    CGameClient* pClient = new CGameClient(strPlayerName, false);
    pClient->SetConnectSink(pConnectSink);
    pClient->SetClientSink(pSink);
    g_pClient = pClient;
}

void CreateReplayViewer()
{
    if (g_pClient)
        g_pClient->Destroy();
    // The viewer plays alone: no local server outlives the client it served.
    BASE_ASSERT_TEXT(!g_pLocalServer, "!g_pLocalServer");
    g_pClient = new CGameClient(Base::CString(u"Replay Viewer"), true);
}

// --- Pure rules ---

Base::CString GetConnectFailedText(int nCode, const Base::CString& strText)
{
    switch (nCode)
    {
    case 0:
        return Base::CString(u"Your version if Grunk does not match that version of the selected Game Server.");
    case 1:
        return Base::CString(u"The selected Game Server is currently full.  Try again in a few minutes, or try "
                             u"another Game Server.");
    case 2:
        return Base::CString(u"The Game Server rejected your username.");
    case 3:
        return Base::CString(u"Someone with your username is already playing on the selected Game Server.");
    case 5:
        return Base::CString(u"There was no response from the Game Server.  Check your Internet connection.  Try "
                             u"again in a few minutes, or try another Game Server.");
    case 6:
        return Base::CString(u"The selected Game Server online, but it does not seem to be running the Game Server "
                             u"software.  Try again in a few minutes, or try another Game Server.");
    case 7:
        return Base::CString();
    default:
    {
        Base::CString str(u"Failed to connect to selected Game Server: ");
        str += strText;
        return str;
    }
    }
}

int CalcPacedTarget(int ticksGame, int ticks, float fBehindAverage, float fPacerRate, int ticksPacer,
                    Base::CRandomNumberGenerator& rng)
{
    float fExcess = fBehindAverage - fPacerRate;
    if (fExcess > 10.0f)
    {
        float fTicks = std::pow(fExcess / 10.0f, 0.2f) * float(ticks);
        float fWhole = std::floor(fTicks);
        int ticksFaster = int(fWhole);
        if (rng.RandomUniform() < fTicks - fWhole)
            ++ticksFaster;
        BASE_ASSERT_TEXT(int(fWhole) >= ticks, "RoundDown(fTicksElapsed) >= ticksElapsed");
        ticks = ticksFaster;
    }
    int ticksTarget = ticksGame + ticks;
    return ticksTarget < ticksPacer - 1 ? ticksTarget : ticksPacer - 1;
}

bool IsChatAllowed(int nType, bool bHavePlayer, bool bPlayerPlays, bool bGameRunning, int cTeams, bool bTeamEmpty)
{
    if ((bHavePlayer && !bPlayerPlays) || !bGameRunning || cTeams < 3)
        return true;
    return nType == MSG_TEAM_CHAT && !bTeamEmpty;
}

Base::CString GetQuitNoticeText(int nReason, const Base::CString& strName, const Base::CString& strOwnName,
                                Base::CString& strCaption)
{
    strCaption = u"Game Disconnection";
    const char16_t* pszFormat = u"%s was disconnected from the game.";
    const Base::CString* pstrName = &strName;
    switch (nReason)
    {
    case 1:
        pszFormat = u"%s exited the game.";
        break;
    case 2:
        pszFormat = u"%s has resigned.";
        break;
    case 3:
        pszFormat = u"%s exited to the lobby.";
        break;
    case 4:
        pszFormat = u"%s dropped connection.";
        break;
    case 6:
        pszFormat = u"%s was booted from the game.";
        break;
    case 7:
        if (!EqualsIgnoringCase(strName, strOwnName))
            return Base::CString();
        strCaption = u"Server Busy";
        return Base::CString(u"Game server has too many machines connected to it.  Try again reconnecting later");
    case 8:
        strCaption = u"Game Full";
        pszFormat = u"%s could not join because the game is full.";
        break;
    case 9:
        pszFormat = u"The name %s is already in use.  Change your name or try again later.";
        pstrName = &strOwnName;
        break;
    case 10:
        pszFormat = u"%s was lagging too much in order to play in the game. (System was either too slow or "
                    u"connection to game server was too poor.)";
        break;
    case 14:
        pszFormat = u"%s was disconnected for going out-of-sync.";
        break;
    case 16:
    case 17:
        pszFormat = u"%s was disconnected for sending invalid data to the game server.";
        break;
    default:
        break;
    }
    return Base::CString(1023, pszFormat, pstrName->c_str());
}

int CheckGameHost(const Game::SGameSettings& gs, const Base::CString& strOwnName, int idHostBefore, bool bLaunched,
                  bool& bHost, Base::CString& strNotice)
{
    const SPlayerSlot* pHost = nullptr;
    for (int i = 0; i < gs.aPlayers.Count() && !pHost; ++i)
        if (!gs.aPlayers[i].bComputer)
            pHost = &gs.aPlayers[i];
    bHost = pHost && pHost->strName == strOwnName;
    strNotice = Base::CString();
    if (idHostBefore != 0 && !bLaunched && pHost)
        strNotice = bHost ? Base::CString(u"You are now the game host.") : pHost->strName + u" is now the game host.";
    return pHost ? pHost->idPlayer : 0;
}

int16_t IClient::CalcCpuPerf()
{
    if (!Bedrox::g_pApp)
        return 0;
    return Tethra::CalcCpuPerf(Bedrox::g_pApp->CalcCPUPower(), Bedrox::g_pApp->GetMemorySize());
}

int16_t CalcCpuPerf(double dPower, uint32_t cbMemory)
{
    // Machines short of memory count for less than their processor suggests.
    static const struct
    {
        uint32_t cbBelow;
        float fFactor;
    } s_aRows[] = {{33490432u, 0.3f},  {50235648u, 0.4f},  {66980864u, 0.5f}, {100471296u, 0.6f},
                   {133961728u, 0.7f}, {200942592u, 0.8f}, {267923456u, 0.9f}};
    float fFactor = 1.0f;
    for (const auto& row : s_aRows)
        if (cbMemory < row.cbBelow)
        {
            fFactor = row.fFactor;
            break;
        }
    return int16_t(std::floor(dPower * double(fFactor) + 0.5));
}

Base::CString GetReplayFilesPath()
{
    if (Bedrox::g_pApp && !Bedrox::g_pApp->IsDebuggerAttached())
        return Bedrox::g_pApp->GetUserDataFolder(true) + u"Replays\\";
    return Base::CString(u"Replays\\");
}

} // namespace Tethra

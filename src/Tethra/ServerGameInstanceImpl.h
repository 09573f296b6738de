// The server game instance's own declarations, shared by the files that implement it.
#pragma once

#include "Tethra/ServerGameInstance.h"

#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Tethra/Messages.h"
#include "Tethra/RoundCommands.h"
#include "outside/Wirra/NetString.h"
#include "outside/Wirra/Wirra.h"

#include <cstdint>

namespace Tethra
{

constexpr int c_ticksChecksumInterval = 200;
// The server compares the checksums of a tick once its own tick is this far past it; reports
// further ahead than this cannot be genuine.
constexpr int c_ticksCompareDelay = 400;
constexpr int c_ticksNoticeInterval = 20;
constexpr int c_msLaunchCountdown = 8000;
constexpr int c_msEnterTimeout = 135000;
constexpr int c_msQueueDecayStep = 5000;
constexpr int c_msPingIntervalLaunched = 20000;
constexpr int c_msPingIntervalLobby = 5000;
constexpr int c_msPingCap = 30000;
constexpr int c_msTextWindow = 60000;
constexpr int c_cTextsPerWindow = 8;
constexpr int c_ticksRatedMinimum = 12000;
constexpr int c_cbFlare = 9;

// The sink of an instance without a host program, and a local game's, which keeps the game's own clock.
IServerGameInstanceSink* GetStandBySink();
IServerGameInstanceSink* GetLocalClockSink();

// The pauses a player gets, and the pause time others must let pass, by the number of players.
void GetPauseAllowance(int cPlayers, int& cPauses, int& msPause);

// Copies every message sent through it to each connected player's own outbox.
class CBroadcastOutbox final : public Wirra::IOutbox
{
public:
    explicit CBroadcastOutbox(const Base::TStack<CServerPlayer*>& aPlayers) : m_aPlayers(aPlayers) {}
    bool Send() override
    {
        if (HasError() || GetWrittenSize() == 0)
        {
            Reset();
            return false;
        }
        for (int i = 0; i < m_aPlayers.Count(); ++i)
        {
            CServerPlayer* p = m_aPlayers[i];
            if (!p->IsConnected())
                continue;
            Wirra::IOutbox* pOut = p->GetOutbox();
            pOut->PutBytes(GetFrontConst(), GetWrittenSize());
            pOut->Send();
        }
        Reset();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }
    void Destroy() override {}

private:
    const Base::TStack<CServerPlayer*>& m_aPlayers;
};

class CServerGameInstance final : public IServerGameInstance, public Wirra::IInbox
{
public:
    CServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                        const Base::CString& strHostName, bool bLocal);

    void Destroy() override;
    void Update() override;
    void SetSink(IServerGameInstanceSink* pSink) override { m_pSink = pSink ? pSink : GetStandBySink(); }
    bool OnMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in) override;
    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override
    {
        return OnMessage(nullptr, nType, in);
    }
    Wirra::IOutbox* OnLocalClientCreated(const Base::CString& strName, Wirra::IInbox* pClientInbox,
                                         bool bFlag) override;
    void OnLocalClientDestroyed() override;
    void EnterGame() override;
    int AddPlayer(const Game::SGameSettings::SPlayer& player) override;
    const Base::CString& GetHostName() const override { return m_strHostName; }
    bool IsLocalMode() const override { return m_bLocal; }
    bool IsLaunched() const override { return m_bLaunched; }
    bool IsGameInProgress() const override { return m_bLaunched && !m_bPaused && !m_bWaitingToEnter; }
    bool IsPaused() const override { return m_bPaused; }
    bool IsGameOver() const override { return m_bGameOver; }
    void BootPlayer(int idPlayer) override;
    void BroadcastNetString(const Wirra::CNetString& ns) override;
    void SendNetString(CServerPlayer* pTo, const Wirra::CNetString& ns) override;
    void SendChat(CServerPlayer* pFrom, const Base::CString& strText) override;
    void SendPrivate(CServerPlayer* pTo, const Base::CString& strFrom, const Base::CString& strText) override;
    Base::CString GetStatusText() const override;
    Game::SGameSettings& GetGameSettings() override { return m_gs; }
    void SendCoreSettings(bool bTellSink) override;
    void SendSettings(bool bRebuild) override;
    void SetOutboxEveryone(Wirra::IOutbox* pOutbox) override { m_pOutboxEveryone = pOutbox; }
    CServerPlayer* GetHost() const override { return m_pPlayerHost; }
    void SetHost(CServerPlayer* pPlayer) override { m_pPlayerHost = pPlayer; }
    int GetGameTimeSeconds() const override { return m_bLaunched ? m_tickServer / 100 : 0; }
    int GetSecondsToLaunch() const override
    {
        return m_msCountdownEnd != 0 && !m_bLaunched ? int(m_msCountdownEnd - m_msNow) / 1000 : -1;
    }
    int GetServerTick() const override { return m_tickServer; }
    uint32_t GetMsUntilNextWork() const override;
    void AddServerPlayer(CServerPlayer* pPlayer) override;
    void RemoveServerPlayer(CServerPlayer* pPlayer) override;
    void DisconnectPlayer(CServerPlayer* pPlayer, int nReason) override;
    Game::SGameSettings::SPlayer* FindSettingsPlayer(int idPlayer) override
    {
        return idPlayer == 0 ? nullptr : m_gs.FindPlayer(idPlayer);
    }
    CServerPlayer* FindServerPlayer(int idPlayer) const override;
    void RebuildSettingsPlayers() override;
    void BroadcastPlayerQuit(int idPlayer, int nReason) override;

private:
    // --- Set-up ---
    int TakeNewPlayerId();
    void RemoveSettingsPlayer(int idPlayer);
    void AbortCountdown(const Wirra::CNetString& ns);
    void AddComputerPlayer();
    void OnLaunchRequest(CServerPlayer* pFrom);
    Game::SGameSettings::SPlayer* FindChosenSlot(CServerPlayer* pFrom, Base::CInStream& in, bool& bSelf,
                                                 bool& bOk);

    // --- Game ---
    void SendMessageStep();
    void SendPings();
    void CutRound();
    void CompareChecksums();
    void SendTickNotice();
    void OnChecksumReport(CServerPlayer* pFrom, Base::CInStream& in);
    void OnPauseRequest(CServerPlayer* pFrom, bool bPause);
    void OnEntered(CServerPlayer* pFrom);
    void CheckAllEntered();
    void CheckResults();
    void OnPlayerLeft(CServerPlayer* pPlayer, int nReason);
    void DeleteWaitingPlayers();
    bool StoreRoundCommand(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    // The map the settings make, which the launched game's tiles lie on.
    SMapBounds GetMapBounds();
    bool TakeTextAllowance(uint32_t& msWindow, int& cInWindow);
    void SendToTeam(CServerPlayer* pFrom, int nType, const void* pFields, int cbFields, bool bWithId);

    // --- Client messages: one handler per message type, in files by domain ---
    using FMessageHandler = bool (CServerGameInstance::*)(CServerPlayer* pFrom, int nType,
                                                          Base::CInStream& in);
    static FMessageHandler GetMessageHandler(int nType);
    // Chat and signals (ServerChatMessages.cpp)
    bool OnChatMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnFlareMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnHostRequestMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnPlayerSignalMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    // The lobby and the host's commands (ServerLobbyMessages.cpp)
    bool OnTeamMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnRaceMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnCoreSettingsMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnPlayerStateMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnAddCpuMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnCpuDifficultyMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnBootMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnLaunchRequestMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    // The running game (ServerGameMessages.cpp)
    bool OnChecksumMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnEnteredGameMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnPauseMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnPingReplyMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnKeepAliveMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnLeaveMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool OnGameResultMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in);

    // Invalid client data costs the sender its connection.
    void OnInvalidData(CServerPlayer* pFrom, const char16_t* pszReason, int nCode);
    bool IsHost(const CServerPlayer* p) const { return p != nullptr && p == m_pPlayerHost; }
    bool IsWaitingForDeletion(const CServerPlayer* p) const;
    bool IsRated() const { return m_gs.core.bRatedGame; }
    Wirra::IOutbox* GetOutboxOf(const CServerPlayer* p) const;

    Game::SGameSettings& m_gs;
    Base::CString m_strHostName;
    IServerGameInstanceSink* m_pSink;
    bool m_bLocal;
    Base::TStack<CServerPlayer*> m_aPlayers; // in joining order
    Base::TStack<CServerPlayer*> m_aToDelete;
    CServerPlayer* m_pThisServerPlayer = nullptr;
    CServerPlayer* m_pPlayerHost = nullptr;
    CBroadcastOutbox m_outboxBroadcast;
    Wirra::IOutbox* m_pOutboxEveryone;
    Wirra::IOutbox* m_pOutboxToLocal = nullptr;
    Wirra::IOutbox* m_pOutboxToServer = nullptr;
    int m_idNext = 1;
    bool m_bLaunched = false;
    bool m_bWaitingToEnter = false;
    bool m_bPaused = false;
    bool m_bGameOver = false;
    bool m_bClosing = false;
    uint32_t m_msNow = 0;
    uint32_t m_msPrevious = 0;
    uint32_t m_msCountdownEnd = 0;
    uint32_t m_msLaunch = 0;
    uint32_t m_msLastPing = 0;
    uint32_t m_msLastDecay = 0;
    int m_cDecaySteps = 0;
    uint32_t m_msPauseStart = 0;
    CServerPlayer* m_pPausingPlayer = nullptr;
    int m_tickServer = 0;
    uint64_t m_msInProgress = 0;
    int m_tickLastRound = 0;
    int m_tickNextNotice = 0;
    int m_tickNextChecksum = 0;
    int m_cPlayersEntered = 0;
    int m_cWins = 0;
    int m_cLosses = 0;
    // A reported result outlives its sender: a player may report and then leave before the game ends.
    struct SReportedResult
    {
        int idPlayer;
        Base::CString strName;
    };
    Base::TStack<SReportedResult> m_aWinners;
    Base::TStack<SReportedResult> m_aLosers;
    Base::TStack<int> m_aDroppedHosts;
    Base::TStack<int> m_aQuitHosts;
    bool m_bDisagreement = false;
    bool m_bResultsReported = false;
    Bedrox::CTimer m_timerSendMsgs{u"SendMsgs"};
    // A command under the field check; its size the settings' map, known once launched.
    Base::COutBuffer m_commandScratch{1100};
    SMapBounds m_boundsMap;
};

} // namespace Tethra

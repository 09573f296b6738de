#include "Tethra/ServerGameInstance.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Tethra/Messages.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Assert.h"
#include "outside/Wirra/NetString.h"
#include "outside/Wirra/Wirra.h"

#include <cmath>
#include <vector>

namespace Tethra
{

namespace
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

// Stand-by sink of an instance without a host program.
class CStandBySink final : public IServerGameInstanceSink
{
};
CStandBySink s_sinkStandBy;

// A local game's server keeps the game's own clock: the main loop turns real time into ticks at
// the chosen game speed for the client and the server alike.
class CLocalClockSink final : public IServerGameInstanceSink
{
public:
    int GetServerTick() override { return Game::CGame::IsGameLaunched() ? Game::CGame::GetGameTime() : -1; }
};
CLocalClockSink s_sinkLocalClock;

bool IsValidPlayerState(int n)
{
    return n == 0 || n == 1 || n == 3 || n == 4 || n == 5;
}

// The pauses a player gets, and the pause time others must let pass, by the number of players.
void GetPauseAllowance(int cPlayers, int& cPauses, int& msPause)
{
    struct SRow
    {
        int cMax;
        int cPauses;
        int msPause;
    };
    static const SRow s_aRows[] = {
        {2, 3, 90000}, {4, 2, 45000}, {6, 1, 30000}, {10, 1, 20000}, {14, 1, 15000}};
    for (const SRow& row : s_aRows)
        if (cPlayers <= row.cMax)
        {
            cPauses = row.cPauses;
            msPause = row.msPause;
            return;
        }
    cPauses = 1;
    msPause = 0;
}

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

} // namespace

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

uint32_t IServerGameInstanceSink::GetTimeMs()
{
    return Bedrox::GetTime();
}

bool IsCoreValid(const Game::SGameSettings::SCore& core)
{
    return core.nMapSize >= 1 && core.nMapSize <= 3 && core.cMaxPlayers >= 1 && core.cMaxPlayers <= 32 &&
           core.cMaxTeams >= 1 && core.cMaxTeams <= 32 && core.nMapType >= 0 && core.nMapType < 16 &&
           core.cCpusAtStart < core.cMaxPlayers;
}

class CServerGameInstance final : public IServerGameInstance, public Wirra::IInbox
{
public:
    CServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                        const Base::CString& strHostName, bool bLocal);

    void Destroy() override;
    void Update() override;
    void SetSink(IServerGameInstanceSink* pSink) override { m_pSink = pSink ? pSink : &s_sinkStandBy; }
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
    void OnTeamChoice(CServerPlayer* pFrom, Base::CInStream& in);
    bool OnRaceChoice(CServerPlayer* pFrom, Base::CInStream& in);
    Game::SGameSettings::SPlayer* FindChosenSlot(CServerPlayer* pFrom, Base::CInStream& in, bool& bSelf,
                                                 bool& bOk);
    void OnCoreSettings(CServerPlayer* pFrom, Base::CInStream& in);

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
    bool OnGameResult(CServerPlayer* pFrom, Base::CInStream& in);
    void CheckResults();
    void OnPlayerLeft(CServerPlayer* pPlayer, int nReason);
    void DeleteWaitingPlayers();
    bool StoreRoundCommand(CServerPlayer* pFrom, int nType, Base::CInStream& in);
    bool TakeTextAllowance(uint32_t& msWindow, int& cInWindow);
    void SendToTeam(CServerPlayer* pFrom, int nType, const void* pFields, int cbFields, bool bWithId);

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
};

// --- Server players ---

CServerPlayer::CServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                             const SConnectionData& data)
    : COutBufferBase(c_cbInitialRoundData), m_pInstance(pInstance), m_pConnection(pConnection),
      m_strName(data.strName.IsEmpty() ? Base::CString(u"Player") : data.strName), m_strName2(data.strName2),
      m_idHost(data.idHost), m_bDesignatedHost(data.bHost)
{
    for (int i = 0; i < 3; ++i)
        m_anHistory[i] = data.anHistory[i];
    if (m_strName.Length() > Game::c_cchMaxPlayerName)
        m_strName.Truncate(Game::c_cchMaxPlayerName);
    if (m_strName2.Length() > Game::c_cchMaxPlayerName)
        m_strName2.Truncate(Game::c_cchMaxPlayerName);
    Game::SGameSettings& gs = pInstance->GetGameSettings();
    Game::SGameSettings::SPlayer* pSlot = pInstance->IsLocalMode() ? gs.FindPlayer(m_strName) : nullptr;
    if (pSlot != nullptr && !pSlot->bComputer)
        m_idPlayer = pSlot->idPlayer; // the local host's slot came with the settings
    else
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = m_strName;
        slot.strClan = m_strName2;
        for (int i = 0; i < Game::PRT_COUNT; ++i)
            slot.afRating[i] = data.afRating[i];
        slot.cGamesA = int16_t(data.anHistory[0]);
        slot.cGamesB = int16_t(data.anHistory[1]);
        slot.cGamesC = int16_t(data.anHistory[2]);
        slot.iRuntimeValue = -1;
        m_idPlayer = pInstance->AddPlayer(slot);
    }
    pInstance->AddServerPlayer(this);
}

CServerPlayer::~CServerPlayer()
{
    m_pInstance->RemoveServerPlayer(this);
}

bool CServerPlayer::MakeRoom(int cbNeeded, int)
{
    int cbUsed = GetWrittenSize();
    int cbNew = cbUsed + cbNeeded + c_cbInitialRoundData;
    BASE_TRACE(11, 3, u"Increasing buffer for round data in CServerPlayer for %s from %d to %d\n",
               m_strName.c_str(), m_blob.Size(), cbNew);
    m_blob.SetSize(cbNew);
    m_pWrite = m_blob.GetData() + cbUsed;
    m_pEnd = m_blob.GetData() + cbNew;
    return true;
}

Wirra::IOutbox* CServerPlayer::GetOutbox() const
{
    if (m_pConnection != nullptr && m_bConnected && !m_pConnection->IsGone())
        return m_pConnection->GetOutbox();
    return Wirra::IOutbox::GetTheToilet();
}

float CServerPlayer::GetDroppedShare() const
{
    float fSum = float(m_anHistory[0] + m_anHistory[1] + m_anHistory[2]);
    return fSum == 0.0f ? 0.0f : float(m_anHistory[2]) / fSum;
}

float CServerPlayer::GetChecksumWeight() const
{
    return 1.0f - GetDroppedShare() / 10.0f;
}

CServerPlayer* CreateServerPlayer(IServerGameInstance* pInstance, Wirra::IConnection* pConnection,
                                  const SConnectionData& data)
{
    return new CServerPlayer(pInstance, pConnection, data);
}

// --- Instance ---

CServerGameInstance::CServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                         const Base::CString& strHostName, bool bLocal)
    : m_gs(gs), m_strHostName(strHostName.IsEmpty() ? Base::CString(u"Player") : strHostName),
      m_pSink(pSink ? pSink
                    : (bLocal ? static_cast<IServerGameInstanceSink*>(&s_sinkLocalClock) : &s_sinkStandBy)),
      m_bLocal(bLocal), m_outboxBroadcast(m_aPlayers), m_pOutboxEveryone(&m_outboxBroadcast)
{
    BASE_ASSERT_TEXT(IsCoreValid(gs.core), "gs.core.IsValid()");
    m_gs.core.state = Game::SGameSettings::GS_LOBBY;
    m_msNow = m_msPrevious = m_msLastPing = m_msLastDecay = m_pSink->GetTimeMs();
    RebuildSettingsPlayers();
}

Wirra::IOutbox* CServerGameInstance::OnLocalClientCreated(const Base::CString& strName,
                                                          Wirra::IInbox* pClientInbox, bool bFlag)
{
    if (!m_bLocal)
        return nullptr;
    OnLocalClientDestroyed();
    m_pOutboxToServer = Wirra::CreateVirtualOutbox(nullptr, this);
    m_pOutboxToLocal = Wirra::CreateVirtualOutbox(nullptr, pClientInbox);
    m_pOutboxEveryone = Wirra::CreateVirtualOutbox(nullptr, pClientInbox);
    if (m_pThisServerPlayer == nullptr)
    {
        SConnectionData data;
        data.strName = strName;
        data.bHost = true;
        m_pThisServerPlayer = CreateServerPlayer(this, nullptr, data);
        if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(m_pThisServerPlayer->GetPlayerID()))
            pSlot->nFlags = uint8_t(bFlag ? pSlot->nFlags | 1 : pSlot->nFlags & ~1);
    }
    BASE_ASSERT_TEXT(m_pPlayerHost && m_strHostName == m_pPlayerHost->GetName(),
                     "m_strHostName == m_pPlayerHost->GetName()");
    return m_pOutboxToServer;
}

void CServerGameInstance::OnLocalClientDestroyed()
{
    if (!m_bLocal || m_pOutboxToServer == nullptr)
        return;
    m_pOutboxToServer->Destroy();
    m_pOutboxToLocal->Destroy();
    m_pOutboxEveryone->Destroy();
    m_pOutboxToServer = m_pOutboxToLocal = nullptr;
    m_pOutboxEveryone = Wirra::IOutbox::GetTheToilet();
}

Wirra::IOutbox* CServerGameInstance::GetOutboxOf(const CServerPlayer* p) const
{
    if (p == m_pThisServerPlayer && m_pOutboxToLocal != nullptr)
        return m_pOutboxToLocal;
    return p->GetOutbox();
}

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

int CServerGameInstance::AddPlayer(const Game::SGameSettings::SPlayer& player)
{
    BASE_ASSERT_TEXT(!player.strName.IsEmpty(), "!player.strName.IsEmpty()");
    Game::SGameSettings::SPlayer slot(player);
    slot.idPlayer = uint8_t(TakeNewPlayerId());
    slot.iRace = int8_t(Game::RT_UNKNOWN);
    if (!m_bLocal && m_gs.aPlayers.Count() > 1)
        slot.playerState = Game::SGameSettings::SPlayer::PS_NOT_READY;
    m_gs.aPlayers.Add(slot);
    m_gs.AssignPlayerReferences();
    return slot.idPlayer;
}

void CServerGameInstance::RebuildSettingsPlayers()
{
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
        if (m_gs.aPlayers[i].idPlayer == 0)
            m_gs.aPlayers[i].idPlayer = uint8_t(TakeNewPlayerId());
    m_gs.AssignPlayerReferences();
}

CServerPlayer* CServerGameInstance::FindServerPlayer(int idPlayer) const
{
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

void CServerGameInstance::RemoveServerPlayer(CServerPlayer* pPlayer)
{
    BASE_TRACE(11, 3, u"\nOnServerPlayerDestroyedPrivate() %s\n", pPlayer->GetName().c_str());
    if (!m_bLaunched && pPlayer->GetPlayerID() != 0)
        RemoveSettingsPlayer(pPlayer->GetPlayerID());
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
            if (m_gs.core.cCpusAtStart > 0)
                --m_gs.core.cCpusAtStart;
            m_pSink->OnSettingsChanged();
        }
        m_gs.aPlayers.RemoveAt(i);
        if (!m_bLaunched)
        {
            m_idNext = idPlayer;
            m_pOutboxEveryone->PutUChar(MSG_SLOT_REMOVED);
            m_pOutboxEveryone->PutUChar(uint8_t(idPlayer));
            m_pOutboxEveryone->Send();
        }
        if (CServerPlayer* p = FindServerPlayer(idPlayer))
            p->ForgetPlayerID();
        RebuildSettingsPlayers();
        return;
    }
}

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

void CServerGameInstance::SendNetString(CServerPlayer* pTo, const Wirra::CNetString& ns)
{
    Wirra::IOutbox* pOut = GetOutboxOf(pTo);
    pOut->PutUChar(MSG_NET_STRING_PRIVATE);
    ns.Save(*pOut);
    pOut->Send();
}

void CServerGameInstance::SendChat(CServerPlayer* pFrom, const Base::CString& strText)
{
    m_pOutboxEveryone->PutUChar(MSG_CHAT);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom ? pFrom->GetPlayerID() : 0));
    m_pOutboxEveryone->PutUTF8String(strText);
    m_pOutboxEveryone->Send();
}

void CServerGameInstance::SendPrivate(CServerPlayer* pTo, const Base::CString& strFrom, const Base::CString& strText)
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

void CServerGameInstance::SendCoreSettings(bool bTellSink)
{
    m_pOutboxEveryone->PutUChar(MSG_CORE_SETTINGS);
    m_gs.core.SaveCore(*m_pOutboxEveryone, true);
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(100));
    if (bTellSink)
        m_pSink->OnSettingsChanged();
}

void CServerGameInstance::SendSettings(bool bRebuild)
{
    if (bRebuild)
        RebuildSettingsPlayers();
    m_pOutboxEveryone->PutUChar(MSG_GAME_SETTINGS);
    m_gs.Save(*m_pOutboxEveryone);
    m_pOutboxEveryone->Send();
}

// --- Launch ---

void CServerGameInstance::EnterGame()
{
    if (m_bLaunched)
    {
        BASE_TRACE(11, 1,
                   u"CServerGameInstance::EnterGame() failed, game already launhced.  Did host press launch "
                   u"twice?\n");
        return;
    }
    Base::CString strReason;
    m_msCountdownEnd = 0;
    if (!m_gs.IsGameLaunchable(&strReason, nullptr, m_bLocal))
    {
        if (m_bLocal)
            Bedrox::MsgBox(strReason, u"Error: Cannot Launch Game");
        else
        {
            BroadcastNetString(Wirra::CNetString(85));
            BroadcastNetString(Wirra::CNetString(0, strReason));
        }
        return;
    }
    BASE_TRACE(11, 3, u"CServerGameInstance::EnterGame()\n");
    m_msLaunch = m_msNow;
    m_bWaitingToEnter = true;
    m_gs.OnGameLaunched_GameServer();
    SendSettings(false);
    m_pSink->OnSettingsChanged();
    m_pOutboxEveryone->PutUChar(MSG_NEW_GAME);
    m_pOutboxEveryone->Send();

    const char16_t* pszLoad =
        Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-load") ? Bedrox::g_pApp->GetArgValue(u"-load") : nullptr;
    Base::COutBuffer launch(64);
    launch.PutUChar(MSG_LAUNCH_GAME);
    if (pszLoad != nullptr)
    {
        launch.PutUChar(LGM_LOAD_GAME);
        Base::CString strSave = Base::CString(pszLoad) + u".tsave";
        Base::CAnsiString strNarrow;
        for (int i = 0; i < strSave.Length(); ++i)
            strNarrow += char(strSave.c_str()[i] < 128 ? strSave.c_str()[i] : '?');
        launch.PutAnsiString(strNarrow);
    }
    else
        launch.PutUChar(LGM_NEW_GAME);
    CRoundWriter writer(*m_pOutboxEveryone, m_tickLastRound, -1);
    writer.AddPayload(launch.GetData(), launch.GetWrittenSize());
    if (writer.Finish())
        m_pOutboxEveryone->Send();
    m_tickLastRound = -1;
    m_bLaunched = true;
    SendTickNotice();
    BASE_TRACE(11, 3, u"CServerGameInstance::OnGameLaunched()\n");
    int cPauses = 0;
    int msPause = 0;
    GetPauseAllowance(m_aPlayers.Count(), cPauses, msPause);
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        m_aPlayers[i]->m_cPausesLeft = cPauses;
        m_aPlayers[i]->m_msPauseTimeLeft = msPause;
        m_aPlayers[i]->m_bInGame = true;
    }
    m_pSink->OnGameLaunched();
}

void CServerGameInstance::OnEntered(CServerPlayer* pFrom)
{
    m_pOutboxEveryone->PutUChar(MSG_ENTERED_GAME);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
    m_pOutboxEveryone->Send();
    if (!pFrom->m_bEntered)
    {
        pFrom->m_bEntered = true;
        ++m_cPlayersEntered;
    }
    if (!m_bWaitingToEnter)
        BroadcastNetString(Wirra::CNetString(103, pFrom->GetName()));
    else
        CheckAllEntered();
}

void CServerGameInstance::CheckAllEntered()
{
    if (!m_bWaitingToEnter || m_cPlayersEntered < m_aPlayers.Count() - m_aToDelete.Count())
        return;
    m_bWaitingToEnter = false;
    m_pOutboxEveryone->PutUChar(MSG_PLAYERS_NOT_ENTERED);
    m_pOutboxEveryone->Send();
}

// --- Update ---

void CServerGameInstance::Update()
{
    uint32_t msNow = m_pSink->GetTimeMs();
    uint32_t msElapsed = msNow - m_msPrevious;
    m_msPrevious = m_msNow = msNow;
    if (!m_bLaunched)
    {
        if (m_msCountdownEnd != 0 && int32_t(m_msNow - m_msCountdownEnd) >= 0)
            EnterGame();
    }
    else if (m_bWaitingToEnter && m_msNow - m_msLaunch > uint32_t(c_msEnterTimeout))
    {
        m_cPlayersEntered = m_aPlayers.Count();
        CheckAllEntered();
    }
    if (IsGameInProgress())
        m_msInProgress += msElapsed;
    int tickSink = m_pSink->GetServerTick();
    m_tickServer = tickSink != -1 ? tickSink : int(m_msInProgress / 10);

    m_timerSendMsgs.Start();
    SendMessageStep();
    m_timerSendMsgs.Stop();
    CheckResults();
    DeleteWaitingPlayers();
}

void CServerGameInstance::SendMessageStep()
{
    if (m_msNow - m_msLastDecay >= uint32_t(c_msQueueDecayStep))
    {
        m_msLastDecay = m_msNow;
        if (++m_cDecaySteps % 3 == 0)
            for (int i = 0; i < m_aPlayers.Count(); ++i)
            {
                int& c = m_aPlayers[i]->m_cQueueMax;
                int cLowered = int(std::floor(float(c) * 0.95f));
                c = c - 1 < cLowered ? c - 1 : cLowered;
                if (c < 0)
                    c = 0;
            }
    }
    uint32_t msPingInterval = m_bLaunched ? c_msPingIntervalLaunched : c_msPingIntervalLobby;
    if (m_msNow - m_msLastPing >= msPingInterval)
        SendPings();
    if (m_bLaunched && IsGameInProgress())
        CutRound();
    CompareChecksums();
    if (IsGameInProgress() && m_tickServer >= m_tickNextNotice)
        SendTickNotice();
}

void CServerGameInstance::SendPings()
{
    m_msLastPing = m_msNow;
    m_pOutboxEveryone->PutUChar(MSG_PINGS);
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        if (!p->IsConnected() || p->GetConnection() == nullptr)
            continue;
        int ms = p->GetConnection()->GetLatencyMs();
        ms = ms < 0 ? 0 : (ms > c_msPingCap ? c_msPingCap : ms);
        m_pOutboxEveryone->PutUChar(uint8_t(p->GetPlayerID()));
        m_pOutboxEveryone->PutShort(ms);
        p->m_msPingSent = m_msNow; // a ping reply (186) measures from here
        if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(p->GetPlayerID()))
            pSlot->fRuntimeValue = float(ms);
    }
    m_pOutboxEveryone->SendTimed(500, 1);
}

void CServerGameInstance::SendTickNotice()
{
    m_pOutboxEveryone->PutUChar(MSG_TICK_NOTICE);
    m_pOutboxEveryone->PutInt(m_tickServer);
    m_pOutboxEveryone->Send();
    m_tickNextNotice = m_tickServer + c_ticksNoticeInterval;
}

void CServerGameInstance::CutRound()
{
    if (m_tickServer == m_tickLastRound)
        return;
    Base::TStack<CServerPlayer*> aTooBig;
    CRoundWriter writer(*m_pOutboxEveryone, m_tickLastRound, m_tickServer, m_gs.iGameId);
    int cbStart = m_pOutboxEveryone->GetWrittenSize();
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        int cb = p->GetWrittenSize();
        if (!p->IsInGame() || cb == 0)
            continue;
        if (cb >= c_cbMaxPlayerRoundData)
        {
            p->Reset();
            aTooBig.Add(p);
            continue;
        }
        // A player whose block would not fit waits for the next round, with its data kept.
        if (m_pOutboxEveryone->GetWrittenSize() - cbStart + 2 + cb > c_cbRoundReserve - 16)
            continue;
        writer.AddPlayerBlock(p->GetPlayerID(), p->GetFrontConst(), cb);
        p->Reset();
    }
    if (writer.Finish())
    {
        m_tickLastRound = m_tickServer;
        m_tickNextNotice = m_tickServer + c_ticksNoticeInterval;
    }
    // The round goes out before the quits, which are messages of their own on the same outbox.
    if (m_pOutboxEveryone->GetWrittenSize() > 0)
        m_pOutboxEveryone->Send();
    for (int i = 0; i < aTooBig.Count(); ++i)
    {
        BASE_TRACE(11, 1, u"Invalid data from %s: %s\n", aTooBig[i]->GetName().c_str(),
                   u"round data too large");
        DisconnectPlayer(aTooBig[i], QR_EXCESSIVE_LAG);
    }
}

void CServerGameInstance::OnChecksumReport(CServerPlayer* pFrom, Base::CInStream& in)
{
    int tick = in.GetInt();
    Game::SGameCRC crc;
    crc.Load(in);
    if (in.HasError())
        return;
    // Only reports the comparison can still use: a checksum tick not yet compared, within the
    // window ahead of the server, once per tick.
    if (tick % c_ticksChecksumInterval != 0 || tick < m_tickNextChecksum ||
        tick > m_tickServer + c_ticksCompareDelay)
        return;
    for (int i = 0; i < pFrom->m_aReports.Count(); ++i)
        if (pFrom->m_aReports[i].tick == tick)
            return;
    pFrom->m_aReports.Add(CServerPlayer::SReport{crc, tick});
}

void CServerGameInstance::CompareChecksums()
{
    int tick = m_tickServer / c_ticksChecksumInterval * c_ticksChecksumInterval - c_ticksCompareDelay;
    if (tick < m_tickNextChecksum)
        return;
    tick = m_tickNextChecksum;
    struct SEntry
    {
        Game::SGameCRC crc;
        float fWeight;
    };
    std::vector<SEntry> aWeights; // in the order first reported, which decides nothing but ties
    std::vector<std::pair<CServerPlayer*, Game::SGameCRC>> aReporters;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        auto& aReports = p->m_aReports;
        if (!p->IsConnected())
        {
            aReports.RemoveAll(); // a player that left has no say
            continue;
        }
        for (int j = aReports.Count() - 1; j >= 0; --j)
        {
            if (aReports[j].tick > tick)
                continue;
            if (aReports[j].tick == tick)
            {
                aReporters.emplace_back(p, aReports[j].crc);
                bool bFound = false;
                for (SEntry& e : aWeights)
                    if (e.crc == aReports[j].crc)
                    {
                        e.fWeight += p->GetChecksumWeight();
                        bFound = true;
                    }
                if (!bFound)
                    aWeights.push_back(SEntry{aReports[j].crc, p->GetChecksumWeight()});
            }
            aReports.RemoveAt(j);
        }
    }
    if (aWeights.empty())
        return; // nobody reported yet: the same tick again next time
    size_t iBest = 0;
    bool bTie = false;
    for (size_t i = 1; i < aWeights.size(); ++i)
    {
        if (aWeights[i].fWeight > aWeights[iBest].fWeight)
        {
            iBest = i;
            bTie = false;
        }
        else if (aWeights[i].fWeight == aWeights[iBest].fWeight)
            bTie = true;
    }
    SSyncReport& report = GetSyncReportForUpdate();
    report.cChecksumsCompared += int(aReporters.size());
    if (aWeights[iBest].fWeight > 0.0f)
    {
        if (bTie)
        {
            BASE_TRACE(11, 1, u"Checksums of tick %d have no majority; the game ends out of sync.\n", tick);
            m_pSink->OnServerText(Base::CString(
                120, u"Checksums of tick %d have no majority; the game ends out of sync.\n", tick));
        }
        const Game::SGameCRC crcMajority = aWeights[iBest].crc;
        for (auto& [p, crc] : aReporters)
        {
            if (!bTie && crc == crcMajority)
                continue;
            if (report.tickOutOfSync < 0)
                report.tickOutOfSync = tick;
            Wirra::IOutbox* pOut = GetOutboxOf(p);
            pOut->PutUChar(MSG_OUT_OF_SYNC);
            pOut->PutInt(tick);
            crc.Save(*pOut);
            crcMajority.Save(*pOut);
            pOut->Send();
            DisconnectPlayer(p, QR_OUT_OF_SYNC);
        }
        m_tickNextChecksum += c_ticksChecksumInterval;
    }
}

// --- Leaving ---

void CServerGameInstance::DisconnectPlayer(CServerPlayer* p, int nReason)
{
    if (p->m_bDisconnectedOnce)
        return;
    p->m_bDisconnectedOnce = true;
    if (p->IsConnected() && nReason != QR_SILENT)
    {
        if (p->IsInGame())
        {
            p->PutUChar(MSG_PLAYER_QUITS);
            p->PutUChar(uint8_t(nReason));
        }
        BroadcastPlayerQuit(p->GetPlayerID(), nReason);
    }
    if (p->GetConnection() != nullptr && p->IsConnected())
        p->GetConnection()->Close();
    p->m_bConnected = false;
    OnPlayerLeft(p, nReason);
}

void CServerGameInstance::OnPlayerLeft(CServerPlayer* p, int nReason)
{
    if (IsWaitingForDeletion(p))
        return;
    float fDropped = p->GetDroppedShare();
    if (nReason != QR_SILENT)
    {
        m_pSink->OnServerText(p->GetName() + GetQuitReasonText(nReason));
        if (nReason == QR_DROPPED && fDropped <= 0.02f)
            m_aDroppedHosts.Add(p->GetHostId());
    }
    m_aQuitHosts.Add(p->GetHostId());
    m_aToDelete.Add(p);
    if (m_pPausingPlayer == p)
        m_pPausingPlayer = nullptr;
    CheckAllEntered();
    if (IsRated() && !m_bGameOver && m_bLaunched)
    {
        if (m_tickServer <= c_ticksRatedMinimum)
        {
            BroadcastNetString(Wirra::CNetString(82, p->GetName(), u"two minutes"));
            m_pSink->OnEarlyQuit(p, 81, fDropped > 0.02f);
        }
        else if (m_gs.CountActualTeams(false) == 2)
        {
            int d = m_aDroppedHosts.Count();
            int cPlayers = m_gs.core.cPlayersAtStart;
            bool bTooMany =
                (m_tickServer <= 24000 && d >= int(std::floor(cPlayers * 0.25))) ||
                (m_tickServer > 24000 && m_tickServer <= 90000 && d > int(std::floor(cPlayers * 0.5)));
            if (bTooMany)
            {
                BroadcastNetString(Wirra::CNetString(83));
                for (int i = 0; i < m_aDroppedHosts.Count(); ++i)
                    m_pSink->OnDroppedPlayerNoted(m_aDroppedHosts[i]);
            }
        }
    }
    AbortCountdown(Wirra::CNetString(2));
}

void CServerGameInstance::DeleteWaitingPlayers()
{
    for (int i = m_aToDelete.Count() - 1; i >= 0; --i)
    {
        CServerPlayer* p = m_aToDelete[i];
        bool bNow = !m_bLaunched || m_bGameOver || m_bClosing || !p->IsInGame() || p->GetWrittenSize() == 0;
        if (!bNow)
            continue;
        m_aToDelete.RemoveAt(i);
        delete p;
    }
}

void CServerGameInstance::BootPlayer(int idPlayer)
{
    if (m_bLaunched)
        return;
    CServerPlayer* p = FindServerPlayer(idPlayer);
    if (p != nullptr)
    {
        if (p->IsConnected() && p != m_pPlayerHost)
            DisconnectPlayer(p, QR_BOOTED);
        return;
    }
    if (FindSettingsPlayer(idPlayer) == nullptr)
        return;
    RemoveSettingsPlayer(idPlayer);
    AbortCountdown(Wirra::CNetString(99));
}

// --- Results ---

void CServerGameInstance::CheckResults()
{
    if (m_bGameOver || !m_bLaunched)
        return;
    bool bAllReported = m_bResultsReported;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        if (!IsWaitingForDeletion(m_aPlayers[i]) && m_aPlayers[i]->GetResult() == 0)
            bAllReported = false;
    bool bNoneLeft = m_aPlayers.Count() == m_aToDelete.Count();
    if (!bAllReported && !bNoneLeft)
        return;
    m_bGameOver = true;
    m_gs.core.state = Game::SGameSettings::GS_GAME_OVER;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
        m_aPlayers[i]->m_bInGame = false;
    if (!IsRated() || m_tickServer <= c_ticksRatedMinimum)
    {
        if (IsRated())
            BroadcastNetString(Wirra::CNetString(104));
        m_pSink->OnGameEnded();
        return;
    }
    int iTeam = -1;
    bool bDisputed = false;
    for (int i = 0; i < m_aWinners.Count(); ++i)
    {
        const Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(m_aWinners[i].idPlayer);
        int iThis = pSlot ? pSlot->iTeam : -1;
        if (i > 0 && iThis != iTeam)
            bDisputed = true;
        iTeam = iThis;
    }
    if (bDisputed)
    {
        BroadcastNetString(Wirra::CNetString(105));
        BroadcastNetString(Wirra::CNetString(106));
        Base::CString strNames;
        for (int i = 0; i < m_aWinners.Count(); ++i)
        {
            Base::CString strNext =
                strNames.IsEmpty() ? m_aWinners[i].strName : strNames + u"   " + m_aWinners[i].strName;
            if (strNext.Length() > 120)
            {
                BroadcastNetString(Wirra::CNetString(0, strNames));
                strNext = m_aWinners[i].strName;
            }
            strNames = strNext;
        }
        if (!strNames.IsEmpty())
            BroadcastNetString(Wirra::CNetString(0, strNames));
        m_pSink->OnGameResultDisputed();
        return;
    }
    Base::TStack<Base::CString> aWinners;
    Base::TStack<Base::CString> aLosers;
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
        (m_gs.aPlayers[i].iTeam == iTeam ? aWinners : aLosers).Add(m_gs.aPlayers[i].strName);
    m_pSink->OnGameResult(aWinners, aLosers, m_cWins >= m_cLosses, m_bDisagreement);
}

// --- Client messages ---

void CServerGameInstance::OnInvalidData(CServerPlayer* pFrom, const char16_t* pszReason, int nCode)
{
    if (pszReason != nullptr)
        BASE_TRACE(11, 1, u"Invalid data from %s: %s\n", pFrom->GetName().c_str(), pszReason);
    else
        BASE_TRACE(11, 1, u"%s sent invalid data to server and will be disconnected. code=%d\n",
                   pFrom->GetName().c_str(), nCode);
    DisconnectPlayer(pFrom, QR_INVALID_CLIENT_DATA);
}

bool CServerGameInstance::OnMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    if (pFrom == nullptr)
    {
        BASE_ASSERT_TEXT(m_bLocal, "m_bLocalMode");
        pFrom = m_bLocal ? m_pThisServerPlayer : nullptr;
    }
    if (pFrom == nullptr || !pFrom->IsConnected())
    {
        in.Skip(in.GetBytesLeft());
        return false;
    }
    if (nType >= MSG_SET_AUX_VALUE && nType <= MSG_LEAVE_GAME && nType != MSG_REPLACE_PLAYER)
        return StoreRoundCommand(pFrom, nType, in);
    switch (nType)
    {
    case MSG_CLIENT_CRC:
        OnChecksumReport(pFrom, in);
        return true;
    case MSG_CHAT:
    case MSG_TEAM_CHAT:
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
            SendNetString(pFrom, Wirra::CNetString(102));
            return true;
        }
        if (nType == MSG_CHAT || m_bLocal)
            SendChat(pFrom, strText);
        else
        {
            Base::COutBuffer fields(64);
            fields.PutUTF8String(strText);
            SendToTeam(pFrom, MSG_TEAM_CHAT, fields.GetData(), fields.GetWrittenSize(), true);
        }
        return true;
    }
    case MSG_FLARE:
    {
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
        return true;
    }
    case MSG_HOST_REQUEST:
    {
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
    case MSG_PLAYER_SIGNAL:
    {
        bool b = in.GetUChar() != 0;
        int n = in.GetUChar();
        if (in.HasError())
        {
            OnInvalidData(pFrom, nullptr, nType);
            return true;
        }
        m_pOutboxEveryone->PutUChar(MSG_PLAYER_SIGNAL);
        m_pOutboxEveryone->PutBool(b);
        m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
        m_pOutboxEveryone->PutUChar(uint8_t(n));
        m_pOutboxEveryone->Send();
        return true;
    }
    case MSG_LEAVE:
        DisconnectPlayer(pFrom, QR_LEFT);
        return true;
    case MSG_SET_TEAM:
        OnTeamChoice(pFrom, in);
        return true;
    case MSG_SET_RACE:
        return OnRaceChoice(pFrom, in);
    case MSG_CORE_SETTINGS:
        OnCoreSettings(pFrom, in);
        return true;
    case MSG_ENTERED_GAME:
        OnEntered(pFrom);
        return true;
    case MSG_PAUSE:
    {
        int n = in.GetUChar();
        if (in.HasError())
        {
            OnInvalidData(pFrom, nullptr, nType);
            return true;
        }
        OnPauseRequest(pFrom, n != 0);
        return true;
    }
    case MSG_PING_REPLY:
    {
        float fPing = float(m_msNow - pFrom->m_msPingSent) / 2.0f;
        pFrom->m_fPing = pFrom->m_fPing < 0.0f ? fPing : 0.1f * pFrom->m_fPing + 0.9f * fPing;
        return true;
    }
    case MSG_KEEP_ALIVE:
    {
        int tick = in.GetInt();
        if (!in.HasError())
            pFrom->m_ticksReached = tick;
        return true;
    }
    case MSG_BOOT:
    {
        int id = in.GetUChar();
        if (!IsHost(pFrom))
            OnInvalidData(pFrom, u"player tried to execute a host command (boot player)", nType);
        else if (in.HasError())
            OnInvalidData(pFrom, nullptr, nType);
        else
            BootPlayer(id);
        return true;
    }
    case MSG_ADD_CPU:
        if (!IsHost(pFrom))
            OnInvalidData(pFrom, u"player tried to execute a host command (add cpu)", nType);
        else if (!m_bLaunched)
            AddComputerPlayer();
        return true;
    case MSG_CPU_DIFFICULTY:
    {
        int id = in.GetUChar();
        if (!IsHost(pFrom))
        {
            OnInvalidData(pFrom, u"player tried to execute a host command (set cpu difficulty)", nType);
            return true;
        }
        if (in.HasError())
        {
            OnInvalidData(pFrom, nullptr, nType);
            return true;
        }
        if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(id))
        {
            pSlot->iDifficulty = pSlot->iDifficulty % 3 + 1;
            AbortCountdown(Wirra::CNetString(98, pSlot->strName));
            m_pOutboxEveryone->PutUChar(MSG_CPU_DIFFICULTY);
            m_pOutboxEveryone->PutUChar(uint8_t(id));
            m_pOutboxEveryone->Send();
        }
        return true;
    }
    case MSG_PLAYER_STATE:
    {
        int nState = in.GetUChar();
        if (in.HasError() || !IsValidPlayerState(nState))
        {
            OnInvalidData(pFrom, nullptr, nType);
            return true;
        }
        Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(pFrom->GetPlayerID());
        if (!m_bLaunched && pSlot != nullptr)
        {
            pSlot->playerState = uint8_t(nState);
            m_pOutboxEveryone->PutUChar(MSG_PLAYER_STATE);
            m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
            m_pOutboxEveryone->PutUChar(uint8_t(nState));
            m_pOutboxEveryone->Send();
            if (nState == Game::SGameSettings::SPlayer::PS_NOT_READY)
                AbortCountdown(Wirra::CNetString(101, pSlot->strName));
        }
        return true;
    }
    case MSG_LAUNCH_REQUEST:
        if (!IsHost(pFrom))
        {
            OnInvalidData(pFrom, u"Player illegally tried to launch the game.", nType);
            return false;
        }
        OnLaunchRequest(pFrom);
        return true;
    case MSG_GAME_RESULT:
        return OnGameResult(pFrom, in);
    default:
        BASE_ASSERT_TEXT(pFrom != m_pThisServerPlayer || m_pThisServerPlayer == nullptr,
                         "pServerPlayer != m_pThisServerPlayer || m_pThisServerPlayer == NULL");
        BASE_TRACE(11, 1, u"Ignoring non-client-to-server message type (%d) from %s\n", nType,
                   pFrom->GetName().c_str());
        DisconnectPlayer(pFrom, QR_INVALID_CLIENT_DATA);
        return false;
    }
}

bool CServerGameInstance::TakeTextAllowance(uint32_t& msWindow, int& cInWindow)
{
    if (cInWindow == 0 || m_msNow - msWindow > uint32_t(c_msTextWindow - 1))
    {
        msWindow = m_msNow;
        cInWindow = 0;
    }
    if (cInWindow >= c_cTextsPerWindow)
        return false;
    ++cInWindow;
    return true;
}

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

bool CServerGameInstance::StoreRoundCommand(CServerPlayer* p, int nType, Base::CInStream& in)
{
    int cb = in.GetBytesLeft();
    switch (nType)
    {
    case 112:
    case 113:
    case 114:
    case 115:
    case 150:
        in.Skip(cb);
        p->PutUChar(uint8_t(nType));
        return true;
    case 111:
    case 120:
    case 121:
    case 146:
    case 153:
        if (cb != 1)
            break;
        p->PutUChar(uint8_t(nType));
        p->PutUChar(in.GetUChar());
        return true;
    case 116:
    case 122:
    case 124:
    case 125:
    case 132:
    case 133:
    case 135:
    case 136:
    case 137:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143:
    case 147:
    case 149:
    case 126:
    case 134:
    case 148:
    case 123:
    {
        bool bSixteen = nType == 126 || nType == 134 || nType == 148;
        bool bOk = nType == 123 ? cb == 5 : cb <= (bSixteen ? 16 : 8);
        if (!bOk)
            break;
        char ab[16];
        in.GetBytes(ab, cb);
        p->PutUChar(uint8_t(nType));
        p->PutBytes(ab, cb);
        return true;
    }
    case 129:
    case 131:
    case 144:
    case 145:
    case 154:
        if (cb != 4)
            break;
        p->PutUChar(uint8_t(nType));
        p->PutInt(in.GetInt());
        return true;
    case 117:
    case 118:
    case 119:
    case 151:
    {
        if (cb > 1024)
            break;
        p->PutUChar(uint8_t(nType));
        p->PutCompressedInt(uint32_t(cb));
        p->PutBytes(in.Peek(), cb);
        in.Skip(cb);
        return true;
    }
    case MSG_PLAYER_QUITS:
    {
        int nReason = in.GetUChar();
        if (in.HasError())
            break;
        DisconnectPlayer(p, nReason);
        return true;
    }
    case MSG_LEAVE_GAME:
        p->PutUChar(uint8_t(nType));
        if (m_tickServer <= c_ticksRatedMinimum && IsRated())
            m_pSink->OnEarlyQuit(p, 80, p->GetDroppedShare() > 0.02f);
        return true;
    default: // 127, 128
        break;
    }
    OnInvalidData(p, nullptr, nType);
    return true;
}

Game::SGameSettings::SPlayer* CServerGameInstance::FindChosenSlot(CServerPlayer* pFrom, Base::CInStream& in,
                                                                  bool& bSelf, bool& bOk)
{
    bSelf = in.GetUChar() != 0;
    int id = bSelf ? pFrom->GetPlayerID() : in.GetUChar();
    bOk = !in.HasError() && (bSelf || IsHost(pFrom));
    return FindSettingsPlayer(id);
}

void CServerGameInstance::OnTeamChoice(CServerPlayer* pFrom, Base::CInStream& in)
{
    bool bSelf = false;
    bool bOk = false;
    Game::SGameSettings::SPlayer* pSlot = FindChosenSlot(pFrom, in, bSelf, bOk);
    int iTeam = in.GetByte();
    if (!bOk || in.HasError() || iTeam < -1 || iTeam > 31)
        return;
    if (m_bLaunched || pSlot == nullptr)
        return;
    // A valid core has at least one team, so the modulo is always defined.
    int cTeams = m_gs.core.cMaxTeams;
    if (cTeams < 1)
        return;
    pSlot->iTeam = iTeam == -1 ? uint8_t(Game::c_iNoTeam) : uint8_t(iTeam % cTeams);
    m_pOutboxEveryone->PutUChar(MSG_SET_TEAM);
    m_pOutboxEveryone->PutUChar(pSlot->idPlayer);
    m_pOutboxEveryone->PutUChar(uint8_t(int8_t(iTeam)));
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(bSelf ? 94 : 95, pSlot->strName));
}

bool CServerGameInstance::OnRaceChoice(CServerPlayer* pFrom, Base::CInStream& in)
{
    bool bSelf = false;
    bool bOk = false;
    Game::SGameSettings::SPlayer* pSlot = FindChosenSlot(pFrom, in, bSelf, bOk);
    int iRace = in.GetByte();
    if (!bSelf && !IsHost(pFrom) && !in.HasError())
        return true; // a non-host naming another player is skipped
    if (in.HasError() || (iRace != 0 && iRace != 1 && iRace != -1))
    {
        OnInvalidData(pFrom, u"Player tried to set his race to something invalid.", MSG_SET_RACE);
        return true;
    }
    if (m_bLaunched || pSlot == nullptr)
        return true;
    bool bChanged = pSlot->iRace != iRace;
    pSlot->iRace = int8_t(iRace);
    m_pOutboxEveryone->PutUChar(MSG_SET_RACE);
    m_pOutboxEveryone->PutUChar(pSlot->idPlayer);
    m_pOutboxEveryone->PutUChar(uint8_t(int8_t(iRace)));
    m_pOutboxEveryone->Send();
    if (!bSelf && bChanged)
        AbortCountdown(Wirra::CNetString(96, pSlot->strName));
    return true;
}

void CServerGameInstance::OnCoreSettings(CServerPlayer* pFrom, Base::CInStream& in)
{
    if (!IsHost(pFrom))
    {
        OnInvalidData(pFrom, u"A non-host tried to change game settings.", MSG_CORE_SETTINGS);
        return;
    }
    Game::SGameSettings::SCore core;
    core.LoadCore(in, true);
    if (m_bLaunched)
        return;
    if (in.HasError())
    {
        OnInvalidData(pFrom, u"settings update failed: !stream.IsReadSuccess()", MSG_CORE_SETTINGS);
        return;
    }
    if (!IsCoreValid(core))
    {
        OnInvalidData(pFrom, u"settings update failed: !IsValid()", MSG_CORE_SETTINGS);
        return;
    }
    core.state = m_gs.core.state;
    m_gs.core = core;
    if (core.nMapType == Game::SGameSettings::MT_CUSTOM && !core.mapInfo.strName.IsEmpty())
        m_gs.core.mapInfo.bOfficial = m_pSink->IsMapAvailable(core.mapInfo) && core.mapInfo.bOfficial;
    SendCoreSettings(true);
}

void CServerGameInstance::AddComputerPlayer()
{
    if (m_gs.aPlayers.Count() >= m_gs.GetMaxPlayers())
        return;
    int id = TakeNewPlayerId();
    int n = m_gs.core.nMapType == Game::SGameSettings::MT_CUSTOM ? id : 1;
    for (;; ++n)
        if (m_gs.FindPlayer(Base::CString(16, u"CPU%d", n)) == nullptr)
            break;
    Game::SGameSettings::SPlayer slot;
    slot.strName = Base::CString(16, u"CPU%d", n);
    slot.idPlayer = uint8_t(id);
    slot.bComputer = true;
    m_gs.aPlayers.Add(slot);
    ++m_gs.core.cCpusAtStart;
    RebuildSettingsPlayers();
    m_pSink->OnSettingsChanged();
    m_pOutboxEveryone->PutUChar(MSG_ADD_CPU);
    m_pOutboxEveryone->PutUChar(uint8_t(id));
    m_pOutboxEveryone->PutUChar(uint8_t(n));
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(97));
}

void CServerGameInstance::OnLaunchRequest(CServerPlayer*)
{
    if (m_msCountdownEnd != 0 || m_bLaunched)
        return;
    if (m_gs.aPlayers.Count() > m_gs.GetMaxPlayers())
    {
        BroadcastNetString(Wirra::CNetString(84));
        return;
    }
    if (m_bLocal)
    {
        m_msCountdownEnd = m_msNow; // launches at the next update
        return;
    }
    Base::CString strReason;
    if (!m_gs.IsGameLaunchable(&strReason, nullptr, m_bLocal))
    {
        BroadcastNetString(Wirra::CNetString(85));
        BroadcastNetString(Wirra::CNetString(0, strReason));
        return;
    }
    Base::CString strNames;
    int cNotReady = 0;
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
    {
        int nState = m_gs.aPlayers[i].playerState;
        if (nState == 1 || nState == 3 || nState == 4 || nState == 5)
        {
            strNames += cNotReady++ == 0 ? m_gs.aPlayers[i].strName : u", " + m_gs.aPlayers[i].strName;
        }
    }
    if (cNotReady > 0)
    {
        BroadcastNetString(Wirra::CNetString(cNotReady == 1 ? 86 : 87, strNames));
        return;
    }
    m_pOutboxEveryone->PutUChar(MSG_LAUNCH_COUNTDOWN);
    m_pOutboxEveryone->PutUChar(8);
    m_pOutboxEveryone->Send();
    m_msCountdownEnd = m_msNow + c_msLaunchCountdown;
    if (m_msCountdownEnd == 0)
        m_msCountdownEnd = 1;
}

void CServerGameInstance::OnPauseRequest(CServerPlayer* pFrom, bool bPause)
{
    if (bPause == m_bPaused)
        return;
    if (!m_bLocal && m_cPlayersEntered > 1)
    {
        if (!bPause && m_pPausingPlayer != nullptr && m_pPausingPlayer != pFrom)
        {
            int msUsed = int(m_msNow - m_msPauseStart);
            int msLeft = m_pPausingPlayer->m_msPauseTimeLeft - msUsed;
            if (msLeft > 0)
            {
                Wirra::CNetString ns(92);
                ns.AppendParam_WordForm((msLeft + 999) / 1000);
                SendNetString(pFrom, ns);
                return;
            }
        }
        if (bPause)
        {
            if (pFrom->m_cPausesLeft <= 0)
            {
                SendNetString(pFrom, Wirra::CNetString(88));
                return;
            }
            int cBefore = pFrom->m_cPausesLeft--;
            if (cBefore == 2)
                SendNetString(pFrom, Wirra::CNetString(89));
            else if (cBefore == 3)
            {
                Wirra::CNetString ns(90);
                ns.AppendParam_WordForm(2);
                SendNetString(pFrom, ns);
            }
            if (pFrom->m_msPauseTimeLeft > 1000)
                SendNetString(pFrom, Wirra::CNetString(91, pFrom->m_msPauseTimeLeft / 1000));
        }
    }
    if (bPause)
    {
        m_msPauseStart = m_msNow;
        m_pPausingPlayer = pFrom;
    }
    else if (m_pPausingPlayer != nullptr)
    {
        int msLeft = m_pPausingPlayer->m_msPauseTimeLeft - int(m_msNow - m_msPauseStart);
        m_pPausingPlayer->m_msPauseTimeLeft = msLeft > 0 ? msLeft : 0;
        m_pPausingPlayer = nullptr;
    }
    m_bPaused = bPause;
    m_pOutboxEveryone->PutUChar(MSG_PAUSE);
    m_pOutboxEveryone->PutUChar(bPause ? 1 : 0);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
    m_pOutboxEveryone->Send();
}

bool CServerGameInstance::OnGameResult(CServerPlayer* pFrom, Base::CInStream& in)
{
    if (pFrom->m_nResult != 0)
    {
        OnInvalidData(pFrom, u"Player tried to submit multiple game results.", MSG_GAME_RESULT);
        return false;
    }
    bool bWon = in.GetUChar() != 0;
    bool bCounted = in.GetUChar() != 0;
    if (in.HasError())
    {
        OnInvalidData(pFrom, u"Player tried to submit a game result in the wrong format.", MSG_GAME_RESULT);
        return false;
    }
    (bCounted ? m_cWins : m_cLosses) += 1;
    pFrom->m_nResult = bWon ? (bCounted ? 1 : 2) : (bCounted ? -1 : -2);
    (bWon ? m_aWinners : m_aLosers).Add(SReportedResult{pFrom->GetPlayerID(), pFrom->GetName()});
    m_bResultsReported = true;
    if (!IsRated())
    {
        in.Skip(in.GetBytesLeft());
        return true;
    }
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
    {
        float f = in.GetFloat();
        if (in.HasError())
        {
            m_bDisagreement = true;
            break;
        }
        float& fSlot = m_gs.aPlayers[i].fRuntimeValue;
        if (m_gs.aPlayers[i].iRuntimeValue == -1 || fSlot == -1.0f)
        {
            fSlot = f;
            m_gs.aPlayers[i].iRuntimeValue = 0;
        }
        else if (fSlot != f)
            m_bDisagreement = true;
    }
    return true;
}

// --- Closing ---

void CServerGameInstance::Destroy()
{
    m_bClosing = true;
    CheckResults();
    if (!m_bLaunched)
        m_pSink->OnGameClosed();
    m_pOutboxEveryone->PutUChar(MSG_HOST_QUIT);
    m_pOutboxEveryone->Send();
    for (int i = m_aPlayers.Count() - 1; i >= 0; --i)
        DisconnectPlayer(m_aPlayers[i], QR_SILENT);
    DeleteWaitingPlayers();
    while (m_aPlayers.Count() > 0)
        delete m_aPlayers[m_aPlayers.Count() - 1];
    OnLocalClientDestroyed();
    m_bClosing = false;
    delete this;
}

IServerGameInstance* CreateServerGameInstance(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                              const Base::CString& strHostName)
{
    return new CServerGameInstance(pSink, gs, strHostName, false);
}

IServerGameInstance* CreateLocalServer(IServerGameInstanceSink* pSink, Game::SGameSettings& gs,
                                       const Base::CString& strHostName, bool)
{
    if (gs.core.nSeed == 0)
    {
        gs.core.nSeed = uint16_t(Bedrox::GetSystemTime());
        if (gs.core.nSeed == 0)
            gs.core.nSeed = 1;
    }
    return new CServerGameInstance(pSink, gs, strHostName, true);
}

} // namespace Tethra

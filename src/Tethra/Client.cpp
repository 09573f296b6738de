// The game client: made, destroyed, and its factories.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// Folds only A to Z, so accented letters must match exactly. Equal lengths are established first,
// which lets one index serve both strings.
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

CGameClient::CGameClient(const Base::CString& strPlayerName, bool bViewer)
    : CNetClientBase(this), m_strPlayerName(strPlayerName), m_bIsReplayingRecording(bViewer)
{
    // Without an application object no switch counts as given, so a live client records by default
    // and a viewer doesn't.
    m_bRecording = !bViewer && !(Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-replayoff"));
    if (bViewer)
    {
        m_bWaitingForPlayers = false;
        m_pPlayback =
            std::make_unique<CReplayPlayback>(!(Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-skipcrc")));
        // Only a viewer: a live client's play-until tick goes into its recording's end record.
        if (Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-playall"))
            m_ticksPlayUntil = c_ticksPlayAll;
    }
    // All the timers start from one reading, so none sees an interval from before the client
    // existed.
    uint32_t msNow = Bedrox::GetTime();
    m_msFrame = m_msOneSecond = m_msKeepAlive = m_msLastPacer = msNow;
    // Whether this client hosts is decided here from the global, so a local server must be in
    // place before construction. Without one the player list is emptied; with one the settings
    // stay as they are.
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

// The order matters. The recording is archived before the recorder is detached, and the leave
// message goes out while the outbox and network base are still up. The object ends by deleting
// itself, so it must come from new and must not be touched after this call.
void CGameClient::Destroy()
{
    if (IsRecording())
        ArchiveReplay(true);
    SetActiveReplayRecorder(nullptr, nullptr, nullptr);
    if (g_pLocalServer)
    {
        // The global is cleared before the server is destroyed, so code reached from its Destroy
        // no longer finds it there.
        IServerGameInstance* pServer = g_pLocalServer;
        g_pLocalServer = nullptr;
        pServer->Destroy();
    }
    DestroyAllNetPlayers();
    // Only a client of a remote server with a real outbox says goodbye; GetTheToilet's outbox
    // marks that there is none.
    if (!m_bLocalServer && m_pOutbox != Wirra::IOutbox::GetTheToilet())
    {
        m_pOutbox->PutUChar(MSG_LEAVE);
        Send();
    }
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    OnDestroyNetClientBase(true, true);
    if (m_hSessionWake != Bedrox::INVALID_HANDLE_VALUE && Bedrox::g_pApp)
        Bedrox::g_pApp->CloseWaitEvent(m_hSessionWake);
    m_hSessionWake = Bedrox::INVALID_HANDLE_VALUE;
    // Each global is reset only if it still refers to this client, so another client's
    // registration survives.
    if (Game::g_psinkTethraClient == this)
        Game::g_psinkTethraClient = Game::g_psinkDummyTethra;
    if (g_pRoundClient == this)
        g_pRoundClient = nullptr;
    if (g_pClient == this)
        g_pClient = nullptr;
    BASE_TRACE(11, 3, u"CGameClient destroyed\n");
    delete this;
}

void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink* pSink, bool bFlag)
{
    if (g_pClient)
    {
        // The old client goes; the local server it would take with it stays for the new one.
        IClient* pOld = g_pClient;
        IServerGameInstance* pServer = g_pLocalServer;
        g_pClient = nullptr;
        // Destroy takes down whatever g_pLocalServer points to, so hiding the server spares it.
        // The old client's m_bLocalServer stays set, so it sends no leave message either. The
        // pointer must be back before the new client is constructed, or that one would take itself
        // for a remote client.
        g_pLocalServer = nullptr;
        if (pServer)
            pServer->OnLocalClientDestroyed();
        pOld->Destroy();
        g_pLocalServer = pServer;
    }
    BASE_ASSERT_TEXT(g_pLocalServer, "g_pLocalServer");
    CGameClient* pClient = new CGameClient(Base::CString(pszPlayerName), false);
    pClient->SetClientSink(pSink);
    // Sink and global are set before the server is told, so anything it calls back into can
    // already find the client.
    g_pClient = pClient;
    if (g_pLocalServer)
        pClient->SetOutbox(g_pLocalServer->OnLocalClientCreated(pClient->GetPlayerName(), pClient, bFlag));
}

// Unlike CreateClientForLocalServer, this replaces nothing: the caller must have destroyed an
// earlier client first.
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
    // Destroy also ends the local server and clears g_pClient, which is what the assertion below
    // relies on.
    if (g_pClient)
        g_pClient->Destroy();
    // The viewer plays alone: no local server outlives the client it served.
    BASE_ASSERT_TEXT(!g_pLocalServer, "!g_pLocalServer");
    g_pClient = new CGameClient(Base::CString(u"Replay Viewer"), true);
}

} // namespace Tethra

// The host program (-host): one hosted game for the clients that log on over TCP. Each logged-on
// connection becomes a server player; the first logon of a hosting client (its record carries
// the settings core) is the game's designated host. The run ends once the game was launched and
// every player has gone, or when no one logs on within the wait. A connection that sends nothing
// for -silence seconds (15 when not given) is dropped; one that loads the game has longer.
#include "Main/Main.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Client.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Trace.h"
#include "outside/Wirra/NetHost.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace
{

constexpr int c_nTraceChannel = 10;
// The logon record of a plain join: int value and int16 performance; a host's adds its core.
constexpr int c_cbJoinRecord = 6;
// A host program nobody joins ends rather than waiting for ever.
constexpr uint32_t c_msWaitForPlayers = 120000;
// A connection that sends nothing this long is dropped, unless -silence says otherwise.
constexpr int c_secSilence = 15;
// A client sends nothing while it loads the launched game: until it entered the game its
// connection has the server's own wait for the players to enter.
constexpr uint32_t c_msSilenceLoading = 135000;

int ToQuitReason(Wirra::DROP_REASON reason)
{
    switch (reason)
    {
    case Wirra::DR_BAD_DATA:
        return Tethra::QR_INVALID_CLIENT_DATA;
    case Wirra::DR_SEND_OVERFLOW:
        return Tethra::QR_NETWORK_PROBLEMS;
    default:
        return Tethra::QR_DROPPED; // lost, silent, or closed without leaving first
    }
}

class CHostProgram final : public Wirra::INetHostSink, public Tethra::IServerGameInstanceSink
{
public:
    CHostProgram(Game::SGameSettings& gs, const Wirra::SNetHostSettings& settings)
        : m_net(this, settings), m_pInstance(Tethra::CreateServerGameInstance(this, gs, Base::CString(u"Host")))
    {
    }
    ~CHostProgram() { m_pInstance->Destroy(); }

    bool Listen(std::string& strError) { return m_net.Listen(strError); }
    int GetPort() const { return m_net.GetPort(); }
    int Run();

    // Wirra::INetHostSink
    int OnLogon(Wirra::IConnection* pConnection, const Base::CString& strName, Base::CInStream& record,
                Base::CString& strText) override;
    void OnLoggedOn(Wirra::IConnection* pConnection, const Base::CString& strName, Base::CInStream& record) override;
    void OnConnectionMessage(Wirra::IConnection* pConnection, int nType, Base::CInStream& in) override;
    void OnConnectionEnded(Wirra::IConnection* pConnection, Wirra::DROP_REASON reason) override;

    // Tethra::IServerGameInstanceSink
    // The host program's log is its console.
    void OnServerText(const Base::CString& strText) override
    {
        BASE_TRACE(c_nTraceChannel, 3, u"Host: %s", strText.c_str());
        std::printf("grunk host: %s", strText.ToUTF8().c_str());
        std::fflush(stdout);
    }
    void OnGameLaunched() override { m_bLaunched = true; }
    void OnPrivateMessage(Tethra::CServerPlayer* pFrom, const Base::CString& strTo,
                          const Base::CString& strText) override;

private:
    Tethra::CServerPlayer* FindPlayer(Wirra::IConnection* pConnection) const
    {
        auto it = m_mapPlayers.find(pConnection);
        return it == m_mapPlayers.end() ? nullptr : it->second;
    }
    bool IsNameInUse(const Base::CString& strName) const;
    bool HasPlayersLeft() const;
    void SetSilenceLimits();

    Wirra::CNetHost m_net;
    Tethra::IServerGameInstance* m_pInstance;
    // A connection's player is the only identity a peer has; what it sends never changes it.
    std::map<Wirra::IConnection*, Tethra::CServerPlayer*> m_mapPlayers;
    bool m_bHostTaken = false;
    bool m_bLaunched = false;
};

bool CHostProgram::IsNameInUse(const Base::CString& strName) const
{
    for (const auto& entry : m_mapPlayers)
        if (!entry.first->IsGone() && entry.second->GetName().Length() == strName.Length() &&
            entry.second->GetName().CompareNI(strName.c_str(), strName.Length()) == 0)
            return true;
    return false;
}

int CHostProgram::OnLogon(Wirra::IConnection*, const Base::CString& strName, Base::CInStream& record,
                          Base::CString& strText)
{
    if (strName.IsEmpty() || strName.Length() > 32)
        return Wirra::EC_NAME_REJECTED;
    if (IsNameInUse(strName))
        return Wirra::EC_NAME_IN_USE;
    if (m_pInstance->IsLaunched())
        return Wirra::EC_FULL;
    bool bHosting = record.GetBytesLeft() > c_cbJoinRecord;
    if (bHosting && m_bHostTaken)
    {
        strText = u"the game has its host already";
        return Wirra::EC_OTHER;
    }
    strText = u"Host";
    return Wirra::c_nLogonAccepted;
}

void CHostProgram::OnLoggedOn(Wirra::IConnection* pConnection, const Base::CString& strName, Base::CInStream& record)
{
    bool bHosting = record.GetBytesLeft() > c_cbJoinRecord;
    Tethra::SConnectionData data;
    data.strName = strName;
    data.bHost = bHosting;
    Tethra::CServerPlayer* pPlayer = Tethra::CreateServerPlayer(m_pInstance, pConnection, data);
    m_mapPlayers[pConnection] = pPlayer;
    if (bHosting)
    {
        m_bHostTaken = true;
        m_pInstance->SetHost(pPlayer);
    }
    BASE_TRACE(c_nTraceChannel, 3, u"Host: %s logged on%s\n", strName.c_str(), bHosting ? u" as the host" : u"");
}

void CHostProgram::OnConnectionMessage(Wirra::IConnection* pConnection, int nType, Base::CInStream& in)
{
    Tethra::CServerPlayer* pPlayer = FindPlayer(pConnection);
    if (pPlayer != nullptr)
        m_pInstance->OnMessage(pPlayer, nType, in);
}

void CHostProgram::OnConnectionEnded(Wirra::IConnection* pConnection, Wirra::DROP_REASON reason)
{
    Tethra::CServerPlayer* pPlayer = FindPlayer(pConnection);
    if (pPlayer == nullptr)
        return;
    m_mapPlayers.erase(pConnection);
    BASE_TRACE(c_nTraceChannel, 3, u"Host: the connection of %s ended (%d)\n", pPlayer->GetName().c_str(),
               int(reason));
    // A player that left first has been disconnected already; DisconnectPlayer tells once.
    m_pInstance->DisconnectPlayer(pPlayer, ToQuitReason(reason));
}

void CHostProgram::SetSilenceLimits()
{
    for (const auto& entry : m_mapPlayers)
    {
        bool bLoading = m_bLaunched && !entry.second->HasEntered();
        m_net.SetSilenceLimit(entry.first, bLoading ? c_msSilenceLoading : 0);
    }
}

// A private message goes to the connected player of that name, from the sender's connection's
// name (never a name the sender wrote); one to nobody is dropped.
void CHostProgram::OnPrivateMessage(Tethra::CServerPlayer* pFrom, const Base::CString& strTo,
                                    const Base::CString& strText)
{
    for (const auto& entry : m_mapPlayers)
    {
        const Base::CString& strName = entry.second->GetName();
        if (!entry.first->IsGone() && entry.second->IsConnected() && strName.Length() == strTo.Length() &&
            strName.CompareNI(strTo.c_str(), strTo.Length()) == 0)
        {
            m_pInstance->SendPrivate(entry.second, pFrom->GetName(), strText);
            return;
        }
    }
}

bool CHostProgram::HasPlayersLeft() const
{
    for (const auto& entry : m_mapPlayers)
        if (!entry.first->IsGone() && entry.second->IsConnected())
            return true;
    return false;
}

int CHostProgram::Run()
{
    auto start = std::chrono::steady_clock::now();
    bool bAnyone = false;
    for (;;)
    {
        SetSilenceLimits();
        m_net.Update();
        m_pInstance->Update();
        bAnyone = bAnyone || !m_mapPlayers.empty();
        if (m_bLaunched && !HasPlayersLeft())
            break;
        if (!bAnyone && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(c_msWaitForPlayers))
            break;
        // Until the server's next tick or countdown, or a client's message, whichever comes first.
        m_net.Wait(m_pInstance->GetMsUntilNextWork());
    }
    // The last leave and quit notices still go out before the sockets close.
    for (int i = 0; i < 5; ++i)
    {
        m_pInstance->Update();
        m_net.Update();
    }
    const Tethra::SSyncReport& sync = Tethra::GetSyncReport();
    char szOutOfSync[32] = "none";
    if (sync.tickOutOfSync >= 0)
        std::snprintf(szOutOfSync, sizeof(szOutOfSync), "at tick %d", sync.tickOutOfSync);
    std::string strDropped;
    for (int i = 0; i < sync.aDroppedOutOfSync.Count(); ++i)
        strDropped += std::string(i == 0 ? "; dropped out of sync: " : ", ") + sync.aDroppedOutOfSync[i].ToUTF8().c_str();
    std::printf("grunk host: %s; last server tick %d; checksums compared %d; out of sync: %s%s\n",
                m_bLaunched ? "every player left" : "no game", m_pInstance->GetServerTick(), sync.cChecksumsCompared,
                szOutOfSync, strDropped.c_str());
    std::fflush(stdout);
    return m_bLaunched && sync.tickOutOfSync < 0 ? 0 : 1;
}

} // namespace

int RunHostProgram()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    static Game::SGameSettings s_settings;
    s_settings = Game::SGameSettings();
    s_settings.ApplyCommandLineCheats();
    s_settings.aPlayers.RemoveAll(); // the players are the connections; the host client adds computers
    Wirra::SNetHostSettings settings;
    if (const char16_t* pszAddress = pApp->GetArgValue(u"-listen"))
        settings.strAddress = Base::CString(pszAddress).ToUTF8().c_str();
    settings.nPort = pApp->GetArgValue(u"-port") ? pApp->GetArgString(u"-port").CastToInt() : 0;
    int secSilence = pApp->GetArgValue(u"-silence") ? pApp->GetArgString(u"-silence").CastToInt() : c_secSilence;
    settings.msSilence = uint32_t(secSilence) * 1000;
    settings.strProtocolVersion = Tethra::c_pszProtocolVersion;
    CHostProgram host(s_settings, settings);
    std::string strError;
    if (!host.Listen(strError))
    {
        std::fprintf(stderr, "grunk host: cannot listen on %s port %d: %s\n", settings.strAddress.c_str(),
                     settings.nPort, strError.c_str());
        return 1;
    }
    std::printf("grunk host: listening on %s port %d\n", settings.strAddress.c_str(), host.GetPort());
    std::fflush(stdout);
    return host.Run();
}

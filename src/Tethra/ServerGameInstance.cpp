#include "Tethra/ServerGameInstance.h"

#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "Game/GameCRC.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Messages.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Assert.h"
#include "outside/Wirra/Wirra.h"

#include <map>

namespace Tethra
{

namespace
{

// The server compares the checksums of a tick once the game is this far past it.
constexpr int c_ticksCompareDelay = 400;

class CServerGameInstance final : public IServerGameInstance, public Wirra::IInbox
{
public:
    CServerGameInstance(const Game::SGameSettings& gs, const Base::CString& strHostName)
        : m_settings(gs), m_strHostName(strHostName)
    {
        if (m_settings.core.nSeed == 0)
            m_settings.core.nSeed = uint16_t(Bedrox::GetSystemTime());
        if (!m_settings.FindPlayer(strHostName))
        {
            Game::SGameSettings::SPlayer host;
            host.strName = strHostName;
            m_settings.aPlayers.InsertAt(host, 0);
        }
        for (int i = 0; i < m_settings.aPlayers.Count(); ++i)
            if (m_settings.aPlayers[i].idPlayer == 0)
                m_settings.aPlayers[i].idPlayer = uint8_t(i + 1);
    }

    void EnterGame() override
    {
        if (m_bLaunched)
        {
            BASE_TRACE(11, 1, u"CServerGameInstance::EnterGame() failed, game already launhced.  Did host press launch twice?\n");
            return;
        }
        BASE_TRACE(11, 3, u"CServerGameInstance::EnterGame()\n");
        m_settings.OnGameLaunched_GameServer();
        m_bLaunched = true;
        m_pToClient->PutUChar(MSG_GAME_SETTINGS);
        m_settings.Save(*m_pToClient);
        m_pToClient->Send();
        m_pToClient->PutUChar(MSG_NEW_GAME);
        m_pToClient->Send();
        BASE_TRACE(11, 3, u"CServerGameInstance::OnGameLaunched()\n");
    }

    void Update() override { CompareDueChecksums(); }
    bool IsLaunched() const override { return m_bLaunched; }
    bool IsGameRunning() const override { return m_bLaunched; }

    Wirra::IOutbox* ConnectLocalClient(const Base::CString& strName, Wirra::IInbox* pClientInbox) override
    {
        BASE_ASSERT_TEXT(strName.Compare(m_strHostName) == 0, "strName == m_strHostName");
        DisconnectLocalClient();
        m_pToClient = Wirra::CreateVirtualOutbox(nullptr, pClientInbox);
        return Wirra::CreateVirtualOutbox(nullptr, this);
    }

    void DisconnectLocalClient() override
    {
        m_pToClient->Destroy();
        m_pToClient = Wirra::IOutbox::GetTheToilet();
    }

    void Destroy() override
    {
        DisconnectLocalClient();
        delete this;
    }

    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override
    {
        if (nType != MSG_CLIENT_CRC)
            return false;
        int tick = in.GetInt();
        Game::SGameCRC crc;
        crc.Load(in);
        if (in.HasError())
            return true;
        m_mapReports.emplace(tick, crc);
        return true;
    }

private:
    // With one client in the game every report agrees with itself; the compared checksum is kept
    // as the server's, and a later report for the same tick that differs is out of sync.
    void CompareDueChecksums();

    Game::SGameSettings m_settings;
    Base::CString m_strHostName;
    bool m_bLaunched = false;
    Wirra::IOutbox* m_pToClient = Wirra::IOutbox::GetTheToilet();
    std::multimap<int, Game::SGameCRC> m_mapReports; // tick to the reports not yet compared
};

void CServerGameInstance::CompareDueChecksums()
{
    int tickNow = Game::CGame::GetGameTime();
    while (!m_mapReports.empty() && m_mapReports.begin()->first + c_ticksCompareDelay <= tickNow)
    {
        int tick = m_mapReports.begin()->first;
        auto range = m_mapReports.equal_range(tick);
        Game::SGameCRC crcServer = range.first->second;
        SSyncReport& report = GetSyncReportForUpdate();
        for (auto it = range.first; it != range.second; ++it)
        {
            ++report.cChecksumsCompared;
            if (it->second != crcServer)
            {
                if (report.tickOutOfSync < 0)
                    report.tickOutOfSync = tick;
                m_pToClient->PutUChar(MSG_OUT_OF_SYNC);
                m_pToClient->PutInt(tick);
                it->second.Save(*m_pToClient);
                crcServer.Save(*m_pToClient);
                m_pToClient->Send();
            }
        }
        m_mapReports.erase(range.first, range.second);
    }
}

} // namespace

IServerGameInstance* CreateLocalServer(IServerGameInstanceSink*, const Game::SGameSettings& gs,
                                       const Base::CString& strHostName, bool)
{
    return new CServerGameInstance(gs, strHostName);
}

} // namespace Tethra

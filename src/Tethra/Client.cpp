#include "Tethra/Client.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Tethra/Messages.h"
#include "Tethra/ServerGameInstance.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Assert.h"
#include "outside/Wirra/Wirra.h"

#include <cmath>

namespace Tethra
{

namespace
{

constexpr int c_cMaxLocalTicksPerFrame = 100;
constexpr int c_ticksChecksumInterval = 200;

class CGameClient final : public IClient, public Wirra::IInbox, public Game::ITethraGameSink
{
public:
    explicit CGameClient(const Base::CString& strPlayerName) : m_strPlayerName(strPlayerName)
    {
        Game::g_psinkTethraClient = this;
    }

    // The way to the server; the local server's outbox belongs to the server.
    void SetOutbox(Wirra::IOutbox* pOutbox, bool bLocalServer)
    {
        m_pOutbox = pOutbox ? pOutbox : Wirra::IOutbox::GetTheToilet();
        m_bLocalServer = bLocalServer;
    }
    Wirra::IInbox* GetInbox() { return this; }

    void UpdateFrame(int ticks) override;
    bool IsInGame() const override { return m_bInGame; }
    bool IsRecording() const override { return false; }
    bool IsReplayingRecording() const override { return false; }
    const Base::CString& GetPlayerName() const override { return m_strPlayerName; }
    void Destroy() override;

    bool OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in) override;

    void OnPostTick(int tick) override;

private:
    void OnNewGame();

    Base::CString m_strPlayerName;
    bool m_bLocalServer = false;
    bool m_bInGame = false;
    Wirra::IOutbox* m_pOutbox = Wirra::IOutbox::GetTheToilet();
};

void CGameClient::UpdateFrame(int ticks)
{
    if (m_bLocalServer && ticks > c_cMaxLocalTicksPerFrame)
        ticks = c_cMaxLocalTicksPerFrame;
    if (Bedrox::g_pApp && Bedrox::g_pApp->IsShuttingDown())
        return;
    if (ticks == 0)
        return;
    if (m_bInGame && Game::CGame::IsGameLaunched() && g_pLocalServer && g_pLocalServer->IsGameInProgress())
    {
        int target = Game::CGame::GetGameTime() + ticks;
        Game::CGame::OnBeginGameLoop();
        if (Game::CGame::GetGameTime() < target)
            Game::CGame::UpdateGame(target - Game::CGame::GetGameTime());
        Game::CGame::OnEndGameLoop();
    }
    if (g_pLocalServer)
        g_pLocalServer->Update();
}

bool CGameClient::OnMessageArrives(Wirra::IMachine*, int nType, Base::CInStream& in)
{
    switch (nType)
    {
    case MSG_GAME_SETTINGS:
        Game::CGame::GameSettings()->Load(in);
        return true;
    case MSG_NEW_GAME:
        OnNewGame();
        return true;
    case MSG_OUT_OF_SYNC:
    {
        int tick = in.GetInt();
        BASE_TRACE(11, 1, u"Your computer went out-of-sync with other clients (tick %d).\n", tick);
        m_pOutbox = Wirra::IOutbox::GetTheToilet();
        m_bInGame = false;
        return true;
    }
    default:
        return false;
    }
}

void CGameClient::OnNewGame()
{
    m_bInGame = true;
    Game::CGame::OnBeginGameLoop();
    Game::CGame::CreateGame(*Game::CGame::GameSettings(), m_strPlayerName, false, m_bLocalServer);
    Game::CGame::OnEndGameLoop();
    m_pOutbox->PutUChar(MSG_ENTERED_GAME);
    m_pOutbox->Send();
}

void CGameClient::OnPostTick(int tick)
{
    if (tick % c_ticksChecksumInterval != 0)
        return;
    Game::SGameCRC crc = Game::CGame::CalcGameStateCRC(false);
    m_pOutbox->PutUChar(MSG_CLIENT_CRC);
    m_pOutbox->PutInt(tick);
    crc.Save(*m_pOutbox);
    if (m_pOutbox->Send() && m_pOutbox != Wirra::IOutbox::GetTheToilet())
        ++GetSyncReportForUpdate().cChecksumsSent;
}

void CGameClient::Destroy()
{
    if (g_pLocalServer)
    {
        IServerGameInstance* pServer = g_pLocalServer;
        g_pLocalServer = nullptr;
        pServer->Destroy();
    }
    else if (!m_bLocalServer)
        m_pOutbox->Destroy();
    if (Game::g_psinkTethraClient == this)
        Game::g_psinkTethraClient = Game::g_psinkDummyTethra;
    if (g_pClient == this)
        g_pClient = nullptr;
    BASE_TRACE(11, 3, u"CGameClient destroyed\n");
    delete this;
}

} // namespace

void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink*, bool bFlag)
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
    CGameClient* pClient = new CGameClient(Base::CString(pszPlayerName));
    g_pClient = pClient;
    BASE_ASSERT_TEXT(g_pLocalServer, "g_pLocalServer");
    if (g_pLocalServer)
        pClient->SetOutbox(
            g_pLocalServer->OnLocalClientCreated(pClient->GetPlayerName(), pClient->GetInbox(), bFlag), true);
}

void CreateClient(const Base::CString& strPlayerName, IClientConnectSink*, IClientSink*)
{
    g_pClient = new CGameClient(strPlayerName);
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

bool ReplayRecording(const Base::CString& strPath, Base::CString* pstrError)
{
    if (pstrError)
        *pstrError = Base::CString(u"Replays cannot be played yet: ") + strPath;
    return false;
}

} // namespace Tethra

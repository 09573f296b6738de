// A game against a remote host: -join <address>:<port> joins it as -player; -hostgame hosts it
// (the logon carries this command line's settings core), adds -cpus computer players once the
// -expect human players (itself included) are in, and asks for the launch. -resignat <tick>
// resigns at that tick through the client's sender. A client is ready as soon as it joined, and a
// game whose session ends stops the run, failed.
#include "Main/Main.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Game/Game.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Client.h"
#include "Tethra/CommandSender.h"
#include "Tethra/Tethra.h"
#include "Tethra/TethraSink.h"
#include "outside/Wirra/NetClientBase.h"

#include <cstdio>

namespace
{

// Longer than the server's launch countdown, so that a countdown under way is not asked again.
constexpr uint32_t c_msLaunchRetry = 10000;

// What the front end would show, on standard error; a failed connect fails the run.
class CNetworkSinks final : public Tethra::IClientConnectSink, public Tethra::IClientSink, public Tethra::ITethraSink
{
public:
    // Who left the game and why, as the server's quit notice said.
    void OnPlayerQuit(int idPlayer, int nReason) override
    {
        const Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(idPlayer);
        std::fprintf(stderr, "grunk: %s quit with reason %d\n", pSlot ? pSlot->strName.ToUTF8().c_str() : "?",
                     nReason);
    }
    void OnConnectFailed(const Base::CString& strText) override
    {
        m_bFailed = true;
        std::fprintf(stderr, "grunk: %s\n", strText.ToUTF8().c_str());
    }
    void OnConnected() override {}
    void OnDisconnected(const Base::CString& strText) override
    {
        std::fprintf(stderr, "grunk: %s\n", strText.ToUTF8().c_str());
    }

    bool m_bFailed = false;
};

struct SNetworkGame
{
    bool bActive = false;
    bool bHosting = false;
    bool bLaunchAsked = false;
    uint32_t msLaunchAsked = 0;
    int cExpected = 1;
    int cComputers = 0;
    int tickResign = -1;
    bool bResigned = false;
    bool bReadySent = false;
    bool bEnded = false;
};

CNetworkSinks s_sinks;
SNetworkGame s_game;

int ArgInt(const char16_t* pszSwitch, int nDefault)
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    return pApp->GetArgValue(pszSwitch) ? pApp->GetArgString(pszSwitch).CastToInt() : nDefault;
}

// The human slots whose players are ready: the server refuses a launch while one is not (its
// states 1, 3, 4 and 5), as it is just after joining.
int CountReadyHumanSlots()
{
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    int c = 0;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        int nState = gs.aPlayers[i].playerState;
        bool bReady = nState != 1 && nState != 3 && nState != 4 && nState != 5;
        c += !gs.aPlayers[i].bComputer && bReady ? 1 : 0;
    }
    return c;
}

// A player who joins a game that has two players already starts not ready; this program is
// ready at once, as a player who presses the ready button.
void DeclareReady(Tethra::IClient& client)
{
    const Game::SGameSettings::SPlayer* pSlot = Game::CGame::GameSettings()->FindPlayer(client.GetPlayerName());
    if (s_game.bReadySent || pSlot == nullptr || pSlot->playerState != Game::SGameSettings::SPlayer::PS_NOT_READY)
        return;
    s_game.bReadySent = true;
    client.GetCommandSender().SetOwnState(Game::SGameSettings::SPlayer::PS_READY_TO_START);
}

// A game whose session is gone cannot go on: the run ends, failed, with what it had played.
void EndWithoutSession()
{
    s_game.bEnded = true;
    s_sinks.m_bFailed = true;
    const Tethra::SSyncReport& sync = Tethra::GetSyncReport();
    std::printf("grunk: session ended; last tick %d; checksums sent %d, compared %d\n", Game::CGame::GetGameTime(),
                sync.cChecksumsSent, sync.cChecksumsCompared);
    std::fflush(stdout);
    Bedrox::g_pApp->Shutdown(1);
}

} // namespace

bool SetUpNetworkGame()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    Base::CString strTarget = pApp->GetArgString(u"-join");
    int iColon = strTarget.IndexOf(u':');
    if (const char16_t* pszName = pApp->GetArgValue(u"-player"))
        g_strPlayerName = pszName;
    Wirra::SJoinSessionParams params;
    params.strPlayerName = g_strPlayerName;
    if (iColon > 0)
    {
        params.strAddress = strTarget.Substring(0, iColon).ToUTF8().c_str();
        params.nPort = strTarget.Substring(iColon + 1).CastToInt();
    }
    s_sinks = CNetworkSinks();
    s_game = SNetworkGame();
    s_game.bActive = true;
    s_game.bHosting = pApp->HasArg(u"-hostgame");
    s_game.cExpected = ArgInt(u"-expect", 1);
    s_game.cComputers = ArgInt(u"-cpus", 0);
    s_game.tickResign = ArgInt(u"-resignat", -1);
    // The settings core a host sends is this command line's, as a local launch would play it.
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    gs = Game::SGameSettings();
    gs.ApplyCommandLineCheats();
    Tethra::SetTethraSink(&s_sinks);
    Tethra::CreateClient(g_strPlayerName, &s_sinks, &s_sinks);
    bool bStarted = s_game.bHosting ? Tethra::g_pClient->HostGame(params) : Tethra::g_pClient->JoinGame(params, 0);
    return bStarted && !s_sinks.m_bFailed;
}

bool HasNetworkGameFailed()
{
    return s_game.bActive && s_sinks.m_bFailed;
}

void UpdateNetworkGame()
{
    Tethra::IClient* pClient = Tethra::g_pClient;
    if (!s_game.bActive || s_game.bEnded || pClient == nullptr)
        return;
    if (!pClient->HasRemoteSession())
    {
        if (Game::CGame::IsGameLaunched() && !Game::CGame::IsGameOver())
            EndWithoutSession();
        return;
    }
    if (!Game::CGame::IsGameLaunched())
        DeclareReady(*pClient);
    // A request the server refused (a player not ready yet) is asked again a little later.
    uint32_t msNow = Bedrox::GetTime();
    if (s_game.bHosting && !Game::CGame::IsGameLaunched() && pClient->IsHost() &&
        CountReadyHumanSlots() >= s_game.cExpected &&
        (!s_game.bLaunchAsked || msNow - s_game.msLaunchAsked > c_msLaunchRetry))
    {
        if (!s_game.bLaunchAsked)
            for (int i = 0; i < s_game.cComputers; ++i)
                pClient->GetCommandSender().AddComputerPlayer();
        s_game.bLaunchAsked = true;
        s_game.msLaunchAsked = msNow;
        pClient->LaunchGame();
    }
    if (s_game.tickResign >= 0 && !s_game.bResigned && Game::CGame::IsGameLaunched() &&
        Game::CGame::GetGameTime() >= s_game.tickResign)
    {
        s_game.bResigned = true;
        pClient->GetCommandSender().Resign();
    }
}

// The multiplayer library's module functions and globals.
//
//   Tethra::InitTethra();
//   Tethra::g_pLocalServer = Tethra::CreateLocalServer(nullptr, settings, u"Default", false);
//   Tethra::CreateClientForLocalServer(u"Default", nullptr, true);
//   Tethra::g_pLocalServer->EnterGame();
//   Tethra::Update(ticks);            // once per frame from the main loop
//   Tethra::g_pClient->Destroy();     // also ends the local server
//
// A local game runs its server instance and its client in this process, joined by Wirra's
// virtual outboxes. The server takes each player's commands, cuts them into rounds for every
// client and compares the clients' checksums; the client executes the rounds at their destined
// ticks through the network players, records the game as a replay, and plays a replay back
// through the same rounds. A game with a remote host joins it over Wirra's TCP sessions
// (IClient::JoinGame, HostGame); the lobby client (LobbyClient.h) is updated before the game client.
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

namespace Tethra
{

class IClient;
class IServerGameInstance;

extern IClient* g_pClient;
extern IServerGameInstance* g_pLocalServer;

void InitTethra();
void DeInitTethra();
// Updates the lobby client, then advances the game client by the elapsed game ticks (at most
// 500 a frame).
void Update(int ticksElapsed);

// What became of the game-state checksums in this process: reported by the client, compared by
// the server, the first tick at which this machine's game differed from the majority (-1 while
// in sync), and the players the server dropped for differing from it.
struct SSyncReport
{
    int cChecksumsSent = 0;
    int cChecksumsCompared = 0;
    int tickOutOfSync = -1;
    Base::TStack<Base::CString> aDroppedOutOfSync;
};
const SSyncReport& GetSyncReport();
SSyncReport& GetSyncReportForUpdate();

} // namespace Tethra

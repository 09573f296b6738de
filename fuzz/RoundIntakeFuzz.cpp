// The server's round intake over arbitrary client messages from three players of a launched hosted
// game, and the rounds it cuts executed on a client in a real game. Records: a sender byte, a type
// byte, a length byte and that many field bytes; a sender byte with the top bit set advances the
// tick by length + 1 and cuts a round. Every block of a round must hold only whole, well-formed
// commands of its own sender (or the quit the server itself writes), whatever the senders sent.
#include "FuzzServer.h"
#include "FuzzSupport.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Messages.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/RoundExecutor.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

using FuzzServer::CFuzzConnection;
using FuzzServer::CKeepingOutbox;
using FuzzServer::CFuzzSink;

constexpr int c_cPlayers = 3;

// Once: the shipped balance and the game module.
void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    FuzzSupport::EnterGameDataFolder();
    Game::CGame::InitGameModule(nullptr);
}

// A game of three players (ids 1 to 3, as the server hands them out), each with its network
// player, on a small map.
void CreateGame()
{
    using Game::g_gsGameSettings;
    g_gsGameSettings = Game::SGameSettings();
    g_gsGameSettings.core.nSeed = 4321;
    g_gsGameSettings.core.mapInfo.nFixedMapSize = 32;
    for (int i = 0; i < c_cPlayers; ++i)
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Host" : (i == 1 ? u"Ann" : u"Bob");
        slot.iTeam = uint8_t(i % 2);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = 0;
        g_gsGameSettings.aPlayers.Add(slot);
    }
    Game::CGame::OnBeginGameLoop();
    Game::CGame::CreateGame(g_gsGameSettings, u"Host", true, false);
    Game::CGame::OnEndGameLoop();
    for (int i = 0; i < Game::g_aPlayers.Count(); ++i)
        Tethra::CreateNetPlayer(Game::g_aPlayers[i]);
}

void DestroyGame()
{
    Tethra::DestroyAllNetPlayers();
    Game::CGame::DestroyGame(Base::CString(u"fuzz input done"), false);
    Game::CGame::GameSettings()->aPlayers.RemoveAll();
    Game::CGameObj::FlushGarbage();
}

// Whether the payload is a run of blocks, one a player in joining order, each a header followed
// only by whole commands a client may send, or by the quit the server writes for that player.
bool AreBlocksSound(const std::string& strPayload, const Tethra::SMapBounds& bounds)
{
    Base::CInBuffer in(strPayload.data(), int(strPayload.size()));
    bool bInBlock = false;
    int idLast = 0;
    while (in.GetBytesLeft() > 0)
    {
        int iStart = int(strPayload.size()) - in.GetBytesLeft();
        Tethra::SRoundCommand cmd;
        if (Tethra::ReadRoundCommand(in, cmd, &bounds) != Tethra::RCR_OK)
            return false;
        int cb = int(strPayload.size()) - in.GetBytesLeft() - iStart;
        if (cmd.nType == Tethra::MSG_ROUND_PLAYER)
        {
            // One block a sender, in joining order: a header that repeats or goes back is no
            // header the server wrote.
            if (cmd.anValues[0] <= idLast || cmd.anValues[0] > c_cPlayers)
                return false;
            idLast = cmd.anValues[0];
            bInBlock = true;
        }
        else if (!bInBlock)
            return false;
        else if (cmd.nType != Tethra::MSG_PLAYER_QUITS &&
                 !Tethra::IsWellFormedClientCommand(strPayload.data() + iStart, cb, bounds))
            return false;
    }
    return true;
}

// Checks and executes the rounds the server sent, but its launch.
void TakeRounds(CKeepingOutbox& outbox, const Tethra::SMapBounds& bounds)
{
    for (const std::string& strMessage : outbox.aMessages)
    {
        Base::CInBuffer in(strMessage.data(), int(strMessage.size()));
        if (in.GetUChar() != Tethra::MSG_GAME_ROUND)
            continue;
        int ticksDestined = 0;
        int cb = 0;
        if (!Tethra::ReadRoundHeader(in, 0, ticksDestined, cb))
            std::abort();
        if (ticksDestined == -1)
            continue;
        std::string strPayload(in.Peek(), size_t(cb));
        if (!AreBlocksSound(strPayload, bounds))
            std::abort();
        Base::CInBuffer round(strPayload.data(), int(strPayload.size()));
        Game::CGame::OnBeginGameLoop();
        Tethra::ExecuteRoundCommands(round);
        Game::CGame::OnEndGameLoop();
    }
    outbox.aMessages.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    SetUpOnce();
    if (size > 20000)
        return 0;
    CreateGame();
    Game::SGameSettings gs = Game::g_gsGameSettings;
    gs.aPlayers.RemoveAll(); // the players are the connections
    gs.core.cMaxPlayers = 8;
    CFuzzSink sink;
    Tethra::IServerGameInstance* pServer = Tethra::CreateServerGameInstance(&sink, gs, u"Host");
    CKeepingOutbox everyone;
    pServer->SetOutboxEveryone(&everyone);
    CFuzzConnection aConnections[c_cPlayers];
    Tethra::CServerPlayer* apPlayers[c_cPlayers];
    for (int i = 0; i < c_cPlayers; ++i)
    {
        Tethra::SConnectionData connection;
        connection.strName = Game::g_gsGameSettings.aPlayers[i].strName;
        connection.bHost = i == 0;
        apPlayers[i] = Tethra::CreateServerPlayer(pServer, &aConnections[i], connection);
        gs.FindPlayer(apPlayers[i]->GetPlayerID())->iTeam = uint8_t(i % 2);
    }
    pServer->EnterGame();
    for (Tethra::CServerPlayer* p : apPlayers)
    {
        Base::CInBuffer none(nullptr, 0);
        pServer->OnMessage(p, Tethra::MSG_ENTERED_GAME, none);
    }
    const Tethra::SMapBounds bounds{gs.GetMapSize().x, gs.GetMapSize().y};
    everyone.aMessages.clear();

    size_t i = 0;
    while (i + 3 <= size)
    {
        int nSender = data[i];
        int nType = data[i + 1];
        int cb = data[i + 2];
        i += 3;
        if (nSender & 0x80)
        {
            sink.ms += 10;
            sink.tick += cb + 1;
            pServer->Update();
            TakeRounds(everyone, bounds);
            continue;
        }
        if (size_t(cb) > size - i)
            cb = int(size - i);
        int iSender = nSender % c_cPlayers;
        Base::CInBuffer in(data + i, cb);
        i += size_t(cb);
        if (!aConnections[iSender].bClosed)
            pServer->OnMessage(apPlayers[iSender], nType, in);
    }
    sink.tick += 1;
    pServer->Update();
    TakeRounds(everyone, bounds);
    pServer->Destroy();
    DestroyGame();
    return 0;
}

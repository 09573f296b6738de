// The server's message handler over arbitrary client messages from three connections of a hosted
// game, with the clock and the tick moved between them. Records: a sender byte, a type byte, a
// length byte and that many field bytes; a sender byte with the top bit set advances the clock
// by length * 100 ms and the tick by length (type 0 also launches). A message from a player
// other than the host never closes another player's connection.
#include "FuzzServer.h"
#include "FuzzSupport.h"
#include "GameBase/GameSettings.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

using FuzzServer::CFuzzConnection;
using FuzzServer::CFuzzSink;

constexpr int c_cPlayers = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    if (size > 20000)
        return 0;
    Game::SGameSettings gs;
    gs.core.cMaxPlayers = 8;
    CFuzzSink sink;
    Tethra::IServerGameInstance* pServer = Tethra::CreateServerGameInstance(&sink, gs, u"Host");
    CFuzzConnection aConnections[c_cPlayers];
    Tethra::CServerPlayer* apPlayers[c_cPlayers];
    for (int i = 0; i < c_cPlayers; ++i)
    {
        Tethra::SConnectionData connection;
        connection.strName = i == 0 ? u"Host" : (i == 1 ? u"Ann" : u"Bob");
        connection.bHost = i == 0;
        apPlayers[i] = Tethra::CreateServerPlayer(pServer, &aConnections[i], connection);
    }

    size_t i = 0;
    while (i + 3 <= size)
    {
        int nSender = data[i];
        int nType = data[i + 1];
        int cb = data[i + 2];
        i += 3;
        if (nSender & 0x80)
        {
            if (nType == 0)
                pServer->EnterGame();
            sink.ms += uint32_t(cb) * 100;
            sink.tick += cb;
            pServer->Update();
            continue;
        }
        if (size_t(cb) > size - i)
            cb = int(size - i);
        int iSender = nSender % c_cPlayers;
        if (aConnections[iSender].bClosed)
        {
            i += size_t(cb);
            continue; // its server player may be gone
        }
        bool abClosedBefore[c_cPlayers];
        for (int j = 0; j < c_cPlayers; ++j)
            abClosedBefore[j] = aConnections[j].bClosed;
        Base::CInBuffer in(data + i, cb);
        pServer->OnMessage(apPlayers[iSender], nType, in);
        i += size_t(cb);
        if (apPlayers[iSender] != pServer->GetHost())
            for (int j = 0; j < c_cPlayers; ++j)
                if (j != iSender && aConnections[j].bClosed != abClosedBefore[j])
                    std::abort();
    }
    pServer->Destroy();
    return 0;
}

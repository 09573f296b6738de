// A client of a remote server over arbitrary server messages. Records: a type byte, a length
// byte and that many field bytes. Type 255 runs a frame of length % 50 + 1 ticks instead, type
// 254 asks for the host's saved game. The out-of-sync notice is left out: it asks for the error
// report through the assertion handler on purpose.
#include "FuzzSupport.h"
#include "Game/Game.h"
#include "Game/World/Coordinates.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "Tethra/Client.h"
#include "Tethra/Messages.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/Tethra.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>

namespace
{

constexpr int c_nTypeFrame = 255;
constexpr int c_nTypeRequestSave = 254;

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    FuzzSupport::EnterGameDataFolder();
    Game::g_bInGameLoop = 1; // frames run inside the game loop, where a launch creates the game
    Game::g_nMapTileWidth = 32;
    Game::g_nMapTileHeight = 32;
    Game::g_cMapTileCount = 32 * 32;
    Tethra::InitTethra();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    SetUpOnce();
    if (size > 20000)
        return 0;
    Tethra::CreateClient(Base::CString(u"Alice"), nullptr, nullptr);
    size_t i = 0;
    while (i + 2 <= size && Tethra::g_pClient)
    {
        int nType = data[i];
        size_t cb = data[i + 1];
        i += 2;
        if (nType == c_nTypeFrame)
        {
            Tethra::g_pClient->UpdateFrame(int(cb % 50) + 1);
            continue;
        }
        if (nType == c_nTypeRequestSave)
        {
            Tethra::g_pClient->RequestSavedGame(int(cb));
            continue;
        }
        if (cb > size - i)
            cb = size - i;
        if (nType != Tethra::MSG_OUT_OF_SYNC)
        {
            Base::CInBuffer in(data + i, int(cb));
            Tethra::g_pClient->OnMessageArrives(nullptr, nType, in);
        }
        i += cb;
    }
    if (Tethra::g_pClient)
        Tethra::g_pClient->Destroy();
    Game::CGame::DestroyGame(Base::CString(u"fuzz input done"), false);
    Tethra::DestroyAllNetPlayers();
    Game::CGame::GameSettings()->aPlayers.RemoveAll();
    Game::CGameObj::FlushGarbage();
    return 0;
}

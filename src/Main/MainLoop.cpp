// The main loop: real milliseconds become whole game ticks for the multiplayer library, and the
// front end gets the real time to draw with.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Main/Main.h"
#include "Tethra/Tethra.h"
#include "outside/GFX/GFX.h"

int CTickAccumulator::Advance(uint32_t msElapsed, int nSpeed, bool bGameOver)
{
    // A stall (debugger, dragged window, slow load) adds no game time at all.
    uint32_t msCounted = msElapsed <= m_msStepLimit ? msElapsed : 0;
    // Only the part below one tick is carried, so the sum never wraps however long the game runs.
    uint64_t nScaled = uint64_t(m_nScaledRemainder) + uint64_t(msCounted) * uint64_t(nSpeed > 0 ? nSpeed : 0);
    uint64_t cTicks = nScaled / 1000;
    m_nScaledRemainder = uint32_t(nScaled % 1000);
    if (bGameOver)
        return 0;
    return cTicks > uint64_t(INT32_MAX) ? INT32_MAX : int(cTicks);
}

void RunMainLoop()
{
    Bedrox::CTimer timerGFX(u"GFX Module");
    Bedrox::CTimer timerNetwork(u"Network Module");
    CTickAccumulator accumulator(Game::CGame::IsDebugMode() ? c_msStepLimitDebug : c_msStepLimit);
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    uint32_t msPrevious = Bedrox::GetTime();
    if (!pApp->RunFrame(0))
        return;
    for (;;)
    {
        uint32_t msNow = Bedrox::GetTime();
        uint32_t msElapsed = msNow - msPrevious;
        int nSpeed = g_pIGFX ? g_pIGFX->GetGameSpeed() : c_nSpeedWithoutFrontEnd;
        bool bGameOver = g_pIGFX && Game::CGame::IsGameOver();
        int cNewTicks = accumulator.Advance(msElapsed, nSpeed, bGameOver);

        timerNetwork.Start();
        UpdateNetworkGame();
        Tethra::Update(cNewTicks);
        timerNetwork.Stop();
        if (g_pIGFX)
        {
            timerGFX.Start();
            g_pIGFX->Update(msElapsed);
            timerGFX.Stop();
        }
        msPrevious = msNow;
        if (!pApp->RunFrame(0))
            break;
    }
}

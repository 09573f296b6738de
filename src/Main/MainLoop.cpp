// The main loop: real milliseconds become whole game ticks for the multiplayer library, and the
// front end gets the real time to draw with. Each turn of the loop is one frame: the clock is read
// and the window's messages pumped once, and between frames the loop sleeps until the next tick is
// due or a message of a remote server arrives, so a game at normal speed leaves the processor idle
// most of the time.
#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/Timer.h"
#include "Game/Game.h"
#include "Main/Main.h"
#include "Tethra/Client.h"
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

uint32_t CTickAccumulator::MsUntilNextTick(int nSpeed, uint32_t msMax) const
{
    if (nSpeed <= 0)
        return msMax;
    uint32_t msDue = (1000 - m_nScaledRemainder + uint32_t(nSpeed) - 1) / uint32_t(nSpeed);
    return msDue < msMax ? msDue : msMax;
}

SFramePlan PlanFrame(CTickAccumulator& accumulator, uint32_t msElapsed, int nSpeed, bool bRunning, bool bGameOver)
{
    // Ticks are handed out before the launch too, as the launch and a replay's first rounds need
    // them; only a running game goes without a wait.
    if (nSpeed == GFX::c_nUnlimitedGameSpeed)
        return SFramePlan{bGameOver ? 0 : c_cTicksPerUnlimitedFrame, bRunning ? 0 : c_msMaxFrameWait};
    int cTicks = accumulator.Advance(msElapsed, nSpeed, bGameOver);
    return SFramePlan{cTicks, accumulator.MsUntilNextTick(nSpeed, c_msMaxFrameWait)};
}

uint32_t WaitAfterFrame(const SFramePlan& plan, int nSpeed, bool bRunningNow)
{
    // At an unlimited speed the wait is for a game that does not run: one the frame launched runs
    // on at once.
    return nSpeed == GFX::c_nUnlimitedGameSpeed && bRunningNow ? 0 : plan.msWait;
}

void RunMainLoop()
{
    Bedrox::CTimer timerGFX(u"GFX Module");
    Bedrox::CTimer timerNetwork(u"Network Module");
    CTickAccumulator accumulator(Game::CGame::IsDebugMode() ? c_msStepLimitDebug : c_msStepLimit);
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    uint32_t msPrevious = Bedrox::GetTime();
    // A remote game the server holds has nothing to run until the server's next message, which
    // ends the wait: its socket is among the application's wait handles.
    auto isGameRunning = []
    {
        return Game::CGame::IsGameLaunched() && !Game::CGame::IsGameOver() &&
               !(Tethra::g_pClient && Tethra::g_pClient->IsHeldByServer());
    };
    if (!pApp->RunFrame(0))
        return;
    for (;;)
    {
        uint32_t msNow = Bedrox::GetTime();
        uint32_t msElapsed = msNow - msPrevious;
        int nSpeed = g_pIGFX ? g_pIGFX->GetGameSpeed() : c_nSpeedWithoutFrontEnd;
        bool bGameOver = g_pIGFX && Game::CGame::IsGameOver();
        SFramePlan plan = PlanFrame(accumulator, msElapsed, nSpeed, isGameRunning(), bGameOver);

        timerNetwork.Start();
        UpdateNetworkGame();
        Tethra::Update(plan.cTicks);
        timerNetwork.Stop();
        if (g_pIGFX)
        {
            timerGFX.Start();
            g_pIGFX->Update(msElapsed);
            timerGFX.Stop();
        }
        msPrevious = msNow;
        // The wait counts from this frame's clock reading, not from now: the frame's own time
        // only delays the next tick a little, and the next reading counts all of it.
        if (!pApp->RunFrame(WaitAfterFrame(plan, nSpeed, isGameRunning())))
            break;
    }
}

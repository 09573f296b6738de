/*
 * Holds the module's globals and one process-wide sync report, which InitTethra resets and both
 * getters hand out by reference.
 */
#include "Tethra/Tethra.h"

#include "Tethra/Client.h"
#include "Tethra/LobbyClient.h"
#include "outside/Base/Assert.h"

namespace Tethra
{

IClient* g_pClient = nullptr;
IServerGameInstance* g_pLocalServer = nullptr;

namespace
{

constexpr int c_cMaxTicksPerFrame = 500;
SSyncReport s_syncReport;

} // namespace

void InitTethra()
{
    s_syncReport = SSyncReport();
}

void DeInitTethra()
{
}

void Update(int ticksElapsed)
{
    BASE_ASSERT_TEXT(ticksElapsed < 1000000, "ticksElapse < 1000000");
    if (g_pLobbyClient)
        g_pLobbyClient->Update();
    // A longer frame is cut: 800 elapsed ticks advance the client by 500, and the other 300 are
    // not carried over.
    if (g_pClient)
        g_pClient->UpdateFrame(ticksElapsed < c_cMaxTicksPerFrame ? ticksElapsed : c_cMaxTicksPerFrame);
}

const SSyncReport& GetSyncReport()
{
    return s_syncReport;
}

SSyncReport& GetSyncReportForUpdate()
{
    return s_syncReport;
}

} // namespace Tethra

// The game client: this process's part in a game run by a server game instance.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Tethra
{

class IClientSink;
class IClientConnectSink;

class IClient
{
public:
    // One frame: takes in the server's messages and advances the game by up to ticks.
    virtual void UpdateFrame(int ticks) = 0;
    virtual bool IsInGame() const = 0;
    virtual bool IsRecording() const = 0;
    virtual bool IsReplayingRecording() const = 0;
    virtual const Base::CString& GetPlayerName() const = 0;
    // Ends the client; a local server goes with it. Clears g_pClient.
    virtual void Destroy() = 0;

    // The machine's performance: the processor's power, discounted on machines short of memory.
    static int16_t CalcCpuPerf();

protected:
    ~IClient() = default;
};

// The client of g_pLocalServer (which must exist); a client made before is destroyed first.
void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink* pSink, bool bFlag);
// The performance figure of a processor power and a memory size in bytes.
int16_t CalcCpuPerf(double dPower, uint32_t cbMemory);
// The client of a remote game server; a client made before must be destroyed first.
void CreateClient(const Base::CString& strPlayerName, IClientConnectSink* pConnectSink, IClientSink* pSink);
// The folder of replay files, ending in '\'.
Base::CString GetReplayFilesPath();
// Plays a replay file; false with *pstrError when playback could not start.
bool ReplayRecording(const Base::CString& strPath, Base::CString* pstrError);

} // namespace Tethra

// The game client: this process's part in a game run by a server game instance.
#pragma once

#include "base/CString.h"

namespace Tethra
{

class IClientSink;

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

protected:
    ~IClient() = default;
};

// The client of g_pLocalServer (which must exist); a client made before is destroyed first.
void CreateClientForLocalServer(const char16_t* pszPlayerName, IClientSink* pSink, bool bFlag);
// The folder of replay files, ending in '\'.
Base::CString GetReplayFilesPath();
// Plays a replay file; false with *pstrError when playback could not start.
bool ReplayRecording(const Base::CString& strPath, Base::CString* pstrError);

} // namespace Tethra

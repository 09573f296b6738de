// The server game instance: collects the players' commands and hands out the game.
#pragma once

#include "base/CString.h"

namespace Game
{
struct SGameSettings;
}
namespace Wirra
{
class IInbox;
class IOutbox;
} // namespace Wirra

namespace Tethra
{

class IServerGameInstanceSink;

class IServerGameInstance
{
public:
    // Launches the game of the settings.
    virtual void EnterGame() = 0;
    virtual void Update() = 0;
    virtual bool IsLaunched() const = 0;
    // Whether the game may advance (launched, not paused).
    virtual bool IsGameRunning() const = 0;
    // Joins the local client: its messages reach the server through the outbox returned.
    virtual Wirra::IOutbox* ConnectLocalClient(const Base::CString& strName, Wirra::IInbox* pClientInbox) = 0;
    virtual void DisconnectLocalClient() = 0;
    virtual void Destroy() = 0;

protected:
    ~IServerGameInstance() = default;
};

// A server in local mode for the settings (a seed of 0 becomes the system time) hosted by the
// named player, whose slot is added when the settings have none of that name.
IServerGameInstance* CreateLocalServer(IServerGameInstanceSink* pSink, const Game::SGameSettings& gs,
                                       const Base::CString& strHostName, bool bResume);

} // namespace Tethra

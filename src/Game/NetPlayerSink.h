// The handle a game player keeps for its network player. The game library only stores and
// compares it; the multiplayer library turns it back into its network player.
#pragma once

namespace Game
{

class INetPlayerSink
{
protected:
    ~INetPlayerSink() = default;
};

} // namespace Game

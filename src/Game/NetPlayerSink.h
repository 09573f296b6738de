// The handle a game player keeps for its network player. The game library stores and compares it,
// and tells it of the player's objects that leave or are replaced, so that selections never hold
// a gone object; the multiplayer library turns it back into its network player.
#pragma once

namespace Game
{

class IGameMapObj;
class IGameUnit;

class INetPlayerSink
{
public:
    // The object left the game; answers the selected structure as it was before.
    virtual IGameMapObj* OnMapObjRemoved(const IGameMapObj* /*pObj*/) { return nullptr; }
    // The new object takes the old one's place in the selections.
    virtual void OnMapObjReplaced(IGameMapObj* /*pNew*/, const IGameMapObj* /*pOld*/) {}
    // Whether the unit is in the selection kept in step through the rounds.
    virtual bool IsSelected(const IGameUnit* /*pUnit*/) const { return false; }

protected:
    ~INetPlayerSink() = default;
};

} // namespace Game

// IGameTunnelGate: the face of a tunnel gate that units walk through. A unit enters one gate,
// travels off the map and comes out at the linked gate.
#pragma once

#include "Game/World/GameMapObj.h"

namespace Game
{

class IGameTunnelGate : public virtual IGameMapObj
{
public:
    // The unit enters the tunnel through this gate (bEntering) or leaves the gate's passengers.
    virtual void OnPassenger(IGameMapObj* pUnit, bool bEntering) = 0;
    // The partner gate, or null.
    virtual IGameTunnelGate* GetLinkedTunnelGate() const = 0;
    // The pair has opened.
    virtual bool IsLinked() const = 0;
    // The tick the gate's opening is due, or -1 when it is not scheduled.
    virtual int GetOpeningTick() const = 0;
    // 1 - (due tick - now) / the opening delay while the opening is scheduled, else 1.
    virtual float GetOpeningProgress() const = 0;
};

} // namespace Game

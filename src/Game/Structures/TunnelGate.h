// IGameTunnelGate: the face of a tunnel gate that units walk through. A unit enters one gate,
// travels off the map and comes out at the linked gate.
#pragma once

#include "Game/World/GameMapObj.h"

namespace Game
{

class CUnit;

class IGameTunnelGate : public virtual IGameMapObj
{
public:
    // Adds the unit to the gate's passengers (bEnter) or lets it out again.
    virtual void EnterOrExit(CUnit* pUnit, bool bEnter) = 0;
    // The partner gate, or null.
    virtual IGameTunnelGate* GetLinkedGate() const = 0;
    virtual bool IsLinked() const = 0;
};

} // namespace Game

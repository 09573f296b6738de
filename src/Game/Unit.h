// IGameUnit: the unit face of a map object, as round commands reach it: its orders, each with a
// replace flag (false queues the order behind the current ones), and what the commands ask of it.
#pragma once

#include "Game/Coordinates.h"
#include "Game/GameMapObj.h"

namespace Game
{

class IGamePeon;

// Where a move order goes: the target tile, the spread around it (0 for a unit alone) and whether
// the unit moves alone (1) or in a group (0).
struct SMoveParams
{
    STileIndex tiTarget;
    float fSpread = 0.0f;
    uint8_t bSingleUnit = 1;
};

class IGameUnit : public virtual IGameMapObj
{
public:
    // The id by which the unit is known to its owner's selections.
    virtual int GetSelectionId() const = 0;
    virtual bool HasWeapon() const = 0;
    // The peon the unit carries, or null.
    virtual IGamePeon* GetPeon() = 0;
    virtual bool IsPeon() const = 0;
    virtual bool IsLevitatingSurroundings() const = 0;
    // Set for units that arm huts, make generators and recruit people.
    virtual bool IsWorker() const = 0;
    // The transporter that carries the unit, or null.
    virtual IGameMapObj* GetTransporter() const = 0;

    virtual void OrderMoveTo(const SMoveParams& params, bool bReplace) = 0;
    virtual void OrderMoveAndEngage(const SMoveParams& params, bool bReplace) = 0;
    virtual void OrderFollow(int idTarget, bool bReplace) = 0;
    virtual void OrderAttendTo(int idTarget, bool bReplace) = 0;
    virtual void OrderEnterTunnel(int idTunnel, bool bReplace) = 0;
    virtual void OrderExitTransport(IGameMapObj* pTransporter, bool bReplace) = 0;
    virtual void OrderDropTech(int nTech, bool bReplace) = 0;
    virtual void OrderDropSpecialObj(int nValue, bool bReplace) = 0;
    // An armed unit attacks the target; an unarmed one moves and engages towards its tile.
    virtual void Attack(int idTarget, bool bReplace) = 0;
};

} // namespace Game

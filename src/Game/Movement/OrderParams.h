// The record an order is submitted with: its type, a tech parameter (0 when none), a tile (-1
// when none), a target object (null when none) and a text.
#pragma once

#include "Game/World/Coordinates.h"
#include "GameBase/OrderType.h"
#include "base/CString.h"

namespace Game
{

class IGameMapObjBase;

struct SOrderParams
{
    COrderType type;
    int nTech = 0;
    STileIndex ti;
    IGameMapObjBase* pTarget = nullptr;
    Base::CString strText;

    SOrderParams() = default;
    SOrderParams(COrderType typeIn, int nTechIn, STileIndex tiIn, IGameMapObjBase* pTargetIn)
        : type(typeIn), nTech(nTechIn), ti(tiIn), pTarget(pTargetIn)
    {
    }
};

} // namespace Game

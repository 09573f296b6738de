// IGamePeon: the peon a unit carries, and its work orders, each with a replace flag.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"

namespace Game
{

class IGameMapObj;

class IGamePeon
{
public:
    virtual void OrderHarvest(STileIndex ti, bool bReplace) = 0;
    virtual void OrderRecruit(STileIndex ti, bool bReplace) = 0;
    virtual void OrderUnload(IGameMapObj* pObj, int nResType, bool bReplace) = 0;
    virtual void OrderBuildSitePlan(IGameMapObj* pSitePlan, bool bReplace) = 0;
    // tiEnd is -1 for a single site plan.
    virtual void OrderPlaceSitePlan(MO_TYPE type, STileIndex ti, STileIndex tiEnd, uint8_t bOption, bool bReplace) = 0;
    virtual void OrderBuildYard(IGameMapObj* pYard, bool bReplace) = 0;

protected:
    ~IGamePeon() = default;
};

} // namespace Game

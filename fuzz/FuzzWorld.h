// What the fuzz targets over saved world records share: the least map object to load records into.
#pragma once

#include "Game/World/MapObj.h"

namespace FuzzWorld
{

class CFuzzObj : public virtual Game::CMapObj
{
public:
    void Destroy() override
    {
        OnDestroy();
        FlagForDeletion();
    }
};

} // namespace FuzzWorld

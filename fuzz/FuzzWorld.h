// What the fuzz targets over saved world records share: an assertion handler that lets the
// readers go on, and the least map object to load records into.
#pragma once

#include "Game/World/MapObj.h"

namespace FuzzWorld
{

inline bool IgnoreAssertion(const char*, const char*, int)
{
    return false;
}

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

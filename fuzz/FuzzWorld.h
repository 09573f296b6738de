// What the fuzz targets over saved world records share: the least map object to load records into.
#pragma once

#include "Game/Combat/Attackee.h"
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

// The least attackee: its record is the map-object record and the hit points.
class CFuzzAttackee : public Game::CAttackee
{
public:
    float GetMaxHitPoints() const override { return 100.0f; }
    void Destroy() override
    {
        OnDestroyAttackee();
        OnDestroy();
        FlagForDeletion();
    }
};

} // namespace FuzzWorld

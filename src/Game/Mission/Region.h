// What the mission's scripts need of a region: a counted object with its number and its entities.
#pragma once

#include "base/Smart.h"

namespace Game
{

class CMisEntity;

class IRegion : public Base::CRefCounted
{
public:
    virtual int GetIndex() const = 0;
    // The region's entity set, in the set's order.
    virtual int CountEntities() const { return 0; }
    virtual CMisEntity* GetEntity(int /*i*/) const { return nullptr; }
};

} // namespace Game

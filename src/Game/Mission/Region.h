// What the mission's scripts need of a region: a counted object with its number.
#pragma once

#include "base/Smart.h"

namespace Game
{

class IRegion : public Base::CRefCounted
{
public:
    virtual int GetIndex() const = 0;
};

} // namespace Game

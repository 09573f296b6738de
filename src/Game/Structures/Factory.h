// IGameFactory: a building that produces units of designs.
#pragma once

#include "base/CString.h"

namespace Game
{

class CDesign;

class IGameFactory
{
public:
    virtual bool CanBuild(const CDesign* pDesign, Base::CString& strError) const = 0;
    // Queues one unit of the design; false with the reason in strError.
    virtual bool QueueUnit(CDesign* pDesign, Base::CString& strError) = 0;

protected:
    ~IGameFactory() = default;
};

} // namespace Game

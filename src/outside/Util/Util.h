// The utility module object that the program creates at start-up and hands to the front end.
//
//   Util::IUtil* pUtil = Util::CreateUtil();
//   ...
//   pUtil->Release();
#pragma once

namespace Util
{

class IUtil
{
public:
    virtual void Release() = 0;

protected:
    ~IUtil() = default;
};

IUtil* CreateUtil();

} // namespace Util

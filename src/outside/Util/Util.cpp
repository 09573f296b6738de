/*
 * Makes the utility object, which deletes itself in Release.
 */
#include "outside/Util/Util.h"

namespace Util
{

namespace
{

class CUtil final : public IUtil
{
public:
    void Release() override { delete this; }
};

} // namespace

IUtil* CreateUtil()
{
    return new CUtil();
}

} // namespace Util

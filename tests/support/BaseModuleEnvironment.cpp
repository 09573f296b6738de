// Every test binary ends with Base shut down, as the program does, so the static pools that
// are destroyed at exit find Base de-initialised.
#include "outside/Base/Module.h"

#include <gtest/gtest.h>

namespace
{

class CBaseModuleEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { Base::DeInitBaseModule(); }
};

[[maybe_unused]] ::testing::Environment* const s_pBaseModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new CBaseModuleEnvironment);

} // namespace

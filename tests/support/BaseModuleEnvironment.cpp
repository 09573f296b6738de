// Every test binary ends with Base shut down, as the program does, so the static pools that
// are destroyed at exit find Base de-initialised.
#include "outside/Base/Module.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class CBaseModuleEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { Base::DeInitBaseModule(); }
};

[[maybe_unused]] ::testing::Environment* const s_pBaseModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new CBaseModuleEnvironment);

// A run that tears no environment down (listing the tests at build time) shuts Base down at exit,
// before the static pools made so far are destroyed.
[[maybe_unused]] const int s_nExitHook = std::atexit([] { Base::DeInitBaseModule(); });

} // namespace

// What every fuzz target shares: an assertion on outside input is a fault, so it ends the run as
// a crash the fuzzer reports; and a target that creates games finds the shipped balance file.
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Module.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>

namespace FuzzSupport
{

inline bool AbortOnAssertion(const char* pszExpression, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "assertion failed: %s at %s:%d\n", pszExpression, pszFile, nLine);
    std::abort();
}

// At exit the static pools report what is still allocated between runs; that is no fault of the
// input, so Base is shut down first, as the program does, and the report only goes to stderr.
inline void ShutDownAtExit()
{
    Base::g_pAssertHandler = nullptr;
    Base::DeInitBaseModule();
}

// Called at the top of every LLVMFuzzerTestOneInput.
inline void SetUp()
{
    static bool s_bDone = false;
    if (!s_bDone)
    {
        s_bDone = true;
        std::atexit(&ShutDownAtExit);
    }
    Base::g_pAssertHandler = &AbortOnAssertion;
}

#ifdef GRUNK_FUZZ_DATA_FOLDER
// A game created without an application object reads "balance.txt" from the working folder.
inline void EnterGameDataFolder()
{
    static bool s_bDone = false;
    if (!s_bDone)
    {
        s_bDone = true;
        std::filesystem::current_path(GRUNK_FUZZ_DATA_FOLDER);
    }
}
#endif

} // namespace FuzzSupport

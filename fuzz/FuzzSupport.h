// What every fuzz target shares: an assertion on outside input is a fault, so it ends the run as
// a crash the fuzzer reports; and a target that creates games finds the shipped balance file.
#pragma once

#include "outside/Base/Assert.h"
#include "outside/Base/Module.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The command line with its paths made absolute. libFuzzer lists the corpus folders before the
// first run but reads each input by its path later, after EnterGameDataFolder has left the folder
// the paths were given in: a relative path would read as no input, and the run would end with "no
// interesting inputs were found".
inline void MakePathArgumentsAbsolute(int* pArgc, char*** pArgv)
{
    static std::vector<std::string> s_aArgs;
    static std::vector<char*> s_apArgs;
    static const char* const s_apszPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                                  "-merge_control_file=", "-features_dir="};
    for (int i = 0; i < *pArgc; ++i)
    {
        std::string strArg = (*pArgv)[i];
        if (i > 0 && !strArg.empty() && strArg[0] != '-')
            strArg = std::filesystem::absolute(strArg).string();
        for (const char* pszFlag : s_apszPathFlags)
            if (strArg.rfind(pszFlag, 0) == 0 && strArg.size() > std::strlen(pszFlag))
                strArg = pszFlag + std::filesystem::absolute(strArg.substr(std::strlen(pszFlag))).string();
        s_aArgs.push_back(strArg);
    }
    for (std::string& strArg : s_aArgs)
        s_apArgs.push_back(strArg.data());
    s_apArgs.push_back(nullptr);
    *pArgv = s_apArgs.data();
}
#endif

} // namespace FuzzSupport

#ifdef GRUNK_FUZZ_DATA_FOLDER
// libFuzzer calls this before it reads its command line.
extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    FuzzSupport::MakePathArgumentsAbsolute(pArgc, pArgv);
    return 0;
}
#endif

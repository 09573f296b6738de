#include "outside/Base/PoolInfo.h"

#include "outside/Base/ConsoleStore.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace Base
{

TStack<STPoolInfo>& GetAllPoolsInfo()
{
    // Made on first use, so pools that are static objects of other libraries find it.
    static TStack<STPoolInfo> s_aPools;
    return s_aPools;
}

namespace
{

// The console command of a pool: its report while the pool lives, nothing once it has gone.
CString ReportIfLive(void* pPool)
{
    TStack<STPoolInfo>& aPools = GetAllPoolsInfo();
    for (int i = 0; i < aPools.Count(); ++i)
        if (aPools[i].pPool == pPool)
            return aPools[i].pfnGetReport(pPool);
    return CString();
}

} // namespace

void RegisterPool(void* pPool, PFN_POOL_GET_REPORT pfnGetReport, PFN_POOL_PRINT_CALLSTACK pfnPrintCallstack,
                  const char16_t* pszName)
{
    GetAllPoolsInfo().Add(STPoolInfo{pPool, pfnGetReport, pfnPrintCallstack});
    if (pszName && g_pConsoleStore)
        g_pConsoleStore->AddCommand(CString(pszName), &ReportIfLive, pPool);
}

// A pool that goes leaves the list, so nobody reports from a pool that no longer exists.
void UnregisterPool(void* pPool)
{
    TStack<STPoolInfo>& aPools = GetAllPoolsInfo();
    for (int i = aPools.Count() - 1; i >= 0; --i)
        if (aPools[i].pPool == pPool)
            aPools.RemoveAt(i);
}

const char* TypeName(const std::type_info& type)
{
    static std::mutex s_mutex;
    static std::map<std::string, std::string> s_names;
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_names.find(type.name());
    if (it == s_names.end())
    {
        int nStatus = 0;
        char* pszDemangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &nStatus);
        it = s_names.emplace(type.name(), nStatus == 0 && pszDemangled ? pszDemangled : type.name()).first;
        std::free(pszDemangled);
    }
    return it->second.c_str();
}

} // namespace Base

// The list of all memory pools, which the crash log walks to write each pool's report line,
// and the readable class names the pools trace.
//
//   for (int i = 0; i < Base::GetAllPoolsInfo().Count(); ++i)
//   {
//       const Base::STPoolInfo& info = Base::GetAllPoolsInfo()[i];
//       Log(info.pfnGetReport(info.pPool));
//   }
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

#include <typeinfo>

namespace Base
{

using PFN_POOL_GET_REPORT = CString (*)(void* pPool);
using PFN_POOL_PRINT_CALLSTACK = bool (*)(void* pPool, const void* pItem);

struct STPoolInfo
{
    void* pPool;
    PFN_POOL_GET_REPORT pfnGetReport;
    PFN_POOL_PRINT_CALLSTACK pfnPrintCallstack;
};

// Every live pool, in the order the pools were made.
TStack<STPoolInfo>& GetAllPoolsInfo();

// Called by each pool when it is made and when it goes; a pool with a name also becomes a
// console command of that name that prints its report.
void RegisterPool(void* pPool, PFN_POOL_GET_REPORT pfnGetReport, PFN_POOL_PRINT_CALLSTACK pfnPrintCallstack,
                  const char16_t* pszName);
void UnregisterPool(void* pPool);

// The class's name as the source spells it ("Game::CAttackerMarker"); the text lives until
// the process ends.
const char* TypeName(const std::type_info& type);

} // namespace Base

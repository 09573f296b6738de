// The platform's services that Base calls back into. The platform library points
// Base::g_psinkBedrox at its own sink when it is loaded; until then (and in programs without the
// platform layer) a built-in sink answers: std::recursive_mutex locks, nanosleep, exit(),
// CLOCK_MONOTONIC nanoseconds, UTF-8 conversions of our own, Latin-1 as the OEM code page,
// URL canonicalisation that only replaces spaces, and no out-of-memory question.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Base
{

class IBedroxSink
{
public:
    virtual void ShowMessage(const CString& strText, const CString& strTitle, bool bMinimize) = 0;
    virtual void SleepMs(uint32_t nMilliseconds) = 0;
    virtual void ExitApp(int nExitCode) = 0;
    virtual void ReadPerfCounter(int64_t& nCount) = 0;
    virtual void CanonicalizeUrlWide(CString& strUrl) = 0;
    virtual void CanonicalizeUrlNarrow(CAnsiString& strUrl) = 0;
    // True when the user freed memory and the allocation should be tried again.
    virtual bool AskOutOfMemory() = 0;
    virtual void LockMutex(void* pMutex) = 0;
    virtual void UnlockMutex(void* pMutex) = 0;
    virtual void* NewMutex() = 0;
    virtual void DeleteMutex(void* pMutex) = 0;
    virtual CAnsiString ToUtf8(const CString& str) = 0;
    virtual CAnsiString WideToUtf8(const char16_t* psz) = 0;
    virtual CAnsiString ToNarrowOem(const CString& str) = 0;
    virtual CString Utf8ToWide(const char* psz) = 0;
    virtual CString Utf8StringToWide(const CAnsiString& str) = 0;
    virtual void VerifyTimers(const char16_t* pszText) = 0;

    // The platform's sink is going away: Base goes back to its built-in sink.
    static void OnBedroxSinkDestroyed();
    // The built-in sink.
    static IBedroxSink* GetFallbackSink();

protected:
    ~IBedroxSink() = default;
};

extern IBedroxSink* g_psinkBedrox;

// Called by the platform library at the end of its start-up and during its shutdown.
void OnBedroxModuleInitialized();
void OnBedroxModuleDeInitialized();
bool IsBedroxModuleInitialized();

// Call-stack hooks the platform layer installs (null until then).
// Fills the buffer with the calling thread's stack (text, or addresses when bAddressesOnly).
using PFN_GET_CALL_STACK = void (*)(char16_t* pszBuffer, int cchBuffer, bool bLong, int nSkipFrames,
                                    bool bAddressesOnly);
// Turns addresses, as the first hook writes them, into text lines.
using PFN_GET_CALL_STACK_TEXT = void (*)(const void* pAddresses, int cAddresses, char16_t* pszBuffer,
                                         int cchBuffer);
extern PFN_GET_CALL_STACK g_pGetCallStack;
extern PFN_GET_CALL_STACK_TEXT g_pGetCallStackText;

// Set when Base's module has shut down; pools and the console store stop touching shared state.
extern bool g_bBaseModuleDeInitialized;

} // namespace Base

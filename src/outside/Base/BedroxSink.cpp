/*
 * Keeps Base usable without the platform layer by answering its service calls from the C and C++
 * libraries and the Unicode helpers. Calls go through g_psinkBedrox, which starts at the built-in
 * sink, may be pointed elsewhere, and comes back through OnBedroxSinkDestroyed. The start-up flag
 * is separate state: setting or clearing it does not change which sink answers.
 */
#include "outside/Base/BedroxSink.h"

#include "outside/Base/Unicode.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace Base
{

namespace
{

CAnsiString Utf16ToUtf8String(const char16_t* pch, int cch)
{
    std::u16string_view text(pch, size_t(cch));
    // The first pass has no buffer and only measures; the second fills exactly that many bytes, so
    // both must see the same text. Utf8ToUtf16String works the same way in the other direction.
    size_t cb = Utf16ToUtf8(text, nullptr, 0);
    if (cb == 0)
        return CAnsiString();
    CAnsiString str;
    str.SetAllocSize(int(cb));
    Utf16ToUtf8(text, str.GetWritable(0), cb);
    str.SetLength(int(cb));
    return str;
}

CString Utf8ToUtf16String(const char* pch, int cb)
{
    std::string_view text(pch, size_t(cb));
    size_t cch = Utf8ToUtf16(text, nullptr, 0);
    if (cch == 0)
        return CString();
    CString str;
    str.SetAllocSize(int(cch));
    Utf8ToUtf16(text, str.GetWritable(0), cch);
    str.SetLength(int(cch));
    return str;
}

int WideLength(const char16_t* psz)
{
    int cch = 0;
    while (psz[cch] != 0)
        ++cch;
    return cch;
}

// The literals are spelled as arrays so that one template serves both char and char16_t: "a b"
// becomes "a%20b" in either width.
template <class T> void ReplaceSpaces(TString<T>& str)
{
    static const T s_szSpace[] = {' ', 0};
    static const T s_szEscaped[] = {'%', '2', '0', 0};
    str.SearchAndReplace(s_szSpace, s_szEscaped);
}

// Answers for Base until the platform library installs its own sink.
class CFallbackSink final : public IBedroxSink
{
public:
    void ShowMessage(const CString&, const CString&, bool) override {}
    void SleepMs(uint32_t nMilliseconds) override
    {
        timespec ts{time_t(nMilliseconds / 1000), long(nMilliseconds % 1000) * 1000000L};
        // 1500 ms starts as 1 s and 500000000 ns. When a signal cuts the sleep short, nanosleep
        // writes the time left into the same struct, so the next round sleeps only the rest.
        while (nanosleep(&ts, &ts) != 0)
        {
        }
    }
    void ExitApp(int nExitCode) override { std::exit(nExitCode); }
    void ReadPerfCounter(int64_t& nCount) override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        nCount = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void CanonicalizeUrlWide(CString& strUrl) override { ReplaceSpaces(strUrl); }
    void CanonicalizeUrlNarrow(CAnsiString& strUrl) override { ReplaceSpaces(strUrl); }
    bool AskOutOfMemory() override { return false; }
    // The cast is unchecked, so the pointer must come from this sink's NewMutex. A thread may lock
    // again while it holds the mutex, but must unlock as often as it locked.
    void LockMutex(void* pMutex) override { static_cast<std::recursive_mutex*>(pMutex)->lock(); }
    void UnlockMutex(void* pMutex) override { static_cast<std::recursive_mutex*>(pMutex)->unlock(); }
    // Gives null instead of throwing when memory runs out.
    void* NewMutex() override { return new (std::nothrow) std::recursive_mutex; }
    void DeleteMutex(void* pMutex) override { delete static_cast<std::recursive_mutex*>(pMutex); }
    CAnsiString ToUtf8(const CString& str) override { return Utf16ToUtf8String(str.c_str(), str.Length()); }
    CAnsiString WideToUtf8(const char16_t* psz) override
    {
        return psz != nullptr ? Utf16ToUtf8String(psz, WideLength(psz)) : CAnsiString();
    }
    CAnsiString ToNarrowOem(const CString& str) override
    {
        int cch = str.Length();
        if (cch == 0)
            return CAnsiString();
        CAnsiString result;
        result.SetAllocSize(cch);
        char* p = result.GetWritable(0);
        // One byte per UTF-16 unit: U+00E9 becomes 0xE9, U+20AC becomes '?', and a character
        // stored as a surrogate pair becomes two '?'.
        for (int i = 0; i < cch; ++i)
            p[i] = str.c_str()[i] <= 0xFF ? char(str.c_str()[i]) : '?';
        result.SetLength(cch);
        return result;
    }
    CString Utf8ToWide(const char* psz) override
    {
        return psz != nullptr ? Utf8ToUtf16String(psz, int(std::char_traits<char>::length(psz))) : CString();
    }
    CString Utf8StringToWide(const CAnsiString& str) override
    {
        return Utf8ToUtf16String(str.c_str(), str.Length());
    }
    void VerifyTimers(const char16_t*) override {}
};

CFallbackSink s_sinkFallback;
bool s_bBedroxInitialized = false;

} // namespace

IBedroxSink* g_psinkBedrox = &s_sinkFallback;
PFN_GET_CALL_STACK g_pGetCallStack = nullptr;
PFN_GET_CALL_STACK_TEXT g_pGetCallStackText = nullptr;
bool g_bBaseModuleDeInitialized = false;

void IBedroxSink::OnBedroxSinkDestroyed()
{
    g_psinkBedrox = &s_sinkFallback;
}

IBedroxSink* IBedroxSink::GetFallbackSink()
{
    return &s_sinkFallback;
}

void OnBedroxModuleInitialized()
{
    s_bBedroxInitialized = true;
}

void OnBedroxModuleDeInitialized()
{
    s_bBedroxInitialized = false;
}

bool IsBedroxModuleInitialized()
{
    return s_bBedroxInitialized;
}

} // namespace Base

// The platform sink: what Base calls back into once the platform library is loaded.
#include "outside/Base/BedroxSink.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/CurlLibrary.h"
#include "Bedrox/Thread.h"
#include "Bedrox/Timer.h"
#include "outside/Base/PerfTime.h"
#include "outside/Base/Trace.h"
#include "outside/Base/Unicode.h"

#include <ctime>
#include <new>

namespace Bedrox
{

namespace
{

// Converts in two passes: the first call, with no buffer, only measures the UTF-8 size, and the
// second fills a string allocated for that size. Empty text and text whose size reaches
// c_nMaxAllocSize both come back as an empty string, so a caller cannot tell them apart.
Base::CAnsiString NarrowFromWide(std::u16string_view text)
{
    size_t cb = Base::Utf16ToUtf8(text, nullptr, 0);
    if (cb == 0 || cb >= size_t(Base::CAnsiString::c_nMaxAllocSize))
        return Base::CAnsiString();
    Base::CAnsiString str(int(cb), 0, nullptr);
    Base::Utf16ToUtf8(text, str.GetWritable(), cb);
    str.SetLength(int(cb));
    return str;
}

// The mirror of NarrowFromWide, with the same two passes and the same empty result for empty or
// oversized text; here the size is counted in UTF-16 units, not bytes.
Base::CString WideFromNarrow(std::string_view text)
{
    size_t cch = Base::Utf8ToUtf16(text, nullptr, 0);
    if (cch == 0 || cch >= size_t(Base::CString::c_nMaxAllocSize))
        return Base::CString();
    Base::CString str(int(cch), 0, nullptr);
    Base::Utf8ToUtf16(text, str.GetWritable(), cch);
    str.SetLength(int(cch));
    return str;
}

// Canonicalises a URL with libcurl's URL parser; false when the text is no URL it accepts.
bool CanonicalizeWithCurl(const char* pszUrl, Base::CAnsiString& strOut)
{
    CURLU* pUrl = Curl().url();
    if (!pUrl)
        return false;
    bool bOk = false;
    // CURLU_URLENCODE makes the parser encode characters such as spaces instead of refusing them,
    // and CURLU_NON_SUPPORT_SCHEME lets through schemes that libcurl cannot transfer itself.
    if (Curl().url_set(pUrl, CURLUPART_URL, pszUrl, CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        // Starts as null so that the free below is harmless when url_get fails and leaves no text.
        char* pszResult = nullptr;
        if (Curl().url_get(pUrl, CURLUPART_URL, &pszResult, 0) == CURLUE_OK)
        {
            strOut = Base::CAnsiString(pszResult);
            bOk = true;
        }
        Curl().free(pszResult);
    }
    // The handle is released on both outcomes; strOut is written only on success, so callers can
    // keep their own text on failure.
    Curl().url_cleanup(pUrl);
    return bOk;
}

// Holds no data of its own. Its methods can be reached while g_pApp is null, so those that need
// the application object test for it first.
class CBedroxSinkImpl final : public Base::IBedroxSink
{
public:
    CBedroxSinkImpl()
    {
        Base::g_psinkBedrox = this;
    }
    ~CBedroxSinkImpl() { OnBedroxSinkDestroyed(); }

    void ShowMessage(const Base::CString& strText, const Base::CString& strTitle, bool bMinimize) override
    {
        if (bMinimize && GetWindowHooks().pfnMinimizeAllWindows)
            GetWindowHooks().pfnMinimizeAllWindows();
        if (g_pApp)
            g_pApp->MsgBox(strText, strTitle);
    }

    void SleepMs(uint32_t nMilliseconds) override { Sleep(nMilliseconds); }

    // Returns to the caller only when there is no application object, because IApplication::Exit
    // never returns.
    void ExitApp(int nExitCode) override
    {
        if (g_pApp)
            g_pApp->Exit(nExitCode);
    }

    void ReadPerfCounter(int64_t& nCount) override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Counts nanoseconds: 2 s and 5 ns give 2000000005. The cast comes before the
        // multiplication so that the product is formed in 64 bits.
        nCount = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    void CanonicalizeUrlWide(Base::CString& strUrl) override
    {
        // libcurl takes narrow text, so the URL goes through UTF-8 and back.
        Base::CAnsiString strNarrow = NarrowFromWide(strUrl.c_str());
        Base::CAnsiString strResult;
        if (CanonicalizeWithCurl(strNarrow.c_str(), strResult))
            strUrl = WideFromNarrow(strResult.c_str());
        else
            BASE_TRACE(1, 1, u"UrlCanonicalize() failed\n");
        // Runs on failure too, where it is the only change made: "a b" becomes "a%20b".
        strUrl.SearchAndReplace(u" ", u"%20");
    }

    void CanonicalizeUrlNarrow(Base::CAnsiString& strUrl) override
    {
        Base::CAnsiString strResult;
        if (CanonicalizeWithCurl(strUrl.c_str(), strResult))
            strUrl = strResult;
        else
            BASE_TRACE(1, 1, u"UrlCanonicalize() failed\n");
        strUrl.SearchAndReplace(" ", "%20");
    }

    bool AskOutOfMemory() override
    {
        // False is also the answer for Cancel, so a missing application object reads as a wish to
        // exit.
        if (!g_pApp)
            return false;
        if (GetWindowHooks().pfnMinimizeAllWindows)
            GetWindowHooks().pfnMinimizeAllWindows();
        Base::CString strName = g_pApp->GetAppName();
        Base::CString strText(1023, u"%s has run out of memory.  Close down some other apps, then press OK.  Or Cancel to exit %s.",
                              strName.c_str(), strName.c_str());
        return g_pApp->OkCancelBox(strText, u"Out of Memory");
    }

    void LockMutex(void* pMutex) override { static_cast<CMutex*>(pMutex)->Request(); }
    void UnlockMutex(void* pMutex) override { static_cast<CMutex*>(pMutex)->Release(); }
    // Yields null instead of throwing when memory is short. The pointer is opaque to Base, and the
    // unchecked casts in the other three methods rely on getting back a CMutex.
    void* NewMutex() override { return new (std::nothrow) CMutex; }
    void DeleteMutex(void* pMutex) override { delete static_cast<CMutex*>(pMutex); }

    Base::CAnsiString ToUtf8(const Base::CString& str) override { return NarrowFromWide(str.c_str()); }
    // Null becomes empty text here, since a string view cannot be built from a null pointer.
    Base::CAnsiString WideToUtf8(const char16_t* psz) override { return NarrowFromWide(psz ? psz : u""); }
    // The terminal and the file system speak UTF-8: that is the OEM code page here.
    Base::CAnsiString ToNarrowOem(const Base::CString& str) override { return NarrowFromWide(str.c_str()); }
    Base::CString Utf8ToWide(const char* psz) override { return WideFromNarrow(psz ? psz : ""); }
    Base::CString Utf8StringToWide(const Base::CAnsiString& str) override { return WideFromNarrow(str.c_str()); }

    void VerifyTimers(const char16_t* pszText) override { CTimer::VerifyIntegrity(pszText); }
};

// The single instance; its constructor registers it during static initialisation, without waiting
// for InitBedrox.
CBedroxSinkImpl s_sink;

} // namespace

} // namespace Bedrox

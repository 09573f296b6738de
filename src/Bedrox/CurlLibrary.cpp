#include "Bedrox/CurlLibrary.h"

#include "outside/Base/Trace.h"

#include <dlfcn.h>

namespace Bedrox
{

namespace
{

// Stand-ins while the library is missing: nothing is made, so nothing else is called.
CURLcode NoGlobalInit(long)
{
    return CURLE_FAILED_INIT;
}
CURL* NoEasyInit()
{
    return nullptr;
}
CURLU* NoUrl()
{
    return nullptr;
}

// The pointer's own type supplies the cast, so each name must be paired with the matching member.
template <class TFn> bool Bind(void* hLibrary, const char* pszName, TFn& pfn)
{
    pfn = reinterpret_cast<TFn>(dlsym(hLibrary, pszName));
    return pfn != nullptr;
}

SCurlFunctions LoadCurl()
{
    SCurlFunctions fns{};
    void* hLibrary = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    bool bOk = hLibrary != nullptr;
    // Each step runs only if those before it worked, so binding stops at the first missing name.
    bOk = bOk && Bind(hLibrary, "curl_global_init", fns.global_init);
    bOk = bOk && Bind(hLibrary, "curl_easy_init", fns.easy_init);
    bOk = bOk && Bind(hLibrary, "curl_easy_cleanup", fns.easy_cleanup);
    bOk = bOk && Bind(hLibrary, "curl_easy_setopt", fns.easy_setopt);
    bOk = bOk && Bind(hLibrary, "curl_easy_getinfo", fns.easy_getinfo);
    bOk = bOk && Bind(hLibrary, "curl_easy_perform", fns.easy_perform);
    bOk = bOk && Bind(hLibrary, "curl_easy_strerror", fns.easy_strerror);
    bOk = bOk && Bind(hLibrary, "curl_easy_escape", fns.easy_escape);
    bOk = bOk && Bind(hLibrary, "curl_free", fns.free);
    bOk = bOk && Bind(hLibrary, "curl_url", fns.url);
    bOk = bOk && Bind(hLibrary, "curl_url_cleanup", fns.url_cleanup);
    bOk = bOk && Bind(hLibrary, "curl_url_get", fns.url_get);
    bOk = bOk && Bind(hLibrary, "curl_url_set", fns.url_set);
    if (bOk)
        return fns;
    // Read right after the failure, since another dl call could replace the message.
    const char* pszWhy = dlerror();
    BASE_TRACE(1, 1, u"libcurl could not be loaded: %S\n", pszWhy ? pszWhy : "a function is missing");
    SCurlFunctions none{};
    none.global_init = &NoGlobalInit;
    none.easy_init = &NoEasyInit;
    none.url = &NoUrl;
    return none;
}

} // namespace

const SCurlFunctions& Curl()
{
    // Initialised once, even with several threads calling. A failed load is kept too and not tried
    // again.
    static const SCurlFunctions s_fns = LoadCurl();
    return s_fns;
}

} // namespace Bedrox

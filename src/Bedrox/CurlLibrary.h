// libcurl, loaded on its first use: most runs never download, and mapping and binding the library
// with the thirty it pulls in would cost every start of the program a few milliseconds.
#pragma once

#include <curl/curl.h>

namespace Bedrox
{

// The libcurl functions the platform layer calls. Where the library cannot be loaded, each
// handle-making function answers null and global_init an error, so callers take their own
// failure paths.
struct SCurlFunctions
{
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* pCurl);
    CURLcode (*easy_setopt)(CURL* pCurl, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* pCurl, CURLINFO info, ...);
    CURLcode (*easy_perform)(CURL* pCurl);
    const char* (*easy_strerror)(CURLcode code);
    char* (*easy_escape)(CURL* pCurl, const char* psz, int cch);
    void (*free)(void* p);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU* pUrl);
    CURLUcode (*url_get)(const CURLU* pUrl, CURLUPart part, char** ppsz, unsigned int flags);
    CURLUcode (*url_set)(CURLU* pUrl, CURLUPart part, const char* psz, unsigned int flags);
};

// Loads the library on the first call (from any thread) and keeps it for the process.
const SCurlFunctions& Curl();

} // namespace Bedrox

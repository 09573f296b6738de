/*
 * Reports failed assertions through a replaceable handler and sends errors along one path: trace,
 * optional stop, throw. The stop reuses the assertion handler, so whichever handler is installed
 * also decides whether a halt on throw raises SIGTRAP.
 */
#include "outside/Base/Error.h"

#include "outside/Base/Assert.h"
#include "outside/Base/Printf.h"
#include "outside/Base/Trace.h"

#include <csignal>
#include <cstdio>

namespace Base
{

namespace
{

// Answers false, so with this handler installed ReportAssertion prints the line and carries on
// without a trap.
bool WriteAssertionToStandardError(const char* pszExpression, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "Assertion failed: %s, %s(%d)\n", pszExpression, pszFile, nLine);
    return false;
}

bool s_bHaltOnThrow = false;

} // namespace

PFN_ASSERT_HANDLER g_pAssertHandler = WriteAssertionToStandardError;

void ReportAssertion(const char* pszExpression, const char* pszFile, int nLine)
{
    // A null handler makes the report do nothing.
    PFN_ASSERT_HANDLER pfnHandler = g_pAssertHandler;
    if (pfnHandler != nullptr && pfnHandler(pszExpression, pszFile, nLine))
        std::raise(SIGTRAP);
}

bool CError::ShouldHaltOnThrow()
{
    return s_bHaltOnThrow;
}

void CError::SetHaltOnThrow(bool bHalt)
{
    s_bHaltOnThrow = bHalt;
}

void ThrowError(int nChannel, const char* pszFile, int nLine, const CError& error)
{
    if (g_trace.IsOn(1, nChannel))
    {
        char16_t sz[c_cchTraceBuffer];
        SNWidePrintf(sz, c_cchTraceMax, u"Exception in File:%S Line:%d\n", pszFile, nLine);
        TraceNoFormat(1, nChannel, sz);
        SNWidePrintf(sz, c_cchTraceMax, u"Error %d: %s\n", error.GetCode(), error.GetMessage().c_str());
        TraceNoFormat(1, nChannel, sz);
    }
    if (CError::ShouldHaltOnThrow())
        ReportAssertion("false", pszFile, nLine);
    // Throws a copy typed CError, even when the reference names a derived class.
    throw error;
}

} // namespace Base

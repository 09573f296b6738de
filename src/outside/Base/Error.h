// Errors that end an operation: a Base::CError (code and wide text) thrown by value on the
// common error path.
//
//   BASE_THROW(4, Base::CError(u"invalid data"));               // channel of the calling library
//   BASE_THROW(BASE_TRACE_CHANNEL, Base::CError(u"MEMORY ERROR")); // from a template
//
// The path traces "Exception in File:%s Line:%d\n" and "Error %d: %s\n" at level 1 on the given
// channel, calls the assertion handler with "false" and the same place when
// CError::ShouldHaltOnThrow() is true, then throws the error.
#pragma once

#include "base/CString.h"
#include "outside/Base/Trace.h"

namespace Base
{

class CError
{
public:
    CError(const CString& strMessage) : m_nCode(0), m_strMessage(strMessage) {}
    CError(const char16_t* pszMessage) : m_nCode(0), m_strMessage(pszMessage) {}
    CError(int nCode, const CString& strMessage) : m_nCode(nCode), m_strMessage(strMessage) {}

    int GetCode() const { return m_nCode; }
    const CString& GetMessage() const { return m_strMessage; }

    // Whether the error path stops in the assertion handler before it throws (off by default).
    static bool ShouldHaltOnThrow();
    static void SetHaltOnThrow(bool bHalt);

private:
    int m_nCode;
    CString m_strMessage;
};

[[noreturn]] void ThrowError(int nChannel, const char* pszFile, int nLine, const CError& error);

} // namespace Base

#define BASE_THROW(channel, error) Base::ThrowError((channel), __FILE__, __LINE__, (error))

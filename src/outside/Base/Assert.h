// Assertions: a broken precondition is reported and the caller goes on.
//
//   BASE_ASSERT(unsigned(iItem) < unsigned(m_cItems));
//   BASE_ASSERT_TEXT(!std::isnan(x), "!_isnan(x)");   // when the reported text differs from the code
//
// Both call Base::g_pAssertHandler (expression text, source path, line). A handler that returns
// true breaks into the debugger (SIGTRAP); either way execution continues after the check.
// A null handler ignores assertions.
#pragma once

namespace Base
{

using PFN_ASSERT_HANDLER = bool (*)(const char* pszExpression, const char* pszFile, int nLine);

// Starts as a handler that writes the failure to standard error and returns false.
extern PFN_ASSERT_HANDLER g_pAssertHandler;

// Calls the handler and breaks when it asks to.
void ReportAssertion(const char* pszExpression, const char* pszFile, int nLine);

} // namespace Base

#define BASE_ASSERT(expr) ((expr) ? (void)0 : Base::ReportAssertion(#expr, __FILE__, __LINE__))
#define BASE_ASSERT_TEXT(expr, text) ((expr) ? (void)0 : Base::ReportAssertion(text, __FILE__, __LINE__))

// Records the assertions raised while it is alive instead of reporting them.
#pragma once

#include "outside/Base/Assert.h"

#include <string>
#include <vector>

// Swaps the global assertion handler for a static function that appends each failure to a list,
// and puts the earlier handler back on destruction. That function finds its recorder through one
// static pointer, so the lifetimes of two recorders must not overlap.
struct SAssertion
{
    std::string strExpression;
    std::string strFile;
    int nLine;
};

class CAssertRecorder
{
public:
    CAssertRecorder() : m_pfnOld(Base::g_pAssertHandler)
    {
        // Set before the handler goes in, because Record uses this pointer without testing it.
        s_pActive = this;
        Base::g_pAssertHandler = &Record;
    }
    ~CAssertRecorder()
    {
        Base::g_pAssertHandler = m_pfnOld;
        s_pActive = nullptr;
    }
    CAssertRecorder(const CAssertRecorder&) = delete;
    CAssertRecorder& operator=(const CAssertRecorder&) = delete;

    const std::vector<SAssertion>& All() const { return m_aAssertions; }
    std::vector<std::string> Expressions() const
    {
        std::vector<std::string> a;
        for (const SAssertion& s : m_aAssertions)
            a.push_back(s.strExpression);
        return a;
    }
    void Clear() { m_aAssertions.clear(); }

private:
    static bool Record(const char* pszExpression, const char* pszFile, int nLine)
    {
        s_pActive->m_aAssertions.push_back({pszExpression, pszFile, nLine});
        // The callers in these tests carry on after a failed assertion with this result.
        return false;
    }

    static inline CAssertRecorder* s_pActive = nullptr;
    Base::PFN_ASSERT_HANDLER m_pfnOld;
    std::vector<SAssertion> m_aAssertions;
};

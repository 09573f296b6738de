// Helpers of the container tests: recording assertion failures, trace lines and errors.
#pragma once

#include "AssertRecorder.h"

#include "base/CString.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ContainerTest
{

// Records every failed assertion while it lives; execution goes on.
class CAssertCapture : public CAssertRecorder
{
public:
    bool Saw(const std::string& strExpression) const
    {
        std::vector<std::string> a = Expressions();
        return std::find(a.begin(), a.end(), strExpression) != a.end();
    }
    bool None() const { return All().empty(); }
};

// Collects the lines traced on one channel at up to the given level while it lives.
class CTraceCapture
{
public:
    CTraceCapture(int nChannel, int nLevel) : m_nChannel(nChannel), m_nOldLevel(Base::g_trace[nChannel])
    {
        s_pCurrent = this;
        Base::g_trace[nChannel] = nLevel;
        m_pfnOld = Base::SetTraceOutput(&Record);
    }
    ~CTraceCapture()
    {
        Base::SetTraceOutput(m_pfnOld);
        Base::g_trace[m_nChannel] = m_nOldLevel;
        s_pCurrent = nullptr;
    }

    std::u16string Text() const
    {
        std::u16string str;
        for (const auto& line : m_aLines)
            str += line;
        return str;
    }

    std::vector<std::u16string> m_aLines;

private:
    static void Record(int, int nChannel, const char16_t* pszText)
    {
        if (s_pCurrent && nChannel == s_pCurrent->m_nChannel)
            s_pCurrent->m_aLines.push_back(pszText);
    }

    int m_nChannel;
    int m_nOldLevel;
    Base::PFN_TRACE_OUTPUT m_pfnOld;
    inline static CTraceCapture* s_pCurrent = nullptr;
};

inline std::u16string ToU16(const Base::CString& str)
{
    return std::u16string(str.c_str());
}

// The message of the CError that fn throws; empty when it throws none.
template <class TFn> std::u16string ErrorTextOf(TFn fn)
{
    try
    {
        fn();
    }
    catch (const Base::CError& e)
    {
        return ToU16(e.GetMessage());
    }
    return std::u16string();
}

} // namespace ContainerTest

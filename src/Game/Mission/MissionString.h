// A mission string: a printf-style text from the mission file whose numbers are expressions,
// evaluated when the text is shown (objectives, countdowns, dialogs).
//
//   CMissionString str;
//   if (str.Read(reader, "text")) ...        // <text text="%.0f grunk"><var value="player.1.grunk"/></text>
//   Base::CString strShown = str.Format(pThread);
//
// The text is a format of the file's choosing, so it never reaches the C library's formatter:
// FormatMissionText knows "%%" and "%[flags][width][.precision]" with f, e, g, d or i (d and i
// print the truncated value), caps width and precision, bounds the output and prints anything
// else as it stands.
#pragma once

#include "base/CString.h"
#include "base/List.h"

namespace Bedrox
{
class IXmlRead;
}

namespace Util
{
class IExpression;
}

namespace Game
{

class CActionListThread;

constexpr int c_cMaxMissionStringVariables = 6;
constexpr int c_nMaxFormatWidth = 64;
constexpr int c_nMaxFormatPrecision = 32;
constexpr int c_cchMaxMissionText = 4096;

// The text with its conversions filled from the values in order (missing values print 0).
Base::CString FormatMissionText(const Base::CString& strFormat, const double* pdValues, int cValues);

class CMissionString
{
public:
    CMissionString() = default;
    CMissionString(const CMissionString&) = delete;
    CMissionString& operator=(const CMissionString&) = delete;
    ~CMissionString();

    // False, reading nothing, when the child element is absent.
    bool Read(Bedrox::IXmlRead& reader, const char* pszElement);
    // A null thread evaluates without local scope. Seven variables or more: an error and an empty text.
    Base::CString Format(CActionListThread* pThread) const;
    const Base::CString& GetText() const { return m_strText; }
    int CountVariables() const { return m_aVariables.Count(); }
    // For code and tests: the text and one compiled expression per variable text.
    void Set(const Base::CString& strText);
    void AddVariable(const Base::CString& strExpression);

private:
    Base::CString m_strText;
    Base::TList<Util::IExpression> m_aVariables;
};

} // namespace Game

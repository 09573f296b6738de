/*
 * Texts of a mission with values filled in. Read takes the text and its variables from the mission
 * file, and each variable is kept as a compiled expression owned by the string. Format evaluates
 * them in order for one script thread and passes the numbers to FormatMissionText, which replaces
 * the conversions of the text one after the other. The mission's text is not used as a printf
 * format itself: each conversion is parsed and rebuilt here.
 */
#include "Game/Mission/MissionString.h"

#include "Bedrox/XmlRead.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "outside/Util/ExpressionEval.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Game
{

namespace
{

bool IsFlag(char16_t ch)
{
    return ch == u'-' || ch == u'+' || ch == u' ' || ch == u'#' || ch == u'0';
}
bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Digits from i on, the number capped; i moves past them.
int ReadCappedNumber(const char16_t* psz, int& i, int nCap)
{
    int n = 0;
    while (IsDigit(psz[i]))
    {
        // Stops adding digits once the cap is passed, so a long run cannot overflow. With a cap of
        // 50, "1234" is read as 1, 12, 123; the 4 is skipped and 50 comes back.
        if (n <= nCap)
            n = n * 10 + (psz[i] - u'0');
        ++i;
    }
    return n > nCap ? nCap : n;
}

// One numeric conversion, formatted through a printf format string this code builds itself.
std::string FormatOne(const std::string& strFlags, int nWidth, int nPrecision, char16_t chConv, double d)
{
    // Flags "0", width 5, precision 2 and "f" give "%05.2f". A width of 0 and a precision of -1
    // mean that none was given and are left out.
    std::string strSpec = "%" + strFlags;
    if (nWidth > 0)
        strSpec += std::to_string(nWidth);
    if (nPrecision >= 0)
        strSpec += "." + std::to_string(nPrecision);
    char szOut[512];
    if (chConv == u'd' || chConv == u'i')
    {
        // Converting a double outside the range of long long is undefined, so huge values are
        // clamped first; infinities and NaN print as 0. Fractions are cut off: 2.9 prints as 2.
        long long n = 0;
        if (std::isfinite(d))
            n = d >= 9.2e18 ? 9200000000000000000LL : d <= -9.2e18 ? -9200000000000000000LL : (long long)d;
        strSpec += "lld";
        std::snprintf(szOut, sizeof(szOut), strSpec.c_str(), n);
    }
    else
    {
        strSpec += char(chConv);
        // Precision is capped and the width too, yet %f of a huge number is long: the buffer bounds it.
        std::snprintf(szOut, sizeof(szOut), strSpec.c_str(), d);
    }
    return szOut;
}

} // namespace

Base::CString FormatMissionText(const Base::CString& strFormat, const double* pdValues, int cValues)
{
    const char16_t* psz = strFormat.c_str();
    std::u16string out;
    int iValue = 0;
    auto append = [&](const std::u16string& s)
    {
        // Cuts the result at c_cchMaxMissionText; whatever comes after that is still parsed but
        // dropped.
        if (out.size() < size_t(c_cchMaxMissionText))
            out.append(s, 0, size_t(c_cchMaxMissionText) - out.size());
    };
    for (int i = 0; psz[i];)
    {
        if (psz[i] != u'%')
        {
            append(std::u16string(1, psz[i++]));
            continue;
        }
        if (psz[i + 1] == u'%')
        {
            append(u"%");
            i += 2;
            continue;
        }
        int j = i + 1;
        std::string strFlags;
        while (IsFlag(psz[j]))
        {
            // Flags beyond five are skipped without being kept, which bounds the length of the
            // format built from them.
            if (strFlags.size() < 5)
                strFlags += char(psz[j]);
            ++j;
        }
        const int nWidth = ReadCappedNumber(psz, j, c_nMaxFormatWidth);
        int nPrecision = -1;
        if (psz[j] == u'.')
        {
            ++j;
            // A "." without digits reads as precision 0, as in printf.
            nPrecision = ReadCappedNumber(psz, j, c_nMaxFormatPrecision);
        }
        const char16_t chConv = psz[j];
        if (chConv == u'f' || chConv == u'e' || chConv == u'g' || chConv == u'd' || chConv == u'i')
        {
            // A conversion with no value left prints 0; surplus values are ignored.
            const double d = iValue < cValues ? pdValues[iValue] : 0.0;
            ++iValue;
            const std::string strOne = FormatOne(strFlags, nWidth, nPrecision, chConv, d);
            append(std::u16string(strOne.begin(), strOne.end()));
            i = j + 1;
            continue;
        }
        // Not a conversion of ours: the "%" prints as it stands and the rest follows as text.
        append(u"%");
        // Only the "%" is passed over, so "%5x" comes out unchanged and uses up no value.
        ++i;
    }
    return Base::CString(out.c_str());
}

CMissionString::~CMissionString()
{
    for (int i = 0; i < m_aVariables.Count(); ++i)
        if (m_aVariables[i])
            m_aVariables[i]->Destroy();
    m_aVariables.RemoveAll();
}

void CMissionString::Set(const Base::CString& strText)
{
    m_strText = strText;
}

// The expression is compiled in lower case against the evaluator that exists at this moment, or
// none without a processor. If no expression comes back, nothing is added.
void CMissionString::AddVariable(const Base::CString& strExpression)
{
    Util::IExpressionEval* pEval =
        g_pExpressionProcessor ? g_pExpressionProcessor->GetExpressionEval() : nullptr;
    Util::IExpression* pExpression =
        Util::IExpression::CreateExpression(LowerCaseText(strExpression).ToUTF8().c_str(), pEval, 0);
    if (pExpression)
        m_aVariables.Add(pExpression);
}

// False means the element is absent and the string is unchanged. Otherwise the text is replaced,
// while variables are added to those already there.
bool CMissionString::Read(Bedrox::IXmlRead& reader, const char* pszElement)
{
    if (!reader.Begin(pszElement))
        return false;
    m_strText = reader.ReadString("text", "");
    while (reader.Begin("var"))
    {
        const Base::CString strValue = reader.ReadString("value", "");
        if (!strValue.IsEmpty())
            AddVariable(strValue);
        reader.End("var");
    }
    reader.End(pszElement);
    return true;
}

Base::CString CMissionString::Format(CActionListThread* pThread) const
{
    // Checked before anything is evaluated, because the values go into an array of exactly this
    // size.
    if (m_aVariables.Count() > c_cMaxMissionStringVariables)
    {
        ShowMissionMessage(MM_RUNNING, u"mission string has too many variables: %s", m_strText.c_str());
        return Base::CString();
    }
    double adValues[c_cMaxMissionStringVariables] = {};
    for (int i = 0; i < m_aVariables.Count(); ++i)
    {
        Util::IExpression* pExpression = m_aVariables[i];
        // Set anew before each evaluation, since the same string can be formatted for different
        // threads.
        pExpression->SetContext(pThread);
        double d = 0.0;
        const int nError = pExpression->Evaluate(d);
        // An error is reported but does not stop the text; the value still takes its place, so the
        // later ones stay with their own conversions.
        if (nError != Util::EVAL_OK)
        {
            Base::CString strExpression;
            strExpression.SetFromAnsi(pExpression->GetText(), true);
            ShowMissionMessage(MM_RUNNING, u"mission string error (%hs): %s",
                               Util::EvalErrorDescription(nError), strExpression.c_str());
        }
        adValues[i] = d;
    }
    return FormatMissionText(m_strText, adValues, m_aVariables.Count());
}

} // namespace Game

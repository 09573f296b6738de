/*
 * Turns texts sent as an id with parameters into bytes, back again, and finally into a string to
 * show. The constructors and AppendParam fill one parameter stack, which Save writes and the
 * stream constructor reads back under the same limits. For display, BuildStringText asks a sink
 * for the text by id, while FormatNetText puts the parameters into a printf-like format in order.
 * Numbers travel as decimal text and become numbers again only while being formatted.
 */
#include "outside/Wirra/NetString.h"

#include "outside/Base/NumberWords.h"

#include "base/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Wirra
{

namespace
{

Base::CString WidenAnsi(const char* psz)
{
    Base::CString str;
    str.SetFromAnsi(psz, false);
    return str;
}

std::string NarrowParam(const Base::CString& str)
{
    std::string s;
    // Each code unit from 128 up becomes one '?', so a surrogate pair gives two.
    for (int i = 0; i < str.Length(); ++i)
        s += char(str.c_str()[i] < 128 ? str.c_str()[i] : '?');
    return s;
}

} // namespace

CNetString::CNetString(int id, const Base::CString& str1) : m_id(uint16_t(id))
{
    AppendParam(str1);
}

CNetString::CNetString(int id, const Base::CString& str1, const Base::CString& str2) : m_id(uint16_t(id))
{
    AppendParam(str1);
    AppendParam(str2);
}

CNetString::CNetString(int id, int n) : m_id(uint16_t(id))
{
    AppendParam(n);
}

CNetString::CNetString(Base::CInStream& in)
{
    m_id = in.GetUShort();
    int cParams = in.GetUChar();
    if (cParams > c_cMaxParams)
    {
        // The id is already set here, so callers must check the stream's error rather than the
        // object.
        in.SetError();
        return;
    }
    for (int i = 0; i < cParams && !in.HasError(); ++i)
    {
        int cch = in.GetCompressedInt();
        // The range is checked first, so doubling cch cannot overflow, and nothing is allocated
        // for bytes that have not arrived: a cch of 1000 needs 2000 bytes left.
        if (cch < 0 || cch > c_cchMaxParam || cch * 2 > in.GetBytesLeft())
        {
            in.SetError();
            return;
        }
        std::u16string s(size_t(cch), u'\0');
        in.GetBytes(s.data(), cch * 2);
        m_aParams.Add(Base::CString(s.c_str()));
    }
}

void CNetString::AppendParam(const Base::CString& str)
{
    m_aParams.Add(str);
}

void CNetString::AppendParam(int n)
{
    m_aParams.Add(Base::CString(16, u"%d", n));
}

void CNetString::AppendParam_WordForm(int n)
{
    // 0 and 20 still become words; 21 and negative numbers go as digits.
    if (n >= 0 && n <= 20)
        m_aParams.Add(Base::IntToStr_WordForm(n, false));
    else
        AppendParam(n);
}

void CNetString::Save(Base::COutStream& out) const
{
    out.PutUShort(m_id);
    // Parameters past the limit stay in memory but are not written. With 18 held, the count byte
    // says 16 and 16 follow, which the reading constructor accepts.
    int cParams = m_aParams.Count() < c_cMaxParams ? m_aParams.Count() : c_cMaxParams;
    out.PutUChar(uint8_t(cParams));
    for (int i = 0; i < cParams; ++i)
    {
        int cch = m_aParams[i].Length() < c_cchMaxParam ? m_aParams[i].Length() : c_cchMaxParam;
        out.PutCompressedInt(uint32_t(cch));
        out.PutBytes(m_aParams[i].c_str(), cch * 2);
    }
}

bool INetStringSink::GetFormatText(Base::CString& strOut, uint16_t id, const CNetString& params)
{
    // Id 0 carries its text as it stands (a reason, a list of names); the library has no others.
    if (id == c_idPlainText)
    {
        strOut = params.CountParams() > 0 ? params.GetParam(0) : Base::CString();
        return true;
    }
    strOut = Base::CString(32, u"[text %d]", int(id));
    return false;
}

Base::CString BuildStringText(INetStringSink* pSink, const CNetString& ns)
{
    Base::CString str;
    if (pSink != nullptr && pSink->GetFormatText(str, uint16_t(ns.GetId()), ns))
        return str;
    return Base::CString(32, u"[text %d]", ns.GetId());
}

Base::CString FormatNetText(const char* pszFormat, const CNetString& params)
{
    std::string out;
    int iParam = 0;
    for (const char* p = pszFormat; *p != 0; ++p)
    {
        if (p[0] != '%')
        {
            out += *p;
            continue;
        }
        // A conversion: flags, width and precision, then s, d or f.
        const char* pEnd = p + 1;
        while (*pEnd == '0' || *pEnd == '-' || (*pEnd >= '1' && *pEnd <= '9') || *pEnd == '.')
            ++pEnd;
        char chConversion = *pEnd;
        // At most five characters may stand between the % and its letter, as in "%-10.2f".
        // Anything else copies the % alone and goes on with the next character, so "100% sure"
        // passes unchanged and uses up no parameter.
        if ((chConversion != 's' && chConversion != 'd' && chConversion != 'f') || pEnd - p > 6)
        {
            out += *p;
            continue;
        }
        std::string strSpec(p, size_t(pEnd - p + 1));
        std::string strParam =
            iParam < params.CountParams() ? NarrowParam(params.GetParam(iParam)) : std::string();
        // Widths and precisions have at most two digits: the buffer holds any result but a
        // double's longest, which is cut.
        std::string strText(strParam.size() + 512, '\0');
        // The letter picks the argument's type, which must match the single conversion in strSpec:
        // "%0.2f" with "3.14159" gives "3.14". Text without a leading number converts as 0.
        if (chConversion == 'd')
            std::snprintf(strText.data(), strText.size(), strSpec.c_str(), std::atoi(strParam.c_str()));
        else if (chConversion == 'f')
            std::snprintf(strText.data(), strText.size(), strSpec.c_str(), std::strtod(strParam.c_str(), nullptr));
        else
            std::snprintf(strText.data(), strText.size(), strSpec.c_str(), strParam.c_str());
        // Appending through c_str stops at snprintf's terminator and leaves the rest of the buffer
        // out.
        out += strText.c_str();
        ++iParam;
        // Leaves p on the conversion letter; the loop's own step moves past it.
        p = pEnd;
    }
    return WidenAnsi(out.c_str());
}

} // namespace Wirra

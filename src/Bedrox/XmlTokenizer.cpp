#include "Bedrox/XmlTokenizer.h"

#include "Bedrox/XmlRead.h"

#include "outside/Base/Unicode.h"

#include <string>
#include <string_view>

namespace Bedrox
{

namespace
{

bool IsXmlSpace(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

Base::CString MakeString(const char16_t* pchFirst, const char16_t* pchEnd)
{
    int cch = int(pchEnd - pchFirst);
    if (cch <= 0)
        return Base::CString();
    return Base::CString(cch, cch, pchFirst);
}

bool StartsWith(const char16_t* pch, const char16_t* pchEnd, const char16_t* pszPrefix)
{
    for (; *pszPrefix != 0; ++pch, ++pszPrefix)
        if (pch >= pchEnd || *pch != *pszPrefix)
            return false;
    return true;
}

struct SEntity
{
    const char16_t* pszName; // without '&', with ';'
    char16_t ch;
};

constexpr SEntity c_aEntities[] = {
    {u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"apos;", u'\''}, {u"quot;", u'"'},
};

} // namespace

Base::CString DecodeXmlDocument(const char* pb, int cb)
{
    const auto* pu = reinterpret_cast<const unsigned char*>(pb);
    if (cb >= 2 && ((pu[0] == 0xFF && pu[1] == 0xFE) || (pu[0] == 0xFE && pu[1] == 0xFF)))
    {
        bool bBigEndian = pu[0] == 0xFE;
        int cch = (cb - 2) / 2;
        if (cch <= 0)
            return Base::CString();
        Base::CString str(cch, cch, nullptr);
        char16_t* pch = str.GetWritable(0);
        for (int i = 0; i < cch; ++i)
        {
            unsigned b0 = pu[2 + 2 * i];
            unsigned b1 = pu[3 + 2 * i];
            pch[i] = char16_t(bBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
        }
        str.SetLength(cch);
        return str;
    }
    if (cb >= 3 && pu[0] == 0xEF && pu[1] == 0xBB && pu[2] == 0xBF)
    {
        pb += 3;
        cb -= 3;
    }
    if (cb <= 0)
        return Base::CString();
    std::string_view bytes(pb, size_t(cb));
    size_t cch = Base::Utf8ToUtf16(bytes, nullptr, 0);
    Base::CString str(static_cast<int>(cch), static_cast<int>(cch), nullptr);
    Base::Utf8ToUtf16(bytes, str.GetWritable(0), cch);
    str.SetLength(int(cch));
    return str;
}

CXmlTokenizer::CXmlTokenizer(const Base::CString& strText, const Base::CString& strSource,
                             IXmlReadSink* pSink)
    : m_strText(strText), m_strSource(strSource), m_pSink(pSink), m_bReportedUnclosed(false),
      m_pfnOnFormatError(nullptr), m_pFormatErrorContext(nullptr)
{
    m_pchFirst = m_strText.c_str();
    // A zero character ends the document, as the end of the text does.
    const char16_t* pchEnd = m_pchFirst + m_strText.Length();
    m_pchEnd = m_pchFirst;
    while (m_pchEnd < pchEnd && *m_pchEnd != 0)
        ++m_pchEnd;
    Rewind();
}

void CXmlTokenizer::Rewind()
{
    m_pch = m_pchFirst;
    m_node.type = XmlNodeType::None;
    m_node.strName = Base::CString();
    m_node.bEmpty = true;
    m_node.nDepth = 0;
    m_node.nPendingDepth = 0;
    m_node.aAttributes.RemoveAll();
    m_aOpenNames.RemoveAll();
    m_bReportedUnclosed = false;
}

void CXmlTokenizer::Restore(const SMark& mark)
{
    m_pch = mark.pch;
    m_node = mark.node;
    m_aOpenNames = mark.aOpenNames;
}

bool CXmlTokenizer::ReadNode()
{
    if (m_pch >= m_pchEnd)
    {
        CheckUnclosedAtEnd();
        return false;
    }
    m_node.strName = Base::CString();
    m_node.aAttributes.RemoveAll();
    m_node.bEmpty = false;
    m_node.nDepth += m_node.nPendingDepth;
    m_node.nPendingDepth = 0;

    while (m_pch < m_pchEnd)
    {
        char16_t ch = *m_pch;
        if (ch == u'<')
        {
            const char16_t* pchNext = m_pch + 1;
            if (pchNext < m_pchEnd && *pchNext == u'/')
            {
                m_pch = pchNext + 1;
                return ReadTag(TagKind::End, m_pch);
            }
            if (pchNext < m_pchEnd && (*pchNext == u'?' || *pchNext == u'!'))
            {
                if (!SkipMarkup())
                    return false;
                continue;
            }
            m_pch = pchNext;
            return ReadTag(TagKind::Start, m_pch);
        }
        ++m_pch;
        if (ch == u'>')
        {
            FormatError("'>' outside a tag");
            return true;
        }
        // Character data and blanks between tags are not read.
    }
    // Trailing text: a node with no tag, so nothing stands where the text ends.
    m_node.type = XmlNodeType::None;
    m_node.bEmpty = true;
    CheckUnclosedAtEnd();
    return true;
}

bool CXmlTokenizer::ReadTag(TagKind kind, const char16_t* pchName)
{
    while (m_pch < m_pchEnd)
    {
        char16_t ch = *m_pch;
        if (ch == u'<')
        {
            FormatError("'<' inside a tag");
            return false;
        }
        if (ch == u'>' || IsXmlSpace(ch) || (ch == u'/' && kind == TagKind::Start))
        {
            if (kind == TagKind::Start)
                return ReadStartTagRest(pchName, m_pch);
            return ReadEndTagRest(pchName, m_pch);
        }
        ++m_pch;
    }
    FormatError("the text ends inside a tag");
    return false;
}

bool CXmlTokenizer::ReadStartTagRest(const char16_t* pchName, const char16_t* pchNameEnd)
{
    if (pchNameEnd == pchName)
    {
        FormatError("a tag without a name");
        return false;
    }
    m_node.strName = MakeString(pchName, pchNameEnd);
    if (IsXmlSpace(*m_pch) || *m_pch == u'/')
    {
        if (!ReadAttributes())
            return false;
    }
    // The attribute list stops on '>', or on "/>" with the empty flag set.
    ++m_pch;
    m_node.type = XmlNodeType::Element;
    if (!m_node.bEmpty)
    {
        m_node.nPendingDepth = 1;
        m_aOpenNames.Add(m_node.strName);
    }
    return true;
}

bool CXmlTokenizer::ReadEndTagRest(const char16_t* pchName, const char16_t* pchNameEnd)
{
    while (m_pch < m_pchEnd && IsXmlSpace(*m_pch))
        ++m_pch;
    if (m_pch >= m_pchEnd)
    {
        FormatError("the text ends inside a tag");
        return false;
    }
    if (*m_pch != u'>')
    {
        FormatError("a blank inside an end tag");
        return false;
    }
    if (pchNameEnd == pchName)
    {
        FormatError("an end tag without a name");
        return false;
    }
    ++m_pch;
    m_node.strName = MakeString(pchName, pchNameEnd);
    m_node.type = XmlNodeType::EndElement;
    m_node.nPendingDepth = -1;
    CheckEndTagMatches();
    return true;
}

bool CXmlTokenizer::ReadAttributes()
{
    const char16_t* pchSegment = m_pch;
    while (m_pch < m_pchEnd)
    {
        char16_t ch = *m_pch;
        if (ch == u'=')
        {
            Base::CString strName = MakeString(pchSegment, m_pch);
            strName.TrimBoth();
            if (strName.IsEmpty())
                FormatError("an attribute without a name");
            else
            {
                for (int i = 0; i < strName.Length(); ++i)
                    if (IsXmlSpace(strName[i]))
                    {
                        FormatError("an attribute without a value");
                        break;
                    }
            }
            ++m_pch;
            SAttribute attribute;
            if (!ReadAttributeValue(attribute.strValue))
                return false;
            attribute.strName = strName.ToUTF8();
            m_node.aAttributes.Add(attribute);
            pchSegment = m_pch;
            continue;
        }
        if (ch == u'/' || ch == u'>')
        {
            for (const char16_t* pch = pchSegment; pch < m_pch; ++pch)
                if (!IsXmlSpace(*pch))
                {
                    FormatError("an attribute without a value");
                    break;
                }
            if (ch == u'>')
                return true;
            if (m_pch + 1 >= m_pchEnd || m_pch[1] != u'>')
            {
                FormatError("'/' not followed by '>' in a tag");
                return false;
            }
            m_node.bEmpty = true;
            ++m_pch;
            return true;
        }
        if (ch == u'<')
        {
            FormatError("'<' inside a tag");
            return false;
        }
        ++m_pch;
    }
    FormatError("the text ends inside a tag");
    return false;
}

bool CXmlTokenizer::ReadAttributeValue(Base::CString& strValue)
{
    while (m_pch < m_pchEnd && IsXmlSpace(*m_pch))
        ++m_pch;
    if (m_pch >= m_pchEnd)
    {
        FormatError("the text ends inside a tag");
        return false;
    }
    char16_t chQuote = *m_pch;
    if (chQuote != u'"' && chQuote != u'\'')
    {
        FormatError("an attribute value without quotes");
        return false;
    }
    const char16_t* pchValue = ++m_pch;
    while (m_pch < m_pchEnd && *m_pch != chQuote)
    {
        if (*m_pch == u'<')
        {
            FormatError("'<' in an attribute value");
            return false;
        }
        ++m_pch;
    }
    if (m_pch >= m_pchEnd)
    {
        FormatError("the text ends inside an attribute value");
        return false;
    }
    strValue = DecodeEntities(pchValue, m_pch);
    ++m_pch;
    return true;
}

Base::CString CXmlTokenizer::DecodeEntities(const char16_t* pchFirst, const char16_t* pchEnd)
{
    int cch = int(pchEnd - pchFirst);
    if (cch <= 0)
        return Base::CString();
    bool bHasEntity = false;
    for (const char16_t* pch = pchFirst; pch < pchEnd; ++pch)
        if (*pch == u'&')
        {
            bHasEntity = true;
            break;
        }
    if (!bHasEntity)
        return Base::CString(cch, cch, pchFirst);

    Base::CString strResult(cch, 0, nullptr);
    char16_t* pchOut = strResult.GetWritable(0);
    char16_t* pchOutStart = pchOut;
    const char16_t* pch = pchFirst;
    while (pch < pchEnd)
    {
        if (*pch == u'&')
        {
            const SEntity* pFound = nullptr;
            for (const SEntity& entity : c_aEntities)
                if (StartsWith(pch + 1, pchEnd, entity.pszName))
                {
                    pFound = &entity;
                    break;
                }
            if (pFound != nullptr)
            {
                *pchOut++ = pFound->ch;
                pch += 1 + std::char_traits<char16_t>::length(pFound->pszName);
                continue;
            }
        }
        *pchOut++ = *pch++;
    }
    strResult.SetLength(int(pchOut - pchOutStart));
    return strResult;
}

bool CXmlTokenizer::SkipMarkup()
{
    // m_pch stands on "<?" or "<!".
    const char16_t* pch = m_pch;
    if (pch[1] == u'?')
        return SkipPast(u"?>");
    if (StartsWith(pch, m_pchEnd, u"<!--"))
    {
        m_pch += 4;
        return SkipPast(u"-->");
    }
    if (StartsWith(pch, m_pchEnd, u"<![CDATA["))
    {
        m_pch += 9;
        return SkipPast(u"]]>");
    }
    // A DOCTYPE (or other declaration): to its '>', past an internal subset in brackets and quoted text.
    int nBrackets = 0;
    char16_t chQuote = 0;
    for (m_pch += 2; m_pch < m_pchEnd; ++m_pch)
    {
        char16_t ch = *m_pch;
        if (chQuote != 0)
        {
            if (ch == chQuote)
                chQuote = 0;
        }
        else if (ch == u'"' || ch == u'\'')
            chQuote = ch;
        else if (ch == u'[')
            ++nBrackets;
        else if (ch == u']')
            --nBrackets;
        else if (ch == u'>' && nBrackets <= 0)
        {
            ++m_pch;
            return true;
        }
    }
    FormatError("the text ends inside a declaration");
    return false;
}

bool CXmlTokenizer::SkipPast(const char16_t* pszTerminator)
{
    for (; m_pch < m_pchEnd; ++m_pch)
        if (StartsWith(m_pch, m_pchEnd, pszTerminator))
        {
            m_pch += std::char_traits<char16_t>::length(pszTerminator);
            return true;
        }
    FormatError(pszTerminator[0] == u'?'   ? "the text ends inside a processing instruction"
                : pszTerminator[0] == u'-' ? "the text ends inside a comment"
                                           : "the text ends inside a CDATA section");
    return false;
}

void CXmlTokenizer::CheckEndTagMatches()
{
    if (m_aOpenNames.IsEmpty())
    {
        FormatError("an end tag without a start tag");
        return;
    }
    if (!(m_aOpenNames.GetLast() == m_node.strName))
        FormatError("an end tag that does not match its start tag");
    m_aOpenNames.RemoveLast();
}

void CXmlTokenizer::CheckUnclosedAtEnd()
{
    if (m_bReportedUnclosed || m_aOpenNames.IsEmpty())
        return;
    m_bReportedUnclosed = true;
    FormatError("an element is not closed");
}

void CXmlTokenizer::FormatError(const char* pszWhat)
{
    int nLine = 1;
    const char16_t* pchStop = m_pch < m_pchEnd ? m_pch : m_pchEnd;
    for (const char16_t* pch = m_pchFirst; pch < pchStop; ++pch)
        if (*pch == u'\n')
            ++nLine;
    Base::CString strText(1000, u"XML format error: %S (line %d of %s)", pszWhat, nLine, m_strSource.c_str());
    if (m_pfnOnFormatError != nullptr)
        m_pfnOnFormatError(m_pFormatErrorContext, strText);
    if (m_pSink != nullptr)
        m_pSink->OnError(strText);
}

} // namespace Bedrox

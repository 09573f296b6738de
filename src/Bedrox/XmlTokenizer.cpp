/*
 * Decodes the bytes of an XML document to UTF-16 and cuts the text into start and end tags, one
 * node at a time, without building a tree. The current node and the position m_pch are all that
 * changes while reading, so a mark of both lets a reader look ahead and return. ReadNode wraps
 * ReadNextNode, which scans a tag and calls ReadAttributes at the first space after its name. A
 * false from the inner methods travels up to ReadNode, which then ends the document.
 */
#include "Bedrox/XmlTokenizer.h"

#include "Bedrox/XmlRead.h"

#include "outside/Base/Unicode.h"

#include <string_view>

namespace Bedrox
{

namespace
{

Base::CString MakeString(const char16_t* pchFirst, const char16_t* pchEnd)
{
    int cch = int(pchEnd - pchFirst);
    if (cch <= 0)
        return Base::CString();
    return Base::CString(cch, cch, pchFirst);
}

} // namespace

// Chooses the encoding by the leading bytes alone: FF FE means little-endian UTF-16, anything else
// is read as UTF-8, with a leading EF BB BF dropped. An encoding named in the XML declaration has
// no effect.
Base::CString DecodeXmlDocument(const char* pb, int cb)
{
    const auto* pu = reinterpret_cast<const unsigned char*>(pb);
    if (cb >= 2 && pu[0] == 0xFF && pu[1] == 0xFE)
    {
        // An odd byte at the end is dropped: with cb 7, two bytes are the mark and (7 - 2) / 2
        // gives 2 characters.
        int cch = (cb - 2) / 2;
        if (cch <= 0)
            return Base::CString();
        Base::CString str(cch, cch, nullptr);
        char16_t* pch = str.GetWritable(0);
        for (int i = 0; i < cch; ++i)
            pch[i] = char16_t(pu[2 + 2 * i] | (unsigned(pu[3 + 2 * i]) << 8));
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
    : m_strText(strText), m_strSource(strSource), m_pSink(pSink)
{
    // The read position points into m_strText, so that string must stay unchanged while the
    // tokenizer is in use.
    m_pchFirst = m_strText.c_str();
    // A zero character ends the document, as the end of the text does; read on, it would give
    // the same empty node forever.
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
}

// Puts back the whole node along with the position, since nPendingDepth belongs to the tag just
// read; moving m_pch alone would throw off the later depths.
void CXmlTokenizer::Restore(const SMark& mark)
{
    m_pch = mark.pch;
    m_node = mark.node;
}

bool CXmlTokenizer::ReadNode()
{
    // At the text's end, or at a malformed tag, which ends the text, no node stays current: a
    // reader looking for elements would otherwise take the last one again and again.
    if (m_pch < m_pchEnd && ReadNextNode())
        return true;
    m_pch = m_pchEnd;
    m_node.type = XmlNodeType::None;
    m_node.strName = Base::CString();
    m_node.aAttributes.RemoveAll();
    m_node.bEmpty = true;
    m_node.nPendingDepth = 0;
    return false;
}

bool CXmlTokenizer::ReadNextNode()
{
    m_node.strName = Base::CString();
    m_node.aAttributes.RemoveAll();
    m_node.bEmpty = false;
    // A tag changes the depth only when the next node is read. In <a><b/></a>, a has depth 0 and
    // leaves 1 pending, b has depth 1 and leaves 0, and the end tag of a still reports 1 and
    // leaves -1. An end tag thus stands one deeper than its start tag.
    m_node.nDepth += m_node.nPendingDepth;
    m_node.nPendingDepth = 0;

    TagKind kind = TagKind::None;
    const char16_t* pchName = nullptr;
    bool bNameEnded = false;
    for (;;)
    {
        if (m_pch >= m_pchEnd)
        {
            // Text after the last tag is no element: the node stands for nothing.
            m_node.type = XmlNodeType::None;
            m_node.bEmpty = true;
            return true;
        }
        char16_t ch = *m_pch;
        if (ch == u'<')
        {
            if (kind != TagKind::None)
            {
                FormatError();
                return false;
            }
            ++m_pch;
            if (m_pch < m_pchEnd && *m_pch == u'/')
            {
                kind = TagKind::End;
                pchName = ++m_pch;
            }
            else if (m_pch < m_pchEnd && *m_pch == u'?')
                SkipPastNextGreater();
            else
            {
                kind = TagKind::Start;
                pchName = m_pch;
            }
            continue;
        }
        if (ch == u' ')
        {
            if (kind == TagKind::End)
            {
                FormatError();
                return false;
            }
            if (kind == TagKind::Start && !bNameEnded)
            {
                m_node.strName = MakeString(pchName, m_pch);
                bNameEnded = true;
                ++m_pch;
                // On success m_pch stands on the closing > or just behind a slash, and this loop
                // goes on to finish the tag.
                if (!ReadAttributes())
                    return false;
                continue;
            }
            ++m_pch;
            continue;
        }
        if (ch == u'>')
        {
            if (kind == TagKind::Start)
            {
                // Without a space before it, as in <a/>, the slash is still part of the scanned
                // name and has to be cut off, leaving a.
                bool bSlash = m_pch > pchName && m_pch[-1] == u'/';
                if (!bNameEnded)
                    m_node.strName = MakeString(pchName, bSlash ? m_pch - 1 : m_pch);
                if (bSlash)
                    m_node.bEmpty = true;
                ++m_pch;
                m_node.type = XmlNodeType::Element;
                if (!m_node.bEmpty)
                    m_node.nPendingDepth = 1;
                return true;
            }
            if (kind == TagKind::End)
            {
                m_node.strName = MakeString(pchName, m_pch);
                ++m_pch;
                m_node.type = XmlNodeType::EndElement;
                m_node.nPendingDepth = -1;
                return true;
            }
            // A stray > between tags is reported but does not end the document; having stepped
            // past it, the next call goes on behind it.
            ++m_pch;
            FormatError();
            m_node.type = XmlNodeType::None;
            return true;
        }
        ++m_pch;
    }
}

bool CXmlTokenizer::ReadAttributes()
{
    const char16_t* pchSegment = m_pch;
    for (;;)
    {
        if (m_pch >= m_pchEnd)
            return false;
        char16_t ch = *m_pch;
        if (ch == u'=')
        {
            // The name is whatever stands between the previous value's closing quote and this
            // equals sign, trimmed: in a="1" b="2" the second segment is a space and b.
            Base::CString strName = MakeString(pchSegment, m_pch);
            strName.TrimBoth();
            ++m_pch;
            SAttribute attribute;
            if (!ReadAttributeValue(attribute.strValue))
                return false;
            attribute.strName = strName.ToUTF8();
            m_node.aAttributes.Add(attribute);
            pchSegment = m_pch;
            continue;
        }
        if (ch == u'/')
        {
            m_node.bEmpty = true;
            ++m_pch;
            return true;
        }
        if (ch == u'>')
            return true;
        if (ch == u'<')
        {
            FormatError();
            return false;
        }
        ++m_pch;
    }
}

bool CXmlTokenizer::ReadAttributeValue(Base::CString& strValue)
{
    while (m_pch < m_pchEnd && *m_pch != u'"')
        ++m_pch;
    if (m_pch >= m_pchEnd)
        return false;
    const char16_t* pchValue = ++m_pch;
    while (m_pch < m_pchEnd && *m_pch != u'"')
    {
        if (*m_pch == u'<' || *m_pch == u'>')
        {
            FormatError();
            return false;
        }
        ++m_pch;
    }
    strValue = DecodeEntities(MakeString(pchValue, m_pch));
    // With no closing quote the value runs to the end of the text and still counts as read;
    // ReadAttributes then meets the end and fails the tag.
    if (m_pch < m_pchEnd)
        ++m_pch;
    return true;
}

Base::CString CXmlTokenizer::DecodeEntities(const Base::CString& strValue)
{
    Base::CString str = strValue;
    for (int i = 0; i < str.Length();)
    {
        if (str[i] != u'&')
        {
            ++i;
            continue;
        }
        // The letter after the ampersand picks the entities to look for; &apos; and &amp; share
        // the a, so both are tried. Numeric references such as &#65; match no case and stay as
        // written. An ampersand at the very end gives 0 here and is left alone too.
        char16_t chNext = i + 1 < str.Length() ? str[i + 1] : 0;
        switch (chNext)
        {
        case u'q':
            str.SearchAndReplace(u"&quot;", u"\"");
            break;
        case u'a':
            str.SearchAndReplace(u"&apos;", u"'");
            str.SearchAndReplace(u"&amp;", u"&");
            break;
        case u'g':
            str.SearchAndReplace(u"&gt;", u">");
            break;
        case u'l':
            str.SearchAndReplace(u"&lt;", u"<");
            break;
        default:
            break;
        }
        i += 2;
    }
    return str;
}

void CXmlTokenizer::SkipPastNextGreater()
{
    while (m_pch < m_pchEnd && *m_pch != u'>')
        ++m_pch;
    if (m_pch < m_pchEnd)
        ++m_pch;
}

// Only reports; the caller decides whether the document ends. A sink may exit or throw, and then
// nothing after this call runs.
void CXmlTokenizer::FormatError()
{
    if (m_pSink != nullptr)
        m_pSink->OnError(u"XML format error");
}

} // namespace Bedrox

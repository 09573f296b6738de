#pragma once
// CXmlTokenizer: the node scanner under IXmlRead. It walks the document text one tag at a time:
// start tags (with their attributes, entities decoded), end tags; declarations, processing
// instructions, comments, CDATA sections, a DOCTYPE and character data are skipped.
//
//   CXmlTokenizer tok(strText, strSourceName, pSink);
//   while (tok.ReadNode())
//       if (tok.Type() == XmlNodeType::Element) ... tok.Name(), tok.Attributes() ...
//
// Malformed text is reported to the sink as "XML format error: <what> (line N of <source>)".
// The first element has depth 0; a start tag that is not empty adds 1 for the nodes after it, an
// end tag takes 1 away for the nodes after it (so an end tag has the depth of its element's content).
#include "base/CString.h"
#include "base/Stack.h"

namespace Bedrox
{

class IXmlReadSink;

struct SAttribute
{
    Base::CAnsiString strName; // UTF-8, trimmed
    Base::CString strValue;    // entities decoded
};

enum class XmlNodeType
{
    None = 0,
    Element = 1,
    EndElement = 2,
};

// Everything a search saves and restores along with the read position.
struct SXmlNode
{
    XmlNodeType type = XmlNodeType::None;
    Base::CString strName;
    bool bEmpty = true;
    int nDepth = 0;
    int nPendingDepth = 0;
    Base::TStack<SAttribute> aAttributes;
};

// A document's bytes as text: UTF-16 after its byte-order mark (either order), else UTF-8 with or
// without its mark (bytes that are no UTF-8 read as Latin-1).
Base::CString DecodeXmlDocument(const char* pb, int cb);

class CXmlTokenizer
{
public:
    CXmlTokenizer(const Base::CString& strText, const Base::CString& strSource, IXmlReadSink* pSink);

    void SetSink(IXmlReadSink* pSink) { m_pSink = pSink; }
    // Back to the first character, no node read.
    void Rewind();

    // Reads the next node; false at the end of the text or after a format error inside a tag.
    bool ReadNode();

    XmlNodeType Type() const { return m_node.type; }
    const Base::CString& Name() const { return m_node.strName; }
    bool IsEmpty() const { return m_node.bEmpty; }
    int Depth() const { return m_node.nDepth; }
    const Base::TStack<SAttribute>& Attributes() const { return m_node.aAttributes; }

    // The read position with the node record, for a search that may have to go back.
    struct SMark
    {
        const char16_t* pch;
        SXmlNode node;
        Base::TStack<Base::CString> aOpenNames;
    };
    SMark Save() const { return SMark{m_pch, m_node, m_aOpenNames}; }
    void Restore(const SMark& mark);

    // Called for every format error with its text; the reader uses it to keep the first one.
    using PFN_ON_FORMAT_ERROR = void (*)(void* pContext, const Base::CString& strText);
    void SetFormatErrorHook(PFN_ON_FORMAT_ERROR pfn, void* pContext)
    {
        m_pfnOnFormatError = pfn;
        m_pFormatErrorContext = pContext;
    }

    // Replaces the five predefined entities in one pass, left to right; any other '&' stays.
    static Base::CString DecodeEntities(const char16_t* pchFirst, const char16_t* pchEnd);

private:
    enum class TagKind
    {
        None,
        Start,
        End,
    };

    bool ReadTag(TagKind kind, const char16_t* pchName);
    bool ReadStartTagRest(const char16_t* pchName, const char16_t* pchNameEnd);
    bool ReadEndTagRest(const char16_t* pchName, const char16_t* pchNameEnd);
    bool ReadAttributes();
    bool ReadAttributeValue(Base::CString& strValue);
    bool SkipMarkup();
    bool SkipPast(const char16_t* pszTerminator);
    void CheckEndTagMatches();
    void CheckUnclosedAtEnd();
    void FormatError(const char* pszWhat);

    Base::CString m_strText;
    Base::CString m_strSource;
    const char16_t* m_pchFirst;
    const char16_t* m_pchEnd; // one past the last character (the first zero character ends the text)
    const char16_t* m_pch;
    IXmlReadSink* m_pSink;
    SXmlNode m_node;
    // Names of the open elements, innermost last, to tell a mismatched end tag.
    Base::TStack<Base::CString> m_aOpenNames;
    bool m_bReportedUnclosed;
    PFN_ON_FORMAT_ERROR m_pfnOnFormatError;
    void* m_pFormatErrorContext;
};

} // namespace Bedrox

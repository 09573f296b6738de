#pragma once
// CXmlTokenizer: the node scanner under IXmlRead. It walks the document text one tag at a time,
// in the small grammar that mission and map files are written for:
// - start tags '<' name [attributes] '>', empty when '/' stands right before the '>';
// - end tags '<' '/' name '>'; "<?...>" is skipped up to its '>';
// - only a space (U+0020) ends an element name, so a tab or line break after the name belongs
//   to it, and "<!--" opens a start tag named "!--";
// - an attribute is its trimmed name, '=' and a value between double quotes (single quotes do
//   not delimit); text in a tag without '=' is ignored;
// - the entities &lt; &gt; &amp; &apos; &quot; in values; character data is never read.
//
//   CXmlTokenizer tok(strText, strSourceName, pSink);
//   while (tok.ReadNode())
//       if (tok.Type() == XmlNodeType::Element) ... tok.Name(), tok.Attributes() ...
//
// A '<' inside a tag, a space in an end tag, a '>' outside a tag and a '<' or '>' in a value
// are reported to the sink as "XML format error".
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

// A document's bytes as text: UTF-16 little-endian after its byte-order mark, else 8-bit text
// (UTF-8 with or without its mark; bytes that are no UTF-8 read as Latin-1). Big-endian UTF-16
// is not recognised.
Base::CString DecodeXmlDocument(const char* pb, int cb);

class CXmlTokenizer
{
public:
    CXmlTokenizer(const Base::CString& strText, const Base::CString& strSource, IXmlReadSink* pSink);

    void SetSink(IXmlReadSink* pSink) { m_pSink = pSink; }
    // Back to the first character, no node read.
    void Rewind();

    // Reads the next node; false at the end of the text or after a format error inside a tag,
    // which ends the text (the node is then of type None).
    // The text's end (or a zero character, which ends it) gives one last node of type None.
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
    };
    SMark Save() const { return SMark{m_pch, m_node}; }
    void Restore(const SMark& mark);

    // Each '&' followed by q, a, g or l replaces that entity (a: "&apos;", then "&amp;") all over
    // the value; the scan goes on two characters behind the '&' in the value as it then stands,
    // so "&amp;lt;" gives "&lt;". Any other '&' stays.
    static Base::CString DecodeEntities(const Base::CString& strValue);

private:
    enum class TagKind
    {
        None,
        Start,
        End,
    };

    bool ReadNextNode();
    bool ReadAttributes();
    bool ReadAttributeValue(Base::CString& strValue);
    void SkipPastNextGreater();
    void FormatError();

    Base::CString m_strText;
    Base::CString m_strSource;
    const char16_t* m_pchFirst;
    const char16_t* m_pchEnd; // one past the last character (the first zero character ends the text)
    const char16_t* m_pch;
    IXmlReadSink* m_pSink;
    SXmlNode m_node;
};

} // namespace Bedrox

// Reads outside bytes as an XML document: every node through the scanner, then a walk of the pull
// reader over the elements the scanner saw, with every getter on every attribute. A document whose
// tags do not balance must have been reported to the sink.
#include "FuzzSupport.h"
#include "Bedrox/XmlRead.h"
#include "Bedrox/XmlTokenizer.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

class CCountingSink : public Bedrox::IXmlReadSink
{
public:
    void OnError(Base::CString) override { ++m_cErrors; }
    int m_cErrors = 0;
};

struct SElement
{
    std::string strName;
    std::vector<std::string> aAttributes;
    std::vector<SElement> aChildren;
};

std::string Utf8(const Base::CString& str)
{
    Base::CAnsiString s = str.ToUTF8();
    return std::string(s.c_str(), size_t(s.Length()));
}

// The element tree as the scanner sees it; false when the tags do not balance.
bool ScanTree(Bedrox::CXmlTokenizer& tok, SElement& top)
{
    std::vector<SElement*> aOpen{&top};
    std::vector<std::string> aOpenNames;
    bool bBalanced = true;
    int cNodes = 0;
    while (tok.ReadNode() && ++cNodes < 100000)
    {
        if (tok.Type() == Bedrox::XmlNodeType::Element)
        {
            SElement element;
            element.strName = Utf8(tok.Name());
            for (int i = 0; i < tok.Attributes().Count(); ++i)
                element.aAttributes.push_back(tok.Attributes()[i].strName.c_str());
            aOpen.back()->aChildren.push_back(element);
            if (!tok.IsEmpty())
            {
                aOpen.push_back(&aOpen.back()->aChildren.back());
                aOpenNames.push_back(Utf8(tok.Name()));
            }
        }
        else if (tok.Type() == Bedrox::XmlNodeType::EndElement)
        {
            if (aOpenNames.empty() || aOpenNames.back() != Utf8(tok.Name()))
                bBalanced = false;
            if (!aOpenNames.empty())
            {
                aOpenNames.pop_back();
                aOpen.pop_back();
            }
        }
    }
    return bBalanced && aOpenNames.empty();
}

void Walk(Bedrox::IXmlRead& reader, const SElement& element, int nDepth, int& cSteps)
{
    for (const SElement& child : element.aChildren)
    {
        if (++cSteps > 20000 || nDepth > 64)
            return;
        if (!reader.Begin(child.strName.c_str()))
            continue;
        for (const std::string& strAttribute : child.aAttributes)
        {
            const char* psz = strAttribute.c_str();
            reader.GetAttribute(psz);
            reader.ReadInt(psz, 0);
            reader.ReadFloat(psz, 0.0f);
            reader.ReadDouble(psz);
            reader.ReadString(psz, "default");
            Base::CInBuffer buffer;
            reader.ReadBytes(buffer, psz);
        }
        reader.ReadString("surely-missing");
        Walk(reader, child, nDepth + 1, cSteps);
        reader.End(child.strName.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();

    CCountingSink scanSink;
    Bedrox::CXmlTokenizer tok(Bedrox::DecodeXmlDocument(reinterpret_cast<const char*>(pData), int(cb)),
                              u"fuzz.xml", &scanSink);
    SElement top;
    if (!ScanTree(tok, top) && scanSink.m_cErrors == 0)
        std::abort(); // tags that do not balance went unreported

    CCountingSink walkSink;
    Base::CInBuffer buffer(pData, int(cb));
    std::unique_ptr<Bedrox::IXmlRead> pReader(Bedrox::IXmlRead::Create(buffer, &walkSink, u"fuzz.xml"));
    // The reader starts inside the top element when it is "root".
    const SElement& start =
        !top.aChildren.empty() && top.aChildren[0].strName == "root" ? top.aChildren[0] : top;
    int cSteps = 0;
    Walk(*pReader, start, 0, cSteps);
    pReader->Restart();
    Walk(*pReader, start, 0, cSteps);
    return 0;
}

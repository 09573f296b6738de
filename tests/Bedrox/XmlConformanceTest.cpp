// The XML reader against libxml2: each document of tests/data/xml is read by our scanner and by
// xmllint, both written out in canonical form (attributes sorted, empty elements opened and
// closed, processing instructions left out), and the pull reader then walks the same tree and must
// find every element and attribute value. The reader's grammar is its own (a comment is an
// element, only a space ends a name, single quotes do not delimit, '>' may not stand in a value),
// so the documents keep to what both grammars read alike: elements, attributes in double quotes,
// the five entities, declarations and processing instructions, no comments, no character data,
// and no tab or line break inside a value or right after a name.
#include "Bedrox/XmlRead.h"
#include "Bedrox/XmlTokenizer.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace Bedrox;

namespace
{

std::string Utf8(const Base::CString& str)
{
    Base::CAnsiString s = str.ToUTF8();
    return std::string(s.c_str(), size_t(s.Length()));
}

struct SElement
{
    std::string strName;
    std::vector<std::pair<std::string, std::string>> aAttributes;
    std::vector<SElement> aChildren;
};

std::string EscapeCanonical(const std::string& strValue)
{
    std::string s;
    for (char ch : strValue)
    {
        switch (ch)
        {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += ch;
            break;
        }
    }
    return s;
}

void WriteCanonical(const SElement& element, std::string& out)
{
    out += "<" + element.strName;
    auto aSorted = element.aAttributes;
    std::sort(aSorted.begin(), aSorted.end());
    for (const auto& [strName, strValue] : aSorted)
        out += " " + strName + "=\"" + EscapeCanonical(strValue) + "\"";
    out += ">";
    for (const SElement& child : element.aChildren)
        WriteCanonical(child, out);
    out += "</" + element.strName + ">";
}

// The document's top element as the scanner sees it.
SElement ScanDocument(const std::string& strBytes, IXmlReadSink* pSink)
{
    CXmlTokenizer tok(DecodeXmlDocument(strBytes.data(), int(strBytes.size())), u"doc", pSink);
    SElement top;
    std::vector<SElement*> aOpen{&top};
    while (tok.ReadNode())
    {
        if (tok.Type() == XmlNodeType::Element)
        {
            SElement element{Utf8(tok.Name()), {}, {}};
            for (int i = 0; i < tok.Attributes().Count(); ++i)
                element.aAttributes.emplace_back(tok.Attributes()[i].strName.c_str(),
                                                 Utf8(tok.Attributes()[i].strValue));
            aOpen.back()->aChildren.push_back(element);
            if (!tok.IsEmpty())
                aOpen.push_back(&aOpen.back()->aChildren.back());
        }
        else if (tok.Type() == XmlNodeType::EndElement && aOpen.size() > 1)
            aOpen.pop_back();
    }
    return top.aChildren.empty() ? SElement{} : top.aChildren[0];
}

std::string RunXmllint(const std::string& strPath)
{
    std::string strCommand = "xmllint --noblanks --c14n '" + strPath + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pPipe(popen(strCommand.c_str(), "r"), pclose);
    std::string strOut;
    char ab[4096];
    size_t cb;
    while (pPipe && (cb = fread(ab, 1, sizeof(ab), pPipe.get())) > 0)
        strOut.append(ab, cb);
    // What our reader skips, and the line breaks between top-level nodes.
    strOut = std::regex_replace(strOut, std::regex("<!--[\\s\\S]*?-->"), "");
    strOut = std::regex_replace(strOut, std::regex("<\\?[\\s\\S]*?\\?>"), "");
    strOut.erase(std::remove(strOut.begin(), strOut.end(), '\n'), strOut.end());
    return strOut;
}

bool HasXmllint()
{
    return std::system("xmllint --version > /dev/null 2>&1") == 0;
}

class CRecordingSink : public IXmlReadSink
{
public:
    void OnError(Base::CString strText) override { m_aErrors.push_back(Utf8(strText)); }
    std::vector<std::string> m_aErrors;
};

// Walks the reader along the tree, comparing every attribute it reads.
void WalkAndCompare(IXmlRead& reader, const SElement& element, const std::string& strPath)
{
    for (const SElement& child : element.aChildren)
    {
        std::string strChildPath = strPath + "/" + child.strName;
        ASSERT_TRUE(reader.Begin(child.strName.c_str())) << strChildPath;
        for (const auto& [strName, strValue] : child.aAttributes)
            EXPECT_EQ(Utf8(reader.ReadString(strName.c_str(), "")), strValue)
                << strChildPath << " @" << strName;
        WalkAndCompare(reader, child, strChildPath);
        reader.End(child.strName.c_str());
    }
}

TEST(XmlConformance, SameElementsAttributesAndValuesAsLibxml2)
{
    if (!HasXmllint())
        GTEST_SKIP() << "xmllint is not installed";
    std::vector<std::filesystem::path> aFiles;
    for (const auto& entry : std::filesystem::directory_iterator(GRUNK_TEST_DATA_DIR "/xml"))
        if (entry.path().extension() == ".xml")
            aFiles.push_back(entry.path());
    std::sort(aFiles.begin(), aFiles.end());
    ASSERT_GE(aFiles.size(), 5u);

    for (const auto& path : aFiles)
    {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

        CRecordingSink sink;
        SElement root = ScanDocument(strBytes, &sink);
        std::string strOurs;
        WriteCanonical(root, strOurs);
        EXPECT_EQ(strOurs, RunXmllint(path.string()));

        Base::CInBuffer buffer(strBytes.data(), int(strBytes.size()));
        std::unique_ptr<IXmlRead> pReader(IXmlRead::Create(buffer, &sink, u"doc"));
        WalkAndCompare(*pReader, root, "root");
        pReader->End("root");
        EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
    }
}

} // namespace

#include "Bedrox/XmlRead.h"

#include "base/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Bedrox;

namespace
{

std::string ToUtf8(const Base::CString& str)
{
    Base::CAnsiString strUtf8 = str.ToUTF8();
    return std::string(strUtf8.c_str(), size_t(strUtf8.Length()));
}

class CRecordingSink : public IXmlReadSink
{
public:
    void OnError(Base::CString strText) override { m_aErrors.push_back(ToUtf8(strText)); }
    std::vector<std::string> m_aErrors;
};

struct XmlReadTest : ::testing::Test
{
    std::unique_ptr<IXmlRead> Read(const std::string& strDocument)
    {
        Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
        return std::unique_ptr<IXmlRead>(IXmlRead::Create(buffer, &sink, u"test.xml"));
    }
    CRecordingSink sink;
};

TEST_F(XmlReadTest, WalksNestedElementsAndReadsTypedAttributes)
{
    auto p = Read("<?xml version=\"1.0\"?>\n<root>\n <players count=\"2\">\n"
                  "  <player name=\"Ann\" team=\"1\" speed=\"1.5\"/>\n"
                  "  <player name=\"Bob\" team=\"2\" speed=\"2.25\"><unit x=\"7\"/></player>\n"
                  " </players>\n</root>\n");
    p->BeginRequired("players");
    EXPECT_EQ(p->ReadInt("count"), 2);
    std::vector<std::string> aNames;
    while (p->Begin("player"))
    {
        aNames.push_back(ToUtf8(p->ReadString("name")));
        EXPECT_EQ(p->ReadInt("team"), int(aNames.size()));
        EXPECT_DOUBLE_EQ(p->ReadDouble("speed"), aNames.size() == 1 ? 1.5 : 2.25);
        if (p->Begin("unit"))
        {
            EXPECT_EQ(p->ReadInt("x"), 7);
            p->End("unit");
        }
        p->End("player");
    }
    p->End("players");
    EXPECT_EQ(aNames, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
    EXPECT_TRUE(p->GetErrorText().IsEmpty());
}

TEST_F(XmlReadTest, TopElementNotNamedRootLeavesNothingEntered)
{
    auto p = Read("<map width=\"5\"/>");
    p->BeginRequired("players");
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0], "\"players\" is missing while reading test.xml");
    EXPECT_EQ(ToUtf8(p->GetErrorText()), sink.m_aErrors[0]);
}

TEST_F(XmlReadTest, EmptyElementsWithAndWithoutBlankBeforeSlash)
{
    for (const char* pszElement : {"<a b=\"1\"/>", "<a b=\"1\" />", "<a\tb=\"1\"\n/>"})
    {
        SCOPED_TRACE(pszElement);
        sink.m_aErrors.clear();
        auto p = Read(std::string("<root>") + pszElement + "<c x=\"2\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        EXPECT_EQ(p->ReadInt("b"), 1);
        EXPECT_FALSE(p->Begin("c")) << "an empty element has no children";
        p->End("a");
        // End of an empty element does not move on: the sibling is still ahead.
        ASSERT_TRUE(p->Begin("c"));
        EXPECT_EQ(p->ReadInt("x"), 2);
        p->End("c");
        p->End("root");
        EXPECT_TRUE(sink.m_aErrors.empty());
    }
}

TEST_F(XmlReadTest, NamesEndAtAnyWhiteSpaceAndAtSlash)
{
    auto p = Read("<root><a\nb=\"1\"></a><c/><d\r\n  e = \"3\"\t/></root>");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("b"), 1);
    p->End("a");
    ASSERT_TRUE(p->Begin("c"));
    p->End("c");
    ASSERT_TRUE(p->Begin("d"));
    EXPECT_EQ(p->ReadInt("e"), 3);
    p->End("d");
    EXPECT_TRUE(sink.m_aErrors.empty());
}

TEST_F(XmlReadTest, EntitiesAreDecodedInOnePass)
{
    struct SCase
    {
        const char* pszValue;
        const char* pszDecoded;
    };
    const SCase aCases[] = {
        {"&lt;&gt;", "<>"},
        {"&amp;lt;", "&lt;"},
        {"&quot;&apos;&amp;", "\"'&"},
        {"a &amp; b &lt; c", "a & b < c"},
        {"&x; &nbsp;", "&x; &nbsp;"},
        {"&amp", "&amp"},
        {"x&", "x&"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszValue);
        auto p = Read(std::string("<root><a v=\"") + c.pszValue + "\"/></root>");
        ASSERT_TRUE(p->Begin("a"));
        EXPECT_EQ(ToUtf8(p->ReadString("v")), c.pszDecoded);
    }
}

TEST_F(XmlReadTest, SingleQuotedValues)
{
    auto p = Read("<root><a v='say \"hi\"' w=\"it's\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(ToUtf8(p->ReadString("v")), "say \"hi\"");
    EXPECT_EQ(ToUtf8(p->ReadString("w")), "it's");
}

TEST_F(XmlReadTest, ReadBytesTakesLettersAToPAsDigits)
{
    auto p = Read("<root><a ok=\"aaff\" odd=\"aaf\" bad=\"az\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    Base::CInBuffer buffer;
    p->ReadBytes(buffer, "ok");
    ASSERT_EQ(buffer.GetBytesLeft(), 2);
    EXPECT_EQ(buffer.GetUChar(), 0x00);
    EXPECT_EQ(buffer.GetUChar(), 0x55);
    EXPECT_TRUE(sink.m_aErrors.empty());

    Base::CInBuffer untouched("xyz", 3);
    p->ReadBytes(untouched, "odd");
    p->ReadBytes(untouched, "bad");
    EXPECT_EQ(untouched.GetBytesLeft(), 3);
    ASSERT_EQ(sink.m_aErrors.size(), 2u);
    EXPECT_EQ(sink.m_aErrors[0], "\"odd\" is invalid (while reading test.xml)");
    EXPECT_EQ(sink.m_aErrors[1], "\"bad\" is invalid (while reading test.xml)");
}

TEST_F(XmlReadTest, MissingAttributeMessageNamesThePath)
{
    auto p = Read("<root><map><a/></map><b empty=\"\"/></root>");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("left", 7), 7);
    EXPECT_EQ(ToUtf8(p->ReadString("left", "dflt")), "dflt");
    EXPECT_TRUE(sink.m_aErrors.empty()) << "the forms with a default report nothing";
    EXPECT_EQ(p->ReadInt("left"), 0);
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0], "\"left\" is missing from \"root/map\" while reading test.xml");
    p->BeginRequired("b");
    EXPECT_EQ(sink.m_aErrors.back(), "\"b\" is missing from \"root/map\" while reading test.xml");
    p->End("map");
    ASSERT_TRUE(p->Begin("b"));
    EXPECT_TRUE(p->GetAttribute("empty").IsEmpty());
    EXPECT_EQ(sink.m_aErrors.back(), "\"empty\" is missing from \"root/b\" while reading test.xml");
    EXPECT_EQ(ToUtf8(p->GetErrorText()), sink.m_aErrors[0]) << "the first error is kept";
}

TEST_F(XmlReadTest, PathTextKeepsTheLastFourNames)
{
    auto p = Read("<root><a><b><c><d/></c></b></a></root>");
    for (const char* psz : {"a", "b", "c", "d"})
        ASSERT_TRUE(p->Begin(psz));
    p->ReadString("x");
    EXPECT_EQ(sink.m_aErrors.back(), "\"x\" is missing from \"a/b/c/d\" while reading test.xml");
}

TEST_F(XmlReadTest, FirstOfTwoEqualAttributesWinsAndEndHidesParentAttributes)
{
    auto p = Read("<root><p a=\"1\" a=\"2\"><c/></p></root>");
    ASSERT_TRUE(p->Begin("p"));
    EXPECT_EQ(p->ReadInt("a"), 1);
    ASSERT_TRUE(p->Begin("c"));
    p->End("c");
    EXPECT_EQ(p->ReadInt("a", -1), -1);
}

TEST_F(XmlReadTest, FailedBeginLeavesTheNextSiblingCurrent)
{
    auto p = Read("<root><players><player n=\"1\"/><player n=\"2\"></player><note k=\"5\"/></players>"
                  "<map w=\"3\"/></root>");
    ASSERT_TRUE(p->Begin("players"));
    int cPlayers = 0;
    while (p->Begin("player"))
    {
        ++cPlayers;
        EXPECT_EQ(p->ReadInt("n"), cPlayers);
        p->End("player");
    }
    EXPECT_EQ(cPlayers, 2);
    // The sibling the failed search met is current, not entered: only its own name enters it.
    EXPECT_FALSE(p->Begin("other"));
    ASSERT_TRUE(p->Begin("note"));
    EXPECT_EQ(p->ReadInt("k"), 5);
    p->End("note");
    p->End("players");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("w"), 3);
    EXPECT_TRUE(sink.m_aErrors.empty());
}

TEST_F(XmlReadTest, SiblingLeftCurrentDoesNotOutliveItsParent)
{
    auto p = Read("<root><players><player/><note/></players><map w=\"3\"/></root>");
    ASSERT_TRUE(p->Begin("players"));
    while (p->Begin("player"))
        p->End("player");
    p->End("players");
    ASSERT_TRUE(p->Begin("map"));
    EXPECT_EQ(p->ReadInt("w"), 3);
}

TEST_F(XmlReadTest, BeginAfterTheLastElementStaysPut)
{
    auto p = Read("<root><a/></root>");
    ASSERT_TRUE(p->Begin("a"));
    p->End("a");
    EXPECT_FALSE(p->Begin("a"));
    EXPECT_FALSE(p->Begin("b"));
    p->End("root");
    EXPECT_TRUE(sink.m_aErrors.empty());
}

TEST_F(XmlReadTest, CommentsCdataDoctypeAndInstructionsAreSkipped)
{
    auto p = Read("<?xml version=\"1.0\"?>\n"
                  "<!DOCTYPE root [ <!ELEMENT root ANY> <!ENTITY e \"a>b\"> ]>\n"
                  "<root><!-- <a x=\"9\"/> -- still a comment? no: --><?pi <a x=\"8\"/> ?>"
                  "<![CDATA[<a x=\"7\"/>]]><a x=\"1\"/><!----></root>");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("x"), 1);
    p->End("a");
    p->End("root");
    EXPECT_TRUE(sink.m_aErrors.empty()) << sink.m_aErrors[0];
}

TEST_F(XmlReadTest, EmptyDocumentHasNoElements)
{
    for (const char* pszDocument : {"", "   \n", "\xef\xbb\xbf"})
    {
        auto p = Read(pszDocument);
        EXPECT_FALSE(p->Begin("root"));
        EXPECT_FALSE(p->Begin("a"));
    }
}

TEST_F(XmlReadTest, EndCallsWithoutMatchingBegin)
{
    auto p = Read("<root><a/></root>");
    ASSERT_TRUE(p->Begin("a"));
    p->End("b");
    EXPECT_EQ(sink.m_aErrors.back(), "xml format error: too many End() calls? (B)");
    p->End("root");
    p->End("root");
    EXPECT_EQ(sink.m_aErrors.back(), "xml format error: too many End() calls? (A)");
}

TEST_F(XmlReadTest, RestartGoesBackInsideRoot)
{
    auto p = Read("<root><a n=\"1\"/><a n=\"2\"/></root>");
    ASSERT_TRUE(p->Begin("a"));
    p->End("a");
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("n"), 2);
    p->Restart();
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("n"), 1);
}

TEST_F(XmlReadTest, Utf16DocumentsInEitherByteOrder)
{
    const std::u16string strText = u"<root><a v=\"\u00e9\u4e2d\"/></root>";
    for (bool bBigEndian : {false, true})
    {
        std::string strBytes = bBigEndian ? "\xfe\xff" : "\xff\xfe";
        for (char16_t ch : strText)
        {
            char b0 = char(ch & 0xFF), b1 = char(ch >> 8);
            strBytes += bBigEndian ? std::string{b1, b0} : std::string{b0, b1};
        }
        auto p = Read(strBytes);
        ASSERT_TRUE(p->Begin("a")) << bBigEndian;
        EXPECT_EQ(std::u16string(p->ReadString("v").c_str()), u"\u00e9\u4e2d");
    }
}

TEST_F(XmlReadTest, MalformedDocumentsAreReportedWithTheirLine)
{
    struct SCase
    {
        const char* pszDocument;
        int nLine;
    };
    const SCase aCases[] = {
        {"<root>\n<a b=\"1></root>", 2},    // value runs to the end
        {"<root>\n<a></b>\n</root>", 2},    // mismatched end tag
        {"<root>\n>\n</root>", 2},          // '>' outside a tag
        {"<root><a", 1},                    // text ends inside a tag
        {"<root>\n\n<!-- never closed", 3}, // comment runs to the end
        {"<root></root>\n</root>", 2},      // end tag without a start tag
        {"<root><a b></a></root>", 1},      // attribute without a value
        {"<root><a b=1/></root>", 1},       // unquoted value
        {"<root><a b=\"<\"/></root>", 1},   // '<' in a value
        {"<root><a\n<b/></root>", 2},       // '<' inside a tag
        {"<root></a b></root>", 1},         // blank inside an end tag
        {"<root><></root>", 1},             // tag without a name
        {"<root><a/>\n", 2},                // root never closed
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszDocument);
        sink.m_aErrors.clear();
        auto p = Read(c.pszDocument);
        // Walk everything the document holds.
        while (p->Begin("a") || p->Begin("b"))
            p->End("a");
        p->End("root");
        ASSERT_FALSE(sink.m_aErrors.empty());
        const std::string& strFirst = sink.m_aErrors[0];
        EXPECT_EQ(strFirst.rfind("XML format error: ", 0), 0u) << strFirst;
        EXPECT_NE(strFirst.find("(line " + std::to_string(c.nLine) + " of test.xml)"), std::string::npos)
            << strFirst;
        EXPECT_EQ(ToUtf8(p->GetErrorText()), strFirst);
    }
}

TEST_F(XmlReadTest, ReadsFromAFile)
{
    char szPath[] = "/tmp/xmlread-XXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    const char szDocument[] = "\xef\xbb\xbf<root><a v=\"1\"/></root>";
    ASSERT_EQ(write(fd, szDocument, sizeof(szDocument) - 1), ssize_t(sizeof(szDocument) - 1));
    close(fd);
    Base::CString strPath;
    strPath.SetFromAnsi(szPath, true);
    std::unique_ptr<IXmlRead> p(IXmlRead::Create(strPath, &sink, nullptr));
    std::remove(szPath);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Begin("a"));
    EXPECT_EQ(p->ReadInt("v"), 1);
}

TEST_F(XmlReadTest, MissingFileGivesNullAndTheOpenText)
{
    Base::CString strError;
    EXPECT_EQ(IXmlRead::Create(u"/nonexistent/mission.xml", g_pXmlReadSink_DoNothingOnErrors, &strError),
              nullptr);
    EXPECT_EQ(ToUtf8(strError).rfind("Open failed: /nonexistent/mission.xml, ", 0), 0u) << ToUtf8(strError);
    EXPECT_EQ(IXmlRead::Create(u"/nonexistent/mission.xml", &sink, nullptr), nullptr);
    ASSERT_EQ(sink.m_aErrors.size(), 1u);
    EXPECT_EQ(sink.m_aErrors[0].rfind("Open failed: ", 0), 0u);
}

TEST(XmlReadDeathTest, NullSinkShowsTheErrorAndExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EXIT(IXmlRead::Create(u"/nonexistent/mission.xml", nullptr, nullptr),
                ::testing::ExitedWithCode(255), "Error: Open failed: /nonexistent/mission.xml");
}

} // namespace
